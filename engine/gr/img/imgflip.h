// Flips: every level of an image mirrored left-right, top-bottom or both (a
// half turn), in place.
//
// Uncompressed formats are flipped pixel by pixel. Block formats are flipped
// without decoding wherever the level allows it: whole 4 x 4 blocks change
// places and the texels inside each block are mirrored by moving index bits,
// so endpoints never change and the flip is lossless. Levels smaller than a
// block are mirrored inside their one block; only a level that fits neither
// way (a side above 4 that is not a multiple of 4) goes through ARGB 8888
// and is encoded again. Block formats: DXT1 (colour block), DXT2 and DXT3
// (explicit alpha, colour), DXT4, DXT5, DXTL and DXTN (interpolated alpha,
// colour), DXTA (interpolated alpha alone).
//
// Changes the levels in place: nobody else may use them meanwhile.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

// Flips `levels` levels of the image whose level pointer table is `table`
// and whose level 0 is `dims` (levels packed). With both flags false it does
// nothing.
void ImgFlip(void* const* table, uint32_t format, Coord2u dims, uint32_t levels, bool flipX,
             bool flipY);

// Mirrors the dims.x x dims.y texels at the top left of one block of a
// block format (dims at most 4 x 4, non-zero: "dims.x", "dims.y"); the
// other texels keep their indices, the endpoints stay.
void ImgFlipInBlock(void* block, uint32_t format, Coord2u dims, bool flipX, bool flipY);
