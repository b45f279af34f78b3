// lame.dll as the publishing tools use it: loaded at run time, given an argument vector, never ending the caller.
#include <windows.h>

#include "platform/win/handles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using LameMain = int(__cdecl*)(int, char**);

// Half a second of a 440 Hz tone: 16-bit mono PCM at 44.1 kHz in a RIFF WAVE file.
std::string toneWav()
{
    // Half the rate is 22050 samples of two bytes each, so `data` ends up 44100 bytes long.
    constexpr std::uint32_t kRate = 44100;
    constexpr std::uint32_t kSamples = kRate / 2;
    std::string data;
    for (std::uint32_t i = 0; i < kSamples; ++i) {
        // The floating constant makes the whole product a double, so `i` cannot overflow it. The
        // peak of 8000 lies well inside the 16-bit range.
        const auto sample = std::int16_t(8000 * std::sin(2 * 3.14159265 * 440 * i / kRate));
        // The low byte goes first, as WAVE expects. Masking keeps the two's complement bits of
        // negative samples: -2 becomes FE FF.
        data += char(sample & 0xFF);
        data += char((sample >> 8) & 0xFF);
    }
    std::string wav;
    const auto put = [&wav](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav += char((value >> (8 * i)) & 0xFF);
    };
    wav += "RIFF";
    // The RIFF size counts what follows this field: 36 more header bytes plus the samples, here
    // 44136 for a file of 44144 bytes.
    put(36 + std::uint32_t(data.size()), 4);
    wav += "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(kRate, 4);
    // Bytes per second, 88200 for two-byte mono samples. The block size in bytes and the bits per
    // sample follow, and must agree with it.
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    wav += "data";
    put(std::uint32_t(data.size()), 4);
    return wav + data;
}

std::string readFile(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, so a missing output shows up as a
    // failed comparison in the test.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the file starts with an MPEG-1 Layer III frame at 44.1 kHz: the first thing the encoder writes.
bool startsWithMp3Frame(const std::string& bytes)
{
    if (bytes.size() < 4)
        return false;
    // Plain char may be signed, and a negative value would spoil the comparisons and shifts below.
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    const auto b2 = static_cast<unsigned char>(bytes[2]);
    // The sync is eleven set bits: the whole first byte and the top three of the second. For FF FB
    // 90, 0xFB also gives version bits 3 and layer bits 1, and 0x90 gives rate bits 0, so the
    // frame is accepted.
    const bool sync = static_cast<unsigned char>(bytes[0]) == 0xFF && (b1 & 0xE0) == 0xE0;
    const bool mpeg1 = ((b1 >> 3) & 3) == 3;
    const bool layer3 = ((b1 >> 1) & 3) == 1;
    const bool rate44100 = ((b2 >> 2) & 3) == 0;
    return sync && mpeg1 && layer3 && rate44100;
}

class LameDll : public testing::Test {
protected:
    LameDll()
    {
        // The process id keeps test programs that run at the same time out of each other's folder.
        // Anything left under a reused id is removed first.
        m_folder = fs::temp_directory_path() / ("lame-test-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        std::ofstream(m_folder / "tone.wav", std::ios::binary) << toneWav();
        // A failed load leaves m_module empty without failing here, so a test has to assert it
        // before calling run().
        m_module.reset(LoadLibraryW(L"lame.dll"));
    }
    ~LameDll() override { fs::remove_all(m_folder); }

    // Runs the DLL's main with the standard error handle set to a file, and gives back what it wrote there.
    int run(std::vector<std::string> args, std::string* errors = nullptr)
    {
        const auto lameMain = reinterpret_cast<LameMain>(GetProcAddress(m_module.get(), "main"));
        if (!lameMain) {
            ADD_FAILURE() << "lame.dll exports no main";
            return -1;
        }
        // `args` is a copy, so the program name can be put in front without touching the caller's
        // list. It must happen before the pointers are taken, because argv points into these
        // strings.
        args.insert(args.begin(), "lame");
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        // The closing null is not counted in argc: four options make five arguments and six argv
        // slots.
        argv.push_back(nullptr);

        // CREATE_ALWAYS empties the file on every run, so `errors` holds the text of one run. Read
        // sharing matters because readFile opens it below while errorFile still has it open for
        // writing.
        const fs::path errorPath = m_folder / "stderr.txt";
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        const UniqueFile errorFile(CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        const HANDLE previous = GetStdHandle(STD_ERROR_HANDLE);
        SetStdHandle(STD_ERROR_HANDLE, errorFile.get());
        const int code = lameMain(int(args.size()), argv.data());
        // The standard handle belongs to the whole process. It is put back before errorFile
        // closes, or it would be left naming a closed handle.
        SetStdHandle(STD_ERROR_HANDLE, previous);
        if (errors)
            *errors = readFile(errorPath);
        return code;
    }

    std::string path(const char* name) const { return (m_folder / name).string(); }

    fs::path m_folder;
    UniqueModule m_module;
};

} // namespace

TEST_F(LameDll, EncodesAWaveFileAndReportsToTheCurrentStandardError)
{
    ASSERT_TRUE(m_module) << "lame.dll did not load: " << GetLastError();
    std::string errors;
    EXPECT_EQ(run({"-b", "64", path("tone.wav"), path("tone.mp3")}, &errors), 0) << errors;
    EXPECT_TRUE(startsWithMp3Frame(readFile(m_folder / "tone.mp3")));
    EXPECT_NE(errors.find("Encoding"), std::string::npos) << errors;
}

TEST_F(LameDll, RunsAgainInOneProcessWithTheDecoderAndFreshOptions)
{
    ASSERT_TRUE(m_module);
    // The two runs that follow read first.mp3, so a failure here ends the test.
    ASSERT_EQ(run({"--quiet", path("tone.wav"), path("first.mp3")}), 0);

    EXPECT_EQ(run({"--quiet", "--decode", path("first.mp3"), path("decoded.wav")}), 0);
    EXPECT_EQ(readFile(m_folder / "decoded.wav").substr(0, 4), "RIFF");

    EXPECT_EQ(run({"--quiet", "--mp3input", path("first.mp3"), path("again.mp3")}), 0);
    EXPECT_TRUE(startsWithMp3Frame(readFile(m_folder / "again.mp3")));

    // No option carries over from an earlier run: this input is a WAVE file again, not MP3.
    std::string errors;
    // --quiet is left out on purpose: if it stuck from the earlier runs, the "Encoding" message
    // looked for below would be absent.
    EXPECT_EQ(run({path("tone.wav"), path("last.mp3")}, &errors), 0) << errors;
    EXPECT_TRUE(startsWithMp3Frame(readFile(m_folder / "last.mp3")));
    EXPECT_NE(errors.find("Encoding"), std::string::npos) << errors;
}

TEST_F(LameDll, ReturnsAnErrorForBadArgumentsAndMissingInput)
{
    ASSERT_TRUE(m_module);
    // The first case has a valid input, so the unknown option is what must fail. The empty list
    // still passes the program name, giving an argc of 1.
    const std::vector<std::vector<std::string>> cases = {
        {"--no-such-option", path("tone.wav"), path("x.mp3")},
        {path("missing.wav"), path("x.mp3")},
        {},
    };
    for (const auto& args : cases)
        EXPECT_NE(run(args), 0) << (args.empty() ? std::string("no arguments") : args[0]);
}
