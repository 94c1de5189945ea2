#include "base/rtl/crc.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/cpu.h"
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

// The byte pattern of the generator script (tools/refs/gen_crc_vectors.py).
std::vector<uint8_t> Pattern(uint32_t seed, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    uint32_t x = seed;
    for (uint32_t i = 0; i < length; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = (uint8_t)(x >> 24);
    }
    return bytes;
}

// Every known answer is checked on both paths: the folding path where the
// processor has it, and the table path with it switched off.
class CrcPath : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override { CpuSetDisabledFeatures(GetParam()); }
    void TearDown() override { CpuSetDisabledFeatures(0); }
};

INSTANTIATE_TEST_SUITE_P(Paths, CrcPath, ::testing::Values(0u, CPU_FEATURE_CLMUL),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return std::string(info.param ? "Tables" : "Fastest");
                         });

TEST_P(CrcPath, KnownAnswersOfTexts) {
    EXPECT_EQ(CrcCompute(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CrcCompute(0, nullptr, 0), 0u);
    for (const CrcTextCase& c : CRC_TEXTS)
        EXPECT_EQ(CrcCompute(0, c.text, strlen(c.text)), c.crc) << c.text;
}

TEST_P(CrcPath, KnownAnswersOfPatternsInOneCall) {
    for (const CrcPatternCase& c : CRC_PATTERNS) {
        const std::vector<uint8_t> bytes = Pattern(c.seed, c.length);
        EXPECT_EQ(CrcCompute(0, bytes.data(), bytes.size()), c.crc) << c.length;
    }
}

// Chaining over random splits (most pieces start at odd addresses and end
// inside the 8-byte loop) gives the CRC of the whole.
TEST_P(CrcPath, ChainedOverRandomSplitsEqualsWhole) {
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

// The folding path and the tables agree on every length up to a few
// 64-byte rounds and at every alignment, from any starting CRC.
TEST(Crc, FoldingAndTablesAgreeAtEveryLengthAndAlignment) {
    if (!(CpuGetFeatures() & CPU_FEATURE_CLMUL))
        GTEST_SKIP() << "this processor has no carry-less multiplication";
    const std::vector<uint8_t> bytes = Pattern(77, 600);
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t length = 0; offset + length <= 440; ++length) {
            const uint32_t start = (uint32_t)(length * 0x9E3779B9u);
            const uint32_t fast = CrcCompute(start, bytes.data() + offset, length);
            CpuSetDisabledFeatures(CPU_FEATURE_CLMUL);
            const uint32_t slow = CrcCompute(start, bytes.data() + offset, length);
            CpuSetDisabledFeatures(0);
            ASSERT_EQ(fast, slow) << "offset " << offset << " length " << length;
        }
    }
}

TEST(Crc, NullDataWithBytesAsserts) {
    EXPECT_ASSERTS(CrcCompute(0, nullptr, 1), "data || !bytes");
}

}  // namespace
