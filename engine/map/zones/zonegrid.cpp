// The level windows' cell store and the collection of placements: a cell's
// props are one run of records in the pool for its count, addressed by the
// cell's slot word; ZonesGetPlacements sweeps the whole map through the
// windows, coarser levels first.
#include <algorithm>

#include "base/os/oserr.h"
#include "engine/map/zones/zones_int.h"

namespace {

// The slot word of a cell of the level's active rectangle; null outside it.
uint32_t* SlotOf(ZoneLevel& grid, int32_t cx, int32_t cy) {
    if (cx < grid.active[0] || cx >= grid.active[2] || cy < grid.active[1] || cy >= grid.active[3])
        return nullptr;
    // The slots form a ring on both axes, with cell ringBase stored at ringOrigin. With width 8,
    // origin 6 and base 10, cell 13 gives 6 + 13 - 10 = 9, which wraps to column 1. One
    // subtraction is enough while the window is no wider than the grid, which ZoneLevelSetWindow
    // asserts.
    int64_t column = (int64_t)grid.ringOrigin[0] + cx - grid.ringBase[0];
    int64_t row = (int64_t)grid.ringOrigin[1] + cy - grid.ringBase[1];
    if (column >= grid.width)
        column -= grid.width;
    if (row >= grid.height)
        row -= grid.height;
    ASSERT(column >= 0 && column < grid.width && row >= 0 && row < grid.height);
    return &grid.slots[(uint32_t)(column + (int64_t)grid.width * row)];
}

// The word must not be empty, since count - 1 picks the pool. The caller clears the slot
// afterwards.
void FreeRun(Zones* zones, uint32_t level, uint32_t word) {
    const uint32_t count = word >> ZONE_SLOT_COUNT_SHIFT;
    const uint32_t index = word & ZONE_SLOT_INDEX_MASK;
    ZonePropPool& pool = zones->pools[count - 1];
    for (uint32_t i = 0; i < count; ++i) {
        ZoneProp& prop = pool.props[index + i];
        // Handles are closed before the run joins the free list, because reuse overwrites the
        // records without closing anything.
        if (level != 0 && prop.model) {
            HandleClose(prop.model);
            prop.model = nullptr;
        }
    }
    // The free list runs through the part field of each free run's first record and ends in -1. A
    // pool holds runs of one length, so a freed run fits the next request.
    pool.props[index].part = (uint32_t)pool.freeHead;
    pool.freeHead = (int32_t)index;
}

}  // namespace

void ZoneLevelGetProps(const Zones* zones, uint32_t level, int32_t cx, int32_t cy, uint32_t* count,
                       const ZoneProp** first, uint32_t* usedMask) {
    ASSERT(level < ZONE_LEVEL_COUNT);
    *count = 0;
    *first = nullptr;
    *usedMask = 0;
    const uint32_t* slot = SlotOf(const_cast<ZoneLevel&>(zones->levels[level]), cx, cy);
    if (!slot || !*slot)
        return;
    *count = *slot >> ZONE_SLOT_COUNT_SHIFT;
    *usedMask = (*slot >> ZONE_SLOT_MASK_SHIFT) & 0x1F;
    *first = &zones->pools[*count - 1].props[*slot & ZONE_SLOT_INDEX_MASK];
}

// The cell must lie in the active rectangle and be empty already: its word is overwritten without
// freeing the run it named. usedMask must fit the five bits that ZoneLevelGetProps reads back. As
// count is at least 1, the stored word is not zero, which leaves 0 to mean empty.
void ZoneLevelStoreProps(Zones* zones, uint32_t level, int32_t cx, int32_t cy, uint32_t count, uint32_t usedMask,
                         const ZoneProp* props) {
    ASSERT_TEXT(count, "propCount");
    ASSERT_TEXT(count <= SLOTS_PER_CHUNK, "propCount <= SLOTS_PER_CHUNK");
    uint32_t* slot = SlotOf(zones->levels[level], cx, cy);
    ASSERT(slot);
    ZonePropPool& pool = zones->pools[count - 1];
    uint32_t index;
    // The next free head is read from the run's part before the copy below overwrites it.
    if (pool.freeHead >= 0) {
        index = (uint32_t)pool.freeHead;
        pool.freeHead = (int32_t)pool.props[index].part;
    } else {
        index = pool.props.Count();
        ASSERT(index + count <= ZONE_SLOT_INDEX_MASK);
        pool.props.SetCount(index + count, index + count);
    }
    for (uint32_t i = 0; i < count; ++i)
        pool.props[index + i] = props[i];
    *slot = count << ZONE_SLOT_COUNT_SHIFT | usedMask << ZONE_SLOT_MASK_SHIFT | index;
}

void ZoneLevelPopulateRect(Zones* zones, uint32_t level, const int32_t rect[4]) {
    for (int32_t y = rect[1]; y < rect[3]; ++y)
        for (int32_t x = rect[0]; x < rect[2]; ++x)
            ZonePopulateCellAt(zones, level, x, y);
}

// Empty cells and cells outside the active rectangle are skipped. Zeroing the word keeps a second
// pass from putting the same run on the free list twice.
void ZoneLevelFreeRect(Zones* zones, uint32_t level, const int32_t rect[4]) {
    ZoneLevel& grid = zones->levels[level];
    for (int32_t y = rect[1]; y < rect[3]; ++y) {
        for (int32_t x = rect[0]; x < rect[2]; ++x) {
            uint32_t* slot = SlotOf(grid, x, y);
            if (!slot || !*slot)
                continue;
            FreeRun(zones, level, *slot);
            *slot = 0;
        }
    }
}

// Slot contents stay where they are, so the old window must be freed first; leftover words would
// show up under other cells.
void ZoneLevelSetWindow(Zones* zones, uint32_t level, const int32_t rect[4]) {
    ZoneLevel& grid = zones->levels[level];
    ASSERT(rect[2] - rect[0] <= (int32_t)grid.width && rect[3] - rect[1] <= (int32_t)grid.height);
    for (int i = 0; i < 4; ++i)
        grid.active[i] = rect[i];
    grid.ringBase[0] = rect[0];
    grid.ringBase[1] = rect[1];
    grid.ringOrigin[0] = grid.ringOrigin[1] = 0;
}

void ZoneGridGetPlacements(Zones* zones, uint32_t minLevel, bool skipZeroRadius, TArray<ZonePlacement>* out) {
    ZonesSetCollect(zones, out, skipZeroRadius);
    int32_t saved[ZONE_LEVEL_COUNT][4];
    for (uint32_t k = minLevel; k < ZONE_LEVEL_COUNT; ++k) {
        for (int i = 0; i < 4; ++i)
            saved[k][i] = zones->levels[k].active[i];
        ZoneLevelFreeRect(zones, k, saved[k]);
    }
    const ZoneLevel& base = zones->levels[minLevel];
    const int32_t* b = base.bounds;
    for (int32_t ty = b[1]; ty < b[3]; ty += (int32_t)base.height) {
        for (int32_t tx = b[0]; tx < b[2]; tx += (int32_t)base.width) {
            int32_t rects[ZONE_LEVEL_COUNT][4];
            rects[minLevel][0] = tx;
            rects[minLevel][1] = ty;
            rects[minLevel][2] = std::min(tx + (int32_t)base.width, b[2]);
            rects[minLevel][3] = std::min(ty + (int32_t)base.height, b[3]);
            for (uint32_t k = minLevel + 1; k < ZONE_LEVEL_COUNT; ++k) {
                const int32_t* below = rects[k - 1];
                const int32_t* kb = zones->levels[k].bounds;
                // Halving leads to the next coarser level: the lower edge rounds down and takes
                // one more cell, the upper edge rounds up. Cells 8 to 16 become 3 to 8. If
                // clamping leaves nothing, the populate and free loops do not run.
                rects[k][0] = std::max((below[0] >> 1) - 1, kb[0]);
                rects[k][1] = std::max((below[1] >> 1) - 1, kb[1]);
                rects[k][2] = std::min((below[2] + 1) >> 1, kb[2]);
                rects[k][3] = std::min((below[3] + 1) >> 1, kb[3]);
            }
            for (uint32_t k = ZONE_LEVEL_COUNT; k-- > minLevel;) {
                ZoneLevelSetWindow(zones, k, rects[k]);
                ZoneLevelPopulateRect(zones, k, rects[k]);
            }
            // The windows must still be set here, as SlotOf finds the cells through them; the next
            // tile then starts on empty slots.
            for (uint32_t k = ZONE_LEVEL_COUNT; k-- > minLevel;)
                ZoneLevelFreeRect(zones, k, rects[k]);
        }
    }
    // Collection ends before the saved windows are filled again, so that restoring them adds
    // nothing to the caller's array.
    ZonesSetCollect(zones, nullptr, false);
    for (uint32_t k = ZONE_LEVEL_COUNT; k-- > minLevel;) {
        ZoneLevelSetWindow(zones, k, saved[k]);
        ZoneLevelPopulateRect(zones, k, saved[k]);
    }
    // The restored cells may have their records at other pool indices than before.
    zones->propsInvalid = true;
}

void ZonesGetPlacements(Zones* zones, uint32_t minLevel, bool skipZeroRadius, TArray<ZonePlacement>* placements) {
    ASSERT_TEXT(zones, "zones");
    ASSERT_TEXT(minLevel < ZONE_LEVEL_COUNT, "minMipLevel < ZONE_LEVEL_COUNT");
    ASSERT_TEXT(placements, "placementArray");
    if (!zones->hasGrids)
        return;
    ZoneGridGetPlacements(zones, minLevel, skipZeroRadius, placements);
}

// The cells go first because that walk closes the model handles. The free heads are then reset, as
// they would index records that are gone.
void ZoneGridFreeProps(Zones* zones) {
    if (zones->hasGrids) {
        for (uint32_t k = 0; k < ZONE_LEVEL_COUNT; ++k) {
            int32_t rect[4];
            for (int i = 0; i < 4; ++i)
                rect[i] = zones->levels[k].active[i];
            ZoneLevelFreeRect(zones, k, rect);
        }
    }
    for (ZonePropPool& pool : zones->pools) {
        pool.props.SetAlloc(0, 0);
        pool.freeHead = -1;
    }
}
