// An unskinned slider and progress bars drawn through Direct3D 9 and read
// back, from the device's target before the present and from the screen
// under the window after it: the slider's track and thumb in their default
// colours, and the bars' fills (the base's flat quad of content layer 4)
// over exactly the part their value covers.
#include <cstdlib>
#include <functional>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlslider.h"
#include "engine/event/event.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "testsupport/dx9pump.h"
#include "testsupport/vh_test.h"

namespace {

constexpr uint32_t W = 320, H = 200;

struct Face {
    const char* what;
    FrameRect rect;  // frame units, one a pixel
    uint32_t argb;
    int slack;  // per channel, either side
};

GrDevice* StartDevice(HGrDevice* handle, uint32_t* dialog) {
    IGrDeviceResetInterface();
    *handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    if (!*handle)
        return nullptr;
    GrDevice* device = GrDeviceFromHandle(*handle);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, W);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, H);
    IFrameCreateRoot();
    IFrameSetScreenMetrics({(float)W, (float)H}, 1.0f);
    FrameSetMouseFlags(1, 0, 0xFF);
    *dialog = FrameCreate(0, 0, 1, CtlDefDlgProc, nullptr, nullptr);
    FrameSetMouseFlags(*dialog, 0, 0xFF);
    FrameSetRect(*dialog, {0, 0}, {(float)W, (float)H});
    return device;
}

std::vector<uint32_t> Draw(GrDevice* device) {
    const GrColor black = {0xff000000};
    GrDeviceClear(device, GR_CLEAR_COLOR, &black);
    IFrameContentUpdate(0);
    IFrameRenderDraw(0);
    std::vector<uint32_t> back(W * H);
    const uint32_t dims[2] = {W, H};
    GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, dims, back.data());
    GrDeviceEndFrame(device);
    vhtest::Dx9PumpMessages();
    return back;
}

void StopDevice(HGrDevice handle) {
    IFrameDestroy(FrameFromId(1));
    IFrameContentUpdate(0);
    IFrameFreeArtCache();
    FrameFlushFonts();
    IFrameRecycleIds();
    IFrameResetIds();
    IFrameKeyReset();
    IFrameMouseReset();
    HandleClose(handle);
    vhtest::Dx9Shutdown();
    IGrDeviceResetInterface();
}

// A picture of W x H, top row first; x and y in frame units (y up).
uint32_t Pixel(const std::vector<uint32_t>& picture, int x, int y) {
    return picture[(size_t)((int)H - 1 - y) * W + (size_t)x] | 0xff000000u;
}

// The pixels of the face inset by one (the pixel snapping) that are more
// than the face's slack away from its colour in any channel.
uint32_t WrongPixels(const std::vector<uint32_t>& picture, const Face& f, uint32_t* first) {
    uint32_t wrong = 0;
    for (int y = (int)f.rect.y0 + 1; y < (int)f.rect.y1 - 1; ++y) {
        for (int x = (int)f.rect.x0 + 1; x < (int)f.rect.x1 - 1; ++x) {
            const uint32_t got = Pixel(picture, x, y);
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
const Face s_faces[] = {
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
    for (const Face& f : s_faces) {
        if (WrongPixels(picture, f, nullptr))
            return false;
    }
    // The fills end exactly at the half: the last column (row) in, the next out.
    return Pixel(picture, 119, 110) == 0xff808080u && Pixel(picture, 120, 110) == 0xff000000u &&
           Pixel(picture, 270, 99) == 0xff808080u && Pixel(picture, 270, 100) == 0xff000000u;
}

void CheckAll(const std::vector<uint32_t>& picture) {
    for (const Face& f : s_faces) {
        SCOPED_TRACE(f.what);
        uint32_t first = 0;
        EXPECT_EQ(WrongPixels(picture, f, &first), 0u) << std::hex << first;
    }
    EXPECT_EQ(Pixel(picture, 119, 110), 0xff808080u);
    EXPECT_EQ(Pixel(picture, 120, 110), 0xff000000u);
    EXPECT_EQ(Pixel(picture, 270, 99), 0xff808080u);
    EXPECT_EQ(Pixel(picture, 270, 100), 0xff000000u);
}

TEST(CtlSliderDx9Test, UnskinnedSliderAndProgressBarsReadBack) {
    HGrDevice handle = nullptr;
    uint32_t dialog = 0;
    GrDevice* device = StartDevice(&handle, &dialog);
    ASSERT_TRUE(device);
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

    const std::vector<uint32_t> back = Draw(device);
    {
        SCOPED_TRACE("the device's target");
        CheckAll(back);
    }

    void* window = GrDeviceGetWindow(device);
    ASSERT_TRUE(window);
    uint32_t shownW = 0, shownH = 0;
    const std::vector<uint32_t> shown = vhtest::PresentUntilShown(
        window, [&] { Draw(device); },
        [&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
            return w == W && h == H && pixels.size() == (size_t)W * H && AllShown(pixels);
        },
        &shownW, &shownH);
    ASSERT_EQ(shownW, W);
    ASSERT_EQ(shownH, H);
    ASSERT_EQ(shown.size(), (size_t)W * H);
    {
        SCOPED_TRACE("the screen under the window");
        CheckAll(shown);
    }
    StopDevice(handle);
}

}  // namespace
