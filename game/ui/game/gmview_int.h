// The game view's per-frame calls, replaceable by tests and benchmarks.
#pragma once

#include "game/ui/game/gmview.h"

struct GmViewCalls {
    void (*walkUpdate)(float seconds);
    void (*avUpdate)(float seconds);
    void (*progressTick)(float seconds);
    void (*camUpdate)(float seconds, MathVec3* eye, MathVec3* lookAt, float* fov);
    void (*setViewRay)(const MathVec3* eye, const MathVec3* lookAt);
    void (*modelUpdate)(float seconds);
    void (*mapUpdate)(float seconds, const MathVec3& eye, const MathVec3& lookAt, const MathVec3& up,
                      MathVec3* direction);
    void (*collectModels)(float seconds, TArray<HGrModel>* list, uint32_t* first, uint32_t* count);
    uint32_t (*pick)(uint32_t kind, const int32_t point[2]);
    void (*renderReflection)(float seconds, uint32_t count, const HGrModel* models);
    void (*renderBegin)(float seconds, TArray<HGrModel>* models, TArray<HGrModel>* extra, uint32_t* clear,
                        GrColor* color);
    void (*setProjection)(uint32_t frameId, float fov, float zFar, uint32_t flags);
    void (*setCursor)(uint32_t frameId, uint32_t artFileId);  // 0: none
    void (*setPlateMask)(uint32_t mask);
    void (*setNearPlateMask)(uint32_t mask);
    void (*postProcess)(const TArray<HGrModel>* scene, const TArray<HGrModel>* overlays, bool clearColor,
                        const GrColor* color);
};
// Null: the real calls.
void GmViewSetCalls(const GmViewCalls* calls);
const GmViewCalls* GmViewGetRealCalls();

// The state word's bits set and cleared by the key and selection handlers.
void GmViewModifyFlags(uint32_t set, uint32_t clear);
// The attack-click counter (decays by 1 a second in the tick).
float GmViewGetAttackClicks();
void GmViewSetAttackClicks(float clicks);
// The cursor point as the last mouse move stored it.
void GmViewGetCursor(float out[2]);
