// The terrain data codecs on hand-built streams: the Huffman table reader
// and decoder, the height blocks, and the shadow run-length code.
#include <cstring>
#include <vector>

#include "engine/map/terrain/terrain_int.h"
#include "testsupport/vh_test.h"

namespace {

// Bits most significant first, padded with zeros to whole bytes.
class Bits {
public:
    Bits& Put(uint32_t value, uint32_t count) {
        for (uint32_t i = count; i-- > 0;)
            m_bits.push_back((value >> i) & 1);
        return *this;
    }
    Bits& Align() {
        while (m_bits.size() % 8)
            m_bits.push_back(0);
        return *this;
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out((m_bits.size() + 7) / 8);
        for (size_t i = 0; i < m_bits.size(); ++i)
            out[i / 8] |= (uint8_t)(m_bits[i] << (7 - i % 8));
        return out;
    }

private:
    std::vector<uint8_t> m_bits;
};

// A Huffman table: W, the 18 counts, the symbols in canonical order.
void PutTable(Bits* bits, uint32_t countBits, const std::vector<uint32_t>& counts,
              const std::vector<uint32_t>& symbols) {
    bits->Put(countBits - 1, 8);
    for (uint32_t length = 1; length <= 18; ++length)
        bits->Put(length <= counts.size() ? counts[length - 1] : 0, countBits);
    for (uint32_t s : symbols)
        bits->Put(s, 10);
}

// Chunk parameters, then the table.
void PutChunkHead(Bits* bits, int32_t base1, uint32_t width1, int32_t base2, uint32_t width2) {
    bits->Put((uint32_t)base1 & 0xFFFF, 16).Put(width1 - 1, 4).Put((uint32_t)base2 & 0xFFFF, 16).Put(width2 - 1, 4);
    bits->Align();
}

std::vector<float> Decode(const std::vector<uint8_t>& data, TerrainDims dims, bool* ok, size_t* consumed = nullptr) {
    std::vector<uint8_t> out((size_t)dims.x * dims.y * 4);
    const uint8_t* cursor = data.data();
    *ok = TerrainDecodeHeights(dims, &cursor, data.data() + data.size(), out.data());
    if (consumed)
        *consumed = (size_t)(cursor - data.data());
    std::vector<float> heights(out.size() / 4);
    memcpy(heights.data(), out.data(), out.size());
    return heights;
}

// Sample (row j, column k) of block (bx, by) of chunk 0.
float Sample(const std::vector<float>& h, uint32_t bx, uint32_t by, uint32_t j, uint32_t k) {
    return h[(4 * by + j) * 32 + 4 * bx + k];
}

// One chunk whose 64 blocks take A[0] = base1 + first[b] and fifteen
// coefficients given as symbol codes (code, length) per block.
struct Coded {
    uint32_t code, length;
};

TEST(TerrainHeightCodec, FifteenZeroCoefficientsGiveSixteenEqualSamples) {
    Bits bits;
    PutChunkHead(&bits, 1000, 4, 0, 1);
    PutTable(&bits, 1, {1}, {512});  // symbol 512 (coefficient 0) is code 0
    for (uint32_t b = 0; b < 64; ++b) {
        bits.Put(b % 16, 4);
        bits.Put(0, 15);
    }
    bool ok;
    size_t consumed;
    const std::vector<uint8_t> data = bits.Align().Bytes();
    const std::vector<float> h = Decode(data, {32, 32}, &ok, &consumed);
    ASSERT_TRUE(ok);
    EXPECT_EQ(consumed, data.size());
    for (uint32_t b = 0; b < 64; ++b)
        for (uint32_t j = 0; j < 4; ++j)
            for (uint32_t k = 0; k < 4; ++k)
                ASSERT_EQ(Sample(h, b % 8, b / 8, j, k), 1000.0f + b % 16) << b;
}

TEST(TerrainHeightCodec, FirstColumnCoefficientSplitsTopAndBottomRows) {
    Bits bits;
    PutChunkHead(&bits, 100, 1, 0, 1);
    PutTable(&bits, 1, {1, 1}, {512, 522});  // 0 -> "0", 10 -> "10"
    for (uint32_t b = 0; b < 64; ++b) {
        bits.Put(0, 1);  // A[0] = 100
        for (int i = 1; i < 16; ++i) {
            if (b == 9 && i == 4)
                bits.Put(2, 2);
            else
                bits.Put(0, 1);
        }
    }
    bool ok;
    const std::vector<float> h = Decode(bits.Align().Bytes(), {32, 32}, &ok);
    ASSERT_TRUE(ok);
    const float rows[4] = {90, 90, 110, 110};
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(Sample(h, 1, 1, j, k), rows[j]);
            EXPECT_EQ(Sample(h, 0, 0, j, k), 100.0f);
        }
}

// The escape takes base2 plus width2 raw bits: -3000 + 0 .. 4095. With A[1]
// = e alone, sample (0, 0) is -e and sample (0, 3) is e.
TEST(TerrainHeightCodec, EscapeSpansBasePlusWidth) {
    const uint32_t raws[] = {0, 1, 2048, 3000, 4094, 4095};
    Bits bits;
    PutChunkHead(&bits, 0, 1, -3000, 12);
    PutTable(&bits, 1, {1, 1}, {512, 1023});  // 0 -> "0", escape -> "10"
    for (uint32_t b = 0; b < 64; ++b) {
        bits.Put(0, 1);
        bits.Put(2, 2).Put(raws[b % 6], 12);  // A[1]
        bits.Put(0, 14);
    }
    bool ok;
    const std::vector<float> h = Decode(bits.Align().Bytes(), {32, 32}, &ok);
    ASSERT_TRUE(ok);
    for (uint32_t b = 0; b < 64; ++b) {
        const float e = -3000.0f + (float)raws[b % 6];
        EXPECT_EQ(Sample(h, b % 8, b / 8, 0, 0), -e);
        EXPECT_EQ(Sample(h, b % 8, b / 8, 0, 3), e);
    }
    EXPECT_EQ(Sample(h, 0, 0, 0, 3), -3000.0f);
    EXPECT_EQ(Sample(h, 5, 0, 0, 3), 1095.0f);
}

// One-bit counts allow a single code per length: codes 0, 10, 110, ... up to
// ten bits, so that both the 8-bit table and the bit-by-bit walk decode.
TEST(TerrainHuffman, OneBitCountsGiveOneCodePerLength) {
    std::vector<uint32_t> counts(10, 1), symbols;
    for (uint32_t i = 0; i < 10; ++i)
        symbols.push_back(100 + 37 * i);
    Bits bits;
    PutTable(&bits, 1, counts, symbols);
    const uint32_t order[] = {9, 0, 8, 3, 7, 1, 6, 2, 5, 4, 9, 9};
    for (uint32_t i : order) {
        // Length i + 1: i ones then a zero, except the last, all ones.
        const uint32_t length = i + 1;
        const uint32_t code = i == 9 ? (1u << 10) - 2 : ((1u << length) - 2);
        bits.Put(code, length);
    }
    const std::vector<uint8_t> data = bits.Align().Bytes();
    TerrainBitStore store;
    TerrainBitStoreInit(&store, data.data(), data.data() + data.size());
    TerrainHuffman huffman;
    TerrainHuffmanInit(&huffman, 1024, 18);
    ASSERT_TRUE(TerrainHuffmanReadTable(&huffman, &store));
    EXPECT_EQ(huffman.total, 10u);
    TerrainHuffmanBuildDecoder(&huffman);
    for (uint32_t i : order)
        EXPECT_EQ(TerrainHuffmanDecode(&huffman, &store), symbols[i]) << i;
    TerrainHuffmanRelease(&huffman);
}

// Tables that are no prefix code, or that list more symbols than exist, are
// refused before anything is built from them.
TEST(TerrainHuffman, TablesThatAreNoPrefixCodeAreRefused) {
    struct Case {
        const char* name;
        uint32_t countBits;
        std::vector<uint32_t> counts;
        bool accepted;
    };
    const Case cases[] = {
        {"three codes of length 1", 2, {3}, false},
        {"two of length 1 and one of 2", 2, {2, 1}, false},
        {"full code of lengths 1, 2, 2", 2, {1, 2}, true},
        {"1025 symbols", 11, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1025}, false},
        {"1024 codes of length 10", 11, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1024}, true},
        {"a count field of 32 bits", 32, {1}, false},
        {"one code too many at 18", 10, {0, 0, 0, 0, 0, 0, 0, 0, 511, 0, 0, 0, 0, 0, 0, 0, 0, 513}, false},
        {"full code at 9 and 18", 10, {0, 0, 0, 0, 0, 0, 0, 0, 511, 0, 0, 0, 0, 0, 0, 0, 0, 512}, true},
        {"incomplete code", 4, {0, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bits bits;
        uint32_t total = 0;
        for (uint32_t n : c.counts)
            total += n;
        if (c.countBits > 31) {
            bits.Put(c.countBits - 1, 8).Put(0, 31).Put(0, 31);
        } else {
            std::vector<uint32_t> symbols;
            for (uint32_t i = 0; i < total && i < 2048; ++i)
                symbols.push_back(i % 1024);
            PutTable(&bits, c.countBits, c.counts, symbols);
        }
        bits.Put(0, 32);
        const std::vector<uint8_t> data = bits.Align().Bytes();
        TerrainBitStore store;
        TerrainBitStoreInit(&store, data.data(), data.data() + data.size());
        TerrainHuffman huffman;
        TerrainHuffmanInit(&huffman, 1024, 18);
        EXPECT_EQ(TerrainHuffmanReadTable(&huffman, &store), c.accepted);
        TerrainHuffmanRelease(&huffman);
    }
}

// A whole height stream with an over-subscribed table fails, and so do
// streams that end inside a table's counts or a block.
TEST(TerrainHeightCodec, CutAndOversubscribedStreamsFail) {
    Bits good;
    PutChunkHead(&good, 0, 1, 0, 1);
    PutTable(&good, 1, {1}, {512});
    for (uint32_t b = 0; b < 64; ++b)
        good.Put(0, 16);
    const std::vector<uint8_t> whole = good.Align().Bytes();
    bool ok;
    Decode(whole, {32, 32}, &ok);
    EXPECT_TRUE(ok);
    // The table's counts end at bit 40 + 8 + 18 = 66: a stream cut there
    // has no symbols.
    for (size_t cut : {size_t(0), size_t(5), size_t(8), whole.size() - 2}) {
        SCOPED_TRACE(cut);
        Decode(std::vector<uint8_t>(whole.begin(), whole.begin() + cut), {32, 32}, &ok);
        EXPECT_FALSE(ok);
    }
    Bits over;
    PutChunkHead(&over, 0, 1, 0, 1);
    PutTable(&over, 2, {3}, {512, 513, 514});
    for (uint32_t b = 0; b < 64; ++b)
        over.Put(0, 16);
    Decode(over.Align().Bytes(), {32, 32}, &ok);
    EXPECT_FALSE(ok);
}

// Chunks end on a byte boundary: the second chunk's parameters start at the
// next whole byte.
TEST(TerrainHeightCodec, ChunksStartOnWholeBytes) {
    Bits bits;
    for (int32_t base : {7, -9}) {
        PutChunkHead(&bits, base, 1, 0, 1);
        PutTable(&bits, 1, {1}, {512});
        for (uint32_t b = 0; b < 64; ++b)
            bits.Put(0, 16);
        bits.Put(0, 0).Align();
    }
    bool ok;
    const std::vector<float> h = Decode(bits.Bytes(), {64, 32}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(h[0], 7.0f);
    EXPECT_EQ(h[1024], -9.0f);
    EXPECT_EQ(h[2047], -9.0f);
}

// ---------------------------------------------------------------------------
// Shadows.

std::vector<uint8_t> Row(std::vector<uint8_t> runs, size_t rows) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < rows; ++i)
        out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

bool DecodeImage(const std::vector<uint8_t>& code, std::vector<uint8_t>* image) {
    image->assign(TERRAIN_SHADOW_IMAGE_BYTES, 0xA5);
    return TerrainShadowDecode((uint32_t)code.size(), code.data(), image->data(), TERRAIN_SHADOW_BITS,
                               TERRAIN_SHADOW_STRIDE, TERRAIN_SHADOW_BITS);
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& image, uint32_t limit, bool* ok) {
    std::vector<uint8_t> out(limit + 16, 0xEE);
    uint32_t bytes = 0;
    *ok = TerrainShadowEncode(image.data(), TERRAIN_SHADOW_BITS, TERRAIN_SHADOW_STRIDE, TERRAIN_SHADOW_BITS, limit,
                              out.data(), &bytes);
    for (size_t i = limit; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE) << "written past the limit at " << i;
    out.resize(bytes < limit ? bytes : limit);
    return out;
}

TEST(TerrainShadowCodec, RunsAndTheirBytes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> row;  // one row's code
        uint32_t firstOnes;        // ones start at this bit ...
        uint32_t ones;             // ... and run this long
    };
    const Case cases[] = {
        {"all ones", {0, 255, 18}, 0, 272},
        {"all zeros", {255, 18}, 0, 0},
        {"254 zeros then ones", {254, 18}, 254, 18},
        {"255 zeros then ones", {255, 1, 17}, 255, 17},
        {"ones in the middle", {100, 72, 100}, 100, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image(TERRAIN_SHADOW_IMAGE_BYTES, 0);
        for (uint32_t r = 0; r < TERRAIN_SHADOW_BITS; ++r)
            for (uint32_t i = c.firstOnes; i < c.firstOnes + c.ones; ++i)
                image[r * TERRAIN_SHADOW_STRIDE + i / 8] |= (uint8_t)(0x80 >> (i % 8));
        bool ok;
        EXPECT_EQ(Encode(image, 4096, &ok), Row(c.row, TERRAIN_SHADOW_BITS));
        EXPECT_TRUE(ok);
        std::vector<uint8_t> decoded;
        ASSERT_TRUE(DecodeImage(Row(c.row, TERRAIN_SHADOW_BITS), &decoded));
        EXPECT_EQ(decoded, image);
    }
}

TEST(TerrainShadowCodec, BrokenCodesFail) {
    std::vector<uint8_t> image;
    // A run past the row's end, in the first row and in a later one.
    EXPECT_FALSE(DecodeImage({200, 100}, &image));
    std::vector<uint8_t> late = Row({255, 18}, 5);
    late.insert(late.end(), {200, 100});
    EXPECT_FALSE(DecodeImage(late, &image));
    // Sources that end inside a row.
    EXPECT_FALSE(DecodeImage({}, &image));
    EXPECT_FALSE(DecodeImage({255}, &image));
    std::vector<uint8_t> cut = Row({255, 18}, TERRAIN_SHADOW_BITS);
    cut.pop_back();
    EXPECT_FALSE(DecodeImage(cut, &image));
}

TEST(TerrainShadowCodec, ZeroMidRowOnlyToggles) {
    // 10 zeros, an empty run of ones, 20 more zeros, then 242 ones.
    std::vector<uint8_t> image;
    ASSERT_TRUE(DecodeImage(Row({10, 0, 20, 242}, TERRAIN_SHADOW_BITS), &image));
    for (uint32_t r : {0u, 271u}) {
        const uint8_t* row = image.data() + r * TERRAIN_SHADOW_STRIDE;
        EXPECT_EQ(row[0], 0);
        EXPECT_EQ(row[3], 0x03);  // bits 30, 31 are ones
        EXPECT_EQ(row[33], 0xFF);
    }
}

// The encoder reports a code that does not fit instead of cutting it off.
TEST(TerrainShadowCodec, EncodePastItsLimitFails) {
    std::vector<uint8_t> image(TERRAIN_SHADOW_IMAGE_BYTES, 0);
    bool ok;
    EXPECT_EQ(Encode(image, 544, &ok).size(), 544u);
    EXPECT_TRUE(ok);
    uint32_t bytes = 0;
    std::vector<uint8_t> out(600, 0xEE);
    EXPECT_FALSE(TerrainShadowEncode(image.data(), TERRAIN_SHADOW_BITS, TERRAIN_SHADOW_STRIDE, TERRAIN_SHADOW_BITS,
                                     543, out.data(), &bytes));
    EXPECT_EQ(bytes, 544u);
    EXPECT_EQ(out[543], 0xEE);
    // Alternating bits take one byte per bit.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = 0x55;
    Encode(image, 1000, &ok);
    EXPECT_FALSE(ok);
}

}  // namespace
