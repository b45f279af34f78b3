// A test host of the HTML engine: shows a page in a window, serves its "local:" and relative URLs from the page's
// folder, logs the page's events and answers queries about its elements, so that end-to-end tests can drive the
// engine the way the client and the launcher do. Not shipped.
//
//   htmlview [--memory] [--size WxH] [--title T] [--log FILE] PAGE      show a page
//   htmlview --query [--class C] [--title T] [--inject] COMMAND...       ask a running htmlview about its page
//
// With --inject the window of class C belongs to another program (the client): the probe htmlprobe.dll beside this
// program is loaded into it first, and answers for its engine windows.
//
// --memory maps htmlayout.dll from its bytes, as the client does, instead of loading it with the system loader.
#include <windows.h>

#include "platform/html/include/htmlayout.h"
#include "platform/htmlkit/engine.h"
#include "platform/htmlkit/eventhandler.h"
#include "tests/programs/htmlview/memload.h"
#include "tests/programs/htmlview/query.h"

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kClass[] = L"KestraHtmlView";

std::wstring g_folder;
std::wstring g_logPath;
HWND g_window = nullptr;

void log(const std::wstring& line)
{
    if (g_logPath.empty())
        return;
    FILE* f = _wfopen(g_logPath.c_str(), L"ab");
    if (!f)
        return;
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(), size, nullptr, nullptr);
    bytes += "\n";
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

bool readFile(const std::wstring& path, std::string& out)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

std::wstring localPath(std::wstring name)
{
    for (wchar_t& c : name)
        if (c == L'/')
            c = L'\\';
    return g_folder + L"\\" + name;
}

struct AsyncJob {
    HWND window;
    std::wstring url;
    std::wstring path;
    DWORD delay;
};

DWORD WINAPI deliverLater(LPVOID param)
{
    auto* job = static_cast<AsyncJob*>(param);
    Sleep(job->delay);
    std::string data;
    readFile(job->path, data);
    const BOOL ok = g_engine.DataReadyAsync(job->window, job->url.c_str(), reinterpret_cast<LPBYTE>(data.data()),
                                            static_cast<DWORD>(data.size()), HL_RT_DATA_IMAGE);
    log(std::wstring(L"async ") + job->url + (ok ? L" delivered" : L" refused"));
    delete job;
    return 0;
}

UINT CALLBACK onNotify(UINT, WPARAM, LPARAM lParam, LPVOID)
{
    auto* header = reinterpret_cast<NMHL_HEADER*>(lParam);
    if (header->code == HL_ATTACH_BEHAVIOR) {
        attachNamedBehavior(reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(lParam));
        return 0;
    }
    if (header->code == HL_DOCUMENT_COMPLETE) {
        log(L"complete");
        return 0;
    }
    if (header->code != HL_LOAD_DATA)
        return 0;
    auto* request = reinterpret_cast<NMHL_LOAD_DATA*>(lParam);
    const std::wstring url = request->uri ? request->uri : L"";
    if (url.rfind(L"async:", 0) == 0) {
        // Delivered later from another thread, the way the client hands over downloaded pictures.
        auto* job = new AsyncJob{header->hwndFrom, url, localPath(url.substr(6)), 300};
        CloseHandle(CreateThread(nullptr, 0, deliverLater, job, 0, nullptr));
        return HL_LOAD_DISCARD;
    }
    if (url.rfind(L"http://", 0) == 0 || url.rfind(L"https://", 0) == 0)
        return HL_LOAD_OK;
    const std::wstring name = url.rfind(L"local:", 0) == 0 ? url.substr(6) : url;
    std::string data;
    if (!name.empty() && name.find(L':') == std::wstring::npos && readFile(localPath(name), data))
        g_engine.DataReady(header->hwndFrom, url.c_str(), reinterpret_cast<LPBYTE>(data.data()),
                           static_cast<DWORD>(data.size()));
    return HL_LOAD_OK;
}

// The page's events go to the log; buttons with "action" do what tests need of a host.
class Sink : public htmlEventHandler {
public:
    explicit Sink(HWND window) : htmlEventHandler(HL_HANDLE_ALL), m_window(window) {}

    bool handleEvent(HELEMENT he, HL_BEHAVIOR_EVENT_PARAMS& p) override
    {
        if (p.cmd & (HL_SINKING | HL_HANDLED))
            return false;
        const wchar_t* name = nullptr;
        switch (p.cmd) {
        case HL_BUTTON_CLICK:
            name = L"click";
            break;
        case HL_BUTTON_STATE_CHANGED:
            name = L"state";
            break;
        case HL_EDIT_VALUE_CHANGED:
            name = L"edit";
            break;
        case HL_SELECT_SELECTION_CHANGED:
            name = L"select";
            break;
        case HL_ELEMENT_EXPANDED:
            name = L"expanded";
            break;
        case HL_ELEMENT_COLLAPSED:
            name = L"collapsed";
            break;
        case HL_HYPERLINK_CLICK:
            name = L"link";
            break;
        default:
            return false;
        }
        log(std::wstring(name) + L" " + elementId(p.target) + L" " + elementId(p.source));
        if (p.cmd != HL_BUTTON_CLICK)
            return false;
        LPCWSTR action = nullptr;
        g_engine.GetAttributeByName(p.target, "action", &action);
        if (!action)
            return false;
        const std::wstring what = action;
        if (what == L"destroy") {
            // The window goes (its handlers hear of it first), then this handler, in the middle of the dispatch.
            DestroyWindow(m_window);
            delete this;
            return true;
        }
        if (what == L"late-data") {
            auto* job = new AsyncJob{m_window, L"async:late.png", localPath(L"late.png"), 500};
            CloseHandle(CreateThread(nullptr, 0, deliverLater, job, 0, nullptr));
            DestroyWindow(m_window);
            delete this;
            return true;
        }
        if (what == L"modal") {
            // A nested message loop inside the handler, as a modal dialog runs one.
            MessageBoxW(m_window, L"Nested loop", L"htmlview", MB_OK);
            return true;
        }
        return false;
    }

private:
    HWND m_window;
};

LRESULT CALLBACK viewProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COPYDATA && answerCopyData(window, wParam, lParam))
        return TRUE;
    BOOL handled = FALSE;
    const LRESULT result = g_engine.ProcND(window, msg, wParam, lParam, &handled);
    if (handled)
        return result;
    switch (msg) {
    case WM_CREATE: {
        g_engine.SetCallback(window, onNotify, nullptr);
        g_engine.SetMode(window, HL_MODE_STANDARD);
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        const auto* page = static_cast<const std::string*>(create->lpCreateParams);
        g_engine.LoadHtmlEx(window, reinterpret_cast<LPCBYTE>(page->data()), static_cast<UINT>(page->size()), L"");
        return 0;
    }
    case WM_DESTROY:
        if (window == g_window) {
            log(L"destroyed");
            PostQuitMessage(0);
        }
        return 0;
    default:
        return DefWindowProcW(window, msg, wParam, lParam);
    }
}

std::wstring g_reply;

LRESULT CALLBACK replyProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data->dwData == kReply)
            g_reply.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
        return TRUE;
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

std::wstring exeFolder();

// Loads the probe into the process of a window, once; the probe takes its windows over within a moment.
bool injectProbe(HWND target)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(target, &pid);
    const std::wstring path = exeFolder() + L"\\htmlprobe.dll";
    HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_VM_OPERATION | PROCESS_VM_WRITE |
                                     PROCESS_QUERY_INFORMATION | PROCESS_VM_READ,
                                 FALSE, pid);
    if (!process)
        return false;
    const SIZE_T bytes = (path.size() + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    bool ok = false;
    if (remote && WriteProcessMemory(process, remote, path.c_str(), bytes, nullptr)) {
        auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
        if (HANDLE thread = CreateRemoteThread(process, nullptr, 0, load, remote, 0, nullptr)) {
            ok = WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0;
            CloseHandle(thread);
        }
    }
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    Sleep(300);
    return ok;
}

int runQuery(const std::wstring& windowClass, const wchar_t* title, const std::wstring& command, bool inject)
{
    HWND target = FindWindowW(windowClass.c_str(), title);
    if (!target) {
        std::fputs("error no window\n", stdout);
        return 2;
    }
    if (inject && !injectProbe(target)) {
        std::fputs("error no probe\n", stdout);
        return 2;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = replyProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KestraHtmlViewReply";
    RegisterClassW(&wc);
    HWND self = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    COPYDATASTRUCT data{kQuery, static_cast<DWORD>(command.size() * sizeof(wchar_t)),
                        const_cast<wchar_t*>(command.data())};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(self), reinterpret_cast<LPARAM>(&data),
                        SMTO_NORMAL, 5000, &ignored);
    const int size = WideCharToMultiByte(CP_UTF8, 0, g_reply.c_str(), static_cast<int>(g_reply.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, g_reply.c_str(), static_cast<int>(g_reply.size()), out.data(), size, nullptr,
                        nullptr);
    out += "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    return g_reply.empty() ? 1 : 0;
}

void* systemLookup(void* module, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void* memoryLookup(void* image, const char* name)
{
    return mappedExport(static_cast<MappedImage*>(image), name);
}

std::wstring exeFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    bool memory = false, query = false, inject = false, titled = false;
    int width = 640, height = 480;
    std::wstring title = L"htmlview", page, windowClass = kClass, command;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        if (a == L"--memory")
            memory = true;
        else if (a == L"--query")
            query = true;
        else if (a == L"--inject")
            inject = true;
        else if (a == L"--class" && i + 1 < argc)
            windowClass = argv[++i];
        else if (a == L"--size" && i + 1 < argc)
            swscanf(argv[++i], L"%dx%d", &width, &height);
        else if (a == L"--title" && i + 1 < argc) {
            title = argv[++i];
            titled = true;
        } else if (a == L"--log" && i + 1 < argc)
            g_logPath = argv[++i];
        else if (query)
            command += (command.empty() ? L"" : L" ") + a;
        else
            page = a;
    }
    if (query)
        return runQuery(windowClass, titled ? title.c_str() : nullptr, command, inject);
    if (page.empty())
        return 64;

    // The engine lives beside the program, or in the product folder.
    std::wstring dll = exeFolder() + L"\\htmlayout.dll";
    if (GetFileAttributesW(dll.c_str()) == INVALID_FILE_ATTRIBUTES) {
        wchar_t dist[MAX_PATH] = L"";
        if (GetEnvironmentVariableW(L"HTMLAYOUT_DLL", dist, MAX_PATH))
            dll = dist;
    }
    HMODULE module = nullptr;
    MappedImage* image = nullptr;
    if (memory) {
        std::string bytes;
        if (!readFile(dll, bytes) || !(image = mapImage(bytes)) || !bindQueryEngine(memoryLookup, image) ||
            !htmlKitBind(memoryLookup, image))
            return 3;
    } else {
        module = LoadLibraryW(dll.c_str());
        if (!module || !bindQueryEngine(systemLookup, module) || !htmlKitBind(systemLookup, module))
            return 3;
    }

    std::string html;
    if (!readFile(page, html))
        return 4;
    const size_t slash = page.find_last_of(L"\\/");
    g_folder = slash == std::wstring::npos ? L"." : page.substr(0, slash);

    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = viewProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    RECT frame{0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    g_window = CreateWindowW(kClass, title.c_str(), WS_OVERLAPPEDWINDOW, 40, 40, frame.right - frame.left,
                             frame.bottom - frame.top, nullptr, nullptr, instance, &html);
    if (!g_window)
        return 5;
    HELEMENT root = nullptr;
    if (g_engine.GetRootElement(g_window, &root) == HLDOM_OK)
        g_engine.AttachEventHandlerEx(root, &htmlEventHandler::elementProc, new Sink(g_window), HL_HANDLE_ALL);
    ShowWindow(g_window, SW_SHOW);
    UpdateWindow(g_window);
    log(L"shown");

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Give late deliveries from other threads their chance to meet the closed window.
    Sleep(800);
    log(L"exit");
    htmlKitUnbind();
    if (image)
        unmapImage(image);
    if (module)
        FreeLibrary(module);
    return 0;
}
