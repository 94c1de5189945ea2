// The effect components of a model instance: particle clouds, lightnings
// and streaks built from the geometry's records after the geosets, their
// release, the switch of the cloud submodels, the clouds that emit from a
// parent's surface, and links between models at action points.
//
// The records come from model files (outside input). The graphics layer
// treats values it cannot use as faults of its caller, so every value is
// checked here first: an effect whose record does not fit is left out of
// the model (one log line per model names the first), the rest builds.
//
// Record words as read here (all little-endian 32-bit):
// - cloud (22 words): 0 creation flags, 1 bone (-1: the extra world
//   transform), 2 material, 3 scale ramp hash, 4 particle size (the
//   scale), 5 drag, 7-9 force, 10-12 acceleration, 13-14 particle lifetime
//   (min, max), 15-19 flipbook (cells across, cells down, start, count,
//   frames per second), 20 emitter count, 21 colour key count;
// - cloud emitter (20 words): 0 bone, 1-3 offset, 4 action point, 5 kind,
//   6 period, 7-8 extent, 9-11 velocity, 12-13 inherited velocity, 14-15
//   radial offset, 16-17 random velocity, 18-19 particle mass;
// - lightning (12 words): 0 flags, 1 material, 2-3 bolt lifetime, 4 rate,
//   5 segments, 6 scroll speed, 7 texture length, 8 half width, 9
//   amplitude, 10 source count, 11 target count; source (6 words): 0 action
//   point, 1 kind, 2 period, 3-4 extent, 5 target mask; target (4 words):
//   0 action point, 1 kind, 2-3 extent;
// - streak (4 words): 1 material, 2 bone (-1: the extra world transform);
//   streak emitter (21 words): 0 flags, 1 streak, 2 slot, 3-4 action
//   points, 5 segment life, 6 period, 7 texture scale, 8 colour track hash,
//   11-13 and 14-16 the two edge vectors.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstreak.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdloverlay.h"
#include "engine/model/mdlmtl.h"

namespace {

// Turns the effect records of a geometry into graphics objects for one model instance, and manages
// the links that join instances into a tree. The build checks each record, creates the object, and
// appends its handle and material index to two parallel lists that become submodels. Faulty
// records are skipped, so the instance keeps tables that map records to what was built. Linking
// shares fades, sequences and surface emission between parent and child, and the exported
// functions at the end resolve handles and pass on to these routines or set instance state.
constexpr uint32_t CLOUD_WORDS = 22, EMITTER_BYTES = 80, LIGHTNING_BYTES = 48, SOURCE_BYTES = 24,
                   TARGET_BYTES = 16, STREAK_BYTES = 16, STREAK_EMITTER_BYTES = 84;
constexpr uint32_t MAX_LIGHTNING_SEGMENTS = 256;
// Applies to each axis on its own, not to the product of cells across and down.
constexpr uint32_t MAX_FLIPBOOK_CELLS = 4096;

template <class T>
T Word(const uint8_t* record, uint32_t index) {
    T value;
    // The records lie in byte arrays with no promise of alignment for T, so the word is copied out
    // rather than read through a cast pointer.
    memcpy(&value, record + index * 4, sizeof value);
    return value;
}

float F(const uint8_t* record, uint32_t index) {
    return Word<float>(record, index);
}

bool Finite(float v) {
    return std::isfinite(v);
}

// Accepts a (min, max) pair only when both are finite and in order; equal ends pass, so a fixed
// value can be stored as a range of zero width.
bool Range(const uint8_t* record, uint32_t index) {
    const float a = F(record, index), b = F(record, index + 1);
    return Finite(a) && Finite(b) && b >= a;
}

bool Vector(const uint8_t* record, uint32_t index) {
    return Finite(F(record, index)) && Finite(F(record, index + 1)) && Finite(F(record, index + 2));
}

MathVec3 Vec(const uint8_t* record, uint32_t index) {
    return {F(record, index), F(record, index + 1), F(record, index + 2)};
}

GrMinMax MinMax(const uint8_t* record, uint32_t index) {
    return {F(record, index), F(record, index + 1)};
}

// The transform of a bone word: -1 is the extra world transform.
uint32_t Transform(const ModelGeometry* geom, int32_t bone) {
    // The extra world transform sits one past the bones: with 10 transforms, bone -1 gives index
    // 10. Any negative bone is treated the same way.
    return bone < 0 ? geom->m_transformCount : (uint32_t)bone;
}

// The graphics shape of a stored emitter kind.
uint32_t CloudShape(uint32_t kind) {
    static const uint32_t map[5] = {GR_CLOUD_SHAPE_DISC, GR_CLOUD_SHAPE_LINE, GR_CLOUD_SHAPE_MODEL,
                                    GR_CLOUD_SHAPE_SPHERE, GR_CLOUD_SHAPE_RECTANGLE};
    // Kinds outside the table become a sphere, so an unknown emitter still builds instead of
    // failing the cloud.
    return kind < 5 ? map[kind] : GR_CLOUD_SHAPE_SPHERE;
}

uint32_t LightningShape(uint32_t kind) {
    // Stored kinds already match the graphics values up to the sphere, so they pass unchanged;
    // higher ones become a circle.
    return kind <= GR_LIGHTNING_SHAPE_SPHERE ? kind : GR_LIGHTNING_SHAPE_CIRCLE;
}

// The 1-based colour track of a hash, 0 when none.
uint32_t ColorTrack(const ModelSkeleton* skel, uint32_t hash) {
    // Hash 0 means no track and never enters the loop, even if a track with hash 0 exists. The
    // first match wins, and the result is one-based to leave 0 free for none.
    for (size_t i = 0; hash && i < skel->m_colorTracks.size(); ++i)
        if (skel->m_colorTracks[i].hash == hash)
            return (uint32_t)i + 1;
    return 0;
}

// A colour ramp from the colour track bound to a translucent layered
// material: key times in seconds.
template <class SetRamp>
void ColorRampFromMaterial(const ModelInstance* inst, uint32_t mtlIndex, SetRamp set) {
    // Looks up the colour track through the material's binding and hands its keys to the given
    // setter, so clouds and lightnings share one conversion. When a condition fails the setter is
    // not called and the effect keeps its colours as created.
    const ModelGeometry* geom = inst->m_geom;
    if (mtlIndex >= geom->m_layeredMtls.size())
        return;
    const ModelMaterial& m = geom->m_layeredMtls[mtlIndex];
    // The binding is one-based, so 0 is unbound and a value equal to the track count is still
    // valid. Opaque materials are left without a ramp.
    if (!(m.blendBits & 0x1) || !m.binding || m.binding > inst->m_skel->m_colorTracks.size())
        return;
    const ModelHashTrack& track = inst->m_skel->m_colorTracks[m.binding - 1];
    // Colours take 4 bytes per key. The shorter of the two arrays decides, so a track with more
    // times than colours is not read past its end.
    const size_t n = std::min(track.times.size(), track.values.size() / 4);
    if (!n)
        return;
    std::vector<float> times(n);
    std::vector<uint32_t> colors(n);
    for (size_t k = 0; k < n; ++k) {
        // One second is 100000 model time units, so a key at 50000 lands at 0.5 s.
        times[k] = (float)track.times[k] * 0.00001f;
        memcpy(&colors[k], &track.values[k * 4], 4);
    }
    set((uint32_t)n, times.data(), colors.data());
}

// What of a cloud (and its emitters) the graphics layer would refuse;
// null when it all fits.
const char* CheckCloud(const ModelGeometry* geom, uint32_t i, uint32_t mtlCount) {
    // Every check on a cloud runs before anything is created, so a refused cloud leaves no
    // graphics object to undo. The returned text only feeds the log line.
    const uint8_t* c = reinterpret_cast<const uint8_t*>(&geom->m_sClouds[(size_t)i * CLOUD_WORDS]);
    if (Word<uint32_t>(c, 2) >= mtlCount)
        return "mtlIndex < mtlCount";
    if (!Finite(F(c, 4)) || !(F(c, 4) >= 0))
        return "m_sClouds[i].scale >= 0";
    if (!Finite(F(c, 5)) || !Vector(c, 7) || !Vector(c, 10))
        return "cloud values";
    // Range accepts a minimum of 0, so the positive lifetime is tested separately.
    if (!Range(c, 13) || !(F(c, 13) > 0))
        return "particleLifetime.min > 0";
    const uint32_t cellX = Word<uint32_t>(c, 15), cellY = Word<uint32_t>(c, 16);
    // A cloud has either a full flipbook or none. With cells across set, cells down must be set
    // too; with 0 across, the other four words must also be 0, bit for bit.
    if (cellX) {
        if (!cellY || cellX > MAX_FLIPBOOK_CELLS || cellY > MAX_FLIPBOOK_CELLS || !Finite(F(c, 19)))
            return "flipbook";
    } else if (cellY || Word<uint32_t>(c, 17) || Word<uint32_t>(c, 18) || Word<uint32_t>(c, 19)) {
        return "!m_sClouds[i].flipbookCellY";
    }
    // Emitters are matched by their cloud index, not by position, so all of them are scanned for
    // each cloud. One bad emitter refuses the whole cloud.
    for (uint32_t e = 0; e < geom->m_emitterCount; ++e) {
        if (geom->m_emitterCloud[e] != i)
            continue;
        const uint8_t* r = &geom->m_emitters[(size_t)e * EMITTER_BYTES];
        if (!Finite(F(r, 6)) || !(F(r, 6) > 0))
            return "period > 0";
        if (!Range(r, 7) || !Vector(r, 9) || !Range(r, 12) || !Range(r, 14) || !Range(r, 16) || !Range(r, 18))
            return "emitter values";
        if (!(F(r, 18) > 0))
            return "particleMass.min > 0";
    }
    return nullptr;
}

// The source and target arrays are shared by all lightnings, so the caller passes where this one's
// share begins. The material, values and counts are tested before the ends are walked.
const char* CheckLightning(const ModelGeometry* geom, uint32_t i, uint32_t firstSource, uint32_t firstTarget,
                           uint32_t mtlCount) {
    const uint8_t* r = &geom->m_lightningSystems[(size_t)i * LIGHTNING_BYTES];
    if (Word<uint32_t>(r, 1) >= mtlCount)
        return "mtlIndex < mtlCount";
    if (!Range(r, 2) || !Finite(F(r, 4)) || !(F(r, 4) >= 0) || !Finite(F(r, 6)) || !Finite(F(r, 7)) ||
        !Finite(F(r, 8)) || !Finite(F(r, 9)))
        return "lightning values";
    const uint32_t segments = Word<uint32_t>(r, 5);
    if (segments < 1 || segments > MAX_LIGHTNING_SEGMENTS)
        return "numSegments >= 1";
    const uint32_t sources = Word<uint32_t>(r, 10), targets = Word<uint32_t>(r, 11);
    // Tested before the loops below, which take their length from these file values.
    if (sources > GR_LIGHTNING_MAX_ENDS || targets > GR_LIGHTNING_MAX_ENDS)
        return "m_sources.Count() < 32";
    for (uint32_t s = 0; s < sources; ++s) {
        const uint8_t* src = &geom->m_lightningSources[(size_t)(firstSource + s) * SOURCE_BYTES];
        if (!Finite(F(src, 2)) || !(F(src, 2) >= GR_LIGHTNING_MIN_PERIOD) || !Range(src, 3))
            return "source values";
    }
    for (uint32_t t = 0; t < targets; ++t) {
        const uint8_t* tgt = &geom->m_lightningTargets[(size_t)(firstTarget + t) * TARGET_BYTES];
        if (!Range(tgt, 2))
            return "target values";
    }
    return nullptr;
}

// Takes the record itself, not an index, because a streak emitter names its streak in word 1 and
// needs no other table.
const char* CheckStreakEmitter(const ModelGeometry* geom, const uint8_t* r) {
    if (Word<uint32_t>(r, 1) >= geom->m_streakSystemCount)
        return "streak index";
    const float life = F(r, 5), period = F(r, 6);
    // The ratio limits how many segments can be alive at once: life 2 with period 0.5 gives 4,
    // while life 2 with period 0.00002 gives 100000 and is refused. Both values are tested above
    // zero first, so the division is sound.
    if (!Finite(life) || !Finite(period) || !(life > 0) || !(period > 0) || !(life / period < 60000) ||
        !Finite(F(r, 7)) || !Vector(r, 11) || !Vector(r, 14))
        return "streak emitter values";
    return nullptr;
}

// Shared by all builders of one instance, so a file with many bad records logs only its first
// fault. The index in the message counts within the kind of effect that failed.
struct Faults {
    const ModelInstance* inst;
    bool logged = false;
    void Note(const char* what, uint32_t index) {
        if (logged)
            return;
        logged = true;
        FileRef ref;
        FileRefInit(&ref, inst->m_skel->m_name.c_str());
        LogMsgA(LOG_DIAGNOSTIC, "Model: '%S' effect %u left out (%s)", ref.Str(), index, what);
    }
};

// Creates a cloud per record that passes the check, then adds its scale ramp, flipbook, colour
// ramp and emitters before publishing it in the instance and the component lists.
void BuildClouds(ModelInstance* inst, uint32_t mtlCount, Faults* faults, std::vector<HGrGeoset>* comps,
                 std::vector<uint32_t>* mtls) {
    const ModelGeometry* geom = inst->m_geom;
    const ModelSkeleton* skel = inst->m_skel;
    // One entry per record, including those left out, so a cloud index from the file can be used
    // directly. A null handle marks a cloud that was not built, and the other methods test for it.
    inst->m_clouds.assign(geom->m_cloudCount, ModelCloud{1, nullptr, 0});
    for (uint32_t i = 0; i < geom->m_cloudCount; ++i) {
        if (const char* fault = CheckCloud(geom, i, mtlCount)) {
            faults->Note(fault, i);
            continue;
        }
        const uint8_t* c = reinterpret_cast<const uint8_t*>(&geom->m_sClouds[(size_t)i * CLOUD_WORDS]);
        // The flags come from the file, so only the two bits named here reach the graphics layer.
        const uint32_t flags = Word<uint32_t>(c, 0) & (GR_CLOUD_QUAD_GEOMETRY | GR_CLOUD_FLAT_ROTATED);
        HGrCloud cloud = GrCloudCreate(Transform(geom, Word<int32_t>(c, 1)), F(c, 4), Vec(c, 7), Vec(c, 10), F(c, 5),
                                       MinMax(c, 13), 0.0f, nullptr, flags);
        if (!cloud) {
            faults->Note("GrCloudCreate", i);
            continue;
        }
        if (const uint32_t hash = Word<uint32_t>(c, 3)) {
            const ModelHashTrack* ramp = nullptr;
            // The scan does not stop at a match, so the last ramp with the hash is used.
            for (const ModelHashTrack& t : skel->m_scaleRamps)
                if (t.hash == hash)
                    ramp = &t;
            // A scale ramp key is 8 bytes, a time and then a scale as floats. It has no separate
            // time array, and the times are passed on without conversion.
            const size_t n = ramp ? ramp->values.size() / 8 : 0;
            // A missing ramp is only logged: the cloud stays, with the scale it was created with.
            if (!ramp) {
                FileRef ref;
                FileRefInit(&ref, skel->m_name.c_str());
                LogMsgA(LOG_DIAGNOSTIC, "%S: missing cloud scale anim", ref.Str());
            } else if (n) {
                std::vector<float> times(n), scales(n);
                for (size_t k = 0; k < n; ++k) {
                    memcpy(&times[k], &ramp->values[k * 8], 4);
                    memcpy(&scales[k], &ramp->values[k * 8 + 4], 4);
                }
                GrCloudSetScaleRamp(cloud, (uint32_t)n, times.data(), scales.data());
            }
        }
        if (const uint32_t cellX = Word<uint32_t>(c, 15))
            GrCloudSetFlipbook(cloud, cellX, Word<uint32_t>(c, 16), Word<uint32_t>(c, 17), Word<uint32_t>(c, 18),
                               F(c, 19));
        ColorRampFromMaterial(inst, Word<uint32_t>(c, 2), [cloud](uint32_t n, const float* t, const uint32_t* col) {
            GrCloudSetColorRamp(cloud, n, t, col);
        });
        for (uint32_t e = 0; e < geom->m_emitterCount; ++e) {
            if (geom->m_emitterCloud[e] != i)
                continue;
            const uint8_t* r = &geom->m_emitters[(size_t)e * EMITTER_BYTES];
            GrCloudAddEmitter(cloud, CloudShape(Word<uint32_t>(r, 5)), F(r, 6), MinMax(r, 7), Vec(r, 9),
                              MinMax(r, 12), MinMax(r, 14), MinMax(r, 16), MinMax(r, 18));
        }
        inst->m_clouds[i].cloud = cloud;
        // Taken before the push, so it is the cloud's position in the component list.
        // ModelInstanceSwitchClouds later uses it as the submodel index.
        inst->m_clouds[i].submodel = (uint32_t)comps->size();
        // The list holds all kinds of component under one handle type; the cast changes only the
        // type, and the cloud entry above keeps the real one.
        comps->push_back(reinterpret_cast<HGrGeoset>(cloud));
        mtls->push_back(Word<uint32_t>(c, 2));
        ++inst->m_cloudSubmodels;
    }
}

void BuildLightnings(ModelInstance* inst, uint32_t mtlCount, Faults* faults, std::vector<HGrGeoset>* comps,
                     std::vector<uint32_t>* mtls) {
    const ModelGeometry* geom = inst->m_geom;
    // Running starts into the shared source and target arrays. With 2 sources in the first
    // lightning, the second one begins at source 2.
    uint32_t firstSource = 0, firstTarget = 0;
    for (uint32_t i = 0; i < geom->m_lightningSystemCount; ++i) {
        const uint8_t* r = &geom->m_lightningSystems[(size_t)i * LIGHTNING_BYTES];
        const uint32_t sources = Word<uint32_t>(r, 10), targets = Word<uint32_t>(r, 11);
        const char* fault = CheckLightning(geom, i, firstSource, firstTarget, mtlCount);
        if (fault) {
            faults->Note(fault, i);
        } else {
            HGrLightning lightning =
                GrLightningCreate(geom->m_transformCount, MinMax(r, 2), F(r, 4), Word<uint32_t>(r, 5), F(r, 6),
                                  F(r, 7), F(r, 8), F(r, 9), Word<uint32_t>(r, 0) & GR_LIGHTNING_RANDOM_TEXTURE);
            for (uint32_t s = 0; s < sources; ++s) {
                const uint8_t* src = &geom->m_lightningSources[(size_t)(firstSource + s) * SOURCE_BYTES];
                GrLightningAddSource(lightning, LightningShape(Word<uint32_t>(src, 1)), F(src, 2), MinMax(src, 3),
                                     {-100.0f, 0.0f, 0.0f}, Word<uint32_t>(src, 5));
            }
            for (uint32_t t = 0; t < targets; ++t) {
                const uint8_t* tgt = &geom->m_lightningTargets[(size_t)(firstTarget + t) * TARGET_BYTES];
                GrLightningAddTarget(lightning, LightningShape(Word<uint32_t>(tgt, 1)), MinMax(tgt, 2),
                                     {100.0f, 0.0f, 0.0f});
            }
            ColorRampFromMaterial(inst, Word<uint32_t>(r, 1),
                                  [lightning](uint32_t n, const float* t, const uint32_t* col) {
                                      GrLightningSetColorRamp(lightning, n, t, col);
                                  });
            inst->m_lightnings.push_back(lightning);
            // Lightnings left out leave no gap in m_lightnings, so this list records which file
            // record each handle came from.
            inst->m_lightningRecords.push_back(i);
            comps->push_back(reinterpret_cast<HGrGeoset>(lightning));
            mtls->push_back(Word<uint32_t>(r, 1));
        }
        // Advanced for a refused lightning as well; otherwise every later one would read its
        // neighbour's ends.
        firstSource += sources;
        firstTarget += targets;
    }
}

// Works in passes: first find the unusable streaks, then create the others, then add the emitters.
// Emitters name their streak by index in any order, so no streak can be created until all emitters
// have been checked.
void BuildStreaks(ModelInstance* inst, uint32_t mtlCount, Faults* faults, std::vector<HGrGeoset>* comps,
                  std::vector<uint32_t>* mtls) {
    const ModelGeometry* geom = inst->m_geom;
    const uint32_t systems = geom->m_streakSystemCount, emitters = geom->m_streakCount;
    // A streak is left out with its emitters when one of them does not fit.
    std::vector<bool> usable(systems, true);
    for (uint32_t i = 0; i < systems; ++i) {
        if (Word<uint32_t>(&geom->m_streakSystems[(size_t)i * STREAK_BYTES], 1) >= mtlCount) {
            faults->Note("mtlIndex < mtlCount", i);
            usable[i] = false;
        }
    }
    for (uint32_t j = 0; j < emitters; ++j) {
        const uint8_t* r = &geom->m_streaks[(size_t)j * STREAK_EMITTER_BYTES];
        if (const char* fault = CheckStreakEmitter(geom, r)) {
            faults->Note(fault, j);
            const uint32_t s = Word<uint32_t>(r, 1);
            // The check may have failed on this very index, so it is tested before it is used to
            // mark the streak.
            if (s < systems)
                usable[s] = false;
        }
    }
    // Kept parallel to the file's streaks, with null for those left out, so that an emitter's
    // streak index needs no translation.
    inst->m_streaks.assign(systems, nullptr);
    for (uint32_t i = 0; i < systems; ++i) {
        if (!usable[i])
            continue;
        const uint8_t* r = &geom->m_streakSystems[(size_t)i * STREAK_BYTES];
        HGrStreak streak = GrStreakCreate(Transform(geom, Word<int32_t>(r, 2)));
        inst->m_streaks[i] = streak;
        comps->push_back(reinterpret_cast<HGrGeoset>(streak));
        mtls->push_back(Word<uint32_t>(r, 1));
    }
    // Per emitter: the slot in its streak (all ones when left out), the
    // colour track (1-based), the two edge vectors for the pose.
    inst->m_streakBindings.assign((size_t)emitters * MODEL_STREAK_BINDING_WORDS, 0);
    for (uint32_t j = 0; j < emitters; ++j) {
        const uint8_t* r = &geom->m_streaks[(size_t)j * STREAK_EMITTER_BYTES];
        uint32_t* b = &inst->m_streakBindings[(size_t)j * MODEL_STREAK_BINDING_WORDS];
        const uint32_t s = Word<uint32_t>(r, 1);
        // Catches emitters with a bad index and also good emitters whose streak was dropped
        // because of another one.
        if (s >= systems || !inst->m_streaks[s]) {
            b[0] = 0xFFFFFFFF;
            continue;
        }
        // Only the low three flag bits of the record are passed on.
        b[0] = GrStreakAddEmitter(inst->m_streaks[s], F(r, 5), F(r, 6), F(r, 7), Word<uint32_t>(r, 0) & 0x7);
        b[1] = ColorTrack(inst->m_skel, Word<uint32_t>(r, 8));
        // Byte 44 is word 11, and 24 bytes cover words 11 to 16, which land in binding words 2 to
        // 7.
        memcpy(&b[2], r + 44, 24);  // the two edge vectors as stored; the pose turns them
    }
    // Done after all emitters are in, since the bounds of a streak depend on its full set.
    for (HGrStreak streak : inst->m_streaks)
        if (streak)
            GrStreakUpdateBounds(streak);
}

// Spawned models that spawn in their own build: a file may name itself.
uint32_t s_spawnDepth;
// Counts builds nested inside each other, not spawns in total: four may be open at once, and a
// fifth is skipped.
constexpr uint32_t MAX_SPAWN_DEPTH = 4;

// A requested fade level handed down to the children that follow it.
void RequestFade(ModelInstance* inst, uint8_t level) {
    // An instance that is not loaded takes no request. An unchanged level also ends the walk here,
    // so the children below are not visited again.
    if (!(inst->m_flags & MODEL_FLAG_LOADED) || inst->m_fadeRequested == level)
        return;
    inst->m_fadeRequested = level;
    inst->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_FADE_CHANGED;
    // Only children flagged to follow the fade are reached, and one that does not follow shields
    // everything linked below it. The recursion ends because ModelInstanceLink refuses cycles.
    for (ModelActionPoint& ap : inst->m_actionPoints)
        if (ap.children)
            for (ModelInstance* child : *ap.children)
                if (child->m_flags & MODEL_FLAG_FOLLOW_FADE)
                    RequestFade(child, level);
}

// A child that follows its parent's sequence starts the one the parent
// plays.
void PlayParentSequence(ModelInstance* child, const ModelInstance* parent, uint32_t playFlags) {
    const ModelSkeleton* skel = parent->m_skel;
    const int32_t seq = parent->m_seqState.seq;
    // Before any sequence is chosen the state may be negative, and then the child is left as it
    // is.
    if (seq < 0 || (size_t)seq >= skel->m_sequences.size())
        return;
    // The sequence id is passed, not the index, because the child has its own skeleton and its
    // sequences may be in another order.
    ModelInstancePlaySequenceId(child, skel->m_sequences[(size_t)seq].id, playFlags);
}

// True when the candidate is the instance or one of the models it is
// linked below.
bool IsSelfOrAncestor(const ModelInstance* inst, const ModelInstance* candidate) {
    for (const ModelInstance* p = inst; p; p = p->m_linkParent)
        if (p == candidate)
            return true;
    return false;
}

// Gives two answers: the point with this key, and its child list. A known point that has never had
// a child sets *point but returns null, so linking tests the point while unlinking tests the list.
// The first point with the key wins.
std::vector<ModelInstance*>* ChildrenAt(ModelInstance* parent, uint32_t key, ModelActionPoint** point) {
    for (ModelActionPoint& ap : parent->m_actionPoints) {
        if (ap.key != key)
            continue;
        *point = &ap;
        return ap.children;
    }
    *point = nullptr;
    return nullptr;
}

}  // namespace

// Appends to lists that may already hold the geosets. The material list must grow in step with the
// component list, and the order clouds, cloths, lightnings, streaks fixes the submodel numbers.
// The instance's materials must exist already, since every material index is checked against their
// count.
void ModelInstanceBuildEffects(ModelInstance* inst, std::vector<HGrGeoset>* comps, std::vector<uint32_t>* mtls) {
    const uint32_t mtlCount = (uint32_t)inst->m_mtls.size();
    const size_t first = comps->size();
    Faults faults{inst};
    inst->m_cloudSubmodels = 0;
    BuildClouds(inst, mtlCount, &faults, comps, mtls);
    uint32_t cloth = 0;
    if (const char* fault = ModelInstanceBuildCloths(inst, mtlCount, comps, mtls, &cloth))
        faults.Note(fault, cloth);
    BuildLightnings(inst, mtlCount, &faults, comps, mtls);
    BuildStreaks(inst, mtlCount, &faults, comps, mtls);
    // Remembers just the part appended here, without the geosets that were in the list before.
    inst->m_effectComponents.assign(comps->begin() + (long)first, comps->end());
}

void ModelInstanceReleaseEffects(ModelInstance* inst) {
    // These are the same handles as in the typed lists below, so the list is emptied without
    // closing anything; each object is closed once, through its own list.
    inst->m_effectComponents.clear();
    ModelInstanceReleaseCloths(inst);
    for (size_t i = inst->m_clouds.size(); i-- > 0;)
        HandleCloseSafe(inst->m_clouds[i].cloud);
    inst->m_clouds.clear();
    inst->m_cloudSubmodels = 0;
    for (HGrLightning h : inst->m_lightnings)
        HandleCloseSafe(h);
    inst->m_lightnings.clear();
    inst->m_lightningRecords.clear();
    for (HGrStreak h : inst->m_streaks)
        HandleCloseSafe(h);
    inst->m_streaks.clear();
    inst->m_streakBindings.clear();
    inst->m_constIds.clear();
}

// Uses the submodel numbers stored at build time, and passes over clouds that were left out
// because they have no submodel.
void ModelInstanceSwitchClouds(ModelInstance* inst, uint32_t on) {
    for (const ModelCloud& c : inst->m_clouds)
        if (c.cloud)
            GrModelSetSubmodelParamAt(inst->m_grModel, c.submodel, on);
}

// Connects the child's surface emitters to the parent's graphics model, or disconnects them, and
// returns how many emitters were handled, which can exceed the number of clouds.
uint32_t ModelInstanceAttachClouds(ModelInstance* parent, ModelInstance* child, bool attach) {
    const uint32_t geosets = parent->m_geosetCount;
    if (!geosets || !parent->m_grModel)
        return 0;
    const ModelGeometry* geom = child->m_geom;
    std::vector<uint32_t> submodels(geosets);
    // The identity list 0, 1, 2 and so on offers all geosets of the parent as surface. Its effect
    // submodels come after the geosets and are not included.
    for (uint32_t i = 0; i < geosets; ++i)
        submodels[i] = i;
    uint32_t attached = 0;
    for (uint32_t e = 0; e < geom->m_emitterCount; ++e) {
        const uint8_t* r = &geom->m_emitters[(size_t)e * EMITTER_BYTES];
        const uint32_t cloud = geom->m_emitterCloud[e];
        // Kind 2 is the model shape in CloudShape. The cloud list is empty until the child's
        // effects are built, so both the index and the handle are tested.
        if (Word<uint32_t>(r, 5) != 2 || cloud >= child->m_clouds.size() || !child->m_clouds[cloud].cloud)
            continue;
        // A null model detaches the emitter. The emitter is named by its number within its cloud,
        // not by its index in the geometry.
        GrCloudAttachModel(child->m_clouds[cloud].cloud, geom->m_emitterInCloud[e],
                           attach ? parent->m_grModel : nullptr, geosets, submodels.data());
        ++attached;
    }
    return attached;
}

// Repeats the connection for all direct children, for use when this instance's graphics model
// changes. Deeper descendants take their surface from their own parent and are not touched.
void ModelInstanceAttachChildClouds(ModelInstance* inst, bool attach) {
    for (ModelActionPoint& ap : inst->m_actionPoints)
        if (ap.children)
            for (ModelInstance* child : *ap.children)
                ModelInstanceAttachClouds(inst, child, attach);
}

// Reverses ModelInstanceLink and reports whether the child was really found under this key. Until
// the child is found nothing is changed, so a wrong key or parent has no effect.
bool ModelInstanceUnlinkChild(ModelInstance* parent, uint32_t key, ModelInstance* child) {
    if (!(child->m_flags & MODEL_FLAG_LINKED))
        return false;
    ModelActionPoint* point = nullptr;
    std::vector<ModelInstance*>* children = ChildrenAt(parent, key, &point);
    if (!children)
        return false;
    const auto it = std::find(children->begin(), children->end(), child);
    if (it == children->end())
        return false;
    // Done while the parent is still known, so the child's clouds do not keep emitting from a
    // model they no longer belong to.
    ModelInstanceAttachClouds(parent, child, false);
    children->erase(it);
    child->m_linkParent = nullptr;
    child->m_flags &= ~(MODEL_FLAG_LINKED | MODEL_FLAG_FINISHING_CHILD | MODEL_FLAG_PLACED_CHILD |
                        MODEL_FLAG_FOLLOW_SEQUENCE | MODEL_FLAG_FOLLOW_FADE);
    child->m_flags |= MODEL_FLAG_DIRTY;
    --parent->m_childCount;
    // Gives back the reference taken when linking. It comes last because the child may go away
    // with it and must not be touched afterwards.
    child->DecRef();
    return true;
}

// Puts the child under the action point with this key, takes a reference to it and applies the
// options. All refusals come before the first change. On success the result is the number of
// surface emitters attached, so 0 is also a normal result.
uint32_t ModelInstanceLink(ModelInstance* parent, uint32_t key, ModelInstance* child, uint32_t options) {
    // An instance has room for one parent only, so it must be unlinked before it can move.
    if (child->m_flags & MODEL_FLAG_LINKED) {
        LogMsgA(LOG_DIAGNOSTIC, "ModelLink(): Trying to link model that is already linked");
        return 0;
    }
    if (IsSelfOrAncestor(parent, child)) {
        // A model below itself would draw and update without end.
        LogMsgA(LOG_DIAGNOSTIC, "ModelLink(): Trying to link a model below itself");
        return 0;
    }
    if (parent->m_actionPoints.empty())
        return 0;
    ModelActionPoint* point = nullptr;
    ChildrenAt(parent, key, &point);
    // An unknown key returns the number of action points instead, with nothing linked.
    if (!point)
        return (uint32_t)parent->m_actionPoints.size();
    if ((options & MODEL_LINK_FINISHES) && !(child->m_flags & MODEL_FLAG_LOADED)) {
        // A child that is to finish must have effects to finish: the link
        // is refused whole.
        FileRef ref;
        FileRefInit(&ref, child->m_skel->m_name.c_str());
        LogMsgA(LOG_DIAGNOSTIC, "Model %S: invalid model file cannot be linked", ref.Str());
        return 0;
    }
    // The list is made for the first child only, as many action points never carry one; it stays
    // when that child is unlinked.
    if (!point->children)
        point->children = new std::vector<ModelInstance*>;
    point->children->push_back(child);
    child->m_flags |= MODEL_FLAG_LINKED;
    child->m_linkParent = parent;
    uint32_t playFlags = 2;
    if (options & MODEL_LINK_FINISHES) {
        child->m_flags |= MODEL_FLAG_FINISHING_CHILD;
        // The value differs for a finishing child and is used only if the child also follows the
        // parent's sequence, further down.
        playFlags = 6;
    }
    ++parent->m_childCount;
    // The link owns this reference, so the caller may close its own handle and the child lives on
    // until it is unlinked.
    child->IncRef();
    if (options & MODEL_LINK_AT_DISABLED_POINT)
        child->m_flags |= MODEL_FLAG_DISABLED_POINT_CHILD;
    if (!(options & MODEL_LINK_OWN_FADE)) {
        child->m_flags |= MODEL_FLAG_FOLLOW_FADE;
        // The child takes the parent's current level at once, and hands it to its own followers;
        // later changes arrive through the same walk.
        RequestFade(child, parent->m_fadeRequested);
    }
    if (!(options & MODEL_LINK_OWN_SEQUENCE)) {
        child->m_flags |= MODEL_FLAG_FOLLOW_SEQUENCE;
        // The child joins whatever the parent is playing now; if the parent plays nothing valid,
        // no sequence is started.
        PlayParentSequence(child, parent, playFlags);
    }
    if (options & MODEL_LINK_NOT_DRAWN)
        child->m_flags |= MODEL_FLAG_PLACED_CHILD;
    const uint32_t result = ModelInstanceAttachClouds(parent, child, true);
    parent->m_flags |= MODEL_FLAG_DIRTY;
    // Full detail is inherited but never taken away: a child that already has the flag keeps it
    // under a parent without it.
    child->m_flags |= parent->m_flags & MODEL_CREATE_FULL_DETAIL;
    return result;
}

// Creates the model named by the skeleton's last spawn key when that key is marked for the build,
// and links it if it has a link key.
void ModelInstanceFireBuildSpawn(ModelInstance* inst) {
    const ModelSkeleton* skel = inst->m_skel;
    const size_t n = skel->m_spawnTimes.size();
    // Time 0x7FFFFFFF marks the build spawn, looked for only in the last key. Each key has two
    // record words, so with 3 keys the words read below are 4 and 5.
    if (!n || skel->m_spawnTimes[n - 1] != 0x7FFFFFFF || skel->m_spawnRecords.size() < n * 2)
        return;
    if (skel->m_spawnRecords[(n - 1) * 2])  // disabled
        return;
    const uint32_t fileIndex = skel->m_spawnRecords[(n - 1) * 2 + 1];
    if (fileIndex >= skel->m_spawnFiles.size())
        return;
    const wchar_t* entry = skel->m_spawnFiles[fileIndex].c_str();
    wchar_t path[260];
    // The entry is used as it stands when either name is an archive file id or the entry is not
    // relative. Otherwise it is taken from the skeleton's folder, so an entry b.m2 beside a model
    // in x is sought in x.
    if (ExtractArchiveFileId(skel->m_name.c_str(), nullptr) || ExtractArchiveFileId(entry, nullptr) ||
        !PathIsRelative(entry)) {
        StrCopy(path, entry, 260);
    } else {
        wchar_t directory[260];
        PathGetDirectory(directory, skel->m_name.c_str(), 260);
        PathCombine(path, directory, entry, 260);
    }
    if (s_spawnDepth >= MAX_SPAWN_DEPTH)
        return;
    const float origin[3] = {0, 0, 0};
    // Raised around the creation because that build may itself come back into this method.
    ++s_spawnDepth;
    HModel spawned = ModelCreateSimple(path, origin);
    ModelInstance* child = ModelInstanceFromHandle(spawned);
    // Key 0 means the model is not linked here.
    if (const uint32_t key = child->m_skel->m_linkKey)
        ModelInstanceLink(inst, key, child, 0);
    // Closes the handle from the creation. A linked model stays alive through the reference of its
    // link.
    HandleClose(spawned);
    --s_spawnDepth;
}

void ModelInstanceSetFadeRequest(ModelInstance* inst, uint8_t level) {
    RequestFade(inst, level);
}

// ---------------------------------------------------------------------------
// The API.

uint32_t ModelLink(HModel parent, uint32_t key, HModel child, uint32_t options) {
    ModelInstance* p = ModelInstanceFromHandle(parent);
    ModelInstance* c = ModelInstanceFromHandle(child, "iLink");
    return ModelInstanceLink(p, key, c, options);
}

void ModelUnlink(HModel parent, uint32_t key, HModel child) {
    ModelInstance* p = ModelInstanceFromHandle(parent);
    ModelInstance* c = ModelInstanceFromHandle(child, "iLink");
    ModelInstanceUnlinkChild(p, key, c);
}

// Keeps the values in a list sorted by id, at most one per id, so that they can be found by binary
// search, and passes a change to the sounds already held.
void ModelSetSoundParam(HModel model, uint32_t paramId, int32_t value) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    auto& params = inst->m_soundParams;
    const auto it = std::lower_bound(params.begin(), params.end(), paramId,
                                     [](const std::pair<uint32_t, int32_t>& p, uint32_t id) { return p.first < id; });
    if (it != params.end() && it->first == paramId) {
        // An unchanged value ends the call before any sound script is told.
        if (it->second == value)
            return;
        it->second = value;
    } else {
        // The search result is also the place that keeps the order: adding 5 to ids 3 and 8
        // inserts before 8.
        params.insert(it, {paramId, value});
    }
    for (const ModelSound& s : inst->m_seqSounds)
        SndSetScriptParam(s.sound, paramId, value);
    for (const ModelSound& s : inst->m_ambientSounds)
        SndSetScriptParam(s.sound, paramId, value);
}

void ModelSetParam(HModel model, uint32_t index, const float values[4]) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    ASSERT_TEXT(index < 4, "index < 4");
    ASSERT_TEXT(values, "values");
    // The values are stored even when the model is not loaded yet; the steps below only refresh
    // what depends on them.
    memcpy(inst->m_params[index], values, sizeof inst->m_params[index]);
    // Parameter 0 is the colour of an effect that tints the model.
    if (index == 0 && (inst->m_flags & MODEL_FLAG_LOADED) && (inst->m_flags & MODEL_MTL_MODEL_TINTED))
        ModelInstanceApplyColor(inst);
    if (index == 3) {
        // The tint of the colour words: the colours are renewed.
        memcpy(inst->m_tint, values, sizeof inst->m_tint);
        inst->m_flags |= MODEL_FLAG_FADE_CHANGED | MODEL_FLAG_DIRTY;
    }
}

// Returns 0 when the mode is refused. The normal-set flag is cleared before a switch to mode 2 and
// set once that mode is in force, so it is off while the switch runs.
int ModelSetViewMode(HModel model, uint32_t mode) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    if (mode == 2)
        inst->m_flags &= ~MODEL_FLAG_KEEP_NORMAL_SET;
    if (!ModelInstanceSetViewMode(inst, mode))
        return 0;
    if (mode == 2 && inst->m_grModel && (inst->m_flags & MODEL_FLAG_LOADED)) {
        // Each component coloured by how many components the model has.
        const uint32_t n = inst->m_geosetCount + inst->m_cloudSubmodels + ModelInstanceClothCount(inst) +
                           (uint32_t)inst->m_lightnings.size() +
                           (uint32_t)(inst->m_streakBindings.size() / MODEL_STREAK_BINDING_WORDS);
        const GrColor color = {ModelViewModeColor(n)};
        // Only the geosets are coloured; the effects count towards the number but keep their own
        // colours.
        for (uint32_t i = 0; i < inst->m_geosetCount; ++i)
            GrModelSetSubmodelColor(inst->m_grModel, i, &color);
    }
    if (inst->m_viewMode == 2)
        inst->m_flags |= MODEL_FLAG_KEEP_NORMAL_SET;
    return 1;
}

// Replaces the current overlay. The type is stored even when the model is not loaded, but the
// overlay is built here only for a loaded one. Types outside 1 to 10 remove the old overlay, build
// nothing and return 0.
int ModelSetDebugOverlay(HModel model, uint32_t type) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    if (inst->m_overlayType) {
        HandleCloseSafe(inst->m_grEffectModel);
        // Cleared after closing so that the old handle cannot be closed again when the new type
        // builds nothing.
        inst->m_grEffectModel = nullptr;
        inst->m_flags &= ~MODEL_FLAG_OVERLAY_MIRRORS;
    }
    inst->m_overlayType = type;
    if (type >= 1 && type <= 10 && (inst->m_flags & MODEL_FLAG_LOADED))
        ModelInstanceBuildOverlay(inst, type);
    return type >= 1 && type <= 10 ? 1 : 0;
}

void ModelAddEffect(HModel model, uint32_t effectId) {
    ModelInstanceAddEffect(ModelInstanceFromHandle(model), effectId);
}

void ModelRemoveEffect(HModel model, uint32_t effectId) {
    ModelInstanceRemoveEffect(ModelInstanceFromHandle(model), effectId);
}

