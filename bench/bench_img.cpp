// Row conversion throughput of the image library beside a plain memcpy of
// the same source bytes (and, for the 5:6:5 conversions and the copy, beside
// a plain loop whose image must be the same), the cost of building an inverse palette, and
// whole-image blits and mip chains, scaling, flips and colour adjustment.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_blocks.h"
#include "base/os/osalloc.h"
#include "engine/gr/img/imgadj.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgflip.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgscale.h"

namespace {

constexpr uint32_t SIDE = 512;  // a 512 x 512 texture level: 1 MiB of ARGB 8888

std::vector<uint8_t> MakePixels(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> pixels(bytes);
    uint32_t x = seed;
    for (uint8_t& b : pixels) {
        x = x * 1103515245u + 12345u;
        b = (uint8_t)(x >> 24);
    }
    return pixels;
}

std::vector<uint32_t> MakePalette() {
    std::vector<uint32_t> palette(256);
    uint32_t x = 77;
    for (uint32_t& entry : palette) {
        x = x * 1103515245u + 12345u;
        entry = 0xFF000000u | x >> 8;
    }
    palette[0] = 0;  // one transparent entry
    return palette;
}

// A plain conversion of `pixels` pixels written for the comparison.
using PlainConvert = void (*)(uint8_t* dest, const uint8_t* source, size_t pixels);

// An 8-bit channel narrowed to `bits`, rounded and kept in range.
inline uint32_t Narrow(uint32_t a, uint32_t bits) {
    return (a - (a >> bits) + (1u << (7 - bits))) >> (8 - bits);
}

void Plain8888To565(uint8_t* dest, const uint8_t* source, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* s = source + 4 * i;  // B G R A in memory
        const uint16_t v = (uint16_t)(Narrow(s[2], 5) << 11 | Narrow(s[1], 6) << 5 | Narrow(s[0], 5));
        std::memcpy(dest + 2 * i, &v, 2);
    }
}

void Plain565To8888(uint8_t* dest, const uint8_t* source, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i) {
        uint16_t v;
        std::memcpy(&v, source + 2 * i, 2);
        const uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        uint8_t* d = dest + 4 * i;
        d[0] = (uint8_t)(b << 3 | b >> 2);
        d[1] = (uint8_t)(g << 2 | g >> 4);
        d[2] = (uint8_t)(r << 3 | r >> 2);
        d[3] = 0xFF;
    }
}

void PlainCopy8888(uint8_t* dest, const uint8_t* source, size_t pixels) {
    std::memcpy(dest, source, pixels * 4);
}

// Whether a converted image is right, given the source, the destination as
// it was before the conversion and as it is after.
using CheckConvert = bool (*)(const std::vector<uint8_t>& source, const std::vector<uint8_t>& before,
                              const std::vector<uint8_t>& after, const uint32_t* palette, const uint8_t* inverse);

// Each P 8 pixel is the inverse palette's answer for its source colour, as
// every P 8 writer looks it up.
bool CheckP8(const std::vector<uint8_t>& source, const std::vector<uint8_t>&, const std::vector<uint8_t>& after,
             const uint32_t*, const uint8_t* inverse) {
    for (size_t i = 0; i < after.size(); ++i) {
        uint32_t argb;
        std::memcpy(&argb, &source[4 * i], 4);
        if (after[i] != ImgPalLookup(inverse, argb))
            return false;
    }
    return true;
}

// Source over destination by the source's alpha, channel by channel, to
// within the rounding of an alpha taken in sixteenths (and 2 more) of the
// exact value; the last byte of a pixel is its alpha.
bool BlendsWithin2(const std::vector<uint8_t>& source, const std::vector<uint8_t>& before,
                   const std::vector<uint8_t>& after, uint32_t pixelBytes) {
    for (size_t p = 0; p < source.size(); p += pixelBytes) {
        const double a = source[p + pixelBytes - 1] / 255.0;
        for (uint32_t c = 0; c + 1 < pixelBytes; ++c) {
            const double exact = source[p + c] * a + before[p + c] * (1 - a);
            const double slack = 2 + std::abs((int)source[p + c] - (int)before[p + c]) / 16.0;
            if (std::fabs(after[p + c] - exact) > slack)
                return false;
        }
    }
    return true;
}
bool CheckBlend8888(const std::vector<uint8_t>& source, const std::vector<uint8_t>& before,
                    const std::vector<uint8_t>& after, const uint32_t*, const uint8_t*) {
    return BlendsWithin2(source, before, after, 4);
}
bool CheckBlend88(const std::vector<uint8_t>& source, const std::vector<uint8_t>& before,
                  const std::vector<uint8_t>& after, const uint32_t*, const uint8_t*) {
    return BlendsWithin2(source, before, after, 2);
}

// Converts one whole SIDE x SIDE image; reports megabytes of source pixels a
// second. With a plain conversion beside it, both are timed and their images
// must be the same; without, one more conversion is checked by `check`.
void Measure(const char* what, uint32_t dest, uint32_t source, uint32_t flags, bool buildInverse,
             PlainConvert plain = nullptr, const char* plainName = nullptr, CheckConvert check = nullptr) {
    const CImgBltConverter* converter = ImgBltFindConverter(dest, source, flags);
    if (!converter) {
        BenchReport(what, 0, "(no converter)");
        return;
    }
    const uint32_t sourceBytes = ImgFmtGetBitCount(source) / 8;
    const uint32_t destBytes = ImgFmtGetBitCount(dest) / 8;
    const std::vector<uint8_t> src = MakePixels((size_t)SIDE * SIDE * sourceBytes, 1);
    std::vector<uint8_t> dst = MakePixels((size_t)SIDE * SIDE * destBytes, 2);
    const std::vector<uint32_t> palette = MakePalette();
    uint8_t* inverse = dest == GR_FORMAT_P_8 ? ImgPalBuildInverse(palette.data()) : nullptr;
    auto ours = [&] {
        if (buildInverse) {
            ImgPalFreeInverse(inverse);
            inverse = ImgPalBuildInverse(palette.data());
        }
        converter->Convert(dst.data(), palette.data(), inverse, SIDE * destBytes, src.data(),
                           palette.data(), SIDE * sourceBytes, Coord2u{SIDE, SIDE});
        BenchKeep(dst[0]);
    };
    if (plain) {
        std::vector<uint8_t> theirs(dst.size());
        BenchCompare(
            what, plainName, BenchRate("MB/s of source", src.size() / 1e6), ours,
            [&] {
                plain(theirs.data(), src.data(), (size_t)SIDE * SIDE);
                BenchKeep(theirs[0]);
            },
            [&] { return dst == theirs; });
    } else {
        const double seconds = BenchTime(ours);
        const std::vector<uint8_t> before = dst;
        ours();
        BenchReport(what, src.size() / 1e6 / seconds, "MB/s of source",
                    check(src, before, dst, palette.data(), inverse));
    }
    if (inverse)
        ImgPalFreeInverse(inverse);
}

// The largest difference of any channel between two ARGB 8888 pixels.
int ChannelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)));
    return most;
}

// The mean of each channel of `count` ARGB 8888 pixels (blue first).
void ChannelMeans(const uint32_t* pixels, size_t count, double means[4]) {
    double sums[4] = {};
    for (size_t i = 0; i < count; ++i)
        for (uint32_t c = 0; c < 4; ++c)
            sums[c] += (pixels[i] >> (8 * c)) & 0xFF;
    for (uint32_t c = 0; c < 4; ++c)
        means[c] = sums[c] / (double)count;
}

bool MeansWithin(const double a[4], const double b[4], double tolerance) {
    for (uint32_t c = 0; c < 4; ++c) {
        if (std::fabs(a[c] - b[c]) > tolerance)
            return false;
    }
    return true;
}

// A 1024 x 1024 DXT5 level decoded plainly, and how far the decoded image
// lies from `argb` (the largest channel difference, as a mean over pixels).
std::vector<uint32_t> PlainDecodeLevel(const uint8_t* blocks, uint32_t side) {
    std::vector<uint32_t> out((size_t)side * side);
    uint32_t pixels[16];
    for (uint32_t by = 0; by < side / 4; ++by) {
        for (uint32_t bx = 0; bx < side / 4; ++bx) {
            PlainDecodeDxt5(blocks + 16 * ((size_t)by * (side / 4) + bx), pixels);
            for (uint32_t i = 0; i < 16; ++i)
                out[(size_t)(by * 4 + i / 4) * side + bx * 4 + i % 4] = pixels[i];
        }
    }
    return out;
}

}  // namespace

BENCH(img_convert) {
    // The yardstick: the source bytes of an ARGB 8888 level copied as they are.
    const std::vector<uint8_t> src = MakePixels((size_t)SIDE * SIDE * 4, 1);
    std::vector<uint8_t> dst(src.size());
    const double copySeconds = BenchTime([&] {
        memcpy(dst.data(), src.data(), src.size());
        BenchKeep(dst[0]);
    });
    BenchReport("memcpy of a 512x512 ARGB 8888 level", src.size() / 1e6 / copySeconds,
                "MB/s of source", dst == src);

    Measure("ARGB 8888 -> RGB 565", GR_FORMAT_RGB_565, GR_FORMAT_ARGB_8888, 0, false, Plain8888To565,
            "plain loop, each channel rounded");
    Measure("RGB 565 -> ARGB 8888", GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_565, 0, false, Plain565To8888,
            "plain loop, channel bits repeated, opaque");
    Measure("ARGB 8888 -> P 8", GR_FORMAT_P_8, GR_FORMAT_ARGB_8888, 0, false, nullptr, nullptr, CheckP8);
    Measure("ARGB 8888 -> P 8, inverse built per image", GR_FORMAT_P_8, GR_FORMAT_ARGB_8888, 0,
            true, nullptr, nullptr, CheckP8);
    Measure("ARGB 8888 over ARGB 8888 (blend)", GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_8888,
            GR_BLT_BLEND, false, nullptr, nullptr, CheckBlend8888);
    Measure("AL 88 over AL 88 (blend)", GR_FORMAT_AL_88, GR_FORMAT_AL_88, GR_BLT_BLEND, false, nullptr, nullptr,
            CheckBlend88);
    Measure("ARGB 8888 copy (registered copier)", GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_8888, 0,
            false, PlainCopy8888, "memcpy");
}

// Whether each 5:6:5 colour's byte names an opaque entry, on the whole as
// near as the nearest ones found by trying them all (the table searches a
// grid's candidates, so a colour may get an entry a little farther: the sum
// of squared distances within 1.5 times theirs and the 5:6:5 cells'
// spread); and the transparent byte the first entry of the lowest alpha.
bool InverseRight(const uint32_t* palette) {
    uint8_t* inverse = ImgPalBuildInverse(palette);
    auto distance = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
        const int dr = (int)((a >> 16) & 0xFF) - (int)r, dg = (int)((a >> 8) & 0xFF) - (int)g,
                  db = (int)(a & 0xFF) - (int)b;
        return dr * dr + dg * dg + db * db;
    };
    bool right = true;
    double chosenSum = 0, bestSum = 0, cells = 0;
    for (uint32_t cell = 0; cell < 65536; cell += 7) {
        const uint32_t r5 = cell >> 11, g6 = (cell >> 5) & 63, b5 = cell & 31;
        const uint32_t r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
        int best = 1 << 30;
        for (uint32_t i = 0; i < 256; ++i) {
            if (palette[i] >= 0x80000000u)
                best = std::min(best, distance(palette[i], r, g, b));
        }
        const uint32_t chosen = palette[inverse[cell]];
        right &= chosen >= 0x80000000u;
        chosenSum += distance(chosen, r, g, b);
        bestSum += best;
        ++cells;
    }
    right &= chosenSum <= 1.5 * bestSum + cells * 3 * 8 * 8;
    uint32_t lowest = 0;
    for (uint32_t i = 1; i < 256; ++i) {
        if ((palette[i] >> 24) < (palette[lowest] >> 24))
            lowest = i;
    }
    right &= inverse[IMG_PAL_INVERSE_TRANSPARENT] == lowest;
    ImgPalFreeInverse(inverse);
    return right;
}

BENCH(img_inverse_palette) {
    const std::vector<uint32_t> palette = MakePalette();
    const double seconds = BenchTime([&] {
        uint8_t* inverse = ImgPalBuildInverse(palette.data());
        BenchKeep(inverse[0]);
        ImgPalFreeInverse(inverse);
    });
    BenchReport("ImgPalBuildInverse, 255 opaque random entries", seconds * 1e3, "ms", InverseRight(palette.data()));

    // Few opaque entries: most cells are empty and searched in full.
    std::vector<uint32_t> sparse(256, 0);
    for (uint32_t i = 0; i < 16; ++i)
        sparse[i * 16] = palette[i + 1];
    const double sparseSeconds = BenchTime([&] {
        uint8_t* inverse = ImgPalBuildInverse(sparse.data());
        BenchKeep(inverse[0]);
        ImgPalFreeInverse(inverse);
    });
    BenchReport("ImgPalBuildInverse, 16 opaque entries", sparseSeconds * 1e3, "ms", InverseRight(sparse.data()));
}

// Whole-image blits into and out of DXT5 and mip chains built from level 0,
// beside a memcpy of the same bytes.
BENCH(img_blit_mip) {
    constexpr uint32_t SIDE_1K = 1024;
    const Coord2u dims = {SIDE_1K, SIDE_1K};
    void** argb = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 0, nullptr);
    void** dxt5 = ImgMemAlloc(GR_FORMAT_DXT5, dims, 0, nullptr);
    const uint32_t levels = ImgCalcLevelCount(dims);
    const size_t argbBytes = (size_t)ImgCalcFormatLevelSize(GR_FORMAT_ARGB_8888, dims, 0);
    const size_t dxtBytes = (size_t)ImgCalcFormatLevelSize(GR_FORMAT_DXT5, dims, 0);
    // A smooth picture with some noise: what textures look like to the
    // encoder, not white noise.
    uint32_t* p = (uint32_t*)argb[0];
    uint32_t x = 1;
    for (uint32_t y = 0; y < SIDE_1K; ++y) {
        for (uint32_t i = 0; i < SIDE_1K; ++i) {
            x = x * 1103515245u + 12345u;
            const uint32_t noise = x >> 28;
            p[y * SIDE_1K + i] = ((y / 4 + noise) & 0xFF) << 24 | ((i / 4 + noise) & 0xFF) << 16 |
                                 (((i + y) / 8) & 0xFF) << 8 | ((y / 2 + noise) & 0xFF);
        }
    }

    std::vector<uint8_t> copy(argbBytes);
    const double copySeconds = BenchTime([&] {
        memcpy(copy.data(), argb[0], argbBytes);
        BenchKeep(copy[0]);
    });
    BenchReport("memcpy of a 1024x1024 ARGB 8888 level", argbBytes / 1e6 / copySeconds,
                "MB/s", std::memcmp(copy.data(), argb[0], argbBytes) == 0);
    const std::vector<uint32_t> picture(p, p + (size_t)SIDE_1K * SIDE_1K);

    const double encodeSeconds = BenchTime([&] {
        ImgBlt(dxt5, nullptr, GR_FORMAT_DXT5, nullptr, argb, nullptr, GR_FORMAT_ARGB_8888, nullptr,
               dims, 1, 0, nullptr);
        BenchKeep(*(uint8_t*)dxt5[0]);
    });
    // The blocks, decoded plainly, give the picture back to within the
    // format's loss: a few steps of each channel on the mean.
    const std::vector<uint32_t> plainDecoded = PlainDecodeLevel((const uint8_t*)dxt5[0], SIDE_1K);
    double loss = 0;
    for (size_t i = 0; i < picture.size(); ++i)
        loss += ChannelDifference(plainDecoded[i], picture[i]);
    loss /= (double)picture.size();
    BenchReport("ImgBlt ARGB 8888 -> DXT5, 1024x1024", argbBytes / 1e6 / encodeSeconds,
                "MB/s of ARGB 8888", loss < 8);
    const double decodeSeconds = BenchTime([&] {
        ImgBlt(argb, nullptr, GR_FORMAT_ARGB_8888, nullptr, dxt5, nullptr, GR_FORMAT_DXT5, nullptr,
               dims, 1, 0, nullptr);
        BenchKeep(*(uint8_t*)argb[0]);
    });
    // The same pixels as the plain decoder's, to within the rounding of the
    // thirds and sevenths.
    bool sameDecode = true;
    for (size_t i = 0; i < plainDecoded.size(); ++i)
        sameDecode &= ChannelDifference(p[i], plainDecoded[i]) <= 1;
    BenchReport("ImgBlt DXT5 -> ARGB 8888, 1024x1024", argbBytes / 1e6 / decodeSeconds,
                "MB/s of ARGB 8888", sameDecode);
    double levelMeans[4];
    ChannelMeans(p, (size_t)SIDE_1K * SIDE_1K, levelMeans);

    const double argbMipSeconds = BenchTime([&] {
        ImgMipBuild(argb, GR_FORMAT_ARGB_8888, dims, nullptr, 1, levels);
        BenchKeep(*(uint8_t*)argb[1]);
    });
    // The one-pixel level is about the mean of level 0 (the filter reaches
    // past each level's 2 x 2 squares and rounds at every level).
    double lastMeans[4];
    ChannelMeans((const uint32_t*)argb[levels - 1], 1, lastMeans);
    BenchReport("ImgMipBuild ARGB 8888 1024x1024 chain", argbMipSeconds * 1e3, "ms",
                MeansWithin(lastMeans, levelMeans, 20));
    BenchReport("  as throughput of level 0", argbBytes / 1e6 / argbMipSeconds, "MB/s");
    const double dxtMipSeconds = BenchTime([&] {
        ImgMipBuild(dxt5, GR_FORMAT_DXT5, dims, nullptr, 1, levels);
        BenchKeep(*(uint8_t*)dxt5[1]);
    });
    uint32_t lastBlock[16];
    PlainDecodeDxt5((const uint8_t*)dxt5[levels - 1], lastBlock);
    ChannelMeans(lastBlock, 1, lastMeans);
    BenchReport("ImgMipBuild DXT5 1024x1024 chain", dxtMipSeconds * 1e3, "ms", MeansWithin(lastMeans, levelMeans, 24));
    BenchReport("  as throughput of level 0", dxtBytes / 1e6 / dxtMipSeconds, "MB/s");
    const double dxtCopySeconds = BenchTime([&] {
        memcpy(copy.data(), dxt5[0], dxtBytes);
        BenchKeep(copy[0]);
    });
    BenchReport("memcpy of a 1024x1024 DXT5 level", dxtBytes / 1e6 / dxtCopySeconds, "MB/s",
                std::memcmp(copy.data(), dxt5[0], dxtBytes) == 0);
    MemFree(argb);
    MemFree(dxt5);
}

// Scaling on both paths, flipping a block chain and adjusting colours.
BENCH(img_scale_flip_adjust) {
    std::vector<uint32_t> src((size_t)1024 * 1024);
    uint32_t x = 5;
    for (uint32_t& p : src) {
        x = x * 1103515245u + 12345u;
        p = x | 0xFF000000u;
    }
    for (size_t i = 0; i < src.size(); i += 7)
        src[i] &= 0x7FFFFFFF;  // some partly transparent pixels
    std::vector<uint32_t> dst((size_t)512 * 512);
    const double halfSeconds = BenchTime([&] {
        ImgScale(dst.data(), Coord2u{512, 512}, src.data(), Coord2u{1024, 1024}, 0.0f);
        BenchKeep(dst[0]);
    });
    // Scaling keeps each channel's mean.
    double srcMeans[4], dstMeans[4];
    ChannelMeans(src.data(), src.size(), srcMeans);
    ChannelMeans(dst.data(), dst.size(), dstMeans);
    BenchReport("ImgScale 1024x1024 -> 512x512 (half path)", 512.0 * 512 / 1e6 / halfSeconds,
                "MP/s written", MeansWithin(srcMeans, dstMeans, 2));
    const double cubicSeconds = BenchTime([&] {
        ImgScale(dst.data(), Coord2u{512, 512}, src.data(), Coord2u{1000, 1000}, 1.0f);
        BenchKeep(dst[0]);
    });
    double cropMeans[4] = {};
    {
        std::vector<uint32_t> crop;
        for (uint32_t y = 0; y < 1000; ++y)
            crop.insert(crop.end(), src.begin() + (ptrdiff_t)y * 1000, src.begin() + (ptrdiff_t)y * 1000 + 1000);
        ChannelMeans(crop.data(), crop.size(), cropMeans);
    }
    ChannelMeans(dst.data(), dst.size(), dstMeans);
    BenchReport("ImgScale 1000x1000 -> 512x512 (cubic path)", 512.0 * 512 / 1e6 / cubicSeconds,
                "MP/s written", MeansWithin(cropMeans, dstMeans, 6));

    const Coord2u dims = {1024, 1024};
    void** dxt5 = ImgMemAlloc(GR_FORMAT_DXT5, dims, 0, nullptr);
    const uint32_t levels = ImgCalcLevelCount(dims);
    uint64_t chainBytes = 0;
    const size_t dxtLevel0 = (size_t)ImgCalcFormatLevelSize(GR_FORMAT_DXT5, dims, 0);
    for (uint32_t i = 0; i < levels; ++i) {
        const uint64_t n = ImgCalcFormatLevelSize(GR_FORMAT_DXT5, dims, i);
        uint8_t* bytes = (uint8_t*)dxt5[i];
        for (uint64_t k = 0; k < n; ++k)
            bytes[k] = (uint8_t)(k * 37 + i + (k >> 9));
        chainBytes += n;
    }
    const double flipSeconds = BenchTime([&] {
        ImgFlip(dxt5, GR_FORMAT_DXT5, dims, levels, true, true);
        BenchKeep(*(uint8_t*)dxt5[0]);
    });
    // A half turn changes the chain; a second one gives it back.
    const std::vector<uint8_t> level0((uint8_t*)dxt5[0], (uint8_t*)dxt5[0] + dxtLevel0);
    ImgFlip(dxt5, GR_FORMAT_DXT5, dims, levels, true, true);
    const bool turned = std::memcmp(dxt5[0], level0.data(), dxtLevel0) != 0;
    ImgFlip(dxt5, GR_FORMAT_DXT5, dims, levels, true, true);
    const bool back = std::memcmp(dxt5[0], level0.data(), dxtLevel0) == 0;
    BenchReport("ImgFlip 1024x1024 DXT5 chain, half turn", flipSeconds * 1e3, "ms", turned && back);
    BenchReport("  as throughput of the chain", chainBytes / 1e6 / flipSeconds, "MB/s");
    MemFree(dxt5);

    ImgAdjMatrix m;
    ImgAdjMatrixIdentity(&m);
    ImgAdjMatrixBrightnessContrast(0.1f, 1.2f, &m);
    ImgAdjMatrixHueSaturation(0.5f, 0.8f, 1.1f, &m);
    void* level[1] = {src.data()};
    const double adjSeconds = BenchTime([&] {
        ImgAdjApplyMatrix(level, GR_FORMAT_ARGB_8888, dims, 1, &m);
        BenchKeep(src[0]);
    });
    // One more application beside the matrix worked out in floating point:
    // each channel the clamped sum, to within 2; the alpha kept.
    const std::vector<uint32_t> before = src;
    ImgAdjApplyMatrix(level, GR_FORMAT_ARGB_8888, dims, 1, &m);
    bool adjusted = true;
    for (size_t i = 0; i < src.size(); i += 13) {
        const double in[3] = {(double)(before[i] & 0xFF), (double)((before[i] >> 8) & 0xFF),
                              (double)((before[i] >> 16) & 0xFF)};
        for (uint32_t c = 0; c < 3; ++c) {
            double v = m.m[c][0] * in[0] + m.m[c][1] * in[1] + m.m[c][2] * in[2] + m.m[c][3];
            v = std::min(255.0, std::max(0.0, v));
            adjusted &= std::fabs(((src[i] >> (8 * c)) & 0xFF) - v) <= 2;
        }
        adjusted &= (src[i] >> 24) == (before[i] >> 24);
    }
    BenchReport("ImgAdjApplyMatrix 1024x1024 ARGB 8888 level", 1024.0 * 1024 / 1e6 / adjSeconds,
                "MP/s", adjusted);
    BenchReport("  as bytes", src.size() * 4 / 1e6 / adjSeconds, "MB/s (memcpy: img_blit_mip)");
}
