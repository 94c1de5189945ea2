// The score box frames on the frame system with the graphics and text
// fakes and a recording clock, tooltip class and icon: boxes made,
// updated in place and removed through the mission client's broadcasts,
// the flash of a changed value line, the icon, the clock and the tooltip.
#include <algorithm>
#include <map>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/frame/frame_int.h"
#include <string>
#include "game/mission/missioncli.h"
#include "game/ui/game/score/score.h"

namespace {

// The hooks below share this record, and SetUp replaces it whole before each test, so counts and
// icons do not carry over. clockMs is keyed by box id; reading an id that was not set inserts it
// with 0 ms.
struct ScoreBoxFakes {
    std::map<uint32_t, uint32_t> clockMs;
    std::vector<std::pair<uint32_t, uint32_t>> icons;  // icon, team colour
    int tipCreates = 0;
};
ScoreBoxFakes s_scoreBoxFakes;

// Counts a create message only when its param is non-zero, then hands every message to
// FrameDefProc, so the fake frame still behaves as a plain one.
int ScoreBoxFakeTipProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->param && hdr->msgId == FRAME_MSG_CREATE)
        ++s_scoreBoxFakes.tipCreates;
    return FrameDefProc(hdr, param, out);
}

// The pointer leads into one static string that the next call overwrites. The tests compare it at
// once with the std::wstring copy Text returns, so the contents are compared, not the addresses.
const wchar_t* ScoreBoxFakeClock(uint32_t seconds) {
    static std::wstring text;
    text = L"clock " + std::to_wstring(seconds);
    return text.c_str();
}

// Initialised by position, so the entries must keep the member order of ScoreBoxHooks. The icon
// hook drops its first argument and draws nothing; it only records the icon and colour.
const ScoreBoxHooks s_scoreBoxFakeHooks = {
    [](uint32_t id) { return s_scoreBoxFakes.clockMs[id]; },
    ScoreBoxFakeClock,
    ScoreBoxFakeTipProc,
    [](uint32_t, uint32_t icon, uint32_t color) { s_scoreBoxFakes.icons.push_back({icon, color}); },
};

// The text stays a literal of its own because a hex escape takes every hex digit that follows:
// joined by hand, \x107 and "10" would read as \x10710.
#define SCORE_TEXT(t) L"\x108\x107" L##t L"\x1"

class ScoreBoxFrameTest : public ctltest::CtlTest {
protected:
    // The fakes are cleared and the hooks installed before the container is made, so no box of a
    // test can run without them. The base SetUp comes first because it prepares the fixture the
    // frames are made in.
    void SetUp() override {
        CtlTest::SetUp();
        FrameDefineTextStyle(8, 0, 0, {0xFFEEEEEE}, nullptr);
        FrameDefineTextStyle(10, 0, 0, {0xFFDDDDDD}, nullptr);
        s_scoreBoxFakes = {};
        ScoreBoxesSetHooks(&s_scoreBoxFakeHooks);
        boxes = Make(parent, 0x300, 0, ScoreBoxesProc);
        // The size fits three slots of 150 with gaps of 8 (3 * 150 + 2 * 8 = 466) and two rows of
        // 100 with one gap (208), which the expected positions below rely on.
        FrameSetRect(boxes, {0, 0}, {466, 208});
        Paint();
    }
    // The hooks are global state, so they are taken back here rather than left for whichever test
    // runs next.
    void TearDown() override {
        ScoreBoxesSetHooks(nullptr);
        CtlTest::TearDown();
    }
    // The default icon 18 is one that shows no icon, so tests that leave it out get a box without
    // one.
    void Post(uint32_t id, uint32_t flags, const wchar_t* textA, const wchar_t* textB, uint32_t icon = 18,
              uint32_t iconColor = 0, uint32_t limit = 0) {
        // The words are read by position, so their order is part of the message. The record lives
        // on the stack, and the Paint at the end still runs while it is valid.
        const uintptr_t record[8] = {flags, limit, reinterpret_cast<uintptr_t>(textA), 0xFFFFFFFF,
                                     reinterpret_cast<uintptr_t>(textB), 0xFFFFFF00, icon, iconColor};
        MissionScoreMsg msg = {id, record};
        FrameBroadcastMessage(MISSION_MSG_SCORE, &msg, nullptr);
        Paint();
    }
    // The payload of a removal is a pointer to the box id, not the id itself.
    void Remove(uint32_t id) {
        FrameBroadcastMessage(MISSION_MSG_SCORE_REMOVED, &id, nullptr);
        Paint();
    }
    uint32_t Box(uint32_t id) const { return FrameGetChild(boxes, id); }
    // The codes used here are 0 for the flash, 1 the icon, 2 the clock, 3 the value line and 4 the
    // headline. A missing box gives 0 without asking for a child of frame 0.
    uint32_t Part(uint32_t id, uint32_t code) const { return Box(id) ? FrameGetChild(Box(id), code) : 0; }
    std::wstring Text(uint32_t frame) const {
        TArray<wchar_t> text;
        CtlTextGetText(frame, &text);
        // An empty array gives an empty string, so no std::wstring is built from its pointer.
        return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
    }
    static void Tick(float seconds) { IFrameRunTimers(seconds); }
    uint32_t boxes = 0;
};

TEST_F(ScoreBoxFrameTest, ValueLineFlashesOnAChangingUpdateOnly) {
    Post(1, 0, SCORE_TEXT("Red"), SCORE_TEXT("10"));
    ASSERT_TRUE(Box(1));
    EXPECT_TRUE(Part(1, 4));
    EXPECT_TRUE(Part(1, 3));
    EXPECT_FALSE(Part(1, 0)) << "the first display does not flash";

    // The frame id is kept to tell an update from a rebuild: a box removed and made again could
    // pass the other checks.
    const uint32_t box = Box(1);
    Post(1, 0, SCORE_TEXT("Red"), SCORE_TEXT("10"));
    EXPECT_EQ(Box(1), box) << "updated in place";
    EXPECT_FALSE(Part(1, 0)) << "same text: no flash";

    // Only now does the value text differ from the one shown, "10" to "11", so the flash child
    // must appear.
    Post(1, 0, SCORE_TEXT("Red"), SCORE_TEXT("11"));
    EXPECT_EQ(Box(1), box);
    const uint32_t flash = Part(1, 0);
    EXPECT_TRUE(flash);
    Post(1, 0, SCORE_TEXT("Red"), SCORE_TEXT("12"));
    EXPECT_TRUE(Part(1, 0));
    EXPECT_NE(Part(1, 0), flash) << "a new change restarts the flash";

    // A null first text takes the headline away, while the value stays "12".
    Post(1, 0, nullptr, SCORE_TEXT("12"));
    EXPECT_FALSE(Part(1, 4)) << "no headline any more";
}

TEST_F(ScoreBoxFrameTest, IconsAndTheirTeamColour) {
    struct Case {
        uint32_t icon, color;
        bool shown;
        uint32_t tint;
    };
    const Case cases[] = {
        {11, 3, false, 0}, {17, 3, true, 3}, {0, 1, true, 1}, {17, 0, true, 0},  // colour 0: untinted
        {18, 2, false, 0}, {200, 2, false, 0},
    };
    for (const Case& c : cases) {
        // All cases reuse box 2, so the calls of the case before must go; each shown case then
        // expects exactly one call, even when the icon child was already there.
        s_scoreBoxFakes.icons.clear();
        Post(2, 0, nullptr, SCORE_TEXT("5"), c.icon, c.color);
        EXPECT_EQ(Part(2, 1) != 0, c.shown) << c.icon;
        if (c.shown) {
            ASSERT_EQ(s_scoreBoxFakes.icons.size(), 1u);
            EXPECT_EQ(s_scoreBoxFakes.icons[0].first, c.icon);
            EXPECT_EQ(s_scoreBoxFakes.icons[0].second, c.tint);
        } else {
            EXPECT_TRUE(s_scoreBoxFakes.icons.empty());
        }
    }
}

TEST_F(ScoreBoxFrameTest, ClockCountsDownToZeroAndStays) {
    // Set before the post, so the first text already comes from this time: 2500 ms is shown as 2
    // whole seconds.
    s_scoreBoxFakes.clockMs[0] = 2500;
    Post(0, 0x2, SCORE_TEXT("Time"), nullptr, 18, 0, 3000);
    const uint32_t clock = Part(0, 2);
    ASSERT_TRUE(clock);
    EXPECT_EQ(Text(clock), ScoreBoxFakeClock(2));
    // The texts go 1, 0, 0, 0: 900 ms already counts as 0, and the repeated 0 shows that a further
    // tick leaves the clock standing.
    for (uint32_t ms : {1900u, 900u, 0u, 0u}) {
        s_scoreBoxFakes.clockMs[0] = ms;
        Tick(0.5f);
        Paint();
        // The clock is looked up again each round, so the check also fails if the child has gone.
        EXPECT_EQ(Text(Part(0, 2)), ScoreBoxFakeClock(ms / 1000)) << ms;
    }
    Post(0, 0, SCORE_TEXT("Time"), nullptr);
    EXPECT_FALSE(Part(0, 2)) << "the clock goes with its flag";
}

TEST_F(ScoreBoxFrameTest, TooltipBackgroundFollowsFlagBit2) {
    Post(3, 0x4, SCORE_TEXT("A"), SCORE_TEXT("1"));
    EXPECT_EQ(s_scoreBoxFakes.tipCreates, 1);
    // The value changes while the flag stays set, so an update alone must not create a second
    // tooltip frame.
    Post(3, 0x4, SCORE_TEXT("A"), SCORE_TEXT("2"));
    EXPECT_EQ(s_scoreBoxFakes.tipCreates, 1) << "pushed once";
    Post(3, 0, SCORE_TEXT("A"), SCORE_TEXT("2"));
    Post(3, 0x4, SCORE_TEXT("A"), SCORE_TEXT("2"));
    EXPECT_EQ(s_scoreBoxFakes.tipCreates, 2) << "removed, then pushed again";
}

TEST_F(ScoreBoxFrameTest, RemovalsAndHostileRecords) {
    Post(0, 0, SCORE_TEXT("A"), SCORE_TEXT("1"));
    Post(4, 0, SCORE_TEXT("B"), SCORE_TEXT("2"));
    Remove(9);  // unknown: nothing changes
    EXPECT_TRUE(Box(0));
    EXPECT_TRUE(Box(4));
    // 0 is an ordinary box id; removing it must leave box 4 alone.
    Remove(0);
    EXPECT_FALSE(Box(0));
    EXPECT_TRUE(Box(4));
    // A box id without a slot is kept but not placed; no record words, no
    // payload: nothing.
    Post(77, 0x7, SCORE_TEXT("C"), SCORE_TEXT("3"), 17, 0);
    EXPECT_TRUE(Box(77));
    // A message with an id but no record must not make a box, which the check on box 5 confirms
    // after the paint.
    MissionScoreMsg empty = {5, nullptr};
    FrameBroadcastMessage(MISSION_MSG_SCORE, &empty, nullptr);
    FrameBroadcastMessage(MISSION_MSG_SCORE, nullptr, nullptr);
    FrameBroadcastMessage(MISSION_MSG_SCORE_REMOVED, nullptr, nullptr);
    Paint();
    EXPECT_FALSE(Box(5));
}

TEST_F(ScoreBoxFrameTest, BoxesStandInTheirSlots) {
    Post(1, 0, SCORE_TEXT("A"), SCORE_TEXT("1"));
    Post(3, 0, SCORE_TEXT("B"), SCORE_TEXT("2"));
    FramePosition one = {}, three = {};
    FrameGetPosition(Box(1), &one);
    FrameGetPosition(Box(3), &three);
    EXPECT_FLOAT_EQ(one.c0, 0);
    // Box 3 stands one column to the right of box 1: 150 for the slot and 8 for the gap.
    EXPECT_FLOAT_EQ(three.c0, 158);
}

TEST_F(ScoreBoxFrameTest, MovingToTheUpperHalfPutsTheRowsAtTheTopEdge) {
    Post(1, 0, SCORE_TEXT("A"), SCORE_TEXT("1"));
    Post(3, 0, SCORE_TEXT("B"), SCORE_TEXT("2"));
    struct Case {
        float y;
        float wantOne, wantThree;  // y of boxes 1 and 3 (full 100-unit slots or less)
    };
    // The screen is 1024 high and y grows upward: a container at y 0 lies in
    // the lower half, one at 800 in the upper.
    const Case cases[] = {{800, 108, 0}, {0, 0, 108}};
    // The container starts at y 0, so the first case moves it up and the second back down, and the
    // rows have to swap both ways.
    for (const Case& c : cases) {
        FrameSetRect(boxes, {0, c.y}, {466, 208});
        Paint();
        Paint();
        FramePosition one = {}, three = {};
        FrameGetPosition(Box(1), &one);
        FrameGetPosition(Box(3), &three);
        FrameSize size1 = FrameMeasure(Box(1), {150, 100});
        // A box lower than its slot is held against the slot's top. With a height of 40, box 1
        // stands at 108 + 100 - 40 = 168 in the upper case.
        EXPECT_FLOAT_EQ(one.c1, c.wantOne + 100 - size1.height) << c.y;
        EXPECT_FLOAT_EQ(three.c1, c.wantThree + 100 - FrameMeasure(Box(3), {150, 100}).height) << c.y;
    }
}

TEST_F(ScoreBoxFrameTest, ValueLineAndIconShareTheRow) {
    // The second pass updates the same box, so the row must also move when only the tooltip flag
    // changes.
    for (uint32_t flags : {0u, 0x4u}) {
        Post(2, flags, SCORE_TEXT("Head"), SCORE_TEXT("42"), 5, 1);
        Paint();
        const uint32_t item = Part(2, 3), icon = Part(2, 1), head = Part(2, 4);
        ASSERT_TRUE(item && icon && head);
        FramePosition pi = {}, pc = {}, ph = {};
        FrameGetPosition(item, &pi);
        FrameGetPosition(icon, &pc);
        FrameGetPosition(head, &ph);
        // With the tooltip flag the value is measured in the 98 units the 52 wide icon leaves,
        // otherwise in the full 150; a wrapped text can differ in height between the two.
        const FrameSize itemSize = FrameMeasure(item, {flags ? 150 - 52.0f : 150.0f, 100});
        const FrameSize headSize = FrameMeasure(head, {150, 100});
        const float box = FrameMeasure(Box(2), {150, 100}).height;
        // The headline across the top, the row 4 below it.
        EXPECT_FLOAT_EQ(ph.c1, box - headSize.height) << flags;
        // y grows upward, so c1 plus the height is the top edge of the value line.
        EXPECT_FLOAT_EQ(pi.c1 + itemSize.height, box - headSize.height - 4) << flags;
        // Centred, 26 further left with the tooltip background; the icon
        // directly right of the value.
        const float left = (150 - itemSize.width) / 2 - (flags ? 26 : 0);
        // For a value 40 wide, left is 55 without the tooltip and 29 with it, and the icon follows
        // at 95 or 69.
        EXPECT_FLOAT_EQ(pi.c0, left) << flags;
        EXPECT_FLOAT_EQ(pc.c0, left + itemSize.width) << flags;
        // The row is as high as the icon at least.
        EXPECT_FLOAT_EQ(box, headSize.height + 4 + std::max(52.0f, FrameMeasure(item, {150 - 52.0f, 100}).height));
    }
}

}  // namespace
