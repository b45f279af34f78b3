/*
 * Plays short generated WAV files through the launcher's sound player and watches its counters.
 * The fixture writes the files to a temporary folder and publishes a FileManager for that folder
 * in the global fileManager, by which the tests can name sounds relative to it. Playback goes on
 * in the background, so the tests poll soundRounds with waitFor instead of expecting a result at
 * once.
 */
#include <windows.h>

#include <mmsystem.h>

#include "prog/_launcher/engineStart.h"
#include "prog/_launcher/fileManager.h"
#include "prog/_launcher/soundPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace launcher;
using namespace std::chrono_literals;

namespace {

// A canonical WAV of 8-bit mono samples at 8 kHz, `ms` long.
std::string wav(int ms)
{
    // At 8 kHz a millisecond holds 8 one-byte samples, so 40 ms give 320 bytes. The fill value
    // 0x80 is the middle level of unsigned 8-bit sound, which is silence.
    const uint32_t samples = 8 * ms;
    std::string file(44 + samples, '\x80');
    auto put = [&](size_t at, auto value) { std::memcpy(file.data() + at, &value, sizeof value); };
    std::memcpy(file.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44 before the samples.
    put(4, uint32_t(36 + samples));
    std::memcpy(file.data() + 8, "WAVEfmt ", 8);
    put(16, uint32_t(16));
    put(20, uint16_t(1));
    put(22, uint16_t(1));
    put(24, uint32_t(8000));
    put(28, uint32_t(8000));
    put(32, uint16_t(1));
    put(34, uint16_t(8));
    std::memcpy(file.data() + 36, "data", 4);
    put(40, samples);
    return file;
}

// Polls every 10 ms and returns false once the limit has passed. The condition is tested before
// the clock, so it is tried at least once.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class Sounds : public testing::Test {
protected:
    Sounds()
    {
        startEngineKernel();
        m_folder = fs::temp_directory_path() / ("launcher-sounds-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(m_folder / "sounds");
        // Each temporary stream closes at the end of its statement, so the files are complete
        // before a test plays them.
        std::ofstream(m_folder / "sounds" / "click.wav", std::ios::binary) << wav(40);
        std::ofstream(m_folder / "sounds" / "music.wav", std::ios::binary) << wav(40);
        std::ofstream(m_folder / "sounds" / "short.wav", std::ios::binary) << "RIFF";
        std::string argument = "-data=" + m_folder.string();
        char program[] = "launcher.exe";
        // The arguments point into local buffers that last only until this constructor returns.
        char* argv[] = {program, argument.data()};
        m_store = std::make_unique<FileManager>(2, argv);
        fileManager = m_store.get();
    }
    ~Sounds() override
    {
        // The sounds are closed while the file manager and the folder still exist. The store
        // itself is destroyed after this body, when the global pointer no longer refers to it.
        closeAllSounds();
        fileManager = nullptr;
        fs::remove_all(m_folder);
    }

    fs::path m_folder;
    std::unique_ptr<FileManager> m_store;
};

} // namespace

TEST_F(Sounds, OneShotsPlayOnceAndReuseTheirDevice)
{
    playSound("sounds/click.wav", false);
    ASSERT_TRUE(waitFor([] { return soundRounds("sounds/click.wav") == 1; }));
    playSound("SOUNDS\\CLICK.WAV", true);
    EXPECT_EQ(soundCount(), 1) << "another spelling of the same name is the same sound";
    ASSERT_TRUE(waitFor([] { return soundRounds("sounds/click.wav") == 2; }));
    // Had the second call turned looping on, 200 ms would be time for about five more rounds of 40
    // ms.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(soundRounds("sounds/click.wav"), 2) << "the first play's loop flag stays";
}

TEST_F(Sounds, LoopsGoRoundUntilStoppedAndPauseWhileMinimised)
{
    playSound("sounds/music.wav", true);
    ASSERT_TRUE(waitFor([] { return soundRounds("sounds/music.wav") >= 3; }));
    pauseAllSounds();
    std::this_thread::sleep_for(150ms);
    const int paused = soundRounds("sounds/music.wav");
    std::this_thread::sleep_for(300ms);
    // One more round is allowed for a notice that was already under way at the pause. A loop still
    // running would add about seven in 300 ms.
    EXPECT_LE(soundRounds("sounds/music.wav"), paused + 1) << "a paused loop stands still";
    resumeAllSounds();
    ASSERT_TRUE(waitFor([&] { return soundRounds("sounds/music.wav") >= paused + 3; }));
    stopSound("sounds/music.wav");
    EXPECT_EQ(soundCount(), 0);
    playSound("sounds/music.wav", false);
    EXPECT_EQ(soundCount(), 1) << "a stopped sound opens a new device";
}

TEST_F(Sounds, MissingAndShortFilesAreRefused)
{
    playSound("sounds/none.wav", false);
    playSound("sounds/short.wav", false);
    stopSound("sounds/never.wav");
    EXPECT_EQ(soundCount(), 0);
}

TEST_F(Sounds, MessagesThatThePlayerDidNotQueueAreIgnored)
{
    playSound("sounds/music.wav", true);
    ASSERT_TRUE(waitFor([] { return soundRounds("sounds/music.wav") >= 1; }));
    // What another program can post to the player's queue: its commands and the devices' notices, with pointers
    // to nowhere.
    const DWORD player = soundThreadId();
    ASSERT_NE(player, 0u);
    // Six command numbers with three pointer values each make 18 messages, and every post must
    // succeed for the check to mean anything.
    for (UINT command = WM_APP + 1; command <= WM_APP + 6; ++command)
        for (const LPARAM bogus : {LPARAM(0), LPARAM(0x10), LPARAM(-1)})
            EXPECT_TRUE(PostThreadMessageW(player, command, 0, bogus));
    for (const UINT notice : {UINT(MM_WOM_DONE), UINT(MM_WOM_CLOSE)})
        PostThreadMessageW(player, notice, 0x10, 0x10);
    EXPECT_EQ(soundCount(), 1) << "the player still answers, and nothing was closed";
    // The count is taken after the bogus messages, so only a round finished later can satisfy the
    // wait.
    const int rounds = soundRounds("sounds/music.wav");
    EXPECT_TRUE(waitFor([&] { return soundRounds("sounds/music.wav") > rounds; })) << "the loop goes on";
}
