// Fatal failures: the assertion entry, the exception filter and the crash
// report they write.
//
// A report is built in one buffer taken from virtual memory (the allocator may
// be what failed), appended to the crash log in one write, shown in the crash
// dialog and followed by a minidump; then the process ends with exit code 1
// without exit-time clean-up, leaving the other threads as they are.
//
// Everything a report needs of its own is reserved with the program's image:
// its text buffer and the second failure's; the allocator gives back its
// emergency block at the first failed request. The parts of a report that call
// into the system (its libraries, the process heap, locks other threads may
// hold: the stack walk, the system description, the retained log, the dialog,
// the minidump) each run guarded: a fault inside one, as a damaged heap gives,
// drops the rest of that part with a line naming the exception, and the report
// goes on.
//
// One report at a time: any other failure on the thread that is writing a
// report (inside the report's own code, or out of memory there) adds its first
// lines to the log after what the report had so far and ends the process at
// once with exit code 1; it never starts a second report, which could recurse
// without end or wait on a lock the first one holds. A failure on another
// thread while a report is being written waits for that report to end the
// process; should the report stop making headway outside the dialog (waiting
// on a lock that a failed thread holds, the heap's for one), the waiting
// thread writes what the report has and ends the process itself.
#include <winsock2.h>

#include "base/os/oserr.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <dbghelp.h>
#include <windows.h>
#include <winternl.h>

#include "base/os/osalloc.h"
#include "base/os/osapp.h"
#include "base/os/ossysinfo.h"
#include "base/os/win32/oserr_int.h"
#include "base/os/win32/ossysinfo_int.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"

namespace {

// The name the report gives the program, whatever its file is called.
const char PROGRAM_FILE_NAME[] = "Vh.exe";

std::atomic<const ErrTestHooks*> s_osErrTestHooks;
std::atomic<const ErrReportTestHooks*> s_reportTestHooks;
const ErrReportTestHooks NO_REPORT_TEST_HOOKS = {};

// The report latch: the thread writing the report, the helper thread that
// writes it when the failing thread's stack overflowed, the report so far and
// whether it already reached the log.
std::atomic<DWORD> s_reportThread{0};
std::atomic<DWORD> s_reportHelper{0};
// Both are read by a thread that fails while another writes the report:
// lock-free atomics, safe on the crash path.
std::atomic<ErrReportBuffer*> s_activeReport{nullptr};
std::atomic<bool> s_activeLogged{false};
static_assert(std::atomic<ErrReportBuffer*>::is_always_lock_free, "the crash path takes no lock");
static_assert(std::atomic<bool>::is_always_lock_free, "the crash path takes no lock");

// The report's headway: when its last part began or ended (tick count),
// whether the dialog waits for the player, and how long a report may go
// without headway before a failing thread that waits for it ends it.
std::atomic<DWORD> s_reportHeadway{0};
std::atomic<bool> s_dialogShown{false};
constexpr DWORD STALL_LIMIT_MS = 60000;

// The reserved buffers: the crash report's, and the thread dump's (a dump may
// be written while another thread's report is).
ErrReportBuffer s_crashBuffer;
ErrReportBuffer s_dumpBuffer;
std::atomic<bool> s_dumpBusy{false};

// Report sections: one growable text for the whole process. Writers take the
// lock; a report reads without it, so a text that was replaced is kept, never
// freed (the text grows by doubling: what is kept is less than what is used).
SRWLOCK s_sectionsLock = SRWLOCK_INIT;
std::atomic<char*> s_sections{nullptr};
std::atomic<size_t> s_sectionsUsed{0};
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
    DWORD code;  // the exception that ended a guarded call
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

// Runs fn(context) as a guarded call of this thread: true when it returned;
// false, with the exception's code, when an exception that no handler inside
// took ended it.
bool CallGuarded(void (*fn)(void* context), void* context, DWORD* code) {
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
    if (code)
        *code = guard.code;
    return false;
}

// Appends to text at *used what the format prints, within capacity bytes (the
// text is cut there and terminated after); in the appended piece a line feed
// that does not follow a carriage return becomes a space.
void AppendTextv(char* text, uint32_t* used, uint32_t capacity, const char* format, va_list args) {
    const uint32_t room = capacity - *used;
    if (!room)
        return;
    char* at = text + *used;
    const int printed = _vsnprintf(at, room, format, args);
    const uint32_t written = (printed < 0 || (uint32_t)printed > room) ? room : (uint32_t)printed;
    for (uint32_t i = 0; i < written; ++i) {
        if (at[i] == '\n' && (*used + i == 0 || text[*used + i - 1] != '\r'))
            at[i] = ' ';
    }
    *used += written;
    text[*used] = 0;
}

void AppendTextf(char* text, uint32_t* used, uint32_t capacity, const char* format, ...)
    __attribute__((format(ms_printf, 4, 5)));
void AppendTextf(char* text, uint32_t* used, uint32_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendTextv(text, used, capacity, format, args);
    va_end(args);
}

// The kernel's file open, resolved with the program: CreateFileW converts the
// path in a block of the process heap, which may be what failed.
using NtCreateFileFn = LONG(NTAPI*)(HANDLE* file, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes,
                                    IO_STATUS_BLOCK* status, LARGE_INTEGER* allocation,
                                    ULONG attributesOfFile, ULONG share, ULONG disposition,
                                    ULONG options, void* ea, ULONG eaBytes);
NtCreateFileFn s_ntCreateFile;

// Opens the file at a full path for appending (created when missing) without
// the process heap: the kernel's name of the path is built in place. Paths it
// cannot name (relative ones) go through CreateFileW.
HANDLE OpenForAppend(const wchar_t* path) {
    wchar_t name[MAX_PATH + 8];
    const wchar_t* prefix = nullptr;
    const wchar_t* rest = path;
    if (wcsncmp(path, L"\\\\?\\", 4) == 0) {
        prefix = L"\\??\\";
        rest = path + 4;
    } else if (path[0] == L'\\' && path[1] == L'\\') {
        prefix = L"\\??\\UNC\\";
        rest = path + 2;
    } else if (path[0] && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) {
        prefix = L"\\??\\";
    }
    if (prefix && s_ntCreateFile && wcslen(prefix) + wcslen(rest) < sizeof(name) / sizeof(name[0])) {
        wcscpy(name, prefix);
        wcscat(name, rest);
        for (wchar_t* c = name; *c; ++c) {
            if (*c == L'/')
                *c = L'\\';
        }
        UNICODE_STRING kernelName;
        kernelName.Buffer = name;
        kernelName.Length = (USHORT)(wcslen(name) * sizeof(wchar_t));
        kernelName.MaximumLength = kernelName.Length;
        OBJECT_ATTRIBUTES attributes = {};
        attributes.Length = sizeof(attributes);
        attributes.ObjectName = &kernelName;
        attributes.Attributes = OBJ_CASE_INSENSITIVE;
        IO_STATUS_BLOCK status = {};
        HANDLE file = nullptr;
        const ULONG openIf = 3, synchronous = 0x20, notDirectory = 0x40;
        if (s_ntCreateFile(&file, FILE_APPEND_DATA | SYNCHRONIZE, &attributes, &status, nullptr,
                           FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ, openIf,
                           synchronous | notDirectory, nullptr, 0) >= 0)
            return file;
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return file;
}

// Appends bytes to the file at path; failure to open it is ignored.
void WriteLogText(const wchar_t* path, const char* text, uint32_t bytes) {
    if (!path[0])
        return;
    HANDLE file = OpenForAppend(path);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written;
    WriteFile(file, text, bytes, &written, nullptr);
    CloseHandle(file);
}

// Runs one part of a report that calls into the system; a fault inside drops
// the rest of the part, with a line naming the exception.
// Headway of the report, when the calling thread writes it (0 is kept for
// "none yet").
void NoteHeadway() {
    const DWORD self = GetCurrentThreadId();
    if (s_reportThread.load() == self || s_reportHelper.load() == self)
        s_reportHeadway.store(GetTickCount() | 1);
}

template <typename Fn>
void RunPart(ErrReportBuffer* b, const Fn& fn) {
    DWORD code = 0;
    NoteHeadway();
    const bool returned = CallGuarded([](void* part) { (*(const Fn*)part)(); }, (void*)&fn, &code);
    NoteHeadway();
    if (returned)
        return;
    if (b->used && b->text[b->used - 1] != '\n')
        IErrAppendf(b, "\r\n");
    IErrAppendf(b, "(Exception %08lx while writing this part)\r\n", code);
}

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

// The memory a thread's section shows: the live process (the failing thread
// reads its own), or a copy taken while the thread was stopped (the thread
// dump copies before it lets the threads go on, then writes).
constexpr unsigned WINDOW_LINES = 6;                  // 16-byte lines
constexpr uint32_t SNAPSHOT_STACK_BYTES = 64 * 1024;  // from the stack pointer up

struct MemoryWindow {
    uintptr_t start;
    uint8_t readable;  // one bit per line
    uint8_t bytes[WINDOW_LINES * 16];
};

struct ThreadSnapshot {
    CONTEXT context;
    bool self;                           // the dump's own thread: read as it runs
    bool suspended;
    bool taken;                          // false: the thread could not be read
    MemoryWindow registers[6];           // around ax, bx, cx, dx, si, di
    MemoryWindow code;                   // around the instruction pointer
    uintptr_t stackStart;                // the stack pointer
    uint32_t stackBytes;                 // readable bytes copied from there
    uint8_t stack[SNAPSHOT_STACK_BYTES];
};

void TakeWindow(MemoryWindow* window, uintptr_t start) {
    window->start = start;
    window->readable = 0;
    for (unsigned i = 0; i < WINDOW_LINES; ++i) {
        const uintptr_t line = start + i * 16;
        if (IsReadable(line, 16)) {
            memcpy(window->bytes + i * 16, (const void*)line, 16);
            window->readable |= (uint8_t)(1u << i);
        }
    }
}

bool ReadWindow(const MemoryWindow* window, uintptr_t address, void* out, size_t bytes) {
    if (address < window->start || bytes > WINDOW_LINES * 16 ||
        address - window->start > WINDOW_LINES * 16 - bytes)
        return false;
    const uintptr_t offset = address - window->start;
    for (uintptr_t line = offset / 16; line <= (offset + bytes - 1) / 16; ++line) {
        if (!(window->readable & (1u << line)))
            return false;
    }
    memcpy(out, window->bytes + offset, bytes);
    return true;
}

// Copies, while the thread is stopped, what its section shows and what the
// stack walk reads of its stack. Calls only the kernel: no heap, no lock.
void TakeSnapshot(ThreadSnapshot* snap) {
    const uintptr_t general[6] = {
#if defined(_WIN64)
        snap->context.Rax, snap->context.Rbx, snap->context.Rcx,
        snap->context.Rdx, snap->context.Rsi, snap->context.Rdi,
#else
        snap->context.Eax, snap->context.Ebx, snap->context.Ecx,
        snap->context.Edx, snap->context.Esi, snap->context.Edi,
#endif
    };
#if defined(_WIN64)
    const uintptr_t ip = snap->context.Rip, sp = snap->context.Rsp;
#else
    const uintptr_t ip = snap->context.Eip, sp = snap->context.Esp;
#endif
    for (int reg = 0; reg < 6; ++reg)
        TakeWindow(&snap->registers[reg], (general[reg] & ~(uintptr_t)3) - 32);
    TakeWindow(&snap->code, ip - 32);
    snap->stackStart = sp;
    snap->stackBytes = 0;
    // Whole pages while they are readable, the first one from the pointer on.
    while (snap->stackBytes < SNAPSHOT_STACK_BYTES) {
        const uintptr_t at = sp + snap->stackBytes;
        uint32_t bytes = 4096 - (uint32_t)(at & 4095);
        if (bytes > SNAPSHOT_STACK_BYTES - snap->stackBytes)
            bytes = SNAPSHOT_STACK_BYTES - snap->stackBytes;
        if (!IsReadable(at, bytes))
            break;
        memcpy(snap->stack + snap->stackBytes, (const void*)at, bytes);
        snap->stackBytes += bytes;
    }
    snap->taken = true;
}

// Reads bytes at address as the section shows them; false when they cannot be
// read (or were not copied).
bool ReadShown(const ThreadSnapshot* snap, uintptr_t address, void* out, size_t bytes) {
    if (!snap) {
        if (!IsReadable(address, bytes))
            return false;
        memcpy(out, (const void*)address, bytes);
        return true;
    }
    if (address >= snap->stackStart && bytes <= snap->stackBytes &&
        address - snap->stackStart <= snap->stackBytes - bytes) {
        memcpy(out, snap->stack + (address - snap->stackStart), bytes);
        return true;
    }
    for (const MemoryWindow& window : snap->registers) {
        if (ReadWindow(&window, address, out, bytes))
            return true;
    }
    return ReadWindow(&snap->code, address, out, bytes);
}

// The stack walk's reads while it walks a copy: the copy where it has the
// bytes, the live process elsewhere (module code and unwind data, which do not
// change). One dump walks at a time.
const ThreadSnapshot* s_walkSnapshot;

BOOL ReadForWalk(uintptr_t address, void* out, DWORD bytes, DWORD* read) {
    if (ReadShown(s_walkSnapshot, address, out, bytes) || ReadShown(nullptr, address, out, bytes)) {
        if (read)
            *read = bytes;
        return TRUE;
    }
    return FALSE;
}

BOOL CALLBACK ReadForWalk64(HANDLE, DWORD64 address, void* out, DWORD bytes, DWORD* read) {
    return ReadForWalk((uintptr_t)address, out, bytes, read);
}

#if defined(__i386__)
BOOL CALLBACK ReadForWalk32(HANDLE, DWORD address, void* out, DWORD bytes, DWORD* read) {
    return ReadForWalk((uintptr_t)address, out, bytes, read);
}
#endif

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
    char name[129] = "*unknown*";
    RunPart(b, [&] {
        DWORD nameChars = sizeof(name);
        if (!GetComputerNameA(name, &nameChars))
            strcpy(name, "*unknown*");
    });
    name[sizeof(name) - 1] = 0;
    char addresses[512] = "";
    RunPart(b, [&] { AppendHostAddresses(addresses, sizeof(addresses)); });
    addresses[sizeof(addresses) - 1] = 0;
    // Only what the section shows: the whole record starts Direct3D and the
    // other probes, which takes seconds in a process that has failed.
    OsSystemInfo info = {};
    RunPart(b, [&] { ISysInfoGetProcessorAndVersion(&info); });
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

void AppendTrace(ErrReportBuffer* b, const DebugHelp* help, HANDLE thread, const CONTEXT* context,
                 const ThreadSnapshot* snap) {
    IErrAppendHeading(b, "Trace");
    if (snap)
        s_walkSnapshot = snap;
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
            if (!help->walk64(machine, help->process, thread, &frame, &walkContext,
                              snap ? ReadForWalk64 : nullptr, help->tableAccess64,
                              help->moduleBase64, nullptr))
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
            if (!help->walk32(machine, help->process, thread, &frame, &walkContext,
                              snap ? ReadForWalk32 : nullptr, help->tableAccess32,
                              help->moduleBase32, nullptr))
                break;
            IErrAppendf(b, "Pc:%08lx Fr:%08lx Rt:%08lx Arg:%08lx %08lx %08lx %08lx \r\n",
                        frame.AddrPC.Offset, frame.AddrFrame.Offset, frame.AddrReturn.Offset,
                        frame.Params[0], frame.Params[1], frame.Params[2], frame.Params[3]);
        }
    }
#endif
    if (snap)
        s_walkSnapshot = nullptr;
    IErrAppendf(b, "\r\n");
}

// A wide text in the ANSI code page, in a buffer of the caller's: the C
// library's %S may take a block of the heap for it.
const char* Narrow(const wchar_t* text, char* out, int outBytes) {
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, out, outBytes, nullptr, nullptr);
    if (bytes <= 0)
        out[0] = 0;
    out[outBytes - 1] = 0;
    return out;
}

// The section of one thread. handleValue is what the heading shows; thread is
// what the stack walk is given; memory is read from snap, or live when it is
// null.
void AppendThread(ErrReportBuffer* b, const DebugHelp* help, const wchar_t* name,
                  HANDLE handleValue, HANDLE thread, const CONTEXT* c, bool registerMemory,
                  const ThreadSnapshot* snap) {
    char nameText[128];
    Narrow(name, nameText, sizeof(nameText));
#if defined(_WIN64)
    IErrAppendf(b,
                "*--> %sThread %#Ix <--*\r\n"
                "rax=%016I64x rbx=%016I64x rcx=%016I64x rdx=%016I64x rsi=%016I64x rdi=%016I64x\r\n"
                "rip=%016I64x rsp=%016I64x rbp=%016I64x\r\n"
                "r8=%016I64x r9=%016I64x r10=%016I64x r11=%016I64x\r\n"
                "r12=%016I64x r13=%016I64x r14=%016I64x r15=%016I64x\r\n"
                "cs=%04lx ss=%04lx ds=%04lx es=%04lx fs=%04lx gs=%04lx efl=%08lx\r\n\r\n",
                nameText, (uintptr_t)handleValue, c->Rax, c->Rbx, c->Rcx, c->Rdx, c->Rsi, c->Rdi,
                c->Rip, c->Rsp, c->Rbp, c->R8, c->R9, c->R10, c->R11, c->R12, c->R13, c->R14,
                c->R15, (unsigned long)c->SegCs, (unsigned long)c->SegSs, (unsigned long)c->SegDs,
                (unsigned long)c->SegEs, (unsigned long)c->SegFs, (unsigned long)c->SegGs,
                (unsigned long)c->EFlags);
#else
    IErrAppendf(b,
                "*--> %sThread %#x <--*\r\n"
                "eax=%08lx ebx=%08lx ecx=%08lx edx=%08lx esi=%08lx edi=%08lx\r\n"
                "eip=%08lx esp=%08lx ebp=%08lx\r\n"
                "cs=%04lx ss=%04lx ds=%04lx es=%04lx fs=%04lx gs=%04lx efl=%08lx\r\n\r\n",
                nameText, (unsigned)(uintptr_t)handleValue, c->Eax, c->Ebx, c->Ecx, c->Edx, c->Esi,
                c->Edi, c->Eip, c->Esp, c->Ebp, c->SegCs, c->SegSs, c->SegDs, c->SegEs, c->SegFs,
                c->SegGs, c->EFlags);
#endif
    const Registers r = RegistersOf(c);

    if (registerMemory) {
        for (int reg = 0; reg < 6; ++reg) {
            const uintptr_t base = r.general[reg] & ~(uintptr_t)3;
            for (int offset = -32; offset <= 48; offset += 16) {
                const uintptr_t line = base + (intptr_t)offset;
                uint32_t w[4];
                if (!ReadShown(snap, line, w, 16))
                    continue;
                // "+ " would print the same: the plus sign wins over the blank.
                IErrAppendf(b, "%s%+3d %p  %08x %08x %08x %08x \r\n", REGISTER_NAMES[reg], offset,
                            (void*)line, w[0], w[1], w[2], w[3]);
            }
        }
    }

    IErrAppendf(b, "\r\n");
    IErrAppendHeading(b, "Code");
    for (int i = 0; i < 6; ++i) {
        const uintptr_t line = r.ip - 32 + (uintptr_t)i * 16;
        uint8_t x[16];
        if (!ReadShown(snap, line, x, 16))
            continue;
        IErrAppendf(b,
                    "%p  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x ",
                    (void*)line, x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8], x[9], x[10],
                    x[11], x[12], x[13], x[14], x[15]);
        IErrAppendBytes(b, x, 16);
        IErrAppendf(b, "\r\n");
    }
    IErrAppendf(b, "\r\n");

    RunPart(b, [&] { AppendTrace(b, help, thread, c, snap); });

    IErrAppendHeading(b, "Stack");
    for (int i = 0; i < 64; ++i) {
        const uintptr_t line = r.sp + (uintptr_t)i * 16;
        uint32_t w[4];
        if (!ReadShown(snap, line, w, 16))
            break;
        IErrAppendf(b, "%p  %08x %08x %08x %08x ", (void*)line, w[0], w[1], w[2], w[3]);
        IErrAppendBytes(b, w, 16);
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
    RunPart(b, [&] {
        LogQueue* queue = LogQueueCreate(LOG_QUEUE_AT_HEAD);
        int severity;
        while (const wchar_t* text = LogQueueGetNext(queue, &severity)) {
            bool repeated = false;
            for (const auto& seen : recent)
                repeated = repeated || wcscmp(seen, text) == 0;
            if (repeated)
                continue;
            char narrow[LOG_MAX_CHARS * 2];
            IErrAppendf(b, "(%u) %s\r\n", (unsigned)severity, Narrow(text, narrow, sizeof(narrow)));
            wcsncpy(recent[next], text, LOG_MAX_CHARS - 1);
            recent[next][LOG_MAX_CHARS - 1] = 0;
            next = (next + 1) % 4;
        }
        LogQueueDestroy(queue);
    });
    IErrAppendf(b, "\r\n");
}

void AppendReportSections(ErrReportBuffer* b) {
    RunPart(b, [&] {
        // The length first: the text it was read with holds at least that
        // much (see ErrAddReportSection).
        size_t bytes = s_sectionsUsed.load(std::memory_order_acquire);
        const char* sections = s_sections.load(std::memory_order_acquire);
        if (bytes > ERR_REPORT_TEXT_BYTES - b->used)
            bytes = ERR_REPORT_TEXT_BYTES - b->used;
        if (bytes)
            memcpy(b->text + b->used, sections, bytes);
        b->used += (uint32_t)bytes;
        b->text[b->used] = 0;
    });
}

// Written in a symbol session of its own that knows no module (the stack
// walk's has ended): given a session that knows every module, some DbgHelp
// builds copy the unwind data of every function of every module into the dump,
// one memory range each, which takes seconds and grows with the program;
// given none, they start one that reads every module's debug information.
// The dump's modules, threads, stacks and exception are the same either way.
void WriteMinidump(const ErrReportBuffer* b, DWORD threadId, EXCEPTION_POINTERS* exception) {
    HMODULE library = LoadLibraryW(L"DbgHelp.dll");
    if (!library)
        return;
    auto writeDump = Resolve<decltype(&MiniDumpWriteDump)>(library, "MiniDumpWriteDump");
    auto symInitialize = Resolve<decltype(&SymInitialize)>(library, "SymInitialize");
    auto symCleanup = Resolve<decltype(&SymCleanup)>(library, "SymCleanup");
    const bool session = symInitialize && symCleanup &&
                         symInitialize(GetCurrentProcess(), nullptr, FALSE);
    if (writeDump && b->logPath[0]) {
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
    if (session)
        symCleanup(GetCurrentProcess());
    FreeLibrary(library);
}

// Writes the report to the log, ends the stack walk's symbol session (before
// the minidump: see WriteMinidump), then the dialog and the minidump. A part
// that faults after the log is written leaves the log as it is (its line about
// the fault is not written).
void FinishReport(ErrReportBuffer* b, DebugHelp* help, DWORD threadId,
                  EXCEPTION_POINTERS* exception, const char* kind, const char* path, int line) {
    IErrWriteLog(b);
    s_activeLogged.store(true);
    RunPart(b, [&] { DebugHelpRelease(help); });
    RunPart(b, [&] {
        ExeDropTopmostWindow();
        if (IErrDialogWanted())
            IErrCrashDialog(b, kind, path, line);
    });
    RunPart(b, [&] { WriteMinidump(b, threadId, exception); });
}

// ---------------------------------------------------------------------------
// The latch.

// A failure inside the report being written by this thread, or on a thread
// that waited for a report that stalled: what the report had, then this
// failure's first lines (and the note, if any), and the end. A failure while
// that is written ends the process with what is written.
[[noreturn]] void FailDuringReport(const char* kind, const char* message, const char* path,
                                   int line, const char* note = nullptr) {
    static std::atomic<bool> s_failing{false};
    if (s_failing.exchange(true))
        EndProcess();
    ErrReportBuffer* first = s_activeReport.load();
    if (first && !s_activeLogged.load())
        IErrWriteLog(first);
    // The second failure's lines, in a buffer of their own.
    static char s_text[1024];
    uint32_t used = 0;
    AppendTextf(s_text, &used, sizeof(s_text) - 1, "*--> Crash <--*\r\n%s: %s\r\n%s(%d)\r\n", kind,
                message, path, line);
    if (note)
        AppendTextf(s_text, &used, sizeof(s_text) - 1, "%s\r\n", note);
    if (first)
        WriteLogText(first->logPath, s_text, used);
    EndProcess();
}

// Returns when the calling thread is to write the report.
void EnterReport(const char* kind, const char* message, const char* path, int line) {
    const DWORD self = GetCurrentThreadId();
    DWORD owner = 0;
    if (s_reportThread.compare_exchange_strong(owner, self)) {
        // A fault in the report is the report's own: no guard outside it
        // takes it.
        if (s_guardSlot != TLS_OUT_OF_INDEXES)
            TlsSetValue(s_guardSlot, nullptr);
        NoteHeadway();
        return;
    }
    if (owner == self || s_reportHelper.load() == self)
        FailDuringReport(kind, message, path, line);
    // Another thread's report ends the process, unless it stalls.
    for (;;) {
        Sleep(250);
        const DWORD headway = s_reportHeadway.load();
        // Signed: the stamp is made odd, so it may be a tick ahead of now.
        const LONG still = (LONG)(GetTickCount() - headway);
        const unsigned testLimit = IErrReportGetTestHooks().reportStallMs;
        const DWORD limit = testLimit ? testLimit : STALL_LIMIT_MS;
        if (headway && !s_dialogShown.load() && still > (LONG)limit) {
            char note[96];
            _snprintf(note, sizeof(note), "(The report above made no headway for %ld ms)",
                      (long)still);
            note[sizeof(note) - 1] = 0;
            FailDuringReport(kind, message, path, line, note);
        }
    }
}

void RunStepHook() {
    if (void (*hook)() = IErrReportGetTestHooks().reportStep)
        hook();
}

// Starts the report in the reserved buffer: its log path and first lines.
ErrReportBuffer* StartReport() {
    ErrReportBuffer* b = &s_crashBuffer;
    IErrInitReport(b);
    s_activeReport.store(b);
    return b;
}

[[gnu::noinline]] void WriteAssertionReport(const char* expression, const char* path, int line,
                                            const CONTEXT* context) {
    ErrReportBuffer* b = StartReport();
    IErrAppendHeading(b, "Crash");
    IErrAppendf(b, "%s: %s\r\n%s(%d)\r\n", "Assertion", expression, path, line);
    RunStepHook();

    DebugHelp help = {};
    RunPart(b, [&] { DebugHelpStart(&help); });
    RunPart(b, [&] { AppendSystem(b); });
    RunPart(b, [&] {
        AppendThread(b, &help, L"", GetCurrentThread(), GetCurrentThread(), context, true, nullptr);
    });
    AppendErrorLogs(b);
    AppendReportSections(b);
    FinishReport(b, &help, GetCurrentThreadId(), nullptr, "Assertion", path, line);
}

struct ExceptionReport {
    EXCEPTION_POINTERS* exception;
    DWORD threadId;
    const char* sectionTitle;  // a section of this report only, or null
    const char* sectionText;
};

void WriteExceptionReport(const ExceptionReport* report) {
    ErrReportBuffer* b = StartReport();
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

    DebugHelp help = {};
    RunPart(b, [&] { DebugHelpStart(&help); });
    RunPart(b, [&] { AppendSystem(b); });
    RunPart(b, [&] {
        AppendThread(b, &help, L"", GetCurrentThread(), GetCurrentThread(),
                     report->exception->ContextRecord, code != EXCEPTION_STACK_OVERFLOW, nullptr);
    });
    AppendErrorLogs(b);
    AppendReportSections(b);
    if (report->sectionTitle) {
        IErrAppendHeading(b, report->sectionTitle);
        IErrAppendf(b, "%s\r\n", report->sectionText);
    }
    FinishReport(b, &help, report->threadId, report->exception, "Exception", __FILE__, __LINE__);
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
                guard->code = code;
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
        s_ntCreateFile = Resolve<NtCreateFileFn>(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile");
        s_guardSlot = TlsAlloc();
        SetUnhandledExceptionFilter(ErrTopLevelFilter);
    }
} s_installFilter;

}  // namespace

// ---------------------------------------------------------------------------
// The report buffer.

void IErrInitReport(ErrReportBuffer* b) {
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
}

ErrReportBuffer* IErrAllocReport() {
    auto* b = (ErrReportBuffer*)VirtualAlloc(nullptr, sizeof(ErrReportBuffer),
                                             MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (b)
        IErrInitReport(b);
    return b;
}

void IErrFreeReport(ErrReportBuffer* buffer) {
    if (buffer)
        VirtualFree(buffer, 0, MEM_RELEASE);
}

void IErrAppendf(ErrReportBuffer* b, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendTextv(b->text, &b->used, ERR_REPORT_TEXT_BYTES, format, args);
    va_end(args);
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
    WriteLogText(b->logPath, b->text, b->used);
}

bool IErrCallGuarded(void (*fn)(void* context), void* context) {
    return CallGuarded(fn, context, nullptr);
}

bool ErrCallGuarded(void (*proc)(void* param), void* param, uint32_t* code) {
    DWORD exception = 0;
    const bool returned = CallGuarded(proc, param, &exception);
    if (code)
        *code = returned ? 0 : (uint32_t)exception;
    return returned;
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
    // One dump at a time; a dump asked for while one is written is that one.
    if (s_dumpBusy.exchange(true))
        return;
    ErrReportBuffer* b = &s_dumpBuffer;
    IErrInitReport(b);
    IErrAppendHeading(b, "Crash");
    IErrAppendf(b, "%s\r\n", "Check Deadlock");

    // Everything that loads or allocates comes first: a thread stopped while
    // it holds the heap or the loader lock would stop the dump for good.
    DebugHelp help = {};
    RunPart(b, [&] { DebugHelpStart(&help); });
    RunPart(b, [&] { AppendSystem(b); });
    auto* snaps = (ThreadSnapshot*)VirtualAlloc(nullptr, sizeof(ThreadSnapshot) * (count ? count : 1),
                                                MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!snaps) {
        IErrAppendf(b, "(No memory for %u threads)\r\n", count);
    } else {
        const DWORD self = GetCurrentThreadId();
        for (unsigned i = 0; i < count; ++i)
            snaps[i].self = GetThreadId(threads[i].thread) == self;
        if (void (*hook)() = IErrReportGetTestHooks().dumpSuspend)
            hook();

        // While the threads are stopped: the kernel's calls and copies only.
        for (unsigned i = 0; i < count; ++i) {
            if (!snaps[i].self)
                snaps[i].suspended = SuspendThread(threads[i].thread) != (DWORD)-1;
        }
        for (unsigned i = 0; i < count; ++i) {
            ThreadSnapshot* snap = &snaps[i];
            snap->context.ContextFlags = CONTEXT_FULL;
            if (snap->self) {
                RtlCaptureContext(&snap->context);
                snap->taken = true;
            } else if (snap->suspended && GetThreadContext(threads[i].thread, &snap->context)) {
                TakeSnapshot(snap);
            }
        }
        for (unsigned i = 0; i < count; ++i) {
            if (snaps[i].suspended)
                ResumeThread(threads[i].thread);
        }

        for (unsigned i = 0; i < count; ++i) {
            const ThreadSnapshot* snap = &snaps[i];
            if (!snap->taken)
                continue;
            RunPart(b, [&] {
                AppendThread(b, &help, threads[i].name, threads[i].thread, threads[i].thread,
                             &snap->context, true, snap->self ? nullptr : snap);
            });
        }
        VirtualFree(snaps, 0, MEM_RELEASE);
    }

    IErrWriteLog(b);
    RunPart(b, [&] { DebugHelpRelease(&help); });
    s_dumpBusy.store(false);
}

void IErrNoteDialogShown(bool shown) {
    s_dialogShown.store(shown);
    NoteHeadway();
}

void IErrReportSetTestHooks(const ErrReportTestHooks* hooks) {
    s_reportTestHooks.store(hooks);
}

const ErrReportTestHooks& IErrReportGetTestHooks() {
    const ErrReportTestHooks* hooks = s_reportTestHooks.load();
    return hooks ? *hooks : NO_REPORT_TEST_HOOKS;
}

bool IErrDialogWanted() {
    const ErrTestHooks* hooks = s_osErrTestHooks.load();
    if (hooks && hooks->assertion)
        return false;
    wchar_t value[8];
    const DWORD chars = GetEnvironmentVariableW(L"VH_NO_CRASH_DIALOG", value, 8);
    if (chars == 0)
        return true;
    return chars < 8 && wcscmp(value, L"0") == 0;
}

// ---------------------------------------------------------------------------
// Public entries.

uint32_t ErrLogOsFailure(int severity, const char* call, uint32_t error, const wchar_t* path,
                         const char* file, int line) {
    ASSERT(call);
    ASSERT(file);
    wchar_t text[256];
    DWORD chars = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                                 (DWORD)(sizeof(text) / sizeof(text[0])), nullptr);
    // The system's texts end in a line break, which would split the log line.
    while (chars && (text[chars - 1] == L'\r' || text[chars - 1] == L'\n' || text[chars - 1] == L' '))
        --chars;
    if (!chars)
        wcscpy(text, L"no text");
    else
        text[chars] = 0;
    if (path) {
        LogMsg(severity, L"%S failed, error %u (%s), path '%s' [%S(%d)]", call, (unsigned)error,
               text, path, file, line);
    } else {
        LogMsg(severity, L"%S failed, error %u (%s) [%S(%d)]", call, (unsigned)error, text, file,
               line);
    }
    return error;
}

void ErrSetTestHooks(const ErrTestHooks* hooks) {
    s_osErrTestHooks.store(hooks);
}

void ErrReportAssertion(const char* expression, const char* path, int line) {
    if (!path)
        path = __FILE__;
    const ErrTestHooks* hooks = s_osErrTestHooks.load();
    if (hooks && hooks->assertion)
        hooks->assertion(expression, path, line);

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
    AcquireSRWLockExclusive(&s_sectionsLock);
    char* sections = s_sections.load();
    size_t used = s_sectionsUsed.load();
    if (used + bytes + 1 > s_sectionsSize) {
        size_t size = s_sectionsSize ? s_sectionsSize : 1024;
        while (size < used + bytes + 1)
            size *= 2;
        // A report on another thread may be reading the old text: it stays.
        char* grown = (char*)MEM_ALLOC(size, 0);
        if (used)
            memcpy(grown, sections, used + 1);
        s_sections.store(grown, std::memory_order_release);
        sections = grown;
        s_sectionsSize = size;
    }
    for (const char* part : parts) {
        const size_t n = strlen(part);
        memcpy(sections + used, part, n);
        used += n;
    }
    sections[used] = 0;
    s_sectionsUsed.store(used, std::memory_order_release);
    ReleaseSRWLockExclusive(&s_sectionsLock);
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
