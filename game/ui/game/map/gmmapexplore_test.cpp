// The exploration mask: corner shares, the satellite layer's alpha blocks,
// the patches an update rewrites and the chunk tiles' vertices.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/const/constmission.h"
#include "game/ui/game/map/gmmapexplore.h"
#include "testsupport/vh_test.h"

namespace {

// A grid of w x h cells with the listed cells explored.
MapExploredGrid ExploreGrid(std::vector<uint32_t>& words, uint32_t w, uint32_t h,
                            std::initializer_list<std::pair<uint32_t, uint32_t>> cells) {
    words.assign(w / 32 * h, 0);
    for (auto [x, y] : cells)
        words[y * (w / 32) + x / 32] |= 1u << (x % 32);
    MapExploredGrid grid;
    grid.bits = words.data();
    grid.words = (uint32_t)words.size();
    grid.width = w;
    grid.height = h;
    return grid;
}

// Texel (i row, j column) of a block's alpha half.
uint32_t ExploreTexel(uint64_t alpha, uint32_t i, uint32_t j) {
    return (uint32_t)(alpha >> (4 * (4 * i + j)) & 15);
}

// The alpha half as four rows of hexadecimal texels, "3210/..." .
std::string ExploreRows(uint64_t alpha) {
    std::string out;
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 4; ++j)
            out += "0123456789ABCDEF"[ExploreTexel(alpha, i, j)];
        if (i < 3)
            out += "/";
    }
    return out;
}

TEST(MapExplore, NeighbourhoodAndCornerShares) {
    std::vector<uint32_t> words;
    const MapExploredGrid grid = ExploreGrid(words, 32, 8, {{5, 5}, {6, 4}, {31, 7}});
    EXPECT_EQ(MapExploredNeighbourhood(grid, 5, 5), 0x10u | 0x04u);  // itself and top right
    EXPECT_EQ(MapExploredNeighbourhood(grid, 32, 7), 0x08u);         // beyond the edge: only its left
    EXPECT_EQ(MapExploredNeighbourhood(grid, -1, -1), 0u);
    float c[4];
    MapExploredCorners(0x10 | 0x04, c);
    EXPECT_FLOAT_EQ(c[0], 0.25f);
    EXPECT_FLOAT_EQ(c[1], 0.5f);
    EXPECT_FLOAT_EQ(c[2], 0.25f);
    EXPECT_FLOAT_EQ(c[3], 0.25f);
    MapExploredCorners(0x1FF, c);
    EXPECT_EQ(std::vector<float>(c, c + 4), std::vector<float>(4, 1.0f));
}

TEST(MapExplore, BlockAlphasAroundOneExploredCell) {
    std::vector<uint32_t> words;
    const MapExploredGrid grid = ExploreGrid(words, 32, 16, {{5, 5}});
    // The cell itself: all four corners 0.25, so 3 everywhere.
    EXPECT_EQ(MapExploredBlockAlpha(grid, 5, 5), 0x3333333333333333ull);
    // Its eight neighbours fade away from the side or corner they share.
    struct Case {
        int dx, dy;
        const char* rows;
    };
    const Case cases[] = {
        // (The blend weights run 0 .. 0.75, so a fade towards the left or
        // the top never reaches 3.)
        {1, 0, "3210/3210/3210/3210"},  {-1, 0, "0012/0012/0012/0012"}, {0, 1, "3333/2222/1111/0000"},
        {0, -1, "0000/0000/1111/2222"}, {1, 1, "3210/2210/1100/0000"},  {-1, -1, "0000/0000/0001/0012"},
        {1, -1, "0000/0000/1100/2210"}, {-1, 1, "0012/0012/0001/0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExploreRows(MapExploredBlockAlpha(grid, 5 + c.dx, 5 + c.dy)), c.rows) << c.dx << ", " << c.dy;
    // Two cells away nothing is explored around: fully transparent.
    EXPECT_EQ(MapExploredBlockAlpha(grid, 7, 5), 0u);
    EXPECT_EQ(MapExploredBlockAlpha(grid, 5, 3), 0u);
}

TEST(MapExplore, BlockInsideExploredLandIsOpaque) {
    std::vector<uint32_t> words;
    const MapExploredGrid grid = ExploreGrid(words, 32, 4, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1},
                                                            {0, 2}, {1, 2}, {2, 2}});
    EXPECT_EQ(MapExploredBlockAlpha(grid, 1, 1), ~0ull);
}

TEST(MapExplore, EmptyShortAndForeignGridsCountAsUnexplored) {
    const WorldData* world1 = ConstWorldGet(1);  // 4 chunk columns: 64 cells across
    std::vector<uint32_t> words(2 * 128, ~0u);
    bool matches = true;
    struct Case {
        const char* what;
        const uint32_t* bits;
        uint32_t words, width, height;
        bool matches;
    };
    const Case cases[] = {
        {"the world's size", words.data(), 256, 64, 128, true},
        {"nothing received yet", nullptr, 0, 0, 0, false},
        {"another world's grid", words.data(), 256, 32, 128, false},
        {"fewer words than the size needs", words.data(), 255, 64, 128, false},
    };
    for (const Case& c : cases) {
        const MapExploredGrid grid = MapExploredGridFor(*world1, c.bits, c.words, c.width, c.height, &matches);
        EXPECT_EQ(matches, c.matches) << c.what;
        EXPECT_EQ(MapExploredBlockAlpha(grid, 10, 10), c.matches ? ~0ull : 0u) << c.what;
    }
    // A grid whose words run short reads the missing ones as unexplored.
    MapExploredGrid shortGrid;
    shortGrid.bits = words.data();
    shortGrid.words = 2;
    shortGrid.width = 64;
    shortGrid.height = 128;
    EXPECT_TRUE(shortGrid.IsExplored(63, 0));
    EXPECT_FALSE(shortGrid.IsExplored(0, 1));
}

TEST(MapExplore, WrittenBlocksKeepTheirColourHalf) {
    std::vector<uint32_t> words;
    const MapExploredGrid grid = ExploreGrid(words, 32, 8, {{3, 2}});
    std::vector<uint8_t> blocks(4 * 2 * 16, 0xAB);  // 16 x 8 texels from texel (8, 4): cells 2..5 x 1..2
    MapExploredWriteAlphaBlocks(grid, 8, 4, 16, 8, blocks.data());
    for (uint32_t b = 0; b < 8; ++b) {
        uint64_t alpha = 0;
        for (int k = 0; k < 8; ++k)
            alpha |= (uint64_t)blocks[b * 16 + k] << (8 * k);
        EXPECT_EQ(alpha, MapExploredBlockAlpha(grid, 2 + b % 4, 1 + b / 4)) << b;
        for (int k = 8; k < 16; ++k)
            EXPECT_EQ(blocks[b * 16 + k], 0xAB) << b;
    }
}

TEST(MapExplore, PatchesOfAnUpdate) {
    // Around a point of world 0's layer (1024 x 2048 texels, textures of 512):
    // a square of half-side 52.08 units, 8 units per texel, 16 texels margin.
    const float rect[4] = {1000 - 52.083332f, 3000 - 52.083332f, 1000 + 52.083332f, 3000 + 52.083332f};
    const MapTexelRect t = MapExploredTexelRect(rect, 16 * 512, 1024);
    EXPECT_EQ(t.x0, 102);
    EXPECT_EQ(t.y0, 352);
    EXPECT_EQ(t.x1, 148);
    EXPECT_EQ(t.y1, 398);
    MapAlphaPatch p{};
    ASSERT_TRUE(MapExploredPatchFor(t, 0, 0, 512, 1024, 2048, &p));
    EXPECT_EQ(std::vector<uint32_t>({p.x, p.y, p.w, p.h}), std::vector<uint32_t>({100, 352, 64, 64}));
    EXPECT_FALSE(MapExploredPatchFor(t, 512, 0, 512, 1024, 2048, &p));
    EXPECT_FALSE(MapExploredPatchFor(t, 0, 512, 512, 1024, 2048, &p));

    struct Case {
        const char* what;
        MapTexelRect texels;
        uint32_t X0, Y0;
        MapAlphaPatch patch;
    };
    const Case cases[] = {
        {"start aligned down to a block", {13, 6, 15, 9}, 0, 0, {12, 4, 4, 8}},
        {"the whole layer: the texture", {0, 0, 1024, 2048}, 512, 1536, {512, 1536, 512, 512}},
        {"straddling two textures: the right one's part", {500, 0, 530, 8}, 512, 0, {512, 0, 32, 8}},
        {"straddling two textures: the left one's part", {500, 0, 530, 8}, 0, 0, {500, 0, 16, 8}},
        {"moved back from the layer's right edge", {1000, 0, 1030, 4}, 512, 0, {992, 0, 32, 4}},
        {"moved back from the layer's bottom edge", {0, 2040, 4, 2100}, 0, 1536, {0, 2040, 4, 8}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(MapExploredPatchFor(c.texels, c.X0, c.Y0, 512, 1024, 2048, &p)) << c.what;
        EXPECT_EQ(std::vector<uint32_t>({p.x, p.y, p.w, p.h}),
                  std::vector<uint32_t>({c.patch.x, c.patch.y, c.patch.w, c.patch.h}))
            << c.what;
    }
}

TEST(MapExplore, ChunkVerticesShareCornersAcrossChunks) {
    std::vector<uint32_t> words;
    // Cells 15 and 16 of row 3: the last column of chunk 0 and the first of chunk 1.
    const MapExploredGrid grid = ExploreGrid(words, 64, 32, {{15, 3}, {16, 3}});
    std::vector<MapChunkVertex> left(MAP_CHUNK_VERTICES), right(MAP_CHUNK_VERTICES);
    std::vector<uint16_t> leftIndices(MAP_CHUNK_INDICES), rightIndices(MAP_CHUNK_INDICES);
    const float rect0[4] = {0, 512, 512, 0}, rect1[4] = {512, 512, 1024, 0};
    MapChunkBuildVertices(rect0, grid, 0, 0, left.data(), leftIndices.data());
    MapChunkBuildVertices(rect1, grid, 16, 0, right.data(), rightIndices.data());

    // The first quad: view space (y negated), its texture corner and ramp.
    EXPECT_FLOAT_EQ(left[0].x, 0);
    EXPECT_FLOAT_EQ(left[0].y, 0);
    EXPECT_FLOAT_EQ(left[3].x, 32);
    EXPECT_FLOAT_EQ(left[3].y, -32);
    EXPECT_FLOAT_EQ(left[3].u0, 1.0f / 16);
    EXPECT_FLOAT_EQ(left[3].v0, 1.0f / 16);
    EXPECT_EQ(std::vector<uint16_t>(leftIndices.begin(), leftIndices.begin() + 12),
              std::vector<uint16_t>({0, 3, 2, 0, 1, 3, 4, 7, 6, 4, 5, 7}));
    // The last quad ends at the chunk's far corner.
    EXPECT_FLOAT_EQ(left.back().x, 512);
    EXPECT_FLOAT_EQ(left.back().y, -512);
    EXPECT_FLOAT_EQ(left.back().u0, 1);
    EXPECT_FLOAT_EQ(left.back().v0, 1);
    EXPECT_EQ(leftIndices.back(), MAP_CHUNK_VERTICES - 1);

    // Row 3's right edge of chunk 0 meets row 3's left edge of chunk 1.
    const MapChunkVertex& a = left[(3 * 16 + 15) * 4 + 1];  // top right of quad (3, 15)
    const MapChunkVertex& b = right[(3 * 16 + 0) * 4 + 0];  // top left of quad (3, 0)
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.u1, 0.5f);  // cells (15, 3) and (16, 3) of the four at that corner
    EXPECT_FLOAT_EQ(b.u1, 0.5f);
    EXPECT_FLOAT_EQ(a.u1, a.v1);
    // A quad far from both cells is unexplored.
    EXPECT_FLOAT_EQ(left[(10 * 16 + 2) * 4].u1, 0);
}

}  // namespace

#ifdef VH_MAP_CHECK_DIR
namespace {

// A patch of explored land written as a DXT3 DDS file (colour halves black)
// with its grid, for tools/checks/check_map_alpha_patch.py, which decodes
// it with Pillow and works the alphas out again from the cells.
TEST(MapExplore, PatchWrittenAsDdsForTheReadback) {
    std::vector<uint32_t> words;
    const std::vector<std::pair<uint32_t, uint32_t>> cells = {{5, 5}, {9, 3}, {10, 3}, {11, 3}, {10, 4}, {2, 12},
                                                              {3, 12}, {2, 13}, {14, 14}, {15, 0}};
    words.assign(32 / 32 * 16, 0);
    for (auto [x, y] : cells)
        words[y + x / 32] |= 1u << (x % 32);
    MapExploredGrid grid;
    grid.bits = words.data();
    grid.words = (uint32_t)words.size();
    grid.width = 32;
    grid.height = 16;
    // Texels 16..79 x 0..63 of the layer: cells 4..19 x 0..15.
    const uint32_t px = 16, py = 0, pw = 64, ph = 64;
    std::vector<uint8_t> blocks(pw / 4 * (ph / 4) * 16, 0);
    MapExploredWriteAlphaBlocks(grid, px, py, pw, ph, blocks.data());

    uint8_t header[128] = {};
    auto put = [&](size_t at, uint32_t v) { std::memcpy(header + at, &v, 4); };
    std::memcpy(header, "DDS ", 4);
    put(4, 124);
    put(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, pixel format, linear size
    put(12, ph);
    put(16, pw);
    put(20, (uint32_t)blocks.size());
    put(28, 1);
    put(76, 32);
    put(80, 0x4);  // FourCC
    std::memcpy(header + 84, "DXT3", 4);
    put(108, 0x1000);  // texture
    std::error_code made;
    std::filesystem::create_directories(VH_MAP_CHECK_DIR, made);
    FILE* f = std::fopen(VH_MAP_CHECK_DIR "/alpha_patch.dds", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(header, 1, sizeof header, f);
    std::fwrite(blocks.data(), 1, blocks.size(), f);
    std::fclose(f);
    f = std::fopen(VH_MAP_CHECK_DIR "/alpha_patch.txt", "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "grid %u %u\npatch %u %u %u %u\ncells %zu\n", grid.width, grid.height, px, py, pw, ph,
                 cells.size());
    for (auto [x, y] : cells)
        std::fprintf(f, "%u %u\n", x, y);
    std::fclose(f);
}

}  // namespace
#endif  // VH_MAP_CHECK_DIR
