/*
 * Checks the TGA probe, decoder and writer against sample files, against files built byte by byte
 * in memory, and against the writer's own output; the raw writer is checked at the end. MakeTga
 * lays down a header and payload, tests then patch single header bytes or append a footer through
 * WithFooter, and DecodeData takes the result through the probe and decoder into a Decoded whose
 * ok flag tells whether the file was accepted. Pixels or palette are read only after ok has been
 * tested. Written files go back through the same probe and decoder, so reader and writer must
 * agree.
 */
#include "engine/gr/img/imgtga.h"

#include "engine/gr/img/imgfile_test.h"

using namespace imgfiletest;

namespace {

// Pillow's and ImageMagick's files, and forms made from the published
// layout (right to left, 16 bits, a map from entry 10, a map of 16-bit
// entries without alpha bits, which both tools read as opaque).
const ToolFile TGA_FILES[] = {
    {"tga_rgb_rle", GR_FORMAT_RGB_888, {8, 8, 8, 0}},
    {"tga_rgb_raw", GR_FORMAT_RGB_888, {8, 8, 8, 0}},
    {"tga_p8", GR_FORMAT_P_8, {8, 8, 8, 8}},
    {"tga_topdown", GR_FORMAT_RGB_888, {8, 8, 8, 0}},
    {"tga_rgba_rle", GR_FORMAT_ARGB_8888, {8, 8, 8, 8}},
    {"tga_rtl_topdown", GR_FORMAT_RGB_888, {8, 8, 8, 0}},
    {"tga_16", GR_FORMAT_ARGB_1555, {5, 5, 5, 0}},
    {"tga_map10", GR_FORMAT_P_8, {8, 8, 8, 8}},
    {"tga_map16", GR_FORMAT_P_8, {5, 5, 5, 8}},
};

TEST(ImgTgaRead, FilesOfStandardToolsDecodeToTheirPixels) {
    for (const ToolFile& c : TGA_FILES)
        CheckToolFile(ImgTgaProbe, ImgTgaDecode, c, ".tga", 40);
    // The map of 20 entries from entry 10: the others are opaque black.
    Decoded d;
    DecodeData(ImgTgaProbe, ImgTgaDecode, ReadFile(FilePath("tga_map10") + ".tga"), &d);
    ASSERT_TRUE(d.ok);
    // The map covers entries 10 to 29, so 9 and 30 are its direct neighbours and 0 and 255 the
    // ends of the palette; an origin or count wrong by one shows here or in the two checks below.
    for (uint32_t i : {0u, 9u, 30u, 255u})
        EXPECT_EQ(d.palette[i], 0xFF000000u) << i;
    EXPECT_NE(d.palette[10], 0xFF000000u);
    EXPECT_NE(d.palette[29], 0xFF000000u);
}

// An 18-byte header for a w x h image.
std::vector<uint8_t> MakeTga(uint32_t type, uint32_t depth, uint32_t descriptor, uint32_t w,
                             uint32_t h, const std::vector<uint8_t>& data) {
    // Fields not set below stay 0: no image ID, no colour map, map origin 0. A colour-mapped file
    // therefore needs its map fields (bytes 1 and 3 to 7) set by the caller, with the map entries
    // placed at the front of the data.
    std::vector<uint8_t> d(18, 0);
    d[2] = (uint8_t)type;
    PutLe16(&d, 12, w);
    PutLe16(&d, 14, h);
    d[16] = (uint8_t)depth;
    // The low four bits count alpha bits, 0x10 means right to left and 0x20 top-down; 0 gives
    // bottom-up rows.
    d[17] = (uint8_t)descriptor;
    const size_t at = d.size();
    d.resize(at + data.size());
    std::copy(data.begin(), data.end(), d.begin() + at);
    return d;
}

std::vector<uint8_t> WithFooter(std::vector<uint8_t> d, uint32_t extension, uint32_t developer) {
    const size_t at = d.size();
    d.resize(at + 26, 0);
    PutLe32(&d, at, extension);
    PutLe32(&d, at + 4, developer);
    // The signature is 17 characters and its terminating null, 18 bytes, which with the two 4-byte
    // offsets makes the 26 of the footer. An offset of 0 means the area is absent.
    std::memcpy(d.data() + at + 8, "TRUEVISION-XFILE.", 18);
    return d;
}

TEST(ImgTgaRead, BitFifteenOfAMapEntryIsAlphaOnlyWhenTheFileDeclaresAnAlphaBit) {
    // Two 16-bit map entries, bit 15 clear and set, under descriptors of 0
    // and 1 alpha bits; 15-bit entries are opaque whatever the descriptor.
    struct Case {
        uint32_t entryBits, descriptor;
        uint32_t entry0, entry1;  // palette entries 0 and 1 read back
    };
    const Case cases[] = {
        {16, 0, 0xFFFF0000, 0xFF0000FF},
        {16, 1, 0x00FF0000, 0xFF0000FF},
        {15, 0, 0xFFFF0000, 0xFF0000FF},
        {15, 1, 0xFFFF0000, 0xFF0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entryBits << "-bit entries, descriptor "
                                        << c.descriptor);
        // Red without bit 15, blue with it; pixels 0 and 1.
        std::vector<uint8_t> file = MakeTga(1, 8, c.descriptor, 2, 1, {0x00, 0x7C, 0x1F, 0x80, 0, 1});
        // Turns the header into a mapped one: map present, 2 entries, entry size from the case.
        // The first four data bytes are then the map, 0x7C00 and 0x801F in little-endian order,
        // and the last two are the pixels. A 5-bit 31 widens to 255.
        file[1] = 1;
        PutLe16(&file, 5, 2);
        file[7] = (uint8_t)c.entryBits;
        Decoded d;
        DecodeData(ImgTgaProbe, ImgTgaDecode, file, &d);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.palette[0], c.entry0);
        EXPECT_EQ(d.palette[1], c.entry1);
        EXPECT_EQ(d.Level(0)[0], 0);
        EXPECT_EQ(d.Level(0)[1], 1);
    }
}

TEST(ImgTgaRead, PacketsAndFooterCases) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool accepted;
        std::vector<uint8_t> pixels;  // L 8, 3 x 2, top row first
    };
    // A packet byte holds the count less one, with the top bit set for a run. In the first case
    // 0x83 is four pixels of 5: three fill the bottom row, the fourth starts the top row, and 0x01
    // adds the literals 6 and 7. In the developer case the area starts at 20 = 18 + 2, so only
    // 0x85, 7 is pixel data and the 0xFF after it must not be read as a packet.
    const Case cases[] = {
        {"a run packet continues into the next row",
         MakeTga(11, 8, 0, 3, 2, {0x83, 5, 0x01, 6, 7}), true, {5, 6, 7, 5, 5, 5}},
        {"run-length data stops after width x height pixels",
         MakeTga(11, 8, 0, 3, 2, {0xFF, 5, 0xFF, 9}), true, {5, 5, 5, 5, 5, 5}},
        {"run-length data that ends early leaves 0",
         MakeTga(11, 8, 0, 3, 2, {0x81, 4}), true, {0, 0, 0, 4, 4, 0}},
        {"stored pixels end at the footer",
         WithFooter(MakeTga(3, 8, 0x20, 3, 2, {1, 2, 3, 4, 5, 6}), 0, 0), true,
         {1, 2, 3, 4, 5, 6}},
        {"a footer offset inside the pixels is refused",
         WithFooter(MakeTga(3, 8, 0, 3, 2, {1, 2, 3, 4, 5, 6}), 20, 0), false, {}},
        {"a footer that needs more bytes than the file has is refused",
         WithFooter(MakeTga(3, 8, 0, 3, 2, {1, 2, 3, 4}), 0, 0), false, {}},
        {"a developer area ends the coded data",
         WithFooter(MakeTga(11, 8, 0, 3, 2, {0x85, 7, 0xFF}), 0, 20), true, {7, 7, 7, 7, 7, 7}},
        {"short raw data is refused", MakeTga(3, 8, 0, 3, 2, {1, 2, 3}), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d;
        DecodeData(ImgTgaProbe, ImgTgaDecode, c.file, &d);
        // A refused file has no pixels to compare, so the level is read only under ok.
        ASSERT_EQ(d.ok, c.accepted);
        if (d.ok) {
            EXPECT_EQ(std::vector<uint8_t>(d.Level(0), d.Level(0) + 6), c.pixels);
        }
    }
}

TEST(ImgTgaRead, DamagedHeadersAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>*);
        bool accepted;
    };
    // Each entry damages a fresh copy of one valid file, and "intact" proves that the file is
    // accepted before the damage. 250 + 7 map entries would end at 257, one past the palette.
    // 65535 x 65535 x 4 bytes is 17179344900, more than 32 bits hold.
    const Case cases[] = {
        {"intact", [](std::vector<uint8_t>*) {}, true},
        {"type 4", [](std::vector<uint8_t>* d) { (*d)[2] = 4; }, false},
        {"colour-mapped without a map", [](std::vector<uint8_t>* d) { (*d)[2] = 1; }, false},
        {"greyscale of 16 bits", [](std::vector<uint8_t>* d) { (*d)[2] = 3; (*d)[16] = 16; }, false},
        {"9 alpha bits", [](std::vector<uint8_t>* d) { (*d)[17] = 9; }, false},
        {"map past entry 256", [](std::vector<uint8_t>* d) { (*d)[1] = 1; PutLe16(d, 3, 250); PutLe16(d, 5, 7); (*d)[7] = 24; }, false},
        {"map of 0 entries", [](std::vector<uint8_t>* d) { (*d)[1] = 1; (*d)[7] = 24; }, false},
        {"map entries of 8 bits", [](std::vector<uint8_t>* d) { (*d)[1] = 1; PutLe16(d, 5, 1); (*d)[7] = 8; }, false},
        {"size beyond the data (32-bit product wraps)", [](std::vector<uint8_t>* d) { PutLe16(d, 12, 0xFFFF); PutLe16(d, 14, 0xFFFF); (*d)[16] = 32; (*d)[2] = 2; }, false},
        {"huge run-length image", [](std::vector<uint8_t>* d) { PutLe16(d, 12, 0xFFFF); PutLe16(d, 14, 0xFFFF); (*d)[2] = 11; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Uncompressed 8-bit grey, 2 x 2, with exactly the four bytes it needs.
        std::vector<uint8_t> data = MakeTga(3, 8, 0, 2, 2, {1, 2, 3, 4});
        c.damage(&data);
        Decoded d;
        DecodeData(ImgTgaProbe, ImgTgaDecode, data, &d);
        EXPECT_EQ(d.ok, c.accepted);
    }
}

TEST(ImgTgaWrite, WrittenFilesReadBack) {
    uint32_t palette[256];
    // For i = 255 the product is 0x010100FD, which runs past 24 bits; the carry lands in the alpha
    // byte, already 0xFF, so every entry stays opaque.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | i * 0x010203;
    for (uint32_t format : {GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_1555, GR_FORMAT_RGB_888,
                            GR_FORMAT_RGB_555, GR_FORMAT_L_8, GR_FORMAT_A_8, GR_FORMAT_P_8}) {
        SCOPED_TRACE(format);
        const Coord2u dims = {7, 5};
        const uint32_t bytes = ImgFmtGetBitCount(format) / 8;
        std::vector<uint8_t> level(dims.x * dims.y * bytes);
        // The equal first half gives the writer runs to code and the varying second half gives it
        // literals, so one image passes through both packet kinds if it is coded.
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = (uint8_t)(i < level.size() / 2 ? 0x44 : i * 53);
        // Bit 15 of an RGB 555 pixel is no colour bit, so it is cleared in the high byte of each
        // pixel before the exact comparison. The format test in the loop condition skips the loop
        // for the other formats.
        for (size_t i = 1; format == GR_FORMAT_RGB_555 && i < level.size(); i += 2)
            level[i] &= 0x7F;
        void* bits[] = {level.data(), nullptr};
        TArray<uint8_t> out;
        ASSERT_EQ(ImgTgaWrite(bits, palette, format, dims, 1, &out), 1);
        CheckWrittenFileReadsBack(ImgTgaProbe, ImgTgaDecode, out, format, level, palette);
    }
}

TEST(ImgTgaWrite, CodingAndMapChoices) {
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | i;
    // A flat image: run packets of 128 pixels, type 9 (coded, mapped).
    std::vector<uint8_t> flat(300, 6);
    void* flatBits[] = {flat.data(), nullptr};
    TArray<uint8_t> out;
    ASSERT_EQ(ImgTgaWrite(flatBits, palette, GR_FORMAT_P_8, Coord2u{30, 10}, 1, &out), 1);
    std::vector<uint8_t> file(out.Ptr(), out.Ptr() + out.Count());
    EXPECT_EQ(file[2], 9);
    EXPECT_EQ(file[7], 24);
    // Pixel data starts after the header and 256 map entries of 3 bytes, as no image ID is
    // written.
    const size_t pixels = 18 + 256 * 3;
    // 300 pixels split into 128 + 128 + 44: 0xFF is a run of 128 and 0xAB = 0x80 + 43 a run of 44.
    // The runs cross the rows of 30 pixels.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + pixels, file.begin() + pixels + 6),
              (std::vector<uint8_t>{0xFF, 6, 0xFF, 6, 0xAB, 6}));
    EXPECT_EQ(file.size(), pixels + 6 + 26);
    EXPECT_EQ(std::memcmp(file.data() + file.size() - 18, "TRUEVISION-XFILE.", 18), 0);
    // One alpha of 254 switches the map to 32 bits.
    palette[77] = 0xFE000000;
    ASSERT_EQ(ImgTgaWrite(flatBits, palette, GR_FORMAT_P_8, Coord2u{30, 10}, 1, &out), 1);
    EXPECT_EQ(out[7], 32);
    Decoded d;
    DecodeData(ImgTgaProbe, ImgTgaDecode, std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()), &d);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.palette[77], 0xFE000000u);
    // All different pixels: stored uncompressed, type 3.
    std::vector<uint8_t> ramp(256);
    for (uint32_t i = 0; i < 256; ++i)
        ramp[i] = (uint8_t)i;
    void* rampBits[] = {ramp.data(), nullptr};
    // Literal packets would need 2 x (1 + 128) = 258 bytes against 256 stored plainly, so coding
    // does not pay. The same array is used again, and the exact count below also proves that
    // earlier output is replaced.
    ASSERT_EQ(ImgTgaWrite(rampBits, nullptr, GR_FORMAT_L_8, Coord2u{16, 16}, 1, &out), 1);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out.Count(), 18u + 256 + 26);
    // Both direction bits clear: bottom-up, left to right.
    EXPECT_EQ(out[17] & 0x30, 0);
    // The ramp holds half of the 512 bytes a 16-bit image of this size needs, so the refusal has
    // to come before pixels are read.
    EXPECT_EQ(ImgTgaWrite(rampBits, nullptr, GR_FORMAT_RGB_565, Coord2u{16, 16}, 1, &out), 0);
}

TEST(ImgRawWrite, WritesExactlyTheLevel) {
    // Rows of 15 bytes are no multiple of 4, so padding between rows would change the output.
    std::vector<uint8_t> level(5 * 3 * 3);
    for (size_t i = 0; i < level.size(); ++i)
        level[i] = (uint8_t)(i * 3);
    void* bits[] = {level.data(), nullptr};
    TArray<uint8_t> out;
    ASSERT_EQ(ImgRawWrite(bits, nullptr, GR_FORMAT_RGB_888, Coord2u{5, 3}, 1, &out), 1);
    EXPECT_EQ(std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()), level);
    EXPECT_EQ(ImgRawWrite(bits, nullptr, GR_FORMAT_P_8, Coord2u{5, 3}, 1, &out), 0);
    // The second table entry is null, so the level count must be refused before that level is
    // touched.
    EXPECT_EQ(ImgRawWrite(bits, nullptr, GR_FORMAT_RGB_888, Coord2u{5, 3}, 2, &out), 0);
}

}  // namespace
