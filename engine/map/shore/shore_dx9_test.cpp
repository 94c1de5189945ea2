// A shore strip drawn through the Direct3D 9 back end: the strip builder's
// geometry of a three-point open chain with the shore's plain material over
// a white texture, under an orthographic view of the screen in pixels, gives
// the image that tools/refs/gen_shore_raster_reference.py computes, within 1 per
// channel where the runtime interpolates the edge alpha, both in the
// device's target and on the screen under the window after the present.
// The same strip with the wave material, which the device must accept, is
// also tinted and faded by the submodel colour the wave animation sets.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_int.h"
#include "engine/map/shore/shore.h"
#include "testsupport/dx9device.h"
#include "testsupport/dx9pump.h"
#include "testsupport/dx9shown.h"
#include "testsupport/vh_test.h"

namespace {

#include "engine/map/shore/shore_raster_reference.inc"

constexpr uint32_t W = SHORE_RASTER_W, H = SHORE_RASTER_H;

std::vector<uint32_t> Expected(const uint32_t* runs, size_t words) {
    return vhtest::DecodePixelRuns(runs, words);
}

// The pixels farther than 1 in a channel from the reference, the first few
// described.
size_t Wrong(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, std::string* text) {
    return vhtest::PixelsOffBy(got, want, W, 1, text);
}

TEST(ShoreDx9Test, AStripOverAFlatBackgroundMatchesTheReference) {
    struct Case {
        const char* name;
        bool wave;  // the wave material with the submodel colour, else the plain one
        const uint32_t* runs;
        size_t words;
    };
    const Case cases[] = {
        {"plain", false, SHORE_RASTER_RUNS, sizeof(SHORE_RASTER_RUNS) / sizeof(uint32_t)},
        {"wave", true, SHORE_RASTER_WAVE_RUNS, sizeof(SHORE_RASTER_WAVE_RUNS) / sizeof(uint32_t)},
    };

    HGrDevice handle = vhtest::Dx9OpenWindowedDevice(W, H);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);

    // The strip of the cell that holds the whole chain.
    TArray<ShoreVertex> vertices;
    TArray<uint16_t> indices;
    const ShoreStripInput in{0.0f, 0.0f, 3072.0f, 3072.0f, 3, SHORE_RASTER_POINTS, SHORE_RASTER_HEIGHT, false,
                             SHORE_RASTER_TEXTURE[0], SHORE_RASTER_TEXTURE[1], SHORE_RASTER_EDGE_ALPHA};
    ASSERT_TRUE(ShoreBuildStripGeometry(in, &vertices, &indices));
    ASSERT_EQ(vertices.Count(), 6u);
    ASSERT_EQ(indices.Count(), 12u);
    const GrColor white = {0xFFFFFFFF};
    HGrTexture texture = GrBuildTextureColor(&white);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> want = Expected(c.runs, c.words);
        ASSERT_EQ(want.size(), (size_t)W * H);
        HGrGeoset geoset =
            GrGeosetCreate(vertices.Count(), 0x109, vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
        ASSERT_TRUE(geoset);
        HGrMaterial material;
        if (c.wave) {
            material = ShoreCreateWaveMaterial(texture);
            ASSERT_TRUE(material);
            EXPECT_TRUE(GrDeviceValidateMaterial(device, material));
        } else {
            const uint32_t op = 7, layerFlags = 0x2962;
            material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 64, 6);
            ASSERT_TRUE(material);
        }
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        ASSERT_TRUE(model);
        HandleClose(geoset);
        HandleClose(material);
        // The plain material takes no submodel colour: the tint shows only
        // through the wave material.
        const GrColor tint = {SHORE_RASTER_WAVE_COLOR};
        GrModelSetSubmodelColor(model, 0, &tint);

        const auto draw = [&]() {
            return vhtest::Dx9DrawModelOnScreenPixels(device, model, W, H, SHORE_RASTER_BACKGROUND);
        };

        vhtest::ExpectInTargetAndOnScreen(GrDeviceGetWindow(device), W, H, draw,
                                          [&](const std::vector<uint32_t>& got, std::string* text) {
                                              return Wrong(got, want, text);
                                          });
        HandleClose(model);
    }

    HandleClose(texture);
    vhtest::Dx9CloseDevice(handle);
}

}  // namespace
