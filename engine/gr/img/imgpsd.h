// PSD files: the merged image of a flattened Photoshop document (version 1,
// 8 bits per channel; greyscale, indexed or RGB), raw or PackBits-coded.
// Image resources and layers are skipped. One level only.
//
// File data is outside input: the probe checks every section length, the
// compression, an indexed file's palette and that the planes (or the row
// table) lie within the data, and refuses images beyond ImgMemCheckLimits.
// The decoder never reads outside the data or writes outside the level: a
// coded row is decoded into its own row only, a row that does not end at its
// byte count keeps what fitted (the next row starts at its own offset), and
// header byte 128 is no operation. A greyscale file with further channels
// reads channel 0. Pure functions: any thread may call.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

// Whether the data is a PSD file this reader takes: L 8 (greyscale, any
// channel count), P 8 (indexed, one channel), RGB 888 (RGB, three channels)
// or ARGB 8888 (RGB, four or more: the fourth is alpha). The fourth channel
// is the merged image's alpha where the layer count says so (a negative
// count) and in files without layers (as ImgPsdWrite writes them); behind a
// positive layer count it is a saved selection, and the file reads as
// RGB 888. *levels is 1.
bool ImgPsdProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                 uint32_t* levels);

// Decodes a file ImgPsdProbe accepted into level 0 ("levels == 1") and, when
// palette is non-null, the 256 palette entries of an indexed file (alpha 255).
void ImgPsdDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                  uint32_t levels, void* const* levelBits, uint32_t* palette);

// Writes level 0 of an ARGB 8888, RGB 888, L 8 or P 8 image as raw planes; 1
// on success, 0 for other formats or level counts.
int ImgPsdWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out);
