#include "client/base/media/mp3.h"

#include "client/base/files/files.h"
#include "client/base/text/convert.h"
#include "client/base/text/textutil.h"

#include "platform/win/handles.h"

#include <cstring>
#include <cwctype>
#include <process.h>

ktDynamicLibrary::ktDynamicLibrary(const char* name, bool deferLoad) : m_name(name ? name : "")
{
    if (!deferLoad)
        load();
}

ktDynamicLibrary::~ktDynamicLibrary()
{
    free();
}

bool ktDynamicLibrary::load()
{
    if (!m_module)
        m_module = LoadLibraryA(m_name.c_str());
    return m_module != nullptr;
}

void ktDynamicLibrary::free()
{
    if (m_module)
        FreeLibrary(m_module);
    m_module = nullptr;
}

namespace {

// Each progress line of the encoder library is this long, its carriage return first; a chunk of another length
// is not one of them.
constexpr std::uint32_t kProgressLine = 77;
// What the thread gets back when the library or its entry is missing.
constexpr int kNoEncoder = -1;

using LameMain = int(__cdecl*)(int argc, char** argv);

struct EncoderStart {
    char* argv[8];
    int argc;
    HANDLE pipeWrite;
    int result;
};

unsigned __stdcall lameEncoderThread(void* argument)
{
    auto* start = static_cast<EncoderStart*>(argument);
    const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, start->pipeWrite);
    start->result = kNoEncoder;
    {
        ktDynamicLibrary lame("lame.dll");
        if (const auto entry = reinterpret_cast<LameMain>(lame.symbol("main")))
            start->result = entry(start->argc, start->argv);
        // The standard error goes back and the write end closes before the library goes, which ends a read waiting
        // on the pipe.
        SetStdHandle(STD_ERROR_HANDLE, standardError);
        CloseHandle(start->pipeWrite);
        start->pipeWrite = nullptr;
    }
    return 0;
}

} // namespace

std::int32_t parseEncoderProgress(const char* chunk, std::uint32_t size)
{
    if (size == 0 || size % kProgressLine != 0)
        return -1;
    // The chunk is read as text: it ends at its first zero byte.
    const char* end = chunk + strnlen(chunk, size);
    const char* at = static_cast<const char*>(std::memchr(chunk, '(', static_cast<std::size_t>(end - chunk)));
    if (!at)
        return -1;
    while (at < end && !(*at >= '0' && *at <= '9'))
        ++at;
    if (at == end)
        return -1;
    std::int64_t value = 0;
    const char* digits = at;
    while (at < end && *at >= '0' && *at <= '9' && at - digits < 10)
        value = value * 10 + (*at++ - '0');
    if (at == end)
        return -1;
    return value <= 100 ? static_cast<std::int32_t>(value) : -1;
}

bool runLameEncoder(const wchar_t* inputPath, const wchar_t* outputPath, ktEncodeProgress progress)
{
    ktString input = wideToAnsi(inputPath);
    ktString output = wideToAnsi(outputPath);
    char program[] = "lame.dll", mono[] = "-a", bitrateOption[] = "-b", bitrate[] = "48", fast[] = "-f",
         noHistogram[] = "--nohist";
    EncoderStart start{{program, mono, bitrateOption, bitrate, fast, noHistogram, input.data(), output.data()},
                       8,
                       nullptr,
                       kNoEncoder};

    // Neither end is inheritable: a program started meanwhile by another thread must not keep the pipe open.
    HANDLE readEnd = nullptr;
    if (!CreatePipe(&readEnd, &start.pipeWrite, nullptr, 0))
        return false;
    const UniqueHandle reader(readEnd);
    const std::uintptr_t thread = _beginthreadex(nullptr, 0, lameEncoderThread, &start, 0, nullptr);
    if (!thread) {
        CloseHandle(start.pipeWrite);
        return false;
    }
    const UniqueHandle encoder(reinterpret_cast<HANDLE>(thread));

    // A read holds whatever the encoder wrote since the last one: its banner, several progress lines, or part of
    // one. Each progress line begins with a carriage return and is kProgressLine bytes long, so the bytes are kept
    // until a whole line has come.
    char chunk[1024] = {};
    ktString pending;
    while (WaitForSingleObject(encoder.get(), 100) == WAIT_TIMEOUT) {
        DWORD got = 0;
        if (!ReadFile(reader.get(), chunk, sizeof chunk - 1, &got, nullptr) || got == 0)
            continue;
        pending.append(chunk, got);
        std::size_t at = 0;
        while ((at = pending.find('\r')) != ktString::npos && pending.size() - at >= kProgressLine) {
            const std::int32_t percent = parseEncoderProgress(pending.data() + at, kProgressLine);
            if (progress && percent >= 0)
                progress(percent);
            pending.erase(0, at + 1);
        }
        pending.erase(0, at == ktString::npos ? pending.size() : at);
    }
    return start.result == 0;
}

bool encodeMp3(const wchar_t* inputPath, const wchar_t* outputPath, ktEncodeProgress progress)
{
    if (!inputPath || !*inputPath || !outputPath || !*outputPath)
        return false;
    return runLameEncoder(inputPath, outputPath, progress);
}

namespace {

std::uint32_t bigEndian32(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 | at[2] << 8 | at[3];
}

ktWString ansiUntilZero(const std::uint8_t* bytes, std::size_t count)
{
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(bytes, 0, count));
    const ktString text(reinterpret_cast<const char*>(bytes), end ? end - bytes : count);
    return ansiToWide(text.c_str());
}

ktWString utf16UntilZero(const std::uint8_t* bytes, std::size_t count, bool bigEndian)
{
    if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bigEndian = false;
        bytes += 2, count -= 2;
    } else if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        bigEndian = true;
        bytes += 2, count -= 2;
    }
    ktWString text;
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        const wchar_t unit =
            static_cast<wchar_t>(bigEndian ? bytes[i] << 8 | bytes[i + 1] : bytes[i] | bytes[i + 1] << 8);
        if (unit == 0)
            break;
        text += unit;
    }
    return text;
}

// A text frame's text by its encoding byte: 0 the ANSI code page, 1 UTF-16 with its byte-order mark, 2 UTF-16
// big-endian, 3 UTF-8.
ktWString frameText(const std::uint8_t* data, std::size_t count)
{
    if (count < 1)
        return {};
    const std::uint8_t encoding = data[0];
    const std::uint8_t* text = data + 1;
    const std::size_t size = count - 1;
    switch (encoding) {
    case 1:
        return utf16UntilZero(text, size, false);
    case 2:
        return utf16UntilZero(text, size, true);
    case 3: {
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(text, 0, size));
        return utf8ToWide(reinterpret_cast<const char*>(text), static_cast<int>(end ? end - text : size));
    }
    default:
        return ansiUntilZero(text, size);
    }
}

ktWString titleFromFileName(const wchar_t* path)
{
    const wchar_t* name = fileNameOf(path);
    while (*name && ((*name >= L'0' && *name <= L'9') || iswspace(*name) || *name == L'_' || *name == L'-'))
        ++name;
    const wchar_t* extension = fileExtensionOf(name);
    return extension ? ktWString(name, extension - 1) : ktWString(name);
}

} // namespace

ktWString mp3TitleOf(const ktByteBuffer& bytes)
{
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    ktWString title;
    if (size >= 128 && std::memcmp(data + size - 128, "TAG", 3) == 0)
        title = ansiUntilZero(data + size - 125, 30);
    if (size >= 20 && std::memcmp(data, "ID3", 3) == 0) {
        for (std::uint64_t at = 10; at + 10 <= size;) {
            const std::uint64_t frameSize = bigEndian32(data + at + 4);
            if (std::memcmp(data + at, "TIT2", 4) == 0) {
                const std::uint64_t remaining = size - (at + 10);
                const std::size_t count = static_cast<std::size_t>(frameSize < remaining ? frameSize : remaining);
                // The title frame wins even when it is empty; the file name then stands in.
                title = frameText(data + at + 10, count);
                break;
            }
            at += frameSize + 10;
        }
    }
    return title;
}

void readMp3Title(const wchar_t* path, ktWString& title)
{
    title.clear();
    ktByteBuffer bytes;
    if (path && readWholeFile(path, bytes) && !bytes.empty())
        title = mp3TitleOf(bytes);
    if (title.empty() && path)
        title = titleFromFileName(path);
}
