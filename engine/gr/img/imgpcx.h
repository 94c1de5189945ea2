// PCX and DCX files. A PCX file is a 128-byte header, run-length coded scan
// lines with one plane after another and, for 256-colour images, a 769-byte
// palette at the end. A DCX file is a magic number, a table of page offsets
// and PCX pages; the engine reads and writes it as a mip-mapped PCX: page k
// is level k, each page half the size of the one before.
//
// Readers take 8 bits per plane, one plane (P 8 with the palette, or L 8
// for greyscale) or three (RGB 888), and lines of exactly the image width
// (files with lines padded to an even width are refused). File data is
// outside input: the probes refuse images beyond ImgMemCheckLimits, and a
// decoder never reads outside the data (bytes past the coded data read as 0)
// or writes outside its level. Pure functions: any thread may call.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

// Whether the data is a PCX file this reader takes; *levels is 1.
bool ImgPcxProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                 uint32_t* levels);

// Decodes a file ImgPcxProbe accepted into level 0 ("levels == 1") and, for
// P 8 with palette non-null, the 256 palette entries (alpha 255).
void ImgPcxDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                  uint32_t levels, void* const* levelBits, uint32_t* palette);

// Writes level 0 of an RGB 888, L 8 or P 8 image; 1 on success, 0 for other
// formats or level counts.
int ImgPcxWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out);

// Whether the data is a DCX file whose pages form one mip chain: every page a
// PCX of page 0's format, page k of page 0's dims halved k times, no more
// pages than the full chain has levels. *levels is the page count.
bool ImgDcxProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                 uint32_t* levels);

// Decodes page k of a file ImgDcxProbe accepted into level k; the palette is
// the last page's.
void ImgDcxDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                  uint32_t levels, void* const* levelBits, uint32_t* palette);

// Writes each of 1 to 1024 levels as one PCX page; the offset table ends with
// a 0 entry unless it holds 1024 offsets. 1 on success; 0 for other level
// counts or when a page cannot be written.
int ImgDcxWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out);
