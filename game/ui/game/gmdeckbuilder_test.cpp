// The deck builder on the root frame with the real character, item and
// account clients, their sends recorded: the skills its list offers the
// player and a hero, the secondary-profession list (including the server's
// equal or unoffered professions), what may be dragged where by map kind,
// and the darkening of the deck-builder buttons it starts and ends.
#include <string>
#include <vector>

#include "game/account/accountcli_int.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charhero.h"
#include "game/char/charmsg_int.h"
#include "game/char/charrecv.h"
#include "game/char/charscore.h"
#include "game/char/charskill.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli_int.h"
#include "engine/controls/ctllist.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmdeckbuilder.h"
#include "game/ui/game/gmposseroster.h"
#include "game/ui/game/gmskbar.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/fakemsgconn.h"
#include "testsupport/missionseam.h"

namespace {

using vhtest::RecordingMsgConn;
using DeckTSent = std::vector<std::vector<uint32_t>>;

// Player id, agent id and hero id are separate number spaces: player 3 controls agent 20, and hero
// 5 stands in the world as agent 40. The four values all differ, so an id of one kind used as
// another does not match by accident.
constexpr uint32_t DECK_T_PLAYER = 3;
constexpr uint32_t DECK_T_AGENT = 20;
constexpr uint32_t DECK_T_HERO = 40;
constexpr uint32_t DECK_T_HERO_ID = 5;

// The darkening values the window broadcast (0x1000018B).
std::vector<uint32_t> s_deckTDarken;

// The broadcast carries the agent id in the pointer itself, so param is converted to a number and
// must not be dereferenced. Every other message, the frame's own creation and destruction
// included, goes to the default procedure.
int DeckTListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == SKILL_BAR_UI_DARKEN) {
        s_deckTDarken.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param)));
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

int DeckTDollProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}

// The first skill players learn that fits.
template <typename F>
uint32_t DeckTSkill(F fits) {
    // The search starts at 1 because 0 is the answer for no match.
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        if (fits(skill, *ConstSkillGet(skill)))
            return skill;
    }
    return 0;
}

class DeckBuilderTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before anything uses the root frame.
        if (HasFatalFailure())
            return;
        // Static, so that the address handed over stays valid after SetUp returns, up to the reset
        // in TearDown.
        static const CharMsgTestHooks charHooks = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
        CharMsgSetTestHooks(&charHooks);
        GmPosseRosterSetDollProcForTest(DeckTDollProc);
        s_deckTDarken.clear();
        // A game assertion raised while the characters are built comes back as a value, and the
        // test then fails with its expression.
        const auto failure = vhtest::CatchAssertion([] { Build(); });
        ASSERT_FALSE(failure) << failure->expression;
        // The listener has to be registered before a test opens the window, because the darkening
        // is broadcast on opening. Its child code 40 keeps it apart from the window, which Open
        // creates as child 28.
        const uint32_t listener = FrameCreate(m_root, 0, 40, DeckTListenerProc, nullptr, nullptr);
        FrameRegisterBroadcast(listener, SKILL_BAR_UI_DARKEN);
        // Tests start in an outpost, where changes may be sent. A new map value in the seam is
        // followed by MissionSeamApply, here and in the tests that switch maps later.
        MissionSeamGet()->map = MISSION_CLI_MAP_OUTPOST;
        MissionSeamApply();
        MissionSeamSetChapterMasks(0x3F, 0x3F);
        // Cleared last, so that nothing sent while the characters were set up counts in the tests
        // that expect an empty recording.
        RecordingMsgConn::Clear();
    }
    void TearDown() override {
        GmPosseRosterSetDollProcForTest(nullptr);
        CharCliContextReset();
        // Build wrote the player id into two contexts. CharCliContextReset deals with the
        // character one; the mission context's copy is put back to 0 by hand.
        IMissionCliGetContext()->playerId = 0;
        MissionSeamReset();
        CharMsgSetTestHooks(nullptr);
        RecordingMsgConn::Clear();
        UiRootFrameTest::TearDown();
    }

    // The controlled character (warrior 1 with secondary 2, professions 1,
    // 2 and 4 unlocked) and hero 5 (primary 3) in play.
    static void Build() {
        // The mission and the character context each hold the player id, and both must name player
        // 3. The record at that index then leads from the player to agent 20.
        IMissionCliGetContext()->playerId = DECK_T_PLAYER;
        CharPlayer* record = CharTableGrowTo(&ICharCliGetContext()->players, DECK_T_PLAYER, CHAR_PLAYER_ID_MAX);
        ASSERT_TRUE(record);
        record->agentId = DECK_T_AGENT;
        ICharCliGetContext()->playerId = DECK_T_PLAYER;
        ProfessionSet(DECK_T_AGENT, 1, 2, 0);
        // Bit n of the mask stands for profession n: 2 + 4 + 16 = 0x16 unlocks professions 1, 2
        // and 4.
        OnProfessionSecondaryBits(DECK_T_AGENT, (1u << 1) | (1u << 2) | (1u << 4));
        CharRecvHeroData hero = {};
        hero.hero = DECK_T_HERO_ID;
        hero.level = 20;
        hero.primaryProfession = 3;
        // The hero's data goes in under hero id 5 before HeroActivate ties that id to agent 40.
        // ProfessionSet afterwards works by agent id, not by hero id.
        HeroDataAdd(hero);
        HeroActivate(DECK_T_HERO_ID, DECK_T_HERO, DECK_T_HERO, 1);
        ProfessionSet(DECK_T_HERO, 3, 0, 0);
    }

    // Taking the words also empties the recording, so each call returns only what was sent since
    // the one before.
    static DeckTSent Sent() { return RecordingMsgConn::TakeWords(); }
    // Opens the window the way the view does, with a create record, and lays it out before
    // returning. The result is 0 when an assertion stops the creation. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    uint32_t Open(uint32_t agent) {
        const DeckBuilderCreate create = {agent};
        uint32_t window = 0;
        const auto failure = vhtest::CatchAssertion([&] {
            // The create record is a local of Open, so the window may read it only while it is
            // being created.
            window = FrameCreate(m_root, 0, 28, DeckBuilderProc, const_cast<DeckBuilderCreate*>(&create), nullptr);
            FrameSetRect(window, {0, 0}, {500, 700});
            FrameLayoutPass();
        });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        return window;
    }
    static uint32_t List(uint32_t window) {
        return FrameGetChild(FrameGetChild(window, DECK_BUILDER_CHILD_SKILLS), DECK_BUILDER_SKILLS_CHILD_LIST);
    }
    static uint32_t Professions(uint32_t window) { return FrameGetChild(window, DECK_BUILDER_CHILD_PROFESSIONS); }
    // Asks the list control itself, with the skill id passed as a value in param. The count starts
    // at 0, so a list that writes no answer reads as holding no copy.
    static uint32_t Listed(uint32_t window, uint32_t skill) {
        uint32_t count = 0;
        FrameSendMessage(List(window), GM_CTL_SKILL_LIST_MSG_COPY_COUNT, reinterpret_cast<void*>(uintptr_t{skill}),
                         &count);
        return count;
    }
    // The values keep the order of the list, so comparing them also checks the order of the
    // entries.
    static std::vector<uint32_t> Offered(uint32_t window) {
        std::vector<uint32_t> values;
        const uint32_t list = Professions(window);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            values.push_back(CtlDropListGetItemValue(list, i));
        return values;
    }
    static void Unlock(uint32_t skill) {
        // The message body is two words, the skill id first, handed to the account client's
        // handler as raw bytes. The handler must answer 1.
        const uint32_t fields[2] = {skill, 1};
        ASSERT_EQ(IAccountOnUnlockMessage(28, reinterpret_cast<const uint8_t*>(fields)), 1);
    }
    // The answer of the list's drag notification (7) or size request.
    static uint32_t ListDragAllowed(uint32_t window) {
        // 99 is neither of the expected answers 0 and 1, so a notification that nobody answers
        // fails the test.
        uint32_t allowed = 99;
        FrameNotifyParent(List(window), GM_CTL_SKILL_LIST_NOTIFY_DRAG, nullptr, &allowed);
        return allowed;
    }
    // Sends only the query of a drag, not a drop. hotKey says where the skill comes from: a slot
    // number of the bar, or SKILL_BAR_FROM_OUTSIDE. The result starts at 0, which also stands for
    // a drag the window does not take.
    static uint32_t DropOnWindow(uint32_t window, uint32_t hotKey) {
        const MouseOpDragSkill skill = {1, DECK_T_AGENT, hotKey};
        uint32_t result = 0;
        const FrameMsgDrag drag = {5, 5, MOUSE_OP_DRAG_SKILL, &skill, 0, &result, 0, 0};
        IFrameSend(FrameFromId(window), FRAME_MSG_DRAG_QUERY, const_cast<FrameMsgDrag*>(&drag), nullptr);
        return result;
    }
};

TEST_F(DeckBuilderTest, ThePlayersListShowsEveryOwnedCopy) {
    const uint32_t twice = DeckTSkill([](uint32_t, const SkillData& d) { return d.useClass == 1 && d.profession == 1; });
    const uint32_t once = DeckTSkill(
        [&](uint32_t s, const SkillData& d) { return s != twice && d.useClass == 1 && d.profession == 2; });
    ASSERT_TRUE(twice && once);
    CharCliSkillOnSkillAdd(twice, 2);
    CharCliSkillOnSkillAdd(once, 1);
    const uint32_t window = Open(DECK_T_AGENT);
    EXPECT_EQ(Listed(window, twice), 2u);
    EXPECT_EQ(Listed(window, once), 1u);
    // Learned and lost while open.
    const uint32_t more = DeckTSkill(
        [&](uint32_t s, const SkillData& d) { return s != twice && s != once && d.useClass == 1 && d.profession == 1; });
    // The window is already open here, so the list has to follow the character client's changes
    // without being created again.
    CharCliSkillOnSkillAdd(more, 1);
    EXPECT_EQ(Listed(window, more), 1u);
    CharCliSkillOnSkillRemove(once);
    EXPECT_EQ(Listed(window, once), 0u);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(DeckBuilderTest, AHerosListLeavesOutTitleAndFlaggedSkills) {
    const uint32_t plain = DeckTSkill([](uint32_t, const SkillData& d) {
        return d.profession == 3 && d.type != SKILL_TYPE_TITLE && !(d.flags & (SKILLFLAG_LIMITED | SKILLFLAG_RESTRICTED));
    });
    const uint32_t title = DeckTSkill([](uint32_t, const SkillData& d) { return d.type == SKILL_TYPE_TITLE; });
    // Profession 0 or the hero's own 3 is required here and for the restricted skill, so a foreign
    // profession cannot be what keeps them off the list.
    const uint32_t limited = DeckTSkill([](uint32_t, const SkillData& d) {
        return (d.profession == 0 || d.profession == 3) && (d.flags & SKILLFLAG_LIMITED);
    });
    const uint32_t restricted = DeckTSkill([](uint32_t, const SkillData& d) {
        return (d.profession == 0 || d.profession == 3) && (d.flags & SKILLFLAG_RESTRICTED);
    });
    // The reverse case: neither flag is set, so the flags cannot be the reason this skill of
    // profession 4 is missing.
    const uint32_t foreign = DeckTSkill([](uint32_t, const SkillData& d) {
        return d.profession == 4 && !(d.flags & (SKILLFLAG_LIMITED | SKILLFLAG_RESTRICTED));
    });
    ASSERT_TRUE(plain && title && limited && restricted && foreign);
    // All five are unlocked for the account, so a missing one was filtered out and is not merely
    // locked.
    for (uint32_t skill : {plain, title, limited, restricted, foreign})
        Unlock(skill);
    const uint32_t window = Open(DECK_T_HERO);
    EXPECT_EQ(Listed(window, plain), 1u);
    EXPECT_EQ(Listed(window, title), 0u);
    EXPECT_EQ(Listed(window, limited), 0u);
    EXPECT_EQ(Listed(window, restricted), 0u);
    EXPECT_EQ(Listed(window, foreign), 0u);
}

TEST_F(DeckBuilderTest, TheSecondaryProfessionList) {
    // The primary is left out of the offer, and 0 stands for no secondary. Mask 0x16 holds 1, 2
    // and 4; with primary 1 and secondary 2 that leaves {2, 4}. With 1/1 and mask 0x6 the
    // secondary counts as 0, which gives {0, 2}. A list with a single entry is disabled. The
    // hero's mask of 0 does not narrow its list.
    const struct {
        const char* name;
        uint32_t agent, primary, secondary, mask;
        std::vector<uint32_t> offered;
        bool enabled;
    } cases[] = {
        {"secondary and the unlocked others", DECK_T_AGENT, 1, 2, 0x16, {2, 4}, true},
        {"only the primary unlocked: one entry, disabled", DECK_T_AGENT, 1, 0, 0x2, {0}, false},
        {"equal professions mean none (server data)", DECK_T_AGENT, 1, 1, 0x6, {0, 2}, true},
        {"a fresh character's 0/0", DECK_T_AGENT, 0, 0, 0x0, {0}, false},
        {"a secondary outside the mask is still offered", DECK_T_AGENT, 1, 5, 0x2, {5}, false},
        {"an unknown secondary means none", DECK_T_AGENT, 1, 14, 0x6, {0, 2}, true},
        {"a hero may take every profession", DECK_T_HERO, 3, 0, 0x0, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10}, true},
    };
    for (const auto& c : cases) {
        ProfessionSet(c.agent, c.primary, c.secondary, 0);
        OnProfessionSecondaryBits(c.agent, c.mask);
        const uint32_t window = Open(c.agent);
        ASSERT_TRUE(window) << c.name;
        EXPECT_EQ(Offered(window), c.offered) << c.name;
        EXPECT_EQ(FrameIsEnabled(Professions(window)), c.enabled) << c.name;
        // Each case opens its window under the same child code, so this one has to go before the
        // next is created.
        FrameDestroy(window);
    }
    EXPECT_TRUE(Sent().empty());
}

TEST_F(DeckBuilderTest, ChoosingASecondaryProfessionSendsItInAnOutpostOnly) {
    ProfessionSet(DECK_T_AGENT, 1, 2, 0);
    OnProfessionSecondaryBits(DECK_T_AGENT, 0x16);
    const uint32_t window = Open(DECK_T_AGENT);
    const uint32_t list = Professions(window);
    // Entries: 2 (selected), 4.
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    // The selection is passed as an entry index, while the message carries the profession: index 1
    // becomes 4, sent for agent 20 under message 63.
    EXPECT_EQ(Sent(), (DeckTSent{{63, DECK_T_AGENT, 4}}));
    // The server's answer rebuilds the list around the new secondary.
    ProfessionSet(DECK_T_AGENT, 1, 4, 0);
    EXPECT_EQ(CtlDropListGetSelection(list), 1u);
    // The map changes while the window stays open, so it has to be looked at when the choice is
    // made. Entry 0 is profession 2 and differs from the current 4, so only the map can hold back
    // the send.
    MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
    MissionSeamApply();
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, reinterpret_cast<void*>(uintptr_t{0}), nullptr);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(DeckBuilderTest, DraggingByMapKind) {
    const struct {
        const char* name;
        uint32_t map;
        uint32_t listDrag;     // the answer to the list's drag request
        uint32_t fromBar;      // a bar slot's skill dragged onto the window
        uint32_t fromOutside;  // a list's skill dragged onto the window
    } cases[] = {
        {"outpost", MISSION_CLI_MAP_OUTPOST, 1, SKILL_BAR_DROP_REMOVED, 0},
        {"game map", MISSION_CLI_MAP_GAME, 0, 0, 0},
    };
    for (const auto& c : cases) {
        MissionSeamGet()->map = c.map;
        MissionSeamApply();
        const uint32_t window = Open(DECK_T_AGENT);
        EXPECT_EQ(ListDragAllowed(window), c.listDrag) << c.name;
        EXPECT_EQ(DropOnWindow(window, 3), c.fromBar) << c.name;
        EXPECT_EQ(DropOnWindow(window, SKILL_BAR_FROM_OUTSIDE), c.fromOutside) << c.name;
        // The list is there in either case.
        PrefSetFlag(DECK_BUILDER_PREF_FLAG_LIST, 1);
        // A learned skill gives the list something to show. On a game map the list stays visible
        // even though dragging from it is refused.
        CharCliSkillOnSkillAdd(DeckTSkill([](uint32_t, const SkillData& d) { return d.useClass == 1; }), 1);
        EXPECT_TRUE(FrameIsShown(List(window))) << c.name;
        FrameDestroy(window);
    }
}

TEST_F(DeckBuilderTest, TheWindowDarkensTheDeckButtonsWhileOpen) {
    const uint32_t window = Open(DECK_T_AGENT);
    // Must be fatal: calling back() on an empty vector is undefined.
    ASSERT_FALSE(s_deckTDarken.empty());
    EXPECT_EQ(s_deckTDarken.back(), DECK_T_AGENT);
    uint32_t edited = 0;
    // The broadcast serves as a question: the open deck builder writes the agent it edits through
    // the out pointer.
    FrameBroadcastMessage(SKILL_BAR_UI_DECK_AGENT, nullptr, &edited);
    EXPECT_EQ(edited, DECK_T_AGENT);
    FrameDestroy(window);
    EXPECT_EQ(s_deckTDarken.back(), 0u);
    // 7 is neither 0 nor the agent id, so an unchanged value proves that no frame wrote an answer.
    edited = 7;
    FrameBroadcastMessage(SKILL_BAR_UI_DECK_AGENT, nullptr, &edited);
    EXPECT_EQ(edited, 7u);  // nobody answers any more
}

}  // namespace
