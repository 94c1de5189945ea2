// The cloths of a model instance: one graphics cloth per bloated cloth
// record of the geometry (capes, banners), placed among the components after
// the particle clouds, stepped every draw in gravity and the wind, switched
// to the reduced level with the model's detail level, and closed with the
// model.
//
// Cloth records come from model files (outside input) and the graphics
// layer treats values it cannot use as faults of its caller, so each record
// is read whole and checked first: one that does not fit is left out of the
// model (its instance builds the rest). The arrays are copied out of the
// record: its fields are packed and need not be aligned.
//
// The record layout and its reader: engine/model/mdlcloth.h.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "engine/model/mdlcloth.h"
#include "engine/model/mdlinst.h"

namespace {

constexpr uint32_t MAX_GROUP_TRANSFORMS = 4;  // matrices blended per vertex group
constexpr uint32_t MAX_BONES = 256;           // as for the geosets' matrices
constexpr uint32_t CAPS_METRIC = 19, CAPS_NORMALS = 0x100;
// Positions and lengths beyond this would overflow the simulation's squares.
constexpr float MAX_COORDINATE = 1.0e6f;

template <class T>
T MdlinstclothRead(const uint8_t* p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void Copy(const uint8_t* p, size_t count, std::vector<T>* out) {
    out->resize(count);
    if (count)
        memcpy(out->data(), p, count * sizeof(T));
}

bool AllFinite(const std::vector<float>& values) {
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

struct ClothShape {
    uint32_t bone, kind;
    MathVec3 center, axis;
    float radius;
};

// One record read out of the cloth block.
struct ClothRecord {
    uint32_t size = 0;
    uint32_t groups = 0, transforms = 0, material = 0, flags = 0, rigidness = 0, texSets = 0;
    float mass = 0;
    uint32_t vertexCount = 0, lockCount = 0, lod1Vertices = 0;
    std::vector<uint32_t> groupCounts, transformList, vertexGroups;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    std::vector<ClothShape> shapes;
    std::vector<float> softLocks;
    std::vector<uint16_t> pairs0, pairs1;  // two vertices per constraint
    std::vector<float> rest0, rest1;
    std::vector<uint16_t> lod1Indices;
    std::vector<float> weights;            // three per transition vertex
    std::vector<uint16_t> rebuild;         // three per transition vertex

    bool TwoLevels() const { return !(flags & MDL_CLOTH_FLAG_ONE_LEVEL); }
};

// Reads the record at p (avail bytes left); the reason it cannot be read, or
// null.
const char* ReadRecord(const uint8_t* p, size_t avail, ClothRecord* r) {
    MdlClothLayout l;
    switch (MdlClothReadLayout(p, avail, &l)) {
    case MDL_CLOTH_OK:
        break;
    case MDL_CLOTH_CUT_SHORT:
        return "cloth record cut short";
    case MDL_CLOTH_LOCKS:
        return "pCloth->lockCount <= pCloth->vertexCount";
    case MDL_CLOTH_LEVEL1_VERTICES:
        return "lod1VertexCount <= vertexCount";
    }
    r->size = l.size;
    r->groups = l.groups;
    r->transforms = l.transforms;
    r->material = l.material;
    r->flags = l.flags;
    r->mass = l.mass;
    r->rigidness = l.rigidness;
    r->texSets = l.texSets;
    r->vertexCount = l.vertexCount;
    r->lockCount = l.lockCount;
    r->lod1Vertices = l.lod1Vertices;
    Copy(p + l.groupCounts, l.groups, &r->groupCounts);
    Copy(p + l.transformList, l.transforms, &r->transformList);
    Copy(p + l.vertexGroups, l.groupEntries, &r->vertexGroups);
    Copy(p + l.vertices, (size_t)l.FloatsPerVertex() * l.vertexCount, &r->vertices);
    Copy(p + l.indices, l.indexCount, &r->indices);
    const uint8_t* shape = p + l.shapeList;
    r->shapes.resize(l.shapes);
    for (ClothShape& s : r->shapes) {
        float f[7];
        memcpy(f, shape + 8, sizeof f);
        s = {MdlinstclothRead<uint32_t>(shape), MdlinstclothRead<uint32_t>(shape + 4), {f[0], f[1], f[2]}, {f[3], f[4], f[5]}, f[6]};
        shape += MDL_CLOTH_SHAPE_BYTES;
    }
    Copy(p + l.softLockList, l.softLocks, &r->softLocks);
    Copy(p + l.pairs0, 2 * (size_t)l.constraints0, &r->pairs0);
    Copy(p + l.rest0, l.constraints0, &r->rest0);
    Copy(p + l.pairs1, 2 * (size_t)l.constraints1, &r->pairs1);
    Copy(p + l.rest1, l.constraints1, &r->rest1);
    Copy(p + l.lod1IndexList, l.lod1Indices, &r->lod1Indices);
    Copy(p + l.weights, 3 * (size_t)l.transitions, &r->weights);
    Copy(p + l.rebuild, 3 * (size_t)l.transitions, &r->rebuild);
    return nullptr;
}

bool Below(const std::vector<uint16_t>& list, uint32_t limit) {
    for (uint16_t v : list)
        if (v >= limit)
            return false;
    return true;
}

bool Lengths(const std::vector<float>& rest) {
    for (float l : rest)
        if (!(l > 0) || !(l <= MAX_COORDINATE))
            return false;
    return true;
}

// What of a read record the graphics layer would refuse; null when it all
// fits. worldCount: the model transforms the geosets make sure of.
const char* CheckRecord(const ClothRecord& r, uint32_t mtlCount, uint32_t worldCount) {
    if (r.material >= mtlCount)
        return "mtlIndex < mtlCount";
    if (r.rigidness < 1 || r.rigidness > 31)
        return "pCloth->rigidness > 0 && pCloth->rigidness < 32";
    if (!std::isfinite(r.mass) || !(r.mass > 0))
        return "mass > 0";
    if (r.texSets < 1 || r.texSets > 4)
        return "texture coordinate sets 1..4";
    if (!r.vertexCount || r.vertexGroups.empty())
        return "a cloth hangs from a group";
    if ((r.flags & MDL_CLOTH_FLAG_DOUBLE_SIDED) && r.vertexCount > 0x8000)
        return "vertexCount * 2 <= 65536";
    // Groups of one to four bones, the bones in the skeleton's range.
    if (!r.groups)
        return "groupCount";
    uint64_t sum = 0;
    for (uint32_t n : r.groupCounts) {
        if (n < 1 || n > MAX_GROUP_TRANSFORMS)
            return "transformCount <= 4";
        sum += n;
    }
    if (sum != r.transforms)
        return "cloth.transCount";
    uint32_t ownWorld = 0;
    for (uint32_t bone : r.transformList) {
        if (bone >= MAX_BONES)
            return "bone < 256";
        ownWorld = std::max(ownWorld, bone + 1);
    }
    for (uint32_t g : r.vertexGroups)
        if (g >= r.groups)
            return "m_vertGroups[i] < matrixCount";
    std::vector<float> positions;
    const uint32_t floats = 3 + 2 * r.texSets;
    for (uint32_t v = 0; v < r.vertexCount; ++v)
        positions.insert(positions.end(), &r.vertices[(size_t)v * floats], &r.vertices[(size_t)v * floats] + 3);
    for (float p : positions)
        if (!(std::fabs(p) <= MAX_COORDINATE))
            return "vertex position";
    if (r.indices.size() % 3 || !Below(r.indices, r.vertexCount))
        return "index < vertexCount";
    if (!Below(r.pairs0, r.vertexCount) || !Lengths(r.rest0))
        return "curr->index[0] < m_count";
    for (const ClothShape& s : r.shapes) {
        if (s.kind > GR_CLOTH_SHAPE_SPHERE)
            return "No valid case for switch variable 'curr->type'";
        if (s.bone >= std::max(worldCount, ownWorld))
            return "index < m_worldToCombined.Count()";
        if (!std::isfinite(s.center.x) || !std::isfinite(s.center.y) || !std::isfinite(s.center.z) ||
            !std::isfinite(s.axis.x) || !std::isfinite(s.axis.y) || !std::isfinite(s.axis.z) ||
            !std::isfinite(s.radius))
            return "collision shape";
    }
    const uint32_t free = r.vertexCount - r.lockCount;
    if (!r.softLocks.empty() && (r.softLocks.size() != free || !AllFinite(r.softLocks)))
        return "pCloth->softLockCount == pCloth->vertexCount - pCloth->lockCount";
    if (r.TwoLevels()) {
        if (r.lod1Vertices < r.lockCount)
            return "vertexCount >= m_numLockedVerts";
        if (r.lod1Indices.size() % 3 || !Below(r.lod1Indices, r.lod1Vertices))
            return "index < lod1VertexCount";
        if (!Below(r.pairs1, r.lod1Vertices) || !Lengths(r.rest1))
            return "curr->index[0] < m_count";
        if (!Below(r.rebuild, r.lod1Vertices) || !AllFinite(r.weights))
            return "rebuild[i][k] < lod1Count";
    }
    return nullptr;
}

// The model transforms that the geosets alone make sure the graphics model
// has: one past the highest matrix of any geoset.
uint32_t GeosetWorldCount(const ModelGeometry* geom) {
    uint32_t count = 0;
    for (const ModelGeoset& g : geom->m_geosets)
        for (uint32_t m : g.matrixIndices)
            count = std::max(count, m + 1);
    return count;
}

uint32_t DeviceCaps() {
    if (!GrDeviceHasDefault())
        return 0;
    GrDevice* device = GrDeviceFromHandle(nullptr);
    return device ? GrDeviceGetMetric(device, CAPS_METRIC) : 0;
}

HGrCloth CreateCloth(const ClothRecord& r, uint32_t options) {
    HGrCloth cloth = GrClothCreate(r.texSets, r.vertexCount, r.vertices.data(), (uint32_t)r.indices.size(),
                                   r.indices.data(), r.lockCount, r.vertexGroups.data(), r.groups,
                                   r.groupCounts.data(), r.transforms, r.transformList.data(), options);
    // Springs, then the reduced level with its own, the collision shapes
    // and the soft locks.
    GrClothSetConstraints(cloth, 0, (uint32_t)r.rest0.size(), reinterpret_cast<const uint16_t(*)[2]>(r.pairs0.data()),
                          r.rest0.data());
    if (r.TwoLevels()) {
        GrClothSetLodData(cloth, r.lod1Vertices, (uint32_t)r.lod1Indices.size(), r.lod1Indices.data(),
                          reinterpret_cast<const float(*)[3]>(r.weights.data()),
                          reinterpret_cast<const uint16_t(*)[3]>(r.rebuild.data()));
        GrClothSetConstraints(cloth, 1, (uint32_t)r.rest1.size(),
                              reinterpret_cast<const uint16_t(*)[2]>(r.pairs1.data()), r.rest1.data());
    }
    for (const ClothShape& s : r.shapes)
        GrClothAddShape(cloth, s.kind, s.bone, s.center, s.axis, s.radius);
    if (options & GR_CLOTH_SOFT_LOCK) {
        // A cloth of groups for every vertex without weights pulls no vertex
        // (weight 0, as for a free vertex without a soft lock record).
        std::vector<float> weights = r.softLocks;
        weights.resize(r.vertexCount - r.lockCount, 0.0f);
        weights.push_back(0.0f);  // never empty: the layer copies from it
        GrClothSetSoftLock(cloth, r.vertexCount - r.lockCount, weights.data());
    }
    return cloth;
}

}  // namespace

const char* ModelInstanceBuildCloths(ModelInstance* inst, uint32_t mtlCount, std::vector<HGrGeoset>* comps,
                                     std::vector<uint32_t>* mtls, uint32_t* first) {
    ASSERT_TEXT(inst->m_cloths.empty(), "!m_iCloths");
    const ModelGeometry* geom = inst->m_geom;
    inst->m_cloths.assign(geom->m_clothCount, ModelCloth{nullptr, 0, 0, 0.0f});
    const char* fault = nullptr;
    auto note = [&](const char* what, uint32_t index) {
        if (!fault) {
            fault = what;
            *first = index;
        }
    };
    const uint32_t worldCount = GeosetWorldCount(geom);
    const uint32_t options = (DeviceCaps() & CAPS_NORMALS) ? 0u : (uint32_t)GR_CLOTH_NORMALIZE;
    size_t at = 0;
    ClothRecord r;
    for (uint32_t i = 0; i < geom->m_clothCount; ++i) {
        if (const char* why = ReadRecord(geom->m_cloths.data() + at, geom->m_cloths.size() - at, &r)) {
            // The records after it cannot be found: all are left out.
            note(why, i);
            break;
        }
        at += r.size;
        if (const char* why = CheckRecord(r, mtlCount, worldCount)) {
            note(why, i);
            continue;
        }
        const uint32_t flags =
            options | (r.flags & MDL_CLOTH_FLAG_DOUBLE_SIDED ? (uint32_t)GR_CLOTH_DOUBLE_SIDED : 0u) |
            (r.flags & MDL_CLOTH_FLAG_VERTEX_GROUPS ? (uint32_t)GR_CLOTH_SOFT_LOCK : 0u);
        ModelCloth& c = inst->m_cloths[i];
        c.cloth = CreateCloth(r, flags);
        c.submodel = (uint32_t)comps->size();
        c.rigidness = r.rigidness;
        c.mass = r.mass;
        comps->push_back(reinterpret_cast<HGrGeoset>(c.cloth));
        mtls->push_back(r.material);
    }
    return fault;
}

void ModelInstanceReleaseCloths(ModelInstance* inst) {
    for (ModelCloth& c : inst->m_cloths)
        HandleCloseSafe(c.cloth);
    inst->m_cloths.clear();
}

uint32_t ModelInstanceClothCount(const ModelInstance* inst) {
    uint32_t n = 0;
    for (const ModelCloth& c : inst->m_cloths)
        n += c.cloth ? 1 : 0;
    return n;
}

void ModelUpdateCloth(ModelInstance* inst, int64_t dt, bool resync) {
    if (!inst->m_grModel)
        return;
    const uint32_t level = inst->m_state & MODEL_STATE_LOD_MASK;
    const bool low = level == MODEL_STATE_LOD_MEDIUM || level == MODEL_STATE_LOD_LOW;
    if (resync && ((inst->m_state & MODEL_STATE_CLOTH_DETAIL) != 0) != low) {
        for (const ModelCloth& c : inst->m_cloths)
            if (c.cloth)
                GrClothSetLod(c.cloth, low ? 1 : 0);
        inst->m_state = low ? inst->m_state | MODEL_STATE_CLOTH_DETAIL : inst->m_state & ~MODEL_STATE_CLOTH_DETAIL;
    }
    const MathVec3 wind = ModelGetWind();
    const float seconds = (float)((double)dt * 0.00001);
    for (const ModelCloth& c : inst->m_cloths) {
        if (!c.cloth)
            continue;
        // force = wind / m + (0, 0, 980 m): gravity pulls along +z (down).
        const float w[3] = {wind.x, wind.y, wind.z};
        float f[3];
        ModelClothForce(w, c.mass, f);
        const MathVec3 force = {f[0], f[1], f[2]};
        GrClothUpdate(c.cloth, seconds, c.rigidness, inst->m_grModel, c.submodel, force, c.mass);
    }
}
