/*
 * Drives the server-connection code through a fake network and checks which sockets it opens, what
 * it sends and which event-35 records it posts. A test starts a connect or lookup, then plays the
 * socket or lookup thread by calling FakeNet's Connected, Failed, Data or Closed, or the stored
 * lookup procedure. Posted() then drains the event queue and hands over the resulting records.
 * FakeNet's lists are shared by the whole fixture, and a connect is named by its index there, so
 * retries and later starts shift the indices a test must use.
 */
#include "game/net/cli/gcconn.h"

#include <algorithm>
#include <memory>

#include "base/rtl/path.h"
#include "game/net/cli/gc_test.h"
#include "testsupport/logcapture.h"

namespace {

using gctest::FakeNet;
// Bound to the list gctest hands out, so that Posted() can empty it after RecordMessage has run.
std::vector<gctest::Posted>& s_gcconnPosted = gctest::PostedList();

// Gives each test an initialised connection module, a bare event context and the fake sockets, and
// takes them down in an order that keeps the context alive until posting has stopped.
class GcConnTest : public evtest::EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        FakeNet::Reset();
        // The fakes go in before GcConnInit and before any connect, so no test reaches the real
        // network.
        FakeNet::Install();
        m_context = std::make_unique<evtest::BareContext>();
        EventRegisterHandler(EVENT_MESSAGE, gctest::RecordMessage, 5);
        GcConnInit(m_context->Get(), 6112);
        s_gcconnPosted.clear();
    }
    void TearDown() override {
        // Shut-down comes first, while the fake hooks and the context still exist: its cancels
        // must land in FakeNet, and posting must end before m_context is freed.
        // ShutdownWithConnectsAndLookupsPending has already shut down by now, so a second call has
        // to be harmless.
        GcConnShutdown();
        IGcConnReset();
        GcConnSetTestHooks(nullptr);
        m_context.reset();
        EventTest::TearDown();
    }
    // Dispatches what is queued; until this runs, a posted record has not reached RecordMessage.
    void Drain() { EventContextDrainQueue(m_context->Get(), false); }
    // Every record posted so far.
    std::vector<gctest::Posted> Posted() {
        Drain();
        std::vector<gctest::Posted> posted;
        // The swap leaves the shared list empty, so a record is returned once and a later call
        // gives only what was posted since. Calls that ignore the result use this to discard
        // records.
        posted.swap(s_gcconnPosted);
        return posted;
    }

    std::unique_ptr<evtest::BareContext> m_context;
};

TEST_F(GcConnTest, AuthConnectSendsTheHelloToTheOverrideAddress) {
    vhtest::LogCapture log;
    GcApiSetAuthServer(L"127.0.0.1:7000");
    EXPECT_EQ(log.Count(LOG_WARNING, L"AuthSrv (127.0.0.1:7000)"), 1u);
    EXPECT_TRUE(GcConnStartAuth(0, nullptr));
    EXPECT_TRUE(FakeNet::lookups.empty());
    ASSERT_EQ(FakeNet::connects.size(), 1u);
    const FakeNet::Connect& c = FakeNet::connects[0];
    EXPECT_EQ(AddrGetPort(&c.address), 7000u);
    // Bytes 4 to 7 carry the program build, low byte first: A6 91 00 00 is 0x91A6, or 37286, the
    // value checked just below. A new build number therefore changes both expectations.
    const std::vector<uint8_t> hello = {0x00, 0x04, 0x0C, 0x00, 0xA6, 0x91, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(c.hello, hello);
    EXPECT_EQ(ProgramGetBuild(), 37286u);
    EXPECT_EQ(c.sendBufferBytes, 65535u);
    EXPECT_EQ(c.receiveBufferBytes, 65535u);
    EXPECT_EQ(GcConnGetAuthProgress(), -1);
    // A second start while the connect is pending starts nothing.
    EXPECT_FALSE(GcConnStartAuth(1, nullptr));
    // Still one connect: the pending one was reused, which is also why the start returned false.
    EXPECT_EQ(FakeNet::connects.size(), 1u);
    // A text that does not parse clears the override and logs nothing.
    GcApiSetAuthServer(L"300.1.1.1");
    // The single line is the warning from the valid override; the rejected text added none.
    EXPECT_EQ(log.Lines().size(), 1u);
    // An auth connect is retried once, so it takes two failures, the first attempt and its retry,
    // to leave nothing pending.
    FakeNet::Failed(0);
    FakeNet::Failed(1);
}

// Runs the same refusal sequence for both protocols. The auth case makes 2 connects in all and the
// game case 3, and only the last failure may post a record.
TEST_F(GcConnTest, RefusedConnectsRetryAuthOnceAndGameTwice) {
    struct Case {
        uint32_t protocol;
        unsigned retries;
        const wchar_t* line;
    };
    const Case cases[] = {{GC_PROTOCOL_AUTH, 1, L"Retrying auth server connection"},
                          {GC_PROTOCOL_GAME, 2, L"Retrying game server connection"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        FakeNet::Reset();
        vhtest::LogCapture log;
        GcApiSetAuthServer(L"10.0.0.1:7000");
        const ExeAddress cached = gctest::Address(L"10.0.0.1:7000");
        if (c.protocol == GC_PROTOCOL_AUTH) {
            GcConnStartAuth(0, &cached);
        } else {
            const ExeAddress game = gctest::Address(L"10.0.0.9:9999");
            const uint8_t hello[64] = {5};
            GcConnConnectGame(&game, hello, sizeof(hello));
        }
        // Failing connect k must append connect k + 1 with the same address and hello. For the
        // game, k = 0 leaves 2 connects and k = 1 leaves 3.
        for (unsigned k = 0; k < c.retries; ++k) {
            EXPECT_EQ(FakeNet::Failed(k), 0);
            ASSERT_EQ(FakeNet::connects.size(), k + 2);
            EXPECT_EQ(memcmp(&FakeNet::connects[k + 1].address, &FakeNet::connects[0].address,
                             sizeof(ExeAddress)), 0);
            EXPECT_EQ(FakeNet::connects[k + 1].hello, FakeNet::connects[0].hello);
        }
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, c.line), c.retries);
        // Nothing is reported while a retry is still to come; the game thread hears only of the
        // final failure.
        EXPECT_TRUE(Posted().empty());
        FakeNet::Failed(c.retries);
        EXPECT_EQ(FakeNet::connects.size(), c.retries + 1);
        const std::vector<gctest::Posted> posted = Posted();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].code, GC_EVENT_CONNECT_FAILED);
        EXPECT_EQ(posted[0].tag, 0u);
        ASSERT_EQ(posted[0].data.size(), 4u);
        EXPECT_EQ(gctest::LoadU32(posted[0].data.data()), c.protocol);
        if (c.protocol == GC_PROTOCOL_GAME) {
            // The server port replaced the one given.
            EXPECT_EQ(AddrGetPort(&FakeNet::connects[0].address), 6112u);
        } else {
            // The override address stays known after the failure, so progress reads 58 and not 26.
            EXPECT_EQ(GcConnGetAuthProgress(), 58);
        }
        // Clears what this case left behind before the next protocol runs. The context from SetUp
        // has to stay in use, since the game case still expects its record to be posted.
        IGcConnReset();
    }
}

TEST_F(GcConnTest, SocketEventsBecomeRecords) {
    GcApiSetAuthServer(L"127.0.0.1:7000");
    GcConnStartAuth(0, nullptr);
    ExeSocket* socket = FakeNet::SocketOf(1);
    EXPECT_EQ(FakeNet::Connected(0, socket), 1);
    // Progress is -1 for a connected auth link too, not just a pending one; it turns to 58 only
    // after the close further down.
    EXPECT_EQ(GcConnGetAuthProgress(), -1);
    std::vector<gctest::Posted> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].code, GC_EVENT_CONNECTED);
    ASSERT_EQ(posted[0].data.size(), 60u);
    GcConnectRecord record;
    memcpy(&record, posted[0].data.data(), 60);
    EXPECT_EQ(record.socketId, FakeNet::connects[0].socketId);
    EXPECT_EQ(record.protocol, GC_PROTOCOL_AUTH);
    EXPECT_NE(record.connectionId, 0u);
    EXPECT_EQ(record.reference, record.connectionId);
    EXPECT_EQ(AddrGetPort(&record.address), 7000u);
    // The socket can be found by the id in the record, which is how the router reaches it.
    EXPECT_EQ(GcConnGetSocket(record.connectionId), socket);

    // Data and close are both played before draining, to check that the records keep that order
    // and carry the connection id as their tag.
    EXPECT_EQ(FakeNet::Data(0, socket, {1, 2, 3}), 1);
    EXPECT_EQ(FakeNet::Closed(0, socket), 0);
    posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].code, GC_EVENT_DATA);
    EXPECT_EQ(posted[0].tag, record.connectionId);
    EXPECT_EQ(posted[0].data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(posted[1].code, GC_EVENT_CLOSED);
    EXPECT_EQ(posted[1].tag, record.connectionId);
    EXPECT_EQ(GcConnGetAuthProgress(), 58);
    // The record's reference keeps the connection until the router gives it back.
    EXPECT_TRUE(FakeNet::deletes.empty());
    GcConnRelease(record.connectionId);
    EXPECT_EQ(FakeNet::deletes, std::vector<ExeSocket*>{socket});
}

// A connect whose record the game thread's queue refuses (it takes nothing
// once the quit is in it) is refused, so the socket layer closes it; no
// reference went with the record, so the close releases the last one and
// the socket goes.
TEST_F(GcConnTest, ARefusedConnectRecordTakesNoReference) {
    GcApiSetAuthServer(L"127.0.0.1:7000");
    GcConnStartAuth(0, nullptr);
    ExeSocket* socket = FakeNet::SocketOf(1);
    // With the quit queued, the main queue takes no further record, so the post made during
    // Connected fails.
    ASSERT_TRUE(EventQueuePost(&m_context->Get()->mainQueue, EVENT_QUIT, 0, nullptr));
    EXPECT_EQ(FakeNet::Connected(0, socket), 0);
    // Refusing the connect does not delete the socket yet; that waits for the close notification.
    EXPECT_TRUE(FakeNet::deletes.empty());
    EXPECT_EQ(FakeNet::Closed(0, socket), 0);
    EXPECT_EQ(FakeNet::deletes, std::vector<ExeSocket*>{socket});
}

TEST_F(GcConnTest, LookupOfTheAuthHostName) {
    const ExeAddress cached = gctest::Address(L"10.0.0.3:6112");
    // True because the address source moves from none to the looked-up servers.
    EXPECT_TRUE(GcConnStartAuth(0, &cached));
    ASSERT_EQ(FakeNet::lookups.size(), 1u);
    EXPECT_EQ(FakeNet::lookups[0].name.substr(0, 6), L"Auth1.");
    EXPECT_NE(FakeNet::lookups[0].name.back(), L'.');
    EXPECT_EQ(FakeNet::lookups[0].port, 6112u);
    EXPECT_EQ(GcConnGetAuthProgress(), -1);
    // Pending: a second start looks nothing up again.
    GcConnStartAuth(1, &cached);
    EXPECT_EQ(FakeNet::lookups.size(), 1u);

    // The cached server is listed: it is chosen every time.
    std::vector<ExeAddress> found;
    for (const wchar_t* text : {L"10.0.0.1", L"10.0.0.2", L"10.0.0.3", L"10.0.0.4", L"10.0.0.5"})
        found.push_back(gctest::Address(text));
    // Copied, so the name and parameter passed to the procedure stay valid whatever the call does
    // to FakeNet's list.
    const FakeNet::Lookup lookup = FakeNet::lookups[0];
    lookup.proc(lookup.param, lookup.name.c_str(), (unsigned)found.size(), found.data());
    const std::vector<gctest::Posted> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].code, GC_EVENT_LOOKUP_DONE);
    for (unsigned round = 0; round < 20; ++round) {
        // Each round uses two connects, the first attempt and its retry, and the start at the end
        // of the round opens the next. Round 3 thus begins with 7 connects and fails numbers 6 and
        // 7.
        ASSERT_EQ(FakeNet::connects.size(), 2 * round + 1);
        EXPECT_EQ(FakeNet::connects.back().address.address, found[2].address);
        FakeNet::Failed(2 * round);
        FakeNet::Failed(2 * round + 1);
        Posted();
        GcConnStartAuth(1, &cached);
    }
    // The last round left one connect pending. The size is read again for the second failure
    // because the first one appended a retry.
    FakeNet::Failed((unsigned)FakeNet::connects.size() - 1);
    FakeNet::Failed((unsigned)FakeNet::connects.size() - 1);
    // Not listed: any of them, and over many rounds more than one.
    const ExeAddress other = gctest::Address(L"10.9.9.9");
    std::vector<uint32_t> seen;
    // The choice is random, so this needs many rounds: with five servers equally likely, 40 equal
    // picks in a row are practically impossible.
    for (unsigned round = 0; round < 40; ++round) {
        GcConnStartAuth(1, &other);
        seen.push_back(FakeNet::connects.back().address.address);
        FakeNet::Failed((unsigned)FakeNet::connects.size() - 1);
        FakeNet::Failed((unsigned)FakeNet::connects.size() - 1);
    }
    // Sorted first because std::unique removes only neighbouring duplicates.
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_GT(seen.size(), 1u);
    // An unlisted cached server must not be used: each address tried has to come from the lookup
    // answer.
    for (uint32_t address : seen) {
        EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                [&](const ExeAddress& a) { return a.address == address; }));
    }
    Posted();
}

TEST_F(GcConnTest, FullyQualifiedNameAndEmptyAnswer) {
    GcConnSetFqdn(true);
    GcConnStartAuth(0, nullptr);
    ASSERT_EQ(FakeNet::lookups.size(), 1u);
    EXPECT_EQ(FakeNet::lookups[0].name.back(), L'.');
    const FakeNet::Lookup lookup = FakeNet::lookups[0];
    // An answer with no addresses starts no connect and leaves no server known, hence 26 where the
    // failed override gave 58.
    lookup.proc(lookup.param, lookup.name.c_str(), 0, nullptr);
    EXPECT_TRUE(FakeNet::connects.empty());
    EXPECT_EQ(GcConnGetAuthProgress(), 26);
    Posted();
}

TEST_F(GcConnTest, OverrideIsNeverLookedUp) {
    GcApiSetAuthServer(L"127.0.0.1");
    GcConnStartAuth(0, nullptr);
    FakeNet::Failed(0);
    FakeNet::Failed(1);
    // Another switch to the lookup source keeps the single override address.
    IGcConnReset();
    GcApiSetAuthServer(L"127.0.0.1");
    GcConnStartAuth(0, nullptr);
    EXPECT_TRUE(FakeNet::lookups.empty());
    // Connects 0 and 1 belong to the first start and its retry. The module reset does not clear
    // FakeNet, so the second start is number 2.
    ASSERT_EQ(FakeNet::connects.size(), 3u);
    EXPECT_EQ(AddrGetPort(&FakeNet::connects[2].address), 6112u);
    FakeNet::Failed(2);
    FakeNet::Failed(3);
    Posted();
}

// After shut-down nothing is posted, a connect then refuses its socket and
// takes no reference, and every record still goes.
TEST_F(GcConnTest, ShutdownWithConnectsAndLookupsPending) {
    GcConnStartAuth(0, nullptr);
    ASSERT_EQ(FakeNet::lookups.size(), 1u);
    const ExeAddress game = gctest::Address(L"10.0.0.9");
    GcConnConnectGame(&game, nullptr, 0);
    GcConnConnectGame(&game, nullptr, 0);
    GcConnShutdown();
    // Two game connects are pending, yet exactly one cancel call is expected, with socket id 0.
    EXPECT_EQ(FakeNet::cancels, std::vector<uint32_t>{0});
    EXPECT_EQ(FakeNet::lookupCancels, 1u);
    // The cancelled lookup and connects report as failures; a connect that
    // completed meanwhile is refused.
    const FakeNet::Lookup lookup = FakeNet::lookups[0];
    lookup.proc(lookup.param, lookup.name.c_str(), 0, nullptr);
    EXPECT_EQ(FakeNet::Failed(0), 0);
    ExeSocket* socket = FakeNet::SocketOf(2);
    EXPECT_EQ(FakeNet::Connected(1, socket), 0);
    EXPECT_EQ(FakeNet::Closed(1, socket), 0);
    EXPECT_EQ(FakeNet::deletes, std::vector<ExeSocket*>{socket});
    // The failure reported after shut-down was not retried, so the count stays at the two original
    // connects.
    EXPECT_EQ(FakeNet::connects.size(), 2u);
    // Lookup and connects have all reported by now, so the wait must return without a single
    // sleep. Called earlier, it would find them outstanding.
    GcConnWaitIdle();
    EXPECT_EQ(FakeNet::sleeps, 0u);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(GcConnTest, WaitIdleNeedsShutdown) {
    // SetUp has set the context and nothing has shut down yet, which is the state the assertion
    // catches.
    EXPECT_ASSERTS(GcConnWaitIdle(), "!s_context");
}

}  // namespace
