// Alpha of images held in memory: reading one texel's alpha of a DXT5 level
// without decoding it, and rewriting the alpha of every level of an image
// whose alpha holds two 7-bit masks (values 0-127 and 128-255), keeping one
// of them stretched to the full range.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

// Texture coordinates, each in [0, 1].
struct ImgUv {
    float x;
    float y;
};

// The alpha (0-255) of texel (floor(uv.x x (dims.x - 1)), floor(uv.y x
// (dims.y - 1))) of the DXT5 level at `bits` of size `dims`
// (((dims.x + 3) / 4) x ((dims.y + 3) / 4) blocks of 16 bytes, row after
// row). The six-value interpolants round up by one more than the block
// decoder, so they may read 1 above the decoded alpha. Caller contracts,
// fatal assertions: bits non-null, format DXT5, dims non-zero, uv inside
// [0, 1].
uint32_t ImgSampleAlphaDxt5(const void* bits, uint32_t format, Coord2u dims, ImgUv uv);

// Rewrites the alpha of `levels` levels in place (level i at levelBits[i];
// level 0 of size dims, each next one halved, at least 1). flag 1 keeps the
// low mask: A < 128 becomes 2A, the rest 255; flag 0 the high one: A >= 128
// becomes 2(A - 128), the rest 0. Colour is not changed. Served formats:
// ARGB 8888 and DXT5 (DXT5 alpha blocks are decoded, mapped and encoded
// again; blocks whose first endpoint is 0 stay). Another format or flag is a
// caller's error: the fatal assertion "unpack".
void ImgUnpack(void* const* levelBits, uint32_t format, Coord2u dims, uint32_t levels,
               uint32_t flag);
