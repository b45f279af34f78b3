/*
 * Runs a local HTTP service in place of the real one and gives the tests an application object
 * whose tasks are ended in a fixed order. The environment is built once, on first use: the server
 * starts, its port is written into Kestra.ini beside the program, and only then does
 * ApplicationScope create the application. Each request goes to the handler set last, and the
 * recorded requests can be picked out by path and their form bodies decoded. waitUntil and the
 * scope's destructor also run the UI thread's queue.
 */
#include "core_env.h"

#include "client/base/threads/mainthread.h"
#include "client/base/threads/tasks.h"
#include "client/core/waits.h"
#include "client/system/settings/settings.h"
#include "client/web/hosts.h"

namespace {

// Turns each %XX into one byte, so "Zo%C3%AB" becomes four bytes. A plus sign stays a plus, and a
// percent sign with fewer than two characters after it is kept.
std::string decode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::wstring programFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

} // namespace

std::vector<std::pair<std::string, std::string>> formOf(const std::string& request)
{
    std::vector<std::pair<std::string, std::string>> fields;
    const size_t body = request.find("\r\n\r\n");
    if (body == std::string::npos)
        return fields;
    const std::string text = request.substr(body + 4);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(start, end - start);
        // A pair without an equals sign becomes a name with an empty value: "a=1&b" gives a with
        // "1" and b with "". Empty pairs are dropped.
        const size_t equals = pair.find('=');
        if (!pair.empty())
            fields.emplace_back(decode(pair.substr(0, equals)),
                                equals == std::string::npos ? "" : decode(pair.substr(equals + 1)));
        start = end + 1;
    }
    return fields;
}

// Returns the first match. The marker for a missing field keeps it apart from a field that was
// sent empty.
std::string fieldOf(const std::string& request, const std::string& name)
{
    for (const auto& [key, value] : formOf(request)) {
        if (key == name)
            return value;
    }
    return "<absent>";
}

CoreEnvironment& CoreEnvironment::instance()
{
    static CoreEnvironment environment;
    return environment;
}

CoreEnvironment::CoreEnvironment()
{
    // A default handler is in place before the server starts, as a request calls whatever
    // m_handler holds. The lambda looks it up anew each time, so answer() takes effect without a
    // restart.
    m_handler = [](const std::string&) { return LocalReply{LocalServer::reply(200, "DONE")}; };
    m_server = std::make_unique<LocalServer>([this](const std::string& request) { return m_handler(request); });
    const std::string root = "http://127.0.0.1:" + std::to_string(m_server->port());
    const std::string ini =
        "[Service]\napi=" + root + "\nsite=http://www.site.example\nsite_ru=http://ru.site.example\n";
    const HANDLE file = CreateFileW((programFolder() + L"\\Kestra.ini").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, ini.data(), static_cast<DWORD>(ini.size()), &written, nullptr);
    CloseHandle(file);
}

std::vector<std::string> CoreEnvironment::requestsTo(const std::string& path) const
{
    std::vector<std::string> found;
    for (const std::string& request : m_server->requests()) {
        // The spaces around the path make the match exact: "/friends.php" does not find
        // "/manage_friends.php".
        if (request.find(" " + path + " HTTP") != std::string::npos)
            found.push_back(request);
    }
    return found;
}

ApplicationScope::ApplicationScope()
{
    CoreEnvironment::instance();
    m_application = std::make_unique<ktApplication>();
}

ApplicationScope::~ApplicationScope()
{
    // The order matters: tasks are told to stop, then waited for, and what they queued for the UI
    // thread runs while the application object still exists.
    getSettings().loggedIn = false;
    m_application->stopEvent.setEvent();
    joinTaskGroupServicing(TASK_GROUP_GENERAL, INFINITE);
    runQueuedTasks();
    m_application.reset();
}

bool waitUntil(const std::function<bool()>& condition, unsigned timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        // The unsigned difference stays right when the tick count wraps round to zero.
        if (GetTickCount() - start > timeoutMs)
            return false;
        runQueuedTasks();
        Sleep(20);
    }
    return true;
}
