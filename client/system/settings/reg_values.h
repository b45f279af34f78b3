// One registry value bound to one field of the settings record: it knows the field, the value's name, the default,
// and how to save, load and reset the field. A list owns its values and keeps their registration order.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

#include <cstdint>
#include <memory>

class ktRegValue {
public:
    virtual ~ktRegValue() = default;
    virtual bool save(HKEY key) = 0;
    // Falls back to the default when the stored value is missing or unreadable.
    virtual bool load(HKEY key) = 0;
    virtual void reset() = 0;
    virtual const wchar_t* name() const = 0;
};

class ktRegValueList {
public:
    ktRegValueList() = default;
    ktRegValueList(const ktRegValueList&) = delete;
    ktRegValueList& operator=(const ktRegValueList&) = delete;

    void addString(ktWString* field, const wchar_t* name, const wchar_t* fallback);
    void addDword(std::uint32_t* field, const wchar_t* name, std::uint32_t fallback);
    void addBool(bool* field, const wchar_t* name, bool fallback);
    // Saved and loaded only while the mode field holds that mode.
    void addProxyString(ktWString* field, const wchar_t* name, const wchar_t* fallback, const std::uint32_t* modeField,
                        std::uint32_t mode);
    // The same, protected like a per-account secret under an empty account text; an old clear text still loads.
    void addProxySecret(ktWString* field, const wchar_t* name, const std::uint32_t* modeField, std::uint32_t mode);
    // Deleted at every save; nothing is ever written under the name.
    void addObsolete(const wchar_t* name);
    // Protected with the account's entropy; `remembered`, when given, makes a clear flag store the marker " " in
    // place of the field.
    void addUserSecret(ktWString* field, const wchar_t* name, const wchar_t* fallback, const ktWString* account,
                       const bool* remembered = nullptr);

    bool saveAll(HKEY key);
    bool loadAll(HKEY key);
    void resetAll();

    size_t size() const { return m_values.size(); }
    ktRegValue& at(size_t index) { return *m_values[index]; }

private:
    ktVector<std::unique_ptr<ktRegValue>> m_values;
};

// The marker stored under `pass` while the password is not to be remembered.
inline constexpr wchar_t kForgottenPasswordMarker[] = L" ";
