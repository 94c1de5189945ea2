// Blocks written by a standard tool (ImageMagick's DDS files, with mip
// maps), decoded here and by Pillow (tools/refs/make_img_test_images.py). Both
// tools follow the published rules, so the blocks where those differ from
// the library's are left out and counted; on the others interpolated
// entries may differ by 1 (rounded against truncated thirds and sevenths).
#include <cstdio>
#include <string>
#include <vector>

#include "engine/gr/img/imgdds.h"

#include <cstring>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "testsupport/vh_test.h"

namespace {

// A file that cannot be opened gives an empty vector, not a failure. Callers notice through a size
// check, a comparison or empty().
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

// Puts the value together byte by byte, so neither alignment nor the host's byte order matters.
// The cast on the last byte keeps a set top bit out of int's sign.
uint32_t ImgddsLe32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

// `excluded` is a part of `blocks`. `pixels` counts the pixels that were compared, while offByOne
// counts single channels, so one pixel can add up to 4.
struct Tally {
    uint32_t blocks = 0, excluded = 0, pixels = 0, offByOne = 0;
};

// Compares one level; `blocks` at the level's start, Pillow's RGBA pixels.
void CompareLevel(uint32_t format, uint32_t w, uint32_t h, const uint8_t* blocks,
                  const uint8_t* pillow, Tally* tally) {
    // Any other format is taken as 16-byte blocks with the colour half last, so callers must pass
    // DXT1 or a format laid out like DXT3 and DXT5.
    const bool dxt1 = format == GR_FORMAT_DXT1;
    const uint32_t bb = dxt1 ? 8 : 16, columns = (w + 3) / 4;
    std::vector<uint32_t> ours(w * h);
    // Decodes the whole level in one call. The output is packed at w * 4 bytes per row, and the
    // source pitch is the size of one row of blocks.
    ImgBltFindConverter(GR_FORMAT_ARGB_8888, format, 0)
        ->Convert(ours.data(), nullptr, nullptr, w * 4, blocks, nullptr, columns * bb,
                  Coord2u{w, h});
    for (uint32_t by = 0; by < (h + 3) / 4; ++by) {
        for (uint32_t bx = 0; bx < columns; ++bx) {
            const uint8_t* block = blocks + (by * columns + bx) * bb;
            const uint8_t* colour = dxt1 ? block : block + 8;
            // The two endpoints are little-endian 16-bit values. Their order as plain numbers
            // selects the block's mode, so they are compared without being unpacked.
            const uint32_t e0 = colour[0] | colour[1] << 8, e1 = colour[2] | colour[3] << 8;
            // Two bits per pixel, pixel 0 in the lowest bits: pixel 5 is (indices >> 10) & 3.
            const uint32_t indices = ImgddsLe32(colour + 4);
            ++tally->blocks;
            // Where the rules differ: DXT1 index 3 of three colours (ours the
            // average with alpha 0, theirs black), and any DXT5 block with
            // ascending endpoints that uses entries 2 or 3 (three colours
            // here, four there).
            bool differs = false;
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t index = (indices >> (2 * i)) & 3;
                // For DXT1 the first endpoint must be the larger for four colours, so equal
                // endpoints count as the three-colour case. For the other formats equal endpoints
                // stay in the comparison, since entries mixed from two equal colours are that
                // colour.
                if (dxt1 ? e0 <= e1 && index == 3 : e0 < e1 && index >= 2)
                    differs = true;
            }
            if (differs) {
                // One pixel with a differing entry leaves out the whole block, including pixels on
                // which both decoders would agree.
                ++tally->excluded;
                continue;
            }
            // DXT5 alpha mode: a larger first endpoint gives eight alphas, otherwise six and the
            // constants 0 and 255. For DXT3 the value is computed but has no effect, because
            // alphaTolerance tests the format first.
            const bool eightAlphas = !dxt1 && block[0] > block[1];
            // Gathers bytes 2 to 7 into 48 bits, 3 per pixel. They are meaningful for DXT5; DXT1
            // and DXT3 keep other data there and alphaTolerance ignores the codes.
            uint64_t codes = 0;
            for (uint32_t i = 0; i < 6; ++i)
                codes |= (uint64_t)block[2 + i] << (8 * i);
            for (uint32_t i = 0; i < 16; ++i) {
                // Pixel i counts along rows of four: i = 6 is column 2, row 1 of the block.
                const uint32_t x = 4 * bx + (i & 3), y = 4 * by + (i >> 2);
                // Blocks at the right and bottom edge reach past the level when a side is no
                // multiple of 4. Those pixels exist in neither picture.
                if (x >= w || y >= h)
                    continue;
                const uint32_t p = ours[y * w + x];
                const uint8_t* q = pillow + 4 * (y * w + x);
                const uint32_t index = (indices >> (2 * i)) & 3;
                const uint32_t code = (codes >> (3 * i)) & 7;
                // Entries 0 and 1 are the endpoints themselves and must match exactly; 2 and 3 are
                // mixed and may be rounded differently.
                const uint32_t colourTolerance = index >= 2 ? 1 : 0;
                // Codes 0 and 1 are endpoints. With six alphas, codes 6 and 7 are the constants,
                // so just 2 to 5 are interpolated there. DXT3 stores its alphas directly and has
                // to match exactly.
                const uint32_t alphaTolerance =
                    format != GR_FORMAT_DXT3 && !dxt1 && code >= 2 && (eightAlphas || code <= 5)
                        ? 1
                        : 0;
                // Ours is a 32-bit ARGB value and Pillow's pixel is the bytes R, G, B, A, so red
                // comes from bits 16 to 23 and alpha from the top byte. The subtraction is done in
                // int because it can go below 0.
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

// Reads the header fields by hand and not through ImgDdsProbe, so a fault in the probe cannot hide
// one in the block decoder.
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
            // Has to stop the test here, since the header fields are read by fixed offsets next.
            ASSERT_GT(dds.size(), 128u);
            ASSERT_EQ(ImgddsLe32(&dds[0]), 0x20534444u);  // "DDS "
            // Height comes before width in the file.
            const uint32_t height = ImgddsLe32(&dds[12]), width = ImgddsLe32(&dds[16]);
            // A count of 0 means the file has just its top level.
            const uint32_t mips = ImgddsLe32(&dds[28]) ? ImgddsLe32(&dds[28]) : 1;
            // Anything that is not DXT1 is taken as DXT5, which holds for the two kinds of file
            // listed above.
            const uint32_t format = ImgddsLe32(&dds[84]) == 0x31545844 ? GR_FORMAT_DXT1 : GR_FORMAT_DXT5;
            const uint32_t bb = format == GR_FORMAT_DXT1 ? 8 : 16;
            size_t offset = 128, pixelOffset = 0;
            uint32_t w = width, h = height;
            for (uint32_t level = 0; level < mips; ++level) {
                SCOPED_TRACE(testing::Message() << "level " << level);
                // Sides round up to whole blocks: 10 x 6 pixels of DXT1 are 3 * 2 * 8 = 48 bytes,
                // and a 1 x 1 level still takes 8.
                const size_t bytes = (size_t)((w + 3) / 4) * ((h + 3) / 4) * bb;
                // The two bounds are tested before the pointers for CompareLevel are formed.
                ASSERT_LE(offset + bytes, dds.size());
                ASSERT_LE(pixelOffset + 4 * w * h, pillow.size());
                CompareLevel(format, w, h, &dds[offset], &pillow[pixelOffset], &all);
                offset += bytes;
                pixelOffset += 4 * w * h;
                // Halves rounding down but never below 1, so a 5 pixel side goes 5, 2, 1, 1 while
                // the other side is still shrinking.
                w = w > 1 ? w / 2 : 1;
                h = h > 1 ? h / 2 : 1;
                ++levels;
            }
            // Pixels left over would mean that Pillow's output has more levels than the loop went
            // through.
            EXPECT_EQ(pixelOffset, pillow.size());
            ++files;
        }
    }
    // Five pictures in two formats.
    EXPECT_EQ(files, 10u);
    // The comparison covers most blocks.
    EXPECT_LT(all.excluded * 4, all.blocks);
    std::printf("[ info ] %u files, %u levels, %u blocks, %u left out where the rules differ, "
                "%u pixels compared, %u channels off by one\n",
                files, levels, all.blocks, all.excluded, all.pixels, all.offByOne);
}

}  // namespace

// ---------------------------------------------------------------------------
// The DDS reader and writer.

namespace {

// Owns its image memory. The destructor passes just the outer pointer to MemFree, with no separate
// call per level.
struct DdsImage {
    void** bits = nullptr;
    uint32_t format = 0;
    Coord2u dims = {};
    uint32_t levels = 0;
    DdsImage() = default;
    // A copy would hold the same pointer, and both destructors would free it.
    DdsImage(const DdsImage&) = delete;
    DdsImage& operator=(const DdsImage&) = delete;
    ~DdsImage() { MemFree(bits); }
};

// Probes and decodes into new image memory; false when refused.
bool ReadDds(const std::vector<uint8_t>& file, DdsImage* image, uint32_t* kind = nullptr) {
    // A successful read overwrites image->bits without freeing it, so one DdsImage may take one
    // successful read. After a refusal bits is unchanged and the object can be used again.
    uint32_t k = 0;
    if (!ImgDdsProbe(file.data(), (uint32_t)file.size(), &image->format, &image->dims,
                     &image->levels, &k))
        return false;
    if (kind)
        *kind = k;
    // The same call gives RandomImage a full chain, so there is room for the probe's level count
    // even when the file holds fewer levels than that.
    image->bits = ImgMemAlloc(image->format, image->dims, 0, nullptr);
    // Reads the first surface whatever the kind, so a cube map gives face 0 here.
    ImgDdsDecode(file.data(), (uint32_t)file.size(), image->format, image->dims, image->levels,
                 image->bits, nullptr);
    return true;
}

// Expects the writer to return 1, so it is not for P 8. The result is a vector, so it can be
// compared and changed by the tests.
std::vector<uint8_t> WriteDds(void* const* bits, uint32_t format, Coord2u dims, uint32_t levels) {
    TArray<uint8_t> out;
    EXPECT_EQ(ImgDdsWrite(bits, nullptr, format, dims, levels, &out), 1);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// Stores the low byte first, as the header fields are. `at` is a byte offset, and at + 4 must not
// pass the end.
void Put32(std::vector<uint8_t>* file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        (*file)[at + i] = (uint8_t)(value >> (8 * i));
}

// An image of random bytes in every level.
void** RandomImage(uint32_t format, Coord2u dims, uint32_t seed) {
    void** bits = ImgMemAlloc(format, dims, 0, nullptr);
    // The state of an xorshift generator. The seed must not be 0, since shifts and exclusive ors
    // of 0 stay 0 and every byte would be the same. Equal format, dims and seed give equal bytes,
    // which the comparison with stored files further down depends on.
    uint32_t x = seed;
    for (uint32_t level = 0; level < ImgCalcLevelCount(dims); ++level) {
        uint8_t* p = (uint8_t*)bits[level];
        for (uint64_t i = 0; i < ImgCalcFormatLevelSize(format, dims, level); ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // Uses the top byte of the state, one step of the generator per byte.
            p[i] = (uint8_t)(x >> 24);
        }
    }
    return bits;
}

// 16 x 8 has the levels 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, so block formats also meet levels
// smaller than a block.
TEST(ImgDds, EveryFormatReadsBackWhatTheWriterWrote) {
    const Coord2u dims = {16, 8};
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        void** bits = RandomImage(format, dims, 0x900 + format);
        TArray<uint8_t> out;
        if (format == GR_FORMAT_P_8) {
            // The writer has to turn the paletted format down before it adds anything, hence the
            // check that `out` is still empty.
            EXPECT_EQ(ImgDdsWrite(bits, nullptr, format, dims, 5, &out), 0);
            EXPECT_EQ(out.Count(), 0u);
            MemFree(bits);
            continue;
        }
        const std::vector<uint8_t> file = WriteDds(bits, format, dims, 5);
        DdsImage image;
        // R 32F is written with zero luminance masks, which no reader of
        // this layout can tell apart; it is not read back.
        if (format == GR_FORMAT_R_32F) {
            EXPECT_FALSE(ReadDds(file, &image));
            MemFree(bits);
            continue;
        }
        ASSERT_TRUE(ReadDds(file, &image));
        EXPECT_EQ(image.format, format);
        EXPECT_EQ(image.dims.x, dims.x);
        EXPECT_EQ(image.dims.y, dims.y);
        ASSERT_EQ(image.levels, 5u);
        for (uint32_t level = 0; level < 5; ++level) {
            // Compares raw bytes and not colours, so bits that carry no channel, as in XRGB 8888,
            // must survive too.
            EXPECT_EQ(0, std::memcmp(image.bits[level], bits[level],
                                     (size_t)ImgCalcFormatLevelSize(format, dims, level)))
                << "level " << level;
        }
        MemFree(bits);
    }
}

// Checks the written bytes at fixed offsets and not through DdsHeader, so a mistake in the
// struct's layout would show here.
TEST(ImgDds, WriterHeaders) {
    struct Case {
        uint32_t format, levels;
        // The masks are in file order: red or luminance, green, blue, alpha.
        uint32_t flags, pitch, pixelFlags, bitCount, masks[4], caps, mipCount;
    };
    // The flags are sums: 0x100F is caps, height, width, pitch and pixel format, 0x2100F adds the
    // mip map count, and 0x81007 has the linear size in place of the pitch. Caps 0x401008 is
    // texture, complex and mip map. The pitch column is for 16 x 16: RGB 888 gives 16 * 3 = 48,
    // while DXT1 gives the whole level, 16 blocks of 8 bytes = 128.
    const Case cases[] = {
        {GR_FORMAT_ARGB_8888, 1, 0x100F, 64, 0x41, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         0x1000, 0},
        {GR_FORMAT_ARGB_8888, 3, 0x2100F, 64, 0x41, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         0x401008, 3},
        {GR_FORMAT_RGB_888, 1, 0x100F, 48, 0x40, 24, {0xFF0000, 0xFF00, 0xFF, 0}, 0x1000, 0},
        {GR_FORMAT_A_8, 1, 0x100F, 16, 0x2, 8, {0, 0, 0, 0xFF}, 0x1000, 0},
        {GR_FORMAT_AL_8, 1, 0x100F, 16, 0x20001, 8, {0xFF, 0, 0, 0xFF}, 0x1000, 0},
        {GR_FORMAT_L_8, 1, 0x100F, 16, 0x20000, 8, {0xFF, 0, 0, 0}, 0x1000, 0},
        {GR_FORMAT_VU_88, 1, 0x100F, 32, 0x80000, 16, {0xFF, 0xFF00, 0, 0}, 0x1000, 0},
        {GR_FORMAT_DXT1, 1, 0x81007, 128, 0x4, 0, {0, 0, 0, 0}, 0x1000, 0},
        {GR_FORMAT_DXT5, 2, 0xA1007, 256, 0x4, 0, {0, 0, 0, 0}, 0x401008, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " levels " << c.levels);
        void** bits = RandomImage(c.format, {16, 16}, 1);
        const std::vector<uint8_t> file = WriteDds(bits, c.format, {16, 16}, c.levels);
        // The file holds its own copy of the pixels, so the image can go before the checks.
        MemFree(bits);
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(ImgddsLe32(&file[0]), 0x20534444u);
        EXPECT_EQ(ImgddsLe32(&file[4]), 124u);
        EXPECT_EQ(ImgddsLe32(&file[8]), c.flags);
        EXPECT_EQ(ImgddsLe32(&file[20]), c.pitch);
        EXPECT_EQ(ImgddsLe32(&file[28]), c.mipCount);
        EXPECT_EQ(ImgddsLe32(&file[76]), 32u);
        EXPECT_EQ(ImgddsLe32(&file[80]), c.pixelFlags);
        EXPECT_EQ(ImgddsLe32(&file[88]), c.bitCount);
        // Four fields of 4 bytes at 92, 96, 100 and 104.
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(ImgddsLe32(&file[92 + 4 * i]), c.masks[i]) << "mask " << i;
        EXPECT_EQ(ImgddsLe32(&file[108]), c.caps);
        // caps2 is 0 because the writer makes neither cube maps nor volumes.
        EXPECT_EQ(ImgddsLe32(&file[112]), 0u);
    }
}

// At namespace scope because the sink is a plain function and gets no pointer to the test.
int s_ddsLogged = 0;
// Counts calls and ignores level and text, so a test can tell whether something was logged but not
// what.
void DdsCountingSink(int, const wchar_t*) {
    ++s_ddsLogged;
}

// Gives each test the same correct file to damage, and counts log lines while the test runs.
class ImgDdsFile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LogSinkAdd(DdsCountingSink));
        s_ddsLogged = 0;
        void** bits = RandomImage(GR_FORMAT_DXT5, {64, 64}, 5);
        // 128 header bytes and 5488 of pixels, 5616 in all. The expected levels in the tests below
        // follow from this size.
        m_dxt5 = WriteDds(bits, GR_FORMAT_DXT5, {64, 64}, 7);
        MemFree(bits);
    }
    // Takes the sink out again so that later tests neither call it nor add it twice.
    void TearDown() override { LogSinkRemove(DdsCountingSink); }
    std::vector<uint8_t> m_dxt5;  // 64 x 64, 7 levels
};

TEST_F(ImgDdsFile, ProbeCases) {
    // Each case changes one header field, shortens the file, or both. Header size 128 moves the
    // pixels to byte 132: six levels end at 132 + 5472 = 5604 and fit, the seventh would end at
    // 5620, past 5616. The size that reaches the end, 5612, passes the header size check and is
    // refused later, as no level fits behind it.
    struct Case {
        const char* what;
        // Byte offset of the field to change. 0 means no change, so the magic cannot be altered
        // through this table.
        size_t at;
        uint32_t value;
        size_t keep;  // bytes kept, 0 for all
        bool recognised;
        uint32_t levels, kind;
    };
    // 64 x 64 DXT5 levels: 4096, 1024, 256, 64, 16, 16, 16 bytes.
    const Case cases[] = {
        {"as written", 0, 0, 0, true, 7, IMG_DDS_PLAIN},
        {"10 levels claimed, 7 held", 28, 10, 0, true, 7, IMG_DDS_PLAIN},
        {"a level cut short", 28, 7, 128 + 4096 + 1024 + 256 + 10, true, 3, IMG_DDS_PLAIN},
        {"level 0 cut short", 28, 7, 128 + 4095, false, 0, 0},
        {"no mip map count flag", 8, 0x81007, 0, true, 1, IMG_DDS_PLAIN},
        {"mip map count 0", 28, 0, 0, false, 0, 0},
        {"header size 120", 4, 120, 0, true, 7, IMG_DDS_PLAIN},
        {"header size 121", 4, 121, 0, false, 0, 0},
        {"header size 123", 4, 123, 0, false, 0, 0},
        {"header size 119", 4, 119, 0, false, 0, 0},
        {"header size 128", 4, 128, 0, true, 6, IMG_DDS_PLAIN},
        {"header size 0xFFFFFFF0", 4, 0xFFFFFFF0, 0, false, 0, 0},
        {"header size up to the end", 4, 128 + 4096 + 1024 + 256 + 64 + 16 + 16 + 16 - 4, 0,
         false, 0, 0},
        {"cube map with five faces", 112, 0x200 | 0x7C00, 0, false, 0, 0},
        {"volume", 112, 0x200000, 0, true, 7, IMG_DDS_VOLUME},
        {"pixel format size 31", 76, 31, 0, false, 0, 0},
        {"FourCC flag without FourCC", 84, 0, 0, false, 0, 0},
        {"unknown FourCC", 84, 0x36545844, 0, false, 0, 0},
        {"no width flag", 8, 0xA1003, 0, false, 0, 0},
        {"width 0", 16, 0, 0, false, 0, 0},
        {"width 65536", 16, 65536, 0, false, 0, 0},
        {"width 16384", 16, 16384, 0, false, 0, 0},
        {"height 0xFFFFFFFF", 12, 0xFFFFFFFF, 0, false, 0, 0},
        {"width 32", 16, 32, 0, true, 7, IMG_DDS_PLAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = m_dxt5;
        // Skipped for the case that tests the file as written.
        if (c.at)
            Put32(&file, c.at, c.value);
        if (c.keep)
            file.resize(c.keep);
        // Reset for each case, so a line logged by an earlier one is not counted.
        s_ddsLogged = 0;
        DdsImage image;
        // 99 is none of the kinds, so the check below fails if the probe does not set it.
        uint32_t kind = 99;
        ASSERT_EQ(ReadDds(file, &image, &kind), c.recognised);
        // Works both ways: a refusal must leave a log line, and an accepted file must leave none.
        EXPECT_EQ(s_ddsLogged > 0, !c.recognised);
        if (c.recognised) {
            EXPECT_EQ(image.levels, c.levels);
            EXPECT_EQ(kind, c.kind);
        }
    }
    // Shorter than a header, or another magic: refused without a word.
    s_ddsLogged = 0;
    DdsImage image;
    // One byte less than DdsHeader.
    EXPECT_FALSE(ReadDds(std::vector<uint8_t>(m_dxt5.begin(), m_dxt5.begin() + 127), &image));
    std::vector<uint8_t> other = m_dxt5;
    // Changes the last byte of the magic, so a test of the first three alone would not be enough.
    other[3] = 'X';
    EXPECT_FALSE(ReadDds(other, &image));
    EXPECT_EQ(s_ddsLogged, 0);
}

TEST_F(ImgDdsFile, LevelsAreCappedToTheFullChain) {
    std::vector<uint8_t> file = m_dxt5;
    // Claims 30 levels, where sides of 64 have 7: 64, 32, 16, 8, 4, 2, 1.
    Put32(&file, 28, 30);
    // Adds data behind the last level, so the file's length is not what stops the count and the
    // cap on the chain has to.
    file.resize(file.size() + 4096, 0);
    DdsImage image;
    ASSERT_TRUE(ReadDds(file, &image));
    EXPECT_EQ(image.levels, 7u);
}

// Both outcomes are allowed. ReadDds decodes what the probe accepts, so a level beyond the data
// would meet the ASSERT in CopyLevels.
TEST_F(ImgDdsFile, DamagedFilesAreRefusedOrReadInsideTheirData) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged;
    // Runs from no data through part of a header to the exact 128 bytes, and on to 4 bytes of
    // pixels.
    for (size_t cut = 0; cut <= 132; cut += 4)
        damaged.push_back({"cut at " + std::to_string(cut),
                           std::vector<uint8_t>(m_dxt5.begin(), m_dxt5.begin() + cut)});
    // Begins behind the magic, since without it the probe would leave before it looks at any other
    // field.
    for (size_t at = 4; at < 128; at += 4) {
        // Zero, one, two values close to 2^32 where an added offset would wrap in 32 bits, and the
        // top bit alone.
        for (uint32_t value : {0u, 1u, 0xFFFFFFF0u, 0xFFFFFFFFu, 0x80000000u}) {
            std::vector<uint8_t> file = m_dxt5;
            Put32(&file, at, value);
            damaged.push_back({"field " + std::to_string(at) + " = " + std::to_string(value),
                               file});
        }
    }
    for (const auto& [what, file] : damaged) {
        SCOPED_TRACE(what);
        DdsImage image;
        uint32_t kind = 0;
        if (ReadDds(file, &image, &kind)) {
            // Checks what the probe reported with the face count it should have used, because six
            // faces need six times the memory.
            EXPECT_TRUE(ImgMemCheckLimits(image.format, image.dims, kind == IMG_DDS_CUBE ? 6 : 1));
            EXPECT_LE(image.levels, ImgCalcLevelCount(image.dims));
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Files of standard tools, and files of our layout read by them.

namespace {

// ARGB 8888 pixels of one level as the library decodes it.
std::vector<uint32_t> ToArgb(const void* level, uint32_t format, Coord2u dims) {
    // The cast comes before the multiplication, so the pixel count is formed as a size_t.
    std::vector<uint32_t> pixels((size_t)dims.x * dims.y);
    void* dest = pixels.data();
    const void* source = level;
    // ImgBlt takes arrays of level pointers. The address of one pointer serves as an array of one,
    // which matches the level count of 1.
    ImgBlt(&dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, &source, nullptr, format, nullptr, dims,
           1, 0, nullptr);
    return pixels;
}

// Compares one level with a tool's RGBA bytes: uncompressed pixels within
// `tolerance` per channel (widening by bit replication against the tools'
// scaling), block formats as CompareLevel does.
void CompareWithTool(const DdsImage& image, uint32_t level, const uint8_t* rgba,
                     uint32_t tolerance, Tally* tally) {
    // Each side is halved per level and held at 1: for 16 x 8 at level 4, 16 >> 4 is 1 and 8 >> 4
    // is 0, so both become 1.
    const Coord2u dims = {image.dims.x >> level ? image.dims.x >> level : 1,
                          image.dims.y >> level ? image.dims.y >> level : 1};
    // Block formats do not use `tolerance`: CompareLevel sets its own for each pixel from the
    // entry the pixel selects.
    if (ImgFmtClassify(image.format) & IMG_FMT_COMPRESSED) {
        CompareLevel(image.format, dims.x, dims.y, (const uint8_t*)image.bits[level], rgba, tally);
        return;
    }
    const std::vector<uint32_t> ours = ToArgb(image.bits[level], image.format, dims);
    for (uint32_t i = 0; i < dims.x * dims.y; ++i) {
        const uint32_t p = ours[i];
        const uint8_t* q = rgba + 4 * i;
        const int diffs[4] = {(int)((p >> 16) & 0xFF) - q[0], (int)((p >> 8) & 0xFF) - q[1],
                              (int)(p & 0xFF) - q[2], (int)(p >> 24) - q[3]};
        // ASSERT_LE returns from this function and not from the test, so one level reports its
        // first wrong channel and the caller goes on with the next.
        for (uint32_t c = 0; c < 4; ++c)
            ASSERT_LE((uint32_t)std::abs(diffs[c]), tolerance) << "pixel " << i << " channel " << c;
        // Uncompressed pixels add to this count alone; blocks, excluded and offByOne stay as they
        // were.
        ++tally->pixels;
    }
}

// 16 x 8 at level 3 is 2 x 1, so 2 pixels. Callers multiply by 4 for the size in RGBA bytes.
size_t LevelPixels(Coord2u dims, uint32_t level) {
    return (size_t)(dims.x >> level ? dims.x >> level : 1) * (dims.y >> level ? dims.y >> level : 1);
}

// Goes through the probe and decoder, unlike the earlier test on standard files, which finds the
// blocks itself.
TEST(ImgDdsStandardFiles, FilesOfImageMagickAndPillowReadAsPillowDecodesThem) {
    struct Case {
        const char* name;
        uint32_t format, levels;
    };
    const Case cases[] = {
        {"dds_im_rgb", GR_FORMAT_RGB_888, 6},    {"dds_im_argb", GR_FORMAT_ARGB_8888, 6},
        {"dds_dxt3", GR_FORMAT_DXT3, 6},         {"dds_pil_rgb", GR_FORMAT_RGB_888, 1},
        {"dds_pil_rgba", GR_FORMAT_ARGB_8888, 1}, {"rose_dxt1", GR_FORMAT_DXT1, 1},
        {"logo_dxt1", GR_FORMAT_DXT1, 6},        {"granite_dxt5", GR_FORMAT_DXT5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = std::string(VH_IMG_TESTDATA) + "/" + c.name;
        const std::vector<uint8_t> file = ReadFile(base + ".dds");
        std::vector<uint8_t> pillow = ReadFile(base + ".pillow");
        // The reference pictures come under two name patterns; the second is tried when the first
        // gives nothing.
        if (pillow.empty())
            pillow = ReadFile(base + ".dds.pillow");
        DdsImage image;
        ASSERT_TRUE(ReadDds(file, &image));
        EXPECT_EQ(image.format, c.format);
        ASSERT_EQ(image.levels, c.levels);
        Tally tally;
        size_t at = 0;
        for (uint32_t level = 0; level < image.levels; ++level) {
            SCOPED_TRACE(testing::Message() << "level " << level);
            // Checked before &pillow[at] is formed. It also catches a missing reference, whose
            // size is 0.
            ASSERT_LE(at + 4 * LevelPixels(image.dims, level), pillow.size());
            // Tolerance 0 suits the uncompressed formats in this list, which have 8 bits per
            // channel and need no widening.
            CompareWithTool(image, level, &pillow[at], 0, &tally);
            at += 4 * LevelPixels(image.dims, level);
        }
        EXPECT_EQ(at, pillow.size());
        // Keeps a case from passing because all its blocks were left out.
        EXPECT_GT(tally.pixels, 0u);
    }
}

TEST(ImgDdsStandardFiles, OurFilesReadInPillowAndImageMagick) {
    const Coord2u dims = {16, 8};
    struct Case {
        const char* name;
        uint32_t format, tolerance;
    };
    // Tolerance 1 goes with 5 and 6 bit channels. A 5-bit 3 widens to 24 by repeating its bits,
    // while scaling gives 3 * 255 / 31 = 24.7, which rounds to 25. With 4 bits both ways multiply
    // by 17 and agree exactly.
    const Case cases[] = {
        {"argb8888", GR_FORMAT_ARGB_8888, 0}, {"xrgb8888", GR_FORMAT_XRGB_8888, 0},
        {"argb4444", GR_FORMAT_ARGB_4444, 0}, {"argb1555", GR_FORMAT_ARGB_1555, 1},
        {"rgb888", GR_FORMAT_RGB_888, 0},     {"rgb565", GR_FORMAT_RGB_565, 1},
        {"rgb555", GR_FORMAT_RGB_555, 1},     {"l8", GR_FORMAT_L_8, 0},
        {"dxt1", GR_FORMAT_DXT1, 0},          {"dxt3", GR_FORMAT_DXT3, 0},
        {"dxt5", GR_FORMAT_DXT5, 0},
    };
    // A missing reference is skipped without a failure, so this count is what notices one that has
    // gone.
    uint32_t toolFiles = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = std::string(VH_IMG_TESTDATA) + "/dds_ours_" + c.name + ".dds";
        // The file the tools read is the file our writer writes.
        void** bits = RandomImage(c.format, dims, 0x900 + c.format);
        const std::vector<uint8_t> ours = WriteDds(bits, c.format, dims, 5);
        MemFree(bits);
        // Byte for byte, so a change in the writer's output or in RandomImage fails here until the
        // stored files and the tools' pictures are made again. A missing file reads as empty and
        // fails as well.
        ASSERT_EQ(ours, ReadFile(base));
        DdsImage image;
        ASSERT_TRUE(ReadDds(ours, &image));
        ASSERT_EQ(image.levels, 5u);
        Tally tally;
        const std::vector<uint8_t> pillow = ReadFile(base + ".pillow");
        // Empty means that there is no picture from this tool for the format.
        if (!pillow.empty()) {
            size_t at = 0;
            for (uint32_t level = 0; level < 5; ++level) {
                SCOPED_TRACE(testing::Message() << "Pillow, level " << level);
                CompareWithTool(image, level, &pillow[at], c.tolerance, &tally);
                at += 4 * LevelPixels(dims, level);
            }
            EXPECT_EQ(at, pillow.size());
            ++toolFiles;
        }
        const std::vector<uint8_t> magick = ReadFile(base + ".magick");
        if (!magick.empty()) {
            SCOPED_TRACE("ImageMagick");
            // These pictures hold the top level alone: 16 * 8 * 4 = 512 bytes.
            ASSERT_EQ(magick.size(), 4 * LevelPixels(dims, 0));
            CompareWithTool(image, 0, magick.data(), c.tolerance, &tally);
            ++toolFiles;
        }
    }
    // Pillow reads 6 of these formats rightly, ImageMagick 10.
    EXPECT_EQ(toolFiles, 16u);
}

TEST(ImgDdsStandardFiles, CubeMapsGiveSixFaces) {
    // One uncompressed format and one block format, so face offsets are checked with both ways of
    // sizing a level.
    for (uint32_t format : {GR_FORMAT_ARGB_8888, GR_FORMAT_DXT1}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        const std::vector<uint8_t> file = ReadFile(
            std::string(VH_IMG_TESTDATA) +
            (format == GR_FORMAT_DXT1 ? "/dds_cube_dxt1.dds" : "/dds_cube_argb.dds"));
        uint32_t f = 0, levels = 0, kind = 0;
        Coord2u dims = {};
        // Calls the probe directly, because ReadDds would decode just the first surface.
        ASSERT_TRUE(ImgDdsProbe(file.data(), (uint32_t)file.size(), &f, &dims, &levels, &kind));
        EXPECT_EQ(f, format);
        EXPECT_EQ(kind, (uint32_t)IMG_DDS_CUBE);
        ASSERT_EQ(levels, 4u);
        // Indexed by face and then by level, which is how the loop below reads it.
        void*** faces = ImgMemAllocBits(format, dims, levels);
        ImgDdsDecodeFaces(file.data(), (uint32_t)file.size(), format, dims, levels, faces);
        for (uint32_t face = 0; face < 6; ++face) {
            for (uint32_t level = 0; level < levels; ++level) {
                const uint8_t* p = (const uint8_t*)faces[face][level];
                // The test file holds a pattern that depends on face, level and position, cut to 8
                // bits. Face 2, level 1 starts at 37 * 2 + 11 = 85, so a swapped face or a wrong
                // level offset shows at once.
                for (uint64_t i = 0; i < ImgCalcFormatLevelSize(format, dims, level); ++i)
                    ASSERT_EQ(p[i], (uint8_t)(37 * face + 11 * level + i))
                        << "face " << face << " level " << level << " byte " << i;
            }
        }
        // A plain read takes face 0.
        DdsImage image;
        ASSERT_TRUE(ReadDds(file, &image));
        // Level 0 is enough to tell the faces apart, as each begins with a different byte.
        EXPECT_EQ(0, std::memcmp(image.bits[0], faces[0][0],
                                 (size_t)ImgCalcFormatLevelSize(format, dims, 0)));
        MemFree(faces);
        // Cut inside face 5: fewer whole levels of every face.
        const std::vector<uint8_t> cut(file.begin(), file.end() - 2);
        // Overwrites f, dims and levels, so this has to come after the last use of the full file's
        // values.
        ASSERT_TRUE(ImgDdsProbe(cut.data(), (uint32_t)cut.size(), &f, &dims, &levels, &kind));
        // A level counts only if all six faces of it fit, so two bytes missing at the end cost
        // every face its smallest level.
        EXPECT_LT(levels, 4u);
    }
}

}  // namespace
