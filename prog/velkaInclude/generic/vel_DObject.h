// `DObject`: the base of objects shared by reference count. The last `delRef` deletes the object.
#pragma once

class DObject {
public:
    static constexpr int kClassId = 1;

    DObject() = default;
    DObject(const DObject&) = delete;
    DObject& operator=(const DObject&) = delete;
    // Destroying an object that is still referenced is fatal.
    virtual ~DObject();

    // Kept for subclasses that hold resources they can drop on request; does nothing here.
    virtual void purge() {}
    virtual bool isSubOf(int classId) const { return classId == kClassId; }
    virtual const char* getClassName() const { return "DObject"; }
    // Kept for subclasses that report what they hold; 0 here.
    virtual int getMemoryUsage() const { return 0; }

    void addRef() { ++m_refCount; }
    // Releasing an object whose count is already 0 is fatal.
    void delRef();
    int getRefCount() const { return m_refCount; }

private:
    int m_refCount = 0;
};
