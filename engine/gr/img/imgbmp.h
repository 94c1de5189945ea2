// BMP files: the reader and the writers of Windows bitmaps (a 14-byte file
// header with the letters "BM", a BITMAPINFOHEADER of 40 bytes or more,
// optional palette or channel masks, rows bottom-up padded to 4 bytes,
// optionally run-length coded as BI_RLE8). One level only.
//
// File data is outside input: the probe refuses a file whose fields do not
// agree with its length (the size field must equal the data length exactly),
// whose height is negative (top-down files are not read) or whose image is
// beyond ImgMemCheckLimits; the decoder of a file the probe accepted never
// reads outside the data or writes outside the level. Pure functions: any
// thread may call.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

// Whether the data is a BMP file this reader takes; on success *format is
// P 8, RGB 555, RGB 888 or the format whose masks a bit-fields file names,
// *dims the image's size and *levels 1. Refusals of a file that carries the
// signature but lies about its sizes are logged.
bool ImgBmpProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                 uint32_t* levels);

// Decodes a file ImgBmpProbe accepted with these results into level 0
// (levels must be 1: "levels == 1"), and when palette is non-null fills its
// 256 ARGB 8888 entries (entries the file does not hold are opaque black).
// Run-length data that ends early leaves index 255; uncompressed rows the
// data does not hold are 0.
void ImgBmpDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                  uint32_t levels, void* const* levelBits, uint32_t* palette);

// Writes level 0 as a BMP file into out (emptied by the caller): XRGB 8888
// and RGB 565 as bit fields, RGB 888 and RGB 555 plain, P 8 with its
// 256-entry palette. ImgBmpWriteRle codes P 8 as BI_RLE8 when that is
// smaller. 1 on success; 0, with out untouched, for a level count other than
// 1 or another format.
int ImgBmpWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out);
int ImgBmpWriteRle(void* const* levelBits, const uint32_t* palette, uint32_t format,
                   const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out);
