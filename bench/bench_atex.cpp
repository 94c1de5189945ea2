// ATEX files: encoding and decoding a 1024 x 1024 DXT5 chain, beside a plain
// DDS read of the same blocks (a copy of each level).
#include <cstring>
#include <cstdint>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/array.h"
#include "bench/bench.h"
#include "bench/bench_blocks.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"

// Builds one noisy picture with its smaller levels, packs each level into DXT5 and encodes the
// whole chain into a single file in memory. It then times three jobs: the encoding, the probe and
// decode of that file, and the same for a DDS file holding the same blocks. The rates share
// blockBytes as their numerator, so they compare directly. Both readers write into the one decoded
// chain, which is cleared between uses so that a check sees only the latest decode.
BENCH(img_atex) {
    constexpr uint32_t SIDE_1K = 1024;
    const Coord2u dims = {SIDE_1K, SIDE_1K};
    const uint32_t levels = ImgCalcLevelCount(dims);
    void** argb = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 0, nullptr);
    void** dxt5 = ImgMemAlloc(GR_FORMAT_DXT5, dims, 0, nullptr);
    // A smooth noisy picture whose top quarter is fully transparent and
    // whose left eighth is one opaque colour: the trivial blocks a texture
    // with cut-outs and flat areas has.
    uint32_t* p = (uint32_t*)argb[0];
    // A fixed start makes the picture, and so the file size, the same on every run.
    uint32_t x = 1;
    for (uint32_t y = 0; y < SIDE_1K; ++y) {
        for (uint32_t i = 0; i < SIDE_1K; ++i) {
            x = x * 1103515245u + 12345u;
            // Only the top four bits are used, giving 0 to 15; the low bits of a generator modulo
            // 2^32 repeat after short cycles.
            const uint32_t noise = x >> 28;
            // Alpha, red and blue carry the noise, green does not. At y = 512 with noise 5, alpha
            // is 128 + 5 = 133. The mask wraps sums past 255: 255 + 15 becomes 14.
            uint32_t pixel = ((y / 4 + noise) & 0xFF) << 24 | ((i / 4 + noise) & 0xFF) << 16 |
                             (((i + y) / 8) & 0xFF) << 8 | ((y / 2 + noise) & 0xFF);
            if (y < SIDE_1K / 4)
                pixel = 0;
            else if (i < SIDE_1K / 8)
                pixel = 0xFF336699;
            p[y * SIDE_1K + i] = pixel;
        }
    }
    // Only level 0 has been drawn so far, so the smaller levels must be built before the loop
    // below converts them.
    ImgMipBuild(argb, GR_FORMAT_ARGB_8888, dims, nullptr, 1, levels);
    for (uint32_t level = 0; level < levels; ++level) {
        // Level 3 is 128 a side; a shift that reaches 0 is raised to 1.
        const Coord2u d = {SIDE_1K >> level ? SIDE_1K >> level : 1,
                           SIDE_1K >> level ? SIDE_1K >> level : 1};
        ImgBlt(dxt5 + level, nullptr, GR_FORMAT_DXT5, nullptr, argb + level, nullptr,
               GR_FORMAT_ARGB_8888, nullptr, d, 1, 0, nullptr);
    }
    uint64_t blockBytes = 0;
    for (uint32_t level = 0; level < levels; ++level)
        blockBytes += ImgCalcFormatLevelSize(GR_FORMAT_DXT5, dims, level);

    TArray<uint8_t> atex;
    const double encodeSeconds = BenchTime([&] {
        // Each timed run starts again from an empty array.
        atex.SetCount(0, 0);
        ImgAtexEncode(dxt5, GR_FORMAT_DXT5, dims, levels, ATEX_MAGIC, &atex);
        BenchKeep(atex[0]);
    });
    // A file must give back every block of every level: blocks whose
    // pixels, decoded plainly, are those of the blocks written (a block may
    // come back written another way, a fully transparent one canonically).
    void** decoded = ImgMemAlloc(GR_FORMAT_DXT5, dims, 0, nullptr);
    const auto sameBlocks = [&] {
        for (uint32_t level = 0; level < levels; ++level) {
            const size_t bytes = (size_t)ImgCalcFormatLevelSize(GR_FORMAT_DXT5, dims, level);
            // A DXT5 block takes 16 bytes and covers 4 x 4 pixels, hence the 16 values on each
            // side.
            for (size_t at = 0; at < bytes; at += 16) {
                uint32_t back[16], written[16];
                PlainDecodeDxt5((const uint8_t*)decoded[level] + at, back);
                PlainDecodeDxt5((const uint8_t*)dxt5[level] + at, written);
                if (memcmp(back, written, sizeof(back)))
                    return false;
            }
        }
        return true;
    };
    const auto clearDecoded = [&] {
        for (uint32_t level = 0; level < levels; ++level)
            memset(decoded[level], 0, (size_t)ImgCalcFormatLevelSize(GR_FORMAT_DXT5, dims, level));
    };
    bool encodedWhole = false;
    {
        // This decode is untimed: it only settles the verdict reported with the encoding rate,
        // which needs both the right header values and matching blocks.
        clearDecoded();
        uint32_t format = 0, count = 0;
        Coord2u d = {};
        encodedWhole = ImgAtexProbe(atex.Ptr(), atex.Count(), &format, &d, &count) && format == GR_FORMAT_DXT5 &&
                       d.x == SIDE_1K && d.y == SIDE_1K && count == levels;
        ImgAtexDecode(atex.Ptr(), atex.Count(), format, d, count, decoded, nullptr);
        encodedWhole &= sameBlocks();
    }
    BenchReport("ImgAtexEncode 1024x1024 DXT5 chain", blockBytes / 1e6 / encodeSeconds,
                "MB/s of blocks", encodedWhole);
    BenchReport("  file size against the blocks", 100.0 * atex.Count() / blockBytes, "%");
    // Without this the blocks of the untimed decode above would still be there to satisfy the
    // check after the timing.
    clearDecoded();
    const double decodeSeconds = BenchTime([&] {
        uint32_t format = 0, count = 0;
        Coord2u d = {};
        ImgAtexProbe(atex.Ptr(), atex.Count(), &format, &d, &count);
        ImgAtexDecode(atex.Ptr(), atex.Count(), format, d, count, decoded, nullptr);
        BenchKeep(*(uint8_t*)decoded[0]);
    });
    BenchReport("ImgAtexProbe + ImgAtexDecode, the same chain", blockBytes / 1e6 / decodeSeconds,
                "MB/s of blocks", sameBlocks());
    clearDecoded();

    // The DDS file is written outside the timing, so only its reading is measured.
    TArray<uint8_t> dds;
    ImgDdsWrite(dxt5, nullptr, GR_FORMAT_DXT5, dims, levels, &dds);
    const double ddsSeconds = BenchTime([&] {
        uint32_t format = 0, count = 0, kind = 0;
        Coord2u d = {};
        ImgDdsProbe(dds.Ptr(), dds.Count(), &format, &d, &count, &kind);
        ImgDdsDecode(dds.Ptr(), dds.Count(), format, d, count, decoded, nullptr);
        BenchKeep(*(uint8_t*)decoded[0]);
    });
    BenchReport("ImgDdsProbe + ImgDdsDecode, the same blocks", blockBytes / 1e6 / ddsSeconds,
                "MB/s of blocks", sameBlocks());
    // Each chain is released by one call on its level table; the levels are not freed one by one.
    MemFree(decoded);
    MemFree(dxt5);
    MemFree(argb);
}
