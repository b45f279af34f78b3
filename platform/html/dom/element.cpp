#include "platform/html/dom/element.h"

#include "platform/html/base/text.h"
#include "platform/html/controls/control.h"
#include "platform/html/style/css.h"

#include <algorithm>
#include <unordered_set>

namespace hl {

namespace {

std::unordered_set<const void*>& liveSet()
{
    static std::unordered_set<const void*> live;
    return live;
}

UINT g_nextUid = 1;

} // namespace

bool liveElement(const void* address)
{
    return address && liveSet().count(address) != 0;
}

Element* toElement(HELEMENT he)
{
    return liveElement(he) ? reinterpret_cast<Element*>(he) : nullptr;
}

Element::Element(std::string tag, bool text) : uid(g_nextUid++), m_tag(std::move(tag)), m_text(text)
{
    liveSet().insert(this);
}

Element::~Element()
{
    liveSet().erase(this);
    for (Element* child : m_children) {
        child->m_parent = nullptr;
        child->release();
    }
    delete inlineStyle;
}

void Element::release()
{
    if (--m_refs <= 0 && !m_parent)
        delete this;
}

const std::wstring* Element::attribute(std::string_view name) const
{
    for (const auto& [key, value] : m_attributes)
        if (equalsNoCase(key, name))
            return &value;
    return nullptr;
}

void Element::setAttribute(std::string_view name, std::wstring value)
{
    for (auto& [key, old] : m_attributes)
        if (equalsNoCase(key, name)) {
            old = std::move(value);
            return;
        }
    m_attributes.emplace_back(lowerAscii(name), std::move(value));
}

void Element::removeAttribute(std::string_view name)
{
    std::erase_if(m_attributes, [&](const auto& a) { return equalsNoCase(a.first, name); });
}

bool Element::hasClass(std::wstring_view name) const
{
    const std::wstring* classes = attribute("class");
    if (!classes || name.empty())
        return false;
    std::wstring_view rest = *classes;
    while (!rest.empty()) {
        size_t start = 0;
        while (start < rest.size() && isSpace(rest[start]))
            ++start;
        size_t end = start;
        while (end < rest.size() && !isSpace(rest[end]))
            ++end;
        if (end > start && rest.substr(start, end - start) == name)
            return true;
        rest.remove_prefix(end);
    }
    return false;
}

void Element::insertChild(Element* child, size_t index)
{
    if (!child || child == this || child->isAncestorOf(this))
        return;
    child->addRef();
    if (child->m_parent)
        child->m_parent->removeChild(child);
    index = std::min(index, m_children.size());
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), child);
    if (child->m_text)
        ++m_textChildren;
    child->m_parent = this;
    child->setViewDeep(m_view);
}

std::vector<Element*> Element::takeChildren()
{
    std::vector<Element*> taken = std::move(m_children);
    m_children.clear();
    m_textChildren = 0;
    for (Element* child : taken) {
        child->m_parent = nullptr;
        child->setViewDeep(nullptr);
    }
    return taken;
}

void Element::insertChildren(std::vector<Element*> children, size_t index)
{
    // A child that has a parent, or would hold this, is refused, and the hold it came with is let go.
    std::erase_if(children, [&](Element* child) {
        if (!child)
            return true;
        if (child != this && !child->m_parent && !child->isAncestorOf(this))
            return false;
        child->release();
        return true;
    });
    index = std::min(index, m_children.size());
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), children.begin(), children.end());
    for (Element* child : children) {
        if (child->m_text)
            ++m_textChildren;
        child->m_parent = this;
        child->setViewDeep(m_view);
    }
}

bool Element::reorderChildren(std::vector<Element*> order)
{
    std::vector<Element*> now = m_children, wanted = order;
    std::sort(now.begin(), now.end());
    std::sort(wanted.begin(), wanted.end());
    if (now != wanted)
        return false;
    m_children = std::move(order);
    return true;
}

void Element::removeChild(Element* child)
{
    // From the back: emptying an element takes its children off the end.
    auto found = std::find(m_children.rbegin(), m_children.rend(), child);
    if (found == m_children.rend())
        return;
    m_children.erase(std::next(found).base());
    if (child->m_text)
        --m_textChildren;
    child->m_parent = nullptr;
    child->setViewDeep(nullptr);
    child->release();
}

int Element::indexInParent() const
{
    if (!m_parent)
        return 0;
    const auto& siblings = m_parent->m_children;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

bool Element::isAncestorOf(const Element* other) const
{
    for (const Element* e = other ? other->m_parent : nullptr; e; e = e->m_parent)
        if (e == this)
            return true;
    return false;
}

Element* Element::root()
{
    Element* e = this;
    while (e->m_parent)
        e = e->m_parent;
    return e;
}

void Element::setViewDeep(View* view)
{
    m_view = view;
    for (Element* child : m_children)
        child->setViewDeep(view);
}

std::wstring Element::innerText() const
{
    if (m_text)
        return m_content;
    std::wstring out;
    for (const Element* child : m_children) {
        if (child->m_text)
            out += child->m_content;
        else if (child->m_tag == "br")
            out += L"\r\n";
        else
            out += child->innerText();
    }
    return out;
}

void Element::clearChildren()
{
    while (!m_children.empty())
        removeChild(m_children.back());
}

} // namespace hl
