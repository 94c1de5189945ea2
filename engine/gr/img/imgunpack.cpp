/*
 * Reads one alpha value directly out of a DXT5 block, and rewrites the alpha of whole images in
 * place. The rewriting goes through a hash table of functions: four static objects enter
 * themselves during static initialisation, and ImgUnpack finds the one for its format and flag and
 * runs it level by level. Both functions share MapAlpha for the arithmetic.
 */
#include "engine/gr/img/imgunpack.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/hash.h"
#include "base/rtl/math.h"
#include "engine/gr/img/imgdxt.h"

uint32_t ImgSampleAlphaDxt5(const void* bits, uint32_t format, Coord2u dims, ImgUv uv) {
    ASSERT(bits);
    ASSERT(format == GR_FORMAT_DXT5);
    ASSERT(dims.x && dims.y);
    ASSERT(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1);
    // Scaling by dims.x - 1 keeps uv.x = 1 on the last texel: width 256 gives 255, and 0.5 of
    // width 4 gives floor(1.5) = 1.
    const uint32_t x = MathFloorToUnsigned(uv.x * (float)(dims.x - 1));
    const uint32_t y = MathFloorToUnsigned(uv.y * (float)(dims.y - 1));
    // A level holds ceil(width / 4) blocks per row.
    const size_t block = (x >> 2) + (size_t)(y >> 2) * ((dims.x + 3) >> 2);
    const uint8_t* p = static_cast<const uint8_t*>(bits) + 16 * block;
    const uint32_t t = (x & 3) + 4 * (y & 3);
    // Sixteen 3-bit codes fill bytes 2 to 7, lowest bits first; texel 15 sits at bit 45.
    const uint64_t codes = (uint64_t)p[2] | (uint64_t)p[3] << 8 | (uint64_t)p[4] << 16 |
                           (uint64_t)p[5] << 24 | (uint64_t)p[6] << 32 | (uint64_t)p[7] << 40;
    const uint32_t m = (codes >> (3 * t)) & 7;
    const uint32_t a0 = p[0], a1 = p[1];
    if (m == 0)
        return a0;
    if (m == 1)
        return a1;
    // The endpoint order selects eight or six values. With 40, 10 and code 2: (6 x 40 + 10 + 3) /
    // 7 = 36.
    if (a0 > a1)
        return ((8 - m) * a0 + (m - 1) * a1 + 3) / 7;
    if (m == 6)
        return 0;
    if (m == 7)
        return 255;
    return ((6 - m) * a0 + (m - 1) * a1 + 3) / 5;
}

namespace {

// With a flag 127 gives 254 and 128 gives 255; without one 128 gives 0 and 200 gives 144.
uint32_t MapAlpha(uint32_t a, uint32_t flag) {
    if (flag)
        return a < 128 ? 2 * a : 255;
    return a >= 128 ? 2 * (a - 128) : 0;
}

// One registered unpacker: a format, a flag and the work on one level.
class CImgUnpacker {
public:
    using Fn = void (*)(void* bits, Coord2u dims, uint32_t flag);

    CImgUnpacker(uint32_t format, uint32_t flag, Fn fn);
    ~CImgUnpacker() { m_hashLink.Unlink(); }

    uint32_t m_format;
    uint32_t m_flag;
    Fn m_fn;
    THashLink<CImgUnpacker> m_hashLink;
};

using UnpackerTable = THash<CImgUnpacker, CImgUnpacker>;

// The local static is built on first use, so it exists before any registering object and is
// destroyed after them, when their destructors have unlinked.
UnpackerTable& ImgUnpackRegistry() {
    struct Table : UnpackerTable {
        Table() { Init(HASH_LINK_OFFSET(CImgUnpacker, m_hashLink), 4); }
    };
    static Table s_unpackers;
    return s_unpackers;
}

// Keys are not unique: flag 2 shares the key of flag 0, and a doubled format may equal another
// format. Lookups must therefore compare both fields as well.
uint32_t UnpackerKey(uint32_t format, uint32_t flag) {
    return flag == 1 ? format << 1 : format;
}

CImgUnpacker::CImgUnpacker(uint32_t format, uint32_t flag, Fn fn)
    : m_format(format), m_flag(flag), m_fn(fn) {
    ImgUnpackRegistry().Add(this, UnpackerKey(format, flag));
}

void UnpackArgb8888(void* bits, Coord2u dims, uint32_t flag) {
    uint8_t* p = static_cast<uint8_t*>(bits);
    const size_t count = (size_t)dims.x * dims.y;
    for (size_t i = 0; i < count; ++i)
        p[4 * i + 3] = (uint8_t)MapAlpha(p[4 * i + 3], flag);
}

void UnpackDxt5(void* bits, Coord2u dims, uint32_t flag) {
    uint8_t* p = static_cast<uint8_t*>(bits);
    const size_t count = (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4);
    for (size_t b = 0; b < count; ++b, p += 16) {
        // The encoder writes a first endpoint of 0 only when every alpha is
        // 0, which both mappings keep.
        if (p[0] == 0)
            continue;
        // Only the first 8 bytes, the alpha half, pass through this copy; the colour half is never
        // written.
        uint32_t block[2], pixels[16] = {};
        memcpy(block, p, 8);
        ImgDxtDecodeInterpAlpha(pixels, block);
        for (uint32_t& pixel : pixels)
            pixel = MapAlpha(pixel >> 24, flag) << 24;
        ImgDxtEncodeInterpAlpha(block, pixels);
        memcpy(p, block, 8);
    }
}

CImgUnpacker s_unpackArgbLow(GR_FORMAT_ARGB_8888, 1, UnpackArgb8888);
CImgUnpacker s_unpackArgbHigh(GR_FORMAT_ARGB_8888, 0, UnpackArgb8888);
CImgUnpacker s_unpackDxt5Low(GR_FORMAT_DXT5, 1, UnpackDxt5);
CImgUnpacker s_unpackDxt5High(GR_FORMAT_DXT5, 0, UnpackDxt5);

}  // namespace

void ImgUnpack(void* const* levelBits, uint32_t format, Coord2u dims, uint32_t levels,
               uint32_t flag) {
    const CImgUnpacker* unpack =
        ImgUnpackRegistry().FindMatch(UnpackerKey(format, flag), [&](const CImgUnpacker* u) {
            return u->m_format == format && u->m_flag == flag;
        });
    ASSERT(unpack);
    if (!unpack)
        return;
    for (uint32_t level = 0; level < levels; ++level) {
        unpack->m_fn(levelBits[level], dims, flag);
        dims.x = dims.x > 1 ? dims.x / 2 : 1;
        dims.y = dims.y > 1 ? dims.y / 2 : 1;
    }
}
