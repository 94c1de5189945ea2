// The blending converters of the uncompressed formats: each format over
// itself, and ARGB 8888 over each packed format.
#include "engine/gr/img/img_int.h"
#include "engine/gr/img/imgconv_int.h"

using namespace imgconv;

const int g_imgBlendAnchor = 0;

namespace {

// ARGB 8888 words blended as they are: the top byte is the alpha even for
// XRGB 8888, whose blends keep the larger of the two top bytes.
struct RuleBlendWords {
    static constexpr uint32_t DEST_BYTES = 4;
    static constexpr uint32_t SOURCE_BYTES = 4;
    static void Pixel(uint8_t* d, const uint8_t* s, const Palettes&) {
        Store32(d, BlendArgb(Load32(s), Load32(d)));
    }
};

// One alpha bit: a source pixel with it set replaces the destination.
struct RuleBlendArgb1555 {
    static constexpr uint32_t DEST_BYTES = 2;
    static constexpr uint32_t SOURCE_BYTES = 2;
    static void Pixel(uint8_t* d, const uint8_t* s, const Palettes&) {
        if (s[1] & 0x80) {
            d[0] = s[0];
            d[1] = s[1];
        }
    }
};

// Luminance over luminance. The blend of two greys is a grey whose
// luminance is its value, so only the one channel is blended.
struct RuleBlendAl88 {
    static constexpr uint32_t DEST_BYTES = 2;
    static constexpr uint32_t SOURCE_BYTES = 2;
    static void Pixel(uint8_t* d, const uint8_t* s, const Palettes&) {
        d[0] = (uint8_t)ImgAlphaBlend(ImgAlphaBlendWeight(s[1]), s[0], d[0]);
        d[1] = s[1] > d[1] ? s[1] : d[1];
    }
};

// Palette colours do not mix: an opaque source colour replaces the
// destination's, and the chosen colour is looked up in the destination's
// palette again.
struct RuleBlendP8 {
    static constexpr uint32_t DEST_BYTES = 1;
    static constexpr uint32_t SOURCE_BYTES = 1;
    static void Pixel(uint8_t* d, const uint8_t* s, const Palettes& pal) {
        const uint32_t source = pal.source[s[0]];
        const uint32_t colour = Alpha(source) >= 128 ? source : pal.dest[d[0]];
        d[0] = ImgPalLookup(pal.destInverse, colour);
    }
};

template <class F>
using TBlendSelf = TPixelConverter<RuleBlend<F, F>>;
template <class F>
using TBlendArgb = TPixelConverter<RuleBlend<F, FmtArgb8888>>;

// Each format over itself.
TPixelConverter<RuleBlendWords> s_blendArgb8888(GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_8888, GR_BLT_BLEND);
TPixelConverter<RuleBlendWords> s_blendXrgb8888(GR_FORMAT_XRGB_8888, GR_FORMAT_XRGB_8888, GR_BLT_BLEND);
TBlendSelf<FmtArgb4444> s_blendArgb4444(GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_4444, GR_BLT_BLEND);
TPixelConverter<RuleBlendArgb1555> s_blendArgb1555(GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_1555, GR_BLT_BLEND);
TPixelConverter<RuleBlendAl88> s_blendAl88(GR_FORMAT_AL_88, GR_FORMAT_AL_88, GR_BLT_BLEND);
TBlendSelf<FmtAl44> s_blendAl44(GR_FORMAT_AL_44, GR_FORMAT_AL_44, GR_BLT_BLEND);
TBlendSelf<FmtAl8> s_blendAl8(GR_FORMAT_AL_8, GR_FORMAT_AL_8, GR_BLT_BLEND);
TBlendSelf<FmtA8> s_blendA8(GR_FORMAT_A_8, GR_FORMAT_A_8, GR_BLT_BLEND);
TPixelConverter<RuleBlendP8> s_blendP8(GR_FORMAT_P_8, GR_FORMAT_P_8, GR_BLT_BLEND);

// ARGB 8888 over each packed format.
TPixelConverter<RuleBlendWords> s_blendXrgb8888FromArgb(GR_FORMAT_XRGB_8888, GR_FORMAT_ARGB_8888, GR_BLT_BLEND);
TBlendArgb<FmtArgb4444> s_blendArgb4444FromArgb(GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_8888, GR_BLT_BLEND);
TBlendArgb<FmtArgb1555> s_blendArgb1555FromArgb(GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_8888, GR_BLT_BLEND);
TBlendArgb<FmtRgb888> s_blendRgb888FromArgb(GR_FORMAT_RGB_888, GR_FORMAT_ARGB_8888, GR_BLT_BLEND);
TBlendArgb<FmtRgb565> s_blendRgb565FromArgb(GR_FORMAT_RGB_565, GR_FORMAT_ARGB_8888, GR_BLT_BLEND);
TBlendArgb<FmtRgb555> s_blendRgb555FromArgb(GR_FORMAT_RGB_555, GR_FORMAT_ARGB_8888, GR_BLT_BLEND);
TBlendArgb<FmtAl88> s_blendAl88FromArgb(GR_FORMAT_AL_88, GR_FORMAT_ARGB_8888, GR_BLT_BLEND);
TBlendArgb<FmtAl44> s_blendAl44FromArgb(GR_FORMAT_AL_44, GR_FORMAT_ARGB_8888, GR_BLT_BLEND);
TBlendArgb<FmtAl8> s_blendAl8FromArgb(GR_FORMAT_AL_8, GR_FORMAT_ARGB_8888, GR_BLT_BLEND);
TBlendArgb<FmtL8> s_blendL8FromArgb(GR_FORMAT_L_8, GR_FORMAT_ARGB_8888, GR_BLT_BLEND);
TBlendArgb<FmtA8> s_blendA8FromArgb(GR_FORMAT_A_8, GR_FORMAT_ARGB_8888, GR_BLT_BLEND);
TBlendArgb<FmtP8> s_blendP8FromArgb(GR_FORMAT_P_8, GR_FORMAT_ARGB_8888, GR_BLT_BLEND);

}  // namespace
