// The reading end of a message pipe that this process serves, one instance at a time. Header-only, so that the game
// library, which links the system's libraries alone, shares it with the client.
#pragma once

#include <windows.h>

#include "platform/win/handles.h"

#include <cstddef>
#include <utility>

// Milliseconds from now to the tick count given; 0 once it has passed.
inline DWORD remainingUntil(ULONGLONG deadline)
{
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// One instance of the pipe. It waits for a writer, then reads that writer's message within one deadline; each
// instance goes on by itself, so a writer that dribbles holds up only its own. Its owner waits on the events of all
// its instances and, for each: advance() once the event is set, giveUp() once a reading instance is past its
// deadline, awaitWriter() while it is idle, and stop() at the end.
template <typename Message, DWORD PieceSize>
class ktPipeInstance {
public:
    struct Shape {
        const wchar_t* name;
        DWORD instances;     // all made at the start, and no more allowed, so that no other program adds one
        DWORD outBufferSize; // the system's buffer for what the pipe writes back
        DWORD defaultTimeoutMs;
        std::size_t maxBytes; // a longer message ends its connection and is dropped
        DWORD timeLimitMs;    // from the writer's connect to the end of its message
    };
    // Given every whole message and the process that wrote it, once the instance already waits for its next writer.
    using Handler = void (*)(Message&& message, ULONG writer);

    bool open(const Shape& shape, bool first, Handler handler)
    {
        m_shape = shape;
        m_handler = handler;
        m_pipe.reset(CreateNamedPipeW(
            shape.name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, shape.instances, shape.outBufferSize, PieceSize,
            shape.defaultTimeoutMs, nullptr));
        m_event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!m_pipe || !m_event)
            return false;
        awaitWriter();
        return true;
    }

    HANDLE event() const { return m_event.get(); }
    bool signalled() const { return WaitForSingleObject(m_event.get(), 0) == WAIT_OBJECT_0; }
    bool connecting() const { return m_step == Step::Connecting; }
    bool reading() const { return m_step == Step::Reading; }
    bool idle() const { return m_step == Step::Idle; }
    ULONGLONG deadline() const { return m_deadline; }

    // The event is set: the connect or the read has come to an end. A whole message is handed over before this
    // returns.
    void advance()
    {
        DWORD got = 0;
        const bool ok = GetOverlappedResult(m_pipe.get(), &m_overlapped, &got, FALSE);
        const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        if (m_step == Step::Connecting) {
            if (m_connectedAtOnce || ok || error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA)
                startReading();
            else
                endConnection(false);
        } else if (m_step == Step::Reading && takePiece(got, error)) {
            readOn();
        }
    }

    // The writer took longer than its limit, or the owner stops.
    void giveUp()
    {
        cancel();
        endConnection(false);
    }

    void awaitWriter()
    {
        DisconnectNamedPipe(m_pipe.get());
        rearm();
        m_step = Step::Connecting;
        // A writer that connected (and may have written and closed) before the wait began counts; its bytes are
        // there.
        const bool connected = ConnectNamedPipe(m_pipe.get(), &m_overlapped) != FALSE;
        const DWORD error = connected ? ERROR_SUCCESS : GetLastError();
        m_connectedAtOnce = connected || error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA;
        if (!m_connectedAtOnce && error != ERROR_IO_PENDING) {
            // The system refused; tried again when the owner next looks at its idle instances.
            m_step = Step::Idle;
            return;
        }
        if (m_connectedAtOnce)
            SetEvent(m_event.get());
    }

    void stop()
    {
        if (m_step != Step::Idle)
            cancel();
        DisconnectNamedPipe(m_pipe.get());
        m_step = Step::Idle;
    }

private:
    enum class Step { Idle, Connecting, Reading };

    void rearm()
    {
        m_overlapped = {};
        m_overlapped.hEvent = m_event.get();
        ResetEvent(m_event.get());
    }

    void cancel()
    {
        CancelIo(m_pipe.get());
        DWORD unused = 0;
        GetOverlappedResult(m_pipe.get(), &m_overlapped, &unused, TRUE);
    }

    void startReading()
    {
        m_writer = 0;
        GetNamedPipeClientProcessId(m_pipe.get(), &m_writer);
        m_message.clear();
        // One deadline for the whole message, however its bytes come.
        m_deadline = GetTickCount64() + m_shape.timeLimitMs;
        m_step = Step::Reading;
        readOn();
    }

    // Reads until a read waits or the message has ended.
    void readOn()
    {
        for (;;) {
            rearm();
            DWORD error = ERROR_SUCCESS;
            if (!ReadFile(m_pipe.get(), m_piece, sizeof m_piece, nullptr, &m_overlapped))
                error = GetLastError();
            if (error == ERROR_IO_PENDING)
                return;
            // Also for a read that ends at once, the count of an overlapped read is only ever its result's.
            DWORD got = 0;
            if (error == ERROR_SUCCESS || error == ERROR_MORE_DATA)
                GetOverlappedResult(m_pipe.get(), &m_overlapped, &got, FALSE);
            if (!takePiece(got, error))
                return;
        }
    }

    // False once the message has ended, handed over or dropped.
    bool takePiece(DWORD got, DWORD error)
    {
        if (m_message.size() + got > m_shape.maxBytes) {
            endConnection(false);
            return false;
        }
        m_message.insert(m_message.end(), m_piece, m_piece + got);
        if (error == ERROR_MORE_DATA)
            return true;
        if (error == ERROR_SUCCESS) {
            // The writer's message is whole. The close of its end is not awaited: a read after it may never end.
            DWORD more = 0;
            if (PeekNamedPipe(m_pipe.get(), nullptr, 0, nullptr, &more, nullptr) && more > 0)
                return true;
        }
        endConnection(error == ERROR_SUCCESS || error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE);
        return false;
    }

    void endConnection(bool whole)
    {
        Message message = std::move(m_message);
        m_message = Message();
        const ULONG writer = m_writer;
        awaitWriter();
        if (whole)
            m_handler(std::move(message), writer);
    }

    Shape m_shape{};
    Handler m_handler = nullptr;
    UniqueFile m_pipe;
    UniqueHandle m_event; // manual reset, for the instance's overlapped operations
    OVERLAPPED m_overlapped{};
    Step m_step = Step::Idle;
    bool m_connectedAtOnce = false;
    Message m_message;
    ULONG m_writer = 0;
    ULONGLONG m_deadline = 0;
    unsigned char m_piece[PieceSize];
};

// The writing end: one write of the whole message and a flush, which returns once the reader has taken it; both are
// broken off at the deadline, by a timer that cancels the synchronous I/O of `thread` (a real handle of the calling
// thread). True when all of it was written and taken; a reader that took it and let go of the connection before the
// flush ended counts as having taken it.
inline bool writeMessageWithin(HANDLE pipe, const void* bytes, DWORD size, ULONGLONG deadline, HANDLE thread)
{
    struct Watchdog {
        static void CALLBACK breakOff(void* thread, BOOLEAN) { CancelSynchronousIo(static_cast<HANDLE>(thread)); }
    };
    HANDLE watchdog = nullptr;
    if (!CreateTimerQueueTimer(&watchdog, nullptr, Watchdog::breakOff, thread, remainingUntil(deadline) + 1, 0,
                               WT_EXECUTEONLYONCE))
        return false;
    DWORD written = 0;
    bool ok = WriteFile(pipe, bytes, size, &written, nullptr) && written == size;
    if (ok && !FlushFileBuffers(pipe))
        ok = GetLastError() != ERROR_OPERATION_ABORTED;
    DeleteTimerQueueTimer(nullptr, watchdog, INVALID_HANDLE_VALUE);
    return ok;
}
