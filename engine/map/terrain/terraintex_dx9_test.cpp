// A near chunk's material drawn through the Direct3D 9 back end: four cells
// of three atlas layers and a light texture, with the embedded lit-blend
// material that the terrain chooses for a device without pixel programs,
// under an orthographic view of the screen in pixels. The inside of each
// cell shows the blended and lit colour that
// tools/gen_terrain_pixel_reference.py computes (within 2 per channel), in
// the device's target and on the screen under the window after the present.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_int.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/terrain/terrain_int.h"
#include "testsupport/dx9pump.h"
#include "testsupport/vh_test.h"

namespace {

#include "engine/map/terrain/terrain_pixel_reference.inc"

constexpr uint32_t W = 128, H = 128, QUAD = 64;
constexpr uint32_t ATLAS = 64, LIGHT = 32, CELL = 16;
constexpr uint32_t FLOATS = 14;  // position, normal, four coordinate sets
constexpr uint32_t FORMAT = 0xF05;

HGrTexture CellTexture(uint32_t side, const uint32_t* cells, uint32_t across) {
    const uint32_t dims[2] = {side, side};
    void* levels[1] = {};
    void* block = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, levels);
    uint32_t* texels = static_cast<uint32_t*>(levels[0]);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            texels[y * side + x] = cells[(y / CELL) * across + x / CELL];
    return GrTextureCreate(block, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// The centre of cell k of a texture of `across` cells per row.
void CellCentre(uint32_t k, uint32_t across, float* u, float* v) {
    *u = ((float)(k % across) + 0.5f) / (float)across;
    *v = ((float)(k / across) + 0.5f) / (float)across;
}

// The colour expected at screen pixel (x, y), top row first: quad q holds
// screen x >= 32 in bit 0 and world y >= 32 (the top rows) in bit 1.
uint32_t QuadAt(uint32_t x, uint32_t y) {
    return (x >= QUAD ? 1u : 0u) + (y < H - QUAD ? 2u : 0u);
}

// Pixels inside the quads (3 pixels in from every edge) farther than 2 in a
// channel from their quad's colour (want, 0xRRGGBB by quad); the first few
// described.
size_t Wrong(const std::vector<uint32_t>& got, const uint32_t* want, std::string* text) {
    if (got.size() != (size_t)W * H)
        return 1;
    size_t wrong = 0;
    for (uint32_t y = 0; y < H; ++y) {
        for (uint32_t x = 0; x < W; ++x) {
            const uint32_t inX = x % QUAD, inY = y % QUAD;
            if (inX < 3 || inX >= QUAD - 3 || inY < 3 || inY >= QUAD - 3)
                continue;
            const uint32_t quad = want[QuadAt(x, y)], have = got[y * W + x];
            bool ok = true;
            for (int shift : {0, 8, 16}) {
                const int a = (int)(have >> shift & 0xFF), b = (int)(quad >> shift & 0xFF);
                ok = ok && a - b <= 2 && b - a <= 2;
            }
            if (!ok && wrong++ < 8) {
                char line[96];
                std::snprintf(line, sizeof(line), "pixel (%u, %u) is %06x, want %06x\n", x, y, have & 0xFFFFFF,
                              quad);
                *text += line;
            }
        }
    }
    return wrong;
}

// Draws the four cells as a near chunk of `state` (its atlas given) over the
// light texture, the material chosen for this device at `quality` (cube:
// the cube map of a shiny chunk, or null), at heights z by quad; checks the
// device's target and the screen against want.
void DrawAndCompare(TerrainTexState* state, uint32_t quality, HGrTexture cube, const float* z,
                    const uint32_t* want) {
    IGrDeviceResetInterface();
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, W);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, H);

    // Four quads; quad q covers screen x from 32 (q & 1), world y from
    // 32 (q >> 1), its four coordinate sets at cell centres.
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    for (uint32_t q = 0; q < 4; ++q) {
        const float x0 = (float)(QUAD * (q & 1)), y0 = (float)(QUAD * (q >> 1));
        float uv[4][2];
        for (uint32_t layer = 0; layer < 3; ++layer)
            CellCentre(TERRAIN_PIXEL_QUADS[q][layer], ATLAS / CELL, &uv[layer][0], &uv[layer][1]);
        CellCentre(TERRAIN_PIXEL_QUADS[q][3], LIGHT / CELL, &uv[3][0], &uv[3][1]);
        const uint16_t base = (uint16_t)(vertices.size() / FLOATS);
        for (uint32_t k = 0; k < 4; ++k) {
            // Position and the upward normal of the terrain (z down).
            const float v[6] = {x0 + (float)(QUAD * (k & 1)), y0 + (float)(QUAD * (k >> 1)), z[q], 0.0f, 0.0f, -1.0f};
            vertices.insert(vertices.end(), v, v + 6);
            for (const auto& set : uv)
                vertices.insert(vertices.end(), set, set + 2);
        }
        const uint16_t quad[6] = {base, (uint16_t)(base + 2), (uint16_t)(base + 1), (uint16_t)(base + 2),
                                  (uint16_t)(base + 3), (uint16_t)(base + 1)};
        indices.insert(indices.end(), quad, quad + 6);
    }
    HGrGeoset geoset = GrGeosetCreate((uint32_t)(vertices.size() / FLOATS), FORMAT, vertices.data(),
                                      (uint32_t)indices.size(), indices.data(), 0);
    ASSERT_TRUE(geoset);

    HGrTexture light = CellTexture(LIGHT, TERRAIN_PIXEL_LIGHT_CELLS, LIGHT / CELL);
    ASSERT_TRUE(light);
    // The material the terrain chooses for this device (under Wine: the
    // embedded files of a device without the pixel-program bit).
    HGrMaterial material = TerrainTexNearMaterial(state, TerrainTexDefaultDevice(), quality, light, cube);
    ASSERT_TRUE(material);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT_TRUE(model);
    HandleClose(geoset);
    HandleClose(material);
    HandleClose(light);

    const float lit[4] = {TERRAIN_PIXEL_LIT[0], TERRAIN_PIXEL_LIT[1], TERRAIN_PIXEL_LIT[2], 1.0f};
    const float dark[4] = {TERRAIN_PIXEL_DARK[0], TERRAIN_PIXEL_DARK[1], TERRAIN_PIXEL_DARK[2], 1.0f};
    GrDeviceSetConstant(device, GrMaterialConstGet("lightDiffusePlusAmbient"), lit);
    GrDeviceSetConstant(device, GrMaterialConstGet("lightAmbient"), dark);
    // The shiny constants reach the device that now exists.
    HGrTexture shiny = state->shinyTexture ? HandleDuplicate(state->shinyTexture) : nullptr;
    TerrainTexSetShiny(state, nullptr, state->shinyStrength, state->shinyScale, state->nScale, state->shinyHeight);
    state->shinyTexture = shiny;

    const auto draw = [&]() -> std::vector<uint32_t> {
        const GrColor background = {0xFF000000};
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &background);
        IGrTransformResetAll();
        const GrRect screen{0, 0, float(W), float(H)};
        GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, &screen, 10);
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        GrModelSetTransform(model, 0);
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
        std::vector<uint32_t> back;
        // The embedded material takes its shaders when first drawn.
        for (int frame = 0; frame < 3; ++frame)
            back = draw();
        std::string text;
        EXPECT_EQ(Wrong(back, want, &text), 0u) << text;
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

    HandleClose(model);
    HandleClose(handle);
    vhtest::Dx9Shutdown();
    IGrDeviceResetInterface();
}

class TerrainTexDx9Test : public ::testing::Test {
protected:
    void SetUp() override { state.atlas.texture = CellTexture(ATLAS, TERRAIN_PIXEL_ATLAS_CELLS, ATLAS / CELL); }
    void TearDown() override {
        HandleCloseSafe(state.atlas.texture);
        state.atlas.texture = nullptr;
    }
    TerrainTexState state;
};

TEST_F(TerrainTexDx9Test, NearCellsShowTheBlendedAtlasUnderTheLightMap) {
    uint32_t want[4];
    for (uint32_t q = 0; q < 4; ++q)
        want[q] = TERRAIN_PIXEL_QUADS[q][4];
    const float z[4] = {TERRAIN_PIXEL_Z, TERRAIN_PIXEL_Z, TERRAIN_PIXEL_Z, TERRAIN_PIXEL_Z};
    DrawAndCompare(&state, 2, nullptr, z, want);
}

// Shiny cells add the cube map by the shininess of their height: full,
// half, a little and none. At quality 2 the reflection, at quality 3 the
// bumped reflection over the shiny texture of one colour (the cube map is
// of one colour, so the reflected direction does not show).
TEST_F(TerrainTexDx9Test, ShinyCellsAddTheCubeMapByTheirHeight) {
    for (uint32_t quality : {2u, 3u}) {
        SCOPED_TRACE(quality);
        state.shinyStrength = TERRAIN_PIXEL_SHINY_STRENGTH;
        state.shinyHeight = TERRAIN_PIXEL_SHINY_HEIGHT;
        state.shinyScale = 64.0f;
        const GrColor colour = {TERRAIN_PIXEL_CUBE};
        HGrTextureCube cube = GrBuildTextureCubeColor(&colour, 0);
        ASSERT_TRUE(cube);
        DrawAndCompare(&state, quality, reinterpret_cast<HGrTexture>(cube), TERRAIN_PIXEL_SHINY_Z,
                       TERRAIN_PIXEL_SHINY);
        HandleClose(cube);
        HandleCloseSafe(state.shinyTexture);
        state.shinyTexture = nullptr;
    }
}

}  // namespace
