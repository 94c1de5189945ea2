// The party windows' shared controls against the test server over the real
// game connection (tools/peers/gcpeer.py script 110,
// tools/peers/ptuiscripts.py): invitations, a hero, a henchman and a pet
// arrive as party and character messages; the join panel's Accept and
// Decline, the kick button on an outgoing invitation, a henchman and a
// player, the hard-mode button and the leave button send their messages,
// which the server decodes and checks field by field in order. CTest's
// game_ui_game_ptparty_live runs it through tools/peers/withpeers.py, which
// passes the server's port as VH_PEER_GC.
#include <string>
#include <utility>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charhero.h"
#include "game/char/charmsg_int.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/party/partycli.h"
#include "game/party/partycli_int.h"
#include "game/ui/game/party/party.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/archivefixture.h"
#include "testsupport/missionseam.h"
#include "testsupport/vh_test.h"

namespace {

// As tools/peers/ptuiscripts.py names them.
constexpr uint32_t PT_LIVE_SCRIPT = 110;
constexpr uint32_t PT_LIVE_ENTRY = 0x454E5452, PT_LIVE_STEP = 0xFFFE, PT_LIVE_DONE = 0x444F4E45;
constexpr uint32_t PT_LIVE_LAST_PART = 0x80000000;
constexpr uint32_t PT_LIVE_PLAYER = 10, PT_LIVE_AGENT = 500, PT_LIVE_OTHER = 11;
constexpr uint32_t PT_LIVE_HERO_AGENT = 50, PT_LIVE_HENCHMAN = 60, PT_LIVE_PET = 80;

::testing::Environment* const s_ptLiveArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_ptparty_live_archive"));

class PtPartyLiveTest : public gctest::GameLiveTest, protected UiRootFrames {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        ICharMsgRegister();
        IPartyRegister();
    }
    const char* CtestName() const override { return "game_ui_game_ptparty_live"; }
    void SetUpClient() override {
        const auto failure = vhtest::CatchAssertion([&] { StartClient(); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    void StartClient() {
        StartFrames();
        MissionSeamReset();
        MissionSeamGet()->map = 0;  // an outpost
        MissionSeamApply();
        IMissionCliGetContext()->playerId = PT_LIVE_PLAYER;
        // The party client's UI messages reach the frames as in the game;
        // the agent views are not asked.
        static PartyCliServices services;
        services = *IPartyCliDefaultServices();
        services.refreshAgent = [](uint32_t) {};
        services.refreshAll = [] {};
        PartyCliSetTestHooks(&services);
        PartyCliContextDestroy(PropGet(PROP_SLOT_PARTY));
        PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
    }
    void TearDownClient() override {
        PartyCliSetTestHooks(nullptr);
        PartyCliContextDestroy(PropGet(PROP_SLOT_PARTY));
        PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
        CharCliContextReset();
        MissionSeamReset();
        StopFrames(m_context->Get());
        ForgetHooks();
    }

    bool Wait(uint32_t id) { return WaitFor([&] { return Answered(id); }) && !Find(GC_CODE_GAME_CLOSED); }
    bool StepDone(uint32_t k) {
        for (const Answer& a : Answers())
            if (a.a == PT_LIVE_STEP && a.b == (k | PT_LIVE_LAST_PART))
                return true;
        return Find(GC_CODE_GAME_CLOSED) != nullptr;
    }
    void Step(uint32_t k) {
        PartyCliRequest173(k);
        ASSERT_TRUE(WaitFor([&] { return StepDone(k); })) << k;
        ASSERT_FALSE(Find(GC_CODE_GAME_CLOSED)) << k;
    }
    static PtSelection RosterSelection(uint32_t panel) {
        PtSelection selection = {0, 0, 0};
        FrameSendMessage(CtlViewGetPage(FrameGetChild(panel, PT_JOIN_CHILD_VIEW)), PT_ROSTER_MSG_GET_SELECTION,
                         nullptr, &selection);
        return selection;
    }
    static void Click(uint32_t button) { FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr); }
    static void Kick(uint32_t kick, PtSelection selection) {
        FrameSendMessage(kick, PT_ACTION_MSG_SELECTION, &selection, nullptr);
        FrameSendMessage(kick, PT_BUTTON_MSG_ACTIVATE, nullptr, nullptr);
    }

    void Run();

};

TEST_F(PtPartyLiveTest, InvitationsAndButtonsOverTheWire) {
    const auto failure = vhtest::CatchAssertion([&] { Run(); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
}

void PtPartyLiveTest::Run() {
    Play(PT_LIVE_SCRIPT, 0, 0);
    ASSERT_TRUE(Wait(PT_LIVE_ENTRY));
    // What came: the own party with its hero and henchman, the pet, two
    // invitations in and one out.
    ASSERT_EQ(CharCliAgentGetControlled(), PT_LIVE_AGENT);
    ASSERT_NE(CharCliHeroFind(PT_LIVE_HERO_AGENT), nullptr);
    EXPECT_EQ(PtGetPartySize(0), 4u);
    EXPECT_TRUE(PartyCliFindHenchman(0, PT_LIVE_HENCHMAN));
    EXPECT_TRUE(CharCliPetGet(PT_LIVE_PET, nullptr));
    EXPECT_EQ(PtPetNumber(PT_LIVE_PET), 2u);  // after the player's one hero
    std::vector<uint32_t> in, out;
    PartyCliGetInviteIds(&in);
    PartyCliGetRequestIds(&out);
    EXPECT_EQ(in, (std::vector<uint32_t>{20, 21}));
    EXPECT_EQ(out, (std::vector<uint32_t>{22}));

    // The join panel selects party 20; Accept sends 154 {20}.
    const uint32_t root = m_root;
    const uint32_t panel = FrameCreate(root, 0, 5, PtJoinPanelProc, nullptr, L"Join");
    ASSERT_TRUE(panel);
    const uint32_t accept = FrameGetChild(panel, PT_JOIN_CHILD_ACCEPT);
    const uint32_t decline = FrameGetChild(panel, PT_JOIN_CHILD_DECLINE);
    EXPECT_EQ(RosterSelection(panel).id, 20u);
    EXPECT_TRUE(FrameIsEnabled(accept));
    Click(accept);
    EXPECT_FALSE(FrameIsEnabled(accept));
    // Party 20 withdraws (step 0): the panel moves on to 21; Decline.
    Step(0);
    EXPECT_EQ(RosterSelection(panel).id, 21u);
    EXPECT_TRUE(FrameIsEnabled(decline));
    Click(decline);
    // Party 21's second player leaves (step 1): its entry drops its count.
    const uint32_t roster = CtlViewGetPage(FrameGetChild(panel, PT_JOIN_CHILD_VIEW));
    const uint32_t entry21 = CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_CHILD_INVITES_IN), 21);
    ASSERT_TRUE(entry21);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(entry21, PT_ENTRY_CHILD_COUNT)));
    Step(1);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(entry21, PT_ENTRY_CHILD_COUNT)));

    // The kick button on the outgoing invitation, the henchman and the
    // other player.
    const uint32_t kick = FrameCreate(root, 0, 6, PtActionButtonProc, (void*)(uintptr_t)PT_ACTION_KICK, L"Kick");
    ASSERT_TRUE(kick);
    Kick(kick, {MEMBER_TYPE_INVITE_OUT, 1, 22});
    Kick(kick, {PT_MEMBER_HENCHMAN, 1, PT_LIVE_HENCHMAN});
    Kick(kick, {PT_MEMBER_PLAYER, 1, PT_LIVE_OTHER});
    // The hard-mode button.
    const uint32_t difficulty = FrameCreate(root, 0, 7, PtHardModeProc, nullptr, L"Difficulty");
    ASSERT_TRUE(difficulty);
    FrameMsgMouse mouse = {};
    IFrameSend(FrameFromId(FrameGetChild(difficulty, PT_HARD_MODE_CHILD_HARD)), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    // The leave button, shown for a party of four, also dismisses the
    // heroes.
    const uint32_t leave = FrameCreate(root, 0, 8, PtActionButtonProc, (void*)(uintptr_t)PT_ACTION_LEAVE, L"Leave");
    ASSERT_TRUE(leave);
    EXPECT_TRUE(FrameIsShown(leave));
    FrameSendMessage(leave, PT_BUTTON_MSG_ACTIVATE, nullptr, nullptr);
    ASSERT_TRUE(Wait(PT_LIVE_DONE));

    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers())
        if (a.a != PT_LIVE_ENTRY && a.a != PT_LIVE_STEP && a.a != PT_LIVE_DONE)
            checked.push_back({a.a, a.text});
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {154, "OK"}, {173, "OK"}, {156, "OK"}, {173, "OK"}, {155, "OK"},
        {166, "OK"}, {167, "OK"}, {153, "OK"}, {160, "OK"}, {29, "OK"}};
    EXPECT_EQ(checked, expected);
}

}  // namespace
