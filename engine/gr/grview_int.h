// Internal to the graphics layer and its back ends: the view state record,
// what the render queue and the dynamic geometry read of it, and the back
// end's query.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/math.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grview.h"

class CGrView : public CGrIdObject {
public:
    CGrView() : CGrIdObject(DDI_ID_VIEW) {}

    float m_reach = 0;        // from the centre of the near plane to that of the far rectangle
    GrMatrix m_view{};        // stack 1's current matrix
    GrMatrix m_projection{};  // stack 0's current matrix
    // Left, bottom, right, top and far planes, normals out (n . p + d <= 0
    // inside).
    MathPlane m_planes[5]{};
    // The eye (for an orthographic view the centre of the near rectangle),
    // then the far rectangle's corners at (-1, -1), (1, -1), (1, 1), (-1, 1).
    MathVec3 m_points[5]{};
    std::vector<MathPlane> m_occluders;  // five per occluder
};

// Releases the current view state (after a change of stack 0 or 1).
void IGrViewDropCurrent();

// What the render queue's view-volume test reads of a view.
inline void IGrViewGetCullData(const CGrView* view, uint32_t* id, const MathPlane** planes, float* reach,
                               uint32_t* occluderCount, const MathPlane** occluders) {
    *id = view->m_ddiId;
    *planes = view->m_planes;
    *reach = view->m_reach;
    *occluderCount = static_cast<uint32_t>(view->m_occluders.size());
    *occluders = view->m_occluders.data();
}

void IGrViewGetVolume(const CGrView* view, const MathPlane** planes, const MathVec3** points);
const GrMatrix* IGrViewGetViewMatrix(const CGrView* view);

// The view's depth plane (row 2 of projection x view: w of a world point)
// expressed for points placed by each of count transforms: entry k holds
// (d.x, d.y, d.z) M_k and (d.x, d.y, d.z) . t_k + d.w. The submodel query of
// the back end gives it a submodel's transforms.
void IGrViewGetDepthPlanes(const CGrView* view, uint32_t count, const GrMatrix* transforms,
                           float (*planes)[4]);

// Back-end query (by DDI id): the view matrix and the projection in the back
// end's row-vector 4x4 form, and the eye point. The arrays are process-wide
// scratch, valid until the query runs again.
void IGrViewGetMatrices(uint32_t viewId, const float** view, const float** projection,
                        const float** eye);

// The number of view states waiting in the pool (for the tests).
uint32_t IGrViewGetPoolSize();
