// The interface on the real engine, mapped from this program's own resource: the binding, the element cache, the DOM
// helpers, the edit commands, and what the dialog base and the popup queue do when things go wrong.
#include <winsock2.h>
#include <windows.h>

#include "client/base/text/texttable.h"
#include "client/base/win/clipboard.h"
#include "client/ui/behaviors/behaviors.h"
#include "client/ui/dialogs/about.h"
#include "client/ui/dlg/htmldlg.h"
#include "client/ui/dom/dom.h"
#include "client/ui/dom/edit.h"
#include "client/ui/engine/adapter.h"
#include "client/ui/engine/binding.h"
#include "client/ui/engine/loader.h"
#include "client/ui/engine/registry.h"
#include "client/ui/entry.h"
#include "client/ui/popups/popup.h"

#include "platform/htmlkit/eventhandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

extern bool g_quitRequested;

namespace {

// A bare engine window for pages given as text.
class PageWindow {
public:
    PageWindow()
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"ui_test_page";
        RegisterClassExW(&windowClass);
        m_window = CreateWindowExW(0, windowClass.lpszClassName, L"page", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                   windowClass.hInstance, nullptr);
        bindHtmlNotifications(m_window, nullptr);
    }
    ~PageWindow() { DestroyWindow(m_window); }

    void load(const char* html)
    {
        ASSERT_TRUE(htmlApi().HTMLayoutLoadHtmlEx(m_window, reinterpret_cast<LPCBYTE>(html),
                                                  static_cast<UINT>(std::strlen(html)), L""));
    }
    HWND get() const { return m_window; }

private:
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        BOOL handled = FALSE;
        const LRESULT result = callHtmlLayoutProc(window, message, wParam, lParam, handled);
        return handled ? result : DefWindowProcW(window, message, wParam, lParam);
    }

    HWND m_window = nullptr;
};

ktWString attribute(HELEMENT element, const char* name)
{
    const wchar_t* value = elementAttribute(element, name);
    return value ? ktWString(value) : ktWString(L"<none>");
}

// The kit's list keeps every behaviour registered with it, so the client's live as long as the program, as in the
// client itself.
ktClientBehaviors& clientBehaviors()
{
    struct NoOpener : ktUrlOpener {
        void openUrl(const ktWString&) override {}
    };
    static auto* const behaviors = new ktClientBehaviors(new NoOpener);
    return *behaviors;
}

class EngineTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(loadHtmlEngine()); }
};

} // namespace

TEST_F(EngineTest, BindsEveryEntryAndLoadsAgainAfterAnUnload)
{
    ktHtmlLayoutApi before = htmlApi();
    EXPECT_TRUE(loadHtmlEngine());
    EXPECT_EQ(std::memcmp(&before, &htmlApi(), sizeof(before)), 0) << "a second load binds nothing anew";
    for (int i = 0; i < kHtmlEntryCount; ++i)
        EXPECT_NE(htmlEntryAddress(i), nullptr) << htmlEntryName(i);
    unloadHtmlEngine();
    for (int i = 0; i < kHtmlEntryCount; ++i)
        EXPECT_EQ(htmlEntryAddress(i), nullptr) << htmlEntryName(i);
    unloadHtmlEngine();
    ASSERT_TRUE(loadHtmlEngine());
    for (int i = 0; i < kHtmlEntryCount; ++i)
        EXPECT_NE(htmlEntryAddress(i), nullptr) << htmlEntryName(i);
}

TEST_F(EngineTest, FindsElementsByIdThroughTheCacheAndAfterAReload)
{
    struct NoListener : ktElementListener {
        void onButtonClick(ktTextId, const wchar_t*) override {}
        void onSelectChanged(ktTextId, const wchar_t*) override {}
        void onPanelExpanded(ktTextId, const wchar_t*) override {}
        bool onEnterKey(ktTextId, const wchar_t*) override { return false; }
        bool onTabKey(ktTextId, const wchar_t*) override { return false; }
        void onMouseDown(ktTextId, const wchar_t*) override {}
        void onDoubleClick(ktTextId, const wchar_t*) override {}
        bool onRightButtonDown(ktTextId, const wchar_t*) override { return true; }
        bool onElementContextMenu(HELEMENT) override { return true; }
    } listener;
    ktElementRegistry registry(&listener);
    PageWindow page;
    page.load("<html><body><div id=A>one</div><div id=PART><span id=B>two</span></div><i id=B>three</i></body></html>");
    HELEMENT first = getElement(page.get(), "A"_id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(getElement(page.get(), "A"_id), first);
    EXPECT_EQ(attribute(getElement(page.get(), "B"_id), "id"), L"B");

    // Confined to a part of the page, a look-up finds what lies there, or nothing.
    HELEMENT part = getElement(page.get(), "PART"_id);
    EXPECT_EQ(getElement(page.get(), "A"_id, part), nullptr);
    EXPECT_NE(getElement(page.get(), "B"_id, part), nullptr);

    page.load("<html><body><p id=A>new</p></body></html>");
    HELEMENT second = getElement(page.get(), "A"_id);
    ASSERT_NE(second, nullptr);
    const char* type = nullptr;
    htmlApi().HTMLayoutGetElementType(second, &type);
    EXPECT_STREQ(type, "p");
    EXPECT_EQ(getElement(page.get(), "PART"_id), nullptr);
}

TEST_F(EngineTest, ClassListsAreRewrittenAsSortedSets)
{
    PageWindow page;
    page.load("<html><body><div id=X class='b a a'></div><div id=Y></div><div id=Z class=only></div></body></html>");
    ASSERT_TRUE(addElementClass(page.get(), "X"_id, ktWString(L"c")));
    EXPECT_EQ(attribute(getElement(page.get(), "X"_id), "class"), L"a b c");
    ASSERT_TRUE(addElementClass(page.get(), "X"_id, ktWString(L"a")));
    EXPECT_EQ(attribute(getElement(page.get(), "X"_id), "class"), L"a b c");
    addElementClass(page.get(), "Y"_id, ktWString(L"progress"));
    EXPECT_EQ(attribute(getElement(page.get(), "Y"_id), "class"), L"progress");
    removeElementClass(page.get(), "Z"_id, ktWString(L"only"));
    EXPECT_EQ(attribute(getElement(page.get(), "Z"_id), "class"), L"");
    EXPECT_FALSE(addElementClass(page.get(), "MISSING"_id, ktWString(L"c")));
}

TEST_F(EngineTest, AttributesTextsAndLinesReachThePage)
{
    PageWindow page;
    page.load("<html><body width=400><a id=L href='x'>link</a><div id=LOG style='height:40px;overflow:auto'></div>"
              "<div id=T></div></body></html>");
    ASSERT_TRUE(setElementAttribute(page.get(), "L"_id, "href", ktWString()));
    EXPECT_EQ(attribute(getElement(page.get(), "L"_id), "href"), L"<none>");
    ASSERT_TRUE(setElementText(page.get(), "T"_id, ktWString(L"<b>x")));
    LPWSTR inner = nullptr;
    htmlApi().HTMLayoutGetElementInnerText16(getElement(page.get(), "T"_id), &inner);
    EXPECT_STREQ(inner, L"<b>x");

    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(appendHtmlLine(page.get(), ktWString(L"LOG"), L"line <b>x</b>", 10));
    UINT count = 0;
    htmlApi().HTMLayoutGetChildrenCount(getElement(page.get(), "LOG"_id), &count);
    EXPECT_EQ(count, 10u);
    EXPECT_TRUE(appendHtmlLine(page.get(), ktWString(L"LOG"), L"last", 1));
    htmlApi().HTMLayoutGetChildrenCount(getElement(page.get(), "LOG"_id), &count);
    EXPECT_EQ(count, 1u);
    EXPECT_FALSE(appendHtmlLine(page.get(), ktWString(L"LOG_NOT"), L"x", 5));

    std::int32_t width = 0;
    std::int32_t height = 0;
    ASSERT_TRUE(sizeWindowToDocument(page.get(), width, height));
    EXPECT_GE(width, 400);
    EXPECT_GT(height, 0);
}

TEST_F(EngineTest, EditCommandsCutPasteAndRemoveTheLastWord)
{
    PageWindow page;
    page.load("<html><body><input type=text id=F value='two words'/></body></html>");
    HELEMENT field = getElement(page.get(), "F"_id);
    ASSERT_NE(field, nullptr);
    bool hasSelection = true, isEmpty = true, readOnly = true;
    ASSERT_TRUE(queryEditState(field, hasSelection, isEmpty, readOnly));
    EXPECT_FALSE(isEmpty);
    EXPECT_FALSE(readOnly);

    // Ctrl+Backspace at the end takes the whole last word and leaves the caret where it began.
    fieldSetSelection(field, 9, 9);
    deleteWordBeforeCaret(field);
    ktWString text;
    ASSERT_TRUE(fieldGetText(field, text));
    EXPECT_EQ(text, L"two ");
    std::int32_t start = 0, end = 0;
    fieldGetSelection(field, start, end);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 4);

    // A selection made from right to left is cut like any other; paste replaces the next one.
    fieldSetText(field, L"Привет мир", 10);
    fieldSetSelection(field, 10, 7);
    editSelection(field, true, true, nullptr);
    fieldGetText(field, text);
    EXPECT_EQ(text, L"Привет ");
    fieldSetSelection(field, 0, 6);
    ktWString clipboard;
    pasteTextFromClipboard(clipboard);
    EXPECT_EQ(clipboard, L"мир");
    editSelection(field, false, true, clipboard.c_str());
    fieldGetText(field, text);
    EXPECT_EQ(text, L"мир ");
    fieldGetSelection(field, start, end);
    EXPECT_EQ(start, 3);
}

TEST_F(EngineTest, AModalLoopThatMeetsTheEndOfTheProgramClosesItsWindow)
{
    loadTextTable(L"en_locale");
    ktAboutDlg dialog;
    PostQuitMessage(7);
    g_quitRequested = false;
    const std::int32_t result = dialog.open(nullptr, ktWString(L"about"), ktWString(L"dlg_about.htm"));
    EXPECT_EQ(result, DLG_RESULT_CANCEL);
    EXPECT_EQ(dialog.window(), nullptr);
    EXPECT_TRUE(g_quitRequested);
    MSG message{};
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the end goes on to the outer loop";
    EXPECT_EQ(message.wParam, 7u);
}

TEST_F(EngineTest, APopupThatCannotShowMakesWayForTheNext)
{
    struct Refusing : ktPopupDlg {
        explicit Refusing(int* deleted) : ktPopupDlg(0), m_deleted(deleted) {}
        ~Refusing() override { ++*m_deleted; }
        bool requestShow() override { return false; }
        int* m_deleted;
    };
    struct Waiting : ktPopupDlg {
        explicit Waiting(int* asked) : ktPopupDlg(0), m_asked(asked) {}
        bool requestShow() override
        {
            ++*m_asked;
            return true;
        }
        int* m_asked;
    };
    int deleted = 0;
    int asked = 0;
    auto* refusing = new Refusing(&deleted);
    enqueuePopup(refusing);
    EXPECT_EQ(deleted, 1);
    auto* first = new Waiting(&asked);
    enqueuePopup(first);
    auto* second = new Waiting(&asked);
    enqueuePopup(second);
    EXPECT_EQ(asked, 1) << "the second waits behind the first";
    delete first;
    EXPECT_EQ(asked, 2) << "the next shows once the first is gone";
    delete second;
    EXPECT_EQ(queuedPopupCount(), 0u);
}

TEST(PageResources, AreFoundForNamesThatSortApartWithUnderscores)
{
    for (const wchar_t* name : {L"dlg_news.htm", L"dlg_new_channel.htm", L"img/common/checkbox00.png",
                                L"dlg_wnd_common.htm", L"skin_constants.css"}) {
        ktByteBuffer data;
        EXPECT_TRUE(loadPageResource(ktWString(name), data)) << name;
        EXPECT_FALSE(data.empty()) << name;
    }
    ktByteBuffer data;
    EXPECT_FALSE(loadPageResource(ktWString(L"dlg_missing.htm"), data));
}

TEST_F(EngineTest, TheClientsBehavioursAreInTheKitsList)
{
    clientBehaviors();
    for (const char* name : {"window_frame", "hyperlink", "exe_res", "select_changer", "tabs"})
        EXPECT_NE(findNamedBehavior(name), nullptr) << name;
}

TEST_F(EngineTest, AModuleIconThatCannotLoadShowsTheProgramsOwnFallback)
{
    PageWindow page;
    page.load("<html><body>"
              "<img id=\"missing\" type=\"module_icon\" module=\"no_such_module.dll\" res=\"122\" int_res=\"1\" "
              "fallback=\"APPLICATION_ICON\" width=\"32\" height=\"32\"/>"
              "<img id=\"elsewhere\" type=\"module_icon\" module=\"..\\netshell.dll\" res=\"122\" int_res=\"1\" "
              "fallback=\"IDI_ERROR\" width=\"32\" height=\"32\"/>"
              "<img id=\"bare\" type=\"module_icon\" module=\"no_such_module.dll\" res=\"122\" int_res=\"1\" "
              "width=\"32\" height=\"32\"/>"
              "</body></html>");
    ktExeResBehavior& behavior = clientBehaviors().exeRes();
    const std::size_t cachedBefore = behavior.cachedIcons();
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    const RECT area{0, 0, 32, 32};
    for (const wchar_t* id : {L"missing", L"elsewhere", L"bare"}) {
        HELEMENT element = findElementByIdText(page.get(), id);
        ASSERT_NE(element, nullptr) << id;
        EXPECT_TRUE(behavior.onDraw(element, 1, dc, area)) << id;
    }
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    EXPECT_NE(behavior.cachedIcon(L"APPLICATION_ICON"), nullptr);
    EXPECT_NE(behavior.cachedIcon(L"IDI_ERROR"), nullptr) << "a module path is refused, and the fallback shows";
    EXPECT_EQ(behavior.cachedIcons(), cachedBefore + 2) << "without a fallback nothing is drawn";
}

namespace {

BOOL CALLBACK keepFirstFound(HELEMENT found, LPVOID param)
{
    *static_cast<HELEMENT*>(param) = found;
    return TRUE;
}

// The real chat page, on show.
struct ChatPage : ktHTMLBasedDlg {
    ChatPage() : ktHTMLBasedDlg(nullptr, 0, 0)
    {
        loadTextTable(L"en_locale");
        open(nullptr, ktWString(L"chat"), ktWString(L"dlg_chat.htm"));
        if (window())
            ShowWindow(window(), SW_SHOWNOACTIVATE);
    }
};

constexpr wchar_t kChatLine[] = L"<b id='NICK'>bob</b><b> (12:00:00)</b>:&nbsp;a line of chat that is long enough to "
                                L"wrap once or twice in the window's area";

} // namespace

// A busy channel in the background, while the tab on show holds a full area: the page leaves the lines of the hidden
// tab unlaid until it is opened, and then shows them all, one below the other.
TEST_F(EngineTest, LinesIntoATabInTheBackgroundShowWhenItOpens)
{
    ChatPage dialog;
    const HWND window = dialog.window();
    ASSERT_NE(window, nullptr);
    // A hidden copy of the template's area first, as a tab that is not on show; then the template's own on show.
    HELEMENT templateBody = getElement(window, "CHAT_HIDDEN_BODY"_id);
    HELEMENT background = nullptr;
    ASSERT_TRUE(htmlApi().HTMLayoutCloneElement(templateBody, &background) == HLDOM_OK && background);
    HELEMENT backgroundArea = nullptr;
    htmlApi().HTMLayoutSelectElements(background, "widget[type=htmlarea]", keepFirstFound, &backgroundArea);
    ASSERT_NE(backgroundArea, nullptr);
    htmlApi().HTMLayoutSetAttributeByName(backgroundArea, "id", L"CHAT_AREA_#other");
    HELEMENT tabs = getElement(window, "CHAT_TABS"_id);
    ASSERT_TRUE(htmlApi().HTMLayoutInsertElement(background, tabs, HL_INSERT_LAST) == HLDOM_OK);
    removeClass(getElement(window, "CHAT_HIDDEN_TAB"_id), L"hidden");
    removeClass(templateBody, L"hidden");
    const wchar_t* line = kChatLine;
    constexpr std::uint32_t kLimit = 300;
    for (std::uint32_t i = 0; i < kLimit; ++i)
        ASSERT_TRUE(appendHtmlLine(window, L"CHAT_AREA_#chat", line, kLimit));

    constexpr int kLines = 30;
    for (int i = 0; i < kLines; ++i)
        ASSERT_TRUE(appendHtmlLine(window, L"CHAT_AREA_#other", line, kLimit));

    // Opened, the background tab lays its lines out, one below the other.
    addClass(templateBody, L"hidden");
    removeClass(background, L"hidden");
    htmlApi().HTMLayoutUpdateElementEx(background, 0);
    HELEMENT first = nullptr, last = nullptr;
    htmlApi().HTMLayoutGetNthChild(backgroundArea, 0, &first);
    htmlApi().HTMLayoutGetNthChild(backgroundArea, kLines - 1, &last);
    RECT firstBox{}, lastBox{};
    ASSERT_TRUE(htmlApi().HTMLayoutGetElementLocation(first, &firstBox, HL_ROOT_RELATIVE | HL_BORDER_BOX) == HLDOM_OK);
    ASSERT_TRUE(htmlApi().HTMLayoutGetElementLocation(last, &lastBox, HL_ROOT_RELATIVE | HL_BORDER_BOX) == HLDOM_OK);
    EXPECT_GT(firstBox.bottom, firstBox.top);
    EXPECT_GT(lastBox.top, firstBox.bottom) << "the lines were not laid out when the tab opened";
    htmlApi().HTMLayout_UnuseElement(background);
    DestroyWindow(window);
}

// A busy channel gives the chat window ten lines a second, and for each the window appends the line and marks its
// tab read or unread. Both must cost it little with the area at its limit, however the page is laid out.
TEST_F(EngineTest, AChatLineAndAnUnchangedTabMarkCostLittleWithTheAreaFull)
{
    ChatPage dialog;
    const HWND window = dialog.window();
    ASSERT_NE(window, nullptr);
    // The template tab and its area on show, as a channel's are.
    HELEMENT header = getElement(window, "CHAT_HIDDEN_TAB"_id);
    removeClass(header, L"hidden");
    removeClass(getElement(window, "CHAT_HIDDEN_BODY"_id), L"hidden");
    const ktWString area(L"CHAT_AREA_#chat");
    const wchar_t* line = kChatLine;
    constexpr std::uint32_t kLimit = 300;
    for (std::uint32_t i = 0; i < kLimit; ++i)
        ASSERT_TRUE(appendHtmlLine(window, area, line, kLimit));

    constexpr int kLines = 30;
    LARGE_INTEGER frequency{}, start{}, end{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kLines; ++i) {
        ASSERT_TRUE(appendHtmlLine(window, area, line, kLimit));
        ASSERT_TRUE(removeClass(header, L"chat_channel_unread"));
    }
    QueryPerformanceCounter(&end);
    const double msPerLine =
        static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart) / kLines;
    std::printf("%.2f ms a line with %u lines in the area\n", msPerLine, kLimit);
    // A few milliseconds here; laying the page out again for each line costs it tens.
    EXPECT_LT(msPerLine, 25.0);
    UINT count = 0;
    htmlApi().HTMLayoutGetChildrenCount(findElementByIdText(window, area.c_str()), &count);
    EXPECT_EQ(count, kLimit);
    DestroyWindow(window);
}

namespace {

// A dialog on the desktop, the first and so the one with the taskbar button.
struct DesktopDialog : ktHTMLBasedDlg {
    DesktopDialog() : ktHTMLBasedDlg(nullptr, 0, 0)
    {
        loadTextTable(L"en_locale");
        open(nullptr, ktWString(L"about"), ktWString(L"dlg_about.htm"));
    }
};

bool windowAt(HWND window, const RECT& expected)
{
    RECT rect{};
    return GetWindowRect(window, &rect) && EqualRect(&rect, &expected);
}

// Takes the window's messages for `ms`, or until `done` holds.
template <typename Done>
void pumpFor(DWORD ms, Done done)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms && !done()) {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(5);
    }
}

} // namespace

// A window manager may answer the change the taskbar button makes with the size the window had before it, and at
// either place: the dialog puts its place back. A size the user or the dialog gives it is kept.
TEST_F(EngineTest, ThePlaceGivenWithTheTaskbarButtonIsHeldAgainstTheSizeFromBefore)
{
    DesktopDialog dialog;
    const HWND window = dialog.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    pumpFor(300, [] { return false; });
    const int d = taskbarCaptionGrowth();
    ASSERT_GT(d, 0);

    struct Case {
        const char* what;
        int dx, dy, shorter;
        bool userTookIt;
        bool putBack;
    };
    const Case cases[] = {
        {"the size before, at the place before", 0, d, d, false, true},
        {"the size before, at the held place", 0, 0, d, false, true},
        {"the size before, pushed onto the screen", 3, d, d, false, true},
        {"another size", 0, 0, d + 5, false, false},
        {"the size before, after the user took the window", 0, d, d, true, false},
    };
    for (const Case& c : cases) {
        // Held afresh for each case, as the button's arrangement holds it.
        dialog.holdPlace();
        RECT held{};
        GetWindowRect(window, &held);
        if (c.userTookIt)
            dialog.beginMove();
        SetWindowPos(window, nullptr, held.left + c.dx, held.top + c.dy, held.right - held.left,
                     held.bottom - held.top - c.shorter, SWP_NOZORDER | SWP_NOACTIVATE);
        pumpFor(c.putBack ? 2000 : 300, [&] { return windowAt(window, held); });
        EXPECT_EQ(windowAt(window, held), c.putBack) << c.what;
        SetWindowPos(window, nullptr, held.left, held.top, held.right - held.left, held.bottom - held.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    DestroyWindow(window);
}

// Any program may post a window any private message with any value: a snap request is taken only from the dialog's
// own frame, while that one is outstanding, and the frame's own still snaps.
TEST_F(EngineTest, ASnapRequestIsTakenOnlyFromTheDialogsOwnFrame)
{
    struct SnappingDialog : ktHTMLBasedDlg {
        SnappingDialog() : ktHTMLBasedDlg(nullptr, 0, DLG_SNAP)
        {
            loadTextTable(L"en_locale");
            open(nullptr, ktWString(L"about"), ktWString(L"dlg_about.htm"));
        }
    } dialog;
    const HWND window = dialog.window();
    ASSERT_NE(window, nullptr);
    // The window manager answers a new window, and its taskbar button, a while later: the window is moved once it
    // has been at rest for a moment, three pixels from the screen's left edge, and the test goes on once it rests
    // there.
    RECT before{};
    const auto settle = [&] {
        DWORD since = GetTickCount();
        pumpFor(5000, [&] {
            RECT now{};
            GetWindowRect(window, &now);
            if (!EqualRect(&now, &before)) {
                before = now;
                since = GetTickCount();
            }
            return GetTickCount() - since > 700;
        });
    };
    settle();
    SetWindowPos(window, nullptr, before.left - dialog.clientRectOf().left + 3, 100, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    settle();
    ASSERT_EQ(dialog.clientRectOf().left, 3);

    // Values that name no request, posted as another program would and sent from this thread without the frame.
    for (const LPARAM value : {LPARAM{0x10}, LPARAM{0x7FFE0000}})
        ASSERT_TRUE(PostMessageW(window, WM_KT_SNAP_RECT, 0x08, value));
    pumpFor(300, [] { return false; });
    EXPECT_EQ(SendMessageW(window, WM_KT_SNAP_RECT, 0x08, 0x10), 1);
    ktSnapRequest stale{};
    EXPECT_EQ(SendMessageW(window, WM_KT_SNAP_RECT, 0x08, reinterpret_cast<LPARAM>(&stale)), 1)
        << "a request that the frame did not send is none";
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_TRUE(EqualRect(&before, &after));

    // The frame drags the left edge one pixel: the edge snaps onto the screen's.
    ktSnapRequest request{};
    request.dx = -1;
    request.proposed = dialog.clientRectOf();
    EXPECT_EQ(sendSnapRequest(window, 0x08, request), 0);
    EXPECT_EQ(dialog.clientRectOf().left, 0);
    DestroyWindow(window);
}

namespace {

// Zeroes the stack below the caller's frame, where the frames of the calls that it makes next will lie.
__attribute__((noinline)) void zeroStackBelow()
{
    volatile char area[65536];
    SecureZeroMemory(const_cast<char*>(area), sizeof area);
}

// Whether the text's units lie anywhere between the stack's committed end and the caller's frame, where the frames of
// the calls that it made were. Nothing here calls out: a call would write over what it looks for.
__attribute__((noinline)) bool stackBelowHolds(const ktWString& text)
{
    const NT_TIB* block = nullptr;
    asm("movl %%fs:0x18, %0" : "=r"(block));
    const auto* low = static_cast<const volatile char*>(block->StackLimit);
    const auto* high = static_cast<const volatile char*>(__builtin_frame_address(0));
    const auto* units = reinterpret_cast<const char*>(text.data());
    const std::size_t length = text.size() * sizeof(wchar_t);
    for (const volatile char* at = low; at + length <= high; ++at) {
        std::size_t same = 0;
        while (same < length && at[same] == units[same])
            ++same;
        if (same == length)
            return true;
    }
    return false;
}

// Presses Enter in the open dialog once it is there, as the user who typed the password would.
void CALLBACK pressEnterInTheDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    const HWND dialog = FindWindowW(L"ktHTMLBasedDlg", nullptr);
    if (!dialog)
        return;
    KillTimer(nullptr, timer);
    SendMessageW(dialog, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    SendMessageW(dialog, WM_KEYUP, VK_RETURN, 0xC01C0001);
}

} // namespace

// A crash dump holds the stack: the login dialog keeps a password of any length, a short one too, off it.
TEST_F(EngineTest, TheLoginDialogLeavesNoCopyOfAShortPasswordOnTheStack)
{
    loadTextTable(L"en_locale");
    // Seven units still fit a string's own short buffer.
    ktLoginDialogResult values{L"alice@example.com", ktWString(), false};
    values.password.reserve(32);
    values.password.assign(L"k3Zq!w7");
    const ktWString password = values.password;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, pressEnterInTheDialog);
    zeroStackBelow();
    EXPECT_EQ(runLoginDialog(nullptr, ktWString(L"login"), values), 1);
    EXPECT_FALSE(stackBelowHolds(password));
    KillTimer(nullptr, timer);
    EXPECT_EQ(values.password, password);
}
