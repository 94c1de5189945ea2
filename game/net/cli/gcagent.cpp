/*
 * Lays out each agent message as a constant array, the message id followed by one field word per
 * field, and pairs every array with its length in a send or receive table. The receive rows share
 * one handler, AgentMsgHandle, which tells the messages apart by the id in their first word.
 * GcAgentRegister compares the receive arrays with the agents' own word counts, registers both
 * tables under GC_PROTOCOL_GAME and installs the function through which the agents send their
 * stall reports.
 */
#include "game/net/cli/gcagent.h"

#include "base/os/oserr.h"
#include "engine/agent/agent.h"
#include "game/net/cli/gcconn.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"

namespace {

constexpr uint32_t F(MsgField type, uint32_t exponent, uint32_t count) {
    return MsgFieldWord(type, exponent, count);
}

// The field words of the agent messages, one per kind of field. Integers of
// 1, 2 and 4 bytes arrive zero-extended to 32-bit words; floats travel as
// their bit patterns.
constexpr uint32_t AGENT_ID = F(MSG_FIELD_INT, 0, 4);
// Several of these names stand for the same word, as AGENT_ID and USER_VALUE do. The names only
// document the layouts below; the message layer sees equal values.
constexpr uint32_t USER_VALUE = F(MSG_FIELD_INT, 0, 4);
constexpr uint32_t AGENT_DEF = F(MSG_FIELD_INT, 0, 1);
constexpr uint32_t FLAGS = F(MSG_FIELD_INT, 0, 1);
constexpr uint32_t ANGLE = F(MSG_FIELD_INT, 0, 4);
constexpr uint32_t AVOIDANCE_COUNT = F(MSG_FIELD_INT, 0, 4);
constexpr uint32_t FACING_VECTOR = F(MSG_FIELD_DWORD2, 0, 0);
constexpr uint32_t FACING_MODE = F(MSG_FIELD_INT, 0, 1);
constexpr uint32_t PLANE = F(MSG_FIELD_INT, 0, 2);
// The exponent differs from that of MOVE_SPEED, so the two cannot be exchanged although both are
// MSG_FIELD_DWORD. POSITION and VELOCITY differ in the same way.
constexpr uint32_t MAX_SPEED = F(MSG_FIELD_DWORD, 2, 0);
constexpr uint32_t MOVE_SPEED = F(MSG_FIELD_DWORD, 0, 0);
constexpr uint32_t POSITION = F(MSG_FIELD_DWORD2, 1, 0);
constexpr uint32_t RADIUS = F(MSG_FIELD_INT, 0, 4);
constexpr uint32_t ROTATION_RATE = F(MSG_FIELD_INT, 0, 4);
constexpr uint32_t CHECK_VALUE = F(MSG_FIELD_INT, 0, 4);
constexpr uint32_t TEAM_TOKEN = F(MSG_FIELD_INT, 0, 4);
constexpr uint32_t ELAPSED_TIME = F(MSG_FIELD_INT, 0, 4);
constexpr uint32_t TIME = F(MSG_FIELD_INT, 0, 4);
constexpr uint32_t VALUE = F(MSG_FIELD_INT, 0, 4);
constexpr uint32_t VELOCITY = F(MSG_FIELD_DWORD2, 0, 0);

const uint32_t s_sendStalled[] = {AGENT_MSG_CLOCK_STALLED};
const uint32_t s_sendResumed[] = {AGENT_MSG_CLOCK_RESUMED};

const uint32_t s_recv30[] = {30, ELAPSED_TIME};
const uint32_t s_recv31[] = {31, TIME};
// The longest message: the id and 23 fields. A MSG_FIELD_DWORD2 field unpacks to two words and
// there are five of them (three positions, the facing vector and the velocity), so the handler
// gets 1 + 23 + 5 = 29 words.
const uint32_t s_recv32[] = {32,         AGENT_ID,      USER_VALUE, AGENT_DEF,  FLAGS,
                             POSITION,   PLANE,         FACING_VECTOR, FACING_MODE, MAX_SPEED,
                             MOVE_SPEED, RADIUS,        TEAM_TOKEN, RADIUS,     TIME,
                             TIME,       TIME,          AVOIDANCE_COUNT, VELOCITY, POSITION,
                             PLANE,      AGENT_ID,      POSITION,   PLANE};
const uint32_t s_recv33[] = {33, AGENT_ID};
const uint32_t s_recv34[] = {34, AGENT_ID, VALUE};
const uint32_t s_recv35[] = {35, AGENT_ID, CHECK_VALUE};
const uint32_t s_recv36[] = {36, AGENT_ID, USER_VALUE};
const uint32_t s_recv37[] = {37, AGENT_ID, FACING_VECTOR, FACING_MODE};
const uint32_t s_recv38[] = {38, AGENT_ID, FLAGS};
const uint32_t s_recv39[] = {39, AGENT_ID, MAX_SPEED};
const uint32_t s_recv40[] = {40, AGENT_ID};
const uint32_t s_recv41[] = {41, AGENT_ID, POSITION, PLANE, PLANE};
const uint32_t s_recv42[] = {42, AGENT_ID, POSITION, PLANE, PLANE, AGENT_ID};
const uint32_t s_recv43[] = {43, AGENT_ID, MOVE_SPEED, FACING_MODE};
const uint32_t s_recv44[] = {44, AGENT_ID, POSITION, PLANE};
const uint32_t s_recv45[] = {45, AGENT_ID};
const uint32_t s_recv46[] = {46, AGENT_ID, ANGLE, ROTATION_RATE};
const uint32_t s_recv47[] = {47, AGENT_ID, TEAM_TOKEN};

// The count comes from sizeof, so d has to be the array itself and not a pointer to it.
#define ROW(d) {d, sizeof(d) / sizeof(d[0])}
const MsgSendRow s_sendRows[] = {ROW(s_sendStalled), ROW(s_sendResumed)};
#undef ROW
#define ROW(d) {d, sizeof(d) / sizeof(d[0]), AgentMsgHandle}
const MsgRecvRow s_recvRows[] = {
    ROW(s_recv30), ROW(s_recv31), ROW(s_recv32), ROW(s_recv33), ROW(s_recv34), ROW(s_recv35),
    ROW(s_recv36), ROW(s_recv37), ROW(s_recv38), ROW(s_recv39), ROW(s_recv40), ROW(s_recv41),
    ROW(s_recv42), ROW(s_recv43), ROW(s_recv44), ROW(s_recv45), ROW(s_recv46), ROW(s_recv47),
};
#undef ROW
constexpr unsigned SEND_COUNT = sizeof(s_sendRows) / sizeof(s_sendRows[0]);
constexpr unsigned RECV_COUNT = sizeof(s_recvRows) / sizeof(s_recvRows[0]);

// A stall report: the bare id.
void SendStallReport(void* connection, uint32_t msgId) {
    // The cast is unchecked: connection has to be the MsgConn that was given to the agents as
    // their sink.
    MsgConnSendData(static_cast<MsgConn*>(connection), sizeof(msgId), &msgId);
}

}  // namespace

void GcAgentRegister() {
    // The agents read each message by its unpacked words.
    for (const MsgRecvRow& row : s_recvRows) {
        // Catches a row whose unpacked size differs from what the agents expect: {33, AGENT_ID}
        // must give two words, 8 bytes. Only the size is compared, so two swapped fields of equal
        // size pass.
        ASSERT(MsgDescGetBytes(row.cmds, row.count, 4096) ==
               AgentMsgGetWords(row.cmds[0]) * sizeof(uint32_t));
    }
    MsgChannelRegister(GC_PROTOCOL_GAME, nullptr, s_sendRows, SEND_COUNT, s_recvRows, RECV_COUNT);
    AgentSetTrackerSendFunc(SendStallReport);
}

// Hands out pointers to the static tables themselves, not copies. All four results are written
// without a null check.
void GcAgentGetRows(const MsgSendRow** sendRows, unsigned* sendCount, const MsgRecvRow** recvRows,
                    unsigned* recvCount) {
    *sendRows = s_sendRows;
    *sendCount = SEND_COUNT;
    *recvRows = s_recvRows;
    *recvCount = RECV_COUNT;
}
