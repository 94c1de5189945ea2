// TGA files and raw pixel dumps. A TGA file is an 18-byte header, an
// optional image ID, an optional colour map, uncompressed or run-length coded
// pixels and, in version 2 files, a 26-byte footer ending in
// "TRUEVISION-XFILE.". Rows may be stored top-down or bottom-up, pixels left
// to right or right to left; the writer stores them bottom-up, left to right.
// One level only. There is no raw reader.
//
// File data is outside input: the probe checks the minimum size in 64 bits
// and refuses images beyond ImgMemCheckLimits; the decoder never reads past
// the data end, stops run-length data after width x height pixels and leaves
// pixels the data does not hold at 0. Pure functions: any thread may call.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

// Whether the data is a TGA file this reader takes: P 8 (colour-mapped),
// A 8 or L 8 (8 bits), ARGB 1555 or RGB 555 (15 and 16 bits), RGB 888 or
// ARGB 8888. *levels is 1.
bool ImgTgaProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                 uint32_t* levels);

// Decodes a file ImgTgaProbe accepted into level 0 ("levels == 1") and, when
// palette is non-null, 256 ARGB 8888 entries (entries outside the file's map
// are opaque black; bit 15 of a 16-bit map entry is alpha only when the
// descriptor declares alpha bits, else the entry is opaque).
void ImgTgaDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                  uint32_t levels, void* const* levelBits, uint32_t* palette);

// Writes level 0 of an ARGB 8888, ARGB 1555, RGB 888, RGB 555, L 8, A 8 or
// P 8 image, run-length coded when that is smaller; a P 8 map has 32-bit
// entries when any palette alpha is not 255, else 24-bit. 1 on success, 0 for
// other formats or level counts.
int ImgTgaWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out);

// Writes exactly level 0's bytes (width x height x bits per pixel / 8) of a
// non-paletted format; 0 for paletted formats or a level count other than 1.
int ImgRawWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out);
