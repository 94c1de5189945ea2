// The blending converters into block formats (ARGB 8888 over blocks, block
// over block), the direct conversions between block formats, and the alpha
// copies between block images. Whole source blocks that are fully opaque or
// fully transparent are copied or skipped without decoding.
#include "base/os/oserr.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/img_int.h"
#include "engine/gr/img/imgdxt_int.h"

using namespace imgdxt;

const int g_imgDxtBlendAnchor = 0;

namespace {

// Alpha block tests of a source block.
bool ExplicitOpaque(const uint8_t* s) {
    return Load32(s) == 0xFFFFFFFF && Load32(s + 4) == 0xFFFFFFFF;
}
bool ExplicitTransparent(const uint8_t* s) {
    return Load32(s) == 0 && Load32(s + 4) == 0;
}
// The two 24-bit halves of an interpolated block's 48 code bits.
uint32_t CodesLow(const uint8_t* s) {
    return s[2] | s[3] << 8 | s[4] << 16;
}
uint32_t CodesHigh(const uint8_t* s) {
    return s[5] | s[6] << 8 | s[7] << 16;
}
bool InterpOpaque(const uint8_t* s) {
    const uint32_t lo = CodesLow(s), hi = CodesHigh(s);
    return (s[0] == 255 && lo == 0 && hi == 0) ||
           (s[0] <= s[1] && lo == 0xFFFFFF && hi == 0xFFFFFF);
}
bool InterpTransparent(const uint8_t* s) {
    const uint32_t lo = CodesLow(s), hi = CodesHigh(s);
    return (s[1] == 0 && lo == 0x249249 && hi == 0x249249) || (s[0] == 0 && lo == 0 && hi == 0);
}
bool SourceOpaque(const uint8_t* s, uint32_t format) {
    return ImgDxtGetEncoding(format).alphaEnc == IMG_DXT_ALPHA_EXPLICIT ? ExplicitOpaque(s)
                                                                        : InterpOpaque(s);
}
bool SourceTransparent(const uint8_t* s, uint32_t format) {
    return ImgDxtGetEncoding(format).alphaEnc == IMG_DXT_ALPHA_EXPLICIT ? ExplicitTransparent(s)
                                                                        : InterpTransparent(s);
}

bool FourColour(const uint8_t* colourBlock) {
    return Load16(colourBlock) > Load16(colourBlock + 2);
}

bool Premultiplied(uint32_t format) {
    return format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT4;
}

// Adds three 8-bit channels packed in the low 24 bits, each saturating at 255.
uint32_t AddSaturated(uint32_t a, uint32_t b) {
    ASSERT(!(a & ~0xffffff));
    ASSERT(!(b & ~0xffffff));
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t v = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
        out |= (v < 255 ? v : 255) << shift;
    }
    return out;
}

// The colour of source s over destination d with weight a4: straight, or a
// premultiplied source added to the weighted destination.
uint32_t BlendColour(uint32_t s, uint32_t d, uint32_t a4, bool premultiplied) {
    uint32_t scaled = 0;
    if (premultiplied) {
        for (uint32_t shift = 0; shift < 24; shift += 8)
            scaled |= g_alphaBlendTable[15 - a4][(d >> shift) & 0xFF] << shift;
        return AddSaturated(s & 0xFFFFFF, scaled);
    }
    for (uint32_t shift = 0; shift < 24; shift += 8)
        scaled |= ImgAlphaBlend(a4, (s >> shift) & 0xFF, (d >> shift) & 0xFF) << shift;
    return scaled;
}

uint32_t Max(uint32_t a, uint32_t b) {
    return a > b ? a : b;
}

// One pixel of a blend: flags 1 the larger alpha, 3 the destination's, 5
// the destination's colour with the larger alpha.
uint32_t BlendPixel(uint32_t s, uint32_t d, uint32_t flags, bool premultiplied) {
    const uint32_t sa = s >> 24, da = d >> 24;
    if (flags == (GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB))
        return Max(sa, da) << 24 | (d & 0xFFFFFF);
    const uint32_t colour = BlendColour(s, d, ImgAlphaBlendWeight(sa), premultiplied);
    const uint32_t alpha = flags & GR_BLT_PRESERVE_DEST_ALPHA ? da : Max(sa, da);
    return alpha << 24 | colour;
}

// (B) ARGB 8888 over block destinations: the pixels inside the image are
// blended, the others keep their decoded values.
void BlendArgbIntoBlocks(const Args& a) {
    ForEachGatheredBlock<FmtArgb8888>(a, [&](uint8_t* d, uint32_t* source, uint32_t inside) {
        uint32_t pixels[16];
        DecodeAs(pixels, d, a.destFormat);
        for (uint32_t i = 0; i < 16; ++i)
            if (inside & (1u << i))
                pixels[i] = BlendPixel(source[i], pixels[i], a.flags, false);
        EncodeAs(d, pixels, a.destFormat);
    });
}

// (C) Block over block.
void BlendBlocks(const Args& a) {
    const bool dxt1 = a.destFormat == GR_FORMAT_DXT1;
    const uint32_t sourceAlphaEnc = ImgDxtGetEncoding(a.sourceFormat).alphaEnc;
    const bool premultiplied = Premultiplied(a.sourceFormat);
    ForEachBlockPair(a, [&](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
        if (SourceTransparent(s, a.sourceFormat))
            return;
        if (SourceOpaque(s, a.sourceFormat)) {
            if (a.flags == GR_BLT_BLEND) {
                if (dxt1)
                    MemCopy(d, s + 8, 8);
                else
                    MemCopy(d, s, 16);
                return;
            }
            if (a.flags == (GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB)) {
                MemCopy(d, s, 8);
                return;
            }
            // Flags 3: the colour block; into DXT1 only over four colours.
            if (!dxt1) {
                MemCopy(d + 8, s + 8, 8);
                return;
            }
            if (FourColour(d)) {
                MemCopy(d, s + 8, 8);
                return;
            }
        }
        uint32_t source[16], dest[16];
        ImgDxtDecodeBlock(source, s, sourceAlphaEnc, IMG_DXT_COLOR_PLAIN);
        DecodeAs(dest, d, a.destFormat);
        for (uint32_t i = 0; i < 16; ++i)
            dest[i] = BlendPixel(source[i], dest[i], a.flags, premultiplied);
        EncodeAs(d, dest, a.destFormat);
    });
}

// (D) DXT5 from ARGB 4444, replacing (flags 0) or blended over (flags 1).
void Dxt5FromArgb4444(const Args& a) {
    ForEachGatheredBlock<FmtArgb4444>(a, [&](uint8_t* d, uint32_t* source, uint32_t inside) {
        if (a.flags & GR_BLT_BLEND) {
            uint32_t pixels[16];
            DecodeAs(pixels, d, GR_FORMAT_DXT5);
            for (uint32_t i = 0; i < 16; ++i)
                if (inside & (1u << i))
                    pixels[i] = BlendPixel(source[i], pixels[i], GR_BLT_BLEND, false);
            EncodeAs(d, pixels, GR_FORMAT_DXT5);
        } else {
            EncodeAs(d, source, GR_FORMAT_DXT5);
        }
    });
}

// DXT1 into DXT3: alpha 0 for the transparent pixels of a three-colour
// block, 15 for the others; the colour block as it is.
void Dxt3FromDxt1(const Args& a) {
    ForEachBlockPair(a, [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
        uint32_t alpha[2] = {0xFFFFFFFF, 0xFFFFFFFF};
        if (!FourColour(s)) {
            const uint32_t indices = Load32(s + 4);
            for (uint32_t i = 0; i < 16; ++i)
                if (((indices >> (2 * i)) & 3) == 3)
                    alpha[i >> 3] &= ~(0xFu << (4 * (i & 7)));
        }
        StoreWords(d, alpha, 2);
        MemCopy(d + 8, s, 8);
    });
}

// DXT1 into DXT5: the same with an interpolated alpha block.
void Dxt5FromDxt1(const Args& a) {
    ForEachBlockPair(a, [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
        uint32_t alpha[2] = {0xFFFFFFFF, 0xFFFFFFFF};
        if (!FourColour(s)) {
            const uint32_t indices = Load32(s + 4);
            uint32_t pixels[16];
            for (uint32_t i = 0; i < 16; ++i)
                pixels[i] = ((indices >> (2 * i)) & 3) == 3 ? 0 : 0xFF000000u;
            ImgDxtEncodeInterpAlpha(alpha, pixels);
        }
        StoreWords(d, alpha, 2);
        MemCopy(d + 8, s, 8);
    });
}

// DXT3 into DXT1: opaque blocks give their colour block, transparent ones a
// transparent block of their first endpoint, the others are re-encoded.
void Dxt1FromDxt3(const Args& a) {
    ForEachBlockPair(a, [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
        if (ExplicitOpaque(s)) {
            MemCopy(d, s + 8, 8);
            return;
        }
        if (ExplicitTransparent(s)) {
            const uint32_t e0 = Load16(s + 8);
            Store32(d, e0 | e0 << 16);
            Store32(d + 4, 0xFFFFFFFF);
            return;
        }
        uint32_t pixels[16], words[4], resultCount = 0;
        ImgDxtDecodeBlock(pixels, s, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
        ImgDxtEncodeBlock(words, &resultCount, pixels, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
        ASSERT(resultCount == 2);
        StoreWords(d, words, 2);
    });
}

// DXT5 into DXT3: each interpolated alpha as a 4-bit alpha.
void Dxt3FromDxt5(const Args& a) {
    ForEachBlockPair(a, [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
        uint32_t pixels[16] = {};
        const uint32_t interp[2] = {Load32(s), Load32(s + 4)};
        ImgDxtDecodeInterpAlpha(pixels, interp);
        uint32_t alpha[2];
        ImgDxtEncodeExplicitAlpha(alpha, pixels);
        StoreWords(d, alpha, 2);
        MemCopy(d + 8, s + 8, 8);
    });
}

// DXTL into DXT1: full brightness keeps the colour block, none is black,
// the rest is the colour times the brightness, re-encoded opaque.
void Dxt1FromDxtl(const Args& a) {
    ForEachBlockPair(a, [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
        if (InterpOpaque(s)) {
            MemCopy(d, s + 8, 8);
            return;
        }
        if (InterpTransparent(s)) {
            Store32(d, 0x0001);
            Store32(d + 4, 0x55555555);
            return;
        }
        uint32_t pixels[16], words[4], resultCount = 0;
        ImgDxtDecodeBlock(pixels, s, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PLAIN);
        ImgDxtEncodeBlock(words, &resultCount, pixels, IMG_DXT_ALPHA_NONE,
                          IMG_DXT_COLOR_PREMULTIPLIED);
        ASSERT(resultCount == 2);
        StoreWords(d, words, 2);
    });
}

// (E) The source's alpha block over the destination's (DXT3, DXT5).
void CopyAlphaBlock(const Args& a) {
    ForEachBlockPair(a, [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
        MemCopy(d, s, 8);
    });
}

// DXT1's transparency onto a DXT1 destination: its colour reduced to the
// smaller endpoint's, index 3 where the source is transparent.
void CopyDxt1Alpha(const Args& a) {
    ForEachBlockPair(a, [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
        const bool sourceFour = FourColour(s), destFour = FourColour(d);
        const bool sourceClear = !sourceFour && Load32(s + 4) == 0xFFFFFFFF;
        const bool destClear = !destFour && Load32(d + 4) == 0xFFFFFFFF;
        if ((sourceClear && destClear) || (sourceFour && destFour))
            return;
        const uint32_t e0 = Load16(d), e1 = Load16(d + 2);
        const uint32_t small = e0 < e1 ? e0 : e1, large = e0 < e1 ? e1 : e0;
        uint32_t indices = 0;
        if (!sourceFour) {
            const uint32_t sourceIndices = Load32(s + 4);
            for (uint32_t i = 0; i < 16; ++i)
                if (((sourceIndices >> (2 * i)) & 3) == 3)
                    indices |= 3u << (2 * i);
        }
        Store32(d, small | large << 16);
        Store32(d + 4, indices);
    });
}

constexpr uint32_t B = GR_BLT_BLEND;
constexpr uint32_t BA = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
constexpr uint32_t BR = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;
constexpr uint32_t R = GR_BLT_PRESERVE_DEST_RGB;

// (B) ARGB 8888 over blocks.
CImgFnConverter s_argbOverDxt1(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, B, BlendArgbIntoBlocks);
CImgFnConverter s_argbOverDxt2(GR_FORMAT_DXT2, GR_FORMAT_ARGB_8888, B, BlendArgbIntoBlocks);
CImgFnConverter s_argbOverDxt3(GR_FORMAT_DXT3, GR_FORMAT_ARGB_8888, B, BlendArgbIntoBlocks);
CImgFnConverter s_argbOverDxt4(GR_FORMAT_DXT4, GR_FORMAT_ARGB_8888, B, BlendArgbIntoBlocks);
CImgFnConverter s_argbOverDxt5(GR_FORMAT_DXT5, GR_FORMAT_ARGB_8888, B, BlendArgbIntoBlocks);
CImgFnConverter s_argbOverDxta(GR_FORMAT_DXTA, GR_FORMAT_ARGB_8888, B, BlendArgbIntoBlocks);
CImgFnConverter s_argbOverDxtl(GR_FORMAT_DXTL, GR_FORMAT_ARGB_8888, B, BlendArgbIntoBlocks);
CImgFnConverter s_argbOverDxt1KeepAlpha(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, BA, BlendArgbIntoBlocks);
CImgFnConverter s_argbOverDxt2KeepAlpha(GR_FORMAT_DXT2, GR_FORMAT_ARGB_8888, BA, BlendArgbIntoBlocks);
CImgFnConverter s_argbOverDxt3KeepAlpha(GR_FORMAT_DXT3, GR_FORMAT_ARGB_8888, BA, BlendArgbIntoBlocks);
CImgFnConverter s_argbOverDxt4KeepAlpha(GR_FORMAT_DXT4, GR_FORMAT_ARGB_8888, BA, BlendArgbIntoBlocks);
CImgFnConverter s_argbOverDxt5KeepAlpha(GR_FORMAT_DXT5, GR_FORMAT_ARGB_8888, BA, BlendArgbIntoBlocks);
CImgFnConverter s_argbOverDxtaKeepAlpha(GR_FORMAT_DXTA, GR_FORMAT_ARGB_8888, BA, BlendArgbIntoBlocks);
CImgFnConverter s_argbOverDxtlKeepAlpha(GR_FORMAT_DXTL, GR_FORMAT_ARGB_8888, BA, BlendArgbIntoBlocks);

// (C) Block over block.
CImgFnConverter s_dxt2OverDxt2(GR_FORMAT_DXT2, GR_FORMAT_DXT2, B, BlendBlocks);
CImgFnConverter s_dxt2OverDxt2KeepAlpha(GR_FORMAT_DXT2, GR_FORMAT_DXT2, BA, BlendBlocks);
CImgFnConverter s_dxt3OverDxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT3, B, BlendBlocks);
CImgFnConverter s_dxt3OverDxt3KeepAlpha(GR_FORMAT_DXT3, GR_FORMAT_DXT3, BA, BlendBlocks);
CImgFnConverter s_dxt4OverDxt4(GR_FORMAT_DXT4, GR_FORMAT_DXT4, B, BlendBlocks);
CImgFnConverter s_dxt4OverDxt4KeepAlpha(GR_FORMAT_DXT4, GR_FORMAT_DXT4, BA, BlendBlocks);
CImgFnConverter s_dxt5OverDxt5(GR_FORMAT_DXT5, GR_FORMAT_DXT5, B, BlendBlocks);
CImgFnConverter s_dxt5OverDxt5KeepAlpha(GR_FORMAT_DXT5, GR_FORMAT_DXT5, BA, BlendBlocks);
CImgFnConverter s_dxt5OverDxt5KeepRgb(GR_FORMAT_DXT5, GR_FORMAT_DXT5, BR, BlendBlocks);
CImgFnConverter s_dxt2OverDxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT2, B, BlendBlocks);
CImgFnConverter s_dxt2OverDxt3KeepAlpha(GR_FORMAT_DXT3, GR_FORMAT_DXT2, BA, BlendBlocks);
CImgFnConverter s_dxt2OverDxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT2, B, BlendBlocks);
CImgFnConverter s_dxt3OverDxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT3, B, BlendBlocks);
CImgFnConverter s_dxt5OverDxt1KeepAlpha(GR_FORMAT_DXT1, GR_FORMAT_DXT5, BA, BlendBlocks);

// (D) Packing and blending ARGB 4444, direct conversions.
CImgFnConverter s_dxt5FromArgb4444(GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444, 0, Dxt5FromArgb4444);
CImgFnConverter s_argb4444OverDxt5(GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444, B, Dxt5FromArgb4444);
CImgFnConverter s_dxt3FromDxt1(GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, Dxt3FromDxt1);
CImgFnConverter s_dxt5FromDxt1(GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0, Dxt5FromDxt1);
CImgFnConverter s_dxt1FromDxt3(GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, Dxt1FromDxt3);
CImgFnConverter s_dxt3FromDxt5(GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0, Dxt3FromDxt5);
CImgFnConverter s_dxt1FromDxtl(GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, Dxt1FromDxtl);

// (E) Alpha copies.
CImgFnConverter s_alphaDxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT3, R, CopyAlphaBlock);
CImgFnConverter s_alphaDxt5(GR_FORMAT_DXT5, GR_FORMAT_DXT5, R, CopyAlphaBlock);
CImgFnConverter s_alphaDxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT1, R, CopyDxt1Alpha);

}  // namespace
