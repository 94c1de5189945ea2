// The file client's server side (see fcsrv.h).
#include "net/filecli/fcsrv.h"

#include <cstring>
#include <memory>
#include <vector>

#include "base/os/osclock.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/os/exesocket.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/random.h"
#include "base/services/dnsname.h"
#include "base/services/profile.h"
#include "net/filecli/fcselect.h"
#include "net/filecli/fcsrv_int.h"

namespace {

// The group of each host name "File1".."File12".
constexpr uint8_t DNS_TO_GROUP[FC_HOST_NAMES] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};

// Two for each of three groups would allow six connects at once; this stops at five.
constexpr unsigned MAX_CONNECTING = 5;        // connects in progress at once
constexpr unsigned MAX_PER_GROUP = 2;         // open or connecting, per group
constexpr uint32_t GROUP_SPACING_MS = 5000;   // between attempts in one group
constexpr uint32_t SERVER_SPACING_MS = 10000; // between attempts on one server
constexpr uint32_t LOOKUP_REFRESH_MS = 30000;
// Received data restarts this time too, so an idle connection sends its keep-alive after 300 s and
// has 60 s left before SILENT_IDLE_MS ends it.
constexpr uint32_t KEEP_ALIVE_MS = 300000;
constexpr uint32_t SILENT_BUSY_MS = 30000;
constexpr uint32_t SILENT_IDLE_MS = 360000;
constexpr unsigned PROFILE_SAVE_TICKS = 17;   // about 5 s of the 300-ms timer
constexpr uint32_t PROFILE_FILE_ID = 1;
constexpr unsigned HOST_NAME_CHARS = 128;
constexpr uint32_t STOP_WAIT_MS = 5000;

enum : uint32_t {
    SERVER_READY = 1,       // server info received
    SERVER_OTHER_PORT = 4,  // the next attempt uses the other port
};

// One known file server, kept from its lookup until FcSrvStop. s_servers owns it and is not
// shortened in between, so ids and the raw pointers in s_groups and s_curr stay valid. A
// connection goes from connecting, through sock and frame, to OnClosed, which leaves the object
// fit for the next attempt. The Fc methods are the frame's callbacks and run with s_lock held, so
// they queue calls into the API instead of making them.
struct Server final : CFcFrameEvents {
    uint32_t id = 0;  // index in s_servers + 1: the socket's user word and connect parameter
    ExeAddress address = {};
    unsigned group = 0;
    uint32_t flags = 0;
    bool connecting = false;
    uint32_t connectId = 0;
    uint32_t latency = 0;
    uint32_t lastAttempt = 0;   // last connect attempt, or when it left use
    uint32_t lastRecv = 0;
    uint32_t lastKeepAlive = 0;
    ExeSocket* sock = nullptr;
    bool closing = false;       // disconnect asked, its notification not yet seen
    // Kept apart from SERVER_READY, which LeaveUse may already have cleared when OnClosed asks
    // whether this connection ever got its info.
    bool infoThisConnection = false;
    uint32_t serial = 0;        // counts connections, to match late API answers
    uint32_t programFileId = 0, manifestFileId = 0, infoValue = 0;
    std::unique_ptr<CFcFrame> frame;  // while connected

    void FcSend(const void* data, unsigned bytes) override;
    void FcServerInfo(uint32_t info, uint32_t manifest, uint32_t program) override;
    void FcFileDone(uint32_t fileId, uint32_t checksum, uint32_t outputBytes,
                    uint32_t compressedBytes, TArray<uint8_t>* data) override;
    void FcRequestReset(uint32_t fileId) override;
};

// A call into the API, collected under the lock and made after leaving it.
struct Call {
    enum Kind { CHANGE, FILE, RESET } kind;
    uint32_t serverId, serial;  // FILE: the connection to close when refused
    // CHANGE: program file id, manifest file id and info value, all 0 for no server. FILE: file
    // id, checksum, output bytes, compressed bytes. RESET: the file id in a.
    uint32_t a, b, c, d;
    std::unique_ptr<TArray<uint8_t>> data;
};

struct Lock {
    Lock() { CritSectInit(&section); }
    CCritSect section;
};
Lock s_lock;
// Already above zero when a notification arrives from inside a call such as disconnect on the same
// thread. Flush then leaves the calls to the outer level.
thread_local unsigned t_depth;  // how deep this thread holds s_lock

class Locked {
public:
    Locked() {
        CritSectEnter(&s_lock.section);
        ++t_depth;
    }
    ~Locked() {
        --t_depth;
        CritSectLeave(&s_lock.section);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// The exe layer's calls, for the hooks' empty slots.
int RealConnect(uint32_t* socketId, const ExeAddress* address, SocketNotifyProc proc,
                uint32_t connectParam, const void* data, uint32_t bytes) {
    return SocketConnect(socketId, address, proc, 0, connectParam, data, bytes, 0, 0, 0, 0);
}

FcSrvTestHooks s_fcsrvHooks;
const FcSrvTestHooks* s_installed;

const FcSrvApi* s_fcsrvApi;
bool s_running;
// Stays set after FcSrvStop until the next FcSrvStart.
bool s_shuttingDown;
uint32_t s_hostNameFlags;
ExeTimer* s_timer;
uint32_t s_clientPort = FC_DEFAULT_PORT;
unsigned s_saveTicks;  // counts down to the profile save; 0: none pending
std::vector<std::unique_ptr<Server>> s_servers;
// The front is the server tried longest ago, so taking the first one that is due goes round the
// whole group.
std::vector<Server*> s_groups[FC_SERVER_GROUPS];  // in order of connect attempts
Server* s_curr;
bool s_resolved[FC_HOST_NAMES];
uint32_t s_lookupPending;  // bit per name index
uint32_t s_lookupIds[FC_HOST_NAMES];
uint32_t s_lastLookup;
unsigned s_connecting;
unsigned s_speedClass;
bool s_busy;
uint64_t s_totalReceived;  // of connections already closed
std::vector<Call> s_calls;
bool s_flushing;

uint32_t Now() {
    return s_fcsrvHooks.nowMs();
}

Server* Find(uint32_t id) {
    return id && id <= s_servers.size() ? s_servers[id - 1].get() : nullptr;
}

void Queue(Call::Kind kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d = 0,
           uint32_t serverId = 0, uint32_t serial = 0, TArray<uint8_t>* data = nullptr) {
    Call call{kind, serverId, serial, a, b, c, d, nullptr};
    // The call needs a TArray of its own, because it is made after the frame's callback has
    // returned.
    if (data)
        call.data.reset(new TArray<uint8_t>(static_cast<TArray<uint8_t>&&>(*data)));
    s_calls.push_back(std::move(call));
}

void Select(uint32_t now);
void ConnectGroup(unsigned group, uint32_t now);

void Server::FcSend(const void* data, unsigned bytes) {
    if (sock && !closing)
        s_fcsrvHooks.send(sock, data, bytes);
}

void Server::FcServerInfo(uint32_t info, uint32_t manifest, uint32_t program) {
    if (flags & SERVER_READY)
        return;  // only the first one of a connection counts
    flags |= SERVER_READY;
    infoThisConnection = true;
    // StartConnect set lastAttempt, so this covers the connect as well as the wait for the info.
    latency = Now() - lastAttempt;
    infoValue = info;
    manifestFileId = manifest;
    programFileId = program;
}

void Server::FcFileDone(uint32_t fileId, uint32_t checksum, uint32_t outputBytes,
                        uint32_t compressedBytes, TArray<uint8_t>* data) {
    Queue(Call::FILE, fileId, checksum, outputBytes, compressedBytes, id, serial, data);
}

void Server::FcRequestReset(uint32_t fileId) {
    Queue(Call::RESET, fileId, 0, 0);
}

// The server leaves use: not ready, and its next attempt waits.
void LeaveUse(Server* s, uint32_t now) {
    s->flags &= ~SERVER_READY;
    s->lastAttempt = now;
    if (s == s_curr) {
        s_curr = nullptr;
        // Null when OnClosed is the caller, which has already destroyed the frame.
        if (s->frame)
            s->frame->SetCurrent(false);
        Queue(Call::CHANGE, 0, 0, 0);
    }
}

// Asks the socket layer to end the connection; its DISCONNECTED
// notification finishes the job. May re-enter through that notification.
void Disconnect(Server* s) {
    if (!s->sock || s->closing)
        return;
    // Set before the call: a DISCONNECTED notification arriving inside it runs OnClosed, which
    // clears the flag. Set afterwards, it would stay on a server without a connection.
    s->closing = true;
    s_fcsrvHooks.disconnect(s->sock, 1);
}

void CloseForError(Server* s, uint32_t now) {
    LeaveUse(s, now);
    Disconnect(s);
}

void OnClosed(Server* s, uint32_t now) {
    // Taken before the frame goes, so that the total in FcSrvGetProgress does not fall when a
    // connection closes.
    if (s->frame)
        s_totalReceived += s->frame->TotalReceived();
    s->frame.reset();
    s->sock = nullptr;
    s->closing = false;
    if (!s->infoThisConnection)
        s->flags |= SERVER_OTHER_PORT;
    LeaveUse(s, now);
    if (!s_shuttingDown) {
        ConnectGroup(s->group, now);
        Select(now);
    }
}

void StartConnect(Server* s, uint32_t now) {
    std::vector<Server*>& list = s_groups[s->group];
    // Moves the server to the back of its group, which makes it the last choice of the next
    // ConnectGroup.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == s) {
            list.erase(list.begin() + (ptrdiff_t)i);
            break;
        }
    }
    list.push_back(s);
    s->lastAttempt = now;
    if (s->flags & SERVER_OTHER_PORT) {
        s->flags &= ~SERVER_OTHER_PORT;
        // Attempts alternate between the two ports; an address with some third port goes to
        // FC_OTHER_PORT first.
        AddrSetPort(AddrGetPort(&s->address) == FC_OTHER_PORT ? FC_DEFAULT_PORT : FC_OTHER_PORT,
                    &s->address);
    }
    s->connecting = true;
    s->connectId = 0;
    s->infoThisConnection = false;
    ++s_connecting;
    uint8_t hello[FC_HELLO_BYTES];
    FcFrameBuildHello(hello, ProgramGetId());
    const ExeAddress address = s->address;
    // Last: a connect that fails at once reports through IFcSrvNotify here.
    s_fcsrvHooks.connect(&s->connectId, &address, IFcSrvNotify, s->id, hello, sizeof(hello));
}

// Starts at most one connect in the group. If server A was tried 6 s ago and is still connecting,
// and B was tried 12 s ago and is idle, B is started. Had A been tried 4 s ago, the whole group
// would wait.
void ConnectGroup(unsigned group, uint32_t now) {
    if (s_shuttingDown || s_connecting >= MAX_CONNECTING)
        return;
    unsigned open = 0;
    Server* pick = nullptr;
    for (Server* s : s_groups[group]) {
        if (s->connecting || s->sock)
            ++open;
        // LeaveUse stamps lastAttempt as well, so a closed connection also holds its group back
        // for 5 s.
        if (now - s->lastAttempt < GROUP_SPACING_MS)
            return;
        if (!pick && !s->connecting && !s->sock && now - s->lastAttempt >= SERVER_SPACING_MS)
            pick = s;
    }
    if (open >= MAX_PER_GROUP || !pick)
        return;
    // Only after the loop, since StartConnect reorders the list being walked.
    StartConnect(pick, now);
}

void ConnectAll(uint32_t now) {
    for (unsigned g = 0; g < FC_SERVER_GROUPS; ++g)
        ConnectGroup(g, now);
}

// Shows FcSelectCandidate a flat copy of all groups and carries out its answer. Call it with the
// lock held after any change to readiness, and from the timer while no server is in use, because a
// slow candidate may become acceptable just by time passing.
void Select(uint32_t now) {
    if (s_shuttingDown)
        return;
    std::vector<FcSelectServer> view;
    std::vector<Server*> order;
    int current = -1;
    for (unsigned g = 0; g < FC_SERVER_GROUPS; ++g) {
        for (Server* s : s_groups[g]) {
            // The flag alone is not enough: servers closed further down keep SERVER_READY until
            // their DISCONNECTED notification.
            const bool ready = (s->flags & SERVER_READY) && s->sock && !s->closing;
            if (s == s_curr)
                current = (int)view.size();
            view.push_back({g, ready, s->latency, s->lastAttempt});
            order.push_back(s);
        }
    }
    const int pick = FcSelectCandidate(view.data(), (unsigned)view.size(), current, now);
    if (pick < 0)
        return;
    Server* const c = order[(size_t)pick];
    // Must come before s_curr changes, since LeaveUse compares with it. The API thus gets two
    // changes in order: first zeros, then the ids of the new server.
    if (s_curr)
        LeaveUse(s_curr, now);
    LogMsgA(LOG_DIAGNOSTIC, "FcSrv: using server of group %u, latency %u ms, port %u", c->group,
            c->latency, AddrGetPort(&c->address));
    s_curr = c;
    // Starts the silence and keep-alive times afresh for the server now in use.
    c->lastRecv = c->lastKeepAlive = now;
    // The frame exists: a ready server has a socket, and the frame is created along with it.
    c->frame->SetCurrent(true);
    c->frame->SetSpeedClass(s_speedClass);
    c->frame->SendWindowIfChanged();
    // The port that worked is used for later lookups and saved after 17 ticks. Another change
    // before then restarts the count, so one save covers both.
    if (AddrGetPort(&c->address) != s_clientPort) {
        s_clientPort = AddrGetPort(&c->address);
        s_saveTicks = PROFILE_SAVE_TICKS;
    }
    Queue(Call::CHANGE, c->programFileId, c->manifestFileId, c->infoValue);
    // Collected first, because Disconnect may re-enter OnClosed and this function. Connects still
    // in progress are left alone; such a server can take over later if it is faster by the margin.
    std::vector<Server*> others;
    for (const auto& s : s_servers)
        if (s.get() != c && s->sock && !s->closing)
            others.push_back(s.get());
    for (Server* s : others)
        Disconnect(s);
}

void Lookup(uint32_t now, bool force) {
    if (!force && now - s_lastLookup < LOOKUP_REFRESH_MS)
        return;
    s_lastLookup = now;
    unsigned indexes[FC_HOST_NAMES];
    unsigned count = 0;
    for (unsigned i = 0; i < FC_HOST_NAMES; ++i)
        if (!s_resolved[i])
            indexes[count++] = i;
    // Mixes the order of the unresolved names with two random swaps per name, 24 for twelve names.
    // Drawing the same position twice changes nothing.
    if (count > 1) {
        CRandom random;
        random.Seed(now);
        for (unsigned n = 0; n < 2 * count; ++n) {
            const uint32_t a = random.Range(0, count - 1), b = random.Range(0, count - 1);
            const unsigned t = indexes[a];
            indexes[a] = indexes[b];
            indexes[b] = t;
        }
    }
    for (unsigned n = 0; n < count; ++n) {
        const unsigned i = indexes[n];
        // A lookup still running is not started again, however long it takes.
        if (s_lookupPending & (1u << i))
            continue;
        wchar_t name[HOST_NAME_CHARS];
        DnsNameBuild(DNS_BASE_NETWORK, L"File", i + 1, ProgramGetId(), HOST_NAME_CHARS, name,
                     s_hostNameFlags);
        // Set before the call, so that an answer arriving during it clears the bit for good.
        s_lookupPending |= 1u << i;
        // The index is passed plus one, which lets IFcSrvLookupDone tell name 0 from a null
        // parameter.
        s_fcsrvHooks.lookup(&s_lookupIds[i], IFcSrvLookupDone, name, s_clientPort,
                       (void*)(uintptr_t)(i + 1));
    }
}

void ProfilePath(wchar_t (&path)[3]) {
    FileIdToPath(PROFILE_FILE_ID, path);
}

uint32_t ReadClientPort() {
    wchar_t path[3];
    ProfilePath(path);
    HProfile profile = ProfileCreate();
    uint32_t port = FC_DEFAULT_PORT;
    if (ProfileAddFile(profile, path)) {
        port = ProfileGetUnsigned(profile, L"File", L"ClientPort", FC_DEFAULT_PORT, 0);
        // A port is 16 bits wide: 0 and 65536 are replaced by the default, 65535 is accepted.
        if (!port || port > 0xFFFF) {
            LogMsgA(LOG_WARNING, "FcSrv: profile port %u out of range, using %u", port,
                    FC_DEFAULT_PORT);
            port = FC_DEFAULT_PORT;
        }
    }
    HandleClose(profile);
    return port;
}

void SaveClientPort(uint32_t port) {
    wchar_t path[3];
    ProfilePath(path);
    HProfile profile = ProfileCreate();
    ProfileAddFile(profile, path);  // a missing profile is made new
    ProfileSetUnsigned(profile, L"File", L"ClientPort", port, 0);
    if (!ProfileSave(profile, path))
        LogMsgA(LOG_WARNING, "FcSrv: cannot save the client profile (archive file %u)",
                PROFILE_FILE_ID);
    HandleClose(profile);
}

// Makes the collected API calls, in order, once this thread holds no
// server lock. A thread that finds another one making them leaves its own
// to that one, which goes on until none is left.
void Flush() {
    if (t_depth)
        return;
    Locked lock;
    if (s_flushing)
        return;
    s_flushing = true;
    while (!s_calls.empty()) {
        // Calls collected while the lock is open go into the emptied s_calls and are made in the
        // next round, after these.
        std::vector<Call> calls;
        calls.swap(s_calls);
        if (s_shuttingDown)
            break;  // the stop tells the API itself; files are dropped
        // Read under the lock, which is then left by hand. t_depth follows it, so that an API
        // function calling back into this file can take the lock as usual.
        const FcSrvApi* const api = s_fcsrvApi;
        CritSectLeave(&s_lock.section);
        --t_depth;
        std::vector<std::pair<uint32_t, uint32_t>> refused;
        for (Call& call : calls) {
            switch (call.kind) {
                case Call::CHANGE:
                    api->serverChange(call.a, call.b, call.c);
                    break;
                case Call::FILE:
                    if (!api->fileComplete(call.a, call.b, call.c, call.d, call.data.get())) {
                        LogMsgA(LOG_DIAGNOSTIC,
                                "FcSrv: protocol error, file %#x was not requested", call.a);
                        refused.push_back({call.serverId, call.serial});
                    }
                    break;
                case Call::RESET:
                    api->requestReset(call.a);
                    break;
            }
        }
        CritSectEnter(&s_lock.section);
        ++t_depth;
        const uint32_t now = Now();
        for (const auto& r : refused) {
            Server* s = Find(r.first);
            // The server may have reconnected while the lock was open. A file refused from
            // connection 5 must not close connection 6, hence the serial.
            if (s && s->serial == r.second && s->sock && !s->closing) {
                CloseForError(s, now);
                Select(now);
            }
        }
    }
    s_flushing = false;
}

int32_t SrvTimerProc(void*) {
    IFcSrvTimer();
    return (int32_t)FC_TIMER_MS;
}

// A closing server still counts, because its sock stays set until OnClosed.
bool AnyPending() {
    if (s_lookupPending)
        return true;
    for (const auto& s : s_servers)
        if (s->connecting || s->sock)
            return true;
    return false;
}

}  // namespace

void FcSrvSetTestHooks(const FcSrvTestHooks* hooks) {
    s_installed = hooks;
}

// Expects no run in progress. The server lists are not cleared here because FcSrvStop leaves them
// empty. Work starts with the lookups; their answers add servers and start the connects.
void FcSrvStart(uint32_t hostNameFlags, const FcSrvApi* api, PropContext* timerContext) {
    ASSERT(api);
    ASSERT(!s_running);
    // A copy, so hooks installed during a run take effect only at the next start. Now() depends on
    // it and must not be called before the first start.
    s_fcsrvHooks = s_installed ? *s_installed : FcSrvTestHooks{};
    if (!s_fcsrvHooks.nowMs)
        s_fcsrvHooks.nowMs = TimeGetMs;
    if (!s_fcsrvHooks.lookup)
        s_fcsrvHooks.lookup = AddrLookup;
    if (!s_fcsrvHooks.lookupCancel)
        s_fcsrvHooks.lookupCancel = AddrLookupCancel;
    if (!s_fcsrvHooks.connect)
        s_fcsrvHooks.connect = RealConnect;
    if (!s_fcsrvHooks.cancelConnect)
        s_fcsrvHooks.cancelConnect = SocketCancelConnect;
    if (!s_fcsrvHooks.send)
        s_fcsrvHooks.send = SocketSend;
    if (!s_fcsrvHooks.disconnect)
        s_fcsrvHooks.disconnect = SocketDisconnect;
    if (!s_fcsrvHooks.deleteSocket)
        s_fcsrvHooks.deleteSocket = SocketDelete;
    if (!s_fcsrvHooks.setNagle)
        s_fcsrvHooks.setNagle = SocketSetNagle;

    // File access stays outside the lock, here as in IFcSrvTimer.
    const uint32_t port = ReadClientPort();
    {
        Locked lock;
        s_fcsrvApi = api;
        s_running = true;
        s_shuttingDown = false;
        s_hostNameFlags = hostNameFlags;
        s_clientPort = port;
        s_saveTicks = 0;
        s_curr = nullptr;
        std::memset(s_resolved, 0, sizeof(s_resolved));
        s_lookupPending = 0;
        s_connecting = 0;
        s_busy = false;
        s_totalReceived = 0;
        // Forced, because s_lastLookup may still hold a recent time from the previous run.
        Lookup(Now(), true);
        if (!s_fcsrvHooks.manualTimer)
            TimerCreate(&s_timer, SrvTimerProc, (int32_t)FC_TIMER_MS, nullptr, timerContext);
    }
    Flush();
}

// Works in steps: block new work, end the timer, close everything, tell the API, wait for the
// outstanding notifications, then free the servers. A call without a run returns at once.
void FcSrvStop() {
    ExeTimer* timer;
    {
        Locked lock;
        if (!s_running)
            return;
        s_shuttingDown = true;
        timer = s_timer;
        s_timer = nullptr;
    }
    // Outside the lock: the timer procedure takes it too, and waiting for that procedure with the
    // lock held would deadlock.
    if (timer)
        TimerDelete(timer, TIMER_DELETE_WAIT);
    bool wasInUse;
    {
        Locked lock;
        const uint32_t now = Now();
        // Noted here because the CHANGE that LeaveUse queues is thrown away; the API is told
        // directly once the lock is left.
        wasInUse = s_curr != nullptr;
        if (s_curr)
            LeaveUse(s_curr, now);
        s_calls.clear();
        // Sorted into lists first, since each disconnect or cancel may re-enter IFcSrvNotify and
        // change the servers.
        std::vector<Server*> open, connecting;
        for (const auto& s : s_servers) {
            if (s->sock)
                open.push_back(s.get());
            else if (s->connecting)
                connecting.push_back(s.get());
        }
        for (Server* s : open)
            Disconnect(s);
        // Checked again, as an earlier call in this block may already have ended this connect.
        for (Server* s : connecting)
            if (s->connecting)
                s_fcsrvHooks.cancelConnect(IFcSrvNotify, s->connectId);
        if (s_lookupPending)
            s_fcsrvHooks.lookupCancel(IFcSrvLookupDone, 0);
        s_calls.clear();
    }
    if (wasInUse)
        s_fcsrvApi->serverChange(0, 0, 0);
    // Polls every 10 ms for up to 5 s and leaves the lock in between, so that notifications on
    // other threads can get in. Running out of time is only logged.
    for (uint32_t waited = 0;; waited += 10) {
        {
            Locked lock;
            if (!AnyPending())
                break;
            if (waited >= STOP_WAIT_MS) {
                LogMsgA(LOG_WARNING, "FcSrv: connections or lookups still pending at stop");
                break;
            }
        }
        ThreadSleep(10);
    }
    Locked lock;
    // From here Find() returns null for the old ids, and a late notification no longer reaches a
    // server.
    s_servers.clear();
    for (auto& group : s_groups)
        group.clear();
    s_curr = nullptr;
    s_calls.clear();
    s_running = false;
    s_fcsrvApi = nullptr;
}

// Without a server in use the request is dropped and the caller is not told; the API learns
// through serverChange when one is available.
void FcSrvRequest(unsigned count, const FcRequestEntry* entries) {
    ASSERT(count && count <= FC_REQUEST_MAX_ENTRIES);
    ASSERT(entries);
    Locked lock;
    if (s_curr && s_curr->frame)
        s_curr->frame->SendRequest(count, entries, Now());
}

void FcSrvSendCancel() {
    Locked lock;
    if (s_curr && s_curr->frame)
        s_curr->frame->SendCancel();
}

void FcSrvSetSpeedClass(unsigned speedClass) {
    ASSERT(speedClass < 2);
    Locked lock;
    // Remembered as well, because frames created later take their class from it. Only the server
    // in use is sent a new window.
    s_speedClass = speedClass;
    for (const auto& s : s_servers)
        if (s->frame)
            s->frame->SetSpeedClass(speedClass);
    if (s_curr && s_curr->frame)
        s_curr->frame->SendWindowIfChanged();
}

void FcSrvSetBusy(bool busy) {
    Locked lock;
    s_busy = busy;
    for (const auto& s : s_servers)
        if (s->frame)
            s->frame->SetBusy(busy);
    // The silence limit drops from 360 s to 30 s. Without a new start, a connection that had been
    // quiet for 60 s would be closed at the next tick.
    if (busy && s_curr)
        s_curr->lastRecv = s_curr->lastKeepAlive = Now();
}

void FcSrvDropCurrent() {
    {
        Locked lock;
        if (s_curr) {
            const uint32_t now = Now();
            LogMsgA(LOG_DIAGNOSTIC, "FcSrv: dropping the server in use");
            CloseForError(s_curr, now);
            // Cannot choose the dropped server again, since LeaveUse has cleared its ready flag.
            Select(now);
        }
    }
    Flush();
}

unsigned FcSrvGetStatus() {
    Locked lock;
    if (s_curr)
        return FC_STATUS_IN_USE;
    // Any known server gives this answer, even when no connect is running at the moment.
    if (!s_servers.empty())
        return FC_STATUS_CONNECTING;
    return s_lookupPending ? FC_STATUS_LOOKING_UP : FC_STATUS_NO_SERVER;
}

void FcSrvGetProgress(FcSrvProgress* progress) {
    ASSERT(progress);
    Locked lock;
    progress->received = progress->compressedBytes = 0;
    // Bytes of closed connections plus those of live frames; OnClosed moves a frame's count from
    // one to the other under the same lock.
    progress->total = s_totalReceived;
    for (const auto& s : s_servers)
        if (s->frame)
            progress->total += s->frame->TotalReceived();
    if (s_curr && s_curr->frame)
        s_curr->frame->GetTransfer(&progress->received, &progress->compressedBytes);
}

uint32_t FcSrvGetClientPort() {
    Locked lock;
    return s_clientPort;
}

// Called by the socket layer, possibly on a thread that is already inside the lock. A return of 0
// asks for the connection to end. State changes happen under the lock, and the collected API calls
// are made after it.
int IFcSrvNotify(ExeSocket* socket, uint32_t code, void* view, uint32_t* userWord) {
    int keep = 1;
    bool calls;
    {
        Locked lock;
        const uint32_t now = Now();
        switch (code) {
            case SOCKET_NOTIFY_CONNECT_FAILED: {
                Server* s = Find(static_cast<SocketConnectView*>(view)->connectParam);
                // Each attempt may lower s_connecting only once, so a report for a server that is
                // not connecting is ignored.
                if (!s || !s->connecting)
                    break;
                s->connecting = false;
                s->connectId = 0;
                --s_connecting;
                s->flags |= SERVER_OTHER_PORT;
                LogMsgA(LOG_DIAGNOSTIC, "FcSrv: connect to port %u failed",
                        AddrGetPort(&s->address));
                if (!s_shuttingDown) {
                    ConnectGroup(s->group, now);
                    Select(now);
                }
                break;
            }
            case SOCKET_NOTIFY_CONNECTED: {
                Server* s = Find(static_cast<SocketConnectView*>(view)->connectParam);
                // No server expects this socket, so it is refused without touching any state.
                if (!s || !s->connecting || s->sock) {
                    keep = 0;
                    break;
                }
                s->connecting = false;
                s->connectId = 0;
                --s_connecting;
                *userWord = s->id;
                s->sock = socket;
                // Marks the new connection, so that files queued from an earlier one cannot be
                // blamed on it.
                ++s->serial;
                // The socket is already recorded, so AnyPending makes FcSrvStop wait for its
                // DISCONNECTED. No frame is created, which OnClosed allows for.
                if (s_shuttingDown) {
                    s->closing = true;
                    keep = 0;
                    break;
                }
                // Acknowledgements are small and the server waits for them:
                // they must not wait for the previous segment's TCP ack.
                s_fcsrvHooks.setNagle(socket, 0);
                s->frame.reset(new CFcFrame(s));
                s->frame->Connected(now);
                s->frame->SetSpeedClass(s_speedClass);
                s->frame->SetBusy(s_busy);
                s->lastRecv = s->lastKeepAlive = now;
                break;
            }
            case SOCKET_NOTIFY_DISCONNECTED: {
                Server* s = Find(*userWord);
                // The socket must match too, or a late report about an old one would close the
                // server's newer connection. The socket itself is deleted in either case.
                if (s && s->sock == socket)
                    OnClosed(s, now);
                s_fcsrvHooks.deleteSocket(socket);
                break;
            }
            case SOCKET_NOTIFY_DATA: {
                SocketDataView* data = static_cast<SocketDataView*>(view);
                Server* s = Find(*userWord);
                // Data for a connection that is ending is consumed whole and not parsed.
                if (!s || s->sock != socket || s->closing || !s->frame || s_shuttingDown) {
                    data->consumed = data->bytes;
                    keep = 0;
                    break;
                }
                s->lastRecv = s->lastKeepAlive = now;
                // Parse may call FcServerInfo, which sets the flag. Comparing before and after
                // runs Select when a server becomes ready, not on every piece of data.
                const bool wasReady = (s->flags & SERVER_READY) != 0;
                bool error = false;
                data->consumed = s->frame->Parse(data->data, data->bytes, now, &error);
                if (error) {
                    data->consumed = data->bytes;
                    keep = 0;
                    CloseForError(s, now);
                }
                if (error || (!wasReady && (s->flags & SERVER_READY)))
                    Select(now);
                break;
            }
            default:
                break;
        }
        calls = !s_calls.empty();
    }
    // Nothing collected: the lock is not taken again (a window of data is a
    // dozen notifications). Calls another thread collects meanwhile are that
    // thread's to make.
    if (calls)
        Flush();
    return keep;
}

void IFcSrvLookupDone(void* param, const wchar_t* name, unsigned count,
                      const ExeAddress* addresses) {
    (void)name;
    {
        Locked lock;
        // A null parameter wraps to the largest unsigned value and fails the range check below.
        const unsigned index = (unsigned)(uintptr_t)param - 1;
        if (index >= FC_HOST_NAMES)
            return;
        // Cleared before the early return, since FcSrvStop waits for it. A failed name stays
        // unresolved and is looked up again by a later timer tick.
        s_lookupPending &= ~(1u << index);
        if (!count || s_shuttingDown || !s_running)
            return;
        const uint32_t now = Now();
        const unsigned group = DNS_TO_GROUP[index];
        for (unsigned i = 0; i < count; ++i) {
            bool known = false;
            // Compares with the servers added by this same answer too. A host found under several
            // names stays in the group that brought it first.
            for (const auto& s : s_servers)
                known |= AddrSameHost(&s->address, &addresses[i]);
            if (known)
                continue;
            std::unique_ptr<Server> s(new Server);
            s->id = (uint32_t)s_servers.size() + 1;
            s->address = addresses[i];
            s->group = group;
            // 10001 ms back, so ConnectGroup may try it at once. It also lies outside the 3001 to
            // 9999 ms that FcSelectGroupSettled counts, so an untried server does not settle its
            // group.
            s->lastAttempt = now - (SERVER_SPACING_MS + 1);
            s_groups[group].push_back(s.get());
            s_servers.push_back(std::move(s));
        }
        s_resolved[index] = true;
        ConnectGroup(group, now);
        Select(now);
    }
    Flush();
}

void IFcSrvTimer() {
    uint32_t savePort = 0;
    {
        Locked lock;
        if (!s_running || s_shuttingDown)
            return;
        const uint32_t now = Now();
        // Set to 17, the counter reaches 0 on the 17th tick, after about 5.1 s. The port is copied
        // here and written once the lock is left.
        if (s_saveTicks && !--s_saveTicks)
            savePort = s_clientPort;
        // While a server is in use, the timer only watches that one; lookups and connects go on
        // only without one.
        if (Server* s = s_curr) {
            if (now - s->lastKeepAlive >= KEEP_ALIVE_MS) {
                s->frame->SendKeepAlive();
                s->lastKeepAlive = now;
            }
            // 30 s while busy, 360 s otherwise. The closed server must then wait 10 s before its
            // next attempt.
            if (now - s->lastRecv >= (s_busy ? SILENT_BUSY_MS : SILENT_IDLE_MS)) {
                LogMsgA(LOG_DIAGNOSTIC, "FcSrv: the server in use fell silent");
                CloseForError(s, now);
                Select(now);
            }
        } else {
            Lookup(now, false);
            ConnectAll(now);
            Select(now);
        }
    }
    if (savePort)
        SaveClientPort(savePort);
    Flush();
}

// Fills at most max entries but returns the number of all servers, so a result above max means
// that the list was cut short.
unsigned IFcSrvGetServers(FcSrvServerView* out, unsigned max) {
    Locked lock;
    for (unsigned i = 0; i < max && i < s_servers.size(); ++i) {
        const Server& s = *s_servers[i];
        FcSrvServerView& v = out[i];
        v.address = s.address;
        v.group = s.group;
        v.current = &s == s_curr;
        v.latency = s.latency;
    }
    return (unsigned)s_servers.size();
}
