// Tile texture files (the bloat, the bloated form and its trailer, the load
// from the archive), the tile atlas and the layering of terrain cells.
#include <cstring>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgmem.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terraintile.h"
#include "testsupport/fakegr.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using TerraintileBytes = std::vector<uint8_t>;

// A DXT3 block of one colour, explicit alpha nibble a everywhere.
void SolidBlock(uint8_t* out, uint16_t colour, uint8_t a) {
    // Multiplying a nibble by 0x11 repeats it in both halves of the byte, so a = 9 gives 0x99.
    // Each byte holds two texels, and eight bytes cover all sixteen.
    memset(out, (a & 15) * 0x11, 8);
    // Both endpoints get the same colour, low byte first, so whatever index a texel has it shows
    // that colour or a blend of it with itself.
    out[8] = out[10] = (uint8_t)colour;
    out[9] = out[11] = (uint8_t)(colour >> 8);
    memset(out + 12, 0, 4);
}

// The order is the quadrant number, column + 2 x row: red top left, green top right, blue bottom
// left, yellow bottom right, all in 5:6:5.
const uint16_t QUAD_COLOURS[4] = {0xF800, 0x07E0, 0x001F, 0xFFE0};

// A dim x dim image of `format` (DXT3 or DXT1) whose four quadrants have
// the colours above; in DXT3 the alpha nibble of a block is its column
// within the quadrant (so a rotation shows), and level 0 only is encoded
// unless `levels` says otherwise.
TerraintileBytes TileFile(uint32_t dim, uint32_t format = GR_FORMAT_DXT3, uint32_t levels = 1, bool solidRed = false) {
    const Coord2u dims = {dim, dim};
    void** image = ImgMemAlloc(format, dims, levels, nullptr);
    const uint32_t across = dim / 4, blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
    for (uint32_t k = 0; k < levels; ++k) {
        // Levels under 4 texels still occupy one whole block, so the count never falls below 1.
        const uint32_t n = (dim >> k) >= 4 ? (dim >> k) / 4 : 1;
        for (uint32_t by = 0; by < n; ++by) {
            for (uint32_t bx = 0; bx < n; ++bx) {
                // With one block, n / 2 is 0 and both comparisons would hold, giving quadrant 3.
                // The n > 1 tests keep such levels at quadrant 0.
                const uint32_t q = (bx >= n / 2 && n > 1 ? 1 : 0) + (by >= n / 2 && n > 1 ? 2 : 0);
                uint8_t block[16];
                // The alpha nibble runs from 8 to 15 and repeats every eight block columns, so
                // columns 1 and 9 both get 9. Solid red uses 15 throughout, leaving nothing that
                // differs between blocks.
                SolidBlock(block, solidRed ? 0xF800 : QUAD_COLOURS[q], solidRed ? 15 : (uint8_t)(8 + bx % 8));
                uint8_t* out = static_cast<uint8_t*>(image[k]) + blockBytes * (by * n + bx);
                // A DXT1 block has the layout of the colour half of a DXT3 block, which starts at
                // byte 8. Equal endpoints put DXT1 in its three-colour mode, but index 0 still
                // selects the first endpoint there.
                memcpy(out, format == GR_FORMAT_DXT1 ? block + 8 : block, blockBytes);
            }
        }
    }
    (void)across;
    TArray<uint8_t> file;
    // A fatal ASSERT needs a function returning void, so this check only records the failure and
    // the function carries on to return its bytes.
    EXPECT_EQ(ImgDdsWrite(image, nullptr, format, dims, levels, &file), 1);
    MemFree(image);
    return TerraintileBytes(file.Ptr(), file.Ptr() + file.Count());
}

// Returns whatever the call left in the output array, even on failure, so a test can check that a
// refused file produced no bytes.
TerraintileBytes TerraintileBloat(const TerraintileBytes& file, bool* ok) {
    TArray<uint8_t> out;
    *ok = TerrainTexFileBloat((uint32_t)file.size(), file.data(), &out);
    return TerraintileBytes(out.Ptr(), out.Ptr() + out.Count());
}

// Reads four bytes, lowest first. The cast on the top byte keeps its shift out of the sign bit of
// int and makes the whole result unsigned. There is no range check: at + 3 must lie inside the
// vector.
uint32_t U32(const TerraintileBytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// The counterpart of U32: it overwrites four bytes in place, lowest first, and leaves the size
// alone, so offsets counted from the end of the file stay valid.
void PutU32(TerraintileBytes* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = (uint8_t)(v >> 8 * i);
}

// Compares encoded bytes, not shown colours, so a white tile encoded in another way does not
// count. The four low-resolution levels have 1024, 256, 64 and 16 blocks; of the high-resolution
// image only level 8, a single block, is looked at.
bool IsSolidWhite(const TerrainTileTexture& tile) {
    if (tile.colour != 0xFFFF || !tile.loRes)
        return false;
    uint8_t white[16];
    // Ten bytes of 0xFF are the eight alpha bytes plus the first endpoint. The second endpoint and
    // the indices stay 0, so each texel selects the white first endpoint.
    memset(white, 0xFF, 10);
    memset(white + 10, 0, 6);
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t i = 0; i < ((128u >> k) / 4) * ((128u >> k) / 4); ++i)
            if (memcmp(static_cast<uint8_t*>(tile.loRes[k]) + 16 * i, white, 16))
                return false;
    // A missing high-resolution image is accepted, because a tile loses it once the atlas has
    // taken it over.
    return !tile.hiRes || !memcmp(tile.hiRes[8], white, 16);
}

// The (alpha nibble, index) of texel (x, y) of a DXT3 block.
void Texel(const uint8_t* block, uint32_t x, uint32_t y, uint32_t* alpha, uint32_t* index) {
    // Alpha is packed two texels to a byte, the even one in the low nibble; the indices take one
    // byte per row, two bits per texel from the low end. Texel (3, 1) is t = 7: the high nibble of
    // byte 3, and bits 6 and 7 of byte 13.
    const uint32_t t = 4 * y + x;
    *alpha = block[t / 2] >> 4 * (t % 2) & 15;
    *index = block[12 + y] >> 2 * x & 3;
}

// The 16 texels of a DXT3 block as 0xARGB words (4-bit alpha, 8-bit
// colour channels); blocks of other encodings that show the same texels
// compare equal.
std::vector<uint32_t> Pixels(const uint8_t* block) {
    uint32_t palette[4][3];
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t c = block[8 + 2 * i] | block[9 + 2 * i] << 8;
        // Scales a 5-bit channel to 0..255 with the fraction cut off: 31 becomes 255 and 16
        // becomes 131. Green does the same from 6 bits.
        palette[i][0] = (c >> 11) * 255 / 31;
        palette[i][1] = (c >> 5 & 63) * 255 / 63;
        palette[i][2] = (c & 31) * 255 / 31;
    }
    // DXT3 interpolates two extra colours whichever endpoint is larger. Between red and blue,
    // entry 2 is (170, 0, 85) and entry 3 is (85, 0, 170), so swapping the endpoints together with
    // the matching indices gives the same pixels.
    for (uint32_t ch = 0; ch < 3; ++ch) {
        palette[2][ch] = (2 * palette[0][ch] + palette[1][ch]) / 3;
        palette[3][ch] = (palette[0][ch] + 2 * palette[1][ch]) / 3;
    }
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            uint32_t alpha, index;
            Texel(block, x, y, &alpha, &index);
            // Alpha stays a 4-bit value in the top byte, so the words suit comparison but are not
            // displayable ARGB.
            out.push_back(alpha << 24 | palette[index][0] << 16 | palette[index][1] << 8 | palette[index][2]);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Blocks.

TEST(TerrainTileFile, RotatedBlockIsTheBlockTurnedHalfway) {
    uint8_t block[16];
    // Since 37 is odd, the sixteen bytes all differ, and a texel taken from the wrong byte is
    // likely to show up as a mismatch.
    for (uint32_t i = 0; i < 16; ++i)
        block[i] = (uint8_t)(i * 37 + 11);
    uint8_t turned[16];
    TerrainTexRotateBlock(block, turned);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            uint32_t a0, i0, a1, i1;
            Texel(block, x, y, &a0, &i0);
            // A half turn sends (x, y) to (3 - x, 3 - y): the texel at (0, 0) must turn up at (3,
            // 3) with its alpha and index unchanged.
            Texel(turned, 3 - x, 3 - y, &a1, &i1);
            EXPECT_EQ(a1, a0) << x << "," << y;
            EXPECT_EQ(i1, i0) << x << "," << y;
        }
    }
    // Turning a block only moves alpha nibbles and indices. The endpoints must keep their order,
    // or the moved indices would select other colours.
    EXPECT_EQ(0, memcmp(turned + 8, block + 8, 4));
}

TEST(TerrainTileFile, ColourOfTheSmallestLevel) {
    struct Case {
        uint16_t c0, c1;
        uint8_t index;
        uint16_t colour;
    };
    // Expected values worked by hand from the 8-bit expansion and packing.
    const Case cases[] = {
        {0xF800, 0x0000, 0, 0xF800}, {0xF800, 0x001F, 1, 0x001F}, {0xF800, 0x001F, 2, 0xA80A},
        {0xF800, 0x001F, 3, 0x5015}, {0xFFFF, 0x0000, 0, 0xFFFF}, {0x07E0, 0x0000, 3, 0x02A0},
    };
    for (const Case& c : cases) {
        uint8_t block[16] = {};
        block[8] = (uint8_t)c.c0;
        block[9] = (uint8_t)(c.c0 >> 8);
        block[10] = (uint8_t)c.c1;
        block[11] = (uint8_t)(c.c1 >> 8);
        // The index goes into the low two bits of the first row byte, so it applies to texel (0,
        // 0) alone and the other fifteen keep index 0. The expected colours therefore require the
        // result to come from that texel.
        block[12] = c.index;
        // For red and blue with index 2 the blend is (170, 0, 85). Packed to the nearest 5:6:5
        // value that is 21, 0, 10, or 0xA80A.
        EXPECT_EQ(TerrainTexBlockColour(block), c.colour) << std::hex << c.c0 << " " << c.c1 << " " << (int)c.index;
    }
}

// ---------------------------------------------------------------------------
// The bloated form.

TEST(TerrainTileFile, BloatedFormReadsBack) {
    bool ok = false;
    const TerraintileBytes bloated = TerraintileBloat(TileFile(256), &ok);
    ASSERT_TRUE(ok);
    const size_t e = bloated.size();
    ASSERT_GT(e, 12u);
    // The trailer is the last twelve bytes: the container's offset, a word of 0, then the marker
    // checked here. It is found from the end of the file, so the image in front can have any
    // length.
    EXPECT_EQ(U32(bloated, e - 4), 0x41545458u);
    EXPECT_EQ(U32(bloated, e - 8), 0u);
    const uint32_t a = U32(bloated, e - 12);
    // Masking with 0xFFFFFF compares the first three bytes only; the fourth is left open.
    EXPECT_EQ(U32(bloated, 0) & 0xFFFFFF, U32(TerraintileBytes{'A', 'T', 'T', 'X'}, 0) & 0xFFFFFF);
    EXPECT_EQ(U32(bloated, a), 0x626B6666u);  // the container's signature
    EXPECT_EQ(bloated[a + 4], 7);
    TerrainTileTexture tile;
    ASSERT_TRUE(TerrainTexFileRead(&tile, (uint32_t)e, bloated.data()));
    ASSERT_TRUE(tile.loRes && tile.hiRes);
    // The high-resolution image keeps the quadrants; the low-resolution
    // cells take the quadrants the cell table names, rotated where it says.
    const uint8_t* level2 = static_cast<const uint8_t*>(tile.hiRes[2]);
    // Level 2 of the 256 image is 64 x 64 texels, or 16 x 16 blocks, so one of its quadrants is 8
    // x 8 blocks. That is exactly the size of one low-resolution cell, which lets blocks be
    // compared without scaling.
    const uint8_t* cells = static_cast<const uint8_t*>(tile.loRes[0]);
    for (uint32_t m = 0; m < 16; ++m) {
        // A cell that names a second quadrant has no single source block to compare with, so it is
        // passed over.
        if (g_terrainCellTable[m].second != TILE_QUAD_NONE)
            continue;
        const uint8_t quad = g_terrainCellTable[m].first;
        // Bit 0 of the quadrant number is its column and bit 1 its row: quadrant 2 gives qx = 0,
        // qy = 1, the bottom left.
        const uint32_t q = quad & 3, qx = q & 1, qy = q >> 1;
        // Stepping by 7 visits blocks 0 and 7 only, so the four corner blocks of a cell stand for
        // the whole of it.
        for (uint32_t by = 0; by < 8; by += 7) {
            for (uint32_t bx = 0; bx < 8; bx += 7) {
                // The 64 blocks of a cell lie together in memory, so cell m begins at block 64 x m
                // instead of being spread over the rows of a 128-wide image.
                const uint8_t* got = cells + 16 * (64 * m + 8 * by + bx);
                uint8_t want[16];
                // A rotated cell needs two turns: the block comes from the opposite place in the
                // quadrant, and its own texels are turned as well. For quadrant 1 and block (0, 0)
                // the source is block 16 x 7 + 15 = 127 of level 2.
                if (quad & TILE_QUAD_ROTATED)
                    TerrainTexRotateBlock(level2 + 16 * (16 * (8 * qy + 7 - by) + 8 * qx + 7 - bx), want);
                else
                    memcpy(want, level2 + 16 * (16 * (8 * qy + by) + 8 * qx + bx), 16);
                EXPECT_EQ(Pixels(got), Pixels(want)) << "cell " << m << " block " << bx << "," << by;
            }
        }
    }
    // Chunk 2's colour is that of level 8.
    EXPECT_EQ(tile.colour, TerrainTexBlockColour(static_cast<const uint8_t*>(tile.hiRes[8])));
}

TEST(TerrainTileFile, SolidRedTileHasTheColourF800) {
    bool ok = false;
    // With one colour over the whole image the smaller levels have nothing to mix, so the colour
    // can be checked exactly.
    const TerraintileBytes bloated = TerraintileBloat(TileFile(256, GR_FORMAT_DXT3, 1, true), &ok);
    ASSERT_TRUE(ok);
    TerrainTileTexture tile;
    ASSERT_TRUE(TerrainTexFileRead(&tile, (uint32_t)bloated.size(), bloated.data()));
    EXPECT_EQ(tile.colour, 0xF800);
}

TEST(TerrainTileFile, OnlyA256DXT3ImageBloats) {
    struct Case {
        const char* what;
        TerraintileBytes file;
    };
    const Case cases[] = {
        {"512 DXT3", TileFile(512)},
        {"256 DXT1", TileFile(256, GR_FORMAT_DXT1)},
        {"128 DXT3", TileFile(128)},
        {"not an image", TerraintileBytes(300, 0x41)},
        {"empty", TerraintileBytes()},
    };
    // The first three files are well-formed images with the wrong size or format, and the last two
    // are no image at all. The empty vector may pass a null pointer along with its size of 0.
    for (const Case& c : cases) {
        bool ok = true;
        const TerraintileBytes out = TerraintileBloat(c.file, &ok);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

TEST(TerrainTileFile, TrailerOffsetMustLieInsideTheFile) {
    bool ok = false;
    const TerraintileBytes bloated = TerraintileBloat(TileFile(256), &ok);
    ASSERT_TRUE(ok);
    const uint32_t e = (uint32_t)bloated.size();
    struct Case {
        uint32_t offset;
        bool bloatedForm;
    };
    // An offset passes when it is above 0 and at most e - 12, where the trailer starts; e - 11
    // would already overlap the trailer. The value near 2^32 would wrap to a small number if a
    // length were added to it before the comparison.
    const Case cases[] = {{0, false}, {e - 11, false}, {e, false}, {0xFFFFFFF0u, false}, {e - 12, true}, {1, true}};
    for (const Case& c : cases) {
        TerraintileBytes b = bloated;
        PutU32(&b, e - 12, c.offset);
        uint32_t offset = 0;
        EXPECT_EQ(TerrainTexFileIsBloated(e, b.data(), &offset), c.bloatedForm) << c.offset;
        // Whatever the offset, reading never goes out of range; only the
        // true offset reads.
        TerrainTileTexture tile;
        // Offsets 1 and e - 12 pass the range test but no container starts there, so the read has
        // to refuse them by what it finds.
        EXPECT_FALSE(TerrainTexFileRead(&tile, e, b.data())) << c.offset;
    }
    uint32_t offset = 0;
    // The last eleven bytes still end in the trailer's marker, so it is the length, one byte short
    // of a trailer, that has to cause the refusal.
    EXPECT_FALSE(TerrainTexFileIsBloated(11, bloated.data() + e - 11, &offset));
}

TEST(TerrainTileFile, DamagedBloatedPartsGiveNoImages) {
    bool ok = false;
    const TerraintileBytes bloated = TerraintileBloat(TileFile(256), &ok);
    ASSERT_TRUE(ok);
    const uint32_t e = (uint32_t)bloated.size(), a = U32(bloated, e - 12);
    // A container whose signature is gone, a colour chunk of 3 bytes, a
    // variant image that is not 128 x 128 and a main image that is not
    // 256 x 256 all read as nothing.
    TerraintileBytes noSignature = bloated;
    // Flipping all bits of the first signature byte guarantees that it no longer matches.
    noSignature[a] ^= 0xFF;
    TerraintileBytes longColour = bloated;
    // Chunk 2 is the last chunk before the trailer: {id 2, bytes 2, colour}.
    ASSERT_EQ(U32(longColour, e - 12 - 10), 2u);
    // The chunk's size field sits at e - 18 and its colour at e - 14. With 3 for the size, the
    // chunk would run one byte into the trailer that starts at e - 12.
    PutU32(&longColour, e - 12 - 6, 3);
    TerraintileBytes smallMain = TileFile(128, GR_FORMAT_DXT3, 6);
    smallMain.insert(smallMain.end(), bloated.begin() + a, bloated.end());
    // The container moved when the main image in front of it changed, so the offset must be
    // written anew. The new size less the e - a bytes copied is where the copy begins, and this
    // leaves the image size as the only thing wrong.
    PutU32(&smallMain, smallMain.size() - 12, (uint32_t)(smallMain.size() - (e - a)));
    for (const TerraintileBytes* b : {&noSignature, &longColour, &smallMain}) {
        TerrainTileTexture tile;
        EXPECT_FALSE(TerrainTexFileRead(&tile, (uint32_t)b->size(), b->data()));
        // A failed read must not leave half a tile: in smallMain the container with the
        // low-resolution image is intact, yet both pointers have to stay null.
        EXPECT_EQ(tile.loRes, nullptr);
        EXPECT_EQ(tile.hiRes, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Loading from the archive.

std::wstring TerraintileIdPath(uint32_t fileId) {
    // Room for two wide characters and the terminator; building the string on return stops at that
    // terminator.
    wchar_t path[3];
    EXPECT_TRUE(FileIdToPath(fileId, path));
    return path;
}

void WriteFile(uint32_t fileId, const TerraintileBytes& bytes) {
    HFile file = FileHandleOpen(TerraintileIdPath(fileId).c_str(), FILE_OPEN_WRITE);
    // On failure this returns from the helper only. The calling test goes on, and fails later when
    // it finds no usable file.
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileHandleWrite(file, bytes.data(), (unsigned)bytes.size()));
    HandleClose(file);
}

// A file that cannot be opened gives an empty vector, not a test failure, so the caller's
// comparison is what reports it.
TerraintileBytes TerraintileReadFile(uint32_t fileId) {
    HFile file = FileHandleOpen(TerraintileIdPath(fileId).c_str(), FILE_OPEN_READ);
    if (!file)
        return {};
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(FileHandleLock(file, &bytes));
    // The bytes are copied while the lock is held, because the pointer must not be used after the
    // unlock that follows.
    TerraintileBytes out(data, data + bytes);
    FileHandleUnlock(file, data);
    HandleClose(file);
    return out;
}

// Each path is followed by a zero character and one more zero ends the list, so "a" and "b" become
// a, 0, b, 0, 0. The zeros are appended as characters; a C string literal would lose them.
std::wstring List(const std::vector<std::wstring>& paths) {
    std::wstring list;
    for (const auto& p : paths)
        list += p + L'\0';
    return list + L'\0';
}

class TerrainTileLoad : public ::testing::Test {
protected:
    // The list of recorded graphics calls is shared by the tests, so it is emptied first;
    // otherwise the call counts would include those of an earlier test.
    void SetUp() override { vhtest::FakeGrReset(); }
};

TEST_F(TerrainTileLoad, NoPathsGiveOneSolidWhiteTile) {
    TerrainTexState state;
    TerrainTexLoadTiles(&state, nullptr);
    ASSERT_EQ(state.atlas.tiles.Count(), 1u);
    EXPECT_STREQ(state.atlas.tiles[0]->name.Ptr(), L"SolidWhite");
    EXPECT_TRUE(IsSolidWhite(*state.atlas.tiles[0]));
    // The fallback tile fills the atlas but adds no tile colour, as colours are kept for listed
    // paths. The two counts therefore differ here.
    EXPECT_EQ(state.tileColors.Count(), 0u);
    EXPECT_EQ(state.atlas.dimsX, 2u);
    EXPECT_EQ(state.atlas.dimsY, 1u);
}

TEST_F(TerrainTileLoad, DeliveredFileIsBloatedOnceAndWrittenBack) {
    // Each load test uses file ids of its own, since a load can rewrite the stored file and would
    // change what another test reads.
    const uint32_t id = 0x7101;
    const TerraintileBytes delivered = TileFile(256);
    WriteFile(id, delivered);
    // One capture spans both loads, so a count that is still 1 after the second shows that nothing
    // was bloated again.
    vhtest::LogCapture log;
    {
        TerrainTexState state;
        const std::wstring list = List({TerraintileIdPath(id)});
        TerrainTexLoadTiles(&state, list.c_str());
        ASSERT_EQ(state.tileColors.Count(), 1u);
        EXPECT_FALSE(IsSolidWhite(*state.atlas.tiles[0]));
        EXPECT_EQ(state.atlas.tiles[0]->hiRes, nullptr);  // handed to the atlas
        ASSERT_NE(state.atlas.tiles[0]->loRes, nullptr);
    }
    EXPECT_EQ(log.Count(1, L"Bloating terrain texture: '0x007101'"), 1u);
    const TerraintileBytes stored = TerraintileReadFile(id);
    bool ok = false;
    // This compares the stored file with a fresh bloat byte for byte, so bloating must give the
    // same output for the same input.
    EXPECT_EQ(stored, TerraintileBloat(delivered, &ok));
    // A second terrain reads the bloated form as it is.
    {
        TerrainTexState state;
        // The same path listed twice must give two tiles, one per entry, because tiles are found
        // by their position in the list.
        const std::wstring list = List({TerraintileIdPath(id), TerraintileIdPath(id)});
        TerrainTexLoadTiles(&state, list.c_str());
        EXPECT_EQ(state.atlas.tiles.Count(), 2u);
        EXPECT_EQ(state.tileColors[0], state.tileColors[1]);
    }
    EXPECT_EQ(log.Count(1, L"Bloating terrain texture"), 1u);
    EXPECT_EQ(TerraintileReadFile(id), stored);
}

TEST_F(TerrainTileLoad, ReadOnlyFileIsReadFromTheBloatedBytes) {
    const uint32_t id = 0x7102;
    const TerraintileBytes delivered = TileFile(256);
    WriteFile(id, delivered);
    HFile file = FileHandleOpen(TerraintileIdPath(id).c_str(), FILE_OPEN_READ);
    ASSERT_TRUE(file);
    TerrainTileTexture* tile = TerrainTileTextureCreate(TerraintileIdPath(id).c_str(), file, false);
    // The handle remains the caller's to close. The tile is examined after this, so its images
    // must not point into the file's data.
    HandleClose(file);
    EXPECT_FALSE(IsSolidWhite(*tile));
    // No atlas takes part here, so the tile still has its high-resolution image, unlike after
    // TerrainTexLoadTiles.
    ASSERT_NE(tile->hiRes, nullptr);
    ASSERT_NE(tile->loRes, nullptr);
    bool ok = false;
    const TerraintileBytes bloated = TerraintileBloat(delivered, &ok);
    TerrainTileTexture expected;
    ASSERT_TRUE(TerrainTexFileRead(&expected, (uint32_t)bloated.size(), bloated.data()));
    EXPECT_EQ(tile->colour, expected.colour);
    // The length is 16 bytes for each of 32 x 32 blocks, the whole of the 128 x 128 level 0.
    EXPECT_EQ(0, memcmp(tile->loRes[0], expected.loRes[0], 16 * 32 * 32));
    delete tile;
    // The stored file must still be the delivered one: with a read handle the bloated bytes are
    // used in memory and not written back.
    EXPECT_EQ(TerraintileReadFile(id), delivered);
}

TEST_F(TerrainTileLoad, UnusableFilesAndDiskPathsGiveSolidWhite) {
    const uint32_t big = 0x7103, dxt1 = 0x7104, missing = 0x7105, cut = 0x7106;
    WriteFile(big, TileFile(512));
    WriteFile(dxt1, TileFile(256, GR_FORMAT_DXT1));
    bool ok = false;
    TerraintileBytes truncated = TerraintileBloat(TileFile(256), &ok);
    PutU32(&truncated, truncated.size() - 12, (uint32_t)truncated.size());  // offset beyond the file
    WriteFile(cut, truncated);
    vhtest::LogCapture log;
    TerrainTexState state;
    const std::wstring list =
        List({TerraintileIdPath(big), TerraintileIdPath(dxt1), TerraintileIdPath(missing), L"C:\\windows\\win.ini", TerraintileIdPath(cut)});
    TerrainTexLoadTiles(&state, list.c_str());
    // Failed paths keep their place in the list, so tile i and colour i still belong to path i.
    ASSERT_EQ(state.atlas.tiles.Count(), 5u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(IsSolidWhite(*state.atlas.tiles[i])) << i;
        EXPECT_EQ(state.tileColors[i], 0xFFFF) << i;
    }
    // A disk path is refused with a message of its own, while unusable or missing archive files
    // share the substitution message and are named by id.
    EXPECT_EQ(log.Count(2, L"Terrain texture 'C:\\windows\\win.ini' is not an archive file."), 1u);
    EXPECT_EQ(log.Count(2, L"Terrain texture '0x007103' failed to load.Solid texture substituted."), 1u);
    EXPECT_EQ(log.Count(2, L"Terrain texture '0x007105' failed to load.Solid texture substituted."), 1u);
    // A trailer whose offset lies beyond the file is read as a delivered
    // file: the image in front of it bloats again.
    EXPECT_FALSE(IsSolidWhite(*state.atlas.tiles[4]));
    EXPECT_EQ(log.Count(1, L"Bloating terrain texture: '0x007106'"), 1u);
}

// ---------------------------------------------------------------------------
// Atlas.

TEST_F(TerrainTileLoad, AtlasSizeFollowsTheTileCount) {
    struct Case {
        uint32_t count, w, h;
    };
    // One slot is added for the blank, and the grid grows by doubling, width before height. So 3
    // tiles need 4 slots and fit 2 x 2, while 4 tiles need 5 slots and take 4 x 2.
    const Case cases[] = {{1, 2, 1}, {3, 2, 2}, {4, 4, 2}, {7, 4, 2}, {15, 4, 4}, {31, 8, 4}, {63, 8, 8}};
    for (const Case& c : cases) {
        // Emptying the recorded calls on each pass makes entry 0 the texture creation of this
        // case.
        vhtest::FakeGrReset();
        TerrainTileAtlas atlas;
        TerrainTileAtlasReset(&atlas, c.count);
        EXPECT_EQ(atlas.dimsX, c.w) << c.count;
        EXPECT_EQ(atlas.dimsY, c.h) << c.count;
        // A slot is 256 texels on each side, so 4 tiles in a 4 x 2 grid ask for a 1024 x 512
        // texture.
        const std::string empty = "GrTextureCreateEmpty(17, " + std::to_string(256 * c.w) + "x" +
                                  std::to_string(256 * c.h) + ", 6, 848)";
        ASSERT_FALSE(vhtest::FakeGrCalls().empty());
        EXPECT_EQ(vhtest::FakeGrCalls()[0], empty);
        // The blank slot is the first; its centre is half a slot in.
        EXPECT_EQ(atlas.blankCentreU, 0.5f / (float)c.w);
        EXPECT_EQ(atlas.blankCentreV, 0.5f / (float)c.h);
        // The blank takes slot 0 of the first row, which leaves the next free position at column
        // 1.
        EXPECT_EQ(atlas.posX, 1u);
        TerrainTileAtlasDestroy(&atlas);
    }
}

TEST_F(TerrainTileLoad, ThreeTilesFillA2x2Atlas) {
    TerrainTexState state;
    // What these names resolve to does not matter, as the test looks only at where the three tiles
    // are placed.
    const std::wstring list = List({L"a", L"b", L"c"});
    TerrainTexLoadTiles(&state, list.c_str());
    EXPECT_EQ(state.atlas.dimsX, 2u);
    EXPECT_EQ(state.atlas.dimsY, 2u);
    // Slots fill along a row and then move down. The blank holds (0, 0), so the first tile starts
    // at u = 0.5 and the second opens the lower row.
    const float slots[3][2] = {{0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(state.atlas.tiles[i]->u, slots[i][0]) << i;
        EXPECT_EQ(state.atlas.tiles[i]->v, slots[i][1]) << i;
    }
    // Row 2 is one past the last row of a 2 x 2 grid: the atlas is full.
    EXPECT_EQ(state.atlas.posY, 2u);
    size_t copies = 0;
    for (const std::string& call : vhtest::FakeGrCalls())
        copies += call.rfind("GrTextureCopy(", 0) == 0;
    EXPECT_EQ(copies, 3u);
}

// ---------------------------------------------------------------------------
// Cell layering.

TEST(TerrainCellLayers, CornerOrderRanksByType) {
    struct Case {
        uint32_t types[4];
        uint32_t corners[4];  // lowest type first
    };
    // Ties follow no plain corner order: with types (4, 2, 4, 2) corner 1 comes before 3, but 2
    // comes before 0. A change of sorting method could alter these results, and with them the tile
    // chosen for a group.
    const Case cases[] = {
        {{4, 2, 4, 2}, {1, 3, 2, 0}}, {{1, 1, 2, 2}, {0, 1, 2, 3}}, {{1, 2, 2, 1}, {0, 3, 2, 1}},
        {{3, 2, 2, 1}, {3, 2, 1, 0}}, {{5, 5, 5, 5}, {0, 1, 2, 3}}, {{9, 7, 5, 3}, {3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        const uint8_t o = TerrainTexCornerOrderByte(c.types);
        // Each rank takes two bits, the lowest type in the lowest pair. The corners 1, 3, 2, 0
        // pack to 1 + 12 + 32 = 45.
        const uint32_t got[4] = {o & 3u, o >> 2 & 3u, o >> 4 & 3u, o >> 6 & 3u};
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(got[k], c.corners[k]) << c.types[0] << c.types[1] << c.types[2] << c.types[3] << " " << k;
    }
}

TEST(TerrainCellLayers, EntriesOfACell) {
    const uint32_t R = TILE_LAYER_ROTATED, U = TILE_LAYER_UNUSED;
    struct Case {
        uint32_t types[4];
        uint32_t variant;
        uint32_t entries[3];
        bool dropped;
    };
    // Tile ids 10 + corner: each corner its own tile.
    const Case cases[] = {
        // One type: the base only.
        {{1, 1, 1, 1}, 2, {10 | 2 << 16, U, U}, false},
        // Bottom corners over the top: mask 12, quadrant 0 of the upper tile.
        {{1, 1, 2, 2}, 0, {10, 12 | 0 << 16, U}, false},
        // Top right and bottom left over the rest: mask 6, quadrants 1' and 1.
        {{1, 2, 2, 1}, 3, {10 | 3 << 16, 12 | 1 << 16 | R, 12 | 1 << 16}, false},
        // One corner over: mask 8, quadrant 3.
        {{1, 1, 1, 2}, 1, {10 | 1 << 16, 13 | 3 << 16, U}, false},
        // Two groups of one entry each.
        {{1, 2, 3, 1}, 0, {10, 11 | 1 << 16, 12 | 1 << 16 | R}, false},
        // Types (3, 2, 2, 1) would need three entries over the base: the
        // highest two stay.
        {{3, 2, 2, 1}, 0, {13, 12 | 1 << 16, 10 | 3 << 16 | R}, true},
    };
    // In these cases a group takes the tile of its first corner in the ranking. With types (1, 2,
    // 2, 1) corner 2 ranks before corner 1, so the upper group uses tile 12 and not 11.
    const uint32_t tiles[4] = {10, 11, 12, 13};
    // An entry has the tile id in the low 16 bits and the quadrant or base variant from bit 16 up.
    // In the last case type 2 needs two entries for mask 6 and type 3 one more, so the rotated
    // entry of type 2, the lowest of them, is left out.
    for (const Case& c : cases) {
        uint32_t entries[3];
        bool dropped = false;
        TerrainTexCellEntries(tiles, c.types, TerrainTexCornerOrderByte(c.types), c.variant, entries, &dropped);
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(entries[k], c.entries[k]) << c.types[0] << c.types[1] << c.types[2] << c.types[3] << " " << k;
        EXPECT_EQ(dropped, c.dropped);
    }
    // The groups: (1, 2, 2, 1) has one over-layer of mask 6.
    const uint32_t types[4] = {1, 2, 2, 1};
    // Layers and entries are counted differently: mask 6 is one layer here although it took two
    // entries above. Bit k of a mask stands for corner k, so 6 means corners 1 and 2, and 12 means
    // corners 2 and 3.
    TerrainOverLayer layers[4];
    ASSERT_EQ(TerrainTexOverLayers(tiles, types, TerrainTexCornerOrderByte(types), layers), 1u);
    EXPECT_EQ(layers[0].mask, 6u);
    const uint32_t types2[4] = {1, 1, 2, 2};
    ASSERT_EQ(TerrainTexOverLayers(tiles, types2, TerrainTexCornerOrderByte(types2), layers), 1u);
    EXPECT_EQ(layers[0].mask, 12u);
}

TEST_F(TerrainTileLoad, LayerCoordinatesOfACell) {
    TerrainTexState state;
    const std::wstring list = List({L"a", L"b", L"c"});
    TerrainTexLoadTiles(&state, list.c_str());
    const TerrainTileAtlas& a = state.atlas;
    // Three tiles give a 2 x 2 atlas of 512 texels a side, so this is one texel in texture
    // coordinates.
    const float texel = 1.0f / 512.0f;
    // A quadrant is a quarter of this atlas, 128 texels. Taking 8.5 texels off at both ends leaves
    // 111, which keeps sampling away from the neighbouring quadrant.
    EXPECT_EQ(a.extentU, 0.25f - 17 * texel);
    EXPECT_EQ(a.quadOrigin[3][0], 0.25f + 8.5f * texel);
    float v[4 * 14] = {};
    // The low 16 bits are an index into the atlas tiles, counted from 0, so 1 is the path "b" and
    // 2 is "c".
    const uint32_t entries[3] = {1 | 2 << 16, 2 | 1 << 16 | TILE_LAYER_ROTATED, TILE_LAYER_UNUSED};
    TerrainTexWriteLayerCoords(&a, entries, v, 14);
    // Layer 0: tile 1 (slot (0, 0.5)), quadrant 2, not rotated.
    const float ua = 0.0f + 8.5f * texel, va = 0.5f + 0.25f + 8.5f * texel, e = a.extentU;
    const float want0[4][2] = {{ua, va}, {ua + e, va}, {ua, va + e}, {ua + e, va + e}};
    // Layer 1: tile 2 (slot (0.5, 0.5)), quadrant 1 rotated.
    const float ub = 0.5f + 0.25f + 8.5f * texel, vb = 0.5f + 8.5f * texel;
    // Rotation uses the same rectangle with its corners in reverse: the first vertex gets the far
    // corner and the last one the origin.
    const float want1[4][2] = {{ub + e, vb + e}, {ub, vb + e}, {ub + e, vb}, {ub, vb}};
    // Layer 2: the blank slot's centre and one texel on.
    const float c = 0.25f;
    // An unused layer still needs coordinates, and these span a single texel at the middle of the
    // blank slot, well clear of the real tiles.
    const float want2[4][2] = {{c, c}, {c + texel, c}, {c, c + texel}, {c + texel, c + texel}};
    for (uint32_t k = 0; k < 4; ++k) {
        // Each vertex is 14 floats long, and the three coordinate pairs take floats 6 to 11. The
        // comparison allows for rounding, since the same sum may be added in another order.
        EXPECT_FLOAT_EQ(v[14 * k + 6], want0[k][0]) << k;
        EXPECT_FLOAT_EQ(v[14 * k + 7], want0[k][1]) << k;
        EXPECT_FLOAT_EQ(v[14 * k + 8], want1[k][0]) << k;
        EXPECT_FLOAT_EQ(v[14 * k + 9], want1[k][1]) << k;
        EXPECT_FLOAT_EQ(v[14 * k + 10], want2[k][0]) << k;
        EXPECT_FLOAT_EQ(v[14 * k + 11], want2[k][1]) << k;
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Shader constants and the light-map colour.

TEST(TerrainTexConstants, ShinyConstantsGuardZeroScaleAndHeight) {
    struct Case {
        float scale, height, strength;
        float wantScale, wantHeight;
    };
    // Zero scale or height must give 0 instead of a division by zero. Otherwise the scale becomes
    // its reciprocal and the height -0.5 / height: -250 gives 0.002 and 320 gives -1 / 640,
    // whatever the strength.
    const Case cases[] = {{0.0f, 0.0f, 0.5f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.5f, 0.25f, 0.0f},
                          {0.0f, -250.0f, 1.0f, 0.0f, 0.002f}, {900.0f, 320.0f, 0.75f, 1.0f / 900.0f, -1.0f / 640.0f}};
    for (const Case& c : cases) {
        TerrainTexState state;
        state.shinyScale = c.scale;
        state.shinyHeight = c.height;
        state.shinyStrength = c.strength;
        state.nScale = 1.5f;
        float v[6][4];
        TerrainTexShinyConstants(&state, v);
        // Row k of the values belongs to name k, so the name table and the rows have to be
        // reordered together.
        EXPECT_STREQ(g_terrainShinyConstantNames[0], "trnShinyScale");
        for (uint32_t k = 0; k < 4; ++k) {
            // Scale and strength are repeated in all four components, whereas the height is
            // expected in the first with 0 after it.
            EXPECT_EQ(v[0][k], c.wantScale) << c.scale;
            EXPECT_EQ(v[3][k], c.strength);
        }
        EXPECT_STREQ(g_terrainShinyConstantNames[2], "trnShinyHeight");
        EXPECT_EQ(v[2][0], c.wantHeight) << c.height;
        EXPECT_EQ(v[2][1], 0.0f);
        EXPECT_STREQ(g_terrainShinyConstantNames[1], "trnNScale");
        EXPECT_EQ(v[1][0], 1.5f);
        EXPECT_STREQ(g_terrainShinyConstantNames[5], "trnShinyStep");
        EXPECT_EQ(v[5][1], 17.857141f);
    }
}

TEST(TerrainTexConstants, LightColourIsScaledToTheBrightestChannel) {
    struct Case {
        uint8_t b0, b1, b2;
        uint32_t r, g, b;  // the 5:6:5 fields
    };
    // 255 scales to round(255 x 0.15) = 38: R = (38 x 31 + 128) / 255 = 5,
    // G = (38 x 63 + 128) / 255 = 9. (30, 20, 10) stays as it is.
    const Case cases[] = {{255, 255, 255, 5, 9, 5}, {30, 20, 10, 1, 5, 4}, {0, 0, 0, 0, 0, 0},
                          {0, 0, 255, 5, 0, 0}};
    for (const Case& c : cases) {
        // The last byte is red and the first is blue, as the case (0, 0, 255) shows by filling
        // only the red field. Channels that are all at or below 38 are not scaled, and black
        // passes without a division by its zero maximum.
        const uint32_t packed = TerrainTexLightColorPack(c.b0, c.b1, c.b2);
        const uint32_t colour = c.r << 11 | c.g << 5 | c.b;
        // The 16-bit colour is repeated in both halves of the word: white gives 5, 9, 5, which is
        // 0x2925, so the result is 0x29252925.
        EXPECT_EQ(packed, colour | colour << 16) << (int)c.b0 << "," << (int)c.b1 << "," << (int)c.b2;
    }
}

TEST(TerrainTexConstants, LightingConstants) {
    float ambient[4], sum[4];
    // A direction with z 0 leaves the ambient colour.
    TerrainTexLightingConstants(0xFFFFFFFF, 1.0f, 0xFF336699, 0.5f, 0.0f, ambient, sum);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(sum[k], ambient[k]) << k;
    // 0x33 is 51, and 51 / 255 = 0.2; the factor 0.5 then halves it. The fourth component is not
    // scaled and stays 1.
    EXPECT_FLOAT_EQ(ambient[0], 0.2f * 0.5f);
    EXPECT_FLOAT_EQ(ambient[2], 0.6f * 0.5f);
    EXPECT_EQ(ambient[3], 1.0f);
    // The diffuse part is added per channel and clamped at 1.
    TerrainTexLightingConstants(0x00FF8000, 2.0f, 0x00000000, 1.0f, 0.5f, ambient, sum);
    // The diffuse factor works out as 2.0 x 0.5 = 1 over a black ambient, so the channels come
    // through unchanged: full red, 0x80 as 128 / 255, and no blue.
    EXPECT_EQ(sum[0], 1.0f);
    EXPECT_FLOAT_EQ(sum[1], 128.0f / 255.0f);
    EXPECT_EQ(sum[2], 0.0f);
}

}  // namespace

#include <fstream>
#include <iterator>

namespace {

// ---------------------------------------------------------------------------
// Generated tiles (tools/content/gen_terrain_tiles.py): bloated here, written to
// VH_TILE_WRITE_DIR for tools/checks/check_terrain_tiles.py.

TerraintileBytes ReadDiskFile(const std::string& path) {
    // A missing file gives an empty vector, which the caller's size check then reports. Binary
    // mode keeps the bytes free of line-end conversion.
    std::ifstream in(path, std::ios::binary);
    return TerraintileBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteDiskFile(const std::string& path, const uint8_t* data, size_t bytes) {
    // Truncating makes sure that no tail of a longer file from an earlier run is left behind the
    // new bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), (std::streamsize)bytes);
    // A path that could not be opened is reported here too, since a failed open leaves the stream
    // in a bad state.
    ASSERT_TRUE(out.good()) << path;
}

TEST(TerrainTileFile, GeneratedTilesBloatForTheReadBack) {
    for (const char* name : {"tile0", "tile1", "tile2"}) {
        const TerraintileBytes delivered = ReadDiskFile(std::string(VH_TILE_TESTDATA) + "/" + name + ".dds");
        // A 128-byte DDS header is followed by 64 x 64 blocks of 16 bytes, so the file holds level
        // 0 alone and the smaller levels must come from the bloat.
        ASSERT_EQ(delivered.size(), 128u + 65536u) << name;
        bool ok = false;
        const TerraintileBytes bloated = TerraintileBloat(delivered, &ok);
        ASSERT_TRUE(ok) << name;
        TerrainTileTexture tile;
        ASSERT_TRUE(TerrainTexFileRead(&tile, (uint32_t)bloated.size(), bloated.data())) << name;
        const std::string base = std::string(VH_TILE_WRITE_DIR) + "/" + name;
        WriteDiskFile(base + ".bloated", bloated.data(), bloated.size());
        TArray<uint8_t> level2;
        // Passing the level table from its third entry makes level 2 the top of a one-level image,
        // hence the size of 64 x 64.
        ASSERT_EQ(ImgDdsWrite(tile.hiRes + 2, nullptr, GR_FORMAT_DXT3, Coord2u{64, 64}, 1, &level2), 1);
        WriteDiskFile(base + "_level2.dds", level2.Ptr(), level2.Count());
    }
}

}  // namespace

#include "engine/map/terrain/terrainchunk.h"

namespace {

// A near chunk is drawn with the atlas in three layers, a far one over its
// colour texture; both hold a light texture.
TEST(TerrainTexFinish, ChunksTakeALightTextureAndTheirMaterial) {
    vhtest::FakeGrReset();
    MapParams params = {};
    params.x1 = params.y1 = 2 * 3072.0f;
    Terrain* terrain = TerrainCreateFromMap(&params, 0);
    ASSERT_TRUE(terrain);
    TerrainChunkMgr mgr;
    TerrainChunkMgrInit(&mgr, terrain->dims);
    TerrainChunk* near = TerrainChunkGetOrCreate(&mgr, {0, 0});
    TerrainChunk* far = TerrainChunkGetOrCreate(&mgr, {1, 0});
    TerrainChunkSetCoord(near, {0, 0}, terrain->rect);
    TerrainChunkSetCoord(far, {1, 0}, terrain->rect);
    // This flag is what sets the two chunks apart for the material choice; the other field set by
    // hand, the texture band, is the same for both.
    near->flags |= CHUNK_FLAG_FULL_DETAIL;
    // The second reset drops the calls made while the terrain was set up, so the list compared
    // below starts with the finishing of the near chunk.
    vhtest::FakeGrReset();
    near->textureBand = far->textureBand = 0;
    TerrainAllowance allowance = 5000;
    EXPECT_TRUE(TerrainTexFinish(terrain, near, &allowance));
    EXPECT_TRUE(TerrainTexFinish(terrain, far, &allowance));
    // Both calls draw on the same allowance through the pointer. Together they take 1800 and leave
    // 3200, so neither chunk has to wait for another pass.
    EXPECT_EQ(allowance, 5000 - 500 - 1300);
    // Each chunk gets its light texture (of the light-map colour, 0) and,
    // on a device without pixel programs (the fake's), its embedded
    // material file: near over the atlas, far over the colour texture.
    const std::vector<std::string> expected = {"GrBuildTextureColor(0x0)", "GrMaterialCreateFromData()",
                                               "GrBuildTextureColor(0x0)", "GrBuildTextureColor(0xff808080)",
                                               "GrMaterialCreateFromData()"};
    // The whole sequence is compared, so order matters too: two calls for the near chunk, then
    // three for the far one, whose extra call builds its colour texture.
    EXPECT_EQ(vhtest::FakeGrCalls(), expected);
    EXPECT_NE(near->pendingMaterial, nullptr);
    EXPECT_NE(far->pendingMaterial, nullptr);
    EXPECT_NE(near->lightTexture, nullptr);
    EXPECT_NE(far->lightTexture, nullptr);
    // The chunks are released before the terrain they were placed on and finished against.
    TerrainChunkMgrRelease(&mgr);
    TerrainDestroy(terrain);
}

}  // namespace
