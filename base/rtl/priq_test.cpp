/*
 * Checks the intrusive priority queues through their public calls: which node is on top, which
 * index each node records, and which misuse trips an assertion. Fixed cases pin the three
 * orderings, ties and exact placement, while a long random run compares a time queue and a size
 * queue with a plain array model. Nodes are declared after their queue, so they are destroyed
 * before it and leave it, if still queued, before its destructor asserts that it is empty.
 */
#include "base/rtl/priq.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

// The record follows id, so its offset in the node is not zero and a queue that ignored its link
// offset would read the wrong bytes.
struct TimeNode {
    int id = 0;
    TPriorityTime<TimeNode> priority;
};
struct SeqNode {
    int id = 0;
    TPriorityTimeSeq<SeqNode> priority;
};
struct SizeNode {
    int id = 0;
    TPrioritySize<SizeNode> priority;
};

using TimeQueue = TPriQueue<TimeNode, TPriorityTime<TimeNode>>;
using SeqQueue = TPriQueue<SeqNode, TPriorityTimeSeq<SeqNode>>;
using SizeQueue = TPriQueue<SizeNode, TPrioritySize<SizeNode>>;

// Every node records its queue and index, and no node comes strictly before
// its parent.
template <class T, class P>
void CheckHeap(const TPriQueue<T, P>& queue) {
    for (unsigned i = 0; i < queue.Count(); ++i) {
        const T* node = queue[i];
        ASSERT_TRUE(node->priority.IsLinked()) << i;
        ASSERT_EQ(node->priority.GetIndex(), i);
        if (i > 0) {
            const T* parent = queue[(i - 1) / 2];
            ASSERT_FALSE(node->priority.IsPriorityHigher(parent->priority)) << "index " << i;
        }
    }
}

TEST(PriQueue, TimeOrderIsBySignedDifference) {
    // In every row first - second must be negative as a signed value. In the first row 0xFFFFFFF0
    // - 0x10 is 0xFFFFFFE0, or -32; in the last, 0x10 - 0x7FFFFFF0 is 0x80000020, still negative
    // because the times are less than 2^31 apart.
    const struct {
        uint32_t first;  // comes first
        uint32_t second;
    } cases[] = {
        {0xFFFFFFF0, 0x00000010},  // across the wrap
        {1, 2},
        {0x7FFFFFFF, 0x80000000},
        {0x80000000, 0xFFFFFFFF},
        {0xFFFFFFFF, 0x00000000},
        {0x00000010, 0x7FFFFFF0},
    };
    for (const auto& c : cases) {
        // With a inserted first, b must not sift past it; with b first, a has to sift up from
        // index 1 to 0.
        for (bool firstInsertedFirst : {true, false}) {
            TimeQueue queue;
            queue.SetLinkOffset(PRIORITY_LINK_OFFSET(TimeNode, priority));
            TimeNode a, b;
            a.priority.SetTime(c.first);
            b.priority.SetTime(c.second);
            queue.Insert(firstInsertedFirst ? &a : &b);
            queue.Insert(firstInsertedFirst ? &b : &a);
            EXPECT_EQ(queue.Top(), &a) << std::hex << c.first << " " << c.second;
            queue.Remove(&a);
            queue.Remove(&b);
        }
    }
}

TEST(PriQueue, SizeOrderIsUnsignedLargestFirst) {
    // Rows two and three start with a size whose high bit is set. A signed comparison would read
    // 0xFFFFFFFF as -1 and place it below 0x7FFFFFFF.
    const struct {
        uint32_t first;
        uint32_t second;
    } cases[] = {{5, 3}, {0x80000000, 1}, {0xFFFFFFFF, 0x7FFFFFFF}, {1, 0}};
    for (const auto& c : cases) {
        for (bool firstInsertedFirst : {true, false}) {
            SizeQueue queue;
            queue.SetLinkOffset(PRIORITY_LINK_OFFSET(SizeNode, priority));
            SizeNode a, b;
            a.priority.SetSize(c.first);
            b.priority.SetSize(c.second);
            queue.Insert(firstInsertedFirst ? &a : &b);
            queue.Insert(firstInsertedFirst ? &b : &a);
            EXPECT_EQ(queue.Top(), &a) << std::hex << c.first << " " << c.second;
            queue.Remove(&b);
            queue.Remove(&a);
        }
    }
}

TEST(PriQueue, TimeSequenceOrdersEqualTimesBySequence) {
    // In the first row the earlier time wins although its sequence 99 is larger. In the last row
    // 0xFFFFFFFF - 0 is -1 as a signed value, so that sequence comes before 0.
    const struct {
        uint32_t time1, seq1;  // comes first
        uint32_t time2, seq2;
    } cases[] = {
        {10, 99, 11, 0},
        {0xFFFFFFF0, 5, 0x10, 0},
        {10, 1, 10, 2},
        {10, 0xFFFFFFFF, 10, 0},  // sequences wrap too
    };
    for (const auto& c : cases) {
        SeqQueue queue;
        queue.SetLinkOffset(PRIORITY_LINK_OFFSET(SeqNode, priority));
        SeqNode a, b;
        a.priority.Set(c.time1, c.seq1);
        b.priority.Set(c.time2, c.seq2);
        queue.Insert(&b);
        queue.Insert(&a);
        EXPECT_EQ(queue.Top(), &a) << c.time1 << " " << c.seq1;
        queue.Remove(&a);
        EXPECT_EQ(queue.Top(), &b);
        queue.Remove(&b);
    }
}

// Random inserts, removals and priority changes; after each step the heap
// holds its invariants and its top has the model's best priority. Times are
// drawn as 64-bit values from a window that straddles 2^32, so the model
// orders them without the queue's wrap rule; sizes use the full 32 bits.
TEST(PriQueue, RandomOperationsMatchAModel) {
    std::mt19937 random(77);
    // The window runs from 2^32 - 2^29 up to, but not including, 2^32 + 2^29. Two draws are less
    // than 2^30 apart, within what the signed difference can order, so their low 32 bits sort as
    // the 64-bit values do.
    const uint64_t base = (1ull << 32) - (1u << 29);
    auto drawTime = [&] { return base + random() % (1u << 30); };

    TimeQueue timeQueue;
    timeQueue.SetLinkOffset(PRIORITY_LINK_OFFSET(TimeNode, priority));
    SizeQueue sizeQueue;
    sizeQueue.SetLinkOffset(PRIORITY_LINK_OFFSET(SizeNode, priority));
    // Sized once and never grown, since the queues keep raw pointers to the elements.
    std::vector<TimeNode> timeNodes(300);
    std::vector<SizeNode> sizeNodes(300);
    std::vector<uint64_t> trueTime(300);
    std::vector<bool> queued(300);

    // Finds the best priorities by a linear scan. One flag per id serves both queues because each
    // step inserts or removes the same id in both.
    auto checkTops = [&](int step) {
        CheckHeap(timeQueue);
        CheckHeap(sizeQueue);
        uint64_t bestTime = UINT64_MAX;
        uint32_t bestSize = 0;
        unsigned count = 0;
        for (unsigned i = 0; i < queued.size(); ++i) {
            if (!queued[i])
                continue;
            ++count;
            bestTime = std::min(bestTime, trueTime[i]);
            bestSize = std::max(bestSize, sizeNodes[i].priority.GetSize());
        }
        ASSERT_EQ(timeQueue.Count(), count) << step;
        ASSERT_EQ(sizeQueue.Count(), count) << step;
        if (!count) {
            EXPECT_EQ(timeQueue.Top(), nullptr);
            EXPECT_EQ(sizeQueue.Top(), nullptr);
            return;
        }
        // Compares times rather than ids, because any of several tied nodes may be on top.
        ASSERT_EQ(trueTime[timeQueue.Top()->id], bestTime) << step;
        ASSERT_EQ(sizeQueue.Top()->priority.GetSize(), bestSize) << step;
    };

    for (unsigned i = 0; i < timeNodes.size(); ++i) {
        timeNodes[i].id = (int)i;
        sizeNodes[i].id = (int)i;
    }
    for (int step = 0; step < 5000; ++step) {
        const unsigned i = random() % timeNodes.size();
        const unsigned op = random() % 4;
        if (!queued[i]) {
            // The model keeps the full value while the node gets its low 32 bits: a draw of 2^32 +
            // 5 is stored as 5 and must still sort after 0xFFFFFFFF.
            trueTime[i] = drawTime();
            timeNodes[i].priority.SetTime((uint32_t)trueTime[i]);
            // Few distinct sizes, so that ties occur.
            sizeNodes[i].priority.SetSize(op == 0 ? 0x80000000u + random() % 4 : random() % 8);
            timeQueue.Insert(&timeNodes[i]);
            sizeQueue.Insert(&sizeNodes[i]);
            queued[i] = true;
        } else if (op == 0) {
            timeQueue.Remove(&timeNodes[i]);
            sizeQueue.Remove(&sizeNodes[i]);
            queued[i] = false;
        } else if (op == 1) {
            // Remove the tops (the same node only by chance).
            const int timeTop = timeQueue.Top()->id;
            // The top cannot be null here, as node i is queued. The same id then leaves the size
            // heap from wherever it sits, often the middle.
            timeQueue.RemoveAt(0);
            sizeQueue.Remove(&sizeNodes[timeTop]);
            queued[timeTop] = false;
            EXPECT_FALSE(timeNodes[timeTop].priority.IsLinked());
        } else {
            trueTime[i] = drawTime();
            timeNodes[i].priority.SetTime((uint32_t)trueTime[i]);
            // The node's value changed while it was queued, so the heap may be out of order until
            // this call takes it out by its stored index and inserts it again.
            timeQueue.Reprioritize(&timeNodes[i]);
            sizeNodes[i].priority.SetSize(random());
            sizeQueue.Reprioritize(&sizeNodes[i]);
        }
        checkTops(step);
        // A failed assertion inside the lambda leaves only the lambda, so the loop has to stop
        // itself. Nodes still queued then unlink themselves on destruction.
        if (testing::Test::HasFatalFailure())
            return;
    }

    // Draining gives the model's order.
    uint64_t previous = 0;
    // Equal times may follow each other. Each drained id leaves the size queue too, so both queues
    // end empty.
    while (TimeNode* top = timeQueue.Top()) {
        EXPECT_GE(trueTime[top->id], previous);
        previous = trueTime[top->id];
        timeQueue.Remove(top);
        sizeQueue.Remove(&sizeNodes[top->id]);
    }
}

TEST(PriQueue, EqualPrioritiesKeepTheEarlierOnTop) {
    TimeQueue queue;
    queue.SetLinkOffset(PRIORITY_LINK_OFFSET(TimeNode, priority));
    TimeNode a, b;
    a.priority.SetTime(50);
    b.priority.SetTime(50);
    queue.Insert(&a);
    queue.Insert(&b);
    // b was added at index 1 and stayed there: 50 - 50 is 0, and SiftUp passes a parent only when
    // the node comes strictly first.
    EXPECT_EQ(queue.Top(), &a);
    EXPECT_EQ(queue[1], &b);
    queue.RemoveAt(0);
    EXPECT_EQ(queue.Top(), &b);
    queue.RemoveAt(0);
}

// Exact placement after removing the top: the last node moves down past a
// child of equal priority, and between equal children the left one moves up.
TEST(PriQueue, SiftDownMovesEqualChildrenUpLeftFirst) {
    struct Case {
        std::vector<uint32_t> sizes;  // inserted in order; each already in place
        std::vector<int> after;       // ids by heap index after RemoveAt(0)
    };
    // In the second row, removing the top pops id 3 (size 1) and sifts it down from index 0.
    // Children 1 and 2 tie at 3, so the left one moves up and id 3 ends at index 1, giving 1, 3,
    // 2. In the third row the right child is larger, 4 against 3, so id 2 moves up instead.
    const Case cases[] = {
        {{9, 2, 2}, {1, 2}},
        {{9, 3, 3, 1}, {1, 3, 2}},
        {{9, 3, 4, 1}, {2, 1, 3}},
        {{9, 3, 3, 3}, {1, 3, 2}},
    };
    for (const Case& c : cases) {
        SizeQueue queue;
        queue.SetLinkOffset(PRIORITY_LINK_OFFSET(SizeNode, priority));
        std::vector<SizeNode> nodes(c.sizes.size());
        for (unsigned i = 0; i < nodes.size(); ++i) {
            nodes[i].id = (int)i;
            nodes[i].priority.SetSize(c.sizes[i]);
            queue.Insert(&nodes[i]);
            ASSERT_EQ(nodes[i].priority.GetIndex(), i);
        }
        queue.RemoveAt(0);
        std::vector<int> after;
        for (unsigned i = 0; i < queue.Count(); ++i)
            after.push_back(queue[i]->id);
        EXPECT_EQ(after, c.after) << c.sizes.size();
        CheckHeap(queue);
        while (queue.Count())
            queue.RemoveAt(queue.Count() - 1);
    }
}

TEST(PriQueue, RemovingTheLastElementMovesNoOther) {
    TimeQueue queue;
    queue.SetLinkOffset(PRIORITY_LINK_OFFSET(TimeNode, priority));
    std::vector<TimeNode> nodes(7);
    for (unsigned i = 0; i < nodes.size(); ++i) {
        // The times are 100, 98, 96, 99, 97, 100, 98, so the inserts do sift and heap order
        // differs from insertion order.
        nodes[i].priority.SetTime(100 - i * 7 % 5);
        queue.Insert(&nodes[i]);
    }
    std::vector<TimeNode*> before;
    for (unsigned i = 0; i < queue.Count(); ++i)
        before.push_back(queue[i]);
    TimeNode* last = before.back();
    // RemoveAt pops the last element first; here that is the node asked for, so it returns before
    // any sifting.
    queue.RemoveAt(queue.Count() - 1);
    EXPECT_FALSE(last->priority.IsLinked());
    before.pop_back();
    for (unsigned i = 0; i < queue.Count(); ++i)
        EXPECT_EQ(queue[i], before[i]);
    CheckHeap(queue);
    while (queue.Top())
        queue.Remove(queue.Top());
}

TEST(PriQueue, RemovingTheOnlyNodeEmptiesTheQueue) {
    TimeQueue queue;
    queue.SetLinkOffset(PRIORITY_LINK_OFFSET(TimeNode, priority));
    TimeNode node;
    queue.Insert(&node);
    EXPECT_TRUE(node.priority.IsLinked());
    queue.Remove(queue.Top());
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(queue.Top(), nullptr);
    EXPECT_FALSE(node.priority.IsLinked());
    // It may be queued again.
    queue.Insert(&node);
    queue.RemoveAt(0);
}

TEST(PriQueue, DestroyedNodeLeavesItsQueue) {
    TimeQueue queue;
    queue.SetLinkOffset(PRIORITY_LINK_OFFSET(TimeNode, priority));
    TimeNode keep;
    keep.priority.SetTime(20);
    queue.Insert(&keep);
    {
        std::vector<TimeNode> temporary(5);
        for (unsigned i = 0; i < temporary.size(); ++i) {
            temporary[i].priority.SetTime(10 + 3 * i);
            queue.Insert(&temporary[i]);
        }
        EXPECT_EQ(queue.Count(), 6u);
    }
    // Each record's destructor removed its node by the stored index. Such a removal can move other
    // nodes, so their indexes had to stay current for the next destructor.
    EXPECT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.Top(), &keep);
    CheckHeap(queue);
    queue.Remove(&keep);
}

TEST(PriQueue, MisuseIsFatal) {
    TimeQueue queue;
    queue.SetLinkOffset(PRIORITY_LINK_OFFSET(TimeNode, priority));
    EXPECT_ASSERTS(queue.SetLinkOffset(0), "m_linkOffset == LINK_OFFSET_UNINIT");
    // RemoveAt pops before it checks the index, so on an empty queue the expected text is not one
    // of TPriQueue's own conditions.
    EXPECT_ASSERTS(queue.RemoveAt(0), "this->m_count");

    TimeQueue other;
    other.SetLinkOffset(PRIORITY_LINK_OFFSET(TimeNode, priority));
    TimeNode node;
    queue.Insert(&node);
    EXPECT_ASSERTS(queue.Insert(&node), "!priority->IsLinked()");
    EXPECT_ASSERTS(other.Insert(&node), "!priority->IsLinked()");
    EXPECT_ASSERTS(other.Remove(&node), "priority->m_queue == this");
    // Insert asserts before it adds to the heap, so the refused calls left no second entry here
    // and nothing in the other queue.
    EXPECT_EQ(queue.Count(), 1u);
    queue.Remove(&node);
}

}  // namespace
