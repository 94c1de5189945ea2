// Point location: the cases around one small hand-made map, and 100,000
// random points of a generated map against a brute-force scan and against
// tools/refs/pathref.py.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/map/path/pathtest.h"
#include "testsupport/logcapture.h"

using namespace pathtest;

namespace {

// T0: y 0..100, bottom x 0..200, top x 50..250 (both sides slanted);
// T1 above it: y 100..200, x 50..250. An obstacle circle of radius 20 at
// (150, 150) in a one-cell grid over (0, 0, 1024, 1024).
Bytes TwoTrapezoids() {
    Map m;
    m.vertices = {{0, 0}, {200, 0}, {50, 100}, {250, 100}, {50, 200}, {250, 200}};
    Trap t0;
    t0.above0 = 1;
    t0.bottomY = 0, t0.topY = 100, t0.bottomLeft = 0, t0.bottomRight = 200, t0.topLeft = 50, t0.topRight = 250;
    Trap t1;
    t1.below0 = 0;
    t1.bottomY = 100, t1.topY = 200, t1.bottomLeft = 50, t1.bottomRight = 250, t1.topLeft = 50, t1.topRight = 250;
    m.traps = {t0, t1};
    m.rootType = 1;
    m.yNodes = {{2, Y + 1, Y + 2}, {4, NONE, 2}, {0, 0, NONE}};
    m.xNodes = {{2, 0, NONE, 1}, {3, 1, SINK + 0, NONE}, {4, 2, NONE, 3}, {5, 3, SINK + 1, NONE}};
    m.sinks = {0, 1};
    Chunk c;
    c.maps = {m};
    c.gridWidth = c.gridHeight = 1;
    c.cells = {{1, 0}};
    c.circles = {{150, 150, 20}};
    return Write(c);
}

const float RECT[4] = {0, 0, 1024, 1024};

PathPoint P(float x, float y, uint32_t map = 0) {
    return {x, y, map, nullptr};
}

// Squared distance from p to the line through a and b.
float LineDistanceSq(float px, float py, float ax, float ay, float bx, float by) {
    const float cross = (px - ax) * (by - ay) - (py - ay) * (bx - ax);
    return cross * cross / ((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
}

class PathLocateTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = Import(TwoTrapezoids());
        ASSERT_TRUE(path);
        t0 = &path->staticData->map[0].trapezoids[0];
        t1 = &path->staticData->map[0].trapezoids[1];
    }
    void TearDown() override {
        if (path)
            PathDestroy(path);
    }
    PathState* path = nullptr;
    PathTrapezoid* t0 = nullptr;
    PathTrapezoid* t1 = nullptr;
};

}  // namespace

TEST_F(PathLocateTest, APointInsideIsFoundUnmoved) {
    PathPoint out;
    EXPECT_EQ(FindTrapezoid(path, P(100, 50)), t0);
    EXPECT_EQ(PathLocatePoint(path, P(100, 50), &out), t0);
    EXPECT_EQ(out.x, 100.0f);
    EXPECT_EQ(out.y, 50.0f);
    EXPECT_EQ(out.trapezoid, t0);
    EXPECT_EQ(FindTrapezoid(path, P(100, 150)), t1);
    EXPECT_TRUE(PathIsPointOnMap(path, RECT, P(100, 50)));
    EXPECT_TRUE(PathFindPoint(path, P(100, 50)));
    // Inside the obstacle circle: on the path map, but not a place to stand.
    EXPECT_FALSE(PathIsPointOnMap(path, RECT, P(150, 155)));
    EXPECT_TRUE(PathIsPointOnMap(path, RECT, P(150, 175)));
}

TEST_F(PathLocateTest, ThirtyUnitsOffIsMovedOntoTheBoundary) {
    // 30 units out from the middle of T0's slanted left side.
    const float n = 1.0f / std::sqrt(5.0f);
    const PathPoint p = P(25 - 60 * n, 50 + 30 * n);
    EXPECT_FALSE(FindTrapezoid(path, p));
    EXPECT_EQ(FindBufferTrapezoid(path, p), t0);
    EXPECT_EQ(path->nodeCache.Count(), 0u);
    PathPoint out;
    EXPECT_EQ(PathLocatePoint(path, p, &out), t0);
    EXPECT_EQ(out.trapezoid, t0);
    EXPECT_EQ(out.map, 0u);
    // On the side kept 0.01 in from its corners.
    EXPECT_LT(LineDistanceSq(out.x, out.y, 50.01f, 100, 0.01f, 0), 1e-6f);
    EXPECT_GT(out.y, 0.0f);
    EXPECT_LT(out.y, 100.0f);
    EXPECT_NEAR(out.x, 25.01f, 0.01f);
    EXPECT_NEAR(out.y, 50.0f, 0.02f);
    EXPECT_FALSE(PathIsPointOnMap(path, RECT, p));
    EXPECT_TRUE(PathFindPoint(path, p));

    // Off T1's upright left side: moved to x 50.01, y kept.
    EXPECT_EQ(PathLocatePoint(path, P(20, 150), &out), t1);
    EXPECT_EQ(out.x, 50.01f);
    EXPECT_EQ(out.y, 150.0f);
    // Above the top edge: straight down onto it.
    EXPECT_EQ(PathLocatePoint(path, P(150, 230), &out), t1);
    EXPECT_EQ(out.x, 150.0f);
    EXPECT_EQ(out.y, 200.0f);
}

TEST_F(PathLocateTest, SixtyUnitsOffFindsNothing) {
    for (const PathPoint& p : {P(-60, 50), P(100, -60), P(310, 150), P(150, 260)}) {
        SCOPED_TRACE(p.x);
        PathPoint out;
        EXPECT_FALSE(FindTrapezoid(path, p));
        EXPECT_FALSE(FindBufferTrapezoid(path, p));
        EXPECT_FALSE(PathLocatePoint(path, p, &out));
        EXPECT_EQ(out.x, p.x);
        EXPECT_EQ(out.y, p.y);
        EXPECT_FALSE(out.trapezoid);
        EXPECT_FALSE(PathFindPoint(path, p));
        EXPECT_FALSE(PathIsPointOnMap(path, RECT, p));
    }
}

// On the edge between T0 and T1 the tolerant search stops at the first sink
// it reaches (T1: above is examined first), at distance 0.
TEST_F(PathLocateTest, APointOnAHorizontalEdgeIsAnsweredAtOnce) {
    const PathPoint p = P(150, 100);
    EXPECT_FALSE(PathTrapezoidContains(p, t0));
    EXPECT_FALSE(PathTrapezoidContains(p, t1));
    EXPECT_EQ(PathTrapezoidDistanceSq(p, t1), 0.0f);
    EXPECT_EQ(FindBufferTrapezoid(path, p), t1);
    EXPECT_EQ(path->nodeCache.Count(), 0u);
    EXPECT_EQ(FindTrapezoid(path, p), t1);
}

TEST_F(PathLocateTest, AMapIndexEqualToTheCountIsOnNoMap) {
    const PathPoint p = P(100, 50, 1);
    PathQueryNode marker = {PATH_SINK_NODE, 77};
    path->nodeStack.Add(&marker);
    PathPoint out;
    EXPECT_FALSE(FindTrapezoid(path, p));
    EXPECT_FALSE(FindBufferTrapezoid(path, p));
    EXPECT_FALSE(PathLocatePoint(path, p, &out));
    EXPECT_FALSE(PathFindPoint(path, p));
    EXPECT_FALSE(PathIsPointOnMap(path, RECT, p));
    // The stack was not touched.
    ASSERT_EQ(path->nodeStack.Count(), 1u);
    EXPECT_EQ(path->nodeStack[0], &marker);
    path->nodeStack.Truncate(0);
}

TEST(PathLocate, AnEmptyPathObjectLocatesNothing) {
    PathState* path = PathCreate(GUID, 0, nullptr);
    PathPoint out;
    for (uint32_t map : {0u, 1u}) {
        EXPECT_FALSE(FindTrapezoid(path, P(0, 0, map)));
        EXPECT_FALSE(FindBufferTrapezoid(path, P(0, 0, map)));
        EXPECT_FALSE(PathLocatePoint(path, P(0, 0, map), &out));
        EXPECT_FALSE(PathFindPoint(path, P(0, 0, map)));
        EXPECT_FALSE(PathIsPointOnMap(path, RECT, P(0, 0, map)));
    }
    EXPECT_TRUE(PathIsConsistent(path));
    EXPECT_EQ(PathGetMapIndex(path, 5, 0), 0u);
    PathDestroy(path);
}

// 100,000 random points of the generated medium map (most over the ground,
// some near the bridges, some on a map index equal to the map count):
// FindTrapezoid gives a trapezoid that a brute-force scan finds to contain
// the point, or null exactly when none does; FindTrapezoid and
// PathLocatePoint give what tools/refs/pathref.py gives, to the bit.
TEST(PathLocate, RandomPointsAgreeWithABruteForceScanAndTheReference) {
    const Bytes chunk = ReadFile(DataPath("path_medium.chunk"));
    const Bytes answers = ReadFile(DataPath("path_medium.locate"));
    ASSERT_FALSE(chunk.empty());
    ASSERT_EQ(answers.size(), 100000u * 28);
    PathState* path = Import(chunk);
    ASSERT_TRUE(path);
    const PathStaticData* data = path->staticData;
    uint32_t exact = 0, moved = 0, none = 0, onEdge = 0;
    for (size_t i = 0; i < answers.size(); i += 28) {
        float x, y, rx, ry;
        uint32_t map;
        int32_t refExact, refLocated;
        std::memcpy(&x, &answers[i], 4);
        std::memcpy(&y, &answers[i + 4], 4);
        std::memcpy(&map, &answers[i + 8], 4);
        std::memcpy(&refExact, &answers[i + 12], 4);
        std::memcpy(&refLocated, &answers[i + 16], 4);
        std::memcpy(&rx, &answers[i + 20], 4);
        std::memcpy(&ry, &answers[i + 24], 4);
        const PathPoint p = P(x, y, map);
        const PathTrapezoid* found = FindTrapezoid(path, p);
        std::set<const PathTrapezoid*> containing;
        if (map < data->map.Count()) {
            for (uint32_t t = 0; t < data->map[map].trapezoidCount; ++t) {
                if (PathTrapezoidContains(p, &data->map[map].trapezoids[t]))
                    containing.insert(&data->map[map].trapezoids[t]);
            }
        }
        if (containing.empty() && found && (y == found->top.y || y == found->bottom.y)) {
            ++onEdge;  // on a row boundary: no trapezoid contains it strictly
        } else {
            ASSERT_EQ(found != nullptr, !containing.empty()) << x << " " << y << " map " << map;
            if (found) {
                ASSERT_TRUE(containing.count(found)) << x << " " << y;
            }
        }
        ASSERT_EQ(found ? (int32_t)found->id : -1, refExact) << x << " " << y << " map " << map;
        PathPoint out;
        const PathTrapezoid* located = PathLocatePoint(path, p, &out);
        ASSERT_EQ(located ? (int32_t)located->id : -1, refLocated) << x << " " << y << " map " << map;
        ASSERT_EQ(out.x, rx) << x << " " << y;
        ASSERT_EQ(out.y, ry) << x << " " << y;
        exact += found != nullptr;
        moved += located && !found;
        none += !located;
    }
    // The points exercise all three answers.
    EXPECT_GT(exact, 10000u);
    EXPECT_GT(moved, 5000u);
    EXPECT_GT(none, 5000u);
    EXPECT_LT(onEdge, 10u);
    PathDestroy(path);
}
