// The terrain's installed triangles drawn through the Direct3D 9 back end: a
// generated terrain of 8 x 8 chunks, triangulated for a camera near one side
// (a full-resolution chunk beside coarse ones), each chunk's own model drawn
// with one flat colour per chunk under an orthographic view from above of
// the camera's chunk, its neighbours and the terrain's border. The
// test writes the installed triangles (every chunk's geoset as installed)
// and what the screen under the window shows after the present to
// terrain_pixels_written/, where tools/checks/check_terrain_triangle_pixels.py
// rasterises the triangles with the rules of
// tools/refs/gen_dx9_raster_reference.py and compares every pixel.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grgeo_int.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_int.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainchunk.h"
#include "testsupport/dx9device.h"
#include "testsupport/dx9pump.h"
#include "testsupport/vh_test.h"

namespace {

constexpr uint32_t GEO_CHUNKS = 8;
constexpr float GEO_CHUNK_SIZE = 3072.0f;
// 24 world units a pixel over the terrain's left border, the camera's chunk
// (0, 4) and its neighbours: a full-resolution cell is 4 x 4 pixels. Chunk
// borders and vertices lie 0.375 pixels off the pixel centres (columns and
// rows), so none passes through one.
constexpr uint32_t GEO_W = 256, GEO_H = 256;
constexpr float GEO_SCALE = 24.0f;
constexpr float GEO_ORIGIN_X = -42.375f * GEO_SCALE, GEO_ORIGIN_Y = 4.0f * GEO_CHUNK_SIZE - 62.625f * GEO_SCALE;
constexpr uint32_t GEO_BACKGROUND = 0xFF102030;

// Distinct colours that a 5-6-5 colour texture keeps as they are.
uint32_t ChunkColour(uint32_t cx, uint32_t cy) {
    const uint32_t r = 4 + 3 * cx, g = 8 + 6 * cy, b = (cx + cy) % 2 ? 26 : 10;
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

TEST(TerrainGeoDx9Test, InstalledTrianglesAsTheWindowShowsThem) {
    const std::string out = VH_TERRAIN_PIXEL_WRITE_DIR;
    // Nothing of an earlier run is read back.
    for (const char* name : {"/triangles.txt", "/triangles_window.argb"})
        std::remove((out + name).c_str());

    const int32_t quality = TerrainGetPref(TERRAIN_PREF_TEXTURE_QUALITY);
    TerrainSetPref(TERRAIN_PREF_TEXTURE_QUALITY, 1);
    TerrainSetLodScale(nullptr, 1.0f);
    TerrainSetDetailScale(1.0f);
    MapStandInSetVisGrid(nullptr);

    HGrDevice handle = vhtest::Dx9OpenWindowedDevice(GEO_W, GEO_H);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    void* window = GrDeviceGetWindow(device);
    ASSERT_TRUE(window);

    MapParams params = {};
    params.x1 = params.y1 = GEO_CHUNKS * GEO_CHUNK_SIZE;
    Terrain* terrain = TerrainCreateFromMap(&params, 0);
    ASSERT_TRUE(terrain);
    // Hills with noise, within 330 units of 0.
    std::mt19937 rng(16);
    std::uniform_real_distribution<float> noise(-30.0f, 30.0f);
    for (uint32_t y = 0; y <= 32 * GEO_CHUNKS; ++y)
        for (uint32_t x = 0; x <= 32 * GEO_CHUNKS; ++x)
            terrain->mapMgr.heights.At(x, y) = 300.0f * std::sin(x * 0.07f) * std::cos(y * 0.05f) + noise(rng);
    // The camera above the middle of chunk (0, 4): that chunk at full
    // resolution, the others coarse.
    const MathVec3 eye{0.5f * GEO_CHUNK_SIZE, 4.5f * GEO_CHUNK_SIZE, -500.0f};
    TerrainUpdate(terrain, eye, {eye.x, eye.y - 100.0f, eye.z}, 3000000);
    TerrainRunAllTasks(terrain);

    std::vector<HGrModel> models;
    std::vector<HGrMaterial> materials;
    std::string text = std::to_string(GEO_W) + " " + std::to_string(GEO_H) + " " + std::to_string(FloatBits(GEO_SCALE)) +
                       " " + std::to_string(FloatBits(GEO_ORIGIN_X)) + " " + std::to_string(FloatBits(GEO_ORIGIN_Y)) +
                       " " + std::to_string(GEO_BACKGROUND) + "\n";
    uint32_t fullResolution = 0, coarse = 0;
    for (uint32_t cy = 0; cy < GEO_CHUNKS; ++cy) {
        for (uint32_t cx = 0; cx < GEO_CHUNKS; ++cx) {
            TerrainChunk* chunk = TerrainChunkGet(&terrain->work->chunkMgr, {cx, cy});
            if (!chunk || !chunk->model)
                continue;
            ASSERT_TRUE(chunk->geoset) << cx << "," << cy;
            const CIGrGeosetData* data = IGrGeosetFromHandle(chunk->geoset)->m_data;
            const uint32_t indexCount = data->m_indices.Count();
            ASSERT_EQ(indexCount % 3, 0u);
            (indexCount / 3 == 2048 ? fullResolution : coarse) += 1;
            const uint32_t colour = ChunkColour(cx, cy);
            text += "chunk " + std::to_string(cx) + " " + std::to_string(cy) + " " + std::to_string(colour) + " " +
                    std::to_string(indexCount / 3) + "\n";
            for (uint32_t i = 0; i < indexCount; ++i) {
                const uint16_t index = data->m_indices[i];
                ASSERT_LT(index, data->m_vertexCount);
                const uint8_t* vertex = data->m_vertices.Ptr() + size_t(index) * data->m_vertexStride;
                float xyz[3];
                std::memcpy(xyz, vertex, sizeof(xyz));
                text += std::to_string(FloatBits(xyz[0])) + " " + std::to_string(FloatBits(xyz[1])) +
                        (i % 3 == 2 ? "\n" : " ");
            }
            // The chunk's own model, its material swapped for a flat colour.
            const GrColor flat = {colour};
            HGrMaterial material = GrBuildMaterialColor(&flat, 0, 0);
            ASSERT_TRUE(material);
            GrModelSetMaterial(chunk->model, material);
            materials.push_back(material);
            models.push_back(chunk->model);
        }
    }
    // Both forms are on screen.
    EXPECT_GT(fullResolution, 0u);
    EXPECT_GT(coarse, 0u);

    const auto draw = [&]() -> std::vector<uint32_t> {
        const GrColor background = {GEO_BACKGROUND};
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &background);
        IGrTransformResetAll();
        const GrRect view{GEO_ORIGIN_X, GEO_ORIGIN_Y, GEO_ORIGIN_X + GEO_SCALE * float(GEO_W),
                          GEO_ORIGIN_Y + GEO_SCALE * float(GEO_H)};
        GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, &view, 1000);
        // Heights within 330 of 0, well inside the depth range.
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        const MathVec3 down{0, 0, 500};
        GrTransformTranslate(GR_TRANSFORM_VIEW, &down);
        for (HGrModel model : models)
            GrModelAttachView(model);
        GrDeviceDrawModels(device, uint32_t(models.size()), models.data(), 0);
        return vhtest::Dx9ReadTargetAndEndFrame(device, GEO_W, GEO_H);
    };
    const auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
        return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
    };
    const std::vector<uint32_t> target = draw();
    uint32_t shownW = 0, shownH = 0;
    const std::vector<uint32_t> shown = vhtest::PresentUntilShown(
        window, [&] { draw(); },
        [&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
            return w == GEO_W && h == GEO_H && differing(pixels, target) == 0;
        },
        &shownW, &shownH);
    ASSERT_EQ(shownW, GEO_W);
    ASSERT_EQ(shownH, GEO_H);
    EXPECT_EQ(differing(shown, target), 0u);
    {
        std::ofstream file(out + "/triangles.txt", std::ios::trunc);
        file << text;
        ASSERT_TRUE(file.good());
        std::ofstream pixels(out + "/triangles_window.argb", std::ios::binary | std::ios::trunc);
        pixels.write(reinterpret_cast<const char*>(shown.data()), std::streamsize(shown.size() * 4));
        ASSERT_TRUE(pixels.good());
    }

    for (HGrMaterial material : materials)
        HandleClose(material);
    TerrainDestroy(terrain);
    vhtest::Dx9CloseDevice(handle);
    TerrainSetPref(TERRAIN_PREF_TEXTURE_QUALITY, quality);
}

}  // namespace
