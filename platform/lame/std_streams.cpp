/*
 * Points descriptors 0 to 2 at duplicates of the current standard handles in the constructor and
 * puts them back in the destructor. Both walk the same three bindings, so a slot that the
 * constructor skipped stays unbound and is left alone at the end.
 */
#include "platform/lame/std_streams.h"

#include <windows.h>

#include "platform/win/handles.h"

#include <cstdint>
#include <cstdio>
#include <io.h>

namespace {

constexpr DWORD kStdHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// Called before the descriptors are switched either way: bytes still in the C buffers would
// otherwise go to the new target.
void flushOutput()
{
    std::fflush(stdout);
    std::fflush(stderr);
}

} // namespace

CrtStreamsOnStdHandles::CrtStreamsOnStdHandles()
{
    flushOutput();
    for (int fd = 0; fd < 3; ++fd) {
        const HANDLE current = GetStdHandle(kStdHandles[fd]);
        if (current == nullptr || current == INVALID_HANDLE_VALUE)
            continue;

        // The descriptor closes what it is given, and the host keeps its own handle.
        UniqueHandle copy;
        if (!DuplicateHandle(GetCurrentProcess(), current, GetCurrentProcess(), copy.put(), 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            continue;
        // No flags: the descriptor reads or writes as the handle allows.
        const int temporary = _open_osfhandle(reinterpret_cast<std::intptr_t>(copy.get()), 0);
        if (temporary < 0)
            continue;
        // The descriptor owns the duplicate from here on; if copy kept it too, it would be closed
        // twice.
        copy.release();

        Binding& binding = m_bindings[fd];
        binding.saved = _dup(fd);
        // _dup2 answers 0 for success, not the new descriptor as in POSIX.
        binding.bound = _dup2(temporary, fd) == 0;
        _close(temporary);
        if (!binding.bound && binding.saved >= 0) {
            _close(binding.saved);
            binding.saved = -1;
        }
    }
}

CrtStreamsOnStdHandles::~CrtStreamsOnStdHandles()
{
    flushOutput();
    for (int fd = 0; fd < 3; ++fd) {
        const Binding& binding = m_bindings[fd];
        if (!binding.bound)
            continue;
        if (binding.saved >= 0) {
            _dup2(binding.saved, fd);
            _close(binding.saved);
        } else {
            _close(fd);
        }
    }
}
