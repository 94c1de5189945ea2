/*
 * Decodes and encodes 4x4 texel blocks of the DXT formats, with pixels held as ARGB 8888 words. A
 * format maps to an alpha encoding and a colour mode, and those two values steer both block
 * routines. Decoding fills the colours from a four-entry palette, overlays the alpha, then undoes
 * premultiplication or applies luminance. Encoding runs the other way: alpha comes first, because
 * scaled colours depend on the alpha that will be read back, and then a line is fitted through the
 * colours and its endpoints refined by trial. Separate routines build blocks of one uniform alpha
 * or colour without a search.
 */
#include "engine/gr/img/imgdxt.h"

#include <cstring>

#include "base/os/oserr.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgprec.h"

namespace {

uint32_t DxtLoad16(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}
// The copy through memcpy allows a block pointer of any alignment.
uint32_t ImgdxtLoad32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

uint32_t DxtArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}
uint32_t Ch(uint32_t argb, uint32_t shift) {
    return (argb >> shift) & 0xFF;
}

// An RGB 5:6:5 endpoint widened to ARGB 8888 (alpha 0).
uint32_t ImgdxtExpand565(uint32_t e) {
    return DxtArgb(0, ImgPrec(IMG_PREC_5_8, e >> 11), ImgPrec(IMG_PREC_6_8, (e >> 5) & 0x3F),
                ImgPrec(IMG_PREC_5_8, e & 0x1F));
}

// Channel by channel: (w0 x a + w1 x b + w / 2) / w, w = w0 + w1.
uint32_t ImgdxtMix(uint32_t a, uint32_t b, uint32_t w0, uint32_t w1) {
    const uint32_t w = w0 + w1;
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8)
        out |= ((w0 * Ch(a, shift) + w1 * Ch(b, shift) + w / 2) / w) << shift;
    return out;
}

// The premultiplied and luminance rules: colour divided by the alpha.
uint32_t DivideByAlpha(uint32_t c, uint32_t a) {
    const uint32_t v = (c * 255 + a / 2) / a;
    return v < 255 ? v : 255;
}

}  // namespace

// The table is indexed by distance from GR_FORMAT_DXT1, so its rows must stay in the order of the
// format constants, with no gaps between them.
ImgDxtEncoding ImgDxtGetEncoding(uint32_t format) {
    static constexpr ImgDxtEncoding s_encodings[] = {
        {IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN},            // DXT1
        {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED},  // DXT2
        {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN},          // DXT3
        {IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PREMULTIPLIED},    // DXT4
        {IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PLAIN},            // DXT5
        {IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_NONE},             // DXTA
        {IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_LUMINANCE},        // DXTL
        {IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PLAIN},            // DXTN
    };
    ASSERT(format >= GR_FORMAT_DXT1 && format <= GR_FORMAT_DXTN);
    return s_encodings[format - GR_FORMAT_DXT1];
}

// The order of the two endpoints is itself the mode flag. A larger first endpoint gives two blends
// at thirds; otherwise entry 2 is the midpoint and entry 3 repeats it, with alpha 0 if punch is
// set. Swapping endpoints therefore changes the mode as well as the meaning of the indices.
void ImgDxtColorPalette(uint32_t palette[4], const void* colorBlock, bool punch) {
    const uint8_t* p = static_cast<const uint8_t*>(colorBlock);
    const uint32_t e0 = DxtLoad16(p), e1 = DxtLoad16(p + 2);
    const uint32_t c0 = ImgdxtExpand565(e0), c1 = ImgdxtExpand565(e1);
    palette[0] = c0 | 0xFF000000u;
    palette[1] = c1 | 0xFF000000u;
    if (e0 > e1) {
        palette[2] = ImgdxtMix(c0, c1, 2, 1) | 0xFF000000u;
        palette[3] = ImgdxtMix(c0, c1, 1, 2) | 0xFF000000u;
    } else {
        const uint32_t average = ImgdxtMix(c0, c1, 1, 1);
        palette[2] = average | 0xFF000000u;
        palette[3] = average | (punch ? 0 : 0xFF000000u);
    }
}

// As with colour, endpoint order selects the mode: a0 > a1 gives six blends between them,
// otherwise four blends plus fixed 0 and 255. The added 3 or 2 rounds to nearest. For 200 and 60,
// values[2] is (6 x 200 + 60 + 3) / 7 = 180.
void ImgDxtAlphaPalette(uint32_t values[8], uint32_t a0, uint32_t a1) {
    values[0] = a0;
    values[1] = a1;
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i)
            values[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (uint32_t i = 1; i < 5; ++i)
            values[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        values[6] = 0;
        values[7] = 255;
    }
}

void ImgDxtDecodeExplicitAlpha(uint32_t pixels[16], const uint32_t alphaBlock[2]) {
    for (uint32_t i = 0; i < 16; ++i) {
        // Each word holds eight 4-bit alphas, lowest bits first. Multiplying by 17 spreads 0..15
        // over 0..255 exactly, so 15 becomes 255.
        const uint32_t nibble = (alphaBlock[i >> 3] >> (4 * (i & 7))) & 0xF;
        pixels[i] = (pixels[i] & 0xFFFFFF) | (nibble * 17) << 24;
    }
}

void ImgDxtDecodeInterpAlpha(uint32_t pixels[16], const uint32_t alphaBlock[2]) {
    uint32_t values[8];
    ImgDxtAlphaPalette(values, alphaBlock[0] & 0xFF, (alphaBlock[0] >> 8) & 0xFF);
    // The sixteen 3-bit codes are joined into one 48-bit number because pixel 5 uses bits 15 to
    // 17, which straddle the two words.
    const uint64_t codes = (uint64_t)alphaBlock[0] >> 16 | (uint64_t)alphaBlock[1] << 16;
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = (pixels[i] & 0xFFFFFF) | values[(codes >> (3 * i)) & 7] << 24;
}

// Punch-through blocks are 8 bytes of colour alone; the other encodings put 8 bytes of alpha in
// front of the colour. An unknown alpha encoding returns with the pixels unwritten.
void ImgDxtDecodeBlock(uint32_t pixels[16], const void* block, uint32_t alphaEnc,
                       uint32_t colorMode) {
    const uint8_t* p = static_cast<const uint8_t*>(block);
    const uint8_t* colorBlock = p + 8;
    switch (alphaEnc) {
    case IMG_DXT_ALPHA_PUNCH:
        colorBlock = p;
        break;
    case IMG_DXT_ALPHA_EXPLICIT:
    case IMG_DXT_ALPHA_INTERP:
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'alphaEnc'");
        return;
    }
    if (colorMode == IMG_DXT_COLOR_NONE) {
        // The alpha decoders read each pixel to keep its colour bits, so the pixels need a value
        // even when the block has no colour.
        for (uint32_t i = 0; i < 16; ++i)
            pixels[i] = 0;
    } else {
        uint32_t palette[4];
        ImgDxtColorPalette(palette, colorBlock, alphaEnc == IMG_DXT_ALPHA_PUNCH);
        const uint32_t indices = ImgdxtLoad32(colorBlock + 4);
        for (uint32_t i = 0; i < 16; ++i)
            pixels[i] = palette[(indices >> (2 * i)) & 3];
    }
    // Alpha has to follow colour, since the palette writes whole pixels with alpha 255 and the
    // alpha decoders replace just the top byte.
    if (alphaEnc != IMG_DXT_ALPHA_PUNCH) {
        const uint32_t alphaBlock[2] = {ImgdxtLoad32(p), ImgdxtLoad32(p + 4)};
        if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
            ImgDxtDecodeExplicitAlpha(pixels, alphaBlock);
        else
            ImgDxtDecodeInterpAlpha(pixels, alphaBlock);
    }
    if (colorMode == IMG_DXT_COLOR_PREMULTIPLIED) {
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t a = pixels[i] >> 24;
            // A pixel with alpha 0 has nothing to divide by and keeps its stored colour.
            if (a)
                pixels[i] = DxtArgb(a, DivideByAlpha(Ch(pixels[i], 16), a),
                                 DivideByAlpha(Ch(pixels[i], 8), a),
                                 DivideByAlpha(Ch(pixels[i], 0), a));
        }
    } else if (colorMode == IMG_DXT_COLOR_LUMINANCE) {
        // Here the decoded alpha is a brightness factor, so it is multiplied into the colour and
        // the pixel ends up opaque.
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t l = pixels[i] >> 24;
            pixels[i] = DxtArgb(255, (Ch(pixels[i], 16) * l + 128) / 255,
                             (Ch(pixels[i], 8) * l + 128) / 255, (Ch(pixels[i], 0) * l + 128) / 255);
        }
    }
}

// ---------------------------------------------------------------------------
// Encoding

void ImgDxtEncodeExplicitAlpha(uint32_t alphaBlock[2], const uint32_t pixels[16]) {
    alphaBlock[0] = alphaBlock[1] = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        // Rounds to the nearest of 16 levels: alpha 8 becomes 0, 9 becomes 1, and 128 becomes 8,
        // which decodes to 136.
        const uint32_t nibble = ((pixels[i] >> 24) * 15 + 128) / 255;
        alphaBlock[i >> 3] |= nibble << (4 * (i & 7));
    }
}

// Chooses between the two alpha modes by comparing their step sizes. lo is the smallest alpha
// above 0 and hi the largest below 255, because the six-value mode has exact codes for 0 and 255
// and need only span what lies between.
void ImgDxtEncodeInterpAlpha(uint32_t alphaBlock[2], const uint32_t pixels[16]) {
    uint32_t lo = 255, hi = 0;
    bool any0 = false, any255 = false;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t a = pixels[i] >> 24;
        if (a == 0)
            any0 = true;
        else if (a < lo)
            lo = a;
        if (a == 255)
            any255 = true;
        else if (a > hi)
            hi = a;
    }
    const uint32_t minA = any0 ? 0 : lo;
    const uint32_t maxA = any255 ? 255 : hi;
    uint64_t codes = 0;
    uint32_t a0, a1;
    // Eight values have a step of (maxA - minA) / 7, six have (hi - lo) / 5; the eight-value mode
    // is taken when its step is no coarser. For alphas 0, 100 and 150, 7 x 50 is less than 5 x
    // 150, so six values win. A block with fewer than two distinct in-between alphas also goes
    // there, which keeps range above 0 here.
    if (lo < hi && 7 * (hi - lo) >= 5 * (maxA - minA)) {
        // Eight values over [min, max]; position 0 is min (a1), 7 is max (a0).
        static constexpr uint32_t remapTable[] = {1, 7, 6, 5, 4, 3, 2, 0};
        a0 = maxA;
        a1 = minA;
        const uint32_t range = maxA - minA;
        for (uint32_t i = 0; i < 16; ++i) {
            // Adding a fourteenth of the range, half a step, rounds to the nearest position. With
            // min 60 and max 200, alpha 180 gives (10 + 120) x 7 / 140 = 6, which maps to code 2
            // and decodes to 180.
            const uint32_t index = (range / 14 + (pixels[i] >> 24) - minA) * 7 / range;
            ASSERT(index < sizeof(remapTable) / sizeof(remapTable[0]));
            codes |= (uint64_t)remapTable[index] << (3 * i);
        }
    } else {
        // Six values over [lo, hi], with 0 and 255 as codes 6 and 7.
        static constexpr uint32_t s_sixTable[] = {0, 2, 3, 4, 5, 1};
        // a0 must stay below a1, both to select the six-value mode and to keep range above 0. A
        // block of just 77 gets endpoints 77 and 78 and code 0. If all alphas are 0 or 255, lo is
        // still 255, and the limit of 254 leaves room for a1 within a byte.
        a0 = lo < 254 ? lo : 254;
        a1 = hi > a0 + 1 ? hi : a0 + 1;
        const uint32_t range = a1 - a0;
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t a = pixels[i] >> 24;
            uint32_t code;
            if (a == 0) {
                code = 6;
            } else if (a == 255) {
                code = 7;
            } else {
                const uint32_t index = (range / 10 + a - a0) * 5 / range;
                ASSERT(index <= 5);
                code = s_sixTable[index];
            }
            codes |= (uint64_t)code << (3 * i);
        }
    }
    // The endpoints fill the low 16 bits, so the first 16 code bits go above them and the other 32
    // form the second word.
    alphaBlock[0] = a0 | a1 << 8 | (uint32_t)(codes << 16);
    alphaBlock[1] = (uint32_t)(codes >> 16);
}

// Equal endpoints with every code 0 decode to a0 itself, so the alpha is reproduced exactly.
void ImgDxtSolidAlphaBlock(uint32_t alphaBlock[2], uint32_t alpha) {
    ASSERT(alpha <= 0xff);
    alphaBlock[0] = alpha | alpha << 8;
    alphaBlock[1] = 0;
}

namespace {

// A colour in the luma/chroma space the colour fit works in.
struct Ycc {
    uint32_t c[3];  // Y, Cb, Cr
};

// Fixed-point conversion that ignores alpha. The luma weights add up to 65793, so white gives
// 65793 x 255 = 16777215. The chroma bias of 8388480 equals the largest negative sum, 32896 x 255,
// so no component goes below 0 and unsigned storage holds.
Ycc ToYcc(uint32_t argb) {
    const int64_t r = Ch(argb, 16), g = Ch(argb, 8), b = Ch(argb, 0);
    return {{(uint32_t)(13992 * r + 47053 * g + 4748 * b),
             (uint32_t)(32897 * b - 7540 * r - 25356 * g + 8388480),
             (uint32_t)(32897 * r - 29881 * g - 3015 * b + 8388480)}};
}

uint32_t Clamp255(int64_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : (uint32_t)v;
}

// Back to RGB: (R, G, B) each 0..255.
void FromYcc(const Ycc& y, uint32_t rgb[3]) {
    const int64_t yy = (int64_t)y.c[0] << 16, cb = y.c[1], cr = y.c[2];
    rgb[0] = Clamp255((yy + 103197 * cr - 0xC98E600000LL) >> 32);
    rgb[1] = Clamp255((yy - 30688 * cr - 12272 * cb + 0x53E8400000LL) >> 32);
    rgb[2] = Clamp255((yy + 121613 * cb - 0xED86500000LL) >> 32);
}

// Sum of absolute differences with luma counted twice. The axis choice in ImgDxtEncodeColorBlock
// uses the same weighting.
uint32_t Distance(const Ycc& a, const Ycc& b) {
    uint32_t d[3];
    for (uint32_t k = 0; k < 3; ++k)
        d[k] = a.c[k] > b.c[k] ? a.c[k] - b.c[k] : b.c[k] - a.c[k];
    return 2 * d[0] + d[1] + d[2];
}

// The fields of a 5:6:5 endpoint: blue, green, red.
constexpr uint32_t s_fieldMask[3] = {0x001F, 0x07E0, 0xF800};
constexpr uint32_t s_fieldStep[3] = {0x0001, 0x0020, 0x0800};

// One trial of the colour search. The residual is the sum of source minus palette over the opaque
// pixels, so a positive value means the block is too dark in that channel.
struct Candidate {
    uint32_t endpoint[2];
    uint32_t indices;
    uint64_t error;
    int64_t residual[3];  // blue, green, red
};

// Indices, error and residuals of an endpoint pair.
void Evaluate(Candidate* c, const uint32_t pixels[16], const bool opaque[16], const Ycc ycc[16],
              uint32_t n) {
    const bool transparent = n < 16;
    if (c->endpoint[0] != c->endpoint[1])
        ASSERT((c->endpoint[0] > c->endpoint[1]) == (!transparent));
    uint8_t block[4] = {(uint8_t)c->endpoint[0], (uint8_t)(c->endpoint[0] >> 8),
                        (uint8_t)c->endpoint[1], (uint8_t)(c->endpoint[1] >> 8)};
    uint32_t palette[4];
    ImgDxtColorPalette(palette, block, false);
    Ycc entries[4];
    for (uint32_t e = 0; e < 4; ++e)
        entries[e] = ToYcc(palette[e]);
    // With a transparent pixel in the block, index 3 is reserved for transparency and opaque
    // pixels choose among the first three entries.
    const uint32_t choices = transparent ? 3 : 4;
    c->indices = 0;
    c->error = 0;
    c->residual[0] = c->residual[1] = c->residual[2] = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        if (!opaque[i]) {
            c->indices |= 3u << (2 * i);
            continue;
        }
        uint32_t best = 0, bestDistance = Distance(ycc[i], entries[0]);
        for (uint32_t e = 1; e < choices; ++e) {
            const uint32_t d = Distance(ycc[i], entries[e]);
            // Ties keep the lower index. With equal endpoints all entries have the same colour, so
            // index 0 wins and an opaque pixel never lands on entry 3, which punch-through decodes
            // as transparent.
            if (d < bestDistance) {
                bestDistance = d;
                best = e;
            }
        }
        c->indices |= best << (2 * i);
        c->error += bestDistance;
        for (uint32_t k = 0; k < 3; ++k)
            c->residual[k] += (int64_t)Ch(pixels[i], 8 * k) - (int64_t)Ch(palette[best], 8 * k);
    }
}

// Puts the pair in the order of the mode: larger first for four colours.
void Order(uint32_t endpoint[2], bool transparent) {
    const bool swap = transparent ? endpoint[0] > endpoint[1] : endpoint[0] < endpoint[1];
    if (swap) {
        const uint32_t t = endpoint[0];
        endpoint[0] = endpoint[1];
        endpoint[1] = t;
    }
}

}  // namespace

// Pixels with alpha below the threshold become transparent, and one such pixel forces the
// three-colour mode. A threshold of 0 makes every pixel opaque and so selects four colours.
void ImgDxtEncodeColorBlock(uint32_t* endpoints, uint32_t* indices, const uint32_t pixels[16],
                            uint32_t alphaThreshold) {
    bool opaque[16];
    uint32_t n = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        opaque[i] = (pixels[i] >> 24) >= alphaThreshold;
        n += opaque[i];
    }
    // A fully transparent block has no colours to fit. The first pixel's colour becomes the second
    // endpoint and the value one below it the first, which keeps the three-colour order; colour 0
    // has nothing below it and uses 0 and 1.
    if (n == 0) {
        const uint32_t c = ImgPrec(IMG_PREC_8_5, Ch(pixels[0], 16)) << 11 |
                           ImgPrec(IMG_PREC_8_6, Ch(pixels[0], 8)) << 5 |
                           ImgPrec(IMG_PREC_8_5, Ch(pixels[0], 0));
        *endpoints = c ? (c - 1) | c << 16 : 0 | 1u << 16;
        *indices = 0xFFFFFFFF;
        return;
    }

    // The line fit: the principal axis of the opaque pixels' range, the other
    // two components regressed on it.
    Ycc ycc[16];
    uint32_t lo[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, hi[3] = {0, 0, 0};
    for (uint32_t i = 0; i < 16; ++i) {
        ycc[i] = ToYcc(pixels[i]);
        if (!opaque[i])
            continue;
        for (uint32_t k = 0; k < 3; ++k) {
            if (ycc[i].c[k] < lo[k])
                lo[k] = ycc[i].c[k];
            if (ycc[i].c[k] > hi[k])
                hi[k] = ycc[i].c[k];
        }
    }
    const uint64_t range[3] = {2 * (uint64_t)(hi[0] - lo[0]), hi[1] - lo[1], hi[2] - lo[2]};
    uint32_t axis = 0;
    if (range[1] > range[axis])
        axis = 1;
    if (range[2] > range[axis])
        axis = 2;
    Ycc ends[2];
    ends[0].c[axis] = lo[axis];
    ends[1].c[axis] = hi[axis];
    double sumK = 0;
    for (uint32_t i = 0; i < 16; ++i)
        if (opaque[i])
            sumK += ycc[i].c[axis];
    const double mean = sumK / n;
    for (uint32_t o = 0; o < 3; ++o) {
        if (o == axis)
            continue;
        double sumO = 0, sxx = 0, sxy = 0;
        for (uint32_t i = 0; i < 16; ++i) {
            if (!opaque[i])
                continue;
            const double dk = ycc[i].c[axis] - mean;
            sumO += ycc[i].c[o];
            // The other component need not be centred for sxy, because the dk values sum to zero
            // over the opaque pixels.
            sxx += dk * dk;
            sxy += dk * ycc[i].c[o];
        }
        double slope = 0;
        // A block with practically no spread along the axis has no usable slope, so the other
        // components fall back to their means. Slopes steeper than 100 are dropped in the same
        // way.
        if (sxx >= 1.0) {
            slope = sxy / sxx;
            if (slope > 100 || slope < -100)
                slope = 0;
        }
        const double offset = (sumO - sumK * slope) / n;
        for (uint32_t e = 0; e < 2; ++e) {
            const double v = (double)ends[e].c[axis] * slope + offset;
            // The range is checked before the cast because converting an out-of-range double to an
            // unsigned integer is undefined.
            ends[e].c[o] = v <= 0 ? 0 : v >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)v;
        }
    }
    uint32_t rgb[2][3];
    FromYcc(ends[0], rgb[0]);
    FromYcc(ends[1], rgb[1]);
    Candidate c;
    // The low end of the axis is rounded down and the high end up, to widen the span: a red of 100
    // becomes 12 at the low end and 13 at the high end.
    c.endpoint[0] = (rgb[0][0] * 31 / 255) << 11 | (rgb[0][1] * 63 / 255) << 5 | rgb[0][2] * 31 / 255;
    c.endpoint[1] = ((rgb[1][0] * 31 + 254) / 255) << 11 | ((rgb[1][1] * 63 + 254) / 255) << 5 |
                    (rgb[1][2] * 31 + 254) / 255;
    // Equal endpoints are parted by one blue step. Blue already at 31 moves the other endpoint
    // down instead, as adding 1 would carry into green.
    if (c.endpoint[0] == c.endpoint[1]) {
        if ((c.endpoint[1] & 0x1F) == 31)
            c.endpoint[0] -= 1;
        else
            c.endpoint[1] += 1;
    }
    const bool transparent = n < 16;
    Order(c.endpoint, transparent);

    // Refinement: nudge one endpoint one step in one channel while the error
    // falls; a success is tried again, a failure passes to the next step.
    Candidate best;
    best.error = UINT64_MAX;
    uint32_t t = 0;
    // t numbers six moves: bit 0 picks the endpoint, the higher bits the channel. It is advanced
    // before the trial and taken back on success, so a useful move repeats. The loop ends since
    // every success lowers an integer error and every failure uses up a move.
    for (;;) {
        Evaluate(&c, pixels, opaque, ycc, n);
        if (c.error < best.error) {
            best = c;
            // Good enough at an average distance below 524288 per opaque pixel. A grey that is one
            // level off costs 131588, so this is just under four levels.
            if (best.error < (uint64_t)n << 19)
                break;
            if (t)
                --t;
        }
        const uint32_t channel = t >> 1;
        if (channel == 3)
            break;
        c = best;
        const uint32_t e = t & 1;
        const uint32_t field = c.endpoint[e] & s_fieldMask[channel];
        const uint32_t moved = best.residual[channel] > 0 ? field + s_fieldStep[channel]
                                                          : field - s_fieldStep[channel];
        // The mask stops a carry or borrow from reaching the neighbouring channel. Blue 31 plus
        // one step wraps to 0, and that trial survives only if it lowers the error.
        c.endpoint[e] = (c.endpoint[e] & ~s_fieldMask[channel]) | (moved & s_fieldMask[channel]);
        // A move can reverse the endpoint order and with it the mode. Swapping needs no index
        // fix-up because Evaluate assigns them afresh.
        Order(c.endpoint, transparent);
        ++t;
    }
    *endpoints = best.endpoint[0] | best.endpoint[1] << 16;
    *indices = best.indices;
}

// Uses pixels as working space, so the caller's array is changed in the luminance and
// premultiplied modes. It writes two words for colour alone or alpha alone and four for both,
// alpha first.
void ImgDxtEncodeBlock(uint32_t out[4], uint32_t* outCount, uint32_t pixels[16],
                       uint32_t alphaEnc, uint32_t colorMode) {
    // The largest channel becomes the alpha, which leaves the colour to be stored at full scale
    // and multiplied back on decoding.
    if (colorMode == IMG_DXT_COLOR_LUMINANCE) {
        for (uint32_t i = 0; i < 16; ++i) {
            uint32_t m = Ch(pixels[i], 16);
            if (Ch(pixels[i], 8) > m)
                m = Ch(pixels[i], 8);
            if (Ch(pixels[i], 0) > m)
                m = Ch(pixels[i], 0);
            pixels[i] = (pixels[i] & 0xFFFFFF) | m << 24;
        }
    }
    uint32_t count = 0;
    if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT || alphaEnc == IMG_DXT_ALPHA_INTERP) {
        if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
            ImgDxtEncodeExplicitAlpha(out, pixels);
        else
            ImgDxtEncodeInterpAlpha(out, pixels);
        count = 2;
    }
    if (colorMode == IMG_DXT_COLOR_NONE) {
        *outCount = count;
        return;
    }
    if (colorMode == IMG_DXT_COLOR_PREMULTIPLIED || colorMode == IMG_DXT_COLOR_LUMINANCE) {
        // Scale by the alpha the block will decode to, not the one given.
        if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
            ImgDxtDecodeExplicitAlpha(pixels, out);
        else if (alphaEnc == IMG_DXT_ALPHA_INTERP)
            ImgDxtDecodeInterpAlpha(pixels, out);
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t a = pixels[i] >> 24;
            uint32_t rgb[3] = {Ch(pixels[i], 16), Ch(pixels[i], 8), Ch(pixels[i], 0)};
            for (uint32_t& c : rgb) {
                if (colorMode == IMG_DXT_COLOR_PREMULTIPLIED)
                    c = (c * a + 128) / 255;
                else
                    c = a ? DivideByAlpha(c, a) : 0;
            }
            pixels[i] = DxtArgb(a, rgb[0], rgb[1], rgb[2]);
        }
    }
    ImgDxtEncodeColorBlock(&out[count], &out[count + 1], pixels,
                           alphaEnc == IMG_DXT_ALPHA_PUNCH ? 128 : 0);
    *outCount = count + 2;
}

// Builds a block of one colour by placing it between neighbouring 5:6:5 steps and giving all
// pixels the same index. allowThreeColor permits the midpoint mode, which depends on endpoint
// order.
void ImgPrecSolidColorBlock(uint32_t colorBlock[2], uint32_t argb, bool allowThreeColor) {
    // Per channel (blue, green, red): the lower step, its position toward
    // the next step in twelfths, and the channel's two endpoint fields.
    static constexpr uint32_t s_bits[3] = {5, 6, 5};
    static constexpr uint32_t s_shift[3] = {0, 5, 11};
    uint32_t e[2] = {0, 0};
    uint32_t sum = 0, w = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t bits = s_bits[k];
        const uint32_t v = Ch(argb, 8 * k);
        // Taking off v >> bits first aligns the step with its widened value: for 5 bits, 131 gives
        // (131 - 4) >> 3 = 15 and 132 gives 16.
        const uint32_t lo = (v - (v >> bits)) >> (8 - bits);
        const uint32_t x0 = EQ_UP(8, bits, lo), x1 = EQ_UP(8, bits, lo + 1);
        const uint32_t f = (v - x0) * 12 / (x1 - x0);
        // Where the two fields differ, c0 is the nearer step, so the position counted from c0 is 2
        // to 6 in each such channel and the channels can share one average.
        uint32_t c0 = lo, c1 = lo;
        if (f >= 10)
            c0 = c1 = lo + 1;
        else if (f >= 6)
            c0 = lo + 1;
        else if (f >= 2)
            c1 = lo + 1;
        if (c0 != c1) {
            sum += c0 == lo ? f : 12 - f;
            ++w;
        }
        e[0] |= c0 << s_shift[k];
        e[1] |= c1 << s_shift[k];
    }
    uint32_t v = w ? (sum + w / 2) / w : 0;
    // Near the middle, the three-colour average fits better than a third. With no differing
    // channel both endpoints are equal and their average is the same colour. Smaller first selects
    // the mode, and 0xAAAAAAAA is index 2 for all pixels.
    if (allowThreeColor && (v == 5 || v == 6 || w == 0)) {
        const uint32_t small = e[0] < e[1] ? e[0] : e[1], large = e[0] < e[1] ? e[1] : e[0];
        colorBlock[0] = small | large << 16;
        colorBlock[1] = 0xAAAAAAAA;
        return;
    }
    // Equal endpoints would not select four colours, so one is moved by 1 and v is set to the end
    // left untouched. The index then names that end, and the moved one does not affect the result.
    if (w == 0) {
        if (e[1] == 0xFFFF) {
            e[0] -= 1;
            v = 12;
        } else {
            e[1] += 1;
            v = 0;
        }
    }
    uint32_t d = v;
    // Four colours need the larger endpoint first, and a swap mirrors the position: 4 twelfths
    // from one end becomes 8 from the other.
    if (e[0] < e[1]) {
        const uint32_t t = e[0];
        e[0] = e[1];
        e[1] = t;
        d = 12 - v;
    }
    // Indices 0, 2, 3 and 1 lie at 0, 4, 8 and 12 twelfths from the first endpoint, so a position
    // of 8 takes index 3. The multiplication by 0x55555555 copies the 2-bit index to all 16
    // pixels.
    const uint32_t index = d <= 1 ? 0 : d <= 5 ? 2 : d <= 9 ? 3 : 1;
    colorBlock[0] = e[0] | e[1] << 16;
    colorBlock[1] = index * 0x55555555u;
}
