// The compass's image loader: DXT1 files are used as they are, other
// formats are converted with a log line, and files that do not load or are
// not whole blocks are refused. The files are written here byte by byte in
// the published DDS layout, apart from the image library's writer.
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/ui/game/compass/cp_world.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

void CpLoadPut32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A DDS file: DXT1 (fourCC) when dxt1, else 32-bit ARGB.
std::vector<uint8_t> CpLoadDds(uint32_t w, uint32_t h, bool dxt1, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f = {'D', 'D', 'S', ' '};
    CpLoadPut32(&f, 124);
    CpLoadPut32(&f, dxt1 ? 0x81007u : 0x100Fu);
    CpLoadPut32(&f, h);
    CpLoadPut32(&f, w);
    CpLoadPut32(&f, dxt1 ? (w / 4) * (h / 4) * 8 : w * 4);
    CpLoadPut32(&f, 0);
    CpLoadPut32(&f, 0);
    for (int i = 0; i < 11; ++i)
        CpLoadPut32(&f, 0);
    CpLoadPut32(&f, 32);
    CpLoadPut32(&f, dxt1 ? 0x4u : 0x41u);
    CpLoadPut32(&f, dxt1 ? 0x31545844u : 0u);  // "DXT1"
    CpLoadPut32(&f, dxt1 ? 0 : 32);
    CpLoadPut32(&f, dxt1 ? 0 : 0xFF0000u);
    CpLoadPut32(&f, dxt1 ? 0 : 0xFF00u);
    CpLoadPut32(&f, dxt1 ? 0 : 0xFFu);
    CpLoadPut32(&f, dxt1 ? 0 : 0xFF000000u);
    CpLoadPut32(&f, 0x1000);
    for (int i = 0; i < 4; ++i)
        CpLoadPut32(&f, 0);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

std::wstring CpLoadWrite(const vhtest::TempDir& dir, const wchar_t* name, const std::vector<uint8_t>& bytes) {
    const std::wstring path = dir.At(name);
    FILE* file = _wfopen(path.c_str(), L"wb");
    EXPECT_NE(file, nullptr);
    if (file) {
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    return path;
}

TEST(CompassLoadImage, Dxt1IsUsedAsItIs) {
    vhtest::TempDir dir(L"vh_compass_load");
    std::vector<uint8_t> blocks(8 * 4 * 2);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::wstring path = CpLoadWrite(dir, L"chunk.dds", CpLoadDds(16, 8, true, blocks));
    vhtest::LogCapture log;
    CompassImage image;
    ASSERT_TRUE(CompassLoadImagePath(path.c_str(), &image));
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 8u);
    EXPECT_EQ(image.bits, blocks);
    EXPECT_EQ(log.Count(1, L"Converting"), 0u);
}

TEST(CompassLoadImage, OtherFormatsAreConvertedWithALogLine) {
    vhtest::TempDir dir(L"vh_compass_load");
    // 8 x 4 texels: the left block pure red, the right pure blue.
    std::vector<uint8_t> texels;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            CpLoadPut32(&texels, x < 4 ? 0xFFFF0000u : 0xFF0000FFu);
    const std::wstring path = CpLoadWrite(dir, L"argb.dds", CpLoadDds(8, 4, false, texels));
    vhtest::LogCapture log;
    CompassImage image;
    ASSERT_TRUE(CompassLoadImagePath(path.c_str(), &image));
    EXPECT_EQ(log.Count(1, L"Converting world minimap texture to DXT1.\n"), 1u);
    ASSERT_EQ(image.bits.size(), 16u);
    // A one-colour block: both end colours or all indices on that colour.
    for (int b = 0; b < 2; ++b) {
        uint16_t c0, c1;
        std::memcpy(&c0, &image.bits[b * 8], 2);
        std::memcpy(&c1, &image.bits[b * 8 + 2], 2);
        uint32_t indices;
        std::memcpy(&indices, &image.bits[b * 8 + 4], 4);
        const uint16_t want = b == 0 ? 0xF800 : 0x001F;
        const bool allC0 = c0 == want && (indices == 0 || c1 == want);
        const bool allC1 = c1 == want && (indices == 0x55555555u || c0 == want);
        EXPECT_TRUE(allC0 || allC1) << "block " << b << " " << std::hex << c0 << " " << c1 << " " << indices;
    }
}

TEST(CompassLoadImage, UnusableFilesAreRefused) {
    vhtest::TempDir dir(L"vh_compass_load");
    std::vector<uint8_t> texels(6 * 6 * 4, 0x80);
    const std::wstring odd = CpLoadWrite(dir, L"odd.dds", CpLoadDds(6, 6, false, texels));
    const std::wstring junk = CpLoadWrite(dir, L"junk.dds", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    vhtest::LogCapture log;
    CompassImage image;
    image.width = 99;
    EXPECT_FALSE(CompassLoadImagePath(odd.c_str(), &image));
    EXPECT_EQ(log.Count(1, L"Compass: a minimap image of 6 x 6"), 1u);
    EXPECT_FALSE(CompassLoadImagePath(junk.c_str(), &image));
    EXPECT_FALSE(CompassLoadImagePath(dir.At(L"missing.dds").c_str(), &image));
    EXPECT_EQ(image.width, 0u);
    EXPECT_TRUE(image.bits.empty());
}

}  // namespace
