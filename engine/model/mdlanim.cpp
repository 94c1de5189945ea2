// Effects that follow a model's animation: the sound and spawn events that
// a passing sequence fires, the visibility tracks, the particle clouds'
// steps, the light animations, the cloth force and the finishing of an
// instance's effects.
//
// Track records come from model files: a visibility gate must name a bit of
// the 32-bit word (the loader refuses others) and a cloth's rigidness must
// be 1..31.

#include <algorithm>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlseq.h"
#include "engine/sound/snd.h"

namespace {

template <class T>
T Read(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Spawned models that spawn again when the timeline passes: bounded like
// the spawn of the build.
uint32_t s_spawnDepth;
constexpr uint32_t MAX_SPAWN_DEPTH = 4;

constexpr uint32_t SOUND_FLAGS_SEQUENCE = 2049;
constexpr uint32_t SOUND_FLAGS_SEQUENCE_ALT = 10241;

void SoundPath(const ModelSkeleton* skel, const wchar_t* entry, wchar_t path[260]) {
    if (ExtractArchiveFileId(skel->m_name.c_str(), nullptr) || !PathIsRelative(entry)) {
        StrCopy(path, entry, 260);
        return;
    }
    wchar_t directory[260];
    PathGetDirectory(directory, skel->m_name.c_str(), 260);
    PathCombine(path, directory, entry, 260);
}

void FireSound(ModelInstance* inst, const uint8_t* rec) {
    const ModelSkeleton* skel = inst->m_skel;
    const uint32_t pathIndex = Read<uint32_t>(rec + 4);
    if (pathIndex >= skel->m_soundFiles.size())
        return;  // the loader refuses such events
    wchar_t path[260];
    SoundPath(skel, skel->m_soundFiles[pathIndex].c_str(), path);
    const MathVec3 local = {(float)Read<int16_t>(rec + 12), (float)Read<int16_t>(rec + 14),
                            (float)Read<int16_t>(rec + 16)};
    float r0[4], r1[4], r2[4];
    ModelInterpolateFrame(inst->m_position, inst->m_forward, inst->m_up, 1.0f, r0, r1, r2);
    MathVec3 world = local;
    GrTransformPush(GR_TRANSFORM_MODEL);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrTransformApplyBasis(GR_TRANSFORM_MODEL, r0, r1, r2);
    GrTransformPoints(GR_TRANSFORM_MODEL, false, 1, &world);
    GrTransformPop(GR_TRANSFORM_MODEL, 1);
    const float position[3] = {world.x, world.y, world.z};
    const uint32_t flags =
        (inst->m_flags & MODEL_CREATE_SEQ_SOUND_FLAGS) ? SOUND_FLAGS_SEQUENCE_ALT : SOUND_FLAGS_SEQUENCE;
    HSound sound = SndPlay3d(path, flags, position, Read<float>(rec + 8));
    if (!sound)
        return;
    for (const auto& [param, value] : inst->m_soundParams)
        SndSetScriptParam(sound, param, value);
    inst->m_seqSounds.push_back({sound, local});
    inst->m_flags |= MODEL_FLAG_SOUNDS;
}

}  // namespace

void ModelFireSoundEvents(ModelInstance* inst, const ModelSeqState* state, int32_t from, int32_t to) {
    const ModelSkeleton* skel = inst->m_skel;
    const std::vector<uint32_t>& seqs = skel->m_soundEventSeq;
    if (seqs.empty() || (inst->m_flags & MODEL_CREATE_NO_SOUNDS) || state->seq < 0 ||
        skel->m_soundEvents.size() < seqs.size() * 18)
        return;
    const uint32_t index = (uint32_t)state->seq;
    for (auto it = std::lower_bound(seqs.begin(), seqs.end(), index); it != seqs.end() && *it == index; ++it) {
        const uint8_t* rec = &skel->m_soundEvents[(size_t)(it - seqs.begin()) * 18];
        const int32_t time = Read<int32_t>(rec);
        if (time >= to)
            break;
        if (time >= from)
            FireSound(inst, rec);
    }
}

void ModelFireSpawnEvents(ModelInstance* inst, const ModelSeqState* state, int32_t from, int32_t to) {
    const ModelSkeleton* holder = ModelSequenceSkeleton(inst, state->seq);
    if (!holder || from >= to)
        return;
    const std::vector<int32_t>& times = holder->m_spawnTimes;
    const uint32_t n = (uint32_t)times.size();
    if (!n || holder->m_spawnRecords.size() < (size_t)n * 2)
        return;
    uint32_t i = 0;
    if (n >= 2) {
        i = ModelKeyIndex(times.data(), n, from);
        if (times[i] < from)
            ++i;
    }
    const ModelSkeleton* own = inst->m_skel;
    for (; i < n && times[i] < to; ++i) {
        if (times[i] < from || holder->m_spawnRecords[(size_t)i * 2])
            continue;
        const uint32_t fileIndex = holder->m_spawnRecords[(size_t)i * 2 + 1];
        if (fileIndex >= own->m_spawnFiles.size() || s_spawnDepth >= MAX_SPAWN_DEPTH)
            continue;
        wchar_t path[260];
        SoundPath(own, own->m_spawnFiles[fileIndex].c_str(), path);
        const float origin[3] = {0, 0, 0};
        ++s_spawnDepth;
        HModel spawned = ModelCreateSimple(path, origin);
        ModelInstance* child = ModelInstanceFromHandle(spawned);
        if (const uint32_t key = child->m_skel->m_linkKey)
            ModelInstanceLink(inst, key, child, times[i] == 0x7FFFFFFF ? 0u : (uint32_t)MODEL_LINK_FINISHES);
        HandleClose(spawned);
        --s_spawnDepth;
    }
}

void ModelAnimateVisibility(ModelInstance* inst) {
    if (inst->m_seqState.seq < 0)
        return;
    const ModelSkeleton* skel = ModelSequenceSkeleton(inst, inst->m_seqState.seq);
    if (!skel)
        return;
    const int32_t t = inst->m_seqState.time;
    const size_t n = std::min<size_t>(skel->m_visTracks.size(), 32);
    for (size_t i = 0; i < n; ++i) {
        const ModelHashTrack& track = skel->m_visTracks[i];
        const uint32_t e = 1u << i;
        bool on = false;
        if (track.hash < 32 && (inst->m_visBits & (1u << track.hash)) && !track.times.empty()) {
            const uint32_t parity = track.values.size() >= 4 ? Read<uint32_t>(track.values.data()) : 0;
            // A single key holds: index 0.
            const uint32_t index = ModelKeyIndex(track.times.data(), (uint32_t)track.times.size(), t);
            on = (index & 1) != parity;
        }
        if (on && !(inst->m_visBits & e))
            inst->m_visBits |= e;
        else if (!on && (inst->m_visBits & e))
            inst->m_visBits &= ~e;
    }
}

int ModelUpdateClouds(ModelInstance* inst, int64_t dt) {
    inst->m_cloudTime += dt;
    if (inst->m_cloudTime < 500)
        return 1;
    const ModelGeometry* geom = inst->m_geom;
    int result = 0;
    uint32_t emitter = 0;
    std::vector<uint32_t> enabled;
    const MathVec3 wind = ModelGetWind();
    for (size_t c = 0; c < inst->m_clouds.size() && emitter < geom->m_emitterCount; ++c) {
        enabled.clear();
        while (emitter < geom->m_emitterCount && geom->m_emitterCloud[emitter] == c) {
            const uint32_t point = Read<uint32_t>(&geom->m_emitters[(size_t)emitter * 80 + 16]);
            const bool pointOn = point < inst->m_actionPoints.size() ? inst->m_actionPoints[point].enabled != 0 : true;
            const uint32_t on = inst->m_clouds[c].emitting && pointOn ? 1 : 0;
            enabled.push_back(on);
            result |= (int)on;
            ++emitter;
        }
        if (inst->m_clouds[c].cloud)
            result |= GrCloudUpdate(inst->m_clouds[c].cloud, (float)((double)inst->m_cloudTime * 0.00001), &wind,
                                    (uint32_t)enabled.size(), enabled.data())
                          ? 1
                          : 0;
    }
    inst->m_cloudTime = 0;
    return result;
}

void ModelAnimateLights(ModelInstance* inst, int32_t t) {
    const ModelGeometry* geom = inst->m_geom;
    for (const ModelLightAnim& anim : geom->m_lightAnims) {
        // The loader keeps light ids in range; a light left out is skipped.
        if (!anim.lightId || anim.lightId - 1 >= geom->m_lightCount || anim.lightId - 1 >= inst->m_lights.size())
            continue;
        const uint32_t li = anim.lightId - 1;
        const uint8_t* rec = &geom->m_lights[(size_t)li * 28];
        uint8_t color[3] = {rec[1], rec[2], rec[3]};
        float intensity = Read<float>(rec + 4), nearDist = Read<float>(rec + 8), farDist = Read<float>(rec + 12);
        if (!anim.colorTimes.empty() && anim.colors.size() >= anim.colorTimes.size() * 3) {
            uint32_t s;
            const uint32_t n = (uint32_t)anim.colorTimes.size();
            const float f = ModelKeyFind(anim.colorTimes.data(), n, t, &s);
            const uint8_t* a = &anim.colors[s * 3];
            const uint8_t* b = n < 2 ? a : a + 3;
            for (int i = 0; i < 3; ++i)
                color[i] = (uint8_t)(int)(f * (float)(b[i] - a[i]) + (float)a[i]);
        }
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
        if (farDist != 0.0f)
            GrLightSetRange(light, nearDist, farDist);
    }
}

void ModelClothForce(const float wind[3], float m, float out[3]) {
    out[0] = wind[0] / m;
    out[1] = wind[1] / m;
    out[2] = wind[2] / m + 980.0f * m;
}

bool ModelClothRigidnessValid(uint8_t rigidness) {
    return rigidness > 0 && rigidness < 32;
}

namespace {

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
    return longest;
}

}  // namespace

float ModelFinishEffects(HModel model, int stop) {
    return FinishEffects(ModelInstanceFromHandle(model), stop, 0);
}
