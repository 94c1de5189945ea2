// Level sizes and image memory.
//
// An image is a chain of mip levels in one pixel format: level 0 has the
// image's dimensions, level i the dimensions shifted right by i, at least 1
// on each axis. The whole image lives in one allocation, the image memory
// block, laid out as:
//   1. the level pointer table: levelSlots pointers, entry i pointing at
//      level i for i < levels and null after the last level (the table ends
//      at its first null entry; there is no count). levelSlots =
//      max(levels + 5, 12), fixed when the block is made; the table's
//      address is the allocation's address;
//   2. for a paletted format, when asked for: the 1024-byte palette (256
//      ARGB 8888 entries);
//   3. the levels, smallest first, each starting at the next offset that is
//      a multiple of 4.
// Keeping the largest level last lets a chain gain or lose levels at the
// large end by resizing the block where it lies. Whoever holds the table owns
// the image and frees it with one MemFree.
//
// A cube image is one allocation holding six face pointers and then six face
// areas, each laid out like a plain block without palette.
//
// Sizes are computed in 64 bits. A block that cannot be allocated in one
// piece (MAX_ALLOC and above) is a caller's error: callers that take
// dimensions from files check them first with ImgMemCheckLimits.
//
// Dimensions are passed by reference; a `levels` argument of 0 means the
// full chain, and a larger count than the full chain is cut to it. Pure
// functions and allocations only: any thread may call.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

// The largest side of an image a file may describe, and the most bytes its
// full mip chain (all faces of a cube) may take. File readers refuse larger
// images before they allocate anything.
constexpr uint32_t IMG_MAX_SIDE = 16384;
constexpr uint64_t IMG_MAX_CHAIN_BYTES = 256u << 20;

// The palette of a paletted image block.
constexpr uint32_t IMG_PALETTE_BYTES = 1024;

// The number of levels of a full chain: the larger side rounded to the
// nearest power of two 2^h (1.5 x 2^h and above rounding up), plus one.
// Both sides must be non-zero ("dims.x", "dims.y").
uint32_t ImgCalcLevelCount(const Coord2u& dims);

// Bytes of level `level` of an image whose level 0 is `dims`: the level's
// sides rounded up to the block size, times bitCount / 8. The block sides
// must be powers of two ("multiple", "MathIsPow2(multiple)"); a result that
// does not fit in 64 bits is a caller's error.
uint64_t ImgCalcLevelSize(uint32_t bitCount, const Coord2u& blockSize, const Coord2u& dims,
                          uint32_t level);
uint64_t ImgCalcFormatLevelSize(uint32_t format, const Coord2u& dims, uint32_t level);

// Bytes of the block ImgMemAlloc makes for these arguments (the palette
// counts only for a paletted format).
uint64_t ImgMemCalcSize(uint32_t format, const Coord2u& dims, uint32_t levels, bool palette);

// Whether a file may describe an image of this format and size: both sides
// from 1 to IMG_MAX_SIDE, and `faces` full chains (1, or 6 for a cube) of at
// most IMG_MAX_CHAIN_BYTES together. The caller logs a refusal with the file
// it came from.
bool ImgMemCheckLimits(uint32_t format, const Coord2u& dims, uint32_t faces);

// A new plain block of `levels` levels (the pixels are not cleared). For a
// paletted format *palette receives the block's palette when palette is
// non-null; for any other format it is set to null and no palette is
// reserved. Asserts "format < GR_FORMATS".
void** ImgMemAlloc(uint32_t format, const Coord2u& dims, uint32_t levels, uint32_t** palette);

// The same by bit count and block size; the palette is reserved whenever
// `palette` is non-null.
void** ImgMemAllocLevels(uint32_t bitCount, const Coord2u& blockSize, const Coord2u& dims,
                         uint32_t levels, uint32_t** palette);

// A new cube block: the returned array holds the six faces' level pointer
// tables. Never paletted ("!(ImgFmtClassify(format) & IMG_FMT_PALETTED)").
void*** ImgMemAllocBits(uint32_t format, const Coord2u& dims, uint32_t levels);
void*** ImgMemAllocCubeLevels(uint32_t bitCount, const Coord2u& blockSize, const Coord2u& dims,
                              uint32_t levels);

// Makes a plain block without palette hold `levels` levels of an image whose
// level 0 is now `dims`; returns the block's table, which may have moved (the
// caller replaces its pointer; the old one is then freed). Levels that stay
// keep their contents; levels gained at the large end are not filled. Used
// with the dims doubled and one level more to add a largest level, and with
// the dims halved and one level fewer to drop it.
void** ImgMemResizeLevels(void** table, uint32_t bitCount, const Coord2u& blockSize,
                          const Coord2u& dims, uint32_t levels);
void** ImgMemRemoveLevels(void** table, uint32_t format, const Coord2u& dims, uint32_t levels);

// Whether `table` is a block with exactly the layout ImgMemAlloc makes for
// these arguments (with palette space when the format is paletted and
// hasPalette is set): a usable size from the computed size to 4096 bytes
// more, every level pointer at its offset and the entries after the last
// level null. A null table gives false. For blocks that callers allocated
// themselves, before the graphics layer takes them over.
bool ImgMemValidate(void* const* table, uint32_t format, const Coord2u& dims, uint32_t levels,
                    bool hasPalette);
bool ImgMemValidateCube(void** const* faces, uint32_t format, const Coord2u& dims,
                        uint32_t levels);
bool ImgMemValidateCubeLevels(void** const* faces, uint32_t bitCount, const Coord2u& blockSize,
                              const Coord2u& dims, uint32_t levels);
