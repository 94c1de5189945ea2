// The map's collision lines (collision.h).
#include "engine/map/collision/collision.h"

#include <cstring>

#include "base/os/oserr.h"
#include "engine/map/mapchunk.h"

namespace {

// Turns a collision chunk into two flat arrays, one of polylines and one of points, and replays
// them as input records for the path-map builder. Import checks the header, then appends line by
// line; a polyline record keeps only where its run starts in the shared point array and how long
// it is. A parse that fails destroys the half-filled object and returns null. The export walks the
// lines in stored order and draws portal keys from one running counter.
struct Polyline {
    uint32_t index;
    uint32_t count;
    uint32_t first;  // index of its first point
    uint32_t one;
};

struct LinePoint {
    float x, y;
    uint32_t flags;  // bit 0 open on the first side, bit 1 on the second
};

// The header is 4 bytes of magic, 1 of version and two counts of 2, so 9 in all; a point is 4 + 4
// + 1, also 9.
constexpr unsigned HEADER_BYTES = 9;
constexpr unsigned COLLISION_POINT_BYTES = 9;

// Points lie 9 bytes apart, so their integers fall on odd addresses; memcpy reads them without an
// unaligned access.
int32_t ReadI32(const uint8_t* data) {
    int32_t value;
    std::memcpy(&value, data, sizeof(value));
    return value;
}

}  // namespace

struct MapCollision {
    TArray<Polyline> lines;
    TArray<LinePoint> points;
};

MapCollision* MapCollisionCreate() {
    MapCollision* object = new MapCollision();
    object->lines.SetChunkSize(64);
    object->points.SetChunkSize(21);
    return object;
}

MapCollision* MapCollisionImport(unsigned bytes, const void* data, bool parse) {
    MapCollision* object = MapCollisionCreate();
    // Without parsing, the data is not looked at, so null or corrupt bytes still give an empty
    // object.
    if (!parse)
        return object;
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor ? cursor + bytes : nullptr;
    uint32_t magic = 0;
    uint8_t version = 0;
    uint16_t lineCount = 0, totalPoints = 0;
    if (!cursor || bytes < HEADER_BYTES || !MapChunkReadU32(&cursor, end, &magic) || magic != MAP_COLLISION_MAGIC ||
        !MapChunkReadU8(&cursor, end, &version) || version != 0 || !MapChunkReadU16(&cursor, end, &lineCount) ||
        !MapChunkReadU16(&cursor, end, &totalPoints)) {
        MapCollisionDestroy(object);
        return nullptr;
    }
    object->lines.SetCount(lineCount, 0);
    object->points.SetCount(totalPoints, 0);
    for (uint32_t line = 0; line < lineCount; ++line) {
        uint8_t count = 0;
        const uint8_t* raw = nullptr;
        // The header's total caps the running sum: with a total of 5, two lines of 3 points fail
        // at the second, as 3 + 3 > 5.
        if (!MapChunkReadU8(&cursor, end, &count) || object->points.Count() + count > totalPoints ||
            !MapChunkReadArray(&cursor, end, count, COLLISION_POINT_BYTES, &raw)) {
            MapCollisionDestroy(object);
            return nullptr;
        }
        // The line goes in before its points, while the point count still equals the index of its
        // first one.
        object->lines.Add({line, count, object->points.Count(), 1});
        for (unsigned i = 0; i < count; ++i, raw += COLLISION_POINT_BYTES)
            object->points.Add({(float)ReadI32(raw), (float)ReadI32(raw + 4), raw[8]});
    }
    return object;
}

void MapCollisionDestroy(MapCollision* object) {
    ASSERT(object);
    delete object;
}

void MapCollisionToPathSegments(const MapCollision* object, TArray<PathInputPoint>* points,
                                TArray<MathVec2>* portalPoints) {
    if (!object)
        return;
    ASSERT(points && portalPoints);
    uint16_t nextKey = MAP_COLLISION_FIRST_PAIR_KEY;
    bool afterPortal = false;
    for (unsigned line = 0; line < object->lines.Count(); ++line) {
        const Polyline& polyline = object->lines[line];
        for (uint32_t i = 0; i < polyline.count; ++i) {
            const LinePoint& point = object->points[polyline.first + i];
            PathInputPoint record = {point.x, point.y, 0.0f, 0, 0, 0, 0};
            // The point after a portal closes the portal's segment. For portals A and B followed
            // by a plain C, portalPoints gets A, B, B, C: two points per segment.
            if (afterPortal)
                portalPoints->Add({point.x, point.y});
            afterPortal = false;
            // Only the low two bits matter. Flags 3 give PORTAL, OPEN_FIRST and OPEN_SECOND
            // together, 0x1C.
            if (point.flags & 3) {
                record.flags = PATH_INPUT_PORTAL;
                if (point.flags & 1)
                    record.flags |= PATH_INPUT_OPEN_FIRST;
                if (point.flags & 2)
                    record.flags |= PATH_INPUT_OPEN_SECOND;
                record.pairKey = nextKey++;
                portalPoints->Add({point.x, point.y});
                afterPortal = true;
            }
            // Without the end mark the builder would join this line to the next; a line of a
            // single point yields just an end record.
            if (i + 1 == polyline.count)
                record.flags |= PATH_INPUT_END;
            points->Add(record);
        }
    }
}

unsigned MapCollisionGetLineCount(const MapCollision* object) {
    return object ? object->lines.Count() : 0;
}

unsigned MapCollisionGetPointCount(const MapCollision* object) {
    return object ? object->points.Count() : 0;
}
