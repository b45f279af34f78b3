// Save and load streams over engine file handles. Their target name is "".
#pragma once

#include "prog/velkaInclude/ioSys/vel_fileIo.h"
#include "prog/velkaInclude/ioSys/vel_genIo.h"

// Writes through a handle that the caller opened and keeps.
class FileHandleSaveCB : public IBaseSave {
public:
    explicit FileHandleSaveCB(file_ptr_t file) : m_file(file) {}

    void write(const void* data, int size) override;
    int position() override;
    void moveTo(int offset) override;
    void moveToEnd(int offset = 0) override;
    const char* targetName() override { return ""; }

    file_ptr_t handle() const { return m_file; }

protected:
    file_ptr_t m_file;
};

// Creates or truncates the named file and closes it at the end. A file that does not open makes the first
// operation throw "file not open".
class NamedFileSaveCB : public FileHandleSaveCB {
public:
    explicit NamedFileSaveCB(const char* name);
    ~NamedFileSaveCB() override;
    // Closes the file; false when the data did not all reach it.
    bool close();
};

class FileHandleLoadCB : public IBaseLoad {
public:
    explicit FileHandleLoadCB(file_ptr_t file) : m_file(file) {}

    void read(void* buffer, int size) override;
    int readUpTo(void* buffer, int size) override;
    int position() override;
    void moveTo(int offset) override;
    int moveBy(int offset) override;
    const char* targetName() override { return ""; }

    file_ptr_t handle() const { return m_file; }

protected:
    file_ptr_t m_file;
};

class NamedFileLoadCB : public FileHandleLoadCB {
public:
    explicit NamedFileLoadCB(const char* name);
    ~NamedFileLoadCB() override;
};
