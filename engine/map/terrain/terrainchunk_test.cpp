// Chunk records and their manager (recycling, neighbour links, the rect
// cursor), the query scratch buffers, and the task queues' scheduler.
#include <string>
#include <utility>
#include <vector>

#include "engine/map/terrain/terrainchunk.h"
#include "testsupport/vh_test.h"

namespace {

// Drives the chunk manager, the scratch slots and the task scheduler through their public
// functions and checks the records and counters directly. Small fixtures own a manager and release
// it in their destructor, so a test that stops early still cleans up. Chunk tests follow a record
// through creation, linking, destruction and reuse; task tests queue work by hand, then compare
// the order in which it drains. Misuse is checked by the text of the assertion it must raise.
struct ChunkMgr {
    TerrainChunkMgr mgr;
    explicit ChunkMgr(TerrainDims dims) { TerrainChunkMgrInit(&mgr, dims); }
    ~ChunkMgr() { TerrainChunkMgrRelease(&mgr); }
};

TEST(TerrainChunks, DestroyedRecordIsReusedFreshWithItsBlock) {
    ChunkMgr m({128, 96});
    TerrainChunk* first = TerrainChunkGetOrCreate(&m.mgr, {1, 2});
    // CHUNK_FLAG_NEW (0x200) plus CHUNK_FLAG_NOT_READY (0x800).
    EXPECT_EQ(first->flags, 0xA00u);
    EXPECT_EQ(first->band, -1);
    ASSERT_NE(first->m_peakField, nullptr);
    EXPECT_EQ(first->m_errorField, first->m_peakField + 682);
    // Kept to show later that recycling reuses the allocation and not just the record.
    uint8_t* block = first->m_peakField;
    // A filled slot is returned as it is, without being initialised again.
    EXPECT_EQ(TerrainChunkGetOrCreate(&m.mgr, {1, 2}), first);
    // Dirty it, then destroy it.
    TerrainChunkSetCoord(first, {1, 2}, MathRect{0, 0, 12288, 9216});
    first->flags |= CHUNK_FLAG_BUILT | CHUNK_FLAG_TEXTURE_QUEUED;
    first->band = first->textureBand = 3;
    first->triangleCount = 77;
    first->cornerHeights[2] = 5.0f;
    TerrainChunkDestroy(&m.mgr, {1, 2});
    EXPECT_EQ(TerrainChunkGet(&m.mgr, {1, 2}), nullptr);
    // Reading the record after its destruction works because it is parked in the free list, not
    // deleted.
    EXPECT_TRUE(first->FlagTest(CHUNK_FLAG_DESTROYED));
    // The next chunk anywhere takes the same record, as new.
    TerrainChunk* second = TerrainChunkGetOrCreate(&m.mgr, {3, 0});
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->m_peakField, block);
    // Neither the built and queued flags set above nor the destroyed mark may survive.
    EXPECT_EQ(second->flags, 0xA00u);
    EXPECT_EQ(second->band, -1);
    EXPECT_EQ(second->textureBand, -1);
    EXPECT_EQ(second->triangleCount, 0u);
    EXPECT_EQ(second->cornerHeights[2], 0.0f);
    // With the free list empty, a new record.
    EXPECT_NE(TerrainChunkGetOrCreate(&m.mgr, {1, 2}), first);
}

TEST(TerrainChunks, FreeListHandsOutTheOldestFirst) {
    ChunkMgr m({128, 128});
    TerrainChunk* a = TerrainChunkGetOrCreate(&m.mgr, {0, 0});
    TerrainChunk* b = TerrainChunkGetOrCreate(&m.mgr, {1, 0});
    // The order of destruction, not of creation or position, decides who is reused first: a goes
    // in front of b.
    TerrainChunkDestroy(&m.mgr, {0, 0});
    TerrainChunkDestroy(&m.mgr, {1, 0});
    EXPECT_EQ(TerrainChunkGetOrCreate(&m.mgr, {2, 2}), a);
    EXPECT_EQ(TerrainChunkGetOrCreate(&m.mgr, {3, 3}), b);
}

TEST(TerrainChunks, OriginFromTheTerrainRect) {
    ChunkMgr m({128, 128});
    TerrainChunk* c = TerrainChunkGetOrCreate(&m.mgr, {2, 3});
    TerrainChunkSetCoord(c, {2, 3}, MathRect{-1000, -500, 11288, 11788});
    // -1000 + 6144 = 5144 from the left edge.
    EXPECT_FLOAT_EQ(c->originX, -1000 + 2 * 3072.0f);
    // 11788 - 9216 = 2572, measured down from the top edge; the rect's y0 of -500 plays no part.
    EXPECT_FLOAT_EQ(c->originY, 11788 - 3 * 3072.0f);
}

// Links both ways with built neighbours only: a chunk built before its right
// neighbour exists gets both pointers from the neighbour's own linking.
TEST(TerrainChunks, NeighbourLinksSetByTheLaterChunk) {
    ChunkMgr m({96, 96});
    // The built flag is set after linking, which works because linking tests the flag of the
    // neighbours and not of the chunk itself.
    auto build = [&](TerrainDims coord) {
        TerrainChunk* c = TerrainChunkGetOrCreate(&m.mgr, coord);
        TerrainChunkSetCoord(c, coord, MathRect{0, 0, 9216, 9216});
        TerrainChunkLinkNeighbours(&m.mgr, c);
        c->flags |= CHUNK_FLAG_BUILT;
        return c;
    };
    TerrainChunk* left = build({1, 1});
    for (TerrainChunk* n : left->neighbours)
        EXPECT_EQ(n, nullptr);
    // An unbuilt chunk is no neighbour.
    TerrainChunk* above = TerrainChunkGetOrCreate(&m.mgr, {1, 0});
    // Linking again is allowed and recomputes all four directions. The chunk above exists by now
    // but lacks the built flag, so it is still passed over.
    TerrainChunkLinkNeighbours(&m.mgr, left);
    EXPECT_EQ(left->neighbours[2], nullptr);
    (void)above;
    TerrainChunk* right = build({2, 1});
    // The left chunk was not linked again; its pointer was written by the linking of the right
    // one.
    EXPECT_EQ(left->neighbours[1], right);
    EXPECT_EQ(right->neighbours[0], left);
    // 96 / 32 gives three columns, so column 2 is the last and column 3 fails the range test.
    EXPECT_EQ(right->neighbours[1], nullptr);  // the grid's edge
    TerrainChunk* below = build({1, 2});
    EXPECT_EQ(left->neighbours[3], below);
    EXPECT_EQ(below->neighbours[2], left);
    // Clears the links from both ends, which is what must happen before a chunk's record can be
    // recycled.
    TerrainChunkUnlinkNeighbours(left);
    EXPECT_EQ(right->neighbours[0], nullptr);
    EXPECT_EQ(below->neighbours[2], nullptr);
}

TEST(TerrainChunks, RectCursorYieldsSlotsRowByRow) {
    // A grid of 3 columns by 2 rows, with a single chunk in its last slot.
    ChunkMgr m({96, 64});
    TerrainChunk* present = TerrainChunkGetOrCreate(&m.mgr, {2, 1});
    // The first two rects are empty, one without width and one without height. The others cover
    // the whole grid and a part that starts at column 1, where each new row must return to x0 and
    // not to 0.
    const struct {
        TerrainRect rect;
        std::vector<std::pair<uint32_t, uint32_t>> coords;
    } cases[] = {
        {{1, 1, 1, 2}, {}},
        {{0, 2, 3, 2}, {}},
        {{0, 0, 3, 2}, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {{1, 0, 3, 2}, {{1, 0}, {2, 0}, {1, 1}, {2, 1}}},
    };
    for (const auto& c : cases) {
        // Packs the rect into one number for the failure message: {1, 0, 3, 2} shows as 1032.
        SCOPED_TRACE(c.rect.x0 * 1000 + c.rect.y0 * 100 + c.rect.x1 * 10 + c.rect.y1);
        TerrainChunkCursor cursor;
        TerrainChunkCursorBegin(&cursor, &m.mgr, c.rect);
        TerrainChunk** slot;
        TerrainDims coord;
        std::vector<std::pair<uint32_t, uint32_t>> seen;
        while (TerrainChunkCursorNext(&cursor, &slot, &coord)) {
            seen.push_back({coord.x, coord.y});
            // Absent chunks are yielded too, as null slots, so the count of steps depends on the
            // rect alone.
            EXPECT_EQ(*slot, coord.x == 2 && coord.y == 1 ? present : nullptr);
        }
        EXPECT_EQ(seen, c.coords);
    }
    TerrainChunkCursor cursor;
    // x1 is exclusive, so 3 would still be allowed on this grid and 4 is the first value too
    // large.
    EXPECT_ASSERTS(TerrainChunkCursorBegin(&cursor, &m.mgr, TerrainRect{0, 0, 4, 1}),
                   "rect.x1 <= m_mgr->m_gridDims.x && rect.y1 <= m_mgr->m_gridDims.y");
    // Inside the grid, so it passes the first assertion and fails the second on x1 < x0.
    EXPECT_ASSERTS(TerrainChunkCursorBegin(&cursor, &m.mgr, TerrainRect{2, 0, 1, 1}),
                   "rect.x1 >= rect.x0 && rect.y1 >= rect.y0");
}

TEST(TerrainChunks, Misuse) {
    // A grid of 2 x 2, which makes 2 the first invalid coordinate on either axis.
    ChunkMgr m({64, 64});
    EXPECT_ASSERTS(TerrainChunkGet(&m.mgr, {2, 0}), "coord.x < m_gridDims.x");
    EXPECT_ASSERTS(TerrainChunkGet(&m.mgr, {0, 2}), "coord.y < m_gridDims.y");
    // The coordinate is valid but its slot is empty, so the lookup succeeds with null and the
    // check on the chunk fails.
    EXPECT_ASSERTS(TerrainChunkDestroy(&m.mgr, {1, 1}), "chunk");
    TerrainChunk* c = TerrainChunkGetOrCreate(&m.mgr, {1, 1});
    TerrainChunkDestroy(&m.mgr, {1, 1});
    // The pointer outlives the chunk, and the destroyed mark is what catches its use.
    EXPECT_ASSERTS(TerrainChunkSetCoord(c, {1, 1}, MathRect{0, 0, 6144, 6144}), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    // A record in the free list that is not marked destroyed.
    c->flags &= ~CHUNK_FLAG_DESTROYED;
    EXPECT_ASSERTS(TerrainChunkGetOrCreate(&m.mgr, {0, 0}), "chunk->FlagTest(CHUNK_FLAG_DESTROYED)");
    c->flags |= CHUNK_FLAG_DESTROYED;
}

TEST(TerrainScratch, FourSlots) {
    // 3 is the last valid slot and 4, tried below, the first invalid one.
    void* buffer = TerrainScratchPush(3);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(TerrainScratchGet(3), buffer);
    EXPECT_ASSERTS(TerrainScratchPush(3), "!s_stack[index]");
    EXPECT_ASSERTS(TerrainScratchPush(4), "index < arrsize(s_stack)");
    // The slots are shared by the whole process, so the test has to leave this one empty. With the
    // slot null again, both a read and a second pop assert.
    TerrainScratchPop(3);
    EXPECT_ASSERTS(TerrainScratchGet(3), "s_stack[index]");
    EXPECT_ASSERTS(TerrainScratchPop(3), "s_stack[index]");
}

// ---------------------------------------------------------------------------
// Tasks.

struct Tasks {
    TerrainTaskMgr mgr;
    ~Tasks() { TerrainTaskMgrRelease(&mgr); }
    // Runs the queues dry, the way the task loop does: the head of the
    // active kind, popped.
    std::vector<std::string> Drain() {
        // Indexed by kind, so the order must match ITerrain::TaskKind.
        static const char* const NAMES[TASKS] = {"Build", "Predecimate", "Decimate", "Light", "Texture"};
        std::vector<std::string> order;
        while (mgr.total) {
            // Has to come before m_activeTask is read: this call makes the choice when none is
            // active.
            const uint32_t priority = TerrainTaskCurrent(&mgr);
            const uint32_t kind = mgr.m_activeTask;
            EXPECT_LT(kind, TASKS);
            // Expectations do not stop the test, so this keeps a bad kind from indexing past
            // NAMES.
            if (kind >= TASKS)
                break;
            // The scheduler's promise: the active kind has a head, and that head carries the
            // active priority.
            EXPECT_EQ(TerrainTaskHead(&mgr, kind)->priority, priority);
            order.push_back(std::string(NAMES[kind]) + " " + std::to_string(priority));
            TerrainTaskPop(&mgr, kind);
        }
        return order;
    }
};

TEST(TerrainTasks, OldestGenerationFirstThenKindOrder) {
    using V = std::vector<std::string>;
    {
        Tasks t;
        TerrainTaskQueue(&t.mgr, ITerrain::BuildTask, 7, {0, 0});
        TerrainTaskQueue(&t.mgr, ITerrain::BuildTask, 9, {1, 0});
        TerrainTaskQueue(&t.mgr, ITerrain::LightTask, 7, {0, 0});
        // After Build 7 the Build head is 9, so the scheduler looks for another 7 and finds Light
        // before it returns to Build.
        EXPECT_EQ(t.Drain(), (V{"Build 7", "Light 7", "Build 9"}));
    }
    {
        Tasks t;
        TerrainTaskQueue(&t.mgr, ITerrain::TextureTask, 3, {0, 0});
        TerrainTaskQueue(&t.mgr, ITerrain::BuildTask, 4, {0, 0});
        // Priority outranks kind: Build comes first in kind order but its 4 is newer than 3.
        EXPECT_EQ(t.Drain(), (V{"Texture 3", "Build 4"}));
    }
    {
        // A kind that receives tasks of the active generation while a later
        // kind runs is picked up by the next choice.
        Tasks t;
        TerrainTaskQueue(&t.mgr, ITerrain::BuildTask, 2, {0, 0});
        TerrainTaskQueueDecimate(&t.mgr, TASK_DECIMATE, 2);
        TerrainTaskQueue(&t.mgr, ITerrain::TextureTask, 2, {0, 0});
        EXPECT_EQ(TerrainTaskCurrent(&t.mgr), 2u);
        TerrainTaskPop(&t.mgr, ITerrain::BuildTask);
        // The search upward from Build passes the empty Predecimate queue and stops at Decimate.
        EXPECT_EQ(t.mgr.m_activeTask, (uint32_t)TASK_DECIMATE);
        TerrainTaskQueue(&t.mgr, ITerrain::PredecimateTask, 2, {0, 0});
        // Predecimate is kind 1, below the active Decimate, so the upward search misses it. Only
        // after Texture does a fresh choice find it, still at priority 2.
        EXPECT_EQ(t.Drain(), (V{"Decimate 2", "Texture 2", "Predecimate 2"}));
    }
}

TEST(TerrainTasks, PoppingTheLastTaskLeavesNone) {
    Tasks t;
    TerrainTaskQueue(&t.mgr, ITerrain::PredecimateTask, 6, {2, 3});
    EXPECT_EQ(TerrainTaskCurrent(&t.mgr), 6u);
    EXPECT_EQ(t.mgr.m_activeTask, (uint32_t)ITerrain::PredecimateTask);
    TerrainTaskPop(&t.mgr, ITerrain::PredecimateTask);
    // With nothing left to choose, the priority falls back to 0 instead of keeping 6.
    EXPECT_EQ(t.mgr.activePriority, 0u);
    EXPECT_EQ(t.mgr.m_activeTask, TASK_NONE);
    EXPECT_EQ(t.mgr.total, 0u);
    EXPECT_EQ(TerrainTaskCurrent(&t.mgr), 0u);
    // Popping an empty queue changes nothing.
    TerrainTaskPop(&t.mgr, ITerrain::BuildTask);
    EXPECT_EQ(t.mgr.m_activeTask, TASK_NONE);
    // The next task is chosen on the next question.
    TerrainTaskQueue(&t.mgr, ITerrain::LightTask, 8, {0, 0});
    // Queueing alone leaves the active kind untouched.
    EXPECT_EQ(t.mgr.m_activeTask, TASK_NONE);
    EXPECT_EQ(TerrainTaskCurrent(&t.mgr), 8u);
    EXPECT_EQ(t.mgr.m_activeTask, (uint32_t)ITerrain::LightTask);
}

TEST(TerrainTasks, CancellingOneChunkKeepsAnotherActive) {
    Tasks t;
    // Two of the three Texture tasks belong to chunk {1, 1}, with the other chunk's task between
    // them, so cancelling must remove both the head and the tail.
    TerrainTaskQueue(&t.mgr, ITerrain::TextureTask, 5, {1, 1});
    TerrainTaskQueue(&t.mgr, ITerrain::TextureTask, 5, {2, 1});
    TerrainTaskQueue(&t.mgr, ITerrain::TextureTask, 5, {1, 1});
    TerrainTaskQueue(&t.mgr, ITerrain::BuildTask, 6, {1, 1});
    EXPECT_EQ(TerrainTaskCurrent(&t.mgr), 5u);
    EXPECT_EQ(t.mgr.m_activeTask, (uint32_t)ITerrain::TextureTask);
    TerrainTaskCancel(&t.mgr, ITerrain::TextureTask, {1, 1});
    // Once the head is erased, the next one also has priority 5, so the scheduler has no reason to
    // move.
    EXPECT_EQ(t.mgr.m_activeTask, (uint32_t)ITerrain::TextureTask);
    EXPECT_EQ(t.mgr.activePriority, 5u);
    // Four queued, two cancelled: the Texture task of {2, 1} and the Build task remain. The Build
    // task of {1, 1} stays because a cancel touches one kind only.
    EXPECT_EQ(t.mgr.total, 2u);
    EXPECT_EQ(TerrainTaskHead(&t.mgr, ITerrain::TextureTask)->x, 2u);
    // Cancelling the last one of the generation moves on to the next.
    TerrainTaskCancel(&t.mgr, ITerrain::TextureTask, {2, 1});
    // The Texture queue is now empty and no later kind exists, so a fresh choice takes Build at 6.
    EXPECT_EQ(t.mgr.m_activeTask, (uint32_t)ITerrain::BuildTask);
    EXPECT_EQ(t.mgr.activePriority, 6u);
    EXPECT_EQ(t.mgr.queues[ITerrain::TextureTask].headPriority, 0u);
}

TEST(TerrainTasks, KindsOutsideTheTable) {
    Tasks t;
    // Decimate is a valid kind, but it must enter through TerrainTaskQueueDecimate.
    EXPECT_ASSERTS(TerrainTaskQueue(&t.mgr, TASK_DECIMATE, 1, {0, 0}), "No valid case for switch variable 'taskType'");
    EXPECT_ASSERTS(TerrainTaskQueue(&t.mgr, 5, 1, {0, 0}), "No valid case for switch variable 'taskType'");
    EXPECT_ASSERTS(TerrainTaskQueueDecimate(&t.mgr, ITerrain::BuildTask, 1), "taskType == TASK_DECIMATE");
    // None of the rejected calls may have left a task behind.
    EXPECT_EQ(t.mgr.total, 0u);
}

}  // namespace
