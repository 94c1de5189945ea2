#include "base/os/osrandom.h"

#include <cstdint>
#include <set>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

TEST(OsRandom, FillsWithFreshBytes) {
    // 64 draws of 16 bytes: all distinct, and every position takes more than
    // one value (a source stuck on a constant or a zero fill fails both).
    std::set<std::vector<uint8_t>> seen;
    std::vector<std::set<uint8_t>> valuesAt(16);
    for (unsigned i = 0; i < 64; ++i) {
        std::vector<uint8_t> bytes(16, 0);
        ASSERT_TRUE(OsRandomBytes(bytes.data(), (unsigned)bytes.size()));
        seen.insert(bytes);
        for (unsigned k = 0; k < 16; ++k)
            valuesAt[k].insert(bytes[k]);
    }
    EXPECT_EQ(seen.size(), 64u);
    for (unsigned k = 0; k < 16; ++k)
        EXPECT_GT(valuesAt[k].size(), 1u) << k;
}

TEST(OsRandom, LargeAndEmptyRequests) {
    std::vector<uint8_t> big(1 << 20, 0);
    ASSERT_TRUE(OsRandomBytes(big.data(), (unsigned)big.size()));
    // The last kilobyte is filled too.
    std::set<uint8_t> tail(big.end() - 1024, big.end());
    EXPECT_GT(tail.size(), 100u);
    EXPECT_TRUE(OsRandomBytes(nullptr, 0));
    EXPECT_ASSERTS(OsRandomBytes(nullptr, 1), "buffer || !bytes");
}

}  // namespace
