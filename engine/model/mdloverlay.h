// Debug overlays of models: the shapes they are made of, built from the
// model file's collision data, bounding cylinders and sounds. Main thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"

struct ModelInstance;

// A vertex of a hull face: position, the face's normal, texture 0, 0.
struct ModelHullVertex {
    MathVec3 position;
    MathVec3 normal;
    float u, v;
};
static_assert(sizeof(ModelHullVertex) == 32);

// A triangle list of plain vertices.
template <class V>
struct ModelOverlayMesh {
    std::vector<V> vertices;
    std::vector<uint16_t> indices;
};

// Keeps the part of the polygon where n.p + d > 0 (points within 1e-8 of
// the plane count as on it and stay).
void ModelClipPolygon(std::vector<MathVec3>* polygon, const ModelCollisionPlane& plane);
// The auxiliary axis of a plane's face: (1, 0, 0) for a plane nearly
// parallel to the ground (|n.(0, 0, -1)| > 0.95), else (0, 0, -1).
MathVec3 ModelHullAxis(const MathVec3& normal);
// The faces of a convex hull of planes (inside: n.p + d <= 0), each a fan of
// triangles; a plane whose normal is not of unit length gives no face.
void ModelHullMesh(uint32_t planeCount, const ModelCollisionPlane* planes, ModelOverlayMesh<ModelHullVertex>* mesh);
// The colour of a hull of the shape flags.
uint32_t ModelHullColor(uint32_t flags);
// Walls of the collision paths: [0] wide (100 below to 100 above), [1]
// narrow (25 below); record byte 0 holds the flags (0x1 a point, 0x2 the
// last record of a path), byte 2 the narrow mark.
void ModelPathWalls(const TArray<ModelCollisionPoint>& records, ModelOverlayMesh<MathVec3> walls[2]);
// Flat paths: [0] wide strips (10 to each side), [1] narrow strips (5),
// [2] 40 x 40 squares at the points.
void ModelPathFlat(const TArray<ModelCollisionPoint>& records, ModelOverlayMesh<MathVec3> flat[3]);
// The heights (h1, h2) of a bounding cylinder's overlay: from -h1 to -h2.
void ModelBoundsHeights(float top, float bottom, float* h1, float* h2);
// The radius of a sound marker from the sound's float (0: 1080).
float ModelMarkerRadius(float value);

// Normal lines of a geoset: per vertex two copies of it, the second moved 4
// units along the normal (along (0, 0, -1) without one), again along the
// tangent and the bitangent when the format has them; each line a
// degenerate triangle (a, a + 1, a + 1). Empty when the geoset has no
// positions, its data is short or the lines need more than 16-bit indices.
struct ModelOverlayLines {
    uint32_t stride = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};
struct ModelGeoset;
ModelOverlayLines ModelNormalLineVertices(const ModelGeoset& geoset);
HGrGeoset ModelBuildNormalLines(const ModelGeoset& geoset);
// Bone counts: position, group and a colour from the bone count of the
// vertex's group (one white, two red, three green, four blue).
struct ModelBoneColorVertex {
    MathVec3 position;
    uint32_t group;
    uint32_t color;
};
static_assert(sizeof(ModelBoneColorVertex) == 20);
uint32_t ModelBoneCountColor(uint32_t boneCount);
std::vector<ModelBoneColorVertex> ModelBoneColorVertices(const ModelGeoset& geoset);
HGrGeoset ModelBuildBoneColors(const ModelGeoset& geoset);

// Builds the overlay model of the type (1..10) into m_grEffectModel (which
// must be empty); nothing for a type without anything to show.
void ModelInstanceBuildOverlay(ModelInstance* inst, uint32_t type);
// The model was rebuilt: its overlay (when a type is set) is made again.
void ModelInstanceRebuildOverlay(ModelInstance* inst);
