#include "base/rtl/btree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testsupport/vh_test.h"

// Walks a tree's nodes and checks what must hold of every B-tree of this
// kind: fill bounds, leaves all at one depth, null children exactly in
// leaves, and the records (in order) sorted by the tree's comparison, with
// every subtree between its separators.
template <>
struct TBtreeProbe<void> {
    using Node = BtreeNode;

    static const Node* Root(const Btree& tree) { return tree.m_root; }
    static unsigned Iterators(const Btree& tree) { return tree.m_iterators; }

    // Appends the records in order to *records and checks the invariants;
    // a broken one fails the calling test with a description. Plain checks,
    // not one gtest assertion per record: this runs a thousand times per
    // test on trees of thousands of records.
    static void Check(const Btree& tree, std::vector<const void*>* records) {
        records->clear();
        if (!tree.m_root)
            return;
        int leafDepth = -1;
        std::string error;
        CheckNode(tree, tree.m_root, true, 0, &leafDepth, nullptr, nullptr, records, &error);
        EXPECT_EQ(error, "");
    }

private:
    static bool Fail(std::string* error, const std::string& what, int depth) {
        *error = what + " at depth " + std::to_string(depth);
        return false;
    }

    static bool CheckNode(const Btree& tree, const Node* node, bool root, int depth, int* leafDepth,
                          const void* low, const void* high, std::vector<const void*>* records,
                          std::string* error) {
        if (node->count < (root ? 1u : BTREE_NODE_MIN_RECORDS) || node->count > BTREE_NODE_RECORDS)
            return Fail(error, "node of " + std::to_string(node->count) + " records", depth);
        const bool leaf = !node->children[0];
        if (leaf) {
            if (*leafDepth < 0)
                *leafDepth = depth;
            if (depth != *leafDepth)
                return Fail(error, "leaves at different depths", depth);
        }
        for (unsigned i = 0; i <= node->count; ++i) {
            if (!node->children[i] != leaf)
                return Fail(error, "child " + std::to_string(i) + (leaf ? " in a leaf" : " missing"), depth);
        }
        for (unsigned i = 0; i < node->count; ++i) {
            const void* record = node->records[i];
            if ((low && tree.m_compare(record, low, nullptr) < 0) ||
                (high && tree.m_compare(record, high, nullptr) > 0) ||
                (i && tree.m_compare(record, node->records[i - 1], nullptr) < 0))
                return Fail(error, "record " + std::to_string(i) + " out of order", depth);
        }
        for (unsigned i = 0; i <= node->count; ++i) {
            if (!leaf && !CheckNode(tree, node->children[i], false, depth + 1, leafDepth,
                                    i ? node->records[i - 1] : low,
                                    i < node->count ? node->records[i] : high, records, error))
                return false;
            if (i < node->count)
                records->push_back(node->records[i]);
        }
        return true;
    }
};
using Probe = TBtreeProbe<void>;

namespace {

// A record with a key and a check word derived from the key and an id, so a
// record whose bytes were damaged or mixed up shows.
struct Rec {
    uint32_t key;
    uint32_t id;
    uint32_t check;
};

Rec MakeRec(uint32_t key, uint32_t id) {
    return Rec{key, id, key * 2654435761u ^ id};
}

int CompareKey(const void* a, const void* b, void*) {
    const uint32_t x = ((const Rec*)a)->key;
    const uint32_t y = ((const Rec*)b)->key;
    return x < y ? -1 : x > y ? 1 : 0;
}

// The keys in order, with each record's check word verified.
std::vector<uint32_t> CheckedKeys(const Btree& tree) {
    std::vector<const void*> records;
    Probe::Check(tree, &records);
    std::vector<uint32_t> keys;
    size_t damaged = 0;
    for (const void* r : records) {
        const Rec* rec = (const Rec*)r;
        damaged += rec->check != MakeRec(rec->key, rec->id).check;
        keys.push_back(rec->key);
    }
    EXPECT_EQ(damaged, 0u);
    return keys;
}

std::vector<uint32_t> ReverseKeys(Btree& tree) {
    std::vector<uint32_t> keys;
    BtreeIter iter;
    for (const void* r = iter.Last(&tree); r; r = iter.Prev())
        keys.push_back(((const Rec*)r)->key);
    return keys;
}

// Random inserts and removes against std::multiset, with a key range small
// enough for many equal records and for removes that often hit. The tree's
// structure and contents are checked every 100 operations and at the end.
TEST(Btree, MatchesMultisetUnderRandomInsertsAndRemoves) {
    Btree tree;
    tree.Init(CompareKey, sizeof(Rec));
    std::multiset<uint32_t> model;
    std::vector<const void*> records;
    std::mt19937 rng(20240611);
    const int OPERATIONS = 100000;

    for (int op = 1; op <= OPERATIONS; ++op) {
        // Grow for the first half, then shrink, so both splits and merges run
        // at every depth.
        const bool growing = op < OPERATIONS / 2;
        const uint32_t key = rng() % 6000;
        if (rng() % 100 < (growing ? 65u : 35u)) {
            const Rec rec = MakeRec(key, op);
            tree.Insert(&rec);
            model.insert(key);
        } else {
            const Rec probe = MakeRec(key, 0);
            const bool present = model.count(key) != 0;
            const Rec* found = (const Rec*)tree.Find(&probe, CompareKey, nullptr);
            ASSERT_EQ(found != nullptr, present) << "op " << op;
            if (found) {
                ASSERT_EQ(found->key, key);
            }
            // Half the removes pass the tree's own record as the key.
            tree.Remove(found && (op & 1) ? (const void*)found : &probe);
            if (present)
                model.erase(model.find(key));
        }
        if (op % 100 == 0 || op == OPERATIONS) {
            Probe::Check(tree, &records);
            ASSERT_FALSE(::testing::Test::HasFailure()) << "op " << op;
            ASSERT_EQ(records.size(), model.size()) << "op " << op;
            auto expected = model.begin();
            for (const void* r : records) {
                const Rec* rec = (const Rec*)r;
                ASSERT_TRUE(rec->key == *expected++ && rec->check == MakeRec(rec->key, rec->id).check)
                    << "op " << op << ", key " << rec->key;
            }
        }
    }
    EXPECT_EQ(ReverseKeys(tree), std::vector<uint32_t>(model.rbegin(), model.rend()));

    // Emptying the tree in a random order leaves no root.
    std::vector<uint32_t> rest(model.begin(), model.end());
    std::shuffle(rest.begin(), rest.end(), rng);
    for (size_t i = 0; i < rest.size(); ++i) {
        const Rec probe = MakeRec(rest[i], 0);
        tree.Remove(&probe);
        if (i % 100 == 0) {
            ASSERT_EQ(CheckedKeys(tree).size(), rest.size() - i - 1);
        }
    }
    EXPECT_EQ(Probe::Root(tree), nullptr);
}

// Seventeen ascending records split the root: 8 records, separator 8, 8.
TEST(Btree, SeventeenthRecordSplitsTheRoot) {
    Btree tree;
    tree.Init(CompareKey, sizeof(Rec));
    for (uint32_t k = 0; k < 16; ++k) {
        const Rec rec = MakeRec(k, k);
        tree.Insert(&rec);
    }
    ASSERT_EQ(Probe::Root(tree)->count, 16u);
    ASSERT_EQ(Probe::Root(tree)->children[0], nullptr);

    const Rec rec = MakeRec(16, 16);
    tree.Insert(&rec);
    const Probe::Node* root = Probe::Root(tree);
    ASSERT_EQ(root->count, 1u);
    EXPECT_EQ(((const Rec*)root->records[0])->key, 8u);
    ASSERT_NE(root->children[0], nullptr);
    ASSERT_NE(root->children[1], nullptr);
    EXPECT_EQ(root->children[0]->count, 8u);
    EXPECT_EQ(root->children[1]->count, 8u);
    EXPECT_EQ(((const Rec*)root->children[0]->records[7])->key, 7u);
    EXPECT_EQ(((const Rec*)root->children[1]->records[0])->key, 9u);
}

// A short record of a two-level tree: the root's keys and the record count
// of each leaf.
struct Shape {
    std::vector<uint32_t> rootKeys;
    std::vector<unsigned> leafCounts;
    bool operator==(const Shape&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shape& shape) {
    out << "root";
    for (uint32_t key : shape.rootKeys)
        out << ' ' << key;
    out << ", leaves";
    for (unsigned count : shape.leafCounts)
        out << ' ' << count;
    return out;
}

Shape ShapeOf(const Btree& tree) {
    Shape shape;
    const Probe::Node* root = Probe::Root(tree);
    for (unsigned i = 0; i < root->count; ++i)
        shape.rootKeys.push_back(((const Rec*)root->records[i])->key);
    if (!root->children[0]) {
        shape.leafCounts.push_back(root->count);
        shape.rootKeys.clear();
        return shape;
    }
    for (unsigned i = 0; i <= root->count; ++i)
        shape.leafCounts.push_back(root->children[i]->count);
    return shape;
}

// A leaf left one short is mended in a fixed order: borrow from the left
// neighbour; else merge when it is the last child; else borrow from the right
// neighbour; else merge into the left one. The first child borrows from or
// merges with the second.
TEST(Btree, RemovalMendsShortNodesInOrder) {
    struct Case {
        const char* what;
        uint32_t count;                    // keys 0, 10, 20, ... inserted in order
        std::vector<uint32_t> moreKeys;    // then these
        uint32_t removeKey;
        Shape before;
        Shape after;
    };
    const Case cases[] = {
        {"borrow from the left", 17, {5}, 120,
         {{80}, {9, 8}}, {{70}, {8, 8}}},
        {"last child merges into the left", 17, {}, 120,
         {{80}, {8, 8}}, {{}, {16}}},
        {"middle child borrows from the right", 34, {}, 120,
         {{80, 170}, {8, 8, 16}}, {{80, 180}, {8, 8, 15}}},
        {"middle child merges into the left", 26, {}, 120,
         {{80, 170}, {8, 8, 8}}, {{170}, {16, 8}}},
        {"first child borrows from the second", 25, {}, 30,
         {{80}, {8, 16}}, {{90}, {8, 15}}},
        {"first child merges with the second", 17, {}, 30,
         {{80}, {8, 8}}, {{}, {16}}},
        {"a separator trades places with its successor", 34, {}, 80,
         {{80, 170}, {8, 8, 16}}, {{90, 180}, {8, 8, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Btree tree;
        tree.Init(CompareKey, sizeof(Rec));
        std::multiset<uint32_t> model;
        for (uint32_t i = 0; i < c.count; ++i) {
            const Rec rec = MakeRec(i * 10, i);
            tree.Insert(&rec);
            model.insert(i * 10);
        }
        for (uint32_t key : c.moreKeys) {
            const Rec rec = MakeRec(key, 0);
            tree.Insert(&rec);
            model.insert(key);
        }
        EXPECT_EQ(ShapeOf(tree), c.before);
        const Rec key = MakeRec(c.removeKey, 0);
        tree.Remove(&key);
        model.erase(model.find(c.removeKey));
        EXPECT_EQ(ShapeOf(tree), c.after);
        EXPECT_EQ(CheckedKeys(tree), std::vector<uint32_t>(model.begin(), model.end()));
    }
}

// Equal records are all kept, a new one after the old ones; each remove takes
// one of them.
TEST(Btree, EqualRecordsAreKeptInInsertionOrder) {
    Btree tree;
    tree.Init(CompareKey, sizeof(Rec));
    // Enough equal records (among others) to spread over several nodes.
    for (uint32_t id = 0; id < 60; ++id) {
        const Rec rec = MakeRec(id % 3 == 0 ? 5 : id, id);
        tree.Insert(&rec);
    }
    std::vector<const void*> records;
    Probe::Check(tree, &records);
    std::vector<uint32_t> fiveIds;
    for (const void* r : records) {
        if (((const Rec*)r)->key == 5)
            fiveIds.push_back(((const Rec*)r)->id);
    }
    // Ids 0, 3, 6, ... and 5 (whose key is its id) in the order inserted.
    std::vector<uint32_t> expected;
    for (uint32_t id = 0; id < 60; id += 3)
        expected.push_back(id);
    expected.push_back(5);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fiveIds, expected);

    // The reverse iterator meets them newest first.
    BtreeIter iter;
    std::vector<uint32_t> reverseIds;
    for (const void* r = iter.Last(&tree); r; r = iter.Prev()) {
        if (((const Rec*)r)->key == 5)
            reverseIds.push_back(((const Rec*)r)->id);
    }
    iter.Close();
    EXPECT_EQ(reverseIds, std::vector<uint32_t>(expected.rbegin(), expected.rend()));

    const Rec five = MakeRec(5, 0);
    for (size_t left = expected.size(); left > 0; --left) {
        tree.Remove(&five);
        size_t count = 0;
        for (uint32_t key : CheckedKeys(tree))
            count += key == 5;
        ASSERT_EQ(count, left - 1);
    }
    EXPECT_EQ(tree.Find(&five, CompareKey, nullptr), nullptr);
    tree.Remove(&five);  // absent: nothing changes
    EXPECT_EQ(CheckedKeys(tree).size(), 60u - expected.size());
}

// Removing every record leaves an empty tree that takes inserts again; the
// pool hands the freed elements out again.
TEST(Btree, EmptiedTreeWorksAgainAndReusesElements) {
    Btree tree;
    tree.Init(CompareKey, sizeof(Rec));
    std::set<const void*> elements;
    for (uint32_t k = 0; k < 500; ++k) {
        const Rec rec = MakeRec(k, k);
        tree.Insert(&rec);
        elements.insert(tree.Find(&rec, CompareKey, nullptr));
    }
    for (uint32_t k = 0; k < 500; ++k) {
        const Rec rec = MakeRec(k * 7 % 500, 0);
        tree.Remove(&rec);
    }
    EXPECT_EQ(Probe::Root(tree), nullptr);
    const Rec zero = MakeRec(0, 0);
    EXPECT_EQ(tree.Find(&zero, CompareKey, nullptr), nullptr);

    for (uint32_t k = 0; k < 500; ++k) {
        const Rec rec = MakeRec(1000 - k, k);
        tree.Insert(&rec);
        EXPECT_TRUE(elements.count(tree.Find(&rec, CompareKey, nullptr))) << k;
    }
    std::vector<uint32_t> keys = CheckedKeys(tree);
    ASSERT_EQ(keys.size(), 500u);
    EXPECT_EQ(keys.front(), 501u);
    EXPECT_EQ(keys.back(), 1000u);

    tree.Clear();
    EXPECT_EQ(Probe::Root(tree), nullptr);
    const Rec rec = MakeRec(3, 3);
    tree.Insert(&rec);
    EXPECT_EQ(CheckedKeys(tree), std::vector<uint32_t>{3});
}

// Free extents as the data archive keeps them: never overlapping, never
// adjacent.
struct Extent {
    uint64_t offset;
    uint32_t size;
};

int CompareOffset(const void* a, const void* b, void*) {
    const Extent* x = (const Extent*)a;
    const Extent* y = (const Extent*)b;
    if (x->offset != y->offset)
        return x->offset < y->offset ? -1 : 1;
    return x->size < y->size ? -1 : x->size > y->size ? 1 : 0;
}

int CompareSize(const void* a, const void* b, void*) {
    const Extent* x = (const Extent*)a;
    const Extent* y = (const Extent*)b;
    if (x->size != y->size)
        return x->size < y->size ? -1 : 1;
    return x->offset < y->offset ? -1 : x->offset > y->offset ? 1 : 0;
}

// The extent that ends at the key's offset.
int CompareEndsAt(const void* key, const void* record, void*) {
    const uint64_t at = ((const Extent*)key)->offset;
    const uint64_t end = ((const Extent*)record)->offset + ((const Extent*)record)->size;
    return at < end ? -1 : at > end ? 1 : 0;
}

// The extent that starts at the key's offset.
int CompareStartsAt(const void* key, const void* record, void*) {
    const uint64_t at = ((const Extent*)key)->offset;
    const uint64_t start = ((const Extent*)record)->offset;
    return at < start ? -1 : at > start ? 1 : 0;
}

// Best fit on the size order: never a match; every extent large enough is a
// candidate, and the smallest candidate met is kept in the user value.
int CompareBestFit(const void* key, const void* record, void* userData) {
    const Extent** best = (const Extent**)userData;
    const Extent* r = (const Extent*)record;
    if (((const Extent*)key)->size > r->size)
        return 1;
    if (!*best || CompareSize(r, *best, nullptr) < 0)
        *best = r;
    return -1;
}

TEST(Btree, LookupsWithAnotherComparison) {
    Btree byOffset, bySize;
    byOffset.Init(CompareOffset, sizeof(Extent));
    bySize.Init(CompareSize, sizeof(Extent));
    std::mt19937 rng(7);
    std::vector<Extent> extents;
    uint64_t offset = 0x100000000ull;  // above 32 bits
    for (int i = 0; i < 3000; ++i) {
        offset += 1 + rng() % 64;  // a gap: never adjacent
        const Extent e{offset, 1 + (uint32_t)(rng() % 5000)};
        extents.push_back(e);
        offset += e.size;
    }
    std::vector<Extent> shuffled = extents;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (const Extent& e : shuffled) {
        byOffset.Insert(&e);
        bySize.Insert(&e);
    }

    for (size_t i = 0; i < extents.size(); ++i) {
        const Extent& e = extents[i];
        const Extent end{e.offset + e.size, 0};
        const Extent* found = (const Extent*)byOffset.Find(&end, CompareEndsAt, nullptr);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->offset, e.offset);
        EXPECT_EQ(found->size, e.size);

        found = (const Extent*)byOffset.Find(&e, CompareStartsAt, nullptr);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->size, e.size);

        // Inside an extent or inside a gap nothing ends or starts.
        const Extent inside{e.offset + 1, 0};
        if (e.size > 1) {
            EXPECT_EQ(byOffset.Find(&inside, CompareEndsAt, nullptr), nullptr);
            EXPECT_EQ(byOffset.Find(&inside, CompareStartsAt, nullptr), nullptr);
        }
        const Extent gap{e.offset - 1, 0};
        EXPECT_EQ(byOffset.Find(&gap, CompareStartsAt, nullptr), nullptr);
        if (i == 0 || extents[i - 1].offset + extents[i - 1].size != gap.offset) {
            EXPECT_EQ(byOffset.Find(&gap, CompareEndsAt, nullptr), nullptr);
        }
    }

    // Best fit against a sorted copy.
    std::vector<Extent> sorted = extents;
    std::sort(sorted.begin(), sorted.end(),
              [](const Extent& a, const Extent& b) { return CompareSize(&a, &b, nullptr) < 0; });
    for (uint32_t want : {1u, 2u, 100u, 2500u, 4999u, 5000u, 5001u}) {
        const Extent key{0, want};
        const Extent* best = nullptr;
        EXPECT_EQ(bySize.Find(&key, CompareBestFit, &best), nullptr);
        auto expect = std::find_if(sorted.begin(), sorted.end(), [&](const Extent& e) { return e.size >= want; });
        if (expect == sorted.end()) {
            EXPECT_EQ(best, nullptr) << want;
        } else {
            ASSERT_NE(best, nullptr) << want;
            EXPECT_EQ(best->offset, expect->offset) << want;
            EXPECT_EQ(best->size, expect->size) << want;
        }
    }

    // The greatest extent by size, as the archive asks for it.
    BtreeIter iter;
    const Extent* largest = (const Extent*)iter.Last(&bySize);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->size, sorted.back().size);
    EXPECT_EQ(largest->offset, sorted.back().offset);
}

// An open iterator blocks every change; closing (or destroying) it releases
// the tree. An empty tree opens no iterator.
TEST(Btree, OpenIteratorsBlockChanges) {
    Btree tree;
    tree.Init(CompareKey, sizeof(Rec));
    BtreeIter empty;
    EXPECT_EQ(empty.Last(&tree), nullptr);
    EXPECT_EQ(Probe::Iterators(tree), 0u);

    for (uint32_t k = 0; k < 40; ++k) {
        const Rec rec = MakeRec(k, k);
        tree.Insert(&rec);
    }
    const Rec rec = MakeRec(1, 1);
    {
        BtreeIter first, second;
        EXPECT_EQ(((const Rec*)first.Last(&tree))->key, 39u);
        EXPECT_EQ(((const Rec*)second.Last(&tree))->key, 39u);
        EXPECT_EQ(Probe::Iterators(tree), 2u);
        // Reopening an iterator does not count twice.
        EXPECT_EQ(((const Rec*)second.Last(&tree))->key, 39u);
        EXPECT_EQ(Probe::Iterators(tree), 2u);

        EXPECT_ASSERTS(tree.Insert(&rec), "!m_iterators");
        EXPECT_ASSERTS(tree.Remove(&rec), "!m_iterators");
        EXPECT_ASSERTS(tree.Clear(), "!m_iterators");
        EXPECT_ASSERTS(tree.Destroy(), "!m_iterators");

        // Walking to the end keeps the iterator open.
        while (first.Prev()) {
        }
        EXPECT_EQ(first.Prev(), nullptr);
        EXPECT_EQ(Probe::Iterators(tree), 2u);
        first.Close();
        first.Close();
        EXPECT_EQ(Probe::Iterators(tree), 1u);
        EXPECT_ASSERTS(first.Prev(), "m_tree");
        EXPECT_ASSERTS(tree.Remove(&rec), "!m_iterators");
    }
    EXPECT_EQ(Probe::Iterators(tree), 0u);
    tree.Remove(&rec);
    EXPECT_EQ(CheckedKeys(tree).size(), 39u);
    EXPECT_EQ(ReverseKeys(tree).size(), 39u);
}

// Reverse iteration over trees of every small size and a few shapes.
TEST(Btree, ReverseIterationVisitsEveryRecord) {
    for (uint32_t size : {1u, 2u, 16u, 17u, 25u, 153u, 154u, 1000u}) {
        Btree tree;
        tree.Init(CompareKey, sizeof(Rec));
        std::vector<uint32_t> expected;
        for (uint32_t i = 0; i < size; ++i) {
            const uint32_t key = (i * 7919u) % size;
            const Rec rec = MakeRec(key, i);
            tree.Insert(&rec);
            expected.push_back(key);
        }
        std::sort(expected.rbegin(), expected.rend());
        EXPECT_EQ(ReverseKeys(tree), expected) << size;
    }
}

}  // namespace
