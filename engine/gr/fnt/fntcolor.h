// Colour ramps and glyph converters: a text band's 8-bit coverage levels
// become page pixels through a ramp of 256 entries per (format, colour,
// level pairs), with 16 further blocks of the ramp composed over black of
// increasing strength for shadows, halos and glows; FontConvert runs the
// converter of an effect over a band's levels into a page.
//
// Level pairs: below or at a0 a level is transparent, alpha grows up to a1;
// colours run from a dark tone (up to a1) through the colour (at b0) to a
// light tone (from b1 on).
//
// Game (interactive) thread only; the ramp cache is process-wide.
#pragma once

#include <cstdint>

constexpr uint32_t FONT_RAMP_NORMAL = 0;
constexpr uint32_t FONT_RAMP_BLENDED_BLACK = 256;
constexpr uint32_t FONT_RAMP_ENTRIES = 17 * 256;
constexpr uint32_t FONT_RAMP_IDLE_FRAMES = 6001;

enum : uint32_t {
    FONT_EFFECT_BOLD = 0x01,
    FONT_EFFECT_INVERT = 0x04,
    FONT_EFFECT_HALO = 0x08,
    FONT_EFFECT_SHADOW = 0x10,
    FONT_EFFECT_SHADOW_UP = 0x20,
    FONT_EFFECT_GLOW = 0x40,
    // Bit 0x02 never chooses a converter.
    FONT_EFFECT_MASK = 0x7D,
};

// Packs an ARGB colour into a pixel of format.
using FntColorConverter = uint32_t (*)(uint32_t format, uint32_t argb);

// Installs the packing callback of new ramps (null: ARGB kept as it is).
void FntColorSetConverter(FntColorConverter converter);

// The ramp of the key (colour bytes blue, green, red, alpha; pairs {a0, a1}
// and {b0, b1}), built on first use; its 4352 entries stay valid until the
// ramp has been idle for FONT_RAMP_IDLE_FRAMES upkeeps.
const uint32_t* FntColorRampGet(uint32_t format, const uint8_t color[4], const uint8_t pairA[2],
                                const uint8_t pairB[2]);

// Once per frame with 0 (ages the ramps, frees those idle for 6001 frames);
// with 1 frees every ramp.
void FntColorRampUpkeep(uint32_t freeAll);

// The number of cached ramps.
uint32_t FntColorRampCount();

// Converts a band's levels into a page at position through the converter
// of (bytesPerPixel, effects & FONT_EFFECT_MASK); a combination without a
// converter logs "FontConvert(): No converter available for effects 0x%x"
// and converts without effect.
void FontConvert(uint8_t* const* pageLevels, const uint32_t position[2], uint32_t destWidth,
                 const uint8_t* const* bandLevels, const uint32_t bandDims[2], uint32_t levelCount,
                 uint32_t effects, const uint32_t* ramp, uint32_t bytesPerPixel);
