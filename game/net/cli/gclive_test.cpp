// The server connections over real sockets against the test server
// (tools/peers/gcpeer.py), which the test runner starts: CTest's
// game_net_cli_live runs these cases through tools/peers/withpeers.py, which
// passes "PORT REFUSED_PORT" as VH_PEER_GC. Auth and game connections share
// the peer's port; the play request's first value (word 3 of the game
// hello) chooses the peer's script.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/os/exe.h"
#include "base/os/osalloc.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msgconn.h"
#include "testsupport/logcapture.h"

namespace {

std::vector<gctest::Posted>& s_gclivePosted = gctest::PostedList();

// Posts from the socket and lookup threads wake the test thread, which alone
// drains the queue.
struct GclivePostSignal {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned posts = 0;
};
GclivePostSignal* const s_gcliveSignal = new GclivePostSignal;  // outlives late socket-thread calls

bool GcliveSignalledPost(EventContext* context, uint32_t tag, uint32_t code, const void* data,
                   uint32_t bytes) {
    const bool posted = EventPostMessage(context, tag, code, data, bytes);
    std::lock_guard<std::mutex> lock(s_gcliveSignal->mutex);
    ++s_gcliveSignal->posts;
    s_gcliveSignal->changed.notify_all();
    return posted;
}

// The auth host name's lookup goes to the peer without the machine's resolver.
unsigned s_peerPort;
void LookupToPeer(uint32_t* lookupId, AddrLookupProc proc, const wchar_t*, uint32_t port,
                  void* param) {
    AddrLookup(lookupId, proc, L"127.0.0.1", port, param);
}

uint32_t s_frames;
uint32_t FakeFrames() {
    return s_frames;
}

constexpr auto GCLIVE_HANDOFF = std::chrono::seconds(60);

class GcLiveTest : public evtest::EventTest {
protected:
    static void SetUpTestSuite() {
        GcAuthRegister();
        GcGameRegister();
    }
    static void TearDownTestSuite() {
        GcAuthUnregister();
        GcGameUnregister();
    }

    void SetUp() override {
        const char* text = std::getenv("VH_PEER_GC");
        if (!text)
            GTEST_SKIP() << "needs the test server: run through CTest (game_net_cli_live)";
        char* end = nullptr;
        m_port = (unsigned)std::strtoul(text, &end, 10);
        m_refused = (unsigned)std::strtoul(end, nullptr, 10);
        s_peerPort = m_port;
        EventTest::SetUp();
        static const GcConnTestHooks hooks = {nullptr, nullptr, nullptr, nullptr, LookupToPeer,
                                              nullptr, nullptr, GcliveSignalledPost};
        GcConnSetTestHooks(&hooks);
        const GcGameTestHooks gameHooks = {FakeFrames};
        GcGameSetTestHooks(&gameHooks);
        m_context = std::make_unique<evtest::BareContext>();
        m_context->SetClock(1000);
        EventRegisterHandler(EVENT_MESSAGE, gctest::RecordMessage, 5);
        GcSrvInit();
        GcConnInit(m_context->Get(), m_port);
        GcGameClearLatency();
        IGcApiReset();
        s_gclivePosted.clear();
        m_live = true;
    }
    void TearDown() override {
        if (!m_live)
            return;
        // Everything still open closes, and every record is handled.
        GcSrvDisconnectAll();
        WaitFor([] { return GcSrvGetLinkCount() == 0; });
        GcConnShutdown();
        GcConnWaitIdle();
        Drain();
        EXPECT_EQ(GcSrvGetLinkCount(), 0u);
        IGcConnReset();
        GcConnSetTestHooks(nullptr);
        GcGameSetTestHooks(nullptr);
        IGcApiReset();
        m_context.reset();
        EventTest::TearDown();
    }

    // Handles the queued records, then sends what the handlers queued (the
    // client connection API's tick flushes the send queue; the event clock
    // stands still here).
    void Drain() {
        for (int pass = 0; pass < 3; ++pass)
            EventContextDrainQueue(m_context->Get(), false);
        MsgQueueFlush(GcApiGetSendQueue());
    }
    // Handles records as they come until done() holds; false after a long
    // silence.
    template <typename Done>
    bool WaitFor(Done done) {
        for (;;) {
            unsigned seen;
            {
                std::lock_guard<std::mutex> lock(s_gcliveSignal->mutex);
                seen = s_gcliveSignal->posts;
            }
            Drain();
            if (done())
                return true;
            std::unique_lock<std::mutex> lock(s_gcliveSignal->mutex);
            if (!s_gcliveSignal->changed.wait_for(lock, GCLIVE_HANDOFF, [&] { return s_gcliveSignal->posts != seen; })) {
                ADD_FAILURE() << "no server event for " << GCLIVE_HANDOFF.count() << " s";
                return false;
            }
        }
    }
    // The first record of code since the last Take, once it came.
    const gctest::Posted* Find(uint32_t code) {
        for (const gctest::Posted& p : s_gclivePosted)
            if (p.code == code)
                return &p;
        return nullptr;
    }
    bool WaitForCode(uint32_t code) {
        return WaitFor([&] { return Find(code) != nullptr; });
    }

    // The play request for a script of the peer (its values a, b and c):
    // the key exchange completes it (what the script sends first may
    // already have ended the connection).
    void Play(uint32_t script, uint32_t arg1 = 0, uint32_t arg2 = 0) {
        const ExeAddress address = gctest::Address(L"127.0.0.1:1");  // the port is replaced
        GcApiPlay(script, arg1, &address, arg2, 0, 0);
        ASSERT_TRUE(WaitForCode(GC_RESULT_PLAY));
        EXPECT_EQ(gctest::LoadU32(Find(GC_RESULT_PLAY)->data.data()), 0u);
    }
    uint32_t ClosedError() {
        EXPECT_TRUE(WaitForCode(GC_CODE_GAME_CLOSED));
        const gctest::Posted* p = Find(GC_CODE_GAME_CLOSED);
        return p && p->data.size() == 4 ? gctest::LoadU32(p->data.data()) : 0xFFFFFFFF;
    }

    unsigned m_port = 0;
    unsigned m_refused = 0;
    bool m_live = false;
    std::unique_ptr<evtest::BareContext> m_context;
};

TEST_F(GcLiveTest, AuthHelloAndTheConnectionsRecords) {
    const std::wstring server = L"127.0.0.1:" + std::to_wstring(m_port);
    GcApiSetAuthServer(server.c_str());
    GcConnStartAuth(0, nullptr);
    ASSERT_TRUE(WaitForCode(GC_EVENT_DATA));
    const gctest::Posted* connected = Find(GC_EVENT_CONNECTED);
    ASSERT_NE(connected, nullptr);
    ASSERT_EQ(connected->data.size(), 60u);
    GcConnectRecord record;
    memcpy(&record, connected->data.data(), 60);
    EXPECT_EQ(record.protocol, GC_PROTOCOL_AUTH);
    EXPECT_EQ(AddrGetPort(&record.address), m_port);
    // The peer sent the hello back as it came.
    ASSERT_TRUE(WaitFor([&] {
        size_t bytes = 0;
        for (const gctest::Posted& p : s_gclivePosted)
            bytes += p.code == GC_EVENT_DATA ? p.data.size() : 0;
        return bytes >= 16;
    }));
    std::vector<uint8_t> echoed;
    for (const gctest::Posted& p : s_gclivePosted) {
        if (p.code == GC_EVENT_DATA) {
            EXPECT_EQ(p.tag, record.connectionId);
            echoed.insert(echoed.end(), p.data.begin(), p.data.end());
        }
    }
    const std::vector<uint8_t> hello = {0x00, 0x04, 0x0C, 0x00, 0xA6, 0x91, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(echoed, hello);
    // The echo is no key reply: the auth connection closes the socket; code
    // 6, then 7 after it, and the link goes.
    ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    const gctest::Posted* closed = Find(GC_EVENT_CLOSED);
    const gctest::Posted* release = Find(GC_EVENT_RELEASE);
    ASSERT_NE(closed, nullptr);
    ASSERT_NE(release, nullptr);
    EXPECT_LT(closed, release);
    EXPECT_EQ(GcConnGetAuthProgress(), 58);
}

TEST_F(GcLiveTest, LookupThenConnect) {
    const ExeAddress cached = gctest::Address(L"127.0.0.2");
    GcConnStartAuth(0, &cached);
    ASSERT_TRUE(WaitForCode(GC_EVENT_LOOKUP_DONE));
    ASSERT_TRUE(WaitForCode(GC_EVENT_CONNECTED));
}

TEST_F(GcLiveTest, RefusedPortRetriesAndReportsTheFailure) {
    struct Case {
        uint32_t protocol;
        const wchar_t* line;
        unsigned retries;
    };
    const Case cases[] = {{GC_PROTOCOL_AUTH, L"Retrying auth server connection", 1},
                          {GC_PROTOCOL_GAME, L"Retrying game server connection", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        s_gclivePosted.clear();
        vhtest::LogCapture log;
        GcConnInit(m_context->Get(), m_refused);
        if (c.protocol == GC_PROTOCOL_AUTH) {
            const std::wstring server = L"127.0.0.1:" + std::to_wstring(m_refused);
            GcApiSetAuthServer(server.c_str());
            GcConnStartAuth(0, nullptr);
        } else {
            const ExeAddress address = gctest::Address(L"127.0.0.1");
            GcApiPlay(1, 2, &address, 3, 4, 5);
        }
        ASSERT_TRUE(WaitForCode(GC_EVENT_CONNECT_FAILED));
        EXPECT_EQ(gctest::LoadU32(Find(GC_EVENT_CONNECT_FAILED)->data.data()), c.protocol);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, c.line), c.retries);
        if (c.protocol == GC_PROTOCOL_AUTH) {
            EXPECT_EQ(GcConnGetAuthProgress(), 58);
        } else {
            // The refused play request ends with 5 and its own values.
            ASSERT_TRUE(WaitForCode(GC_RESULT_PLAY));
            const std::vector<uint8_t>& played = Find(GC_RESULT_PLAY)->data;
            ASSERT_EQ(played.size(), 48u);
            EXPECT_EQ(gctest::LoadU32(played.data()), GC_ERROR_PLAY_CONNECT);
            EXPECT_EQ(gctest::LoadU32(played.data() + 4), 1u);
            EXPECT_EQ(gctest::LoadU32(played.data() + 44), 5u);
            EXPECT_EQ(GcGameGetError(), GC_GAME_ERROR_CONNECT_FAILED);
            EXPECT_FALSE(GcGameIsConnecting());
            EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
        }
        IGcConnReset();
    }
}

TEST_F(GcLiveTest, PingLatencyTextAndReason) {
    // Ping: the answer is 1000 / frames; the peer sends it back as latency.
    s_frames = 50;
    Play(1);
    ASSERT_TRUE(WaitForCode(GC_CODE_LATENCY));
    uint32_t latest = 0;
    uint32_t average = 0;
    GcApiGetPing(&latest, &average);
    EXPECT_EQ(latest, 20u);
    EXPECT_EQ(average, 20u);
    GcGameDisconnect();
    GcConnDisconnect(GC_PROTOCOL_GAME);
    EXPECT_EQ(ClosedError(), GC_GAME_ERROR_CLOSED);
    ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));

    s_gclivePosted.clear();
    Play(3, 5, 6);
    ASSERT_TRUE(WaitForCode(GC_CODE_SERVER_TEXT));
    GcServerText text;
    ASSERT_EQ(Find(GC_CODE_SERVER_TEXT)->data.size(), sizeof(text));
    memcpy(&text, Find(GC_CODE_SERVER_TEXT)->data.data(), sizeof(text));
    EXPECT_EQ(text.a, 5u);
    EXPECT_EQ(text.b, 6u);
    EXPECT_EQ(std::wstring(text.text1), L"hello");
    EXPECT_EQ(std::wstring(text.text2), L"world");
    GcConnDisconnect(GC_PROTOCOL_GAME);
    EXPECT_EQ(ClosedError(), GC_GAME_ERROR_LOST);
    ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));

    // A reason, then the server closes: the close carries the reason.
    s_gclivePosted.clear();
    Play(2, 1234);
    EXPECT_EQ(ClosedError(), 1234u);
}

TEST_F(GcLiveTest, GoodbyeReachesTheServer) {
    Play(4);
    GcGameDisconnect();
    // The peer closes when the goodbye arrived, long before the 4-second timer.
    EXPECT_EQ(ClosedError(), GC_GAME_ERROR_CLOSED);
}

// A hostile game server: every receive row truncated, oversized and with a
// broken id word, and unknown ids. Each ends the connection (the decoding
// errors with the message layer's line) and code 31 reports it.
TEST_F(GcLiveTest, BrokenGameMessagesEndTheConnection) {
    struct Case {
        uint32_t kind;  // 0 truncated, 1 oversized, 2 id with bit 15, 3 unknown id
        uint32_t row;   // or the id for kind 3
        uint32_t error;
    };
    std::vector<Case> cases;
    for (uint32_t row : {10u, 11u, 12u, 13u, 14u}) {
        cases.push_back({0, row, GC_GAME_ERROR_LOST});
        // The reason of an oversized 11 arrived whole before the extra bytes.
        cases.push_back({1, row, row == 11 ? 55u : GC_GAME_ERROR_LOST});
        cases.push_back({2, row, GC_GAME_ERROR_LOST});
    }
    for (uint32_t id : {0u, 9u, 15u, 0x7FFFu})
        cases.push_back({3, id, GC_GAME_ERROR_LOST});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", row " << c.row);
        s_gclivePosted.clear();
        vhtest::LogCapture log;
        Play(5, c.kind, c.row);
        EXPECT_EQ(ClosedError(), c.error);
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
        EXPECT_EQ(log.Count(LOG_WARNING, L"MsgConn: protocol 0, message "), c.kind ? 1u : 0u);
        EXPECT_EQ(GcGameGetConnection(), nullptr);
    }
}

// Random damage from the peer's seeds: whatever arrives, the connection
// ends, code 31 reports it and nothing is left, memory included.
// VH_GC_HOSTILE_ROUNDS sets the number of rounds (tools/peers/gchostile.sh runs
// many).
//
// The memory check: a connection's buffers have fixed sizes (the socket's
// 2920-byte receive buffer and 36 KB staging buffer, the message
// connection's 1460-byte send buffer and its receive buffer of the largest
// message plus 3) and a round's peer sends a few KB at most, so a round's
// peak lies some 49-53 KB above where the first round left the bytes in use,
// and a finished round within ±3 KB of it (what lives on, such as the record
// list's capacity). GCLIVE_PEAK_CAP fails a buffer sized by a damaged length (a
// 16-bit count of 2-byte items is already 128 KiB); GCLIVE_GROWTH_CAP fails a
// socket or a message connection (each some 3 KB beside the socket's
// staging buffer) left behind per round within a dozen rounds, and any
// smaller leak in the long runs.
constexpr size_t GCLIVE_PEAK_CAP = 64 << 10;
constexpr size_t GCLIVE_GROWTH_CAP = 32 << 10;

TEST_F(GcLiveTest, RandomlyDamagedGameMessages) {
    const char* text = std::getenv("VH_GC_HOSTILE_ROUNDS");
    const unsigned rounds = text ? (unsigned)std::strtoul(text, nullptr, 10) : 40;
    const unsigned first = (unsigned)std::strtoul(
        std::getenv("VH_GC_HOSTILE_SEED") ? std::getenv("VH_GC_HOSTILE_SEED") : "1", nullptr, 10);
    size_t settled = 0;  // the bytes in use after the first round
    for (unsigned seed = first; seed < first + rounds; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        s_gclivePosted.clear();
        {
            vhtest::LogCapture log;
            Play(6, seed);
            EXPECT_NE(ClosedError(), 0u);
            ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
            EXPECT_LE(log.Count(LOG_WARNING, L"MsgConn: protocol 0, message "), 1u);
            EXPECT_EQ(GcGameGetConnection(), nullptr);
        }
        // The first round sets up what lives on (the first connection's
        // one-time state, the log's and the record list's buffers).
        const size_t inUse = MemGetBytesInUse();
        const size_t peak = MemTakePeakBytesInUse();
        if (seed == first) {
            settled = inUse;
            continue;
        }
        ASSERT_LE(peak, settled + GCLIVE_PEAK_CAP) << "peak bytes in use above the first round's end";
        ASSERT_LE(inUse, settled + GCLIVE_GROWTH_CAP) << "bytes in use grew since the first round";
    }
}

// Shut-down while connects and a lookup are pending ends with nothing left.
TEST_F(GcLiveTest, ShutdownWithConnectsAndLookupsPending) {
    GcConnStartAuth(0, nullptr);
    const uint32_t hello[16] = {0x000C0500, 4};
    const ExeAddress address = gctest::Address(L"127.0.0.1");
    GcConnConnectGame(&address, hello, sizeof(hello));
    GcConnConnectGame(&address, hello, sizeof(hello));
    // The shut-down order of the client: nothing is posted after
    // GcConnShutdown; what was queued before is handled, every link is
    // destroyed (giving back its reference), and then the records go.
    GcConnShutdown();
    Drain();
    GcSrvDestroyAll();
    GcConnWaitIdle();
    s_gclivePosted.clear();
    Drain();
    EXPECT_TRUE(s_gclivePosted.empty());
    EXPECT_EQ(GcSrvGetLinkCount(), 0u);
}

}  // namespace
