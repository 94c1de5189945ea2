// The image entry points: reading by content (with files written by Pillow,
// tools/refs/make_gr_image_files.py), writing by extension (the files written here
// are read back by Pillow and ImageMagick after the test program,
// tools/checks/check_img_writes.py), conversion, mip fill and the ATEX job guard.
#include "engine/gr/grimage.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/exe.h"
#include "base/os/osalloc.h"
#include "base/rtl/exe/filetable.h"
#include "base/rtl/file.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgmem.h"
#include "testsupport/vh_test.h"

namespace {

// A file that cannot be opened gives an empty vector, just as an empty file does. The decode tests
// therefore check for emptiness before they use the data, and the save test takes an empty result
// as the sign that no file was written.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        // A short read is normal for the last block, so n and not the buffer size decides how much
        // is appended. A file of 5000 bytes comes in as 4096 and then 904; the next read gives 0
        // and ends the loop.
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            data.insert(data.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return data;
}

std::string TestFile(const char* name) {
    return std::string(VH_GR_TESTDATA) + "/" + name;
}

// The Windows form of a path: a full path of this machine's file system
// (Wine's Z:), or one relative to the current folder.
std::wstring WinePath(const std::string& path) {
    // "/tmp/a.bmp" becomes "Z:\tmp\a.bmp", while "out/a.bmp" has no leading slash and becomes
    // "out\a.bmp" without a drive.
    std::wstring out = !path.empty() && path[0] == '/' ? L"Z:" : L"";
    // Each byte is widened by itself, so a multi-byte UTF-8 character is not decoded and paths
    // should stay ASCII. The cast through unsigned char stops a byte such as 0xE9 from being
    // sign-extended into a different wide character.
    for (char c : path)
        out += c == '/' ? L'\\' : (wchar_t)(unsigned char)c;
    return out;
}

// Writes reach the disk on the exe API's workers: waits until every write
// queued for the file has reached it, and answers the file's size as the
// program sees it. (The disk file itself stays open in the file table a
// moment longer, without read sharing, so it is read back from outside only
// after the test program.)
unsigned WaitForWrites(const std::wstring& path) {
    // Returns 0 when the file does not open, on top of the failure recorded here, so a caller that
    // expects a size above zero fails as well.
    HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_READ);
    if (!file) {
        ADD_FAILURE() << "the written file does not open";
        return 0;
    }
    // The wait has to come before the lock: the size is taken from the locked data, and the lock
    // must be given back before the handle is closed.
    EXPECT_EQ(FileHandleWaitWritten(file), 0u);
    unsigned bytes = 0;
    const void* data = FileHandleLock(file, &bytes);
    FileHandleUnlock(file, data);
    HandleClose(file);
    return bytes;
}

// ---------------------------------------------------------------------------
// Decoding.

struct PalettedCase {
    // Both names are relative to the test data folder. The second file is a headerless dump of the
    // same picture, four bytes per pixel in the order R, G, B, A.
    const char* file;
    const char* rgba;
    uint32_t directFormat;  // the format without the palette
};

// Decodes each file four times with different outputs left null, since the set of outputs asked
// for decides what the decoder does: expand to direct colour, keep the indices, work out the
// format alone, or read just the size and level count.
TEST(GrImageDecode, PalettedImagesBecomeDirectWithoutTheirPalette) {
    const PalettedCase cases[] = {
        // A BMP colour table has no alpha: the image is opaque.
        {"image_p8.bmp", "image_p8.rgba", GR_FORMAT_RGB_888},
        // Entry 3 of this colour map has alpha 128.
        {"image_p8_alpha.tga", "image_p8_alpha.rgba", GR_FORMAT_ARGB_8888},
    };
    for (const PalettedCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> file = ReadFile(TestFile(c.file));
        const std::vector<uint8_t> rgba = ReadFile(TestFile(c.rgba));
        ASSERT_FALSE(file.empty());
        // The loops below index the reference without further checks, so its size is fixed here
        // first: 8 by 4 pixels of 4 bytes, 128 bytes in all.
        ASSERT_EQ(rgba.size(), 8u * 4 * 4);

        void** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u dims = {};
        // The null palette argument is what asks for direct pixels: without a place to put the
        // palette, indices would be of no use to the caller.
        ASSERT_EQ(GrImageDecode((uint32_t)file.size(), file.data(), &bits, nullptr, &format, &dims,
                                &levels),
                  1);
        EXPECT_EQ(format, c.directFormat);
        EXPECT_EQ(dims.x, 8u);
        EXPECT_EQ(dims.y, 4u);
        EXPECT_EQ(levels, 1u);
        const uint8_t* pixels = static_cast<const uint8_t*>(bits[0]);
        // Pixels are compared as one packed run with no gap between rows. Pixel 9, the second of
        // row 1, lies at byte 27 in the three-byte format and at byte 36 in the reference.
        const uint32_t stride = c.directFormat == GR_FORMAT_RGB_888 ? 3 : 4;
        for (uint32_t i = 0; i < 32; ++i) {
            // Stored B, G, R (, A); the reference is R, G, B, A.
            EXPECT_EQ(pixels[i * stride + 0], rgba[i * 4 + 2]) << i;
            EXPECT_EQ(pixels[i * stride + 1], rgba[i * 4 + 1]) << i;
            EXPECT_EQ(pixels[i * stride + 2], rgba[i * 4 + 0]) << i;
            if (stride == 4) {
                EXPECT_EQ(pixels[i * stride + 3], rgba[i * 4 + 3]) << i;
            }
        }
        // The first image must be freed here because the next decode stores its own result in the
        // same variable.
        GrImageFree(bits);

        // With the palette asked for, the indices and the palette come back.
        uint32_t* palette = nullptr;
        ASSERT_EQ(GrImageDecode((uint32_t)file.size(), file.data(), &bits, &palette, &format,
                                &dims, &levels),
                  1);
        EXPECT_EQ(format, (uint32_t)GR_FORMAT_P_8);
        ASSERT_NE(palette, nullptr);
        // Checks the second pixel: its index selects a palette entry, and bytes 4 to 6 of the
        // reference hold its R, G and B. Entries are laid out with red in bits 16 to 23 and blue
        // lowest; the mask drops the top byte, as alpha is not compared here.
        const uint8_t index = static_cast<const uint8_t*>(bits[0])[1];
        EXPECT_EQ(palette[index] & 0xFFFFFF,
                  (uint32_t)rgba[4] << 16 | (uint32_t)rgba[5] << 8 | rgba[6]);
        GrImageFree(bits);

        // Only the format asked for: the file is decoded to learn the
        // palette's alpha, and nothing is handed out.
        format = 0;
        ASSERT_EQ(GrImageDecode((uint32_t)file.size(), file.data(), nullptr, nullptr, &format,
                                nullptr, nullptr),
                  1);
        EXPECT_EQ(format, c.directFormat);

        // Neither bits nor format: the readers' probes alone.
        dims = {};
        levels = 0;
        ASSERT_EQ(GrImageDecode((uint32_t)file.size(), file.data(), nullptr, nullptr, nullptr,
                                &dims, &levels),
                  1);
        EXPECT_EQ(dims.x, 8u);
        EXPECT_EQ(levels, 1u);
    }
}

// A refused decode must still write its outputs, so that a caller who ignores the result finds
// null pointers and zero sizes instead of old values.
TEST(GrImageDecode, DataNoReaderTakesGivesNothing) {
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    struct Case {
        const void* data;
        uint32_t bytes;
    } cases[] = {{nullptr, 0}, {junk, 0}, {nullptr, 19}, {junk, sizeof junk}};
    // The four cases are no data at all, a pointer with a zero length, a length with a null
    // pointer, and 19 real bytes that match no reader.
    for (const Case& c : cases) {
        // The outputs start as values a failed decode must not leave behind. The pointers made
        // from 1 are compared with null and not followed.
        void** bits = reinterpret_cast<void**>(1);
        uint32_t* palette = reinterpret_cast<uint32_t*>(1);
        uint32_t format = 0, levels = 9;
        Coord2u dims = {7, 7};
        EXPECT_EQ(GrImageDecode(c.bytes, c.data, &bits, &palette, &format, &dims, &levels), 0);
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(palette, nullptr);
        // GR_FORMATS is the bound that valid formats stay below, so it can stand for "no format";
        // 0 would not be told apart from the starting value.
        EXPECT_EQ(format, (uint32_t)GR_FORMATS);
        // The OR of the three numbers is zero just when each of them is zero.
        EXPECT_EQ(dims.x | dims.y | levels, 0u);
    }
    uint32_t* palette = nullptr;
    // A palette without the pixels that index it makes no sense, so this combination is a caller's
    // error and asserts instead of returning 0.
    EXPECT_ASSERTS(GrImageDecode(sizeof junk, junk, nullptr, &palette, nullptr, nullptr, nullptr),
                   "bits || !palette");
    void** bits = nullptr;
    EXPECT_EQ(GrImageLoadFile(L"Z:\\no\\such\\folder\\image.bmp", &bits, nullptr, nullptr,
                              nullptr, nullptr),
              0);
    EXPECT_EQ(bits, nullptr);
}

// An ordinary DDS image is valid data but has no six faces, so the cube decoder must refuse it in
// the same way as empty input: result 0, null faces and GR_FORMATS.
TEST(GrImageDecode, CubeDecodingTakesOnlyCubeMaps) {
    const std::vector<uint8_t> cube = ReadFile(std::string(VH_IMG_TESTDATA) + "/dds_cube_argb.dds");
    const std::vector<uint8_t> plain = ReadFile(std::string(VH_IMG_TESTDATA) + "/dds_im_argb.dds");
    ASSERT_FALSE(cube.empty());
    ASSERT_FALSE(plain.empty());
    void*** faces = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims = {};
    EXPECT_EQ(GrImageDecodeCubeDds((uint32_t)plain.size(), plain.data(), &faces, &format, &dims,
                                   &levels),
              0);
    EXPECT_EQ(faces, nullptr);
    EXPECT_EQ(format, (uint32_t)GR_FORMATS);
    EXPECT_EQ(GrImageDecodeCubeDds(0, nullptr, &faces, &format, &dims, &levels), 0);

    ASSERT_EQ(GrImageDecodeCubeDds((uint32_t)cube.size(), cube.data(), &faces, &format, &dims,
                                   &levels),
              1);
    ASSERT_NE(faces, nullptr);
    EXPECT_GE(levels, 1u);
    EXPECT_EQ(dims.x, dims.y);
    // The result is indexed by face and then by level, so this looks at the largest level of each
    // of the six faces.
    for (int f = 0; f < 6; ++f)
        EXPECT_NE(faces[f][0], nullptr);
    EXPECT_TRUE(ImgMemValidateCube(faces, format, dims, levels));
    // One call releases the six faces with their levels; the faces are not freed one by one.
    GrImageFree(faces);
}

// ---------------------------------------------------------------------------
// Writing.

TEST(GrImageEncode, TheWriterFollowsTheExtensionWithoutCase) {
    // A name may be a full path, an extension with its dot or a bare extension. The first bytes of
    // the output show which writer ran, as a result of 1 alone would not.
    const Coord2u dims = {4, 4};
    void** image = ImgMemAlloc(GR_FORMAT_XRGB_8888, dims, 1, nullptr);
    std::memset(image[0], 0x40, 64);
    struct Case {
        const wchar_t* name;
        bool written;
        std::vector<uint8_t> magic;
    } cases[] = {
        {L"C:\\shots\\vh001.JPG", true, {0xFF, 0xD8}},
        {L"JPG", true, {0xFF, 0xD8}},
        {L".jpg", true, {0xFF, 0xD8}},
        {L"C:\\shots.v2\\image.bmp", true, {'B', 'M'}},
        {L"dds", true, {'D', 'D', 'S', ' '}},
        {L"out.Png", false, {}},
        {L"C:\\shots.bmp\\image", false, {}},  // the folder's extension does not count
        {L"", false, {}},
    };
    for (const Case& c : cases) {
        TArray<uint8_t> out;
        out.Add(0x55);  // emptied before a writer runs
        EXPECT_EQ(GrImageEncode(&out, c.name, image, nullptr, GR_FORMAT_XRGB_8888, dims, 1),
                  c.written ? 1 : 0)
            << testing::PrintToString(std::wstring(c.name));
        if (!c.written)
            continue;
        // Stops the test before the next line could read past the end of a too short output.
        ASSERT_GE(out.Count(), c.magic.size());
        EXPECT_EQ(std::vector<uint8_t>(out.Ptr(), out.Ptr() + c.magic.size()), c.magic);
    }
    TArray<uint8_t> out;
    EXPECT_ASSERTS(GrImageEncode(nullptr, L"bmp", image, nullptr, GR_FORMAT_XRGB_8888, dims, 1),
                   "fileData");
    // Indices cannot be turned into colours without a palette, so the encoder insists on one for a
    // paletted format.
    EXPECT_ASSERTS(GrImageEncode(&out, L"bmp", image, nullptr, GR_FORMAT_P_8, dims, 1),
                   "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    MemFree(image);
}

// Writes <name>.<ext> and <name>.expect for tools/checks/check_img_writes.py.
void SaveForReadBack(const char* name, const char* extension, uint32_t format,
                     uint32_t alphaBits) {
    // The picture is built in ARGB, converted to the format under test, saved, and converted back
    // to make the expected pixels, so loss from the format itself does not count as a writer's
    // error.
    const Coord2u dims = {16, 8};
    std::vector<uint32_t> argb(16 * 8);
    for (uint32_t i = 0; i < argb.size(); ++i) {
        const uint32_t x = i % 16, y = i / 16;
        // Red grows along x, green along y and blue along both, so a flipped image or swapped
        // channels show up. No channel overflows into its neighbour: the largest values are alpha
        // 48 + 180 = 228, red 240, green 224 and blue 22 * 9 = 198.
        argb[i] = (alphaBits ? (0x30 + x * 12) << 24 : 0xFF000000) | (x * 16) << 16 |
                  (y * 32) << 8 | ((x + y) * 9);
    }
    void** image = ImgMemAlloc(format, dims, 1, nullptr);
    const void* source[] = {argb.data(), nullptr};
    GrImageBlt(image, nullptr, format, source, nullptr, GR_FORMAT_ARGB_8888, dims, 1, 0);

    const std::string base = std::string(VH_GR_WRITE_DIR) + "/" + name;
    const std::string path = base + "." + extension;
    // A file left by an earlier run is removed, so it cannot stand in for one this run failed to
    // write.
    std::remove(path.c_str());
    ASSERT_EQ(GrImageSaveFile(WinePath(path).c_str(), image, nullptr, format, dims, 1), 1) << path;
    EXPECT_GT(WaitForWrites(WinePath(path)), 0u) << path;

    // The pixels as they were stored, back in ARGB 8888.
    std::vector<uint32_t> stored(argb.size());
    void* storedLevels[] = {stored.data(), nullptr};
    GrImageBlt(storedLevels, nullptr, GR_FORMAT_ARGB_8888, image, nullptr, format, dims, 1, 0);
    // The text line begins with the width and height and ends with a newline; 16 * 8 * 4 = 512 raw
    // bytes follow it, in the order R, G, B, A.
    std::string expect = "16 8 8 8 8 " + std::to_string(alphaBits) + " 1\n";
    for (uint32_t c : stored) {
        expect += (char)(c >> 16);
        expect += (char)(c >> 8);
        expect += (char)c;
        expect += (char)(c >> 24);
    }
    // Binary mode matters, because a pixel byte of 0x0A would otherwise be expanded to two bytes
    // on Windows.
    FILE* f = std::fopen((base + ".expect").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(expect.data(), 1, expect.size(), f);
    std::fclose(f);
    MemFree(image);
}

TEST(GrImageSaveFile, FilesGoToDiskByTheirExtension) {
    SaveForReadBack("save_rgb", "BMP", GR_FORMAT_RGB_888, 0);
    SaveForReadBack("save_argb", "tga", GR_FORMAT_ARGB_8888, 8);
    const Coord2u dims = {4, 4};
    void** image = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    const std::string refused = std::string(VH_GR_WRITE_DIR) + "/refused.png";
    EXPECT_EQ(GrImageSaveFile(WinePath(refused).c_str(), image, nullptr, GR_FORMAT_ARGB_8888, dims,
                              1),
              0);
    EXPECT_TRUE(ReadFile(refused).empty()) << "nothing is written for an unknown extension";
    MemFree(image);
}

// ---------------------------------------------------------------------------
// Conversion and mip fill.

TEST(GrImageResample, FillsTheMissingLevelsDownToOnePixel) {
    // The longer side sets the chain: 256 halves eight times to reach 1, which makes nine levels.
    // The height is down to 1 at level 6 and stays there.
    const Coord2u dims = {256, 64};
    for (uint32_t format : {(uint32_t)GR_FORMAT_ARGB_8888, (uint32_t)GR_FORMAT_RGB_565}) {
        SCOPED_TRACE(format);
        void** image = ImgMemAlloc(format, dims, 0, nullptr);
        ASSERT_EQ(ImgCalcLevelCount(dims), 9u);
        // Level 0 of one colour; the other levels start as garbage.
        const uint32_t colour = format == GR_FORMAT_ARGB_8888 ? 0xFF3366CCu : 0x3199u;
        const uint32_t bytes = format == GR_FORMAT_ARGB_8888 ? 4 : 2;
        for (uint32_t i = 0; i < 256 * 64; ++i)
            std::memcpy(static_cast<uint8_t*>(image[0]) + i * bytes, &colour, bytes);
        // The filler differs from both colours, so a level the resampler skips fails at its first
        // pixel.
        for (uint32_t level = 1; level < 9; ++level)
            std::memset(image[level], 0xA5, (size_t)ImgCalcFormatLevelSize(format, dims, level));
        GrImageResample(image, nullptr, format, dims, 1, 0, 1.0f);
        for (uint32_t level = 1; level < 9; ++level) {
            const uint32_t w = std::max(256u >> level, 1u), h = std::max(64u >> level, 1u);
            for (uint32_t i = 0; i < w * h; ++i) {
                // Clearing all four bytes matters for the two-byte format, where the copy fills
                // just the lower half.
                uint32_t value = 0;
                std::memcpy(&value, static_cast<uint8_t*>(image[level]) + i * bytes, bytes);
                ASSERT_EQ(value, colour) << "level " << level << " pixel " << i;
            }
        }
        // The level list ends with a null pointer, here after levels 0 to 8.
        EXPECT_EQ(image[9], nullptr);
        MemFree(image);
    }
    void* none[1] = {nullptr};
    EXPECT_ASSERTS(GrImageResample(none, nullptr, GR_FORMATS, dims, 1, 0, 1.0f),
                   "format < GR_FORMATS");
    EXPECT_ASSERTS(GrImageResample(none, nullptr, GR_FORMAT_ARGB_8888, dims, 0, 0, 1.0f),
                   "levelsProvided");
}

TEST(GrImageBltRect, CompressedDestinationsTakeWholeBlocks) {
    const Coord2u dims = {16, 16};
    void** dest = ImgMemAlloc(GR_FORMAT_DXT1, dims, 1, nullptr);
    void** source = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    for (uint32_t i = 0; i < 256; ++i)
        static_cast<uint32_t*>(source[0])[i] = 0xFFFFFFFF;
    // DXT1 stores each 4 by 4 block in 8 bytes, so 16 by 16 pixels are 16 blocks and 128 bytes.
    std::memset(dest[0], 0, 128);
    GrImageBltRect(dest, nullptr, GR_FORMAT_DXT1, Coord2u{4, 0}, dims, source, nullptr,
                   GR_FORMAT_ARGB_8888, Rect2u{0, 0, 4, 4}, dims, 1, 0);
    // Block 1 of row 0 now holds white; block 0 is untouched.
    const uint8_t* blocks = static_cast<const uint8_t*>(dest[0]);
    EXPECT_EQ(std::vector<uint8_t>(blocks, blocks + 8), std::vector<uint8_t>(8, 0));
    EXPECT_NE(std::vector<uint8_t>(blocks + 8, blocks + 16), std::vector<uint8_t>(8, 0));
    // Position 2 lies inside a block: (2 | 16) & 3 is 2, not zero. A compressed block cannot be
    // partly replaced by a copy, so the position must be a multiple of 4.
    EXPECT_ASSERTS(GrImageBltRect(dest, nullptr, GR_FORMAT_DXT1, Coord2u{2, 0}, dims, source,
                                  nullptr, GR_FORMAT_ARGB_8888, Rect2u{0, 0, 4, 4}, dims, 1, 0),
                   "!((destPos.x | destDims.x) & (destBlock.x - 1))");
    // A height of 12 is a whole number of blocks and passes the block check, yet it is not a power
    // of two, which is the condition tested here.
    EXPECT_ASSERTS(GrImageBltRect(dest, nullptr, GR_FORMAT_DXT1, Coord2u{0, 0}, Coord2u{16, 12},
                                  source, nullptr, GR_FORMAT_ARGB_8888, Rect2u{0, 0, 4, 4}, dims,
                                  1, 0),
                   "MathIsPow2(destDims.y)");
    MemFree(dest);
    MemFree(source);
}

// One input is too short to hold the four-byte tag and the other has a different tag. Both must be
// refused with the job pointer still null and the output empty, so the caller has nothing to
// finish or free.
TEST(GrImageRebuildAtexMips, OnlyAtexDataReachesTheJob) {
    TArray<uint8_t> out;
    ImgAtexJobState* job = nullptr;
    const uint8_t three[] = {'A', 'T', 'E'};
    EXPECT_EQ(GrImageRebuildAtexMips(3, three, &out, &job), 0);
    const uint8_t attx[] = {'A', 'T', 'T', 'X', 0, 0, 0, 0};
    EXPECT_EQ(GrImageRebuildAtexMips(sizeof attx, attx, &out, &job), 0);
    EXPECT_EQ(job, nullptr);
    EXPECT_EQ(out.Count(), 0u);
}

}  // namespace
