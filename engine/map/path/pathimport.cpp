// Import of the full Path chunk into a path object (pathapi.h).
//
// The chunk is archive data: every tag, size, count and index is checked
// against the bytes that remain and the counts it refers to, sizes are
// computed in 64 bits, and anything broken answers null with one log line
// that names the check. Storage is allocated only after the records that
// fill it are known to fit in the chunk.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/map/mapchunk.h"
#include "engine/map/path/pathmap.h"

namespace {

constexpr uint32_t PATH_MAGIC = 0xEEFE704C;
constexpr uint32_t PATH_VERSION = 12;
constexpr uint32_t PATH_SEQUENCE_FAST_SAVE = 0xFFFFFFFF;
// A map index must fit the 16-bit map fields of portals.
constexpr uint32_t PATH_MAX_MAPS = 0x10000;

enum : uint32_t {
    TAG_START_POINTS = 7,
    TAG_PATH_MAPS = 8,
    TAG_PROP_LIST = 12,
    TAG_OBSTACLES = 13,
    TAG_CHECKSUM = 14,
    TAG_END = 255,
    // Map records inside tag 8, in their stored order.
    TAG_MAP_HEADER = 0,
    TAG_MAP_START_POINTS = 11,
    TAG_MAP_VERTICES = 1,
    TAG_MAP_TRAPEZOIDS = 2,
    TAG_MAP_ROOT = 3,
    TAG_MAP_X_NODES = 4,
    TAG_MAP_Y_NODES = 5,
    TAG_MAP_SINK_NODES = 6,
    TAG_MAP_TRAPEZOID_REFS = 10,
    TAG_MAP_PORTALS = 9,
};

constexpr uint32_t STORED_TRAPEZOID_BYTES = 44;
constexpr uint32_t STORED_X_NODE_BYTES = 16;
constexpr uint32_t STORED_Y_NODE_BYTES = 12;
constexpr uint32_t STORED_PORTAL_BYTES = 9;
constexpr uint32_t MAP_RECORDS = 10;

// Logs the check that a chunk failed and answers false.
bool Corrupt(const char* check) {
    LogMsgA(LOG_WARNING, "Path: corrupt Path chunk (%s)", check);
    return false;
}

uint32_t U32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint16_t U16(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

float F32(const uint8_t* p) {
    const uint32_t bits = U32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// A record of the given tag whose content lies wholly in [*cursor, end): its
// content range, the cursor moved past it.
bool Record(const uint8_t** cursor, const uint8_t* end, uint32_t tag, const uint8_t** data,
            const uint8_t** dataEnd, const char* check) {
    uint32_t bytes = 0;
    if (!MapChunkRead(MAP_STAGE_BLOAT, cursor, end, tag, &bytes))
        return Corrupt(check);
    *data = *cursor;
    *dataEnd = *cursor + bytes;
    *cursor += bytes;
    return true;
}

// A record of `count` elements of `elementBytes` that fills its content
// exactly.
bool ArrayRecord(const uint8_t** cursor, const uint8_t* end, uint32_t tag, uint32_t count,
                 uint32_t elementBytes, const uint8_t** data, const char* check) {
    const uint8_t* dataEnd = nullptr;
    if (!Record(cursor, end, tag, data, &dataEnd, check))
        return false;
    if ((uint64_t)(dataEnd - *data) != (uint64_t)count * elementBytes)
        return Corrupt(check);
    return true;
}

struct MapCounts {
    uint32_t startPoints, vertices, trapezoids, xNodes, yNodes, sinkNodes, portals, trapezoidRefs;
};

// Aligned offsets of one map's arrays in its storage block, computed in 64
// bits so that a 32-bit build sees a block too large instead of a wrapped
// size.
struct MapLayout {
    uint64_t startPoints, trapezoids, sinkNodes, xNodes, yNodes, trapezoidRefs, portals, total;
};

uint64_t Place(uint64_t* at, uint64_t count, uint64_t elementBytes) {
    const uint64_t align = alignof(void*);
    *at = (*at + align - 1) & ~(align - 1);
    const uint64_t offset = *at;
    *at += count * elementBytes;
    return offset;
}

MapLayout Layout(const MapCounts& c) {
    MapLayout l = {};
    uint64_t at = 0;
    l.startPoints = Place(&at, c.startPoints, sizeof(PathStartPoint));
    l.trapezoids = Place(&at, c.trapezoids, sizeof(PathTrapezoid));
    l.sinkNodes = Place(&at, c.sinkNodes, sizeof(PathSinkNode));
    l.xNodes = Place(&at, c.xNodes, sizeof(PathXNode));
    l.yNodes = Place(&at, c.yNodes, sizeof(PathYNode));
    l.trapezoidRefs = Place(&at, c.trapezoidRefs, sizeof(PathTrapezoid*));
    l.portals = Place(&at, c.portals, sizeof(PathPortal));
    l.total = at;
    return l;
}

// A portal entered in the pairing table under (map << 16) | key.
struct PairEntry {
    THashLink<PairEntry> link;
    uint32_t key;
    PathPortal* portal;
};

class CImport {
public:
    explicit CImport(PathState* path) : m_data(path->staticData) {
        m_pairs.Init(HASH_LINK_OFFSET(PairEntry, link), 8);
    }
    ~CImport() { m_pairs.Destroy(); }

    bool Header(const uint8_t** cursor, const uint8_t* end);
    bool PathMaps(const uint8_t** cursor, const uint8_t* end);
    bool PropList(const uint8_t** cursor, const uint8_t* end);
    bool Obstacles(const uint8_t** cursor, const uint8_t* end);
    bool Checksum(const uint8_t** cursor, const uint8_t* end);

private:
    bool Map(uint32_t index, const uint8_t** cursor, const uint8_t* end);
    bool NodeRef(const PathMap& map, uint32_t ref, PathQueryNode** node);

    PathStaticData* m_data;
    uint32_t m_nodeIds = 0;
    uint32_t m_trapezoidIds = 0;
    THash<PairEntry, PairEntry> m_pairs{HASH_LARGE_MAX_SLOTS};
    std::vector<std::unique_ptr<PairEntry[]>> m_pairEntries;
    TArray<PathStartPoint> m_vertices;
};

bool CImport::Header(const uint8_t** cursor, const uint8_t* end) {
    if (end - *cursor < 12)
        return Corrupt("header");
    const uint32_t magic = U32(*cursor), version = U32(*cursor + 4), sequence = U32(*cursor + 8);
    *cursor += 12;
    if (magic != PATH_MAGIC)
        return Corrupt("magic");
    if (version != PATH_VERSION)
        return Corrupt("version");
    if (sequence == PATH_SEQUENCE_FAST_SAVE)
        return Corrupt("sequence != PATH_SEQUENCE_FAST_SAVE");
    return true;
}

bool CImport::NodeRef(const PathMap& map, uint32_t ref, PathQueryNode** node) {
    if (ref == PATH_NODE_NONE) {
        *node = nullptr;
    } else if (ref >= PATH_FIRST_SINK_NODE_INDEX) {
        if (ref - PATH_FIRST_SINK_NODE_INDEX >= map.sinkNodeCount)
            return Corrupt("sink node reference");
        *node = &map.sinkNodes[ref - PATH_FIRST_SINK_NODE_INDEX];
    } else if (ref >= PATH_FIRST_Y_NODE_INDEX) {
        if (ref - PATH_FIRST_Y_NODE_INDEX >= map.yNodeCount)
            return Corrupt("Y node reference");
        *node = &map.yNodes[ref - PATH_FIRST_Y_NODE_INDEX];
    } else {
        if (ref >= map.xNodeCount)
            return Corrupt("X node reference");
        *node = &map.xNodes[ref];
    }
    return true;
}

bool CImport::PathMaps(const uint8_t** cursor, const uint8_t* end) {
    const uint8_t* data = nullptr;
    const uint8_t* dataEnd = nullptr;
    if (!Record(cursor, end, TAG_PATH_MAPS, &data, &dataEnd, "path maps record"))
        return false;
    uint32_t mapCount = 0;
    if (!MapChunkReadU32(&data, dataEnd, &mapCount))
        return Corrupt("map count");
    // Every map has its ten record heads, so the count is bounded by the
    // bytes before it is used to size anything.
    if (!mapCount || mapCount > PATH_MAX_MAPS ||
        (uint64_t)mapCount * MAP_RECORDS * MAP_CHUNK_HEAD_BYTES > (uint64_t)(dataEnd - data))
        return Corrupt("map count");
    m_data->map.SetCount(mapCount, mapCount);
    std::memset(m_data->map.Ptr(), 0, sizeof(PathMap) * mapCount);
    for (uint32_t i = 0; i < mapCount; ++i) {
        m_data->map[i].propIndex = -1;
        m_data->map[i].propLayer = -1;
    }
    for (uint32_t i = 0; i < mapCount; ++i) {
        if (!Map(i, &data, dataEnd))
            return false;
    }
    if (data != dataEnd)
        return Corrupt("path maps size");
    m_data->trapezoidTotal = m_trapezoidIds;
    m_pairs.Destroy();
    m_pairEntries.clear();
    return true;
}

bool CImport::Map(uint32_t index, const uint8_t** cursor, const uint8_t* end) {
    PathMap& map = m_data->map[index];
    const uint8_t* p = nullptr;
    if (!ArrayRecord(cursor, end, TAG_MAP_HEADER, 1, 32, &p, "map header"))
        return false;
    MapCounts c;
    c.startPoints = U32(p);
    c.vertices = U32(p + 4);
    c.trapezoids = U32(p + 8);
    c.xNodes = U32(p + 12);
    c.yNodes = U32(p + 16);
    c.sinkNodes = U32(p + 20);
    c.portals = U32(p + 24);
    c.trapezoidRefs = U32(p + 28);
    // The stored records of these counts must fit in what remains before
    // the block for them is allocated.
    const uint64_t stored = (uint64_t)c.startPoints * 8 + (uint64_t)c.vertices * 8 +
                            (uint64_t)c.trapezoids * STORED_TRAPEZOID_BYTES +
                            (uint64_t)c.xNodes * STORED_X_NODE_BYTES + (uint64_t)c.yNodes * STORED_Y_NODE_BYTES +
                            (uint64_t)c.sinkNodes * 4 + (uint64_t)c.trapezoidRefs * 4 +
                            (uint64_t)c.portals * STORED_PORTAL_BYTES;
    if (stored + (MAP_RECORDS - 1) * MAP_CHUNK_HEAD_BYTES > (uint64_t)(end - *cursor))
        return Corrupt("map counts");
    // Trapezoid ids and node ids run over all maps in 32 bits; node id 0 is
    // never used.
    if ((uint64_t)m_trapezoidIds + c.trapezoids > 0xFFFFFFFFu ||
        (uint64_t)m_nodeIds + c.xNodes + c.yNodes + c.sinkNodes >= 0xFFFFFFFFu)
        return Corrupt("map counts");
    // Portal indices are 16-bit with 0xFFFF for none; portal references are
    // 16-bit.
    if (c.portals > PATH_NO_PORTAL)
        return Corrupt("portal count");
    const MapLayout layout = Layout(c);
    if (layout.total > (uint64_t)(PTRDIFF_MAX / 2))
        return Corrupt("map storage size");
    uint8_t* block = static_cast<uint8_t*>(std::calloc(1, layout.total ? (size_t)layout.total : 1));
    if (!block)
        return Corrupt("map storage");
    map.storage = block;
    map.startPointCount = c.startPoints;
    map.startPoints = reinterpret_cast<PathStartPoint*>(block + layout.startPoints);
    map.trapezoidCount = c.trapezoids;
    map.trapezoids = reinterpret_cast<PathTrapezoid*>(block + layout.trapezoids);
    map.sinkNodeCount = c.sinkNodes;
    map.sinkNodes = reinterpret_cast<PathSinkNode*>(block + layout.sinkNodes);
    map.xNodeCount = c.xNodes;
    map.xNodes = reinterpret_cast<PathXNode*>(block + layout.xNodes);
    map.yNodeCount = c.yNodes;
    map.yNodes = reinterpret_cast<PathYNode*>(block + layout.yNodes);
    map.trapezoidRefCount = c.trapezoidRefs;
    map.trapezoidRefs = reinterpret_cast<PathTrapezoid**>(block + layout.trapezoidRefs);
    map.portalCount = c.portals;
    map.portals = reinterpret_cast<PathPortal*>(block + layout.portals);
    map.root = nullptr;

    // Start points and vertices.
    if (!ArrayRecord(cursor, end, TAG_MAP_START_POINTS, c.startPoints, 8, &p, "map start points"))
        return false;
    for (uint32_t i = 0; i < c.startPoints; ++i, p += 8)
        map.startPoints[i] = {F32(p), F32(p + 4)};
    if (!ArrayRecord(cursor, end, TAG_MAP_VERTICES, c.vertices, 8, &p, "map vertices"))
        return false;
    m_vertices.SetCount(c.vertices, c.vertices);
    for (uint32_t i = 0; i < c.vertices; ++i, p += 8)
        m_vertices[i] = {F32(p), F32(p + 4)};

    // Trapezoids.
    if (!ArrayRecord(cursor, end, TAG_MAP_TRAPEZOIDS, c.trapezoids, STORED_TRAPEZOID_BYTES, &p,
                     "map trapezoids"))
        return false;
    for (uint32_t i = 0; i < c.trapezoids; ++i, p += STORED_TRAPEZOID_BYTES) {
        PathTrapezoid& t = map.trapezoids[i];
        t.id = m_trapezoidIds++;
        PathTrapezoid** neighbours[4] = {&t.above[0], &t.above[1], &t.below[0], &t.below[1]};
        for (int n = 0; n < 4; ++n) {
            const uint32_t ref = U32(p + 4 * n);
            if (ref == 0xFFFFFFFF)
                *neighbours[n] = nullptr;
            else if (ref < c.trapezoids)
                *neighbours[n] = &map.trapezoids[ref];
            else
                return Corrupt("trapezoid neighbour index");
        }
        t.portalLeft = U16(p + 16);
        t.portalRight = U16(p + 18);
        if ((t.portalLeft != PATH_NO_PORTAL && t.portalLeft >= c.portals) ||
            (t.portalRight != PATH_NO_PORTAL && t.portalRight >= c.portals))
            return Corrupt("trapezoid portal index");
        t.top.y = F32(p + 20);
        t.bottom.y = F32(p + 24);
        t.top.xLeft = F32(p + 28);
        t.top.xRight = F32(p + 32);
        t.bottom.xLeft = F32(p + 36);
        t.bottom.xRight = F32(p + 40);
    }

    // The root: the first node of its kind.
    if (!ArrayRecord(cursor, end, TAG_MAP_ROOT, 1, 1, &p, "map root"))
        return false;
    switch (*p) {
    case PATH_X_NODE:
        map.root = c.xNodes ? &map.xNodes[0] : nullptr;
        break;
    case PATH_Y_NODE:
        map.root = c.yNodes ? &map.yNodes[0] : nullptr;
        break;
    case PATH_SINK_NODE:
        map.root = c.sinkNodes ? &map.sinkNodes[0] : nullptr;
        break;
    default:
        return Corrupt("root type");
    }

    // Query nodes: X, then Y, then sink nodes take the next ids.
    if (!ArrayRecord(cursor, end, TAG_MAP_X_NODES, c.xNodes, STORED_X_NODE_BYTES, &p, "map X nodes"))
        return false;
    for (uint32_t i = 0; i < c.xNodes; ++i, p += STORED_X_NODE_BYTES) {
        PathXNode& x = map.xNodes[i];
        x.type = PATH_X_NODE;
        x.id = ++m_nodeIds;
        const uint32_t first = U32(p), second = U32(p + 4);
        if (first >= c.vertices || second >= c.vertices)
            return Corrupt("X node vertex index");
        x.ax = m_vertices[first].x;
        x.ay = m_vertices[first].y;
        x.dx = m_vertices[second].x - x.ax;
        x.dy = m_vertices[second].y - x.ay;
        if (!NodeRef(map, U32(p + 8), &x.left) || !NodeRef(map, U32(p + 12), &x.right))
            return false;
    }
    if (!ArrayRecord(cursor, end, TAG_MAP_Y_NODES, c.yNodes, STORED_Y_NODE_BYTES, &p, "map Y nodes"))
        return false;
    for (uint32_t i = 0; i < c.yNodes; ++i, p += STORED_Y_NODE_BYTES) {
        PathYNode& y = map.yNodes[i];
        y.type = PATH_Y_NODE;
        y.id = ++m_nodeIds;
        const uint32_t vertex = U32(p);
        if (vertex >= c.vertices)
            return Corrupt("Y node vertex index");
        y.x = m_vertices[vertex].x;
        y.y = m_vertices[vertex].y;
        if (!NodeRef(map, U32(p + 4), &y.above) || !NodeRef(map, U32(p + 8), &y.below))
            return false;
    }
    if (!ArrayRecord(cursor, end, TAG_MAP_SINK_NODES, c.sinkNodes, 4, &p, "map sink nodes"))
        return false;
    for (uint32_t i = 0; i < c.sinkNodes; ++i, p += 4) {
        PathSinkNode& s = map.sinkNodes[i];
        s.type = PATH_SINK_NODE;
        s.id = ++m_nodeIds;
        const uint32_t trapezoid = U32(p);
        if (trapezoid >= c.trapezoids)
            return Corrupt("sink trapezoid index");
        s.trapezoid = &map.trapezoids[trapezoid];
    }

    // Trapezoid references, then the portals that own runs of them.
    if (!ArrayRecord(cursor, end, TAG_MAP_TRAPEZOID_REFS, c.trapezoidRefs, 4, &p, "map trapezoid references"))
        return false;
    for (uint32_t i = 0; i < c.trapezoidRefs; ++i, p += 4) {
        const uint32_t trapezoid = U32(p);
        if (trapezoid >= c.trapezoids)
            return Corrupt("trapezoid reference index");
        map.trapezoidRefs[i] = &map.trapezoids[trapezoid];
    }
    if (!ArrayRecord(cursor, end, TAG_MAP_PORTALS, c.portals, STORED_PORTAL_BYTES, &p, "map portals"))
        return false;
    // Kept until the pairing table is freed, also when a later check fails.
    m_pairEntries.emplace_back(c.portals ? new PairEntry[c.portals] : nullptr);
    PairEntry* entries = m_pairEntries.back().get();
    for (uint32_t i = 0; i < c.portals; ++i, p += STORED_PORTAL_BYTES) {
        PathPortal& portal = map.portals[i];
        const uint32_t count = U16(p), first = U16(p + 2), otherMap = U16(p + 4), key = U16(p + 6);
        if (first + count > c.trapezoidRefs)
            return Corrupt("portal trapezoid references");
        if (otherMap >= m_data->map.Count())
            return Corrupt("portal other map");
        portal.map = (uint16_t)index;
        portal.otherMap = (uint16_t)otherMap;
        portal.flags = p[8];
        portal.pair = nullptr;
        portal.trapezoidCount = count;
        portal.trapezoids = map.trapezoidRefs + first;
        PairEntry& entry = entries[i];
        entry.key = index << 16 | key;
        entry.portal = &portal;
        m_pairs.Add(&entry, entry.key);
        // The portal of the other map with the same key; a portal is never
        // its own pair.
        const uint32_t otherKey = otherMap << 16 | key;
        PairEntry* other = m_pairs.FindMatch(
            otherKey, [&](const PairEntry* e) { return e->key == otherKey && e->portal != &portal; });
        if (other) {
            if (other->portal->pair)
                return Corrupt("portal pair");
            other->portal->pair = &portal;
            portal.pair = other->portal;
        }
    }
    m_vertices.SetAlloc(0, 0);
    return true;
}

bool CImport::PropList(const uint8_t** cursor, const uint8_t* end) {
    const uint8_t* p = nullptr;
    const uint8_t* dataEnd = nullptr;
    if (!Record(cursor, end, TAG_PROP_LIST, &p, &dataEnd, "prop list record"))
        return false;
    uint16_t propCount = 0;
    if (!MapChunkReadU16(&p, dataEnd, &propCount) || (uint32_t)(dataEnd - p) != propCount * 2u)
        return Corrupt("prop list size");
    if (propCount > m_data->map.Count())
        return Corrupt("prop count <= map count");
    TArray<PathMap>& maps = m_data->map;
    maps[0].propIndex = -1;
    maps[0].propLayer = -1;
    if (propCount > 1)
        m_data->mapKeyEntries.reset(new PathMapKeyEntry[propCount - 1]);
    for (uint32_t i = 1; i < propCount; ++i) {
        const uint16_t prop = U16(p + 2 * i);
        maps[i].propIndex = prop;
        maps[i].propLayer = (i == 1 || prop != U16(p + 2 * (i - 1))) ? 0 : maps[i - 1].propLayer + 1;
        PathMapKeyEntry& entry = m_data->mapKeyEntries[i - 1];
        entry.key = (uint32_t)maps[i].propIndex << 16 | (uint32_t)maps[i].propLayer;
        entry.mapIndex = i;
        m_data->mapKeys.Add(&entry, entry.key);
    }
    return true;
}

bool CImport::Obstacles(const uint8_t** cursor, const uint8_t* end) {
    const uint8_t* p = nullptr;
    const uint8_t* dataEnd = nullptr;
    if (!Record(cursor, end, TAG_OBSTACLES, &p, &dataEnd, "obstacle grid record"))
        return false;
    if (dataEnd - p < 6)
        return Corrupt("obstacle grid size");
    const uint32_t width = U16(p), height = U16(p + 2), circleCount = U16(p + 4);
    p += 6;
    const uint64_t cells = (uint64_t)width * height;
    if ((uint64_t)(dataEnd - p) != cells * 3 + (uint64_t)circleCount * 12)
        return Corrupt("obstacle grid size");
    m_data->obstacleWidth = width;
    m_data->obstacleHeight = height;
    m_data->obstacleCircles.SetCount(circleCount, circleCount);
    const uint8_t* circles = p + cells * 3;
    for (uint32_t i = 0; i < circleCount; ++i, circles += 12)
        m_data->obstacleCircles[i] = {F32(circles), F32(circles + 4), F32(circles + 8)};
    m_data->obstacleCells.SetCount((unsigned)cells, (unsigned)cells);
    for (uint32_t i = 0; i < cells; ++i, p += 3) {
        const uint32_t count = p[0], first = U16(p + 1);
        if (first + count > circleCount)
            return Corrupt("obstacle cell circles");
        m_data->obstacleCells[i] = {count, m_data->obstacleCircles.Ptr() + first};
    }
    return true;
}

bool CImport::Checksum(const uint8_t** cursor, const uint8_t* end) {
    const uint8_t* p = nullptr;
    if (!ArrayRecord(cursor, end, TAG_CHECKSUM, 1, 5, &p, "checksum record"))
        return false;
    if (p[4])
        m_data->inconsistent = 1;
    return true;
}

}  // namespace

PathState* PathImportData(const uint32_t guid[4], const void* bloatData, uint32_t bloatDataLength,
                          MapProgress* progress) {
    ASSERT_TEXT(guid, "guid");
    ASSERT_TEXT(bloatData || !bloatDataLength, "bloatData || !bloatDataLength");
    PathState* path = IPathNewState(guid);
    const uint8_t* cursor = static_cast<const uint8_t*>(bloatData);
    const uint8_t* end = cursor + bloatDataLength;
    bool ok;
    {
        CImport import(path);
        // Each step under its share of the progress, in the stored order.
        struct Step {
            float cost;
            bool (CImport::*read)(const uint8_t**, const uint8_t*);
        };
        ok = cursor != nullptr;
        const uint8_t* skipData = nullptr;
        const uint8_t* skipEnd = nullptr;
        const Step steps[] = {{0.0f, &CImport::Header},   {0.0f, nullptr},          {0.9f, &CImport::PathMaps},
                              {0.1f, &CImport::PropList}, {0.0f, &CImport::Obstacles}, {0.0f, &CImport::Checksum}};
        for (const Step& step : steps) {
            if (!ok)
                break;
            if (progress)
                MapProgressPush(progress, step.cost);
            // Tag 7 (start points) is skipped whatever it holds.
            ok = step.read ? (import.*step.read)(&cursor, end)
                           : Record(&cursor, end, TAG_START_POINTS, &skipData, &skipEnd, "start points record");
            if (progress)
                MapProgressPop(progress);
        }
        if (ok) {
            if (progress)
                MapProgressPush(progress, 0.0f);
            ok = Record(&cursor, end, TAG_END, &skipData, &skipEnd, "end record");
            if (progress)
                MapProgressPop(progress);
        }
    }
    if (!ok) {
        PathDestroy(path);
        return nullptr;
    }
    IPathSizeScratch(path);
    return path;
}
