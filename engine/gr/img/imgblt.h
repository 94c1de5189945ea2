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
