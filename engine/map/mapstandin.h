// The shared record of the map components that are not built yet.
//
// Each component kind keeps, in its own folder, the smallest stand-in that
// lets a map load, update and draw: its objects are empty, its imports accept
// a chunk whose content is a clean run of sized tagged records (or no chunk),
// its queries answer neutral values and it draws nothing. Every call of a
// stand-in, and each terrain entry point, offers one line ("TerrainUpdate(1)")
// to the record below, so that the tests of the map passes see which
// component was asked for what, in which order. Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/math.h"
#include "engine/gr/gr.h"

// Appends a line to the record (print-style format, at most 255 characters).
void MapStandInRecord(const char* format, ...);

// Whether a component chunk's content is a clean run of Bloated-stage tagged
// records (every record's data inside the chunk, nothing after the last):
// what the stand-in imports accept. No chunk (null or 0 bytes) is accepted.
bool MapStandInRecordsValid(unsigned bytes, const void* data);

// For tests: the record since the last reset, and an observer that sees each
// line as it is recorded (null: none). The product keeps nothing: lines are
// formatted and kept only after MapStandInReset has started a record (until
// MapStandInStop) or while an observer is installed (which keeps nothing by
// itself).
const std::vector<std::string>& MapStandInCalls();
// The lines of the record that begin with prefix, in order.
std::vector<std::string> MapStandInCallsOf(const char* prefix);
void MapStandInReset();
void MapStandInStop();
using MapStandInObserver = void (*)(const std::string& line);
void MapStandInSetObserver(MapStandInObserver observer);

// The visibility rows of a view and level (the grid's, MapVisGetGrid in
// engine/map/vis/mapvis.h; defined in engine/map/vis/mapvisgrid.cpp):
// level 4 holds one word per chunk row around the camera chunk, word
// (chunk y - camera y + 12), bit (chunk x - camera x + 12); end (when not
// null) gets the pointer past the last word. For tests,
// MapStandInSetVisGrid writes 25 rows into level 4 of both views (null:
// every level of both views all visible).
const uint32_t* MapGetVisGrid(uint32_t viewIndex, uint32_t level, const uint32_t** end);
void MapStandInSetVisGrid(const uint32_t* rows);
// --- The map's altitude and sight queries (mapquery.h).
#include "engine/map/mapquery.h"
