/*
 * Times insertion, lookup and removal with reinsertion on a Btree, each against a std::multiset
 * fed the same records. Both containers order by offset and then size, through two comparators
 * that must agree. The insertion test builds its containers afresh on each run. A second pair,
 * filled once, then serves the other two tests, and the removal test puts each record back so that
 * its next run starts full. Contents are checked by walking both containers side by side, lookups
 * by counting hits.
 */
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "base/rtl/btree.h"
#include "bench/bench.h"

namespace {

const unsigned RECORDS = 100000;

// 12 bytes of fields padded to 16 by the alignment of offset. The tree is given sizeof(Extent),
// padding included, but the comparators read the fields alone.
struct Extent {
    uint64_t offset;
    uint32_t size;
};

struct ExtentLess {
    bool operator()(const Extent& a, const Extent& b) const {
        return a.offset != b.offset ? a.offset < b.offset : a.size < b.size;
    }
};

// The three-way form of ExtentLess. It compares instead of subtracting, because a 64-bit
// difference of offsets would not fit the int result.
int CompareExtent(const void* a, const void* b, void*) {
    const Extent* x = (const Extent*)a;
    const Extent* y = (const Extent*)b;
    if (x->offset != y->offset)
        return x->offset < y->offset ? -1 : 1;
    return x->size < y->size ? -1 : x->size > y->size ? 1 : 0;
}

// The fixed seed gives the same records on every run. Braced initialisers are evaluated left to
// right, so the offset, cut to 40 bits, takes the first draw and the size the second.
std::vector<Extent> RandomExtents() {
    std::mt19937_64 rng(1);
    std::vector<Extent> extents(RECORDS);
    for (Extent& e : extents)
        e = Extent{rng() & 0xFFFFFFFFFFull, (uint32_t)rng()};
    return extents;
}

using ExtentSet = std::multiset<Extent, ExtentLess>;

// Whether the tree holds the records of the set, in the same order.
bool SameRecords(Btree* tree, const ExtentSet& set) {
    BtreeIter it;
    auto rit = set.rbegin();
    // Walks both from the greatest record down. The set's end is tested before rit is read, in
    // case the tree holds more records.
    for (const void* p = it.Last(tree); p; p = it.Prev(), ++rit) {
        if (rit == set.rend())
            return false;
        const Extent* e = (const Extent*)p;
        if (e->offset != rit->offset || e->size != rit->size)
            return false;
    }
    // Unless the set is used up too, the tree held fewer records.
    return rit == set.rend();
}

}  // namespace

// Inserting, finding and removing 100,000 random 16-byte records, against
// std::multiset of the same records.
BENCH(Btree) {
    const std::vector<Extent> extents = RandomExtents();

    // Held outside the lambdas so that the last containers built are still there for the check.
    std::unique_ptr<Btree> built;
    std::unique_ptr<ExtentSet> builtSet;
    BenchCompare(
        "Btree::Insert", "std::multiset::insert", BenchRate("M/s", RECORDS / 1e6),
        [&] {
            // Replacing the container also destroys the one from the previous run, so that cost
            // falls inside the timing on both sides.
            built.reset(new Btree);
            built->Init(CompareExtent, sizeof(Extent));
            for (const Extent& e : extents)
                built->Insert(&e);
            BenchKeep(*built);
        },
        [&] {
            builtSet.reset(new ExtentSet);
            for (const Extent& e : extents)
                builtSet->insert(e);
            BenchKeep(*builtSet);
        },
        [&] { return SameRecords(built.get(), *builtSet); });
    built.reset();
    builtSet.reset();

    Btree tree;
    tree.Init(CompareExtent, sizeof(Extent));
    ExtentSet set;
    for (const Extent& e : extents) {
        tree.Insert(&e);
        set.insert(e);
    }
    unsigned oursFound = 0, theirsFound = 0;
    BenchCompare(
        "Btree::Find", "std::multiset::find", BenchRate("M/s", RECORDS / 1e6),
        [&] {
            unsigned found = 0;
            for (const Extent& e : extents)
                found += tree.Find(&e, CompareExtent, nullptr) != nullptr;
            oursFound = found;
        },
        [&] {
            unsigned found = 0;
            for (const Extent& e : extents)
                found += set.find(e) != set.end();
            theirsFound = found;
        },
        [&] { return oursFound == RECORDS && theirsFound == RECORDS; });

    BenchCompare(
        "Btree::Remove + Insert", "std::multiset::erase + insert", BenchRate("M/s", RECORDS / 1e6),
        [&] {
            for (const Extent& e : extents)
                tree.Remove(&e);
            for (const Extent& e : extents)
                tree.Insert(&e);
        },
        [&] {
            // Erasing by iterator takes out one record; erasing by value would take all its
            // duplicates, and a later find would then return end(), which must not be erased.
            for (const Extent& e : extents)
                set.erase(set.find(e));
            for (const Extent& e : extents)
                set.insert(e);
        },
        [&] { return SameRecords(&tree, set); });
}
