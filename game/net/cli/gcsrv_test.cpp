#include "game/net/cli/gcsrv.h"

#include <memory>

#include "engine/agent/agent.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgconn.h"
#include "testsupport/logcapture.h"

namespace {

using gctest::FakeNet;
std::vector<gctest::Posted>& s_gcsrvPosted = gctest::PostedList();

std::vector<uint8_t> s_gcsrvSent;  // what the game connection sent, enciphered
int GcsrvCaptureSend(ExeSocket*, const void* data, uint32_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    s_gcsrvSent.insert(s_gcsrvSent.end(), p, p + bytes);
    return 1;
}
std::vector<int> s_nagle;
void RecordNagle(ExeSocket*, int on) {
    s_nagle.push_back(on);
}
uint32_t s_gcsrvFrames;
uint32_t GcsrvFakeFrames() {
    return s_gcsrvFrames;
}

class GcGameTest : public evtest::EventTest {
protected:
    static void SetUpTestSuite() { GcGameRegister(); }
    static void TearDownTestSuite() { GcGameUnregister(); }

    void SetUp() override {
        EventTest::SetUp();
        FakeNet::Reset();
        FakeNet::Install();
        const MsgTestHooks msgHooks = {GcsrvCaptureSend, nullptr, RecordNagle};
        MsgSetTestHooks(&msgHooks);
        const GcGameTestHooks gameHooks = {GcsrvFakeFrames};
        GcGameSetTestHooks(&gameHooks);
        m_context = std::make_unique<evtest::BareContext>();
        m_context->SetClock(1000);
        EventRegisterHandler(EVENT_MESSAGE, gctest::RecordMessage, 5);
        GcSrvInit();
        GcConnInit(m_context->Get(), 6112);
        GcGameClearLatency();
        IGcApiReset();
        s_gcsrvPosted.clear();
        s_gcsrvSent.clear();
        s_nagle.clear();
        s_gcsrvFrames = 0;
    }
    void TearDown() override {
        GcSrvDestroyAll();
        GcConnShutdown();
        IGcConnReset();
        GcConnSetTestHooks(nullptr);
        MsgSetTestHooks(nullptr);
        GcGameSetTestHooks(nullptr);
        IGcApiReset();
        m_context.reset();
        EventTest::TearDown();
    }

    std::vector<gctest::Posted> Drain() {
        std::vector<gctest::Posted> all;
        // Records the router posts itself (code 7) come in a later pass.
        for (int pass = 0; pass < 3; ++pass) {
            EventContextDrainQueue(m_context->Get(), false);
            all.insert(all.end(), s_gcsrvPosted.begin(), s_gcsrvPosted.end());
            s_gcsrvPosted.clear();
        }
        for (const gctest::Posted& p : all) {
            if (p.code == GC_EVENT_CONNECTED || p.code == GC_EVENT_DATA || p.code == GC_EVENT_CLOSED)
                m_live.push_back(p);
        }
        return all;
    }
    // The errors of the play results (code 30) among posted.
    static std::vector<uint32_t> PlayErrors(const std::vector<gctest::Posted>& posted) {
        std::vector<uint32_t> errors;
        for (const gctest::Posted& p : posted) {
            if (p.code == GC_RESULT_PLAY) {
                EXPECT_EQ(p.data.size(), 48u);
                errors.push_back(gctest::LoadU32(p.data.data()));
            }
        }
        return errors;
    }
    static bool Has(const std::vector<gctest::Posted>& posted, uint32_t code) {
        for (const gctest::Posted& p : posted)
            if (p.code == code)
                return true;
        return false;
    }

    // The play request's connection up to the completed key exchange, which
    // completes the request (code 30, error 0).
    void Establish() {
        const ExeAddress address = gctest::Address(L"10.0.0.9:9000");
        GcApiPlay(1, 2, &address, 3, 4, 5);
        EXPECT_TRUE(GcGameIsConnecting());
        ASSERT_EQ(FakeNet::connects.size(), 1u);
        ASSERT_EQ(FakeNet::connects[0].hello.size(), 64u);
        EXPECT_EQ(gctest::LoadU32(FakeNet::connects[0].hello.data()), GC_GAME_HELLO_TAG);
        ASSERT_EQ(FakeNet::Connected(0, m_socket), 1);
        Drain();
        MsgConn* mc = GcGameGetConnection();
        ASSERT_NE(mc, nullptr);
        ASSERT_EQ(s_gcsrvSent.size() > 2 && s_gcsrvSent[0] == 0, true);  // the public value
        s_gcsrvSent.clear();
        // A key reply with a zero body: the stream key is the agreed value.
        IMsgCipherInit(&m_server, 20, IMsgConnGetAgreed(mc));
        m_client = m_server;
        std::vector<uint8_t> reply(22, 0);
        reply[0] = 1;
        reply[1] = 22;
        FakeNet::Data(0, m_socket, reply);
        EXPECT_EQ(PlayErrors(Drain()), std::vector<uint32_t>{0});
        EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
        EXPECT_FALSE(GcGameIsConnecting());
        EXPECT_EQ(s_nagle, std::vector<int>{0});
        EXPECT_EQ(AgentGetTrackerSink(), mc);
    }
    // The server sends clear bytes.
    void ServerSends(const std::vector<uint8_t>& clear) {
        std::vector<uint8_t> wire(clear.size());
        IMsgCipherProcess(&m_server, (unsigned)clear.size(), clear.data(), wire.data());
        FakeNet::Data(0, m_socket, wire);
    }
    // What the client sent since the last call, deciphered.
    std::vector<uint8_t> ClientSent() {
        MsgConn* mc = GcGameGetConnection();
        if (mc)
            MsgConnFlush(mc);
        std::vector<uint8_t> clear(s_gcsrvSent.size());
        IMsgCipherProcess(&m_client, (unsigned)s_gcsrvSent.size(), s_gcsrvSent.data(), clear.data());
        s_gcsrvSent.clear();
        return clear;
    }
    void Close() {
        FakeNet::Closed(0, m_socket);
    }

    ExeSocket* const m_socket = FakeNet::SocketOf(1);
    MsgCipher m_server;
    MsgCipher m_client;
    std::unique_ptr<evtest::BareContext> m_context;
    // The socket thread's records (connect, data, close) drained so far.
    std::vector<gctest::Posted> m_live;
};

TEST_F(GcGameTest, KeyExchangeEstablishesAndCloseReportsLost) {
    Establish();
    EXPECT_EQ(GcSrvGetLinkCount(), 1u);
    Close();
    const std::vector<gctest::Posted> posted = Drain();
    ASSERT_TRUE(Has(posted, GC_CODE_GAME_CLOSED));
    for (const gctest::Posted& p : posted) {
        if (p.code == GC_CODE_GAME_CLOSED) {
            EXPECT_EQ(gctest::LoadU32(p.data.data()), GC_GAME_ERROR_LOST);
        }
    }
    EXPECT_TRUE(Has(posted, GC_EVENT_RELEASE));
    EXPECT_EQ(GcSrvGetLinkCount(), 0u);
    EXPECT_EQ(GcGameGetConnection(), nullptr);
    EXPECT_EQ(AgentGetTrackerSink(), nullptr);
    EXPECT_EQ(FakeNet::deletes, std::vector<ExeSocket*>{m_socket});
}

// The client's own disconnect at shut-down is not a lost connection: the
// close that follows reaches no procedure, and the destroy frees the link.
TEST_F(GcGameTest, CloseAfterDisconnectAllIsNotReportedLost) {
    Establish();
    GcSrvDisconnectAll();
    Close();
    const std::vector<gctest::Posted> posted = Drain();
    EXPECT_FALSE(Has(posted, GC_CODE_GAME_CLOSED));
    EXPECT_TRUE(Has(posted, GC_EVENT_RELEASE));
    EXPECT_EQ(GcSrvGetLinkCount(), 0u);
    EXPECT_EQ(GcGameGetConnection(), nullptr);
}

TEST_F(GcGameTest, PingIsAnsweredWithTheFrameTime) {
    Establish();
    const struct {
        uint32_t frames;
        uint32_t answer;
    } cases[] = {{0, 40}, {1, 1000}, {25, 40}, {60, 16}, {1001, 0}};
    for (const auto& c : cases) {
        s_gcsrvFrames = c.frames;
        ServerSends({12, 0});
        Drain();
        const std::vector<uint8_t> sent = ClientSent();
        ASSERT_EQ(sent.size(), 6u);
        EXPECT_EQ(sent[0] | ((sent[1] & 0x7F) << 8), 9);
        EXPECT_EQ(gctest::LoadU32(sent.data() + 2), c.answer) << c.frames << " frames";
    }
    Close();
    Drain();
}

TEST_F(GcGameTest, LatencyValuesAndTheirAverage) {
    Establish();
    for (uint32_t ms : {100u, 5000u, 5001u, 200u}) {
        std::vector<uint8_t> msg = {13, 0, (uint8_t)ms, (uint8_t)(ms >> 8), 0, 0};
        ServerSends(msg);
        const std::vector<gctest::Posted> posted = Drain();
        EXPECT_TRUE(Has(posted, GC_CODE_LATENCY)) << ms;
    }
    uint32_t latest = 0;
    uint32_t average = 0;
    GcApiGetPing(&latest, &average);
    EXPECT_EQ(latest, 200u);
    EXPECT_EQ(average, (200u + 5000u + 100u) / 3);
    GcGameClearLatency();
    GcApiGetPing(&latest, &average);
    EXPECT_EQ(latest, 0u);
    EXPECT_EQ(average, 0u);
    Close();
    Drain();
}

TEST_F(GcGameTest, ServerReasonIsTheErrorOfTheClose) {
    Establish();
    ServerSends({11, 0, 42, 0, 0, 0});
    Drain();
    EXPECT_EQ(GcGameGetError(), 42u);
    Close();
    const std::vector<gctest::Posted> posted = Drain();
    bool seen = false;
    for (const gctest::Posted& p : posted) {
        if (p.code == GC_CODE_GAME_CLOSED) {
            seen = true;
            EXPECT_EQ(gctest::LoadU32(p.data.data()), 42u);
        }
    }
    EXPECT_TRUE(seen);
}

TEST_F(GcGameTest, ServerTextBecomesCode46) {
    Establish();
    std::vector<uint8_t> msg = {14, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 'h', 0, 'i', 0, 0, 0};
    ServerSends(msg);
    const std::vector<gctest::Posted> posted = Drain();
    bool seen = false;
    for (const gctest::Posted& p : posted) {
        if (p.code != GC_CODE_SERVER_TEXT)
            continue;
        seen = true;
        ASSERT_EQ(p.data.size(), 2056u);
        GcServerText text;
        memcpy(&text, p.data.data(), sizeof(text));
        EXPECT_EQ(text.a, 1u);
        EXPECT_EQ(text.b, 2u);
        EXPECT_EQ(std::wstring(text.text1), L"hi");
        EXPECT_EQ(std::wstring(text.text2), L"");
    }
    EXPECT_TRUE(seen);
    Close();
    Drain();
}

TEST_F(GcGameTest, GoodbyeOnceAndOneTimer) {
    Establish();
    GcGameDisconnect();
    GcGameDisconnect();
    EXPECT_EQ(GcGameGetError(), GC_GAME_ERROR_CLOSED);
    const std::vector<uint8_t> sent = ClientSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], 8);
    EXPECT_TRUE(FakeNet::disconnects.empty());
    // Four seconds of event time later the socket is disconnected, once.
    const uint32_t elapsed = 4000;
    EventDispatch(m_context->Get(), EVENT_ELAPSED, 4, &elapsed, false, true);
    EventDispatch(m_context->Get(), EVENT_UPDATE, 4, &elapsed, false, true);
    EXPECT_EQ(FakeNet::disconnects, std::vector<ExeSocket*>{m_socket});
    Close();
    const std::vector<gctest::Posted> posted = Drain();
    for (const gctest::Posted& p : posted) {
        if (p.code == GC_CODE_GAME_CLOSED) {
            EXPECT_EQ(gctest::LoadU32(p.data.data()), GC_GAME_ERROR_CLOSED);
        }
    }
}

// A play request while the game connection is up (the next map's server):
// the old connection says goodbye and the new one is made once the old one
// is gone, whether the server closes it or the goodbye timer does. Its
// close reports the client's own error 1, not a loss, and the new request
// completes with 0; the old timer does not end the new connection.
TEST_F(GcGameTest, PlayWhileUpReplacesTheConnection) {
    for (const bool serverCloses : {true, false}) {
        SCOPED_TRACE(serverCloses ? "the server closes" : "the goodbye timer closes");
        FakeNet::Reset();
        s_nagle.clear();
        Establish();
        const ExeAddress next = gctest::Address(L"10.0.0.10:9000");
        GcApiPlay(6, 7, &next, 8, 9, 10);
        const std::vector<uint8_t> sent = ClientSent();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], 8) << "goodbye";
        EXPECT_EQ(FakeNet::connects.size(), 1u) << "a second game socket while the first is there";
        const uint32_t elapsed = 4000;
        if (!serverCloses) {
            EventDispatch(m_context->Get(), EVENT_ELAPSED, 4, &elapsed, false, true);
            EventDispatch(m_context->Get(), EVENT_UPDATE, 4, &elapsed, false, true);
            EXPECT_EQ(FakeNet::disconnects, std::vector<ExeSocket*>{m_socket});
        }
        Close();
        std::vector<gctest::Posted> posted = Drain();
        std::vector<uint32_t> closed;
        for (const gctest::Posted& p : posted)
            if (p.code == GC_CODE_GAME_CLOSED)
                closed.push_back(gctest::LoadU32(p.data.data()));
        EXPECT_EQ(closed, std::vector<uint32_t>{GC_GAME_ERROR_CLOSED});
        EXPECT_TRUE(PlayErrors(posted).empty());
        ASSERT_EQ(FakeNet::connects.size(), 2u);
        EXPECT_EQ(FakeNet::connects[1].address.address, next.address);
        ExeSocket* const second = FakeNet::SocketOf(2);
        ASSERT_EQ(FakeNet::Connected(1, second), 1);
        Drain();
        MsgConn* mc = GcGameGetConnection();
        ASSERT_NE(mc, nullptr);
        IMsgCipherInit(&m_server, 20, IMsgConnGetAgreed(mc));
        std::vector<uint8_t> reply(22, 0);
        reply[0] = 1;
        reply[1] = 22;
        FakeNet::Data(1, second, reply);
        posted = Drain();
        EXPECT_EQ(PlayErrors(posted), std::vector<uint32_t>{0});
        EXPECT_FALSE(Has(posted, GC_CODE_GAME_CLOSED));
        EXPECT_EQ(GcGameGetError(), GC_GAME_ERROR_NONE);
        // Four more seconds: no timer is left to end the new connection.
        const size_t disconnects = FakeNet::disconnects.size();
        EventDispatch(m_context->Get(), EVENT_ELAPSED, 4, &elapsed, false, true);
        EventDispatch(m_context->Get(), EVENT_UPDATE, 4, &elapsed, false, true);
        EXPECT_EQ(FakeNet::disconnects.size(), disconnects);
        EXPECT_EQ(GcGameGetConnection(), mc);
        FakeNet::Closed(1, second);
        Drain();
        EXPECT_EQ(GcSrvGetLinkCount(), 0u);
        IGcConnReset();
    }
}

TEST_F(GcGameTest, GoodbyeWithoutConnectionDisconnectsAtOnce) {
    const ExeAddress address = gctest::Address(L"10.0.0.9");
    GcApiPlay(0, 0, &address, 0, 0, 0);
    GcGameDisconnect();
    EXPECT_EQ(FakeNet::cancels, std::vector<uint32_t>{FakeNet::connects[0].socketId});
    // The cancelled connect fails for good: no code 31 (never up).
    FakeNet::Failed(0);
    FakeNet::Failed(1);
    FakeNet::Failed(2);
    const std::vector<gctest::Posted> posted = Drain();
    EXPECT_TRUE(Has(posted, GC_EVENT_CONNECT_FAILED));
    EXPECT_FALSE(Has(posted, GC_CODE_GAME_CLOSED));
    EXPECT_EQ(GcGameGetError(), GC_GAME_ERROR_CLOSED);
    EXPECT_FALSE(GcGameIsConnecting());
    // The play request ends as closed by the client.
    EXPECT_EQ(PlayErrors(posted), std::vector<uint32_t>{GC_ERROR_CANCELLED});
}

TEST_F(GcGameTest, KeyExchangeNobodyWaitsForIsRefused) {
    const ExeAddress address = gctest::Address(L"10.0.0.9");
    GcGameConnect(6, &address, 0, nullptr);  // no transaction 6 waits
    FakeNet::Connected(0, m_socket);
    Drain();
    ASSERT_NE(GcGameGetConnection(), nullptr);
    IMsgCipherInit(&m_server, 20, IMsgConnGetAgreed(GcGameGetConnection()));
    std::vector<uint8_t> reply(22, 0);
    reply[0] = 1;
    reply[1] = 22;
    FakeNet::Data(0, m_socket, reply);
    Drain();
    EXPECT_EQ(FakeNet::disconnects, std::vector<ExeSocket*>{m_socket});
    Close();
    const std::vector<gctest::Posted> posted = Drain();
    EXPECT_FALSE(Has(posted, GC_CODE_GAME_CLOSED));
    EXPECT_EQ(GcGameGetError(), GC_GAME_ERROR_LOST);
}

// What a hostile game server may send: each breaks the connection with the
// message layer's log line; the close then reports error 7.
TEST_F(GcGameTest, BrokenGameMessagesCloseTheConnection) {
    const std::vector<std::vector<uint8_t>> cases = {
        {0, 0},                                   // no row
        {9, 0},                                   // a send-only id
        {15, 0},                                  // beyond the table
        {0xFF, 0x7F},                             // far beyond
        {14, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 1},    // a text of 256 characters
        {14, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0xFF, 0xFF},  // second text too long
    };
    for (const std::vector<uint8_t>& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << (int)c[0]);
        FakeNet::Reset();
        s_nagle.clear();
        vhtest::LogCapture log;
        Establish();
        ServerSends(c);
        Drain();
        EXPECT_EQ(log.Count(LOG_WARNING, L"MsgConn: protocol 0, message "), 1u);
        EXPECT_EQ(FakeNet::disconnects, std::vector<ExeSocket*>{m_socket});
        Close();
        const std::vector<gctest::Posted> posted = Drain();
        bool seen = false;
        for (const gctest::Posted& p : posted) {
            if (p.code == GC_CODE_GAME_CLOSED) {
                seen = true;
                EXPECT_EQ(gctest::LoadU32(p.data.data()), GC_GAME_ERROR_LOST);
            }
        }
        EXPECT_TRUE(seen);
        EXPECT_EQ(GcSrvGetLinkCount(), 0u);
        IGcConnReset();
    }
}

// Playback: the records of a live game connection, replayed from the
// record file, make links with no socket and no connection reference, and
// their data still reaches the game protocol: the key exchange completes
// the play request again, a latency value arrives, the close reports the
// connection lost; no socket is made, sent on, closed or released.
TEST_F(GcGameTest, RecordedLinksPlayBack) {
    Establish();
    const std::vector<uint8_t> latency = {13, 0, 0x2C, 0x01, 0, 0};  // 300 ms
    ServerSends(latency);
    Drain();
    Close();
    Drain();
    // The records the socket thread posted, as the recorder kept them: every
    // connect, data and close record since the play request.
    const std::vector<gctest::Posted> recorded = m_live;
    ASSERT_FALSE(recorded.empty());
    GcSrvDestroyAll();
    GcGameClearLatency();
    FakeNet::Reset();
    FakeNet::Install();
    s_gcsrvSent.clear();

    m_context->Get()->flags |= EVENT_CONTEXT_PLAYBACK;
    const ExeAddress address = gctest::Address(L"10.0.0.9:9000");
    GcApiPlay(1, 2, &address, 3, 4, 5);
    EXPECT_TRUE(FakeNet::connects.empty());
    std::vector<gctest::Posted> posted;
    size_t most = 0;
    for (const gctest::Posted& r : recorded) {
        std::vector<uint8_t> event(sizeof(EventMessageHead) + r.data.size());
        const EventMessageHead head = {r.code, r.tag, (uint32_t)r.data.size()};
        memcpy(event.data(), &head, sizeof(head));
        if (!r.data.empty())
            memcpy(event.data() + sizeof(head), r.data.data(), r.data.size());
        EventDispatch(m_context->Get(), EVENT_MESSAGE, (uint32_t)event.size(), event.data(), true,
                      true);
        most = std::max<size_t>(most, GcSrvGetLinkCount());
        const std::vector<gctest::Posted> more = Drain();
        posted.insert(posted.end(), more.begin(), more.end());
    }
    EXPECT_EQ(most, 1u);
    EXPECT_EQ(PlayErrors(posted), std::vector<uint32_t>{0});
    EXPECT_TRUE(Has(posted, GC_CODE_LATENCY));
    uint32_t latest = 0, average = 0;
    GcApiGetPing(&latest, &average);
    EXPECT_EQ(latest, 300u);
    bool lost = false;
    for (const gctest::Posted& p : posted)
        lost = lost || (p.code == GC_CODE_GAME_CLOSED && gctest::LoadU32(p.data.data()) == GC_GAME_ERROR_LOST);
    EXPECT_TRUE(lost);
    EXPECT_EQ(GcSrvGetLinkCount(), 0u);
    EXPECT_TRUE(FakeNet::connects.empty());
    EXPECT_TRUE(FakeNet::disconnects.empty());
    EXPECT_TRUE(FakeNet::deletes.empty());
    m_context->Get()->flags &= ~EVENT_CONTEXT_PLAYBACK;
}

// Records that name no link (a damaged record file in playback) are ignored
// with a log line.
TEST_F(GcGameTest, RecordsWithoutTheirLinkAreIgnored) {
    vhtest::LogCapture log;
    for (uint32_t code : {6u, 7u, 8u})
        EventPostMessage(m_context->Get(), 999, code, "x", 1);
    const uint32_t badProtocol = 5;
    EventPostMessage(m_context->Get(), 0, GC_EVENT_CONNECT_FAILED, &badProtocol, 4);
    EventPostMessage(m_context->Get(), 0, GC_EVENT_CONNECTED, "short", 5);
    Drain();
    EXPECT_EQ(log.Count(LOG_WARNING, L"GcSrv: "), 5u);
    EXPECT_EQ(GcSrvGetLinkCount(), 0u);
    EXPECT_GE(IGcApiTakeRunCount(), 5u);
}

}  // namespace
