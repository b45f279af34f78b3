/*
 * Captures the call stack at construction, before unwinding takes the throwing frames away.
 */
#include "prog/velkaInclude/kernel/vel_debug.h"
#include "prog/velkaInclude/kernel/vel_exception.h"

VelkaException::VelkaException(int code, const char* description) : code(code), description(description)
{
    capture_stack(callStack, kStackDepth, 0);
}
