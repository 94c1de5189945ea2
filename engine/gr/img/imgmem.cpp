/*
 * Works out how many bytes each mip level takes, lays a chain of levels out in one block behind
 * its pointer table, and makes, resizes and checks such blocks. Allocation, resizing and
 * validation share CalcLayout, which turns a settled level count, a slot count and a palette size
 * into level offsets; FillTable writes those offsets as pointers and TableMatches compares them. A
 * block does not store its slot count, so resizing and validating read it back from where the
 * smallest level starts.
 */
#include "engine/gr/img/imgmem.h"

#include <cstddef>
#include <initializer_list>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/math.h"
#include "base/rtl/mem.h"

namespace {

// A side of up to 2^32 - 1 rounds to at most 2^32: 33 levels.
constexpr uint32_t MAX_CHAIN_LEVELS = 33;
constexpr uint64_t SLOT_BYTES = sizeof(void*);
constexpr uint32_t IMG_MEM_CUBE_FACES = 6;
// A block may be this much larger than its layout (the heap's rounding).
constexpr uint64_t VALIDATE_SLACK = 4096;

uint64_t Add(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    ASSERT_TEXT(!__builtin_add_overflow(a, b, &sum), "size fits in 64 bits");
    return sum;
}

uint64_t Mul(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    ASSERT_TEXT(!__builtin_mul_overflow(a, b, &product), "size fits in 64 bits");
    return product;
}

// For 64 x 64, which has 7 levels, a request of 0, 7 or 40 gives 7 and a request of 3 gives 3. A
// zero side asserts in ImgCalcLevelCount.
uint32_t SettleLevels(const Coord2u& dims, uint32_t levels) {
    const uint32_t full = ImgCalcLevelCount(dims);
    return levels && levels < full ? levels : full;
}

// Leaves at least five null entries after the last level: 7 levels get 12 slots, 8 get 13. The
// spare slots let ImgMemResizeLevels add levels in place.
uint32_t SlotsFor(uint32_t levels) {
    return levels + 5 > 12 ? levels + 5 : 12;
}

// Where each level starts, counted from the start of the block (or face
// area), and the bytes the whole takes.
struct Layout {
    uint64_t tableBytes;
    uint64_t paletteBytes;
    uint64_t bytes;
    uint64_t offsets[MAX_CHAIN_LEVELS];
};

// Walks from the smallest level to the largest. With 8-byte pointers, 12 slots and no palette, an
// 8 x 8 image at 32 bits has levels 3 to 0 at 96, 100, 116 and 180 and ends at 436. A level's
// offset depends only on the slots, the palette and the smaller levels, so larger ones can come
// and go without moving it.
void CalcLayout(Layout* layout, uint32_t bitCount, const Coord2u& blockSize, const Coord2u& dims,
                uint32_t levels, uint64_t levelSlots, uint64_t paletteBytes) {
    ASSERT_TEXT(levelSlots > levels, "levelSlots > levels");
    ASSERT(levels <= MAX_CHAIN_LEVELS);
    layout->tableBytes = Mul(levelSlots, SLOT_BYTES);
    layout->paletteBytes = paletteBytes;
    uint64_t offset = Add(layout->tableBytes, paletteBytes);
    for (uint32_t i = levels; i-- > 0;) {
        layout->offsets[i] = offset;
        offset = Add(Add(offset, ImgCalcLevelSize(bitCount, blockSize, dims, i)), 3) & ~(uint64_t)3;
    }
    layout->bytes = offset;
}

// Each face area starts with its level pointer table, so faces lie a whole
// number of pointers apart.
uint64_t FaceStride(const Layout& layout) {
    return Add(layout.bytes, SLOT_BYTES - 1) & ~(SLOT_BYTES - 1);
}

// Tests the 64-bit size before the cast, because size_t may be 32 bits wide and would drop the
// high part.
size_t AllocBytes(uint64_t bytes) {
    ASSERT_TEXT(bytes < MAX_ALLOC, "bytes < MAX_ALLOC");
    return (size_t)bytes;
}

void FillTable(void** table, uint8_t* base, const Layout& layout, uint32_t levels,
               uint64_t levelSlots) {
    for (uint32_t i = 0; i < levels; ++i)
        table[i] = base + layout.offsets[i];
    // New blocks are not cleared, so the unused slots are nulled here; after a shrink this also
    // removes the entries of levels that are gone.
    for (uint64_t i = levels; i < levelSlots; ++i)
        table[i] = nullptr;
}

void CheckBlockSize(const Coord2u& blockSize) {
    ASSERT(MathIsPow2(blockSize.x));
    ASSERT(MathIsPow2(blockSize.y));
}

// Whether one plain table (its levels laid out from `base`) holds exactly
// the layout's pointers and null entries.
bool TableMatches(void* const* table, const uint8_t* base, const Layout& layout,
                  uint32_t levels, uint64_t levelSlots) {
    for (uint32_t i = 0; i < levels; ++i) {
        if (table[i] != base + layout.offsets[i])
            return false;
    }
    // The whole tail must be null, not just the entry that ends the table. This catches a level
    // count smaller than the block's real one even when the sizes add up.
    for (uint64_t i = levels; i < levelSlots; ++i) {
        if (table[i])
            return false;
    }
    return true;
}

// The slot count a table implies by where its smallest level starts (the
// level follows the table and the palette); 0 when that pointer lies before
// them or off the slot grid.
uint64_t ImpliedSlots(const void* smallest, const void* tableStart, uint64_t paletteBytes,
                      uint64_t blockBytes) {
    // With 8-byte pointers, a smallest level at 1120 behind a 1024-byte palette leaves 96 bytes,
    // or 12 slots. The pointer is compared as a number and not followed, as it may hold anything.
    const uintptr_t at = (uintptr_t)smallest, start = (uintptr_t)tableStart;
    if (at < start || at - start < paletteBytes)
        return 0;
    const uint64_t tableBytes = at - start - paletteBytes;
    if (tableBytes % SLOT_BYTES || tableBytes > blockBytes)
        return 0;
    return tableBytes / SLOT_BYTES;
}

}  // namespace

uint32_t ImgCalcLevelCount(const Coord2u& dims) {
    ASSERT(dims.x);
    ASSERT(dims.y);
    const uint32_t m = dims.x > dims.y ? dims.x : dims.y;
    // The bit below the high bit tells whether m has reached 1.5 x 2^h. 12 is 1100 in binary, so h
    // is 3, the next bit is set and the count is 5, as for 16; 5 is 101 and gives 3, as for 4. The
    // test of h keeps the shift valid for a side of 1.
    const uint32_t h = MathHighBitPos(m);
    if (h > 0 && !MathIsPow2(m) && (m >> (h - 1) & 1))
        return h + 2;
    return h + 1;
}

uint64_t ImgCalcLevelSize(uint32_t bitCount, const Coord2u& blockSize, const Coord2u& dims,
                          uint32_t level) {
    // Shifting a 32-bit value by 32 is undefined in C++, and a full chain can have 33 levels.
    const uint32_t sx = level < 32 ? dims.x >> level : 0;
    const uint32_t sy = level < 32 ? dims.y >> level : 0;
    uint64_t w = sx ? sx : 1, h = sy ? sy : 1;
    for (uint32_t multiple : {blockSize.x, blockSize.y}) {
        ASSERT(multiple);
        ASSERT(MathIsPow2(multiple));
    }
    // The mask is widened before it is inverted so that w keeps its high bits: a side of 2^32 - 1
    // rounded up to 4 becomes 2^32.
    w = (w + blockSize.x - 1) & ~(uint64_t)(blockSize.x - 1);
    h = (h + blockSize.y - 1) & ~(uint64_t)(blockSize.y - 1);
    // For 3 x 3 pixels at 24 bits, 9 / 8 gives one group of 24 bytes, the pixel left over adds 3,
    // and the level takes 27.
    const uint64_t pixels = Mul(w, h);
    // pixels x bitCount / 8 without forming the larger product.
    return Add(Mul(pixels / 8, bitCount), pixels % 8 * bitCount / 8);
}

uint64_t ImgCalcFormatLevelSize(uint32_t format, const Coord2u& dims, uint32_t level) {
    return ImgCalcLevelSize(ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims, level);
}

uint64_t ImgMemCalcSize(uint32_t format, const Coord2u& dims, uint32_t levels, bool palette) {
    ASSERT(format < GR_FORMATS);
    const uint32_t n = SettleLevels(dims, levels);
    const bool paletted = palette && (ImgFmtClassify(format) & IMG_FMT_PALETTED);
    Layout layout;
    CalcLayout(&layout, ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims, n,
               SlotsFor(n), paletted ? IMG_PALETTE_BYTES : 0);
    return layout.bytes;
}

bool ImgMemCheckLimits(uint32_t format, const Coord2u& dims, uint32_t faces) {
    ASSERT(format < GR_FORMATS);
    ASSERT(faces == 1 || faces == IMG_MEM_CUBE_FACES);
    // Comes first because a zero side would assert in the level count, and capped sides keep the
    // product below well inside 64 bits.
    if (!dims.x || !dims.y || dims.x > IMG_MAX_SIDE || dims.y > IMG_MAX_SIDE)
        return false;
    // Counts the full chain whatever the file holds. DXT1 at 16384 x 16384 takes about 171 MiB,
    // which passes for one face and fails for six.
    return faces * ImgMemCalcSize(format, dims, 0, true) <= IMG_MAX_CHAIN_BYTES;
}

void** ImgMemAlloc(uint32_t format, const Coord2u& dims, uint32_t levels, uint32_t** palette) {
    ASSERT(format < GR_FORMATS);
    // Nulling the local pointer is what makes ImgMemAllocLevels reserve no palette.
    if (!(ImgFmtClassify(format) & IMG_FMT_PALETTED)) {
        if (palette)
            *palette = nullptr;
        palette = nullptr;
    }
    return ImgMemAllocLevels(ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims, levels,
                             palette);
}

void** ImgMemAllocLevels(uint32_t bitCount, const Coord2u& blockSize, const Coord2u& dims,
                         uint32_t levels, uint32_t** palette) {
    CheckBlockSize(blockSize);
    const uint32_t n = SettleLevels(dims, levels);
    ASSERT(n);
    const uint64_t slots = SlotsFor(n);
    Layout layout;
    CalcLayout(&layout, bitCount, blockSize, dims, n, slots, palette ? IMG_PALETTE_BYTES : 0);
    uint8_t* base = (uint8_t*)MEM_ALLOC(AllocBytes(layout.bytes), 0);
    void** table = (void**)base;
    FillTable(table, base, layout, n, slots);
    if (palette)
        *palette = (uint32_t*)(base + layout.tableBytes);
    return table;
}

void*** ImgMemAllocBits(uint32_t format, const Coord2u& dims, uint32_t levels) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    return ImgMemAllocCubeLevels(ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims,
                                 levels);
}

void*** ImgMemAllocCubeLevels(uint32_t bitCount, const Coord2u& blockSize, const Coord2u& dims,
                              uint32_t levels) {
    CheckBlockSize(blockSize);
    const uint32_t n = SettleLevels(dims, levels);
    ASSERT(n);
    const uint64_t slots = SlotsFor(n);
    const uint64_t paletteBytes = 0;
    ASSERT(!paletteBytes);
    Layout layout;
    CalcLayout(&layout, bitCount, blockSize, dims, n, slots, paletteBytes);
    const uint64_t facesBytes = IMG_MEM_CUBE_FACES * SLOT_BYTES;
    const uint64_t faceBytes = FaceStride(layout);
    uint8_t* base = (uint8_t*)MEM_ALLOC(
        AllocBytes(Add(facesBytes, Mul(IMG_MEM_CUBE_FACES, faceBytes))), 0);
    void*** faces = (void***)base;
    for (uint32_t f = 0; f < IMG_MEM_CUBE_FACES; ++f) {
        uint8_t* face = base + facesBytes + f * faceBytes;
        faces[f] = (void**)face;
        FillTable(faces[f], face, layout, n, slots);
    }
    return faces;
}

// Tries to resize the block where it lies and otherwise copies the kept levels into a new one. The
// sizes of kept levels come from dims, so dims must fit the change in count: going from 7 levels
// of 64 x 64 to 8 of 128 x 128 turns the old level 0 into level 1.
void** ImgMemResizeLevels(void** table, uint32_t bitCount, const Coord2u& blockSize,
                          const Coord2u& dims, uint32_t levels) {
    ASSERT(table);
    CheckBlockSize(blockSize);
    const uint32_t n = SettleLevels(dims, levels);
    uint32_t prevLevels = 0;
    while (prevLevels < MAX_CHAIN_LEVELS && table[prevLevels])
        ++prevLevels;
    ASSERT(prevLevels);
    if (n == prevLevels)
        return table;

    // The table ends where the smallest level starts (no palette here).
    const uint64_t slots =
        (uint64_t)((uint8_t*)table[prevLevels - 1] - (uint8_t*)table) / SLOT_BYTES;
    // One slot must stay free for the closing null. The old slot count is kept, since another
    // would shift every level; 8 levels may thus sit behind 12 slots, where a new block would have
    // 13.
    if (slots > n) {
        Layout layout;
        CalcLayout(&layout, bitCount, blockSize, dims, n, slots, 0);
        if (MEM_REALLOC(table, AllocBytes(layout.bytes), MEM_FLAG_IN_PLACE)) {
            // The kept levels already lie where the new layout puts them.
            FillTable(table, (uint8_t*)table, layout, n, slots);
            return table;
        }
    }

    void** moved = ImgMemAllocLevels(bitCount, blockSize, dims, n, nullptr);
    // The chains are matched at their small ends. Growing by k leaves the first k new levels
    // unfilled; shrinking by k skips the first k old ones.
    if (n > prevLevels) {
        const uint32_t k = n - prevLevels;
        for (uint32_t i = k; i < n; ++i)
            MemCopy(moved[i], table[i - k], (size_t)ImgCalcLevelSize(bitCount, blockSize, dims, i));
    } else {
        const uint32_t k = prevLevels - n;
        for (uint32_t i = 0; i < n; ++i)
            MemCopy(moved[i], table[i + k], (size_t)ImgCalcLevelSize(bitCount, blockSize, dims, i));
    }
    MemFree(table);
    return moved;
}

// Passes the count straight on, so it adds levels as well as removing them.
void** ImgMemRemoveLevels(void** table, uint32_t format, const Coord2u& dims, uint32_t levels) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    return ImgMemResizeLevels(table, ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims,
                              levels);
}

bool ImgMemValidate(void* const* table, uint32_t format, const Coord2u& dims, uint32_t levels,
                    bool hasPalette) {
    ASSERT(format < GR_FORMATS);
    const uint64_t paletteBytes =
        hasPalette && (ImgFmtClassify(format) & IMG_FMT_PALETTED) ? IMG_PALETTE_BYTES : 0;
    const uint32_t bitCount = ImgFmtGetBitCount(format);
    const Coord2u blockSize = ImgFmtGetBlockSize(format);
    CheckBlockSize(blockSize);
    if (!table)
        return false;
    const uint32_t n = SettleLevels(dims, levels);
    ASSERT(n);
    const uint64_t size = MemSize(table);
    // Ensures that table[n - 1] and a closing null fit in the block before the table is read.
    if (size <= (n + 1) * SLOT_BYTES)
        return false;
    const uint64_t slots = ImpliedSlots(table[n - 1], table, paletteBytes, size);
    if (slots <= n)
        return false;
    Layout layout;
    CalcLayout(&layout, bitCount, blockSize, dims, n, slots, paletteBytes);
    // From here on the block is known to contain each slot that TableMatches reads.
    if (size < layout.bytes || size > layout.bytes + VALIDATE_SLACK)
        return false;
    return TableMatches(table, (const uint8_t*)table, layout, n, slots);
}

bool ImgMemValidateCube(void** const* faces, uint32_t format, const Coord2u& dims,
                        uint32_t levels) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    return ImgMemValidateCubeLevels(faces, ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format),
                                    dims, levels);
}

bool ImgMemValidateCubeLevels(void** const* faces, uint32_t bitCount, const Coord2u& blockSize,
                              const Coord2u& dims, uint32_t levels) {
    CheckBlockSize(blockSize);
    if (!faces)
        return false;
    const uint32_t n = SettleLevels(dims, levels);
    ASSERT(n);
    const uint64_t size = MemSize(faces);
    // Room for six face pointers, n levels and a closing null, so that face0[n - 1] can be read.
    if (size <= (n + 7) * SLOT_BYTES)
        return false;
    const uint8_t* base = (const uint8_t*)faces;
    const uint64_t facesBytes = IMG_MEM_CUBE_FACES * SLOT_BYTES;
    // Face 0's table follows the face pointers; read it where it must be.
    void* const* face0 = (void* const*)(base + facesBytes);
    const uint64_t slots = ImpliedSlots(face0[n - 1], face0, 0, size);
    if (slots <= n)
        return false;
    Layout layout;
    CalcLayout(&layout, bitCount, blockSize, dims, n, slots, 0);
    const uint64_t bytes = Add(facesBytes, Mul(IMG_MEM_CUBE_FACES, FaceStride(layout)));
    if (size < bytes || size > bytes + VALIDATE_SLACK)
        return false;
    for (uint32_t f = 0; f < IMG_MEM_CUBE_FACES; ++f) {
        // The stored face pointer is only compared; the table is read through the computed
        // address, which lies inside the block.
        const uint8_t* face = base + facesBytes + f * FaceStride(layout);
        if ((const uint8_t*)faces[f] != face)
            return false;
        if (!TableMatches((void* const*)face, face, layout, n, slots))
            return false;
    }
    return true;
}
