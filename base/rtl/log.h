// The program's in-memory log: print-style messages with one of four
// severities, passed to up to LOG_NUM_SINKS registered sinks.
//
// The sink the program uses is the log-queue sink: while at least one log
// queue (a reader) exists, every message is kept in one shared list and each
// reader walks it at its own pace; a message is freed once every reader has
// passed it. Messages logged while no reader exists are dropped. The client's
// start-up creates a reader that never reads, so that every message from then
// on is kept; the crash-log writer reads them all from a reader at the head.
//
// Messages are formatted into 1024 characters and truncated to 1023. Formats
// follow the program's formatter (base/rtl/str.h): in a wide format %s is wide
// text and %S narrow; in a narrow format the other way round.
//
// Every entry asserts a non-null format ("format") and a severity below
// LOG_NUM_LOGTYPES. Any thread may log; the log has one lock of its own, and
// sinks are called outside it.
#pragma once

#include <cstdarg>
#include <cstdint>

constexpr int LOG_NUM_LOGTYPES = 4;

// Severities: most diagnostics (invalid or unexpected data, failed loads,
// misuse) are LOG_DIAGNOSTIC; notices and warnings LOG_WARNING; a few serious
// failures LOG_SEVERE.
enum : int {
    LOG_SEVERE = 0,
    LOG_WARNING = 1,
    LOG_DIAGNOSTIC = 2,
    LOG_VERBOSE = 3,
};

// Not a message's severity: what LogQueueGetNext reports when no message is
// left (and the mark of reader nodes in the kept list).
constexpr int LOG_SEVERITY_NONE = 4;

constexpr unsigned LOG_MAX_CHARS = 1024;  // a message's buffer, terminator included

void LogMsg(int severity, const wchar_t* format, ...);
void LogMsgA(int severity, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
void LogMsgV(int severity, const wchar_t* format, va_list argListPtr);

// As LogMsg, but a message with the same source position (the same file
// pointer and line) and the same text as one kept within the last 10 seconds
// (TimeGetCurrentMs) is dropped.
void LogMsgFileLine(int severity, const char* file, int line, const wchar_t* format, ...);
void LogMsgFileLineA(int severity, const char* file, int line, const char* format, ...)
    __attribute__((format(ms_printf, 4, 5)));

// As LogMsg with a finished text, which is not formatted again (it may hold
// '%'); a text longer than 1023 characters is cut. Asserts a non-null text
// ("format").
void LogText(int severity, const wchar_t* text);

// True while at least one sink is registered, i.e. while a message would
// reach anyone. A caller whose message is costly to put together may skip it
// when this is false; a sink added a moment later misses it either way.
bool LogHasSink();

// A sink receives every message: a severity below LOG_NUM_LOGTYPES and the
// finished, terminated text, which it must copy to keep. Sinks run on the
// logging thread, outside the log's lock.
using LogSink = void (*)(int severity, const wchar_t* text);
constexpr int LOG_NUM_SINKS = 4;

// Registers a sink in the first free entry; false when all are taken.
bool LogSinkAdd(LogSink sink);
// Removes a registered sink (nothing happens when it is not registered).
void LogSinkRemove(LogSink sink);

// A reader of the kept messages.
struct LogQueue;

enum : uint32_t {
    LOG_QUEUE_AT_HEAD = 1,  // read every message still kept, not only later ones
};

// Creates a reader. The first reader registers LogQueueSink, from which on
// messages are kept.
LogQueue* LogQueueCreate(uint32_t flags);

// Removes a reader (null is fatal: "logQ") and frees the messages that no
// reader still has to read. The last one unregisters LogQueueSink.
void LogQueueDestroy(LogQueue* logQ);

// The reader's next message: its text, valid until the next call on any
// reader, and its severity; or null with LOG_SEVERITY_NONE when none is left.
// Messages come in the order they were kept; all of one thread's messages in
// the order that thread logged them.
const wchar_t* LogQueueGetNext(LogQueue* logQ, int* severity);

// The sink that keeps messages for the readers.
void LogQueueSink(int severity, const wchar_t* text);
