// Footprint spans: every point of random view pyramids' footprints lies in
// its row's span; which edges give lines; rows outside the footprint; the
// checks; and the current view's pyramid.
#include "engine/gr/grcull.h"

#include <cmath>
#include <random>
#include <vector>

#include "engine/gr/gr_test.h"
#include "engine/gr/grcull_int.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grtrans_int.h"
#include "engine/gr/grview.h"
#include "engine/gr/grview_int.h"

using namespace grtest;

namespace {

// Tests the footprint spans against pyramids built by hand or from random cameras, and against the
// pyramid of the current view. FromPoints makes planes in the order the culling code expects, and
// Camera places the five points for it. The random test samples points inside each pyramid and
// looks them up in the spans, while the fixed pyramids have results that can be worked out on
// paper. The last fixture goes through the device's view and compares the result with a direct
// call on the same planes and points.
struct Pyramid {
    MathPlane planes[5];
    MathVec3 points[5];
};

// The view state's planes through its points, turned so that normals point
// out of the pyramid.
Pyramid FromPoints(const MathVec3 (&pt)[5]) {
    Pyramid p;
    for (int i = 0; i < 5; ++i)
        p.points[i] = pt[i];
    // The points must follow the order of the outline edge table, which refers to planes and
    // points by index: side planes 0 to 3 each hold the apex and two neighbouring base corners,
    // and plane 4 holds the base.
    GrPlaneFromPoints(&p.planes[0], pt[1], pt[4], pt[0]);
    GrPlaneFromPoints(&p.planes[1], pt[2], pt[1], pt[0]);
    GrPlaneFromPoints(&p.planes[2], pt[3], pt[2], pt[0]);
    GrPlaneFromPoints(&p.planes[3], pt[4], pt[3], pt[0]);
    GrPlaneFromPoints(&p.planes[4], pt[1], pt[2], pt[3]);
    // The mean of the corners lies inside a convex pyramid, so a plane that gives it a positive
    // distance faces inwards and is negated whole. The footprint code compares the signs of nz and
    // turns its lines by the summed normals, so one inward plane would lose an edge or swap a left
    // bound for a right one.
    MathVec3 c{0, 0, 0};
    for (const MathVec3& v : pt)
        c = {c.x + v.x / 5, c.y + v.y / 5, c.z + v.z / 5};
    for (MathPlane& plane : p.planes) {
        if (plane.nx * c.x + plane.ny * c.y + plane.nz * c.z + plane.d > 0)
            plane = {-plane.nx, -plane.ny, -plane.nz, -plane.d};
    }
    return p;
}

// A camera at eye looking along forward (unit), with the far rectangle at
// distance far and half-extents tanX, tanY.
Pyramid Camera(MathVec3 eye, MathVec3 forward, float far, float tanX, float tanY) {
    MathVec3 up{0, 0, 1};
    // Close to vertical the cross product with z shrinks towards zero and side would have no
    // stable direction. The random pitches reach 1.5, whose sine is about 0.997, so this branch
    // does get used.
    if (std::fabs(forward.z) > 0.99f)
        up = {0, 1, 0};
    MathVec3 side{forward.y * up.z - forward.z * up.y, forward.z * up.x - forward.x * up.z,
                  forward.x * up.y - forward.y * up.x};
    MathNormalize3Self(&side);
    // Needs no normalizing, being the cross product of two perpendicular unit vectors.
    const MathVec3 top{side.y * forward.z - side.z * forward.y,
                       side.z * forward.x - side.x * forward.z,
                       side.x * forward.y - side.y * forward.x};
    MathVec3 pt[5] = {eye};
    // The corners go round the rectangle, so neighbours in the array share a base edge, as the
    // side planes require.
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        const float sx = corners[i][0] * tanX, sy = corners[i][1] * tanY;
        // The offsets are scaled by far too, so tanX is the half-width at distance 1: with far
        // 1000 and tanX 0.5 the corners lie 500 to either side of the axis.
        pt[i + 1] = {eye.x + far * (forward.x + sx * side.x + sy * top.x),
                     eye.y + far * (forward.y + sx * side.y + sy * top.y),
                     eye.z + far * (forward.z + sx * side.z + sy * top.z)};
    }
    return FromPoints(pt);
}

TEST(GrCull, EveryFootprintPointLiesInItsRowsSpan) {
    // A fixed seed lets a failing round be repeated with the same standard library. The property
    // holds for any pyramid, so nothing depends on the particular values drawn.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> pos(-2000, 2000), height(50, 600), angle(0, 6.2831853f),
        pitch(0.15f, 1.5f), far(500, 4000), tan(0.3f, 1.2f), unit(0, 1);
    const float step = 192;
    unsigned checked = 0;
    for (int round = 0; round < 200; ++round) {
        const float yaw = angle(rng), down = pitch(rng);
        const MathVec3 forward{std::cos(yaw) * std::cos(down), std::sin(yaw) * std::cos(down),
                               -std::sin(down)};
        const Pyramid p = Camera({pos(rng), pos(rng), height(rng)}, forward, far(rng), tan(rng),
                                 tan(rng));
        GrCullBounds bounds;
        // Null spans are accepted here because the row range 0 to 0 is empty; only the bounds are
        // filled.
        GrCullBuildLinesFromVolume(p.planes, p.points, step, step, 0, 0, nullptr, &bounds);
        std::vector<GrCullSpan> spans(120);
        // Rows -60 to 59 at step 192 cover y from -11520 to 11520. A corner lies at most about
        // 4000 * sqrt(1 + 2 * 1.44), or 7880, from an eye within 2000, so these pyramids fit.
        // Wider distributions would need more rows.
        GrCullBuildLinesFromVolume(p.planes, p.points, step, step, -60, 60, spans.data(), nullptr);

        // Points strictly inside the pyramid, projected to the ground.
        for (int s = 0; s < 300; ++s) {
            float w[5], sum = 0;
            for (float& v : w) {
                // Weights above zero, divided by their sum, give a point strictly inside the
                // pyramid; dropping its z puts it inside the footprint.
                v = 0.01f + unit(rng);
                sum += v;
            }
            float x = 0, y = 0;
            for (int k = 0; k < 5; ++k) {
                x += p.points[k].x * w[k] / sum;
                y += p.points[k].y * w[k] / sum;
            }
            // Floor rather than a bare cast, which rounds towards zero: y = -10 belongs to row -1,
            // not row 0.
            const int32_t row = (int32_t)std::floor(y / step);
            const int32_t column = (int32_t)std::floor(x / step);
            EXPECT_GE(column, bounds.x0);
            EXPECT_LT(column, bounds.x1);
            EXPECT_GE(row, bounds.y0);
            EXPECT_LT(row, bounds.y1);
            if (row < -60 || row >= 60)
                continue;
            const GrCullSpan& span = spans[row + 60];
            // Stops at the first miss, since one wrong span would otherwise fail for many samples;
            // the message names the round and row.
            ASSERT_GE(column, span.first) << "round " << round << ", row " << row;
            ASSERT_LT(column, span.end) << "round " << round << ", row " << row;
            ++checked;
        }
        // Rows outside the bounding rows get {0, 0}.
        for (int32_t row = -60; row < 60; ++row) {
            if (row >= bounds.y0 && row < bounds.y1)
                continue;
            EXPECT_EQ(spans[row + 60].first, 0);
            EXPECT_EQ(spans[row + 60].end, 0);
        }
    }
    // Guards against a pass without any work done, as when samples fall outside the tested rows;
    // up to 60000 can count.
    EXPECT_GT(checked, 10000u);
}

// Looking straight down from (0, 0, 100) onto the rectangle [-10, 10] x
// [-5, 5]: the side edges' planes all lean the same way and the base edges
// along x are parallel to the x axis, so only the base's left and right
// edges make lines.
TEST(GrCull, OnlyOutlineEdgesAcrossTheXAxisMakeLines) {
    const MathVec3 pt[5] = {{0, 0, 100}, {-10, -5, 0}, {10, -5, 0}, {10, 5, 0}, {-10, 5, 0}};
    const Pyramid p = FromPoints(pt);
    GrCullLine lines[MAX_LINE_COUNT];
    // The four side planes face up and the base faces down, so only the base edges join planes of
    // opposite facing. The two along x have a = 0 and are dropped, which leaves x = -10 and x =
    // 10.
    ASSERT_EQ(IGrCullBuildFootprint(p.planes, p.points, lines), 2u);
    for (const GrCullLine& line : lines) {
        // Only the first two entries were written, so the loop must stop before it reads the rest
        // of the array.
        if (&line - lines == 2)
            break;
        EXPECT_EQ(line.b, 0);
        EXPECT_NEAR(std::fabs(line.a), 1, 0.01f);
        // The ratio cancels the line's length, which is only about 1 because the reciprocal square
        // root is a fast one.
        EXPECT_NEAR(std::fabs(line.c / line.a), 10, 0.01f);
        // The base corners are inside.
        for (int k = 1; k < 5; ++k)
            EXPECT_LE(line.a * pt[k].x + line.b * pt[k].y + line.c, 0.01f);
    }

    std::vector<GrCullSpan> spans(14);
    GrCullBounds bounds;
    GrCullBuildLinesFromVolume(p.planes, p.points, 1, 1, -7, 7, spans.data(), &bounds);
    EXPECT_EQ(bounds.x0, -10);
    EXPECT_EQ(bounds.y0, -5);
    EXPECT_EQ(bounds.x1, 10);
    EXPECT_EQ(bounds.y1, 5);
    for (int32_t row = -7; row < 7; ++row) {
        const GrCullSpan& s = spans[row + 7];
        const bool inside = row >= -5 && row < 5;
        // Exact values are expected although the lines are approximate: an x slightly inside is
        // rounded outwards to the cell edge, and one slightly outside is cut off by the bounding
        // box.
        EXPECT_EQ(s.first, inside ? -10 : 0) << row;
        EXPECT_EQ(s.end, inside ? 10 : 0) << row;
    }

    // An apex straight above a base corner: that edge is vertical and adds
    // no line; the others still bound the rectangle.
    const MathVec3 leaning[5] = {{-10, -5, 100}, {-10, -5, 0}, {10, -5, 0}, {10, 5, 0}, {-10, 5, 0}};
    const Pyramid q = FromPoints(leaning);
    const uint32_t count = IGrCullBuildFootprint(q.planes, q.points, lines);
    // The edge from the apex to point 4 and the base edge from 1 to 4 both fall on x = -10. The
    // base edge is dropped, its squared length of 100 being less than the 10000 from point 1 to
    // the apex, while the apex edge, with 10100, is the longest of its triangle and stays.
    EXPECT_LE(count, 2u);
    for (uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < 5; ++k)
            EXPECT_LE(lines[i].a * leaning[k].x + lines[i].b * leaning[k].y + lines[i].c, 0.01f);
}

TEST(GrCull, RowRangesBesideTheFootprintGetEmptySpans) {
    const MathVec3 pt[5] = {{0, 0, 100}, {-10, -5, 0}, {10, -5, 0}, {10, 5, 0}, {-10, 5, 0}};
    const Pyramid p = FromPoints(pt);
    // The footprint fills rows -5 to 4. The first range ends right below it, the second starts
    // right above it and the third is far away, so both the leading and the trailing fill are
    // exercised at their borders.
    for (auto [lo, hi] : {std::pair{-40, -5}, std::pair{5, 30}, std::pair{100, 101}}) {
        // Filled with 7 beforehand, so an entry that the call fails to write shows up.
        std::vector<GrCullSpan> spans(hi - lo, GrCullSpan{7, 7});
        GrCullBuildLinesFromVolume(p.planes, p.points, 1, 1, lo, hi, spans.data(), nullptr);
        for (const GrCullSpan& s : spans) {
            EXPECT_EQ(s.first, 0) << lo;
            EXPECT_EQ(s.end, 0) << lo;
        }
    }
}

TEST(GrCull, ArgumentChecksAreFatal) {
    const MathVec3 pt[5] = {{0, 0, 100}, {-10, -5, 0}, {10, -5, 0}, {10, 5, 0}, {-10, 5, 0}};
    const Pyramid p = FromPoints(pt);
    GrCullSpan spans[4];
    GrCullBounds bounds;
    // Each call breaks one rule and keeps the ones checked before it, so the expected text shows
    // which check fired. The last call needs its empty range to get past the check on null spans.
    EXPECT_ASSERTS(GrCullBuildLinesFromVolume(p.planes, p.points, 0, 1, 0, 4, spans, &bounds),
                   "gridStep.x > 0");
    EXPECT_ASSERTS(GrCullBuildLinesFromVolume(p.planes, p.points, 1, -2, 0, 4, spans, &bounds),
                   "gridStep.y > 0");
    EXPECT_ASSERTS(GrCullBuildLinesFromVolume(p.planes, p.points, 1, 1, 0, 4, nullptr, &bounds),
                   "horzLineData || (horzLineRange.min == horzLineRange.max)");
    EXPECT_ASSERTS(GrCullBuildLinesFromVolume(p.planes, p.points, 1, 1, 0, 0, nullptr, nullptr),
                   "horzLineData || overallBounds");
}

class GrCullViewTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        // Transforms outlive a single test, so they are reset before and after, and no other
        // test's view leaks in or out.
        IGrTransformResetAll();
    }
    void TearDown() override {
        IGrTransformResetAll();
        GrTest::TearDown();
    }
};

TEST_F(GrCullViewTest, TheCurrentViewsPyramidIsUsed) {
    QuietDevice();
    const MathVec3 eye{300, -200, 400}, target{700, 300, 0}, up{0, 0, 1};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 3000, 1.333f, GR_PERSPECTIVE_VERTICAL);
    std::vector<GrCullSpan> got(40), expected(40);
    GrCullBounds gotBounds, expectedBounds;
    GrCullBuildLines(192, 192, -20, 20, got.data(), &gotBounds);
    // The fields are read only after GrCullBuildLines has asked the view for its volume. Keep that
    // order, as the test makes no such request of its own.
    const CGrView* view = GrViewGetCurrent();
    GrCullBuildLinesFromVolume(view->m_planes, view->m_points, 192, 192, -20, 20, expected.data(),
                               &expectedBounds);
    EXPECT_EQ(gotBounds.x0, expectedBounds.x0);
    EXPECT_EQ(gotBounds.y1, expectedBounds.y1);
    unsigned nonEmpty = 0;
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(got[i].first, expected[i].first) << i;
        EXPECT_EQ(got[i].end, expected[i].end) << i;
        nonEmpty += got[i].end > got[i].first;
    }
    // Two results made up of {0, 0} alone would also agree, so some rows must have a width.
    EXPECT_GT(nonEmpty, 3u);
}

}  // namespace
