// The selection highlight on the frame system with the graphics fakes.
#include "game/ui/controls/gmctlselection.h"

#include "engine/frame/frame_int.h"
#include "game/ui/controls/uictl_test.h"

namespace {

int s_paints;

// Counts the paints that reach the highlight.
int CountPaintsProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT)
        ++s_paints;
    return FrameDefProc(hdr, param, out);
}

class GmCtlSelectionTest : public uictltest::UiCtlTest {};

// A change repaints, the same value again does not; the border shows while
// either look is on.
TEST_F(GmCtlSelectionTest, RepaintsOnChangesAndDrawsWhileALookIsOn) {
    const uint32_t id = Make(parent, 0, 0, GmCtlSelectionProc);
    FrameSubclass(id, CountPaintsProc, 0);
    FrameSetRect(id, {10, 10}, {200, 32});
    Paint();
    EXPECT_EQ(Layer(id, 0).Count(), 0u) << "neither look: nothing";
    const struct {
        uint32_t msg;
        uintptr_t value;
        bool repaint;
        unsigned models;
    } steps[] = {
        {GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, 1, true, 1},  {GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, 5, false, 1},
        {GM_CTL_SELECTION_MSG_SET_SELECTED, 1, true, 1},     {GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, 0, true, 1},
        {GM_CTL_SELECTION_MSG_SET_SELECTED, 0, true, 0},     {GM_CTL_SELECTION_MSG_SET_SELECTED, 0, false, 0},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        s_paints = 0;
        FrameSendMessage(id, steps[i].msg, reinterpret_cast<void*>(steps[i].value), nullptr);
        Paint();
        EXPECT_EQ(s_paints > 0, steps[i].repaint) << "step " << i;
        EXPECT_EQ(Layer(id, 0).Count(), steps[i].models) << "step " << i;
    }
}

// No mouse flag is left: the mouse goes through it to the row's content.
TEST_F(GmCtlSelectionTest, TransparentToTheMouse) {
    const uint32_t id = Make(parent, 0, 2, GmCtlSelectionProc);
    EXPECT_EQ(FrameFromId(id)->mouseState.flags, 0u);
}

}  // namespace
