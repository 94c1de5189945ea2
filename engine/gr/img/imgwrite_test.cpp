// Writes a fixed image set through every file writer into the build folder;
// after this program the test command has Pillow and ImageMagick read each
// file back and compare it with the pixels written here
// (tools/checks/check_img_writes.py). Each file <name>.<ext> has beside it
// <name>.expect: a line "width height red-bits green-bits blue-bits
// alpha-bits pages", then the RGBA bytes of every page.
#include <string>

#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgfile_test.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgtga.h"

using namespace imgfiletest;

namespace {

using Writer = int (*)(void* const*, const uint32_t*, uint32_t, const Coord2u&, uint32_t,
                       TArray<uint8_t>*);

// The source: ImageMagick's rose with a left-to-right alpha ramp.
struct Source {
    // Fixed at 70 x 46 by LoadSource; the crops in the test below rely on these numbers.
    Coord2u dims;
    std::vector<uint32_t> argb;
};

Source LoadSource() {
    const std::vector<uint8_t> rgba = ReadFile(FilePath("bmp_rgb24") + ".rgba");
    Source s{{70, 46}, std::vector<uint32_t>(70 * 46)};
    // The second condition stops at the end of the file data, so a short or empty file leaves the
    // remaining pixels 0 instead of reading past it.
    for (size_t i = 0; i < s.argb.size() && 4 * i + 3 < rgba.size(); ++i) {
        // Column 0 gets 40, column 34 gets 40 + 105 = 145 and column 69 gets 255, the same in
        // every row.
        const uint32_t alpha = (uint32_t)(40 + 215 * (i % 70) / 69);
        s.argb[i] = alpha << 24 | rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
    }
    return s;
}

// The source in a format (P 8 through a 3-3-2 palette).
std::vector<uint8_t> ImgwriteConvert(const std::vector<uint32_t>& argb, uint32_t format,
                             uint32_t* palette) {
    const uint32_t bytes = ImgFmtGetBitCount(format) / 8;
    std::vector<uint8_t> level(argb.size() * bytes);
    // The palette is filled for every format, though only P 8 pixels index it. Each field is
    // stretched to 0-255: index 224 has red 7, green 0 and blue 0, which gives 0xFFFF0000.
    for (uint32_t i = 0; i < 256; ++i) {
        palette[i] = 0xFF000000 | ((i >> 5) * 255 / 7) << 16 | ((i >> 2 & 7) * 255 / 7) << 8 |
                     (i & 3) * 255 / 3;
    }
    for (size_t i = 0; i < argb.size(); ++i) {
        const uint32_t c = argb[i];
        uint32_t v;
        // Takes the top 3, 3 and 2 bits of red, green and blue, matching the palette layout above.
        // Colour 0xFF8040 gives 7, 4 and 1, so index 224 + 16 + 1 = 241.
        if (format == GR_FORMAT_P_8)
            v = (c >> 21 & 7) << 5 | (c >> 13 & 7) << 2 | (c >> 6 & 3);
        else
            v = ImgFmtConvertColor(format, GR_FORMAT_ARGB_8888, c);
        // Copies the low bytes of v, which come first in memory on a little-endian machine; a
        // 3-byte pixel drops the top byte.
        std::memcpy(level.data() + i * bytes, &v, bytes);
    }
    return level;
}

void WriteFile(const std::string& path, const void* data, size_t bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // A failed open is a fatal failure that leaves this function only; the caller goes on to its
    // next step with the test already marked as failed.
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(data, 1, bytes, f);
    std::fclose(f);
}

struct WriteCase {
    // Names both the image and its .expect file, so it must be unique within an extension and
    // across the table, or one expectation would overwrite another.
    const char* name;
    const char* extension;
    Writer writer;
    uint32_t format;
    uint32_t alphaBits;  // compared by the tools; 0 skips alpha
};

const WriteCase WRITE_CASES[] = {
    {"bmp_xrgb", "bmp", ImgBmpWrite, GR_FORMAT_XRGB_8888, 0},
    {"bmp_565", "bmp", ImgBmpWrite, GR_FORMAT_RGB_565, 0},
    {"bmp_888", "bmp", ImgBmpWrite, GR_FORMAT_RGB_888, 0},
    {"bmp_555", "bmp", ImgBmpWrite, GR_FORMAT_RGB_555, 0},
    {"bmp_p8", "bmp", ImgBmpWrite, GR_FORMAT_P_8, 0},
    {"bmp_rle", "bmp", ImgBmpWriteRle, GR_FORMAT_P_8, 0},
    {"pcx_888", "pcx", ImgPcxWrite, GR_FORMAT_RGB_888, 0},
    {"pcx_l8", "pcx", ImgPcxWrite, GR_FORMAT_L_8, 0},
    {"pcx_p8", "pcx", ImgPcxWrite, GR_FORMAT_P_8, 0},
    {"psd_argb", "psd", ImgPsdWrite, GR_FORMAT_ARGB_8888, 8},
    {"psd_888", "psd", ImgPsdWrite, GR_FORMAT_RGB_888, 0},
    {"psd_l8", "psd", ImgPsdWrite, GR_FORMAT_L_8, 0},
    {"psd_p8", "psd", ImgPsdWrite, GR_FORMAT_P_8, 0},
    {"tga_argb", "tga", ImgTgaWrite, GR_FORMAT_ARGB_8888, 8},
    {"tga_1555", "tga", ImgTgaWrite, GR_FORMAT_ARGB_1555, 0},
    {"tga_888", "tga", ImgTgaWrite, GR_FORMAT_RGB_888, 0},
    {"tga_555", "tga", ImgTgaWrite, GR_FORMAT_RGB_555, 0},
    {"tga_l8", "tga", ImgTgaWrite, GR_FORMAT_L_8, 0},
    {"tga_p8", "tga", ImgTgaWrite, GR_FORMAT_P_8, 0},
};

// Channel bits of a format as the tools compare them (luminance as 8-bit
// grey; P 8 through its 8-bit palette).
void ChannelBits(uint32_t format, uint32_t alphaBits, uint32_t bits[4]) {
    // The number of set bits in a mask is the channel's width, so RGB 565 gives 5, 6 and 5.
    const ImgFmtMasks m = ImgFmtGetMasks(format);
    auto count = [](uint32_t mask) { return (uint32_t)__builtin_popcount(mask); };
    if (format == GR_FORMAT_P_8 || format == GR_FORMAT_L_8) {
        bits[0] = bits[1] = bits[2] = 8;
    } else {
        bits[0] = count(m.red);
        bits[1] = count(m.green);
        bits[2] = count(m.blue);
    }
    // Alpha comes from the case and not from the mask: ARGB 1555 has an alpha bit but is listed
    // with 0, so its alpha is not compared.
    bits[3] = alphaBits;
}

void WriteExpect(const std::string& path, const Coord2u& dims, const uint32_t bits[4],
                 const std::vector<std::vector<uint8_t>>& pages) {
    // For a 70 x 46 RGB 888 image the line reads "70 46 8 8 8 0 1". The newline ends the text, and
    // the raw page bytes follow it directly.
    std::string text = std::to_string(dims.x) + " " + std::to_string(dims.y);
    for (int c = 0; c < 4; ++c)
        text += " " + std::to_string(bits[c]);
    text += " " + std::to_string(pages.size()) + "\n";
    std::vector<uint8_t> data(text.begin(), text.end());
    for (const auto& page : pages)
        data.insert(data.end(), page.begin(), page.end());
    WriteFile(path, data.data(), data.size());
}

std::vector<uint8_t> ExpectedRgba(uint32_t format, const uint8_t* level, const uint32_t* palette,
                                  uint64_t pixels) {
    std::vector<uint8_t> rgba(pixels * 4);
    for (uint64_t i = 0; i < pixels; ++i) {
        // Colours are read from the converted level, not from the source, so precision lost in the
        // conversion is part of the expectation and only a writer's error makes a difference.
        const uint32_t c = PixelArgb(format, level, palette, i);
        rgba[4 * i] = (uint8_t)(c >> 16);
        rgba[4 * i + 1] = (uint8_t)(c >> 8);
        rgba[4 * i + 2] = (uint8_t)c;
        rgba[4 * i + 3] = (uint8_t)(c >> 24);
    }
    return rgba;
}

TEST(ImgFileWriters, WriteTheSetTheToolsReadBack) {
    const Source source = LoadSource();
    const std::string folder = VH_IMG_WRITE_DIR;
    for (const WriteCase& c : WRITE_CASES) {
        SCOPED_TRACE(c.name);
        uint32_t palette[256];
        std::vector<uint8_t> level = ImgwriteConvert(source.argb, c.format, palette);
        void* bits[] = {level.data(), nullptr};
        TArray<uint8_t> out;
        // The writer must succeed before its output is stored; a failure here ends the whole test,
        // so later cases are not written.
        ASSERT_EQ(c.writer(bits, palette, c.format, source.dims, 1, &out), 1);
        WriteFile(folder + "/" + c.name + "." + c.extension, out.Ptr(), out.Count());
        uint32_t channelBits[4];
        ChannelBits(c.format, c.alphaBits, channelBits);
        // The page has level size / bytes per pixel = 3220 pixels for each format, as 70 x 46 rows
        // are stored without padding.
        WriteExpect(folder + "/" + c.name + ".expect", source.dims, channelBits,
                    {ExpectedRgba(c.format, level.data(), palette, level.size() /
                                                                      (ImgFmtGetBitCount(c.format) / 8))});
    }

    // A DCX of three levels 64, 32, 16 (RGB 888), each a crop of the source.
    std::vector<std::vector<uint8_t>> levels, pages;
    std::vector<void*> table;
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t side = 64 >> k;
        std::vector<uint32_t> crop(side * side);
        // y x 46 / 64 squeezes up to 64 rows into the 46 of the source: row 63 reads row 45. The
        // shift by k makes the levels differ in more than size, and x + k stays below 70, at most
        // 63 for the first level.
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                crop[y * side + x] = source.argb[(y * 46 / 64) * 70 + x + k];
        uint32_t palette[256];
        levels.push_back(ImgwriteConvert(crop, GR_FORMAT_RGB_888, palette));
        pages.push_back(ExpectedRgba(GR_FORMAT_RGB_888, levels.back().data(), nullptr, side * side));
    }
    // The table only points into levels, so levels must stay alive and unchanged until the writer
    // has returned.
    for (auto& l : levels)
        table.push_back(l.data());
    table.push_back(nullptr);
    TArray<uint8_t> out;
    ASSERT_EQ(ImgDcxWrite(table.data(), nullptr, GR_FORMAT_RGB_888, Coord2u{64, 64}, 3, &out), 1);
    WriteFile(folder + "/dcx_888.dcx", out.Ptr(), out.Count());
    const uint32_t rgbBits[4] = {8, 8, 8, 0};
    // Only the first page's size is in the text line. The pages follow as 64 x 64, 32 x 32 and 16
    // x 16 pixels, 16384, 4096 and 1024 bytes, so a reader has to halve the size for each page.
    WriteExpect(folder + "/dcx_888.expect", Coord2u{64, 64}, rgbBits, pages);
}

}  // namespace
