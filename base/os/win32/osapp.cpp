#include "base/os/osapp.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <windows.h>
#include <winternl.h>
#include <corecrt_startup.h>

#include "base/os/osalloc.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

// Read by the file wrappers on every thread.
std::atomic<const OsTestHooks*> s_testHooks{nullptr};

// The command line, captured before main runs: the system's wide one when
// it has one, else a converted copy of the ANSI one, freed at exit.
class CommandLine {
public:
    CommandLine() {
        const wchar_t* wide = GetCommandLineW();
        if (wide && *wide) {
            m_text = wide;
            return;
        }
        const char* ansi = GetCommandLineA();
        ASSERT(ansi);
        ASSERT(*ansi);
        unsigned chars = StrToWide(nullptr, ansi, 0) + 1;
        m_copy = (wchar_t*)MEM_ALLOC(chars * sizeof(wchar_t), 0);
        StrToWide(m_copy, ansi, chars);
        m_text = m_copy;
    }
    ~CommandLine() {
        MemFree(m_copy);
        m_copy = nullptr;
        m_text = L"";
    }
    const wchar_t* Text() const { return m_text; }

private:
    const wchar_t* m_text = L"";
    wchar_t* m_copy = nullptr;
};

// Built on first use, so that a static initialiser of another file may ask
// for it too; the global below makes sure it is captured before main runs.
CommandLine& TheCommandLine() {
    static CommandLine s_commandLine;
    return s_commandLine;
}

const wchar_t* const s_commandLineAtStart = TheCommandLine().Text();

// The data folder and the application's identity, guarded by one lock.
struct AppState {
    AppState() { CritSectInit(&lock); }
    ~AppState() { CritSectDelete(&lock); }

    CCritSect lock;
    wchar_t dataDir[PATH_CHARS] = {};
    char name[256] = "The application";
    uint32_t flags = 0;
};

AppState& State() {
    static AppState s_state;
    return s_state;
}

// The program's folder, with a trailing separator; empty on failure.
void ProgramFolder(wchar_t* dst, unsigned chars) {
    PathGetProgramFileName(dst, chars);
    wchar_t* name = const_cast<wchar_t*>(PathGetFileName(dst));
    *name = 0;
}

const char MUTEX_PREFIX[] = "ZQ-Mutex-Window-";

// What EnumWindows looks for: a top-level window whose class name begins with
// "Brennick" and whose title is the instance name.
struct WindowSearch {
    const char* title;
    HWND found;
};

BOOL CALLBACK FindInstanceWindow(HWND window, LPARAM param) {
    WindowSearch* search = (WindowSearch*)param;
    char className[64];
    if (!GetClassNameA(window, className, sizeof(className)) || StrCmpA(className, "Brennick", 8))
        return TRUE;
    char title[256];
    if (GetWindowTextA(window, title, sizeof(title)) <= 0 || StrCmpA(title, search->title))
        return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

void OsSetTestHooks(const OsTestHooks* hooks) {
    s_testHooks.store(hooks);
}

bool OsIsWin9x() {
    static const bool s_win9x = (GetVersion() & 0x80000000u) != 0;
    const OsTestHooks* hooks = s_testHooks.load();
    return hooks ? hooks->win9x : s_win9x;
}

const wchar_t* OsGetCommandLine() {
    return TheCommandLine().Text();
}

namespace {

// Stores that nothing reads again must still happen: through volatile.
void CmdLineWipeWide(wchar_t* text, size_t chars, wchar_t with) {
    volatile wchar_t* p = text;
    for (size_t i = 0; i < chars; ++i)
        p[i] = with;
}

void CmdLineWipeAnsi(char* text, size_t bytes, char with) {
    volatile char* p = text;
    for (size_t i = 0; i < bytes; ++i)
        p[i] = with;
}

// A heap copy of text in the ANSI code page (null when it cannot be made);
// *bytes its length. Wiped and freed by CmdLineFreeAnsi.
char* CmdLineToAnsi(const wchar_t* text, size_t chars, size_t* bytes) {
    *bytes = 0;
    if (!chars)
        return nullptr;
    const int need = WideCharToMultiByte(CP_ACP, 0, text, (int)chars, nullptr, 0, nullptr, nullptr);
    if (need <= 0)
        return nullptr;
    char* ansi = (char*)MEM_ALLOC((size_t)need + 1, 0);
    WideCharToMultiByte(CP_ACP, 0, text, (int)chars, ansi, need, nullptr, nullptr);
    ansi[need] = 0;
    *bytes = (size_t)need;
    return ansi;
}

void CmdLineFreeAnsi(char* ansi, size_t bytes) {
    if (!ansi)
        return;
    CmdLineWipeAnsi(ansi, bytes, 0);
    MemFree(ansi);
}

// The system's own wide line: the process parameters' buffer, found through
// the process's basic information (as another process finds it).
wchar_t* CmdLineOfProcessParameters() {
    using QueryProc = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto query = ntdll ? (QueryProc)(void*)GetProcAddress(ntdll, "NtQueryInformationProcess") : nullptr;
    PROCESS_BASIC_INFORMATION info = {};
    if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &info, sizeof(info), nullptr) != 0)
        return nullptr;
    const PEB* peb = info.PebBaseAddress;
    if (!peb || !peb->ProcessParameters)
        return nullptr;
    return peb->ProcessParameters->CommandLine.Buffer;
}

}  // namespace

bool OsBlankCommandLine(unsigned first, unsigned chars) {
    wchar_t* line = const_cast<wchar_t*>(TheCommandLine().Text());
    const size_t length = wcslen(line);
    if (first > length || chars > length - first)
        return false;
    if (!chars)
        return true;

    // What the copies are known by, taken before anything changes: the
    // wide copies hold the same text as the line, the ANSI ones its ANSI
    // form; the arguments of main the blanked text without its quotes.
    wchar_t* wide[4] = {line, GetCommandLineW(), CmdLineOfProcessParameters(), _wcmdln};
    bool wideSame[4] = {};
    for (unsigned i = 0; i < 4; ++i) {
        bool seen = false;
        for (unsigned j = 0; j < i; ++j)
            seen = seen || wide[j] == wide[i];
        wideSame[i] = wide[i] && !seen && (wide[i] == line || !wcscmp(wide[i], line));
    }
    size_t ansiBytes = 0;
    char* ansiBefore = CmdLineToAnsi(line, length, &ansiBytes);
    char* ansi[2] = {GetCommandLineA(), _acmdln};
    bool ansiSame[2] = {};
    for (unsigned i = 0; i < 2; ++i)
        ansiSame[i] = ansiBefore && ansi[i] && (i == 0 || ansi[i] != ansi[0]) && !strcmp(ansi[i], ansiBefore);
    wchar_t* argument = (wchar_t*)MEM_ALLOC((chars + 1) * sizeof(wchar_t), 0);
    size_t argumentChars = 0;
    for (unsigned i = 0; i < chars; ++i) {
        if (line[first + i] != L'"')
            argument[argumentChars++] = line[first + i];
    }
    argument[argumentChars] = 0;
    size_t argumentBytes = 0;
    char* argumentAnsi = CmdLineToAnsi(argument, argumentChars, &argumentBytes);

    for (unsigned i = 0; i < 4; ++i) {
        if (wideSame[i])
            CmdLineWipeWide(wide[i] + first, chars, L' ');
    }
    // The ANSI line is the wide one converted: the blanked wide line
    // converted again is never longer, and is padded with blanks to the
    // same length.
    size_t ansiAfterBytes = 0;
    char* ansiAfter = CmdLineToAnsi(line, length, &ansiAfterBytes);
    for (unsigned i = 0; i < 2; ++i) {
        if (!ansiSame[i])
            continue;
        if (ansiAfter && ansiAfterBytes <= ansiBytes) {
            std::memcpy(ansi[i], ansiAfter, ansiAfterBytes);
            CmdLineWipeAnsi(ansi[i] + ansiAfterBytes, ansiBytes - ansiAfterBytes, ' ');
        } else {
            CmdLineWipeAnsi(ansi[i], ansiBytes, ' ');
        }
    }
    const int argc = __argc;
    wchar_t** wargv = __wargv;
    char** argv = __argv;
    for (int i = 0; i < argc && argumentChars; ++i) {
        if (wargv && wargv[i] && !wcscmp(wargv[i], argument))
            CmdLineWipeWide(wargv[i], argumentChars, 0);
        if (argv && argv[i] && argumentAnsi && !strcmp(argv[i], argumentAnsi))
            CmdLineWipeAnsi(argv[i], argumentBytes, 0);
    }

    CmdLineFreeAnsi(ansiAfter, ansiAfterBytes);
    CmdLineFreeAnsi(argumentAnsi, argumentBytes);
    CmdLineFreeAnsi(ansiBefore, ansiBytes);
    CmdLineWipeWide(argument, chars + 1, 0);
    MemFree(argument);
    return true;
}

void AppGetDataDir(unsigned chars, wchar_t* dst) {
    AppState& state = State();
    CCritSectLock hold(&state.lock);
    if (!state.dataDir[0]) {
        ProgramFolder(state.dataDir, PATH_CHARS);
        if (state.dataDir[0])
            PathCreateDirectory(state.dataDir, PATH_CREATE_ALL_LEVELS);
    }
    StrCopy(dst, state.dataDir, chars);
}

void AppResetDataDirForTest() {
    AppState& state = State();
    CCritSectLock hold(&state.lock);
    state.dataDir[0] = 0;
}

void AppSetDataDir(const wchar_t* path) {
    ASSERT(path);
    AppState& state = State();
    CCritSectLock hold(&state.lock);
    if (state.dataDir[0])
        return;
    StrCopy(state.dataDir, path, PATH_CHARS);
    PathCreateDirectory(state.dataDir, PATH_CREATE_ALL_LEVELS);
}

void AppSetIdentity(const char* name, uint32_t flags) {
    ASSERT(name);
    AppState& state = State();
    CCritSectLock hold(&state.lock);
    StrCopyA(state.name, name, sizeof(state.name));
    state.flags = flags;
}

uint32_t AppGetFlags() {
    AppState& state = State();
    CCritSectLock hold(&state.lock);
    return state.flags;
}

const char* AppGetName() {
    return State().name;
}

int OsCheckSingleInstance(const char* name, int* busy) {
    ASSERT(name);
    ASSERT(busy);
    *busy = 0;
    char mutexName[sizeof(MUTEX_PREFIX) + 256];
    StrCopyA(mutexName, MUTEX_PREFIX, sizeof(mutexName));
    StrPackA(mutexName, name, sizeof(mutexName));

    // The default security descriptor: only this user's processes may open
    // the mutex, so no other account can hold it to keep the program out.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, mutexName);
    if (mutex && GetLastError() != ERROR_ALREADY_EXISTS)
        return 0;
    if (!mutex) {
        const DWORD createError = GetLastError();
        LogMsgA(LOG_DIAGNOSTIC, "CreateMutexA() failed with GetLastError() %lx", createError);
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "CreateMutexA", createError, nullptr);
        mutex = OpenMutexA(SYNCHRONIZE, FALSE, mutexName);
        if (!mutex) {
            const DWORD openError = GetLastError();
            LogMsgA(LOG_DIAGNOSTIC, "OpenMutexA() failed with GetLastError() %lx", openError);
            ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "OpenMutexA", openError, nullptr);
        }
    }

    if (mutex) {
        for (DWORD waited = 0; waited < 60000; waited += 250) {
            WindowSearch search{name, nullptr};
            EnumWindows(FindInstanceWindow, (LPARAM)&search);
            if (search.found) {
                HWND show = GetLastActivePopup(search.found);
                if (!show)
                    show = search.found;
                SetForegroundWindow(show);
                if (IsWindowVisible(show))
                    ShowWindow(show, IsIconic(show) ? SW_RESTORE : SW_SHOW);
                CloseHandle(mutex);
                return 1;
            }
            // Abandoned: the other instance ended without releasing the mutex.
            // Signalled: it released it. Either way this process now owns it.
            DWORD wait = WaitForSingleObject(mutex, 250);
            if (wait == WAIT_ABANDONED || wait == WAIT_OBJECT_0)
                return 0;
        }
        CloseHandle(mutex);
    }
    *busy = 1;
    return 1;
}
