// Mesh welding and reduction: simpler versions of indexed triangle meshes
// for lower levels of detail.
//
// MeshReduceBuildAdjacency finds which vertices share a position (copies of
// one corner that differ in texture coordinates or normals: weld groups) and
// which triangle lies across each triangle edge, once by raw vertex index and
// once by welded position. The reducers take it to tell borders and texture
// seams apart and to collapse all copies of a corner together.
//
// MeshReduceRun and MeshReduceRunCloth simplify by repeated edge collapse,
// cheapest first: each collapse moves one endpoint of an edge onto the other
// (an existing vertex: the vertex array never changes), drops the triangles
// on that edge and re-links everything that used the moved vertex. The cost
// is an area-weighted plane quadric error, with constraint planes along
// borders and seams, plus a texture-coordinate term; a collapse that would
// fold or flatten a triangle, or shrink the texture area around it below
// 60 %, costs four times as much. The result is a u16 index list over the
// unchanged vertices, in the input's triangle order and winding.
//
// Vertices: the first 12 bytes are the position (three f32). Indices are u16,
// three per triangle, each below the vertex count.
//
// The builder and the reducers keep process-wide scratch state: they run one
// at a time, on one thread (asserted). Broken preconditions are fatal.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct MeshReduceAdjacency {
    // Entry 3t + k: the triangle across edge k of triangle t (corners a, b, c:
    // edge 0 is a->b, 1 is b->c, 2 is c->a), i.e. the first triangle in index
    // order holding the opposite directed edge; -1 when none. By raw vertex
    // index, and by weld group.
    TArray<int32_t> adjacency;
    TArray<int32_t> sharedAdjacency;
    // One run per weld group of two or more vertices, in the order the
    // groups were made: the member count n, then the n vertex indices (the
    // latest member first, the group's first vertex last).
    TArray<uint16_t> sharedLists;
};

// Welds vertices whose positions lie within `tolerance` (> 0) of a group's
// first vertex, and fills *result. Returns 1 when a directed edge between
// weld groups occurs in more than one triangle (a non-manifold or
// inconsistently wound mesh), else 0.
//
// Groups are looked up in buckets of x + y + z over 10 x tolerance, and a
// group is filed one bucket below the vertex that made it while a vertex
// searches its own bucket and the two beside it: a vertex finds groups made
// in its own bucket and the two above, not in the one below.
int MeshReduceBuildAdjacency(uint32_t vertexSize, uint32_t vertexCount, const void* vertices,
                             uint32_t indexCount, const uint16_t* indices, float tolerance,
                             MeshReduceAdjacency* result);

// Collapses edges while the cheapest costs less than maxError and appends the
// remaining triangles' indices to *out. fvf is the vertex format (engine/gr/
// grfvf.h; with texture coordinates the first pair weighs in). The lockedCount
// vertices listed in `locked` never move. adjacency is what
// MeshReduceBuildAdjacency made of the same vertices and indices.
// borderWeight and seamWeight scale the constraint planes that hold borders
// and texture seams in place (the model code passes 100 and 100).
void MeshReduceRun(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                   const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                   const MeshReduceAdjacency& adjacency, float maxError, float borderWeight,
                   float seamWeight, TArray<uint16_t>* out);

// As MeshReduceRun, but makes (indexCount / 3 - targetTriangles) / 2
// collapses, cheapest first, in place of an error bound (each collapse takes
// one or two triangles per weld copy of its edge). The subtraction is
// unsigned: a target above the triangle count leaves no limit.
void MeshReduceRunCloth(uint32_t fvf, uint32_t vertexCount, const void* vertices,
                        uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount,
                        const uint16_t* locked, const MeshReduceAdjacency& adjacency,
                        uint32_t targetTriangles, float borderWeight, float seamWeight,
                        TArray<uint16_t>* out);
