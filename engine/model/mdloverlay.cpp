// Debug overlays of models: collision hulls, collision meshes and path
// walls, flat paths, bounding cylinders, the light column and sound
// markers, as a second graphics model drawn with the model.
#include "engine/model/mdloverlay.h"

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlmtl.h"

#include <cmath>
#include <cstring>

namespace {

// Half the side of the square each hull face starts from. A hull left open on one side shows faces
// reaching this far from the plane's point nearest the origin.
constexpr float HULL_EXTENT = 1e5f;
// Points nearer to a plane than this count as lying on it: clipping keeps them and starts no
// crossing there.
constexpr float CLIP_EPSILON = 1e-8f;
constexpr uint8_t PATH_POINT = 0x1;
constexpr uint8_t PATH_END = 0x2;  // MODEL_FLAG_COLLISION_END
constexpr uint32_t OVERLAY_SEGMENTS = 30;

MathVec3 Cross(const MathVec3& a, const MathVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const MathVec3& a, const MathVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A zero vector comes back unchanged instead of dividing by zero, so a vertical path segment ends
// up with a strip of zero width in ModelPathFlat.
MathVec3 Normalize(const MathVec3& a) {
    const float len = std::sqrt(Dot(a, a));
    return len > 0 ? MathVec3{a.x / len, a.y / len, a.z / len} : a;
}
MathVec3 OverlayVecAdd(const MathVec3& a, const MathVec3& b, float s) {
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}

// Signed distance for a unit normal, positive on the side the normal points to.
float Side(const ModelCollisionPlane& plane, const MathVec3& p) {
    return plane.nx * p.x + plane.ny * p.y + plane.nz * p.z + plane.d;
}

// NaN fails both comparisons and so counts as on the plane.
int Classify(float s) {
    return s > CLIP_EPSILON ? 1 : s < -CLIP_EPSILON ? -1 : 0;
}

// Takes any number of corners as offsets from first; the hull fan passes three at a time. Callers
// check the vertex count against 0xFFFF beforehand, so that the sum fits 16 bits.
void Quad(std::vector<uint16_t>* indices, uint16_t first, std::initializer_list<uint16_t> corners) {
    for (uint16_t c : corners)
        indices->push_back((uint16_t)(first + c));
}

// Record byte 0: the flags; byte 2: narrow.
uint8_t RecordFlags(const ModelCollisionPoint& r) {
    uint8_t bytes[4];
    std::memcpy(bytes, &r, 4);
    return bytes[0];
}
bool RecordNarrow(const ModelCollisionPoint& r) {
    uint8_t bytes[4];
    std::memcpy(bytes, &r, 4);
    return bytes[2] != 0;
}

// Walks the paths: calls segment(p, q, narrow) for each segment and
// point(p) for each point record. A record that would start a segment past
// the end, or that ends a path by itself, starts none.
template <class Segment, class Point>
void WalkPaths(const TArray<ModelCollisionPoint>& records, Segment segment, Point point) {
    // Records A, B, C (end), D, E (end) give the segments A-B, B-C and D-E.
    const uint32_t count = records.Count();
    for (uint32_t i = 0; i < count;) {
        const ModelCollisionPoint& curr = records[i];
        const uint8_t flags = RecordFlags(curr);
        if (flags & PATH_POINT) {
            point(curr);
            ++i;
            continue;
        }
        // The bounds test has to come before records[i + 1] is read. An end record met here has no
        // segment leading to it, so it is passed over alone.
        if (i + 1 >= count || (flags & PATH_END)) {
            ++i;
            continue;
        }
        const ModelCollisionPoint& next = records[i + 1];
        segment(curr, next, RecordNarrow(curr));
        // After an end record the walk jumps past it, or the next segment would join this path's
        // end to the start of the following one. Otherwise the end of this segment becomes the
        // start of the next.
        i += (RecordFlags(next) & PATH_END) ? 2 : 1;
    }
}

// Gives null for an empty mesh, which OverlayParts::Add drops, so a path kind without segments
// adds no part.
HGrGeoset PositionGeoset(const ModelOverlayMesh<MathVec3>& mesh) {
    if (mesh.vertices.empty() || mesh.indices.empty() || mesh.vertices.size() > 0xFFFF)
        return nullptr;
    return GrGeosetCreate((uint32_t)mesh.vertices.size(), GR_FVF_POSITION, mesh.vertices.data(),
                          (uint32_t)mesh.indices.size(), mesh.indices.data(), 0);
}

HGrGeoset HullGeoset(uint32_t planeCount, const ModelCollisionPlane* planes) {
    ModelOverlayMesh<ModelHullVertex> mesh;
    ModelHullMesh(planeCount, planes, &mesh);
    if (mesh.indices.empty() || mesh.vertices.size() > 0xFFFF)
        return nullptr;
    // The format has to match the layout of ModelHullVertex: position, normal, one pair of texture
    // coordinates.
    return GrGeosetCreate((uint32_t)mesh.vertices.size(), GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0,
                          mesh.vertices.data(), (uint32_t)mesh.indices.size(), mesh.indices.data(), 0);
}

// Gathers the parts of one overlay in three parallel arrays, one entry per part, in the form
// GrModelCreate takes them. It owns the geosets; materials are borrowed unless they are also
// listed in owned.
struct OverlayParts {
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;
    std::vector<GrColor> colors;
    // Takes over the reference to g but not the one to m. A null geoset adds to none of the
    // arrays, which keeps them the same length, so builders can pass their result on untested.
    void Add(HGrGeoset g, HGrMaterial m, uint32_t color) {
        if (!g)
            return;
        geosets.push_back(g);
        materials.push_back(m);
        colors.push_back({color});
    }
    // Runs on each way out of ModelInstanceBuildOverlay, also when there was nothing to draw or
    // the model could not be created.
    ~OverlayParts() {
        for (HGrGeoset g : geosets)
            HandleClose(g);
        for (HGrMaterial m : owned)
            HandleClose(m);
    }
    std::vector<HGrMaterial> owned;  // made for this overlay; the model keeps its own references
};

constexpr uint32_t NO_COLOR = 0xFFFFFFFF;
// Colours are alpha, red, green, blue from the top byte down; alpha 0x60 is 96 of 255, about 38
// percent.
constexpr uint32_t TRANSLUCENT_BLUE = 0x600000FF;
constexpr uint32_t TRANSLUCENT_RED = 0x60FF0000;
constexpr uint32_t TRANSLUCENT_GREEN = 0x6000FF00;

// Null without a skeleton or without its name. Otherwise the caller has to close the file.
HFile OpenSkeletonCollision(const ModelInstance* inst) {
    if (!inst->m_skel || inst->m_skel->m_name.empty())
        return nullptr;
    return ModelOpenCollision(inst->m_skel->m_name.c_str(), nullptr);
}

// The planes of the hulls lie one after another in a single array, and counts gives the length of
// each run. With counts 6 and 4, hull 0 takes planes 0 to 5 and hull 1 starts at plane 6.
void AddHulls(const ModelInstance* inst, OverlayParts* parts) {
    HFile file = OpenSkeletonCollision(inst);
    if (!file)
        return;
    TArray<uint32_t> flags, counts;
    TArray<ModelCollisionPlane> planes;
    ModelReadCollisionPlanes(file, &flags, &counts, &planes);
    HandleClose(file);
    uint32_t first = 0;
    for (uint32_t i = 0; i < flags.Count(); ++i) {
        parts->Add(HullGeoset(counts[i], planes.Ptr() + first), ModelMtlGetFlat(), ModelHullColor(flags[i]));
        // Advances even when the hull gave no geoset, or the later hulls would read the wrong
        // planes.
        first += counts[i];
    }
}

// Without a file the records stay as they were passed, empty for the callers here, and the path
// builders then make no vertices.
void ReadPaths(const ModelInstance* inst, TArray<ModelCollisionPoint>* records) {
    HFile file = OpenSkeletonCollision(inst);
    if (!file)
        return;
    ModelReadCollision(file, nullptr, nullptr, records, nullptr);
    HandleClose(file);
}

void AddMeshesAndWalls(const ModelInstance* inst, OverlayParts* parts) {
    // The geometry keeps its own collision geosets. Each part gets a duplicate handle, because
    // OverlayParts closes what it is given.
    if (inst->m_geom)
        for (HGrGeoset g : inst->m_geom->m_collision)
            if (g)
                parts->Add(HandleDuplicate(g), ModelMtlGetFlat(), TRANSLUCENT_BLUE);
    TArray<ModelCollisionPoint> records;
    ReadPaths(inst, &records);
    ModelOverlayMesh<MathVec3> walls[2];
    ModelPathWalls(records, walls);
    parts->Add(PositionGeoset(walls[0]), ModelMtlGetFlat(), TRANSLUCENT_RED);
    parts->Add(PositionGeoset(walls[1]), ModelMtlGetFlat(), TRANSLUCENT_GREEN);
}

// Callers give the lower z as z0.
HGrGeoset Cylinder(float x, float y, float radius, float z0, float z1) {
    const float centre[2] = {x, y};
    return GrBuildSphere(centre, radius, z0, z1, OVERLAY_SEGMENTS);
}

}  // namespace

// Cuts a convex polygon by one plane in place and keeps the side where Side is positive, together
// with points on the plane. Corner order is kept, so the winding survives repeated cuts.
void ModelClipPolygon(std::vector<MathVec3>* polygon, const ModelCollisionPlane& plane) {
    const size_t n = polygon->size();
    std::vector<float> s(n);
    std::vector<int> c(n);
    bool front = false, back = false;
    for (size_t i = 0; i < n; ++i) {
        s[i] = Side(plane, (*polygon)[i]);
        c[i] = Classify(s[i]);
        front |= c[i] > 0;
        back |= c[i] < 0;
    }
    // Nothing lies behind: the polygon stays whole, also when it lies entirely in the plane.
    if (!back)
        return;
    // A polygon that merely touches the plane with a corner or an edge and is otherwise behind it
    // vanishes, rather than leaving a sliver without area.
    if (!front) {
        polygon->clear();
        return;
    }
    std::vector<MathVec3> out;
    for (size_t i = 0; i < n; ++i) {
        const MathVec3& p = (*polygon)[i];
        if (c[i] >= 0)
            out.push_back(p);
        const size_t j = (i + 1) % n;
        // A crossing is added only between corners strictly on opposite sides. A corner on the
        // plane was already kept above and would otherwise appear twice.
        if (c[i] != 0 && c[j] != 0 && c[j] != c[i]) {
            const MathVec3& q = (*polygon)[j];
            // With distances 3 and -1, t is 3 / 4, three quarters of the way from p to q. The
            // signs differ here, so the divisor cannot be zero.
            const float t = s[i] / (s[i] - s[j]);
            out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t});
        }
    }
    polygon->swap(out);
}

// Picks a helper axis well away from the normal, so that the cross product in ModelHullMesh does
// not shrink to nothing. The z axis serves until the normal lies nearly along it, then x takes
// over.
MathVec3 ModelHullAxis(const MathVec3& normal) {
    return std::fabs(-normal.z) > 0.95f ? MathVec3{1, 0, 0} : MathVec3{0, 0, -1};
}

// Lays a huge square on each plane and clips it by all the other planes; what remains is that
// plane's face of the hull. Normals point outwards. The work grows with the square of the plane
// count. Faces are appended, and each has its own vertices because the normals differ from face to
// face.
void ModelHullMesh(uint32_t planeCount, const ModelCollisionPlane* planes, ModelOverlayMesh<ModelHullVertex>* mesh) {
    for (uint32_t i = 0; i < planeCount; ++i) {
        const ModelCollisionPlane& plane = planes[i];
        const MathVec3 n = {plane.nx, plane.ny, plane.nz};
        // Such a plane has no position to put a face on, yet it still takes part in clipping the
        // others: a distance of minus infinity leaves them whole.
        if (!std::isfinite(plane.d))
            continue;
        // u, v and n form a right-handed frame, so the corners listed below run counter-clockwise
        // around n. Swapping the arguments of a cross product would turn the faces over.
        const MathVec3 u = Normalize(Cross(ModelHullAxis(n), n));
        const MathVec3 v = Normalize(Cross(n, u));
        // The point of the plane nearest the origin: normal (0, 0, 1) with d = -4 gives (0, 0, 4).
        const MathVec3 p0 = {-plane.d * n.x, -plane.d * n.y, -plane.d * n.z};
        const float tdist = Dot(n, p0) + plane.d;
        // tdist works out as d * (1 - |n|²). Normal (0, 0, 2) with d = -4 gives p0 = (0, 0, 8) and
        // tdist 12, so it is skipped. The negated comparison also drops NaN.
        if (!(std::fabs(tdist) < 1e-2f))
            continue;  // not a unit normal: no face
        const MathVec3 uv = OverlayVecAdd(u, v, -1), vu = OverlayVecAdd(v, u, -1), sum = OverlayVecAdd(u, v, 1);
        std::vector<MathVec3> polygon = {OverlayVecAdd(p0, uv, HULL_EXTENT), OverlayVecAdd(p0, sum, HULL_EXTENT),
                                         OverlayVecAdd(p0, vu, HULL_EXTENT), OverlayVecAdd(p0, sum, -HULL_EXTENT)};
        for (uint32_t j = 0; j < planeCount && !polygon.empty(); ++j) {
            if (j == i)
                continue;
            const ModelCollisionPlane& o = planes[j];
            // The plane is negated because ModelClipPolygon keeps the positive side, while the
            // inside of the hull is the negative side of its planes.
            ModelClipPolygon(&polygon, {-o.nx, -o.ny, -o.nz, -o.d});
        }
        const size_t first = mesh->vertices.size();
        // Indices are 16 bits wide. The faces made so far are kept and the rest are left out.
        if (first + polygon.size() > 0xFFFF)
            break;
        for (const MathVec3& p : polygon)
            mesh->vertices.push_back({p, n, 0, 0});
        // A fan around the first corner: four corners give 0 1 2 and 0 2 3. A polygon that was
        // clipped away gives no triangle.
        for (size_t k = 2; k < polygon.size(); ++k)
            Quad(&mesh->indices, (uint16_t)first, {0, (uint16_t)(k - 1), (uint16_t)k});
    }
}

// The order of the tests decides when several bits are set: 0x1 wins over 0x2, and both win over
// 0x4 and 0x8. Without flags the hull is opaque black; with other bits alone, such as 0x10, it is
// translucent black.
uint32_t ModelHullColor(uint32_t flags) {
    uint32_t color = 0xFF000000;
    if (flags)
        color = 0x60000000;
    if (flags & 0x1)
        return 0x6000FF00;
    if (flags & 0x2)
        return 0x600000FF;
    // An exact match that has to precede the single-bit tests: 0xC gets its own colour, while 0x1C
    // fails here and takes that of 0x4.
    if (flags == 0xC)
        return 0x60CF6060;
    if (flags & 0x4)
        return 0x60FFFF00;
    if (flags & 0x8)
        return 0x6000FFFF;
    return color;
}

// Stands one upright quad on each segment, wide paths in walls[0] and narrow ones in walls[1]. For
// a record at z = 10 the wide wall spans -90 to 110 and the narrow one -15 to 10.
void ModelPathWalls(const TArray<ModelCollisionPoint>& records, ModelOverlayMesh<MathVec3> walls[2]) {
    WalkPaths(
        records,
        [&](const ModelCollisionPoint& p, const ModelCollisionPoint& q, bool narrow) {
            ModelOverlayMesh<MathVec3>& m = walls[narrow ? 1 : 0];
            const float down = narrow ? 25.0f : 100.0f, up = narrow ? 0.0f : 100.0f;
            const uint16_t first = (uint16_t)m.vertices.size();
            // A segment that no longer fits 16-bit indices is skipped; the walk goes on, and the
            // other mesh can still grow.
            if (m.vertices.size() + 4 > 0xFFFF)
                return;
            m.vertices.push_back({p.x, p.y, p.z - down});
            m.vertices.push_back({p.x, p.y, p.z + up});
            m.vertices.push_back({q.x, q.y, q.z + up});
            m.vertices.push_back({q.x, q.y, q.z - down});
            Quad(&m.indices, first, {0, 1, 2, 0, 2, 3});
        },
        [](const ModelCollisionPoint&) {});
}

// Lays a flat strip along each segment, wide in flat[0] and narrow in flat[1], and a 40 by 40
// square on each point record in flat[2].
void ModelPathFlat(const TArray<ModelCollisionPoint>& records, ModelOverlayMesh<MathVec3> flat[3]) {
    WalkPaths(
        records,
        [&](const ModelCollisionPoint& p, const ModelCollisionPoint& q, bool narrow) {
            ModelOverlayMesh<MathVec3>& m = flat[narrow ? 1 : 0];
            if (m.vertices.size() + 4 > 0xFFFF)
                return;
            // The height difference is left out, so a strip on a slope keeps its full width in
            // plan.
            const MathVec3 dir = Normalize({q.x - p.x, q.y - p.y, 0});
            const float w = narrow ? 5.0f : 10.0f;
            // The direction turned by 90 degrees, with half the strip's width as its length. A
            // wide segment along +x gives s = (0, 10), a strip 20 across.
            const MathVec3 s = {-dir.y * w, dir.x * w, 0};
            const uint16_t first = (uint16_t)m.vertices.size();
            m.vertices.push_back({p.x - s.x, p.y - s.y, p.z});
            m.vertices.push_back({p.x + s.x, p.y + s.y, p.z});
            m.vertices.push_back({q.x - s.x, q.y - s.y, q.z});
            m.vertices.push_back({q.x + s.x, q.y + s.y, q.z});
            // The corners alternate between the two sides, unlike the walls' corners, which go
            // round. The triangles therefore share the edge 1-2.
            Quad(&m.indices, first, {0, 1, 2, 1, 2, 3});
        },
        [&](const ModelCollisionPoint& p) {
            ModelOverlayMesh<MathVec3>& m = flat[2];
            if (m.vertices.size() + 4 > 0xFFFF)
                return;
            const uint16_t first = (uint16_t)m.vertices.size();
            m.vertices.push_back({p.x - 20, p.y - 20, p.z});
            m.vertices.push_back({p.x + 20, p.y - 20, p.z});
            m.vertices.push_back({p.x + 20, p.y + 20, p.z});
            m.vertices.push_back({p.x - 20, p.y + 20, p.z});
            Quad(&m.indices, first, {0, 1, 2, 0, 2, 3});
        });
}

// Turns a top and bottom into two heights, with the ground at 0 as one of them unless the bounds
// float above it. Top 80 and bottom -10 give 80 and 0; 80 and 20 stay as they are; a top of -5
// gives 0 and -5, whatever the bottom is.
void ModelBoundsHeights(float top, float bottom, float* h1, float* h2) {
    if (top < 0) {
        *h1 = 0;
        *h2 = top;
    } else if (bottom <= 0) {
        *h1 = top;
        *h2 = 0;
    } else {
        *h1 = top;
        *h2 = bottom;
    }
}

// Zero selects the default radius; other values pass through unchanged.
float ModelMarkerRadius(float value) {
    return value == 0 ? 1080.0f : value;
}

namespace {

// Types 5 and 6: the geometry's geosets, each one with positions replaced by
// what the builder makes of it, then the instance's clouds, cloths,
// lightnings and streaks with their own materials, so that the overlay's
// components follow the model's one for one.
void AddGeosetOverlays(ModelInstance* inst, uint32_t type, OverlayParts* parts) {
    const ModelGeometry* geom = inst->m_geom;
    // m_grGeosets holds three entries per geoset, of which the first is used below. This test
    // keeps i * 3 in range.
    if (!geom || geom->m_grGeosets.size() < geom->m_geosets.size() * 3)
        return;
    HGrMaterial lines = nullptr;
    if (type == 5) {
        const GrColor white = {0xFFFFFFFF};
        HGrTexture tex = GrBuildTextureColor(&white);
        const uint32_t op = 0, flags = 0x400000;
        lines = GrMaterialCreate(1, &tex, &op, &flags, nullptr, nullptr, 0, 0);
        // Closed before the material is tested, so the texture is released on both paths.
        HandleClose(tex);
        if (!lines)
            return;
        // One material serves the lines of each geoset. Listing it as owned lets OverlayParts
        // close it once the graphics model has been made.
        parts->owned.push_back(lines);
    }
    for (size_t i = 0; i < geom->m_geosets.size(); ++i) {
        const ModelGeoset& g = geom->m_geosets[i];
        HGrGeoset own = geom->m_grGeosets[i * 3];
        // The instance's own choice of material goes before the geoset's. An index outside m_mtls
        // gives null.
        const uint32_t component = i < inst->m_componentMtls.size() ? inst->m_componentMtls[i] : g.material;
        HGrMaterial material = component < inst->m_mtls.size() ? inst->m_mtls[component] : nullptr;
        if (g.mdlFvf & MDL_FVF_POSITION) {
            HGrGeoset built = type == 5 ? ModelBuildNormalLines(g) : ModelBuildBoneColors(g);
            // When the builder gives nothing, for instance because there are too many lines for
            // 16-bit indices, the geoset is drawn as in the model itself.
            if (built) {
                parts->Add(built, type == 5 ? lines : ModelMtlGetError(), NO_COLOR);
                continue;
            }
        }
        if (own && material)
            parts->Add(HandleDuplicate(own), material, NO_COLOR);
    }
    const size_t geosets = geom->m_geosets.size();
    for (size_t k = 0; k < inst->m_effectComponents.size(); ++k) {
        // The effects' entries in m_componentMtls follow those of the geosets: with 3 geosets,
        // effect 0 uses entry 3.
        const size_t component = geosets + k;
        const uint32_t index = component < inst->m_componentMtls.size() ? inst->m_componentMtls[component] : UINT32_MAX;
        HGrMaterial material = index < inst->m_mtls.size() ? inst->m_mtls[index] : nullptr;
        if (inst->m_effectComponents[k] && material)
            parts->Add(HandleDuplicate(inst->m_effectComponents[k]), material, NO_COLOR);
    }
}

}  // namespace

// Makes one line of 4 units per direction at each vertex. Both ends are full copies of the source
// vertex in its own format, so the geoset's groups and matrices still apply to them. 100 vertices
// with normal, tangent and bitangent give 300 lines, 600 vertices and 900 indices.
ModelOverlayLines ModelNormalLineVertices(const ModelGeoset& g) {
    ModelOverlayLines out;
    const uint32_t fvf = g.grFvf, stride = g.stride;
    if (!(fvf & GR_FVF_POSITION) || stride < 12 || g.vertices.size() < (size_t)g.vertexCount * stride)
        return out;
    // Vertex components are stored in the order of their format bits, so the size of a format made
    // of the lower bits alone is the offset of this one.
    const auto offset = [fvf](uint32_t bit) { return GrFvfGetVertexSize(fvf & (bit - 1)); };
    std::vector<uint32_t> directions;
    if (fvf & GR_FVF_NORMAL)
        directions.push_back(offset(GR_FVF_NORMAL));
    else
        directions.push_back(UINT32_MAX);  // along (0, 0, -1)
    if (fvf & GR_FVF_TANGENT)
        directions.push_back(offset(GR_FVF_TANGENT));
    if (fvf & GR_FVF_BITANGENT)
        directions.push_back(offset(GR_FVF_BITANGENT));
    const size_t lines = (size_t)g.vertexCount * directions.size();
    if (lines * 2 > 0xFFFF)
        return out;  // beyond 16-bit indices: no lines
    out.stride = stride;
    out.vertices.resize(lines * 2 * stride);
    out.indices.reserve(lines * 3);
    size_t at = 0;
    for (uint32_t v = 0; v < g.vertexCount; ++v) {
        const uint8_t* src = &g.vertices[(size_t)v * stride];
        for (uint32_t dir : directions) {
            MathVec3 d = {0, 0, -1};
            // A direction that would reach past the vertex keeps the default (0, 0, -1).
            if (dir != UINT32_MAX && dir + 12 <= stride)
                std::memcpy(&d, src + dir, 12);
            uint8_t* a = &out.vertices[at * stride];
            std::memcpy(a, src, stride);
            std::memcpy(a + stride, src, stride);
            MathVec3 p;
            std::memcpy(&p, src, 12);
            p = {p.x + 4 * d.x, p.y + 4 * d.y, p.z + 4 * d.z};
            // Overwrites the position alone, after the whole vertex was copied; the end point
            // keeps the group of its start and moves with the same bones.
            std::memcpy(a + stride, &p, 12);
            out.indices.push_back((uint16_t)at);
            out.indices.push_back((uint16_t)(at + 1));
            // Repeating the last index makes a triangle without area, which a filled draw would
            // not show.
            out.indices.push_back((uint16_t)(at + 1));
            at += 2;
        }
    }
    return out;
}

// One bone gives white, two red, three green and four blue. Two bones shift by 8, giving
// 0x00FF0000, and with full alpha 0xFFFF0000. The colours repeat after four, and a count of 0
// wraps to a shift of 24, blue as well.
uint32_t ModelBoneCountColor(uint32_t boneCount) {
    // The mask keeps the shift below 32, beyond which its result would be undefined.
    const uint32_t shift = (8 * boneCount - 8) & 31;
    const uint32_t color = 0xFF000000u | (0xFF000000u >> shift);
    return color == 0xFF000000u ? 0xFFFFFFFFu : color;
}

HGrGeoset ModelBuildNormalLines(const ModelGeoset& g) {
    const ModelOverlayLines lines = ModelNormalLineVertices(g);
    // This return also guards the division below, as the stride is set only once there are lines
    // to make.
    if (lines.indices.empty())
        return nullptr;
    const uint32_t groupCount = (uint32_t)g.groups.size();
    return GrGeosetCreateGrouped((uint32_t)(lines.vertices.size() / lines.stride), g.grFvf, lines.vertices.data(),
                                 (uint32_t)lines.indices.size(), lines.indices.data(), groupCount,
                                 groupCount ? g.groups.data() : nullptr, (uint32_t)g.matrixIndices.size(),
                                 g.matrixIndices.empty() ? nullptr : g.matrixIndices.data(), 0);
}

// Gives one output vertex per source vertex in the same order, so that the geoset's index list
// fits unchanged.
std::vector<ModelBoneColorVertex> ModelBoneColorVertices(const ModelGeoset& g) {
    std::vector<ModelBoneColorVertex> out;
    const uint32_t fvf = g.grFvf, stride = g.stride;
    if (!(fvf & GR_FVF_POSITION) || stride < 12 || g.vertices.size() < (size_t)g.vertexCount * stride)
        return out;
    const uint32_t groupAt = GrFvfGetVertexSize(fvf & (GR_FVF_GROUP - 1));
    out.resize(g.vertexCount);
    for (uint32_t v = 0; v < g.vertexCount; ++v) {
        const uint8_t* src = &g.vertices[(size_t)v * stride];
        ModelBoneColorVertex& o = out[v];
        std::memcpy(&o.position, src, 12);
        o.group = 0;
        if ((fvf & GR_FVF_GROUP) && groupAt + 4 <= stride)
            std::memcpy(&o.group, src + groupAt, 4);
        // A geoset without groups counts as one bone per vertex, hence white. A group index
        // outside an existing list counts as 0.
        const uint32_t bones = o.group < g.groups.size() ? g.groups[o.group] : (g.groups.empty() ? 1 : 0);
        o.color = ModelBoneCountColor(bones);
    }
    return out;
}

// Pairs the coloured vertices with the indices of detail level 0. The groups and matrices are
// passed on, so the overlay is posed like the geoset.
HGrGeoset ModelBuildBoneColors(const ModelGeoset& g) {
    const std::vector<ModelBoneColorVertex> vertices = ModelBoneColorVertices(g);
    uint32_t count = 0;
    const uint16_t* indices = g.Lod(0, &count);
    if (vertices.empty() || !count)
        return nullptr;
    const uint32_t groupCount = (uint32_t)g.groups.size();
    return GrGeosetCreateGrouped((uint32_t)vertices.size(), GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE,
                                 vertices.data(), count, indices, groupCount, groupCount ? g.groups.data() : nullptr,
                                 (uint32_t)g.matrixIndices.size(),
                                 g.matrixIndices.empty() ? nullptr : g.matrixIndices.data(), 0);
}

// Collects the parts for the type and makes one graphics model of them. Any earlier overlay has to
// be closed and cleared first, as ModelInstanceRebuildOverlay does. With no parts, the instance is
// left unchanged.
void ModelInstanceBuildOverlay(ModelInstance* inst, uint32_t type) {
    ASSERT_TEXT(!inst->m_grEffectModel, "!m_grEffectModel");
    OverlayParts parts;
    switch (type) {
    case 1:
        AddHulls(inst, &parts);
        break;
    case 2:
    case 3:
        AddMeshesAndWalls(inst, &parts);
        if (type == 3)
            AddHulls(inst, &parts);
        break;
    case 4: {
        TArray<ModelCollisionPoint> records;
        ReadPaths(inst, &records);
        ModelOverlayMesh<MathVec3> flat[3];
        ModelPathFlat(records, flat);
        parts.Add(PositionGeoset(flat[0]), ModelMtlGetFlat(), TRANSLUCENT_RED);
        parts.Add(PositionGeoset(flat[1]), ModelMtlGetFlat(), TRANSLUCENT_GREEN);
        parts.Add(PositionGeoset(flat[2]), ModelMtlGetWhite(), NO_COLOR);
        break;
    }
    case 5:
    case 6:
        AddGeosetOverlays(inst, type, &parts);
        break;
    case 7:
    case 8:
        if (inst->m_skel) {
            const ModelCylinder& c = inst->m_skel->m_cylinders[type - 7];
            float h1, h2;
            ModelBoundsHeights(c.top, c.bottom, &h1, &h2);
            // The heights are negated because the cylinder extends towards negative z: heights 80
            // and 0 give z from -80 to 0.
            parts.Add(Cylinder(0, 0, c.radius, -h1, -h2), ModelMtlGetFlat(), 0x80808080);
        }
        break;
    case 9:
        if (inst->m_geom && inst->m_geom->m_lightCount)
            parts.Add(Cylinder(0, 0, 100, -5000, 5000), ModelMtlGetFlat(), 0xA8FFFF00);
        break;
    case 10:
        if (inst->m_skel) {
            const ModelSkeleton* skel = inst->m_skel;
            // The shorter of the two lists sets the count, and an incomplete record at the end is
            // ignored.
            const size_t events = std::min(skel->m_soundEventSeq.size(), skel->m_soundEvents.size() / 18);
            for (size_t e = 0; e < events; ++e) {
                const uint8_t* rec = &skel->m_soundEvents[e * 18];
                float value;
                int16_t xyz[3];
                // Records are 18 bytes long, so their fields may be unaligned and are copied out:
                // a float at byte 8 and three 16-bit coordinates at byte 12.
                std::memcpy(&value, rec + 8, 4);
                std::memcpy(xyz, rec + 12, 6);
                const float x = xyz[0], y = xyz[1], z = xyz[2];
                const float lo[3] = {x - 5, y - 5, z - 5}, hi[3] = {x + 5, y + 5, z + 5};
                parts.Add(GrBuildBox(lo, hi), ModelMtlGetFlat(), 0xA80000FF);
                // An infinite or NaN radius cannot be drawn, so such an event shows its box alone.
                if (std::isfinite(value))
                    parts.Add(Cylinder(x, y, ModelMarkerRadius(value), z - 50, z), ModelMtlGetFlat(), 0x7F00FF00);
            }
        }
        break;
    default:
        break;
    }
    if (parts.geosets.empty())
        return;
    ASSERT_TEXT(parts.geosets.size() == parts.materials.size(), "geosets.Count()==materials.Count()");
    ASSERT_TEXT(parts.geosets.size() == parts.colors.size(), "geosets.Count()==colors.Count()");
    inst->m_grEffectModel = GrModelCreate((uint32_t)parts.geosets.size(), parts.geosets.data(),
                                          parts.materials.data(), nullptr, parts.colors.data());
    if (!inst->m_grEffectModel)
        return;
    inst->m_flags |= MODEL_FLAG_DIRTY;
    // Marks the overlays whose parts are taken from the model's own components;
    // ModelInstanceRebuildOverlay clears the flag again.
    if (type == 5 || type == 6)
        inst->m_flags |= MODEL_FLAG_OVERLAY_MIRRORS;
    const uint32_t fileId = inst->m_skel ? ExtractArchiveFileId(inst->m_skel->m_name.c_str(), nullptr) : 0;
    GrModelSetSortKey(inst->m_grEffectModel, fileId | 0xD0000000u);
}

void ModelInstanceRebuildOverlay(ModelInstance* inst) {
    if (!inst->m_overlayType)
        return;
    // The old model has to be closed and its pointer cleared before building, which asserts that
    // there is none. The flag goes with it, since the new type may not set it.
    HandleCloseSafe(inst->m_grEffectModel);
    inst->m_grEffectModel = nullptr;
    inst->m_flags &= ~MODEL_FLAG_OVERLAY_MIRRORS;
    // For an instance not yet loaded, or a type above 10, the old overlay is gone and none
    // replaces it.
    if (inst->m_overlayType <= 10 && (inst->m_flags & MODEL_FLAG_LOADED))
        ModelInstanceBuildOverlay(inst, inst->m_overlayType);
}
