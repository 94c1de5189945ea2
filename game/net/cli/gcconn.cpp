#include "game/net/cli/gcconn.h"

#include "game/net/cli/gcsrv_int.h"

#include <atomic>
#include <cstring>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/random.h"
#include "base/services/dnsname.h"
#include "engine/event/event.h"
#include "net/gamelib/gmrandom.h"

namespace {

constexpr uint32_t SOURCE_LOOKUP = 0;
constexpr uint32_t SOURCE_NONE = 1;
constexpr uint32_t AUTH_HELLO_WORD = 0x000C0400;
constexpr uint32_t AUTH_HELLO_LAST = 4;
constexpr uint32_t SOCKET_BUFFER_BYTES = 65535;
constexpr unsigned HOST_NAME_CHARS = 128;
constexpr unsigned HELLO_GROWTH = 256;

// One connect attempt. Its first reference belongs to the connection table
// (given back when the socket closes or the connect fails for good); a
// connect record holds another until the router releases the link.
struct ServerConnection {
    std::atomic<int32_t> refCount;
    uint32_t connectionId;
    uint32_t protocol;
    uint32_t source;
    uint32_t connectRequest;  // the pending socket connect, 0 when none
    ExeSocket* socket;
    int32_t retriesLeft;
    ExeAddress address;
    TArray<uint8_t> hello;
};

struct ConnLock {
    ConnLock() { CritSectInit(&section); }
    CCritSect section;
} s_lock;

EventContext* s_gcConnContext;
uint32_t s_port = GC_DEFAULT_PORT;
CRandom s_random;
uint32_t s_source = SOURCE_NONE;
uint32_t s_lookupPending;  // bit per source
TArray<ExeAddress> s_authAddresses;
ExeAddress s_preferred;
bool s_override;
bool s_fqdn;
ServerConnection* s_pendingAuth;
std::atomic<int32_t> s_outstanding;
// The live connection records; a handful at most, so a plain array.
TArray<ServerConnection*> s_conns;
uint32_t s_nextId = 1;

int DefaultConnect(uint32_t* socketId, const ExeAddress* address, SocketNotifyProc notifyProc,
                   uint32_t reserved1, uint32_t connectParam, const void* initialData,
                   uint32_t initialBytes, uint32_t reserved2, uint32_t reserved3,
                   uint32_t sendBufferBytes, uint32_t receiveBufferBytes) {
    return SocketConnect(socketId, address, notifyProc, reserved1, connectParam, initialData,
                         initialBytes, reserved2, reserved3, sendBufferBytes, receiveBufferBytes);
}

const GcConnTestHooks GC_CONN_DEFAULT_HOOKS = {DefaultConnect, SocketCancelConnect, SocketDisconnect,
                                       SocketDelete,   AddrLookup,          AddrLookupCancel,
                                       ThreadSleep,    EventPostMessage};
GcConnTestHooks s_gcConnHooks = GC_CONN_DEFAULT_HOOKS;

bool IsZero(const ExeAddress& address) {
    static const ExeAddress zero = {};
    return !memcmp(&address, &zero, sizeof(zero));
}

bool SameAddress(const ExeAddress& a, const ExeAddress& b) {
    return a.address == b.address && a.port == b.port;
}

// Caller holds the lock.
ServerConnection* Find(uint32_t connectionId) {
    for (unsigned i = 0; i < s_conns.Count(); ++i) {
        if (s_conns[i]->connectionId == connectionId)
            return s_conns[i];
    }
    return nullptr;
}

// Caller holds the lock.
uint32_t NextConnectionId() {
    for (;;) {
        const uint32_t id = s_nextId;
        s_nextId = s_nextId == 0xFFFFFFFFu ? 1 : s_nextId + 1;
        if (id && !Find(id))
            return id;
    }
}

void GcConnDestroy(ServerConnection* conn) {
    if (conn->socket)
        s_gcConnHooks.socketDelete(conn->socket);
    conn->~ServerConnection();
    MemFree(conn);
    --s_outstanding;
}

// Drops one reference; the last one unlists and frees the record. Caller
// holds the lock.
void ReleaseLocked(ServerConnection* conn) {
    const int32_t previous = conn->refCount.fetch_sub(1);
    ASSERT_TEXT(previous > 0, "prevCount");
    if (previous != 1)
        return;
    for (unsigned i = 0; i < s_conns.Count(); ++i) {
        if (s_conns[i] == conn) {
            s_conns.DeleteUnordered(i);
            break;
        }
    }
    if (s_pendingAuth == conn)
        s_pendingAuth = nullptr;
    GcConnDestroy(conn);
}

ServerConnection* GcConnCreate(uint32_t protocol, uint32_t source, int32_t retries) {
    ServerConnection* conn =
        new (MEM_ALLOC(sizeof(ServerConnection), MEM_FLAG_ZERO)) ServerConnection();
    conn->refCount = 1;
    conn->connectionId = NextConnectionId();
    conn->protocol = protocol;
    conn->source = source;
    conn->retriesLeft = retries;
    conn->hello.SetChunkSize(HELLO_GROWTH);
    s_conns.Add(conn);
    ++s_outstanding;
    return conn;
}

int SocketNotify(ExeSocket* socket, uint32_t code, void* view, uint32_t* userWord);

// Caller holds the lock.
void Connect(ServerConnection* conn) {
    s_gcConnHooks.socketConnect(&conn->connectRequest, &conn->address, SocketNotify, 0,
                          conn->connectionId, conn->hello.Ptr(), conn->hello.Count(), 0, 0,
                          SOCKET_BUFFER_BYTES, SOCKET_BUFFER_BYTES);
}

// Caller holds the lock.
void ConnectAuth() {
    if (s_pendingAuth || !s_authAddresses.Count())
        return;
    ServerConnection* conn = GcConnCreate(GC_PROTOCOL_AUTH, s_source, 1);
    s_pendingAuth = conn;
    const uint32_t hello[4] = {AUTH_HELLO_WORD, ProgramGetBuild(), ProgramGetId(), AUTH_HELLO_LAST};
    conn->hello.SetCount(sizeof(hello), sizeof(hello));
    for (unsigned k = 0; k < 4; ++k) {
        for (unsigned b = 0; b < 4; ++b)
            conn->hello[4 * k + b] = (uint8_t)(hello[k] >> (8 * b));
    }
    bool chosen = false;
    for (unsigned i = 0; i < s_authAddresses.Count() && !IsZero(s_preferred); ++i) {
        if (SameAddress(s_authAddresses[i], s_preferred)) {
            conn->address = s_authAddresses[i];
            chosen = true;
            break;
        }
    }
    if (!chosen)
        conn->address = s_authAddresses[s_random.Next() % s_authAddresses.Count()];
    Connect(conn);
}

void LookupDone(void* param, const wchar_t*, unsigned count, const ExeAddress* addresses) {
    const uint32_t source = (uint32_t)(uintptr_t)param;
    {
        CCritSectLock lock(&s_lock.section);
        s_lookupPending &= ~(1u << source);
        if (source == s_source && s_gcConnContext) {
            s_authAddresses.SetCount(count, count);
            for (unsigned i = 0; i < count; ++i)
                s_authAddresses[i] = addresses[i];
            ConnectAuth();
            s_gcConnHooks.postMessage(s_gcConnContext, 0, GC_EVENT_LOOKUP_DONE, nullptr, 0);
        }
    }
    --s_outstanding;
}

// Caller holds the lock.
void StartLookup() {
    if (s_lookupPending & (1u << s_source))
        return;
    s_lookupPending |= 1u << s_source;
    if (s_source != SOURCE_LOOKUP)
        ErrReportAssertion("No valid case for switch variable 'dns'", __FILE__, __LINE__);
    wchar_t name[HOST_NAME_CHARS];
    DnsNameBuild(DNS_BASE_NETWORK, L"Auth", 1, ProgramGetId(), HOST_NAME_CHARS, name,
                 s_fqdn ? (unsigned)DNS_NAME_FULLY_QUALIFIED : 0u);
    ++s_outstanding;
    uint32_t lookupId = 0;
    s_gcConnHooks.addrLookup(&lookupId, LookupDone, name, s_port, (void*)(uintptr_t)s_source);
}

int SocketNotify(ExeSocket* socket, uint32_t code, void* view, uint32_t* userWord) {
    CCritSectLock lock(&s_lock.section);
    switch (code) {
    case SOCKET_NOTIFY_CONNECT_FAILED: {
        const SocketConnectView* connect = static_cast<const SocketConnectView*>(view);
        ServerConnection* conn = Find(connect->connectParam);
        if (!conn)
            return 0;
        conn->connectRequest = 0;
        if (s_pendingAuth == conn)
            s_pendingAuth = nullptr;
        if (s_gcConnContext && conn->retriesLeft > 0) {
            --conn->retriesLeft;
            LogMsgA(LOG_DIAGNOSTIC, "Retrying %s server connection",
                    conn->protocol == GC_PROTOCOL_AUTH ? "auth" : "game");
            if (conn->protocol == GC_PROTOCOL_AUTH)
                s_pendingAuth = conn;
            Connect(conn);
            return 0;
        }
        if (s_gcConnContext) {
            const uint32_t protocol = conn->protocol;
            s_gcConnHooks.postMessage(s_gcConnContext, 0, GC_EVENT_CONNECT_FAILED, &protocol,
                                sizeof(protocol));
        }
        memset(&s_preferred, 0, sizeof(s_preferred));
        ReleaseLocked(conn);
        return 0;
    }
    case SOCKET_NOTIFY_CONNECTED: {
        const SocketConnectView* connect = static_cast<const SocketConnectView*>(view);
        ServerConnection* conn = Find(connect->connectParam);
        if (!conn)
            return 0;
        conn->socket = socket;
        const uint32_t socketId = conn->connectRequest;
        conn->connectRequest = 0;
        *userWord = conn->connectionId;
        GcConnectRecord record = {};
        record.socketId = socketId;
        record.reference = conn->connectionId;
        record.address = conn->address;
        record.protocol = conn->protocol;
        record.connectionId = conn->connectionId;
        GmRandomBytes(sizeof(record.privateValue), record.privateValue);
        if (!s_gcConnContext ||
            !s_gcConnHooks.postMessage(s_gcConnContext, 0, GC_EVENT_CONNECTED, &record, sizeof(record)))
            return 0;
        ++conn->refCount;
        return 1;
    }
    case SOCKET_NOTIFY_DISCONNECTED: {
        ServerConnection* conn = Find(*userWord);
        if (!conn)
            return 0;
        if (s_pendingAuth == conn)
            s_pendingAuth = nullptr;
        if (s_gcConnContext)
            s_gcConnHooks.postMessage(s_gcConnContext, conn->connectionId, GC_EVENT_CLOSED, nullptr, 0);
        ReleaseLocked(conn);
        return 0;
    }
    case SOCKET_NOTIFY_DATA: {
        SocketDataView* data = static_cast<SocketDataView*>(view);
        data->consumed = data->bytes;
        return s_gcConnContext &&
               s_gcConnHooks.postMessage(s_gcConnContext, *userWord, GC_EVENT_DATA, data->data, data->bytes);
    }
    default:
        return 1;
    }
}

}  // namespace

void GcConnSetTestHooks(const GcConnTestHooks* hooks) {
    s_gcConnHooks = GC_CONN_DEFAULT_HOOKS;
    if (!hooks)
        return;
#define HOOK(slot) \
    if (hooks->slot) \
        s_gcConnHooks.slot = hooks->slot;
    HOOK(socketConnect)
    HOOK(socketCancelConnect)
    HOOK(socketDisconnect)
    HOOK(socketDelete)
    HOOK(addrLookup)
    HOOK(addrLookupCancel)
    HOOK(sleep)
    HOOK(postMessage)
#undef HOOK
}

void GcConnInit(EventContext* context, uint32_t port) {
    uint32_t seed = 0;
    const uint32_t word = GmRandomDword(&seed);
    CCritSectLock lock(&s_lock.section);
    s_gcConnContext = context;
    s_port = port;
    s_random.Seed(word);
    s_source = SOURCE_NONE;
}

void GcApiSetAuthServer(const wchar_t* text) {
    ExeAddress address;
    CCritSectLock lock(&s_lock.section);
    if (!text || !AddrFromString(&address, text, GC_DEFAULT_PORT)) {
        s_override = false;
        return;
    }
    LogMsg(LOG_WARNING, L"AuthSrv (%s)", text);
    s_authAddresses.SetCount(1, 1);
    s_authAddresses[0] = address;
    s_override = true;
}

void GcConnSetFqdn(bool on) {
    CCritSectLock lock(&s_lock.section);
    s_fqdn = on;
}

bool GcConnStartAuth(uint32_t source, const ExeAddress* cachedAddress) {
    CCritSectLock lock(&s_lock.section);
    bool switched = false;
    if (source != s_source && source != SOURCE_NONE) {
        s_source = source;
        s_pendingAuth = nullptr;
        for (unsigned i = 0; i < s_conns.Count(); ++i) {
            ServerConnection* conn = s_conns[i];
            if (conn->protocol != GC_PROTOCOL_AUTH)
                continue;
            if (conn->socket)
                s_gcConnHooks.socketDisconnect(conn->socket, 1);
            else if (conn->connectRequest)
                s_gcConnHooks.socketCancelConnect(SocketNotify, conn->connectRequest);
        }
        if (!s_override)
            s_authAddresses.SetCount(0, 0);
        switched = true;
    }
    if (!s_override) {
        if (cachedAddress)
            s_preferred = *cachedAddress;
        else
            memset(&s_preferred, 0, sizeof(s_preferred));
    }
    if (s_authAddresses.Count())
        ConnectAuth();
    else if (s_source != SOURCE_NONE)
        StartLookup();
    return switched;
}

void GcConnConnectGame(const ExeAddress* address, const void* hello, uint32_t helloBytes) {
    ASSERT(address);
    ASSERT(hello || !helloBytes);
    if (EventIsPlayback())
        return;
    CCritSectLock lock(&s_lock.section);
    ServerConnection* conn = GcConnCreate(GC_PROTOCOL_GAME, SOURCE_NONE, 2);
    conn->address = *address;
    AddrSetPort(s_port, &conn->address);
    conn->hello.SetCount(helloBytes, helloBytes);
    if (helloBytes)
        memcpy(conn->hello.Ptr(), hello, helloBytes);
    Connect(conn);
}

void GcConnDisconnect(uint32_t protocol) {
    CCritSectLock lock(&s_lock.section);
    for (unsigned i = 0; i < s_conns.Count(); ++i) {
        ServerConnection* conn = s_conns[i];
        if (conn->protocol != protocol)
            continue;
        if (conn->socket)
            s_gcConnHooks.socketDisconnect(conn->socket, 1);
        else if (conn->connectRequest)
            s_gcConnHooks.socketCancelConnect(SocketNotify, conn->connectRequest);
    }
}

int32_t GcConnGetAuthProgress() {
    CCritSectLock lock(&s_lock.section);
    if (s_lookupPending || s_pendingAuth)
        return -1;
    return s_authAddresses.Count() ? 58 : 26;
}

ExeSocket* GcConnGetSocket(uint32_t connectionId) {
    CCritSectLock lock(&s_lock.section);
    ServerConnection* conn = Find(connectionId);
    return conn ? conn->socket : nullptr;
}

void GcConnRelease(uint32_t connectionId) {
    CCritSectLock lock(&s_lock.section);
    if (ServerConnection* conn = Find(connectionId))
        ReleaseLocked(conn);
}

void GcConnShutdown() {
    s_gcConnHooks.socketCancelConnect(SocketNotify, 0);
    s_gcConnHooks.addrLookupCancel(LookupDone, 0);
    CCritSectLock lock(&s_lock.section);
    s_gcConnContext = nullptr;
    for (unsigned i = 0; i < s_conns.Count(); ++i) {
        ServerConnection* conn = s_conns[i];
        if (conn->socket)
            s_gcConnHooks.socketDisconnect(conn->socket, 1);
    }
}

void GcConnWaitIdle() {
    {
        CCritSectLock lock(&s_lock.section);
        ASSERT_TEXT(!s_gcConnContext, "!s_context");
    }
    while (s_outstanding.load() > 0)
        s_gcConnHooks.sleep(10);
}

void GcConnDisconnectSocket(uint32_t connectionId) {
    CCritSectLock lock(&s_lock.section);
    ServerConnection* conn = Find(connectionId);
    if (conn && conn->socket)
        s_gcConnHooks.socketDisconnect(conn->socket, 1);
}

void IGcConnReset() {
    CCritSectLock lock(&s_lock.section);
    ASSERT_TEXT(!s_conns.Count(), "!s_conns.Count()");
    s_authAddresses.SetCount(0, 0);
    memset(&s_preferred, 0, sizeof(s_preferred));
    s_override = false;
    s_fqdn = false;
    s_lookupPending = 0;
    s_pendingAuth = nullptr;
    s_source = SOURCE_NONE;
    // Connects and lookups a test's fakes left unanswered are forgotten too:
    // the next test's wait for idle would wait on them for ever.
    s_outstanding = 0;
}
