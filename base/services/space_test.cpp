#include "base/services/space.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

struct Counts {
    unsigned kept;
    unsigned known;
    bool operator==(const Counts&) const = default;
};

Counts GetCounts() {
    Counts counts;
    SpaceCountForTest(&counts.kept, &counts.known);
    return counts;
}

void PrintTo(const Counts& c, std::ostream* os) {
    *os << "{kept " << c.kept << ", known " << c.known << "}";
}

// Every test starts and ends with an empty pool; the end also checks that
// the test returned every buffer.
class Space : public testing::Test {
protected:
    void SetUp() override { SpaceTrimForTest(); }
    void TearDown() override { SpaceTrimForTest(); }

    // Allocates buffers of these sizes and returns them all to the pool.
    std::vector<void*> KeepBuffers(std::initializer_list<size_t> sizes) {
        std::vector<void*> buffers;
        for (size_t size : sizes)
            buffers.push_back(SpaceAlloc(size, false));
        for (void* buffer : buffers)
            SpaceFree(buffer);
        return buffers;
    }
};

TEST_F(Space, LargestKeptBufferServesASmallerRequest) {
    std::vector<void*> kept = KeepBuffers({100, 5000});
    EXPECT_EQ(GetCounts(), (Counts{2, 2}));

    void* buffer = SpaceAlloc(200, false);
    EXPECT_EQ(buffer, kept[1]);
    EXPECT_EQ(GetCounts(), (Counts{1, 2}));

    // The next request takes the one left, though it asks for more than 100
    // bytes: the 100-byte buffer is grown to the request.
    void* second = SpaceAlloc(150, false);
    std::memset(second, 0x5A, 150);
    EXPECT_EQ(GetCounts(), (Counts{0, 2}));
    SpaceFree(second);
    SpaceFree(buffer);
}

TEST_F(Space, GrowsTheLargestKeptBufferWhenEveryKeptOneIsTooSmall) {
    std::vector<void*> kept = KeepBuffers({100, 5000});

    void* grown = SpaceAlloc(9000, false);
    std::memset(grown, 0x11, 9000);          // the whole size must be usable
    EXPECT_EQ(GetCounts(), (Counts{1, 2}));  // the 100-byte buffer stays kept

    // The table knows the buffer under its new address; the old one, when
    // the block moved, is no longer the pool's.
    if (grown != kept[1])
        EXPECT_ASSERTS(SpaceFree(kept[1]), "space");
    SpaceFree(grown);
    EXPECT_EQ(GetCounts(), (Counts{2, 2}));

    // It now is the largest kept buffer.
    void* again = SpaceAlloc(6000, false);
    EXPECT_EQ(again, grown);
    SpaceFree(again);
}

TEST_F(Space, OnlyBuffersUpToTheLimitAreKept) {
    struct Case {
        size_t bytes;
        Counts afterFree;
    };
    const Case cases[] = {
        {1, {1, 1}},
        {SPACE_MAX_KEPT, {1, 1}},
        {SPACE_MAX_KEPT + 1, {0, 0}},
        {70000, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        void* buffer = SpaceAlloc(c.bytes, false);
        std::memset(buffer, 0x22, c.bytes);
        EXPECT_EQ(GetCounts(), (Counts{0, 1}));
        SpaceFree(buffer);
        EXPECT_EQ(GetCounts(), c.afterFree);
        SpaceTrimForTest();
    }
}

TEST_F(Space, LargeRequestsNeverTakeAKeptBuffer) {
    KeepBuffers({SPACE_MAX_KEPT});
    void* large = SpaceAlloc(70000, false);
    EXPECT_EQ(GetCounts(), (Counts{1, 2}));
    SpaceFree(large);
    EXPECT_EQ(GetCounts(), (Counts{1, 1}));
}

TEST_F(Space, ZeroFillClearsOnlyTheBytesAskedFor) {
    uint8_t* first = (uint8_t*)SpaceAlloc(5000, false);
    std::memset(first, 0xAB, 5000);
    SpaceFree(first);

    uint8_t* reused = (uint8_t*)SpaceAlloc(16, true);
    ASSERT_EQ(reused, first);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(reused[i], 0) << i;
    for (size_t i = 16; i < 5000; ++i)
        ASSERT_EQ(reused[i], 0xAB) << i;
    SpaceFree(reused);

    // A grown buffer is zeroed over the whole request.
    uint8_t* grown = (uint8_t*)SpaceAlloc(8000, true);
    for (size_t i = 0; i < 8000; ++i)
        ASSERT_EQ(grown[i], 0) << i;
    SpaceFree(grown);
}

TEST_F(Space, BrokenPreconditionsAreFatal) {
    EXPECT_ASSERTS(SpaceAlloc(0, false), "bytes > 0");

    int notFromThePool;
    EXPECT_ASSERTS(SpaceFree(&notFromThePool), "space");
    EXPECT_ASSERTS(SpaceFree(nullptr), "space");

    void* buffer = SpaceAlloc(64, false);
    EXPECT_ASSERTS(SpaceTrimForTest(), "spaceReleased");
    SpaceFree(buffer);
    EXPECT_ASSERTS(SpaceFree(buffer), "space");  // returned twice
    EXPECT_EQ(GetCounts(), (Counts{1, 1}));

    void* large = SpaceAlloc(100000, false);
    SpaceFree(large);
    EXPECT_ASSERTS(SpaceFree(large), "space");
}

// Several threads allocate, fill, check and free buffers of mixed sizes. A
// buffer handed to two holders at once, or a lost or corrupted record, shows
// up as a pattern that changed under its owner or as a fatal check.
TEST_F(Space, ManyThreadsShareThePool) {
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 3000;
    std::atomic<int> corrupted{0};

    auto work = [&corrupted](int thread) {
        std::mt19937 random(1234 + thread);
        struct Held {
            uint8_t* buffer;
            size_t bytes;
            uint8_t mark;
        };
        std::vector<Held> held;
        for (int round = 0; round < ROUNDS; ++round) {
            if (held.size() < 4 && (held.empty() || random() % 2)) {
                size_t bytes = random() % 50 == 0 ? 65536 + random() % 20000 : 1 + random() % 20000;
                uint8_t mark = (uint8_t)(thread * 31 + round);
                uint8_t* buffer = (uint8_t*)SpaceAlloc(bytes, round % 3 == 0);
                std::memset(buffer, mark, bytes);
                held.push_back({buffer, bytes, mark});
            } else {
                size_t index = random() % held.size();
                Held h = held[index];
                held.erase(held.begin() + (ptrdiff_t)index);
                for (size_t i = 0; i < h.bytes; i += 97) {
                    if (h.buffer[i] != h.mark) {
                        ++corrupted;
                        break;
                    }
                }
                if (h.buffer[h.bytes - 1] != h.mark)
                    ++corrupted;
                SpaceFree(h.buffer);
            }
        }
        for (const Held& h : held)
            SpaceFree(h.buffer);
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(work, t);
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(corrupted.load(), 0);
    Counts counts = GetCounts();
    EXPECT_EQ(counts.kept, counts.known);  // every buffer came back
    EXPECT_GT(counts.kept, 0u);
    EXPECT_LE(counts.kept, (unsigned)(THREADS * 4));
}

}  // namespace
