// The selection highlight on the frame system with the graphics fakes.
#include "game/ui/controls/gmctlselection.h"

#include <string>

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

// The art file a repaint of the frame loads (the art cache emptied first),
// as the graphics fake names it; "" when nothing is drawn.
std::string SelTLoadedArt(uint32_t id) {
    IFrameFreeArtCache();
    vhtest::FakeGrReset();
    FrameInvalidate(id);
    IFrameContentUpdate(0);
    for (const std::string& call : vhtest::FakeGrCalls()) {
        if (call.rfind("GrTextureCreateFromFile(", 0) == 0)
            return call.substr(24, call.find(',') - 24);
    }
    return "";
}

// Setting the highlight twice paints once; the looks pick their border
// art: selected alone the selected border, both the combined one, neither
// nothing.
TEST_F(GmCtlSelectionTest, EachLookDrawsItsOwnBorderAndARepeatPaintsOnce) {
    const uint32_t id = Make(parent, 0, 1, GmCtlSelectionProc);
    FrameSubclass(id, CountPaintsProc, 0);
    FrameSetRect(id, {10, 10}, {200, 32});
    Paint();
    s_paints = 0;
    FrameSendMessage(id, GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, reinterpret_cast<void*>(1), nullptr);
    FrameSendMessage(id, GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, reinterpret_cast<void*>(1), nullptr);
    Paint();
    EXPECT_EQ(1, s_paints);
    s_paints = 0;
    FrameSendMessage(id, GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, reinterpret_cast<void*>(1), nullptr);
    Paint();
    EXPECT_EQ(0, s_paints);
    // The names the graphics fake gives the border art files 122681
    // (selected), 122683 (both) and 122679 (highlighted).
    const struct {
        uintptr_t selected, highlighted;
        std::string art;
    } cases[] = {{1, 0, "8\x01"}, {1, 1, ":\x01"}, {0, 1, "6\x01"}, {0, 0, ""}};
    for (const auto& c : cases) {
        FrameSendMessage(id, GM_CTL_SELECTION_MSG_SET_SELECTED, reinterpret_cast<void*>(c.selected), nullptr);
        FrameSendMessage(id, GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, reinterpret_cast<void*>(c.highlighted), nullptr);
        EXPECT_EQ(c.art, SelTLoadedArt(id)) << c.selected << " " << c.highlighted;
        EXPECT_EQ(c.art.empty() ? 0u : 1u, Layer(id, 0).Count());
    }
}

// No mouse flag is left: the mouse goes through it to the row's content.
TEST_F(GmCtlSelectionTest, TransparentToTheMouse) {
    const uint32_t id = Make(parent, 0, 2, GmCtlSelectionProc);
    EXPECT_EQ(FrameFromId(id)->mouseState.flags, 0u);
}

}  // namespace
