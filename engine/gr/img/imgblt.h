// Row converters and their registry.
//
// Every change of pixel format is done by a row converter: an object that
// turns a rectangle of pixels of one source format into a destination format,
// replacing the destination, blending over it or keeping part of it.
// Converters are static objects: each registers itself in one registry keyed
// by (destination format, source format, blit flags) while the program
// starts, and nothing registers or unregisters afterwards, so lookups and
// conversions may run on any thread once start-up is over.
#pragma once

#include <cstdint>

#include "base/rtl/hash.h"
#include "engine/gr/img/imgfmt.h"

// Blit flags: a converter's third key, and the flags of a blit.
enum : uint32_t {
    GR_BLT_BLEND               = 1,  // blend the source over the destination by its alpha
    GR_BLT_PRESERVE_DEST_ALPHA = 2,  // write only the colour
    GR_BLT_PRESERVE_DEST_RGB   = 4,  // write only the alpha
};

// The bytes of an inverse palette (ImgPalBuildInverse): one index per RGB
// 5:6:5 colour, then the index for transparent pixels.
constexpr uint32_t IMG_PAL_INVERSE_BYTES = 65537;
constexpr uint32_t IMG_PAL_INVERSE_TRANSPARENT = 65536;

class CImgBltConverter {
public:
    // Stores the triple and adds the converter to the registry. Only static
    // objects constructed at start-up call this.
    CImgBltConverter(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags);
    // Leaves the registry (at program exit).
    virtual ~CImgBltConverter();

    CImgBltConverter(const CImgBltConverter&) = delete;
    CImgBltConverter& operator=(const CImgBltConverter&) = delete;

    // Converts dims.x x dims.y pixels (pixels also for block formats).
    // destBits and sourceBits point at the first row; the pitches are the
    // byte distances between rows (between rows of 4 x 4 blocks for block
    // formats) and may exceed the packed row size. The palettes are the
    // 256-entry ARGB 8888 palettes of P 8 images and null otherwise;
    // destInverse (IMG_PAL_INVERSE_BYTES) is given when the destination is
    // P 8. No result and no failure: the arguments are the caller's
    // responsibility. The source and destination memory must not overlap.
    virtual void Convert(void* destBits, const uint32_t* destPalette, const uint8_t* destInverse,
                         uint32_t destPitch, const void* sourceBits,
                         const uint32_t* sourcePalette, uint32_t sourcePitch,
                         Coord2u dims) const = 0;

    uint32_t GetDestFormat() const { return m_destFormat; }
    uint32_t GetSourceFormat() const { return m_sourceFormat; }
    uint32_t GetFlags() const { return m_flags; }

    THashLink<CImgBltConverter> m_hashLink;  // in the registry

private:
    uint32_t m_destFormat;
    uint32_t m_sourceFormat;
    uint32_t m_flags;
};

// The registered converter for exactly this triple; null when there is none.
CImgBltConverter* ImgBltFindConverter(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags);

// The registry's key of a triple: ((source << 3) | destination) << 3 | flags.
// Keys of different triples may coincide; lookups compare all three fields.
inline uint32_t ImgBltConverterKey(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags) {
    return (((sourceFormat << 3) | destFormat) << 3) | flags;
}

// ---------------------------------------------------------------------------
// The image blit: whole images and rectangles converted level by level with
// the registered converters, one pass when a direct converter exists for the
// pair of formats and flags, else two through an ARGB 8888 buffer.
//
// Level pointer arrays hold one pointer per level (level 0 the largest);
// pitch arrays the bytes from one row of pixels (of blocks) to the next, and
// may be null: the blit then computes packed pitches. Palettes are 256
// ARGB 8888 entries, used only by paletted formats (a palette passed for
// another format is ignored). Every argument check is a caller's contract
// and a fatal assertion: callers that take sizes from files check them
// first. Reentrant: any thread may blit images it owns.

// A call converts at most MAX_LEVEL_COUNT - 1 levels: every level of the
// largest image a file may describe (IMG_MAX_SIDE: a chain of 15 levels), so
// that whatever a reader accepted can be blitted whole.
constexpr uint32_t MAX_LEVEL_COUNT = 16;

// The converters for a blit: *passOne alone when a direct converter serves
// the pair, else *passOne into ARGB 8888 and *passTwo out of it. The direct
// one is looked for when the formats differ, when blending, or when the
// palettes are the same pointer (both absent included); a paletted image
// under another palette goes through ARGB 8888. A missing pair is fatal
// ("*passOne", "*passTwo").
void ImgBltChooseConverters(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags,
                            bool palettesSame, const CImgBltConverter** passOne,
                            const CImgBltConverter** passTwo);

// Packed pitches of `levels` levels of an image `width` pixels wide.
void ImgBltCalcPitches(uint32_t format, uint32_t width, uint32_t levels, uint32_t* pitches);

// Converts `levels` levels of an image of `dims` (level 0) from
// sourceFormat to destFormat; both images have the same size. Pitches and
// passCount may be null; *passCount receives 1 or 2 (the passes each level
// took). `levels` 0 converts nothing; MAX_LEVEL_COUNT or more is fatal.
void ImgBlt(void* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
            const uint32_t* destPitches, const void* const* sourceBits,
            const uint32_t* sourcePalette, uint32_t sourceFormat, const uint32_t* sourcePitches,
            Coord2u dims, uint32_t levels, uint32_t bltFlags, uint32_t* passCount);

// Converts the rectangle sourceRect of a source image of sourceDims into the
// destination image of destDims at destPos, for `levels` levels, each level
// at the halved position and size; the rectangle is clipped to the room
// right of and below destPos. The sides of both images are powers of two,
// and position, sizes and rectangles lie on the block grids of their
// formats. Where a lower level's rectangle no longer lines up with the
// blocks, the touched blocks are rebuilt from the level above with the mip
// filters (so the destination format needs one then).
void ImgBltRect(void* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                Coord2u destPos, Coord2u destDims, const uint32_t* destPitches,
                const void* const* sourceBits, const uint32_t* sourcePalette,
                uint32_t sourceFormat, Rect2u sourceRect, Coord2u sourceDims,
                const uint32_t* sourcePitches, uint32_t levels, uint32_t bltFlags,
                uint32_t* passCount);

// Rebuilds the blocks `rect` of level `level` (at least 1) of a destination
// image from the level above with the mip filter of destFormat. destBlock is
// the format's block size, destBlockBytes the bytes of one block (pixel).
void ImgBltRebuildRect(void* const* destBits, uint32_t destFormat, Coord2u destDims,
                       const uint32_t* destPitches, Coord2u destBlock, uint32_t destBlockBytes,
                       Rect2u rect, uint32_t level);
