#include "game/ui/uiart.h"

#include "engine/controls/ctl.h"
#include "engine/frame/frame_int.h"
#include "game/ui/uiart_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/vh_test.h"

namespace {

TEST(UiArtTest, ImageButtonImageByState) {
    const struct {
        bool enabled, hovered, checked, pushed;
        uint32_t image;
    } cases[] = {
        {true, false, false, false, 0}, {true, true, false, false, 1}, {true, false, true, false, 1},
        {true, false, false, true, 1},  {true, true, true, true, 1},   {false, false, false, false, 2},
        {false, true, true, true, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IUiArtImageButtonImage(c.enabled, c.hovered, c.checked, c.pushed), c.image)
            << c.enabled << c.hovered << c.checked << c.pushed;
}

// The icon's square sits at the right edge and rises 12 above the top of
// the client area (y up).
TEST(UiArtTest, CornerIconSquare) {
    const FrameRect rect = IUiArtCornerIconRect(100, 20);
    EXPECT_EQ(rect.x0, 84);
    EXPECT_EQ(rect.x1, 100);
    EXPECT_EQ(rect.y0, 16);
    EXPECT_EQ(rect.y1, 32);
}

// Image buttons on the root: they measure as one image, draw their base
// layer from the list they share (loaded once, at the first button: a
// second load is a caller fault), also after earlier buttons went.
class UiArtFrameTest : public UiRootFrameTest {};

TEST_F(UiArtFrameTest, ImageButtonsShareTheirImages) {
    SetDisplay(2, 1024, 768, 0);
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    FrameSetRect(m_root, {0, 0}, {1024, 768});
    for (int round = 0; round < 2; ++round) {
        uint32_t buttons[2];
        const uint32_t plain = FrameCreate(m_root, 0, 0, CtlBtnProc, nullptr, nullptr);
        FrameSetRect(plain, {50, 10}, {32, 16});
        for (uint32_t& button : buttons) {
            button = FrameCreate(m_root, 0, 0, CtlBtnProc, nullptr, nullptr);
            FrameSubclass(button, UiArtImageButtonProc, 0);
        }
        for (uint32_t button : buttons) {
            FrameMsgMeasure measure = {200, 200, nullptr};
            FrameSize size = {0, 0};
            measure.size = &size;
            EXPECT_EQ(IFrameSend(FrameFromId(button), FRAME_MSG_MEASURE, &measure, nullptr), 1);
            EXPECT_EQ(size.width, 32);
            EXPECT_EQ(size.height, 16);

            // Pressed, checked, disabled: the base layer is the button's
            // image in every state.
            FrameSetRect(button, {10, 10}, {32, 16});
            FrameMsgMouse down = {0, 0, 1, 1, 1, 1, 0};
            IFrameSend(FrameFromId(button), FRAME_MSG_MOUSE_DOWN, &down, nullptr);
            CtlBtnSetChecked(button, true);
            FrameEnable(button, 0);
            EXPECT_TRUE(CtlBtnIsChecked(button));
        }
        const auto failure = vhtest::CatchAssertion([] {
            FrameLayoutPass();
            IFrameContentUpdate(0);
        });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        for (uint32_t button : buttons)
            EXPECT_EQ(FrameFromId(button)->content.layers[0].Count(), 1u);
        // A plain button beside them draws its own default face there, one
        // flat quad, and no image of the list.
        EXPECT_EQ(FrameFromId(plain)->content.layers[0].Count(), 1u);
        for (uint32_t button : buttons)
            FrameDestroy(button);
        FrameDestroy(plain);
    }
}

// The corner icon shows while bit 0 of the frame's user word is set.
TEST_F(UiArtFrameTest, TheCornerIconFollowsTheUserWord) {
    SetDisplay(2, 1024, 768, 0);
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    FrameSetRect(m_root, {0, 0}, {1024, 768});
    const uint32_t marked = FrameCreate(m_root, 0, 0, UiArtCornerIconProc, nullptr, nullptr);
    const uint32_t plain = FrameCreate(m_root, 0, 0, UiArtCornerIconProc, nullptr, nullptr);
    FrameSetRect(marked, {10, 100}, {120, 24});
    FrameSetRect(plain, {10, 200}, {120, 24});
    FrameSetUserData(marked, 3);
    FrameSetUserData(plain, 2);
    const auto failure = vhtest::CatchAssertion([] {
        FrameLayoutPass();
        IFrameContentUpdate(0);
    });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    EXPECT_EQ(FrameFromId(marked)->content.layers[UI_ART_CORNER_ICON_LAYER].Count(), 1u);
    EXPECT_EQ(FrameFromId(plain)->content.layers[UI_ART_CORNER_ICON_LAYER].Count(), 0u);
}

}  // namespace
