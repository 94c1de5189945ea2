// The world map's chunk completion path over hostile chunk files: the bytes
// of a chunk file through the decode and its size rule (MapChunkDecode),
// then the chunk tile's vertices over an explored grid the input also
// gives. An accepted image has sides that are powers of two of at least 4;
// the tile's explored shares stay within 0..1 and its indices within its
// 1024 vertices (the sanitizers watch the readers).
#include <cmath>
#include <vector>

#include "engine/gr/grimage.h"
#include "game/ui/game/map/gmmapchunk.h"
#include "game/ui/game/map/gmmapexplore.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    // The grid: 32 or 64 cells across, up to 64 rows, its words (possibly
    // fewer than the size needs), and the chunk's first cell.
    const uint32_t width = (input.Byte() & 1) ? 64 : 32;
    const uint32_t height = input.Byte() % 65;
    const uint32_t words = input.Byte() % (width / 32 * 64 + 1);
    std::vector<uint32_t> bits(words);
    for (uint32_t& w : bits)
        w = (uint32_t)input.U16() | (uint32_t)input.U16() << 16;
    const int64_t cellX = (int8_t)input.Byte(), cellY = (int8_t)input.Byte();
    const std::vector<uint8_t> file = input.Rest();

    MapChunkImage image;
    if (MapChunkDecode(file.empty() ? nullptr : file.data(), (uint32_t)file.size(), &image)) {
        FUZZ_CHECK(image.bits && image.levels >= 1 && image.format < GR_FORMATS);
        FUZZ_CHECK(image.dims.x >= 4 && !(image.dims.x & (image.dims.x - 1)));
        FUZZ_CHECK(image.dims.y >= 4 && !(image.dims.y & (image.dims.y - 1)));
        GrImageFree(image.bits);
    } else {
        FUZZ_CHECK(!image.bits);
    }

    MapExploredGrid grid;
    grid.bits = bits.data();
    grid.words = words;
    grid.width = width;
    grid.height = height;
    std::vector<MapChunkVertex> vertices(MAP_CHUNK_VERTICES);
    std::vector<uint16_t> indices(MAP_CHUNK_INDICES);
    const float rect[4] = {(float)(cellX * 32), (float)(cellY * 32 + 512), (float)(cellX * 32 + 512),
                           (float)(cellY * 32)};
    MapChunkBuildVertices(rect, grid, cellX, cellY, vertices.data(), indices.data());
    for (const MapChunkVertex& v : vertices) {
        FUZZ_CHECK(v.u1 >= 0 && v.u1 <= 1 && v.u1 == v.v1);
        FUZZ_CHECK(std::isfinite(v.x) && std::isfinite(v.y));
    }
    for (uint16_t i : indices)
        FUZZ_CHECK(i < MAP_CHUNK_VERTICES);
    return 0;
}
