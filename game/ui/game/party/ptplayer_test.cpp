// Player and hero rows on the real party client: hero slots and their
// numbers after a removal, the mended eighth, duplicate and orphan heroes,
// presence and the assist button, the called target, and the assist side.
#include "engine/controls/ctl.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/party/pt_test.h"
#include "testsupport/logcapture.h"

namespace {

using pttest::Msg;

class PtPlayerTest : public pttest::PartyUiTest {
protected:
    uint32_t PlayerRow(uint32_t index) {
        PtAddressMsg msg = {0, PartyCliGetPlayer(0, index)};
        EXPECT_TRUE(msg.entry);
        return Create(0x300, 50 + index, PtPlayerProc, &msg, L"Player");
    }
    static std::vector<uint32_t> Slots(uint32_t row) {
        std::vector<uint32_t> slots(PT_PLAYER_HERO_SLOTS);
        FrameSendMessage(row, PT_PLAYER_MSG_GET_SLOTS, nullptr, slots.data());
        while (!slots.empty() && !slots.back())
            slots.pop_back();
        return slots;
    }
    static int32_t SlotOf(uint32_t row, uint32_t agent) {
        int32_t slot = -2;
        FrameSendMessage(FrameGetChild(row, PT_PLAYER_CHILD_HERO_BASE + agent), PT_HERO_MSG_GET_SLOT, nullptr, &slot);
        return slot;
    }
    static void HeroJoins(uint32_t owner, uint32_t agent) {
        Msg(449).W(pttest::OWN_PARTY).W(owner).W(agent).W(agent % 37 + 1).W(0).Feed();
    }
    static void HeroLeaves(uint32_t owner, uint32_t agent) {
        Msg(450).W(pttest::OWN_PARTY).W(owner).W(agent).Feed();
    }
};

// Removing the second of three heroes moves the third into slot 1 (number
// 2); another player's hero gets no row here.
TEST_F(PtPlayerTest, RemovingTheSecondHeroRenumbersTheThird) {
    OwnParty({pttest::PLAYER, 11}, {{pttest::PLAYER, 50}, {pttest::PLAYER, 51}, {11, 60}, {pttest::PLAYER, 52}});
    const uint32_t row = PlayerRow(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(Slots(row), (std::vector<uint32_t>{50, 51, 52}));
    EXPECT_EQ(SlotOf(row, 52), 2);
    EXPECT_FALSE(FrameGetChild(row, PT_PLAYER_CHILD_HERO_BASE + 60));
    HeroLeaves(pttest::PLAYER, 51);
    EXPECT_EQ(Slots(row), (std::vector<uint32_t>{50, 52}));
    EXPECT_EQ(SlotOf(row, 52), 1);
    EXPECT_FALSE(FrameGetChild(row, PT_PLAYER_CHILD_HERO_BASE + 51));
    // The own heroes carry the commander button.
    EXPECT_TRUE(FrameGetChild(FrameGetChild(row, PT_PLAYER_CHILD_HERO_BASE + 52), PT_HERO_CHILD_COMMANDER));
}

// Server values out of order or range: an eighth hero, a second add of a
// hero with a row, and the removal of a hero without one, each ignored with
// one log line; the slots stay right.
TEST_F(PtPlayerTest, EighthDuplicateAndOrphanHeroesAreIgnored) {
    OwnParty({pttest::PLAYER});
    const uint32_t row = PlayerRow(0);
    for (uint32_t agent = 50; agent < 57; ++agent)
        HeroJoins(pttest::PLAYER, agent);
    EXPECT_EQ(Slots(row).size(), 7u);
    vhtest::LogCapture log;
    HeroJoins(pttest::PLAYER, 57);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Party: message 0x1000011C: an eighth hero (57)"), 1u);
    EXPECT_FALSE(FrameGetChild(row, PT_PLAYER_CHILD_HERO_BASE + 57));
    // The party client lists a second entry for agent 50 (a duplicate add).
    HeroJoins(pttest::PLAYER, 50);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Party: message 0x1000011C: hero 50 of player 10 has a row already"), 1u);
    HeroLeaves(pttest::PLAYER, 57);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Party: message 0x1000011D: hero 57 of player 10 has no row"), 1u);
    EXPECT_EQ(Slots(row), (std::vector<uint32_t>{50, 51, 52, 53, 54, 55, 56}));
}

// Absent dims the bar and hides the assist button; present restores the
// bar, while the button waits for the next called target.
TEST_F(PtPlayerTest, PresenceAndTheAssistButton) {
    OwnParty({pttest::PLAYER, 11});
    Msg(461).W(pttest::OWN_PARTY).W(11).Feed();
    const uint32_t row = PlayerRow(1);
    const uint32_t bar = FrameGetChild(row, PT_PLAYER_CHILD_BAR);
    const uint32_t assist = FrameGetChild(row, PT_PLAYER_CHILD_ASSIST);
    ASSERT_TRUE(bar && assist);
    EXPECT_FALSE(FrameIsShown(assist));
    PartyCliSetCall(11, 700);
    EXPECT_TRUE(FrameIsShown(assist));
    GmAgentStatusStandInState state = {};
    Msg(462).W(pttest::OWN_PARTY).W(11).Feed();
    ASSERT_TRUE(GmAgentStatusStandInGet(bar, &state));
    EXPECT_EQ(state.present, 0u);
    EXPECT_FALSE(FrameIsShown(assist));
    Msg(461).W(pttest::OWN_PARTY).W(11).Feed();
    ASSERT_TRUE(GmAgentStatusStandInGet(bar, &state));
    EXPECT_EQ(state.present, 1u);
    EXPECT_EQ(state.id, 11u);
    EXPECT_FALSE(FrameIsShown(assist));
    PartyCliSetCall(11, 701);
    EXPECT_TRUE(FrameIsShown(assist));
    // The call withdrawn hides it.
    PartyCliSetCall(11, 0);
    EXPECT_FALSE(FrameIsShown(assist));
}

// A row in the left half of the screen (or on its middle) has its assist
// button on its right.
TEST_F(PtPlayerTest, AssistButtonSide) {
    OwnParty({pttest::PLAYER});
    const uint32_t row = PlayerRow(0);
    const float w = FrameGetScreenSize().width;
    FrameSetRect(row, {10, 10}, {100, 20});
    FrameLayoutPass();
    EXPECT_TRUE(PtAssistOnRight(row));
    FrameSetRect(row, {w - 110, 10}, {100, 20});
    FrameLayoutPass();
    EXPECT_FALSE(PtAssistOnRight(row));
    FrameSetRect(row, {w / 2 - 50, 10}, {100, 20});
    FrameLayoutPass();
    EXPECT_TRUE(PtAssistOnRight(row));
}

// A click on the bar asks the roster for {9, 1, player}; a hero's bar for
// {3, 1, packed id}, passed on by its player row.
TEST_F(PtPlayerTest, BarsAskTheRosterToSelect) {
    OwnParty({pttest::PLAYER}, {{pttest::PLAYER, 50}});
    const uint32_t row = PlayerRow(0);
    FrameNotifyParent(FrameGetChild(row, PT_PLAYER_CHILD_BAR), PT_MEMBER_BAR_NOTIFY_CLICK, (void*)1, nullptr);
    const uint32_t hero = FrameGetChild(row, PT_PLAYER_CHILD_HERO_BASE + 50);
    FrameNotifyParent(FrameGetChild(hero, PT_HERO_CHILD_BAR), PT_MEMBER_BAR_NOTIFY_CLICK, (void*)1, nullptr);
    const auto asks = HeardOf(PT_ROW_NOTIFY_SELECT);
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[0].selection.memberType, 9u);
    EXPECT_EQ(asks[0].selection.id, pttest::PLAYER);
    EXPECT_EQ(asks[1].selection.memberType, 3u);
    EXPECT_EQ(asks[1].selection.id, PtPackHeroId(pttest::PLAYER, 50));
    // The roster's selection of the hero marks its bar.
    PtSelection selection = {PT_MEMBER_HERO, 1, PtPackHeroId(pttest::PLAYER, 50)};
    FrameSendMessage(row, PT_ROW_MSG_SELECTION, &selection, nullptr);
    GmAgentStatusStandInState state = {};
    ASSERT_TRUE(GmAgentStatusStandInGet(FrameGetChild(hero, PT_HERO_CHILD_BAR), &state));
    EXPECT_EQ(state.selected, 1u);
}

}  // namespace

namespace {

// The own row in an outpost has the ready menu; choosing "ready" or "not
// ready" sends message 173 only when it changes the player's state.
TEST_F(PtPlayerTest, ReadyMenuSendsOnlyAChange) {
    OwnParty({pttest::PLAYER, 11});
    const uint32_t own = PlayerRow(0);
    const uint32_t other = PlayerRow(1);
    const uint32_t menu = FrameGetChild(own, PT_PLAYER_CHILD_MENU);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(FrameGetChild(other, PT_PLAYER_CHILD_MENU));
    auto choose = [&](uint32_t value) {
        FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, (void*)(uintptr_t)value, nullptr);
    };
    choose(2);  // not ready already
    EXPECT_TRUE(Sent().empty());
    choose(1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"173 1"}));
    // The server marks the player ready (464).
    Msg(464).W(pttest::OWN_PARTY).W(pttest::PLAYER).W(1).Feed();
    choose(1);
    EXPECT_EQ(Sent().size(), 1u);
    choose(2);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"173 1", "173 0"}));
}

}  // namespace
