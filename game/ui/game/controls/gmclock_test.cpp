// The clock sweep's wedge against areas that Shapely worked out apart from
// the client code (tools/refs/gen_gmclock_vectors.py), and the clock's time.
#include "game/ui/game/gmclock.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "testsupport/fakegr.h"
#include "testsupport/vh_test.h"

namespace {

#include "game/ui/game/gmclock_vectors.inc"

// The area the triangles cover (they never overlap: a fan about the centre).
double WedgeArea(const GmClockVertex* v, uint32_t count) {
    double area = 0;
    for (uint32_t i = 0; i + 2 < count; i += 3) {
        const double ax = v[i + 1].x - v[i].x, ay = v[i + 1].y - v[i].y;
        const double bx = v[i + 2].x - v[i].x, by = v[i + 2].y - v[i].y;
        area += std::fabs(ax * by - ay * bx) / 2;
    }
    return area;
}

TEST(GmClockWedgeTest, CoveredAreaMatchesTheSector) {
    for (const GmClockAreaCase& c : GM_CLOCK_AREA_CASES) {
        const float total = 8;
        GmClockVertex v[GM_CLOCK_MAX_VERTICES];
        uint32_t count = 0;
        ASSERT_TRUE(GmClockBuildWedge(c.rect, c.fraction * total, total, v, &count));
        const double rectArea = (double)(c.rect.x1 - c.rect.x0) * (c.rect.y1 - c.rect.y0);
        EXPECT_NEAR(WedgeArea(v, count) / rectArea, c.area / rectArea, 1e-4)
            << "rect " << c.rect.x0 << "," << c.rect.y0 << "," << c.rect.x1 << "," << c.rect.y1 << " at "
            << c.fraction;
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_GE(v[i].x, c.rect.x0 - 1e-3f);
            EXPECT_LE(v[i].x, c.rect.x1 + 1e-3f);
            EXPECT_GE(v[i].y, c.rect.y0 - 1e-3f);
            EXPECT_LE(v[i].y, c.rect.y1 + 1e-3f);
            EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
            EXPECT_EQ(v[i].z, 0.0f);
        }
    }
}

// At the start five triangles with the hand at twelve o'clock; at half time
// the wedge is the left half; once round nothing is built.
TEST(GmClockWedgeTest, HandPositions) {
    const FrameRect rect = {0, 0, 2, 2};
    GmClockVertex v[GM_CLOCK_MAX_VERTICES];
    uint32_t count = 0;
    ASSERT_TRUE(GmClockBuildWedge(rect, 0, 10, v, &count));
    EXPECT_EQ(count, 15u);
    EXPECT_EQ(v[1].x, 1.0f);
    EXPECT_EQ(v[1].y, 2.0f);
    EXPECT_NEAR(v[14].x, 1.0f, 1e-6);
    EXPECT_NEAR(v[14].y, 2.0f, 1e-6);

    ASSERT_TRUE(GmClockBuildWedge(rect, 5, 10, v, &count));
    EXPECT_NEAR(WedgeArea(v, count), 2.0, 1e-5);
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_LE(v[i].x, 1.0f + 1e-5f) << i;

    count = 99;
    EXPECT_FALSE(GmClockBuildWedge(rect, 10, 10, v, &count));
    EXPECT_EQ(count, 99u) << "nothing written";
    EXPECT_FALSE(GmClockBuildWedge(rect, 0, 0, v, &count)) << "no fraction";
    EXPECT_ASSERTS(GmClockBuildWedge({2, 0, 0, 2}, 1, 10, v, &count), "MathRectIsValid(rect)");
}

class GmClockTest : public ::testing::Test {
protected:
    void SetUp() override { vhtest::FakeGrReset(); }
    static uint32_t CallsStarting(const std::string& prefix) {
        uint32_t n = 0;
        for (const std::string& call : vhtest::FakeGrCalls())
            n += call.rfind(prefix, 0) == 0;
        return n;
    }
};

// Ticking past the total clamps to it and reports the end; a start past the
// total is a broken contract.
TEST_F(GmClockTest, TicksClampToTheTotal) {
    GmClock clock(2);
    HGrModel model = clock.CreateModel({0, 0, 1, 1});
    ASSERT_TRUE(model);
    EXPECT_TRUE(clock.Tick(1.5f));
    EXPECT_EQ(clock.Elapsed(), 1.5f);
    EXPECT_FALSE(clock.Tick(1));
    EXPECT_EQ(clock.Elapsed(), 2.0f);
    EXPECT_FALSE(clock.Tick(1));
    clock.Start(0.5f, 4);
    EXPECT_EQ(clock.Total(), 4.0f);
    EXPECT_TRUE(clock.Tick(3));
    EXPECT_ASSERTS(clock.Start(5, 4), "elapsedSeconds <= seconds");
    HandleClose(model);
}

// One shared material for all clocks: made by the first, freed by the last.
TEST_F(GmClockTest, SharedMaterialLivesWithTheClocks) {
    const uint32_t live = vhtest::FakeGrLiveObjects();
    {
        GmClock a(1);
        GmClock b(2);
        EXPECT_EQ(GmClock::Count(), 2u);
        EXPECT_EQ(CallsStarting("GrBuildMaterialColor(0xa0000000, 0x3e0"), 1u);
        HGrModel model = b.CreateModel({0, 0, 1, 1});
        EXPECT_EQ(CallsStarting("GrModelSetRenderFlags("), 1u);
        HandleClose(model);
    }
    EXPECT_EQ(GmClock::Count(), 0u);
    EXPECT_EQ(vhtest::FakeGrLiveObjects(), live);
    GmClock again(1);
    EXPECT_EQ(CallsStarting("GrBuildMaterialColor(0xa0000000"), 2u);
}

}  // namespace
