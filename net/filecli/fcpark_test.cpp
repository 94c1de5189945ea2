/*
 * Checks the parked layout against streams spelled out byte by byte, so that a mistake shared by
 * building and parsing cannot cancel itself out. Malformed streams go to the parser alone, and bad
 * arguments to the builder alone, where they must assert.
 */
#include "net/filecli/fcpark.h"

#include <vector>

#include "testsupport/vh_test.h"

namespace {

using FcparkBytes = std::vector<uint8_t>;

FcparkBytes Build(const FcparkBytes& data, uint32_t checksum, uint32_t output, uint32_t compressed) {
    TArray<uint8_t> out;
    FcParkBuild(&out, data.data(), (uint32_t)data.size(), checksum, output, compressed);
    return FcparkBytes(out.Ptr(), out.Ptr() + out.Count());
}

// Layouts written out by hand.
TEST(FcPark, KnownLayouts) {
    // The cases cover three bytes of padding with decompressed data, no padding, and two bytes of
    // padding with compressed data.
    struct Case {
        FcparkBytes data;
        uint32_t checksum, output, compressed;
        FcparkBytes stream;
    } const cases[] = {
        {{0xAA}, 0x11223344, 1, 0,
         {0xAA, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 1, 0, 0, 0, 0, 0, 0, 0}},
        {{1, 2, 3, 4}, 0xCAFEF00D, 10, 4,
         {1, 2, 3, 4, 0x0D, 0xF0, 0xFE, 0xCA, 10, 0, 0, 0, 4, 0, 0, 0}},
        {{9, 8, 7, 6, 5, 4}, 7, 0x1000, 6,
         {9, 8, 7, 6, 5, 4, 0, 0, 7, 0, 0, 0, 0, 0x10, 0, 0, 6, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Build(c.data, c.checksum, c.output, c.compressed), c.stream);
        FcParked parked;
        ASSERT_TRUE(FcParkParse(c.stream.data(), (uint32_t)c.stream.size(), &parked));
        EXPECT_EQ(FcparkBytes(parked.data, parked.data + parked.dataBytes), c.data);
        EXPECT_EQ(parked.checksum, c.checksum);
        EXPECT_EQ(parked.outputBytes, c.output);
        EXPECT_EQ(parked.compressedBytes, c.compressed);
    }
}

TEST(FcPark, BrokenStreamsAreRefused) {
    const FcparkBytes trailerOnly = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    // Each refused stream from the fourth on breaks one rule. The oversized output is 0x03F00001,
    // one past 63 MB, with 4 compressed bytes that do fit. The last announces 0xFFFFFFFC
    // compressed bytes: adding the 12-byte trailer in 32 bits would wrap to 8 and seem to fit in
    // 16. The accepted 13-byte stream shows that padding is not required.
    struct Case {
        const char* what;
        FcparkBytes stream;
        bool ok;
    } const cases[] = {
        {"empty", {}, false},
        {"12 bytes: the trailer alone", trailerOnly, false},
        {"13 bytes, one of data", {0x55, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, true},
        {"announces 2 compressed bytes, holds 1",
         {0x55, 0, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0}, false},
        {"announces 5 output bytes, holds 4",
         {1, 2, 3, 4, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, false},
        {"output bytes 0", {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}, false},
        {"output bytes above the largest file",
         {1, 2, 3, 4, 0, 0, 0, 0, 1, 0, 0xF0, 3, 4, 0, 0, 0}, false},
        {"compressed bytes near 2^32",
         {1, 2, 3, 4, 0, 0, 0, 0, 9, 0, 0, 0, 0xFC, 0xFF, 0xFF, 0xFF}, false},
    };
    for (const Case& c : cases) {
        FcParked parked = {};
        EXPECT_EQ(FcParkParse(c.stream.data(), (uint32_t)c.stream.size(), &parked), c.ok) << c.what;
    }
}

// The first call has matching sizes (3 and 3), so only the zero output size can assert; the second
// has a valid output size but 3 data bytes against 2 compressed.
TEST(FcPark, BuildChecksItsCaller) {
    const uint8_t data[3] = {};
    TArray<uint8_t> out;
    EXPECT_ASSERTS(FcParkBuild(&out, data, 3, 0, 0, 3), "outputBytes");
    EXPECT_ASSERTS(FcParkBuild(&out, data, 3, 0, 9, 2),
                   "dataBytes == (compressedBytes ? compressedBytes : outputBytes)");
}

}  // namespace
