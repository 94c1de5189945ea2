// The spatial partition: grid sizing, the world-to-cell conversion, tag
// bookkeeping for moving items, and the cell query.
#include "engine/services/partition.h"

#include <new>

#include "base/os/oserr.h"

namespace {

using Tag = IPartition::Tag;
using Cell = IPartition::Cell;

// Rectangles are half-open: x1 and y1 lie one past the last cell. Clipping can leave x0 beyond x1,
// which also counts as empty.
bool CellRectEmpty(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return x0 >= x1 || y0 >= y1;
}

// r holds x0, y0, x1, y1 with the far edges excluded, so an all-zero rectangle contains no cell.
bool InRect(const uint8_t* r, uint32_t x, uint32_t y) {
    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

// Every item record at rest out of the partition looks the same.
void ResetItem(PartitionItem* rec) {
    // The tags must be freed first: a tag still linked would keep the item listed in a cell after
    // its record says it is out.
    ASSERT(!rec->tags.Head());
    for (uint8_t& v : rec->cellRect)
        v = 0;
    // Values kept in user do not outlast the item's stay in the partition.
    rec->user[0] = -1;
    rec->user[1] = -1;
}

// AddTag builds the tag with placement new, so its destructor has to be called by hand before the
// block goes back. Read any next link before calling this.
void FreeTag(IPartition* p, Tag* tag) {
    tag->~Tag();  // unlinks it from the item's and the cell's lists
    p->m_tagAlloc.Free(tag);
}

// Links one tag into two lists, the item's and the cell's, so either side can find the other.
// Nothing checks for an existing tag: the caller must pass a cell inside the grid that the item
// does not occupy yet.
void AddTag(IPartition* p, void* item, PartitionItem* rec, uint32_t x, uint32_t y) {
    void* block = p->m_tagAlloc.Alloc(sizeof(Tag), "IPartition::Tag");
    Tag* tag = new (block) Tag;
    tag->item = item;
    tag->cellX = (uint8_t)x;
    tag->cellY = (uint8_t)y;
    rec->tags.Link(tag, LIST_LINK_BEFORE, nullptr);
    p->m_cells[y * p->m_dims[0] + x].tags.Link(tag, LIST_LINK_BEFORE, nullptr);
}

void RemoveAllTags(IPartition* p, PartitionItem* rec) {
    // Ends because FreeTag unlinks the head each time round.
    while (Tag* tag = rec->tags.Head())
        FreeTag(p, tag);
}

// Every item leaves: its record is reset and its tags freed.
void Empty(IPartition* p) {
    // Items are found through the cells' tags. Freeing all of an item's tags also takes them out
    // of cells not reached yet, so each item is reset once. The items' memory must still be valid
    // here, and m_itemOffset unchanged since they were inserted.
    for (unsigned i = 0; i < p->m_cells.Count(); ++i) {
        Cell& cell = p->m_cells[i];
        while (Tag* tag = cell.tags.Head()) {
            PartitionItem* rec = PartitionGetItem(p, tag->item);
            RemoveAllTags(p, rec);
            ResetItem(rec);
        }
    }
    p->m_results.Truncate(0);
}

// The cell rectangle of a world rectangle; false (and all 0) when the
// clipped rectangle is empty.
bool CellRectOf(const IPartition* p, const MathRect& rect, PartitionCellRect* out) {
    MathRect c;
    MathRectIntersect(&c, rect, p->m_world);
    // A rectangle without width or height counts as empty too, even inside the world.
    if (c.x0 >= c.x1 || c.y0 >= c.y1) {
        *out = {0, 0, 0, 0};
        return false;
    }
    const float inv = p->m_invCellSize;
    // World y grows upward while rows count down from the world's top, so y1 gives the first row
    // and y0 the last. Rounding outward takes in partly covered cells. With cells of 8 and a world
    // of 0 to 64, y from 50 to 60 gives 4 / 8 down to 0 and 14 / 8 up to 2: rows 0 and 1.
    out->x0 = MathFloorToUnsigned((c.x0 - p->m_world.x0) * inv);
    out->y0 = MathFloorToUnsigned((p->m_world.y1 - c.y1) * inv);
    out->x1 = MathCeilToUnsigned((c.x1 - p->m_world.x0) * inv);
    out->y1 = MathCeilToUnsigned((p->m_world.y1 - c.y0) * inv);
    return true;
}

uint32_t MinU(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

uint32_t MaxU(uint32_t a, uint32_t b) {
    return a > b ? a : b;
}

}  // namespace

void PartitionInit(IPartition* partition) {
    ASSERT(partition);
    IPartition* p = partition;
    // Must come before the cells and tags are released, since Empty walks the cells and writes to
    // the item records.
    if (p->m_created)
        Empty(p);
    p->m_created = 0;
    p->m_dims[0] = p->m_dims[1] = 0;
    p->m_invCellSize = 0;
    p->m_clip = {0, 0, 0, 0};
    p->m_world = {0, 0, 0, 0};
    p->m_cells.SetAlloc(0, 0);
    p->m_tagAlloc.FreeAll();
    p->m_results.SetAlloc(0, 0);
    p->m_results.SetChunkSize(64);
}

// Byte distance from an item's start to its PartitionItem, shared by all items. Changing it while
// items are inserted would make their records be looked up in the wrong place. PartitionInit
// leaves it as it is.
void PartitionSetItemOffset(IPartition* partition, uint32_t itemOffset) {
    ASSERT(partition);
    partition->m_itemOffset = itemOffset;
}

PartitionItem* PartitionGetItem(const IPartition* partition, void* item) {
    ASSERT(item);
    return reinterpret_cast<PartitionItem*>(static_cast<uint8_t*>(item) + partition->m_itemOffset);
}

void PartitionCreate(IPartition* partition, const MathRect& world, uint32_t chunkTilesXy) {
    ASSERT(partition);
    IPartition* p = partition;
    ASSERT_TEXT(MathIsPow2(chunkTilesXy), "MathIsPow2(chunkTilesXy)");
    ASSERT_TEXT(chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY, "chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY");
    ASSERT_TEXT(chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS)),
                "chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS))");

    const float cellSize = (float)chunkTilesXy * PARTITION_TILE_SIZE;
    // Creating again over a live partition puts every item out; callers must insert them anew.
    if (p->m_created)
        Empty(p);
    else
        p->m_created = 1;
    p->m_world = world;
    p->m_invCellSize = 1.0f / cellSize;

    // Rounds to the nearest whole cell count: a world 100 wide with cells of 32 gets 3 columns,
    // and an item wholly beyond x = 96 ends up in no cell.
    p->m_dims[0] = MathRoundToUnsigned((world.x1 - world.x0) * p->m_invCellSize);
    p->m_dims[1] = MathRoundToUnsigned((world.y1 - world.y0) * p->m_invCellSize);
    // Tags and item records keep cell coordinates in bytes, including the exclusive far edge.
    ASSERT_TEXT(p->m_dims[0] < 256, "m_dims.x < 256");
    ASSERT_TEXT(p->m_dims[1] < 256, "m_dims.y < 256");
    p->m_clip = {0, 0, p->m_dims[0], p->m_dims[1]};

    p->m_cells.SetCount(0, p->m_dims[0] * p->m_dims[1]);
    // Row 0 is the top row. Each cell starts from the very value its neighbour ended on, so
    // adjacent rectangles share their edges exactly.
    double top = world.y1;
    for (uint32_t j = 0; j < p->m_dims[1]; ++j) {
        const double bottom = top - cellSize;
        double left = world.x0;
        for (uint32_t i = 0; i < p->m_dims[0]; ++i) {
            const double right = left + cellSize;
            p->m_cells[j * p->m_dims[0] + i].rect = {(float)left, (float)bottom, (float)right,
                                                     (float)top};
            left = right;
        }
        top = bottom;
    }
}

// Resets the records of items still inside, so their memory must outlive this call.
// PartitionCreate may follow.
void PartitionDestroy(IPartition* partition) {
    ASSERT(partition);
    PartitionInit(partition);
}

void PartitionGetCellRect(const IPartition* partition, const MathRect& rect,
                          PartitionCellRect* out) {
    // The result is not clipped to the grid and can reach past the last column or row;
    // PartitionQueryRect clips for itself.
    ASSERT(partition && out);
    CellRectOf(partition, rect, out);
}

// Collects pointers to the occupied cells in m_results, where they stay until the next query,
// create or init. An item spanning several cells is met once in each.
uint32_t PartitionQueryRect(IPartition* partition, const PartitionCellRect& cells) {
    ASSERT(partition);
    IPartition* p = partition;
    ASSERT_TEXT(p->m_created, "m_created");
    const uint32_t x0 = MaxU(cells.x0, p->m_clip.x0), y0 = MaxU(cells.y0, p->m_clip.y0);
    const uint32_t x1 = MinU(cells.x1, p->m_clip.x1), y1 = MinU(cells.y1, p->m_clip.y1);
    // Cleared before the early return, so an empty query leaves no earlier results behind.
    p->m_results.Truncate(0);
    if (CellRectEmpty(x0, y0, x1, y1))
        return 0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            Cell* cell = &p->m_cells[y * p->m_dims[0] + x];
            if (cell->tags.Head())
                p->m_results.Add(cell);
        }
    }
    return p->m_results.Count();
}

// Serves both first insertion and moves, touching only the cells that differ. Going from {2, 2, 5,
// 4} to {3, 2, 6, 4} frees the two tags in column 2, keeps columns 3 and 4, and adds two in column
// 5. A new item's record must start with a zero cellRect and no tags.
void PartitionInsertRect(IPartition* partition, void* item, const MathRect& rect) {
    ASSERT(partition && item);
    IPartition* p = partition;
    ASSERT_TEXT(p->m_created, "m_created");
    PartitionItem* rec = PartitionGetItem(p, item);

    // The cell rectangle, clipped to the grid: a world that is not a whole
    // number of cells wide or high reaches past the last column or row.
    PartitionCellRect n;
    CellRectOf(p, rect, &n);
    n.x1 = MinU(n.x1, p->m_clip.x1);
    n.y1 = MinU(n.y1, p->m_clip.y1);
    uint8_t next[4] = {0, 0, 0, 0};
    if (!CellRectEmpty(n.x0, n.y0, n.x1, n.y1)) {
        next[0] = (uint8_t)n.x0;
        next[1] = (uint8_t)n.y0;
        next[2] = (uint8_t)n.x1;
        next[3] = (uint8_t)n.y1;
    }
    // Points into the record itself, so cellRect must not be written until the loops below are
    // done.
    const uint8_t* old = rec->cellRect;
    // Also covers an item that was outside the world and still is: both rectangles are zero.
    if (next[0] == old[0] && next[1] == old[1] && next[2] == old[2] && next[3] == old[3])
        return;

    const bool overlap = MaxU(next[0], old[0]) < MinU(next[2], old[2]) &&
                         MaxU(next[1], old[1]) < MinU(next[3], old[3]);
    if (overlap) {
        for (Tag* tag = rec->tags.Head(); tag;) {
            // Fetched first, because FreeTag may destroy the tag the link is read from.
            Tag* following = rec->tags.Next(tag);
            if (!InRect(next, tag->cellX, tag->cellY))
                FreeTag(p, tag);
            tag = following;
        }
    } else {
        RemoveAllTags(p, rec);
    }
    for (uint32_t y = next[1]; y < next[3]; ++y) {
        for (uint32_t x = next[0]; x < next[2]; ++x) {
            // With an overlap, cells of the old rectangle still have their tag, and adding another
            // would list the item twice.
            if (!overlap || !InRect(old, x, y))
                AddTag(p, item, rec, x, y);
        }
    }

    // The item now covers no cell. It ends as PartitionRemove would leave it, its user values
    // included.
    if (!rec->tags.Head()) {
        ResetItem(rec);
        return;
    }
    for (int i = 0; i < 4; ++i)
        rec->cellRect[i] = next[i];
}

// Uses the circle's bounding square, so corner cells the circle misses are included. A radius of 0
// gives an empty square and leaves the item in no cell.
void PartitionInsertCircle(IPartition* partition, void* item, float x, float y, float radius) {
    PartitionInsertRect(partition, item, MathRect{x - radius, y - radius, x + radius, y + radius});
}

// An item that holds no tags is accepted; its record is simply reset.
void PartitionRemove(IPartition* partition, void* item) {
    ASSERT(partition && item);
    ASSERT_TEXT(partition->m_created, "m_created");
    PartitionItem* rec = PartitionGetItem(partition, item);
    RemoveAllTags(partition, rec);
    ResetItem(rec);
}

void PartitionGetLocalRect(const PartitionCellRect& rect, int32_t originX, int32_t originY,
                           uint32_t level, PartitionCellRect* out) {
    ASSERT(out);
    ASSERT(level <= 4);
    const uint32_t s = 4 - level;
    auto local = [s](uint32_t v, int32_t origin) -> uint32_t {
        // Comes to v + (12 - origin) * 2^s, with origin counted in blocks of 2^s cells. At level
        // 2, s is 2: v = 13 and origin 5 give 1 + (3 - 5 + 12) * 4 = 41. The 64-bit signed type
        // lets the block difference go negative, and it is multiplied rather than shifted for the
        // same reason.
        const int64_t moved = (int64_t)(v & ((1u << s) - 1)) +
                              (((int64_t)(v >> s) - origin + 12) * ((int64_t)1 << s));
        return moved < 0 ? 0 : (uint32_t)moved;
    };
    const uint32_t x0 = local(rect.x0, originX);
    const uint32_t y0 = local(rect.y0, originY);
    *out = {x0, y0, rect.x1 + x0 - rect.x0, rect.y1 + y0 - rect.y0};
}
