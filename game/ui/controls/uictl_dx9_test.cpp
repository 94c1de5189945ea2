// The game's skins drawn through Direct3D 9 with the placeholder art of
// tools/content/make_ui_art.py packed into the test's archive: a game dialog with a
// default button, a check box and a tip, read back from the device's target.
// Each placeholder cell has a colour of its own (vhtest::UiArtColour
// repeats the generator's rule), so a pixel tells which art, slice and cell
// was drawn.
#include <cstdlib>
#include <vector>

#include "base/os/exe.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "game/ui/controls/uictl.h"
#include "testsupport/archivefixture.h"
#include "testsupport/dx9pump.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

constexpr uint32_t W = 320, H = 240;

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

uint32_t Pixel(const std::vector<uint32_t>& back, float x, float y) {
    return back[(size_t)((int)H - 1 - (int)y) * W + (size_t)x] | 0xff000000u;
}

// The texture may be block-compressed: 5:6:5 end points within a step.
bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16}) {
        if (std::abs((int)(got >> shift & 0xff) - (int)(want >> shift & 0xff)) > 9)
            return false;
    }
    return true;
}

struct Probe {
    const char* what;
    float x, y;  // screen units, one a pixel, y up
    uint32_t art, cell;
};

TEST(UiCtlDx9Test, SkinsDrawTheirArtCells) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_uictl_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);

    IGrDeviceResetInterface();
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, W);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, H);
    IFrameCreateRoot();
    IFrameSetScreenMetrics({(float)W, (float)H}, 1.0f);
    FrameSetMouseFlags(1, 0, 0xFF);

    // The dialog (no title bar): its frame art covers the frame grown by
    // 3, 5, 3 and 12.
    const uint32_t dialog = FrameCreate(0, 0, 1, CtlDefDlgProc, nullptr, nullptr);
    FrameSubclass(dialog, UiCtlDlgProc, 0);
    FrameSetMouseFlags(dialog, 0, 0xFF);
    FrameSetRect(dialog, {20, 20}, {280, 190});
    const uint32_t button =
        FrameCreate(dialog, CTL_BTN_STYLE_NO_BOX | CTL_BTN_STYLE_DEFAULT, 1, UiCtlBtnProc, nullptr, nullptr);
    FrameSetRect(button, {20, 20}, {96, 48});
    const uint32_t check = FrameCreate(dialog, CTL_BTN_STYLE_CHECK, 2, UiCtlBtnProc, nullptr, nullptr);
    FrameSetRect(check, {150, 30}, {90, 30});
    const uint32_t tip = FrameCreate(dialog, 0, 3, UiCtlTipProc, nullptr, nullptr);
    FrameSetRect(tip, {20, 100}, {120, 60});
    FrameLayoutPass();

    // Screen rectangles: the frames' outer ones, the check box's client area.
    const FrameRect frame = FrameFromId(dialog)->geometry.frameRect;
    const FrameRect art = {frame.x0 - 3, frame.y0 - 5, frame.x1 + 3, frame.y1 + 12};
    const FrameRect faceArt = FrameFromId(button)->geometry.frameRect;
    const FrameRect box = FrameFromId(check)->geometry.clientRect;
    const FrameRect tipArt = FrameFromId(tip)->geometry.frameRect;
    const float boxMid = (box.y0 + box.y1) / 2;
    const Probe probes[] = {
        // The dialog's 128 x 128 sheet: borders of 42.7 units.
        {"dialog top-left", art.x0 + 8, art.y1 - 8, 134710, 0},
        {"dialog top", (art.x0 + art.x1) / 2, art.y1 - 8, 134710, 1},
        {"dialog bottom-right", art.x1 - 8, art.y0 + 8, 134710, 8},
        {"dialog left", art.x0 + 8, (art.y0 + art.y1) / 2, 134710, 3},
        {"dialog centre", (art.x0 + art.x1) / 2 + 10, art.y0 + 90, 134710, 4},
        // The default button's 32 x 32 face: borders of 10.7 units.
        {"button top-left", faceArt.x0 + 4, faceArt.y1 - 4, 134702, 0},
        {"button bottom", (faceArt.x0 + faceArt.x1) / 2, faceArt.y0 + 4, 134702, 7},
        {"button centre", (faceArt.x0 + faceArt.x1) / 2, (faceArt.y0 + faceArt.y1) / 2, 134702, 4},
        // The unchecked check box: image 0 of the list, 18 x 18 at the left.
        {"check box", box.x0 + 9, boxMid, 134699, 0},
        // The tip's 32 x 32 frame.
        {"tip top-right", tipArt.x1 - 4, tipArt.y1 - 4, 143005, 2},
        {"tip centre", (tipArt.x0 + tipArt.x1) / 2, (tipArt.y0 + tipArt.y1) / 2, 143005, 4},
    };

    // The art loads in the background: draw until the dialog's centre shows.
    std::vector<uint32_t> back;
    for (int frame = 0; frame < 200; ++frame) {
        back = Draw(device);
        if (Near(Pixel(back, probes[4].x, probes[4].y), vhtest::UiArtColour(134710, 4)) &&
            Near(Pixel(back, probes[8].x, probes[8].y), vhtest::UiArtColour(134699, 0)))
            break;
        ThreadSleep(10);
    }
    for (const Probe& p : probes) {
        const uint32_t got = Pixel(back, p.x, p.y);
        EXPECT_TRUE(Near(got, vhtest::UiArtColour(p.art, p.cell)))
            << p.what << " at " << p.x << "," << p.y << ": " << std::hex << got << " not "
            << vhtest::UiArtColour(p.art, p.cell);
    }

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
    archive.TearDown();
}

}  // namespace
