// One engine window: its document, style sheets, input state, pending data and painting. The engine keeps one View
// per window that passes messages to it, from the first message to WM_NCDESTROY. UI thread only, except where a
// function says otherwise.
#pragma once

#include "platform/html/api/popup.h"
#include "platform/html/dom/element.h"
#include "platform/html/paint/image.h"
#include "platform/html/paint/paint.h"
#include "platform/html/style/cascade.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace hl {

struct PostedEvent {
    Element* target; // held
    Element* source; // held, may be null
    UINT code;
    UINT_PTR reason;
};

class View {
public:
    explicit View(HWND hwnd);
    ~View();

    static View* of(HWND hwnd);     // null when the window has none
    static View* ensure(HWND hwnd); // creates it on first use
    static View* ofElement(const Element* e) { return e ? e->view() : nullptr; }
    static size_t count();

    HWND hwnd;
    Element* root = nullptr; // held; the "html" element
    LPHTMLAYOUT_NOTIFY callback = nullptr;
    LPVOID context = nullptr;
    int mode = 0;
    std::wstring baseUrl;
    StyleSet styles;
    std::vector<Handler> windowHandlers;

    Element* focus = nullptr;
    Element* hover = nullptr; // deepest hovered element
    Element* capture = nullptr;
    Element* pressed = nullptr; // target of the last main-button press
    Element* openDropdown = nullptr;
    bool destroyed = false;
    bool loading = false;
    int width = 0, height = 0;

    // Documents.
    bool load(std::string_view html, const std::wstring& base);
    void clearDocument();
    // Takes e (and its subtree) out of the document: detach notifications first, while the window still answers.
    void removing(Element* e);
    // A new or changed subtree: controls, styles and behaviours, then a new layout.
    void adopt(Element* e);

    // Styles and layout.
    void invalidateStyle(Element* e); // restyle e and its subtree at the next update
    // e's state changed: restyle e, and its descendants only when they can depend on it.
    void invalidateState(Element* e, UINT changedStates);
    // Changes mark the page: styles and behaviours follow at once, for they cost what changed; the layout waits
    // for the next paint (the window procedure runs it before the paint begins) or for a call that needs geometry,
    // so that however many changes come between two frames, the page is laid out once.
    void updateNow();    // restyle and re-lay out what is due
    void updateStyles(); // restyle and attach behaviours where due; the layout stays due
    void requestLayout()
    {
        m_needLayout = true;
        layoutDue();
    }
    bool layoutPending() const { return m_needLayout || !m_relayout.empty(); }
    // e's box may have changed: lay out again what holds it, within its layout boundary when there is one.
    void markDirty(Element* e);
    // parent gained or lost children.
    void childrenChanged(Element* parent);
    // e's scroll position changed by (dx, dy), or by an amount not known when both are 0: nothing moves but what it
    // shows.
    void scrolled(Element* e, int dx = 0, int dy = 0);
    void invalidate(Element* e);                            // repaint e's area
    void invalidate(const std::vector<Element*>& elements); // live elements of this view
    void invalidateContent(Element* e);                     // repaint only e's content box (a control's text)
    void invalidateAll();
    void updateElement(Element* e, bool renderNow);
    int minWidth();
    int minHeight(int width);

    // Data.
    UINT requestData(const std::wstring& url, UINT type, Element* principal);
    bool dataReady(const std::wstring& url, const BYTE* data, size_t size, UINT type, bool async);
    std::shared_ptr<Image> image(const std::wstring& url, Element* user);
    void forgetImage(const std::wstring& url); // the next use asks for the data again
    // A picture decoded on another thread, for the URL it was asked for.
    void pictureDecoded(const std::wstring& url, std::shared_ptr<Image> image);
    std::map<std::wstring, std::string> delivered; // data handed over during a request, by URL
    // Data the engine fetched itself, handed over on the window's thread; dropped when nothing shown wants it now.
    void fetchArrived(const std::wstring& url, const BYTE* data, size_t size, UINT type);
    // What is shown gets at most so many fetches of the engine's own at once: a news item is outside markup and may
    // name thousands. Content that leaves the page gives back its fetches and its share of the picture budget.
    static constexpr unsigned kMaxFetchesPerPage = 200;

    // Events: the dispatch of one event from the root down to the target and back up.
    bool dispatch(UINT group, void* params, UINT* cmd, Element* target);
    bool sendBehaviorEvent(Element* target, UINT code, Element* source, UINT_PTR reason);
    void postEvent(Element* target, UINT code, Element* source, UINT_PTR reason);
    void runPosted();
    void notify(UINT code, void* record);
    void setFocus(Element* e, bool byMouse);
    void setState(Element* e, UINT set, UINT clear, bool update);
    void setTimer(Element* e, UINT ms);
    void onTimer(UINT_PTR id);

    // Input.
    LRESULT handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled);
    Element* hitTest(int x, int y);
    bool traverseKey(HL_KEY_PARAMS& p);
    bool traverseMouse(HL_MOUSE_PARAMS& p);

    // Tool tips: the "title" of the hovered element, shown after a pause over the page.
    void tipHover(Element* e, int x, int y);
    void hideTip();

    // What opens over the page goes into windows of its own while the page's window is on the screen, so that it
    // may leave the window; a hidden window (one rendered through HTMLayoutRender) draws it into the page instead.
    bool popupsOnScreen() const { return IsWindowVisible(hwnd) && !IsIconic(hwnd); }
    // Where a popup of `size` opens beside `anchor`, both in client coordinates: below, or above where there is no
    // room below (on the screen, or in the page when it draws its popups itself).
    RECT placePopup(const RECT& anchor, SIZE size) const;
    // The open drop-down's choices: shown in a popup window over `area` when popups go on the screen.
    void showChoices(Element* e, const RECT& area);
    void hideChoices();
    void closeChoices();                  // the drop-down closes without a choice (the window moved or lost the focus)
    bool choicesWindow(HWND other) const; // whether `other` is the window of the open choices
    bool movedSinceChoices() const;       // whether the window moved on the screen since the choices opened

    // Painting, in client coordinates.
    void paint(HDC dc, const RECT& area);
    // Paints the parts into the back buffer and from there onto dc, the window's.
    void paintParts(HDC dc, const std::vector<RECT>& parts);
    // While a key is handled, what it changes in a control's text is kept, and painted through the window's own
    // context once the key is done: typing shows at once and costs no round of repaint messages.
    void beginInput() { ++m_inputDepth; }
    void endInput();
    bool render(HBITMAP bitmap, const RECT& area);

    // Keeps the view alive across calls into hosts, which may destroy the window.
    void forgetWindow(); // the window is gone: View::of no longer finds this view
    void addRef() { ++m_refs; }
    void release();

private:
    void mouseEvent(UINT cmd, int x, int y, UINT buttons, UINT keys);
    void keyEvent(UINT cmd, UINT code, UINT keys);
    void updateHover(Element* now, int x, int y, UINT keys);
    void resolveBehaviors(Element* e, int depth);
    void restyle(Element* e, bool deep, int depth);
    void processIncludes(Element* e, int depth);
    void collectStyles(Element* e, int depth);
    bool defaultKey(HL_KEY_PARAMS& p);
    void moveFocus(bool forward);
    bool scrollbarPress(Element* e, int x, int y);
    void wheel(int x, int y, int delta);
    Element* scrollableAt(Element* e, bool vertical);

    // A layout became due: the window is asked for a paint, which lays it out.
    void layoutDue();
    void updateLayout();

    std::set<std::wstring> m_fetched; // URLs of the engine's own fetches for what is shown
    long long m_picturePixels = 0;    // what the decoded pictures of what is shown hold
    // A picture that nothing shown uses any more: its data and its share of the budget go.
    void letGoOfPicture(const std::wstring& url);
    // Decodes now or on another thread; true when the picture is there (or refused) at once.
    bool pictureArrived(const std::wstring& url, const BYTE* data, size_t size);
    std::shared_ptr<Image> admit(std::shared_ptr<Image> image);
    void pictureShows(const std::wstring& url);
    int m_refs = 1;
    UINT m_keyAbsorbed = 0; // the key whose press only moved a hidden focus, until it is released
    int m_inputDepth = 0;
    bool m_paintAsked = false;
    std::vector<RECT> m_inputParts;
    bool m_needStyle = true;
    bool m_needLayout = true;
    std::vector<std::pair<Element*, bool>> m_styleRoots; // element, whole subtree
    UINT m_ancestorStates = ~0u;
    std::deque<PostedEvent> m_posted;
    std::map<UINT_PTR, Element*> m_timers;
    std::map<std::wstring, std::shared_ptr<Image>> m_images;
    std::map<std::wstring, std::unordered_set<Element*>> m_imageUsers;
    std::unordered_map<Element*, std::vector<std::wstring>> m_picturesOf; // the other way round
    std::set<std::wstring> m_requested;
    HBITMAP m_buffer = nullptr;
    HDC m_bufferDC = nullptr;
    HGDIOBJ m_bufferOld = nullptr;
    int m_bufferW = 0, m_bufferH = 0;
    UINT_PTR m_nextTimer = 0x4C00;
    Element* m_scrollDrag = nullptr;
    bool m_scrollDragVertical = true;
    int m_scrollDragStart = 0, m_scrollDragOrigin = 0;
    UINT m_heldButtons = 0;
    int m_includeBudget = 0;
    Element* m_tip = nullptr; // held while pending or shown
    bool m_tipShown = false;
    POINT m_tipAt{};
    RECT tipRect() const;
    // Moves what is drawn inside e's padding box by (dx, dy), on the screen and in the back buffer, and repaints
    // what comes into view; false where something from outside e is drawn over it.
    bool moveDrawnContent(Element* e, int dx, int dy);
    struct Placed {
        Element* e;
        RECT r; // border box, client coordinates
    };
    struct Snapshot {
        Element* boundary;
        int w, h;
        bool barV, barH;
        std::vector<Placed> children;
        std::vector<Element*> relaid;
    };
    Snapshot snapshot(Element* boundary) const;
    // After a boundary's children were laid out again: repaints what moved or changed, and moves what moved all
    // together by copying it.
    void repaintMoved(const Snapshot& before);
    void paintTip(HDC dc);
    POINT screenOrigin() const;
    PopupWindow m_choices{true};
    POINT m_choicesOrigin{}; // the client area's origin on the screen when the choices opened
    PopupWindow m_tipWindow{false};
    std::vector<DisplayItem> m_display;
    bool m_displayDirty = true;

public:
    unsigned generation = 0; // grows whenever elements leave the page or the display list is rebuilt
private:
    const std::vector<DisplayItem>& display();
    std::vector<std::pair<Element*, Element*>> m_relayout; // boundary, child; both held
    std::vector<Element*> m_repaintAfter;                  // held; repainted once the due layout placed them
    std::wstring m_inRequest;
};

// The message the engine posts to itself for posted events and asynchronous data.
UINT engineMessage();

// How many times views of this process were laid out, whole or in part: what tests and figures count.
unsigned layoutsDone();

} // namespace hl
