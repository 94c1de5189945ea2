// The per-frame side of models: the model clock and its update, drawing
// (detail levels, placement transform, animation, the fade-in of models
// whose textures come late, the render list), placement and scale, the
// stack of model views and the global switches.
//
// The clock counts units of 1/100000 s in 64 bits and every difference of
// clock values is taken in 64 bits: a 32-bit count would run out after
// about six hours of play and freeze every free-running track and fade.
//
// The view stack, the counters and the wind belong to the game thread: the
// first thread that touches them owns them until ModelShutdown.

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlinst.h"

namespace {

ModelTime s_clock;
ModelTime s_cleanup;
// A counter, as is s_fullDetail, so that nested requests can overlap; any value other than zero
// switches the effect on.
int32_t s_impostorSuspend;
int32_t s_fullDetail;
bool s_debug;
MathVec3 s_wind;

// Both matrices start as the identity, with the fourth column zero.
ModelView DefaultView() {
    ModelView v = {};
    for (int i = 0; i < 3; ++i)
        v.facing[i][i] = v.upright[i][i] = 1.0f;
    return v;
}

// Starts with one view, so back() is valid before anyone has set a view. The reserved room, with
// the limit checked in ModelPushViewCopy, keeps entries from moving when a view is pushed.
std::vector<ModelView>& Views() {
    static std::vector<ModelView> views = [] {
        std::vector<ModelView> v;
        v.reserve(MODEL_VIEW_ABUSE);
        v.push_back(DefaultView());
        return v;
    }();
    return views;
}

std::atomic<std::thread::id> s_owner{std::thread::id()};

void CheckGameThread() {
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id none;
    // The first caller stores its id and becomes the owner. When the exchange fails, none receives
    // the current owner's id, which the assertion then compares with this thread.
    if (s_owner.compare_exchange_strong(none, self))
        return;
    ASSERT_TEXT(none == self, "game thread");
}

// The geoset handles of a detail level, for GrModelSetGeosets.
std::vector<HGrGeoset> s_levelGeosets;

// The place of a level within the three handles that each geoset has in m_grGeosets.
uint32_t LevelIndex(uint32_t level) {
    return level == MODEL_STATE_LOD_FULL ? 0 : level == MODEL_STATE_LOD_MEDIUM ? 1 : 2;
}

void Add(TArray<HGrModel>* list, HGrModel model) {
    if (model)
        list->Add(model);
}

void AddOwn(ModelInstance* inst, TArray<HGrModel>* list) {
    // A model faded to 0 is left out of the render list, while its effect model is still added.
    if (inst->m_fadeApplied)
        Add(list, inst->m_grModel);
    Add(list, inst->m_grEffectModel);
}

// Builds a 3x4 matrix from forward, up and their cross product, with the position in the fourth
// column. The signs make the default orientation the identity: forward (0,1,0) and up (0,0,-1)
// give side (-1,0,0), so r0 starts with 1, r1 has 1 in the middle and r2 ends its basis part with
// 1.
void PlacementRows(const MathVec3& p, const MathVec3& f, const MathVec3& u, float scale, float r0[4], float r1[4],
                   float r2[4]) {
    const MathVec3 side = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    r0[0] = -side.x * scale;
    r0[1] = side.y * scale;
    r0[2] = -side.z * scale;
    r0[3] = p.x;
    r1[0] = -f.x * scale;
    r1[1] = f.y * scale;
    r1[2] = -f.z * scale;
    r1[3] = p.y;
    r2[0] = -u.x * scale;
    r2[1] = u.y * scale;
    r2[2] = -u.z * scale;
    r2[3] = p.z;
}

// Callers set up GR_TRANSFORM_MODEL first; the model and its effect model get the same placement.
void StoreTransform(ModelInstance* inst) {
    if (inst->m_grModel)
        GrModelSetTransform(inst->m_grModel, 0);
    if (inst->m_grEffectModel)
        GrModelSetTransform(inst->m_grEffectModel, 0);
}

void SwitchGeosets(ModelInstance* inst, uint32_t on) {
    for (uint32_t i = 0; i < inst->m_geosetCount; ++i)
        GrModelSetSubmodelParamAt(inst->m_grModel, i, on);
}

// The detail level by distance, and the draw flags that hide clouds and
// geosets. Loaded instances only.
void DetailSwitches(ModelInstance* inst, uint32_t drawFlags) {
    if (!(inst->m_flags & MODEL_FLAG_LOADED) || !inst->m_grModel)
        return;
    if (!(drawFlags & MODEL_DRAW_KEEP_DETAIL)) {
        const ModelView& v = Views().back();
        const ModelCylinder& c = inst->m_skel->m_cylinders[0];
        // The larger of height and diameter, so that flat and tall models are both judged by their
        // widest extent.
        const float size = std::fmax(c.top - c.bottom, 2.0f * c.radius);
        const float dx = inst->m_position.x - v.position.x, dy = inst->m_position.y - v.position.y,
                    dz = inst->m_position.z - v.position.z;
        // Squared distance, scaled by size. At size 72 the full level reaches to 500 and the
        // medium one to 1250; at size 288 the factor is 0.25 and the limits double to 1000 and
        // 2500.
        const float metric = (dx * dx + dy * dy + dz * dz) * (72.0f / size);
        uint32_t level = metric < 250000.0f    ? MODEL_STATE_LOD_FULL
                         : metric < 1562500.0f ? MODEL_STATE_LOD_MEDIUM
                                               : MODEL_STATE_LOD_LOW;
        // Overrides the distance but still goes through the switch below, so the geosets follow
        // when the force is turned on or off.
        if (s_fullDetail || (inst->m_flags & MODEL_CREATE_FULL_DETAIL))
            level = MODEL_STATE_LOD_FULL;
        // Geosets are swapped only when the level changes, not at each draw.
        if ((inst->m_state & MODEL_STATE_LOD_MASK) != level) {
            const ModelGeometry* geom = inst->m_geom;
            const uint32_t n = inst->m_geosetCount;
            // Geosets with this flag bit are shown at the full and medium levels and hidden at the
            // low one.
            for (uint32_t i = 0; i < n; ++i)
                if (geom->m_geosets[i].flags & 1)
                    GrModelSetSubmodelParamAt(inst->m_grModel, i, level != MODEL_STATE_LOD_LOW);
            s_levelGeosets.resize(n);
            const uint32_t li = LevelIndex(level);
            for (uint32_t i = 0; i < n; ++i)
                s_levelGeosets[i] = geom->m_grGeosets[i * 3 + li];
            if (n)
                GrModelSetGeosets(inst->m_grModel, n, s_levelGeosets.data());
            // Makes the Animate call that follows pose the model again with the new geosets.
            inst->m_flags |= MODEL_FLAG_DIRTY;
            inst->m_state = (inst->m_state & ~MODEL_STATE_LOD_MASK) | level;
        }
    }
    if (inst->m_flags & MODEL_FLAG_FINISHING)
        drawFlags |= MODEL_DRAW_HIDE_GEOSETS;
    if (drawFlags & MODEL_DRAW_HIDE_CLOUDS) {
        ModelInstanceSwitchClouds(inst, 0);
        // The state bit remembers that the clouds were switched off here, so the first draw
        // without the flag switches them on again, and later draws leave them alone. The geosets
        // below work the same way.
        inst->m_state |= MODEL_STATE_CLOUDS_HIDDEN;
    } else if (inst->m_state & MODEL_STATE_CLOUDS_HIDDEN) {
        ModelInstanceSwitchClouds(inst, 1);
        inst->m_state &= ~MODEL_STATE_CLOUDS_HIDDEN;
    }
    if (drawFlags & MODEL_DRAW_HIDE_GEOSETS) {
        SwitchGeosets(inst, 0);
        inst->m_state |= MODEL_STATE_GEOSETS_HIDDEN;
    } else if (inst->m_state & MODEL_STATE_GEOSETS_HIDDEN) {
        SwitchGeosets(inst, 1);
        inst->m_state &= ~MODEL_STATE_GEOSETS_HIDDEN;
    }
}

// The sequence and ambient sounds follow the instance; a sound that stopped
// playing is let go.
void MoveSounds(ModelInstance* inst) {
    const MathVec3 f = inst->m_forward, u = inst->m_up, p = inst->m_position;
    const MathVec3 right = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    for (std::vector<ModelSound>* list : {&inst->m_seqSounds, &inst->m_ambientSounds}) {
        std::vector<ModelSound>& sounds = *list;
        for (size_t i = 0; i < sounds.size();) {
            const MathVec3 l = sounds[i].position;
            const float world[3] = {p.x + l.x * right.x + l.y * f.x + l.z * u.x,
                                    p.y + l.x * right.y + l.y * f.y + l.z * u.y,
                                    p.z + l.x * right.z + l.y * f.z + l.z * u.z};
            // A false result means the sound is over. The handle is closed before its entry goes,
            // and i stays put because the next entry has moved into its place.
            if (SndSetPosition(sounds[i].sound, world)) {
                ++i;
                continue;
            }
            HandleClose(sounds[i].sound);
            sounds.erase(sounds.begin() + (long)i);
        }
    }
}

// Advances one instance and, with a list, poses it, adds it to the list and does the same for its
// children. Without a list only sounds and sequences move on, and the dirty flag stays for the
// next real draw. The returned flags tell a parent whether it has to come back next frame.
uint32_t Animate(ModelInstance* inst, ModelTime dt, TArray<HGrModel>* list, uint32_t drawFlags) {
    if (inst->m_flags & MODEL_FLAG_SOUNDS)
        MoveSounds(inst);
    const bool posed = (inst->m_flags & MODEL_FLAG_LOADED) &&
                       (inst->m_flags & (MODEL_FLAG_DIRTY | MODEL_FLAG_POSE_ALWAYS));
    if (!posed) {
        if (list) {
            StoreTransform(inst);
            AddOwn(inst, list);
        }
        return inst->m_flags;
    }
    // Cleared before the work, because the texture wait, the fade and the children below may set
    // it again to ask for another frame.
    if (list)
        inst->m_flags &= ~MODEL_FLAG_DIRTY;
    const float weight = ModelAdvanceSequences(inst, dt);
    if (!list)
        return inst->m_flags;

    // Textures: tested once; a model ready at its first draw shows at once,
    // one that becomes ready later fades in.
    if (!(inst->m_state & MODEL_STATE_TEXTURES_READY)) {
        inst->m_flags |= MODEL_CREATE_NO_TEXTURE_WAIT;
        // When this succeeds at the first draw, the fade-in bit has not been set, so the model
        // takes its requested level at once further down.
        if (ModelMtlsReady(inst)) {
            inst->m_fadeStartTime = s_clock;
            inst->m_state |= MODEL_STATE_TEXTURES_READY;
        } else {
            // Tested again at the next draw.
            inst->m_state |= MODEL_STATE_FADE_IN;
            inst->m_flags |= MODEL_FLAG_DIRTY;
        }
    }
    if (inst->m_fadeStartTime && (inst->m_state & MODEL_STATE_FADE_IN)) {
        // Both values are clock units, so the fade does not depend on the frame rate.
        const ModelTime e = s_clock - inst->m_fadeStartTime;
        if (e < MODEL_FADE_IN_UNITS) {
            const float part = (float)e / (float)MODEL_FADE_IN_UNITS;
            // Scaled by the requested level, so the fade ends there without a jump: halfway
            // towards 200 the level is about 100.
            ModelInstanceApplyFade(inst, (uint8_t)(255.0f * (part * ((float)inst->m_fadeRequested / 255.0f))));
        } else {
            ModelInstanceApplyFade(inst, inst->m_fadeRequested);
            inst->m_state &= ~MODEL_STATE_FADE_IN;
        }
        // Without this the model would not be posed at the next draw and the fade would stop
        // partway.
        inst->m_flags |= MODEL_FLAG_DIRTY;
    } else if (inst->m_fadeRequested != inst->m_fadeApplied && ModelImpostorGetFade(inst->m_impostor) == -1) {
        // An impostor's cross-fade sets the model's level itself.
        ModelInstanceApplyFade(inst, inst->m_fadeRequested);
    }
    // An instance left out of the list here is still posed below, and its children are still
    // handled.
    if (!(drawFlags & MODEL_DRAW_NOT_SELF) && (inst->m_state & MODEL_STATE_TEXTURES_READY))
        AddOwn(inst, list);
    // Uses the weight that ModelAdvanceSequences returned, so the sequences must have moved on
    // first.
    ModelPose(inst, weight);
    inst->m_flags |= MODEL_FLAG_POSED;
    ModelAnimateColors(inst);
    ModelAnimateConstants(inst);
    ModelAnimateVisibility(inst);
    if (!inst->m_clouds.empty()) {
        // The result is kept as a flag, so that others can tell whether clouds are still alive.
        if (ModelUpdateClouds(inst, dt))
            inst->m_flags |= MODEL_FLAG_CLOUDS_ACTIVE;
        else
            inst->m_flags &= ~MODEL_FLAG_CLOUDS_ACTIVE;
    }
    if (!inst->m_cloths.empty())
        ModelUpdateCloth(inst, dt, !(drawFlags & MODEL_DRAW_KEEP_DETAIL));
    if (!inst->m_lightnings.empty())
        ModelUpdateLightning(inst, dt);
    if (!inst->m_streakBindings.empty())
        ModelUpdateStreaks(inst, dt);
    ModelAnimateLights(inst, inst->m_seqState.time);

    if (inst->m_childCount) {
        uint32_t accumulated = 0;
        float r0[4], r1[4], r2[4];
        // The parent's own placement at scale 1, for the children that take its basis below.
        PlacementRows(inst->m_position, inst->m_forward, inst->m_up, 1.0f, r0, r1, r2);
        for (ModelActionPoint& ap : inst->m_actionPoints) {
            if (!ap.children)
                continue;
            for (ModelInstance* child : *ap.children) {
                const uint32_t skelFlags = child->m_skel->m_classFlags;
                // A disabled point still lets through a child that carries the flag for it or has
                // bit 0x4 in its class flags.
                const bool considered = ap.enabled || (child->m_flags & MODEL_FLAG_DISABLED_POINT_CHILD) ||
                                        (skelFlags & 0x4);
                if (!considered || (child->m_flags & MODEL_FLAG_PLACED_CHILD))
                    continue;
                // An extra draw flag for certain classes while clouds are hidden; it travels down
                // with the recursion.
                const uint32_t extra = (drawFlags & MODEL_DRAW_HIDE_CLOUDS) && (skelFlags & 0xF2) ? 8 : 0;
                // Starts from the transform stored with the child, on which its own scale is
                // applied.
                if (child->m_grModel)
                    GrModelLoadTransform(child->m_grModel, 0);
                if (child->m_scale != 1.0f)
                    GrTransformScaleUniform(GR_TRANSFORM_MODEL, child->m_scale);
                // Set before DetailSwitches, which then measures the child's distance from the
                // parent's position.
                child->m_position = inst->m_position;
                // These classes replace the loaded transform: bit 0x80 takes the parent's position
                // and orientation, bit 0x40 alone only its position.
                if (skelFlags & 0xC0) {
                    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
                    if (skelFlags & 0x80)
                        GrTransformApplyBasis(GR_TRANSFORM_MODEL, r0, r1, r2);
                    else
                        GrTransformTranslate(GR_TRANSFORM_MODEL, &inst->m_position);
                    StoreTransform(child);
                }
                DetailSwitches(child, drawFlags | extra);
                accumulated |= Animate(child, dt, list, drawFlags | extra);
            }
        }
        // A child that still has one of the top six flag bits set keeps the parent dirty, so the
        // next draw walks down to it again.
        if (accumulated & 0xFC000000u)
            inst->m_flags |= MODEL_FLAG_DIRTY;
    }
    return inst->m_flags;
}

// For a tree with nothing to animate: models are listed with the transforms they already have. An
// instance that is not loaded adds only its own models.
void AddWithChildren(ModelInstance* inst, TArray<HGrModel>* list) {
    AddOwn(inst, list);
    if (!(inst->m_flags & MODEL_FLAG_LOADED) || !inst->m_childCount)
        return;
    for (const ModelActionPoint& ap : inst->m_actionPoints) {
        if (!ap.enabled || !ap.children)
            continue;
        for (ModelInstance* child : *ap.children)
            AddWithChildren(child, list);
    }
}

// The model drawn as its impostor: true when that is all there is to draw
// this frame.
bool TryImpostor(ModelInstance* inst, TArray<HGrModel>* list, uint32_t drawFlags) {
    const ModelView& v = Views().back();
    float dx = inst->m_position.x - v.position.x, dy = inst->m_position.y - v.position.y;
    float sq = dx * dx + dy * dy;
    // MathFastRecipSqrt turns sq into one over the length. Straight above or below the view the
    // length is 0, so the step is skipped and the direction stays zero.
    if (sq > 0) {
        MathFastRecipSqrt(&sq);
        dx *= sq;
        dy *= sq;
    }
    uint32_t requested = 0;
    const bool use = ModelImpostorUse(inst->m_impostor, v.position, inst->m_impostorDistance, s_clock, drawFlags,
                                      &requested);
    const int32_t fade = ModelImpostorGetFade(inst->m_impostor);
    // The impostor is asked for but its fade stands at 0, so the real model is drawn alone at its
    // own requested level.
    if (requested && fade == 0) {
        if (inst->m_fadeRequested != inst->m_fadeApplied)
            ModelInstanceApplyFade(inst, inst->m_fadeRequested);
        return false;
    }
    if (!use)
        return false;
    // Until the textures are ready the normal path has to run, since the test and the fade-in are
    // done in Animate.
    if (!(inst->m_state & MODEL_STATE_TEXTURES_READY) && !ModelMtlsReady(inst))
        return false;
    if (!list)
        return true;
    HGrModel quad = ModelImpostorGetModel(inst->m_impostor);
    ASSERT_TEXT(quad, "impostor");
    list->Add(quad);
    const MathVec3 direction = {dx, dy, 0};
    ModelImpostorPlace(inst->m_impostor, v.facing, direction, inst->m_scale);
    if (drawFlags & MODEL_DRAW_IMPOSTOR_NO_FADE)
        return true;
    uint8_t level = 0;
    // A false result means the change is still under way: the quad is already in the list, and
    // returning false has the model drawn too, at the level given here.
    if (!ModelImpostorCrossFade(inst->m_impostor, (float)inst->m_fadeRequested, &level)) {
        ModelInstanceApplyFade(inst, level);
        return false;
    }
    return true;
}

// The squared length may be off by 0.01, which allows lengths from about 0.995 to 1.005. A
// component that is not a number fails the test. Callers get the squared length for their message.
bool UnitLength(const MathVec3& v, float* squared) {
    *squared = v.x * v.x + v.y * v.y + v.z * v.z;
    return std::fabs(*squared - 1.0f) < 0.01f;
}

void Store(ModelInstance* inst, const MathVec3& position, const MathVec3& forward, const MathVec3& up,
           uint32_t bits) {
    inst->m_position = position;
    inst->m_forward = forward;
    inst->m_up = up;
    // The oriented flag is taken from bits alone, so a call without it clears an earlier
    // orientation; the other flags survive.
    inst->m_flags = bits | (inst->m_flags & ~MODEL_FLAG_ORIENTED);
    ModelImpostorSetFacing(inst->m_impostor, position, forward, up);
}

}  // namespace

// Fractions of a unit are cut off towards zero: at 100000 units a second, 0.016 s gives 1600.
ModelTime ModelSecondsToUnits(float seconds) {
    // Beyond about 2.9e13 s (a range no caller reaches) the step is
    // clamped: the conversion must stay defined.
    const double units = (double)seconds * MODEL_TIME_UNITS_PER_SECOND;
    // Only a value that is not a number differs from itself; it counts as no time.
    if (!(units == units))
        return 0;
    if (units >= 9.0e18)
        return (ModelTime)9000000000000000000LL;
    if (units <= -9.0e18)
        return -(ModelTime)9000000000000000000LL;
    return (ModelTime)units;
}

// ---------------------------------------------------------------------------
// Clock and update.

void ModelUpdate(float seconds) {
    // Gets the clock as it was before this step.
    ModelImpostorUpdate(s_clock);
    const ModelTime step = ModelSecondsToUnits(seconds);
    s_clock += step;
    ModelPreloadUpdate();
    s_cleanup += step;
    if (s_cleanup >= MODEL_CLEANUP_UNITS) {
        // Reset rather than reduced, so one very long step causes a single flush and not a series
        // of them.
        s_cleanup = 0;
        ModelFileFlushUnused();
    }
    ModelMtlCacheUpdate(step);
}

int32_t ModelClockPhase(int32_t length) {
    if (length <= 0)
        return 0;
    // Taken in 64 bits before narrowing, so the result lies from 0 up to length - 1. The remainder
    // has the clock's sign: clock -30 with length 100 gives -30, corrected to 70.
    const ModelTime phase = s_clock % length;
    return (int32_t)(phase < 0 ? phase + length : phase);
}

ModelTime ModelGetClock() {
    return s_clock;
}

int32_t ModelGetCleanupAccumulator() {
    // ModelUpdate resets the sum when it reaches MODEL_CLEANUP_UNITS.
    return (int32_t)s_cleanup;
}

void ModelAdvanceClockForTest(ModelTime units) {
    // Moves only the clock; the cleanup sum and the caches see nothing of it.
    s_clock += units;
}

// ---------------------------------------------------------------------------
// Drawing.

void ModelDraw(HModel model, float seconds, TArray<HGrModel>* list, uint32_t drawFlags) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    const ModelTime dt = ModelSecondsToUnits(seconds);
    if ((inst->m_flags & MODEL_FLAG_IMPOSTOR) && ModelImpostorsEnabled()) {
        // While suspended, the model takes back its requested level, which a cross-fade may have
        // left partway.
        if (s_impostorSuspend) {
            if (inst->m_fadeRequested != inst->m_fadeApplied)
                ModelInstanceApplyFade(inst, inst->m_fadeRequested);
        } else if (TryImpostor(inst, list, drawFlags)) {
            // Animate is not reached, so the sequences and children do not advance while the
            // impostor stands in alone.
            return;
        }
    }
    // Comes before the flag test and Animate, because a new level marks the instance dirty.
    DetailSwitches(inst, drawFlags);
    // With none of the top six flag bits set there is nothing to advance, and the stored
    // transforms are reused.
    if (inst->m_flags & 0xFC000000u) {
        if (list) {
            GrTransformSetIdentity(GR_TRANSFORM_MODEL);
            if (inst->m_flags & MODEL_FLAG_ORIENTED) {
                float r0[4], r1[4], r2[4];
                PlacementRows(inst->m_position, inst->m_forward, inst->m_up, 1.0f, r0, r1, r2);
                GrTransformApplyBasis(GR_TRANSFORM_MODEL, r0, r1, r2);
            } else {
                GrTransformTranslate(GR_TRANSFORM_MODEL, &inst->m_position);
            }
            // After the placement, so that the scale acts on the model and not on its position.
            if (inst->m_scale != 1.0f)
                GrTransformScaleUniform(GR_TRANSFORM_MODEL, inst->m_scale);
            StoreTransform(inst);
        }
        Animate(inst, dt, list, drawFlags);
        return;
    }
    if (list)
        AddWithChildren(inst, list);
}

void ModelInterpolateFrame(const MathVec3& position, const MathVec3& forward, const MathVec3& up, float scale,
                           float row0[4], float row1[4], float row2[4]) {
    PlacementRows(position, forward, up, scale, row0, row1, row2);
}

float ModelGetUniformScale(HModel model) {
    return ModelInstanceFromHandle(model)->m_scale;
}

// ---------------------------------------------------------------------------
// Placement.

void ModelSetPosition(HModel model, const MathVec3& position, const MathVec3& forward, const MathVec3& up) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    float mf = 0, mu = 0;
    const bool fOk = UnitLength(forward, &mf), uOk = UnitLength(up, &mu);
    // One bad vector replaces both, since the default forward and up only fit together as a pair.
    // The message prints squared lengths.
    if (fOk && uOk) {
        Store(inst, position, forward, up, MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED);
        return;
    }
    LogMsgA(LOG_DIAGNOSTIC, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f",
            (double)forward.x, (double)forward.y, (double)forward.z, (double)mf, (double)up.x, (double)up.y,
            (double)up.z, (double)mu);
    Store(inst, position, {0, 1, 0}, {0, 0, -1}, MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED);
}

void ModelSetPositionDir(HModel model, const MathVec3& position, const MathVec3& forward) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    float mf = 0;
    if (!UnitLength(forward, &mf))
        LogMsgA(LOG_DIAGNOSTIC, "ModelSetPosition: Invalid forward(%f,%f,%f)", (double)forward.x,
                (double)forward.y, (double)forward.z);
    // Up is fixed, and the direction is stored as given even when its length was reported.
    Store(inst, position, forward, {0, 0, -1}, MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED);
}

void ModelSetPositionOnly(HModel model, const MathVec3& position) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    // Without the oriented flag ModelDraw only translates the model.
    Store(inst, position, {0, 1, 0}, {0, 0, -1}, MODEL_FLAG_DIRTY);
}

void ModelSetScale(HModel model, float scale) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    // Both bounds are exclusive.
    ASSERT_TEXT(scale > 0, "scale>0");
    ASSERT_TEXT(scale < 10000.0f, "scale<10000.0f");
    inst->m_flags |= MODEL_FLAG_DIRTY;
    inst->m_scale = scale;
}

// ---------------------------------------------------------------------------
// Switches and views.

int ModelSetImpostorsSuspended(int on) {
    CheckGameThread();
    const int delta = on ? 1 : -1;
    s_impostorSuspend += delta;
    return delta;
}

int ModelSetForceFullDetail(int on) {
    CheckGameThread();
    const int delta = on ? 1 : -1;
    s_fullDetail += delta;
    return delta;
}

void ModelToggleDebug() {
    CheckGameThread();
    s_debug = !s_debug;
}

void ModelSetWind(const MathVec3& wind) {
    CheckGameThread();
    s_wind = wind;
}

void ModelSetView(float x, float y, float z, float dx, float dy, float dz) {
    CheckGameThread();
    std::vector<ModelView>& views = Views();
    ASSERT_TEXT(!views.empty(), "view");
    ModelView& v = views.back();
    v.position = {x, y, z};
    // The axis points back against the view direction.
    MathVec3 f = {-dx, -dy, -dz};
    // Looking straight up or down leaves no horizontal direction to normalize, so the new position
    // is taken and the old matrices stay.
    if (f.x == 0.0f && f.y == 0.0f)
        return;
    MathVec2 h = {f.y, -f.x};
    MathNormalize2Self(&h);
    MathNormalize3Self(&f);
    // The columns are the horizontal vector h, the reversed direction f and their cross product.
    // For direction (0,-1,0), f is (0,1,0) and h is (1,0), which gives the identity, as in
    // DefaultView.
    const float facing[3][4] = {{h.x, f.x, f.z * h.y, 0},
                                {h.y, f.y, -h.x * f.z, 0},
                                {0, f.z, h.x * f.y - h.y * f.x, 0}};
    // Turns about the vertical axis only, so what uses it stays upright however the view is
    // tilted.
    const float upright[3][4] = {{h.x, -h.y, 0, 0}, {h.y, h.x, 0, 0}, {0, 0, 1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            v.facing[i][j] = facing[i][j];
            v.upright[i][j] = upright[i][j];
        }
}

void ModelPushViewCopy() {
    CheckGameThread();
    std::vector<ModelView>& views = Views();
    ASSERT_TEXT(views.size() + 1 < MODEL_VIEW_ABUSE, "s_modelView.Count()<MODEL_VIEW_ABUSE");
    // The new top starts as a copy, so ModelSetView changes only that one and ModelPopView brings
    // the old view back.
    const ModelView copy = views.back();
    views.push_back(copy);
}

void ModelPopView() {
    CheckGameThread();
    std::vector<ModelView>& views = Views();
    // The bottom view has to stay, because drawing reads back() without a test.
    ASSERT_TEXT(views.size() > 1, "s_modelView.Count()");
    views.pop_back();
}

int32_t ModelGetImpostorSuspendCount() {
    return s_impostorSuspend;
}

int32_t ModelGetFullDetailCount() {
    return s_fullDetail;
}

MathVec3 ModelGetWind() {
    return s_wind;
}

// The reference is to the top entry itself: ModelSetView changes it in place, and it must not be
// used after that view is popped.
const ModelView& ModelGetCurrentView() {
    return Views().back();
}

uint32_t ModelGetViewCount() {
    return (uint32_t)Views().size();
}

void ModelReleaseGameThread() {
    // The empty id means no owner, so the next thread to reach CheckGameThread takes over.
    s_owner.store(std::thread::id());
}
