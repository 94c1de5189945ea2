// Native block-codec benchmark: quality (PSNR) and speed of the image
// library's DXT1 and DXT5 encoders beside libsquish's range fit and cluster
// fit, all results decoded by the library's decoder, and decoding speed of
// both decoders. Arguments: name:width:height:path of raw RGBA images whose
// sides are multiples of 4.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <squish.h>

#include "engine/gr/img/imgblt.h"

namespace {

// The same pixels in two layouts, one for each library. Code that changes one vector must change
// the other, as Opaque does, or Psnr would compare against pixels that libsquish never received.
struct Image {
    std::string name;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgba;   // R, G, B, A bytes (libsquish's order)
    std::vector<uint32_t> argb;  // the library's ARGB 8888 words
};

// Returns false for a malformed argument, a file that does not open or one that is too short. By
// then the image may be partly filled. Whether the sides are multiples of 4 is left to main.
bool Load(const char* arg, Image* image) {
    char name[64], path[1024];
    unsigned w, h;
    // The widths 63 and 1023 leave room for the terminating zero in each buffer. The name ends at
    // the first colon and the path at the first white space.
    if (std::sscanf(arg, "%63[^:]:%u:%u:%1023s", name, &w, &h, path) != 4)
        return false;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    image->name = name;
    image->w = w;
    image->h = h;
    image->rgba.resize((size_t)w * h * 4);
    const size_t n = std::fread(image->rgba.data(), 1, image->rgba.size(), f);
    std::fclose(f);
    // A longer file passes, and its tail is ignored.
    if (n != image->rgba.size())
        return false;
    image->argb.resize((size_t)w * h);
    for (size_t i = 0; i < image->argb.size(); ++i) {
        const uint8_t* p = &image->rgba[4 * i];
        // The bytes 0x11, 0x22, 0x33, 0xFF become 0xFF112233. The cast makes the shift into bit 31
        // an unsigned one.
        image->argb[i] = (uint32_t)p[3] << 24 | p[0] << 16 | p[1] << 8 | p[2];
    }
    return true;
}

Image Opaque(const Image& in) {
    Image out = in;
    for (size_t i = 0; i < out.argb.size(); ++i) {
        out.rgba[4 * i + 3] = 255;
        out.argb[i] |= 0xFF000000u;
    }
    return out;
}

// Seconds per run of fn, repeated for at least 0.4 s.
template <class Fn>
double Time(Fn&& fn) {
    using Clock = std::chrono::steady_clock;
    // One run outside the measurement warms the caches and lets buffers reach their size.
    fn();
    uint32_t runs = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0;
    // The clock is read after each whole run, so at least one is counted. A run of 0.15 s is
    // repeated 3 times, since 0.30 s is still too short, and 0.45 / 3 gives 0.15.
    do {
        fn();
        ++runs;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 0.4);
    return elapsed / runs;
}

// Both formats store blocks of 4 by 4 pixels, 8 bytes each in DXT1 and 16 in DXT5. A 64 by 32
// image has 16 * 8 = 128 blocks, so 1024 or 2048 bytes.
size_t BlockBytes(const Image& image, uint32_t format) {
    return (size_t)((image.w + 3) / 4) * ((image.h + 3) / 4) * (format == GR_FORMAT_DXT1 ? 8 : 16);
}
// Bytes in one row of blocks, which spans four pixel rows: a width of 64 gives 16 blocks, so 128
// or 256.
uint32_t Pitch(const Image& image, uint32_t format) {
    return (image.w + 3) / 4 * (format == GR_FORMAT_DXT1 ? 8 : 16);
}

std::vector<uint32_t> OurDecode(const Image& image, uint32_t format,
                                const std::vector<uint8_t>& blocks) {
    std::vector<uint32_t> out(image.argb.size());
    // The destination format is named first; RunOurs swaps the two to get the encoder. The
    // destination pitch is per pixel row, the source pitch per row of blocks.
    ImgBltFindConverter(GR_FORMAT_ARGB_8888, format, 0)
        ->Convert(out.data(), nullptr, nullptr, image.w * 4, blocks.data(), nullptr,
                  Pitch(image, format), Coord2u{image.w, image.h});
    return out;
}

// PSNR over red, green and blue (alpha: over alpha alone).
double Psnr(const Image& image, const std::vector<uint32_t>& decoded, bool alpha) {
    double sum = 0;
    uint64_t count = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        // With alpha false the shifts 0, 8 and 16 pass, adding 3 to count for each pixel; with
        // alpha true only 24 passes, adding 1.
        for (uint32_t shift : {0u, 8u, 16u, 24u}) {
            if ((shift == 24) != alpha)
                continue;
            const double d = (double)((image.argb[i] >> shift) & 0xFF) -
                             (double)((decoded[i] >> shift) & 0xFF);
            sum += d * d;
            ++count;
        }
    }
    const double mse = sum / (double)count;
    // A perfect match would divide by zero, so 99 dB stands for it. A mean squared error of 65.025
    // gives 65025 / 65.025 = 1000, which is 30 dB.
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

// PSNR in dB and speeds in megapixels a second. In a result from RunSquish, decodeMps times
// libsquish's decoder although both PSNR values come from OurDecode.
struct Result {
    double colourPsnr, alphaPsnr, encodeMps, decodeMps;
};

Result RunOurs(const Image& image, uint32_t format) {
    std::vector<uint8_t> blocks(BlockBytes(image, format));
    const CImgBltConverter* pack = ImgBltFindConverter(format, GR_FORMAT_ARGB_8888, 0);
    const double mp = (double)image.w * image.h / 1e6;
    const double encode = Time([&] {
        pack->Convert(blocks.data(), nullptr, nullptr, Pitch(image, format), image.argb.data(),
                      nullptr, image.w * 4, Coord2u{image.w, image.h});
    });
    std::vector<uint32_t> decoded;
    // Each timed run includes the converter lookup and the allocation of the result. The last
    // run's pixels stay in decoded for Psnr.
    const double decode = Time([&] { decoded = OurDecode(image, format, blocks); });
    return {Psnr(image, decoded, false), Psnr(image, decoded, true), mp / encode, mp / decode};
}

// libsquish block by block on one thread, as our converters run (its
// whole-image calls would spread over every core).
void SquishCompress(const Image& image, int flags, uint8_t* blocks, size_t blockBytes) {
    uint8_t rgba[64];
    // Each block reads four full rows of four pixels, so sides that are not multiples of 4 would
    // read past the row or the image. main rejects such images before they get here.
    for (uint32_t by = 0; by < image.h; by += 4) {
        for (uint32_t bx = 0; bx < image.w; bx += 4, blocks += blockBytes) {
            for (uint32_t y = 0; y < 4; ++y)
                memcpy(&rgba[16 * y], &image.rgba[((size_t)(by + y) * image.w + bx) * 4], 16);
            squish::Compress(rgba, blocks, flags);
        }
    }
}

// Walks the blocks in the same row order as SquishCompress and scatters each one's four rows back
// into the image. The caller provides w * h * 4 bytes in out.
void SquishDecompress(const Image& image, int flags, const uint8_t* blocks, size_t blockBytes,
                      uint8_t* out) {
    uint8_t rgba[64];
    for (uint32_t by = 0; by < image.h; by += 4) {
        for (uint32_t bx = 0; bx < image.w; bx += 4, blocks += blockBytes) {
            squish::Decompress(rgba, blocks, flags);
            for (uint32_t y = 0; y < 4; ++y)
                memcpy(&out[((size_t)(by + y) * image.w + bx) * 4], &rgba[16 * y], 16);
        }
    }
}

Result RunSquish(const Image& image, uint32_t format, int fit) {
    std::vector<uint8_t> blocks(BlockBytes(image, format));
    const size_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
    // The fit is combined with the block format in one flag word, and the same word goes to the
    // compressor and the decompressor.
    const int flags = (format == GR_FORMAT_DXT1 ? squish::kDxt1 : squish::kDxt5) | fit;
    const double mp = (double)image.w * image.h / 1e6;
    const double encode = Time([&] { SquishCompress(image, flags, blocks.data(), blockBytes); });
    std::vector<uint8_t> rgba(image.rgba.size());
    const double decode =
        Time([&] { SquishDecompress(image, flags, blocks.data(), blockBytes, rgba.data()); });
    // The pixels in rgba serve only the decode timing; the quality is measured on this second
    // decode, so that differences between the encoders are not mixed with differences between
    // decoders.
    const std::vector<uint32_t> decoded = OurDecode(image, format, blocks);
    return {Psnr(image, decoded, false), Psnr(image, decoded, true), mp / encode, mp / decode};
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("Block codec, native -O2. PSNR in dB (every result decoded by our decoder),\n"
                "speeds in megapixels a second (decode: each library's own decoder).\n\n");
    std::printf("%-14s %-4s | %-22s | %-22s | %-22s | %s\n", "image", "fmt",
                "ours psnr enc dec", "squish range psnr enc", "squish cluster psnr enc",
                "ours - range");
    int shortfalls = 0;
    for (int i = 1; i < argc; ++i) {
        Image loaded;
        // The sides are tested only after Load has succeeded and set them. The first bad argument
        // ends the program with status 2, leaving later images unmeasured.
        if (!Load(argv[i], &loaded) || loaded.w % 4 || loaded.h % 4) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        for (uint32_t format : {GR_FORMAT_DXT1, GR_FORMAT_DXT5}) {
            // DXT1 can mark a pixel as transparent and lose its colour, so that format is measured
            // on a copy with full alpha. DXT5 keeps the loaded alpha.
            const Image image = format == GR_FORMAT_DXT1 ? Opaque(loaded) : loaded;
            const Result ours = RunOurs(image, format);
            const Result range = RunSquish(image, format, squish::kColourRangeFit);
            const Result cluster = RunSquish(image, format, squish::kColourClusterFit);
            const double margin = ours.colourPsnr - range.colourPsnr;
            // A PSNR of 34.2 against 34.9 gives -0.7 and counts; exactly -0.5 does not.
            const bool shortfall = margin < -0.5;
            shortfalls += shortfall;
            std::printf("%-14s %-4s | %6.2f %6.1f %7.1f | %6.2f %6.1f (dec %5.1f) | %6.2f %6.2f      "
                        "  | %+5.2f%s\n",
                        image.name.c_str(), format == GR_FORMAT_DXT1 ? "DXT1" : "DXT5",
                        ours.colourPsnr, ours.encodeMps, ours.decodeMps, range.colourPsnr,
                        range.encodeMps, range.decodeMps, cluster.colourPsnr, cluster.encodeMps,
                        margin, shortfall ? "  SHORTFALL: more than 0.5 dB below the range fit" : "");
            if (format == GR_FORMAT_DXT5)
                std::printf("%-14s      | alpha psnr: ours %.2f, squish range %.2f, cluster %.2f\n",
                            "", ours.alphaPsnr, range.alphaPsnr, cluster.alphaPsnr);
        }
    }
    std::printf("\n%d shortfall(s)\n", shortfalls);
    // Shortfalls do not change the exit status, so a script has to read the printed count.
    return 0;
}
