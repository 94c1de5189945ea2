// Fatal assertions: the one road every broken invariant takes.
//
// A failed check is never an error code. ASSERT(expr) reports the expression
// text, the source path (relative to the source root, e.g. "base/rtl/array.h")
// and the line, and the process ends with exit code 1. A passing check costs
// only the test: the arguments are string literals, nothing is formatted.
//
// What came from outside (disk, network, the user) is never asserted on; it is
// a return value and a log line.
#pragma once

#include <cstdint>

// Reports a failed check and ends the process at once with exit code 1;
// exit-time handlers do not run and no other thread is stopped first.
// A null path stands for the reporting module's own path. Any thread may call.
[[noreturn]] void ErrReportAssertion(const char* expression, const char* path, int line);

// Formats into 256 characters and reports the text as a failed assertion with
// no source position. Used for fatal failures of the operating system
// ("CreateEvent %u").
[[noreturn]] void ErrFatalPrintf(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// Test seam. A test program installs a hook that throws, so that a failed
// check can be observed (expression, path, line) without ending the program.
// The hook must not return; if it does, the report goes on and the process
// ends as usual. The product never installs one. Pass null to remove it.
using ErrAssertionHook = void (*)(const char* expression, const char* path, int line);
void ErrSetAssertionHook(ErrAssertionHook hook);

#define ASSERT(expr) \
    ((expr) ? (void)0 : ErrReportAssertion(#expr, __FILE__, __LINE__))

// A check whose expression text is given explicitly, for the few places where
// the reported text must differ from the code that tests it.
#define ASSERT_TEXT(expr, text) \
    ((expr) ? (void)0 : ErrReportAssertion(text, __FILE__, __LINE__))
