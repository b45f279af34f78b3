// A game of a process of its own for the income pipe's bound test: `test_gameapi_bound_writer FIRST COUNT` writes
// COUNT nick requests with the ids from FIRST on, listens on outcome names of its own, sets the event below once its
// busy answers have come, and ends with its busy answers + 100 x the answers that came done.
#pragma once

#include "client/base/strings.h"
#include "client/gameapi/pipes.h"

#include <cstdint>

inline constexpr wchar_t kBoundWriterProgram[] = L"test_gameapi_bound_writer.exe";

inline ktWString boundWriterWroteEvent(std::uint32_t first)
{
    return nameForProcess(L"kt_test_bound_writer_", first);
}
