// The assist button's state, icon and key text; the member bar's styles;
// the henchman row's selection; the team-agent row's pet number, commander
// button and the ally that becomes a pet, on the real party and character
// clients.
#include <cwchar>

#include "engine/controls/ctl.h"
#include "game/char/charhero.h"
#include "game/char/charscore.h"
#include "game/const/const.h"
#include "game/ui/game/gm.h"
#include "game/ui/game/gmcommander.h"
#include "game/ui/game/party/pt_test.h"

namespace {

using pttest::Msg;

TEST(PtAssist, CellsIconGrowthAndKeyTextRules) {
    EXPECT_EQ(PtAssistCell(false, false), 0u);
    EXPECT_EQ(PtAssistCell(false, true), 1u);
    EXPECT_EQ(PtAssistCell(true, false), 2u);
    EXPECT_EQ(PtAssistCell(true, true), 3u);
    // Hovered, the icon grows by a tenth of its size on every side.
    const FrameRect grown = PtAssistIconRect({10, 20, 42, 36}, true);
    EXPECT_FLOAT_EQ(grown.x0, 6.8f);
    EXPECT_FLOAT_EQ(grown.y0, 18.4f);
    EXPECT_FLOAT_EQ(grown.x1, 45.2f);
    EXPECT_FLOAT_EQ(grown.y1, 37.6f);
    EXPECT_FLOAT_EQ((grown.x1 - grown.x0) / 32.0f, 1.2f);
    const FrameRect plain = PtAssistIconRect({10, 20, 42, 36}, false);
    EXPECT_FLOAT_EQ(plain.x0, 10.0f);
    // Inactive: no key text; active: one or two characters only.
    const struct {
        bool active;
        uint32_t chars;
        bool drawn;
    } cases[] = {{false, 1, false}, {false, 2, false}, {true, 0, false}, {true, 1, true},
                 {true, 2, true},   {true, 3, false},  {true, 12, false}};
    for (const auto& c : cases)
        EXPECT_EQ(PtAssistDrawsKeyText(c.active, c.chars), c.drawn) << c.active << " " << c.chars;
    EXPECT_FLOAT_EQ(PtAssistKeyTextBox(false).x1, 18.0f);
    EXPECT_FLOAT_EQ(PtAssistKeyTextBox(true).x0, 12.0f);
    EXPECT_FLOAT_EQ(PtAssistKeyTextBox(true).x1, 32.0f);
}

TEST(PtRows, MemberBarStyles) {
    EXPECT_EQ(PtMemberBarStyles(0), 0x468000u);
    EXPECT_EQ(PtMemberBarStyles(0x1000), 0x469000u);
    EXPECT_EQ(PtMemberBarStyles(0x2000), 0x568000u);
    EXPECT_EQ(PtMemberBarStyles(0x4000), 0x668000u);
    EXPECT_EQ(PtMemberBarStyles(0x7000), 0x769000u);
    EXPECT_EQ(PtCommanderTextColor(false, true), 0xFFA0A0A0u);
    EXPECT_EQ(PtCommanderTextColor(true, true), 0xFFFFFF00u);
    EXPECT_EQ(PtCommanderTextColor(true, false), 0xFFFFFFFFu);
}

class PtRowsTest : public pttest::PartyUiTest {
protected:
    void TearDown() override {
        uint32_t table[FRAME_KEY_REMAP_COUNT];
        for (uint32_t k = 0; k < FRAME_KEY_REMAP_COUNT; ++k)
            table[k] = k;
        FrameSetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
        pttest::PartyUiTest::TearDown();
    }
    uint32_t TeamAgentRow(uint32_t code, uint32_t index) {
        PtAddressMsg msg = {0, PartyCliGetMinion(0, index)};
        EXPECT_TRUE(msg.entry);
        return Create(0x300, code, PtTeamAgentProc, &msg, L"TeamAgent");
    }
};

// The assist button's sides and activity, and the key text a remap brings.
TEST_F(PtRowsTest, AssistButtonStateAndKeyRemap) {
    // No key acts as the assist action: the empty text.
    uint32_t table[FRAME_KEY_REMAP_COUNT];
    for (uint32_t k = 0; k < FRAME_KEY_REMAP_COUNT; ++k)
        table[k] = k;
    FrameSetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
    EXPECT_EQ(std::wstring(PtAssistKeyText()), std::wstring(TextEncodeId(1)));
    const uint32_t button = Create(0, 40, PtAssistButtonProc, nullptr, L"Assist");
    ASSERT_TRUE(button);
    uint32_t right = 7;
    FrameSendMessage(button, PT_ASSIST_MSG_GET_RIGHT, &right, nullptr);
    EXPECT_EQ(right, 0u);
    FrameSendMessage(button, PT_ASSIST_MSG_SET_RIGHT, (void*)1, nullptr);
    FrameSendMessage(button, PT_ASSIST_MSG_GET_RIGHT, &right, nullptr);
    EXPECT_EQ(right, 1u);
    const auto failure = vhtest::CatchAssertion(
        [&] { FrameSendMessage(button, PT_ASSIST_MSG_GET_RIGHT, nullptr, nullptr); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, std::string("isRight"));
    // Key 65 now acts as the assist action: its text is the button's.
    table[65] = PT_ASSIST_KEY_ACTION;
    FrameSetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
    ASSERT_TRUE(ConstKeyGetKeyText(65));
    EXPECT_EQ(std::wstring(PtAssistKeyText()), std::wstring(ConstKeyGetKeyText(65)));
}

// A henchman row made from the party client's entry: the bar shows the
// henchman; a click on the bar asks the roster for {2, 1, agent}; the
// roster's selection marks the bar.
TEST_F(PtRowsTest, HenchmanRowSelection) {
    OwnParty({pttest::PLAYER}, {}, {60});
    PtAddressMsg msg = {0, PartyCliGetHenchman(0, 0)};
    const uint32_t row = Create(0x300, 60, PtHenchmanProc, &msg, L"Henchman");
    ASSERT_TRUE(row);
    const uint32_t bar = FrameGetChild(row, PT_HENCHMAN_CHILD_BAR);
    GmAgentStatusStandInState state = {};
    ASSERT_TRUE(GmAgentStatusStandInGet(bar, &state));
    EXPECT_EQ(state.id, 60u);
    FrameNotifyParent(bar, PT_MEMBER_BAR_NOTIFY_CLICK, (void*)1, nullptr);
    const auto asks = HeardOf(PT_ROW_NOTIFY_SELECT);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].selection.memberType, 2u);
    EXPECT_EQ(asks[0].selection.selected, 1u);
    EXPECT_EQ(asks[0].selection.id, 60u);
    PtSelection other = {PT_MEMBER_HENCHMAN, 1, 61};
    FrameSendMessage(row, PT_ROW_MSG_SELECTION, &other, nullptr);
    ASSERT_TRUE(GmAgentStatusStandInGet(bar, &state));
    EXPECT_EQ(state.selected, 0u);
    PtSelection mine = {PT_MEMBER_HENCHMAN, 1, 60};
    FrameSendMessage(row, PT_ROW_MSG_SELECTION, &mine, nullptr);
    ASSERT_TRUE(GmAgentStatusStandInGet(bar, &state));
    EXPECT_EQ(state.selected, 1u);
}

// With two heroes of the player in the party, the first pet shows 3 (the
// commander's number query says so too); an ally that becomes the player's
// pet gains its commander button and tells the roster (notification 6).
TEST_F(PtRowsTest, PetNumbersAndTheAllyThatBecomesAPet) {
    OwnParty({pttest::PLAYER});
    // Two of the player's heroes are in the party (as message 113 records
    // them).
    for (uint32_t agent : {50u, 51u}) {
        HeroAgent hero = {};
        hero.hero = agent - 49;
        hero.agent = agent;
        ICharCliGetContext()->heroAgents.Add(hero);
    }
    ASSERT_EQ(CharCliHeroPartyCount(), 2u);
    PetAdd(80, pttest::PLAYER_AGENT, L"Pet", 0, 0, 0);
    PartyCliAddMinion(0, 80);
    PartyCliAddMinion(0, 90);
    EXPECT_EQ(PtPetNumber(80), 3u);
    EXPECT_EQ(PtPetNumber(90), 0u);
    const uint32_t pet = TeamAgentRow(80, 0);
    const uint32_t ally = TeamAgentRow(90, 1);
    ASSERT_TRUE(pet && ally);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(pet, PT_TEAM_AGENT_CHILD_COMMANDER)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(ally, PT_TEAM_AGENT_CHILD_COMMANDER)));
    uint32_t number = 0;
    GmCommanderQuery query = {80, &number};
    FrameBroadcastMessage(GM_COMMANDER_UI_PET_NUMBER, &query, nullptr);
    EXPECT_EQ(number, 3u);

    PetAdd(90, pttest::PLAYER_AGENT, L"Ally", 0, 0, 0);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(ally, PT_TEAM_AGENT_CHILD_COMMANDER)));
    EXPECT_EQ(PtPetNumber(90), 4u);
    const auto moved = HeardOf(PT_TEAM_AGENT_NOTIFY_PET);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].childCode, 90u);
    EXPECT_EQ(moved[0].value, 90u);
}

// The commander button: checking broadcasts 0x100001AD, unchecking
// 0x100001AA, each with the agent; the commander's opened and closed
// broadcasts check and uncheck it.
TEST_F(PtRowsTest, CommanderButtonBroadcastsAndFollows) {
    OwnParty({pttest::PLAYER});
    PetAdd(80, pttest::PLAYER_AGENT, L"Pet", 0, 0, 0);
    PartyCliAddMinion(0, 80);
    const uint32_t row = TeamAgentRow(80, 0);
    ASSERT_TRUE(row);
    const uint32_t commander = FrameGetChild(row, PT_TEAM_AGENT_CHILD_COMMANDER);
    FrameRegisterBroadcast(m_host, UI_MSG_PET_COMMANDER_OPEN);
    FrameRegisterBroadcast(m_host, UI_MSG_PET_COMMANDER_CLOSE);
    FrameNotifyParent(commander, PT_COMMANDER_NOTIFY_OPEN, nullptr, nullptr);
    FrameNotifyParent(commander, PT_COMMANDER_NOTIFY_CLOSE, nullptr, nullptr);
    ASSERT_EQ(pttest::s_broadcasts.size(), 2u);
    EXPECT_EQ(pttest::s_broadcasts[0].first, 0x100001ADu);
    EXPECT_EQ(pttest::s_broadcasts[0].second[0], 80u);
    EXPECT_EQ(pttest::s_broadcasts[1].first, 0x100001AAu);
    EXPECT_EQ(pttest::s_broadcasts[1].second[0], 80u);
    uint32_t agent = 80;
    FrameBroadcastMessage(GM_COMMANDER_UI_PET_OPENED, &agent, nullptr);
    EXPECT_EQ(CtlBtnIsChecked(commander), 1u);
    uint32_t other = 81;
    FrameBroadcastMessage(GM_COMMANDER_UI_PET_CLOSED, &other, nullptr);
    EXPECT_EQ(CtlBtnIsChecked(commander), 1u);
    FrameBroadcastMessage(GM_COMMANDER_UI_PET_CLOSED, &agent, nullptr);
    EXPECT_EQ(CtlBtnIsChecked(commander), 0u);
}

}  // namespace
