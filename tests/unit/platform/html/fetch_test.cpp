// The engine's own fetches of pictures: a few threads whatever a page names, and an end to a fetch that the server
// holds.
#include <winsock2.h>

#include "tests/unit/platform/html/fixture.h"

#include "platform/html/api/fetch.h"
#include "platform/html/api/view.h"
#include "platform/html/paint/image.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The snapshot lists the threads of the whole system, so they are filtered by process id. Without
// a snapshot the result is 0.
size_t threadsOfProcess()
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return 0;
    // The size has to be filled in before the first call, or Thread32First fails.
    THREADENTRY32 entry{sizeof entry};
    size_t n = 0;
    for (BOOL more = Thread32First(snap, &entry); more; more = Thread32Next(snap, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++n;
    CloseHandle(snap);
    return n;
}

// A listening socket on a free loopback port, which it gives.
SOCKET listenOnLoopback(int backlog, int& port)
{
    WSADATA wsa;
    // Each call has to be paired with a WSACleanup by the caller, after the last socket is closed.
    WSAStartup(MAKEWORD(2, 2), &wsa);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, which lets the system pick a free one; getsockname then reads
    // back which one it was. Tests running side by side therefore do not fight over a fixed port.
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int size = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
    listen(listener, backlog);
    return listener;
}

// A server that takes every connection and never answers.
struct Holder {
    SOCKET listener = INVALID_SOCKET;
    int port = 0;
    // Atomic because the test's thread reads it while the server's thread counts up.
    std::atomic<int> accepted{0};
    // Only the server's thread touches this until it has been joined, so it needs no lock.
    std::vector<SOCKET> held;
    std::thread thread;

    Holder()
    {
        // The listener and port must be set before the thread starts, since its first accept uses
        // the socket at once.
        listener = listenOnLoopback(64, port);
        thread = std::thread([this] {
            for (;;) {
                SOCKET s = accept(listener, nullptr, nullptr);
                if (s == INVALID_SOCKET)
                    return;
                // The socket is kept open and unread. Closing it would end the client's request,
                // and the point is that only the client can end it.
                held.push_back(s);
                ++accepted;
            }
        });
    }
    ~Holder()
    {
        // Closing the listener makes the blocked accept fail, which is what ends the thread.
        // Joining first would wait forever, and walking through the held sockets before the join
        // would race with the thread.
        closesocket(listener);
        thread.join();
        for (SOCKET s : held)
            closesocket(s);
        WSACleanup();
    }
};

// Pumps while it waits, so work that comes back to the window's thread can get through. The view
// only lends its pump, which takes the messages of the whole thread, so any live view will do. The
// condition is tested first, and the unsigned difference stays right when the tick counter wraps.
bool waitFor(TestView& view, DWORD ms, const std::function<bool()>& done)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms)
            return false;
        view.pump();
        Sleep(20);
    }
    return true;
}

} // namespace

TEST(Fetching, APageOfPicturesFromAHostThatHoldsThemUsesAFewThreadsAndEndsThemAtTheDeadline)
{
    // Declared before the view, so it still holds its connections when the window goes. The
    // fetches must then be ended by the engine and not by a closing server.
    Holder server;
    hl::setFetchDeadline(1500);
    // Counted after the server's thread has started, so that thread does not weigh on the
    // comparison below.
    const size_t before = threadsOfProcess();
    {
        TestView view(300, 200);
        std::string html = "<body>";
        // Each picture has its own address, so 600 separate fetches are wanted, far more than may
        // run at once.
        for (int i = 0; i < 600; ++i)
            html += "<img src='http://127.0.0.1:" + std::to_string(server.port) + "/" + std::to_string(i) + ".png'>";
        ASSERT_TRUE(view.load(html + "</body>"));
        ASSERT_TRUE(waitFor(view, 10000, [&] { return server.accepted >= 4; }));
        const hl::FetchCounts asked = hl::fetchCounts();
        // A page gets a bounded number of fetches, and they share a few threads.
        EXPECT_LE(asked.pending + asked.running, hl::View::kMaxFetchesPerPage);
        EXPECT_LE(asked.threads, 4u);
        EXPECT_LE(threadsOfProcess(), before + 8) << before;
        // The held requests end from outside at their deadline, and the next ones start.
        const int first = server.accepted;
        EXPECT_TRUE(waitFor(view, 15000, [&] { return server.accepted >= first + 4; })) << server.accepted;
    }
    // The window went: what it asked for goes with it, and the threads end.
    TestView other(10, 10);
    EXPECT_TRUE(waitFor(other, 15000, [] {
        const hl::FetchCounts now = hl::fetchCounts();
        return now.pending == 0 && now.running == 0 && now.threads == 0;
    }));
    hl::setFetchDeadline(20000);
}

TEST(Fetching, APictureComesOverPlainHttpAfterARedirection)
{
    int port = 0;
    const SOCKET listener = listenOnLoopback(4, port);
    // A 2 by 3 picture takes 78 bytes: 54 of headers and 6 pixels of 4 bytes. The unequal sides
    // let the size check below also notice swapped ones.
    const std::string bmp = bmpFile(2, 3);
    std::vector<std::string> asked;
    std::thread server([&] {
        // Two connections, one for each request: the first is sent on to /b.bmp, the second gets
        // the picture.
        for (int i = 0; i < 2; ++i) {
            SOCKET s = accept(listener, nullptr, nullptr);
            if (s == INVALID_SOCKET)
                return;
            std::string request;
            char buffer[1024];
            // A request may arrive in pieces, so reading goes on to the blank line that ends its
            // headers, or until the client closes.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = recv(s, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            asked.push_back(request.substr(0, request.find("\r\n")));
            const std::string reply =
                i == 0 ? std::string("HTTP/1.1 302 Found\r\nLocation: /b.bmp\r\n\r\n")
                       : "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(bmp.size()) + "\r\n\r\n" + bmp;
            send(s, reply.data(), static_cast<int>(reply.size()), 0);
            // Ends the sending side first, so the client sees the end of the reply; the
            // redirection has no length to tell it.
            shutdown(s, SD_SEND);
            closesocket(s);
        }
    });
    {
        TestView view(100, 100);
        ASSERT_TRUE(view.load("<body style='margin:0'><img id=i src='http://127.0.0.1:" + std::to_string(port) +
                              "/a.bmp'></body>"));
        EXPECT_TRUE(waitFor(view, 10000, [&] {
            const RECT r = view.box("#i");
            return r.right - r.left == 2 && r.bottom - r.top == 3;
        }));
    }
    // If a request never came, the server's thread would still sit in accept. Closing the listener
    // frees it, so the join returns and the test fails by its checks and does not hang.
    closesocket(listener);
    server.join();
    WSACleanup();
    // Read only after the join, when the other thread no longer writes. The count must hold before
    // the entries are indexed.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "GET /a.bmp HTTP/1.0");
    EXPECT_EQ(asked[1], "GET /b.bmp HTTP/1.0");
}

namespace {

// Plays the host that hands over a resource. The address has to match the one the page names. The
// cast is there only because the call takes a pointer to non-const bytes.
void deliver(TestView& view, const wchar_t* url, const std::string& bytes)
{
    HTMLayoutDataReady(view.hwnd(), url, reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data())),
                       static_cast<DWORD>(bytes.size()));
}

// A small picture budget for one test: 200 x 200 for one picture, 100,000 pixels for the page.
struct SmallBudget {
    // Initialised before the constructor's body runs, so it holds the old budget. The destructor
    // puts that back even when a failed ASSERT leaves the test early.
    hl::PictureBudget saved = hl::pictureBudget();
    SmallBudget() { hl::pictureBudget() = {200 * 200, 100000}; }
    ~SmallBudget() { hl::pictureBudget() = saved; }
};

} // namespace

TEST(Pictures, ABigOneDecodesAwayFromTheWindowsThread)
{
    TestView view(700, 700);
    view.answer = HL_LOAD_DISCARD;
    ASSERT_TRUE(view.load("<body style='margin:0'><img id=i src='http://pictures.invalid/big.bmp'></body>"));
    // 360,000 pixels, about 1.4 MB of file.
    deliver(view, L"http://pictures.invalid/big.bmp", bmpFile(600, 600, 0x40404040));
    // The call came back before the picture was decoded; the picture follows.
    RECT r = view.box("#i");
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_TRUE(waitFor(view, 10000, [&] {
        r = view.box("#i");
        return r.right - r.left == 600;
    }));
}

TEST(Pictures, StayWithinTheBudgetsOfOnePictureAndOfThePage)
{
    {
        // Declared before the view, so the page is gone before the old budget returns.
        const SmallBudget budget;
        TestView view(900, 300);
        view.answer = HL_LOAD_DISCARD;
        ASSERT_TRUE(view.load("<body style='margin:0'><img id=a src='http://p.invalid/a'><img id=b "
                              "src='http://p.invalid/b'><img id=c src='http://p.invalid/c'><img id=d "
                              "src='http://p.invalid/d'></body>"));
        // With 40,000 pixels for one picture and 100,000 for the page: a takes exactly 40,000 and
        // fits; b, with 40,200, is too big by itself and costs the page nothing; c brings the sum
        // to 80,000; d would make it 120,000 and is refused. Had b been charged, c would not have
        // fitted either.
        deliver(view, L"http://p.invalid/a", bmpFile(200, 200, 0x40404040));
        deliver(view, L"http://p.invalid/b", bmpFile(201, 200, 0x40404040));
        deliver(view, L"http://p.invalid/c", bmpFile(200, 200, 0x40404040));
        deliver(view, L"http://p.invalid/d", bmpFile(200, 200, 0x40404040));
        view.pump();
        const struct {
            const char* selector;
            int width;
        } expected[] = {{"#a", 200}, {"#b", 0}, {"#c", 200}, {"#d", 0}};
        for (const auto& e : expected) {
            const RECT r = view.box(e.selector);
            EXPECT_EQ(r.right - r.left, e.width) << e.selector;
        }
        // A new document starts with the whole budget.
        ASSERT_TRUE(view.load("<body style='margin:0'><img id=d src='http://p.invalid/d'></body>"));
        // The same picture that was refused above now fits, as the sum starts again at zero.
        deliver(view, L"http://p.invalid/d", bmpFile(200, 200, 0x40404040));
        const RECT r = view.box("#d");
        EXPECT_EQ(r.right - r.left, 200);
    }
}

namespace {

// Replaces only what is inside the element, so the selector finds the same element again
// afterwards.
void setContent(TestView& view, const char* selector, const std::string& html)
{
    HTMLayoutSetElementHtml(view.find(selector), reinterpret_cast<LPCBYTE>(html.data()),
                            static_cast<DWORD>(html.size()), HL_SIH_REPLACE_CONTENT);
    view.box(selector); // laid out: its pictures are asked for
}

} // namespace

// The news window shows one item after another in the same box: each gets the fetches and the budget of a page.
TEST(Pictures, ContentShownInPlaceOfOtherGetsTheWholeBudgetAndFetches)
{
    {
        const SmallBudget budget;
        TestView view(900, 300);
        view.answer = HL_LOAD_DISCARD;
        ASSERT_TRUE(view.load("<body style='margin:0'><div id=item></div><img id=kept src='http://p.invalid/k'>"
                              "</body>"));
        // The kept picture takes 22,500 pixels. With a the page is at 62,500, and b would bring it
        // to 102,500, just over the limit.
        deliver(view, L"http://p.invalid/k", bmpFile(150, 150, 0x40404040));
        setContent(view, "#item", "<img id=a src='http://p.invalid/a'><img id=b src='http://p.invalid/b'>");
        deliver(view, L"http://p.invalid/a", bmpFile(200, 200, 0x40404040));
        deliver(view, L"http://p.invalid/b", bmpFile(200, 200, 0x40404040));
        EXPECT_EQ(view.box("#b").right - view.box("#b").left, 0); // past the budget
        // The old a gives back its 40,000, while the kept picture still counts. So c brings the
        // sum to 62,500 again, and a, now second, is refused although it was shown a moment ago.
        setContent(view, "#item", "<img id=c src='http://p.invalid/c'><img id=a src='http://p.invalid/a'>");
        deliver(view, L"http://p.invalid/c", bmpFile(200, 200, 0x40404040));
        deliver(view, L"http://p.invalid/a", bmpFile(200, 200, 0x40404040));
        const struct {
            const char* selector;
            int width;
        } expected[] = {{"#c", 200}, {"#kept", 150}, {"#a", 0}}; // what stays in sight keeps its share
        for (const auto& e : expected) {
            const RECT r = view.box(e.selector);
            EXPECT_EQ(r.right - r.left, e.width) << e.selector;
        }
    }

    Holder server;
    {
        TestView view(300, 200);
        ASSERT_TRUE(view.load("<body><div id=item></div></body>"));
        // The name goes into each address, so the pictures of the second item are never the same
        // as those of the first.
        const auto item = [&](const char* name, int pictures) {
            std::string html;
            for (int i = 0; i < pictures; ++i)
                html += "<img src='http://127.0.0.1:" + std::to_string(server.port) + "/" + name + std::to_string(i) +
                        ".png'>";
            return html;
        };
        setContent(view, "#item", item("first", 300));
        hl::FetchCounts asked = hl::fetchCounts();
        // An exact match: 300 pictures are more than a page may ask for, and none can finish,
        // since the server holds them all.
        EXPECT_EQ(asked.pending + asked.running, hl::View::kMaxFetchesPerPage);
        // The held fetches of the item that went end, and the new item's are asked for.
        setContent(view, "#item", item("second", 50));
        // The count settles at 50 only if the first item's fetches have all ended and the second's
        // have all been asked for. The last counts are kept outside the lambda for the failure
        // message.
        EXPECT_TRUE(waitFor(view, 5000,
                            [&] {
                                asked = hl::fetchCounts();
                                return asked.pending + asked.running == 50;
                            }))
            << asked.pending << " + " << asked.running;
    }
    TestView other(10, 10);
    EXPECT_TRUE(waitFor(other, 15000, [] { return hl::fetchCounts().threads == 0; }));
}
