// Effects that follow a model's animation: the sound and spawn events that
// a passing sequence fires, the visibility tracks and the objects they
// switch, the colour and material constant tracks, the particle clouds',
// lightnings' and streaks' steps, the light animations, the cloth force and
// the finishing of an instance's effects.
//
// Track records come from model files: a visibility gate must name a bit of
// the 32-bit word (the loader refuses others) and a cloth's rigidness must
// be 1..31. Object, action point and track numbers in the records are
// checked here; one out of range switches or moves nothing.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstreak.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdlseq.h"
#include "engine/sound/snd.h"

namespace {

// Records are packed at byte offsets that need not be aligned: the second 18-byte sound event
// starts at byte 18. Copying the bytes avoids a misaligned read. The caller has to make sure that
// the whole value lies inside its table.
template <class T>
T MdlAnimRead(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Spawned models that spawn again when the timeline passes: bounded like
// the spawn of the build.
uint32_t s_mdlAnimSpawnDepth;
// An event met while four creations are already open is skipped, not put off, which ends a chain
// of models that spawn each other.
constexpr uint32_t MDL_ANIM_MAX_SPAWN_DEPTH = 4;

// The two flag words differ in one bit, 0x2000.
constexpr uint32_t SOUND_FLAGS_SEQUENCE = 2049;
constexpr uint32_t SOUND_FLAGS_SEQUENCE_ALT = 10241;

// Used for spawned model files as well as sounds. An entry is taken as it stands when it is not
// relative, or when the model itself is named by an archive file id and so has no folder to start
// from; otherwise it is joined to the folder of the model's file.
void SoundPath(const ModelSkeleton* skel, const wchar_t* entry, wchar_t path[260]) {
    if (ExtractArchiveFileId(skel->m_name.c_str(), nullptr) || !PathIsRelative(entry)) {
        StrCopy(path, entry, 260);
        return;
    }
    wchar_t directory[260];
    PathGetDirectory(directory, skel->m_name.c_str(), 260);
    PathCombine(path, directory, entry, 260);
}

// Plays one 18-byte event: time at byte 0, sound file index at 4, a float handed to the player at
// 8, and three 16-bit model space coordinates from byte 12.
void FireSound(ModelInstance* inst, const uint8_t* rec) {
    const ModelSkeleton* skel = inst->m_skel;
    const uint32_t pathIndex = MdlAnimRead<uint32_t>(rec + 4);
    if (pathIndex >= skel->m_soundFiles.size())
        return;  // the loader refuses such events
    wchar_t path[260];
    SoundPath(skel, skel->m_soundFiles[pathIndex].c_str(), path);
    const MathVec3 local = {(float)MdlAnimRead<int16_t>(rec + 12), (float)MdlAnimRead<int16_t>(rec + 14),
                            (float)MdlAnimRead<int16_t>(rec + 16)};
    float r0[4], r1[4], r2[4];
    ModelInterpolateFrame(inst->m_position, inst->m_forward, inst->m_up, 1.0f, r0, r1, r2);
    MathVec3 world = local;
    // The point is moved with a matrix built from the instance's own position and axes, starting
    // from identity, so whatever the caller left on the stack has no part in it. The pop puts that
    // matrix back.
    GrTransformPush(GR_TRANSFORM_MODEL);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrTransformApplyBasis(GR_TRANSFORM_MODEL, r0, r1, r2);
    GrTransformPoints(GR_TRANSFORM_MODEL, false, 1, &world);
    GrTransformPop(GR_TRANSFORM_MODEL, 1);
    const float position[3] = {world.x, world.y, world.z};
    const uint32_t flags =
        (inst->m_flags & MODEL_CREATE_SEQ_SOUND_FLAGS) ? SOUND_FLAGS_SEQUENCE_ALT : SOUND_FLAGS_SEQUENCE;
    HSound sound = SndPlay3d(path, flags, position, MdlAnimRead<float>(rec + 8));
    if (!sound)
        return;
    // Parameters set on the instance before this sound existed are handed to it now, so it starts
    // with the same values as the sounds already playing.
    for (const auto& [param, value] : inst->m_soundParams)
        SndSetScriptParam(sound, param, value);
    // The offset is kept in model space, which stays right when the instance moves, unlike the
    // world position worked out above.
    inst->m_seqSounds.push_back({sound, local});
    inst->m_flags |= MODEL_FLAG_SOUNDS;
}

}  // namespace

// Fires the events with from <= time < to. The half-open range lets steps join without firing
// twice: for steps 100 to 200 and 200 to 300, an event at 200 belongs to the second only.
void ModelFireSoundEvents(ModelInstance* inst, const ModelSeqState* state, int32_t from, int32_t to) {
    const ModelSkeleton* skel = inst->m_skel;
    const std::vector<uint32_t>& seqs = skel->m_soundEventSeq;
    if (seqs.empty() || (inst->m_flags & MODEL_CREATE_NO_SOUNDS) || state->seq < 0 ||
        skel->m_soundEvents.size() < seqs.size() * 18)
        return;
    const uint32_t index = (uint32_t)state->seq;
    // The search needs the sequence numbers in ascending order, with entry i describing the record
    // at byte i * 18.
    for (auto it = std::lower_bound(seqs.begin(), seqs.end(), index); it != seqs.end() && *it == index; ++it) {
        const uint8_t* rec = &skel->m_soundEvents[(size_t)(it - seqs.begin()) * 18];
        const int32_t time = MdlAnimRead<int32_t>(rec);
        // Stopping here relies on the events of one sequence being stored by ascending time.
        if (time >= to)
            break;
        if (time >= from)
            FireSound(inst, rec);
    }
}

void ModelFireSpawnEvents(ModelInstance* inst, const ModelSeqState* state, int32_t from, int32_t to) {
    // The times and records come from the skeleton that holds the sequence, but the file numbers
    // in them index the spawn list of the instance's own skeleton.
    const ModelSkeleton* holder = ModelSequenceSkeleton(inst, state->seq);
    if (!holder || from >= to)
        return;
    const std::vector<int32_t>& times = holder->m_spawnTimes;
    const uint32_t n = (uint32_t)times.size();
    if (!n || holder->m_spawnRecords.size() < (size_t)n * 2)
        return;
    uint32_t i = 0;
    if (n >= 2) {
        // Skips to the first event not before from. With times 0, 100 and 200 and from 150, a
        // search result of 1 is stepped on to 2, because 100 is already past. A single time skips
        // the search and is tested in the loop.
        i = ModelKeyIndex(times.data(), n, from);
        if (times[i] < from)
            ++i;
    }
    const ModelSkeleton* own = inst->m_skel;
    for (; i < n && times[i] < to; ++i) {
        // A record is two words: an event whose first word is not zero spawns nothing here, and
        // the second is the file index.
        if (times[i] < from || holder->m_spawnRecords[(size_t)i * 2])
            continue;
        const uint32_t fileIndex = holder->m_spawnRecords[(size_t)i * 2 + 1];
        if (fileIndex >= own->m_spawnFiles.size() || s_mdlAnimSpawnDepth >= MDL_ANIM_MAX_SPAWN_DEPTH)
            continue;
        wchar_t path[260];
        SoundPath(own, own->m_spawnFiles[fileIndex].c_str(), path);
        const float origin[3] = {0, 0, 0};
        // Raised only around the creation, since building the child can fire spawn events of its
        // own and come back into this function.
        ++s_mdlAnimSpawnDepth;
        HModel spawned = ModelCreateSimple(path, origin);
        ModelInstance* child = ModelInstanceFromHandle(spawned);
        // Only a child with a link key is attached to the instance; the handle is closed below in
        // either case.
        if (const uint32_t key = child->m_skel->m_linkKey)
            ModelInstanceLink(inst, key, child, times[i] == 0x7FFFFFFF ? 0u : (uint32_t)MODEL_LINK_FINISHES);
        HandleClose(spawned);
        --s_mdlAnimSpawnDepth;
    }
}

namespace {

// Visibility objects: what a track switches.
enum : uint32_t {
    // These numbers are stored in the geometry's object lists, so they must not be renumbered.
    VIS_GEOSET = 0,
    VIS_LIGHT = 1,
    VIS_CLOUD = 2,
    VIS_ACTION_POINT = 3,
    VIS_CLOTH = 4,
    VIS_GEOSET_ALT = 5,
};

// The component numbers of an instance's graphics model: geosets, clouds,
// cloths, lightnings, streaks.
struct Components {
    // Components stand in the order geosets, clouds, cloths, lightnings, streaks. Cloths have no
    // count of their own: they are whatever is left between the clouds and the first lightning.
    uint32_t geosets, clouds, total, lightnings, streaks;
    explicit Components(const ModelInstance* inst) {
        geosets = inst->m_geosetCount;
        clouds = inst->m_cloudSubmodels;
        total = (uint32_t)inst->m_componentMtls.size();
        lightnings = (uint32_t)inst->m_lightnings.size();
        // An empty streak slot has no component, so only the handles that exist are counted.
        streaks = 0;
        for (HGrStreak s : inst->m_streaks)
            streaks += s ? 1 : 0;
    }
    // The first lightning and the first streak component.
    uint32_t FirstLightning() const { return total - streaks - lightnings; }
    // Both starts are counted back from the end. With 3 geosets, 1 cloud, 1 cloth, 2 lightnings
    // and 1 streak the total is 8, the streak is component 7 and the lightnings start at 5.
    uint32_t FirstStreak() const { return total - streaks; }
};

// The effect model gets the same switch under the same submodel number while it mirrors the main
// one, or a hidden part would still show in the overlay.
void SwitchSubmodel(ModelInstance* inst, uint32_t submodel, uint32_t on) {
    if (!inst->m_grModel || submodel >= inst->m_componentMtls.size())
        return;
    GrModelSetSubmodelParamAt(inst->m_grModel, submodel, on);
    if (inst->m_grEffectModel && (inst->m_flags & MODEL_FLAG_OVERLAY_MIRRORS))
        GrModelSetSubmodelParamAt(inst->m_grEffectModel, submodel, on);
}

void SwitchObjects(ModelInstance* inst, const std::vector<uint32_t>& objects, uint32_t on) {
    const Components c(inst);
    // The list is flat pairs of type and index; an odd word at the end is ignored.
    for (size_t i = 0; i + 1 < objects.size(); i += 2) {
        const uint32_t type = objects[i], index = objects[i + 1];
        switch (type) {
        case VIS_LIGHT:
            if (index < inst->m_lights.size() && inst->m_lights[index]) {
                if (on)
                    GrLightEnable(inst->m_lights[index]);
                else
                    GrLightDisable(inst->m_lights[index]);
            }
            break;
        case VIS_CLOUD:
            // Clouds and action points only have a flag stored here; ModelUpdateClouds reads both
            // when it next steps the emitters.
            if (index < inst->m_clouds.size())
                inst->m_clouds[index].emitting = on;
            break;
        case VIS_ACTION_POINT:
            if (index < inst->m_actionPoints.size())
                inst->m_actionPoints[index].enabled = on;
            break;
        case VIS_CLOTH:
            // By the record's own submodel: a record left out at build has
            // none, and the ones after it moved up.
            if (index < inst->m_cloths.size() && inst->m_cloths[index].cloth)
                SwitchSubmodel(inst, inst->m_cloths[index].submodel, on);
            break;
        case VIS_GEOSET:
        case VIS_GEOSET_ALT:
            // Checked against the geosets alone, because a larger index would pass
            // SwitchSubmodel's own test and switch a cloud or cloth component.
            if (index < c.geosets)
                SwitchSubmodel(inst, index, on);
            break;
        default:
            // Combined geometry lists only the types above; a part file
            // with others is left out of combining.
            break;
        }
    }
}

}  // namespace

void ModelAnimateVisibility(ModelInstance* inst) {
    if (inst->m_seqState.seq < 0)
        return;
    const ModelSkeleton* skel = ModelSequenceSkeleton(inst, inst->m_seqState.seq);
    if (!skel)
        return;
    const std::vector<std::vector<uint32_t>>& objects = inst->m_geom->m_visObjects;
    const int32_t t = inst->m_seqState.time;
    // Each track owns one bit of the 32-bit word, so tracks past the first 32 are not run.
    const size_t n = std::min<size_t>(skel->m_visTracks.size(), 32);
    for (size_t i = 0; i < n; ++i) {
        const ModelHashTrack& track = skel->m_visTracks[i];
        const uint32_t e = 1u << i;
        bool on = false;
        // Track i writes bit i and is gated by the bit that its hash field names. Tracks run in
        // order, so a gate on a lower track sees this call's result and one on a higher track sees
        // the previous call's. A closed gate or a track without keys means off.
        if (track.hash < 32 && (inst->m_visBits & (1u << track.hash)) && !track.times.empty()) {
            const uint32_t parity = track.values.size() >= 4 ? MdlAnimRead<uint32_t>(track.values.data()) : 0;
            // A single key holds: index 0.
            const uint32_t index = ModelKeyIndex(track.times.data(), (uint32_t)track.times.size(), t);
            // Visibility flips at every key, and the first value word tells how it starts. With
            // keys 0, 100, 200 and the word 1, time 50 is index 0 and visible, time 150 is index 1
            // and hidden, and from 200 it is visible again.
            on = (index & 1) != parity;
        }
        // Objects are switched only when the state changes, so a steady track costs no graphics
        // calls.
        if (on == ((inst->m_visBits & e) != 0))
            continue;
        if (on)
            inst->m_visBits |= e;
        else
            inst->m_visBits &= ~e;
        // The bit was updated even if the geometry lists no objects for this track, because it may
        // still gate other tracks.
        if (i < objects.size())
            SwitchObjects(inst, objects[i], on ? 1 : 0);
    }
}

namespace {

// A material's colour track (1-based, 0 none) and colour flags: a layered
// material's own, or a binary one's (its flag byte converted as a layered
// material's blend bits, with bit 0x1 always set).
void MaterialColor(const ModelInstance* inst, uint32_t mtl, uint32_t* track, uint32_t* colorFlags) {
    const ModelGeometry* geom = inst->m_geom;
    *track = 0;
    *colorFlags = 0;
    if (mtl < geom->m_layeredMtls.size()) {
        // A layered material with a pixel shader reports no colour track, whatever its binding
        // says.
        const ModelMaterial& m = geom->m_layeredMtls[mtl];
        *track = m.pixelShader ? 0 : m.binding;
        *colorFlags = m.blendBits & 0xFF;
        return;
    }
    const ModelBinaryMaterials& bin = geom->m_binaryMtls;
    // Material numbers run through the layered materials first and then the binary ones, so with 5
    // layered materials number 7 is binary material 2.
    const size_t b = mtl - geom->m_layeredMtls.size();
    if (b >= bin.mtls.size())
        return;
    // Bit 0x2 stays in place, 0x10 becomes 0x4 and 0x20 becomes 0x8; a flag byte of 0x12 therefore
    // gives 0x7 with the fixed bit 0x1.
    const uint32_t f = bin.mtls[b].flags;
    *colorFlags = (f & 0x2) | (f & 0x10 ? 0x4u : 0u) | (f & 0x20 ? 0x8u : 0u) | 0x1u;
    *track = b < bin.bindings.size() ? bin.bindings[b] : 0;
}

float AlphaScale(const ModelInstance* inst) {
    return (float)inst->m_fadeApplied * (1.0f / 255.0f);
}

// The component colour word: the tint in the colour bytes, the applied fade
// level in the alpha byte.
uint32_t ColorWord(const ModelInstance* inst) {
    // The product is cut to a whole number and only its low byte kept, so the tint has to stay
    // within 0 to 1: 0.5 gives 127, while 1.5 would give 382 and wrap to 126.
    const auto byte = [](float v) { return (uint32_t)(int32_t)(255.0f * v) & 0xFF; };
    return (uint32_t)inst->m_fadeApplied << 24 | byte(inst->m_tint[0]) << 16 | byte(inst->m_tint[1]) << 8 |
           byte(inst->m_tint[2]);
}

// Where a free-running track stands: the clock modulo its length.
int32_t FreeRunning(const std::vector<int32_t>& times) {
    // The difference is taken in 64 bits, as the last time minus a negative first one can exceed
    // 32 bits.
    return times.empty() ? 0 : ModelClockPhase((int32_t)((int64_t)times.back() - times.front()));
}

}  // namespace

void ModelAnimateColors(ModelInstance* inst) {
    if (!(inst->m_flags & (MODEL_FLAG_FADE_CHANGED | MODEL_FLAG_COLOR_TRACKS)) || !inst->m_grModel)
        return;
    const float alphaScale = AlphaScale(inst);
    const GrColor base = {ColorWord(inst)};
    // Remembered before the flag is cleared, because the loop still needs to know whether the
    // components without a track must be written.
    const bool changed = (inst->m_flags & MODEL_FLAG_FADE_CHANGED) != 0;
    inst->m_flags &= ~MODEL_FLAG_FADE_CHANGED;
    if (inst->m_flags & MODEL_FLAG_KEEP_NORMAL_SET)
        return;
    const ModelSkeleton* main = ModelSequenceSkeleton(inst, inst->m_seqState.seq);
    const Components c(inst);
    const int32_t t = inst->m_seqState.time;
    // Geosets, clouds, cloths and lightnings: the streaks colour their
    // emitters instead.
    for (uint32_t i = 0; i < c.FirstStreak(); ++i) {
        uint32_t track, colorFlags;
        MaterialColor(inst, inst->m_componentMtls[i], &track, &colorFlags);
        // Cloths lie between these two ranges, so they are treated like geosets.
        const bool cloudOrLightning = (i >= c.geosets && i < c.geosets + c.clouds) || i >= c.FirstLightning();
        // Colour flag 0x1 cancels the track for clouds and lightnings. Binary materials always
        // carry that bit, so with one of them these components take the base colour only.
        if (cloudOrLightning && (colorFlags & 0x1))
            track = 0;
        // Tracked components are sampled and written on each call that gets here, as their colour
        // moves with the sequence time.
        if (track && main) {
            uint8_t bytes[4];
            ModelColorTrackSample(main, track, colorFlags, t, alphaScale, bytes);
            GrColor color;
            std::memcpy(&color.argb, bytes, 4);
            GrModelSetSubmodelColor(inst->m_grModel, i, &color);
        } else if (changed) {
            // The base colour depends only on tint and fade, so it is sent again only after one of
            // them was marked as changed.
            GrModelSetSubmodelColor(inst->m_grModel, i, &base);
        }
    }
}

void ModelConstantValue(const ModelInstance* inst, uint32_t j, int32_t t, float value[4]) {
    // Set first, so that each early return below leaves zeros rather than stale numbers.
    value[0] = value[1] = value[2] = value[3] = 0.0f;
    const ModelBinaryMaterials& bin = inst->m_geom->m_binaryMtls;
    if (j >= bin.constWords0.size() || j >= bin.constTracks.size())
        return;
    const uint32_t flags = bin.constWords0[j], track = bin.constTracks[j];
    const ModelSkeleton* skel = inst->m_skel;
    // Bits 0x2 and 0x4 together choose the key type: both for bytes, 0x2 alone for floats, 0x4
    // alone for colours, neither for four floats. Both are tested first, since either single test
    // would also match that case.
    const std::vector<ModelHashTrack>& table = (flags & 0x06) == 0x06 ? skel->m_byteTracks
                                               : (flags & 0x02)      ? skel->m_floatTracks
                                               : (flags & 0x04)      ? skel->m_colorTracks
                                                                     : skel->m_vec4Tracks;
    // Track numbers count from 1 and 0 means none, so a number equal to the table's size is still
    // valid.
    if (!track || track > table.size())
        return;
    const ModelHashTrack& k = table[track - 1];
    const uint32_t n = (uint32_t)k.times.size();
    const uint32_t bytes = (flags & 0x06) == 0x06 ? 1 : (flags & 0x06) == 0x02 ? 4 : (flags & 0x04) ? 4 : 16;
    if (!n || k.values.size() < (size_t)n * bytes)
        return;
    // With bit 0x1 the constant follows the time passed in; without it the track runs on the
    // clock, whatever sequence is playing.
    if (!(flags & 0x1))
        t = FreeRunning(k.times);
    uint32_t s;
    const float f = ModelKeyFind(k.times.data(), n, t, &s);
    // A track with one key has no second value, so the same key serves as both ends and nothing
    // past the table is read.
    const uint32_t s1 = n < 2 ? s : s + 1;
    const uint8_t* a = &k.values[(size_t)s * bytes];
    const uint8_t* b = &k.values[(size_t)s1 * bytes];
    switch (flags & 0x06) {
    case 0x06: {
        // The blend is cut to a whole byte before scaling: halfway between 10 and 21 is 15.5,
        // which becomes 15 and then 15/255, about 0.059.
        const float v = (float)(int)((float)a[0] + f * (float)(b[0] - a[0])) / 255.0f;
        value[0] = value[1] = value[2] = value[3] = v;
        break;
    }
    case 0x02: {
        const float va = MdlAnimRead<float>(a), vb = MdlAnimRead<float>(b);
        value[0] = value[1] = value[2] = value[3] = va + f * (vb - va);
        break;
    }
    case 0x04: {
        uint8_t c[4];
        // The alpha scale is 1 here, so the instance's fade is not mixed into a constant's colour.
        ModelInterpColor(k.times.data(), k.values.data(), n, t, 1.0f, c);
        // The stored word is ARGB: red, green, blue, alpha.
        value[0] = (float)c[2] / 255.0f;
        value[1] = (float)c[1] / 255.0f;
        value[2] = (float)c[0] / 255.0f;
        value[3] = (float)c[3] / 255.0f;
        break;
    }
    default:
        for (int i = 0; i < 4; ++i) {
            const float va = MdlAnimRead<float>(a + i * 4), vb = MdlAnimRead<float>(b + i * 4);
            value[i] = va + f * (vb - va);
        }
        break;
    }
}

void ModelAnimateConstants(ModelInstance* inst) {
    if (!(inst->m_flags & MODEL_FLAG_BINARY_MTLS) || !inst->m_grModel)
        return;
    const ModelBinaryMaterials& bin = inst->m_geom->m_binaryMtls;
    const size_t count = std::min(bin.constWords0.size(), bin.constNames.size());
    if (!count)
        return;
    // The name lookups are done once and kept on the instance; only a different count makes them
    // run again.
    if (inst->m_constIds.size() != count) {
        inst->m_constIds.resize(count);
        for (size_t j = 0; j < count; ++j)
            inst->m_constIds[j] = GrMaterialConstGet(bin.constNames[j].c_str());
    }
    // The animation lists must come from the set being drawn: the fade set below full opacity,
    // unless the normal set is being kept.
    const ModelMtlSet* set = !(inst->m_flags & MODEL_FLAG_KEEP_NORMAL_SET) && inst->m_fadeApplied < 255
                                 ? inst->m_fadeSet
                                 : inst->m_opaqueSet;
    if (!set)
        return;
    const int32_t t = inst->m_seqState.time;
    // Each constant is sampled once, on its first use in the frame.
    std::vector<float> values(count * 4);
    std::vector<uint8_t> done(count, 0);
    const uint32_t components = (uint32_t)inst->m_componentMtls.size();
    for (uint32_t i = 0; i < components; ++i) {
        const uint32_t mtl = inst->m_componentMtls[i];
        if (mtl >= set->animFirst.size() || mtl >= set->animEnd.size())
            continue;
        // Each material owns a half-open range of animIndices, from animFirst up to but not
        // including animEnd, and the entries there are constant numbers.
        for (uint32_t k = set->animFirst[mtl]; k < set->animEnd[mtl] && k < set->animIndices.size(); ++k) {
            const uint32_t j = set->animIndices[k];
            if (j >= count)
                continue;
            float* v = &values[(size_t)j * 4];
            if (!done[j]) {
                ModelConstantValue(inst, j, t, v);
                done[j] = 1;
            }
            // Sent for each component that uses the constant, even when the value was already
            // sampled for another one.
            GrModelSetSubmodelConstant(inst->m_grModel, i, inst->m_constIds[j], v);
        }
    }
}

// Returns non-zero while an emitter is on or a cloud reports that it is still active.
int ModelUpdateClouds(ModelInstance* inst, int64_t dt) {
    inst->m_cloudTime += dt;
    // Short steps are saved up until at least 500 units, 0.005 seconds, have gathered, and
    // meanwhile the answer is 1 because nothing was examined. With steps of 200 the first two only
    // add up, and the third updates the clouds with 600.
    if (inst->m_cloudTime < 500)
        return 1;
    const ModelGeometry* geom = inst->m_geom;
    int result = 0;
    uint32_t emitter = 0;
    std::vector<uint32_t> enabled;
    const MathVec3 wind = ModelGetWind();
    for (size_t c = 0; c < inst->m_clouds.size() && emitter < geom->m_emitterCount; ++c) {
        enabled.clear();
        // One running index walks all the emitters, so they must be stored grouped by cloud in
        // ascending order.
        while (emitter < geom->m_emitterCount && geom->m_emitterCloud[emitter] == c) {
            const uint32_t point = MdlAnimRead<uint32_t>(&geom->m_emitters[(size_t)emitter * 80 + 16]);
            // An emitter whose action point number is out of range counts as switched on, so only
            // the cloud's own flag controls it.
            const bool pointOn = point < inst->m_actionPoints.size() ? inst->m_actionPoints[point].enabled != 0 : true;
            const uint32_t on = inst->m_clouds[c].emitting && pointOn ? 1 : 0;
            enabled.push_back(on);
            result |= (int)on;
            ++emitter;
        }
        // The walk above also ran for a missing cloud, because its emitters must be passed before
        // those of the next one.
        if (inst->m_clouds[c].cloud)
            result |= GrCloudUpdate(inst->m_clouds[c].cloud, (float)((double)inst->m_cloudTime * 0.00001), &wind,
                                    (uint32_t)enabled.size(), enabled.data())
                          ? 1
                          : 0;
    }
    // The whole gathered time went into the update, so none is carried over.
    inst->m_cloudTime = 0;
    return result;
}

namespace {

constexpr uint32_t LIGHTNING_BYTES = 48, SOURCE_BYTES = 24, TARGET_BYTES = 16, STREAK_BYTES = 16,
                   STREAK_EMITTER_BYTES = 84;

// Seconds of a step for the effects that take at most one second a call.
float EffectSeconds(int64_t dt) {
    // Time is in units of 0.00001 seconds. A step of 150000 would be 1.5 seconds and is held to 1;
    // a negative step becomes 0.
    const double s = (double)dt * 0.00001;
    return (float)std::min(std::max(s, 0.0), 1.0);
}

bool Finite3(const MathVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The world position of an action point in the space of the current matrix
// of stack 2; false (and the origin) for a point out of range or not placed.
bool PointInSpace(const ModelInstance* inst, uint32_t point, MathVec3* out, bool* enabled) {
    *out = {0, 0, 0};
    *enabled = false;
    // The outputs are already set to the origin and disabled, so callers can ignore the result and
    // still use them.
    if (point >= inst->m_actionPoints.size())
        return false;
    const ModelActionPoint& ap = inst->m_actionPoints[point];
    if (!Finite3(ap.position))
        return false;
    *out = ap.position;
    *enabled = ap.enabled != 0;
    return true;
}

// The index is not checked; the callers pass fixed rows, 1 for sources and 2 for targets.
MathVec3 ParamPoint(const ModelInstance* inst, uint32_t index) {
    return {inst->m_params[index][0], inst->m_params[index][1], inst->m_params[index][2]};
}

// Kinds above 2 fall back to 0 before they reach the graphics calls.
uint32_t LightningKind(uint32_t kind) {
    return kind <= 2 ? kind : 0;
}

}  // namespace

void ModelUpdateLightning(ModelInstance* inst, int64_t dt) {
    const ModelGeometry* geom = inst->m_geom;
    const float seconds = EffectSeconds(dt);
    // The first source and target record of every system.
    uint32_t firstSource = 0, firstTarget = 0, record = 0;
    for (size_t n = 0; n < inst->m_lightnings.size() && n < inst->m_lightningRecords.size(); ++n) {
        HGrLightning lightning = inst->m_lightnings[n];
        // Systems left out at build have no lightning, but their sources and targets still take up
        // room in the shared tables. If record 1 is left out and records 0 and 1 have 2 and 1
        // sources, the next lightning starts at source 3. The record numbers must ascend for this
        // to work.
        for (; record < inst->m_lightningRecords[n]; ++record) {
            const uint8_t* r = &geom->m_lightningSystems[(size_t)record * LIGHTNING_BYTES];
            firstSource += MdlAnimRead<uint32_t>(r + 40);
            firstTarget += MdlAnimRead<uint32_t>(r + 44);
        }
        const uint8_t* r = &geom->m_lightningSystems[(size_t)record * LIGHTNING_BYTES];
        const uint32_t flags = MdlAnimRead<uint32_t>(r);
        const uint32_t sources = MdlAnimRead<uint32_t>(r + 40), targets = MdlAnimRead<uint32_t>(r + 44);
        // One bit for each source and target, so a system can have at most 32 of either.
        uint32_t sourceBits = 0, targetBits = 0;
        for (uint32_t c = 0; c < sources; ++c) {
            const uint8_t* src = &geom->m_lightningSources[(size_t)(firstSource + c) * SOURCE_BYTES];
            MathVec3 p;
            bool enabled;
            PointInSpace(inst, MdlAnimRead<uint32_t>(src), &p, &enabled);
            // Flag 2 replaces the source's place with instance parameter 1. The action point is
            // still looked up, as its enabled state decides the bit below.
            if (flags & 2)
                p = ParamPoint(inst, 1);
            // Uses the matrix on top of the model stack, so the caller must have set the
            // instance's matrix before this function runs.
            GrTransformPoints(GR_TRANSFORM_MODEL, true, 1, &p);
            if (enabled)
                sourceBits |= 1u << c;
            GrLightningSetSource(lightning, c, LightningKind(MdlAnimRead<uint32_t>(src + 4)), MdlAnimRead<float>(src + 8),
                                 {MdlAnimRead<float>(src + 12), MdlAnimRead<float>(src + 16)}, p, MdlAnimRead<uint32_t>(src + 20));
        }
        for (uint32_t k = 0; k < targets; ++k) {
            const uint8_t* tgt = &geom->m_lightningTargets[(size_t)(firstTarget + k) * TARGET_BYTES];
            MathVec3 p;
            bool enabled;
            PointInSpace(inst, MdlAnimRead<uint32_t>(tgt), &p, &enabled);
            // Flag 2 takes the whole target from parameter 2, while flag 1 alone keeps the action
            // point's x and y and takes only the height.
            if (flags & 2)
                p = ParamPoint(inst, 2);
            else if (flags & 1)
                p.z = inst->m_params[2][2];
            GrTransformPoints(GR_TRANSFORM_MODEL, true, 1, &p);
            if (enabled)
                targetBits |= 1u << k;
            GrLightningSetTarget(lightning, k, LightningKind(MdlAnimRead<uint32_t>(tgt + 4)),
                                 {MdlAnimRead<float>(tgt + 8), MdlAnimRead<float>(tgt + 12)}, p);
        }
        // Comes after all the ends are set, so the step works with this frame's positions. A
        // switched-off end has its position set too and differs only in its bit.
        GrLightningUpdate(lightning, seconds, sourceBits, targetBits);
        firstSource += sources;
        firstTarget += targets;
        ++record;
    }
}

void ModelUpdateStreaks(ModelInstance* inst, int64_t dt) {
    const ModelGeometry* geom = inst->m_geom;
    if (!inst->m_grModel)
        return;
    // Unlike the lightnings' step, this one is not held to one second.
    const float seconds = (float)((double)dt * 0.00001);
    const uint32_t worlds = GrModelGetTransformCount(inst->m_grModel);
    const uint32_t emitters = (uint32_t)std::min<size_t>(geom->m_streakCount, geom->m_streaks.size() / STREAK_EMITTER_BYTES);
    const float alphaScale = AlphaScale(inst);
    for (uint32_t j = 0; j < emitters && (size_t)(j + 1) * MODEL_STREAK_BINDING_WORDS <= inst->m_streakBindings.size();
         ++j) {
        const uint8_t* r = &geom->m_streaks[(size_t)j * STREAK_EMITTER_BYTES];
        // A binding holds the emitter's number in its streak (0xFFFFFFFF for none), a colour track
        // counted from 1, and from word 2 on the two edge vectors.
        const uint32_t* b = &inst->m_streakBindings[(size_t)j * MODEL_STREAK_BINDING_WORDS];
        const uint32_t streakIndex = MdlAnimRead<uint32_t>(r + 4);
        if (b[0] == 0xFFFFFFFF || streakIndex >= inst->m_streaks.size() || !inst->m_streaks[streakIndex])
            continue;
        HGrStreak streak = inst->m_streaks[streakIndex];
        const int32_t bone = MdlAnimRead<int32_t>(&geom->m_streakSystems[(size_t)streakIndex * STREAK_BYTES + 8]);
        // A negative bone selects the transform stored after all the bones: with 20 transforms,
        // bone -1 gives number 20.
        const uint32_t transform = bone < 0 ? geom->m_transformCount : (uint32_t)bone;
        MathVec3 points[2], vectors[2];
        bool enabled;
        // The enabled state is not used for streaks, so a switched-off action point still carries
        // the edge along.
        PointInSpace(inst, MdlAnimRead<uint32_t>(r + 12), &points[0], &enabled);
        PointInSpace(inst, MdlAnimRead<uint32_t>(r + 16), &points[1], &enabled);
        std::memcpy(vectors, &b[2], sizeof vectors);
        // Pushed so that the bone's matrix loaded below does not stay on the stack for the next
        // emitter or the caller.
        GrTransformPush(GR_TRANSFORM_MODEL);
        // A transform not stored yet: the edge stays in model space.
        if (transform < worlds)
            GrModelLoadTransform(inst->m_grModel, transform);
        GrTransformPoints(GR_TRANSFORM_MODEL, true, 2, points);
        GrTransformVectors(GR_TRANSFORM_MODEL, true, 2, vectors);
        GrStreakSetEmitter(streak, b[0], seconds, points[0], vectors[0], points[1], vectors[1]);
        GrTransformPop(GR_TRANSFORM_MODEL, 1);
        const uint32_t track = b[1];
        const ModelSkeleton* skel = inst->m_skel;
        if (track && track <= skel->m_colorTracks.size()) {
            const ModelHashTrack& c = skel->m_colorTracks[track - 1];
            const uint32_t n = (uint32_t)c.times.size();
            if (n && c.values.size() >= (size_t)n * 4) {
                // Bit 0x8 in the record's first word ties the colour to the sequence time; other
                // emitters run on the clock over the track's own length.
                const int32_t t = (MdlAnimRead<uint32_t>(r) & 0x8) ? inst->m_seqState.time : FreeRunning(c.times);
                uint8_t bytes[4];
                ModelInterpColor(c.times.data(), c.values.data(), n, t, alphaScale, bytes);
                uint32_t color;
                std::memcpy(&color, bytes, 4);
                GrStreakSetEmitterColor(streak, b[0], color);
            }
        }
    }
    // Done once for each streak, after the loop, as several emitters can belong to the same
    // streak.
    for (HGrStreak streak : inst->m_streaks)
        if (streak)
            GrStreakUpdateBounds(streak);
}

void ModelAnimateLights(ModelInstance* inst, int32_t t) {
    const ModelGeometry* geom = inst->m_geom;
    for (const ModelLightAnim& anim : geom->m_lightAnims) {
        // The loader keeps light ids in range; a light left out is skipped.
        if (!anim.lightId || anim.lightId - 1 >= geom->m_lightCount || anim.lightId - 1 >= inst->m_lights.size())
            continue;
        const uint32_t li = anim.lightId - 1;
        const uint8_t* rec = &geom->m_lights[(size_t)li * 28];
        // The record's own values are the starting point, and a channel without keys keeps them.
        uint8_t color[3] = {rec[1], rec[2], rec[3]};
        float intensity = MdlAnimRead<float>(rec + 4), nearDist = MdlAnimRead<float>(rec + 8), farDist = MdlAnimRead<float>(rec + 12);
        if (!anim.colorTimes.empty() && anim.colors.size() >= anim.colorTimes.size() * 3) {
            uint32_t s;
            const uint32_t n = (uint32_t)anim.colorTimes.size();
            const float f = ModelKeyFind(anim.colorTimes.data(), n, t, &s);
            // Colours are three bytes a key, so the next key is 3 bytes on; with a single key both
            // ends are the same.
            const uint8_t* a = &anim.colors[s * 3];
            const uint8_t* b = n < 2 ? a : a + 3;
            for (int i = 0; i < 3; ++i)
                color[i] = (uint8_t)(int)(f * (float)(b[i] - a[i]) + (float)a[i]);
        }
        // Leaves the value alone when the channel has no keys or fewer values than times.
        auto lerp = [t](const std::vector<int32_t>& times, const std::vector<float>& values, float* v) {
            if (times.empty() || values.size() < times.size())
                return;
            uint32_t s;
            const uint32_t n = (uint32_t)times.size();
            const float f = ModelKeyFind(times.data(), n, t, &s);
            const float b = n < 2 ? values[s] : values[s + 1];
            *v = values[s] + f * (b - values[s]);
        };
        lerp(anim.intensityTimes, anim.intensities, &intensity);
        lerp(anim.nearTimes, anim.nears, &nearDist);
        lerp(anim.farTimes, anim.fars, &farDist);
        HGrLight light = inst->m_lights[li];
        if (!light)
            continue;
        GrLightSetDiffuse(light, color, intensity);
        // A far distance of 0 leaves the light's range as it was, while colour and intensity are
        // still set.
        if (farDist != 0.0f)
            GrLightSetRange(light, nearDist, farDist);
    }
}

// The wind is divided by m and the constant pull along z multiplied by it, so m must not be 0.
// Wind (2, 0, 0) with m = 2 gives (1, 0, 1960).
void ModelClothForce(const float wind[3], float m, float out[3]) {
    out[0] = wind[0] / m;
    out[1] = wind[1] / m;
    out[2] = wind[2] / m + 980.0f * m;
}

bool ModelClothRigidnessValid(uint8_t rigidness) {
    return rigidness > 0 && rigidness < 32;
}

namespace {

// Emitters are removed whether or not stop is set; stop only adds the finishing flag, on this
// instance and on the children reached below it.
float FinishEffects(ModelInstance* inst, int stop, uint32_t depth) {
    if (stop)
        inst->m_flags |= MODEL_FLAG_FINISHING;
    float longest = 0.0f;
    for (ModelCloud& c : inst->m_clouds)
        if (c.cloud)
            longest = std::max(longest, GrCloudRemoveEmitters(c.cloud));
    // Links never form cycles (ModelLink refuses them); the depth is a
    // second guard.
    if (depth < 64)
        for (ModelActionPoint& ap : inst->m_actionPoints)
            if (ap.children)
                for (ModelInstance* child : *ap.children)
                    longest = std::max(longest, FinishEffects(child, stop, depth + 1));
    // The longest single time in the whole tree, not a sum, since the effects run out side by
    // side: 1.5 here and 2 in a child give 2.
    return longest;
}

}  // namespace

// Starts at depth 0, so the result covers the model and everything linked below its action points.
float ModelFinishEffects(HModel model, int stop) {
    return FinishEffects(ModelInstanceFromHandle(model), stop, 0);
}
