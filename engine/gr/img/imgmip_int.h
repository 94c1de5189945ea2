// Internal to the mip filters: the filter objects and their registry, the
// averaging rules the block filters share, and the test seam of the driver.
#pragma once

#include <cstdint>

#include "base/rtl/hash.h"
#include "engine/gr/img/imgfmt.h"

// The three ways a level is halved, in the order the filter declares them.
enum : uint32_t {
    IMG_MIP_SHRINK_XY = 0,  // width and height halve
    IMG_MIP_SHRINK_X  = 1,  // only the width halves (the height is 1)
    IMG_MIP_SHRINK_Y  = 2,  // only the height halves (the width is 1)
};

// A mip filter, registered under one pixel format by a static object. Each
// operation writes a destination level of destDims from a source level that
// is twice as large along each halved axis; a pitch of 0 means packed rows.
// Source and destination must not overlap.
class CImgMipShrink {
public:
    explicit CImgMipShrink(uint32_t format);
    virtual ~CImgMipShrink();

    CImgMipShrink(const CImgMipShrink&) = delete;
    CImgMipShrink& operator=(const CImgMipShrink&) = delete;

    virtual void ShrinkXY(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                          uint32_t sourcePitch) const = 0;
    virtual void ShrinkX(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                         uint32_t sourcePitch) const = 0;
    virtual void ShrinkY(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                         uint32_t sourcePitch) const = 0;

    uint32_t GetFormat() const { return m_format; }

    THashLink<CImgMipShrink> m_hashLink;  // in the registry

private:
    uint32_t m_format;
};

// The filter of a format; null when it has none.
const CImgMipShrink* IImgMipFindShrink(uint32_t format);

// The 8-bit alpha-weighted average of n ARGB 8888 texels (2 or 4): equal
// alphas give the rounded mean of each colour channel with that alpha;
// otherwise each colour channel is weighted by the alphas (truncating) and
// the alpha is their truncated mean.
uint32_t ImgMipAverage4(const uint32_t texels[4]);
uint32_t ImgMipAverage2(uint32_t a, uint32_t b);

// Colours stored multiplied by alpha, divided again: each channel of a texel
// with alpha > 0 becomes min(255, channel * 255 / alpha), truncating.
void ImgMipUnpremultiply(uint32_t texels[16]);

// Test seam: `shrink`, when set, is told of every filter call the driver
// makes (the operation and the destination level's dims). Null removes it.
struct ImgMipTestHooks {
    void (*shrink)(uint32_t op, Coord2u destDims);
};
void ImgMipSetTestHooks(const ImgMipTestHooks* hooks);

// Keeps the file of block filters in the program (see img_int.h).
extern const int g_imgMipDxtAnchor;
