// The fixture of the core's tests: a local service whose answers the test chooses, named in a Kestra.ini beside the
// test program before anything reads the hosts, and the application object with its tasks.
#pragma once

#include "local_server.h"

#include "client/core/application.h"

#include <functional>
#include <memory>
#include <string>

// The form fields of a request, in order.
std::vector<std::pair<std::string, std::string>> formOf(const std::string& request);
std::string fieldOf(const std::string& request, const std::string& name);

class CoreEnvironment {
public:
    static CoreEnvironment& instance();

    // The answer for requests from now on.
    void answer(LocalServer::Handler handler) { m_handler = std::move(handler); }
    LocalServer& server() { return *m_server; }
    std::vector<std::string> requestsTo(const std::string& path) const;

private:
    CoreEnvironment();
    LocalServer::Handler m_handler;
    std::unique_ptr<LocalServer> m_server;
};

// A fresh application object, ended the way the main window ends its tasks.
class ApplicationScope {
public:
    ApplicationScope();
    ~ApplicationScope();
    ktApplication& operator*() { return *m_application; }
    ktApplication* operator->() { return m_application.get(); }

private:
    std::unique_ptr<ktApplication> m_application;
};

// Waits until the condition holds, running the UI thread's queue meanwhile.
bool waitUntil(const std::function<bool()>& condition, unsigned timeoutMs = 10000);
