// Triangulation of the chunks' leaf boxes and edge matching: every leaf box
// is covered by its binary triangle tree, refined along each side as deep as
// the boxes across that side are split; within a chunk the refinements are
// matched at once, across chunks through per-direction lists of forced
// splits and edge records that the decimation task works off.
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terrainlod.h"

namespace {

// The low nibble holds one bit per side, so a mask can test two sides at once: 5 means left or
// top, 9 left or bottom. The high nibble gives the orientation. Directions pair up as 0/1 and 2/3,
// which is why d ^ 1 is the opposite direction throughout.
enum : uint32_t {
    EDGE_VERTICAL = 0x10,
    EDGE_HORIZONTAL = 0x20,
    EDGE_LEFT = 0x11,
    EDGE_RIGHT = 0x12,
    EDGE_TOP = 0x24,
    EDGE_BOTTOM = 0x28,
};

// The edge that the neighbour in direction d presents to a chunk.
constexpr uint32_t PRESENTED[DIRECTIONS] = {EDGE_RIGHT, EDGE_LEFT, EDGE_BOTTOM, EDGE_TOP};

uint32_t EdgeDirection(uint32_t edge) {
    switch (edge & 0xF) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 4:
            return 2;
        default:
            return 3;
    }
}

uint32_t OppositeEdge(uint32_t edge) {
    switch (edge) {
        case EDGE_LEFT:
            return EDGE_RIGHT;
        case EDGE_RIGHT:
            return EDGE_LEFT;
        case EDGE_TOP:
            return EDGE_BOTTOM;
        default:
            return EDGE_TOP;
    }
}

// A split to force inside the chunk being worked on: the box that must become as fine as its
// neighbour, and the side of that box on which the finer triangles lie.
struct PendingSplit {
    uint32_t box, edge;
};

constexpr uint32_t CHUNK_SIZE_LOG2 = 5;
uint32_t s_path[CHUNK_SIZE_LOG2];
TArray<PendingSplit> s_pending;
TrnSplitList s_saved[DIRECTIONS];

// The forced-split node pool.
constexpr uint32_t POOL_BLOCK = 32;
std::vector<TrnSplitNode*> s_blocks;
TrnSplitNode* s_freeNodes = nullptr;
uint32_t s_poolUsers = 0;

// Nodes come from blocks of 32 threaded onto one free list. A node handed out still carries its
// old contents, so the caller must set both box and next.
TrnSplitNode* NodeAlloc() {
    if (!s_freeNodes) {
        TrnSplitNode* block = new TrnSplitNode[POOL_BLOCK];
        s_blocks.push_back(block);
        for (uint32_t i = 0; i < POOL_BLOCK; ++i) {
            block[i].next = s_freeNodes;
            s_freeNodes = &block[i];
        }
    }
    TrnSplitNode* node = s_freeNodes;
    s_freeNodes = node->next;
    return node;
}

void ListClear(TrnSplitList* list) {
    while (TrnSplitNode* node = list->head) {
        list->head = node->next;
        node->next = s_freeNodes;
        s_freeNodes = node;
    }
    list->m_count = 0;
}

void ListPush(TrnSplitList* list, uint32_t box) {
    TrnSplitNode* node = NodeAlloc();
    node->box = box;
    node->next = list->head;
    list->head = node;
    ++list->m_count;
}

bool ListHas(const TrnSplitList* list, uint32_t box) {
    for (const TrnSplitNode* node = list->head; node; node = node->next)
        if (node->box == box)
            return true;
    return false;
}

// Frees the blocks under every list at once, so no list may still hold nodes when this runs;
// s_poolUsers reaching 0 is the sign for that.
void PoolFree() {
    for (TrnSplitNode* block : s_blocks)
        delete[] block;
    s_blocks.clear();
    s_freeNodes = nullptr;
}

// Whether the chunk lies on the terrain's border toward direction d.
bool AtBorder(const TerrainChunk* chunk, TerrainDims grid, uint32_t d) {
    switch (d) {
        case 0:
            return chunk->coord.x == 0;
        case 1:
            return chunk->coord.x + 1 >= grid.x;
        case 2:
            return chunk->coord.y == 0;
        default:
            return chunk->coord.y + 1 >= grid.y;
    }
}

bool Usable(const TerrainChunk* chunk) {
    return chunk && ChunkIsBuilt(chunk);
}

void QueueEdgeSplit(TerrainChunk* chunk, uint32_t box, uint32_t tri, TerrainDims grid,
                    TArray<TerrainEdge>* stitchList) {
    static const uint32_t SIDES[4][2] = {
        {EDGE_LEFT, EDGE_TOP}, {EDGE_TOP, EDGE_RIGHT}, {EDGE_BOTTOM, EDGE_LEFT}, {EDGE_RIGHT, EDGE_BOTTOM}};
    // The row is the box's place among its parent's four children, the column the parity of the
    // triangle. Each entry is an outer side of the parent, never one shared with a sibling: box 86
    // gives (86 - 1) & 3 = 1, the top right child, hence top or right.
    const uint32_t edge = SIDES[(box - 1) & 3][tri & 1];
    const uint32_t d = EdgeDirection(edge);
    const uint32_t across = g_trnTables.boxNeighbour[d][box];
    if (!g_trnTables.boxOutside[d][box]) {
        if (!IsBoxSplit(&chunk->newMap, across))
            s_pending.Add({across, OppositeEdge(edge)});
        return;
    }
    if (AtBorder(chunk, grid, d))
        return;
    // The request is recorded even when the neighbour is not built, so that the list stays
    // complete for the later comparison in ChunkTriangulate. Only a usable neighbour gets its
    // incoming bit and an edge record, and m_splitsToBeSent limits that to one record per
    // direction until it is applied.
    ListPush(&chunk->splitLists[d], across);
    TerrainChunk* n = chunk->neighbours[d];
    if (Usable(n)) {
        n->incoming |= (uint8_t)(1u << (d ^ 1));
        if (!(chunk->m_splitsToBeSent >> d & 1)) {
            chunk->m_splitsToBeSent |= (uint8_t)(1u << d);
            stitchList->Add({chunk->coord.x, chunk->coord.y, d});
        }
    }
}

void SplitUnlessSplit(const TrnTriMap& map, uint32_t tri) {
    if (!IsTriSplit(map, tri))
        TriMapSplit(map, tri, nullptr, nullptr, nullptr);
}

void ForceSplit(TerrainChunk* chunk, uint32_t box, uint32_t edge, TerrainDims grid, TArray<TerrainEdge>* stitchList) {
    ChunkBoxMap* map = &chunk->newMap;
    // If the box itself is present, its triangles are already fine enough. Otherwise the leaf that
    // covers it has to be refined inside its own triangle tree, without splitting any box.
    const uint32_t leaf = ChunkBoxMapDeepestPresent(map, box);
    if (leaf == box || IsBoxSplit(map, leaf))
        return;
    ASSERT_TEXT(leaf < box, "leafBoxIndex < boxIndex");
    const uint32_t p = (box - 1) / 4;
    uint32_t q = 0;
    // Renumbers p as if the leaf were box 0, because the triangle tables are relative to the leaf.
    // The child steps are collected upward and replayed downward: with leaf 1 and p 26 the steps
    // are 1 and 1, so q becomes 2 and then 4 * 2 + 2 = 10.
    if (p != leaf) {
        uint32_t* pathPtr = s_path;
        for (uint32_t x = p; x != leaf; x = (x - 1) / 4) {
            ASSERT_TEXT(pathPtr - s_path < (int)CHUNK_SIZE_LOG2, "pathPtr - s_path < CHUNK_SIZE_LOG2");
            *pathPtr++ = (x - 1) & 3;
        }
        while (pathPtr != s_path)
            q = 4 * q + *--pathPtr + 1;
    }
    // The diagonal alternates between the children of a box, so which sides the first triangle of
    // the pair touches depends on p: left and top for the first kind, left and bottom for the
    // other.
    const bool firstKind = p == leaf || (p & 2);
    const uint32_t m = firstKind ? 5 : 9;
    const uint32_t t = (edge & m) ? g_trnTables.boxPair[q][0] : g_trnTables.boxPair[q][1];
    const TrnTriMap tri = TrnTriMapOf(map, leaf);
    // Two triangle levels make one box level, so the test looks at the grandparent: for t = 14 the
    // parent is 6 and the grandparent 2. If that one is unsplit, the next coarser box along the
    // same side is forced first, and the recursion ends when p is the leaf.
    if (t > 5 && !IsTriSplit(tri, (t / 2 - 1) / 2 - 1))
        ForceSplit(chunk, p, edge, grid, stitchList);
    uint32_t u;
    if (IsTriSplit(tri, t)) {
        u = 2 * t + 2;
    } else {
        TriMapSplit(tri, t, &u, nullptr, nullptr);
        // The partner triangle is split along with t, or the new corner would lie in the middle of
        // its edge. If the partner did not exist yet, its parent was split too, and that effect
        // may have to travel on to the next box or chunk.
        const uint32_t base = g_trnTables.triBase[t];
        if (!IsTriSplit(tri, base)) {
            bool forced = false;
            TriMapSplit(tri, base, nullptr, nullptr, &forced);
            if (forced)
                QueueEdgeSplit(chunk, p, t, grid, stitchList);
        }
    }
    const bool horizontal = (edge & EDGE_HORIZONTAL) != 0;
    uint32_t child;
    if (firstKind)
        child = horizontal ? u + 1 : u;
    else
        child = horizontal ? u : u + 1;
    SplitUnlessSplit(tri, child);
}

void TriangulateBox(TerrainChunk* chunk, uint32_t box, TerrainDims grid, TArray<TerrainEdge>* stitchList) {
    ChunkBoxMap* map = &chunk->newMap;
    const TrnTriMap tri = TrnTriMapOf(map, box);
    const uint32_t size = tri.size;
    // A one-cell box owns just 4 bits and shares its byte with another cell, so only its nibble is
    // cleared; larger boxes own size * size / 2 whole bytes. Clearing also drops splits that
    // neighbours forced earlier, which is why those are sent again afterwards.
    if (size == 1) {
        tri.bits[tri.offset >> 3] &= (uint8_t)~(0x0F << (tri.offset & 7));
    } else {
        for (uint32_t i = 0; i < size * size / 2; ++i)
            tri.bits[(tri.offset >> 3) + i] = 0;
    }
    TrnTriSet(tri, 0);
    TrnTriSet(tri, 1);
    if (size == 1)
        return;
    struct Triple {
        uint32_t tri, box, edge;
    };
    // The boxes on the stack from here on are virtual ones below the leaf, used to walk its sides.
    // Each entry taken off adds at most two half-sized ones and the walk is depth first, so the
    // stack stays far below 64.
    Triple stack[64];
    uint32_t top = 0;
    stack[top++] = {0, box, EDGE_LEFT};
    stack[top++] = {0, box, EDGE_TOP};
    stack[top++] = {1, box, EDGE_RIGHT};
    stack[top++] = {1, box, EDGE_BOTTOM};
    while (top) {
        const Triple e = stack[--top];
        const uint32_t d = EdgeDirection(e.edge);
        const uint32_t across = g_trnTables.boxNeighbour[d][e.box];
        const TerrainChunk* owner = chunk;
        if (g_trnTables.boxOutside[d][e.box]) {
            if (AtBorder(chunk, grid, d))
                continue;
            owner = chunk->neighbours[d];
            if (!Usable(owner))
                continue;
        }
        if (across >= TRN_BOXES || !IsBoxSplit(&owner->newMap, across))
            continue;
        uint32_t first, borderChild, borderCount;
        if (IsTriSplit(tri, e.tri)) {
            first = 2 * e.tri + 2;
            borderCount = g_trnTables.triBorder[first] + g_trnTables.triBorder[first + 1];
            borderChild = g_trnTables.triBorder[first + 1] ? first + 1 : first;
        } else {
            borderCount = TriMapSplit(tri, e.tri, &first, &borderChild, nullptr);
            const uint32_t base = g_trnTables.triBase[e.tri];
            if (!IsTriSplit(tri, base)) {
                bool forced = false;
                TriMapSplit(tri, base, nullptr, nullptr, &forced);
                if (forced)
                    QueueEdgeSplit(chunk, e.box, e.tri, grid, stitchList);
            }
        }
        // When both children touch the box's border, the first belongs to the vertical side and
        // the second to the horizontal one; otherwise the single border child is the one to
        // follow.
        uint32_t child;
        if (borderCount == 2)
            child = (e.edge & EDGE_VERTICAL) ? first : first + 1;
        else
            child = borderChild;
        uint32_t u;
        if (IsTriSplit(tri, child))
            u = 2 * child + 2;
        else
            TriMapSplit(tri, child, &u, nullptr, nullptr);
        // The next smaller boxes would be single cells, which cannot be split, so there is nothing
        // finer to match.
        if (g_trnTables.boxSize[e.box] == 2)
            continue;
        const uint32_t k = e.box;
        switch (e.edge) {
            // The halves run clockwise around the box: u goes with the box met first and u + 1
            // with the second. On the left side of box 0 that is box 3 at the bottom, then box 1
            // at the top.
            case EDGE_LEFT:
                stack[top++] = {u, 4 * k + 3, e.edge};
                stack[top++] = {u + 1, 4 * k + 1, e.edge};
                break;
            case EDGE_RIGHT:
                stack[top++] = {u, 4 * k + 2, e.edge};
                stack[top++] = {u + 1, 4 * k + 4, e.edge};
                break;
            case EDGE_TOP:
                stack[top++] = {u, 4 * k + 1, e.edge};
                stack[top++] = {u + 1, 4 * k + 2, e.edge};
                break;
            case EDGE_BOTTOM:
                stack[top++] = {u, 4 * k + 4, e.edge};
                stack[top++] = {u + 1, 4 * k + 3, e.edge};
                break;
            default:
                LogMsg(LOG_DIAGNOSTIC, L"Unknown edge type.");
                break;
        }
    }
}

void RunPending(TerrainChunk* chunk, TerrainDims grid, TArray<TerrainEdge>* stitchList) {
    // ForceSplit may append to s_pending while this runs. Count() is therefore read on each pass,
    // and the entry is copied out because an append can move the array.
    for (uint32_t i = 0; i < s_pending.Count(); ++i) {
        const PendingSplit p = s_pending[i];
        ForceSplit(chunk, p.box, p.edge, grid, stitchList);
    }
}

}  // namespace

void TrnSplitListsAttach(TrnSplitList lists[4]) {
    for (uint32_t d = 0; d < DIRECTIONS; ++d)
        lists[d] = {0, nullptr};
    s_poolUsers += DIRECTIONS;
}

// Must balance TrnSplitListsAttach. The nodes go back to the free list first; the last chunk to
// detach then frees the blocks.
void TrnSplitListsDetach(TrnSplitList lists[4]) {
    for (uint32_t d = 0; d < DIRECTIONS; ++d)
        ListClear(&lists[d]);
    ASSERT(s_poolUsers >= DIRECTIONS);
    s_poolUsers -= DIRECTIONS;
    if (!s_poolUsers)
        PoolFree();
}

uint32_t TrnSplitPoolBlocks() {
    return (uint32_t)s_blocks.size();
}

uint32_t TriMapSplit(const TrnTriMap& map, uint32_t tri, uint32_t* firstChild, uint32_t* borderChild, bool* forced) {
    // Children of t are 2 * t + 2 and 2 * t + 3, so levels start at 0, 2, 6 and so on. Triangles
    // from lastLevel up have no children: with 14 triangles it is 14 / 2 - 1 = 6. A missing
    // triangle is created by splitting its parent, recursively, and forced reports this to the
    // caller.
    const uint32_t lastLevel = TrnTriCount(map.size) / 2 - 1;
    ASSERT(tri < lastLevel);
    ASSERT_TEXT(!IsTriSplit(map, tri), "!triMap.IsTriSplit(triIndex)");
    if (!TrnTriExists(map, tri)) {
        const uint32_t parent = tri / 2 - 1;
        ASSERT_TEXT(tri >= 2 && parent >= 2, "success");
        TriMapSplit(map, parent, nullptr, nullptr, nullptr);
        if (forced)
            *forced = true;
    }
    const uint32_t first = 2 * tri + 2;
    TrnTriSet(map, first);
    TrnTriSet(map, first + 1);
    if (firstChild)
        *firstChild = first;
    uint32_t count = 0;
    for (uint32_t c = first; c <= first + 1; ++c) {
        if (g_trnTables.triBorder[c]) {
            ++count;
            if (borderChild)
                *borderChild = c;
        }
    }
    return count;
}

void ChunkTriangulate(TerrainChunk* chunk, TerrainDims grid, TArray<TerrainCoord>* refineList,
                      TArray<TerrainEdge>* stitchList) {
    TerrainLodCheckThread();
    ASSERT_TEXT(chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION), "FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)");
    ChunkBoxMap* map = &chunk->newMap;
    ChunkBoxMapBuildLeaves(map);
    // The old lists are moved aside, not copied: s_saved owns the nodes until they are cleared
    // below, and the chunk starts with empty lists that triangulation fills anew.
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        ASSERT_TEXT(!s_saved[d].m_count, "!m_count");
        s_saved[d] = chunk->splitLists[d];
        chunk->splitLists[d] = {0, nullptr};
    }
    static const uint8_t TOWARD_US[DIRECTIONS] = {2, 1, 8, 4};
    for (uint32_t d = 0; d < DIRECTIONS; ++d)
        if (TerrainChunk* n = chunk->neighbours[d])
            n->incoming &= (uint8_t)~TOWARD_US[d];
    if (!chunk->FlagTest(CHUNK_FLAG_FULL_RESOLUTION)) {
        s_pending.SetCount(0, 0);
        uint16_t leaves[1024];
        TrnChainRead(&map->leaves, leaves);
        for (uint32_t i = 0; i < map->leaves.count; ++i)
            TriangulateBox(chunk, leaves[i], grid, stitchList);
        RunPending(chunk, grid, stitchList);
    }
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        TerrainChunk* n = chunk->neighbours[d];
        if (Usable(n) && !n->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            // A split no longer asked for cannot simply be undone in the neighbour, so the
            // neighbour is triangulated again from its boxes. With old requests A and B and new
            // ones A and C the counts agree, but B is missing, so it is queued.
            bool withdrawn = chunk->splitLists[d].m_count < s_saved[d].m_count;
            for (const TrnSplitNode* node = s_saved[d].head; node && !withdrawn; node = node->next)
                withdrawn = !ListHas(&chunk->splitLists[d], node->box);
            if (withdrawn) {
                n->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
                refineList->Add({n->coord.x, n->coord.y});
            }
        }
        ListClear(&s_saved[d]);
    }
    chunk->flags &= ~(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_NOT_READY);
    chunk->displayed = map;
    TrnChainRelease(&chunk->oldMap.leaves);
}

// Call after ChunkTriangulate on the same chunk: that cleared the splits its neighbours had forced
// on it. Each neighbour marked in incoming gets a new edge record, unless one is already waiting.
void ChunkResendEdgeSplits(TerrainChunk* chunk, TArray<TerrainEdge>* stitchList) {
    for (uint32_t i = 0; i < DIRECTIONS; ++i) {
        if (!(chunk->incoming >> i & 1))
            continue;
        TerrainChunk* n = chunk->neighbours[i];
        if (Usable(n) && !(n->m_splitsToBeSent >> (i ^ 1) & 1)) {
            n->m_splitsToBeSent |= (uint8_t)(1u << (i ^ 1));
            stitchList->Add({n->coord.x, n->coord.y, i ^ 1});
        }
    }
}

void ChunkApplyEdgeSplits(TerrainChunk* chunk, TerrainDims grid, TerrainChunk* neighbour, uint32_t direction,
                          TArray<TerrainEdge>* stitchList) {
    TerrainLodCheckThread();
    ASSERT_TEXT(direction < DIRECTIONS, "direction < DIRECTIONS");
    // Cleared before the splits are applied, so that a later request in this direction earns a new
    // edge record. Splits forced in the neighbour may in turn add records toward further chunks,
    // so the caller must keep working until stitchList is used up.
    chunk->m_splitsToBeSent &= (uint8_t)~(1u << direction);
    s_pending.SetCount(0, 0);
    for (const TrnSplitNode* node = chunk->splitLists[direction].head; node; node = node->next)
        ForceSplit(neighbour, node->box, PRESENTED[direction], grid, stitchList);
    RunPending(neighbour, grid, stitchList);
}

void TerrainLodReleaseScratch() {
    for (TrnSplitList& list : s_saved)
        ListClear(&list);
    s_pending.SetAlloc(0, 0);
    if (!s_poolUsers)
        PoolFree();
}
