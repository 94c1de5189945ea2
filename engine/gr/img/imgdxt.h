// The block formats DXT1 to DXT5, DXTA, DXTL and DXTN: decoding a 4 x 4
// block into 16 ARGB 8888 pixels and encoding 16 pixels into a block.
//
// Layouts (little-endian): a colour block is two RGB 5:6:5 endpoints and a
// 32-bit index word (pixel i = 4 x row + column in bits 2i..2i+1); an
// explicit alpha block is two 32-bit words of 4-bit alphas (pixels 0-7, then
// 8-15); an interpolated alpha block is the endpoint bytes a0 and a1 and 16
// 3-bit codes in the 48 bits after them. 16-byte formats hold the alpha block
// first. The library's own rules, which its blocks are decoded with again:
//   - a colour block whose endpoint 0 is not above endpoint 1 has three
//     colours in every format (not only in DXT1): entries 2 and 3 are the
//     rounded-up average, and in DXT1 entry 3 is that average with alpha 0;
//   - the thirds of the four-colour case are rounded: (2 c0 + c1 + 1) / 3.
// DXT2 and DXT4 store the colour multiplied by the alpha, DXTL the colour at
// full brightness with its brightness in the alpha block, DXTA only an alpha
// block, and DXTN a normal map with its x component (red) in the alpha block.
//
// Pure functions of their arguments and constant tables: any thread may call.
#pragma once

#include <cstdint>

// How a block stores its alpha.
enum : uint32_t {
    IMG_DXT_ALPHA_NONE     = 0,  // encoder only: an opaque colour block
    IMG_DXT_ALPHA_PUNCH    = 1,  // DXT1: the three-colour block's entry 3 is transparent
    IMG_DXT_ALPHA_EXPLICIT = 2,  // DXT2, DXT3: 4 bits a pixel
    IMG_DXT_ALPHA_INTERP   = 3,  // DXT4, DXT5, DXTA, DXTL, DXTN: interpolated
};

// What its colour block means.
enum : uint32_t {
    IMG_DXT_COLOR_PLAIN         = 0,
    IMG_DXT_COLOR_PREMULTIPLIED = 1,  // colour times alpha (DXT2, DXT4)
    IMG_DXT_COLOR_LUMINANCE     = 2,  // colour at full brightness, brightness as alpha (DXTL)
    IMG_DXT_COLOR_NONE          = 3,  // no colour block (DXTA)
};

// The pair of a block format (GR_FORMAT_DXT1 .. GR_FORMAT_DXTN); DXTN reads
// as DXT5. A fatal assertion for other formats.
struct ImgDxtEncoding {
    uint32_t alphaEnc;
    uint32_t colorMode;
};
ImgDxtEncoding ImgDxtGetEncoding(uint32_t format);

// Decodes one block into 16 ARGB 8888 pixels. The colour block is at the
// block start for IMG_DXT_ALPHA_PUNCH and after the 8-byte alpha block
// otherwise; with IMG_DXT_COLOR_NONE it is not read and red, green and blue
// are 0. Premultiplied colour is divided by the alpha again (alpha 0 keeps
// it); luminance blocks give the colour scaled by the brightness, alpha 255.
// alphaEnc must be 1, 2 or 3 (fatal assertion otherwise).
void ImgDxtDecodeBlock(uint32_t pixels[16], const void* block, uint32_t alphaEnc,
                       uint32_t colorMode);

// The four palette colours of a colour block as ARGB 8888; entry 3 of a
// three-colour block has alpha 0 when `punch`, 255 otherwise.
void ImgDxtColorPalette(uint32_t palette[4], const void* colorBlock, bool punch);

// The eight values of an interpolated alpha block with endpoints a0, a1.
void ImgDxtAlphaPalette(uint32_t values[8], uint32_t a0, uint32_t a1);

// Encodes 16 pixels (changed in place: pass a scratch copy) into out[0..3]:
// the two alpha words for IMG_DXT_ALPHA_EXPLICIT and IMG_DXT_ALPHA_INTERP,
// then, unless colorMode is IMG_DXT_COLOR_NONE, the endpoint word (endpoint
// 0 in the low half) and the index word. *outCount is the number of words.
// DXT1 pixels whose alpha is below 128 are transparent.
void ImgDxtEncodeBlock(uint32_t out[4], uint32_t* outCount, uint32_t pixels[16],
                       uint32_t alphaEnc, uint32_t colorMode);

// The colour block alone: *endpoints = endpoint 0 | endpoint 1 << 16 and the
// index word. Pixels whose alpha is below alphaThreshold are transparent
// (index 3 of a three-colour block); with 0 every pixel is opaque.
void ImgDxtEncodeColorBlock(uint32_t* endpoints, uint32_t* indices, const uint32_t pixels[16],
                            uint32_t alphaThreshold);

// The two alpha blocks from the pixels' alpha bytes, and their decoders,
// which replace the alpha bytes of 16 pixels and keep their colour.
void ImgDxtEncodeExplicitAlpha(uint32_t alphaBlock[2], const uint32_t pixels[16]);
void ImgDxtEncodeInterpAlpha(uint32_t alphaBlock[2], const uint32_t pixels[16]);
void ImgDxtDecodeExplicitAlpha(uint32_t pixels[16], const uint32_t alphaBlock[2]);
void ImgDxtDecodeInterpAlpha(uint32_t pixels[16], const uint32_t alphaBlock[2]);

// An interpolated alpha block of one value (0-255; fatal assertion beyond).
void ImgDxtSolidAlphaBlock(uint32_t alphaBlock[2], uint32_t alpha);

// A colour block whose 16 pixels show one colour (ARGB 8888, alpha ignored)
// as closely as two 5:6:5 endpoints and one shared index can. With
// allowThreeColor a colour half-way between two steps takes the average
// entry of a three-colour block (which DXT1 reads as opaque only at index 2).
void ImgPrecSolidColorBlock(uint32_t colorBlock[2], uint32_t argb, bool allowThreeColor);
