// Progress bars, pictures, rich-text areas, and the factory that gives each element its control.
#include "platform/html/api/view.h"
#include "platform/html/base/text.h"
#include "platform/html/controls/controls.h"
#include "platform/html/controls/edit.h"
#include "platform/html/paint/paint.h"

#include <algorithm>

namespace hl {

namespace {

class ProgressControl : public Control {
public:
    UINT type() const override { return HL_CTL_PROGRESS; }
    bool ownsContent() const override { return true; }
    bool intrinsicSize(Element* e, int& width, int& height) override
    {
        width = 150;
        height = 10;
        return true;
    }
    void paint(Element* e, HDC dc, const RECT& border, const RECT& content) override
    {
        const int max = std::max(1, maximum(e));
        const int value = std::clamp(current(e), 0, max);
        RECT inner{border.left + e->box.border[3], border.top + e->box.border[0], border.right - e->box.border[1],
                   border.bottom - e->box.border[2]};
        const int w = static_cast<int>(static_cast<long long>(inner.right - inner.left) * value / max);
        if (w <= 0)
            return;
        RECT bar{inner.left, inner.top, inner.left + w, inner.bottom};
        const int radius = std::max(0, e->style.borderRadius - 1);
        if (radius > 0) {
            HRGN region = CreateRoundRectRgn(bar.left, bar.top, bar.right + 1, bar.bottom + 1, radius * 2, radius * 2);
            HBRUSH brush = CreateSolidBrush(e->style.color.rgb);
            FillRgn(dc, region, brush);
            DeleteObject(brush);
            DeleteObject(region);
        } else {
            fillRect(dc, bar, e->style.color.rgb);
        }
    }
    bool getValue(Element* e, HL_VALUE& value) override
    {
        value = HL_VALUE{HL_T_INT, 0, static_cast<UINT_PTR>(static_cast<UINT>(current(e))), 0};
        return true;
    }
    bool setValue(Element* e, const HL_VALUE& value) override
    {
        int v = 0;
        if (value.t == HL_T_INT || value.t == HL_T_BOOL)
            v = static_cast<int>(value.d);
        else if (value.t == HL_T_FLOAT)
            v = static_cast<int>(value.r);
        else if (value.t == HL_T_STRING && value.d)
            v = readInt(std::wstring_view(reinterpret_cast<const wchar_t*>(value.d), value.u));
        e->setAttribute("value", std::to_wstring(v));
        if (View* view = View::ofElement(e))
            view->invalidate(e);
        return true;
    }

private:
    static int maximum(const Element* e)
    {
        const std::wstring* v = e->attribute("max");
        return v ? readInt(*v) : 100;
    }
    static int current(const Element* e)
    {
        const std::wstring* v = e->attribute("value");
        return v ? readInt(*v) : 0;
    }
};

class ImageControl : public Control {
public:
    UINT type() const override { return HL_CTL_NO; }
    bool ownsContent() const override { return true; }
    bool intrinsicSize(Element* e, int& width, int& height) override
    {
        std::shared_ptr<Image> picture = image(e);
        width = picture ? picture->width() : 0;
        height = picture ? picture->height() : 0;
        // One given side keeps the picture's proportions.
        if (picture && picture->width() > 0 && picture->height() > 0) {
            const ComputedStyle& s = e->style;
            if (s.width.unit == Length::Px && s.height.isAuto())
                height = static_cast<int>(s.width.value * static_cast<float>(picture->height()) /
                                          static_cast<float>(picture->width()));
            else if (s.height.unit == Length::Px && s.width.isAuto())
                width = static_cast<int>(s.height.value * static_cast<float>(picture->width()) /
                                         static_cast<float>(picture->height()));
        }
        return true;
    }
    void paint(Element* e, HDC dc, const RECT& border, const RECT& content) override
    {
        if (std::shared_ptr<Image> picture = image(e))
            picture->draw(dc, content.left, content.top, content.right - content.left, content.bottom - content.top,
                          e->style.opacity);
    }
    void contentChanged(Element* e) override
    {
        if (View* view = View::ofElement(e))
            if (const std::wstring* src = e->attribute("src"))
                view->forgetImage(*src);
    }

private:
    static std::shared_ptr<Image> image(Element* e)
    {
        const std::wstring* src = e->attribute("src");
        View* view = View::ofElement(e);
        if (!src || src->empty() || !view)
            return nullptr;
        return view->image(*src, e);
    }
};

class HtmlAreaControl : public Control {
public:
    UINT type() const override { return HL_CTL_HTMLAREA; }
    bool focusable(Element* e) const override { return true; }
    bool onMouse(View& view, Element* e, HL_MOUSE_PARAMS& p) override { return (p.cmd & 0xFF) == HL_MOUSE_DOWN; }
};

std::wstring typeOf(const Element* e)
{
    const std::wstring* t = e->attribute("type");
    return t ? lowerAscii(trim(*t)) : std::wstring();
}

} // namespace

std::unique_ptr<Control> makeProgress()
{
    return std::make_unique<ProgressControl>();
}

std::unique_ptr<Control> makeImage()
{
    return std::make_unique<ImageControl>();
}

std::unique_ptr<Control> makeHtmlArea()
{
    return std::make_unique<HtmlAreaControl>();
}

std::unique_ptr<Control> createControl(Element* e)
{
    const std::string& tag = e->tag();
    if (tag == "input") {
        const std::wstring type = typeOf(e);
        if (type.empty() || type == L"text" || type == L"email" || type == L"search" || type == L"url" ||
            type == L"tel")
            return std::make_unique<EditControl>(e, EditControl::Kind::Text);
        if (type == L"password")
            return std::make_unique<EditControl>(e, EditControl::Kind::Password);
        if (type == L"number" || type == L"integer" || type == L"decimal")
            return std::make_unique<EditControl>(e, EditControl::Kind::Number);
        if (type == L"checkbox")
            return makeCheck(false);
        if (type == L"radio")
            return makeCheck(true);
        if (type == L"button" || type == L"submit" || type == L"reset" || type == L"image")
            return makeButton();
        if (type == L"progress")
            return makeProgress();
        return nullptr;
    }
    if (tag == "button") {
        const std::wstring type = typeOf(e);
        if (type == L"checkbox")
            return makeCheck(false);
        if (type == L"radio")
            return makeCheck(true);
        return makeButton();
    }
    if (tag == "textarea")
        return std::make_unique<EditControl>(e, EditControl::Kind::Area);
    if (tag == "select") {
        const std::wstring* size = e->attribute("size");
        if (e->hasAttribute("multiple"))
            return makeList(true);
        if (size && readInt(*size) > 1)
            return makeList(false);
        return makeDropdown();
    }
    if (tag == "widget") {
        const std::wstring type = typeOf(e);
        if (type == L"select")
            return makeList(e->hasAttribute("multiple"));
        if (type == L"select-dropdown" || type == L"dropdown")
            return makeDropdown();
        if (type == L"htmlarea" || type == L"richtext")
            return makeHtmlArea();
        if (type == L"textarea")
            return std::make_unique<EditControl>(e, EditControl::Kind::Area);
        if (type == L"edit")
            return std::make_unique<EditControl>(e, EditControl::Kind::Text);
        return nullptr;
    }
    if (tag == "progress")
        return makeProgress();
    if (tag == "img")
        return makeImage();
    return nullptr;
}

} // namespace hl
