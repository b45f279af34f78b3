// Pipe commands end to end inside the process: a request goes to the dispatcher, its worker asks the fake service,
// and the reply arrives at the game's end of the outcome pipe.
#include "client/base/files/files.h"
#include "client/base/threads/mainthread.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/dispatch.h"
#include "client/gameapi/messages.h"
#include "client/gameapi/pipes.h"
#include "client/gameapi/status.h"
#include "client/gameapi/windowmessages.h"
#include "platform/win/handles.h"
#include "tests/unit/client/gameapi/boundwriter.h"
#include "tests/unit/client/gameapi/fakeclient.h"
#include "tests/unit/client/gameapi/gamepeer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr UINT WM_TEST_MARKER = WM_APP + 1;

// The main window as far as game requests go: it hands each posted request to the dispatcher, and notes how many nicks
// had been asked for when a marker message posted behind them came.
class ktRequestWindow {
public:
    // Borrows the system's STATIC class and swaps in its own procedure, which spares registering a
    // class. HWND_MESSAGE makes it a message-only window, which is never shown and still has a
    // queue to post to.
    ktRequestWindow()
        : m_window(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr))
    {
        SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&procedure));
    }
    ~ktRequestWindow() { DestroyWindow(m_window); }

    HWND handle() const { return m_window; }

    // Serves the thread's messages, as the main loop does, until the condition holds or 10 s have passed.
    static bool pumpUntil(const std::function<bool()>& done)
    {
        const ULONGLONG end = GetTickCount64() + 10000;
        // The condition is tested before any message is served, so one that already holds returns
        // true without touching the queue.
        while (!done()) {
            if (GetTickCount64() >= end)
                return false;
            // The wait ends after 20 ms even when no message comes, because the condition may
            // depend on something that changes without one.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
        }
        return true;
    }

    // Starts at the largest value so that a marker that never arrived fails the upper bound
    // checked on it, where 0 would pass.
    static inline std::uint32_t askedAtMarker = UINT32_MAX;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The record has to be claimed before lParam is used as a pointer. A message whose claim
        // fails goes on to the default procedure and its lParam is never dereferenced.
        if (message == WM_KT_PIPE_REQUEST && takePostedRecord(message, lParam)) {
            dispatchPipeRequest(reinterpret_cast<ktByteBuffer*>(lParam));
            return 0;
        }
        if (message == WM_TEST_MARKER) {
            askedAtMarker = fakeClient().nicksAsked;
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND m_window;
};

// Starts each test with a reset fake service, logged in, and a peer already listening on the
// shared outcome names. The peer is a member, so it exists before SetUp and before any request
// goes out.
class PipeCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakeClient().reset();
        fakeClient().loggedIn = true;
    }

    // Hands the dispatcher a heap copy that it takes over, so nothing is deleted here. Only one
    // message is taken from the pipe; a command that sends events before its reply has to be
    // dispatched directly and read message by message.
    ktByteBuffer ask(const ktByteBuffer& request)
    {
        dispatchPipeRequest(new ktByteBuffer(request));
        ktByteBuffer reply;
        EXPECT_TRUE(peer.next(reply)) << "no reply";
        return reply;
    }

    // A reply begins with three 32-bit words: the request id at 0, the code at 4 and the status at
    // 8. The payload follows from byte 12.
    static std::uint32_t statusOf(const ktByteBuffer& reply) { return word(reply, 8); }
    static std::uint32_t word(const ktByteBuffer& reply, std::size_t at)
    {
        std::uint32_t value = 0;
        std::memcpy(&value, reply.data() + at, 4);
        return value;
    }

    ktGamePeer peer;
};

TEST_F(PipeCommands, RefusedAndUnknownRequests)
{
    fakeClient().loggedIn = false;
    ktByteBuffer reply = ask(gameRequest(5, 7));
    // Read as little-endian words this is id 7, code 5, status 16: a request made while logged out
    // is answered, not dropped.
    const ktByteBuffer expected = ktByteBuffer{7, 0, 0, 0, 5, 0, 0, 0, 16, 0, 0, 0};
    EXPECT_EQ(reply, expected);

    // While the client refuses games, every request gets 18 under its own code.
    fakeClient().accepting = false;
    reply = ask(gameRequest(0x1D, 8));
    EXPECT_EQ(word(reply, 4), 0x1Du);
    EXPECT_EQ(statusOf(reply), 18u);
    fakeClient().accepting = true;

    // These get no reply at all, in contrast to the refusals above. 0x18 is a code the client
    // itself sends, for the download state events, and is not taken as a request. The buffer of 11
    // bytes after them is dropped in the same way.
    for (const std::uint32_t code : {0x18u, 0x42u, 0u})
        dispatchPipeRequest(new ktByteBuffer(gameRequest(code, 9)));
    dispatchPipeRequest(new ktByteBuffer(ktByteBuffer(11, 5)));
    EXPECT_TRUE(peer.quiet());
}

TEST_F(PipeCommands, AFloodOfRequestsLetsTheWindowsOtherMessagesThroughWithinASlice)
{
    // Each request takes the UI thread 5 ms: a slice of 30 ms handles a few, then the window's queue comes first.
    fakeClient().nickDelayMs = 5;
    const ktRequestWindow window;
    constexpr std::uint32_t kRequests = 40;
    // This thread is also the one that serves the window, so nothing is handled during the loop,
    // and all 40 requests are queued ahead of the marker.
    for (std::uint32_t id = 1; id <= kRequests; ++id)
        ASSERT_TRUE(postRecordTo(window.handle(), WM_KT_PIPE_REQUEST, 0, new ktByteBuffer(gameRequest(5, id))));
    PostMessageW(window.handle(), WM_TEST_MARKER, 0, 0);
    ASSERT_TRUE(ktRequestWindow::pumpUntil([] { return fakeClient().nicksAsked == kRequests; }));
    // At 5 ms each, a slice of 30 ms handles about 6 requests, and 10 leaves room for timer error.
    // If each posted message began a slice of its own, the marker would come only after many more,
    // up to all 40.
    EXPECT_LE(ktRequestWindow::askedAtMarker, 10u) << "every posted request started a slice of its own";
    // The backlog still goes out whole and in order.
    for (std::uint32_t id = 1; id <= kRequests; ++id) {
        ktByteBuffer reply;
        ASSERT_TRUE(peer.next(reply)) << id;
        EXPECT_EQ(word(reply, 0), id);
        EXPECT_EQ(statusOf(reply), 0u);
    }
}

TEST_F(PipeCommands, StatisticNamesCannotAddFields)
{
    ktByteBuffer entries;
    // After the title and the number of entries, each entry holds an action, a name and a 64-bit
    // value as two words, the low one first. Action 0 is sent as inc and action 2 as set.
    entries << L"HRW" << 2u << 0u << L"kills" << 1u << 0u << 2u << L"a&b=c[" << 7u << 0u;
    fakeClient().replies["/set_game_stats.php"] = {"DONE"};
    EXPECT_EQ(statusOf(ask(gameRequest(6, 1, entries))), 0u);
    // The second name holds the characters that structure a form body. They have to arrive
    // escaped, & as %26, = as %3d and [ as %5b, or the name would end early and begin a field of
    // its own.
    EXPECT_EQ(fakeClient().posts.back().body,
              "title_id=HRW&vars[kills][act]=inc&vars[kills][val]=1&vars[a%26b%3dc%5b][act]=set"
              "&vars[a%26b%3dc%5b][val]=7");

    // An unknown action refuses the whole request before any is sent.
    ktByteBuffer bad;
    bad << L"HRW" << 1u << 3u << L"x" << 1u << 0u;
    // Taken before the call, so that the comparison shows the refusal came without a request to
    // the service.
    const std::size_t posts = fakeClient().posts.size();
    EXPECT_EQ(statusOf(ask(gameRequest(7, 2, bad))), 1u);
    EXPECT_EQ(fakeClient().posts.size(), posts);

    // A count that the request cannot hold is no request at all.
    ktByteBuffer huge;
    huge << L"HRW" << 0x7FFFFFFFu;
    dispatchPipeRequest(new ktByteBuffer(gameRequest(6, 3, huge)));
    EXPECT_TRUE(peer.quiet());
}

TEST_F(PipeCommands, AWorkersReplyGoesToTheGameThatAskedWhateverOtherRoutesAreKept)
{
    // Another game asked under the same id and code before and was never answered: its route is still kept.
    ktGamePeer own(ktGamePeer::Names::Own);
    noteRequestRoute(0x7777, 6, 0xFFFFFFF0u);
    fakeClient().replies["/set_game_stats.php"] = {"DONE"};
    ktByteBuffer arguments;
    arguments << L"HRW" << 1u << 0u << L"kills" << 1u << 0u;
    {
        // What the dispatcher does for this process's request.
        const ktRequestSenderScope scope(GetCurrentProcessId());
        noteRequestRoute(0x7777, 6, GetCurrentProcessId());
        ktBufferReader reader(arguments);
        startWorkerCommand(kSetGameStats, reader, 0x7777);
    }
    ktByteBuffer reply;
    ASSERT_TRUE(own.next(reply)) << "the reply went to the other game";
    EXPECT_EQ(word(reply, 0), 0x7777u);
    EXPECT_EQ(statusOf(reply), 0u);
    // The fixture's peer listens on the shared names, where a reply goes when its asker is not
    // known. Silence there shows that the route was found.
    EXPECT_TRUE(peer.quiet());
}

TEST_F(PipeCommands, UserStatisticsComeSortedWithTheNamesAsked)
{
    fakeClient().replies["/get_user_stats.php"] = {"kills=12\ndeaths=-3"};
    ktByteBuffer names;
    // The name b is asked for twice. The request to the service carries a and b once each, in
    // sorted order, and the reply's second number is therefore 2 and not 3.
    names << L"HRW" << 3u << L"b" << L"a" << L"b";
    const ktByteBuffer reply = ask(gameRequest(0x1C, 1, names));
    ktBufferReader payload(reply.data() + 12, reply.size() - 12);
    std::uint32_t values = 0, asked = 0;
    // The payload starts with two counts, the values found and the names asked, and the values
    // follow sorted by name. So deaths comes before kills although the service sent it second, and
    // its -3 has to survive as a signed 64-bit number.
    ASSERT_TRUE(payload.readU32(values) && payload.readU32(asked));
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(asked, 2u);
    ktWString name;
    std::int64_t value = 0;
    ASSERT_TRUE(payload.readWString(name) && payload.readI64(value));
    EXPECT_EQ(name, L"deaths");
    EXPECT_EQ(value, -3);
    EXPECT_EQ(fakeClient().posts.back().body, "user_id=1001&title_id=HRW&vars[]=a&vars[]=b");
}

TEST_F(PipeCommands, AnUploadGoesInChunksAndOnlyTheFirstCarriesThePassword)
{
    fakeClient().replies["/set_user_data.php"] = {"DONE"};
    ktByteBuffer data;
    // The size is one byte more than 0x40000, so the data just fails to fit one chunk and the
    // second post carries the rest. The size word stands before the data, which resize then
    // appends as filler.
    data << L"HRW" << 0x40001u;
    data.resize(data.size() + 0x40001, 0x5A);
    EXPECT_EQ(statusOf(ask(gameRequest(9, 1, data))), 0u);
    const auto posts = fakeClient().postsTo("/set_user_data.php");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_NE(posts[0].body.find("name=\"pass\""), std::string::npos);
    EXPECT_NE(posts[0].body.find("name=\"initial\""), std::string::npos);
    // The second chunk must go without the password, so its absence is checked as well as its
    // presence in the first.
    EXPECT_EQ(posts[1].body.find("name=\"pass\""), std::string::npos);
    EXPECT_EQ(posts[0].boundary.size(), 32u);

    // Empty data needs no request at all.
    ktByteBuffer empty;
    empty << L"HRW" << 0u;
    EXPECT_EQ(statusOf(ask(gameRequest(9, 2, empty))), 0u);
    EXPECT_EQ(fakeClient().postsTo("/set_user_data.php").size(), 2u);
}

TEST_F(PipeCommands, TheMenuSendsChildSectionsBeforeItems)
{
    // Items are defined once in the items block, and sections refer to them by guid. The Top
    // section deliberately has a child between two references, one of which names no item, so that
    // the order in the reply can be told from the order in the XML.
    fakeClient().replies["/game_items_menu.php"] = {
        "<menu><items><item guid=\"G1\" title=\"One\" tags=\"a,,b\" price=\"0.01\" date=\"21/12/2025\" voted=\"2\">"
        "<short>s</short><full>f</full></item></items>"
        "<sect id=\"\" title=\"Top\" items=\"5\"><item guid=\"G1\"/><sect id=\"c\" title=\"Child\" items=\"0\"/>"
        "<item guid=\"missing\"/></sect></menu>"};
    ktByteBuffer query;
    query << L"HRW" << L"" << L"en" << 0u << 10u;
    const ktByteBuffer reply = ask(gameRequest(0x14, 1, query));
    EXPECT_EQ(statusOf(reply), 0u);
    ktBufferReader payload(reply.data() + 12, reply.size() - 12);
    ktWString text;
    std::uint32_t number = 0;
    // The same variable takes three texts in a row; only the last, the section's title, is
    // compared.
    ASSERT_TRUE(payload.readWString(text) && payload.readWString(text) && payload.readWString(text));
    EXPECT_EQ(text, L"Top");
    ASSERT_TRUE(payload.readU32(number));
    EXPECT_EQ(number, 5u);
    ASSERT_TRUE(payload.readU32(number));
    EXPECT_EQ(number, 1u); // the child section first
    ASSERT_TRUE(payload.readWString(text) && payload.readWString(text));
    EXPECT_EQ(text, L"Child");
    std::uint32_t childCounts[3] = {};
    // The child repeats the parent's layout: its items number, its child sections and its item
    // references. They have to be read, though not compared, to reach the parent's own references
    // behind them.
    ASSERT_TRUE(payload.readU32(childCounts[0]) && payload.readU32(childCounts[1]) && payload.readU32(childCounts[2]));
    ASSERT_TRUE(payload.readU32(number));
    EXPECT_EQ(number, 2u); // both references, the unknown one empty
    ASSERT_TRUE(payload.readWString(text));
    EXPECT_EQ(text, L"G1");
    // Skips the four texts that follow the guid, so that the numbers are read from the right
    // place.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(payload.readWString(text));
    std::uint32_t price = 0, comments = 0, likes = 0, dislikes = 0, voted = 0, day = 0, month = 0, year = 0, tags = 0;
    ASSERT_TRUE(payload.readU32(price) && payload.readU32(comments) && payload.readU32(likes) &&
                payload.readU32(dislikes) && payload.readU32(voted) && payload.readU32(day) && payload.readU32(month) &&
                payload.readU32(year) && payload.readU32(tags));
    EXPECT_EQ(price, 0u); // 0.01 is no price
    // The service's voted="2" is passed on as 1, so the game sees a flag and not the number.
    EXPECT_EQ(voted, 1u);
    // Packs the three parts of 21/12/2025 into one comparison: 21 * 10000 = 210000, 12 * 100000000
    // = 1200000000, and the year. The sum fits in 32 bits.
    EXPECT_EQ(day * 10000 + month * 100000000 + year, 210000u + 1200000000u + 2025u);
    // The text a,,b counts as three tags, because the empty one between the commas is kept.
    EXPECT_EQ(tags, 3u);
}

TEST_F(PipeCommands, XmlNestedPastTheBoundIsRefusedAndAnswered)
{
    // A parser that called itself for each level could run out of stack on 100000 of them. The
    // menu and the item details are both given the same nest, and each has to come back with
    // status 1.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<sect>";
    fakeClient().replies["/game_items_menu.php"] = {"<menu><items/>" + deep + "</menu>"};
    fakeClient().replies["/iteminfo.php"] = {"<item><title>T</title><short>S</short><full>F</full><price>1</price>" +
                                             deep + "</item>"};
    ktByteBuffer menu;
    menu << L"HRW" << L"" << L"en" << 0u << 10u;
    ktByteBuffer guid;
    guid << L"G";
    const struct {
        std::uint32_t code;
        // The cases hold references, so both query buffers have to be filled before the table and
        // outlive it.
        const ktByteBuffer& query;
    } cases[] = {{0x14, menu}, {0xE, guid}};
    for (const auto& c : cases)
        EXPECT_EQ(statusOf(ask(gameRequest(c.code, 1, c.query))), 1u) << c.code;
}

TEST_F(PipeCommands, AGuidThatLeavesTheFolderIsRefused)
{
    fakeClient().replies["/game_item_get.php"] = {"the item's bytes"};
    // The guid becomes part of a file name, so one with a parent step, a drive, a slash or nothing
    // in it is turned down.
    for (const wchar_t* guid : {L"..\\up", L"C:x", L"a/b", L""}) {
        ktByteBuffer item;
        item << L"HRW" << guid;
        EXPECT_EQ(statusOf(ask(gameRequest(0xD, 1, item))), 1u) << guid;
    }
    // The refusal has to come before the download: the service has an answer ready, and nobody
    // asked for it.
    EXPECT_TRUE(fakeClient().postsTo("/game_item_get.php").empty());
}

TEST_F(PipeCommands, AnItemsPathIsNamedOnlyWhenItsFileWasWritten)
{
    // One reply for each case that gets as far as asking. The post counts in the table add up over
    // the cases: none for early, one after blocked, two after fine.
    fakeClient().replies["/game_item_get.php"] = {"the item's bytes", "the item's bytes"};
    // A folder where the file would go makes the write fail.
    const ktWString blocked = tempFilePath(L"1001_blocked");
    CreateDirectoryW(blocked.c_str(), nullptr);
    const struct {
        std::int64_t userId;
        const wchar_t* guid;
        std::uint32_t status;
        bool named;
        size_t posts;
    } cases[] = {
        {-1, L"early", 18, false, 0}, // the profile has not given the id yet
        {1001, L"blocked", 1, false, 1},
        {1001, L"fine", 0, true, 2},
    };
    for (const auto& c : cases) {
        fakeClient().userId = c.userId;
        ktByteBuffer item;
        item << L"HRW" << c.guid;
        const ktByteBuffer reply = ask(gameRequest(0xD, 1, item));
        EXPECT_EQ(statusOf(reply), c.status) << c.guid;
        ktBufferReader payload(reply.data() + 12, reply.size() - 12);
        ktWString title, guid, path;
        // The reply keeps its three texts even when the command fails, so a game can read it in
        // one way; the path is then empty.
        ASSERT_TRUE(payload.readWString(title) && payload.readWString(guid) && payload.readWString(path)) << c.guid;
        EXPECT_EQ(path, c.named ? tempFilePath(ktWString(L"1001_") + c.guid) : ktWString()) << c.guid;
        EXPECT_EQ(fakeClient().postsTo("/game_item_get.php").size(), c.posts) << c.guid;
    }
    // Both names are in the temp folder and would otherwise remain for the next run.
    RemoveDirectoryW(blocked.c_str());
    DeleteFileW(tempFilePath(L"1001_fine").c_str());
}

TEST_F(PipeCommands, TheDownloaderRecordIsRelayedAndTheBareSuccessWordGivesEmptyFields)
{
    // Three empty texts, the numbers 1 and 2 and three data bytes: empty texts relay as the same bytes.
    const std::string record("\0\0\0\0\0\0\0\0\0\0\0\0\1\0\0\0\2\0\0\0\3\0\0\0xyz", 27);
    // The fake service gives these out one for each request, so their order must match the cases
    // below. The last is the record without its final byte.
    fakeClient().replies["/get_downloader.php"] = {record, "DONE", "NOITEM", record.substr(0, 26)};
    ktByteBuffer guid;
    guid << L"3F2A9C4E-7B1D-4E8A-9C2F-5D6E7A8B9C01";
    // DONE gives 24 zero bytes, the same layout with six empty 4-byte fields. NOITEM has a status
    // of its own, 20, and no payload.
    const struct {
        std::uint32_t status;
        ktByteBuffer payload;
    } cases[] = {
        {0, ktByteBuffer(record.begin(), record.end())},
        {0, ktByteBuffer(24, 0)},
        {20, {}},
        {1, {}}, // ends inside the data
    };
    std::uint32_t id = 1;
    for (const auto& c : cases) {
        const ktByteBuffer reply = ask(gameRequest(0xFFFFFF, id, guid));
        ASSERT_GE(reply.size(), 12u);
        EXPECT_EQ(word(reply, 4), 0xFFFFFFu) << id;
        EXPECT_EQ(statusOf(reply), c.status) << id;
        EXPECT_EQ(ktByteBuffer(reply.begin() + 12, reply.end()), c.payload) << id;
        ++id;
    }
}

TEST_F(PipeCommands, AFailedTransferRelaysAnEmptyBlock)
{
    fakeClient().brokenReplies["/get_title_data.php"] = "motd=half";
    ktByteBuffer title;
    title << L"HRW";
    const ktByteBuffer reply = ask(gameRequest(0xB, 3, title));
    // In words: id 3, code 0xB, status 1 and a block length of 0. The half that did arrive,
    // motd=half, must not reach the game as if it were the whole.
    const ktByteBuffer expected{3, 0, 0, 0, 0xB, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(reply, expected);
}

TEST_F(PipeCommands, DownloadStateReportsCompleteFiles)
{
    const ktWString folder = tempFilePath(ktWString(L"kestra-state-test"));
    CreateDirectoryW(folder.c_str(), nullptr);
    // One line for each file, its size and its name. The terminating zero is left out of the write
    // below.
    const char metainfo[] = "3 a.bin\n3 b.bin\n3 c.bin";
    writeWholeFile(combinePath(folder, ktWString(L"item.kestra")), metainfo, sizeof metainfo - 1);
    for (const wchar_t* name : {L"a.bin", L"b.bin", L"c.bin"})
        writeWholeFile(combinePath(folder, ktWString(name)), "xyz", 3);
    ktByteBuffer query;
    query << 1u << L"item" << folder.c_str();
    // Not sent through ask, because four messages come back: an event for each file and then the
    // reply.
    dispatchPipeRequest(new ktByteBuffer(gameRequest(0x17, 4, query)));
    std::uint32_t percents[3] = {};
    for (std::uint32_t& percent : percents) {
        ktByteBuffer event;
        ASSERT_TRUE(peer.next(event));
        EXPECT_EQ(word(event, 4), 0x18u);
        percent = word(event, 12);
    }
    // The files are equally large, so each complete one adds a third, rounded down: 33, 66, 100.
    EXPECT_EQ(percents[0], 33u);
    EXPECT_EQ(percents[1], 66u);
    EXPECT_EQ(percents[2], 100u);
    ktByteBuffer done;
    ASSERT_TRUE(peer.next(done));
    EXPECT_EQ(statusOf(done), 0u);

    // A short file ends its item's check: a.bin counts, c.bin is not looked at.
    writeWholeFile(combinePath(folder, ktWString(L"b.bin")), "xy", 2);
    ktByteBuffer events;
    dispatchPipeRequest(new ktByteBuffer(gameRequest(0x17, 5, query)));
    ASSERT_TRUE(peer.next(events));
    EXPECT_EQ(word(events, 12), 33u);
    ASSERT_TRUE(peer.next(events));
    // The message after the 33 is already the final reply, under the request's own code, with 22
    // for the incomplete item.
    EXPECT_EQ(word(events, 4), 0x17u);
    EXPECT_EQ(statusOf(events), 22u);

    ktByteBuffer missing;
    missing << 1u << L"item" << L"Z:\\no\\such\\folder";
    EXPECT_EQ(statusOf(ask(gameRequest(0x17, 6, missing))), 21u);
}

} // namespace

TEST(ItemDownloader, TheFolderArrivesAsOneArgumentWithTheSwitchAfterIt)
{
    // An empty folder gives no switch at all, and quotes are added only around a folder with a
    // space. Separators of either kind are removed from the end, however many there are.
    const struct {
        const wchar_t* folder;
        const wchar_t* parameters;
    } cases[] = {
        {L"", L""},
        {L"D:\\Games", L"-d D:\\Games -ne"},
        {L"D:\\My Games", L"-d \"D:\\My Games\" -ne"},
        // A backslash before the closing quote would take the quote into the folder and the switch with it.
        {L"D:\\My Games\\", L"-d \"D:\\My Games\" -ne"},
        {L"D:\\My Games\\\\", L"-d \"D:\\My Games\" -ne"},
        {L"D:/My Games/", L"-d \"D:/My Games\" -ne"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloaderParameters(ktWString(c.folder)), c.parameters) << c.folder;
}

TEST(IncomePipe, IsThereForAGameOnceTheStartHasWaitedForIt)
{
    // A manual-reset event, so once set it stays set for the server. The thread refers to it by
    // handle, which is why the test joins the thread before the handle goes out of scope.
    const UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread server([&] { incomePipeThread(stop.get()); });
    ASSERT_TRUE(waitForIncomePipe(5000));
    // A game's first request, at once: the event to wake the server and the pipe to write into are both there.
    EXPECT_TRUE(UniqueHandle(OpenEventW(EVENT_MODIFY_STATE, FALSE, kIncomeEventName)));
    EXPECT_TRUE(UniqueFile(CreateFileW(kIncomePipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)));
    SetEvent(stop.get());
    server.join();
    // A timeout of 0 asks only for the present state, which the ended server must have taken back.
    EXPECT_FALSE(waitForIncomePipe(0)) << "an ended server is not waited for";
}

TEST(IncomePipe, ARequestPastTheLimitIsCutOffAndTheNextIsRead)
{
    const UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread server([&] { incomePipeThread(stop.get()); });
    ASSERT_TRUE(waitForIncomePipe(5000));
    // One message of the library's limit is read whole; a longer one ends its connection before the writer is done.
    const struct {
        std::size_t bytes;
        bool taken;
    } cases[] = {{kMaxRequestBytes, true}, {kMaxRequestBytes + (1u << 20), false}};
    // Each case opens a connection of its own, since the server ends the one that carried too
    // much.
    for (const auto& c : cases) {
        const UniqueFile pipe(CreateFileW(kIncomePipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(pipe);
        const ktByteBuffer request(c.bytes, 7);
        DWORD written = 0;
        // The write's own result is the verdict: it succeeds when the server takes all the bytes
        // and fails when the connection is ended under it.
        EXPECT_EQ(WriteFile(pipe.get(), request.data(), static_cast<DWORD>(request.size()), &written, nullptr) != FALSE,
                  c.taken)
            << c.bytes;
    }
    SetEvent(stop.get());
    server.join();
}

TEST(IncomePipe, RequestsPastTheGamesOrTheWholeBoundAreAnsweredBusyAtOnce)
{
    fakeClient().reset();
    fakeClient().loggedIn = true;
    const ktRequestWindow window;
    // The server thread posts requests to this window. It is set before the server starts and
    // cleared only after the server has been joined.
    setMainWindowHandle(window.handle());
    const UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread server([&] { incomePipeThread(stop.get()); });
    ASSERT_TRUE(waitForIncomePipe(5000));

    // While the UI thread handles nothing, four games write 40 requests each and a fifth 8: every game past its 32 and
    // the fifth past the 128 of all is answered busy, without waiting for the UI thread.
    const struct {
        // In all 4 * 40 + 8 = 168 requests are written. The first four games fill the 128 places
        // with 32 each, so 4 * 8 + 8 = 40 are answered busy.
        std::uint32_t first, count, busy, done;
    } games[] = {{1000, 40, 8, 32}, {2000, 40, 8, 32}, {3000, 40, 8, 32}, {4000, 40, 8, 32}, {5000, 8, 8, 0}};
    // The writer is built beside this program.
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    *(std::wcsrchr(program, L'\\') + 1) = L'\0';
    std::wcscat(program, kBoundWriterProgram);
    std::vector<PROCESS_INFORMATION> started;
    for (const auto& game : games) {
        // Created before the process starts, because the writer only opens the event by name and
        // cannot signal one that does not exist yet.
        const UniqueHandle wrote(CreateEventW(nullptr, TRUE, FALSE, boundWriterWroteEvent(game.first).c_str()));
        // CreateProcessW may write into its command line, so the line is a buffer and not a
        // literal.
        wchar_t line[MAX_PATH + 64] = {};
        std::swprintf(line, std::size(line), L"\"%ls\" %u %u", program, game.first, game.count);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(program, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
        started.push_back(process);
        // Waiting here makes the games run one after another, so the fifth finds all 128 places
        // taken. This wait does not dispatch the posted requests, which keeps the UI thread idle
        // as the test needs.
        EXPECT_EQ(WaitForSingleObject(wrote.get(), 20000), WAIT_OBJECT_0) << game.first << " got no busy answers";
    }
    EXPECT_EQ(fakeClient().nicksAsked, 0u);

    // The UI thread then answers every request held, and nothing more.
    EXPECT_TRUE(ktRequestWindow::pumpUntil([] { return fakeClient().nicksAsked == kHeldRequestsInAll; }));
    for (std::size_t i = 0; i < started.size(); ++i) {
        WaitForSingleObject(started[i].hProcess, 30000);
        DWORD code = 0;
        GetExitCodeProcess(started[i].hProcess, &code);
        // The first four games end with 8 + 100 * 32 = 3208 and the fifth with 8.
        EXPECT_EQ(code, games[i].busy + 100 * games[i].done) << games[i].first;
        CloseHandle(started[i].hProcess);
        CloseHandle(started[i].hThread);
    }
    EXPECT_EQ(fakeClient().nicksAsked, kHeldRequestsInAll);
    SetEvent(stop.get());
    server.join();
    setMainWindowHandle(nullptr);
}
