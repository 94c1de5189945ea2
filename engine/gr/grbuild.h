// Built primitives: simple geometry and one-colour textures without files.
// (The one-colour 2-D textures and materials are declared in gr.h.)
//
// Every built geoset has vertex format 0x105 (position, normal and one
// texture-coordinate pair; GrBuiltVertex) and 16-bit indices, three per
// triangle. A texture-coordinate mode of 1 maps a disc or quad onto 0..1;
// any other mode uses -1..1 (the unit circle or square itself). Models take
// the material's reference of their own; the caller keeps its handle.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"
#include "engine/gr/grtexcube.h"

// One vertex of a built geoset (32 bytes).
struct GrBuiltVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// A box of 26 vertices and 16 triangles: each cap a fan of four triangles
// about its centre, each side two; the sides wrap around the texture at v
// 0.25 to 0.75, the caps take the bands below and above. Max must not be
// below min on any axis ("maxPoint.x >= minPoint.x" and so on); equal is a
// flat box.
HGrGeoset GrBuildBox(const float minPoint[3], const float maxPoint[3]);

// A flat disc of `rings` (>= 3) rim vertices around the centre in the plane
// z = center[2], facing -z, as a model with the material ("materialPtr").
HGrModel GrBuildDiscModel(const float center[3], float radius, uint32_t rings, uint32_t texMode,
                          HGrMaterial material);

// A closed cylinder about the z axis through center {x, y}, from z0 to z1:
// caps fanned about their centres and a side of `rings` (>= 3) columns plus
// a seam column at angle 0; 4 rings + 6 vertices and 12 rings indices.
HGrGeoset GrBuildSphere(const float center[2], float radius, float z0, float z1, uint32_t rings);
HGrModel GrBuildSphereModel(const float center[2], float radius, float z0, float z1,
                            uint32_t rings, HGrMaterial material);

// One quad over rect {x0, y0, x1, y1} at depth z, facing -z.
HGrGeoset GrBuildShapeGeoset(const float rect[4], float depth, uint32_t texMode);
HGrModel GrBuildQuadModel(const float rect[4], float depth, uint32_t texMode,
                          HGrMaterial material);

// A cube texture whose six faces are 4 x 4 with three levels of the colour.
HGrTextureCube GrBuildTextureCubeColor(const GrColor* color, uint32_t flags);
