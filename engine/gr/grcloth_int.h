// Internal to the graphics layer: the object behind an HGrCloth.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grdyn_int.h"

class CIGrModel;

struct GrClothConstraint {
    uint32_t index[2];
    float restLength;
};

// The particles of one LOD.
struct GrClothLod {
    TArray<MathVec3> current;
    TArray<MathVec3> previous;
    TArray<GrClothConstraint> constraints;  // by index[0], then index[1]
    TArray<MathVec3> lockedRest;   // the first L rest positions
    TArray<MathVec3> lockedWorld;  // where the locked vertices are this step

    uint32_t GetPositionCount() const { return current.Count(); }
};

struct GrClothShape {
    uint32_t kind;
    uint32_t transformIndex;
    MathVec3 center;
    MathVec3 axis;
    float radius;
};

struct GrClothRebuild {
    float weight[3];
    uint16_t index[3];  // LOD-1 vertices
};

class CIGrCloth : public CIGrDynGeometry {
public:
    uint32_t GetModelKey() const override { return m_modelKey; }
    uint32_t GetVertexFvf() const override { return m_fvf; }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                        uint32_t indexCount, uint16_t* indices, const GrMatrix* transform,
                        const GrMatrix* view, uint32_t* transformed,
                        uint32_t renderFlags) override;
    uint32_t GetIndexCount() const override;
    uint32_t GetVertexCount() const override;

    void BuildLod(uint32_t lod, uint32_t count, const MathVec3* positions, uint32_t indexCount,
                  const uint16_t* indices);
    void Update(float elapsed, uint32_t iterations, CIGrModel* model, uint32_t submodel,
                MathVec3 acceleration, float mass);
    void SatisfyConstraints(GrClothLod* lod);
    void Collide(GrClothLod* lod, const GrClothShape& shape, const GrMatrix& world);
    void CalcNormals();
    void SetLod(uint32_t lod);

    GrClothLod m_cps[2];
    uint32_t m_modelKey = 0;
    uint32_t m_doubleSided = 0;
    uint32_t m_reset = 1;  // until the first step
    uint32_t m_flags = 0;
    uint32_t m_fvf = 0;
    TArray<uint16_t> m_ib[2];
    GrMatrix m_attachment{};
    GrMatrix m_previousAttachment{};
    float m_scale = 1;  // attachment scale included in the rest lengths
    uint32_t m_lodLevel = 0;
    float m_accumulator = 0;  // seconds until the next step
    TArray<MathVec3> m_normals, m_normalsPrev;
    uint32_t m_numLockedVerts = 0;
    uint32_t m_numLodLevels = 1;
    TArray<GrClothShape> m_shapes;
    uint32_t m_vertexSize = 0;
    uint32_t m_texSets = 0;
    TArray<float> m_texCoords;  // m_texSets pairs per vertex
    TArray<GrClothRebuild> m_rebuild;  // LOD-0 vertices from the LOD-1 count on
    uint32_t m_lodVertexCount[2] = {0, 0};
    TArray<uint32_t> m_vertGroups;
    TArray<MathVec3> m_restPositions;
    TArray<float> m_softLock;
};

CIGrCloth* IGrClothFromHandle(HGrCloth cloth);
// The approximate 1 / sqrt(x) of unit normals: a bit-trick first guess and
// one refinement.
float IGrClothInvSqrt(float x);
bool IGrClothIsEnabled();
