// A disc overlay drawn through the Direct3D 9 back end: on the default map's
// flat terrain, the overlay's geometry (the terrain triangles under the disc) with a
// one-colour texture, seen from above under an orthographic view, gives the
// image that tools/gen_overlay_raster_reference.py computes with its own
// choice of triangles, within 1 per channel, both in the device's target and
// on the screen under the window after the present.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_int.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/terrain/terrainchunk.h"
#include "testsupport/dx9pump.h"
#include "testsupport/vh_test.h"

namespace {

#include "mapoverlay_raster_reference.inc"

constexpr uint32_t W = OVERLAY_RASTER_W, H = OVERLAY_RASTER_H;

std::vector<uint32_t> Expected() {
    return vhtest::DecodePixelRuns(OVERLAY_RASTER_RUNS, sizeof(OVERLAY_RASTER_RUNS) / sizeof(uint32_t));
}

// The pixels farther than 1 in a channel from the reference, the first few
// described.
size_t Wrong(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, std::string* text) {
    return vhtest::PixelsOffBy(got, want, W, 1, text);
}

TEST(MapOverlayDx9Test, ADiscOnTheTerrainMatchesTheReference) {
    const std::vector<uint32_t> want = Expected();
    ASSERT_EQ(want.size(), (size_t)W * H);

    IGrDeviceResetInterface();
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, W);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, H);

    ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
    Terrain* terrain = MapGetData()->terrain;
    ASSERT_TRUE(terrain);
    // The reference's cells start at multiples of 96 from world 0.
    EXPECT_EQ(std::fmod(terrain->rect.x0, 96.0f), 0.0f);
    EXPECT_EQ(std::fmod(terrain->rect.y1, 96.0f), 0.0f);
    // The camera over the disc.
    const float cx = OVERLAY_RASTER_CENTRE[0], cy = OVERLAY_RASTER_CENTRE[1];
    TerrainUpdate(terrain, {cx, cy, -600}, {cx, cy + 100, -500}, 3000000);
    TerrainRunAllTasks(terrain);

    const GrColor one = {OVERLAY_RASTER_TEXTURE};
    HGrTexture texture = GrBuildTextureColor(&one);
    ASSERT_TRUE(texture);
    HMapOverlay overlay = MapOverlayCreateScaled(OVERLAY_RASTER_RADIUS, 1, &texture, nullptr);
    HandleClose(texture);
    MapOverlaySetRgba(overlay, OVERLAY_RASTER_COLOUR);
    MapOverlaySetPosition(overlay, PathPoint{cx, cy, 0, nullptr}, MathVec2{1, 0});
    TArray<HGrModel> models;
    MapOverlaysRender(&MapGetData()->overlays, &models);
    ASSERT_EQ(models.Count(), 1u);
    HGrModel model = models[0];
    const auto draw = [&]() -> std::vector<uint32_t> {
        const GrColor background = {OVERLAY_RASTER_BACKGROUND};
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &background);
        IGrTransformResetAll();
        const float x0 = OVERLAY_RASTER_ORIGIN[0], y0 = OVERLAY_RASTER_ORIGIN[1], s = OVERLAY_RASTER_SCALE;
        const GrRect view{x0, y0, x0 + s * float(W), y0 + s * float(H)};
        GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, &view, 1000);
        // The ground (and the overlay half a unit above it) well inside the
        // depth range.
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        const MathVec3 down{0, 0, 500};
        GrTransformTranslate(GR_TRANSFORM_VIEW, &down);
        GrModelAttachView(model);
        GrDeviceDrawModels(device, 1, &model, 0);
        std::vector<uint32_t> back(W * H);
        const uint32_t dims[2] = {W, H};
        GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, dims, back.data());
        GrDeviceEndFrame(device);
        vhtest::Dx9PumpMessages();
        return back;
    };

    {
        SCOPED_TRACE("the device's target");
        std::string text;
        EXPECT_EQ(Wrong(draw(), want, &text), 0u) << text;
    }
    void* window = GrDeviceGetWindow(device);
    ASSERT_TRUE(window);
    uint32_t shownW = 0, shownH = 0;
    std::string unused;
    const std::vector<uint32_t> shown = vhtest::PresentUntilShown(
        window, [&] { draw(); },
        [&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
            return w == W && h == H && Wrong(pixels, want, &unused) == 0;
        },
        &shownW, &shownH);
    ASSERT_EQ(shownW, W);
    ASSERT_EQ(shownH, H);
    {
        SCOPED_TRACE("the screen under the window");
        std::string text;
        EXPECT_EQ(Wrong(shown, want, &text), 0u) << text;
    }

    for (unsigned i = 0; i < models.Count(); ++i)
        HandleClose(models[i]);
    HandleClose(overlay);
    MapDestroy();
    HandleClose(handle);
    vhtest::Dx9Shutdown();
    IGrDeviceResetInterface();
}

}  // namespace
