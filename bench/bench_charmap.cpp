// The explored map: decoding the band records of a 1024 x 1152-block world
// (its bits zeroed, then the runs written) beside a memset of the same bit
// array, in MB of bits per second; the decoded bits must equal the image the
// records were made from.
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench.h"
#include "game/char/charsrv.h"

namespace {

constexpr uint32_t X = 1024;
constexpr uint32_t Y = 1152;
// One bit per block: 1024 / 32 = 32 words a row, times 1152 rows, makes 36,864 words or 147,456
// bytes.
constexpr uint32_t WORDS = X / 32 * Y;

// A block's bit index is x + y * X, counted from the lowest bit of each word.
bool GetBit(const std::vector<uint32_t>& words, uint32_t bit) {
    return (words[bit / 32] >> (bit % 32)) & 1;
}

// An explored world: scattered rectangles of explored blocks and a noisy
// coast line.
std::vector<uint32_t> MakeImage() {
    std::vector<uint32_t> words(WORDS, 0);
    uint32_t seed = 12345;
    // The low bits of such a generator repeat after a few steps, so the lowest eight are dropped
    // before the callers take remainders or test a single bit.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int r = 0; r < 300; ++r) {
        const uint32_t x0 = next() % X, y0 = next() % Y;
        const uint32_t w = 1 + next() % 120, h = 1 + next() % 120;
        for (uint32_t y = y0; y < y0 + h && y < Y; ++y)
            for (uint32_t x = x0; x < x0 + w && x < X; ++x)
                words[(x + y * X) / 32] |= 1u << ((x + y * X) % 32);
    }
    // In each row, eight blocks from a column between 400 and 415 are flipped at random, which
    // breaks the row into very short runs. The last column touched is 422, well inside X.
    for (uint32_t y = 0; y < Y; ++y) {
        const uint32_t edge = 400 + next() % 16;
        for (uint32_t x = edge; x < edge + 8; ++x)
            if (next() & 1)
                words[(x + y * X) / 32] ^= 1u << ((x + y * X) % 32);
    }
    return words;
}

// Writes a length as bytes of 255 followed by a remainder below 255. The remainder is written even
// when zero, since it ends the number: 600 becomes 255, 255, 90 and 255 becomes 255, 0.
void PutRun(std::vector<uint8_t>* out, uint32_t length) {
    while (length >= 255) {
        out->push_back(255);
        length -= 255;
    }
    out->push_back(static_cast<uint8_t>(length));
}

// Makes one record per 16 rows: a two-byte little-endian body size, then alternating runs that
// start with clear bits. The first run may be empty and is stored as it is; later runs hold at
// least one bit and are stored less one. A band that opens with three set bits and then a clear
// one starts 0, 2.
std::vector<uint8_t> Encode(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> image;
    for (uint32_t band = 0; band < Y / 16; ++band) {
        std::vector<uint8_t> body;
        const uint32_t first = band * 16 * X;
        bool value = false;
        uint32_t run = 0;
        bool firstRun = true;
        for (uint32_t bit = first; bit < first + 16 * X; ++bit) {
            if (GetBit(words, bit) != value) {
                PutRun(&body, firstRun ? run : run - 1);
                firstRun = false;
                value = !value;
                run = 0;
            }
            ++run;
        }
        // No change of value closes the last run, so it is written here. A band with no set bit is
        // a single run of 16,384: 64 bytes of 255, then 64.
        PutRun(&body, firstRun ? run : run - 1);
        // Two bytes suffice for the size: even if every bit differed from the one before, the body
        // would be at most 16,385 bytes.
        image.push_back(static_cast<uint8_t>(body.size()));
        image.push_back(static_cast<uint8_t>(body.size() >> 8));
        image.insert(image.end(), body.begin(), body.end());
    }
    return image;
}

}  // namespace

BENCH(charmap) {
    const std::vector<uint32_t> expected = MakeImage();
    const std::vector<uint8_t> image = Encode(expected);
    std::vector<uint32_t> decoded(WORDS);
    std::vector<uint32_t> cleared(WORDS);
    BenchCompare(
        "explored map: band records of 1024 x 1152 blocks decoded",
        "memset of the same bit array", BenchRate("MB/s", WORDS * 4.0 / 1e6),
        [&] {
            memset(decoded.data(), 0, WORDS * 4);
            CharMapDecodeBands(image.data(), static_cast<uint32_t>(image.size()), X, Y,
                               decoded.data());
            BenchKeep(decoded[WORDS / 2]);
        },
        [&] {
            memset(cleared.data(), 0, WORDS * 4);
            BenchKeep(cleared[WORDS / 2]);
        },
        [&] { return decoded == expected; });
}
