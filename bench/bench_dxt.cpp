// The block codec in the product build: encoding and decoding a 512 x 512
// level through the registered packers and unpackers, in megapixels a
// second. (The comparison with libsquish runs natively: bench/native/run.sh.)
#include <cstdint>
#include <vector>

#include "bench/bench.h"
#include "engine/gr/img/imgblt.h"

namespace {

constexpr uint32_t DXT_SIDE = 512;

// A smooth texture with noise, as photographs and paintings are: random
// pixels would make every block a worst case.
std::vector<uint32_t> MakeTexture() {
    std::vector<uint32_t> pixels((size_t)DXT_SIDE * DXT_SIDE);
    uint32_t x = 99;
    for (uint32_t y = 0; y < DXT_SIDE; ++y) {
        for (uint32_t c = 0; c < DXT_SIDE; ++c) {
            x = x * 1103515245u + 12345u;
            const uint32_t noise = (x >> 24) & 15;
            const uint32_t r = (c / 2 + noise) & 255, g = (y / 2 + noise) & 255;
            const uint32_t b = ((c + y) / 4 + noise) & 255, a = (c ^ y) & 255;
            pixels[(size_t)y * DXT_SIDE + c] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return pixels;
}

void MeasureFormat(const char* encodeWhat, const char* decodeWhat, uint32_t format) {
    const std::vector<uint32_t> source = MakeTexture();
    const uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
    const uint32_t pitch = DXT_SIDE / 4 * blockBytes;
    std::vector<uint8_t> blocks((size_t)pitch * DXT_SIDE / 4);
    std::vector<uint32_t> decoded(source.size());
    const CImgBltConverter* pack = ImgBltFindConverter(format, GR_FORMAT_ARGB_8888, 0);
    const CImgBltConverter* unpack = ImgBltFindConverter(GR_FORMAT_ARGB_8888, format, 0);
    const double megapixels = (double)DXT_SIDE * DXT_SIDE / 1e6;
    const double encode = BenchTime([&] {
        pack->Convert(blocks.data(), nullptr, nullptr, pitch, source.data(), nullptr,
                      DXT_SIDE * 4, Coord2u{DXT_SIDE, DXT_SIDE});
        BenchKeep(blocks[0]);
    });
    const double decode = BenchTime([&] {
        unpack->Convert(decoded.data(), nullptr, nullptr, DXT_SIDE * 4, blocks.data(), nullptr,
                        pitch, Coord2u{DXT_SIDE, DXT_SIDE});
        BenchKeep(decoded[0]);
    });
    BenchReport(encodeWhat, megapixels / encode, "MP/s");
    BenchReport(decodeWhat, megapixels / decode, "MP/s");
}

}  // namespace

BENCH(img_dxt) {
    MeasureFormat("ARGB 8888 -> DXT1 (encode)", "DXT1 -> ARGB 8888 (decode)", GR_FORMAT_DXT1);
    MeasureFormat("ARGB 8888 -> DXT5 (encode)", "DXT5 -> ARGB 8888 (decode)", GR_FORMAT_DXT5);
}
