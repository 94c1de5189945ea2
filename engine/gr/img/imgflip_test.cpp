/*
 * Checks the in-place flips on small handmade levels and on images filled with pseudo-random
 * bytes. Uncompressed images are compared pixel by pixel with a copy taken before the flip,
 * because ImgFlip overwrites its input. Block formats are checked three ways: exact index bits,
 * the route reported for each level, and equality of decoding after the flip with mirroring the
 * decode made before it. The routes arrive through the test hook, which appends to a vector shared
 * by the file, so a recorder must be alive during the flip being observed. The last test covers
 * the assertions on bad arguments.
 */
#include "engine/gr/img/imgflip.h"

#include <cstring>
#include <vector>

#include "base/os/osalloc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgflip_int.h"
#include "engine/gr/img/imgmem.h"
#include "testsupport/vh_test.h"

namespace {

// A repeatable generator, so a failing case comes back with the same bytes on each run. The state
// must start non-zero, since zero maps to itself under shifts and exclusive ors. From 1 the first
// value is 0x42021, whose top byte is still 0.
struct FlipXorshift {
    uint32_t x;
    uint32_t Next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

struct Route {
    uint32_t level;
    Coord2u dims;
    uint32_t route;
};
// At namespace scope because the hook is a plain function pointer and its lambda can capture
// nothing.
std::vector<Route> s_routes;

// Records the route of every level while it lives.
struct RouteRecorder {
    RouteRecorder() {
        // Static because ImgFlipSetTestHooks keeps the pointer, not a copy, so the struct has to
        // outlast the constructor.
        static const ImgFlipTestHooks hooks = {
            [](uint32_t level, Coord2u dims, uint32_t route) {
                s_routes.push_back({level, dims, route});
            }};
        // Clears what an earlier recorder left. The destructor removes only the hook, so the
        // routes stay readable after the recorder is gone.
        s_routes.clear();
        ImgFlipSetTestHooks(&hooks);
    }
    ~RouteRecorder() { ImgFlipSetTestHooks(nullptr); }
};

// An image block filled from a generator.
void** ImgflipRandomImage(uint32_t format, Coord2u dims, uint32_t seed) {
    // The table ends with a null pointer, which stops the loop below. The caller releases the
    // table and its levels with a single MemFree.
    void** table = ImgMemAlloc(format, dims, 0, nullptr);
    FlipXorshift rng{seed};
    for (uint32_t i = 0; table[i]; ++i) {
        uint8_t* p = (uint8_t*)table[i];
        for (uint64_t b = 0; b < ImgCalcFormatLevelSize(format, dims, i); ++b)
            p[b] = (uint8_t)(rng.Next() >> 24);
    }
    return table;
}

// Copies level i out of the image. Here dims are those of level 0, not of the level asked for.
std::vector<uint8_t> ImgflipLevelBytes(void* const* table, uint32_t format, Coord2u dims, uint32_t i) {
    const uint8_t* p = (const uint8_t*)table[i];
    return std::vector<uint8_t>(p, p + ImgCalcFormatLevelSize(format, dims, i));
}

TEST(ImgFlipPixels, HalfTurnOfAThreeByThreeImage) {
    uint8_t pixels[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    void* table[2] = {pixels, nullptr};
    // With both directions set, row 0 trades with row 2 in reverse (1 with 9, 2 with 8, 3 with 7).
    // The odd middle row has no partner and is reversed in itself, exchanging 4 and 6.
    ImgFlip(table, GR_FORMAT_L_8, Coord2u{3, 3}, 1, true, true);
    const uint8_t turned[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(memcmp(pixels, turned, 9), 0);
    // Nothing at all without a direction, and a single pixel stays.
    ImgFlip(table, GR_FORMAT_L_8, Coord2u{3, 3}, 1, false, false);
    EXPECT_EQ(memcmp(pixels, turned, 9), 0);
    ImgFlip(table, GR_FORMAT_L_8, Coord2u{1, 1}, 1, true, true);
    EXPECT_EQ(pixels[0], 9);
}

// Every pixel size, odd and even sides, all directions: pixel (x, y) lands on
// its mirror image.
TEST(ImgFlipPixels, EveryPixelLandsOnItsMirror) {
    static const uint32_t formats[] = {GR_FORMAT_A_8, GR_FORMAT_RGB_565, GR_FORMAT_RGB_888,
                                       GR_FORMAT_ARGB_8888};
    static const Coord2u sizes[] = {{5, 3}, {4, 4}, {1, 7}, {6, 1}};
    for (uint32_t format : formats) {
        const uint32_t unit = ImgFmtGetBitCount(format) / 8;
        for (const Coord2u& dims : sizes) {
            // Bit 0 of dir is left-right and bit 1 top-bottom, so 1 to 3 are the three real
            // directions. 0 is left out because ImgFlip returns at once for it.
            for (uint32_t dir = 1; dir < 4; ++dir) {
                const bool fx = dir & 1, fy = dir & 2;
                void** table = ImgflipRandomImage(format, dims, 7 + dir);
                std::vector<std::vector<uint8_t>> before;
                const uint32_t levels = ImgCalcLevelCount(dims);
                for (uint32_t i = 0; i < levels; ++i)
                    before.push_back(ImgflipLevelBytes(table, format, dims, i));
                ImgFlip(table, format, dims, levels, fx, fy);
                for (uint32_t i = 0; i < levels; ++i) {
                    // Sides halve per level and stop at 1, as in ImgFlip: 5 x 3 gives 2 x 1, then
                    // 1 x 1.
                    const uint32_t w = dims.x >> i ? dims.x >> i : 1, h = dims.y >> i ? dims.y >> i : 1;
                    const uint8_t* p = (const uint8_t*)table[i];
                    for (uint32_t y = 0; y < h; ++y) {
                        for (uint32_t x = 0; x < w; ++x) {
                            // The source of a pixel is its mirror position: in a row of 5, x = 0
                            // takes from 4 and x = 2 from itself. Indexing by y * w relies on the
                            // levels being packed, with no padding after a row.
                            const uint32_t sx = fx ? w - 1 - x : x, sy = fy ? h - 1 - y : y;
                            ASSERT_EQ(memcmp(p + (y * w + x) * unit,
                                             &before[i][(sy * w + sx) * unit], unit),
                                      0)
                                << ImgFmtGetName(format) << " " << dims.x << " x " << dims.y
                                << " dir " << dir << " level " << i;
                        }
                    }
                }
                MemFree(table);
            }
        }
    }
}

TEST(ImgFlipBlocks, IndexBitsMoveAndEndpointsStay) {
    // 4 x 4 DXT1 left-right: each index byte's four fields reversed.
    uint32_t dxt1[2] = {0x1234ABCD, 0x1B2D3E4F};
    void* table[1] = {dxt1};
    ImgFlip(table, GR_FORMAT_DXT1, Coord2u{4, 4}, 1, true, false);
    EXPECT_EQ(dxt1[0], 0x1234ABCDu);
    // The lowest byte 0x4F holds the fields 3, 3, 0, 1 from the low bits up; reversed they are 1,
    // 0, 3, 3, which is 0xF1. The other bytes follow alike: 0x3E to 0xBC, 0x2D to 0x78, 0x1B to
    // 0xE4.
    EXPECT_EQ(dxt1[1], 0xE478BCF1u);

    // 8 x 4 DXT5 top-bottom: both blocks stay, their alpha rows and colour
    // rows reversed.
    uint8_t dxt5[32];
    // An odd multiplier gives 32 different bytes, so a block or colour row that ends up in the
    // wrong place cannot match by accident.
    for (uint32_t i = 0; i < 32; ++i)
        dxt5[i] = (uint8_t)(i * 37 + 11);
    uint8_t before[32];
    memcpy(before, dxt5, 32);
    table[0] = dxt5;
    ImgFlip(table, GR_FORMAT_DXT5, Coord2u{8, 4}, 1, false, true);
    for (uint32_t b = 0; b < 2; ++b) {
        const uint8_t* o = before + 16 * b;
        const uint8_t* n = dxt5 + 16 * b;
        EXPECT_EQ(memcmp(n, o, 2), 0);                   // a0, a1
        EXPECT_EQ(memcmp(n + 8, o + 8, 4), 0);           // c0, c1
        // The alpha indices fill 6 bytes, four rows of 12 bits. Both values start at zero because
        // the copies leave their top two bytes untouched.
        uint64_t oldRows = 0, newRows = 0;
        memcpy(&oldRows, o + 2, 6);
        memcpy(&newRows, n + 2, 6);
        for (uint32_t r = 0; r < 4; ++r)
            EXPECT_EQ(newRows >> (12 * r) & 0xFFF, oldRows >> (12 * (3 - r)) & 0xFFF);
        for (uint32_t r = 0; r < 4; ++r)
            EXPECT_EQ(n[12 + r], o[15 - r]);
    }

    // A 2 x 1 DXT3 level left-right exchanges texels (0, 0) and (1, 0) alone.
    uint8_t dxt3[16];
    for (uint32_t i = 0; i < 16; ++i)
        dxt3[i] = (uint8_t)(0x5A ^ (i * 29));
    uint8_t old3[16];
    memcpy(old3, dxt3, 16);
    table[0] = dxt3;
    ImgFlip(table, GR_FORMAT_DXT3, Coord2u{2, 1}, 1, true, false);
    // Starting from the old bytes makes the final compare also prove that the endpoints and the
    // texels outside the 2 x 1 area are unchanged.
    uint8_t want[16];
    memcpy(want, old3, 16);
    // Byte 0 holds the 4-bit alphas of the first two texels: 0x5A becomes 0xA5. Byte 12 holds the
    // first row of colour indices, where only the two low fields trade places: 0x06 becomes 0x09.
    want[0] = (uint8_t)((old3[0] & 0xF) << 4 | old3[0] >> 4);
    want[12] = (uint8_t)((old3[12] & 0xF0) | (old3[12] & 0x3) << 2 | (old3[12] >> 2 & 0x3));
    EXPECT_EQ(memcmp(dxt3, want, 16), 0);
}

// The routes the levels take, and what a flip there and back leaves.
TEST(ImgFlipBlocks, LevelsTakeTheirRoutes) {
    // The 8 x 16 image leaves the block route at 2 x 4: its height is a multiple of 4, but a
    // top-bottom flip also needs the width to be one. The 12 x 4 image reaches 6 x 2, which is
    // neither whole blocks nor within one, so it goes through ARGB. Later levels stay on that
    // route, even 3 x 1, which would fit in a block.
    static const struct {
        uint32_t format;
        Coord2u dims;
        bool flipX, flipY;
        // IMG_FLIP_ROUTE values. Only the entries for levels the image has are compared.
        uint32_t routes[9];  // per level
        bool restores;       // flipping twice gives every byte back
    } cases[] = {
        {GR_FORMAT_DXT1, {256, 256}, false, true,
         {0, 0, 0, 0, 0, 0, 0, 1, 1}, true},
        {GR_FORMAT_DXT1, {8, 16}, false, true, {0, 0, 1, 1, 1}, true},
        {GR_FORMAT_DXT3, {12, 4}, true, false, {0, 2, 2, 2, 2}, false},
        {GR_FORMAT_DXT5, {64, 64}, true, true, {0, 0, 0, 0, 0, 1, 1}, true},
        {GR_FORMAT_DXTA, {32, 32}, true, false, {0, 0, 0, 0, 1, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << ImgFmtGetName(c.format) << " " << c.dims.x << " x "
                                        << c.dims.y);
        const uint32_t levels = ImgCalcLevelCount(c.dims);
        void** table = ImgflipRandomImage(c.format, c.dims, 99);
        std::vector<std::vector<uint8_t>> before;
        for (uint32_t i = 0; i < levels; ++i)
            before.push_back(ImgflipLevelBytes(table, c.format, c.dims, i));
        {
            // The inner scope ends the recording before the second flip, so that one is not
            // reported.
            RouteRecorder recorder;
            ImgFlip(table, c.format, c.dims, levels, c.flipX, c.flipY);
            // Must hold before the loop indexes s_routes by level.
            ASSERT_EQ(s_routes.size(), levels);
            for (uint32_t i = 0; i < levels; ++i) {
                EXPECT_EQ(s_routes[i].level, i);
                EXPECT_EQ(s_routes[i].route, c.routes[i]) << "level " << i;
            }
        }
        // A level sent through ARGB is encoded again, so its bytes need not come back; the other
        // routes only move bits and undo themselves.
        if (c.restores) {
            ImgFlip(table, c.format, c.dims, levels, c.flipX, c.flipY);
            for (uint32_t i = 0; i < levels; ++i)
                EXPECT_EQ(ImgflipLevelBytes(table, c.format, c.dims, i), before[i]) << "level " << i;
        }
        MemFree(table);
    }
}

// Decoding a flipped block gives the flipped pixels of the block, for every
// kind of block and direction, whole levels of several blocks and levels
// inside one block alike.
TEST(ImgFlipBlocks, DecodedFlipEqualsFlippedDecode) {
    static const uint32_t formats[] = {GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_DXT5,
                                       GR_FORMAT_DXTA};
    // No size here takes the ARGB route in any direction, which is why exact equality can be
    // demanded. 3 x 2 and 1 x 4 are mirrored inside their block, the others as whole blocks.
    static const Coord2u sizes[] = {{8, 8}, {4, 4}, {3, 2}, {1, 4}, {16, 4}};
    FlipXorshift rng{2024};
    for (uint32_t format : formats) {
        const ImgDxtEncoding enc = ImgDxtGetEncoding(format);
        const uint32_t bytes = format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA ? 8 : 16;
        for (const Coord2u& dims : sizes) {
            for (uint32_t dir = 1; dir < 4; ++dir) {
                for (uint32_t trial = 0; trial < 8; ++trial) {
                    const bool fx = dir & 1, fy = dir & 2;
                    const uint32_t bw = (dims.x + 3) / 4, bh = (dims.y + 3) / 4;
                    std::vector<uint8_t> level(bw * bh * bytes);
                    for (uint8_t& b : level)
                        b = (uint8_t)(rng.Next() >> 24);
                    // Every pixel of the level, decoded before.
                    std::vector<uint32_t> pixels(dims.x * dims.y);
                    // Reads level by reference at the time of the call, so the same lambda serves
                    // before and after the flip.
                    auto decodeAll = [&](std::vector<uint32_t>* out) {
                        for (uint32_t by = 0; by < bh; ++by) {
                            for (uint32_t bx = 0; bx < bw; ++bx) {
                                uint32_t block[16];
                                ImgDxtDecodeBlock(block, &level[(by * bw + bx) * bytes],
                                                  enc.alphaEnc, enc.colorMode);
                                for (uint32_t t = 0; t < 16; ++t) {
                                    // Texel t counts along the rows of the block: t = 6 is column
                                    // 2, row 1.
                                    const uint32_t x = 4 * bx + (t & 3), y = 4 * by + (t >> 2);
                                    // Drops the texels of a partly used block that lie outside the
                                    // level; a 3 x 2 level keeps 6 of 16.
                                    if (x < dims.x && y < dims.y)
                                        (*out)[y * dims.x + x] = block[t];
                                }
                            }
                        }
                    };
                    decodeAll(&pixels);
                    void* table[1] = {level.data()};
                    ImgFlip(table, format, dims, 1, fx, fy);
                    std::vector<uint32_t> flipped(dims.x * dims.y);
                    decodeAll(&flipped);
                    for (uint32_t y = 0; y < dims.y; ++y) {
                        for (uint32_t x = 0; x < dims.x; ++x) {
                            const uint32_t sx = fx ? dims.x - 1 - x : x;
                            const uint32_t sy = fy ? dims.y - 1 - y : y;
                            ASSERT_EQ(flipped[y * dims.x + x], pixels[sy * dims.x + sx])
                                << ImgFmtGetName(format) << " " << dims.x << " x " << dims.y
                                << " dir " << dir << " at " << x << ", " << y;
                        }
                    }
                }
            }
        }
    }
}

TEST(ImgFlipBlocks, CallerErrors) {
    uint8_t block[16] = {};
    EXPECT_ASSERTS(ImgFlipInBlock(block, GR_FORMAT_DXT1, Coord2u{0, 2}, true, false), "dims.x");
    EXPECT_ASSERTS(ImgFlipInBlock(block, GR_FORMAT_DXT1, Coord2u{2, 0}, true, false), "dims.y");
    // The dims are valid here, so the call gets past the size assertions and fails on the format,
    // which is no block format.
    EXPECT_ASSERTS(ImgFlipInBlock(block, GR_FORMAT_ARGB_8888, Coord2u{2, 2}, true, false),
                   "No valid case for switch variable 'format'");
}

}  // namespace
