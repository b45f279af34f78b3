// Points the C runtime's standard streams at the process's standard handles as they are now.
#pragma once

// The runtime opened stdin, stdout and stderr on the handles that the process had when it started, and a DLL
// shares them with its host; the host may have set others since, such as a pipe that collects the encoder's
// progress. While this object lives, descriptors 0 to 2 write to and read from duplicates of the current
// handles; then the earlier descriptors come back. A standard handle that is not set leaves its stream alone.
class CrtStreamsOnStdHandles {
public:
    CrtStreamsOnStdHandles();
    ~CrtStreamsOnStdHandles();
    CrtStreamsOnStdHandles(const CrtStreamsOnStdHandles&) = delete;
    CrtStreamsOnStdHandles& operator=(const CrtStreamsOnStdHandles&) = delete;

private:
    struct Binding {
        bool bound = false;
        int saved = -1; // a copy of the descriptor as it was, or -1 where it was not open
    };
    Binding m_bindings[3];
};
