// How a reader of the fuzz driver reports a wrong result: the input is kept as for a crash, and the run ends.
#pragma once

[[noreturn]] void keepInputAndExit(const char* what, unsigned long code);
[[noreturn]] void reportFinding(const char* what, const char* detail = nullptr);
