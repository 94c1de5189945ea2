// Agent messages for the agent view through the receive rows: the view's
// calls as the character views record them, and the state the character client
// keeps (pools and status words, agent counters, preloaded files).
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/agentview/av.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avstandin.h"
#include "game/char/charcli.h"
#include "game/char/charcli_test.h"
#include "game/char/charview.h"
#include "net/filecli/fcapi.h"
#include "testsupport/avfakeenv.h"
#include "testsupport/fakedownload.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;
using CharviewCalls = std::vector<std::string>;

// SetUp gives agent 7 a character view, gives agent 8 a simulation entry with the gadget
// definition but no view, and adds nothing for agent 9, so the three ids take three different
// routes through the handlers.
constexpr uint32_t CHARVIEW_AGENT = 7;
constexpr uint32_t GADGET = 8;
constexpr uint32_t NOBODY = 9;

class CharViewTest : public CharCliTest {
protected:
    // The view module has to be up before the view is created, and recording starts only after
    // that, so the creation itself leaves nothing in a test's list.
    void SetUp() override {
        CharCliTest::SetUp();
        AvInit();
        AvCreateCharView(CHARVIEW_AGENT, 0x20000001);
        AvStandInResetCharCalls();
        AvCharRecordCalls(true);
        m_sim.agents[CHARVIEW_AGENT] = {};
        m_sim.agents[GADGET] = {};
        m_sim.agents[GADGET].def = CHAR_AGENT_DEF_GADGET;
    }
    // The reverse of SetUp: recording ends before the view module goes down, and the base fixture
    // goes last because the views were built on top of it.
    void TearDown() override {
        AvStandInResetCharCalls();
        AvCharRecordCalls(false);
        AvShutdown();
        CharCliTest::TearDown();
    }
    // The character views' calls, then the gadget forms' (the views' queues
    // emptied).
    static CharviewCalls TakeCalls() {
        // A copy, taken before both recorders are reset. The two lists are joined one after the
        // other, so the result keeps the order within each list but not the order between a view
        // call and a gadget call. Switching recording on again starts an empty list, which is why
        // successive calls return only what is new.
        CharviewCalls calls = AvCharRecordedCalls();
        calls.insert(calls.end(), AvStandInCharCalls().begin(), AvStandInCharCalls().end());
        AvStandInResetCharCalls();
        AvCharRecordCalls(true);
        if (CAgentChar* view = AvCharFind(CHARVIEW_AGENT))
            view->FreeEverything();
        return calls;
    }

    // Built with the fixture object, so it is in place before SetUp runs AvInit and outlives the
    // AvShutdown in TearDown.
    vhtest::AvFakeEnv m_avEnv;
};

// Every message of the view, as one table of (message, recorded calls).
// File 65281 is archive path {0x100, 0x101}.
TEST_F(CharViewTest, EachMessageReachesItsViewOperation) {
    struct Case {
        std::vector<uint32_t> message;
        CharviewCalls calls;
    };
    // Message 160 has its agent in the fifth word, after the position. The same message 163
    // reaches the view as "5 4", with the last two values swapped and the 6 left out, while the
    // gadget gets 4 5 6 in order. File ids 1 and 65281 lie 65280 apart and give the same first
    // path part, 256, with the second part one higher. Agents 9 and 0 expect an empty list: the
    // message is consumed without a call.
    const Case cases[] = {
        {{53, CHARVIEW_AGENT, Bits(0.5f), Bits(-2.0f)}, {"AvCharSetAttackSpeed 7 0.5 -2"}},
        {{71, CHARVIEW_AGENT, 200}, {"AvCharSetComboState 7 200"}},
        {{156, CHARVIEW_AGENT, Bits(0.5f), Bits(0.25f)}, {"AvCharSetStatValue 7 0 0.5 0.25"}},
        {{160, Bits(10.0f), Bits(-20.5f), 3, CHARVIEW_AGENT, 0xFFFF, 1, 255},
         {"AvPostImpact 10 -20.5 3 7 65535 1 255"}},
        {{163, CHARVIEW_AGENT, Bits(10.0f), Bits(20.0f), 3, Bits(0.75f), 4, 5, 6},
         {"AvCharPostCast 7 10 20 3 0.75 5 4"}},
        {{163, GADGET, Bits(10.0f), Bits(20.0f), 3, Bits(0.75f), 4, 5, 6},
         {"GadgetPointValue 8 10 20 3 0.75 4 5 6"}},
        {{165, CHARVIEW_AGENT, 3, 5}, {"AvCharSetProfessions 7 3 5"}},
        {{166, CHARVIEW_AGENT, 1, 0xFFFFFFFF}, {"AvCharPostAction12 7 1 4294967295"}},
        {{166, GADGET, 1, 2}, {"GadgetPair 8 1 2"}},
        {{166, NOBODY, 1, 2}, {}},
        {{168, CHARVIEW_AGENT, 65281}, {"AvCharPlayFile 7 256.257 4"}},
        {{168, CHARVIEW_AGENT, 1}, {"AvCharPlayFile 7 256.256 4"}},
        {{189, CHARVIEW_AGENT}, {"AvCharRefreshModel 7"}},
        {{189, 0}, {}},
        {{239, CHARVIEW_AGENT, 0x10}, {"AvCharSetFlags 7 0x10"}},
        {{240, CHARVIEW_AGENT, 0x21}, {"AvCharSetFlagsQuiet 7 0x21"}},
    };
    // The list is taken after each message and compared whole, so a missing call, an extra one or
    // one left from the case before fails the case.
    for (const Case& c : cases) {
        Dispatch(c.message);
        EXPECT_EQ(c.calls, TakeCalls()) << c.message[0] << " agent " << c.message[1];
    }
}

// The synthetic flag silences the view; pools, status words, counters,
// preloaded files and the controlled agent's notice go on.
TEST_F(CharViewTest, TheSyntheticFlagStopsTheViewAndNothingElse) {
    vhtest::FakeDownloadClient files;
    files.Install();
    // Set before the first message, so even the preparing message 158 runs with the view silenced.
    Context()->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    SetControlledPlayer(4, CHARVIEW_AGENT);
    // Gives the maximum that message 156 scales further down: 0.5 * 200 = 100 for the value and
    // 0.25 * 200 = 50 for the rate.
    Dispatch({158, 41, CHARVIEW_AGENT, 200});
    TakeCalls();
    // Messages 163 and 166 appear for the view's agent and for the gadget, because the flag has to
    // stop both routes. The closing status 0x21 leaves bit 0x10 clear; with that bit the pool
    // would be emptied and the 100 and 50 checked below would be gone.
    const std::vector<std::vector<uint32_t>> messages = {
        {53, CHARVIEW_AGENT, Bits(0.5f), Bits(2.0f)},
        {71, CHARVIEW_AGENT, 3},
        {105, 500},
        {146, CHARVIEW_AGENT, 12},
        {156, CHARVIEW_AGENT, Bits(0.5f), Bits(0.25f)},
        {160, Bits(1.0f), Bits(2.0f), 0, CHARVIEW_AGENT, 1, 2, 3},
        {163, CHARVIEW_AGENT, Bits(1.0f), Bits(2.0f), 0, Bits(0.5f), 1, 2, 3},
        {163, GADGET, Bits(1.0f), Bits(2.0f), 0, Bits(0.5f), 1, 2, 3},
        {165, CHARVIEW_AGENT, 1, 2},
        {166, CHARVIEW_AGENT, 1, 2},
        {166, GADGET, 1, 2},
        {168, CHARVIEW_AGENT, 65281},
        {189, CHARVIEW_AGENT},
        {240, CHARVIEW_AGENT, 0x21},
    };
    for (const std::vector<uint32_t>& message : messages)
        Dispatch(message);
    EXPECT_TRUE(TakeCalls().empty());
    const CharPool& pool1 = Context()->agentPools[CHARVIEW_AGENT].pool[1];
    EXPECT_EQ(100.0f, pool1.value);
    EXPECT_EQ(50.0f, pool1.rate);
    EXPECT_EQ(0x21u, Context()->agentPools[CHARVIEW_AGENT].status);
    EXPECT_EQ(12u, CharCliAgentGetCounter(CHARVIEW_AGENT));
    // Stops the test when the count is wrong, since the next line indexes the first request.
    ASSERT_EQ(1u, files.requests.size());
    EXPECT_EQ(std::vector<uint32_t>{500}, files.requests[0].ids);
    EXPECT_EQ((std::vector<Broadcast>{{CHAR_MSG_AGENT_REBUILT, {}, CHARVIEW_AGENT}}),
              m_sim.Of(CHAR_MSG_AGENT_REBUILT));
    files.Uninstall();
}

// Message 156 sets pool 1 scaled by its maximum; a float that is no number
// is refused by the pool and logged, the view still told.
TEST_F(CharViewTest, PoolMaxScalesPoolOneAndRefusesWhatIsNoNumber) {
    // A fixed time set before any message, so the pool's time stamp can be compared exactly.
    m_sim.now = 200000;
    Dispatch({158, 41, CHARVIEW_AGENT, 400});
    // Both numbers are fractions of the maximum 400: 0.25 gives the value 100 and -0.5 gives the
    // rate -200. A negative rate is accepted and means a pool that drains.
    Dispatch({156, CHARVIEW_AGENT, Bits(0.25f), Bits(-0.5f)});
    const CharPool& pool = Context()->agentPools[CHARVIEW_AGENT].pool[1];
    EXPECT_EQ(100.0f, pool.value);
    EXPECT_EQ(-200.0f, pool.rate);
    EXPECT_EQ(200000u, pool.time);
    EXPECT_EQ(400.0f, Context()->agentPools[CHARVIEW_AGENT].pool[0].value);  // pool 0 untouched
    // Drops the calls made so far, so that the count taken after the refused message covers that
    // message alone.
    TakeCalls();

    vhtest::LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One float is not a number and the other is infinite. Value and rate are checked separately,
    // so each has its own log line and each keeps its earlier number.
    Dispatch({156, CHARVIEW_AGENT, Bits(nan), Bits(INFINITY)});
    EXPECT_EQ(1u, log.Count(2, L"CharCliOnAgentPoolMax (agent 7): value refused"));
    EXPECT_EQ(1u, log.Count(2, L"CharCliOnAgentPoolMax (agent 7): rate refused"));
    EXPECT_EQ(100.0f, pool.value);
    EXPECT_EQ(-200.0f, pool.rate);
    EXPECT_EQ(1u, TakeCalls().size());

    // 65536 is beyond the accepted agent ids. Unlike a bad float, a bad id stops the whole message
    // before the view is told.
    Dispatch({156, 0x10000, Bits(0.5f), Bits(0.5f)});
    EXPECT_EQ(1u, log.Count(2, L"CharCliOnAgentPoolMax (agent 65536): agent id out of range"));
    EXPECT_TRUE(TakeCalls().empty());
    // The pools are indexed by agent id, so agent 7 needs eight entries. The count still being 8
    // shows that the refused id was rejected before the array could grow for it.
    EXPECT_EQ(CHARVIEW_AGENT + 1, Context()->agentPools.Count());
}

// Status bit 0x10 empties and stops pools 2, 0 and 1; the status word then
// keeps a new maximum from moving the value. The character object is told
// the status of both messages.
TEST_F(CharViewTest, StatusWordsReachThePoolsAndTheCharacter) {
    // Nothing below passes this object to the client, yet the status messages change its
    // m_serverFlags: constructing it is what makes it known under its agent id.
    CharCliChar* character = new CharCliChar(CHARVIEW_AGENT, CHAR_CLASS_PLAYER_BASE + 2);
    // These five messages give pools 0, 1 and 2 a maximum and a rate, so that the zeros expected
    // later can only come from the status bit. The first loop below confirms that starting state.
    Dispatch({158, 41, CHARVIEW_AGENT, 300});
    Dispatch({158, 42, CHARVIEW_AGENT, 300});
    Dispatch({161, 43, CHARVIEW_AGENT, Bits(0.1f)});
    Dispatch({161, 44, CHARVIEW_AGENT, Bits(0.1f)});
    Dispatch({156, CHARVIEW_AGENT, Bits(0.5f), Bits(0.1f)});
    Dispatch({239, CHARVIEW_AGENT, 0x1});
    // This reference is read after later messages too. That works because those messages name only
    // agent 7, whose entry already exists.
    const CharAgentPools& pools = Context()->agentPools[CHARVIEW_AGENT];
    EXPECT_EQ(0x1u, pools.status);
    EXPECT_EQ(0x1u, character->m_serverFlags);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_NE(0.0f, pools.pool[k].rate) << k;

    // Moving the clock lets the time check below tell a stamp made by message 240 from the older
    // ones.
    m_sim.now += 1000;
    Dispatch({240, CHARVIEW_AGENT, 0x10});
    EXPECT_EQ(0x10u, pools.status);
    EXPECT_EQ(0x10u, character->m_serverFlags);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(0.0f, pools.pool[k].value) << k;
        EXPECT_EQ(0.0f, pools.pool[k].rate) << k;
        EXPECT_EQ(m_sim.now, pools.pool[k].time) << k;
    }
    // The maximum is stored even while bit 0x10 holds the value at 0.
    Dispatch({158, 41, CHARVIEW_AGENT, 500});
    EXPECT_EQ(500.0f, pools.pool[0].maximum);
    EXPECT_EQ(0.0f, pools.pool[0].value);
    // Without the bit the value follows the maximum again.
    Dispatch({239, CHARVIEW_AGENT, 0});
    // The value moves by the change of the maximum, not up to it: 600 - 500 = 100 is added to 0.
    Dispatch({158, 41, CHARVIEW_AGENT, 600});
    EXPECT_EQ(100.0f, pools.pool[0].value);
    CharviewCalls status;
    // The pool messages record calls as well, so only the status calls are picked out. The prefix
    // test matches at the start of the text and covers both AvCharSetFlags from message 239 and
    // AvCharSetFlagsQuiet from message 240.
    for (const std::string& call : TakeCalls()) {
        if (call.rfind("AvCharSetFlags", 0) == 0)
            status.push_back(call);
    }
    EXPECT_EQ((CharviewCalls{"AvCharSetFlags 7 0x1", "AvCharSetFlagsQuiet 7 0x10", "AvCharSetFlags 7 0x0"}), status);
}

TEST_F(CharViewTest, AgentCountersAreKeptPerAgentAndForgottenWithTheAgent) {
    // An agent without an entry reads as 0, the same as after message 247 has removed it.
    EXPECT_EQ(0u, CharCliAgentGetCounter(CHARVIEW_AGENT));
    Dispatch({146, CHARVIEW_AGENT, 3});
    Dispatch({146, GADGET, 4});
    // A second message for the same agent overwrites its entry, which is why the count below stays
    // at 2, but it is broadcast like the first.
    Dispatch({146, CHARVIEW_AGENT, 5});
    EXPECT_EQ(5u, CharCliAgentGetCounter(CHARVIEW_AGENT));
    EXPECT_EQ(4u, CharCliAgentGetCounter(GADGET));
    EXPECT_EQ(2u, Context()->agentCounters.Count());
    EXPECT_EQ((std::vector<Broadcast>{{CHAR_MSG_AGENT_COUNTER, {CHARVIEW_AGENT, 3}, 0},
                                      {CHAR_MSG_AGENT_COUNTER, {GADGET, 4}, 0},
                                      {CHAR_MSG_AGENT_COUNTER, {CHARVIEW_AGENT, 5}, 0}}),
              m_sim.Of(CHAR_MSG_AGENT_COUNTER));
    // Removes the entry of agent 7 only; the later message 146 then makes a new one.
    Dispatch({247, CHARVIEW_AGENT});
    EXPECT_EQ(0u, CharCliAgentGetCounter(CHARVIEW_AGENT));
    EXPECT_EQ(4u, CharCliAgentGetCounter(GADGET));
    EXPECT_EQ(1u, Context()->agentCounters.Count());
    Dispatch({146, CHARVIEW_AGENT, 6});
    EXPECT_EQ(6u, CharCliAgentGetCounter(CHARVIEW_AGENT));
}

// Preloaded files stay sorted without duplicates; each new one is asked of
// the download step once, alone, with high priority and no dependencies.
TEST_F(CharViewTest, PreloadedFilesAreRequestedOnce) {
    vhtest::FakeDownloadClient files;
    files.Install();
    // Six messages with four different ids: the second 100 and the second 300 must cause no
    // request.
    for (uint32_t id : {300u, 100u, 200u, 100u, 300u, 150u})
        Dispatch({105, id});
    const TArray<uint32_t>& kept = Context()->preloadFiles;
    EXPECT_EQ((std::vector<uint32_t>{100, 150, 200, 300}),
              std::vector<uint32_t>(&kept[0], &kept[0] + kept.Count()));
    std::vector<std::vector<uint32_t>> asked;
    for (const vhtest::FakeDownloadRequest& request : files.requests) {
        asked.push_back(request.ids);
        EXPECT_EQ(2u | FC_REQUEST_NO_DEPENDENCIES, request.options);
    }
    // Requests follow the order of arrival, 300, 100, 200, 150, while the kept list above is
    // sorted.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{300}, {100}, {200}, {150}}), asked);
    files.Uninstall();
}

TEST_F(CharViewTest, TheControlledAgentsRebuildIsAnnounced) {
    SetControlledPlayer(4, CHARVIEW_AGENT);
    // Neither of these is announced: agent 8 is not the controlled one, though its model is still
    // refreshed, and agent 0 does not even reach the view.
    Dispatch({189, GADGET});
    Dispatch({189, 0});
    EXPECT_TRUE(m_sim.Of(CHAR_MSG_AGENT_REBUILT).empty());
    Dispatch({189, CHARVIEW_AGENT});
    EXPECT_EQ((std::vector<Broadcast>{{CHAR_MSG_AGENT_REBUILT, {}, CHARVIEW_AGENT}}),
              m_sim.Of(CHAR_MSG_AGENT_REBUILT));
    EXPECT_EQ((CharviewCalls{"AvCharRefreshModel 8", "AvCharRefreshModel 7"}), TakeCalls());
}

// Server values that break a rule drop the message with a log line.
TEST_F(CharViewTest, UnknownAgentsAndFilesAreDroppedWithALogLine) {
    vhtest::LogCapture log;
    Dispatch({163, NOBODY, Bits(1.0f), Bits(2.0f), 0, Bits(0.5f), 1, 2, 3});
    EXPECT_EQ(1u, log.Count(2, L"CharCliOnAgentPointValue (agent 9): No such agent"));
    // File ids 0 and 0xFFFFFFFF, the two ends of the range, have no archive path, so the message
    // stops before the view is asked to play anything.
    Dispatch({168, CHARVIEW_AGENT, 0});
    EXPECT_EQ(1u, log.Count(2, L"CharCliOnAgentFile (agent 7, file 0): No archive path"));
    Dispatch({168, CHARVIEW_AGENT, 0xFFFFFFFF});
    EXPECT_EQ(1u, log.Count(2, L"CharCliOnAgentFile (agent 7, file 4294967295): No archive path"));
    Dispatch({239, 0x10000, 0x10});
    EXPECT_EQ(1u, log.Count(2, L"CharCliOnAgentStatus (agent 65536): agent id out of range"));
    Dispatch({240, 0xFFFFFFFF, 0x10});
    EXPECT_EQ(1u, log.Count(2, L"CharCliOnAgentStatusSet (agent 4294967295): agent id out of range"));
    EXPECT_TRUE(TakeCalls().empty());
    // No entry was made for the out-of-range ids, because the id is checked before the pools are
    // touched.
    EXPECT_EQ(0u, Context()->agentPools.Count());
}

}  // namespace
