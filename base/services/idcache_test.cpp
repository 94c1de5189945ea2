/*
 * Checks the id cache from outside, through its public calls and the two counters, Count and
 * SlotCount. The fixed cases pick ids by their low bits: with 16 slots an id starts probing at id
 * & 15, so chosen ids collide, wrap or fill a run of slots. Changing an Init size or a batch
 * length can therefore stop a case from reaching its path. The last test compares random batches
 * with a std::set.
 */
#include "base/services/idcache.h"

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

TEST(IdCache, InitRoundsTwiceTheCountUpToAPowerOfTwo) {
    const struct {
        unsigned n;
        unsigned slots;
    } cases[] = {{1, 2}, {4, 8}, {5, 16}, {8, 16}, {9, 32}, {100, 256}};
    for (auto& c : cases) {
        CIdCache cache;
        cache.Init(c.n);
        EXPECT_EQ(cache.SlotCount(), c.slots) << c.n;
        EXPECT_EQ(cache.Count(), 0u);
    }
}

TEST(IdCache, SecondInitWithIdsHeldChangesNothing) {
    CIdCache cache;
    cache.Init(8);
    // 19 & 15 is 3, so both ids start at slot 3 and one must probe onward.
    const uint32_t ids[] = {3, 19};
    cache.InsertMany(2, ids);
    cache.Init(100);
    EXPECT_EQ(cache.SlotCount(), 16u);
    EXPECT_TRUE(cache.Contains(3));
    EXPECT_TRUE(cache.Contains(19));

    cache.Clear();
    cache.Init(100);
    EXPECT_EQ(cache.SlotCount(), 256u);
}

TEST(IdCache, InsertReportsDuplicates) {
    CIdCache cache;
    cache.Init(4);
    EXPECT_TRUE(cache.Insert(42));
    EXPECT_FALSE(cache.Insert(42));
    EXPECT_EQ(cache.Count(), 0u);  // only InsertMany counts

    // 42 already sits in a slot uncounted, so only 7 and 8 raise the count. The batch must not
    // rebuild: 4 * 3 = 12 stays below 8 * 2 = 16.
    const uint32_t ids[] = {7, 7, 8, 42};
    cache.InsertMany(4, ids);
    EXPECT_EQ(cache.Count(), 2u);
}

TEST(IdCache, ClearEmptiesAndKeepsSlots) {
    CIdCache cache;
    cache.Init(8);
    const uint32_t ids[] = {1, 2, 3, 17};
    cache.InsertMany(4, ids);
    cache.Clear();
    EXPECT_EQ(cache.SlotCount(), 16u);
    EXPECT_EQ(cache.Count(), 0u);
    for (uint32_t id : ids)
        EXPECT_FALSE(cache.Contains(id));
    cache.InsertMany(1, ids);
    EXPECT_TRUE(cache.Contains(1));
    EXPECT_FALSE(cache.Contains(17));
}

TEST(IdCache, ZeroIsNeverHeld) {
    CIdCache cache;
    EXPECT_FALSE(cache.Contains(0));
    cache.Init(8);
    std::vector<uint32_t> ids;
    for (uint32_t id = 16; id <= 16 * 10; id += 16)  // all start at slot 0
        ids.push_back(id);
    // Ten ids stay below the rebuild limit and occupy slots 0 to 9, so looking up 0 walks that run
    // to an empty slot, whose value equals the id sought.
    cache.InsertMany((unsigned)ids.size(), ids.data());
    EXPECT_FALSE(cache.Contains(0));
    EXPECT_ASSERTS(cache.Insert(0), "id");
}

TEST(IdCache, ProbesWrapFromTheLastSlot) {
    CIdCache cache;
    cache.Init(8);  // mask 15
    // All four start at slot 15, so three of them wrap to slots 0, 1 and 2.
    const uint32_t ids[] = {15, 31, 47, 63};
    cache.InsertMany(4, ids);
    for (uint32_t id : ids)
        EXPECT_TRUE(cache.Contains(id));
    EXPECT_FALSE(cache.Contains(79));
}

TEST(IdCache, BatchReachingTwoThirdsRebuilds) {
    CIdCache cache;
    cache.Init(8);  // 16 slots
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; id <= 10; ++id)
        ids.push_back(id * 3);
    cache.InsertMany(10, ids.data());  // 30 < 32: no rebuild
    EXPECT_EQ(cache.SlotCount(), 16u);
    const uint32_t more = 1000;
    cache.InsertMany(1, &more);  // 33 >= 32: rebuild for 11 ids
    EXPECT_EQ(cache.SlotCount(), 32u);
    EXPECT_EQ(cache.Count(), 11u);
    for (uint32_t id : ids)
        EXPECT_TRUE(cache.Contains(id));
    EXPECT_TRUE(cache.Contains(more));

    CIdCache empty;  // never sized: the first batch sizes it
    empty.InsertMany(3, ids.data());
    EXPECT_EQ(empty.SlotCount(), 8u);
    EXPECT_EQ(empty.Count(), 3u);
}

// Batches of random ids, duplicates included, against std::set.
TEST(IdCache, MatchesASetAcrossBatches) {
    std::mt19937 rng(11);
    CIdCache cache;
    cache.Init(4);
    std::set<uint32_t> model;
    for (int batch = 0; batch < 40; ++batch) {
        std::vector<uint32_t> ids;
        for (int i = rng() % 30; i > 0; --i)
            ids.push_back(1 + rng() % 600);
        cache.InsertMany((unsigned)ids.size(), ids.data());
        model.insert(ids.begin(), ids.end());
        ASSERT_EQ(cache.Count(), model.size());
        // Staying under two thirds leaves empty slots, which end the probe for an absent id.
        ASSERT_LT(cache.Count() * 3, cache.SlotCount() * 2);
        // Ids 601 to 620 are never drawn, so they must always be absent.
        for (uint32_t id = 1; id <= 620; ++id)
            ASSERT_EQ(cache.Contains(id), model.count(id) != 0) << id;
    }
}

}  // namespace
