// Fatal failures: the assertion entry, the exception filter and the crash
// report they write.
//
// A report is built in one buffer taken from virtual memory (the allocator may
// be what failed), appended to the crash log in one write, shown in the crash
// dialog and followed by a minidump; then the process ends with exit code 1
// without exit-time clean-up, leaving the other threads as they are.
//
// One report at a time: a failure on the thread that is writing a report
// (inside the report's own code, the dialog or the minidump) adds its first
// lines to the log after what the report had so far and ends the process at
// once; it never starts a second report, which could recurse without end or
// wait on a lock the first one holds. A failure on another thread while a
// report is being written waits for that report to end the process.
#include <winsock2.h>

#include "base/os/err.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <dbghelp.h>
#include <windows.h>

#include "base/os/alloc.h"
#include "base/os/app.h"
#include "base/os/sysinfo.h"
#include "base/os/win32/err_int.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"

namespace {

// The name the report gives the program, whatever its file is called.
const char PROGRAM_FILE_NAME[] = "Vh.exe";

std::atomic<ErrAssertionHook> s_hook;
std::atomic<ErrReportStepHook> s_stepHook;

// The report latch: the thread writing the report, the helper thread that
// writes it when the failing thread's stack overflowed, the report so far and
// whether it already reached the log.
std::atomic<DWORD> s_reportThread{0};
std::atomic<DWORD> s_reportHelper{0};
ErrReportBuffer* volatile s_activeReport;
volatile bool s_activeLogged;

// Report sections: one growable text for the whole process.
char* s_sections;
size_t s_sectionsUsed;
size_t s_sectionsSize;

// The innermost guard of the calling thread (a TLS slot: thread_local may
// allocate on first use, which a crash must not). A guarded call takes any
// exception back to its start; a crash guard steps over plain breakpoints and
// names its section in the report of any other exception.
struct CallGuard {
    CallGuard* outer;  // the guard this one is inside of, or null
    bool crash;        // a crash guard (ErrRunGuarded), else a guarded call
    const char* sectionTitle;
    bool (*section)(char* text, unsigned chars);
    void* jump[5];
#if defined(__i386__)
    void* sehHead;  // the thread's handler chain at the guard
#endif
};
DWORD s_guardSlot = TLS_OUT_OF_INDEXES;

#if defined(__i386__)
// The head of the thread's handler chain, the first word of its information
// block.
void* ReadSehHead() {
    void* head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}
void WriteSehHead(void* head) {
    __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
}
#endif

[[noreturn]] void EndProcess() {
    TerminateProcess(GetCurrentProcess(), 1);
    for (;;)
        ExitProcess(1);  // not reached: TerminateProcess on oneself does not return
}

// ---------------------------------------------------------------------------
// The stack walker: ImageHlp's walk functions, resolved at run time; a walker
// without them walks nothing.

struct DebugHelp {
    HMODULE library = nullptr;
    HANDLE process = nullptr;
    bool symbolsStarted = false;
    decltype(&StackWalk64) walk64 = nullptr;
    decltype(&SymFunctionTableAccess64) tableAccess64 = nullptr;
    decltype(&SymGetModuleBase64) moduleBase64 = nullptr;
#if defined(__i386__)
    decltype(&StackWalk) walk32 = nullptr;
    decltype(&SymFunctionTableAccess) tableAccess32 = nullptr;
    decltype(&SymGetModuleBase) moduleBase32 = nullptr;
#endif
};

template <typename T>
T Resolve(HMODULE library, const char* name) {
    return (T)(void*)GetProcAddress(library, name);
}

void DebugHelpStart(DebugHelp* help) {
    *help = DebugHelp{};
    help->process = GetCurrentProcess();
    help->library = LoadLibraryW(L"ImageHlp.dll");
    if (!help->library)
        return;
    // The program file's folder is where its symbols are.
    char folder[MAX_PATH];
    DWORD chars = GetModuleFileNameA(nullptr, folder, MAX_PATH);
    if (chars == 0 || chars >= MAX_PATH)
        folder[0] = 0;
    if (char* slash = strrchr(folder, '\\'))
        *slash = 0;
    auto symInitialize = Resolve<decltype(&SymInitialize)>(help->library, "SymInitialize");
    // Symbols load when a walk needs them: reading every module's debug
    // information up front takes seconds.
    if (auto setOptions = Resolve<decltype(&SymSetOptions)>(help->library, "SymSetOptions"))
        setOptions(SYMOPT_DEFERRED_LOADS);
    if (symInitialize)
        help->symbolsStarted = symInitialize(help->process, folder[0] ? folder : nullptr, TRUE) != 0;
    help->walk64 = Resolve<decltype(&StackWalk64)>(help->library, "StackWalk64");
    help->tableAccess64 =
        Resolve<decltype(&SymFunctionTableAccess64)>(help->library, "SymFunctionTableAccess64");
    help->moduleBase64 = Resolve<decltype(&SymGetModuleBase64)>(help->library, "SymGetModuleBase64");
#if defined(__i386__)
    help->walk32 = Resolve<decltype(&StackWalk)>(help->library, "StackWalk");
    help->tableAccess32 =
        Resolve<decltype(&SymFunctionTableAccess)>(help->library, "SymFunctionTableAccess");
    help->moduleBase32 = Resolve<decltype(&SymGetModuleBase)>(help->library, "SymGetModuleBase");
#endif
}

void DebugHelpRelease(DebugHelp* help) {
    if (!help->library)
        return;
    if (help->symbolsStarted) {
        if (auto symCleanup = Resolve<decltype(&SymCleanup)>(help->library, "SymCleanup"))
            symCleanup(help->process);
    }
    FreeLibrary(help->library);
    *help = DebugHelp{};
}

// ---------------------------------------------------------------------------
// Memory that may not be there.

bool IsReadable(uintptr_t address, size_t bytes) {
    const uintptr_t end = address + bytes;
    if (end < address)
        return false;
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    while (address < end) {
        MEMORY_BASIC_INFORMATION info;
        if (!VirtualQuery((const void*)address, &info, sizeof(info)))
            return false;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) ||
            !(info.Protect & readable))
            return false;
        address = (uintptr_t)info.BaseAddress + info.RegionSize;
    }
    return true;
}

uint32_t Word32(uintptr_t address) {
    uint32_t value;
    memcpy(&value, (const void*)address, sizeof(value));
    return value;
}

// ---------------------------------------------------------------------------
// Sections.

void AppendHostAddresses(char* out, size_t outBytes) {
    out[0] = 0;
    HMODULE winsock = LoadLibraryW(L"ws2_32.dll");
    if (!winsock)
        return;
    auto startup = Resolve<decltype(&WSAStartup)>(winsock, "WSAStartup");
    auto cleanup = Resolve<decltype(&WSACleanup)>(winsock, "WSACleanup");
    auto getHostName = Resolve<decltype(&gethostname)>(winsock, "gethostname");
    auto getHostByName = Resolve<decltype(&gethostbyname)>(winsock, "gethostbyname");
    WSADATA data;
    if (startup && cleanup && getHostName && getHostByName && startup(MAKEWORD(1, 1), &data) == 0) {
        char host[256];
        if (getHostName(host, sizeof(host)) == 0) {
            const hostent* entry = getHostByName(host);
            if (entry && entry->h_addrtype == AF_INET && entry->h_length == 4) {
                size_t used = 0;
                for (char** address = entry->h_addr_list; *address; ++address) {
                    const uint8_t* b = (const uint8_t*)*address;
                    int n = _snprintf(out + used, outBytes - used, "%s%u.%u.%u.%u",
                                      used ? " " : "", b[0], b[1], b[2], b[3]);
                    if (n < 0 || (size_t)n >= outBytes - used) {
                        out[used] = 0;
                        break;
                    }
                    used += (size_t)n;
                }
            }
        }
        cleanup();
    }
    FreeLibrary(winsock);
}

bool IsWindows64() {
#if defined(_WIN64)
    return true;
#else
    using IsWow64Fn = BOOL(WINAPI*)(HANDLE, BOOL*);
    BOOL wow64 = FALSE;
    auto isWow64 = Resolve<IsWow64Fn>(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process");
    return isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64;
#endif
}

void AppendSystem(ErrReportBuffer* b) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    IErrAppendf(b,
                "App: %s\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\n"
                "When: %d/%d/%d %02d:%02d:%02d\r\nFlags: %#x\r\n\r\n",
                PROGRAM_FILE_NAME, (void*)GetModuleHandleW(nullptr), ProgramGetId(), ProgramGetBuild(),
                now.wMonth, now.wDay, now.wYear, now.wHour, now.wMinute, now.wSecond,
                (unsigned)AppGetFlags());

    IErrAppendHeading(b, "System");
    char name[129];
    DWORD nameChars = sizeof(name);
    if (!GetComputerNameA(name, &nameChars))
        strcpy(name, "*unknown*");
    char addresses[512];
    AppendHostAddresses(addresses, sizeof(addresses));
    OsSystemInfo info;
    OsGetSystemInfo(&info);
    const unsigned signature = info.processorSignature;
    IErrAppendf(b,
                "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\n"
                "OSVersion: %d.%d (%s bit)\r\n\r\n",
                name, addresses, (unsigned)info.processorCount, (int)sizeof(info.processorVendor),
                info.processorVendor, (int)((signature >> 8) & 0xF), (int)((signature >> 4) & 0xF),
                (int)(signature & 0xF), info.windowsMajor, info.windowsMinor,
                IsWindows64() ? "64" : "32");
}

struct Registers {
    uintptr_t general[6];  // ax, bx, cx, dx, si, di
    uintptr_t ip, sp, fp;
};

Registers RegistersOf(const CONTEXT* c) {
#if defined(_WIN64)
    return {{c->Rax, c->Rbx, c->Rcx, c->Rdx, c->Rsi, c->Rdi}, c->Rip, c->Rsp, c->Rbp};
#else
    return {{c->Eax, c->Ebx, c->Ecx, c->Edx, c->Esi, c->Edi}, c->Eip, c->Esp, c->Ebp};
#endif
}

#if defined(_WIN64)
const char* const REGISTER_NAMES[6] = {"rax", "rbx", "rcx", "rdx", "rsi", "rdi"};
#else
const char* const REGISTER_NAMES[6] = {"eax", "ebx", "ecx", "edx", "esi", "edi"};
#endif

void AppendTrace(ErrReportBuffer* b, const DebugHelp* help, HANDLE thread, const CONTEXT* context) {
    IErrAppendHeading(b, "Trace");
    CONTEXT walkContext = *context;
    const Registers r = RegistersOf(context);
#if defined(_WIN64)
    const DWORD machine = IMAGE_FILE_MACHINE_AMD64;
#else
    const DWORD machine = IMAGE_FILE_MACHINE_I386;  // 332
#endif
    if (help->walk64) {
        STACKFRAME64 frame = {};
        frame.AddrPC.Offset = r.ip;
        frame.AddrPC.Mode = AddrModeFlat;
        frame.AddrFrame.Offset = r.fp;
        frame.AddrFrame.Mode = AddrModeFlat;
        frame.AddrStack.Offset = r.sp;
        frame.AddrStack.Mode = AddrModeFlat;
        for (int i = 0; i < 100; ++i) {
            if (!help->walk64(machine, help->process, thread, &frame, &walkContext, nullptr,
                              help->tableAccess64, help->moduleBase64, nullptr))
                break;
            IErrAppendf(b, "Pc:%08I64x Fr:%08I64x Rt:%08I64x Arg:%08I64x %08I64x %08I64x %08I64x \r\n",
                        frame.AddrPC.Offset, frame.AddrFrame.Offset, frame.AddrReturn.Offset,
                        frame.Params[0], frame.Params[1], frame.Params[2], frame.Params[3]);
        }
    }
#if defined(__i386__)
    else if (help->walk32) {
        STACKFRAME frame = {};
        frame.AddrPC.Offset = r.ip;
        frame.AddrPC.Mode = AddrModeFlat;
        frame.AddrFrame.Offset = r.fp;
        frame.AddrFrame.Mode = AddrModeFlat;
        frame.AddrStack.Offset = r.sp;
        frame.AddrStack.Mode = AddrModeFlat;
        for (int i = 0; i < 100; ++i) {
            if (!help->walk32(machine, help->process, thread, &frame, &walkContext, nullptr,
                              help->tableAccess32, help->moduleBase32, nullptr))
                break;
            IErrAppendf(b, "Pc:%08lx Fr:%08lx Rt:%08lx Arg:%08lx %08lx %08lx %08lx \r\n",
                        frame.AddrPC.Offset, frame.AddrFrame.Offset, frame.AddrReturn.Offset,
                        frame.Params[0], frame.Params[1], frame.Params[2], frame.Params[3]);
        }
    }
#endif
    IErrAppendf(b, "\r\n");
}

// The section of one thread. handleValue is what the heading shows; thread is
// what the stack walk is given.
void AppendThread(ErrReportBuffer* b, const DebugHelp* help, const wchar_t* name,
                  HANDLE handleValue, HANDLE thread, const CONTEXT* c, bool registerMemory) {
#if defined(_WIN64)
    IErrAppendf(b,
                "*--> %SThread %#Ix <--*\r\n"
                "rax=%016I64x rbx=%016I64x rcx=%016I64x rdx=%016I64x rsi=%016I64x rdi=%016I64x\r\n"
                "rip=%016I64x rsp=%016I64x rbp=%016I64x\r\n"
                "r8=%016I64x r9=%016I64x r10=%016I64x r11=%016I64x\r\n"
                "r12=%016I64x r13=%016I64x r14=%016I64x r15=%016I64x\r\n"
                "cs=%04lx ss=%04lx ds=%04lx es=%04lx fs=%04lx gs=%04lx efl=%08lx\r\n\r\n",
                name, (uintptr_t)handleValue, c->Rax, c->Rbx, c->Rcx, c->Rdx, c->Rsi, c->Rdi,
                c->Rip, c->Rsp, c->Rbp, c->R8, c->R9, c->R10, c->R11, c->R12, c->R13, c->R14,
                c->R15, (unsigned long)c->SegCs, (unsigned long)c->SegSs, (unsigned long)c->SegDs,
                (unsigned long)c->SegEs, (unsigned long)c->SegFs, (unsigned long)c->SegGs,
                (unsigned long)c->EFlags);
#else
    IErrAppendf(b,
                "*--> %SThread %#x <--*\r\n"
                "eax=%08lx ebx=%08lx ecx=%08lx edx=%08lx esi=%08lx edi=%08lx\r\n"
                "eip=%08lx esp=%08lx ebp=%08lx\r\n"
                "cs=%04lx ss=%04lx ds=%04lx es=%04lx fs=%04lx gs=%04lx efl=%08lx\r\n\r\n",
                name, (unsigned)(uintptr_t)handleValue, c->Eax, c->Ebx, c->Ecx, c->Edx, c->Esi,
                c->Edi, c->Eip, c->Esp, c->Ebp, c->SegCs, c->SegSs, c->SegDs, c->SegEs, c->SegFs,
                c->SegGs, c->EFlags);
#endif
    const Registers r = RegistersOf(c);

    if (registerMemory) {
        for (int reg = 0; reg < 6; ++reg) {
            const uintptr_t base = r.general[reg] & ~(uintptr_t)3;
            for (int offset = -32; offset <= 48; offset += 16) {
                const uintptr_t line = base + (intptr_t)offset;
                if (!IsReadable(line, 16))
                    continue;
                // "+ " would print the same: the plus sign wins over the blank.
                IErrAppendf(b, "%s%+3d %p  %08x %08x %08x %08x \r\n", REGISTER_NAMES[reg], offset,
                            (void*)line, Word32(line), Word32(line + 4), Word32(line + 8),
                            Word32(line + 12));
            }
        }
    }

    IErrAppendf(b, "\r\n");
    IErrAppendHeading(b, "Code");
    for (int i = 0; i < 6; ++i) {
        const uintptr_t line = r.ip - 32 + (uintptr_t)i * 16;
        if (!IsReadable(line, 16))
            continue;
        const uint8_t* x = (const uint8_t*)line;
        IErrAppendf(b,
                    "%p  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x ",
                    (void*)line, x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8], x[9], x[10],
                    x[11], x[12], x[13], x[14], x[15]);
        IErrAppendBytes(b, x, 16);
        IErrAppendf(b, "\r\n");
    }
    IErrAppendf(b, "\r\n");

    AppendTrace(b, help, thread, c);

    IErrAppendHeading(b, "Stack");
    for (int i = 0; i < 64; ++i) {
        const uintptr_t line = r.sp + (uintptr_t)i * 16;
        if (!IsReadable(line, 16))
            break;
        IErrAppendf(b, "%p  %08x %08x %08x %08x ", (void*)line, Word32(line), Word32(line + 4),
                    Word32(line + 8), Word32(line + 12));
        IErrAppendBytes(b, (const void*)line, 16);
        IErrAppendf(b, "\r\n");
    }
    IErrAppendf(b, "\r\n");
}

// The retained log, without runs of repeated messages: a message equal to one
// of the last four printed is left out.
void AppendErrorLogs(ErrReportBuffer* b) {
    static wchar_t recent[4][LOG_MAX_CHARS];  // one report at a time
    for (auto& text : recent)
        text[0] = 0;
    unsigned next = 0;
    IErrAppendHeading(b, "Error Logs");
    LogQueue* queue = LogQueueCreate(LOG_QUEUE_AT_HEAD);
    int severity;
    while (const wchar_t* text = LogQueueGetNext(queue, &severity)) {
        bool repeated = false;
        for (const auto& seen : recent)
            repeated = repeated || wcscmp(seen, text) == 0;
        if (repeated)
            continue;
        IErrAppendf(b, "(%u) %S\r\n", (unsigned)severity, text);
        wcsncpy(recent[next], text, LOG_MAX_CHARS - 1);
        recent[next][LOG_MAX_CHARS - 1] = 0;
        next = (next + 1) % 4;
    }
    LogQueueDestroy(queue);
    IErrAppendf(b, "\r\n");
}

void AppendReportSections(ErrReportBuffer* b) {
    size_t bytes = s_sectionsUsed;
    if (bytes > ERR_REPORT_TEXT_BYTES - b->used)
        bytes = ERR_REPORT_TEXT_BYTES - b->used;
    if (bytes)
        memcpy(b->text + b->used, s_sections, bytes);
    b->used += (uint32_t)bytes;
    b->text[b->used] = 0;
}

void WriteMinidump(const ErrReportBuffer* b, DWORD threadId, EXCEPTION_POINTERS* exception) {
    HMODULE library = LoadLibraryW(L"DbgHelp.dll");
    if (!library)
        return;
    auto writeDump = Resolve<decltype(&MiniDumpWriteDump)>(library, "MiniDumpWriteDump");
    if (writeDump) {
        wchar_t path[MAX_PATH];
        wcscpy(path, b->logPath);
        wchar_t* name = wcsrchr(path, L'\\');
        name = name ? name + 1 : path;
        wcscpy(name, L"Crash.dmp");
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            MINIDUMP_EXCEPTION_INFORMATION info = {threadId, exception, FALSE};
            writeDump(GetCurrentProcess(), GetCurrentProcessId(), file,
                      (MINIDUMP_TYPE)0x40,  // with indirectly referenced memory
                      exception ? &info : nullptr, nullptr, nullptr);
            CloseHandle(file);
        }
    }
    FreeLibrary(library);
}

void FinishReport(ErrReportBuffer* b, DWORD threadId, EXCEPTION_POINTERS* exception,
                  const char* kind, const char* path, int line) {
    IErrWriteLog(b);
    s_activeLogged = true;
    ExeDropTopmostWindow();
    if (IErrDialogWanted())
        IErrCrashDialog(b, kind, path, line);
    WriteMinidump(b, threadId, exception);
}

// ---------------------------------------------------------------------------
// The latch.

// A failure inside the report being written by this thread: what the report
// had, then this failure's first lines, and the end.
[[noreturn]] void FailDuringReport(const char* kind, const char* message, const char* path,
                                   int line) {
    ErrReportBuffer* first = s_activeReport;
    if (first && !s_activeLogged)
        IErrWriteLog(first);
    if (ErrReportBuffer* b = IErrAllocReport()) {
        IErrAppendHeading(b, "Crash");
        IErrAppendf(b, "%s: %s\r\n%s(%d)\r\n", kind, message, path, line);
        IErrWriteLog(b);
    }
    EndProcess();
}

// Returns when the calling thread is to write the report.
void EnterReport(const char* kind, const char* message, const char* path, int line) {
    const DWORD self = GetCurrentThreadId();
    DWORD owner = 0;
    if (s_reportThread.compare_exchange_strong(owner, self))
        return;
    if (owner == self || s_reportHelper.load() == self)
        FailDuringReport(kind, message, path, line);
    // Another thread's report ends the process.
    for (;;)
        Sleep(INFINITE);
}

void RunStepHook() {
    if (ErrReportStepHook hook = s_stepHook.load())
        hook();
}

[[gnu::noinline]] void WriteAssertionReport(const char* expression, const char* path, int line,
                                            const CONTEXT* context) {
    ErrReportBuffer* b = IErrAllocReport();
    if (!b)
        return;
    s_activeReport = b;
    IErrAppendHeading(b, "Crash");
    IErrAppendf(b, "%s: %s\r\n%s(%d)\r\n", "Assertion", expression, path, line);
    RunStepHook();

    DebugHelp help;
    DebugHelpStart(&help);
    AppendSystem(b);
    AppendThread(b, &help, L"", GetCurrentThread(), GetCurrentThread(), context, true);
    AppendErrorLogs(b);
    AppendReportSections(b);
    FinishReport(b, GetCurrentThreadId(), nullptr, "Assertion", path, line);
    DebugHelpRelease(&help);
}

struct ExceptionReport {
    EXCEPTION_POINTERS* exception;
    DWORD threadId;
    const char* sectionTitle;  // a section of this report only, or null
    const char* sectionText;
};

void WriteExceptionReport(const ExceptionReport* report) {
    ErrReportBuffer* b = IErrAllocReport();
    if (!b)
        return;
    s_activeReport = b;
    const EXCEPTION_RECORD* record = report->exception->ExceptionRecord;
    const DWORD code = record->ExceptionCode;
    IErrAppendHeading(b, "Crash");
    IErrAppendf(b, "%s: %08lx %s\r\n", "Exception", code, "");
    if (code == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
        IErrAppendf(b, "Memory at address %08Ix could not be %s\r\n",
                    (uintptr_t)record->ExceptionInformation[1],
                    record->ExceptionInformation[0] ? "written" : "read");
    }
    RunStepHook();

    DebugHelp help;
    DebugHelpStart(&help);
    AppendSystem(b);
    AppendThread(b, &help, L"", GetCurrentThread(), GetCurrentThread(),
                 report->exception->ContextRecord, code != EXCEPTION_STACK_OVERFLOW);
    AppendErrorLogs(b);
    AppendReportSections(b);
    if (report->sectionTitle) {
        IErrAppendHeading(b, report->sectionTitle);
        IErrAppendf(b, "%s\r\n", report->sectionText);
    }
    FinishReport(b, report->threadId, report->exception, "Exception", __FILE__, __LINE__);
    DebugHelpRelease(&help);
}

DWORD WINAPI OverflowReportThread(void* param) {
    s_reportHelper.store(GetCurrentThreadId());
    WriteExceptionReport((const ExceptionReport*)param);
    return 0;
}

// A crash guard's breakpoint is a crash when it is a break instruction
// followed by a return or another break: a break that was planted on purpose
// to stop there. Any other breakpoint, and one whose bytes cannot be read, is
// stepped over.
bool IsPlantedBreak(const EXCEPTION_RECORD* record) {
    const uintptr_t at = (uintptr_t)record->ExceptionAddress;
    if (!IsReadable(at, 2))
        return false;
    const uint8_t* bytes = (const uint8_t*)at;
    return bytes[0] == 0xCC && (bytes[1] == 0xC3 || bytes[1] == 0xCC);
}

LONG StepOverBreakpoint(EXCEPTION_POINTERS* exception) {
#if defined(_WIN64)
    exception->ContextRecord->Rip += 1;
#else
    exception->ContextRecord->Eip += 1;
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

LONG ErrExceptionFilter(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    // The section a crash guard names, formatted on the failing thread (its
    // procedure reads that thread's state) before the report is entered.
    char sectionText[ERR_CRASH_SECTION_CHARS];
    const char* sectionTitle = nullptr;
    if (s_guardSlot != TLS_OUT_OF_INDEXES) {
        if (CallGuard* guard = (CallGuard*)TlsGetValue(s_guardSlot)) {
            if (!guard->crash) {
#if defined(__i386__)
                WriteSehHead(guard->sehHead);
#endif
                __builtin_longjmp(guard->jump, 1);
            }
            if (code == EXCEPTION_BREAKPOINT && !IsPlantedBreak(exception->ExceptionRecord))
                return StepOverBreakpoint(exception);
            // A failure inside the section procedure is not this guard's: it
            // goes to the guard outside, or is reported plainly.
            TlsSetValue(s_guardSlot, guard->outer);
            if (guard->section && guard->section(sectionText, sizeof(sectionText))) {
                sectionText[sizeof(sectionText) - 1] = 0;
                sectionTitle = guard->sectionTitle;
            }
        } else if (code == EXCEPTION_BREAKPOINT) {
            return StepOverBreakpoint(exception);
        }
    } else if (code == EXCEPTION_BREAKPOINT) {
        return StepOverBreakpoint(exception);
    }

    char message[16];
    _snprintf(message, sizeof(message), "%08lx", code);
    message[sizeof(message) - 1] = 0;
    EnterReport("Exception", message, __FILE__, __LINE__);

    ExceptionReport report = {exception, GetCurrentThreadId(), sectionTitle, sectionText};
    if (code == EXCEPTION_STACK_OVERFLOW) {
        // What is left of this stack is too little for a report.
        HANDLE helper = CreateThread(nullptr, 64 * 1024, OverflowReportThread, &report,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (helper) {
            WaitForSingleObject(helper, INFINITE);
            CloseHandle(helper);
        }
    } else {
        WriteExceptionReport(&report);
    }
    EndProcess();
}

LONG WINAPI ErrTopLevelFilter(EXCEPTION_POINTERS* exception) {
    return ErrExceptionFilter(exception);
}

struct InstallFilter {
    InstallFilter() {
        s_guardSlot = TlsAlloc();
        SetUnhandledExceptionFilter(ErrTopLevelFilter);
    }
} s_installFilter;

}  // namespace

// ---------------------------------------------------------------------------
// The report buffer.

ErrReportBuffer* IErrAllocReport() {
    auto* b = (ErrReportBuffer*)VirtualAlloc(nullptr, sizeof(ErrReportBuffer),
                                             MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!b)
        return nullptr;
    b->used = 0;
    b->text[0] = 0;
    const wchar_t logName[] = L"Brennick.log";
    AppGetDataDir(MAX_PATH, b->logPath);
    size_t chars = wcslen(b->logPath);
    if (chars && b->logPath[chars - 1] != L'\\' && b->logPath[chars - 1] != L'/' &&
        chars + 1 < MAX_PATH)
        b->logPath[chars++] = L'\\';
    if (chars + wcslen(logName) < MAX_PATH)
        wcscpy(b->logPath + chars, logName);
    else
        b->logPath[0] = 0;
    return b;
}

void IErrFreeReport(ErrReportBuffer* buffer) {
    if (buffer)
        VirtualFree(buffer, 0, MEM_RELEASE);
}

void IErrAppendf(ErrReportBuffer* b, const char* format, ...) {
    const uint32_t room = ERR_REPORT_TEXT_BYTES - b->used;
    if (!room)
        return;
    char* at = b->text + b->used;
    va_list args;
    va_start(args, format);
    const int printed = _vsnprintf(at, room, format, args);
    va_end(args);
    const uint32_t written = (printed < 0 || (uint32_t)printed > room) ? room : (uint32_t)printed;
    for (uint32_t i = 0; i < written; ++i) {
        if (at[i] == '\n' && (b->used + i == 0 || b->text[b->used + i - 1] != '\r'))
            at[i] = ' ';
    }
    b->used += written;
    b->text[b->used] = 0;
}

void IErrAppendBytes(ErrReportBuffer* b, const void* bytes, uint32_t count) {
    if (b->used + count > ERR_REPORT_TEXT_BYTES - 1)
        return;
    const uint8_t* from = (const uint8_t*)bytes;
    for (uint32_t i = 0; i < count; ++i)
        b->text[b->used + i] = (from[i] >= 32 && from[i] <= 126) ? (char)from[i] : '.';
    b->used += count;
    b->text[b->used] = 0;
}

void IErrAppendHeading(ErrReportBuffer* b, const char* title) {
    IErrAppendf(b, "*--> %s <--*\r\n", title);
}

void IErrWriteLog(const ErrReportBuffer* b) {
    if (!b->logPath[0])
        return;
    HANDLE file = CreateFileW(b->logPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written;
    WriteFile(file, b->text, b->used, &written, nullptr);
    CloseHandle(file);
}

bool IErrCallGuarded(void (*fn)(void* context), void* context) {
    if (s_guardSlot == TLS_OUT_OF_INDEXES) {
        fn(context);
        return true;
    }
    CallGuard guard = {};
    CallGuard* volatile outer = (CallGuard*)TlsGetValue(s_guardSlot);
    guard.outer = outer;
#if defined(__i386__)
    guard.sehHead = ReadSehHead();
#endif
    if (__builtin_setjmp(guard.jump) == 0) {
        TlsSetValue(s_guardSlot, &guard);
        fn(context);
        TlsSetValue(s_guardSlot, outer);
        return true;
    }
    TlsSetValue(s_guardSlot, outer);
    return false;
}

void ErrRunGuarded(void (*proc)(void* param), void* param, const char* sectionTitle,
                   bool (*section)(char* text, unsigned chars)) {
    if (s_guardSlot == TLS_OUT_OF_INDEXES) {
        proc(param);
        return;
    }
    CallGuard guard = {};
    guard.outer = (CallGuard*)TlsGetValue(s_guardSlot);
    guard.crash = true;
    guard.sectionTitle = sectionTitle;
    guard.section = sectionTitle ? section : nullptr;
    // The guard ends with the call however it leaves, a C++ exception (a test
    // program's failed check) included.
    struct Restore {
        CallGuard* outer;
        ~Restore() { TlsSetValue(s_guardSlot, outer); }
    } restore = {guard.outer};
    TlsSetValue(s_guardSlot, &guard);
    proc(param);
}

void IErrWriteThreadDump(const ErrDumpThread* threads, unsigned count) {
    ErrReportBuffer* b = IErrAllocReport();
    if (!b)
        return;
    IErrAppendHeading(b, "Crash");
    IErrAppendf(b, "%s\r\n", "Check Deadlock");
    DebugHelp help;
    DebugHelpStart(&help);
    AppendSystem(b);

    const DWORD self = GetCurrentThreadId();
    for (unsigned i = 0; i < count; ++i) {
        if (GetThreadId(threads[i].thread) != self)
            SuspendThread(threads[i].thread);
    }
    for (unsigned i = 0; i < count; ++i) {
        CONTEXT context = {};
        context.ContextFlags = CONTEXT_FULL;
        if (GetThreadId(threads[i].thread) == self)
            RtlCaptureContext(&context);
        else if (!GetThreadContext(threads[i].thread, &context))
            continue;
        AppendThread(b, &help, threads[i].name, threads[i].thread, threads[i].thread, &context,
                     true);
    }
    for (unsigned i = 0; i < count; ++i) {
        if (GetThreadId(threads[i].thread) != self)
            ResumeThread(threads[i].thread);
    }

    IErrWriteLog(b);
    IErrFreeReport(b);
    DebugHelpRelease(&help);
}

void IErrSetReportStepHook(ErrReportStepHook hook) {
    s_stepHook.store(hook);
}

bool IErrDialogWanted() {
    if (s_hook.load())
        return false;
    wchar_t value[8];
    const DWORD chars = GetEnvironmentVariableW(L"VH_NO_CRASH_DIALOG", value, 8);
    if (chars == 0)
        return true;
    return chars < 8 && wcscmp(value, L"0") == 0;
}

// ---------------------------------------------------------------------------
// Public entries.

void ErrSetAssertionHook(ErrAssertionHook hook) {
    s_hook.store(hook);
}

void ErrReportAssertion(const char* expression, const char* path, int line) {
    if (!path)
        path = __FILE__;
    if (ErrAssertionHook hook = s_hook.load())
        hook(expression, path, line);

    // The registers as they are here, so that the trace starts in this
    // function and walks up through the failing caller.
    CONTEXT context;
    RtlCaptureContext(&context);
    EnterReport("Assertion", expression, path, line);
    WriteAssertionReport(expression, path, line, &context);
    EndProcess();
}

void ErrFatalPrintf(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ErrReportAssertion(text, nullptr, 0);
}

void ErrAddReportSection(const char* title, const char* text) {
    const char* parts[] = {"*--> ", title, " <--*\r\n", text, "\r\n"};
    size_t bytes = 0;
    for (const char* part : parts)
        bytes += strlen(part);
    if (s_sectionsUsed + bytes + 1 > s_sectionsSize) {
        size_t size = s_sectionsSize ? s_sectionsSize : 1024;
        while (size < s_sectionsUsed + bytes + 1)
            size *= 2;
        s_sections = (char*)MEM_REALLOC(s_sections, size, 0);
        s_sectionsSize = size;
    }
    for (const char* part : parts) {
        const size_t n = strlen(part);
        memcpy(s_sections + s_sectionsUsed, part, n);
        s_sectionsUsed += n;
    }
    s_sections[s_sectionsUsed] = 0;
}

void ExeDropTopmostWindow() {
    HWND active = GetActiveWindow();
    if (!active)
        return;
    const LONG_PTR style = GetWindowLongPtrW(active, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(active, GWL_EXSTYLE);
    if ((style & WS_POPUP) && (exStyle & WS_EX_TOPMOST)) {
        ShowWindow(active, SW_HIDE);
        SetWindowPos(active, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}
