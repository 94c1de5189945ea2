// Running the system's command-line tools for the diagnostic: the child's
// output and error reach the log line by line through two reader threads.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/exe.h"
#include "net/diaglib/win32/diaglib_int.h"

void CDiagLog::Append(const char* text, size_t bytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_text.append(text, bytes);
}

void CDiagLog::Printf(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    int n = _vsnprintf(buffer, sizeof(buffer) - 1, format, args);
    va_end(args);
    if (n < 0 || n >= (int)sizeof(buffer) - 1)
        n = (int)sizeof(buffer) - 1;
    buffer[n] = 0;
    Append(buffer, (size_t)n);
}

std::string CDiagLog::Take() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::string text;
    text.swap(m_text);
    return text;
}

std::string CDiagLog::Text() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_text;
}

namespace {

constexpr DWORD PIECE_BYTES = 8192;
// The longest a tool may run. The slowest, pathping, takes about a minute
// and a half over thirty hops; the DirectX tool searches every display,
// sound and capture device, and a driver can hold that search up for good.
constexpr DWORD TOOL_LIMIT_MS = 180000;
// How long the output is read after the tool ended. Programs the tool
// started may write to it and keep it open; one that stays (under Wine, the
// desktop process that the first program needing a desktop starts takes that
// program's handles along) would hold the diagnostic for good.
constexpr DWORD OUTPUT_GRACE_MS = 10000;

void WriteSystemError(CDiagLog* log, const char* call, DWORD error) {
    char message[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   message, sizeof(message), nullptr);
    log->Printf("%s() failed %u\n%s", call, (unsigned)error, message);
    const size_t n = strlen(message);
    if (!n || message[n - 1] != '\n')
        log->Append("\n", 1);
}

struct ReaderArgs {
    HANDLE pipe;
    CDiagLog* log;
};

// Appends what the child writes, whole lines at a time, so that the lines of
// its output and its error do not interleave inside a line.
uint32_t ReaderThread(ThreadRecord* record) {
    ReaderArgs* args = (ReaderArgs*)ThreadGetParam(record);
    char buffer[PIECE_BYTES];
    DWORD held = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(args->pipe, buffer + held, PIECE_BYTES - held, &got, nullptr) || !got)
            break;
        held += got;
        DWORD lineEnd = held;
        while (lineEnd && buffer[lineEnd - 1] != '\n')
            --lineEnd;
        if (!lineEnd && held == PIECE_BYTES)
            lineEnd = held;  // one line longer than the buffer: in pieces
        if (lineEnd) {
            args->log->Append(buffer, lineEnd);
            memmove(buffer, buffer + lineEnd, held - lineEnd);
            held -= lineEnd;
        }
    }
    if (held) {
        // The last line keeps its text; the log gets the line end it lacked.
        args->log->Append(buffer, held);
        args->log->Append("\n", 1);
    }
    return 0;
}

bool MakePipe(HANDLE* parentEnd, HANDLE* childEnd, bool childReads) {
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE read, write;
    if (!CreatePipe(&read, &write, &sa, 0))
        return false;
    *parentEnd = childReads ? write : read;
    *childEnd = childReads ? read : write;
    SetHandleInformation(*parentEnd, HANDLE_FLAG_INHERIT, 0);
    return true;
}

void CloseIf(HANDLE* handle) {
    if (*handle) {
        CloseHandle(*handle);
        *handle = nullptr;
    }
}

}  // namespace

void DiagExec(const char* tool, const char* args, CDiagLog* log) {
    // Tools are started from the system folder by full path: a bare name
    // would find a program of that name in the current folder first.
    std::wstring program;
    if (strchr(tool, '\\') || strchr(tool, ':')) {
        program.assign(tool, tool + strlen(tool));
    } else {
        const DiagTestHooks* hooks = IDiagHooks();
        wchar_t system[MAX_PATH] = L"";
        if (hooks && hooks->systemDir)
            wcsncpy(system, hooks->systemDir, MAX_PATH - 1);
        else
            GetSystemDirectoryW(system, MAX_PATH);
        program = std::wstring(system) + L"\\" + std::wstring(tool, tool + strlen(tool)) + L".exe";
    }
    std::string shown = std::string(tool) + (args && *args ? " " : "") + (args ? args : "");
    log->Printf("*--> %s <--*\n", shown.c_str());

    HANDLE inParent = nullptr, inChild = nullptr, outParent = nullptr, outChild = nullptr,
           errParent = nullptr, errChild = nullptr;
    if (!MakePipe(&inParent, &inChild, true) || !MakePipe(&outParent, &outChild, false) ||
        !MakePipe(&errParent, &errChild, false)) {
        WriteSystemError(log, "CreatePipe", GetLastError());
        for (HANDLE* h : {&inParent, &inChild, &outParent, &outChild, &errParent, &errChild})
            CloseIf(h);
        return;
    }

    std::wstring commandLine = L"\"" + program + L"\"";
    if (args && *args) {
        int n = MultiByteToWideChar(CP_ACP, 0, args, -1, nullptr, 0);
        std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
        if (n > 1)
            MultiByteToWideChar(CP_ACP, 0, args, -1, wide.data(), n);
        commandLine += L" " + wide;
    }
    // The tool inherits its three pipe ends and nothing else: any other
    // handle of ours it took along (our own output, say) would stay open as
    // long as the tool or a program it started lives.
    HANDLE inherited[3] = {inChild, outChild, errChild};
    SIZE_T attributeBytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeBytes);
    std::vector<uint64_t> attributeMemory(attributeBytes / sizeof(uint64_t) + 1);
    auto attributes = (LPPROC_THREAD_ATTRIBUTE_LIST)attributeMemory.data();
    const bool listMade = InitializeProcThreadAttributeList(attributes, 1, 0, &attributeBytes);
    BOOL started = listMade && UpdateProcThreadAttribute(attributes, 0,
                                                         PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                         inherited, sizeof(inherited), nullptr,
                                                         nullptr);
    PROCESS_INFORMATION process = {};
    if (started) {
        STARTUPINFOEXW startup = {};
        startup.StartupInfo.cb = sizeof(startup);
        startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
        startup.StartupInfo.wShowWindow = SW_HIDE;
        startup.StartupInfo.hStdInput = inChild;
        startup.StartupInfo.hStdOutput = outChild;
        startup.StartupInfo.hStdError = errChild;
        startup.lpAttributeList = attributes;
        // Hidden by having no console at all (its output and error are the
        // pipes), not by a console without a window: under Wine such a
        // console is a host process the tool starts as it starts, and when
        // the tool is stopped then (past its limit, or a cancel) the host
        // is left serving a console no one uses, for good. Every process
        // Wine starts takes its starter's standard error along (the Unix
        // file, whatever handles it was given), so that host also held the
        // standard error this program was started with: whoever waits for
        // it to close (a test runner reading our output) waited for ever.
        started = CreateProcessW(
            program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
            CREATE_SUSPENDED | DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
            &startup.StartupInfo, &process);
    }
    const DWORD startError = GetLastError();
    if (listMade)
        DeleteProcThreadAttributeList(attributes);
    CloseIf(&inChild);
    CloseIf(&outChild);
    CloseIf(&errChild);
    if (!started) {
        WriteSystemError(log, "Exec", startError);
        CloseIf(&inParent);
        CloseIf(&outParent);
        CloseIf(&errParent);
        return;
    }

    ReaderArgs outArgs = {outParent, log}, errArgs = {errParent, log};
    OsThread outReader = ThreadCreate(ReaderThread, &outArgs, L"Reader");
    OsThread errReader = ThreadCreate(ReaderThread, &errArgs, L"Reader");
    ResumeThread(process.hThread);
    CloseIf(&inParent);  // the child reads end of input at once

    const DiagTestHooks* hooks = IDiagHooks();
    const DWORD limit = hooks && hooks->toolLimitMs ? hooks->toolLimitMs : TOOL_LIMIT_MS;
    HANDLE waits[2] = {process.hProcess, IDiagState()->cancelEvent};
    const DWORD waited = WaitForMultipleObjects(2, waits, FALSE, limit);
    if (waited == WAIT_OBJECT_0 + 1) {
        TerminateProcess(process.hProcess, 1);
    } else if (waited != WAIT_OBJECT_0) {
        log->Printf("'%s' failed to end\n", shown.c_str());
        TerminateProcess(process.hProcess, 1);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    // The readers end when every writer of their pipes is gone, the child's
    // own children included, or, past the grace (at once after a cancel or a
    // stop), when their read is canceled. A cancel that comes while a reader
    // is between two reads is lost, so it is repeated until both have ended.
    HANDLE readers[2] = {outReader, errReader};
    const DWORD grace = hooks && hooks->outputGraceMs ? hooks->outputGraceMs : OUTPUT_GRACE_MS;
    if (WaitForMultipleObjects(2, readers, TRUE, waited == WAIT_OBJECT_0 ? grace : 0) !=
        WAIT_OBJECT_0) {
        if (waited == WAIT_OBJECT_0)
            log->Printf("'%s' left its output open; not read after %lu ms\n", shown.c_str(),
                        (unsigned long)grace);
        do {
            CancelSynchronousIo(outReader);
            CancelSynchronousIo(errReader);
        } while (WaitForMultipleObjects(2, readers, TRUE, 50) == WAIT_TIMEOUT);
    }
    ThreadWaitAndClose(outReader);
    ThreadWaitAndClose(errReader);
    CloseIf(&outParent);
    CloseIf(&errParent);
    DWORD exitCode = 0;
    if (GetExitCodeProcess(process.hProcess, &exitCode) && exitCode && waited == WAIT_OBJECT_0)
        log->Printf("'%s' exit code %d\n", shown.c_str(), (int)exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
