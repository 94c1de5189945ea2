// The hero and pet commanders and the vote dialog against the test server
// over the real game connection (tools/peers/gcpeer.py script 94,
// tools/peers/commanderscripts.py), which decodes each command field by
// field: the hero's mode and target buttons, the target the server locks,
// the pet's buttons and the vote. The agent views' current target is the
// test's; the character client's UI messages reach the dialogs as in the
// game. CTest's game_ui_game_commander_live runs it through
// tools/peers/withpeers.py, which passes the server's port as VH_PEER_GC.
#include <string>
#include <utility>
#include <vector>

#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charhero.h"
#include "game/char/charmsg_int.h"
#include "game/char/charscore.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/gmcommander.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmvote.h"
#include "engine/controls/ctl.h"
#include "testsupport/archivefixture.h"
#include "testsupport/charagentsim.h"
#include "testsupport/missionseam.h"
#include "testsupport/vh_test.h"

namespace {

constexpr uint32_t GM_CL_SCRIPT = 94;
constexpr uint32_t GM_CL_MAP = 0x4D4150, GM_CL_LOCKED = 0x4C4F434B, GM_CL_PET = 0x504554;
constexpr uint32_t GM_CL_DONE = 0x444F4E45;
// As tools/peers/commanderscripts.py names them.
constexpr uint32_t GM_CL_PLAYER = 3, GM_CL_AGENT = 10, GM_CL_HERO_AGENT = 12, GM_CL_PET_AGENT = 40;
constexpr uint32_t GM_CL_FOE = 700;

const GmCommanderWorld GM_CL_WORLD = {
    [] { return GM_CL_FOE; },
    [](uint32_t agent, uint32_t* kind) {
        *kind = 2;
        return agent == GM_CL_FOE;
    },
    [](uint32_t) { return (uint8_t)20; },
    // The dolls draw nothing here (no composites): a plain frame.
    [](const FrameMsgHdr* hdr, void* param, void* out) {
        return hdr->msgId >= FRAME_MSG_EX ? 1 : FrameDefProc(hdr, param, out);
    },
    nullptr,  // the character client's bundles
};

class GmCommanderLiveTest : public gctest::GameLiveTest {
protected:
    // The art of the buttons' image lists is looked up in the default
    // archive, which belongs to the default property context.
    static void SetUpTestSuite() {
        gctest::GameLiveTest::SetUpTestSuite();
        s_archive.SetUp();
    }
    static void TearDownTestSuite() {
        s_archive.TearDown();
        GcGameUnregister();
        ICharMsgRegister();
    }
    static vhtest::DefaultArchiveEnvironment s_archive;
    const char* CtestName() const override { return "game_ui_game_commander_live"; }
    void SetUpClient() override {
        const auto failure = vhtest::CatchAssertion([&] { StartClient(); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    void StartClient() {
        // Titles and tips ask for their texts: none are there to decode.
        TextSetDownloadFunc(nullptr, 1024);
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
        PrefLoad();
        MissionSeamReset();
        MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
        MissionSeamApply();
        IMissionCliGetContext()->playerId = GM_CL_PLAYER;
        GmCommanderSetWorldForTest(&GM_CL_WORLD);
        GmContextCreate();
        IFrameResetScreen(1024, 768);
        m_root = IFrameCreateRoot();
    }
    void TearDownClient() override {
        IFrameDestroy(m_root);
        IFrameRunTimers(0);
        IFrameRecycleIds();
        IFrameResetIds();
        GmContextDestroy();
        GmCommanderSetWorldForTest(nullptr);
        CharCliContextReset();
        MissionSeamReset();
        IPrefReset();
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
    }

    // The character client's UI messages since the last call go to the
    // frames, as the game's broadcast does.
    void Forward() {
        for (; m_forwarded < m_sim.broadcasts.size(); ++m_forwarded) {
            vhtest::CharAgentSimFake::Broadcast post = m_sim.broadcasts[m_forwarded];
            void* param = post.words.empty() ? reinterpret_cast<void*>(post.value) : post.words.data();
            FrameBroadcastMessage(post.msgId, param, nullptr);
        }
    }
    bool Wait(uint32_t id) {
        const bool came = WaitFor([&] { return Answered(id); });
        Forward();
        return came && !Find(GC_CODE_GAME_CLOSED);
    }
    static uint32_t Image(uint32_t button) {
        uint32_t image = 0xFFFF;
        FrameSendMessage(button, GM_COMMANDER_MSG_GET_IMAGE, nullptr, &image);
        return image;
    }
    static void Press(uint32_t button) {
        FrameMsgMouse mouse = {};
        IFrameSend(FrameFromId(button), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }

    void Run();

    vhtest::CharAgentSimFake m_sim;
    size_t m_forwarded = 0;
    Frame* m_root = nullptr;
};

vhtest::DefaultArchiveEnvironment GmCommanderLiveTest::s_archive{L"vh_gmcommander_live_archive"};

TEST_F(GmCommanderLiveTest, CommandersAndTheVoteReachTheServerFieldByField) {
    const auto failure = vhtest::CatchAssertion([&] { Run(); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
}

void GmCommanderLiveTest::Run() {
    Play(GM_CL_SCRIPT, 0, 0);
    ASSERT_TRUE(Wait(GM_CL_MAP));
    ASSERT_EQ(CharCliAgentGetControlled(), GM_CL_AGENT);
    ASSERT_NE(CharCliHeroFind(GM_CL_HERO_AGENT), nullptr);

    const uint32_t hero = FrameCreate(0, 0x20, 18, AgentCommanderProc, nullptr, L"AgentCommander0");
    FrameSendMessage(hero, GM_COMMANDER_MSG_AGENT, (void*)(uintptr_t)GM_CL_HERO_AGENT, nullptr);
    // The hero is in mode 1: images 0, 3, 4.
    EXPECT_EQ(Image(FrameGetChild(hero, 0)), 0u);
    EXPECT_EQ(Image(FrameGetChild(hero, 1)), 3u);
    EXPECT_EQ(Image(FrameGetChild(hero, 2)), 4u);
    Press(FrameGetChild(hero, 2));
    const uint32_t target = FrameGetChild(hero, GM_AGENT_COMMANDER_CHILD_TARGET);
    EXPECT_EQ(Image(target), uint32_t(GM_TARGET_IMAGE_IDLE));
    Press(target);

    // The server locks the hero's target: image 1; the press unlocks.
    ASSERT_TRUE(Wait(GM_CL_LOCKED));
    EXPECT_EQ(Image(target), uint32_t(GM_TARGET_IMAGE_LOCKED));
    Press(target);

    // The server gives the hero a pet in mode 2.
    ASSERT_TRUE(Wait(GM_CL_PET));
    static uint32_t pet = GM_CL_PET_AGENT;
    const uint32_t petDialog = FrameCreate(0, 0x20, 48, PetCommanderProc, &pet, L"PetCommanderHero0");
    ASSERT_TRUE(petDialog);
    EXPECT_EQ(Image(FrameGetChild(petDialog, 2)), 5u);
    const uint32_t aggressive = FrameGetChild(petDialog, 0);
    Press(aggressive);                       // a new target: 20 {pet, FOE}, 19 {pet, 0}
    EXPECT_EQ(Image(aggressive), 1u);
    Press(aggressive);                       // the locked one: 20 {pet, 0}, 19 {pet, 2}
    Press(FrameGetChild(petDialog, 1));      // 20 {pet, 0}, 19 {pet, 1}

    // The vote with the leech reason stored but disabled.
    PrefSetValue(PREF_VALUE_VOTE, 3);
    const std::wstring name(40, L'v');
    static GmVoteParam vote;
    vote = GmVoteParam{0, name.c_str()};
    const uint32_t voteDialog = FrameCreate(0, 0x30, 74, VoteProc, &vote, L"Vote");
    ASSERT_TRUE(voteDialog);
    FrameNotifyParent(FrameGetChild(voteDialog, GM_VOTE_CHILD_SEND), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    ASSERT_TRUE(Wait(GM_CL_DONE));

    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers()) {
        if (a.a != GM_CL_MAP && a.a != GM_CL_LOCKED && a.a != GM_CL_PET && a.a != GM_CL_DONE)
            checked.push_back({a.a, a.text});
    }
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {19, "OK"}, {20, "OK"}, {20, "OK"}, {20, "OK"}, {19, "OK"}, {20, "OK"},
        {19, "OK"}, {20, "OK"}, {19, "OK"}, {190, "OK"}};
    EXPECT_EQ(checked, expected);
}

}  // namespace
