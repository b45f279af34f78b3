#include <windows.h>

#include <mmsystem.h>

#include "prog/_launcher/soundPlayer.h"

#include "platform/win/handles.h"
#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/fileManager.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace launcher {

namespace {

constexpr size_t kWavHeaderSize = 44;

enum Command : UINT {
    kPlay = WM_APP + 1,
    kStop,
    kPause,
    kResume,
    kCloseAll,
    kCount,
};

struct Request {
    std::string name;
    const unsigned char* data = nullptr;
    size_t size = 0;
    bool loop = false;
    int count = 0; // the answer of a count
    UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

struct Sound {
    HWAVEOUT device = nullptr;
    WAVEHDR* header = nullptr;
    int rounds = 0; // buffers the device has handed back
    bool loop() const { return header && header->dwUser != 0; }
};

// Names compare as paths: without regard to case, with '/' equal to '\'.
struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return compare_paths(a.c_str(), b.c_str()) < 0;
    }
};

// State of the player's thread only.
std::map<std::string, Sound, NameLess> g_sounds;
// Headers of devices that are closing; each is freed when its device says it has closed.
std::map<HWAVEOUT, WAVEHDR*> g_closing;

DWORD g_threadId = 0;
UniqueHandle g_thread;

// The requests posted to the player and not yet taken, each with its command. Any process may post to a thread's
// queue, so a message is handled only as one of these, and a buffer's notice only for a device the player opened.
std::mutex g_outstandingLock;
std::map<const Request*, UINT> g_outstanding;

Request* takeOutstanding(const MSG& message)
{
    const auto* request = reinterpret_cast<const Request*>(message.lParam);
    const std::lock_guard lock(g_outstandingLock);
    const auto found = g_outstanding.find(request);
    if (found == g_outstanding.end() || found->second != message.message)
        return nullptr;
    g_outstanding.erase(found);
    return const_cast<Request*>(request);
}

uint16_t read16(const unsigned char* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t read32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Only plain PCM reaches the device: the wave layer is not made to take whatever a damaged header holds.
bool isPlainPcm(const WAVEFORMATEX& format)
{
    return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
           (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) && format.nSamplesPerSec >= 1000 &&
           format.nSamplesPerSec <= 192000 && format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8 &&
           format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}

void start(Sound& sound)
{
    if (!sound.device)
        return;
    if (waveOutPrepareHeader(sound.device, sound.header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
        waveOutWrite(sound.device, sound.header, sizeof(WAVEHDR));
}

void play(Request& request)
{
    auto found = g_sounds.find(request.name);
    if (found == g_sounds.end()) {
        auto* header = static_cast<WAVEHDR*>(calloc(1, sizeof(WAVEHDR)));
        if (!header)
            return;
        header->lpData = const_cast<char*>(reinterpret_cast<const char*>(request.data + kWavHeaderSize));
        header->dwBufferLength = static_cast<DWORD>(request.size - kWavHeaderSize);
        header->dwUser = request.loop ? 1 : 0;
        WAVEFORMATEX format{};
        format.wFormatTag = read16(request.data + 20);
        format.nChannels = read16(request.data + 22);
        format.nSamplesPerSec = read32(request.data + 24);
        format.nAvgBytesPerSec = read32(request.data + 28);
        format.nBlockAlign = read16(request.data + 32);
        format.wBitsPerSample = read16(request.data + 34);
        HWAVEOUT device = nullptr;
        const bool playable = isPlainPcm(format);
        if (playable)
            header->dwBufferLength -= header->dwBufferLength % format.nBlockAlign;
        for (UINT attempt = 0, devices = playable ? waveOutGetNumDevs() : 0; attempt < devices; ++attempt)
            if (waveOutOpen(&device, WAVE_MAPPER, &format, g_threadId, 0, CALLBACK_THREAD) == MMSYSERR_NOERROR)
                break;
            else
                device = nullptr;
        found = g_sounds.emplace(request.name, Sound{device, header}).first;
    }
    start(found->second);
}

void release(Sound& sound)
{
    if (!sound.device) {
        free(sound.header);
        return;
    }
    // Reset first: it ends the playing buffer and hands it back, so it can be unprepared.
    waveOutReset(sound.device);
    waveOutUnprepareHeader(sound.device, sound.header, sizeof(WAVEHDR));
    g_closing[sound.device] = sound.header;
    if (waveOutClose(sound.device) != MMSYSERR_NOERROR) {
        g_closing.erase(sound.device);
        free(sound.header);
    }
}

void stop(Request& request)
{
    const auto found = g_sounds.find(request.name);
    if (found == g_sounds.end())
        return;
    release(found->second);
    g_sounds.erase(found);
}

// A buffer came back: a looping sound goes round again, one played once is unprepared for its next play.
void onDone(HWAVEOUT device, WAVEHDR* header)
{
    for (auto& [name, sound] : g_sounds) {
        if (sound.device != device || sound.header != header)
            continue;
        ++sound.rounds;
        if (sound.loop())
            waveOutWrite(device, header, sizeof(WAVEHDR));
        else
            waveOutUnprepareHeader(device, header, sizeof(WAVEHDR));
        return;
    }
}

void onClosed(HWAVEOUT device)
{
    const auto found = g_closing.find(device);
    if (found == g_closing.end())
        return;
    free(found->second);
    g_closing.erase(found);
}

DWORD WINAPI playerThread(void* ready)
{
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE); // the queue exists before anyone posts to it
    SetEvent(static_cast<HANDLE>(ready));
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Both notices are only compared with what the player holds, never followed.
        if (message.message == MM_WOM_DONE) {
            onDone(reinterpret_cast<HWAVEOUT>(message.wParam), reinterpret_cast<WAVEHDR*>(message.lParam));
            continue;
        }
        if (message.message == MM_WOM_CLOSE) {
            onClosed(reinterpret_cast<HWAVEOUT>(message.wParam));
            continue;
        }
        Request* request = takeOutstanding(message);
        if (!request)
            continue;
        switch (message.message) {
        case kPlay:
            play(*request);
            break;
        case kStop:
            stop(*request);
            break;
        case kPause:
        case kResume:
            for (auto& [name, sound] : g_sounds)
                if (sound.loop() && sound.device)
                    message.message == kPause ? waveOutPause(sound.device) : waveOutRestart(sound.device);
            break;
        case kCount:
            request->count = static_cast<int>(g_sounds.size());
            if (const auto found = g_sounds.find(request->name); found != g_sounds.end())
                request->count = found->second.rounds;
            break;
        case kCloseAll:
            for (auto& [name, sound] : g_sounds)
                release(sound);
            g_sounds.clear();
            SetEvent(request->done.get());
            PostQuitMessage(0);
            continue;
        default:
            continue;
        }
        SetEvent(request->done.get());
    }
    // Devices closed just now may not have said so yet; nothing plays any more.
    for (auto& [device, header] : g_closing)
        free(header);
    g_closing.clear();
    return 0;
}

bool ensureThread()
{
    if (g_thread)
        return true;
    const UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_thread.reset(CreateThread(nullptr, 0, playerThread, ready.get(), 0, &g_threadId));
    if (!g_thread)
        return false;
    WaitForSingleObject(ready.get(), INFINITE);
    return true;
}

// The UI thread waits for the player, and still answers the messages that other programs send to its window.
void waitAnsweringSentMessages(HANDLE event)
{
    while (MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

void run(Command command, Request& request)
{
    if (!g_thread)
        return;
    {
        const std::lock_guard lock(g_outstandingLock);
        g_outstanding[&request] = command;
    }
    if (PostThreadMessageW(g_threadId, command, 0, reinterpret_cast<LPARAM>(&request))) {
        waitAnsweringSentMessages(request.done.get());
        return;
    }
    const std::lock_guard lock(g_outstandingLock);
    g_outstanding.erase(&request);
}

} // namespace

void playSound(const char* fileName, bool loop)
{
    MemGeneralLoadCB* file = fileManager ? fileManager->getFile(fileName) : nullptr;
    if (!file || static_cast<size_t>(file->size()) < kWavHeaderSize) {
        outDebugPrintf("Couldn't find sound file \"%s\"", fileName ? fileName : "");
        return;
    }
    if (!ensureThread())
        return;
    Request request;
    request.name = fileName;
    request.data = file->data();
    request.size = static_cast<size_t>(file->size());
    request.loop = loop;
    run(kPlay, request);
}

void stopSound(const char* fileName)
{
    Request request;
    request.name = fileName ? fileName : "";
    run(kStop, request);
}

void pauseAllSounds()
{
    Request request;
    run(kPause, request);
}

void resumeAllSounds()
{
    Request request;
    run(kResume, request);
}

int soundCount()
{
    return soundRounds(nullptr);
}

int soundRounds(const char* fileName)
{
    Request request;
    request.name = fileName ? fileName : "";
    run(kCount, request);
    return request.count;
}

unsigned long soundThreadId()
{
    return g_threadId;
}

void closeAllSounds()
{
    if (!g_thread)
        return;
    Request request;
    run(kCloseAll, request);
    WaitForSingleObject(g_thread.get(), INFINITE);
    g_thread.reset();
    g_threadId = 0;
}

} // namespace launcher
