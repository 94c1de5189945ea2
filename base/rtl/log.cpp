// Stand-in of the log until its sinks and queues are built: messages are
// checked and formatted, then dropped.
#include "base/rtl/log.h"

#include <cstdio>
#include <cwchar>

#include "base/os/err.h"

namespace {

void Check(int severity, const void* format) {
    ASSERT(format);
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
}

}  // namespace

void LogMsgV(int severity, const wchar_t* format, va_list argListPtr) {
    Check(severity, format);
    wchar_t text[1024];
    vswprintf(text, 1024, format, argListPtr);
}

void LogMsg(int severity, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogMsgV(severity, format, args);
    va_end(args);
}

void LogMsgA(int severity, const char* format, ...) {
    Check(severity, format);
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
}

void LogMsgFileLine(int severity, const char*, int, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogMsgV(severity, format, args);
    va_end(args);
}

void LogMsgFileLineA(int severity, const char*, int, const char* format, ...) {
    Check(severity, format);
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
}
