// The default procedures: Tab order within dialogs, the dialog's focus on
// entry, enabling a dialog's children, and no background for controls.
#include "engine/controls/ctl_test.h"

using namespace ctltest;

namespace {

// A focusable control with nothing of its own.
int StopProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INFO)
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefProc;
    return FrameDefProc(hdr, param, out);
}

int PlainProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}

constexpr uint32_t TAB = CTL_STYLE_TAB_STOP;

// dialog
//   a (stop)
//   box (container)
//     b (stop)
//     hidden (stop, hidden)
//   x (focusable, no Tab stop)
//   off (stop, disabled)
//   offBox (container, disabled)
//     y (stop)
//   popup (a popup child)
//     q (stop)
//   c (stop)
class CtlDef : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        dialog = Make(parent, 0, 1, CtlDefDlgProc);
        FrameSetRect(dialog, {100, 100}, {400, 300});
        a = Make(dialog, TAB, 1, StopProc);
        box = Make(dialog, 0, 2, PlainProc);
        b = Make(box, TAB, 1, StopProc);
        hidden = Make(box, TAB | FRAME_STYLE_HIDDEN, 2, StopProc);
        x = Make(dialog, 0, 3, StopProc);
        off = Make(dialog, TAB | FRAME_STYLE_DISABLED, 4, StopProc);
        offBox = Make(dialog, FRAME_STYLE_DISABLED, 5, PlainProc);
        y = Make(offBox, TAB, 1, StopProc);
        popup = Make(dialog, FRAME_STYLE_POPUP, 6, PlainProc);
        q = Make(popup, TAB, 1, StopProc);
        c = Make(dialog, TAB, 7, StopProc);
        float left = 0;
        for (uint32_t id : {a, box, x, off, offBox, c}) {
            FrameSetRect(id, {left, 0}, {40, 40});
            left += 50;
        }
        for (uint32_t id : {b, hidden, y})
            FrameSetRect(id, {0, 0}, {20, 20});
        FrameSetRect(popup, {600, 600}, {40, 40});
        FrameSetRect(q, {0, 0}, {20, 20});
        FrameLayoutPass();
    }
    uint32_t dialog = 0, a = 0, box = 0, b = 0, hidden = 0, x = 0, off = 0, offBox = 0, y = 0, popup = 0, q = 0,
             c = 0;
};

TEST_F(CtlDef, TabAndShiftTabWalkTheStopsAndWrap) {
    // The popup child's stop takes part: it is in the dialog's tree.
    const struct {
        uint32_t modifiers;
        std::vector<uint32_t> order;
    } cases[] = {
        {0, {b, q, c, a, b}},
        {CTL_MOD_SHIFT, {c, q, b, a, c}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.modifiers);
        FrameSetFocus(a);
        for (uint32_t next : k.order) {
            Key(CTL_KEY_TAB, k.modifiers);
            EXPECT_EQ(FrameGetFocus(), next);
        }
    }
    // Other modifiers move nothing.
    for (uint32_t modifiers : {2u, 1u, 6u, 5u}) {  // Ctrl, Alt, Shift+Ctrl, Shift+Alt
        FrameSetFocus(b);
        Key(CTL_KEY_TAB, modifiers);
        EXPECT_EQ(FrameGetFocus(), b) << modifiers;
    }
}

TEST_F(CtlDef, SkippedControlsAndNoDialog) {
    // Shown again, the hidden control and the enabled ones take their turn.
    FrameShow(hidden, 1);
    FrameEnable(off, 1);
    FrameEnable(offBox, 1);
    FrameSetFocus(a);
    std::vector<uint32_t> seen;
    for (int i = 0; i < 7; ++i) {
        Key(CTL_KEY_TAB);
        seen.push_back(FrameGetFocus());
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{b, hidden, off, y, q, c, a}));
    // The focusable control without the Tab-stop style is never chosen.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), x), 0);

    // Outside any dialog Tab moves nothing.
    const uint32_t loose = Make(parent, TAB, 9, StopProc);
    const uint32_t other = Make(parent, TAB, 10, StopProc);
    FrameSetRect(loose, {600, 100}, {20, 20});
    FrameSetRect(other, {650, 100}, {20, 20});
    FrameLayoutPass();
    FrameSetFocus(loose);
    Key(CTL_KEY_TAB);
    EXPECT_EQ(FrameGetFocus(), loose);
}

TEST_F(CtlDef, TheDialogGivesItsFocusOn) {
    // Gaining the focus: the first stop takes it.
    FrameSetFocus(dialog);
    EXPECT_EQ(FrameGetFocus(), a);
    // Pressed while the focus is inside: it stays; while it is outside: the
    // first stop.
    FrameSetFocus(c);
    const FramePoint empty = {480, 380};
    Click(empty);
    EXPECT_EQ(FrameGetFocus(), c);
    FrameSetFocus(0);
    Click(empty);
    EXPECT_EQ(FrameGetFocus(), a);

    // A dialog without a Tab stop ends with no focus at all.
    const uint32_t bare = Make(parent, 0, 2, CtlDefDlgProc);
    Make(bare, 0, 1, StopProc);
    FrameSetRect(bare, {600, 600}, {100, 100});
    FrameLayoutPass();
    FrameSetFocus(bare);
    EXPECT_EQ(FrameGetFocus(), 0u);
}

TEST_F(CtlDef, DisablingTheDialogSparesItsPopups) {
    FrameEnable(dialog, 0);
    for (uint32_t id : {a, box, b, x, c, offBox, y})
        EXPECT_FALSE(FrameIsEnabled(id)) << id;
    EXPECT_TRUE(FrameIsEnabled(popup));
    EXPECT_TRUE(FrameIsEnabled(q));
    FrameEnable(dialog, 1);
    for (uint32_t id : {a, box, b, x, c, off, offBox, y})
        EXPECT_TRUE(FrameIsEnabled(id)) << id;
}

TEST_F(CtlDef, AControlWithoutASkinDrawsNoBackground) {
    // The bare frame below answers the background with a flat quad; the
    // focusable control consumes it.
    const uint32_t bare = Make(parent, 0, 20, FrameRootProc);
    FrameSetRect(bare, {600, 100}, {20, 20});
    Paint();
    EXPECT_EQ(Layer(bare, 0).Count(), 1u);
    for (uint32_t id : {a, c, x})
        EXPECT_EQ(Layer(id, 0).Count(), 0u) << id;
    // A press with the first button focuses a Tab stop, not another control.
    FrameSetFocus(0);
    Click(Centre(c));
    EXPECT_EQ(FrameGetFocus(), c);
    Click(Centre(x));
    EXPECT_EQ(FrameGetFocus(), c);
}

}  // namespace
