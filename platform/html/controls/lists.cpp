// Selection lists (a "select" with rows, a "widget type=select") and drop-down selects with their list of choices
// drawn over the page while open.
#include "platform/html/api/view.h"
#include "platform/html/base/text.h"
#include "platform/html/controls/controls.h"
#include "platform/html/paint/paint.h"

#include <algorithm>

namespace hl {

// Finds the options inside a select and lets the user choose among them, either in a list of rows
// or in a drop-down with a popup. The choice is not kept in the controls: it lives in the state
// bits of the option elements, so every query walks the element tree again. Input ends in a
// control's select, which moves those bits through makeCurrent and then sends the selection event.
// Setting a value from code calls makeCurrent directly and sends no event. The drop-down adds
// state of its own for the open popup, and its painting, hit testing and keys share one numbering
// of the choices.
void collectOptions(Element* e, std::vector<Element*>& out, int depth)
{
    // Bounds the recursion: containers nested more than 16 levels below the starting depth
    // contribute no options.
    if (depth > 16)
        return;
    // Options come out in document order. Only the listed containers are searched, so an option
    // inside another kind of element, a table for instance, is not found, and nothing is looked
    // for inside an option itself.
    for (Element* child : e->children()) {
        if (child->isText())
            continue;
        if (child->tag() == "option")
            out.push_back(child);
        else if (child->tag() == "optgroup" || child->tag() == "popup" || child->tag() == "div" ||
                 child->tag() == "ul" || child->tag() == "li" || child->tag() == "span")
            collectOptions(child, out, depth + 1);
    }
}

// A value attribute wins even when it is empty; only an option without the attribute falls back to
// its trimmed text.
std::wstring optionValue(const Element* option)
{
    if (const std::wstring* v = option->attribute("value"))
        return *v;
    return std::wstring(trim(option->innerText()));
}

namespace {

// The row under the pointer in an open list: white text on it reads on a light list and on a dark one.
constexpr COLORREF kHotChoice = RGB(59, 130, 246);

// `over` with `percent` of `top` laid on it.
COLORREF mix(COLORREF over, COLORREF top, int percent)
{
    // Integer arithmetic per channel, truncating toward zero. With under 255, above 59 and percent
    // 20, the step is -196 * 20 / 100 = -39, giving 216.
    const auto part = [percent](int under, int above) { return under + (above - under) * percent / 100; };
    return RGB(part(GetRValue(over), GetRValue(top)), part(GetGValue(over), GetGValue(top)),
               part(GetBValue(over), GetBValue(top)));
}

// Turns a translucent colour into the solid one it would look like on `under`. Alpha is reduced to
// whole percents first, so 128 becomes 50; an invisible colour leaves `under` as it is.
COLORREF opaqueOver(const Color& color, COLORREF under)
{
    return color.visible() ? mix(under, color.rgb, color.alpha * 100 / 255) : under;
}

// An element counts as disabled when it or any ancestor is, so disabling a group or the whole
// select disables every option within.
bool enabled(const Element* e)
{
    for (; e; e = e->parent())
        if (e->state & HL_STATE_DISABLED)
            return false;
    return true;
}

// Accepts digits with an optional leading minus, after trimming: "-5" passes, while "-", "+5",
// "1.5" and empty text do not.
bool isInteger(std::wstring_view v)
{
    v = trim(v);
    if (v.empty())
        return false;
    for (size_t i = 0; i < v.size(); ++i)
        if (!(v[i] >= L'0' && v[i] <= L'9') && !(i == 0 && v[i] == L'-' && v.size() > 1))
            return false;
    return true;
}

// Climbs from the element that was hit, which may be nested inside an option, and stops before the
// list itself. Null means the hit was on no option.
Element* optionOf(Element* list, Element* target)
{
    for (Element* e = target; e && e != list; e = e->parent())
        if (e->tag() == "option")
            return e;
    return nullptr;
}

// The current option takes precedence over a checked one. The second pass matters for options that
// are only marked as checked, and it returns the first of them in document order.
Element* currentOf(Element* list)
{
    std::vector<Element*> options;
    collectOptions(list, options);
    for (Element* o : options)
        if (o->state & HL_STATE_CURRENT)
            return o;
    for (Element* o : options)
        if (o->state & HL_STATE_CHECKED)
            return o;
    return nullptr;
}

// Moves the current mark to `option` and leaves the mark on no other option of the list. A null
// `option` just clears. No event is sent here; callers that act for the user do that themselves.
void makeCurrent(View& view, Element* list, Element* option, bool multiple, bool toggle)
{
    std::vector<Element*> options;
    collectOptions(list, options);
    for (Element* o : options) {
        if (o == option)
            continue;
        // With multiple selection the other options lose only the current mark and keep their
        // checks; with single selection both go.
        UINT clear = HL_STATE_CURRENT;
        if (!multiple)
            clear |= HL_STATE_CHECKED;
        if (o->state & clear)
            view.setState(o, 0, clear, false);
    }
    // A toggle makes the option current and flips its check: a checked option ends up current but
    // unchecked. Without the toggle it always ends up checked.
    if (option) {
        if (multiple && toggle)
            view.setState(option, HL_STATE_CURRENT | ((option->state & HL_STATE_CHECKED) ? 0 : HL_STATE_CHECKED),
                          (option->state & HL_STATE_CHECKED) ? HL_STATE_CHECKED : 0, false);
        else
            view.setState(option, HL_STATE_CURRENT | HL_STATE_CHECKED, 0, false);
    }
    view.updateNow();
    view.invalidate(list);
}

// Scrolls by the least amount that shows the option, and does nothing for a list that does not
// scroll or when either position is unavailable.
void scrollIntoView(View& view, Element* list, Element* option)
{
    if (!option || !list->style.scrolls())
        return;
    int lx = 0, ly = 0, ox = 0, oy = 0;
    if (!elementRect(list, lx, ly, false) || !elementRect(option, ox, oy, false))
        return;
    // The option's offset from the inside of the list's top border, in the same coordinates as
    // scrollY. For top 120, option height 20, view height 100 and scrollY 0, the bottom at 140 is
    // beyond 100, so scrollY becomes 40.
    const int top = oy - ly - list->box.border[0];
    const int viewH = list->box.h - list->box.border[0] - list->box.border[2];
    if (top < list->box.scrollY)
        list->box.scrollY = std::max(0, top);
    else if (top + option->box.h > list->box.scrollY + viewH)
        list->box.scrollY = top + option->box.h - viewH;
    view.scrolled(list);
}

// The list of rows. Its options are ordinary child elements, so there is no painting here, and the
// only field is the selection mode.
class ListControl : public Control {
public:
    explicit ListControl(bool multiple) : m_multiple(multiple) {}
    UINT type() const override { return m_multiple ? HL_CTL_SELECT_MULTIPLE : HL_CTL_SELECT_SINGLE; }
    bool focusable(Element* e) const override { return true; }

    bool onPress(View& view, Element* e, Element* target, UINT buttons) override
    {
        // A press beside the options is reported as unhandled. One on a disabled option, or in a
        // disabled list, is swallowed without any change.
        Element* option = optionOf(e, target);
        if (!option || !enabled(option) || !enabled(e))
            return option != nullptr;
        // The toggle has an effect only with multiple selection, where a press with the main
        // button alone flips the check.
        select(view, e, option, buttons == HL_MAIN_MOUSE_BUTTON);
        return true;
    }
    // Claims presses and double clicks but changes nothing; choosing a row is the work of onPress.
    bool onMouse(View& view, Element* e, HL_MOUSE_PARAMS& p) override
    {
        const UINT cmd = p.cmd & 0xFF;
        return cmd == HL_MOUSE_DOWN || cmd == HL_MOUSE_DCLICK;
    }
    bool onKey(View& view, Element* e, HL_KEY_PARAMS& p) override
    {
        if ((p.cmd & 0xFF) != HL_KEY_DOWN)
            return false;
        std::vector<Element*> options;
        collectOptions(e, options);
        // Keys step over disabled and hidden options, so the indexes below count only the rows
        // that can be reached.
        std::erase_if(options, [](Element* o) { return !enabled(o) || !o->box.displayed; });
        if (options.empty())
            return false;
        Element* current = currentOf(e);
        auto at = std::find(options.begin(), options.end(), current);
        // -1 stands for no current option, or for one that was filtered out above. Up then starts
        // at the last row and Down at the first.
        const int index = at == options.end() ? -1 : static_cast<int>(at - options.begin());
        const int count = static_cast<int>(options.size());
        int next;
        switch (p.keyCode) {
        case VK_UP:
            next = index < 0 ? count - 1 : std::max(0, index - 1);
            break;
        case VK_DOWN:
            next = index < 0 ? 0 : std::min(count - 1, index + 1);
            break;
        case VK_HOME:
            next = 0;
            break;
        case VK_END:
            next = count - 1;
            break;
        // Page keys move eight rows whatever the list's height, clamped at both ends: from row 3
        // of 10, Page Down goes to row 9.
        case VK_PRIOR:
            next = std::max(0, index - 8);
            break;
        case VK_NEXT:
            next = std::min(count - 1, std::max(0, index) + 8);
            break;
        case VK_SPACE:
            // Space flips the check of the current option, the one way to uncheck from the
            // keyboard. In a single-selection list the key is left unhandled.
            if (m_multiple && current) {
                select(view, e, current, true);
                return true;
            }
            return false;
        default:
            return false;
        }
        // At either end the key is still consumed, but with no move there is no event. In a
        // multiple list, moving checks the row reached and keeps the earlier checks.
        if (next != index)
            select(view, e, options[static_cast<size_t>(next)], false);
        return true;
    }
    void onFocus(View& view, Element* e, bool got) override
    {
        // A list that takes the focus has a current option, so that Up, Down and Enter work from the start.
        if (!got || currentOf(e))
            return;
        std::vector<Element*> options;
        collectOptions(e, options);
        for (Element* o : options)
            if (enabled(o)) {
                // The first enabled option is taken through makeCurrent and not through select, so
                // merely gaining the focus sends no selection event.
                makeCurrent(view, e, o, m_multiple, false);
                return;
            }
    }
    bool getValue(Element* e, HL_VALUE& value) override
    {
        // Lists give strings, also for numeric values: a nick may be a number.
        Element* current = currentOf(e);
        // The returned value points into valueScratch, so the characters last only until that
        // string is next changed.
        valueScratch = current ? optionValue(current) : std::wstring();
        value = HL_VALUE{HL_T_STRING, static_cast<UINT>(valueScratch.size()),
                         reinterpret_cast<UINT_PTR>(valueScratch.c_str()), 0};
        return true;
    }
    bool setValue(Element* e, const HL_VALUE& value) override
    {
        std::wstring wanted;
        // The string is taken by its length in value.u, without relying on a terminator. An
        // integer is compared as its decimal text.
        if (value.t == HL_T_STRING && value.d)
            wanted.assign(reinterpret_cast<const wchar_t*>(value.d), value.u);
        else if (value.t == HL_T_INT)
            wanted = std::to_wstring(static_cast<int>(value.d));
        std::vector<Element*> options;
        collectOptions(e, options);
        Element* found = nullptr;
        // The first match wins when several options share a value. With no match `found` stays
        // null, and makeCurrent then clears the current option.
        for (Element* o : options)
            if (optionValue(o) == wanted) {
                found = o;
                break;
            }
        if (View* v = View::ofElement(e)) {
            makeCurrent(*v, e, found, m_multiple, false);
            scrollIntoView(*v, e, found);
        }
        return true;
    }

private:
    void select(View& view, Element* list, Element* option, bool toggle)
    {
        // Both elements are held for the whole call, because updating the view and running event
        // handlers can change the document while they are still in use.
        Hold holdList(list), holdOption(option);
        // Must be worked out before makeCurrent, which sets the very bit tested here. Choosing the
        // current row again sends no event, except for a toggle, which always changes a check.
        const bool changed = !(option->state & HL_STATE_CURRENT) || (m_multiple && toggle);
        makeCurrent(view, list, option, m_multiple, toggle);
        scrollIntoView(view, list, option);
        if (changed && !view.destroyed)
            view.sendBehaviorEvent(list, HL_SELECT_SELECTION_CHANGED, option, 0);
    }
    bool m_multiple;
};

// A select that shows its current choice and opens the others as a popup. The open state is held
// in three places, m_open, the view's openDropdown and the element's popup state bit, which open
// and close change together.
class DropdownControl : public Control {
public:
    UINT type() const override { return HL_CTL_DD_SELECT; }
    bool focusable(Element* e) const override { return true; }
    bool ownsContent() const override { return true; }
    bool intrinsicSize(Element* e, int& width, int& height) override
    {
        const FontInfo& font = fontFor(e->style);
        std::vector<Element*> options;
        collectOptions(e, options);
        // Wide enough for the widest option in that option's own font, disabled ones included, so
        // the box need not change width with the choice. 40 is the minimum, also for a select
        // without options.
        width = 40;
        for (Element* o : options)
            width = std::max(width, textWidth(fontFor(o->style), trim(o->innerText())));
        height = font.height;
        return true;
    }
    void paint(Element* e, HDC dc, const RECT& border, const RECT& content) override
    {
        // An empty border rectangle is the signal to paint the popup in place of the select's own
        // box.
        if (border.right == border.left && border.bottom == border.top) {
            paintPopup(e, dc, content);
            return;
        }
        const FontInfo& font = fontFor(e->style);
        Element* current = currentOf(e);
        // The clip keeps long text inside the content area. It is undone before the arrow is
        // drawn, since the arrow is placed from the border edge and may lie outside that area.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, content.left, content.top, content.right, content.bottom);
        if (current) {
            const std::wstring text(trim(current->innerText()));
            const int y = content.top + (static_cast<int>(content.bottom - content.top) - font.height) / 2;
            drawText(dc, content.left, y, text.c_str(), static_cast<int>(text.size()), font.font, e->style.color.rgb);
        }
        RestoreDC(dc, saved);
        // The arrow at the right.
        const int cx = border.right - e->box.border[1] - 11, cy = (border.top + border.bottom) / 2;
        HPEN pen = CreatePen(PS_SOLID, 2, enabled(e) ? RGB(90, 98, 110) : RGB(180, 185, 192));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, cx - 4, cy - 2, nullptr);
        LineTo(dc, cx, cy + 2);
        LineTo(dc, cx + 4, cy - 2);
        // The pen has to be deselected before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    bool onMouse(View& view, Element* e, HL_MOUSE_PARAMS& p) override
    {
        const UINT cmd = p.cmd & 0xFF;
        if (view.openDropdown == e && cmd == HL_MOUSE_DOWN && p.target == toHandle(e) && m_open) {
            // A press while open: on a choice selects it; anywhere else closes.
            const int index = choiceAt(e, p.posView.x, p.posView.y);
            close(view, e);
            if (index >= 0) {
                std::vector<Element*> options = choices(e);
                // choiceAt works from geometry alone and can name a row that does not exist. With
                // three rows of 20 pixels the popup is 62 high, and its last pixel line gives 60 /
                // 20 = 3, one past the end.
                if (index < static_cast<int>(options.size()))
                    select(view, e, options[static_cast<size_t>(index)]);
                return true;
            }
            // The popup is closed by now. A press on the select's own box is claimed, so that it
            // only closes and does not open again; a press elsewhere is reported as unhandled.
            int x = 0, y = 0;
            elementRect(e, x, y, true);
            return p.posView.x >= x && p.posView.y >= y && p.posView.x < x + e->box.w && p.posView.y < y + e->box.h;
        }
        // Only the main button alone opens or closes. Other presses fall through to the end, where
        // they are claimed without effect.
        if (cmd == HL_MOUSE_DOWN && p.buttons == HL_MAIN_MOUSE_BUTTON) {
            if (!enabled(e))
                return true;
            if (m_open)
                close(view, e);
            else
                open(view, e);
            return true;
        }
        if (cmd == HL_MOUSE_MOVE && m_open) {
            const int index = choiceAt(e, p.posView.x, p.posView.y);
            // Repaints only when the pointer enters another row. Outside the popup the index is
            // -1, which removes the highlight.
            if (index != m_hot) {
                m_hot = index;
                view.invalidateAll();
            }
        }
        return cmd == HL_MOUSE_DOWN;
    }
    bool onKey(View& view, Element* e, HL_KEY_PARAMS& p) override
    {
        if ((p.cmd & 0xFF) != HL_KEY_DOWN)
            return false;
        std::vector<Element*> options = choices(e);
        if (options.empty())
            return false;
        Element* current = currentOf(e);
        auto at = std::find(options.begin(), options.end(), current);
        int index = at == options.end() ? -1 : static_cast<int>(at - options.begin());
        const int count = static_cast<int>(options.size());
        // While open, the arrows move only the highlight; the selection changes, and its event
        // goes out, on Enter or Space. Without a highlight the arrows start from the current
        // choice.
        if (m_open) {
            switch (p.keyCode) {
            case VK_UP:
                m_hot = std::max(0, (m_hot < 0 ? index : m_hot) - 1);
                break;
            case VK_DOWN:
                m_hot = std::min(count - 1, (m_hot < 0 ? index : m_hot) + 1);
                break;
            case VK_RETURN:
            case VK_SPACE:
                // close leaves m_hot alone, so the highlighted row can still be read afterwards.
                // The range check covers a missing highlight as well as a row past the end.
                close(view, e);
                if (m_hot >= 0 && m_hot < count)
                    select(view, e, options[static_cast<size_t>(m_hot)]);
                return true;
            case VK_ESCAPE:
            case VK_TAB:
                close(view, e);
                // Both keys close without choosing, but Tab is reported as unhandled so that it
                // can still move the focus.
                return p.keyCode == VK_ESCAPE;
            default:
                return true;
            }
            view.invalidateAll();
            return true;
        }
        // While closed, the arrows, Home and End choose at once without showing the popup. Without
        // a current choice the index is -1, and both Up and Down arrive at the first one.
        switch (p.keyCode) {
        case VK_UP:
            index = std::max(0, index - 1);
            break;
        case VK_DOWN:
            if (p.keys & HL_ALT_KEY_PRESSED) {
                open(view, e);
                return true;
            }
            index = std::min(count - 1, index + 1);
            break;
        case VK_HOME:
            index = 0;
            break;
        case VK_END:
            index = count - 1;
            break;
        case VK_F4:
        case VK_SPACE:
            open(view, e);
            return true;
        default:
            return false;
        }
        // Reaching the option that is already current, as at either end, consumes the key but
        // sends no event.
        if (index >= 0 && options[static_cast<size_t>(index)] != current)
            select(view, e, options[static_cast<size_t>(index)]);
        return true;
    }
    void onFocus(View& view, Element* e, bool got) override
    {
        // Losing the focus closes the popup and drops the highlight without selecting it.
        if (!got && m_open)
            close(view, e);
    }
    bool getValue(Element* e, HL_VALUE& value) override
    {
        Element* current = currentOf(e);
        const std::wstring v = current ? optionValue(current) : std::wstring();
        // The type depends on all the options together: values "1" and "2" give integers, but one
        // more option with "auto" makes every result a string. With nothing current the result is
        // a string too.
        if (integers(e) && current) {
            // Going through UINT keeps a negative number in the low 32 bits: -1 is stored as
            // 0xFFFFFFFF, without sign extension on 64-bit builds. setValue casts back to int.
            value = HL_VALUE{HL_T_INT, 0, static_cast<UINT_PTR>(static_cast<UINT>(readInt(v))), 0};
            return true;
        }
        valueScratch = v;
        value = HL_VALUE{HL_T_STRING, static_cast<UINT>(valueScratch.size()),
                         reinterpret_cast<UINT_PTR>(valueScratch.c_str()), 0};
        return true;
    }
    bool setValue(Element* e, const HL_VALUE& value) override
    {
        std::wstring wanted;
        if (value.t == HL_T_STRING && value.d)
            wanted.assign(reinterpret_cast<const wchar_t*>(value.d), value.u);
        else if (value.t == HL_T_INT)
            wanted = std::to_wstring(static_cast<int>(value.d));
        Element* found = nullptr;
        // Only enabled options can be found. An integer also matches by number, so 7 finds an
        // option written as "07". Without a match the current choice is cleared, and in either
        // case no event is sent.
        for (Element* o : choices(e))
            if (optionValue(o) == wanted || (value.t == HL_T_INT && isInteger(optionValue(o)) &&
                                             readInt(optionValue(o)) == static_cast<int>(value.d))) {
                found = o;
                break;
            }
        if (View* v = View::ofElement(e))
            makeCurrent(*v, e, found, false, false);
        return true;
    }

    // An empty rectangle while closed.
    RECT popupArea(Element* e) const override { return m_open ? popupRect(e) : RECT{}; }
    void closePopup(View& view, Element* e) override
    {
        if (m_open)
            close(view, e);
    }

private:
    // The enabled options in document order, collected afresh on each call. m_hot, m_first and the
    // result of choiceAt are indexes into this list, not into all the options.
    static std::vector<Element*> choices(Element* e)
    {
        std::vector<Element*> options;
        collectOptions(e, options);
        std::erase_if(options, [](Element* o) { return !enabled(o); });
        return options;
    }
    // Looks at the value attribute alone: an option without one makes the answer false even if its
    // text is a number. Disabled options count, and a select without options is not numeric.
    static bool integers(Element* e)
    {
        std::vector<Element*> options;
        collectOptions(e, options);
        if (options.empty())
            return false;
        for (Element* o : options) {
            const std::wstring* v = o->attribute("value");
            if (!v || !isInteger(*v))
                return false;
        }
        return true;
    }
    RECT popupRect(Element* e) const
    {
        int x = 0, y = 0;
        elementRect(e, x, y, true);
        const FontInfo& font = fontFor(e->style);
        const int rows = static_cast<int>(choices(e).size());
        // choiceAt and paintPopup use the same row height; if one of them changed alone, presses
        // would land on other rows than those drawn.
        const int rowH = font.height + 6;
        // At most ten rows, plus one pixel of frame above and below. With a font height of 16 a
        // row is 22, so twelve choices give 10 * 22 + 2 = 222.
        const SIZE size{std::max(e->box.w, 60), std::min(rows, 10) * rowH + 2};
        View* view = View::ofElement(e);
        const RECT anchor{x, y, x + e->box.w, y + e->box.h};
        // The view decides the place when there is one; otherwise the popup goes directly below
        // the box.
        return view ? view->placePopup(anchor, size) : RECT{x, y + e->box.h, x + size.cx, y + e->box.h + size.cy};
    }
    int choiceAt(Element* e, int x, int y) const
    {
        const RECT r = popupRect(e);
        const POINT pt{x, y};
        if (!PtInRect(&r, pt))
            return -1;
        const int rowH = fontFor(e->style).height + 6;
        // Takes off the frame pixel, then adds the first visible row. With rows of 22 and m_first
        // 5, a point 50 below the top gives 49 / 22 = 2, so choice 7.
        return (y - r.top - 1) / rowH + m_first;
    }
    void paintPopup(Element* e, HDC dc, const RECT& area)
    {
        if (!m_open)
            return;
        const RECT r = popupRect(e);
        const FontInfo& font = fontFor(e->style);
        const int rowH = font.height + 6;
        // The list takes the select's own background and frame, so that it belongs to the page it opens on; a
        // select without an opaque background opens on white.
        const COLORREF background = opaqueOver(e->style.background, RGB(255, 255, 255));
        const Color& edge = e->style.borderColor[0];
        // A faint shadow, two pixels down and to the right. The list is drawn over it next, which
        // leaves only the right and bottom strips showing.
        fillRect(dc, {r.left + 2, r.top + 2, r.right + 2, r.bottom + 2}, RGB(0, 0, 0), 28);
        fillRect(dc, r, background);
        HBRUSH frame = CreateSolidBrush(edge.visible() ? opaqueOver(edge, background) : RGB(185, 192, 202));
        FrameRect(dc, &r, frame);
        DeleteObject(frame);
        const std::vector<Element*> options = choices(e);
        Element* current = currentOf(e);
        for (int i = 0; i < 10 && m_first + i < static_cast<int>(options.size()); ++i) {
            Element* o = options[static_cast<size_t>(m_first + i)];
            RECT row{r.left + 1, r.top + 1 + i * rowH, r.right - 1, r.top + 1 + (i + 1) * rowH};
            // The highlight wins over the tint of the current choice, and that wins over the
            // option's own background.
            const bool hot = m_first + i == m_hot;
            if (hot)
                fillRect(dc, row, kHotChoice);
            else if (o == current)
                fillRect(dc, row, mix(background, kHotChoice, 20));
            else if (o->style.background.visible())
                fillRect(dc, row, o->style.background.rgb, o->style.background.alpha);
            // Each choice in its own weight and colour, as the page styles its option.
            const std::wstring text(trim(o->innerText()));
            const FontInfo& own = fontFor(o->style);
            // Rows have the height of the select's font, so an option in another font is centred:
            // 12 against 16 moves it down by 2.
            drawText(dc, row.left + 6, row.top + 3 + (font.height - own.height) / 2, text.c_str(),
                     static_cast<int>(text.size()), own.font, hot ? RGB(255, 255, 255) : o->style.color.rgb);
        }
        (void)area;
    }
    void open(View& view, Element* e)
    {
        m_open = true;
        m_first = 0;
        const std::vector<Element*> options = choices(e);
        Element* current = currentOf(e);
        auto at = std::find(options.begin(), options.end(), current);
        m_hot = at == options.end() ? -1 : static_cast<int>(at - options.begin());
        // Scrolls so that the current choice is the last visible row: for index 14, m_first
        // becomes 5 and rows 5 to 14 show.
        if (m_hot >= 10)
            m_first = m_hot - 9;
        // openDropdown is what onMouse checks to treat a press as one on the open popup.
        view.openDropdown = e;
        e->state |= HL_STATE_OWNS_POPUP;
        view.showChoices(e, popupRect(e));
        view.invalidateAll();
    }
    // Ends the popup without choosing anything. m_hot and m_first keep their values until the next
    // open sets them again.
    void close(View& view, Element* e)
    {
        m_open = false;
        // Cleared only if it still names this select, so the record of another open drop-down
        // survives.
        if (view.openDropdown == e)
            view.openDropdown = nullptr;
        e->state &= ~HL_STATE_OWNS_POPUP;
        view.hideChoices();
        view.invalidateAll();
    }
    void select(View& view, Element* e, Element* option)
    {
        // Keeps both elements for the event, since makeCurrent updates the view first. Unlike the
        // list's select, this sends the event even when the option was already current, as when
        // the same choice is pressed again.
        Hold hold(e), holdOption(option);
        makeCurrent(view, e, option, false, false);
        if (!view.destroyed)
            view.sendBehaviorEvent(e, HL_SELECT_SELECTION_CHANGED, option, 0);
    }
    bool m_open = false;
    // The highlighted choice, or -1 for none. It is separate from the current option until the
    // user confirms it.
    int m_hot = -1;
    // The choice shown in the popup's top row.
    int m_first = 0;
};

} // namespace

// The control classes are local to this file, so callers get a list only as a Control that they
// own.
std::unique_ptr<Control> makeList(bool multiple)
{
    return std::make_unique<ListControl>(multiple);
}

std::unique_ptr<Control> makeDropdown()
{
    return std::make_unique<DropdownControl>();
}

} // namespace hl
