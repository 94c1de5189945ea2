// Buttons without skins drawn through Direct3D 9: their flat default faces,
// read back from the device's target before the present and from the
// screen under the window after it.
#include <functional>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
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
};

TEST(CtlDx9Test, UnskinnedFacesReadBack) {
    IGrDeviceResetInterface();
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, W);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, H);

    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({(float)W, (float)H}, 1.0f);
    FrameSetMouseFlags(1, 0, 0xFF);
    const uint32_t dialog = FrameCreate(0, 0, 1, CtlDefDlgProc, nullptr, nullptr);
    FrameSetMouseFlags(dialog, 0, 0xFF);
    FrameSetRect(dialog, {0, 0}, {(float)W, (float)H});
    const Face faces[] = {
        {"push button", {20, 20, 100, 60}, 0xff404040},
        {"hovered push button", {120, 20, 200, 60}, 0xff808080},
        {"checked check box", {220, 20, 300, 60}, 0xff8080ff},
    };
    uint32_t ids[3];
    for (uint32_t i = 0; i < 3; ++i) {
        const FrameRect& r = faces[i].rect;
        ids[i] = FrameCreate(dialog, i == 2 ? (uint32_t)CTL_BTN_STYLE_CHECK : 0u, i, CtlBtnProc, nullptr, nullptr);
        FrameSetRect(ids[i], {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
    }
    CtlBtnSetChecked(ids[2], 1);
    FrameLayoutPass();
    // The pointer rests on the second button.
    uint32_t consumed = 0;
    const EventMouse move = {BUTTONS, 0, 160.0f / W, 40.0f / H, 0, 0};
    EventHdr hdr = {0, EVENT_MOUSE_MOVE, sizeof(move), &consumed, nullptr};
    IFrameMouseOnEvent(&hdr, &move);
    ASSERT_TRUE(FrameIsMouseOver(ids[1]));

    const GrColor black = {0xff000000};
    std::vector<uint32_t> back(W * H);
    const uint32_t dims[2] = {W, H};
    // One frame: drawn, read back from the target before the present, and
    // presented.
    const auto drawFrame = [&] {
        GrDeviceClear(device, GR_CLEAR_COLOR, &black);
        IFrameContentUpdate(0);
        IFrameRenderDraw(0);
        GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, dims, back.data());
        GrDeviceEndFrame(device);
        vhtest::Dx9PumpMessages();
    };
    // The pixels of a face that do not show its colour: every pixel of the
    // face inset by 1, leaving out one more row and column on each side for
    // the pixel snapping. The flat colour comes from a one-colour DXT1
    // texture, whose 5:6:5 end points hold 0x80 and 0xff exactly but 0x40
    // only within one step: that face may read one below in each channel.
    // pixelAt(x, y) takes frame units (y up, from the bottom row); the
    // target and the screen give the top row first.
    struct FaceCheck {
        uint32_t wrong = 0, first = 0, pixels = 0;
    };
    const auto checkFace = [](const Face& f, const std::function<uint32_t(int, int)>& pixelAt) {
        const uint32_t slack = f.argb == 0xff404040u ? 1 : 0;
        FaceCheck check;
        for (int y = (int)f.rect.y0 + 2; y < (int)f.rect.y1 - 2; ++y) {
            for (int x = (int)f.rect.x0 + 2; x < (int)f.rect.x1 - 2; ++x) {
                const uint32_t got = pixelAt(x, y) | 0xff000000u;
                bool ok = true;
                for (int shift : {0, 8, 16}) {
                    const int want = (int)(f.argb >> shift & 0xff), have = (int)(got >> shift & 0xff);
                    ok = ok && have <= want && want - have <= (int)slack;
                }
                if (!ok && !check.wrong++)
                    check.first = got;
                ++check.pixels;
            }
        }
        return check;
    };
    const auto backAt = [&](int x, int y) { return back[(size_t)((int)H - 1 - y) * W + (size_t)x]; };

    drawFrame();
    for (const Face& f : faces) {
        SCOPED_TRACE(f.what);
        const FaceCheck check = checkFace(f, backAt);
        EXPECT_EQ(check.pixels, (uint32_t)((f.rect.x1 - f.rect.x0 - 4) * (f.rect.y1 - f.rect.y0 - 4)));
        EXPECT_EQ(check.wrong, 0u) << std::hex << check.first;
        // The frame's own edge is outside the inset face: the cleared colour.
        EXPECT_EQ(backAt((int)f.rect.x0, (int)f.rect.y0) | 0xff000000u, 0xff000000u);
    }

    // And where a player sees them: the screen under the window's client
    // area after the present.
    void* window = GrDeviceGetWindow(device);
    ASSERT_TRUE(window);
    const auto screenFaces = [&](const std::vector<uint32_t>& shown, uint32_t w, uint32_t h) {
        if (w != W || h != H)
            return false;
        const auto shownAt = [&](int x, int y) { return shown[(size_t)((int)H - 1 - y) * W + (size_t)x]; };
        for (const Face& f : faces) {
            if (checkFace(f, shownAt).wrong || (shownAt((int)f.rect.x0, (int)f.rect.y0) & 0xffffffu) != 0)
                return false;
        }
        return true;
    };
    uint32_t shownW = 0, shownH = 0;
    const std::vector<uint32_t> shown = vhtest::PresentUntilShown(window, drawFrame, screenFaces, &shownW, &shownH);
    ASSERT_EQ(shownW, W);
    ASSERT_EQ(shownH, H);
    ASSERT_EQ(shown.size(), (size_t)W * H);
    const auto shownAt = [&](int x, int y) { return shown[(size_t)((int)H - 1 - y) * W + (size_t)x]; };
    for (const Face& f : faces) {
        SCOPED_TRACE(f.what);
        const FaceCheck check = checkFace(f, shownAt);
        EXPECT_EQ(check.wrong, 0u) << "the window shows " << std::hex << check.first;
        EXPECT_EQ(shownAt((int)f.rect.x0, (int)f.rect.y0) & 0xffffffu, 0u) << "the frame's edge";
    }
    // The presented frames still read back the same before their present.
    for (const Face& f : faces)
        EXPECT_EQ(checkFace(f, backAt).wrong, 0u) << f.what;

    IFrameDestroy(root);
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

}  // namespace
