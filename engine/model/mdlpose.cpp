// The pose: one walk over the skeleton's bones, depth first, on transform
// stack 2. Each bone applies its keys (single, blended with the blend state
// or layered with the deformer entries), places its action points and the
// children linked there, moves the lights that follow it and stores one
// model transform; then the texture transforms run on stack 3.
//
// The bone pop counts and the final pop count come from the file: the
// loader refuses a skeleton whose counts would leave or overflow the push
// stack, so the walk here never asserts on file data.

#include <algorithm>
#include <cstring>

#include "base/os/oserr.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlseq.h"

namespace {

// Turns the current sequence times of a model instance into matrices for one frame. ModelPose
// walks the bones in file order and builds each bone's matrix on the model stack through Single or
// Blended; what hangs on the bone is then placed while that matrix is on top. The action points,
// lights, emitters, streaks and stored transforms carry no search key: running counters and
// cursors match them to bones, so the order of the walk is part of the file format's meaning.
// TextureTransforms follows once the bone walk has unwound its stack.
constexpr uint32_t BONE_POP_MASK = 0xFF;
constexpr uint32_t BONE_LIGHT = 0x4000000;
constexpr uint32_t BONE_NO_TRANSFORM = 0x10000000;
constexpr uint32_t BONE_BILLBOARD = 0x40000000;
constexpr uint32_t BONE_UPRIGHT = 0x80000000;

// A bone beyond the track list gives null, which HasPos, HasRot and HasScale read as "no keys", so
// callers need no check of their own.
const ModelKeyTrack* Track(const ModelSkeleton* skel, uint32_t bone) {
    return skel && bone < skel->m_tracks.size() ? &skel->m_tracks[bone] : nullptr;
}

// The value array must hold three floats for each key time, so 4 times need at least 12 floats. A
// track that falls short counts as having no position keys, which keeps the interpolation inside
// the array.
bool HasPos(const ModelKeyTrack* k) {
    return k && !k->posTimes.empty() && k->positions.size() >= k->posTimes.size() * 3;
}
bool HasRot(const ModelKeyTrack* k) {
    return k && !k->rotTimes.empty() && k->rotations.size() >= k->rotTimes.size() * 4;
}
bool HasScale(const ModelKeyTrack* k) {
    return k && !k->scaleTimes.empty() && k->scales.size() >= k->scaleTimes.size() * 3;
}

// Pos, Rot and Scale dereference the track unchecked; the matching Has function must have returned
// true first.
void Pos(const ModelKeyTrack* k, int32_t t, float out[3]) {
    ModelInterpVec3(k->posTimes.data(), k->positions.data(), (uint32_t)k->posTimes.size(), t, out);
}
void Rot(const ModelKeyTrack* k, int32_t t, float out[4]) {
    ModelInterpQuat(k->rotTimes.data(), k->rotations.data(), (uint32_t)k->rotTimes.size(), t, out);
}
void Scale(const ModelKeyTrack* k, int32_t t, float out[3]) {
    ModelInterpVec3(k->scaleTimes.data(), k->scales.data(), (uint32_t)k->scaleTimes.size(), t, out);
}

// Replaces the bone's orientation with axes taken from the current view, so that view must be set
// before the pose runs. If both flags are set, the facing basis wins over the upright one.
void Billboard(uint32_t flags) {
    if (!(flags & (BONE_BILLBOARD | BONE_UPRIGHT)))
        return;
    GrTransformStrip(GR_TRANSFORM_MODEL, 0x2);
    const ModelView& v = ModelGetCurrentView();
    const float(*b)[4] = (flags & BONE_BILLBOARD) ? v.facing : v.upright;
    GrTransformApplyBasis(GR_TRANSFORM_MODEL, b[0], b[1], b[2]);
}

// The translation travels with the rotation in the fourth column of the rows, so one basis call
// applies both and no separate translate may follow.
void ApplyRotation(const float q[4], const float p[3]) {
    float rows[3][4];
    ModelQuatToRows(q, p, rows);
    GrTransformApplyBasis(GR_TRANSFORM_MODEL, rows[0], rows[1], rows[2]);
}

void ApplyScale(const float s[3]) {
    // Stack 2 takes positive factors only: a key of zero or below (file
    // data) is left out.
    if (!(s[0] > 0.0f && s[1] > 0.0f && s[2] > 0.0f))
        return;
    const MathVec3 v = {s[0], s[1], s[2]};
    GrTransformScale(GR_TRANSFORM_MODEL, &v);
}

// Poses a bone from one track: move to the pivot plus the key offset, rotate, billboard, scale.
// ModelPose later translates by minus the pivot, which makes rotation and scale act around the
// pivot. For a pivot at z = 2 with no keys, the moves of +2 and -2 cancel and the bone adds
// nothing to its parent.
void Single(const ModelKeyTrack* k, const float pivot[3], uint32_t flags, int32_t t) {
    float p[3] = {pivot[0], pivot[1], pivot[2]};
    if (HasPos(k)) {
        float d[3];
        Pos(k, t, d);
        for (int i = 0; i < 3; ++i)
            p[i] += d[i];
    }
    if (HasRot(k)) {
        float q[4];
        Rot(k, t, q);
        ApplyRotation(q, p);
    } else {
        const MathVec3 v = {p[0], p[1], p[2]};
        GrTransformTranslate(GR_TRANSFORM_MODEL, &v);
    }
    // The billboard comes before the scale; applied after it, the strip and the new basis would
    // act on a matrix that already holds this bone's scale.
    Billboard(flags);
    if (HasScale(k)) {
        float s[3];
        Scale(k, t, s);
        ApplyScale(s);
    }
}

// Mixes two tracks, where w = 0 is all m and w = 1 is all b. A side without keys takes part with
// its rest value: no offset, the identity rotation or scale 1. With an x offset of 4 in m, none in
// b and w = 0.25, the offset is 0.75 * 4 = 3.
void Blended(const ModelKeyTrack* m, int32_t tm, const ModelKeyTrack* b, int32_t tb, float w, const float pivot[3],
             uint32_t flags) {
    float p[3] = {pivot[0], pivot[1], pivot[2]};
    float d[3];
    if (HasPos(m)) {
        Pos(m, tm, d);
        for (int i = 0; i < 3; ++i)
            p[i] += (1.0f - w) * d[i];
    }
    if (HasPos(b)) {
        Pos(b, tb, d);
        for (int i = 0; i < 3; ++i)
            p[i] += w * d[i];
    }
    // One keyed side is enough: the other keeps the identity quaternion, with the real part last,
    // so the result turns toward or away from rest by the weight.
    if (HasRot(m) || HasRot(b)) {
        float qm[4] = {0, 0, 0, 1}, qb[4] = {0, 0, 0, 1}, q[4];
        if (HasRot(m))
            Rot(m, tm, qm);
        if (HasRot(b))
            Rot(b, tb, qb);
        ModelQuatBlend(qm, qb, w, q);
        ApplyRotation(q, p);
    } else {
        const MathVec3 v = {p[0], p[1], p[2]};
        GrTransformTranslate(GR_TRANSFORM_MODEL, &v);
    }
    Billboard(flags);
    if (HasScale(m) || HasScale(b)) {
        float sm[3] = {1, 1, 1}, sb[3] = {1, 1, 1}, s[3];
        if (HasScale(m))
            Scale(m, tm, sm);
        if (HasScale(b))
            Scale(b, tb, sb);
        // A missing side must count as 1 and not 0, or the bone would shrink as the blend moves
        // toward it. Scales 1 and 3 at w = 0.25 give 0.75 + 0.75 = 1.5.
        for (int i = 0; i < 3; ++i)
            s[i] = (1.0f - w) * sm[i] + w * sb[i];
        ApplyScale(s);
    }
}

// The particle emitters that hang on point k, from *emitter on (the
// emitters are sorted by point): each gets the point's matrix relative to
// the model transform its cloud is drawn with.
void PlaceEmitters(ModelInstance* inst, uint32_t k, const MathVec3& local, uint32_t* emitter) {
    const ModelGeometry* geom = inst->m_geom;
    // An 80 byte record must lie wholly inside the array before its point number at byte 16 is
    // read.
    while (*emitter < geom->m_emitterCount && (size_t)*emitter * 80 + 80 <= geom->m_emitters.size()) {
        const uint32_t e = *emitter;
        uint32_t point;
        std::memcpy(&point, &geom->m_emitters[(size_t)e * 80 + 16], 4);
        if (point != k)
            break;
        const uint32_t cloud = geom->m_emitterCloud[e];
        if (inst->m_grModel && cloud < inst->m_clouds.size() && inst->m_clouds[cloud].cloud) {
            // Each cloud record takes 22 elements, and element 1 chooses the reference transform:
            // -1 selects the one just past the geometry's own transforms, other values select
            // transform 0. A cloud without a record is treated as 0.
            const int32_t bone = (size_t)cloud * 22 + 1 < geom->m_sClouds.size()
                                     ? (int32_t)geom->m_sClouds[(size_t)cloud * 22 + 1]
                                     : 0;
            const uint32_t index = bone == -1 ? geom->m_transformCount : 0;
            // A transform not stored yet leaves the emitter where it was.
            if (index >= GrModelGetTransformCount(inst->m_grModel)) {
                ++*emitter;
                continue;
            }
            // Two levels are pushed because two matrices are needed at once: the lower holds the
            // point, the upper is overwritten with the model transform. The relative pop combines
            // them, and the last pop uncovers the bone's matrix for the next emitter.
            GrTransformPush(GR_TRANSFORM_MODEL);
            GrTransformTranslate(GR_TRANSFORM_MODEL, &local);
            GrTransformPush(GR_TRANSFORM_MODEL);
            GrModelLoadTransform(inst->m_grModel, index);
            GrTransformPopRelative(GR_TRANSFORM_MODEL);
            GrCloudSetEmitterTransform(inst->m_clouds[cloud].cloud, geom->m_emitterInCloud[e]);
            GrTransformPop(GR_TRANSFORM_MODEL, 1);
        }
        // The cursor also moves past an emitter that has no cloud; otherwise that record would
        // stop the loop for all later points.
        ++*emitter;
    }
}

// The streak emitters that name point k, from *streak on: their two edge
// vectors turned by the point's bone (without translation) into the
// instance's bindings.
void PlaceStreakEmitters(ModelInstance* inst, uint32_t k, uint32_t* streak) {
    const ModelGeometry* geom = inst->m_geom;
    // The last test asks for room for the whole binding of this streak, so the copy below stays
    // inside the array. The loop ends at the first record of another point, so the records must be
    // sorted by point like the emitters.
    while (*streak < geom->m_streakCount && (size_t)*streak * 84 + 84 <= geom->m_streaks.size() &&
           (size_t)(*streak + 1) * MODEL_STREAK_BINDING_WORDS <= inst->m_streakBindings.size()) {
        const uint8_t* r = &geom->m_streaks[(size_t)*streak * 84];
        uint32_t point;
        std::memcpy(&point, r + 12, 4);
        if (point != k)
            break;
        // The two vectors fill bytes 44 to 67 of the record. They land at element 2 of the
        // binding, and the two elements before that are left as they were.
        MathVec3 v[2];
        std::memcpy(v, r + 44, sizeof v);
        GrTransformVectors(GR_TRANSFORM_MODEL, false, 2, v);
        std::memcpy(&inst->m_streakBindings[(size_t)*streak * MODEL_STREAK_BINDING_WORDS + 2], v, sizeof v);
        ++*streak;
    }
}

// Runs while the bone's matrix is on top and before the step back by the pivot, so the point's
// coordinates are relative to the pivot. A record is 24 bytes: a 4 byte key, then the three
// coordinates. A point outside either list is left out, and the emitter and streak cursors stay
// where they are.
void PlacePoint(ModelInstance* inst, uint32_t k, uint32_t* emitter, uint32_t* streak) {
    const ModelSkeleton* skel = inst->m_skel;
    if (k >= inst->m_actionPoints.size() || (size_t)k * 24 + 24 > skel->m_actionPoints.size())
        return;
    ModelActionPoint& ap = inst->m_actionPoints[k];
    float l[3];
    std::memcpy(l, &skel->m_actionPoints[(size_t)k * 24 + 4], sizeof l);
    const MathVec3 local = {l[0], l[1], l[2]};
    if (ap.children) {
        for (ModelInstance* child : *ap.children) {
            // Children follow the point in two ways. A placed child gets a transformed position
            // and axes and is marked dirty, so its own matrix has to be rebuilt from them. Another
            // child has its transform 0 written here directly and keeps the untransformed point as
            // its position.
            if (child->m_flags & MODEL_FLAG_PLACED_CHILD) {
                MathVec3 p = local;
                // The axes start as +y for forward and -z for up and are turned as vectors, so the
                // bone's translation does not enter them.
                MathVec3 dirs[2] = {{0, 1, 0}, {0, 0, -1}};
                GrTransformPoints(GR_TRANSFORM_MODEL, false, 1, &p);
                GrTransformVectors(GR_TRANSFORM_MODEL, false, 2, dirs);
                child->m_position = p;
                child->m_forward = dirs[0];
                child->m_up = dirs[1];
                child->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED;
            } else {
                GrTransformPush(GR_TRANSFORM_MODEL);
                GrTransformTranslate(GR_TRANSFORM_MODEL, &local);
                // Both graphics models get the same matrix. A null model, or one with no
                // transforms, has no slot 0 to write and is skipped.
                for (HGrModel g : {child->m_grModel, child->m_grEffectModel})
                    if (g && GrModelGetTransformCount(g))
                        GrModelSetTransform(g, 0);
                GrTransformPop(GR_TRANSFORM_MODEL, 1);
                child->m_position = local;
            }
        }
    }
    MathVec3 p = local;
    GrTransformPoints(GR_TRANSFORM_MODEL, false, 1, &p);
    ap.position = p;
    PlaceEmitters(inst, k, local, emitter);
    PlaceStreakEmitters(inst, k, streak);
    std::memcpy(&ap.key, &skel->m_actionPoints[(size_t)k * 24], 4);
    // The direction is the bone's y axis, the same axis a placed child uses as its forward.
    MathVec3 dir = {0, 1, 0};
    GrTransformVectors(GR_TRANSFORM_MODEL, false, 1, &dir);
    ap.direction = dir;
}

void TextureTransforms(ModelInstance* inst, float w) {
    const ModelSkeleton* skel = inst->m_skel;
    // A texture transform needs both a track and a complete 20 byte header. With 3 tracks and 50
    // header bytes, 50 / 20 = 2, so two are built.
    const size_t n = std::min(skel->m_vectorTracks.size(), skel->m_vectorHeaders.size() / 20);
    if (!inst->m_grModel)
        return;
    const int32_t tm = inst->m_seqState.time, tb = inst->m_blendSeqState.time;
    for (size_t j = 0; j < n; ++j) {
        const uint8_t* h = &skel->m_vectorHeaders[j * 20];
        float offset[3];
        uint32_t flags;
        std::memcpy(offset, h, 12);
        std::memcpy(&flags, h + 12, 4);
        const ModelKeyTrack* k = &skel->m_vectorTracks[j];
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        float tr[3] = {offset[0], offset[1], offset[2]}, sc[3] = {1, 1, 1};
        const bool pos = HasPos(k), scale = HasScale(k);
        auto sample = [&](int32_t t) {
            float d[3];
            if (pos) {
                Pos(k, t, d);
                for (int i = 0; i < 3; ++i)
                    tr[i] += d[i];
            }
            if (scale)
                Scale(k, t, sc);
        };
        // This flag ties the animation to the model clock instead of the sequence times, so
        // blending does not affect it. The length is the later of the last key times: positions
        // ending at 800 and scales at 1200 give 1200. Track times are clamped to what the phase
        // function can take.
        if (flags & 0x8000000) {
            int64_t L = 0;
            if (pos)
                L = k->posTimes.back();
            if (scale)
                L = std::max<int64_t>(L, k->scaleTimes.back());
            sample(ModelClockPhase((int32_t)std::min<int64_t>(L, INT32_MAX)));
        } else if (w != 0.0f) {
            // Unlike the bones, both samples come from the same track of the instance's own
            // skeleton, at the main and the blend time. Values 0.2 and 0.6 with w = 0.25 give 0.15
            // + 0.15 = 0.3.
            float d[3];
            if (pos) {
                Pos(k, tm, d);
                for (int i = 0; i < 3; ++i)
                    tr[i] += (1.0f - w) * d[i];
                Pos(k, tb, d);
                for (int i = 0; i < 3; ++i)
                    tr[i] += w * d[i];
            }
            if (scale) {
                float a[3], b[3];
                Scale(k, tm, a);
                Scale(k, tb, b);
                for (int i = 0; i < 3; ++i)
                    sc[i] = (1.0f - w) * a[i] + w * b[i];
            }
        } else {
            sample(tm);
        }
        const MathVec3 t3 = {tr[0], tr[1], tr[2]};
        // The step added last acts on the coordinate first, so the texture's centre moves to the
        // origin, is scaled there and then goes to the offset. With offset 0.5 and scale 2, u =
        // 0.75 becomes 0.25, then 0.5, then 1.0.
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &t3);
        if (scale) {
            const MathVec3 s3 = {sc[0], sc[1], sc[2]};
            GrTransformScale(GR_TRANSFORM_TEXTURE, &s3);
        }
        const MathVec3 half = {-0.5f, -0.5f, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &half);
        // Here the step back by 0.5 is cancelled first, and the scale then halves x and flips y.
        // With an offset of 0.5 and no scale keys, x from -1 to 1 becomes 0 to 1, and y from 1 to
        // -1 becomes 0 to 1.
        if (flags & 0x20000000) {
            const MathVec3 back = {0.5f, 0.5f, 0}, proj = {0.5f, -0.5f, 1};
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, &back);
            GrTransformScale(GR_TRANSFORM_TEXTURE, &proj);
        }
        GrModelSetTextureTransform(inst->m_grModel, (uint32_t)j);
    }
}

}  // namespace

// Poses the instance at its stored times; w is the share of the blend state, and zero means the
// main sequence alone. The instance must already have its skeleton and geometry. The walk leaves
// the model stack's starting matrix as the parent of the roots, so the caller sets it beforehand.
void ModelPose(ModelInstance* inst, float w) {
    const ModelSkeleton* skel = inst->m_skel;
    const ModelSkeleton* main = ModelSequenceSkeleton(inst, inst->m_seqState.seq);
    // With w at zero the main skeleton stands in for the blend one, so a blend sequence that
    // cannot be resolved does not stop a plain pose.
    const ModelSkeleton* blend = w != 0.0f ? ModelSequenceSkeleton(inst, inst->m_blendSeqState.seq) : main;
    // A lineage entry that did not load leaves the lineage invalid and the
    // model a placeholder; a missing one here poses nothing.
    if (!main || !blend || !skel->m_seqCount)
        return;
    const int32_t tm = inst->m_seqState.time, tb = inst->m_blendSeqState.time;
    // A bone needs a flag word and three pivot floats: 10 flag words with 27 floats give 9 bones.
    const uint32_t bones = (uint32_t)std::min(skel->m_boneFlags.size(), skel->m_pivots.size() / 3);
    size_t cursor = 0;
    // These counters run on across bones. A bone's flags say how many records it uses, not which
    // ones, so a counter must advance even where the record itself is skipped.
    uint32_t point = 0, transform = 0, light = 0, emitter = 0, streak = 0;
    const ModelGeometry* geom = inst->m_geom;
    const bool effectModel = inst->m_grEffectModel && (inst->m_flags & MODEL_FLAG_OVERLAY_MIRRORS);
    // The graphics models hold the transforms their geosets name; a
    // skeleton with more bones (file data) stores only those.
    const uint32_t worlds = inst->m_grModel ? GrModelGetTransformCount(inst->m_grModel) : 0;
    const uint32_t effectWorlds = effectModel ? GrModelGetTransformCount(inst->m_grEffectModel) : 0;
    for (uint32_t i = 0; i < bones; ++i) {
        const uint32_t flags = skel->m_boneFlags[i];
        // Zero pushes a level, so this bone starts from the previous bone's matrix; another count
        // first goes back to an earlier level. Since a finished bone ends with the step back by
        // its pivot, pivots are given in model space, not relative to the parent.
        const uint32_t pop = flags & BONE_POP_MASK;
        if (pop)
            GrTransformRestore(GR_TRANSFORM_MODEL, pop);
        else
            GrTransformPush(GR_TRANSFORM_MODEL);
        const float* pivot = &skel->m_pivots[(size_t)i * 3];
        const ModelKeyTrack* m = Track(main, i);
        // Deformer entries take the place of the blend state for their bone, so w has no effect on
        // it. The cursor relies on the entries being sorted by bone.
        if (cursor < inst->m_deformers.size() && inst->m_deformers[cursor].bone == i) {
            for (; cursor < inst->m_deformers.size() && inst->m_deformers[cursor].bone == i; ++cursor) {
                const ModelDeformerEntry& e = inst->m_deformers[cursor];
                // If the entry's sequence has no skeleton or no such bone, the track is null and
                // the main pose fades toward rest by the entry's weight.
                const ModelKeyTrack* b = Track(ModelSequenceSkeleton(inst, e.seq), i);
                Blended(m, tm, b, e.time, e.weight, pivot, flags);
            }
        } else if (w == 0.0f) {
            Single(m, pivot, flags, tm);
        } else {
            Blended(m, tm, Track(blend, i), tb, w, pivot, flags);
        }
        // Entries of bones that come earlier than this one (the list is
        // sorted) were consumed; skip any left behind.
        while (cursor < inst->m_deformers.size() && inst->m_deformers[cursor].bone < i)
            ++cursor;
        if (flags & BONE_LIGHT) {
            if (light < geom->m_lightCount && light < inst->m_lights.size() && inst->m_lights[light] &&
                (size_t)light * 28 + 28 <= geom->m_lights.size()) {
                // A light record is 28 bytes, and the vector fills its last 12. A nonzero first
                // byte makes it a direction, zero a position.
                const uint8_t* rec = &geom->m_lights[(size_t)light * 28];
                MathVec3 v;
                std::memcpy(&v, rec + 16, 12);
                if (rec[0])
                    GrLightSetDirection(inst->m_lights[light], &v, true);
                else
                    GrLightSetPosition(inst->m_lights[light], &v, true);
            }
            ++light;
        }
        // Bits 8 to 12 hold the number of action points, at most 31. Flags of 0x10000302 mean: go
        // back 2 levels, place 3 points, store no transform.
        const uint32_t points = (flags >> 8) & 0x1F;
        for (uint32_t p = 0; p < points; ++p)
            PlacePoint(inst, point++, &emitter, &streak);
        // This must follow the lights and points, which are relative to the pivot, and precede the
        // store, since vertices and child pivots are in model space.
        const MathVec3 back = {-pivot[0], -pivot[1], -pivot[2]};
        GrTransformTranslate(GR_TRANSFORM_MODEL, &back);
        // A bone without a transform still moves its children and points but uses up no index. If
        // the second of three bones has the flag, the first and third store transforms 0 and 1.
        if (!(flags & BONE_NO_TRANSFORM)) {
            if (transform < worlds)
                GrModelSetTransform(inst->m_grModel, transform);
            if (transform < effectWorlds)
                GrModelSetTransform(inst->m_grEffectModel, transform);
            ++transform;
        }
    }
    // Takes off the levels still open after the last bone, so the stack returns to the depth it
    // had on entry.
    GrTransformPop(GR_TRANSFORM_MODEL, (uint32_t)skel->m_finalPop & 0xFF);
    TextureTransforms(inst, w);
}
