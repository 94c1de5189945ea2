// The mip filters of the block formats: each destination block gathers the
// source blocks it covers, decodes each once, averages its texels in pairs
// or quads and is encoded once.
#include "base/os/oserr.h"
#include "engine/gr/img/imgdxt_int.h"
#include "engine/gr/img/imgmip_int.h"

using namespace imgdxt;

const int g_imgMipDxtAnchor = 0;

namespace {

// DXT1: quads of mixed alpha take the colour of their opaque texels, and are
// opaque when two or more of them are; pairs of mixed alpha take the opaque
// texel.
uint32_t AverageDxt1(const uint32_t* p, uint32_t n) {
    // Any nonzero alpha counts as opaque here, so a block that decodes to alpha 0 or 255 splits
    // cleanly into the two groups.
    uint32_t opaque = 0;
    for (uint32_t i = 0; i < n; ++i)
        opaque += (p[i] >> 24) != 0;
    if (opaque != 0 && opaque != n) {
        // A pair with one opaque texel keeps that texel whole, so its colour is not darkened by
        // the transparent neighbour.
        if (n == 2)
            return p[0] >> 24 ? p[0] : p[1];
        // Only quads get here, with one to three opaque texels. A single one leaves alpha 0 but
        // still passes its colour on.
        uint32_t out = opaque >= 2 ? 0xFF000000u : 0;
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < n; ++i)
                if (p[i] >> 24)
                    sum += p[i] >> shift & 0xFF;
            // The divisor is the opaque count, and this mean truncates: opaque reds of 10, 11 and
            // 11 give 32 / 3 = 10. The uniform case below rounds instead.
            out |= sum / opaque << shift;
        }
        return out;
    }
    // All alphas agree in being zero or nonzero at this point, so the first texel's alpha stands
    // for the group.
    uint32_t out = p[0] & 0xFF000000u;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        // Starting at half the divisor rounds to nearest, halves up: 1, 2, 2 and 2 give (2 + 7) /
        // 4 = 2.
        uint32_t sum = n / 2;
        for (uint32_t i = 0; i < n; ++i)
            sum += p[i] >> shift & 0xFF;
        out |= sum / n << shift;
    }
    return out;
}

// The rounded mean of each byte channel from bit firstShift up (the
// channels below stay 0).
uint32_t AveragePlain(const uint32_t* p, uint32_t n, uint32_t firstShift) {
    // A firstShift of 24 averages alpha alone, as DXTA needs, while 0 averages all four bytes
    // independently. Colour is not weighted by alpha. Values 10 and 11 give (1 + 21) / 2 = 11.
    uint32_t out = 0;
    for (uint32_t shift = firstShift; shift < 32; shift += 8) {
        uint32_t sum = n / 2;
        for (uint32_t i = 0; i < n; ++i)
            sum += p[i] >> shift & 0xFF;
        out |= sum / n << shift;
    }
    return out;
}

// One shrinker serves one block format. The three public overrides differ only in the operation
// they hand to Shrink, which walks the destination blocks and calls Decode, AveragePart and Encode
// for each. The format picks the case in Decode, Average and Encode, so a new format must be
// considered in all three switches.
class CImgBlockShrink final : public CImgMipShrink {
public:
    explicit CImgBlockShrink(uint32_t format) : CImgMipShrink(format) {}

    void ShrinkXY(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                  uint32_t sourcePitch) const override {
        Shrink(IMG_MIP_SHRINK_XY, static_cast<uint8_t*>(dest), destPitch, destDims,
               static_cast<const uint8_t*>(source), sourcePitch);
    }
    void ShrinkX(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                 uint32_t sourcePitch) const override {
        Shrink(IMG_MIP_SHRINK_X, static_cast<uint8_t*>(dest), destPitch, destDims,
               static_cast<const uint8_t*>(source), sourcePitch);
    }
    void ShrinkY(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                 uint32_t sourcePitch) const override {
        Shrink(IMG_MIP_SHRINK_Y, static_cast<uint8_t*>(dest), destPitch, destDims,
               static_cast<const uint8_t*>(source), sourcePitch);
    }

private:
    // A block as the filters read it: DXTL in its stored form, the
    // premultiplied formats divided by alpha with truncation.
    void Decode(uint32_t texels[16], const uint8_t* block) const {
        // Each case must name the same alpha encoding as its counterpart in Encode, or blocks
        // would be read one way and written another.
        switch (GetFormat()) {
        case GR_FORMAT_DXT1:
            ImgDxtDecodeBlock(texels, block, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
            break;
        case GR_FORMAT_DXT2:
            ImgDxtDecodeBlock(texels, block, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
            // Averaging works on colours with alpha divided out; Encode makes up for it by asking
            // for the premultiplied colour mode for DXT2 and DXT4.
            ImgMipUnpremultiply(texels);
            break;
        case GR_FORMAT_DXT3:
            ImgDxtDecodeBlock(texels, block, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
            break;
        case GR_FORMAT_DXT4:
            ImgDxtDecodeBlock(texels, block, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PLAIN);
            ImgMipUnpremultiply(texels);
            break;
        case GR_FORMAT_DXTA:
            ImgDxtDecodeBlock(texels, block, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_NONE);
            break;
        default:  // DXT5, DXTL
            ImgDxtDecodeBlock(texels, block, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PLAIN);
            break;
        }
    }

    void Encode(uint8_t* block, uint32_t texels[16]) const {
        // The defaults suit DXT5 and DXTL, so the cases below change only what differs from them.
        uint32_t alphaEnc = IMG_DXT_ALPHA_INTERP, colorMode = IMG_DXT_COLOR_PLAIN;
        switch (GetFormat()) {
        case GR_FORMAT_DXT1: alphaEnc = IMG_DXT_ALPHA_PUNCH; break;
        case GR_FORMAT_DXT2:
            alphaEnc = IMG_DXT_ALPHA_EXPLICIT;
            colorMode = IMG_DXT_COLOR_PREMULTIPLIED;
            break;
        case GR_FORMAT_DXT3: alphaEnc = IMG_DXT_ALPHA_EXPLICIT; break;
        case GR_FORMAT_DXT4: colorMode = IMG_DXT_COLOR_PREMULTIPLIED; break;
        case GR_FORMAT_DXTA: colorMode = IMG_DXT_COLOR_NONE; break;
        default: break;  // DXT5, DXTL
        }
        // The encoder reports how many words it produced, and only that many are stored, which
        // lets small and large blocks share this path.
        uint32_t words[4], count = 0;
        ImgDxtEncodeBlock(words, &count, texels, alphaEnc, colorMode);
        StoreWords(block, words, count);
    }

    // Here n is 2 or 4, as AveragePart passes only pairs and quads. DXT2 to DXT5 take the shared
    // averages.
    uint32_t Average(const uint32_t* p, uint32_t n) const {
        switch (GetFormat()) {
        case GR_FORMAT_DXT1: return AverageDxt1(p, n);
        case GR_FORMAT_DXTA: return AveragePlain(p, n, 24);
        case GR_FORMAT_DXTL: return AveragePlain(p, n, 0);
        default: return n == 4 ? ImgMipAverage4(p) : ImgMipAverage2(p[0], p[1]);
        }
    }

    // Averages the part of destination block `texels` that source block `s`
    // supplies; (px, py) is the part's first texel in the block.
    void AveragePart(uint32_t op, uint32_t texels[16], const uint32_t s[16], uint32_t px,
                     uint32_t py) const {
        // Each source block shrinks to 2 x 2 texels. For j = 1 and i = 1, at is 10 and the quad is
        // texels 10, 11, 14 and 15; with px = py = 2 the result lands in texel 15.
        if (op == IMG_MIP_SHRINK_XY) {
            for (uint32_t j = 0; j < 2; ++j) {
                for (uint32_t i = 0; i < 2; ++i) {
                    const uint32_t at = 8 * j + 2 * i;
                    const uint32_t quad[4] = {s[at], s[at + 1], s[at + 4], s[at + 5]};
                    texels[4 * (py + j) + px + i] = Average(quad, 4);
                }
            }
        } else if (op == IMG_MIP_SHRINK_X) {
            // Horizontal pairs turn the block into a half 2 texels wide and 4 high, so py plays no
            // part. Row 2 with i = 1 averages texels 10 and 11.
            for (uint32_t r = 0; r < 4; ++r) {
                for (uint32_t i = 0; i < 2; ++i) {
                    const uint32_t pair[2] = {s[4 * r + 2 * i], s[4 * r + 2 * i + 1]};
                    texels[4 * r + px + i] = Average(pair, 2);
                }
            }
        } else {
            // Vertical pairs give 4 texels across and 2 down, so px plays no part. For j = 1 and c
            // = 3 the pair is texels 11 and 15.
            for (uint32_t j = 0; j < 2; ++j) {
                for (uint32_t c = 0; c < 4; ++c) {
                    const uint32_t pair[2] = {s[8 * j + c], s[8 * j + 4 + c]};
                    texels[4 * (py + j) + c] = Average(pair, 2);
                }
            }
        }
    }

    void Shrink(uint32_t op, uint8_t* dest, uint32_t destPitch, Coord2u destDims,
                const uint8_t* source, uint32_t sourcePitch) const {
        const uint32_t bytes = BlockBytes(GetFormat());
        // Partial blocks count as whole ones: a level 5 texels wide has 2 block columns.
        const uint32_t columns = (destDims.x + 3) / 4, rows = (destDims.y + 3) / 4;
        // The source is twice as wide unless only the height shrinks; the width matters here just
        // for the default pitch.
        const uint32_t sourceWidth = op == IMG_MIP_SHRINK_Y ? destDims.x : 2 * destDims.x;
        // A pitch of 0 means tightly packed block rows. Pitches count bytes per row of blocks, not
        // per row of texels.
        if (!destPitch)
            destPitch = columns * bytes;
        if (!sourcePitch)
            sourcePitch = (sourceWidth + 3) / 4 * bytes;
        // The parts of a block: (source block column, row) offsets from the
        // block's first source block, and the part's first texel.
        struct Part {
            uint32_t qx, qy, px, py;
        };
        static const Part XY_PARTS[4] = {{0, 0, 0, 0}, {1, 0, 2, 0}, {0, 1, 0, 2}, {1, 1, 2, 2}};
        static const Part X_PARTS[2] = {{0, 0, 0, 0}, {1, 0, 2, 0}};
        static const Part Y_PARTS[2] = {{0, 0, 0, 0}, {0, 1, 0, 2}};
        const Part* parts = op == IMG_MIP_SHRINK_XY ? XY_PARTS
                            : op == IMG_MIP_SHRINK_X ? X_PARTS
                                                     : Y_PARTS;
        const uint32_t partCount = op == IMG_MIP_SHRINK_XY ? 4 : 2;
        // These are the source blocks one destination block spans on each axis; an axis that is
        // not halved advances one for one.
        const uint32_t stepX = op == IMG_MIP_SHRINK_Y ? 1 : 2;
        const uint32_t stepY = op == IMG_MIP_SHRINK_X ? 1 : 2;

        for (uint32_t by = 0; by < rows; ++by) {
            uint8_t* d = dest + (size_t)by * destPitch;
            for (uint32_t bx = 0; bx < columns; ++bx, d += bytes) {
                uint32_t texels[16] = {};
                for (uint32_t k = 0; k < partCount; ++k) {
                    const Part& part = parts[k];
                    // A part that starts outside the level has no source block behind it. With a
                    // destination 5 wide, the source is 10 wide and has block columns 0 to 2; for
                    // bx = 1 the second part starts at texel 6 and would read column 3.
                    if (4 * bx + part.px >= destDims.x || 4 * by + part.py >= destDims.y)
                        continue;
                    const uint32_t sx = stepX * bx + part.qx, sy = stepY * by + part.qy;
                    uint32_t s[16];
                    Decode(s, source + (size_t)sy * sourcePitch + (size_t)sx * bytes);
                    AveragePart(op, texels, s, part.px, part.py);
                }
                // Texels beyond the level repeat the nearest one inside, so
                // that they do not pull the block's endpoints.
                const uint32_t lastX = destDims.x - 1 - 4 * bx, lastY = destDims.y - 1 - 4 * by;
                // In a 5 wide level, block column 1 has lastX = 0, so its columns 1 to 3 copy
                // column 0. Copying in place works because the texels read lie inside the level
                // and are not overwritten. The subtractions above cannot wrap, since 4 * bx and 4
                // * by stay below the level's dimensions.
                for (uint32_t t = 0; t < 16; ++t) {
                    const uint32_t x = t & 3, y = t >> 2;
                    if (x > lastX || y > lastY)
                        texels[t] = texels[4 * (y < lastY ? y : lastY) + (x < lastX ? x : lastX)];
                }
                Encode(d, texels);
            }
        }
    }
};

CImgBlockShrink s_shrinkDxt1(GR_FORMAT_DXT1);
CImgBlockShrink s_shrinkDxt2(GR_FORMAT_DXT2);
CImgBlockShrink s_shrinkDxt3(GR_FORMAT_DXT3);
CImgBlockShrink s_shrinkDxt4(GR_FORMAT_DXT4);
CImgBlockShrink s_shrinkDxt5(GR_FORMAT_DXT5);
CImgBlockShrink s_shrinkDxta(GR_FORMAT_DXTA);
CImgBlockShrink s_shrinkDxtl(GR_FORMAT_DXTL);

}  // namespace
