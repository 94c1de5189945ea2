// The diagnostic's test thread and its network tests.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/os/exesocket.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "net/diaglib/diagtext.h"
#include "net/diaglib/win32/diaglib_int.h"

namespace {

// Time limit of one wait in IDiagWait. A signal on the test event starts a new wait, so this
// bounds the silence between signals and not the length of a whole step.
constexpr DWORD WAIT_STEP_MS = 10000;
// Wait used once a step has been told to stop; after each timeout of this length IDiagWait calls
// stop() again.
constexpr DWORD CANCEL_STEP_MS = 1000;
constexpr char RULE[] =
    "==============================================================================\n";
// 78 equals signs, a line feed and the terminator. The writers pass sizeof(RULE) - 1, which is 79
// bytes, to leave the terminator out of the log.
static_assert(sizeof(RULE) == 78 + 2);

// Defaults of the hosts; the client sets its own.
constexpr char DEFAULT_EXTERNAL[] = "whatismyaddress.varnholt.invalid";
constexpr char DEFAULT_SERVERS[4][40] = {"diag.varnholt.invalid", "file1.varnholt.invalid",
                                         "auth1.varnholt.invalid", "gateway.varnholt.invalid"};
constexpr char DEFAULT_ROUTE[] = "route.varnholt.invalid";

// The index is the test number: DiagThread prints these names and selects the test in its switch
// with the same index, so both orders must change together.
const char* const TEST_NAMES[DIAG_TESTS] = {
    "Gathering adapter settings",   "Detecting network connections",
    "Discovering external address", "Checking server connectivity",
    "Tracing network paths",        "Running DirectX diagnostic",
};

// Indexed by the class from IDiagOsClass, 0 to 3. The first space separates the program from its
// arguments, as RouteThread splits them there, so each entry needs one.
const char* const ROUTE_COMMANDS[4] = {"tracert -w 500", "tracert -w 500", "pathping -w 500 -q 3",
                                       "pathping -w 500 -q 3 -4"};

DiagState s_state;
// Held as a bare pointer, so the hooks must stay alive until they are replaced or the tests have
// ended.
const DiagTestHooks* s_hooks;
OsThread s_thread;

// Own the characters that s_hosts points to: 0 is the external address host, 1 to 4 are the
// servers, 5 is the route host.
std::string s_hostTexts[6];
DiagHosts s_hosts;
bool s_hostsSet;

// ---------------------------------------------------------------------------
// Waits and lookups.

struct LookupState {
    std::mutex lock;
    uint32_t id = 0;
    bool ended = false;
    std::vector<ExeAddress> addresses;
};
// One lookup runs at a time. The state is at file level because IDiagWait takes plain function
// pointers, which can't carry a context.
LookupState s_lookup;

// Stores the result and the ended flag under the lock before signaling, so the thread woken in
// DiagLookup finds both in place. A count of zero also ends the lookup and leaves the list empty.
void OnLookup(void*, const wchar_t*, unsigned count, const ExeAddress* addresses) {
    {
        std::lock_guard<std::mutex> lock(s_lookup.lock);
        s_lookup.addresses.assign(addresses, addresses + count);
        s_lookup.ended = true;
    }
    SetEvent(s_state.testEvent);
}

}  // namespace

// Creates the events on first use. DiagTestsStart calls this before it starts the thread, so the
// tests can use the handles directly. The cancel event is manual-reset, so it stays signaled
// through every remaining wait; the test event is auto-reset, so one signal wakes one wait.
DiagState* IDiagState() {
    if (!s_state.cancelEvent)
        s_state.cancelEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!s_state.testEvent)
        s_state.testEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!s_state.cancelEvent || !s_state.testEvent)
        ErrFatalPrintf("CreateEvent %u", (unsigned)GetLastError());
    return &s_state;
}

const DiagTestHooks* IDiagHooks() {
    return s_hooks;
}

void DiagSetTestHooks(const DiagTestHooks* hooks) {
    s_hooks = hooks;
}

const char* const* IDiagTestNames() {
    return TEST_NAMES;
}

// Copies the texts, so the caller may free its own afterwards. Nothing here is locked, and the
// test thread reads these strings through the pointers from IDiagGetHosts, so this must not run
// during the tests.
void DiagSetHosts(const DiagHosts* hosts) {
    s_hostsSet = hosts != nullptr;
    s_hosts = {};
    if (!hosts)
        return;
    const char* texts[6] = {hosts->externalAddress, hosts->servers[0], hosts->servers[1],
                            hosts->servers[2],      hosts->servers[3], hosts->route};
    for (int i = 0; i < 6; ++i)
        s_hostTexts[i] = texts[i] ? texts[i] : "";
    // Pointers are taken after all the texts are assigned. A null entry stays null instead of
    // pointing at an empty text, because null is what makes IDiagGetHosts fall back to the
    // default.
    s_hosts.externalAddress = hosts->externalAddress ? s_hostTexts[0].c_str() : nullptr;
    for (int i = 0; i < 4; ++i)
        s_hosts.servers[i] = hosts->servers[i] ? s_hostTexts[1 + i].c_str() : nullptr;
    s_hosts.route = hosts->route ? s_hostTexts[5].c_str() : nullptr;
    s_hosts.serverPorts[0] = hosts->serverPorts[0];
    s_hosts.serverPorts[1] = hosts->serverPorts[1];
}

// Merges the client's hosts with the defaults entry by entry, so a client may replace a single
// server. The result is one static object that each call fills again; its pointers hold until the
// next DiagSetHosts.
const DiagHosts& IDiagGetHosts() {
    static DiagHosts effective;
    effective.externalAddress =
        s_hostsSet && s_hosts.externalAddress ? s_hosts.externalAddress : DEFAULT_EXTERNAL;
    for (int i = 0; i < 4; ++i)
        effective.servers[i] = s_hostsSet && s_hosts.servers[i] ? s_hosts.servers[i]
                                                                : DEFAULT_SERVERS[i];
    effective.route = s_hostsSet && s_hosts.route ? s_hosts.route : DEFAULT_ROUTE;
    // Port 0 means not set: client ports of 0 and 8080 give 6112 and 8080.
    effective.serverPorts[0] = s_hostsSet && s_hosts.serverPorts[0] ? s_hosts.serverPorts[0] : 6112;
    effective.serverPorts[1] = s_hostsSet && s_hosts.serverPorts[1] ? s_hosts.serverPorts[1] : 80;
    return effective;
}

// Maps a version to an index into ROUTE_COMMANDS. NT 4.0 gives 1, 5.0 gives 2, 5.1 and 10.0 give
// 3; any platform other than NT gives 0.
uint32_t IDiagOsClass(uint32_t platformId, uint32_t major, uint32_t minor) {
    if (platformId != VER_PLATFORM_WIN32_NT)
        return 0;
    if (major < 5)
        return 1;
    if (major == 5 && minor == 0)
        return 2;
    return 3;
}

// Returns only when ended() is true, even after a cancel or a timeout, because callbacks may still
// use the shared state until then. stop() therefore has to lead to ended() becoming true. The
// result is true if the step ended by itself and the run was not canceled.
bool IDiagWait(bool (*ended)(), void (*stop)()) {
    HANDLE events[2] = {s_state.testEvent, s_state.cancelEvent};
    DWORD step = WAIT_STEP_MS;
    bool stopped = false;
    for (;;) {
        if (ended())
            return !stopped && !s_state.canceled;
        const DWORD r = WaitForMultipleObjects(2, events, FALSE, step);
        // The event is only a hint: with several connections it is signaled for each one, so
        // ended() decides and an early signal just starts another pass.
        if (r == WAIT_OBJECT_0 && ended())
            return !stopped && !s_state.canceled;
        if (r == WAIT_OBJECT_0 + 1 || r == WAIT_TIMEOUT) {
            // Canceled, or no answer in time: stop the step and wait for its end.
            stop();
            stopped = true;
            step = CANCEL_STEP_MS;
            if (r == WAIT_OBJECT_0 + 1)
                events[1] = s_state.testEvent;  // the cancel event stays set
        }
    }
}

// Turns the asynchronous AddrLookup into a blocking call on the test thread. Returns true only
// with at least one address and no cancel, so callers may use the first element without a check.
// On false, callers test the canceled flag to tell a failed lookup from a stopped one.
bool DiagLookup(const char* host, std::vector<ExeAddress>* addresses, uint32_t port) {
    wchar_t name[128];
    // The length of -1 converts the terminator too, so a host of up to 127 wide characters fits. A
    // longer one makes the call return 0.
    const int n = MultiByteToWideChar(CP_ACP, 0, host, -1, name, 128);
    if (n <= 0)
        name[127] = 0;
    {
        std::lock_guard<std::mutex> lock(s_lookup.lock);
        s_lookup.ended = false;
        s_lookup.addresses.clear();
    }
    // Drops a signal left by an earlier step. This comes before the lookup starts, so the new
    // answer's signal is not the one dropped.
    ResetEvent(s_state.testEvent);
    uint32_t id = 0;
    // Called without the lock, since OnLookup takes the same non-recursive mutex and could run
    // before this call returns.
    AddrLookup(&id, OnLookup, name, port, nullptr);
    {
        std::lock_guard<std::mutex> lock(s_lookup.lock);
        s_lookup.id = id;
    }
    IDiagWait(
        [] {
            std::lock_guard<std::mutex> lock(s_lookup.lock);
            return s_lookup.ended;
        },
        [] {
            uint32_t pending;
            {
                std::lock_guard<std::mutex> lock(s_lookup.lock);
                pending = s_lookup.id;
            }
            // The id is copied out first and the lock released, so a callback made during the
            // cancel can still take it.
            AddrLookupCancel(OnLookup, pending);
        });
    std::lock_guard<std::mutex> lock(s_lookup.lock);
    *addresses = s_lookup.addresses;
    return !addresses->empty() && !s_state.canceled;
}

// ---------------------------------------------------------------------------
// Connections. The socket layer's parameters are 32-bit, so a connection is
// named by its index into the attempt table of the running test.

namespace {

// One connection try. It is finished when it failed, or when it connected and was then
// disconnected; a connected socket alone still counts as running.
struct Attempt {
    ExeAddress address;
    uint32_t socketId;
    ExeSocket* socket;   // once connected
    bool ended;          // connected or failed
    bool connected;
    bool disconnected;
};

struct Connections {
    std::mutex lock;
    std::vector<Attempt> attempts;
    std::string received;  // the external address test's answer
    CDiagLog* log = nullptr;
    bool keep = false;     // keep a connection and collect its bytes
};
// Shared by the test thread and the socket callbacks, under its lock. ConnectAll fills it for one
// batch and empties the table at the end.
Connections s_conn;

// True at once for an empty table, so a batch without addresses doesn't wait.
bool AllEnded() {
    std::lock_guard<std::mutex> lock(s_conn.lock);
    for (const Attempt& a : s_conn.attempts)
        if (!a.ended || (a.connected && !a.disconnected))
            return false;
    return true;
}

// Cancels tries still connecting and disconnects sockets still open; finished ones get id 0 and a
// null socket and are skipped, which makes repeated calls from IDiagWait possible. The list is
// copied first because OnSocket needs the lock if these calls lead to a notification.
void StopAll() {
    std::vector<std::pair<uint32_t, ExeSocket*>> open;
    {
        std::lock_guard<std::mutex> lock(s_conn.lock);
        for (const Attempt& a : s_conn.attempts)
            open.push_back({a.ended ? 0u : a.socketId, a.connected && !a.disconnected ? a.socket
                                                                                  : nullptr});
    }
    for (auto& [id, socket] : open) {
        if (id)
            SocketCancelConnect(nullptr, id);
        if (socket)
            SocketDisconnect(socket, 1);
    }
}

// Receives the notifications of all attempts. The connect codes carry the attempt's index in
// connectParam; it is then stored in the socket's user word, where the data and disconnect codes
// find it. Returns 0 to have the socket closed, 1 to keep it.
int OnSocket(ExeSocket* socket, uint32_t code, void* view, uint32_t* userWord) {
    bool signal = false;
    int keep = 1;
    {
        std::lock_guard<std::mutex> lock(s_conn.lock);
        uint32_t index = code == SOCKET_NOTIFY_CONNECT_FAILED || code == SOCKET_NOTIFY_CONNECTED
                             ? ((SocketConnectView*)view)->connectParam
                             : *userWord;
        // ConnectAll clears the table when it is done, so a notification that arrives after that
        // has no entry and is turned away.
        if (index >= s_conn.attempts.size())
            return 0;
        Attempt& a = s_conn.attempts[index];
        switch (code) {
            case SOCKET_NOTIFY_CONNECT_FAILED:
            case SOCKET_NOTIFY_CONNECTED: {
                *userWord = index;
                a.ended = true;
                a.connected = code == SOCKET_NOTIFY_CONNECTED;
                a.socket = socket;
                // Server check: the connect result is all that is wanted, so it is logged here, in
                // the order in which the attempts end.
                if (!s_conn.keep) {
                    wchar_t text[32];
                    AddrToString(&a.address, text, 32, ADDR_FORMAT_ADDRESS);
                    s_conn.log->Printf("%20S - connect %s\n", text,
                                       a.connected ? "succeeded" : "failed");
                    keep = 0;  // a connected socket is closed at once
                    // Looks for attempts still running; the last one to end adds the blank line
                    // that closes this server's block.
                    bool last = true;
                    for (const Attempt& other : s_conn.attempts)
                        last = last && other.ended;
                    if (last)
                        s_conn.log->Append("\n", 1);
                } else if (!a.connected) {
                    s_conn.log->Printf("Connect failed\n");
                }
                signal = true;
                break;
            }
            case SOCKET_NOTIFY_DATA: {
                SocketDataView* data = (SocketDataView*)view;
                // The size is checked before the append, so the text can pass 1 MB by one block at
                // most. Later data is dropped.
                if (s_conn.received.size() < 0x100000)
                    s_conn.received.append((const char*)data->data, data->bytes);
                // Reports the whole block as used, also when it was dropped, so the same bytes are
                // not left over for the next notification.
                data->consumed = data->bytes;
                break;
            }
            case SOCKET_NOTIFY_DISCONNECTED:
                a.disconnected = true;
                signal = true;
                break;
        }
    }
    // Signaled after the lock is released, so the woken thread does not run straight into it in
    // AllEnded. Data does not signal, so it does not extend the wait.
    if (signal)
        SetEvent(s_state.testEvent);
    return keep;
}

// Connects to every address (port: 0 keeps each address's own) and waits for
// all of them to end.
void ConnectAll(const std::vector<ExeAddress>& addresses, uint32_t port, const std::string& data,
                CDiagLog* log, bool keep) {
    {
        // The whole table is built before the first connect. Callbacks refer to entries by index,
        // so it must not change size while connections run.
        std::lock_guard<std::mutex> lock(s_conn.lock);
        s_conn.attempts.clear();
        s_conn.received.clear();
        s_conn.log = log;
        s_conn.keep = keep;
        for (const ExeAddress& address : addresses) {
            Attempt a = {};
            a.address = address;
            if (port)
                AddrSetPort(port, &a.address);
            s_conn.attempts.push_back(a);
        }
    }
    ResetEvent(s_state.testEvent);
    for (size_t i = 0; i < addresses.size(); ++i) {
        ExeAddress address;
        {
            std::lock_guard<std::mutex> lock(s_conn.lock);
            address = s_conn.attempts[i].address;
        }
        uint32_t id = 0;
        // The index i is the connectParam that OnSocket reads back. The lock is not held here, as
        // OnSocket may run before the call returns.
        SocketConnect(&id, &address, OnSocket, 0, (uint32_t)i, data.empty() ? nullptr : data.data(),
                      (uint32_t)data.size(), 0, 0, 0, 0);
        std::lock_guard<std::mutex> lock(s_conn.lock);
        s_conn.attempts[i].socketId = id;
    }
    // The ids are all stored by now, so StopAll can cancel each try that is still connecting.
    IDiagWait(AllEnded, StopAll);
    std::lock_guard<std::mutex> lock(s_conn.lock);
    // The wait has ended, so every connected socket is disconnected too and can be deleted.
    for (Attempt& a : s_conn.attempts)
        if (a.connected && a.disconnected && a.socket)
            SocketDelete(a.socket);
    s_conn.attempts.clear();
}

}  // namespace

// Asks a web host for a page and logs the body of its answer. ConnectAll returns when the server
// closes the connection or when the wait times out and StopAll closes it; the bytes collected so
// far are used in both cases.
void DiagExternalAddress(CDiagLog* log) {
    const char* host = IDiagGetHosts().externalAddress;
    std::vector<ExeAddress> addresses;
    if (!DiagLookup(host, &addresses, 80)) {
        if (!s_state.canceled)
            log->Printf("%s - address lookup failed\n", host);
        return;
    }
    // The lookup gets the host as configured, but the Host header gets it without a port:
    // "host:8080" becomes "host".
    std::string name(host);
    const size_t colon = name.find(':');
    if (colon != std::string::npos)
        name.resize(colon);
    const std::string request = "GET /index.html HTTP/1.1\r\nHost: " + name + "\r\n\r\n";
    // One answer is enough, so the other addresses are dropped. DiagLookup returned true, so there
    // is at least one.
    addresses.resize(1);
    // Port 0 keeps the port the addresses have from the lookup.
    ConnectAll(addresses, 0, request, log, true);
    std::string received;
    {
        std::lock_guard<std::mutex> lock(s_conn.lock);
        received.swap(s_conn.received);
    }
    size_t offset, length;
    // The body is a range inside the received bytes with no terminator of its own, hence the
    // explicit length in the format.
    if (DiagExtractBody(received.data(), received.size(), &offset, &length))
        log->Printf("%.*s\n\n", (int)length, received.data() + offset);
    else
        log->Printf("Invalid http response\n");
}

// Tries every address of every server on both ports. A failed lookup is logged and the next server
// still gets its turn.
void DiagCheckServers(CDiagLog* log) {
    const DiagHosts& hosts = IDiagGetHosts();
    for (const char* host : hosts.servers) {
        if (s_state.canceled)
            return;
        std::vector<ExeAddress> addresses;
        if (!DiagLookup(host, &addresses, 6112)) {
            if (!s_state.canceled)
                log->Printf("%s - address lookup failed\n", host);
            continue;
        }
        log->Printf("%s\n", host);
        std::vector<ExeAddress> all;
        // Two addresses with ports 6112 and 80 give four attempts, all started together: both
        // addresses on 6112, then both on 80. AddrSetPort replaces the port given to the lookup.
        for (uint16_t port : hosts.serverPorts)
            for (const ExeAddress& address : addresses) {
                ExeAddress a = address;
                AddrSetPort(port, &a);
                all.push_back(a);
            }
        ConnectAll(all, 0, std::string(), log, false);
    }
}

namespace {

// Work of one route thread. Each job has its own log, so the outputs of commands running side by
// side don't mix.
struct RouteJob {
    std::string command;
    std::string address;
    CDiagLog log;
};

// Splits at the first space: "tracert -w 500" runs "tracert" with "-w 500" and the address. The
// job belongs to DiagTraceRoutes, which deletes it after this thread has ended.
uint32_t RouteThread(ThreadRecord* record) {
    RouteJob* job = (RouteJob*)ThreadGetParam(record);
    const size_t space = job->command.find(' ');
    DiagExec(job->command.substr(0, space).c_str(),
             (job->command.substr(space + 1) + " " + job->address).c_str(), &job->log);
    return 0;
}

// Set by DiagThread before the first test and read by DiagTraceRoutes on the same thread, so it
// needs no lock.
uint32_t s_osClass = 3;

}  // namespace

// Traces all addresses of the route host at once, one thread each, so the test takes about as long
// as the slowest trace and not the sum of them.
void DiagTraceRoutes(CDiagLog* log) {
    const char* host = IDiagGetHosts().route;
    std::vector<ExeAddress> addresses;
    if (!DiagLookup(host, &addresses, 80)) {
        if (!s_state.canceled)
            log->Printf("%s - address lookup failed\n", host);
        return;
    }
    std::vector<RouteJob*> jobs;
    std::vector<OsThread> threads;
    for (const ExeAddress& address : addresses) {
        RouteJob* job = new RouteJob;
        job->command = ROUTE_COMMANDS[s_osClass];
        wchar_t text[32];
        AddrToString(&address, text, 32, ADDR_FORMAT_ADDRESS);
        // Narrows by cast, which is enough for the plain ASCII of a numeric address.
        for (const wchar_t* c = text; *c; ++c)
            job->address += (char)*c;
        jobs.push_back(job);
        threads.push_back(ThreadCreate(RouteThread, job, L"Exec"));
    }
    // Joins in the order of the addresses, so the log keeps that order whichever trace ends first.
    // A job's log may be taken and the job deleted only after its thread has ended.
    for (size_t i = 0; i < jobs.size(); ++i) {
        ThreadWaitAndClose(threads[i]);
        log->Append(jobs[i]->log.Take());
        delete jobs[i];
    }
}

// Has dxdiag write its report to a temporary file, then copies that file into the log.
void DiagDirectX(CDiagLog* log) {
    wchar_t dir[MAX_PATH];
    // wcsncpy adds no terminator when the source fills the buffer, so the last element is set by
    // hand.
    if (s_hooks && s_hooks->tempDir)
        wcsncpy(dir, s_hooks->tempDir, MAX_PATH - 1), dir[MAX_PATH - 1] = 0;
    else if (!GetTempPathW(MAX_PATH, dir))
        wcscpy(dir, L"C:\\temp\\");
    wchar_t file[MAX_PATH];
    // With a unique number of 0 the call also creates the file, empty, which reserves the name
    // until the DeleteFileW at the end.
    if (!GetTempFileNameW(dir, L"VHT", 0, file)) {
        log->Printf("Error %u: unable to read file %S\n", (unsigned)GetLastError(), dir);
        return;
    }
    char narrow[MAX_PATH * 3];
    WideCharToMultiByte(CP_ACP, 0, file, -1, narrow, sizeof(narrow), nullptr, nullptr);
    // Quoted: a temporary folder may hold spaces.
    const std::string args = std::string("/whql:off /t \"") + narrow + "\"";
    DiagExec("dxdiag", args.c_str(), log);
    HANDLE handle = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    bool read = false;
    if (handle != INVALID_HANDLE_VALUE) {
        const DWORD size = GetFileSize(handle, nullptr);
        // Size 0 means the file is still as it was created, with no report in it. The upper limit
        // of 64 MB bounds the memory taken for the report.
        if (size != INVALID_FILE_SIZE && size > 0 && size < (64u << 20)) {
            std::string bytes(size, '\0');
            DWORD got = 0;
            if (ReadFile(handle, bytes.data(), size, &got, nullptr) && got == size) {
                // Trailing zero bytes would otherwise end up in the middle of the log, as the
                // result section follows.
                while (!bytes.empty() && bytes.back() == '\0')
                    bytes.pop_back();
                log->Append(bytes);
                read = true;
            }
        }
        CloseHandle(handle);
    }
    if (!read)
        log->Printf("Error %u: unable to read file %S\n", (unsigned)GetLastError(), file);
    DeleteFileW(file);
}

namespace {

// Posts instead of sending, so the test thread doesn't wait for the dialog. A send could hang both
// threads if the dialog's own thread is waiting in DiagTestsStop.
void Post(UINT message, WPARAM wParam, LPARAM lParam) {
    if (s_state.dialog)
        PostMessageW(s_state.dialog, message, wParam, lParam);
}

// Runs the tests in order into one log, writes the log to disk and then tells the dialog how it
// ended. A cancel skips the remaining tests, but the result section and the file are still
// written.
uint32_t DiagThread(ThreadRecord*) {
    CDiagLog log;
    log.Printf("Brennick diagnostic utility [%u]\n\n", ProgramGetBuild());
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    using RtlGetVersionProc = LONG(WINAPI*)(OSVERSIONINFOW*);
    // RtlGetVersion reports the real system version, where GetVersionEx depends on the program's
    // manifest. If it can't be found, info stays zero, which logs version 0.0 and selects class 0.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto getVersion = ntdll ? (RtlGetVersionProc)(void*)GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
    if (getVersion)
        getVersion(&info);
    char servicePack[256];
    WideCharToMultiByte(CP_ACP, 0, info.szCSDVersion, -1, servicePack, sizeof(servicePack), nullptr,
                        nullptr);
    log.Printf("Windows version: %u.%u\nBuild %u\n%s\n\n", (unsigned)info.dwMajorVersion,
               (unsigned)info.dwMinorVersion, (unsigned)info.dwBuildNumber, servicePack);
    s_osClass = IDiagOsClass(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);

    // The flag is checked between tests; within a test, IDiagWait ends the current step on a
    // cancel. A test that was cut short still gets its time line and its second row message.
    for (unsigned i = 0; i < DIAG_TESTS && !s_state.canceled; ++i) {
        Post(DIAG_MSG_ROW, i, 0);
        log.Append("\n", 1);
        log.Append(RULE, sizeof(RULE) - 1);
        log.Printf("= %s\n", TEST_NAMES[i]);
        log.Append(RULE, sizeof(RULE) - 1);
        const DWORD start = GetTickCount();
        switch (i) {
            case 0: DiagExec("ipconfig", "/all", &log); break;
            case 1: DiagExec("netstat", "-n", &log); break;
            case 2: DiagExternalAddress(&log); break;
            case 3: DiagCheckServers(&log); break;
            case 4: DiagTraceRoutes(&log); break;
            case 5: DiagDirectX(&log); break;
        }
        // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
        // is 512 ms, printed as 0.51.
        log.Printf("Completed in %3.2f seconds\n\n", (GetTickCount() - start) / 1000.0);
        Post(DIAG_MSG_ROW, i, 1);
    }
    log.Append("\n", 1);
    log.Append(RULE, sizeof(RULE) - 1);
    log.Printf("= %s\n", "Result");
    log.Append(RULE, sizeof(RULE) - 1);
    log.Printf("Test %s\n<EOF>\n", s_state.canceled ? "canceled" : "complete");

    const std::string text = DiagToCrLf(log.Take());
    HANDLE file = CreateFileW(s_state.logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD wrote = 0;
    // A short write counts as a failure too. It is only logged, and the dialog still gets its
    // final message.
    if (file == INVALID_HANDLE_VALUE ||
        !WriteFile(file, text.data(), (DWORD)text.size(), &wrote, nullptr) || wrote != text.size())
        LogMsgA(LOG_DIAGNOSTIC, "Diagnostic log '%S' could not be written err=%u",
                s_state.logPath.c_str(), (unsigned)GetLastError());
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);

    // Posted after the file is closed, so the dialog can open the finished log as soon as it gets
    // the message.
    if (s_state.canceled)
        Post(DIAG_MSG_CANCELED, 0, 0);
    else
        Post(DIAG_MSG_STATE, 2, 0);
    return 0;
}

}  // namespace

// Everything the thread reads is set before it is created. The cancel event must be reset by hand,
// or the first wait of a new run would stop at once. A previous run has to be ended with
// DiagTestsStop first, as its thread handle is overwritten here.
void DiagTestsStart(HWND dialog, const wchar_t* logPath) {
    IDiagState();
    ResetEvent(s_state.cancelEvent);
    s_state.canceled = 0;
    s_state.dialog = dialog;
    s_state.logPath = logPath;
    s_thread = ThreadCreate(DiagThread, nullptr, L"Diag");
}

// Blocks until the test thread has ended, which includes stopping the current step and writing the
// log. It is also needed after a run that finished by itself, to close the thread handle; without
// a thread it does nothing.
void DiagTestsStop() {
    if (!s_thread)
        return;
    // The flag is set before the event, so a wait woken by the event already sees the run as
    // canceled.
    InterlockedExchange(&s_state.canceled, 1);
    SetEvent(s_state.cancelEvent);
    ThreadWaitAndClose(s_thread);
    s_thread = nullptr;
    // Cleared after the join, so Post can't see the window handle change between its check and its
    // use.
    s_state.dialog = nullptr;
}
