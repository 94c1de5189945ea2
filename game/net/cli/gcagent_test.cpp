// The agent protocol on the game connection against an independent reading
// (tools/refs/gen_agent_msg_vectors.py): the registered tables, the words that
// the message layer unpacks from the server's bytes, a scripted session
// through the real handlers, and the stall reports' bytes.
#include "game/net/cli/gcagent.h"

#include <cstring>
#include <vector>

#include "base/os/osclock.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// One message of the session: where its clear bytes lie in the wire data and the words they must
// unpack to. Only the first wordCount entries of words count; 29 is the size of the longest
// message, 32.
struct AgentMsgCase {
    uint32_t id;
    unsigned offset;  // into s_agentSessionWire
    unsigned bytes;
    unsigned wordCount;
    uint32_t words[29];
};

#include "game/net/cli/gcagent_vectors.inc"

constexpr unsigned CASE_COUNT = sizeof(s_agentSession) / sizeof(s_agentSession[0]);
// A protocol of this test's own whose rows record what they receive.
constexpr uint32_t RECORD_PROTOCOL = 0x51;
// The scripted session has to use this agent id, since the checks ask for it and compare it with
// each notification's target.
constexpr uint32_t AGENT = 7;

std::vector<std::vector<uint32_t>> s_received;
// A handler gets no length, so the number of words to copy is looked up from the id in the first
// word.
int Record(const void* message, void*) {
    uint32_t id;
    memcpy(&id, message, 4);
    std::vector<uint32_t> words(AgentMsgGetWords(id));
    memcpy(words.data(), message, words.size() * 4);
    s_received.push_back(words);
    return 1;
}

std::vector<uint8_t> s_sent;  // what the connection sent, enciphered
// Appends, because one flush may arrive in several pieces and the stream has to be deciphered in
// the order it was sent.
int CaptureSend(ExeSocket*, const void* data, uint32_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    s_sent.insert(s_sent.end(), p, p + bytes);
    return 1;
}

// Accepts whatever the outcome is; Connect checks the connection's mode instead.
int OnKeyExchange(void*, uint32_t) {
    return 1;
}

std::vector<AgentNotification> s_delivered;
int s_object;
void Notify(const AgentNotification* notification) {
    s_delivered.push_back(*notification);
}
// Gives the agent a notify function and the address of s_object, which serves only as a
// recognisable pointer. The last two outputs are left as the caller set them.
void Factory(uint32_t, uint32_t, uint32_t, AgentNotifyFunc* func, void** object, float*,
             uint32_t*) {
    *func = Notify;
    *object = &s_object;
}

class GcAgentTest : public testing::Test {
protected:
    // The recording protocol takes its descriptors from the registered tables and replaces only
    // the handler, so the unpacking test runs on the very rows that the game connection uses.
    static void SetUpTestSuite() {
        GcGameRegister();
        GcAgentRegister();
        const MsgSendRow* send;
        const MsgRecvRow* recv;
        unsigned sendCount, recvCount;
        GcAgentGetRows(&send, &sendCount, &recv, &recvCount);
        // Static, so that the array passed to MsgChannelRegister outlives this function; cleared
        // first in case the suite is set up more than once.
        static std::vector<MsgRecvRow> rows;
        rows.clear();
        for (unsigned k = 0; k < recvCount; ++k)
            rows.push_back({recv[k].cmds, recv[k].count, Record});
        MsgChannelRegister(RECORD_PROTOCOL, nullptr, nullptr, 0, rows.data(),
                           (unsigned)rows.size());
    }
    static void TearDownTestSuite() {
        MsgChannelUnregister(RECORD_PROTOCOL, nullptr);
        GcGameUnregister();
    }

    // The send hook is in place before any connection exists, and each test gets a property
    // context of its own, so that no agent state carries over from one test to the next.
    void SetUp() override {
        const MsgTestHooks hooks = {CaptureSend, nullptr, nullptr};
        MsgSetTestHooks(&hooks);
        s_sent.clear();
        s_received.clear();
        s_delivered.clear();
        m_outer = PropContextGet();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        const float rect[4] = {-8000.0f, -8000.0f, 8000.0f, 8000.0f};
        AgentSetWorldRect(rect);
        AgentRegisterDef(1, Factory);
    }
    // The sink is taken away before the connection is destroyed, so the agents are not left with a
    // dead pointer. The outer context becomes current again before the test's own is destroyed.
    void TearDown() override {
        AgentSetTrackerSink(nullptr);
        if (m_conn)
            MsgConnDestroy(m_conn, 0, 0);
        AgentClear(1);
        PropContextSet(m_outer);
        PropContextDestroy(m_context);
        MsgSetTestHooks(nullptr);
    }

    // A connection of protocol past its key exchange; its public value sent.
    void Connect(uint32_t protocol) {
        unsigned paramBytes = 0;
        const void* params = MsgGetKeyParams(&paramBytes);
        const uint8_t privateValue[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
        // The socket is a dummy value; CaptureSend ignores that argument.
        m_conn = MsgConnCreate(reinterpret_cast<ExeSocket*>(0x4000), protocol, OnKeyExchange,
                               paramBytes, params, sizeof(privateValue), privateValue);
        ASSERT_NE(m_conn, nullptr);
        // A key reply with a zero body: the stream key is the agreed value.
        IMsgCipherInit(&m_server, 20, IMsgConnGetAgreed(m_conn));
        // Both directions start from the same key state and then advance apart, each by the bytes
        // that pass through it.
        m_client = m_server;
        uint8_t reply[22] = {1, 22};
        ASSERT_EQ(MsgConnReceive(m_conn, reply, sizeof(reply), nullptr), 1);
        ASSERT_EQ(MsgConnGetMode(m_conn), MSGCONN_MODE_ENCRYPTED);
        // The handshake's bytes were sent in the clear. Left here, they would go through m_client
        // in ClientSent and put the cipher out of step.
        s_sent.clear();
    }
    // The server sends clear bytes.
    void ServerSends(const uint8_t* clear, unsigned bytes) {
        std::vector<uint8_t> wire(bytes);
        // Enciphering moves m_server on, so the bytes have to reach the connection once and in
        // this order.
        IMsgCipherProcess(&m_server, bytes, clear, wire.data());
        ASSERT_EQ(MsgConnReceive(m_conn, wire.data(), bytes, nullptr), 1);
    }
    void ServerSends(const AgentMsgCase& c) { ServerSends(s_agentSessionWire + c.offset, c.bytes); }
    // What the client sent since the last call, deciphered.
    std::vector<uint8_t> ClientSent() {
        // Sends may still be buffered in the connection, hence the flush. Every captured byte has
        // to pass through m_client exactly once, so the buffer is emptied after each call.
        MsgConnFlush(m_conn);
        std::vector<uint8_t> clear(s_sent.size());
        IMsgCipherProcess(&m_client, (unsigned)s_sent.size(), s_sent.data(), clear.data());
        s_sent.clear();
        return clear;
    }
    static const AgentMsgCase& CaseOf(uint32_t id) {
        for (const AgentMsgCase& c : s_agentSession)
            if (c.id == id)
                return c;
        // The failure is recorded and the first case returned, so that the caller still has a
        // valid reference.
        ADD_FAILURE() << "no message " << id << " in the session";
        return s_agentSession[0];
    }

    PropContext* m_outer = nullptr;
    PropContext* m_context = nullptr;
    MsgConn* m_conn = nullptr;
    MsgCipher m_server;
    MsgCipher m_client;
};

TEST_F(GcAgentTest, TablesMatchTheIndependentCopy) {
    const MsgSendRow* send;
    const MsgRecvRow* recv;
    unsigned sendCount, recvCount;
    GcAgentGetRows(&send, &sendCount, &recv, &recvCount);
    ASSERT_EQ(sendCount, 2u);
    for (unsigned k = 0; k < sendCount; ++k) {
        EXPECT_EQ(send[k].count, 1u);
        EXPECT_EQ(send[k].cmds[0], AGENT_MSG_CLOCK_STALLED + k);
    }
    const unsigned descCount = sizeof(s_agentDescs) / sizeof(s_agentDescs[0]);
    ASSERT_EQ(recvCount, descCount);
    for (unsigned k = 0; k < recvCount; ++k) {
        // An entry of the independent copy starts with its word count and the descriptor words
        // follow, hence the desc + 1 below.
        const uint32_t* desc = s_agentDescs[k];
        EXPECT_EQ(recv[k].cmds[0], AGENT_MSG_FIRST + k);
        EXPECT_EQ(recv[k].count, desc[0]) << k;
        EXPECT_EQ(std::vector<uint32_t>(recv[k].cmds, recv[k].cmds + recv[k].count),
                  std::vector<uint32_t>(desc + 1, desc + 1 + desc[0]))
            << "message " << AGENT_MSG_FIRST + k;
        EXPECT_TRUE(recv[k].dispatch == AgentMsgHandle);
        EXPECT_EQ(MsgDescGetBytes(recv[k].cmds, recv[k].count, 4096),
                  4 * AgentMsgGetWords(AGENT_MSG_FIRST + k));
    }
}

TEST_F(GcAgentTest, ServerBytesUnpackToTheWordsOfTheIndependentReading) {
    Connect(RECORD_PROTOCOL);
    // The whole session goes in as one block, so the message boundaries follow from the
    // descriptors alone. A field of the wrong size would shift every message after it.
    ServerSends(s_agentSessionWire, sizeof(s_agentSessionWire));
    ASSERT_EQ(s_received.size(), CASE_COUNT);
    for (unsigned n = 0; n < CASE_COUNT; ++n) {
        const AgentMsgCase& c = s_agentSession[n];
        EXPECT_EQ(s_received[n], std::vector<uint32_t>(c.words, c.words + c.wordCount))
            << "message " << c.id << " at " << n;
    }
}

TEST_F(GcAgentTest, ScriptedSessionOverTheGameConnection) {
    Connect(GC_PROTOCOL_GAME);
    AgentSetTrackerSink(m_conn);
    // Captures what is logged during the session; a single line makes the test fail below.
    vhtest::LogCapture log;
    for (const AgentMsgCase& c : s_agentSession) {
        ServerSends(c);
        uint32_t agentDef = 0;
        void* object = nullptr;
        if (c.id == 32) {
            EXPECT_EQ(AgentGetSyncTime(), 100000u);
            EXPECT_EQ(AgentGetDef(AGENT, &agentDef, &object), 1);
            EXPECT_EQ(object, &s_object);
            EXPECT_EQ(AgentGetVelocity(AGENT).x, 225.0f);
        } else if (c.id == 42) {
            // The predicted copy walks its own way; the 16-bit planes arrived.
            EXPECT_EQ(AgentGetPoint(AGENT).plane, 0x0102u);
        } else if (c.id == 47) {
            const AgentPoint point = AgentGetPoint(AGENT);
            EXPECT_EQ(point.position.x, -3000.0f);
            EXPECT_EQ(point.position.y, 4000.0f);
            // The high bit of the 16-bit plane is set, which tells zero extension from sign
            // extension: a signed read would give 0xFFFFBEEF.
            EXPECT_EQ(point.plane, 0xBEEFu);
            EXPECT_EQ(AgentGetTeamToken(AGENT), 0x11223344u);
            EXPECT_EQ(AgentGetVelocity(AGENT).x, 0.0f);
            EXPECT_TRUE(AgentIsValid(AGENT));
        } else if (c.id == 33) {
            EXPECT_FALSE(AgentIsValid(AGENT));
            EXPECT_EQ(AgentGetDef(AGENT, &agentDef, &object), 0);
        }
    }
    // Nothing dropped, and the server's check word matched.
    EXPECT_EQ(log.Lines().size(), 0u);
    // The codes are compared as a sequence, so a missing, repeated or misplaced notification fails
    // too.
    std::vector<uint32_t> codes;
    for (const AgentNotification& n : s_delivered) {
        codes.push_back(n.code);
        EXPECT_EQ(n.targetAgent, AGENT);
        if (n.code == NOTIFY_VALUE) {
            EXPECT_EQ(n.value, 0xFEEDF00Du);
        }
    }
    EXPECT_EQ(codes, (std::vector<uint32_t>{NOTIFY_CREATE, NOTIFY_ROTATE_STOPPED,
                                            NOTIFY_MOVE_STOPPED, NOTIFY_TEAM, NOTIFY_VALUE,
                                            NOTIFY_DESTROY}));

    // The stall reports: one 10 when the server's clock stalls, one 11 when
    // its next clock message has come.
    EXPECT_TRUE(ClientSent().empty());
    // Enough time without a clock message for the agents to report the stall. The second update of
    // the same length must send nothing, as the stall is already reported.
    AgentUpdate(1300);
    const std::vector<uint8_t> stalled(s_agentSend10, s_agentSend10 + sizeof(s_agentSend10));
    const std::vector<uint8_t> resumed(s_agentSend11, s_agentSend11 + sizeof(s_agentSend11));
    EXPECT_EQ(ClientSent(), stalled);
    AgentUpdate(1300);
    EXPECT_TRUE(ClientSent().empty());
    ServerSends(CaseOf(30));
    // The resumed report is sent by the update after the clock message, so a short one is enough.
    AgentUpdate(16);
    EXPECT_EQ(ClientSent(), resumed);
}

}  // namespace
