// Collects the engine log of a test, and writes it to stderr in a child process whose report a death test reads.
#pragma once

#include "prog/velkaInclude/kernel/vel_debug.h"

#include <cstdio>
#include <mutex>
#include <string>

class CapturedLog {
public:
    CapturedLog()
    {
        clear();
        m_previous = set_log_destination(&CapturedLog::collect);
    }
    ~CapturedLog() { set_log_destination(m_previous); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string text() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
    }
    bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::string& lines()
    {
        static std::string s;
        return s;
    }
    static void collect(int level, const char* text)
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines() += std::to_string(level) + ":" + text;
        if (lines().back() != '\n')
            lines() += '\n';
    }

    LogDestination m_previous;
};

// Line breaks become '|': the expectations of a death test match within one line.
inline void logToStderr(int, const char* text)
{
    for (const char* p = text; *p; ++p)
        std::fputc(*p == '\n' ? '|' : *p, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// For the statement of a death test: the child reports through stderr.
inline void reportFatalsOnStderr()
{
    set_log_destination(&logToStderr);
}
