// The hero and pet commanders on the root frame with the real character,
// mission and party clients, their sends recorded and the agent views'
// answers (the current target, character kinds) given by the test: the
// mode and target buttons' images, tips and commands, the pet commander's
// unlock rule, its title and its end with the pet, and the hero
// commander's title from the slot table.
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/frame/frame_int.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charhero.h"
#include "game/char/charmsg_int.h"
#include "game/char/charplayer.h"
#include "game/char/charrecv.h"
#include "game/char/charscore.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/game/gmcommander.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmherocommander.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/fakemsgconn.h"

namespace {

using vhtest::RecordingMsgConn;

constexpr uint32_t GM_CM_T_HERO_ID = 4;
constexpr uint32_t GM_CM_T_HERO = 300;
constexpr uint32_t GM_CM_T_FOE = 700;      // a character of kind 2
constexpr uint32_t GM_CM_T_ALLY = 701;     // a character of kind 3
constexpr uint32_t GM_CM_T_ITEM = 702;     // no character view
constexpr uint32_t GM_CM_T_NPC = 703;      // a character of kind 1
constexpr uint32_t GM_CM_T_PET = 400;

uint32_t s_gmCmTarget;
uint32_t s_gmCmBundle;  // the bundle item the hero carries

// The dolls: what they are told is not this test's (the agent doll has its
// own tests); a plain frame keeps the commanders apart from the composites.
int GmCmDollProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId >= FRAME_MSG_EX)
        return 1;
    return FrameDefProc(hdr, param, out);
}

const GmCommanderWorld GM_CM_T_WORLD = {
    [] { return s_gmCmTarget; },
    [](uint32_t agent, uint32_t* kind) {
        switch (agent) {
        case GM_CM_T_FOE:
            *kind = 2;
            return true;
        case GM_CM_T_ALLY:
            *kind = 3;
            return true;
        case GM_CM_T_NPC:
            *kind = 1;
            return true;
        default:
            return false;
        }
    },
    [](uint32_t) { return (uint8_t)12; },
    GmCmDollProc,
    [](uint32_t agent) { return agent == GM_CM_T_HERO ? s_gmCmBundle : 0u; },
};

// What the pet commander's number question is answered with (0: nobody).
uint32_t s_gmCmPetNumber;
int GmCmAnswerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == GM_COMMANDER_UI_PET_NUMBER && param && s_gmCmPetNumber) {
        const auto* query = static_cast<const GmCommanderQuery*>(param);
        if (query->out)
            *query->out = s_gmCmPetNumber;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class GmCommanderTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        static const CharMsgTestHooks charHooks = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
        CharMsgSetTestHooks(&charHooks);
        GmCommanderSetWorldForTest(&GM_CM_T_WORLD);
        s_gmCmTarget = 0;
        s_gmCmBundle = 0;
        s_gmCmPetNumber = 0;
        IMissionCliGetContext()->map = MISSION_CLI_MAP_GAME;
        CharRecvHeroData hero = {};
        hero.hero = GM_CM_T_HERO_ID;
        hero.level = 12;
        HeroDataAdd(hero);
        HeroActivate(GM_CM_T_HERO_ID, GM_CM_T_HERO, GM_CM_T_HERO, 1);
        ASSERT_TRUE(CharCliHeroFind(GM_CM_T_HERO));
        const uint32_t answer = FrameCreate(m_root, 0, 92, GmCmAnswerProc, nullptr, L"Answer");
        FrameRegisterBroadcast(answer, GM_COMMANDER_UI_PET_NUMBER);
        RecordingMsgConn::Clear();
    }
    void TearDown() override {
        GmCommanderSetWorldForTest(nullptr);
        CharMsgSetTestHooks(nullptr);
        CharCliContextReset();
        IMissionCliGetContext()->map = MISSION_CLI_MAP_NONE;
        RecordingMsgConn::Clear();
        UiRootFrameTest::TearDown();
    }

    uint32_t Create(FrameProc proc, uint32_t code, void* param = nullptr) {
        uint32_t frame = 0;
        const auto failure =
            vhtest::CatchAssertion([&] { frame = FrameCreate(m_root, 0x20, code, proc, param, nullptr); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        return frame;
    }
    uint32_t HeroCommander() {
        const uint32_t dialog = Create(AgentCommanderProc, 18);
        if (dialog) {
            const auto failure = vhtest::CatchAssertion(
                [&] { FrameSendMessage(dialog, GM_COMMANDER_MSG_AGENT, (void*)(uintptr_t)GM_CM_T_HERO, nullptr); });
            EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        }
        return dialog;
    }
    static uint32_t Image(uint32_t button) {
        uint32_t image = 0xFFFF;
        const auto failure =
            vhtest::CatchAssertion([&] { FrameSendMessage(button, GM_COMMANDER_MSG_GET_IMAGE, nullptr, &image); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        return image;
    }
    static void Press(uint32_t button) {
        FrameMsgMouse mouse = {};
        const auto failure =
            vhtest::CatchAssertion([&] { IFrameSend(FrameFromId(button), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    static std::wstring Title(uint32_t dialog) {
        const CodedString* title = nullptr;
        FrameSendMessage(dialog, GM_COMMANDER_MSG_GET_TITLE, nullptr, &title);
        return title ? std::wstring(title) : std::wstring();
    }
    // The character messages sent since the last call, as words.
    static std::vector<std::vector<uint32_t>> Sent() { return RecordingMsgConn::TakeWords(); }
    static std::wstring Tip(uint32_t frame) {
        const CodedString* tip = nullptr;
        FrameSendMessage(frame, GM_COMMANDER_MSG_GET_TIP, nullptr, &tip);
        return tip ? std::wstring(tip) : std::wstring();
    }
};

using Words = std::vector<std::vector<uint32_t>>;

// A mode button sends 19 {agent, mode} and shows image 2 x mode, +1 for the
// hero's current mode, which follows the character client.
TEST_F(GmCommanderTest, HeroModeButtonsSendTheModeAndShowTheCurrentOne) {
    const uint32_t dialog = HeroCommander();
    ASSERT_TRUE(dialog);
    std::vector<uint32_t> images;
    for (uint32_t mode = 0; mode < 3; ++mode)
        images.push_back(Image(FrameGetChild(dialog, mode)));
    EXPECT_EQ(images, (std::vector<uint32_t>{0, 3, 4}));  // current mode 1
    Press(FrameGetChild(dialog, 2));
    EXPECT_EQ(Sent(), (Words{{19, GM_CM_T_HERO, 2}}));
    HeroSetAiMode(GM_CM_T_HERO, 2);
    EXPECT_EQ(Image(FrameGetChild(dialog, 1)), 2u);
    EXPECT_EQ(Image(FrameGetChild(dialog, 2)), 5u);
    // An agent that is no hero: no command.
    FrameSendMessage(dialog, GM_COMMANDER_MSG_AGENT, (void*)(uintptr_t)GM_CM_T_ALLY, nullptr);
    Press(FrameGetChild(dialog, 0));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Image(FrameGetChild(dialog, 0)), 0u);
}

// The target button: with a locked target image 1 and 20 {hero, 0}; with a
// character target of kind 2 or 3 image 0 and 20 {hero, target}; with none
// (or another kind) disabled; in an outpost disabled with image 2.
TEST_F(GmCommanderTest, TargetButtonFollowsTheLockAndTheTarget) {
    const uint32_t dialog = HeroCommander();
    ASSERT_TRUE(dialog);
    const uint32_t button = FrameGetChild(dialog, GM_AGENT_COMMANDER_CHILD_TARGET);
    EXPECT_FALSE(FrameIsEnabled(button));
    EXPECT_EQ(Image(button), uint32_t(GM_TARGET_IMAGE_DISABLED));

    struct Case {
        uint32_t target;
        bool enabled;
    };
    for (const Case& c : {Case{GM_CM_T_FOE, true}, Case{GM_CM_T_ALLY, true}, Case{GM_CM_T_NPC, false},
                          Case{GM_CM_T_ITEM, false}}) {
        s_gmCmTarget = c.target;
        FrameBroadcastMessage(0x10000020, nullptr, nullptr);
        EXPECT_EQ(FrameIsEnabled(button), c.enabled) << c.target;
        EXPECT_EQ(Image(button), c.enabled ? uint32_t(GM_TARGET_IMAGE_IDLE) : uint32_t(GM_TARGET_IMAGE_DISABLED));
        if (c.enabled) {
            Press(button);
            EXPECT_EQ(Sent(), (Words{{20, GM_CM_T_HERO, c.target}})) << c.target;
        }
    }
    // The server locks the target: image 1; the press unlocks.
    HeroSetTarget(GM_CM_T_HERO, GM_CM_T_FOE);
    EXPECT_TRUE(FrameIsEnabled(button));
    EXPECT_EQ(Image(button), uint32_t(GM_TARGET_IMAGE_LOCKED));
    Press(button);
    EXPECT_EQ(Sent(), (Words{{20, GM_CM_T_HERO, 0}}));

    // In an outpost: disabled, image 2, and the press sends nothing.
    IMissionCliGetContext()->map = MISSION_CLI_MAP_OUTPOST;
    FrameBroadcastMessage(0x10000020, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(button));
    EXPECT_EQ(Image(button), uint32_t(GM_TARGET_IMAGE_DISABLED));
    Press(button);
    EXPECT_TRUE(Sent().empty());
}

// A hero carrying a bundle: image 3 even without a target, and the press
// drops the bundle (message 21), not a target command; the controlled
// character drops its own (message 44).
TEST_F(GmCommanderTest, TargetButtonWithABundleDropsIt) {
    const uint32_t dialog = HeroCommander();
    ASSERT_TRUE(dialog);
    const uint32_t button = FrameGetChild(dialog, GM_AGENT_COMMANDER_CHILD_TARGET);
    s_gmCmBundle = 800;
    s_gmCmTarget = GM_CM_T_FOE;
    FrameBroadcastMessage(0x10000020, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(button));
    EXPECT_EQ(Image(button), uint32_t(GM_TARGET_IMAGE_BUNDLE));
    EXPECT_EQ(Tip(button).substr(0, 2), std::wstring(TextEncodeId(57912)).substr(0, 2));
    Press(button);
    EXPECT_EQ(Sent(), (Words{{21, GM_CM_T_HERO}}));
    // The bundle is dropped: the lock or target rule again.
    s_gmCmBundle = 0;
    uint32_t record = GM_CM_T_HERO;
    FrameBroadcastMessage(0x10000032, &record, nullptr);
    EXPECT_EQ(Image(button), uint32_t(GM_TARGET_IMAGE_IDLE));
}

// The outpost tip is text 56288 with the hero's name; with a locked
// target 56286 names both.
TEST_F(GmCommanderTest, TargetButtonTipInAnOutpost) {
    IMissionCliGetContext()->map = MISSION_CLI_MAP_OUTPOST;
    const uint32_t dialog = HeroCommander();
    ASSERT_TRUE(dialog);
    const CodedString* name = CharCliAgentGetName(GM_CM_T_HERO);
    const std::wstring heroName = name ? name : TextEncodeId(1);
    EXPECT_EQ(Tip(FrameGetChild(dialog, GM_AGENT_COMMANDER_CHILD_TARGET)),
              std::wstring(TextEncode(56288, {{TEXT_PARAM_CODED1, heroName.c_str()}})));
    // In the explorable world with a locked target: text 56286.
    IMissionCliGetContext()->map = MISSION_CLI_MAP_GAME;
    HeroSetTarget(GM_CM_T_HERO, GM_CM_T_FOE);
    const CodedString* foe = CharCliAgentGetName(GM_CM_T_FOE);
    const std::wstring foeName = foe ? foe : TextEncodeId(1);
    EXPECT_EQ(Tip(FrameGetChild(dialog, GM_AGENT_COMMANDER_CHILD_TARGET)),
              std::wstring(TextEncode(56286, {{TEXT_PARAM_CODED1, heroName.c_str()},
                                              {TEXT_PARAM_CODED1 + 1, foeName.c_str()}})));
}

// The title: a hero with a commander record shows text 50497 with its
// number; it follows the slot table's renumbering.
TEST_F(GmCommanderTest, HeroTitleShowsItsNumber) {
    GmContext* context = GmContextGet();
    context->heroCommanders.Truncate(0);
    GmHeroCommander* record = GmHeroCommanderGetOrAdd(GM_CM_T_HERO_ID);
    ASSERT_TRUE(record);
    record->rosterIndex = 2;
    const uint32_t dialog = HeroCommander();
    ASSERT_TRUE(dialog);
    const std::wstring first = Title(dialog);
    record->rosterIndex = 1;
    uint32_t agent = GM_CM_T_HERO;
    FrameBroadcastMessage(GM_HERO_COMMANDER_UI_RETITLE, &agent, nullptr);
    const std::wstring second = Title(dialog);
    EXPECT_NE(first, second);
    EXPECT_EQ(second.substr(0, 2), std::wstring(TextEncodeId(50497)).substr(0, 2));
    // Asked whether a commander shows the hero.
    uint32_t open = 0;
    GmCommanderQuery query = {GM_CM_T_HERO, &open};
    FrameBroadcastMessage(GM_COMMANDER_UI_HERO_IS_OPEN, &query, nullptr);
    EXPECT_EQ(open, 1u);
}

class GmPetCommanderTest : public GmCommanderTest {
protected:
    uint32_t PetCommander() {
        static uint32_t pet;
        pet = GM_CM_T_PET;
        return Create(PetCommanderProc, 48, &pet);
    }
};

// The aggressive button on the locked target unlocks: 20 {pet, 0}, then 19
// {pet, the shown mode}; on a new target it sends that target and mode 0;
// the other modes send target 0 and their mode.
TEST_F(GmPetCommanderTest, ModeButtonsSendTargetThenMode) {
    PetAdd(GM_CM_T_PET, GM_CM_T_HERO, L"Rex", 0, 0, 1);
    const uint32_t dialog = PetCommander();
    ASSERT_TRUE(dialog);
    const uint32_t aggressive = FrameGetChild(dialog, 0);
    EXPECT_EQ(Image(aggressive), 0u);
    EXPECT_EQ(Image(FrameGetChild(dialog, 1)), 3u);
    EXPECT_FALSE(FrameIsEnabled(aggressive));  // no target, none locked

    s_gmCmTarget = GM_CM_T_FOE;
    FrameBroadcastMessage(0x10000020, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(aggressive));
    Press(aggressive);
    EXPECT_EQ(Sent(), (Words{{20, GM_CM_T_PET, GM_CM_T_FOE}, {19, GM_CM_T_PET, 0}}));
    // The target is now locked: the aggressive button shows as current.
    EXPECT_EQ(Image(aggressive), 1u);
    EXPECT_EQ(Image(FrameGetChild(dialog, 1)), 2u);
    // Pressed again on the locked target: unlock, and the shown mode 1.
    Press(aggressive);
    EXPECT_EQ(Sent(), (Words{{20, GM_CM_T_PET, 0}, {19, GM_CM_T_PET, 1}}));
    for (uint32_t mode : {1u, 2u}) {
        Press(FrameGetChild(dialog, mode));
        EXPECT_EQ(Sent(), (Words{{20, GM_CM_T_PET, 0}, {19, GM_CM_T_PET, mode}})) << mode;
    }
    // The server's mode and target messages.
    PetSetAiMode(GM_CM_T_PET, 2);
    EXPECT_EQ(Image(FrameGetChild(dialog, 2)), 5u);
    PetSetTarget(GM_CM_T_PET, GM_CM_T_ALLY);
    EXPECT_EQ(Image(aggressive), 1u);
    PetSetAiMode(GM_CM_T_PET, 1);  // kept while a target is locked
    PetSetTarget(GM_CM_T_PET, 0);
    EXPECT_EQ(Image(FrameGetChild(dialog, 2)), 5u);
}

// The title is text 63271 with the number answered; the pet's removal
// closes the commander; it says it is open for its pet.
TEST_F(GmPetCommanderTest, TitleNumberAndRemoval) {
    PetAdd(GM_CM_T_PET, GM_CM_T_HERO, L"Rex", 0, 0, 0);
    s_gmCmPetNumber = 3;
    const uint32_t dialog = PetCommander();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Title(dialog),
              std::wstring(TextEncode(63271, {{TEXT_PARAM_NUM1, 3u}, {TEXT_PARAM_STR1, L"Rex"}})));
    uint32_t pet = 0;
    FrameSendMessage(dialog, GM_COMMANDER_MSG_AGENT, nullptr, &pet);
    EXPECT_EQ(pet, GM_CM_T_PET);
    uint32_t open = 0;
    GmCommanderQuery query = {GM_CM_T_PET, &open};
    FrameBroadcastMessage(GM_COMMANDER_UI_PET_IS_OPEN, &query, nullptr);
    EXPECT_EQ(open, 1u);
    PetAdd(GM_CM_T_PET + 1, GM_CM_T_HERO, L"Other", 0, 0, 0);
    PetRemove(GM_CM_T_PET + 1);
    EXPECT_TRUE(FrameIsValid(dialog));
    PetRemove(GM_CM_T_PET);
    EXPECT_FALSE(FrameIsValid(dialog));
}

// A pet without a record: mode 0 shown, the title says text 704, logged.
TEST_F(GmPetCommanderTest, APetWithoutARecordOpensWithModeZero) {
    vhtest::LogCapture log;
    const uint32_t dialog = PetCommander();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Commanders: pet 400 has no record"), 1u);
    EXPECT_EQ(Image(FrameGetChild(dialog, 0)), 1u);
    EXPECT_EQ(Title(dialog),
              std::wstring(TextEncode(63271, {{TEXT_PARAM_NUM1, 0u}, {TEXT_PARAM_CODED1, TextEncodeId(704)}})));
}

}  // namespace
