// A near chunk's material drawn through the Direct3D 9 back end: four cells
// of three atlas layers and a light texture, with the embedded lit-blend
// material that the terrain chooses for a device without pixel programs,
// under an orthographic view of the screen in pixels. The inside of each
// cell shows the blended and lit colour that
// tools/refs/gen_terrain_pixel_reference.py computes (within 2 per channel), in
// the device's target and on the screen under the window after the present.
//
// The second scene is a near chunk over the atlas the terrain builds from the
// three tile files of tools/content/gen_terrain_tiles.py, with its layer coordinates
// written by the terrain and a DXT5 light map that the terrain's encoder
// makes. The test writes what the window shows, the cells' layer entries and
// the light map to terrain_pixels_written/, where
// tools/checks/check_terrain_tile_pixels.py decodes the tile files and the light
// map with Pillow and compares the window with its own model of the material.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/file.h"
#include "engine/gr/img/imgmem.h"
#include "engine/map/terrain/terrainlight.h"
#include "engine/map/terrain/terraintile.h"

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
#include "testsupport/archivefixture.h"
#include "testsupport/dx9device.h"
#include "testsupport/dx9pump.h"
#include "testsupport/dx9shown.h"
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
    HGrDevice handle = vhtest::Dx9OpenWindowedDevice(W, H);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);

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

    const auto draw = [&]() {
        return vhtest::Dx9DrawModelOnScreenPixels(device, model, W, H, 0xFF000000);
    };

    // The embedded material takes its shaders when first drawn: two frames
    // before the one checked.
    draw();
    draw();
    vhtest::ExpectInTargetAndOnScreen(GrDeviceGetWindow(device), W, H, draw,
                                      [&](const std::vector<uint32_t>& got, std::string* text) {
                                          return Wrong(got, want, text);
                                      });

    HandleClose(model);
    vhtest::Dx9CloseDevice(handle);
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

// ---------------------------------------------------------------------------
// A near chunk over the generated tiles.

const auto* const s_archive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_terrain_pixel_archive"));

constexpr uint32_t TW = 256, TH = 256, TCELL = 128;
// The light map: 64 x 64 texels of four flat 32 x 32 patches, patch q (at
// column q & 1, row q >> 1) lighting cell q.
constexpr uint32_t TLIGHT = 64, TLIGHT_LEVELS = 7;
constexpr uint8_t TLIGHT_VALUES[4] = {255, 180, 100, 30};
// Per cell (q = column + 2 row, world y up): the three layer entries, tile
// index | quadrant << 16, rotated or unused as the terrain writes them.
constexpr uint32_t TCELLS[4][3] = {
    {0 | 0u << 16, 1 | 1u << 16, TILE_LAYER_UNUSED},
    {1 | 2u << 16, 2 | 3u << 16 | TILE_LAYER_ROTATED, 0 | 1u << 16},
    {2 | 0u << 16, 0 | 3u << 16, 1 | 2u << 16 | TILE_LAYER_ROTATED},
    {0 | 3u << 16 | TILE_LAYER_ROTATED, 2 | 1u << 16, TILE_LAYER_UNUSED},
};

std::vector<uint8_t> ReadDisk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteDisk(const std::string& path, const void* data, size_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), (std::streamsize)bytes);
    return out.good();
}

// Pixels farther than 2 in a channel from the device's target.
size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size())
        return a.size() + b.size() + 1;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const int x = (int)(a[i] >> shift & 0xFF), y = (int)(b[i] >> shift & 0xFF);
            if (x - y > 2 || y - x > 2) {
                ++n;
                break;
            }
        }
    return n;
}

TEST(TerrainTexDx9Tiles, NearChunkOverGeneratedTilesUnderTheLightMap) {
    const std::string out = VH_TERRAIN_PIXEL_WRITE_DIR;
    // Nothing of an earlier run is read back.
    for (const char* name : {"/window.argb", "/cells.txt", "/light.dxt5"})
        std::remove((out + name).c_str());
    // The generated tiles in the archive, loaded into the terrain's atlas.
    std::wstring list;
    for (uint32_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t> bytes =
            ReadDisk(std::string(VH_TILE_TESTDATA) + "/tile" + std::to_string(i) + ".dds");
        ASSERT_EQ(bytes.size(), 128u + 65536u) << i;
        wchar_t path[3];
        ASSERT_TRUE(FileIdToPath(0x7301 + i, path));
        HFile file = FileHandleOpen(path, FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        EXPECT_TRUE(FileHandleWrite(file, bytes.data(), (unsigned)bytes.size()));
        HandleClose(file);
        list += path;
        list += L'\0';
    }
    list += L'\0';
    TerrainTexState state;
    TerrainTexLoadTiles(&state, list.c_str());
    ASSERT_EQ(state.tileColors.Count(), 3u);
    ASSERT_TRUE(state.atlas.texture);
    ASSERT_EQ(state.atlas.dimsX, 2u);
    ASSERT_EQ(state.atlas.dimsY, 2u);

    // The light map as the terrain encodes it, over the terrain's colour.
    std::vector<uint8_t> buffer(TLIGHT * TLIGHT);
    for (uint32_t y = 0; y < TLIGHT; ++y)
        for (uint32_t x = 0; x < TLIGHT; ++x)
            buffer[y * TLIGHT + x] = TLIGHT_VALUES[(x >= TLIGHT / 2 ? 1 : 0) + (y >= TLIGHT / 2 ? 2 : 0)];
    void** levels = ImgMemAlloc(GR_FORMAT_DXT5, Coord2u{TLIGHT, TLIGHT}, TLIGHT_LEVELS, nullptr);
    ASSERT_TRUE(levels);
    TerrainTexEncodeLightMap(buffer.data(), TLIGHT, TerrainTexLightColorPack(0x40, 0x80, 0xC0), levels);
    ASSERT_TRUE(WriteDisk(out + "/light.dxt5", levels[0], (TLIGHT / 4) * (TLIGHT / 4) * 16));
    const uint32_t lightDims[2] = {TLIGHT, TLIGHT};
    HGrTexture light = GrTextureCreate(levels, GR_FORMAT_DXT5, lightDims, TLIGHT_LEVELS, 0);
    ASSERT_TRUE(light);

    HGrDevice handle = vhtest::Dx9OpenWindowedDevice(TW, TH);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);

    // Four cells of 128 x 128 pixels, their layer coordinates written by the
    // terrain; the light coordinates span the middle half of their patch.
    std::vector<float> vertices(16 * FLOATS);
    std::vector<uint16_t> indices;
    std::string cells;
    for (uint32_t q = 0; q < 4; ++q) {
        const float x0 = (float)(TCELL * (q & 1)), y0 = (float)(TCELL * (q >> 1));
        float* v = &vertices[4 * q * FLOATS];
        TerrainTexWriteLayerCoords(&state.atlas, TCELLS[q], v, FLOATS);
        const float lu = 0.5f * (float)(q & 1) + 0.125f, lv = 0.5f * (float)(q >> 1) + 0.125f;
        for (uint32_t k = 0; k < 4; ++k) {
            float* c = v + k * FLOATS;
            c[0] = x0 + (float)(TCELL * (k & 1));
            c[1] = y0 + (float)(TCELL * (k >> 1));
            c[2] = TERRAIN_PIXEL_Z;
            c[3] = 0.0f;
            c[4] = 0.0f;
            c[5] = -1.0f;
            c[12] = lu + 0.25f * (float)(k & 1);
            c[13] = lv + 0.25f * (float)(k >> 1);
        }
        const uint16_t base = (uint16_t)(4 * q);
        const uint16_t quad[6] = {base, (uint16_t)(base + 2), (uint16_t)(base + 1), (uint16_t)(base + 2),
                                  (uint16_t)(base + 3), (uint16_t)(base + 1)};
        indices.insert(indices.end(), quad, quad + 6);
        char line[64];
        std::snprintf(line, sizeof(line), "%08X %08X %08X\n", TCELLS[q][0], TCELLS[q][1], TCELLS[q][2]);
        cells += line;
    }
    ASSERT_TRUE(WriteDisk(out + "/cells.txt", cells.data(), cells.size()));
    HGrGeoset geoset = GrGeosetCreate(16, FORMAT, vertices.data(), (uint32_t)indices.size(), indices.data(), 0);
    ASSERT_TRUE(geoset);
    HGrMaterial material = TerrainTexNearMaterial(&state, TerrainTexDefaultDevice(), 2, light, nullptr);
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

    const auto draw = [&]() {
        return vhtest::Dx9DrawModelOnScreenPixels(device, model, TW, TH, 0xFF000000);
    };
    std::vector<uint32_t> target;
    // The embedded material takes its shaders when first drawn.
    for (int frame = 0; frame < 3; ++frame)
        target = draw();
    void* window = GrDeviceGetWindow(device);
    ASSERT_TRUE(window);
    uint32_t shownW = 0, shownH = 0;
    const std::vector<uint32_t> shown = vhtest::PresentUntilShown(
        window, [&] { draw(); },
        [&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
            return w == TW && h == TH && Differing(pixels, target) == 0;
        },
        &shownW, &shownH);
    ASSERT_EQ(shownW, TW);
    ASSERT_EQ(shownH, TH);
    EXPECT_EQ(Differing(shown, target), 0u);
    ASSERT_TRUE(WriteDisk(out + "/window.argb", shown.data(), shown.size() * 4));

    HandleClose(model);
    vhtest::Dx9CloseDevice(handle);
    MemFree(levels);
}

}  // namespace
