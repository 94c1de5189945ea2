// The spatial partition: a uniform grid of square cells over a world
// rectangle that remembers, for each cell, which items touch it. Items are
// inserted by rectangle or circle and moved cheaply (only the cells that
// enter or leave an item's rectangle change); a query lists the occupied
// cells that overlap a cell rectangle. Light zones use it to find the lights
// near a model, the world map and terrain for their own objects.
//
// Cells are square, chunkTilesXy x 96 world units on a side, at most 255 per
// axis. Columns count from the world's left edge (x0) rightwards, rows from
// its top edge (y1) downwards.
//
// An item is any record of the owner's that embeds a PartitionItem at the
// partition's item offset (PartitionSetItemOffset). The item record links the
// item's tags, one per cell it touches; a cell's tag list names its items.
//
// Broken preconditions are fatal assertions. A partition belongs to one
// thread (the game thread); nothing here locks.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/math.h"
#include "base/rtl/spare.h"

// Tile counts named by the creation checks: a cell holds a whole number of
// visibility bits, and fits the coarsest visibility level.
constexpr uint32_t MAP_VIS_TILES_PER_BIT_XY = 2;
constexpr uint32_t MAP_VIS_TILES_PER_BIT_XY_LOG2 = 1;
constexpr uint32_t MAP_VIS_MIP_LEVELS = 5;

// World units per tile.
constexpr float PARTITION_TILE_SIZE = 96.0f;

// A rectangle of cells: columns x0 .. x1 - 1, rows y0 .. y1 - 1.
struct PartitionCellRect {
    uint32_t x0, y0, x1, y1;
};

class IPartition {
public:
    // One cell an item touches: in the item's tag list and the cell's.
    struct Tag {
        void* item;
        uint8_t cellX, cellY;
        TLink<Tag> itemLink;  // in the item record's tag list
        TLink<Tag> cellLink;  // in the cell's tag list
    };

    struct Cell {
        LIST_DECLARE(Tag, cellLink) tags;
        MathRect rect;  // the cell's world rectangle
    };

    uint32_t m_created = 0;
    uint32_t m_dims[2] = {0, 0};  // cells per row (x) and per column (y)
    float m_invCellSize = 0;      // 1 / cell size
    PartitionCellRect m_clip{};   // (0, 0, m_dims)
    MathRect m_world{};
    TArray<Cell> m_cells;         // row-major, row 0 at the top
    CSpareAlloc m_tagAlloc;
    uint32_t m_itemOffset = 0;    // of the PartitionItem within each item
    TArray<Cell*> m_results;      // of the last PartitionQueryRect
};

// The record each item embeds at the partition's item offset. A new record
// is in no cell.
struct PartitionItem {
    LIST_DECLARE(IPartition::Tag, itemLink) tags;
    uint8_t cellRect[4] = {0, 0, 0, 0};  // x0, y0, x1, y1; all 0 when in no cell
    // Left to the owner (light zones keep a query stamp here); both become
    // -1 whenever the item leaves the partition.
    int32_t user[2] = {-1, -1};
};

// An empty partition: not created, no cells, no tags, no results.
void PartitionInit(IPartition* partition);

// Where the PartitionItem lies within the owner's items (bytes from the
// item's start). Set once, before the first insertion.
void PartitionSetItemOffset(IPartition* partition, uint32_t itemOffset);

// Sizes the grid over `world` with cells of chunkTilesXy tiles (a power of
// two from 2 to 32); cell counts are the extents over the cell size, rounded
// to the nearest integer, each below 256. A partition created before is
// emptied first (every item leaves it).
void PartitionCreate(IPartition* partition, const MathRect& world, uint32_t chunkTilesXy);

// Every item leaves the partition (its record is reset), the tags and cells
// are freed and the partition is no longer created. The owner frees the
// object.
void PartitionDestroy(IPartition* partition);

// The cells a world rectangle covers, after clipping it to the world
// rectangle: floor of the low edges, ceiling of the high ones. All 0 when the
// rectangle misses the world. A rectangle reaching the world's right or
// bottom edge where the world is not a whole number of cells may name a
// column or row beyond the grid; PartitionQueryRect clips it.
void PartitionGetCellRect(const IPartition* partition, const MathRect& rect,
                          PartitionCellRect* out);

// Fills partition->m_results with the cells of `cells` (clipped to the grid)
// that hold at least one tag, row by row, left to right. Returns the count.
uint32_t PartitionQueryRect(IPartition* partition, const PartitionCellRect& cells);

// Makes the item's tags cover exactly the grid cells of `rect` (its cell
// rectangle clipped to the grid). Tags of cells the item keeps stay where
// they are in their cells' lists; new ones go to the ends. A rectangle that
// covers no cell takes the item out of the partition.
void PartitionInsertRect(IPartition* partition, void* item, const MathRect& rect);

// PartitionInsertRect with the square (x - r, y - r, x + r, y + r). A radius
// of 0 covers no cell.
void PartitionInsertCircle(IPartition* partition, void* item, float x, float y, float radius);

// Takes the item out of every cell and resets its record.
void PartitionRemove(IPartition* partition, void* item);

// The item record of an item of this partition.
PartitionItem* PartitionGetItem(const IPartition* partition, void* item);

// Moves a rectangle of visibility cells into the frame of a window whose
// origin is given in units of 2^(4 - level) cells: for x and for y,
// v' = max(0, (v mod 2^s) + (((v >> s) - origin + 12) << s)) with s = 4 - level;
// out = (x0', y0', x1 + x0' - x0, y1 + y0' - y0). level is at most 4.
void PartitionGetLocalRect(const PartitionCellRect& rect, int32_t originX, int32_t originY,
                           uint32_t level, PartitionCellRect* out);
