// Cloth: dynamic geometry whose vertices are particles simulated at a fixed
// 30 steps a second (capes, banners), pinned by locked vertices that follow
// a model's animated matrices, kept in shape by distance constraints and
// pushed out of spheres, cylinders and planes. Drawing interpolates between
// the last two steps.
//
// Interactive (game) thread only. A handle of another kind and the checks
// named below are caller faults (fatal).
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"

HANDLE_DECLARE(HGrCloth);

enum : uint32_t {
    GR_CLOTH_DOUBLE_SIDED = 0x1,  // back faces drawn as a second, reversed copy
    GR_CLOTH_NORMALIZE = 0x2,     // unit normals (approximate)
    GR_CLOTH_SOFT_LOCK = 0x4,     // free vertices pulled towards their rest place
};

enum : uint32_t {
    GR_CLOTH_SHAPE_CYLINDER = 0,  // from center along axis (one side only)
    GR_CLOTH_SHAPE_PLANE = 1,     // through center, facing axis
    GR_CLOTH_SHAPE_SPHERE = 2,
};

constexpr float GR_CLOTH_STEP = 1.0f / 30;  // seconds per simulation step

// A cloth of vertexCount vertices, each given as a position (3 floats) and
// texSets (1-4) texture pairs, drawn as the triangle list indices. Vertices
// 0..lockedCount-1 are locked; vertexGroups gives the model matrix of each
// locked vertex (of every vertex with GR_CLOTH_SOFT_LOCK; null: matrix 0).
// The group tables are those of any dynamic geometry. Flags: GR_CLOTH_*.
HGrCloth GrClothCreate(uint32_t texSets, uint32_t vertexCount, const float* vertexData,
                       uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount,
                       const uint32_t* vertexGroups, uint32_t groupCount,
                       const uint32_t* groupTransformCounts, uint32_t tableLength,
                       const uint32_t* transformIndexTable, uint32_t flags);

// Replaces the distance constraints of a LOD (0 fine, 1 coarse): pair i keeps
// its two vertices restLength[i] apart.
void GrClothSetConstraints(HGrCloth cloth, uint32_t lod, uint32_t count, const uint16_t (*pairs)[2],
                           const float* restLength);

// Defines the coarse LOD: the first lod1Count vertices with their own
// triangles; fine vertex lod1Count + i is rebuilt as weights[i] of the coarse
// vertices rebuild[i] when going back to the fine LOD. Once only.
void GrClothSetLodData(HGrCloth cloth, uint32_t lod1Count, uint32_t indexCount,
                       const uint16_t* indices, const float (*weights)[3],
                       const uint16_t (*rebuild)[3]);

// One weight per free vertex (count = vertices - locked ones): how far drawing
// pulls it towards its rest place on its own matrix.
void GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float* weights);

// Adds a collision shape (GR_CLOTH_SHAPE_*) placed by the model's world
// transform transformIndex.
void GrClothAddShape(HGrCloth cloth, uint32_t kind, uint32_t transformIndex,
                     const MathVec3& center, const MathVec3& axis, float radius);

// Switches to LOD 0 or 1 (clamped to the LODs defined).
void GrClothSetLod(HGrCloth cloth, uint32_t lod);

// Simulates: at most one step per call, steps 1/30 s apart, carried by the
// group matrices of the model's submodel; acceleration (gravity, wind) per
// second squared; mass (0: 1e-8) scales the drag of a moving attachment.
// iterations passes of constraints and collisions.
void GrClothUpdate(HGrCloth cloth, float elapsed, uint32_t iterations, HGrModel model,
                   uint32_t submodel, const MathVec3& acceleration, float mass);

// The switch of all cloth (on at start): switched off, cloth neither moves
// nor draws.
void GrClothEnable(uint32_t on);
