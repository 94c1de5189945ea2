// The copiers, and the converters that unpack into ARGB 8888, pack from it,
// or go directly between two uncompressed formats.
#include "base/rtl/mem.h"
#include "engine/gr/img/img_int.h"
#include "engine/gr/img/imgconv_int.h"

using namespace imgconv;

const int g_imgConvertAnchor = 0;

namespace {

// A same-format copy of pixels of `bytes` bytes, or of 4 x 4 blocks of
// `bytes` bytes. Rows that follow each other without a gap on both sides
// move in one copy.
class CImgCopier final : public CImgBltConverter {
public:
    // Passes one format to the base as both destination and source. `bytes` counts a pixel when
    // `blocks` is false and a whole 4 x 4 block when it is true, so the two arguments must be
    // chosen together.
    CImgCopier(uint32_t format, uint32_t flags, uint32_t bytes, bool blocks)
        : CImgBltConverter(format, format, flags), m_bytes(bytes), m_blocks(blocks) {}

    // The unnamed parameters are ignored because the bytes move unchanged: a P 8 pixel keeps its
    // index whatever else is passed. Both pitches are in bytes, while dims stays in pixels even
    // for block formats.
    void Convert(void* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch,
                 const void* sourceBits, const uint32_t*, uint32_t sourcePitch,
                 Coord2u dims) const override {
        // Rounds up so that a partly covered block is copied whole: 10 pixels of DXT1 are (10 + 3)
        // / 4 = 3 blocks, 24 bytes. The cast makes the product a size_t.
        const size_t rowBytes = (size_t)(m_blocks ? (dims.x + 3) / 4 : dims.x) * m_bytes;
        // For block formats a row is a row of blocks, so the pitches step over four pixel rows at
        // once. A height of 10 gives 3 rows.
        const uint32_t rows = m_blocks ? (dims.y + 3) / 4 : dims.y;
        uint8_t* d = static_cast<uint8_t*>(destBits);
        const uint8_t* s = static_cast<const uint8_t*>(sourceBits);
        // Both pitches must equal the row size. With a gap on either side a single copy would
        // carry padding along as pixels and shift the later rows.
        if (destPitch == rowBytes && sourcePitch == rowBytes) {
            MemCopy(d, s, rowBytes * rows);
            return;
        }
        // Copies rowBytes per row, not the pitch, so padding in the destination keeps its old
        // contents.
        for (uint32_t y = 0; y < rows; ++y, d += destPitch, s += sourcePitch)
            MemCopy(d, s, rowBytes);
    }

private:
    // The unit that rowBytes is counted in: RGB 888 has 3 per pixel, DXT1 has 8 per block.
    uint32_t m_bytes;
    // Selects whether dims is divided into blocks of 4 before it is multiplied by m_bytes.
    bool m_blocks;
};

// D is the destination and S the source, the same order as the constructor's formats. The types
// choose the pixel code and the constructor receives the format numbers separately, so a new line
// must name the same pair in both places.
template <class D, class S>
using TConvert = TPixelConverter<RuleConvert<D, S>>;

// Same-format copies with flags 0.
CImgCopier s_copyArgb8888(GR_FORMAT_ARGB_8888, 0, 4, false);
CImgCopier s_copyXrgb8888(GR_FORMAT_XRGB_8888, 0, 4, false);
CImgCopier s_copyArgb4444(GR_FORMAT_ARGB_4444, 0, 2, false);
CImgCopier s_copyArgb1555(GR_FORMAT_ARGB_1555, 0, 2, false);
// Three bytes with no filler: a row of 5 pixels is 15 bytes, and any alignment padding has to come
// in through the pitches.
CImgCopier s_copyRgb888(GR_FORMAT_RGB_888, 0, 3, false);
CImgCopier s_copyRgb565(GR_FORMAT_RGB_565, 0, 2, false);
CImgCopier s_copyRgb555(GR_FORMAT_RGB_555, 0, 2, false);
CImgCopier s_copyR32F(GR_FORMAT_R_32F, 0, 4, false);
CImgCopier s_copyAl88(GR_FORMAT_AL_88, 0, 2, false);
CImgCopier s_copyAl44(GR_FORMAT_AL_44, 0, 1, false);
CImgCopier s_copyAl8(GR_FORMAT_AL_8, 0, 1, false);
CImgCopier s_copyL8(GR_FORMAT_L_8, 0, 1, false);
CImgCopier s_copyA8(GR_FORMAT_A_8, 0, 1, false);
// Copies the indices alone; palette entries are not touched.
CImgCopier s_copyP8(GR_FORMAT_P_8, 0, 1, false);
CImgCopier s_copyVu88(GR_FORMAT_VU_88, 0, 2, false);
// From here on the size is per block. A 64 pixel wide DXT1 row is 16 blocks of 8 bytes, 128 in
// all.
CImgCopier s_copyDxt1(GR_FORMAT_DXT1, 0, 8, true);
CImgCopier s_copyDxt2(GR_FORMAT_DXT2, 0, 16, true);
CImgCopier s_copyDxt3(GR_FORMAT_DXT3, 0, 16, true);
CImgCopier s_copyDxt4(GR_FORMAT_DXT4, 0, 16, true);
CImgCopier s_copyDxt5(GR_FORMAT_DXT5, 0, 16, true);
CImgCopier s_copyDxta(GR_FORMAT_DXTA, 0, 8, true);
CImgCopier s_copyDxtl(GR_FORMAT_DXTL, 0, 16, true);
CImgCopier s_copyDxtn(GR_FORMAT_DXTN, 0, 16, true);

// Formats without alpha: a blend is a copy.
CImgCopier s_blendCopyRgb888(GR_FORMAT_RGB_888, GR_BLT_BLEND, 3, false);
// Differs from s_copyRgb565 in the flags alone: Convert does not look at them, so the same bytes
// move.
CImgCopier s_blendCopyRgb565(GR_FORMAT_RGB_565, GR_BLT_BLEND, 2, false);
CImgCopier s_blendCopyRgb555(GR_FORMAT_RGB_555, GR_BLT_BLEND, 2, false);
CImgCopier s_blendCopyL8(GR_FORMAT_L_8, GR_BLT_BLEND, 1, false);
CImgCopier s_blendCopyVu88(GR_FORMAT_VU_88, GR_BLT_BLEND, 2, false);
CImgCopier s_blendCopyDxta(GR_FORMAT_DXTA, GR_BLT_BLEND, 8, true);
CImgCopier s_blendCopyDxtl(GR_FORMAT_DXTL, GR_BLT_BLEND, 16, true);

// Unpacking into ARGB 8888.
TConvert<FmtArgb8888, FmtXrgb8888> s_unpackXrgb8888(GR_FORMAT_ARGB_8888, GR_FORMAT_XRGB_8888, 0);
TConvert<FmtArgb8888, FmtArgb4444> s_unpackArgb4444(GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_4444, 0);
TConvert<FmtArgb8888, FmtArgb1555> s_unpackArgb1555(GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_1555, 0);
TConvert<FmtArgb8888, FmtRgb888> s_unpackRgb888(GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_888, 0);
TConvert<FmtArgb8888, FmtRgb565> s_unpackRgb565(GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_565, 0);
TConvert<FmtArgb8888, FmtRgb555> s_unpackRgb555(GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_555, 0);
TConvert<FmtArgb8888, FmtR32F> s_unpackR32F(GR_FORMAT_ARGB_8888, GR_FORMAT_R_32F, 0);
TConvert<FmtArgb8888, FmtAl88> s_unpackAl88(GR_FORMAT_ARGB_8888, GR_FORMAT_AL_88, 0);
TConvert<FmtArgb8888, FmtAl44> s_unpackAl44(GR_FORMAT_ARGB_8888, GR_FORMAT_AL_44, 0);
TConvert<FmtArgb8888, FmtAl8> s_unpackAl8(GR_FORMAT_ARGB_8888, GR_FORMAT_AL_8, 0);
TConvert<FmtArgb8888, FmtL8> s_unpackL8(GR_FORMAT_ARGB_8888, GR_FORMAT_L_8, 0);
TConvert<FmtArgb8888, FmtA8> s_unpackA8(GR_FORMAT_ARGB_8888, GR_FORMAT_A_8, 0);
TConvert<FmtArgb8888, FmtP8> s_unpackP8(GR_FORMAT_ARGB_8888, GR_FORMAT_P_8, 0);
TConvert<FmtArgb8888, FmtVu88> s_unpackVu88(GR_FORMAT_ARGB_8888, GR_FORMAT_VU_88, 0);

// Packing from ARGB 8888.
TConvert<FmtXrgb8888, FmtArgb8888> s_packXrgb8888(GR_FORMAT_XRGB_8888, GR_FORMAT_ARGB_8888, 0);
// The mirror of s_unpackArgb4444, with the two formats swapped. Going from 8 bits to 4 per channel
// loses detail, so packing and then unpacking need not give back the first pixels.
TConvert<FmtArgb4444, FmtArgb8888> s_packArgb4444(GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_8888, 0);
TConvert<FmtArgb1555, FmtArgb8888> s_packArgb1555(GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_8888, 0);
TConvert<FmtRgb888, FmtArgb8888> s_packRgb888(GR_FORMAT_RGB_888, GR_FORMAT_ARGB_8888, 0);
TConvert<FmtRgb565, FmtArgb8888> s_packRgb565(GR_FORMAT_RGB_565, GR_FORMAT_ARGB_8888, 0);
TConvert<FmtRgb555, FmtArgb8888> s_packRgb555(GR_FORMAT_RGB_555, GR_FORMAT_ARGB_8888, 0);
TConvert<FmtAl88, FmtArgb8888> s_packAl88(GR_FORMAT_AL_88, GR_FORMAT_ARGB_8888, 0);
TConvert<FmtAl44, FmtArgb8888> s_packAl44(GR_FORMAT_AL_44, GR_FORMAT_ARGB_8888, 0);
TConvert<FmtAl8, FmtArgb8888> s_packAl8(GR_FORMAT_AL_8, GR_FORMAT_ARGB_8888, 0);
TConvert<FmtL8, FmtArgb8888> s_packL8(GR_FORMAT_L_8, GR_FORMAT_ARGB_8888, 0);
TConvert<FmtA8, FmtArgb8888> s_packA8(GR_FORMAT_A_8, GR_FORMAT_ARGB_8888, 0);
TConvert<FmtP8, FmtArgb8888> s_packP8(GR_FORMAT_P_8, GR_FORMAT_ARGB_8888, 0);
TConvert<FmtVu88, FmtArgb8888> s_packVu88(GR_FORMAT_VU_88, GR_FORMAT_ARGB_8888, 0);

// Direct conversions between two other formats.
TConvert<FmtRgb888, FmtP8> s_rgb888FromP8(GR_FORMAT_RGB_888, GR_FORMAT_P_8, 0);
// Covers one direction of one pair; there is no matching L 8 from RGB 565 object in this group.
TConvert<FmtRgb565, FmtL8> s_rgb565FromL8(GR_FORMAT_RGB_565, GR_FORMAT_L_8, 0);
TConvert<FmtArgb4444, FmtA8> s_argb4444FromA8(GR_FORMAT_ARGB_4444, GR_FORMAT_A_8, 0);

}  // namespace
