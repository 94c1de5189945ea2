// The bloated cloth record: the layout that the expansion writes
// (mdlcloth.cpp) and that combining and the instances read. One reader
// finds every array of a record so that the readers cannot disagree on it.
//
// Record (46-byte header, then the arrays in order): 0 group count, 4
// transform count, 8 material, 12 flags (MDL_CLOTH_FLAG_), 13 mass (f32),
// 17 rigidness, 18 bend flag, 19 texture coordinate sets, 20 vertex count
// (u16), 22 index count, 26 lock count, 30 collision shape count, 34 soft
// lock count (u16), 36 and 38 constraint counts of levels 0 and 1 (u16), 40
// level 1 vertex count (u16), 42 level 1 index count. Then: the group
// counts (u32 each), the transforms (u32), the vertex groups (u32: one per
// vertex with MDL_CLOTH_FLAG_VERTEX_GROUPS, else one per locked vertex), the
// vertices (position and per set u, v: f32), the indices (u16), the
// collision shapes (36 bytes: bone, kind, centre, axis, radius), the soft
// locks (f32), the constraints of level 0 (vertex pairs of u16, then
// lengths f32), those of level 1, the level 1 indices (u16), and per
// transition vertex three weights (f32) and then, after all weights, three
// level 1 vertices (u16). The last four exist only with two levels.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t MDL_CLOTH_HEADER_BYTES = 46;
constexpr uint32_t MDL_CLOTH_SHAPE_BYTES = 36;

enum : uint32_t {
    MDL_CLOTH_FLAG_DOUBLE_SIDED = 0x01,
    MDL_CLOTH_FLAG_ONE_LEVEL = 0x02,     // no reduced level: no level 1 arrays
    MDL_CLOTH_FLAG_VERTEX_GROUPS = 0x40, // every vertex has a group
};

// Why a record cannot be read.
enum MdlClothFault : uint32_t {
    MDL_CLOTH_OK = 0,
    MDL_CLOTH_CUT_SHORT,        // the header or the arrays it counts go past the bytes
    MDL_CLOTH_LOCKS,            // more locked vertices than vertices
    MDL_CLOTH_LEVEL1_VERTICES,  // two levels, level 1 with more vertices than level 0
};

// A record's header words and where its arrays start (byte offsets from the
// start of the record; each array's length follows from the counts).
struct MdlClothLayout {
    uint32_t size;  // bytes of the whole record
    uint32_t groups, transforms, material, flags, rigidness, texSets;
    float mass;
    uint32_t vertexCount, indexCount, lockCount, shapes, softLocks;
    uint32_t constraints0, constraints1, lod1Vertices, lod1Indices;
    uint32_t groupEntries;  // vertex group words
    uint32_t transitions;   // level 0 vertices beyond level 1; 0 with one level
    uint32_t groupCounts, transformList, vertexGroups, vertices, indices, shapeList, softLockList;
    uint32_t pairs0, rest0, pairs1, rest1, lod1IndexList, weights, rebuild;

    bool TwoLevels() const { return !(flags & MDL_CLOTH_FLAG_ONE_LEVEL); }
    uint32_t FloatsPerVertex() const { return 3 + 2 * texSets; }
};

// Reads the header of the record at record, of which avail bytes may be
// read, and checks that its counts add up and that the arrays they count
// fit in avail. The counts are file data: sizes are summed in 64 bits.
// *out is filled on MDL_CLOTH_OK only.
MdlClothFault MdlClothReadLayout(const uint8_t* record, size_t avail, MdlClothLayout* out);
