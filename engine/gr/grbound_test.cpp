// GrBound value functions.
#include "engine/gr/grbound.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

#include "engine/gr/grmath_reference.inc"

constexpr float INF = std::numeric_limits<float>::infinity();

std::vector<float> Values(const GrBound& b) {
    return {b.m_center.x, b.m_center.y, b.m_center.z, b.m_sphereRadius,
            b.m_boxExtent.x, b.m_boxExtent.y, b.m_boxExtent.z};
}

GrBound Bound(MathVec3 centre, float radius, MathVec3 extent) {
    return GrBound{centre, radius, extent};
}

TEST(GrBound, BuildersMatchTheReference) {
    for (const GrRefSpheres& t : REF_SPHERES) {
        GrSphere spheres[8];
        std::memcpy(spheres, t.spheres, sizeof(spheres));
        GrBound b;
        GrBoundFromSpheres(&b, t.count, spheres);
        const std::vector<float> got = Values(b);
        for (int i = 0; i < 7; ++i)
            EXPECT_FLOAT_EQ(got[i], t.bound[i]) << "spheres " << t.count << " value " << i;
    }
    for (const GrRefPoints& t : REF_POINTS) {
        GrBound b;
        GrBoundFromPoints(&b, t.count, t.points, 12);
        const std::vector<float> got = Values(b);
        for (int i = 0; i < 7; ++i)
            EXPECT_FLOAT_EQ(got[i], t.bound[i]) << "points " << t.count << " value " << i;
    }
}

TEST(GrBound, BuildersOfOneOrNoElement) {
    GrBound b;
    std::memset(&b, 0x55, sizeof(b));
    GrBoundFromPoints(&b, 0, nullptr, 12);
    EXPECT_EQ(Values(b), std::vector<float>(7, 0.0f));

    // One point, with a stride wider than the point.
    const float points[4] = {1, 2, 3, 99};
    GrBoundFromPoints(&b, 1, points, 16);
    EXPECT_EQ(Values(b), (std::vector<float>{1, 2, 3, 0, 0, 0, 0}));

    // One sphere: its cube, and the cube's half diagonal r sqrt(3).
    const GrSphere sphere{10, 20, 30, 4};
    GrBoundFromSpheres(&b, 1, &sphere);
    EXPECT_EQ(b.m_center.x, 10);
    EXPECT_EQ(b.m_boxExtent.x, 4);
    EXPECT_EQ(b.m_boxExtent.z, 4);
    EXPECT_NEAR(b.m_sphereRadius, 4 * std::sqrt(3.0f), 0.005f * 4 * std::sqrt(3.0f));
    EXPECT_GE(b.m_sphereRadius, 4 * std::sqrt(3.0f) * 0.9999f);
    EXPECT_ASSERTS(GrBoundFromSpheres(&b, 0, &sphere), "count");

    // A non-number cannot satisfy the bound's rule: cleared, not fatal.
    const GrSphere broken{std::nanf(""), 0, 0, 1};
    GrBoundFromSpheres(&b, 1, &broken);
    EXPECT_EQ(Values(b), std::vector<float>(7, 0.0f));

    GrBoundFromBox(&b, MathVec3{-1, -2, -3}, MathVec3{3, 2, 1});
    EXPECT_EQ(Values(b)[0], 1);
    EXPECT_EQ(Values(b)[4], 2);
    EXPECT_NEAR(b.m_sphereRadius, std::sqrt(12.0f), 0.02f);
    // The table root never falls below the largest extent: long thin boxes
    // keep the rule.
    GrBoundFromBox(&b, MathVec3{0, 0, 0}, MathVec3{100000, 0, 0});
    EXPECT_GE(b.m_sphereRadius + 1, b.m_boxExtent.x);
}

TEST(GrBound, CylinderAboutAPointHoldsTheSpheres) {
    float radius = 0;
    float range[2] = {INF, -INF};
    const GrSphere flat[2] = {{5, 5, 5, 0}, {-9, 0, 1, 0}};
    GrBoundAddToCylinder(2, flat, MathVec2{0, 0}, &radius, range);
    EXPECT_EQ(radius, 0.0f);  // spheres of radius 0 count for nothing
    EXPECT_EQ(range[0], INF);
    EXPECT_EQ(range[1], -INF);

    const GrSphere first[2] = {{3, 4, 10, 1}, {1, 1, -2, 0.5f}};
    GrBoundAddToCylinder(2, first, MathVec2{0, 0}, &radius, range);
    EXPECT_NEAR(radius, 6, 0.03f);
    EXPECT_EQ(range[0], -2.5f);
    EXPECT_EQ(range[1], 11.0f);
    // A second model's spheres widen what the first left.
    const GrSphere second{-6, 8, 0, 2};
    GrBoundAddToCylinder(1, &second, MathVec2{0, 0}, &radius, range);
    EXPECT_NEAR(radius, 12, 0.06f);
    EXPECT_EQ(range[0], -2.5f);
    // A sphere on the axis reaches its own radius.
    radius = 0;
    const GrSphere onAxis{2, 3, 0, 1.5f};
    GrBoundAddToCylinder(1, &onAxis, MathVec2{2, 3}, &radius, range);
    EXPECT_EQ(radius, 1.5f);
}

TEST(GrBound, BoxOverlapNeedsSharedVolume) {
    const GrBound b = Bound({0, 0, 0}, 2, {1, 1, 1});
    struct Case {
        MathVec3 min, max;
        bool overlaps;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f}, {3, 3, 3}, true},
        {{-5, -5, -5}, {5, 5, 5}, true},
        {{1, -1, -1}, {2, 1, 1}, false},    // shares the face x = 1
        {{-2, -2, -2}, {-1, 2, 2}, false},  // shares the face x = -1
        {{-1, 1, -1}, {1, 2, 1}, false},
        {{2, 2, 2}, {3, 3, 3}, false},
    };
    for (const Case& t : cases)
        EXPECT_EQ(GrBoundOverlapsBox(b, t.min, t.max), t.overlaps) << t.min.x << " " << t.min.y;
    EXPECT_EQ(GrBoundPlaneDistance(b, MathPlane{0, 0, 1, -5}), -5.0f);
}

TEST(GrBound, RayEntryAndCone) {
    const MathVec3 origin{0, 0, 0};
    const MathVec3 z{0, 0, 1};
    struct Case {
        GrSphere sphere;
        float entry;
    } cases[] = {
        {{0, 0, 10, 2}, 8},     // straight ahead
        {{0, 0, 0.5f, 2}, 0},   // the origin is inside
        {{0, 0, -10, 2}, INF},  // behind
        {{0, 3, 10, 2}, INF},   // passes beside
        {{0, 1.5f, 10, 2.5f}, 8},
    };
    for (const Case& t : cases) {
        const float entry = GrBoundRayEntry(t.sphere, origin, z);
        if (t.entry == INF) {
            EXPECT_EQ(entry, INF) << t.sphere.z;
        } else {
            EXPECT_NEAR(entry, t.entry, 0.02f) << t.sphere.z;
        }
        // With no spread the cone is the ray.
        EXPECT_EQ(GrBoundTouchesCone(t.sphere, origin, z, 0), t.entry != INF) << t.sphere.z;
    }
    // A widening cone reaches the sphere beside the ray, not the one behind.
    EXPECT_TRUE(GrBoundTouchesCone(GrSphere{0, 3, 10, 2}, origin, z, 0.2f));
    EXPECT_FALSE(GrBoundTouchesCone(GrSphere{0, 3, 10, 2}, origin, z, 0.05f));
    EXPECT_FALSE(GrBoundTouchesCone(GrSphere{0, 0, -10, 2}, origin, z, 0.5f));
}

TEST(GrBound, CullMatchesTheReference) {
    for (const GrRefView& view : REF_VIEWS) {
        MathPlane planes[5];
        std::memcpy(planes, view.planes, sizeof(planes));
        for (const GrRefCull& t : view.culls) {
            const GrBound b = Bound({t.centre[0], t.centre[1], t.centre[2]}, t.radius,
                                    {t.extent[0], t.extent[1], t.extent[2]});
            float key = -7;
            EXPECT_EQ(GrBoundCull(b, planes, view.depth, 0, nullptr, &key), t.visible)
                << t.centre[0] << " " << t.centre[1] << " " << t.centre[2];
            EXPECT_NEAR(key, t.key, 1e-4f);
        }
    }
}

// A view along +z from the origin with depth 100 and far-away sides.
struct BoxView {
    MathPlane planes[5] = {
        {-1, 0, 0, -1000}, {0, -1, 0, -1000}, {1, 0, 0, -1000}, {0, 1, 0, -1000}, {0, 0, 1, -100}};
};

TEST(GrBound, CullKeysRunFromTheEyePlaneToTheFarPlane) {
    const BoxView view;
    struct Case {
        float z;
        bool visible;
        float key;
    } cases[] = {
        {2, true, 0.0009765625f},   // nearest point on the eye's plane
        {102, true, 1.0f},          // nearest point on the far plane
        {52, true, 0.5f + 0.5f / 1024},
        {102.01f, false, 0},        // beyond the far plane by more than the radius
        {-2, true, -0.038984375f},   // reaching behind the eye
        {-102.01f, false, 0},       // wholly behind the eye
    };
    for (const Case& t : cases) {
        const GrBound b = Bound({0, 0, t.z}, 2, {2, 2, 2});
        float key = -7;
        EXPECT_EQ(GrBoundCull(b, view.planes, 100, 0, nullptr, &key), t.visible) << t.z;
        EXPECT_NEAR(key, t.key, 1e-6f) << t.z;
    }
    const GrBound wrong = Bound({0, 0, 50}, 0.5f, {1, 1, 1});
    float key;
    EXPECT_ASSERTS(GrBoundCull(wrong, view.planes, 100, 0, nullptr, &key),
                   "minBoxDist <= m_sphereRadius");
}

TEST(GrBound, CullLooksAtTheOppositePlaneOnlyForSpheresWhollyInside) {
    BoxView view;
    // A left plane through x = 0 and a right plane that no point satisfies
    // (x <= -5): only a sphere wholly inside the left plane meets it.
    view.planes[0] = {-1, 0, 0, 0};
    view.planes[2] = {1, 0, 0, 5};
    float key;
    EXPECT_TRUE(GrBoundCull(Bound({0, 0, 50}, 1.5f, {1, 1, 1}), view.planes, 100, 0, nullptr, &key));
    EXPECT_FALSE(GrBoundCull(Bound({3, 0, 50}, 1.5f, {1, 1, 1}), view.planes, 100, 0, nullptr, &key));
    // The same for the bottom and top pair.
    view = BoxView();
    view.planes[1] = {0, -1, 0, 0};
    view.planes[3] = {0, 1, 0, 5};
    EXPECT_TRUE(GrBoundCull(Bound({0, 0, 50}, 1.5f, {1, 1, 1}), view.planes, 100, 0, nullptr, &key));
    EXPECT_FALSE(GrBoundCull(Bound({0, 3, 50}, 1.5f, {1, 1, 1}), view.planes, 100, 0, nullptr, &key));
}

TEST(GrBound, CullTestsTheBoxWhereTheSphereReachesInButTheBoxMayNot) {
    BoxView view;
    // A diagonal side plane: x + y <= 0 (scaled to unit length).
    const float s = std::sqrt(0.5f);
    view.planes[0] = {s, s, 0, 0};
    // A flat box whose corner region pokes towards the plane: the sphere
    // (radius 3) crosses it, the box (extent 2 x 2 x 0.1) stays outside.
    const GrBound outside = Bound({2.05f, 2.05f, 50}, 3, {2, 2, 0.1f});
    float key;
    EXPECT_FALSE(GrBoundCull(outside, view.planes, 100, 0, nullptr, &key));
    const GrBound reaching = Bound({1.2f, 1.2f, 50}, 3, {2, 2, 0.1f});
    EXPECT_TRUE(GrBoundCull(reaching, view.planes, 100, 0, nullptr, &key));
}

TEST(GrBound, CullHidesBoundsWhollyInsideAnOccluder) {
    const BoxView view;
    // Two occluders, five planes each: the space x, y in [-5, 5] behind
    // z = 10, and one that hides nothing near the axis.
    const MathPlane occluders[10] = {
        {0, 0, -1, 10}, {1, 0, 0, -5}, {-1, 0, 0, -5}, {0, 1, 0, -5}, {0, -1, 0, -5},
        {0, 0, -1, 10}, {1, 0, 0, -25}, {-1, 0, 0, 15}, {0, 1, 0, -5}, {0, -1, 0, -5},
    };
    struct Case {
        MathVec3 centre;
        float radius;
        bool visible;
    } cases[] = {
        {{0, 0, 50}, 2, false},   // wholly behind the first
        {{0, 0, 11}, 2, true},    // pokes out in front of it
        {{4, 0, 50}, 2, true},    // pokes out at its side
        {{20, 0, 50}, 2, false},  // wholly behind the second
        {{12, 0, 50}, 2, true},   // between the two
    };
    for (const Case& t : cases) {
        float key;
        EXPECT_EQ(GrBoundCull(Bound(t.centre, t.radius, {1, 1, 1}), view.planes, 100, 10,
                              occluders, &key),
                  t.visible)
            << t.centre.x << " " << t.centre.z;
        // Without the occluders every one of them is visible.
        EXPECT_TRUE(GrBoundCull(Bound(t.centre, t.radius, {1, 1, 1}), view.planes, 100, 0,
                                occluders, &key));
    }
}

}  // namespace
