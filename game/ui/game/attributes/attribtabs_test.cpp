// The factions and account tabs on the real character and mission clients:
// which faction rows show, in which order, with which separators, what a
// statistic or a maximum refreshes, the faction tip, and the account tab's
// name line.
#include "game/char/charplayer.h"
#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/ui/game/attributes/attributes_test.h"
#include "game/ui/uitip.h"

namespace {

using namespace attribtest;

// Drives the factions and account tabs through the client's own handlers and checks the frames
// that result. The factions fixture keeps the tab that MakeTab created, and Row and Marks read
// from it, so MakeTab has to come first in a test. Tests set statistics or the map before MakeTab
// to check the state at creation, and after it to check refreshes. Subclassed bars record their
// messages, which shows which rows a change touched. The account test follows one page through a
// missing, a set and an emptied name.
class AttribFactionsTest : public AttribTest {
protected:
    uint32_t MakeTab() {
        m_tab = Make(parent, 0, 70, AttribFactionsProc);
        return AttribFactionsGetPage(m_tab);
    }
    uint32_t Row(uint32_t faction) const { return CtlFrameListGetItemFrameId(AttribFactionsGetPage(m_tab), faction); }
    // Per faction: "<flags><s>" for a shown row with or without separator,
    // "-" for a hidden one.
    std::vector<std::string> Marks() const {
        std::vector<std::string> marks;
        for (uint32_t faction = 0; faction < ATTRIB_FACTIONS; ++faction) {
            const uint32_t row = Row(faction);
            if (!FrameIsShown(row)) {
                marks.push_back("-");
                continue;
            }
            std::string mark = std::to_string(Ask(row, ATTRIB_ROW_MSG_GET_FLAGS));
            if (FrameGetChild(row, ATTRIB_FACTION_CHILD_SEPARATOR))
                mark += "s";
            marks.push_back(mark);
        }
        return marks;
    }
    uint32_t m_tab = 0;
};

TEST_F(AttribFactionsTest, NewCharacterSeesFactionTwoAlone) {
    const uint32_t page = MakeTab();
    // Codes gives the shown rows in list order, while Marks goes by faction number, so the two
    // together check order and flags separately.
    EXPECT_EQ(Codes(page, false), (std::vector<uint32_t>{2}));
    // The mark 3 is first and last at once: a lone row has no separator.
    EXPECT_EQ(Marks(), (std::vector<std::string>{"-", "-", "3", "-"}));
}

TEST_F(AttribFactionsTest, FirstPointShowsTheOthersBelowWithSeparators) {
    const uint32_t page = MakeTab();
    // Statistics 2, 4 and 6 are the totals of factions 0, 1 and 3. One point in any of them must
    // show all four rows, and setting it back to 0 must hide the other three again.
    for (uint32_t total : {2u, 4u, 6u}) {
        StatChanged(total, 1);
        EXPECT_EQ(Codes(page, false), (std::vector<uint32_t>{2, 0, 1, 3})) << total;
        // Read by faction: faction 2 is first with a separator, 0 and 1 are in the middle, and 3
        // is last without one.
        EXPECT_EQ(Marks(), (std::vector<std::string>{"0s", "0s", "1s", "2"})) << total;
        StatChanged(total, 0);
        EXPECT_EQ(Codes(page, false), (std::vector<uint32_t>{2})) << total;
        EXPECT_EQ(Marks(), (std::vector<std::string>{"-", "-", "3", "-"})) << total;
    }
    // A current-points statistic decides nothing.
    StatChanged(1, 5);
    EXPECT_EQ(Codes(page, false), (std::vector<uint32_t>{2}));
}

TEST_F(AttribFactionsTest, FactionMapShowsAllFour) {
    // MISSIONS serves as the value for not found. The loop stops at the first map in region 2, and
    // the assertion ends the test if the table has none.
    uint32_t factionMap = MISSIONS;
    for (uint32_t map = 0; map < MISSIONS && factionMap == MISSIONS; ++map)
        if (ConstMissionGet(map)->region == 2)
            factionMap = map;
    ASSERT_LT(factionMap, MISSIONS);
    // The map is set before the tab is made and no faction has points, so the map alone must bring
    // up all four rows.
    Map(MISSION_CLI_MAP_OUTPOST, false, factionMap);
    const uint32_t page = MakeTab();
    EXPECT_EQ(Codes(page, false), (std::vector<uint32_t>{2, 0, 1, 3}));
}

TEST_F(AttribFactionsTest, BarsAndWhatRefreshesThem) {
    // Faction 1's current points are statistic 3 and its maximum is statExtra[1]. Both are set
    // before MakeTab, so the first two expectations check what the bar reads at creation.
    Stat(3, 120);
    ICharCliGetContext()->statExtra[1] = 5000;
    MakeTab();
    std::vector<uint32_t> bars;
    for (uint32_t faction = 0; faction < ATTRIB_FACTIONS; ++faction) {
        bars.push_back(FrameGetChild(Row(faction), ATTRIB_FACTION_CHILD_BAR));
        FrameSubclass(bars.back(), AttribSpyProc, 0);
    }
    EXPECT_EQ(Ask(bars[1], CTL_PROGRESS_MSG_GET_CURRENT), 120u);
    EXPECT_EQ(Ask(bars[1], CTL_PROGRESS_MSG_GET_MAX), 5000u);
    // The faction-1 maximum: row 1 alone.
    s_spied.clear();
    CharCliOnStatExtra1(6000);
    std::vector<uint32_t> touched;
    for (const auto& msg : s_spied)
        if (msg.msgId == CTL_PROGRESS_MSG_SET_MAX)
            touched.push_back(msg.frameId);
    // The whole list is compared, so the test also fails if bar 1 is set twice or another row is
    // refreshed needlessly.
    EXPECT_EQ(touched, (std::vector<uint32_t>{bars[1]}));
    EXPECT_EQ(Ask(bars[1], CTL_PROGRESS_MSG_GET_MAX), 6000u);
    TextWordArray caption;
    // The caption holds both numbers, so it must be encoded again when only the maximum changes,
    // here to 120 and 6000.
    TextBufferEncode(&caption, 31262, {{TEXT_PARAM_NUM1, 120u}, {TEXT_PARAM_NUM1 + 1, 6000u}});
    EXPECT_EQ(LastCoded(bars[1]), std::wstring(caption.Ptr()));
    // Faction 3's current points (statistic 5): row 3 alone.
    s_spied.clear();
    StatChanged(5, 7);
    touched.clear();
    for (const auto& msg : s_spied)
        if (msg.msgId == CTL_PROGRESS_MSG_SET_CURRENT)
            touched.push_back(msg.frameId);
    EXPECT_EQ(touched, (std::vector<uint32_t>{bars[3]}));
    EXPECT_EQ(Ask(bars[3], CTL_PROGRESS_MSG_GET_CURRENT), 7u);
}

TEST_F(AttribFactionsTest, TipTextAndItsRefresh) {
    Stat(12, 4321);
    TextWordArray want;
    TextBufferEncode(&want, 27708, {{TEXT_PARAM_NUM1, 4321u}});
    EXPECT_EQ(std::wstring(AttribFactionTipText(2)), std::wstring(want.Ptr()));
    // Factions run from 0 to 3, so 4 is the first number past the table and must give text 3
    // instead of a faction's tip.
    EXPECT_EQ(std::wstring(AttribFactionTipText(4)), Id(3));
    const struct {
        uint32_t faction, total, tipText;
    } cases[] = {{0, 2, 695}, {1, 4, 696}, {3, 6, 95124}};
    for (const auto& c : cases) {
        EXPECT_EQ(AttribFactionGet(c.faction)->totalStat, c.total);
        EXPECT_EQ(AttribFactionGet(c.faction)->tipText, c.tipText);
    }
}

// ---------------------------------------------------------------------------
// Account tab.

class AttribAccountTest : public AttribTest {};

TEST_F(AttribAccountTest, EmptyAccountNameHidesItsLine) {
    const uint32_t page = Make(parent, 0, 71, AttribAccountTabProc);
    const uint32_t name = FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_NAME);
    const uint32_t text = FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_TEXT);
    // No account name has arrived yet, so the line starts hidden while the text below it shows.
    EXPECT_FALSE(FrameIsShown(name));
    EXPECT_TRUE(FrameIsShown(text));
    EXPECT_EQ(MlTextOf(text), Id(59946));
    CharCliOnAcctNameData(L"Ada Lovelace", 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(FrameIsShown(name));
    TextWordArray want;
    TextBufferEncode(&want, 59947, {{TEXT_PARAM_STR1, L"Ada Lovelace"}});
    EXPECT_EQ(MlTextOf(name), std::wstring(want.Ptr()));
    // An empty name must hide the line again on the existing page, without the page being made
    // anew.
    CharCliOnAcctName(L"");
    EXPECT_FALSE(FrameIsShown(name));
    EXPECT_TRUE(FrameIsShown(text));
    // The tournament panel: the heading and the one value row of kind 1.
    const uint32_t panel = FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_TOURNAMENT);
    ASSERT_TRUE(panel);
    EXPECT_EQ(Codes(FrameGetChild(panel, 1), true), (std::vector<uint32_t>{2}));
}

}  // namespace
