/*
 * Copies images and rectangles from one pixel format to another, level by level, with row
 * converters that register themselves in a hash table at start-up. Each blit fills a BltSetup in a
 * fixed order: palettes first, because the choice of converters compares them, then the converters
 * with their intermediate buffer, then the inverse palette. A whole image is a plain loop over its
 * levels. A rectangle converts the blocks it wholly covers at each level and filters the partly
 * covered rim from the level above; once source and destination fall out of step, the remaining
 * levels are filtered entirely.
 */
#include "engine/gr/img/imgblt.h"

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/math.h"
#include "engine/gr/img/img_int.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"

// The full chain of a side of 2^k has k + 1 levels.
static_assert(!(IMG_MAX_SIDE & (IMG_MAX_SIDE - 1)) && IMG_MAX_SIDE >> (MAX_LEVEL_COUNT - 2) == 1,
              "a blit takes the whole chain of the largest image a file may describe");

namespace {

using ConverterTable = THash<CImgBltConverter, CImgBltConverter>;

// The registry. A function-local static, so that it exists before the first
// converter registers whatever the order in which the files' static objects
// are constructed; it is constructed inside the first converter's
// constructor and therefore destroyed after the last converter.
ConverterTable& ImgBltRegistry() {
    // Init runs in the constructor, so it happens exactly once, together with the construction of
    // the static, and no converter can be added to a table that has not been set up.
    struct Table : ConverterTable {
        Table() { Init(HASH_LINK_OFFSET(CImgBltConverter, m_hashLink), 8); }
    };
    static Table s_bltConverters;
    return s_bltConverters;
}

}  // namespace

// Referring to every file of converters keeps them all in the program.
extern const int* const g_imgConverterFiles[];
const int* const g_imgConverterFiles[] = {&g_imgConvertAnchor, &g_imgBlendAnchor,
                                           &g_imgDxtConvertAnchor, &g_imgDxtBlendAnchor};

CImgBltConverter::CImgBltConverter(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags)
    : m_destFormat(destFormat), m_sourceFormat(sourceFormat), m_flags(flags) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    // The search for a duplicate has to come before Add, or it would find this very converter. Two
    // converters for one triple therefore stop the program while it starts.
    ASSERT(!ImgBltFindConverter(destFormat, sourceFormat, flags));
    ImgBltRegistry().Add(this, ImgBltConverterKey(destFormat, sourceFormat, flags));
}

CImgBltConverter::~CImgBltConverter() {
    m_hashLink.Unlink();
}

CImgBltConverter* ImgBltFindConverter(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags) {
    return ImgBltRegistry().FindMatch(ImgBltConverterKey(destFormat, sourceFormat, flags),
                                [&](const CImgBltConverter* converter) {
                                    // The key alone does not decide a match: destination 8 with
                                    // source 0 and destination 0 with source 1 both give key 64.
                                    // Without the comparison of the fields, a blit could get a
                                    // converter for other formats.
                                    return converter->GetDestFormat() == destFormat &&
                                           converter->GetSourceFormat() == sourceFormat &&
                                           converter->GetFlags() == flags;
                                });
}

// ---------------------------------------------------------------------------
// The image blit.

namespace {

// The block geometry of a format as the blit walks it.
struct BlockGeometry {
    Coord2u size;       // block width and height in pixels
    // A position lies on the block grid when position & mask is 0. Formats without blocks have
    // size 1, hence mask 0 and shift 0, and go through the same arithmetic as block formats.
    uint32_t maskX;     // size - 1
    uint32_t maskY;
    uint32_t shiftX;    // log2 of the size
    uint32_t shiftY;
    uint32_t bytes;     // bytes of one block (of one pixel for 1 x 1 blocks)
};

BlockGeometry GetGeometry(uint32_t format) {
    BlockGeometry g;
    g.size = ImgFmtGetBlockSize(format);
    g.maskX = g.size.x - 1;
    g.maskY = g.size.y - 1;
    g.shiftX = MathHighBitPos(g.size.x);
    g.shiftY = MathHighBitPos(g.size.y);
    // The bit count is per pixel, so it is scaled by the pixels of a block before the division by
    // 8. DXT1 has 4 bits and 4 x 4 blocks: 4 << (2 + 2) = 64 bits, or 8 bytes. Dividing first
    // would give 0.
    g.bytes = (ImgFmtGetBitCount(format) << (g.shiftX + g.shiftY)) / 8;
    return g;
}

// What every blit sets up: palettes settled, converters chosen, buffer and
// inverse palette allocated; released by the destructor.
struct BltSetup {
    // Both palettes stay null for formats that have none, whatever the caller passed, so that two
    // such formats compare as having the same palette.
    const uint32_t* destPalette = nullptr;
    const uint32_t* sourcePalette = nullptr;
    const CImgBltConverter* passOne = nullptr;
    const CImgBltConverter* passTwo = nullptr;
    // Holds one level as packed ARGB 8888 between the two passes, and is reused for each level; a
    // direct conversion allocates none.
    uint8_t* buffer = nullptr;
    uint8_t* inverse = nullptr;

    ~BltSetup() {
        if (inverse)
            ImgPalFreeInverse(inverse);
        MemFree(buffer);
    }

    // Must run before Converters and Inverse, which read the two pointers set here. A paletted
    // format without a palette is fatal, while a palette for another format is dropped.
    void Palettes(uint32_t destFormat, const uint32_t* dest, uint32_t sourceFormat,
                  const uint32_t* source) {
        if (ImgFmtClassify(destFormat) & IMG_FMT_PALETTED) {
            ASSERT_TEXT(dest, "destPalette");
            destPalette = dest;
        }
        if (ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED) {
            ASSERT_TEXT(source, "sourcePalette");
            sourcePalette = source;
        }
    }

    void Converters(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags,
                    uint64_t pixels) {
        ImgBltChooseConverters(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette,
                               &passOne, &passTwo);
        if (passTwo && pixels) {
            // The count arrives as 64 bits, so the product is compared with the limit before it is
            // narrowed to size_t for the allocation.
            ASSERT_TEXT(pixels * 4 < MAX_ALLOC, "bytes < MAX_ALLOC");
            buffer = (uint8_t*)MEM_ALLOC((size_t)pixels * 4, 0);
        }
    }

    // Needs no format check of its own: destPalette is set only when the destination is paletted.
    void Inverse() {
        if (destPalette)
            inverse = ImgPalBuildInverse(destPalette);
    }

    // One area, in one pass or two.
    void Convert(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch,
                 Coord2u dims) const {
        if (!passTwo) {
            passOne->Convert(dest, destPalette, inverse, destPitch, source, sourcePalette,
                             sourcePitch, dims);
            return;
        }
        // The buffer's pitch follows the width of the current area, so smaller levels are packed
        // at its start. It holds plain ARGB 8888, which is why the first pass gets no destination
        // palette and the second no source palette.
        passOne->Convert(buffer, nullptr, nullptr, dims.x * 4, source, sourcePalette, sourcePitch,
                         dims);
        passTwo->Convert(dest, destPalette, inverse, destPitch, buffer, nullptr, dims.x * 4, dims);
    }

    uint32_t Passes() const { return passTwo ? 2 : 1; }
};

// A coordinate at a lower level: p whole blocks and n/d of a block
// (d a power of two, 0 <= n < d).
struct Frac {
    uint32_t p;
    uint32_t n;
    uint32_t d;

    // Start is the first whole block at or after the position, and Rest the distance to it in
    // units of 1/d. At 2 1/2 blocks Start is 3 and Rest is 1.
    uint32_t Start() const { return n ? p + 1 : p; }
    uint32_t Rest() const { return n ? d - n : 0; }
    // Halves the position exactly, moving the lost low bit of p into the fraction. From 5, the
    // results are 2 1/2, then 1 1/4, then 5/8. A whole even position keeps its denominator, so d
    // grows only when a fraction exists.
    void Halve() {
        if (p & 1) {
            n += d;
            d *= 2;
        } else if (n) {
            d *= 2;
        }
        p >>= 1;
    }
};

// Moves the start of the image with the narrower blocks on to the first
// whole block of the other image's (1 << k times wider) blocks.
void Align(uint32_t* destStart, uint32_t* sourceStart, const Frac& dest, const Frac& source,
           uint32_t destShift, uint32_t sourceShift) {
    // Each start was already rounded up in its own blocks, so the narrower side is moved by the
    // difference of the two rests. With DXT1 at 2 1/2 blocks and ARGB 8888 at pixel 4, the
    // destination skips half a block, which is 2 pixels: (1 * 1 * 4 - 0) / 2 = 2, and the source
    // starts at pixel 6. Equal block sizes need no move.
    const uint32_t rd = dest.Rest(), rs = source.Rest();
    if (sourceShift < destShift) {
        const uint32_t k = destShift - sourceShift;
        *sourceStart += (rd * source.d * (1u << k) - rs * dest.d) / (source.d * dest.d);
    } else if (destShift < sourceShift) {
        const uint32_t k = sourceShift - destShift;
        *destStart += (rs * dest.d * (1u << k) - rd * source.d) / (source.d * dest.d);
    }
}

// Whether the two fractions still name the same place, in pixels and in
// units of the narrower block.
bool InStep(const Frac& dest, const Frac& source, uint32_t destShift, uint32_t sourceShift) {
    // Fractions are compared over the common denominator, modulo one whole unit. DXT1 at 2 1/2
    // blocks against ARGB 8888 at pixel 4 1/2 gives 8 % 4 = 0 and 2 % 4 = 2, half a pixel apart,
    // so the levels cannot be copied.
    const uint32_t modulus = source.d * dest.d;
    if (((dest.n << destShift) * source.d) % modulus != ((source.n << sourceShift) * dest.d) % modulus)
        return false;
    // Equal pixel phases are not enough between block formats, since blocks are converted whole.
    // DXT1 at 2 1/2 blocks and DXT1 at block 1 both start on whole pixels, yet here 1 % 2 differs
    // from 0.
    if (destShift || sourceShift) {
        const uint32_t a = source.d * dest.n << (destShift > sourceShift ? destShift - sourceShift : 0);
        const uint32_t b = source.n * dest.d << (sourceShift > destShift ? sourceShift - destShift : 0);
        if (a % modulus != b % modulus)
            return false;
    }
    return true;
}

}  // namespace

void ImgBltChooseConverters(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags,
                            bool palettesSame, const CImgBltConverter** passOne,
                            const CImgBltConverter** passTwo) {
    // With one format, two palettes and no blending, the direct converter would copy indices that
    // mean other colours in the destination, so it is not even looked for.
    if (destFormat != sourceFormat || (bltFlags & GR_BLT_BLEND) || palettesSame) {
        if (const CImgBltConverter* direct = ImgBltFindConverter(destFormat, sourceFormat, bltFlags)) {
            *passOne = direct;
            *passTwo = nullptr;
            return;
        }
    }
    *passOne = ImgBltFindConverter(GR_FORMAT_ARGB_8888, sourceFormat, 0);
    *passTwo = ImgBltFindConverter(destFormat, GR_FORMAT_ARGB_8888, bltFlags);
    // The first lookup uses flags 0 and the second the caller's flags, because only the second
    // pass touches the destination and can blend with it or preserve part of it.
    ASSERT(*passOne);
    ASSERT(*passTwo);
}

void ImgBltCalcPitches(uint32_t format, uint32_t width, uint32_t levels, uint32_t* pitches) {
    const Coord2u block = ImgFmtGetBlockSize(format);
    const uint32_t multiple = block.x;
    ASSERT(multiple);
    ASSERT(MathIsPow2(multiple));
    const uint32_t bits = ImgFmtGetBitCount(format);
    for (uint32_t level = 0; level < levels; ++level) {
        // A shift by 32 or more is undefined for a 32-bit value, so such levels count as 0 wide,
        // and 0 becomes 1 pixel.
        uint32_t w = level < 32 ? width >> level : 0;
        w = w ? w : 1;
        // Rounds the width up to whole blocks, and the pitch then spans all pixel rows of a block
        // row. DXT1 at 6 pixels wide: rounded to 8, times 4 rows, times 4 bits, over 8 gives 16
        // bytes, two blocks. The 64-bit arithmetic lets the next assertion see an overflow.
        const uint64_t rounded = ((uint64_t)w + multiple - 1) & ~(uint64_t)(multiple - 1);
        const uint64_t pitch = rounded * block.y * bits / 8;
        ASSERT_TEXT(pitch <= UINT32_MAX, "pitch fits in 32 bits");
        pitches[level] = (uint32_t)pitch;
    }
}

void ImgBlt(void* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
            const uint32_t* destPitches, const void* const* sourceBits,
            const uint32_t* sourcePalette, uint32_t sourceFormat, const uint32_t* sourcePitches,
            Coord2u dims, uint32_t levels, uint32_t bltFlags, uint32_t* passCount) {
    BltSetup setup;
    setup.Palettes(destFormat, destPalette, sourceFormat, sourcePalette);
    // Checked before the local pitch arrays are filled, since they have room for MAX_LEVEL_COUNT
    // entries.
    ASSERT(levels < MAX_LEVEL_COUNT);
    uint32_t destLocal[MAX_LEVEL_COUNT], sourceLocal[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgBltCalcPitches(destFormat, dims.x, levels, destLocal);
        destPitches = destLocal;
    }
    if (!sourcePitches) {
        ImgBltCalcPitches(sourceFormat, dims.x, levels, sourceLocal);
        sourcePitches = sourceLocal;
    }
    setup.Converters(destFormat, sourceFormat, bltFlags, (uint64_t)dims.x * dims.y);
    setup.Inverse();
    for (uint32_t level = 0; level < levels; ++level) {
        ASSERT(destBits[level]);
        ASSERT(sourceBits[level]);
        setup.Convert(destBits[level], destPitches[level], sourceBits[level],
                      sourcePitches[level], dims);
        // Each side halves on its own and stops at 1, so a long strip keeps a row of pixels down
        // to its last level.
        dims.x = dims.x > 1 ? dims.x / 2 : 1;
        dims.y = dims.y > 1 ? dims.y / 2 : 1;
    }
    if (passCount)
        *passCount = setup.Passes();
}

void ImgBltRebuildRect(void* const* destBits, uint32_t destFormat, Coord2u destDims,
                       const uint32_t* destPitches, Coord2u destBlock, uint32_t destBlockBytes,
                       Rect2u rect, uint32_t level) {
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(rect.x1 > rect.x0);
    ASSERT(rect.y1 > rect.y0);
    ASSERT(level);
    const uint32_t upperPitch = destPitches[level - 1], lowerPitch = destPitches[level];
    // The two pointers form a chain of two levels. Block (x, y) of the lower level is made from
    // the blocks starting at (2x, 2y) above, hence the factor 2 on both the row and the column
    // offset.
    void* chain[2] = {
        (uint8_t*)destBits[level - 1] +
            2 * ((size_t)rect.y0 * upperPitch + (size_t)rect.x0 * destBlockBytes),
        (uint8_t*)destBits[level] + (size_t)rect.y0 * lowerPitch + (size_t)rect.x0 * destBlockBytes,
    };
    const uint32_t upperWidth = level - 1 < 32 ? destDims.x >> (level - 1) : 0;
    const uint32_t upperHeight = level - 1 < 32 ? destDims.y >> (level - 1) : 0;
    Coord2u dims = {2 * (rect.x1 - rect.x0) * destBlock.x, 2 * (rect.y1 - rect.y0) * destBlock.y};
    // The small levels of a block format are narrower than the doubled blocks. A 64-pixel DXT1
    // image rebuilding one block of level 5 asks for 8 pixels, but level 4 is only 64 >> 4 = 4
    // wide.
    if (dims.x > upperWidth)
        dims.x = upperWidth ? upperWidth : 1;
    if (dims.y > upperHeight)
        dims.y = upperHeight ? upperHeight : 1;
    const uint32_t pitches[2] = {upperPitch, lowerPitch};
    ImgMipBuild(chain, destFormat, dims, pitches, 1, 2);
}

void ImgBltRect(void* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                Coord2u destPos, Coord2u destDims, const uint32_t* destPitches,
                const void* const* sourceBits, const uint32_t* sourcePalette,
                uint32_t sourceFormat, Rect2u sourceRect, Coord2u sourceDims,
                const uint32_t* sourcePitches, uint32_t levels, uint32_t bltFlags,
                uint32_t* passCount) {
    BltSetup setup;
    setup.Palettes(destFormat, destPalette, sourceFormat, sourcePalette);

    const BlockGeometry dg = GetGeometry(destFormat), sg = GetGeometry(sourceFormat);
    const uint32_t destBlockMaskX = dg.maskX, destBlockMaskY = dg.maskY;
    const uint32_t sourceBlockMaskX = sg.maskX, sourceBlockMaskY = sg.maskY;
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(MathIsPow2(sourceDims.x));
    ASSERT(MathIsPow2(sourceDims.y));
    ASSERT(destPos.x <= destDims.x);
    ASSERT(destPos.y <= destDims.y);
    ASSERT(sourceRect.x0 <= sourceDims.x);
    ASSERT(sourceRect.y0 <= sourceDims.y);
    ASSERT(sourceRect.x1 >= sourceRect.x0);
    ASSERT(sourceRect.y1 >= sourceRect.y0);
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) || (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA));
    ASSERT(!(destDims.x & destBlockMaskX));
    ASSERT(!(destDims.y & destBlockMaskY));
    ASSERT(!(sourceDims.x & sourceBlockMaskX));
    ASSERT(!(sourceDims.y & sourceBlockMaskY));

    // The position may equal the image's side, leaving no room; the empty area is then stopped by
    // the assertion on the level in the loop below.
    const uint32_t roomX = destDims.x - destPos.x, roomY = destDims.y - destPos.y;
    const uint32_t width = sourceRect.x1 - sourceRect.x0 < roomX ? sourceRect.x1 - sourceRect.x0 : roomX;
    const uint32_t height = sourceRect.y1 - sourceRect.y0 < roomY ? sourceRect.y1 - sourceRect.y0 : roomY;
    const Rect2u destRect = {destPos.x, destPos.y, destPos.x + width, destPos.y + height};

    ASSERT(levels);
    // The destination grid is checked after clipping, because the clipped right and bottom edges
    // must end on whole blocks too.
    ASSERT(!(destRect.x0 & destBlockMaskX));
    ASSERT(!(destRect.y0 & destBlockMaskY));
    ASSERT(!(destRect.x1 & destBlockMaskX));
    ASSERT(!(destRect.y1 & destBlockMaskY));
    ASSERT(!(sourceRect.x0 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y0 & sourceBlockMaskY));
    ASSERT(!(sourceRect.x1 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y1 & sourceBlockMaskY));

    setup.Converters(destFormat, sourceFormat, bltFlags, (uint64_t)width * height);
    ASSERT(levels < MAX_LEVEL_COUNT);
    uint32_t destLocal[MAX_LEVEL_COUNT], sourceLocal[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgBltCalcPitches(destFormat, destDims.x, levels, destLocal);
        destPitches = destLocal;
    }
    if (!sourcePitches) {
        ImgBltCalcPitches(sourceFormat, sourceDims.x, levels, sourceLocal);
        sourcePitches = sourceLocal;
    }
    setup.Inverse();

    Frac dx = {destRect.x0 >> dg.shiftX, 0, 1}, dy = {destRect.y0 >> dg.shiftY, 0, 1};
    Frac sx = {sourceRect.x0 >> sg.shiftX, 0, 1}, sy = {sourceRect.y0 >> sg.shiftY, 0, 1};
    // endFloor is the end of the blocks wholly inside the rectangle, endCeil the end of those it
    // touches, both exclusive. They are equal at level 0 and part later: an end of 5 becomes 2 and
    // 3.
    Coord2u endFloor = {destRect.x1 >> dg.shiftX, destRect.y1 >> dg.shiftY};
    Coord2u endCeil = endFloor;
    const auto rebuild = [&](Rect2u rect, uint32_t level) {
        if (rect.x1 > rect.x0 && rect.y1 > rect.y0)
            ImgBltRebuildRect(destBits, destFormat, destDims, destPitches, dg.size, dg.bytes,
                              rect, level);
    };

    uint32_t level = 0;
    for (;;) {
        uint32_t sdx = dx.Start(), sdy = dy.Start(), ssx = sx.Start(), ssy = sy.Start();
        Align(&sdx, &ssx, dx, sx, dg.shiftX, sg.shiftX);
        Align(&sdy, &ssy, dy, sy, dg.shiftY, sg.shiftY);
        // No whole block is left between the starts and the ends. DXT1 rows 12 to 24 span 3/4 to 1
        // 1/2 blocks at level 2, so start and end are both 1. The loop ends without advancing
        // level, and the final loop rebuilds this level.
        if (endFloor.x <= sdx || endFloor.y <= sdy) {
            ASSERT(level);
            break;
        }
        ASSERT(destBits[level]);
        ASSERT(sourceBits[level]);
        const Coord2u area = {(endFloor.x - sdx) * dg.size.x, (endFloor.y - sdy) * dg.size.y};
        setup.Convert((uint8_t*)destBits[level] + (size_t)sdy * destPitches[level] +
                          (size_t)sdx * dg.bytes,
                      destPitches[level],
                      (const uint8_t*)sourceBits[level] + (size_t)ssy * sourcePitches[level] +
                          (size_t)ssx * sg.bytes,
                      sourcePitches[level], area);
        // The strips above and below run over the full touched width, and those left and right
        // fill only the rows between, so no block is filtered twice. Level 0 has no rim, since its
        // edges lie on the grid. The level above is complete by now, as the filter needs.
        if (level) {
            rebuild({dx.p, dy.p, endCeil.x, sdy}, level);
            rebuild({dx.p, endFloor.y, endCeil.x, endCeil.y}, level);
            if (sdy < endFloor.y) {
                rebuild({dx.p, sdy, sdx, endFloor.y}, level);
                rebuild({endFloor.x, sdy, endCeil.x, endFloor.y}, level);
            }
        }
        if (++level == levels)
            break;
        dx.Halve();
        dy.Halve();
        sx.Halve();
        sy.Halve();
        endFloor = {endFloor.x >> 1, endFloor.y >> 1};
        endCeil = {(endCeil.x + 1) >> 1, (endCeil.y + 1) >> 1};
        // Tested after the halving, so on leaving here level, the starts and endCeil already
        // describe the first level that the final loop has to rebuild.
        if (!(endFloor.x > dx.p && endFloor.y > dy.p) || !InStep(dx, sx, dg.shiftX, sg.shiftX) ||
            !InStep(dy, sy, dg.shiftY, sg.shiftY))
            break;
    }
    // Below the last level converted directly, the whole touched area of
    // every level comes from the level above.
    for (; level < levels; ++level) {
        // dx.p rounds down and endCeil rounds up, so every partly covered block is included, and
        // each level is finished before the next one reads it.
        rebuild({dx.p, dy.p, endCeil.x, endCeil.y}, level);
        dx.p >>= 1;
        dy.p >>= 1;
        endCeil = {(endCeil.x + 1) >> 1, (endCeil.y + 1) >> 1};
    }
    if (passCount)
        *passCount = setup.Passes();
}
