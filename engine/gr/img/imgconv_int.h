// Internal to the row converters: the pixel rules of the uncompressed formats
// (unpacking into ARGB 8888 and packing from it) and the converter templates
// built from them.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/rtl/math.h"
#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgprec.h"

namespace imgconv {

inline uint32_t Load16(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}
inline void Store16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline void Store32(uint8_t* p, uint32_t v) {
    memcpy(p, &v, 4);
}

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}
inline uint32_t Alpha(uint32_t argb) { return argb >> 24; }
inline uint32_t Red(uint32_t argb) { return (argb >> 16) & 0xFF; }
inline uint32_t Green(uint32_t argb) { return (argb >> 8) & 0xFF; }
inline uint32_t Blue(uint32_t argb) { return argb & 0xFF; }

// The grey of a colour; the weights add up to 65793, so a grey keeps its
// value and white stays 255.
inline uint32_t Luminance(uint32_t argb) {
    return (14443 * Red(argb) + 46649 * Green(argb) + 4701 * Blue(argb)) >> 16;
}

// What a converter needs besides the pixels.
struct Palettes {
    const uint32_t* dest;
    const uint8_t* destInverse;
    const uint32_t* source;
};

// One rule per uncompressed format: BYTES per pixel, Unpack into ARGB 8888
// and Pack from it. ARGB 8888 itself is the identity.
struct FmtArgb8888 {
    static constexpr uint32_t BYTES = 4;
    static uint32_t Unpack(const uint8_t* p, const Palettes&) { return Load32(p); }
    static void Pack(uint8_t* p, uint32_t c, const Palettes&) { Store32(p, c); }
};

// The alpha byte is kept when packing: the format only promises not to use it.
struct FmtXrgb8888 {
    static constexpr uint32_t BYTES = 4;
    static uint32_t Unpack(const uint8_t* p, const Palettes&) { return Load32(p) | 0xFF000000u; }
    static void Pack(uint8_t* p, uint32_t c, const Palettes&) { Store32(p, c); }
};

struct FmtArgb4444 {
    static constexpr uint32_t BYTES = 2;
    static uint32_t Unpack(const uint8_t* p, const Palettes&) {
        const uint32_t v = Load16(p);
        return Argb((v >> 12) * 17, ((v >> 8) & 0xF) * 17, ((v >> 4) & 0xF) * 17, (v & 0xF) * 17);
    }
    static void Pack(uint8_t* p, uint32_t c, const Palettes&) {
        Store16(p, ImgPrec(IMG_PREC_8_4, Alpha(c)) << 12 | ImgPrec(IMG_PREC_8_4, Red(c)) << 8 |
                       ImgPrec(IMG_PREC_8_4, Green(c)) << 4 | ImgPrec(IMG_PREC_8_4, Blue(c)));
    }
};

struct FmtArgb1555 {
    static constexpr uint32_t BYTES = 2;
    static uint32_t Unpack(const uint8_t* p, const Palettes&) {
        const uint32_t v = Load16(p);
        return Argb(v & 0x8000 ? 255 : 0, ImgPrec(IMG_PREC_5_8, (v >> 10) & 0x1F),
                    ImgPrec(IMG_PREC_5_8, (v >> 5) & 0x1F), ImgPrec(IMG_PREC_5_8, v & 0x1F));
    }
    static void Pack(uint8_t* p, uint32_t c, const Palettes&) {
        Store16(p, (Alpha(c) >= 128 ? 0x8000u : 0) | ImgPrec(IMG_PREC_8_5, Red(c)) << 10 |
                       ImgPrec(IMG_PREC_8_5, Green(c)) << 5 | ImgPrec(IMG_PREC_8_5, Blue(c)));
    }
};

struct FmtRgb888 {
    static constexpr uint32_t BYTES = 3;
    static uint32_t Unpack(const uint8_t* p, const Palettes&) {
        return Argb(255, p[2], p[1], p[0]);
    }
    static void Pack(uint8_t* p, uint32_t c, const Palettes&) {
        p[0] = (uint8_t)Blue(c);
        p[1] = (uint8_t)Green(c);
        p[2] = (uint8_t)Red(c);
    }
};

struct FmtRgb565 {
    static constexpr uint32_t BYTES = 2;
    static uint32_t Unpack(const uint8_t* p, const Palettes&) {
        const uint32_t v = Load16(p);
        return Argb(255, ImgPrec(IMG_PREC_5_8, v >> 11), ImgPrec(IMG_PREC_6_8, (v >> 5) & 0x3F),
                    ImgPrec(IMG_PREC_5_8, v & 0x1F));
    }
    static void Pack(uint8_t* p, uint32_t c, const Palettes&) {
        Store16(p, ImgPrec(IMG_PREC_8_5, Red(c)) << 11 | ImgPrec(IMG_PREC_8_6, Green(c)) << 5 |
                       ImgPrec(IMG_PREC_8_5, Blue(c)));
    }
};

// Bit 15 is ignored on reading and written as 0.
struct FmtRgb555 {
    static constexpr uint32_t BYTES = 2;
    static uint32_t Unpack(const uint8_t* p, const Palettes&) {
        const uint32_t v = Load16(p);
        return Argb(255, ImgPrec(IMG_PREC_5_8, (v >> 10) & 0x1F),
                    ImgPrec(IMG_PREC_5_8, (v >> 5) & 0x1F), ImgPrec(IMG_PREC_5_8, v & 0x1F));
    }
    static void Pack(uint8_t* p, uint32_t c, const Palettes&) {
        Store16(p, ImgPrec(IMG_PREC_8_5, Red(c)) << 10 | ImgPrec(IMG_PREC_8_5, Green(c)) << 5 |
                       ImgPrec(IMG_PREC_8_5, Blue(c)));
    }
};

// Read only (nothing packs into R 32F). The float is clamped to [0, 1]
// before it is scaled: pixel data may hold any value, NaN included (read as
// 0), and must not reach the rounding helper's range checks.
struct FmtR32F {
    static constexpr uint32_t BYTES = 4;
    static uint32_t Unpack(const uint8_t* p, const Palettes&) {
        float f;
        memcpy(&f, p, 4);
        const float clamped = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
        const uint32_t v = MathFloorToUnsigned(255.0f * clamped);
        return Argb(255, v, v, v);
    }
};

struct FmtAl88 {
    static constexpr uint32_t BYTES = 2;
    static uint32_t Unpack(const uint8_t* p, const Palettes&) {
        return Argb(p[1], p[0], p[0], p[0]);
    }
    static void Pack(uint8_t* p, uint32_t c, const Palettes&) {
        p[0] = (uint8_t)Luminance(c);
        p[1] = (uint8_t)Alpha(c);
    }
};

struct FmtAl44 {
    static constexpr uint32_t BYTES = 1;
    static uint32_t Unpack(const uint8_t* p, const Palettes&) {
        const uint32_t l = (p[0] & 0xF) * 17;
        return Argb((p[0] >> 4) * 17, l, l, l);
    }
    static void Pack(uint8_t* p, uint32_t c, const Palettes&) {
        p[0] = (uint8_t)(ImgPrec(IMG_PREC_8_4, Alpha(c)) << 4 | ImgPrec(IMG_PREC_8_4, Luminance(c)));
    }
};

// The byte is both luminance and alpha; packing writes the luminance.
struct FmtAl8 {
    static constexpr uint32_t BYTES = 1;
    static uint32_t Unpack(const uint8_t* p, const Palettes&) {
        return Argb(p[0], p[0], p[0], p[0]);
    }
    static void Pack(uint8_t* p, uint32_t c, const Palettes&) { p[0] = (uint8_t)Luminance(c); }
};

struct FmtL8 {
    static constexpr uint32_t BYTES = 1;
    static uint32_t Unpack(const uint8_t* p, const Palettes&) {
        return Argb(255, p[0], p[0], p[0]);
    }
    static void Pack(uint8_t* p, uint32_t c, const Palettes&) { p[0] = (uint8_t)Luminance(c); }
};

struct FmtA8 {
    static constexpr uint32_t BYTES = 1;
    static uint32_t Unpack(const uint8_t* p, const Palettes&) {
        return Argb(p[0], 255, 255, 255);
    }
    static void Pack(uint8_t* p, uint32_t c, const Palettes&) { p[0] = (uint8_t)Alpha(c); }
};

struct FmtP8 {
    static constexpr uint32_t BYTES = 1;
    static uint32_t Unpack(const uint8_t* p, const Palettes& pal) { return pal.source[p[0]]; }
    static void Pack(uint8_t* p, uint32_t c, const Palettes& pal) {
        p[0] = ImgPalLookup(pal.destInverse, c);
    }
};

// U (low byte) and V (high byte) are signed; they read as red and green
// biased by 128.
struct FmtVu88 {
    static constexpr uint32_t BYTES = 2;
    static uint32_t Unpack(const uint8_t* p, const Palettes&) {
        return Argb(255, p[0] ^ 0x80u, p[1] ^ 0x80u, 255);
    }
    static void Pack(uint8_t* p, uint32_t c, const Palettes&) {
        p[0] = (uint8_t)(Red(c) ^ 0x80);
        p[1] = (uint8_t)(Green(c) ^ 0x80);
    }
};

// The blend of two ARGB 8888 colours: red, green and blue weighted by the
// source's alpha reduced to 4 bits, alpha the larger of the two.
inline uint32_t BlendArgb(uint32_t s, uint32_t d) {
    const uint32_t sa = Alpha(s), da = Alpha(d);
    const uint32_t a4 = ImgAlphaBlendWeight(sa);
    return Argb(sa > da ? sa : da, ImgAlphaBlend(a4, Red(s), Red(d)),
                ImgAlphaBlend(a4, Green(s), Green(d)), ImgAlphaBlend(a4, Blue(s), Blue(d)));
}

// A converter that applies Rule::Pixel (dest pixel, source pixel, palettes)
// to every pixel, row by row.
template <class Rule>
class TPixelConverter final : public CImgBltConverter {
public:
    TPixelConverter(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags)
        : CImgBltConverter(destFormat, sourceFormat, flags) {}

    void Convert(void* destBits, const uint32_t* destPalette, const uint8_t* destInverse,
                 uint32_t destPitch, const void* sourceBits, const uint32_t* sourcePalette,
                 uint32_t sourcePitch, Coord2u dims) const override {
        const Palettes palettes = {destPalette, destInverse, sourcePalette};
        uint8_t* destRow = static_cast<uint8_t*>(destBits);
        const uint8_t* sourceRow = static_cast<const uint8_t*>(sourceBits);
        for (uint32_t y = 0; y < dims.y; ++y, destRow += destPitch, sourceRow += sourcePitch) {
            uint8_t* d = destRow;
            const uint8_t* s = sourceRow;
            for (uint32_t x = 0; x < dims.x; ++x, d += Rule::DEST_BYTES, s += Rule::SOURCE_BYTES)
                Rule::Pixel(d, s, palettes);
        }
    }
};

// Source format S to destination format D through ARGB 8888 (unpackers,
// packers and the direct converters are all this).
template <class D, class S>
struct RuleConvert {
    static constexpr uint32_t DEST_BYTES = D::BYTES;
    static constexpr uint32_t SOURCE_BYTES = S::BYTES;
    static void Pixel(uint8_t* d, const uint8_t* s, const Palettes& pal) {
        D::Pack(d, S::Unpack(s, pal), pal);
    }
};

// Source S blended over destination D: both unpacked, blended, D packed.
template <class D, class S>
struct RuleBlend {
    static constexpr uint32_t DEST_BYTES = D::BYTES;
    static constexpr uint32_t SOURCE_BYTES = S::BYTES;
    static void Pixel(uint8_t* d, const uint8_t* s, const Palettes& pal) {
        // The destination's palette colour is read through the source slot
        // of the unpacker.
        const Palettes destAsSource = {pal.dest, pal.destInverse, pal.dest};
        D::Pack(d, BlendArgb(S::Unpack(s, pal), D::Unpack(d, destAsSource)), pal);
    }
};

}  // namespace imgconv
