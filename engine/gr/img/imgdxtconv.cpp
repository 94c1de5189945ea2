// The row converters into and out of the block formats: unpackers into
// ARGB 8888 and direct decoders into small formats, packers from ARGB 8888,
// the packers that keep part of the destination block, the alpha transfers
// from DXTA, and the blends of DXT1 over DXT1.
#include "base/os/oserr.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/img_int.h"
#include "engine/gr/img/imgdxt_int.h"

using namespace imgdxt;

const int g_imgDxtConvertAnchor = 0;

namespace {

// A block decoded as its unpacker into ARGB 8888 gives it: DXTA is white
// with its alpha, DXTN's single channel is red and the pixel is opaque.
void Unpack(uint32_t pixels[16], const uint8_t* block, uint32_t format) {
    DecodeAs(pixels, block, format);
    if (format == GR_FORMAT_DXTA) {
        for (uint32_t i = 0; i < 16; ++i)
            pixels[i] |= 0xFFFFFF;
    } else if (format == GR_FORMAT_DXTN) {
        for (uint32_t i = 0; i < 16; ++i)
            pixels[i] = 0xFF000000u | (pixels[i] >> 24) << 16 | (pixels[i] & 0xFFFF);
    }
}

// Block format to an uncompressed format D: the block decoded once, each
// pixel inside the image packed.
template <class D>
void UnpackBlocks(const Args& a) {
    const uint32_t sb = BlockBytes(a.sourceFormat);
    const uint32_t columns = (a.dims.x + 3) / 4, rows = (a.dims.y + 3) / 4;
    for (uint32_t by = 0; by < rows; ++by) {
        const uint8_t* s = a.source + (size_t)by * a.sourcePitch;
        for (uint32_t bx = 0; bx < columns; ++bx, s += sb) {
            uint32_t pixels[16];
            Unpack(pixels, s, a.sourceFormat);
            const uint32_t inside = InsideMask(a.dims, bx, by);
            for (uint32_t i = 0; i < 16; ++i) {
                if (!(inside & (1u << i)))
                    continue;
                const uint32_t x = 4 * bx + (i & 3), y = 4 * by + (i >> 2);
                D::Pack(a.dest + (size_t)y * a.destPitch + (size_t)x * D::BYTES, pixels[i],
                        *a.palettes);
            }
        }
    }
}

// ARGB 8888 into a block format; DXTN carries red in its alpha block.
void Pack(const Args& a) {
    ForEachGatheredBlock<FmtArgb8888>(a, [&](uint8_t* d, uint32_t* pixels, uint32_t) {
        if (a.destFormat == GR_FORMAT_DXTN) {
            for (uint32_t i = 0; i < 16; ++i)
                pixels[i] = (pixels[i] & 0xFF0000) << 8 | 0x800000 | (pixels[i] & 0xFFFF);
        }
        EncodeAs(d, pixels, a.destFormat);
    });
}

// ARGB 8888 into the alpha half of DXT3 or DXT5 blocks.
void PackAlphaOnly(const Args& a) {
    const ImgDxtEncoding enc = ImgDxtGetEncoding(a.destFormat);
    ForEachGatheredBlock<FmtArgb8888>(a, [&](uint8_t* d, uint32_t* pixels, uint32_t) {
        uint32_t words[4], resultCount = 0;
        ImgDxtEncodeBlock(words, &resultCount, pixels, enc.alphaEnc, IMG_DXT_COLOR_PLAIN);
        ASSERT(resultCount == 4);
        StoreWords(d, words, 2);
    });
}

// ARGB 8888 into DXT1, keeping the destination's colour (flags 4) or its
// alpha (flags 2).
void PackDxt1Keeping(const Args& a) {
    const uint32_t keep = a.flags == GR_BLT_PRESERVE_DEST_RGB ? 0xFFFFFF : 0xFF000000u;
    ForEachGatheredBlock<FmtArgb8888>(a, [&](uint8_t* d, uint32_t* pixels, uint32_t inside) {
        uint32_t dest[16];
        ImgDxtDecodeBlock(dest, d, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
        uint32_t last = 0;
        for (uint32_t i = 0; i < 16; ++i) {
            if (inside & (1u << i))
                last = (dest[i] & keep) | (pixels[i] & ~keep);
            pixels[i] = last;
        }
        uint32_t words[4], resultCount = 0;
        ImgDxtEncodeBlock(words, &resultCount, pixels, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
        ASSERT(resultCount == 2);
        StoreWords(d, words, 2);
    });
}

// DXTA's alpha block into the alpha half of DXT5 blocks, unchanged.
void Dxt5FromDxta(const Args& a) {
    ForEachBlockPair(a, [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
        MemCopy(d, s, 8);
    });
}

// DXTA's alpha as the explicit alpha of DXT3 blocks.
void Dxt3FromDxta(const Args& a) {
    ForEachBlockPair(a, [](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
        uint32_t pixels[16] = {};
        const uint32_t alpha[2] = {Load32(s), Load32(s + 4)};
        ImgDxtDecodeInterpAlpha(pixels, alpha);
        uint32_t words[2];
        ImgDxtEncodeExplicitAlpha(words, pixels);
        StoreWords(d, words, 2);
    });
}

bool ImgdxtconvFourColour(const uint8_t* colourBlock) {
    return Load16(colourBlock) > Load16(colourBlock + 2);
}
// A DXT1 block in three-colour mode with every pixel transparent.
bool AllTransparent(const uint8_t* colourBlock) {
    return !ImgdxtconvFourColour(colourBlock) && Load32(colourBlock + 4) == 0xFFFFFFFF;
}
// Pixel i of a DXT1 block is transparent (three-colour mode, index 3).
bool TransparentPixel(const uint8_t* colourBlock, uint32_t i) {
    return !ImgdxtconvFourColour(colourBlock) && ((Load32(colourBlock + 4) >> (2 * i)) & 3) == 3;
}

// DXT1 over DXT1: the source's opaque pixels replace the destination's
// (flags 1), or give it their colour under the destination's alpha (3).
void Dxt1Blend(const Args& a) {
    const bool keepAlpha = a.flags & GR_BLT_PRESERVE_DEST_ALPHA;
    ForEachBlockPair(a, [&](uint8_t* d, const uint8_t* s, uint32_t, uint32_t) {
        if (AllTransparent(s))
            return;
        if (!keepAlpha && ImgdxtconvFourColour(s)) {
            MemCopy(d, s, 8);
            return;
        }
        uint32_t source[16], dest[16];
        ImgDxtDecodeBlock(source, s, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
        ImgDxtDecodeBlock(dest, d, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
        for (uint32_t i = 0; i < 16; ++i) {
            if (TransparentPixel(s, i))
                continue;
            dest[i] = keepAlpha ? (dest[i] & 0xFF000000u) | (source[i] & 0xFFFFFF) : source[i];
        }
        uint32_t words[4], resultCount = 0;
        ImgDxtEncodeBlock(words, &resultCount, dest, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
        StoreWords(d, words, resultCount);
    });
}

// Unpackers.
CImgFnConverter s_unpackDxt1(GR_FORMAT_ARGB_8888, GR_FORMAT_DXT1, 0, UnpackBlocks<FmtArgb8888>);
CImgFnConverter s_unpackDxt2(GR_FORMAT_ARGB_8888, GR_FORMAT_DXT2, 0, UnpackBlocks<FmtArgb8888>);
CImgFnConverter s_unpackDxt3(GR_FORMAT_ARGB_8888, GR_FORMAT_DXT3, 0, UnpackBlocks<FmtArgb8888>);
CImgFnConverter s_unpackDxt4(GR_FORMAT_ARGB_8888, GR_FORMAT_DXT4, 0, UnpackBlocks<FmtArgb8888>);
CImgFnConverter s_unpackDxt5(GR_FORMAT_ARGB_8888, GR_FORMAT_DXT5, 0, UnpackBlocks<FmtArgb8888>);
CImgFnConverter s_unpackDxta(GR_FORMAT_ARGB_8888, GR_FORMAT_DXTA, 0, UnpackBlocks<FmtArgb8888>);
CImgFnConverter s_unpackDxtl(GR_FORMAT_ARGB_8888, GR_FORMAT_DXTL, 0, UnpackBlocks<FmtArgb8888>);
CImgFnConverter s_unpackDxtn(GR_FORMAT_ARGB_8888, GR_FORMAT_DXTN, 0, UnpackBlocks<FmtArgb8888>);

// Packers.
CImgFnConverter s_packDxt1(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, 0, Pack);
CImgFnConverter s_packDxt2(GR_FORMAT_DXT2, GR_FORMAT_ARGB_8888, 0, Pack);
CImgFnConverter s_packDxt3(GR_FORMAT_DXT3, GR_FORMAT_ARGB_8888, 0, Pack);
CImgFnConverter s_packDxt4(GR_FORMAT_DXT4, GR_FORMAT_ARGB_8888, 0, Pack);
CImgFnConverter s_packDxt5(GR_FORMAT_DXT5, GR_FORMAT_ARGB_8888, 0, Pack);
CImgFnConverter s_packDxta(GR_FORMAT_DXTA, GR_FORMAT_ARGB_8888, 0, Pack);
CImgFnConverter s_packDxtl(GR_FORMAT_DXTL, GR_FORMAT_ARGB_8888, 0, Pack);
CImgFnConverter s_packDxtn(GR_FORMAT_DXTN, GR_FORMAT_ARGB_8888, 0, Pack);

// Packers that keep part of the destination.
CImgFnConverter s_packAlphaDxt3(GR_FORMAT_DXT3, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_RGB, PackAlphaOnly);
CImgFnConverter s_packAlphaDxt5(GR_FORMAT_DXT5, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_RGB, PackAlphaOnly);
CImgFnConverter s_packDxt1KeepRgb(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_RGB, PackDxt1Keeping);
CImgFnConverter s_packDxt1KeepAlpha(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_ALPHA, PackDxt1Keeping);

// Alpha transfers from DXTA.
CImgFnConverter s_dxt3FromDxta(GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB, Dxt3FromDxta);
CImgFnConverter s_dxt5FromDxta(GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0, Dxt5FromDxta);
CImgFnConverter s_dxt5FromDxtaKeepRgb(GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB, Dxt5FromDxta);

// Direct block decoders.
CImgFnConverter s_rgb565FromDxt1(GR_FORMAT_RGB_565, GR_FORMAT_DXT1, 0, UnpackBlocks<FmtRgb565>);
CImgFnConverter s_rgb565FromDxtl(GR_FORMAT_RGB_565, GR_FORMAT_DXTL, 0, UnpackBlocks<FmtRgb565>);
CImgFnConverter s_l8FromDxt1(GR_FORMAT_L_8, GR_FORMAT_DXT1, 0, UnpackBlocks<FmtL8>);
CImgFnConverter s_a8FromDxt1(GR_FORMAT_A_8, GR_FORMAT_DXT1, 0, UnpackBlocks<FmtA8>);
CImgFnConverter s_argb1555FromDxt1(GR_FORMAT_ARGB_1555, GR_FORMAT_DXT1, 0, UnpackBlocks<FmtArgb1555>);
CImgFnConverter s_argb4444FromDxt2(GR_FORMAT_ARGB_4444, GR_FORMAT_DXT2, 0, UnpackBlocks<FmtArgb4444>);
CImgFnConverter s_argb4444FromDxt3(GR_FORMAT_ARGB_4444, GR_FORMAT_DXT3, 0, UnpackBlocks<FmtArgb4444>);
CImgFnConverter s_argb4444FromDxt4(GR_FORMAT_ARGB_4444, GR_FORMAT_DXT4, 0, UnpackBlocks<FmtArgb4444>);
CImgFnConverter s_argb4444FromDxt5(GR_FORMAT_ARGB_4444, GR_FORMAT_DXT5, 0, UnpackBlocks<FmtArgb4444>);
CImgFnConverter s_argb4444FromDxta(GR_FORMAT_ARGB_4444, GR_FORMAT_DXTA, 0, UnpackBlocks<FmtArgb4444>);

// DXT1 over DXT1.
CImgFnConverter s_blendDxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND, Dxt1Blend);
CImgFnConverter s_blendDxt1KeepAlpha(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, Dxt1Blend);

}  // namespace
