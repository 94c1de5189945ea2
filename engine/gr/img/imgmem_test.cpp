/*
 * Checks the level arithmetic, the block layout, the validators and the resize, with most offsets
 * built from sizeof(void*) so that they hold for 32-bit and 64-bit pointers. Offsets and Levels
 * turn a finished table into plain numbers and bytes that can be compared. The resize test runs
 * once for each of three heap settings that its fixture installs: one that grows blocks where they
 * lie, one that refuses to, and the process heap.
 */
#include "engine/gr/img/imgmem.h"

#include <cstring>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/win32/osalloc_int.h"
#include "testsupport/vh_test.h"

namespace {

// Pairs such as 5 and 6, or 1535 and 1536, sit on either side of 1.5 x 2^h, where the count steps
// up by one. The last case is the longest chain a 32-bit side can give.
TEST(ImgMemSizes, LevelCountsOfFullChains) {
    static const struct {
        Coord2u dims;
        uint32_t levels;
    } cases[] = {
        {{1, 1}, 1},     {{2, 1}, 2},        {{3, 3}, 3},        {{5, 1}, 3},
        {{6, 6}, 4},     {{12, 1}, 5},       {{1, 1535}, 11},    {{1536, 1}, 12},
        {{2048, 2}, 12}, {{4096, 4096}, 13}, {{0xFFFFFFFF, 1}, 33},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImgCalcLevelCount(c.dims), c.levels) << c.dims.x << " x " << c.dims.y;
    EXPECT_ASSERTS(ImgCalcLevelCount(Coord2u{0, 4}), "dims.x");
    EXPECT_ASSERTS(ImgCalcLevelCount(Coord2u{4, 0}), "dims.y");
}

TEST(ImgMemSizes, LevelSizesRoundToBlocks) {
    // DXT1 takes 4 bits a pixel, so 256 x 256 is 32768 bytes. The last three levels are 4 x 4, 2 x
    // 2 and 1 x 1, and each fills one whole 4 x 4 block of 8 bytes.
    const uint64_t dxt1[] = {32768, 8192, 2048, 512, 128, 32, 8, 8, 8};
    for (uint32_t level = 0; level < 9; ++level)
        EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_DXT1, Coord2u{256, 256}, level), dxt1[level]);
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_ARGB_8888, Coord2u{1, 1}, 0), 4u);
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_DXT5, Coord2u{1, 1}, 0), 16u);
    // Level 1 is 3 x 3 pixels of 3 bytes; 9 pixels do not divide by 8, so this covers the
    // remainder term.
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_RGB_888, Coord2u{6, 6}, 1), 27u);
    EXPECT_ASSERTS(ImgCalcLevelSize(32, Coord2u{3, 1}, Coord2u{4, 4}, 0), "MathIsPow2(multiple)");
    EXPECT_ASSERTS(ImgCalcLevelSize(32, Coord2u{1, 0}, Coord2u{4, 4}, 0), "multiple");
}

// Sizes from headers that lie are exact in 64 bits and refused by the
// limits every file reader checks before it allocates.
TEST(ImgMemSizes, HugeDimensionsAreExactAndOverTheLimit) {
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_ARGB_8888, Coord2u{65535, 65535}, 0),
              65535ull * 65535 * 4);
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_ARGB_8888, Coord2u{0x80000000u, 1}, 0), 1ull << 33);
    // The long side rounds up to 2^32 and the short one to 4, which makes 2^34 pixels of one byte
    // each.
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_DXT5, Coord2u{0xFFFFFFFFu, 1}, 0), 1ull << 34);
    // 2^31 x 1: 32 levels of 2^33, 2^32, ... 4 bytes, a 37-slot table.
    uint64_t levels = 0;
    for (uint32_t i = 0; i < 32; ++i)
        levels += 4ull << (31 - i);
    EXPECT_EQ(ImgMemCalcSize(GR_FORMAT_ARGB_8888, Coord2u{0x80000000u, 1}, 0, false),
              37 * sizeof(void*) + levels);

    // The sides and the total are limited separately: 16385 x 1 is tiny but too long, while 8192 x
    // 8192 at 32 bits fills the 256 MiB with level 0 alone and goes over with the rest. Six faces
    // of 2048 x 2048 come to about 128 MiB.
    static const struct {
        uint32_t format;
        Coord2u dims;
        uint32_t faces;
        bool allowed;
    } cases[] = {
        {GR_FORMAT_ARGB_8888, {65535, 65535}, 1, false},
        {GR_FORMAT_ARGB_8888, {0x80000000u, 1}, 1, false},
        {GR_FORMAT_DXT1, {16384, 16384}, 1, true},
        {GR_FORMAT_DXT1, {16385, 1}, 1, false},
        {GR_FORMAT_DXT1, {16384, 16384}, 6, false},
        {GR_FORMAT_ARGB_8888, {4096, 4096}, 1, true},
        {GR_FORMAT_ARGB_8888, {8192, 8192}, 1, false},
        {GR_FORMAT_ARGB_8888, {2048, 2048}, 6, true},
        {GR_FORMAT_P_8, {1, 1}, 1, true},
        {GR_FORMAT_L_8, {0, 16}, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImgMemCheckLimits(c.format, c.dims, c.faces), c.allowed)
            << c.format << ": " << c.dims.x << " x " << c.dims.y << " x " << c.faces;
    }
}

// Offsets of each level from the table's start.
std::vector<uint64_t> Offsets(void* const* table) {
    // Entry i belongs to level i, so the offsets come out in falling order and back() is the
    // smallest level, right after the table or palette. The walk relies on the closing null.
    std::vector<uint64_t> out;
    for (uint32_t i = 0; table[i]; ++i)
        out.push_back((uint64_t)((const uint8_t*)table[i] - (const uint8_t*)table));
    return out;
}

TEST(ImgMemLayout, TableThenPaletteThenLevelsSmallestFirst) {
    const uint64_t table = 12 * sizeof(void*);
    // Any value but null will do, so that the check below can tell that the allocator wrote null.
    uint32_t* palette = (uint32_t*)1;
    void** block = ImgMemAlloc(GR_FORMAT_ARGB_8888, Coord2u{8, 8}, 0, &palette);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(Offsets(block),
              (std::vector<uint64_t>{table + 84, table + 20, table + 4, table}));
    // The four levels take 256 + 64 + 16 + 4 = 340 bytes.
    EXPECT_EQ(MemSize(block), table + 340);
    for (uint32_t i = 4; i < 12; ++i)
        EXPECT_EQ(block[i], nullptr);
    if (sizeof(void*) == 8) {
        // The example block on this build: levels at 96, 100, 116, 180.
        EXPECT_EQ(Offsets(block), (std::vector<uint64_t>{180, 116, 100, 96}));
        EXPECT_EQ(ImgMemCalcSize(GR_FORMAT_ARGB_8888, Coord2u{8, 8}, 0, false), 436u);
    } else {
        EXPECT_EQ(Offsets(block), (std::vector<uint64_t>{132, 68, 52, 48}));
        EXPECT_EQ(ImgMemCalcSize(GR_FORMAT_ARGB_8888, Coord2u{8, 8}, 0, false), 388u);
    }
    MemFree(block);

    block = ImgMemAlloc(GR_FORMAT_P_8, Coord2u{8, 8}, 4, &palette);
    EXPECT_EQ((uint8_t*)palette, (uint8_t*)block + table);
    // At one byte a pixel the levels take 1, 4, 16 and 64 bytes. The first is padded to 4, so the
    // others start at 4, 8 and 24 and the end is at 88.
    const uint64_t first = table + 1024;
    EXPECT_EQ(Offsets(block),
              (std::vector<uint64_t>{first + 24, first + 8, first + 4, first}));
    EXPECT_EQ(MemSize(block), first + 88);
    palette[255] = 0x12345678;  // the whole palette is inside the block
    MemFree(block);

    // Levels 0 and more than the chain both give the full chain; a chain of
    // 8 levels has 13 slots.
    for (uint32_t levels : {0u, 7u, 40u}) {
        block = ImgMemAlloc(GR_FORMAT_DXT1, Coord2u{64, 64}, levels, nullptr);
        EXPECT_EQ(Offsets(block).size(), 7u);
        EXPECT_EQ(Offsets(block).back(), table);
        MemFree(block);
    }
    block = ImgMemAlloc(GR_FORMAT_DXT1, Coord2u{128, 128}, 0, nullptr);
    EXPECT_EQ(Offsets(block).size(), 8u);
    EXPECT_EQ(Offsets(block).back(), 13 * sizeof(void*));
    EXPECT_EQ(block[12], nullptr);
    MemFree(block);
    EXPECT_ASSERTS(ImgMemAlloc(GR_FORMATS, Coord2u{1, 1}, 0, nullptr), "format < GR_FORMATS");
}

TEST(ImgMemLayout, CubeFacesAreSixPlainAreas) {
    void*** faces = ImgMemAllocBits(GR_FORMAT_DXT5, Coord2u{16, 16}, 0);
    // Levels from 16 x 16 down take 256, 64, 16, 16 and 16 bytes, the last three being one 4 x 4
    // block each.
    const uint64_t face = 12 * sizeof(void*) + 16 + 16 + 16 + 64 + 256;
    EXPECT_EQ(MemSize(faces), 6 * sizeof(void*) + 6 * face);
    for (uint32_t f = 0; f < 6; ++f) {
        EXPECT_EQ((uint8_t*)faces[f], (uint8_t*)faces + 6 * sizeof(void*) + f * face);
        EXPECT_EQ(Offsets(faces[f]).size(), 5u);
        EXPECT_EQ(Offsets(faces[f]).back(), 12 * sizeof(void*));
    }
    EXPECT_TRUE(ImgMemValidateCube(faces, GR_FORMAT_DXT5, Coord2u{16, 16}, 0));
    // Also five levels, and the smaller total is still within the 4096 bytes of slack, so it is
    // the offset of level 0 that gives this one away.
    EXPECT_FALSE(ImgMemValidateCube(faces, GR_FORMAT_DXT5, Coord2u{16, 8}, 0));
    // Asked for four levels, the validator takes the fifth level's 16 bytes for extra slots and
    // arrives at the same total size. Only the entry that should be null, and still points at the
    // smallest level, makes it fail.
    EXPECT_FALSE(ImgMemValidateCube(faces, GR_FORMAT_DXT5, Coord2u{16, 16}, 4));
    void* saved = faces[3][2];
    faces[3][2] = (uint8_t*)saved + 4;
    EXPECT_FALSE(ImgMemValidateCube(faces, GR_FORMAT_DXT5, Coord2u{16, 16}, 0));
    faces[3][2] = saved;
    void** savedFace = faces[5];
    // Face 4's table is sound in itself, but each face pointer must lead to its own area.
    faces[5] = faces[4];
    EXPECT_FALSE(ImgMemValidateCube(faces, GR_FORMAT_DXT5, Coord2u{16, 16}, 0));
    faces[5] = savedFace;
    // Entry 7 lies beyond the closing null at entry 5, so a reader of the table would not see it;
    // the validator still must.
    faces[1][7] = faces[1][0];
    EXPECT_FALSE(ImgMemValidateCube(faces, GR_FORMAT_DXT5, Coord2u{16, 16}, 0));
    MemFree(faces);
    // Levels of 340 bytes: the faces still start on pointer boundaries.
    faces = ImgMemAllocBits(GR_FORMAT_ARGB_8888, Coord2u{8, 8}, 0);
    for (uint32_t f = 0; f < 6; ++f)
        EXPECT_EQ((uintptr_t)faces[f] % alignof(void*), 0u) << "face " << f;
    EXPECT_TRUE(ImgMemValidateCube(faces, GR_FORMAT_ARGB_8888, Coord2u{8, 8}, 0));
    MemFree(faces);
    EXPECT_ASSERTS(ImgMemAllocBits(GR_FORMAT_P_8, Coord2u{4, 4}, 0),
                   "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
}

TEST(ImgMemValidate, AcceptsWhatTheAllocatorMakesAndNothingElse) {
    static const struct {
        uint32_t format;
        Coord2u dims;
        uint32_t levels;
    } cases[] = {
        {GR_FORMAT_ARGB_8888, {8, 8}, 0}, {GR_FORMAT_P_8, {32, 4}, 0},
        {GR_FORMAT_DXT1, {256, 256}, 3}, {GR_FORMAT_RGB_888, {5, 3}, 0},
        {GR_FORMAT_DXT5, {2, 2}, 1},      {GR_FORMAT_L_8, {4096, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ImgFmtGetName(c.format));
        uint32_t* palette = nullptr;
        void** block = ImgMemAlloc(c.format, c.dims, c.levels, &palette);
        const bool hasPalette = palette != nullptr;
        EXPECT_TRUE(ImgMemValidate(block, c.format, c.dims, c.levels, hasPalette));
        EXPECT_FALSE(ImgMemValidate(block, c.format, Coord2u{c.dims.x * 4, c.dims.y}, c.levels,
                                    hasPalette));
        if (hasPalette) {
            EXPECT_FALSE(ImgMemValidate(block, c.format, c.dims, c.levels, false));
        }
        const uint32_t n = (uint32_t)Offsets(block).size();
        for (uint32_t i = 0; i < n; ++i) {
            void* saved = block[i];
            // Moves one pointer at a time by 4, which keeps it on the level grid, so alignment
            // alone would not show the error.
            block[i] = (uint8_t*)saved + 4;
            EXPECT_FALSE(ImgMemValidate(block, c.format, c.dims, c.levels, hasPalette)) << i;
            block[i] = saved;
        }
        // Uses n + 1 rather than n, so the table still ends in the right place and only the check
        // of the whole tail can fail.
        block[n + 1] = block[0];
        EXPECT_FALSE(ImgMemValidate(block, c.format, c.dims, c.levels, hasPalette));
        block[n + 1] = nullptr;
        // Passing again shows that the refusals came from the changes above and that each was
        // undone.
        EXPECT_TRUE(ImgMemValidate(block, c.format, c.dims, c.levels, hasPalette));
        MemFree(block);
    }
    EXPECT_FALSE(ImgMemValidate(nullptr, GR_FORMAT_L_8, Coord2u{4, 4}, 0, false));

    // A block of the right layout but far too large, and one too small.
    const uint64_t bytes = ImgMemCalcSize(GR_FORMAT_L_8, Coord2u{16, 16}, 0, false);
    // One byte past the allowed slack, and one byte short.
    for (uint64_t size : {bytes + 4097, bytes - 1}) {
        void** block = (void**)MEM_ALLOC((size_t)size, MEM_FLAG_ZERO);
        void** model = ImgMemAlloc(GR_FORMAT_L_8, Coord2u{16, 16}, 0, nullptr);
        // Copies the model's offsets onto the new block, so the size is the only thing wrong with
        // it.
        for (uint32_t i = 0; model[i]; ++i)
            block[i] = (uint8_t*)block + ((uint8_t*)model[i] - (uint8_t*)model);
        EXPECT_FALSE(ImgMemValidate(block, GR_FORMAT_L_8, Coord2u{16, 16}, 0, false)) << size;
        MemFree(model);
        MemFree(block);
    }
}

// Heaps for the resize: one whose blocks have room to grow where they lie
// (the logical size is what MemSize answers), and one that refuses every
// in-place resize.
struct RoomyHeap {
    // Spare bytes kept behind each recorded block; far more than the largest chain in the resize
    // test, about 87 KB, needs.
    static constexpr size_t ROOM = 1 << 20;
    static constexpr uint32_t BLOCKS = 64;
    struct Entry {
        void* block;
        size_t size;
    };
    // Statics start zeroed, and a null block marks a free entry, which is why Find(nullptr) yields
    // one to use.
    static inline Entry s_blocks[BLOCKS];

    static Entry* Find(const void* block) {
        for (Entry& e : s_blocks)
            if (e.block == block)
                return &e;
        return nullptr;
    }
    static void* Alloc(size_t bytes, bool zero) {
        // Small requests, and those that find no free entry, go to the process heap unrecorded.
        // The smallest block in the resize test, DXT1 at 64 x 64, takes over 2700 bytes and so is
        // recorded.
        Entry* e = bytes >= 2048 ? Find(nullptr) : nullptr;
        if (!e)
            return MemGetProcessHeapOps()->alloc(bytes, zero);
        e->block = MemGetProcessHeapOps()->alloc(bytes + ROOM, zero);
        e->size = bytes;
        return e->block;
    }
    static void* Resize(void* block, size_t bytes, bool inPlace) {
        Entry* e = Find(block);
        if (!e)
            return MemGetProcessHeapOps()->resize(block, bytes, inPlace);
        // The process heap's size includes the spare room, so growth within it changes only the
        // recorded size and the address stays the same.
        if (bytes <= MemGetProcessHeapOps()->size(block)) {
            e->size = bytes;
            return block;
        }
        if (inPlace)
            return nullptr;
        void* moved = Alloc(bytes, false);
        memcpy(moved, block, e->size < bytes ? e->size : bytes);
        Free(block);
        return moved;
    }
    static void Free(void* block) {
        // Frees the entry for reuse, so that a later block at the same address is not taken for
        // this one.
        if (Entry* e = Find(block))
            e->block = nullptr;
        MemGetProcessHeapOps()->free(block);
    }
    // Answers with the size asked for. With the spare room included, ImgMemValidate would refuse
    // the block as far beyond its slack.
    static size_t Size(const void* block) {
        const Entry* e = Find(block);
        return e ? e->size : MemGetProcessHeapOps()->size(block);
    }
    static constexpr MemHeapOps OPS = {Alloc, Resize, Free, Size};
};

constexpr MemHeapOps REFUSING_HEAP = {
    [](size_t bytes, bool zero) { return MemGetProcessHeapOps()->alloc(bytes, zero); },
    [](void* block, size_t bytes, bool inPlace) -> void* {
        // Refuses shrinking in place as well as growing, which sends both directions of the test
        // through the copying path.
        return inPlace ? nullptr : MemGetProcessHeapOps()->resize(block, bytes, inPlace);
    },
    [](void* block) { MemGetProcessHeapOps()->free(block); },
    [](const void* block) { return MemGetProcessHeapOps()->size(block); },
};

// A heap and where a resize must leave the block: 1 where it lies, 0
// moved, -1 either (the process heap decides).
struct ResizeHeap {
    const MemHeapOps* ops;
    int inPlace;
};

// Installs the parameter's heap around each test. The test frees its blocks in its own body, while
// that heap is still in place.
class ImgMemResize : public testing::TestWithParam<ResizeHeap> {
protected:
    void SetUp() override { MemSetHeapOps(GetParam().ops); }
    void TearDown() override { MemSetHeapOps(nullptr); }
};

// The bytes of every level of a table.
std::vector<std::vector<uint8_t>> Levels(void* const* table, uint32_t format, Coord2u dims) {
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t i = 0; table[i]; ++i) {
        const uint8_t* p = (const uint8_t*)table[i];
        out.emplace_back(p, p + ImgCalcFormatLevelSize(format, dims, i));
    }
    return out;
}

TEST_P(ImgMemResize, AddingAndRemovingTheLargestLevelKeepsTheOthers) {
    const int inPlace = GetParam().inPlace;
    for (uint32_t format : {GR_FORMAT_ARGB_8888, GR_FORMAT_DXT1, GR_FORMAT_RGB_888}) {
        SCOPED_TRACE(ImgFmtGetName(format));
        const Coord2u small = {64, 64}, large = {128, 128};
        void** table = ImgMemAlloc(format, small, 0, nullptr);
        uint32_t x = 1;
        // The generator runs on from level to level instead of restarting, so a level copied to
        // the wrong place shows up in the comparison.
        for (uint32_t i = 0; table[i]; ++i) {
            uint8_t* p = (uint8_t*)table[i];
            for (uint64_t b = 0; b < ImgCalcFormatLevelSize(format, small, i); ++b, x = x * 69069 + 1)
                p[b] = (uint8_t)(x >> 24);
        }
        const auto before = Levels(table, format, small);
        ASSERT_EQ(before.size(), 7u);

        // An unchanged count must return the same table on all three heaps, even the one that
        // refuses in-place work.
        EXPECT_EQ(ImgMemRemoveLevels(table, format, small, 7), table);
        void** grown = ImgMemRemoveLevels(table, format, large, 8);
        if (inPlace >= 0) {
            EXPECT_EQ(grown == table, inPlace == 1);
        }
        auto after = Levels(grown, format, large);
        ASSERT_EQ(after.size(), 8u);
        EXPECT_EQ(after[0].size(), ImgCalcFormatLevelSize(format, large, 0));
        // Each old level has moved up one index, with the new largest level in front.
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(after[i + 1], before[i]) << "level " << i;
        // Holds for both outcomes: a block grown in place keeps 12 slots for its 8 levels and a
        // moved one has 13, and the validator works the number out from the block.
        EXPECT_TRUE(ImgMemValidate(grown, format, large, 8, false));
        // Writes the whole new level, so that any overlap with the kept levels would spoil the
        // comparison after the shrink.
        memset(grown[0], 0xEE, after[0].size());

        void** shrunk = ImgMemRemoveLevels(grown, format, small, 7);
        if (inPlace >= 0) {
            EXPECT_EQ(shrunk == grown, inPlace == 1);
        }
        EXPECT_EQ(Levels(shrunk, format, small), before);
        // Entry 7 pointed at the smallest level while there were eight, so the shrink has to leave
        // it null.
        EXPECT_EQ(shrunk[7], nullptr);
        MemFree(shrunk);
    }
}

INSTANTIATE_TEST_SUITE_P(InPlaceAndMoved, ImgMemResize,
                         testing::Values(ResizeHeap{&RoomyHeap::OPS, 1},
                                         ResizeHeap{&REFUSING_HEAP, 0}, ResizeHeap{nullptr, -1}));

TEST(ImgMemResizeContract, PalettedBlocksAndEmptyTablesAreRefused) {
    void** table = ImgMemAlloc(GR_FORMAT_P_8, Coord2u{4, 4}, 0, nullptr);
    EXPECT_ASSERTS(ImgMemRemoveLevels(table, GR_FORMAT_P_8, Coord2u{8, 8}, 4),
                   "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    MemFree(table);
    // A table whose first entry is null has no smallest level from which to work out the slot
    // count, hence the assert.
    void* empty[12] = {};
    EXPECT_ASSERTS(ImgMemResizeLevels(empty, 32, Coord2u{1, 1}, Coord2u{2, 2}, 0), "prevLevels");
}

}  // namespace
