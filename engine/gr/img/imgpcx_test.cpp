/*
 * Checks that PCX and DCX files decode to known pixels, that malformed ones are refused and that
 * written images read back unchanged. The input is either a file on disk with its expected RGBA
 * pixels beside it, or a small file built in memory by MakePcx or by MakeDcx, which wraps pages
 * made by MakePcx. DecodeData takes a probe and decoder pair and fills a Decoded, whose ok flag is
 * tested before its pixels are looked at.
 */
#include "engine/gr/img/imgpcx.h"

#include "engine/gr/img/imgfile_test.h"

using namespace imgfiletest;

namespace {

// The probe and decoder travel together as function pointers, so one loop covers PCX and DCX files
// alike.
struct FileCase {
    const char* name;
    Probe probe;
    Decode decode;
    uint32_t format;
    uint32_t levels;
};

const FileCase PCX_FILES[] = {
    {"pcx_p8.pcx", ImgPcxProbe, ImgPcxDecode, GR_FORMAT_P_8, 1},
    {"pcx_l8.pcx", ImgPcxProbe, ImgPcxDecode, GR_FORMAT_L_8, 1},
    {"pcx_rgb.pcx", ImgPcxProbe, ImgPcxDecode, GR_FORMAT_RGB_888, 1},
    {"dcx_3.dcx", ImgDcxProbe, ImgDcxDecode, GR_FORMAT_RGB_888, 3},
};

TEST(ImgPcxRead, FilesOfStandardToolsDecodeToTheirPixels) {
    const uint32_t bits[4] = {8, 8, 8, 8};
    for (const FileCase& c : PCX_FILES) {
        SCOPED_TRACE(c.name);
        const std::string path = FilePath(c.name);
        const std::vector<uint8_t> file = ReadFile(path);
        const std::vector<uint8_t> rgba = ReadFile(path.substr(0, path.size() - 4) + ".rgba");
        Decoded d;
        DecodeData(c.probe, c.decode, file, &d);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.format, c.format);
        ASSERT_EQ(d.levels, c.levels);
        // The .rgba file holds the levels one after another at 4 bytes a pixel; `at` is the byte
        // offset of the level being compared.
        size_t at = 0;
        for (uint32_t k = 0; k < d.levels; ++k) {
            // Sides halve and round down but stop at 1: 5 x 2 gives 2 x 1, then 1 x 1.
            const Coord2u dims = {std::max(1u, d.dims.x >> k), std::max(1u, d.dims.y >> k)};
            // Has to stop the test before the comparison, which would otherwise run past the end
            // of the expected pixels.
            ASSERT_LE(at + dims.x * dims.y * 4, rgba.size());
            EXPECT_EQ(CountMismatches(d.format, d.Level(k), d.palette, dims, rgba.data() + at, bits), 0u);
            at += dims.x * dims.y * 4;
        }
        // Equality shows that the expected file has no further level which the decoder failed to
        // report.
        EXPECT_EQ(at, rgba.size());
        RunDamageSweep(c.probe, c.decode, file, c.levels > 1 ? 160 : 132);
    }
}

// A one-plane greyscale PCX of the given width and height with coded data.
std::vector<uint8_t> MakePcx(uint32_t w, uint32_t h, uint32_t planes,
                             const std::vector<uint8_t>& coded) {
    std::vector<uint8_t> d(128, 0);
    d[0] = 10;
    d[1] = 5;
    d[2] = 1;
    d[3] = 8;
    // The minima at offsets 4 and 6 stay 0 and the maxima are inclusive, so a width of 3 is stored
    // as 2. Neither side may be 0.
    PutLe16(&d, 8, w - 1);
    PutLe16(&d, 10, h - 1);
    d[65] = (uint8_t)planes;
    // Bytes per line equal the width exactly, because the reader refuses padded lines.
    PutLe16(&d, 66, w);
    // The value 2 marks greyscale, so a one-plane file needs no palette at its end; with 1 the
    // same file is refused.
    PutLe16(&d, 68, 2);
    d.insert(d.end(), coded.begin(), coded.end());
    return d;
}

TEST(ImgPcxRead, CodeCases) {
    struct Case {
        const char* what;
        uint32_t planes;
        std::vector<uint8_t> coded;
        std::vector<uint8_t> pixels;  // 3 x 2
    };
    // The low six bits of a run byte are its length: 0xC5 is a run of 5, of which a row of 3 keeps
    // three and drops two, so the next row starts at the byte after the pair. In the three-plane
    // case 0xC4 likewise loses one red byte, then 0x20 to 0x22 fill green and 0xC3 fills blue. The
    // pixels come out blue, green, red: 0x30, 0x20, 0x10.
    const Case cases[] = {
        {"a run byte 0xC0 writes nothing and eats its value", 1,
         {0xC0, 9, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"a run longer than the row loses its excess", 1,
         {0xC5, 7, 1, 2, 3}, {7, 7, 7, 1, 2, 3}},
        {"a short file reads 0 past its end", 1, {0xC2, 8, 4}, {8, 8, 4, 0, 0, 0}},
        // Planes red, green, blue: the run of plane 0 does not cross into
        // plane 1, whose first byte is a fresh code byte.
        {"a run crossing planes", 3,
         {0xC4, 0x10, 0x20, 0x21, 0x22, 0xC3, 0x30, 0xC3, 1, 0xC3, 2, 0xC3, 3},
         {0x30, 0x20, 0x10, 0x30, 0x21, 0x10, 0x30, 0x22, 0x10, 3, 2, 1, 3, 2, 1, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d;
        DecodeData(ImgPcxProbe, ImgPcxDecode, MakePcx(3, 2, c.planes, c.coded), &d);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(std::vector<uint8_t>(d.Level(0), d.Level(0) + c.pixels.size()), c.pixels);
    }
}

// Each case changes one field of the same 3 x 2 file. The intact case proves that the base file is
// accepted, so a refusal can only come from the change.
TEST(ImgPcxRead, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>*);
        bool accepted;
    };
    // The height case asks for 60001 rows from six coded bytes. Being short is not enough for a
    // refusal: CodeCases has a file with three of its six pixels missing that still decodes.
    const Case cases[] = {
        {"intact", [](std::vector<uint8_t>*) {}, true},
        {"lines padded to an even width", [](std::vector<uint8_t>* d) { PutLe16(d, 66, 4); }, false},
        {"xmin above xmax", [](std::vector<uint8_t>* d) { PutLe16(d, 4, 9); }, false},
        {"two planes", [](std::vector<uint8_t>* d) { (*d)[65] = 2; }, false},
        {"4 bits", [](std::vector<uint8_t>* d) { (*d)[3] = 4; }, false},
        {"version 4", [](std::vector<uint8_t>* d) { (*d)[1] = 4; }, false},
        {"height beyond the data", [](std::vector<uint8_t>* d) { PutLe16(d, 10, 60000); }, false},
        {"colour palette info without the palette", [](std::vector<uint8_t>* d) { PutLe16(d, 68, 1); }, false},
        {"byte 64 set", [](std::vector<uint8_t>* d) { (*d)[64] = 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data = MakePcx(3, 2, 1, {1, 2, 3, 4, 5, 6});
        c.damage(&data);
        Decoded d;
        DecodeData(ImgPcxProbe, ImgPcxDecode, data, &d);
        EXPECT_EQ(d.ok, c.accepted);
    }
}

// A DCX file of pages of the given sizes (one-plane greyscale, flat).
std::vector<uint8_t> MakeDcx(const std::vector<uint32_t>& sides) {
    // Room for the magic number, one offset per page and the 0 that ends the table. Two pages take
    // 4 + 4 * 3 = 16 bytes, so the first page starts at 16.
    std::vector<uint8_t> d(4 + 4 * (sides.size() + 1), 0);
    PutLe32(&d, 0, 0x3ADE68B1);
    for (size_t k = 0; k < sides.size(); ++k) {
        // Must be stored before the page is appended, while the size is still the page's start.
        // For sides 8 and 4 the first page takes 128 + 64 bytes, which puts the second at 208.
        PutLe32(&d, 4 + 4 * k, (uint32_t)d.size());
        std::vector<uint8_t> coded;
        // Page k is filled with k + 1, which tells the levels apart after decoding. The values
        // stay below 0xC0, so each byte codes itself.
        for (uint32_t i = 0; i < sides[k] * sides[k]; ++i)
            coded.push_back((uint8_t)(k + 1));
        const std::vector<uint8_t> page = MakePcx(sides[k], sides[k], 1, coded);
        d.insert(d.end(), page.begin(), page.end());
    }
    return d;
}

TEST(ImgDcxRead, PagesMustHalve) {
    struct Case {
        std::vector<uint32_t> sides;
        bool accepted;
    };
    const Case cases[] = {
        {{8, 4, 2, 1}, true},
        {{8, 8}, false},
        {{8, 3}, false},
        {{1, 1}, false},  // more pages than the chain has levels
        {{}, false},
    };
    for (const Case& c : cases) {
        Decoded d;
        DecodeData(ImgDcxProbe, ImgDcxDecode, MakeDcx(c.sides), &d);
        EXPECT_EQ(d.ok, c.accepted) << c.sides.size();
        if (d.ok) {
            EXPECT_EQ(d.levels, (uint32_t)c.sides.size());
            EXPECT_EQ(d.Level(3)[0], 4);
        }
    }
    // Offsets that are not increasing, or a page inside the table.
    std::vector<uint8_t> data = MakeDcx({8, 4});
    // Swaps the two offsets, so the table reads 208, 16 while both still point at whole pages.
    const uint32_t second = Le32(data, 8);
    PutLe32(&data, 8, Le32(data, 4));
    PutLe32(&data, 4, second);
    Decoded d;
    DecodeData(ImgDcxProbe, ImgDcxDecode, data, &d);
    EXPECT_FALSE(d.ok);
    data = MakeDcx({8, 4});
    // Offset 4 is the start of the table itself.
    PutLe32(&data, 4, 4);
    Decoded inside;
    DecodeData(ImgDcxProbe, ImgDcxDecode, data, &inside);
    EXPECT_FALSE(inside.ok);
}

TEST(ImgPcxWrite, CodesLiteralsAndReadsBack) {
    // Alpha is 255 because the decoder returns that for palette entries, which lets the whole
    // array be compared. The largest product, 0x010201FB, carries into the alpha bits, where the
    // OR absorbs it.
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | i * 0x010305;
    for (uint32_t format : {GR_FORMAT_RGB_888, GR_FORMAT_L_8, GR_FORMAT_P_8}) {
        SCOPED_TRACE(format);
        const Coord2u dims = {6, 3};
        const uint32_t bytes = ImgFmtGetBitCount(format) / 8;
        std::vector<uint8_t> level(dims.x * dims.y * bytes);
        // Values of 0xC0 and above would be taken for run bytes if written bare. The five equal
        // bytes give the one-plane formats a run, and the next byte, 5 * 41 = 205, is a high value
        // standing alone.
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = i < 5 ? 0xD0 : (uint8_t)(i * 41);
        void* bits[] = {level.data(), nullptr};
        TArray<uint8_t> out;
        ASSERT_EQ(ImgPcxWrite(bits, palette, format, dims, 1, &out), 1);
        std::vector<uint8_t> file(out.Ptr(), out.Ptr() + out.Count());
        // Read little-endian, these are the bytes 10, 5, 1, 8, the same start that MakePcx writes.
        EXPECT_EQ(Le32(file, 0), 0x0801050Au);
        Decoded d;
        DecodeData(ImgPcxProbe, ImgPcxDecode, file, &d);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.format, format);
        EXPECT_EQ(std::memcmp(d.Level(0), level.data(), level.size()), 0);
        if (format == GR_FORMAT_P_8) {
            EXPECT_EQ(std::memcmp(d.palette, palette, sizeof palette), 0);
        }
    }
    // A single literal of 0xC0 or more is coded as (0xC1, value).
    uint8_t grey[] = {0xC0, 0x10};
    void* bits[] = {grey, nullptr};
    TArray<uint8_t> out;
    ASSERT_EQ(ImgPcxWrite(bits, nullptr, GR_FORMAT_L_8, Coord2u{2, 1}, 1, &out), 1);
    EXPECT_EQ(out[128], 0xC1);
    EXPECT_EQ(out[129], 0xC0);
    EXPECT_EQ(out[130], 0x10);
    // The byte 12 opens the 769-byte palette block, which is written for a greyscale image even
    // though no palette is passed.
    EXPECT_EQ(out[131], 12);
    EXPECT_EQ(out.Count(), 131u + 769u);
    EXPECT_EQ(ImgPcxWrite(bits, nullptr, GR_FORMAT_A_8, Coord2u{2, 1}, 1, &out), 0);
}

TEST(ImgDcxWrite, PagesAndTable) {
    std::vector<uint8_t> level(8 * 8 + 4 * 4 + 2 * 2, 3);
    // The three levels lie back to back in one buffer: 64, 16 and 4 bytes, at 0, 64 and 80.
    void* bits[] = {level.data(), level.data() + 64, level.data() + 80, nullptr};
    TArray<uint8_t> out;
    ASSERT_EQ(ImgDcxWrite(bits, nullptr, GR_FORMAT_L_8, Coord2u{8, 8}, 3, &out), 1);
    std::vector<uint8_t> file(out.Ptr(), out.Ptr() + out.Count());
    // The three offsets occupy bytes 4 to 15, so the ending 0 is at 16.
    EXPECT_EQ(Le32(file, 16), 0u);
    Decoded d;
    DecodeData(ImgDcxProbe, ImgDcxDecode, file, &d);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.levels, 3u);
    EXPECT_EQ(d.Level(2)[3], 3);

    // 1024 levels fill the table: no terminating 0.
    uint8_t pixel = 7;
    // The levels can share one pixel because a 1 x 1 image stays 1 x 1 when halved. The result is
    // not read back: the probe refuses more pages than the chain has levels.
    std::vector<void*> many(1025, &pixel);
    many[1024] = nullptr;
    TArray<uint8_t> full;
    ASSERT_EQ(ImgDcxWrite(many.data(), nullptr, GR_FORMAT_L_8, Coord2u{1, 1}, 1024, &full), 1);
    // The first page follows the 1024 offsets directly, at 4100; an ending 0 would have moved it
    // to 4104.
    EXPECT_EQ(Le32(std::vector<uint8_t>(full.Ptr(), full.Ptr() + 8), 4), 4u + 4 * 1024);
    TArray<uint8_t> none;
    EXPECT_EQ(ImgDcxWrite(many.data(), nullptr, GR_FORMAT_L_8, Coord2u{1, 1}, 1025, &none), 0);
    EXPECT_EQ(ImgDcxWrite(many.data(), nullptr, GR_FORMAT_L_8, Coord2u{1, 1}, 0, &none), 0);
}

}  // namespace
