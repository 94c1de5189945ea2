// Zone polygons: the zone store, one BSP tree per zone built from its
// edges, the coverage rasters and the zone partition.
//
// Polygons keep their stored winding: the inside lies where the side value
// (p - a) x d of every edge (start a, direction d) is positive. A BSP leaf
// on the front of its node is inside, one on the back outside.
#include <cmath>
#include <cstring>
#include <utility>

#include "base/os/oserr.h"
#include "base/rtl/math.h"
#include "base/rtl/random.h"
#include "engine/map/zones/zones_int.h"

namespace {

// A start point and a direction that is not normalized: the end is (x + dx, y + dy), so a cut at t
// simply scales the direction.
struct ZonePolySegment {
    float x, y, dx, dy;
};

// A piece of a segment that still has to be walked down the tree from the given node; both
// inserting and testing segments keep a stack of these.
struct WorkItem {
    int32_t node;
    ZonePolySegment segment;
};

// For a node at the origin with direction (0, 1), the point (1, 0) gives 1 and lies in front,
// while (-1, 0) gives -1 and lies behind. The value grows with the length of the direction, so
// only its sign and ratios between values of one node mean anything.
float Side(const ZoneBspNode& node, float px, float py) {
    return (px - node.x) * node.dy - (py - node.y) * node.dx;
}

int32_t AddNode(Zones* zones, const ZonePolySegment& s) {
    ZoneBspNode node = {s.x, s.y, s.dx, s.dy, -1, -1};
    return (int32_t)zones->nodes.Add(node);
}

// A piece of a split segment goes to one child: a new node when the child is
// a leaf, else on the stack to walk on.
void ZonePolyPlace(Zones* zones, int32_t parent, bool front, const ZonePolySegment& piece,
           std::vector<WorkItem>* stack) {
    // The parent is reached by index each time and its link is written after AddNode, so nothing
    // here relies on the node array staying in place while it grows.
    const int32_t child = front ? zones->nodes[parent].front : zones->nodes[parent].back;
    if (child != -1) {
        stack->push_back({child, piece});
        return;
    }
    const int32_t added = AddNode(zones, piece);
    if (front)
        zones->nodes[parent].front = added;
    else
        zones->nodes[parent].back = added;
}

// Walks the segment down from root until each piece hangs as a new node in an empty child link.
// Where a node's line cuts it, both pieces go on separately, so one edge can add several nodes.
void ZonePolyInsert(Zones* zones, int32_t root, const ZonePolySegment& segment) {
    std::vector<WorkItem> stack;
    stack.push_back({root, segment});
    while (!stack.empty()) {
        WorkItem item = stack.back();
        stack.pop_back();
        int32_t n = item.node;
        const ZonePolySegment s = item.segment;
        for (;;) {
            // A copy, not a reference, because the loop adds nodes to the same array.
            const ZoneBspNode node = zones->nodes[n];
            float t, u;
            // u is not looked at, so the node counts as an endless line, not just its edge. The
            // margins on t keep a segment that merely touches the line at an end, as neighbouring
            // edges do at their shared vertex, from being split into a sliver.
            if (MathIntersectLines2({s.x, s.y}, {s.dx, s.dy}, {node.x, node.y}, {node.dx, node.dy}, &t, &u) &&
                t > 0.0001f && t < 0.9999f) {
                const ZonePolySegment start = {s.x, s.y, t * s.dx, t * s.dy};
                const ZonePolySegment end = {s.x + t * s.dx, s.y + t * s.dy, (1 - t) * s.dx, (1 - t) * s.dy};
                // Take a segment from (-1, 0) with direction (4, 0) and a node line through the
                // origin along (0, 1): t is 0.25, the start has side -1, so the first quarter goes
                // to the back and the rest to the front.
                const bool startBack = Side(node, s.x, s.y) < 0;
                ZonePolyPlace(zones, n, false, startBack ? start : end, &stack);
                ZonePolyPlace(zones, n, true, startBack ? end : start, &stack);
                break;
            }
            // The midpoint decides, as an end may lie on the line itself and give a side near 0. A
            // segment lying along the line gives 0 and goes to the back.
            const float side = Side(node, s.x + s.dx * 0.5f, s.y + s.dy * 0.5f);
            const bool front = side > 0;
            const int32_t child = front ? node.front : node.back;
            if (child == -1) {
                const int32_t added = AddNode(zones, s);
                if (front)
                    zones->nodes[n].front = added;
                else
                    zones->nodes[n].back = added;
                break;
            }
            n = child;
        }
    }
}

// Needs the zone's vertices in the shared array already, and leaves the tree's root index in the
// zone. The fixed seed makes the same vertices give the same tree each time. The edge from the
// last vertex to the first stays out of the shuffle and is inserted last: 4 vertices give 3
// shuffled edges and the closing one.
void BspBuild(Zones* zones, Zone* zone) {
    const uint32_t v = zone->vertexCount;
    ASSERT_TEXT(v > 2, "vertexCount > 2");
    const ZoneVertex* p = zones->vertices.Ptr() + zone->firstVertex;
    std::vector<ZonePolySegment> edges(v - 1);
    for (uint32_t i = 0; i + 1 < v; ++i)
        edges[i] = {p[i].x, p[i].y, p[i + 1].x - p[i].x, p[i + 1].y - p[i].y};
    const ZonePolySegment closing = {p[v - 1].x, p[v - 1].y, p[0].x - p[v - 1].x, p[0].y - p[v - 1].y};
    CRandom random;
    random.Seed(0);
    for (uint32_t i = 0; i + 1 < v; ++i) {
        const uint32_t j = random.Next() % (v - 1);
        std::swap(edges[j], edges[i]);
    }
    zone->bspRoot = AddNode(zones, edges[0]);
    for (uint32_t i = 1; i + 1 < v; ++i)
        ZonePolyInsert(zones, zone->bspRoot, edges[i]);
    ZonePolyInsert(zones, zone->bspRoot, closing);
}

// Cells take two bits, four to a byte, the leftmost in the high bits: column 5 is in byte 1,
// shifted down by 4. Nothing is checked here, so x and y must lie within the zone's coverage
// rectangle.
uint8_t CoverageCell(const Zones* zones, const Zone* zone, int32_t x, int32_t y) {
    const uint32_t rowBytes = (uint32_t)(zone->coverage[2] - zone->coverage[0]) / 4;
    const uint32_t column = (uint32_t)(x - zone->coverage[0]);
    const size_t at = zone->coverageOffset + (size_t)(uint32_t)(y - zone->coverage[1]) * rowBytes + column / 4;
    return (uint8_t)((zones->coverage[(unsigned)at] >> (6 - 2 * (column % 4))) & 3);
}

uint8_t RasterCell(const Zones* zones, const Zone* zone, int32_t x, int32_t y) {
    const float cx = (float)x * ZONE_COVERAGE_CELL, cy = (float)y * ZONE_COVERAGE_CELL;
    const float c = ZONE_COVERAGE_CELL;
    const ZonePolySegment sides[4] = {{cx, cy, c, 0}, {cx, cy + c, c, 0}, {cx, cy + c, 0, -c}, {cx + c, cy + c, 0, -c}};
    bool allSidesInside = true;
    for (const ZonePolySegment& s : sides) {
        bool some, all;
        ZoneBspSegmentTest(zones, zone, s.x, s.y, s.dx, s.dy, &some, &all);
        // A side partly in and partly out means the outline crosses this cell. Past this test a
        // side is either wholly inside or wholly outside.
        if (some && !all)
            return ZONE_COVER_BOUNDARY;
        allSidesInside = allSidesInside && all;
    }
    if (allSidesInside)
        return ZONE_COVER_INSIDE;
    return ZoneBspPointInside(zones, zone, cx, cy) ? ZONE_COVER_BOUNDARY : ZONE_COVER_OUTSIDE;
}

// Appends the zone's raster to the shared coverage bytes. The BSP tree must be built first, since
// RasterCell classifies cells by walking it.
void Rasterize(Zones* zones, Zone* zone) {
    const ZoneVertex* p = zones->vertices.Ptr() + zone->firstVertex;
    float minX = p[0].x, minY = p[0].y, maxX = p[0].x, maxY = p[0].y;
    for (uint32_t i = 1; i < zone->vertexCount; ++i) {
        minX = p[i].x < minX ? p[i].x : minX;
        minY = p[i].y < minY ? p[i].y : minY;
        maxX = p[i].x > maxX ? p[i].x : maxX;
        maxY = p[i].y > maxY ? p[i].y : maxY;
    }
    // The negated comparisons also catch NaN, which fails every ordered comparison, and replace it
    // with the map's edge.
    if (!(minX >= zones->rect[0]))
        minX = zones->rect[0];
    if (!(minY >= zones->rect[1]))
        minY = zones->rect[1];
    if (!(maxX <= zones->rect[2]))
        maxX = zones->rect[2];
    if (!(maxY <= zones->rect[3]))
        maxY = zones->rect[3];
    zone->coverageOffset = zones->coverage.Count();
    if (!(minX <= maxX && minY <= maxY)) {
        // Wholly outside the map: no cells.
        for (int32_t& v : zone->coverage)
            v = 0;
        return;
    }
    const int32_t x0 = (int32_t)std::floor(minX / ZONE_COVERAGE_CELL);
    const int32_t y0 = (int32_t)std::floor(minY / ZONE_COVERAGE_CELL);
    int32_t x1 = (int32_t)std::ceil(maxX / ZONE_COVERAGE_CELL);
    const int32_t y1 = (int32_t)std::ceil(maxY / ZONE_COVERAGE_CELL);
    // The width is rounded up to a multiple of 4 so that each row starts on a byte. From x0 = 3
    // and x1 = 9 the width 6 becomes 8 and x1 becomes 11.
    x1 = x0 + 4 * ((x1 - x0 + 3) / 4);
    zone->coverage[0] = x0;
    zone->coverage[1] = y0;
    zone->coverage[2] = x1;
    zone->coverage[3] = y1;
    const uint32_t bytes = (uint32_t)(x1 - x0) / 4 * (uint32_t)(y1 - y0);
    const unsigned first = zones->coverage.Count();
    zones->coverage.SetCount(first + bytes, first + bytes);
    // The cells are merged in with OR below, so the new bytes must start at zero.
    zones->coverage.Zero(first, bytes);
    uint8_t* raster = zones->coverage.Ptr() + first;
    const uint32_t rowBytes = (uint32_t)(x1 - x0) / 4;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t column = (uint32_t)(x - x0);
            const uint8_t value = RasterCell(zones, zone, x, y);
            raster[(uint32_t)(y - y0) * rowBytes + column / 4] |= (uint8_t)(value << (6 - 2 * (column % 4)));
        }
}

}  // namespace

// The vertices are copied, and the zone is owned by the list until ZoneListReleaseAll deletes it.
// A defId of 0 means no definition; otherwise a reference is taken that the release gives back.
// The coverage rectangle is read only when a stored offset is passed. Entering the zone in the
// partition is a separate call, ZoneInsertPartition.
Zone* ZoneCreate(Zones* zones, uint32_t defId, uint32_t vertexCount, const ZoneVertex* vertices,
                 uint32_t seed, float altitude, uint32_t coverageOffset, const int32_t coverage[4]) {
    ASSERT(zones && vertices);
    ASSERT_TEXT(vertexCount > 2, "vertexCount > 2");
    Zone* zone = new Zone();
    zone->def = nullptr;
    if (defId) {
        zone->def = ZoneDefFind(zones, defId);
        ASSERT_TEXT(zone->def, "zone->def");
        ZoneDefAddRef(zone->def);
    }
    zone->defId = defId;
    zone->seed = seed;
    zone->altitude = altitude;
    zone->bspRoot = -1;
    zone->queryStamp = 0;
    zone->vertexCount = vertexCount;
    zone->firstVertex = zones->vertices.Count();
    zones->vertices.SetCount(zone->firstVertex + vertexCount, zone->firstVertex + vertexCount);
    std::memcpy(zones->vertices.Ptr() + zone->firstVertex, vertices, vertexCount * sizeof(ZoneVertex));
    // The tree is built from the copied vertices and the raster from the tree, so these steps
    // cannot change places.
    BspBuild(zones, zone);
    if (coverageOffset == ZONE_COVERAGE_COMPUTE) {
        Rasterize(zones, zone);
    } else {
        zone->coverageOffset = coverageOffset;
        for (int i = 0; i < 4; ++i)
            zone->coverage[i] = coverage[i];
    }
    zones->zones.push_back(zone);
    return zone;
}

// Enters the zone under the bounding box of its vertices; ZoneQueryCell therefore returns
// candidates whose box is near the cell, not proven overlaps.
void ZoneInsertPartition(Zones* zones, Zone* zone) {
    if (!zones->hasPartition)
        return;
    const ZoneVertex* p = zones->vertices.Ptr() + zone->firstVertex;
    MathRect rect = {p[0].x, p[0].y, p[0].x, p[0].y};
    for (uint32_t i = 1; i < zone->vertexCount; ++i) {
        rect.x0 = p[i].x < rect.x0 ? p[i].x : rect.x0;
        rect.y0 = p[i].y < rect.y0 ? p[i].y : rect.y0;
        rect.x1 = p[i].x > rect.x1 ? p[i].x : rect.x1;
        rect.y1 = p[i].y > rect.y1 ? p[i].y : rect.y1;
    }
    PartitionInsertRect(&zones->partition, zone, rect);
}

// Follows a single path to a leaf. A point exactly on a node's line goes to the back, so one on a
// leaf edge counts as outside. The zone must have its tree, as the root is not checked for -1.
bool ZoneBspPointInside(const Zones* zones, const Zone* zone, float px, float py) {
    int32_t n = zone->bspRoot;
    for (;;) {
        const ZoneBspNode& node = zones->nodes[(unsigned)n];
        if (Side(node, px, py) <= 0) {
            if (node.back == -1)
                return false;
            n = node.back;
        } else {
            if (node.front == -1)
                return true;
            n = node.front;
        }
    }
}

// True when no walked branch finds the circle reaching outside. A line nearer than the radius
// sends the walk down both sides; a line farther away leaves the circle on one side, so the
// centre's side is enough.
bool ZoneInsideRadius(const Zones* zones, const Zone* zone, float px, float py, float radius) {
    std::vector<int32_t> stack;
    stack.push_back(zone->bspRoot);
    const float r2 = radius * radius;
    while (!stack.empty()) {
        int32_t n = stack.back();
        stack.pop_back();
        for (;;) {
            const ZoneBspNode& node = zones->nodes[(unsigned)n];
            float recip = node.dx * node.dx + node.dy * node.dy;
            MathFastRecip(&recip);
            // u is the foot of the perpendicular along the node's direction, and (ox, oy) the
            // offset from it. For a node at (0, 0) with direction (0, 10) and the point (3, 4), u
            // is 0.4 and the squared distance 9, so radius 4 reaches the line and radius 3 does
            // not.
            const float u = ((py - node.y) * node.dy + (px - node.x) * node.dx) * recip;
            const float ox = px - node.x - node.dx * u;
            const float oy = py - node.y - node.dy * u;
            if (r2 > ox * ox + oy * oy) {
                if (node.front == -1 || node.back == -1)
                    return false;
                stack.push_back(node.front);
                stack.push_back(node.back);
                break;
            }
            if (Side(node, px, py) <= 0) {
                if (node.back == -1)
                    return false;
                n = node.back;
            } else {
                // This branch ends inside, but pieces still on the stack can yet fail the test.
                if (node.front == -1)
                    break;
                n = node.front;
            }
        }
    }
    return true;
}

// Splits the segment along the tree: a piece ending in a back leaf clears all, one ending in a
// front leaf sets some. Each piece does one or the other, so all without some cannot come out.
void ZoneBspSegmentTest(const Zones* zones, const Zone* zone, float px, float py, float dx, float dy,
                        bool* someInside, bool* allInside) {
    bool some = false, all = true;
    std::vector<WorkItem> stack;
    stack.push_back({zone->bspRoot, {px, py, dx, dy}});
    while (!stack.empty()) {
        const WorkItem item = stack.back();
        stack.pop_back();
        int32_t n = item.node;
        const ZonePolySegment s = item.segment;
        for (;;) {
            const ZoneBspNode& node = zones->nodes[(unsigned)n];
            const float a = Side(node, s.x, s.y);
            const float b = Side(node, s.x + s.dx, s.y + s.dy);
            if ((a < 0 && b > 0) || (a > 0 && b < 0)) {
                // Side values change linearly along the segment, so a = -1 and b = 3 give t = -1 /
                // -4 = 0.25, the point where the value is 0.
                const float t = a / (a - b);
                const ZonePolySegment start = {s.x, s.y, t * s.dx, t * s.dy};
                const ZonePolySegment end = {s.x + t * s.dx, s.y + t * s.dy, (1 - t) * s.dx, (1 - t) * s.dy};
                const ZonePolySegment& backPiece = a < 0 ? start : end;
                const ZonePolySegment& frontPiece = a < 0 ? end : start;
                if (node.back == -1)
                    all = false;
                else
                    stack.push_back({node.back, backPiece});
                if (node.front == -1)
                    some = true;
                else
                    stack.push_back({node.front, frontPiece});
                break;
            }
            if (a <= 0) {
                if (node.back == -1) {
                    all = false;
                    break;
                }
                n = node.back;
            } else {
                if (node.front == -1) {
                    some = true;
                    break;
                }
                n = node.front;
            }
        }
    }
    *someInside = some;
    *allInside = all;
}

// Reduces the coverage cells under one level cell to a single answer. One boundary cell settles it
// at once.
uint8_t ZoneCoverageTest(const Zones* zones, const Zone* zone, uint32_t level, int32_t cx, int32_t cy) {
    ASSERT(level < ZONE_LEVEL_COUNT);
    int64_t ex0, ey0, span;
    if (level >= 1) {
        // A level 1 cell matches one coverage cell, and the span doubles with each level: cell 5
        // of level 3 covers 20 to 24. The 64-bit type keeps the product from overflowing.
        span = (int64_t)1 << (level - 1);
        ex0 = (int64_t)cx * span;
        ey0 = (int64_t)cy * span;
    } else {
        // Two level 0 cells share a coverage cell along each axis, so cells 6 and 7 both read cell
        // 3.
        span = 1;
        ex0 = cx / 2;
        ey0 = cy / 2;
    }
    const int64_t ix0 = ex0 > zone->coverage[0] ? ex0 : zone->coverage[0];
    const int64_t iy0 = ey0 > zone->coverage[1] ? ey0 : zone->coverage[1];
    const int64_t ix1 = ex0 + span < zone->coverage[2] ? ex0 + span : zone->coverage[2];
    const int64_t iy1 = ey0 + span < zone->coverage[3] ? ey0 + span : zone->coverage[3];
    if (ix0 >= ix1 || iy0 >= iy1)
        return ZONE_COVER_OUTSIDE;
    bool inside = false;
    for (int64_t y = iy0; y < iy1; ++y)
        for (int64_t x = ix0; x < ix1; ++x) {
            const uint8_t value = CoverageCell(zones, zone, (int32_t)x, (int32_t)y);
            if (value == ZONE_COVER_BOUNDARY)
                return ZONE_COVER_BOUNDARY;
            inside = inside || value == ZONE_COVER_INSIDE;
        }
    if (!inside)
        return ZONE_COVER_OUTSIDE;
    // The part beyond the raster counts as outside, so a cell that would be inside but is cut by
    // the raster's edge is a boundary.
    if (ix1 - ix0 < span || iy1 - iy0 < span)
        return ZONE_COVER_BOUNDARY;
    return ZONE_COVER_INSIDE;
}

// Checks that the rectangle is not inverted, has whole bytes per row and ends within the stored
// bytes. Width 8, height 5 and offset 10 need 20 bytes. The 64-bit sums cannot wrap, and an empty
// rectangle passes if its offset is in range.
bool ZoneCoverageValid(const Zones* zones, const Zone* zone) {
    const int64_t width = (int64_t)zone->coverage[2] - zone->coverage[0];
    const int64_t height = (int64_t)zone->coverage[3] - zone->coverage[1];
    if (width < 0 || height < 0 || width % 4)
        return false;
    return (uint64_t)zone->coverageOffset + (uint64_t)(width / 4) * (uint64_t)height <= zones->coverage.Count();
}

// Replaces the whole store, so it must come before rasters are computed and appended; zones keep
// plain offsets into it. With 0 bytes, data may be null.
void ZoneCoverageSet(Zones* zones, unsigned bytes, const uint8_t* data) {
    zones->coverage.SetAlloc(bytes, bytes);
    if (bytes)
        std::memcpy(zones->coverage.Ptr(), data, bytes);
}

void ZoneListCompact(Zones* zones) {
    zones->nodes.SetAlloc(zones->nodes.Count(), zones->nodes.Count());
    zones->coverage.SetAlloc(zones->coverage.Count(), zones->coverage.Count());
    zones->vertices.SetAlloc(zones->vertices.Count(), zones->vertices.Count());
}

// The zone leaves the partition before it is deleted, as the partition's tags point to it. Nodes,
// vertices and coverage bytes stay in their arrays.
void ZoneListReleaseAll(Zones* zones) {
    for (Zone* zone : zones->zones) {
        if (zone->def)
            ZoneDefRelease(zone->def);
        if (zones->hasPartition)
            PartitionRemove(&zones->partition, zone);
        delete zone;
    }
    zones->zones.clear();
}

// Appends to out without clearing it, and adds nothing for a cell outside the partition.
void ZoneQueryCell(Zones* zones, uint32_t level, int32_t cx, int32_t cy, std::vector<Zone*>* out) {
    ASSERT(level < ZONE_LEVEL_COUNT && out);
    if (!zones->hasPartition)
        return;
    const float size = ZoneLevelCellSize(level);
    const int64_t originX = std::lround(zones->rect[0] / size);
    const int64_t endY = std::lround(zones->rect[3] / size);
    // Partition rows count down from the map's upper y edge while cy counts up: with endY 64, cell
    // 63 is row 0.
    const int64_t dx = (int64_t)cx - originX, dy = endY - cy - 1;
    if (dx < 0 || dy < 0)
        return;
    // A partition cell is 16 level 0 cells wide, or 4 at level 2, where dx 9 falls in column 2.
    // The shift needs a level of at most 4.
    const int64_t column = dx >> (4 - level), row = dy >> (4 - level);
    if (column >= zones->partition.m_dims[0] || row >= zones->partition.m_dims[1])
        return;
    const PartitionCellRect cell = {(uint32_t)column, (uint32_t)row, (uint32_t)column + 1, (uint32_t)row + 1};
    const uint32_t found = PartitionQueryRect(&zones->partition, cell);
    // A zone can have tags in several partition cells; the fresh stamp marks those already added,
    // so each appears once per query without clearing marks between queries.
    const uint32_t stamp = ++zones->queryStamp;
    for (uint32_t i = 0; i < found; ++i) {
        const IPartition::Cell* c = zones->partition.m_results[i];
        for (IPartition::Tag* tag = c->tags.Head(); tag; tag = c->tags.Next(tag)) {
            Zone* zone = static_cast<Zone*>(tag->item);
            if (zone->queryStamp == stamp)
                continue;
            zone->queryStamp = stamp;
            out->push_back(zone);
        }
    }
}
