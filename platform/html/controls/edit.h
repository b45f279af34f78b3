// Text fields: single-line inputs (text, password, number) and multi-line text areas, with caret, selection,
// clipboard keys and scrolling.
#pragma once

#include "platform/html/controls/control.h"

#include <string>
#include <vector>

namespace hl {

// Called with each buffer that held a password field's text, just after it was zeroed and before the field lets it
// go; tests set it to see that nothing of the password stays behind. Null in the product.
extern void (*passwordBufferWiped)(const wchar_t* units, size_t count);

class EditControl : public Control {
public:
    enum class Kind { Text, Password, Number, Area };
    EditControl(Element* e, Kind kind);
    ~EditControl() override;

    UINT type() const override;
    bool intrinsicSize(Element* e, int& width, int& height) override;
    bool ownsContent() const override { return true; }
    bool focusable(Element* e) const override { return true; }
    void paint(Element* e, HDC dc, const RECT& border, const RECT& content) override;
    bool onMouse(View& view, Element* e, HL_MOUSE_PARAMS& p) override;
    bool onKey(View& view, Element* e, HL_KEY_PARAMS& p) override;
    void onFocus(View& view, Element* e, bool got) override;
    bool getValue(Element* e, HL_VALUE& value) override;
    bool setValue(Element* e, const HL_VALUE& value) override;
    HLDOM_RESULT method(Element* e, HL_METHOD_PARAMS* params) override;
    void contentChanged(Element* e) override;

    const std::wstring& text() const { return m_text; }

private:
    struct Line {
        size_t start, end; // end excludes the break
    };
    // Takes the characters of text; in a password field text is wiped afterwards.
    void setText(std::wstring& text);
    // The text copied into valueScratch, for a caller to read until the next call.
    const std::wstring& handOut();
    bool secret() const { return m_kind == Kind::Password; }
    void replaceSelection(View& view, Element* e, std::wstring_view with, bool notify);
    void changed(View& view, Element* e);
    std::wstring shown() const;
    void wrap(Element* e, int width) const;
    size_t positionAt(Element* e, int x, int y) const;
    void caretPoint(Element* e, size_t pos, int& x, int& y) const;
    void keepCaretVisible(Element* e);
    size_t wordLeft(size_t pos) const;
    size_t wordRight(size_t pos) const;
    size_t stepLeft(size_t pos) const;
    size_t stepRight(size_t pos) const;
    bool readOnly(Element* e) const;

    Kind m_kind;
    std::wstring m_text;
    size_t m_caret = 0, m_anchor = 0;
    int m_scrollX = 0, m_scrollY = 0;
    bool m_dragging = false;
    mutable std::vector<Line> m_lines;
    mutable int m_wrapWidth = -1;
    bool m_loaded = false;
};

} // namespace hl
