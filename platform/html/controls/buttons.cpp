// Push buttons, check boxes and radio buttons, as "button" or "input" elements. A check box or radio whose element
// has content shows that content as its label, to the right of the mark.
#include "platform/html/api/view.h"
#include "platform/html/base/text.h"
#include "platform/html/controls/controls.h"
#include "platform/html/paint/paint.h"

#include <algorithm>

namespace hl {

namespace {

// Draws and runs push buttons, check boxes and radio buttons. Input arrives in onMouse and onKey
// of ButtonControl, which decide whether it counts and then call the virtual activate;
// CheckControl overrides activate to change the checked state before it sends events. That state
// lives in the element's HL_STATE_CHECKED bit, not in the control, and painting, getValue and the
// radio grouping read it there. enabled walks from an element up through its parents, so one
// disabled ancestor disables the control.
bool enabled(const Element* e)
{
    for (; e; e = e->parent())
        if (e->state & HL_STATE_DISABLED)
            return false;
    return true;
}

class ButtonControl : public Control {
public:
    UINT type() const override { return HL_CTL_BUTTON; }
    bool focusable(Element* e) const override { return true; }
    bool intrinsicSize(Element* e, int& width, int& height) override
    {
        // Only an "input" is sized from its "value" text here. For other tags false is returned
        // and the outputs stay untouched, as such a button shows its children.
        if (e->tag() != "input")
            return false;
        const std::wstring* value = e->attribute("value");
        const FontInfo& font = fontFor(e->style);
        // Without a "value" the width is 0, but the height is still one line of the font.
        width = value ? textWidth(font, *value) : 0;
        height = font.height;
        return true;
    }
    bool ownsContent() const override { return false; }
    void paint(Element* e, HDC dc, const RECT& border, const RECT& content) override
    {
        if (e->tag() != "input")
            return;
        const std::wstring* value = e->attribute("value");
        if (!value)
            return;
        const FontInfo& font = fontFor(e->style);
        const int w = textWidth(font, *value);
        // Centres the text: in a content box 100 wide, text 40 wide starts 30 from the left. Text
        // wider than the box would give a negative offset, so it is held at 0 and the start of the
        // text stays in view.
        const int x = content.left + std::max(0, (static_cast<int>(content.right - content.left) - w) / 2);
        const int y = content.top + std::max(0, (static_cast<int>(content.bottom - content.top) - font.height) / 2);
        drawText(dc, x, y, value->c_str(), static_cast<int>(value->size()), font.font, e->style.color.rgb);
    }
    bool onMouse(View& view, Element* e, HL_MOUSE_PARAMS& p) override
    {
        const UINT cmd = p.cmd & 0xFF;
        // A disabled button still reports presses and releases as handled, so they go no further,
        // but it sends no event and does not arm itself.
        if (!enabled(e))
            return cmd == HL_MOUSE_DOWN || cmd == HL_MOUSE_UP;
        if (cmd == HL_MOUSE_DOWN) {
            // Only the main button arms the control; a press of another button is merely marked
            // handled.
            if (p.buttons == HL_MAIN_MOUSE_BUTTON) {
                m_pressed = true;
                view.sendBehaviorEvent(e, HL_BUTTON_PRESS, e, 0);
            }
            return true;
        }
        if (cmd == HL_MOUSE_UP && p.buttons == HL_MAIN_MOUSE_BUTTON) {
            const bool wasPressed = m_pressed;
            // Disarmed before the position is tested, so a release outside the button cannot leave
            // it armed for a later one.
            m_pressed = false;
            int x = 0, y = 0;
            elementRect(e, x, y, true);
            // The right and bottom edges are exclusive: with x = 10 and a width of 80, 89 is
            // inside and 90 is not.
            const bool over =
                p.posView.x >= x && p.posView.y >= y && p.posView.x < x + e->box.w && p.posView.y < y + e->box.h;
            // A click needs a press that began on this element or inside it and a release over it.
            // Dragging off and letting go cancels it.
            if (wasPressed && over && view.pressed && (view.pressed == e || e->isAncestorOf(view.pressed)))
                activate(view, e);
            return true;
        }
        return false;
    }
    bool onKey(View& view, Element* e, HL_KEY_PARAMS& p) override
    {
        if ((p.cmd & 0xFF) == HL_KEY_DOWN && p.keyCode == VK_SPACE && enabled(e)) {
            activate(view, e);
            return true;
        }
        return false;
    }
    // The one step that mouse and space bar share. Subclasses override it to change what a click
    // does, while the press logic above stays the same.
    virtual void activate(View& view, Element* e) { view.sendBehaviorEvent(e, HL_BUTTON_CLICK, e, 0); }

protected:
    bool m_pressed = false;
};

// Reuses the press and key handling of ButtonControl and replaces the drawing and activate. The
// m_radio flag picks the type, the shape of the mark and whether checking clears the rest of a
// group.
class CheckControl : public ButtonControl {
public:
    explicit CheckControl(bool radio) : m_radio(radio) {}
    UINT type() const override { return m_radio ? HL_CTL_RADIO : HL_CTL_CHECKBOX; }
    // Cancels the sizing inherited from ButtonControl, which would make an "input" as wide as its
    // "value" text, though that text is not drawn here.
    bool intrinsicSize(Element* e, int& width, int& height) override { return false; }
    void paint(Element* e, HDC dc, const RECT& border, const RECT& content) override
    {
        // A skin that draws its own mark with a picture keeps it.
        if (!e->style.backgroundImage.empty())
            return;
        const bool checked = e->state & HL_STATE_CHECKED;
        const bool on = enabled(e);
        const bool hover = e->state & HL_STATE_HOVER;
        const bool focused = e->state & HL_STATE_FOCUS;
        const FontInfo& font = fontFor(e->style);
        const int size = 14;
        // The mark sits at the left of the border box, centred on the first line of the label.
        const int left = border.left;
        int top;
        if (e->children().empty())
            top = border.top + std::max(0, (static_cast<int>(border.bottom - border.top) - size) / 2);
        else
            top = content.top + std::max(0, (font.height - size) / 2);
        const COLORREF accent = on ? RGB(59, 130, 246) : RGB(190, 196, 204);
        // Disabled is tested first, so a disabled box shows no hover or focus colour.
        const COLORREF edge = !on ? RGB(210, 214, 219) : focused || hover ? RGB(59, 130, 246) : RGB(150, 158, 170);
        const COLORREF face = on ? RGB(255, 255, 255) : RGB(243, 244, 246);
        if (m_radio) {
            HRGN outer = CreateEllipticRgn(left, top, left + size + 1, top + size + 1);
            HBRUSH edgeBrush = CreateSolidBrush(checked ? accent : edge);
            FillRgn(dc, outer, edgeBrush);
            // A disc one pixel smaller on each side is filled over the outer one, which leaves a
            // ring one pixel wide as the edge.
            HRGN inner = CreateEllipticRgn(left + 1, top + 1, left + size, top + size);
            HBRUSH faceBrush = CreateSolidBrush(face);
            FillRgn(dc, inner, faceBrush);
            if (checked) {
                HRGN dot = CreateEllipticRgn(left + 4, top + 4, left + size - 3, top + size - 3);
                HBRUSH dotBrush = CreateSolidBrush(accent);
                FillRgn(dc, dot, dotBrush);
                DeleteObject(dotBrush);
                DeleteObject(dot);
            }
            DeleteObject(faceBrush);
            DeleteObject(inner);
            DeleteObject(edgeBrush);
            DeleteObject(outer);
        } else {
            HRGN box = CreateRoundRectRgn(left, top, left + size + 1, top + size + 1, 5, 5);
            HBRUSH fill = CreateSolidBrush(checked ? accent : face);
            FillRgn(dc, box, fill);
            HBRUSH frame = CreateSolidBrush(checked ? accent : edge);
            FrameRgn(dc, box, frame, 1, 1);
            DeleteObject(frame);
            DeleteObject(fill);
            DeleteObject(box);
            if (checked) {
                HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 255, 255));
                HGDIOBJ old = SelectObject(dc, pen);
                MoveToEx(dc, left + 3, top + 7, nullptr);
                LineTo(dc, left + 6, top + 10);
                LineTo(dc, left + 11, top + 4);
                // The old pen goes back into the device context before the new one is deleted, as
                // a GDI object must not be deleted while it is selected.
                SelectObject(dc, old);
                DeleteObject(pen);
            }
        }
    }
    void activate(View& view, Element* e) override
    {
        Hold hold(e);
        if (m_radio) {
            // A checked radio cannot be switched off by clicking it: it sends the click alone,
            // without a state change.
            if (e->state & HL_STATE_CHECKED) {
                view.sendBehaviorEvent(e, HL_BUTTON_CLICK, e, 0);
                return;
            }
            // The others are cleared first, so that the group does not have two checked radios
            // while the state changes.
            uncheckGroup(view, e);
            view.setState(e, HL_STATE_CHECKED, 0, true);
        } else {
            if (e->state & HL_STATE_CHECKED)
                view.setState(e, 0, HL_STATE_CHECKED, true);
            else
                view.setState(e, HL_STATE_CHECKED, 0, true);
        }
        if (view.destroyed)
            return;
        // State-changed goes to the element that changed: for radios only the newly checked one.
        view.sendBehaviorEvent(e, HL_BUTTON_STATE_CHANGED, e, 0);
        // The state-changed handler may have destroyed the view or moved the element out of it, so
        // both are tested again before the click is sent.
        if (!view.destroyed && e->view() == &view)
            view.sendBehaviorEvent(e, HL_BUTTON_CLICK, e, 0);
    }
    bool getValue(Element* e, HL_VALUE& value) override
    {
        value = HL_VALUE{HL_T_BOOL, 0, (e->state & HL_STATE_CHECKED) ? 1u : 0u, 0};
        return true;
    }
    bool setValue(Element* e, const HL_VALUE& value) override
    {
        bool on = false;
        if (value.t == HL_T_BOOL || value.t == HL_T_INT)
            on = value.d != 0;
        else if (value.t == HL_T_FLOAT)
            on = value.r != 0;
        else if (value.t == HL_T_STRING && value.d)
            on = value.u > 0 && reinterpret_cast<const wchar_t*>(value.d)[0] != L'0';
        if (on)
            e->state |= HL_STATE_CHECKED;
        else
            e->state &= ~HL_STATE_CHECKED;
        // The bit is written directly and no behaviour event is sent for this element. Without a
        // view there is no group to clear and nothing to repaint.
        if (View* v = View::ofElement(e)) {
            if (on && m_radio)
                uncheckGroup(*v, e);
            v->invalidateStyle(e);
            v->invalidate(e);
        }
        return true;
    }

private:
    // Walks the tree with its own stack instead of recursion. The element e itself is skipped, so
    // the caller may set its checked bit before or after this call.
    static void uncheckGroup(View& view, Element* e)
    {
        const std::wstring* name = e->attribute("name");
        // A radio group: same "name" in the document, or without a name the radios of the same parent.
        std::vector<Element*> stack;
        if (name && view.root)
            stack.push_back(view.root);
        else if (e->parent())
            for (Element* sibling : e->parent()->children())
                stack.push_back(sibling);
        while (!stack.empty()) {
            Element* n = stack.back();
            stack.pop_back();
            if (n->isText())
                continue;
            if (n != e && n->control && n->control->type() == HL_CTL_RADIO && (n->state & HL_STATE_CHECKED)) {
                const std::wstring* other = n->attribute("name");
                // Two radios belong together when both lack a name or both have the same one; a
                // named radio never clears an unnamed one.
                if ((!name && !other) || (name && other && *name == *other))
                    view.setState(n, 0, HL_STATE_CHECKED, true);
            }
            // Only a named group is searched in depth. An unnamed one ends at the siblings pushed
            // above.
            if (name)
                for (Element* child : n->children())
                    stack.push_back(child);
        }
    }
    bool m_radio;
};

} // namespace

std::unique_ptr<Control> makeButton()
{
    return std::make_unique<ButtonControl>();
}

std::unique_ptr<Control> makeCheck(bool radio)
{
    return std::make_unique<CheckControl>(radio);
}

} // namespace hl
