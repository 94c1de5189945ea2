// Cloth: position (Verlet) integration at 30 steps a second, constraints and
// collisions without square roots, LOD switches, and the interpolated
// vertices the back end asks for.
#include "engine/gr/grcloth.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grcloth_int.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmodel.h"

namespace {

constexpr uint32_t GEOMETRY_KEY = HANDLE_KEY("grgm");
constexpr float STEP = 0.033333335f;             // 1/30
constexpr float STEP_SQUARED = 0.0011111113f;    // (1/30)^2
// Compared with a squared distance, so no root is needed: 40 * 40 = 1600.
constexpr float TELEPORT_SQUARED = 1600;         // a jump of more than 40 units

// One switch for all cloths. While it is 0 the counts read 0, updates return early and no vertices
// are written.
uint32_t s_enabled = 1;

// Shared by every cloth's output (interactive thread only).
TArray<MathVec3> s_outPositions;
TArray<MathVec3> s_outNormals;

// The translation sits in the fourth column, so a matrix acts on column vectors.
MathVec3 Translation(const GrMatrix& m) {
    return {m.m[0][3], m.m[1][3], m.m[2][3]};
}
MathVec3 Rotate(const GrMatrix& m, const MathVec3& v) {
    MathVec3 out;
    GrMatrixRotateVector(m, &out, v);
    return out;
}
// MathFastRecip works in place, so the value is passed by copy and the copy returned.
float FastRecip(float x) {
    MathFastRecip(&x);
    return x;
}

CIGrCloth* ClothFromHandle(HGrCloth cloth) {
    return IGrClothFromHandle(cloth);
}

}  // namespace

// Halves the negated exponent through the float's bits for a first guess, then refines it once.
// For x = 4 the guess is 0.5 and the refinement keeps it; for x = 2 the guess 0.75 becomes about
// 0.706 against the true 0.707. For x = 0 the result is large but finite, so a zero normal scaled
// by it stays zero instead of turning into NaN.
float IGrClothInvSqrt(float x) {
    const float y0 = std::bit_cast<float>((0xbe800000u - std::bit_cast<uint32_t>(x)) >> 1);
    return y0 * (1.47f - 0.47f * x * y0 * y0);
}

bool IGrClothIsEnabled() {
    return s_enabled != 0;
}

// Not doubled for double-sided cloth, unlike the vertex count, because BuildLod has already
// appended the back triangles to the list.
uint32_t CIGrCloth::GetIndexCount() const {
    return s_enabled ? m_ib[m_lodLevel].Count() : 0;
}

uint32_t CIGrCloth::GetVertexCount() const {
    if (!s_enabled)
        return 0;
    return m_lodVertexCount[m_lodLevel] * (m_doubleSided ? 2 : 1);
}

// Fills one level from rest positions. It reads m_numLockedVerts and m_doubleSided, so both must
// be set beforehand, and count must be at least the number of locked vertices, which come first in
// the array.
void CIGrCloth::BuildLod(uint32_t lod, uint32_t count, const MathVec3* positions,
                         uint32_t indexCount, const uint16_t* indices) {
    GrClothLod& cps = m_cps[lod];
    m_lodVertexCount[lod] = count;
    cps.current = TArray<MathVec3>(positions, count);
    // In Verlet integration the velocity is the difference between current and previous, so equal
    // arrays mean a cloth at rest.
    cps.previous = cps.current;
    cps.lockedRest = TArray<MathVec3>(positions, m_numLockedVerts);
    cps.lockedWorld = TArray<MathVec3>(m_numLockedVerts);
    TArray<uint16_t>& ib = m_ib[lod];
    ib = TArray<uint16_t>(indices, indexCount);
    if (m_doubleSided) {
        // Back faces use a second set of vertices that starts at count, with the winding reversed.
        // With count 100, triangle 0 1 2 gains the partner 102 101 100. OutputVertices writes the
        // second set in the same order.
        for (uint32_t i = 0; i + 2 < indexCount; i += 3) {
            ib.Add((uint16_t)(indices[i + 2] + count));
            ib.Add((uint16_t)(indices[i + 1] + count));
            ib.Add((uint16_t)(indices[i] + count));
        }
    }
}

// Visits the constraints in order, each one seeing the moves made by those before it, so their
// order affects the result. One pass only approaches the rest lengths; Update repeats it. Locked
// vertices are moved here like the others and put back by Update after each pass.
void CIGrCloth::SatisfyConstraints(GrClothLod* lod) {
    MathVec3* p = lod->current.Ptr();
    for (uint32_t i = 0; i < lod->constraints.Count(); ++i) {
        const GrClothConstraint& c = lod->constraints[i];
        const float rest = c.restLength;
        const MathVec3 d = Vec3Sub(p[c.index[1]], p[c.index[0]]);
        // f / (2 * rest) estimates the length of d without a root, by one Newton step from the
        // rest length. It is exact at the rest length and too large elsewhere.
        const float f = rest * rest + Vec3Dot(d, d);
        // The reciprocal of the estimated length, held to 1, so that links estimated shorter than
        // one unit are corrected more gently.
        const float g = std::min(1.0f, 2 * rest * FastRecip(f));
        // Each end takes half the correction. With rest 1 and length 2, f is 5, the estimate 2.5,
        // g 0.4 and k 0.3: each end moves 0.6 and the new length is 0.8. A link that is too short
        // gives a negative k and pushes its ends apart.
        const float k = g * (f * FastRecip(2 * rest) - rest) * 0.5f;
        p[c.index[0]] = Vec3Add(p[c.index[0]], Vec3Scale(d, k));
        p[c.index[1]] = Vec3Sub(p[c.index[1]], Vec3Scale(d, k));
    }
}

// Pushes unlocked particles of the level out of one shape, placed by the given world matrix. Only
// current positions change, so the push also alters the velocity that the next step derives from
// current minus previous.
void CIGrCloth::Collide(GrClothLod* lod, const GrClothShape& shape, const GrMatrix& world) {
    const MathVec3 o = GrMatrixTransformPoint(world, shape.center);
    MathVec3 n = Rotate(world, shape.axis);
    // The axis is made unit length because the matrix may scale it; the cylinder and plane cases
    // measure distances along it. A zero axis is left alone to avoid dividing by zero.
    const float length = std::sqrt(Vec3Dot(n, n));
    if (length > 0)
        n = Vec3Scale(n, 1 / length);
    const float r = shape.radius * GrMatrixGetMaxScale(world);
    const float r2 = r * r;
    MathVec3* p = lod->current.Ptr();
    const uint32_t count = lod->GetPositionCount();
    switch (shape.kind) {
        case GR_CLOTH_SHAPE_SPHERE:
            for (uint32_t i = m_numLockedVerts; i < count; ++i) {
                const MathVec3 e = Vec3Sub(p[i], o);
                const float w = Vec3Dot(e, e);
                // The distance is again estimated from the radius, so a point may stop short of
                // the surface and get there over several passes. With r 2 and distance 1 the
                // estimate is 1.25 and the point moves out to 1.6, then to about 1.95. A point
                // exactly at the centre has no direction to go and stays.
                if (r2 > w)
                    p[i] = Vec3Add(o, Vec3Scale(e, r / ((r2 + w) / (2 * r) + 1e-8f)));
            }
            break;
        case GR_CLOTH_SHAPE_CYLINDER:
            for (uint32_t i = m_numLockedVerts; i < count; ++i) {
                const MathVec3 e = Vec3Sub(p[i], o);
                const float h = Vec3Dot(e, n);
                // The cylinder begins at its centre and has no far end along the axis; only points
                // behind the centre are let through.
                if (h < 0)
                    continue;
                // Dropping the part along the axis leaves the radial offset, so the push keeps the
                // point's height h.
                const MathVec3 q = Vec3Sub(e, Vec3Scale(n, h));
                const float w = Vec3Dot(q, q);
                if (r2 > w)
                    p[i] = Vec3Add(Vec3Add(o, Vec3Scale(n, h)),
                                   Vec3Scale(q, r / ((w + r2) / (2 * r) + 1e-8f)));
            }
            break;
        case GR_CLOTH_SHAPE_PLANE: {
            // The plane passes through the centre with the axis as its normal. Points on the
            // negative side are moved straight back onto it, an exact shift since n has unit
            // length.
            const float D = Vec3Dot(n, o);
            for (uint32_t i = m_numLockedVerts; i < count; ++i) {
                const float s = Vec3Dot(n, p[i]);
                if (s < D)
                    p[i] = Vec3Add(p[i], Vec3Scale(n, D - s));
            }
            break;
        }
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'curr->type'");
    }
}

// Keeps the last step's normals for blending and rebuilds the current ones from the active level's
// positions. Both arrays must have the same length before they trade places.
void CIGrCloth::CalcNormals() {
    ASSERT_TEXT(m_normals.Count() == m_normalsPrev.Count(), "a.Count() == b.Count()");
    std::swap(m_normals, m_normalsPrev);
    const uint32_t count = m_normals.Count();
    m_normals.Zero(0, count);
    const MathVec3* p = m_cps[m_lodLevel].current.Ptr();
    const TArray<uint16_t>& ib = m_ib[m_lodLevel];
    // The second half of a double-sided list is the back faces, whose indices lie beyond the
    // particles. They are left out; the output negates the front normals instead.
    const uint32_t indexCount = m_doubleSided ? ib.Count() / 2 : ib.Count();
    for (uint32_t i = 0; i + 2 < indexCount; i += 3) {
        const uint32_t a = ib[i], b = ib[i + 1], c = ib[i + 2];
        // The cross product is not normalized, so its length is twice the triangle's area and
        // larger triangles weigh more in the sum at a shared vertex.
        const MathVec3 n = Vec3Cross(Vec3Sub(p[b], p[a]), Vec3Sub(p[c], p[a]));
        m_normals[a] = Vec3Add(m_normals[a], n);
        m_normals[b] = Vec3Add(m_normals[b], n);
        m_normals[c] = Vec3Add(m_normals[c], n);
    }
    if (m_flags & GR_CLOTH_NORMALIZE)
        for (uint32_t i = 0; i < count; ++i)
            m_normals[i] =
                Vec3Scale(m_normals[i], IGrClothInvSqrt(Vec3Dot(m_normals[i], m_normals[i])));
}

// Runs at most one fixed step for each call, on the active level. The order is placement from the
// attachment matrix, integration, repeated constraints and collisions, bounds, then normals.
// Between steps OutputVertices blends the last two states.
void CIGrCloth::Update(float elapsed, uint32_t iterations, CIGrModel* model, uint32_t submodel,
                       MathVec3 acceleration, float mass) {
    // A pending reset goes on even with no time elapsed, so that a new cloth can be placed at
    // once.
    if (elapsed < 1e-8f && !m_reset)
        return;
    // The accumulator holds the time left until the next step. From 0, an elapsed 0.016 runs a
    // step and leaves about 0.0173; the next 0.016 leaves 0.0013 and only waits.
    m_accumulator -= elapsed;
    if (m_accumulator > 0)
        return;
    m_accumulator += STEP;
    // A frame longer than a step does not catch up: the surplus time is dropped, so 0.1 s still
    // gives one step.
    if (m_accumulator < 0)
        m_accumulator = 0;
    // The drag below divides by mass.
    if (mass == 0)
        mass = 1e-8f;

    m_modelKey = IGrModelGetKey(model);
    uint32_t matrixCount = 0;
    const GrMatrix* matrices = nullptr;
    IGrModelGetCombinedRange(model, submodel, &matrixCount, &matrices);
    ASSERT_TEXT(m_vertGroups.Count(), "m_vertGroups.Count()");
    for (uint32_t i = 0; i < m_vertGroups.Count(); ++i)
        ASSERT_TEXT(m_vertGroups[i] < matrixCount, "m_vertGroups[i] < matrixCount");
    // The first vertex's group provides the attachment: the matrix the whole cloth is placed by,
    // scaled by and measured against.
    const GrMatrix& M = matrices[m_vertGroups[0]];
    GrClothLod& cps = m_cps[m_lodLevel];
    const uint32_t count = cps.GetPositionCount();
    // Set when the cloth is placed or carried rather than simulated. It suppresses drag and
    // blending, and clears all velocity at the end of the step.
    bool moved = false;

    // Takes the particles from rest space into world space, once. Rest lengths are scaled in both
    // levels, but positions only in the active one, because SetLod copies them across on a switch.
    if (m_reset) {
        m_attachment = m_previousAttachment = M;
        m_scale = GrMatrixGetMaxScale(M);
        if (m_scale != 1)
            for (GrClothLod& lod : m_cps)
                for (uint32_t i = 0; i < lod.constraints.Count(); ++i)
                    lod.constraints[i].restLength *= m_scale;
        for (uint32_t i = 0; i < count; ++i)
            cps.current[i] = cps.previous[i] = GrMatrixTransformPoint(M, cps.current[i]);
        m_reset = 0;
        moved = true;
    }
    // Zero right after a reset, since the attachment has just been set to M; a reset therefore
    // never counts as a teleport too.
    const MathVec3 jump = Vec3Sub(Translation(M), Translation(m_attachment));
    if (Vec3Dot(jump, jump) > TELEPORT_SQUARED) {
        // The whole cloth is shifted with the attachment and both states made equal, so a long
        // jump neither stretches the links nor flings the cloth.
        for (uint32_t i = 0; i < count; ++i)
            cps.current[i] = cps.previous[i] = Vec3Add(cps.previous[i], jump);
        moved = true;
    }
    // After a jump both attachments are the same, so that the output does not blend across the
    // gap.
    m_previousAttachment = moved ? M : m_attachment;
    m_attachment = M;
    const float s = GrMatrixGetMaxScale(M);
    // Rest lengths already contain the old scale, so only the ratio is applied: going from 2 to 3
    // multiplies them by 1.5.
    if (std::fabs(s - m_scale) > 1e-8f) {
        for (GrClothLod& lod : m_cps)
            for (uint32_t i = 0; i < lod.constraints.Count(); ++i)
                lod.constraints[i].restLength *= s / m_scale;
        m_scale = s;
    }
    // A moving attachment drags the cloth against its motion.
    const MathVec3 v = Vec3Sub(Translation(m_attachment), Translation(m_previousAttachment));
    // The distance moved in one step, divided by STEP, is a velocity; it is subtracted in
    // proportion to 1 / mass. A move of 1 unit at mass 1 adds an acceleration of -30 along the
    // motion.
    if (std::sqrt(Vec3Dot(v, v)) > 1e-8f && !moved)
        acceleration = Vec3Add(acceleration, Vec3Scale(v, -1 / STEP / mass));

    ASSERT_TEXT(m_vertGroups.Count() >= m_numLockedVerts,
                "m_vertGroups.Count() >= m_numLockedVerts");
    const MathVec3 push = Vec3Scale(acceleration, STEP_SQUARED);
    for (uint32_t i = 0; i < count; ++i) {
        const MathVec3 c = cps.current[i];
        // Next position = 2 * current - previous + push. It overwrites the oldest state, and the
        // swap below then makes it the current one. Without a push, a particle that went from 1.0
        // to 1.2 goes on to 1.4.
        cps.previous[i] = Vec3Add(Vec3Sub(Vec3Scale(c, 2), cps.previous[i]), push);
    }
    std::swap(cps.current, cps.previous);
    // Locked vertices follow their own group's matrix, not just the attachment. The targets stay
    // the same during the passes, so they are worked out once.
    for (uint32_t i = 0; i < m_numLockedVerts; ++i)
        cps.lockedWorld[i] = GrMatrixTransformPoint(matrices[m_vertGroups[i]], cps.lockedRest[i]);

    for (uint32_t it = 0; it < iterations; ++it) {
        SatisfyConstraints(&cps);
        for (uint32_t i = 0; i < m_shapes.Count(); ++i)
            Collide(&cps, m_shapes[i], *IGrModelGetWorldMatrix(model, m_shapes[i].transformIndex));
        // Pinning comes last in each pass, so locked vertices end exactly on their targets
        // whatever the constraints did to them.
        for (uint32_t i = 0; i < m_numLockedVerts; ++i)
            cps.current[i] = cps.lockedWorld[i];
    }
    // Removes the velocity that the passes would otherwise leave behind after a reset or jump, as
    // well as any blending between the two states.
    if (moved)
        for (uint32_t i = 0; i < count; ++i)
            cps.previous[i] = cps.current[i];

    // Bounds in the attachment's space: all eight corners of the world box
    // mapped back, so that a turned attachment still covers the cloth.
    if (count) {
        // With no particles there is no first element to start from, so an empty cloth leaves its
        // bounds as they were.
        MathVec3 lo = cps.current[0], hi = cps.current[0];
        for (uint32_t i = 1; i < count; ++i) {
            const MathVec3& p = cps.current[i];
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        MathVec3 bmin{HUGE_VALF, HUGE_VALF, HUGE_VALF}, bmax{-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
        for (uint32_t corner = 0; corner < 8; ++corner) {
            // Bits 0, 1 and 2 of corner choose the high side in x, y and z: corner 5 is high x,
            // low y, high z.
            const MathVec3 c{(corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y,
                             (corner & 4) ? hi.z : lo.z};
            const MathVec3 q = GrMatrixInverseTransformPoint(m_attachment, c);
            bmin = {std::min(bmin.x, q.x), std::min(bmin.y, q.y), std::min(bmin.z, q.z)};
            bmax = {std::max(bmax.x, q.x), std::max(bmax.y, q.y), std::max(bmax.z, q.z)};
        }
        IGrDynSetBounds(this, bmin, bmax);
    }
    // Must follow the passes, since normals are taken from the final positions of the step.
    CalcNormals();
}

// Requests beyond the last level are clamped to it, and asking for the active level does nothing.
// Vertices of the coarse level are the first ones of the fine level, which is what makes the plain
// copies below possible.
void CIGrCloth::SetLod(uint32_t lod) {
    if (lod > m_numLodLevels - 1)
        lod = m_numLodLevels - 1;
    if (lod == m_lodLevel)
        return;
    if (lod < m_lodLevel)
        ASSERT_TEXT(lod == 0 && m_lodLevel == 1, "newLod == 0 && m_lodLevel == 1");
    // The next update then steps at once, and until it does the output shows the current state
    // without blending.
    m_accumulator = 0;
    const uint32_t newCount = m_lodVertexCount[lod];
    const uint32_t oldCount = m_lodVertexCount[m_lodLevel];
    // Both arrays must match the new level's vertex count, which CalcNormals and OutputVertices
    // assert.
    m_normals.SetCount(newCount, newCount);
    m_normalsPrev.SetCount(newCount, newCount);
    GrClothLod& from = m_cps[m_lodLevel];
    GrClothLod& to = m_cps[lod];
    const uint32_t shared = std::min(newCount, oldCount);
    // Copying both states carries the velocity of the shared vertices over, so the motion goes on
    // through the switch.
    std::memcpy(to.current.Ptr(), from.current.Ptr(), shared * sizeof(MathVec3));
    std::memcpy(to.previous.Ptr(), from.previous.Ptr(), shared * sizeof(MathVec3));
    if (lod == 0) {
        // The fine level's extra vertices are weighted sums of three coarse ones, and start
        // without velocity. With 40 coarse vertices, vertex 40 uses m_rebuild[0]; weights 0.5, 0.5
        // and 0 put it midway between the first two.
        for (uint32_t i = oldCount; i < newCount; ++i) {
            const GrClothRebuild& r = m_rebuild[i - oldCount];
            const MathVec3 p = Vec3Add(Vec3Add(Vec3Scale(from.current[r.index[0]], r.weight[0]),
                                       Vec3Scale(from.current[r.index[1]], r.weight[1])),
                                   Vec3Scale(from.current[r.index[2]], r.weight[2]));
            to.current[i] = to.previous[i] = p;
        }
    }
    m_lodLevel = lod;
}

// Writes the interpolated vertices and the index list for the active level. The counts must be
// those that GetVertexCount and GetIndexCount return now, so a change of level or of the enable
// switch calls for asking again.
void CIGrCloth::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                               uint32_t indexCount, uint16_t* indices, const GrMatrix* transform,
                               const GrMatrix*, uint32_t* transformed, uint32_t) {
    *transformed = 1;
    if (!s_enabled) {
        ASSERT(!vertexCount && !indexCount);
        return;
    }
    const uint32_t verts = m_lodVertexCount[m_lodLevel];
    ASSERT_TEXT(vertexFvf == m_fvf, "vertexFvf == m_fvf");
    ASSERT_TEXT(indexCount == m_ib[m_lodLevel].Count(), "indexCount == m_ib[m_lodLevel].Count()");
    ASSERT(vertexCount == GetVertexCount());
    ASSERT_TEXT(verts <= m_restPositions.Count(), "verts <= m_restPositions.Count()");
    ASSERT_TEXT(verts == m_normals.Count() && verts == m_normalsPrev.Count(),
                "verts == m_normals.Count() && verts == m_normalsPrev.Count()");
    // How far the drawn state lies between the last two steps. Just after a step nearly a whole
    // STEP may remain, giving almost 0; with 0.01 s remaining it is 0.7, and with none it is 1.
    const float alpha = 1 - m_accumulator / STEP;
    float rows[3][4];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r][c] = m_previousAttachment.m[r][c] +
                         (m_attachment.m[r][c] - m_previousAttachment.m[r][c]) * alpha;
    GrMatrix A;
    GrMatrixFromRows(&A, rows[0], rows[1], rows[2]);
    GrMatrixInvert(&A);
    GrMatrix V;
    // V takes out the blended attachment and puts transform[0] in its place, so the cloth follows
    // the matrices passed for this draw and not those of the last step.
    GrMatrixMultiply(&V, transform[0], A);

    const GrClothLod& cps = m_cps[m_lodLevel];
    s_outPositions.SetCount(verts, verts);
    s_outNormals.SetCount(verts, verts);
    ASSERT_TEXT(m_vertGroups.Count() >= m_numLockedVerts,
                "m_vertGroups.Count() >= m_numLockedVerts");
    const uint32_t locked = std::min(m_numLockedVerts, verts);
    // Locked vertices bypass the simulation and come straight from the rest pose, so they do not
    // lag behind their matrices.
    for (uint32_t i = 0; i < locked; ++i)
        s_outPositions[i] = GrMatrixTransformPoint(transform[m_vertGroups[i]], m_restPositions[i]);
    const bool soft = (m_flags & GR_CLOTH_SOFT_LOCK) != 0;
    if (soft) {
        ASSERT_TEXT(m_vertGroups.Count() >= verts, "m_vertGroups.Count() >= verts");
        ASSERT_TEXT(m_softLock.Count() == m_cps[0].GetPositionCount() - m_numLockedVerts,
                    "m_softLock.Count() == m_cps[0].GetPositionCount() - m_numLockedVerts");
    }
    for (uint32_t i = locked; i < verts; ++i) {
        const MathVec3 s =
            GrMatrixTransformPoint(V, Vec3Lerp(cps.previous[i], cps.current[i], alpha));
        if (soft) {
            // A soft-locked vertex is pulled towards where its rest position would be: weight 0
            // gives the simulated point, 1 the rest pose. Weights start at the first unlocked
            // vertex, hence the subtraction.
            const MathVec3 rest =
                GrMatrixTransformPoint(transform[m_vertGroups[i]], m_restPositions[i]);
            s_outPositions[i] = Vec3Lerp(s, rest, m_softLock[i - m_numLockedVerts]);
        } else {
            s_outPositions[i] = s;
        }
    }
    for (uint32_t i = 0; i < verts; ++i) {
        // The coarse level takes the latest normals without blending.
        const MathVec3 n =
            m_lodLevel == 0 ? Vec3Lerp(m_normalsPrev[i], m_normals[i], alpha) : m_normals[i];
        s_outNormals[i] = Rotate(V, n);
    }
    ASSERT_TEXT(m_texSets >= 1 && m_texSets <= 4, "output");
    auto* out = static_cast<float*>(vertices);
    // The second side repeats the positions and texture coordinates with negated normals. It
    // begins at vertex index verts, the offset BuildLod gave the back faces.
    for (uint32_t side = 0; side < (m_doubleSided ? 2u : 1u); ++side) {
        const float sign = side ? -1.0f : 1.0f;
        for (uint32_t i = 0; i < verts; ++i) {
            const MathVec3& p = s_outPositions[i];
            const MathVec3& n = s_outNormals[i];
            *out++ = p.x;
            *out++ = p.y;
            *out++ = p.z;
            *out++ = n.x * sign;
            *out++ = n.y * sign;
            *out++ = n.z * sign;
            // Each vertex is 6 + 2 * m_texSets floats; with one set that is 8 floats, or 32 bytes.
            std::memcpy(out, &m_texCoords[2 * m_texSets * i], 8 * m_texSets);
            out += 2 * m_texSets;
        }
    }
    if (indexCount)
        std::memcpy(indices, m_ib[m_lodLevel].Ptr(), 2 * (size_t)indexCount);
}

// The key alone does not settle the type of object, so m_type is checked before the downcast. Both
// types are logged first, so that the log shows what the handle really was.
CIGrCloth* IGrClothFromHandle(HGrCloth cloth) {
    auto* ptr = static_cast<CGrIdObject*>(HandleGetObject(cloth, GEOMETRY_KEY));
    ASSERT(ptr);
    if (ptr->m_type != DDI_ID_DYNASET)
        LogMsgA(LOG_DIAGNOSTIC, "Unexpected type on id object.  Expected %u, got %u.\n",
                DDI_ID_DYNASET, ptr->m_type);
    ASSERT_TEXT(ptr->m_type == DDI_ID_DYNASET, "ptr->m_type == type");
    return static_cast<CIGrCloth*>(ptr);
}

// Builds level 0 with its rest data. The input holds a position and the texture pairs for each
// vertex but no normals, so its stride is 3 + 2 * texSets floats. Locked vertices must come first.
HGrCloth GrClothCreate(uint32_t texSets, uint32_t vertexCount, const float* vertexData,
                       uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount,
                       const uint32_t* vertexGroups, uint32_t groupCount,
                       const uint32_t* groupTransformCounts, uint32_t tableLength,
                       const uint32_t* transformIndexTable, uint32_t flags) {
    ASSERT_TEXT(texSets >= 1 && texSets <= 4, "output");
    ASSERT(lockedCount <= vertexCount);
    ASSERT(!vertexCount || vertexData);
    ASSERT(PropIsInteractive());
    auto* cloth = new CIGrCloth;
    IGrDynGeometryInitGroups(cloth, groupCount, groupTransformCounts, tableLength,
                             transformIndexTable);
    cloth->m_flags = flags;
    cloth->m_doubleSided = flags & GR_CLOTH_DOUBLE_SIDED;
    cloth->m_texSets = texSets;
    cloth->m_fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(texSets);
    cloth->m_vertexSize = GrFvfGetVertexSize(cloth->m_fvf);
    cloth->m_numLockedVerts = lockedCount;
    const uint32_t stride = 3 + 2 * texSets;
    cloth->m_restPositions.SetCount(vertexCount, vertexCount);
    cloth->m_texCoords.SetCount(2 * texSets * vertexCount, 2 * texSets * vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const float* v = vertexData + (size_t)stride * i;
        cloth->m_restPositions[i] = {v[0], v[1], v[2]};
        std::memcpy(&cloth->m_texCoords[2 * texSets * i], v + 3, 8 * texSets);
    }
    // Soft locking needs a group for every vertex, since unlocked ones are pulled to their rest
    // pose as well; otherwise only the locked ones need one. Without vertexGroups all entries stay
    // 0, the first matrix.
    const uint32_t groups = (flags & GR_CLOTH_SOFT_LOCK) ? vertexCount : lockedCount;
    cloth->m_vertGroups = TArray<uint32_t>(groups);
    cloth->m_vertGroups.Zero(0, groups);
    if (vertexGroups && groups)
        std::memcpy(cloth->m_vertGroups.Ptr(), vertexGroups, 4 * (size_t)groups);
    GrMatrixSetIdentity(&cloth->m_attachment);
    GrMatrixSetIdentity(&cloth->m_previousAttachment);
    // Comes after the flags and the locked count have been stored, because BuildLod reads them.
    cloth->BuildLod(0, vertexCount, cloth->m_restPositions.Ptr(), indexCount, indices);
    cloth->m_normals = TArray<MathVec3>(vertexCount);
    cloth->m_normals.Zero(0, vertexCount);
    cloth->m_normalsPrev = cloth->m_normals;
    return HandleCreate<HGrCloth>(cloth, "HGrCloth", GEOMETRY_KEY);
}

// Replaces the level's constraints. The level must already be built, as the indices are checked
// against its positions. Lengths are given in rest units; the reset in Update multiplies those
// stored by then by the attachment's scale.
void GrClothSetConstraints(HGrCloth handle, uint32_t lod, uint32_t count,
                           const uint16_t (*pairs)[2], const float* restLength) {
    CIGrCloth* cloth = ClothFromHandle(handle);
    ASSERT(lod < 2);
    GrClothLod& cps = cloth->m_cps[lod];
    const uint32_t positions = cps.GetPositionCount();
    TArray<GrClothConstraint> constraints(count);
    for (uint32_t i = 0; i < count; ++i) {
        GrClothConstraint* curr = &constraints[i];
        *curr = {{pairs[i][0], pairs[i][1]}, restLength[i]};
        ASSERT_TEXT(curr->index[0] < positions, "curr->index[0] < m_count");
        ASSERT_TEXT(curr->index[1] < positions, "curr->index[1] < m_count");
    }
    // The solver works in sequence, so a fixed order makes the result independent of the caller's:
    // (2,3), (0,5), (0,1) becomes (0,1), (0,5), (2,3). Repeated pairs keep their given order.
    std::stable_sort(constraints.Ptr(), constraints.Ptr() + count,
                     [](const GrClothConstraint& a, const GrClothConstraint& b) {
                         return a.index[0] != b.index[0] ? a.index[0] < b.index[0]
                                                         : a.index[1] < b.index[1];
                     });
    cps.constraints = std::move(constraints);
}

// Adds the coarse level, once per cloth, from the first lod1Count vertices of level 0. Its
// positions also become the rest positions of the locked vertices, so this belongs before the
// first update moves level 0 into the world.
void GrClothSetLodData(HGrCloth handle, uint32_t lod1Count, uint32_t indexCount,
                       const uint16_t* indices, const float (*weights)[3],
                       const uint16_t (*rebuild)[3]) {
    CIGrCloth* cloth = ClothFromHandle(handle);
    const uint32_t fine = cloth->m_cps[0].GetPositionCount();
    ASSERT_TEXT(lod1Count >= cloth->m_numLockedVerts, "vertexCount >= m_numLockedVerts");
    ASSERT_TEXT(lod1Count <= fine, "vertexCount <= m_cps[0].GetPositionCount()");
    ASSERT_TEXT(cloth->m_numLodLevels == 1, "m_numLodLevels == 1");
    // Each dropped fine vertex must be rebuilt from vertices that the coarse level still has, as
    // SetLod reads them from there.
    for (uint32_t i = 0; i < fine - lod1Count; ++i)
        for (uint32_t k = 0; k < 3; ++k)
            ASSERT(rebuild[i][k] < lod1Count);
    const TArray<MathVec3> positions(cloth->m_cps[0].current.Ptr(), lod1Count);
    cloth->BuildLod(1, lod1Count, positions.Ptr(), indexCount, indices);
    cloth->m_rebuild.SetCount(fine - lod1Count, fine - lod1Count);
    for (uint32_t i = 0; i < fine - lod1Count; ++i) {
        GrClothRebuild& r = cloth->m_rebuild[i];
        std::memcpy(r.weight, weights[i], sizeof(r.weight));
        std::memcpy(r.index, rebuild[i], sizeof(r.index));
    }
    cloth->m_numLodLevels = 2;
}

// Takes one weight for each unlocked vertex of level 0. The group check means that the cloth must
// have been created with the soft-lock flag, unless all its vertices are locked.
void GrClothSetSoftLock(HGrCloth handle, uint32_t count, const float* weights) {
    CIGrCloth* cloth = ClothFromHandle(handle);
    ASSERT_TEXT(count == cloth->m_cps[0].GetPositionCount() - cloth->m_numLockedVerts,
                "count == m_cps[0].GetPositionCount() - m_numLockedVerts");
    ASSERT_TEXT(cloth->m_vertGroups.Count() >= cloth->m_cps[0].GetPositionCount(),
                "m_vertGroups.Count() >= verts");
    cloth->m_softLock = TArray<float>(weights, count);
    cloth->m_flags |= GR_CLOTH_SOFT_LOCK;
}

// Centre, axis and radius are in the space of the model matrix that transformIndex names; Collide
// transforms them afresh in each pass, so shapes follow the model.
void GrClothAddShape(HGrCloth handle, uint32_t kind, uint32_t transformIndex,
                     const MathVec3& center, const MathVec3& axis, float radius) {
    CIGrCloth* cloth = ClothFromHandle(handle);
    ASSERT_TEXT(kind <= GR_CLOTH_SHAPE_SPHERE, "No valid case for switch variable 'curr->type'");
    cloth->m_shapes.Add({kind, transformIndex, center, axis, radius});
}

void GrClothSetLod(HGrCloth handle, uint32_t lod) {
    ClothFromHandle(handle)->SetLod(lod);
}

void GrClothUpdate(HGrCloth handle, float elapsed, uint32_t iterations, HGrModel model,
                   uint32_t submodel, const MathVec3& acceleration, float mass) {
    // Both handles are resolved before the switch is tested, so a bad cloth handle asserts even
    // while cloth is off. Time passed while off is not added up.
    CIGrCloth* cloth = ClothFromHandle(handle);
    CIGrModel* modelPtr = IGrModelFromHandle(model);
    if (!s_enabled)
        return;
    cloth->Update(elapsed, iterations, modelPtr, submodel, acceleration, mass);
}

// Takes effect at once for the counts of all cloths. Simulation state is kept, so a cloth
// continues from its last step when switched on again.
void GrClothEnable(uint32_t on) {
    s_enabled = on;
}
