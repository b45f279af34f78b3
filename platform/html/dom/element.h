// The document tree: elements and text nodes, with their attributes, states, handlers, computed style and layout.
// An element handle given to hosts is the Element's address; liveElement() tells whether such an address still
// names an element. UI thread only.
#pragma once

#include "platform/html/include/htmlayout.h"
#include "platform/html/style/values.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hl {

class View;
class Control;
struct Declaration;

struct Handler {
    LPELEMENT_EVENT_PROC proc;
    LPVOID tag;
    UINT subscription;
};

// One line piece of a text node or an inline element, relative to the element's parent's border box.
struct Fragment {
    int x, y, w, h;
    int baseline;   // from the fragment's top
    unsigned start; // text nodes: the characters of this piece
    unsigned length;
};

struct Box {
    int x = 0, y = 0, w = 0, h = 0; // border box, relative to the parent's border box
    int margin[4] = {0, 0, 0, 0};
    int padding[4] = {0, 0, 0, 0};
    int border[4] = {0, 0, 0, 0};
    int contentW = 0, contentH = 0; // size of what the content box holds (for scrolling)
    int scrollX = 0, scrollY = 0;
    bool displayed = false;
    bool scrollbarV = false, scrollbarH = false;
    int baseline = -1; // first line's baseline from the border box top, or -1
};

class Element {
public:
    Element(std::string tag, bool text = false);
    ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    bool isText() const { return m_text; }
    const std::string& tag() const { return m_tag; }
    void setTag(std::string tag) { m_tag = std::move(tag); }

    // Attributes; names are stored in lower case.
    const std::wstring* attribute(std::string_view name) const;
    bool hasAttribute(std::string_view name) const { return attribute(name) != nullptr; }
    void setAttribute(std::string_view name, std::wstring value);
    void removeAttribute(std::string_view name);
    const std::vector<std::pair<std::string, std::wstring>>& attributes() const { return m_attributes; }
    bool hasClass(std::wstring_view name) const;

    // Tree.
    Element* parent() const { return m_parent; }
    const std::vector<Element*>& children() const { return m_children; }
    void insertChild(Element* child, size_t index); // takes the child out of its old parent first
    void removeChild(Element* child);               // the child keeps living while held
    // Many children at once, in one move of those after them. takeChildren hands the caller each child's hold;
    // insertChildren takes one hold of each, and each must have no parent.
    std::vector<Element*> takeChildren();
    void insertChildren(std::vector<Element*> children, size_t index);
    // The same children in another order; false, changing nothing, when `order` holds any other.
    bool reorderChildren(std::vector<Element*> order);
    size_t textChildren() const { return m_textChildren; }
    int indexInParent() const;
    bool isAncestorOf(const Element* other) const;
    Element* root();
    View* view() const { return m_view; }
    void setViewDeep(View* view);

    // Lifetime: held by its parent and by hosts; deleted when neither holds it.
    void addRef() { ++m_refs; }
    void release();
    int refs() const { return m_refs; }

    // Text of a text node, or the concatenated text of an element.
    std::wstring& text() { return m_content; }
    const std::wstring& text() const { return m_content; }
    std::wstring innerText() const;
    void clearChildren();

    UINT state = 0;
    UINT uid = 0;
    std::vector<Handler> handlers;
    std::vector<Declaration>* inlineStyle = nullptr; // owned; parsed "style" plus run-time settings
    ComputedStyle style;
    Box box;
    int outlineDrawn = 0;            // how far the outline last put in the display list reached outside the box
    std::vector<Fragment> fragments; // text nodes and inline elements
    std::unique_ptr<Control> control;
    std::string attachedBehavior;          // the names last resolved through the host
    std::vector<Handler> behaviorHandlers; // what those names attached
    UINT timerMs = 0;
    bool styleDirty = true;
    bool hasPositionedDescendant = false;
    std::wstring shown;   // text nodes: the text as laid out, white space collapsed
    std::wstring scratch; // storage for strings handed to hosts
    std::string scratch8;

private:
    std::string m_tag;
    bool m_text;
    std::vector<std::pair<std::string, std::wstring>> m_attributes;
    std::vector<Element*> m_children;
    size_t m_textChildren = 0;
    Element* m_parent = nullptr;
    View* m_view = nullptr;
    int m_refs = 0;
    std::wstring m_content;
};

// Whether an address names a live element (any document or none).
bool liveElement(const void* address);
Element* toElement(HELEMENT he); // null for a null or dead handle
inline HELEMENT toHandle(Element* e)
{
    return reinterpret_cast<HELEMENT>(e);
}

// Holds an element for a scope.
class Hold {
public:
    explicit Hold(Element* e) : m_e(e)
    {
        if (m_e)
            m_e->addRef();
    }
    ~Hold()
    {
        if (m_e)
            m_e->release();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold(Hold&& o) noexcept : m_e(o.m_e) { o.m_e = nullptr; }

private:
    Element* m_e;
};

} // namespace hl
