/*
 * Exercises the pooled doubly linked list with int values: insertion and removal order, block
 * growth and reuse, and fatal misuse. Contents are compared through a helper that walks the list
 * both ways, and private block state is read through a befriended probe. The destructor asserts
 * that no entry is left, so each test empties its list before it ends.
 */
#include "base/rtl/taglist.h"

#include <vector>

#include "testsupport/vh_test.h"

template <class T>
struct TTagListProbe {
    static unsigned Blocks(const TTagList<T>& list) {
        unsigned count = 0;
        for (auto* block = list.m_blocks; block; block = block->prev)
            ++count;
        return count;
    }
    static unsigned LastBlockSize(const TTagList<T>& list) { return list.m_lastBlockSize; }
    static void Destroy(TTagList<T>& list) { list.Destroy(); }
};

namespace {

using List = TTagList<int>;
using TaglistProbe = TTagListProbe<int>;

// The values head to tail, checked against the walk from the tail.
std::vector<int> TaglistValues(const List& list) {
    std::vector<int> values;
    for (List::Iterator it = list.Head(); it; it = it.Next())
        values.push_back(it.Value());
    // Splice and Remove write next and prev links separately, so this walk finds a broken prev
    // link that the forward one would miss.
    std::vector<int> backwards;
    for (List::Iterator it = list.Tail(); it; it = it.Prev())
        backwards.insert(backwards.begin(), it.Value());
    EXPECT_EQ(values, backwards);
    return values;
}

void RemoveAll(List& list) {
    // The head is fetched anew each time, because Remove points the entry's next into the free
    // list and the old iterator cannot be advanced.
    while (List::Iterator it = list.Head())
        list.Remove(it);
}

TEST(TagList, InsertsAtEndsAndAroundEntries) {
    List list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.Head());
    List::Iterator two = list.InsertTail(2);
    list.InsertHead(1);
    list.InsertTail(4);
    List::Iterator three = list.InsertAfter(two, 3);
    list.InsertBefore(three, 25);
    list.InsertBefore({}, 5);   // null: at the tail
    list.InsertAfter({}, 0);    // null: at the head
    EXPECT_EQ(TaglistValues(list), (std::vector<int>{0, 1, 2, 25, 3, 4, 5}));

    list.Remove(three);
    list.Remove(list.Head());
    list.Remove(list.Tail());
    EXPECT_EQ(TaglistValues(list), (std::vector<int>{1, 2, 25, 4}));
    two.Value() = 20;
    EXPECT_EQ(TaglistValues(list), (std::vector<int>{1, 20, 25, 4}));
    RemoveAll(list);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(TaglistValues(list), std::vector<int>{});
}

// Blocks double from 21 entries up to 2730; removed entries are reused
// before any new block.
TEST(TagList, BlocksDoubleFrom21To2730) {
    List list;
    const unsigned sizes[] = {21, 42, 84, 168, 336, 672, 1344, 2688, 2730, 2730};
    unsigned capacity = 0;
    for (unsigned b = 0; b < std::size(sizes); ++b) {
        while (TaglistProbe::Blocks(list) == b)
            list.InsertTail((int)capacity++);
        EXPECT_EQ(TaglistProbe::LastBlockSize(list), sizes[b]) << b;
        // For b = 1 the sum is 21 + 42 = 63 and capacity is 63 - 42 + 1 = 22: the insert that
        // found the first 21 entries used up.
        unsigned expected = 0;
        for (unsigned i = 0; i <= b; ++i)
            expected += sizes[i];
        // The insert that made the block took one of its entries.
        EXPECT_EQ(capacity, expected - sizes[b] + 1);
    }

    // Remove 500 and insert 500 again: no new block.
    const unsigned blocks = TaglistProbe::Blocks(list);
    for (int i = 0; i < 500; ++i)
        list.Remove(list.Head());
    for (int i = 0; i < 500; ++i)
        list.InsertHead(-i);
    EXPECT_EQ(TaglistProbe::Blocks(list), blocks);
    std::vector<int> values = TaglistValues(list);
    // Each InsertHead goes before the last one, so i = 499 ends at the head; the tail still holds
    // the last value appended above.
    EXPECT_EQ(values.front(), -499);
    EXPECT_EQ(values.back(), (int)capacity - 1);
    RemoveAll(list);
}

TEST(TagList, MisuseIsFatal) {
    List list;
    EXPECT_ASSERTS(list.Remove({}), "iterator.m_ptr");
    list.InsertTail(1);
    // What the destructor checks.
    EXPECT_ASSERTS(TaglistProbe::Destroy(list), "!m_head");
    // Destroy asserts before it frees anything, so the entry is still linked and must go before
    // the destructor makes the same check.
    RemoveAll(list);
}

}  // namespace
