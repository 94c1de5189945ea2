// The path-map builder: turns the pathing segments, portals and start points
// of one path map into a trapezoidal map with its point-location structure
// and appends it to the Path chunk's tag 8 as the map's ten records.
//
// Each segment is first cut at its crossings with the segments inserted
// before it (the split tree, pathsplit.cpp), its pieces are threaded into an
// incremental trapezoidal decomposition (pathtrap.cpp), zero-height leftovers
// are dropped, everything the start points do not reach is deleted, the
// portal strips are collected and paired with the maps built before
// (pathportal.cpp), and the writer passes append the records
// (pathwrite.cpp).
//
// Arithmetic is part of the format: every client must write the same bytes
// for the same input. The builder works in doubles; the one tolerance, 0.01
// in y ("level"), applies only where the decomposition's edge tests and
// walks use it; the split tree and PathBuilderLocate compare exactly;
// vertices are truncated toward zero to multiples of 0.01.
//
// The input comes from map data. Input that the builder cannot decompose
// ends in a failed map (false, logged), never in an assertion.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/rtl/array.h"
#include "engine/map/mapprogress.h"

// One pathing segment: start is its upper end point (greater y, or equal y
// and greater-or-equal x); vector = end - start.
struct PathSegment {
    double startX, startY;
    double endX, endY;
    double vectorX, vectorY;
    int16_t map;
    uint16_t portal;  // PATH_NO_PORTAL, else the index among the map's portals
};

// Side bits of a portal: open on the left, on the right of its stored
// segment; PATH_PORTAL_SIDE_CLOSED marks a definition whose side is closed.
constexpr uint8_t PATH_PORTAL_SIDE_LEFT = 0x1;
constexpr uint8_t PATH_PORTAL_SIDE_RIGHT = 0x2;
constexpr uint8_t PATH_PORTAL_SIDE_CLOSED = 0x4;

// A portal as gathered: the map that holds it, the map on its other side,
// the key it shares with its counterpart and its side bits.
struct PathPortalDef {
    int16_t map;
    int16_t otherMap;
    int16_t key;
    uint8_t sides;
    float reserved[2];
};

struct PathBuildStart {
    double x, y;
    int32_t map;
};

// The extent of a portal strip of a map built earlier, for the later map on
// the portal's other side: keyed by (map << 16) | pair key.
struct PathPortalSpan {
    double topX, topY;
    double bottomX, bottomY;
};

class PathSpanTable {
public:
    const PathPortalSpan* Find(uint32_t key) const {
        auto it = m_spans.find(key);
        return it == m_spans.end() ? nullptr : &it->second;
    }
    void Store(uint32_t key, const PathPortalSpan& span) { m_spans[key] = span; }

private:
    std::unordered_map<uint32_t, PathPortalSpan> m_spans;
};

// ---------------------------------------------------------------------------
// The segment split tree.

struct PathSplit {
    double t;     // along the new segment: 0 its start, 1 its end
    bool isNew;   // the point needs a vertex of its own
    bool coveredToNext;  // the piece from here to the next split lies on earlier segments
};

struct PathBsp;

PathBsp* PathBspCreate(int mapIndex);
void PathBspDestroy(PathBsp* tree);
// Fills splits (cleared first) in increasing t with the points where the
// segment meets the segments stored before and stores it. An empty list:
// the segment lies entirely on earlier ones and is not stored. clipped (may
// be null) receives the stored piece.
void PathBspSplitSegment(PathBsp* tree, const PathSegment& segment, PathSegment* clipped,
                         std::vector<PathSplit>* splits);

// ---------------------------------------------------------------------------
// The map build.

// Builds map mapIndex from its segments, portals (the map's own, in order)
// and start points and appends its ten records to output. False, with
// "Failed to build path map for map index %d" logged, when the map cannot be
// built; output may then hold part of the map. progress may be null.
bool PathBuildMap(uint32_t stage, int mapIndex, uint32_t segmentCount, const PathSegment* segments,
                  uint32_t portalCount, const PathPortalDef* portals, uint32_t startCount,
                  const PathBuildStart* starts, MapProgress* progress, PathSpanTable* spans,
                  TArray<uint8_t>* output);

// A vertex coordinate truncated toward zero to a multiple of 0.01.
double PathBuildTruncate(double value);

// Counters of the last build on this thread, for tests and benchmarks.
struct PathBuildStats {
    uint32_t subsegments;
    uint32_t flatPasses;
    uint32_t flatRemoved;
    uint32_t liveTrapezoids;
    double flatSeconds;
    // Seconds of the other steps: the segment split tree's queries, the
    // decomposition's insertions, the pruning, the portals and the writer.
    double splitSeconds, insertSeconds, keepSeconds, portalSeconds, writeSeconds;
};
const PathBuildStats& PathBuildLastStats();
