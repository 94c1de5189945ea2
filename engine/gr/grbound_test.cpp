// GrBound value functions.
#include "engine/gr/grbound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/gr/grbound_int.h"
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

// The test one plane at a time, as the rule reads: the sphere against the
// depth plane, each side plane and, for a sphere wholly inside it, the
// opposite one; the box's nearest corner where the sphere reaches a plane
// the box may still lie beyond; the occluders; the key from the nearest
// point's distance.
bool CullOneByOne(const GrBound& bound, const MathPlane planes[5], float depth, uint32_t occluderCount,
                  const MathPlane* occluders, float* key) {
    const auto distance = [](const MathPlane& plane, const MathVec3& p) {
        return plane.nx * p.x + plane.ny * p.y + plane.nz * p.z + plane.d;
    };
    *key = 0;
    const MathVec3& c = bound.m_center;
    const MathVec3& e = bound.m_boxExtent;
    const float r = bound.m_sphereRadius;
    const float m = std::min(std::min(e.x, e.y), e.z);
    const float v = distance(planes[4], c);
    if (v > r || v < -depth - r)
        return false;
    uint32_t bits = v > m ? 0x10 : 0;
    for (int pair = 0; pair < 2; ++pair) {
        const float g = distance(planes[pair], c);
        if (g > r)
            return false;
        if (g < -r) {
            const float opposite = distance(planes[pair + 2], c);
            if (opposite > r)
                return false;
            if (opposite > m)
                bits |= 0x4u << pair;
        } else if (g > m) {
            bits |= 0x1u << pair;
        }
    }
    for (int i = 0; i < 5; ++i) {
        const MathPlane& p = planes[i];
        const MathVec3 corner{c.x + (p.nx > 0 ? -e.x : e.x), c.y + (p.ny > 0 ? -e.y : e.y),
                              c.z + (p.nz > 0 ? -e.z : e.z)};
        if ((bits >> i & 1) && distance(p, corner) > 0)
            return false;
    }
    for (uint32_t group = 0; group + 5 <= occluderCount; group += 5) {
        uint32_t inside = 0;
        while (inside < 5 && distance(occluders[group + inside], c) <= -r)
            ++inside;
        if (inside == 5)
            return false;
    }
    const double nearest = static_cast<double>(v) + depth - r;
    float result = static_cast<float>(nearest * 0.9990234375 / depth + 0.0009765625);
    if (std::isnan(result))
        result = 0.0009765625f;
    *key = result;
    return true;
}

// Random views and bounds about them: side planes tilted at random from a
// frustum's, a far plane, five occluders, and boxes with their spheres
// inside, across and outside the planes.
struct RandomScene {
    uint32_t seed;
    float Next(float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / float(1u << 24);
    }
    // A unit normal at random, tilted towards the given one.
    MathPlane Plane(float nx, float ny, float nz, float d) {
        nx += Next(-0.3f, 0.3f);
        ny += Next(-0.3f, 0.3f);
        nz += Next(-0.3f, 0.3f);
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        return MathPlane{nx / length, ny / length, nz / length, d};
    }
    // A view's side and far planes and its occluders; returns its depth.
    float View(MathPlane planes[5], MathPlane occluders[5]) {
        const float depth = Next(10, 200);
        planes[0] = Plane(-1, 0, -0.5f, Next(-2, 2));
        planes[1] = Plane(0, -1, -0.5f, Next(-2, 2));
        planes[2] = Plane(1, 0, -0.5f, Next(-2, 2));
        planes[3] = Plane(0, 1, -0.5f, Next(-2, 2));
        planes[4] = Plane(0, 0, -1, Next(-1, 1));
        occluders[0] = Plane(1, 0, 0, -2);
        occluders[1] = Plane(-1, 0, 0, -2);
        occluders[2] = Plane(0, 1, 0, -2);
        occluders[3] = Plane(0, -1, 0, -2);
        occluders[4] = Plane(0, 0, 1, -depth * 0.6f);
        return depth;
    }
    // A bound about the view of that depth, from narrow boxes to cubes.
    GrBound RandomBound(float depth) {
        const MathVec3 extent{Next(0.01f, 3), Next(0.01f, 3), Next(0.01f, 3)};
        const float radius =
            std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z) * Next(1, 1.2f);
        const float z = Next(-radius * 2, depth + radius * 2);
        return Bound({Next(-z - 5, z + 5), Next(-z - 5, z + 5), z}, radius, extent);
    }
};

// The cull takes the side planes together: its answers and keys are bit for
// bit those of the test one plane at a time, for bounds inside, across and
// outside every plane, narrow boxes near the edges, and occluders.
TEST(GrBound, CullAnswersAsTheTestOnePlaneAtATime) {
    RandomScene scene{12345};
    uint32_t seen = 0, culled = 0, cornered = 0;
    for (int viewIndex = 0; viewIndex < 40; ++viewIndex) {
        MathPlane planes[5], occluders[5];
        const float depth = scene.View(planes, occluders);
        for (int i = 0; i < 500; ++i) {
            const GrBound b = scene.RandomBound(depth);
            const MathVec3& extent = b.m_boxExtent;
            const float radius = b.m_sphereRadius;
            const uint32_t occluderCount = i % 3 == 0 ? 5 : 0;
            float key = -7, expectedKey = -7;
            const bool visible = GrBoundCull(b, planes, depth, occluderCount, occluders, &key);
            const bool expected = CullOneByOne(b, planes, depth, occluderCount, occluders, &expectedKey);
            ASSERT_EQ(visible, expected) << viewIndex << " " << i;
            uint32_t bits, expectedBits;
            std::memcpy(&bits, &key, 4);
            std::memcpy(&expectedBits, &expectedKey, 4);
            ASSERT_EQ(bits, expectedBits) << viewIndex << " " << i;
            (visible ? seen : culled) += 1;
            // Spheres that reach a side plane, so that the box corners decide.
            const float g = planes[0].nx * b.m_center.x + planes[0].ny * b.m_center.y +
                            planes[0].nz * b.m_center.z + planes[0].d;
            cornered += g > std::min(std::min(extent.x, extent.y), extent.z) && g <= radius;
        }
    }
    // Every kind of bound was met.
    EXPECT_GT(seen, 2000u);
    EXPECT_GT(culled, 2000u);
    EXPECT_GT(cornered, 200u);
}

// The render queue's test of four bounds at once: every lane it settles is
// answered as the one-bound test answers it (seen, and the nearest distance
// bit for bit), lanes it leaves are those needing a box or occluder test.
TEST(GrBound, FourBoundsAtOnceAnswerAsOneAtATime) {
    RandomScene scene{777};
    uint32_t settledSeen = 0, settledOut = 0, left = 0;
    for (int viewIndex = 0; viewIndex < 40; ++viewIndex) {
        MathPlane planes[5], occluders[5];
        const float depth = scene.View(planes, occluders);
        GrCullPlanes view;
        IGrBoundCullPrepare(planes, depth, viewIndex % 4 == 0 ? 5 : 0, occluders, &view);
        for (int i = 0; i < 200; ++i) {
            GrBound four[4];
            for (GrBound& b : four)
                b = scene.RandomBound(depth);
            if (i % 50 == 0)
                four[i / 50].m_center.y = std::numeric_limits<float>::quiet_NaN();
            // A lane left out may hold a bound the test would refuse.
            const uint32_t check = i % 7 == 0 ? 0xB : 0xF;
            if (check == 0xB)
                four[2].m_sphereRadius = 0;
            const GrBound* const bounds[4] = {&four[0], &four[1], &four[2], &four[3]};
            uint32_t seen = 0;
            double nearest[4] = {-1, -1, -1, -1};
            const uint32_t settled = IGrBoundCullNearest4(bounds, view, check, &seen, nearest);
            for (uint32_t lane = 0; lane < 4; ++lane) {
                if (!((check >> lane) & 1))
                    continue;
                double expectedNearest = -2;
                const bool expected = IGrBoundCullNearest(four[lane], view, &expectedNearest);
                if (!((settled >> lane) & 1)) {
                    ++left;
                    continue;
                }
                ASSERT_EQ(((seen >> lane) & 1) != 0, expected) << viewIndex << " " << i << " " << lane;
                if (expected) {
                    uint64_t bits, expectedBits;
                    std::memcpy(&bits, &nearest[lane], 8);
                    std::memcpy(&expectedBits, &expectedNearest, 8);
                    ASSERT_EQ(bits, expectedBits) << viewIndex << " " << i << " " << lane;
                }
                (expected ? settledSeen : settledOut) += 1;
            }
        }
    }
    // Most lanes are settled, seen and not; some are left to the full test.
    EXPECT_GT(settledSeen, 4000u);
    EXPECT_GT(settledOut, 4000u);
    EXPECT_GT(left, 1000u);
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
