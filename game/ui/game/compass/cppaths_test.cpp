// Drawn paths: the knots a drag queues and their sending (with the mend of
// more than sixteen pending), a click's ping and one knot, a press that
// waits, a received drawing replayed a knot every 25 ms and continued, the
// ribbon's counts and the limit of its vertices, and a path beyond the rim.
#include <cmath>
#include <string>
#include <vector>

#include "game/ui/game/compass/cp_int.h"
#include "testsupport/vh_test.h"

namespace {

struct PathTestWorld {
    uint32_t now = 1000;
    std::vector<std::string> heard;
    std::vector<std::vector<CompassKnot>> sent;
};
PathTestWorld s_pathWorld;

const CompassPathWorld PATH_TEST_WORLD = {
    [] { return s_pathWorld.now; },
    [](uint32_t id, uint32_t count, const CompassKnot* knots) {
        s_pathWorld.heard.push_back("send " + std::to_string(id) + " " + std::to_string(count));
        s_pathWorld.sent.emplace_back(knots, knots + count);
    },
    [](MathVec2 world, uint32_t color) {
        char text[64];
        std::snprintf(text, sizeof(text), "ping %g %g 0x%08x", world.x, world.y, color);
        s_pathWorld.heard.push_back(text);
    },
};

constexpr MathRect PATH_TEST_DISC = {0, 20, 256, 276};
constexpr MathVec2 PATH_TEST_NORTH = {0, 1};

class CompassPathsTest : public ::testing::Test {
protected:
    void At(uint32_t ms) { s_pathWorld.now = ms; }
    void Frame(uint32_t ms) {
        At(ms);
        paths.Update(PATH_TEST_DISC, {0, 0}, PATH_TEST_NORTH);
    }
    static bool Same(const CompassKnot& a, const CompassKnot& b) { return a.x == b.x && a.y == b.y; }
    void CheckRibbon() {
        const uint32_t p = paths.PointCount(), n = paths.DrawnCount();
        EXPECT_EQ(paths.Vertices().size(), 2u * (4 * p - 3 * n));
        EXPECT_EQ(paths.Indices().size(), 24u * (p - n));
        for (uint16_t index : paths.Indices())
            ASSERT_LT(index, paths.Vertices().size());
    }
    // The world starts afresh before the paths read its clock.
    bool m_fresh = (s_pathWorld = PathTestWorld{}, true);
    CompassPaths paths{&PATH_TEST_WORLD};
};

TEST_F(CompassPathsTest, ADragQueuesKnotsThatGoOutEveryQuarterSecond) {
    EXPECT_EQ(CompassKnotOf({143.9f, -48.1f}).x, 1);
    EXPECT_EQ(CompassKnotOf({143.9f, -48.1f}).y, -1);
    EXPECT_EQ(CompassKnotOf({144.1f, 47.9f}).x, 2);
    EXPECT_EQ(CompassKnotOf({144.1f, 47.9f}).y, 0);
    ASSERT_TRUE(paths.Press({960, 960}));
    EXPECT_EQ(paths.CurrentId(), 7u);  // the free ids' head
    At(1010);
    paths.Move({1000, 960});  // within 25 ms: the last point follows
    EXPECT_TRUE(paths.Pending().empty());
    ASSERT_TRUE(paths.Find(0, 7));
    EXPECT_EQ(paths.Find(0, 7)->points.size(), 2u);
    EXPECT_FLOAT_EQ(paths.Find(0, 7)->points[1].world.x, 1000);
    At(1030);
    paths.Move({1920, 960});  // the first point's knot and this one
    At(1060);
    paths.Move({2880, 1920});
    At(1070);
    paths.Release({2900, 1930});
    const std::vector<CompassKnot> want = {{10, 10}, {20, 10}, {30, 20}, {30, 20}};
    ASSERT_EQ(paths.Pending().size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(Same(paths.Pending()[i], want[i])) << i;
    EXPECT_FALSE(paths.Drawing());
    // The countdown: 250 ms after the start the knots go as one message.
    Frame(1200);
    EXPECT_TRUE(s_pathWorld.sent.empty());
    Frame(1251);
    ASSERT_EQ(s_pathWorld.heard, (std::vector<std::string>{"send 7 4"}));
    EXPECT_TRUE(paths.Pending().empty());
    CheckRibbon();
    EXPECT_EQ(paths.DrawnCount(), 1u);
    EXPECT_EQ(paths.PointCount(), 4u);
}

TEST_F(CompassPathsTest, AClickPingsAtOnceAndSendsOneKnot) {
    ASSERT_TRUE(paths.Press({96, 192}));
    paths.Release({96, 192});
    EXPECT_EQ(s_pathWorld.heard, (std::vector<std::string>{"ping 96 192 0xffff0000"}));
    EXPECT_FALSE(paths.Find(0, 7)) << "the click's path goes at once";
    ASSERT_EQ(paths.Pending().size(), 1u);
    // While its knot waits, a new press starts nothing.
    EXPECT_FALSE(paths.Press({0, 0}));
    EXPECT_FALSE(paths.Drawing());
    Frame(1300);
    EXPECT_EQ(s_pathWorld.heard.back(), "send 7 1");
    // Then a press takes the next free id (7 went back to the queue's end).
    EXPECT_TRUE(paths.Press({0, 0}));
    EXPECT_EQ(paths.CurrentId(), 6u);
}

TEST_F(CompassPathsTest, FortyPendingKnotsGoAsSixteenSixteenAndEight) {
    ASSERT_TRUE(paths.Press({0, 0}));
    for (int i = 1; i <= 39; ++i) {
        At(1000 + 26 * i);
        paths.Move({96.0f * i, 0});
    }
    ASSERT_EQ(paths.Pending().size(), 40u);
    Frame(3000);
    EXPECT_EQ(s_pathWorld.heard, (std::vector<std::string>{"send 7 16", "send 7 16", "send 7 8"}));
    // In order: knot i is (i, 0).
    int x = 0;
    for (const auto& message : s_pathWorld.sent) {
        for (const CompassKnot& knot : message)
            EXPECT_EQ(knot.x, x++);
    }
    EXPECT_EQ(x, 40);
}

TEST_F(CompassPathsTest, AReceivedPathShowsAKnotEvery25MsAndContinues) {
    const CompassKnot three[] = {{1, 0}, {2, 0}, {3, 0}};
    paths.Receive(5, 2, 3, three);
    const CompassPath* path = paths.Find(5, 2);
    ASSERT_TRUE(path);
    ASSERT_EQ(path->points.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(path->points[i].showMs, 1000 + 25 * (i + 1));
        EXPECT_FLOAT_EQ(path->points[i].world.x, 96.0f * (i + 1));
    }
    // At 1030: the first knot in full, the second a fifth of the way in,
    // the third not yet.
    Frame(1030);
    ASSERT_EQ(paths.DrawnCount(), 1u);
    CheckRibbon();
    const std::vector<CompassRibbonVertex>& v = paths.Vertices();
    EXPECT_EQ(v[0].color >> 24, 254u);          // 1 - (0.03 / 5)^2
    EXPECT_NEAR((double)(v[8].color >> 24), 51, 1);  // 1 - 20 / 25, floored in single precision
    EXPECT_EQ(v[16].color >> 24, 0u);
    // One more knot of the same key continues it; a new key's single knot
    // is a ping.
    const CompassKnot one[] = {{4, 0}};
    paths.Receive(5, 2, 1, one);
    EXPECT_EQ(paths.Find(5, 2)->points.size(), 4u);
    paths.Receive(5, 3, 1, one);
    EXPECT_FALSE(paths.Find(5, 3));
    EXPECT_EQ(s_pathWorld.heard, (std::vector<std::string>{"ping 384 0 0xffff0000"}));
    // Owners the compass keeps for itself are refused.
    paths.Receive(0, 9, 3, three);
    EXPECT_FALSE(paths.Find(0, 9));
    // Five seconds on, every point has gone, and the path with them.
    Frame(7000);
    EXPECT_FALSE(paths.Find(5, 2));
    EXPECT_TRUE(paths.Vertices().empty());
}

TEST_F(CompassPathsTest, APathBeyondTheRimRunsAlongThreeEighths) {
    const MathVec2 line[] = {{-20000, 20000}, {0, 30000}, {20000, 20000}};
    paths.SetLine(3, line);
    Frame(1001);
    ASSERT_EQ(paths.DrawnCount(), 1u);
    CheckRibbon();
    // The knots on the rim (a pair each, four pairs apart); the curve
    // between them never outside it.
    const std::vector<CompassRibbonVertex>& v = paths.Vertices();
    for (size_t i = 0; i < v.size(); ++i) {
        const float r = std::hypot(v[i].x - 128, v[i].y - 128);
        if (i % 8 < 2) {
            EXPECT_NEAR(r, 0.375f * 256, 1.92f + 1e-3f) << i;
        }
        EXPECT_LE(r, 0.375f * 256 + 1.92f + 1e-3f) << i;
        EXPECT_EQ(v[i].color & 0xFFFFFF, 0xFFFF20u);
    }
    // A line made again replaces the old one.
    paths.SetLine(2, line);
    EXPECT_EQ(paths.Paths().size(), 1u);
    EXPECT_EQ(paths.Find(COMPASS_PATH_LINE, COMPASS_PATH_LINE)->points.size(), 2u);
}

TEST_F(CompassPathsTest, TheRibbonNeverPassesItsVertexLimit) {
    CompassKnot knots[16];
    for (int i = 0; i < 16; ++i)
        knots[i] = {i, i % 3};
    for (uint32_t owner = 1; owner <= 600; ++owner)
        paths.Receive(owner, 1, 16, knots);
    Frame(1500);
    EXPECT_LE(paths.Vertices().size(), 65535u);
    EXPECT_LT(paths.DrawnCount(), 600u);
    EXPECT_EQ(paths.DrawnCount(), 65535u / (8 * 16 - 6));
    CheckRibbon();
    // A path of a single young point is not drawn.
    CompassPaths lone{&PATH_TEST_WORLD};
    const MathVec2 one[] = {{0, 0}};
    lone.SetLine(1, one);
    lone.Update(PATH_TEST_DISC, {0, 0}, PATH_TEST_NORTH);
    EXPECT_EQ(lone.DrawnCount(), 0u);
    EXPECT_TRUE(lone.Vertices().empty());
}

}  // namespace
