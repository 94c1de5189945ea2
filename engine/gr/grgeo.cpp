// Geosets: creation and copy on write, the back end's queries, and the ray,
// cone and cylinder casts.
#include "engine/gr/grgeo.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo_int.h"
#include "engine/gr/grtrans.h"

namespace {

// Builds indexed triangle geosets, swaps their index lists, and casts rays, cones and cylinders
// against them. A geoset object holds a counted reference to a data record; a new index list goes
// into a copy of that record, which then replaces the old one, so other holders of the old record
// see no change. A cast moves the used vertices into a frame where the query runs along +z, marks
// each with an outcode, drops triangles that lie wholly to one side, and tests the rest for the
// nearest contact. The placed points, the outcodes and the triangle counter are shared by all
// casts, so casts must not overlap in time and each overwrites the results of the one before.
constexpr float INFINITE_DIST = std::numeric_limits<float>::infinity();

// How far below the nearest corner a cone or cylinder contact may be found
// before the numbers are taken for broken.
constexpr float GR_GEO_TOLERANCE = 0.1f;

// ---------------------------------------------------------------------------
// Creation

void TakeOrCopy(TArray<uint8_t>* array, const void* data, uint32_t bytes, bool transfer) {
    // With transfer the array takes over the caller's own buffer, which the caller must then leave
    // alone. Without it, an empty input leaves the array as it was, so code that replaces a list
    // has to empty the array first.
    if (transfer)
        array->Attach(const_cast<void*>(data), bytes);
    else if (bytes)
        *array = TArray<uint8_t>(static_cast<const uint8_t*>(data), bytes);
}

void TakeOrCopy(TArray<uint16_t>* array, const uint16_t* data, uint32_t count, bool transfer) {
    if (transfer)
        array->Attach(const_cast<uint16_t*>(data), count);
    else if (count)
        *array = TArray<uint16_t>(data, count);
}

// The number of leading groups whose first vertex lies at or before the used
// vertex count.
uint32_t CountUsedGroups(const CIGrGeosetData& data) {
    const uint32_t groupCount = data.m_groupVertexCount.Count();
    // 64 bits wide, so adding up 32-bit counts cannot wrap.
    uint64_t start = 0;
    uint32_t group = 0;
    for (; group < groupCount; ++group) {
        // A group starting exactly at the used count is still counted. With groups of 4, 4 and 4
        // vertices and 4 used, the starts 0 and 4 pass and 8 stops the loop, giving 2.
        if (start > data.m_usedVertexCount)
            break;
        start += data.m_groupVertexCount[group];
    }
    return group;
}

// Copies member by member, so a member added to the record must be added here too or the copy
// keeps its default. The reference count is deliberately absent: the new record has its own, and
// the caller takes the first reference.
CIGrGeosetData* CopyData(const CIGrGeosetData& source) {
    auto* data = new CIGrGeosetData;
    data->m_indices = source.m_indices;
    data->m_usedGroupCount = source.m_usedGroupCount;
    data->m_usedVertexCount = source.m_usedVertexCount;
    data->m_vertices = source.m_vertices;
    data->m_groupVertexCount = source.m_groupVertexCount;
    data->m_groupTransformCount = source.m_groupTransformCount;
    data->m_transformIndex = source.m_transformIndex;
    data->m_vertexFvf = source.m_vertexFvf;
    data->m_vertexCount = source.m_vertexCount;
    data->m_vertexStride = source.m_vertexStride;
    data->m_transformCount = source.m_transformCount;
    return data;
}

// Fills a record from the caller's tables. The result is null when a vertex names a group out of
// range; otherwise it is a record on which no reference has been taken yet. Indices are not
// compared with the vertex count here.
CIGrGeosetData* BuildData(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices,
                          uint32_t indexCount, const uint16_t* indices, uint32_t groupCount,
                          const uint32_t* groupTransformCount, uint32_t transformIndexCount,
                          const uint32_t* transformIndex, uint32_t flags) {
    // Without the group element in the vertices there would be no way to tell which group a vertex
    // belongs to.
    ASSERT_TEXT((groupCount <= 1) || (vertexFvf & GR_FVF_GROUP),
                "(groupCount <= 1) || (vertexFvf & GR_FVF_GROUP)");
    ASSERT_TEXT(vertexFvf & GR_FVF_POSITION, "vertexFvf & GR_FVF_POSITION");
    // Held until the tables pass their checks.
    std::unique_ptr<CIGrGeosetData> owner(new CIGrGeosetData);
    CIGrGeosetData* data = owner.get();
    data->m_vertexFvf = vertexFvf;
    data->m_vertexCount = vertexCount;
    data->m_vertexStride = GrFvfGetVertexSize(vertexFvf);
    data->m_usedVertexCount = vertexCount;
    TakeOrCopy(&data->m_vertices, vertices, vertexCount * data->m_vertexStride,
               flags & GR_GEOSET_TRANSFER_VERTICES);
    TakeOrCopy(&data->m_indices, indices, indexCount, flags & GR_GEOSET_TRANSFER_INDICES);

    // A count of 0 means one group, so the tables below have at least one entry.
    if (!groupCount)
        groupCount = 1;
    data->m_usedGroupCount = groupCount;

    data->m_groupVertexCount = TArray<uint32_t>(groupCount);
    data->m_groupVertexCount.Zero(0, groupCount);
    if (vertexCount && (vertexFvf & GR_FVF_GROUP)) {
        // Position comes first and takes 12 bytes, and the group word follows it directly whatever
        // else the format holds.
        const uint8_t* vertex = data->m_vertices.Ptr() + 12;
        for (uint32_t i = 0; i < vertexCount; ++i, vertex += data->m_vertexStride) {
            uint32_t group;
            // The whole word is compared with the group count, although the converters use its low
            // byte alone. A word of 0x101 is group 257 here, so the high bytes must be 0.
            std::memcpy(&group, vertex, 4);
            // The vertices may come from a model file: a group beyond the
            // count refuses the geoset (its taken-over buffers go with it).
            if (group >= groupCount) {
                LogMsgA(LOG_DIAGNOSTIC,
                        "GrGeosetCreate(): vertex %u is in group %u, beyond the %u groups; geoset "
                        "refused.",
                        i, group, groupCount);
                return nullptr;
            }
            // Only the number per group is kept. The casts and the group bounds take each group's
            // vertices as one run, in group order, so the vertex array must be sorted by group.
            ++data->m_groupVertexCount[group];
        }
    } else {
        // Also reached by a grouped format with no vertices, so an empty geoset must be given a
        // single group.
        ASSERT(groupCount == 1);
        data->m_groupVertexCount[0] = vertexCount;
    }

    data->m_groupTransformCount = TArray<uint32_t>(groupCount);
    for (uint32_t group = 0; group < groupCount; ++group) {
        // Without a list each group uses one transform. A count of 0 in a given list is a caller
        // fault.
        data->m_groupTransformCount[group] = groupTransformCount ? groupTransformCount[group] : 1;
        ASSERT_TEXT(data->m_groupTransformCount[group], "geo->groupTransformCount[group]");
    }

    // A list given shorter than the group count is read for its own length
    // only; the rest of the entries are 0.
    const uint32_t listCount = groupCount > transformIndexCount ? groupCount : transformIndexCount;
    data->m_transformIndex = TArray<uint32_t>(listCount);
    data->m_transformIndex.Zero(0, listCount);
    if (transformIndex)
        std::memcpy(data->m_transformIndex.Ptr(), transformIndex, 4 * (size_t)transformIndexCount);
    // The count is the highest index plus one, whether or not the lower indices occur: the list
    // {0, 2, 0} gives 3. The list has at least one entry, so a geoset with no list given still
    // counts one transform.
    data->m_transformCount = 0;
    for (uint32_t i = 0; i < listCount; ++i)
        if (data->m_transformIndex[i] + 1 > data->m_transformCount)
            data->m_transformCount = data->m_transformIndex[i] + 1;
    // All checks have passed, so the record leaves the guard that would have deleted it on the
    // early return.
    return owner.release();
}

CIGrGeoset* NewGeoset(CIGrGeosetData* data) {
    ASSERT(PropIsInteractive());
    return new CIGrGeoset(data);
}

// The access key covers other geometry handles as well, which is why code that opens a handle has
// to check the object's type.
HGrGeoset NewHandle(CIGrGeoset* geoset) {
    return HandleCreate<HGrGeoset>(geoset, "HGrGeoset", GR_GEOMETRY_KEY);
}

// ---------------------------------------------------------------------------
// Casts

enum CastShape { CAST_RAY, CAST_CONE, CAST_CYLINDER };

// Each bit marks one side of the query shape. When all corners of a triangle share a bit, they lie
// beyond the same boundary plane and so does everything between them, so the triangle cannot touch
// the shape. Corners with different bits prove nothing and need the full test.
enum : uint8_t {
    CODE_X_LOW = 0x1,
    CODE_X_HIGH = 0x2,
    CODE_Y_LOW = 0x4,
    CODE_Y_HIGH = 0x8,
    CODE_BEHIND = 0x10,
    CODE_BEYOND = 0x20,
    CODE_ALL = 0x3F,
};

// The points of the last cast in the query frame, and their outcodes. Only
// grow: the casts run every frame for many geosets.
TArray<MathVec3>& ScratchPoints() {
    // Allocated on first use and never deleted, so no destructor runs at exit.
    static auto* s_points = new TArray<MathVec3>;
    return *s_points;
}

TArray<uint8_t>& ScratchCodes() {
    static auto* s_codes = new TArray<uint8_t>;
    return *s_codes;
}

// Triangles the last cast handed to its shape test.
uint32_t s_trianglesTested;

// Sizes both arrays together but looks at the points alone, so the codes must not be resized
// anywhere else.
void GrowScratch(uint32_t count) {
    TArray<MathVec3>& points = ScratchPoints();
    if (points.Count() < count) {
        points.SetCount(count, count);
        ScratchCodes().SetCount(count, count);
    }
}

MathVec3 Cross(const MathVec3& a, const MathVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const MathVec3& a, const MathVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

MathVec3 Sub(const MathVec3& a, const MathVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The frame in which the cast runs along +z from the origin, as a matrix.
GrMatrix QueryFrame(const MathVec3& origin, const MathVec3& direction) {
    // Picks a helper axis that cannot be parallel to the direction, since a parallel one would
    // give a zero cross product. For direction (0, 0, 1) the helper is (0, 1, 0), and the frame's
    // axes come out as x = (1, 0, 0) and y = (0, 1, 0).
    const MathVec3 side = std::fabs(direction.y) > std::fabs(direction.x) ? MathVec3{1, 0, 0}
                                                                          : MathVec3{0, 1, 0};
    MathVec3 x, y;
    MathNormalize3To(&x, Cross(side, direction));
    MathNormalize3To(&y, Cross(direction, x));
    // The last column moves the origin to 0: a cast from (0, 0, 5) along +z sees the point (0, 0,
    // 8) at depth 3. The third row uses the direction as given, so it must have unit length for z
    // to be a distance.
    const float r0[4] = {x.x, x.y, x.z, -Dot(x, origin)};
    const float r1[4] = {y.x, y.y, y.z, -Dot(y, origin)};
    const float r2[4] = {direction.x, direction.y, direction.z, -Dot(direction, origin)};
    GrMatrix frame;
    GrMatrixFromRows(&frame, r0, r1, r2);
    return frame;
}

// Sorts a placed point against the sides of the shape. Cylinder and cone are treated as the square
// around their circle, so some points outside the circle get no code and are left to the shape
// test. The shape is a template parameter, so its branches are settled at compile time and not per
// vertex.
template <CastShape shape>
uint8_t Outcode(const MathVec3& p, float radius, float limit) {
    uint8_t code = 0;
    if (shape == CAST_RAY) {
        // A ray has no width, so every point is on one side or the other of the axis, with 0
        // counted as the high side.
        code |= p.x < 0 ? CODE_X_LOW : CODE_X_HIGH;
        code |= p.y < 0 ? CODE_Y_LOW : CODE_Y_HIGH;
        if (p.z < 0)
            code |= CODE_BEHIND;
    } else if (shape == CAST_CYLINDER) {
        if (p.x < -radius)
            code |= CODE_X_LOW;
        if (p.x > radius)
            code |= CODE_X_HIGH;
        if (p.y < -radius)
            code |= CODE_Y_LOW;
        if (p.y > radius)
            code |= CODE_Y_HIGH;
        if (p.z < 0)
            code |= CODE_BEHIND;
    } else if (p.z > 0) {
        // For a cone the radius is a slope, the width gained per unit of depth. With slope 0.5 a
        // point at depth 4 is compared with 2, so x = 3 is on the high side.
        const float r = radius * p.z;
        if (p.x < -r)
            code |= CODE_X_LOW;
        if (p.x > r)
            code |= CODE_X_HIGH;
        if (p.y < -r)
            code |= CODE_Y_LOW;
        if (p.y > r)
            code |= CODE_Y_HIGH;
    } else {
        // Behind the apex: the cone is on neither side of the axis there.
        code |= CODE_BEHIND;
        code |= p.x < 0 ? CODE_X_LOW : CODE_X_HIGH;
        code |= p.y < 0 ? CODE_Y_LOW : CODE_Y_HIGH;
    }
    // The comparison is strict, so a point exactly at the limit stays in play, and an infinite
    // limit excludes nothing.
    if (p.z > limit)
        code |= CODE_BEYOND;
    return code;
}

// Places vertices [first, end) by the matrix into points and codes them;
// returns the AND of their codes.
template <CastShape shape>
uint8_t PlaceGroup(const GrMatrix& m, const uint8_t* vertex, uint32_t stride, uint32_t first,
                   uint32_t end, float radius, float limit, MathVec3* points, uint8_t* codes) {
    const float m00 = m.m[0][0], m01 = m.m[0][1], m02 = m.m[0][2], m03 = m.m[0][3];
    const float m10 = m.m[1][0], m11 = m.m[1][1], m12 = m.m[1][2], m13 = m.m[1][3];
    const float m20 = m.m[2][0], m21 = m.m[2][1], m22 = m.m[2][2], m23 = m.m[2][3];
    // Starts with every bit set, so an empty group returns CODE_ALL and leaves the caller's
    // running AND unchanged.
    uint8_t all = CODE_ALL;
    for (uint32_t i = first; i < end; ++i, vertex += stride) {
        float v[3];
        // Position is the first element of a vertex, so it is read at offset 0. The copy makes no
        // demand on the alignment of the buffer.
        std::memcpy(v, vertex, sizeof(v));
        const MathVec3 p{m00 * v[0] + m01 * v[1] + m02 * v[2] + m03,
                         m10 * v[0] + m11 * v[1] + m12 * v[2] + m13,
                         m20 * v[0] + m21 * v[1] + m22 * v[2] + m23};
        points[i] = p;
        codes[i] = Outcode<shape>(p, radius, limit);
        all &= codes[i];
    }
    return all;
}

// Whether the point (px, py) lies outside the directed edge a-b in xy.
bool Outside(const MathVec3& a, const MathVec3& b, float px, float py) {
    // The sign fits triangles that run clockwise with x to the right and y up, the winding that
    // the facing check in Cast lets through. For the edge (0, 0) to (0, 1) the point (1, 0) gives
    // -1 and is inside. A point on the edge gives 0 and also counts as inside.
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x) > 0;
}

bool InTriangle(const MathVec3& p0, const MathVec3& p1, const MathVec3& p2, float px, float py) {
    return !Outside(p0, p1, px, py) && !Outside(p1, p2, px, py) && !Outside(p2, p0, px, py);
}

float Min3(float a, float b, float c) {
    float m = a < b ? a : b;
    return c < m ? c : m;
}

float Max3(float a, float b, float c) {
    float m = a > b ? a : b;
    return c > m ? c : m;
}

void RayTest(const MathVec3& p0, const MathVec3& p1, const MathVec3& p2, float* dist) {
    if (!InTriangle(p0, p1, p2, 0, 0))
        return;
    // This normal need not be exact in length: the depth below is a ratio in which its scale
    // cancels, so a fast reciprocal root is enough. A triangle without area has length 0 and skips
    // the scaling.
    MathVec3 normal = Cross(Sub(p2, p1), Sub(p0, p1));
    float scale = Dot(normal, normal);
    if (scale > 0) {
        MathFastRecipSqrt(&scale);
        normal = {normal.x * scale, normal.y * scale, normal.z * scale};
    }
    ASSERT_TEXT(!std::isnan(normal.z), "!isnan(normal.z)");
    float z;
    if (normal.z != 0) {
        // The plane through p0 meets the axis where normal.z * z equals Dot(normal, p0). For a
        // nearly edge-on triangle the division can magnify rounding errors, so the result is
        // clamped to the depth range of the corners.
        z = Dot(normal, p0) / normal.z;
        ASSERT_TEXT(!std::isnan(z), "!isnan(z)");
        const float low = Min3(p0.z, p1.z, p2.z), high = Max3(p0.z, p1.z, p2.z);
        z = z < low ? low : (z > high ? high : z);
    } else {
        // The plane runs parallel to the axis, so there is no single crossing and the nearest
        // corner is taken.
        z = Min3(p0.z, p1.z, p2.z);
    }
    if (z < *dist)
        *dist = z;
}

// Lowers *dist to where the edge start + s dir (0 <= s <= 1) first meets the
// cone (slope k) or the cylinder (radius r).
void EdgeTest(const MathVec3& start, const MathVec3& dir, CastShape shape, float radius,
              float* dist) {
    // Coefficients of a s^2 + b s + c = 0, the points where the edge's squared distance from the
    // axis equals the squared width of the shape. For a cylinder that width is constant; for a
    // cone it is the slope times z, which adds the k2 terms.
    float a, b, c;
    if (shape == CAST_CONE) {
        const float k2 = radius * radius;
        a = dir.x * dir.x + dir.y * dir.y - k2 * dir.z * dir.z;
        b = 2 * (start.x * dir.x + start.y * dir.y - k2 * start.z * dir.z);
        c = start.x * start.x + start.y * start.y - k2 * start.z * start.z;
    } else {
        a = dir.x * dir.x + dir.y * dir.y;
        b = 2 * (start.x * dir.x + start.y * dir.y);
        c = start.x * start.x + start.y * start.y - radius * radius;
    }
    // A negative value means that the line through the edge does not cross the surface.
    const float disc = b * b - 4 * a * c;
    if (disc < 0)
        return;
    const float root = std::sqrt(disc);
    float s1, s2;
    if (a == 0) {
        if (shape == CAST_CYLINDER) {
            // An edge along the axis: inside the cylinder all of it touches.
            if (c > 0)
                return;
            // Both ends have the same x and y, so the nearer end decides.
            const float depth = dir.z < 0 ? start.z + dir.z : start.z;
            if (depth < *dist)
                *dist = depth;
            return;
        }
        // With a = 0 the equation is linear and root equals |b|, so either form comes to -c / b.
        // Setting both roots to it lets the cases below treat it as a single crossing.
        s1 = s2 = b > 0 ? 2 * c / (-b - root) : 2 * c / (root - b);
    } else {
        s1 = (-b - root) / (2 * a);
        s2 = (-b + root) / (2 * a);
        // A negative a, possible for a cone, makes the two formulas come out in reverse order,
        // while the cases below rely on s1 <= s2.
        if (s2 < s1) {
            const float swap = s1;
            s1 = s2;
            s2 = swap;
        }
    }
    const bool in1 = s1 >= 0 && s1 <= 1;
    const bool in2 = s2 >= 0 && s2 <= 1;
    // For a cylinder the edge is inside between s1 and s2, and the nearer end of that stretch
    // depends on the sign of dir.z. With radius 1, start (-2, 0, 4) and dir (4, 0, 2), the
    // coefficients are 16, -16 and 3, the roots 0.25 and 0.75, and the contact lies at 4 + 0.25 *
    // 2 = 4.5. With one root in range, the edge ends or starts inside, so that end of the edge is
    // the other candidate.
    float depth;
    if (in1 && in2)
        depth = start.z + (dir.z > 0 ? s1 : s2) * dir.z;
    else if (in1)
        depth = dir.z < 0 ? start.z + dir.z : start.z + s1 * dir.z;
    else if (in2)
        depth = dir.z < 0 ? start.z + s2 * dir.z : start.z;
    else
        return;
    if (depth < *dist)
        *dist = depth;
}

// Works from cheap to costly: the corner depths, then all corners inside, then the point where the
// shape first meets the triangle's plane, and last the three edges. *dist is only ever lowered.
void ShapeTest(const MathVec3& p0, const MathVec3& p1, const MathVec3& p2, CastShape shape,
               float radius, float* dist) {
    const float minDist = Min3(p0.z, p1.z, p2.z);
    // No part of a triangle is nearer than its nearest corner, so this one cannot improve the
    // result.
    if (minDist >= *dist)
        return;
    auto inside = [&](const MathVec3& p) {
        const float reach = shape == CAST_CONE ? radius * p.z : radius;
        return reach * reach >= p.x * p.x + p.y * p.y;
    };
    // Cone and cylinder are convex, so three corners inside mean that the whole triangle is inside
    // and its nearest corner is the contact.
    if (inside(p0) && inside(p1) && inside(p2)) {
        *dist = minDist;
        return;
    }
    MathPlane plane;
    GrPlaneFromPoints(&plane, p0, p1, p2);
    // A triangle seen exactly edge-on has no face to hit and goes straight to the edge tests.
    if (plane.nz != 0) {
        const float s = std::sqrt(plane.nx * plane.nx + plane.ny * plane.ny);
        float t, x = 0, y = 0;
        if (s == 0) {
            // The plane faces the cast squarely. Its unit normal then has nz of 1 or -1, so
            // multiplying by nz equals dividing by it.
            t = -plane.nz * plane.d;
        } else if (shape == CAST_CONE) {
            // t0 is the plane's depth on the axis, a its tilt, and b the cone's radius at the
            // contact. Solving t = t0 + a * b together with b = radius * t gives b. With slope
            // 0.5, t0 = 6 and a = -1, b is 3 / 1.5 = 2 and t is 4, and the cone is indeed 2 wide
            // at depth 4.
            const float t0 = -plane.d / plane.nz;
            const float a = s / plane.nz;
            const float b = t0 * radius / (1 - radius * a);
            t = t0 + a * b;
            x = -plane.nx * b / s;
            y = -plane.ny * b / s;
        } else {
            // The first contact lies on the cylinder's rim, in the direction opposite to the
            // normal's xy part. Its depth follows from putting that point into the plane equation.
            x = -radius * plane.nx / s;
            y = -radius * plane.ny / s;
            t = -(plane.nx * x + plane.ny * y + plane.d) / plane.nz;
        }
        // A triangle cannot be met sooner than its plane, so the edges need no test either.
        if (t >= *dist)
            return;
        if (InTriangle(p0, p1, p2, x, y)) {
            *dist = t;
            ASSERT_TEXT(minDist <= *dist + GR_GEO_TOLERANCE, "minDist <= *dist + TOLERANCE");
            return;
        }
    }
    // The plane was met outside the triangle, so the first contact, if there is one, is on an
    // edge. The directions keep their full length because s from 0 to 1 has to span the edge.
    EdgeTest(p0, Sub(p1, p0), shape, radius, dist);
    EdgeTest(p1, Sub(p2, p1), shape, radius, dist);
    EdgeTest(p2, Sub(p0, p2), shape, radius, dist);
    ASSERT_TEXT(minDist <= *dist + GR_GEO_TOLERANCE, "minDist <= *dist + TOLERANCE");
}

// The cast shared by every entry: matrices holds one matrix, or one per used
// group with perGroup. With collect, every front-facing triangle the shape
// touches goes to collect and *dist is not used.
bool Cast(const CIGrGeosetData& data, const GrMatrix* matrices, bool perGroup,
          const MathVec3& origin, const MathVec3& direction, CastShape shape, float radius,
          float* dist, TArray<MathVec3>* collect) {
    // A collecting cast is given no distance, so dist may be null there and must not be read.
    const float limit = collect ? INFINITE_DIST : *dist;
    // Reset before the early return, so a cast that drops the whole geoset reports 0.
    s_trianglesTested = 0;
    const GrMatrix frame = QueryFrame(origin, direction);
    GrowScratch(data.m_vertexCount);
    // Fetched after the growth, which may move the arrays.
    MathVec3* points = ScratchPoints().Ptr();
    uint8_t* codes = ScratchCodes().Ptr();

    uint8_t all = CODE_ALL;
    uint32_t first = 0;
    for (uint32_t group = 0; group < data.m_usedGroupCount; ++group) {
        // The last used group may reach past the used vertices, so its end is cut. Vertices beyond
        // that are not placed and their scratch entries are left from earlier casts, so the
        // indices must stay below the used count.
        uint32_t end = first + data.m_groupVertexCount[group];
        if (end > data.m_usedVertexCount)
            end = data.m_usedVertexCount;
        // Joins the group's matrix with the query frame, so each vertex is multiplied once.
        GrMatrix placed;
        GrMatrixMultiply(&placed, frame, matrices[perGroup ? group : 0]);
        const uint8_t* vertex = data.m_vertices.Ptr() + (size_t)first * data.m_vertexStride;
        // The shape is chosen once per group, which keeps the branch out of the vertex loop.
        if (shape == CAST_RAY)
            all &= PlaceGroup<CAST_RAY>(placed, vertex, data.m_vertexStride, first, end, radius,
                                        limit, points, codes);
        else if (shape == CAST_CONE)
            all &= PlaceGroup<CAST_CONE>(placed, vertex, data.m_vertexStride, first, end, radius,
                                         limit, points, codes);
        else
            all &= PlaceGroup<CAST_CYLINDER>(placed, vertex, data.m_vertexStride, first, end,
                                             radius, limit, points, codes);
        first += data.m_groupVertexCount[group];
        if (first >= data.m_usedVertexCount)
            break;
    }
    // A surviving bit means that all placed vertices lie beyond the same side. With no vertices
    // the value is still CODE_ALL, so an empty geoset also ends here.
    if (all)
        return false;

    const float start = collect ? 0 : *dist;
    const uint16_t* index = data.m_indices.Ptr();
    // Leftover indices that do not make up a full triangle are ignored.
    const uint32_t triangles = data.m_indices.Count() / 3;
    for (uint32_t tri = 0; tri < triangles; ++tri, index += 3) {
        const uint32_t i0 = index[0], i1 = index[1], i2 = index[2];
        if (codes[i0] & codes[i1] & codes[i2])
            continue;
        const MathVec3& p0 = points[i0];
        const MathVec3& p1 = points[i1];
        const MathVec3& p2 = points[i2];
        // Twice the signed area in xy. The corners (0, 0), (0, 1), (1, 0) give -1 and are kept; in
        // reverse order they give 1 and are dropped. An area of 0, a triangle seen edge-on, is
        // kept.
        if ((p0.y - p1.y) * (p2.x - p1.x) - (p2.y - p1.y) * (p0.x - p1.x) > 0)
            continue;  // facing away
        ++s_trianglesTested;
        // In a nearest cast every hit shortens the range for the triangles after it. A collecting
        // cast starts each triangle from infinity, so an earlier hit cannot hide a later one.
        float nearest = collect ? INFINITE_DIST : *dist;
        if (shape == CAST_RAY)
            RayTest(p0, p1, p2, &nearest);
        else
            ShapeTest(p0, p1, p2, shape, radius, &nearest);
        if (!collect) {
            *dist = nearest;
        } else if (nearest < INFINITE_DIST) {
            // Collected corners are the stored positions, before any matrix, added as three points
            // per triangle. Corners shared by several triangles therefore repeat.
            const uint8_t* vertices = data.m_vertices.Ptr();
            for (uint32_t i : {i0, i1, i2}) {
                MathVec3 p;
                std::memcpy(&p, vertices + (size_t)i * data.m_vertexStride, sizeof(p));
                collect->Add(p);
            }
        }
    }
    // True means that this cast found something nearer than the distance passed in; otherwise
    // *dist is unchanged.
    return !collect && *dist < start;
}

// The reference is borrowed and holds until the geoset's record is replaced.
CIGrGeosetData& DataOf(HGrGeoset geoset) {
    return *IGrGeosetFromHandle(geoset)->m_data;
}

}  // namespace

// ---------------------------------------------------------------------------

CIGrGeoset::CIGrGeoset(CIGrGeosetData* data) : CGrIdObject(DDI_ID_GEOSET), m_data(data) {
    // Takes the geoset's own reference, which the destructor gives back. Records fresh from
    // BuildData or CopyData get their first reference here.
    data->IncRef();
}

CIGrGeoset::~CIGrGeoset() {
    m_data->DecRef();
}

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices,
                         uint32_t indexCount, const uint16_t* indices, uint32_t flags) {
    return GrGeosetCreateGrouped(vertexCount, vertexFvf, vertices, indexCount, indices, 1, nullptr,
                                 0, nullptr, flags);
}

HGrGeoset GrGeosetCreateGrouped(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices,
                                uint32_t indexCount, const uint16_t* indices,
                                uint32_t groupCount, const uint32_t* groupTransformCount,
                                uint32_t transformIndexCount, const uint32_t* transformIndex,
                                uint32_t flags) {
    ASSERT(PropIsInteractive());
    CIGrGeosetData* data = BuildData(vertexCount, vertexFvf, vertices, indexCount, indices,
                                     groupCount, groupTransformCount, transformIndexCount,
                                     transformIndex, flags);
    // Refused already; the record and any buffers it took over are gone.
    if (!data)
        return nullptr;
    // The tables may come from a model file: an index beyond the vertices
    // would make every draw and cast read past them.
    for (uint32_t i = 0; i < data->m_indices.Count(); ++i) {
        if (data->m_indices[i] < vertexCount)
            continue;
        LogMsgA(LOG_DIAGNOSTIC,
                "GrGeosetCreate(): index %u at position %u is beyond the %u vertices; geoset "
                "refused.",
                unsigned(data->m_indices[i]), i, vertexCount);
        // No geoset holds the record yet. Taking one reference and dropping it again releases the
        // record together with any transferred buffers.
        data->IncRef();
        data->DecRef();
        return nullptr;
    }
    return NewHandle(NewGeoset(data));
}

HGrGeoset GrGeosetCreateCopy(HGrGeoset source, uint32_t indexCount, const uint16_t* indices,
                             uint32_t flags) {
    auto* sourcePtr = static_cast<CGrIdObject*>(HandleGetObject(source, GR_GEOMETRY_KEY));
    ASSERT(sourcePtr);
    ASSERT_TEXT(sourcePtr->m_type == DDI_ID_GEOSET, "ptr->m_type == type");
    // The copy keeps the source's vertices, groups and used counts, and only the index list is
    // replaced. The new indices are not checked here, so the caller must keep them within the
    // source's used vertices.
    CIGrGeosetData* data = CopyData(*static_cast<CIGrGeoset*>(sourcePtr)->m_data);
    // TakeOrCopy leaves the array alone for an empty list, so without this the source's indices
    // would remain.
    data->m_indices = TArray<uint16_t>();
    TakeOrCopy(&data->m_indices, indices, indexCount, flags & GR_GEOSET_TRANSFER_INDICES);
    return NewHandle(NewGeoset(data));
}

void GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, const uint16_t* indices,
                        uint32_t usedVertexCount, uint32_t flags) {
    CIGrGeoset* object = IGrGeosetFromHandle(geoset);
    // The change is made on a copy, so whoever still holds a reference to the old record keeps a
    // consistent set of tables.
    CIGrGeosetData* data = CopyData(*object->m_data);
    data->m_indices = TArray<uint16_t>();
    TakeOrCopy(&data->m_indices, indices, indexCount, flags & GR_GEOSET_TRANSFER_INDICES);
    data->m_usedVertexCount = usedVertexCount;
    // Must follow the new vertex count, from which the group count is worked out.
    data->m_usedGroupCount = CountUsedGroups(*data);
    // The record is assigned directly and not through the constructor, so its reference has to be
    // taken by hand. The old record is released after the object points to the new one.
    data->IncRef();
    CIGrGeosetData* old = object->m_data;
    object->m_data = data;
    old->DecRef();
    // The id stays the same while its contents change, so it is marked once the new record is in
    // place.
    IGrIdMark(DDI_ID_GEOSET, object->m_ddiId);
}

void GrGeosetQueryNearest(HGrGeoset geoset, const MathVec3& origin, const MathVec3& direction,
                          float radius, TArray<MathVec3>* points) {
    ASSERT(points);
    // Places every group by the current model matrix. The points are added to whatever the array
    // already holds, and the search has no distance limit.
    Cast(DataOf(geoset), GrTransformGetCurrent(GR_TRANSFORM_MODEL), false, origin, direction,
         radius > 0 ? CAST_CYLINDER : CAST_RAY, radius, nullptr, points);
}

bool GrGeosetIntersect(HGrGeoset geoset, const MathVec3& origin, const MathVec3& direction,
                       float radius, float* dist) {
    ASSERT(dist);
    // The radius is the cone's slope: 0.1 means a width of 1 at distance 10. *dist goes in as the
    // farthest distance of interest and comes out as the contact.
    return Cast(DataOf(geoset), GrTransformGetCurrent(GR_TRANSFORM_MODEL), false, origin,
                direction, radius > 0 ? CAST_CONE : CAST_RAY, radius, dist, nullptr);
}

bool GrGeosetIntersectCylinder(HGrGeoset geoset, const MathVec3& origin,
                               const MathVec3& direction, float radius, float* dist) {
    ASSERT(dist);
    // Here the radius is a plain length, the same at every depth.
    return Cast(DataOf(geoset), GrTransformGetCurrent(GR_TRANSFORM_MODEL), false, origin,
                direction, radius > 0 ? CAST_CYLINDER : CAST_RAY, radius, dist, nullptr);
}

// ---------------------------------------------------------------------------
// Internal

CIGrGeoset* IGrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices,
                            uint32_t indexCount, const uint16_t* indices, uint32_t flags) {
    CIGrGeosetData* data =
        BuildData(vertexCount, vertexFvf, vertices, indexCount, indices, 1, nullptr, 0, nullptr, flags);
    // Callers inside the engine pass their own tables, so a refusal is a fault here and not a null
    // result.
    ASSERT(data);
    CIGrGeoset* geoset = NewGeoset(data);
    // The caller receives a reference of its own and has to drop it when done.
    geoset->IncRef();
    return geoset;
}

CIGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset) {
    // Geosets share their access key with the other geometry handles.
    auto* ptr = static_cast<CGrIdObject*>(HandleGetObject(geoset, GR_GEOMETRY_KEY));
    ASSERT(ptr);
    ASSERT_TEXT(ptr->m_type == DDI_ID_GEOSET, "ptr->m_type == type");
    return static_cast<CIGrGeoset*>(ptr);
}

const CIGrGeosetData* IGrGeosetFromId(uint32_t id) {
    return static_cast<CIGrGeoset*>(IGrIdDeref(DDI_ID_GEOSET, id))->m_data;
}

// Hands out a pointer into the record without taking a reference, so it must not be kept past a
// change of the indices.
void IGrGeosetGetIndices(uint32_t id, uint32_t* indexCount, const uint16_t** indices,
                         uint32_t* usedVertexCount) {
    const CIGrGeosetData* data = IGrGeosetFromId(id);
    *indexCount = data->m_indices.Count();
    *indices = data->m_indices.Ptr();
    *usedVertexCount = data->m_usedVertexCount;
}

// Reports the full vertex count, which can exceed the used count that goes with the indices.
void IGrGeosetGetVertices(uint32_t id, uint32_t* vertexCount, const void** vertices,
                          uint32_t* vertexFvf) {
    const CIGrGeosetData* data = IGrGeosetFromId(id);
    *vertexCount = data->m_vertexCount;
    *vertices = data->m_vertices.Ptr();
    *vertexFvf = data->m_vertexFvf;
}

uint32_t IGrGeosetGetGroupCount(const CIGrGeoset* geoset) {
    return geoset->m_data->m_usedGroupCount;
}

uint32_t IGrGeosetGetId(const CIGrGeoset* geoset) {
    return geoset->m_ddiId;
}

uint32_t IGrGeosetGetIndexCount(const CIGrGeoset* geoset) {
    return geoset->m_data->m_indices.Count();
}

uint32_t IGrGeosetGetTransformCount(const CIGrGeoset* geoset) {
    return geoset->m_data->m_transformCount;
}

// The used count, as last set with the indices, and not the number of vertices stored.
uint32_t IGrGeosetGetVertexCount(const CIGrGeoset* geoset) {
    return geoset->m_data->m_usedVertexCount;
}

void IGrGeosetGetTransformLists(const CIGrGeoset* geoset,
                                const TArray<uint32_t>** groupTransformCount,
                                const TArray<uint32_t>** transformIndex) {
    *groupTransformCount = &geoset->m_data->m_groupTransformCount;
    *transformIndex = &geoset->m_data->m_transformIndex;
}

// Writes one bound per used group, so bounds needs that many entries. Each covers the group's full
// run of stored positions, without a matrix and without cutting at the used vertex count.
void IGrGeosetCalcGroupBounds(const CIGrGeoset* geoset, GrBound* bounds) {
    const CIGrGeosetData& data = *geoset->m_data;
    uint32_t first = 0;
    for (uint32_t group = 0; group < data.m_usedGroupCount; ++group) {
        const uint32_t count = data.m_groupVertexCount[group];
        GrBoundFromPoints(&bounds[group], count,
                          data.m_vertices.Ptr() + (size_t)first * data.m_vertexStride,
                          data.m_vertexStride);
        first += count;
    }
}

bool IGrGeosetIntersectGroups(const CIGrGeoset* geoset, const GrMatrix* groupMatrices,
                              const MathVec3& origin, const MathVec3& direction, float radius,
                              float* dist) {
    ASSERT(groupMatrices && dist);
    // groupMatrices is indexed by group, so it needs an entry for each used group.
    return Cast(*geoset->m_data, groupMatrices, true, origin, direction,
                radius > 0 ? CAST_CONE : CAST_RAY, radius, dist, nullptr);
}

void IGrGeosetAppendTransformed(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf,
                                uint16_t* destIndices, uint32_t* vertexOffset,
                                uint32_t* indexOffset, const GrMatrix* worldMatrix,
                                const GrMatrix* textureMatrix) {
    const CIGrGeosetData& data = *geoset->m_data;
    // A grouped geoset written to an ungrouped format is transformed even without the flag, so
    // worldMatrix must then be given, with one matrix per group.
    GrFvfConvertAt(destVertices, *vertexOffset, destFvf, data.m_vertices.Ptr(), data.m_vertexFvf,
                   data.m_vertexCount, worldMatrix, worldMatrix != nullptr);
    // Works in place on the vertices just written, so it has to follow the conversion. Only set 0
    // is changed.
    if (GR_FVF_TEXCOORD_COUNT(destFvf) && textureMatrix)
        GrFvfTransformTexCoords(destVertices, *vertexOffset, destFvf, 0, data.m_vertexCount,
                                textureMatrix);
    // Indices are shifted by the vertices already in the buffer: index 3 at offset 100 becomes
    // 103. The sum is stored in 16 bits, so the combined buffer must not hold more than 65536
    // vertices.
    const uint32_t indexCount = data.m_indices.Count();
    for (uint32_t i = 0; i < indexCount; ++i)
        destIndices[*indexOffset + i] = (uint16_t)(data.m_indices[i] + *vertexOffset);
    *vertexOffset += data.m_vertexCount;
    *indexOffset += indexCount;
}

void IGrGeosetSetTexCoordConstant(const CIGrGeoset* geoset, void* buffer, uint32_t bufferFvf,
                                  uint32_t stride, const float value[2], uint32_t set) {
    const CIGrGeosetData& data = *geoset->m_data;
    // The geoset has real coordinates for this set, so the constant must not overwrite them.
    if (GR_FVF_TEXCOORD_COUNT(data.m_vertexFvf) > set)
        return;
    ASSERT_TEXT(set < GR_FVF_TEXCOORD_COUNT(bufferFvf), "texCoord < texCount");
    auto* bytes = static_cast<uint8_t*>(buffer);
    const uint8_t* destTerm = bytes + (size_t)data.m_vertexCount * GrFvfGetVertexSize(bufferFvf);
    // Masking to the low byte leaves the elements before the texture sets, so their size is the
    // offset of set 0, and each set takes 8 bytes. For format 0x305 and set 1 that is 24 + 8 = 32.
    // The end check assumes that stride equals the buffer's vertex size.
    uint8_t* curr = bytes + GrFvfGetVertexSize(bufferFvf & 0xFF) + 8 * set;
    for (uint32_t i = 0; i < data.m_vertexCount; ++i, curr += stride) {
        ASSERT_TEXT(curr < destTerm, "curr < destTerm");
        std::memcpy(curr, value, 8);
    }
}

void IGrGeosetClearTexCoord(const CIGrGeoset* geoset, void* buffer, uint32_t bufferFvf,
                            uint32_t stride, uint32_t set) {
    static const float ZERO[2] = {0, 0};
    IGrGeosetSetTexCoordConstant(geoset, buffer, bufferFvf, stride, ZERO, set);
}

// Counts the triangles of the latest cast that passed both the outcode and the facing checks; the
// next cast resets it.
uint32_t IGrGeosetGetTrianglesTested() {
    return s_trianglesTested;
}

// The scratch arrays do not shrink, so this reflects the largest vertex count cast against so far.
uint32_t IGrGeosetGetScratchSize() {
    return ScratchPoints().Count();
}
