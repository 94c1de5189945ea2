#include "game/ui/controls/uictlbtn_int.h"

#include "game/ui/controls/uictl_test.h"
#include "game/ui/controls/uictldlg_int.h"

namespace {

using uictltest::s_artCalls;

class UiCtlBtnTest : public uictltest::UiCtlTest {
protected:
    uint32_t Button(uint32_t styles, const wchar_t* text = L"Go") {
        const uint32_t id = Make(parent, styles, 1, UiCtlBtnProc);
        CtlBtnSetText(id, text);
        FrameSetRect(id, {100, 100}, {120, 32});
        return id;
    }
    // The text models' colours as the fake drew them ("GrFontBuildModel(...)").
    static std::vector<std::string> TextCalls() { return CallsStarting("GrFontBuildModel("); }
};

TEST_F(UiCtlBtnTest, FaceArtByState) {
    const struct {
        uint32_t flags;
        bool isDefault, enabled, down;
        uint32_t art;
    } cases[] = {
        {0, true, true, true, 195338},   {0, true, true, false, 134702},  {0, false, true, true, 134704},
        {0, false, true, false, 134705}, {0, true, false, true, 134703},  {0, false, false, false, 134703},
        {1, true, true, true, 134708},   {1, false, true, false, 134709}, {1, false, false, true, 134707},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IUiCtlBtnFaceArt(c.flags, c.isDefault, c.enabled, c.down), c.art)
            << c.flags << c.isDefault << c.enabled << c.down;
}

TEST_F(UiCtlBtnTest, CheckImageByState) {
    const struct {
        bool enabled, checked, pushed;
        uint32_t image;
    } cases[] = {
        {true, false, false, 0}, {true, false, true, 1}, {true, true, false, 2}, {true, true, true, 3},
        // Disabled: 4 checked, 5 unchecked, whatever the pushed state.
        {false, true, false, 4}, {false, true, true, 4}, {false, false, false, 5}, {false, false, true, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IUiCtlBtnCheckImage(c.enabled, c.checked, c.pushed), c.image) << c.enabled << c.checked << c.pushed;
}

// Without CTL_BTN_STYLE_NO_BOX a check box shows only its image and text:
// no face, no glow, no insets.
TEST_F(UiCtlBtnTest, CheckBoxWithoutBoxStyle) {
    const uint32_t id = Button(CTL_BTN_STYLE_CHECK);
    MoveTo(Centre(id));
    EXPECT_EQ(Repaint(id), (std::vector<std::string>{"image 134699 #0 L4"}));
    FrameInsets insets = {1, 2, 3, 4};
    EXPECT_EQ(IFrameSend(FrameFromId(id), FRAME_MSG_GET_INSETS, nullptr, &insets), 1);
    EXPECT_EQ(insets.left, 1);
    EXPECT_EQ(insets.top, 4);
    CtlBtnSetChecked(id, 1);
    EXPECT_EQ(Repaint(id), (std::vector<std::string>{"image 134699 #2 L4"}));
    FrameEnable(id, 0);
    EXPECT_EQ(Repaint(id), (std::vector<std::string>{"image 134699 #4 L4"}));
    CtlBtnSetChecked(id, 0);
    EXPECT_EQ(Repaint(id), (std::vector<std::string>{"image 134699 #5 L4"}));
    // The box metrics the skin gives the engine button.
    CtlBtnBoxMetrics metrics = {};
    FrameSendMessage(id, CTL_BTN_MSG_GET_BOX_METRICS, nullptr, &metrics);
    EXPECT_EQ(metrics.boxHeight, 18);
    EXPECT_EQ(metrics.boxWidth, 18);
    EXPECT_EQ(metrics.gap, 4);
}

// A default push button: its face, the hover glow over it (material 14 and
// 0x100000), and pushed art 195338 with the text one unit lower and right.
TEST_F(UiCtlBtnTest, PushedDefaultButton) {
    const uint32_t id = Button(CTL_BTN_STYLE_NO_BOX | CTL_BTN_STYLE_DEFAULT);
    EXPECT_EQ(Repaint(id), (std::vector<std::string>{"thirds 134702 32x32 L0"}));
    const FrameRect face = s_artCalls[0].rect;
    FrameInsets up = {};
    IFrameSend(FrameFromId(id), FRAME_MSG_GET_INSETS, nullptr, &up);
    EXPECT_EQ(up.left, 10);
    EXPECT_EQ(up.bottom, 11);
    EXPECT_EQ(up.right, 10);
    EXPECT_EQ(up.top, 9);

    Press(Centre(id));
    ASSERT_TRUE(CtlBtnIsPushed(id));
    EXPECT_EQ(Repaint(id), (std::vector<std::string>{
                               "thirds 195338 32x32 L0",
                               "art 134700 32x32 tex 0,0 32x32 op 14 0x100000 L0",
                           }));
    // The glow covers the face; the face sits where it sat, and the text
    // area (client) moved one unit right and down.
    EXPECT_EQ(s_artCalls[1].rect.x0, s_artCalls[0].rect.x0);
    EXPECT_EQ(s_artCalls[1].rect.y1, s_artCalls[0].rect.y1);
    EXPECT_EQ(s_artCalls[0].rect.x0, face.x0 - 1);
    EXPECT_EQ(s_artCalls[0].rect.y1, face.y1 + 1);
    FrameInsets down = {};
    IFrameSend(FrameFromId(id), FRAME_MSG_GET_INSETS, nullptr, &down);
    EXPECT_EQ(down.left, up.left + 1);
    EXPECT_EQ(down.right, up.right - 1);
    EXPECT_EQ(down.bottom, up.bottom - 1);
    EXPECT_EQ(down.top, up.top + 1);
    Release(Centre(id));
}

// A second-art-set button's insets, and its text moving only down.
TEST_F(UiCtlBtnTest, SecondArtSetInsets) {
    const FrameInsets up = IUiCtlBtnInsets(UI_CTL_BTN_SECOND_ART, false);
    const FrameInsets down = IUiCtlBtnInsets(UI_CTL_BTN_SECOND_ART, true);
    EXPECT_EQ(up.left, 6);
    EXPECT_EQ(up.bottom, 5);
    EXPECT_EQ(up.right, 8);
    EXPECT_EQ(up.top, 6);
    EXPECT_EQ(down.left, 6);
    EXPECT_EQ(down.bottom, 4);
    EXPECT_EQ(down.right, 8);
    EXPECT_EQ(down.top, 7);
}

// Class flag 0x2 keeps the button at least 100 wide, even with no text;
// 0x4 at 120, and 0x2 wins when both are set.
TEST_F(UiCtlBtnTest, MinimumWidth) {
    const struct {
        uint32_t flags;
        float width;
    } cases[] = {{0x2, 100}, {0x4, 120}, {0x6, 100}};
    for (const auto& c : cases) {
        const uint32_t id = Button(CTL_BTN_STYLE_NO_BOX, L"");
        FrameSetClassFlags(id, UiCtlBtnProc, c.flags, 0);
        FrameSize size = {};
        FrameMsgMeasure measure = {0, 0, &size};
        IFrameSend(FrameFromId(id), FRAME_MSG_MEASURE, &measure, nullptr);
        EXPECT_EQ(size.width, c.width) << c.flags;
        FrameDestroy(id);
    }
    const uint32_t plain = Button(CTL_BTN_STYLE_NO_BOX, L"");
    FrameSize size = {};
    FrameMsgMeasure measure = {0, 0, &size};
    IFrameSend(FrameFromId(plain), FRAME_MSG_MEASURE, &measure, nullptr);
    EXPECT_LT(size.width, 100);
}

// Text: white when enabled, grey when disabled, with effect 0x40 added.
TEST_F(UiCtlBtnTest, TextColours) {
    const uint32_t id = Button(CTL_BTN_STYLE_NO_BOX);
    vhtest::FakeGrReset();
    Repaint(id);
    const std::vector<std::string> enabled = CallsStarting("GrFontBuildModel(");
    ASSERT_FALSE(enabled.empty());
    EXPECT_NE(enabled[0].find("0xffffffff"), std::string::npos) << enabled[0];
    FrameEnable(id, 0);
    vhtest::FakeGrReset();
    Repaint(id);
    const std::vector<std::string> disabled = CallsStarting("GrFontBuildModel(");
    ASSERT_FALSE(disabled.empty());
    EXPECT_NE(disabled[0].find("0xffa0a0a0"), std::string::npos) << disabled[0];
}

// The flat button: art only while pushed or hovered; the expand button one
// of four images.
TEST_F(UiCtlBtnTest, FlatAndExpandButtons) {
    const uint32_t flat = Make(parent, CTL_BTN_STYLE_NO_BOX, 2, UiCtlFlatBtnProc);
    FrameSetRect(flat, {300, 300}, {40, 40});
    EXPECT_TRUE(Repaint(flat).empty());
    MoveTo(Centre(flat));
    EXPECT_EQ(Repaint(flat), (std::vector<std::string>{"thirds 134698 32x32 L0"}));
    Press(Centre(flat));
    EXPECT_EQ(Repaint(flat), (std::vector<std::string>{"thirds 134696 32x32 L0"}));
    Release(Centre(flat));

    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(IUiCtlBtnExpandImage(i & 1, i & 2), (uint32_t)i);
    }
    const uint32_t expand = Make(parent, 0, 3, UiCtlBtnExpandProc);
    FrameSetRect(expand, {400, 400}, {16, 16});
    EXPECT_TRUE(FrameTestStyles(expand, CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_CLICK_ON_PRESS) ==
                (CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_CLICK_ON_PRESS));
    // Its face is the arrow; the check box of the standard button under it
    // follows on its own part.
    EXPECT_EQ(Repaint(expand).at(0), "image 193142 #0 L0");
    MoveTo(Centre(expand));
    EXPECT_EQ(Repaint(expand).at(0), "image 193142 #1 L0");
    Click(Centre(expand));
    EXPECT_TRUE(CtlBtnIsChecked(expand));
    EXPECT_EQ(Repaint(expand).at(0), "image 193142 #3 L0");
    MoveTo({5, 5});
    EXPECT_EQ(Repaint(expand).at(0), "image 193142 #2 L0");
}

// The tooltip frame: plain art and no quad at alpha 0; a colour switches
// the art and adds the colour quad inside it.
TEST_F(UiCtlBtnTest, TooltipFrameBackground) {
    const uint32_t tip = Make(parent, 0, 4, UiCtlTipProc);
    FrameSetRect(tip, {500, 500}, {100, 60});
    vhtest::FakeGrReset();
    EXPECT_EQ(Repaint(tip), (std::vector<std::string>{"thirds 143005 32x32 L1"}));
    EXPECT_TRUE(CallsStarting("GrBuildTextureColorEx(").empty());
    const FrameRect art = s_artCalls[0].rect;
    const uint32_t zeroAlpha = 0x00ff0000;
    FrameSendMessage(tip, UI_CTL_MSG_SET_BACKGROUND, const_cast<uint32_t*>(&zeroAlpha), nullptr);
    EXPECT_EQ(PaintPending(), (std::vector<std::string>{"thirds 143005 32x32 L1"}));
    EXPECT_TRUE(CallsStarting("GrBuildTextureColorEx(").empty());

    const uint32_t red = 0x80ff0000;
    FrameSendMessage(tip, UI_CTL_MSG_SET_BACKGROUND, const_cast<uint32_t*>(&red), nullptr);
    vhtest::FakeGrReset();
    EXPECT_EQ(PaintPending(), (std::vector<std::string>{"thirds 284000 32x32 L1"}));
    EXPECT_EQ(CallsStarting("GrBuildTextureColorEx(0x80ff0000").size(), 1u);
    const TArray<HGrModel>& quads = Layer(tip, 0);
    ASSERT_EQ(quads.Count(), 1u);
    const ctltest::Quad quad = ctltest::QuadOf(quads[0]);
    EXPECT_EQ(quad.xy.x0, art.x0 + 2);
    EXPECT_EQ(quad.xy.x1, art.x1 - 2);
    EXPECT_EQ(quad.xy.y0, art.y0 + 2);
    EXPECT_EQ(quad.xy.y1, art.y1 - 2);
    EXPECT_EQ(IUiCtlTipArt(0x01000000), 284000u);
}

// A closable tip answers 2 only in the 16 x 16 square 4 in from its
// top-right corner; its insets give the close button room.
TEST_F(UiCtlBtnTest, ClosableTip) {
    const struct {
        float x, y;
        int result;
    } cases[] = {{80, 40, 2}, {95.9f, 55.9f, 2}, {79.9f, 50, 1}, {96, 50, 1}, {90, 39.9f, 1}, {90, 56, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(IUiCtlTipHitTest(true, c.x, c.y, 100, 60, 1), c.result) << c.x << "," << c.y;
        EXPECT_EQ(IUiCtlTipHitTest(false, c.x, c.y, 100, 60, 1), 1);
    }
    const uint32_t tip = Make(parent, 0, 4, UiCtlTipProc);
    FrameSetClassFlags(tip, UiCtlTipProc, UI_CTL_TIP_CLOSABLE, 0);
    FrameSetRect(tip, {500, 500}, {100, 60});
    EXPECT_EQ(FrameGetInsets(tip).top, 20);
    EXPECT_EQ(Repaint(tip), (std::vector<std::string>{"thirds 143005 32x32 L1", "image 134733 #0 L2"}));
    const FrameRect art = s_artCalls[0].rect;
    const FrameRect close = s_artCalls[1].rect;
    EXPECT_EQ(close.x1, art.x1 - 4);
    EXPECT_EQ(close.y1, art.y1 - 4);
    EXPECT_EQ(close.x1 - close.x0, 16);
}

// The framed button: a second-art-set button inside the tip, whose
// messages the frame answers.
TEST_F(UiCtlBtnTest, FramedButton) {
    const uint32_t framed = Make(parent, CTL_BTN_STYLE_NO_BOX | CTL_BTN_STYLE_CHECK, 5, UiCtlFramedBtnProc,
                                 ctltest::Coded(L"Ok").c_str());
    const uint32_t button = FrameGetChild(framed, 0);
    ASSERT_TRUE(button);
    EXPECT_TRUE(FrameHasClass(button, UiCtlBtnProc));
    EXPECT_EQ(FrameTestStyles(button, 0xfff), 0x280u);
    EXPECT_TRUE(FrameTestStyles(button, CTL_BTN_STYLE_CHECK));
    CtlBtnSetChecked(framed, 1);
    EXPECT_TRUE(CtlBtnIsChecked(button));
    EXPECT_EQ(FrameGetInsets(framed).left, 5);
}

}  // namespace
