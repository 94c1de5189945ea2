// Colour adjustment: brightness, contrast, per-channel scaling and a turn of
// hue with a scaling of saturation and value, each expressed as one affine
// colour matrix and applied in place to every level of an image.
//
// A matrix has three rows, the output channels blue, green and red, of four
// columns: the input channels blue, green, red and an offset in channel
// units (0-255 scale). Builders concatenate their own matrix after the
// caller's (m := B x m), so an adjustment starts from the identity and
// applies its steps in the order they were added. Application converts the
// matrix to 16.16 fixed point once and runs a per-format adjuster over the
// levels; alpha is never changed.
//
// Formats with an adjuster: ARGB 8888, XRGB 8888, ARGB 4444, ARGB 1555,
// RGB 888, RGB 565, RGB 555 (channels widened to 8 bits, adjusted, narrowed
// back), AL 88, AL 44, AL 8, L 8 (the luminance is used as blue, green and
// red and the result's luminance stored), DXT1 to DXT5 (the two colour
// endpoints of each block only, lossless for the indices) and DXTL (decoded,
// adjusted and encoded again). Builders are pure; ImgAdjApplyMatrix changes
// the levels in place and must not run while anyone else uses them.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

struct ImgAdjMatrix {
    float m[3][4];  // [output blue, green, red][input blue, green, red, offset]
};

// m := identity.
void ImgAdjMatrixIdentity(ImgAdjMatrix* m);

// Contrast on the diagonal; each channel's offset (2 x brightness + 1 -
// contrast) x 128: with contrast 1 the offset is 256 x brightness, with
// brightness 0 the contrast scales around 128.
void ImgAdjMatrixBrightnessRgb(float blue, float green, float red, float contrast,
                               ImgAdjMatrix* m);
void ImgAdjMatrixBrightnessContrast(float brightness, float contrast, ImgAdjMatrix* m);

// Each channel scaled by its factor.
void ImgAdjMatrixScaleRgb(float blue, float green, float red, ImgAdjMatrix* m);

// Turns the hue by `angle` radians around the grey axis, scales the
// saturation (the distance from that axis) and the value (the position
// along it).
void ImgAdjMatrixHueSaturation(float angle, float saturation, float value, ImgAdjMatrix* m);

// m := a x m, as affine matrices.
void ImgAdjMatrixMultiply(const ImgAdjMatrix* a, ImgAdjMatrix* m);

// Applies `matrix` to `levels` levels of an image of `format` whose level 0
// is `dims`; levelBits[i] points at level i, its rows packed. Each output
// channel is the fixed-point sum clamped to 0-255 (truncating). Caller
// errors (fatal): a format without colour or luminance
// ("ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)"), a
// paletted one ("!(ImgFmtClassify(format) & IMG_FMT_PALETTED)"), no level
// ("levels"), no matrix ("matrix"), a format without an adjuster ("adj").
void ImgAdjApplyMatrix(void* const* levelBits, uint32_t format, Coord2u dims, uint32_t levels,
                       const ImgAdjMatrix* matrix);
