/*
 * Tests Windows helpers against real system objects: message boxes, the edit context menu, the
 * clipboard, window regions, GUID texts and a folder scan. Boxes and menus block the thread that
 * shows them, so a second thread is started first; it polls for the window, records what it shows
 * and dismisses it, which lets the blocked call return. The test then joins that thread before it
 * reads the record, since both threads use the same variables without a lock. The region tests
 * build their bitmap files in memory, and the folder test builds and removes its own tree on disk.
 */
#include <windows.h>

#include "client/base/files/files.h"
#include "client/base/files/folderwalk.h"
#include "client/base/text/texttable.h"
#include "client/base/text/textutil.h"
#include "client/base/win/clipboard.h"
#include "client/base/win/menu.h"
#include "client/base/win/msgbox.h"
#include "client/base/win/shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Waits on another thread for a window of this process, hands it to `look`, then lets `dismiss` close it.
template <typename Find, typename Look>
std::thread watchFor(Find find, Look look)
{
    // Polls up to 500 times, 20 ms apart, so it gives up after about ten seconds. `look` has to
    // dismiss the window itself, because nothing here closes it and the showing call would stay
    // blocked. The caller must join the returned thread: destroying or overwriting a joinable
    // std::thread ends the process.
    return std::thread([find, look] {
        for (int i = 0; i < 500; ++i) {
            if (const HWND window = find()) {
                Sleep(100); // the box relabels its buttons when it is activated
                look(window);
                return;
            }
            Sleep(20);
        }
        ADD_FAILURE() << "no window came";
    });
}

struct WindowSearch {
    const wchar_t* className;
    HWND found;
};

// The process check matters because dialogs of other programs share the same class name. Returning
// FALSE ends the enumeration at the first match.
BOOL CALLBACK matchOwnWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (process == GetCurrentProcessId() && wcscmp(name, search->className) == 0 && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND findOwnWindow(const wchar_t* className)
{
    // `found` stays null when nothing matches, which is what makes the polling loop in watchFor
    // try again.
    WindowSearch search{className, nullptr};
    EnumWindows(matchOwnWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The text of the box's static control that mentions the server.
BOOL CALLBACK findServerText(HWND child, LPARAM data)
{
    wchar_t text[256] = {};
    GetWindowTextW(child, text, 256);
    // The enumeration goes on after a hit, so with several matching children the last one wins.
    if (wcsstr(text, L"Server"))
        *reinterpret_cast<std::wstring*>(data) = text;
    return TRUE;
}

// Filled on the watcher thread; read it only after the join.
struct BoxSeen {
    std::map<int, std::wstring> buttons; // control id -> caption
    int defaultButton = 0;
    bool topmost = false;
    HWND owner = nullptr;
};

// Reads the message box and presses the button with the given id.
std::thread watchBox(BoxSeen& seen, int press)
{
    // #32770 is the system's class for dialogs, message boxes included.
    return watchFor([] { return findOwnWindow(L"#32770"); },
                    [&seen, press](HWND box) {
                        // GetDlgItem returns null for an id the box lacks, so the map gets entries
                        // only for buttons that exist.
                        for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDTRYAGAIN, IDCONTINUE})
                            if (const HWND button = GetDlgItem(box, id)) {
                                wchar_t text[64] = {};
                                GetWindowTextW(button, text, 64);
                                seen.buttons[id] = text;
                                // The low four bits of a button's style hold its type, so they are
                                // compared as one number and not tested as flags.
                                if ((GetWindowLongW(button, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON)
                                    seen.defaultButton = id;
                            }
                        seen.topmost = GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST;
                        seen.owner = GetWindow(box, GW_OWNER);
                        // Posted, not sent, so the watcher does not wait for the box to handle it.
                        // The box takes it as a press of that button and returns `press` to the
                        // blocked caller.
                        PostMessageW(box, WM_COMMAND, press, 0);
                    });
}

class WindowTest : public testing::Test {
protected:
    // The English captions expected below come from this table. A failed ASSERT in SetUp keeps the
    // test body from running.
    void SetUp() override { ASSERT_TRUE(loadTextTable(L"en_locale")); }
};

} // namespace

using MessageBoxes = WindowTest;

TEST_F(MessageBoxes, CustomBoxesRelabelTheButtonsOfTheirSet)
{
    BoxSeen seen;
    // Has to start before the box is shown, since the next call returns only once the watcher has
    // pressed No.
    std::thread watcher = watchBox(seen, IDNO);
    // The flags ask for Yes, No and Cancel with the third button as default, hence IDCANCEL below.
    // The custom captions go to the buttons in order, and nullopt leaves the third one alone.
    EXPECT_EQ(askQuestionCustom(L"Replace it?", "CAPTION_PROGRESS"_id, "REWRITE"_id, "NOWRITE"_id, std::nullopt, 0x203),
              IDNO);
    watcher.join();
    EXPECT_EQ(seen.buttons[IDYES], L"Rewrite");
    EXPECT_EQ(seen.buttons[IDNO], L"Leave");
    EXPECT_NE(seen.buttons[IDCANCEL], L"") << "Cancel keeps the system's caption";
    EXPECT_NE(seen.buttons[IDCANCEL], L"Rewrite");
    EXPECT_EQ(seen.defaultButton, IDCANCEL);
    EXPECT_TRUE(seen.topmost) << "system-modal";
    EXPECT_EQ(seen.owner, nullptr);
    // Kept as a reference for the last box, so the test does not depend on the language of the
    // system.
    const std::wstring systemCancel = seen.buttons[IDCANCEL];

    // The second box shows only its own caption: the map is filled anew.
    BoxSeen second;
    // Assigning to `watcher` is allowed only because the previous thread was joined.
    watcher = watchBox(second, IDYES);
    EXPECT_EQ(
        showWarningCustom("CONNECTING_DESC"_id, "CAPTION_PROGRESS"_id, std::nullopt, "EXIT"_id, "REWRITE"_id, MB_YESNO),
        IDYES);
    watcher.join();
    // Here the first caption is nullopt, so Yes must show the system's text and not the "Rewrite"
    // left from the first box.
    EXPECT_NE(second.buttons[IDYES], L"Rewrite");
    EXPECT_EQ(second.buttons[IDNO], L"Exit");
    // count() is used because operator[] would insert an empty entry for a missing button.
    EXPECT_EQ(second.buttons.count(IDCANCEL), 0u);

    // Set 6: the first caption goes to Cancel.
    BoxSeen third;
    watcher = watchBox(third, IDCANCEL);
    askQuestionCustom(L"Go on?", "CAPTION_PROGRESS"_id, "EXIT"_id, std::nullopt, std::nullopt, MB_CANCELTRYCONTINUE);
    watcher.join();
    EXPECT_EQ(third.buttons[IDCANCEL], L"Exit");

    // A set without positions relabels nothing, and the hook is gone once the box was activated.
    BoxSeen fourth;
    watcher = watchBox(fourth, IDOK);
    askQuestionCustom(L"Seven", "CAPTION_PROGRESS"_id, "EXIT"_id, "EXIT"_id, "EXIT"_id, 7);
    watcher.join();
    // Goes through whatever buttons the box had, so the check needs no knowledge of which ones
    // this set shows.
    for (const auto& [id, text] : fourth.buttons)
        EXPECT_NE(text, L"Exit") << id;
    // A plain box right after a custom one: if the relabelling were still active, Cancel would not
    // have the system's caption saved above.
    BoxSeen plain;
    watcher = watchBox(plain, IDCANCEL);
    showInfo("CONNECTING_DESC"_id, "CAPTION_PROGRESS"_id, MB_OKCANCEL);
    watcher.join();
    EXPECT_EQ(plain.buttons[IDCANCEL], systemCancel);
}

TEST_F(MessageBoxes, PlainBoxesShowLocalizedTextsWithTheirIcon)
{
    // Replaces the English table that SetUp loaded, so the expected texts below are German.
    ASSERT_TRUE(loadTextTable(L"de_locale"));
    std::wstring caption, text;
    std::thread watcher = watchFor([] { return findOwnWindow(L"#32770"); },
                                   [&](HWND box) {
                                       wchar_t buffer[256] = {};
                                       GetWindowTextW(box, buffer, 256);
                                       caption = buffer;
                                       // The box text is a child control, not the window's own
                                       // text. findServerText can pick it out because the German
                                       // sentence contains "Server" as well.
                                       EnumChildWindows(box, findServerText, reinterpret_cast<LPARAM>(&text));
                                       PostMessageW(box, WM_COMMAND, IDOK, 0);
                                   });
    EXPECT_EQ(showError("CONNECTING_DESC"_id, "CAPTION_PROGRESS"_id, MB_OK), IDOK);
    watcher.join();
    EXPECT_EQ(caption, L"Download-Fortschritt");
    EXPECT_EQ(text, L"Verbindung zum Server wird hergestellt...");
}

namespace {

// Two parallel lists: index i in both is the menu item at position i, separators included.
struct MenuSeen {
    std::vector<std::wstring> texts;
    std::vector<bool> grayed;
};

// Opens the real menu over a throwaway window, records its items from the watcher thread and
// closes it again without choosing a command.
MenuSeen showEditMenu(bool hasSelection, bool isEmpty, bool isReadOnly)
{
    const HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr,
                                       nullptr, nullptr);
    // A popup menu is dismissed properly only if its owner is the foreground window.
    SetForegroundWindow(owner);
    MenuSeen seen;
    // #32768 is the system's window class for menus.
    std::thread watcher = watchFor([] { return FindWindowW(L"#32768", nullptr); },
                                   [&seen](HWND menuWindow) {
                                       // The menu window answers this message with the handle of
                                       // the menu it shows, which the GetMenu calls below need.
                                       const auto menu =
                                           reinterpret_cast<HMENU>(SendMessageW(menuWindow, 0x01E1, 0, 0));
                                       for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                                           wchar_t text[64] = {};
                                           GetMenuStringW(menu, i, text, 64, MF_BYPOSITION);
                                           seen.texts.push_back(text);
                                           seen.grayed.push_back(GetMenuState(menu, i, MF_BYPOSITION) & MF_GRAYED);
                                       }
                                       // Escape closes the menu with no choice made, so
                                       // showEditContextMenu returns and the join below can
                                       // finish.
                                       PostMessageW(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0);
                                   });
    showEditContextMenu(owner, hasSelection, isEmpty, isReadOnly);
    watcher.join();
    DestroyWindow(owner);
    return seen;
}

} // namespace

using EditMenu = WindowTest;

TEST_F(EditMenu, GreysWhatTheFieldCannotDo)
{
    // -1 takes the text up to its terminating zero. Text must be on the clipboard first, or Paste
    // would be grey in the writable cases too.
    ASSERT_TRUE(copyTextToClipboard(L"on the clipboard", -1));
    // Example: read-only with a selection leaves only Copy and Select all active, as the other
    // three would change the text. An empty writable field leaves only Paste.
    const struct {
        bool hasSelection, isEmpty, isReadOnly;
        std::vector<bool> grayed; // Cut, Copy, Paste, Delete, separator, Select all
    } cases[] = {
        {true, false, true, {true, false, true, true, false, false}}, // read-only with a selection
        {false, true, false, {true, true, false, true, false, true}}, // empty and writable
        {true, false, false, {false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        const MenuSeen seen = showEditMenu(c.hasSelection, c.isEmpty, c.isReadOnly);
        ASSERT_EQ(seen.texts.size(), 6u);
        EXPECT_EQ(seen.texts[0], L"Cut");
        EXPECT_EQ(seen.texts[2], L"Post");
        EXPECT_EQ(seen.texts[5], L"Select all");
        for (std::size_t i = 0; i < 6; ++i) {
            // The table's value at index 4 is just a filler that keeps the other positions
            // aligned.
            if (i == 4)
                continue; // the separator
            EXPECT_EQ(seen.grayed[i], c.grayed[i]) << i << " " << c.hasSelection << c.isEmpty << c.isReadOnly;
        }
    }
    // A length of 0 is refused, so a length of 1 that covers only the terminator is how an empty
    // text gets onto the clipboard. Paste must be grey although the field is writable.
    ASSERT_TRUE(copyTextToClipboard(L"", 1)) << "one zero unit: an empty text";
    EXPECT_TRUE(showEditMenu(false, false, false).grayed[2]) << "nothing to paste";
}

TEST(Clipboard, UnicodeTextMakesTheRoundTrip)
{
    // Mixes scripts that no single-byte code page covers together, so a detour through narrow text
    // would show up as a difference.
    const wchar_t text[] = L"Grüße, Привет, 你好";
    ASSERT_TRUE(copyTextToClipboard(text, -1));
    EXPECT_TRUE(clipboardHasText());
    ktWString pasted;
    ASSERT_TRUE(pasteTextFromClipboard(pasted));
    EXPECT_EQ(pasted, text);

    // An explicit length cuts the text: 2 units of "abc" give "ab".
    ASSERT_TRUE(copyTextToClipboard(L"abc", 2));
    ASSERT_TRUE(pasteTextFromClipboard(pasted));
    EXPECT_EQ(pasted, L"ab");
    // A length of 0 and a null pointer are reported as failures.
    EXPECT_FALSE(copyTextToClipboard(L"abc", 0));
    EXPECT_FALSE(copyTextToClipboard(nullptr, -1));

    // Only a picture: pasting keeps what the output held.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const HDC screen = GetDC(nullptr);
    SetClipboardData(CF_BITMAP, CreateCompatibleBitmap(screen, 4, 4));
    ReleaseDC(nullptr, screen);
    CloseClipboard();
    EXPECT_FALSE(clipboardHasText());
    pasted = L"kept";
    // Success does not mean that text was found. With no text present the call still returns true
    // and leaves the output as it was, so a caller who needs to know must ask clipboardHasText.
    EXPECT_TRUE(pasteTextFromClipboard(pasted));
    EXPECT_EQ(pasted, L"kept");
}

TEST(Clipboard, FailsAtOnceWhileAnotherHoldsIt)
{
    // Both events are manual-reset and start unsignalled. `opened` says the holder has tried to
    // open the clipboard, `release` tells it to let go.
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The clipboard is opened for a window of another thread, so the calls on the test thread meet
    // a clipboard in use. The same thread must close it again.
    std::thread holder([&] {
        const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        OpenClipboard(window);
        SetEvent(opened);
        WaitForSingleObject(release, INFINITE);
        CloseClipboard();
        DestroyWindow(window);
    });
    WaitForSingleObject(opened, INFINITE);
    // These checks are EXPECT, not ASSERT: an early return would skip the release and destroy a
    // joinable thread.
    EXPECT_FALSE(copyTextToClipboard(L"x", -1));
    ktWString out = L"kept";
    EXPECT_FALSE(pasteTextFromClipboard(out));
    EXPECT_EQ(out, L"kept");
    EXPECT_FALSE(clipboardHasText());
    // Must come before the join, because the holder waits for it without a time limit.
    SetEvent(release);
    holder.join();
    CloseHandle(opened);
    CloseHandle(release);
}

TEST(GuidText, OnlyTheLengthAndHyphensCount)
{
    // Groups of 8, 4, 4, 4 and 12 characters with four hyphens make 36. Z is no hex digit, so
    // passing shows that the characters themselves are not checked.
    EXPECT_TRUE(isGuidText(L"ZZZZZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZZZZZZZZZ"));
    EXPECT_TRUE(isGuidText(newGuidText()));
    // Braces raise the length to 38 and shift the hyphens.
    EXPECT_FALSE(isGuidText(L"{" + newGuidText() + L"}"));
    EXPECT_FALSE(isGuidText(L"ZZZZZZZZZZZZZ-ZZZZ-ZZZZ-ZZZZZZZZZZZZZZ"));
    EXPECT_FALSE(isGuidText(L""));
    // The right length of 36 but no hyphens, so length alone is not enough.
    EXPECT_FALSE(isGuidText(ktWString(36, L'\0')));
}

namespace {

// A 1-bit bitmap file of the given size whose set pixels the rows give (top row first), plus spare bytes.
ktByteBuffer cornerBitmap(int width, const std::vector<std::uint32_t>& rows, int spare = 2, int bits = 1)
{
    const int height = static_cast<int>(rows.size());
    // Bitmap rows are padded to whole 4-byte units: a width of 16 gives 47 / 32 * 4 = 4 bytes, two
    // of them padding.
    const int rowSize = (width + 31) / 32 * 4;
    // 62 bytes precede the pixels: a 14-byte file header, a 40-byte info header and two 4-byte
    // palette entries. With 16 rows of 4 bytes and 2 spare bytes the file has 128 bytes.
    ktByteBuffer file(62 + rowSize * height + spare, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    // Offset 10 holds the start of the pixel data. From 14 on comes the info header: its own size,
    // width, height, then planes at 26 and bits per pixel at 28.
    put32(10, 62);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    file[26] = 1;
    file[28] = static_cast<std::uint8_t>(bits);
    for (int y = 0; y < height; ++y) {
        // A positive height means that rows are stored bottom up, so the top row is written last:
        // with 16 rows, row 0 starts at 62 + 4 * 15 = 122.
        std::uint8_t* row = file.data() + 62 + rowSize * (height - 1 - y);
        // In `rows` the leftmost pixel is bit width - 1, in the file it is the highest bit of the
        // first byte. A row value has 32 bits, so the width must not exceed 32.
        for (int x = 0; x < width; ++x)
            if (rows[y] & (1u << (width - 1 - x)))
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    return file;
}

// Counts the points of the given rectangle that lie in the region; anything outside it goes
// unnoticed.
int pixelsIn(HRGN region, int width, int height)
{
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            count += PtInRegion(region, x, y) ? 1 : 0;
    return count;
}

// The shipped top-left corner: 6, 4, 3, 2, 1 and 1 pixels at the left edge of the first six rows.
std::vector<std::uint32_t> topLeftRows()
{
    std::vector<std::uint32_t> rows(16, 0);
    const int widths[] = {6, 4, 3, 2, 1, 1};
    // Sets the leftmost bits of a 16-bit row: a width of 6 gives 0x3F << 10 = 0xFC00. Rows 6 to 15
    // stay empty.
    for (int i = 0; i < 6; ++i)
        rows[i] = ((1u << widths[i]) - 1) << (16 - widths[i]);
    return rows;
}

} // namespace

TEST(WindowShape, CornerRegionsFromBitmaps)
{
    const HRGN topLeft = regionFromBitmapBytes(cornerBitmap(16, topLeftRows()));
    ASSERT_NE(topLeft, nullptr);
    // 6 + 4 + 3 + 2 + 1 + 1 = 17, so no pixel is lost or added.
    EXPECT_EQ(pixelsIn(topLeft, 16, 16), 17);
    EXPECT_TRUE(PtInRegion(topLeft, 5, 0));
    EXPECT_FALSE(PtInRegion(topLeft, 6, 0));
    EXPECT_TRUE(PtInRegion(topLeft, 0, 5));
    EXPECT_FALSE(PtInRegion(topLeft, 0, 6));
    DeleteObject(topLeft);

    // The value 1 sets bit 0, which is column 15 at this width. No clear pixel follows to end the
    // run, so the end of the row has to.
    const HRGN lastColumn = regionFromBitmapBytes(cornerBitmap(16, {1, 0}));
    ASSERT_NE(lastColumn, nullptr);
    EXPECT_TRUE(PtInRegion(lastColumn, 15, 0)) << "a run in the last column ends at the width";
    DeleteObject(lastColumn);

    // The 126 bytes of headers and rows alone are refused, which is why cornerBitmap adds 2 spare
    // bytes by default.
    EXPECT_EQ(regionFromBitmapBytes(cornerBitmap(16, topLeftRows(), 0)), nullptr) << "no spare bytes";
    EXPECT_EQ(regionFromBitmapBytes(cornerBitmap(16, topLeftRows(), 2, 24)), nullptr) << "24 bits per pixel";
    EXPECT_EQ(regionFromBitmapBytes(cornerBitmap(16, {})), nullptr) << "no rows";
    EXPECT_EQ(regionFromBitmapBytes(cornerBitmap(16, std::vector<std::uint32_t>(16, 0))), nullptr) << "no set pixel";
    // Overwrites the height at offset 22. At 4 bytes per row the product no longer fits into 32
    // bits, so this also covers a size check that would wrap around.
    ktByteBuffer hostile = cornerBitmap(16, topLeftRows());
    const std::int32_t huge = 0x7FFFFFFF;
    std::memcpy(hostile.data() + 22, &huge, 4);
    EXPECT_EQ(regionFromBitmapBytes(hostile), nullptr) << "rows beyond the data";
    // 20 bytes are too few even for the headers.
    EXPECT_EQ(regionFromBitmapBytes(ktByteBuffer(20, 0)), nullptr);
    EXPECT_EQ(regionFromCornerBitmap(L"no_such_bitmap"), nullptr);
}

TEST(WindowShape, WindowRegionCutsTheCornersOutOfTheClientArea)
{
    // Flipping each row and then reversing their order turns the corner by 180 degrees: row 0 goes
    // from 0xFC00 to 0x003F and ends up as row 15.
    std::vector<std::uint32_t> mirrored = topLeftRows();
    for (auto& row : mirrored) {
        std::uint32_t flipped = 0;
        for (int x = 0; x < 16; ++x)
            if (row & (1u << x))
                flipped |= 1u << (15 - x);
        row = flipped;
    }
    std::vector<std::uint32_t> bottomRight(mirrored.rbegin(), mirrored.rend());
    const HRGN topLeft = regionFromBitmapBytes(cornerBitmap(16, topLeftRows()));
    const HRGN br = regionFromBitmapBytes(cornerBitmap(16, bottomRight));

    // Tool windows have a lower caption, so the client area starts at a different height in the
    // two passes.
    for (const DWORD exStyle : {0ul, static_cast<unsigned long>(WS_EX_TOOLWINDOW)}) {
        const HWND window = CreateWindowExW(exStyle, L"STATIC", L"shaped", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                            nullptr, nullptr, nullptr);
        RECT client{};
        GetClientRect(window, &client);
        const int width = client.right, height = client.bottom;
        applyWindowRegion(window, topLeft, nullptr, br, nullptr);
        // GetWindowRgn copies into an existing region, so an empty one must be created first.
        const HRGN shape = CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(GetWindowRgn(window, shape), ERROR);
        // A window region is measured from the window's outer corner, not from the client area. dx
        // and dy are the expected offset of the client area, made of frame and caption.
        const int dx = GetSystemMetrics(SM_CXFIXEDFRAME);
        const int dy = GetSystemMetrics(SM_CYFIXEDFRAME) +
                       GetSystemMetrics(exStyle & WS_EX_TOOLWINDOW ? SM_CYSMCAPTION : SM_CYCAPTION);
        EXPECT_FALSE(PtInRegion(shape, dx, dy)) << "the top-left corner pixel is cut";
        // The top row of the corner covers columns 0 to 5, so column 6 is the first one kept.
        EXPECT_TRUE(PtInRegion(shape, dx + 6, dy));
        EXPECT_FALSE(PtInRegion(shape, dx + width - 1, dy + height - 1)) << "the bottom-right corner is cut";
        EXPECT_TRUE(PtInRegion(shape, dx + width - 1, dy)) << "no top-right region: that corner stays square";
        EXPECT_FALSE(PtInRegion(shape, dx + width, dy)) << "nothing beyond the client area";
        DeleteObject(shape);
        DestroyWindow(window);
    }
    // Applying a region must not shift the caller's handles, which the second pass uses again. The
    // corner's pixels reach column 15, so its box still has to end at 16.
    RECT box{};
    GetRgnBox(br, &box);
    EXPECT_EQ(box.right, 16) << "the caller's regions keep their place";
    DeleteObject(topLeft);
    DeleteObject(br);
}

namespace {

// Logs the visits in order; `calls` and `fulls` share their indices. onFile returns false for the
// file named by `stopAt`, and an empty `stopAt` never stops the scan.
struct RecordingVisitor : ktFolderScanVisitor {
    bool onFile(const ktWString& full, const ktWString& relative) override
    {
        calls.push_back(L"file " + std::wstring(relative.c_str()));
        fulls.push_back(full.c_str());
        return stopAt.empty() || relative != stopAt.c_str();
    }
    bool onFolder(const ktWString& full, const ktWString& relative) override
    {
        calls.push_back(L"folder " + std::wstring(relative.c_str()));
        fulls.push_back(full.c_str());
        return true;
    }
    std::vector<std::wstring> calls, fulls;
    std::wstring stopAt;
};

} // namespace

TEST(FolderScan, ReportsFoldersBeforeTheirContents)
{
    // The fresh GUID keeps runs from meeting each other's leftovers. CreateDirectoryW makes one
    // level at a time, so parents come first.
    const ktWString base = tempFilePath(L"kestra-scan-" + newGuidText());
    CreateDirectoryW(base.c_str(), nullptr);
    CreateDirectoryW(combinePath(base, L"item").c_str(), nullptr);
    CreateDirectoryW(combinePath(base, L"item\\sub").c_str(), nullptr);
    writeWholeFile(combinePath(base, L"item\\a.txt"), "a", 1);
    writeWholeFile(combinePath(base, L"item\\sub\\b.txt"), "b", 1);

    RecordingVisitor visitor;
    ASSERT_TRUE(scanFolderTree(base, L"item", visitor));
    ASSERT_EQ(visitor.calls.size(), 4u);
    EXPECT_EQ(visitor.calls[0], L"folder item");
    EXPECT_EQ(visitor.fulls[0], std::wstring(base.c_str()) + L"\\item");
    // Searched for, not expected at a fixed index, because either a.txt or the subfolder may be
    // reported first.
    const auto sub = std::find(visitor.calls.begin(), visitor.calls.end(), L"folder item\\sub");
    ASSERT_NE(sub, visitor.calls.end());
    EXPECT_EQ(*(sub + 1), L"file item\\sub\\b.txt") << "a folder's contents follow it directly";
    EXPECT_NE(std::find(visitor.calls.begin(), visitor.calls.end(), L"file item\\a.txt"), visitor.calls.end());

    RecordingVisitor slash;
    // A separator at the end of the name is kept and not doubled, so the reported path has the
    // slash in it.
    ASSERT_TRUE(scanFolderTree(base, L"item/", slash));
    EXPECT_NE(std::find(slash.calls.begin(), slash.calls.end(), L"file item/a.txt"), slash.calls.end());

    RecordingVisitor stopping;
    stopping.stopAt = L"item\\sub\\b.txt";
    EXPECT_FALSE(scanFolderTree(base, L"item", stopping));
    // Only the last call is checked, as a.txt may or may not have come before the stop.
    EXPECT_EQ(stopping.calls.back(), L"file item\\sub\\b.txt") << "nothing after the visitor said stop";

    // A name that is a file gives a single onFile call and no folder.
    RecordingVisitor single;
    EXPECT_TRUE(scanFolderTree(base, L"item\\a.txt", single));
    EXPECT_EQ(single.calls, std::vector<std::wstring>{L"file item\\a.txt"});

    // RemoveDirectoryW removes only empty folders, so the order is files first, then folders from
    // the inside out.
    DeleteFileW(combinePath(base, L"item\\sub\\b.txt").c_str());
    DeleteFileW(combinePath(base, L"item\\a.txt").c_str());
    RemoveDirectoryW(combinePath(base, L"item\\sub").c_str());
    RemoveDirectoryW(combinePath(base, L"item").c_str());
    RemoveDirectoryW(base.c_str());
}
