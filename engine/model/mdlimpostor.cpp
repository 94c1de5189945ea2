// Impostors: the records, target sets, texture sheets and the rebalance;
// rendering the pictures, the quads and their per-frame use.
#include "engine/model/mdlimpostor.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtexsheet.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlseq.h"
#include "engine/model/model.h"

namespace {

// Cameras of the eight pictures: cos 15 degrees times the unit vector at
// azimuth -22.5 - 45 k degrees.
const float CAMERA_DIRS[MODEL_IMPOSTOR_ANGLES][2] = {
    {0.89239901f, -0.36964399f}, {0.36964399f, -0.89239901f}, {-0.36964399f, -0.89239901f},
    {-0.89239901f, -0.36964399f}, {-0.89239901f, 0.36964399f}, {-0.36964399f, 0.89239901f},
    {0.36964399f, 0.89239901f},  {0.89239901f, 0.36964399f}};
constexpr float COS15 = 0.9659258f;
constexpr float LOOK_HEIGHT = 76.0f;
// The eye stands 205.4 above the model's position, where up is negative z. AcquireTargetSet
// reaches the same height as 76 + 129.4, so the extents measured here fit the cameras that render
// the pictures.
constexpr float EYE_HEIGHT = 205.4f;
// Taken off each side of a picture's rectangle, in texture coordinates. Rectangles are stored in
// 256ths, so 0.006 is about 1.5 of those units and keeps sampling off the neighbouring pictures.
constexpr float INSET = 0.006f;
constexpr uint32_t CAP_METRIC = 19;
constexpr uint32_t CAP_IMPOSTORS = 0x100000;
constexpr uint32_t CAP_GLOW = 0x8000;
constexpr ModelTime CHECK_UNITS = 50000;
constexpr uint32_t PICTURE_SEQUENCE = 0x8985FC36;

// One picture of a set, seen from one of the eight cameras. The width and height are fixed when
// the set is made; the texture, material and rectangle come and go as sheet space is handed out.
struct ImpTarget {
    MathVec3 eye = {};
    // The use count holds for this clock value alone. ModelImpostorUse restarts it at 1 when the
    // clock has moved, and the rebalance reads it as 0 when the two differ.
    ModelTime useFrame = 0;
    uint32_t useCount = 0;
    uint32_t width = 0, height = 0;
    HGrMaterial mtl = nullptr;
    HGrTexture renderTarget = nullptr;
    uint32_t status = IMP_STATUS_NOT_AVAILABLE;
    float rect[4] = {};
    int32_t fadePeak = 0;
};

// Pictures shared by the impostors that have the same geometry, skeleton, option and facing
// octant. The count is the number of impostors holding the set; at zero the slot goes on the free
// list and may be overwritten.
struct ImpTargetSet {
    uint64_t hash = 0;
    ModelGeometry* geom = nullptr;
    ModelSkeleton* skel = nullptr;
    uint32_t octant = 0;
    uint32_t option = 0;
    uint32_t twoPass = 0;
    uint32_t count = 0;
    uint32_t index = 0;
    uint32_t numAngles = 0;
    // Position and forward come from the impostor that created the set. The pictures are rendered
    // there, and impostors that join later reuse them as they are.
    MathVec3 position = {};
    MathVec3 forward = {};
    GrRect extents = {};
    float depth = 0;
    ImpTarget targets[MODEL_IMPOSTOR_ANGLES];
};

// One placed impostor: a quad of its own plus a reference to a shared target set. The material is
// just a note of what the quad shows now and is not closed through this record.
struct ModelImpostor {
    HGrModel grImpostor = nullptr;
    HGrMaterial material = nullptr;
    uint32_t numAngles = 0;
    uint32_t shownAlpha = 0x100;  // none applied yet
    uint32_t setId = 0;
    MathVec3 position = {};
    ModelTime fadeTime = -1;
    // -1 means the fade has not started; the first ModelImpostorUse then sets it straight to 0 or
    // to full, with no visible transition.
    int32_t fade = -1;
    float q1[4] = {0, 0, 0, -1};
    float q2[4] = {0, 0, 0, -1};
    uint32_t index = 0;
};

// Slot 0 of both vectors is a placeholder, so id 0 can mean "none". Records sit behind unique_ptr,
// so pointers to them stay valid when a vector grows.
struct ImpManager {
    // Allocation searches the free list alone. A sheet changes list only when MoveFullSheets or
    // MoveFreedSheets runs, so a full sheet can sit in the free list for a while.
    std::list<HGrTextureSheet> freeSheets, fullSheets;
    uint32_t sheetDims[2] = {0, 0};
    int enabled = 0;
    // Set when sheets are created or a picture is allocated, and cleared by ModelImpostorUpdate.
    // While it is false the periodic check skips its scan of the sheets.
    bool dirty = false;
    std::vector<std::unique_ptr<ModelImpostor>> impostors;
    std::vector<std::unique_ptr<ImpTargetSet>> sets;
    // Maps the geometry and skeleton hash to a set index. One hash can have several sets, because
    // octant and option are not part of it.
    std::unordered_multimap<uint64_t, uint32_t> table;
    std::vector<uint32_t> freeImpostors, freeSets;
    ImpManager() {
        impostors.emplace_back(new ModelImpostor);
        sets.emplace_back(new ImpTargetSet);
    }
};

ImpManager& Mgr() {
    static ImpManager manager;
    return manager;
}

HGrMaterial s_dummyMtl;
int32_t s_perfCounts[IMP_COUNTERS];
ModelTime s_lastCheck;
uint32_t s_lastResetCount;
std::vector<HGrModel> s_modelArray;

GrDevice* Device() {
    return GrDeviceHasDefault() ? GrDeviceFromHandle(nullptr) : nullptr;
}

bool DeviceCanImpostor() {
    GrDevice* device = Device();
    return device && (GrDeviceGetMetric(device, CAP_METRIC) & CAP_IMPOSTORS);
}

ModelImpostor* Impostor(uint32_t id) {
    ImpManager& m = Mgr();
    ASSERT_TEXT(id && id < m.impostors.size(), "id < m_impostors.Count()");
    return m.impostors[id].get();
}

ImpTargetSet* Set(uint32_t id) {
    ImpManager& m = Mgr();
    ASSERT_TEXT(id && id < m.sets.size(), "targetId < m_targetSetRef.Count()");
    return m.sets[id].get();
}

// Mixes the two pointers into a lookup key. A collision costs just an extra comparison, since
// AcquireTargetSet compares the pointers themselves as well.
uint64_t KeyHash(const ModelGeometry* geom, const ModelSkeleton* skel) {
    const uint64_t g = (uint64_t)(uintptr_t)geom, s = (uint64_t)(uintptr_t)skel;
    return (g * 0x9E3779B97F4A7C15ull) ^ (s + 0x632BE59BD9B4E019ull + (g << 6) + (g >> 2));
}

HGrMaterial WhiteMaterial() {
    const GrColor white = {0xFFFFFFFF};
    HGrTexture tex = GrBuildTextureColor(&white);
    const uint32_t op = 0, flags = 18;
    HGrMaterial mtl = GrMaterialCreate(1, &tex, &op, &flags, nullptr, nullptr, 0, 0);
    HandleClose(tex);
    return mtl;
}

// A zero vector is left as it is instead of being divided by zero.
void Normalize2(float* x, float* y) {
    const float len = std::sqrt(*x * *x + *y * *y);
    if (len > 0) {
        *x /= len;
        *y /= len;
    }
}

// The fast-reciprocal normalization of a horizontal direction, or (0, 1).
void FastDirection(float x, float y, float* dx, float* dy) {
    float sq = x * x + y * y;
    // Written as a negated test so that a NaN also takes the fixed direction (0, 1).
    if (!(sq > 0)) {
        *dx = 0;
        *dy = 1;
        return;
    }
    MathFastRecipSqrt(&sq);
    *dx = x * sq;
    *dy = y * sq;
}

// Turns the tilt of up into two quaternions for ModelImpostorPlace to blend: q1 from the part of
// up across the facing, q2 from the part along it. For up = (0, 0, -1) both parts are 0 and both
// results are (0, 0, 0, -1), the same as the defaults.
void SetOrientation(ModelImpostor* imp, const MathVec3& up, float fx, float fy) {
    const float c = up.x * fy - fx * up.y;
    const float e = up.x * fx + up.y * fy;
    // Squares that keep their sign: 0.6 becomes 0.36 and -0.6 becomes -0.36.
    const float cs = c * std::fabs(c), es = e * std::fabs(e);
    float* qs[2] = {imp->q1, imp->q2};
    const float v[2] = {cs, es};
    for (int i = 0; i < 2; ++i) {
        float* q = qs[i];
        if (up.z > 0) {
            q[0] = 0, q[1] = -1, q[2] = 0, q[3] = v[i];
        } else {
            q[0] = 0, q[1] = v[i], q[2] = 0, q[3] = -1;
        }
        // One of the two components is always -1, so the length is at least 1 and the division
        // below cannot hit zero.
        const float len = std::sqrt(q[1] * q[1] + q[3] * q[3]);
        for (int k = 0; k < 4; ++k)
            q[k] /= len;
    }
}

// Measures the picture's view rectangle from the box around the cylinder and returns the depth it
// is measured at. A cylinder looks alike from each azimuth, so a single camera at azimuth 0 serves
// for all eight.
float ComputeExtents(const ModelCylinder& cyl, float distance, GrRect* rect) {
    MathVec3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = {(i & 1) ? cyl.radius : -cyl.radius, (i & 2) ? cyl.radius : -cyl.radius,
                      (i & 4) ? -cyl.top : -cyl.bottom};
    // The model transform serves as a scratch matrix here. The push and pop give the caller's
    // matrix back.
    GrTransformPush(GR_TRANSFORM_MODEL);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    const MathVec3 eye = {distance * COS15, 0, -EYE_HEIGHT}, at = {0, 0, -LOOK_HEIGHT}, up = {0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_MODEL, &eye, &at, &up);
    GrTransformPoints(GR_TRANSFORM_MODEL, false, 8, corners);
    GrTransformPop(GR_TRANSFORM_MODEL, 1);
    // The farthest corner sets the depth. The others are projected onto that plane: a corner at x
    // = 10 and z = 200 lands at 12.5 when the depth is 250.
    float depth = corners[0].z;
    for (const MathVec3& c : corners)
        depth = std::max(depth, c.z);
    rect->x0 = rect->y0 = HUGE_VALF;
    rect->x1 = rect->y1 = -HUGE_VALF;
    for (const MathVec3& c : corners) {
        const float x = c.x * depth / c.z, y = c.y * depth / c.z;
        rect->x0 = std::min(rect->x0, x);
        rect->y0 = std::min(rect->y0, y);
        rect->x1 = std::max(rect->x1, x);
        rect->y1 = std::max(rect->y1, y);
    }
    return depth;
}

// Builds the upright quad that stands in for the model. Its size depends on the skeleton alone,
// through the extents and the distance, so an impostor can change to a set with another octant and
// keep its quad.
HGrModel CreateQuad(const ImpTargetSet* set) {
    const ModelSkeleton* skel = set->skel;
    const ModelCylinder& cyl = skel->m_cylinders[0];
    // Brings the extents from the far plane back to the model's axis. With a distance of 1000 and
    // a depth of 1100 the factor is 965.9 / 1100, about 0.878, so an edge at 50 moves to 43.9.
    const float s = skel->m_impostorDistance * COS15 / set->depth;
    // The quad is centred on the middle of the cylinder; the minus sign is there because up is
    // negative z.
    const float c = -(cyl.top + cyl.bottom) / 2;
    const float h = (set->extents.y1 * s - set->extents.y0 * s) / 2;
    const float x0 = set->extents.x0 * s, x1 = set->extents.x1 * s;
    const float vertices[4][5] = {
        {x0, 0, c - h, 1, 1}, {x1, 0, c - h, 0, 1}, {x0, 0, c + h, 1, 0}, {x1, 0, c + h, 0, 0}};
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, vertices, 6, indices, 0);
    // The shared white material exists only between CreateSheets and Flush. At other times the
    // quad gets a temporary one, closed again once the model is built.
    HGrMaterial temporary = s_dummyMtl ? nullptr : WhiteMaterial();
    HGrMaterial mtl = s_dummyMtl ? s_dummyMtl : temporary;
    HGrModel quad = GrModelCreate(1, &geoset, &mtl, nullptr, nullptr);
    ASSERT_TEXT(quad, "grImpostor");
    if (temporary)
        HandleClose(temporary);
    GrModelSetRenderFlags(quad, 3);
    HandleCloseSafe(geoset);
    GrModelSetSortKey(quad, ExtractArchiveFileId(skel->m_name.c_str(), nullptr) | 0xC0000000u);
    return quad;
}

// Adds delta to three counters: pass kind, size class and total. A 64 by 32 or 32 by 64 picture
// counts as "other". Allocation passes 1 and release -1, and both see the same width and height,
// so the counters balance.
void CountTarget(const ImpTargetSet* set, const ImpTarget& t, int32_t delta) {
    s_perfCounts[set->twoPass ? IMP_COUNTER_TWO_PASS : IMP_COUNTER_ONE_PASS] += delta;
    const uint32_t size = t.width == 32 && t.height == 32   ? IMP_COUNTER_32
                          : t.width == 64 && t.height == 64 ? IMP_COUNTER_64
                                                            : IMP_COUNTER_OTHER;
    s_perfCounts[size] += delta;
    s_perfCounts[IMP_COUNTER_TARGETS] += delta;
}

void MoveFullSheets() {
    ImpManager& m = Mgr();
    for (auto it = m.freeSheets.begin(); it != m.freeSheets.end();) {
        if (GrTextureSheetIsFull(*it)) {
            m.fullSheets.push_back(*it);
            it = m.freeSheets.erase(it);
        } else {
            ++it;
        }
    }
}

// Run this after releasing pictures: AllocTarget looks at the free list alone and would miss room
// that opened up on a sheet still listed as full.
void MoveFreedSheets() {
    ImpManager& m = Mgr();
    for (auto it = m.fullSheets.begin(); it != m.fullSheets.end();) {
        if (!GrTextureSheetIsFull(*it)) {
            m.freeSheets.push_back(*it);
            it = m.fullSheets.erase(it);
        } else {
            ++it;
        }
    }
}

// Takes space from the first sheet that can give it. On success the status is 1 but nothing is
// drawn yet, so the caller must follow with RenderTarget. On failure the target is unchanged.
bool AllocTarget(uint32_t setId, uint32_t angle) {
    ImpTargetSet* set = Set(setId);
    ImpTarget& t = set->targets[angle];
    ASSERT_TEXT(t.status == IMP_STATUS_NOT_AVAILABLE, "status == IMP_STATUS_NOT_AVAILABLE");
    const uint32_t dims[2] = {t.width, t.height};
    for (HGrTextureSheet sheet : Mgr().freeSheets) {
        uint32_t rect[4];
        HGrTexture tex = GrTextureSheetAlloc(sheet, dims, rect);
        if (!tex)
            continue;
        t.renderTarget = tex;
        // Texels to texture coordinates: a rectangle from 64 to 128 becomes 0.25 to 0.5.
        for (int i = 0; i < 4; ++i)
            t.rect[i] = (float)rect[i] / 256.0f;
        t.status = 1;
        CountTarget(set, t, 1);
        Mgr().dirty = true;
        return true;
    }
    return false;
}

// Gives one picture back. The target must hold a texture, and the shared white material must
// exist.
void ReleaseTarget(uint32_t setId, uint32_t angle) {
    ImpTargetSet* set = Set(setId);
    ImpTarget& t = set->targets[angle];
    ASSERT_TEXT(t.renderTarget, "renderTarget");
    ASSERT_TEXT(s_perfCounts[IMP_COUNTER_TARGETS] != 0, "s_perfCounts[IMP_COUNTER_TARGETS]");
    ASSERT_TEXT(s_dummyMtl, "s_dummyMtl");
    // Quads of this set are switched to the white material before the handles are closed. An
    // impostor that showed another angle is switched too; its next ModelImpostorUse sees the
    // mismatch and applies the right material again.
    for (auto& imp : Mgr().impostors) {
        if (imp->index && imp->setId == setId && imp->grImpostor && imp->material != s_dummyMtl) {
            GrModelSetMaterial(imp->grImpostor, s_dummyMtl);
            imp->material = s_dummyMtl;
        }
    }
    HandleCloseSafe(t.mtl);
    HandleCloseSafe(t.renderTarget);
    t.mtl = nullptr;
    t.renderTarget = nullptr;
    t.status = IMP_STATUS_NOT_AVAILABLE;
    t.useCount = 0;
    CountTarget(set, t, -1);
}

// Reports the picture's status and, separately, returns whether some listed sheet could take a
// picture of this size. Nothing is allocated.
bool TargetStatus(uint32_t id, uint32_t angle, uint32_t* status) {
    ImpTargetSet* set = Set(Impostor(id)->setId);
    ASSERT_TEXT(angle < set->numAngles, "angle < numAngles");
    const ImpTarget& t = set->targets[angle];
    *status = t.status;
    const uint32_t dims[2] = {t.width, t.height};
    for (HGrTextureSheet sheet : Mgr().freeSheets)
        if (GrTextureSheetCanFit(sheet, dims))
            return true;
    return false;
}

// Joins a matching set or creates one with a count of 1. The impostor's former set is not released
// here, so a caller that is switching sets must do that first.
uint32_t AcquireTargetSet(uint32_t id, ModelGeometry* geom, ModelSkeleton* skel, const MathVec3& position, float fx,
                          float fy, uint32_t option) {
    ImpManager& m = Mgr();
    ModelImpostor* imp = Impostor(id);
    float dx, dy;
    FastDirection(fx, fy, &dx, &dy);
    const uint32_t octant = ImpAngleIndex(dx, dy);
    const uint64_t hash = KeyHash(geom, skel);
    const auto range = m.table.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        ImpTargetSet* set = m.sets[it->second].get();
        // The hash covers only geometry and skeleton, so the octant and the option have to be
        // compared here.
        if (set->hash == hash && set->geom == geom && set->skel == skel && set->option == option &&
            set->octant == octant) {
            // A set leaves the table when its count reaches zero, so one found here must still
            // have a user.
            ASSERT_TEXT(set->count, "count");
            ++set->count;
            imp->setId = set->index;
            return set->index;
        }
    }
    uint32_t index;
    if (!m.freeSets.empty()) {
        index = m.freeSets.back();
        m.freeSets.pop_back();
        // A reused slot gets a new object, so no state of its last owner remains. Pointers to the
        // old object end here.
        m.sets[index].reset(new ImpTargetSet);
    } else {
        index = (uint32_t)m.sets.size();
        m.sets.emplace_back(new ImpTargetSet);
    }
    ImpTargetSet* set = m.sets[index].get();
    ASSERT_TEXT(imp->numAngles, "numAngles");
    set->hash = hash;
    set->geom = geom;
    set->skel = skel;
    set->octant = octant;
    set->option = option;
    set->count = 1;
    set->position = position;
    set->numAngles = imp->numAngles;
    // 1 when the geometry has no layered materials. DrawIntoTarget picks its drawing order by
    // this.
    set->twoPass = geom->m_layeredMtls.empty() ? 1 : 0;
    float nx = fx, ny = fy;
    Normalize2(&nx, &ny);
    set->forward = {nx, ny, 0};
    const float distance = skel->m_impostorDistance;
    set->depth = ComputeExtents(skel->m_cylinders[0], distance, &set->extents);
    for (uint32_t k = 0; k < MODEL_IMPOSTOR_ANGLES; ++k) {
        ImpTarget& t = set->targets[k];
        ImpTargetSize(skel->m_cylinders[0], &t.width, &t.height);
        // The direction table already holds the factor cos 15, so the horizontal distance matches
        // the camera in ComputeExtents. The height matches too: 76 + 129.4 = 205.4.
        t.eye = {position.x + distance * CAMERA_DIRS[k][0], position.y + distance * CAMERA_DIRS[k][1],
                 (position.z - LOOK_HEIGHT) - 129.4f};
    }
    set->index = index;
    m.table.emplace(hash, index);
    imp->setId = index;
    return index;
}

// Drops one reference. The last one releases the pictures, refiles the sheets, and takes the set
// out of the table before its slot can be reused.
void ReleaseTargetSet(uint32_t setId) {
    ImpManager& m = Mgr();
    ImpTargetSet* set = Set(setId);
    ASSERT_TEXT(set->count, "count");
    if (--set->count)
        return;
    for (uint32_t k = 0; k < set->numAngles; ++k)
        if (set->targets[k].renderTarget)
            ReleaseTarget(setId, k);
    MoveFreedSheets();
    const auto range = m.table.equal_range(set->hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == setId) {
            m.table.erase(it);
            // A set has one table entry, and the erased iterator must not be advanced.
            break;
        }
    }
    m.freeSets.push_back(setId);
}

// Both sheet lists must be empty. Without a capable device this does nothing, and the enabled flag
// keeps its value.
void CreateSheets(uint32_t count, uint32_t width, uint32_t height) {
    ImpManager& m = Mgr();
    ASSERT_TEXT(m.freeSheets.empty() && m.fullSheets.empty(), "m_freeSheetCount == 0");
    if (!DeviceCanImpostor())
        return;
    m.sheetDims[0] = width;
    m.sheetDims[1] = height;
    m.enabled = 1;
    m.dirty = true;
    std::vector<HGrTexture> textures;
    for (uint32_t i = 0; i < count; ++i) {
        HGrTextureSheet sheet = GrTextureSheetCreate(m.sheetDims);
        m.freeSheets.push_back(sheet);
        textures.push_back(GrTextureSheetGetTexture(sheet));
    }
    GrDeviceTouchTextures(Device(), (uint32_t)textures.size(), textures.data());
    for (HGrTexture t : textures)
        HandleCloseSafe(t);
    s_dummyMtl = WhiteMaterial();
}

// Closes the device objects but keeps the impostor records, the sets, their counts and the lookup
// table. Quads and pictures are made again on later use. With enabled at 0, DeviceChanged will not
// bring the sheets back; that takes ModelImpostorConfigure.
void Flush() {
    ImpManager& m = Mgr();
    for (auto& set : m.sets) {
        for (ImpTarget& t : set->targets) {
            HandleCloseSafe(t.mtl);
            HandleCloseSafe(t.renderTarget);
            t.mtl = nullptr;
            t.renderTarget = nullptr;
            t.status = IMP_STATUS_NOT_AVAILABLE;
        }
    }
    for (auto& imp : m.impostors) {
        HandleCloseSafe(imp->grImpostor);
        imp->grImpostor = nullptr;
        imp->material = nullptr;
        imp->shownAlpha = 0x100;
    }
    for (HGrTextureSheet sheet : m.freeSheets)
        HandleClose(sheet);
    for (HGrTextureSheet sheet : m.fullSheets)
        HandleClose(sheet);
    m.freeSheets.clear();
    m.fullSheets.clear();
    m.enabled = 0;
    for (uint32_t i = 0; i < IMP_COUNTERS; ++i)
        if (i != IMP_COUNTER_RENDERED)
            s_perfCounts[i] = 0;
    HandleCloseSafe(s_dummyMtl);
    s_dummyMtl = nullptr;
}

// Draws the model into its rectangle of the sheet. RenderTarget must have set the view and
// projection before this call.
HGrTexture DrawIntoTarget(HModel model, uint32_t setId, uint32_t angle) {
    ImpTargetSet* set = Set(setId);
    ImpTarget& t = set->targets[angle];
    s_modelArray.clear();
    TArray<HGrModel> list;
    ModelDraw(model, 0, &list, 0);
    for (uint32_t i = 0; i < list.Count(); ++i)
        s_modelArray.push_back(list[i]);
    ASSERT_TEXT(!s_modelArray.empty(), "s_modelArray.Count() > 0");
    GrModelsAttachView((uint32_t)s_modelArray.size(), s_modelArray.data());
    ASSERT_TEXT(t.renderTarget, "renderTarget");
    GrDevice* device = Device();
    // The world's draw may have a sub-frame open; what it queued so far is
    // flushed before the target changes.
    GrDeviceEndSubFrame(device);
    GrDeviceSetRenderTarget(device, t.renderTarget, true);
    // Fog and haze are turned off for the picture, and the pushed state brings them back
    // afterwards.
    GrDevicePushState(device);
    const GrColor black = {0};
    GrDeviceSetFog(device, &black, 0, 0);
    GrDeviceSetHaze(device, 0, 0);
    const uint32_t debug = GrDeviceGetDebugMode(device);
    // Debug modes other than 0 and 1 are switched to 0 for the picture and restored at the end.
    const bool changed = debug != 1 && debug != 0;
    if (changed)
        GrDeviceSetDebugMode(device, 0);
    // Narrows drawing to this picture's part of the sheet, which other pictures share.
    GrDeviceSetViewport(device, t.rect);
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
    const bool glow = (GrDeviceGetMetric(device, CAP_METRIC) & CAP_GLOW) != 0;
    const uint32_t count = (uint32_t)s_modelArray.size();
    // With twoPass set, the effect is added first and the model is drawn once. Otherwise it is
    // drawn plain, and on a device with the glow bit it is drawn a second time over that with the
    // effect added.
    if (set->twoPass) {
        if (glow)
            ModelAddEffect(model, 2);
        GrDeviceDrawModels(device, count, s_modelArray.data(), 0);
        GrDeviceEndSubFrame(device);
    } else {
        GrDeviceDrawModels(device, count, s_modelArray.data(), 0);
        GrDeviceEndSubFrame(device);
        if (glow) {
            ModelAddEffect(model, 2);
            GrDeviceDrawModels(device, count, s_modelArray.data(), 0);
            GrDeviceEndSubFrame(device);
        }
    }
    GrDeviceSetRenderTarget(device, nullptr, true);
    const float whole[4] = {0, 0, 1, 1};
    GrDeviceSetViewport(device, whole);
    GrDevicePopState(device);
    if (changed)
        GrDeviceSetDebugMode(device, debug);
    s_modelArray.clear();
    ++s_perfCounts[IMP_COUNTER_RENDERED];
    return t.renderTarget;
}

// Builds a temporary model of the set, poses it, draws it from this angle's eye and wraps the
// texture in a new material. The target must be allocated and its material must be null, so a
// caller that redraws has to close the old one first.
HGrMaterial RenderTarget(uint32_t setId, uint32_t angle, uint32_t option) {
    ASSERT_TEXT(setId, "targetId");
    ImpTargetSet* set = Set(setId);
    ImpTarget& t = set->targets[angle];
    ASSERT_TEXT(t.status != IMP_STATUS_NOT_AVAILABLE,
                "m_targetSetRef[targetId]->targets[angle].status != IMP_STATUS_NOT_AVAILABLE");
    const float position[3] = {set->position.x, set->position.y, set->position.z};
    ModelInstance* inst = new ModelInstance;
    ModelInstanceInit(inst, set->skel, set->geom, option ? 0x76 : 0x36, position);
    ModelInstanceBuild(inst);
    // From here the instance is held through the handle, and closing that handle after the drawing
    // is what releases it.
    HModel handle = HandleCreate<HModel>(inst, "HModel", MODEL_HANDLE_KEY);
    inst->m_forward = set->forward;
    inst->m_up = {0, 0, -1};
    inst->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED;
    ModelInstancePlaySequenceId(inst, PICTURE_SEQUENCE, 2);

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    // These are the extents and depth that ComputeExtents found for the same eye geometry, so the
    // cylinder's box just fits the picture.
    GrTransformSetProjection(GR_TRANSFORM_PROJECTION, &set->extents, set->depth);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const MathVec3 at = {set->position.x, set->position.y, set->position.z - LOOK_HEIGHT}, up = {0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &t.eye, &at, &up);
    HGrTexture tex = DrawIntoTarget(handle, setId, angle);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    HandleClose(handle);

    ASSERT_TEXT(!t.mtl, "!mtl");
    // The transform flag lets each quad's texture transform select this picture's rectangle out of
    // the whole sheet.
    const uint32_t op = 0, flags = GR_TEXFLAG_TRANSFORM;
    const int32_t transform = 0;
    t.mtl = GrMaterialCreate(1, &tex, &op, &flags, nullptr, &transform, 64, 0);
    return t.mtl;
}

// Redraws the pictures after a device reset, or drops everything when the device cannot do
// impostors. Textures and rectangles are kept; only the contents and the materials are new.
void DeviceChanged() {
    ImpManager& m = Mgr();
    if (!DeviceCanImpostor()) {
        Flush();
        return;
    }
    if (m.freeSheets.empty() && m.fullSheets.empty() && m.enabled == 1)
        CreateSheets(IMP_SHEET_COUNT, IMP_SHEET_SIZE, IMP_SHEET_SIZE);
    for (size_t s = 1; s < m.sets.size(); ++s) {
        ImpTargetSet* set = m.sets[s].get();
        if (!set->count)
            continue;
        for (uint32_t k = 0; k < set->numAngles; ++k) {
            ImpTarget& t = set->targets[k];
            if (t.status != 1)
                continue;
            // A target with status 1 has a material, because each AllocTarget that succeeds is
            // followed by RenderTarget.
            ASSERT_TEXT(t.mtl, "mtl");
            HandleClose(t.mtl);
            t.mtl = nullptr;
            RenderTarget((uint32_t)s, k, set->option);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules.

uint32_t ImpAngleIndex(float x, float y) {
    // The input points from the camera to the impostor, and only signs and the larger axis matter.
    // Camera 0 stands at (0.89, -0.37), so it looks along (-0.89, 0.37): x is larger, y is
    // positive and x negative, which gives 0. The fallback direction (0, 1) gives 2.
    if (std::fabs(x) <= std::fabs(y)) {
        if (y > 0)
            return x >= 0 ? 2 : 1;
        return x >= 0 ? 5 : 6;
    }
    if (y > 0)
        return x >= 0 ? 3 : 0;
    return x >= 0 ? 4 : 7;
}

void ImpTargetSize(const ModelCylinder& cylinder, uint32_t* width, uint32_t* height) {
    // Radius 40 with height 80 gives 32 by 32. Radius 100 with height 40 gives 64 by 32, as 100 is
    // more than 80. Radius 20 with height 100 gives 32 by 64, as 100 is more than 80.
    const float r = cylinder.radius, h = std::fabs(cylinder.top - cylinder.bottom);
    if (r <= 45 && h <= 90) {
        *width = *height = 32;
        return;
    }
    *width = *height = 64;
    if (r > 2 * h)
        *height = 32;
    else if (h > 4 * r)
        *width = 32;
}

void ImpTextureTransform(const float rect[4], float translate[3], float scale[3]) {
    // For the rectangle (0, 0, 0.25, 0.25) the offset is (0.006, 0.994) and the scale (0.238,
    // -0.238). A u of 0 to 1 then covers 0.006 to 0.244, while v runs downwards from 0.994 to
    // 0.756.
    const float u0 = rect[0] + INSET, v0 = rect[1] + INSET, u1 = rect[2] - INSET, v1 = rect[3] - INSET;
    translate[0] = u0;
    translate[1] = 1 - v0;
    translate[2] = 0;
    scale[0] = u1 - u0;
    scale[1] = -(v1 - v0);
    scale[2] = 1;
}

// ---------------------------------------------------------------------------
// Records.

uint32_t ModelImpostorCreate(ModelGeometry* geom, ModelSkeleton* skel, const MathVec3& position,
                             const MathVec3& forward, const MathVec3& up, uint32_t numAngles, uint32_t option) {
    ImpManager& m = Mgr();
    float fx = forward.x, fy = forward.y;
    Normalize2(&fx, &fy);
    uint32_t id;
    if (!m.freeImpostors.empty()) {
        id = m.freeImpostors.back();
        m.freeImpostors.pop_back();
    } else {
        id = (uint32_t)m.impostors.size();
        m.impostors.emplace_back(new ModelImpostor);
    }
    ASSERT_TEXT(id, "id");
    ModelImpostor* imp = m.impostors[id].get();
    *imp = ModelImpostor();
    imp->index = id;
    // Must be set before AcquireTargetSet, which asserts it and copies it into a new set.
    imp->numAngles = numAngles;
    imp->position = position;
    SetOrientation(imp, up, fx, fy);
    AcquireTargetSet(id, geom, skel, position, fx, fy, option);
    // The quad is sized from the set's extents and depth, so the set has to come first. No picture
    // is rendered yet; that waits for ModelImpostorUse.
    imp->grImpostor = CreateQuad(Set(imp->setId));
    return id;
}

// Returns 0 for id 0 and 1 otherwise. The slot goes on the free list, and its remaining fields are
// reset when ModelImpostorCreate takes it again.
int ModelImpostorDestroy(uint32_t id) {
    if (!id)
        return 0;
    ModelImpostor* imp = Impostor(id);
    ASSERT_TEXT(imp->index == id, "index == id");
    if (imp->setId)
        ReleaseTargetSet(imp->setId);
    // Cleared only after the release, because ReleaseTarget finds the quads to switch to white by
    // their set id. Once cleared, the free slot no longer matches any set.
    imp->setId = 0;
    HandleCloseSafe(imp->grImpostor);
    imp->grImpostor = nullptr;
    imp->material = nullptr;
    Mgr().freeImpostors.push_back(id);
    return 1;
}

// Stores the position on each call, but changes the set and the orientation only when the facing
// moves into another octant.
void ModelImpostorSetFacing(uint32_t id, const MathVec3& position, const MathVec3& forward, const MathVec3& up) {
    if (!id)
        return;
    ModelImpostor* imp = Impostor(id);
    imp->position = position;
    float dx, dy;
    FastDirection(forward.x, forward.y, &dx, &dy);
    ImpTargetSet* set = Set(imp->setId);
    if (ImpAngleIndex(dx, dy) == set->octant)
        return;
    // Copied out before the release: if this was the last user, AcquireTargetSet may take the same
    // slot and destroy the object behind the pointer.
    ModelGeometry* geom = set->geom;
    ModelSkeleton* skel = set->skel;
    const uint32_t option = set->option;
    ReleaseTargetSet(imp->setId);
    AcquireTargetSet(id, geom, skel, position, forward.x, forward.y, option);
    float fx = forward.x, fy = forward.y;
    Normalize2(&fx, &fy);
    SetOrientation(imp, up, fx, fy);
}

int ModelImpostorsEnabled() {
    return Mgr().enabled;
}

// Checks for a device reset on each call, and looks at sheet space only after more than
// CHECK_UNITS of clock time.
void ModelImpostorUpdate(ModelTime clock) {
    ImpManager& m = Mgr();
    if (GrDevice* device = Device()) {
        const uint32_t resets = GrDeviceGetResetCount(device);
        if (resets != s_lastResetCount) {
            s_lastResetCount = resets;
            DeviceChanged();
        }
    }
    if (!(clock - s_lastCheck > CHECK_UNITS))
        return;
    s_lastCheck = clock;
    s_perfCounts[IMP_COUNTER_RENDERED] = 0;
    if (!m.dirty)
        return;
    // Both lists are brought up to date first, since the search below goes through the free list
    // alone.
    MoveFullSheets();
    MoveFreedSheets();
    // 32 by 32 is the smallest size ImpTargetSize hands out. If even one sheet can take it, no
    // rebalance is needed.
    const uint32_t smallest[2] = {32, 32};
    for (HGrTextureSheet sheet : m.freeSheets) {
        if (GrTextureSheetCanFit(sheet, smallest)) {
            m.dirty = false;
            return;
        }
    }
    ImpRebalanceTargets(clock);
    // Cleared after the rebalance because AllocTarget sets the flag again during it.
    m.dirty = false;
}

// Moves sheet space to the pictures in most demand. Entries are sorted by use, unused pictures at
// the tail are released, then wanted pictures near the front take space from holders at the tail.
// The clock must equal the one given to ModelImpostorUse, or all priorities come out as 0.
void ImpRebalanceTargets(ModelTime clock) {
    ImpManager& m = Mgr();
    struct Entry {
        uint32_t set, angle, priority;
    };
    std::vector<Entry> entries;
    for (size_t s = 0; s < m.sets.size(); ++s) {
        const ImpTargetSet* set = m.sets[s].get();
        if (!s)
            continue;  // the placeholder
        ASSERT_TEXT(set->numAngles == MODEL_IMPOSTOR_ANGLES || !set->count, "numAngles == MODEL_IMPOSTOR_ANGLES");
        for (uint32_t k = 0; k < MODEL_IMPOSTOR_ANGLES; ++k) {
            const ImpTarget& t = set->targets[k];
            entries.push_back({(uint32_t)s, k, t.useFrame == clock && set->count ? t.useCount : 0});
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.priority > b.priority; });
    const auto holds = [&](const Entry& e) {
        return m.sets[e.set]->targets[e.angle].status != IMP_STATUS_NOT_AVAILABLE;
    };
    // Signed: after a flush the counter is 0 and the budget -1.
    const int64_t budget = (int64_t)s_perfCounts[IMP_COUNTER_TARGETS] - 1;
    int64_t i = (int64_t)entries.size() - 1;
    // Walks in from the tail and stops at the first entry in use or at the budget. With 24 entries
    // and a budget of 9 it passes at most entries 23 down to 10.
    while (i > budget && i >= 0 && entries[(size_t)i].priority == 0) {
        if (holds(entries[(size_t)i]))
            ReleaseTarget(entries[(size_t)i].set, entries[(size_t)i].angle);
        --i;
    }
    MoveFreedSheets();
    // Nothing past the budget was in use, so there is no demand to shift space to. This also ends
    // the case with no sets, where both values are -1.
    if (i == budget)
        return;
    for (int64_t p = 0; p < budget && p < (int64_t)entries.size(); ++p) {
        const Entry& e = entries[(size_t)p];
        if (!e.set || holds(e))
            continue;
        bool done = false;
        // One release may not be enough, as a 64 by 64 picture does not fit in the space of a 32
        // by 32 one, so victims are released until the allocation succeeds. They lie past the
        // budget and so rank no higher than the entry served.
        while (i > budget && !done) {
            const Entry& victim = entries[(size_t)i];
            if (holds(victim)) {
                ReleaseTarget(victim.set, victim.angle);
                MoveFreedSheets();
                done = AllocTarget(e.set, e.angle);
            }
            --i;
        }
        // No victims are left, so later entries could not be served either.
        if (!done)
            return;
        RenderTarget(e.set, e.angle, m.sets[e.set]->option);
        MoveFullSheets();
    }
}

void ModelImpostorConfigure() {
    LogMsgA(LOG_VERBOSE, "ModelImpostorConfigure()");
    CreateSheets(IMP_SHEET_COUNT, IMP_SHEET_SIZE, IMP_SHEET_SIZE);
}

void ModelImpostorFlush() {
    LogMsgA(LOG_VERBOSE, "ModelImpostorFlush()");
    Flush();
}

// ---------------------------------------------------------------------------
// Per-frame use.

bool ModelImpostorUse(uint32_t id, const MathVec3& camera, float switchDistanceSquared, ModelTime clock,
                      uint32_t drawFlags, uint32_t* requested) {
    ModelImpostor* imp = Impostor(id);
    // Points from the camera to the impostor, which is the direction ImpAngleIndex expects.
    const float ex = imp->position.x - camera.x, ey = imp->position.y - camera.y, ez = imp->position.z - camera.z;
    const float d2 = ex * ex + ey * ey + ez * ez;
    float dx, dy;
    FastDirection(ex, ey, &dx, &dy);
    const uint32_t angle = ImpAngleIndex(dx, dy);
    uint32_t status = 0;
    const bool room = TargetStatus(id, angle, &status);
    const bool inside = d2 < switchDistanceSquared;
    // The impostor is wanted beyond the switch distance, provided its picture exists or a sheet
    // has room for it.
    const bool want = !inside && (room || status == 1);
    if (imp->fade == -1) {
        imp->fade = want ? MODEL_IMPOSTOR_FADE_FULL : 0;
        imp->fadeTime = clock;
    }
    // With flag 2 a draw changes neither the fade nor the use counts.
    if (!(drawFlags & 2)) {
        const ModelTime step = clock - imp->fadeTime;
        // The fade moves by the clock units elapsed, up or down. From 100 with the impostor
        // unwanted, a step of 150 gives -50, which is clamped to 0 before it is narrowed to 32
        // bits.
        ModelTime fade = imp->fade + (want ? step : -step);
        imp->fadeTime = clock;
        imp->fade = (int32_t)std::clamp<ModelTime>(fade, 0, MODEL_IMPOSTOR_FADE_FULL);
    }
    if ((drawFlags & 1) && inside)
        return false;
    ASSERT_TEXT(imp->setId && imp->setId < Mgr().sets.size(), "targetSetId");
    ImpTargetSet* set = Set(imp->setId);
    ImpTarget& t = set->targets[angle];
    // An impostor inside the switch distance that has faded out completely does not count as a
    // use. Three impostors that share a set and angle at one clock value give a count of 3, which
    // becomes the priority in the rebalance.
    if (!(drawFlags & 2) && !(inside && imp->fade == 0)) {
        if (t.useFrame == clock) {
            ++t.useCount;
        } else {
            t.useFrame = clock;
            t.useCount = 1;
            t.fadePeak = 0;
        }
        t.fadePeak = std::max(t.fadePeak, imp->fade);
    }
    *requested = 1;
    // The use has been counted by now, so a picture refused for lack of room can still win space
    // at the next rebalance.
    if (status == 0 && !room)
        return false;
    // The quad is missing after a flush and is built again here.
    if (!imp->grImpostor)
        imp->grImpostor = CreateQuad(set);
    if (t.status == IMP_STATUS_NOT_AVAILABLE && AllocTarget(imp->setId, angle))
        RenderTarget(imp->setId, angle, set->option);
    if (t.status == IMP_STATUS_NOT_AVAILABLE)
        return false;  // the fit test promised room the packing could not give
    ASSERT_TEXT(t.mtl, "mtl");
    // A new or flushed impostor has null here, and one whose picture was released has the white
    // material, so both take this path. The texture transform changes with the material because
    // each picture has its own rectangle.
    if (imp->material != t.mtl) {
        GrModelSetSubmodelMaterial(imp->grImpostor, 0, t.mtl);
        imp->material = t.mtl;
        float translate[3], scale[3];
        ImpTextureTransform(t.rect, translate, scale);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        const MathVec3 offset = {translate[0], translate[1], translate[2]};
        const MathVec3 factor = {scale[0], scale[1], scale[2]};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
        GrTransformScale(GR_TRANSFORM_TEXTURE, &factor);
        GrModelSetTextureTransform(imp->grImpostor, 0);
    }
    return true;
}

int32_t ModelImpostorGetFade(uint32_t id) {
    return id ? Impostor(id)->fade : -1;
}

HGrModel ModelImpostorGetModel(uint32_t id) {
    return Impostor(id)->grImpostor;
}

// Sets the quad's transform from the given basis, the stored position, a tilt blended from q2 and
// q1, and the scale.
void ModelImpostorPlace(uint32_t id, const float basis[3][4], const MathVec3& direction, float scale) {
    ModelImpostor* imp = Impostor(id);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    float rows[3][4];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r][c] = basis[r][c];
    // The fourth column given by the caller is replaced with the impostor's own position.
    rows[0][3] = imp->position.x;
    rows[1][3] = imp->position.y;
    rows[2][3] = imp->position.z;
    GrTransformApplyBasis(GR_TRANSFORM_MODEL, rows[0], rows[1], rows[2]);
    // A copy, so the sign change below does not reach the stored quaternion.
    float q1[4] = {imp->q1[0], imp->q1[1], imp->q1[2], imp->q1[3]};
    if (direction.y > 0)
        q1[1] = -q1[1];
    float blended[3][4];
    // The blend weight is the square of direction.y: 0 for a direction along x, 0.36 for 0.6 and 1
    // for a unit direction along y.
    ModelQuatBlendToRows(imp->q2, q1, direction.y * direction.y, blended);
    GrTransformApplyBasis(GR_TRANSFORM_MODEL, blended[0], blended[1], blended[2]);
    if (scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_MODEL, scale);
    if (!imp->grImpostor)
        imp->grImpostor = CreateQuad(Set(imp->setId));
    GrModelSetTransform(imp->grImpostor, 0);
}

// Splits alpha, on a scale of 0 to 255, between the quad and the model, and returns true once the
// fade is full.
bool ModelImpostorCrossFade(uint32_t id, float alpha, uint8_t* modelAlpha) {
    ModelImpostor* imp = Impostor(id);
    // Truncated, with the model taking the rest. At half fade and alpha 255, 127.5 becomes 127 and
    // the model gets 128, so the two still add up to 255.
    const uint8_t a = (uint8_t)(int)(((float)imp->fade / (float)MODEL_IMPOSTOR_FADE_FULL) * alpha);
    *modelAlpha = (uint8_t)(int)(alpha - (float)a);
    // The starting value 0x100 is outside the range of a byte, so the first call always sets the
    // colour.
    if (a != imp->shownAlpha) {
        imp->shownAlpha = a;
        if (imp->grImpostor) {
            const GrColor color = {0x00FFFFFFu | ((uint32_t)a << 24)};
            GrModelSetSubmodelColor(imp->grImpostor, 0, &color);
        }
    }
    return imp->fade >= MODEL_IMPOSTOR_FADE_FULL;
}

// ---------------------------------------------------------------------------
// For tests.

int32_t ImpGetCounter(uint32_t counter) {
    return counter < IMP_COUNTERS ? s_perfCounts[counter] : 0;
}

uint32_t ImpGetSetCount(uint32_t setId) {
    return Set(setId)->count;
}

uint32_t ImpGetSetOctant(uint32_t setId) {
    return Set(setId)->octant;
}

bool ImpGetTargetInfo(uint32_t setId, uint32_t angle, ImpTargetInfo* info) {
    // Checked here because Set would assert on a bad id; a test gets false instead.
    if (!setId || setId >= Mgr().sets.size() || angle >= MODEL_IMPOSTOR_ANGLES)
        return false;
    const ImpTarget& t = Set(setId)->targets[angle];
    *info = {t.status, t.width, t.height, t.useCount, t.mtl != nullptr, {t.rect[0], t.rect[1], t.rect[2], t.rect[3]}, t.renderTarget};
    return true;
}

bool ImpGetImpostorInfo(uint32_t id, ImpImpostorInfo* info) {
    if (!id || id >= Mgr().impostors.size())
        return false;
    const ModelImpostor* imp = Impostor(id);
    *info = {imp->setId, imp->fade, imp->grImpostor != nullptr, imp->material, imp->shownAlpha};
    return true;
}

uint32_t ImpGetSheetCount(uint32_t* fullSheets) {
    if (fullSheets)
        *fullSheets = (uint32_t)Mgr().fullSheets.size();
    return (uint32_t)Mgr().freeSheets.size();
}

bool ImpIsDirty() {
    return Mgr().dirty;
}

void ImpSetFadeForTest(uint32_t id, int32_t fade, ModelTime fadeTime) {
    ModelImpostor* imp = Impostor(id);
    imp->fade = fade;
    imp->fadeTime = fadeTime;
}

void ImpResetForTest() {
    // Closes the handles while the records still hold them; the resizes below would drop the
    // records without closing anything.
    Flush();
    ImpManager& m = Mgr();
    // Keeps slot 0, the placeholder, so ids start at 1 again.
    m.impostors.resize(1);
    m.sets.resize(1);
    m.table.clear();
    m.freeImpostors.clear();
    m.freeSets.clear();
    m.dirty = false;
    s_lastCheck = 0;
    // Flush leaves this counter alone, so it is cleared separately.
    s_perfCounts[IMP_COUNTER_RENDERED] = 0;
}
