/*
 * Edits text in single-line, password, number and multi-line fields. m_text holds the text, and
 * m_caret and m_anchor are UTF-16 indexes into it whose span is the selection. Typing, pasting and
 * deleting go through replaceSelection, which filters the input, edits m_text and, when asked to
 * notify, calls changed to scroll, repaint and send the event; text set from outside goes through
 * setText, which sends none. caretPoint and positionAt read m_lines, so wrap must have run before
 * them. Where secret() holds, m_text and valueScratch are zeroed before their storage is let go.
 */
#include "platform/html/controls/edit.h"

#include "platform/html/api/view.h"
#include "platform/html/base/text.h"
#include "platform/html/layout/fonts.h"
#include "platform/html/paint/paint.h"

#include <algorithm>
#include <cwctype>

namespace hl {

namespace {

constexpr wchar_t kBullet = 0x25CF;

// Every unit from 0x80 up counts as part of a word, so accented letters and both halves of a
// surrogate pair do not end one.
bool isWordChar(wchar_t c)
{
    return std::iswalnum(c) || c == L'_' || c >= 0x80;
}

void copyToClipboard(HWND owner, std::wstring_view text)
{
    // An empty selection returns before the clipboard is opened, so copying nothing keeps what was
    // there.
    if (text.empty() || !OpenClipboard(owner))
        return;
    EmptyClipboard();
    // The clipboard needs a movable block, and CF_UNICODETEXT ends with a zero, hence the one
    // extra unit.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (memory) {
        auto* target = static_cast<wchar_t*>(GlobalLock(memory));
        std::copy(text.begin(), text.end(), target);
        target[text.size()] = 0;
        GlobalUnlock(memory);
        // Once SetClipboardData succeeds the system owns the block and it must not be freed here;
        // only on failure is it still ours.
        if (!SetClipboardData(CF_UNICODETEXT, memory))
            GlobalFree(memory);
    }
    CloseClipboard();
}

std::wstring pasteFromClipboard(HWND owner)
{
    std::wstring text;
    if (!OpenClipboard(owner))
        return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* source = static_cast<const wchar_t*>(GlobalLock(data))) {
            // The handle belongs to the clipboard, so the text is copied up to its zero before the
            // clipboard is closed, and the handle is not freed. If any step fails the result is an
            // empty string.
            text = source;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// Zeroes all of the string's storage, its spare room included, and leaves it empty with that storage kept.
void wipe(std::wstring& s)
{
    // Growing to the full capacity needs no new storage and makes size() cover the spare room, so
    // the next line may write all of it. SecureZeroMemory is used because a plain memset before a
    // release may be optimised away.
    s.resize(s.capacity());
    SecureZeroMemory(s.data(), s.size() * sizeof(wchar_t));
    // The hook runs after the zeroing but before clear, while size() still spans the whole
    // storage.
    if (passwordBufferWiped)
        passwordBufferWiped(s.data(), s.size());
    s.clear();
}

// Zeroes what lies past the end of the string in its storage (what a shorter text left there).
void zeroSpare(std::wstring& s)
{
    const size_t size = s.size();
    // resize fills the added units with zeros and stays within the capacity, so the text itself is
    // neither moved nor changed.
    s.resize(s.capacity());
    s.resize(size);
}

} // namespace

// Null means that nobody listens. When set, wipe calls it with each buffer it has just zeroed.
void (*passwordBufferWiped)(const wchar_t* units, size_t count) = nullptr;

EditControl::EditControl(Element* e, Kind kind) : m_kind(kind)
{
    // Loads the first text from the element. m_kind must be set by then, as it decides where the
    // text is read from.
    EditControl::contentChanged(e);
}

EditControl::~EditControl()
{
    // The strings' own destructors would free the storage with the characters still in it.
    if (secret()) {
        wipe(m_text);
        wipe(valueScratch);
    }
}

UINT EditControl::type() const
{
    switch (m_kind) {
    case Kind::Password:
        return HL_CTL_PASSWORD;
    case Kind::Number:
        return HL_CTL_NUMERIC;
    case Kind::Area:
        return HL_CTL_TEXTAREA;
    default:
        return HL_CTL_EDIT;
    }
}

// Either the attribute or the state bit is enough. Only key input and the drawing of the caret ask
// for this; setValue and method change the text regardless.
bool EditControl::readOnly(Element* e) const
{
    return e->hasAttribute("readonly") || (e->state & HL_STATE_READONLY);
}

void EditControl::contentChanged(Element* e)
{
    if (m_kind == Kind::Area) {
        std::wstring text = e->innerText();
        std::wstring normal;
        normal.reserve(text.size());
        // Turns each line break into "\r\n", the pair that wrap splits at and that the caret steps
        // over as one: "a\rb\nc" becomes "a\r\nb\r\nc". For an existing pair the "\n" is skipped,
        // so it is not doubled.
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == L'\r') {
                if (i + 1 < text.size() && text[i + 1] == L'\n')
                    ++i;
                normal += L"\r\n";
            } else if (text[i] == L'\n') {
                normal += L"\r\n";
            } else {
                normal.push_back(text[i]);
            }
        }
        setText(normal);
    } else {
        const std::wstring* value = e->attribute("value");
        std::wstring text = value ? *value : std::wstring();
        // These kinds are laid out as one line, so line breaks in the attribute are dropped. A
        // missing attribute gives an empty text.
        std::erase_if(text, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
        setText(text);
    }
}

// Uses up its argument: the caller's string is wiped or moved from and must not be read
// afterwards. It neither repaints nor sends an event; that is left to the caller.
void EditControl::setText(std::wstring& text)
{
    if (secret()) {
        // Copied, not moved: a move of a short text leaves its characters in the source's own buffer. The old
        // storage is zeroed before a larger one replaces it, and the copies handed out go with the old text.
        wipe(m_text);
        wipe(valueScratch);
        m_text.reserve(text.size());
        m_text.assign(text);
        wipe(text);
    } else {
        m_text = std::move(text);
    }
    // Old indexes could lie past the end of the new text, so caret and anchor both go to its end.
    // A wrap width of -1 matches no real width and forces the lines to be built again.
    m_caret = m_anchor = m_text.size();
    m_wrapWidth = -1;
    m_scrollX = 0;
}

std::wstring EditControl::shown() const
{
    if (m_kind == Kind::Password)
        return std::wstring(m_text.size(), kBullet);
    return m_text;
}

bool EditControl::intrinsicSize(Element* e, int& width, int& height)
{
    const FontInfo& font = fontFor(e->style);
    // Room for 20 average characters, or 30 by four lines in a text area: with an average width of
    // 7 and a height of 16 that is 140 by 16, or 210 by 64.
    width = font.averageWidth * (m_kind == Kind::Area ? 30 : 20);
    const int rows = m_kind == Kind::Area ? 4 : 1;
    height = font.height * rows;
    return true;
}

// Fills m_lines with half-open index ranges into m_text and keeps them until the width changes or
// m_wrapWidth is set to -1. There is at least one line, even for an empty text, and a text ending
// in "\r\n" gets an empty last line.
void EditControl::wrap(Element* e, int width) const
{
    if (m_wrapWidth == width && !m_lines.empty())
        return;
    m_wrapWidth = width;
    m_lines.clear();
    if (m_kind != Kind::Area) {
        m_lines.push_back({0, m_text.size()});
        return;
    }
    const FontInfo& font = fontFor(e->style);
    size_t start = 0;
    while (true) {
        size_t end = m_text.find(L"\r\n", start);
        const size_t paraEnd = end == std::wstring::npos ? m_text.size() : end;
        // Wrap the paragraph at spaces.
        size_t lineStart = start;
        while (true) {
            // The rest of the paragraph becomes the last line when it fits. A single character is
            // taken even if it is too wide, or the loop would not end.
            if (textWidth(font, std::wstring_view(m_text).substr(lineStart, paraEnd - lineStart)) <= width ||
                paraEnd - lineStart <= 1) {
                m_lines.push_back({lineStart, paraEnd});
                break;
            }
            size_t lo = lineStart + 1, hi = paraEnd, fit = lineStart + 1;
            // Binary search for the longest piece that fits; fit starts at one character, so each
            // line makes progress.
            while (lo <= hi) {
                const size_t mid = (lo + hi) / 2;
                if (textWidth(font, std::wstring_view(m_text).substr(lineStart, mid - lineStart)) <= width) {
                    fit = mid;
                    lo = mid + 1;
                } else {
                    if (mid == 0)
                        break;
                    hi = mid - 1;
                }
            }
            size_t cut = fit;
            // Goes back to the last space within the piece and cuts after it, so the space stays
            // on the upper line. If "aaa bbb" has room for 5 characters, fit is 5, the cut is 4
            // and the lines are 0 to 4 and 4 to 7. Without a space the word is cut at fit.
            for (size_t k = fit; k > lineStart; --k)
                if (m_text[k - 1] == L' ') {
                    cut = k;
                    break;
                }
            if (cut <= lineStart)
                cut = lineStart + 1;
            m_lines.push_back({lineStart, cut});
            lineStart = cut;
        }
        if (end == std::wstring::npos)
            break;
        // Skips the two units of "\r\n", which belong to no line.
        start = end + 2;
    }
}

void EditControl::caretPoint(Element* e, size_t pos, int& x, int& y) const
{
    const FontInfo& font = fontFor(e->style);
    const std::wstring text = shown();
    size_t line = 0;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (pos >= m_lines[i].start && pos <= m_lines[i].end) {
            line = i;
            if (pos < m_lines[i].end || i + 1 == m_lines.size() || m_lines[i + 1].start != m_lines[i].end)
                break;
        }
    if (m_lines.empty()) {
        x = y = 0;
        return;
    }
    const Line& l = m_lines[line];
    x = textWidth(font, std::wstring_view(text).substr(l.start, std::min(pos, l.end) - l.start));
    y = static_cast<int>(line) * font.height;
}

size_t EditControl::positionAt(Element* e, int x, int y) const
{
    const FontInfo& font = fontFor(e->style);
    const std::wstring text = shown();
    if (m_lines.empty())
        return 0;
    // Points above the first line or below the last are moved to the nearest one, so a drag
    // outside the box still finds a position.
    const int row = std::clamp(y / std::max(1, font.height), 0, static_cast<int>(m_lines.size()) - 1);
    const Line& l = m_lines[static_cast<size_t>(row)];
    size_t best = l.start;
    int bestDistance = 1 << 30;
    for (size_t pos = l.start; pos <= l.end; ++pos) {
        const int w = textWidth(font, std::wstring_view(text).substr(l.start, pos - l.start));
        const int d = std::abs(w - x);
        // Keeps the nearest character boundary, the earlier one on a tie, and stops once the text
        // has passed x. With characters 10 wide, x = 14 is 4 away from position 1 and 6 away from
        // position 2, so the result is 1.
        if (d < bestDistance) {
            bestDistance = d;
            best = pos;
        } else if (w > x) {
            break;
        }
    }
    return best;
}

void EditControl::keepCaretVisible(Element* e)
{
    const Box& b = e->box;
    const int w = b.w - b.border[1] - b.border[3] - b.padding[1] - b.padding[3];
    const int h = b.h - b.border[0] - b.border[2] - b.padding[0] - b.padding[2];
    // The width must be worked out as in paint and onMouse, or the three would disagree about the
    // lines. The huge width for the other kinds keeps their text on one line.
    wrap(e, m_kind == Kind::Area ? std::max(10, w - 2) : 1 << 30);
    int x = 0, y = 0;
    caretPoint(e, m_caret, x, y);
    if (m_kind == Kind::Area) {
        const int lh = fontFor(e->style).height;
        if (y < m_scrollY)
            m_scrollY = y;
        else if (y + lh > m_scrollY + h)
            m_scrollY = y + lh - h;
        m_scrollY = std::max(0, m_scrollY);
    } else {
        if (x < m_scrollX)
            m_scrollX = x;
        else if (x > m_scrollX + w - 2)
            m_scrollX = x - w + 2;
        m_scrollX = std::max(0, m_scrollX);
    }
}

void EditControl::paint(Element* e, HDC dc, const RECT& border, const RECT& content)
{
    const FontInfo& font = fontFor(e->style);
    const int width = content.right - content.left;
    wrap(e, m_kind == Kind::Area ? std::max(10, width - 2) : 1 << 30);
    const std::wstring text = shown();
    const bool focused = e->state & HL_STATE_FOCUS;
    const size_t selStart = std::min(m_caret, m_anchor), selEnd = std::max(m_caret, m_anchor);
    // RestoreDC at the end undoes the clip set next, which keeps scrolled text inside the content
    // box.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, content.left, content.top, content.right, content.bottom);
    const int lineH = font.height;
    int top = content.top - m_scrollY;
    // A single line is centred in the box: in a content height of 30, a line of 16 starts 7 down.
    if (m_kind != Kind::Area)
        top = content.top + std::max(0, (static_cast<int>(content.bottom - content.top) - lineH) / 2);
    const COLORREF color = e->style.color.rgb;
    // The hint shows only while the field is empty and without focus. In that case the loop over
    // the lines is skipped.
    const bool placeholder = m_text.empty() && e->hasAttribute("placeholder") && !focused;
    if (placeholder) {
        const std::wstring& hint = *e->attribute("placeholder");
        drawText(dc, content.left - m_scrollX, top, hint.c_str(), static_cast<int>(hint.size()), font.font,
                 RGB(150, 155, 163));
    }
    for (size_t i = 0; i < m_lines.size() && !placeholder; ++i) {
        const Line& l = m_lines[i];
        const int y = top + static_cast<int>(i) * lineH;
        if (y > content.bottom || y + lineH < content.top)
            continue;
        const int x = content.left - m_scrollX;
        drawText(dc, x, y, text.c_str() + l.start, static_cast<int>(l.end - l.start), font.font, color);
        // Selection over this line.
        const size_t a = std::max(selStart, l.start), b = std::min(selEnd, l.end);
        if (selStart != selEnd && a < b) {
            const int x0 = x + textWidth(font, std::wstring_view(text).substr(l.start, a - l.start));
            const int x1 = x0 + textWidth(font, std::wstring_view(text).substr(a, b - a));
            RECT r{x0, y, x1, y + lineH};
            fillRect(dc, r, focused ? RGB(59, 130, 246) : RGB(200, 205, 212));
            drawText(dc, x0, y, text.c_str() + a, static_cast<int>(b - a), font.font,
                     focused ? RGB(255, 255, 255) : color);
        }
    }
    if (focused && !readOnly(e)) {
        int cx = 0, cy = 0;
        caretPoint(e, m_caret, cx, cy);
        const int x = content.left - m_scrollX + cx;
        // For a single line the centred top is used as it is, so the caret matches the text.
        const int y = m_kind == Kind::Area ? top + cy : top;
        RECT caret{x, y, x + 1, y + lineH};
        fillRect(dc, caret, color);
    }
    RestoreDC(dc, saved);
    (void)border;
}

size_t EditControl::stepLeft(size_t pos) const
{
    if (pos == 0)
        return 0;
    // "\r\n" and a surrogate pair each count as one step, so the caret does not stop inside them:
    // in "a\r\nb" position 3 goes to 1.
    if (pos >= 2 && m_text[pos - 1] == L'\n' && m_text[pos - 2] == L'\r')
        return pos - 2;
    if (pos >= 2 && (m_text[pos - 1] & 0xFC00) == 0xDC00)
        return pos - 2;
    return pos - 1;
}

size_t EditControl::stepRight(size_t pos) const
{
    if (pos >= m_text.size())
        return m_text.size();
    if (m_text[pos] == L'\r' && pos + 1 < m_text.size() && m_text[pos + 1] == L'\n')
        return pos + 2;
    if ((m_text[pos] & 0xFC00) == 0xD800 && pos + 1 < m_text.size())
        return pos + 2;
    return pos + 1;
}

size_t EditControl::wordLeft(size_t pos) const
{
    // Skips the gap first and then the word, landing on the word's start: from the end of "one two
    // " it goes from 8 to 4.
    while (pos > 0 && !isWordChar(m_text[pos - 1]))
        --pos;
    while (pos > 0 && isWordChar(m_text[pos - 1]))
        --pos;
    return pos;
}

size_t EditControl::wordRight(size_t pos) const
{
    // Skips the rest of the word and then the gap, so it lands on the start of the next word: in
    // "one two" 0 goes to 4.
    while (pos < m_text.size() && isWordChar(m_text[pos]))
        ++pos;
    while (pos < m_text.size() && !isWordChar(m_text[pos]))
        ++pos;
    return pos;
}

void EditControl::changed(View& view, Element* e)
{
    // The old lines no longer fit the text, so they are dropped before the caret is scrolled into
    // view. The event goes last, so that a handler already finds the new text and caret.
    m_wrapWidth = -1;
    keepCaretVisible(e);
    view.invalidateContent(e);
    view.sendBehaviorEvent(e, HL_EDIT_VALUE_CHANGED, e, 0);
}

void EditControl::replaceSelection(View& view, Element* e, std::wstring_view with, bool notify)
{
    // A copy is taken because the filters below shorten it. They run before the length limit, so
    // characters that are dropped use up no room.
    std::wstring insert(with);
    if (m_kind != Kind::Area)
        std::erase_if(insert, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    if (m_kind == Kind::Number)
        std::erase_if(insert, [](wchar_t c) { return !(c >= L'0' && c <= L'9') && c != L'-'; });
    const size_t a = std::min(m_caret, m_anchor), b = std::max(m_caret, m_anchor);
    if (const std::wstring* max = e->attribute("maxlength")) {
        const int limit = readInt(*max);
        // A "maxlength" that is missing, zero, negative or not a number sets no limit. The
        // selected text does not count, as it is about to go: with a limit of 5, four characters
        // and two of them selected, there is room for 3.
        if (limit > 0) {
            const size_t room = static_cast<size_t>(limit) > m_text.size() - (b - a)
                                    ? static_cast<size_t>(limit) - (m_text.size() - (b - a))
                                    : 0;
            if (insert.size() > room)
                insert.resize(room);
        }
    }
    // Nothing to insert and nothing selected means no change and no event. An empty insert with a
    // selection deletes it, which is how Backspace and Delete work.
    if (insert.empty() && a == b)
        return;
    if (secret()) {
        // Grown by hand, so that no storage is let go before it is zeroed; a shorter text leaves nothing behind it.
        const size_t size = m_text.size() - (b - a) + insert.size();
        if (size > m_text.capacity()) {
            std::wstring grown;
            // Doubling the capacity keeps this copying rare when characters are typed one by one.
            grown.reserve(std::max(size, 2 * m_text.capacity()));
            grown.assign(m_text);
            // m_text is zeroed before reserve, because reserve releases the old storage. The
            // replace below then fits into the new capacity and allocates nothing.
            wipe(m_text);
            m_text.reserve(grown.capacity());
            m_text.assign(grown);
            wipe(grown);
        }
        m_text.replace(a, b - a, insert);
        zeroSpare(m_text);
    } else {
        m_text.replace(a, b - a, insert);
    }
    m_caret = m_anchor = a + insert.size();
    if (secret())
        wipe(insert);
    if (notify)
        changed(view, e);
}

bool EditControl::onMouse(View& view, Element* e, HL_MOUSE_PARAMS& p)
{
    const UINT cmd = p.cmd & 0xFF;
    const Box& b = e->box;
    // Turns the position in the element's box into one in the scrolled text, by taking off border
    // and padding and adding the scroll offset.
    const int x = p.pos.x - b.border[3] - b.padding[3] + m_scrollX;
    int y = p.pos.y - b.border[0] - b.padding[0] + m_scrollY;
    if (m_kind != Kind::Area)
        y = 0;
    wrap(e, m_kind == Kind::Area ? std::max(10, b.w - b.border[1] - b.border[3] - b.padding[1] - b.padding[3] - 2)
                                 : 1 << 30);
    if (cmd == HL_MOUSE_DOWN && p.buttons == HL_MAIN_MOUSE_BUTTON) {
        m_caret = positionAt(e, x, y);
        // With Shift the anchor stays, so the press extends the selection to the new caret.
        if (!(p.keys & HL_SHIFT_KEY_PRESSED))
            m_anchor = m_caret;
        m_dragging = true;
        view.invalidate(e);
        return true;
    }
    if (cmd == HL_MOUSE_DOWN)
        return true;
    if (cmd == HL_MOUSE_MOVE && m_dragging && (p.buttons & HL_MAIN_MOUSE_BUTTON)) {
        m_caret = positionAt(e, x, y);
        keepCaretVisible(e);
        view.invalidate(e);
        return true;
    }
    if (cmd == HL_MOUSE_UP) {
        m_dragging = false;
        // Ends the drag but leaves the release unhandled, so others can still see it.
        return false;
    }
    if (cmd == HL_MOUSE_DCLICK && p.buttons == HL_MAIN_MOUSE_BUTTON) {
        // Selects the word at the caret. The added 1 keeps a caret just before a word from
        // reaching the previous one: in "one two" caret 4 gives anchor 4, not 0, and the loop
        // below moves the caret to 7.
        m_anchor = wordLeft(std::min(m_caret + 1, m_text.size()));
        if (m_anchor > m_caret)
            m_anchor = m_caret;
        size_t end = m_caret;
        while (end < m_text.size() && isWordChar(m_text[end]))
            ++end;
        m_caret = end;
        view.invalidate(e);
        return true;
    }
    if (cmd == HL_MOUSE_WHEEL && m_kind == Kind::Area) {
        const short delta = static_cast<short>(p.buttons >> 16);
        const int lh = fontFor(e->style).height;
        const int total = static_cast<int>(m_lines.size()) * lh;
        const int view_h = b.h - b.border[0] - b.border[2] - b.padding[0] - b.padding[2];
        // One wheel notch moves three lines: with a line height of 16, a delta of 120 scrolls up
        // by 48. The result stays between 0 and the last full view of the text.
        m_scrollY = std::clamp(m_scrollY - delta * lh * 3 / WHEEL_DELTA, 0, std::max(0, total - view_h));
        view.invalidate(e);
        return true;
    }
    return false;
}

bool EditControl::onKey(View& view, Element* e, HL_KEY_PARAMS& p)
{
    const UINT cmd = p.cmd & 0xFF;
    const bool ctrl = p.keys & HL_CONTROL_KEY_PRESSED;
    const bool shift = p.keys & HL_SHIFT_KEY_PRESSED;
    const bool ro = readOnly(e);
    if (cmd == HL_KEY_CHAR) {
        const wchar_t c = static_cast<wchar_t>(p.keyCode);
        if (c < 0x20 || c == 0x7F) {
            // Enter in a text area breaks the line; other control characters (Ctrl+Backspace is 0x7F) insert
            // nothing.
            if (c == L'\r' && m_kind == Kind::Area && !ro) {
                replaceSelection(view, e, L"\r\n", true);
                return true;
            }
            // Enter, Escape and Tab are left for others to handle; the remaining control
            // characters are swallowed.
            return c != L'\r' && c != 0x1B && c != L'\t';
        }
        // Ctrl with a letter is a command, not text. Ctrl together with Alt is let through,
        // because Windows reports AltGr that way and many layouts type characters with it.
        if (ctrl && !(p.keys & HL_ALT_KEY_PRESSED))
            return true;
        if (ro)
            return true;
        const wchar_t s[2] = {c, 0};
        replaceSelection(view, e, std::wstring_view(s, 1), true);
        return true;
    }
    if (cmd != HL_KEY_DOWN)
        return false;
    // Movement keys only choose a target here; caret, anchor and scrolling are then updated in one
    // place below. The editing keys leave through the default case and are handled by the second
    // switch.
    size_t target = m_caret;
    bool move = true;
    const size_t selStart = std::min(m_caret, m_anchor), selEnd = std::max(m_caret, m_anchor);
    switch (p.keyCode) {
    case VK_LEFT:
        // Without Shift or Ctrl, an arrow key on a selection drops it and goes to its edge instead
        // of moving one step from the caret.
        target = ctrl ? wordLeft(m_caret) : (!shift && selStart != selEnd ? selStart : stepLeft(m_caret));
        break;
    case VK_RIGHT:
        target = ctrl ? wordRight(m_caret) : (!shift && selStart != selEnd ? selEnd : stepRight(m_caret));
        break;
    case VK_HOME:
        if (ctrl || m_kind != Kind::Area) {
            target = 0;
        } else {
            keepCaretVisible(e);
            for (const Line& l : m_lines)
                if (m_caret >= l.start && m_caret <= l.end) {
                    target = l.start;
                    break;
                }
        }
        break;
    case VK_END:
        if (ctrl || m_kind != Kind::Area) {
            target = m_text.size();
        } else {
            keepCaretVisible(e);
            for (const Line& l : m_lines)
                if (m_caret >= l.start && m_caret <= l.end) {
                    target = l.end;
                    break;
                }
        }
        break;
    case VK_UP:
    case VK_DOWN: {
        // A single-line field has no use for these keys and leaves them unhandled.
        if (m_kind != Kind::Area)
            return false;
        keepCaretVisible(e);
        int x = 0, y = 0;
        caretPoint(e, m_caret, x, y);
        const int lh = fontFor(e->style).height;
        const int ny = y + (p.keyCode == VK_UP ? -lh : lh);
        if (ny < 0 || ny >= static_cast<int>(m_lines.size()) * lh)
            return true;
        // Aims at the middle of the neighbouring line, at the caret's present x: with lines of 16
        // and a caret at y = 32, Up gives 16 + 8 = 24, which is row 1.
        target = positionAt(e, x, ny + lh / 2);
        break;
    }
    default:
        move = false;
        break;
    }
    if (move) {
        m_caret = target;
        if (!shift)
            m_anchor = m_caret;
        keepCaretVisible(e);
        view.invalidate(e);
        return true;
    }
    switch (p.keyCode) {
    case VK_BACK:
        if (ctrl)
            return true; // the word deletion comes as the character 0x7F, which the host handles
        if (ro)
            return true;
        if (selStart == selEnd)
            m_anchor = stepLeft(m_caret);
        replaceSelection(view, e, L"", true);
        return true;
    case VK_DELETE:
        if (ro)
            return true;
        if (selStart == selEnd)
            m_anchor = ctrl ? wordRight(m_caret) : stepRight(m_caret);
        replaceSelection(view, e, L"", true);
        return true;
    case 'A':
        if (!ctrl)
            return false;
        m_anchor = 0;
        m_caret = m_text.size();
        view.invalidate(e);
        return true;
    case 'C':
    case VK_INSERT:
        if (!ctrl)
            return false;
        // A password is not copied, but the key still counts as handled. Copying works in a
        // read-only field, while cutting does not.
        if (m_kind != Kind::Password)
            copyToClipboard(view.hwnd, std::wstring_view(m_text).substr(selStart, selEnd - selStart));
        return true;
    case 'X':
        if (!ctrl)
            return false;
        if (m_kind != Kind::Password && !ro) {
            copyToClipboard(view.hwnd, std::wstring_view(m_text).substr(selStart, selEnd - selStart));
            replaceSelection(view, e, L"", true);
        }
        return true;
    case 'V':
        if (!ctrl)
            return false;
        if (!ro) {
            std::wstring pasted = pasteFromClipboard(view.hwnd);
            replaceSelection(view, e, pasted, true);
            if (secret())
                wipe(pasted);
        }
        return true;
    case VK_RETURN:
        // The break itself is inserted when Enter arrives as a character; here a text area only
        // claims the key.
        return m_kind == Kind::Area;
    default:
        return false;
    }
}

void EditControl::onFocus(View& view, Element* e, bool got)
{
    // Runs when focus is gained and when it is lost. The repaint is needed because caret, hint and
    // selection colour depend on the focus.
    m_dragging = false;
    view.invalidate(e);
}

bool EditControl::getValue(Element* e, HL_VALUE& value)
{
    if (m_kind == Kind::Number) {
        const std::wstring_view t = trim(m_text);
        bool digits = !t.empty();
        // Accepts digits with one minus sign in front. "12" and "-5" pass; an empty text, "-" and
        // "1-2" give HL_T_UNDEFINED, and the call still returns true.
        for (size_t i = 0; i < t.size(); ++i)
            if (!(t[i] >= L'0' && t[i] <= L'9') && !(i == 0 && t[i] == L'-'))
                digits = false;
        if (!digits || t == L"-") {
            value = HL_VALUE{HL_T_UNDEFINED, 0, 0, 0};
            return true;
        }
        // The number passes through UINT, so -5 is stored as 4294967291; setValue gets -5 back by
        // its cast to int.
        value = HL_VALUE{HL_T_INT, 0, static_cast<UINT_PTR>(static_cast<UINT>(readInt(t))), 0};
        return true;
    }
    const std::wstring& text = handOut();
    value = HL_VALUE{HL_T_STRING, static_cast<UINT>(text.size()), reinterpret_cast<UINT_PTR>(text.c_str()), 0};
    return true;
}

// Copies the text into valueScratch, so the pointer given to the caller does not move when m_text
// is edited. It holds until the next call of handOut, and where secret() holds also no longer than
// the next setText.
const std::wstring& EditControl::handOut()
{
    if (secret()) {
        wipe(valueScratch);
        valueScratch.reserve(m_text.size());
        valueScratch.assign(m_text);
    } else {
        valueScratch = m_text;
    }
    return valueScratch;
}

bool EditControl::setValue(Element* e, const HL_VALUE& value)
{
    std::wstring text;
    switch (value.t) {
    case HL_T_STRING:
        if (value.d) {
            const auto* chars = reinterpret_cast<const wchar_t*>(value.d);
            text.assign(chars, value.u);
            // The given length may count units after a terminating zero, so the text is cut at the
            // first one.
            const size_t zero = text.find(L'\0');
            if (zero != std::wstring::npos)
                text.resize(zero);
        }
        break;
    case HL_T_INT:
        text = std::to_wstring(static_cast<int>(value.d));
        break;
    case HL_T_FLOAT:
        // std::to_wstring writes six decimals, so 1.5 becomes "1.500000".
        text = std::to_wstring(value.r);
        break;
    case HL_T_BOOL:
        text = value.d ? L"true" : L"false";
        break;
    default:
        break;
    }
    if (m_kind != Kind::Area)
        std::erase_if(text, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    setText(text);
    return true;
}

HLDOM_RESULT EditControl::method(Element* e, HL_METHOD_PARAMS* params)
{
    // methodId tells which structure params really points to, so the two must match.
    switch (params->methodId) {
    case HL_TEXT_EDIT_GET_TEXT: {
        auto* p = reinterpret_cast<HL_TEXT_PARAMS*>(params);
        const std::wstring& text = handOut();
        p->text = text.c_str();
        p->length = static_cast<UINT>(text.size());
        return HLDOM_OK;
    }
    case HL_TEXT_EDIT_SET_TEXT: {
        auto* p = reinterpret_cast<HL_TEXT_PARAMS*>(params);
        std::wstring text = p->text ? std::wstring(p->text, p->length) : std::wstring();
        const size_t zero = text.find(L'\0');
        if (zero != std::wstring::npos)
            text.resize(zero);
        setText(text);
        if (View* v = View::ofElement(e))
            v->invalidate(e);
        return HLDOM_OK;
    }
    case HL_TEXT_EDIT_GET_SELECTION: {
        auto* p = reinterpret_cast<HL_SELECTION_PARAMS*>(params);
        // start is the anchor and end the caret, so start is the larger one after a selection made
        // backwards.
        p->start = static_cast<UINT>(m_anchor);
        p->end = static_cast<UINT>(m_caret);
        return HLDOM_OK;
    }
    case HL_TEXT_EDIT_SET_SELECTION: {
        auto* p = reinterpret_cast<HL_SELECTION_PARAMS*>(params);
        // Indexes past the end are pulled back to it: in a text of 4, a range of 2 to 100 becomes
        // 2 to 4. The substr and replace calls elsewhere throw on a start beyond the text.
        m_anchor = std::min<size_t>(p->start, m_text.size());
        m_caret = std::min<size_t>(p->end, m_text.size());
        if (View* v = View::ofElement(e)) {
            keepCaretVisible(e);
            v->invalidate(e);
        }
        return HLDOM_OK;
    }
    case HL_TEXT_EDIT_REPLACE_SELECTION: {
        auto* p = reinterpret_cast<HL_TEXT_PARAMS*>(params);
        if (View* v = View::ofElement(e))
            replaceSelection(*v, e, p->text ? std::wstring_view(p->text, p->length) : std::wstring_view(), false);
        return HLDOM_OK;
    }
    case HL_IS_EMPTY: {
        // Looks at the stored text, so a field that shows its placeholder counts as empty.
        reinterpret_cast<HL_IS_EMPTY_PARAMS*>(params)->isEmpty = m_text.empty();
        return HLDOM_OK;
    }
    default:
        return HLDOM_OK_NOT_HANDLED;
    }
}

} // namespace hl
