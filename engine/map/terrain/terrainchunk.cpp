// The chunk manager, the chunk records and the query scratch buffers; the
// task queues and their scheduler.
#include "engine/map/terrain/terrainchunk.h"

#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"

// ---------------------------------------------------------------------------
// Chunk records.

namespace {

// Keeps a grid of terrain chunk records, lends out scratch buffers by slot, and decides which
// queued task runs next. A record is created or recycled by InitChunk, emptied by ReleaseChunk
// when its chunk is destroyed, parked in the manager's free list with its large blocks still
// attached, and deleted by FreeChunk when the manager goes. Tasks wait in one first-in first-out
// queue per kind; the scheduler picks the smallest head priority, stays with it across the kinds,
// then picks again. TerrainTaskCurrent has to run before the active kind is read, because queueing
// a task does not choose one.
template <class H>
void CloseSlot(H* handle) {
    HandleCloseSafe(*handle);
    *handle = nullptr;
}

// Serves both a zero-filled new record and a recycled one. Handles and the index buffer are
// overwritten without being closed, so a recycled record must have passed through ReleaseChunk
// first.
void InitChunk(TerrainChunkMgr* mgr, TerrainChunk* chunk) {
    chunk->coord = {0, 0};
    chunk->originX = chunk->originY = 0.0f;
    for (TerrainChunk*& n : chunk->neighbours)
        n = nullptr;
    chunk->lodDistance = 0.0f;
    for (float& h : chunk->cornerHeights)
        h = 0.0f;
    chunk->highest = chunk->lowest = 0.0f;
    chunk->m_indexBuffer = {0, 0, nullptr};
    // The block survives recycling, so it is allocated once per record. Both fields share it:
    // peaks take the first 682 bytes and errors the remaining 341 of 1023, which is why only
    // m_peakField is ever deleted.
    if (!chunk->m_peakField) {
        ASSERT_TEXT(!chunk->m_errorField, "!m_errorField");
        chunk->m_peakField = new uint8_t[CHUNK_PEAK_BYTES];
        chunk->m_errorField = chunk->m_peakField + CHUNK_ERROR_OFFSET;
    }
    // Null boxBits marks a record whose maps were never set up. A recycled record keeps its map
    // storage and only has the contents cleared.
    if (!chunk->newMap.boxBits) {
        ChunkBoxMapInit(&chunk->newMap);
        ChunkBoxMapInit(&chunk->oldMap);
    } else {
        for (ChunkBoxMap* map : {&chunk->newMap, &chunk->oldMap}) {
            ChunkBoxMapReset(map);
            memset(map->triBits, 0, BOXMAP_TRI_BYTES);
        }
    }
    // Both leaf lists draw on the manager's shared allocator, which ties a record to the manager
    // that created it.
    chunk->newMap.leaves.m_allocator = chunk->oldMap.leaves.m_allocator = &mgr->chainAllocator;
    chunk->displayed = &chunk->newMap;
    TrnSplitListsAttach(chunk->splitLists);
    // Plain assignment, not an OR: this is what drops CHUNK_FLAG_DESTROYED and every other
    // leftover flag from a recycled record.
    chunk->flags = CHUNK_FLAG_NEW | CHUNK_FLAG_NOT_READY;
    // Band 0 is a real band, so -1 stands for none chosen yet.
    chunk->band = chunk->textureBand = -1;
    chunk->triangleCount = 0;
    chunk->m_splitsToBeSent = 0;
    chunk->incoming = 0;
    chunk->geoset = chunk->pendingGeoset = nullptr;
    chunk->material = chunk->pendingMaterial = nullptr;
    chunk->model = nullptr;
    chunk->lightTexture = nullptr;
    chunk->overlay = nullptr;
}

// Closes what the chunk holds and marks it destroyed.
void ReleaseChunk(TerrainChunk* chunk) {
    // Each slot is nulled as it is closed, so a parked record holds no stale handles.
    CloseSlot(&chunk->geoset);
    CloseSlot(&chunk->pendingGeoset);
    CloseSlot(&chunk->material);
    CloseSlot(&chunk->pendingMaterial);
    CloseSlot(&chunk->model);
    CloseSlot(&chunk->overlay);
    CloseSlot(&chunk->lightTexture);
    MemFree(chunk->m_indexBuffer.indices);
    chunk->m_indexBuffer = {0, 0, nullptr};
    // The leaves go back while the manager's allocator still exists; the box maps themselves stay
    // for the next use of the record.
    TrnChainRelease(&chunk->newMap.leaves);
    TrnChainRelease(&chunk->oldMap.leaves);
    TrnSplitListsDetach(chunk->splitLists);
    chunk->flags |= CHUNK_FLAG_DESTROYED;
}

// Expects a record that ReleaseChunk has already emptied: only the blocks that outlive recycling
// are freed here, then the record itself.
void FreeChunk(TerrainChunk* chunk) {
    ASSERT_TEXT(chunk->m_peakField, "m_peakField");
    delete[] chunk->m_peakField;
    ChunkBoxMapFree(&chunk->newMap);
    ChunkBoxMapFree(&chunk->oldMap);
    delete chunk;
}

}  // namespace

void TerrainChunkMgrInit(TerrainChunkMgr* mgr, TerrainDims dims) {
    // Integer division, so a partial chunk at the far edge gets no slot. A terrain of 96 x 64
    // gives a grid of 3 x 2.
    mgr->m_gridDims = {dims.x / CHUNK_SIZE, dims.y / CHUNK_SIZE};
    const size_t count = (size_t)mgr->m_gridDims.x * mgr->m_gridDims.y;
    // The trailing parentheses zero the array; a null slot means that no chunk exists there.
    mgr->chunks = new TerrainChunk*[count]();
    TrnChainAllocatorInit(&mgr->chainAllocator);
}

void TerrainChunkMgrRelease(TerrainChunkMgr* mgr) {
    const size_t count = (size_t)mgr->m_gridDims.x * mgr->m_gridDims.y;
    for (size_t i = 0; i < count; ++i) {
        // Live chunks need both steps. Those in the free list were released when they were
        // destroyed, so the loop after this one only frees them.
        if (TerrainChunk* chunk = mgr->chunks[i]) {
            ReleaseChunk(chunk);
            FreeChunk(chunk);
        }
    }
    for (TerrainChunk* chunk : mgr->freeList)
        FreeChunk(chunk);
    mgr->freeList.clear();
    delete[] mgr->chunks;
    mgr->chunks = nullptr;
    // Last, because releasing the chunks above still hands leaf lists back to this allocator.
    TrnChainAllocatorRelease(&mgr->chainAllocator);
}

TerrainChunk* TerrainChunkGet(TerrainChunkMgr* mgr, TerrainDims coord) {
    ASSERT_TEXT(coord.x < mgr->m_gridDims.x, "coord.x < m_gridDims.x");
    ASSERT_TEXT(coord.y < mgr->m_gridDims.y, "coord.y < m_gridDims.y");
    return mgr->chunks[coord.y * mgr->m_gridDims.x + coord.x];
}

TerrainChunk* TerrainChunkGetOrCreate(TerrainChunkMgr* mgr, TerrainDims coord) {
    ASSERT_TEXT(coord.x < mgr->m_gridDims.x, "coord.x < m_gridDims.x");
    ASSERT_TEXT(coord.y < mgr->m_gridDims.y, "coord.y < m_gridDims.y");
    // A reference into the grid, so that the assignment at the end fills the slot itself.
    TerrainChunk*& slot = mgr->chunks[coord.y * mgr->m_gridDims.x + coord.x];
    if (slot)
        return slot;
    TerrainChunk* chunk;
    if (!mgr->freeList.empty()) {
        chunk = mgr->freeList.front();
        // A record without the mark may still be in use by someone, and InitChunk would wipe it.
        ASSERT_TEXT(chunk->FlagTest(CHUNK_FLAG_DESTROYED), "chunk->FlagTest(CHUNK_FLAG_DESTROYED)");
        mgr->freeList.pop_front();
    } else {
        chunk = new TerrainChunk;
        // The zeros matter: InitChunk reads m_peakField and boxBits to tell a new record from a
        // recycled one.
        memset(chunk, 0, sizeof(*chunk));
    }
    // The coordinate is still {0, 0} after this, whatever slot was asked for; TerrainChunkSetCoord
    // has to supply the real one.
    InitChunk(mgr, chunk);
    slot = chunk;
    return chunk;
}

// Neighbours keep their pointers to this record, so a linked chunk must go through
// TerrainChunkUnlinkNeighbours first, or they would soon point at a recycled record for some other
// place.
void TerrainChunkDestroy(TerrainChunkMgr* mgr, TerrainDims coord) {
    TerrainChunk* chunk = TerrainChunkGet(mgr, coord);
    ASSERT_TEXT(chunk, "chunk");
    ReleaseChunk(chunk);
    mgr->freeList.push_back(chunk);
    mgr->chunks[coord.y * mgr->m_gridDims.x + coord.x] = nullptr;
}

void TerrainChunkCursorBegin(TerrainChunkCursor* cursor, TerrainChunkMgr* mgr, const TerrainRect& rect) {
    ASSERT_TEXT(rect.x1 <= mgr->m_gridDims.x && rect.y1 <= mgr->m_gridDims.y,
                "rect.x1 <= m_mgr->m_gridDims.x && rect.y1 <= m_mgr->m_gridDims.y");
    ASSERT_TEXT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0, "rect.x1 >= rect.x0 && rect.y1 >= rect.y0");
    cursor->m_mgr = mgr;
    cursor->rect = rect;
    cursor->x = rect.x0;
    // A rect without width starts on its end row, so the first call of TerrainChunkCursorNext
    // already returns false. {1, 1, 1, 2} starts at y = 2; without this it would yield the slot at
    // x = 1.
    cursor->y = rect.x0 < rect.x1 ? rect.y0 : rect.y1;
}

bool TerrainChunkCursorNext(TerrainChunkCursor* cursor, TerrainChunk*** slot, TerrainDims* coord) {
    ASSERT_TEXT(cursor->m_mgr, "m_mgr");
    if (cursor->y >= cursor->rect.y1)
        return false;
    *coord = {cursor->x, cursor->y};
    *slot = &cursor->m_mgr->chunks[cursor->y * cursor->m_mgr->m_gridDims.x + cursor->x];
    // The cursor moves on before returning and holds coordinates, not chunks, so the caller may
    // fill or clear the slot it was given.
    if (++cursor->x >= cursor->rect.x1) {
        cursor->x = cursor->rect.x0;
        ++cursor->y;
    }
    return true;
}

void TerrainChunkSetCoord(TerrainChunk* chunk, TerrainDims coord, const MathRect& rect) {
    ASSERT_TEXT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    chunk->coord = coord;
    chunk->originX = rect.x0 + XY_DIST * CHUNK_SIZE * (float)coord.x;
    // Rows count down from the rect's y1 while columns count up from x0. With 3072 units per
    // chunk, coordinate {2, 3} in a rect with x0 = -1000 and y1 = 11788 has its origin at (5144,
    // 2572).
    chunk->originY = rect.y1 - XY_DIST * CHUNK_SIZE * (float)coord.y;
}

void TerrainChunkSetCorners(TerrainChunk* chunk, const float heights[4]) {
    for (uint32_t i = 0; i < 4; ++i)
        chunk->cornerHeights[i] = heights[i];
}

// Needs the chunk's coordinate to be set. Neighbours not yet built are skipped and link back when
// their own turn comes.
void TerrainChunkLinkNeighbours(TerrainChunkMgr* mgr, TerrainChunk* chunk) {
    static const int OFFSETS[DIRECTIONS][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        // Directions come in pairs that differ in the lowest bit: 0 with 1 (left, right) and 2
        // with 3 (top, bottom).
        const uint32_t opposite = d ^ 1;
        // Signed and wide, so that column 0 minus 1 gives -1 and fails the range test instead of
        // wrapping. The test comes first because TerrainChunkGet asserts on coordinates outside
        // the grid.
        const int64_t nx = (int64_t)chunk->coord.x + OFFSETS[d][0];
        const int64_t ny = (int64_t)chunk->coord.y + OFFSETS[d][1];
        TerrainChunk* other = nullptr;
        if (nx >= 0 && ny >= 0 && nx < mgr->m_gridDims.x && ny < mgr->m_gridDims.y)
            other = TerrainChunkGet(mgr, {(uint32_t)nx, (uint32_t)ny});
        if (other && ChunkIsBuilt(other)) {
            chunk->neighbours[d] = other;
            other->neighbours[opposite] = chunk;
        } else {
            chunk->neighbours[d] = nullptr;
        }
    }
}

void TerrainChunkUnlinkNeighbours(TerrainChunk* chunk) {
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        if (TerrainChunk* other = chunk->neighbours[d]) {
            // The back pointer is cleared only if it still names this chunk; it may have been
            // relinked to another since.
            if (other->neighbours[d ^ 1] == chunk)
                other->neighbours[d ^ 1] = nullptr;
            chunk->neighbours[d] = nullptr;
        }
    }
}

void TerrainChunkSetPendingGeoset(TerrainChunk* chunk, HGrGeoset geoset) {
    ASSERT_TEXT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    CloseSlot(&chunk->pendingGeoset);
    // The chunk holds its own duplicate, so the caller still owns, and must close, the handle it
    // passed. Null just empties the slot.
    chunk->pendingGeoset = geoset ? HandleDuplicate(geoset) : nullptr;
    // Records the detail level at the moment of the call; later changes to CHUNK_FLAG_FULL_DETAIL
    // do not alter what is noted about this geoset.
    if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL))
        chunk->flags |= CHUNK_FLAG_GEOSET_FULL_DETAIL;
    else
        chunk->flags &= ~CHUNK_FLAG_GEOSET_FULL_DETAIL;
}

void TerrainChunkSetPendingMaterial(TerrainChunk* chunk, HGrMaterial material) {
    ASSERT_TEXT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    CloseSlot(&chunk->pendingMaterial);
    chunk->pendingMaterial = material ? HandleDuplicate(material) : nullptr;
    if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL))
        chunk->flags |= CHUNK_FLAG_MATERIAL_FULL_DETAIL;
    else
        chunk->flags &= ~CHUNK_FLAG_MATERIAL_FULL_DETAIL;
}

HGrTexture TerrainChunkSetLightTexture(TerrainChunk* chunk, HGrTexture texture) {
    ASSERT_TEXT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    CloseSlot(&chunk->lightTexture);
    chunk->lightTexture = texture ? HandleDuplicate(texture) : nullptr;
    // This is the chunk's own handle, closed by the next call or by the chunk's destruction, so
    // the caller must not close it.
    return chunk->lightTexture;
}

// ---------------------------------------------------------------------------
// Query scratch buffers.

namespace {

// Null means the slot is free. Slots are independent: they can be popped in any order, but one
// slot cannot be pushed twice.
uint8_t* s_stack[TERRAIN_SCRATCH_SLOTS];

}  // namespace

void* TerrainScratchPush(uint32_t index) {
    ASSERT_TEXT(index < TERRAIN_SCRATCH_SLOTS, "index < arrsize(s_stack)");
    ASSERT_TEXT(!s_stack[index], "!s_stack[index]");
    // The bytes are not initialised.
    s_stack[index] = new uint8_t[TERRAIN_SCRATCH_BYTES];
    return s_stack[index];
}

void* TerrainScratchGet(uint32_t index) {
    ASSERT_TEXT(index < TERRAIN_SCRATCH_SLOTS, "index < arrsize(s_stack)");
    ASSERT_TEXT(s_stack[index], "s_stack[index]");
    return s_stack[index];
}

void TerrainScratchPop(uint32_t index) {
    ASSERT_TEXT(index < TERRAIN_SCRATCH_SLOTS, "index < arrsize(s_stack)");
    ASSERT_TEXT(s_stack[index], "s_stack[index]");
    delete[] s_stack[index];
    s_stack[index] = nullptr;
}

// ---------------------------------------------------------------------------
// Tasks.

namespace {

void Append(TerrainTaskMgr* mgr, uint32_t kind, const TerrainTask& task) {
    TerrainTaskList& queue = mgr->queues[kind];
    // Appending changes the head only when the queue was empty. A task with a smaller priority
    // queued behind others waits its turn, since the scheduler sees heads alone.
    if (queue.tasks.empty())
        queue.headPriority = task.priority;
    queue.tasks.push_back(task);
    ++mgr->total;
}

void UpdateHead(TerrainTaskList* queue) {
    // The 0 for an empty queue is no priority; readers test for emptiness before they use it.
    queue->headPriority = queue->tasks.empty() ? 0 : queue->tasks.front().priority;
}

// The oldest head wins; ties go to the lower kind.
void Choose(TerrainTaskMgr* mgr) {
    if (!mgr->total) {
        mgr->activePriority = 0;
        mgr->m_activeTask = TASK_NONE;
        return;
    }
    uint32_t best = TASK_NONE, bound = 0xFFFFFFFFu;
    for (uint32_t kind = 0; kind < TASKS; ++kind) {
        const TerrainTaskList& queue = mgr->queues[kind];
        // The strict comparison keeps the lower kind on a tie. It also means that priorities must
        // stay below 0xFFFFFFFF, the starting bound.
        if (!queue.tasks.empty() && queue.headPriority < bound) {
            best = kind;
            bound = queue.headPriority;
        }
    }
    ASSERT_TEXT(best != TASK_NONE, "bestTask != TASK_NONE");
    mgr->m_activeTask = best;
    mgr->activePriority = bound;
}

// The active kind ran out of tasks of the active priority: the next kind
// with tasks of that priority, else the oldest of all.
void Advance(TerrainTaskMgr* mgr) {
    ASSERT_TEXT(mgr->m_activeTask < TASKS, "m_activeTask < TASKS");
    // Looks only at later kinds. An earlier kind that received tasks of this priority in the
    // meantime is found by Choose, once the later ones are done.
    uint32_t kind = mgr->m_activeTask + 1;
    while (kind < TASKS) {
        const TerrainTaskList& queue = mgr->queues[kind];
        if (!queue.tasks.empty() && queue.headPriority == mgr->activePriority)
            break;
        ++kind;
    }
    ASSERT_TEXT(kind <= TASK_NONE, "m_activeTask <= TASK_NONE");
    if (kind < TASKS) {
        mgr->m_activeTask = kind;
        return;
    }
    mgr->m_activeTask = TASK_NONE;
    if (!mgr->total)
        mgr->activePriority = 0;
    else
        Choose(mgr);
}

bool RanOut(const TerrainTaskMgr* mgr, uint32_t kind) {
    const TerrainTaskList& queue = mgr->queues[kind];
    return queue.tasks.empty() || queue.headPriority != mgr->activePriority;
}

}  // namespace

void TerrainTaskQueue(TerrainTaskMgr* mgr, uint32_t kind, uint32_t priority, TerrainDims coord) {
    switch (kind) {
        case ITerrain::BuildTask:
        case ITerrain::PredecimateTask:
        case ITerrain::LightTask:
        case ITerrain::TextureTask:
            // Phase and step start at 0. Decimate is left out of the cases because it has no
            // coordinate and its own entry point.
            Append(mgr, kind, {priority, coord.x, coord.y, 0, 0});
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'taskType'");
    }
}

void TerrainTaskQueueDecimate(TerrainTaskMgr* mgr, uint32_t kind, uint32_t priority) {
    ASSERT_TEXT(kind == TASK_DECIMATE, "taskType == TASK_DECIMATE");
    Append(mgr, TASK_DECIMATE, {priority, 0, 0, 0, 0});
}

uint32_t TerrainTaskCurrent(TerrainTaskMgr* mgr) {
    // An active kind is kept even if an older task has arrived since; the choice is made afresh
    // only once nothing is active.
    if (mgr->total && mgr->m_activeTask == TASK_NONE)
        Choose(mgr);
    return mgr->activePriority;
}

TerrainTask* TerrainTaskHead(TerrainTaskMgr* mgr, uint32_t kind) {
    ASSERT(kind < TASKS);
    std::deque<TerrainTask>& tasks = mgr->queues[kind].tasks;
    // Points into the queue, so a task can be advanced in place. Appending leaves it valid;
    // popping or cancelling that task does not.
    return tasks.empty() ? nullptr : &tasks.front();
}

void TerrainTaskPop(TerrainTaskMgr* mgr, uint32_t kind) {
    ASSERT(kind < TASKS);
    TerrainTaskList& queue = mgr->queues[kind];
    if (queue.tasks.empty())
        return;
    queue.tasks.pop_front();
    UpdateHead(&queue);
    // Counted down before Advance, which reads the total to tell whether anything is left.
    --mgr->total;
    // Unlike TerrainTaskCancel, this does not compare the kind with the active one, so the caller
    // should pop the active kind, after TerrainTaskCurrent has chosen it.
    if (RanOut(mgr, kind))
        Advance(mgr);
}

void TerrainTaskCancel(TerrainTaskMgr* mgr, uint32_t kind, TerrainDims coord) {
    ASSERT(kind < TASKS);
    TerrainTaskList& queue = mgr->queues[kind];
    for (auto it = queue.tasks.begin(); it != queue.tasks.end();) {
        if (it->x != coord.x || it->y != coord.y) {
            ++it;
            continue;
        }
        it = queue.tasks.erase(it);
        // The erased task may have been the head, and RanOut below compares the cached priority.
        // The loop goes on to the end because one chunk can have several tasks in a queue.
        UpdateHead(&queue);
        --mgr->total;
        if (kind == mgr->m_activeTask && RanOut(mgr, kind))
            Advance(mgr);
    }
}

void TerrainTaskMgrRelease(TerrainTaskMgr* mgr) {
    // Drops the tasks without running them and returns the manager to its starting state.
    for (TerrainTaskList& queue : mgr->queues) {
        queue.tasks.clear();
        queue.headPriority = 0;
    }
    mgr->total = 0;
    mgr->activePriority = 0;
    mgr->m_activeTask = TASK_NONE;
}
