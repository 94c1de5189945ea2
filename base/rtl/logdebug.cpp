/*
 * Formats one message and its severity's name into a stack buffer and passes the finished line to
 * the debugger's output.
 */
#include "base/rtl/logdebug.h"

#include "base/os/osdebug.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

void LogDebugOutputSink(int severity, const wchar_t* text) {
    ASSERT_TEXT(text, "format");
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
    // Indexed by severity, so the order must follow the log's severity numbers.
    static const wchar_t* const NAMES[LOG_NUM_LOGTYPES] = {L"severe", L"warning", L"diagnostic", L"verbose"};
    // A message holds at most LOG_MAX_CHARS - 1 characters.
    wchar_t line[LOG_MAX_CHARS + 32];
    StrPrintf(line, LOG_MAX_CHARS + 32, L"Vh %s: %s\n", NAMES[severity], text);
    OsDebugOutput(line);
}
