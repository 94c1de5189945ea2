// The level of detail of the terrain's chunks: the box maps that say which
// boxes of a chunk's quadtree are split (with the triangle bits of their leaf
// boxes and the leaf list in Hilbert order), the chain lists and their node
// allocator, the per-box errors and peak vertices, band selection,
// predecimation, triangulation with edge matching between boxes and chunks,
// and modelling into 16-bit index lists. The stacks and scratch are static:
// game thread only, one operation at a time.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/map/terrain/terraintables.h"

struct Terrain;
struct TerrainChunk;
struct TerrainDims;
struct TerrainCoord;
struct TerrainEdge;

// ---------------------------------------------------------------------------
// Chain lists of u16 values: four inline, the rest in nodes of sixteen.

constexpr uint32_t TRN_CHAIN_INLINE = 4;
constexpr uint32_t TRN_CHAIN_NODE_VALUES = 16;

struct TrnChainNode {
    uint16_t next;
    uint16_t values[TRN_CHAIN_NODE_VALUES];
};
static_assert(sizeof(TrnChainNode) == 34, "chain node layout");

struct TrnChainAllocator {
    TArray<TrnChainNode> m_chunkBuffer;  // node 0 is never handed out
    uint16_t freeHead = 0;
};
void TrnChainAllocatorInit(TrnChainAllocator* allocator);
void TrnChainAllocatorRelease(TrnChainAllocator* allocator);
// The head node of a new chain with room for n values (built from its end).
uint16_t TrnChainAlloc(TrnChainAllocator* allocator, uint32_t n);
void TrnChainFree(TrnChainAllocator* allocator, uint16_t head);
TrnChainNode& TrnChainNodeAt(TrnChainAllocator* allocator, uint16_t index);

struct TrnChain {
    TrnChainAllocator* m_allocator;
    uint16_t inlineValues[TRN_CHAIN_INLINE];
    uint16_t head;
    uint16_t cursor;
    uint16_t count;
    uint16_t consumed;
};
void TrnChainRelease(TrnChain* list);
// The list releases its chain and takes the source's; the source is left
// empty ("rhs->m_allocator == m_allocator").
void TrnChainMove(TrnChain* list, TrnChain* source);
// Every value of the list, in order, into out (room for list->count).
void TrnChainRead(const TrnChain* list, uint16_t* out);

// ---------------------------------------------------------------------------
// Box maps.

constexpr uint32_t BOXMAP_BOX_BYTES = 172;
constexpr uint32_t BOXMAP_TRI_BYTES = 512;
constexpr uint32_t BOXMAP_BYTES = BOXMAP_BOX_BYTES + BOXMAP_TRI_BYTES;
constexpr uint32_t BOXMAP_ALL_SPLIT_HASH = 0xFFFFFFFF;

struct ChunkBoxMap {
    uint32_t leafCount;
    TrnChain leaves;
    uint8_t* boxBits;  // BOXMAP_BOX_BYTES, then the triangle bits
    uint32_t hash;
    uint8_t* triBits;  // 4096 bits
};

void ChunkBoxMapInit(ChunkBoxMap* map);
void ChunkBoxMapFree(ChunkBoxMap* map);
// The root alone (leaf count 1, hash 0, no splits); the triangle bits and the
// leaf list stay.
void ChunkBoxMapReset(ChunkBoxMap* map);
void ChunkBoxMapCopy(ChunkBoxMap* map, ChunkBoxMap* source);
void ChunkBoxMapTakeLeaves(ChunkBoxMap* map, ChunkBoxMap* source);
void ChunkBoxMapSplit(ChunkBoxMap* map, uint32_t box);
void ChunkBoxMapSplitAll(ChunkBoxMap* map);
bool ChunkBoxMapPresent(const ChunkBoxMap* map, uint32_t box);
uint32_t ChunkBoxMapDeepestPresent(const ChunkBoxMap* map, uint32_t box);
void ChunkBoxMapBuildLeaves(ChunkBoxMap* map);
bool IsBoxSplit(const ChunkBoxMap* map, uint32_t box);

// Triangle maps: bits of a leaf box's tree at its bit offset.
struct TrnTriMap {
    uint8_t* bits;
    uint32_t offset;  // the box's triangle bit offset
    uint32_t size;    // the box's size in cells
};
TrnTriMap TrnTriMapOf(const ChunkBoxMap* map, uint32_t box);
inline uint32_t TrnTriCount(uint32_t size) {
    return 4 * size * size - 2;
}
bool TrnTriExists(const TrnTriMap& map, uint32_t tri);
void TrnTriSet(const TrnTriMap& map, uint32_t tri);
bool IsTriSplit(const TrnTriMap& map, uint32_t tri);

// ---------------------------------------------------------------------------
// Box errors and peaks.

// The error byte of a box of size >= 2 whose origin is (ox, oy) in the
// terrain's vertex grid.
uint8_t ChunkBoxError(uint32_t ox, uint32_t oy, uint32_t size, float worldSize, const Terrain* terrain);
void ChunkComputeBoxErrors(Terrain* terrain, TerrainChunk* chunk);
void ChunkComputePeaks(Terrain* terrain, TerrainChunk* chunk);
uint16_t ChunkPeak(const TerrainChunk* chunk, uint32_t box);

// ---------------------------------------------------------------------------
// Level of detail.

// Raised to at least 0.1; g, shared by every terrain, becomes its fast
// reciprocal. With a terrain, its visible chunks are judged again.
void TerrainSetLodScale(Terrain* terrain, float scale);
// The stored reciprocal of the scale.
float TerrainLodScaleRecip();
float LodDistanceFactor(const MathVec3& camera, const MathVec3& point);
// 1: rebuild geometry, predecimation and texture; 2: retexture; 0: nothing.
uint32_t ChunkLodSelectBand(TerrainChunk* chunk, Terrain* terrain, const MathVec3& eye);
void ChunkPredecimate(TerrainChunk* chunk, const MathVec3& eye, TArray<TerrainCoord>* refineList);
void ChunkModel(TerrainChunk* chunk);
// Triangles written by modelling since the program started (for figures).
extern uint64_t g_terrainLodTrianglesModelled;

// ---------------------------------------------------------------------------
// Triangulation and edge matching.

// The forced splits that a chunk asks of its neighbour in one direction, in
// that neighbour's box numbering, newest first.
struct TrnSplitNode {
    uint32_t box;
    TrnSplitNode* next;
};
struct TrnSplitList {
    uint32_t m_count;
    TrnSplitNode* head;
};
// A chunk's four lists join the node pool (and leave it).
void TrnSplitListsAttach(TrnSplitList lists[4]);
void TrnSplitListsDetach(TrnSplitList lists[4]);
// The node pool's blocks (for tests): 0 once no list uses it.
uint32_t TrnSplitPoolBlocks();

void ChunkTriangulate(TerrainChunk* chunk, TerrainDims gridDims, TArray<TerrainCoord>* refineList,
                      TArray<TerrainEdge>* stitchList);
void ChunkResendEdgeSplits(TerrainChunk* chunk, TArray<TerrainEdge>* stitchList);
void ChunkApplyEdgeSplits(TerrainChunk* chunk, TerrainDims gridDims, TerrainChunk* neighbour, uint32_t direction,
                          TArray<TerrainEdge>* stitchList);
// Splits triangle tri (creating its missing ancestors); the number of its
// children that touch the box border. *forced tells whether an ancestor had
// to be made.
uint32_t TriMapSplit(const TrnTriMap& map, uint32_t tri, uint32_t* firstChild, uint32_t* borderChild, bool* forced);

// Releases the static scratch of the level of detail (the terrain's
// destruction).
void TerrainLodReleaseScratch();
// Asserts that the level of detail runs on the thread that first used it.
void TerrainLodCheckThread();
