/*
 * Tests the purchase-data encryption from its parts up to the whole: the mask generator, the block
 * layout before masking, then complete encryptions against known ciphertexts. Encryption is random
 * by design, so the known-answer test installs a fixed seed through the test hook, and the fixture
 * puts the real source back after each test. The remaining tests cover refused lengths, what
 * reaches the log, fatal caller mistakes and wiping.
 */
#include "net/services/qloencrypt.h"

#include <cstring>
#include <string>
#include <vector>

#include "net/services/qloencrypt_int.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct MaskCase {
    const char* seed;
    unsigned bytes;
    const char* mask;
};

struct QloCase {
    const char* first;   // UTF-16 code units, 4 hex digits each
    const char* second;
    const char* seed;
    const char* cipher;  // most significant byte first
};

#include "net/services/qloencrypt_vectors.inc"

// Takes two digits at a time and stops at the terminator; a lone last digit is dropped.
Bytes FromHex(const char* hex) {
    Bytes out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back((uint8_t)std::stoul(std::string(hex + i, 2), nullptr, 16));
    return out;
}

// Turns each group of four digits into one code unit, so "00410042" gives "AB". The digits must
// come in whole groups, because only the first of each group is tested for the end.
std::wstring Units(const char* hex) {
    std::wstring out;
    for (size_t i = 0; hex[i]; i += 4)
        out.push_back((wchar_t)std::stoul(std::string(hex + i, 4), nullptr, 16));
    return out;
}

// The seed the next encryption takes.
Bytes s_nextSeed;

// On a length mismatch ASSERT_EQ returns from this function before the copy, so memcpy never reads
// past the stored seed.
void FixedSeed(uint8_t* seed, unsigned bytes) {
    ASSERT_EQ(bytes, s_nextSeed.size());
    memcpy(seed, s_nextSeed.data(), bytes);
}

class QloTest : public ::testing::Test {
protected:
    void TearDown() override { QloSetTestHooks(nullptr); }
    // The hook is a plain function pointer and cannot carry data, so the seed travels through
    // s_nextSeed.
    void UseSeed(const Bytes& seed) {
        s_nextSeed = seed;
        static const QloTestHooks s_hooks = {FixedSeed};
        QloSetTestHooks(&s_hooks);
    }
};

TEST_F(QloTest, MaskGenerationMatchesMgf1) {
    for (const MaskCase& c : s_maskCases) {
        const Bytes seed = FromHex(c.seed);
        // XOR over zeros leaves the mask itself, which can then be compared directly.
        Bytes target(c.bytes, 0);
        QloMaskGen(seed.data(), (unsigned)seed.size(), target.data(), c.bytes);
        EXPECT_EQ(target, FromHex(c.mask)) << c.seed;
        // A second pass XORs the same mask away again.
        QloMaskGen(seed.data(), (unsigned)seed.size(), target.data(), c.bytes);
        EXPECT_EQ(target, Bytes(c.bytes, 0));
    }
}

// The known answers were made, and are decrypted again, by an RFC 8017
// encoder and decoder of their own with the test key's private half.
TEST_F(QloTest, KnownAnswersUnderTheTestKey) {
    bool sawLeadingZero = false;
    for (const QloCase& c : s_qloCases) {
        UseSeed(FromHex(c.seed));
        const std::wstring first = Units(c.first);
        const std::wstring second = Units(c.second);
        uint8_t block[QLO_BLOCK_BYTES + 1];
        // A guard byte just past the block shows whether the encryption writes beyond
        // QLO_BLOCK_BYTES.
        block[QLO_BLOCK_BYTES] = 0xCC;
        EXPECT_EQ(QloEncrypt(QLO_BLOCK_BYTES, block, first.c_str(), second.c_str()),
                  QLO_BLOCK_BYTES);
        EXPECT_EQ(Bytes(block, block + QLO_BLOCK_BYTES), FromHex(c.cipher)) << c.first;
        EXPECT_EQ(block[QLO_BLOCK_BYTES], 0xCC);
        sawLeadingZero |= block[0] == 0;
    }
    // One ciphertext is below 2^2040 and keeps its leading zero byte.
    EXPECT_TRUE(sawLeadingZero);
}

TEST_F(QloTest, BlockLayoutOfAThreeByteMessage) {
    const uint8_t m[] = {'A', ':', 'B'};
    uint8_t em[QLO_BLOCK_BYTES];
    // Filling with a non-zero value first proves that the zeros checked below were written by the
    // call.
    memset(em, 0xEE, sizeof(em));
    IQloBuildBlock(em, m, sizeof(m));
    const Bytes emptyLabelHash = FromHex("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(em[0], 0);
    for (unsigned i = 1; i <= 20; ++i)
        EXPECT_EQ(em[i], 0) << i;
    EXPECT_EQ(Bytes(em + 21, em + 41), emptyLabelHash);
    // With 3 message bytes the 0x01 marker sits at 256 - 1 - 3 = 252, so the zero padding runs
    // from 41 to 251.
    for (unsigned i = 41; i <= 251; ++i)
        EXPECT_EQ(em[i], 0) << i;
    EXPECT_EQ(em[252], 0x01);
    EXPECT_EQ(Bytes(em + 253, em + 256), Bytes(m, m + 3));

    // The longest message leaves no zero byte between the hash and 0x01.
    const Bytes longest(QLO_MAX_MESSAGE_BYTES, 'x');
    // At 214 bytes the marker moves to 255 - 214 = 41, directly after the label hash.
    IQloBuildBlock(em, longest.data(), (unsigned)longest.size());
    EXPECT_EQ(em[41], 0x01);
    EXPECT_EQ(Bytes(em + 42, em + 256), longest);
}

// No seed is fixed here, so both calls draw from the real random source.
TEST_F(QloTest, EncryptionsOfOneTextDiffer) {
    uint8_t a[QLO_BLOCK_BYTES];
    uint8_t b[QLO_BLOCK_BYTES];
    ASSERT_EQ(QloEncrypt(sizeof(a), a, L"4111111111111111", L"123"), QLO_BLOCK_BYTES);
    ASSERT_EQ(QloEncrypt(sizeof(b), b, L"4111111111111111", L"123"), QLO_BLOCK_BYTES);
    EXPECT_NE(memcmp(a, b, sizeof(a)), 0);
}

// Characters at or above U+0800 take three bytes: 71 of them and the colon
// are 214 bytes and fit; one byte more is refused.
TEST_F(QloTest, LongMessagesAreRefusedWithoutTheirText) {
    const std::wstring wide(71, (wchar_t)0x0800);
    uint8_t block[QLO_BLOCK_BYTES];
    UseSeed(Bytes(20, 7));
    EXPECT_EQ(QloEncrypt(sizeof(block), block, wide.c_str(), L""), QLO_BLOCK_BYTES);

    vhtest::LogCapture log;
    memset(block, 0xCC, sizeof(block));
    // The extra digit makes 213 + 1 + 1 = 215 bytes. The output is cleared before the length is
    // checked, so the 0xCC filling must be gone even though the call is refused.
    EXPECT_EQ(QloEncrypt(sizeof(block), block, wide.c_str(), L"7"), 0u);
    EXPECT_EQ(Bytes(block, block + sizeof(block)), Bytes(sizeof(block), 0));
    const std::wstring secret = L"5500000000000004";
    EXPECT_EQ(QloEncrypt(sizeof(block), block, secret.c_str(), std::wstring(200, L'9').c_str()),
              0u);
    // One line for each of the two refused calls; the successful one ran before the capture began.
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_NE(log.Lines()[0].second.find(L"215 bytes"), std::wstring::npos);
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.second.find(L"0800"), std::wstring::npos);
        EXPECT_EQ(line.second.find(secret), std::wstring::npos);
        EXPECT_EQ(line.second.find(L"999"), std::wstring::npos);
    }
}

TEST_F(QloTest, CallerFaultsAssert) {
    uint8_t block[QLO_BLOCK_BYTES];
    // The arguments are checked in order, so each call gets the earlier ones right to reach the
    // check it names.
    EXPECT_ASSERTS(QloEncrypt(QLO_BLOCK_BYTES - 1, block, L"a", L"b"), "dstBytes >= outBytes");
    EXPECT_ASSERTS(QloEncrypt(QLO_BLOCK_BYTES, nullptr, L"a", L"b"), "dst");
    EXPECT_ASSERTS(QloEncrypt(QLO_BLOCK_BYTES, block, nullptr, L"b"), "first");
}

TEST(QloWipe, ZeroesEveryByte) {
    wchar_t text[] = L"4111111111111111";
    QloWipe(text, sizeof(text));
    // The loop covers the whole array, the terminator included.
    for (wchar_t ch : text)
        EXPECT_EQ(ch, 0);
}

}  // namespace
