// The colour pick: its grid, its swatches' growth against the generated
// reference, selection by click and by message, and the marked swatch.
#include "game/ui/game/controls/gmctlcolorpick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctl_test.h"
#include "engine/frame/frame_int.h"
#include "game/ui/game/controls/gmctlcolorpick_int.h"

namespace {

#include "game/ui/game/controls/gmctlcolorpick_vectors.inc"

// Checks the colour pick from its plain functions up to the live control. The first two tests call
// the grid and growth functions directly, with no frame involved. The rest build a control of five
// colours in two rows through the fixture, drive it with clicks, messages, ticks and paints, then
// read back the checked swatches, the notifications heard and the quads drawn. Notifications
// gather in s_heard, so a test that compares them more than once clears the list in between.
TEST(ColorPickGridTest, RowsFillFromTheBottomLeftToRight) {
    const struct {
        uint32_t count, rows;
        float width, height;
        std::vector<FramePoint> at;  // every swatch's corner (y up)
        float cell;
    } cases[] = {
        // Five in two rows: three columns, 0-2 on the bottom row, 3-4 above.
        {5, 2, 96, 64, {{0, 0}, {32, 0}, {64, 0}, {0, 32}, {32, 32}}, 32},
        // The smaller of width / columns and height / rows.
        {4, 2, 200, 40, {{0, 0}, {20, 0}, {0, 20}, {20, 20}}, 20},
        {3, 1, 90, 90, {{0, 0}, {30, 0}, {60, 0}}, 30},
        {7, 3, 60, 90, {{0, 0}, {20, 0}, {40, 0}, {0, 20}, {20, 20}, {40, 20}, {0, 40}}, 20},
    };
    for (const auto& c : cases) {
        for (uint32_t i = 0; i < c.count; ++i) {
            FramePoint pos = {};
            float cell = 0;
            // The cell is the smaller of the two fits: seven in three rows need three columns, so
            // 60 / 3 = 20 wins over 90 / 3 = 30.
            ASSERT_TRUE(ColorPickSwatchRect(i, c.count, c.rows, c.width, c.height, &pos, &cell));
            EXPECT_FLOAT_EQ(pos.x, c.at[i].x) << c.count << "/" << c.rows << " #" << i;
            EXPECT_FLOAT_EQ(pos.y, c.at[i].y) << c.count << "/" << c.rows << " #" << i;
            EXPECT_FLOAT_EQ(cell, c.cell);
        }
    }
    // No room, no rows or an index past the count: nothing placed.
    FramePoint pos = {};
    float cell = 0;
    EXPECT_FALSE(ColorPickSwatchRect(0, 5, 2, 0, 64, &pos, &cell));
    EXPECT_FALSE(ColorPickSwatchRect(0, 5, 2, 96, -1, &pos, &cell));
    EXPECT_FALSE(ColorPickSwatchRect(0, 5, 0, 96, 64, &pos, &cell));
    // Index 5 is one past the last of five swatches, although the two by three grid still has a
    // free sixth cell there.
    EXPECT_FALSE(ColorPickSwatchRect(5, 5, 2, 96, 64, &pos, &cell));
}

TEST(ColorPickGridTest, ScaleFollowsTheReferenceSmoothing) {
    for (const ColorPickScaleCase& c : COLOR_PICK_SCALE_CASES) {
        // One scale is carried through all 30 steps, so an error in an early step also shows in
        // the later values.
        ColorPickScale scale = {c.start, c.target, 0};
        for (uint32_t i = 0; i < 30; ++i) {
            ColorPickScaleStep(&scale, c.dt);
            EXPECT_NEAR(scale.value, c.values[i], 1e-5) << c.start << "->" << c.target << " dt " << c.dt << " #" << i;
        }
    }
}

// ---------------------------------------------------------------------------
// The control on the frame system.

const uint32_t FIVE_COLORS[5] = {1, 2, 3, 4, 5};

class ColorPickTest : public ctltest::CtlTest {
protected:
    // The control gets child code 4, which is the number before the colon in the notifications
    // heard. Its 96 by 64 area gives three columns of 32-unit cells, with swatch 0 at (100, 100).
    uint32_t Pick(int32_t selected, uint32_t mark = 0) {
        const GmCtlColorPickCreateParam create = {FIVE_COLORS, 0, mark, 5, 2, selected};
        const uint32_t pick = Make(parent, 0, 4, GmCtlColorPickProc, &create);
        FrameSetRect(pick, {100, 100}, {96, 64});
        // Swatch rectangles are read, and clicks aimed, straight after this helper returns, so the
        // layout has to be done here.
        FrameLayoutPass();
        return pick;
    }
    static bool Checked(uint32_t pick, uint32_t index) {
        uint32_t checked = 0;
        FrameSendMessage(FrameGetChild(pick, index), CTL_BTN_MSG_GET_CHECKED, nullptr, &checked);
        return checked != 0;
    }
    static std::vector<uint32_t> CheckedSwatches(uint32_t pick) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < 5; ++i)
            if (Checked(pick, i))
                out.push_back(i);
        return out;
    }
    static int32_t Selected(uint32_t pick) {
        // Starts at -2, so a message left unanswered cannot pass for the -1 that means no
        // selection.
        int32_t selected = -2;
        FrameSendMessage(pick, GM_CTL_COLOR_MSG_GET_SELECTED, nullptr, &selected);
        return selected;
    }
};

TEST_F(ColorPickTest, SwatchesAreLaidOutAndTheStartSelectionChecked) {
    const uint32_t pick = Pick(3);
    EXPECT_EQ(CheckedSwatches(pick), (std::vector<uint32_t>{3}));
    EXPECT_EQ(Selected(pick), 3);
    // Swatch 0 at the bottom left, swatch 3 above it.
    const FrameRect& r0 = FrameFromId(FrameGetChild(pick, 0))->geometry.frameRect;
    const FrameRect& r3 = FrameFromId(FrameGetChild(pick, 3))->geometry.frameRect;
    EXPECT_FLOAT_EQ(r0.x0, 100);
    EXPECT_FLOAT_EQ(r0.y0, 100);
    EXPECT_FLOAT_EQ(r3.y0, 132);
    EXPECT_FLOAT_EQ(r3.x1 - r3.x0, 32);
}

TEST_F(ColorPickTest, Message71NotifiesExactlyLikeAClick) {
    const uint32_t pick = Pick(-1);
    // A click on swatch 4 (above, second column).
    Click({100 + 48, 100 + 48});
    // The click lands 48 units in on both axes, which is column 1 of row 1, so index 1 * 3 + 1 =
    // 4. What was heard is copied because the list is cleared before the message is tried.
    const std::vector<std::string> byClick = ctltest::s_heard;
    EXPECT_EQ(byClick, (std::vector<std::string>{"4:6"}));
    EXPECT_EQ(Selected(pick), 4);
    ctltest::s_heard.clear();
    // Swatch 4 is already selected by now, so this also shows that choosing the same swatch again
    // still notifies.
    FrameSendMessage(pick, GM_CTL_COLOR_MSG_SELECT, reinterpret_cast<void*>(4), nullptr);
    EXPECT_EQ(ctltest::s_heard, byClick);
    ctltest::s_heard.clear();
    // Swatch 4 and the control share the number 4. Selecting swatch 1 tells them apart: the text
    // heard must still begin with 4.
    FrameSendMessage(pick, GM_CTL_COLOR_MSG_SELECT, reinterpret_cast<void*>(1), nullptr);
    EXPECT_EQ(ctltest::s_heard, (std::vector<std::string>{"4:6"})) << "the control's own child code, not the swatch's";
    EXPECT_EQ(Selected(pick), 1);
    EXPECT_EQ(CheckedSwatches(pick), (std::vector<uint32_t>{1}));
}

TEST_F(ColorPickTest, NewColoursWithNoSelectionLeaveNoneChecked) {
    const uint32_t pick = Pick(2);
    const uint32_t others[5] = {9, 8, 7, 6, 5};
    GmCtlColorPickColors colors = {others, -1};
    FrameSendMessage(pick, GM_CTL_COLOR_MSG_SET_COLORS, &colors, nullptr);
    EXPECT_TRUE(CheckedSwatches(pick).empty());
    EXPECT_EQ(Selected(pick), -1);
    // The same record is sent again with a valid index, which shows that a cleared selection can
    // be set once more by the same message.
    colors.selected = 0;
    FrameSendMessage(pick, GM_CTL_COLOR_MSG_SET_COLORS, &colors, nullptr);
    EXPECT_EQ(CheckedSwatches(pick), (std::vector<uint32_t>{0}));
    EXPECT_TRUE(ctltest::s_heard.empty()) << "message 72 notifies nothing";
}

TEST_F(ColorPickTest, MarkedFirstSwatchShowsOnlyItsFrame) {
    for (uint32_t mark : {0u, 1u}) {
        const uint32_t pick = Pick(-1, mark);
        // The layers hold models only once a paint has added them, so the counts below depend on
        // this call.
        Paint();
        EXPECT_EQ(Layer(FrameGetChild(pick, 0), 1).Count(), 1u) << "the frame, mark " << mark;
        EXPECT_EQ(Layer(FrameGetChild(pick, 0), 0).Count(), mark ? 0u : 1u) << "the colour, mark " << mark;
        EXPECT_EQ(Layer(FrameGetChild(pick, 1), 0).Count(), 1u) << "other swatches keep theirs";
        // Removes the control before the next pass makes another under the same parent with the
        // same child code.
        FrameDestroy(pick);
    }
}

TEST_F(ColorPickTest, ACheckedSwatchGrowsToFullSizeAndShowsItsHighlight) {
    const uint32_t pick = Pick(1);
    Paint();
    // Swatch 2 is the unchecked control case. Child 0 of a swatch is its highlight.
    const uint32_t swatch = FrameGetChild(pick, 1), rest = FrameGetChild(pick, 2);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(swatch, 0))) << "highlight of the checked swatch";
    EXPECT_FALSE(FrameIsShown(FrameGetChild(rest, 0)));
    EXPECT_EQ(FrameGetLayer(swatch), 1);
    EXPECT_EQ(FrameGetLayer(rest), 0);
    // Growth is gradual, so forty ticks of 16 let both swatches settle before their quads are
    // measured.
    for (int i = 0; i < 40; ++i) {
        Tick(16);
        Paint();
    }
    const ctltest::Quad grown = ctltest::QuadOf(Layer(swatch, 1)[0]);
    const ctltest::Quad small = ctltest::QuadOf(Layer(rest, 1)[0]);
    EXPECT_NEAR(grown.xy.x1 - grown.xy.x0, 32, 0.6);
    // An unchecked swatch rests at 0.85 of its cell, 27.2 units out of 32. The 0.6 tolerance is
    // well below the 4.8 between the two sizes, so neither can pass for the other.
    EXPECT_NEAR(small.xy.x1 - small.xy.x0, 32 * 0.85f, 0.6);
}

}  // namespace
