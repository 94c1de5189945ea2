// The summary line's frame on the frame system with the graphics and text
// fakes: which lines each record leaves, the pulses of changed sides and
// where they stand.
#include "engine/controls/ctl_test.h"
#include "game/char/charsrv.h"
#include "game/ui/game/score/score.h"

namespace {

// Each case builds one summary frame from a record, paints it and looks at which child codes
// exist: 4 is the single white line, 0 and 1 are the two team lines, 2 and 3 the pulses over them.
// Create or an assignment to summary has to come first, because Update and Child work on that
// handle. Update paints by itself; after Create the case paints.
class ScoreSummaryFrameTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // The game's text styles of the summary lines.
        FrameDefineTextStyle(8, 0, 0, {0xFFEEEEEE}, nullptr);
        FrameDefineTextStyle(10, 0, 0, {0xFFDDDDDD}, nullptr);
    }
    uint32_t Create(const CharMsgValues158& record) {
        // A braced record passed to Create dies at the end of the calling statement, so the later
        // Paint cannot read through this pointer any more.
        summary = Make(parent, 0x100, 100, ScoreSummaryProc, &record);
        FrameSetRect(summary, {0, 0}, {400, 60});
        return summary;
    }
    void Update(const CharMsgValues158& record) {
        FrameSendMessage(summary, SCORE_MSG_UPDATE, const_cast<CharMsgValues158*>(&record), nullptr);
        Paint();
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(summary, code); }
    std::wstring CodedText(uint32_t code) const {
        TArray<wchar_t> text;
        CtlTextGetCodedText(Child(code), &text);
        // An empty array has no characters to point at, so it becomes an empty string here.
        return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
    }
    uint32_t summary = 0;
};

TEST_F(ScoreSummaryFrameTest, BothColourIdsZeroGiveOneWhiteLine) {
    Create({{0, 0, 9}, L"\x108\x107" L"Warm-up\x1", nullptr});
    Paint();
    EXPECT_TRUE(Child(4));
    EXPECT_FALSE(Child(0));
    EXPECT_FALSE(Child(1));
    EXPECT_EQ(CodedText(4), L"\x108\x107" L"Warm-up\x1");
    // Starting from 0 makes an unanswered message fail the check below.
    GrColor color = {0};
    FrameSendMessage(Child(4), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color.argb, 0xFFFFFFFFu);
}

TEST_F(ScoreSummaryFrameTest, OnlyTheChangedSidePulsesAndARepeatRestartsIt) {
    // The literals are split because a hex escape takes every hex digit after it: in one piece,
    // \x107 followed by 10 would read as \x10710.
    Create({{2, 3, 0}, L"\x108\x107" L"10\x1", L"\x108\x107" L"20\x1"});
    Paint();
    EXPECT_TRUE(Child(0));
    EXPECT_TRUE(Child(1));
    EXPECT_FALSE(Child(2)) << "the first record pulses nothing";
    EXPECT_FALSE(Child(3));

    // Only the second text changes, 20 to 25, so code 3 appears and code 2 stays absent.
    Update({{2, 3, 0}, L"\x108\x107" L"10\x1", L"\x108\x107" L"25\x1"});
    EXPECT_FALSE(Child(2));
    const uint32_t first = Child(3);
    ASSERT_TRUE(first);
    EXPECT_EQ(CodedText(1), L"\x108\x107" L"25\x1");

    Update({{2, 3, 0}, L"\x108\x107" L"10\x1", L"\x108\x107" L"30\x1"});
    const uint32_t second = Child(3);
    ASSERT_TRUE(second);
    // A restart keeps child code 3 but gives it a new frame id, so comparing ids tells a new pulse
    // from the old one.
    EXPECT_NE(second, first) << "the old pulse goes and a new one starts";

    Update({{2, 3, 0}, L"\x108\x107" L"10\x1", L"\x108\x107" L"30\x1"});
    EXPECT_EQ(Child(3), second) << "no change, no new pulse";
}

TEST_F(ScoreSummaryFrameTest, ModeSwitchesLeaveOnlyTheNewModesLines) {
    Create({{0, 0, 0}, L"\x108\x107" L"Warm-up\x1", nullptr});
    Paint();
    Update({{1, 2, 0}, L"\x108\x107" L"0\x1", L"\x108\x107" L"0\x1"});
    EXPECT_TRUE(Child(0));
    EXPECT_TRUE(Child(1));
    EXPECT_FALSE(Child(4)) << "the white line does not stay beside the team lines";
    Update({{0, 0, 0}, L"\x108\x107" L"Over\x1", nullptr});
    EXPECT_FALSE(Child(0));
    EXPECT_FALSE(Child(1));
    EXPECT_TRUE(Child(4));
}

TEST_F(ScoreSummaryFrameTest, TeamLinesShareTheWidthAndPulsesSitInsideTheirOuterEnds) {
    // Create makes the frame 400 wide, so two equal lines start at 0 and 200.
    Create({{1, 2, 0}, L"\x108\x107" L"1\x1", L"\x108\x107" L"2\x1"});
    Paint();
    FramePosition a = {}, b = {};
    FrameGetPosition(Child(0), &a);
    FrameGetPosition(Child(1), &b);
    EXPECT_FLOAT_EQ(a.c0, 0);
    EXPECT_FLOAT_EQ(b.c0, 200);
    // Both texts change in one update, so both pulses exist together, 12 in from either edge: at
    // 12 and at 388.
    Update({{1, 2, 0}, L"\x108\x107" L"4\x1", L"\x108\x107" L"5\x1"});
    ASSERT_TRUE(Child(2));
    ASSERT_TRUE(Child(3));
    FramePosition pa = {}, pb = {};
    FrameGetPosition(Child(2), &pa);
    FrameGetPosition(Child(3), &pb);
    EXPECT_FLOAT_EQ(pa.c0, 12);
    EXPECT_FLOAT_EQ(pb.c0, 400 - 12);
}

TEST_F(ScoreSummaryFrameTest, NoRecordAtAllIsAnEmptyWhiteLine) {
    // Create and Update take references and cannot pass a null record, so this case makes, sizes
    // and updates the frame by hand.
    summary = Make(parent, 0x100, 100, ScoreSummaryProc, nullptr);
    FrameSetRect(summary, {0, 0}, {400, 60});
    Paint();
    EXPECT_TRUE(Child(4));
    FrameSendMessage(summary, SCORE_MSG_UPDATE, nullptr, nullptr);
    Paint();
    EXPECT_TRUE(Child(4));
}

TEST_F(ScoreSummaryFrameTest, TheViewMakesItsChild100OnceAndUpdatesItAfter) {
    const CharMsgValues158 first = {{2, 3, 0}, L"\x108\x107" L"1\x1", L"\x108\x107" L"2\x1"};
    const CharMsgValues158 later = {{2, 3, 0}, L"\x108\x107" L"1\x1", L"\x108\x107" L"3\x1"};
    summary = ScoreSummaryOnBroadcast(parent, &first);
    ASSERT_TRUE(summary);
    EXPECT_EQ(FrameGetChild(parent, SCORE_SUMMARY_CHILD), summary);
    FrameSetRect(summary, {0, 0}, {400, 60});
    Paint();
    // The same id coming back shows that the second broadcast found the existing child and did not
    // make another.
    EXPECT_EQ(ScoreSummaryOnBroadcast(parent, &later), summary);
    Paint();
    EXPECT_EQ(CodedText(1), L"\x108\x107" L"3\x1");
    EXPECT_TRUE(Child(3)) << "the update pulses side B";
}

}  // namespace
