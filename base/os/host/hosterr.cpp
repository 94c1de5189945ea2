// Fatal assertions of the native build: the report goes to standard error and
// the process aborts, so that the sanitizer runtime or the fuzzer prints the
// stack and keeps the input that led here.
#include "base/os/oserr.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<ErrAssertionHook> s_hook;

}  // namespace

void ErrSetAssertionHook(ErrAssertionHook hook) {
    s_hook.store(hook);
}

void ErrReportAssertion(const char* expression, const char* path, int line) {
    if (!path)
        path = __FILE__;
    if (ErrAssertionHook hook = s_hook.load())
        hook(expression, path, line);
    fprintf(stderr, "Crash\nAssertion: %s\n%s(%d)\n", expression, path, line);
    fflush(stderr);
    abort();
}

void ErrFatalPrintf(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ErrReportAssertion(text, nullptr, 0);
}
