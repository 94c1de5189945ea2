// The tournament window on a real game connection against the test server
// (tools/peers/gcpeer.py, scripts 76 and 86 of tools/peers/atnscripts.py):
// the tournaments, the entry and the party lists the server sends, written
// by the protocol's field positions, read back through the window's field
// tables; the window's party-list request reaching the server; hostile
// tournaments and parties never reaching an assertion. CTest's
// game_ui_game_autotourn_live runs it through tools/peers/withpeers.py.
#include <string>
#include <vector>

#include "engine/controls/ctllist.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/game/autotourn/autotourn.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

::testing::Environment* const s_atnLiveArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_atnlive_archive"));

// As tools/peers/atnscripts.py names them.
constexpr uint32_t ATN_LIVE_SCRIPT_SESSION = 76;
constexpr uint32_t ATN_LIVE_SCRIPT_HOSTILE = 86;
constexpr uint32_t ATN_LIVE_END_ID = 0xFFFF;
constexpr uint32_t ATN_LIVE_TOURN_A = 0x7FFFFFF0;
constexpr uint32_t ATN_LIVE_TOURN_B = 12;
constexpr uint32_t ATN_LIVE_REGISTERED = 2;
uint32_t s_atnLiveNowMs;

class AtnLiveTest : public gctest::GameLiveTest, protected UiRootFrames {
protected:
    static void TearDownTestSuite() { GcGameUnregister(); }
    const char* CtestName() const override { return "game_ui_game_autotourn_live"; }
    void SetUpClient() override {
        StartFrames();
        AtnContextCreate();
        // The mission client's clock is the test's: a request follows the
        // last arrival of its round by more than the client's 2 s.
        s_atnLiveNowMs = 5000;
        MissionCliServices hooks = {};
        hooks.nowMs = [] { return s_atnLiveNowMs; };
        MissionCliSetTestHooks(&hooks);
    }
    void TearDownClient() override {
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        AtnContextDestroy();
        MissionCliSetTestHooks(nullptr);
        StopFrames(m_context->Get());
        ForgetHooks();
    }
    void Open(uint32_t tourn) {
        s_atnLiveNowMs += 3000;
        m_window = FrameCreate(m_root, 0, 40, AutoTournProc, nullptr, nullptr);
        FrameNotifyParent(FrameGetChild(m_window, ATN_CHILD_LIST), ATN_LIST_NOTIFY_VIEW, (void*)(uintptr_t)tourn,
                          nullptr);
    }
    AtnWindowState State() const {
        AtnWindowState state = {};
        FrameSendMessage(m_window, ATN_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    uint32_t PartyView() const {
        return FrameGetChild(FrameGetChild(FrameGetChild(m_window, ATN_CHILD_PARTIES), ATN_PARTIES_CHILD_LIST),
                             ATN_PLIST_CHILD_FRAMES);
    }
    uint32_t RowCount(uint32_t category) const {
        const uint32_t item = CtlFrameListGetItemFrameId(PartyView(), category);
        if (!item)
            return 0;
        TArray<uint32_t> rows;
        CtlFrameListGetItems(FrameGetChild(item, ATN_CAT_CHILD_ROWS), &rows, true);
        return rows.Count();
    }
    bool ServerSaw(const std::string& text) {
        for (const Answer& a : Answers())
            if (a.a == 148 && a.text == text)
                return true;
        return false;
    }

    uint32_t m_window = 0;
};

TEST_F(AtnLiveTest, TheServersFieldsReachTheWindowAndItsRequestReachesTheServer) {
    Play(ATN_LIVE_SCRIPT_SESSION, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Answered(ATN_LIVE_END_ID); }));
    ASSERT_FALSE(Find(GC_CODE_GAME_CLOSED));
    ASSERT_TRUE(WaitFor([&] { return AtnPartyGetCount(ATN_LIVE_TOURN_A, 2) == 3; }));

    // The tournament, field by field (f1-f23 of atnscripts.TOURNAMENTS[0]).
    AtnTourn t = {};
    ASSERT_TRUE(AtnTournRead(ATN_LIVE_TOURN_A, &t));
    const uint32_t want[] = {ATN_LIVE_TOURN_A, 1, 2690, 4444, 788918399, 788918400, 700, 5, 2, 3, 4, 40, 41, 500, 3,
                             12, 2};
    const uint32_t have[] = {t.id,         t.type,         t.name,       t.description, t.startTime,
                             t.endTime,    t.nextTime,     t.roundCount, t.stageKind,   t.currentRound,
                             t.instanceCount, t.typeValue1, t.typeValue2, t.entryValue, t.ticketCount,
                             t.ticketType, t.period};
    for (size_t k = 0; k < sizeof(want) / sizeof(want[0]); ++k)
        EXPECT_EQ(have[k], want[k]) << "field " << k;
    // Its end is 2026-01-01 00:00:00 UTC: January's row.
    EXPECT_EQ(AtnMonthOfSeconds(t.endTime), 1u);
    EXPECT_EQ(AtnMonthOfSeconds(t.startTime), 12u);
    EXPECT_EQ(AtnTournGetRegisteredInstance(ATN_LIVE_TOURN_A), ATN_LIVE_REGISTERED);
    AtnTourn b = {};
    ASSERT_TRUE(AtnTournRead(ATN_LIVE_TOURN_B, &b));
    EXPECT_EQ(AtnTournGetState(b), (uint32_t)ATN_STATE_REGISTRATION);
    EXPECT_EQ(b.instanceCount, 2u);

    // The parties (atnscripts.PARTIES).
    const struct {
        const wchar_t* name;
        const wchar_t* tag;
        int32_t opponent;
        uint32_t a1, b1, number, stillIn, first, status;
    } parties[] = {
        {L"Ash", L"ASH", 1, 1, 11, 0, 1, 9, 2},
        {L"Birch", L"", 0, 21, 31, 7, 1, 0, 5},
        {L"Cedar", L"CD", -1, 41, 51, 0, 0, 3, 13},
    };
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        AtnParty p;
        ASSERT_TRUE(AtnPartyGet(ATN_LIVE_TOURN_A, ATN_LIVE_REGISTERED, i, &p));
        EXPECT_EQ(p.name, parties[i].name);
        EXPECT_EQ(p.tag, parties[i].tag);
        EXPECT_EQ(p.opponent, parties[i].opponent);
        for (uint32_t k = 0; k < 6; ++k) {
            EXPECT_EQ(p.statA[k], parties[i].a1 + k);
            EXPECT_EQ(p.statB[k], parties[i].b1 + k);
        }
        EXPECT_EQ(p.nameNumber, parties[i].number);
        EXPECT_EQ(p.stillIn, parties[i].stillIn);
        EXPECT_EQ(p.firstColumn, parties[i].first);
        EXPECT_EQ(p.status, parties[i].status);
    }

    // The window opens at the registered instance and asks for its list at
    // once; the server answers with the round again.
    PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, ATN_SORT_PAIRED);
    Open(ATN_LIVE_TOURN_A);
    EXPECT_EQ(State().instance, ATN_LIVE_REGISTERED);
    const std::string request = "148 " + std::to_string(ATN_LIVE_TOURN_A) + " 2 1";
    ASSERT_TRUE(WaitFor([&] { return ServerSaw(request); }));
    // Running: the pair still in (Cedar is out), then everyone.
    ASSERT_TRUE(WaitFor([&] { return RowCount(2) == 3; }));
    EXPECT_EQ(RowCount(1), 2u);
}

TEST_F(AtnLiveTest, HostileTournamentsNeverReachAnAssertion) {
    Play(ATN_LIVE_SCRIPT_HOSTILE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Answered(ATN_LIVE_END_ID); }));
    ASSERT_TRUE(WaitFor([&] { return AtnPartyGetCount(0x7FFFFFFF, 2) == 3; }));
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        AtnTourn t = {};
        ASSERT_TRUE(AtnTournRead(0x7FFFFFFF - k, &t));
        EXPECT_EQ(t.ticketType, 40 + k);
        EXPECT_FALSE(std::wstring(AtnTournGetTicketLine(t)).empty());
        EXPECT_FALSE(std::wstring(AtnTournGetDescription(t)).empty());
        EXPECT_FALSE(std::wstring(AtnTournGetPageTitle(t)).empty());
        AtnTournGetScheduleLine(t);
    }
    for (uint32_t k = 0; k < 4; ++k) {
        Open(0x7FFFFFFF - k);
        EXPECT_EQ(State().tournId, 0x7FFFFFFF - k);
        FrameDestroy(m_window);
        m_window = 0;
    }
    // Every tournament is remembered once; the memory holds no more.
    EXPECT_EQ(AtnContextGetCount(), 4u);
    Open(0x7FFFFFFF);
    // Opponents outside the instance or naming themselves make no pair.
    ASSERT_TRUE(WaitFor([&] { return RowCount(2) == 3 || RowCount(1) == 3; }));
}

}  // namespace
