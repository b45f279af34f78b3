// Answers the message boxes that the code under test shows, as a user would: each box's caption and text are
// recorded and the next planned button is pressed (OK, or the box's only button, when no plan is left).
#pragma once

#include <windows.h>

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ktSeenBox {
    std::wstring caption;
    std::wstring text;
};

class ktBoxWatcher {
public:
    explicit ktBoxWatcher(std::vector<int> answers = {}) : m_answers(answers.begin(), answers.end())
    {
        m_thread = std::thread([this] { watch(); });
    }
    ~ktBoxWatcher()
    {
        m_stop = true;
        m_thread.join();
    }

    std::vector<ktSeenBox> boxes()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_boxes;
    }

private:
    static BOOL CALLBACK findBox(HWND window, LPARAM found)
    {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t className[16] = {};
        GetClassNameW(window, className, 16);
        if (process == GetCurrentProcessId() && IsWindowVisible(window) && wcscmp(className, L"#32770") == 0) {
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        }
        return TRUE;
    }

    void watch()
    {
        while (!m_stop) {
            HWND box = nullptr;
            EnumWindows(&findBox, reinterpret_cast<LPARAM>(&box));
            if (!box) {
                Sleep(10);
                continue;
            }
            wchar_t caption[512] = {};
            wchar_t text[4096] = {};
            GetWindowTextW(box, caption, 512);
            GetDlgItemTextW(box, 0xFFFF, text, 4096);
            int answer = IDOK;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_boxes.push_back({caption, text});
                if (!m_answers.empty()) {
                    answer = m_answers.front();
                    m_answers.pop_front();
                }
            }
            if (!GetDlgItem(box, answer) && answer == IDOK)
                answer = IDCANCEL; // a box whose only button is not OK
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
            while (!m_stop && IsWindow(box))
                Sleep(5);
        }
    }

    std::mutex m_lock;
    std::deque<int> m_answers;
    std::vector<ktSeenBox> m_boxes;
    volatile bool m_stop = false;
    std::thread m_thread;
};
