/*
 * Byte streams over an open file handle, where failures surface as SaveException on the writing
 * side and LoadException on the reading side. The named variants open the file in their
 * constructor and close it in their destructor. A failed open is not reported there: the handle
 * stays null, and the first call that needs the file throws.
 */
#include "prog/velkaInclude/ioSys/vel_fileStreams.h"

namespace {

void requireOpen(file_ptr_t file, bool saving)
{
    if (file)
        return;
    if (saving)
        throw IGenSave::SaveException("file not open", 0);
    throw IGenLoad::LoadException("file not open", 0);
}

} // namespace

void FileHandleSaveCB::write(const void* data, int size)
{
    requireOpen(m_file, true);
    // A size of zero or less writes nothing and is no error; a short write is one.
    if (size > 0 && file_write(m_file, data, size) != size)
        throw SaveException("write error", file_tell(m_file));
}

int FileHandleSaveCB::position()
{
    requireOpen(m_file, true);
    const int at = file_tell(m_file);
    if (at < 0)
        throw SaveException("tell returns error", 0);
    return at;
}

void FileHandleSaveCB::moveTo(int offset)
{
    requireOpen(m_file, true);
    if (file_seek_to(m_file, offset) != 0)
        throw SaveException("seek error", file_tell(m_file));
}

void FileHandleSaveCB::moveToEnd(int offset)
{
    requireOpen(m_file, true);
    if (file_seek_to_end(m_file, offset) != 0)
        throw SaveException("seek error", file_tell(m_file));
}

NamedFileSaveCB::NamedFileSaveCB(const char* name) : FileHandleSaveCB(file_open(name, DF_WRITE | DF_CREATE)) {}

NamedFileSaveCB::~NamedFileSaveCB()
{
    close();
}

// The destructor drops this result, so a caller that must know whether the data went out has to
// call close itself.
bool NamedFileSaveCB::close()
{
    if (!m_file)
        return false;
    // Both are asked before closing, while the handle is still good. ferror also brings up a write
    // that failed earlier.
    const bool flushed = std::fflush(m_file) == 0 && !std::ferror(m_file);
    const bool closed = file_close(m_file) == 0;
    // Keeps the destructor from closing the file twice.
    m_file = nullptr;
    return flushed && closed;
}

void FileHandleLoadCB::read(void* buffer, int size)
{
    requireOpen(m_file, false);
    if (size <= 0)
        return;
    // Taken before the read, so the exception carries the place where the failed read began.
    const int at = file_tell(m_file);
    if (file_read(m_file, buffer, size) != size)
        throw LoadException("read error", at);
}

// Does not throw: 0 stands for no file, a size of zero or less, a read error and the end of the
// file alike.
int FileHandleLoadCB::readUpTo(void* buffer, int size)
{
    if (!m_file || size <= 0)
        return 0;
    const int got = file_read(m_file, buffer, size);
    return got < 0 ? 0 : got;
}

int FileHandleLoadCB::position()
{
    requireOpen(m_file, false);
    const int at = file_tell(m_file);
    if (at < 0)
        throw LoadException("tell returns error", 0);
    return at;
}

void FileHandleLoadCB::moveTo(int offset)
{
    requireOpen(m_file, false);
    if (file_seek_to(m_file, offset) != 0)
        throw LoadException("seek error", file_tell(m_file));
}

int FileHandleLoadCB::moveBy(int offset)
{
    requireOpen(m_file, false);
    if (file_seek_rel(m_file, offset) != 0)
        throw LoadException("seek error", file_tell(m_file));
    return file_tell(m_file);
}

NamedFileLoadCB::NamedFileLoadCB(const char* name) : FileHandleLoadCB(file_open(name, DF_READ)) {}

NamedFileLoadCB::~NamedFileLoadCB()
{
    if (m_file)
        file_close(m_file);
}
