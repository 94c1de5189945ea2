// The clock sweep's wedge and its model.
#include "game/ui/game/gmclock.h"

#include <algorithm>
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr float GM_CLOCK_PI = 3.1415927f;
constexpr uint32_t GM_CLOCK_VERTEX_FORMAT = 0x109;  // position, diffuse, one texture pair
constexpr uint32_t GM_CLOCK_COLOR = 0xA0000000;
constexpr uint32_t GM_CLOCK_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t GM_CLOCK_RENDER_FLAGS = 6;

// The corners the wedge passes clockwise from twelve o'clock: up to each
// angle the hand lies on `side` (0 left, 1 bottom, 2 right, 3 top); the
// corner at that angle is the side's point with the ratio `corner`.
struct GmClockCorner {
    float limit;
    float corner;
    uint32_t side;
};
// The limits must stay in ascending order, because GmClockBuildWedge takes the first one above the
// hand's angle. The corner values are the tangents at those limits. The first four rows end at top
// right, bottom right, bottom left and top left; the last ends at the middle of the top edge,
// which closes the sweep.
const GmClockCorner GM_CLOCK_CORNERS[] = {
    {GM_CLOCK_PI / 4, 1, 3},
    {3 * GM_CLOCK_PI / 4, -1, 2},
    {5 * GM_CLOCK_PI / 4, 1, 1},
    {7 * GM_CLOCK_PI / 4, -1, 0},
    {2 * GM_CLOCK_PI, 0, 3},
};

HGrMaterial s_gmClockMaterial;
// The number of living clocks; the shared material exists while it is above zero.
uint32_t s_count;

// The point of a side at the tangent `ratio` of the hand's angle, on the
// rectangle taken as a square: the top and bottom offsets scale with the
// half width, the left and right ones with the half height.
void GmClockEdgePoint(const FrameRect& rect, uint32_t side, float ratio, float* x, float* y) {
    ASSERT_TEXT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0, "MathRectIsValid(rect)");
    const float cx = (rect.x0 + rect.x1) / 2;
    const float cy = (rect.y0 + rect.y1) / 2;
    const float hw = (rect.x1 - rect.x0) / 2;
    const float hh = (rect.y1 - rect.y0) / 2;
    // The left and right sides divide by the ratio. This works because the table picks them only
    // for angles where the tangent is at least about 1 in size; near twelve and six o'clock, where
    // it nears 0, the top and bottom sides multiply instead.
    switch (side) {
    case 0:
        *x = rect.x0;
        *y = cy - hh / ratio;
        break;
    case 1:
        *x = cx - hw * ratio;
        *y = rect.y0;
        break;
    case 2:
        *x = rect.x1;
        *y = cy + hh / ratio;
        break;
    case 3:
        *x = cx + hw * ratio;
        *y = rect.y1;
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'side'");
        break;
    }
}

}  // namespace

bool GmClockBuildWedge(const FrameRect& rect, float elapsed, float total, GmClockVertex out[GM_CLOCK_MAX_VERTICES],
                       uint32_t* count) {
    ASSERT(out && count);
    // The hand's angle in radians, clockwise from twelve: 15 of 60 seconds give a quarter turn,
    // which falls in row 1, the right side.
    const float a = elapsed / total * 2 * GM_CLOCK_PI;
    constexpr uint32_t rows = sizeof(GM_CLOCK_CORNERS) / sizeof(GM_CLOCK_CORNERS[0]);
    uint32_t row = 0;
    // The comparison is written negated so that an angle that is not a number passes every row and
    // ends in the failure below. An angle equal to a limit belongs to the next row.
    while (row < rows && !(GM_CLOCK_CORNERS[row].limit > a))
        ++row;
    // A negative angle would match row 0, so it needs its own test. Both returns come before out
    // and count are written.
    if (row == rows || !(a >= 0))
        return false;
    const float cx = (rect.x0 + rect.x1) / 2;
    const float cy = (rect.y0 + rect.y1) / 2;
    float px, py;
    GmClockEdgePoint(rect, GM_CLOCK_CORNERS[row].side, std::sin(a) / std::cos(a), &px, &py);
    uint32_t n = 0;
    auto put = [&](float x, float y) { out[n++] = {x, y, 0, 0xFFFFFFFF, 0.5f, 0.5f}; };
    // One triangle for each remaining row: centre, current edge point, next corner. The corner
    // then becomes the next edge point. A quarter turn leaves rows 1 to 4, so 12 vertices; at zero
    // elapsed all five rows give the full 15.
    for (; row < rows; ++row) {
        float qx, qy;
        GmClockEdgePoint(rect, GM_CLOCK_CORNERS[row].side, GM_CLOCK_CORNERS[row].corner, &qx, &qy);
        put(cx, cy);
        put(px, py);
        put(qx, qy);
        px = qx;
        py = qy;
    }
    *count = n;
    return true;
}

GmClock::GmClock(float totalSeconds) : m_total(totalSeconds) {
    m_dynaset = GrDynasetCreate(GM_CLOCK_VERTEX_FORMAT, 0);
    // The old count is tested, so only the clock that raises it from zero builds the material.
    if (!s_count++) {
        const GrColor color = {GM_CLOCK_COLOR};
        s_gmClockMaterial = GrBuildMaterialColor(&color, GM_CLOCK_MATERIAL_FLAGS, 0);
    }
}

GmClock::~GmClock() {
    HandleCloseSafe(m_dynaset);
    ASSERT_TEXT(s_count, "s_count");
    if (!--s_count) {
        HandleCloseSafe(s_gmClockMaterial);
        // Cleared so that no closed handle is left behind; the next first clock builds a new
        // material.
        s_gmClockMaterial = nullptr;
    }
}

uint32_t GmClock::Count() {
    return s_count;
}

HGrModel GmClock::CreateModel(const FrameRect& rect) {
    // Stored before Rebuild, which reads it, and kept so that Start and Tick can rebuild on the
    // same rectangle.
    m_rect = rect;
    Rebuild();
    // The model is built on the clock's own dynamic set, the one Rebuild refills later.
    HGrGeoset geoset = reinterpret_cast<HGrGeoset>(m_dynaset);
    HGrModel model = GrModelCreate(1, &geoset, &s_gmClockMaterial, nullptr, nullptr);
    if (!model)
        return nullptr;
    GrTransformSetIdentity(2);
    GrModelSetTransform(model, 0);
    GrModelSetRenderFlags(model, GM_CLOCK_RENDER_FLAGS);
    return model;
}

void GmClock::Start(float elapsedSeconds, float seconds) {
    ASSERT_TEXT(elapsedSeconds <= seconds, "elapsedSeconds <= seconds");
    m_elapsed = elapsedSeconds;
    m_total = seconds;
    Rebuild();
}

bool GmClock::Tick(float seconds) {
    // Clamped to the total: 9 of 10 seconds plus 3 gives 10, and the return value is then false,
    // as it is for later ticks until Start is called.
    m_elapsed = std::min(m_elapsed + seconds, m_total);
    Rebuild();
    return m_elapsed < m_total;
}

// Builds the wedge in a local array first, so that when there is none the dynamic set is not
// locked and keeps its former contents.
void GmClock::Rebuild() {
    GmClockVertex vertices[GM_CLOCK_MAX_VERTICES];
    uint32_t count = 0;
    if (!GmClockBuildWedge(m_rect, m_elapsed, m_total, vertices, &count))
        return;
    uint16_t* indices = GrDynasetLockIndices(m_dynaset, count);
    // The triangles share no vertices, so the indices simply count up, three to a triangle.
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = (uint16_t)i;
    GrDynasetUnlockIndices(m_dynaset);
    void* locked = GrDynasetLockVertices(m_dynaset, count);
    std::copy(vertices, vertices + count, static_cast<GmClockVertex*>(locked));
    // The corners passed are those of the whole rectangle, which holds the wedge at any angle, so
    // they need not follow its shape.
    GrDynasetUnlockVertices(m_dynaset, MathVec3{m_rect.x0, m_rect.y0, 0}, MathVec3{m_rect.x1, m_rect.y1, 0});
}
