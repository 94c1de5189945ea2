// An unskinned slider and progress bars drawn through Direct3D 9 and read
// back, from the device's target before the present and from the screen
// under the window after it: the slider's track and thumb in their default
// colours, and the bars' fills (the base's flat quad of content layer 4)
// over exactly the part their value covers.
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frame_int.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/vh_test.h"

namespace {

using vhtest::CtlScreen;
using vhtest::ScreenPixel;

constexpr uint32_t CTLSLIDERDX9_BLACK = 0xff000000;

struct Ctlsliderdx9Face {
    const char* what;
    FrameRect rect;  // frame units, one a pixel
    uint32_t argb;
    int slack;  // per channel, either side
};

// The pixels of the face inset by one (the pixel snapping) that are more
// than the face's slack away from its colour in any channel.
uint32_t WrongPixels(const std::vector<uint32_t>& picture, const Ctlsliderdx9Face& f, uint32_t* first) {
    uint32_t wrong = 0;
    for (int y = (int)f.rect.y0 + 1; y < (int)f.rect.y1 - 1; ++y) {
        for (int x = (int)f.rect.x0 + 1; x < (int)f.rect.x1 - 1; ++x) {
            const uint32_t got = ScreenPixel(picture, x, y);
            for (int shift : {0, 8, 16}) {
                const int want = (int)(f.argb >> shift & 0xff), have = (int)(got >> shift & 0xff);
                if (std::abs(want - have) > f.slack) {
                    if (!wrong++ && first)
                        *first = got;
                    break;
                }
            }
        }
    }
    return wrong;
}

// A horizontal slider 110 x 16 at (20, 160), 0..10 at 5: the track a band 4
// thick across the middle, the 8 x 16 thumb moved 51 units. A horizontal
// bar 200 x 20 at (20, 100) at 50 %, and a vertical one 20 x 120 at
// (260, 40) at 50 %, filling from the bottom. The track's 0xc8 has no exact
// 5:6:5 end point of the one-colour texture: within 8; 0x80 is exact.
const Ctlsliderdx9Face s_faces[] = {
    {"slider track left of the thumb", {20, 166, 70, 170}, 0xffc8c8c8, 8},
    {"slider track right of the thumb", {80, 166, 130, 170}, 0xffc8c8c8, 8},
    {"slider thumb", {71, 160, 79, 176}, 0xff808080, 0},
    {"beside the track", {20, 160, 70, 165}, 0xff000000, 0},
    {"horizontal fill: the left half", {20, 100, 120, 120}, 0xff808080, 0},
    {"horizontal bar: the right half is empty", {120, 100, 220, 120}, 0xff000000, 0},
    {"vertical fill: the lower half", {260, 40, 280, 100}, 0xff808080, 0},
    {"vertical bar: the upper half is empty", {260, 100, 280, 160}, 0xff000000, 0},
};

bool AllShown(const std::vector<uint32_t>& picture) {
    for (const Ctlsliderdx9Face& f : s_faces) {
        if (WrongPixels(picture, f, nullptr))
            return false;
    }
    // The fills end exactly at the half: the last column (row) in, the next out.
    return ScreenPixel(picture, 119, 110) == 0xff808080u && ScreenPixel(picture, 120, 110) == 0xff000000u &&
           ScreenPixel(picture, 270, 99) == 0xff808080u && ScreenPixel(picture, 270, 100) == 0xff000000u;
}

void CheckAll(const std::vector<uint32_t>& picture) {
    for (const Ctlsliderdx9Face& f : s_faces) {
        SCOPED_TRACE(f.what);
        uint32_t first = 0;
        EXPECT_EQ(WrongPixels(picture, f, &first), 0u) << std::hex << first;
    }
    EXPECT_EQ(ScreenPixel(picture, 119, 110), 0xff808080u);
    EXPECT_EQ(ScreenPixel(picture, 120, 110), 0xff000000u);
    EXPECT_EQ(ScreenPixel(picture, 270, 99), 0xff808080u);
    EXPECT_EQ(ScreenPixel(picture, 270, 100), 0xff000000u);
}

TEST(CtlSliderDx9Test, UnskinnedSliderAndProgressBarsReadBack) {
    CtlScreen screen;
    screen.layoutEachFrame = false;
    ASSERT_TRUE(screen.Start(false));
    const uint32_t dialog = screen.CreateDialog();
    const CtlSliderRange range = {0, 10};
    const uint32_t slider = FrameCreate(dialog, 0, 1, CtlSliderProc, const_cast<CtlSliderRange*>(&range), nullptr);
    FrameSetRect(slider, {20, 160}, {110, 16});
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, reinterpret_cast<void*>(intptr_t{5}), nullptr);
    const uint32_t bar = FrameCreate(dialog, 0, 2, CtlProgressProc, nullptr, nullptr);
    FrameSetRect(bar, {20, 100}, {200, 20});
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_PERCENT, reinterpret_cast<void*>(uintptr_t{50}), nullptr);
    const uint32_t upright = FrameCreate(dialog, 0, 3, CtlProgressProc, nullptr, nullptr);
    FrameSetRect(upright, {260, 40}, {20, 120});
    FrameSendMessage(upright, CTL_PROGRESS_MSG_SET_PERCENT, reinterpret_cast<void*>(uintptr_t{50}), nullptr);
    FrameLayoutPass();

    const std::vector<uint32_t> back = screen.Draw(CTLSLIDERDX9_BLACK, true);
    {
        SCOPED_TRACE("the device's target");
        CheckAll(back);
    }

    const std::vector<uint32_t> shown = screen.DrawUntilShown(CTLSLIDERDX9_BLACK, AllShown);
    ASSERT_FALSE(shown.empty());
    {
        SCOPED_TRACE("the screen under the window");
        CheckAll(shown);
    }
    screen.Stop();
}

}  // namespace
