/*
 * Runs UiScreenshotSave on a real Direct3D 9 device and checks the file it writes, first the BMP
 * header and then each pixel against the colour the frame was cleared to. The device interface and
 * the parameters are global, so the test resets both before and after.
 */
#include "game/ui/uiscreenshot.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dx9_int.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "game/param/param.h"
#include "game/param/param_int.h"
#include "game/ui/uiscreenshot_test.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

using uitest::Le32;
using uitest::ReadWritten;

// The real Direct3D 9 back end: a cleared frame read back and written as
// BMP holds the colour in every pixel.
TEST(UiScreenshotDx9Test, AClearedFrameIsSavedAsBmpExactly) {
    constexpr uint32_t W = 64, H = 48;
    vhtest::TempDir dir(L"vh_uiscreenshot_dx9");
    IGrDeviceResetInterface();
    IParamReset();
    ParamSetFlag(PARAM_FLAG_BMP, 1);
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, W);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, H);
    const GrColor color{0xFF336699};
    GrDeviceClear(device, GR_CLEAR_COLOR, &color);
    wchar_t path[260];
    StrCopy(path, dir.At(L"shot.jpg").c_str(), 260);
    // Saved after the clear and before the frame ends, with a .jpg name that the bmp flag turns
    // into .bmp.
    const bool saved = UiScreenshotSave(path, 260);
    GrDeviceEndFrame(device);
    HandleClose(handle);
    MSG msg;
    // Empties the thread's message queue, so that nothing left in it reaches a later test.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    DxShutdown();
    IGrDeviceResetInterface();
    IParamReset();

    // The results are checked only after the tear-down, because a failed ASSERT leaves the
    // function at once.
    ASSERT_TRUE(saved);
    EXPECT_EQ(std::wstring(path), dir.At(L"shot.bmp"));
    const std::vector<uint8_t> bytes = ReadWritten(path);
    ASSERT_GE(bytes.size(), 54u);
    const uint32_t offset = Le32(bytes, 10);
    EXPECT_EQ(Le32(bytes, 18), W);
    EXPECT_EQ(Le32(bytes, 22), H);  // bottom-up rows
    EXPECT_EQ(bytes[28] | bytes[29] << 8, 24);
    EXPECT_EQ(Le32(bytes, 30), 0u);  // no compression
    // BMP rows are padded to a multiple of four bytes: 64 * 3 = 192 needs no padding.
    const uint32_t pitch = (W * 3 + 3) & ~3u;
    ASSERT_GE(bytes.size(), offset + size_t(pitch) * H);
    size_t wrong = 0;
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const uint8_t* bgr = &bytes[offset + size_t(y) * pitch + x * 3];
            // BMP stores blue first, so 0xFF336699 lies in the file as 99 66 33. Counting the
            // misses gives one failure instead of up to 3072.
            wrong += bgr[0] != 0x99 || bgr[1] != 0x66 || bgr[2] != 0x33;
        }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
