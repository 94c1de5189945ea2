// Impostors: far models drawn as a textured quad showing a picture of the
// model rendered beforehand from one of eight directions. Models of the same
// files, creation option and facing octant share one target set of pictures;
// the pictures live in rectangles of a few texture sheets, handed out on
// demand and rebalanced to the most used pictures when the sheets run full.
// Internal to engine/model and its tests. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlinst.h"

constexpr uint32_t MODEL_IMPOSTOR_ANGLES = 8;
constexpr int32_t MODEL_IMPOSTOR_FADE_FULL = 150000;  // 1.5 s of model clock
constexpr uint32_t IMP_STATUS_NOT_AVAILABLE = 0;
constexpr uint32_t IMP_SHEET_COUNT = 14;
constexpr uint32_t IMP_SHEET_SIZE = 256;

// Counters of the pictures, in this order.
enum : uint32_t {
    IMP_COUNTER_TWO_PASS = 0,   // targets of two-pass sets holding a rectangle
    IMP_COUNTER_ONE_PASS,       // the same for the other sets
    IMP_COUNTER_RENDERED,       // pictures rendered in the current half second
    IMP_COUNTER_32,             // rectangles of 32 x 32
    IMP_COUNTER_64,             // rectangles of 64 x 64
    IMP_COUNTER_OTHER,          // rectangles of other sizes
    IMP_COUNTER_TARGETS,        // targets holding a rectangle
    IMP_COUNTERS
};

// Set-up by the model instance.
uint32_t ModelImpostorCreate(ModelGeometry* geom, ModelSkeleton* skel, const MathVec3& position,
                             const MathVec3& forward, const MathVec3& up, uint32_t numAngles, uint32_t option);
int ModelImpostorDestroy(uint32_t id);
void ModelImpostorSetFacing(uint32_t id, const MathVec3& position, const MathVec3& forward, const MathVec3& up);

// Per frame, from the model's draw.
bool ModelImpostorUse(uint32_t id, const MathVec3& camera, float switchDistanceSquared, ModelTime clock,
                      uint32_t drawFlags, uint32_t* requested);
int32_t ModelImpostorGetFade(uint32_t id);
HGrModel ModelImpostorGetModel(uint32_t id);
void ModelImpostorPlace(uint32_t id, const float basis[3][4], const MathVec3& direction, float scale);
bool ModelImpostorCrossFade(uint32_t id, float alpha, uint8_t* modelAlpha);

// Pure rules.
uint32_t ImpAngleIndex(float x, float y);
void ImpTargetSize(const ModelCylinder& cylinder, uint32_t* width, uint32_t* height);
// Texture transform of a picture rectangle {u0, v0, u1, v1}: the translation
// and scale (with the inset that keeps neighbouring pictures out).
void ImpTextureTransform(const float rect[4], float translate[3], float scale[3]);

// What tests look at.
struct ImpTargetInfo {
    uint32_t status;
    uint32_t width, height;
    uint32_t useCount;
    bool hasMaterial;
    float rect[4];
    HGrTexture renderTarget;  // no reference
};
struct ImpImpostorInfo {
    uint32_t setId;
    int32_t fade;
    bool hasQuad;
    HGrMaterial material;
    uint32_t shownAlpha;
};
int32_t ImpGetCounter(uint32_t counter);
uint32_t ImpGetSetCount(uint32_t setId);      // the set's count (0 for a free set)
uint32_t ImpGetSetOctant(uint32_t setId);
bool ImpGetTargetInfo(uint32_t setId, uint32_t angle, ImpTargetInfo* info);
bool ImpGetImpostorInfo(uint32_t id, ImpImpostorInfo* info);
uint32_t ImpGetSheetCount(uint32_t* fullSheets);
bool ImpIsDirty();
// Sets an impostor's fade and fade time as if it had been used before.
void ImpSetFadeForTest(uint32_t id, int32_t fade, ModelTime fadeTime);
// Runs the rebalance now.
void ImpRebalanceTargets(ModelTime clock);
// Drops every record (every impostor must be destroyed): for tests.
void ImpResetForTest();
