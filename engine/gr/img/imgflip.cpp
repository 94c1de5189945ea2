#include "engine/gr/img/imgflip.h"

#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgflip_int.h"

namespace {

const ImgFlipTestHooks* s_hooks;

// Block kinds: how a block of each block format is laid out.
enum : uint32_t {
    KIND_COLOR    = 0,  // DXT1: colour block
    KIND_EXPLICIT = 1,  // DXT2, DXT3: explicit alpha, then colour
    KIND_INTERP   = 2,  // DXT4, DXT5, DXTL, DXTN: interpolated alpha, then colour
    KIND_ALPHA    = 3,  // DXTA: interpolated alpha alone
};

uint32_t BlockKind(uint32_t format) {
    switch (format) {
    case GR_FORMAT_DXT1: return KIND_COLOR;
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3: return KIND_EXPLICIT;
    case GR_FORMAT_DXT4:
    case GR_FORMAT_DXT5:
    case GR_FORMAT_DXTL:
    case GR_FORMAT_DXTN: return KIND_INTERP;
    case GR_FORMAT_DXTA: return KIND_ALPHA;
    default: break;
    }
    ErrReportAssertion("No valid case for switch variable 'format'", __FILE__, __LINE__);
}

uint32_t KindBytes(uint32_t kind) {
    return kind == KIND_COLOR || kind == KIND_ALPHA ? 8 : 16;
}

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}
void Store64(uint8_t* p, uint64_t v) {
    memcpy(p, &v, 8);
}

// ---------------------------------------------------------------------------
// Mirroring inside one block by moving index bits.

// A group of four fields of `bits` bits in reverse order.
constexpr uint32_t ReverseGroup(uint32_t group, uint32_t bits) {
    const uint32_t mask = (1u << bits) - 1;
    uint32_t out = 0;
    for (uint32_t i = 0; i < 4; ++i)
        out |= (group >> (i * bits) & mask) << ((3 - i) * bits);
    return out;
}

template <uint32_t BITS>
struct ReverseTable {
    uint16_t entry[1u << (4 * BITS)];
    constexpr ReverseTable() : entry() {
        for (uint32_t g = 0; g < (1u << (4 * BITS)); ++g)
            entry[g] = (uint16_t)ReverseGroup(g, BITS);
    }
};

// The four fields of each row of colour indices (a byte) and of
// interpolated alpha indices (12 bits), reversed.
constexpr ReverseTable<2> s_reverse2;
constexpr ReverseTable<3> s_reverse3;

// The bits of the four rows of `rowBits` bits starting at `first`.
uint64_t RowsMask(uint32_t first, uint32_t rowBits) {
    return (4 * rowBits == 64 ? ~0ull : (1ull << (4 * rowBits)) - 1) << first;
}

// Reverses the order of the four rows of `rowBits` bits starting at `first`.
uint64_t ReverseRows(uint64_t v, uint32_t first, uint32_t rowBits) {
    const uint64_t mask = (1ull << rowBits) - 1;
    uint64_t out = v & ~RowsMask(first, rowBits);
    for (uint32_t r = 0; r < 4; ++r)
        out |= (v >> (first + r * rowBits) & mask) << (first + (3 - r) * rowBits);
    return out;
}

// Reverses the texels of each of the four rows.
uint64_t ReverseColumns(uint64_t v, uint32_t first, uint32_t bits) {
    if (bits == 4) {
        // Nibbles swapped in each byte, then the bytes of each 16-bit row.
        v = (v & 0x0F0F0F0F0F0F0F0Full) << 4 | (v >> 4 & 0x0F0F0F0F0F0F0F0Full);
        return (v & 0x00FF00FF00FF00FFull) << 8 | (v >> 8 & 0x00FF00FF00FF00FFull);
    }
    const uint32_t rowBits = 4 * bits;
    const uint64_t mask = (1ull << rowBits) - 1;
    uint64_t out = v & ~RowsMask(first, rowBits);
    for (uint32_t r = 0; r < 4; ++r) {
        const uint32_t at = first + r * rowBits;
        const uint32_t row = (uint32_t)(v >> at & mask);
        out |= (uint64_t)(bits == 2 ? s_reverse2.entry[row] : s_reverse3.entry[row]) << at;
    }
    return out;
}

// The three kinds of 8-byte part: colour indices (2 bits, from bit 32),
// explicit alpha (4 bits, from bit 0), interpolated alpha (3 bits, from bit
// 16).
struct PartShape {
    uint32_t first, bits;
};
constexpr PartShape COLOR_PART = {32, 2}, EXPLICIT_PART = {0, 4}, INTERP_PART = {16, 3};

void MirrorPart(uint8_t* part, PartShape shape, bool flipX, bool flipY) {
    uint64_t v = Load64(part);
    if (flipX)
        v = ReverseColumns(v, shape.first, shape.bits);
    if (flipY)
        v = ReverseRows(v, shape.first, 4 * shape.bits);
    Store64(part, v);
}

void MirrorBlock(uint8_t* block, uint32_t kind, bool flipX, bool flipY) {
    switch (kind) {
    case KIND_COLOR: MirrorPart(block, COLOR_PART, flipX, flipY); break;
    case KIND_EXPLICIT:
        MirrorPart(block, EXPLICIT_PART, flipX, flipY);
        MirrorPart(block + 8, COLOR_PART, flipX, flipY);
        break;
    case KIND_INTERP:
        MirrorPart(block, INTERP_PART, flipX, flipY);
        MirrorPart(block + 8, COLOR_PART, flipX, flipY);
        break;
    default: MirrorPart(block, INTERP_PART, flipX, flipY); break;
    }
}

// The w x h texels at the top left of an 8-byte part mirrored by index.
void MirrorPartArea(uint8_t* part, PartShape shape, Coord2u dims, bool flipX, bool flipY) {
    const uint64_t v = Load64(part);
    const uint64_t mask = (1ull << shape.bits) - 1;
    uint64_t out = v;
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t x = 0; x < dims.x; ++x) {
            const uint32_t fx = flipX ? dims.x - 1 - x : x, fy = flipY ? dims.y - 1 - y : y;
            const uint64_t field = v >> (shape.first + (4 * fy + fx) * shape.bits) & mask;
            const uint32_t to = shape.first + (4 * y + x) * shape.bits;
            out = (out & ~(mask << to)) | field << to;
        }
    }
    Store64(part, out);
}

// ---------------------------------------------------------------------------
// Flippers: one level in place.

using FlipFn = void (*)(uint8_t* bits, Coord2u dims, uint32_t pitch, uint32_t unit,
                        bool flipX, bool flipY);

void SwapBytes(uint8_t* a, uint8_t* b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

// Pixels of `unit` bytes moved as units.
void FlipPixels(uint8_t* bits, Coord2u dims, uint32_t pitch, uint32_t unit, bool flipX,
                bool flipY) {
    const uint32_t w = dims.x, h = dims.y;
    if (!flipY) {
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* row = bits + (size_t)y * pitch;
            for (uint32_t x = 0; x < w / 2; ++x)
                SwapBytes(row + x * unit, row + (w - 1 - x) * unit, unit);
        }
        return;
    }
    for (uint32_t y = 0; y < h / 2; ++y) {
        uint8_t* top = bits + (size_t)y * pitch;
        uint8_t* bottom = bits + (size_t)(h - 1 - y) * pitch;
        if (!flipX) {
            SwapBytes(top, bottom, w * unit);
            continue;
        }
        for (uint32_t x = 0; x < w; ++x)
            SwapBytes(top + x * unit, bottom + (w - 1 - x) * unit, unit);
    }
    if (flipX && (h & 1)) {
        uint8_t* row = bits + (size_t)(h / 2) * pitch;
        for (uint32_t x = 0; x < w / 2; ++x)
            SwapBytes(row + x * unit, row + (w - 1 - x) * unit, unit);
    }
}

// Blocks of kind `unit` (a block kind here) change places and are mirrored.
void FlipBlocks(uint8_t* bits, Coord2u dims, uint32_t pitch, uint32_t kind, bool flipX,
                bool flipY) {
    const uint32_t bytes = KindBytes(kind);
    if (flipY) {
        ASSERT_TEXT(!(dims.x % 4), "!(dims.x % DXT_BLOCK_CX)");
        ASSERT_TEXT(!(dims.y % 4), "!(dims.y % DXT_BLOCK_CY)");
    }
    const uint32_t nbx = dims.x / 4;
    const uint32_t nby = flipY ? dims.y / 4 : (dims.y + 3) / 4;
    // Pairs are visited once: the first half of the blocks in visiting
    // order, each with its partner; a block that is its own partner is
    // mirrored alone.
    const uint32_t total = nbx * nby;
    for (uint32_t i = 0; i < total; ++i) {
        const uint32_t bx = i % nbx, by = i / nbx;
        const uint32_t px = flipX ? nbx - 1 - bx : bx, py = flipY ? nby - 1 - by : by;
        const uint32_t j = py * nbx + px;
        if (j < i)
            continue;
        uint8_t* a = bits + (size_t)by * pitch + (size_t)bx * bytes;
        uint8_t* b = bits + (size_t)py * pitch + (size_t)px * bytes;
        if (a != b)
            SwapBytes(a, b, bytes);
        MirrorBlock(a, kind, flipX, flipY);
        if (a != b)
            MirrorBlock(b, kind, flipX, flipY);
    }
}

void Report(uint32_t level, Coord2u dims, uint32_t route) {
    if (s_hooks && s_hooks->level)
        s_hooks->level(level, dims, route);
}

Coord2u Half(Coord2u dims) {
    return {dims.x > 1 ? dims.x / 2 : 1, dims.y > 1 ? dims.y / 2 : 1};
}

}  // namespace

void ImgFlipSetTestHooks(const ImgFlipTestHooks* hooks) {
    s_hooks = hooks;
}

void ImgFlipInBlock(void* block, uint32_t format, Coord2u dims, bool flipX, bool flipY) {
    ASSERT(dims.x);
    ASSERT(dims.y);
    ASSERT(dims.x <= 4 && dims.y <= 4);
    const uint32_t kind = BlockKind(format);
    if ((!flipX || dims.x == 1) && (!flipY || dims.y == 1))
        return;
    uint8_t* b = static_cast<uint8_t*>(block);
    switch (kind) {
    case KIND_COLOR: MirrorPartArea(b, COLOR_PART, dims, flipX, flipY); break;
    case KIND_EXPLICIT:
        MirrorPartArea(b, EXPLICIT_PART, dims, flipX, flipY);
        MirrorPartArea(b + 8, COLOR_PART, dims, flipX, flipY);
        break;
    case KIND_INTERP:
        MirrorPartArea(b, INTERP_PART, dims, flipX, flipY);
        MirrorPartArea(b + 8, COLOR_PART, dims, flipX, flipY);
        break;
    default: MirrorPartArea(b, INTERP_PART, dims, flipX, flipY); break;
    }
}

void ImgFlip(void* const* table, uint32_t format, Coord2u dims, uint32_t levels, bool flipX,
             bool flipY) {
    if (!flipX && !flipY)
        return;
    const bool blocks = ImgFmtClassify(format) & IMG_FMT_COMPRESSED;
    const Coord2u blockSize = ImgFmtGetBlockSize(format);
    const uint32_t bitCount = ImgFmtGetBitCount(format);
    const uint32_t unit = blocks ? BlockKind(format) : bitCount / 8;
    // Every pixel size and block kind has its flipper for every direction.
    const FlipFn fullFlip = blocks ? FlipBlocks : FlipPixels;

    uint32_t level = 0;
    for (; level < levels; ++level, dims = Half(dims)) {
        const bool fits = (!flipX || !(dims.x % blockSize.x)) &&
                          (!flipY || !(dims.y % blockSize.y)) && (!blocks || !flipY || !(dims.x % 4));
        if (!fits)
            break;
        const uint32_t rounded = (dims.x + blockSize.x - 1) / blockSize.x * blockSize.x;
        Report(level, dims, IMG_FLIP_ROUTE_BLOCKS);
        fullFlip((uint8_t*)table[level], dims, rounded * bitCount * blockSize.y / 8, unit, flipX,
                 flipY);
    }
    for (; level < levels && dims.x <= 4 && dims.y <= 4; ++level, dims = Half(dims)) {
        Report(level, dims, IMG_FLIP_ROUTE_IN_BLOCK);
        ImgFlipInBlock(table[level], format, dims, flipX, flipY);
    }
    if (level == levels)
        return;

    uint8_t* buffer = (uint8_t*)MEM_ALLOC((size_t)dims.x * dims.y * 4, 0);
    for (; level < levels; ++level, dims = Half(dims)) {
        Report(level, dims, IMG_FLIP_ROUTE_ARGB);
        void* bufferTable[1] = {buffer};
        const void* levelTable[1] = {table[level]};
        ImgBlt(bufferTable, nullptr, GR_FORMAT_ARGB_8888, nullptr, levelTable, nullptr, format,
               nullptr, dims, 1, 0, nullptr);
        FlipPixels(buffer, dims, dims.x * 4, 4, flipX, flipY);
        const void* back[1] = {buffer};
        ImgBlt(&table[level], nullptr, format, nullptr, back, nullptr, GR_FORMAT_ARGB_8888,
               nullptr, dims, 1, 0, nullptr);
    }
    MemFree(buffer);
}
