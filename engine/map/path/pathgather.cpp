// The Path bloat: gathers every path map's segments, portals and start
// points from the terrain flood, the collision lines and the props, builds
// the maps in index order, and writes the full chunk with the prop list, the
// obstacle grid and the checksum that every client reproduces.
//
// Everything here reads map data: what the data can get wrong (a start point
// out of range, a gap in the path map indices, no walkable ground at the
// start points, a count that does not fit its field) fails the bloat with a
// log line.
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/crc.h"
#include "base/rtl/log.h"
#include "engine/map/mapchunk.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/pathdriver.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/path/pathobstacle.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain_int.h"

namespace {

constexpr uint32_t PATH_GATHER_PATH_MAGIC = 0xEEFE704C;
constexpr uint8_t PATH_GATHER_PATH_VERSION = 12;

// Always returns false, so a step can log and fail in one return statement.
bool Fail(const char* what) {
    LogMsgA(LOG_DIAGNOSTIC, "PathBloatData: %s", what);
    return false;
}

// Progress helpers that accept a missing tracker.
void Push(MapProgress* progress, float cost) {
    if (progress)
        MapProgressPush(progress, cost);
}
void Pop(MapProgress* progress) {
    if (progress)
        MapProgressPop(progress);
}

}  // namespace

// ---------------------------------------------------------------------------
// Segments from input records.

bool PathDataAddSegment(const PathInputPoint& record, const PathInputPoint& next, uint32_t portalBase,
                        TArray<PathSegment>* segments, TArray<PathPortalDef>* portals) {
    double ax = record.x, ay = record.y, bx = next.x, by = next.y;
    // The start is the upper end: greater y, or equal y and greater-or-equal x.
    uint32_t reversed = 0;
    if (ay < by || (ay == by && ax < bx)) {
        std::swap(ax, bx);
        std::swap(ay, by);
        reversed = 1;
    }
    PathSegment s{};
    s.startX = ax;
    s.startY = ay;
    s.endX = bx;
    s.endY = by;
    // After the swap vectorY is never positive, and a horizontal segment has no positive vectorX
    // either. A record pair (0, 0), (0, 8) is stored as start (0, 8) with vector (0, -8).
    s.vectorX = bx - ax;
    s.vectorY = by - ay;
    // Two equal points give no direction. The segment is dropped before its portal is added, so no
    // portal is left without a segment.
    if (s.vectorX == 0.0 && s.vectorY == 0.0) {
        LogMsgA(LOG_SEVERE, "Degenerate pathing segment at (%g, %g)", ax, ay);
        return false;
    }
    s.map = (int16_t)(uint16_t)record.map;
    s.portal = 0xFFFF;
    if (record.flags & PATH_INPUT_PORTAL) {
        // The index counts from the map's first portal, not from the start of the array: with
        // portalBase 5 and 7 portals stored, the new one gets 2.
        s.portal = (uint16_t)(portals->Count() - portalBase);
        PathPortalDef p{};
        p.map = (int16_t)(uint16_t)record.map;
        p.otherMap = (int16_t)record.otherMap;
        p.key = (int16_t)record.pairKey;
        // Swapping the ends also swaps the two sides, so reversed exchanges the bits:
        // PATH_INPUT_OPEN_FIRST sets 1 for a segment kept as given and 2 for a reversed one,
        // PATH_INPUT_OPEN_SECOND the opposite. Both flags together give 3 in either case.
        if (record.flags & PATH_INPUT_OPEN_FIRST)
            p.sides |= (uint8_t)(reversed + 1);
        if (record.flags & PATH_INPUT_OPEN_SECOND)
            p.sides |= (uint8_t)((1 - reversed) + 1);
        portals->Add(p);
    }
    segments->Add(s);
    return true;
}

// Turns chains of records into segments: a record that is neither a start nor an end is joined to
// the one after it, so A, B, C with C marked PATH_INPUT_END give AB and BC. A degenerate pair is
// skipped and the rest goes on.
void PathDataAddPoints(uint32_t count, const PathInputPoint* records, TArray<PathSegment>* segments,
                       TArray<PathPortalDef>* portals, TArray<PathBuildStart>* starts) {
    uint32_t portalBase = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PathInputPoint& r = records[i];
        // Portal numbering restarts where the map changes. The records of one map must therefore
        // be contiguous; a map that came back later would number its portals from 0 again.
        if (i == 0 || (r.map & 0xFFFF) != (records[i - 1].map & 0xFFFF))
            portalBase = portals->Count();
        if (r.flags & PATH_INPUT_START) {
            starts->Add(PathBuildStart{r.x, r.y, (int32_t)(int16_t)(uint16_t)r.map});
        } else if (!(r.flags & PATH_INPUT_END)) {
            // The last record of the input has no next one to join.
            if (i + 1 < count)
                PathDataAddSegment(r, records[i + 1], portalBase, segments, portals);
        }
    }
}

bool PathSnapStart(const PathStartPoint& p, PathBuildStart* out) {
    // Written as a negated range test so that NaN fails too, since every ordered comparison with
    // it is false.
    if (!(p.x < PATH_START_LIMIT && p.x > -PATH_START_LIMIT && p.y < PATH_START_LIMIT &&
          p.y > -PATH_START_LIMIT)) {
        LogMsgA(LOG_DIAGNOSTIC, "PathBloatData: start point (%g, %g) lies outside (-131071, 131071)",
                (double)p.x, (double)p.y);
        return false;
    }
    // The division truncates towards zero: 7.6 rounds to 8 and gives 2, stored as 8.0, while -7
    // gives -1, stored as -4.0. The bound of 131071 named in the log keeps the quotient within
    // 32767, which fits int16_t.
    const int16_t sx = (int16_t)((int32_t)std::lround(p.x) / 4);
    const int16_t sy = (int16_t)((int32_t)std::lround(p.y) / 4);
    *out = {(double)sx * 4.0, (double)sy * 4.0, 0};
    return true;
}

// ---------------------------------------------------------------------------
// Gathering.

bool PathDataGatherFrom(uint32_t level, const float mapRect[4], uint32_t flags, uint32_t startCount,
                        const PathStartPoint* starts, const PathFloodGrid& grid, uint32_t recordCount,
                        const PathInputPoint* records, uint32_t portalPointCount, const MathVec2* portalPoints,
                        PathGathered* out) {
    // Checked before the flood: an out-of-range start point would also
    // clamp into the flood's grid.
    for (uint32_t i = 0; i < startCount; ++i) {
        PathBuildStart snapped;
        if (!PathSnapStart(starts[i], &snapped))
            return false;
    }
    if (portalPointCount % 2)
        return Fail("odd number of portal points");
    PathFloodTerrain(level, grid, mapRect[0], mapRect[3], flags, startCount, starts, portalPointCount,
                     portalPoints, &out->segments);
    // The test looks at the whole array, so out has to arrive empty; segments from an earlier call
    // would hide a flood that traced nothing.
    if (!out->segments.Count())
        return Fail("no walkable ground at the start points (the flood traced no segment)");
    // The snapped starts belong to map 0 and go in ahead of those from the records, because
    // PathDataBuildMaps takes starts in ascending map order. Their range was checked above, so the
    // result is not tested again.
    for (uint32_t i = 0; i < startCount; ++i) {
        PathBuildStart snapped;
        PathSnapStart(starts[i], &snapped);
        out->starts.Add(snapped);
    }
    PathDataAddPoints(recordCount, records, &out->segments, &out->portals, &out->starts);
    return true;
}

bool PathDataGatherSegments(uint32_t level, const float mapRect[4], uint32_t flags, uint32_t startCount,
                            const PathStartPoint* starts, Terrain* terrain, const MapCollision* collision,
                            const Props* props, MapProgress* progress, PathGathered* out) {
    TerrainDims dims{};
    TArray<float> values;
    TerrainGetSegmentGrid(terrain, &dims, &values);
    TArray<PathInputPoint> records;
    records.SetChunkSize(10);
    TArray<MathVec2> portalPoints;
    portalPoints.SetChunkSize(32);
    // Collision lines and props share the two arrays, collision first. The record order carries
    // through to the segments, which PathDataBuildMaps expects by ascending map index.
    MapCollisionToPathSegments(collision, &records, &portalPoints);
    PropsGetPathPoints(props, &records, &portalPoints);
    if (progress)
        MapProgressSet(progress, 0.5f);
    // The grid holds only a pointer into values, which has to stay alive and unchanged until the
    // flood is done.
    const PathFloodGrid grid = {dims.x, dims.y, values.Ptr()};
    if (!PathDataGatherFrom(level, mapRect, flags, startCount, starts, grid, records.Count(), records.Ptr(),
                            portalPoints.Count(), portalPoints.Ptr(), out))
        return false;
    // The number of owners later decides how many maps BloatRest expects.
    uint32_t ownerCount = 0;
    const uint16_t* owners = PropsGetCollisionInfo(props, &ownerCount);
    for (uint32_t i = 0; i < ownerCount; ++i)
        out->owners.Add(owners[i]);
    return true;
}

// ---------------------------------------------------------------------------
// The build of every map.

bool PathDataBuildMaps(uint32_t stage, uint32_t expectedMaps, uint32_t segmentCount, const PathSegment* segments,
                       uint32_t portalCount, const PathPortalDef* portals, uint32_t startCount,
                       const PathBuildStart* starts, MapProgress* progress, TArray<uint8_t>* output) {
    // A position is kept rather than a pointer, since the appends that follow may move the array.
    // The placeholder 0 is overwritten after the loop, also when a map failed.
    const unsigned countPos = output->Count();
    MapChunkAppendU32(output, 0);
    PathSpanTable spans;
    uint32_t built = 0;
    uint32_t seg = 0, portal = 0, start = 0;
    bool ok = true;
    // The segments drive the loop while portals and starts follow in step, so all three arrays
    // must be sorted by map. Segments of maps 0, 0, 1, 3 build maps 0 and 1, then fail at index 2.
    for (int mapIndex = 0; seg < segmentCount; ++mapIndex) {
        if (segments[seg].map != mapIndex) {
            LogMsgA(LOG_DIAGNOSTIC,
                    "PathBloatData: path map %d follows map %d: the path map indices have a gap",
                    (int)segments[seg].map, mapIndex - 1);
            ok = false;
            break;
        }
        uint32_t segEnd = seg, portalEnd = portal, startEnd = start;
        while (segEnd < segmentCount && segments[segEnd].map == mapIndex)
            ++segEnd;
        while (portalEnd < portalCount && portals[portalEnd].map == mapIndex)
            ++portalEnd;
        while (startEnd < startCount && starts[startEnd].map == mapIndex)
            ++startEnd;
        // Map 0 takes the whole share of the progress and the later maps none.
        Push(progress, mapIndex == 0 ? 1.0f : 0.0f);
        const bool mapOk = PathBuildMap(stage, mapIndex, segEnd - seg, segments + seg, portalEnd - portal,
                                        portals + portal, startEnd - start, starts + start, progress, &spans,
                                        output);
        // Popped before the result is looked at, so that a failed map leaves the tracker balanced.
        Pop(progress);
        if (!mapOk) {
            ok = false;
            break;
        }
        ++built;
        seg = segEnd;
        portal = portalEnd;
        start = startEnd;
    }
    std::memcpy(output->Ptr() + countPos, &built, 4);
    // A portal into a map that was not built would make a chunk that the
    // import refuses.
    for (uint32_t i = 0; ok && i < portal; ++i)
        if ((uint16_t)portals[i].otherMap >= built) {
            // The cast turns a negative map such as -1 into 65535, which the test rejects as well.
            // Clearing ok ends the loop, so only the first such portal is logged.
            LogMsgA(LOG_DIAGNOSTIC, "PathBloatData: a portal of path map %d leads into map %u, which was not built",
                    (int)portals[i].map, (unsigned)(uint16_t)portals[i].otherMap);
            ok = false;
        }
    // If the last maps lost all their segments there is no gap for the loop to notice, and only
    // the count shows it: with 3 expected and segments for maps 0 and 1, built is 2.
    if (ok && built < expectedMaps) {
        LogMsgA(LOG_DIAGNOSTIC,
                "This map has %u pathable props but only %u pathing maps were built. This can happen when there "
                "are props that have nothing but degenerate pathing segments. Check for props that have been "
                "placed in ways that would invalidate their pathing.  For example a horizontal walkable plane "
                "that has been rotated making it vertical would cause this error.Check DuvOdev.log for the "
                "locations of the degenerate pathing data.",
                expectedMaps, built);
        ok = false;
    }
    return ok;
}

// ---------------------------------------------------------------------------
// The bloat.

namespace {

// Carries the sequence and the start points from the stripped chunk to WriteHead, which repeats
// them in the full one, and to the gathering.
struct StrippedHead {
    uint32_t sequence;
    TArray<PathStartPoint> starts;
    uint32_t checksum;
};

// Steps 1, 2: the header and the start points; the rest of the stripped
// chunk (checksum, end) is read by ReadTail.
bool PathGatherReadHead(const uint8_t** cursor, const uint8_t* end, StrippedHead* head) {
    uint32_t magic = 0;
    uint8_t version = 0;
    // The reads move the cursor, so their order is the layout: magic in four bytes, version in
    // one, sequence in four. The first short read stops the rest.
    if (!MapChunkReadU32(cursor, end, &magic) || !MapChunkReadU8(cursor, end, &version) ||
        !MapChunkReadU32(cursor, end, &head->sequence))
        return Fail("the stripped header is short");
    if (magic != PATH_GATHER_PATH_MAGIC || version != PATH_GATHER_PATH_VERSION)
        return Fail("the stripped header has another magic or version");
    uint16_t count = 0;
    const uint8_t* data = nullptr;
    if (!MapChunkRead(MAP_STAGE_STRIP, cursor, end, 7, nullptr) || !MapChunkReadU16(cursor, end, &count) ||
        !MapChunkReadArray(cursor, end, count, 8, &data))
        return Fail("the start point record is missing or short");
    // Records of 8 bytes are copied straight into PathStartPoint, so that type must keep this
    // size. A count of 0 is accepted here.
    head->starts.SetCount(count, count);
    if (count)
        std::memcpy(head->starts.Ptr(), data, (size_t)count * 8);
    return true;
}

// Continues from where PathGatherReadHead left the cursor and needs tags 14 and 255 next, in that
// order. The byte after the checksum is read only to step over it.
bool ReadTail(const uint8_t** cursor, const uint8_t* end, uint32_t* checksum) {
    uint8_t ignored = 0;
    if (!MapChunkRead(MAP_STAGE_STRIP, cursor, end, 14, nullptr) || !MapChunkReadU32(cursor, end, checksum) ||
        !MapChunkReadU8(cursor, end, &ignored))
        return Fail("the checksum record is missing or short");
    if (!MapChunkRead(MAP_STAGE_STRIP, cursor, end, 255, nullptr))
        return Fail("the end record is missing");
    return true;
}

bool WriteObstacles(const PathObstacleGrid& grid, TArray<uint8_t>* target) {
    // The limits are tested before the first append, because a narrower field would cut the
    // number: a cell count of 256 would become 0 in its byte.
    if (grid.width > 0xFFFF || grid.height > 0xFFFF || grid.circles.size() > 0xFFFF)
        return Fail("the obstacle grid does not fit its record");
    for (const PathObstacleRun& run : grid.cells)
        if (run.count > 0xFF || (run.count && run.first > 0xFFFF))
            return Fail("an obstacle cell does not fit its record");
    MapChunkAppendU16(target, grid.width);
    MapChunkAppendU16(target, grid.height);
    MapChunkAppendU16(target, (uint32_t)grid.circles.size());
    for (const PathObstacleRun& run : grid.cells) {
        const uint8_t count = (uint8_t)run.count;
        MapChunkAppend(target, &count, 1);
        MapChunkAppendU16(target, run.first);
    }
    for (const PathObstacleCircle& c : grid.circles)
        MapChunkAppend(target, &c, 12);
    return true;
}

// Steps 3 to 7 after the gathering; head is the written header and tag 7.
bool BloatRest(const uint8_t** cursor, const uint8_t* end, const float mapRect[4], Zones* zones,
               PathGathered* in, MapProgress* progress, TArray<uint8_t>* out) {
    // Tag 8.
    unsigned sizePos = 0;
    // The size of 0 is a placeholder. sizePos receives the place of the size field, and
    // MapChunkEnd completes it once the payload is written.
    MapChunkWrite(MAP_STAGE_BLOAT, 8, 0, &sizePos, out);
    // Without owners one map is still expected, and tag 12 then lists a single owner 0.
    const uint32_t expected = in->owners.Count() ? in->owners.Count() : 1;
    Push(progress, 0.8f);
    const bool built = PathDataBuildMaps(MAP_STAGE_BLOAT, expected, in->segments.Count(), in->segments.Ptr(),
                                         in->portals.Count(), in->portals.Ptr(), in->starts.Count(),
                                         in->starts.Ptr(), progress, out);
    Pop(progress);
    if (!built)
        return Fail("the path maps were not built");
    MapChunkEnd(MAP_STAGE_BLOAT, sizePos, out);
    // The payload starts 4 bytes after sizePos, behind the size field, so this covers the maps
    // alone. It has to be computed before sizePos is reused for tag 13.
    uint32_t checksum = CrcCompute(0, out->Ptr() + sizePos + 4, out->Count() - sizePos - 4);

    // Tag 12: the owner prop of every built map.
    if (in->owners.Count() > 0xFFFF)
        return Fail("the prop list does not fit its record");
    // The size is known in advance here: 3 owners take 2 + 2 * 3 = 8 bytes.
    MapChunkWrite(MAP_STAGE_BLOAT, 12, 2 + 2 * expected, nullptr, out);
    MapChunkAppendU16(out, expected);
    for (uint32_t i = 0; i < expected; ++i)
        MapChunkAppendU16(out, in->owners.Count() ? in->owners[i] : 0);

    // Tag 13.
    PathObstacleGrid grid;
    PathBuildObstacleGridFromZones(zones, mapRect, &grid);
    // Dense ground cover may list more circles than the record holds: the
    // map keeps its largest ones rather than failing.
    const size_t listed = grid.circles.size();
    // The fit can shrink grid.circles, hence the size kept for the log. It has to come before
    // WriteObstacles, which refuses a grid that exceeds its fields.
    if (const uint32_t left = PathObstacleGridFit(&grid))
        LogMsgA(LOG_DIAGNOSTIC,
                "PathBloatData: %u of %u listed obstacle circles of the ground cover left out (at most %u per "
                "cell, %u in all)",
                left, (unsigned)listed, PATH_OBSTACLE_CELL_MOST, PATH_OBSTACLE_LISTED_MOST);
    MapChunkWrite(MAP_STAGE_BLOAT, 13, 0, &sizePos, out);
    if (!WriteObstacles(grid, out))
        return false;
    MapChunkEnd(MAP_STAGE_BLOAT, sizePos, out);
    // The checksums of the two payloads are combined by XOR. The header, the start points and the
    // prop list do not enter into it.
    checksum ^= CrcCompute(0, out->Ptr() + sizePos + 4, out->Count() - sizePos - 4);

    // Tags 14 and 255.
    uint32_t stored = 0;
    if (!ReadTail(cursor, end, &stored))
        return false;
    // A checksum mismatch does not fail the bloat: the record keeps the stored value, followed by
    // a byte that is 1 if the computed one differs, 4 + 1 = 5 bytes in all.
    MapChunkWrite(MAP_STAGE_BLOAT, 14, 5, nullptr, out);
    MapChunkAppendU32(out, stored);
    const uint8_t differs = stored != checksum ? 1 : 0;
    MapChunkAppend(out, &differs, 1);
    MapChunkWrite(MAP_STAGE_BLOAT, 255, 0, nullptr, out);
    return true;
}

// The version takes four bytes here but one in the stripped header, so the headers are 12 and 9
// bytes long. The start points follow as raw 8-byte records: 3 of them give a tag size of 2 + 8 *
// 3 = 26.
void WriteHead(const StrippedHead& head, TArray<uint8_t>* out) {
    MapChunkAppendU32(out, PATH_GATHER_PATH_MAGIC);
    MapChunkAppendU32(out, PATH_GATHER_PATH_VERSION);
    MapChunkAppendU32(out, head.sequence);
    MapChunkWrite(MAP_STAGE_BLOAT, 7, 2 + 8 * head.starts.Count(), nullptr, out);
    MapChunkAppendU16(out, head.starts.Count());
    if (head.starts.Count())
        MapChunkAppend(out, head.starts.Ptr(), 8 * head.starts.Count());
}

// Appends the chunk to target only when every step succeeded.
bool Finish(bool ok, const TArray<uint8_t>& chunk, TArray<uint8_t>* target) {
    if (ok && chunk.Count())
        MapChunkAppend(target, chunk.Ptr(), chunk.Count());
    return ok;
}

}  // namespace

// Takes the same steps as PathBloatData for a caller that already holds the flood grid, the
// records and the owners. No progress share is pushed for the gathering.
bool PathBloatGathered(const uint8_t* strip, uint32_t stripLength, const float mapRect[4], Zones* zones,
                       uint32_t level, uint32_t flags, const PathFloodGrid& grid, uint32_t recordCount,
                       const PathInputPoint* records, uint32_t portalPointCount, const MathVec2* portalPoints,
                       const uint16_t* owners, uint32_t ownerCount, MapProgress* progress, TArray<uint8_t>* target) {
    const uint8_t* cursor = strip;
    const uint8_t* end = strip + stripLength;
    StrippedHead head;
    if (!PathGatherReadHead(&cursor, end, &head))
        return false;
    TArray<uint8_t> chunk;
    WriteHead(head, &chunk);
    PathGathered in;
    if (!PathDataGatherFrom(level, mapRect, flags, head.starts.Count(), head.starts.Ptr(), grid, recordCount,
                            records, portalPointCount, portalPoints, &in))
        return false;
    for (uint32_t i = 0; i < ownerCount; ++i)
        in.owners.Add(owners[i]);
    // BloatRest runs before Finish is entered, and chunk is passed by reference, so Finish sees
    // the completed bytes.
    return Finish(BloatRest(&cursor, end, mapRect, zones, &in, progress, &chunk), chunk, target);
}

bool PathBloatData(uint32_t level, MapBloatState* state, uint32_t flags, const void* stripData,
                   uint32_t stripDataLength, Terrain* terrain, Props* props, Zones* zones, MapCollision* collision,
                   MapProgress* progress, TArray<uint8_t>* target) {
    ASSERT_TEXT(stripData || !stripDataLength, "stripData || !stripDataLength");
    ASSERT_TEXT(target, "buffer");
    ASSERT_TEXT(state && terrain && props, "state && terrain && props");
    const float mapRect[4] = {state->params.x0, state->params.y0, state->params.x1, state->params.y1};
    const uint8_t* cursor = static_cast<const uint8_t*>(stripData);
    const uint8_t* end = cursor + stripDataLength;
    StrippedHead head;
    if (!PathGatherReadHead(&cursor, end, &head))
        return false;
    TArray<uint8_t> chunk;
    WriteHead(head, &chunk);
    PathGathered in;
    // Gathering takes 0.2 of the progress; BloatRest pushes the other 0.8 for building the maps.
    Push(progress, 0.2f);
    const bool gathered = PathDataGatherSegments(level, mapRect, flags, head.starts.Count(), head.starts.Ptr(),
                                                 terrain, collision, props, progress, &in);
    Pop(progress);
    if (!gathered)
        return false;
    return Finish(BloatRest(&cursor, end, mapRect, zones, &in, progress, &chunk), chunk, target);
}

// ---------------------------------------------------------------------------
// The walkable-tile map.

void PathBuildTileMap(const PathState* path, const float mapRect[4], uint32_t tileDims[2],
                      TArray<uint8_t>* tileMap) {
    ASSERT_TEXT(tileDims, "tileDims");
    ASSERT_TEXT(tileMap, "tileMap");
    ASSERT_TEXT(path && path->staticData && path->staticData->map.Count(), "path.staticData->map.Count()");
    const float cell = PATH_FLOOD_CELL;
    const double width = std::round(((double)mapRect[2] - mapRect[0]) / cell);
    const double height = std::round(((double)mapRect[3] - mapRect[1]) / cell);
    // A size that is NaN, not positive, or 1e6 and above becomes 0, and the tile map is then
    // empty.
    const uint32_t tw = width > 0 && width < 1e6 ? (uint32_t)width : 0;
    const uint32_t th = height > 0 && height < 1e6 ? (uint32_t)height : 0;
    tileDims[0] = tw;
    tileDims[1] = th;
    tileMap->SetCount(tw * th, tw * th);
    if (!tw || !th)
        return;
    // Tiles start as 1 and become 0 where a trapezoid of map 0 covers them; the other maps are not
    // drawn.
    std::memset(tileMap->Ptr(), 1, (size_t)tw * th);
    uint8_t* tiles = tileMap->Ptr();
    const PathMap& map = path->staticData->map[0];
    for (uint32_t i = 0; i < map.trapezoidCount; ++i) {
        const PathTrapezoid& t = map.trapezoids[i];
        // A flat trapezoid would divide by zero below, and one without a left or right bound has
        // no finite edge to follow. Both leave their tiles as they are.
        if (t.top.y == t.bottom.y || t.top.xLeft == -INFINITY || t.top.xRight == INFINITY)
            continue;
        const double height = (double)t.top.y - t.bottom.y;
        // The slopes are the change in x per unit of y going down. An edge from x 0 at the top to
        // 20 at the bottom over a height of 40 has slope 0.5, so with a cell of 10 it would move 5
        // per row.
        const double slopeLeft = ((double)t.bottom.xLeft - t.top.xLeft) / height;
        const double slopeRight = ((double)t.bottom.xRight - t.top.xRight) / height;
        double left = (double)t.top.xLeft - mapRect[0], right = (double)t.top.xRight - mapRect[0];
        const double bottom = (double)mapRect[3] - t.bottom.y;
        // down is measured from the map's upper edge, so row 0 has the greatest y. Sampling begins
        // at the trapezoid's top, so even one lower than a cell is sampled once.
        for (double down = (double)mapRect[3] - t.top.y; down < bottom; down += cell) {
            const double row = std::floor(down / cell);
            if (row >= 0 && row < th && right >= left) {
                // A span is clipped to its own row: it never spills into the
                // next one.
                const double first = std::floor(left / cell);
                // The column count comes from the width of the span: with a cell of 10, left 8 and
                // right 22 would give first 0 and last 0 + 1 = 1.
                const double last = first + std::floor((right - left) / cell);
                const double from = std::max(first, 0.0), to = std::min(last, (double)tw - 1);
                // A span wholly beside the map leaves from greater than to, and nothing is
                // written.
                for (double c = from; c <= to; ++c)
                    tiles[(size_t)row * tw + (size_t)c] = 0;
            }
            left += slopeLeft * cell;
            right += slopeRight * cell;
        }
    }
}
