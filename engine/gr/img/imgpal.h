// Palettes and the inverse palette.
//
// A palette is 256 ARGB 8888 entries (memory order blue, green, red, alpha).
// Writing a paletted (P 8) pixel needs the reverse of the palette: the index
// of the entry nearest to a colour. The inverse palette answers it with one
// table read: byte (r5 << 11 | g6 << 5 | b5) is the nearest opaque entry
// (alpha 128 or more) to that 5:6:5 colour; byte IMG_PAL_INVERSE_TRANSPARENT
// is the first entry of the lowest alpha, used for every colour whose alpha is
// below 128. A palette without an opaque entry has its transparent index in
// every byte. Pure functions of their arguments; any thread may call.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgprec.h"

// Builds the inverse palette of `palette` (256 entries) in a new block of
// IMG_PAL_INVERSE_BYTES, which the caller frees with ImgPalFreeInverse.
uint8_t* ImgPalBuildInverse(const uint32_t* palette);

// Frees an inverse palette; null is a caller's error ("inverse").
void ImgPalFreeInverse(uint8_t* inverse);

// 1 when any of the 256 entries has an alpha other than 255, else 0.
uint32_t ImgPalHasAlpha(const uint32_t* palette);

// The palette index for an ARGB 8888 colour, as every P 8 writer looks it up:
// each channel narrowed to 5:6:5 when the alpha is 128 or more, else the
// transparent index.
inline uint8_t ImgPalLookup(const uint8_t* inverse, uint32_t argb) {
    if (argb < 0x80000000u)
        return inverse[IMG_PAL_INVERSE_TRANSPARENT];
    return inverse[ImgPrec(IMG_PREC_8_5, (argb >> 16) & 0xFF) << 11 |
                   ImgPrec(IMG_PREC_8_6, (argb >> 8) & 0xFF) << 5 |
                   ImgPrec(IMG_PREC_8_5, argb & 0xFF)];
}
