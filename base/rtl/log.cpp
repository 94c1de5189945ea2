#include "base/rtl/log.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/os/osstr.h"
#include "base/rtl/list.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"

// One node of the kept list: a message, or a reader (a LogQueue) standing
// between the messages it has read and those it has not.
struct LogNode {
    TLink<LogNode> link;
    int32_t severity;   // 0..3: a message; LOG_SEVERITY_NONE: a reader
    uint32_t reserved;
    uint32_t returned;  // reader: the message after it was already handed out
    wchar_t text[1];    // message: the terminated text; the node is sized to it
};

struct LogQueue : LogNode {};

namespace {

constexpr uint32_t DUPLICATE_MS = 10000;

// A recently kept message with a source position.
struct LogDupNode {
    TLink<LogDupNode> link;
    const char* file;  // the caller's path string: compared by address
    int line;
    uint32_t time;     // TimeGetCurrentMs when kept
    wchar_t text[1];   // sized to the text
};

struct LogState {
    CCritSect lock;  // recursive; guards everything below
    LogSink sinks[LOG_NUM_SINKS];
    TList<LogNode> messages{(int)offsetof(LogNode, link)};
    TList<LogDupNode> duplicates{(int)offsetof(LogDupNode, link)};  // oldest first
    unsigned readerCount;
};

LogState* CreateState();

// Created at the first use, so that a module's static initializer may log
// whatever order the initializers run in. Tear-down at exit frees the kept
// messages and unregisters the sinks but leaves the state and its lock, since
// a thread still running then may log.
LogState* GetLog() {
    static LogState* const log = CreateState();
    return log;
}

void FreeNode(LogNode* node) {
    node->~LogNode();
    MemFree(node);
}

void FreeDupNode(LogDupNode* node) {
    node->~LogDupNode();
    MemFree(node);
}

// Frees the messages before the first reader: every reader has passed them.
void Trim(LogState* log) {
    while (LogNode* node = log->messages.Head()) {
        if (node->severity == LOG_SEVERITY_NONE)
            break;
        FreeNode(node);
    }
}

void TearDown() {
    LogState* log = GetLog();
    CCritSectLock lock(&log->lock);
    // Readers belong to their creators; the messages and positions go.
    for (LogNode* node = log->messages.Head(); node;) {
        LogNode* next = log->messages.Next(node);
        if (node->severity != LOG_SEVERITY_NONE)
            FreeNode(node);
        node = next;
    }
    while (LogDupNode* node = log->duplicates.Head())
        FreeDupNode(node);
    for (LogSink& sink : log->sinks)
        sink = nullptr;
}

LogState* CreateState() {
    auto* log = new (MEM_ALLOC(sizeof(LogState), MEM_FLAG_ZERO)) LogState();
    CritSectInit(&log->lock);
    atexit(TearDown);
    return log;
}

// Created by a static initializer, before the main function starts threads.
[[maybe_unused]] LogState* const s_startLog = GetLog();

void CheckEntry(int severity, const void* format) {
    ASSERT(format);
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
}

// Formats into text (LOG_MAX_CHARS); a text cut short or a formatting error
// still leaves a terminated buffer.
void Format(wchar_t* text, const wchar_t* format, va_list args) {
    const int result = StrPrintfV(text, LOG_MAX_CHARS, format, args);
    if (result < 0 || result >= (int)LOG_MAX_CHARS)
        text[LOG_MAX_CHARS - 1] = 0;
}

// Formats narrow and widens from the ANSI code page.
void FormatA(wchar_t* text, const char* format, va_list args) {
    char narrow[LOG_MAX_CHARS];
    const int result = StrPrintfVA(narrow, LOG_MAX_CHARS, format, args);
    if (result < 0 || result >= (int)LOG_MAX_CHARS)
        narrow[LOG_MAX_CHARS - 1] = 0;
    StrToWide(text, narrow, LOG_MAX_CHARS);
    text[LOG_MAX_CHARS - 1] = 0;
}

// Passes a finished text to every sink, outside the lock.
void Dispatch(int severity, const wchar_t* text) {
    LogState* log = GetLog();
    LogSink sinks[LOG_NUM_SINKS];
    {
        CCritSectLock lock(&log->lock);
        for (int i = 0; i < LOG_NUM_SINKS; ++i)
            sinks[i] = log->sinks[i];
    }
    for (LogSink sink : sinks) {
        if (sink)
            sink(severity, text);
    }
}

// True when the same position and text were kept within the last 10 seconds;
// else remembers them.
bool LogIsDuplicate(const char* file, int line, const wchar_t* text) {
    LogState* log = GetLog();
    const uint32_t now = TimeGetCurrentMs();
    CCritSectLock lock(&log->lock);
    while (LogDupNode* node = log->duplicates.Head()) {
        if (now - node->time < DUPLICATE_MS)
            break;
        FreeDupNode(node);
    }
    for (LogDupNode* node = log->duplicates.Head(); node; node = log->duplicates.Next(node)) {
        if (node->file == file && node->line == line && !StrCmp(node->text, text))
            return true;
    }
    const unsigned chars = StrLen(text) + 1;
    auto* node = new (MEM_ALLOC(offsetof(LogDupNode, text) + chars * sizeof(wchar_t), 0)) LogDupNode();
    node->file = file;
    node->line = line;
    node->time = now;
    MemCopy(node->text, text, chars * sizeof(wchar_t));
    log->duplicates.Link(node, LIST_LINK_BEFORE, nullptr);
    return false;
}

void DispatchFileLine(int severity, const char* file, int line, const wchar_t* text) {
    if (!LogIsDuplicate(file, line, text))
        Dispatch(severity, text);
}

}  // namespace

void LogMsgV(int severity, const wchar_t* format, va_list argListPtr) {
    CheckEntry(severity, format);
    ASSERT(argListPtr);
    wchar_t text[LOG_MAX_CHARS];
    Format(text, format, argListPtr);
    Dispatch(severity, text);
}

void LogMsg(int severity, const wchar_t* format, ...) {
    CheckEntry(severity, format);
    wchar_t text[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    Format(text, format, args);
    va_end(args);
    Dispatch(severity, text);
}

void LogMsgA(int severity, const char* format, ...) {
    CheckEntry(severity, format);
    wchar_t text[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    FormatA(text, format, args);
    va_end(args);
    Dispatch(severity, text);
}

void LogText(int severity, const wchar_t* text) {
    CheckEntry(severity, text);
    const unsigned chars = StrLen(text);
    if (chars < LOG_MAX_CHARS) {
        Dispatch(severity, text);
        return;
    }
    wchar_t cut[LOG_MAX_CHARS];
    MemCopy(cut, text, (LOG_MAX_CHARS - 1) * sizeof(wchar_t));
    cut[LOG_MAX_CHARS - 1] = 0;
    Dispatch(severity, cut);
}

bool LogHasSink() {
    LogState* log = GetLog();
    CCritSectLock lock(&log->lock);
    for (LogSink sink : log->sinks) {
        if (sink)
            return true;
    }
    return false;
}

void LogMsgFileLine(int severity, const char* file, int line, const wchar_t* format, ...) {
    CheckEntry(severity, format);
    wchar_t text[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    Format(text, format, args);
    va_end(args);
    DispatchFileLine(severity, file, line, text);
}

void LogMsgFileLineA(int severity, const char* file, int line, const char* format, ...) {
    CheckEntry(severity, format);
    wchar_t text[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    FormatA(text, format, args);
    va_end(args);
    DispatchFileLine(severity, file, line, text);
}

bool LogSinkAdd(LogSink sink) {
    ASSERT(sink);
    LogState* log = GetLog();
    CCritSectLock lock(&log->lock);
    for (LogSink& entry : log->sinks) {
        if (!entry) {
            entry = sink;
            return true;
        }
    }
    return false;
}

void LogSinkRemove(LogSink sink) {
    LogState* log = GetLog();
    CCritSectLock lock(&log->lock);
    for (LogSink& entry : log->sinks) {
        if (entry == sink)
            entry = nullptr;
    }
}

void LogQueueSink(int severity, const wchar_t* text) {
    CheckEntry(severity, text);
    LogState* log = GetLog();
    const unsigned chars = StrLen(text) + 1;
    auto* node = new (MEM_ALLOC(offsetof(LogNode, text) + chars * sizeof(wchar_t), 0)) LogNode();
    node->severity = severity;
    node->reserved = 0;
    node->returned = 0;
    MemCopy(node->text, text, chars * sizeof(wchar_t));
    {
        CCritSectLock lock(&log->lock);
        // A sink fetched just before the last reader went: nobody would read it.
        if (log->readerCount) {
            log->messages.Link(node, LIST_LINK_BEFORE, nullptr);
            return;
        }
    }
    FreeNode(node);
}

LogQueue* LogQueueCreate(uint32_t flags) {
    LogState* log = GetLog();
    auto* reader = new (MEM_ALLOC(sizeof(LogQueue), 0)) LogQueue();
    reader->severity = LOG_SEVERITY_NONE;
    reader->reserved = 0;
    reader->returned = 0;
    reader->text[0] = 0;

    CCritSectLock lock(&log->lock);
    log->messages.Link(reader, (flags & LOG_QUEUE_AT_HEAD) ? LIST_LINK_AFTER : LIST_LINK_BEFORE, nullptr);
    if (!log->readerCount++) {
        const bool added = LogSinkAdd(LogQueueSink);  // enters the lock again
        ASSERT(added);
    }
    return reader;
}

void LogQueueDestroy(LogQueue* logQ) {
    ASSERT(logQ);
    LogState* log = GetLog();
    CCritSectLock lock(&log->lock);
    FreeNode(logQ);
    Trim(log);
    if (!--log->readerCount)
        LogSinkRemove(LogQueueSink);
}

const wchar_t* LogQueueGetNext(LogQueue* logQ, int* severity) {
    ASSERT(logQ);
    ASSERT(severity);
    LogState* log = GetLog();
    CCritSectLock lock(&log->lock);

    bool skipReturned = logQ->returned != 0;
    LogNode* message = nullptr;
    for (LogNode* node = log->messages.Next(logQ); node; node = log->messages.Next(node)) {
        if (node->severity == LOG_SEVERITY_NONE)
            continue;
        if (skipReturned) {
            skipReturned = false;
            continue;
        }
        message = node;
        break;
    }

    // Just before the message, or at the tail; the text it returns stays
    // behind it, so no reader's trim frees it before its next call.
    log->messages.Link(logQ, LIST_LINK_BEFORE, message);
    Trim(log);

    if (!message) {
        logQ->returned = 0;
        *severity = LOG_SEVERITY_NONE;
        return nullptr;
    }
    logQ->returned = 1;
    *severity = message->severity;
    return message->text;
}
