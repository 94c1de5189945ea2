// Internal to the graphics layer: the object behind an HGrLightning.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grdyn_int.h"
#include "engine/gr/greffect_int.h"
#include "engine/gr/grlightning.h"

struct GrLightningBolt {
    MathVec3 start;
    MathVec3 end;
    float age;
    float lifetime;
    // numSegments + 2 offsets (x, y) relative to the bolt's length; the first
    // and last are (0, 0). Owned.
    float* displacement;
    float random;  // 0..1
    uint32_t source;
    uint32_t target;
};

struct GrLightningEnd {
    MathVec3 position;
    uint32_t shape;
    GrRange extent;
    float accumulator;  // sources: seconds since the last bolt
    float period;       // sources
    uint32_t targetMask;  // sources: bit i allows target i
};

struct GrLightningParams {
    float lifetimeMin, lifetimeMax;
    uint32_t flags;
    float rate;  // re-draws per second; 0 or less: never
    uint32_t numSegments;
    float scrollSpeed;
    float textureLength;
    float halfWidth;
    float amplitude;
};

class CIGrLightning : public CIGrDynGeometry {
public:
    ~CIGrLightning() override;

    uint32_t GetVertexFvf() const override { return IGrEffectGetFvf(); }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                        uint32_t indexCount, uint16_t* indices, const GrMatrix* transform,
                        const GrMatrix* view, uint32_t* transformed,
                        uint32_t renderFlags) override;
    uint32_t GetIndexCount() const override { return m_bolts.Count() * m_params.numSegments * 6; }
    uint32_t GetVertexCount() const override {
        return m_bolts.Count() * (m_params.numSegments * 2 + 2);
    }

    bool Update(float seconds, uint32_t sourceMask, uint32_t targetMask);
    void StepBolts(float t);
    void SpawnBolt(uint32_t source, uint32_t mask);
    void Randomize(GrLightningBolt* bolt);
    void Displace(float* offsets, uint32_t first, uint32_t last);
    MathVec3 EndPoint(const GrLightningEnd& end, const MathVec3& direction);

    TArray<GrLightningBolt> m_bolts;
    TArray<uint32_t> m_colorTable;
    uint32_t m_targetBits = 0;
    float m_timeToRandomize = 0;
    TArray<float*> m_freeBuffers;
    GrLightningParams m_params{};
    float m_rampRate = 0;
    TArray<GrLightningEnd> m_sources;
    TArray<GrLightningEnd> m_targets;
    float m_textureOffset = 0;
};

CIGrLightning* IGrLightningFromHandle(HGrLightning lightning);
