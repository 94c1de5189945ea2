// The terrain data bloat over hostile stored streams. The first two bytes
// choose the map rect (chunks across and down, 1 .. 16 each) so that the
// parameters of a stream can agree with it; the rest is the stream.
//
// Properties: the bloat never stops the program; a failing bloat leaves the
// buffer as it was; a successful one starts with the stream header and its
// result either imports into a terrain of the rect's dims, whose queries
// answer, or is refused.
#include <cstring>
#include <vector>

#include "base/rtl/array.h"
#include "engine/map/terrain/terrain_int.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const uint32_t across = 1 + in.Byte() % 16, down = 1 + in.Byte() % 16;
    const std::vector<uint8_t> stream = in.Rest();
    if (stream.size() > (1u << 20))
        return 0;
    const MathRect rect = {0.0f, 0.0f, across * 3072.0f, down * 3072.0f};
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> out;
    const uint8_t previous = 0x77;
    ByteArrayAppend(&out, &previous, 1);
    if (!TerrainBloatRect(rect, (unsigned)stream.size(), stream.data(), &progress, &out)) {
        FUZZ_CHECK(out.Count() == 1 && out[0] == 0x77);
        return 0;
    }
    FUZZ_CHECK(out.Count() >= 9);
    uint32_t magic;
    memcpy(&magic, out.Ptr() + 1, 4);
    FUZZ_CHECK(magic == TERRAIN_DATA_MAGIC);
    MapProgressInit(&progress, nullptr, 0);
    Terrain* terrain = TerrainImportData(rect, 0, out.Count() - 1, out.Ptr() + 1, nullptr, &progress);
    if (terrain) {
        FUZZ_CHECK(terrain->dims.x == 32 * across && terrain->dims.y == 32 * down);
        for (uint32_t y = 0; y < terrain->dims.y; y += 7)
            for (uint32_t x = 0; x < terrain->dims.x; x += 5)
                TerrainGetSurfaceType(terrain, x, y);
        uint8_t image[TERRAIN_SHADOW_IMAGE_BYTES];
        terrain->mapMgr.shadow.Decode(across - 1, down - 1, image);
        TerrainDestroy(terrain);
    }
    return 0;
}
