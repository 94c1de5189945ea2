// Geosets: static indexed triangle geometry (a triangle list of 16-bit
// indices over vertices of one vertex format, grfvf.h) whose vertices are
// split into consecutive groups, each placed by one to four of a model's
// transforms. Models draw them as submodels; the back end reads their
// buffers by DDI id (type 4); collision code casts rays, cones and cylinders
// against them.
//
// A geoset's data never change once made: every change builds a new record
// and tells the devices holding the id to reload it. GrGeosetCreate is
// declared in gr.h.
//
// Interactive (game) thread only. The casts share static scratch arrays and
// are not re-entrant. Breaking a rule given below is a caller fault (fatal).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/gr/grfvf.h"

// Creation flags: the given buffer (a block of the program's allocator)
// becomes the geoset's own array instead of being copied; its usable size
// must hold the data. A copied buffer must not overlap the new array.
enum : uint32_t {
    GR_GEOSET_TRANSFER_INDICES = 0x1,
    GR_GEOSET_TRANSFER_VERTICES = 0x2,
};

// A geoset of groupCount groups (0 counts as 1), or null with a log line when
// an index is not below vertexCount or a vertex's group index is not below
// the group count (the buffers given with the transfer flags are freed then
// too). The format must hold a position, and the group element when there
// is more than one group. groupTransformCount
// (each 1..4) gives each group's number of transforms, all 1 when null;
// transformIndex lists the transforms of all groups, group after group
// (max(groupCount, transformIndexCount) entries, all 0 when null).
HGrGeoset GrGeosetCreateGrouped(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices,
                                uint32_t indexCount, const uint16_t* indices,
                                uint32_t groupCount, const uint32_t* groupTransformCount,
                                uint32_t transformIndexCount, const uint32_t* transformIndex,
                                uint32_t flags);

// A new geoset (its own id) holding a copy of the source's data with the
// index list replaced; used vertex and group counts are the source's.
HGrGeoset GrGeosetCreateCopy(HGrGeoset source, uint32_t indexCount, const uint16_t* indices,
                             uint32_t flags);

// Replaces the index list and the used vertex count (the leading vertices
// that take part in drawing and casts); the used groups are those that start
// at or before the used vertex count. Devices holding the geoset release it
// at their next flush so that their back end reloads it.
void GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, const uint16_t* indices,
                        uint32_t usedVertexCount, uint32_t flags);

// Casts from origin along the unit direction under the current matrix of
// transform stack 2. Only front-facing triangles count: seen along the
// direction, their corners run clockwise.
//
// Appends the three positions (geoset space, index order) of every triangle
// that the infinite ray (radius 0) or the infinite cylinder of that radius
// touches.
void GrGeosetQueryNearest(HGrGeoset geoset, const MathVec3& origin, const MathVec3& direction,
                          float radius, TArray<MathVec3>* points);
// Ray (radius 0) or cone cast (the cone's radius grows by radius per unit of
// distance): *dist is the nearest hit so far, lowered by a nearer one; true
// when it was lowered.
bool GrGeosetIntersect(HGrGeoset geoset, const MathVec3& origin, const MathVec3& direction,
                       float radius, float* dist);
// As GrGeosetIntersect with a cylinder of that radius (radius 0: a ray).
bool GrGeosetIntersectCylinder(HGrGeoset geoset, const MathVec3& origin,
                               const MathVec3& direction, float radius, float* dist);
