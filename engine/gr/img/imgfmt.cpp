/*
 * Answers queries about pixel formats from two constant tables indexed by format number, s_formats
 * for sizes and channel widths and s_flags for the kind of format. Masks are not stored but built
 * from the channel widths, and the mask search compares those built masks, so a changed width
 * reaches both. Conversion goes through four 8-bit channels: unpack and widen by the source
 * widths, switch between colour and luminance if needed, then narrow and pack by the destination
 * widths. A new format needs a row at the same position in both tables.
 */
#include "engine/gr/img/imgfmt.h"

#include "base/os/oserr.h"
#include "engine/gr/img/imgprec.h"

namespace {

// alphaBits is kept apart from width[3] because the two can differ: AL 8 has 8 alpha bits but
// alpha width 0, since its alpha shares the luminance byte.
struct FormatInfo {
    const wchar_t* name;
    uint8_t bits;       // per pixel
    uint8_t alphaBits;
    uint8_t lumBits;
    uint8_t width[4];   // channel widths blue, green, red, alpha (0 = absent)
};

constexpr uint32_t PC = IMG_FMT_PACKED_COLOR;
constexpr uint32_t PL = IMG_FMT_PACKED_LUMINANCE;
constexpr uint32_t CO = IMG_FMT_COLOR;
constexpr uint32_t AL = IMG_FMT_ALPHA;
constexpr uint32_t A1 = IMG_FMT_ALPHA_1BIT;
constexpr uint32_t AG = IMG_FMT_ALPHA_GRADED;
constexpr uint32_t LU = IMG_FMT_LUMINANCE;
constexpr uint32_t CM = IMG_FMT_COMPRESSED;

constexpr FormatInfo s_formats[] = {
    {L"ARGB 8888", 32, 8, 0, {8, 8, 8, 8}},
    {L"XRGB 8888", 32, 8, 0, {8, 8, 8, 0}},
    {L"ARGB 4444", 16, 4, 0, {4, 4, 4, 4}},
    {L"ARGB 1555", 16, 1, 0, {5, 5, 5, 1}},
    {L"RGB 888", 24, 0, 0, {8, 8, 8, 0}},
    {L"RGB 565", 16, 0, 0, {5, 6, 5, 0}},
    {L"RGB 555", 16, 0, 0, {5, 5, 5, 0}},
    {L"R 32F", 32, 0, 0, {0, 0, 32, 0}},
    {L"AL 88", 16, 8, 8, {0, 0, 8, 8}},
    {L"AL 44", 8, 4, 4, {0, 0, 4, 4}},
    {L"AL 8", 8, 8, 8, {0, 0, 8, 0}},
    {L"L 8", 8, 0, 8, {0, 0, 8, 0}},
    {L"A 8", 8, 8, 0, {0, 0, 0, 8}},
    {L"P 8", 8, 1, 0, {0, 0, 0, 0}},
    {L"VU 88", 16, 0, 0, {0, 0, 0, 0}},
    {L"DXT1", 4, 1, 0, {0, 0, 0, 0}},
    {L"DXT2", 8, 4, 0, {0, 0, 0, 0}},
    {L"DXT3", 8, 4, 0, {0, 0, 0, 0}},
    {L"DXT4", 8, 4, 0, {0, 0, 0, 0}},
    {L"DXT5", 8, 4, 0, {0, 0, 0, 0}},
    {L"DXTA", 4, 4, 0, {0, 0, 0, 0}},
    {L"DXTL", 8, 0, 0, {0, 0, 0, 0}},
    {L"DXTN", 8, 0, 0, {0, 0, 0, 0}},
};
// Catches a missing or extra row only; the rows must also stay in the order of the GR_FORMAT_
// numbers.
static_assert(sizeof(s_formats) / sizeof(s_formats[0]) == GR_FORMATS);

constexpr uint32_t s_flags[] = {
    PC | CO | AL | AG,       // ARGB 8888
    PC | CO,                 // XRGB 8888
    PC | CO | AL | AG,       // ARGB 4444
    PC | CO | AL | A1,       // ARGB 1555
    PC | CO,                 // RGB 888
    PC | CO,                 // RGB 565
    PC | CO,                 // RGB 555
    LU,                      // R 32F
    PL | AL | AG | LU,       // AL 88
    PL | AL | AG | LU,       // AL 44
    PL | AL | AG | LU,       // AL 8
    PL | LU,                 // L 8
    PC | AL | AG,            // A 8
    IMG_FMT_PALETTED | CO | AL | A1,  // P 8
    IMG_FMT_SIGNED,          // VU 88
    CM | CO | AL | A1,       // DXT1
    CM | CO | AL | AG,       // DXT2
    CM | CO | AL | AG,       // DXT3
    CM | CO | AL | AG,       // DXT4
    CM | CO | AL | AG,       // DXT5
    CM | AL | AG,            // DXTA
    CM | CO,                 // DXTL
    CM | IMG_FMT_SWIZZLED,   // DXTN
};
static_assert(sizeof(s_flags) / sizeof(s_flags[0]) == GR_FORMATS);

// A channel of `width` bits as 8 bits.
uint32_t WidenChannel(uint32_t width, uint32_t bits) {
    switch (width) {
    // An absent channel counts as full, so a format without alpha becomes opaque and A 8 becomes
    // white.
    case 0: return 255;
    case 1: return bits ? 255 : 0;
    case 4: return ImgPrec(IMG_PREC_4_8, bits);
    case 5: return ImgPrec(IMG_PREC_5_8, bits);
    case 6: return ImgPrec(IMG_PREC_6_8, bits);
    default: return bits;  // 8
    }
}

// An 8-bit channel as `width` bits.
uint32_t NarrowChannel(uint32_t width, uint32_t value) {
    switch (width) {
    case 0: return 0;
    // The top bit decides: 0x7F gives 0 and 0x80 gives 1.
    case 1: return value >> 7;
    case 4: return ImgPrec(IMG_PREC_8_4, value);
    case 5: return ImgPrec(IMG_PREC_8_5, value);
    case 6: return ImgPrec(IMG_PREC_8_6, value);
    default: return value;  // 8
    }
}

}  // namespace

uint32_t ImgFmtClassify(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_flags[format];
}

uint32_t ImgFmtGetBitCount(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format].bits;
}

uint32_t ImgFmtGetAlphaBits(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format].alphaBits;
}

// Places each mask at the sum of the widths before it: ARGB 1555 has widths 5, 5, 5, 1, hence
// shifts 0, 5, 10, 15 and masks 0x1F, 0x3E0, 0x7C00, 0x8000. AL 8 and VU 88 are answered first
// because their table widths do not yield their masks.
ImgFmtMasks ImgFmtGetMasks(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    if (format == GR_FORMAT_AL_8)
        return {0, 0, 0xFF, 0xFF};
    if (format == GR_FORMAT_VU_88)
        return {0, 0xFF00, 0xFF, 0};
    uint32_t masks[4];
    uint32_t shift = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t width = s_formats[format].width[i];
        // Shift counts are taken modulo 32, so the 32-bit float channel of
        // R 32F answers a zero mask.
        masks[i] = ((1u << (width & 31)) - 1) << (shift & 31);
        shift += width;
    }
    return {masks[0], masks[1], masks[2], masks[3]};
}

Coord2u ImgFmtGetBlockSize(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    if (s_flags[format] & IMG_FMT_COMPRESSED)
        return {4, 4};
    return {1, 1};
}

const wchar_t* ImgFmtGetName(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format].name;
}

uint32_t ImgFmtConvertColor(uint32_t destFormat, uint32_t sourceFormat, uint32_t value) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));
    ASSERT(s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));

    // Blue, green, red, alpha as 8-bit values.
    uint32_t channel[4];
    // The formats admitted by the assertions have widths of at most 8, so the shifts used here
    // stay at or below 24; a shift by 32 would be undefined.
    uint32_t shift = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t width = s_formats[sourceFormat].width[i];
        const uint32_t bits = (value >> shift) & ((1u << width) - 1);
        channel[i] = WidenChannel(width, bits);
        shift += width;
    }
    // The alpha width of AL 8 is 0, so the loop left 255 in alpha; the shared byte replaces it.
    if (sourceFormat == GR_FORMAT_AL_8)
        channel[3] = channel[2];

    const bool sourceLum = (s_flags[sourceFormat] & IMG_FMT_PACKED_LUMINANCE) != 0;
    const bool destLum = (s_flags[destFormat] & IMG_FMT_PACKED_LUMINANCE) != 0;
    // A luminance source leaves 255 in blue and green until the red position is copied over them.
    // Between two luminance formats nothing is needed, as the destination has no blue or green
    // bits.
    if (sourceLum && !destLum) {
        channel[0] = channel[1] = channel[2];
    } else if (destLum && !sourceLum) {
        const uint32_t grey = (channel[0] + channel[1] + channel[2]) / 3;
        channel[0] = channel[1] = channel[2] = grey;
    }

    uint32_t result = 0;
    shift = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t width = s_formats[destFormat].width[i];
        // Nothing is masked here, so a narrowed value wider than its channel would spill into the
        // next one. With 0x80 in each colour channel, RGB 565 gets 0x10 | 0x20 << 5 | 0x10 << 11 =
        // 0x8410.
        result |= NarrowChannel(width, channel[i]) << shift;
        shift += width;
    }
    return result;
}

uint32_t ImgFmtFindByMasks(const ImgFmtMasks& masks, bool luminance) {
    const uint32_t wanted = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        // Keeps out R 32F, P 8 and the block formats, whose four zero masks would otherwise match
        // a request for no channels.
        if (!(s_flags[format] & wanted))
            continue;
        const ImgFmtMasks m = ImgFmtGetMasks(format);
        if (m.blue == masks.blue && m.green == masks.green && m.red == masks.red &&
            m.alpha == masks.alpha)
            return format;
    }
    return GR_FORMATS;
}
