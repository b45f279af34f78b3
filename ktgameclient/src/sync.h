// The synchronous channel: a registered window message to the client's ready main window, with named mappings
// that exist for the length of the call. Runs on the caller's thread and blocks until the client has answered.
#pragma once

#include <windows.h>

#include "ktgameclient/src/names.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ktgc {

// The client's main window while its ready bit is set, else null.
HWND readyClientWindow();

// The window's answer, or 0 when the window is missing or not ready, or gave no answer within the code's limit
// (kStatusAnswerMs, or kLoginAnswerMs and kUpdateAnswerMs for those two). `sent` tells whether an answer came.
LRESULT ktgcSendWindowMessage(SyncCode code, LPARAM argument, bool* sent = nullptr);

bool ktgcIsLoggedIn();
// Shows the client's login (the call returns when the client's login handling has), then asks again.
bool ktgcShowClientLogin();

// One mapping of a message: "Kestra_client_crossprocess_mapping_" + field + "__", zero-filled, holding the first
// min(size, dataSize) bytes of the data.
struct ktGcMapping {
    const wchar_t* field;
    DWORD size;
    const void* data;
    DWORD dataSize;
};

// A message whose data travels in mappings that the game creates for the call.
class ktGcMappingMessage {
public:
    virtual ~ktGcMappingMessage() = default;
    // The window's answer; nothing when a mapping could not be made or no ready window took the message.
    std::optional<LRESULT> send(SyncCode code, LPARAM argument);

protected:
    virtual std::span<const ktGcMapping> mappings() const = 0;
};

// The game's base folder, with its terminator, for the uninstall notice.
class ktGcExchangeMessage final : public ktGcMappingMessage {
public:
    explicit ktGcExchangeMessage(std::wstring text);
    DWORD size() const { return m_mapping.size; }

protected:
    std::span<const ktGcMapping> mappings() const override { return {&m_mapping, 1}; }

private:
    std::wstring m_text;
    ktGcMapping m_mapping;
};

// The game's GUID (74 bytes) and version (64 bytes); longer texts are cut, and then hold no terminator.
class ktGcUpdateCheckMessage final : public ktGcMappingMessage {
public:
    ktGcUpdateCheckMessage(std::wstring guid, std::wstring version);

protected:
    std::span<const ktGcMapping> mappings() const override { return m_mappings; }

private:
    std::wstring m_guid;
    std::wstring m_version;
    ktGcMapping m_mappings[2];
};

// Whether the update check reached the client.
bool ktgcSendCheckUpdates(const wchar_t* guid, const wchar_t* version);

} // namespace ktgc
