/*
 * Checks the random pool through sources the tests control. A test installs one of two source
 * sets, which also puts the pool back to zero, then draws and compares. The counting sources make
 * a whole sequence of draws predictable, so it can be held against stored answers; the frozen ones
 * leave only the pool and the system bytes to tell two draws apart. The sources keep their state
 * in statics that outlive a test, so a test sets that state before it draws.
 */
#include "net/gamelib/gmrandom.h"

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/gamelib/gmrandom_int.h"
#include "testsupport/vh_test.h"

namespace {

using GmrandomBytes = std::vector<uint8_t>;

// One draw, with the buffer's content before and after it as hex. lastWord is compared only for
// 4-byte rows, which go through GmRandomDword.
struct RandomDraw {
    const char* before;
    const char* after;
    uint32_t lastWord;
};

#include "net/gamelib/gmrandom_vectors.inc"

// Takes two digits per byte, so "0a1f" gives 0x0A, 0x1F. A single digit left at the end is
// dropped.
GmrandomBytes RandomFromHex(const char* hex) {
    GmrandomBytes out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back((uint8_t)std::stoul(std::string(hex + i, 2), nullptr, 16));
    return out;
}

// The sources of the known answers: the k-th call of each (see the
// generator) returns a value derived from k.
struct CountingSources {
    static inline unsigned s_ms, s_fileTime, s_counter, s_system;
    static void Reset() { s_ms = s_fileTime = s_counter = s_system = 0; }
    // Starts 65536 ms below 0x80000000 and passes it at k = 66, so a long enough sequence also
    // covers clock values with the top bit set.
    static uint32_t Ms() { return 0x7FFF0000u + 1000u * s_ms++; }
    static uint64_t FileTime() { return 0x01D9A5B3C4D5E6F7ull + 10000019ull * s_fileTime++; }
    // Both ids share one count: asking for 4 and then 5 from the start gives 0x04000000 and
    // 0x05000001.
    static uint32_t Counter(uint32_t id) { return 0x01000000u * id + s_counter++; }
    static bool System(void* buffer, unsigned bytes) {
        const unsigned k = s_system++;
        // For k = 1, byte 2 is 37 + 22 + 5 = 64; larger sums keep their low 8 bits.
        for (unsigned i = 0; i < bytes; ++i)
            ((uint8_t*)buffer)[i] = (uint8_t)(37 * k + 11 * i + 5);
        return true;
    }
};

// Clocks that stand still and a system source the test sets.
struct FrozenSources {
    static inline std::atomic<uint8_t> s_systemByte{0};
    static inline std::atomic<bool> s_systemFails{false};
    static uint32_t Ms() { return 1234; }
    static uint64_t FileTime() { return 0x01D9000000000000ull; }
    static uint32_t Counter(uint32_t) { return 0; }
    static bool System(void* buffer, unsigned bytes) {
        // The buffer is filled even when the call then reports failure.
        memset(buffer, s_systemByte.load(), bytes);
        return !s_systemFails.load();
    }
};

class GmRandomTest : public ::testing::Test {
protected:
    void Install(const GmRandomTestHooks& hooks) {
        GmRandomSetTestHooks(&hooks);
        // Without the reset the answers would depend on the draws of earlier tests.
        IGmRandomResetPool();
    }
    void TearDown() override { GmRandomSetTestHooks(nullptr); }

    static GmrandomBytes Draw(unsigned bytes) {
        // The old content is mixed into the draw, so it has to be the same each time for draws to
        // be comparable.
        GmrandomBytes out(bytes, 0);
        GmRandomBytes(bytes, out.data());
        return out;
    }

    const GmRandomTestHooks m_counting = {CountingSources::Ms, CountingSources::FileTime,
                                          CountingSources::Counter, CountingSources::System};
    const GmRandomTestHooks m_frozen = {FrozenSources::Ms, FrozenSources::FileTime,
                                        FrozenSources::Counter, FrozenSources::System};
};

TEST_F(GmRandomTest, KnownAnswersFromZeroPool) {
    CountingSources::Reset();
    Install(m_counting);
    // The rows form one sequence: each draw moves the pool and the counts on, so a row's answer
    // holds only after all the rows before it.
    for (const RandomDraw& draw : s_randomDraws) {
        GmrandomBytes buffer = RandomFromHex(draw.before);
        if (buffer.size() == 4)
            EXPECT_EQ(GmRandomDword(buffer.data()), draw.lastWord) << draw.after;
        else
            GmRandomBytes((unsigned)buffer.size(), buffer.data());
        EXPECT_EQ(buffer, RandomFromHex(draw.after));
    }
}

TEST_F(GmRandomTest, DrawsDifferAndFollowTheSystemBytes) {
    FrozenSources::s_systemByte = 0x11;
    Install(m_frozen);
    const GmrandomBytes first = Draw(16);
    const GmrandomBytes second = Draw(16);
    EXPECT_NE(first, second);

    // The same clocks and pool with other system bytes give another draw.
    IGmRandomResetPool();
    // Equal pool, clocks and system bytes must repeat the draw; otherwise the inequality below
    // would prove nothing about the system bytes.
    EXPECT_EQ(Draw(16), first);
    IGmRandomResetPool();
    FrozenSources::s_systemByte = 0x12;
    EXPECT_NE(Draw(16), first);

    // Without the system source the pool still moves on.
    FrozenSources::s_systemFails = true;
    const GmrandomBytes a = Draw(16);
    const GmrandomBytes b = Draw(16);
    // The flag is static and would otherwise stay set for later tests.
    FrozenSources::s_systemFails = false;
    EXPECT_NE(a, b);
}

// Each block of a long draw comes from a digest of its own.
TEST_F(GmRandomTest, LongDrawsRepeatNoBlock) {
    FrozenSources::s_systemByte = 0;
    Install(m_frozen);
    // 64 bytes take four rounds, giving blocks at 0, 20, 40 and 60. The buffer starts at zero, so
    // XOR leaves the digests themselves in it.
    const GmrandomBytes out = Draw(64);
    for (unsigned a = 0; a < 64; a += 20) {
        // Only 4 bytes are compared because the last block, at 60, has no more.
        for (unsigned b = a + 20; b + 4 <= 64; b += 20)
            EXPECT_NE(memcmp(&out[a], &out[b], 4), 0) << a << " " << b;
    }
}

// With every source frozen, only the lock keeps two draws from reading the
// same pool: all draws of all threads must differ.
TEST_F(GmRandomTest, ConcurrentDrawsAreDistinct) {
    FrozenSources::s_systemByte = 0x5A;
    Install(m_frozen);
    constexpr unsigned THREADS = 8;
    constexpr unsigned DRAWS = 3000;
    std::vector<std::vector<uint64_t>> results(THREADS);
    std::atomic<unsigned> ready{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            // Holds each thread until all have started, so that the draws overlap.
            while (ready.load() < THREADS) {
            }
            for (unsigned i = 0; i < DRAWS; ++i) {
                uint64_t value = 0;
                GmRandomBytes(sizeof(value), &value);
                // Each thread appends to its own list, so the results need no lock.
                results[t].push_back(value);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint64_t> all;
    for (const auto& list : results)
        all.insert(list.begin(), list.end());
    // 8 * 3000 = 24000 values of 64 bits; a chance repeat is far too rare to matter.
    EXPECT_EQ(all.size(), (size_t)THREADS * DRAWS);
}

TEST_F(GmRandomTest, RealSourcesGiveFreshBytes) {
    GmRandomSetTestHooks(nullptr);
    const GmrandomBytes a = Draw(32);
    const GmrandomBytes b = Draw(32);
    EXPECT_NE(a, b);
    EXPECT_NE(a, GmrandomBytes(32, 0));
    uint8_t word[4] = {};
    const uint32_t last = GmRandomDword(word);
    uint8_t again[4] = {};
    EXPECT_NE(GmRandomDword(again), last);
}

TEST_F(GmRandomTest, CallerFaultsAssert) {
    uint8_t byte = 0;
    EXPECT_ASSERTS(GmRandomBytes(0, &byte), "bytes");
    EXPECT_ASSERTS(GmRandomBytes(1, nullptr), "buffer");
}

}  // namespace
