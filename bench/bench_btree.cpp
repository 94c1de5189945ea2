#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "base/rtl/btree.h"
#include "bench/bench.h"

namespace {

const unsigned RECORDS = 100000;

struct Extent {
    uint64_t offset;
    uint32_t size;
};

struct ExtentLess {
    bool operator()(const Extent& a, const Extent& b) const {
        return a.offset != b.offset ? a.offset < b.offset : a.size < b.size;
    }
};

int CompareExtent(const void* a, const void* b, void*) {
    const Extent* x = (const Extent*)a;
    const Extent* y = (const Extent*)b;
    if (x->offset != y->offset)
        return x->offset < y->offset ? -1 : 1;
    return x->size < y->size ? -1 : x->size > y->size ? 1 : 0;
}

std::vector<Extent> RandomExtents() {
    std::mt19937_64 rng(1);
    std::vector<Extent> extents(RECORDS);
    for (Extent& e : extents)
        e = Extent{rng() & 0xFFFFFFFFFFull, (uint32_t)rng()};
    return extents;
}

}  // namespace

// Inserting, finding and removing 100,000 random 16-byte records, against
// std::multiset of the same records.
BENCH(Btree) {
    const std::vector<Extent> extents = RandomExtents();

    double seconds = BenchTime([&] {
        Btree tree;
        tree.Init(CompareExtent, sizeof(Extent));
        for (const Extent& e : extents)
            tree.Insert(&e);
        BenchKeep(tree);
    });
    BenchReport("Btree::Insert", RECORDS / seconds / 1e6, "M/s");
    seconds = BenchTime([&] {
        std::multiset<Extent, ExtentLess> set;
        for (const Extent& e : extents)
            set.insert(e);
        BenchKeep(set);
    });
    BenchReport("std::multiset::insert", RECORDS / seconds / 1e6, "M/s");

    Btree tree;
    tree.Init(CompareExtent, sizeof(Extent));
    std::multiset<Extent, ExtentLess> set;
    for (const Extent& e : extents) {
        tree.Insert(&e);
        set.insert(e);
    }
    seconds = BenchTime([&] {
        unsigned found = 0;
        for (const Extent& e : extents)
            found += tree.Find(&e, CompareExtent, nullptr) != nullptr;
        BenchKeep(found);
    });
    BenchReport("Btree::Find", RECORDS / seconds / 1e6, "M/s");
    seconds = BenchTime([&] {
        unsigned found = 0;
        for (const Extent& e : extents)
            found += set.find(e) != set.end();
        BenchKeep(found);
    });
    BenchReport("std::multiset::find", RECORDS / seconds / 1e6, "M/s");

    seconds = BenchTime([&] {
        for (const Extent& e : extents)
            tree.Remove(&e);
        for (const Extent& e : extents)
            tree.Insert(&e);
    });
    BenchReport("Btree::Remove + Insert", RECORDS / seconds / 1e6, "M/s");
    seconds = BenchTime([&] {
        for (const Extent& e : extents)
            set.erase(set.find(e));
        for (const Extent& e : extents)
            set.insert(e);
    });
    BenchReport("std::multiset::erase + insert", RECORDS / seconds / 1e6, "M/s");
}
