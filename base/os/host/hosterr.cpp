// Fatal assertions of the native build: the report goes to standard error and
// the process aborts, so that the sanitizer runtime or the fuzzer prints the
// stack and keeps the input that led here.
#include "base/os/oserr.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<const ErrTestHooks*> s_testHooks;

}  // namespace

void ErrSetTestHooks(const ErrTestHooks* hooks) {
    s_testHooks.store(hooks);
}

void ErrReportAssertion(const char* expression, const char* path, int line) {
    if (!path)
        path = __FILE__;
    const ErrTestHooks* hooks = s_testHooks.load();
    if (hooks && hooks->assertion)
        hooks->assertion(expression, path, line);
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
