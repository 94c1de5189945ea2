// The per-frame update: the camera step that moves the window of chunks, the
// marking, refreshing and releasing of chunk rects, the task loop under the
// frame's work allowance with its task steps, installation by generation,
// drawing and the budget and pause settings.
#include <algorithm>
#include <cmath>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terraintables.h"

namespace {

constexpr float HALF_CHUNK = XY_DIST * CHUNK_SIZE / 2;  // 1536
constexpr float CHUNK_EXTENT = XY_DIST * CHUNK_SIZE;   // 3072
constexpr uint32_t BUDGETS[MAP_TERRAIN_BUDGETS] = {3000, 5000, 5000000};
constexpr uint32_t RELEASE_ALLOWANCE = 5000000;

// Shared by all terrains and never below 1; it multiplies each terrain's view radius in Window.
uint32_t s_detailScale = 1;

void CheckTerrain(const Terrain* terrain) {
    ASSERT_TEXT(terrain, "terrainPtr");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

// floor(value / unit) as a signed count; positions far outside any terrain
// (and values that are no numbers) stay far outside.
int32_t FloorCell(float value, float unit) {
    // The first test is negated so that a NaN also takes the lower bound. Rounding goes down, not
    // toward zero: -1 with unit 1536 gives cell -1. The bounds of 2^30 leave room for small
    // offsets in 32 bits.
    const double cell = std::floor((double)value / unit);
    if (!(cell > -1073741824.0))
        return -1073741824;
    if (cell > 1073741824.0)
        return 1073741824;
    return (int32_t)cell;
}

bool TerrainUpdateRectEmpty(const TerrainRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

TerrainChunk* FindChunk(Terrain* terrain, int64_t x, int64_t y) {
    TerrainChunkMgr& mgr = terrain->work->chunkMgr;
    // Takes signed coordinates so that callers may step off the grid, for instance to x - 1 at
    // column 0, and get null back. A chunk inside the grid may be absent as well, so the result
    // needs a check either way.
    if (x < 0 || y < 0 || x >= mgr.m_gridDims.x || y >= mgr.m_gridDims.y)
        return nullptr;
    return TerrainChunkGet(&mgr, {(uint32_t)x, (uint32_t)y});
}

void AddInstall(TerrainUpdateState* u, TerrainChunk* chunk) {
    // The flag and the list entry must go together: the flag keeps a chunk from being listed
    // twice, ReleaseRect asserts that a flagged chunk is found in the list, and InstallPending
    // asserts the flag for each entry.
    if (ChunkIsBuilt(chunk) && !chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
        chunk->flags |= CHUNK_FLAG_AWAITING_INSTALL;
        u->installList.Add({chunk->coord.x, chunk->coord.y});
    }
}

void AddModeling(TerrainUpdateState* u, TerrainChunk* chunk) {
    if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING)) {
        chunk->flags |= CHUNK_FLAG_AWAITING_MODELING;
        u->modelingList.Add({chunk->coord.x, chunk->coord.y});
    }
}

void QueueBuildSet(Terrain* terrain, TerrainChunk* chunk, TerrainDims coord, uint32_t generation) {
    TerrainTaskMgr* tasks = &terrain->work->taskMgr;
    // Sets the flags along with the tasks so that callers can skip work already queued. Decimation
    // is left out on purpose of the interface: it covers a batch of chunks, so callers queue it
    // once after their loop.
    chunk->flags |= CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED;
    TerrainTaskQueue(tasks, ITerrain::BuildTask, generation, coord);
    TerrainTaskQueue(tasks, ITerrain::PredecimateTask, generation, coord);
    TerrainTaskQueue(tasks, ITerrain::TextureTask, generation, coord);
}

// flags: 1 first build, 2 light.
void MarkRect(Terrain* terrain, const TerrainRect& rect, uint32_t flags) {
    if (TerrainUpdateRectEmpty(rect))
        return;
    TerrainWork* work = terrain->work;
    const uint32_t generation = work->update.generation;
    bool queued = false;
    for (uint32_t y = rect.y0; y < rect.y1; ++y) {
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            TerrainChunk* chunk = TerrainChunkGetOrCreate(&work->chunkMgr, {x, y});
            // A chunk whose build is still waiting gets no second set of tasks, and no light task
            // or NEW flag either; the pending build will cover it.
            if (chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED))
                continue;
            QueueBuildSet(terrain, chunk, {x, y}, generation);
            if (flags & 2) {
                chunk->flags |= CHUNK_FLAG_LIGHT_QUEUED;
                TerrainTaskQueue(&work->taskMgr, ITerrain::LightTask, generation, {x, y});
            }
            if (flags & 1)
                chunk->flags |= CHUNK_FLAG_NEW;
            queued = true;
        }
    }
    if (queued)
        TerrainTaskQueueDecimate(&work->taskMgr, TASK_DECIMATE, generation);
}

// flags: 1 geometry, 2 light.
void RefreshRect(Terrain* terrain, const TerrainRect& rect, uint32_t flags) {
    if (TerrainUpdateRectEmpty(rect))
        return;
    TerrainWork* work = terrain->work;
    const uint32_t generation = work->update.generation;
    bool build = false;
    TerrainChunkCursor cursor;
    TerrainChunkCursorBegin(&cursor, &work->chunkMgr, rect);
    TerrainChunk** slot;
    TerrainDims coord;
    while (TerrainChunkCursorNext(&cursor, &slot, &coord)) {
        TerrainChunk* chunk = *slot;
        if (!chunk || !ChunkIsBuilt(chunk))
            continue;
        if (flags & 2)
            TerrainTaskQueue(&work->taskMgr, ITerrain::LightTask, generation, coord);
        // Only full-detail chunks have their geometry rebuilt; the other built chunks in the rect
        // get a new texture instead. The build set already includes a texture task, so the second
        // branch is needed only when no set is queued here.
        if ((flags & 1) && chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL) && !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
            QueueBuildSet(terrain, chunk, coord, generation);
            build = true;
        } else if (!chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
            chunk->flags |= CHUNK_FLAG_TEXTURE_QUEUED;
            TerrainTaskQueue(&work->taskMgr, ITerrain::TextureTask, generation, coord);
        }
    }
    if (build)
        TerrainTaskQueueDecimate(&work->taskMgr, TASK_DECIMATE, generation);
}

bool StepDecimate(Terrain* terrain, TerrainAllowance* allowance);

void ReleaseRect(Terrain* terrain, const TerrainRect& rect) {
    if (TerrainUpdateRectEmpty(rect))
        return;
    TerrainWork* work = terrain->work;
    TerrainUpdateState* u = &work->update;
    TerrainTaskMgr* tasks = &work->taskMgr;
    // A decimation in progress reads chunks of the rect: finish it first.
    if (tasks->m_activeTask == TASK_DECIMATE) {
        TerrainAllowance allowance = RELEASE_ALLOWANCE;
        const size_t before = tasks->queues[TASK_DECIMATE].tasks.size();
        while (tasks->queues[TASK_DECIMATE].tasks.size() == before && StepDecimate(terrain, &allowance)) {
        }
    }
    // Compares as signed numbers because lodVerticesX is -1 when no chunk's vertices are held; as
    // an unsigned value that would be a huge coordinate.
    auto inRect = [&](int32_t x, int32_t y) {
        return x >= (int32_t)rect.x0 && x < (int32_t)rect.x1 && y >= (int32_t)rect.y0 && y < (int32_t)rect.y1;
    };
    if (inRect(u->lodVerticesX, u->lodVerticesY))
        u->lodVerticesX = -1;
    for (uint32_t y = rect.y0; y < rect.y1; ++y) {
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            TerrainChunk* chunk = TerrainChunkGet(&work->chunkMgr, {x, y});
            if (!chunk)
                continue;
            // A task that has started sits at the head of its queue and its chunk has already lost
            // the queued flag, so the cancelling loop below would not catch it. It is popped here
            // instead; texturing must be aborted before its task goes.
            if (chunk->FlagTest(CHUNK_FLAG_MODEL_PENDING)) {
                TerrainTaskPop(tasks, ITerrain::BuildTask);
                chunk->flags &= ~CHUNK_FLAG_MODEL_PENDING;
            } else if (chunk->FlagTest(CHUNK_FLAG_TEXTURING)) {
                TerrainTexAbortChunk(terrain);
                TerrainTaskPop(tasks, ITerrain::TextureTask);
                chunk->flags &= ~CHUNK_FLAG_TEXTURING;
            }
            static const uint32_t QUEUED[4][2] = {{CHUNK_FLAG_BUILD_QUEUED, ITerrain::BuildTask},
                                                  {CHUNK_FLAG_PREDECIMATE_QUEUED, ITerrain::PredecimateTask},
                                                  {CHUNK_FLAG_LIGHT_QUEUED, ITerrain::LightTask},
                                                  {CHUNK_FLAG_TEXTURE_QUEUED, ITerrain::TextureTask}};
            for (const auto& q : QUEUED) {
                if (chunk->FlagTest(q[0]))
                    TerrainTaskCancel(tasks, q[1], {x, y});
                chunk->flags &= ~q[0];
            }
            // The entry must go before the chunk does, or InstallPending would look up a chunk
            // that no longer exists. The order of the list carries no meaning, so the unordered
            // delete will do.
            if (chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
                unsigned i = 0;
                while (i < u->installList.Count() && (u->installList[i].x != x || u->installList[i].y != y))
                    ++i;
                ASSERT_TEXT(i < u->installList.Count(), "ptr != term");
                u->installList.DeleteUnordered(i);
            }
            TerrainChunkUnlinkNeighbours(chunk);
            TerrainChunkDestroy(&work->chunkMgr, {x, y});
        }
    }
}

TerrainRect Intersect(const TerrainRect& a, const TerrainRect& b) {
    // Rects that do not meet give crossed bounds, such as x0 = 8 and x1 = 5. Those become all
    // zeros, so that an empty result has one form.
    TerrainRect r = {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    if (TerrainUpdateRectEmpty(r))
        return {0, 0, 0, 0};
    return r;
}

// The parts of `whole` outside `inner` (inner inside whole): the columns left
// and right of inner over whole's height, then the rows above and below
// inner within inner's columns. A window that grows or shrinks on both sides
// of an axis (a new view radius or detail scale) has both strips.
void Strips(const TerrainRect& whole, const TerrainRect& inner, TerrainRect strips[4]) {
    // With whole 0..10 by 0..10 and inner 1..10 by 0..10, only strips[0] holds chunks, namely
    // column 0. The other three are empty, and MarkRect and ReleaseRect skip empty rects. No chunk
    // is in two strips, so none is released or marked twice.
    strips[0] = {whole.x0, whole.y0, inner.x0, whole.y1};
    strips[1] = {inner.x1, whole.y0, whole.x1, whole.y1};
    strips[2] = {inner.x0, whole.y0, inner.x1, inner.y0};
    strips[3] = {inner.x0, inner.y1, inner.x1, whole.y1};
}

TerrainRect Clip(const TerrainRect& r, const TerrainRect& bound) {
    const TerrainRect c = {std::max(r.x0, bound.x0), std::max(r.y0, bound.y0), std::min(r.x1, bound.x1),
                           std::min(r.y1, bound.y1)};
    return TerrainUpdateRectEmpty(c) ? TerrainRect{0, 0, 0, 0} : c;
}

// The window of camera chunk (cx, cy); empty (all 0) when it holds no chunk.
TerrainRect Window(const Terrain* terrain, int32_t cx, int32_t cy) {
    // The product is formed in 64 bits before it is capped. On an axis of 64 chunks with radius 5,
    // camera chunk 10 gives 5..16, eleven chunks, while chunk 2 gives 0..8. A camera far outside
    // clamps start and end to the same border, and the window is empty.
    const int64_t radius = std::min<int64_t>(TERRAIN_MAX_VIEW_RADIUS, (int64_t)terrain->viewRadius * s_detailScale);
    auto axis = [&](int64_t c, uint32_t size, uint32_t* lo, uint32_t* hi) {
        const int64_t start = std::min<int64_t>(std::max<int64_t>(0, c - radius), size);
        const int64_t end = std::min<int64_t>(size, c + radius + 1);
        *lo = (uint32_t)start;
        *hi = (uint32_t)std::max(start, end);
    };
    TerrainRect r;
    axis(cx, terrain->gridDims.x, &r.x0, &r.x1);
    axis(cy, terrain->gridDims.y, &r.y0, &r.y1);
    return TerrainUpdateRectEmpty(r) ? TerrainRect{0, 0, 0, 0} : r;
}

// Chunks in the overlap are left alone and keep their geometry, flags and queued tasks; only the
// strips that leave are released and those that enter are marked. Without an overlap the whole old
// window goes and the whole new one is created.
void MoveWindow(Terrain* terrain, int32_t cx, int32_t cy) {
    TerrainUpdateState* u = &terrain->work->update;
    const TerrainRect next = Window(terrain, cx, cy);
    const TerrainRect old = u->activeRect;
    if (next.x0 == old.x0 && next.y0 == old.y0 && next.x1 == old.x1 && next.y1 == old.y1)
        return;
    const TerrainRect overlap = TerrainUpdateRectEmpty(old) || TerrainUpdateRectEmpty(next) ? TerrainRect{0, 0, 0, 0} : Intersect(old, next);
    if (TerrainUpdateRectEmpty(overlap)) {
        ReleaseRect(terrain, old);
        MarkRect(terrain, next, 0);
    } else {
        TerrainRect strips[4];
        Strips(old, overlap, strips);
        for (const TerrainRect& strip : strips)
            ReleaseRect(terrain, strip);
        Strips(next, overlap, strips);
        for (const TerrainRect& strip : strips)
            MarkRect(terrain, strip, 0);
    }
    u->activeRect = next;
}

void LodRefresh(Terrain* terrain) {
    TerrainWork* work = terrain->work;
    TerrainUpdateState* u = &work->update;
    // Cleared before any return, so an empty window does not leave the request standing. The
    // caller need not have a camera move at hand: it works on activeRect as it is.
    u->flags &= ~TERRAIN_UPDATE_REEVALUATE;
    if (TerrainUpdateRectEmpty(u->activeRect))
        return;
    const uint32_t generation = u->generation;
    bool visited = false;
    TerrainChunkCursor cursor;
    TerrainChunkCursorBegin(&cursor, &work->chunkMgr, u->activeRect);
    TerrainChunk** slot;
    TerrainDims coord;
    while (TerrainChunkCursorNext(&cursor, &slot, &coord)) {
        TerrainChunk* chunk = *slot;
        if (!chunk || !ChunkIsBuilt(chunk))
            continue;
        visited = true;
        // A report of 1 asks for new geometry, 2 for a new texture only. The build set also marks
        // the chunk as queued for predecimation, so the check below adds no second task in that
        // case.
        const uint32_t report = TerrainLodSelectBand(terrain, chunk);
        if (report == 1 && !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
            QueueBuildSet(terrain, chunk, coord, generation);
        } else if (report == 2 && !chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
            chunk->flags |= CHUNK_FLAG_TEXTURE_QUEUED;
            TerrainTaskQueue(&work->taskMgr, ITerrain::TextureTask, generation, coord);
        }
        if (!chunk->FlagTest(CHUNK_FLAG_PREDECIMATE_QUEUED)) {
            chunk->flags |= CHUNK_FLAG_PREDECIMATE_QUEUED;
            TerrainTaskQueue(&work->taskMgr, ITerrain::PredecimateTask, generation, coord);
        }
    }
    if (visited)
        TerrainTaskQueueDecimate(&work->taskMgr, TASK_DECIMATE, generation);
}

// All or nothing: when the cost does not fit, nothing is taken and the step returns false. Its
// task stays at the head of the queue in the same phase, to be tried again with the next
// allowance.
bool Charge(TerrainAllowance* allowance, uint32_t cost) {
    if (*allowance < cost)
        return false;
    *allowance -= cost;
    return true;
}

bool StepBuild(Terrain* terrain, TerrainAllowance* allowance) {
    TerrainWork* work = terrain->work;
    TerrainTask* task = TerrainTaskHead(&work->taskMgr, ITerrain::BuildTask);
    ASSERT(task);
    const TerrainDims coord = {task->x, task->y};
    TerrainChunk* chunk = TerrainChunkGet(&work->chunkMgr, coord);
    ASSERT_TEXT(chunk, "chunk");
    const bool full = chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL);
    switch (task->phase) {
        case 0: {
            if (!Charge(allowance, full ? 1000 : 120))
                return false;
            // Runs once in a chunk's life. The flag BUILT comes last, because other steps and the
            // neighbours take it to mean that coordinates, links, corner heights and band are set.
            // Chunk (2, 1) reads its corners at x 64 and 96, y 32 and 64.
            if (!ChunkIsBuilt(chunk)) {
                TerrainChunkSetCoord(chunk, coord, terrain->rect);
                TerrainChunkLinkNeighbours(&work->chunkMgr, chunk);
                const TerrainBlockField<float>& heights = terrain->mapMgr.heights;
                const uint32_t x = CHUNK_SIZE * coord.x, y = CHUNK_SIZE * coord.y;
                const float corners[4] = {heights.At(x, y), heights.At(x + CHUNK_SIZE, y),
                                          heights.At(x, y + CHUNK_SIZE),
                                          heights.At(x + CHUNK_SIZE, y + CHUNK_SIZE)};
                TerrainChunkSetCorners(chunk, corners);
                TerrainLodSelectBand(terrain, chunk);
                chunk->flags |= CHUNK_FLAG_BUILT;
            }
            TerrainGeoBuildVertices(terrain, chunk);
            // From here to the end of phase 1 the chunk carries MODEL_PENDING instead of
            // BUILD_QUEUED. ReleaseRect relies on this exchange to tell a started build from a
            // waiting one.
            chunk->flags = (chunk->flags & ~CHUNK_FLAG_BUILD_QUEUED) | CHUNK_FLAG_MODEL_PENDING;
            task->phase = 1;
            return true;
        }
        case 1: {
            ASSERT_TEXT(ChunkIsBuilt(chunk), "ChunkIsBuilt(chunk)");
            const bool first = chunk->FlagTest(CHUNK_FLAG_NEW);
            // Computing the box errors is the dear part: it adds 870 to either price, 130 becoming
            // 1000 and 100 becoming 970. It is done only while NEW is set, so a later rebuild of
            // the same chunk pays the lower price.
            if (!Charge(allowance, full ? (first ? 1000 : 130) : (first ? 970 : 100)))
                return false;
            if (first) {
                TerrainGeoComputeBoxErrors(terrain, chunk);
                chunk->flags &= ~CHUNK_FLAG_NEW;
            }
            HGrGeoset geoset = TerrainGeoMakeGeoset(terrain, chunk);
            TerrainChunkSetPendingGeoset(chunk, geoset);
            HandleCloseSafe(geoset);
            chunk->flags = (chunk->flags & ~CHUNK_FLAG_MODEL_PENDING) | CHUNK_FLAG_FORCE_CHANGE;
            AddInstall(&work->update, chunk);
            TerrainTaskPop(&work->taskMgr, ITerrain::BuildTask);
            return true;
        }
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'task->phase'");
            return false;
    }
}

bool StepPredecimate(Terrain* terrain, TerrainAllowance* allowance) {
    TerrainWork* work = terrain->work;
    TerrainTask* task = TerrainTaskHead(&work->taskMgr, ITerrain::PredecimateTask);
    ASSERT(task);
    if (!Charge(allowance, 45))
        return false;
    TerrainChunk* chunk = TerrainChunkGet(&work->chunkMgr, {task->x, task->y});
    // The task is popped whether or not the chunk is there and built; otherwise a stale entry
    // would block the queue for good.
    if (chunk && ChunkIsBuilt(chunk)) {
        chunk->flags &= ~CHUNK_FLAG_PREDECIMATE_QUEUED;
        TerrainLodPredecimate(terrain, chunk);
    }
    TerrainTaskPop(&work->taskMgr, ITerrain::PredecimateTask);
    return true;
}

// One task serves the whole batch in three phases: triangulate, match edges, build models. The
// cursors in the update state keep the place between frames, so a step that runs out of allowance
// resumes at the same entry. Models come last because matching can still change the triangles of
// chunks done earlier.
bool StepDecimate(Terrain* terrain, TerrainAllowance* allowance) {
    TerrainWork* work = terrain->work;
    TerrainUpdateState* u = &work->update;
    TerrainTask* task = TerrainTaskHead(&work->taskMgr, TASK_DECIMATE);
    ASSERT(task);
    switch (task->phase) {
        case 0:
            // Count() is read on each pass, so chunks added to the list during triangulation are
            // handled in this phase too. Entries whose chunk has been released or is not built are
            // passed over without charge.
            for (; u->refineCursor < u->refineList.Count(); ++u->refineCursor) {
                const TerrainCoord c = u->refineList[u->refineCursor];
                TerrainChunk* chunk = FindChunk(terrain, c.x, c.y);
                if (!chunk || !ChunkIsBuilt(chunk))
                    continue;
                // The price is 200 plus about 1.4 per leaf, capped at 1000: one leaf costs 201,
                // and from 572 leaves on the cap applies.
                const uint32_t leaves = TerrainLodLeafCount(chunk);
                if (!Charge(allowance, std::min<uint32_t>(1000, (leaves * 1433 + 204800) / 1024)))
                    return false;
                TerrainLodTriangulate(terrain, chunk);
                AddModeling(u, chunk);
                AddInstall(u, chunk);
            }
            task->phase = u->stitchList.Count() ? 1 : 2;
            return true;
        case 1:
            for (; u->stitchCursor < u->stitchList.Count(); ++u->stitchCursor) {
                static const int OFFSETS[DIRECTIONS][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
                const TerrainEdge e = u->stitchList[u->stitchCursor];
                ASSERT(e.direction < DIRECTIONS);
                TerrainChunk* chunk = FindChunk(terrain, e.x, e.y);
                TerrainChunk* other =
                    FindChunk(terrain, (int64_t)e.x + OFFSETS[e.direction][0], (int64_t)e.y + OFFSETS[e.direction][1]);
                if (!chunk || !ChunkIsBuilt(chunk) || !other || !ChunkIsBuilt(other))
                    continue;
                if (!Charge(allowance, 5))
                    return false;
                // The edge belongs to chunk, but the splits land in the chunk across it, so it is
                // other that needs a new model and installation.
                TerrainLodMatchEdge(terrain, chunk, e.direction);
                AddModeling(u, other);
                AddInstall(u, other);
            }
            task->phase = 2;
            return true;
        case 2:
            for (; u->modelingCursor < u->modelingList.Count(); ++u->modelingCursor) {
                const TerrainCoord c = u->modelingList[u->modelingCursor];
                TerrainChunk* chunk = FindChunk(terrain, c.x, c.y);
                if (!chunk || !ChunkIsBuilt(chunk))
                    continue;
                // Priced at 100 plus one per leaf, so the cap of 1000 is reached at 900 leaves.
                if (!Charge(allowance, std::min<uint32_t>(1000, TerrainLodLeafCount(chunk) + 100)))
                    return false;
                TerrainLodBuildModel(terrain, chunk);
            }
            // Lists and cursors are reset together with the end of the task. A cursor left
            // standing would skip the first entries of the next batch.
            TerrainTaskPop(&work->taskMgr, TASK_DECIMATE);
            u->refineList.SetCount(0, 0);
            u->stitchList.SetCount(0, 0);
            u->modelingList.SetCount(0, 0);
            u->refineCursor = u->stitchCursor = u->modelingCursor = 0;
            return true;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'phase'");
            return false;
    }
}

bool StepLight(Terrain* terrain, TerrainAllowance* allowance) {
    TerrainWork* work = terrain->work;
    TerrainTask* task = TerrainTaskHead(&work->taskMgr, ITerrain::LightTask);
    ASSERT(task);
    if (!Charge(allowance, 1000))
        return false;
    TerrainChunk* chunk = TerrainChunkGet(&work->chunkMgr, {task->x, task->y});
    if (chunk && ChunkIsBuilt(chunk)) {
        chunk->flags = (chunk->flags & ~CHUNK_FLAG_LIGHT_QUEUED) | CHUNK_FLAG_LIGHTING;
        const uint32_t x = CHUNK_SIZE * task->x, y = CHUNK_SIZE * task->y;
        // One more row and column than the chunk has cells, since its vertices include the far
        // border: chunk column 2 covers x 64 up to but not including 97.
        TerrainTexRelightRect(terrain, {x, y, x + CHUNK_SIZE + 1, y + CHUNK_SIZE + 1});
        chunk->flags &= ~CHUNK_FLAG_LIGHTING;
    }
    TerrainTaskPop(&work->taskMgr, ITerrain::LightTask);
    return true;
}

bool StepTexture(Terrain* terrain, TerrainAllowance* allowance) {
    TerrainWork* work = terrain->work;
    TerrainTask* task = TerrainTaskHead(&work->taskMgr, ITerrain::TextureTask);
    ASSERT(task);
    TerrainChunk* chunk = TerrainChunkGet(&work->chunkMgr, {task->x, task->y});
    switch (task->phase) {
        case 0:
            if (!chunk || !ChunkIsBuilt(chunk)) {
                TerrainTaskPop(&work->taskMgr, ITerrain::TextureTask);
                return true;
            }
            // The band is copied at the start, so a band change while the texture is in progress
            // does not alter textureBand. This phase is not charged, and from here TEXTURING
            // replaces the queued flag, as ReleaseRect expects.
            chunk->textureBand = chunk->band;
            chunk->flags = (chunk->flags & ~CHUNK_FLAG_TEXTURE_QUEUED) | CHUNK_FLAG_TEXTURING;
            TerrainTexStartChunk(terrain, chunk);
            task->phase = 1;
            return true;
        case 1:
        case 2:
        case 3:
        case 4:
            // Nothing here advances the phase between 1 and 5, so TerrainTexStep has to do so
            // through the task it is given.
            return TerrainTexStep(terrain, task, allowance);
        case 5:
            ASSERT_TEXT(chunk, "chunk");
            if (!TerrainTexFinish(terrain, chunk, allowance))
                return false;
            AddInstall(&work->update, chunk);
            chunk->flags &= ~CHUNK_FLAG_TEXTURING;
            TerrainTaskPop(&work->taskMgr, ITerrain::TextureTask);
            return true;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'task->phase'");
            return false;
    }
}

void InstallPending(Terrain* terrain) {
    TerrainWork* work = terrain->work;
    TerrainUpdateState* u = &work->update;
    // Called when the task loop meets a new generation, so the chunks changed by one generation
    // are shown together and not one by one with edges that do not match yet. ReleaseRect keeps
    // the list free of destroyed chunks.
    for (unsigned i = 0; i < u->installList.Count(); ++i) {
        TerrainChunk* chunk = TerrainChunkGet(&work->chunkMgr, {u->installList[i].x, u->installList[i].y});
        ASSERT_TEXT(chunk && ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL),
                    "ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)");
        TerrainGeoInstall(terrain, chunk);
        chunk->flags &= ~CHUNK_FLAG_AWAITING_INSTALL;
    }
    u->installList.SetCount(0, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// State.

void TerrainWorkInit(Terrain* terrain) {
    // The tables come first, as chunks and triangulation read them. The terrain owns the new work
    // object until TerrainWorkRelease, so a second call without a release between would lose the
    // first one.
    TerrainTablesBuild();
    TerrainWork* work = new TerrainWork;
    TerrainChunkMgrInit(&work->chunkMgr, terrain->dims);
    TerrainUpdateState& u = work->update;
    u.installList.SetChunkSize(32);
    u.modelingList.SetChunkSize(32);
    u.stitchList.SetChunkSize(21);
    u.refineList.SetChunkSize(32);
    u.lodVertices.SetCount(TRN_VERTICES * 8, TRN_VERTICES * 8);
    terrain->work = work;
}

void TerrainWorkRelease(Terrain* terrain) {
    TerrainWork* work = terrain->work;
    if (!work)
        return;
    MemFree(work->update.fullDetailVertices);
    TerrainTaskMgrRelease(&work->taskMgr);
    TerrainChunkMgrRelease(&work->chunkMgr);
    delete work;
    terrain->work = nullptr;
}

uint32_t TerrainGetDetailScale() {
    return s_detailScale;
}

void TerrainSetDetailScale(float factor) {
    MapStandInRecord("TerrainSetDetailScale(%g)", factor);
    // Rounds to the nearest whole number, so 1.5 gives 2 and 2.4 gives 2; anything below 1, and a
    // NaN, gives 1. The window is not recomputed here: a new scale takes effect when the camera
    // next enters another chunk.
    s_detailScale = factor >= 1.0f ? (uint32_t)(factor + 0.5f) : 1;
}

void TerrainSetViewRadius(Terrain* terrain, uint32_t radius) {
    // Like the detail scale, this waits for the next change of camera chunk before the window
    // follows.
    terrain->viewRadius = radius;
}

// ---------------------------------------------------------------------------
// The frame.

void TerrainUpdate(Terrain* terrain, const MathVec3& eye, const MathVec3& target, uint32_t runTasks) {
    MapStandInRecord("TerrainUpdate(%u)", runTasks);
    CheckTerrain(terrain);
    TerrainUpdateState* u = &terrain->work->update;
    const MathRect& rect = terrain->rect;

    // 1: a chunk next to the eye turning full-detail keeps the budget up.
    const int32_t hx = FloorCell(eye.x - rect.x0, HALF_CHUNK), hy = FloorCell(rect.y1 - eye.y, HALF_CHUNK);
    static const int OFFSETS[4][4][2] = {{{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},
                                         {{0, -1}, {1, -1}, {1, 0}, {0, 0}},
                                         {{-1, 0}, {-1, 1}, {0, 1}, {0, 0}},
                                         {{1, 0}, {0, 1}, {1, 1}, {0, 0}}};
    // The half-chunk cell tells which quarter of its chunk the eye is in, and the table lists that
    // chunk with the three nearest to the quarter. Cell (5, 8) is the upper right quarter of chunk
    // (2, 4), so (2, 3), (3, 3) and (3, 4) are checked with it.
    const uint32_t q = 2 * (uint32_t)(hy & 1) + (uint32_t)(hx & 1);
    bool near = false;
    for (const auto& o : OFFSETS[q]) {
        const TerrainChunk* chunk = FindChunk(terrain, (int64_t)(hx >> 1) + o[0], (int64_t)(hy >> 1) + o[1]);
        if (chunk && chunk->FlagTest(CHUNK_FLAG_REBUILD_GEOMETRY))
            near = true;
    }
    if (near)
        u->flags |= TERRAIN_UPDATE_REBUILD_NEAR;
    else
        u->flags &= ~TERRAIN_UPDATE_REBUILD_NEAR;

    // 2: the boost.
    const float dx = eye.x - u->eye.x, dy = eye.y - u->eye.y;
    // 2359296 is 1536 squared, so a move of more than half a chunk since the last update counts as
    // a jump; the negated test lets a NaN position count as one too. Height plays no part.
    uint32_t boost = !(dx * dx + dy * dy <= 2359296.0f) ? TERRAIN_BOOST_JUMP : near ? 10 : 3;
    // The last update ran no tasks, so its boost was never spent. Keeping the larger value carries
    // a jump over to the first update that does run them.
    if (u->flags & TERRAIN_UPDATE_IDLE) {
        boost = std::max(boost, u->boost);
        u->flags &= ~TERRAIN_UPDATE_IDLE;
    }
    u->boost = boost;
    if (!runTasks)
        u->flags |= TERRAIN_UPDATE_IDLE;

    // 3: the window follows the camera.
    if (hx != u->cameraHalfX || hy != u->cameraHalfY) {
        // Raised before the window moves, so the tasks queued by the move belong to the new
        // generation. This happens on each half-chunk crossing, while the window itself moves only
        // when the whole chunk changes; detail is evaluated again in both cases.
        ++u->generation;
        u->cameraHalfX = hx;
        u->cameraHalfY = hy;
        const int32_t cx = FloorCell(eye.x - rect.x0, CHUNK_EXTENT), cy = FloorCell(rect.y1 - eye.y, CHUNK_EXTENT);
        if (cx != u->cameraChunkX || cy != u->cameraChunkY) {
            u->cameraChunkX = cx;
            u->cameraChunkY = cy;
            MoveWindow(terrain, cx, cy);
        }
        u->flags |= TERRAIN_UPDATE_REEVALUATE;
    }
    u->eye = eye;
    u->target = target;
    if (runTasks)
        TerrainRunTasks(terrain, 0);
}

void TerrainRunTasks(Terrain* terrain, uint32_t budgetOverride) {
    TerrainWork* work = terrain->work;
    TerrainUpdateState* u = &work->update;
    TerrainTaskMgr* tasks = &work->taskMgr;
    if (u->flags & TERRAIN_UPDATE_PAUSED)
        return;
    // With tasks still queued, the evaluation waits for the change of generation in
    // TerrainRunTaskSteps. With none there is no such change to wait for, so it is done here, and
    // if it queues nothing the frame is over.
    if (!tasks->total && (u->flags & TERRAIN_UPDATE_REEVALUATE)) {
        LodRefresh(terrain);
        if (!tasks->total)
            return;
    }
    TerrainAllowance allowance = TerrainFrameAllowance(u, budgetOverride);
    // The allowance was already taken with the old boost. A jump lasts for one run and falls
    // straight to 3; other values sink by one per run, 10 to 9, but not below 3.
    u->boost = u->boost == TERRAIN_BOOST_JUMP ? 3 : std::max<uint32_t>(3, u->boost - 1);
    if (allowance <= 0)
        return;
    TerrainRunTaskSteps(terrain, &allowance);
}

TerrainAllowance TerrainFrameAllowance(const TerrainUpdateState* u, uint32_t budgetOverride) {
    // An override other than 0 replaces both budget and boost: 5000 gives an allowance of 5000000.
    // With 0 the larger of the two counts, so a boost never lowers the budget.
    return 1000 * (TerrainAllowance)(budgetOverride ? budgetOverride : std::max(u->budget, u->boost));
}

void TerrainRunTaskSteps(Terrain* terrain, TerrainAllowance* allowance) {
    TerrainWork* work = terrain->work;
    TerrainUpdateState* u = &work->update;
    TerrainTaskMgr* tasks = &work->taskMgr;
    bool ok = true;
    while (ok && *allowance > 0) {
        // TerrainTaskCurrent has to come before the switch, which uses m_activeTask. When its
        // generation differs from the active one, the finished chunks are installed first and only
        // then is a pending evaluation done, so its new tasks do not delay them.
        const uint32_t current = TerrainTaskCurrent(tasks);
        if ((int32_t)current != u->activeGeneration) {
            InstallPending(terrain);
            u->activeGeneration = (int32_t)current;
            if (u->flags & TERRAIN_UPDATE_REEVALUATE)
                LodRefresh(terrain);
        }
        switch (tasks->m_activeTask) {
            case ITerrain::BuildTask:
                ok = StepBuild(terrain, allowance);
                break;
            case ITerrain::PredecimateTask:
                ok = StepPredecimate(terrain, allowance);
                break;
            case ITerrain::DecimateTask:
                ok = StepDecimate(terrain, allowance);
                break;
            case ITerrain::LightTask:
                ok = StepLight(terrain, allowance);
                break;
            case ITerrain::TextureTask:
                ok = StepTexture(terrain, allowance);
                break;
            case TASK_NONE:
                return;
            default:
                ASSERT_TEXT(false, "No valid case for switch variable 'taskType'");
                return;
        }
        // With the queues empty the numbering starts over. Generations count up from 0, so -1
        // equals none of them, and the next task is sure to be seen as a change and to install
        // what is waiting.
        if (!tasks->total) {
            u->generation = 0;
            u->activeGeneration = -1;
        }
    }
}

void TerrainFlushTasks(Terrain* terrain) {
    // A single pass with a large allowance; tasks may remain if it runs out. TerrainRunAllTasks is
    // the one that loops until the queues are empty.
    if (terrain->work->taskMgr.total)
        TerrainRunTasks(terrain, 5000);
}

void TerrainRunTasksForChunk(Terrain* terrain, TerrainChunk* chunk, uint32_t budget) {
    TerrainUpdateState* u = &terrain->work->update;
    // The pause must be lifted, because TerrainRunTasks returns at once when paused and the loop
    // below would never end. The whole flag word is put back at the end, not just the pause bit.
    const uint32_t flags = u->flags;
    u->flags &= ~TERRAIN_UPDATE_PAUSED;
    if (u->boost == TERRAIN_BOOST_JUMP) {
        TerrainRunTasks(terrain, 5000);
    } else {
        // Runs until the chunk is ready, or until nothing is left to run.
        while (chunk->FlagTest(CHUNK_FLAG_NOT_READY) && terrain->work->taskMgr.total)
            TerrainRunTasks(terrain, budget);
    }
    u->flags = flags;
}

void TerrainRebuildRect(Terrain* terrain, const TerrainRect& chunkRect, uint32_t flags) {
    TerrainUpdateState* u = &terrain->work->update;
    // A generation of its own keeps the rebuilt chunks from being installed with earlier work. The
    // two columns to the right of the rect are refreshed as well: for columns 4 and 5 these are 6
    // and 7, cut to the active window so that nothing outside it is touched.
    ++u->generation;
    MarkRect(terrain, chunkRect, flags);
    const TerrainRect right = {chunkRect.x1, chunkRect.y0, chunkRect.x1 + 2, chunkRect.y1};
    RefreshRect(terrain, Clip(right, u->activeRect), 1);
}

void TerrainRefreshRect(Terrain* terrain, const TerrainRect& chunkRect, uint32_t flags) {
    ++terrain->work->update.generation;
    RefreshRect(terrain, chunkRect, flags);
}

// Runs every queued task, whatever the pause says (destruction).
void TerrainRunAllTasks(Terrain* terrain) {
    TerrainUpdateState* u = &terrain->work->update;
    const uint32_t flags = u->flags;
    u->flags &= ~TERRAIN_UPDATE_PAUSED;
    while (terrain->work->taskMgr.total)
        TerrainRunTasks(terrain, 5000);
    u->flags = flags;
}

void TerrainRender(Terrain* terrain, uint32_t pass, TArray<HGrModel>* models) {
    MapStandInRecord("TerrainRender(%u)", pass);
    CheckTerrain(terrain);
    ASSERT_TEXT(models, "models");
    TerrainWork* work = terrain->work;
    const TerrainUpdateState* u = &work->update;
    const TerrainRect& r = u->activeRect;
    if (TerrainUpdateRectEmpty(r))
        return;
    const uint32_t* rows = MapGetVisGrid(pass, 4, nullptr);
    const unsigned chunks = (r.x1 - r.x0) * (r.y1 - r.y0);
    // Makes room for a model and an overlay per chunk without changing the count, so the models
    // already in the list stay and the loop need not grow it.
    models->SetCount(models->Count() + 2 * chunks, models->Count());
    for (uint32_t y = r.y0; y < r.y1; ++y) {
        // The visibility grid is 25 by 25 bits centred on the camera chunk, which is row 12, bit
        // 12. Chunks more than 12 away on either axis have no bit and are not drawn.
        const int64_t row = (int64_t)y - u->cameraChunkY + 12;
        if (row < 0 || row >= 25)
            continue;
        for (uint32_t x = r.x0; x < r.x1; ++x) {
            const int64_t bit = (int64_t)x - u->cameraChunkX + 12;
            if (bit < 0 || bit >= 25 || !(rows[row] >> bit & 1))
                continue;
            TerrainChunk* chunk = TerrainChunkGet(&work->chunkMgr, {x, y});
            if (!chunk || !ChunkIsBuilt(chunk))
                continue;
            TerrainGeoUpdateOverlay(terrain, chunk);
            // The list holds references of its own (the map closes them).
            if (chunk->model)
                models->Add(HandleDuplicate(chunk->model));
            if (chunk->overlay)
                models->Add(HandleDuplicate(chunk->overlay));
        }
    }
}

void TerrainSetBudget(Terrain* terrain, uint32_t budget) {
    ASSERT(budget < MAP_TERRAIN_BUDGETS);
    MapStandInRecord("TerrainSetBudget(%u)", budget);
    CheckTerrain(terrain);
    // Takes an index into BUDGETS, not an amount. The value counts only for runs without an
    // override, and then only while it exceeds the boost.
    terrain->work->update.budget = BUDGETS[budget];
}

void TerrainSetEnabled(Terrain* terrain, uint32_t enable) {
    MapStandInRecord("TerrainSetEnabled(%u)", enable);
    CheckTerrain(terrain);
    // Pauses only the running of tasks. TerrainUpdate still moves the window, releases chunks and
    // queues work, which waits until the terrain is enabled again or one of the functions that
    // lift the pause runs it.
    if (enable)
        terrain->work->update.flags &= ~TERRAIN_UPDATE_PAUSED;
    else
        terrain->work->update.flags |= TERRAIN_UPDATE_PAUSED;
}
