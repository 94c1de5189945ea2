// The titles tab on the real character client: the sort order, the bars and
// their texts, the check box and the requests it sends, the tip with its
// extra line, new titles and titles whose points return to 0, and a next
// rank that begins where the current one does.
#include "game/char/charplayer.h"
#include "game/const/constchar.h"
#include "game/ui/game/attributes/attributes_test.h"

namespace {

using namespace attribtest;

constexpr uint32_t AT_DONE = 0xFFFFFFFFu;
constexpr uint32_t AT_PROGRESS_FORMAT = 500;
constexpr uint32_t AT_DESC_FORMAT = 501;

// A title's words as the server sends them.
struct AtTitle {
    uint32_t flags, points, track, rankStart, nextTrack, nextThreshold, lowest;
};

class AttribTitlesTest : public AttribTest {
protected:
    void SetUp() override {
        AttribTest::SetUp();
        TextBufferEncodeId(&m_progress, AT_PROGRESS_FORMAT);
        TextBufferEncodeId(&m_desc, AT_DESC_FORMAT);
        // Tracks 1..20: track n has rank number n % 6 (0 for 6, 12, 18),
        // tenths for tracks above 12, and a coded name of its own.
        for (uint32_t track = 1; track <= 20; ++track) {
            TextWordArray name;
            TextBufferEncodeId(&name, 600 + track);
            CharCliOnTitleTrack(track, track > 12 ? 1 : 0, track % 6, name.Ptr());
        }
    }
    void Title(uint32_t index, const AtTitle& t) {
        CharCliOnTitle(index, t.flags, t.points, t.track, t.rankStart, t.nextTrack, t.nextThreshold, 0, t.lowest,
                       m_progress.Ptr(), m_desc.Ptr());
    }
    uint32_t MakeTab() {
        m_tab = Make(parent, 0, 72, AttribTitlesProc);
        return AttribTitlesGetPage(m_tab);
    }
    uint32_t Row(uint32_t title) const { return CtlFrameListGetItemFrameId(AttribTitlesGetPage(m_tab), title); }
    uint32_t Check(uint32_t title) const { return FrameGetChild(Row(title), ATTRIB_TITLE_CHILD_CHECK); }
    static void Press(uint32_t frameId, FrameMsgMouse mouse) {
        IFrameSend(FrameFromId(frameId), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }
    static std::wstring TrackName(uint32_t track) { return Id(600 + track); }
    TextWordArray m_progress, m_desc;
    uint32_t m_tab = 0;
};

TEST_F(AttribTitlesTest, SortOrderAsATable) {
    const AtTitle titles[] = {
        {0, 50, 3, 40, 4, AT_DONE, 0},   // 0: completed, rank 3
        {0, 15, 5, 10, 6, 20, 0},        // 1: rank 5, half way
        {0, 18, 5, 10, 6, 20, 0},        // 2: rank 5, 0.8 of the way
        {1, 500, 2, 0, 3, 900, 0},       // 3: tenths (class 1), rank 2
        {0, 5, 6, 0, 7, 10, 0},          // 4: no rank number (class 2)
        {0, 9, 1, 5, 2, AT_DONE, 0},     // 5: completed, rank 1
        {0, 30, 4, 20, 5, 40, 0},        // 6: rank 4, half way
    };
    for (uint32_t k = 0; k < 7; ++k)
        Title(k, titles[k]);
    const uint32_t page = MakeTab();
    EXPECT_EQ(Codes(page, true), (std::vector<uint32_t>{0, 5, 2, 1, 6, 3, 4}));
    // The rules one by one: true when the first goes after the second.
    const struct {
        uint32_t a, b;
        int after;
    } cases[] = {
        {1, 0, 1}, {0, 1, 0},  // completed first
        {3, 1, 1}, {4, 3, 1},  // lower class first
        {6, 1, 1}, {1, 6, 0},  // higher rank number first
        {1, 2, 1}, {2, 1, 0},  // larger fraction first
        {1, 1, 1},             // equal: "after" both ways (merge sort only)
    };
    for (const auto& c : cases)
        EXPECT_EQ(AttribTitleCompareTitles(c.a, c.b) != 0, c.after != 0) << c.a << " " << c.b;
}

TEST_F(AttribTitlesTest, TenthsShowAFullBarAndOneDecimal) {
    Title(2, {1, 1234, 14, 0, 15, 2000, 0});
    MakeTab();
    const uint32_t bar = FrameGetChild(Row(2), ATTRIB_TITLE_CHILD_BAR);
    EXPECT_EQ(Ask(bar, CTL_PROGRESS_MSG_GET_MAX), 1000u);
    EXPECT_EQ(Ask(bar, CTL_PROGRESS_MSG_GET_CURRENT), 1000u);
    FrameSubclass(bar, AttribSpyProc, 0);
    CharCliOnTitleValue(2, 1234);  // the same record again: the row updates
    TextWordArray points, caption;
    TextBufferEncode(&points, 33145, {{TEXT_PARAM_NUM1, 123u}, {TEXT_PARAM_NUM1 + 1, 4u}});
    TextBufferEncode(&caption, AT_PROGRESS_FORMAT, {{TEXT_PARAM_CODED1, points.Ptr()}});
    EXPECT_EQ(LastCoded(bar), std::wstring(caption.Ptr()));
}

TEST_F(AttribTitlesTest, BarsAndNames) {
    const struct {
        AtTitle title;
        uint32_t maximum, value;
    } cases[] = {
        {{0, 15, 5, 10, 6, 20, 0}, 10, 5},        // within the rank
        {{0, 50, 3, 40, 4, AT_DONE, 0}, 1, 1},    // highest rank
        {{0, 25, 5, 25, 6, 25, 0}, 1, 1},         // next rank starts where this one does
        {{0, 25, 5, 30, 6, 20, 0}, 1, 1},         // or before it
        {{1, 700, 14, 0, 15, 2000, 0}, 1000, 700},
    };
    uint32_t index = 0;
    for (const auto& c : cases)
        Title(index++, c.title);
    MakeTab();
    for (uint32_t k = 0; k < index; ++k) {
        const uint32_t bar = FrameGetChild(Row(k), ATTRIB_TITLE_CHILD_BAR);
        EXPECT_EQ(Ask(bar, CTL_PROGRESS_MSG_GET_MAX), cases[k].maximum) << k;
        EXPECT_EQ(Ask(bar, CTL_PROGRESS_MSG_GET_CURRENT), cases[k].value) << k;
    }
    // The mended rank sorts as a full bar: before the half-way title.
    EXPECT_FALSE(AttribTitleCompareTitles(2, 0));
    EXPECT_TRUE(AttribTitleCompareTitles(0, 2));
    // A rank without number shows text 30909 with the title's own text.
    Title(9, {0, 5, 6, 0, 7, 10, 0});
    TextWordArray own, want;
    TextBufferEncodeId(&own, ConstTitleGet(9)->nameText);
    TextBufferEncode(&want, 30909, {{TEXT_PARAM_CODED1, own.Ptr()}});
    EXPECT_EQ(TextOf(FrameGetChild(Row(9), ATTRIB_TITLE_CHILD_NAME)), std::wstring(want.Ptr()));
}

TEST_F(AttribTitlesTest, BelowTheLowestDisplayableRank) {
    Title(4, {0, 15, 5, 10, 6, 20, 7});
    MakeTab();
    EXPECT_FALSE(FrameIsShown(Check(4)));
    EXPECT_FALSE(FrameIsEnabled(Check(4)));
    TextWordArray tip, want, nextName, threshold, lowestName;
    AttribTitleTipText(4, &tip);
    TextBufferEncode(&threshold, 4, {{TEXT_PARAM_NUM1, 20u}});
    TextBufferEncode(&want, AT_DESC_FORMAT,
                     {{TEXT_PARAM_CODED1, TrackName(6).c_str()}, {TEXT_PARAM_CODED1 + 1, threshold.Ptr()}});
    TextBufferAppendId(&want, 7);
    TextBufferAppend(&want, 32619, {{TEXT_PARAM_CODED1, TrackName(7).c_str()}});
    EXPECT_EQ(std::wstring(tip.Ptr()), std::wstring(want.Ptr()));
    // Before the first rank (rank start 0) the tip has no extra line.
    Title(4, {0, 5, 5, 0, 6, 20, 7});
    AttribTitleTipText(4, &tip);
    TextBufferEncode(&want, AT_DESC_FORMAT,
                     {{TEXT_PARAM_CODED1, TrackName(6).c_str()}, {TEXT_PARAM_CODED1 + 1, threshold.Ptr()}});
    EXPECT_EQ(std::wstring(tip.Ptr()), std::wstring(want.Ptr()));
    // At the highest rank: text 27531 with the rank's name and the title's.
    Title(4, {0, 50, 5, 40, 6, AT_DONE, 0});
    AttribTitleTipText(4, &tip);
    TextWordArray own;
    TextBufferEncodeId(&own, ConstTitleGet(4)->nameText);
    TextBufferEncode(&want, 27531, {{TEXT_PARAM_CODED1, TrackName(5).c_str()}, {TEXT_PARAM_CODED1 + 1, own.Ptr()}});
    EXPECT_EQ(std::wstring(tip.Ptr()), std::wstring(want.Ptr()));
    EXPECT_TRUE(FrameIsShown(Check(4)));
}

TEST_F(AttribTitlesTest, ClicksAnywhereSendAndTheBoxFollowsTheDisplayedTitle) {
    Title(3, {0, 15, 5, 10, 6, 20, 0});
    MakeTab();
    RecordingMsgConn::Clear();
    FrameMsgMouse press = {0, 0, 40, 4, 1, 1, 0};
    Press(Row(3), press);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{86, 3}));
    EXPECT_TRUE(CtlBtnIsChecked(Check(3)));
    // The server names track 5 as the displayed title: the box stays.
    CharCliOnPlayerValue(AT_PLAYER, 5);
    EXPECT_TRUE(CtlBtnIsChecked(Check(3)));
    Press(Row(3), press);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{87}));
    EXPECT_FALSE(CtlBtnIsChecked(Check(3)));
    // Another player's title changes nothing; the own player's sets the box.
    CharCliOnPlayerValue(AT_PLAYER, 5);
    EXPECT_TRUE(CtlBtnIsChecked(Check(3)));
    ASSERT_TRUE(CharTableGrowTo(&ICharCliGetContext()->players, AT_PLAYER + 1, CHAR_PLAYER_ID_MAX));
    CharCliOnPlayerValue(AT_PLAYER + 1, 0);
    EXPECT_TRUE(CtlBtnIsChecked(Check(3)));
    // Another button than the first: nothing.
    FrameMsgMouse right = {2, 0, 40, 4, 1, 4, 0};
    Press(Row(3), right);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(AttribTitlesTest, NewTitlesJoinInOrderAndRowsStay) {
    const uint32_t page = MakeTab();
    EXPECT_TRUE(Codes(page, true).empty());
    Title(8, {0, 15, 5, 10, 6, 20, 0});
    EXPECT_EQ(Codes(page, true), (std::vector<uint32_t>{8}));
    EXPECT_EQ(Ask(Row(8), ATTRIB_ROW_MSG_GET_FLAGS), 3u);
    Title(2, {0, 50, 3, 40, 4, AT_DONE, 0});
    EXPECT_EQ(Codes(page, true), (std::vector<uint32_t>{2, 8}));
    EXPECT_EQ(Ask(Row(2), ATTRIB_ROW_MSG_GET_FLAGS), 1u);
    EXPECT_EQ(Ask(Row(8), ATTRIB_ROW_MSG_GET_FLAGS), 2u);
    EXPECT_TRUE(FrameGetChild(Row(2), ATTRIB_TITLE_CHILD_SEPARATOR));
    EXPECT_FALSE(FrameGetChild(Row(8), ATTRIB_TITLE_CHILD_SEPARATOR));
    // Title 8 completes: it moves up past title 2 (higher rank number).
    Title(8, {0, 60, 5, 20, 6, AT_DONE, 0});
    EXPECT_EQ(Codes(page, true), (std::vector<uint32_t>{8, 2}));
    EXPECT_EQ(Ask(Row(8), ATTRIB_ROW_MSG_GET_FLAGS), 1u);
    EXPECT_EQ(Ask(Row(2), ATTRIB_ROW_MSG_GET_FLAGS), 2u);
    // Points back to 0: the row stays.
    CharCliOnTitleValue(2, 0);
    EXPECT_EQ(Codes(page, true), (std::vector<uint32_t>{8, 2}));
}

}  // namespace
