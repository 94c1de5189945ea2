// The character statistic control, the attribute tooltip and the attribute
// list on the real character and mission clients: labels and the log line,
// which broadcasts rebuild what, the tooltip's sections, the buttons' shown
// and enabled states, the level colours, the rows that follow the client's
// broadcasts, and the raise and lower requests the clicks send.
#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/ui/controls/uictlplace.h"
#include "game/ui/game/attributes/attributes_test.h"
#include "game/ui/game/gmcharstat.h"
#include "game/ui/game/gmtipcharattrib.h"
#include "game/ui/uitip.h"

namespace {

using namespace attribtest;

::testing::Environment* const s_attribArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_attrib_archive"));

// ---------------------------------------------------------------------------
// Character statistic control.

class GmCharStatTest : public AttribTest {
protected:
    // The control gets the address of this function's own parameter, which is gone after the
    // return, so it has to take the number while it is being created. The code 10 + stat keeps
    // controls for different statistics apart under one parent: statistic 9 gets 19, statistic 13
    // gets 23.
    uint32_t MakeStat(uint32_t stat) { return Make(parent, 0, 10 + stat, GmCharStatProc, &stat); }
    static uint32_t Label(uint32_t control) {
        return FrameGetChild(FrameGetChild(control, GM_CHAR_STAT_CHILD_STAT), UI_CTL_STAT_CHILD_NAME);
    }
    static uint32_t Value(uint32_t control) {
        return FrameGetChild(FrameGetChild(control, GM_CHAR_STAT_CHILD_STAT), UI_CTL_STAT_CHILD_VALUE);
    }
    // The record lives only until the return, so the tip must copy what it needs during creation.
    // It names the factory for the tip's content and the statistic; codes start at 40 to stay
    // clear of the controls made by MakeStat.
    uint32_t MakeTip(uint32_t stat) {
        const GmCharStatTipParam record = {{GmCharStatTipFactory}, stat};
        return Make(parent, 0, 40 + stat, UiTipFactoryProc, &record);
    }
};

// The values go into the client's table before the controls exist, because no broadcast follows
// and a control has only its creation to read them. Statistic 5 is the case without a name of its
// own: it shows text 3 as its label, still shows its value 7, and writes one log line.
TEST_F(GmCharStatTest, LabelsValuesAndTheLineForAStatWithoutName) {
    Stat(9, 12);
    Stat(13, 30);
    Stat(5, 7);
    vhtest::LogCapture log;
    const struct {
        uint32_t stat;
        uint32_t label;
        uint32_t value;
        unsigned lines;
    } cases[] = {{9, 768, 12, 0}, {13, 772, 30, 0}, {5, 3, 7, 1}};
    for (const auto& c : cases) {
        // The log runs on through all the cases, so each case compares the count before and after
        // its own control. Statistics 9 and 13 must add 0, statistic 5 must add 1.
        const unsigned before = log.Count(2, L"GmCharStat has no name for stat");
        const uint32_t control = MakeStat(c.stat);
        EXPECT_EQ(TextOf(Label(control)), Id(c.label)) << c.stat;
        EXPECT_EQ(TextOf(Value(control)), Number(4, c.value)) << c.stat;
        EXPECT_EQ(log.Count(2, L"GmCharStat has no name for stat") - before, c.lines) << c.stat;
    }
    // The search text now includes the number, which proves that the one line names the right
    // statistic.
    EXPECT_EQ(log.Count(2, L"GmCharStat has no name for stat 5."), 1u);
}

TEST_F(GmCharStatTest, OwnStatisticRefreshesTheNumber) {
    Stat(9, 12);
    const uint32_t control = MakeStat(9);
    StatChanged(9, 13);
    EXPECT_EQ(TextOf(Value(control)), Number(4, 13));
    // The table is changed to 14 without a broadcast for statistic 9. The next broadcast is for
    // 13, so a control that refreshed on any statistic would show 14 here; the expected 13 shows
    // that it looks at the number in the message.
    Stat(9, 14);
    StatChanged(13, 1);  // another statistic: the number stays
    EXPECT_EQ(TextOf(Value(control)), Number(4, 13));
}

// The tip of statistic 13 is built from two statistics, the number beside the label from one. Text
// 773 takes the difference and the whole: with 30 in statistic 13 and 50 in statistic 14 it is
// encoded with 20 and 50.
TEST_F(GmCharStatTest, StatisticFourteenRefreshesTheTipButNotTheNumber) {
    Stat(13, 30);
    Stat(14, 50);
    const uint32_t control = MakeStat(13);
    const uint32_t tip = MakeTip(13);
    const auto tipText = [](uint32_t remaining, uint32_t whole) {
        TextWordArray text;
        return std::wstring(TextBufferEncode(&text, 773, {{TEXT_PARAM_NUM1, remaining}, {TEXT_PARAM_NUM1 + 1, whole}}));
    };
    EXPECT_EQ(MlTextOf(FrameGetChild(tip, UI_TIP_CHILD_TEXT)), tipText(20, 50));
    // Statistic 13 changes silently and only 14 is announced. The tip rebuilds from both current
    // values, 60 - 35 = 25, while the control keeps the 30 it read at creation, since it saw no
    // broadcast for 13.
    Stat(13, 35);
    StatChanged(14, 60);
    EXPECT_EQ(MlTextOf(FrameGetChild(tip, UI_TIP_CHILD_TEXT)), tipText(25, 60));
    EXPECT_EQ(TextOf(Value(control)), Number(4, 30));
    // The statistic-9 tip is fixed: no rebuild on 13 or 14.
    const uint32_t tip9 = MakeTip(9);
    EXPECT_EQ(MlTextOf(FrameGetChild(tip9, UI_TIP_CHILD_TEXT)), Id(769));
    StatChanged(14, 70);
    EXPECT_EQ(MlTextOf(FrameGetChild(tip9, UI_TIP_CHILD_TEXT)), Id(769));
}

// ---------------------------------------------------------------------------
// Attribute tooltip.

class GmTipCharAttribTest : public AttribTest {
protected:
    static constexpr uint32_t ATTRIB = 7;
    // Gives the agent 3 free points and attribute 7 with rank 4, level 4, refund 2 and cost 5. The
    // fixed numbers in Lower and Raise repeat this record, so a change here has to be made there
    // too. The base SetUp runs first, as it sets up the clients that hold the state.
    void SetUp() override {
        AttribTest::SetUp();
        m_state = Attribs(AT_AGENT, 3);
        SetAttrib(m_state, ATTRIB, 4, 4, 2, 5);
        TextBufferEncodeId(&m_name, ConstAttribGetNameText(ATTRIB));
    }
    uint32_t MakeTip(uint32_t styles) {
        const GmTipCharAttribParam record = {AT_AGENT, ATTRIB};
        return Make(parent, styles, 50, GmTipCharAttribProc, &record);
    }
    std::wstring Shown(uint32_t tip) { return MlTextOf(FrameGetChild(tip, GM_TIP_CHAR_ATTRIB_CHILD_TEXT)); }
    // Appends the expected level section. Text 707 is for a level equal to the rank, 708 for one
    // that differs either way; both take rank, level and name. The caller passes the level as
    // displayed, so a negative one comes in as 0.
    void Level(TextWordArray* want, uint32_t rank, uint32_t level) {
        TextBufferAppend(want, level == rank ? 707 : 708,
                         {{TEXT_PARAM_NUM1, rank}, {TEXT_PARAM_NUM1 + 1, level}, {TEXT_PARAM_CODED1, m_name.Ptr()}});
    }
    // Expected lowering section: refund 2, from rank 4 to rank 3.
    void Lower(TextWordArray* want) {
        TextBufferAppend(want, 709, {{TEXT_PARAM_NUM1, 2u}, {TEXT_PARAM_NUM1 + 1, 4u}, {TEXT_PARAM_NUM1 + 2, 3u},
                                     {TEXT_PARAM_CODED1, m_name.Ptr()}});
    }
    // Expected raising section: cost 5, from rank 4 to rank 5. The line about missing points is
    // not part of it; a test that expects it appends text 712 itself.
    void Raise(TextWordArray* want) {
        TextBufferAppend(want, 711, {{TEXT_PARAM_NUM1, 5u}, {TEXT_PARAM_NUM1 + 1, 4u}, {TEXT_PARAM_NUM1 + 2, 5u},
                                     {TEXT_PARAM_CODED1, m_name.Ptr()}});
    }
    // Sections are parted by text 2 twice, whereas the name and the description in the plain tip
    // have it once between them.
    static void Breaks(TextWordArray* want) {
        TextBufferAppendId(want, 2);
        TextBufferAppendId(want, 2);
    }
    // Points into the client's own storage. Creating the state of another agent can move it, so a
    // test that does so must fetch the pointer again before writing through it.
    AttribState* m_state = nullptr;
    TextWordArray m_name;
};

// With no section style set the tip falls back to the name, one text 2 and the description, and
// shows no numbers.
TEST_F(GmTipCharAttribTest, WithoutSectionsNameAndDescription) {
    TextWordArray want;
    TextBufferEncodeId(&want, ConstAttribGetNameText(ATTRIB));
    TextBufferAppendId(&want, 2);
    TextBufferAppendId(&want, ConstAttribGetDescText(ATTRIB));
    EXPECT_EQ(Shown(MakeTip(0)), std::wstring(want.Ptr()));
}

// The level -3 is displayed as 0 and still differs from rank 4, so it takes text 708 with 4 and 0.
// Level 4 is the one case that takes 707.
TEST_F(GmTipCharAttribTest, LevelTextWithAndWithoutBonusAndANegativeLevel) {
    const struct {
        int32_t level;
        uint32_t shown;
    } cases[] = {{4, 4}, {6, 6}, {2, 2}, {-3, 0}};
    for (const auto& c : cases) {
        SetAttrib(m_state, ATTRIB, 4, c.level, 2, 5);
        TextWordArray want;
        Level(&want, 4, c.shown);
        const uint32_t tip = MakeTip(GM_TIP_CHAR_ATTRIB_STYLE_LEVEL);
        EXPECT_EQ(Shown(tip), std::wstring(want.Ptr())) << c.level;
        // The next pass creates its tip with the same code 50 under the same parent, so this one
        // goes first.
        FrameDestroy(tip);
    }
}

// Text 710 follows the lowering section only when the map is neither an outpost nor a PvP map. The
// second case has the same map kind as the third, so the PvP flag alone accounts for the
// difference.
TEST_F(GmTipCharAttribTest, LoweringNamesTheFieldRuleOutsideOutpostsOnly) {
    const struct {
        uint32_t map;
        bool pvp;
        bool rule;
    } cases[] = {{MISSION_CLI_MAP_OUTPOST, false, false}, {MISSION_CLI_MAP_GAME, true, false},
                 {MISSION_CLI_MAP_GAME, false, true}};
    for (const auto& c : cases) {
        // Set before the tip is made, since the tip builds its text at creation and no map
        // broadcast follows.
        Map(c.map, c.pvp);
        TextWordArray want;
        Lower(&want);
        if (c.rule)
            TextBufferAppendId(&want, 710);
        const uint32_t tip = MakeTip(GM_TIP_CHAR_ATTRIB_STYLE_LOWER);
        EXPECT_EQ(Shown(tip), std::wstring(want.Ptr())) << c.map << c.pvp;
        FrameDestroy(tip);
    }
}

// The next rank costs 5 and 3 points are free, so text 712 reports 5 - 3 = 2 missing.
TEST_F(GmTipCharAttribTest, RaisingShortOfPointsSaysHowManyAreMissing) {
    TextWordArray want;
    Raise(&want);
    TextBufferAppend(&want, 712, {{TEXT_PARAM_CODED1, m_name.Ptr()}, {TEXT_PARAM_NUM1, 2u}});
    const uint32_t tip = MakeTip(GM_TIP_CHAR_ATTRIB_STYLE_RAISE);
    EXPECT_EQ(Shown(tip), std::wstring(want.Ptr()));
    // With enough points the line goes when the client says so.
    m_state->attribPointsAvail = 5;
    // The state and the message both say 5, which equals the cost: having exactly enough already
    // removes the line.
    const uint32_t words[2] = {AT_AGENT, 5};
    FrameBroadcastMessage(CHAR_MSG_ATTRIB_POINTS_AVAIL, const_cast<uint32_t*>(words), nullptr);
    TextWordArray enough;
    Raise(&enough);
    EXPECT_EQ(Shown(tip), std::wstring(enough.Ptr()));
}

TEST_F(GmTipCharAttribTest, SectionsFollowInOrderWithBreaks) {
    // 9 free points cover the cost of 5, so no missing-points line appears, and the outpost from
    // the base SetUp keeps the field rule out. What remains is the three sections alone.
    m_state->attribPointsAvail = 9;
    TextWordArray want;
    Level(&want, 4, 4);
    Breaks(&want);
    Lower(&want);
    Breaks(&want);
    Raise(&want);
    // 0x7000 sets three neighbouring style bits and so asks for all three sections at once. Breaks
    // stand between sections, not after the last one.
    EXPECT_EQ(Shown(MakeTip(0x7000)), std::wstring(want.Ptr()));
}

// The level is changed to 9 first, then two broadcasts go out that each match the tip in one half
// only: the attribute of another agent, and another attribute of the same agent. A rebuild on
// either would already show 9. The tip must keep 4 and 4 until the message that matches in both.
TEST_F(GmTipCharAttribTest, RebuildsForItsOwnAgentAndAttributeOnly) {
    const uint32_t tip = MakeTip(GM_TIP_CHAR_ATTRIB_STYLE_LEVEL);
    // The other agent needs a state and a record of its own, because PostRecord looks up the
    // record it sends.
    SetAttrib(Attribs(AT_AGENT + 1, 0), ATTRIB, 1, 1, 1, 1);
    m_state = const_cast<AttribState*>(CharAttribGetState(AT_AGENT));  // the states moved
    SetAttrib(m_state, ATTRIB + 1, 1, 1, 1, 1);
    SetAttrib(m_state, ATTRIB, 4, 9, 2, 5);
    PostRecord(AT_AGENT + 1, ATTRIB);
    PostRecord(AT_AGENT, ATTRIB + 1);
    TextWordArray old;
    Level(&old, 4, 4);
    EXPECT_EQ(Shown(tip), std::wstring(old.Ptr()));
    PostRecord(AT_AGENT, ATTRIB);
    TextWordArray now;
    Level(&now, 4, 9);
    EXPECT_EQ(Shown(tip), std::wstring(now.Ptr()));
}

// ---------------------------------------------------------------------------
// Attribute list.

class AttribListTest : public AttribTest {
protected:
    // The agent starts with 10 free points and no attributes; each test adds the records it needs
    // through SetAttrib.
    void SetUp() override {
        AttribTest::SetUp();
        m_state = Attribs(AT_AGENT, 10);
    }
    // The list is created without an agent and fills when the message arrives. The agent's number
    // itself travels in the pointer parameter; it is not an address.
    uint32_t MakeList(uint32_t agent) {
        const uint32_t list = Make(parent, 0, 60, AttribListProc);
        FrameSendMessage(list, ATTRIB_LIST_MSG_SET_AGENT, reinterpret_cast<void*>((uintptr_t)agent), nullptr);
        return list;
    }
    // A row is found by attribute id, which is its item code in the page's frame list, and not by
    // its position.
    static uint32_t Row(uint32_t list, uint32_t attrib) {
        return CtlFrameListGetItemFrameId(AttribListGetPage(list), attrib);
    }
    // The increase and decrease children are holders with the clickable button inside. The tests
    // check visibility on the holder, but enabled state, text and clicks on this inner button.
    static uint32_t Button(uint32_t list, uint32_t attrib, uint32_t child) {
        return FrameGetChild(FrameGetChild(Row(list, attrib), child), ATTRIB_BUTTON_CHILD_BTN);
    }
    AttribState* m_state = nullptr;
};

// Rank decides whether the decrease button is shown, cost whether the increase button is, and free
// points whether the increase button is enabled. Cost 5 with 3 points gives a disabled button,
// cost 5 with exactly 5 an enabled one.
TEST_F(AttribListTest, ButtonsShownEnabledAndTheirTexts) {
    const struct {
        int32_t rank;
        int32_t cost;
        int32_t free;
        bool decShown, incShown, incEnabled;
    } cases[] = {
        {0, 1, 10, false, true, true},   // rank 0: no decrease
        {3, -1, 10, true, false, false}, // cannot be raised: no increase
        {3, 5, 3, true, true, false},    // too few points: shown, disabled
        {3, 5, 5, true, true, true},
    };
    for (const auto& c : cases) {
        m_state->attribPointsAvail = c.free;
        SetAttrib(m_state, 7, c.rank, c.rank, 2, c.cost);
        const uint32_t list = MakeList(AT_AGENT);
        const uint32_t dec = FrameGetChild(Row(list, 7), ATTRIB_ROW_CHILD_DEC);
        const uint32_t inc = FrameGetChild(Row(list, 7), ATTRIB_ROW_CHILD_INC);
        EXPECT_EQ(FrameIsShown(dec), c.decShown) << c.rank << " " << c.cost;
        EXPECT_EQ(FrameIsShown(inc), c.incShown) << c.rank << " " << c.cost;
        if (c.incShown) {
            const uint32_t button = Button(list, 7, ATTRIB_ROW_CHILD_INC);
            EXPECT_EQ(FrameIsEnabled(button), c.incEnabled) << c.free;
            // The button got its text before the spy was on it, so the record is posted again to
            // make the row set the text once more. The increase button carries the cost. If no
            // text arrives, LastCoded returns an empty string and the comparison fails.
            FrameSubclass(button, AttribSpyProc, 0);
            s_spied.clear();
            PostRecord(AT_AGENT, 7);
            EXPECT_EQ(LastCoded(button), Number(4, (uint32_t)c.cost)) << c.cost;
        }
        if (c.decShown) {
            const uint32_t button = Button(list, 7, ATTRIB_ROW_CHILD_DEC);
            FrameSubclass(button, AttribSpyProc, 0);
            s_spied.clear();
            PostRecord(AT_AGENT, 7);
            // The decrease button carries the refund, 2 in each of these records, and not the
            // cost.
            EXPECT_EQ(LastCoded(button), Number(4, 2)) << c.rank;
        }
        FrameDestroy(list);
    }
}

TEST_F(AttribListTest, MapRulesOfTheButtons) {
    // A map whose row has flag 0x40000 and one without.
    uint32_t flagged = MISSIONS, plain = MISSIONS;
    // MISSIONS stands for not found yet, as valid map ids lie below it. The search starts at 1 and
    // ends once both kinds are found; the asserts below stop the test if the table lacks one of
    // them.
    for (uint32_t map = 1; map < MISSIONS && (flagged == MISSIONS || plain == MISSIONS); ++map) {
        if (ConstMissionGet(map)->flags & 0x40000)
            flagged = map;
        else
            plain = map;
    }
    ASSERT_LT(flagged, MISSIONS);
    ASSERT_LT(plain, MISSIONS);
    // Rank 3 and cost 5 against 10 free points leave both buttons usable, so any disabled button
    // below comes from the map alone.
    SetAttrib(m_state, 7, 3, 3, 2, 5);
    // An outpost enables both buttons even on a flagged map, and so does a PvP map. On other maps
    // lowering is disabled, and the flag decides whether raising is disabled as well.
    const struct {
        uint32_t kind;
        bool pvp;
        uint32_t map;
        bool decEnabled, incEnabled;
    } cases[] = {
        {MISSION_CLI_MAP_OUTPOST, false, flagged, true, true},
        {MISSION_CLI_MAP_GAME, true, plain, true, true},
        {MISSION_CLI_MAP_GAME, false, plain, false, true},
        {MISSION_CLI_MAP_GAME, false, flagged, false, false},
    };
    for (const auto& c : cases) {
        Map(c.kind, c.pvp, c.map);
        const uint32_t list = MakeList(AT_AGENT);
        EXPECT_EQ(FrameIsEnabled(Button(list, 7, ATTRIB_ROW_CHILD_DEC)), c.decEnabled) << c.kind << c.pvp << c.map;
        EXPECT_EQ(FrameIsEnabled(Button(list, 7, ATTRIB_ROW_CHILD_INC)), c.incEnabled) << c.kind << c.pvp << c.map;
        FrameDestroy(list);
    }
}

// The level is the first argument and the rank the second: level 2 at rank 4 is below. In the row
// the level -2 is displayed as 0 and keeps the colour for below.
TEST_F(AttribListTest, LevelColours) {
    EXPECT_EQ(AttribLevelColor(2, 4), ATTRIB_LEVEL_COLOR_BELOW);
    EXPECT_EQ(AttribLevelColor(6, 4), ATTRIB_LEVEL_COLOR_ABOVE);
    EXPECT_EQ(AttribLevelColor(4, 4), ATTRIB_LEVEL_COLOR_EQUAL);
    const struct {
        int32_t level;
        uint32_t shown;
        uint32_t color;
    } cases[] = {{2, 2, ATTRIB_LEVEL_COLOR_BELOW}, {6, 6, ATTRIB_LEVEL_COLOR_ABOVE},
                 {4, 4, ATTRIB_LEVEL_COLOR_EQUAL}, {-2, 0, ATTRIB_LEVEL_COLOR_BELOW}};
    SetAttrib(m_state, 7, 4, 4, 2, 5);
    const uint32_t list = MakeList(AT_AGENT);
    const uint32_t text = FrameGetChild(FrameGetChild(Row(list, 7), ATTRIB_ROW_CHILD_LEVEL), ATTRIB_LEVEL_CHILD_TEXT);
    // The spy goes on once, after the list is filled; each pass clears its record first, so the
    // colour found belongs to that pass.
    FrameSubclass(text, AttribSpyProc, 0);
    for (const auto& c : cases) {
        s_spied.clear();
        SetAttrib(m_state, 7, 4, c.level, 2, 5);
        PostRecord(AT_AGENT, 7);
        EXPECT_EQ(TextOf(text), Number(4, c.shown)) << c.level;
        uint32_t color = 0;
        for (const auto& msg : s_spied)
            if (msg.msgId == CTLTEXT_MSG_SET_COLOR)
                color = msg.argb;
        EXPECT_EQ(color, c.color) << c.level;
    }
}

TEST_F(AttribListTest, RowsFollowTheAgentAndTheClient) {
    SetAttrib(m_state, 9, 1, 1, 1, 2);
    SetAttrib(m_state, 3, 1, 1, 1, 2);
    const uint32_t list = MakeList(AT_AGENT);
    const uint32_t page = AttribListGetPage(list);
    // The records were added as 9, then 3, but SetAttrib keeps the client's list sorted, and the
    // rows take that order.
    EXPECT_EQ(Codes(page, true), (std::vector<uint32_t>{3, 9}));
    // Removed: the row goes; another agent's removal changes nothing.
    const uint32_t otherRemoved[2] = {AT_AGENT + 1, 3};
    FrameBroadcastMessage(CHAR_MSG_ATTRIB_HIDDEN, const_cast<uint32_t*>(otherRemoved), nullptr);
    EXPECT_EQ(Codes(page, true), (std::vector<uint32_t>{3, 9}));
    const uint32_t removed[2] = {AT_AGENT, 3};
    FrameBroadcastMessage(CHAR_MSG_ATTRIB_HIDDEN, const_cast<uint32_t*>(removed), nullptr);
    EXPECT_EQ(Codes(page, true), (std::vector<uint32_t>{9}));
    // A new attribute: a row at the end, whatever its id; a known one adds none.
    SetAttrib(m_state, 1, 0, 0, 0, 1);
    PostRecord(AT_AGENT, 1);
    PostRecord(AT_AGENT, 9);
    EXPECT_EQ(Codes(page, true), (std::vector<uint32_t>{9, 1}));
    // A profession change fills again in the client's order.
    const uint32_t professions[3] = {AT_AGENT, 2, 3};
    FrameBroadcastMessage(CHAR_MSG_PROFESSION, const_cast<uint32_t*>(professions), nullptr);
    // Attribute 3 is back because the hidden broadcast went to the frames only and left the
    // client's shown list alone. The refill reads that list, which is sorted, so 1 moves from the
    // end to the front.
    EXPECT_EQ(Codes(page, true), (std::vector<uint32_t>{1, 3, 9}));
    // Agent 0 empties the list.
    FrameSendMessage(list, ATTRIB_LIST_MSG_SET_AGENT, nullptr, nullptr);
    EXPECT_TRUE(Codes(page, true).empty());
}

TEST_F(AttribListTest, RecordPastTheTableAddsNoRow) {
    const uint32_t list = MakeList(AT_AGENT);
    // The record is built by hand because PostRecord would look the id up in the client's table,
    // and CHAR_ATTRIBS is the first id past its end.
    AttribRecord record = {CHAR_ATTRIBS, 1, 1, 1, 1};
    const CharAttribRecordMsg msg = {AT_AGENT, &record};
    vhtest::LogCapture log;
    FrameBroadcastMessage(CHAR_MSG_ATTRIB_RECORD, const_cast<CharAttribRecordMsg*>(&msg), nullptr);
    EXPECT_TRUE(Codes(AttribListGetPage(list), true).empty());
    // The record is refused with a single log line that names the id.
    EXPECT_EQ(log.Count(2, L"Attribute list: attribute 51"), 1u);
}

// A click goes through the client, which sends the request and updates its own state without
// waiting for an answer. Word 0 is the message, 13 to raise and 12 to lower, word 1 the agent and
// word 3 the attribute.
TEST_F(AttribListTest, ClicksSendThroughTheClientWhichUpdatesAtOnce) {
    SetAttrib(m_state, 7, 3, 3, 2, 5);
    const uint32_t list = MakeList(AT_AGENT);
    RecordingMsgConn::Clear();
    FrameSendMessage(Button(list, 7, ATTRIB_ROW_CHILD_INC), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 13u);
    EXPECT_EQ(sent[0][1], AT_AGENT);
    EXPECT_EQ(sent[0][3], 7u);
    // The client's prediction reached the row at once: rank 4, 5 points left.
    const uint32_t level = FrameGetChild(FrameGetChild(Row(list, 7), ATTRIB_ROW_CHILD_LEVEL), ATTRIB_LEVEL_CHILD_TEXT);
    EXPECT_EQ(TextOf(level), Number(4, 4));
    // 10 free points less the cost of 5.
    EXPECT_EQ(CharAttribGetPointsAvail(AT_AGENT), 5);
    FrameSendMessage(Button(list, 7, ATTRIB_ROW_CHILD_DEC), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    // Sent hands over the blocks and empties the record, so the earlier raise is not counted
    // again.
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 12u);
    EXPECT_EQ(sent[0][1], AT_AGENT);
    EXPECT_EQ(sent[0][3], 7u);
    EXPECT_EQ(TextOf(level), Number(4, 3));
}

}  // namespace
