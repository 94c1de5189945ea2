// Buttons: clicks by mouse, keys and messages, radio groups, hotkeys, the
// default face, blinking and measuring.
#include "engine/controls/ctl_test.h"

using namespace ctltest;

namespace {

// A skin that gives check and radio buttons a box and logs the parts it
// is asked for: "<kind>@<layer>:<x0>,<x1>".
CtlBtnBoxMetrics s_metrics = {20, 12, 5};
std::vector<std::string> s_parts;
int BoxSkinProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlBtnProc;
        break;
    case CTL_BTN_MSG_GET_BOX_METRICS:
        *static_cast<CtlBtnBoxMetrics*>(out) = s_metrics;
        return 1;
    case FRAME_MSG_LAYER_RECT: {
        const auto* r = static_cast<const FrameMsgLayerRect*>(param);
        if (r->layer == CTL_PART_BOX) {
            s_parts.push_back(std::to_string(r->layer) + "@" + std::to_string(r->flags) + ":" +
                              std::to_string((int)r->rect.x0) + "," + std::to_string((int)r->rect.x1));
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// A dialog that logs its children's notifications.
int LogDialogProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INFO) {
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefDlgProc;
        return 0;
    }
    return LogParentProc(hdr, param, out);
}

class CtlBtn : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_parts.clear();
    }
    uint32_t MakeButton(uint32_t styles, uint32_t code = 1, FramePoint at = {100, 100}, FrameProc proc = CtlBtnProc) {
        const uint32_t id = Make(parent, styles, code, proc);
        FrameSetRect(id, at, {80, 30});
        FrameLayoutPass();
        return id;
    }
    static FrameSize Measured(uint32_t id) {
        FrameSize size = {-1, -1};
        FrameMsgMeasure measure = {0, 0, &size};
        IFrameSend(FrameFromId(id), FRAME_MSG_MEASURE, &measure, nullptr);
        return size;
    }
    std::vector<std::string> TakeHeard() {
        std::vector<std::string> heard = std::move(s_heard);
        s_heard.clear();
        return heard;
    }
};

TEST_F(CtlBtn, ReleaseOutsideIsNoClick) {
    const uint32_t button = MakeButton(0);
    const FramePoint in = Centre(button), out = {500, 500};
    // Out and released outside: no click.
    Press(in);
    EXPECT_EQ(CtlBtnIsPushed(button), 1u);
    MoveTo(out, 1);
    EXPECT_EQ(CtlBtnIsPushed(button), 0u);
    Release(out);
    EXPECT_TRUE(TakeHeard().empty());
    // Out and back in before the release: pushed again, and a click.
    Press(in);
    MoveTo(out, 1);
    MoveTo(in, 1);
    EXPECT_EQ(CtlBtnIsPushed(button), 1u);
    Release(in);
    EXPECT_EQ(CtlBtnIsPushed(button), 0u);
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"1:6"}));
    // With the click on the press, the release adds none.
    const uint32_t early = MakeButton(CTL_BTN_STYLE_CLICK_ON_PRESS, 2, {300, 100});
    Press(Centre(early));
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"2:6"}));
    Release(Centre(early));
    EXPECT_TRUE(TakeHeard().empty());
    // Message 70 while held down does nothing; after the release it clicks.
    Press(in);
    CtlTextMlClearInput(button);
    EXPECT_TRUE(TakeHeard().empty());
    Release(out);
    CtlTextMlClearInput(button);
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"1:6"}));
}

TEST_F(CtlBtn, CheckBoxesAndRadioGroups) {
    const uint32_t check = MakeButton(CTL_BTN_STYLE_CHECK, 9, {10, 500});
    Click(Centre(check));
    Click(Centre(check));
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"9:7", "9:6", "9:8", "9:6"}));
    CtlBtnSetChecked(check, 1);
    EXPECT_EQ(CtlBtnIsChecked(check), 1u);
    EXPECT_TRUE(TakeHeard().empty());

    // r1 r2 r3 | text | r4, each radio checked at first.
    const uint32_t r1 = MakeButton(CTL_BTN_STYLE_RADIO | CTL_BTN_STYLE_GROUP, 1, {10, 10});
    const uint32_t r2 = MakeButton(CTL_BTN_STYLE_RADIO, 2, {110, 10});
    const uint32_t r3 = MakeButton(CTL_BTN_STYLE_RADIO, 3, {210, 10});
    Make(parent, 0, 4, CtlTextProc);
    const uint32_t r4 = MakeButton(CTL_BTN_STYLE_RADIO, 5, {410, 10});
    const uint32_t r5 = MakeButton(CTL_BTN_STYLE_RADIO | CTL_BTN_STYLE_GROUP, 6, {510, 10});
    for (uint32_t r : {r1, r3, r4, r5})
        CtlBtnSetChecked(r, 1);
    Click(Centre(r2));
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"2:7", "2:6"}));
    // The group is r1 to r3: the text ends the walk before r4.
    EXPECT_EQ(CtlBtnIsChecked(r1), 0u);
    EXPECT_EQ(CtlBtnIsChecked(r2), 1u);
    EXPECT_EQ(CtlBtnIsChecked(r3), 0u);
    EXPECT_EQ(CtlBtnIsChecked(r4), 1u);
    // Clicked again while checked: only the click, and the group is still
    // unchecked around it.
    CtlBtnSetChecked(r1, 1);
    CtlBtnSetChecked(r3, 1);
    Click(Centre(r2));
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"2:6"}));
    EXPECT_EQ(CtlBtnIsChecked(r1), 0u);
    EXPECT_EQ(CtlBtnIsChecked(r3), 0u);
    // r4 starts no group but the one after it does: r5 stays.
    Click(Centre(r4));
    EXPECT_EQ(CtlBtnIsChecked(r5), 1u);
    EXPECT_EQ(CtlBtnIsChecked(r2), 1u);
}

TEST_F(CtlBtn, KeysHotkeysAndDisabledButtons) {
    const uint32_t button = MakeButton(0);
    CtlBtnSetText(button, L"_Open");
    Key('O');
    Key('O', CTL_MOD_ALT);
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"1:6", "1:6"}));
    CtlBtnSetText(button, L"Close");
    Key('O');
    Key('O', CTL_MOD_ALT);
    EXPECT_TRUE(TakeHeard().empty());
    // A coded text's hotkey counts once it is decoded; a mark before no
    // letter or digit is none.
    const std::wstring coded = Coded(L"Go _9");
    CtlBtnSetCodedText(button, coded.c_str());
    Key('9');
    CtlBtnSetText(button, L"Bad_!");
    Key('9');
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"1:6"}));

    // Keys by style.
    const uint32_t ok = MakeButton(CTL_BTN_STYLE_DEFAULT, 2, {300, 100});
    const uint32_t cancel = MakeButton(CTL_BTN_STYLE_CANCEL, 3, {400, 100});
    Key(CTL_KEY_ENTER);
    Key(CTL_KEY_NUMPAD_ENTER);
    Key(CTL_KEY_ESCAPE);
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"2:6", "2:6", "3:6"}));

    // Disabled: no click from the mouse, the keys, message 70 or message 15,
    // but the button still draws its face.
    for (uint32_t id : {button, ok, cancel})
        FrameEnable(id, 0);
    CtlBtnSetText(button, L"_Open");
    Click(Centre(button));
    Key(CTL_KEY_ENTER);
    Key(CTL_KEY_ESCAPE);
    Key('O');
    CtlTextMlClearInput(button);
    uint32_t fields[2] = {0, 1};
    uint32_t handled = 0;
    IFrameSend(FrameFromId(button), 15, fields, &handled);
    EXPECT_TRUE(TakeHeard().empty());
    EXPECT_EQ(CtlBtnIsPushed(button), 0u);
    vhtest::FakeGrReset();
    Paint();
    EXPECT_EQ(Layer(button, 0).Count(), 1u);
    ASSERT_EQ(CallsStarting("GrFontBuildModel").size(), 1u);
    EXPECT_NE(CallsStarting("GrFontBuildModel")[0].find("0xff808080"), std::string::npos);
    // Enabled, message 15 with 1 in its second field clicks and is handled.
    FrameEnable(button, 1);
    IFrameSend(FrameFromId(button), 15, fields, &handled);
    EXPECT_EQ(handled, 1u);
    fields[1] = 2;
    IFrameSend(FrameFromId(button), 15, fields, &handled);
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"1:6"}));
}

// A focused button clicks on the keys it gets, but not on Tab nor on the
// modifier keys of Shift+Tab: the focus moves on without a click.
TEST_F(CtlBtn, TabFromAFocusedButtonIsNoClick) {
    const uint32_t dialog = Make(parent, 0, 7, LogDialogProc);
    FrameSetRect(dialog, {0, 0}, {600, 600});
    const uint32_t first = Make(dialog, CTL_STYLE_TAB_STOP, 1, CtlBtnProc);
    const uint32_t second = Make(dialog, CTL_STYLE_TAB_STOP, 2, CtlBtnProc);
    FrameSetRect(first, {10, 10}, {50, 30});
    FrameSetRect(second, {100, 10}, {50, 30});
    FrameLayoutPass();
    FrameSetFocus(first);
    KeyEvent(EVENT_KEY_DOWN, CTL_KEY_SHIFT, CTL_MOD_SHIFT);
    Key(CTL_KEY_TAB, CTL_MOD_SHIFT);
    KeyEvent(EVENT_KEY_UP, CTL_KEY_SHIFT, 0);
    EXPECT_EQ(FrameGetFocus(), second);
    Key(CTL_KEY_TAB);
    EXPECT_EQ(FrameGetFocus(), first);
    EXPECT_TRUE(TakeHeard().empty());
    Key(CTL_KEY_SPACE);
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"1:6"}));
}

TEST_F(CtlBtn, TheDefaultFace) {
    const uint32_t plain = MakeButton(0, 1, {100, 100});
    const uint32_t hovered = MakeButton(0, 2, {300, 100});
    const uint32_t check = MakeButton(CTL_BTN_STYLE_CHECK, 3, {500, 100});
    CtlBtnSetChecked(check, 1);
    MoveTo(Centre(hovered));
    vhtest::FakeGrReset();
    Paint();
    const struct {
        uint32_t id;
        const char* color;
    } cases[] = {{plain, "0xff404040"}, {hovered, "0xff808080"}, {check, "0xff8080ff"}};
    for (const auto& c : cases) {
        ASSERT_EQ(Layer(c.id, 0).Count(), 1u) << c.color;
        // The frame's rectangle inset by 1 (80 x 30 at its position).
        const Quad q = QuadOf(Layer(c.id, 0)[0]);
        const FrameRect f = FrameFromId(c.id)->geometry.frameRect;
        EXPECT_EQ(q.xy.x1 - q.xy.x0, 78.0f) << c.color;
        EXPECT_EQ(q.xy.y1 - q.xy.y0, 28.0f) << c.color;
        (void)f;
    }
    std::vector<std::string> colors;
    for (const std::string& call : CallsStarting("GrBuildMaterialColor"))
        colors.push_back(call.substr(21, 10));
    std::sort(colors.begin(), colors.end());
    EXPECT_EQ(colors, (std::vector<std::string>{"0xff404040", "0xff808080", "0xff8080ff"}));
}

TEST_F(CtlBtn, BoxesMetricsAndMeasuring) {
    // Without text: a square of the text height, or the image's size.
    EXPECT_EQ(Measured(MakeButton(0)).width, 16.0f);
    EXPECT_EQ(Measured(MakeButton(0)).height, 16.0f);
    HFrameImageList list = TestImageList();
    const uint32_t pictured = MakeButton(0, 2);
    FrameSendMessage(pictured, CTL_BTN_MSG_SET_IMAGE_LIST, list, nullptr);
    HandleClose(list);
    EXPECT_EQ(Measured(pictured).width, 32.0f);
    EXPECT_EQ(Measured(pictured).height, 24.0f);
    // The minimum width factors, on a text of 16 x 16.
    const struct {
        uint32_t styles;
        float width;
    } factors[] = {{0, 16}, {0x100000, 48}, {0x200000, 72}, {0x300000, 96}};
    for (const auto& f : factors) {
        const uint32_t id = MakeButton(f.styles, 3);
        CtlBtnSetText(id, L"Ab");
        EXPECT_EQ(Measured(id).width, f.width) << f.styles;
        EXPECT_EQ(Measured(id).height, 16.0f) << f.styles;
        FrameDestroy(id);
    }
    // With a box from the skin: the text beside it after the gap, as high as
    // the box at least; the box drawn by the skin on layer 4 at the left.
    const uint32_t boxed = MakeButton(CTL_BTN_STYLE_CHECK, 4, {100, 300}, BoxSkinProc);
    CtlBtnSetText(boxed, L"Ab");
    EXPECT_EQ(Measured(boxed).width, 16.0f + 5 + 12);
    EXPECT_EQ(Measured(boxed).height, 20.0f);
    const uint32_t noBox = MakeButton(CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_NO_BOX, 5, {300, 300}, BoxSkinProc);
    CtlBtnSetText(noBox, L"Ab");
    EXPECT_EQ(Measured(noBox).width, 16.0f);
    Paint();
    EXPECT_EQ(s_parts, (std::vector<std::string>{"1@4:0,12"}));
    // Insets of 4 on every side.
    EXPECT_EQ(FrameMeasure(noBox, {0, 0}).width, 24.0f);

    // Without a skin the box has no size and is not asked for: repainting
    // only the box and text layers of a check box goes well.
    const uint32_t bare = MakeButton(CTL_BTN_STYLE_CHECK, 6, {500, 300});
    CtlBtnSetText(bare, L"Ab");
    Paint();
    FrameSetTextStyle(bare, 0);
    FrameSendMessage(bare, CTL_BTN_MSG_SET_IMAGE_INDEX, nullptr, nullptr);
    const auto failure = vhtest::CatchAssertion([this] { Paint(); });
    EXPECT_FALSE(failure) << failure->expression;
}

// Blinking hides and shows the text by the timer; stopped, the text shows
// whichever phase it stopped in.
TEST_F(CtlBtn, Blinking) {
    const uint32_t button = MakeButton(0);
    CtlBtnSetText(button, L"Hey");
    auto textShown = [&] {
        Paint();
        return Layer(button, CTL_LAYER_TEXT).Count();
    };
    EXPECT_EQ(textShown(), 1u);
    const float period = 0.5f;
    for (const int phases : {0, 1}) {
        SCOPED_TRACE(phases);
        FrameSendMessage(button, CTL_BTN_MSG_SET_BLINK, const_cast<float*>(&period), nullptr);
        EXPECT_EQ(textShown(), 0u);
        for (int i = 0; i < phases; ++i)
            Tick(600);
        EXPECT_EQ(textShown(), phases % 2 ? 1u : 0u);
        FrameSendMessage(button, CTL_BTN_MSG_SET_BLINK, nullptr, nullptr);
        EXPECT_EQ(textShown(), 1u);
        Tick(600);
        EXPECT_EQ(textShown(), 1u);
    }
}

TEST_F(CtlBtn, LanguageChangeAndMessages) {
    const std::wstring coded = Coded(L"_Yes");
    const uint32_t codedBtn = MakeButton(0, 1);
    CtlBtnSetCodedText(codedBtn, coded.c_str());
    const uint32_t plain = MakeButton(0, 2, {300, 100});
    CtlBtnSetText(plain, L"_No");
    vhtest::FakeTextReset(1);
    FrameMsgLanguage language = {2, 0};
    IFrameBroadcast(FRAME_MSG_LANGUAGE, &language, nullptr);
    EXPECT_EQ(vhtest::FakeTextPending(), 1u);
    // Until the text is back, its hotkey is gone.
    Key('Y');
    Key('N');
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"2:6"}));
    vhtest::FakeTextTick();
    Key('Y');
    EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"1:6"}));

    EXPECT_ASSERTS(FrameSendMessage(plain, CTL_BTN_MSG_GET_CHECKED, nullptr, nullptr), "checked");
    EXPECT_ASSERTS(FrameSendMessage(plain, CTL_BTN_MSG_GET_PUSHED, nullptr, nullptr), "pushed");
    EXPECT_ASSERTS(CtlBtnSetText(plain, nullptr), "text");
    EXPECT_ASSERTS(CtlBtnSetCodedText(0, coded.c_str()), "frameId");
}

}  // namespace
