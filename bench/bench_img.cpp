// Row conversion throughput of the image library beside a plain memcpy of
// the same source bytes (and, for the 5:6:5 conversions and the copy, beside
// a plain loop whose image must be the same), the cost of building an inverse palette, and
// whole-image blits and mip chains, scaling, flips and colour adjustment.
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench.h"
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

// Converts one whole SIDE x SIDE image; reports megabytes of source pixels a
// second. With a plain conversion beside it, both are timed and their images
// must be the same.
void Measure(const char* what, uint32_t dest, uint32_t source, uint32_t flags, bool buildInverse,
             PlainConvert plain = nullptr, const char* plainName = nullptr) {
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
        BenchReport(what, src.size() / 1e6 / seconds, "MB/s of source");
    }
    if (inverse)
        ImgPalFreeInverse(inverse);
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
                "MB/s of source");

    Measure("ARGB 8888 -> RGB 565", GR_FORMAT_RGB_565, GR_FORMAT_ARGB_8888, 0, false, Plain8888To565,
            "plain loop, each channel rounded");
    Measure("RGB 565 -> ARGB 8888", GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_565, 0, false, Plain565To8888,
            "plain loop, channel bits repeated, opaque");
    Measure("ARGB 8888 -> P 8", GR_FORMAT_P_8, GR_FORMAT_ARGB_8888, 0, false);
    Measure("ARGB 8888 -> P 8, inverse built per image", GR_FORMAT_P_8, GR_FORMAT_ARGB_8888, 0,
            true);
    Measure("ARGB 8888 over ARGB 8888 (blend)", GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_8888,
            GR_BLT_BLEND, false);
    Measure("AL 88 over AL 88 (blend)", GR_FORMAT_AL_88, GR_FORMAT_AL_88, GR_BLT_BLEND, false);
    Measure("ARGB 8888 copy (registered copier)", GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_8888, 0,
            false, PlainCopy8888, "memcpy");
}

BENCH(img_inverse_palette) {
    const std::vector<uint32_t> palette = MakePalette();
    const double seconds = BenchTime([&] {
        uint8_t* inverse = ImgPalBuildInverse(palette.data());
        BenchKeep(inverse[0]);
        ImgPalFreeInverse(inverse);
    });
    BenchReport("ImgPalBuildInverse, 255 opaque random entries", seconds * 1e3, "ms");

    // Few opaque entries: most cells are empty and searched in full.
    std::vector<uint32_t> sparse(256, 0);
    for (uint32_t i = 0; i < 16; ++i)
        sparse[i * 16] = palette[i + 1];
    const double sparseSeconds = BenchTime([&] {
        uint8_t* inverse = ImgPalBuildInverse(sparse.data());
        BenchKeep(inverse[0]);
        ImgPalFreeInverse(inverse);
    });
    BenchReport("ImgPalBuildInverse, 16 opaque entries", sparseSeconds * 1e3, "ms");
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
                "MB/s");

    const double encodeSeconds = BenchTime([&] {
        ImgBlt(dxt5, nullptr, GR_FORMAT_DXT5, nullptr, argb, nullptr, GR_FORMAT_ARGB_8888, nullptr,
               dims, 1, 0, nullptr);
        BenchKeep(*(uint8_t*)dxt5[0]);
    });
    BenchReport("ImgBlt ARGB 8888 -> DXT5, 1024x1024", argbBytes / 1e6 / encodeSeconds,
                "MB/s of ARGB 8888");
    const double decodeSeconds = BenchTime([&] {
        ImgBlt(argb, nullptr, GR_FORMAT_ARGB_8888, nullptr, dxt5, nullptr, GR_FORMAT_DXT5, nullptr,
               dims, 1, 0, nullptr);
        BenchKeep(*(uint8_t*)argb[0]);
    });
    BenchReport("ImgBlt DXT5 -> ARGB 8888, 1024x1024", argbBytes / 1e6 / decodeSeconds,
                "MB/s of ARGB 8888");

    const double argbMipSeconds = BenchTime([&] {
        ImgMipBuild(argb, GR_FORMAT_ARGB_8888, dims, nullptr, 1, levels);
        BenchKeep(*(uint8_t*)argb[1]);
    });
    BenchReport("ImgMipBuild ARGB 8888 1024x1024 chain", argbMipSeconds * 1e3, "ms");
    BenchReport("  as throughput of level 0", argbBytes / 1e6 / argbMipSeconds, "MB/s");
    const double dxtMipSeconds = BenchTime([&] {
        ImgMipBuild(dxt5, GR_FORMAT_DXT5, dims, nullptr, 1, levels);
        BenchKeep(*(uint8_t*)dxt5[1]);
    });
    BenchReport("ImgMipBuild DXT5 1024x1024 chain", dxtMipSeconds * 1e3, "ms");
    BenchReport("  as throughput of level 0", dxtBytes / 1e6 / dxtMipSeconds, "MB/s");
    const double dxtCopySeconds = BenchTime([&] {
        memcpy(copy.data(), dxt5[0], dxtBytes);
        BenchKeep(copy[0]);
    });
    BenchReport("memcpy of a 1024x1024 DXT5 level", dxtBytes / 1e6 / dxtCopySeconds, "MB/s");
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
    BenchReport("ImgScale 1024x1024 -> 512x512 (half path)", 512.0 * 512 / 1e6 / halfSeconds,
                "MP/s written");
    const double cubicSeconds = BenchTime([&] {
        ImgScale(dst.data(), Coord2u{512, 512}, src.data(), Coord2u{1000, 1000}, 1.0f);
        BenchKeep(dst[0]);
    });
    BenchReport("ImgScale 1000x1000 -> 512x512 (cubic path)", 512.0 * 512 / 1e6 / cubicSeconds,
                "MP/s written");

    const Coord2u dims = {1024, 1024};
    void** dxt5 = ImgMemAlloc(GR_FORMAT_DXT5, dims, 0, nullptr);
    const uint32_t levels = ImgCalcLevelCount(dims);
    uint64_t chainBytes = 0;
    for (uint32_t i = 0; i < levels; ++i) {
        const uint64_t n = ImgCalcFormatLevelSize(GR_FORMAT_DXT5, dims, i);
        memset(dxt5[i], (int)(0x35 + i), (size_t)n);
        chainBytes += n;
    }
    const double flipSeconds = BenchTime([&] {
        ImgFlip(dxt5, GR_FORMAT_DXT5, dims, levels, true, true);
        BenchKeep(*(uint8_t*)dxt5[0]);
    });
    BenchReport("ImgFlip 1024x1024 DXT5 chain, half turn", flipSeconds * 1e3, "ms");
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
    BenchReport("ImgAdjApplyMatrix 1024x1024 ARGB 8888 level", 1024.0 * 1024 / 1e6 / adjSeconds,
                "MP/s");
    BenchReport("  as bytes", src.size() * 4 / 1e6 / adjSeconds, "MB/s (memcpy: img_blit_mip)");
}
