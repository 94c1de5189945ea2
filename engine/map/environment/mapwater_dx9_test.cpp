// The water disc drawn through the Direct3D 9 back end: with technique 0
// and the built-in one-colour pattern, seen from above under an
// orthographic view, it gives the image that
// tools/refs/gen_water_raster_reference.py computes, both in the device's target
// and on the screen under the window after the present; the programs of
// techniques 3 and 4 are accepted by the device and draw the disc.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_int.h"
#include "engine/map/environment/envdata.h"
#include "engine/map/environment/mapwater.h"
#include "testsupport/dx9pump.h"
#include "testsupport/dx9shown.h"
#include "testsupport/vh_test.h"

namespace {

#include "mapwater_raster_reference.inc"

constexpr uint32_t W = WATER_RASTER_W, H = WATER_RASTER_H;
constexpr uint32_t CAPS = 19, CAP_PROJECTED_TEXTURES = 0x80000;

// The pixels farther than 1 in a channel from the reference, open pixels
// (0) taking either colour; the first few described.
size_t Wrong(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, std::string* text) {
    size_t wrong = got.size() == want.size() ? 0 : 1;
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
        const uint32_t g = got[i], w = want[i];
        if (w == 0) {
            if ((g & 0xFFFFFF) != (WATER_RASTER_DISC & 0xFFFFFF) &&
                (g & 0xFFFFFF) != (WATER_RASTER_BACKGROUND & 0xFFFFFF))
                ++wrong;
            continue;
        }
        bool off = false;
        for (int s = 0; s < 24; s += 8)
            off |= std::abs(int((g >> s) & 0xFF) - int((w >> s) & 0xFF)) > 1;
        if (off && ++wrong <= 5 && text) {
            char line[96];
            std::snprintf(line, sizeof(line), "(%u, %u): 0x%08X, want 0x%08X\n", unsigned(i % W), unsigned(i / W),
                          g, w);
            *text += line;
        }
    }
    return wrong;
}

// One device for every test of the program (making a Direct3D device and
// its window under Wine takes seconds); each test sets the capabilities it
// wants from those the device reported.
class MapWaterDx9Test : public testing::Test {
protected:
    static void SetUpTestSuite() {
        IGrDeviceResetInterface();
        s_handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
        if (!s_handle)
            return;
        s_device = GrDeviceFromHandle(s_handle);
        GrDeviceSetDefault(s_device);
        GrDeviceSetMode(s_device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, 10, W);
        GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, 11, H);
        s_caps = GrDeviceGetMetric(s_device, CAPS);
    }
    static void TearDownTestSuite() {
        if (s_handle)
            HandleClose(s_handle);
        s_handle = nullptr;
        s_device = nullptr;
        vhtest::Dx9Shutdown();
        IGrDeviceResetInterface();
    }
    void SetUp() override {
        ASSERT_TRUE(s_handle) << "no Direct3D device";
        m_device = s_device;
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, CAPS, s_caps);
        MapWaterResetWaves();
    }
    // The orthographic view from above of the reference.
    static void View() {
        IGrTransformResetAll();
        const float x0 = WATER_RASTER_ORIGIN[0], y0 = WATER_RASTER_ORIGIN[1], s = WATER_RASTER_SCALE;
        const GrRect rect{x0, y0, x0 + s * float(W), y0 + s * float(H)};
        GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, &rect, 1000);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        const MathVec3 down{0, 0, 500};
        GrTransformTranslate(GR_TRANSFORM_VIEW, &down);
    }
    // One update of a still water at the reference's level and extent.
    static void Update(MapWater* water, float v6, float v7) {
        float p[15] = {};
        p[0] = WATER_RASTER_LEVEL;
        p[1] = WATER_RASTER_EXTENT;
        p[2 + 1] = 1.0f;
        p[2 + 4] = 1.0f;
        p[2 + 6] = v6;
        p[2 + 7] = v7;
        p[2 + 8] = 1.0f;
        p[11] = 1.0f;
        const uint32_t color1 = 0x80204060, color2 = 0x40FFFFFF;
        std::memcpy(&p[13], &color1, 4);
        std::memcpy(&p[14], &color2, 4);
        const uint8_t sun[3] = {255, 255, 255};
        uint32_t needed = 0;
        MapWaterUpdate(water, 0.02f, {0, 0, 0}, {0.3f, 0.4f, 0.866f}, sun, p, &needed);
    }
    std::vector<uint32_t> Draw(HGrModel model) {
        const GrColor background = {WATER_RASTER_BACKGROUND};
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &background);
        View();
        GrModelAttachView(model);
        GrDeviceDrawModels(m_device, 1, &model, 0);
        std::vector<uint32_t> back(W * H);
        const uint32_t dims[2] = {W, H};
        GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, dims, back.data());
        GrDeviceEndFrame(m_device);
        vhtest::Dx9PumpMessages();
        return back;
    }

    static inline HGrDevice s_handle = nullptr;
    static inline GrDevice* s_device = nullptr;
    static inline uint32_t s_caps = 0;
    GrDevice* m_device = nullptr;
};

TEST_F(MapWaterDx9Test, TechniqueZeroDiscMatchesTheReference) {
    const std::vector<uint32_t> want =
        vhtest::DecodePixelRuns(WATER_RASTER_RUNS, sizeof(WATER_RASTER_RUNS) / sizeof(uint32_t));
    ASSERT_EQ(want.size(), size_t(W) * H);
    // A device without projected textures gets technique 0 only.
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, CAPS, s_caps & ~CAP_PROJECTED_TEXTURES);
    MapWater* water = MapWaterImport(0, nullptr, nullptr);
    View();
    Update(water, 0, 0);
    MapWaterInfo info;
    MapWaterGetInfo(water, &info);
    ASSERT_EQ(info.technique, 0u);
    ASSERT_TRUE(info.model);
    vhtest::ExpectInTargetAndOnScreen(
        GrDeviceGetWindow(m_device), W, H, [&] { return Draw(info.model); },
        [&](const std::vector<uint32_t>& got, std::string* text) { return Wrong(got, want, text); });
    MapWaterDestroy(water);
}

// Techniques 3 and 4 on this device: the material files are accepted (the
// technique stays) and the disc is drawn over the inside of the circle and
// nowhere outside it.
TEST_F(MapWaterDx9Test, ProgramTechniquesAreAcceptedAndDraw) {
    for (const float v7 : {0.0f, 1.0f}) {
        const uint32_t technique = v7 != 0 ? 4 : 3;
        SCOPED_TRACE(technique);
        MapWater* water = MapWaterImport(0, nullptr, nullptr);
        View();
        Update(water, 0.5f, v7);
        MapWaterInfo info;
        MapWaterGetInfo(water, &info);
        ASSERT_EQ(info.technique, technique);
        EXPECT_EQ(info.capable[technique], 1u);
        ASSERT_TRUE(info.model);
        // This back end takes no program materials: the material files.
        ASSERT_TRUE(info.material);
        EXPECT_TRUE(IGrMaterialFromHandle(info.material)->m_shader->IsBinary());
        const std::vector<uint32_t> got = Draw(info.model);
        size_t inside = 0, drawn = 0, outsideDrawn = 0;
        for (uint32_t j = 0; j < H; ++j)
            for (uint32_t i = 0; i < W; ++i) {
                const float x = WATER_RASTER_ORIGIN[0] + WATER_RASTER_SCALE * float(i);
                const float y = WATER_RASTER_ORIGIN[1] + WATER_RASTER_SCALE * float(H - j);
                const float r = std::sqrt(x * x + y * y);
                const bool changed = (got[j * W + i] & 0xFFFFFF) != (WATER_RASTER_BACKGROUND & 0xFFFFFF);
                if (r < WATER_RASTER_EXTENT * 0.98f) {
                    ++inside;
                    drawn += changed;
                } else if (r > WATER_RASTER_EXTENT + 2) {
                    outsideDrawn += changed;
                }
            }
        EXPECT_GT(inside, 5000u);
        EXPECT_EQ(drawn, inside);
        EXPECT_EQ(outsideDrawn, 0u);
        MapWaterDestroy(water);
    }
}

}  // namespace
