#include "game/ui/controls/uictldlg_int.h"

#include "engine/dialog/dlgmsg.h"
#include "game/ui/controls/uictl_test.h"

namespace {

using uictltest::s_art;
using uictltest::s_artCalls;

class UiCtlDlgTest : public uictltest::UiCtlTest {
protected:
    uint32_t Dialog(uint32_t flags) {
        const uint32_t id = Make(parent, 0, 0, ctltest::LogParentProc);
        FrameSubclass(id, UiCtlDlgProc, flags);
        FrameSetRect(id, {100, 100}, {200, 150});
        return id;
    }
    static const UiCtlArtCall* Find(uint32_t artId) {
        for (const UiCtlArtCall& call : s_artCalls) {
            if (call.artId == artId)
                return &call;
        }
        return nullptr;
    }
};

TEST_F(UiCtlDlgTest, Insets) {
    const struct {
        uint32_t flags;
        FrameInsets insets;
    } cases[] = {
        {0x0, {14, 16, 14, 10}},  {0x20, {9, 10, 9, 3}},
        // Closable without a title bar: top 16 whatever 0x20 says.
        {0x1, {14, 16, 14, 16}},  {0x21, {9, 10, 9, 16}},
        {0x40, {14, 16, 14, 30}}, {0x60, {9, 10, 9, 23}},
        // The grips imply the title bar.
        {0x8, {14, 16, 14, 30}},  {0x59, {14, 16, 14, 30}},
    };
    for (const auto& c : cases) {
        const FrameInsets insets = IUiCtlDlgInsets(IUiCtlDlgFlags(c.flags));
        EXPECT_EQ(insets.left, c.insets.left) << std::hex << c.flags;
        EXPECT_EQ(insets.bottom, c.insets.bottom) << std::hex << c.flags;
        EXPECT_EQ(insets.right, c.insets.right) << std::hex << c.flags;
        EXPECT_EQ(insets.top, c.insets.top) << std::hex << c.flags;
    }
    // The frame answers the same through its procedure.
    const uint32_t id = Dialog(0x21);
    const FrameInsets insets = FrameGetInsets(id);
    EXPECT_EQ(insets.top, 16);
    EXPECT_EQ(insets.left, 9);
}

// Points of a 200 x 150 frame (y up) for flags 0x1, 0x8, 0x10 and 0x40.
TEST_F(UiCtlDlgTest, HitTest) {
    const struct {
        uint32_t flags;
        float x, y;
        int result;
    } cases[] = {
        // Closable, no title bar: the button's square is 10 in from the
        // right and reaches 2 above the top.
        {0x1, 180, 141, 2}, {0x1, 189.9f, 151.9f, 2}, {0x1, 190, 145, 1}, {0x1, 173.9f, 145, 1}, {0x1, 174, 145, 2},
        {0x1, 185, 135.9f, 1}, {0x1, 100, 145, 1}, {0x1, 195, 10, 1},
        // Width grip (the title bar comes with it): the right edge.
        {0x8, 172, 0, 9}, {0x8, 199.9f, 23.9f, 9}, {0x8, 171.9f, 10, 1}, {0x8, 180, 24, 1},
        {0x8, 10, 140, 12}, {0x8, 10, 129.9f, 1},
        // Height grip: the bottom edge.
        {0x10, 180, 10, 10}, {0x10, 100, 149, 12},
        // Title bar alone: the caption strip of 20 at the top.
        {0x40, 0, 130, 12}, {0x40, 199.9f, 149.9f, 12}, {0x40, 100, 129.9f, 1}, {0x40, 190, 10, 1},
        // Both grips, closable, title bar: corner, close button, caption.
        {0x59, 190, 5, 6}, {0x59, 180, 140, 2}, {0x59, 180, 148, 12}, {0x59, 175.9f, 140, 12}, {0x59, 100, 140, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IUiCtlDlgHitTest(IUiCtlDlgFlags(c.flags), c.x, c.y, 200, 150, 1), c.result)
            << std::hex << c.flags << std::dec << " at " << c.x << "," << c.y;
    }
    // Through the frame: the record's result is changed in place.
    const uint32_t id = Dialog(0x59);
    int result = 1;
    FrameMsgHitTest test = {190, 5, 200, 150, &result};
    EXPECT_EQ(IFrameSend(FrameFromId(id), FRAME_MSG_HIT_TEST_FRAME, &test, nullptr), 1);
    EXPECT_EQ(result, 6);
}

// Without a title bar the frame art covers the frame grown by 3, 5, 3, 12;
// the close button's top is 2 above the frame's top edge.
TEST_F(UiCtlDlgTest, ClosableWithoutTitleBar) {
    const uint32_t id = Dialog(0x1);
    Repaint(id);
    const UiCtlArtCall* frameArt = Find(134710);
    ASSERT_TRUE(frameArt);
    EXPECT_EQ(frameArt->kind, UI_CTL_ART_THIRDS);
    EXPECT_EQ(frameArt->artDims.width, 128u);
    EXPECT_EQ(frameArt->layer, 1u);
    const UiCtlArtCall* close = Find(134733);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->kind, UI_CTL_ART_IMAGE);
    EXPECT_EQ(close->image, 0u);
    EXPECT_EQ(close->layer, 2u);
    const float frameTop = frameArt->rect.y1 - 12;
    const float frameRight = frameArt->rect.x1 - 3;
    EXPECT_EQ(close->rect.y1, frameTop + 2);
    EXPECT_EQ(close->rect.x1, frameRight - 10);
    EXPECT_EQ(close->rect.x1 - close->rect.x0, 16);
    EXPECT_FALSE(Find(134731)) << "no title strip";
}

// 0x59: title strip, the body art of both grips (158484 with a background
// colour and its quad inside), close button, and the corner grip.
TEST_F(UiCtlDlgTest, ResizableWindowArt) {
    const uint32_t id = Dialog(0x59);
    EXPECT_EQ(Repaint(id), (std::vector<std::string>{"thirds 134731 128x32 L1", "thirds 134711 128x128 L1",
                                                     "image 134733 #0 L2"}));
    const UiCtlArtCall title = s_artCalls[0];
    const UiCtlArtCall body = s_artCalls[1];
    EXPECT_EQ(title.rect.y1 - title.rect.y0, 32);
    EXPECT_EQ(body.rect.y1, title.rect.y0);
    const uint32_t color = 0x80102030;
    FrameSendMessage(id, UI_CTL_MSG_SET_BACKGROUND, const_cast<uint32_t*>(&color), nullptr);
    EXPECT_EQ(PaintPending(), (std::vector<std::string>{"thirds 134731 128x32 L1", "thirds 158484 128x128 L1",
                                                        "image 134733 #0 L2"}));
}

// The background colour arrives through the frame's top class; the same
// colour a second time repaints nothing.
TEST_F(UiCtlDlgTest, BackgroundColour) {
    const uint32_t id = Dialog(0x59);
    Repaint(id);
    const uint32_t color = 0x80102030;
    IFrameSend(FrameFromId(id), UI_CTL_MSG_SET_BACKGROUND, const_cast<uint32_t*>(&color), nullptr);
    vhtest::FakeGrReset();
    PaintPending();
    EXPECT_TRUE(Find(158484)) << "the coloured body art";
    // The colour's quad: one material of the colour, inside the body.
    EXPECT_EQ(CallsStarting("GrBuildMaterialColor(").size(), 1u);
    EXPECT_EQ(CallsStarting("GrBuildMaterialColor(0x80102030").size(), 1u);
    IFrameSend(FrameFromId(id), UI_CTL_MSG_SET_BACKGROUND, const_cast<uint32_t*>(&color), nullptr);
    EXPECT_TRUE(PaintPending().empty()) << "the same colour again";
    const uint32_t clear = 0x00ffffff;
    IFrameSend(FrameFromId(id), UI_CTL_MSG_SET_BACKGROUND, const_cast<uint32_t*>(&clear), nullptr);
    PaintPending();
    EXPECT_TRUE(Find(134711)) << "alpha 0 is no colour";
}

TEST_F(UiCtlDlgTest, BodyArt) {
    const struct {
        uint32_t flags, color, art;
    } cases[] = {
        {0x40, 0, 134712},          {0x40, 0xff000000, 134712}, {0x8, 0, 293020},
        {0x10, 0, 293021},          {0x18, 0, 134711},          {0x8, 0x01000000, 158484},
        {0x18, 0x00ffffff, 134711},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IUiCtlDlgBodyArt(IUiCtlDlgFlags(c.flags), c.color), c.art) << std::hex << c.flags << " " << c.color;
}

TEST_F(UiCtlDlgTest, TitleText) {
    wchar_t text[65];
    IUiCtlDlgTitleText(L"Options", L"F11", text);
    EXPECT_STREQ(text, L"Options  [F11]");
    IUiCtlDlgTitleText(L"Options", L"", text);
    EXPECT_STREQ(text, L"Options");
    const std::wstring longTitle(60, L'x');
    IUiCtlDlgTitleText(longTitle.c_str(), L"F11", text);
    EXPECT_EQ(std::wstring(text), longTitle + L"  [F");
}

// The close key: registered for a closable dialog unless preference 69 is
// on; switching it while the dialog is open takes effect at once.
TEST_F(UiCtlDlgTest, CloseKeyFollowsPreference69) {
    PrefSetFlag(UI_CTL_PREF_FLAG_NO_CLOSE_KEY, 1);
    const uint32_t id = Dialog(0x1);
    Key(UI_CTL_DLG_CLOSE_KEY);
    EXPECT_TRUE(FrameIsValid(id)) << "the key is not the dialog's";
    PrefSetFlag(UI_CTL_PREF_FLAG_NO_CLOSE_KEY, 0);
    Key(UI_CTL_DLG_CLOSE_KEY);
    EXPECT_FALSE(FrameIsValid(id));

    // Without 0x1, or with 0x2, no key.
    const uint32_t open = Dialog(0x0);
    const uint32_t noKey = Dialog(0x3);
    Key(UI_CTL_DLG_CLOSE_KEY);
    EXPECT_TRUE(FrameIsValid(open));
    EXPECT_TRUE(FrameIsValid(noKey));
}

// After a move or resize the dialog broadcasts its frame id, unless 0x4.
int s_placements;
uint32_t s_placed;
int PlacementListener(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == UI_CTL_MSG_PLACEMENT) {
        ++s_placements;
        s_placed = *static_cast<const uint32_t*>(param);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

TEST_F(UiCtlDlgTest, PlacementNotice) {
    s_placements = 0;
    const uint32_t listener = Make(parent, 0, 9, PlacementListener);
    FrameRegisterBroadcast(listener, UI_CTL_MSG_PLACEMENT);
    const uint32_t plain = Dialog(0x40);
    const uint32_t quiet = Dialog(0x44);
    IFrameSend(FrameFromId(plain), FRAME_MSG_MOVE_END, nullptr, nullptr);
    EXPECT_EQ(s_placements, 1);
    EXPECT_EQ(s_placed, plain);
    IFrameSend(FrameFromId(plain), FRAME_MSG_SIZE_END, nullptr, nullptr);
    EXPECT_EQ(s_placements, 2);
    IFrameSend(FrameFromId(quiet), FRAME_MSG_MOVE_END, nullptr, nullptr);
    IFrameSend(FrameFromId(quiet), FRAME_MSG_SIZE_END, nullptr, nullptr);
    EXPECT_EQ(s_placements, 2);
}

// The close button lights when hovered and darkens when pressed too.
TEST_F(UiCtlDlgTest, CloseButtonStates) {
    EXPECT_EQ(IUiCtlCloseImage(0, 0), 0u);
    EXPECT_EQ(IUiCtlCloseImage(0, 2), 1u);
    EXPECT_EQ(IUiCtlCloseImage(2, 2), 2u);
    EXPECT_EQ(IUiCtlCloseImage(2, 12), 0u);
}

// The game's message dialog carries the game's button and view skins.
TEST_F(UiCtlDlgTest, MessageDialogTakesTheGameProcedures) {
    const uint32_t dialog =
        Make(parent, DLG_MSG_STYLE_BTN_A | DLG_MSG_STYLE_BTN_B, 0, UiCtlDlgMsgProc, ctltest::Coded(L"Text?").c_str());
    EXPECT_TRUE(FrameHasClass(dialog, DlgMsgProc));
    const uint32_t view = FrameGetChild(dialog, DLG_MSG_CHILD_VIEW);
    ASSERT_TRUE(view);
    EXPECT_TRUE(FrameHasClass(view, UiCtlViewProc));
    int buttons = 0;
    for (uint32_t code = DLG_MSG_CHILD_BTN_2; code <= DLG_MSG_CHILD_BTN_6; ++code) {
        if (const uint32_t button = FrameGetChild(dialog, code)) {
            ++buttons;
            EXPECT_TRUE(FrameHasClass(button, UiCtlBtnProc)) << code;
        }
    }
    EXPECT_GT(buttons, 0);
    FrameDestroy(dialog);
}

}  // namespace
