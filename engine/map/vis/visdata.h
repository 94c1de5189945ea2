// The map's vis heights: for chosen terrain chunks a height per visibility
// cell that replaces the grid's height where it is higher (objects standing
// on the terrain block the view), and the grid's height bias. Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct MapVisData {
    uint32_t columns, rows;  // chunk columns and rows of the map
    TArray<uint8_t> heights;  // the data block: offset table, then records
};

// The vis data of a VisData chunk over the map rectangle, or null (with one
// log line) when the chunk is short, has a wrong magic or version, or any
// record of its table lies outside the block or does not code exactly 256
// cells. Hands the chunk's height bias to the visibility grid.
MapVisData* MapVisDataImport(float x0, float y0, float x1, float y1, unsigned bytes, const void* data);
// Lowers the tops of a chunk's 256 cell records (8 bytes each, the first f32
// the top) to the stored heights where those are smaller. Nothing for a
// chunk outside the table or without a record.
void MapVisDataLowerHeights(const MapVisData* visData, uint32_t column, uint32_t row, void* cells);
// Accepts null.
void MapVisDataDestroy(MapVisData* visData);

// Whether a record (from `record` to `end`) codes exactly 256 cells.
bool MapVisDataRecordValid(const uint8_t* record, const uint8_t* end);
