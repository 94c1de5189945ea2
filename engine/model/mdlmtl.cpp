// Model material sets: the module's built-in textures and materials, the
// per-geometry cache of sets with its clock, and the model-side work of the
// operations that change a model's look.
#include "engine/model/mdlmtl.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlmtlrule.h"

namespace {

constexpr uint32_t SOLID_COUNT = 12;
// ARGB words, reached through the header's MODEL_TEX_ values as well as the enum below, so no
// entry can move without its index: MODEL_TEX_WHITE, 6, is 0xffffffff and SOLID_RED, 7, is
// 0xffff0000.
const uint32_t s_solidColors[SOLID_COUNT] = {0x00000000, 0xffa0a0a0, 0xffc8c8c8, 0xff003000, 0x99000000,
                                             0xff300000, 0xffffffff, 0xffff0000, 0xff00ff00, 0x60ff0000,
                                             0x6000ff00, 0x600000ff};
// SOLID_FADE_RED is the first of three neighbours; ModelTexInitialize reaches entries 10 and 11 by
// adding 1 and 2 to it.
enum : uint32_t { SOLID_RED = 7, SOLID_GREEN = 8, SOLID_FADE_RED = 9 };

// Indices into s_builtin. The three MTL_FADE_ entries must stay adjacent and in the order of their
// colours, because one loop fills them by adding the same offset to both tables.
enum : uint32_t {
    MTL_RED,
    MTL_GREEN,
    MTL_WHITE,
    MTL_WHITE_FLAG,
    MTL_ERROR,
    MTL_FADE_RED,
    MTL_FADE_GREEN,
    MTL_FADE_BLUE,
    MTL_FLAT,
    MTL_COUNT
};

bool s_texInitialized;
uint32_t s_textureDetail;
int s_textureWait;
// The sum of the ticks passed to ModelMtlCacheUpdate. Release times are read from it, so the age
// of a set is model time and stands still when no update comes.
int64_t s_mdlMtlClock;
std::vector<ModelMtlSet*> s_released;  // oldest first
HGrTexture s_solid[SOLID_COUNT];
HGrMaterial s_builtin[MTL_COUNT];
HGrMaterialProgram s_glow;
// Owns its values and is keyed by address: an entry has to go with its geometry, or a later
// geometry at the same address would find the old sets and textures.
std::unordered_map<const ModelGeometry*, ModelGeometryMtls*> s_geomMtls;

HGrMaterial OneLayer(HGrTexture texture, uint32_t op, uint32_t texFlags, uint32_t flags) {
    const int32_t coord = 0, transform = 0;
    return GrMaterialCreate(1, &texture, &op, &texFlags, &coord, &transform, flags, 0);
}

// No model may hold the set any more. It is unlinked from both lists before the delete, which is
// also what ends the loops that destroy the front element until a list is empty.
void DestroySet(ModelMtlSet* set) {
    ASSERT_TEXT(!set->refCount, "!refCount");
    for (HGrMaterial m : set->mtls)
        HandleCloseSafe(m);
    // Looks the geometry up with find, as ModelGeometryGetMtls would create an empty entry for one
    // that has none.
    const auto it = s_geomMtls.find(set->geom);
    if (it != s_geomMtls.end()) {
        std::vector<ModelMtlSet*>& sets = it->second->sets;
        sets.erase(std::remove(sets.begin(), sets.end(), set), sets.end());
    }
    s_released.erase(std::remove(s_released.begin(), s_released.end(), set), s_released.end());
    delete set;
}

// The mtlFlags of a set made for a model whose flags word is given.
uint32_t DeriveMtlFlags(uint32_t modelFlags) {
    // Model flag 0x20 or a nonzero wait counter leaves the wait flag out. With the counter at 0,
    // model flags 0xC0 give GR_MATERIAL_WAIT_READY | 0x1100, and 0x20 alone gives 0.
    uint32_t flags = (modelFlags & 0x20) || s_textureWait ? 0u : (uint32_t)GR_MATERIAL_WAIT_READY;
    if (modelFlags & 0x40)
        flags |= 0x1000;
    if (modelFlags & 0x80)
        flags |= 0x100;
    if (modelFlags & 0x100)
        flags |= 0x800;
    return flags;
}

// The caller has already counted its hold on next. When next is the set that *set holds, the
// release therefore only takes back the extra count and never reaches zero. The old set's bits are
// cleared before the new ones are added, so a bit that both carry survives.
void HoldSet(ModelGeometry* geom, ModelMtlSet* next, ModelMtlSet** set, uint32_t* modelFlags) {
    if (*set) {
        *modelFlags &= ~(*set)->modelFlags;
        ModelMtlSetRelease(geom, *set);
    }
    *modelFlags |= next->modelFlags;
    *set = next;
}

}  // namespace

// ---------------------------------------------------------------------------
// Module state.

void ModelTexInitialize() {
    ASSERT_TEXT(!s_texInitialized, "!s_texInitialized");
    for (uint32_t i = 0; i < SOLID_COUNT; ++i) {
        const GrColor color = {s_solidColors[i]};
        s_solid[i] = GrBuildTextureColor(&color);
    }
    HGrTexture white = s_solid[MODEL_TEX_WHITE];
    s_builtin[MTL_RED] = OneLayer(s_solid[SOLID_RED], 0, 0, GR_MATERIAL_DISABLE_CULLING);
    s_builtin[MTL_GREEN] = OneLayer(s_solid[SOLID_GREEN], 0, 0, GR_MATERIAL_DISABLE_CULLING);
    s_builtin[MTL_WHITE] = OneLayer(white, 0, 0, GR_MATERIAL_DISABLE_CULLING);
    s_builtin[MTL_WHITE_FLAG] = OneLayer(white, 0, 0x400000, 0);
    s_builtin[MTL_ERROR] = OneLayer(white, 0, 0x400062, GR_MATERIAL_DISABLE_CULLING);
    for (uint32_t i = 0; i < 3; ++i)
        s_builtin[MTL_FADE_RED + i] = OneLayer(s_solid[SOLID_FADE_RED + i], 7, 0, GR_MATERIAL_DISABLE_CULLING);
    s_builtin[MTL_FLAT] = OneLayer(white, 7, 0x1a, 0);
    s_glow = ModelMtlCreateGlowProgram();
    // From here on, clearing a geometry also frees the sets and textures kept for it.
    ModelGeometrySetClearHook(ModelGeometryFreeMtls);
    s_texInitialized = true;
}

void ModelTexShutdown() {
    for (HGrTexture& t : s_solid) {
        HandleCloseSafe(t);
        t = nullptr;
    }
    for (HGrMaterial& m : s_builtin) {
        HandleCloseSafe(m);
        m = nullptr;
    }
    HandleCloseSafe(s_glow);
    s_glow = nullptr;
    // Lets ModelTexInitialize pass its assertion again; ModelMtlSetAcquire calls it by itself when
    // it finds this false.
    s_texInitialized = false;
    // The released sets point into the tables: they go first.
    ModelMtlCacheFlush();
    ModelEffectsClearAll();
}

bool ModelTexIsInitialized() {
    return s_texInitialized;
}

// The table keeps its reference: a caller that wants to hold the texture duplicates the handle and
// does not close this one. The entry is null before ModelTexInitialize and after ModelTexShutdown.
HGrTexture ModelTexGetSolid(uint32_t index) {
    ASSERT(index < SOLID_COUNT);
    return s_solid[index];
}

HGrMaterial ModelMtlGetError() {
    return s_builtin[MTL_ERROR];
}

HGrMaterial ModelMtlGetWhite() {
    return s_builtin[MTL_WHITE];
}

HGrMaterial ModelMtlGetFlat() {
    return s_builtin[MTL_FLAT];
}

HGrMaterialProgram ModelMtlGetGlowProgram() {
    return s_glow;
}

// Touches only sets that no model holds. DestroySet takes the front out of s_released, so the loop
// ends.
void ModelMtlCacheFlush() {
    while (!s_released.empty())
        DestroySet(s_released.front());
}

void ModelMtlCacheUpdate(ModelTime ticks) {
    s_mdlMtlClock += ticks;
    // Restarting the clock makes the stored release times meaningless, so the sets that carry them
    // are dropped with it. Held sets need no care, since they get their time on release.
    if (s_mdlMtlClock < 0) {
        s_mdlMtlClock = 0;
        ModelMtlCacheFlush();
        return;
    }
    // Sets are appended as they are released, so the first one that is too young ends the search.
    // A set released at clock 500,000 goes once the clock reaches 1,500,000.
    while (!s_released.empty() && s_mdlMtlClock - s_released.front()->releaseTime >= MODEL_MTL_CACHE_TICKS)
        DestroySet(s_released.front());
}

int64_t ModelMtlGetClock() {
    return s_mdlMtlClock;
}

uint32_t ModelMtlGetReleasedCount() {
    return (uint32_t)s_released.size();
}

// A counter, not a switch: two calls with true need two with false to get back to the former
// state.
void ModelSetTextureEnabled(bool enabled) {
    s_textureWait += enabled ? 1 : -1;
}

int ModelGetTextureWait() {
    return s_textureWait;
}

HGrTexture ModelCreateSolidTexture(uint32_t textureFlags) {
    // Both colours white and every index 2 (two thirds of the way from the
    // first colour to the second): white.
    static const uint8_t SOLID_WHITE_BLOCK[8] = {0xff, 0xff, 0xff, 0xff, 0xaa, 0xaa, 0xaa, 0xaa};
    // Levels of 4 x 4, 2 x 2 and 1 x 1 texels. DXT1 stores whole 4 x 4 blocks of 8 bytes, so each
    // level is exactly one block and a single copy fills it.
    constexpr uint32_t SOLID_WHITE_LEVELS = 3;
    const uint32_t dims[2] = {4, 4};
    void* levels[SOLID_WHITE_LEVELS] = {};
    void* image = GrImageAlloc(GR_FORMAT_DXT1, dims, SOLID_WHITE_LEVELS, levels);
    for (void* level : levels)
        std::memcpy(level, SOLID_WHITE_BLOCK, sizeof SOLID_WHITE_BLOCK);
    // The ownership flag hands the image to the texture, which is why it is not freed here.
    HGrTexture texture =
        GrTextureCreate(image, GR_FORMAT_DXT1, dims, SOLID_WHITE_LEVELS, textureFlags | GR_TEXTURE_TRANSFER_OWNERSHIP);
    return texture;
}

uint32_t ModelGetTextureDetail() {
    return s_textureDetail;
}

void ModelSetTextureDetail(uint32_t level) {
    // Matching does not compare the detail level, so a released set made at the old level would
    // otherwise be taken back into use. Sets that models still hold stay as they are.
    if (level != s_textureDetail)
        ModelMtlCacheFlush();
    s_textureDetail = level;
}

void ModelTexturesFree() {
    ModelTexShutdown();
}

// ---------------------------------------------------------------------------
// Per-geometry data.

ModelGeometryMtls* ModelGeometryGetMtls(const ModelGeometry* geom) {
    // A reference to the map's own slot: a missing key is inserted as null, and the assignment
    // below then fills the entry in place.
    ModelGeometryMtls*& data = s_geomMtls[geom];
    if (!data)
        data = new ModelGeometryMtls;
    return data;
}

void ModelGeometryFreeMtls(ModelGeometry* geom) {
    const auto it = s_geomMtls.find(geom);
    if (it == s_geomMtls.end())
        return;
    ModelGeometryMtls* data = it->second;
    // DestroySet finds this same data through s_geomMtls and removes the set from it, so the map
    // entry has to stay until the loop is done.
    while (!data->sets.empty()) {
        ModelMtlSet* set = data->sets.front();
        // A geometry goes only once no model holds it.
        ASSERT_TEXT(!set->refCount, "!refCount");
        DestroySet(set);
    }
    for (HGrTexture t : data->baseTexs)
        HandleCloseSafe(t);
    for (HGrTexture t : data->mipTexs)
        HandleCloseSafe(t);
    for (uint32_t i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i) {
        HandleCloseSafe(data->defaults[i]);
        HandleCloseSafe(data->companions[i]);
    }
    s_geomMtls.erase(it);
    delete data;
}

const std::vector<ModelMtlSet*>& ModelMtlGetSets(const ModelGeometry* geom) {
    return ModelGeometryGetMtls(geom)->sets;
}

// ---------------------------------------------------------------------------
// Sets.

void ModelMtlSetAcquire(ModelGeometry* geom, uint32_t key, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                        uint32_t animCount, ModelMtlSet** set, uint32_t* modelFlags) {
    // The tables must exist before a set is built, since materials can fall back on the built-in
    // ones.
    if (!s_texInitialized)
        ModelTexInitialize();
    ASSERT_TEXT(blitTexs, "blitTexs");
    // Taken from the flags as the caller passed them, before HoldSet exchanges the bits of the old
    // set for those of the new one.
    const uint32_t mtlFlags = DeriveMtlFlags(*modelFlags);
    // Two handles of one texture are the same blit texture.
    uint32_t ids[MODEL_NUM_TEX_BLITIDS];
    for (uint32_t i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
        ids[i] = blitTexs[i] ? IGrTextureGetId(blitTexs[i]) : 0;
    ModelGeometryMtls* data = ModelGeometryGetMtls(geom);
    for (ModelMtlSet* s : data->sets) {
        // All three parts must agree. The same key with other material flags, for instance with
        // and without model flag 0x20, is a different set.
        if (s->key != key || s->mtlFlags != mtlFlags || memcmp(s->blitIds, ids, sizeof ids) != 0)
            continue;
        // A set waiting in the cache comes back to life: it must leave s_released, or the clock
        // would destroy it while a model uses it.
        if (!s->refCount) {
            s->released = false;
            s_released.erase(std::remove(s_released.begin(), s_released.end(), s), s_released.end());
        }
        ++s->refCount;
        HoldSet(geom, s, set, modelFlags);
        // The loop cannot go on after HoldSet, because releasing the old set reorders the very
        // vector being walked.
        return;
    }

    // Starts with a count of 1, which is the caller's hold; HoldSet adds none.
    ModelMtlSet* s = new ModelMtlSet;
    s->geom = geom;
    s->key = key;
    memcpy(s->blitTexs, blitTexs, sizeof s->blitTexs);
    memcpy(s->blitIds, ids, sizeof ids);
    s->mtlFlags = mtlFlags;
    // Loose geometries use effect table 1, the others table 0.
    const ModelEffectTable* table = ModelEffectsGetTable((geom->m_flags & MODEL_GEOMETRY_FLAG_LOOSE) ? 1 : 0);
    s->effectData = table->effectData;
    const uint32_t layered = (uint32_t)geom->m_layeredMtls.size();
    const uint32_t binary = (uint32_t)geom->m_binaryMtls.mtls.size();
    // Layered materials take the indices from 0 and binary ones follow: with 3 layered and 2
    // binary, the binary ones are 3 and 4. The parallel vectors below share this numbering and are
    // sized before ModelMtlBuildSet fills them.
    s->mtlCount = layered + binary;
    s->mtls.assign(s->mtlCount, nullptr);
    s->animFirst.assign(s->mtlCount, 0);
    s->animEnd.assign(s->mtlCount, 0);
    s->effectEntries.assign(s->mtlCount, ModelMtlEffectRef());
    ModelMtlBuildSet(geom, s, table, animCount);
    // Each material must have a handle by now; one that could not be built is expected to hold the
    // error material, not null.
    for (uint32_t i = 0; i < layered; ++i)
        ASSERT_TEXT(s->mtls[i], "newMtls->mtls[i]");
    for (uint32_t i = 0; i < binary; ++i)
        ASSERT_TEXT(s->mtls[layered + i], "newMtls->mtls[m_layeredMtls.mtlCount + i]");
    // Linked before HoldSet, and at the back; only a release moves a set to the front.
    data->sets.push_back(s);
    HoldSet(geom, s, set, modelFlags);
}

// Gives back one hold. The set is not destroyed here even at zero: it stays linked to its
// geometry, where ModelMtlSetAcquire can find it, until the cache drops it or the geometry goes.
void ModelMtlSetRelease(ModelGeometry* geom, ModelMtlSet* set) {
    ASSERT_TEXT(set->refCount, "mtl->refCount");
    --set->refCount;
    std::vector<ModelMtlSet*>& sets = ModelGeometryGetMtls(geom)->sets;
    const auto it = std::find(sets.begin(), sets.end(), set);
    ASSERT_TEXT(it != sets.end(), "m_lMtls.IsLinked(mtl)");
    // Every release moves the set to the front, also when other models still hold it, so that
    // matching tries recently released sets first.
    sets.erase(it);
    sets.insert(sets.begin(), set);
    if (!set->refCount) {
        set->releaseTime = s_mdlMtlClock;
        set->released = true;
        s_released.push_back(set);
    }
}

// Steps of 51 split 255 into fifths. For n = 3 red and blue are 255 - 153 = 102, giving
// 0xFF66FF66; for n = 8 red is 153 and blue 0, giving 0xFF99FF00.
uint32_t ModelViewModeColor(uint32_t n) {
    n = std::min<uint32_t>(n, 15);
    uint32_t r = 255, g = 255, b = 255;
    if (n >= 1 && n <= 5) {
        r = b = 255 - 51 * n;
    } else if (n >= 6 && n <= 10) {
        r = 51 * (n - 5);
        b = 0;
    } else if (n >= 11) {
        g = 255 - 51 * (n - 10);
        b = 0;
    }
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// One byte per id, the first in the lowest bits: {7, 2} gives 0x0207. No ids give 0, the plain
// key, and ids after the fourth are ignored.
uint32_t ModelEffectCode(const std::vector<uint8_t>& ids) {
    uint32_t code = 0;
    for (size_t i = 0; i < ids.size() && i < 4; ++i)
        code |= (uint32_t)ids[i] << (8 * i);
    return code;
}

// ---------------------------------------------------------------------------
// The model side.

namespace {

// A view mode overrides the effects: their ids stay on the model but do not reach the key until
// the mode is 0 again.
uint32_t NormalKey(const ModelInstance* inst) {
    if (inst->m_viewMode == 1)
        return MODEL_MTL_KEY_MIP_VIEW;
    if (inst->m_viewMode == 2)
        return MODEL_MTL_KEY_FLAT_VIEW;
    return ModelEffectCode(inst->m_effectIds);
}

uint32_t AnimCount(const ModelInstance* inst) {
    return inst->m_skel ? (uint32_t)inst->m_skel->m_vectorTracks.size() : 0;
}

// Works on the model's own flags word, so the bits the set carries become visible in m_flags.
void AcquireNormal(ModelInstance* inst) {
    ModelMtlSetAcquire(inst->m_geom, NormalKey(inst), inst->m_blitTextures, AnimCount(inst), &inst->m_opaqueSet,
                       &inst->m_flags);
}

// Passes a flags word of its own: the fade set's material flags do not depend on the model's
// flags, and the bits it carries are dropped. That is why only the opaque set's bits are ever
// cleared from m_flags.
void AcquireFade(ModelInstance* inst) {
    uint32_t noFlags = 0;
    ModelMtlSetAcquire(inst->m_geom, MODEL_MTL_KEY_FADE, inst->m_blitTextures, AnimCount(inst), &inst->m_fadeSet,
                       &noFlags);
}

// The projection transform of the effects' layers.
void SetupProjection(ModelInstance* inst) {
    if (!inst->m_grModel || (inst->m_geom->m_flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM))
        return;
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const MathVec3 half = {0.5f, 0.5f, 0.0f};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &half);
    // Half scale with y turned over, plus the half offset, is the usual map from projected
    // coordinates to texture coordinates: x from -1..1 to 0..1, and y = 1 to 0.
    const MathVec3 scale = {0.5f, -0.5f, 1.0f};
    GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
    // The slot lies after the animated transforms and, where reserved, the identity one: 3 vector
    // tracks give slot 3, or 4 with the identity reserved.
    const uint32_t slot =
        AnimCount(inst) + ((inst->m_geom->m_flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) ? 1 : 0);
    GrModelSetTextureTransform(inst->m_grModel, slot);
}

// AcquireNormal must come first: it puts the tinted and projected bits that are tested below into
// m_flags. The fade set must exist too, as ModelInstanceBindConstants asserts both.
void ApplyNormalSet(ModelInstance* inst) {
    AcquireNormal(inst);
    ModelInstanceBindConstants(inst, inst->m_opaqueSet);
    if (inst->m_flags & MODEL_MTL_MODEL_TINTED)
        ModelInstanceApplyColor(inst);
    if (inst->m_flags & MODEL_MTL_MODEL_PROJECTED)
        SetupProjection(inst);
    ModelInstanceBindMaterials(inst);
}

}  // namespace

void ModelMtlsCreate(ModelInstance* inst) {
    ModelMtlsRelease(inst);
    // Fills the empty blit slots before the sets are acquired, because the textures in the slots
    // are part of what a set is matched by.
    ModelLoadMtlTextures(inst->m_geom, (inst->m_flags & 0x80) != 0, inst->m_blitTextures, inst->m_flags);
    AcquireNormal(inst);
    AcquireFade(inst);
    const ModelMtlSet* set = inst->m_opaqueSet;
    // Starts on the normal set whatever the fade; ModelInstanceBindMaterials changes over when it
    // is next called on a faded model.
    inst->m_boundSet = inst->m_opaqueSet;
    inst->m_mtls.assign(set->mtls.size(), nullptr);
    // The model holds references of its own, so its materials outlive the set they came from.
    for (size_t i = 0; i < set->mtls.size(); ++i)
        inst->m_mtls[i] = HandleDuplicate(set->mtls[i]);
}

// Also works on a model that holds nothing, which is how ModelMtlsCreate can call it first.
void ModelMtlsRelease(ModelInstance* inst) {
    for (HGrMaterial m : inst->m_mtls)
        HandleCloseSafe(m);
    inst->m_mtls.clear();
    inst->m_boundSet = nullptr;
    if (inst->m_opaqueSet) {
        inst->m_flags &= ~inst->m_opaqueSet->modelFlags;
        ModelMtlSetRelease(inst->m_geom, inst->m_opaqueSet);
        inst->m_opaqueSet = nullptr;
    }
    if (inst->m_fadeSet) {
        ModelMtlSetRelease(inst->m_geom, inst->m_fadeSet);
        inst->m_fadeSet = nullptr;
    }
}

// Judges only the opaque set, and in it only the materials that the components use. With a nonzero
// wait counter, or without a set, nothing is waited for.
bool ModelMtlsReady(ModelInstance* inst) {
    if (!ModelStandInTexturesReady())
        return false;
    if (s_textureWait || !inst->m_opaqueSet)
        return true;
    const ModelMtlSet* set = inst->m_opaqueSet;
    bool ready = true;
    for (uint32_t i = 0; i < inst->m_geosetCount && i < inst->m_componentMtls.size(); ++i) {
        const uint32_t index = inst->m_componentMtls[i];
        ASSERT_TEXT(index < set->mtls.size() && set->mtls[index], "mtls[mtlIndex]");
        // Once one material is not ready the rest are no longer asked, but the loop runs on so
        // that every index is still checked.
        ready = ready && GrMaterialIsReady(set->mtls[index]);
    }
    return ready;
}

void ModelInstanceBindMaterials(ModelInstance* inst) {
    // The fade set needs all three: a fade below 255, no flag that keeps the normal set, and a
    // fade set to use.
    ModelMtlSet* set = inst->m_fadeApplied < 255 && !(inst->m_flags & MODEL_FLAG_KEEP_NORMAL_SET) && inst->m_fadeSet
                           ? inst->m_fadeSet
                           : inst->m_opaqueSet;
    // Without a change of set the submodels keep their materials. The size check forces a rebind
    // when m_mtls does not match the set.
    if (!set || (set == inst->m_boundSet && inst->m_mtls.size() == set->mtls.size()))
        return;
    inst->m_boundSet = set;
    for (HGrMaterial m : inst->m_mtls)
        HandleCloseSafe(m);
    inst->m_mtls.assign(set->mtls.size(), nullptr);
    for (size_t i = 0; i < set->mtls.size(); ++i)
        inst->m_mtls[i] = HandleDuplicate(set->mtls[i]);
    // Before the model is loaded only the handles in m_mtls are exchanged; the graphics model is
    // left alone.
    if (!inst->m_grModel || !(inst->m_flags & MODEL_FLAG_LOADED))
        return;
    for (uint32_t i = 0; i < inst->m_componentMtls.size(); ++i) {
        const uint32_t index = inst->m_componentMtls[i];
        // A component whose material index lies beyond the set keeps the material it had.
        if (index < set->mtls.size())
            GrModelSetSubmodelMaterial(inst->m_grModel, i, set->mtls[index]);
    }
}

void ModelInstanceBindConstants(ModelInstance* inst, ModelMtlSet* set) {
    ASSERT_TEXT(inst->m_fadeSet && inst->m_opaqueSet && set, "iMtls&&m_iOpaqueMtls");
    if (!inst->m_grModel || !set->effectData || !(inst->m_flags & MODEL_FLAG_LOADED))
        return;
    const CModelEffects fx(set->effectData);
    for (uint32_t i = 0; i < inst->m_componentMtls.size(); ++i) {
        const uint32_t index = inst->m_componentMtls[i];
        // Components whose material took no effect entry have no constants to set.
        if (index >= set->effectEntries.size() || !set->effectEntries[index].used)
            continue;
        ModelEffectBinary entry;
        fx.GetBinary(set->effectEntries[index].codeIndex, set->effectEntries[index].keyIndex, &entry);
        for (uint32_t b = 0; b < entry.bindCount; ++b) {
            // Of the entry's binds only those that carry a constant value matter here.
            if (entry.BindType(b) != MODEL_EFFECT_BIND_VALUE)
                continue;
            float value[4];
            fx.ConstValue(entry.BindIndex(b), value);
            GrModelSetSubmodelConstant(inst->m_grModel, i, GrMaterialConstGet(fx.ConstName(entry.BindName(b))),
                                       value);
        }
    }
}

void ModelInstanceApplyColor(ModelInstance* inst) {
    if (!inst->m_grModel || !(inst->m_flags & MODEL_FLAG_LOADED))
        return;
    const float* p = inst->m_params[0];
    // Truncates: 0.5 gives 127 and 1.0 gives 255. Nothing is clamped, so the parameters must lie
    // in 0 to 1 for the colour to follow them. Alpha is fixed at 255.
    auto channel = [](float v) { return (uint32_t)(int32_t)(v * 255.0f) & 0xFF; };
    const GrColor color = {0xFF000000u | channel(p[0]) << 16 | channel(p[1]) << 8 | channel(p[2])};
    for (uint32_t i = 0; i < inst->m_geosetCount; ++i)
        GrModelSetSubmodelColor(inst->m_grModel, i, &color);
}

// Keeps the ids in falling order, without duplicates and at most four, so the same effects give
// the same code in whatever order they were added. On a model that is not loaded the call does
// nothing and the id is not remembered.
void ModelInstanceAddEffect(ModelInstance* inst, uint32_t id) {
    ASSERT_TEXT(id <= 255, "id<=255");
    if (!(inst->m_flags & MODEL_FLAG_LOADED))
        return;
    std::vector<uint8_t>& ids = inst->m_effectIds;
    // The first stored id not larger than the new one.
    size_t place = 0;
    while (place < ids.size() && ids[place] > id)
        ++place;
    // Place 4 means four larger ids are held already, so the new one has no room: 1 added to {9,
    // 5, 3, 2} is ignored.
    if (place == 4 || (place < ids.size() && ids[place] == id))
        return;
    // Adding 4 to {9, 5, 3, 2} gives {9, 5, 4, 3, 2}, and the smallest then drops off.
    ids.insert(ids.begin() + (long)place, (uint8_t)id);
    if (ids.size() > 4)
        ids.pop_back();
    ApplyNormalSet(inst);
}

void ModelInstanceRemoveEffect(ModelInstance* inst, uint32_t id) {
    ASSERT_TEXT(id <= 255, "id<=255");
    if (!(inst->m_flags & MODEL_FLAG_LOADED))
        return;
    std::vector<uint8_t>& ids = inst->m_effectIds;
    const auto it = std::find(ids.begin(), ids.end(), (uint8_t)id);
    if (!id || it == ids.end())
        return;
    ids.erase(it);
    // Acquires under the code of the ids that are left; the former set goes to the cache if no
    // other model holds it.
    AcquireNormal(inst);
    ModelInstanceBindConstants(inst, inst->m_opaqueSet);
    ModelInstanceBindMaterials(inst);
}

void ModelInstanceSetBlitTexture(ModelInstance* inst, uint32_t slot, HGrTexture texture) {
    ASSERT_TEXT(slot < MODEL_NUM_TEX_BLITIDS, "blitTexId<MODEL_NUM_TEX_BLITIDS");
    // Duplicated before the slot's old handle is closed, so passing the texture that the slot
    // already holds works.
    HGrTexture held = texture ? HandleDuplicate(texture) : nullptr;
    const bool sets = inst->m_opaqueSet && inst->m_fadeSet;
    ModelMtlSet* opaque = inst->m_opaqueSet;
    ModelMtlSet* fade = inst->m_fadeSet;
    if (sets) {
        inst->m_flags &= ~opaque->modelFlags;
        // Cleared so that the acquires below find no old set to release a second time.
        inst->m_opaqueSet = inst->m_fadeSet = nullptr;
        ModelMtlSetRelease(inst->m_geom, opaque);
        ModelMtlSetRelease(inst->m_geom, fade);
    }
    HandleCloseSafe(inst->m_blitTextures[slot]);
    inst->m_blitTextures[slot] = held;
    if (!sets)
        return;
    // A null texture has left the slot empty; this puts the geometry's default back before the
    // sets are matched.
    ModelLoadMtlTextures(inst->m_geom, (inst->m_flags & 0x80) != 0, inst->m_blitTextures, inst->m_flags);
    AcquireNormal(inst);
    AcquireFade(inst);
    ModelInstanceBindMaterials(inst);
}

bool ModelInstanceSetViewMode(ModelInstance* inst, uint32_t mode) {
    if (mode > 2)
        return false;
    inst->m_viewMode = mode;
    // Without sets or before loading the mode is only stored, and the next acquire picks it up
    // through NormalKey. The fade set has a fixed key and needs no change.
    if (inst->m_opaqueSet && (inst->m_flags & MODEL_FLAG_LOADED)) {
        AcquireNormal(inst);
        ModelInstanceBindMaterials(inst);
    }
    return true;
}

void ModelSetTextureOverride(HModel model, uint32_t slot, HGrTexture texture) {
    ModelInstanceSetBlitTexture(ModelInstanceFromHandle(model), slot, texture);
}

// Copies the geometry's default picture into the texture in the slot. The pixels of that texture
// change, not the slot, so everyone who shares the texture sees it.
void ModelBlitTexture(HModel model, uint32_t slot) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    ASSERT_TEXT(slot < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    HGrTexture target = inst->m_blitTextures[slot];
    if (!target || !(inst->m_flags & MODEL_FLAG_LOADED))
        return;
    HGrTexture source =
        ModelGeometryGetDefaultTexture(inst->m_geom, slot, (inst->m_flags & 0x80) != 0, inst->m_flags);
    // A slot that shows the default itself has nothing to take back; a cube
    // default (file data) is no picture to copy.
    if (!source || IGrTextureGetId(source) == IGrTextureGetId(target) ||
        IGrTextureGetType(source) != DDI_TEXTURE_2D)
        return;
    const int32_t at[2] = {0, 0};
    GrTextureCopy(target, at, source, 0);
}
