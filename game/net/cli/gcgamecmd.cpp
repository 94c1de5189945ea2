/*
 * Runs the message connection to the game server, one at a time, with its state in the file's
 * static variables. GcGameConnect stores a transaction id and opens the socket; GcGameConnProc
 * then creates the MsgConn, and OnKeyExchange completes the transaction and marks the link
 * established. From there GC_PROC_DATA feeds bytes to the MsgConn, whose registered handlers
 * answer pings, record latency and post events. GcGameDisconnect says goodbye and leaves the link
 * up for a few seconds before closing it, and GC_PROC_DESTROY clears the connection state for the
 * next connect.
 */
#include "game/net/cli/gcgamecmd.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcsrv_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"

namespace {

enum : uint32_t {
    MSG_GOODBYE = 8,
    MSG_FRAME_TIME = 9,
    MSG_TRANSACTION_DONE = 10,
    MSG_DISCONNECT_REASON = 11,
    MSG_PING = 12,
    MSG_LATENCY = 13,
    MSG_SERVER_TEXT = 14,
};

constexpr float GOODBYE_SECONDS = 4.0f;
// Larger values are ignored, not clamped, so they never enter the average.
constexpr uint32_t LATENCY_MAX_MS = 5000;
constexpr unsigned LATENCY_VALUES = 10;
constexpr uint32_t FRAME_TIME_WITHOUT_FRAMES = 40;
constexpr unsigned TEXT_SLOT_CHARS = 256;

constexpr uint32_t GC_GAME_CMD_F(MsgField type, uint32_t exponent = 0, uint32_t count = 0) {
    return MsgFieldWord(type, exponent, count);
}

// Each table starts with the message id, followed by one word per field. The counts in
// GcGameRegister include the id, so s_recvText counts as 5; change both together.
const uint32_t s_sendGoodbye[] = {MSG_GOODBYE};
const uint32_t s_sendFrameTime[] = {MSG_FRAME_TIME, GC_GAME_CMD_F(MSG_FIELD_DWORD)};
const uint32_t s_recvReason[] = {MSG_DISCONNECT_REASON, GC_GAME_CMD_F(MSG_FIELD_DWORD)};
const uint32_t s_recvTransaction[] = {MSG_TRANSACTION_DONE, GC_GAME_CMD_F(MSG_FIELD_DWORD), GC_GAME_CMD_F(MSG_FIELD_DWORD)};
const uint32_t s_recvText[] = {MSG_SERVER_TEXT, GC_GAME_CMD_F(MSG_FIELD_DWORD), GC_GAME_CMD_F(MSG_FIELD_DWORD),
                               GC_GAME_CMD_F(MSG_FIELD_STRING, 1, TEXT_SLOT_CHARS),
                               GC_GAME_CMD_F(MSG_FIELD_STRING, 1, TEXT_SLOT_CHARS)};
const uint32_t s_recvPing[] = {MSG_PING};
const uint32_t s_recvLatency[] = {MSG_LATENCY, GC_GAME_CMD_F(MSG_FIELD_DWORD)};

// Unpacked layouts of the received messages.
struct MsgReason {
    // These structs must keep the field order of the s_recv tables, with the id first, because the
    // handlers cast the message pointer straight to them.
    uint32_t id;
    uint32_t reason;
};
struct MsgTransactionDone {
    uint32_t id;
    uint32_t transId;
    uint32_t error;
};
struct MsgServerText {
    uint32_t id;
    uint32_t a;
    uint32_t b;
    uint16_t text1[TEXT_SLOT_CHARS];
    uint16_t text2[TEXT_SLOT_CHARS];
};
struct MsgLatency {
    uint32_t id;
    uint32_t ms;
};

MsgConn* s_conn;
// Holds the first reason the link ended, and later ones do not replace it. While it is nonzero, a
// new game socket is refused.
uint32_t s_error;
// Nonzero from GcGameConnect until the key exchange ends, the connect fails or the connection is
// destroyed.
uint32_t s_transId;
uint32_t s_connectionId;
bool s_established;
// True while a goodbye is still owed. It is set only with s_conn present and cleared before s_conn
// goes, so GcGameDisconnect can send without a null check.
bool s_goodbye;
bool s_timerArmed;
// Newest first; a zero marks the end of the values in use.
uint32_t s_latency[LATENCY_VALUES];

uint32_t DefaultFrames() {
    return GrPerfGetCounter(GR_COUNTER_FRAMES, 3);
}
GcGameTestHooks s_gcGameCmdHooks = {DefaultFrames};

void Post(uint32_t code, const void* data, uint32_t bytes) {
    // Without a current event context the record is dropped silently.
    if (EventContext* context = EventContextGet())
        EventPostMessage(context, 0, code, data, bytes);
}

int OnDisconnectReason(const void* message, void*) {
    const MsgReason* msg = static_cast<const MsgReason*>(message);
    // Kept so that the close that follows reports the server's reason and not GC_GAME_ERROR_LOST.
    if (!s_error)
        s_error = msg->reason;
    return 1;
}

int OnTransactionDone(const void* message, void*) {
    const MsgTransactionDone* msg = static_cast<const MsgTransactionDone*>(message);
    GcApiCompleteTransaction(msg->transId, msg->error);
    return 1;
}

void CopyText(wchar_t* out, const uint16_t* in) {
    unsigned n = 0;
    // Stops at a zero, at the end of the 256-unit slot, which may be full and unterminated, or one
    // short of the output size to leave room for the terminator.
    while (n < TEXT_SLOT_CHARS && n + 1 < GC_SERVER_TEXT_CHARS && in[n]) {
        out[n] = (wchar_t)in[n];
        ++n;
    }
    out[n] = 0;
}

int OnServerText(const void* message, void*) {
    const MsgServerText* msg = static_cast<const MsgServerText*>(message);
    GcServerText text = {};
    text.a = msg->a;
    text.b = msg->b;
    CopyText(text.text1, msg->text1);
    CopyText(text.text2, msg->text2);
    Post(GC_CODE_SERVER_TEXT, &text, sizeof(text));
    return 1;
}

int OnPing(const void*, void*) {
    const uint32_t frames = s_gcGameCmdHooks.getFrames();
    // Converts a frame rate to milliseconds per frame, rounded down: 60 gives 16. The test for
    // zero also prevents a division by zero.
    const uintptr_t args[] = {MSG_FRAME_TIME, frames ? 1000 / frames : FRAME_TIME_WITHOUT_FRAMES};
    MsgConnSend(s_conn, args, 2);
    return 1;
}

int OnLatency(const void* message, void*) {
    const MsgLatency* msg = static_cast<const MsgLatency*>(message);
    if (msg->ms <= LATENCY_MAX_MS) {
        // Moves the values one place along, dropping the tenth, to free slot 0. The regions
        // overlap, so memcpy would not do.
        memmove(s_latency + 1, s_latency, sizeof(s_latency) - sizeof(s_latency[0]));
        s_latency[0] = msg->ms;
    }
    Post(GC_CODE_LATENCY, nullptr, 0);
    return 1;
}

int OnKeyExchange(void*, uint32_t code) {
    const bool waited = GcApiCompleteTransaction(s_transId, code);
    s_transId = 0;
    // Fails the link when nobody waits for the transaction any more or the exchange gave an error
    // code. s_established stays false, so the later close posts no GC_CODE_GAME_CLOSED.
    if (!waited || code)
        return 0;
    MsgConnSetNagle(s_conn, 0);
    MsgConnSetQueue(s_conn, GcApiGetSendQueue());
    s_established = true;
    s_goodbye = true;
    AgentSetTrackerSink(s_conn);
    return 1;
}

void GoodbyeTimer(const EventHdr*, const void*) {
    // Cleared first because the timer has already fired, so GC_PROC_DESTROY has none to kill.
    s_timerArmed = false;
    GcConnDisconnect(GC_PROTOCOL_GAME);
}

}  // namespace

bool GcGameConnProc(uint32_t code, ExeSocket* socket, uint32_t bytes, const void* data,
                    void** object) {
    switch (code) {
    case GC_PROC_CONNECT_FAILED:
        if (!s_error)
            s_error = GC_GAME_ERROR_CONNECT_FAILED;
        s_transId = 0;
        return true;
    case GC_PROC_CONNECTED: {
        // A second game socket, or one that arrives after the play request
        // ended, is refused.
        if (s_error || s_conn || bytes != sizeof(GcConnectRecord))
            return false;
        const GcConnectRecord* record = static_cast<const GcConnectRecord*>(data);
        unsigned paramBytes = 0;
        const void* params = MsgGetKeyParams(&paramBytes);
        s_conn = MsgConnCreate(socket, GC_PROTOCOL_GAME, OnKeyExchange, paramBytes, params,
                               sizeof(record->privateValue), record->privateValue);
        if (!s_conn)
            return false;
        // The object handed back here is how later calls are matched to this connection; a refused
        // socket has none and is ignored.
        s_connectionId = record->connectionId;
        *object = s_conn;
        return true;
    }
    case GC_PROC_CLOSED:
        if (!*object || *object != s_conn)
            return true;
        if (!s_error)
            s_error = GC_GAME_ERROR_LOST;
        // Only an established link announces its end.
        if (s_established) {
            const uint32_t error = s_error;
            Post(GC_CODE_GAME_CLOSED, &error, sizeof(error));
        }
        return true;
    case GC_PROC_DESTROY:
        if (!*object || *object != s_conn)
            return true;
        MsgConnDestroy(s_conn, 0, 0);
        s_conn = nullptr;
        *object = nullptr;
        s_connectionId = 0;
        s_transId = 0;
        s_established = false;
        s_goodbye = false;
        // A timer left running would fire later and disconnect whatever game connection had been
        // opened since.
        if (s_timerArmed) {
            EventKillTimer(GoodbyeTimer, 0);
            s_timerArmed = false;
        }
        AgentSetTrackerSink(nullptr);
        return true;
    case GC_PROC_DATA:
        if (!*object || *object != s_conn)
            return false;
        return MsgConnReceive(s_conn, data, bytes, nullptr) != 0;
    default:
        return true;
    }
}

void GcGameRegister() {
    const MsgSendRow send[] = {{s_sendGoodbye, 1}, {s_sendFrameTime, 2}};
    const MsgRecvRow recv[] = {{s_recvReason, 2, OnDisconnectReason},
                               {s_recvTransaction, 3, OnTransactionDone},
                               {s_recvText, 5, OnServerText},
                               {s_recvPing, 1, OnPing},
                               {s_recvLatency, 2, OnLatency}};
    MsgChannelRegister(GC_PROTOCOL_GAME, nullptr, send, 2, recv, 5);
}

void GcGameUnregister() {
    MsgChannelUnregister(GC_PROTOCOL_GAME, nullptr);
}

void GcGameConnect(uint32_t transId, const ExeAddress* address, uint32_t helloBytes,
                   const void* hello) {
    // Only one connect may be in progress at a time.
    ASSERT_TEXT(!s_transId, "!s_transId");
    s_transId = transId;
    // Must be cleared before connecting, since GC_PROC_CONNECTED refuses the socket while an old
    // error remains.
    s_error = GC_GAME_ERROR_NONE;
    GcConnConnectGame(address, hello, helloBytes);
}

MsgConn* GcGameGetConnection() {
    return s_conn;
}

uint32_t GcGameGetError() {
    return s_error;
}

bool GcGameIsConnecting() {
    return s_transId != 0;
}

void GcGameDisconnect() {
    // Set before anything closes, so that GC_PROC_CLOSED does not take a deliberate disconnect for
    // a lost link.
    if (!s_error)
        s_error = GC_GAME_ERROR_CLOSED;
    if (s_goodbye) {
        s_goodbye = false;
        const uintptr_t args[] = {MSG_GOODBYE};
        MsgConnSend(s_conn, args, 1);
        MsgConnFlush(s_conn);
    }
    // With no message connection there is nobody to say goodbye to, so pending connects are
    // cancelled at once. Otherwise the close waits 4 seconds, and repeated calls do not extend the
    // wait.
    if (!s_conn) {
        GcConnDisconnect(GC_PROTOCOL_GAME);
    } else if (!s_timerArmed) {
        s_timerArmed = true;
        EventSetTimer(GOODBYE_SECONDS, GoodbyeTimer, 0);
    }
}

void GcApiGetPing(uint32_t* latest, uint32_t* average) {
    ASSERT(latest);
    ASSERT(average);
    *latest = s_latency[0];
    uint32_t sum = 0;
    unsigned n = 0;
    // Averages only the filled slots: 90, 110, 100 and then zeros give 300 / 3 = 100, with 90 as
    // the latest. Ten values of at most 5000 cannot overflow the sum.
    while (n < LATENCY_VALUES && s_latency[n])
        sum += s_latency[n++];
    *average = n ? sum / n : 0;
}

void GcGameClearLatency() {
    memset(s_latency, 0, sizeof(s_latency));
}

void GcGameSetTestHooks(const GcGameTestHooks* hooks) {
    // Null hooks or a null slot bring back the real frame counter.
    s_gcGameCmdHooks.getFrames = hooks && hooks->getFrames ? hooks->getFrames : DefaultFrames;
}
