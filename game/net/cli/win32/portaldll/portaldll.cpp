// The login client: a small library of the program's own that logs a player
// in at the portal, lists the game accounts of the portal account and fetches
// game tokens. Calls return at once; a worker thread of the library talks to
// the portal and answers each request through the registered notification
// procedure, on that worker thread. It needs nothing but the system: the
// program writes it out of its data archive and loads it by path.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <bcrypt.h>

#include <cstdint>
#include <cstring>

#include "base/crypt/cptsha.h"
#include "game/net/cli/win32/portaldll/portalwire.h"

// The digest code checks its arguments; a failed check here is a fault of
// this library, and it stops the process as the program's own checks do.
[[noreturn]] void ErrReportAssertion(const char* expression, const char*, int) {
    OutputDebugStringA("Login client check failed: ");
    OutputDebugStringA(expression);
    OutputDebugStringA("\n");
    // The trap never returns, which keeps the [[noreturn]] promise to the digest code: nothing
    // after a failed check runs.
    __builtin_trap();
}

namespace {

using NotifyProc = void(WINAPI*)(uint32_t code, uint32_t param, const PortalNotifyData* data);

// The portal a client reaches without an address of the program's.
constexpr char DEFAULT_HOST[] = "portal.varnholt.invalid";
// Applies to each recv call, not to a whole frame. When it expires, recv fails and the worker
// treats it like a lost connection.
constexpr DWORD RECEIVE_TIMEOUT_MS = 30000;
constexpr unsigned QUEUE_SIZE = 8;
// Counts the terminator, so the longest text a request can carry is 255 characters.
constexpr unsigned TEXT_CHARS = 256;

// The kinds start at 1, so a zeroed or wiped request matches no case in Worker.
enum RequestKind : uint32_t {
    REQUEST_LOGIN = 1,
    REQUEST_SECOND = 2,
    REQUEST_LIST = 3,
    REQUEST_TOKEN = 4,
};

// Holds copies of the caller's texts, not pointers, so the caller may free or overwrite its
// strings as soon as the exported call returns.
struct Request {
    RequestKind kind;
    uint32_t generation;  // s_generation when queued; a cancel outdates it
    uint32_t flags;
    wchar_t account[TEXT_CHARS];
    wchar_t secret[TEXT_CHARS];  // password or second-factor code; wiped after use
    char language[16];
    char product[16];
};

// Guards what the calling threads and the worker share: the queue, the generation, the stop flag,
// the notification procedure, the last list and the socket handle. Created by the first Start and
// kept after PortalDestroy, so s_lockReady stays true across a restart.
CRITICAL_SECTION s_lock;
bool s_lockReady;
HANDLE s_thread;
// Auto-reset event. Several SetEvent calls before the worker wakes collapse into one, so the
// worker empties the queue on every wake.
HANDLE s_wake;
bool s_stop;            // under s_lock
bool s_initialized;
bool s_wsaStarted;
// A ring: s_queueHead is the oldest entry and s_queueCount the number in use. Slots are wiped when
// they are taken or cancelled, because they can hold passwords.
Request s_queue[QUEUE_SIZE];  // under s_lock
unsigned s_queueHead, s_queueCount;
uint32_t s_generation;  // under s_lock
// Only the worker opens and closes it. Other threads may only shut it down, under s_lock, so they
// never touch a handle that is already closed.
SOCKET s_socket = INVALID_SOCKET;  // the worker's; cancel shuts it down under s_lock

NotifyProc s_notify;
uint32_t s_notifyParam;

char s_portalHost[256];
uint32_t s_portalIp;  // network order; 0: resolve s_portalHost
uint16_t s_port;

// The worker's session; the user id is read by the program after notification 0.
bool s_loggedIn;
uint8_t s_userId[PORTAL_ID_BYTES];
// Storage behind the names in s_list and in the list notification. The next list request
// overwrites it, so a caller that needs the names longer must copy them. The extra character is
// for the terminator.
wchar_t s_names[PORTAL_MAX_ACCOUNTS][PORTAL_MAX_NAME_CHARS + 1];
const wchar_t* s_namePointers[PORTAL_MAX_ACCOUNTS];
PortalNotifyData s_list;

// SecureZeroMemory rather than memset, because the compiler may drop a memset of a buffer that is
// not read again.
void Wipe(void* data, size_t bytes) {
    SecureZeroMemory(data, bytes);
}

// Fails on null and on 256 or more characters, writing nothing to dst, so a text is never cut
// short. An empty text is accepted.
bool CopyText(wchar_t* dst, const wchar_t* src) {
    if (!src)
        return false;
    size_t n = wcslen(src);
    if (n >= TEXT_CHARS)
        return false;
    memcpy(dst, src, (n + 1) * sizeof(wchar_t));
    return true;
}

// The narrow counterpart of CopyText. With a 16-byte field the longest accepted code has 15
// characters.
bool CopyCode(char* dst, size_t size, const char* src) {
    if (!src)
        return false;
    size_t n = strlen(src);
    if (n >= size)
        return false;
    memcpy(dst, src, n + 1);
    return true;
}

// ---------------------------------------------------------------------------
// Digests.

void Sha256(const void* a, unsigned aBytes, const void* b, unsigned bBytes, uint8_t out[32]) {
    Sha256Info info;
    Sha256Init(&info);
    Sha256Update(&info, a, aBytes);
    // Skipping an empty second part lets a caller pass null for b.
    if (bBytes)
        Sha256Update(&info, b, bBytes);
    Sha256Final(&info, out);
}

// The standard HMAC construction for a key shorter than the 64-byte SHA-256 block: the key counts
// as zero-padded, so the last 32 bytes of the pad stay plain 0x36 or 0x5C. The pad is wiped
// because the key can be read back from it.
void HmacSha256(const uint8_t key[32], const uint8_t* data, unsigned bytes, uint8_t out[32]) {
    uint8_t pad[64];
    uint8_t inner[32];
    memset(pad, 0x36, sizeof(pad));
    for (unsigned i = 0; i < 32; ++i)
        pad[i] ^= key[i];
    Sha256(pad, 64, data, bytes, inner);
    memset(pad, 0x5C, sizeof(pad));
    for (unsigned i = 0; i < 32; ++i)
        pad[i] ^= key[i];
    Sha256(pad, 64, inner, 32, out);
    Wipe(pad, sizeof(pad));
}

// UTF-8 of a wide text into dst; the byte count, or -1 when it does not fit.
int Utf8(const wchar_t* text, char* dst, int size) {
    // Returns early without writing anything, not even a terminator. A caller that needs dst[0] to
    // be zero must set it.
    if (!*text)
        return 0;
    // A length of -1 makes the call convert and count the terminator, hence n - 1 below. A result
    // of 0 means failure, which includes a dst that is too small.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, dst, size, nullptr, nullptr);
    return n > 0 ? n - 1 : -1;
}

// ---------------------------------------------------------------------------
// Frames.

struct Writer {
    // The first four bytes are left free for the length, which SendFrame fills in once the body is
    // complete.
    uint8_t data[1024];
    unsigned used = 4;  // the length comes first
    bool ok = true;

    // An overflow writes nothing and clears ok for good. Callers can therefore chain writes
    // without checking each one, since SendFrame refuses a writer whose ok is false.
    void Bytes(const void* p, unsigned n) {
        if (used + n > sizeof(data)) {
            ok = false;
            return;
        }
        memcpy(data + used, p, n);
        used += n;
    }
    void U8(uint8_t v) { Bytes(&v, 1); }
    // Integers go out low byte first, whatever the machine: 0x0102 becomes 02 01.
    void U16(uint16_t v) {
        uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
        Bytes(b, 2);
    }
    void U32(uint32_t v) {
        uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
        Bytes(b, 4);
    }
    // The length prefix is one byte, which caps the text at 255 bytes. The terminator is not sent.
    void Text8(const char* text) {
        size_t n = strlen(text);
        if (n > 255) {
            ok = false;
            return;
        }
        U8((uint8_t)n);
        Bytes(text, (unsigned)n);
    }
    void Text16(const wchar_t* text) {
        // Three bytes per wide character are enough: a UTF-16 unit takes at most three in UTF-8,
        // and a surrogate pair takes four for two units. The longest request text, 255 characters,
        // needs at most 765 bytes and the terminator.
        char utf8[TEXT_CHARS * 3];
        int n = Utf8(text, utf8, sizeof(utf8));
        if (n < 0) {
            ok = false;
            return;
        }
        U16((uint16_t)n);
        Bytes(utf8, (unsigned)n);
        Wipe(utf8, sizeof(utf8));
    }
    // Frames can carry a second-factor code or a proof, so the buffer is cleared on every way out
    // of the scope.
    ~Writer() { Wipe(data, sizeof(data)); }
};

// Walks a received frame without owning it. After the first read past the end ok stays false and
// the number reads return 0, so a caller may read several fields and check ok once.
struct Reader {
    const uint8_t* p;
    unsigned left;
    bool ok = true;

    bool Bytes(void* dst, unsigned n) {
        if (!ok || n > left) {
            ok = false;
            return false;
        }
        memcpy(dst, p, n);
        p += n;
        left -= n;
        return true;
    }
    uint8_t U8() {
        uint8_t v = 0;
        Bytes(&v, 1);
        return v;
    }
    uint16_t U16() {
        uint8_t b[2] = {};
        Bytes(b, 2);
        return (uint16_t)(b[0] | b[1] << 8);
    }
    uint32_t U32() {
        uint8_t b[4] = {};
        Bytes(b, 4);
        // The top byte is cast before the shift because a byte of 0x80 or more shifted by 24 would
        // not fit a signed int.
        return b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
    }
};

// send may accept only part of the data, so the loop goes on from where it stopped.
bool SendAll(SOCKET s, const uint8_t* data, unsigned bytes) {
    while (bytes) {
        int n = send(s, (const char*)data, (int)bytes, 0);
        if (n <= 0)
            return false;
        data += n;
        bytes -= (unsigned)n;
    }
    return true;
}

// A stream socket may deliver a frame in pieces: for 4 wanted bytes recv may return 3 and then 1.
// A result of 0 means that the other end has closed, and it fails here like an error.
bool RecvAll(SOCKET s, uint8_t* data, unsigned bytes) {
    while (bytes) {
        int n = recv(s, (char*)data, (int)bytes, 0);
        if (n <= 0)
            return false;
        data += n;
        bytes -= (unsigned)n;
    }
    return true;
}

bool SendFrame(Writer* w) {
    if (!w->ok)
        return false;
    // The length excludes its own four bytes. A body of 300 bytes (0x12C) is preceded by 2C 01 00
    // 00.
    const uint32_t body = w->used - 4;
    w->data[0] = (uint8_t)body;
    w->data[1] = (uint8_t)(body >> 8);
    w->data[2] = (uint8_t)(body >> 16);
    w->data[3] = (uint8_t)(body >> 24);
    return SendAll(s_socket, w->data, w->used);
}

// One received frame of the wanted type (or, when also is nonzero, of that
// type); false on a closed connection, a bad length or another type.
struct Frame {
    uint8_t body[PORTAL_FRAME_MAX];
    unsigned bytes;
};
// The one receive buffer, used only by the worker. A Reader from RecvFrame points into it, so
// fields needed after the next RecvFrame must be copied out first.
Frame s_frame;

// On success r covers the bytes after the type byte. r->ok is left as it was, so a reader may be
// reused only while it is still true. After a failure the stream may be out of step, and the
// callers close the connection.
bool RecvFrame(uint8_t want, uint8_t also, uint8_t* type, Reader* r) {
    uint8_t head[4];
    if (!RecvAll(s_socket, head, 4))
        return false;
    const uint32_t n = head[0] | head[1] << 8 | head[2] << 16 | (uint32_t)head[3] << 24;
    // The type byte counts towards the length, so 1 is the smallest valid frame and leaves the
    // reader with no bytes. The upper bound keeps the next read inside s_frame.body.
    if (n < 1 || n > PORTAL_FRAME_MAX)
        return false;
    if (!RecvAll(s_socket, s_frame.body, n))
        return false;
    s_frame.bytes = n;
    *type = s_frame.body[0];
    if (*type != want && (!also || *type != also))
        return false;
    r->p = s_frame.body + 1;
    r->left = n - 1;
    return true;
}

// ---------------------------------------------------------------------------
// The worker.

void CloseConnection() {
    // The handle is taken out of s_socket under the lock before it is closed, so a cancel on
    // another thread either shuts down a live socket or finds INVALID_SOCKET.
    EnterCriticalSection(&s_lock);
    SOCKET s = s_socket;
    s_socket = INVALID_SOCKET;
    LeaveCriticalSection(&s_lock);
    if (s != INVALID_SOCKET)
        closesocket(s);
    // A session belongs to its connection. Without this, RunList and RunToken would go on as if
    // logged in.
    s_loggedIn = false;
}

bool Connect(uint32_t generation) {
    if (s_socket != INVALID_SOCKET)
        return true;
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(s_port);
    addr.sin_addr.s_addr = s_portalIp;
    if (!s_portalIp) {
        addrinfo hints = {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // The lookup is only for the address, so no service is passed; the port comes from s_port
        // in both cases. Only the first address found is tried.
        if (getaddrinfo(s_portalHost, nullptr, &hints, &found) != 0 || !found)
            return false;
        addr.sin_addr = ((sockaddr_in*)found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return false;
    DWORD timeout = RECEIVE_TIMEOUT_MS;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeout, sizeof(timeout));
    EnterCriticalSection(&s_lock);
    // The lookup can take long, and a cancel or stop may have come meanwhile. The socket is
    // published only while the request is still current; otherwise it is closed here and never
    // reaches s_socket.
    const bool current = generation == s_generation && !s_stop;
    if (current)
        s_socket = s;
    LeaveCriticalSection(&s_lock);
    if (!current) {
        closesocket(s);
        return false;
    }
    if (connect(s, (const sockaddr*)&addr, sizeof(addr)) != 0) {
        CloseConnection();
        return false;
    }
    return true;
}

// Drops the answer when the request has been cancelled since it was queued or the library is
// stopping. The procedure runs outside the lock, so it may call back into the library without
// holding up other threads. Callers pass data from their own stack, so it is valid only during the
// call.
void Notify(uint32_t generation, uint32_t code, const PortalNotifyData* data) {
    EnterCriticalSection(&s_lock);
    const bool current = generation == s_generation && !s_stop;
    NotifyProc proc = s_notify;
    const uint32_t param = s_notifyParam;
    LeaveCriticalSection(&s_lock);
    if (current && proc)
        proc(code, param, data);
}

void NotifyStatus(uint32_t generation, uint32_t code, uint16_t status) {
    PortalNotifyData data = {};
    data.status[0] = status;
    Notify(generation, code, &data);
}

void FillRandom(uint8_t* out, unsigned bytes) {
    if (BCryptGenRandom(nullptr, out, bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        // No system source: the nonce still differs per login, which is all
        // it must do against a replayed proof.
        LARGE_INTEGER t;
        QueryPerformanceCounter(&t);
        uint8_t seed[32];
        Sha256(&t, sizeof(t), out, bytes, seed);
        for (unsigned i = 0; i < bytes; ++i)
            out[i] = seed[i % 32];
    }
}

// A login result frame: stores the user id and notifies code 0.
void FinishLogin(const Request& req, Reader* r) {
    PortalNotifyData data = {};
    // The status leads the frame; the user id is read only after PORTAL_STATUS_OK.
    data.status[0] = r->U16();
    if (!r->ok) {
        CloseConnection();
        NotifyStatus(req.generation, PORTAL_NOTIFY_LOGIN, PORTAL_STATUS_PROTOCOL);
        return;
    }
    if (data.status[0] == PORTAL_STATUS_OK) {
        if (!r->Bytes(s_userId, PORTAL_ID_BYTES)) {
            CloseConnection();
            NotifyStatus(req.generation, PORTAL_NOTIFY_LOGIN, PORTAL_STATUS_PROTOCOL);
            return;
        }
        // Set before the notification, as is s_userId, so the program can read the id and queue a
        // list or token request from inside its procedure.
        s_loggedIn = true;
    } else {
        // Any other status ends the connection. After a rejected second-factor code the program
        // must therefore start again with PortalLogin.
        CloseConnection();
    }
    Notify(req.generation, PORTAL_NOTIFY_LOGIN, &data);
}

void RunLogin(Request& req) {
    // Drops any earlier session, so every login starts its exchange on a new connection.
    CloseConnection();
    if (!Connect(req.generation)) {
        NotifyStatus(req.generation, PORTAL_NOTIFY_LOGIN, PORTAL_STATUS_CONNECT_FAILED);
        return;
    }
    // The account as the key uses it: ASCII letters lower-cased, so that
    // both ends agree without a locale.
    wchar_t account[TEXT_CHARS];
    // Works on a copy. This lower-cased form goes into both the login frame and the key, and the
    // two must agree. "Ann" becomes "ann", while letters outside ASCII stay as typed.
    memcpy(account, req.account, sizeof(account));
    for (wchar_t* c = account; *c; ++c)
        if (*c >= L'A' && *c <= L'Z')
            *c = (wchar_t)(*c - L'A' + L'a');

    uint8_t clientNonce[PORTAL_NONCE_BYTES];
    FillRandom(clientNonce, sizeof(clientNonce));
    {
        Writer w;
        w.U8(PORTAL_FRAME_LOGIN);
        w.U8(1);
        w.Text16(account);
        w.Text8(req.language);
        w.Bytes(clientNonce, sizeof(clientNonce));
        if (!SendFrame(&w)) {
            CloseConnection();
            NotifyStatus(req.generation, PORTAL_NOTIFY_LOGIN, PORTAL_STATUS_CONNECT_FAILED);
            return;
        }
    }
    uint8_t type;
    Reader r;
    // The portal may answer at once with a result instead of a challenge; FinishLogin handles that
    // as it does a result after the proof.
    if (!RecvFrame(PORTAL_FRAME_CHALLENGE, PORTAL_FRAME_LOGIN_RESULT, &type, &r)) {
        CloseConnection();
        NotifyStatus(req.generation, PORTAL_NOTIFY_LOGIN, PORTAL_STATUS_PROTOCOL);
        return;
    }
    if (type == PORTAL_FRAME_LOGIN_RESULT) {
        FinishLogin(req, &r);
        return;
    }
    uint8_t salt[PORTAL_SALT_BYTES], serverNonce[PORTAL_NONCE_BYTES];
    // Both are copied out of s_frame because the server nonce is still needed for the proof. One
    // check of r.ok covers the two reads.
    r.Bytes(salt, sizeof(salt));
    r.Bytes(serverNonce, sizeof(serverNonce));
    if (!r.ok) {
        CloseConnection();
        NotifyStatus(req.generation, PORTAL_NOTIFY_LOGIN, PORTAL_STATUS_PROTOCOL);
        return;
    }

    // key = SHA-256(salt, account, 0, password); proof = HMAC(key, label, nonces).
    uint8_t key[32];
    {
        char secret[TEXT_CHARS * 6 + 2];
        int a = Utf8(account, secret, TEXT_CHARS * 3);
        // The password starts one byte after the account's end, leaving room for the zero between
        // them.
        int p = a < 0 ? -1 : Utf8(req.secret, secret + a + 1, TEXT_CHARS * 3);
        if (a < 0 || p < 0) {
            Wipe(secret, sizeof(secret));
            CloseConnection();
            NotifyStatus(req.generation, PORTAL_NOTIFY_LOGIN, PORTAL_STATUS_BAD_ARGUMENT);
            return;
        }
        // Set explicitly because Utf8 writes nothing for an empty account. For account "ab" and
        // password "xyz", a is 2 and p is 3, and the six bytes ab, 0, xyz follow the salt. The
        // zero keeps "ab" with "c" apart from "a" with "bc".
        secret[a] = 0;
        Sha256(salt, sizeof(salt), secret, (unsigned)(a + 1 + p), key);
        Wipe(secret, sizeof(secret));
    }
    // The label goes in without its terminator, followed by the server nonce and then the client
    // nonce. The portal must build the same bytes in the same order for the proof to match.
    uint8_t message[sizeof(PORTAL_PROOF_LABEL) - 1 + 2 * PORTAL_NONCE_BYTES];
    memcpy(message, PORTAL_PROOF_LABEL, sizeof(PORTAL_PROOF_LABEL) - 1);
    memcpy(message + sizeof(PORTAL_PROOF_LABEL) - 1, serverNonce, PORTAL_NONCE_BYTES);
    memcpy(message + sizeof(PORTAL_PROOF_LABEL) - 1 + PORTAL_NONCE_BYTES, clientNonce,
           PORTAL_NONCE_BYTES);
    uint8_t proof[PORTAL_PROOF_BYTES];
    HmacSha256(key, message, sizeof(message), proof);
    Wipe(key, sizeof(key));
    {
        Writer w;
        w.U8(PORTAL_FRAME_PROOF);
        w.Bytes(proof, sizeof(proof));
        if (!SendFrame(&w)) {
            CloseConnection();
            NotifyStatus(req.generation, PORTAL_NOTIFY_LOGIN, PORTAL_STATUS_CONNECT_FAILED);
            return;
        }
    }
    if (!RecvFrame(PORTAL_FRAME_LOGIN_RESULT, PORTAL_FRAME_SECOND_FACTOR, &type, &r)) {
        CloseConnection();
        NotifyStatus(req.generation, PORTAL_NOTIFY_LOGIN, PORTAL_STATUS_PROTOCOL);
        return;
    }
    if (type == PORTAL_FRAME_SECOND_FACTOR) {
        PortalNotifyData data = {};
        data.value = r.U32();
        if (!r.ok) {
            CloseConnection();
            NotifyStatus(req.generation, PORTAL_NOTIFY_LOGIN, PORTAL_STATUS_PROTOCOL);
            return;
        }
        // The connection stays open on purpose: the login is half done, and RunSecond sends the
        // code over the same socket.
        Notify(req.generation, PORTAL_NOTIFY_SECONDARY_AUTH, &data);
        return;
    }
    FinishLogin(req, &r);
}

void RunSecond(Request& req) {
    // Tests the socket and not s_loggedIn, which is still false while a second factor is awaited.
    if (s_socket == INVALID_SOCKET) {
        NotifyStatus(req.generation, PORTAL_NOTIFY_LOGIN, PORTAL_STATUS_NOT_LOGGED_IN);
        return;
    }
    Writer w;
    w.U8(PORTAL_FRAME_SECOND_CODE);
    w.Text16(req.secret);
    w.U32(req.flags);
    uint8_t type;
    Reader r;
    if (!SendFrame(&w) || !RecvFrame(PORTAL_FRAME_LOGIN_RESULT, 0, &type, &r)) {
        CloseConnection();
        NotifyStatus(req.generation, PORTAL_NOTIFY_LOGIN, PORTAL_STATUS_PROTOCOL);
        return;
    }
    FinishLogin(req, &r);
}

void RunList(Request& req) {
    if (!s_loggedIn) {
        PortalNotifyData data = {};
        data.status[0] = PORTAL_STATUS_NOT_LOGGED_IN;
        Notify(req.generation, PORTAL_NOTIFY_GAME_ACCOUNTS, &data);
        return;
    }
    Writer w;
    w.U8(PORTAL_FRAME_LIST);
    w.Text8(req.product);
    uint8_t type;
    Reader r;
    PortalNotifyData data = {};
    if (!SendFrame(&w) || !RecvFrame(PORTAL_FRAME_ACCOUNTS, 0, &type, &r)) {
        CloseConnection();
        data.status[0] = PORTAL_STATUS_PROTOCOL;
        Notify(req.generation, PORTAL_NOTIFY_GAME_ACCOUNTS, &data);
        return;
    }
    data.status[0] = r.U16();
    const unsigned count = r.U16();
    unsigned kept = 0;
    // Reads every entry the portal announces but keeps only the first PORTAL_MAX_ACCOUNTS. Later
    // ones are still checked for length, so a cut-off frame is noticed even past the limit.
    for (unsigned i = 0; i < count && r.ok; ++i) {
        const unsigned n = r.U16();
        char utf8[PORTAL_MAX_NAME_CHARS * 4];
        if (n > sizeof(utf8)) {
            r.ok = false;
            break;
        }
        r.Bytes(utf8, n);
        if (!r.ok || kept == PORTAL_MAX_ACCOUNTS)
            continue;
        // An empty name is handled apart because MultiByteToWideChar returns 0 both for a zero
        // length and for a failure. Malformed UTF-8, or a name longer than PORTAL_MAX_NAME_CHARS,
        // rejects the whole list.
        int chars = n ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, (int)n,
                                            s_names[kept], PORTAL_MAX_NAME_CHARS)
                      : 0;
        if (n && chars <= 0) {
            r.ok = false;
            break;
        }
        s_names[kept][chars] = 0;
        s_namePointers[kept] = s_names[kept];
        ++kept;
    }
    if (!r.ok) {
        CloseConnection();
        // Clears the status already read, so a broken frame reports a protocol error with no names
        // rather than a partial list.
        data = {};
        data.status[0] = PORTAL_STATUS_PROTOCOL;
        kept = 0;
    }
    data.list.names = kept ? s_namePointers : nullptr;
    data.list.count = kept;
    EnterCriticalSection(&s_lock);
    // Stored before the notification, so PortalGetGameAccountList already returns this list when
    // called from the procedure. The struct is copied, but its names still point into s_names.
    s_list = data;
    LeaveCriticalSection(&s_lock);
    Notify(req.generation, PORTAL_NOTIFY_GAME_ACCOUNTS, &data);
}

void RunToken(Request& req) {
    PortalNotifyData data = {};
    if (!s_loggedIn) {
        data.status[0] = PORTAL_STATUS_NOT_LOGGED_IN;
        Notify(req.generation, PORTAL_NOTIFY_GAME_TOKEN, &data);
        return;
    }
    Writer w;
    w.U8(PORTAL_FRAME_TOKEN_REQUEST);
    w.Text8(req.product);
    uint8_t type;
    Reader r;
    if (!SendFrame(&w) || !RecvFrame(PORTAL_FRAME_TOKEN, 0, &type, &r)) {
        CloseConnection();
        data.status[0] = PORTAL_STATUS_PROTOCOL;
        Notify(req.generation, PORTAL_NOTIFY_GAME_TOKEN, &data);
        return;
    }
    data.status[0] = r.U16();
    if (data.status[0] == PORTAL_STATUS_OK)
        r.Bytes(data.token, sizeof(data.token));
    if (!r.ok) {
        CloseConnection();
        // Resets the whole struct, so the program sees only the protocol error.
        data = {};
        data.status[0] = PORTAL_STATUS_PROTOCOL;
    }
    Notify(req.generation, PORTAL_NOTIFY_GAME_TOKEN, &data);
}

// Runs one request at a time in the order they were queued, so the session state needs no lock
// among the Run functions. The stop flag is checked before each request, and the socket is closed
// on the way out.
DWORD WINAPI Worker(void*) {
    static Request req;
    for (;;) {
        WaitForSingleObject(s_wake, INFINITE);
        for (;;) {
            EnterCriticalSection(&s_lock);
            if (s_stop) {
                LeaveCriticalSection(&s_lock);
                CloseConnection();
                return 0;
            }
            if (!s_queueCount) {
                LeaveCriticalSection(&s_lock);
                break;
            }
            req = s_queue[s_queueHead];
            // The slot is wiped under the lock while it still belongs to the worker; once the
            // count drops, Queue may fill it again.
            Wipe(&s_queue[s_queueHead], sizeof(Request));
            s_queueHead = (s_queueHead + 1) % QUEUE_SIZE;
            --s_queueCount;
            LeaveCriticalSection(&s_lock);
            switch (req.kind) {
                case REQUEST_LOGIN: RunLogin(req); break;
                case REQUEST_SECOND: RunSecond(req); break;
                case REQUEST_LIST: RunList(req); break;
                case REQUEST_TOKEN: RunToken(req); break;
            }
            Wipe(&req, sizeof(req));
        }
    }
}

// Queues a request; false when the library is not running or the queue is full.
bool Queue(const Request& req) {
    if (!s_initialized)
        return false;
    EnterCriticalSection(&s_lock);
    bool ok = !s_stop && s_queueCount < QUEUE_SIZE;
    if (ok) {
        // The free slot after the newest entry, wrapping round: with head 6 and 3 entries it is (6
        // + 3) % 8 = 1.
        Request& slot = s_queue[(s_queueHead + s_queueCount) % QUEUE_SIZE];
        slot = req;
        // Stamped under the lock, overriding what the caller had, so a later CancelAll outdates
        // this request for certain.
        slot.generation = s_generation;
        ++s_queueCount;
    }
    LeaveCriticalSection(&s_lock);
    if (ok)
        SetEvent(s_wake);
    return ok;
}

// Returns 0 on success, 1 when already running, 2 when Winsock does not start and 3 when the event
// or the thread cannot be created. After 2 or 3 it can be called again.
uint32_t Start(uint32_t address, uint16_t port) {
    if (s_initialized)
        return 1;
    if (!s_lockReady) {
        InitializeCriticalSection(&s_lock);
        s_lockReady = true;
    }
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return 2;
    s_wsaStarted = true;
    memcpy(s_portalHost, DEFAULT_HOST, sizeof(DEFAULT_HOST));
    s_portalIp = address;
    s_port = port;
    s_stop = false;
    // The worker does not exist yet, so the stop flag and the queue can be reset without the lock.
    // s_generation is not reset and goes on counting across restarts.
    s_queueHead = s_queueCount = 0;
    s_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    s_thread = s_wake ? CreateThread(nullptr, 0, Worker, nullptr, 0, nullptr) : nullptr;
    if (!s_thread) {
        if (s_wake)
            CloseHandle(s_wake);
        s_wake = nullptr;
        WSACleanup();
        s_wsaStarted = false;
        return 3;
    }
    s_initialized = true;
    return 0;
}

// Outdates every queued and running request and breaks the connection.
void CancelAll() {
    EnterCriticalSection(&s_lock);
    ++s_generation;
    while (s_queueCount) {
        Wipe(&s_queue[s_queueHead], sizeof(Request));
        s_queueHead = (s_queueHead + 1) % QUEUE_SIZE;
        --s_queueCount;
    }
    // Only shut down, not closed: a blocked recv in the worker then returns, and the worker closes
    // its own socket. Its failure answer is dropped by Notify because the generation has moved on.
    if (s_socket != INVALID_SOCKET)
        shutdown(s_socket, SD_BOTH);
    LeaveCriticalSection(&s_lock);
}

}  // namespace

extern "C" {

// Starts the library for the default portal at port.
uint32_t WINAPI PortalInitialize(uint32_t port) {
    return Start(0, (uint16_t)port);
}

// Starts the library for the portal at address (a 24-byte IPv4 address
// record: family, port and address in network order); its port, or port
// when it has none.
uint32_t WINAPI PortalInitializeWithParams(uint32_t, uint32_t, const void* address, uint32_t port,
                                           const char*) {
    uint16_t recordPort = 0;
    uint32_t ip = 0;
    if (address) {
        const uint8_t* a = (const uint8_t*)address;
        // The port is assembled into host order, since Connect applies htons later: bytes 1F 90
        // give 8080. The address is copied as it stands because s_portalIp stays in network order.
        recordPort = (uint16_t)(a[2] << 8 | a[3]);
        memcpy(&ip, a + 4, 4);
    }
    // Code 4 is distinct from the results of Start. It covers a null record as well as a zero
    // address, which Start would take as a request for the default host.
    if (!ip)
        return 4;
    return Start(ip, recordPort ? recordPort : (uint16_t)port);
}

// Stops taking requests and breaks the connection; the worker ends at
// PortalDestroy.
void WINAPI PortalStartCleanup() {
    if (!s_initialized)
        return;
    CancelAll();
}

// The order matters: the cancel frees a worker blocked in recv, the stop flag and the event make
// it leave its loop, and the handles and Winsock go only after it has ended. Must not be called
// from the notification procedure, which runs on the worker: the wait would then never end.
void WINAPI PortalDestroy() {
    if (!s_initialized)
        return;
    CancelAll();
    EnterCriticalSection(&s_lock);
    s_stop = true;
    s_notify = nullptr;
    LeaveCriticalSection(&s_lock);
    SetEvent(s_wake);
    WaitForSingleObject(s_thread, INFINITE);
    CloseHandle(s_thread);
    CloseHandle(s_wake);
    s_thread = s_wake = nullptr;
    if (s_wsaStarted)
        WSACleanup();
    s_wsaStarted = false;
    s_initialized = false;
    Wipe(s_userId, sizeof(s_userId));
}

// Does nothing before the first start, since the lock does not exist yet, so initialize first.
// PortalDestroy clears the procedure, and a restart needs a new registration. Both values change
// under one lock, so Notify never pairs a new procedure with an old parameter.
void WINAPI PortalRegisterNotify(NotifyProc proc, uint32_t param) {
    if (!s_lockReady)
        return;
    EnterCriticalSection(&s_lock);
    s_notify = proc;
    s_notifyParam = param;
    LeaveCriticalSection(&s_lock);
}

// Starts a login; notification 0 (or 1 for a second factor) answers. A null
// or over-long text answers at once with PORTAL_STATUS_BAD_ARGUMENT.
uint32_t WINAPI PortalLogin(const wchar_t* account, const wchar_t* password, const char* language) {
    // One static buffer serves all calls, so PortalLogin must not run on two threads at once.
    static Request req;
    Wipe(&req, sizeof(req));
    req.kind = REQUEST_LOGIN;
    bool ok = CopyText(req.account, account) && CopyText(req.secret, password);
    if (language && !CopyCode(req.language, sizeof(req.language), language))
        ok = false;
    if (!ok) {
        Wipe(&req, sizeof(req));
        if (!s_initialized)
            return 1;
        // This answer comes on the calling thread, before PortalLogin returns, unlike the answers
        // from the worker.
        NotifyStatus(s_generation, PORTAL_NOTIFY_LOGIN, PORTAL_STATUS_BAD_ARGUMENT);
        return 0;
    }
    ok = Queue(req);
    Wipe(&req, sizeof(req));
    return ok ? 0 : 1;
}

// Sends the code for a login that was answered with PORTAL_NOTIFY_SECONDARY_AUTH; the result
// arrives as a login notification. A null or over-long code returns 1 without any notification.
uint32_t WINAPI PortalLoginSecondaryAuth(const wchar_t* code, uint32_t flags) {
    Request req = {};
    req.kind = REQUEST_SECOND;
    req.flags = flags;
    if (!CopyText(req.secret, code))
        return 1;
    bool ok = Queue(req);
    Wipe(&req, sizeof(req));
    return ok ? 0 : 1;
}

// Points to the library's own buffer, not to a copy. The next successful login overwrites it and
// PortalDestroy zeroes it.
const uint8_t* WINAPI PortalGetUserId() {
    return s_userId;
}

// A return of 1 means nothing was queued and no notification will follow: the product is null or
// longer than 15 characters, the library is not running, or the queue is full.
uint32_t WINAPI PortalListGameAccounts(const char* product) {
    Request req = {};
    req.kind = REQUEST_LIST;
    if (!CopyCode(req.product, sizeof(req.product), product))
        return 1;
    return Queue(req) ? 0 : 1;
}

uint32_t WINAPI PortalRequestGameToken(const char* product) {
    Request req = {};
    req.kind = REQUEST_TOKEN;
    if (!CopyCode(req.product, sizeof(req.product), product))
        return 1;
    return Queue(req) ? 0 : 1;
}

// Reaches further than the login: queued list and token requests are dropped too, and an
// established session loses its connection.
void WINAPI PortalCancelLogin() {
    if (s_initialized)
        CancelAll();
}

// The last game account list.
uint32_t WINAPI PortalGetGameAccountList(PortalNotifyData* out) {
    if (!out || !s_lockReady)
        return 1;
    // The lock keeps the copy from mixing two lists. Before the first list arrives the result has
    // a count of 0.
    EnterCriticalSection(&s_lock);
    *out = s_list;
    LeaveCriticalSection(&s_lock);
    return 0;
}

// Where the library connects: the host name (empty when an address was
// given), its address in network order (0 when a name is used) and the port.
uint32_t WINAPI PortalGetEndpoint(char* host, uint32_t chars, uint32_t* address, uint32_t* port) {
    if (!s_initialized)
        return 1;
    if (host && chars) {
        host[0] = 0;
        // A buffer too small for the name and its terminator yields an empty string, not a cut-off
        // name, and the call still returns 0.
        if (!s_portalIp && strlen(s_portalHost) < chars)
            memcpy(host, s_portalHost, strlen(s_portalHost) + 1);
    }
    if (address)
        *address = s_portalIp;
    if (port)
        *port = s_port;
    return 0;
}

}  // extern "C"
