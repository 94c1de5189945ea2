// The party buttons: the kick button's enabled state and tooltip by
// selection, the leave button's visibility and its two requests, the kick
// requests by member type, the mode buttons' cells and repeated request,
// and activation on release over the button or message 82 only.
#include "game/char/charhero.h"
#include "game/ui/game/party/pt_test.h"
#include "testsupport/logcapture.h"

namespace {

using pttest::Msg;

TEST(PtButtonsKick, EnabledStateAndTooltipTable) {
    const uint32_t me = 10;
    const struct {
        PtSelection selection;
        bool locked, canForm;
        bool shown, enabled;
        uint32_t tip;
    } cases[] = {
        {{0, 0, 0}, false, true, true, false, 1209},                       // no selection
        {{9, 1, me}, false, true, true, false, 1209},                      // own row while forming
        {{9, 1, me}, false, false, true, false, 51806},                    // own row, forming stopped
        {{9, 1, 11}, false, true, true, true, 1209},                       // another player
        {{9, 1, 11}, false, false, true, false, 51806},
        {{5, 1, 20}, false, true, true, true, 1211},                       // outgoing invitation
        {{5, 1, 20}, false, false, true, false, 51806},
        {{2, 1, 60}, false, true, true, true, 1209},                       // henchman
        {{3, 1, (me << 16) | 50}, false, false, true, true, 1209},         // own hero
        {{3, 1, (11u << 16) | 51}, false, true, true, false, 51805},       // another player's hero
        {{9, 1, 11}, true, true, false, false, 1209},                      // locked
    };
    for (const auto& c : cases) {
        const PtKickState state = PtKickStateFor(c.selection, c.locked, c.canForm, me);
        EXPECT_EQ(state.shown, c.shown) << c.selection.memberType << " " << c.selection.id;
        EXPECT_EQ(state.enabled, c.enabled) << c.selection.memberType << " " << c.selection.id;
        EXPECT_EQ(state.tipText, c.tip) << c.selection.memberType << " " << c.selection.id;
    }
}

TEST(PtButtonsMode, CellsByModeAndState) {
    // The selected cell when the button's mode is the party's: 1, and 4 for
    // the hard-mode button.
    EXPECT_EQ(PtModeButtonCell(PT_MODE_HARD, true, true, false), 4u);
    EXPECT_EQ(PtModeButtonCell(PT_MODE_NORMAL, false, true, false), 1u);
    EXPECT_EQ(PtModeButtonCell(PT_MODE_HARD, false, true, false), 3u);
    EXPECT_EQ(PtModeButtonCell(PT_MODE_HARD, false, false, false), 5u);
    EXPECT_EQ(PtModeButtonCell(PT_MODE_NORMAL, true, true, true), 2u);
    EXPECT_EQ(PtInviteButtonCell(false, true), 8u);
    EXPECT_EQ(PtInviteButtonCell(true, true), 7u);
    EXPECT_EQ(PtInviteButtonCell(true, false), 6u);
}

class PtButtonsTest : public pttest::PartyUiTest {
protected:
    uint32_t Button(uint32_t type) {
        return Create(0, 10 + type, PtActionButtonProc, (void*)(uintptr_t)type, L"Action");
    }
    static void Mouse(uint32_t frame, uint32_t msg, uint32_t over) {
        FrameMsgMouse mouse = {0, 0, 1, 1, over, 0, 0};
        const auto failure = vhtest::CatchAssertion([&] { IFrameSend(FrameFromId(frame), msg, &mouse, nullptr); });
        EXPECT_FALSE(failure) << failure->expression << " " << failure->path << ":" << failure->line;
    }
    static void Select(uint32_t button, PtSelection selection) {
        FrameSendMessage(button, PT_ACTION_MSG_SELECTION, &selection, nullptr);
    }
};

// A party of one hides the leave button; with a hero it shows; leaving
// sends 160 and then the all-heroes kick (character message 29 {38}).
TEST_F(PtButtonsTest, LeaveHidesForAPartyOfOneAndDismissesTheHeroes) {
    OwnParty({pttest::PLAYER});
    const uint32_t leave = Button(PT_ACTION_LEAVE);
    ASSERT_TRUE(leave);
    EXPECT_FALSE(FrameIsShown(leave));
    Msg(449).W(pttest::OWN_PARTY).W(pttest::PLAYER).W(50).W(3).W(0).Feed();
    EXPECT_TRUE(FrameIsShown(leave));
    FrameSendMessage(leave, PT_BUTTON_MSG_ACTIVATE, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"160", "29 38"}));
    // The parent heard the refits and the click.
    EXPECT_FALSE(HeardOf(PT_BUTTON_NOTIFY_REFIT).empty());
    EXPECT_EQ(HeardOf(PT_BUTTON_NOTIFY_CLICK).size(), 1u);
}

// The kick acts on release over the button or on message 82; a release
// elsewhere does nothing. Each member type sends its request; the held
// selection is then cleared.
TEST_F(PtButtonsTest, KickActsOnReleaseOverTheButtonByMemberType) {
    OwnParty({pttest::PLAYER, 11}, {}, {60});
    Party(20, {30});
    Invited(20);
    const uint32_t kick = Button(PT_ACTION_KICK);
    ASSERT_TRUE(kick);
    Select(kick, {PT_MEMBER_PLAYER, 1, 11});
    EXPECT_TRUE(FrameIsEnabled(kick));
    Mouse(kick, FRAME_MSG_MOUSE_DOWN, 1);
    Mouse(kick, FRAME_MSG_MOUSE_UP, 0);
    EXPECT_TRUE(Sent().empty());
    Mouse(kick, FRAME_MSG_MOUSE_DOWN, 1);
    Mouse(kick, FRAME_MSG_MOUSE_UP, 1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"167 11"}));
    // Cleared: a second activation sends nothing.
    FrameSendMessage(kick, PT_BUTTON_MSG_ACTIVATE, nullptr, nullptr);
    EXPECT_EQ(Sent().size(), 1u);
    Select(kick, {PT_MEMBER_HENCHMAN, 1, 60});
    FrameSendMessage(kick, PT_BUTTON_MSG_ACTIVATE, nullptr, nullptr);
    Select(kick, {MEMBER_TYPE_INVITE_OUT, 1, 20});
    FrameSendMessage(kick, PT_BUTTON_MSG_ACTIVATE, nullptr, nullptr);
    // An incoming invitation does nothing.
    Select(kick, {MEMBER_TYPE_INVITE_IN, 1, 20});
    FrameSendMessage(kick, PT_BUTTON_MSG_ACTIVATE, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"167 11", "166 60", "155 20"}));
}

// Selecting the own row leaves the kick disabled; forming stopped hides
// nothing but changes the tooltip; a lock hides the button.
TEST_F(PtButtonsTest, KickFollowsFormingAndLock) {
    OwnParty({pttest::PLAYER, 11});
    const uint32_t kick = Button(PT_ACTION_KICK);
    Select(kick, {PT_MEMBER_PLAYER, 1, pttest::PLAYER});
    EXPECT_FALSE(FrameIsEnabled(kick));
    EXPECT_TRUE(FrameIsShown(kick));
    PartyCliLockMembership();
    EXPECT_FALSE(FrameIsShown(kick));
    PartyCliUnlockMembership();
    EXPECT_TRUE(FrameIsShown(kick));
}

// The hard-mode button asks for hard mode even when the party is in it.
TEST_F(PtButtonsTest, HardModeButtonRepeatsItsRequest) {
    OwnParty({pttest::PLAYER});
    const uint32_t control = Create(0, 30, PtHardModeProc, nullptr, L"Difficulty");
    ASSERT_TRUE(control);
    const uint32_t hard = FrameGetChild(control, PT_HARD_MODE_CHILD_HARD);
    Mouse(hard, FRAME_MSG_MOUSE_DOWN, 1);
    Mouse(hard, FRAME_MSG_MOUSE_DOWN, 1);
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], sent[1]);
}

}  // namespace

namespace {

// The party lists the player's hero while the character client holds no
// record of it: the kick is ignored with a log line, no assertion; with
// the record it sends character message 29 with the hero id.
TEST_F(PtButtonsTest, KickOfAHeroWithoutItsRecordIsIgnored) {
    OwnParty({pttest::PLAYER}, {{pttest::PLAYER, 50}});
    const uint32_t kick = Button(PT_ACTION_KICK);
    vhtest::LogCapture log;
    Select(kick, {PT_MEMBER_HERO, 1, PtPackHeroId(pttest::PLAYER, 50)});
    EXPECT_TRUE(FrameIsEnabled(kick));
    const auto failure = vhtest::CatchAssertion([&] { FrameSendMessage(kick, PT_BUTTON_MSG_ACTIVATE, nullptr, nullptr); });
    EXPECT_FALSE(failure) << failure->expression;
    EXPECT_EQ(log.Count(LOG_WARNING, L"Party: kick of hero 50"), 1u);
    EXPECT_TRUE(Sent().empty());
    HeroAgent hero = {};
    hero.hero = 5;
    hero.agent = 50;
    ICharCliGetContext()->heroAgents.Add(hero);
    Select(kick, {PT_MEMBER_HERO, 1, PtPackHeroId(pttest::PLAYER, 50)});
    FrameSendMessage(kick, PT_BUTTON_MSG_ACTIVATE, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"29 5"}));
}

}  // namespace
