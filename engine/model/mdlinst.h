// The model instance behind an HModel, its building from the shared file
// objects and the model system's per-frame globals. Internal to
// engine/model and its tests. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grstreak.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlseq.h"
#include "engine/model/model.h"
#include "engine/sound/snd.h"

// Instance flag word (the creation flags in the low bits).
enum : uint32_t {
    MODEL_FLAG_OVERLAY_MIRRORS = 0x400,
    MODEL_FLAG_KEEP_NORMAL_SET = 0x1000,
    MODEL_FLAG_FOLLOW_FADE = 0x2000,
    MODEL_FLAG_FOLLOW_SEQUENCE = 0x4000,
    MODEL_FLAG_PLACED_CHILD = 0x8000,
    MODEL_FLAG_BLENDING = 0x10000,
    MODEL_FLAG_ORIENTED = 0x20000,
    MODEL_FLAG_POSE_ALWAYS = 0x40000,
    MODEL_FLAG_FINISHING_CHILD = 0x80000,
    MODEL_FLAG_FINISHING = 0x100000,
    MODEL_FLAG_DISABLED_POINT_CHILD = 0x200000,
    MODEL_FLAG_SOUNDS = 0x400000,
    MODEL_FLAG_LINKED = 0x800000,
    MODEL_FLAG_LOADED = 0x1000000,
    MODEL_FLAG_POSED = 0x2000000,
    MODEL_FLAG_DIRTY = 0x4000000,
    MODEL_FLAG_IMPOSTOR = 0x8000000,
    MODEL_FLAG_CLOUDS_ACTIVE = 0x10000000,
    MODEL_FLAG_FADE_CHANGED = 0x20000000,
    MODEL_FLAG_COLOR_TRACKS = 0x40000000,
    MODEL_FLAG_BINARY_MTLS = 0x80000000,
};

// Instance state word.
enum : uint32_t {
    MODEL_STATE_LOD_FULL = 0x01,
    MODEL_STATE_LOD_MEDIUM = 0x02,
    MODEL_STATE_LOD_LOW = 0x04,
    MODEL_STATE_LOD_MASK = 0x07,
    MODEL_STATE_CLOTH_DETAIL = 0x08,
    MODEL_STATE_FADE_IN = 0x10,
    MODEL_STATE_TEXTURES_READY = 0x20,
    MODEL_STATE_CLOUDS_HIDDEN = 0x40,
    MODEL_STATE_GEOSETS_HIDDEN = 0x80,
};

// Model time: units of 1/100000 s. The clock is kept in 64 bits: it never
// wraps in the life of a process.
using ModelTime = int64_t;
constexpr double MODEL_TIME_UNITS_PER_SECOND = 100000.0;
constexpr int32_t MODEL_CLEANUP_UNITS = 1000000;  // 10 s between file clean-ups
constexpr int32_t MODEL_FADE_IN_UNITS = 40000;    // 0.4 s
constexpr uint32_t MODEL_VIEW_ABUSE = 10;

struct ModelInstance;

// Words per streak emitter binding: slot, colour track, two vectors.
constexpr uint32_t MODEL_STREAK_BINDING_WORDS = 8;

// An action point of an instance: where the last pose put it.
struct ModelActionPoint {
    MathVec3 position;   // +infinity until posed
    MathVec3 direction;
    uint32_t enabled;    // 1 after construction
    uint32_t key;
    std::vector<ModelInstance*>* children;  // null when none
};

// A 3-D sound that follows the instance: its handle and local position.
struct ModelSound {
    HSound sound;
    MathVec3 position;
};

// A particle cloud of an instance: whether it emits, its handle (null when
// its record was left out) and its submodel.
struct ModelCloud {
    uint32_t emitting;
    HGrCloud cloud;
    uint32_t submodel;
};

// A cloth of an instance: its handle (null when its record was left out),
// its submodel, and the simulation values of its record.
struct ModelCloth {
    HGrCloth cloth;
    uint32_t submodel;
    uint32_t rigidness;  // constraint passes per step, 1..31
    float mass;
};

struct ModelView {
    MathVec3 position;
    float facing[3][4];
    float upright[3][4];
};
static_assert(sizeof(ModelView) == 108);

struct ModelInstance : CHandleObject {
    ModelInstance() = default;
    ~ModelInstance() override;

    ModelGeometry* m_geom = nullptr;
    ModelSkeleton* m_skel = nullptr;
    MathVec3 m_position = {};
    MathVec3 m_forward = {0, 1, 0};
    MathVec3 m_up = {0, 0, -1};
    float m_scale = 1.0f;
    HGrModel m_grModel = nullptr;
    HGrModel m_grEffectModel = nullptr;
    uint32_t m_impostor = 0;
    float m_impostorDistance = 0;  // squared, sign kept
    ModelTime m_fadeStartTime = 0;
    uint32_t m_childCount = 0;
    uint32_t m_sequence = 0;       // the current sequence's index
    std::vector<HGrLight> m_lights;
    std::vector<HGrMaterial> m_mtls;  // the bound material set, one per material index
    struct ModelMtlSet* m_opaqueSet = nullptr;  // the normal set
    struct ModelMtlSet* m_fadeSet = nullptr;    // the translucent set
    struct ModelMtlSet* m_boundSet = nullptr;   // the one the components draw with
    std::vector<uint32_t> m_componentMtls;      // material index of each component
    std::vector<ModelActionPoint> m_actionPoints;
    HGrTexture m_blitTextures[MODEL_NUM_TEX_BLITIDS] = {};
    uint32_t m_visBits = 0;
    uint8_t m_fadeRequested = 255;
    uint8_t m_fadeApplied = 255;
    uint32_t m_flags = 0;
    uint32_t m_state = 0;
    std::vector<ModelSound> m_seqSounds;
    std::vector<std::pair<uint32_t, int32_t>> m_soundParams;
    std::vector<ModelSound> m_ambientSounds;
    float m_tint[4] = {0.4f, 0.4f, 0.5f, 1.0f};
    // Submodels of m_grModel: the geosets come first, then the clouds,
    // the cloths, the lightnings and the streaks that were built.
    uint32_t m_geosetCount = 0;
    uint32_t m_cloudSubmodels = 0;
    std::vector<ModelCloud> m_clouds;        // one per cloud record
    std::vector<ModelCloth> m_cloths;        // one per cloth record
    std::vector<HGrLightning> m_lightnings;  // the lightnings built, in record order
    std::vector<uint32_t> m_lightningRecords;  // the record of each lightning built
    std::vector<HGrStreak> m_streaks;        // one per streak record, null when left out
    // The components of m_grModel after its geosets (clouds, cloths,
    // lightnings, streaks) in its order; the handles belong to the lists
    // above.
    std::vector<HGrGeoset> m_effectComponents;
    // MODEL_STREAK_BINDING_WORDS per streak emitter: its slot in its streak
    // (all ones when left out), its colour track (1-based, 0 none), the two
    // edge vectors that the pose turns into model space.
    std::vector<uint32_t> m_streakBindings;
    // The material constant id of each binary-material constant (made on
    // the first constant animation).
    std::vector<uint32_t> m_constIds;
    // Material parameters 0..3 (3 is the tint) and the effect ids, largest
    // first; the view mode and the debug overlay type.
    float m_params[4][4] = {};
    std::vector<uint8_t> m_effectIds;
    uint32_t m_viewMode = 0;
    uint32_t m_overlayType = 0;
    // Sequences: the main and the blend state, the running blend (units)
    // and the layered sequences, sorted by bone.
    ModelSeqState m_seqState;
    ModelSeqState m_blendSeqState;
    int32_t m_blendElapsed = 0, m_blendTime = 0, m_rampInTime = 0, m_rampOutTime = 0;
    float m_blendRatio = 0;
    std::vector<ModelDeformerEntry> m_deformers;
    // Model time not yet handed to the clouds.
    int64_t m_cloudTime = 0;
    // The model this one is linked below (null when not linked).
    ModelInstance* m_linkParent = nullptr;
};

// The instance of a handle: "iModel" (or the given text) when it does not
// resolve.
ModelInstance* ModelInstanceFromHandle(HModel model, const char* text = "iModel");

// Construction, building, destruction and new geometry.
void ModelInstanceInit(ModelInstance* inst, ModelSkeleton* skel, ModelGeometry* geom, uint32_t flags,
                       const float position[3]);
void ModelInstanceBuild(ModelInstance* inst);
void ModelInstanceAddGeometry(ModelInstance* inst, uint32_t count, const wchar_t* const* names, uint32_t* out);
// Applies a fade level to the graphics model's colours.
void ModelInstanceApplyFade(ModelInstance* inst, uint8_t level);
// The graphics side of an instance released (materials, lights, models).
void ModelInstanceReleaseGraphics(ModelInstance* inst);

// The effect components (engine/model/mdlfx.cpp): clouds, lightnings and
// streaks appended to the components after the geosets, with the material
// index of each; records the graphics layer cannot take are left out with
// one log line.
void ModelInstanceBuildEffects(ModelInstance* inst, std::vector<HGrGeoset>* comps, std::vector<uint32_t>* mtls);
void ModelInstanceReleaseEffects(ModelInstance* inst);
// The cloths (engine/model/mdlinstcloth.cpp): one graphics cloth per cloth
// record appended to the components with its material index. A record the
// graphics layer cannot take is left out; the result is the reason for the
// first one (its record number in *first), null when all were built.
const char* ModelInstanceBuildCloths(ModelInstance* inst, uint32_t mtlCount, std::vector<HGrGeoset>* comps,
                                     std::vector<uint32_t>* mtls, uint32_t* first);
void ModelInstanceReleaseCloths(ModelInstance* inst);
// The cloths stepped by dt units in the wind, gravity and the model's
// bones; with resync, switched to the reduced level while the model draws
// at detail level 2 or 4.
void ModelUpdateCloth(ModelInstance* inst, int64_t dt, bool resync);
// The number of cloths built (submodels).
uint32_t ModelInstanceClothCount(const ModelInstance* inst);
// Cloud submodels shown (1) or hidden (0).
void ModelInstanceSwitchClouds(ModelInstance* inst, uint32_t on);
// Binds (attach) or unbinds the child's clouds that emit from the parent's
// surface; the number of emitters bound.
uint32_t ModelInstanceAttachClouds(ModelInstance* parent, ModelInstance* child, bool attach);
// The same for every child linked below the instance.
void ModelInstanceAttachChildClouds(ModelInstance* inst, bool attach);
uint32_t ModelInstanceLink(ModelInstance* parent, uint32_t key, ModelInstance* child, uint32_t options);
// Detaches the child from the first action point with the key; false when
// it is not linked there.
bool ModelInstanceUnlinkChild(ModelInstance* parent, uint32_t key, ModelInstance* child);
// The spawn event that the skeleton fires at build (key time 0x7FFFFFFF).
void ModelInstanceFireBuildSpawn(ModelInstance* inst);
// A requested fade level, handed down to the children that follow it.
void ModelInstanceSetFadeRequest(ModelInstance* inst, uint8_t level);

// The live instance count and the keep switch of ModelSetKeepUnusedFiles.
uint32_t ModelGetLiveInstanceCount();
int ModelGetKeepUnusedFiles();
// The first live instance (in creation order) of the archive file, or null.
ModelInstance* ModelFindLiveInstance(uint32_t fileId);

// The per-frame globals (engine/model/mdldraw.cpp).
ModelTime ModelGetClock();
// Where a free-running track of the length (units) stands at the clock:
// the clock modulo the length, 0 for a length of 0.
int32_t ModelClockPhase(int32_t length);
int32_t ModelGetCleanupAccumulator();
int32_t ModelGetImpostorSuspendCount();
int32_t ModelGetFullDetailCount();
MathVec3 ModelGetWind();
const ModelView& ModelGetCurrentView();
uint32_t ModelGetViewCount();
// Lets go of the game thread that owns the view stack, the counters and
// the wind (at ModelShutdown).
void ModelReleaseGameThread();
// Model clock adjustment for tests that run it past long play times.
void ModelAdvanceClockForTest(ModelTime units);

// Seconds as model time units, truncated toward zero.
ModelTime ModelSecondsToUnits(float seconds);

// The material sets (engine/model/mdlmtl.cpp): the normal and the
// translucent set of the instance, their release, and whether the normal
// set's materials are drawable.
void ModelMtlsCreate(ModelInstance* inst);
void ModelMtlsRelease(ModelInstance* inst);
bool ModelMtlsReady(ModelInstance* inst);
void ModelMtlCacheUpdate(ModelTime step);
void ModelTexturesFree();
// The model-side work of ModelAddEffect, ModelRemoveEffect,
// ModelSetTextureOverride and ModelSetViewMode.
void ModelInstanceAddEffect(ModelInstance* inst, uint32_t id);
void ModelInstanceRemoveEffect(ModelInstance* inst, uint32_t id);
void ModelInstanceSetBlitTexture(ModelInstance* inst, uint32_t slot, HGrTexture texture);
bool ModelInstanceSetViewMode(ModelInstance* inst, uint32_t mode);

// Sequences and the pose: engine/model/mdlseq.h.
// The parts that come later (engine/model/modelstandin.cpp).
int ModelImpostorsEnabled();
void ModelImpostorUpdate(ModelTime clock);
// Starts loading a model file ahead of its first use (a skill's effects):
// ModelPreload of the file id's path (engine/model/mdlpreload.cpp).
void ModelPreload(uint32_t fileId);
// Preloading: 1 when there is nothing to do (not an archive id, the
// geometry cached already, no bloated stream 2) or the model is ready, 0
// while the file is still being read. A repeated request refreshes its age.
int ModelPreload(const wchar_t* name);
// Once per frame (ModelUpdate): finishes the entries whose reads completed,
// then drops the least recently requested finished ones beyond 32.
void ModelPreloadUpdate();
// At exit (ModelShutdown): every entry goes.
void ModelPreloadShutdown();
// For tests: the entries held, and whether one of the file id is (pending:
// its read has not completed yet).
uint32_t ModelPreloadGetCount();
bool ModelPreloadHas(uint32_t fileId, bool* pending);
// Frees the pick scratch (engine/model/mdlcoll.cpp).
void ModelCollisionShutdown();

// What the stand-ins answer, for tests: whether material sets count as ready.
void ModelStandInSetTexturesReady(bool ready);
bool ModelStandInTexturesReady();
