// View states: building them from the transform stacks, their pool, the
// occluder planes and the back end's query.
#include "engine/gr/grview.h"

#include <cmath>

#include "base/os/oserr.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grtrans_int.h"
#include "engine/gr/grview_int.h"

namespace {

// Each occluder adds five planes, so three of them (15 planes) fit before the vector has to grow.
constexpr uint32_t OCCLUDER_GROWTH = 16;

// Holds one reference. It is null after a change of stack 0 or 1 until GrViewGetCurrent builds the
// next state.
CGrView* s_current;

// Allocated once and never deleted, so no destructor runs at exit. Each pooled view keeps a
// reference count of 1, an invalid id and the type DDI_IDS.
std::vector<CGrView*>& Pool() {
    static auto* s_pool = new std::vector<CGrView*>;
    return *s_pool;
}

// Goes from clip to view space by the inverse projection, then to world space by inverting the
// view matrix. The clip point is given before the division by w, with w in its z.
MathVec3 Through(const GrMatrix& view, const GrMatrix& inverseProjection, const MathVec3& clip) {
    return GrMatrixInverseTransformPoint(view, GrMatrixTransformPoint(inverseProjection, clip));
}

// Positive in front of the plane, negative behind it; a true distance only if the normal has unit
// length.
float GrViewDistance(const MathPlane& plane, const MathVec3& p) {
    return plane.nx * p.x + plane.ny * p.y + plane.nz * p.z + plane.d;
}

void Negate(MathPlane* plane) {
    *plane = {-plane->nx, -plane->ny, -plane->nz, -plane->d};
}

// Copies the matrices of stacks 0 and 1 and derives the world-space volume from them, so the view
// no longer depends on the stacks. It leaves the occluders alone.
void Fill(CGrView* view) {
    const GrMatrix& v = *GrTransformGetCurrent(GR_TRANSFORM_VIEW);
    const GrMatrix& p = *GrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
    const GrMatrix& inverse = *IGrTransformGetProjectionInverse();
    view->m_view = v;
    view->m_projection = p;

    // In a perspective all rays meet where w is 0, so the first entry gives the eye; for an
    // orthographic projection it gives the near rectangle's centre. The others are the far
    // corners.
    static constexpr MathVec3 CLIP[5] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    MathVec3* pt = view->m_points;
    for (int i = 0; i < 5; ++i)
        pt[i] = Through(v, inverse, CLIP[i]);

    MathPlane* planes = view->m_planes;
    // Perspective side planes all pass through the eye. Orthographic ones are parallel to the view
    // direction and share no such point, so each takes a near corner as its third point.
    if (!(p.flags & GR_MATRIX_ORTHO)) {
        GrPlaneFromPoints(&planes[0], pt[1], pt[4], pt[0]);
        GrPlaneFromPoints(&planes[1], pt[2], pt[1], pt[0]);
        GrPlaneFromPoints(&planes[2], pt[3], pt[2], pt[0]);
        GrPlaneFromPoints(&planes[3], pt[4], pt[3], pt[0]);
        GrPlaneFromPoints(&planes[4], pt[1], pt[2], pt[3]);
    } else {
        static constexpr MathVec3 NEAR[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        MathVec3 q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = Through(v, inverse, NEAR[i]);
        GrPlaneFromPoints(&planes[0], pt[1], pt[4], q[3]);
        GrPlaneFromPoints(&planes[1], pt[2], pt[1], q[0]);
        GrPlaneFromPoints(&planes[2], pt[3], pt[2], q[1]);
        GrPlaneFromPoints(&planes[3], pt[4], pt[3], q[2]);
        GrPlaneFromPoints(&planes[4], pt[3], pt[4], pt[1]);
    }
    // A mirrored projection or view (a screen rectangle with y down, say)
    // turns the corners' winding round and with it every plane. Each is
    // turned so that the volume's inside lies behind it: the mean of the eye
    // point (the eye, or the near face's centre) and the far corners is
    // inside whatever the handedness.
    MathVec3 inside = pt[0];
    for (int i = 1; i < 5; ++i) {
        inside.x += pt[i].x;
        inside.y += pt[i].y;
        inside.z += pt[i].z;
    }
    inside = {inside.x / 5, inside.y / 5, inside.z / 5};
    for (int i = 0; i < 5; ++i) {
        if (GrViewDistance(planes[i], inside) > 0)
            Negate(&planes[i]);
    }

    // For a centred perspective with depth 2048 the near centre is at depth 2, so the reach is
    // 2046.
    const MathVec3 nearCentre = Through(v, inverse, MathVec3{0, 0, 1.0f / 1024.0f});
    const MathVec3 farCentre{(pt[1].x + pt[2].x + pt[3].x + pt[4].x) / 4,
                             (pt[1].y + pt[2].y + pt[3].y + pt[4].y) / 4,
                             (pt[1].z + pt[2].z + pt[3].z + pt[4].z) / 4};
    const float dx = farCentre.x - nearCentre.x;
    const float dy = farCentre.y - nearCentre.y;
    const float dz = farCentre.z - nearCentre.z;
    view->m_reach = std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Returns the view state's id: devices that built its back-end copy drop it.
void ReturnId(CGrView* view) {
    IGrIdMark(DDI_ID_VIEW, view->m_ddiId);
    IGrIdRelease(DDI_ID_VIEW, view->m_ddiId);
    view->m_ddiId = DDI_INVALID_ID;
    view->m_type = DDI_IDS;
}

}  // namespace

// Repeated calls return the same view until a stack change drops it. Otherwise a pooled or new
// view is filled, so reading the current view can allocate an id.
CGrView* GrViewGetCurrent() {
    ASSERT_TEXT(IGrDeviceGetCount(), "IGrDeviceGetCount()");
    if (s_current)
        return s_current;
    CGrView* view;
    std::vector<CGrView*>& pool = Pool();
    if (!pool.empty()) {
        view = pool.back();
        pool.pop_back();
        ASSERT_TEXT(view->m_ddiId == DDI_INVALID_ID, "m_id == DDI_INVALID_ID");
        ASSERT_TEXT(view->m_type == DDI_IDS, "m_type == DDI_IDS");
        view->m_type = DDI_ID_VIEW;
        view->m_ddiId = IGrIdAlloc(DDI_ID_VIEW, view);
    } else {
        view = new CGrView;
        view->m_occluders.reserve(OCCLUDER_GROWTH);
        // Only a new view needs this; a pooled one kept its single reference when it was released.
        view->IncRef();
    }
    ASSERT_TEXT(view->RefCount() == 1, "m_current->GetRefCount() == 1");
    Fill(view);
    s_current = view;
    return view;
}

// The last reference is not counted down, because that would destroy the view. It passes to the
// pool with the count still at 1.
void GrViewRelease(CGrView* view) {
    ASSERT(view);
    if (view->RefCount() != 1) {
        view->DecRef();
        return;
    }
    ReturnId(view);
    // Clearing keeps the vector's capacity, so a reused view can take occluders without allocating
    // again.
    view->m_occluders.clear();
    Pool().push_back(view);
}

void GrViewFreePool() {
    // Must come first: it puts the current view into the pool, so the loop below frees that one
    // too.
    IGrViewDropCurrent();
    for (CGrView* curr : Pool()) {
        ASSERT_TEXT(curr->m_ddiId == DDI_INVALID_ID, "curr->GetId() == DDI_INVALID_ID");
        ASSERT_TEXT(curr->m_type == DDI_IDS, "curr->GetType() == DDI_IDS");
        ASSERT_TEXT(curr->RefCount() == 1, "curr->GetRefCount() == 1");
        curr->DecRef();
    }
    Pool().clear();
}

// The planes belong to the current view and are lost with it, so occluders have to be added after
// the frame's last change to stack 0 or 1.
void GrViewAddOccluders(uint32_t count, const MathVec3 (*quads)[4]) {
    ASSERT(!count || quads);
    CGrView* view = GrViewGetCurrent();
    // Refers to an array inside the view, so it stays valid while m_occluders reallocates.
    const MathVec3& eye = view->m_points[0];
    for (uint32_t i = 0; i < count; ++i) {
        const MathVec3* q = quads[i];
        const MathVec3 centre{(q[0].x + q[1].x + q[2].x + q[3].x) / 4,
                              (q[0].y + q[1].y + q[2].y + q[3].y) / 4,
                              (q[0].z + q[1].z + q[2].z + q[3].z) / 4};
        // The quadrilateral's plane faces the eye, the edge planes face away
        // from its middle: the hidden volume is on the inner side of all.
        MathPlane plane;
        GrPlaneFromPoints(&plane, q[0], q[1], q[2]);
        if (GrViewDistance(plane, eye) < 0)
            Negate(&plane);
        view->m_occluders.push_back(plane);
        for (int edge = 0; edge < 4; ++edge) {
            // The modulo closes the outline: edge 3 joins corner 3 to corner 0.
            GrPlaneFromPoints(&plane, eye, q[edge], q[(edge + 1) % 4]);
            if (GrViewDistance(plane, centre) > 0)
                Negate(&plane);
            view->m_occluders.push_back(plane);
        }
    }
}

void IGrViewDropCurrent() {
    if (!s_current)
        return;
    CGrView* view = s_current;
    // Cleared before the release, so s_current never points at a view already in the pool.
    s_current = nullptr;
    GrViewRelease(view);
}

// The pointers lead into the view itself, so they are valid only as long as the caller's hold on
// it.
void IGrViewGetVolume(const CGrView* view, const MathPlane** planes, const MathVec3** points) {
    *planes = view->m_planes;
    *points = view->m_points;
}

const GrMatrix* IGrViewGetViewMatrix(const CGrView* view) {
    return &view->m_view;
}

// Multiplies the depth row by each transform once, so a submodel's points need no world position.
// With d = (0, 0, 0.01, 0) and a transform that only moves by 50 in z, the last entry is 0.01 * 50
// = 0.5.
void IGrViewGetDepthPlanes(const CGrView* view, uint32_t count, const GrMatrix* transforms,
                           float (*planes)[4]) {
    ASSERT(!count || (transforms && planes));
    GrMatrix combined;
    GrMatrixMultiply(&combined, view->m_projection, view->m_view);
    const float* d = combined.m[2];
    for (uint32_t k = 0; k < count; ++k) {
        const float(*m)[4] = transforms[k].m;
        for (int j = 0; j < 3; ++j)
            planes[k][j] = d[0] * m[0][j] + d[1] * m[1][j] + d[2] * m[2][j];
        planes[k][3] = d[0] * m[0][3] + d[1] * m[1][3] + d[2] * m[2][3] + d[3];
    }
}

void IGrViewGetMatrices(uint32_t viewId, const float** view, const float** projection,
                        const float** eye) {
    static float s_view[4][4];
    static float s_projection[4][4];
    static float s_eye[3];
    const auto* state = static_cast<const CGrView*>(IGrIdDeref(DDI_ID_VIEW, viewId));
    GrMatrixToRowVector4(state->m_view, s_view);
    GrMatrixToBackEnd(state->m_projection, s_projection);
    // The camera's position is the inverse image of the origin. It can differ from m_points[0] in
    // an orthographic view: for a rectangle from (0, 0) to (640, 480) that point lies at (320,
    // 240) in view space.
    const MathVec3 at = GrMatrixInverseTransformPoint(state->m_view, MathVec3{0, 0, 0});
    s_eye[0] = at.x;
    s_eye[1] = at.y;
    s_eye[2] = at.z;
    *view = &s_view[0][0];
    *projection = &s_projection[0][0];
    *eye = s_eye;
}

uint32_t IGrViewGetPoolSize() {
    return static_cast<uint32_t>(Pool().size());
}
