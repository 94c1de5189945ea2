#include "base/rtl/crc.h"

#include <cstring>
#include <random>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

struct CrcTextCase {
    const char* text;
    uint32_t crc;
};

struct CrcPatternCase {
    uint32_t seed;
    uint32_t length;
    uint32_t crc;
};

#include "base/rtl/crc_test_table.inc"

// The byte pattern of the generator script (tools/gen_crc_vectors.py).
std::vector<uint8_t> Pattern(uint32_t seed, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    uint32_t x = seed;
    for (uint32_t i = 0; i < length; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = (uint8_t)(x >> 24);
    }
    return bytes;
}

TEST(Crc, KnownAnswersOfTexts) {
    EXPECT_EQ(CrcCompute(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CrcCompute(0, nullptr, 0), 0u);
    for (const CrcTextCase& c : CRC_TEXTS)
        EXPECT_EQ(CrcCompute(0, c.text, strlen(c.text)), c.crc) << c.text;
}

TEST(Crc, KnownAnswersOfPatternsInOneCall) {
    for (const CrcPatternCase& c : CRC_PATTERNS) {
        const std::vector<uint8_t> bytes = Pattern(c.seed, c.length);
        EXPECT_EQ(CrcCompute(0, bytes.data(), bytes.size()), c.crc) << c.length;
    }
}

// Chaining over random splits (most pieces start at odd addresses and end
// inside the 8-byte loop) gives the CRC of the whole.
TEST(Crc, ChainedOverRandomSplitsEqualsWhole) {
    std::mt19937 random(20261213);
    for (const CrcPatternCase& c : CRC_PATTERNS) {
        const std::vector<uint8_t> bytes = Pattern(c.seed, c.length);
        for (int round = 0; round < 20; ++round) {
            uint32_t crc = 0;
            size_t at = 0;
            const uint32_t maxPiece = round % 2 ? 13 : 1 + c.length / 3;
            while (at < bytes.size()) {
                size_t piece = random() % (maxPiece + 1);  // 0 included: an empty piece changes nothing
                if (piece > bytes.size() - at)
                    piece = bytes.size() - at;
                crc = CrcCompute(crc, bytes.data() + at, piece);
                at += piece;
            }
            ASSERT_EQ(crc, c.crc) << "length " << c.length << " round " << round;
        }
    }
}

TEST(Crc, NullDataWithBytesAsserts) {
    EXPECT_ASSERTS(CrcCompute(0, nullptr, 1), "data || !bytes");
}

}  // namespace
