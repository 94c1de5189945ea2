// Box maps and their leaf lists, and triangulation with edge matching across
// chunks: random box maps on every chunk, changed a few at a time, with the
// decimation task's phases run by hand.
#include <cstring>
#include <optional>
#include <thread>

#include <gtest/gtest-spi.h>

#include "base/os/osalloc.h"
#include "engine/map/terrain/terrainlod_testutil.h"

namespace {

struct BoxMapFixture {
    TrnChainAllocator allocator;
    ChunkBoxMap map;
    BoxMapFixture() {
        TerrainTablesBuild();
        TrnChainAllocatorInit(&allocator);
        ChunkBoxMapInit(&map);
        map.leaves.m_allocator = &allocator;
    }
    ~BoxMapFixture() {
        ChunkBoxMapFree(&map);
        TrnChainAllocatorRelease(&allocator);
    }
};

TEST(TerrainBoxMap, SplitsLeafCountsAndHash) {
    BoxMapFixture f;
    EXPECT_EQ(f.map.leafCount, 1u);
    EXPECT_FALSE(IsBoxSplit(&f.map, 0));
    EXPECT_EQ(ChunkBoxMapDeepestPresent(&f.map, 900), 0u);
    ChunkBoxMapSplit(&f.map, 0);
    EXPECT_EQ(f.map.boxBits[1], 0x0F);
    EXPECT_EQ(f.map.leafCount, 4u);
    EXPECT_EQ(f.map.hash, (0u ^ 4u) | 0u);
    // Down to box 340 along its ancestors.
    for (uint32_t b : {4u, 20u, 84u, 340u})
        ChunkBoxMapSplit(&f.map, b);
    for (uint32_t b = 1361; b <= 1364; ++b)
        EXPECT_TRUE(ChunkBoxMapPresent(&f.map, b)) << b;
    EXPECT_FALSE(ChunkBoxMapPresent(&f.map, 1357));
    EXPECT_EQ(ChunkBoxMapDeepestPresent(&f.map, 1357), 339u);
    EXPECT_EQ(ChunkBoxMapDeepestPresent(&f.map, 1000), 3u);
    EXPECT_EQ(ChunkBoxMapDeepestPresent(&f.map, 3), 3u);
    // An absent box cannot be split.
    EXPECT_ASSERTS(ChunkBoxMapSplit(&f.map, 5), "m_boxMap[offset] & mask");
    ChunkBoxMapSplitAll(&f.map);
    EXPECT_EQ(f.map.leafCount, 1024u);
    EXPECT_EQ(f.map.hash, 0xFFFFFFFFu);
    for (uint32_t b = 0; b < TRN_BOXES_ALL; ++b)
        ASSERT_EQ(IsBoxSplit(&f.map, b), b < TRN_BOXES) << b;
    ChunkBoxMapBuildLeaves(&f.map);
    EXPECT_EQ(f.map.leaves.count, 1024u);
}

TEST(TerrainBoxMap, SameSplitsGiveSameHashOtherOrderDiffers) {
    BoxMapFixture a, b;
    for (uint32_t box : {0u, 1u, 2u})
        ChunkBoxMapSplit(&a.map, box);
    for (uint32_t box : {0u, 2u, 1u})
        ChunkBoxMapSplit(&b.map, box);
    EXPECT_EQ(a.map.leafCount, b.map.leafCount);
    EXPECT_NE(a.map.hash, b.map.hash);
}

TEST(TerrainBoxMap, LeafListsUseChainNodesOnlyPastFour) {
    BoxMapFixture f;
    const uint32_t nodesAtStart = f.allocator.m_chunkBuffer.Count();
    ChunkBoxMapSplit(&f.map, 0);  // 4 leaves
    ChunkBoxMapBuildLeaves(&f.map);
    EXPECT_EQ(f.map.leaves.count, 4u);
    EXPECT_EQ(f.map.leaves.head, 0);
    EXPECT_EQ(f.allocator.m_chunkBuffer.Count(), nodesAtStart);
    // 7, 10, ... 19 leaves: one node each time (the old one is reused).
    for (uint32_t box = 1; box <= 4; ++box) {
        ChunkBoxMapSplit(&f.map, box);
        ChunkBoxMapBuildLeaves(&f.map);
        const uint32_t leaves = 4 + 3 * box;
        EXPECT_EQ(f.map.leaves.count, leaves);
        EXPECT_NE(f.map.leaves.head, 0);
        EXPECT_EQ(TrnChainNodeAt(&f.allocator, f.map.leaves.head).next, 0);
        EXPECT_EQ(f.allocator.m_chunkBuffer.Count(), nodesAtStart + 1);
    }
    // 16 leaves of size 8 in Hilbert order: consecutive boxes share a side.
    uint16_t leaves[1024];
    TrnChainRead(&f.map.leaves, leaves);
    for (uint32_t i = 1; i < 16; ++i) {
        const TrnPoint a = g_trnTables.boxOrigin[leaves[i - 1]], b = g_trnTables.boxOrigin[leaves[i]];
        EXPECT_EQ(std::abs((int)a.x - (int)b.x) + std::abs((int)a.y - (int)b.y), 8) << i;
    }
    // 19 leaves still fit one node; 22 need a second.
    ChunkBoxMapSplit(&f.map, 5);
    ChunkBoxMapBuildLeaves(&f.map);
    EXPECT_EQ(TrnChainNodeAt(&f.allocator, f.map.leaves.head).next, 0);
    ChunkBoxMapSplit(&f.map, 6);
    ChunkBoxMapBuildLeaves(&f.map);
    EXPECT_EQ(f.map.leaves.count, 22u);
    EXPECT_NE(TrnChainNodeAt(&f.allocator, f.map.leaves.head).next, 0);
    EXPECT_EQ(f.allocator.m_chunkBuffer.Count(), nodesAtStart + 2);
    // Every leaf, in order, back out of the chain.
    TrnChainRead(&f.map.leaves, leaves);
    std::set<uint16_t> distinct(leaves, leaves + 22);
    EXPECT_EQ(distinct.size(), 22u);
    for (uint16_t box : distinct)
        EXPECT_FALSE(IsBoxSplit(&f.map, box)) << box;
}

// Every chunk of the terrain built by hand with random box maps: the
// triangulation and edge-matching phases run as the decimation task runs
// them, and modelling gives each chunk's triangles.
class RandomBoxes : public TerrainLodFixture {
protected:
    void Build() {
        TerrainTablesBuild();
        TerrainChunkMgr* mgr = &terrain->work->chunkMgr;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                TerrainChunk* c = TerrainChunkGetOrCreate(mgr, {x, y});
                TerrainChunkSetCoord(c, {x, y}, terrain->rect);
            }
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                TerrainChunkLinkNeighbours(mgr, Chunk(x, y));
                Chunk(x, y)->flags |= CHUNK_FLAG_BUILT;
            }
        // A built chunk is triangulated with its first predecimation.
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                Queue(Chunk(x, y));
        Decimate();
    }
    void RandomMap(TerrainChunk* c, std::mt19937* rng) {
        ChunkBoxMapReset(&c->newMap);
        const uint32_t p = (*rng)() % 100;
        for (uint32_t b = 0; b < TRN_BOXES; ++b)
            if (ChunkBoxMapPresent(&c->newMap, b) && (*rng)() % 100 < p)
                ChunkBoxMapSplit(&c->newMap, b);
    }
    void Queue(TerrainChunk* c) {
        if (!c->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            c->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
            refine.Add({c->coord.x, c->coord.y});
        }
    }
    void Decimate() {
        for (uint32_t i = 0; i < refine.Count(); ++i) {
            TerrainChunk* c = Chunk(refine[i].x, refine[i].y);
            if (!ChunkIsBuilt(c) || !c->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
                continue;
            ChunkTriangulate(c, terrain->gridDims, &refine, &stitch);
            ChunkResendEdgeSplits(c, &stitch);
        }
        for (uint32_t i = 0; i < stitch.Count(); ++i) {
            const TerrainEdge e = stitch[i];
            TerrainChunk* c = Chunk(e.x, e.y);
            TerrainChunk* n = c->neighbours[e.direction];
            if (!n || !ChunkIsBuilt(n)) {
                c->m_splitsToBeSent &= (uint8_t)~(1u << e.direction);
                continue;
            }
            ChunkApplyEdgeSplits(c, terrain->gridDims, n, e.direction, &stitch);
        }
        refine.SetCount(0, 0);
        stitch.SetCount(0, 0);
    }
    std::vector<std::array<P, 3>> Modelled() {
        std::vector<std::array<P, 3>> out;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                TerrainChunk* c = Chunk(x, y);
                if (!ChunkIsBuilt(c))
                    continue;
                c->flags |= CHUNK_FLAG_AWAITING_MODELING;
                ChunkModel(c);
                for (uint32_t i = 0; i + 2 < c->m_indexBuffer.count; i += 3) {
                    std::array<P, 3> t;
                    for (int k = 0; k < 3; ++k) {
                        const TrnPoint v = g_trnTables.vertexPos[c->m_indexBuffer.indices[i + k]];
                        t[k] = {std::llround(c->originX + 96.0f * v.x), std::llround(c->originY - 96.0f * v.y)};
                    }
                    out.push_back(t);
                }
                MemFree(c->m_indexBuffer.indices);
                c->m_indexBuffer.indices = nullptr;
            }
        return out;
    }
    void Body();
    TArray<TerrainCoord> refine;
    TArray<TerrainEdge> stitch;
};

// Random box maps, changed a few chunks at a time as predecimation changes
// them: after each round the modelled surface has no crack and no
// T-junction.
TEST_F(RandomBoxes, CrackFreeAcrossChunksWithForcedSplits) {
    Build();
    std::mt19937 rng(11);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            RandomMap(Chunk(x, y), &rng);
            Queue(Chunk(x, y));
        }
    uint32_t forced = 0;
    for (uint32_t round = 0; round < 25; ++round) {
        if (round) {
            // Predecimation: a changed chunk and all its neighbours.
            for (uint32_t k = 0; k < 1 + rng() % 6; ++k) {
                TerrainChunk* c = Chunk(rng() % 8, rng() % 8);
                RandomMap(c, &rng);
                Queue(c);
                for (TerrainChunk* n : c->neighbours)
                    if (n)
                        Queue(n);
            }
        }
        Decimate();
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                for (const TrnSplitList& list : Chunk(x, y)->splitLists)
                    forced += list.m_count;
        ExpectCrackFreeTriangles(Modelled(), ("round " + std::to_string(round)).c_str());
        if (HasFailure())
            return;
    }
    // The property covered splits forced across chunks.
    EXPECT_GT(forced, 0u);
}

TEST_F(RandomBoxes, ForcedSplitsTowardUnbuiltAndWithdrawn) {
    auto failure = vhtest::CatchAssertion([&] { Body(); });
    if (failure)
        ADD_FAILURE() << failure->expression << " " << failure->path << ":" << failure->line;
}
void RandomBoxes::Body() {
    Build();
    std::mt19937 rng(5);
    TerrainChunk* c = Chunk(4, 4);
    uint32_t dir = 4;
    for (uint32_t attempt = 0; attempt < 200 && dir == 4; ++attempt) {
        for (uint32_t y = 3; y <= 5; ++y)
            for (uint32_t x = 3; x <= 5; ++x)
                RandomMap(Chunk(x, y), &rng);
        // Predecimation queues the changed chunks and their neighbours.
        for (uint32_t y = 2; y <= 6; ++y)
            for (uint32_t x = 2; x <= 6; ++x)
                Queue(Chunk(x, y));
        Decimate();
        for (uint32_t d = 0; d < 4 && dir == 4; ++d)
            if (c->splitLists[d].m_count)
                dir = d;
    }
    ASSERT_NE(dir, 4u);
    ExpectCrackFreeTriangles(Modelled(), "found");
    TerrainChunk* n = c->neighbours[dir];
    EXPECT_TRUE(n->incoming >> (dir ^ 1) & 1);
    const uint32_t count = c->splitLists[dir].m_count;
    // Toward an unbuilt neighbour: recorded, no incoming bit, no edge record.
    n->flags &= ~CHUNK_FLAG_BUILT;
    Queue(c);
    ChunkTriangulate(c, terrain->gridDims, &refine, &stitch);
    EXPECT_EQ(c->splitLists[dir].m_count, count);
    EXPECT_EQ(n->incoming >> (dir ^ 1) & 1, 0);
    EXPECT_EQ(c->m_splitsToBeSent >> dir & 1, 0);
    for (uint32_t i = 0; i < stitch.Count(); ++i)
        EXPECT_FALSE(stitch[i].x == 4 && stitch[i].y == 4 && stitch[i].direction == dir);
    Decimate();
    n->flags |= CHUNK_FLAG_BUILT;
    Queue(c);
    Decimate();
    ASSERT_EQ(c->splitLists[dir].m_count, count);
    ExpectCrackFreeTriangles(Modelled(), "rebuilt");
    // Withdrawn: new boxes for the chunk until a split it asked of n is no
    // longer asked; n is then queued again and triangulated from its own
    // boxes: its triangles are those of a triangulation from cleared bits.
    bool withdrawn = false;
    for (uint32_t attempt = 0; attempt < 200 && !withdrawn; ++attempt) {
        RandomMap(c, &rng);
        Queue(c);
        const uint32_t before = refine.Count();
        ChunkTriangulate(c, terrain->gridDims, &refine, &stitch);
        ChunkResendEdgeSplits(c, &stitch);
        withdrawn = n->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION);
        if (withdrawn) {
            bool queued = false;
            for (uint32_t i = before; i < refine.Count(); ++i)
                queued = queued || (refine[i].x == n->coord.x && refine[i].y == n->coord.y);
            EXPECT_TRUE(queued);
        }
        for (TerrainChunk* m : c->neighbours)
            Queue(m);
        Decimate();
    }
    ASSERT_TRUE(withdrawn);
    ExpectCrackFreeTriangles(Modelled(), "after withdrawal");
    Decimate();
    std::vector<uint8_t> once(n->newMap.triBits, n->newMap.triBits + BOXMAP_TRI_BYTES);
    memset(n->newMap.triBits, 0, BOXMAP_TRI_BYTES);
    Queue(n);
    Decimate();
    EXPECT_EQ(std::vector<uint8_t>(n->newMap.triBits, n->newMap.triBits + BOXMAP_TRI_BYTES), once);
    ExpectCrackFreeTriangles(Modelled(), "withdrawn");
}

// The crack check itself: the whole terrain as two triangles passes; split
// on one side of their shared edge only, the edge is used once and the split
// corner lies inside it.
TEST_F(TerrainLodFixture, TheCrackCheckFindsOpenEdgesAndCornersInsideEdges) {
    static const int64_t e = int64_t(8 * LOD_TEST_CHUNK), m = e / 2;
    static const std::vector<std::array<P, 3>> sound = {{{{0, 0}, {e, 0}, {e, e}}}, {{{0, 0}, {e, e}, {0, e}}}};
    static const std::vector<std::array<P, 3>> cracked = {
        {{{0, 0}, {e, 0}, {e, e}}}, {{{0, 0}, {m, m}, {0, e}}}, {{{m, m}, {e, e}, {0, e}}}};
    ExpectCrackFreeTriangles(sound, "sound");
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        ExpectCrackFreeTriangles(cracked, "cracked");
    }
    std::string messages;
    for (int i = 0; i < results.size(); ++i)
        messages += std::string(results.GetTestPartResult(i).message()) + "\n";
    for (const char* expected : {"edge (0,0)-(24576,24576) used 1 times", "edge (0,0)-(12288,12288) used 1 times",
                                 "edge (12288,12288)-(24576,24576) used 1 times",
                                 "vertex (12288,12288) inside an edge"})
        EXPECT_NE(messages.find(expected), std::string::npos) << expected << " not in:\n" << messages;
}

TEST_F(TerrainLodFixture, OneCellNeighbourBoxIsNotRefinedAgainst) {
    TerrainTablesBuild();
    TerrainChunkMgr* mgr = &terrain->work->chunkMgr;
    TerrainChunk* a = TerrainChunkGetOrCreate(mgr, {4, 4});
    TerrainChunkSetCoord(a, {4, 4}, terrain->rect);
    a->flags |= CHUNK_FLAG_BUILT;
    // Box 85 (size 2) beside box 86 split into cells: 85 refines toward 86
    // down to the cells' level; the cells themselves never refine.
    for (uint32_t b : {0u, 1u, 5u, 21u, 85u, 86u})
        ChunkBoxMapSplit(&a->newMap, b);
    TArray<TerrainCoord> refine;
    TArray<TerrainEdge> stitch;
    a->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
    ChunkTriangulate(a, terrain->gridDims, &refine, &stitch);
    // Cell boxes keep their two triangles only.
    const TrnTriMap cell = TrnTriMapOf(&a->newMap, 4 * 85 + 2);
    EXPECT_TRUE(TrnTriExists(cell, 0));
    EXPECT_TRUE(TrnTriExists(cell, 1));
    EXPECT_FALSE(IsTriSplit(cell, 0));
}

}  // namespace

namespace {

// The static stacks and scratch serve one thread: another is refused.
TEST(TerrainLodThread, AnotherThreadIsRefused) {
    TerrainLodCheckThread();
    std::optional<vhtest::AssertionFailure> failure;
    std::thread other([&] { failure = vhtest::CatchAssertion([] { TerrainLodCheckThread(); }); });
    other.join();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->expression, "the level of detail runs on one thread");
    TerrainLodCheckThread();
}

}  // namespace
