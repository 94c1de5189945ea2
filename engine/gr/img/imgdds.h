// DDS files: the magic "DDS ", a 124-byte surface description with its
// 32-byte pixel format, then every level's pixels back to back (a cube map:
// face 0's levels, then face 1's, up to face 5). Pixel data is copied level
// by level in the library's own layout (ImgCalcLevelSize); nothing is
// converted.
//
// The reader takes the block formats by FourCC, VU 88 bump maps, and every
// packed format that the channel masks and the bit count identify. The file
// bytes are outside input: the probe bounds everything the decoders read
// (offsets in 64 bits) and applies the library's size limit
// (ImgMemCheckLimits), refusing a damaged "DDS " file with a log line. The
// writer stores any non-paletted format with all its levels. No state: any
// thread may call for its own images.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

constexpr uint32_t DDS_MAGIC = 0x20534444;  // "DDS "

// The surface kinds the probe reports.
enum : uint32_t {
    IMG_DDS_PLAIN  = 0,
    IMG_DDS_VOLUME = 1,  // the first levels of data are read as a 2-D image
    IMG_DDS_CUBE   = 2,  // six faces; ImgDdsDecodeFaces reads them all
};

// Header flags, pixel format flags and caps the reader and writer use.
enum : uint32_t {
    DDSD_CAPS          = 0x1,
    DDSD_HEIGHT        = 0x2,
    DDSD_WIDTH         = 0x4,
    DDSD_PITCH         = 0x8,
    DDSD_PIXELFORMAT   = 0x1000,
    DDSD_MIPMAPCOUNT   = 0x20000,
    DDSD_LINEARSIZE    = 0x80000,
    DDPF_ALPHAPIXELS   = 0x1,
    DDPF_ALPHA         = 0x2,
    DDPF_FOURCC        = 0x4,
    DDPF_RGB           = 0x40,
    DDPF_LUMINANCE     = 0x20000,
    DDPF_BUMPDUDV      = 0x80000,
    DDSCAPS_COMPLEX    = 0x8,
    DDSCAPS_TEXTURE    = 0x1000,
    DDSCAPS_MIPMAP     = 0x400000,
    DDSCAPS2_CUBEMAP   = 0x200,
    DDSCAPS2_ALL_FACES = 0xFC00,
    DDSCAPS2_VOLUME    = 0x200000,
};

struct DdsPixelFormat {
    uint32_t size;  // 32
    uint32_t flags;
    uint32_t fourCC;
    uint32_t bitCount;
    uint32_t redMask;  // or luminance, or U
    uint32_t greenMask;  // or V
    uint32_t blueMask;
    uint32_t alphaMask;
};
static_assert(sizeof(DdsPixelFormat) == 32, "DDS pixel format layout");

// The file's first 128 bytes: the magic and the surface description.
struct DdsHeader {
    uint32_t magic;
    uint32_t size;  // 124 (120 is read too)
    uint32_t flags;
    uint32_t height;
    uint32_t width;
    uint32_t pitchOrLinearSize;
    uint32_t depth;
    uint32_t mipMapCount;
    uint32_t reserved1[11];
    DdsPixelFormat pixelFormat;
    uint32_t caps;
    uint32_t caps2;
    uint32_t caps3;
    uint32_t caps4;
    uint32_t reserved2;
};
static_assert(sizeof(DdsHeader) == 128, "DDS header layout");

// Recognises a DDS file this reader takes: its format, level-0 dims, the
// number of whole levels present (of every face, for a cube map; at most the
// full chain) and its kind. Anything else is refused, silently when the data
// does not start with the magic, else with a log line.
bool ImgDdsProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                 uint32_t* levels, uint32_t* kind);

// Copies `levels` levels (at most the probe's count) of the first surface
// into levelBits, image memory of the probe's format and dims. palette must
// be null ("!palette").
void ImgDdsDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                  uint32_t levels, void* const* levelBits, const uint32_t* palette);

// Copies six faces of `levels` levels each into the faces of a cube image
// (ImgMemAllocBits); only for a file the probe reported as IMG_DDS_CUBE.
void ImgDdsDecodeFaces(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                       uint32_t levels, void** const* faceLevelBits);

// Appends a DDS file of `levels` levels to out. Returns 0 for a paletted
// format (nothing written), else 1. The palette is not used.
int ImgDdsWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out);
