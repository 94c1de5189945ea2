/*
 * Writes packed 32-bit pixels as a binary PPM, dropping the alpha byte, and reports a wrong
 * picture size or a failed open or write through gtest.
 */
#include "testsupport/ppmshot.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vhtest {

void WritePpmShot(const std::string& path, const std::vector<uint32_t>& picture, uint32_t w, uint32_t h) {
    ASSERT_EQ(picture.size(), (size_t)w * h) << path;
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_TRUE(file) << path;
    fprintf(file, "P6\n%u %u\n255\n", w, h);
    std::vector<uint8_t> rgb;
    rgb.reserve(picture.size() * 3);
    for (uint32_t p : picture) {
        // The pixel 0xFF102030 is written as the bytes 10 20 30.
        rgb.push_back((uint8_t)(p >> 16));
        rgb.push_back((uint8_t)(p >> 8));
        rgb.push_back((uint8_t)p);
    }
    EXPECT_EQ(fwrite(rgb.data(), 1, rgb.size(), file), rgb.size());
    fclose(file);
}

}  // namespace vhtest
