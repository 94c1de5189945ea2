// The terrain data import over hostile bloated streams. The first two bytes
// choose the map rect (chunks across and down, 1 .. 16 each) so that the
// parameters of a stream can agree with it; the rest is the stream.
//
// Properties: the import never stops the program; a terrain it makes has
// the rect's dims, answers the surface type of its samples and the segment
// grid, decodes or refuses each chunk's shadow, relights a chunk, and is
// destroyed (the leak check sees what a failed import forgets).
#include <vector>

#include "base/rtl/array.h"
#include "engine/map/terrain/terrain_int.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const uint32_t across = 1 + in.Byte() % 16, down = 1 + in.Byte() % 16;
    const std::vector<uint8_t> stream = in.Rest();
    if (stream.size() > (1u << 21))
        return 0;
    const MathRect rect = {-1536.0f * across, 0.0f, 1536.0f * across, down * 3072.0f};
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    Terrain* terrain = TerrainImportData(rect, 0x8, (unsigned)stream.size(), stream.data(), nullptr, &progress);
    if (!terrain)
        return 0;
    FUZZ_CHECK(terrain->dims.x == 32 * across && terrain->dims.y == 32 * down);
    for (uint32_t y = 0; y <= terrain->dims.y; y += 3)
        for (uint32_t x = 0; x <= terrain->dims.x; x += 3)
            TerrainGetSurfaceType(terrain, x, y);
    TerrainDims dims;
    TArray<float> grid;
    TerrainGetSegmentGrid(terrain, &dims, &grid);
    FUZZ_CHECK(grid.Count() == dims.x * dims.y);
    static uint8_t image[TERRAIN_SHADOW_IMAGE_BYTES];
    for (uint32_t cy = 0; cy < terrain->gridDims.y; ++cy)
        for (uint32_t cx = 0; cx < terrain->gridDims.x; ++cx)
            terrain->mapMgr.shadow.Decode(cx, cy, image);
    TerrainTexRelightRect(terrain, {0, 0, 33, 33});
    TerrainDestroy(terrain);
    return 0;
}
