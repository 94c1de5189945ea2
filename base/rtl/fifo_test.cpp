/*
 * Runs the ring-buffer queue through growth, wrapping and cuts, comparing its contents with known
 * sequences or a deque. The parameterised tests install a substitute heap that decides whether a
 * block grows where it lies or must be replaced, so both branches of TFifo::Resize run. The
 * fixture picks that behaviour before a queue exists, and the probe reads the queue's private
 * positions to show that a ring really wrapped. The plain tests at the end use the heap already in
 * place and check the capacity rule, dropping, self-pushes and the empty queue.
 */
#include "base/rtl/fifo.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>

#include "base/os/win32/osalloc_int.h"
#include "testsupport/vh_test.h"

// Must stay outside the unnamed namespace: the friend declaration in TFifo names the global
// template, and one declared inside would be a different type without access.
template <class U>
struct TFifoProbe {
    static const U* Block(const TFifo<U>& fifo) { return fifo.m_start; }
    static unsigned ReadOffset(const TFifo<U>& fifo) { return (unsigned)(fifo.m_read - fifo.m_start); }
    // The same test as in Resize. A ring ending exactly at the block end is not wrapped: with
    // capacity 8, offset 2 and count 6 give 8 > 8, false.
    static bool Wrapped(const TFifo<U>& fifo) { return ReadOffset(fifo) + fifo.m_count > fifo.m_capacity; }
};

namespace {

using FifoProbe = TFifoProbe<uint32_t>;

// The allocator's heap, wrapped so that a block either always grows where it
// lies (every block is made at least 4 KiB) or never does.
enum class Growth { IN_PLACE, MOVED };

Growth s_growth;

void* FakeAlloc(size_t bytes, bool zero) {
    if (s_growth == Growth::IN_PLACE)
        bytes = std::max<size_t>(bytes, 4096);
    return MemGetProcessHeapOps()->alloc(bytes, zero);
}

// Answers the in-place request that Resize tries first. Returning null makes Resize allocate a new
// block and copy the ring unwrapped; returning the same block makes it shift the wrapped run
// instead. The 4 KiB minimum in FakeAlloc is what leaves room for the second case.
void* FakeResize(void* block, size_t bytes, bool inPlace) {
    if (inPlace) {
        if (s_growth == Growth::MOVED)
            return nullptr;
        if (MemGetProcessHeapOps()->size(block) >= bytes)
            return block;
    }
    return MemGetProcessHeapOps()->resize(block, bytes, inPlace);
}

const MemHeapOps s_fakeHeap = {
    FakeAlloc, FakeResize, [](void* block) { MemGetProcessHeapOps()->free(block); },
    [](const void* block) { return MemGetProcessHeapOps()->size(block); }};

struct FifoGrowthTest : testing::TestWithParam<Growth> {
    // The mode is set before the heap is installed, so no allocation through it sees the previous
    // test's mode.
    FifoGrowthTest() {
        s_growth = GetParam();
        MemSetHeapOps(&s_fakeHeap);
    }
    // Runs after the test body has ended, so the queues local to it have already freed their
    // blocks through the fake heap.
    ~FifoGrowthTest() override { MemSetHeapOps(nullptr); }
};

std::string GrowthName(const testing::TestParamInfo<Growth>& info) {
    return info.param == Growth::IN_PLACE ? "InPlace" : "Moved";
}

// A ring that wrapped grows (in place or into a new block, as the heap
// decides) and keeps its order.
TEST_P(FifoGrowthTest, WrappedRingKeepsItsOrderAcrossGrowth) {
    for (unsigned readOffset = 0; readOffset < 8; ++readOffset) {
        TFifo<uint32_t> fifo;
        fifo.SetCount(8, 0);
        ASSERT_EQ(fifo.Capacity(), 8u);
        // Each push and pop pair leaves the queue empty but moves both positions on by one slot,
        // so the ring starts at readOffset.
        for (unsigned i = 0; i < readOffset; ++i) {
            fifo.Push(0xDEAD);
            fifo.Pop();
        }
        uint32_t next = 0;
        for (unsigned i = 0; i < 8; ++i)
            fifo.Push(next++);
        ASSERT_EQ(FifoProbe::ReadOffset(fifo), readOffset);
        EXPECT_EQ(FifoProbe::Wrapped(fifo), readOffset != 0);

        const uint32_t* block = FifoProbe::Block(fifo);
        fifo.Push(next++);  // full: doubles to 16
        EXPECT_EQ(fifo.Capacity(), 16u);
        EXPECT_EQ(FifoProbe::Block(fifo) == block, GetParam() == Growth::IN_PLACE);
        if (GetParam() == Growth::MOVED) {
            EXPECT_EQ(FifoProbe::ReadOffset(fifo), 0u);
        } else if (readOffset) {
            // With read offset 3, the run of 8 - 3 = 5 elements moves to slots 11 to 15 of the
            // grown block, so reading starts at 3 + 8 = 11.
            EXPECT_EQ(FifoProbe::ReadOffset(fifo), readOffset + 8);  // the run moved to the end
        }

        // Brings the count from 9 to 29, which forces another doubling, from 16 to 32, before the
        // order is checked.
        for (unsigned i = 0; i < 20; ++i)
            fifo.Push(next++);
        for (uint32_t expected = 0; expected < next; ++expected) {
            ASSERT_EQ(fifo.Peek(), expected) << "read offset " << readOffset;
            fifo.Pop();
        }
        EXPECT_EQ(fifo.Count(), 0u);
    }
}

// Random pushes, pops and cuts against a deque, checked after each step.
TEST_P(FifoGrowthTest, RandomOperationsMatchADeque) {
    // Fixed seeds make a failing step repeatable.
    std::mt19937 random(GetParam() == Growth::IN_PLACE ? 5 : 6);
    TFifo<uint32_t> fifo;
    std::deque<uint32_t> model;
    uint32_t next = 0;
    unsigned wrappedGrowths = 0;
    for (int step = 0; step < 20000; ++step) {
        const unsigned op = random() % 16;
        if (op < 9) {
            // A full ring must grow on the next push, so this counts growths that start from a
            // wrapped state. The check after the loop proves that the random run reached that
            // case.
            if (fifo.Count() == fifo.Capacity() && FifoProbe::Wrapped(fifo))
                ++wrappedGrowths;
            fifo.Push(next);
            model.push_back(next++);
        } else if (op < 15) {
            if (model.empty())
                continue;
            fifo.Pop();
            model.pop_front();
        } else {
            // Keeps fewer elements than are queued, so a cut of a non-empty queue drops at least
            // one.
            const unsigned keep = model.empty() ? 0 : (unsigned)(random() % model.size());
            fifo.SetCount(0, keep);
            model.erase(model.begin(), model.end() - keep);
        }
        ASSERT_EQ(fifo.Count(), model.size()) << step;
        if (!model.empty()) {
            ASSERT_EQ(fifo.Peek(), model.front()) << step;
        }
    }
    EXPECT_GT(wrappedGrowths, 0u);
    // The loop above compares only the count and the oldest element; draining both compares
    // everything still queued.
    while (!model.empty()) {
        ASSERT_EQ(fifo.Peek(), model.front());
        fifo.Pop();
        model.pop_front();
    }
}

INSTANTIATE_TEST_SUITE_P(Heap, FifoGrowthTest, testing::Values(Growth::IN_PLACE, Growth::MOVED), GrowthName);

TEST(Fifo, CapacityGrowthRule) {
    const struct {
        unsigned capacity;     // set first, exactly (0: an empty block)
        unsigned step;
        unsigned minCapacity;
        unsigned newCapacity;
        unsigned newStep;
    } cases[] = {
        {0, 0, 5, 5, 0},        // an empty block takes exactly the request
        {10, 0, 10, 10, 0},     // enough already
        {10, 0, 3, 10, 0},
        {5, 0, 6, 10, 0},       // doubles
        {5, 0, 10, 10, 0},
        {5, 0, 11, 11, 0},      // at least twice the capacity: exact
        {40, 0, 63, 80, 0},
        {40, 0, 64, 104, 64},   // 64 or more without a step: step 64
        {100, 0, 150, 164, 64},
        {100, 0, 200, 200, 0},
        {10, 8, 12, 18, 8},     // one step
        {10, 32, 20, 42, 32},
        {10, 4, 19, 20, 4},     // one step is too little: rounded up
        {10, 4, 25, 25, 4},     // beyond twice the capacity and the step: exact
        {10, 64, 50, 74, 64},
    };
    for (const auto& c : cases) {
        TFifo<uint32_t> fifo;
        if (c.capacity)
            fifo.SetCount(c.capacity, 0);
        ASSERT_EQ(fifo.Capacity(), c.capacity);
        fifo.SetGrowSize(c.step);
        // A count of 0 leaves the queue empty, so only the capacity rule is at work. For capacity
        // 10, step 4 and request 19, one step gives 14, too little, so 19 is rounded up to 20.
        fifo.SetCount(c.minCapacity, 0);
        EXPECT_EQ(fifo.Capacity(), c.newCapacity) << c.capacity << " " << c.step << " " << c.minCapacity;
        EXPECT_EQ(fifo.GrowSize(), c.newStep) << c.capacity << " " << c.step << " " << c.minCapacity;
    }
}

TEST(Fifo, SmallerCountDropsTheOldest) {
    TFifo<uint32_t> fifo;
    fifo.SetCount(6, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        fifo.Push(100 + i);
        fifo.Pop();
    }
    for (uint32_t i = 0; i < 6; ++i)
        fifo.Push(i);  // wraps
    // Reading starts at slot 4, so dropping four elements reaches offset 8, which wraps to 8 - 6 =
    // 2, the slot holding 4.
    fifo.SetCount(0, 2);
    EXPECT_EQ(fifo.Count(), 2u);
    EXPECT_EQ(fifo.Capacity(), 6u);
    EXPECT_EQ(fifo.Peek(), 4u);
    fifo.Pop();
    EXPECT_EQ(fifo.Peek(), 5u);
}

TEST(Fifo, PushOfItsOwnElementSurvivesGrowth) {
    TFifo<uint32_t> fifo;
    fifo.Push(7);
    // Peek returns a reference into the block that this push may replace, so Push has to copy the
    // element before it grows.
    fifo.Push(fifo.Peek());  // grows from 1 to 2
    fifo.Push(fifo.Peek());
    EXPECT_EQ(fifo.Count(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fifo.Peek(), 7u);
        fifo.Pop();
    }
}

TEST(Fifo, TakingFromAnEmptyQueueIsFatal) {
    TFifo<uint32_t> fifo;
    EXPECT_ASSERTS(fifo.Pop(), "m_count");
    EXPECT_ASSERTS(fifo.Peek(), "m_count");
    // Afterwards the queue is empty but still owns a block, unlike the fresh queue above; Pop must
    // be fatal here too, as it goes by the count.
    fifo.Push(1);
    fifo.Pop();
    EXPECT_ASSERTS(fifo.Pop(), "m_count");
}

}  // namespace
