// The route search, the way-point funnel and the walk: hand-made maps for
// each rule, the answers of tools/refs/pathref.py for thousands of random routes
// and walks on generated maps, and properties of the routes on a maze whose
// walls are known (tools/content/gen_pathmaze.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "engine/map/path/pathroute.h"
#include "engine/map/path/pathtest.h"
#include "testsupport/logcapture.h"

using namespace pathtest;

namespace {

// A trapezoid of a hand-made map: bottom and top y, bottom x range, top x range.
struct Shape {
    float bottom, top, bl, br, tl, tr;
};

// A map whose trapezoids lie in global rows (every trapezoid spans exactly
// one interval between consecutive distinct y values): neighbours are the
// trapezoids of the next row whose edges overlap, point location a tree of
// Y nodes over the rows and of X nodes over each row's sides.
Map Rows(const std::vector<Shape>& shapes) {
    Map m;
    std::vector<float> ys;
    for (const Shape& s : shapes)
        ys.push_back(s.bottom), ys.push_back(s.top);
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    for (const Shape& s : shapes) {
        Trap t;
        t.bottomY = s.bottom, t.topY = s.top, t.bottomLeft = s.bl, t.bottomRight = s.br;
        t.topLeft = s.tl, t.topRight = s.tr;
        m.traps.push_back(t);
    }
    for (size_t i = 0; i < shapes.size(); ++i)
        for (size_t j = 0; j < shapes.size(); ++j) {
            const Shape &a = shapes[i], &b = shapes[j];
            if (a.top == b.bottom && std::min(a.tr, b.br) > std::max(a.tl, b.bl)) {
                Trap& ta = m.traps[i];
                (ta.above0 == NONE ? ta.above0 : ta.above1) = (uint32_t)j;
                Trap& tb = m.traps[j];
                (tb.below0 == NONE ? tb.below0 : tb.below1) = (uint32_t)i;
            }
        }
    auto vertex = [&](float x, float y) {
        m.vertices.push_back({x, y});
        return (uint32_t)m.vertices.size() - 1;
    };
    // One row: its trapezoids left to right under a chain of X nodes on
    // their right sides (left of a side: that trapezoid or nothing).
    auto row = [&](size_t r) -> uint32_t {
        std::vector<uint32_t> in;
        for (size_t i = 0; i < shapes.size(); ++i)
            if (shapes[i].bottom == ys[r])
                in.push_back((uint32_t)i);
        std::sort(in.begin(), in.end(), [&](uint32_t a, uint32_t b) { return shapes[a].bl < shapes[b].bl; });
        uint32_t next = NONE;
        for (size_t k = in.size(); k-- > 0;) {
            const Shape& s = shapes[in[k]];
            m.sinks.push_back(in[k]);
            const uint32_t sink = SINK + (uint32_t)m.sinks.size() - 1;
            // Right of the right side: the rest of the row.
            m.xNodes.push_back({vertex(s.tr, s.top), vertex(s.br, s.bottom), NONE, next});
            const uint32_t right = (uint32_t)m.xNodes.size() - 1;
            // Left of the left side: nothing; right of it: the trapezoid.
            m.xNodes.push_back({vertex(s.tl, s.top), vertex(s.bl, s.bottom), NONE, right});
            m.xNodes[right][2] = sink;
            next = (uint32_t)m.xNodes.size() - 1;
        }
        return next;
    };
    std::function<uint32_t(size_t, size_t)> rows = [&](size_t lo, size_t hi) -> uint32_t {
        if (hi - lo == 1)
            return row(lo);
        const size_t mid = (lo + hi) / 2;
        const uint32_t n = (uint32_t)m.yNodes.size();
        m.yNodes.push_back({vertex(-1e6f, ys[mid]), NONE, NONE});
        const uint32_t below = rows(lo, mid);
        const uint32_t above = rows(mid, hi);
        m.yNodes[n][1] = above;
        m.yNodes[n][2] = below;
        return Y + n;
    };
    // Root: below the lowest y nothing; above the highest nothing.
    m.yNodes.push_back({vertex(-1e6f, ys.front()), NONE, NONE});
    m.yNodes.push_back({vertex(-1e6f, ys.back()), NONE, NONE});
    m.yNodes[0][1] = Y + 1;
    const uint32_t inner = ys.size() > 1 ? rows(0, ys.size() - 1) : NONE;
    m.yNodes[1][2] = inner;
    m.rootType = 1;
    return m;
}

Shape Box(float x0, float y0, float x1, float y1) {
    return {y0, y1, x0, x1, x0, x1};
}

// Joins trapezoid a of map ma (its right side) to trapezoid b of map mb (its
// left side) by a portal pair.
void Join(Chunk* c, uint32_t ma, uint32_t a, uint32_t mb, uint32_t b, uint16_t key, uint8_t flags = 0) {
    Map& x = c->maps[ma];
    x.traps[a].portalRight = (uint16_t)x.portals.size();
    x.portals.push_back({1, (uint16_t)x.refs.size(), (uint16_t)mb, key, flags});
    x.refs.push_back(a);
    Map& y = c->maps[mb];
    y.traps[b].portalLeft = (uint16_t)y.portals.size();
    y.portals.push_back({1, (uint16_t)y.refs.size(), (uint16_t)ma, key, flags});
    y.refs.push_back(b);
}

PathPoint PATHROUTE_P(float x, float y, uint32_t map = 0) {
    return {x, y, map, nullptr};
}

struct Answer {
    uint32_t count = 0;
    PathPoint points[64];
};

Answer Route(PathState* path, PathPoint start, PathPoint goal, float limit = 1e6f, uint32_t maxCount = 64) {
    Answer a;
    PathQueryRoute(path, start, goal, limit, maxCount, &a.count, a.points);
    return a;
}

Answer Walk(PathState* path, PathPoint start, float dx, float dy, float distance, uint32_t mode,
            uint32_t maxCount = 64) {
    Answer a;
    PathWalkDir(path, start, dx, dy, distance, mode, maxCount, &a.count, a.points);
    return a;
}

// Every search leaves the scratch state empty.
void ExpectClean(PathState* path) {
    for (uint32_t i = 0; i < path->searchNodes.Count(); ++i)
        ASSERT_EQ(path->searchNodes[i], nullptr) << i;
    ASSERT_EQ(path->route->open.Count(), 0u);
    ASSERT_EQ(path->route->allocated.Count(), 0u);
}

class PathRouteTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (path)
            PathDestroy(path);
    }
    void Load(const Chunk& c) {
        path = Import(Write(c));
        ASSERT_TRUE(path);
        const float rect[4] = {-5000, -5000, 5000, 5000};
        IPathSetWalkRect(path, rect);
        IPathResetLimitLogs();
    }
    PathTrapezoid* Trapezoid(uint32_t map, uint32_t i) { return &path->staticData->map[map].trapezoids[i]; }
    PathState* path = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Route search.

TEST_F(PathRouteTest, StartAndGoalInOneTrapezoidGiveTheGoal) {
    Chunk c;
    c.maps = {Rows({Box(0, 0, 200, 100)})};
    Load(c);
    Answer a = Route(path, PATHROUTE_P(20, 20), PATHROUTE_P(150, 80));
    ASSERT_EQ(a.count, 1u);
    EXPECT_EQ(a.points[0].x, 150.0f);
    EXPECT_EQ(a.points[0].y, 80.0f);
    EXPECT_EQ(a.points[0].trapezoid, Trapezoid(0, 0));
    // 30 units above the top edge: moved onto it.
    a = Route(path, PATHROUTE_P(20, 20), PATHROUTE_P(150, 130));
    ASSERT_EQ(a.count, 1u);
    EXPECT_EQ(a.points[0].x, 150.0f);
    EXPECT_EQ(a.points[0].y, 100.0f);
    ExpectClean(path);
}

// S below; A (left) and B (right) side by side with a wall between them; C
// above both. The start and goal lie on the middle line.
Chunk Diamond() {
    Chunk c;
    c.maps = {Rows({Box(-100, 0, 100, 100), Box(-100, 100, -10, 200), Box(10, 100, 100, 200), Box(-100, 200, 100, 300)})};
    return c;
}

TEST_F(PathRouteTest, AnEqualRouteReplacesTheParentAndEntry) {
    Load(Diamond());
    // The routes through A and through B have equal lengths; B's comes
    // second, replaces A's in C, and the route bends round B's corners.
    const Answer a = Route(path, PATHROUTE_P(0, 50), PATHROUTE_P(0, 250));
    ASSERT_EQ(a.count, 3u);
    EXPECT_EQ(a.points[0].x, 10.0f);
    EXPECT_EQ(a.points[0].y, 100.0f);
    EXPECT_EQ(a.points[1].x, 10.0f);
    EXPECT_EQ(a.points[1].y, 200.0f);
    EXPECT_EQ(a.points[2].x, 0.0f);
    EXPECT_EQ(a.points[2].y, 250.0f);
    ExpectClean(path);
}

TEST_F(PathRouteTest, ALimitBelowTheFirstGateFallsBackToTheStraightWalk) {
    Load(Diamond());
    // The entry points of the gates at y = 100 lie 50.99 from the start: a
    // limit of 50 pushes nothing, and the straight walk up stops at the wall
    // between A and B (S's top edge from -10 to 10).
    const Answer a = Route(path, PATHROUTE_P(0, 50), PATHROUTE_P(0, 250), 50.0f);
    ASSERT_EQ(a.count, 1u);
    EXPECT_NEAR(a.points[0].x, 0.0f, 0.1f);
    EXPECT_NEAR(a.points[0].y, 100.0f, 0.001f);
    EXPECT_EQ(path->route->expanded, 1u);
    // With room for the gates the route is found.
    EXPECT_EQ(Route(path, PATHROUTE_P(0, 50), PATHROUTE_P(0, 250), 300.0f).count, 3u);
}

// Ground: a corridor L (x -400..-100) and R (x 100..400) in one row, a gap
// between; three bridge maps each a deck over the gap (map 3 the one that
// joins L and R; maps 1 and 2 join nothing).
Chunk Bridge(uint8_t flags = 0) {
    Chunk c;
    c.maps = {Rows({Box(-400, 0, -100, 100), Box(100, 0, 400, 100)}), Rows({Box(-100, 500, 100, 600)}),
              Rows({Box(-100, 700, 100, 800)}), Rows({Box(-100, 0, 100, 100)})};
    Join(&c, 0, 0, 3, 0, 7, flags);
    Join(&c, 3, 0, 0, 1, 8, flags);
    c.props = {0xFFFF, 1, 2, 3};
    return c;
}

TEST_F(PathRouteTest, ABlockedMapIsNotCrossedAndClearingItRestoresTheRoute) {
    Load(Bridge());
    const Answer open = Route(path, PATHROUTE_P(-300, 50), PATHROUTE_P(300, 50));
    ASSERT_EQ(open.count, 3u);
    EXPECT_EQ(open.points[0].map, 3u);  // onto the deck at x -100
    EXPECT_EQ(open.points[0].x, -100.0f);
    EXPECT_EQ(open.points[1].map, 0u);  // off it at x 100
    EXPECT_EQ(open.points[1].x, 100.0f);
    EXPECT_EQ(open.points[2].x, 300.0f);
    EXPECT_EQ(open.points[2].map, 0u);

    PathSetMapFlag(path, 3);
    const Answer blocked = Route(path, PATHROUTE_P(-300, 50), PATHROUTE_P(300, 50));
    // The straight walk east stops at the wall where L ends.
    ASSERT_EQ(blocked.count, 1u);
    EXPECT_EQ(blocked.points[0].x, -100.0f);
    EXPECT_EQ(blocked.points[0].map, 0u);
    ExpectClean(path);

    PathClearMapFlag(path, 3);
    const Answer again = Route(path, PATHROUTE_P(-300, 50), PATHROUTE_P(300, 50));
    ASSERT_EQ(again.count, open.count);
    for (uint32_t i = 0; i < again.count; ++i) {
        EXPECT_EQ(again.points[i].x, open.points[i].x);
        EXPECT_EQ(again.points[i].map, open.points[i].map);
    }
}

TEST_F(PathRouteTest, AClosedPortalIsNeverCrossed) {
    Load(Bridge(PATH_PORTAL_CLOSED));
    // The search ends in L alone; the straight walk that follows does
    // cross the closed portal (walks do not read the flag).
    Answer a = Route(path, PATHROUTE_P(-300, 50), PATHROUTE_P(300, 50));
    EXPECT_EQ(path->route->expanded, 1u);
    Answer walk = Walk(path, PATHROUTE_P(-300, 50), 1, 0, 1e6f, 1);
    ASSERT_EQ(a.count, walk.count);
    for (uint32_t i = 0; i < a.count; ++i) {
        EXPECT_EQ(a.points[i].x, walk.points[i].x);
        EXPECT_EQ(a.points[i].map, walk.points[i].map);
    }
    // A goal on the far side within the deck's reach otherwise.
    a = Route(path, PATHROUTE_P(-300, 50), PATHROUTE_P(300, 50), 1e6f);
    EXPECT_EQ(path->route->expanded, 1u);
}

TEST_F(PathRouteTest, AGoalOnADeckEndsOnTheDecksMap) {
    Load(Bridge());
    // (0, 50) on the ground map is 100 units from both corridors; the deck
    // that the search reaches holds it.
    const Answer a = Route(path, PATHROUTE_P(-300, 50), PATHROUTE_P(0, 50));
    ASSERT_EQ(a.count, 2u);
    EXPECT_EQ(a.points[0].map, 3u);
    EXPECT_EQ(a.points[1].x, 0.0f);
    EXPECT_EQ(a.points[1].y, 50.0f);
    EXPECT_EQ(a.points[1].map, 3u);
    EXPECT_EQ(a.points[1].trapezoid, Trapezoid(3, 0));
}

TEST_F(PathRouteTest, AGoalOffEveryMapEndsInTheStraightWalk) {
    Load(Bridge());
    // 200 above the corridors: the search explores L, the deck and R, then
    // walks from the start toward the goal and stops at L's top edge.
    // With the reach bound no trapezoid is near the goal and only the start
    // is taken; the answer is the same.
    for (const bool bounded : {false, true}) {
        SCOPED_TRACE(bounded);
        IPathSetRouteBounded(path, bounded);
        const Answer a = Route(path, PATHROUTE_P(-300, 50), PATHROUTE_P(-300, 300));
        ASSERT_EQ(a.count, 1u);
        EXPECT_NEAR(a.points[0].x, -300.0f, 0.1f);
        EXPECT_EQ(a.points[0].y, 100.0f);
        EXPECT_EQ(path->route->expanded, bounded ? 1u : 3u);
        ExpectClean(path);
    }
}

TEST_F(PathRouteTest, NoStartTrapezoidGivesNoWayPoints) {
    Load(Bridge());
    EXPECT_EQ(Route(path, PATHROUTE_P(0, 300), PATHROUTE_P(300, 50)).count, 0u);
}

// ---------------------------------------------------------------------------
// Way-point funnel.

TEST_F(PathRouteTest, AStraightCorridorGivesTheGoalOnly) {
    Chunk c;
    c.maps = {Rows({Box(0, 0, 100, 100), Box(0, 100, 100, 200), Box(0, 200, 100, 300)})};
    Load(c);
    const Answer a = Route(path, PATHROUTE_P(50, 10), PATHROUTE_P(60, 290));
    ASSERT_EQ(a.count, 1u);
    EXPECT_EQ(a.points[0].x, 60.0f);
    EXPECT_EQ(a.points[0].y, 290.0f);
}

Chunk Ell() {
    Chunk c;
    c.maps = {Rows({Box(0, 0, 100, 100), Box(0, 100, 100, 200), Box(0, 200, 400, 300)})};
    return c;
}

TEST_F(PathRouteTest, AnEllBendsAtItsInnerCorner) {
    Load(Ell());
    Answer a = Route(path, PATHROUTE_P(50, 50), PATHROUTE_P(350, 250));
    ASSERT_EQ(a.count, 2u);
    EXPECT_EQ(a.points[0].x, 100.0f);
    EXPECT_EQ(a.points[0].y, 200.0f);
    EXPECT_EQ(a.points[0].trapezoid, Trapezoid(0, 2));
    EXPECT_EQ(a.points[1].x, 350.0f);
    // Room for one way point: only the corner.
    a = Route(path, PATHROUTE_P(50, 50), PATHROUTE_P(350, 250), 1e6f, 1);
    ASSERT_EQ(a.count, 1u);
    EXPECT_EQ(a.points[0].x, 100.0f);
    EXPECT_EQ(a.points[0].y, 200.0f);
}

// T (ground) x -20..10, y 0..10; the bridge map's M (x 10..20, y 0..10)
// behind T's right side, and N below M.
Chunk PathrouteStep() {
    Chunk c;
    c.maps = {Rows({Box(-20, 0, 10, 10)}), Rows({Box(10, 0, 20, 10), Box(10, -10, 20, 0)})};
    Join(&c, 0, 0, 1, 0, 3);
    c.props = {0xFFFF, 4};
    return c;
}

TEST_F(PathRouteTest, APortalCrossingCarriesTheBridgesMap) {
    Load(PathrouteStep());
    const Answer a = Route(path, PATHROUTE_P(0, 5), PATHROUTE_P(15, 4, 1));
    ASSERT_EQ(a.count, 2u);
    EXPECT_EQ(a.points[0].x, 10.0f);
    EXPECT_EQ(a.points[0].map, 1u);
    EXPECT_EQ(a.points[0].trapezoid, Trapezoid(1, 0));
    EXPECT_NEAR(a.points[0].y, 5.0f - 10.0f / 15.0f, 1e-4f);
    EXPECT_EQ(a.points[1].map, 1u);
}

TEST_F(PathRouteTest, ACrossingJustPastTheGateKeepsItsParameterAndFartherSnaps) {
    Load(PathrouteStep());
    // The start sits next to the gate's bottom end, so that the funnel's
    // right vector is too short to bend; the line to the goal crosses the
    // portal's line below the gate at parameter 1.005 of the gate (top
    // (10, 10), bottom (10, 0)).
    const PathPoint start = PATHROUTE_P(9.9995f, 0.0005f);
    const float k = 150.0f;
    Answer a = Route(path, start, PATHROUTE_P(9.9995f + 0.0005f * k, 0.0005f - 0.0505f * k, 1));
    ASSERT_EQ(a.count, 2u);
    EXPECT_EQ(a.points[0].x, 10.0f);
    EXPECT_EQ(a.points[0].map, 1u);
    EXPECT_LT(a.points[0].y, -0.04f);  // C + 1.005 D, not snapped to the end
    EXPECT_GT(a.points[0].y, -0.06f);
    // At 1.02 it snaps to the gate's bottom end.
    a = Route(path, start, PATHROUTE_P(9.9995f + 0.0005f * 40, 0.0005f - 0.2005f * 40, 1));
    ASSERT_EQ(a.count, 2u);
    EXPECT_EQ(a.points[0].x, 10.0f);
    EXPECT_EQ(a.points[0].y, 0.0f);
    EXPECT_EQ(a.points[0].map, 1u);
}

// ---------------------------------------------------------------------------
// Walking in a direction.

TEST_F(PathRouteTest, AWalkAlongAnAxisIsTurnedOffIt) {
    Chunk c;
    c.maps = {Rows({Box(0, 0, 1000, 1000)})};
    Load(c);
    uint32_t bits = 0x3F7FFFEF;
    float partner;
    std::memcpy(&partner, &bits, 4);
    Answer a = Walk(path, PATHROUTE_P(100, 100), 1, 0, 300, 1);
    // Ends in the start trapezoid: one way point, the end.
    ASSERT_EQ(a.count, 1u);
    EXPECT_EQ(a.points[0].x, 100 + 300 * partner);
    EXPECT_EQ(a.points[0].y, 100 + 300 * 0.001f);
    a = Walk(path, PATHROUTE_P(100, 100), 0, -1, 50, 0);
    ASSERT_EQ(a.count, 1u);
    EXPECT_EQ(a.points[0].x, 100 + 50 * 0.001f);
    EXPECT_EQ(a.points[0].y, 100 - 50 * partner);
}

TEST_F(PathRouteTest, AWalkEndingFarOutsideTheMapRectWritesNoEndPoint) {
    Chunk c;
    c.maps = {Rows({Box(0, 0, 5000, 100)})};
    Load(c);
    const float rect[4] = {0, 0, 1000, 1000};
    IPathSetWalkRect(path, rect);
    EXPECT_EQ(Walk(path, PATHROUTE_P(10, 50), 1, 0, 2000, 1).count, 1u);  // x 2010: within 1024
    EXPECT_EQ(Walk(path, PATHROUTE_P(10, 50), 1, 0, 2100, 1).count, 0u);  // x 2110: beyond
}

// A triangle-like trapezoid whose right side runs at 45 degrees from
// (10, 990) down to (1000, 0).
Chunk Wedge() {
    Chunk c;
    c.maps = {Rows({{0, 990, 0, 1000, 0, 10}})};
    return c;
}

TEST_F(PathRouteTest, StoppingAtAWallWritesOnePoint) {
    Load(Wedge());
    const Answer a = Walk(path, PATHROUTE_P(100, 100), 1, 0, 5000, 1);
    ASSERT_EQ(a.count, 1u);
    EXPECT_NEAR(a.points[0].x + a.points[0].y, 1000.0f, 0.01f);
    EXPECT_NEAR(a.points[0].y, 100 + 0.001f * 800 / 1.001f, 0.01f);
}

TEST_F(PathRouteTest, SlidingFollowsASlantedWallAndStopsInAConcaveCorner) {
    Load(Wedge());
    const float n = 1 / std::sqrt(5.0f);
    // Into the wall at (366.7, 633.3) after 596.3 units, then up along it.
    Answer a = Walk(path, PATHROUTE_P(100, 100), n, 2 * n, 800, 0);
    ASSERT_EQ(a.count, 2u);
    EXPECT_NEAR(a.points[0].x + a.points[0].y, 1000.0f, 0.01f);
    EXPECT_NEAR(a.points[1].x + a.points[1].y, 1000.0f, 0.01f);
    EXPECT_NEAR(a.points[1].y - a.points[0].y, (800 - 800 / (3 * n)) / std::sqrt(2.0f), 0.05f);
    // Far enough to reach the top corner: the top edge turns back against
    // the direction, and the slide stops there.
    a = Walk(path, PATHROUTE_P(100, 100), n, 2 * n, 5000, 0);
    ASSERT_EQ(a.count, 2u);
    EXPECT_EQ(a.points[1].x, 10.0f);
    EXPECT_EQ(a.points[1].y, 990.0f);
}

TEST_F(PathRouteTest, AWalkCrossesAClosedPortalOfAnOpenMap) {
    Load(Bridge(PATH_PORTAL_CLOSED));
    Answer a = Walk(path, PATHROUTE_P(-300, 50), 1, 0, 500, 1);
    ASSERT_EQ(a.count, 3u);
    EXPECT_EQ(a.points[0].map, 3u);
    EXPECT_EQ(a.points[0].x, -100.0f);
    EXPECT_EQ(a.points[1].map, 0u);
    EXPECT_EQ(a.points[1].x, 100.0f);
    EXPECT_EQ(a.points[2].map, 0u);
    EXPECT_NEAR(a.points[2].x, 200.0f, 0.01f);
    PathSetMapFlag(path, 3);
    a = Walk(path, PATHROUTE_P(-300, 50), 1, 0, 500, 1);
    ASSERT_EQ(a.count, 1u);
    EXPECT_EQ(a.points[0].map, 0u);
}

TEST_F(PathRouteTest, The501stCrossingLogsOnceAndGivesNoWayPoints) {
    std::vector<Shape> rows;
    for (int i = 0; i < 600; ++i)
        rows.push_back(Box(0, (float)i, 100, (float)i + 1));
    Chunk c;
    c.maps = {Rows(rows)};
    Load(c);
    // From row 0 up: 500 crossings end in row 500, 501 fail.
    EXPECT_EQ(Walk(path, PATHROUTE_P(50, 0.5f), 0, 1, 500, 1).count, 1u);
    vhtest::LogCapture log;
    EXPECT_EQ(Walk(path, PATHROUTE_P(50, 0.5f), 0, 1, 501, 1).count, 0u);
    EXPECT_EQ(Walk(path, PATHROUTE_P(50, 0.5f), 0, 1, 550, 0).count, 0u);
    EXPECT_EQ(log.Count(LOG_WARNING, L"PathDir: map="), 1u);
}

// ---------------------------------------------------------------------------
// The reference's answers and properties on generated maps.

namespace {

struct QueryHead {
    uint8_t kind, mode;
    uint16_t blocked;
    float sx, sy;
    uint32_t smap;
    float gx, gy;
    uint32_t gmap;
    float distance;
    uint32_t maxCount, count;
};
static_assert(sizeof(QueryHead) == 40);

struct RefPoint {
    float x, y;
    uint32_t map;
    int32_t trapezoid;
};

uint32_t FloatBits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

class PathRouteDataTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { IPathResetLimitLogs(); }
    void TearDown() override {
        if (path)
            PathDestroy(path);
    }
    void Load(const std::string& name) {
        path = Import(ReadFile(DataPath((name + ".chunk").c_str())));
        ASSERT_TRUE(path) << name;
        const auto info = ReadInfo((name + ".info").c_str());
        const auto& r = info.at("rect");
        const float rect[4] = {std::stof(r[0]), std::stof(r[1]), std::stof(r[2]), std::stof(r[3])};
        IPathSetWalkRect(path, rect);
    }
    PathState* path = nullptr;
};

}  // namespace

TEST_P(PathRouteDataTest, RoutesAndWalksMatchTheReference) {
    const std::string name = GetParam();
    Load(name);
    const Bytes data = ReadFile(DataPath((name + ".routes").c_str()));
    ASSERT_FALSE(data.empty());
    uint32_t queries = 0, routes = 0, walks = 0, bent = 0, differences = 0;
    size_t at = 0;
    PathPoint out[64];
    while (at + sizeof(QueryHead) <= data.size()) {
        QueryHead q;
        std::memcpy(&q, &data[at], sizeof(q));
        at += sizeof(q);
        ASSERT_LE(at + q.count * sizeof(RefPoint), data.size());
        ASSERT_LE(q.maxCount, 64u);
        if (q.blocked != 0xFFFF)
            PathSetMapFlag(path, q.blocked);
        uint32_t count = 0;
        if (q.kind == 0)
            PathQueryRoute(path, {q.sx, q.sy, q.smap, nullptr}, {q.gx, q.gy, q.gmap, nullptr}, q.distance, q.maxCount,
                           &count, out);
        else
            PathWalkDir(path, {q.sx, q.sy, q.smap, nullptr}, q.gx, q.gy, q.distance, q.mode, q.maxCount, &count, out);
        if (q.blocked != 0xFFFF)
            PathClearMapFlag(path, q.blocked);
        bool same = count == q.count;
        for (uint32_t i = 0; same && i < count; ++i) {
            RefPoint r;
            std::memcpy(&r, &data[at + i * sizeof(r)], sizeof(r));
            const int32_t id = out[i].trapezoid ? (int32_t)out[i].trapezoid->id : -1;
            same = FloatBits(out[i].x) == FloatBits(r.x) && FloatBits(out[i].y) == FloatBits(r.y) &&
                   out[i].map == r.map && id == r.trapezoid;
        }
        if (!same && ++differences <= 5) {
            ADD_FAILURE() << name << " query " << queries << " kind " << (int)q.kind << " mode " << (int)q.mode
                          << " from (" << q.sx << ", " << q.sy << ", " << q.smap << ") to/along (" << q.gx << ", "
                          << q.gy << ", " << q.gmap << ") distance " << q.distance << " max " << q.maxCount
                          << ": count " << count << ", reference " << q.count;
        }
        at += q.count * sizeof(RefPoint);
        (q.kind == 0 ? routes : walks)++;
        bent += q.kind == 0 && q.count > 1;
        ++queries;
    }
    EXPECT_EQ(at, data.size());
    EXPECT_EQ(differences, 0u) << "of " << queries;
    // The answers exercise what they should: routes that bend, and walks.
    EXPECT_GT(routes, 1000u);
    EXPECT_GT(walks, 1000u);
    EXPECT_GT(bent, 40u);
    ExpectClean(path);
}

// The route queries of the reference answers once more, each with and
// without the reach bound: the bound leaves out entries from which the goal
// is out of reach within the limit, so every answer stays the same (or, where
// the plain search kept a shorter entry on the far side of a trapezoid and
// lost the goal or went another way, reaches the goal), and fewer trapezoids
// are taken.
TEST_P(PathRouteDataTest, TheReachBoundKeepsTheAnswersAndTakesFewerTrapezoids) {
    const std::string name = GetParam();
    Load(name);
    const Bytes data = ReadFile(DataPath((name + ".routes").c_str()));
    ASSERT_FALSE(data.empty());
    uint64_t plainTaken = 0, boundedTaken = 0;
    uint32_t routes = 0, same = 0, gained = 0;
    size_t at = 0;
    PathPoint plain[64], bounded[64];
    while (at + sizeof(QueryHead) <= data.size()) {
        QueryHead q;
        std::memcpy(&q, &data[at], sizeof(q));
        at += sizeof(q) + q.count * sizeof(RefPoint);
        if (q.kind != 0 || q.maxCount > 64)
            continue;
        if (q.blocked != 0xFFFF)
            PathSetMapFlag(path, q.blocked);
        uint32_t plainCount = 0, boundedCount = 0;
        const PathPoint start = {q.sx, q.sy, q.smap, nullptr}, goal = {q.gx, q.gy, q.gmap, nullptr};
        IPathSetRouteBounded(path, false);
        PathQueryRoute(path, start, goal, q.distance, 64, &plainCount, plain);
        const uint32_t plainExpanded = path->route->expanded;
        IPathSetRouteBounded(path, true);
        PathQueryRoute(path, start, goal, q.distance, 64, &boundedCount, bounded);
        EXPECT_LE(path->route->expanded, plainExpanded) << "query " << routes;
        plainTaken += plainExpanded;
        boundedTaken += path->route->expanded;
        if (q.blocked != 0xFFFF)
            PathClearMapFlag(path, q.blocked);
        bool equal = plainCount == boundedCount;
        for (uint32_t i = 0; equal && i < plainCount; ++i)
            equal = FloatBits(plain[i].x) == FloatBits(bounded[i].x) && FloatBits(plain[i].y) == FloatBits(bounded[i].y) &&
                    plain[i].map == bounded[i].map && plain[i].trapezoid == bounded[i].trapezoid;
        auto reaches = [&](const PathPoint* out, uint32_t count) {
            return count && out[count - 1].x == q.gx && out[count - 1].y == q.gy;
        };
        same += equal;
        if (!equal) {
            EXPECT_TRUE(reaches(bounded, boundedCount))
                << name << " query " << routes << " from (" << q.sx << ", " << q.sy << ") to (" << q.gx << ", " << q.gy
                << ") distance " << q.distance;
            ++gained;
        }
        ++routes;
    }
    EXPECT_GT(routes, 1000u);
    EXPECT_GE(same, routes - routes / 200) << gained << " answers differ";
    EXPECT_LT(boundedTaken, plainTaken);
}

INSTANTIATE_TEST_SUITE_P(Maps, PathRouteDataTest, ::testing::Values("maze_small", "maze_medium", "path_medium"));

namespace {

struct Wall {
    double x0, y0, x1, y1;
};

std::vector<Wall> ReadWalls(const char* name) {
    std::vector<Wall> out;
    const Bytes text = ReadFile(DataPath(name));
    std::string s(text.begin(), text.end());
    size_t at = 0;
    while (at < s.size()) {
        const size_t end = s.find('\n', at);
        const std::string line = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
        Wall w;
        if (std::sscanf(line.c_str(), "%lf %lf %lf %lf", &w.x0, &w.y0, &w.x1, &w.y1) == 4)
            out.push_back(w);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

int Orient(double ax, double ay, double bx, double by, double cx, double cy) {
    const double v = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    return (v > 0) - (v < 0);
}

// A proper crossing: each segment's ends strictly on both sides of the other.
bool Crosses(double px, double py, double qx, double qy, const Wall& w) {
    return Orient(px, py, qx, qy, w.x0, w.y0) * Orient(px, py, qx, qy, w.x1, w.y1) < 0 &&
           Orient(w.x0, w.y0, w.x1, w.y1, px, py) * Orient(w.x0, w.y0, w.x1, w.y1, qx, qy) < 0;
}

double RouteLength(const PathPoint& start, const PathPoint* points, uint32_t count) {
    double length = 0, x = start.x, y = start.y;
    for (uint32_t i = 0; i < count; ++i) {
        length += std::hypot(points[i].x - x, points[i].y - y);
        x = points[i].x, y = points[i].y;
    }
    return length;
}

}  // namespace

// Routes between the pairs of tools/refs/pathref.py shortest on the maze's ground
// (the bridges blocked): every segment stays on walkable trapezoids of its
// map, crosses no wall of the maze's input, and the route is never shorter
// than the exact shortest path among those walls.
TEST(PathRouteProperty, RoutesStayOnTheMapAndAreNeverShorterThanTheShortestPath) {
    PathState* path = Import(ReadFile(DataPath("maze_small.chunk")));
    ASSERT_TRUE(path);
    for (uint32_t m = 1; m < path->staticData->map.Count(); ++m)
        PathSetMapFlag(path, m);
    const std::vector<Wall> walls = ReadWalls("maze_small.walls");
    ASSERT_GT(walls.size(), 20u);
    const Bytes pairs = ReadFile(DataPath("maze_small.shortest"));
    ASSERT_EQ(pairs.size() % 24, 0u);
    ASSERT_GE(pairs.size() / 24, 300u);
    uint32_t reached = 0, longer = 0, equal = 0;
    PathPoint out[64];
    for (size_t at = 0; at < pairs.size(); at += 24) {
        float v[4];
        double shortest;
        std::memcpy(v, &pairs[at], 16);
        std::memcpy(&shortest, &pairs[at + 16], 8);
        const PathPoint start = {v[0], v[1], 0, nullptr}, goal = {v[2], v[3], 0, nullptr};
        uint32_t count = 0;
        PathQueryRoute(path, start, goal, 1e7f, 64, &count, out);
        ASSERT_GT(count, 0u);
        PathPoint from = start;
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(out[i].map, 0u);
            for (int k = 1; k < 64; ++k) {
                const float t = k / 64.0f;
                const PathPoint s = {from.x + (out[i].x - from.x) * t, from.y + (out[i].y - from.y) * t, 0, nullptr};
                const PathTrapezoid* trap = FindBufferTrapezoid(path, s);
                ASSERT_TRUE(trap) << at / 24 << " segment " << i;
                EXPECT_LE(PathTrapezoidDistanceSq(s, trap), 1e-4f) << at / 24 << " segment " << i;
            }
            for (const Wall& w : walls)
                EXPECT_FALSE(Crosses(from.x, from.y, out[i].x, out[i].y, w)) << at / 24 << " segment " << i;
            from = out[i];
        }
        const bool atGoal = out[count - 1].x == goal.x && out[count - 1].y == goal.y;
        if (!std::isfinite(shortest)) {
            EXPECT_FALSE(atGoal) << at / 24;
            continue;
        }
        if (!atGoal)
            continue;
        ++reached;
        const double length = RouteLength(start, out, count);
        EXPECT_GE(length, shortest * (1 - 1e-6) - 1e-3) << at / 24;
        longer += length > shortest + 1e-2;
        equal += length <= shortest + 1e-2;
    }
    // Most pairs are reached (the rest lie in closed-off pockets or beyond
    // the search's approximate entries), and most routes are the shortest.
    EXPECT_GT(reached, 300u);
    EXPECT_GT(equal, reached / 2);
    RecordProperty("longer", (int)longer);
    PathDestroy(path);
}

// A chain of convex corridors: the route is the shortest path exactly.
TEST_F(PathRouteTest, RoutesThroughConvexCorridorsAreTheShortestPaths) {
    Load(Ell());
    const PathPoint start = PATHROUTE_P(50, 50), goal = PATHROUTE_P(350, 250);
    Answer a = Route(path, start, goal);
    EXPECT_NEAR(RouteLength(start, a.points, a.count), std::hypot(50.0, 150.0) + std::hypot(250.0, 50.0), 1e-3);
    // Zigzag: right, up, left, up through offset corridors.
    Chunk c;
    c.maps = {Rows({Box(0, 0, 300, 100), Box(200, 100, 300, 200), Box(0, 200, 300, 300), Box(0, 300, 100, 400),
                    Box(0, 400, 300, 500)})};
    PathDestroy(path);
    Load(c);
    const PathPoint s2 = PATHROUTE_P(20, 20), g2 = PATHROUTE_P(280, 480);
    a = Route(path, s2, g2);
    ASSERT_EQ(a.count, 5u);
    const double expect = std::hypot(180.0, 80.0) + 100 + std::hypot(100.0, 100.0) + 100 + std::hypot(180.0, 80.0);
    EXPECT_NEAR(RouteLength(s2, a.points, a.count), expect, 1e-3);
}

// ---------------------------------------------------------------------------
// Broken data and broken chains end the query with a message, never the
// client.

TEST_F(PathRouteTest, APortalWithoutItsPairIsAWall) {
    Chunk c = Bridge();
    c.maps[3].portals[0].key = 99;  // the deck's left portal no longer matches the ground's
    Load(c);
    ASSERT_EQ(path->staticData->map[0].portals[0].pair, nullptr);
    const Answer walk = Walk(path, PATHROUTE_P(-300, 50), 1, 0, 500, 1);
    ASSERT_EQ(walk.count, 1u);
    EXPECT_EQ(walk.points[0].x, -100.0f);
    EXPECT_EQ(walk.points[0].map, 0u);
    Route(path, PATHROUTE_P(-300, 50), PATHROUTE_P(300, 50));
    EXPECT_EQ(path->route->expanded, 1u);
    // Sliding along it works too.
    EXPECT_GE(Walk(path, PATHROUTE_P(-300, 50), 1, 1, 500, 0).count, 1u);
}

TEST_F(PathRouteTest, ABrokenChainEndsTheFunnelWithTheWayPointsSoFar) {
    Load(Ell());
    PathNode nodes[3] = {};
    PathTrapezoid* t[3] = {Trapezoid(0, 0), Trapezoid(0, 1), Trapezoid(0, 2)};
    for (int i = 0; i < 3; ++i) {
        nodes[i].entry = {0, 0, 0, t[i]};
        path->searchNodes[t[i]->id] = &nodes[i];
    }
    PathPoint out[8];
    uint32_t count = 99;
    {
        // Trapezoid 0 to 2 skips 1: not neighbours.
        nodes[0].parent = &nodes[2];
        vhtest::LogCapture log;
        PathFind(path, {50, 50, 0, t[0]}, {350, 250, 0, t[2]}, 8, &count, out);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(log.Count(LOG_WARNING, L"Next pathing trapezoid not found"), 1u);
    }
    {
        // A cycle 0 -> 1 -> 0 that never reaches the goal's node: the step
        // limit ends it, logged once in the run.
        nodes[0].parent = &nodes[1];
        nodes[1].parent = &nodes[0];
        vhtest::LogCapture log;
        PathFind(path, {50, 50, 0, t[0]}, {350, 250, 0, t[2]}, 8, &count, out);
        EXPECT_LE(count, 8u);
        PathFind(path, {50, 50, 0, t[0]}, {350, 250, 0, t[2]}, 8, &count, out);
        EXPECT_EQ(log.Count(LOG_WARNING, L"PathFind: map="), 1u);
    }
    for (int i = 0; i < 3; ++i)
        path->searchNodes[t[i]->id] = nullptr;
}

TEST_F(PathRouteTest, APortalGateOfOnePointIsCrossedThroughThatPoint) {
    // T's right side and M's left side share only the point (10, 10): M
    // begins where T ends in y. Touching counts as overlap.
    Chunk c;
    c.maps = {Rows({Box(-20, 0, 10, 10)}), Rows({Box(10, 10, 20, 20)})};
    Join(&c, 0, 0, 1, 0, 5);
    c.props = {0xFFFF, 4};
    Load(c);
    const Answer a = Route(path, PATHROUTE_P(0, 5), PATHROUTE_P(15, 15, 1));
    ASSERT_EQ(a.count, 2u);
    EXPECT_EQ(a.points[0].x, 10.0f);
    EXPECT_EQ(a.points[0].y, 10.0f);
    EXPECT_EQ(a.points[0].map, 1u);
    EXPECT_EQ(a.points[1].x, 15.0f);
    EXPECT_EQ(a.points[1].y, 15.0f);
    EXPECT_EQ(a.points[1].map, 1u);
}

TEST_F(PathRouteTest, AOnePointGateCostsItsTrueLength) {
    // Ground: T, U, V stacked (x -20..10); the bridge map: M and N stacked
    // behind them (x 10..20, y 10..30). T meets M only at the point (10, 10);
    // V's whole right side leads into N. The straight line from the start to
    // the goal runs up through U and V into N; the one-point gate must cost
    // its true length, so that the shorter route wins.
    Chunk c;
    c.maps = {Rows({Box(-20, 0, 10, 10), Box(-20, 10, 10, 20), Box(-20, 20, 10, 30)}),
              Rows({Box(10, 10, 20, 20), Box(10, 20, 20, 30)})};
    Join(&c, 0, 0, 1, 0, 5);
    Join(&c, 0, 2, 1, 1, 6);
    c.props = {0xFFFF, 4};
    Load(c);
    const Answer a = Route(path, PATHROUTE_P(-18, 9), PATHROUTE_P(11, 29, 1));
    ASSERT_EQ(a.count, 2u);
    EXPECT_EQ(a.points[0].x, 10.0f);
    EXPECT_NEAR(a.points[0].y, 9 + 20 * 28 / 29.0f, 1e-3f);
    EXPECT_EQ(a.points[0].map, 1u);
    EXPECT_EQ(a.points[1].x, 11.0f);
    EXPECT_EQ(a.points[1].y, 29.0f);
}
