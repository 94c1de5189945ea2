// Mip-map building: the missing smaller levels of an image are filtered from
// the levels it has, each new level from the one above it by a box filter
// that halves the width, the height or both. Every pixel format with a
// filter has its own rounding and its own treatment of alpha; the block
// formats are decoded, averaged texel by texel and encoded again.
//
// Formats with a filter: ARGB 8888, XRGB 8888, ARGB 4444 (alpha-weighted:
// transparent pixels do not darken the colour), ARGB 1555 (one-bit alpha),
// RGB 888, RGB 565, RGB 555, AL 8, L 8, A 8 (plain averages), AL 88, AL 44
// (alpha-weighted) and the block formats DXT1 to DXT5, DXTA and DXTL. R 32F,
// P 8, VU 88 and DXTN have none.
//
// Pure functions of their arguments (the filters are registered at start-up
// and only read afterwards): any thread may build the levels of its own
// image.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

// Writes levels levelsProvided .. levelsRequested - 1 of an image of
// `format` whose level 0 is `dims`, each from the level above it. table[i]
// points at level i; `pitches`, when given, holds each level's distance in
// bytes from one row (of pixels, or of 4 x 4 blocks) to the next, 0 meaning
// the rows are packed; without it every level is packed. With pitches the
// levels may lie inside larger images (a rectangle is rebuilt so).
// Caller errors (fatal): a paletted format
// ("!(ImgFmtClassify(format) & IMG_FMT_PALETTED)"), no level given
// ("levelsProvided"), "levelsProvided <= levelsRequested", a format without
// a filter ("shrink"), and an odd side above 1 on a level to be halved
// ("(prevDims.x == 1) || !(prevDims.x & 1)", likewise y).
void ImgMipBuild(void* const* table, uint32_t format, const Coord2u& dims,
                 const uint32_t* pitches, uint32_t levelsProvided, uint32_t levelsRequested);
