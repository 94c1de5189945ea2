// Models: creation, cloning, setters, ray casts and the queries of the back
// end and the render queue.
#include "engine/gr/grmodel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grbound_int.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grperf_int.h"
#include "engine/gr/grtex2d_int.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grview_int.h"

namespace {

constexpr uint32_t MODEL_KEY = HANDLE_KEY("grmd");
constexpr uint32_t GR_MODEL_ZONE_KEY = HANDLE_KEY("grlz");
constexpr uint32_t MATRIX_GROWTH = 4;
constexpr uint32_t CONSTANT_GROWTH = 12;
constexpr uint32_t SHADER_EXTRA_MATRICES = 0x4000;
constexpr uint32_t SHADER_TRANSLUCENT = 0x4000000;

// Performance counters the render queue adds to.
constexpr uint32_t COUNTER_TRANSFORMS = 1;
// Counts the submodels of the models that pass the category mask, culled and disabled ones
// included; the next counter counts those put into the output.
constexpr uint32_t COUNTER_SUBMODELS = 10;
constexpr uint32_t COUNTER_SUBMODELS_DRAWN = 11;
constexpr uint32_t COUNTER_TRIANGLES = 12;
constexpr uint32_t COUNTER_VERTICES = 13;
constexpr uint32_t LAST_SORT_ORDER = GR_SORTS - 1;
constexpr uint32_t INSTANCE_HALF_COLOR = 0x2000;
constexpr uint32_t RENDER_LIST_GROWTH = 64;

// Kept across geometry changes so that a steady rebuild allocates nothing.
TArray<GrMatrix> s_savedWorld;

// The models each device (by DDI id) queued in its current sub-frame. The
// lists keep their allocations.
std::vector<TArray<CIGrModel*>> s_renderLists;

// Scratch answers of the back-end queries.
TArray<float> s_matrixScratch;
// A returned pointer looks into its buffer and holds until the next query that uses the same one;
// separate buffers let answers of different kinds be held together.
TArray<float> s_extraScratch;
TArray<float> s_texScratch;
TArray<float> s_planeScratch;

// Resolves a handle to a borrowed pointer; no reference is taken here. The id type is checked
// besides the key because the cast is unchecked, and both types are logged before the assertion
// stops the program.
CIGrModel* ModelOf(HGrModel model) {
    auto* ptr = static_cast<CGrIdObject*>(HandleGetObject(model, MODEL_KEY));
    ASSERT(ptr);
    if (ptr->m_type != DDI_ID_MODEL)
        LogMsgA(LOG_DIAGNOSTIC, "Unexpected type on id object.  Expected %u, got %u.\n", DDI_ID_MODEL,
                ptr->m_type);
    ASSERT_TEXT(ptr->m_type == DDI_ID_MODEL, "ptr->m_type == type");
    return static_cast<CIGrModel*>(ptr);
}

void AssertIndex(const CIGrModel* model, uint32_t index) {
    ASSERT_TEXT(index < model->m_submodel.Count(), "index < m_submodel.Count()");
}

// While a model is queued, sort lists and draw items point into its submodels without holding
// references. Setters that swap geometry, material, view or light zone therefore require a count
// of 0, which IGrModelsReleaseRendered restores.
void AssertNotQueued(const CIGrModel* model) {
    ASSERT_TEXT(model->m_renderRefCount == 0, "m_renderRefCount == 0");
}

HGrLightZone DuplicateZone(HGrLightZone zone) {
    return zone ? HandleDuplicate(zone) : nullptr;
}

void CloseZone(HGrLightZone* zone) {
    if (*zone)
        HandleClose(*zone);
    *zone = nullptr;
}

// Stores the geometry as submodel geometry: dynamic geometry with one
// reference, a geoset with two (drawn and cast).
void StoreGeometry(CIGrModel* model, uint32_t index, CGrIdObject* geometry) {
    // Overwrites the old pointers without releasing them, so ReleaseGeometry must have run first
    // unless the submodel is new. The submodel and the combiner entry at the same index are
    // written together and must stay in step.
    GrSubmodel& sub = model->m_submodel[index];
    GrCombinerSubmodel& comb = model->m_geometry[index];
    sub.dynaset = nullptr;
    sub.geoset = nullptr;
    sub.castGeoset = nullptr;
    sub.dynasetId = GR_SUBMODEL_NO_ID;
    sub.geosetId = GR_SUBMODEL_NO_ID;
    // Resets the whole entry, so switching between a geoset and dynamic geometry leaves no pointer
    // of the other kind behind.
    comb = GrCombinerSubmodel{};
    if (geometry->m_type == DDI_ID_GEOSET) {
        auto* geoset = static_cast<CIGrGeoset*>(geometry);
        geoset->IncRef();
        geoset->IncRef();
        sub.geoset = geoset;
        sub.castGeoset = geoset;
        sub.geosetId = geoset->m_ddiId;
        comb.geoset = geoset;
    } else {
        auto* dynamic = static_cast<CIGrDynGeometry*>(geometry);
        // castGeoset stays null here, which is why ray casts pass over dynamic geometry.
        dynamic->IncRef();
        sub.dynaset = dynamic;
        sub.dynasetId = dynamic->m_ddiId;
        comb.dynamic = dynamic;
    }
}

// Drops the references StoreGeometry took. The ids and the combiner entry still name the old
// geometry, so a StoreGeometry must follow unless the model is being destroyed.
void ReleaseGeometry(GrSubmodel* sub) {
    if (sub->dynaset)
        sub->dynaset->DecRef();
    if (sub->geoset)
        sub->geoset->DecRef();
    if (sub->castGeoset)
        sub->castGeoset->DecRef();
    sub->dynaset = nullptr;
    sub->geoset = nullptr;
    sub->castGeoset = nullptr;
}

void BindMaterial(GrSubmodel* sub, CIGrMaterial* material) {
    // Taken before the old reference is dropped: rebinding the same material could otherwise free
    // it in between.
    material->IncRef();
    if (sub->material)
        sub->material->DecRef();
    sub->material = material;
    // Copies the material's shader, collage and sort values into the submodel, where the queueing
    // loop reads them without asking the material.
    IGrMaterialGetBinding(material, &sub->shaderId, &sub->shaderFlags, &sub->collageId,
                          &sub->instanceFlags, &sub->sortOrder);
}

// Grows a matrix array with zeroed matrices to count entries.
void GrowZeroed(TArray<GrMatrix>* matrices, uint32_t count) {
    uint32_t old = matrices->Count();
    // Never shrinks, so changing to a material with a smaller range keeps the matrices already
    // set.
    if (count <= old)
        return;
    matrices->SetCount(0, count);
    // Ptr is read after SetCount, which may move the storage. New entries are all zero, not the
    // identity: a slot that is never set maps everything to the origin.
    memset(matrices->Ptr() + old, 0, (count - old) * sizeof(GrMatrix));
}

// Sizes the texture transforms and extra matrices to the materials' ranges.
void GrowToMaterial(CIGrModel* model, CIGrMaterial* material, uint32_t shaderFlags) {
    uint32_t range = IGrMaterialGetTexTransformRange(material);
    GrowZeroed(&model->m_textureTransforms, range);
    if (shaderFlags & SHADER_EXTRA_MATRICES)
        GrowZeroed(&model->m_extraMatrices, range);
}

void Build(CIGrModel* model) {
    if (model->m_submodel.Count())
        IGrCombinerBuild(&model->m_combiner, model->m_geometry.Count(), model->m_geometry.Ptr());
}

void Rebuild(CIGrModel* model) {
    // The world matrices are saved before the build and put back after it, so a geometry change
    // keeps the placement of the model.
    IGrCombinerSaveWorld(&model->m_combiner, &s_savedWorld);
    Build(model);
    IGrCombinerRestoreWorld(&model->m_combiner, s_savedWorld.Count(), s_savedWorld.Ptr());
    IGrIdMark(DDI_ID_MODEL, model->m_ddiId);
}

void StoreMatrix(TArray<GrMatrix>* matrices, uint32_t index, uint32_t stack) {
    // Index 5 in an array of two grows it to six, with entries 2 to 4 zero. The current matrix of
    // the stack is stored by value, so later changes of the stack do not reach the model.
    GrowZeroed(matrices, index + 1);
    (*matrices)[index] = *GrTransformGetCurrent(stack);
}

CGrIdObject* ResolveGeometry(HGrGeoset geometry) {
    return geometry ? static_cast<CGrIdObject*>(HandleGetObject(geometry, GR_GEOMETRY_KEY)) : nullptr;
}

}  // namespace

void IGrModelCheckClose(const CIGrModel* model) {
    if (model->m_renderRefCount) {
        LogMsgA(LOG_SEVERE, "Model 0x%x closed while queued for render.\n", model->m_key);
        ASSERT_TEXT(false, "Model closed while in render queue");
    }
    if (model->m_cachedCount) {
        LogMsgA(LOG_SEVERE, "Model 0x%x closed while cached.\n", model->m_key);
        ASSERT_TEXT(false, "Model closed while cached");
    }
}

CIGrModel::~CIGrModel() {
    // Runs before any release, since a queued model is still reachable through the render list's
    // bare pointer.
    IGrModelCheckClose(this);
    for (uint32_t i = 0; i < m_submodel.Count(); ++i) {
        ReleaseGeometry(&m_submodel[i]);
        m_submodel[i].material->DecRef();
    }
    if (m_view)
        GrViewRelease(m_view);
    CloseZone(&m_lightSource);
    CloseZone(&m_extraLightZone);
    IGrIdMark(DDI_ID_MODEL, m_ddiId);
}

CIGrModel* IGrModelFromHandle(HGrModel model) {
    return ModelOf(model);
}

// Returns the model with one reference that the caller must drop. The geometry and material arrays
// need count valid entries; enabled and colors may be null, which means all enabled and white.
CIGrModel* IGrModelCreateObject(uint32_t count, CGrIdObject* const* geometries,
                                CIGrMaterial* const* materials, const uint32_t* enabled,
                                const GrColor* colors) {
    ASSERT(PropIsInteractive());
    auto* model = new CIGrModel;
    model->IncRef();
    model->m_extraMatrices.SetChunkSize(MATRIX_GROWTH);
    model->m_textureTransforms.SetChunkSize(MATRIX_GROWTH);
    model->m_submodel.SetCount(count, count);
    model->m_geometry.SetCount(count, count);
    for (uint32_t i = 0; i < count; ++i) {
        GrSubmodel& sub = model->m_submodel[i];
        sub.modelId = model->m_ddiId;
        sub.index = i;
        sub.depth = 0;
        sub.viewStateId = GR_SUBMODEL_NO_ID;
        sub.color = colors ? colors[i].argb : GR_SUBMODEL_WHITE;
        sub.lightSource = nullptr;
        sub.extraLightZone = nullptr;
        GrBoundClear(&sub.bound);
        sub.lightMask = 0;
        sub.constants.SetChunkSize(CONSTANT_GROWTH);
        // BindMaterial releases whatever it finds here, so the pointer must be null before the
        // first binding.
        sub.material = nullptr;
        sub.enabled = enabled ? enabled[i] : 1;
        // The order matters: GrowToMaterial reads sub.shaderFlags, which BindMaterial fills.
        StoreGeometry(model, i, geometries[i]);
        BindMaterial(&sub, materials[i]);
        GrowToMaterial(model, materials[i], sub.shaderFlags);
    }
    Build(model);
    return model;
}

// Bad input gives a warning and a null handle. All handles are resolved before the model exists,
// so an early return has nothing to undo.
HGrModel GrModelCreate(uint32_t count, const HGrGeoset* geosets, const HGrMaterial* materials,
                       const uint32_t* enabled, const GrColor* colors) {
    ASSERT(PropIsInteractive());
    if (count && !geosets) {
        LogMsgA(LOG_WARNING, "GrModelCreate: no geometry (geoset)");
        return nullptr;
    }
    if (count && !materials) {
        LogMsgA(LOG_WARNING, "GrModelCreate: no materials (material)");
        return nullptr;
    }
    TArray<CGrIdObject*> geometry(count);
    TArray<CIGrMaterial*> material(count);
    for (uint32_t i = 0; i < count; ++i) {
        geometry[i] = ResolveGeometry(geosets[i]);
        material[i] = materials[i] ? static_cast<CIGrMaterial*>(
                                         HandleGetObject(materials[i], HANDLE_KEY("grmt")))
                                   : nullptr;
        if (!geometry[i] || !material[i]) {
            LogMsgA(LOG_WARNING, "GrModelCreate: submodel %u has no valid geometry or material (result)", i);
            return nullptr;
        }
    }
    CIGrModel* model = IGrModelCreateObject(count, geometry.Ptr(), material.Ptr(), enabled, colors);
    HGrModel handle = HandleCreate<HGrModel>(model, "HGrModel", MODEL_KEY);
    model->DecRef();
    return handle;
}

// Bakes the placed parts into one geoset and makes a model of one submodel from it. World and
// texture matrices are applied while a part is appended, so the model needs none per part.
HGrModel GrModelCreateMerged(uint32_t count, const HGrGeoset* geosets, HGrMaterial material,
                             const float (*xRows)[4], const float (*yRows)[4], const float (*zRows)[4],
                             const MathVec3* xTexRows, const MathVec3* yTexRows, uint32_t texGenModes) {
    ASSERT(PropIsInteractive());
    ASSERT_TEXT(geosets, "geoset");
    ASSERT_TEXT(xRows, "xWorldTransform");
    ASSERT_TEXT(yRows, "yWorldTransform");
    ASSERT_TEXT(zRows, "zWorldTransform");
    ASSERT_TEXT(xTexRows, "xTextureTransform");
    ASSERT_TEXT(yTexRows, "yTextureTransform");
    CIGrMaterial* mat = IGrMaterialFromHandle(material);
    TArray<CIGrGeoset*> parts(count);
    TArray<GrMatrix> world(count);
    TArray<GrMatrix> texture(count);
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        parts[i] = IGrGeosetFromHandle(geosets[i]);
        // A part is placed with a single world matrix, so it may not bring several matrix groups.
        ASSERT_TEXT(IGrGeosetGetGroupCount(parts[i]) <= 1, "IGrGeosetGetGroupCount(**geosetCurr) <= 1");
        vertexCount += IGrGeosetGetVertexCount(parts[i]);
        indexCount += IGrGeosetGetIndexCount(parts[i]);
        GrMatrixFromRows(&world[i], xRows[i], yRows[i], zRows[i]);
        GrMatrixFromAxes2(&texture[i], xTexRows[i], yTexRows[i]);
    }
    // One 4-bit mode per texture coordinate set, set 0 lowest.
    uint32_t modeSets = 0;
    // The highest set with a mode other than 0 decides: 0x201 has mode 1 in set 0 and mode 2 in
    // set 2, so modeSets becomes 3.
    for (uint32_t n = 0; n < 8; ++n)
        if ((texGenModes >> (4 * n)) & 0xF)
            modeSets = n + 1;
    uint32_t sets = IGrMaterialGetTexArrayRange(mat);
    if (sets < modeSets)
        sets = modeSets;
    uint32_t stride = 0;
    const uint32_t fvf = GrFvfBuild(true, sets, 0, &stride);
    // The multiplication is done in size_t, and the extra byte keeps the request above zero when
    // there are no vertices.
    void* vertices = MEM_ALLOC((size_t)vertexCount * stride + 1, 0);
    auto* indices = static_cast<uint16_t*>(MEM_ALLOC((size_t)indexCount * sizeof(uint16_t) + 1, 0));
    uint32_t vertexOffset = 0;
    uint32_t indexOffset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Taken before the append, which moves vertexOffset past this part.
        uint8_t* first = static_cast<uint8_t*>(vertices) + (size_t)vertexOffset * stride;
        IGrGeosetAppendTransformed(parts[i], vertices, fvf, indices, &vertexOffset, &indexOffset, &world[i],
                                   &texture[i]);
        // Runs after the append because it overwrites coordinates the append wrote. Mode 1 gives
        // the whole part one coordinate, the x and y of its world translation; mode 2 clears the
        // set; other modes leave it.
        for (uint32_t n = 0; n < modeSets; ++n) {
            const uint32_t mode = (texGenModes >> (4 * n)) & 0xF;
            if (mode == 1) {
                const float translation[2] = {world[i].m[0][3], world[i].m[1][3]};
                IGrGeosetSetTexCoordConstant(parts[i], first, fvf, stride, translation, n);
            } else if (mode == 2) {
                IGrGeosetClearTexCoord(parts[i], first, fvf, stride, n);
            }
        }
    }
    ASSERT_TEXT(vertexOffset == vertexCount, "vertexOffset == vertexCount");
    ASSERT_TEXT(indexOffset == indexCount, "indexOffset == indexCount");
    // The transfer flags hand both buffers to the geoset, so they are not freed here.
    CGrIdObject* geoset = IGrGeosetCreate(vertexCount, fvf, vertices, indexCount, indices,
                                          GR_GEOSET_TRANSFER_VERTICES | GR_GEOSET_TRANSFER_INDICES);
    CIGrModel* model = IGrModelCreateObject(1, &geoset, &mat, nullptr, nullptr);
    geoset->DecRef();
    HGrModel handle = HandleCreate<HGrModel>(model, "HGrModel", MODEL_KEY);
    model->DecRef();
    return handle;
}

// Copies the arrays, then takes a reference for each pointer the copy now shares. World matrices
// come along inside the combiner, so no build is needed. The queue and cache counts are not
// copied: a clone of a queued model is not itself queued.
HGrModel GrModelClone(HGrModel source) {
    ASSERT(PropIsInteractive());
    const CIGrModel* from = ModelOf(source);
    auto* model = new CIGrModel;
    model->m_combiner = from->m_combiner;
    model->m_geometry = from->m_geometry;
    model->m_extraMatrices = from->m_extraMatrices;
    model->m_textureTransforms = from->m_textureTransforms;
    model->m_submodel = from->m_submodel;
    for (uint32_t i = 0; i < model->m_submodel.Count(); ++i) {
        GrSubmodel& sub = model->m_submodel[i];
        // Back-end queries find the model through this id; the copied one still names the source.
        sub.modelId = model->m_ddiId;
        if (sub.dynaset)
            sub.dynaset->IncRef();
        if (sub.geoset)
            sub.geoset->IncRef();
        if (sub.castGeoset)
            sub.castGeoset->IncRef();
        sub.material->IncRef();
    }
    model->m_view = from->m_view;
    if (model->m_view)
        model->m_view->IncRef();
    model->m_lightSource = DuplicateZone(from->m_lightSource);
    if (from->m_extraLightZone)
        model->m_extraLightZone = IGrLightZoneDuplicate(from->m_extraLightZone);
    // No reference was taken by hand, so the handle's is the only one and none is dropped
    // afterwards.
    return HandleCreate<HGrModel>(model, "HGrModel", MODEL_KEY);
}

void GrModelSetSortKey(HGrModel model, uint32_t key) {
    ModelOf(model)->m_key = key;
}

void GrModelSetRenderFlags(HGrModel model, uint32_t category) {
    IGrModelSetCategory(ModelOf(model), category);
}

void IGrModelSetCategory(CIGrModel* model, uint32_t category) {
    ASSERT_TEXT(category < 32, "category < 32");
    model->m_category = category;
}

void GrModelSetColor(HGrModel model, const GrColor* color) {
    ASSERT(color);
    CIGrModel* ptr = ModelOf(model);
    for (uint32_t i = 0; i < ptr->m_submodel.Count(); ++i)
        ptr->m_submodel[i].color = color->argb;
}

void GrModelSetSubmodelColor(HGrModel model, uint32_t index, const GrColor* color) {
    ASSERT(color);
    CIGrModel* ptr = ModelOf(model);
    AssertIndex(ptr, index);
    ptr->m_submodel[index].color = color->argb;
}

void GrModelSetSubmodelFlagByte(HGrModel model, uint32_t alpha) {
    CIGrModel* ptr = ModelOf(model);
    for (uint32_t i = 0; i < ptr->m_submodel.Count(); ++i) {
        uint32_t& color = ptr->m_submodel[i].color;
        // Only the low byte of alpha counts: 0x180 on color 0xFF112233 gives 0x80112233.
        color = (color & 0x00FFFFFF) | ((alpha & 0xFF) << 24);
    }
}

// The value is stored as given; zero takes the submodels out of the render queue and out of ray
// casts.
void GrModelSetSubmodelParam(HGrModel model, uint32_t enabled) {
    CIGrModel* ptr = ModelOf(model);
    for (uint32_t i = 0; i < ptr->m_submodel.Count(); ++i)
        ptr->m_submodel[i].enabled = enabled;
}

void GrModelSetSubmodelParamAt(HGrModel model, uint32_t index, uint32_t enabled) {
    CIGrModel* ptr = ModelOf(model);
    AssertIndex(ptr, index);
    ptr->m_submodel[index].enabled = enabled;
}

void GrModelSetSubmodelConstant(HGrModel model, uint32_t index, uint32_t constantId,
                                const float value[4]) {
    ASSERT(value);
    CIGrModel* ptr = ModelOf(model);
    AssertIndex(ptr, index);
    TArray<GrSubmodelConstant>& constants = ptr->m_submodel[index].constants;
    unsigned at = 0;
    // The array is kept sorted by id. On a miss, at receives the place where the id belongs, which
    // keeps the order for the next search.
    GrSubmodelConstant* found = constants.SortedFind(constantId, &at, &GrSubmodelConstant::id);
    if (!found) {
        constants.Insert(at, GrSubmodelConstant{constantId, {}});
        // The pointer is fetched again because the insertion may have moved the array.
        found = &constants[at];
    }
    memcpy(found->value, value, sizeof(found->value));
}

void GrModelSetSubmodelGeoset(HGrModel model, uint32_t index, HGrGeoset geometry) {
    CIGrModel* ptr = ModelOf(model);
    AssertNotQueued(ptr);
    AssertIndex(ptr, index);
    // Resolved and checked before the old geometry is released, so a bad handle stops with the
    // model still whole.
    CGrIdObject* object = ResolveGeometry(geometry);
    ASSERT_TEXT(object, "geometryPtr");
    ReleaseGeometry(&ptr->m_submodel[index]);
    StoreGeometry(ptr, index, object);
    Rebuild(ptr);
}

void GrModelSetGeosets(HGrModel model, uint32_t count, const HGrGeoset* geometries) {
    CIGrModel* ptr = ModelOf(model);
    AssertNotQueued(ptr);
    ASSERT_TEXT(count, "count");
    ASSERT_TEXT(geometries, "geoset");
    // Fewer geometries than submodels are allowed: the first count are replaced and the rest keep
    // theirs. The combiner is rebuilt once at the end.
    ASSERT_TEXT(count <= ptr->m_submodel.Count(), "count <= m_submodel.Count()");
    for (uint32_t i = 0; i < count; ++i) {
        CGrIdObject* object = ResolveGeometry(geometries[i]);
        ASSERT_TEXT(object, "geometryPtr");
        ReleaseGeometry(&ptr->m_submodel[i]);
        StoreGeometry(ptr, i, object);
    }
    Rebuild(ptr);
}

void GrModelSetSubmodelMaterial(HGrModel model, uint32_t index, HGrMaterial material) {
    CIGrModel* ptr = ModelOf(model);
    AssertNotQueued(ptr);
    AssertIndex(ptr, index);
    CIGrMaterial* object = IGrMaterialFromHandle(material);
    ASSERT_TEXT(object, "materialPtr");
    // No rebuild follows: the combiner is built from geometry alone, so a material change leaves
    // it valid.
    BindMaterial(&ptr->m_submodel[index], object);
    uint32_t range = IGrMaterialGetTexTransformRange(object);
    GrowZeroed(&ptr->m_textureTransforms, range);
    GrowZeroed(&ptr->m_extraMatrices, range);
    IGrIdMark(DDI_ID_MODEL, ptr->m_ddiId);
}

void GrModelSetMaterial(HGrModel model, HGrMaterial material) {
    CIGrModel* ptr = ModelOf(model);
    for (uint32_t i = ptr->m_submodel.Count(); i-- > 0;)
        GrModelSetSubmodelMaterial(model, i, material);
}

void GrModelSetTransform(HGrModel model, uint32_t index) {
    CIGrModel* ptr = ModelOf(model);
    IGrCombinerSetWorld(&ptr->m_combiner, index, ptr->m_key);
}

void GrModelLoadTransform(HGrModel model, uint32_t index) {
    GrTransformLoad(GR_TRANSFORM_MODEL, IGrModelGetWorldMatrix(ModelOf(model), index));
}

uint32_t GrModelGetTransformCount(HGrModel model) {
    return ModelOf(model)->m_combiner.m_worldToCombined.Count();
}

void GrModelSetTextureTransform(HGrModel model, uint32_t index) {
    StoreMatrix(&ModelOf(model)->m_textureTransforms, index, GR_TRANSFORM_TEXTURE);
}

void GrModelSetTransform4(HGrModel model, uint32_t index) {
    StoreMatrix(&ModelOf(model)->m_extraMatrices, index, GR_TRANSFORM_EXTRA);
}

void GrModelAttachView(HGrModel model) {
    CIGrModel* ptr = ModelOf(model);
    AssertNotQueued(ptr);
    CGrView* view = GrViewGetCurrent();
    // Referenced before the old view is let go, so attaching the same view again cannot drop it to
    // zero.
    view->IncRef();
    if (ptr->m_view)
        GrViewRelease(ptr->m_view);
    ptr->m_view = view;
}

void GrModelsAttachView(uint32_t count, const HGrModel* models) {
    ASSERT(models || !count);
    for (uint32_t i = 0; i < count; ++i)
        GrModelAttachView(models[i]);
}

void GrModelsAttachLights(uint32_t count, const HGrModel* models) {
    GrModelsSetLightZone(count, models, GrLightZoneGetSelected());
}

void GrModelsSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone) {
    ASSERT(models || !count);
    // Checked once, before the first model is changed. A null zone is allowed and detaches the
    // models.
    if (zone)
        ASSERT_TEXT(HandleGetObject(zone, GR_MODEL_ZONE_KEY), "zonePtr");
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel* ptr = ModelOf(models[i]);
        AssertNotQueued(ptr);
        // Duplicated before the old handle is closed, since zone may be the very handle the model
        // holds.
        HGrLightZone held = DuplicateZone(zone);
        CloseZone(&ptr->m_lightSource);
        ptr->m_lightSource = held;
    }
}

void GrModelsAddCached(uint32_t count, const HGrModel* models) {
    ASSERT(models || !count);
    for (uint32_t i = 0; i < count; ++i)
        ++ModelOf(models[i])->m_cachedCount;
}

void GrModelsReleaseCached(uint32_t count, const HGrModel* models) {
    ASSERT(models || !count);
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel* ptr = ModelOf(models[i]);
        ASSERT_TEXT(ptr->m_cachedCount, "m_cachedCount");
        --ptr->m_cachedCount;
    }
}

void IGrModelUpdate(CIGrModel* model) {
    const uint32_t count = model->m_submodel.Count();
    if (!count)
        return;
    // Brings the bounds in m_geometry up to date; the loop below then copies them into the
    // submodels, where the culling reads them.
    IGrCombinerUpdate(&model->m_combiner, count, model->m_geometry.Ptr(), model->m_key);
    for (uint32_t i = 0; i < count; ++i)
        model->m_submodel[i].bound = model->m_geometry[i].bound;
}

void GrBoundModels(uint32_t count, const HGrModel* models, const MathVec2& point, float* radius,
                   float zRange[2]) {
    ASSERT(!count || models);
    *radius = 0;
    // Starts as an empty range, low end above high end, and stays so when there is no geometry.
    zRange[0] = std::numeric_limits<float>::infinity();
    zRange[1] = -std::numeric_limits<float>::infinity();
    for (uint32_t m = 0; m < count; ++m) {
        CIGrModel* ptr = ModelOf(models[m]);
        // A model with dynamic bounds is updated even when not dirty, as its geometry can change
        // under it.
        if (ptr->m_combiner.m_combinedDirty || ptr->m_combiner.m_dynasetToBound.Count())
            IGrModelUpdate(ptr);
        for (uint32_t i = 0; i < ptr->m_geometry.Count(); ++i) {
            const GrBound& b = ptr->m_geometry[i].bound;
            const GrSphere sphere{b.m_center.x, b.m_center.y, b.m_center.z, b.m_sphereRadius};
            GrBoundAddToCylinder(1, &sphere, point, radius, zRange);
        }
    }
}

// On entry *dist is the farthest distance of interest; on a hit it becomes the distance found.
// Since it shrinks from submodel to submodel, later ones need to be nearer, and the result is true
// only when it ended up shorter than it began.
bool GrModelIntersectRay(HGrModel model, const MathVec3& origin, const MathVec3& unitDirection,
                         float radius, float* dist, uint32_t flags) {
    ASSERT(dist);
    const MathVec3& d = unitDirection;
    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    // The limit is on the squared length, so it allows about 1 percent of error in the length:
    // 1.01 squared is 1.0201, just outside.
    if (std::fabs(squared - 1.0f) > 0.02f) {
        LogMsgA(LOG_SEVERE, "(%g, %g, %g) magnitude %g", d.x, d.y, d.z, std::sqrt(squared));
        ASSERT_TEXT(false, "Invalid unit vector");
    }
    CIGrModel* ptr = ModelOf(model);
    // Dynamic bounds are not a reason to update here, as dynamic submodels have no castGeoset and
    // are skipped.
    if (ptr->m_combiner.m_combinedDirty)
        IGrModelUpdate(ptr);
    const float start = *dist;
    for (uint32_t i = ptr->m_submodel.Count(); i-- > 0;) {
        const GrSubmodel& sub = ptr->m_submodel[i];
        if (!sub.enabled || !sub.castGeoset)
            continue;
        if ((flags & GR_RAY_SKIP_TRANSLUCENT) && (sub.shaderFlags & SHADER_TRANSLUCENT))
            continue;
        const GrBound& bound = ptr->m_geometry[i].bound;
        const GrSphere sphere{bound.m_center.x, bound.m_center.y, bound.m_center.z, bound.m_sphereRadius};
        // A thin ray is skipped unless it enters the bounding sphere before *dist; the negated
        // less-than also skips a distance that is not a number. A ray with radius is tested as a
        // cone.
        if (radius == 0 ? !(GrBoundRayEntry(sphere, origin, d) < *dist)
                        : !GrBoundTouchesCone(sphere, origin, d, radius))
            continue;
        uint32_t groups = 0;
        const GrMatrix* matrices = nullptr;
        IGrCombinerGetRange(&ptr->m_combiner, i, &groups, &matrices);
        IGrGeosetIntersectGroups(sub.castGeoset, matrices, origin, d, radius, dist);
    }
    return *dist < start;
}

uint32_t IGrModelGetSortKey(uint32_t modelId) {
    return IGrModelGetKey(static_cast<CIGrModel*>(IGrIdDeref(DDI_ID_MODEL, modelId)));
}

uint32_t IGrModelGetKey(const CIGrModel* model) {
    return model->m_key;
}

// The returned pointer looks into the combiner's storage and holds until its next update or build.
void IGrModelGetCombinedRange(CIGrModel* model, uint32_t submodel, uint32_t* count,
                              const GrMatrix** matrices) {
    ASSERT_TEXT(submodel < model->m_submodel.Count(), "submodel < m_submodel.Count()");
    if (model->m_combiner.m_combinedDirty)
        IGrModelUpdate(model);
    IGrCombinerGetRange(&model->m_combiner, submodel, count, matrices);
}

CGrIdObject* IGrModelGetSubmodelGeometry(CIGrModel* model, uint32_t index) {
    AssertIndex(model, index);
    const GrSubmodel& sub = model->m_submodel[index];
    if (sub.dynaset)
        return sub.dynaset;
    if (sub.geoset)
        return sub.geoset;
    return sub.castGeoset;
}

void IGrModelGetExtraMatrices(CIGrModel* model, uint32_t* count, const GrMatrix** matrices) {
    *count = model->m_extraMatrices.Count();
    *matrices = model->m_extraMatrices.Ptr();
}

void IGrModelGetTextureTransforms(CIGrModel* model, uint32_t* count, const GrMatrix** matrices) {
    *count = model->m_textureTransforms.Count();
    *matrices = model->m_textureTransforms.Ptr();
}

const GrMatrix* IGrModelGetWorldMatrix(CIGrModel* model, uint32_t index) {
    const GrCombiner& comb = model->m_combiner;
    ASSERT_TEXT(index < comb.m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    // Two steps: the world index goes through m_worldToCombined to the slot in m_combined. Nothing
    // is updated first, so this reads the matrix as last stored.
    return &comb.m_combined[comb.m_worldToCombined[index]];
}

void IGrModelGetBounds(CIGrModel* model, uint32_t* count, const GrSphere** spheres) {
    if (model->m_combiner.m_combinedDirty || model->m_combiner.m_dynasetToBound.Count())
        IGrModelUpdate(model);
    *count = model->m_combiner.m_combinedTransformedBound.Count();
    *spheres = model->m_combiner.m_combinedTransformedBound.Ptr();
}

void IGrModelResetTransform(CIGrModel* model, uint32_t index) {
    GrCombiner& comb = model->m_combiner;
    ASSERT_TEXT(index < comb.m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    GrMatrixSetIdentity(&comb.m_combined[comb.m_worldToCombined[index]]);
    // The matrix was written past the setter, so the flag has to be raised by hand; without it the
    // bounds of the old placement would stay in use.
    comb.m_combinedDirty = true;
}

// --- Render queue -------------------------------------------------------------

namespace {

// What one queueing call gives each model it queues.
struct QueueCall {
    uint32_t device;
    float* categoryCounters;
    uint32_t categoryMask;
    uint32_t flags;
    uint32_t quality;
    // Shared by the models of a call so that runs with the same material are marked once; never
    // null, as both makers of a call supply one of their own when the caller has none.
    GrMarkMemo* marked;
};

TArray<CIGrModel*>& RenderList(uint32_t device) {
    // Device ids index the vector directly. Growing it may move the lists, so a reference from
    // here holds until a new higher id is asked for.
    if (s_renderLists.size() <= device)
        s_renderLists.resize(device + 1);
    TArray<CIGrModel*>& list = s_renderLists[device];
    list.SetChunkSize(RENDER_LIST_GROWTH);
    return list;
}

// Where the queueing loop puts the submodels it queues: the sort lists, or
// the drawing call's items.
// Each has a survey of its own that a model's loop keeps.
struct ToSortLists {
    struct Survey {};
    TArray<GrSubmodel*>* lists;
    // Stores a bare pointer into the model's submodel array; depth and view are read from the
    // submodel, which the loop has filled before.
    void Put(GrSubmodel& sub, float, uint32_t, Survey*) const { lists[sub.sortOrder].Add(&sub); }
    void Merge(const Survey&) const {}
};

struct ToItems {
    using Survey = GrDrawSurvey;
    GrDrawItems* items;
    [[gnu::always_inline]] void Put(GrSubmodel& sub, float depth, uint32_t viewId, Survey* survey) const {
        sub.lightMask = 0;  // a lit item's mask is placed when it is written
        GrDrawItem& item = *items->Append();
        item.sub = &sub;
        const uint32_t constantCount = sub.constants.Count();
        item.constants = constantCount ? sub.constants.Ptr() : nullptr;
        item.constantCount = constantCount;
        item.modelId = sub.modelId;
        item.index = sub.index;
        const bool dynamic = sub.dynasetId != GR_SUBMODEL_NO_ID;
        item.geometryId = dynamic ? sub.dynasetId : sub.geosetId;
        item.viewId = viewId;
        const uint32_t instanceFlags = sub.instanceFlags;
        item.instanceFlags = instanceFlags;
        // Halves the four channels in one step. The shift pushes the low bit of a byte into the
        // top of the next, and the mask removes it: 0xFF804020 becomes 0x7FC02010, then
        // 0x7F402010.
        item.color = instanceFlags & INSTANCE_HALF_COLOR ? (sub.color >> 1) & 0x7F7F7F7F : sub.color;
        item.shaderId = sub.shaderId;
        item.shaderFlags = sub.shaderFlags;
        item.collageId = sub.collageId;
        item.depth = depth;
        item.kind = sub.sortOrder | (dynamic ? GR_DRAW_ITEM_DYNAMIC : 0);
        items->Note(item, survey);
    }
    void Merge(const Survey& survey) const { items->Merge(survey); }
};

// IGrModelQueueSubmodels' work, inline in the loops that queue many models:
// a frame of many small models spent as much on the calls as on the work.
// The counters are summed in registers over the model's submodels (the same
// additions in the same order) and stored once.
template <class Sink>
[[gnu::always_inline]] inline void QueueSubmodels(CIGrModel* model, const QueueCall& call, const Sink& sink) {
    // A model left out here is neither updated nor counted, and needs no view.
    if (!(call.categoryMask & (1u << (model->m_category & 31))))
        return;
    const uint32_t count = model->m_submodel.Count();
    // Has to come before the culling, which reads the bounds this copies into the submodels.
    if (count && (model->m_combiner.m_combinedDirty || model->m_combiner.m_dynasetToBound.Count()))
        IGrModelUpdate(model);
    ASSERT_TEXT(model->m_view, "m_frustum");
    uint32_t viewId = 0;
    const MathPlane* planes = nullptr;
    float reach = 0;
    uint32_t occluderCount = 0;
    const MathPlane* occluders = nullptr;
    IGrViewGetCullData(model->m_view, &viewId, &planes, &reach, &occluderCount, &occluders);
    GrCullPlanes view;
    IGrBoundCullPrepare(planes, reach, occluderCount, occluders, &view);
    uint32_t quality = call.quality;
    if (quality == GR_QUALITY_ASK_DEVICE)
        quality = GrDeviceGetShaderQuality(call.device);
    // Splits the work in two passes: with the flag only submodels of the last sort order are
    // queued, without it all others, so the two calls together queue none twice.
    const bool lastGroupOnly = (call.flags & GR_QUEUE_LAST_GROUP) != 0;
    GrMarkMemo& marked = *call.marked;
    // Only marking textures can clone one: the serial is read again after it.
    uint32_t serial = IGrTextureGetCloneSerial();
    const uint32_t category = model->m_category;
    float* const categoryCounter = category < GR_CATEGORY_COUNTERS ? &call.categoryCounters[category] : nullptr;
    float categoryTriangles = 0;
    HGrLightZone const lightSource = model->m_lightSource;
    HGrLightZone const extraLightZone = model->m_extraLightZone;
    GrSubmodel* const submodels = model->m_submodel.Ptr();
    typename Sink::Survey survey;
    uint32_t queued = 0;
    uint32_t triangleSum = 0;
    uint32_t vertexSum = 0;
    // The view-volume tests of a run of submodels first, and their depths
    // in a loop of their own: each depth is a long chain of dependent
    // arithmetic (a division), and with the rest of the work between them
    // hardly two were in flight at once.
    constexpr uint32_t RUN = 16;
    bool seen[RUN];
    double nearest[RUN];
    float depths[RUN];
    for (uint32_t runStart = 0; runStart < count; runStart += RUN) {
        // With 37 submodels the runs are 16, 16 and 5. The difference cannot wrap, since the loop
        // runs while runStart is below count.
        const uint32_t runEnd = count - runStart < RUN ? count : runStart + RUN;
        const uint32_t run = runEnd - runStart;
        // Four at a time where the cheap tests settle them.
        uint32_t i = 0;
        for (; i + 4 <= run; i += 4) {
            const GrSubmodel* four = &submodels[runStart + i];
            const GrBound* const bounds[4] = {&four[0].bound, &four[1].bound, &four[2].bound, &four[3].bound};
            // Bit n stands for lane n. The comparisons with 0 matter because enabled can hold any
            // value, of which a plain shift would use all the bits.
            const uint32_t enabled = (four[0].enabled != 0) | (four[1].enabled != 0) << 1 |
                                     (four[2].enabled != 0) << 2 | (four[3].enabled != 0) << 3;
            uint32_t seenLanes;
            // Bits in settled mark lanes the quick test decided; for those seenLanes holds the
            // answer, and the other enabled ones go through the full test one by one.
            const uint32_t settled = IGrBoundCullNearest4(bounds, view, enabled, &seenLanes, &nearest[i]);
            for (uint32_t lane = 0; lane < 4; ++lane) {
                bool in = false;
                if ((enabled >> lane) & 1) {
                    if ((settled >> lane) & 1) {
                        in = (seenLanes >> lane) & 1;
                    } else {
                        nearest[i + lane] = 0;
                        in = IGrBoundCullNearest(*bounds[lane], view, &nearest[i + lane]);
                    }
                }
                // Depths are computed for the whole run, seen or not; 0 replaces whatever the
                // group test left for a rejected lane.
                if (!in)
                    nearest[i + lane] = 0;
                seen[i + lane] = in;
            }
        }
        for (; i < run; ++i) {
            const GrSubmodel& sub = submodels[runStart + i];
            nearest[i] = 0;
            seen[i] = sub.enabled && IGrBoundCullNearest(sub.bound, view, &nearest[i]);
        }
        for (uint32_t i = 0; i < run; ++i) {
            const float depth = IGrBoundCullKey(nearest[i], reach);
            depths[i] = depth > 0 ? depth : 0;  // negative or not a number: 0
        }
    for (uint32_t i = runStart; i < runEnd; ++i) {
        GrSubmodel& sub = submodels[i];
        if (!seen[i - runStart])
            continue;
        // A material found drawable stays so until textures are marked.
        if (sub.material != marked.drawable) {
            if (!IGrMaterialIsDrawable(sub.material))
                continue;
            marked.drawable = sub.material;
        }
        const float depth = depths[i - runStart];
        if (lastGroupOnly != (sub.sortOrder == LAST_SORT_ORDER))
            continue;
        uint32_t triangles;
        uint32_t vertices;
        if (sub.dynaset) {
            const uint32_t indexCount = sub.dynaset->GetIndexCount();
            vertices = sub.dynaset->GetVertexCount();
            // Geometry without indices draws its vertices in order: 36 vertices give 12 triangles.
            triangles = (indexCount ? indexCount : vertices) / 3;
        } else {
            // IGrGeosetGetIndexCount and IGrGeosetGetVertexCount, read here.
            const CIGrGeosetData* data = sub.geoset->m_data;
            triangles = data->m_indices.Count() / 3;
            vertices = data->m_usedVertexCount;
        }
        // Nothing to draw, fewer than three indices included; the submodel is left without depth,
        // view or lights from this call.
        if (!triangles)
            continue;
        ASSERT_TEXT(vertices, "vertexCount");
        // Filled before Put, since the sort lists carry just the pointer and their reader finds
        // these values in the submodel.
        sub.depth = depth;
        sub.viewStateId = viewId;
        sub.lightSource = lightSource;
        sub.extraLightZone = extraLightZone;
        ASSERT_TEXT(sub.sortOrder < GR_SORTS, "submodel->sortOrder < GR_SORTS");
        sink.Put(sub, depth, viewId, &survey);
        // Marking is skipped while the material is that of the last marking and no texture has
        // been cloned since. The serial is read after the marking, so clones made by it do not
        // count as news.
        if (sub.material != marked.material || serial != marked.serial) {
            IGrMaterialMarkTextures(sub.material, call.device, quality, static_cast<int>(depth));
            serial = IGrTextureGetCloneSerial();
            marked.material = sub.material;
            marked.serial = serial;
            marked.drawable = nullptr;
        }
        // The device counts the first categories only; a higher category
        // has no counter.
        if (categoryCounter) {
            // Loaded with the first queued submodel and stored only if there was one, so a model
            // that queues nothing leaves the counter untouched.
            if (!queued)
                categoryTriangles = *categoryCounter;
            categoryTriangles += static_cast<float>(triangles);
        }
        triangleSum += triangles;
        vertexSum += vertices;
        ++queued;
    }
    }
    if (categoryCounter && queued)
        *categoryCounter = categoryTriangles;
    sink.Merge(survey);
    g_grCounters[COUNTER_TRIANGLES] += triangleSum;
    g_grCounters[COUNTER_VERTICES] += vertexSum;
    g_grCounters[COUNTER_SUBMODELS] += count;
    g_grCounters[COUNTER_SUBMODELS_DRAWN] += queued;
    g_grCounters[COUNTER_TRANSFORMS] +=
        model->m_combiner.m_worldToCombined.Count() + model->m_textureTransforms.Count();
}

}  // namespace

GrDrawItems::~GrDrawItems() {
    // m_storage is the pointer new returned; m_items is moved up to a 64-byte boundary inside it
    // and must not be deleted.
    delete[] m_storage;
    for (IdNotes* ids : {&m_shaders, &m_collages}) {
        delete[] ids->notes;
        delete[] ids->noted;
    }
}

void GrDrawItems::Begin(uint32_t depthGroups, bool keepNearest) {
    m_count = 0;
    m_survey = GrDrawSurvey();
    m_depthGroups = depthGroups;
    m_keepNearest = keepNearest;
    // A note belongs to this call when it carries this number, so raising it outdates all notes
    // without touching them.
    if (++m_call == 0) {
        // The numbers wrapped: no note may seem to be of this call.
        m_call = 1;
        // New notes start at call 0, so 0 is never used as a live number.
        for (IdNotes* ids : {&m_shaders, &m_collages}) {
            for (uint32_t id = 0; id < ids->count; ++id)
                ids->notes[id].call = 0;
        }
    }
    for (IdNotes* ids : {&m_shaders, &m_collages}) {
        ids->notedCount = 0;
        // With keepNearest the distances of earlier calls stand; otherwise they start again from
        // infinity.
        if (!keepNearest) {
            for (uint32_t id = 0; id < ids->count; ++id)
                ids->notes[id].nearest = std::numeric_limits<float>::infinity();
        }
    }
}

// Extends the notes so that id is a valid index. Meant for an id at or beyond count: the last line
// sets the count to id + 1, which would cut the array for a smaller one.
void GrDrawItems::GrowIds(IdNotes* ids, uint32_t id) {
    ASSERT(id != GR_SUBMODEL_NO_ID);
    if (id >= ids->capacity) {
        // Grows by half, or straight to the id: from capacity 8, id 10 gives 12 and id 100 gives
        // 101.
        const uint32_t capacity = std::max(id + 1, ids->capacity + ids->capacity / 2);
        auto* notes = new GrDrawIdNote[capacity];
        auto* noted = new uint32_t[capacity];
        if (ids->count)
            memcpy(notes, ids->notes, size_t(ids->count) * sizeof(GrDrawIdNote));
        if (ids->notedCount)
            memcpy(noted, ids->noted, size_t(ids->notedCount) * sizeof(uint32_t));
        delete[] ids->notes;
        delete[] ids->noted;
        ids->notes = notes;
        ids->noted = noted;
        ids->capacity = capacity;
    }
    // Without keepNearest a new note starts at infinity, just as Begin resets the old ones; with
    // it, at 0. Its call number 0 matches no call.
    const GrDrawIdNote fresh = {m_keepNearest ? 0 : std::numeric_limits<float>::infinity(), 0, 0};
    for (uint32_t at = ids->count; at <= id; ++at)
        ids->notes[at] = fresh;
    ids->count = id + 1;
}

// Enlarges the storage and takes the next slot in one step. Capacity goes 256, 384, 576. Earlier
// pointers to items are invalid afterwards.
GrDrawItem* GrDrawItems::Grow() {
    const uint32_t capacity = m_capacity ? m_capacity + m_capacity / 2 : 256;
    auto* storage = new uint8_t[size_t(capacity) * sizeof(GrDrawItem) + 64];
    // Rounds up to the next multiple of 64: an address ending in 0x10 moves up by 48 bytes. The 64
    // extra bytes allocated above leave room for the shift, at most 63.
    auto* items = reinterpret_cast<GrDrawItem*>((reinterpret_cast<uintptr_t>(storage) + 63) & ~uintptr_t(63));
    if (m_count)
        memcpy(items, m_items, size_t(m_count) * sizeof(GrDrawItem));
    delete[] m_storage;
    m_storage = storage;
    m_items = items;
    m_capacity = capacity;
    return &m_items[m_count++];
}

void IGrModelQueue(uint32_t device, CIGrModel* model, float* categoryCounters, uint32_t categoryMask,
                   uint32_t flags, TArray<GrSubmodel*>* sortLists, uint32_t quality, GrMarkMemo* memo) {
    TArray<CIGrModel*>& list = RenderList(device);
    // Count and list entry go together: the release lowers the count once per entry, so a model
    // queued twice is released twice. Both are made even if the mask then rejects the model.
    ++model->m_renderRefCount;
    list.Add(model);
    IGrModelQueueSubmodels(model, device, categoryCounters, categoryMask, flags, sortLists, quality, memo);
}

void IGrModelsQueue(uint32_t device, uint32_t count, const HGrModel* models, float* categoryCounters,
                    uint32_t categoryMask, uint32_t flags, GrDrawItems* items, uint32_t quality,
                    GrMarkMemo* memo) {
    if (!count)
        return;
    TArray<CIGrModel*>& list = RenderList(device);
    GrMarkMemo ownMemo;
    const QueueCall call = {device, categoryCounters, categoryMask, flags, quality, memo ? memo : &ownMemo};
    const ToItems sink{items};
    // The models lie apart in memory: while one is queued, the next one's
    // submodels (each spans up to three cache lines: the record's words, the
    // bound, the enabled flag with the geometry and material) and the
    // handle after it are asked for. With only the bounds asked for, a
    // frame of 100,000 submodels spent about 7 cycles an item more.
    constexpr uint32_t HANDLES_AHEAD = 3;
    constexpr uint32_t SUBMODELS_AHEAD = 16;
    CIGrModel* next = ModelOf(models[0]);
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel* model = next;
        if (i + HANDLES_AHEAD < count)
            __builtin_prefetch(models[i + HANDLES_AHEAD]);
        if (i + 1 < count) {
            next = ModelOf(models[i + 1]);
            const GrSubmodel* submodels = next->m_submodel.Ptr();
            const uint32_t ahead = std::min(next->m_submodel.Count(), SUBMODELS_AHEAD);
            for (uint32_t k = 0; k < ahead; ++k) {
                __builtin_prefetch(&submodels[k]);
                __builtin_prefetch(&submodels[k].bound);
                __builtin_prefetch(&submodels[k].enabled);
            }
        }
        ++model->m_renderRefCount;
        list.Add(model);
        QueueSubmodels(model, call, sink);
    }
}

// Does not touch the render list or the reference count, so a caller other than IGrModelQueue has
// to keep the model unchanged and alive while the sort lists are in use.
void IGrModelQueueSubmodels(CIGrModel* model, uint32_t device, float* categoryCounters,
                            uint32_t categoryMask, uint32_t flags, TArray<GrSubmodel*>* sortLists,
                            uint32_t quality, GrMarkMemo* memo) {
    GrMarkMemo ownMemo;
    const QueueCall call = {device, categoryCounters, categoryMask, flags, quality, memo ? memo : &ownMemo};
    QueueSubmodels(model, call, ToSortLists{sortLists});
}

void IGrModelsReleaseRendered(uint32_t device) {
    if (device >= s_renderLists.size())
        return;
    TArray<CIGrModel*>& list = s_renderLists[device];
    for (uint32_t i = 0; i < list.Count(); ++i) {
        CIGrModel* model = list[i];
        ASSERT_TEXT(model->m_renderRefCount, "m_renderRefCount");
        --model->m_renderRefCount;
    }
    list.Truncate(0);
}

// --- Back-end queries -----------------------------------------------------------

namespace {

CIGrModel* ModelFromId(uint32_t modelId) {
    return static_cast<CIGrModel*>(IGrIdDeref(DDI_ID_MODEL, modelId));
}

float* Scratch(TArray<float>* scratch, uint32_t floats) {
    // Grows to the largest answer so far and is not cleared, so the caller has to write what it
    // hands out.
    if (scratch->Count() < floats)
        scratch->SetCount(floats, floats);
    return scratch->Ptr();
}

// The matrix of index (low 8 bits) from the model's array; it must exist.
const GrMatrix& Selected(const TArray<GrMatrix>& matrices, int32_t index) {
    // 0x103 selects matrix 3. The value -1 would become 255, so callers sort it out first.
    const uint32_t at = static_cast<uint32_t>(index) & 0xFF;
    ASSERT_TEXT(at < matrices.Count(), "index < transformCount");
    return matrices[at];
}

}  // namespace

void IGrModelGetSubmodelMatrix(uint32_t modelId, uint32_t submodel, const void** matrices) {
    uint32_t count = 0;
    const GrMatrix* range = nullptr;
    // Hands out the combiner's own matrices, flags word included, so the step from one to the next
    // is 52 bytes; nothing is copied.
    IGrModelGetCombinedRange(ModelFromId(modelId), submodel, &count, &range);
    *matrices = range;
}

void IGrModelGetSubmodelMatrices(uint32_t modelId, uint32_t submodel, uint32_t* count,
                                 const float** matrices) {
    const GrMatrix* range = nullptr;
    IGrModelGetCombinedRange(ModelFromId(modelId), submodel, count, &range);
    // Packs the 3x4 values without the flags: twelve floats a matrix, so two matrices take 24.
    float* out = Scratch(&s_matrixScratch, *count * 12);
    for (uint32_t k = 0; k < *count; ++k)
        memcpy(out + k * 12, range[k].m, 12 * sizeof(float));
    *matrices = out;
}

void IGrModelGetSubmodelMatrices4(uint32_t modelId, uint32_t submodel, uint32_t* count,
                                  const float** matrices) {
    const GrMatrix* range = nullptr;
    IGrModelGetCombinedRange(ModelFromId(modelId), submodel, count, &range);
    // The same buffer as the 3x4 query, so each of the two overwrites the other's answer.
    float* out = Scratch(&s_matrixScratch, *count * 16);
    for (uint32_t k = 0; k < *count; ++k)
        GrMatrixToRowVector4(range[k], reinterpret_cast<float(*)[4]>(out + k * 16));
    *matrices = out;
}

void IGrModelGetExtraMatrices2(uint32_t modelId, uint32_t count, const int32_t* indices,
                               const float** out) {
    const CIGrModel* model = ModelFromId(modelId);
    float* at = Scratch(&s_extraScratch, count * 4);
    for (uint32_t i = 0; i < count; ++i) {
        // Leaves the four floats of this entry as the buffer had them.
        if (indices[i] == -1)
            continue;
        const GrMatrix& m = Selected(model->m_extraMatrices, indices[i]);
        float* entry = at + i * 4;
        // Written column by column: as two rows {m00, m10} and {m01, m11}, which a row vector (x,
        // y) multiplies from the left to get the matrix's result.
        entry[0] = m.m[0][0];
        entry[1] = m.m[1][0];
        entry[2] = m.m[0][1];
        entry[3] = m.m[1][1];
    }
    *out = at;
}

void IGrModelGetTexTransforms4(uint32_t modelId, uint32_t count, const int32_t* indices,
                               const uint32_t* full, const float** out) {
    const CIGrModel* model = ModelFromId(modelId);
    float* at = Scratch(&s_texScratch, count * 16);
    for (uint32_t i = 0; i < count; ++i) {
        if (indices[i] == -1)
            continue;
        const GrMatrix& m = Selected(model->m_textureTransforms, indices[i]);
        auto* entry = reinterpret_cast<float(*)[4]>(at + i * 16);
        if (full && full[i]) {
            GrMatrixToRowVector4(m, entry);
            continue;
        }
        memset(entry, 0, 16 * sizeof(float));
        entry[0][0] = m.m[0][0];
        entry[0][1] = m.m[1][0];
        entry[1][0] = m.m[0][1];
        entry[1][1] = m.m[1][1];
        // The translation goes into row 2, not row 3, so the short form expects coordinates as (u,
        // v, 1): u becomes u * m00 + v * m01 + m03. With a translation of 0.5 and an otherwise
        // unit matrix, u = 0.25 gives 0.75.
        entry[2][0] = m.m[0][3];
        entry[2][1] = m.m[1][3];
        entry[2][2] = 1;
        entry[3][3] = 1;
    }
    *out = at;
}

void IGrViewGetSubmodelDepthPlanes(uint32_t viewId, uint32_t modelId, uint32_t submodel,
                                   const float (**planes)[4]) {
    const auto* view = static_cast<const CGrView*>(IGrIdDeref(DDI_ID_VIEW, viewId));
    uint32_t count = 0;
    const GrMatrix* range = nullptr;
    IGrModelGetCombinedRange(ModelFromId(modelId), submodel, &count, &range);
    // Room for one plane of four floats for each matrix of the submodel's range.
    auto* out = reinterpret_cast<float(*)[4]>(Scratch(&s_planeScratch, count * 4));
    IGrViewGetDepthPlanes(view, count, range, out);
    *planes = out;
}
