// The exploration mask: explored cells to corner shares, DXT3 alpha blocks
// and chunk tile vertices.
#include "game/ui/game/map/gmmapexplore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/const/constmission.h"

namespace {

// Where a texel row or column lies between a block's two corners.
constexpr float kMapExploreWeights[4] = {0.0f, 0.25f, 0.5f, 0.75f};

// Doubles from 4 until the side covers length or reaches most, so a length of 48 with most 512
// gives 64, and a zero or negative length still gives 4.
uint32_t MapExplorePow2Clamp(int64_t length, uint32_t most) {
    uint32_t side = MAP_DXT_BLOCK_SIZE;
    while (side < most && side < length)
        side *= 2;
    return std::min(side, most);
}

}  // namespace

bool MapExploredGrid::IsExplored(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height || !bits)
        return false;
    // Rows start on a word boundary because width is a multiple of 32. Cell (40, 3) of a grid 64
    // wide is in word 3 * 2 + 1 = 7, bit 8. The sum is 64-bit so that a large y cannot wrap back
    // into range.
    const uint64_t word = (uint64_t)y * (width / 32) + (uint64_t)x / 32;
    return word < words && (bits[word] >> (x % 32) & 1);
}

MapExploredGrid MapExploredGridFor(const WorldData& world, const uint32_t* bits, uint32_t words, uint32_t width,
                                   uint32_t height, bool* matches) {
    MapExploredGrid grid;
    // The need is counted in whole words per row: 64 x 128 cells take 2 * 128 = 256 words, and 255
    // are refused. Widening before the multiplication keeps a huge height from overflowing into a
    // small count.
    const bool ok = bits && width == world.chunkCX * MAP_CHUNK_CELLS && width % 32 == 0 &&
                    (uint64_t)width / 32 * height <= words;
    if (matches)
        *matches = ok;
    if (ok) {
        // The grid borrows the words without copying them, so they must outlive it.
        grid.bits = bits;
        grid.words = words;
        grid.width = width;
        grid.height = height;
    }
    return grid;
}

// Coordinates are signed so that the cells left of column 0 or above row 0 become -1, which
// IsExplored answers with false, instead of wrapping to a large index.
uint32_t MapExploredNeighbourhood(const MapExploredGrid& grid, int64_t x, int64_t y) {
    uint32_t mask = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (grid.IsExplored(x - 1 + j, y - 1 + i))
                mask |= 1u << (3 * i + j);
    return mask;
}

// Bit 4, the middle cell, counts towards all four corners. For 0x14 (the middle and its top right)
// the top right corner gets 2 / 4 = 0.5 and the others 0.25. Adjacent cells average the same four
// cells at a corner they share, so the fade has no seam.
void MapExploredCorners(uint32_t n, float corners[4]) {
    auto b = [n](int bit) { return (float)(n >> bit & 1); };
    corners[0] = (b(0) + b(1) + b(3) + b(4)) / 4;
    corners[1] = (b(1) + b(2) + b(4) + b(5)) / 4;
    corners[2] = (b(3) + b(4) + b(6) + b(7)) / 4;
    corners[3] = (b(4) + b(5) + b(7) + b(8)) / 4;
}

namespace {

// The alpha half of a block whose 3 x 3 neighbourhood is mask.
uint64_t MapExploreAlphaOfMask(uint32_t mask) {
    if (!mask)
        return 0;
    float c[4];
    MapExploredCorners(mask, c);
    uint64_t alpha = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const float k = kMapExploreWeights[i];
        // Blends down the left and right edges first, then across between them. The weights stop
        // at 0.75 because the position at 1 is the first texel of the next block.
        const float left = c[0] * (1 - k) + c[2] * k;
        const float right = c[1] * (1 - k) + c[3] * k;
        for (uint32_t j = 0; j < 4; ++j) {
            const float a = left + (right - left) * kMapExploreWeights[j];
            // A share of 0.25 gives floor(3.75) = 3, and a full share gives 15, the most that 4
            // bits hold.
            const uint64_t value = std::min<uint64_t>(15, (uint64_t)std::floor(a * 15));
            alpha |= value << (4 * (4 * i + j));
        }
    }
    return alpha;
}

// The 512 neighbourhoods' alpha halves, worked out once.
struct MapExploreAlphaTable {
    uint64_t alpha[512];
    MapExploreAlphaTable() {
        for (uint32_t mask = 0; mask < 512; ++mask)
            alpha[mask] = MapExploreAlphaOfMask(mask);
    }
};

// The table is built on the first call and shared by later ones; the language makes that
// initialisation happen once even with several threads.
const MapExploreAlphaTable& MapExploreAlphas() {
    static const MapExploreAlphaTable table;
    return table;
}

}  // namespace

uint64_t MapExploredBlockAlpha(const MapExploredGrid& grid, int64_t x, int64_t y) {
    return MapExploreAlphas().alpha[MapExploredNeighbourhood(grid, x, y)];
}

void MapExploredWriteAlphaBlocks(const MapExploredGrid& grid, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                 uint8_t* blocks) {
    const uint32_t across = w / MAP_DXT_BLOCK_SIZE, down = h / MAP_DXT_BLOCK_SIZE;
    const MapExploreAlphaTable& table = MapExploreAlphas();
    const int64_t cx0 = x / MAP_DXT_BLOCK_SIZE, cy0 = y / MAP_DXT_BLOCK_SIZE;
    // The explored bits of a cell row, 0 outside the grid.
    std::vector<uint8_t> rows[3];
    // Reads one cell more on either side, so entry bx is the left neighbour of block bx, bx + 1
    // its own cell and bx + 2 the right neighbour.
    auto readRow = [&grid, cx0, across](int64_t cy, std::vector<uint8_t>* out) {
        out->resize(across + 2);
        for (uint32_t k = 0; k < across + 2; ++k)
            (*out)[k] = grid.IsExplored(cx0 - 1 + k, cy) ? 1 : 0;
    };
    readRow(cy0 - 1, &rows[0]);
    readRow(cy0, &rows[1]);
    for (uint32_t by = 0; by < down; ++by) {
        // The three rows form a ring: block row 1 reads its lower row into rows[0], which held the
        // row above block row 0 and is no longer needed. The pointers are taken after this read
        // because its resize can move the buffer.
        readRow(cy0 + by + 1, &rows[(by + 2) % 3]);
        const uint8_t* above = rows[by % 3].data();
        const uint8_t* here = rows[(by + 1) % 3].data();
        const uint8_t* below = rows[(by + 2) % 3].data();
        for (uint32_t bx = 0; bx < across; ++bx) {
            // The bit order must stay that of MapExploredNeighbourhood, since both index the same
            // table.
            const uint32_t mask = above[bx] | above[bx + 1] << 1 | above[bx + 2] << 2 | here[bx] << 3 |
                                  here[bx + 1] << 4 | here[bx + 2] << 5 | below[bx] << 6 | below[bx + 1] << 7 |
                                  below[bx + 2] << 8;
            const uint64_t alpha = table.alpha[mask];
            uint8_t* block = blocks + ((size_t)by * across + bx) * 16;
            // Bytes go out lowest first by shifting, so the block does not depend on the machine's
            // byte order.
            for (int b = 0; b < 8; ++b)
                block[b] = (uint8_t)(alpha >> (8 * b));
        }
    }
}

namespace {

// A texel coordinate within what a layer can have; a value that is not a
// number is 0.
int32_t MapExploreTexel(double value) {
    // The clamp precedes the cast because converting a double outside the range of int32_t is
    // undefined.
    return std::isnan(value) ? 0 : (int32_t)std::clamp(value, -1.0e9, 1.0e9);
}

}  // namespace

MapTexelRect MapExploredTexelRect(const float rect[4], uint32_t chunkUnits, uint32_t layerWidth) {
    // World-map units per texel: 8192 units over 1024 texels give 8. A start of 947.92 then
    // becomes floor(118.49 - 16) = 102, and an end of 1052.08 becomes ceil(131.51 + 16) = 148.
    const double s = (double)chunkUnits / (double)layerWidth;
    MapTexelRect t;
    t.x0 = std::max(0, MapExploreTexel(std::floor(rect[0] / s - 16)));
    t.y0 = std::max(0, MapExploreTexel(std::floor(rect[1] / s - 16)));
    t.x1 = MapExploreTexel(std::ceil(rect[2] / s + 16));
    t.y1 = MapExploreTexel(std::ceil(rect[3] / s + 16));
    return t;
}

bool MapExploredPatchFor(const MapTexelRect& texels, uint32_t X0, uint32_t Y0, uint32_t T, uint32_t layerWidth,
                         uint32_t layerHeight, MapAlphaPatch* patch) {
    const int64_t ux0 = texels.x0 & ~3, uy0 = texels.y0 & ~3;
    // Ends are excluded, so a rectangle that merely touches the texture does not overlap it. The
    // last two tests refuse empty rectangles; patch is left untouched on false.
    if (ux0 >= (int64_t)X0 + T || uy0 >= (int64_t)Y0 + T || texels.x1 <= (int64_t)X0 || texels.y1 <= (int64_t)Y0 ||
        texels.x1 <= ux0 || texels.y1 <= uy0)
        return false;
    const int64_t x = std::max<int64_t>(ux0, X0), y = std::max<int64_t>(uy0, Y0);
    patch->w = MapExplorePow2Clamp(std::min<int64_t>(texels.x1, (int64_t)X0 + T) - x, T);
    patch->h = MapExplorePow2Clamp(std::min<int64_t>(texels.y1, (int64_t)Y0 + T) - y, T);
    // Needs the rounded width from above. Texels 1000 to 1030 in a layer 1024 wide cover 24,
    // rounded up to 32, so the start moves back from 1000 to 992. The layer must be at least as
    // wide as the patch, or the difference turns negative.
    patch->x = (uint32_t)std::min<int64_t>(x, (int64_t)layerWidth - patch->w);
    patch->y = (uint32_t)std::min<int64_t>(y, (int64_t)layerHeight - patch->h);
    return true;
}

void MapChunkBuildVertices(const float rect[4], const MapExploredGrid& grid, int64_t cellX, int64_t cellY,
                           MapChunkVertex* vertices, uint16_t* indices) {
    const float quadW = (rect[2] - rect[0]) / MAP_CHUNK_CELLS;
    const float quadH = (float)MAP_CHUNK_UNITS / MAP_CHUNK_CELLS;
    const float top = rect[3];
    const float step = 1.0f / MAP_CHUNK_CELLS;
    MapChunkVertex* v = vertices;
    uint16_t* ix = indices;
    for (uint32_t i = 0; i < MAP_CHUNK_CELLS; ++i) {
        for (uint32_t j = 0; j < MAP_CHUNK_CELLS; ++j) {
            float c[4];
            // The neighbourhood may reach into the adjoining chunk's cells, which gives both
            // chunks the same fade along their common edge.
            MapExploredCorners(MapExploredNeighbourhood(grid, cellX + j, cellY + i), c);
            const float x0 = rect[0] + quadW * j, x1 = x0 + quadW;
            // View y is the negated world-map y: with top 0, row 0 runs from 0 down to -32.
            const float y0 = -(top + quadH * i), y1 = y0 - quadH;
            const uint16_t base = (uint16_t)(v - vertices);
            v[0] = {x0, y0, 0, j * step, i * step, c[0], c[0]};
            v[1] = {x1, y0, 0, (j + 1) * step, i * step, c[1], c[1]};
            v[2] = {x0, y1, 0, j * step, (i + 1) * step, c[2], c[2]};
            v[3] = {x1, y1, 0, (j + 1) * step, (i + 1) * step, c[3], c[3]};
            v += 4;
            // Two triangles split along the diagonal from top left to bottom right, both wound the
            // same way. Quads share no vertices, so base advances by 4 and ends at 1020, well
            // within 16 bits.
            const uint16_t tri[6] = {base, (uint16_t)(base + 3), (uint16_t)(base + 2),
                                     base, (uint16_t)(base + 1), (uint16_t)(base + 3)};
            std::memcpy(ix, tri, sizeof tri);
            ix += 6;
        }
    }
}
