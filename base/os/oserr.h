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

// Logs a failed call of the operating system as one line that names what
// failed: the call, the Windows error number and the system's text for it,
// the path the call worked on (null: none) and the source position, e.g.
//   CreateFile failed, error 2 (The system cannot find the file specified.),
//   path 'C:\Vh\x.dat' [base/os/win32/osfile.cpp(34)]
// An error the system has no text for is logged with "no text". Returns error,
// so that a caller can log and hand the number on in one expression. Any
// thread may call; use it through ERR_LOG_OS_FAILURE, which adds the position.
uint32_t ErrLogOsFailure(int severity, const char* call, uint32_t error, const wchar_t* path,
                         const char* file, int line);
#define ERR_LOG_OS_FAILURE(severity, call, error, path) \
    ErrLogOsFailure((severity), (call), (error), (path), __FILE__, __LINE__)

// Test seam; the product never installs one.
struct ErrTestHooks {
    // Called first by every failed check, on the failing thread, with
    // (expression, path, line). A test program's hook throws, so that the
    // check can be observed without ending the program. It must not return;
    // if it does, the report goes on and the process ends as usual, but
    // without the crash dialog: nothing in a test program may wait for a
    // person.
    void (*assertion)(const char* expression, const char* path, int line);
};
// Installs hooks (kept by pointer: they must live while installed; a null
// table, or a null slot, removes them). Any thread may call.
void ErrSetTestHooks(const ErrTestHooks* hooks);

// ---------------------------------------------------------------------------
// The crash report: every fatal failure (a failed check, out of memory, an
// unhandled processor exception) appends a plain-text report to "Brennick.log"
// in the data folder (AppGetDataDir), offers the player a dialog to send it,
// writes "Crash.dmp" beside it and ends the process with exit code 1.

constexpr unsigned ERR_REPORT_TEXT_SLOTS = 10;

// Texts of the crash dialog, by slot: 0 send button, 1 cancel button, 2 and 3
// the paragraphs, 4 the notes label, 5 the e-mail check box, 6 the message
// after a send, 7 the message after a failed send, 8 the send button while
// sending (a printf format taking the seconds left), 9 the details button.
// The pointer is kept, not the text: it must live for the whole process.
// Slots from ERR_REPORT_TEXT_SLOTS on are ignored.
void ErrSetReportText(unsigned slot, const char* text);

// Appends "*--> title <--*" and the text to what every later report carries
// (open files, device descriptions, ...). Any thread may call.
void ErrAddReportSection(const char* title, const char* text);

// The client shell's report sender, which the crash dialog starts when the
// player asks to send. send builds its record inside the last bytes of the
// report buffer (cutting the text there) and returns the sending thread, or
// null when it ran synchronously; finished tells whether the thread has ended
// (a null thread has, with exit code 0) and its exit code, 0 meaning
// delivered; kill stops and closes a thread (null allowed). Until a sender is
// set, a send fails at once.
struct ErrReportSender {
    void* (*send)(const char* kind, const char* server, const char* programName,
                  const char* path, unsigned line, const char* notes, uint32_t bufferBytes,
                  char* buffer, bool synchronous, bool includeEmail);
    bool (*finished)(void* thread, uint32_t* exitCode);
    void (*kill)(void* thread);
};
void ErrSetReportSender(const ErrReportSender& sender);

// Runs proc(param) under the crash guard of one pass of game work. A plain
// breakpoint inside is stepped over and the pass goes on; a break instruction
// followed by a return or another break, and every other exception that no
// handler inside takes, is a crash: section (called on the failing thread)
// may then fill text (ERR_CRASH_SECTION_CHARS characters with the end) and
// return true, and the crash report (only this one) carries it under
// "*--> sectionTitle <--*"; then the report is written and the process ends
// with exit code 1. Guards nest; the innermost takes the exception. A null
// title or section adds no section.
constexpr unsigned ERR_CRASH_SECTION_CHARS = 64;
void ErrRunGuarded(void (*proc)(void* param), void* param, const char* sectionTitle,
                   bool (*section)(char* text, unsigned chars));

// Runs proc(param) and takes back any processor exception that no handler
// inside takes: true when proc returned; false, with the exception's code in
// *code (when not null), when an exception ended it. For calls into code
// outside the program (a library being freed) whose faults must not end the
// process. A failed check or out of memory inside is still fatal.
bool ErrCallGuarded(void (*proc)(void* param), void* param, uint32_t* code);

// Writes a dump of every named thread of the exe API (their registers, code,
// stack trace and stack) to the crash log; no dialog, no minidump, and the
// process goes on. The caller holds the thread-list lock. Provided by the exe
// API's library; ErrEnableThreadDump makes it the writer of the watchdog's key
// chord and of the "Deadlock on shutdown" report.
void ErrWriteThreadDump();
void ErrEnableThreadDump();

// When the active window is a topmost popup, hides it and takes its topmost
// style away, so that a message box or the crash dialog is not hidden below.
void ExeDropTopmostWindow();

#define ASSERT(expr) \
    ((expr) ? (void)0 : ErrReportAssertion(#expr, __FILE__, __LINE__))

// A check whose expression text is given explicitly, for the places where the
// reported text must differ from the code that tests it. Those texts are
// fixed: they are what crash reports of this program have always said for
// that check, and the people who read the reports (support, and whoever
// matches a new report with known ones) search for them, so a text stays as
// it is even where it names a variable the code no longer has (for example
// "!s_idleProcs.Count()"). A check with no such text uses ASSERT.
#define ASSERT_TEXT(expr, text) \
    ((expr) ? (void)0 : ErrReportAssertion(text, __FILE__, __LINE__))
