// The deck builder, the weapon bar and the skill capture and place dialogs
// on a real game connection against the test server (tools/peers/gcpeer.py,
// script 106 of tools/peers/skdlgscripts.py), which decodes each request
// field by field and answers with the character and item protocols'
// updates: in an outpost the player takes another secondary profession, in
// a game map switches weapon sets with the notice key held, captures a
// skill and places it on the bar; the windows follow the answers.
// CTest's game_ui_skdlg_live runs it through tools/peers/withpeers.py,
// which passes the server's port as VH_PEER_GC.
#include <string>
#include <utility>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/event/event_int.h"
#include "engine/frame/frame_int.h"
#include "game/char/charagent.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charmsg_int.h"
#include "game/char/charscore.h"
#include "game/char/charskill.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmdeckbuilder.h"
#include "game/ui/game/gmposseroster.h"
#include "game/ui/game/gmskdialogs.h"
#include "game/ui/game/gmweaponbar.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/charagentsim.h"
#include "testsupport/missionseam.h"

namespace {

::testing::Environment* const s_skDlgLiveArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_skdlglive_archive"));

constexpr uint32_t SKDLG_LIVE_SCRIPT = 106;
// As tools/peers/skdlgscripts.py names them.
constexpr uint32_t SKDLG_LIVE_MAP = 0x4D4150, SKDLG_LIVE_PROF = 0x50524F46, SKDLG_LIVE_SET = 0x534554;
constexpr uint32_t SKDLG_LIVE_CAPTURED = 0x43415054, SKDLG_LIVE_DONE = 0x444F4E45;
constexpr uint32_t SKDLG_LIVE_PLAYER = 3, SKDLG_LIVE_AGENT = 10, SKDLG_LIVE_BOSS = 700;
constexpr uint32_t SKDLG_LIVE_SLOT = 3;
constexpr uint32_t SKDLG_LIVE_TEAM = 2;
// The key the test binds to the notice action (148).
constexpr uint32_t SKDLG_LIVE_NOTICE_KEY = 16;
constexpr uint32_t SKDLG_LIVE_NOTICE_ACTION = 148;

// The character client's posts reach the frames; the clock is the
// simulation's.
const CharEnvHooks SKDLG_LIVE_ENV = {
    [](uint32_t msgId, const void* payload, unsigned bytes, uintptr_t value) {
        FrameBroadcastMessage(msgId, bytes ? const_cast<void*>(payload) : reinterpret_cast<void*>(value), nullptr);
    },
    []() { return vhtest::CharAgentSimFake::Current()->now; },
};

class SkillDialogsLiveTest : public gctest::GameLiveTest, protected UiRootFrames {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        ICharMsgRegister();
        IItemMsgRegister();
    }
    const char* CtestName() const override { return "game_ui_skdlg_live"; }
    // The roster's dolls draw nothing here (no composites): a plain frame.
    void SetUpClient() override {
        StartFrames();
        GmPosseRosterSetDollProcForTest(
            [](const FrameMsgHdr* hdr, void* param, void* out) { return FrameDefProc(hdr, param, out); });
    }
    void TearDownClient() override {
        const EventKey up = {SKDLG_LIVE_NOTICE_KEY, 0, 0};
        EventTrackState(EVENT_KEY_UP, &up);
        uint32_t keys[FRAME_KEY_REMAP_COUNT];
        for (uint32_t k = 0; k < FRAME_KEY_REMAP_COUNT; ++k)
            keys[k] = k;
        FrameSetKeyRemapTable(FRAME_KEY_REMAP_COUNT, keys);
        ICharCliGetContext()->playerControlledChar = nullptr;
        m_player = nullptr;
        CharCliSetEnvHooks(nullptr);
        GmPosseRosterSetDollProcForTest(nullptr);
        ItemCliReset();
        CharCliContextReset();
        StopFrames(m_context->Get());
        ForgetHooks();
    }
    // The controlled character the server named, so that requests go out.
    void Control() {
        ICharCliGetContext()->playerId = SKDLG_LIVE_PLAYER;
        ICharCliGetContext()->playerTeamToken = SKDLG_LIVE_TEAM;
        vhtest::CharAgentSimFake::Current()->agents[SKDLG_LIVE_AGENT].teamToken = SKDLG_LIVE_TEAM;
        m_player = new CharCliChar(SKDLG_LIVE_AGENT, CHAR_CLASS_PLAYER_BASE + SKDLG_LIVE_PLAYER);
        m_player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_CREATE, SKDLG_LIVE_AGENT, 0});
    }
    static void Map(uint32_t kind) {
        MissionSeamGet()->map = kind;
        MissionSeamApply();
        IMissionCliGetContext()->playerId = SKDLG_LIVE_PLAYER;
    }
    static void Click(uint32_t dialog, uint32_t code) {
        FrameNotifyParent(FrameGetChild(dialog, code), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    }
    void Run();

    CharCliChar* m_player = nullptr;
};

void SkillDialogsLiveTest::Run() {
    uint32_t captured = 0;
    for (uint32_t skill = 1; skill < CONST_SKILLS && !captured; ++skill) {
        const SkillData* d = ConstSkillGet(skill);
        if (d->useClass == 1 && d->chapter == 0 && d->profession == 1)
            captured = skill;
    }
    ASSERT_TRUE(captured);
    Play(SKDLG_LIVE_SCRIPT, captured, SKDLG_LIVE_SLOT);
    ASSERT_TRUE(WaitFor([&] { return Answered(SKDLG_LIVE_MAP); }));
    ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
    Control();
    ASSERT_EQ(CharCliAgentGetControlled(), SKDLG_LIVE_AGENT);
    ASSERT_EQ(ICharCliGetContext()->playerControlledChar, m_player);
    ASSERT_EQ(ProfessionGetSecondary(SKDLG_LIVE_AGENT), 2u);
    ASSERT_EQ(ItemCliGetActiveEquipSet(), 0u);

    // The outpost: the deck builder offers professions 2 and 4; the player
    // takes 4 and the list follows the server's answer.
    Map(MISSION_CLI_MAP_OUTPOST);
    const DeckBuilderCreate deckAgent = {SKDLG_LIVE_AGENT};
    const uint32_t deck = FrameCreate(0, 0x20, 28, DeckBuilderProc, const_cast<DeckBuilderCreate*>(&deckAgent), nullptr);
    ASSERT_TRUE(deck);
    const uint32_t professions = FrameGetChild(deck, DECK_BUILDER_CHILD_PROFESSIONS);
    ASSERT_EQ(CtlDropListGetCount(professions), 2u);
    EXPECT_EQ(CtlDropListGetItemValue(professions, CtlDropListGetSelection(professions)), 2u);
    FrameNotifyParent(professions, CTL_DROPLIST_NOTIFY_SELECT, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    ASSERT_TRUE(WaitFor([&] { return Answered(SKDLG_LIVE_PROF); }));
    EXPECT_EQ(ProfessionGetSecondary(SKDLG_LIVE_AGENT), 4u);
    EXPECT_EQ(CtlDropListGetItemValue(professions, CtlDropListGetSelection(professions)), 4u);
    FrameDestroy(deck);

    // The game map: the weapon bar with sets 0 and 2 shown switches to set
    // 2 with the notice key held; the server's answer lights its slot.
    Map(MISSION_CLI_MAP_GAME);
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set)
        PrefSetFlag(WEAPON_BAR_PREF_FLAG_FIRST_SET + set, set % 2 == 0 ? 1 : 0);
    const uint32_t bar = FrameCreate(0, 0, 113, WeaponBarProc, nullptr, L"WeaponBar");
    ASSERT_TRUE(bar);
    uint32_t keys[FRAME_KEY_REMAP_COUNT];
    FrameGetKeyRemapTable(FRAME_KEY_REMAP_COUNT, keys);
    keys[SKDLG_LIVE_NOTICE_KEY] = SKDLG_LIVE_NOTICE_ACTION;
    FrameSetKeyRemapTable(FRAME_KEY_REMAP_COUNT, keys);
    const EventKey down = {SKDLG_LIVE_NOTICE_KEY, 0, 0};
    EventTrackState(EVENT_KEY_DOWN, &down);
    FrameSendMessage(bar, WEAPON_BAR_MSG_CYCLE, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    const EventKey up = {SKDLG_LIVE_NOTICE_KEY, 0, 0};
    EventTrackState(EVENT_KEY_UP, &up);
    const bool set = WaitFor([&] { return Answered(SKDLG_LIVE_SET); });
    for (const Answer& a : Answers())
        EXPECT_NE(a.text.rfind("WRONG", 0), 0u) << a.text;
    ASSERT_TRUE(set);
    EXPECT_EQ(ItemCliGetActiveEquipSet(), 2u);
    EXPECT_EQ(FrameFromId(FrameGetChild(bar, WEAPON_BAR_CHILD_SLOT_FIRST + 2))->relation.layer, 1);
    EXPECT_EQ(FrameFromId(FrameGetChild(bar, WEAPON_BAR_CHILD_SLOT_FIRST + 0))->relation.layer, 0);

    // The boss offers the skill; the player captures it.
    const uint32_t bosses[] = {SKDLG_LIVE_BOSS};
    const SkillCaptureCreate offer = {1, bosses, 1, &captured};
    const uint32_t capture =
        FrameCreate(0, 0x20, 61, DlgSkillCaptureProc, const_cast<SkillCaptureCreate*>(&offer), nullptr);
    ASSERT_TRUE(capture);
    FrameSendMessage(FrameGetChild(capture, SKILL_CAPTURE_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_SELECT_SKILL,
                     reinterpret_cast<void*>(uintptr_t{captured}), nullptr);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(capture, SKILL_CAPTURE_CHILD_CAPTURE)));
    Click(capture, SKILL_CAPTURE_CHILD_CAPTURE);
    EXPECT_FALSE(FrameIsValid(capture));
    ASSERT_TRUE(WaitFor([&] { return Answered(SKDLG_LIVE_CAPTURED); }));
    EXPECT_EQ(CharCliSkillInventoryGetCopies(captured), 1u);

    // The place dialog puts it in slot 3; the bar of the character follows.
    const SkillPlaceCreate gained = {captured, 0, 1};
    const uint32_t place = FrameCreate(0, 0x20, 62, DlgSkillPlaceProc, const_cast<SkillPlaceCreate*>(&gained), nullptr);
    ASSERT_TRUE(place);
    FrameMsgMouse mouse = {0, 0, 1, 1, 1, 1, 0};
    IFrameNotify(FrameFromId(FrameGetChild(place, SKILL_PLACE_CHILD_SLOT_FIRST + SKDLG_LIVE_SLOT)),
                 SKILL_PLACE_NOTIFY_CHOSEN, &mouse, nullptr);
    Click(place, SKILL_PLACE_CHILD_EQUIP);
    EXPECT_FALSE(FrameIsValid(place));
    ASSERT_TRUE(WaitFor([&] { return Answered(SKDLG_LIVE_DONE); }));
    uint32_t slotSkill = 0;
    uint32_t copy = 0;
    CharCliSkillGetSlot(SKDLG_LIVE_AGENT, SKDLG_LIVE_SLOT, &slotSkill, &copy);
    EXPECT_EQ(slotSkill, captured);
    FrameDestroy(bar);

    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers()) {
        if (a.a != SKDLG_LIVE_MAP && a.a != SKDLG_LIVE_PROF && a.a != SKDLG_LIVE_SET && a.a != SKDLG_LIVE_CAPTURED &&
            a.a != SKDLG_LIVE_DONE)
            checked.push_back({a.a, a.text});
    }
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {63, "OK"}, {48, "OK"}, {35, "OK"}, {89, "OK"}, {58, "OK"}};
    EXPECT_EQ(checked, expected);
}

TEST_F(SkillDialogsLiveTest, DeckBarsAndSkillDialogsReachTheServerFieldByField) {
    vhtest::CharAgentSimFake sim;
    CharCliSetEnvHooks(&SKDLG_LIVE_ENV);
    MissionSeamReset();
    Map(MISSION_CLI_MAP_GAME);
    const auto failure = vhtest::CatchAssertion([&] { Run(); });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    MissionSeamReset();
}

}  // namespace
