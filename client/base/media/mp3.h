// MP3 previews through the external encoder "lame.dll", run inside the process on a thread of its own, and the
// preview's title from the file's tags or name. One encoding at a time: while it runs, the process's standard error
// is the encoder's progress pipe.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

#include <cstdint>

// Owns one library loaded by its 8-bit name through the system's search order.
class ktDynamicLibrary {
public:
    explicit ktDynamicLibrary(const char* name, bool deferLoad = false);
    ~ktDynamicLibrary();
    ktDynamicLibrary(const ktDynamicLibrary&) = delete;
    ktDynamicLibrary& operator=(const ktDynamicLibrary&) = delete;

    bool load();
    void free();
    FARPROC symbol(const char* name) const { return m_module ? GetProcAddress(m_module, name) : nullptr; }

private:
    ktString m_name;
    HMODULE m_module = nullptr;
};

// Called on the encoding thread's caller with the percentage done, 0 to 100.
using ktEncodeProgress = void (*)(std::int32_t percent);

// Encodes to mono at 48 kbit/s. Blocks until the encoder has ended; true only when the encoder library was there and
// reported success.
bool encodeMp3(const wchar_t* inputPath, const wchar_t* outputPath, ktEncodeProgress progress);
bool runLameEncoder(const wchar_t* inputPath, const wchar_t* outputPath, ktEncodeProgress progress);

// The percentage of one read from the progress pipe, or -1 when the chunk is not a progress line.
std::int32_t parseEncoderProgress(const char* chunk, std::uint32_t size);

// The title frame of an ID3 version 2 tag, else the version 1 title, else the file name without leading digits,
// blanks, '_' and '-' and without its extension. Never reads past the file's bytes.
void readMp3Title(const wchar_t* path, ktWString& title);
ktWString mp3TitleOf(const ktByteBuffer& bytes);
