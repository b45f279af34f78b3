#include <windows.h>

#include "client/base/files/files.h"
#include "client/base/media/mp3.h"
#include "client/base/text/convert.h"
#include "client/base/text/textutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<std::int32_t> g_progress;

void recordProgress(std::int32_t percent)
{
    g_progress.push_back(percent);
}

// The encoder library lies in a folder of its own beside the test, reached only when that folder is searched.
ktWString encoderFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    *const_cast<wchar_t*>(fileNameOf(path)) = 0;
    return combinePath(path, L"encoder");
}

// Seconds of a 440 Hz tone as 16-bit stereo PCM at 44.1 kHz.
ktByteBuffer waveFile(int seconds)
{
    const std::uint32_t rate = 44100, channels = 2, frames = rate * seconds;
    const std::uint32_t dataSize = frames * channels * 2;
    ktByteBuffer file;
    const auto put = [&](const void* bytes, std::size_t n) {
        file.insert(file.end(), static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + n);
    };
    const auto put32 = [&](std::uint32_t v) { put(&v, 4); };
    const auto put16 = [&](std::uint16_t v) { put(&v, 2); };
    put("RIFF", 4);
    put32(36 + dataSize);
    put("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    put32(rate * channels * 2);
    put16(channels * 2);
    put16(16);
    put("data", 4);
    put32(dataSize);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto sample = static_cast<std::int16_t>(12000 * std::sin(2 * 3.14159265 * 440 * i / rate));
        put16(static_cast<std::uint16_t>(sample));
        put16(static_cast<std::uint16_t>(sample));
    }
    return file;
}

struct FrameHeader {
    int bitrateKbps = 0;
    bool mono = false;
};

// The first MPEG audio frame header after an optional ID3 version 2 tag.
bool firstFrame(const ktByteBuffer& mp3, FrameHeader& header)
{
    std::size_t at = 0;
    if (mp3.size() > 10 && std::memcmp(mp3.data(), "ID3", 3) == 0)
        at = 10 + ((mp3[6] & 0x7F) << 21 | (mp3[7] & 0x7F) << 14 | (mp3[8] & 0x7F) << 7 | (mp3[9] & 0x7F));
    for (; at + 4 <= mp3.size(); ++at) {
        if (mp3[at] != 0xFF || (mp3[at + 1] & 0xE0) != 0xE0)
            continue;
        const int version = (mp3[at + 1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
        const int layer = (mp3[at + 1] >> 1) & 3;   // 1: layer III
        const int index = mp3[at + 2] >> 4;
        if (layer != 1 || version == 1 || index == 0 || index == 15)
            continue;
        static constexpr int mpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        static constexpr int mpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
        header.bitrateKbps = version == 3 ? mpeg1[index] : mpeg2[index];
        header.mono = (mp3[at + 3] >> 6) == 3;
        return true;
    }
    return false;
}

class Mp3Encoding : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = tempFilePath(L"kestra-mp3-" + newGuidText());
        CreateDirectoryW(m_folder.c_str(), nullptr);
        g_progress.clear();
    }
    void TearDown() override
    {
        SetDllDirectoryW(nullptr);
        for (const wchar_t* name : {L"in.wav", L"out.mp3", L"decoded.wav"})
            DeleteFileW(path(name).c_str());
        RemoveDirectoryW(m_folder.c_str());
    }
    ktWString path(const wchar_t* name) const { return combinePath(m_folder, name); }

private:
    ktWString m_folder;
};

} // namespace

TEST_F(Mp3Encoding, EncodesAMonoPreviewAt48KbitWithRisingProgress)
{
    constexpr int kSeconds = 30;
    const ktByteBuffer wave = waveFile(kSeconds);
    ASSERT_TRUE(writeWholeFile(path(L"in.wav"), wave.data(), static_cast<std::uint32_t>(wave.size())));
    ASSERT_TRUE(SetDllDirectoryW(encoderFolder().c_str()));

    ASSERT_TRUE(encodeMp3(path(L"in.wav").c_str(), path(L"out.mp3").c_str(), recordProgress));
    ASSERT_GE(g_progress.size(), 2u) << "progress came while it encoded";
    for (std::size_t i = 1; i < g_progress.size(); ++i)
        EXPECT_GE(g_progress[i], g_progress[i - 1]);
    EXPECT_LT(g_progress.front(), g_progress.back());

    ktByteBuffer mp3;
    ASSERT_TRUE(readWholeFile(path(L"out.mp3"), mp3));
    FrameHeader header;
    ASSERT_TRUE(firstFrame(mp3, header));
    EXPECT_TRUE(header.mono);
    EXPECT_EQ(header.bitrateKbps, 48);
    EXPECT_NEAR(static_cast<double>(mp3.size()), kSeconds * 48000 / 8.0, kSeconds * 48000 / 8.0 * 0.1);

    // The decoder reads the result back as one channel of about the same length.
    ktDynamicLibrary lame("lame.dll");
    const auto lameMain = reinterpret_cast<int(__cdecl*)(int, char**)>(lame.symbol("main"));
    ASSERT_NE(lameMain, nullptr);
    ktString source = wideToAnsi(path(L"out.mp3").c_str());
    ktString target = wideToAnsi(path(L"decoded.wav").c_str());
    char program[] = "lame.dll", quiet[] = "--quiet", decode[] = "--decode";
    char* argv[] = {program, quiet, decode, source.data(), target.data()};
    ASSERT_EQ(lameMain(5, argv), 0);
    ktByteBuffer decoded;
    ASSERT_TRUE(readWholeFile(path(L"decoded.wav"), decoded));
    ASSERT_GT(decoded.size(), 44u);
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::memcpy(&channels, decoded.data() + 22, 2);
    std::memcpy(&sampleRate, decoded.data() + 24, 4);
    EXPECT_EQ(channels, 1);
    const double seconds = (decoded.size() - 44.0) / (sampleRate * 2.0);
    EXPECT_NEAR(seconds, kSeconds, 0.5);
}

// While the first progress call is slow, lines pile up in the pipe; the reads after it must still see whole lines.
TEST_F(Mp3Encoding, ProgressGoesOnAfterASlowProgressCall)
{
    const ktByteBuffer wave = waveFile(90);
    ASSERT_TRUE(writeWholeFile(path(L"in.wav"), wave.data(), static_cast<std::uint32_t>(wave.size())));
    ASSERT_TRUE(SetDllDirectoryW(encoderFolder().c_str()));

    ASSERT_TRUE(encodeMp3(path(L"in.wav").c_str(), path(L"out.mp3").c_str(), [](std::int32_t percent) {
        if (g_progress.empty())
            Sleep(300);
        recordProgress(percent);
    }));
    ASSERT_GE(g_progress.size(), 2u);
    EXPECT_LT(g_progress.front(), g_progress.back());
}

TEST_F(Mp3Encoding, AMissingEncoderOrInputIsAFailureAndTheProcessLives)
{
    const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    ASSERT_TRUE(SetDllDirectoryW(encoderFolder().c_str()));
    EXPECT_FALSE(encodeMp3(path(L"missing.wav").c_str(), path(L"out.mp3").c_str(), recordProgress));
    EXPECT_EQ(GetFileAttributesW(path(L"out.mp3").c_str()), INVALID_FILE_ATTRIBUTES);

    const ktByteBuffer wave = waveFile(1);
    ASSERT_TRUE(writeWholeFile(path(L"in.wav"), wave.data(), static_cast<std::uint32_t>(wave.size())));
    ASSERT_TRUE(SetDllDirectoryW(path(L"nowhere").c_str()));
    EXPECT_FALSE(encodeMp3(path(L"in.wav").c_str(), path(L"out.mp3").c_str(), recordProgress));
    EXPECT_TRUE(g_progress.empty());

    EXPECT_EQ(GetStdHandle(STD_ERROR_HANDLE), standardError) << "the standard error is the process's own again";
}
