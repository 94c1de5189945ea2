// The path-map builder: the split tree's answers, the decomposition of
// closed rooms against shoelace areas, flat removal, pruning, portal
// pairing, the writer's records, and generated maps (rooms, slanted walls,
// a bridge deck over a pit joined by portals) built, written and imported
// again, checked point by point against the builder's own locator.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/map/mapchunk.h"
#include "engine/map/path/pathbuild_int.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/path/pathtest.h"
#include "testsupport/logcapture.h"

using namespace pathbuild;

namespace {

using PathbuildBytes = std::vector<uint8_t>;
using Poly = std::vector<std::pair<double, double>>;

// Puts the upper end first, as PathSegment requires: greater y, or on equal y the greater x.
// Seg(0, 0, 10, 10) therefore starts at (10, 10), ends at (0, 0) and has the vector (-10, -10).
// Split positions expected in the tests count from that upper end, whatever order the arguments
// had.
PathSegment Seg(double x0, double y0, double x1, double y1, uint16_t portal = NO_PORTAL) {
    PathSegment s;
    if (y1 > y0 || (y1 == y0 && x1 > x0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    s.startX = x0;
    s.startY = y0;
    s.endX = x1;
    s.endY = y1;
    s.vectorX = x1 - x0;
    s.vectorY = y1 - y0;
    // The map is fixed to 0 here; inputs for another map have to overwrite it on each segment, as
    // PortalRoom and Generate do.
    s.map = 0;
    s.portal = portal;
    return s;
}

// Joins each point to the next and, through the modulo, the last to the first, so n points give n
// segments. The winding of the polygon is lost because Seg reorders the ends of each side.
void AddLoop(std::vector<PathSegment>* segs, const Poly& p) {
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        segs->push_back(Seg(a.first, a.second, b.first, b.second));
    }
}

// Sums the cross products of neighbouring corners. The absolute value makes either winding valid,
// but the outline must not cross itself. The L-shaped room below, for instance, gives 300 * 100 +
// 100 * 200 = 50000.
double Shoelace(const Poly& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& u = p[i];
        const auto& v = p[(i + 1) % p.size()];
        a += u.first * v.second - v.first * u.second;
    }
    return std::fabs(a) / 2;
}

// ---------------------------------------------------------------------------
// A reader of one built map's ten records, written from the record layout.

struct RTrap {
    // Links are indices into the trapezoid record, unlike the builder's pointers. The fields stand
    // in the order in which ReadMap takes them from the record.
    uint32_t above[2], below[2];
    // 0xFFFF means that the side has no portal; other values index the portal record.
    uint16_t portalLeft, portalRight;
    float topY, bottomY, topLeft, topRight, bottomLeft, bottomRight;
};
// count and first select a run in the reference list: entries first to first + count - 1 of
// RMap::refs, each of which is an index into traps.
struct RPortal {
    uint16_t count, first, otherMap, key;
    uint8_t flags;
};
struct RMap {
    // Filled from record 0 and used to size the other records. By index: 0 starts, 1 vertices, 2
    // trapezoids, 3 X nodes, 4 Y nodes, 5 sinks, 6 portals, 7 portal references.
    uint32_t counts[8];
    std::vector<std::pair<float, float>> starts, vertices;
    std::vector<RTrap> traps;
    uint8_t rootType;
    std::vector<std::array<uint32_t, 4>> xNodes;
    std::vector<std::array<uint32_t, 3>> yNodes;
    std::vector<uint32_t> sinks, refs;
    std::vector<RPortal> portals;
    // Byte sizes indexed by record tag; the highest tag is 11, hence twelve entries. Tags that the
    // map does not use stay 0.
    uint32_t recordSize[12];
};

// Reads one value in the host's byte order and advances the offset. memcpy is needed because the
// records are packed and a value may lie at an unaligned address. A read past the end throws,
// which fails the running test instead of returning garbage.
template <class T>
T Get(const PathbuildBytes& b, size_t* at) {
    T v;
    if (*at + sizeof(T) > b.size())
        throw std::runtime_error("short");
    std::memcpy(&v, b.data() + *at, sizeof(T));
    *at += sizeof(T);
    return v;
}

// Parses one map starting at *at and leaves *at behind its last record, so it needs the ten
// records complete and in the fixed order. A wrong tag, a short buffer or a size that does not
// match the contents throws.
RMap ReadMap(const PathbuildBytes& b, size_t* at) {
    RMap m{};
    // Record 0 has to come first since its counts drive the loops of the others. Note that the
    // portal references (10) precede the portals (9) that index them.
    const uint8_t order[10] = {0, 11, 1, 2, 3, 4, 5, 6, 10, 9};
    for (uint8_t tag : order) {
        if (Get<uint8_t>(b, at) != tag)
            throw std::runtime_error("tag");
        const uint32_t size = Get<uint32_t>(b, at);
        m.recordSize[tag] = size;
        const size_t end = *at + size;
        switch (tag) {
        case 0:
            for (uint32_t& c : m.counts)
                c = Get<uint32_t>(b, at);
            break;
        case 11:
        case 1:
            // The two records share a layout of float pairs; only the count and the target list
            // differ.
            for (uint32_t i = 0; i < m.counts[tag == 11 ? 0 : 1]; ++i) {
                const float x = Get<float>(b, at);
                (tag == 11 ? m.starts : m.vertices).push_back({x, Get<float>(b, at)});
            }
            break;
        case 2:
            for (uint32_t i = 0; i < m.counts[2]; ++i) {
                RTrap t;
                t.above[0] = Get<uint32_t>(b, at);
                t.above[1] = Get<uint32_t>(b, at);
                t.below[0] = Get<uint32_t>(b, at);
                t.below[1] = Get<uint32_t>(b, at);
                t.portalLeft = Get<uint16_t>(b, at);
                t.portalRight = Get<uint16_t>(b, at);
                t.topY = Get<float>(b, at);
                t.bottomY = Get<float>(b, at);
                t.topLeft = Get<float>(b, at);
                t.topRight = Get<float>(b, at);
                t.bottomLeft = Get<float>(b, at);
                t.bottomRight = Get<float>(b, at);
                m.traps.push_back(t);
            }
            break;
        case 3:
            m.rootType = Get<uint8_t>(b, at);
            break;
        case 4:
            // The reads stand in a braced list, which C++ evaluates from left to right. Passed as
            // ordinary function arguments they could run in any order and mix up the fields.
            for (uint32_t i = 0; i < m.counts[3]; ++i)
                m.xNodes.push_back({Get<uint32_t>(b, at), Get<uint32_t>(b, at), Get<uint32_t>(b, at),
                                    Get<uint32_t>(b, at)});
            break;
        case 5:
            for (uint32_t i = 0; i < m.counts[4]; ++i)
                m.yNodes.push_back({Get<uint32_t>(b, at), Get<uint32_t>(b, at), Get<uint32_t>(b, at)});
            break;
        case 6:
            for (uint32_t i = 0; i < m.counts[5]; ++i)
                m.sinks.push_back(Get<uint32_t>(b, at));
            break;
        case 10:
            for (uint32_t i = 0; i < m.counts[7]; ++i)
                m.refs.push_back(Get<uint32_t>(b, at));
            break;
        case 9:
            for (uint32_t i = 0; i < m.counts[6]; ++i) {
                RPortal p;
                p.count = Get<uint16_t>(b, at);
                p.first = Get<uint16_t>(b, at);
                p.otherMap = Get<uint16_t>(b, at);
                p.key = Get<uint16_t>(b, at);
                p.flags = Get<uint8_t>(b, at);
                m.portals.push_back(p);
            }
            break;
        }
        // Each case must use up exactly the bytes its record announced; this catches a count and a
        // size that disagree, as well as a field added on only one side.
        if (*at != end)
            throw std::runtime_error("record size");
    }
    return m;
}

// For buffers that hold a single map: bytes left over after the tenth record are a test failure.
RMap ReadOnly(const PathbuildBytes& b) {
    size_t at = 0;
    RMap m = ReadMap(b, &at);
    EXPECT_EQ(at, b.size());
    return m;
}

// Height times the mean of the top and bottom widths: a top of 100, a bottom of 50 and a height of
// 10 give 10 * 150 / 2 = 750. A flat trapezoid adds 0.
double Area(const RTrap& t) {
    return (t.topY - t.bottomY) * ((t.topRight - t.topLeft) + (t.bottomRight - t.bottomLeft)) / 2;
}

PathbuildBytes PathbuildToBytes(const TArray<uint8_t>& a) {
    return PathbuildBytes(a.Ptr(), a.Ptr() + a.Count());
}

// What one call of the builder takes. A segment's portal value is a position in portals, so the
// order of that list matters.
struct Input {
    std::vector<PathSegment> segs;
    std::vector<PathPortalDef> portals;
    std::vector<PathBuildStart> starts;
};

// Without a table the build gets an empty one of its own and so finds no spans of earlier maps. To
// pair portals across maps, pass the same table to each build and build the maps in order. The
// output is copied on failure too and may then hold part of a map.
bool PathbuildBuild(const Input& in, int map, PathbuildBytes* out, PathSpanTable* spans = nullptr) {
    PathSpanTable local;
    TArray<uint8_t> buffer;
    const bool ok = PathBuildMap(MAP_STAGE_BLOAT, map, (uint32_t)in.segs.size(), in.segs.data(),
                                 (uint32_t)in.portals.size(), in.portals.data(), (uint32_t)in.starts.size(),
                                 in.starts.data(), nullptr, spans ? spans : &local, &buffer);
    *out = PathbuildToBytes(buffer);
    return ok;
}

// The same steps as PathBuildMap with the builder kept for inspection.
std::unique_ptr<Builder> BuildKept(const Input& in, int map, PathSpanTable* spans, PathbuildBytes* out) {
    // The caller owns the returned builder, and releaseAsWritten keeps its default of false, so
    // nodes and trapezoids outlive Write and can be compared with the written map.
    std::unique_ptr<Builder> b(new Builder(map, (uint32_t)in.segs.size(), spans));
    TArray<uint8_t> buffer;
    bool ok = b->Insert((uint32_t)in.segs.size(), in.segs.data(), nullptr);
    if (ok) {
        // The order is fixed: flat leftovers go before the reachability pass, and portals are
        // collected only from what that pass keeps.
        b->RemoveFlat();
        ok = b->KeepReachable((uint32_t)in.starts.size(), in.starts.data());
    }
    if (ok)
        ok = b->CollectPortals((uint32_t)in.portals.size(), in.portals.data());
    if (ok)
        ok = b->Write(MAP_STAGE_BLOAT, &buffer);
    // Any failed step gives null, and *out then keeps its old contents, unlike in PathbuildBuild.
    if (!ok)
        return nullptr;
    *out = PathbuildToBytes(buffer);
    return b;
}

// The value initialisation also zeroes the reserved floats, which the parameters do not cover.
PathPortalDef Portal(int map, int other, int key, uint8_t sides) {
    PathPortalDef p{};
    p.map = (int16_t)map;
    p.otherMap = (int16_t)other;
    p.key = (int16_t)key;
    p.sides = sides;
    return p;
}

// A full Path chunk around built maps, from the chunk layout.
PathbuildBytes WrapChunk(const std::vector<PathbuildBytes>& maps, const std::vector<uint16_t>& props) {
    // Each section is a tag byte, a u32 size and that many bytes. The sizes are written by hand,
    // so changing a section's contents means changing its size as well. The callers pass one props
    // entry per map.
    PathbuildBytes c;
    auto u8 = [&](uint8_t v) { c.push_back(v); };
    // The lambdas append the bytes of their own by-value parameter in host order, so no alignment
    // or padding enters the chunk.
    auto u16 = [&](uint16_t v) { c.insert(c.end(), (uint8_t*)&v, (uint8_t*)&v + 2); };
    auto u32 = [&](uint32_t v) { c.insert(c.end(), (uint8_t*)&v, (uint8_t*)&v + 4); };
    u32(0xEEFE704C);
    u32(12);
    u32(1);
    u8(7);
    u32(2);
    u16(0);
    size_t size = 0;
    for (const PathbuildBytes& m : maps)
        size += m.size();
    u8(8);
    // The size covers the u32 map count as well as the maps, hence the 4.
    u32((uint32_t)(4 + size));
    u32((uint32_t)maps.size());
    for (const PathbuildBytes& m : maps)
        c.insert(c.end(), m.begin(), m.end());
    u8(12);
    // A u16 count and two bytes per entry: the entries {0xFFFF, 3} make 2 + 2 * 2 = 6.
    u32((uint32_t)(2 + 2 * props.size()));
    u16((uint16_t)props.size());
    for (uint16_t p : props)
        u16(p);
    u8(13);
    u32(6);
    u16(0);
    u16(0);
    u16(0);
    u8(14);
    u32(5);
    u32(0);
    u8(0);
    u8(255);
    u32(0);
    return c;
}

const uint32_t GUID[4] = {1, 2, 3, 4};

// The start point is not checked against the square, so a test can place it outside on purpose.
Input Square(double x0, double y0, double x1, double y1, double sx, double sy) {
    Input in;
    AddLoop(&in.segs, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    in.starts.push_back({sx, sy, 0});
    return in;
}

// Compares only the beginning of each logged line, so text that follows the prefix does not
// matter.
bool HasLine(const vhtest::LogCapture& log, const std::wstring& prefix) {
    for (const auto& line : log.Lines())
        if (line.second.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Segment split tree.

TEST(PathBuildSplit, AnswersForCrossingsEndPointsAndOverlaps) {
    // Each expected pair is the split's t, counted from the segment's upper end, and whether the
    // point needs a vertex of its own.
    struct Case {
        const char* name;
        std::vector<PathSegment> earlier;
        PathSegment segment;
        std::vector<std::pair<double, bool>> expected;
    };
    const Case cases[] = {
        {"X crossing", {Seg(0, 10, 10, 0)}, Seg(0, 0, 10, 10), {{0, true}, {0.5, true}, {1, true}}},
        {"start on an earlier end point", {Seg(0, 10, 0, 0)}, Seg(0, 0, 5, -5), {{0, false}, {1, true}}},
        {"start on the middle of an earlier segment", {Seg(-10, 0, 10, 0)}, Seg(0, 0, 0, -10),
         {{0, true}, {1, true}}},
        {"identical", {Seg(0, 0, 10, 10)}, Seg(0, 0, 10, 10), {}},
        {"identical reversed input order", {Seg(3, 1, 7, 9)}, Seg(7, 9, 3, 1), {}},
        // Stored from (10, 0) to (0, 0); the new one runs from (15, 0) to (5, 0):
        // its first half is free, the crossing at x = 7 lies inside the overlap.
        {"half covered collinear", {Seg(7, 5, 7, -5), Seg(0, 0, 10, 0)}, Seg(5, 0, 15, 0),
         {{0, true}, {0.5, false}}},
        {"end on an earlier segment's middle", {Seg(0, 0, 10, 0)}, Seg(5, 10, 5, 0), {{0, true}, {1, true}}},
        {"crossing at an earlier end point", {Seg(5, 5, 5, 0)}, Seg(0, 0, 10, 0), {{0, true}, {0.5, false}, {1, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathBsp* tree = PathBspCreate(0);
        std::vector<PathSplit> splits;
        // Each call clears splits first, so the answers for the earlier segments are dropped and
        // only the last segment's answer is checked.
        for (const PathSegment& s : c.earlier)
            PathBspSplitSegment(tree, s, nullptr, &splits);
        PathBspSplitSegment(tree, c.segment, nullptr, &splits);
        // An assertion, since the loop below indexes both lists by the same i. Zero splits is a
        // real answer: the segment is wholly covered and nothing is stored.
        ASSERT_EQ(splits.size(), c.expected.size());
        for (size_t i = 0; i < splits.size(); ++i) {
            EXPECT_DOUBLE_EQ(splits[i].t, c.expected[i].first) << i;
            EXPECT_EQ(splits[i].isNew, c.expected[i].second) << i;
        }
        PathBspDestroy(tree);
    }
}

TEST(PathBuildSplit, MiddleStartLeavesTheEarlierSegmentWhole) {
    // Had the earlier segment been split at (0, 0), a segment covering
    // only its left half would still be covered; one crossing it at x = 0
    // from above would then meet a stored end point there (not new).
    PathBsp* tree = PathBspCreate(0);
    std::vector<PathSplit> splits;
    PathBspSplitSegment(tree, Seg(-10, 0, 10, 0), nullptr, &splits);
    // Runs down from the middle of the level segment. Its upper end (0, 0) becomes a stored end
    // point, while the level segment itself stays in one piece.
    PathBspSplitSegment(tree, Seg(0, 0, 0, -10), nullptr, &splits);
    ASSERT_EQ(splits.size(), 2u);
    PathSegment clipped;
    // Comes from above and ends at (0, 0), so its splits are t = 0 at (0, 10) and t = 1 at (0, 0).
    PathBspSplitSegment(tree, Seg(0, 10, 0, 0), &clipped, &splits);
    ASSERT_EQ(splits.size(), 2u);
    EXPECT_FALSE(splits[1].isNew);  // (0, 0): the end point of the stored vertical one
    // Runs from (-5, 5) to (5, -5) and meets three stored segments at the one point (0, 0). That
    // must give a single split at t = 0.5 between the two ends, not one for each segment met.
    PathBspSplitSegment(tree, Seg(-5, 5, 5, -5), &clipped, &splits);
    ASSERT_EQ(splits.size(), 3u);
    EXPECT_DOUBLE_EQ(splits[1].t, 0.5);
    EXPECT_FALSE(splits[1].isNew);  // through the vertical ones' end point
    PathBspDestroy(tree);
}

// ---------------------------------------------------------------------------
// Trapezoid map builder.

TEST(PathBuildMap, ClosedRoomsKeepTheirInsideWithTheShoelaceArea) {
    // A square, a convex pentagon without axis-parallel sides, an L, and a room with a notch that
    // rises from below to (50, 200). Each has a start point inside; the last one's, (50, 300),
    // lies above the notch, from where both legs can be reached.
    const std::vector<std::pair<Poly, std::pair<double, double>>> rooms = {
        {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {50, 50}},
        {{{0, 0}, {120, 10}, {140, 90}, {60, 130}, {-20, 70}}, {50, 50}},
        {{{0, 0}, {300, 0}, {300, 100}, {100, 100}, {100, 300}, {0, 300}}, {50, 250}},
        {{{0, 0}, {50, 200}, {100, 0}, {100, 400}, {0, 400}}, {50, 300}},
    };
    for (const auto& room : rooms) {
        Input in;
        AddLoop(&in.segs, room.first);
        in.starts.push_back({room.second.first, room.second.second, 0});
        PathbuildBytes out;
        ASSERT_TRUE(PathbuildBuild(in, 0, &out));
        RMap m = ReadOnly(out);
        double area = 0;
        double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;
        for (const auto& v : room.first) {
            minX = std::min(minX, v.first);
            maxX = std::max(maxX, v.first);
            minY = std::min(minY, v.second);
            maxY = std::max(maxY, v.second);
        }
        // Trapezoids outside the room would have infinite or too wide bounds, so checking each
        // against the room's box shows that pruning took them away. The 0.01 in x allows for side
        // positions worked out from slanted walls.
        for (const RTrap& t : m.traps) {
            area += Area(t);
            EXPECT_GE(t.bottomY, minY);
            EXPECT_LE(t.topY, maxY);
            EXPECT_GE(std::min(t.topLeft, t.bottomLeft), minX - 0.01);
            EXPECT_LE(std::max(t.topRight, t.bottomRight), maxX + 0.01);
        }
        // Right area and right bounds together leave little space for gaps or overlaps. The
        // tolerance is one part in a thousand of the room's area.
        EXPECT_NEAR(area, Shoelace(room.first), 1e-3 * Shoelace(room.first));
        EXPECT_EQ(m.counts[0], 1u);
        // Each corner is shared by two walls and must be stored once, so there are as many
        // vertices as corners.
        EXPECT_EQ(m.vertices.size(), room.first.size());
    }
}

// From (500, 50) the start reaches the unbounded region around the square. Such a trapezoid has no
// finite sides to write, so the build has to fail, first with the cause and then with the map's
// index.
TEST(PathBuildMap, StartOutsideFailsOnInfiniteBounds) {
    vhtest::LogCapture log;
    PathbuildBytes out;
    EXPECT_FALSE(PathbuildBuild(Square(0, 0, 100, 100, 500, 50), 0, &out));
    EXPECT_TRUE(HasLine(log, L"Failure: Infinite trapezoid bounds"));
    EXPECT_TRUE(HasLine(log, L"Failed to build path map for map index 0"));
}

TEST(PathBuildMap, NoStartInAKeptTrapezoidFailsCleanly) {
    // Nothing is kept, the root included: the map reports that instead of
    // writing from a deleted root.
    vhtest::LogCapture log;
    Input in;
    AddLoop(&in.segs, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    PathbuildBytes out;
    // The index 3 differs from the default so that the log line proves the caller's index is
    // reported.
    EXPECT_FALSE(PathbuildBuild(in, 3, &out));
    EXPECT_TRUE(HasLine(log, L"Failure: No start point lies in a kept trapezoid"));
    EXPECT_TRUE(HasLine(log, L"Failed to build path map for map index 3"));
}

TEST(PathBuildMap, SharedEndsAndCoveredSegmentsAddNoVertex) {
    // Only the first two entries of the array go into this builder. The second builder takes the
    // third as well, a copy of the first, and must end up with the same vertices, pieces and
    // trapezoids.
    Builder b(0, 2, nullptr);
    const PathSegment three[3] = {Seg(0, 0, 10, 10), Seg(10, 10, 20, 0), Seg(0, 0, 10, 10)};
    ASSERT_TRUE(b.Insert(2, three, nullptr));
    // The ends are (0, 0), (10, 10) and (20, 0); the two segments share (10, 10).
    EXPECT_EQ(b.vertices.size(), 3u);
    EXPECT_EQ(b.subsegments.size(), 2u);
    Builder again(0, 3, nullptr);
    ASSERT_TRUE(again.Insert(3, three, nullptr));
    EXPECT_EQ(again.vertices.size(), 3u);
    EXPECT_EQ(again.subsegments.size(), 2u);
    EXPECT_EQ(again.liveCount, b.liveCount);
}

TEST(PathBuildMap, SegmentBetweenTwoEarlierEndPointsInsertsWhole) {
    // A box side from the end of its top to the end of its bottom, among
    // two walls of a neighbouring box and a crossing wall. Computed by
    // division, the crossing with the bottom side lands a hair inside the
    // shared end point; the side must not be cut there into a piece of no
    // length.
    const PathSegment segs[] = {
        Seg(2104.6168349940435, 208.94627138498848, 2069.0682175929546, 190.99922977269284),
        Seg(2085.4259926593281, 184.34445800324812, 2025.0368003032791, 176.57894559533037),
        Seg(2180.2741769719037, 185.77233973782941, 2172.39603979092, 124.03028722435434),
        Seg(2025.0368003032791, 176.57894559533037, 2027.3599295501069, 126.12329492672721),
        Seg(2180.2741769719037, 185.77233973782941, 2119.166106799616, 176.19547721088884),
        Seg(2027.3599295501069, 126.12329492672721, 2080.6352663679008, 118.57006407648846),
        Seg(2085.4259926593281, 184.34445800324812, 2080.6352663679008, 118.57006407648846),
    };
    // Seven segments in and seven pieces out: none of them was cut and none was dropped as
    // covered.
    Builder b(0, 7, nullptr);
    EXPECT_TRUE(b.Insert(7, segs, nullptr));
    EXPECT_EQ(b.subsegments.size(), 7u);
    Input in;
    in.segs.assign(segs, segs + 7);
    // Each erase shifts the later entries. The three calls remove entries 0, 2 and 4 of the
    // original array and leave 1, 3, 5 and 6, the four sides of the box.
    in.segs.erase(in.segs.begin());
    in.segs.erase(in.segs.begin() + 1);
    in.segs.erase(in.segs.begin() + 2);
    in.starts.push_back({2050, 150, 0});
    PathbuildBytes out;
    ASSERT_TRUE(PathbuildBuild(in, 0, &out));
    double area = 0;
    for (const RTrap& t : ReadOnly(out).traps)
        area += Area(t);
    const Poly box = {{2085.4259926593281, 184.34445800324812}, {2025.0368003032791, 176.57894559533037},
                      {2027.3599295501069, 126.12329492672721}, {2080.6352663679008, 118.57006407648846}};
    // An absolute bound, so even a thin sliver lost at the near-coincident corner would show.
    EXPECT_NEAR(area, Shoelace(box), 0.01);
}

TEST(PathBuildMap, PointsLevelWithAVertexBesideThemThreadExactly) {
    // A crossing point within 0.01 in y of a vertex beside it: the walks to
    // the ends and the thread between them follow the exact splits, so the
    // pieces land in the trapezoids that hold them.
    const std::vector<std::vector<PathSegment>> cases = {
        // The crossing of the last wall with the first lies 0.0094 above the
        // lower end of the third, far to its right.
        {Seg(8813.9154207349366, 3185.8148148143364, 8882.8305351117106, 3179.0098529089646),
         Seg(9172.263355296609, 3187.516850015832, 9185.6996079203509, 3124.9595675189503),
         Seg(9172.263355296609, 3187.516850015832, 9125.1383342941026, 3184.9398368183829),
         Seg(8849.087094150389, 3206.4723598758692, 8821.1668683502558, 3183.7148716107158)},
        // The last wall crosses the first 0.003 above the first's lower end,
        // just left of it.
        {Seg(8014.6665953473657, 622.84628503606177, 8073.0621110531019, 622.75652108301108),
         Seg(8022.2134092819715, 678.48638793310533, 8014.6665953473657, 622.84628503606177),
         Seg(8075.0705866772823, 625.45159785090391, 8051.072304773118, 600.15651660302103)},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        Builder b(0, (uint32_t)cases[c].size(), nullptr);
        ASSERT_TRUE(b.Insert((uint32_t)cases[c].size(), cases[c].data(), nullptr));
        // Links must agree in both directions: a trapezoid's neighbour above has to name it as a
        // neighbour below, and the other way round. Both passes over the structure and later
        // splits follow these pointers.
        for (const Trapezoid* t = b.liveHead; t; t = t->next) {
            EXPECT_GE(t->topY, t->bottomY);
            for (const Trapezoid* a : t->above)
                EXPECT_TRUE(!a || a->below[0] == t || a->below[1] == t);
            for (const Trapezoid* d : t->below)
                EXPECT_TRUE(!d || d->above[0] == t || d->above[1] == t);
        }
        // Every piece splits the plane where it lies: a point just left of
        // each subsegment's middle and one just right of it land in
        // different trapezoids, on the matching sides of it.
        for (const Subsegment& s : b.subsegments) {
            // The two probes lie 0.0001 to either side of the piece's middle, along its normal.
            // For the vector (0, -10) the offset is (0.0001, 0). That is far below the 0.01 level
            // tolerance, but Locate compares exactly and must still tell them apart.
            const double mx = s.startX + 0.5 * s.vectorX, my = s.startY + 0.5 * s.vectorY;
            const double len = std::hypot(s.vectorX, s.vectorY);
            const double nx = -s.vectorY / len * 1e-4, ny = s.vectorX / len * 1e-4;
            const Trapezoid* one = b.Locate(mx + nx, my + ny);
            const Trapezoid* two = b.Locate(mx - nx, my - ny);
            ASSERT_TRUE(one && two);
            // The same trapezoid on both sides would mean that the piece was stored but never
            // became a border there.
            EXPECT_NE(one, two);
        }
    }
}

TEST(PathBuildMap, EndPointWithinLevelOfAnotherKeepsTheRoomWhole) {
    // The second wall's lower end lies 0.005 above the first wall's lower
    // end and to its right: the two horizontal splits 0.005 apart leave the
    // room's area whole.
    Poly room = {{0, 0}, {200, 0}, {200, 100}, {0, 100}};
    // The two extra walls hang from the top side and have no width, so they divide the room
    // without taking area: the sum must stay 200 * 100 = 20000.
    Input in;
    AddLoop(&in.segs, room);
    in.segs.push_back(Seg(50, 100, 60, 40));
    in.segs.push_back(Seg(150, 100, 140, 40.005));
    in.starts.push_back({100, 20, 0});
    PathbuildBytes out;
    ASSERT_TRUE(PathbuildBuild(in, 0, &out));
    RMap m = ReadOnly(out);
    double area = 0;
    for (const RTrap& t : m.traps)
        area += Area(t);
    EXPECT_NEAR(area, Shoelace(room), 0.5);
}

TEST(PathBuildMap, FlatTrapezoidsGoUnlessAPortalBordersThem) {
    // Two wall stubs whose upper ends share a y make a zero-height trapezoid
    // between the two horizontal splits.
    for (bool portal : {false, true}) {
        SCOPED_TRACE(portal ? "portal wall" : "plain wall");
        // The builder is driven step by step rather than through PathBuildMap because the flat
        // trapezoids have to be counted before and after RemoveFlat.
        Builder b(1, 16, nullptr);
        std::vector<PathSegment> segs;
        // The portal wall goes in first. A wall laid over an earlier one counts as covered and is
        // not stored, so a later portal segment on the same line would lose its portal.
        segs.push_back(Seg(0, 100, 0, 0, portal ? 0 : NO_PORTAL));
        AddLoop(&segs, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
        segs.erase(segs.begin() + 4);  // the loop's left side is the first segment
        // The stubs' upper ends (30, 50) and (70, 50) share their y exactly; their lower ends
        // differ, so only the upper pair makes a flat trapezoid.
        segs.push_back(Seg(30, 50, 30, 40));
        segs.push_back(Seg(70, 50, 70, 45));
        ASSERT_TRUE(b.Insert((uint32_t)segs.size(), segs.data(), nullptr));
        std::vector<Trapezoid*> flatPortal;
        uint32_t flats = 0;
        for (Trapezoid* t = b.liveHead; t; t = t->next)
            if (t->topY == t->bottomY) {
                ++flats;
                // Only the left side is looked at, as the portal can only be on the room's left
                // wall.
                if (t->left && t->left->portal != NO_PORTAL)
                    flatPortal.push_back(t);
            }
        ASSERT_GT(flats, 0u);
        b.RemoveFlat();
        // Gathers the pointers that are still live. RemoveFlat may have freed some of those
        // remembered above, so they are only looked up in this set and not followed.
        std::set<Trapezoid*> live;
        uint32_t after = 0;
        for (Trapezoid* t = b.liveHead; t; t = t->next) {
            live.insert(t);
            if (t->topY == t->bottomY)
                ++after;
        }
        if (portal) {
            ASSERT_FALSE(flatPortal.empty());
            for (Trapezoid* t : flatPortal)
                EXPECT_TRUE(live.count(t));
        } else {
            EXPECT_GT(b.flatRemoved, 0u);
        }
        // Holds in both runs: even with the portal wall, some flat trapezoid does not touch it and
        // has to go.
        EXPECT_LT(after, flats);
    }
}

// Compares the search structure with the live list itself. Removing flats and pruning change both,
// and a node left pointing at the wrong trapezoid would show up as a difference here.
TEST(PathBuildMap, LocateMatchesBruteForceContainment) {
    Input in;
    AddLoop(&in.segs, {{-500, -500}, {500, -480}, {520, 500}, {-480, 510}});
    AddLoop(&in.segs, {{-100, -100}, {50, -120}, {20, 60}});
    in.segs.push_back(Seg(-400, 300, 300, 100));
    in.segs.push_back(Seg(-300, -300, 200, 400));
    in.segs.push_back(Seg(100, -400, 400, 0));
    in.starts.push_back({-400, 400, 0});
    PathSpanTable spans;
    PathbuildBytes out;
    std::unique_ptr<Builder> b = BuildKept(in, 0, &spans, &out);
    ASSERT_TRUE(b);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-600, 600);
    uint32_t inside = 0;
    for (int i = 0; i < 20000; ++i) {
        const double x = coord(rng), y = coord(rng);
        const Trapezoid* found = nullptr;
        int count = 0;
        for (const Trapezoid* t = b->liveHead; t; t = t->next) {
            // Skips points on or next to a horizontal edge, where either neighbour would be a fair
            // answer. It also rules out flat trapezoids, so the division below has a height above
            // zero.
            if (!(y > t->bottomY + 1e-6 && y < t->topY - 1e-6))
                continue;
            // The share of the height above the bottom, used to find the left and right border at
            // the point's y. With the bottom at 0, the top at 10 and y = 2.5 it is 0.25.
            const double f = (y - t->bottomY) / (t->topY - t->bottomY);
            const double xl = t->bottomXLeft + f * (t->topXLeft - t->bottomXLeft);
            const double xr = t->bottomXRight + f * (t->topXRight - t->bottomXRight);
            if (x > xl + 1e-6 && x < xr - 1e-6) {
                found = t;
                ++count;
            }
        }
        // Live trapezoids must not overlap, so a point away from the edges lies in one at most.
        ASSERT_LE(count, 1);
        const Trapezoid* located = b->Locate(x, y);
        // A point found in no trapezoid is outside, in a removed part or too near an edge; nothing
        // is demanded of Locate for it.
        if (found) {
            ++inside;
            EXPECT_EQ(located, found) << x << ", " << y;
        }
    }
    // Guards against a pass without real comparisons, for example when most of the room was
    // wrongly pruned.
    EXPECT_GT(inside, 5000u);
}

// ---------------------------------------------------------------------------
// Portal collection and pairing.

namespace {

// A room x0..x1 by y0..y1 whose left wall (from yTop down to yBottom) is a
// portal (index 0) and whose other walls are plain.
Input PortalRoom(double x0, double x1, double y0, double y1, int map, int other, int key, uint8_t sides) {
    // The room lies to the right of its portal wall, so a portal open towards the room has
    // PATH_PORTAL_SIDE_RIGHT. Key and map numbers decide which earlier span the build looks up.
    Input in;
    in.segs.push_back(Seg(x0, y1, x0, y0, 0));
    in.segs.push_back(Seg(x0, y0, x1, y0));
    in.segs.push_back(Seg(x1, y0, x1, y1));
    in.segs.push_back(Seg(x1, y1, x0, y1));
    for (PathSegment& s : in.segs)
        s.map = (int16_t)map;
    in.portals.push_back(Portal(map, other, key, sides));
    in.starts.push_back({(x0 + x1) / 2, (y0 + y1) / 2, map});
    return in;
}

}  // namespace

TEST(PathBuildPortal, LaterMapIsCutToTheEarlierMapsSpan) {
    // The one table links the two builds: map 1 stores its strip's extent and map 3 reads it. With
    // the builds in the other order there would be nothing to cut to.
    PathSpanTable spans;
    // Map 1: its right wall x = 100, y 0..100, is the portal to map 3.
    Input one;
    one.segs = {Seg(0, 100, 0, 0), Seg(0, 0, 100, 0), Seg(100, 0, 100, 100, 0), Seg(100, 100, 0, 100)};
    one.portals.push_back(Portal(1, 3, 7, PATH_PORTAL_SIDE_LEFT));
    one.starts.push_back({50, 50, 1});
    PathbuildBytes out1;
    ASSERT_TRUE(PathbuildBuild(one, 1, &out1, &spans));
    // The key is made of the map that stored the span and the portals' common key, here 65536 + 7
    // = 65543.
    const PathPortalSpan* span = spans.Find((1u << 16) | 7);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->topY, 100);
    EXPECT_EQ(span->bottomY, 0);
    EXPECT_EQ(span->topX, 100);

    // Map 3 reaches from y -50 to 150 along the same line.
    PathbuildBytes out3;
    ASSERT_TRUE(PathbuildBuild(PortalRoom(100, 200, -50, 150, 3, 1, 7, PATH_PORTAL_SIDE_RIGHT), 3, &out3, &spans));
    RMap m = ReadOnly(out3);
    ASSERT_EQ(m.portals.size(), 1u);
    ASSERT_GT(m.portals[0].count, 0u);
    float top = -1e9f, bottom = 1e9f;
    for (uint32_t i = 0; i < m.portals[0].count; ++i) {
        // Two steps: the portal's run selects an entry of refs, and that entry is the trapezoid's
        // index.
        const RTrap& t = m.traps[m.refs[m.portals[0].first + i]];
        top = std::max(top, t.topY);
        bottom = std::min(bottom, t.bottomY);
    }
    // Exact comparison is possible because 0 and 100 have exact float values and the cut is made
    // at the stored span's ends.
    EXPECT_EQ(top, 100.0f);
    EXPECT_EQ(bottom, 0.0f);
    uint32_t withPortal = 0, outside = 0;
    for (const RTrap& t : m.traps) {
        // Each trapezoid that still names the portal must lie inside the span, and their number
        // must match the portal's run, so no marked one is left out of the list.
        if (t.portalLeft != 0xFFFF) {
            ++withPortal;
            EXPECT_GE(t.bottomY, 0.0f);
            EXPECT_LE(t.topY, 100.0f);
        } else if (t.topLeft == 100.0f && t.topY > t.bottomY && (t.topY > 100.0f || t.bottomY < 0.0f)) {
            ++outside;
        }
    }
    EXPECT_EQ(withPortal, m.portals[0].count);
    EXPECT_EQ(outside, 2u);  // the pieces above 100 and below 0 lost the portal
}

// A portal whose other map is its own map is given once but written twice: definition 0 for the
// trapezoids to its left and definition 1 for those to its right.
TEST(PathBuildPortal, PortalInsideOneMapBecomesTwoDefinitions) {
    struct Case {
        uint8_t sides;
        uint8_t first, copy;
    };
    // Open on both sides (3) keeps both bits in both copies. Open on one side only, the definition
    // of that side keeps its bit and the other one gets PATH_PORTAL_SIDE_CLOSED (4).
    const Case cases[] = {{3, 3, 3}, {PATH_PORTAL_SIDE_LEFT, 1, 4}, {PATH_PORTAL_SIDE_RIGHT, 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sides);
        Input in = Square(0, 0, 100, 100, 20, 50);
        in.segs.push_back(Seg(50, 80, 50, 20, 0));
        in.portals.push_back(Portal(2, 2, 5, c.sides));
        PathbuildBytes out;
        ASSERT_TRUE(PathbuildBuild(in, 2, &out));
        RMap m = ReadOnly(out);
        ASSERT_EQ(m.portals.size(), 2u);
        EXPECT_EQ(m.portals[0].flags, c.first);
        EXPECT_EQ(m.portals[1].flags, c.copy);
        for (int p = 0; p < 2; ++p) {
            ASSERT_EQ(m.portals[p].count, 1u);
            const RTrap& t = m.traps[m.refs[m.portals[p].first]];
            // The first definition keeps the trapezoid left of the portal.
            if (p == 0) {
                // A trapezoid to the left of the wall has the portal on its right side, so the
                // side fields are opposite to the portal's side.
                EXPECT_EQ(t.portalRight, 0);
                EXPECT_EQ(t.topRight, 50.0f);
            } else {
                EXPECT_EQ(t.portalLeft, 1);
                EXPECT_EQ(t.topLeft, 50.0f);
            }
        }
    }
}

// The sides value 3 means open to the left and to the right. A portal that stays within one map
// may have that, but one that leads to another map is refused. The log names the upper end of the
// portal segment, (50, 80).
TEST(PathBuildPortal, DualSidedPortalToAnotherMapFails) {
    vhtest::LogCapture log;
    Input in = Square(0, 0, 100, 100, 20, 50);
    in.segs.push_back(Seg(50, 80, 50, 20, 0));
    in.portals.push_back(Portal(0, 1, 5, 3));
    PathbuildBytes out;
    EXPECT_FALSE(PathbuildBuild(in, 0, &out));
    EXPECT_TRUE(HasLine(log, L"Failure: Dual-sided portal singleton at (50.000000, 80.000000)"));
    EXPECT_TRUE(HasLine(log, L"Failed to build path map for map index 0"));
}

TEST(PathBuildPortal, StripWithAGapKeepsItsTopPart) {
    // A closed box against the portal wall leaves the portal's middle
    // without a reachable trapezoid.
    Input in = PortalRoom(0, 100, 0, 100, 0, 1, 4, PATH_PORTAL_SIDE_RIGHT);
    // The box's left side lies on the portal wall and is covered by it. The box itself cannot be
    // reached from outside, so the strip of reachable trapezoids breaks between y = 60 and y = 40.
    AddLoop(&in.segs, {{0, 60}, {20, 60}, {20, 40}, {0, 40}});
    in.starts[0] = {70, 50, 0};
    PathbuildBytes out;
    ASSERT_TRUE(PathbuildBuild(in, 0, &out));
    RMap m = ReadOnly(out);
    ASSERT_EQ(m.portals.size(), 1u);
    ASSERT_GT(m.portals[0].count, 0u);
    uint32_t marked = 0;
    // Counts the trapezoids that name the portal on their left, listed or not. Those below the gap
    // keep their mark although the portal's run leaves them out.
    for (const RTrap& t : m.traps)
        marked += t.portalLeft == 0;
    EXPECT_LT(m.portals[0].count, marked);  // the strip below the gap was dropped
    for (uint32_t i = 0; i < m.portals[0].count; ++i)
        EXPECT_GE(m.traps[m.refs[m.portals[0].first + i]].bottomY, 60.0f);
    // The run is ordered from the top, so its first trapezoid touches the wall's upper end.
    EXPECT_EQ(m.traps[m.refs[m.portals[0].first]].topY, 100.0f);
}

TEST(PathBuildPortal, MapZeroNeverClips) {
    Input in = PortalRoom(0, 100, 0, 100, 0, 1, 4, PATH_PORTAL_SIDE_RIGHT);
    PathbuildBytes plain, withSpan;
    ASSERT_TRUE(PathbuildBuild(in, 0, &plain));
    PathSpanTable spans;
    // A span from y = 30 to y = 70 that would fit map 0's portal by key. Map 0 must not use it, so
    // the output has to equal the one built with an empty table, byte for byte.
    spans.Store((1u << 16) | 4, PathPortalSpan{0, 70, 0, 30});
    ASSERT_TRUE(PathbuildBuild(in, 0, &withSpan, &spans));
    EXPECT_EQ(plain, withSpan);
    // The same room as map 2 is cut by map 1's span.
    PathSpanTable spans2;
    spans2.Store((1u << 16) | 4, PathPortalSpan{0, 70, 0, 30});
    Input two = PortalRoom(0, 100, 0, 100, 2, 1, 4, PATH_PORTAL_SIDE_RIGHT);
    PathbuildBytes cut;
    ASSERT_TRUE(PathbuildBuild(two, 2, &cut, &spans2));
    RMap m = ReadOnly(cut);
    // Cutting the strip at 70 and 30 splits trapezoids that the uncut room has whole, hence the
    // greater number.
    EXPECT_GT(m.traps.size(), ReadOnly(plain).traps.size());
}

// ---------------------------------------------------------------------------
// Writer.

TEST(PathBuildWrite, MapWithoutPortalsWritesEmptyPortalRecords) {
    PathbuildBytes out;
    ASSERT_TRUE(PathbuildBuild(Square(0, 0, 100, 100, 50, 50), 0, &out));
    RMap m = ReadOnly(out);
    // Both records are still written, with a size of 0; ReadMap would throw if one of the ten tags
    // were absent.
    EXPECT_EQ(m.recordSize[10], 0u);
    EXPECT_EQ(m.recordSize[9], 0u);
    EXPECT_EQ(m.counts[6], 0u);
    EXPECT_EQ(m.counts[7], 0u);
    EXPECT_EQ(m.recordSize[0], 32u);
    // 44 bytes for each trapezoid: four u32 links, two u16 portals and six floats, 16 + 4 + 24.
    // Record 0 is eight u32 counts, 32 bytes.
    EXPECT_EQ(m.recordSize[2], 44u * m.counts[2]);
}

TEST(PathBuildWrite, SinkRootAndNarrowedBounds) {
    // A builder whose root trapezoid was given bounds by hand: the structure
    // is one sink. Its top right x lies below its top left x by less than a
    // float step's worth of care: written equal.
    Builder b(0, 0, nullptr);
    // A new builder starts with one trapezoid under a sink that is also the root. No segment is
    // inserted, so its sides have to come from the values set here.
    Trapezoid* t = b.liveHead;
    t->topY = 10.0;
    t->bottomY = 0.0;
    t->topX = t->bottomX = 0.0;
    t->topXLeft = 5.001;
    t->topXRight = 5.0;
    t->bottomXLeft = -3.0;
    t->bottomXRight = 8.0;
    // These coordinates have exact float values, so the written starts can be compared with ==.
    // They must come out in input order.
    const PathBuildStart starts[2] = {{1.5, 2.5, 0}, {-0.5, 7.25, 0}};
    ASSERT_TRUE(b.KeepReachable(2, starts));
    ASSERT_TRUE(b.CollectPortals(0, nullptr));
    TArray<uint8_t> buffer;
    ASSERT_TRUE(b.Write(MAP_STAGE_BLOAT, &buffer));
    RMap m = ReadOnly(PathbuildToBytes(buffer));
    // 2 is SINK_NODE: the root itself is the sink, so the map has neither X nor Y nodes.
    EXPECT_EQ(m.rootType, 2);
    ASSERT_EQ(m.sinks.size(), 1u);
    EXPECT_EQ(m.sinks[0], 0u);
    ASSERT_EQ(m.traps.size(), 1u);
    EXPECT_EQ(m.traps[0].topLeft, 5.001f);
    // The right x is raised to the left one, 5.0 to 5.001, so that the written top edge never has
    // a negative width. The bottom edge is in order and stays as it was.
    EXPECT_EQ(m.traps[0].topRight, 5.001f);
    EXPECT_EQ(m.traps[0].bottomRight, 8.0f);
    ASSERT_EQ(m.starts.size(), 2u);
    EXPECT_EQ(m.starts[0], std::make_pair(1.5f, 2.5f));
    EXPECT_EQ(m.starts[1], std::make_pair(-0.5f, 7.25f));
}

TEST(PathBuildWrite, VerticesAreTruncatedToHundredths) {
    // Repeats the arithmetic itself, because the exact double is part of the format; the nearest
    // double to 12.34 may differ in the last bit.
    EXPECT_EQ(PathBuildTruncate(12.3456), (double)(int64_t)(12.3456 / 0.01) * 0.01);
    EXPECT_NEAR(PathBuildTruncate(12.3456), 12.34, 1e-9);
    // Truncation goes toward zero: -12.3456 becomes -12.34, where rounding down would give -12.35.
    EXPECT_NEAR(PathBuildTruncate(-12.3456), -12.34, 1e-9);
    Input in;
    AddLoop(&in.segs, {{0.004, 0.007}, {100.019, -3.003}, {100.5, 100.999}, {0.2, 100.5}});
    in.starts.push_back({50, 50, 0});
    PathbuildBytes out;
    ASSERT_TRUE(PathbuildBuild(in, 0, &out));
    RMap m = ReadOnly(out);
    ASSERT_EQ(m.vertices.size(), 4u);
    // Numbers follow insertion: the first side's upper end is (0.004, 0.007), which truncates to
    // (0, 0) and becomes vertex 0; its lower end becomes vertex 1.
    EXPECT_EQ(m.vertices[0], std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(m.vertices[1], std::make_pair((float)PathBuildTruncate(100.019), (float)PathBuildTruncate(-3.003)));
    EXPECT_NEAR(m.vertices[1].second, -3.0, 1e-6);
    EXPECT_EQ(m.vertices[2].second, (float)PathBuildTruncate(100.999));
}

TEST(PathBuildWrite, VertexIndexKeepsFirstIndicesAsItGrows) {
    // Points that truncate to one vertex, points a hundredth apart and far
    // apart, over enough vertices to make the index grow several times;
    // each round revisits the earlier points in another order.
    const struct {
        double dx, dy;
    } rounds[] = {{0.0, 0.0}, {0.004, 0.009}, {0.01, 0.0}, {0.0, -0.01}, {-0.003, 0.0}, {0.0, 0.0}};
    Builder b(0, 1, nullptr);
    std::map<std::pair<double, double>, uint32_t> expected;  // truncated point -> first index
    for (const auto& r : rounds) {
        for (int i = 0; i < 3000; ++i) {
            // 7 has no common factor with 3000, so a round does not visit the same k twice, and dx
            // shifts where it begins. Points added early are thus looked up again in another
            // order, after the table has grown.
            const int k = (i * 7 + (int)(r.dx * 1000)) % 3000;
            const double x = (k % 60) * 3.17 - 90 + r.dx, y = (k / 60) * 41.3 - 1000 + r.dy;
            const std::pair<double, double> key{PathBuildTruncate(x), PathBuildTruncate(y)};
            // emplace leaves an existing entry alone, so a key keeps the index of its first
            // appearance. A new key gets the current size, which is the index the builder must
            // give an appended vertex.
            const auto found = expected.emplace(key, (uint32_t)expected.size()).first;
            const uint32_t index = b.AddVertex(x, y);
            ASSERT_EQ(index, found->second) << x << " " << y;
            ASSERT_EQ(b.vertices[index].x, key.first);
            ASSERT_EQ(b.vertices[index].y, key.second);
        }
    }
    EXPECT_EQ(b.vertices.size(), expected.size());
    // More than twice the 3000 points of one round, so the small offsets did lead to separate
    // vertices.
    EXPECT_GT(expected.size(), 6000u);
}

// ---------------------------------------------------------------------------
// PathbuildGenerated maps: build, write, import, compare.

namespace {

struct PathbuildGenerated {
    Input ground, deck;
    // Regions where no kept trapezoid may lie. The single slanted walls are not listed because
    // they enclose nothing.
    std::vector<Poly> holes;  // closed boxes and the pit of the ground
};

// A ground of 2000 by 2000 with a pit in the middle, boxes and slanted
// walls around it; a deck spans the pit from portal to portal.
PathbuildGenerated Generate(uint32_t seed) {
    // A seed always gives the same map with one standard library, but the standard leaves the
    // distribution's method open. Tests should therefore check properties and not fixed
    // coordinates of a seed.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-950, 950);
    PathbuildGenerated g;
    AddLoop(&g.ground.segs, {{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}});
    // The pit: its left and right walls carry the portals at |y| < 50.
    const double pit[4][2] = {{-200, -300}, {200, -300}, {200, 300}, {-200, 300}};
    // The left and right walls come in three pieces, so that just the middle one from y = 50 to y
    // = -50 carries a portal.
    g.ground.segs.push_back(Seg(-200, -300, 200, -300));
    g.ground.segs.push_back(Seg(-200, 300, 200, 300));
    g.ground.segs.push_back(Seg(-200, 300, -200, 50));
    g.ground.segs.push_back(Seg(-200, 50, -200, -50, 0));
    g.ground.segs.push_back(Seg(-200, -50, -200, -300));
    g.ground.segs.push_back(Seg(200, 300, 200, 50));
    g.ground.segs.push_back(Seg(200, 50, 200, -50, 1));
    g.ground.segs.push_back(Seg(200, -50, 200, -300));
    // The ground lies to the left of the wall at x = -200 and to the right of the one at x = 200,
    // which gives the side bits. The keys 1 and 2 tie these portals to the deck's.
    g.ground.portals.push_back(Portal(0, 1, 1, PATH_PORTAL_SIDE_LEFT));
    g.ground.portals.push_back(Portal(0, 1, 2, PATH_PORTAL_SIDE_RIGHT));
    g.holes.push_back({{pit[0][0], pit[0][1]}, {pit[1][0], pit[1][1]}, {pit[2][0], pit[2][1]}, {pit[3][0], pit[3][1]}});
    const double sx = -900, sy = 900;
    auto clear = [&](double x0, double y0, double x1, double y1) {
        // Away from the start, the pit and its portals.
        if (sx > x0 - 20 && sx < x1 + 20 && sy > y0 - 20 && sy < y1 + 20)
            return false;
        // The bounding box must lie wholly on one side of the area |x| <= 320, |y| <= 420. The pit
        // ends at 200 and 300, so 120 units stay free for walking round it.
        return x1 < -320 || x0 > 320 || y1 < -420 || y0 > 420;
    };
    for (int i = 0; i < 12; ++i) {
        // All four numbers are drawn before the box may be rejected, one declarator after the
        // other, so each round uses up the same amount of the random sequence.
        const double x = u(rng), y = u(rng);
        const double w = 20 + std::fabs(u(rng)) / 10, h = 20 + std::fabs(u(rng)) / 10;
        if (!clear(x, y, x + w, y + h) || x + w > 990 || y + h > 990)
            continue;
        // No side is axis-parallel: w = 100 and h = 50 give (x, y), (x + 100, y + 5), (x + 110, y
        // + 50) and (x - 5, y + 45). The corners beyond x and x + w stay well inside the margins
        // that clear leaves.
        Poly box = {{x, y}, {x + w, y + h * 0.1}, {x + w * 1.1, y + h}, {x - w * 0.05, y + h * 0.9}};
        AddLoop(&g.ground.segs, box);
        g.holes.push_back(box);
    }
    for (int i = 0; i < 10; ++i) {
        const double x0 = u(rng), y0 = u(rng);
        // Up to about 158 units in either direction. These walls may cross each other and the
        // boxes, which exercises the split tree.
        const double x1 = x0 + u(rng) / 6, y1 = y0 + u(rng) / 6;
        if (!clear(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)) ||
            std::fabs(x1) > 990 || std::fabs(y1) > 990)
            continue;
        g.ground.segs.push_back(Seg(x0, y0, x1, y1));
    }
    // Near-level neighbours: a wall ends 0.004 above another's end.
    g.ground.segs.push_back(Seg(600, 700, 640, 650));
    g.ground.segs.push_back(Seg(700, 720, 680, 650.004));
    g.ground.starts.push_back({sx, sy, 0});

    // The deck: x -200..200 at |y| <= 60, its ends the portals.
    Input& d = g.deck;
    // The deck reaches to y = 60 and -60 while the ground's portals end at 50 and -50, so pairing
    // has something to cut.
    d.segs.push_back(Seg(-200, 60, 200, 60));
    d.segs.push_back(Seg(200, 60, 200, -60, 0));
    d.segs.push_back(Seg(200, -60, -200, -60));
    d.segs.push_back(Seg(-200, -60, -200, 60, 1));
    for (PathSegment& s : d.segs)
        s.map = 1;
    // The deck lies between its portals, so its sides are the reverse of the ground's. The order
    // is reversed too: portal 0 is the right end with key 2. Pairs are found by key and not by
    // index.
    d.portals.push_back(Portal(1, 0, 2, PATH_PORTAL_SIDE_LEFT));
    d.portals.push_back(Portal(1, 0, 1, PATH_PORTAL_SIDE_RIGHT));
    d.starts.push_back({0, 0, 1});
    d.starts.push_back({10, 10, 1});
    return g;
}

// Even-odd rule: each edge crossed by the ray to the right of the point toggles the result. A
// level edge fails the first test because both ends are on the same side of y, so yj - yi is not
// zero where it divides.
bool InsidePoly(const Poly& p, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const double xi = p[i].first, yi = p[i].second, xj = p[j].first, yj = p[j].second;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

// Whether the point lies within 0.01 of an edge of t.
bool NearEdge(const Trapezoid* t, double x, double y) {
    // Expects a point that lies in t. If t is at most 0.02 high, one of these two distances ends
    // the test, so the division below never meets a flat trapezoid.
    if (std::fabs(y - t->topY) < 0.01 || std::fabs(y - t->bottomY) < 0.01)
        return true;
    const double f = (y - t->bottomY) / (t->topY - t->bottomY);
    const double xl = t->bottomXLeft + f * (t->topXLeft - t->bottomXLeft);
    const double xr = t->bottomXRight + f * (t->topXRight - t->bottomXRight);
    return std::fabs(x - xl) < 0.01 || std::fabs(x - xr) < 0.01;
}

// The same test on an imported trapezoid, whose borders have been narrowed to float.
bool NearEdgeF(const PathTrapezoid* t, double x, double y) {
    if (std::fabs(y - t->top.y) < 0.01 || std::fabs(y - t->bottom.y) < 0.01)
        return true;
    const double f = (y - t->bottom.y) / (t->top.y - t->bottom.y);
    const double xl = t->bottom.xLeft + f * (t->top.xLeft - t->bottom.xLeft);
    const double xr = t->bottom.xRight + f * (t->top.xRight - t->bottom.xRight);
    return std::fabs(x - xl) < 0.01 || std::fabs(x - xr) < 0.01;
}

}  // namespace

TEST(PathBuildRoundTrip, GeneratedMapsImportAndLocateAsBuilt) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        PathbuildGenerated g = Generate(seed);
        PathSpanTable spans;
        PathbuildBytes b0, b1;
        std::unique_ptr<Builder> ground = BuildKept(g.ground, 0, &spans, &b0);
        ASSERT_TRUE(ground);
        // The ground must be built first: its build stores the spans that the deck's portals are
        // cut to.
        std::unique_ptr<Builder> deck = BuildKept(g.deck, 1, &spans, &b1);
        ASSERT_TRUE(deck);
        const PathbuildBytes chunk = WrapChunk({b0, b1}, {0xFFFF, 3});
        PathState* path = PathImportData(GUID, chunk.data(), (uint32_t)chunk.size(), nullptr);
        ASSERT_TRUE(path);
        ASSERT_EQ(path->staticData->map.Count(), 2u);
        const Builder* builders[2] = {ground.get(), deck.get()};

        for (uint32_t mi = 0; mi < 2; ++mi) {
            const PathMap& map = IPathMap(path, mi);
            // Indices can be compared further down only if no trapezoid was added or lost on the
            // way through the file.
            ASSERT_EQ(map.trapezoidCount, builders[mi]->liveCount);
            // Symmetric links, bounded trapezoids, nothing inside a hole.
            for (uint32_t i = 0; i < map.trapezoidCount; ++i) {
                const PathTrapezoid* t = &map.trapezoids[i];
                for (const PathTrapezoid* a : t->above) {
                    if (a) {
                        EXPECT_TRUE(a->below[0] == t || a->below[1] == t) << i;
                    }
                }
                for (const PathTrapezoid* b : t->below) {
                    if (b) {
                        EXPECT_TRUE(b->above[0] == t || b->above[1] == t) << i;
                    }
                }
                EXPECT_GE(t->bottom.y, -1000.0f);
                EXPECT_LE(t->top.y, 1000.0f);
                EXPECT_GE(std::min(t->top.xLeft, t->bottom.xLeft), -1000.0f);
                EXPECT_LE(std::max(t->top.xRight, t->bottom.xRight), 1000.0f);
                // Flat trapezoids have no inside to test, and the holes belong to the ground only.
                // One point is enough for the rest, since walls bound trapezoids and do not run
                // through them; the mean of the four x values is the middle at half height.
                if (t->top.y > t->bottom.y && mi == 0) {
                    const double cy = (t->top.y + t->bottom.y) / 2;
                    const double cx = (t->top.xLeft + t->top.xRight + t->bottom.xLeft + t->bottom.xRight) / 4;
                    for (const Poly& h : g.holes)
                        EXPECT_FALSE(InsidePoly(h, cx, cy)) << cx << ", " << cy;
                }
            }
            // Every trapezoid is reachable from a start point.
            std::set<const PathTrapezoid*> seen;
            std::vector<const PathTrapezoid*> queue;
            // Floods the map from the start points over all four links. The list is used as a
            // stack; the order does not matter, because only the set reached in the end counts.
            for (uint32_t s = 0; s < map.startPointCount; ++s) {
                PathPoint p{map.startPoints[s].x, map.startPoints[s].y, mi, nullptr};
                const PathTrapezoid* t = FindTrapezoid(path, p);
                ASSERT_TRUE(t);
                // Start points may share a trapezoid, as the deck's two can, so each is queued
                // only when first seen.
                if (seen.insert(t).second)
                    queue.push_back(t);
            }
            while (!queue.empty()) {
                const PathTrapezoid* t = queue.back();
                queue.pop_back();
                for (const PathTrapezoid* n : {t->above[0], t->above[1], t->below[0], t->below[1]})
                    if (n && seen.insert(n).second)
                        queue.push_back(n);
            }
            EXPECT_EQ(seen.size(), map.trapezoidCount);
        }

        // The deck's portal strips are cut to the ground's |y| < 50.
        const PathMap& deckMap = IPathMap(path, 1);
        // Each deck portal needs its counterpart in map 0, and no trapezoid of its strip may reach
        // beyond the span that the ground stored.
        ASSERT_EQ(deckMap.portalCount, 2u);
        for (uint32_t p = 0; p < 2; ++p) {
            const PathPortal& portal = deckMap.portals[p];
            ASSERT_TRUE(portal.pair);
            EXPECT_EQ(portal.pair->map, 0);
            for (uint32_t k = 0; k < portal.trapezoidCount; ++k) {
                EXPECT_LE(portal.trapezoids[k]->top.y, 50.0f);
                EXPECT_GE(portal.trapezoids[k]->bottom.y, -50.0f);
            }
        }

        // 100,000 points: the imported map's locator answers what the
        // builder's did, but within 0.01 of an edge, where narrowing decides.
        std::mt19937 rng(seed * 77);
        std::uniform_real_distribution<double> coord(-1100, 1100);
        uint32_t compared = 0;
        for (int i = 0; i < 100000; ++i) {
            // Every fifth point goes to the deck: 20,000 there and 80,000 on the ground. Deck
            // points are squeezed to |y| <= 110 so that enough of them meet its 120 units of
            // height.
            const uint32_t mi = i % 5 == 0 ? 1 : 0;
            // Narrowed to float before either lookup, so both locators are asked about the same
            // point.
            const float x = (float)coord(rng), y = (float)(mi ? coord(rng) / 10 : coord(rng));
            const Trapezoid* built = builders[mi]->Locate(x, y);
            if (built && NearEdge(built, x, y))
                continue;
            PathPoint p{x, y, mi, nullptr};
            const PathTrapezoid* found = FindTrapezoid(path, p);
            const PathMap& map = IPathMap(path, mi);
            if (built) {
                ASSERT_TRUE(found) << x << ", " << y;
                // The writer numbers trapezoids as it writes and the kept builder still has those
                // numbers; the pointer difference gives the imported one's position.
                EXPECT_EQ((int32_t)(found - map.trapezoids), built->index) << x << ", " << y;
                ++compared;
            } else if (found) {
                // Outside the builder's kept area the import finds nothing but
                // within 0.01 of the border of what it finds.
                EXPECT_TRUE(NearEdgeF(found, x, y)) << x << ", " << y;
            }
        }
        // By area some 62,000 ground points and 2,000 deck points fall on walkable parts before
        // the boxes are taken off, so 50,000 leaves room for them and for skipped points near
        // edges.
        EXPECT_GT(compared, 50000u);
        PathDestroy(path);
    }
}

TEST(PathBuildRoundTrip, BuildsAreDeterministic) {
    PathbuildGenerated g = Generate(9);
    PathbuildBytes a0, a1, b0, b1;
    // Each run has its own table; with one for both, the second run would start with the spans of
    // the first. Equal bytes also mean that memory addresses do not influence the output.
    PathSpanTable s1, s2;
    ASSERT_TRUE(PathbuildBuild(g.ground, 0, &a0, &s1));
    ASSERT_TRUE(PathbuildBuild(g.deck, 1, &a1, &s1));
    ASSERT_TRUE(PathbuildBuild(g.ground, 0, &b0, &s2));
    ASSERT_TRUE(PathbuildBuild(g.deck, 1, &b1, &s2));
    EXPECT_EQ(a0, b0);
    EXPECT_EQ(a1, b1);
}

// The build frees its nodes, subsegments and trapezoids while it writes;
// a builder kept for inspection frees nothing. Both write the same bytes,
// portals and clipped spans included.
TEST(PathBuildRoundTrip, FreeingWhileWritingWritesTheSameBytes) {
    for (int seed : {3, 9, 21}) {
        SCOPED_TRACE(seed);
        PathbuildGenerated g = Generate(seed);
        PathbuildBytes freed0, freed1, kept0, kept1;
        PathSpanTable s1, s2;
        ASSERT_TRUE(PathbuildBuild(g.ground, 0, &freed0, &s1));
        ASSERT_TRUE(PathbuildBuild(g.deck, 1, &freed1, &s1));
        // This builder is dropped at once. Only its bytes and the spans it stored in s2 for the
        // deck are needed.
        ASSERT_TRUE(BuildKept(g.ground, 0, &s2, &kept0));
        std::unique_ptr<Builder> deck = BuildKept(g.deck, 1, &s2, &kept1);
        ASSERT_TRUE(deck);
        EXPECT_FALSE(freed0.empty());
        EXPECT_EQ(freed0, kept0);
        EXPECT_EQ(freed1, kept1);
        // The kept builder still has what it wrote.
        EXPECT_TRUE(deck->root);
        EXPECT_GT(deck->liveCount, 0u);
    }
}

// The rooms of tools/refs/pathbuildref.py: the kept trapezoids cover the walkable
// region's shoelace area, and the imported map finds exactly the points the
// reference calls walkable.
TEST(PathBuildRoundTrip, RoomsAgreeWithTheReference) {
    const PathbuildBytes file = pathtest::ReadFile(pathtest::DataPath("pathbuild_rooms.input"));
    ASSERT_GT(file.size(), 8u);
    ASSERT_EQ(std::memcmp(file.data(), "PBR1", 4), 0);
    size_t at = 4;
    Input in;
    // The count is read once, in the loop's initialiser, and then counted down. The file is read
    // strictly in order: the segments, the starts, the area, then the test points.
    for (uint32_t n = Get<uint32_t>(file, &at); n; --n) {
        const double x0 = Get<double>(file, &at), y0 = Get<double>(file, &at);
        const double x1 = Get<double>(file, &at), y1 = Get<double>(file, &at);
        in.segs.push_back(Seg(x0, y0, x1, y1));
    }
    for (uint32_t n = Get<uint32_t>(file, &at); n; --n) {
        const double x = Get<double>(file, &at);
        in.starts.push_back({x, Get<double>(file, &at), 0});
    }
    const double area = Get<double>(file, &at);
    PathbuildBytes out;
    ASSERT_TRUE(PathbuildBuild(in, 0, &out));
    double built = 0;
    for (const RTrap& t : ReadOnly(out).traps)
        built += Area(t);
    // Much tighter than the rooms above: one millionth of the reference's area.
    EXPECT_NEAR(built, area, area * 1e-6);

    const PathbuildBytes chunk = WrapChunk({out}, {0xFFFF});
    PathState* path = PathImportData(GUID, chunk.data(), (uint32_t)chunk.size(), nullptr);
    ASSERT_TRUE(path);
    uint32_t walkable = 0, mismatches = 0;
    const uint32_t points = Get<uint32_t>(file, &at);
    for (uint32_t i = 0; i < points; ++i) {
        const double x = Get<double>(file, &at), y = Get<double>(file, &at);
        const bool expected = Get<uint8_t>(file, &at) != 0;
        walkable += expected;
        PathPoint p{(float)x, (float)y, 0, nullptr};
        // Each disagreement is counted, but only the first nine are printed, so a broken build
        // does not flood the output.
        if ((FindTrapezoid(path, p) != nullptr) != expected && ++mismatches < 10)
            ADD_FAILURE() << x << ", " << y << (expected ? " walkable" : " not walkable");
    }
    EXPECT_EQ(mismatches, 0u);
    // At least a quarter of the points must be walkable and a quarter not, else a locator that
    // always gives one answer could do well here.
    EXPECT_GT(walkable, points / 4);
    EXPECT_GT(points - walkable, points / 4);
    PathDestroy(path);
}
