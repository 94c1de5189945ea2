// Internal to the graphics layer: the object behind an HGrStreak.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grdyn_int.h"
#include "engine/gr/greffect_int.h"
#include "engine/gr/grstreak.h"

struct GrStreakSegment {
    MathVec3 a, b;
    MathVec3 velocityA, velocityB;
    float fade;          // 1 new, 0 gone
    float emissionTime;  // on the emitter's emitted-time scale
};

struct GrStreakEmitter {
    uint32_t color = 0xFFFFFFFF;
    float accumulator = 0;  // time (or distance) since the last drop
    float dropPeriod = 0;
    uint32_t firstUpdate = 1;
    uint32_t flags = 0;
    MathVec3 olderA{}, olderB{};        // ends two updates ago
    MathVec3 previousA{}, previousB{};  // ends at the previous update
    float lifeTime = 0;
    MathVec3 boxMax{}, boxMin{};
    uint32_t capacity = 0;
    uint32_t liveCount = 0;
    TArray<GrStreakSegment> ring;  // capacity entries
    uint32_t head = 0;             // ring index of the oldest segment
    float textureScale = 0;
    float emittedTime = 0;  // sum of the drop periods so far
};

class CIGrStreak : public CIGrDynGeometry {
public:
    ~CIGrStreak() override;

    uint32_t GetVertexFvf() const override { return IGrEffectGetFvf(); }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                        uint32_t indexCount, uint16_t* indices, const GrMatrix* transform,
                        const GrMatrix* view, uint32_t* transformed,
                        uint32_t renderFlags) override;
    uint32_t GetIndexCount() const override;
    uint32_t GetVertexCount() const override { return 2 * m_totalSegments; }

    TArray<GrStreakEmitter*> m_emitters;  // owned
    uint32_t m_totalSegments = 0;
};

CIGrStreak* IGrStreakFromHandle(HGrStreak streak);
// Advances one emitter (its segments and ring) by seconds.
void IGrStreakStepEmitter(GrStreakEmitter* emitter, float seconds, const MathVec3& a,
                          const MathVec3& va, const MathVec3& b, const MathVec3& vb);
// The curve from the previous end (t = 0) to the current one (t = 1), bent
// by the end before (the tangent at t = 0 is half of current - older).
MathVec3 GrStreakCurve(float t, const MathVec3& p0, const MathVec3& p1, const MathVec3& p2);
