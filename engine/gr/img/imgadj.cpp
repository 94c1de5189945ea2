/*
 * Recolours images in place by a 3 x 4 matrix that maps blue, green and red plus an offset to new
 * blue, green and red. Callers start from the identity and let the ImgAdjMatrix functions multiply
 * further steps onto it in float, each new step acting after those already there.
 * ImgAdjApplyMatrix then turns the result into 16.16 fixed point once, looks up the adjuster of
 * the format and runs it over each mip level. The adjusters are static objects that enter a shared
 * hash table as they are constructed, so the table has to exist before the first of them. Block
 * formats mostly change their endpoints only, and then have to restore the endpoint order that
 * tells a decoder how to read the indices.
 */
#include "engine/gr/img/imgadj.h"

#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/hash.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgprec.h"

namespace {

// The matrix in 16.16 fixed point. The values are kept in 64 bits and the
// sums formed in 64 bits, so that large coefficients clamp instead of
// overflowing; wherever 32 bits would have held them the results are the
// same.
struct Fixed {
    // Row k makes output channel k and column j weighs input channel j, both in the order blue,
    // green, red. Column 3 is an offset in channel units, so 128 is held as 128 * 65536 = 8388608.
    int64_t f[3][4];
};

// Far beyond any channel sum that matters, small enough that no sum of
// three products and an offset leaves 64 bits.
constexpr double FIXED_LIMIT = 1099511627776.0;  // 2^40

int64_t ToFixed(float value) {
    const double scaled = (double)value * 65536.0;
    // Only a NaN differs from itself. It counts as 0, because converting it to an integer is
    // undefined.
    if (!(scaled == scaled))
        return 0;
    // The clamp comes before the cast because infinities and huge values do not fit the integer.
    // At the limit a sum is at most (3 * 255 + 1) * 2^40, which is below 2^50.
    if (scaled >= FIXED_LIMIT)
        return (int64_t)FIXED_LIMIT;
    if (scaled <= -FIXED_LIMIT)
        return -(int64_t)FIXED_LIMIT;
    return (int64_t)scaled;  // truncated toward zero
}

// Blue, green, red in and out (0-255).
void AdjustBgr(const Fixed& fixed, uint32_t bgr[3]) {
    // Each row reads all three inputs, so the results wait here; writing blue back at once would
    // feed the new blue into the green and red rows.
    uint32_t out[3];
    for (uint32_t k = 0; k < 3; ++k) {
        // The unsigned channels widen to the signed 64-bit type of the coefficients, so negative
        // coefficients keep their sign.
        int64_t s = fixed.f[k][0] * bgr[0] + fixed.f[k][1] * bgr[1] + fixed.f[k][2] * bgr[2] +
                    fixed.f[k][3];
        // 0xFFFFFF is just under 256 in 16.16, so the shift below yields at most 255. The fraction
        // is dropped, not rounded: 0.5 times 255 gives 127.
        if (s > 0xFFFFFF)
            s = 0xFFFFFF;
        if (s < 0)
            s = 0;
        out[k] = (uint32_t)(s >> 16);
    }
    bgr[0] = out[0];
    bgr[1] = out[1];
    bgr[2] = out[2];
}

uint32_t AdjLuminance(const uint32_t bgr[3]) {
    // The weights add up to 65793, a little over 65536, so that the shift loses nothing on greys:
    // 255 * 65793 is exactly 0xFFFFFF and gives 255, and an equal triple of any value v gives v
    // again.
    return (14443 * bgr[2] + 46649 * bgr[1] + 4701 * bgr[0]) >> 16;
}

// The 5:6:5 endpoint of a colour block, adjusted.
uint32_t AdjustEndpoint(const Fixed& fixed, uint32_t e) {
    // Blue sits in the low five bits and red in the top five. Red is not masked, so e must have no
    // bits above the low 16.
    uint32_t bgr[3] = {ImgPrec(IMG_PREC_5_8, e & 0x1F), ImgPrec(IMG_PREC_6_8, (e >> 5) & 0x3F),
                       ImgPrec(IMG_PREC_5_8, e >> 11)};
    AdjustBgr(fixed, bgr);
    return ImgPrec(IMG_PREC_8_5, bgr[2]) << 11 | ImgPrec(IMG_PREC_8_6, bgr[1]) << 5 |
           ImgPrec(IMG_PREC_8_5, bgr[0]);
}

// Assembled byte by byte, so the word is little-endian on any host and p needs no alignment.
uint32_t AdjLoad32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
void AdjStore32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

class CImgAdjuster;
using AdjusterTable = THash<CImgAdjuster, CImgAdjuster>;
AdjusterTable& Registry();

// The adjuster of one format: changes one level in place.
class CImgAdjuster {
public:
    // The format itself is the hash value here and in FindAdjuster; the two must agree or the
    // lookup misses.
    explicit CImgAdjuster(uint32_t format) : m_format(format) {
        Registry().Add(this, format);
    }
    // The table is completed inside the first adjuster's constructor and so is destroyed after the
    // adjusters, which means it still exists when they unlink at exit.
    virtual ~CImgAdjuster() { m_hashLink.Unlink(); }
    CImgAdjuster(const CImgAdjuster&) = delete;
    CImgAdjuster& operator=(const CImgAdjuster&) = delete;

    virtual void Adjust(uint8_t* bits, Coord2u dims, const Fixed& fixed) const = 0;
    uint32_t GetFormat() const { return m_format; }

    // The table links objects through this member, found by its offset, so an adjuster must stay
    // at its address while registered.
    THashLink<CImgAdjuster> m_hashLink;

private:
    uint32_t m_format;
};

// Set up before the first adjuster registers, whatever the order of the
// static objects.
AdjusterTable& Registry() {
    // Calling Init from a constructor ties it to the one-time initialisation of the local static.
    struct Table : AdjusterTable {
        Table() { Init(HASH_LINK_OFFSET(CImgAdjuster, m_hashLink), 8); }
    };
    static Table s_adjusters;
    return s_adjusters;
}

// The format is compared as well as hashed, since different formats may land in the same bucket.
const CImgAdjuster* FindAdjuster(uint32_t format) {
    return Registry().FindMatch(
        format, [&](const CImgAdjuster* adj) { return adj->GetFormat() == format; });
}

// A pixel rule: BYTES per pixel and Pixel(p, fixed) adjusting one in place.
template <class Rule>
class TPixelAdjuster final : public CImgAdjuster {
public:
    explicit TPixelAdjuster(uint32_t format) : CImgAdjuster(format) {}
    void Adjust(uint8_t* bits, Coord2u dims, const Fixed& fixed) const override {
        // Rows are taken as contiguous, without padding, so a level is one run of x * y pixels.
        const size_t count = (size_t)dims.x * dims.y;
        for (size_t i = 0; i < count; ++i, bits += Rule::BYTES)
            Rule::Pixel(bits, fixed);
    }
};

// Byte 3 is left alone, so one rule serves both the alpha and the X layout.
struct RuleArgb8888 {
    static constexpr uint32_t BYTES = 4;
    static void Pixel(uint8_t* p, const Fixed& fixed) {
        uint32_t bgr[3] = {p[0], p[1], p[2]};
        AdjustBgr(fixed, bgr);
        p[0] = (uint8_t)bgr[0];
        p[1] = (uint8_t)bgr[1];
        p[2] = (uint8_t)bgr[2];
    }
};
// Pixel touches only the first three bytes, so the inherited one fits; just the stride changes.
struct RuleRgb888 : RuleArgb8888 {
    static constexpr uint32_t BYTES = 3;
};

// A 16-bit word of three colour fields {shift, width} and bits kept as
// they are.
template <uint32_t B_SHIFT, uint32_t B_BITS, uint32_t G_SHIFT, uint32_t G_BITS, uint32_t R_SHIFT,
          uint32_t R_BITS, uint32_t KEEP>
struct RuleWord16 {
    static constexpr uint32_t BYTES = 2;
    // Widths other than 4 and 5 are taken as 6, so a field of another width would need its own
    // case here and in Down.
    static uint32_t Up(uint32_t bits, uint32_t v) {
        return bits == 4 ? ImgPrec(IMG_PREC_4_8, v)
               : bits == 5 ? ImgPrec(IMG_PREC_5_8, v)
                           : ImgPrec(IMG_PREC_6_8, v);
    }
    static uint32_t Down(uint32_t bits, uint32_t v) {
        return bits == 4 ? ImgPrec(IMG_PREC_8_4, v)
               : bits == 5 ? ImgPrec(IMG_PREC_8_5, v)
                           : ImgPrec(IMG_PREC_8_6, v);
    }
    static void Pixel(uint8_t* p, const Fixed& fixed) {
        const uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8;
        uint32_t bgr[3] = {Up(B_BITS, v >> B_SHIFT & ((1u << B_BITS) - 1)),
                           Up(G_BITS, v >> G_SHIFT & ((1u << G_BITS) - 1)),
                           Up(R_BITS, v >> R_SHIFT & ((1u << R_BITS) - 1))};
        AdjustBgr(fixed, bgr);
        // Bits outside the three fields survive only through KEEP: 0xF000 carries the alpha of
        // 4444 over, while a KEEP of 0 writes the spare top bit of RGB 555 as zero.
        const uint32_t out = (v & KEEP) | Down(B_BITS, bgr[0]) << B_SHIFT |
                             Down(G_BITS, bgr[1]) << G_SHIFT | Down(R_BITS, bgr[2]) << R_SHIFT;
        p[0] = (uint8_t)out;
        p[1] = (uint8_t)(out >> 8);
    }
};

// The luminance is adjusted as a grey and the result weighed back to one value, so a tint shows
// only as a change of brightness. The alpha in byte 1 stays.
struct RuleAl88 {
    static constexpr uint32_t BYTES = 2;
    static void Pixel(uint8_t* p, const Fixed& fixed) {
        uint32_t bgr[3] = {p[0], p[0], p[0]};
        AdjustBgr(fixed, bgr);
        p[0] = (uint8_t)AdjLuminance(bgr);
    }
};

struct RuleAl44 {
    static constexpr uint32_t BYTES = 1;
    static void Pixel(uint8_t* p, const Fixed& fixed) {
        const uint32_t l = ImgPrec(IMG_PREC_4_8, p[0] & 0xF);
        uint32_t bgr[3] = {l, l, l};
        AdjustBgr(fixed, bgr);
        p[0] = (uint8_t)((p[0] & 0xF0) | ImgPrec(IMG_PREC_8_4, AdjLuminance(bgr)));
    }
};

// AL 8 and L 8: the byte is the luminance (in AL 8 the alpha changes with it).
struct RuleL8 {
    static constexpr uint32_t BYTES = 1;
    static void Pixel(uint8_t* p, const Fixed& fixed) {
        uint32_t bgr[3] = {p[0], p[0], p[0]};
        AdjustBgr(fixed, bgr);
        p[0] = (uint8_t)AdjLuminance(bgr);
    }
};

// Partial blocks count as whole ones: 5 x 3 pixels take 2 * 1 = 2 blocks, and a 1 x 1 level still
// takes one.
uint32_t BlockCount(Coord2u dims) {
    return ((dims.x + 3) / 4) * ((dims.y + 3) / 4);
}

// DXT1: the two endpoints adjusted, the block's mode kept.
class CImgDxt1Adjuster final : public CImgAdjuster {
public:
    CImgDxt1Adjuster() : CImgAdjuster(GR_FORMAT_DXT1) {}
    void Adjust(uint8_t* bits, Coord2u dims, const Fixed& fixed) const override {
        for (uint32_t b = BlockCount(dims); b-- > 0; bits += 8) {
            const uint32_t endpoints = AdjLoad32(bits);
            uint32_t indices = AdjLoad32(bits + 4);
            const uint32_t e0 = endpoints & 0xFFFF, e1 = endpoints >> 16;
            // DXT1 has no mode bit: a first endpoint greater than the second means four colours,
            // otherwise three and a transparent entry. The mode is noted before the endpoints
            // change.
            const bool threeColor = e1 >= e0;
            uint32_t n0 = AdjustEndpoint(fixed, e0), n1 = AdjustEndpoint(fixed, e1);
            // Adjusting can reverse the order, as a matrix that inverts colours does, and that
            // would switch the mode. Exchanging the endpoints restores it, provided the indices
            // are renumbered to match.
            if ((threeColor && n0 >= n1) || (!threeColor && n0 < n1)) {
                const uint32_t t = n0;
                n0 = n1;
                n1 = t;
                // With three colours, entry 2 is the midpoint and 3 is transparent, so only pairs
                // whose high bit is clear flip: index byte 0xE4 becomes 0xE1. With four, 2 and 3
                // lie a third of the way from either end and exchange too: 0xE4 becomes 0xB1.
                if (threeColor)
                    indices ^= ~(indices >> 1) & 0x55555555;  // 0 and 1 exchange
                else
                    indices ^= 0x55555555;
            }
            // An equal pair would read as three colours with a transparent
            // entry 3.
            if (!threeColor && n0 == n1)
                indices = 0;
            AdjStore32(bits, n0 | n1 << 16);
            AdjStore32(bits + 4, indices);
        }
    }
};

// DXT2 to DXT5: the colour block's endpoints adjusted, four colours kept.
class CImgDxtColorAdjuster final : public CImgAdjuster {
public:
    explicit CImgDxtColorAdjuster(uint32_t format) : CImgAdjuster(format) {}
    void Adjust(uint8_t* bits, Coord2u dims, const Fixed& fixed) const override {
        for (uint32_t b = BlockCount(dims); b-- > 0; bits += 16) {
            // The first 8 bytes of the 16-byte block hold the alpha and are left as they are.
            uint8_t* colour = bits + 8;
            const uint32_t endpoints = AdjLoad32(colour);
            uint32_t indices = AdjLoad32(colour + 4);
            uint32_t n0 = AdjustEndpoint(fixed, endpoints & 0xFFFF);
            uint32_t n1 = AdjustEndpoint(fixed, endpoints >> 16);
            // Blocks leave here with n0 > n1 or with all indices 0, so they read the same even if
            // a decoder applies DXT1's order rule to them. For an equal pair index 0 already gives
            // the one colour.
            if (n0 == n1) {
                indices = 0;
            } else if (n0 < n1) {
                const uint32_t t = n0;
                n0 = n1;
                n1 = t;
                indices ^= 0x55555555;
            }
            AdjStore32(colour, n0 | n1 << 16);
            AdjStore32(colour + 4, indices);
        }
    }
};

// DXTL: decoded, adjusted and encoded again.
class CImgDxtlAdjuster final : public CImgAdjuster {
public:
    CImgDxtlAdjuster() : CImgAdjuster(GR_FORMAT_DXTL) {}
    void Adjust(uint8_t* bits, Coord2u dims, const Fixed& fixed) const override {
        for (uint32_t b = BlockCount(dims); b-- > 0; bits += 16) {
            uint32_t pixels[16];
            ImgDxtDecodeBlock(pixels, bits, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_LUMINANCE);
            for (uint32_t& px : pixels) {
                // Decoded pixels carry blue in the low byte and alpha in the top one; the alpha is
                // put back unchanged before encoding.
                uint32_t bgr[3] = {px & 0xFF, px >> 8 & 0xFF, px >> 16 & 0xFF};
                AdjustBgr(fixed, bgr);
                px = (px & 0xFF000000u) | bgr[2] << 16 | bgr[1] << 8 | bgr[0];
            }
            // Room for the 16 bytes of one block; only as many words as the encoder counted are
            // stored.
            uint32_t words[4], count = 0;
            ImgDxtEncodeBlock(words, &count, pixels, IMG_DXT_ALPHA_INTERP,
                              IMG_DXT_COLOR_LUMINANCE);
            for (uint32_t i = 0; i < count; ++i)
                AdjStore32(bits + 4 * i, words[i]);
        }
    }
};

// Constructing these objects is what registers them. A new format needs an object here, or
// ImgAdjApplyMatrix stops at its assertion on the adjuster.
TPixelAdjuster<RuleArgb8888> s_adjArgb8888(GR_FORMAT_ARGB_8888);
TPixelAdjuster<RuleArgb8888> s_adjXrgb8888(GR_FORMAT_XRGB_8888);
TPixelAdjuster<RuleWord16<0, 4, 4, 4, 8, 4, 0xF000>> s_adjArgb4444(GR_FORMAT_ARGB_4444);
TPixelAdjuster<RuleWord16<0, 5, 5, 5, 10, 5, 0x8000>> s_adjArgb1555(GR_FORMAT_ARGB_1555);
TPixelAdjuster<RuleRgb888> s_adjRgb888(GR_FORMAT_RGB_888);
TPixelAdjuster<RuleWord16<0, 5, 5, 6, 11, 5, 0>> s_adjRgb565(GR_FORMAT_RGB_565);
TPixelAdjuster<RuleWord16<0, 5, 5, 5, 10, 5, 0>> s_adjRgb555(GR_FORMAT_RGB_555);
TPixelAdjuster<RuleAl88> s_adjAl88(GR_FORMAT_AL_88);
TPixelAdjuster<RuleAl44> s_adjAl44(GR_FORMAT_AL_44);
TPixelAdjuster<RuleL8> s_adjAl8(GR_FORMAT_AL_8);
TPixelAdjuster<RuleL8> s_adjL8(GR_FORMAT_L_8);
CImgDxt1Adjuster s_adjDxt1;
CImgDxtColorAdjuster s_adjDxt2(GR_FORMAT_DXT2);
CImgDxtColorAdjuster s_adjDxt3(GR_FORMAT_DXT3);
CImgDxtColorAdjuster s_adjDxt4(GR_FORMAT_DXT4);
CImgDxtColorAdjuster s_adjDxt5(GR_FORMAT_DXT5);
CImgDxtlAdjuster s_adjDxtl;

// The hue space: two chroma coordinates and the grey axis.
const ImgAdjMatrix s_adjToChroma = {{{0.707107f, 0.0f, -0.707107f, 0.0f},
                                     {-0.408248f, 0.816497f, -0.408248f, 0.0f},
                                     {0.57735f, 0.57735f, 0.57735f, 0.0f}}};
// The transpose of s_adjToChroma, whose rows are perpendicular and of unit length to within
// rounding, and therefore its inverse.
const ImgAdjMatrix s_adjFromChroma = {{{0.707107f, -0.408248f, 0.57735f, 0.0f},
                                       {0.0f, 0.816497f, 0.57735f, 0.0f},
                                       {-0.707107f, -0.408248f, 0.57735f, 0.0f}}};

// m := B x m for B = diagonal d with offsets o.
void ConcatDiagonal(const float d[3], const float o[3], ImgAdjMatrix* m) {
    ImgAdjMatrix b = {};
    for (uint32_t k = 0; k < 3; ++k) {
        b.m[k][k] = d[k];
        b.m[k][3] = o[k];
    }
    // B acts after what m already does, so offsets already in m are scaled by d as well.
    ImgAdjMatrixMultiply(&b, m);
}

}  // namespace

// The other matrix functions multiply into m, so a chain has to begin with this or another filled
// matrix.
void ImgAdjMatrixIdentity(ImgAdjMatrix* m) {
    *m = {};
    m->m[0][0] = m->m[1][1] = m->m[2][2] = 1.0f;
}

void ImgAdjMatrixBrightnessRgb(float blue, float green, float red, float contrast,
                               ImgAdjMatrix* m) {
    // Each channel becomes contrast * (in - 128) + 128 + 256 * brightness. Contrast thus pivots on
    // 128, and brightness 0 with contrast 1 changes nothing; contrast 2 alone gives an offset of
    // -128 and keeps 128 at 128.
    const float d[3] = {contrast, contrast, contrast};
    const float o[3] = {(2 * blue + 1 - contrast) * 128, (2 * green + 1 - contrast) * 128,
                        (2 * red + 1 - contrast) * 128};
    ConcatDiagonal(d, o, m);
}

void ImgAdjMatrixBrightnessContrast(float brightness, float contrast, ImgAdjMatrix* m) {
    ImgAdjMatrixBrightnessRgb(brightness, brightness, brightness, contrast, m);
}

void ImgAdjMatrixScaleRgb(float blue, float green, float red, ImgAdjMatrix* m) {
    const float d[3] = {blue, green, red};
    const float o[3] = {0, 0, 0};
    ConcatDiagonal(d, o, m);
}

void ImgAdjMatrixHueSaturation(float angle, float saturation, float value, ImgAdjMatrix* m) {
    // From here until the last multiplication m yields hue-space coordinates, so the three steps
    // must stay together and in this order. Greys have almost no chroma, so angle and saturation
    // hardly move them and only value scales them. Saturation 0 leaves the mean: 30, 60, 90 all
    // become about 60 at value 1.
    ImgAdjMatrixMultiply(&s_adjToChroma, m);
    // The angle is in radians.
    const float c = (float)std::cos((double)angle), s = (float)std::sin((double)angle);
    const ImgAdjMatrix r = {{{saturation * c, saturation * s, 0, 0},
                             {-saturation * s, saturation * c, 0, 0},
                             {0, 0, value, 0}}};
    ImgAdjMatrixMultiply(&r, m);
    ImgAdjMatrixMultiply(&s_adjFromChroma, m);
}

void ImgAdjMatrixMultiply(const ImgAdjMatrix* a, ImgAdjMatrix* m) {
    // Built aside because m is read throughout; this also lets a and m be the same matrix.
    ImgAdjMatrix out;
    for (uint32_t k = 0; k < 3; ++k) {
        for (uint32_t j = 0; j < 4; ++j) {
            double sum = (double)a->m[k][0] * m->m[0][j] + (double)a->m[k][1] * m->m[1][j] +
                         (double)a->m[k][2] * m->m[2][j];
            // Both matrices act as if they had a fourth row 0 0 0 1, so a's own offset is added
            // once. If m adds 10 and a doubles and adds 5, the result adds 2 * 10 + 5 = 25.
            if (j == 3)
                sum += a->m[k][3];
            out.m[k][j] = (float)sum;
        }
    }
    *m = out;
}

void ImgAdjApplyMatrix(void* const* levelBits, uint32_t format, Coord2u dims, uint32_t levels,
                       const ImgAdjMatrix* matrix) {
    ASSERT(ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE));
    // The bytes of a paletted image are indices, so a colour matrix on them would be meaningless.
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levels);
    ASSERT(matrix);
    const CImgAdjuster* adj = FindAdjuster(format);
    ASSERT(adj);
    Fixed fixed;
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t j = 0; j < 4; ++j)
            fixed.f[k][j] = ToFixed(matrix->m[k][j]);
    for (uint32_t level = 0; level < levels; ++level) {
        adj->Adjust((uint8_t*)levelBits[level], dims, fixed);
        // Each level halves, rounding down but never below 1: 8 x 2 is followed by 4 x 1, 2 x 1
        // and 1 x 1. The pointers in levelBits must follow the same order, largest first.
        dims.x = dims.x > 1 ? dims.x / 2 : 1;
        dims.y = dims.y > 1 ? dims.y / 2 : 1;
    }
}
