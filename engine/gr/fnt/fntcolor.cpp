/*
 * Turns 8-bit text coverage into page pixels by table lookup: Build does the colour arithmetic
 * once per ramp, and a converter then only picks an index for each pixel. FntColorRampGet finds or
 * builds the ramp in a process-wide cache, and FontConvert runs one converter with it over each
 * mip level. Both halves share one layout rule: Build writes the block of strength step m at (m +
 * 1) * 256, and Blended computes the same offset. FntColorRampUpkeep deletes idle ramps, so
 * callers fetch a ramp again rather than hold its pointer for long.
 */
#include "engine/gr/fnt/fntcolor.h"

#include <cstddef>
#include <cstring>
#include <unordered_map>

#include "base/os/oserr.h"
#include "base/rtl/log.h"

namespace {

struct FntColorRamp {
    uint32_t format;
    uint8_t color[4];  // blue, green, red, alpha
    uint8_t pairA[2];
    uint8_t pairB[2];
    // Block 0 holds the plain colours, blocks 1 to 16 the same levels over black of step 0 to 15.
    // Build writes every entry, since new leaves the array uninitialised.
    uint32_t m_ramp[FONT_RAMP_ENTRIES];
    uint32_t idle;
};

FntColorConverter s_converter;
// Owns the ramps; each is a heap object of its own, so pointers handed out survive insertions and
// rehashing.
std::unordered_multimap<uint32_t, FntColorRamp*> s_ramps;

uint32_t Quotient(uint32_t num, uint32_t denom) {
    ASSERT_TEXT(denom, "denom");
    return num / denom;
}

void Build(FntColorRamp* ramp) {
    const uint32_t c[4] = {ramp->color[0], ramp->color[1], ramp->color[2], ramp->color[3]};
    const uint32_t a0 = ramp->pairA[0], a1 = ramp->pairA[1];
    const uint32_t b0 = ramp->pairB[0], b1 = ramp->pairB[1];
    // The smaller of a1 and b0 keeps the dark tone at or below the colour, so the unsigned
    // differences in colour cannot wrap. With a1 64 and b0 128, a channel of 200 darkens to 100.
    const uint32_t darkScale = a1 < b0 ? a1 : b0;
    uint32_t dark[3], light[3];
    for (uint32_t i = 0; i < 3; ++i)
        dark[i] = Quotient(c[i] * darkScale, b0);
    const uint32_t maxGR = c[1] > c[2] ? c[1] : c[2];
    const uint32_t maxRB = c[2] > c[0] ? c[2] : c[0];
    const uint32_t maxBG = c[0] > c[1] ? c[0] : c[1];
    // Pure red gives 425 for red, limited to 255 below, and 85 for green and blue, so strong
    // colours shift towards white. No channel ends up below its start, which the subtraction in
    // colour needs.
    const uint32_t lightRaw[3] = {(5 * c[0] + maxGR) / 3, (5 * c[1] + maxRB) / 3, (5 * c[2] + maxBG) / 3};
    for (uint32_t i = 0; i < 3; ++i)
        light[i] = lightRaw[i] < 255 ? lightRaw[i] : 255;

    // With a0 64, a1 192 and alpha 255, level 128 gives 255 * 64 / 128 = 127. The division is
    // reached only for a0 < L < a1, so its divisor is positive.
    auto alpha = [&](uint32_t L) -> uint32_t {
        if (L <= a0)
            return 0;
        if (L < a1)
            return Quotient(c[3] * (L - a0), a1 - a0);
        return c[3];
    };
    // b0 is tested first, so pairs with b0 below a1 work too: levels up to b0 take the dark tone,
    // which then equals the colour.
    auto colour = [&](uint32_t L, uint32_t out[3]) {
        for (uint32_t i = 0; i < 3; ++i) {
            if (L > b0)
                out[i] = L < b1 ? c[i] + Quotient((light[i] - c[i]) * (L - b0), b1 - b0) : light[i];
            else if (L <= a1)
                out[i] = dark[i];
            else
                out[i] = dark[i] + Quotient((c[i] - dark[i]) * (L - a1), b0 - a1);
        }
    };
    const FntColorConverter convert = s_converter;
    auto pack = [&](uint32_t argb) { return convert ? convert(ramp->format, argb) : argb; };
    for (uint32_t L = 0; L < 256; ++L) {
        uint32_t rgb[3];
        colour(L, rgb);
        const uint32_t aL = alpha(L);
        ramp->m_ramp[FONT_RAMP_NORMAL + L] = pack(aL << 24 | rgb[2] << 16 | rgb[1] << 8 | rgb[0]);
        for (uint32_t m = 0; m < 16; ++m) {
            const uint32_t aK = alpha(16 * m);
            // With both alphas 127, t is 255 - 128 * 128 / 255 = 191. Black adds nothing to the
            // channels, so they are only scaled by aL / t: 200 becomes 132.
            const uint32_t t = 255 - (255 - aK) * (255 - aL) / 255;
            uint32_t ch[3] = {rgb[0], rgb[1], rgb[2]};
            if (t) {
                for (uint32_t& v : ch)
                    v = v * aL / t;
            }
            ramp->m_ramp[FONT_RAMP_BLENDED_BLACK + m * 256 + L] = pack(t << 24 | ch[2] << 16 | ch[1] << 8 | ch[0]);
        }
        // Step 0 has black alpha 0, so t equals aL and the scaling cancels out. Strengths of 1 to
        // 15 pick this block in Blended.
        ASSERT_TEXT(ramp->m_ramp[L + FONT_RAMP_BLENDED_BLACK] == ramp->m_ramp[L + FONT_RAMP_NORMAL],
                    "blackIndex || (m_ramp[index + FONT_RAMP_BLENDED_BLACK] == m_ramp[index + FONT_RAMP_NORMAL])");
    }
}

// ---------------------------------------------------------------------------
// Converters.

template <uint32_t BPP>
inline void Put(uint8_t* dest, uint32_t value) {
    // Stores the low BPP bytes of the entry, so a packing callback must leave its pixel in the low
    // bits.
    if constexpr (BPP == 1)
        *dest = (uint8_t)value;
    else if constexpr (BPP == 2)
        *reinterpret_cast<uint16_t*>(dest) = (uint16_t)value;
    else
        *reinterpret_cast<uint32_t*>(dest) = value;
}

using ConvertProc = void (*)(uint8_t* dest, uint32_t pitch, const uint8_t* band, const uint32_t dims[2],
                             const uint32_t* ramp);

// Each converter calls pick(band, x, y, w, h) for the ramp index of a pixel.
template <uint32_t BPP, class Pick>
void Run(uint8_t* dest, uint32_t pitch, const uint8_t* band, const uint32_t dims[2], const uint32_t* ramp,
         Pick pick) {
    // The band is packed, w levels to a row, while pitch counts page pixels rather than bytes.
    const uint32_t w = dims[0], h = dims[1];
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* d = dest + (size_t)y * pitch * BPP;
        for (uint32_t x = 0; x < w; ++x)
            Put<BPP>(d + (size_t)x * BPP, ramp[pick(band, x, y, w, h)]);
    }
}

// The entry of level L composed over black of strength s (0: none).
inline uint32_t Blended(uint32_t L, uint32_t s) {
    // A strength of 200 gives 200 >> 4 = 12 and so block 13; at level 0 the index is 3328.
    // Strength 255 reaches block 16, the last one.
    return s ? ((s >> 4) + 1) * 256 + L : L;
}

template <uint32_t BPP>
void ConvertPlain(uint8_t* dest, uint32_t pitch, const uint8_t* band, const uint32_t dims[2], const uint32_t* ramp) {
    Run<BPP>(dest, pitch, band, dims, ramp,
             [](const uint8_t* b, uint32_t x, uint32_t y, uint32_t w, uint32_t) { return b[y * w + x]; });
}

template <uint32_t BPP>
void ConvertInvert(uint8_t* dest, uint32_t pitch, const uint8_t* band, const uint32_t dims[2], const uint32_t* ramp) {
    Run<BPP>(dest, pitch, band, dims, ramp,
             [](const uint8_t* b, uint32_t x, uint32_t y, uint32_t w, uint32_t) { return 255u - b[y * w + x]; });
}

// Widens strokes by one pixel to the right. In the first column x - 1 would read the end of the
// row above, so the neighbour counts as 0.
template <uint32_t BPP>
void ConvertBold(uint8_t* dest, uint32_t pitch, const uint8_t* band, const uint32_t dims[2], const uint32_t* ramp) {
    Run<BPP>(dest, pitch, band, dims, ramp, [](const uint8_t* b, uint32_t x, uint32_t y, uint32_t w, uint32_t) {
        const uint32_t L = b[y * w + x];
        const uint32_t left = x ? b[y * w + x - 1] : 0;
        return left > L ? left : L;
    });
}

// The strength comes from the pixel one row up and one column left, so the shadow falls down and
// to the right.
template <uint32_t BPP>
void ConvertShadow(uint8_t* dest, uint32_t pitch, const uint8_t* band, const uint32_t dims[2], const uint32_t* ramp) {
    Run<BPP>(dest, pitch, band, dims, ramp, [](const uint8_t* b, uint32_t x, uint32_t y, uint32_t w, uint32_t) {
        const uint32_t s = x && y ? b[(y - 1) * w + x - 1] : 0;
        return Blended(b[y * w + x], s);
    });
}

template <uint32_t BPP>
void ConvertShadowUp(uint8_t* dest, uint32_t pitch, const uint8_t* band, const uint32_t dims[2],
                     const uint32_t* ramp) {
    Run<BPP>(dest, pitch, band, dims, ramp, [](const uint8_t* b, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        const uint32_t s = x + 1 < w && y + 1 < h ? b[(y + 1) * w + x + 1] : 0;
        return Blended(b[y * w + x], s);
    });
}

// The sum of the neighbourhood of radius r, clipped at the edges, divided
// and limited to 255.
inline uint32_t Neighbourhood(const uint8_t* b, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t r,
                              uint32_t divisor) {
    // Comparing before subtracting keeps the unsigned coordinates from wrapping. Run calls in only
    // for pixels inside the band, so w and h are at least 1.
    const uint32_t x0 = x >= r ? x - r : 0, y0 = y >= r ? y - r : 0;
    const uint32_t x1 = x + r < w ? x + r : w - 1, y1 = y + r < h ? y + r : h - 1;
    uint32_t sum = 0;
    for (uint32_t yy = y0; yy <= y1; ++yy)
        for (uint32_t xx = x0; xx <= x1; ++xx)
            sum += b[yy * w + xx];
    sum /= divisor;
    return sum < 255 ? sum : 255;
}

// A lone pixel of 255 gives its neighbours strength 127; two within reach already give 255.
template <uint32_t BPP>
void ConvertHalo(uint8_t* dest, uint32_t pitch, const uint8_t* band, const uint32_t dims[2], const uint32_t* ramp) {
    Run<BPP>(dest, pitch, band, dims, ramp, [](const uint8_t* b, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        return Blended(b[y * w + x], Neighbourhood(b, x, y, w, h, 1, 2));
    });
}

// Wider and softer than the halo: a lone 255 spreads only strength 21, two pixels far.
template <uint32_t BPP>
void ConvertGlow(uint8_t* dest, uint32_t pitch, const uint8_t* band, const uint32_t dims[2], const uint32_t* ramp) {
    Run<BPP>(dest, pitch, band, dims, ramp, [](const uint8_t* b, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        return Blended(b[y * w + x], Neighbourhood(b, x, y, w, h, 2, 12));
    });
}

struct FntConverter {
    uint32_t bytesPerPixel;
    uint32_t effect;
    ConvertProc convert;
};

// The registry: the 4-byte entries come twice, as they always did; the
// first of a key is found.
const FntConverter s_converters[16] = {
    {1, 0, ConvertPlain<1>},
    {2, 0, ConvertPlain<2>},
    {4, 0, ConvertPlain<4>},
    {4, 0, ConvertPlain<4>},
    {2, FONT_EFFECT_BOLD, ConvertBold<2>},
    {1, FONT_EFFECT_INVERT, ConvertInvert<1>},
    {2, FONT_EFFECT_INVERT, ConvertInvert<2>},
    {4, FONT_EFFECT_INVERT, ConvertInvert<4>},
    {4, FONT_EFFECT_INVERT, ConvertInvert<4>},
    {2, FONT_EFFECT_HALO, ConvertHalo<2>},
    {1, FONT_EFFECT_SHADOW, ConvertShadow<1>},
    {2, FONT_EFFECT_SHADOW, ConvertShadow<2>},
    {4, FONT_EFFECT_SHADOW, ConvertShadow<4>},
    {4, FONT_EFFECT_SHADOW, ConvertShadow<4>},
    {2, FONT_EFFECT_SHADOW_UP, ConvertShadowUp<2>},
    {2, FONT_EFFECT_GLOW, ConvertGlow<2>},
};

// Compares the whole effect value, so bold with shadow (0x11) finds no entry, nor does bold at 1
// or 4 bytes per pixel.
const FntConverter* FindConverter(uint32_t bytesPerPixel, uint32_t effect) {
    for (const FntConverter& c : s_converters) {
        if (c.bytesPerPixel == bytesPerPixel && c.effect == effect)
            return &c;
    }
    return nullptr;
}

}  // namespace

// Cached ramps keep the pixels of the earlier callback, as it is not part of their key;
// FntColorRampUpkeep(1) drops them.
void FntColorSetConverter(FntColorConverter converter) {
    s_converter = converter;
}

const uint32_t* FntColorRampGet(uint32_t format, const uint8_t color[4], const uint8_t pairA[2],
                                const uint8_t pairB[2]) {
    // Swapping two channel values gives the same sum, so different ramps can share a key and the
    // loop must compare every field.
    const uint32_t key =
        format + color[0] + color[1] + color[2] + color[3] + pairA[0] + pairA[1] + pairB[0] + pairB[1];
    auto range = s_ramps.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        FntColorRamp* ramp = it->second;
        if (ramp->format == format && !memcmp(ramp->color, color, 4) && !memcmp(ramp->pairA, pairA, 2) &&
            !memcmp(ramp->pairB, pairB, 2)) {
            ramp->idle = 0;
            return ramp->m_ramp;
        }
    }
    auto* ramp = new FntColorRamp;
    ramp->format = format;
    memcpy(ramp->color, color, 4);
    memcpy(ramp->pairA, pairA, 2);
    memcpy(ramp->pairB, pairB, 2);
    ramp->idle = 0;
    Build(ramp);
    s_ramps.emplace(key, ramp);
    return ramp->m_ramp;
}

void FntColorRampUpkeep(uint32_t freeAll) {
    for (auto it = s_ramps.begin(); it != s_ramps.end();) {
        FntColorRamp* ramp = it->second;
        // Counts before testing, so a ramp goes at the 6001st upkeep after its last fetch, and its
        // pointer dangles from then on.
        if (freeAll || ++ramp->idle >= FONT_RAMP_IDLE_FRAMES) {
            delete ramp;
            it = s_ramps.erase(it);
        } else {
            ++it;
        }
    }
}

uint32_t FntColorRampCount() {
    return (uint32_t)s_ramps.size();
}

void FontConvert(uint8_t* const* pageLevels, const uint32_t position[2], uint32_t destWidth,
                 const uint8_t* const* bandLevels, const uint32_t bandDims[2], uint32_t levelCount,
                 uint32_t effects, const uint32_t* ramp, uint32_t bytesPerPixel) {
    ASSERT_TEXT(destWidth >= bandDims[0], "destWidth >= bandDims.x");
    const uint32_t effect = effects & FONT_EFFECT_MASK;
    const FntConverter* conv = FindConverter(bytesPerPixel, effect);
    if (!conv) {
        LogMsg(LOG_DIAGNOSTIC, L"FontConvert(): No converter available for effects 0x%x", effect);
        conv = FindConverter(bytesPerPixel, 0);
    }
    ASSERT_TEXT(conv, "conv");
    for (uint32_t i = 0; i < levelCount; ++i) {
        // Sizes halve per level but stop at 1, so a band 8 high still has one row at level 4.
        const uint32_t pitch = destWidth >> i ? destWidth >> i : 1;
        // With position (20, 8), width 256 and 2 bytes per pixel, level 2 starts at byte 2 * (2 *
        // 64 + 5) = 266.
        uint8_t* dest = pageLevels[i] + (size_t)bytesPerPixel * ((position[1] >> i) * pitch + (position[0] >> i));
        const uint32_t dims[2] = {bandDims[0] >> i ? bandDims[0] >> i : 1, bandDims[1] >> i ? bandDims[1] >> i : 1};
        conv->convert(dest, pitch, bandLevels[i], dims, ramp);
    }
}
