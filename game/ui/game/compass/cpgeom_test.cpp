// The compass's geometry: the measured shape and the disc in the frame,
// world and compass points both ways, the inside-disc test, the centre and
// facing it follows, and the dial's turning layer.
#include <cmath>

#include "game/ui/game/compass/cp_int.h"
#include "testsupport/vh_test.h"

namespace {

TEST(CompassGeom, MeasureAsksForATallerThanWideFrame) {
    struct Case {
        float w, h, wantW, wantH;
    };
    const Case cases[] = {
        {100, 50, 50 / 1.1f, 50},   // too flat: narrower
        {100, 200, 100, 110},       // too tall: lower
        {100, 110, 100, 110},       // measured shape stays
    };
    for (const Case& c : cases) {
        float w = c.w, h = c.h;
        CompassMeasure(&w, &h);
        EXPECT_NEAR(w, c.wantW, 1e-3f) << c.w << " x " << c.h;
        EXPECT_NEAR(h, c.wantH, 1e-3f) << c.w << " x " << c.h;
    }
}

TEST(CompassGeom, DiscRectangleFollowsTheFrame) {
    struct Case {
        float w, h;
        MathRect disc;
        float side;
    };
    const Case cases[] = {
        // The disc fills the upper s x s square of the measured shape.
        {100, 110, {0, 10, 100, 110}, 100},
        // Wider than measured: the disc square sits at the left, under the top.
        {200, 110, {0, 10, 100, 110}, 100},
        // Taller than measured: the disc runs from x 0 to h / 1.1.
        {100, 220, {0, 120, 200, 220}, 100},
    };
    for (const Case& c : cases) {
        const CompassLayout l = CompassLayoutCompute(c.w, c.h);
        EXPECT_NEAR(l.side, c.side, 1e-3f) << c.w << " x " << c.h;
        EXPECT_NEAR(l.disc.x0, c.disc.x0, 1e-3f);
        EXPECT_NEAR(l.disc.y0, c.disc.y0, 1e-3f);
        EXPECT_NEAR(l.disc.x1, c.disc.x1, 1e-3f) << c.w << " x " << c.h;
        EXPECT_NEAR(l.disc.y1, c.disc.y1, 1e-3f);
    }
}

TEST(CompassGeom, WorldAndCompassPointsRoundTrip) {
    const MathRect disc{0, 20, 200, 220};
    const MathVec2 centre{1000, -2000};
    const MathVec2 rots[] = {{0, 1}, {0.6f, 0.8f}, {-1, 0}, {0.8f, -0.6f}};
    const MathVec2 points[] = {{1000, -2000}, {5500, -2000}, {-300, 1700}, {2345, -6000}, {1000, 2500}};
    for (const MathVec2 r : rots) {
        for (const MathVec2 p : points) {
            const MathVec2 q = CompassWorldToCompass(disc, centre, r, p, nullptr);
            const MathVec2 back = CompassCompassToWorld(disc, centre, r, q);
            EXPECT_NEAR(back.x, p.x, 0.05f) << r.x << "," << r.y;
            EXPECT_NEAR(back.y, p.y, 0.05f) << r.x << "," << r.y;
        }
    }
}

TEST(CompassGeom, CompassPointsOfKnownWorldPoints) {
    // 4500 units away lands on the rim, 0.40625 of the disc from its middle.
    const MathRect disc{0, 0, 256, 256};
    const MathVec2 c{0, 0};
    struct Case {
        MathVec2 rot, world, want;
    };
    const Case cases[] = {
        {{0, 1}, {0, 4500}, {128, 232}},    // north up: north is up
        {{0, 1}, {4500, 0}, {232, 128}},    // east is right
        {{1, 0}, {4500, 0}, {128, 232}},    // facing east: east is up
        {{1, 0}, {0, 4500}, {24, 128}},     // ... and north to the left
        {{0, -1}, {0, 4500}, {128, 24}},    // facing south: north is down
    };
    for (const Case& k : cases) {
        bool inside = false;
        const MathVec2 q = CompassWorldToCompass(disc, c, k.rot, k.world, &inside);
        EXPECT_NEAR(q.x, k.want.x, 1e-3f) << k.rot.x << "," << k.rot.y;
        EXPECT_NEAR(q.y, k.want.y, 1e-3f) << k.rot.x << "," << k.rot.y;
        EXPECT_TRUE(inside);
    }
}

TEST(CompassGeom, InsideTheDiscUpToItsRadius) {
    const MathRect disc{0, 0, 256, 256};
    struct Case {
        float worldDistance;
        bool inside;
    };
    const Case cases[] = {{0, true}, {4499, true}, {4500, true}, {4502, false}, {9000, false}};
    for (const Case& k : cases) {
        bool inside = !k.inside;
        const MathVec2 q = CompassWorldToCompass(disc, {0, 0}, {0.6f, 0.8f}, {k.worldDistance * 0.8f, k.worldDistance * 0.6f}, &inside);
        EXPECT_EQ(inside, k.inside) << k.worldDistance;
        EXPECT_EQ(CompassPointInDisc(disc, q), k.inside) << k.worldDistance;
    }
    // The square's corners let clicks through.
    EXPECT_FALSE(CompassPointInDisc(disc, {2, 2}));
    EXPECT_FALSE(CompassPointInDisc(disc, {254, 254}));
    EXPECT_TRUE(CompassPointInDisc(disc, {128, 128 + 104}));
    EXPECT_FALSE(CompassPointInDisc(disc, {128, 128 + 104.5f}));
    EXPECT_FALSE(CompassPointInDisc({0, 0, 0, 0}, {0, 0}));
}

TEST(CompassGeom, FacingFollowsTheCameraUnlessItLooksStraightDown) {
    CompassView view;
    CompassViewInit(&view);
    EXPECT_EQ(view.facing.x, 0.0f);
    EXPECT_EQ(view.facing.y, 1.0f);
    struct Step {
        MathVec2 look, facing;
    };
    const Step steps[] = {
        {{3, 4}, {0.6f, 0.8f}},
        {{0.03f, 0.01f}, {0.6f, 0.8f}},   // squared length 0.001: kept
        {{0, 0}, {0.6f, 0.8f}},
        {{0.04f, 0}, {1, 0}},             // just long enough
        {{0, -20}, {0, -1}},
    };
    for (const Step& s : steps) {
        CompassViewUpdate(&view, nullptr, false, s.look, 0.016f);
        EXPECT_NEAR(view.facing.x, s.facing.x, 1e-5f) << s.look.x << "," << s.look.y;
        EXPECT_NEAR(view.facing.y, s.facing.y, 1e-5f) << s.look.x << "," << s.look.y;
        const MathVec2 up = CompassViewRotation(view, true);
        EXPECT_EQ(up.x, 0.0f);
        EXPECT_EQ(up.y, 1.0f);
        const MathVec2 turned = CompassViewRotation(view, false);
        EXPECT_EQ(turned.x, view.facing.x);
        EXPECT_EQ(turned.y, view.facing.y);
    }
}

TEST(CompassGeom, CentreJumpsForAPlayerAndGlidesForAnObserver) {
    CompassView view;
    CompassViewInit(&view);
    const MathVec2 target{100, -50};
    CompassViewUpdate(&view, &target, false, {0, 1}, 0.1f);
    EXPECT_EQ(view.centre.value.x, 100.0f);
    EXPECT_EQ(view.centre.value.y, -50.0f);
    // No agent and no followed marker: the previous target stays.
    CompassViewUpdate(&view, nullptr, false, {0, 1}, 0.1f);
    EXPECT_EQ(view.centre.value.x, 100.0f);

    // Observing: one step of 0.1 s toward a target 100 away with smooth
    // time 0.5 s covers 6.08 (critically damped, omega 4; smooth time 1 s
    // would cover 1.75).
    CompassViewInit(&view);
    const MathVec2 far{100, 0};
    CompassViewUpdate(&view, &far, true, {0, 1}, 0.1f);
    EXPECT_NEAR(view.centre.value.x, 6.082f, 0.01f);
    EXPECT_NEAR(view.centre.value.y, 0.0f, 1e-4f);
    for (int i = 0; i < 100; ++i)
        CompassViewUpdate(&view, nullptr, true, {0, 1}, 0.1f);
    EXPECT_NEAR(view.centre.value.x, 100.0f, 0.01f);
}

bool CompassTexEqual(const CompassTexTransform& a, const CompassTexTransform& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-6f)
                return false;
    return true;
}

TEST(CompassGeom, DialTurnsWithTheCompassAndStandsStillNorthUp) {
    const CompassTexTransform fixed = CompassDialFixedTransform();
    EXPECT_TRUE(CompassTexEqual(CompassDialTurnTransform({0, 1}), fixed));
    EXPECT_FALSE(CompassTexEqual(CompassDialTurnTransform({1, 0}), fixed));
    // Facing east: the texture's x axis takes world y, halved, about the
    // texture's middle.
    const CompassTexTransform east = CompassDialTurnTransform({1, 0});
    const float want[3][4] = {{0, 0.5f, 0, 0.5f}, {0.5f, 0, 0, 0.5f}, {0, 0, 0.5f, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(east.m[r][c], want[r][c]) << r << "," << c;
}

}  // namespace
