// View states: building, pooling, ids, occluders and the back end's query.
#include "engine/gr/grview.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/gr/grbound.h"
#include "engine/gr/gr_test.h"
#include "engine/gr/grtrans_int.h"
#include "engine/gr/grview_int.h"

using namespace grtest;

namespace {

#include "engine/gr/grmath_reference.inc"

constexpr float GRVIEW_PI = 3.14159265358979f;

class GrViewTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        IGrTransformResetAll();
    }
    void TearDown() override {
        IGrTransformResetAll();
        GrTest::TearDown();
    }

    // A camera at eye looking along +z with a perspective of 90 degrees.
    static void Camera(MathVec3 eye, float depth) {
        const MathVec3 target{eye.x, eye.y, eye.z + 1}, up{0, 1, 0};
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, GRVIEW_PI / 2, depth, 1,
                                  GR_PERSPECTIVE_VERTICAL);
    }
};

void ExpectNear3(const float* got, const float* expected, float tolerance) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], expected[i], tolerance * (1 + std::fabs(expected[i]))) << i;
}

TEST_F(GrViewTest, TheCameraAndProjectionMakeANewViewStateTheModelStackDoesNot) {
    GrDevice* device = QuietDevice();
    Camera({0, 0, 0}, 100);
    CGrView* first = GrViewGetCurrent();
    EXPECT_EQ(GrViewGetCurrent(), first);
    EXPECT_EQ(first->m_type, DDI_ID_VIEW);
    const uint32_t firstId = first->m_ddiId;

    const MathVec3 offset{1, 2, 3};
    GrTransformTranslate(GR_TRANSFORM_MODEL, &offset);
    GrTransformPush(GR_TRANSFORM_MODEL);
    EXPECT_EQ(GrViewGetCurrent(), first);

    // A model holds the view state across the camera's change.
    first->IncRef();
    IGrIdMarkDevice(GrDeviceGetId(device), DDI_ID_VIEW, firstId);
    GrTransformTranslate(GR_TRANSFORM_VIEW, &offset);
    CGrView* second = GrViewGetCurrent();
    EXPECT_NE(second, first);
    EXPECT_NE(second->m_ddiId, firstId);
    EXPECT_EQ(first->m_ddiId, firstId);
    EXPECT_TRUE(IGrIdIsValid(DDI_ID_VIEW, firstId));
    EXPECT_EQ(second->m_view.m[2][3], first->m_view.m[2][3] + 3);

    // The model's release returns the id: the device drops its copy, and
    // the view state waits in the pool.
    const uint32_t pooled = IGrViewGetPoolSize();
    GrViewRelease(first);
    EXPECT_FALSE(IGrIdIsValid(DDI_ID_VIEW, firstId));
    EXPECT_EQ(IGrViewGetPoolSize(), pooled + 1);
    EXPECT_TRUE(GrDeviceFlushQueues(device));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(Words(0), (Records{{16, DDI_CMD_DESTROY_ID, DDI_ID_VIEW, firstId}}));

    // A change of the projection releases the current one straight into
    // the pool, and the next view state comes from there.
    const float scale = second->m_projection.m[0][0];
    GrTransformScaleUniform(GR_TRANSFORM_PROJECTION, 2);
    EXPECT_EQ(IGrViewGetPoolSize(), pooled + 2);
    CGrView* third = GrViewGetCurrent();
    EXPECT_EQ(IGrViewGetPoolSize(), pooled + 1);
    EXPECT_EQ(third->m_type, DDI_ID_VIEW);
    EXPECT_EQ(third->RefCount(), 1);
    EXPECT_EQ(third->m_projection.m[0][0], 2 * scale);
}

TEST_F(GrViewTest, TheLastDeviceFreesThePool) {
    QuietDevice();
    Camera({0, 0, 0}, 100);
    GrViewGetCurrent();
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    EXPECT_EQ(IGrViewGetPoolSize(), 1u);
    GrViewGetCurrent();
    EXPECT_EQ(IGrViewGetPoolSize(), 0u);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    EXPECT_EQ(IGrViewGetPoolSize(), 1u);
    HandleClose(m_handles.back());
    m_handles.pop_back();
    EXPECT_EQ(IGrViewGetPoolSize(), 0u);
    EXPECT_ASSERTS(GrViewGetCurrent(), "IGrDeviceGetCount()");
}

TEST_F(GrViewTest, VolumeAndPickingMatchTheReference) {
    QuietDevice();
    for (const GrRefView& t : REF_VIEWS) {
        const MathVec3 eye{t.eye[0], t.eye[1], t.eye[2]};
        const MathVec3 target{t.target[0], t.target[1], t.target[2]};
        const MathVec3 up{t.up[0], t.up[1], t.up[2]};
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        if (t.ortho) {
            const GrRect rect{t.rect[0], t.rect[1], t.rect[2], t.rect[3]};
            GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, &rect, t.depth);
        } else {
            GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, t.fov, t.depth, t.aspect,
                                      EGrPerspectiveType(t.kind));
        }
        const CGrView* view = GrViewGetCurrent();
        const MathPlane* planes;
        const MathVec3* points;
        IGrViewGetVolume(view, &planes, &points);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(testing::Message() << "view " << (&t - REF_VIEWS) << " entry " << i);
            ExpectNear3(&planes[i].nx, t.planes[i], 1e-4f);
            EXPECT_NEAR(planes[i].d, t.planes[i][3], 1e-4f * (1 + std::fabs(t.planes[i][3])));
            ExpectNear3(&points[i].x, t.points[i], 1e-4f);
        }
        EXPECT_NEAR(view->m_reach, t.reach, 1e-4f * t.reach);
        for (const GrRefPick& pick : t.picks) {
            MathVec3 p;
            GrTransformUnprojectPoint(&p, pick.x, pick.y, false);
            ExpectNear3(&p.x, pick.nearPoint, 1e-4f);
            GrTransformUnprojectPoint(&p, pick.x, pick.y, true);
            ExpectNear3(&p.x, pick.farPoint, 1e-4f);
            GrTransformGetPickDirection(&p, pick.x, pick.y);
            ExpectNear3(&p.x, pick.direction, 1e-4f);
        }
    }
}

TEST_F(GrViewTest, TheBackEndReadsTheMatricesByIdAndTheEyeStartsTheNearPlane) {
    QuietDevice();
    ASSERT_TRUE(rec.queries);
    const MathVec3 eye{4, 5, 6};
    Camera(eye, 2048);
    const CGrView* view = GrViewGetCurrent();
    using Query = void (*)(uint32_t, const float**, const float**, const float**);
    auto query = reinterpret_cast<Query>(rec.queries->slot[DDI_QUERY_VIEW_GET_MATRICES]);
    const float *v, *p, *at;
    query(view->m_ddiId, &v, &p, &at);
    const float expectedEye[3] = {4, 5, 6};
    ExpectNear3(at, expectedEye, 1e-6f);
    // Row-vector form: the translation in the last row.
    EXPECT_EQ((std::vector<float>{v[12], v[13], v[14], v[15]}), (std::vector<float>{-4, -5, -6, 1}));
    // The near plane (depth / 1024 ahead of the eye) at back-end depth 0, the
    // far plane at 1.
    for (auto [distance, depth] : {std::pair{2.0f, 0.0f}, std::pair{2048.0f, 1.0f}}) {
        const float z = distance * p[10] + p[14];
        const float w = distance * p[11] + p[15];
        EXPECT_NEAR(z / w, depth, 1e-6f);
    }
    MathVec3 nearPoint;
    GrTransformUnprojectPoint(&nearPoint, 0, 0, false);
    EXPECT_NEAR(nearPoint.z, 6 + 2.0f, 1e-5f);
    EXPECT_NEAR(view->m_reach, 2046, 0.01f);

    // The vertex format routines sit in their slots too.
    EXPECT_TRUE(rec.queries->slot[DDI_QUERY_FVF_CONVERT]);
    EXPECT_TRUE(rec.queries->slot[DDI_QUERY_FVF_PLANE_DISTANCES]);
}

TEST_F(GrViewTest, DepthPlanesGiveTheViewDepthOfModelPoints) {
    QuietDevice();
    Camera({0, 0, -10}, 100);
    const CGrView* view = GrViewGetCurrent();
    // A model moved to z = 40, and one turned a quarter about y (its x axis
    // pointing back at the camera) and moved to z = 20.
    const GrMatrix transforms[2] = {
        {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 40}}, 0},
        {{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 20}}, 0x1},
    };
    float planes[2][4];
    IGrViewGetDepthPlanes(view, 2, transforms, planes);
    const MathVec3 p{3, 4, 5};
    for (int k = 0; k < 2; ++k) {
        const MathVec3 world = GrMatrixTransformPoint(transforms[k], p);
        const float w = planes[k][0] * p.x + planes[k][1] * p.y + planes[k][2] * p.z + planes[k][3];
        EXPECT_NEAR(w, (world.z + 10) / 100, 1e-6f) << k;
    }
}

TEST_F(GrViewTest, OccludersHideWhatLiesBehindThemUntilTheCameraMoves) {
    QuietDevice();
    Camera({0, 0, 0}, 1000);
    // A 4 x 4 wall 10 ahead: its shadow at 50 spans -10..10.
    const MathVec3 wall[1][4] = {{{-2, -2, 10}, {2, -2, 10}, {2, 2, 10}, {-2, 2, 10}}};
    GrViewAddOccluders(1, wall);
    uint32_t id, count;
    const MathPlane *planes, *occluders;
    float reach;
    IGrViewGetCullData(GrViewGetCurrent(), &id, &planes, &reach, &count, &occluders);
    ASSERT_EQ(count, 5u);
    struct Case {
        MathVec3 centre;
        bool visible;
    } cases[] = {
        {{0, 0, 50}, false},
        {{8, -8, 50}, false},
        {{0, 0, 5}, true},    // in front of the wall
        {{12, 0, 50}, true},  // beside the shadow
        {{0, 0, 10}, true},   // across the wall
    };
    for (const Case& t : cases) {
        const GrBound b{t.centre, 1, {1, 1, 1}};
        float key;
        EXPECT_EQ(GrBoundCull(b, planes, 1000, count, occluders, &key), t.visible)
            << t.centre.x << " " << t.centre.z;
    }
    // The wall's winding does not matter.
    const MathVec3 reversed[1][4] = {{{-2, 2, 10}, {2, 2, 10}, {2, -2, 10}, {-2, -2, 10}}};
    GrViewAddOccluders(1, reversed);
    IGrViewGetCullData(GrViewGetCurrent(), &id, &planes, &reach, &count, &occluders);
    ASSERT_EQ(count, 10u);
    float key;
    const GrBound hidden{{0, 0, 50}, 1, {1, 1, 1}};
    EXPECT_FALSE(GrBoundCull(hidden, planes, 1000, 5, occluders + 5, &key));

    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    IGrViewGetCullData(GrViewGetCurrent(), &id, &planes, &reach, &count, &occluders);
    EXPECT_EQ(count, 0u);
}

// A mirrored projection (a rectangle given right to left or top to bottom,
// as a screen with y down is) turns the corners' winding round; the planes
// must still have the inside of the volume behind them, or everything is
// culled.
TEST_F(GrViewTest, MirroredProjectionsKeepWhatLiesInsideTheVolume) {
    QuietDevice();
    const struct {
        const char* name;
        bool ortho;
        GrRect rect;
    } cases[] = {
        {"ortho", true, {0, 0, 200, 150}},
        {"ortho y down", true, {0, 150, 200, 0}},
        {"ortho x mirrored", true, {200, 0, 0, 150}},
        {"ortho both mirrored", true, {200, 150, 0, 0}},
        {"perspective", false, {-50, -40, 50, 40}},
        {"perspective y down", false, {-50, 40, 50, -40}},
        {"perspective x mirrored", false, {50, -40, -50, 40}},
    };
    constexpr float DEPTH = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        if (c.ortho)
            GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, &c.rect, DEPTH);
        else
            GrTransformSetProjection(GR_TRANSFORM_PROJECTION, &c.rect, DEPTH);
        uint32_t id, count;
        const MathPlane *planes, *occluders;
        float reach;
        IGrViewGetCullData(GrViewGetCurrent(), &id, &planes, &reach, &count, &occluders);
        // Half way along the view, the rectangle's centre (a perspective
        // rectangle at half size there).
        const float scale = c.ortho ? 1.0f : 0.5f;
        const MathVec3 centre{(c.rect.x0 + c.rect.x1) / 2 * scale,
                              (c.rect.y0 + c.rect.y1) / 2 * scale, DEPTH / 2};
        for (int i = 0; i < 5; ++i) {
            const MathPlane& p = planes[i];
            EXPECT_LT(p.nx * centre.x + p.ny * centre.y + p.nz * centre.z + p.d, 0) << i;
        }
        // A small box at the centre is kept; moved past each side, culled.
        const float w = std::fabs(c.rect.x1 - c.rect.x0), h = std::fabs(c.rect.y1 - c.rect.y0);
        const MathVec3 offsets[5] = {{0, 0, 0}, {w, 0, 0}, {-w, 0, 0}, {0, h, 0}, {0, -h, 0}};
        for (int i = 0; i < 5; ++i) {
            const GrBound bound{{centre.x + offsets[i].x, centre.y + offsets[i].y, centre.z},
                                1.8f,
                                {1, 1, 1}};
            float key;
            EXPECT_EQ(GrBoundCull(bound, planes, DEPTH, 0, nullptr, &key), i == 0) << i;
        }
    }
}

TEST_F(GrViewTest, DevicePerspectiveTakesTheRenderSize) {
    GrDevice* device = QuietDevice();
    GrTransformSetPerspectiveForDevice(GR_TRANSFORM_PROJECTION, GRVIEW_PI / 2, 10, GR_PERSPECTIVE_VERTICAL);
    float tangents[2];
    GrTransformGetProjectionTangents(tangents);
    EXPECT_NEAR(tangents[0], 1.0f, 1e-6f);  // no size yet: aspect 1
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, 1600);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, 900);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetPerspectiveForDevice(GR_TRANSFORM_PROJECTION, GRVIEW_PI / 2, 10, GR_PERSPECTIVE_VERTICAL);
    GrTransformGetProjectionTangents(tangents);
    EXPECT_NEAR(tangents[0], 16.0f / 9, 1e-5f);
    EXPECT_NEAR(tangents[1], 1.0f, 1e-6f);
}

}  // namespace
