// The Path bloat's front half: the terrain flood and its tracing, the
// gathering of input records into segments, portals and start points, the
// build driver, and the whole bloat of generated input, whose checksum is
// checked with a bitwise CRC-32 written here from the standard's polynomial.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/log.h"
#include "engine/map/mapchunk.h"
#include "engine/map/path/pathdriver.h"
#include "engine/map/path/pathmap.h"
#include "testsupport/logcapture.h"

namespace {

using PathfloodBytes = std::vector<uint8_t>;
// Distance between neighbouring terrain samples, and so the side of a flood cell. The tile checks
// further down divide by a literal 96, so the two must stay equal.
constexpr float CELL = 96.0f;
constexpr double DEG = 3.14159265358979323846 / 180.0;

// A sample grid over the map rect {0, 0, 96 (w - 1), 96 (h - 1)}.
struct Grid {
    // Counts of samples, not of cells: w samples in a row span w - 1 cells of 96 units, so a
    // 16-sample row is 1440 units long.
    uint32_t w, h;
    std::vector<float> v;
    Grid(uint32_t w_, uint32_t h_, float value = 0.0f) : w(w_), h(h_), v((size_t)w_ * h_, value) {}
    float& At(uint32_t row, uint32_t column) { return v[(size_t)row * w + column]; }
    // Hands out a pointer into v without copying, so the Grid must outlive the view and v must not
    // be resized while the view is in use.
    PathFloodGrid View() const { return {w, h, v.data()}; }
    float X0() const { return 0.0f; }
    // Row 0 lies at this top edge and rows run downward, so y falls as the row index grows.
    float Y1() const { return CELL * (float)(h - 1); }
    std::array<float, 4> Rect() const { return {0.0f, 0.0f, CELL * (float)(w - 1), CELL * (float)(h - 1)}; }
    // Sample columns falling away to the right with the slope of each cell
    // column (degrees, index = cell column 1 ..).
    void Columns(const std::vector<double>& degrees) {
        // Rewrites the whole grid, so a value given to the constructor is lost. Heights are summed
        // in double and rounded only when stored, which keeps rounding from building up along a
        // row. Slopes {45, 45} give 0, -96, -192, and columns past the end of the list stay level
        // at the last height.
        for (uint32_t row = 0; row < h; ++row) {
            double z = 0.0;
            At(row, 0) = 0.0f;
            for (uint32_t j = 1; j < w; ++j) {
                const double a = j - 1 < degrees.size() ? degrees[j - 1] : 0.0;
                z -= CELL * std::tan(a * DEG);
                At(row, j) = (float)z;
            }
        }
    }
};

// The centre of cell (row, column) of the flood's cell grid.
PathStartPoint CellCentre(const Grid& g, uint32_t row, uint32_t column) {
    // Cell numbers start at 1 because cell 0 belongs to the outer ring: cell (row, column) has
    // sample (row - 1, column - 1) as its upper left corner. Cell (1, 1) therefore has its centre
    // at x = 48 and 48 below the top edge.
    return {g.X0() + ((float)column - 0.5f) * CELL, g.Y1() - ((float)row - 0.5f) * CELL};
}

uint32_t Tri(const Grid& g, uint32_t row, uint32_t column, uint32_t k) {
    // The cell grid is two cells wider than the samples, for the ring on either side, and holds
    // two triangles per cell. With w = 10, cell (3, 4) has its triangles at (3 * 12 + 4) * 2 = 80
    // and 81.
    return ((row * (g.w + 2)) + column) * 2 + k;
}

struct Flooded {
    std::vector<PathSegment> segments;
    TArray<uint8_t> tri;
    PathFloodStats stats;
};

Flooded Flood(const Grid& g, std::vector<PathStartPoint> starts, uint32_t level = 2, uint32_t flags = 0,
              std::vector<MathVec2> portals = {}) {
    Flooded f;
    TArray<PathSegment> segs;
    // The statistics are read through a separate call that takes no argument, so they are copied
    // right after this flood, before another one can run.
    PathFloodTerrain(level, g.View(), g.X0(), g.Y1(), flags, (uint32_t)starts.size(), starts.data(),
                     (uint32_t)portals.size(), portals.data(), &segs, &f.tri);
    f.segments.assign(segs.Ptr(), segs.Ptr() + segs.Count());
    f.stats = PathFloodLastStats();
    return f;
}

bool Reached(const Flooded& f, const Grid& g, uint32_t row, uint32_t column) {
    // Both triangles must be reached. A cell entered through one half only counts as not reached,
    // which matters at the edge of steep ground.
    return (f.tri[Tri(g, row, column, 0)] & PATH_TRI_REACHED) && (f.tri[Tri(g, row, column, 1)] & PATH_TRI_REACHED);
}

// The segments form closed loops: every end point is met an even number of
// times, and each segment starts at its upper end.
void ExpectClosed(const std::vector<PathSegment>& segs) {
    // Keyed by the exact coordinates with no tolerance, so two segments that should meet must
    // produce equal doubles. The check asks for an even count and not for two, since loops may
    // touch in a point and a flood with several starts can trace the same border more than once.
    std::map<std::pair<double, double>, int> degree;
    for (const PathSegment& s : segs) {
        // On a level segment the right end counts as the upper one, so a segment between two
        // different points has just one valid direction.
        EXPECT_TRUE(s.startY > s.endY || (s.startY == s.endY && s.startX >= s.endX));
        // Compared exactly: the stored vector must be the plain difference of the stored ends, not
        // one computed before they were rounded or swapped.
        EXPECT_EQ(s.vectorX, s.endX - s.startX);
        EXPECT_EQ(s.vectorY, s.endY - s.startY);
        EXPECT_EQ(s.map, 0);
        EXPECT_EQ(s.portal, 0xFFFF);
        ++degree[{s.startX, s.startY}];
        ++degree[{s.endX, s.endY}];
    }
    for (const auto& [p, d] : degree)
        EXPECT_EQ(d % 2, 0) << p.first << ", " << p.second;
}

// ---------------------------------------------------------------------------
// The flood.

TEST(PathFlood, AFlatGridWithOneStartTracesOneClosedLoopAroundTheInterior) {
    Grid g(16, 12);
    Flooded f = Flood(g, {CellCentre(g, 6, 8)});
    EXPECT_EQ(f.stats.loops, 1u);
    // The flooded cells are columns 1 to 16 and rows 1 to 12, one more each way than lie between
    // the samples, with two triangles apiece: 384 in all.
    EXPECT_EQ(f.stats.reachedTriangles, 16u * 12u * 2u);
    ASSERT_GE(f.segments.size(), 4u);
    ExpectClosed(f.segments);
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const PathSegment& s : f.segments) {
        x0 = std::min({x0, s.startX, s.endX});
        x1 = std::max({x1, s.startX, s.endX});
        y0 = std::min({y0, s.startY, s.endY});
        y1 = std::max({y1, s.startY, s.endY});
        // Straight sides: the simplification leaves axis-parallel segments.
        EXPECT_TRUE(s.vectorX == 0.0 || s.vectorY == 0.0);
    }
    // Interior cells 1 .. w and 1 .. h (the last row and column repeat).
    EXPECT_EQ(x0, 0.0);
    // One cell past the map rect, whose right edge is at 15 * 96 = 1440. The bottom edge goes past
    // it in the same way, to -96.
    EXPECT_EQ(x1, 16 * 96.0);
    EXPECT_EQ(y1, 11 * 96.0);
    EXPECT_EQ(y0, -96.0);
}

TEST(PathFlood, SlopeThresholdsDependOnTheFormatLevel) {
    struct Case {
        uint32_t level;
        double degrees;
        uint8_t cls;
    } cases[] = {
        {0, 29.0, PATH_TRI_WALKABLE}, {1, 31.0, PATH_TRI_STEEP},    {1, 34.5, PATH_TRI_STEEP},
        {1, 36.0, PATH_TRI_BLOCKED},  {2, 36.0, PATH_TRI_WALKABLE}, {2, 39.0, PATH_TRI_WALKABLE},
        {2, 41.0, PATH_TRI_STEEP},    {3, 44.0, PATH_TRI_STEEP},    {4, 46.0, PATH_TRI_BLOCKED},
    };
    for (const Case& c : cases) {
        Grid g(10, 6);
        g.Columns(std::vector<double>(9, c.degrees));
        // No start point is given, so nothing is reached. The classes are set all the same,
        // because classifying the terrain does not depend on the starts.
        Flooded f = Flood(g, {}, c.level);
        for (uint32_t k = 0; k < 2; ++k) {
            // The table brackets the limits: 36 degrees is blocked at level 1 and walkable at
            // level 2, where steep ground begins between 39 and 41 degrees.
            EXPECT_EQ(f.tri[Tri(g, 3, 4, k)] & PATH_TRI_CLASS, c.cls) << c.level << " " << c.degrees << " " << k;
            EXPECT_NEAR(PathFloodTriangleAngle(g.View(), 3, 4, k), c.degrees * DEG, 1e-5);
        }
        // The outer ring is blocked whatever the slope.
        EXPECT_EQ(f.tri[Tri(g, 0, 4, 0)], PATH_TRI_BLOCKED);
        // Column 11 is w + 1, the last of the 12 cell columns and so the right side of the ring.
        // The whole byte is compared here, so a reached or near bit on the ring would fail too.
        EXPECT_EQ(f.tri[Tri(g, 3, 11, 1)], PATH_TRI_BLOCKED);
    }
}

// The classification compares cosines and takes the arc cosine only near a
// limit: every triangle's slope and class must be what the arc cosine of
// the plane through its corners gives, also for slopes a hair either side
// of each limit and for corner values a terrain should not have.
TEST(PathFlood, SlopeAndClassAreTheArcCosineOfTheCornersPlane) {
    // The steep and blocked limits of level 1 (30, 35) and of level 2 (40, 45), so one terrain
    // serves both passes. Four limits with seven offsets give the 28 sloped columns, and the
    // remaining columns are flat.
    const double limits[] = {30.0, 35.0, 40.0, 45.0};
    std::vector<double> degrees;
    for (double limit : limits)
        for (double d : {-1e-3, -1e-5, -1e-6, 0.0, 1e-6, 1e-5, 1e-3})
            degrees.push_back(limit + d);
    Grid g(40, 40);
    g.Columns(degrees);  // 28 columns of slopes around the limits
    uint32_t seed = 7;
    auto next = [&]() {
        // The upper 24 bits divided by 2^24 give a value from 0 up to but not including 1 that a
        // float holds exactly. The fixed seed makes the terrain the same on each run.
        seed = seed * 1664525u + 1013904223u;
        return (float)(seed >> 8) / 16777216.0f;
    };
    for (uint32_t row = 20; row < 40; ++row)
        for (uint32_t j = 0; j < 40; ++j)
            g.At(row, j) = 200.0f * next() - 100.0f;  // rough ground: every slope
    // Placed on a diagonal from sample (30, 10) to (37, 17), inside the rough half, so that each
    // odd value meets ordinary neighbours in several triangles.
    const float odd[] = {INFINITY, -INFINITY, NAN, 1e30f, -1e30f, 1e-30f, 0.0f, -0.0f};
    for (uint32_t i = 0; i < 8; ++i)
        g.At(30 + i, 10 + i) = odd[i];
    for (uint32_t level : {1u, 2u}) {
        // The limits as the flood holds them: float products of degrees.
        const float fdeg = 3.14159265358979323846f / 180.0f;
        // Built in float like the angle they are compared with. Limits computed in double could
        // put a slope right at a limit into the other class.
        const float steepF = (level < 2 ? 30.0f : 40.0f) * fdeg, blockedF = (level < 2 ? 35.0f : 45.0f) * fdeg;
        Flooded f = Flood(g, {}, level);
        // Starts at 1 and stops short of g.h and g.w, which leaves out the ring and the repeated
        // last row and column. Each cell visited has four samples of its own.
        for (uint32_t row = 1; row < g.h; ++row)
            for (uint32_t column = 1; column < g.w; ++column)
                for (uint32_t k = 0; k < 2; ++k) {
                    // The upper left corner is one sample up and to the left of the cell's number,
                    // and adding a row length gives the corner below it.
                    const float* top = g.v.data() + (size_t)(row - 1) * g.w + (column - 1);
                    const float* bottom = top + g.w;
                    const MathVec3 tl = {0.0f, 0.0f, top[0]}, tr = {CELL, 0.0f, top[1]};
                    const MathVec3 bl = {0.0f, -CELL, bottom[0]}, br = {CELL, -CELL, bottom[1]};
                    MathPlane plane;
                    // The cell is cut from its upper right to its lower left corner. The first
                    // triangle takes the upper left corner, the second the lower right one. The
                    // order of the points sets the sign of the normal, which the minus below turns
                    // round so that level ground gives angle 0.
                    if (k == 0)
                        MathPlaneFromPoints(&plane, tl, tr, bl);
                    else
                        MathPlaneFromPoints(&plane, tr, br, bl);
                    const float angle = std::acos(std::clamp(-plane.nz, -1.0f, 1.0f));
                    const float got = PathFloodTriangleAngle(g.View(), row, column, k);
                    // Compared by bytes because the odd heights can give a NaN angle, which is
                    // unequal even to itself. It also tells 0.0 from -0.0.
                    ASSERT_TRUE(std::memcmp(&angle, &got, sizeof(float)) == 0)
                        << row << " " << column << " " << k << ": " << angle << " " << got;
                    // The same three corners, in the same order, as the plane above: upper left,
                    // upper right, lower left for the first triangle and upper right, lower right,
                    // lower left for the second.
                    const float v0 = k ? top[1] : top[0], v1 = k ? bottom[1] : top[1], v2 = bottom[0];
                    uint8_t cls = PATH_TRI_WALKABLE;
                    // The corner rule comes first: three heights above 40 block even level ground.
                    // A NaN height fails its comparison with 40, and a NaN angle fails both angle
                    // comparisons, so such a triangle is expected to be walkable.
                    if ((v0 > 40.0f && v1 > 40.0f && v2 > 40.0f) || angle > blockedF)
                        cls = PATH_TRI_BLOCKED;
                    else if (angle > steepF)
                        cls = PATH_TRI_STEEP;
                    ASSERT_EQ(f.tri[Tri(g, row, column, k)] & PATH_TRI_CLASS, cls)
                        << level << ": " << row << " " << column << " " << k << " " << angle;
                }
    }
}

TEST(PathFlood, CornerValuesAndTheFloodFlagDecideBeforeTheSlope) {
    struct Case {
        float value;
        double degrees;
        uint32_t flags;
        uint8_t cls;
    } cases[] = {
        {40.0f, 0.0, 0, PATH_TRI_WALKABLE},  // not above 40
        {41.0f, 0.0, 0, PATH_TRI_BLOCKED},   // all three above 40
        {0.0f, 60.0, PATH_FLOOD_FLAG, PATH_TRI_BLOCKED},  // falling: first corners negative
        {0.0f, 60.0, 0, PATH_TRI_BLOCKED},
    };
    for (const Case& c : cases) {
        Grid g(10, 6, c.value);
        // Setting slopes overwrites the constant height, so it is done only for the sloped cases.
        // The level cases need their 40 or 41 kept.
        if (c.degrees)
            g.Columns(std::vector<double>(9, c.degrees));
        Flooded f = Flood(g, {}, 2, c.flags);
        EXPECT_EQ(f.tri[Tri(g, 3, 4, 0)] & PATH_TRI_CLASS, c.cls) << c.value << " " << c.degrees;
    }
    // A rising 60-degree ramp with the flood flag: first corners are not
    // negative, so it is walkable.
    Grid g(10, 6);
    // Each column rises by 96 * tan(60), about 166.3, from -2000 at the left to about -503 at the
    // right. The samples are therefore all negative until the one below is raised.
    for (uint32_t row = 0; row < 6; ++row)
        for (uint32_t j = 0; j < 10; ++j)
            g.At(row, j) = (float)(j * CELL * std::tan(60 * DEG) - 2000.0);
    g.At(2, 3) = 1.0f;  // cell (3, 4)'s first corner
    Flooded f = Flood(g, {}, 2, PATH_FLOOD_FLAG);
    EXPECT_EQ(f.tri[Tri(g, 3, 4, 0)] & PATH_TRI_CLASS, PATH_TRI_WALKABLE);
    // This cell's first corner is sample (2, 5), at about -1169. The slope is the same as in the
    // raised cell's surroundings, but the negative corner leaves it blocked.
    EXPECT_EQ(f.tri[Tri(g, 3, 6, 0)] & PATH_TRI_CLASS, PATH_TRI_BLOCKED);
}

TEST(PathFlood, ASteepTriangleIsEnteredOnlyUnderTheJoinThreshold) {
    // Level 1: steep above 30, join under 15. Flat, then either a gentle
    // ramp leading onto 32 degrees or 32 degrees straight from the flat.
    struct Case {
        std::vector<double> columns;
        bool steepReached;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 25, 25, 25, 32, 32, 32, 0, 0, 0}, true},
        {{0, 0, 0, 0, 0, 0, 32, 32, 32, 32, 32, 32, 0, 0, 0}, false},
        {{0, 0, 0, 0, 0, 0, 14, 28, 32, 32, 32, 32, 0, 0, 0}, true},
    };
    // Entry 6 of a list is cell column 7. In the first case the step from 25 to 32 degrees is 7,
    // under the limit of 15, so the flood goes on. In the second it is 32 and the flood stops. In
    // the third 14 and 28 are walkable, and from 28 the step is only 4.
    for (const Case& c : cases) {
        Grid g(16, 8);
        g.Columns(c.columns);
        Flooded f = Flood(g, {CellCentre(g, 4, 2)}, 1);
        // Guards the setup: 32 degrees has to lie between the steep and blocked limits of level 1,
        // or the reach test below would prove nothing about joining.
        EXPECT_EQ(f.tri[Tri(g, 4, 11, 0)] & PATH_TRI_CLASS, PATH_TRI_STEEP);
        EXPECT_EQ(Reached(f, g, 4, 11), c.steepReached) << c.columns[6];
        // From 32 degrees the flat beyond is 32 away: walkable ground is
        // entered whatever the step.
        EXPECT_EQ(Reached(f, g, 4, 14), c.steepReached);
        EXPECT_TRUE(Reached(f, g, 4, 5));
        ExpectClosed(f.segments);
    }
}

TEST(PathFlood, APortalLineOverSteepGroundMakesTheCrossedCellsWalkable) {
    Grid g(16, 8);
    g.Columns({0, 0, 0, 0, 0, 0, 32, 32, 32, 0, 0, 0, 0, 0, 0});
    const PathStartPoint start = CellCentre(g, 4, 2);
    // Without a portal line the steep band at cell columns 7 to 9 cuts the map from top to bottom,
    // and the step from 0 to 32 degrees is too large to enter it. This shows that the portal alone
    // opens the way in the second flood.
    Flooded closed = Flood(g, {start}, 1);
    EXPECT_FALSE(Reached(closed, g, 4, 12));
    // The line runs along the middle of row 5, from flat ground left of the band to flat ground
    // right of it, so it passes through cells 5 to 11 and no other row.
    const PathStartPoint a = CellCentre(g, 5, 5), b = CellCentre(g, 5, 11);
    Flooded open = Flood(g, {start}, 1, 0, {{a.x, a.y}, {b.x, b.y}});
    for (uint32_t column = 5; column <= 11; ++column) {
        // Only the reached bit is masked out, so any further bit in a crossed cell fails the test.
        EXPECT_EQ(open.tri[Tri(g, 5, column, 0)] & ~PATH_TRI_REACHED, PATH_TRI_CROSSED | PATH_TRI_NEAR);
        EXPECT_TRUE(Reached(open, g, 5, column)) << column;
    }
    // Cells off the line and beyond the band: once across, the flood spreads over the far side as
    // usual.
    EXPECT_TRUE(Reached(open, g, 4, 12));
    EXPECT_TRUE(Reached(open, g, 2, 14));
    // Cells two rows off the line are near it; three rows off are not.
    EXPECT_TRUE(open.tri[Tri(g, 3, 8, 1)] & PATH_TRI_NEAR);
    EXPECT_FALSE(open.tri[Tri(g, 2, 8, 1)] & PATH_TRI_NEAR);
    // The crossed cells keep their slope: the band beside them is entered
    // from them (no angle step).
    EXPECT_EQ(open.tri[Tri(g, 3, 8, 1)] & PATH_TRI_CLASS, PATH_TRI_STEEP);
    EXPECT_TRUE(Reached(open, g, 3, 8));
    ExpectClosed(open.segments);
}

TEST(PathFlood, StartPointsOnBlockedGroundOrInsideReachedGroundAddNoTriangle) {
    Grid g(12, 10);
    // Far outside the map: clamped onto the blocked ring.
    Flooded outside = Flood(g, {{-5000.0f, 90000.0f}});
    EXPECT_EQ(outside.stats.reachedTriangles, 0u);
    EXPECT_TRUE(outside.segments.empty());

    // The first start already floods the whole level grid, so the second start of the next flood
    // falls on ground that has been reached. It adds no triangles but still gets its own tracing
    // pass, which doubles both the segments and the loops.
    Flooded one = Flood(g, {CellCentre(g, 3, 3)});
    Flooded two = Flood(g, {CellCentre(g, 3, 3), CellCentre(g, 8, 9)});
    EXPECT_EQ(two.stats.reachedTriangles, one.stats.reachedTriangles);
    // The second pass traces the same borders again.
    EXPECT_EQ(two.segments.size(), 2 * one.segments.size());
    EXPECT_EQ(two.stats.loops, 2u);
}

Grid Hills(uint32_t w, uint32_t h, uint32_t seed) {
    // Starts from -400 everywhere and sinks six round hollows into it, so no height comes near the
    // corner limit of 40. For a single hollow of radius r cells the steepest slope is about 2.68 /
    // r: 53 degrees at radius 2 and 17 degrees at radius 9. This mixes walkable, steep and blocked
    // ground.
    Grid g(w, h);
    uint32_t s = seed * 2654435761u + 1;
    std::vector<std::array<float, 3>> hills;
    for (int i = 0; i < 6; ++i) {
        // The values are taken from the upper bits, because the low bits of such a generator
        // repeat after a short period. Sixteen bits make a fraction of the width or height, and
        // three bits make a radius from 2 to 9 cells.
        s = s * 1103515245u + 12345u;
        const float cx = (float)(s >> 8 & 0xFFFF) / 65536.0f * (float)w;
        s = s * 1103515245u + 12345u;
        const float cy = (float)(s >> 8 & 0xFFFF) / 65536.0f * (float)h;
        s = s * 1103515245u + 12345u;
        hills.push_back({cx, cy, 2.0f + (float)(s >> 12 & 7)});
    }
    for (uint32_t i = 0; i < h; ++i)
        for (uint32_t j = 0; j < w; ++j) {
            float z = -400.0f;
            for (const auto& hl : hills) {
                const float d2 = ((float)j - hl[0]) * ((float)j - hl[0]) + ((float)i - hl[1]) * ((float)i - hl[1]);
                z -= 300.0f * std::exp(-d2 / (hl[2] * hl[2]));
            }
            g.At(i, j) = z;
        }
    return g;
}

TEST(PathFlood, TwoRunsGiveByteIdenticalSegmentArrays) {
    const Grid g = Hills(48, 40, 3);
    const std::vector<PathStartPoint> starts = {CellCentre(g, 5, 5), CellCentre(g, 30, 40), CellCentre(g, 20, 20)};
    Flooded a = Flood(g, starts, 1), b = Flood(g, starts, 1);
    ASSERT_GT(a.segments.size(), 8u);
    ASSERT_EQ(a.segments.size(), b.segments.size());
    for (size_t i = 0; i < a.segments.size(); ++i) {
        const PathSegment &x = a.segments[i], &y = b.segments[i];
        // The fields are copied into plain arrays first, so that padding inside the struct cannot
        // affect the byte compare. Comparing bytes also catches a difference between 0.0 and -0.0.
        const double fx[6] = {x.startX, x.startY, x.endX, x.endY, x.vectorX, x.vectorY};
        const double fy[6] = {y.startX, y.startY, y.endX, y.endY, y.vectorX, y.vectorY};
        ASSERT_EQ(std::memcmp(fx, fy, sizeof fx), 0) << i;
        ASSERT_EQ(x.map, y.map);
        ASSERT_EQ(x.portal, y.portal);
    }
    ExpectClosed(a.segments);
    // Hills steeper than the limits leave holes: more than one loop.
    EXPECT_GT(a.stats.loops, 3u);
}

// ---------------------------------------------------------------------------
// Gathering.

PathInputPoint R(float x, float y, uint32_t map = 0, uint32_t flags = 0, uint16_t key = 0, uint16_t other = 0) {
    return {x, y, 0.0f, map, flags, key, other};
}

struct Added {
    std::vector<PathSegment> segments;
    std::vector<PathPortalDef> portals;
    std::vector<PathBuildStart> starts;
};

Added Add(const std::vector<PathInputPoint>& records) {
    TArray<PathSegment> s;
    TArray<PathPortalDef> p;
    TArray<PathBuildStart> st;
    PathDataAddPoints((uint32_t)records.size(), records.data(), &s, &p, &st);
    Added a;
    a.segments.assign(s.Ptr(), s.Ptr() + s.Count());
    a.portals.assign(p.Ptr(), p.Ptr() + p.Count());
    a.starts.assign(st.Ptr(), st.Ptr() + st.Count());
    return a;
}

TEST(PathGather, PolylinesEndAtFlag2AndDegenerateSegmentsAreLogged) {
    vhtest::LogCapture log;
    // Six records, two segments. The end flag on (100, 0) keeps it from being joined to (200, 0).
    // The pair at (300, 100) has no length, so it gives a log line and no segment. The start
    // record belongs to no polyline.
    Added a = Add({R(0, 0), R(100, 0, 0, PATH_INPUT_END), R(200, 0), R(300, 100), R(300, 100, 0, PATH_INPUT_END),
                   R(50, 60, 3, PATH_INPUT_START)});
    ASSERT_EQ(a.segments.size(), 2u);
    EXPECT_EQ(a.segments[0].startX, 100.0);
    EXPECT_EQ(a.segments[0].endX, 0.0);
    EXPECT_EQ(a.segments[1].startX, 300.0);
    EXPECT_EQ(a.segments[1].startY, 100.0);
    EXPECT_EQ(log.Count(LOG_SEVERE, L"Degenerate pathing segment at (300, 100)"), 1u);
    ASSERT_EQ(a.starts.size(), 1u);
    EXPECT_EQ(a.starts[0].x, 50.0);
    EXPECT_EQ(a.starts[0].map, 3);
}

TEST(PathGather, SegmentsStartAtTheirUpperEndAndPortalSidesFollowTheDirection) {
    struct Case {
        PathInputPoint a, b;
        double startX, startY;
        uint8_t sides;
    } cases[] = {
        // Level: the right end first whichever way it was drawn.
        {R(0, 0), R(100, 0), 100, 0, 0},
        {R(100, 0), R(0, 0), 100, 0, 0},
        // A portal open on its first side: drawn downward it keeps the bit,
        // drawn upward the side is swapped.
        {R(0, 100, 0, PATH_INPUT_PORTAL | PATH_INPUT_OPEN_FIRST, 9, 2), R(0, 0), 0, 100, PATH_PORTAL_SIDE_LEFT},
        {R(0, 0, 0, PATH_INPUT_PORTAL | PATH_INPUT_OPEN_FIRST, 9, 2), R(0, 100), 0, 100, PATH_PORTAL_SIDE_RIGHT},
        {R(0, 100, 0, PATH_INPUT_PORTAL | PATH_INPUT_OPEN_SECOND, 9, 2), R(0, 0), 0, 100, PATH_PORTAL_SIDE_RIGHT},
        {R(0, 0, 0, PATH_INPUT_PORTAL | PATH_INPUT_OPEN_SECOND, 9, 2), R(0, 100), 0, 100, PATH_PORTAL_SIDE_LEFT},
        {R(0, 0, 0, PATH_INPUT_PORTAL | PATH_INPUT_OPEN_FIRST | PATH_INPUT_OPEN_SECOND, 9, 2), R(0, 100), 0, 100,
         PATH_PORTAL_SIDE_LEFT | PATH_PORTAL_SIDE_RIGHT},
        {R(0, 0, 0, PATH_INPUT_PORTAL, 9, 2), R(0, 100), 0, 100, 0},
    };
    for (const Case& c : cases) {
        // The record that begins a segment carries its portal flags, key and other map. The second
        // record only closes the polyline, so its flags are replaced by the end flag.
        PathInputPoint end = c.b;
        end.flags = PATH_INPUT_END;
        Added a = Add({c.a, end});
        ASSERT_EQ(a.segments.size(), 1u);
        EXPECT_EQ(a.segments[0].startX, c.startX);
        EXPECT_EQ(a.segments[0].startY, c.startY);
        if (c.a.flags & PATH_INPUT_PORTAL) {
            ASSERT_EQ(a.portals.size(), 1u);
            // Portal 0 is a valid index, which is why a plain segment is marked with 0xFFFF and
            // not with zero.
            EXPECT_EQ(a.segments[0].portal, 0);
            EXPECT_EQ(a.portals[0].sides, c.sides) << c.a.y;
            EXPECT_EQ(a.portals[0].key, 9);
            EXPECT_EQ(a.portals[0].otherMap, 2);
        } else {
            EXPECT_EQ(a.segments[0].portal, 0xFFFF);
        }
    }
}

TEST(PathGather, PortalIndicesCountFromTheFirstPortalOfTheirMap) {
    const uint32_t P = PATH_INPUT_PORTAL;
    // In the common portal list the two portals of map 1 stand at 2 and 3, but their segments must
    // hold 0 and 1. The last segment is plain and shows that the count does not run on into
    // segments without a portal.
    Added a = Add({R(0, 0, 0, P, 1, 1), R(0, 100, 0, P, 2, 1), R(100, 100, 0, PATH_INPUT_END),
                   R(0, 0, 1, P, 1), R(10, 10, 1, P, 2), R(20, 0, 1, 0), R(30, 0, 1, PATH_INPUT_END)});
    ASSERT_EQ(a.segments.size(), 5u);
    EXPECT_EQ(a.segments[0].portal, 0);
    EXPECT_EQ(a.segments[1].portal, 1);
    EXPECT_EQ(a.segments[2].portal, 0);
    EXPECT_EQ(a.segments[3].portal, 1);
    EXPECT_EQ(a.segments[4].portal, 0xFFFF);
    EXPECT_EQ(a.segments[4].map, 1);
}

TEST(PathGather, StartPointsSnapToTheFourUnitLatticeInsideTheRange) {
    struct Case {
        float x, y;
        bool ok;
        double sx, sy;
    } cases[] = {
        {5.0f, -7.0f, true, 4, -4},   {-5.4f, 7.6f, true, -4, 8},  {131070.0f, -131070.0f, true, 131068, -131068},
        {131071.0f, 0.0f, false, 0, 0}, {0.0f, -131071.0f, false, 0, 0}, {NAN, 0.0f, false, 0, 0},
    };
    // The expected values fit rounding to a whole unit and then cutting toward zero to a multiple
    // of 4: 7.6 becomes 8, but -7 becomes -4 and not -8. The last accepted coordinate is 131070
    // either way, 131071 is refused, and so is NaN.
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        PathBuildStart s{};
        EXPECT_EQ(PathSnapStart({c.x, c.y}, &s), c.ok) << c.x;
        if (c.ok) {
            EXPECT_EQ(s.x, c.sx);
            EXPECT_EQ(s.y, c.sy);
            EXPECT_EQ(s.map, 0);
        } else {
            EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"PathBloatData: start point"), 1u);
        }
    }
}

TEST(PathGather, OutOfRangeStartsAndStartsOnBlockedGroundFailWithALogLine) {
    Grid g(10, 10);
    const auto rect = g.Rect();
    struct Case {
        PathStartPoint start;
        const wchar_t* line;
    } cases[] = {
        {{200000.0f, 10.0f}, L"PathBloatData: start point"},
        {{-90000.0f, 10.0f}, L"PathBloatData: no walkable ground"},
    };
    // The two starts fail at different stages. 200000 is beyond the coordinate range and is
    // refused when snapped. -90000 is within the range but far off the map, so the flood moves it
    // onto the blocked ring and reaches nothing.
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        PathGathered out;
        EXPECT_FALSE(PathDataGatherFrom(2, rect.data(), 0, 1, &c.start, g.View(), 0, nullptr, 0, nullptr, &out));
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, c.line), 1u);
    }
}

// ---------------------------------------------------------------------------
// The build driver.

std::vector<PathSegment> PathfloodBox(int map, double x0, double y0, double x1, double y1) {
    std::vector<PathSegment> out;
    // The first corner is repeated at the end, so that pairs of neighbouring points give the four
    // sides including the closing one.
    const double p[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    for (int i = 0; i < 4; ++i) {
        PathInputPoint a = R((float)p[i][0], (float)p[i][1], map), b = R((float)p[i + 1][0], (float)p[i + 1][1], map);
        // New arrays for each side make s[0] the segment just added. The box must have a width and
        // a height, since a side without length gives no segment to read.
        TArray<PathSegment> s;
        TArray<PathPortalDef> portals;
        PathDataAddSegment(a, b, 0, &s, &portals);
        out.push_back(s[0]);
    }
    return out;
}

TEST(PathBuildMaps, FewerMapsThanOwnersOrAGapInTheIndicesFail) {
    std::vector<PathSegment> segs = PathfloodBox(0, 0, 0, 500, 500);
    for (const PathSegment& s : PathfloodBox(1, 1000, 0, 1200, 200))
        segs.push_back(s);
    // One start inside each box. Segments 0 to 3 belong to map 0 and 4 to 7 to map 1, which the
    // last case relies on when it renumbers from index 4.
    const PathBuildStart starts[] = {{250, 250, 0}, {1100, 100, 1}};
    {
        vhtest::LogCapture log;
        TArray<uint8_t> out;
        EXPECT_TRUE(PathDataBuildMaps(MAP_STAGE_BLOAT, 2, (uint32_t)segs.size(), segs.data(), 0, nullptr, 2, starts,
                                      nullptr, &out));
        // The output begins with the number of maps built. It is copied out because a byte buffer
        // gives no promise of alignment for a 32-bit read.
        uint32_t built;
        std::memcpy(&built, out.Ptr(), 4);
        EXPECT_EQ(built, 2u);
    }
    {
        vhtest::LogCapture log;
        TArray<uint8_t> out;
        EXPECT_FALSE(PathDataBuildMaps(MAP_STAGE_BLOAT, 3, (uint32_t)segs.size(), segs.data(), 0, nullptr, 2,
                                       starts, nullptr, &out));
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"This map has 3 pathable props but only 2 pathing maps were built. "
                                            L"This can happen when"),
                  1u);
    }
    {
        // Map 1 missing: map 2 follows map 0.
        for (size_t i = 4; i < segs.size(); ++i)
            segs[i].map = 2;
        vhtest::LogCapture log;
        TArray<uint8_t> out;
        EXPECT_FALSE(PathDataBuildMaps(MAP_STAGE_BLOAT, 3, (uint32_t)segs.size(), segs.data(), 0, nullptr, 2,
                                       starts, nullptr, &out));
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"PathBloatData: path map 2 follows map 0"), 1u);
        uint32_t built;
        std::memcpy(&built, out.Ptr(), 4);
        // Even after the failure the output holds a count: map 0 was built before the gap was met,
        // and map 2 was not added.
        EXPECT_EQ(built, 1u);
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The whole bloat of generated input.

// CRC-32 (IEEE 802.3, reflected, polynomial 0xEDB88320) bit by bit.
uint32_t BitCrc(const uint8_t* p, size_t n) {
    // The standard starts from all ones and inverts the result, so leading zero bytes change the
    // checksum as well.
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied only when the bit shifted out was 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Builds the short input form, packed without padding: 4 bytes magic, 1 version, 4 sequence, tag 7
// with a 2-byte count and 8 bytes per start, tag 14 with the checksum and one more byte, then the
// end tag. That is 19 + 8n bytes, 35 for two starts. Records here have no size field, unlike those
// of the full chunk.
PathfloodBytes PathfloodStripped(const std::vector<PathStartPoint>& starts, uint32_t checksum, uint32_t sequence = 77) {
    PathfloodBytes b;
    auto put = [&](const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    const uint32_t magic = 0xEEFE704C;
    const uint8_t version = 12, t7 = 7, t14 = 14, t255 = 255, ignored = 0;
    put(&magic, 4);
    put(&version, 1);
    put(&sequence, 4);
    put(&t7, 1);
    const uint16_t count = (uint16_t)starts.size();
    put(&count, 2);
    for (const PathStartPoint& s : starts)
        put(&s, 8);
    put(&t14, 1);
    put(&checksum, 4);
    put(&ignored, 1);
    put(&t255, 1);
    return b;
}

// The full chunk's top-level records: tag -> content.
std::map<uint8_t, PathfloodBytes> Records(const PathfloodBytes& chunk) {
    std::map<uint8_t, PathfloodBytes> out;
    // Skips the header of the full chunk: magic, version and sequence at 4 bytes each. The version
    // takes four bytes here but only one in the stripped form.
    size_t at = 12;
    while (at + 5 <= chunk.size()) {
        const uint8_t tag = chunk[at];
        uint32_t size;
        std::memcpy(&size, &chunk[at + 1], 4);
        EXPECT_LE(at + 5 + size, chunk.size());
        // Stored under its tag, so a repeated tag would replace the earlier content. The end
        // record is kept as well, because the loop stops only after storing it, and it counts
        // toward the size of the map.
        out[tag] = PathfloodBytes(chunk.begin() + (long)at + 5, chunk.begin() + (long)(at + 5 + size));
        at += 5 + size;
        if (tag == 255)
            break;
    }
    // The records must fill the chunk exactly, with nothing after the end record.
    EXPECT_EQ(at, chunk.size());
    return out;
}

// Hilly ground with a deck prop (map 1, owner prop 7) joined to the ground by
// a portal ramp, and a collision wall across part of the ground: slanted, or
// level (its ends then share a y, and the flat trapezoids beside it are the
// only passages past its ends).
constexpr float SLANTED_WALL[4] = {600, 1450, 1400, 1550};
constexpr float LEVEL_WALL[4] = {600, 1500, 1400, 1500};

double PathfloodOrient(double ax, double ay, double bx, double by, double cx, double cy) {
    // Twice the signed area of the triangle a, b, c: positive when c lies to the left of the
    // direction from a to b, negative to the right, and zero when the three are in line.
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

struct PathfloodScene {
    Grid grid = Hills(40, 32, 11);
    std::vector<PathInputPoint> records;
    std::vector<MathVec2> portalPoints;
    // Indexed by path map: map 0 has owner 0 and map 1 has owner 7.
    std::vector<uint16_t> owners = {0, 7};
    std::vector<PathStartPoint> starts;
    // The order of the records matters: the two wall points come first, so records[2] is the
    // deck's portal, which the last test of the document changes by that index.
    explicit PathfloodScene(const float* wall = SLANTED_WALL) {
        const uint32_t P = PATH_INPUT_PORTAL | PATH_INPUT_OPEN_FIRST | PATH_INPUT_OPEN_SECOND;
        // Ground wall (map 0).
        records.push_back(R(wall[0], wall[1]));
        records.push_back(R(wall[2], wall[3], 0, PATH_INPUT_END));
        // Deck (map 1): a square whose left side is a portal to the ground.
        records.push_back(R(2000, 2000, 1, P, 5, 0));
        records.push_back(R(2000, 2400, 1));
        records.push_back(R(2400, 2400, 1));
        records.push_back(R(2400, 2000, 1));
        records.push_back(R(2000, 2000, 1, PATH_INPUT_END));
        records.push_back(R(2200, 2200, 1, PATH_INPUT_START));
        // The same line as the deck's portal segment, given again because the terrain flood takes
        // its portal lines as pairs of points and not from the records.
        portalPoints = {{2000, 2000}, {2000, 2400}};
        // Ground starts only; map 1 gets its start from the record at (2200, 2200).
        starts = {CellCentre(grid, 4, 4), CellCentre(grid, 25, 30)};
    }
    bool Bloat(const PathfloodBytes& strip, PathfloodBytes* out) const {
        TArray<uint8_t> target;
        const auto rect = grid.Rect();
        const bool ok = PathBloatGathered(strip.data(), (uint32_t)strip.size(), rect.data(), nullptr, 2, 0,
                                          grid.View(), (uint32_t)records.size(), records.data(),
                                          (uint32_t)portalPoints.size(), portalPoints.data(), owners.data(),
                                          (uint32_t)owners.size(), nullptr, &target);
        // The output is copied even when the bloat fails, so the tests on broken input can check
        // that nothing was written.
        out->assign(target.Ptr(), target.Ptr() + target.Count());
        return ok;
    }
};

TEST(PathBloat, TheChecksumIsTheCrcOfThePathMapsXorThatOfTheObstacleGrid) {
    const uint8_t known[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // Proves the checksum routine against the published check value for the digits 1 to 9 before
    // anything else is compared with it.
    ASSERT_EQ(BitCrc(known, 9), 0xCBF43926u);
    PathfloodScene scene;
    PathfloodBytes first;
    ASSERT_TRUE(scene.Bloat(PathfloodStripped(scene.starts, 0), &first));
    std::map<uint8_t, PathfloodBytes> rec = Records(first);
    ASSERT_EQ(rec.size(), 6u);
    uint32_t magic, version, sequence;
    std::memcpy(&magic, &first[0], 4);
    std::memcpy(&version, &first[4], 4);
    std::memcpy(&sequence, &first[8], 4);
    EXPECT_EQ(magic, 0xEEFE704Cu);
    EXPECT_EQ(version, 12u);
    EXPECT_EQ(sequence, 77u);
    // The start points keep their stripped layout: a 2-byte count and 8 bytes each, 18 bytes for
    // the two starts.
    EXPECT_EQ(rec[7].size(), 2u + 8 * scene.starts.size());
    const uint32_t crc = BitCrc(rec[8].data(), rec[8].size()) ^ BitCrc(rec[13].data(), rec[13].size());
    // Four bytes of stored checksum followed by one byte that is 1 when it differs from the
    // checksum of the rebuilt data.
    ASSERT_EQ(rec[14].size(), 5u);
    EXPECT_EQ(rec[14][4], 1);  // stored 0 differs
    uint32_t mapCount;
    std::memcpy(&mapCount, rec[8].data(), 4);
    EXPECT_EQ(mapCount, 2u);
    // The last two bytes are owner 7 of map 1, low byte first.
    EXPECT_EQ(rec[12], (PathfloodBytes{2, 0, 0, 0, 7, 0}));

    // The checksum of that bloat, stored: equal, and a second bloat is
    // byte-identical to the first apart from the record it changes.
    PathfloodBytes second, third;
    ASSERT_TRUE(scene.Bloat(PathfloodStripped(scene.starts, crc), &second));
    std::map<uint8_t, PathfloodBytes> rec2 = Records(second);
    EXPECT_EQ(rec2[14][4], 0);
    uint32_t stored;
    std::memcpy(&stored, rec2[14].data(), 4);
    EXPECT_EQ(stored, crc);
    ASSERT_TRUE(scene.Bloat(PathfloodStripped(scene.starts, crc), &third));
    EXPECT_EQ(second, third);
    ASSERT_EQ(first.size(), second.size());
    // The 10 bytes left out are the 5-byte content of record 14 and the tag and size of the empty
    // end record. Everything before them, including the tag and size of record 14, must be equal.
    EXPECT_EQ(PathfloodBytes(first.begin(), first.end() - 10), PathfloodBytes(second.begin(), second.end() - 10));

    // One height changed on the walkable ground: the rebuilt maps differ.
    PathfloodScene changed;
    // On level ground a drop of 150 over one cell of 96 units is about 57 degrees, above the
    // highest blocked limit of 45. The cells around sample (6, 6), not far from the first start,
    // then turn into a hole in the map.
    changed.grid.At(6, 6) -= 150.0f;
    PathfloodBytes fourth;
    ASSERT_TRUE(changed.Bloat(PathfloodStripped(scene.starts, crc), &fourth));
    EXPECT_EQ(Records(fourth)[14][4], 1);
}

// A separate function because a failed ASSERT leaves only the function it stands in. The caller
// can then still run the other wall.
static void CheckFullChunk(const float* WALL) {
    PathfloodScene scene(WALL);
    PathfloodBytes chunk;
    ASSERT_TRUE(scene.Bloat(PathfloodStripped(scene.starts, 0), &chunk));
    const uint32_t guid[4] = {1, 2, 3, 4};
    PathState* path = PathImportData(guid, chunk.data(), (uint32_t)chunk.size(), nullptr);
    ASSERT_TRUE(path);
    ASSERT_EQ(path->staticData->map.Count(), 2u);
    // Looks the deck up by its owner prop and not by its position, and must find map 1.
    EXPECT_EQ(PathGetMapIndex(path, 7, 0), 1u);
    // The chunk was built from a stored checksum of 0, which does not match the rebuilt maps, so
    // the import has to report the difference.
    EXPECT_FALSE(PathIsConsistent(path));
    // Routes between ground points that lie on the map: every way point's
    // leg stays on walkable trapezoids, and a leg never crosses the wall.
    uint32_t s = 99, routes = 0;
    PathPoint out[64];
    const auto rect = scene.grid.Rect();
    for (int i = 0; i < 400; ++i) {
        auto next = [&]() {
            s = s * 1103515245u + 12345u;
            return (float)(s >> 8 & 0xFFFF) / 65536.0f;
        };
        // The values in braces are evaluated from left to right, so x gets the first random number
        // and y the second with any compiler.
        const PathPoint a = {rect[2] * next(), rect[3] * next(), 0, nullptr};
        const PathPoint b = {rect[2] * next(), rect[3] * next(), 0, nullptr};
        // A trapezoid may be returned for a point that is not on it, so finding one is not enough:
        // the distance must be zero as well. Pairs with a point on blocked ground are skipped.
        if (!FindBufferTrapezoid(path, a) || !FindBufferTrapezoid(path, b) ||
            PathTrapezoidDistanceSq(a, FindBufferTrapezoid(path, a)) > 0 ||
            PathTrapezoidDistanceSq(b, FindBufferTrapezoid(path, b)) > 0)
            continue;
        uint32_t count = 0;
        PathQueryRoute(path, a, b, 1e7f, 64, &count, out);
        ASSERT_GT(count, 0u);
        ++routes;
        // The legs run from the start point to the first way point and then from one way point to
        // the next.
        PathPoint from = a;
        for (uint32_t k = 0; k < count; ++k) {
            // Once the route goes up onto the deck its points belong to map 1. The checks below
            // look at ground trapezoids and the ground wall, so they end here.
            if (out[k].map != 0)
                break;
            // Fifteen points between the ends of the leg, at each sixteenth of its length.
            for (int t = 1; t < 16; ++t) {
                const float f = (float)t / 16.0f;
                const PathPoint p = {from.x + (out[k].x - from.x) * f, from.y + (out[k].y - from.y) * f, 0, nullptr};
                const PathTrapezoid* trap = FindBufferTrapezoid(path, p);
                ASSERT_TRUE(trap) << i;
                // The limit is on the squared distance, so a point may lie up to 0.1 units off its
                // trapezoid, which leaves room for float rounding.
                EXPECT_LE(PathTrapezoidDistanceSq(p, trap), 1e-2f) << i;
            }
            // Two segments cross when the ends of each lie on opposite sides of the other. A leg
            // that only touches an end of the wall gives a product of zero and does not count,
            // since a route round the wall may turn right there.
            const bool crossesWall =
                PathfloodOrient(from.x, from.y, out[k].x, out[k].y, WALL[0], WALL[1]) *
                        PathfloodOrient(from.x, from.y, out[k].x, out[k].y, WALL[2], WALL[3]) < 0 &&
                PathfloodOrient(WALL[0], WALL[1], WALL[2], WALL[3], from.x, from.y) *
                        PathfloodOrient(WALL[0], WALL[1], WALL[2], WALL[3], out[k].x, out[k].y) < 0;
            EXPECT_FALSE(crossesWall) << i;
            from = out[k];
        }
    }
    // Most of the checks above sit behind a continue, so without this minimum the test could pass
    // on hardly any routes.
    EXPECT_GT(routes, 50u);

    // Walkable tiles: the rect 95 units wide is one tile wide, 47 none; a
    // span reaching past the row is clipped to it.
    uint32_t dims[2];
    TArray<uint8_t> tiles;
    // The number of tiles is the size divided by 96 and rounded to the nearest whole: 95 gives 1
    // and 47 gives 0. The height of 31 * 96 gives 31 rows.
    const float narrow[4] = {0, 0, 95, rect[3]};
    PathBuildTileMap(path, narrow, dims, &tiles);
    EXPECT_EQ(dims[0], 1u);
    EXPECT_EQ(dims[1], (uint32_t)std::lround(rect[3] / 96));
    EXPECT_EQ(tiles.Count(), dims[0] * dims[1]);
    const float thin[4] = {0, 0, 47, rect[3]};
    PathBuildTileMap(path, thin, dims, &tiles);
    EXPECT_EQ(dims[0], 0u);
    // The array still held the 31 tiles of the call before, so the result must replace the old
    // content and not be added to it.
    EXPECT_EQ(tiles.Count(), 0u);
    PathBuildTileMap(path, rect.data(), dims, &tiles);
    ASSERT_EQ(tiles.Count(), dims[0] * dims[1]);
    // A narrower rect gives the left columns of the full map: spans that
    // reach past a row's end are clipped to it, never carried into the next
    // row.
    const std::vector<uint8_t> full(tiles.Ptr(), tiles.Ptr() + tiles.Count());
    // Saved because rows of the full map and of the narrower ones have different lengths, and each
    // index below has to use the length of its own map.
    const uint32_t fullWidth = dims[0];
    // These widths give 1, 3 and 10 columns.
    for (float width : {95.0f, 300.0f, 1000.0f}) {
        const float part[4] = {0, 0, width, rect[3]};
        uint32_t partDims[2];
        TArray<uint8_t> partTiles;
        PathBuildTileMap(path, part, partDims, &partTiles);
        ASSERT_EQ(partDims[1], dims[1]);
        for (uint32_t row = 0; row < partDims[1]; ++row)
            for (uint32_t column = 0; column < partDims[0]; ++column)
                ASSERT_EQ(partTiles[row * partDims[0] + column], full[row * fullWidth + column])
                    << width << ": " << row << ", " << column;
    }
    // The tile of each start point is walkable.
    for (const PathStartPoint& p : scene.starts) {
        // Tile rows count down from the top edge of the rect, and tiles start at 0 where flood
        // cells start at 1. The start in cell (4, 4) is at (336, 2640), which is 3.5 tiles from
        // the left and from the top, so it falls in tile (3, 3).
        const uint32_t column = (uint32_t)((p.x - rect[0]) / 96), row = (uint32_t)((rect[3] - p.y) / 96);
        EXPECT_EQ(tiles[row * dims[0] + column], 0) << p.x << ", " << p.y;
    }
    PathDestroy(path);
}

TEST(PathBloat, TheFullChunkImportsAndRoutesStayOnItsMaps) {
    for (const float* wall : {SLANTED_WALL, LEVEL_WALL}) {
        // Names the wall in failure messages. The test is on the address of the array, not on its
        // values.
        SCOPED_TRACE(wall == LEVEL_WALL ? "level wall" : "slanted wall");
        CheckFullChunk(wall);
    }
}

TEST(PathBloat, BrokenStrippedChunksFail) {
    PathfloodScene scene;
    // The cuts follow this 35-byte layout. 8 bytes end inside the 9-byte header, and 15 end three
    // bytes into the first start. Dropping 6 leaves tag 14 without its checksum, and dropping 1
    // takes away only the end tag.
    const PathfloodBytes good = PathfloodStripped(scene.starts, 0);
    struct Case {
        const char* what;
        PathfloodBytes strip;
    } cases[] = {
        {"short header", PathfloodBytes(good.begin(), good.begin() + 8)},
        {"magic", [&] { PathfloodBytes b = good; b[0] ^= 1; return b; }()},
        {"version", [&] { PathfloodBytes b = good; b[4] = 11; return b; }()},
        {"short starts", PathfloodBytes(good.begin(), good.begin() + 15)},
        {"no checksum", PathfloodBytes(good.begin(), good.end() - 6)},
        {"no end", PathfloodBytes(good.begin(), good.end() - 1)},
        {"start out of range", PathfloodStripped({{200000.0f, 0.0f}}, 0)},
        {"all starts blocked", PathfloodStripped({{-90000.0f, 0.0f}}, 0)},
        {"no start", PathfloodStripped({}, 0)},
    };
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        PathfloodBytes out;
        EXPECT_FALSE(scene.Bloat(c.strip, &out)) << c.what;
        // A failed bloat must leave the output empty, not half written.
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_GE(log.Count(LOG_DIAGNOSTIC, L"PathBloatData: "), 1u) << c.what;
    }
}

}  // namespace

namespace {

// Blocked ground on the left, walkable on the right: a tile map over a rect
// that ends inside the walkable part keeps its left tiles unwalkable (no
// span carried over from the row above).
TEST(PathTileMap, SpansPastTheRowEndAreClippedToTheirRow) {
    Grid g(20, 10);
    // Six columns at 60 degrees, above the blocked limit, and level ground after them. The start
    // in column 14 stands on the level part.
    g.Columns({60, 60, 60, 60, 60, 60});
    const std::vector<PathStartPoint> starts = {CellCentre(g, 5, 14)};
    const PathfloodBytes strip = PathfloodStripped(starts, 0);
    const auto rect = g.Rect();
    const uint16_t owner = 0;
    TArray<uint8_t> chunk;
    // No input records and no portals, so the maps come from the terrain alone, with a single
    // owner for map 0.
    ASSERT_TRUE(PathBloatGathered(strip.data(), (uint32_t)strip.size(), rect.data(), nullptr, 2, 0, g.View(), 0,
                                  nullptr, 0, nullptr, &owner, 1, nullptr, &chunk));
    const uint32_t guid[4] = {};
    PathState* path = PathImportData(guid, chunk.Ptr(), chunk.Count(), nullptr);
    ASSERT_TRUE(path);
    // Twelve tiles of a map 19 tiles wide. The walkable spans run on past the right edge of this
    // rect, which is where clipping is needed.
    const float part[4] = {0, 0, 96 * 12, rect[3]};
    uint32_t dims[2];
    TArray<uint8_t> tiles;
    PathBuildTileMap(path, part, dims, &tiles);
    ASSERT_EQ(dims[0], 12u);
    ASSERT_EQ(dims[1], 9u);
    for (uint32_t row = 0; row < dims[1]; ++row) {
        // Tiles 0 to 4 lie well inside the blocked slope, which covers tiles 0 to 5. Tiles 5 to 7,
        // around the border between the two kinds of ground, are left unchecked.
        for (uint32_t column = 0; column < 5; ++column)
            EXPECT_EQ(tiles[row * dims[0] + column], 1) << row << ", " << column;
        for (uint32_t column = 8; column < 12; ++column)
            EXPECT_EQ(tiles[row * dims[0] + column], 0) << row << ", " << column;
    }
    PathDestroy(path);
}

}  // namespace

namespace {

// A deck whose portal names a map that is never built: the bloat fails
// instead of writing a chunk that the import refuses.
TEST(PathBloat, APortalIntoAMapThatWasNotBuiltFailsTheBloat) {
    // The scene builds maps 0 and 1, so a portal leading to 0 or 1 is accepted, even though 1 is
    // the deck itself. Map 2 is the first index past the end, and 9 is well beyond it.
    for (uint16_t other : {0, 1, 2, 9}) {
        PathfloodScene scene;
        scene.records[2].otherMap = other;
        vhtest::LogCapture log;
        PathfloodBytes out;
        const bool ok = scene.Bloat(PathfloodStripped(scene.starts, 0), &out);
        EXPECT_EQ(ok, other < 2) << other;
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"PathBloatData: a portal of path map 1 leads into map"), other < 2 ? 0u : 1u);
        if (ok) {
            // When the bloat accepts the portal the import must accept the chunk too, so the two
            // sides agree on which portals are valid.
            const uint32_t guid[4] = {};
            PathState* path = PathImportData(guid, out.data(), (uint32_t)out.size(), nullptr);
            EXPECT_TRUE(path) << other;
            if (path)
                PathDestroy(path);
        }
    }
}

}  // namespace
