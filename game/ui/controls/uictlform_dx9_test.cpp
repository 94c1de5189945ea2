// The group header placed by the form file of the placeholder content
// (tools/content/make_ui_art.py writes it as archive file 96337) and a hint frame,
// drawn through Direct3D 9 and read back: the toggle and the name stand
// where the form puts them, and the hint shows its frame art.
#include <vector>

#include "base/os/exe.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/controls/uictlhint.h"
#include "testsupport/archivefixture.h"
#include "testsupport/dx9pump.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

namespace {

// Checks form placement and hint art with a real device. The test packs the art into an archive,
// loads the form file, makes a header and a hint and compares the header's child rectangles with
// the form. It then draws repeatedly until the middle of the hint shows the expected colour. The
// helpers draw a frame, pick a pixel from it and compare colours. Set-up and teardown follow a
// fixed order, because the frame system and the device keep global state.
constexpr uint32_t UICTLFORMDX9_W = 320, H = 240;

// Content is updated before drawing, and the pixels are read before the frame is ended. Pumping
// messages afterwards keeps the window responsive while the test loops.
std::vector<uint32_t> Uictlformdx9Draw(GrDevice* device) {
    const GrColor black = {0xff000000};
    GrDeviceClear(device, GR_CLEAR_COLOR, &black);
    IFrameContentUpdate(0);
    IFrameRenderDraw(0);
    std::vector<uint32_t> back(UICTLFORMDX9_W * H);
    const uint32_t dims[2] = {UICTLFORMDX9_W, H};
    GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, dims, back.data());
    GrDeviceEndFrame(device);
    vhtest::Dx9PumpMessages();
    return back;
}

// Frame coordinates count y from the bottom, the rows read back from the top. The point (100, 130)
// is in row 240 - 1 - 130 = 109, at index 109 * 320 + 100 = 34980. Alpha is forced to opaque. The
// point must lie inside the picture, as nothing is clamped.
uint32_t Uictlformdx9Pixel(const std::vector<uint32_t>& back, float x, float y) {
    return back[(size_t)((int)H - 1 - (int)y) * UICTLFORMDX9_W + (size_t)x] | 0xff000000u;
}

// Allows a difference of 8 in each of the three colour channels and ignores alpha: 0x80 against
// 0x88 passes, against 0x89 fails.
bool Uictlformdx9Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16}) {
        const int a = (int)((got >> shift) & 0xff), b = (int)((want >> shift) & 0xff);
        if (a - b > 8 || b - a > 8)
            return false;
    }
    return true;
}

TEST(UiCtlFormDx9Test, GroupHeaderFollowsTheFormFile) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_uictl_form_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    wchar_t forms[3];
    FileIdToPath(96337, forms);
    // The forms come out of the archive, so the art must be packed before this, and they are
    // loaded before the header that they place is made.
    FrameLoadForms(forms);

    IGrDeviceResetInterface();
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, UICTLFORMDX9_W);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, H);
    IFrameCreateRoot();
    IFrameSetScreenMetrics({(float)UICTLFORMDX9_W, (float)H}, 1.0f);
    FrameSetMouseFlags(1, 0, 0xFF);

    // No name: the game text is not started in this program.
    const uint32_t header = FrameCreate(0, 0, 1, UiCtlGroupHeaderProc, nullptr, nullptr);
    FrameSetRect(header, {20, 20}, {200, 20});
    const uint32_t hint = FrameCreate(0, 0, 2, CtlDefDlgProc, nullptr, nullptr);
    FrameSubclass(hint, UiCtlHintProc, 0);
    FrameSetRect(hint, {20, 80}, {160, 100});
    // Places the children; the rectangles compared below are read after it.
    FrameLayoutPass();

    // The form: the toggle 2 in from the left and the top, 16 x 16.
    const uint32_t open = FrameGetChild(header, UI_CTL_GROUP_HEADER_CHILD_OPEN);
    ASSERT_NE(open, 0u);
    const FrameRect toggle = FrameFromId(open)->geometry.frameRect;
    // The header spans 20 to 220 across and 20 to 40 upward. Two in from the left gives 22, two
    // down from the top gives 38, and a side of 16 puts the other edges at 38 and 22.
    EXPECT_FLOAT_EQ(toggle.x0, 22);
    EXPECT_FLOAT_EQ(toggle.x1, 38);
    EXPECT_FLOAT_EQ(toggle.y1, 38);
    EXPECT_FLOAT_EQ(toggle.y0, 22);
    const FrameRect nameRect = FrameFromId(FrameGetChild(header, UI_CTL_GROUP_HEADER_CHILD_NAME))->geometry.frameRect;
    EXPECT_FLOAT_EQ(nameRect.x0, 42);

    const FrameRect hintRect = FrameFromId(hint)->geometry.frameRect;
    const float hx = (hintRect.x0 + hintRect.x1) / 2, hy = (hintRect.y0 + hintRect.y1) / 2;
    std::vector<uint32_t> back;
    // The art may not show in the first frames, so the test draws up to 200 times with 10 ms
    // between, about two seconds of waiting. It stops at the first match, and the last picture
    // drawn is the one judged below.
    for (int frame = 0; frame < 200; ++frame) {
        back = Uictlformdx9Draw(device);
        if (Uictlformdx9Near(Uictlformdx9Pixel(back, hx, hy), vhtest::UiArtColour(151817, 4)))
            break;
        ThreadSleep(10);
    }
    EXPECT_TRUE(Uictlformdx9Near(Uictlformdx9Pixel(back, hx, hy), vhtest::UiArtColour(151817, 4))) << std::hex << Uictlformdx9Pixel(back, hx, hy);

    // Frames, cached art and fonts are released while the device still exists; the archive goes
    // last.
    IFrameDestroy(FrameFromId(1));
    IFrameContentUpdate(0);
    IFrameFreeArtCache();
    FrameFlushFonts();
    IFrameRecycleIds();
    IFrameResetIds();
    IFrameKeyReset();
    IFrameMouseReset();
    IFrameFormReset();
    HandleClose(handle);
    vhtest::Dx9Shutdown();
    IGrDeviceResetInterface();
    archive.TearDown();
}

}  // namespace
