// The JPEG writer through the real GDI+ (Wine's under test). Pillow reads the
// written file back with a PSNR floor (tools/checks/check_img_writes.py, run by the
// test command after this program).
#include "engine/gr/img/imgjpeg.h"

#include <cmath>

#include "base/os/win32/osgdiplus_int.h"
#include "engine/gr/img/imgfile_test.h"

namespace {

// A photo-like XRGB 8888 image: smooth shading with soft edges and a little
// texture, nothing a JPEG coder finds unusual.
std::vector<uint32_t> PhotoLike(uint32_t w, uint32_t h) {
    std::vector<uint32_t> pixels(w * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const double fx = x / (double)w, fy = y / (double)h;
            const double disc = std::hypot(fx - 0.6, fy - 0.45) < 0.25 ? 1.0 : 0.0;
            const double texture = 12 * std::sin(x * 0.3 + y * 0.2) * std::sin(y * 0.25);
            const uint32_t r = (uint32_t)std::lround(std::clamp(60 + 150 * fx + 40 * disc + texture, 0.0, 255.0));
            const uint32_t g = (uint32_t)std::lround(std::clamp(90 + 80 * fy + 60 * disc - texture, 0.0, 255.0));
            const uint32_t b = (uint32_t)std::lround(std::clamp(180 - 120 * fx * fy - 50 * disc, 0.0, 255.0));
            pixels[y * w + x] = r << 16 | g << 8 | b;
        }
    }
    return pixels;
}

TEST(ImgJpegWrite, SavesThroughGdiplusOnce) {
    const Coord2u dims = {96, 64};
    std::vector<uint32_t> pixels = PhotoLike(dims.x, dims.y);
    void* bits[] = {pixels.data(), nullptr};
    TArray<uint8_t> first;
    ASSERT_EQ(ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB_8888, dims, 1, &first), 1);
    ASSERT_GT(first.Count(), 4u);
    EXPECT_EQ(first[0], 0xFF);
    EXPECT_EQ(first[1], 0xD8);
    EXPECT_EQ(first[first.Count() - 2], 0xFF);
    EXPECT_EQ(first[first.Count() - 1], 0xD9);
    EXPECT_EQ(IOsGdipGetStartupCalls(), 1u);
    TArray<uint8_t> second;
    ASSERT_EQ(ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB_8888, dims, 1, &second), 1);
    EXPECT_EQ(IOsGdipGetStartupCalls(), 1u);
    EXPECT_EQ(second.Count(), first.Count());

    // For the tools: the file, and the pixels it was made from (RGBA).
    const std::string folder = VH_IMG_WRITE_DIR;
    if (FILE* f = std::fopen((folder + "/jpeg_photo.jpg").c_str(), "wb")) {
        std::fwrite(first.Ptr(), 1, first.Count(), f);
        std::fclose(f);
    }
    if (FILE* f = std::fopen((folder + "/jpeg_photo.expect").c_str(), "wb")) {
        std::fprintf(f, "%u %u 8 8 8 0 1\n", dims.x, dims.y);
        for (uint32_t p : pixels) {
            const uint8_t rgba[4] = {(uint8_t)(p >> 16), (uint8_t)(p >> 8), (uint8_t)p, 255};
            std::fwrite(rgba, 1, 4, f);
        }
        std::fclose(f);
    }
}

TEST(ImgJpegWrite, Refusals) {
    uint32_t pixel = 0x123456;
    void* bits[] = {&pixel, nullptr};
    TArray<uint8_t> out;
    EXPECT_EQ(ImgJpegWrite(bits, nullptr, GR_FORMAT_ARGB_8888, Coord2u{1, 1}, 1, &out), 0);
    EXPECT_EQ(ImgJpegWrite(bits, nullptr, GR_FORMAT_RGB_888, Coord2u{1, 1}, 1, &out), 0);
    EXPECT_EQ(ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB_8888, Coord2u{0, 0}, 1, &out), 0);
    EXPECT_EQ(ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB_8888, Coord2u{1, 1}, 2, &out), 0);
    EXPECT_EQ(out.Count(), 0u);
}

}  // namespace
