#include "base/os/err.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <windows.h>

namespace {

std::atomic<ErrAssertionHook> s_hook;

// Writes straight to the standard error handle: the process ends right after,
// so nothing may sit in a C runtime buffer.
void WriteStdErr(const char* text, int bytes) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(err, text, (DWORD)bytes, &written, nullptr);
    }
}

}  // namespace

void ErrSetAssertionHook(ErrAssertionHook hook) {
    s_hook.store(hook);
}

void ErrReportAssertion(const char* expression, const char* path, int line) {
    if (!path)
        path = __FILE__;
    if (ErrAssertionHook hook = s_hook.load())
        hook(expression, path, line);

    char text[1024];
    int bytes = snprintf(text, sizeof(text), "Crash\r\n%s: %s\r\n%s(%d)\r\n",
                         "Assertion", expression, path, line);
    if (bytes < 0)
        bytes = 0;
    else if (bytes >= (int)sizeof(text))
        bytes = sizeof(text) - 1;
    WriteStdErr(text, bytes);
    OutputDebugStringA(text);

    TerminateProcess(GetCurrentProcess(), 1);
    for (;;)
        ExitProcess(1);  // not reached: TerminateProcess on oneself does not return
}

void ErrFatalPrintf(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ErrReportAssertion(text, nullptr, 0);
}
