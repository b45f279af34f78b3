/*
 * Sends a run of requests over the income pipe, a new connection for each, and then sorts the
 * replies into busy and done until all have come or none arrives for 20 s. The two counts leave
 * the process as its exit code, so 8 busy and 32 done end it with 3208.
 */
#include "tests/unit/client/gameapi/boundwriter.h"

#include "client/gameapi/status.h"
#include "platform/win/handles.h"
#include "tests/unit/client/gameapi/gamepeer.h"

#include <cstring>
#include <cwchar>

namespace {

void writeRequest(const ktByteBuffer& request)
{
    for (int tries = 0; tries < 100; ++tries) {
        const UniqueFile pipe(CreateFileW(kIncomePipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (pipe) {
            DWORD written = 0;
            WriteFile(pipe.get(), request.data(), static_cast<DWORD>(request.size()), &written, nullptr);
            return;
        }
        WaitNamedPipeW(kIncomePipeName, 100);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return -1;
    const std::uint32_t first = std::wcstoul(argv[1], nullptr, 10);
    const std::uint32_t count = std::wcstoul(argv[2], nullptr, 10);
    // With a limit of 32 held requests, 40 written leave 8 to be refused. A count within the limit
    // expects all of its requests to be refused, because the test runs such a game when the others
    // have used up the common bound.
    const std::uint32_t busyExpected = count > kHeldRequestsPerGame ? count - kHeldRequestsPerGame : count;
    // Listening starts before the first write, so that an early busy answer finds its pipe.
    ktGamePeer own(ktGamePeer::Names::Own);
    for (std::uint32_t i = 0; i < count; ++i)
        writeRequest(gameRequest(5, first + i));
    std::uint32_t busy = 0, done = 0;
    bool said = false;
    ktByteBuffer reply;
    while (busy + done < count && own.next(reply, 20000)) {
        std::uint32_t status = 0;
        std::memcpy(&status, reply.data() + 8, 4);
        (status == STATUS_BUSY ? busy : done) += 1;
        if (!said && busy == busyExpected) {
            SetEvent(UniqueHandle(OpenEventW(EVENT_MODIFY_STATE, FALSE, boundWriterWroteEvent(first).c_str())).get());
            said = true;
        }
    }
    return static_cast<int>(busy + 100 * done);
}
