/*
 * These tests drive the two tuning dialogs through the frame system, as children of a parent
 * frame, and read back what they show. The fixture creates a plain parent; the toggles open and
 * close a dialog under it, and the helpers find the sound dialog's parts by child code. Slider
 * changes go in as messages and notifications, and results come out as coded texts compared with
 * texts encoded the same way. The sound settings outlive the dialog, so the distances test puts
 * its values back.
 */
#include "game/ui/dialog/dlgdev.h"

#include <cstdio>
#include <string>

#include "engine/controls/ctl.h"
#include "engine/controls/ctlslider.h"
#include "engine/text/text.h"
#include "game/const/const.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/game/gm.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

class DlgDevTest : public UiRootFrameTest {
protected:
    // The base class must run first, because the view is created under its root; TearDown goes in
    // the reverse order.
    void SetUp() override {
        UiRootFrameTest::SetUp();
        m_view = FrameCreate(m_root, FRAME_STYLE_FILL_PARENT, 97, FrameDefProc, nullptr, nullptr);
    }
    void TearDown() override {
        FrameDestroy(m_view);
        UiRootFrameTest::TearDown();
    }
    // Looked up afresh on each call, so it follows the toggle and gives 0 while the dialog is
    // closed.
    uint32_t Sound() const { return FrameGetChild(m_view, DLG_DEV_SOUND_CHILD_CODE); }
    std::wstring Coded(uint32_t code) const {
        TArray<wchar_t> coded;
        FrameSendMessage(FrameGetChild(Sound(), code), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Ptr();
    }
    // Wraps plain text in the coded form that Coded returns, so that the two can be compared as
    // strings.
    static std::wstring Literal(const wchar_t* text) { return TextEncode(8, {{TEXT_PARAM_STR1, text}}); }
    // The slider is given its value, then its parent is notified with the same value, since the
    // notification is what tells the dialog to update its row.
    void Slide(uint32_t code, int32_t value) {
        const uint32_t slider = FrameGetChild(Sound(), code);
        FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, reinterpret_cast<void*>((intptr_t)value), nullptr);
        FrameNotifyParent(slider, CTL_SLIDER_NOTIFY_CHANGED, reinterpret_cast<void*>((intptr_t)value), nullptr);
    }
    // Rows of three start at 0 and again at 14, with two single texts at 12 and 13 between them,
    // so one remainder test does not fit all codes. Code 13 leaves remainder 1 yet is a text,
    // while 15, the first class slider, is (15 - 14) % 3 == 1.
    static bool IsSlider(uint32_t code) {
        return code < DLG_DEV_SOUND_CHILD_DEF_MIN ? code % 3 == 1
                                                 : code >= DLG_DEV_SOUND_CHILD_CLASS &&
                                                       (code - DLG_DEV_SOUND_CHILD_CLASS) % 3 == 1;
    }
    uint32_t m_view = 0;
};

TEST_F(DlgDevTest, TheToggleClosesTheOpenDialogAndASecondIsFatal) {
    DlgDevSoundToggle(m_view);
    const uint32_t sound = Sound();
    ASSERT_TRUE(sound);
    EXPECT_TRUE(FrameHasClass(sound, DlgDevSoundProc));
    EXPECT_TRUE(FrameHasClass(sound, UiCtlTipProc));
    EXPECT_TRUE(FrameHasClass(sound, UiCtlDlgProc));
    // A second dialog's creation stops the program (told to the procedure
    // alone, so that no half-made frame stays behind).
    void* slot = nullptr;
    FrameMsgHdr create = {0, FRAME_MSG_CREATE, &slot, 0x20, 0, 0};
    EXPECT_ASSERTS(DlgDevSoundProc(&create, nullptr, nullptr), "!s_instance++");
    // The refused creation has still raised the count from 1 to 2, as the increment is inside the
    // asserted expression. This destroy lowers it to 1, which asserts again but leaves the count
    // right for the one open dialog, so the toggle below can close it and open another.
    FrameMsgHdr destroy = {0, FRAME_MSG_DESTROY, &slot, 0x20, 0, 0};
    EXPECT_ASSERTS(DlgDevSoundProc(&destroy, nullptr, nullptr), "!--s_instance");
    DlgDevSoundToggle(m_view);
    EXPECT_EQ(Sound(), 0u);
    DlgDevSoundToggle(m_view);
    EXPECT_TRUE(Sound());
    DlgDevSoundToggle(m_view);
}

// The game view's developer keys 36 and 37 (with Ctrl and Shift) toggle the
// two dialogs as its children 16 and 17, for game masters only.
TEST_F(DlgDevTest, TheGameViewsKeyCommandsToggleTheDialogs) {
    const uint32_t view = FrameCreate(m_root, FRAME_STYLE_FILL_PARENT, 98, GmViewProc, nullptr, nullptr);
    // The default modifiers, 6, are Ctrl and Shift together. An assertion raised while the key is
    // handled is caught and reported as a test failure with its place, and the result then stays
    // 0.
    auto press = [view](uint32_t key, uint32_t modifiers = 6) {
        FrameMsgKey k = {key, 0, modifiers};
        int taken = 0;
        const auto failure =
            vhtest::CatchAssertion([&] { taken = IFrameSend(FrameFromId(view), FRAME_MSG_KEY_DOWN, &k, nullptr); });
        if (failure)
            ADD_FAILURE() << failure->expression << " at " << failure->path << ":" << failure->line;
        return taken;
    };
    // A reference into the mission context itself, so the edits below are what the view sees; the
    // old value is kept for putting back at the end.
    uint32_t& flags = IMissionCliGetContext()->playerFlags;
    const uint32_t kept = flags;
    flags &= ~PLAYER_FLAG_GAME_MASTER;
    press(36);
    press(37);
    EXPECT_EQ(FrameGetChild(view, DLG_DEV_SOUND_CHILD_CODE), 0u);
    EXPECT_EQ(FrameGetChild(view, DLG_DEV_TEXT_CHILD_CODE), 0u);
    flags |= PLAYER_FLAG_GAME_MASTER;
    // Other modifiers are not the developer keys.
    press(36, 0);
    // 2 is only one of the two bits in 6, so a partial match must not open the dialog.
    press(37, 2);
    EXPECT_EQ(FrameGetChild(view, DLG_DEV_SOUND_CHILD_CODE), 0u);
    EXPECT_EQ(FrameGetChild(view, DLG_DEV_TEXT_CHILD_CODE), 0u);
    struct Case {
        uint32_t key, child;
        FrameProc proc;
    };
    for (const Case c : {Case{36, DLG_DEV_SOUND_CHILD_CODE, DlgDevSoundProc},
                         Case{37, DLG_DEV_TEXT_CHILD_CODE, DlgDevTextProc}}) {
        SCOPED_TRACE(c.key);
        EXPECT_NE(press(c.key), 0);
        const uint32_t dialog = FrameGetChild(view, c.child);
        ASSERT_NE(dialog, 0u);
        EXPECT_TRUE(FrameHasClass(dialog, c.proc));
        press(c.key);
        EXPECT_EQ(FrameGetChild(view, c.child), 0u);
    }
    flags = kept;
    FrameDestroy(view);
}

TEST_F(DlgDevTest, AClassSliderChangesOnlyItsRow) {
    DlgDevSoundToggle(m_view);
    ASSERT_TRUE(Sound());
    std::vector<std::wstring> before;
    // Covers codes 0 to 82 (14 + 3 * 23 in all). Sliders get an empty entry so that an index in
    // the list stays equal to the child code.
    for (uint32_t code = 0; code < DLG_DEV_SOUND_CHILD_CLASS + 3 * DLG_DEV_SOUND_CLASSES; ++code)
        before.push_back(IsSlider(code) ? L"" : Coded(code));
    EXPECT_EQ(before[DLG_DEV_SOUND_CHILD_CLASS + 2], Literal(L"0"));
    const uint32_t k = 5;
    // For k = 5 the slider is code 30 and its value text is 31, the one text expected to change.
    Slide(DLG_DEV_SOUND_CHILD_CLASS + 3 * k + 1, -1234);
    EXPECT_EQ(IDlgDevSoundClassValue(k), -1234);
    for (uint32_t code = 0; code < before.size(); ++code) {
        if (IsSlider(code))
            continue;
        const std::wstring expected = code == DLG_DEV_SOUND_CHILD_CLASS + 3 * k + 2 ? Literal(L"-1234") : before[code];
        EXPECT_EQ(Coded(code), expected) << code;
    }
    DlgDevSoundToggle(m_view);
}

TEST_F(DlgDevTest, TheDerivedDistancesFollowTheFirstFourSliders) {
    DlgDevSoundToggle(m_view);
    ASSERT_TRUE(Sound());
    // Sliders hold whole numbers: 100 shows as 1.00 for the rolloff. The derived distances are
    // percentages of the default one: 30% of 90 is 27 and 1200% of 90 is 1080.
    EXPECT_EQ(Coded(DLG_DEV_SOUND_CHILD_ROLLOFF + 2), Literal(L"1.00"));
    EXPECT_EQ(Coded(DLG_DEV_SOUND_CHILD_MIN + 2), Literal(L"30%"));
    EXPECT_EQ(Coded(DLG_DEV_SOUND_CHILD_MAX + 2), Literal(L"1200%"));
    EXPECT_EQ(Coded(DLG_DEV_SOUND_CHILD_DEFAULT + 2), Literal(L"90'"));
    EXPECT_EQ(Coded(DLG_DEV_SOUND_CHILD_DEF_MIN), Literal(L"DefMinDist: 27.00'"));
    EXPECT_EQ(Coded(DLG_DEV_SOUND_CHILD_DEF_MAX), Literal(L"DefMaxDist: 1080.00'"));
    // Now 50% of 10 gives 5 and 250% of 10 gives 25; the rolloff changes its own text but has no
    // part in either distance.
    Slide(DLG_DEV_SOUND_CHILD_MIN + 1, 50);
    Slide(DLG_DEV_SOUND_CHILD_DEFAULT + 1, 10);
    Slide(DLG_DEV_SOUND_CHILD_MAX + 1, 250);
    Slide(DLG_DEV_SOUND_CHILD_ROLLOFF + 1, 275);
    EXPECT_EQ(Coded(DLG_DEV_SOUND_CHILD_ROLLOFF + 2), Literal(L"2.75"));
    EXPECT_EQ(Coded(DLG_DEV_SOUND_CHILD_MIN + 2), Literal(L"50%"));
    EXPECT_EQ(Coded(DLG_DEV_SOUND_CHILD_DEFAULT + 2), Literal(L"10'"));
    EXPECT_EQ(Coded(DLG_DEV_SOUND_CHILD_DEF_MIN), Literal(L"DefMinDist: 5.00'"));
    EXPECT_EQ(Coded(DLG_DEV_SOUND_CHILD_DEF_MAX), Literal(L"DefMaxDist: 25.00'"));
    // Put back for the next test (the state lives for the process).
    Slide(DLG_DEV_SOUND_CHILD_MIN + 1, 30);
    Slide(DLG_DEV_SOUND_CHILD_DEFAULT + 1, 90);
    Slide(DLG_DEV_SOUND_CHILD_MAX + 1, 1200);
    Slide(DLG_DEV_SOUND_CHILD_ROLLOFF + 1, 100);
    DlgDevSoundToggle(m_view);
}

// Names are listed from the lowest bit up: 0x19 is 0x1, 0x8 and 0x10, hence Bold, Outline, Shadow.
// Zero has neither the 0x prefix nor a bracketed list.
TEST(DlgDevTextTest, EffectNames) {
    const struct {
        uint32_t effects;
        const wchar_t* text;
    } cases[] = {
        {0, L"    * Effects: 0"},
        {0x1, L"    * Effects: 0x1 (Bold)"},
        {0x19, L"    * Effects: 0x19 (Bold, Outline, Shadow)"},
        {0x1ff, L"    * Effects: 0x1ff (Bold, Hotkey, Inverse, Outline, Shadow, Shadow Inverse, Shadow Soft, "
                L"Strikeout, Underline)"},
        // Bits past the nine named ones end the list with "?)".
        {0x208, L"    * Effects: 0x208 (Outline, ?)"},
        {0x1000, L"    * Effects: 0x1000 (?)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IDlgDevEffectText(c.effects), c.text) << c.effects;
}

TEST_F(DlgDevTest, TheTextStyleViewerDescribesEveryStyle) {
    DlgDevTextToggle(m_view);
    const uint32_t text = FrameGetChild(m_view, DLG_DEV_TEXT_CHILD_CODE);
    ASSERT_TRUE(text);
    EXPECT_TRUE(FrameHasClass(text, UiCtlDlgProc));
    const uint32_t list = CtlViewGetPage(FrameGetChild(text, 0));
    // A sample and a description per style, then the 15 colours.
    for (uint32_t code = 0; code < 2 * CONST_TEXT_STYLES + 15; ++code)
        EXPECT_TRUE(FrameGetChild(list, code)) << code;
    // The next code must be free, which fixes the number of children exactly and not just as a
    // minimum.
    EXPECT_FALSE(FrameGetChild(list, 2 * CONST_TEXT_STYLES + 15));
    const std::wstring body = IDlgDevStyleText(0);
    // Searching backwards from position 0 can only match at the start, so this checks the opening
    // of the text.
    EXPECT_EQ(body.rfind(L"    * Style: BODY (0)\n    * Font: ", 0), 0u) << body.c_str();
    const ConstTxtStyleRow* row = ConstTxtStyleGet(3);
    wchar_t color[80];
    // The shift binds tighter than the mask, so each part is one byte: red from bits 16 to 23,
    // green from 8 to 15, blue from the lowest eight.
    const unsigned r = row->color >> 16 & 0xff, g = row->color >> 8 & 0xff, b = row->color & 0xff;
    swprintf(color, 80, L"    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", r, g, b, r, g, b);
    EXPECT_NE(IDlgDevStyleText(3).find(color), std::wstring::npos);
    // A style without a name still gets a description, with a question mark beside its number.
    EXPECT_NE(IDlgDevStyleText(14).find(L"Style: ? (14)"), std::wstring::npos);
    DlgDevTextToggle(m_view);
    EXPECT_FALSE(FrameGetChild(m_view, DLG_DEV_TEXT_CHILD_CODE));
}

}  // namespace
