/*
 * Builds each destination pixel from a 4 x 4 block of source pixels, weighting each by the product
 * of its row weight and its column weight. ImgScale only picks the path. ImgScaleCubic derives
 * weights from where each destination pixel falls in the source, while ImgScaleHalf can use one
 * fixed set because its samples all fall midway between two source pixels. Both feed a fresh Sums
 * and store the word its Pixel returns. Source rows are still being read while destination rows
 * are written, so the two buffers must not overlap.
 */
#include "engine/gr/img/imgscale.h"

#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/math.h"

namespace {

// The cubic convolution weights of the taps at b - 1, b, b + 1, b + 2 for a
// fractional offset t; they sum to 1.
float B0(float t, float s) {
    return -s * t * t * t + 2 * s * t * t - s * t;
}
float B1(float t, float s) {
    return (2 - s) * t * t * t + (s - 3) * t * t + 1;
}
float B2(float t, float s) {
    return (s - 2) * t * t * t + (3 - 2 * s) * t * t + s * t;
}
float B3(float t, float s) {
    return s * t * t * t - s * t * t;
}

void Weights(float t, float s, float w[4]) {
    w[0] = B0(t, s);
    w[1] = B1(t, s);
    w[2] = B2(t, s);
    w[3] = B3(t, s);
}

// The weighted sums of one destination pixel: alpha, the colour channels
// (blue, green, red) and the colour channels times alpha.
struct Sums {
    float a = 0;
    float c[3] = {0, 0, 0};
    float ca[3] = {0, 0, 0};

    void Add(float w, uint32_t p) {
        const float wa = w * (float)(p >> 24);
        a += wa;
        for (uint32_t k = 0; k < 3; ++k) {
            const float v = (float)(p >> (8 * k) & 0xFF);
            c[k] += w * v;
            ca[k] += wa * v;
        }
    }

    // The outer weights are negative for a positive sharpness, so a sum can leave 0..255 and would
    // spill into neighbouring channels once shifted.
    static float Clamp(float v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

    // Partly transparent results take the colour weighted by alpha.
    uint32_t Pixel() const {
        const float alphaSum = Clamp(a);
        const uint32_t alpha = MathRoundToUnsigned(alphaSum);
        uint32_t out = alpha << 24;
        for (uint32_t k = 0; k < 3; ++k) {
            // A non-zero alpha means alphaSum is at least about 0.5, so the division cannot meet
            // zero. Equal parts of an opaque 200 and a transparent 0 give 25500 / 127.5 = 200,
            // where the plain mean would be 100.
            const float v = alpha == 0 || alpha == 255 ? c[k] : ca[k] / alphaSum;
            out |= MathRoundToUnsigned(Clamp(v)) << (8 * k);
        }
        return out;
    }
};

// i modulo n for i >= -2.
uint32_t Wrap(int i, uint32_t n) {
    // The remainder takes the sign of i, hence the correction: -2 with n = 5 gives 3.
    const int m = i % (int)n;
    return (uint32_t)(m < 0 ? m + (int)n : m);
}

}  // namespace

void ImgScale(uint32_t* dst, Coord2u dstDims, const uint32_t* src, Coord2u srcDims,
              float sharpness) {
    if (MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y) && srcDims.x == 2 * dstDims.x &&
        srcDims.y == 2 * dstDims.y)
        ImgScaleHalf(dst, dstDims, src, srcDims, sharpness);
    else
        ImgScaleCubic(dst, dstDims, src, srcDims, sharpness);
}

void ImgScaleCubic(uint32_t* dst, Coord2u dstDims, const uint32_t* src, Coord2u srcDims,
                   float sharpness) {
    ASSERT(dstDims.x && dstDims.y && srcDims.x && srcDims.y);
    const float stepY = 1.0f / (float)dstDims.y, stepX = 1.0f / (float)dstDims.x;
    for (uint32_t y = 0; y < dstDims.y; ++y) {
        // Pixel centres lie at half positions in both images. Scaling 4 rows to 8, y = 0 gives sy
        // = -0.25, so by = -1, t = 0.75 and the taps -2..1 wrap to rows 2, 3, 0, 1. As sy stays
        // above -0.5, by - 1 is no lower than the -2 Wrap accepts.
        const float sy = stepY * (((float)y + 0.5f) * (float)srcDims.y) - 0.5f;
        const int by = MathFloorToInt(sy);
        float wy[4];
        Weights(sy - (float)by, sharpness, wy);
        const uint32_t* rows[4];
        for (int k = 0; k < 4; ++k)
            rows[k] = src + (size_t)Wrap(by - 1 + k, srcDims.y) * srcDims.x;
        for (uint32_t x = 0; x < dstDims.x; ++x) {
            const float sx = (((float)x + 0.5f) * (float)srcDims.x) * stepX - 0.5f;
            const int bx = MathFloorToInt(sx);
            float wx[4];
            Weights(sx - (float)bx, sharpness, wx);
            uint32_t columns[4];
            for (int m = 0; m < 4; ++m)
                columns[m] = Wrap(bx - 1 + m, srcDims.x);
            Sums sums;
            for (int k = 0; k < 4; ++k)
                for (int m = 0; m < 4; ++m)
                    sums.Add(wy[k] * wx[m], rows[k][columns[m]]);
            dst[(size_t)y * dstDims.x + x] = sums.Pixel();
        }
    }
}

void ImgScaleHalf(uint32_t* dst, Coord2u dstDims, const uint32_t* src, Coord2u srcDims,
                  float sharpness) {
    ASSERT(MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y));
    ASSERT(srcDims.x == 2 * dstDims.x && srcDims.y == 2 * dstDims.y);
    const float b12 = (4 + sharpness) / 8, b03 = -sharpness / 8;
    // The kernel's own values at one half, up to the rounding of its terms
    // (equal at 0, 0.5 and 1, a last bit apart for some other sharpness).
    const float tolerance = 1e-6f * (1 + std::fabs(sharpness));
    ASSERT_TEXT(std::fabs(b12 - B2(0.5f, sharpness)) <= tolerance, "b12 == B2(0.5f, sharpness)");
    ASSERT_TEXT(std::fabs(b03 - B3(0.5f, sharpness)) <= tolerance, "b03 == B3(0.5f, sharpness)");
    const float w[4] = {b03, b12, b12, b03};
    // A power-of-two side lets the mask do the wrapping: at y = 0 and k = 0 the unsigned index
    // underflows to all ones, and the mask turns that into the last row.
    const uint32_t maskX = srcDims.x - 1, maskY = srcDims.y - 1;
    for (uint32_t y = 0; y < dstDims.y; ++y) {
        const uint32_t* rows[4];
        for (uint32_t k = 0; k < 4; ++k)
            rows[k] = src + (size_t)((2 * y + k - 1) & maskY) * srcDims.x;
        for (uint32_t x = 0; x < dstDims.x; ++x) {
            Sums sums;
            for (uint32_t k = 0; k < 4; ++k)
                for (uint32_t m = 0; m < 4; ++m)
                    sums.Add(w[k] * w[m], rows[k][(2 * x + m - 1) & maskX]);
            dst[(size_t)y * dstDims.x + x] = sums.Pixel();
        }
    }
}
