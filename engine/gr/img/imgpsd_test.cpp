/*
 * Tests the PSD reader on files made by other tools and on tiny files that MakePsd assembles byte
 * by byte, then the writer by reading its output back. The built files start out valid, and a test
 * changes the one part it is about: the packed rows, the layer section or a single header field.
 * DecodeData runs the probe and, through the Decoded it fills, hands back the format, pixels and
 * palette to compare.
 */
#include "engine/gr/img/imgpsd.h"

#include "engine/gr/img/imgfile_test.h"

using namespace imgfiletest;

namespace {

// ImageMagick's files, five-channel files made from the published layout
// (Pillow reads those as RGB: their alpha is checked apart) and a file of
// four channels behind a layer, whose fourth is a saved selection: opaque
// RGB, as ImageMagick reads it.
const ToolFile PSD_FILES[] = {
    {"psd_rgb_raw", GR_FORMAT_RGB_888, {8, 8, 8, 0}},
    {"psd_rgb_rle", GR_FORMAT_RGB_888, {8, 8, 8, 0}},
    {"psd_rgba_rle", GR_FORMAT_ARGB_8888, {8, 8, 8, 8}},
    {"psd_grey_rle", GR_FORMAT_L_8, {8, 8, 8, 0}},
    {"psd_indexed_raw", GR_FORMAT_P_8, {8, 8, 8, 8}},
    {"psd_5ch_raw", GR_FORMAT_ARGB_8888, {8, 8, 8, 0}},
    {"psd_5ch_rle", GR_FORMAT_ARGB_8888, {8, 8, 8, 0}},
    {"psd_layers_4ch", GR_FORMAT_RGB_888, {8, 8, 8, 8}},
};

TEST(ImgPsdRead, FilesOfStandardToolsDecodeToTheirPixels) {
    for (const ToolFile& c : PSD_FILES)
        CheckToolFile(ImgPsdProbe, ImgPsdDecode, c, ".psd", 48);
    // The five-channel files' alpha is their fourth channel: 0.25 + 0.75 x / w
    // of ImageMagick's rose, rising from left to right in every row.
    Decoded d;
    DecodeData(ImgPsdProbe, ImgPsdDecode, ReadFile(FilePath("psd_5ch_rle") + ".psd"), &d);
    ASSERT_TRUE(d.ok);
    // Row 7 of the image at 4 bytes a pixel; alpha is byte 3 of each pixel, so the first and last
    // pixels of the row are compared.
    const uint8_t* row = d.Level(0) + 4 * d.dims.x * 7;
    EXPECT_LT(row[3], row[4 * (d.dims.x - 1) + 3]);
    Decoded raw;
    DecodeData(ImgPsdProbe, ImgPsdDecode, ReadFile(FilePath("psd_5ch_raw") + ".psd"), &raw);
    ASSERT_TRUE(raw.ok);
    // The two files hold the same picture, so raw planes and coded rows must agree to the byte,
    // alpha included. With five channels this also covers skipping the row counts of a channel
    // that is not read.
    EXPECT_EQ(std::memcmp(raw.Level(0), d.Level(0), d.dims.x * d.dims.y * 4), 0);
}

// A PSD of w x h with the given mode and channels, compression and data.
std::vector<uint8_t> MakePsd(uint32_t w, uint32_t h, uint32_t mode, uint32_t channels,
                             uint32_t compression, const std::vector<uint8_t>& data) {
    // 40 zero bytes cover the 26-byte header, three empty sections whose lengths are at 26, 30 and
    // 34, and the compression at 38. An indexed file built this way lacks its palette and is
    // refused.
    std::vector<uint8_t> d(40, 0);
    d[0] = '8';
    d[1] = 'B';
    d[2] = 'P';
    d[3] = 'S';
    PutBe16(&d, 4, 1);
    PutBe16(&d, 12, channels);
    PutBe32(&d, 14, h);
    PutBe32(&d, 18, w);
    PutBe16(&d, 22, 8);
    PutBe16(&d, 24, mode);
    PutBe16(&d, 38, compression);
    const size_t at = d.size();
    d.resize(at + data.size());
    std::copy(data.begin(), data.end(), d.begin() + at);
    return d;
}

TEST(ImgPsdRead, PackBitsCases) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;   // row table and rows of a 4 x 2 greyscale image
        std::vector<uint8_t> pixels;
    };
    // The first four bytes of each case are the two row counts, high byte first. In the first case
    // row 0 has five bytes: 1, 5, 6 gives the literals 5 and 6, and 0xFF, 9 gives 257 - 255 = 2
    // nines. 0x81 stands for 128 copies, of which four fit. In the fourth case header 3 promises
    // four literals, but the count of 2 leaves one. In the last, row 1 claims 40 bytes where none
    // are left and stays 0.
    const Case cases[] = {
        {"literal and repeat", {0, 5, 0, 2, 1, 5, 6, 0xFF, 9, 0xFD, 4},
         {5, 6, 9, 9, 4, 4, 4, 4}},
        {"byte 128 is no operation", {0, 3, 0, 3, 0x80, 0xFD, 1, 0x80, 0xFD, 2},
         {1, 1, 1, 1, 2, 2, 2, 2}},
        {"output past the row is dropped; the next row starts at its offset",
         {0, 2, 0, 2, 0x81, 7, 0xFD, 3}, {7, 7, 7, 7, 3, 3, 3, 3}},
        {"a row that ends inside a packet keeps what it got",
         {0, 2, 0, 2, 3, 1, 0xFD, 3}, {1, 0, 0, 0, 3, 3, 3, 3}},
        {"rows past the file end stop decoding", {0, 2, 0, 40, 0xFD, 6},
         {6, 6, 6, 6, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d;
        DecodeData(ImgPsdProbe, ImgPsdDecode, MakePsd(4, 2, 1, 1, 1, c.data), &d);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(std::vector<uint8_t>(d.Level(0), d.Level(0) + 8), c.pixels);
    }
    // A greyscale file of two channels reads channel 0 only.
    Decoded grey;
    // Two planes of two pixels, {1, 2} and {3, 4}; only the first may show up.
    DecodeData(ImgPsdProbe, ImgPsdDecode, MakePsd(2, 1, 1, 2, 0, {1, 2, 3, 4}), &grey);
    ASSERT_TRUE(grey.ok);
    EXPECT_EQ(grey.format, (uint32_t)GR_FORMAT_L_8);
    EXPECT_EQ(grey.Level(0)[0], 1);
    EXPECT_EQ(grey.Level(0)[1], 2);
}

TEST(ImgPsdRead, TheFourthChannelIsAlphaWhereTheLayerCountSaysSo) {
    // A 1 x 1 RGB file of four raw planes (red 0x30, green 0x20, blue 0x10,
    // fourth 0x40) with the given layer and mask section.
    struct Case {
        const char* what;
        std::vector<uint8_t> section;  // its contents, after its length
        uint32_t format;
        std::vector<uint8_t> pixel;
    };
    // Blue, green, red and alpha, the order in memory, whereas the planes in the file start with
    // red.
    const std::vector<uint8_t> argb = {0x10, 0x20, 0x30, 0x40}, rgb = {0x10, 0x20, 0x30};
    // The first four bytes of a section are the length of the layer information and the next two
    // the count. 300 is 0x012C, so both bytes of the count matter.
    const Case cases[] = {
        {"no layer section", {}, GR_FORMAT_ARGB_8888, argb},
        {"layer count -1", {0, 0, 0, 2, 0xFF, 0xFF, 0, 0, 0, 0}, GR_FORMAT_ARGB_8888, argb},
        {"layer count 0", {0, 0, 0, 2, 0, 0, 0, 0, 0, 0}, GR_FORMAT_ARGB_8888, argb},
        {"empty layer information, a global mask only", {0, 0, 0, 0, 0, 0, 0, 2, 0, 0},
         GR_FORMAT_ARGB_8888, argb},
        {"layer count 1", {0, 0, 0, 2, 0, 1, 0, 0, 0, 0}, GR_FORMAT_RGB_888, rgb},
        {"layer count 300", {0, 0, 0, 2, 0x01, 0x2C, 0, 0, 0, 0}, GR_FORMAT_RGB_888, rgb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = MakePsd(1, 1, 3, 4, 0, {});
        // Cuts off the last section length and the compression, then puts back four bytes for the
        // length alone. The section's contents go in behind it, followed by the compression 0, 0
        // and four planes of one byte each.
        file.resize(34);
        file.resize(38, 0);
        PutBe32(&file, 34, (uint32_t)c.section.size());
        file.insert(file.end(), c.section.begin(), c.section.end());
        file.insert(file.end(), {0, 0, 0x30, 0x20, 0x10, 0x40});
        Decoded d;
        DecodeData(ImgPsdProbe, ImgPsdDecode, file, &d);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(std::vector<uint8_t>(d.Level(0), d.Level(0) + c.pixel.size()), c.pixel);
    }
}

// A refusal can be put down to the damage because the intact 2 x 2 RGB file, with 12 bytes of raw
// planes, is accepted.
TEST(ImgPsdRead, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>*);
        bool accepted;
    };
    // The wrapping lengths are chosen for 32-bit sums: 34 + 4 + 0xFFFFFFFF would give 37, inside
    // the file. A height of 3 needs 18 bytes of planes where 12 exist, and nine rows of three
    // channels need a row table of 54 bytes.
    const Case cases[] = {
        {"intact", [](std::vector<uint8_t>*) {}, true},
        {"colour mode length wraps", [](std::vector<uint8_t>* d) { PutBe32(d, 26, 0xFFFFFFFC); }, false},
        {"resources length past the end", [](std::vector<uint8_t>* d) { PutBe32(d, 30, 100); }, false},
        {"layer length wraps", [](std::vector<uint8_t>* d) { PutBe32(d, 34, 0xFFFFFFFF); }, false},
        {"compression 2", [](std::vector<uint8_t>* d) { PutBe16(d, 38, 2); }, false},
        {"raw planes past the end", [](std::vector<uint8_t>* d) { PutBe32(d, 14, 3); }, false},
        {"row table past the end", [](std::vector<uint8_t>* d) { PutBe16(d, 38, 1); PutBe32(d, 14, 9); }, false},
        {"huge width", [](std::vector<uint8_t>* d) { PutBe32(d, 18, 0x80000000); }, false},
        {"indexed with two channels", [](std::vector<uint8_t>* d) { PutBe16(d, 24, 2); PutBe16(d, 12, 2); }, false},
        {"indexed without its palette", [](std::vector<uint8_t>* d) { PutBe16(d, 24, 2); PutBe16(d, 12, 1); }, false},
        {"RGB with two channels", [](std::vector<uint8_t>* d) { PutBe16(d, 24, 3); PutBe16(d, 12, 2); }, false},
        {"16 bits", [](std::vector<uint8_t>* d) { PutBe16(d, 22, 16); }, false},
        {"version 2", [](std::vector<uint8_t>* d) { PutBe16(d, 4, 2); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data = MakePsd(2, 2, 3, 3, 0, std::vector<uint8_t>(12, 5));
        c.damage(&data);
        Decoded d;
        DecodeData(ImgPsdProbe, ImgPsdDecode, data, &d);
        EXPECT_EQ(d.ok, c.accepted);
    }
}

TEST(ImgPsdWrite, WrittenFilesReadBack) {
    // The alpha given here is not 255 on purpose of the check below: the file keeps no palette
    // alpha, so the entries must come back opaque.
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0x80000000 | i * 0x020103;
    for (uint32_t format :
         {GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_888, GR_FORMAT_L_8, GR_FORMAT_P_8}) {
        SCOPED_TRACE(format);
        const Coord2u dims = {5, 3};
        const uint32_t bytes = ImgFmtGetBitCount(format) / 8;
        std::vector<uint8_t> level(dims.x * dims.y * bytes);
        // As 29 is odd, the bytes of a level, 60 at most, all differ, and a swapped channel, row
        // or plane cannot go unnoticed.
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = (uint8_t)(i * 29 + 3);
        void* bits[] = {level.data(), nullptr};
        TArray<uint8_t> out;
        ASSERT_EQ(ImgPsdWrite(bits, palette, format, dims, 1, &out), 1);
        EXPECT_EQ(out.Count(), 40 + level.size() + (format == GR_FORMAT_P_8 ? 768 : 0));
        Decoded d;
        DecodeData(ImgPsdProbe, ImgPsdDecode, std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()), &d);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.format, format);
        EXPECT_EQ(std::memcmp(d.Level(0), level.data(), level.size()), 0);
        // The format test sits in the loop condition, so the palette is compared for P 8 only.
        for (uint32_t i = 0; format == GR_FORMAT_P_8 && i < 256; ++i)
            EXPECT_EQ(d.palette[i], palette[i] | 0xFF000000);
    }
    // One pixel is enough for both calls, because the format and the level count are refused
    // before any level is read.
    uint32_t pixel = 0;
    void* bits[] = {&pixel, nullptr};
    TArray<uint8_t> out;
    EXPECT_EQ(ImgPsdWrite(bits, nullptr, GR_FORMAT_XRGB_8888, Coord2u{1, 1}, 1, &out), 0);
    EXPECT_EQ(ImgPsdWrite(bits, nullptr, GR_FORMAT_RGB_888, Coord2u{1, 1}, 2, &out), 0);
}

}  // namespace
