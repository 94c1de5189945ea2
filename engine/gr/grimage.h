// The graphics layer's image functions: the one way textures, fonts,
// screenshots, the download step and tools read, write, convert and scale
// images. Reading picks the image library's reader by the file's content
// (ATEX/ATTX, DDS, BMP, DCX, PCX, PSD, TGA, tried in that order); writing
// picks the writer by the name's extension. The codecs, converters and
// filters themselves are the image library's (engine/gr/img).
//
// An image is a pixel format (< GR_FORMATS), dims, a level count and a level
// table: one image-memory block (engine/gr/img/imgmem.h) whose first words
// point at the levels, plus a 256-entry ARGB 8888 palette for paletted
// formats. Blocks from GrImageAlloc and the decoders are freed with
// GrImageFree.
//
// The functions keep no state: any thread may call them. Argument faults are
// fatal assertions; data that is not an image answers 0.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgfmt.h"

// GrImageAlloc and GrImageFree are declared in gr.h: GrImageAlloc(format,
// dims, levels (0: the full chain), levelBits) returns the level table of a
// new block (palette space is not reserved) and, when levelBits is not null,
// copies the table's level pointers into it.

// The level count of a full mip chain for dims (both sides non-zero).
uint32_t GrImageCalcSize(const Coord2u& dims);

// Decodes an image file held in memory. The outputs may each be null when not
// wanted, but a palette wanted needs the bits wanted too ("bits || !palette").
// They start as null, null, format GR_FORMATS, 0 x 0 and 0 levels. 1 when a
// reader took the data. A paletted image whose palette is not asked for
// comes back as ARGB 8888 when an entry's alpha is below 255, else as RGB
// 888. The caller frees *bits with GrImageFree (the palette lies inside it).
int GrImageDecode(uint32_t bytes, const void* data, void*** bits, uint32_t** palette,
                  uint32_t* format, Coord2u* dims, uint32_t* levelCount);

// GrImageDecode of a whole file (a disk path or an archive file id path);
// 0 when it does not open.
int GrImageLoadFile(const wchar_t* path, void*** bits, uint32_t** palette, uint32_t* format,
                    Coord2u* dims, uint32_t* levelCount);

// Decodes a DDS file only when it is a cube map: the six faces into one cube
// block (ImgMemAllocBits; *faces[f][level]), freed with GrImageFree. 0 for
// any other data, *faces then null.
int GrImageDecodeCubeDds(uint32_t bytes, const void* data, void**** faces, uint32_t* format,
                         Coord2u* dims, uint32_t* levelCount);

// Encodes in the format the name's extension names: the text after the last
// "." of its file part (or the whole name without one; one leading "." is
// skipped), compared without case to atex, attx, bmp, dcx, dds, jpg, pcx,
// psd, raw, rle (BMP with run-length coding) and tga. Any other name, or a
// writer that refuses the image, gives 0. The array is emptied first.
// Asserts "fileData" (out given) and a palette for a paletted format. The
// level count is the full chain of dims, capped at maxLevels when that is
// not 0.
int GrImageEncode(TArray<uint8_t>* fileData, const wchar_t* name, void* const* levels,
                  const uint32_t* palette, uint32_t format, const Coord2u& dims,
                  uint32_t maxLevels);

// The writer choice and call of GrImageEncode without its checks, with the
// level count as given.
int GrImageEncodeByName(const wchar_t* name, void* const* levels, const uint32_t* palette,
                        uint32_t format, const Coord2u& dims, uint32_t levelCount,
                        TArray<uint8_t>* fileData);

// Encodes by the path's extension (as GrImageEncode) and writes the whole
// file; 1 on success, 0 when the encoding, the open or the write fails.
int GrImageSaveFile(const wchar_t* path, void* const* levels, const uint32_t* palette,
                    uint32_t format, const Coord2u& dims, uint32_t maxLevels);

// Converts every level between formats (the level count of dims, capped at
// maxLevels when not 0). Each paletted side needs its palette.
void GrImageBlt(void* const* destLevels, const uint32_t* destPalette, uint32_t destFormat,
                const void* const* sourceLevels, const uint32_t* sourcePalette,
                uint32_t sourceFormat, const Coord2u& dims, uint32_t maxLevels, uint32_t flags);

// Converts a rectangle of the source into a position of the destination, on
// the levels both have (capped at maxLevels when not 0). Positions, dims and
// the rectangle must be whole blocks of the destination format, and all dims
// powers of two (fatal otherwise).
void GrImageBltRect(void* const* destLevels, const uint32_t* destPalette, uint32_t destFormat,
                    const Coord2u& destPos, const Coord2u& destDims,
                    const void* const* sourceLevels, const uint32_t* sourcePalette,
                    uint32_t sourceFormat, const Rect2u& sourceRect, const Coord2u& sourceDims,
                    uint32_t maxLevels, uint32_t flags);

// Fills levels levelsProvided .. levelCount - 1 (0 or more than the full
// chain: the full chain) of an image, each scaled from the one above in ARGB
// 8888 with the sharpness. Asserts "format < GR_FORMATS" and
// "levelsProvided".
void GrImageResample(void* const* levels, const uint32_t* palette, uint32_t format,
                     const Coord2u& dims, uint32_t levelsProvided, uint32_t levelCount,
                     float sharpness);

// Scales level 0 of an image to new dims and format.
void GrImageScale(void* const* destLevels, const uint32_t* destPalette, uint32_t destFormat,
                  const Coord2u& destDims, const void* const* sourceLevels,
                  const uint32_t* sourcePalette, uint32_t sourceFormat, const Coord2u& sourceDims,
                  float sharpness);

// One step of the image library's ATEX mip job (ImgAtexJobStep) when the
// data is at least 4 bytes and begins with "ATEX"; else 0 without a call.
struct ImgAtexJobState;
int GrImageRebuildAtexMips(uint32_t bytes, const void* data, TArray<uint8_t>* out,
                           ImgAtexJobState** job);
