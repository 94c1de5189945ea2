// Scaling: an ARGB 8888 image resampled to other dimensions with a 4 x 4-tap
// cubic convolution filter whose shape a sharpness value sets (the kernel's
// free parameter is -sharpness: 0 is the smooth cubic between the two middle
// taps, 0.5 the common Catmull-Rom curve, 1.0 a stronger overshoot). The
// image wraps around at its edges. Alpha is filtered plainly; colour is
// weighted by alpha where the result is partly transparent, so that
// transparent pixels do not bleed their colour. Work is in single-precision
// floating point, results rounded to the nearest integer (ties to even).
//
// Pixels are 32-bit ARGB 8888 words, rows packed; source and destination are
// separate buffers. Pure functions of their arguments: any thread may call.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

// Writes every destination pixel. Halving a power-of-two image (destination
// sides powers of two, the source exactly twice as wide and high) takes
// ImgScaleHalf, every other size ImgScaleCubic.
void ImgScale(uint32_t* dst, Coord2u dstDims, const uint32_t* src, Coord2u srcDims,
              float sharpness);

// Any sizes (non-zero).
void ImgScaleCubic(uint32_t* dst, Coord2u dstDims, const uint32_t* src, Coord2u srcDims,
                   float sharpness);

// The halving path: fixed weights, source rows and columns stepped with
// masks. Needs the destination sides to be powers of two and the source
// twice as large.
void ImgScaleHalf(uint32_t* dst, Coord2u dstDims, const uint32_t* src, Coord2u srcDims,
                  float sharpness);
