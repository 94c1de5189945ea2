// Sequences of a model instance: the main and blend states, the layered
// (deformer) sequences, the key searches and interpolations that every
// animated value uses, the pose and the animated effects. Internal to
// engine/model and its tests. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

struct ModelInstance;
struct ModelSkeleton;
struct ModelSequence;

// Play flags.
enum : uint32_t {
    MODEL_PLAY_AT_END = 0x01,
    MODEL_PLAY_NO_FADE = 0x02,
    MODEL_PLAY_HOLD = 0x04,
    MODEL_PLAY_FROZEN = 0x08,
    MODEL_PLAY_CONTINUE = 0x10,
};

// The cross-fade of a new main sequence and the seam of a loop, in units.
constexpr int32_t MODEL_SEQ_FADE_UNITS = 20000;
constexpr int32_t MODEL_SEQ_SEAM_UNITS = 10000;

// One playing sequence: its flags, its time on the skeleton's timeline and
// its index in the instance skeleton's table (-1: none).
struct ModelSeqState {
    uint32_t flags = 0;
    int32_t time = 0;
    int32_t seq = -1;
};

// A layered sequence on one bone.
struct ModelDeformerEntry {
    uint32_t flags;
    int32_t time;
    int32_t seq;
    uint32_t bone;  // 0-based
    float weight;
    float speed = 1.0f;  // times the model's clock
};

// --- Key searches and interpolation ----------------------------------------

// Segment and fraction of t in the key times. A single key holds (segment
// 0, fraction 0); two equal key times give fraction 0 on that segment.
float ModelKeyFind(const int32_t* times, uint32_t count, int32_t t, uint32_t* segment);
// The index of the last key at or before t (0 before the second key).
uint32_t ModelKeyIndex(const int32_t* times, uint32_t count, int32_t t);
void ModelInterpVec3(const int32_t* times, const float* values, uint32_t count, int32_t t, float out[3]);
void ModelInterpQuat(const int32_t* times, const float* values, uint32_t count, int32_t t, float out[4]);
void ModelInterpColor(const int32_t* times, const uint8_t* values, uint32_t count, int32_t t, float alphaScale,
                      uint8_t out[4]);
void ModelQuatBlend(const float q0[4], const float q1[4], float x, float out[4]);
void ModelQuatToRows(const float q[4], const float position[3], float rows[3][4]);
void ModelQuatBlendToRows(const float q0[4], const float q1[4], float x, float rows[3][4]);
// Colour track `track` (1-based) of the skeleton: at t when the colour
// flags have 4, else free-running on the model clock.
void ModelColorTrackSample(const ModelSkeleton* skel, uint32_t track, uint32_t colorFlags, int32_t t,
                           float alphaScale, uint8_t out[4]);

// --- Sequences ----------------------------------------------------------------

// The main state on the skeleton's first sequence (at construction and new
// geometry).
void ModelSequencesInit(ModelInstance* inst);
// Advances the states by dt; the weight of the blend state in the pose.
float ModelAdvanceSequences(ModelInstance* inst, int64_t dt);
// Advances one state: 1 while it moves, 0 once it stopped.
int ModelSeqStateAdvance(ModelInstance* inst, ModelSeqState* state, int32_t dt);
void ModelInstancePlaySequenceId(ModelInstance* inst, uint32_t id, uint32_t flags);
void ModelInstancePlaySequence(ModelInstance* inst, int32_t seq, uint32_t flags);
void ModelAddDeformers(ModelInstance* inst, int32_t seq, uint32_t subIndex, float weight, uint32_t flags);
// The ramp of the running blend (0..1).
float ModelBlendRamp(const ModelInstance* inst);
// The skeleton that holds the keys of a sequence of the instance: its own
// or a lineage entry; null when that entry is missing.
const ModelSkeleton* ModelSequenceSkeleton(const ModelInstance* inst, int32_t seq);
// Drops the fallback table (tests; the process exit does it too).
void ModelSequenceFallbackReset();

// --- Effects that the sequences and the pose drive ---------------------------

void ModelFireSoundEvents(ModelInstance* inst, const ModelSeqState* state, int32_t from, int32_t to);
void ModelFireSpawnEvents(ModelInstance* inst, const ModelSeqState* state, int32_t from, int32_t to);
void ModelAnimateVisibility(ModelInstance* inst);
void ModelAnimateColors(ModelInstance* inst);
void ModelAnimateConstants(ModelInstance* inst);
void ModelUpdateLightning(ModelInstance* inst, int64_t dt);
void ModelUpdateStreaks(ModelInstance* inst, int64_t dt);
// The value of binary-material constant j at the main time t (or
// free-running, by its flags) from the instance skeleton's tracks.
void ModelConstantValue(const ModelInstance* inst, uint32_t j, int32_t t, float value[4]);
int ModelUpdateClouds(ModelInstance* inst, int64_t dt);
void ModelAnimateLights(ModelInstance* inst, int32_t t);
// The force on a cloth of mass m in the wind.
void ModelClothForce(const float wind[3], float m, float out[3]);
// Cloth records outside input: the rigidness byte must be 1..31.
bool ModelClothRigidnessValid(uint8_t rigidness);
// The pose: bones on transform stack 2, action points, texture transforms.
void ModelPose(ModelInstance* inst, float w);
