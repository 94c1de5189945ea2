// Party entries and the join panel on the real party client: the count and
// tooltip by party size, a click's selection request and target broadcast,
// the member tooltip's lines, selection by target, and the join panel's
// answers (messages 154 and 156) with the roster's selection moving on when
// the selected invitation is withdrawn.
#include "engine/controls/ctl.h"
#include "game/char/charplayer.h"
#include "game/ui/game/gmagentname.h"
#include "game/ui/game/party/pt_test.h"
#include "testsupport/archivefixture.h"

namespace {

using pttest::Msg;

class PtEntryTest : public pttest::PartyUiTest {
protected:
    uint32_t Entry(uint32_t party, uint32_t styles = 0) {
        return Create(styles, party, PtPartyEntryProc, (void*)(uintptr_t)party, L"Entry");
    }
    static void Press(uint32_t frame, uint32_t doubleClick) {
        FrameMsgMouse mouse = {0, doubleClick, 1, 1, 1, 1, 0};
        const auto failure =
            vhtest::CatchAssertion([&] { IFrameSend(FrameFromId(frame), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr); });
        EXPECT_FALSE(failure) << failure->expression << " " << failure->path << ":" << failure->line;
    }
    static std::vector<std::vector<uint32_t>> Selects() {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& b : pttest::s_broadcasts)
            if (b.first == UI_MSG_GAME_SELECT_PLAYER)
                out.push_back(b.second);
        return out;
    }
};

TEST_F(PtEntryTest, APartyOfOneShowsNoCountOrTip) {
    OwnParty({pttest::PLAYER});
    Party(20, {30});
    Party(21, {31, 32}, {{31, 70}});
    const uint32_t one = Entry(20);
    const uint32_t three = Entry(21);
    ASSERT_TRUE(one && three);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(one, PT_ENTRY_CHILD_COUNT)));
    EXPECT_FALSE(FrameHasTip(one));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(three, PT_ENTRY_CHILD_COUNT)));
    EXPECT_TRUE(FrameHasTip(three));
    // A second player joins the party of one: the count and tip come.
    Msg(458).W(20).W(33).W(0).Feed();
    EXPECT_TRUE(FrameIsShown(FrameGetChild(one, PT_ENTRY_CHILD_COUNT)));
    EXPECT_TRUE(FrameHasTip(one));
    Msg(463).W(20).W(33).Feed();
    EXPECT_FALSE(FrameHasTip(one));
}

// A click targets the leader without interacting (flags 6), a double click
// with interaction (3); both ask the roster to select the entry, by the
// entry's member type.
TEST_F(PtEntryTest, ClickTargetsTheLeaderAndSelects) {
    Party(20, {30, 31});
    const uint32_t outgoing = Entry(20);
    FrameRegisterBroadcast(m_host, UI_MSG_GAME_SELECT_PLAYER);
    Press(outgoing, 0);
    Press(outgoing, 1);
    EXPECT_EQ(Selects(), (std::vector<std::vector<uint32_t>>{{6, 30}, {3, 30}}));
    const auto asks = HeardOf(PT_ROW_NOTIFY_SELECT);
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[0].selection.memberType, (uint32_t)MEMBER_TYPE_INVITE_OUT);
    EXPECT_EQ(asks[0].selection.selected, 1u);
    EXPECT_EQ(asks[0].selection.id, 20u);
}

// The tooltip: each player with its heroes after it, then the henchmen;
// lines joined by text 2; a party of players 30 and 31 with hero 70 of
// player 31 and henchman 80 has four lines.
TEST_F(PtEntryTest, TipListsPlayersWithTheirHeroesThenHenchmen) {
    Party(20, {30, 31}, {{31, 70}}, {80});
    TextWordArray buffer;
    const CodedString* text = PtPartyEntryTipText(20, &buffer);
    ASSERT_TRUE(text);
    // The text is the lines' concatenation: 1222, 2, 1222, 2, 50540, 2,
    // 1222 (no names known: text 704).
    TextWordArray want;
    auto line = [&](uint32_t textId, uint32_t agent, const CodedString* name) {
        if (want.Count())
            TextBufferAppendId(&want, 2);
        TextWordArray prof;
        TextBufferAppendCoded(&prof, GmAgentGetProfessionText(agent, true));
        TextWordArray nameCopy;
        TextBufferAppendCoded(&nameCopy, name);
        TextBufferAppend(&want, textId, {{TEXT_PARAM_CODED1, prof.Ptr()}, {TEXT_PARAM_CODED1 + 1, nameCopy.Ptr()}});
    };
    line(1222, CharCliPlayerGetAgentId(30), TextEncodeId(704));
    line(1222, CharCliPlayerGetAgentId(31), TextEncodeId(704));
    auto agentName = [](uint32_t agent) {
        const CodedString* name = CharCliAgentGetName(agent);
        return name && *name ? name : TextEncodeId(704);
    };
    line(50540, 70, agentName(70));
    line(1222, 80, agentName(80));
    EXPECT_EQ(std::wstring(text), std::wstring(want.Ptr()));
}

// Targeting a member of the invited party selects its entry.
TEST_F(PtEntryTest, TargetingAMemberSelectsTheEntry) {
    Party(20, {30, 31});
    Entry(20, PT_ENTRY_STYLE_INCOMING);
    AvStandInSetCharLink(1031, 31);
    AvStandInSetCharLink(1040, 40);
    uint32_t target[2] = {1040, 1};
    FrameBroadcastMessage(PT_UI_TARGET_CHANGED, target, nullptr);
    EXPECT_TRUE(HeardOf(PT_ROW_NOTIFY_SELECT).empty());
    target[0] = 1031;
    FrameBroadcastMessage(PT_UI_TARGET_CHANGED, target, nullptr);
    const auto asks = HeardOf(PT_ROW_NOTIFY_SELECT);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].selection.memberType, (uint32_t)MEMBER_TYPE_INVITE_IN);
    EXPECT_EQ(asks[0].selection.id, 20u);
}

// The join panel: invitations of parties 20 and 21; Accept sends 154 for
// the selected one and both buttons stay disabled until the selection
// changes; withdrawing the selected invitation selects the next one, and
// with none left the buttons disable; Decline sends 156.
TEST_F(PtEntryTest, JoinPanelAnswersAndFollowsTheSelection) {
    OwnParty({pttest::PLAYER});
    Party(20, {30});
    Party(21, {31});
    Party(22, {32});
    Invites(20);
    Invites(21);
    const uint32_t panel = Create(0, 5, PtJoinPanelProc, nullptr, L"Join");
    ASSERT_TRUE(panel);
    const uint32_t accept = FrameGetChild(panel, PT_JOIN_CHILD_ACCEPT);
    const uint32_t decline = FrameGetChild(panel, PT_JOIN_CHILD_DECLINE);
    const uint32_t roster = CtlViewGetPage(FrameGetChild(panel, PT_JOIN_CHILD_VIEW));
    ASSERT_TRUE(accept && decline && roster);
    auto selection = [&] {
        PtSelection s = {0, 0, 0};
        FrameSendMessage(roster, PT_ROSTER_MSG_GET_SELECTION, nullptr, &s);
        return s;
    };
    EXPECT_EQ(selection().id, 20u);
    EXPECT_TRUE(FrameIsShown(accept));
    EXPECT_TRUE(FrameIsEnabled(accept));
    EXPECT_TRUE(FrameIsEnabled(decline));

    FrameNotifyParent(accept, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"154 20"}));
    EXPECT_FALSE(FrameIsEnabled(accept));
    EXPECT_FALSE(FrameIsEnabled(decline));
    // Forming permission arrives again: still disabled, the selection has
    // not changed.
    Msg(433).W(pttest::OWN_PARTY).W(1).Feed();
    EXPECT_FALSE(FrameIsEnabled(accept));

    // Party 20 withdraws: the next invitation is selected and the buttons
    // come back.
    Withdrawn(20);
    EXPECT_EQ(selection().id, 21u);
    EXPECT_TRUE(FrameIsEnabled(accept));
    FrameNotifyParent(decline, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"154 20", "156 21"}));

    // A later invitation goes after it; withdrawing the last selects the
    // previous one.
    Invites(22);
    Withdrawn(21);
    EXPECT_EQ(selection().id, 22u);
    Withdrawn(22);
    EXPECT_EQ(selection().selected, 0u);
    EXPECT_FALSE(FrameIsEnabled(accept));
    // The panel told its parent when it became empty.
    const auto counts = HeardOf(PT_JOIN_NOTIFY_EMPTY);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back().value, 0u);
}

// Without forming permission the buttons hide.
TEST_F(PtEntryTest, JoinPanelHidesWithoutFormingPermission) {
    OwnParty({pttest::PLAYER}, {}, {}, 0);
    Party(20, {30});
    Invites(20);
    const uint32_t panel = Create(0, 5, PtJoinPanelProc, nullptr, L"Join");
    ASSERT_TRUE(panel);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, PT_JOIN_CHILD_ACCEPT)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(panel, PT_JOIN_CHILD_ACCEPT)));
}

}  // namespace
