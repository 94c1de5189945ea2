// Blocks written by a standard tool (ImageMagick's DDS files, with mip
// maps), decoded here and by Pillow (tools/make_img_test_images.py). Both
// tools follow the published rules, so the blocks where those differ from
// the library's are left out and counted; on the others interpolated
// entries may differ by 1 (rounded against truncated thirds and sevenths).
#include <cstdio>
#include <string>
#include <vector>

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "testsupport/vh_test.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            data.insert(data.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return data;
}

uint32_t Le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

struct Tally {
    uint32_t blocks = 0, excluded = 0, pixels = 0, offByOne = 0;
};

// Compares one level; `blocks` at the level's start, Pillow's RGBA pixels.
void CompareLevel(uint32_t format, uint32_t w, uint32_t h, const uint8_t* blocks,
                  const uint8_t* pillow, Tally* tally) {
    const bool dxt1 = format == GR_FORMAT_DXT1;
    const uint32_t bb = dxt1 ? 8 : 16, columns = (w + 3) / 4;
    std::vector<uint32_t> ours(w * h);
    ImgBltFindConverter(GR_FORMAT_ARGB_8888, format, 0)
        ->Convert(ours.data(), nullptr, nullptr, w * 4, blocks, nullptr, columns * bb,
                  Coord2u{w, h});
    for (uint32_t by = 0; by < (h + 3) / 4; ++by) {
        for (uint32_t bx = 0; bx < columns; ++bx) {
            const uint8_t* block = blocks + (by * columns + bx) * bb;
            const uint8_t* colour = dxt1 ? block : block + 8;
            const uint32_t e0 = colour[0] | colour[1] << 8, e1 = colour[2] | colour[3] << 8;
            const uint32_t indices = Le32(colour + 4);
            ++tally->blocks;
            // Where the rules differ: DXT1 index 3 of three colours (ours the
            // average with alpha 0, theirs black), and any DXT5 block with
            // ascending endpoints that uses entries 2 or 3 (three colours
            // here, four there).
            bool differs = false;
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t index = (indices >> (2 * i)) & 3;
                if (dxt1 ? e0 <= e1 && index == 3 : e0 < e1 && index >= 2)
                    differs = true;
            }
            if (differs) {
                ++tally->excluded;
                continue;
            }
            const bool eightAlphas = !dxt1 && block[0] > block[1];
            uint64_t codes = 0;
            for (uint32_t i = 0; i < 6; ++i)
                codes |= (uint64_t)block[2 + i] << (8 * i);
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t x = 4 * bx + (i & 3), y = 4 * by + (i >> 2);
                if (x >= w || y >= h)
                    continue;
                const uint32_t p = ours[y * w + x];
                const uint8_t* q = pillow + 4 * (y * w + x);
                const uint32_t index = (indices >> (2 * i)) & 3;
                const uint32_t code = (codes >> (3 * i)) & 7;
                const uint32_t colourTolerance = index >= 2 ? 1 : 0;
                const uint32_t alphaTolerance =
                    !dxt1 && code >= 2 && (eightAlphas || code <= 5) ? 1 : 0;
                const int diffs[4] = {(int)((p >> 16) & 0xFF) - q[0], (int)((p >> 8) & 0xFF) - q[1],
                                      (int)(p & 0xFF) - q[2], (int)(p >> 24) - q[3]};
                for (uint32_t c = 0; c < 4; ++c) {
                    const uint32_t tolerance = c == 3 ? alphaTolerance : colourTolerance;
                    EXPECT_LE((uint32_t)std::abs(diffs[c]), tolerance)
                        << "pixel " << x << ", " << y << " channel " << c;
                    if (diffs[c])
                        ++tally->offByOne;
                }
                ++tally->pixels;
            }
        }
    }
}

TEST(ImgDxtStandardFiles, ImageMagickBlocksDecodeAsPillowDecodesThem) {
    const std::string folder = VH_IMG_TESTDATA;
    Tally all;
    uint32_t files = 0, levels = 0;
    for (const char* name : {"rose", "logo", "wizard", "granite", "plasma"}) {
        for (const char* fmt : {"dxt1", "dxt5"}) {
            const std::string base = folder + "/" + name + "_" + fmt;
            SCOPED_TRACE(base);
            const std::vector<uint8_t> dds = ReadFile(base + ".dds");
            const std::vector<uint8_t> pillow = ReadFile(base + ".pillow");
            ASSERT_GT(dds.size(), 128u);
            ASSERT_EQ(Le32(&dds[0]), 0x20534444u);  // "DDS "
            const uint32_t height = Le32(&dds[12]), width = Le32(&dds[16]);
            const uint32_t mips = Le32(&dds[28]) ? Le32(&dds[28]) : 1;
            const uint32_t format = Le32(&dds[84]) == 0x31545844 ? GR_FORMAT_DXT1 : GR_FORMAT_DXT5;
            const uint32_t bb = format == GR_FORMAT_DXT1 ? 8 : 16;
            size_t offset = 128, pixelOffset = 0;
            uint32_t w = width, h = height;
            for (uint32_t level = 0; level < mips; ++level) {
                SCOPED_TRACE(testing::Message() << "level " << level);
                const size_t bytes = (size_t)((w + 3) / 4) * ((h + 3) / 4) * bb;
                ASSERT_LE(offset + bytes, dds.size());
                ASSERT_LE(pixelOffset + 4 * w * h, pillow.size());
                CompareLevel(format, w, h, &dds[offset], &pillow[pixelOffset], &all);
                offset += bytes;
                pixelOffset += 4 * w * h;
                w = w > 1 ? w / 2 : 1;
                h = h > 1 ? h / 2 : 1;
                ++levels;
            }
            EXPECT_EQ(pixelOffset, pillow.size());
            ++files;
        }
    }
    EXPECT_EQ(files, 10u);
    // The comparison covers most blocks.
    EXPECT_LT(all.excluded * 4, all.blocks);
    std::printf("[ info ] %u files, %u levels, %u blocks, %u left out where the rules differ, "
                "%u pixels compared, %u channels off by one\n",
                files, levels, all.blocks, all.excluded, all.pixels, all.offByOne);
}

}  // namespace
