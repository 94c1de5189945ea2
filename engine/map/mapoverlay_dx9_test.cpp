// Disc overlays drawn through the Direct3D 9 back end on the default map's
// flat terrain, seen from above under an orthographic view: the overlay's
// geometry (the terrain triangles under the disc) with a one-colour texture
// gives the image that tools/refs/gen_overlay_raster_reference.py computes with
// its own triangulation and choice of triangles, within 1 per channel, both
// in the device's target and on the screen under the window after the
// present. Two scenes: every chunk at full resolution with a layer that
// ignores the overlay's colour; the camera far off, the disc over a chunk
// refined toward its finer neighbour (cells cut by both diagonals and larger
// triangles), with a layer that takes the colour through its second
// operation (tinted and half see-through).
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
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/terrainchunk.h"
#include "testsupport/dx9device.h"
#include "testsupport/dx9pump.h"
#include "testsupport/dx9shown.h"
#include "testsupport/vh_test.h"

namespace {

struct OverlayRasterScene {
    const char* name;
    float eye[2];
    float centre[2];
    float radius;
    float origin[2];
    uint32_t layerFlags;
    uint8_t colour[4];  // r, g, b, a
    uint32_t triangles;
    const uint32_t* runs;
    size_t runCount;
};

#include "mapoverlay_raster_reference.inc"

constexpr uint32_t W = OVERLAY_RASTER_W, H = OVERLAY_RASTER_H;

// The pixels farther than 1 in a channel from the reference, the first few
// described.
size_t Wrong(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, std::string* text) {
    return vhtest::PixelsOffBy(got, want, W, 1, text);
}

TEST(MapOverlayDx9Test, DiscsOnTheTerrainMatchTheReference) {
    // The reference's full-resolution distance is that of texture quality 1.
    const int32_t quality = TerrainGetPref(TERRAIN_PREF_TEXTURE_QUALITY);
    TerrainSetPref(TERRAIN_PREF_TEXTURE_QUALITY, 1);
    TerrainSetLodScale(nullptr, 1.0f);

    HGrDevice handle = vhtest::Dx9OpenWindowedDevice(W, H);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    void* window = GrDeviceGetWindow(device);
    ASSERT_TRUE(window);

    ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
    Terrain* terrain = MapGetData()->terrain;
    ASSERT_TRUE(terrain);
    // The reference's terrain: four chunks over (-3072, -3072) .. (3072, 3072).
    EXPECT_EQ(terrain->rect.x0, -3072.0f);
    EXPECT_EQ(terrain->rect.y1, 3072.0f);
    ASSERT_EQ(terrain->gridDims.x, 2u);
    ASSERT_EQ(terrain->gridDims.y, 2u);

    const GrColor one = {OVERLAY_RASTER_TEXTURE};
    HGrTexture texture = GrBuildTextureColor(&one);
    ASSERT_TRUE(texture);
    for (const OverlayRasterScene& scene : OVERLAY_RASTER_SCENES) {
        SCOPED_TRACE(scene.name);
        const std::vector<uint32_t> want = vhtest::DecodePixelRuns(scene.runs, scene.runCount);
        ASSERT_EQ(want.size(), (size_t)W * H);
        const float ex = scene.eye[0], ey = scene.eye[1];
        TerrainUpdate(terrain, {ex, ey, -600}, {ex, ey + 100, -500}, 3000000);
        TerrainRunAllTasks(terrain);
        // Every chunk built and triangulated; full resolution only where
        // the reference has it (the refined scene's camera chunk alone).
        for (uint32_t cy = 0; cy < 2; ++cy)
            for (uint32_t cx = 0; cx < 2; ++cx) {
                TerrainChunk* chunk = TerrainChunkGet(&terrain->work->chunkMgr, {cx, cy});
                ASSERT_TRUE(chunk);
                EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_NOT_READY));
                EXPECT_EQ(chunk->band == 0, std::string(scene.name) == "FULL" || (cx == 0 && cy == 0));
            }

        const uint32_t layerFlags = scene.layerFlags;
        HMapOverlay overlay = MapOverlayCreateScaled(scene.radius, 1, &texture, &layerFlags);
        MapOverlaySetRgba(overlay, scene.colour);
        MapOverlaySetPosition(overlay, PathPoint{scene.centre[0], scene.centre[1], 0, nullptr}, MathVec2{1, 0});
        TArray<HGrModel> models;
        MapOverlaysRender(&MapGetData()->overlays, &models);
        ASSERT_EQ(models.Count(), 1u);
        HGrModel model = models[0];
        const auto draw = [&]() -> std::vector<uint32_t> {
            const GrColor background = {OVERLAY_RASTER_BACKGROUND};
            GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &background);
            IGrTransformResetAll();
            const float x0 = scene.origin[0], y0 = scene.origin[1], s = OVERLAY_RASTER_SCALE;
            const GrRect view{x0, y0, x0 + s * float(W), y0 + s * float(H)};
            GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, &view, 1000);
            // The ground (and the overlay half a unit above it) well inside
            // the depth range.
            GrTransformSetIdentity(GR_TRANSFORM_VIEW);
            const MathVec3 down{0, 0, 500};
            GrTransformTranslate(GR_TRANSFORM_VIEW, &down);
            GrModelAttachView(model);
            GrDeviceDrawModels(device, 1, &model, 0);
            return vhtest::Dx9ReadTargetAndEndFrame(device, W, H);
        };

        vhtest::ExpectInTargetAndOnScreen(window, W, H, draw, [&](const std::vector<uint32_t>& got, std::string* text) {
            return Wrong(got, want, text);
        });
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        HandleClose(overlay);
    }

    HandleClose(texture);
    MapDestroy();
    vhtest::Dx9CloseDevice(handle);
    TerrainSetPref(TERRAIN_PREF_TEXTURE_QUALITY, quality);
}

}  // namespace
