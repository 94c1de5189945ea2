// The terrain's chunks, their build tasks and the per-frame update: the
// chunk record with its flag word, the chunk manager that holds the grid of
// chunk pointers and recycles destroyed records, the five task queues with
// their scheduler, and the update state that moves the window of chunks
// around the camera and runs the tasks under a per-frame work allowance.
// Only the terrain's files include this header. Game thread only.
#pragma once

#include <cstdint>
#include <deque>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainlod.h"

// ---------------------------------------------------------------------------
// Chunks.

constexpr uint32_t DIRECTIONS = 4;  // 0 left, 1 right, 2 top, 3 bottom
constexpr uint32_t CHUNK_PEAK_BYTES = 1023;
constexpr uint32_t CHUNK_ERROR_OFFSET = 682;

enum : uint32_t {
    CHUNK_FLAG_REBUILD_GEOMETRY = 0x1,
    CHUNK_FLAG_AWAITING_TRIANGULATION = 0x2,
    CHUNK_FLAG_AWAITING_MODELING = 0x4,
    CHUNK_FLAG_AWAITING_INSTALL = 0x8,
    CHUNK_FLAG_BUILT = 0x10,
    CHUNK_FLAG_MODEL_PENDING = 0x20,
    CHUNK_FLAG_LIGHTING = 0x40,
    CHUNK_FLAG_TEXTURING = 0x80,
    CHUNK_FLAG_DESTROYED = 0x100,
    CHUNK_FLAG_NEW = 0x200,
    CHUNK_FLAG_MODEL_FULL_DETAIL = 0x400,
    CHUNK_FLAG_NOT_READY = 0x800,
    CHUNK_FLAG_FORCE_CHANGE = 0x1000,
    CHUNK_FLAG_FULL_DETAIL = 0x2000,
    CHUNK_FLAG_FULL_RESOLUTION = 0x4000,
    CHUNK_FLAG_GEOSET_FULL_DETAIL = 0x8000,
    CHUNK_FLAG_MATERIAL_FULL_DETAIL = 0x10000,
    CHUNK_FLAG_BUILD_QUEUED = 0x20000,
    CHUNK_FLAG_LIGHT_QUEUED = 0x40000,
    CHUNK_FLAG_PREDECIMATE_QUEUED = 0x80000,
    CHUNK_FLAG_TEXTURE_QUEUED = 0x100000,
};

struct TerrainIndexBuffer {
    uint32_t count;
    uint32_t vertexCount;
    uint16_t* indices;
};

struct TerrainChunk {
    TerrainDims coord;
    float originX, originY;
    TerrainChunk* neighbours[DIRECTIONS];
    float lodDistance;
    float cornerHeights[4];
    uint8_t* m_errorField;  // 682 bytes into the block of m_peakField
    TerrainIndexBuffer m_indexBuffer;
    uint8_t* m_peakField;  // CHUNK_PEAK_BYTES
    float highest, lowest;
    uint32_t flags;
    int32_t band, textureBand;
    uint32_t triangleCount;
    uint8_t m_splitsToBeSent;  // bit d: an edge record (this chunk, d) is queued
    uint8_t incoming;          // bit d: the neighbour in direction d holds forced splits for us
    // Level of detail: the boxes of the latest predecimation and of the one
    // before, the map whose triangles are drawn, and the forced splits asked
    // of each neighbour.
    ChunkBoxMap newMap, oldMap;
    ChunkBoxMap* displayed;
    TrnSplitList splitLists[DIRECTIONS];
    // Graphics objects.
    HGrGeoset geoset, pendingGeoset;
    HGrMaterial material, pendingMaterial;
    HGrModel model;
    HGrTexture lightTexture;
    HGrModel overlay;

    bool FlagTest(uint32_t flag) const { return (flags & flag) != 0; }
};

inline bool ChunkIsBuilt(const TerrainChunk* chunk) {
    return chunk->FlagTest(CHUNK_FLAG_BUILT);
}

struct TerrainChunkMgr {
    TerrainChunk** chunks = nullptr;
    TrnChainAllocator chainAllocator;  // the leaf lists of every chunk  // m_gridDims.x x m_gridDims.y, row-major
    TerrainDims m_gridDims = {0, 0};
    // Destroyed records, the one destroyed longest ago first.
    std::deque<TerrainChunk*> freeList;
};

void TerrainChunkMgrInit(TerrainChunkMgr* mgr, TerrainDims dims);
void TerrainChunkMgrRelease(TerrainChunkMgr* mgr);
TerrainChunk* TerrainChunkGet(TerrainChunkMgr* mgr, TerrainDims coord);
TerrainChunk* TerrainChunkGetOrCreate(TerrainChunkMgr* mgr, TerrainDims coord);
void TerrainChunkDestroy(TerrainChunkMgr* mgr, TerrainDims coord);

// A cursor over the pointer slots of a chunk rect, row by row, x fastest;
// absent chunks are null slots.
struct TerrainChunkCursor {
    TerrainChunkMgr* m_mgr;
    TerrainRect rect;
    uint32_t x, y;
};
void TerrainChunkCursorBegin(TerrainChunkCursor* cursor, TerrainChunkMgr* mgr, const TerrainRect& rect);
// The next slot, false once the rect is done.
bool TerrainChunkCursorNext(TerrainChunkCursor* cursor, TerrainChunk*** slot, TerrainDims* coord);

void TerrainChunkSetCoord(TerrainChunk* chunk, TerrainDims coord, const MathRect& rect);
void TerrainChunkSetCorners(TerrainChunk* chunk, const float heights[4]);
void TerrainChunkLinkNeighbours(TerrainChunkMgr* mgr, TerrainChunk* chunk);
void TerrainChunkUnlinkNeighbours(TerrainChunk* chunk);
void TerrainChunkSetPendingGeoset(TerrainChunk* chunk, HGrGeoset geoset);
void TerrainChunkSetPendingMaterial(TerrainChunk* chunk, HGrMaterial material);
HGrTexture TerrainChunkSetLightTexture(TerrainChunk* chunk, HGrTexture texture);

// The four process-wide query scratch buffers of 16376 bytes.
constexpr uint32_t TERRAIN_SCRATCH_SLOTS = 4;
constexpr uint32_t TERRAIN_SCRATCH_BYTES = 16376;
void* TerrainScratchPush(uint32_t index);
void* TerrainScratchGet(uint32_t index);
void TerrainScratchPop(uint32_t index);

// ---------------------------------------------------------------------------
// Tasks.

namespace ITerrain {
enum TaskKind : uint32_t { BuildTask, PredecimateTask, DecimateTask, LightTask, TextureTask };
}
constexpr uint32_t TASKS = 5;
constexpr uint32_t TASK_NONE = 5;
constexpr uint32_t TASK_DECIMATE = ITerrain::DecimateTask;

struct TerrainTask {
    uint32_t priority;
    uint32_t x, y;   // not used by Decimate
    uint32_t phase;  // Build, Decimate, Texture
    uint32_t step;   // Texture
};

struct TerrainTaskList {
    std::deque<TerrainTask> tasks;
    uint32_t headPriority = 0;
};

struct TerrainTaskMgr {
    TerrainTaskList queues[TASKS];
    uint32_t activePriority = 0;
    uint32_t m_activeTask = TASK_NONE;
    uint32_t total = 0;
};

void TerrainTaskQueue(TerrainTaskMgr* mgr, uint32_t kind, uint32_t priority, TerrainDims coord);
void TerrainTaskQueueDecimate(TerrainTaskMgr* mgr, uint32_t kind, uint32_t priority);
// The active priority; chooses the next task when none is active.
uint32_t TerrainTaskCurrent(TerrainTaskMgr* mgr);
// The head of a kind's queue, null when empty.
TerrainTask* TerrainTaskHead(TerrainTaskMgr* mgr, uint32_t kind);
void TerrainTaskPop(TerrainTaskMgr* mgr, uint32_t kind);
void TerrainTaskCancel(TerrainTaskMgr* mgr, uint32_t kind, TerrainDims coord);
void TerrainTaskMgrRelease(TerrainTaskMgr* mgr);

// ---------------------------------------------------------------------------
// The per-frame update.

enum : uint32_t {
    TERRAIN_UPDATE_REBUILD_NEAR = 1,
    TERRAIN_UPDATE_PAUSED = 2,
    TERRAIN_UPDATE_REEVALUATE = 4,
    TERRAIN_UPDATE_IDLE = 8,
};

constexpr uint32_t TERRAIN_MAX_VIEW_RADIUS = 12;
constexpr uint32_t TERRAIN_BOOST_JUMP = 5000;

struct TerrainCoord {
    uint32_t x, y;
};
struct TerrainEdge {
    uint32_t x, y, direction;
};

struct TerrainUpdateState {
    int32_t activeGeneration = -1;
    TerrainRect activeRect = {0, 0, 0, 0};
    uint32_t generation = 0;
    uint32_t boost = 3;
    uint32_t budget = 3;
    int32_t lodVerticesX = -1, lodVerticesY = -1;
    MathVec3 eye = {-50000.0f, 50000.0f, 0.0f};
    MathVec3 target = {0.0f, 0.0f, 0.0f};
    int32_t cameraChunkX = INT32_MIN, cameraChunkY = INT32_MIN;
    int32_t cameraHalfX = INT32_MIN, cameraHalfY = INT32_MIN;
    uint32_t flags = 0;
    uint32_t modelingCursor = 0, stitchCursor = 0, refineCursor = 0;
    TArray<TerrainCoord> installList;
    TArray<TerrainCoord> modelingList;
    TArray<TerrainEdge> stitchList;
    TArray<TerrainCoord> refineList;
    TArray<float> lodVertices;      // 1089 vertices of 8 floats
    float* fullDetailVertices = nullptr;
};

// The allowance of a run: 1000 x the budget, held wide enough for the
// largest budget.
using TerrainAllowance = int64_t;

// The terrain's chunk state (with the record, terrain.cpp).
struct TerrainWork {
    TerrainChunkMgr chunkMgr;
    TerrainTaskMgr taskMgr;
    TerrainUpdateState update;
};
void TerrainWorkInit(Terrain* terrain);
void TerrainWorkRelease(Terrain* terrain);

void TerrainRunTasks(Terrain* terrain, uint32_t budgetOverride);
// The run's allowance: 1000 x (the override when not 0, else the larger of
// the budget and the boost).
TerrainAllowance TerrainFrameAllowance(const TerrainUpdateState* update, uint32_t budgetOverride);
// The task loop: steps while they succeed and allowance remains, installing
// the finished chunks of a generation when the scheduler moves past it.
void TerrainRunTaskSteps(Terrain* terrain, TerrainAllowance* allowance);
void TerrainFlushTasks(Terrain* terrain);
// Runs every queued task, paused or not (the terrain's destruction).
void TerrainRunAllTasks(Terrain* terrain);
void TerrainRunTasksForChunk(Terrain* terrain, TerrainChunk* chunk, uint32_t budget);
void TerrainRebuildRect(Terrain* terrain, const TerrainRect& chunkRect, uint32_t flags);
void TerrainRefreshRect(Terrain* terrain, const TerrainRect& chunkRect, uint32_t flags);
void TerrainSetViewRadius(Terrain* terrain, uint32_t radius);
// The process-wide multiplier of every terrain's view radius (1 at start).
uint32_t TerrainGetDetailScale();

// ---------------------------------------------------------------------------
// The steps of the level of detail, the geometry and the texturing that the
// tasks drive: each charges its cost
// against *allowance and fails, without effect, when the allowance is short.

// Band selection: 0 unchanged, 1 rebuild, 2 retexture.
uint32_t TerrainLodSelectBand(Terrain* terrain, TerrainChunk* chunk);
void TerrainGeoBuildVertices(Terrain* terrain, TerrainChunk* chunk);
void TerrainGeoComputeBoxErrors(Terrain* terrain, TerrainChunk* chunk);
// The geoset of the chunk's vertices (a new handle).
HGrGeoset TerrainGeoMakeGeoset(Terrain* terrain, TerrainChunk* chunk);
// The leaf count of the chunk's box map.
uint32_t TerrainLodLeafCount(const TerrainChunk* chunk);
void TerrainLodPredecimate(Terrain* terrain, TerrainChunk* chunk);
void TerrainLodTriangulate(Terrain* terrain, TerrainChunk* chunk);
void TerrainLodMatchEdge(Terrain* terrain, TerrainChunk* chunk, uint32_t direction);
void TerrainLodBuildModel(Terrain* terrain, TerrainChunk* chunk);
void TerrainGeoInstall(Terrain* terrain, TerrainChunk* chunk);
void TerrainTexStartChunk(Terrain* terrain, TerrainChunk* chunk);
void TerrainTexAbortChunk(Terrain* terrain);
// Texture phases 1-4: true when the phase ran (and moved the task on).
bool TerrainTexStep(Terrain* terrain, TerrainTask* task, TerrainAllowance* allowance);
// Phase 5: hands the chunk its light texture and material. Costs 500 for a
// near chunk (texture band 0) and {1300, 900, 90, 50} by texture band for a
// far one; the allowance is compared with the smaller of the cost and 1000
// (false, without effect, when it is short) and then charged the whole cost.
bool TerrainTexFinish(Terrain* terrain, TerrainChunk* chunk, TerrainAllowance* allowance);
void TerrainGeoUpdateOverlay(Terrain* terrain, TerrainChunk* chunk);

// ---------------------------------------------------------------------------
// Chunk geometry (terraingeo.cpp).

// The normal at vertex (x, y) of the terrain's vertex grid: the height
// differences across it over 96, one-sided at the terrain border, z -2.
void TerrainVertexNormal(const Terrain* terrain, uint32_t x, uint32_t y, MathVec3* out);
void ChunkBuildLodVertices(TerrainUpdateState* u, Terrain* terrain, TerrainDims coord);
void ChunkBuildFullDetailVertices(TerrainUpdateState* u, Terrain* terrain, TerrainDims coord);
HGrGeoset ChunkMakeGeoset(TerrainUpdateState* u, TerrainChunk* chunk);
void ChunkInstall(TerrainChunk* chunk, Terrain* terrain);
void ChunkBuildBorderOverlay(TerrainChunk* chunk, Terrain* terrain);
