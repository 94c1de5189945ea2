// Internal to the crash report: the report buffer and its text appending, the
// guarded call, the thread dump of given threads, the crash dialog and the
// seams the tests use.
#pragma once

#include <cstdint>
#include <windows.h>

#include "base/os/oserr.h"

constexpr uint32_t ERR_REPORT_TEXT_BYTES = 0x80000;  // 524,288

// One report. Taken straight from virtual memory, never from the allocator,
// which may be what failed.
struct ErrReportBuffer {
    uint32_t used;                      // bytes of text written so far
    wchar_t logPath[MAX_PATH];          // the data folder joined with "Brennick.log"
    char text[ERR_REPORT_TEXT_BYTES + 1];  // always terminated
};

// Empties a buffer (used 0, empty text) and fills in the crash log path.
void IErrInitReport(ErrReportBuffer* buffer);
// Allocates a buffer and empties it as IErrInitReport does; null when virtual
// memory cannot be had. IErrFreeReport releases it. (The crash report and the
// thread dump write into buffers of their own, reserved with the program.)
ErrReportBuffer* IErrAllocReport();
void IErrFreeReport(ErrReportBuffer* buffer);

// Prints at the used length into what room is left (the text is cut at
// ERR_REPORT_TEXT_BYTES) and adds what was written; in the appended piece a
// line feed that does not follow a carriage return becomes a space.
void IErrAppendf(ErrReportBuffer* buffer, const char* format, ...)
    __attribute__((format(ms_printf, 2, 3)));
// Appends count bytes as characters (32..126 as they are, any other as '.'),
// only when the whole of them leaves the last byte of the text free.
void IErrAppendBytes(ErrReportBuffer* buffer, const void* bytes, uint32_t count);
// "*--> title <--*" and CR LF.
void IErrAppendHeading(ErrReportBuffer* buffer, const char* title);
// Appends the text to the crash log file; failure to open it is ignored.
void IErrWriteLog(const ErrReportBuffer* buffer);

// Runs fn(context). True when it returned; false when an exception that no
// handler inside took ended it (the exception goes no further). A failed
// check or out of memory inside is not an exception: it is reported.
bool IErrCallGuarded(void (*fn)(void* context), void* context);

// Writes the thread dump of the given threads to the crash log. Symbols and
// memory are taken first; then the threads are suspended, their registers,
// code and stack copied (kernel calls and copies only: a thread stopped while
// it holds the heap or loader lock cannot stop the dump), and resumed; the
// sections are written from the copies. The calling thread, if listed, is
// read as it runs. A dump asked for while another is written is skipped.
struct ErrDumpThread {
    const wchar_t* name;
    HANDLE thread;
};
void IErrWriteThreadDump(const ErrDumpThread* threads, unsigned count);

// The crash dialog for a finished report: runs modally on the calling thread
// until the player closes it. kind is "Assertion" or "Exception".
void IErrCrashDialog(ErrReportBuffer* buffer, const char* kind, const char* path, int line);
// False when the environment variable VH_NO_CRASH_DIALOG is set to anything
// but "0" (automated runs set it), or when a test program's assertion hook is
// installed: nothing may then wait for a person. A player's crash shows it.
bool IErrDialogWanted();

// The dialog tells the report while it waits for the player: a report is
// not taken for stalled then.
void IErrNoteDialogShown(bool shown);

// The report text of a slot; the sender set by ErrSetReportSender, or null.
const char* IErrGetReportText(unsigned slot);
const ErrReportSender* IErrGetReportSender();
// The report server, "host:port".
extern const char* const ERR_REPORT_SERVER;

// Test seams of the crash report and its dialog. A null slot keeps what the
// product does. The slots are read on failing threads while another thread
// may install a table.
struct ErrReportTestHooks {
    // Called with the dialog's window once it is set up.
    void (*dialog)(HWND dialog);
    // Replaces the message box that ends a send.
    void (*message)(HWND owner, const char* text, const char* caption);
    // Runs right after a report's first lines, on the failing thread (for
    // failures during a report); it installs a table without itself to run
    // once.
    void (*reportStep)();
    // Called by the thread dump right before it suspends the threads.
    void (*dumpSuspend)();
    // How long a report may go without headway (outside the dialog) before a
    // failing thread that waits for it writes what it has and ends the
    // process; 0 for the product's 60 seconds.
    unsigned reportStallMs;
};
// Installs hooks (kept by pointer: they must live while installed; null
// removes them). Any thread may call.
void IErrReportSetTestHooks(const ErrReportTestHooks* hooks);
// The installed table, or one with every slot empty.
const ErrReportTestHooks& IErrReportGetTestHooks();
