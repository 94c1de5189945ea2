// Models: what the graphics layer draws. A model is a list of submodels, each
// one piece of geometry (a geoset, or dynamic geometry such as a dynaset)
// with one material, placed by the model's world transforms through its
// transform combiner. A model also carries a key (its sort key and its name
// in log lines), the view state it is drawn with, a light source (a light
// zone) and an extra light zone, a render category, texture transforms and
// extra matrices for its materials, and per-submodel colours, enabled flags
// and shader constant values.
//
// A model is frozen while a device's render list holds it: the structural
// setters (view, lights, geometry, material) and closing the last handle of
// a queued or cached model are caller faults and fatal. Transforms, colours,
// enabled flags and constants may change at any time.
//
// Interactive thread only. Every call takes an HGrModel; a handle of another
// kind of id object logs "Unexpected type on id object.  Expected %u, got
// %u.\n" and fails "ptr->m_type == type".
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/gr.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grcombiner_int.h"
#include "engine/gr/grdyn_int.h"
#include "engine/gr/grgeo_int.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatrix.h"

class CGrView;

// A shader constant value of a submodel, kept sorted by constant id.
struct GrSubmodelConstant {
    uint32_t id;
    float value[4];
};
static_assert(sizeof(GrSubmodelConstant) == 20);

constexpr uint32_t GR_SUBMODEL_NO_ID = 0xFFFFFFFF;
constexpr uint32_t GR_SUBMODEL_WHITE = 0xFFFFFFFF;
// Ray casts with this flag pass through translucent submodels.
constexpr uint32_t GR_RAY_SKIP_TRANSLUCENT = 0x1;

// One submodel: its geometry and material, the material's binding, and what
// the render queue writes when it queues the submodel.
struct GrSubmodel {
    uint32_t modelId;
    uint32_t index;
    uint32_t dynasetId;   // its dynamic geometry's DDI id, or GR_SUBMODEL_NO_ID
    uint32_t geosetId;    // its geoset's DDI id, or GR_SUBMODEL_NO_ID
    uint32_t sortOrder;   // from the material, 1..16
    float depth;          // view depth, set when queued (never negative)
    uint32_t shaderId;
    uint32_t shaderFlags;
    uint32_t collageId;
    uint32_t instanceFlags;
    uint32_t viewStateId;  // set when queued; GR_SUBMODEL_NO_ID before
    uint32_t color;        // ARGB, alpha in the top byte
    HGrLightZone lightSource;     // the model's, set when queued
    HGrLightZone extraLightZone;  // the model's, set when queued
    GrBound bound;                // world space, as of the last update
    uint32_t lightMask;           // bit i: light slot i of the item's batch
    TArray<GrSubmodelConstant> constants;
    CIGrDynGeometry* dynaset;  // one reference, or null
    CIGrGeoset* geoset;        // one reference, or null: the geometry drawn
    CIGrGeoset* castGeoset;    // its own reference of the same geoset
    CIGrMaterial* material;    // one reference
    uint32_t enabled;          // 0 hides it from drawing and ray casts
};

class CIGrModel : public CGrIdObject {
public:
    CIGrModel() : CGrIdObject(DDI_ID_MODEL) {}
    ~CIGrModel() override;

    uint32_t m_cachedCount = 0;  // render caches holding the model
    GrCombiner m_combiner;
    // The combiner's view of the submodels, one per submodel, with the
    // bounds it refreshes.
    TArray<GrCombinerSubmodel> m_geometry;
    uint32_t m_key = 0;
    CGrView* m_view = nullptr;                // one reference
    HGrLightZone m_lightSource = nullptr;     // own handle, or null
    HGrLightZone m_extraLightZone = nullptr;  // own handle, or null
    uint32_t m_category = 0;                  // 0..31
    TArray<GrMatrix> m_extraMatrices;
    uint32_t m_renderRefCount = 0;  // device render lists holding the model
    TArray<GrSubmodel> m_submodel;
    TArray<GrMatrix> m_textureTransforms;
};

// A model of count submodels: geometry i (a geoset or dynamic geometry
// handle) with material i, enabled[i] (null: all enabled) and colours[i]
// (null: all 0xFFFFFFFF). Null with a log line when an array is missing or a
// handle does not resolve. Declared with the frame system's calls in gr.h.
// HGrModel GrModelCreate(...);

// A model of one submodel: the geosets (at most one used group each) merged
// into one geoset of positions, normals and texture coordinates, geoset i
// placed by the world rows xRows[i], yRows[i], zRows[i] (three coefficients
// and a translation each) and its texture set 0 by (xTexRows[i].x, .y, 0,
// .z), (yTexRows[i].x, .y, 0, .z). texGenModes has a 4-bit mode per texture
// coordinate set (set 0 lowest): 1 writes the part's world translation x, y
// into that set, 2 writes (0, 0), both only for parts whose own format lacks
// the set.
HGrModel GrModelCreateMerged(uint32_t count, const HGrGeoset* geosets, HGrMaterial material,
                             const float (*xRows)[4], const float (*yRows)[4], const float (*zRows)[4],
                             const MathVec3* xTexRows, const MathVec3* yTexRows, uint32_t texGenModes);

// A deep copy with a new id: key and category 0, not queued, not cached; the
// view state and light source are shared, the extra light zone duplicated.
HGrModel GrModelClone(HGrModel model);

// The vertical cylinder about point (x, y) that holds the submodel spheres of
// count models (their world bounds, refreshed first when stale): *radius the
// cylinder's radius, zRange {min, max} the spheres' height range. Spheres of
// radius 0 are skipped; with none left the radius is 0 and the range
// {+infinity, -infinity}. A handle that is not a model is fatal.
void GrBoundModels(uint32_t count, const HGrModel* models, const MathVec2& point, float* radius,
                   float zRange[2]);

// GrModelCreate's model as an object with one reference for the caller.
CIGrModel* IGrModelCreateObject(uint32_t count, CGrIdObject* const* geometries,
                                CIGrMaterial* const* materials, const uint32_t* enabled,
                                const GrColor* colors);

CIGrModel* IGrModelFromHandle(HGrModel model);

// What the last release of a model checks first: a model still in a render
// list or a render cache is fatal.
void IGrModelCheckClose(const CIGrModel* model);

// Colours (ARGB) of every submodel or of one; the alpha byte of every one.
void GrModelSetColor(HGrModel model, const GrColor* color);
void GrModelSetSubmodelColor(HGrModel model, uint32_t index, const GrColor* color);
// Enabled flags (0 or 1) of every submodel or of one.
void GrModelSetSubmodelParamAt(HGrModel model, uint32_t index, uint32_t enabled);
// Inserts or replaces the submodel's value of the constant.
void GrModelSetSubmodelConstant(HGrModel model, uint32_t index, uint32_t constantId,
                                const float value[4]);

// Geometry and materials (not while queued).
void GrModelSetSubmodelGeoset(HGrModel model, uint32_t index, HGrGeoset geometry);
void GrModelSetGeosets(HGrModel model, uint32_t count, const HGrGeoset* geometries);
void GrModelSetSubmodelMaterial(HGrModel model, uint32_t index, HGrMaterial material);
void GrModelSetMaterial(HGrModel model, HGrMaterial material);

// Loads world transform index as the current matrix of transform stack 2.
void GrModelLoadTransform(HGrModel model, uint32_t index);
// How many world transforms the model's submodels name (the indices that
// GrModelSetTransform and GrModelLoadTransform take).
uint32_t GrModelGetTransformCount(HGrModel model);
// Store the current matrix of stack 3 (texture) or 4 (extra) at index,
// growing the array with zeroed matrices up to index + 1.
void GrModelSetTextureTransform(HGrModel model, uint32_t index);
void GrModelSetTransform4(HGrModel model, uint32_t index);

// The current light zone (or none), or the given zone (null: none), as the
// models' light source (not while queued).
void GrModelsAttachLights(uint32_t count, const HGrModel* models);
void GrModelsSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone);

// Casts a ray (radius 0) or a cone of that slope from origin along the unit
// direction against the enabled geoset submodels, lowering *dist to the
// nearest hit; true when it was lowered. Flags: GR_RAY_*.
bool GrModelIntersectRay(HGrModel model, const MathVec3& origin, const MathVec3& unitDirection,
                         float radius, float* dist, uint32_t flags);

// --- Render queue -------------------------------------------------------------

// The device's per-category triangle counters cover categories below this.
constexpr uint32_t GR_CATEGORY_COUNTERS = 9;
// Queueing flag: only the submodels of sort order 16 (without it, all others).
constexpr uint32_t GR_QUEUE_LAST_GROUP = 0x2;
// Flags of GrDeviceDrawModels: keep the distance tables as they are (only
// growing them, new entries 0), and draw only sort group 16 (without it,
// group 16 is left out).
constexpr uint32_t GR_DRAW_KEEP_DISTANCES = 0x1;
constexpr uint32_t GR_DRAW_LAST_GROUP = 0x2;

// The shader quality argument of the queueing functions when the caller has
// not read it: they then ask the device (GrDeviceGetShaderQuality).
constexpr uint32_t GR_QUALITY_ASK_DEVICE = 0xFFFFFFFF;

// The material whose textures a queue marked last, with the texture clone
// serial of then. Marking only sets bits in the device's request set, so a
// run of items with one material marks its textures once; a clone renews the
// collage's ids and so ends the run. One memo serves one device and quality
// for the span of one drawing call.
// The memo also keeps the material last found drawable: being drawable holds
// until textures are marked again.
struct GrMarkMemo {
    const CIGrMaterial* material = nullptr;
    uint32_t serial = 0;
    const CIGrMaterial* drawable = nullptr;
};

// One queued submodel as the drawing call reads it: what its draw record,
// its sort key and its light test need, copied when it is queued. The call
// then reads one array, item after item and in its sorted order, instead of
// following each submodel again (at ten thousand submodels and more those
// reads missed the cache). One cache line each.
struct GrDrawItem {
    GrSubmodel* sub;
    const GrSubmodelConstant* constants;  // null when it has none
    // The draw record's words from the model id to the colour, in its order.
    uint32_t modelId;
    uint32_t index;
    uint32_t geometryId;  // the dynaset id when it has dynamic geometry, else the geoset id
    uint32_t viewId;
    uint32_t instanceFlags;
    uint32_t color;  // as drawn: halved by the half-colour instance flag
    uint32_t constantCount;
    // The shader record's words.
    uint32_t shaderId;
    uint32_t shaderFlags;
    uint32_t collageId;
    float depth;
    uint32_t kind;  // the sort order in the low byte, GR_DRAW_ITEM_DYNAMIC
};
static_assert(sizeof(GrDrawItem) <= 64);
constexpr uint32_t GR_DRAW_ITEM_GROUP = 0xFF;
constexpr uint32_t GR_DRAW_ITEM_DYNAMIC = 0x100;

// The nearest item depth of one shader or collage id among a drawing call's
// items, and the sort groups its items are in (bit g: group g) when call is
// the number of the drawing call.
struct GrDrawIdNote {
    float nearest;
    uint32_t groups;
    uint32_t call;
};

// What the queue notes of the items as it appends them, so that the drawing
// call need not read them all again before it sorts: the bits of the view
// ids together and in common, the same of the depth bits (inverted) of the
// items of the groups sorted by their own depth, and the shader flags of
// every item together. (The groups present and the bits of the shader and
// collage ids are read from the notes of the ids.)
struct GrDrawSurvey {
    uint32_t anyView = 0, allView = 0xFFFFFFFF;
    uint32_t anyDepth = 0, allDepth = 0xFFFFFFFF;
    uint32_t shaderFlags = 0;
};

// The drawing call's queue: the items of its drawable submodels in the order
// they were queued, their survey, and a note per shader id and per collage
// id, with a list of the ids noted in the call. The notes are kept between
// calls (their nearest depths are the distance tables of the drawing call):
// Begin sets every nearest depth to +infinity, or keeps the depths; a note
// made for a new id has +infinity, or 0 when the depths are kept, and only
// depths not kept take the nearest of their items. Keeps its allocations.
class GrDrawItems {
public:
    GrDrawItems() = default;
    GrDrawItems(const GrDrawItems&) = delete;
    GrDrawItems& operator=(const GrDrawItems&) = delete;
    ~GrDrawItems();

    // Starts a call: no items; the depths of the items of depthGroups (bit
    // g: group g) go into the survey.
    void Begin(uint32_t depthGroups, bool keepNearest);
    // The next item; the queue fills it and then notes it, into a survey of
    // its own (kept in registers over a model's submodels) that it merges
    // into the call's when the model is done.
    GrDrawItem* Append() { return m_count < m_capacity ? &m_items[m_count++] : Grow(); }
    [[gnu::always_inline]] void Note(const GrDrawItem& item, GrDrawSurvey* survey) {
        const uint32_t group = item.kind & GR_DRAW_ITEM_GROUP;
        const uint32_t groupBit = 1u << group;
        survey->anyView |= item.viewId;
        survey->allView &= item.viewId;
        uint32_t depthBits;
        __builtin_memcpy(&depthBits, &item.depth, sizeof(depthBits));
        const uint32_t take = 0u - ((m_depthGroups >> group) & 1);
        survey->anyDepth |= ~depthBits & take;
        survey->allDepth &= ~depthBits | ~take;
        survey->shaderFlags |= item.shaderFlags;
        NoteId(&m_shaders, item.shaderId, groupBit, item.depth);
        NoteId(&m_collages, item.collageId, groupBit, item.depth);
    }
    void Merge(const GrDrawSurvey& survey) {
        m_survey.anyView |= survey.anyView;
        m_survey.allView &= survey.allView;
        m_survey.anyDepth |= survey.anyDepth;
        m_survey.allDepth &= survey.allDepth;
        m_survey.shaderFlags |= survey.shaderFlags;
    }
    uint32_t Count() const { return m_count; }
    const GrDrawItem* Ptr() const { return m_items; }
    const GrDrawItem& operator[](uint32_t i) const { return m_items[i]; }
    const GrDrawSurvey& Survey() const { return m_survey; }
    // The notes of ids 0 to ShaderIds() - 1 (CollageIds() - 1): every id
    // noted since the first call, and perhaps more; and the ids noted in
    // this call, in the order first noted.
    const GrDrawIdNote* Shaders() const { return m_shaders.notes; }
    uint32_t ShaderIds() const { return m_shaders.count; }
    const uint32_t* ShadersNoted() const { return m_shaders.noted; }
    uint32_t ShadersNotedCount() const { return m_shaders.notedCount; }
    const GrDrawIdNote* Collages() const { return m_collages.notes; }
    uint32_t CollageIds() const { return m_collages.count; }
    const uint32_t* CollagesNoted() const { return m_collages.noted; }
    uint32_t CollagesNotedCount() const { return m_collages.notedCount; }

private:
    struct IdNotes {
        GrDrawIdNote* notes = nullptr;
        uint32_t count = 0;
        uint32_t capacity = 0;
        uint32_t* noted = nullptr;  // room for capacity ids
        uint32_t notedCount = 0;
    };
    [[gnu::always_inline]] void NoteId(IdNotes* ids, uint32_t id, uint32_t groupBit, float depth) {
        if (id >= ids->count)
            GrowIds(ids, id);
        GrDrawIdNote& note = ids->notes[id];
        if (note.call != m_call) {
            note.call = m_call;
            note.groups = 0;
            ids->noted[ids->notedCount++] = id;
        }
        if (!m_keepNearest && depth < note.nearest)
            note.nearest = depth;
        note.groups |= groupBit;
    }
    GrDrawItem* Grow();
    void GrowIds(IdNotes* ids, uint32_t id);

    GrDrawItem* m_items = nullptr;  // within m_storage, on a cache line
    uint8_t* m_storage = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    GrDrawSurvey m_survey;
    uint32_t m_depthGroups = 0;
    bool m_keepNearest = false;
    uint32_t m_call = 0;  // the number of the call
    IdNotes m_shaders;
    IdNotes m_collages;
};

// Adds one render reference to the model, puts it on the device's render list
// (device: a DDI id) and queues its submodels. A caller queueing many models
// passes the device's shader quality, read once, and a memo of its own.
void IGrModelQueue(uint32_t device, CIGrModel* model, float* categoryCounters, uint32_t categoryMask,
                   uint32_t flags, TArray<GrSubmodel*>* sortLists,
                   uint32_t quality = GR_QUALITY_ASK_DEVICE, GrMarkMemo* memo = nullptr);
// IGrModelQueue for each of count models (handles), in order, with one shader
// quality and memo: the drawing call's loop. Each submodel that
// IGrModelQueueSubmodels would append to its sort list is appended to items
// (begun by the caller) and noted instead, and its light mask set to 0.
void IGrModelsQueue(uint32_t device, uint32_t count, const HGrModel* models, float* categoryCounters,
                    uint32_t categoryMask, uint32_t flags, GrDrawItems* items, uint32_t quality,
                    GrMarkMemo* memo);
// Appends the model's drawable submodels to sortLists[sort order] (GR_SORTS
// lists): nothing when the model's category bit is clear in categoryMask; each
// enabled submodel with a drawable material whose bound the model's view sees
// and whose sort order the flags take, with geometry of at least one
// triangle, gets its depth (0..1, never negative), view state id and light
// zones written, its textures marked used and its triangles counted.
// A model without a view state is fatal ("m_frustum").
void IGrModelQueueSubmodels(CIGrModel* model, uint32_t device, float* categoryCounters,
                            uint32_t categoryMask, uint32_t flags, TArray<GrSubmodel*>* sortLists,
                            uint32_t quality = GR_QUALITY_ASK_DEVICE, GrMarkMemo* memo = nullptr);
// IGrModelsReleaseRendered(device) is declared in grdev_int.h.

// Back-end and internal queries.
uint32_t IGrModelGetSortKey(uint32_t modelId);
uint32_t IGrModelGetKey(const CIGrModel* model);
// Updates the combiner when dirty; asserts "submodel < m_submodel.Count()".
void IGrModelGetCombinedRange(CIGrModel* model, uint32_t submodel, uint32_t* count,
                              const GrMatrix** matrices);
// Its dynamic geometry, else its geoset, else its cast geoset.
CGrIdObject* IGrModelGetSubmodelGeometry(CIGrModel* model, uint32_t index);
void IGrModelGetExtraMatrices(CIGrModel* model, uint32_t* count, const GrMatrix** matrices);
void IGrModelGetTextureTransforms(CIGrModel* model, uint32_t* count, const GrMatrix** matrices);
const GrMatrix* IGrModelGetWorldMatrix(CIGrModel* model, uint32_t index);
// The groups' world spheres, after an update when dirty or holding dynamic
// geometry.
void IGrModelGetBounds(CIGrModel* model, uint32_t* count, const GrSphere** spheres);
void IGrModelSetCategory(CIGrModel* model, uint32_t category);
// Sets world transform index to identity.
void IGrModelResetTransform(CIGrModel* model, uint32_t index);
// Updates the combiner and the submodels' bounds.
void IGrModelUpdate(CIGrModel* model);

// Back-end queries by DDI id. Each answer lives in process-wide scratch
// storage (or the model itself) until the same query runs again.
// The submodel's transforms, the model's own array (GrMatrix entries).
void IGrModelGetSubmodelMatrix(uint32_t modelId, uint32_t submodel, const void** matrices);
// The submodel's transforms copied as 12 floats (three rows) each.
void IGrModelGetSubmodelMatrices(uint32_t modelId, uint32_t submodel, uint32_t* count,
                                 const float** matrices);
// The same as row-vector 4x4 matrices (column i = row i, last column 0 0 0 1).
void IGrModelGetSubmodelMatrices4(uint32_t modelId, uint32_t submodel, uint32_t* count,
                                  const float** matrices);
// For each of count indices (-1: the entry keeps what it had; else the low 8
// bits pick an extra matrix, which must exist) {row0.x, row1.x, row0.y, row1.y}.
void IGrModelGetExtraMatrices2(uint32_t modelId, uint32_t count, const int32_t* indices,
                               const float** out);
// For each of count indices (as above, picking a texture transform) a
// row-vector 4x4: the whole transform with its full flag, else the 2-D form
// (row0.x, row1.x / row0.y, row1.y / row0.t, row1.t with 1 in the corners of
// the third and fourth rows).
void IGrModelGetTexTransforms4(uint32_t modelId, uint32_t count, const int32_t* indices,
                               const uint32_t* full, const float** out);
// The view's depth plane for the points of each of the submodel's transforms.
void IGrViewGetSubmodelDepthPlanes(uint32_t viewId, uint32_t modelId, uint32_t submodel,
                                   const float (**planes)[4]);
