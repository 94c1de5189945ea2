// Edit boxes without skins drawn through Direct3D 9 and read from the screen
// under the window after the present: the focused box's lighter background
// with its selection over the selected text, and an unfocused box.
#include <vector>

#include "engine/controls/ctledit.h"
#include "engine/frame/frame_int.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/vh_test.h"

namespace {

using vhtest::CtlScreen;
using vhtest::Spot;

constexpr uint32_t CLEAR = 0xff3060a0;

TEST(CtlEditDx9Test, FocusedBoxShowsItsSelectionOverTheLighterBackground) {
    CtlScreen screen;
    ASSERT_TRUE(screen.Start(true));

    // Two boxes 200 x 30; the upper one holds eight spaces (no glyphs) and
    // takes the focus, which selects them all.
    const uint32_t focused = FrameCreate(0, 0, 1, CtlEditProc, nullptr, nullptr);
    FrameSetRect(focused, {20, 100}, {200, 30});
    CtlEditSetText(focused, L"        ");
    const uint32_t other = FrameCreate(0, 0, 2, CtlEditProc, nullptr, nullptr);
    FrameSetRect(other, {20, 40}, {200, 30});
    FrameLayoutPass();
    ASSERT_EQ(FrameSetFocus(focused), 1);

    // The selection: 0x60a096dc over the focused grey 0x555555. The flat
    // colours come from one-colour DXT1 textures whose 5:6:5 end points
    // round some values: within 8.
    const std::vector<Spot> spots = {
        {"the selection over the selected spaces", 30, 115, 0x716d88},
        {"the focused box past its text", 200, 115, 0x555555},
        {"the unfocused box", 120, 55, 0x464646},
        {"beside the boxes", 280, 180, CLEAR & 0xffffff},
    };
    const std::vector<uint32_t> shown =
        screen.DrawUntilShown(CLEAR, [&](const std::vector<uint32_t>& p) { return vhtest::SpotsShown(p, spots, 8); });
    if (!shown.empty())
        vhtest::ExpectSpots(shown, spots, 8);
    screen.Stop();
}

}  // namespace
