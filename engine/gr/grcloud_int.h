// Internal to the graphics layer: the object behind an HGrCloud.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grdyn_int.h"
#include "engine/gr/greffect_int.h"

// Holds the state of a particle cloud and the steps that advance and draw it. Update takes the
// elapsed seconds and the enable flags, and StepParticles, Collide and Emit work on the particles
// in m_particleArray, the first and last of them with a GrCloudBox passed along. The vertex and
// index counts follow the number of live particles, so an Update between asking for the counts and
// calling OutputVertices can make them stale.
class CIGrModel;

struct GrCloudEmitter {
    uint32_t shape;
    // Because of that start the first enabled update emits at once, even when its step is shorter
    // than the period.
    float accumulator;  // seconds since the last particle; starts at the period
    float period;
    GrRange extent;
    MathVec3 velocity;
    GrRange inherit;
    GrRange radial;
    GrRange randomVelocity;
    GrRange particleMass;
    MathVec3 previousPosition;
    MathVec3 previousVelocity;
    CIGrModel* model;  // referenced, or null
    TArray<uint32_t> submodel;
    GrMatrix transform;
};

struct GrCloudParticle {
    MathVec3 position;
    MathVec3 velocity;
    MathVec3 acceleration;  // fixed at birth
    float inverseMass;
    float age;
    float lifetime;
    uint32_t nibble;  // 0-15: the turn of a flat quad
};

struct GrCloudObstacle {
    float plane[4];
    uint32_t type;
    float damping;
};

struct GrCloudFlipbook {
    uint32_t cellX, cellY, start, count;
    float fps;
    TArray<float> frames;  // count x 4 (u, v) pairs
};

struct GrCloudBox {
    MathVec3 min, max;
};

class CIGrCloud : public CIGrDynGeometry {
public:
    ~CIGrCloud() override;

    uint32_t GetVertexFvf() const override { return IGrEffectGetFvf(); }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                        uint32_t indexCount, uint16_t* indices, const GrMatrix* transform,
                        const GrMatrix* view, uint32_t* transformed,
                        uint32_t renderFlags) override;
    uint32_t GetIndexCount() const override;
    uint32_t GetVertexCount() const override;

    bool Update(float seconds, uint32_t emitterCount, const uint32_t* enabled);
    void StepParticles(uint32_t start, float dt, GrCloudBox* box);
    bool Collide(GrCloudParticle* particle, const MathVec3& oldPosition, MathVec3 oldVelocity,
                 float dt);
    void Emit(GrCloudEmitter* emitter, float dt, GrCloudBox* box);
    uint32_t CalcRampSize();
    void ReserveParticles();

    uint32_t m_updated = 0;
    MathVec3 m_force{};
    MathVec3 m_acceleration{};
    float m_drag = 0;
    GrRange m_particleLifetime{};
    uint32_t m_rebirthProbability = 0;
    CIGrCloud* m_rebirthCloud = nullptr;  // referenced
    uint32_t m_flags = 0;
    GrCloudFlipbook* m_flipbook = nullptr;
    TArray<GrCloudEmitter> m_emitters;
    TArray<GrCloudParticle> m_particleArray;
    TArray<GrCloudObstacle> m_obstacles;
    // Shares m_rampRate with the scale table, so a scale ramp of 61 samples also brings this table
    // to 61 entries, repeating a single colour if need be.
    TArray<uint32_t> m_colorTable;
    TArray<float> m_scaleTable;
    float m_size = 0;
    // The sample count less one, divided by the longest lifetime: 4 s gives 240 / 4 = 60, while 10
    // s hits the cap of 256 samples and gives 255 / 10 = 25.5.
    float m_rampRate = 0;  // table samples per second of particle age
};

CIGrCloud* IGrCloudFromHandle(HGrCloud cloud);
