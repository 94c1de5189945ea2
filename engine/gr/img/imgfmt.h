// Pixel formats: the 23 engine pixel formats, the constant table that
// describes each, the conversion of one packed colour value between two
// formats and the search for a format by its channel masks.
//
// Pixels of uncompressed formats are little-endian words whose channels are
// packed from bit 0 upwards in the order blue, green, red, alpha; luminance
// formats keep their luminance in the red position. Compressed formats are
// stored as 4 x 4 blocks (8 bytes a block at 4 bits per pixel, 16 at 8).
//
// Every query takes a format number below GR_FORMATS; anything else is a
// caller's error and a fatal assertion ("format < GR_FORMATS"). The tables
// are constant: every function is pure and any thread may call.
#pragma once

#include <cstdint>

// A pair of unsigned values: image dimensions in pixels, block sizes.
struct Coord2u {
    uint32_t x;
    uint32_t y;
};

// A rectangle of pixels (or blocks); x1 and y1 are exclusive.
struct Rect2u {
    uint32_t x0;
    uint32_t y0;
    uint32_t x1;
    uint32_t y1;
};

enum : uint32_t {
    GR_FORMAT_ARGB_8888 = 0,
    GR_FORMAT_XRGB_8888 = 1,
    GR_FORMAT_ARGB_4444 = 2,
    GR_FORMAT_ARGB_1555 = 3,
    GR_FORMAT_RGB_888   = 4,
    GR_FORMAT_RGB_565   = 5,
    GR_FORMAT_RGB_555   = 6,
    GR_FORMAT_R_32F     = 7,   // one float channel
    GR_FORMAT_AL_88     = 8,   // luminance low byte, alpha high byte
    GR_FORMAT_AL_44     = 9,   // luminance low nibble, alpha high nibble
    GR_FORMAT_AL_8      = 10,  // one byte that is both luminance and alpha
    GR_FORMAT_L_8       = 11,
    GR_FORMAT_A_8       = 12,
    GR_FORMAT_P_8       = 13,  // index into a 256-entry ARGB 8888 palette
    GR_FORMAT_VU_88     = 14,  // signed U low byte, signed V high byte
    GR_FORMAT_DXT1      = 15,
    GR_FORMAT_DXT2      = 16,
    GR_FORMAT_DXT3      = 17,
    GR_FORMAT_DXT4      = 18,
    GR_FORMAT_DXT5      = 19,
    GR_FORMAT_DXTA      = 20,
    GR_FORMAT_DXTL      = 21,
    GR_FORMAT_DXTN      = 22,
    // The number of formats, and the answer of a search that finds none.
    GR_FORMATS          = 23,
};

// The flag word of a format (ImgFmtClassify).
enum : uint32_t {
    IMG_FMT_COMPRESSED       = 0x1,    // stored in 4 x 4 blocks
    IMG_FMT_PACKED_COLOR     = 0x2,    // a packed word of colour and/or alpha at fixed masks
    IMG_FMT_PACKED_LUMINANCE = 0x4,    // a packed word with luminance in the red position
    IMG_FMT_PALETTED         = 0x8,    // one byte indexing a 256-entry ARGB 8888 palette
    IMG_FMT_COLOR            = 0x10,   // carries red, green and blue
    IMG_FMT_ALPHA            = 0x20,   // carries alpha
    IMG_FMT_ALPHA_1BIT       = 0x40,   // alpha is on or off
    IMG_FMT_ALPHA_GRADED     = 0x80,   // alpha has more than two levels
    IMG_FMT_LUMINANCE        = 0x100,  // carries luminance (R 32F: a single float channel)
    IMG_FMT_SWIZZLED         = 0x200,  // DXTN: red in the single-channel part of the block
    IMG_FMT_SIGNED           = 0x400,  // VU 88: two signed 8-bit components
};

// The channel masks of a format, in the order blue, green, red, alpha.
struct ImgFmtMasks {
    uint32_t blue;
    uint32_t green;
    uint32_t red;
    uint32_t alpha;
};

// The format's flag word (IMG_FMT_*).
uint32_t ImgFmtClassify(uint32_t format);

// Bits per pixel: 4, 8, 16, 24 or 32.
uint32_t ImgFmtGetBitCount(uint32_t format);

// The number of alpha bits the format is described with (P 8 and DXT1: 1).
uint32_t ImgFmtGetAlphaBits(uint32_t format);

// The channel masks: each channel's width as a mask at its bit position. AL 8
// answers {0, 0, 0xFF, 0xFF} (luminance and alpha share the byte), VU 88
// {0, 0xFF00, 0xFF, 0}; formats without packed channels (R 32F, P 8, the
// block formats) answer four zeros.
ImgFmtMasks ImgFmtGetMasks(uint32_t format);

// {4, 4} for compressed formats, {1, 1} for the others.
Coord2u ImgFmtGetBlockSize(uint32_t format);

// The display name ("ARGB 8888"), for diagnostics. Static storage.
const wchar_t* ImgFmtGetName(uint32_t format);

// Converts one packed pixel value of sourceFormat into destFormat. Both must
// be packed formats (IMG_FMT_PACKED_COLOR or IMG_FMT_PACKED_LUMINANCE; a
// fatal assertion otherwise). Channels are widened to 8 bits by bit
// replication and narrowed by rounding; a missing source channel reads as
// 255; colour into a luminance format becomes floor((r + g + b) / 3) and
// luminance into a colour format becomes grey. Bits above the destination's
// channels are 0.
uint32_t ImgFmtConvertColor(uint32_t destFormat, uint32_t sourceFormat, uint32_t value);

// The first format in number order that is packed colour (luminance false) or
// packed luminance (luminance true) and whose ImgFmtGetMasks equals all four
// masks; GR_FORMATS when none is. Bit counts are not compared: the masks of
// RGB 888 find XRGB 8888.
uint32_t ImgFmtFindByMasks(const ImgFmtMasks& masks, bool luminance);
