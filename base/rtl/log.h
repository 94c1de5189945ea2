// The program's in-memory log: print-style messages with one of four
// severities, passed to the registered sinks.
//
// Every entry asserts a non-null format and a severity below
// LOG_NUM_LOGTYPES. Any thread may log.
#pragma once

#include <cstdarg>

constexpr int LOG_NUM_LOGTYPES = 4;

void LogMsg(int severity, const wchar_t* format, ...);
void LogMsgA(int severity, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogMsgV(int severity, const wchar_t* format, va_list argListPtr);

// As LogMsg, but a message repeated from the same source position within 10
// seconds is dropped.
void LogMsgFileLine(int severity, const char* file, int line, const wchar_t* format, ...);
void LogMsgFileLineA(int severity, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
