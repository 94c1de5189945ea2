/*
 * Checks the loading screen's read-back against a real Direct3D 9 device: a window-mode frame is
 * cleared to one colour, read back and scaled, and both the texture sides and the pixels are
 * compared. Each size gets a fresh device, shut down before the next.
 */
#include "game/ui/loading/loading.h"

#include <windows.h>

#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/dx9/dx9_int.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "game/ui/loading/loading_int.h"
#include "testsupport/vh_test.h"

namespace {

// The real Direct3D 9 back end: the drawn frame is read back and scaled to
// a texture of power-of-two sides, the picture's colour kept.
TEST(LoadingScreenDx9Test, TheFrameIsReadBackAndScaledToPowersOfTwo) {
    // One size that grows on both sides, one that is already a power of two, and one with unequal
    // growth.
    const struct {
        uint32_t width, height, texWidth, texHeight;
    } cases[] = {{600, 300, 1024, 512}, {256, 128, 256, 128}, {100, 36, 128, 64}};
    for (const auto& c : cases) {
        IGrDeviceResetInterface();
        HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
        ASSERT_TRUE(handle);
        GrDevice* device = GrDeviceFromHandle(handle);
        GrDeviceSetDefault(device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, c.width);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, c.height);
        const GrColor color{0xFF336699};
        GrDeviceClear(device, GR_CLEAR_COLOR, &color);
        std::vector<uint32_t> pixels;
        uint32_t dims[2] = {};
        // Read before the frame ends, while the cleared colour is still in it.
        HGrTexture texture = ILoadingReadBack(c.width, c.height, dims, &pixels);
        GrDeviceEndFrame(device);
        if (texture)
            HandleClose(texture);
        HandleClose(handle);
        MSG msg;
        // Drains messages left by the device's window so that they do not reach the next case.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        DxShutdown();
        IGrDeviceResetInterface();

        EXPECT_TRUE(texture) << c.width;
        EXPECT_EQ(dims[0], c.texWidth);
        EXPECT_EQ(dims[1], c.texHeight);
        ASSERT_EQ(pixels.size(), size_t(c.texWidth) * c.texHeight);
        size_t wrong = 0;
        // Alpha is masked off; only the colour has to survive the scaling.
        for (uint32_t p : pixels)
            wrong += (p & 0xFFFFFF) != 0x336699;
        EXPECT_EQ(wrong, 0u) << c.width << " x " << c.height;
    }
}

}  // namespace
