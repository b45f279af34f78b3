#include "prog/_launcher/appWnd/guiTasks.h"

#include "platform/win/handles.h"
#include "prog/_launcher/appWnd/elementLookup.h"
#include "prog/_launcher/appWnd/scriptBehavior.h"
#include "prog/_launcher/textConv.h"

#include <atomic>
#include <memory>
#include <vector>

namespace launcher {

namespace {

DWORD g_uiThread = 0;
std::atomic<HWND> g_taskWindow{nullptr};

// Holds an element for the life of a task, so that one removed meanwhile fails its calls instead of being reused.
class ElementHold {
public:
    explicit ElementHold(HELEMENT element) : m_element(element)
    {
        if (m_element)
            HTMLayout_UseElement(m_element);
    }
    ~ElementHold()
    {
        if (m_element)
            HTMLayout_UnuseElement(m_element);
    }
    ElementHold(const ElementHold&) = delete;
    ElementHold& operator=(const ElementHold&) = delete;
    HELEMENT get() const { return m_element; }

private:
    HELEMENT m_element;
};

class WorkTask final : public GuiTask {
public:
    explicit WorkTask(std::function<void()> work) : m_work(std::move(work)) {}
    void exec() override { m_work(); }

private:
    std::function<void()> m_work;
};

class ElementTask : public GuiTask {
protected:
    explicit ElementTask(HELEMENT element) : m_element(element) {}
    HELEMENT element() const { return m_element.get(); }

private:
    ElementHold m_element;
};

class SetStateTask final : public ElementTask {
public:
    SetStateTask(HELEMENT element, UINT set, UINT clear) : ElementTask(element), m_set(set), m_clear(clear) {}
    void exec() override { HTMLayoutSetElementState(element(), m_set, m_clear, TRUE); }

private:
    UINT m_set, m_clear;
};

class AttachBehaviorTask final : public ElementTask {
public:
    AttachBehaviorTask(HELEMENT element, bool detach) : ElementTask(element), m_detach(detach) {}
    void exec() override
    {
        HELEMENT target = element();
        if (!target)
            target = launcherRoot();
        if (m_detach)
            detachBehaviorFrom(target);
        else
            attachBehaviorTo(target);
    }

private:
    bool m_detach;
};

class RemoveElementTask final : public ElementTask {
public:
    RemoveElementTask(HELEMENT element, bool updateParent) : ElementTask(element), m_updateParent(updateParent) {}
    void exec() override
    {
        HELEMENT parent = nullptr;
        if (m_updateParent)
            HTMLayoutGetParentElement(element(), &parent);
        const ElementHold holdParent(parent);
        detachBehaviorFrom(element());
        HTMLayoutDetachElement(element());
        if (parent)
            HTMLayoutUpdateElement(parent, FALSE);
    }

private:
    bool m_updateParent;
};

class SetHtmlTask final : public ElementTask {
public:
    SetHtmlTask(HELEMENT element, std::string html) : ElementTask(element), m_html(std::move(html)) {}
    void exec() override
    {
        HTMLayoutSetElementHtml(element(), reinterpret_cast<const BYTE*>(m_html.c_str()),
                                static_cast<DWORD>(m_html.size()), HL_SIH_REPLACE_CONTENT);
        HTMLayoutUpdateElement(element(), FALSE);
    }

private:
    std::string m_html;
};

class SetValueTask final : public ElementTask {
public:
    SetValueTask(HELEMENT element, const HL_VALUE& value, std::wstring text)
        : ElementTask(element), m_value(value), m_text(std::move(text))
    {}
    void exec() override
    {
        HL_VALUE value = m_value;
        if (value.t == HL_T_STRING) {
            value.d = reinterpret_cast<UINT_PTR>(m_text.c_str());
            value.u = static_cast<UINT>(m_text.size());
        }
        HTMLayoutControlSetValue(element(), &value);
    }

private:
    HL_VALUE m_value;
    std::wstring m_text;
};

class SetStyleTask final : public ElementTask {
public:
    SetStyleTask(HELEMENT element, std::string name, std::wstring value)
        : ElementTask(element), m_name(std::move(name)), m_value(std::move(value))
    {}
    void exec() override
    {
        HTMLayoutSetStyleAttribute(element(), m_name.c_str(), m_value.c_str());
        HTMLayoutUpdateElementEx(element(), HL_RESET_STYLE_DEEP | HL_MEASURE_DEEP);
    }

private:
    std::string m_name;
    std::wstring m_value;
};

class SetAttributeTask final : public ElementTask {
public:
    SetAttributeTask(HELEMENT element, std::string name, std::wstring value)
        : ElementTask(element), m_name(std::move(name)), m_value(std::move(value))
    {}
    void exec() override
    {
        HTMLayoutSetAttributeByName(element(), m_name.c_str(), m_value.c_str());
        HTMLayoutUpdateElement(element(), FALSE);
    }

private:
    std::string m_name;
    std::wstring m_value;
};

// The element is looked up when the task runs, so an id given by a task queued before it is found.
class SetStyleByIdTask final : public GuiTask {
public:
    SetStyleByIdTask(std::string id, std::string name, std::wstring value)
        : m_id(std::move(id)), m_name(std::move(name)), m_value(std::move(value))
    {}
    void exec() override
    {
        const HELEMENT found = findElementById(m_id.c_str());
        if (!found)
            return;
        HTMLayoutSetStyleAttribute(found, m_name.c_str(), m_value.c_str());
        HTMLayoutUpdateElementEx(found, HL_RESET_STYLE_DEEP | HL_MEASURE_DEEP);
    }

private:
    std::string m_id, m_name;
    std::wstring m_value;
};

class CreateElementTask final : public ElementTask {
public:
    CreateElementTask(HELEMENT parent, std::string tag, std::wstring id, std::wstring className, std::string html,
                      int index)
        : ElementTask(parent), m_tag(std::move(tag)), m_id(std::move(id)), m_class(std::move(className)),
          m_html(std::move(html)), m_index(index)
    {}
    void exec() override
    {
        HELEMENT created = nullptr;
        if (HTMLayoutCreateElement(m_tag.c_str(), nullptr, &created) != HLDOM_OK)
            return;
        if (!m_id.empty())
            HTMLayoutSetAttributeByName(created, "id", m_id.c_str());
        if (!m_class.empty())
            HTMLayoutSetAttributeByName(created, "class", m_class.c_str());
        UINT index = static_cast<UINT>(m_index);
        if (m_index < 0)
            HTMLayoutGetChildrenCount(element(), &index);
        HTMLayoutInsertElement(created, element(), index);
        HTMLayoutSetElementHtml(created, reinterpret_cast<const BYTE*>(m_html.c_str()),
                                static_cast<DWORD>(m_html.size()), HL_SIH_REPLACE_CONTENT);
        HTMLayout_UnuseElement(created);
        HTMLayoutUpdateElement(element(), FALSE);
        attachBehaviorTo(created);
    }

private:
    std::string m_tag;
    std::wstring m_id, m_class;
    std::string m_html;
    int m_index;
};

// The hand-over of a worker's piece of work. The worker abandons it when the launcher exits first; the lock makes
// sure that it never runs after that, and that a worker never leaves while it runs.
struct Handover {
    std::mutex lock;
    bool abandoned = false;
    UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

} // namespace

void GuiTaskQueue::push(GuiTask* task)
{
    if (!task)
        return;
    {
        const std::lock_guard lock(m_lock);
        Node* node = new Node{task, nullptr};
        if (m_tail)
            m_tail->next = node;
        else
            m_head = node;
        m_tail = node;
    }
    if (const HWND window = g_taskWindow.load())
        PostMessageW(window, kRunGuiTasksMessage, 0, 0);
    else if (g_uiThread)
        PostThreadMessageW(g_uiThread, kRunGuiTasksMessage, 0, 0);
}

void GuiTaskQueue::runAll()
{
    for (;;) {
        Node* node = nullptr;
        {
            const std::lock_guard lock(m_lock);
            node = m_head;
            if (!node)
                return;
            m_head = node->next;
            if (!m_head)
                m_tail = nullptr;
        }
        const std::unique_ptr<GuiTask> task(node->task);
        delete node;
        task->exec();
    }
}

GuiTaskQueue& guiTasks()
{
    static GuiTaskQueue* const queue = new GuiTaskQueue();
    return *queue;
}

void setUiThread()
{
    g_uiThread = GetCurrentThreadId();
}

bool onUiThread()
{
    return g_uiThread == 0 || GetCurrentThreadId() == g_uiThread;
}

void setTaskWindow(HWND window)
{
    g_taskWindow.store(window);
}

HANDLE exitEvent()
{
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

bool exiting()
{
    return WaitForSingleObject(exitEvent(), 0) == WAIT_OBJECT_0;
}

bool runOnUiThread(const std::function<void()>& work)
{
    if (onUiThread()) {
        work();
        return true;
    }
    if (exiting())
        return false;
    auto handover = std::make_shared<Handover>();
    guiTasks().push(new WorkTask([handover, &work] {
        const std::lock_guard lock(handover->lock);
        if (handover->abandoned)
            return;
        work();
        SetEvent(handover->done.get());
    }));
    const HANDLE wake[] = {handover->done.get(), exitEvent()};
    if (WaitForMultipleObjects(2, wake, FALSE, INFINITE) == WAIT_OBJECT_0)
        return true;
    const std::lock_guard lock(handover->lock);
    if (WaitForSingleObject(handover->done.get(), 0) == WAIT_OBJECT_0)
        return true;
    handover->abandoned = true;
    return false;
}

void queueSetState(HELEMENT element, UINT set, UINT clear)
{
    if (element)
        guiTasks().push(new SetStateTask(element, set, clear));
}

void queueAttachBehavior(HELEMENT element, bool detach)
{
    guiTasks().push(new AttachBehaviorTask(element, detach));
}

void queueRemoveElement(HELEMENT element, bool updateParent)
{
    if (element)
        guiTasks().push(new RemoveElementTask(element, updateParent));
}

void queueSetHtml(HELEMENT element, std::string utf8)
{
    if (element)
        guiTasks().push(new SetHtmlTask(element, std::move(utf8)));
}

void queueSetValue(HELEMENT element, const HL_VALUE& value, std::wstring text)
{
    if (element)
        guiTasks().push(new SetValueTask(element, value, std::move(text)));
}

void queueSetStyle(HELEMENT element, std::string name, std::wstring value)
{
    if (element)
        guiTasks().push(new SetStyleTask(element, std::move(name), std::move(value)));
}

void queueSetStyleById(std::string id, std::string name, std::wstring value)
{
    guiTasks().push(new SetStyleByIdTask(std::move(id), std::move(name), std::move(value)));
}

void queueSetAttribute(HELEMENT element, std::string name, std::wstring value)
{
    if (element)
        guiTasks().push(new SetAttributeTask(element, std::move(name), std::move(value)));
}

void queueCreateElement(HELEMENT parent, std::string tag, std::wstring id, std::wstring className, std::string utf8,
                        int index)
{
    if (parent)
        guiTasks().push(
            new CreateElementTask(parent, std::move(tag), std::move(id), std::move(className), std::move(utf8), index));
}

void queueWork(std::function<void()> work)
{
    guiTasks().push(new WorkTask(std::move(work)));
}

} // namespace launcher
