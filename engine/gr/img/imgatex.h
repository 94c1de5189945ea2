// ATEX and ATTX texture files: the engine's own store of block-compressed
// textures, and the job that rebuilds the full mip chain of a one-level file.
//
// A file is a 12-byte header (magic "ATEX" or "ATTX", the block format's
// FourCC, u16 width and height of level 0) and then one level record per
// level, level 0 first. A record is its u32 length (head included), u32
// flags naming the coded passes it holds, a bit stream of those passes and
// the raw block parts that no pass supplied: all remaining first (alpha)
// parts, then all endpoint words, then all index words. The passes replace
// trivial blocks (fully transparent DXT1 blocks, alpha blocks of one value,
// colour blocks of one colour) by run-length coded bits. ATTX also leaves
// out the tile borders of a 256 x 256 DXT2 or DXT3 level 0, which the reader
// rebuilds as mirror images of their inner neighbours.
//
// The file bytes are outside input: the probe checks the whole record chain
// and the image size (ImgMemCheckLimits) and refuses a damaged file with a
// log line; the decoder then reads nothing outside the data. The writer's
// arguments are the caller's (fatal assertions). No state: any thread may
// call for its own images.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

constexpr uint32_t ATEX_MAGIC = 0x58455441;  // "ATEX"
constexpr uint32_t ATTX_MAGIC = 0x58545441;  // "ATTX"

// The coded passes a level record holds.
enum : uint32_t {
    ATEX_FLAG_CLEAR_BLOCKS    = 0x1,   // DXT1 blocks whose every pixel is transparent
    ATEX_FLAG_EXPLICIT_ALPHA  = 0x2,   // DXT2, DXT3 alpha blocks of one value
    ATEX_FLAG_INTERP_ALPHA    = 0x4,   // DXT4, DXT5, DXTA, DXTL alpha blocks of one value
    ATEX_FLAG_SOLID_COLOR     = 0x8,   // colour blocks of one colour
    ATEX_FLAG_TERRAIN_BORDERS = 0x10,  // tile borders left out (ATTX, 256 x 256 DXT2 or DXT3)
    ATEX_FLAGS_LIMIT          = 0x20,  // flags of this value and above are invalid
};

struct AtexHeader {
    uint32_t magic;   // ATEX_MAGIC or ATTX_MAGIC
    uint32_t fourCC;  // "DXT1" .. "DXT5", "DXTA", "DXTL", "DXTN"
    uint16_t width;   // level 0
    uint16_t height;
};
static_assert(sizeof(AtexHeader) == 12, "ATEX header layout");

struct AtexLevel {
    uint32_t bytes;  // the whole record, these 8 bytes included; more than 8
    uint32_t flags;  // ATEX_FLAG_*
};
static_assert(sizeof(AtexLevel) == 8, "ATEX level record layout");

// Recognises an ATEX or ATTX file: the block format, the level-0 dims and the
// number of level records (records beyond a full chain are ignored). A file
// of another kind is refused silently (the next reader's turn); a damaged
// record chain, a zero side or an image over the library's size limit is
// refused with a log line.
bool ImgAtexProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                  uint32_t* levels);

// Fills `levels` levels of levelBits (image memory of the probe's format and
// dims, e.g. ImgMemAlloc with the full chain) from a file the probe accepted
// with at least that many levels. palette must be null ("!palette").
// Damaged passes give damaged blocks, never a read outside the data.
void ImgAtexDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                   uint32_t levels, void* const* levelBits, const uint32_t* palette);

// Appends the file of `levels` levels of a block-format image to out. magic
// is ATEX_MAGIC or ATTX_MAGIC. Returns 0 with out unchanged when the format
// is not a block format, a side is 65536 or more, or levels is 0; else 1.
// Every pixel reads back as it was; the words of a block that a pass
// supplied come back as that pass's canonical block (the clear block, an
// alpha block of one value, the solid block of one colour).
int ImgAtexEncode(void* const* levelBits, uint32_t format, const Coord2u& dims, uint32_t levels,
                  uint32_t magic, TArray<uint8_t>* out);

// The writers of the "atex" and "attx" extensions: ImgAtexEncode with their
// magic; the palette is ignored.
int ImgAtexWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                 const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out);
int ImgAttxWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                 const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out);

// The mip rebuilding job: turns an ATEX or ATTX file that supplies level 0
// (or a DXTN file with any number of levels) into an ATEX file in out with
// the full chain, the missing levels scaled down (sharpness 1.0) in ARGB 8888
// and compressed back into the block format.
//
// With jobPtr null the whole job runs in this call. Otherwise *jobPtr (null
// at the start) holds the job between calls and each call does one step:
// decoding, the working copy, one scaled level, one compressed level, and
// last the encoding. A step that leaves work returns 1; the last returns the
// encoder's result and sets *jobPtr to null. A file that is not accepted (or
// holds more than one level of another format) ends the job with 0 and a log
// line. The job owns its state and frees it when it ends.
struct ImgAtexJobState;
int ImgAtexJobStep(uint32_t bytes, const void* data, TArray<uint8_t>* out,
                   ImgAtexJobState** jobPtr);
