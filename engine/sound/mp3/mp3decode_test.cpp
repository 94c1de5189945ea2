// The decoder's tables and steps one at a time: the Huffman tables as
// complete prefix codes that decode every code back, and the bit reader's
// limit.
#include "engine/sound/mp3/mp3_int.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

// Writes bits MSB first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    void Put(uint32_t value, uint32_t count) {
        for (int i = (int)count - 1; i >= 0; --i) {
            if (bits % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= (uint8_t)(0x80 >> (bits % 8));
            ++bits;
        }
    }
};

TEST(Mp3Huffman, EveryTableIsACompletePrefixCodeAndDecodesBack) {
    Mp3Startup();
    static const uint32_t sizes[34] = {0, 4, 9, 9, 0, 16, 16, 36, 36, 36, 64, 64, 64, 256, 0, 256,
                                       256, 256, 256, 256, 256, 256, 256, 256,
                                       256, 256, 256, 256, 256, 256, 256, 256, 16, 16};
    for (uint32_t t = 0; t < 34; ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        uint32_t count;
        const Mp3HuffCode* codes = IMp3HuffCodes(t, &count);
        ASSERT_EQ(count, sizes[t]);
        if (!count) {
            EXPECT_EQ(codes, nullptr);
            continue;
        }
        // Kraft sum exactly 1 (in units of 2^-32), and no code a prefix of
        // another: together a complete prefix code.
        uint64_t kraft = 0;
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_GE(codes[i].length, 1);
            ASSERT_LE(codes[i].length, 19);
            ASSERT_EQ(codes[i].code >> codes[i].length, 0) << i;
            kraft += 1ull << (32 - codes[i].length);
        }
        EXPECT_EQ(kraft, 1ull << 32);
        for (uint32_t i = 0; i < count; ++i) {
            for (uint32_t j = 0; j < count; ++j) {
                if (i == j || codes[j].length < codes[i].length)
                    continue;
                const uint32_t prefix = codes[j].code >> (codes[j].length - codes[i].length);
                EXPECT_NE(prefix, codes[i].code) << i << " is a prefix of " << j;
            }
        }
        // Every (x, y) of the table's square appears once.
        std::vector<int> seen(256, 0);
        for (uint32_t i = 0; i < count; ++i)
            ++seen[t >= 32 ? codes[i].x : codes[i].x * 16 + codes[i].y];
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(seen[t >= 32 ? codes[i].x : codes[i].x * 16 + codes[i].y], 1);
        // All codes in a row decode back with their lengths.
        BitWriter w;
        for (uint32_t i = 0; i < count; ++i)
            w.Put(codes[i].code, codes[i].length);
        w.bytes.resize(w.bytes.size() + MP3_RESERVOIR_PAD, 0);
        Mp3Bits bits = {w.bytes.data(), 0, w.bits};
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t x;
            uint32_t y;
            const uint32_t before = bits.pos;
            IMp3HuffDecode(&bits, t, &x, &y);
            ASSERT_EQ(bits.pos - before, codes[i].length) << i;
            ASSERT_EQ(x, codes[i].x) << i;
            ASSERT_EQ(y, codes[i].y) << i;
        }
        EXPECT_EQ(bits.pos, w.bits);
    }
    // Linbits of the tables that share codes.
    static const uint32_t linbits[34] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13, 0, 0};
    for (uint32_t t = 0; t < 34; ++t)
        EXPECT_EQ(IMp3HuffLinbits(t), linbits[t]) << t;
}

TEST(Mp3Bits, ReadsStopAtTheLimit) {
    Mp3Startup();
    std::vector<uint8_t> data(8 + MP3_RESERVOIR_PAD, 0xFF);
    for (size_t i = 2; i < data.size(); ++i)
        data[i] = 0;  // valid bytes 0..1 only; the rest is the zero pad
    Mp3Bits bits = {data.data(), 0, 12};
    EXPECT_EQ(IMp3GetBits(&bits, 8), 0xFFu);
    EXPECT_EQ(IMp3GetBits(&bits, 8), 0xF0u);  // 4 bits beyond the limit read as zeros
    EXPECT_EQ(bits.pos, 12u);
    EXPECT_EQ(IMp3GetBits(&bits, 13), 0u);
    EXPECT_EQ(bits.pos, 12u);
    // A Huffman code at the limit reads zeros and stays there.
    uint32_t x;
    uint32_t y;
    IMp3HuffDecode(&bits, 24, &x, &y);
    EXPECT_EQ(bits.pos, 12u);
}

}  // namespace

namespace {

struct Mp3StereoInput {
    const char* name;
    uint8_t lsf;
    uint8_t rateIndex;
    uint8_t kind;      // 0 long, 1 short, 2 mixed
    uint8_t ms;
    uint8_t isScale;
    uint32_t seed;
    uint8_t hasLongZero;
    uint8_t sf[40];     // the right channel's intensity positions
    uint8_t sfMax[40];  // the largest value of each position's field
};
struct Mp3StereoCase {
    const Mp3StereoInput* in;
    const float (*out)[576];
    const float* reorder;
    uint32_t zeroLine;
    uint32_t zeroBand[3];
};
#include "engine/sound/mp3/mp3stereo_vectors.inc"

// The generator of tools/refs/gen_mp3_stereo_vectors.py.
struct Lcg {
    uint32_t state;
    float Next() {
        state = state * 1103515245u + 12345u;
        return (float)((double)((state >> 16) & 0x7FFF) / 32768.0 - 0.5);
    }
};

// Intensity stereo (MPEG-1 ratios and both scales of the lower sampling
// frequencies, illegal positions, mid/side beside it), short-block
// reordering of short and mixed blocks and the alias rule, against the
// Python transcription of the standards' formulas.
TEST(Mp3Steps, StereoReorderAndAliasMatchTheTranscription) {
    Mp3Startup();
    for (const Mp3StereoCase& c : s_mp3StereoCases) {
        const Mp3StereoInput& in = *c.in;
        SCOPED_TRACE(in.name);
        auto mp = std::make_unique<Mp3Stream>();
        mp->header.lsf = in.lsf;
        mp->header.rateIndex = in.rateIndex;
        mp->header.mode = 1;
        mp->header.modeExt = (uint8_t)(1 | (in.ms ? 2 : 0));
        mp->header.channels = 2;
        for (uint32_t ch = 0; ch < 2; ++ch) {
            Mp3GranuleInfo& gi = mp->side.gr[0][ch];
            gi.windowSwitching = in.kind != 0;
            gi.blockType = in.kind ? 2 : 0;
            gi.mixedBlock = in.kind == 2;
            mp->nonZero[ch] = 576;
        }
        memcpy(mp->scalefac[0][1], in.sf, 40);
        memcpy(mp->scalefacMax[1], in.sfMax, 40);
        mp->intensityScale = in.isScale;
        Lcg rnd = {in.seed};
        for (uint32_t i = 0; i < 576; ++i)
            mp->xr[0][i] = rnd.Next();
        for (uint32_t i = 0; i < 576; ++i)
            mp->xr[1][i] = rnd.Next();
        const Mp3BandTable& bands = IMp3Bands(IMp3RateOf(mp->header));
        if (in.kind == 0 || in.hasLongZero) {
            for (uint32_t i = c.zeroLine; i < 576; ++i)
                mp->xr[1][i] = 0.0f;
        }
        if (in.kind) {
            const uint32_t first = in.kind == 2 ? 3 : 0;
            for (uint32_t w = 0; w < 3; ++w) {
                for (uint32_t sfb = c.zeroBand[w] > first ? c.zeroBand[w] : first; sfb < 13; ++sfb) {
                    const uint32_t start = bands.shortBands[sfb];
                    const uint32_t width = bands.shortBands[sfb + 1] - start;
                    for (uint32_t k = 0; k < width; ++k)
                        mp->xr[1][start * 3 + w * width + k] = 0.0f;
                }
            }
        }
        IMp3Stereo(mp.get(), 0);
        for (uint32_t ch = 0; ch < 2; ++ch) {
            for (uint32_t i = 0; i < 576; ++i)
                ASSERT_NEAR(mp->xr[ch][i], c.out[ch][i], 2e-6) << "channel " << ch << " line " << i;
        }
        IMp3Reorder(mp.get(), 0, 0);
        IMp3Alias(mp.get(), 0, 0, 32);
        for (uint32_t i = 0; i < 576; ++i)
            ASSERT_NEAR(mp->xr[0][i], c.reorder[i], 2e-6) << "line " << i;
    }
}

}  // namespace
