/*
 * Tests the growable array TArray with its growth rule, and the bit set CBitArray, which keeps its
 * bits in 32-bit words. Expected values come from worked tables, or from a standard vector that
 * goes through the same random steps with a fixed seed, so a failing step comes back on the next
 * run. ArrayProbe opens the allocation figures, while Tracked elements record their lifetimes in
 * static members shared by all instances. The RtlArrayClass fixture clears those statics before a
 * test and judges them after it, so a test that uses Tracked has to run under that fixture. Broken
 * preconditions are checked by the text of the failed assertion.
 */
#include "base/rtl/array.h"

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

// Exposes the allocation and growth step of an array.
template <class T>
struct ArrayProbe : TArray<T> {
    using TArray<T>::TArray;
    // The base class depends on T, so its members are found only through this->; a bare m_alloc
    // would not compile.
    unsigned Alloc() const { return this->m_alloc; }
    unsigned Chunk() const { return this->m_chunkSize; }
};

// An element that knows whether it is a live object at its own address, and
// logs the value of each destroyed object. Moving it as bytes (or destroying
// what was never constructed) shows as a fault.
struct Tracked {
    // Addresses of objects that were constructed and not yet destroyed. An element copied as bytes
    // to a new address is missing here.
    static std::set<const Tracked*> s_live;
    // Values in the order of destruction. Temporaries log here too, so tests clear it just before
    // the step whose order they check.
    static std::vector<int> s_destroyed;
    // Check only counts; the fixture's TearDown turns a count above zero into a test failure.
    static int s_faults;

    int value;
    // Set to the object's own address by each constructor and never copied from the source, so a
    // bytewise move leaves the old address in it.
    const Tracked* self;

    // The value -1 marks a default-constructed element, which lets tests tell elements that the
    // array made itself from those it was given.
    Tracked() : value(-1), self(this) { s_live.insert(this); }
    Tracked(int v) : value(v), self(this) { s_live.insert(this); }
    Tracked(const Tracked& other) : value(other.value), self(this) {
        other.Check();
        s_live.insert(this);
    }
    // The source gets -2 but stays live: it still has to be destroyed, and then logs -2 instead of
    // its old value.
    Tracked(Tracked&& other) : value(other.value), self(this) {
        other.Check();
        other.value = -2;
        s_live.insert(this);
    }
    // Both sides must already be live objects, so assigning into raw storage counts as a fault.
    // The assignment leaves self alone, since the object stays where it is.
    Tracked& operator=(const Tracked& other) {
        Check();
        other.Check();
        value = other.value;
        return *this;
    }
    // Moving an object onto itself would leave -2 in it, so an array that does this by mistake
    // shows up in the compared values.
    Tracked& operator=(Tracked&& other) {
        Check();
        other.Check();
        value = other.value;
        other.value = -2;
        return *this;
    }
    // Check has to come before the erase: a second destruction then finds the address gone and
    // counts a fault.
    ~Tracked() {
        Check();
        s_live.erase(this);
        s_destroyed.push_back(value);
    }
    void Check() const {
        if (self != this || !s_live.count(this))
            ++s_faults;
    }
};

std::set<const Tracked*> Tracked::s_live;
std::vector<int> Tracked::s_destroyed;
int Tracked::s_faults;

// Fixture for tests with Tracked elements. The statics outlive a single test, so without the reset
// one test's log and faults would leak into the next.
class RtlArrayClass : public testing::Test {
protected:
    void SetUp() override {
        Tracked::s_live.clear();
        Tracked::s_destroyed.clear();
        Tracked::s_faults = 0;
    }
    // Runs after the locals of the test body are gone, so an address still in s_live belongs to an
    // element that was never destroyed.
    void TearDown() override {
        EXPECT_EQ(Tracked::s_faults, 0);
        EXPECT_TRUE(Tracked::s_live.empty());
    }
};

// Takes the base type by const reference, so it accepts any TArray of elements with a value member
// and reads through the const index operator.
template <class T>
std::vector<int> ArrayValues(const TArrayBase<T>& array) {
    std::vector<int> values;
    for (unsigned i = 0; i < array.Count(); ++i)
        values.push_back((int)array[i].value);
    return values;
}

}  // namespace

// Reading the table: below one chunk the allocation doubles (63 from 40 gives 80); from one chunk
// on it grows by a chunk (64 from 40 gives 104). If that is too little, the request is met exactly
// when it is twice the allocation, or else rounded up to whole chunks: 150 from 80 passes 80 + 64
// = 144 and becomes 192. Near the top of the 32-bit range, rounding up would wrap to a tiny
// allocation, so the result there must still cover the request.
TEST(RtlArray, GrowthRule) {
    struct Case { unsigned requested, current, chunk, expected, chunkAfter; };
    const Case cases[] = {
        {1, 0, 64, 1, 64},           // the first allocation is exact
        {5, 4, 64, 8, 64},           // small arrays double
        {63, 40, 64, 80, 64},
        {65, 64, 64, 128, 64},       // one chunk more
        {64, 40, 64, 104, 64},
        {200, 100, 64, 200, 64},     // twice the allocation is met exactly
        {129, 128, 64, 192, 64},
        {150, 80, 64, 192, 64},      // a chunk beyond: rounded up to the chunk
        {1100, 1090, 64, 1218, 128}, // 16 chunks: the chunk doubles first
        {1023, 1000, 64, 1064, 64},  // just below 16 chunks
        {1024, 1000, 64, 1128, 128}, // 16 chunks exactly
        {0xFFFFFFFF, 0xF0000000, 256, 0xFFFFFFFF, 256},  // no wrap in 32 bits
        {0xF0000100, 0xF0000000, 256, 0xF0000100, 256},
    };
    for (const Case& c : cases) {
        // CalcAlloc may double the chunk through the pointer, so each case hands it a copy and
        // checks that afterwards.
        unsigned chunk = c.chunk;
        EXPECT_EQ(TArrayBase<>::CalcAlloc(c.requested, c.current, &chunk), c.expected)
            << c.requested << ", " << c.current << ", " << c.chunk;
        EXPECT_EQ(chunk, c.chunkAfter) << c.requested << ", " << c.current;
    }
}

// The step is 256 divided by the element size, rounded down: 12-byte records give 21. A 300-byte
// record would give 0, so the step is held at 1 or more; a step of 0 is refused by SetChunkSize.
TEST(RtlArray, ChunkSizeIs256BytesOfElements) {
    struct Rec12 { uint32_t a, b, c; };
    struct Rec16 { uint64_t a, b; };
    struct Rec300 { char bytes[300]; };
    EXPECT_EQ(ArrayProbe<uint8_t>().Chunk(), 256u);
    EXPECT_EQ(ArrayProbe<uint16_t>().Chunk(), 128u);
    EXPECT_EQ(ArrayProbe<uint32_t>().Chunk(), 64u);
    EXPECT_EQ(ArrayProbe<uint64_t>().Chunk(), 32u);
    EXPECT_EQ(ArrayProbe<Rec12>().Chunk(), 21u);
    EXPECT_EQ(ArrayProbe<Rec16>().Chunk(), 16u);
    EXPECT_EQ(ArrayProbe<Rec300>().Chunk(), 1u);
}

// The allocations that Add passes through: doubling up to the chunk, then a
// chunk at a time, and chunks of 128 once the array reaches 16 chunks.
TEST(RtlArray, AddGrowsByTheRuleAndKeepsTheChunkItDoubled) {
    // Adding element 65 asks for a full chunk of 64, which ends the doubling: 64 + 64 = 128. Steps
    // of 64 follow up to 1024.
    std::vector<unsigned> expected = {1, 2, 4, 8, 16, 32, 64};
    for (unsigned a = 128; a <= 1024; a += 64)
        expected.push_back(a);
    // Element 1025 reaches 16 chunks of 64, so the chunk becomes 128 and stays so: 1024 + 128 =
    // 1152, then 1280 and 1408, which holds the 1300 elements.
    expected.insert(expected.end(), {1152, 1280, 1408});

    ArrayProbe<uint32_t> array;
    EXPECT_EQ(array.Ptr(), nullptr);
    std::vector<unsigned> seen;
    for (uint32_t i = 0; i < 1300; ++i) {
        // Add returns the index of the new element, which is the count before the call.
        EXPECT_EQ(array.Add(i * 7), i);
        if (seen.empty() || seen.back() != array.Alloc())
            seen.push_back(array.Alloc());
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(array.Chunk(), 128u);
    for (uint32_t i = 0; i < 1300; ++i)
        ASSERT_EQ(array[i], i * 7);
    EXPECT_EQ(array.Bytes(), 1300u * 4);
    EXPECT_EQ(array.Top(), 1299u * 7);
}

// SetCount takes a minimum allocation first and the count second. A minimum below the present
// allocation changes only the count.
TEST(RtlArray, SetCountNeverShrinksTheAllocation) {
    ArrayProbe<uint16_t> array;
    array.SetCount(10, 10);
    EXPECT_EQ(array.Alloc(), 10u);
    array.SetCount(0, 3);
    EXPECT_EQ(array.Count(), 3u);
    EXPECT_EQ(array.Alloc(), 10u);
    array.SetCount(4, 8);  // fits: no growth
    EXPECT_EQ(array.Alloc(), 10u);
    // A count beyond the minimum allocation still gets room for itself.
    array.SetCount(0, 40);
    EXPECT_EQ(array.Count(), 40u);
    EXPECT_GE(array.Alloc(), 40u);
    for (unsigned i = 0; i < 40; ++i)
        array[i] = (uint16_t)i;  // every element is writable
    // SetCount keeps the contents.
    array.SetCount(500, 40);
    EXPECT_GE(array.Alloc(), 500u);
    for (unsigned i = 0; i < 40; ++i)
        ASSERT_EQ(array[i], i);
}

// SetAlloc sets the allocation exactly, down as well as up, and takes the new count second. With
// (4, 3) the values 100 to 102 survive of ten; with (0, 0) the block goes and the pointer is null.
TEST(RtlArray, SetAllocKeepsOnlyTheFirstCountElements) {
    ArrayProbe<uint32_t> array;
    for (uint32_t i = 0; i < 10; ++i)
        array.Add(100 + i);
    array.SetAlloc(4, 3);
    EXPECT_EQ(array.Alloc(), 4u);
    ASSERT_EQ(array.Count(), 3u);
    EXPECT_EQ(array[0], 100u);
    EXPECT_EQ(array[2], 102u);
    // The three elements added by raising the count are not compared, because nothing has written
    // them yet.
    array.SetAlloc(6, 6);  // raised after the move: the kept ones survive
    EXPECT_EQ(array.Alloc(), 6u);
    EXPECT_EQ(array.Count(), 6u);
    EXPECT_EQ(array[1], 101u);
    EXPECT_EQ(array[2], 102u);
    array.SetAlloc(0, 0);
    EXPECT_EQ(array.Ptr(), nullptr);
    EXPECT_EQ(array.Alloc(), 0u);
}

// A given size is allocated exactly, without rounding to a chunk, and a size of 0 allocates no
// block. The 0u and 7u are unsigned to pick the count constructor.
TEST(RtlArray, Constructors) {
    ArrayProbe<uint32_t> empty(0u);
    EXPECT_EQ(empty.Ptr(), nullptr);
    EXPECT_EQ(empty.Alloc(), 0u);

    ArrayProbe<uint32_t> sized(7u);
    EXPECT_EQ(sized.Count(), 7u);
    EXPECT_EQ(sized.Alloc(), 7u);

    const uint32_t data[5] = {5, 4, 3, 2, 1};
    ArrayProbe<uint32_t> copied(data, 5);
    EXPECT_EQ(copied.Alloc(), 5u);
    ASSERT_EQ(copied.Count(), 5u);
    EXPECT_TRUE(std::equal(data, data + 5, copied.Ptr()));
}

TEST(RtlArray, CopyCopiesAndMoveEmptiesTheSource) {
    TArray<uint32_t> a;
    for (uint32_t i = 0; i < 100; ++i)
        a.Add(i);
    TArray<uint32_t> b(a);
    // Written through the copy only, so a[0] staying 0 proves that the two arrays do not share a
    // block.
    b[0] = 42;
    EXPECT_EQ(a[0], 0u);
    ASSERT_EQ(b.Count(), 100u);
    EXPECT_EQ(b[99], 99u);

    TArray<uint32_t> c;
    c.Add(1);
    c = a;
    EXPECT_EQ(c.Count(), 100u);
    EXPECT_NE(c.Ptr(), a.Ptr());
    // Self-assignment must not free the block before copying from it.
    c = c;
    EXPECT_EQ(c.Count(), 100u);

    TArray<uint32_t> d(std::move(b));
    EXPECT_EQ(b.Count(), 0u);
    EXPECT_EQ(b.Ptr(), nullptr);
    EXPECT_EQ(d[0], 42u);
    c = std::move(d);
    EXPECT_EQ(d.Ptr(), nullptr);
    EXPECT_EQ(c[0], 42u);
    b.Add(5);  // a moved-from array is usable
    EXPECT_EQ(b[0], 5u);
}

// Attach passes ownership: the test never frees the block, and the array's earlier block with its
// one element is replaced.
TEST(RtlArray, AttachTakesTheBlockWithItsUsableSize) {
    void* block = MemAlloc(40, 0, __FILE__, __LINE__);
    static_cast<uint32_t*>(block)[2] = 77;
    ArrayProbe<uint32_t> array;
    array.Add(1);
    array.Attach(block, 3);
    EXPECT_EQ(array.Ptr(), block);
    EXPECT_EQ(array.Count(), 3u);
    // The allocator may hand out more than the 40 bytes asked for, so the allocation is taken from
    // the block's real size, not from the request or the count.
    EXPECT_EQ(array.Alloc(), MemSize(block) / 4);
    EXPECT_EQ(array[2], 77u);
    array.Add(8);  // grows from the attached block
    EXPECT_EQ(array[2], 77u);
    EXPECT_EQ(array[3], 8u);
}

// The index is where the key is or would have to go: 20 gives 1, the first of its two copies, 25
// gives 3, and 35 gives 4, one past the end.
TEST(RtlArray, SortedFind) {
    const uint32_t sorted[] = {10, 20, 20, 30};
    TArray<uint32_t> array(sorted, 4);
    struct Case { uint32_t key; bool found; unsigned index; };
    const Case cases[] = {
        {5, false, 0}, {10, true, 0}, {15, false, 1}, {20, true, 1},
        {25, false, 3}, {30, true, 3}, {35, false, 4},
    };
    for (const Case& c : cases) {
        unsigned index = 99;
        uint32_t* found = array.SortedFind(c.key, &index);
        EXPECT_EQ(found != nullptr, c.found) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
        if (found) {
            EXPECT_EQ(*found, c.key);
        }
    }
    unsigned index = 99;
    EXPECT_EQ(TArray<uint32_t>().SortedFind(7u, &index), nullptr);
    EXPECT_EQ(index, 0u);

    // Records sorted by a leading key, found through the key member.
    struct Rec { uint32_t id; const char* name; };
    TArray<Rec> recs;
    for (Rec r : {Rec{3, "c"}, Rec{8, "h"}, Rec{12, "l"}})
        recs.Add(r);
    const Rec* rec = recs.SortedFind(8u, &index, &Rec::id);
    ASSERT_NE(rec, nullptr);
    EXPECT_STREQ(rec->name, "h");
    EXPECT_EQ(recs.SortedFind(9u, &index, &Rec::id), nullptr);
    EXPECT_EQ(index, 2u);
    // The index left by the failed search is the place that keeps the order: 9 goes to 2, between
    // 8 and 12. The search after it passes a null index, which is allowed.
    recs.Insert(index, Rec{9, "i"});
    EXPECT_STREQ(recs.SortedFind(9u, nullptr, &Rec::id)->name, "i");
}

namespace {

// Drives an array and a std::vector through the same random operations and
// compares them after each one. Elements are made from integers by Make.
template <class T, class Make>
void RunAgainstVector(Make make, unsigned steps, unsigned seed) {
    std::mt19937 rng(seed);
    TArray<T> array;
    std::vector<T> model;
    // The range must not be 0, since this is a remainder; callers pass a count only after testing
    // it, or add to it first.
    auto pick = [&](unsigned n) { return (unsigned)(rng() % n); };
    int next = 0;
    for (unsigned step = 0; step < steps; ++step) {
        const unsigned count = (unsigned)model.size();
        switch (pick(11)) {
        case 0: case 1: case 2: {
            // Numbers are not reused within a run, so an element in the wrong place differs from
            // the one expected there.
            T value = make(next++);
            EXPECT_EQ(array.Add(value), count);
            model.push_back(value);
            break;
        }
        case 3: {
            unsigned index = pick(count + 1);
            T value = make(next++);
            array.Insert(index, value);
            model.insert(model.begin() + index, value);
            break;
        }
        case 4:
            if (count) {
                unsigned index = pick(count);
                array.DeleteOrdered(index);
                model.erase(model.begin() + index);
            }
            break;
        case 5:
            if (count) {
                unsigned index = pick(count);
                array.DeleteUnordered(index);
                // The last element fills the gap instead of the rest shifting down. When the index
                // is the last one, this is a harmless self-assignment before the pop.
                model[index] = model.back();
                model.pop_back();
            }
            break;
        case 6:
            if (count) {
                EXPECT_EQ(array.Pop(), model.back());
                model.pop_back();
            }
            break;
        case 7: {
            // At most half of the elements move, and both start positions leave room for n, so no
            // range passes the end. An empty array gives n = 0.
            unsigned n = pick(count / 2 + 1);
            unsigned dest = pick(count - n + 1);
            unsigned source = pick(count - n + 1);
            array.Move(dest, source, n);
            // The run is copied out first because source and destination may overlap, and
            // std::copy straight within the model could then read elements already overwritten.
            std::vector<T> run(model.begin() + source, model.begin() + source + n);
            std::copy(run.begin(), run.end(), model.begin() + dest);
            // Elements of the source run left uncovered are unspecified for
            // class types: set them in both.
            for (unsigned i = source; i < source + n; ++i) {
                if (i < dest || i >= dest + n) {
                    T value = make(next++);
                    array[i] = value;
                    model[i] = value;
                }
            }
            break;
        }
        case 8: {
            unsigned newCount = pick(count + 20);
            // The minimum allocation ranges from 0 to twice the new count, so it can fall below
            // the count as well as above it.
            array.SetCount(pick(2 * newCount + 1), newCount);
            unsigned old = (unsigned)model.size();
            model.resize(newCount);
            // Elements gained by growing are written in both containers before the comparison,
            // because plain ones have no defined value yet.
            for (unsigned i = old; i < newCount; ++i) {
                model[i] = make(next++);
                array[i] = model[i];
            }
            break;
        }
        case 9:
            // Cuts run in one of eight draws; a cut to a random count loses half of the elements
            // on average, and running it each time would keep the array short.
            if (pick(8) == 0) {
                unsigned newCount = pick(count + 1);
                array.Truncate(newCount);
                model.resize(newCount);
            }
            break;
        case 10:
            if (pick(4) == 0) {
                // Copies the array and moves the copy back, so the elements must survive a change
                // of block before SetAlloc cuts them. Its allocation is never below the count, as
                // SetAlloc asserts.
                TArray<T> copy(array);
                array = std::move(copy);
                unsigned newCount = pick(count + 1);
                array.SetAlloc(newCount + pick(4), newCount);
                model.resize(newCount);
            }
            break;
        }
        ASSERT_EQ(array.Count(), model.size()) << "step " << step;
        for (unsigned i = 0; i < array.Count(); ++i)
            ASSERT_EQ(array[i], model[i]) << "step " << step << " index " << i;
    }
}

}  // namespace

// The multiplier is odd, so different integers stay different after the product wraps in 32 bits.
// That wrap is well defined for unsigned values.
TEST(RtlArray, PlainOperationsMatchAVector) {
    RunAgainstVector<uint32_t>([](int i) { return (uint32_t)i * 2654435761u; }, 4000, 1);
}

// std::string keeps a pointer into itself for short texts: moving it as bytes
// would break it. These texts are short.
TEST(RtlArray, StringElementsMatchAVector) {
    RunAgainstVector<std::string>([](int i) { return "s" + std::to_string(i); }, 4000, 2);
}

TEST(RtlArray, ZeroAndMoveOfPlainElements) {
    uint32_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TArray<uint32_t> array(data, 8);
    array.Zero(2, 3);
    const uint32_t zeroed[8] = {1, 2, 0, 0, 0, 6, 7, 8};
    EXPECT_TRUE(std::equal(zeroed, zeroed + 8, array.Ptr()));
    // Elements 4 to 7 (0, 6, 7, 8) go to 1 to 4. Position 4 is both read and written, so it must
    // be read first.
    array.Move(1, 4, 4);  // overlapping, downwards
    const uint32_t moved[8] = {1, 0, 6, 7, 8, 6, 7, 8};
    EXPECT_TRUE(std::equal(moved, moved + 8, array.Ptr()));
    // Elements 0 to 4 go to 3 to 7. Copying from the front would overwrite positions 3 and 4
    // before they are read.
    array.Move(3, 0, 5);  // overlapping, upwards
    const uint32_t movedUp[8] = {1, 0, 6, 1, 0, 6, 7, 8};
    EXPECT_TRUE(std::equal(movedUp, movedUp + 8, array.Ptr()));
}

// The quoted text is the condition as the header spells it, including this->, so rewording an
// assertion there means changing it here.
TEST(RtlArray, BrokenPreconditionsAreFatal) {
    TArray<uint32_t> array;
    for (uint32_t i = 0; i < 4; ++i)
        array.Add(i);
    // A const reference selects the const index operator, which has its own check.
    const TArray<uint32_t>& constArray = array;
    TArray<uint32_t> empty;

    EXPECT_ASSERTS(array[4], "index < m_count");
    EXPECT_ASSERTS(constArray[9], "index < m_count");
    EXPECT_ASSERTS(empty.Top(), "m_count");
    EXPECT_ASSERTS(empty.Pop(), "this->m_count");
    EXPECT_ASSERTS(array.Truncate(5), "count <= this->m_count");
    EXPECT_ASSERTS(array.DeleteOrdered(4), "index < this->m_count");
    EXPECT_ASSERTS(array.DeleteUnordered(4), "index < this->m_count");
    EXPECT_ASSERTS(array.Move(2, 0, 3), "destIndex + count <= this->m_count");
    EXPECT_ASSERTS(array.Move(0, 2, 3), "sourceIndex + count <= this->m_count");
    // In 32 bits 1 + 0xFFFFFFFF is 0, which would pass a check against a count of 4.
    EXPECT_ASSERTS(array.Move(1, 0, 0xFFFFFFFF), "destIndex + count <= this->m_count");
    EXPECT_ASSERTS(array.Zero(3, 2), "index + count <= m_count");
    // A sum that wraps in 32 bits is still out of range.
    EXPECT_ASSERTS(array.Zero(2, 0xFFFFFFFF), "index + count <= m_count");
    EXPECT_ASSERTS(array.Insert(5, 0), "index <= this->m_count");
    EXPECT_ASSERTS(array.SetAlloc(2, 3), "count <= alloc");
    EXPECT_ASSERTS(array.SetChunkSize(0), "chunkSize");
    // Sizes past the allocator's limit are refused before any byte count
    // can wrap (it would on a 32-bit build).
    EXPECT_ASSERTS(TArray<uint64_t>(0x20000000u), "bytes < MAX_ALLOC");

    void* block = MemAlloc(8, 0, __FILE__, __LINE__);
    TArray<uint32_t> attached;
    // Claims one element more than the usable size can hold.
    EXPECT_ASSERTS(attached.Attach(block, (unsigned)(MemSize(block) / 4 + 1)), "m_alloc >= m_count");

    // The contents are untouched by the refused calls.
    ASSERT_EQ(array.Count(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(array[i], i);
}

TEST(RtlArray, OutOfRangeIndexReportsTheHeaderAndLine) {
    TArray<uint32_t> array;
    array.Add(1);
    auto failure = vhtest::CatchAssertion([&] { (void)array[1]; });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "index < m_count");
    EXPECT_EQ(failure->path, "base/rtl/array.h");
    // Only the sign of the line is checked, so edits that shift lines in the header leave this
    // test alone.
    EXPECT_GT(failure->line, 0);
}

// The inner scope ends the array's life before the last check, so the log then holds the
// destructor's work. The final values 0, 1, 7, 3, 4, 5 must be logged backwards.
TEST_F(RtlArrayClass, ElementsAreConstructedAndDestroyedInReverseOrder) {
    {
        TArray<Tracked> array;
        array.SetCount(5, 5);
        EXPECT_EQ(Tracked::s_live.size(), 5u);
        EXPECT_EQ(ArrayValues(array), std::vector<int>(5, -1));  // default-constructed
        for (unsigned i = 0; i < 5; ++i)
            array[i].value = (int)i;
        array.Truncate(2);
        EXPECT_EQ(Tracked::s_destroyed, (std::vector<int>{4, 3, 2}));
        EXPECT_EQ(Tracked::s_live.size(), 2u);
        Tracked::s_destroyed.clear();
        array.Add(Tracked(7));
        array.Add(Tracked(8));
        Tracked::s_destroyed.clear();
        EXPECT_EQ(array.Pop().value, 8);
        Tracked::s_destroyed.clear();
        // Three elements (0, 1, 7) are kept and the count rises to 6, so the array itself
        // constructs three more, each with -1.
        array.SetAlloc(10, 6);  // new elements constructed after the move
        EXPECT_EQ(ArrayValues(array), (std::vector<int>{0, 1, 7, -1, -1, -1}));
        array[3].value = 3;
        array[4].value = 4;
        array[5].value = 5;
        Tracked::s_destroyed.clear();
    }
    EXPECT_EQ(Tracked::s_destroyed, (std::vector<int>{5, 4, 3, 7, 1, 0}));
}

TEST_F(RtlArrayClass, SetAllocCutsBeforeTheMove) {
    TArray<Tracked> array;
    for (int i = 0; i < 10; ++i)
        array.Add(Tracked(i));
    Tracked::s_destroyed.clear();
    array.SetAlloc(4, 3);
    // The seven cut elements go first, last to first; the kept three may
    // then be moved to a new block (their moved-from originals log -2).
    std::vector<int> cut(Tracked::s_destroyed.begin(), Tracked::s_destroyed.begin() + 7);
    EXPECT_EQ(cut, (std::vector<int>{9, 8, 7, 6, 5, 4, 3}));
    // The loop has nothing to check if the block shrank in place, since no element was moved then.
    for (size_t i = 7; i < Tracked::s_destroyed.size(); ++i)
        EXPECT_EQ(Tracked::s_destroyed[i], -2);
    EXPECT_EQ(ArrayValues(array), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Tracked::s_live.size(), 3u);
}

TEST_F(RtlArrayClass, GrowthMovesElementsAsObjects) {
    TArray<Tracked> array;
    std::vector<void*> ballast;  // blocks that keep an array from growing in place
    int moves = 0;
    for (int i = 0; i < 3000; ++i) {
        const Tracked* before = array.Ptr();
        array.Add(Tracked(i));
        // The first allocation starts from a null pointer and moves no element, so it is not
        // counted.
        if (before && array.Ptr() != before)
            ++moves;
        if (i % 50 == 0)
            ballast.push_back(MemAlloc(64, 0, __FILE__, __LINE__));
    }
    for (void* block : ballast)
        MemFree(block);
    EXPECT_GT(moves, 0) << "the array never moved; the moving path was not tested";
    ASSERT_EQ(array.Count(), 3000u);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(array[i].value, i);
    EXPECT_EQ(Tracked::s_live.size(), 3000u);
}

// The count of live objects tells the cases apart: a copy brings 4 elements to 8, while moving b
// into c keeps 8, because only the block changes hands.
TEST_F(RtlArrayClass, CopiesAreDeepAndMovesTakeTheElements) {
    TArray<Tracked> a;
    for (int i = 0; i < 4; ++i)
        a.Add(Tracked(i));
    TArray<Tracked> b(a);
    b[0].value = 40;
    EXPECT_EQ(ArrayValues(a), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Tracked::s_live.size(), 8u);

    const Tracked* storage = b.Ptr();
    TArray<Tracked> c(std::move(b));
    EXPECT_EQ(c.Ptr(), storage);  // no element was touched
    EXPECT_EQ(b.Count(), 0u);
    a = c;
    EXPECT_EQ(ArrayValues(a), (std::vector<int>{40, 1, 2, 3}));
    EXPECT_EQ(Tracked::s_live.size(), 8u);

    const Tracked range[2] = {Tracked(5), Tracked(6)};
    TArray<Tracked> d(range, 2);
    EXPECT_EQ(ArrayValues(d), (std::vector<int>{5, 6}));
}

// The argument refers to an element inside the array. Growing or shifting before it is read would
// leave a stale reference; the wrong value or a fault from Check would show it.
TEST_F(RtlArrayClass, AddAndInsertOfOwnElementSurviveAMove) {
    TArray<Tracked> array;
    array.Add(Tracked(5));
    std::vector<void*> ballast;
    int addMoves = 0, insertMoves = 0;
    for (int i = 0; i < 400; ++i) {
        const Tracked* before = array.Ptr();
        array.Add(array[0]);  // the block may move under the reference
        addMoves += array.Ptr() != before;
        ballast.push_back(MemAlloc(32, 0, __FILE__, __LINE__));
    }
    for (int i = 0; i < 400; ++i) {
        const Tracked* before = array.Ptr();
        array.Insert(0, array[array.Count() - 1]);
        insertMoves += array.Ptr() != before;
        ballast.push_back(MemAlloc(32, 0, __FILE__, __LINE__));
    }
    for (void* block : ballast)
        MemFree(block);
    EXPECT_GT(addMoves, 0);
    EXPECT_GT(insertMoves, 0);
    // One first element, 400 added at the end and 400 inserted at the front.
    ASSERT_EQ(array.Count(), 801u);
    for (unsigned i = 0; i < array.Count(); ++i)
        ASSERT_EQ(array[i].value, 5);
}

TEST(RtlArray, ArraysOfArrays) {
    TArray<TArray<uint32_t>> outer;
    for (uint32_t i = 0; i < 300; ++i) {
        TArray<uint32_t> inner;
        // Inner array i gets i % 17 + 1 elements, starting at i * 100.
        for (uint32_t j = 0; j <= i % 17; ++j)
            inner.Add(i * 100 + j);
        outer.Add(std::move(inner));
        EXPECT_EQ(inner.Ptr(), nullptr);
    }
    // After the delete, position 5 holds the former inner array 6. Inserting a copy of it at the
    // front shifts the rest back to their old positions, so the loop from 1 sees the original
    // layout and outer[0][0] is 600.
    outer.DeleteOrdered(0);
    outer.Insert(0, outer[5]);
    for (uint32_t i = 1; i < 300; ++i) {
        const TArray<uint32_t>& inner = outer[i];
        ASSERT_EQ(inner.Count(), i % 17 + 1);
        EXPECT_EQ(inner[inner.Count() - 1], i * 100 + i % 17);
    }
    EXPECT_EQ(outer[0][0], 600u);
}

// ---------------------------------------------------------------------------
// CBitArray

namespace {

// Copies just the words held, so comparing the result also checks that zero words at the end were
// trimmed.
std::vector<uint32_t> Words(const CBitArray& bits) {
    return std::vector<uint32_t>(bits.Ptr(), bits.Ptr() + bits.Count());
}

}  // namespace

// Bits past the held words read as clear, yet FindFirstClear does not report them: with no words,
// both searches give -1.
TEST(RtlBitArray, EmptySetFindsNothing) {
    CBitArray bits;
    EXPECT_EQ(bits.FindFirstSet(0, 0xFFFFFFFF), -1);
    EXPECT_EQ(bits.FindFirstClear(0, 0xFFFFFFFF), -1);
    EXPECT_FALSE(bits.GetBit(0));
    bits.Trim();
    EXPECT_EQ(bits.Count(), 0u);
}

TEST(RtlBitArray, SetBitsAcrossTwoWords) {
    CBitArray bits;
    // The value's low half fills the upper 16 bits of word 0 and its high half the lower 16 bits
    // of word 1.
    bits.SetBits(16, 32, 0xDEADBEEF);
    EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0xBEEF0000, 0x0000DEAD}));
    EXPECT_EQ(bits.FindFirstSet(0, 0xFFFFFFFF), 16);

    // Neighbouring bits are kept.
    bits.SetBits(0, 16, 0x1234);
    // Bits 40 to 47 are bits 8 to 15 of word 1, so 0x5A replaces the 0xDE there and 0xAD below it
    // stays.
    bits.SetBits(40, 8, 0x5A);
    EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0xBEEF1234, 0x00005AAD}));

    // Clearing the field in the last word trims it; clearing a middle word
    // does not.
    bits.SetBits(32, 16, 0);
    EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0xBEEF1234}));
    // Bit 100 is bit 4 of word 3 (3 * 32 + 4), hence 0x10. Clearing it again trims words 3, 2 and
    // 1 in one go, since all are zero by then.
    bits.SetBits(100, 1, 1);
    bits.SetBits(32, 32, 0);
    EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0xBEEF1234, 0, 0, 0x10}));
    bits.SetBits(100, 1, 0);
    EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0xBEEF1234}));
    bits.SetBits(0, 32, 0);
    EXPECT_EQ(bits.Count(), 0u);

    // The value 0x10 needs five bits, and a field wider than one 32-bit value is refused even when
    // the value is 0.
    EXPECT_ASSERTS(bits.SetBits(0, 4, 0x10), "(count == 8 * sizeof(value)) || !(value >> count)");
    EXPECT_ASSERTS(bits.SetBits(0, 33, 0), "count <= 8 * sizeof(unsigned)");
}

TEST(RtlBitArray, SetBytesReplacesTheWords) {
    CBitArray bits;
    bits.SetBits(200, 1, 1);
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    // Byte i supplies bits 8 * i to 8 * i + 7, and the missing bytes of the last word read as
    // zero. Bit 200, in word 6, is gone afterwards because the old words are replaced, not merged.
    bits.SetBytes(bytes, sizeof(bytes));
    EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0x04030201, 0x05}));
    EXPECT_TRUE(bits.GetBit(32));
    EXPECT_FALSE(bits.GetBit(33));

    const uint8_t trailingZeros[] = {0xFF, 0, 0, 0, 0, 0, 0};
    bits.SetBytes(trailingZeros, sizeof(trailingZeros));
    EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0xFF}));
    bits.SetBytes(trailingZeros + 1, 6);
    EXPECT_EQ(bits.Count(), 0u);
    bits.SetBytes(nullptr, 0);
    EXPECT_EQ(bits.Count(), 0u);
}

TEST(RtlBitArray, OrGrowsAndEqualSetsHaveEqualCounts) {
    CBitArray a, b;
    a.SetBits(3, 1, 1);
    b.SetBits(70, 1, 1);
    // Bit 70 is bit 6 of word 2, so the shorter set grows to three words with a zero word between.
    a.Or(b);
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0x8, 0, 0x40}));
    CBitArray c;
    c.SetBits(3, 1, 1);
    c.Or(CBitArray());
    EXPECT_EQ(Words(c), (std::vector<uint32_t>{0x8}));
    b.SetBits(70, 1, 0);
    // Clearing its only bit left b without words, so after the Or it must match c in length as
    // well as in bits.
    b.Or(c);
    EXPECT_EQ(Words(b), Words(c));
    a.Or(a);
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0x8, 0, 0x40}));
}

// The mask applies only to the start word. From word 1, 0xFFFFFE00 hides bit 40 (bit 8 of that
// word), yet bit 100 is found although it is bit 4 of its own word.
TEST(RtlBitArray, FindFromAWordWithAMask) {
    CBitArray bits;
    for (unsigned bit : {3u, 40u, 100u})
        bits.SetBits(bit, 1, 1);
    struct Case { unsigned startWord; uint32_t mask; int set; };
    const Case cases[] = {
        {0, 0xFFFFFFFF, 3},
        {0, 0xFFFFFFF0, 40},     // bit 3 masked out
        {1, 0xFFFFFFFF, 40},
        {1, 0xFFFFFE00, 100},
        {3, 0xFFFFFFFF, 100},
        {3, 0, -1},              // the mask hides the one bit of the last word
        {4, 0xFFFFFFFF, -1},     // past the words
    };
    for (const Case& c : cases)
        EXPECT_EQ(bits.FindFirstSet(c.startWord, c.mask), c.set) << c.startWord << " " << c.mask;

    CBitArray full;
    full.SetBits(0, 32, 0xFFFFFFFF);
    full.SetBits(32, 32, 0xFFFFFFFF);
    EXPECT_EQ(full.FindFirstClear(0, 0xFFFFFFFF), -1);  // only within the words held
    full.SetBits(64, 1, 1);
    EXPECT_EQ(full.FindFirstClear(0, 0xFFFFFFFF), 65);
    full.SetBits(9, 1, 0);
    EXPECT_EQ(full.FindFirstClear(0, 0xFFFFFFFF), 9);
    // The mask hides bits 0 to 9 of word 0, so the clear bit 9 is passed over and the search goes
    // on to 65.
    EXPECT_EQ(full.FindFirstClear(0, 0xFFFFFC00), 65);
}

// Random writes against a vector<bool>: the bits, the trimmed word count and
// both searches agree after every step.
TEST(RtlBitArray, MatchesABoolVector) {
    std::mt19937 rng(7);
    const unsigned BITS = 256;
    std::vector<bool> model(BITS);
    CBitArray bits;
    for (int step = 0; step < 3000; ++step) {
        switch (rng() % 4) {
        case 0: case 1: {
            unsigned count = rng() % 32 + 1;
            unsigned first = rng() % (BITS - count + 1);
            unsigned value = (unsigned)rng();
            // A shift by 32 is undefined for a 32-bit value, so a full-width field skips the
            // masking. Narrower ones need it, as SetBits asserts that the value fits.
            if (count < 32)
                value &= (1u << count) - 1;
            // Zero fields are drawn often, so that the top words get cleared and trimmed.
            if (rng() % 3 == 0)
                value = 0;
            bits.SetBits(first, count, value);
            for (unsigned i = 0; i < count; ++i)
                model[first + i] = (value >> i) & 1;
            break;
        }
        case 2: {
            uint8_t bytes[BITS / 8] = {};
            unsigned n = rng() % (BITS / 8 + 1);
            for (unsigned i = 0; i < n; ++i)
                bytes[i] = rng() % 4 == 0 ? 0 : (uint8_t)rng();
            bits.SetBytes(bytes, n);
            // Bits from n * 8 up become false, because SetBytes drops what was there before.
            for (unsigned i = 0; i < BITS; ++i)
                model[i] = i < n * 8 && ((bytes[i / 8] >> (i % 8)) & 1);
            break;
        }
        case 3: {
            CBitArray other;
            unsigned bit = rng() % BITS;
            other.SetBits(bit, 1, 1);
            bits.Or(other);
            model[bit] = true;
            break;
        }
        }
        // The set must hold words just up to its highest set bit: bit 70 alone needs three, an
        // empty set none.
        unsigned words = 0;
        for (unsigned i = 0; i < BITS; ++i)
            if (model[i])
                words = i / 32 + 1;
        ASSERT_EQ(bits.Count(), words) << "step " << step;
        int firstSet = -1, firstClear = -1;
        for (unsigned i = 0; i < BITS; ++i) {
            ASSERT_EQ(bits.GetBit(i), (bool)model[i]) << "step " << step << " bit " << i;
            if (model[i] && firstSet < 0)
                firstSet = (int)i;
            // Clear bits count only within the held words, so a set whose words are all full gives
            // -1.
            if (!model[i] && firstClear < 0 && i < words * 32)
                firstClear = (int)i;
        }
        ASSERT_EQ(bits.FindFirstSet(0, 0xFFFFFFFF), firstSet);
        ASSERT_EQ(bits.FindFirstClear(0, 0xFFFFFFFF), firstClear);
    }
}
