/*
 * Runs the client end of the login server connection: it registers the wire layout of the messages
 * in both directions, takes a connection through key exchange, hello and session info, and keeps a
 * few small records on disk. The connection layer drives it through GcAuthConnProc, which creates
 * an AuthConnection on connect, feeds received bytes to the message layer and frees the object on
 * destroy. Several connections may be under way at once, but the first to get a hello becomes
 * s_current, and the public send calls use that one alone. Messages without a handler of their own
 * are passed on to the game API. GcAuthRegister has to come first, as it supplies the tables and
 * opens the data file whose checksum answers the hello.
 */
#include "game/net/cli/gcauthcmd.h"

#include <cstring>
#include <new>

#include "base/compress/cmpapi.h"
#include "base/os/osalloc.h"
#include "base/os/osclock.h"
#include "base/os/oserr.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/array.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcapi_int.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcsrv.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"

namespace {

// ---------------------------------------------------------------------------
// The message tables. Field words: byte, u16 and u32 integers; text n, a
// string in an n-character slot; block n, n bytes; var n, a u16 count and at
// most n bytes (var n x 4: at most n 32-bit elements); structs n, a byte
// repeat count of at most n of the fields after it.

constexpr uint32_t GC_AUTH_CMD_F(MsgField type, uint32_t exponent = 0, uint32_t count = 0) {
    return MsgFieldWord(type, exponent, count);
}
constexpr uint32_t U32 = GC_AUTH_CMD_F(MSG_FIELD_DWORD);
constexpr uint32_t BYTE = GC_AUTH_CMD_F(MSG_FIELD_INT, 0, 1);
constexpr uint32_t U16 = GC_AUTH_CMD_F(MSG_FIELD_INT, 0, 2);
// The same word as U32, so exchanging the two names changes nothing on the wire.
constexpr uint32_t TRANS = U32;
// Exponent 1 makes a character two bytes: T(32) is a 64-byte slot.
constexpr uint32_t T(uint32_t chars) { return GC_AUTH_CMD_F(MSG_FIELD_STRING, 1, chars); }
constexpr uint32_t B(uint32_t bytes) { return GC_AUTH_CMD_F(MSG_FIELD_BLOB, 0, bytes); }
constexpr uint32_t V(uint32_t bytes) { return GC_AUTH_CMD_F(MSG_FIELD_VAR_COUNT, 0, bytes); }
// Exponent 2 scales the count by four, so V4(128) allows up to 512 bytes.
constexpr uint32_t V4(uint32_t elements) { return GC_AUTH_CMD_F(MSG_FIELD_VAR_COUNT, 2, elements); }
// Stands directly after a V or V4 word, which carries the count for it. A sender passes two
// arguments for the pair, first the count and then the pointer, as OnSessionInfo does for the
// system report.
constexpr uint32_t VB = GC_AUTH_CMD_F(MSG_FIELD_VAR_BLOB);
constexpr uint32_t S(uint32_t repeats) { return GC_AUTH_CMD_F(MSG_FIELD_STRUCT, 0, repeats); }

// Sent (in registration order).
const uint32_t s_s0[] = {0, U32};
const uint32_t s_s1[] = {1, T(32), T(32)};
const uint32_t s_s2[] = {2, U32, B(16)};
const uint32_t s_s15[] = {15, V(92), VB, B(16)};
const uint32_t s_s56[] = {56, TRANS, B(16), B(16), T(20)};
const uint32_t s_s5[] = {5, TRANS, U32, B(20), B(20), T(64)};
const uint32_t s_s23[] = {23, TRANS};
const uint32_t s_s24[] = {24, TRANS, T(64)};
const uint32_t s_s25[] = {25, TRANS, U32, B(20), B(20)};
const uint32_t s_s33[] = {33, TRANS, U32};
const uint32_t s_s32[] = {32, TRANS, V(512), VB};
const uint32_t s_s6[] = {6, U32, U32};
const uint32_t s_s38[] = {38, BYTE};
const uint32_t s_s40[] = {40, U32, T(28), T(28), T(32), T(32), T(12), T(28), T(28)};
const uint32_t s_s34[] = {34, U32};
const uint32_t s_s21[] = {21, TRANS};
const uint32_t s_s7[] = {7, TRANS, T(20)};
const uint32_t s_s8[] = {8, U32, T(20)};
const uint32_t s_s9[] = {9, TRANS, T(20), V(64), VB};
const uint32_t s_s10[] = {10, TRANS, T(20)};
const uint32_t s_s42[] = {42, TRANS, T(20), T(20)};
const uint32_t s_s55[] = {55, TRANS, T(20), T(20)};
const uint32_t s_s49[] = {49, U32};
const uint32_t s_s11[] = {11, TRANS, U32, U32, U32};
const uint32_t s_s37[] = {37, TRANS, U32, U32, U32, U32, B(16)};
const uint32_t s_s41[] = {41, TRANS, U32, U32, U32, U32, U32};
const uint32_t s_s12[] = {12, TRANS, U32, B(16)};
const uint32_t s_s26[] = {26, TRANS, U32, T(20), T(20)};
const uint32_t s_s27[] = {27, TRANS, B(16), T(20)};
// A message with no fields still has its id word, so its row length is 1.
const uint32_t s_s46[] = {46};
const uint32_t s_s13[] = {13, U32};
const uint32_t s_s14[] = {14, U32};
const uint32_t s_s17[] = {17, T(256)};
const uint32_t s_s22[] = {22, U32};
const uint32_t s_s35[] = {35, U32};
const uint32_t s_s16[] = {16, U32};
const uint32_t s_s20[] = {20, U32, U32, T(64), T(64), T(256)};
const uint32_t s_s29[] = {29, TRANS, U32};
const uint32_t s_s31[] = {31, TRANS, U32, U32, U32, U32, U32, T(64), T(16), T(256), T(32), T(28),
                          T(28), T(32), T(32), T(28), T(4), T(32), T(4), T(28), T(12), T(20), T(64)};
const uint32_t s_s36[] = {36, TRANS, T(64), T(16)};
const uint32_t s_s39[] = {39, TRANS};
const uint32_t s_s48[] = {48, TRANS};
const uint32_t s_s52[] = {52, TRANS, U32, U32};
const uint32_t s_s44[] = {44, U32, U32, U32, U32, U32, U32, T(32), T(64), T(64), T(28), T(4), T(4),
                          T(12), T(8), T(32), T(28), T(64), T(64), T(10), T(6), V4(128), VB,
                          V4(128), VB};
const uint32_t s_s43[] = {43, TRANS, V4(128), VB, V4(128), VB};
const uint32_t s_s51[] = {51, TRANS, U32, U32, U32, T(18)};
const uint32_t s_s54[] = {54, TRANS, U32, U32, U32, U32, U32, B(256), T(32), T(64), T(64), T(28),
                          T(4), T(4), T(12), T(8), T(32), T(28), T(64), T(64), T(10), V4(128), VB,
                          V4(128), VB};
const uint32_t s_s45[] = {45, TRANS};
const uint32_t s_s53[] = {53, TRANS};
const uint32_t s_s50[] = {50, TRANS, T(10)};

// The length counts the id word too: s_s1, an id and two texts, gives 3. The argument must be the
// array itself, since sizeof on a pointer would give a wrong length.
#define ROW(a) {a, (unsigned)(sizeof(a) / sizeof(a[0]))}
const MsgSendRow s_gcAuthCmdSendRows[] = {
    ROW(s_s0),  ROW(s_s1),  ROW(s_s2),  ROW(s_s15), ROW(s_s56), ROW(s_s5),  ROW(s_s23),
    ROW(s_s24), ROW(s_s25), ROW(s_s33), ROW(s_s32), ROW(s_s6),  ROW(s_s38), ROW(s_s40),
    ROW(s_s34), ROW(s_s21), ROW(s_s7),  ROW(s_s8),  ROW(s_s9),  ROW(s_s10), ROW(s_s42),
    ROW(s_s55), ROW(s_s49), ROW(s_s11), ROW(s_s37), ROW(s_s41), ROW(s_s12), ROW(s_s26),
    ROW(s_s27), ROW(s_s46), ROW(s_s13), ROW(s_s14), ROW(s_s17), ROW(s_s22), ROW(s_s35),
    ROW(s_s16), ROW(s_s20), ROW(s_s29), ROW(s_s31), ROW(s_s36), ROW(s_s39), ROW(s_s48),
    ROW(s_s52), ROW(s_s44), ROW(s_s43), ROW(s_s51), ROW(s_s54), ROW(s_s45), ROW(s_s53),
    ROW(s_s50)};
// Catches a table that was added above but left out of the row list only if the expected number is
// raised with it; change both together.
static_assert(sizeof(s_gcAuthCmdSendRows) / sizeof(s_gcAuthCmdSendRows[0]) == 50, "50 send rows");

// Received (in registration order).
const uint32_t s_r0[] = {0, U32};
const uint32_t s_r1[] = {1, U32, U32, U32, U32};
const uint32_t s_r3[] = {3, TRANS, U32};
const uint32_t s_r4[] = {4, TRANS, T(2048)};
const uint32_t s_r17[] = {17, TRANS, U32, U32, B(8), B(8), B(16), B(16), U32, V(200), VB, BYTE, U32};
const uint32_t s_r20[] = {20, TRANS, U32};
const uint32_t s_r22[] = {22, TRANS, V(2048), VB};
const uint32_t s_r14[] = {14, TRANS, U32, V(32), VB};
const uint32_t s_r24[] = {24, U32, B(8), B(8), V(200), VB};
const uint32_t s_r7[] = {7, TRANS, B(16), U32, T(20), V(64), VB};
const uint32_t s_r10[] = {10, TRANS, U32, B(16), T(20)};
const uint32_t s_r11[] = {11, U32, B(16), T(20), T(20)};
const uint32_t s_r32[] = {32, U32, U16, BYTE, BYTE, T(20)};
const uint32_t s_r33[] = {33, U32, U16, BYTE, BYTE, T(20)};
const uint32_t s_r26[] = {26, TRANS, S(11), BYTE, BYTE};
const uint32_t s_r9[] = {9, TRANS, U32, U32, B(24), U32};
const uint32_t s_r12[] = {12, U32, T(20), T(256)};
const uint32_t s_r13[] = {13, U32, U32, T(256), T(256)};
const uint32_t s_r16[] = {16, U32, U32, B(16), T(20), T(20), T(256)};
const uint32_t s_r19[] = {19, U32};
const uint32_t s_r18[] = {18, U32, U32, B(16), T(20), T(20), T(256)};
const uint32_t s_r8[] = {8, TRANS, U32, B(24), U32};
const uint32_t s_r27[] = {27, TRANS, U32, U32, U32};
const uint32_t s_r23[] = {23, V(4096), VB};
const uint32_t s_r2[] = {2, TRANS, U32};
const uint32_t s_r28[] = {28, TRANS, U32};
const uint32_t s_r29[] = {29, TRANS, U32, U32};
const uint32_t s_r35[] = {35, TRANS, U32, B(16), B(16), B(16), T(16)};
const uint32_t s_r30[] = {30, TRANS, U32, U32, U32, U32, U32, U32, U32, U32};
const uint32_t s_r36[] = {36, TRANS, U32, U32, T(4), T(20), T(16)};
const uint32_t s_r31[] = {31, TRANS, V4(16), VB, V4(16), VB};
const uint32_t s_r38[] = {38, TRANS, U32};
const uint32_t s_r34[] = {34, TRANS, B(12)};

// Needs no work: the next keep-alive is driven by the timer, not by this reply.
int OnKeepAliveReply(const void*, void*) {
    return 1;
}
int OnHello(const void* message, void* param);
int OnSessionInfo(const void* message, void* param);
int OnDataFileChunk(const void* message, void* param);
// One handler can serve many rows because the message begins with its id, which is read back here.
// The connection parameter is dropped, so the API is not told which connection the message came
// from.
int OnApiMessage(const void* message, void*) {
    uint32_t id;
    memcpy(&id, message, 4);
    return GcApiOnAuthMessage(id, message);
}

#define RROW(a, proc) {a, (unsigned)(sizeof(a) / sizeof(a[0])), proc}
const MsgRecvRow s_gcAuthCmdRecvRows[] = {
    RROW(s_r0, OnKeepAliveReply), RROW(s_r1, OnHello),       RROW(s_r3, OnApiMessage),
    RROW(s_r4, OnApiMessage),     RROW(s_r17, OnSessionInfo), RROW(s_r20, OnApiMessage),
    RROW(s_r22, OnApiMessage),    RROW(s_r14, OnApiMessage),  RROW(s_r24, OnApiMessage),
    RROW(s_r7, OnApiMessage),     RROW(s_r10, OnApiMessage),  RROW(s_r11, OnApiMessage),
    RROW(s_r32, OnApiMessage),    RROW(s_r33, OnApiMessage),  RROW(s_r26, OnApiMessage),
    RROW(s_r9, OnApiMessage),     RROW(s_r12, OnApiMessage),  RROW(s_r13, OnApiMessage),
    RROW(s_r16, OnApiMessage),    RROW(s_r19, OnApiMessage),  RROW(s_r18, OnApiMessage),
    RROW(s_r8, OnApiMessage),     RROW(s_r27, OnApiMessage),  RROW(s_r23, OnDataFileChunk),
    RROW(s_r2, OnApiMessage),     RROW(s_r28, OnApiMessage),  RROW(s_r29, OnApiMessage),
    RROW(s_r35, OnApiMessage),    RROW(s_r30, OnApiMessage),  RROW(s_r36, OnApiMessage),
    RROW(s_r31, OnApiMessage),    RROW(s_r38, OnApiMessage),  RROW(s_r34, OnApiMessage)};
static_assert(sizeof(s_gcAuthCmdRecvRows) / sizeof(s_gcAuthCmdRecvRows[0]) == 33, "33 receive rows");

// ---------------------------------------------------------------------------
// Connections.

enum : uint32_t {
    // Set on connect and counted in s_connecting. Cleared by LeaveConnecting, either when the
    // connection becomes current or when it is lost.
    FLAG_CONNECTING = 1,
    // Not cleared again during the connection's life, so a later session info does not send a
    // second report.
    FLAG_REPORT_SENT = 2,
    // Set once the API has accepted a session info; cleared when the session ends or the
    // connection is lost.
    FLAG_ESTABLISHED = 4,
};

constexpr unsigned DATA_FILE_GROWTH = 256;
// A u32 expanded size followed by a u32 checksum of the expanded contents.
constexpr unsigned DATA_FILE_HEADER_BYTES = 8;
// A server data file's chunks may add up to the header, the largest
// compressed contents and some slack; beyond that the file is dropped.
constexpr unsigned DATA_FILE_BUFFER_MAX = DATA_FILE_HEADER_BYTES + GC_AUTH_DATA_FILE_MAX_BYTES + 4096;
// Includes the terminator, so a name keeps at most 31 characters.
constexpr unsigned NAME_CHARS = 32;
constexpr unsigned COMPUTER_NAME_CHARS = 256;

// State of one connection, from GC_PROC_CONNECTED to GC_PROC_DESTROY. The connection layer holds
// the pointer in its object slot, and s_connections lists it as well. It is built by placement
// new, so it must be freed through DestroyConnection, which runs the destructor by hand.
struct AuthConnection {
    // Also the parameter of the keep-alive timer, which is how a timer event is matched to its
    // connection.
    uint32_t connectionId;
    uint32_t challenge;
    ExeSocket* socket;
    MsgConn* conn;
    uint32_t flags;
    // Set when the buffer limit was passed: further chunks are ignored until the empty one that
    // ends the transfer.
    bool dataFileDropped;
    // The chunks received so far, header included, joined in order of arrival.
    TArray<uint8_t> dataFile;
};

TArray<AuthConnection*> s_connections;
// The connection in use, or null. It must be cleared before its object is freed, which
// ConnectionLost does.
AuthConnection* s_current;
// Number of connections with FLAG_CONNECTING set; the flag and this count change together.
unsigned s_connecting;
uint32_t s_gcAuthCmdLanguage;
// Open from GcAuthRegister until the first hello that makes a connection current, or until
// GcAuthUnregister if none comes.
HFile s_dataFile;
// Checksum of the data file as announced to the server; it stays 0 when there is no file.
uint32_t s_dataFileCrc;
// Becomes 0 when a transfer has ended, whether or not its contents were accepted.
int32_t s_dataFileStatus = NET_PENDING;
int32_t s_helloStatus = NET_PENDING;
uint32_t s_helloValue;

bool s_lastServerLoaded;
ExeAddress s_lastServer;
bool s_machineIdDone;
uint8_t s_machineId[16];

#pragma pack(push, 1)
// Stored byte for byte in the records file, so the packing and field order are the file format. A
// stream of any other size is ignored on reading.
struct LastServerRecord {
    ExeAddress address;
    uint32_t seconds;
};
struct MachineIdRecord {
    uint8_t id[16];
    // How many times an id has been made for this record; GcAuthGetMachineId uses it to stop
    // replacing the id.
    uint32_t counter;
    uint32_t nameHash;
};
#pragma pack(pop)
static_assert(sizeof(LastServerRecord) == 28, "the last server record is 28 bytes");
static_assert(sizeof(MachineIdRecord) == 24, "the machine id record is 24 bytes");

// Copies the bytes even on failure, so callers must look at the result before using the id.
bool DefaultGuid(uint8_t id[16]) {
    OsGuid guid;
    const bool made = OsCreateGuid(&guid);
    memcpy(id, &guid, 16);
    return made;
}
const GcAuthTestHooks DEFAULT_HOOKS = {OsGetUserName, OsGetComputerName, DefaultGuid};
GcAuthTestHooks s_hooks = DEFAULT_HOOKS;

void KeepAliveTimer(const EventHdr* hdr, const void* data);

// Does nothing for a connection that is not current, so losing a spare connection leaves the
// current one and its timer alone.
void StopBeingCurrent(AuthConnection* auth) {
    if (s_current != auth)
        return;
    s_current = nullptr;
    EventKillTimer(KeepAliveTimer, auth->connectionId);
}

// The flag test makes repeated calls harmless: s_connecting goes down once per connection, though
// several paths come through here.
void LeaveConnecting(AuthConnection* auth) {
    if (auth->flags & FLAG_CONNECTING) {
        auth->flags &= ~FLAG_CONNECTING;
        --s_connecting;
    }
}

void SendKeepAlive(AuthConnection* auth) {
    // Setting the lowest bit keeps the time value from ever being 0: 1000 is sent as 1001, and 0
    // as 1.
    const uintptr_t args[] = {GC_AUTH_SEND_KEEP_ALIVE, TimeGetMs() | 1};
    MsgConnSend(auth->conn, args, 2);
    // Each keep-alive arms the timer for the next one, so the chain lasts as long as
    // KeepAliveTimer keeps finding its connection current.
    EventSetTimer(GC_AUTH_KEEP_ALIVE_SECONDS, KeepAliveTimer, auth->connectionId);
}

void KeepAliveTimer(const EventHdr*, const void* data) {
    const EventTimerPayload* timer = static_cast<const EventTimerPayload*>(data);
    // A timer event for a connection that is gone or has been replaced is ignored, which also ends
    // its chain.
    if (s_current && s_current->connectionId == timer->param)
        SendKeepAlive(s_current);
}

// A system name read as narrow text and widened: what is not 7-bit becomes
// '?'.
void NarrowName(void (*get)(unsigned, wchar_t*), wchar_t out[NAME_CHARS]) {
    // One element more than the longest name, and zeroed, so the loop below finds an end even if
    // the getter writes nothing.
    wchar_t name[COMPUTER_NAME_CHARS + 1] = {};
    get(COMPUTER_NAME_CHARS + 1, name);
    unsigned n = 0;
    // Stops at 31 characters to leave room for the terminator: a 40-character name loses its last
    // 9.
    for (; n + 1 < NAME_CHARS && name[n]; ++n)
        out[n] = name[n] < 0x80 ? name[n] : L'?';
    // Fills the whole rest of the slot, since all 32 characters are sent and would otherwise carry
    // stray stack contents.
    for (; n < NAME_CHARS; ++n)
        out[n] = 0;
}

// What follows the key exchange (the procedure passes the connection as the
// receive parameter, which the callback and the handlers get).
int AfterKeyExchange(AuthConnection* auth) {
    // The id at offset 0, the user name at 4 and the computer name at 68: 4 + 64 + 64 = 132 bytes.
    uint8_t names[4 + 2 * NAME_CHARS * 2] = {};
    const uint32_t id = GC_AUTH_SEND_CLIENT_NAMES;
    memcpy(names, &id, 4);
    wchar_t user[NAME_CHARS];
    wchar_t computer[NAME_CHARS];
    NarrowName(s_hooks.getUserName, user);
    NarrowName(s_hooks.getComputerName, computer);
    for (unsigned i = 0; i < NAME_CHARS; ++i) {
        // Narrowed to 16 bits because the wire uses two-byte characters, whatever the size of
        // wchar_t.
        const uint16_t u = (uint16_t)user[i];
        const uint16_t c = (uint16_t)computer[i];
        memcpy(names + 4 + 2 * i, &u, 2);
        memcpy(names + 4 + 2 * NAME_CHARS + 2 * i, &c, 2);
    }
    static_assert(sizeof(names) == 132, "message 1 is one 132-byte block");
    // Goes out as a ready-made block, so the layout built above has to match the row of message 1
    // by hand.
    MsgConnSendData(auth->conn, sizeof(names), names);
    const uintptr_t clientId[] = {GC_AUTH_SEND_CLIENT_ID, GC_AUTH_BUILD,
                                  (uintptr_t)GcAuthGetMachineId()};
    MsgConnSend(auth->conn, clientId, 3);
    // Repeats a language chosen earlier, because GcAuthSetLanguage can send nothing while no
    // connection is current. Zero means none was chosen.
    if (s_gcAuthCmdLanguage) {
        const uintptr_t language[] = {GC_AUTH_SEND_LANGUAGE, s_gcAuthCmdLanguage};
        MsgConnSend(auth->conn, language, 2);
    }
    // The opening messages are flushed before the API's send queue is attached; the queue is meant
    // for what follows them.
    MsgConnFlush(auth->conn);
    MsgConnSetNagle(auth->conn, 0);
    MsgConnSetQueue(auth->conn, GcApiGetSendQueue());
    return 1;
}

// Runs from within MsgConnReceive. The AuthConnection does not yet exist when MsgConnCreate is
// given this callback, so it can only arrive as the receive parameter. A nonzero code is a failed
// exchange and is refused.
int OnKeyExchangeOf(void* param, uint32_t code) {
    AuthConnection* auth = static_cast<AuthConnection*>(param);
    if (code || !auth)
        return 0;
    return AfterKeyExchange(auth);
}

// The first connection to get here while none is current wins and starts its keep-alive. A hello
// on another connection still stores its challenge and posts the value, but that connection
// remains in the connecting state.
int OnHello(const void* message, void* param) {
    AuthConnection* auth = static_cast<AuthConnection*>(param);
    GcUnpacked in(message);
    auth->challenge = in.U32();
    const uint32_t value = in.U32();
    if (!s_current) {
        s_current = auth;
        SendKeepAlive(auth);
        // Done only once: the checksum is taken and the handle closed here, before the server can
        // send a replacement that EndDataFile writes under the same file id. Later connections
        // reuse s_dataFileCrc.
        if (s_dataFile) {
            unsigned bytes = 0;
            const void* data = FileHandleLock(s_dataFile, &bytes);
            s_dataFileCrc = CrcCompute(0, data, bytes);
            FileHandleUnlock(s_dataFile, data);
            HandleClose(s_dataFile);
            s_dataFile = nullptr;
        }
        const uintptr_t crc[] = {GC_AUTH_SEND_DATA_FILE_CRC, s_dataFileCrc};
        MsgConnSend(auth->conn, crc, 2);
        // Comes after s_current is set, so GcAuthGetStatus has no gap in which the connection is
        // neither current nor connecting.
        LeaveConnecting(auth);
    }
    s_helloValue = value;
    s_helloStatus = 0;
    GcApiPost(GC_CODE_SERVER_HELLO, &value, sizeof(value));
    return 1;
}

int OnSessionInfo(const void* message, void* param) {
    AuthConnection* auth = static_cast<AuthConnection*>(param);
    // The API judges the message first. If it refuses, no report is sent and the connection does
    // not become established.
    if (!GcApiOnAuthMessage(GC_AUTH_RECV_SESSION_INFO, message))
        return 0;
    if (!(auth->flags & FLAG_REPORT_SENT)) {
        auth->flags |= FLAG_REPORT_SENT;
        uint8_t report[GC_SYSTEM_REPORT_BYTES];
        GcApiGetSystemReport(report);
        const uintptr_t args[] = {GC_AUTH_SEND_SYSTEM_REPORT, GC_SYSTEM_REPORT_BYTES,
                                  (uintptr_t)report, (uintptr_t)GcAuthGetMachineId()};
        MsgConnSend(auth->conn, args, 4);
    }
    auth->flags |= FLAG_ESTABLISHED;
    return 1;
}

// Finishes a transfer when the empty chunk arrives. The buffer is checked, expanded and compared
// with its checksum before the stored file is touched, so a damaged transfer leaves the old file
// in place. Whatever the outcome, the buffer is reset and the API is told that the transfer is
// over.
void EndDataFile(AuthConnection* auth) {
    TArray<uint8_t>& buffer = auth->dataFile;
    if (!auth->dataFileDropped && buffer.Count() >= DATA_FILE_HEADER_BYTES) {
        uint32_t size;
        uint32_t crc;
        memcpy(&size, buffer.Ptr(), 4);
        memcpy(&crc, buffer.Ptr() + 4, 4);
        const uint8_t* packed = buffer.Ptr() + DATA_FILE_HEADER_BYTES;
        // Cannot wrap below zero, since the test above requires the whole header: 108 buffered
        // bytes leave 100 packed ones, and exactly 8 leave none.
        const uint32_t packedBytes = buffer.Count() - DATA_FILE_HEADER_BYTES;
        // The size comes from the server, so it is limited before it is used to allocate memory.
        if (size > GC_AUTH_DATA_FILE_MAX_BYTES) {
            LogMsgA(LOG_WARNING, "GcAuth: server data file of %u bytes ignored", size);
        } else {
            uint8_t* contents = size ? (uint8_t*)MEM_ALLOC(size, 0) : nullptr;
            // A size of 0 skips expansion and leaves contents null. It stands for an empty file,
            // and its checksum must still match before the stored file is deleted below.
            const bool expanded =
                !size || CmpDecompress(contents, size, packed, packedBytes, nullptr, 0);
            if (expanded && CrcCompute(0, contents, size) == crc) {
                if (size) {
                    uint32_t error = 0;
                    if (HFile file = FileHandleOpenId(GC_AUTH_DATA_FILE_ID, FILE_OPEN_WRITE, &error)) {
                        FileHandleWrite(file, contents, size);
                        HandleClose(file);
                    } else {
                        LogMsgA(LOG_WARNING, "GcAuth: server data file not stored (error %u)",
                                error);
                    }
                } else {
                    ArchiveDeleteFile(nullptr, GC_AUTH_DATA_FILE_ID);
                }
                // The next hello announces this value without reading the file again.
                s_dataFileCrc = crc;
            }
            if (contents)
                MemFree(contents);
        }
    }
    // Clears the mark and the buffer together, so another transfer on this connection starts
    // afresh.
    auth->dataFileDropped = false;
    buffer.SetCount(0, 0);
    s_dataFileStatus = 0;
    GcApiPost(GC_CODE_DATA_FILE_DONE, nullptr, 0);
}

// Gathers one chunk. The length limit passed to Var repeats the 4096 of the receive table's row,
// and a chunk of length 0 marks the end of the file.
int OnDataFileChunk(const void* message, void* param) {
    AuthConnection* auth = static_cast<AuthConnection*>(param);
    GcUnpacked in(message);
    uint32_t bytes = 0;
    const uint8_t* chunk = in.Var(4096, 1, &bytes);
    if (!bytes) {
        EndDataFile(auth);
        return 1;
    }
    if (auth->dataFileDropped)
        return 1;
    const unsigned count = auth->dataFile.Count();
    // Going over the limit gives up the file but not the connection: the buffer is emptied and the
    // remaining chunks are read and ignored.
    if (count + bytes > DATA_FILE_BUFFER_MAX) {
        LogMsgA(LOG_WARNING, "GcAuth: server data file above %u bytes dropped",
                DATA_FILE_BUFFER_MAX);
        auth->dataFileDropped = true;
        auth->dataFile.SetCount(0, 0);
        return 1;
    }
    // The old count is the write offset: with 300 bytes held, a 100-byte chunk lands at 300 to
    // 399. Ptr is taken after the resize because growing may move the buffer.
    auth->dataFile.SetCount(count + bytes, count + bytes);
    memcpy(auth->dataFile.Ptr() + count, chunk, bytes);
    return 1;
}

// Callers must run ConnectionLost first; otherwise s_current and s_connecting could still refer to
// the freed object.
void DestroyConnection(AuthConnection* auth) {
    for (unsigned i = 0; i < s_connections.Count(); ++i) {
        if (s_connections[i] == auth) {
            s_connections.DeleteOrdered(i);
            break;
        }
    }
    if (auth->conn)
        MsgConnDestroy(auth->conn, 0, 0);
    // The memory came from MEM_ALLOC, so the destructor is called by hand to let the data file
    // buffer release its storage.
    auth->~AuthConnection();
    MemFree(auth);
}

// May be called more than once for a connection, for example on broken data, then on close, then
// on destroy. Each step checks its own flag, so the loss is logged and posted at most once, and
// only for an established session.
bool ConnectionLost(AuthConnection* auth, bool report) {
    LeaveConnecting(auth);
    StopBeingCurrent(auth);
    if (auth->flags & FLAG_ESTABLISHED) {
        auth->flags &= ~FLAG_ESTABLISHED;
        if (report) {
            LogMsgA(LOG_SEVERE, "Login server connection lost");
            const uint32_t loggedIn = 0;
            GcApiPost(GC_CODE_SESSION_CHANGED, &loggedIn, sizeof(loggedIn));
        }
    }
    return false;
}

void LoadLastServer() {
    if (s_lastServerLoaded)
        return;
    // Set before reading, so a missing or unusable record is not looked up again.
    s_lastServerLoaded = true;
    memset(&s_lastServer, 0, sizeof(s_lastServer));
    uint32_t error = 0;
    HFile file = ArchiveOpenFile(nullptr, GC_AUTH_RECORDS_FILE_ID, GC_AUTH_LAST_SERVER_STREAM,
                                 FILE_OPEN_READ, &error);
    if (!file)
        return;
    unsigned bytes = 0;
    const void* data = FileHandleLock(file, &bytes);
    if (bytes == sizeof(LastServerRecord)) {
        LastServerRecord record;
        memcpy(&record, data, sizeof(record));
        // Computed in 64 bits, so a stored time later than the clock gives a negative age instead
        // of a huge one, and the address is accepted. A record that is too old leaves the address
        // zeroed.
        const int64_t age = TimeGetSeconds() - (int64_t)record.seconds;
        if (age <= GC_AUTH_LAST_SERVER_MAX_AGE)
            s_lastServer = record.address;
    }
    FileHandleUnlock(file, data);
    HandleClose(file);
}

}  // namespace

// The object slot holds the AuthConnection from a successful connect until destroy. It may be null
// in the later calls, which is why each case tests it.
bool GcAuthConnProc(uint32_t code, ExeSocket* socket, uint32_t bytes, const void* data,
                    void** object) {
    switch (code) {
    case GC_PROC_CONNECT_FAILED:
        // Marks the record as loaded before the address is cleared. Without this, a later first
        // load would bring the failed address back from disk. The stored record itself is not
        // changed.
        LoadLastServer();
        memset(&s_lastServer, 0, sizeof(s_lastServer));
        return true;
    case GC_PROC_CONNECTED: {
        // Refuses a late connection once another is current. Connections that are still waiting
        // for their hello do not block each other.
        if (s_current || bytes != sizeof(GcConnectRecord))
            return false;
        const GcConnectRecord* record = static_cast<const GcConnectRecord*>(data);
        unsigned paramBytes = 0;
        const void* params = MsgGetKeyParams(&paramBytes);
        MsgConn* conn = MsgConnCreate(socket, GC_PROTOCOL_AUTH, OnKeyExchangeOf, paramBytes, params,
                                      sizeof(record->privateValue), record->privateValue);
        if (!conn)
            return false;
        AuthConnection* auth =
            new (MEM_ALLOC(sizeof(AuthConnection), MEM_FLAG_ZERO)) AuthConnection();
        auth->connectionId = record->connectionId;
        auth->socket = socket;
        auth->conn = conn;
        auth->flags = FLAG_CONNECTING;
        auth->dataFile.SetChunkSize(DATA_FILE_GROWTH);
        ++s_connecting;
        s_connections.Add(auth);
        *object = auth;
        // Saved as soon as the connection is made, without waiting for the key exchange or the
        // hello.
        GcAuthSaveLastServer(&record->address);
        return true;
    }
    case GC_PROC_CLOSED: {
        // Only the state is wound down here; the object lives on until GC_PROC_DESTROY.
        AuthConnection* auth = static_cast<AuthConnection*>(*object);
        if (auth)
            ConnectionLost(auth, true);
        return false;
    }
    case GC_PROC_DESTROY: {
        AuthConnection* auth = static_cast<AuthConnection*>(*object);
        if (!auth)
            return true;
        // Destroying is silent: a loss worth reporting has been posted by the close or data case.
        ConnectionLost(auth, false);
        DestroyConnection(auth);
        *object = nullptr;
        return true;
    }
    case GC_PROC_DATA: {
        AuthConnection* auth = static_cast<AuthConnection*>(*object);
        if (!auth)
            return false;
        // Passing auth here is what gives the key exchange callback and the message handlers their
        // connection.
        const int kept = MsgConnReceive(auth->conn, data, bytes, auth);
        if (!kept) {
            // Broken: the connection closes; until then it is not current.
            ConnectionLost(auth, true);
        }
        return kept != 0;
    }
    default:
        return true;
    }
}

void GcAuthRegister() {
    MsgChannelRegister(GC_PROTOCOL_AUTH, nullptr, s_gcAuthCmdSendRows,
                       (unsigned)(sizeof(s_gcAuthCmdSendRows) / sizeof(s_gcAuthCmdSendRows[0])), s_gcAuthCmdRecvRows,
                       (unsigned)(sizeof(s_gcAuthCmdRecvRows) / sizeof(s_gcAuthCmdRecvRows[0])));
    uint32_t error = 0;
    // Only opened here; the contents are read at the first hello. A missing file leaves the handle
    // null and the checksum at 0.
    s_dataFile = FileHandleOpenId(GC_AUTH_DATA_FILE_ID, FILE_OPEN_READ, &error);
}

void GcAuthUnregister() {
    MsgChannelUnregister(GC_PROTOCOL_AUTH, nullptr);
    if (s_dataFile) {
        HandleClose(s_dataFile);
        s_dataFile = nullptr;
    }
}

// Returns 0 with the id when a connection is current, NET_PENDING while one is waiting for its
// hello, and otherwise the connection layer's own progress code. The id is 0 in the last two
// cases.
int32_t GcAuthGetStatus(uint32_t* connectionId) {
    ASSERT(connectionId);
    if (s_current) {
        *connectionId = s_current->connectionId;
        return 0;
    }
    *connectionId = 0;
    if (s_connecting)
        return NET_PENDING;
    const int32_t progress = GcConnGetAuthProgress();
    // A progress of 0 would read as connected although there is no current connection.
    ASSERT_TEXT(progress, "error");
    return progress;
}

bool GcAuthIsEstablished() {
    return s_current && (s_current->flags & FLAG_ESTABLISHED);
}

// Ends the session only: the connection stays current and its keep-alive goes on.
void GcAuthEndSession() {
    if (s_current)
        s_current->flags &= ~FLAG_ESTABLISHED;
}

// The pointer refers to static storage that later saves and failed connects overwrite. The address
// is all zero when there is none to offer.
const ExeAddress* GcAuthLoadLastServer() {
    LoadLastServer();
    return &s_lastServer;
}

void GcAuthSaveLastServer(const ExeAddress* address) {
    ASSERT(address);
    // Keeps a later LoadLastServer from replacing this address with the one on disk.
    s_lastServerLoaded = true;
    s_lastServer = *address;
    LastServerRecord record;
    record.address = *address;
    record.seconds = (uint32_t)TimeGetSeconds();
    uint32_t error = 0;
    // If the stream cannot be opened, the address is still remembered for this run.
    if (HFile file = ArchiveOpenFile(nullptr, GC_AUTH_RECORDS_FILE_ID, GC_AUTH_LAST_SERVER_STREAM,
                                     FILE_OPEN_WRITE, &error)) {
        FileHandleWrite(file, &record, sizeof(record));
        HandleClose(file);
    }
}

// Returns the stored id, or makes and stores a new one when the computer name has changed, up to a
// limit. The result is cached, and the pointer refers to static storage of 16 bytes.
const uint8_t* GcAuthGetMachineId() {
    if (s_machineIdDone)
        return s_machineId;
    // Set before the work, so even a failed attempt is final until IGcAuthReset.
    s_machineIdDone = true;
    wchar_t name[COMPUTER_NAME_CHARS + 1] = {};
    s_hooks.getComputerName(COMPUTER_NAME_CHARS + 1, name);
    const uint32_t hash = StrHashI(name, COMPUTER_NAME_CHARS);
    MachineIdRecord stored = {};
    bool haveStored = false;
    uint32_t error = 0;
    if (HFile file = ArchiveOpenFile(nullptr, GC_AUTH_RECORDS_FILE_ID, GC_AUTH_MACHINE_ID_STREAM,
                                     FILE_OPEN_READ, &error)) {
        unsigned bytes = 0;
        const void* data = FileHandleLock(file, &bytes);
        if (bytes == sizeof(stored)) {
            memcpy(&stored, data, sizeof(stored));
            haveStored = true;
        }
        FileHandleUnlock(file, data);
        HandleClose(file);
    }
    // A changed name gets a new id only while the counter is at most 2. The first id is stored
    // with 1, and two changes of name raise it to 2 and 3; from then on the id stays whatever the
    // name.
    if (haveStored && (stored.nameHash == hash || stored.counter > 2)) {
        memcpy(s_machineId, stored.id, 16);
        return s_machineId;
    }
    if (!s_hooks.createGuid(s_machineId)) {
        // The failed call may have left partial bytes behind. Zeros are returned in their place
        // and nothing is written to disk.
        memset(s_machineId, 0, sizeof(s_machineId));
        LogMsgA(LOG_WARNING, "GcAuth: no machine id could be made");
        return s_machineId;
    }
    MachineIdRecord record;
    memcpy(record.id, s_machineId, 16);
    record.counter = (haveStored ? stored.counter : 0) + 1;
    record.nameHash = hash;
    error = 0;
    if (HFile file = ArchiveOpenFile(nullptr, GC_AUTH_RECORDS_FILE_ID, GC_AUTH_MACHINE_ID_STREAM,
                                     FILE_OPEN_WRITE, &error)) {
        FileHandleWrite(file, &record, sizeof(record));
        HandleClose(file);
    }
    return s_machineId;
}

void GcAuthRestart() {
    // The current connection is given up only if the new attempt started. It has to be, because
    // GcAuthConnProc refuses a new connection while one is current. The old one is not closed
    // here.
    if (GcConnStartAuth(0, GcAuthLoadLastServer()) && s_current)
        StopBeingCurrent(s_current);
}

uint32_t GcAuthGetChallenge() {
    return s_current ? s_current->challenge : 0;
}

// Without a current connection the message is dropped, not queued, and the caller is not told.
void GcAuthSend(const uintptr_t* args, unsigned count) {
    if (s_current)
        MsgConnSend(s_current->conn, args, count);
}

void GcAuthSendData(unsigned bytes, const void* data) {
    if (s_current)
        MsgConnSendData(s_current->conn, bytes, data);
}

void GcAuthSetLanguage(uint32_t language) {
    // Kept for later connections, where AfterKeyExchange sends it again. A language of 0 is sent
    // now but not repeated.
    s_gcAuthCmdLanguage = language;
    const uintptr_t args[] = {GC_AUTH_SEND_LANGUAGE, language};
    GcAuthSend(args, 2);
}

// The value means something only when the result is 0. It then stays available after the
// connection is lost, until the next hello replaces it.
int32_t GcApiGetServerHelloValue(uint32_t* value) {
    ASSERT(value);
    *value = s_helloValue;
    return s_helloStatus;
}

int32_t GcApiGetDataFileStatus() {
    return s_dataFileStatus;
}

void GcAuthSetTestHooks(const GcAuthTestHooks* hooks) {
    // Starting from the defaults means that a null pointer, or a null member, restores the system
    // function. A machine id that is already cached is not made again.
    s_hooks = DEFAULT_HOOKS;
    if (hooks) {
        if (hooks->getUserName)
            s_hooks.getUserName = hooks->getUserName;
        if (hooks->getComputerName)
            s_hooks.getComputerName = hooks->getComputerName;
        if (hooks->createGuid)
            s_hooks.createGuid = hooks->createGuid;
    }
}

void IGcAuthGetTables(const MsgSendRow** send, unsigned* sendCount, const MsgRecvRow** recv,
                      unsigned* recvCount) {
    *send = s_gcAuthCmdSendRows;
    *sendCount = (unsigned)(sizeof(s_gcAuthCmdSendRows) / sizeof(s_gcAuthCmdSendRows[0]));
    *recv = s_gcAuthCmdRecvRows;
    *recvCount = (unsigned)(sizeof(s_gcAuthCmdRecvRows) / sizeof(s_gcAuthCmdRecvRows[0]));
}

// Expects the pointer that GcAuthConnProc stored in the object slot, or null.
MsgConn* IGcAuthGetMsgConn(void* object) {
    return object ? static_cast<AuthConnection*>(object)->conn : nullptr;
}

// Returns the state to that of a fresh start, for which every connection must already be
// destroyed. The data file handle is left to GcAuthUnregister, and the test hooks stay as they
// are.
void IGcAuthReset() {
    ASSERT(!s_connections.Count());
    s_current = nullptr;
    s_connecting = 0;
    s_gcAuthCmdLanguage = 0;
    s_lastServerLoaded = false;
    memset(&s_lastServer, 0, sizeof(s_lastServer));
    s_machineIdDone = false;
    memset(s_machineId, 0, sizeof(s_machineId));
    s_helloStatus = NET_PENDING;
    s_helloValue = 0;
    s_dataFileStatus = NET_PENDING;
    s_dataFileCrc = 0;
}

#undef ROW
#undef RROW
