// Geometry, the layout pass, measuring, layout items and margin placement,
// on a 1024 x 768 screen of one-unit pixels.
#include <algorithm>
#include <cmath>
#include <map>

#include "engine/frame/frame_test.h"

namespace frametest {
namespace {

// Recorded message codes of the layout (19 and 52 are asked all the time).
bool IsPlacement(const std::string& line) {
    // The code is the part after the last colon, so "C1:2:51" gives "51". A line without a colon
    // is compared whole, because rfind's npos plus 1 wraps to 0.
    const auto code = line.substr(line.rfind(':') + 1);
    return code == "48" || code == "51";
}

// Fixture whose tests start from a laid-out root and an empty pending list. Created frames get ids
// from 2 upwards in creation order, and several tests rely on that in their expected trace lines
// and in callbacks that check frameId.
class FrameGeomTest : public FrameTest {
protected:
    // The order matters: the base fixture comes first, then the metrics, then a pass that lays the
    // root out to the new size. Without that pass the root would still be pending and the tests
    // that count pending frames would be off.
    void SetUp() override {
        FrameTest::SetUp();
        IFrameSetScreenMetrics({1024, 768}, 1.0f);
        FrameLayoutPass();
    }

    // A frame of class 1 under parentId at (x, y) with size (w, h).
    uint32_t Make(uint32_t parentId, float x, float y, float w, float h, uint32_t styles = 0, uint32_t code = 0) {
        // Creating and setting the rectangle only mark the frame for layout; its geometry is valid
        // after the next FrameLayoutPass. The y axis points up, so (x, y) is the lower left corner
        // relative to the parent.
        const uint32_t id = FrameCreate(parentId, styles, code, TraceProc<1>, nullptr, nullptr);
        FrameSetRect(id, {x, y}, {w, h});
        return id;
    }

    // Class 2 answers FRAME_MSG_MEASURE with (width, height).
    void Measures(float width, float height) {
        // The answer is stored under class 2, so a test must also set s_bases[1] to TraceProc<2>
        // for frames of class 1 to reach it. The sizes are captured by value because the lambda
        // outlives this call; calling again replaces the previous answer.
        s_actions[{2, FRAME_MSG_MEASURE}] = [width, height](const FrameMsgHdr*, void* param, void*) {
            *static_cast<FrameMsgMeasure*>(param)->size = {width, height};
            return 1;
        };
    }

    // Taking the trace also empties it, so each call reports only what happened since the last
    // one. The order of the messages is kept and is part of what the tests compare.
    std::vector<std::string> Placements() {
        std::vector<std::string> out;
        for (const std::string& line : TakeTrace()) {
            if (IsPlacement(line))
                out.push_back(line);
        }
        return out;
    }

    // The rectangle is in screen coordinates, not relative to the parent, and is current only
    // after a layout pass.
    static FrameRect Rect(uint32_t id) { return FrameFromId(id)->geometry.frameRect; }
};

// Uses EXPECT rather than ASSERT so that one failure shows all four edges. Failures are reported
// at these lines, which is why the loops add a SCOPED_TRACE to name the case.
void ExpectRect(const FrameRect& actual, const FrameRect& expected) {
    EXPECT_FLOAT_EQ(actual.x0, expected.x0);
    EXPECT_FLOAT_EQ(actual.y0, expected.y0);
    EXPECT_FLOAT_EQ(actual.x1, expected.x1);
    EXPECT_FLOAT_EQ(actual.y1, expected.y1);
}

TEST_F(FrameGeomTest, RootCoversTheScreen) {
    ExpectRect(root->geometry.frameRect, {0, 0, 1024, 768});
    ExpectRect(root->geometry.clipRect, {0, 0, 1024, 768});
    EXPECT_TRUE(root->state & FRAME_STATE_LAID_OUT);
    EXPECT_EQ(IFramePendingCount(), 0u);
}

TEST_F(FrameGeomTest, PositionsByAnchorFlags) {
    // A parent of 1000 x 500 at (10, 20); each child fixes its vertical axis
    // at the bottom (0..10) and anchors the horizontal one as the case says.
    const uint32_t parent = Make(0, 10, 20, 1000, 500);
    // c0 and c2 are the two horizontal coordinates, whose meaning depends on the flags; x0 and x1
    // are the expected edges measured from the parent's left edge.
    struct Case {
        uint32_t flags;
        float c0, c2;
        float x0, x1;
    };
    // With a width of 1000, margins 10 and 20 give 10 and 1000 - 20 = 980; distances 100 and 40
    // from the right give 900 and 960; around the centre at 500, 30 to the left and 20 to the
    // right give 470 and 520. In the last case the right edge would be 1000 - 600 = 400, left of
    // 600, so the measured 33 is used: 600 + 33 = 633.
    const Case cases[] = {
        {FRAME_POS_LEFT | FRAME_POS_RIGHT, 10, 20, 10, 980},  // margins from both edges
        {FRAME_POS_LEFT, 10, 60, 10, 60},                     // edges from the left
        {FRAME_POS_RIGHT, 100, 40, 900, 960},                 // distances from the right
        {0, 30, 20, 470, 520},                                // from the centre line
        {FRAME_POS_LEFT | FRAME_POS_RIGHT, 600, 600, 600, 633},  // no room: measured width
    };
    // Links class 1 to class 2 so that the measure answer below is found. Only the last case needs
    // it, since the others get their width from the coordinates.
    s_bases[1] = TraceProc<2>;
    Measures(33, 0);
    std::vector<uint32_t> ids;
    for (const Case& c : cases) {
        const uint32_t id = FrameCreate(parent, 0, 0, TraceProc<1>, nullptr, nullptr);
        FrameSetPosition(id, {c.flags | FRAME_POS_BOTTOM, c.c0, 0, c.c2, 10});
        ids.push_back(id);
    }
    FrameLayoutPass();
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        // The parent's origin (10, 20) is added, so the vertical coordinates 0 and 10 become 20
        // and 30 on the screen.
        ExpectRect(Rect(ids[i]), {10 + cases[i].x0, 20, 10 + cases[i].x1, 30});
    }
}

TEST_F(FrameGeomTest, AnchoredRectsFollowTheirEdgesWhenTheParentResizes) {
    const uint32_t parent = Make(0, 0, 0, 1000, 500);
    FrameLayoutPass();  // the coordinates are converted with the parent's size of the moment
    struct Case {
        uint32_t flags;
        FrameRect before, after;  // the parent 1000 x 500, then 800 x 400
    };
    // The right and top case stores 1000 - 120 = 880 and 1000 - 180 = 820, so at width 800 the
    // edges are -80 and -20; vertically 460 and 430 give -60 and -30 at height 400. The centred
    // case lies 380 and 320 left of the centre, which gives 400 - 380 = 20 and 400 - 320 = 80.
    // With all edges anchored the right margin is 820, so the right edge would be -20, left of
    // 120, and the width falls to 0.
    const Case cases[] = {
        {FRAME_POS_LEFT | FRAME_POS_BOTTOM, {120, 40, 180, 70}, {120, 40, 180, 70}},
        {FRAME_POS_RIGHT | FRAME_POS_TOP, {120, 40, 180, 70}, {-80, -60, -20, -30}},
        // Margins that leave no room: a size of 0, then the measured size
        // (nothing here: 0).
        {FRAME_POS_LEFT | FRAME_POS_RIGHT | FRAME_POS_BOTTOM | FRAME_POS_TOP, {120, 40, 180, 70}, {120, 40, 120, 40}},
        {0, {120, 40, 180, 70}, {20, -10, 80, 20}},
    };
    std::vector<uint32_t> ids;
    for (const Case& c : cases) {
        const uint32_t id = FrameCreate(parent, 0, 0, TraceProc<1>, nullptr, nullptr);
        // Takes a plain position and size and turns them into edge distances itself, so the four
        // children start on the same rectangle and only differ once the parent changes.
        FrameSetAnchoredRect(id, {120, 40}, {60, 30}, c.flags);
        ids.push_back(id);
    }
    FrameLayoutPass();
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectRect(Rect(ids[i]), cases[i].before);
    }
    // Only the parent is changed; the children have to be laid out again by the pass without a
    // call on them.
    FrameSetSize(parent, {800, 400});
    FrameLayoutPass();
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectRect(Rect(ids[i]), cases[i].after);
    }
}

TEST_F(FrameGeomTest, TopAnchoredFrameWithoutHeightGrowsDownFromItsTop) {
    const uint32_t parent = Make(0, 0, 0, 1000, 500);
    s_bases[1] = TraceProc<2>;
    Measures(0, 30);
    const uint32_t id = FrameCreate(parent, 0, 0, TraceProc<1>, nullptr, nullptr);
    // Both vertical coordinates are 100 from the top, a height of 0. The top edge stays at 500 -
    // 100 = 400 and the measured 30 goes below it, giving 370. The width of 50 comes from the
    // coordinates, so the measured 0 is not used.
    FrameSetPosition(id, {FRAME_POS_LEFT | FRAME_POS_TOP, 0, 100, 50, 100});
    FrameLayoutPass();
    ExpectRect(Rect(id), {0, 370, 50, 400});
}

TEST_F(FrameGeomTest, FrameWithoutPositionSitsAtTheOriginWithItsMeasuredOrMinimumSize) {
    const uint32_t parent = Make(0, 40, 30, 500, 400);
    s_bases[1] = TraceProc<2>;
    Measures(70, 20);
    const uint32_t id = FrameCreate(parent, 0, 0, TraceProc<1>, nullptr, nullptr);
    // The minimum works per axis: the width keeps the measured 70 because the minimum is 0, while
    // the height is raised from 20 to 25. From the parent's origin (40, 30) this reaches (110,
    // 55).
    const FrameDims minimum = {0, 25};
    FrameSetMinSize(id, &minimum);
    FrameLayoutPass();
    ExpectRect(Rect(id), {40, 30, 110, 55});
}

TEST_F(FrameGeomTest, PopupsAreMovedOntoTheScreenAndDimmingPopupsCentred) {
    struct Case {
        uint32_t styles;
        FramePoint pos;
        FrameSize size;
        FrameRect expected;
    };
    // The first popup would end at 1100, so it moves left by 76 to 924. The second is wider than
    // the screen and is cut to 1024 after its negative corner goes to 0. The dimming one ignores
    // its position: (1024 - 200) / 2 = 412 and (768 - 100) / 2 = 334.
    const Case cases[] = {
        {FRAME_STYLE_POPUP, {1000, 10}, {100, 20}, {924, 10, 1024, 30}},
        {FRAME_STYLE_POPUP, {-10, -5}, {1100, 20}, {0, 0, 1024, 20}},
        {FRAME_STYLE_POPUP | FRAME_STYLE_DIM_SCREEN, {5, 5}, {200, 100}, {412, 334, 612, 434}},
        {0, {1000, 10}, {100, 20}, {1000, 10, 1100, 30}},  // an ordinary frame is not moved
    };
    for (const Case& c : cases) {
        Make(0, c.pos.x, c.pos.y, c.size.width, c.size.height, c.styles);
    }
    FrameLayoutPass();
    // The first frame made in a test has id 2, so ids follow the table. The ordinary frame must
    // stay fourth, as the checks below address it as 5.
    uint32_t id = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        ExpectRect(Rect(id++), c.expected);
    }
    // The ordinary frame partly off the screen is not clipped out; one
    // wholly off it is.
    EXPECT_FALSE(FrameFromId(5)->state & FRAME_STATE_CLIPPED_OUT);
    // A left edge of 1100 lies beyond the screen width of 1024, so no part of the frame remains
    // visible.
    FrameMove(5, {1100, 10});
    FrameLayoutPass();
    EXPECT_TRUE(FrameFromId(5)->state & FRAME_STATE_CLIPPED_OUT);
}

TEST_F(FrameGeomTest, MovingSendsPlacedAndResizingLaysOut) {
    const uint32_t id = Make(0, 100, 50, 200, 100);
    FrameLayoutPass();
    // The first layout counts as a change of size, so 51 comes and then 48.
    EXPECT_EQ(Placements(), (std::vector<std::string>{"C1:2:51", "C1:2:48"}));

    // Only the position changes here, so the frame gets 48 without a new 51.
    FrameMove(id, {120, 60});
    FrameLayoutPass();
    EXPECT_EQ(Placements(), (std::vector<std::string>{"C1:2:48"}));

    // A change of 0.05 is below the tolerance of the pass, so neither message is sent.
    FrameSetSize(id, {200.05f, 100});
    FrameLayoutPass();
    EXPECT_TRUE(Placements().empty());

    FrameSetSize(id, {250, 100});
    FrameLayoutPass();
    EXPECT_EQ(Placements(), (std::vector<std::string>{"C1:2:51", "C1:2:48"}));

    // A requested layout comes even without a change, and nothing else.
    FrameInvalidateLayout(id);
    EXPECT_TRUE(FrameFromId(id)->state & FRAME_STATE_LAYOUT_PENDING);
    FrameLayoutPass();
    EXPECT_EQ(Placements(), (std::vector<std::string>{"C1:2:51"}));
    EXPECT_FALSE(FrameFromId(id)->state & FRAME_STATE_LAYOUT_PENDING);
}

TEST_F(FrameGeomTest, MessageRecordsOfTheLayout) {
    const uint32_t parent = Make(0, 100, 50, 400, 300);
    FrameMsgLayout layout = {};
    FrameMsgPlaced placed = {};
    // Only frame 3, the child made below, gets insets. For the parent the output is left as it
    // was, so its client area starts at its own corner (100, 50).
    s_actions[{1, FRAME_MSG_GET_INSETS}] = [](const FrameMsgHdr* hdr, void*, void* out) {
        if (hdr->frameId == 3)
            *static_cast<FrameInsets*>(out) = {1, 2, 3, 4};
        return 1;
    };
    s_actions[{1, FRAME_MSG_LAYOUT}] = [&](const FrameMsgHdr* hdr, void* param, void*) {
        if (hdr->frameId == 3)
            layout = *static_cast<FrameMsgLayout*>(param);
        return 1;
    };
    s_actions[{1, FRAME_MSG_PLACED}] = [&](const FrameMsgHdr* hdr, void* param, void*) {
        if (hdr->frameId == 3)
            placed = *static_cast<FrameMsgPlaced*>(param);
        return 1;
    };
    // This has to be the second frame created, since the callbacks above select it by id 3.
    const uint32_t id = Make(parent, 10, 20, 60, 40);
    FrameLayoutPass();
    // The insets are left 1, bottom 2, right 3 and top 4: the client size is 60 - 1 - 3 = 56 by 40
    // - 2 - 4 = 34.
    EXPECT_FLOAT_EQ(layout.clientWidth, 56);
    EXPECT_FLOAT_EQ(layout.clientHeight, 34);
    // The layout message gives the frame's rectangle relative to its own client origin, so the
    // lower left corner is minus the left and bottom insets and the other is (60 - 1, 40 - 2).
    ExpectRect(layout.frameRect, {-1, -2, 59, 38});
    // The placed message, unlike the layout one, is relative to the parent and gives the full size
    // with the insets included.
    EXPECT_FLOAT_EQ(placed.x, 10);
    EXPECT_FLOAT_EQ(placed.y, 20);
    EXPECT_FLOAT_EQ(placed.width, 60);
    EXPECT_FLOAT_EQ(placed.height, 40);
    EXPECT_FLOAT_EQ(placed.parentWidth, 400);
    EXPECT_FLOAT_EQ(placed.parentHeight, 300);
    // On the screen the frame runs from (110, 70) to (170, 110); taking the insets off gives (111,
    // 72) to (167, 106).
    ExpectRect(FrameFromId(id)->geometry.clientRect, {111, 72, 167, 106});

    FramePoint pos;
    FrameSize size;
    FrameSize parentSize;
    uint32_t flags = 0;
    FrameGetPlacement(id, &pos, &size, &parentSize, &flags);
    EXPECT_FLOAT_EQ(pos.x, 10);
    EXPECT_FLOAT_EQ(pos.y, 20);
    EXPECT_FLOAT_EQ(size.width, 60);
    EXPECT_FLOAT_EQ(parentSize.height, 300);
    // A rectangle set through FrameSetRect is stored as anchored to the left and bottom edges.
    EXPECT_EQ(flags, FRAME_POS_LEFT | FRAME_POS_BOTTOM);
    // Points are mapped from the client origin, not the frame corner: (111, 72) plus (1, 1) gives
    // (112, 73) on the screen.
    const FramePoint mapped = FrameMapPoint(id, {1, 1}, 0);
    EXPECT_FLOAT_EQ(mapped.x, 112);
    EXPECT_FLOAT_EQ(mapped.y, 73);
    // Mapping a frame onto itself is treated as a caller's mistake and asserts instead of
    // returning the point unchanged.
    EXPECT_ASSERTS(FrameMapPoint(id, {0, 0}, id), "srcFrameId != dstFrameId");
}

TEST_F(FrameGeomTest, HitTestCountsLeftAndBottomEdgesButNotRightAndTop) {
    const uint32_t id = Make(0, 100, 50, 200, 100);
    FrameLayoutPass();
    struct Case {
        FramePoint point;
        int result;
    };
    // The frame covers 100 to 300 by 50 to 150, half open, so neighbours that share an edge cannot
    // both claim a point on it. (299.9, 149.9) is still inside, while x = 300 or y = 150 is
    // outside.
    const Case cases[] = {
        {{100, 50}, 1}, {{299.9f, 149.9f}, 1}, {{300, 100}, 0}, {{200, 150}, 0}, {{99.9f, 100}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point.x);
        EXPECT_EQ(FrameHitTest(id, c.point), c.result);
    }
    // The frame's answer to 21 decides; 20 follows only a result of 1.
    TakeTrace();
    s_actions[{1, FRAME_MSG_HIT_TEST_FRAME}] = [](const FrameMsgHdr*, void* param, void*) {
        *static_cast<FrameMsgHitTest*>(param)->result = 5;
        return 1;
    };
    // A result of 5 set by the frame is returned as it is, and the trace shows that 20 was not
    // sent after it.
    EXPECT_EQ(FrameHitTest(id, {150, 60}), 5);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"C1:2:21"}));
    // With the answer removed the geometric result 1 stands, and the second message follows.
    s_actions.clear();
    EXPECT_EQ(FrameHitTest(id, {150, 60}), 1);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"C1:2:21", "C1:2:20"}));
}

TEST_F(FrameGeomTest, ChildOffsetScrollsAndClipsTheChildren) {
    const uint32_t parent = Make(0, 100, 100, 200, 200);
    // The child is 100 wider than its parent, so the clip rectangles below differ from the child's
    // own rectangle.
    const uint32_t child = Make(parent, 0, 0, 300, 50);
    FrameLayoutPass();
    // Without clipping, the client rectangle answered is the parent's clip.
    ExpectRect(FrameGetClientRect(parent), {0, 0, 1024, 768});
    ExpectRect(FrameGetClientRect(child), {0, 0, 1024, 768});

    // The offset is rounded to whole pixels: 10.4 becomes 10 and -5.6 becomes -6, which moves the
    // child from (100, 100) to (110, 94). Setting any offset also turns clipping on, so the client
    // rectangle answered shrinks to the parent's 100 to 300.
    FrameSetChildOffset(parent, {10.4f, -5.6f});
    EXPECT_TRUE(FrameFromId(parent)->state & FRAME_STATE_CLIP);
    FrameLayoutPass();
    ExpectRect(Rect(child), {110, 94, 410, 144});
    ExpectRect(FrameGetClientRect(parent), {100, 100, 300, 300});
    ExpectRect(FrameGetClientRect(child), {100, 100, 300, 300});

    // Equals the rounded offset already in force, so nothing is marked for layout.
    FrameSetChildOffset(parent, {10, -6});
    EXPECT_EQ(IFramePendingCount(), 0u);
    // The first call with (0, 0) still turns clipping on.
    const uint32_t other = Make(0, 0, 0, 10, 10);
    // Clears the pending mark left by creating the frame, so that the count of 1 below can only
    // come from FrameSetChildOffset.
    FrameLayoutPass();
    FrameSetChildOffset(other, {0, 0});
    EXPECT_TRUE(FrameFromId(other)->state & FRAME_STATE_CLIP);
    EXPECT_EQ(IFramePendingCount(), 1u);
}

TEST_F(FrameGeomTest, PassLaysOutParentsFirstAndEachFrameOnce) {
    const uint32_t parent = Make(0, 0, 0, 400, 300);
    const uint32_t child = Make(parent, 10, 10, 50, 50);
    FrameLayoutPass();
    TakeTrace();
    // A frame marked twice is laid out once.
    FrameInvalidateLayout(child);
    FrameInvalidateLayout(child);
    EXPECT_EQ(IFramePendingCount(), 1u);
    FrameLayoutPass();
    EXPECT_EQ(Placements(), (std::vector<std::string>{"C1:3:51"}));

    // A child created under a parent not laid out yet is laid out in the
    // same pass, after it.
    const uint32_t late = FrameCreate(0, 0, 0, TraceProc<1>, nullptr, nullptr);
    const uint32_t lateChild = Make(late, 1, 1, 5, 5);
    // The order of these two calls sets up the case: marking the child first and its parent second
    // puts the child at the head of the list. The pass must still lay the parent out first,
    // because the child's rectangle is computed from it.
    FrameMove(lateChild, {2, 2});
    FrameSetRect(late, {0, 0}, {50, 50});  // now the child is ahead of its parent
    EXPECT_EQ(IFrameOfGeometry(IFramePendingHead()), FrameFromId(lateChild));
    FrameLayoutPass();
    EXPECT_TRUE(FrameFromId(lateChild)->state & FRAME_STATE_LAID_OUT);
    ExpectRect(Rect(lateChild), {2, 2, 7, 7});
}

TEST_F(FrameGeomTest, ParentLayoutStyleRelaysOutTheParent) {
    const uint32_t parent = Make(0, 0, 0, 400, 300);
    FrameLayoutPass();
    TakeTrace();
    // Creating a child with this style marks the parent at once, before any pass.
    const uint32_t child = FrameCreate(parent, FRAME_STYLE_PARENT_LAYOUT, 0, TraceProc<1>, nullptr, nullptr);
    EXPECT_TRUE(FrameFromId(parent)->state & FRAME_STATE_LAYOUT_PENDING);
    FrameLayoutPass();
    // Drops the messages caused by the creation so that the final check sees only those caused by
    // the destruction.
    TakeTrace();
    FrameDestroy(child);
    EXPECT_TRUE(FrameFromId(parent)->state & FRAME_STATE_LAYOUT_PENDING);
    FrameLayoutPass();
    EXPECT_EQ(Placements(), (std::vector<std::string>{"C1:2:51"}));
}

TEST_F(FrameGeomTest, RelayoutAllRecomputesAndNotifiesEveryFrame) {
    const uint32_t parent = Make(0, 0, 0, 400, 300);
    Make(parent, 10, 10, 50, 50);
    FrameLayoutPass();
    TakeTrace();
    IFrameSetScreenMetrics({792, 594}, 1.2929293f);
    // The frames' own rectangles stay the same, so an ordinary pass would send them nothing; this
    // call forces both messages, with the parent's before the child's.
    IFrameRelayoutAll();
    FrameLayoutPass();
    ExpectRect(root->geometry.frameRect, {0, 0, 792, 594});
    EXPECT_EQ(Placements(), (std::vector<std::string>{"C1:2:51", "C1:2:48", "C1:3:51", "C1:3:48"}));
}

TEST_F(FrameGeomTest, MeasureAsksTheFrameThenTheFormThenTheItems) {
    s_bases[1] = TraceProc<2>;
    FrameMsgMeasure asked = {};
    s_actions[{2, FRAME_MSG_MEASURE}] = [&](const FrameMsgHdr*, void* param, void*) {
        // The copy keeps the same size pointer, so writing through it answers the caller. After
        // the call the test reads only the available sizes from it.
        asked = *static_cast<FrameMsgMeasure*>(param);
        *asked.size = {0, 50};
        return 1;
    };
    s_actions[{2, FRAME_MSG_GET_INSETS}] = [](const FrameMsgHdr*, void*, void* out) {
        *static_cast<FrameInsets*>(out) = {5, 6, 7, 8};
        return 1;
    };
    const uint32_t id = FrameCreate(0, 0, 0, TraceProc<1>, nullptr, nullptr);

    // No limit: 100000 less the insets; nothing answered the width.
    FrameSize size = FrameGetPreferredSize(id);
    // The left and right insets 5 and 7 take 12 off the width, the bottom and top insets 6 and 8
    // take 14 off the height. The same amounts are added to the answer: 0 + 12 = 12 and 50 + 14 =
    // 64.
    EXPECT_FLOAT_EQ(asked.availWidth, 100000 - 12);
    EXPECT_FLOAT_EQ(asked.availHeight, 100000 - 14);
    EXPECT_FLOAT_EQ(size.width, 12);
    EXPECT_FLOAT_EQ(size.height, 64);

    // The design size of the form applied to the frame fills the width, up
    // to the available client width.
    const FrameFormControl control = {99, 0, 0, 1, 1, 0, 0, 0};
    // The form only supplies what the frame left at 0. Its design width 300 is capped at 250 - 12
    // = 238, giving 250 with the insets; with 1000 available it is 300 + 12 = 312. The height
    // stays 64 because the frame's own 50 wins over the design height 200.
    FrameRegisterForm(id, L"Measured", {300, 200}, 1, &control);
    size = FrameMeasure(id, {250, 400});
    EXPECT_FLOAT_EQ(size.width, 250);
    EXPECT_FLOAT_EQ(size.height, 64);
    size = FrameMeasure(id, {1000, 400});
    EXPECT_FLOAT_EQ(size.width, 312);
    // Forgets the registered form and then the frame's link to it, so that neither carries over
    // into the teardown or the next test.
    IFrameFormReset();
    FrameFromId(id)->formLink = FrameFormLink();
}

// Layout items: a parent of 400 x 300 whose children (class 2 below class
// 1) measure 80 x 20 unless the case fixes their size.
class FrameLayoutItemTest : public FrameGeomTest {
protected:
    void SetUp() override {
        FrameGeomTest::SetUp();
        parent = Make(0, 0, 0, 400, 300);
        s_bases[1] = TraceProc<2>;
        Measures(80, 20);
    }

    // The code is what a layout item uses to find its child. No position is given, since the
    // parent's items decide where the child goes.
    uint32_t Child(uint32_t code, uint32_t styles = 0) {
        return FrameCreate(parent, styles, code, TraceProc<1>, nullptr, nullptr);
    }

    // The child's rectangle relative to the parent's client area.
    FrameRect Placed(uint32_t id) {
        // The parent sits at (0, 0) without insets, so screen coordinates already equal client
        // coordinates and nothing is subtracted. A parent made elsewhere would need its origin
        // taken off here.
        const FrameRect r = Rect(id);
        return {r.x0, r.y0, r.x1, r.y1};
    }

    // Child() creates under whatever this holds, so a test that replaces the parent must assign it
    // before making children.
    uint32_t parent = 0;
};

TEST_F(FrameLayoutItemTest, FirstItemAlignedRightSitsAtTheRightEdgeCentredVertically) {
    const uint32_t child = Child(1);
    FrameAddLayoutItem(parent, 1, FRAME_LAYOUT_ALIGN_RIGHT, -1);
    // The flag was not passed; the first item added gets it by itself, as it has no earlier item
    // to be placed against.
    EXPECT_TRUE(FrameFromId(parent)->layoutItems[0].flags & FRAME_LAYOUT_FIRST);
    FrameLayoutPass();
    // The right edge gives 400 - 80 = 320, and the free height is split evenly: (300 - 20) / 2 =
    // 140.
    ExpectRect(Placed(child), {320, 140, 400, 160});
    // The child was created without styles, so both bits come from being placed by an item. They
    // tie the child's changes back to the parent's layout.
    EXPECT_EQ(FrameFromId(child)->styles & (FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE),
              FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE);
}

TEST_F(FrameLayoutItemTest, ItemsPlaceAgainstTheirSiblings) {
    struct Case {
        uint32_t flags;
        FrameRect expected;  // beside a first item fixed at 50 x 20 on the left, middle row
    };
    const float gap = FrameGetTextStyleHeight(0);
    // The first item occupies (0, 140) to (50, 160). Right of it starts at 50, above it at 160
    // because y points up, and below it ends at 140. Centred on x = 25, a width of 80 would start
    // at -15, so it is held at 0. Filling runs on to the parent's width of 400.
    const Case cases[] = {
        {FRAME_LAYOUT_RIGHT_OF, {50, 140, 130, 160}},
        {FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_SPACED, {50 + gap, 140, 130 + gap, 160}},
        {FRAME_LAYOUT_ABOVE | FRAME_LAYOUT_ALIGN_LEFT, {0, 160, 80, 180}},
        {FRAME_LAYOUT_BELOW | FRAME_LAYOUT_ALIGN_CENTRE, {0, 120, 80, 140}},  // clamped at the left edge
        {FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_FILL_WIDTH, {50, 140, 400, 160}},
        {FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_OFFSET, {55, 147, 135, 167}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Destroying the children leaves the parent's items in place, so they are removed
        // separately; otherwise the last case's items would match the new children with the same
        // codes.
        FrameDestroyChildren(parent);
        FrameFromId(parent)->layoutItems.Truncate(0);
        Child(1);
        const uint32_t second = Child(2);
        FrameSetLayoutItemSizes(parent, FrameAddLayoutItem(parent, 1, FRAME_LAYOUT_ALIGN_LEFT, -1), 50, 20, 0, 0);
        const uint32_t index = FrameAddLayoutItem(parent, 2, c.flags, -1);
        // With the offset flag the first two sizes shift the item instead of fixing its size: 50 +
        // 5 = 55 and 140 + 7 = 147, while it keeps its measured 80 x 20.
        if (c.flags & FRAME_LAYOUT_OFFSET)
            FrameSetLayoutItemSizes(parent, index, 5, 7, 0, 0);
        FrameLayoutPass();
        ExpectRect(Placed(second), c.expected);
    }
}

TEST_F(FrameLayoutItemTest, CollapsedHiddenChildTakesNoSpace) {
    struct Case {
        uint32_t styles;  // of the middle child
        float thirdX;
    };
    const Case cases[] = {
        {FRAME_STYLE_HIDDEN, 50},  // the third sits where an empty rectangle would leave it
        {0, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.styles);
        FrameDestroyChildren(parent);
        FrameFromId(parent)->layoutItems.Truncate(0);
        Child(1);
        Child(2, c.styles);
        const uint32_t third = Child(3);
        FrameSetLayoutItemSizes(parent, FrameAddLayoutItem(parent, 1, FRAME_LAYOUT_ALIGN_LEFT, -1), 50, 20, 0, 0);
        // A sibling of -1 means the item added just before. The third item is therefore placed
        // against this one: at 50 + 80 = 130 when it is shown, or at 50 when it collapses to an
        // empty rectangle.
        FrameAddLayoutItem(parent, 2, FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_COLLAPSE_HIDDEN, -1);
        FrameSetLayoutItemSizes(parent, FrameAddLayoutItem(parent, 3, FRAME_LAYOUT_RIGHT_OF, -1), 30, 20, 0, 0);
        FrameLayoutPass();
        ExpectRect(Placed(third), {c.thirdX, 140, c.thirdX + 30, 160});
    }
}

TEST_F(FrameLayoutItemTest, ItemsMeasureTheirRows) {
    // Left and right of the middle row, with the spacing between them; a
    // child code that names no child reserves nothing.
    Child(1);
    Child(2);
    FrameAddLayoutItem(parent, 1, FRAME_LAYOUT_ALIGN_LEFT, -1);
    FrameAddLayoutItem(parent, 2, FRAME_LAYOUT_ALIGN_RIGHT | FRAME_LAYOUT_FIRST, -1);
    FrameAddLayoutItem(parent, 7, FRAME_LAYOUT_ABOVE, -1);
    Frame* frame = FrameFromId(parent);
    // With false as the last argument the items are only measured and their combined size is
    // returned.
    const FrameSize size = IFramePlaceLayoutItems(frame, 400, 300, false);
    EXPECT_FLOAT_EQ(size.width, 80 + 80 + FrameGetTextStyleHeight(0));
    EXPECT_FLOAT_EQ(size.height, 20);
    // Nothing is moved by measuring.
    EXPECT_EQ(IFramePendingCount(), 3u);
}

// The layout-item flags and the measure-adjust step against the known
// answers of tools/refs/gen_layout_reference.py, which follows the rules of the
// layout items apart from this code. Each child answers the measure message
// with its preferred size capped by the available client size.
struct LayoutRefChild {
    int32_t code;
    float w, h;
    bool hidden;
};
// One call of FrameAddLayoutItem with its sizes; a0 and a1 are a fixed size, or a shift when the
// offset flag is set.
struct LayoutRefItem {
    int32_t code;
    uint32_t flags;
    int32_t sibling;
    float a0, a1, b0, b1;
};
struct LayoutRefCase {
    const char* name;
    float width, height;
    std::vector<LayoutRefChild> children;
    std::vector<LayoutRefItem> items;
    // Runs parallel to children: the test reads both with the same index, so there must be an
    // entry for each child, hidden ones included.
    std::vector<FrameRect> placed;  // of each child, relative to the parent's client area
    FrameSize measured;             // the items' measure for the parent's size
};
const LayoutRefCase LAYOUT_REFERENCE[] = {
#include "engine/frame/frame_layout_reference.inc"
};

TEST_F(FrameLayoutItemTest, FlagsAndMeasureAdjustMatchTheReference) {
    // An ASSERT because with any other spacing the spaced cases would all differ from the table
    // and hide real failures.
    ASSERT_EQ(FrameGetTextStyleHeight(0), 16.0f);  // the reference's spacing
    // Maps frame ids to preferred sizes. The callback holds a reference to it, so filling it later
    // changes the answers; a frame without an entry, such as the parent, gets 0 x 0.
    std::map<uint32_t, FrameSize> preferred;
    s_actions[{2, FRAME_MSG_MEASURE}] = [&preferred](const FrameMsgHdr* hdr, void* param, void*) {
        auto* measure = static_cast<FrameMsgMeasure*>(param);
        const FrameSize p = preferred[hdr->frameId];
        *measure->size = {std::min(p.width, measure->availWidth), std::min(p.height, measure->availHeight)};
        return 1;
    };
    for (const LayoutRefCase& c : LAYOUT_REFERENCE) {
        SCOPED_TRACE(c.name);
        // A new parent starts without items, so only the case's own apply. The sizes are cleared
        // with it so that an id used again cannot bring back an old answer.
        FrameDestroy(parent);
        parent = Make(0, 0, 0, c.width, c.height);
        preferred.clear();
        std::vector<uint32_t> children;
        for (const LayoutRefChild& child : c.children) {
            children.push_back(Child((uint32_t)child.code, child.hidden ? (uint32_t)FRAME_STYLE_HIDDEN : 0u));
            preferred[children.back()] = {child.w, child.h};
        }
        for (const LayoutRefItem& item : c.items) {
            const uint32_t index = FrameAddLayoutItem(parent, item.code, item.flags, item.sibling);
            FrameSetLayoutItemSizes(parent, index, item.a0, item.a1, item.b0, item.b1);
        }
        FrameLayoutPass();
        for (size_t i = 0; i < children.size(); ++i) {
            SCOPED_TRACE(c.children[i].code);
            ExpectRect(Placed(children[i]), c.placed[i]);
        }
        // The measure is taken after the pass with the parent's own size, so it is compared under
        // the same limits as the placement.
        const FrameSize size = IFramePlaceLayoutItems(FrameFromId(parent), c.width, c.height, false);
        EXPECT_FLOAT_EQ(size.width, c.measured.width);
        EXPECT_FLOAT_EQ(size.height, c.measured.height);
    }
}

TEST_F(FrameLayoutItemTest, OnlyFramesMarkedForLayoutAreLaidOut) {
    const uint32_t a = Child(1);
    const uint32_t b = Child(2);
    FrameAddLayoutItem(parent, 1, FRAME_LAYOUT_ALIGN_LEFT, -1);
    FrameAddLayoutItem(parent, 2, FRAME_LAYOUT_RIGHT_OF, -1);
    FrameLayoutPass();
    EXPECT_EQ(IFramePendingCount(), 0u);
    TakeTrace();
    FrameInvalidateLayout(b);
    FrameLayoutPass();
    const std::string id = std::to_string(b);
    // Only b appears, once for class 1 and once for its base class 2. There is no 48, as its
    // rectangle stays the same.
    EXPECT_EQ(Placements(), (std::vector<std::string>{"C1:" + id + ":51", "C2:" + id + ":51"}));
    EXPECT_TRUE(FrameFromId(a)->state & FRAME_STATE_LAID_OUT);
}

// ---------------------------------------------------------------------------
// Margin placement.

TEST_F(FrameGeomTest, MarginPlacement) {
    s_bases[1] = TraceProc<2>;
    struct Case {
        const char* name;
        FrameSize measured;
        uint32_t flags;
        FrameMarginsParams params;
        FrameRect frame;    // x, y, x + w, y + h
        FrameRect margins;  // afterwards
    };
    const uint32_t RB = FRAME_MARGINS_RIGHT | FRAME_MARGINS_BOTTOM;
    // In the first case 120 exceeds the measured 80, so the frame spans 280 to 400 and the right
    // margin moves to 280; in the second the measured 150 wins. Filling takes the full 400, and
    // advancing both sides by it makes them meet at 200. The last one uses the height 10 instead
    // of 24, so it spans 190 to 200 and the top margin drops to 190.
    const Case cases[] = {
        {"at least 120", {80, 24}, RB | FRAME_MARGINS_ADVANCE_H, {0x4, 120, 0, 0, 0, 0, 0},
         {280, 0, 400, 24}, {0, 0, 280, 200}},
        {"wider than the least", {150, 24}, RB | FRAME_MARGINS_ADVANCE_H, {0x4, 120, 0, 0, 0, 0, 0},
         {250, 0, 400, 24}, {0, 0, 250, 200}},
        {"fill collapses", {80, 24}, FRAME_MARGINS_FILL_H | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_ADVANCE_H,
         {0, 0, 0, 0, 0, 0, 0}, {0, 0, 400, 24}, {200, 0, 200, 200}},
        {"centred, top, advancing down", {80, 24},
         FRAME_MARGINS_CENTER | FRAME_MARGINS_TOP | FRAME_MARGINS_ADVANCE_V, {0x10, 0, 10, 0, 0, 0, 0},
         {160, 190, 240, 200}, {0, 0, 400, 190}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Measures(c.measured.width, c.measured.height);
        const uint32_t id = FrameCreate(0, 0, 0, TraceProc<1>, nullptr, nullptr);
        // Both are working copies: placing moves the margins and writes the resulting rectangle
        // into the out fields of params.
        FrameRect margins = {0, 0, 400, 200};
        FrameMarginsParams params = c.params;
        FrameMarginsPlace(id, c.flags, &margins, &params);
        // The result is available at once, before any pass. The frame itself moves only in the
        // pass below, and its parent is the root at (0, 0), so the same numbers hold on the
        // screen.
        ExpectRect({params.outX, params.outY, params.outX + params.outWidth, params.outY + params.outHeight},
                   c.frame);
        ExpectRect(margins, c.margins);
        FrameLayoutPass();
        ExpectRect(Rect(id), c.frame);

        // Measuring takes the same space and adds it up.
        FrameRect measureMargins = {0, 0, 400, 200};
        // Starting from 5 instead of 0 tells adding from taking the larger value. In the first
        // case the width becomes 5 + 120 = 125 and the height max(5, 24) = 24.
        FrameSize occupied = {5, 5};
        params = c.params;
        FrameMarginsMeasure(id, c.flags, &measureMargins, &occupied, &params);
        ExpectRect(measureMargins, c.margins);
        const float w = c.frame.x1 - c.frame.x0;
        const float h = c.frame.y1 - c.frame.y0;
        EXPECT_FLOAT_EQ(occupied.width, (c.flags & FRAME_MARGINS_ADVANCE_H) ? 5 + w : std::max(5.0f, w));
        EXPECT_FLOAT_EQ(occupied.height, (c.flags & FRAME_MARGINS_ADVANCE_V) ? 5 + h : std::max(5.0f, h));
        FrameDestroy(id);
    }
}

TEST_F(FrameGeomTest, MarginAdvanceStopsAtTheOppositeEdge) {
    FrameRect margins = {0, 0, 30, 10};
    // An advance of 50 would carry the left edge past the right one, so it stops at 30 and leaves
    // an empty but valid rectangle.
    FrameMarginsAdvance(50, FRAME_MARGINS_LEFT, &margins);
    ExpectRect(margins, {30, 0, 30, 10});
    margins = {0, 0, 30, 10};
    FrameSize occupied = {0, 0};
    FrameMarginsAdvanceMeasure(50, FRAME_MARGINS_LEFT, &margins, &occupied);
    // The distance actually moved is added, not the 50 asked for.
    EXPECT_FLOAT_EQ(occupied.width, 30);
    // Naming two opposite edges moves both by 4, so the height counts 8. The margins carry on from
    // the call before, hence the left edge at 30.
    FrameMarginsAdvanceMeasure(4, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, &margins, &occupied);
    ExpectRect(margins, {30, 4, 30, 6});
    EXPECT_FLOAT_EQ(occupied.height, 8);
}

TEST_F(FrameGeomTest, MarginCallerFaults) {
    const uint32_t id = FrameCreate(0, 0, 0, TraceProc<1>, nullptr, nullptr);
    FrameRect margins = {0, 0, 100, 100};
    FrameMarginsParams params = {0x40, 0, 0, 0, 0, 0, 0};
    EXPECT_ASSERTS(FrameMarginsPlace(id, FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, &margins, &params),
                   "params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST");
    // A mask that passes the first check, so the calls below get as far as the checks on the flags
    // and the rectangle.
    params.inputMask = 0x9;
    EXPECT_ASSERTS(FrameMarginsPlace(id, FRAME_MARGINS_BOTTOM, &margins, &params),
                   "No horizontal placement flags were specified.");
    // Advancing a centred frame names no edge.
    EXPECT_ASSERTS(FrameMarginsPlace(id, FRAME_MARGINS_CENTER | FRAME_MARGINS_ADVANCE_H, &margins, &params),
                   "marginsFlags & EDGE_FLAGS");
    // The left edge 10 lies right of the right edge 0. An empty rectangle is accepted elsewhere,
    // but not an inverted one.
    FrameRect inverted = {10, 0, 0, 10};
    EXPECT_ASSERTS(FrameMarginsPlace(id, FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, &inverted, &params),
                   "MathRectIsValid(*margins)");
}

}  // namespace
}  // namespace frametest
