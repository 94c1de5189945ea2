// The block codec in the product build: encoding and decoding a 512 x 512
// level through the registered packers and unpackers, in megapixels a
// second. (The comparison with libsquish runs natively: bench/native/run.sh.)
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_blocks.h"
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
    // Checks from a plain decoder of the blocks: the unpacker gives its
    // pixels (to within the rounding of the thirds; a transparent DXT1
    // pixel by its alpha alone), and the opaque ones lie near the source (the
    // mean over them of the largest channel difference; DXT1's alpha is one
    // bit and is not compared).
    bool sameDecode = true;
    double loss = 0, counted = 0;
    uint32_t pixels[16];
    for (uint32_t by = 0; by < DXT_SIDE / 4; ++by) {
        for (uint32_t bx = 0; bx < DXT_SIDE / 4; ++bx) {
            const uint8_t* block = blocks.data() + (size_t)by * pitch + bx * blockBytes;
            if (format == GR_FORMAT_DXT1)
                PlainDecodeDxt1(block, pixels);
            else
                PlainDecodeDxt5(block, pixels);
            for (uint32_t i = 0; i < 16; ++i) {
                const size_t at = (size_t)(by * 4 + i / 4) * DXT_SIDE + bx * 4 + i % 4;
                const uint32_t ours = decoded[at];
                if (format == GR_FORMAT_DXT1 && pixels[i] < 0x80000000u) {
                    sameDecode &= ours < 0x80000000u;
                    continue;
                }
                int differs = 0, lost = 0;
                for (uint32_t shift = 0; shift < 32; shift += 8) {
                    differs = std::max(differs, std::abs((int)((ours >> shift) & 0xFF) -
                                                         (int)((pixels[i] >> shift) & 0xFF)));
                    if (shift < 24 || format != GR_FORMAT_DXT1)
                        lost = std::max(lost, std::abs((int)((pixels[i] >> shift) & 0xFF) -
                                                       (int)((source[at] >> shift) & 0xFF)));
                }
                sameDecode &= differs <= 1;
                loss += lost;
                ++counted;
            }
        }
    }
    loss /= counted;
    BenchReport(encodeWhat, megapixels / encode, "MP/s", loss < 10);
    BenchReport(decodeWhat, megapixels / decode, "MP/s", sameDecode);
}

}  // namespace

BENCH(img_dxt) {
    MeasureFormat("ARGB 8888 -> DXT1 (encode)", "DXT1 -> ARGB 8888 (decode)", GR_FORMAT_DXT1);
    MeasureFormat("ARGB 8888 -> DXT5 (encode)", "DXT5 -> ARGB 8888 (decode)", GR_FORMAT_DXT5);
}
