// Chain lists and their node allocator, the box maps of the chunks' level of
// detail with their leaf lists, and the per-box errors and peak vertices
// computed from the heights when a chunk is first built.
#include <cmath>
#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terrainlod.h"

// ---------------------------------------------------------------------------
// Chains.

void TrnChainAllocatorInit(TrnChainAllocator* allocator) {
    allocator->m_chunkBuffer.SetCount(0, 0);
    // Node 0 is a placeholder that no list gets, so index 0 can mean both an empty list and the
    // end of a chain.
    allocator->m_chunkBuffer.Add(TrnChainNode{});
    allocator->freeHead = 0;
}

void TrnChainAllocatorRelease(TrnChainAllocator* allocator) {
    // The placeholder goes too, so TrnChainAllocatorInit must run again before the next
    // allocation.
    allocator->m_chunkBuffer.SetAlloc(0, 0);
    allocator->freeHead = 0;
}

// Keep the index rather than the reference across TrnChainAlloc, which can grow the buffer.
TrnChainNode& TrnChainNodeAt(TrnChainAllocator* allocator, uint16_t index) {
    ASSERT_TEXT(index < allocator->m_chunkBuffer.Count(), "index < m_chunkBuffer.Count()");
    return allocator->m_chunkBuffer[index];
}

// Returns a chain with room for n values, not n nodes, or 0 when n is 0. Nodes are put in front of
// the chain one at a time, free ones first, and reused nodes still hold their old values.
uint16_t TrnChainAlloc(TrnChainAllocator* allocator, uint32_t n) {
    uint16_t head = 0;
    while (n > 0) {
        uint16_t node;
        if (allocator->freeHead) {
            node = allocator->freeHead;
            allocator->freeHead = TrnChainNodeAt(allocator, node).next;
        } else {
            // Indices are 16 bits wide; this check makes 65534 the highest one handed out.
            ASSERT_TEXT(allocator->m_chunkBuffer.Count() < (1 << 16) - 1, "m_chunkBuffer.Count() < (1 << 16) - 1");
            node = (uint16_t)allocator->m_chunkBuffer.Count();
            allocator->m_chunkBuffer.Add(TrnChainNode{});
        }
        TrnChainNodeAt(allocator, node).next = head;
        head = node;
        // The last step takes just what is left, because n is unsigned and would wrap.
        n -= n < TRN_CHAIN_NODE_VALUES ? n : TRN_CHAIN_NODE_VALUES;
    }
    return head;
}

// Pushes the nodes onto the free list for later chains; the buffer itself does not shrink.
void TrnChainFree(TrnChainAllocator* allocator, uint16_t head) {
    while (head) {
        TrnChainNode& node = TrnChainNodeAt(allocator, head);
        // Read before node.next is overwritten with the free list's link, or the rest of the chain
        // would be lost.
        const uint16_t next = node.next;
        node.next = allocator->freeHead;
        allocator->freeHead = head;
        head = next;
    }
}

// Empties the list but keeps its allocator. A list whose values all fit inline has head 0 and
// needs no allocator here.
void TrnChainRelease(TrnChain* list) {
    if (list->head) {
        ASSERT_TEXT(list->m_allocator, "m_allocator");
        TrnChainFree(list->m_allocator, list->head);
    }
    list->head = list->cursor = 0;
    list->count = list->consumed = 0;
}

// Hands the nodes over without copying them. Both lists must share an allocator because head is
// merely an index into its buffer.
void TrnChainMove(TrnChain* list, TrnChain* source) {
    ASSERT_TEXT(source != list, "rhs != this");
    ASSERT_TEXT(source->m_allocator == list->m_allocator, "rhs->m_allocator == m_allocator");
    TrnChainRelease(list);
    memcpy(list->inlineValues, source->inlineValues, sizeof(list->inlineValues));
    list->head = source->head;
    list->cursor = source->cursor;
    list->count = source->count;
    list->consumed = source->consumed;
    // The source must forget the chain, or both lists would free the same nodes.
    source->head = 0;
    source->count = 0;
    source->cursor = 0;
    source->consumed = 0;
}

// Copies the values in order without moving the list's own cursor. The caller provides room for
// list->count of them.
void TrnChainRead(const TrnChain* list, uint16_t* out) {
    uint32_t done = list->count < TRN_CHAIN_INLINE ? list->count : TRN_CHAIN_INLINE;
    memcpy(out, list->inlineValues, done * sizeof(uint16_t));
    uint16_t cursor = list->head;
    // The count ends the loop, since the last node may be only partly filled.
    while (done < list->count) {
        const TrnChainNode& node = TrnChainNodeAt(list->m_allocator, cursor);
        uint32_t n = list->count - done;
        if (n > TRN_CHAIN_NODE_VALUES)
            n = TRN_CHAIN_NODE_VALUES;
        memcpy(out + done, node.values, n * sizeof(uint16_t));
        done += n;
        cursor = node.next;
    }
}

// ---------------------------------------------------------------------------
// Box maps.

void ChunkBoxMapInit(ChunkBoxMap* map) {
    map->boxBits = static_cast<uint8_t*>(MEM_ALLOC(BOXMAP_BYTES, 0));
    memset(map->boxBits, 0, BOXMAP_BYTES);
    // Byte 0 stands for the root, which is present in every map; the bits of boxes 1 and up begin
    // at byte 1.
    map->boxBits[0] = 0xFF;
    // The triangle bits share the allocation, so boxBits alone is freed.
    map->triBits = map->boxBits + BOXMAP_BOX_BYTES;
    map->leafCount = 1;
    map->hash = 0;
    // This clears the list's allocator as well, so it has to be set after this call and before a
    // leaf list outgrows its inline part.
    memset(&map->leaves, 0, sizeof(map->leaves));
}

// Gives the leaf nodes back first, so the chain allocator must still be alive.
void ChunkBoxMapFree(ChunkBoxMap* map) {
    TrnChainRelease(&map->leaves);
    MemFree(map->boxBits);
    map->boxBits = map->triBits = nullptr;
}

// Back to an unsplit root. The triangle bits and the leaf list keep their old contents; the list
// matches again after ChunkBoxMapBuildLeaves.
void ChunkBoxMapReset(ChunkBoxMap* map) {
    memset(map->boxBits, 0, BOXMAP_BOX_BYTES);
    map->boxBits[0] = 0xFF;
    map->leafCount = 1;
    map->hash = 0;
}

// The bits, triangles included, are copied, but the leaf list is moved: the source keeps its split
// and ends up with an empty list.
void ChunkBoxMapCopy(ChunkBoxMap* map, ChunkBoxMap* source) {
    ASSERT_TEXT(source != map, "rhs != this");
    map->leafCount = source->leafCount;
    map->hash = source->hash;
    memcpy(map->boxBits, source->boxBits, BOXMAP_BYTES);
    TrnChainMove(&map->leaves, &source->leaves);
}

// Bits, leafCount and hash stay as they are, so the list fits the map only when both maps hold the
// same split.
void ChunkBoxMapTakeLeaves(ChunkBoxMap* map, ChunkBoxMap* source) {
    ASSERT_TEXT(source != map, "rhs != this");
    TrnChainMove(&map->leaves, &source->leaves);
}

bool ChunkBoxMapPresent(const ChunkBoxMap* map, uint32_t box) {
    if (box == 0)
        return true;
    // Box b has bit b - 1, counted from byte 1: box 5 is bit 4 of byte 1, box 9 is bit 0 of byte
    // 2.
    return (map->boxBits[(box - 1) / 8 + 1] >> ((box - 1) % 8)) & 1;
}

// The box must be present and not yet split, since a repeated split would count its leaves twice.
void ChunkBoxMapSplit(ChunkBoxMap* map, uint32_t box) {
    if (box != 0) {
        ASSERT_TEXT(ChunkBoxMapPresent(map, box), "m_boxMap[offset] & mask");
        ASSERT_TEXT(box < TRN_BOXES, "index < (MathRaise4(CHUNK_SIZE_LOG2) - 1) / 3");
    }
    // The children 4 * box + 1 to 4 * box + 4 fill one half of a byte. Box 1 sets the upper half
    // of byte 1, which is boxes 5 to 8.
    map->boxBits[4 * box / 8 + 1] |= (uint8_t)(0x0F << (4 * box % 8));
    // One leaf is replaced by four.
    map->leafCount += 3;
    // leafCount takes part, so the order of splits matters: 0, 1, 2 gives 0x30012 while 0, 2, 1
    // gives 0x30014.
    map->hash += (box ^ map->leafCount) | (box << 16);
}

void ChunkBoxMapSplitAll(ChunkBoxMap* map) {
    // Covers the triangle bits too, so every triangle exists as well.
    memset(map->boxBits, 0xFF, BOXMAP_BYTES);
    map->leafCount = 1024;
    map->hash = BOXMAP_ALL_SPLIT_HASH;
}

bool IsBoxSplit(const ChunkBoxMap* map, uint32_t box) {
    // Boxes from TRN_BOXES on are the smallest and have no children; looking for their bits would
    // run past the box part of the map.
    if (box >= TRN_BOXES)
        return false;
    return ((map->boxBits[4 * box / 8 + 1] >> (4 * box % 8)) & 0x0F) == 0x0F;
}

// Climbs from the box through its parents to the first one present, for example 7, 1, 0. The root
// ends the climb.
uint32_t ChunkBoxMapDeepestPresent(const ChunkBoxMap* map, uint32_t box) {
    uint32_t a = box;
    while (a != 0 && !ChunkBoxMapPresent(map, a))
        a = (a - 1) / 4;
    return a;
}

// Walks the tree depth first and lists the unsplit boxes, with siblings in the order the hilbert
// tables give. Run it after the splits are done, as splitting does not update the list.
void ChunkBoxMapBuildLeaves(ChunkBoxMap* map) {
    uint16_t stack[TRN_BOXES_ALL];
    uint16_t out[1024];
    uint32_t top = 0, count = 0;
    stack[top++] = 0;
    while (top) {
        const uint32_t box = stack[--top];
        if (IsBoxSplit(map, box)) {
            uint32_t order[4];
            uint32_t child = 4 * box + 1 + g_trnTables.hilbertFirst[box];
            for (uint32_t k = 0; k < 4; ++k) {
                order[k] = child;
                child = g_trnTables.hilbertNext[child];
            }
            // Pushed last to first, so the first child is popped first and its whole subtree is
            // listed before its siblings.
            for (uint32_t k = 4; k-- > 0;)
                stack[top++] = (uint16_t)order[k];
        } else {
            out[count++] = (uint16_t)box;
        }
    }
    TrnChain* list = &map->leaves;
    TrnChainRelease(list);
    const uint32_t inlineCount = count < TRN_CHAIN_INLINE ? count : TRN_CHAIN_INLINE;
    memcpy(list->inlineValues, out, inlineCount * sizeof(uint16_t));
    if (count > TRN_CHAIN_INLINE) {
        ASSERT_TEXT(list->m_allocator, "m_allocator");
        // The chain has just enough nodes for the values beyond the inline ones, so the loop below
        // runs out of nodes and values together.
        list->head = TrnChainAlloc(list->m_allocator, count - TRN_CHAIN_INLINE);
        uint32_t done = TRN_CHAIN_INLINE;
        for (uint16_t node = list->head; node; node = TrnChainNodeAt(list->m_allocator, node).next) {
            uint32_t n = count - done;
            if (n > TRN_CHAIN_NODE_VALUES)
                n = TRN_CHAIN_NODE_VALUES;
            memcpy(TrnChainNodeAt(list->m_allocator, node).values, out + done, n * sizeof(uint16_t));
            done += n;
        }
    }
    list->count = (uint16_t)count;
    // The reading position is left just past the inline values, at the first node of the chain.
    list->cursor = list->head;
    list->consumed = (uint16_t)inlineCount;
}

// ---------------------------------------------------------------------------
// Triangle maps.

TrnTriMap TrnTriMapOf(const ChunkBoxMap* map, uint32_t box) {
    // A view, not a copy: TrnTriSet through it changes the map's own bits, and it must not outlive
    // them.
    return {map->triBits, g_trnTables.boxBitOffset[box], g_trnTables.boxSize[box]};
}

bool TrnTriExists(const TrnTriMap& map, uint32_t tri) {
    const uint32_t bit = map.offset + tri;
    return (map.bits[bit >> 3] >> (bit & 7)) & 1;
}

void TrnTriSet(const TrnTriMap& map, uint32_t tri) {
    const uint32_t bit = map.offset + tri;
    map.bits[bit >> 3] |= (uint8_t)(1u << (bit & 7));
}

bool IsTriSplit(const TrnTriMap& map, uint32_t tri) {
    // Children of tri are 2 * tri + 2 and 2 * tri + 3, so this is the last level. With 14
    // triangles the limit is 6, and triangle 5 still has children 12 and 13.
    if (tri >= TrnTriCount(map.size) / 2 - 1)
        return false;
    return TrnTriExists(map, 2 * tri + 2) && TrnTriExists(map, 2 * tri + 3);
}

// ---------------------------------------------------------------------------
// Errors and peaks.

uint8_t ChunkBoxError(uint32_t ox, uint32_t oy, uint32_t size, float worldSize, const Terrain* terrain) {
    // Rates how far the box's samples lie from the two triangles that would replace them, as a
    // byte from 0 to 255.
    const TerrainBlockField<float>& h = terrain->mapMgr.heights;
    const float w = worldSize;
    const float h00 = h.At(ox, oy), h10 = h.At(ox + size, oy);
    const float h01 = h.At(ox, oy + size), h11 = h.At(ox + size, oy + size);
    MathPlane a, b;
    // Points are relative to the box's first corner, and rows run toward negative y, as in the
    // distance computed below.
    MathPlaneFromPoints(&a, {0, 0, h00}, {w, 0, h10}, {0, -w, h01});
    MathPlaneFromPoints(&b, {0, -w, h01}, {w, 0, h10}, {w, -w, h11});
    float q = 0.0f;
    for (uint32_t j = 0; j <= size; ++j) {
        for (uint32_t i = 0; i <= size; ++i) {
            const MathPlane& p = i + j <= size ? a : b;
            const float d = p.nx * (XY_DIST * (float)i) + p.ny * (-XY_DIST * (float)j) +
                            p.nz * h.At(ox + i, oy + j) + p.d;
            q += d * d;
        }
    }
    if (!(q > 0.0f))  // flat (or no number): no error
        return 0;
    float root = q;
    MathFastSqrt(&root);
    float recip = (float)((size + 1) * (size + 1));
    MathFastRecip(&recip);
    // The root of the summed squares is divided by the sample count, not by its root. With q = 81
    // and size 2 there are 9 samples, and the error is 4 * 9 / 9 = 4.
    const float error = 4.0f * root * recip;
    // Written as a negation so that a result that is not a number also gives 255.
    if (!(error < 255.0f))
        return 255;
    const unsigned rounded = MathRoundToUnsigned(error);
    return (uint8_t)(rounded > 255 ? 255 : rounded);
}

void ChunkComputeBoxErrors(Terrain* terrain, TerrainChunk* chunk) {
    const uint32_t x0 = CHUNK_SIZE * chunk->coord.x, y0 = CHUNK_SIZE * chunk->coord.y;
    // Boxes of a single cell are left out: their triangles pass through all four samples.
    for (uint32_t box = 0; box < TRN_BOXES; ++box) {
        const uint32_t size = g_trnTables.boxSize[box];
        const TrnPoint o = g_trnTables.boxOrigin[box];
        chunk->m_errorField[box] = ChunkBoxError(x0 + o.x, y0 + o.y, size, XY_DIST * (float)size, terrain);
    }
}

// Returns a vertex number within the chunk, not a height. The field is a byte array, hence the
// memcpy.
uint16_t ChunkPeak(const TerrainChunk* chunk, uint32_t box) {
    uint16_t v;
    memcpy(&v, chunk->m_peakField + 2 * box, 2);
    return v;
}

// Finds for each box the vertex with the smallest height value. The finest stored boxes scan their
// samples, and larger boxes choose among their children's results.
void ChunkComputePeaks(Terrain* terrain, TerrainChunk* chunk) {
    const TerrainBlockField<float>& h = terrain->mapMgr.heights;
    const uint32_t x0 = CHUNK_SIZE * chunk->coord.x, y0 = CHUNK_SIZE * chunk->coord.y;
    float largest = -HUGE_VALF, smallest = HUGE_VALF;
    auto heightOf = [&](uint32_t vertex) {
        const TrnPoint p = g_trnTables.vertexPos[vertex];
        return h.At(x0 + p.x, y0 + p.y);
    };
    auto store = [&](uint32_t box, uint32_t vertex) {
        const uint16_t v = (uint16_t)vertex;
        memcpy(chunk->m_peakField + 2 * box, &v, 2);
    };
    // 1 + 4 + 16 + 64 = 85 boxes come before this level, whose boxes are two cells wide and so
    // have 3 by 3 samples. Together they cover the chunk, so the extremes are complete after this
    // loop.
    for (uint32_t box = 85; box < TRN_BOXES; ++box) {
        const TrnPoint o = g_trnTables.boxOrigin[box];
        uint32_t best = 0;
        float bestHeight = HUGE_VALF;
        bool any = false;
        for (uint32_t j = 0; j <= 2; ++j) {
            for (uint32_t i = 0; i <= 2; ++i) {
                const float value = h.At(x0 + o.x + i, y0 + o.y + j);
                if (value > largest)
                    largest = value;
                if (value < smallest)
                    smallest = value;
                // The first sample is taken whatever its value, so the box gets a vertex of its
                // own; on a tie the earlier sample stays.
                if (!any || value < bestHeight) {
                    any = true;
                    bestHeight = value;
                    best = g_trnTables.vertexGrid[(o.y + j) * TRN_GRID + o.x + i];
                }
            }
        }
        store(box, best);
    }
    // Starts of the coarser levels, finest first, because each box reads the peaks of its four
    // children. Level 21 ends before 85 and its first box reads boxes 85 to 88.
    for (uint32_t first : {21u, 5u, 1u, 0u}) {
        const uint32_t last = first == 0 ? 1 : 4 * first + 1;
        for (uint32_t box = first; box < last; ++box) {
            uint32_t best = ChunkPeak(chunk, 4 * box + 1);
            float bestHeight = heightOf(best);
            for (uint32_t k = 2; k <= 4; ++k) {
                const uint32_t v = ChunkPeak(chunk, 4 * box + k);
                const float value = heightOf(v);
                if (value < bestHeight) {
                    bestHeight = value;
                    best = v;
                }
            }
            store(box, best);
        }
    }
    // These are the numeric extremes: the root's peak vertex has the height stored in lowest, not
    // in highest.
    chunk->highest = largest;
    chunk->lowest = smallest;
}
