/*
 * Exercises the BMP reader and both writers through their four public functions. Probe and decoder
 * are handed to the helpers as a pair, since the decoder relies on the format and size the probe
 * reports. Input is either a stored tool file or a small image assembled in memory, where one
 * header field or run-length code can be varied at a time. Writer output is decoded again by the
 * same reader and also inspected at fixed header offsets. The tests share only constant tables and
 * builder functions, so their order does not matter.
 */
#include "engine/gr/img/imgbmp.h"

#include "engine/gr/img/imgfile_test.h"

using namespace imgfiletest;

namespace {

// Files written by ImageMagick and Pillow, against Pillow's decoding.
const ToolFile BMP_FILES[] = {
    {"bmp_rgb24", GR_FORMAT_RGB_888, {8, 8, 8, 0}},
    {"bmp_rgb32", GR_FORMAT_RGB_888, {8, 8, 8, 0}},
    {"bmp_p8", GR_FORMAT_P_8, {8, 8, 8, 8}},
    {"bmp_rle8", GR_FORMAT_P_8, {8, 8, 8, 8}},
    {"bmp_rgb565", GR_FORMAT_RGB_565, {5, 6, 5, 0}},
    {"bmp_argb", GR_FORMAT_ARGB_8888, {8, 8, 8, 8}},
};

TEST(ImgBmpRead, FilesOfStandardToolsDecodeToTheirPixels) {
    for (const ToolFile& c : BMP_FILES)
        CheckToolFile(ImgBmpProbe, ImgBmpDecode, c, ".bmp", 0);
}

// A small BMP built here: info header of 40 bytes, then palette or masks.
std::vector<uint8_t> MakeBmp(uint32_t width, int32_t height, uint32_t bitCount,
                             uint32_t compression, const std::vector<uint8_t>& pixels,
                             uint32_t paletteEntries = 256) {
    // The pixels follow the 14 + 40 header bytes and four bytes per palette entry: 256 entries
    // give 1078, 3 give 66, and 0 puts them directly at 54.
    const uint32_t offset = 54 + paletteEntries * 4;
    std::vector<uint8_t> d(offset + pixels.size(), 0);
    d[0] = 'B';
    d[1] = 'M';
    // The probe wants this field to equal the data length exactly, so it is taken from the
    // finished vector, palette and pixels included.
    PutLe32(&d, 2, (uint32_t)d.size());
    PutLe32(&d, 10, offset);
    PutLe32(&d, 14, 40);
    PutLe32(&d, 18, width);
    PutLe32(&d, 22, (uint32_t)height);
    PutLe16(&d, 26, 1);
    PutLe16(&d, 28, bitCount);
    PutLe32(&d, 30, compression);
    // For run-length data this is the coded length, not width times height.
    PutLe32(&d, 34, (uint32_t)pixels.size());
    // Tells the reader how many entries the file holds; those beyond the count have to come out
    // opaque black.
    PutLe32(&d, 46, paletteEntries);
    // Entry 1 is stored as 0x00010203. Its fourth byte is 0, yet the decoder has to return
    // 0xFF010203.
    for (uint32_t i = 0; i < paletteEntries; ++i)
        PutLe32(&d, 54 + 4 * i, i * 0x010203);
    std::copy(pixels.begin(), pixels.end(), d.begin() + offset);
    return d;
}

// The P 8 rows of a decoded 4 x 3 image, top row first.
std::vector<uint8_t> Rows(const Decoded& d) {
    // Decoded rows lie back to back without the file's padding to 4 bytes, so x * y bytes cover
    // the level.
    return std::vector<uint8_t>(d.Level(0), d.Level(0) + d.dims.x * d.dims.y);
}

TEST(ImgBmpRead, RunLengthCases) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        std::vector<uint8_t> rows;  // 4 x 3, top row first
    };
    // The data is byte pairs: a count and an index, or 0 followed by a code, where 0 ends the
    // line, 1 ends the bitmap, 2 is a delta with two more bytes, and 3 or more is a literal run
    // padded to an even length. The first coded row is the last one expected. In the delta case,
    // (1, 6) fills x 0 of the bottom row and (2, 1) moves from x 1 to x 3 one row up, where 8
    // lands; the six pixels passed become 0 and the untouched top row stays 255.
    const Case cases[] = {
        {"a full row then an end of line: the next row starts normally",
         {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 1},
         {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}},
        {"two ends of line leave a row of 255",
         {4, 1, 0, 0, 0, 0, 4, 3, 0, 1},
         {3, 3, 3, 3, 255, 255, 255, 255, 1, 1, 1, 1}},
        {"data without end of bitmap: the rest is 255",
         {4, 1, 0, 0, 2, 2},
         {255, 255, 255, 255, 2, 2, 255, 255, 1, 1, 1, 1}},
        {"an end of line mid-row fills it with 255",
         {2, 7, 0, 0, 0, 1},
         {255, 255, 255, 255, 255, 255, 255, 255, 7, 7, 255, 255}},
        {"pixels past a full row are dropped until the end of line",
         {6, 5, 0, 0, 1, 9, 0, 1},
         {255, 255, 255, 255, 9, 255, 255, 255, 5, 5, 5, 5}},
        {"an absolute run, odd with its padding byte",
         {0, 3, 1, 2, 3, 0, 1, 4, 0, 1},
         {255, 255, 255, 255, 255, 255, 255, 255, 1, 2, 3, 4}},
        {"an absolute run after a full row is dropped with its bytes",
         {4, 1, 0, 3, 7, 7, 7, 0, 0, 0, 4, 2, 0, 1},
         {255, 255, 255, 255, 2, 2, 2, 2, 1, 1, 1, 1}},
        {"a delta passes pixels as 0",
         {1, 6, 0, 2, 2, 1, 1, 8, 0, 1},
         {255, 255, 255, 255, 0, 0, 0, 8, 6, 0, 0, 0}},
        {"a delta past the image ends decoding at its top",
         {1, 6, 0, 2, 200, 200, 1, 8},
         {0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0}},
        {"a run longer than the image",
         {255, 4, 255, 4},
         {255, 255, 255, 255, 255, 255, 255, 255, 4, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d;
        DecodeData(ImgBmpProbe, ImgBmpDecode, MakeBmp(4, 3, 8, 1, c.data), &d);
        // A failed decode ends the test here, before the rows of an unfilled result are read.
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.format, (uint32_t)GR_FORMAT_P_8);
        EXPECT_EQ(Rows(d), c.rows);
    }
}

TEST(ImgBmpRead, PaletteGapAndPlainRows) {
    // 3 palette entries: the rest is opaque black. Rows of 4 x 2 at 8 bits.
    Decoded d;
    // The first four bytes, 0 1 2 1, are the bottom row and therefore come second in the expected
    // rows.
    DecodeData(ImgBmpProbe, ImgBmpDecode, MakeBmp(4, 2, 8, 0, {0, 1, 2, 1, 2, 2, 0, 0}, 3), &d);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.palette[1], 0xFF010203u);
    EXPECT_EQ(d.palette[3], 0xFF000000u);
    EXPECT_EQ(d.palette[255], 0xFF000000u);
    EXPECT_EQ(Rows(d), (std::vector<uint8_t>{2, 2, 0, 0, 0, 1, 2, 1}));
}

TEST(ImgBmpRead, DamagedFilesAreRefusedOrDecodedWithinBounds) {
    // A row is 4 * 3 = 12 bytes and needs no padding, so the image size is exactly 24 and the file
    // 78 bytes.
    const std::vector<uint8_t> base = MakeBmp(4, 2, 24, 0, std::vector<uint8_t>(24, 9), 0);
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>*);
        bool accepted;
    };
    // Several values are picked to slip past 32-bit arithmetic. Offset 54 plus 0xFFFFFFF0 wraps to
    // 38, which is inside the file; 0x10000 pixels of 3 bytes times 0x10000 rows is 0x300000000,
    // which wraps to 0. An image size of 23 is one byte short of the rows. With image size 0 and
    // height 100 the file is still accepted, although it holds 2 of the 100 rows; the decoder must
    // zero the others.
    const Case cases[] = {
        {"intact", [](std::vector<uint8_t>*) {}, true},
        {"size field one byte short", [](std::vector<uint8_t>* d) { PutLe32(d, 2, (uint32_t)d->size() - 1); }, false},
        {"size field one byte long", [](std::vector<uint8_t>* d) { PutLe32(d, 2, (uint32_t)d->size() + 1); }, false},
        {"one byte more data than the size field", [](std::vector<uint8_t>* d) { d->push_back(0); }, false},
        {"negative height", [](std::vector<uint8_t>* d) { PutLe32(d, 22, (uint32_t)-2); }, false},
        {"huge width", [](std::vector<uint8_t>* d) { PutLe32(d, 18, 0x40000000); PutLe32(d, 34, 0); }, false},
        {"zero width", [](std::vector<uint8_t>* d) { PutLe32(d, 18, 0); }, false},
        {"offset plus image size wraps", [](std::vector<uint8_t>* d) { PutLe32(d, 34, 0xFFFFFFF0); }, false},
        {"offset past the file", [](std::vector<uint8_t>* d) { PutLe32(d, 10, 0xFFFFFF00); }, false},
        {"image size short of the rows", [](std::vector<uint8_t>* d) { PutLe32(d, 34, 23); }, false},
        {"height x row size wraps 32 bits", [](std::vector<uint8_t>* d) { PutLe32(d, 18, 0x10000); PutLe32(d, 22, 0x10000); }, false},
        {"image size 0 with rows missing", [](std::vector<uint8_t>* d) { PutLe32(d, 34, 0); PutLe32(d, 22, 100); }, true},
        {"info header larger than the file", [](std::vector<uint8_t>* d) { PutLe32(d, 14, 0x1000); }, false},
        {"two planes", [](std::vector<uint8_t>* d) { PutLe16(d, 26, 2); }, false},
        {"12 bits", [](std::vector<uint8_t>* d) { PutLe16(d, 28, 12); }, false},
        {"run-length at 24 bits", [](std::vector<uint8_t>* d) { PutLe32(d, 30, 1); }, false},
        {"unknown compression", [](std::vector<uint8_t>* d) { PutLe32(d, 30, 4); }, false},
        {"bit fields without matching format", [](std::vector<uint8_t>* d) { PutLe32(d, 30, 3); }, false},
        {"reserved not 0", [](std::vector<uint8_t>* d) { (*d)[6] = 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so changes never add up.
        std::vector<uint8_t> data(base);
        c.damage(&data);
        Decoded d;
        DecodeData(ImgBmpProbe, ImgBmpDecode, data, &d);
        EXPECT_EQ(d.ok, c.accepted);
    }
    // A bit-fields file of 40 bytes' header whose offset leaves no room for
    // the masks: the palette gap would underflow (c = 12).
    std::vector<uint8_t> fields = MakeBmp(2, 2, 8, 3, std::vector<uint8_t>(16, 0), 0);
    // Claims one palette entry although the pixels start at 54. Twelve bytes of masks would end at
    // 66, still within the 70-byte file, so a check against the file length alone would not catch
    // this.
    PutLe32(&fields, 46, 1);
    Decoded d;
    DecodeData(ImgBmpProbe, ImgBmpDecode, fields, &d);
    EXPECT_FALSE(d.ok);
    for (const ToolFile& c : BMP_FILES)
        RunDamageSweep(ImgBmpProbe, ImgBmpDecode, ReadFile(FilePath(c.name) + ".bmp"), 140);
}

// The written file read back by this reader (the tools read them too:
// tools/checks/check_img_writes.py).
TEST(ImgBmpWrite, WrittenFilesReadBack) {
    uint32_t palette[256];
    // From i = 85 the product exceeds 24 bits and spills into the top byte; the OR keeps that byte
    // at 0xFF, the alpha the reader returns.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | i * 0x030507;
    for (uint32_t format : {GR_FORMAT_XRGB_8888, GR_FORMAT_RGB_565, GR_FORMAT_RGB_888,
                            GR_FORMAT_RGB_555, GR_FORMAT_P_8}) {
        SCOPED_TRACE(format);
        // Width 5 makes padding matter: rows of 5, 10 and 15 bytes grow to 8, 12 and 16 in the
        // file, while the 20 bytes of XRGB 8888 need none.
        const Coord2u dims = {5, 3};
        const uint32_t bytes = ImgFmtGetBitCount(format) / 8;
        std::vector<uint8_t> level(dims.x * dims.y * bytes);
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = (uint8_t)(i * 37 + 11);
        // Clears the bits the format leaves unused, the fourth byte of XRGB 8888 and bit 15 of RGB
        // 555, so the comparison does not depend on what happens to them.
        for (size_t i = 0; i < level.size(); ++i) {
            if (format == GR_FORMAT_XRGB_8888 && i % 4 == 3)
                level[i] = 0;
            if (format == GR_FORMAT_RGB_555 && i % 2 == 1)
                level[i] &= 0x7F;
        }
        void* bits[] = {level.data(), nullptr};
        // The run-length writer must take the formats without a palette as well, so both writers
        // go through the whole list.
        for (auto writer : {ImgBmpWrite, ImgBmpWriteRle}) {
            TArray<uint8_t> out;
            ASSERT_EQ(writer(bits, palette, format, dims, 1, &out), 1);
            CheckWrittenFileReadsBack(ImgBmpProbe, ImgBmpDecode, out, format, level, palette);
        }
    }
}

TEST(ImgBmpWrite, RunLengthOnlyWhenSmaller) {
    uint32_t palette[256] = {};
    const Coord2u dims = {64, 8};
    std::vector<uint8_t> flat(64 * 8, 5), noisy(64 * 8);
    // Neighbouring pixels always differ, which leaves no runs to code.
    for (size_t i = 0; i < noisy.size(); ++i)
        noisy[i] = (uint8_t)(i * 7);
    void* flatBits[] = {flat.data(), nullptr};
    void* noisyBits[] = {noisy.data(), nullptr};
    TArray<uint8_t> out;
    ASSERT_EQ(ImgBmpWriteRle(flatBits, palette, GR_FORMAT_P_8, dims, 1, &out), 1);
    std::vector<uint8_t> file(out.Ptr(), out.Ptr() + out.Count());
    EXPECT_EQ(Le32(file, 30), 1u);
    EXPECT_EQ(Le32(file, 10), 1078u);
    EXPECT_EQ(Le32(file, 2), file.size());
    // Each row: a run of 64, then (0, 0); the last row ends with (0, 1).
    EXPECT_EQ(file.size(), 1078u + 8 * 4);
    // The pixel data opens with the first run, count 64 and index 5.
    EXPECT_EQ(file[1078], 64);
    EXPECT_EQ(file[1079], 5);
    EXPECT_EQ(file[file.size() - 1], 1);

    // A second array is needed because the writers expect an empty one and the first still holds a
    // file.
    TArray<uint8_t> plain;
    ASSERT_EQ(ImgBmpWriteRle(noisyBits, palette, GR_FORMAT_P_8, dims, 1, &plain), 1);
    file.assign(plain.Ptr(), plain.Ptr() + plain.Count());
    EXPECT_EQ(Le32(file, 30), 0u);
    // The plain file starts its pixels two bytes after the palette's end at 1078, on a multiple of
    // 4.
    EXPECT_EQ(Le32(file, 10), 1080u);
    EXPECT_EQ(file.size(), 1080u + 64 * 8);
}

TEST(ImgBmpWrite, RefusesFormatsAndLevels) {
    uint32_t pixel = 0;
    void* bits[] = {&pixel, nullptr};
    TArray<uint8_t> out;
    // One array serves all the refused calls, so the final count of 0 shows that none of them
    // wrote to it.
    for (uint32_t format : {GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_1555, GR_FORMAT_L_8,
                            GR_FORMAT_DXT1, GR_FORMAT_A_8})
        EXPECT_EQ(ImgBmpWrite(bits, nullptr, format, Coord2u{1, 1}, 1, &out), 0);
    // RGB 888 is a format the writer takes, so the level count alone must cause the refusal; the
    // second level pointer is null.
    EXPECT_EQ(ImgBmpWrite(bits, nullptr, GR_FORMAT_RGB_888, Coord2u{1, 1}, 2, &out), 0);
    EXPECT_EQ(out.Count(), 0u);
}

}  // namespace
