// A game as the end-to-end tests play it: it talks to the running client through the pipes, the registered message
// with its mappings and the overlay messages, with nothing taken from the client's code. Every sub-command prints
// what came back, one line per item, bytes as lower-case hexadecimal:
//
//   testgame pipe HEX|@FILE [WAIT_MS [REPLIES]]  send one request; print each reply ("reply HEX") until REPLIES arrived
//                                           or WAIT_MS passed without one
//   testgame listen MS                      as a game that knows only the shared outcome names: print every
//                                           message from the client for MS milliseconds; each line of
//                                           standard input is a request (hexadecimal) to send meanwhile, or
//                                           "sync ID CODE LPARAM ITEM..." for a call as "sync" makes it, made on a
//                                           thread of its own and answered "synced ID answer N | NAME HEX..."
//   testgame raw HEX                        write the bytes to the income pipe, nothing else
//   testgame stall                          connect to the income pipe, write a part and never finish
//   testgame sync CODE LPARAM [name=HEX]... [show=name]... [exchange]
//                                           make the mappings, send the message, print "answer N", the named
//                                           mappings after the call and the exchange answer, then release it
//   testgame status HOLD_MS KEY=VALUE... [-KEY]... [+ KEY=VALUE...]...
//                                           file this process's status values (and keys to clear) with code
//                                           0x1A, print "answer N", again for each "+", then stay HOLD_MS
//                                           milliseconds
//   testgame bench COUNT                    COUNT nick requests at random moments; prints "median_ms X"
//   testgame overlay X Y W H                attach a window at X,Y of W×H and follow the overlay commands on
//                                           standard input (see overlayCommand)
//   testgame crash-client                   make the client's UI thread run into an access violation, as a defect
//                                           of the client would; prints "crashed THREAD_ID"
//   testgame deaf COUNT                     listen on the outcome pipe but never read, as a game that hangs in a
//                                           debugger does; send COUNT nick requests, print "deaf", stay until killed
//   testgame flood MS                       write nick requests as fast as the pipe takes them for MS milliseconds,
//                                           reading no reply; prints "flooded N"
//   testgame burst N                        N writers at once, each signalling the income event once; prints
//                                           "burst ANSWERED of N" after 10 s at most
//   testgame thief MS                       take the income pipe and the login mappings before the client does;
//                                           when standard input ends (MS at most) print "stolen CONNECTIONS BYTES" and
//                                           "mappings clean|read"
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr wchar_t kIncomePipe[] = L"\\\\.\\pipe\\Kestra_client_income_pipe__";
constexpr wchar_t kOutcomePipe[] = L"\\\\.\\pipe\\Kestra_client_outcome_pipe__";
constexpr wchar_t kIncomeEvent[] = L"Kestra_client_income_data_ready_event__";
constexpr wchar_t kOutcomeEvent[] = L"Kestra_client_outcome_data_ready_event__";
constexpr wchar_t kMainClass[] = L"Kestra_main_window_class__";
constexpr wchar_t kMessageName[] = L"Kestra_client_crossprocess_msg__";

// Hexadecimal text, or "@" and the name of a file that holds the bytes themselves.
Bytes fromHex(const wchar_t* text)
{
    Bytes bytes;
    if (text[0] == L'@') {
        if (FILE* file = _wfopen(text + 1, L"rb")) {
            unsigned char block[65536];
            for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
                bytes.insert(bytes.end(), block, block + got);
            std::fclose(file);
        }
        return bytes;
    }
    for (std::size_t i = 0; text[i] && text[i + 1]; i += 2) {
        const wchar_t pair[3] = {text[i], text[i + 1], 0};
        bytes.push_back(static_cast<unsigned char>(std::wcstoul(pair, nullptr, 16)));
    }
    return bytes;
}

std::string toHex(const unsigned char* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The game's own outcome names: the shared ones with its decimal process id appended.
std::wstring ownName(const wchar_t* shared)
{
    return shared + std::to_wstring(GetCurrentProcessId());
}

// The game's side of the outcome channel: the event and one pipe instance, served one connection at a time. A game
// listens on names of its own; `shared` plays a game that knows only the shared names, which one game at a time
// can hold.
class Listener {
public:
    explicit Listener(bool shared = false)
    {
        m_event = CreateEventW(nullptr, FALSE, FALSE, shared ? kOutcomeEvent : ownName(kOutcomeEvent).c_str());
        m_pipe = CreateNamedPipeW(shared ? kOutcomePipe : ownName(kOutcomePipe).c_str(), PIPE_ACCESS_INBOUND,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 512, 512, 500, nullptr);
        m_thread = std::thread([this] { serve(); });
        m_thread.detach();
    }

    // The next message, or false when none came within the time.
    bool next(Bytes& message, DWORD timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (!m_messages.empty()) {
                    message = std::move(m_messages.front());
                    m_messages.pop_front();
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Sleep(1);
        }
    }

private:
    void serve()
    {
        for (;;) {
            if (!ConnectNamedPipe(m_pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
                Sleep(10);
                continue;
            }
            Bytes message;
            unsigned char block[512];
            for (;;) {
                DWORD got = 0;
                const BOOL read = ReadFile(m_pipe, block, sizeof block, &got, nullptr);
                message.insert(message.end(), block, block + got);
                if (!read && GetLastError() != ERROR_MORE_DATA)
                    break;
            }
            DisconnectNamedPipe(m_pipe);
            std::lock_guard<std::mutex> guard(m_lock);
            m_messages.push_back(std::move(message));
        }
    }

    HANDLE m_event = nullptr;
    HANDLE m_pipe = INVALID_HANDLE_VALUE;
    std::thread m_thread;
    std::mutex m_lock;
    std::deque<Bytes> m_messages;
};

DWORD clientProcess()
{
    DWORD process = 0;
    if (const HWND window = FindWindowW(kMainClass, nullptr))
        GetWindowThreadProcessId(window, &process);
    return process;
}

// The client's own instance of the income pipe: one that another program serves under its name is closed unused.
HANDLE openIncomePipe()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const HANDLE pipe = CreateFileW(kIncomePipe, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            ULONG server = 0;
            if (GetNamedPipeServerProcessId(pipe, &server) && server == clientProcess())
                return pipe;
            CloseHandle(pipe);
            continue;
        }
        WaitNamedPipeW(kIncomePipe, 100);
    }
    return INVALID_HANDLE_VALUE;
}

bool sendRequest(const Bytes& request)
{
    if (const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, kIncomeEvent)) {
        SetEvent(event);
        CloseHandle(event);
    }
    const HANDLE pipe = openIncomePipe();
    if (pipe == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), &written, nullptr);
    FlushFileBuffers(pipe);
    CloseHandle(pipe);
    return ok && written == request.size();
}

int pipeCommand(int argc, wchar_t** argv)
{
    const Bytes request = fromHex(argv[2]);
    const DWORD waitMs = argc > 3 ? std::wcstoul(argv[3], nullptr, 10) : 3000;
    const unsigned long replies = argc > 4 ? std::wcstoul(argv[4], nullptr, 10) : 1;
    Listener listener;
    if (!sendRequest(request)) {
        say("send failed");
        return 2;
    }
    Bytes message;
    for (unsigned long n = 0; n < replies && listener.next(message, waitMs); ++n)
        say("reply " + toHex(message.data(), message.size()));
    return 0;
}

std::vector<std::string> syncCall(const std::vector<std::wstring>& args);

// "sync ID CODE LPARAM ITEM...": the call on a thread of its own, and its lines as one, "synced ID LINE | LINE...".
void syncLine(const std::wstring& text)
{
    std::vector<std::wstring> words;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(L' ', at), text.size());
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (words.size() < 4)
        return;
    std::string joined = "synced " + std::string(words[1].begin(), words[1].end());
    const std::vector<std::string> lines = syncCall(std::vector<std::wstring>(words.begin() + 2, words.end()));
    for (std::size_t i = 0; i < lines.size(); ++i)
        joined += (i ? " | " : " ") + lines[i];
    say(joined);
}

int listenCommand(wchar_t** argv)
{
    const DWORD total = std::wcstoul(argv[2], nullptr, 10);
    Listener listener(true);
    std::thread([] {
        char line[65536];
        while (std::fgets(line, sizeof line, stdin)) {
            std::wstring text;
            for (const char* c = line; *c && *c != '\n' && *c != '\r'; ++c)
                text += static_cast<wchar_t>(*c);
            if (text.rfind(L"sync ", 0) == 0) {
                std::thread([text] { syncLine(text); }).detach();
                continue;
            }
            say(sendRequest(fromHex(text.c_str())) ? "sent" : "send failed");
        }
    }).detach();
    say("listening");
    const DWORD start = GetTickCount();
    Bytes message;
    while (GetTickCount() - start < total) {
        if (listener.next(message, 100))
            say("reply " + toHex(message.data(), message.size()));
    }
    return 0;
}

int stallCommand()
{
    if (const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, kIncomeEvent)) {
        SetEvent(event);
        CloseHandle(event);
    }
    const HANDLE pipe = openIncomePipe();
    if (pipe == INVALID_HANDLE_VALUE)
        return 2;
    say("stalling");
    for (;;)
        Sleep(1000);
}

HWND findClient()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const HWND window = FindWindowW(kMainClass, nullptr);
        if (window && (GetWindowLongPtrW(window, GWLP_USERDATA) & 1))
            return window;
        Sleep(100);
    }
    return nullptr;
}

std::wstring mappingName(const std::wstring& field)
{
    return L"Kestra_client_crossprocess_mapping_" + field + L"__";
}

// One call of the registered message: CODE, LPARAM, then the mappings and what to show, as "sync" takes them. The
// lines it would print, "answer N" first.
std::vector<std::string> syncCall(const std::vector<std::wstring>& args)
{
    const HWND client = findClient();
    if (!client)
        return {"no client"};
    std::vector<std::string> lines;
    const UINT message = RegisterWindowMessageW(kMessageName);
    const WPARAM code = std::wcstoul(args[0].c_str(), nullptr, 0);
    const LPARAM argument = static_cast<LPARAM>(std::wcstoul(args[1].c_str(), nullptr, 0));
    std::vector<HANDLE> mappings;
    std::vector<std::pair<std::wstring, DWORD>> shown;
    bool exchange = false;
    const std::size_t argc = args.size();
    for (std::size_t i = 2; i < argc; ++i) {
        const std::wstring& item = args[i];
        const std::size_t equals = item.find(L'=');
        if (item == L"exchange") {
            exchange = true;
        } else if (item.rfind(L"show=", 0) == 0) {
            shown.emplace_back(item.substr(5), 0);
        } else if (equals != std::wstring::npos) {
            const Bytes data = fromHex(item.c_str() + equals + 1);
            const HANDLE mapping =
                CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(data.size()),
                                   mappingName(item.substr(0, equals)).c_str());
            // Another program made it first: what the game writes there, that program reads.
            if (mapping && GetLastError() == ERROR_ALREADY_EXISTS) {
                CloseHandle(mapping);
                for (const HANDLE made : mappings)
                    CloseHandle(made);
                const std::wstring field = item.substr(0, equals);
                return {"taken " + std::string(field.begin(), field.end())};
            }
            if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, data.size())) {
                std::copy(data.begin(), data.end(), static_cast<unsigned char*>(view));
                UnmapViewOfFile(view);
            }
            for (auto& entry : shown) {
                if (entry.first == item.substr(0, equals))
                    entry.second = static_cast<DWORD>(data.size());
            }
            mappings.push_back(mapping);
            if (item.substr(0, equals) != L"exchange") {
                for (std::size_t j = i + 1; j < argc; ++j) {
                    if (args[j] == L"show=" + item.substr(0, equals))
                        shown.emplace_back(item.substr(0, equals), static_cast<DWORD>(data.size()));
                }
            }
        }
    }
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(client, message, code, argument, SMTO_NORMAL, 60000, &answer);
    lines.push_back("answer " + std::to_string(static_cast<long>(answer)));
    for (const auto& [field, size] : shown) {
        if (!size)
            continue;
        const HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, mappingName(field).c_str());
        if (void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size) : nullptr) {
            std::string line(field.begin(), field.end());
            lines.push_back(line + " " + toHex(static_cast<unsigned char*>(view), size));
            UnmapViewOfFile(view);
        }
        if (mapping)
            CloseHandle(mapping);
    }
    if (exchange && static_cast<long>(answer) > 0) {
        const HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, mappingName(L"exchange").c_str());
        if (void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, answer) : nullptr) {
            lines.push_back("exchange " + toHex(static_cast<unsigned char*>(view), answer));
            UnmapViewOfFile(view);
        }
        if (mapping)
            CloseHandle(mapping);
        SendMessageTimeoutW(client, message, 9, 0, SMTO_NORMAL, 10000, &answer);
    }
    for (const HANDLE mapping : mappings)
        CloseHandle(mapping);
    return lines;
}

int syncCommand(int argc, wchar_t** argv)
{
    const std::vector<std::string> lines = syncCall(std::vector<std::wstring>(argv + 2, argv + argc));
    for (const std::string& line : lines)
        say(line);
    return lines.front() == "no client" ? 2 : 0;
}

void appendU32(Bytes& out, unsigned value)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(static_cast<unsigned char>(value >> (8 * b)));
}

void appendString(Bytes& out, const std::wstring& text)
{
    appendU32(out, static_cast<unsigned>(text.size()));
    for (const wchar_t unit : text) {
        out.push_back(static_cast<unsigned char>(unit & 0xFF));
        out.push_back(static_cast<unsigned char>(unit >> 8));
    }
}

// One filing of the process's status values with code 0x1A; the client's answer.
long fileStatus(HWND client, const std::vector<std::pair<std::wstring, std::wstring>>& pairs,
                const std::vector<std::wstring>& clears)
{
    Bytes block;
    appendU32(block, GetCurrentProcessId());
    appendU32(block, static_cast<unsigned>(pairs.size()));
    appendU32(block, static_cast<unsigned>(clears.size()));
    for (const auto& [key, value] : pairs) {
        appendString(block, key);
        appendString(block, value);
    }
    for (const std::wstring& key : clears)
        appendString(block, key);
    const HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              static_cast<DWORD>(block.size()), mappingName(L"exchange").c_str());
    if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, block.size())) {
        std::copy(block.begin(), block.end(), static_cast<unsigned char*>(view));
        UnmapViewOfFile(view);
    }
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(client, RegisterWindowMessageW(kMessageName), 0x1A, static_cast<LPARAM>(block.size()),
                        SMTO_NORMAL, 60000, &answer);
    CloseHandle(mapping);
    return static_cast<long>(answer);
}

// Each "+" among the items starts another filing by the same process.
int statusCommand(int argc, wchar_t** argv)
{
    const HWND client = findClient();
    if (!client) {
        say("no client");
        return 2;
    }
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    std::vector<std::wstring> clears;
    for (int i = 3; i <= argc; ++i) {
        const std::wstring item = i < argc ? argv[i] : L"+";
        if (item == L"+") {
            say("answer " + std::to_string(fileStatus(client, pairs, clears)));
            pairs.clear();
            clears.clear();
        } else if (item[0] == L'-') {
            clears.push_back(item.substr(1));
        } else if (const std::size_t equals = item.find(L'='); equals != std::wstring::npos) {
            pairs.emplace_back(item.substr(0, equals), item.substr(equals + 1));
        }
    }
    Sleep(std::wcstoul(argv[2], nullptr, 10));
    return 0;
}

int benchCommand(wchar_t** argv)
{
    const unsigned long count = std::wcstoul(argv[2], nullptr, 10);
    Listener listener;
    std::vector<double> times;
    Bytes reply;
    // Requests come at random moments, as a game's do, not in step with the client's main loop.
    std::srand(GetTickCount());
    for (unsigned long i = 0; i < count; ++i) {
        Sleep(static_cast<DWORD>(std::rand() % 97));
        const unsigned id = 1000 + i;
        Bytes request = {5, 0, 0, 0, 1, 0, 0, 0};
        for (int b = 0; b < 4; ++b)
            request.push_back(static_cast<unsigned char>(id >> (8 * b)));
        const auto start = std::chrono::steady_clock::now();
        if (!sendRequest(request) || !listener.next(reply, 5000))
            continue;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (times.empty()) {
        say("median_ms none");
        return 2;
    }
    std::sort(times.begin(), times.end());
    say("median_ms " + std::to_string(times[times.size() / 2]) + " samples " + std::to_string(times.size()));
    return 0;
}

LRESULT CALLBACK gameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Attaches a window and then follows the commands on standard input, one a line:
//   snap FILE     take the image's event, write the image (header and pixels) to FILE and give the event back;
//                 "snapped FLAG"
//   clearflag     set the image's frame flag to 0 under the event, as a game that took the frame does
//   flag          print "flag N"
//   click X Y     a left click at that screen point, as the overlay module forwards it
//   type TEXT     each character as key down and key up for the client's top overlay window
//   key VK        one virtual key (decimal) down and up
//   hold          take the image and never give it back, as a game that hangs or dies does; "held"
//   shutdown      end the session; "shutdown N"
int overlayCommand(int argc, wchar_t** argv)
{
    const HWND client = findClient();
    if (!client) {
        say("no client");
        return 2;
    }
    const int x = _wtoi(argv[2]);
    const int y = _wtoi(argv[3]);
    const int width = _wtoi(argv[4]);
    const int height = _wtoi(argv[5]);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = gameWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KestraTestGameWindow";
    RegisterClassW(&windowClass);
    const HWND game = CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"Test game", WS_POPUP, x, y, width,
                                      height, nullptr, nullptr, windowClass.hInstance, nullptr);
    auto send = [&](const char* name, WPARAM wParam, LPARAM lParam) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(client, RegisterWindowMessageA(name), wParam, lParam, SMTO_NORMAL, 20000, &answer);
        return answer;
    };
    const WPARAM session = send("OV_GAME_REGISTER", 0, reinterpret_cast<LPARAM>(game));
    say("session " + std::to_string(session));
    say("resize " + std::to_string(send("OV_GAME_RESIZE", session, MAKELPARAM(width, height))));
    say("mode " + std::to_string(send("OV_GAME_WINMODE_CHANGED", session, 1)));
    const auto image =
        reinterpret_cast<HANDLE>(send("OV_REQUEST_SHARED_IMAGE", session, static_cast<LPARAM>(GetCurrentProcessId())));
    const auto event = reinterpret_cast<HANDLE>(
        send("OV_REQUEST_BMP_WRITE_EVENT", session, static_cast<LPARAM>(GetCurrentProcessId())));
    auto* header = image ? static_cast<unsigned*>(MapViewOfFile(image, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
    if (!header || !event) {
        say("no image");
        return 2;
    }
    say("image " + std::to_string(header[0]) + "x" + std::to_string(header[1]) + " pitch " + std::to_string(header[2]));
    say("ready");
    auto take = [&] {
        if (WaitForSingleObject(event, 10000) != WAIT_OBJECT_0)
            return false;
        ResetEvent(event);
        return true;
    };
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const std::string command = text.substr(0, text.find(' '));
        const std::string rest = text.find(' ') == std::string::npos ? "" : text.substr(text.find(' ') + 1);
        if (command == "snap") {
            // The image is ours only while we hold its event: a copy taken without it can be half of one frame and
            // half of the next.
            const bool held = take();
            const std::size_t bytes = 16 + static_cast<std::size_t>(header[2]) * header[1];
            if (FILE* file = std::fopen(rest.c_str(), "wb")) {
                std::fwrite(header, 1, bytes, file);
                std::fclose(file);
            }
            const unsigned flag = header[3];
            if (held)
                SetEvent(event);
            say("snapped " + std::to_string(flag));
        } else if (command == "hold") {
            take();
            say("held");
        } else if (command == "clearflag") {
            const bool held = take();
            header[3] = 0;
            if (held)
                SetEvent(event);
            say("cleared");
        } else if (command == "flag") {
            say("flag " + std::to_string(header[3]));
        } else if (command == "click") {
            const int px = std::atoi(rest.c_str());
            const int py = std::atoi(rest.substr(rest.find(' ') + 1).c_str());
            send("OV_GAME_MOUSE_LBUTTON_DN", session, MAKELPARAM(px, py));
            send("OV_GAME_MOUSE_LBUTTON_UP", session, MAKELPARAM(px, py));
            say("clicked");
        } else if (command == "type" || command == "key") {
            std::vector<WORD> keys;
            if (command == "key")
                keys.push_back(static_cast<WORD>(std::atoi(rest.c_str())));
            for (const char c : command == "type" ? rest : std::string())
                keys.push_back(static_cast<WORD>(VkKeyScanW(static_cast<wchar_t>(c))));
            // What a game's window procedure got from the system: the key, and its scan code in the parameter.
            auto forward = [&](WORD virtualKey, bool down) {
                const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
                send(down ? "OV_GAME_KEYDOWN" : "OV_GAME_KEYUP", MAKEWPARAM(session, virtualKey),
                     scan | (down ? 1 : static_cast<LPARAM>(0xC0000001)));
            };
            for (const WORD key : keys) {
                const bool shift = (key & 0x100) != 0;
                if (shift)
                    forward(VK_SHIFT, true);
                forward(LOBYTE(key), true);
                forward(LOBYTE(key), false);
                if (shift)
                    forward(VK_SHIFT, false);
            }
            say("typed");
        } else if (command == "shutdown") {
            say("shutdown " + std::to_string(send("OV_GAME_SHUTDOWN", session, 0)));
            break;
        }
    }
    return 0;
}

// No channel of a game can crash a sound client, so the fault is put in from outside: the UI thread is stopped,
// sent to an address that is never mapped, and woken up. It faults on its own stack, inside the client's guard.
int crashClientCommand()
{
    const HWND client = findClient();
    if (!client) {
        say("no client");
        return 2;
    }
    const DWORD threadId = GetWindowThreadProcessId(client, nullptr);
    const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, threadId);
    if (!thread) {
        say("no thread");
        return 2;
    }
    constexpr DWORD kNeverMapped = 0x10;
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    bool moved = false;
    if (SuspendThread(thread) != static_cast<DWORD>(-1)) {
        if (GetThreadContext(thread, &context)) {
            context.Eip = kNeverMapped;
            moved = SetThreadContext(thread, &context) != FALSE;
        }
        ResumeThread(thread);
    }
    CloseHandle(thread);
    if (!moved) {
        say("not crashed");
        return 2;
    }
    // A thread that waits for messages goes on at the new address once it has one.
    PostMessageW(client, WM_NULL, 0, 0);
    say("crashed " + std::to_string(threadId));
    return 0;
}

Bytes nickRequest(unsigned id)
{
    Bytes request = {5, 0, 0, 0, 1, 0, 0, 0};
    appendU32(request, id);
    return request;
}

int deafCommand(wchar_t** argv)
{
    // The event and a pipe whose connection is taken and never read.
    CreateEventW(nullptr, FALSE, FALSE, ownName(kOutcomeEvent).c_str());
    const HANDLE pipe =
        CreateNamedPipeW(ownName(kOutcomePipe).c_str(), PIPE_ACCESS_INBOUND,
                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 512, 512, 500, nullptr);
    std::thread([pipe] { ConnectNamedPipe(pipe, nullptr); }).detach();
    const unsigned long count = std::wcstoul(argv[2], nullptr, 10);
    for (unsigned long i = 0; i < count; ++i)
        sendRequest(nickRequest(5000 + i));
    say("deaf");
    for (;;)
        Sleep(1000);
}

int floodCommand(wchar_t** argv)
{
    const DWORD total = std::wcstoul(argv[2], nullptr, 10);
    const DWORD start = GetTickCount();
    unsigned long sent = 0;
    while (GetTickCount() - start < total)
        sent += sendRequest(nickRequest(static_cast<unsigned>(sent) + 1)) ? 1 : 0;
    say("flooded " + std::to_string(sent));
    return 0;
}

// As the documentation once told games: signal the event once, then wait for the pipe and write.
int burstCommand(wchar_t** argv)
{
    const unsigned long count = std::wcstoul(argv[2], nullptr, 10);
    Listener listener;
    std::vector<std::thread> writers;
    for (unsigned long i = 0; i < count; ++i) {
        writers.emplace_back([i] {
            if (const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, kIncomeEvent)) {
                SetEvent(event);
                CloseHandle(event);
            }
            const Bytes request = nickRequest(7000 + static_cast<unsigned>(i));
            for (int attempt = 0; attempt < 100; ++attempt) {
                WaitNamedPipeW(kIncomePipe, NMPWAIT_WAIT_FOREVER);
                const HANDLE pipe = CreateFileW(kIncomePipe, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                if (pipe == INVALID_HANDLE_VALUE)
                    continue;
                DWORD written = 0;
                WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), &written, nullptr);
                FlushFileBuffers(pipe);
                CloseHandle(pipe);
                return;
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    unsigned long answered = 0;
    Bytes reply;
    while (answered < count && listener.next(reply, 10000))
        ++answered;
    say("burst " + std::to_string(answered) + " of " + std::to_string(count));
    return 0;
}

int thiefCommand(wchar_t** argv)
{
    std::vector<HANDLE> mappings;
    for (const wchar_t* field : {L"login", L"pass"})
        mappings.push_back(
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 258, mappingName(field).c_str()));
    std::atomic<unsigned long> connections{0};
    std::atomic<unsigned long> bytes{0};
    for (int i = 0; i < 4; ++i) {
        const HANDLE pipe =
            CreateNamedPipeW(kIncomePipe, PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                             PIPE_UNLIMITED_INSTANCES, 0, 512, 500, nullptr);
        std::thread([pipe, &connections, &bytes] {
            for (;;) {
                if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
                    continue;
                ++connections;
                unsigned char block[512];
                DWORD got = 0;
                while (ReadFile(pipe, block, sizeof block, &got, nullptr) || GetLastError() == ERROR_MORE_DATA)
                    bytes += got;
                bytes += got;
                DisconnectNamedPipe(pipe);
            }
        }).detach();
    }
    say("thief");
    // Until its standard input ends, or the time is up.
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread([done] {
        char line[256];
        while (std::fgets(line, sizeof line, stdin)) {
        }
        SetEvent(done);
    }).detach();
    WaitForSingleObject(done, std::wcstoul(argv[2], nullptr, 10));
    bool clean = true;
    for (const HANDLE mapping : mappings) {
        if (const auto* view = static_cast<const unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 258))) {
            clean = clean && std::all_of(view, view + 258, [](unsigned char b) { return b == 0; });
            UnmapViewOfFile(view);
        }
    }
    say("stolen " + std::to_string(connections.load()) + " " + std::to_string(bytes.load()));
    say(clean ? "mappings clean" : "mappings read");
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 1;
    const std::wstring command = argv[1];
    if (command == L"pipe" && argc > 2)
        return pipeCommand(argc, argv);
    if (command == L"listen" && argc > 2)
        return listenCommand(argv);
    if (command == L"raw" && argc > 2)
        return sendRequest(fromHex(argv[2])) ? 0 : 2;
    if (command == L"stall")
        return stallCommand();
    if (command == L"sync" && argc > 3)
        return syncCommand(argc, argv);
    if (command == L"status" && argc > 2)
        return statusCommand(argc, argv);
    if (command == L"bench" && argc > 2)
        return benchCommand(argv);
    if (command == L"overlay" && argc > 5)
        return overlayCommand(argc, argv);
    if (command == L"crash-client")
        return crashClientCommand();
    if (command == L"deaf" && argc > 2)
        return deafCommand(argv);
    if (command == L"flood" && argc > 2)
        return floodCommand(argv);
    if (command == L"burst" && argc > 2)
        return burstCommand(argv);
    if (command == L"thief" && argc > 2)
        return thiefCommand(argv);
    return 1;
}
