// The constant tables of the chunk geometry that every chunk shares: the
// quadtree of boxes (0-340 the real boxes, 341-1364 the one-cell boxes), its
// Hilbert traversal, the binary tree of triangles (0-4093) with their
// vertices, base neighbours and orientations, and the coarse-to-fine vertex
// order of the 33 x 33 chunk vertices. Built once at program start, before
// any terrain exists, and read-only afterwards (any thread may read them).
#pragma once

#include <cstdint>

constexpr uint32_t TRN_BOXES = 341;         // boxes of size 2 and more
constexpr uint32_t TRN_BOXES_ALL = 1365;    // with the one-cell boxes
constexpr uint32_t TRN_TRIANGLES = 4094;    // levels 0-10
constexpr uint32_t TRN_VERTICES = 1089;     // 33 x 33
constexpr uint32_t TRN_GRID = 33;
constexpr uint32_t TRN_NO_BOX = 0;          // Hilbert successor of a last sibling

// Sides of a box, in the order of the chunk directions: column 0 (left),
// column max (right), row 0 (top), row max (bottom).
enum : uint32_t { TRN_SIDE_COL0, TRN_SIDE_COLMAX, TRN_SIDE_ROW0, TRN_SIDE_ROWMAX, TRN_SIDES };

struct TrnPoint {
    uint32_t x, y;  // column, row
};

struct TerrainTables {
    // Boxes.
    uint32_t boxSize[TRN_BOXES_ALL];
    TrnPoint boxOrigin[TRN_BOXES_ALL];
    // The box of the same size across each side; when boxOutside is 1 it is
    // the box of that number in the adjacent chunk.
    uint32_t boxNeighbour[TRN_SIDES][TRN_BOXES_ALL];
    uint32_t boxOutside[TRN_SIDES][TRN_BOXES_ALL];
    // Bit s set when side s lies on the chunk border.
    uint32_t boxSideMask[TRN_BOXES_ALL];
    // 4 x the Morton index of the origin (columns at even bits).
    uint32_t boxBitOffset[TRN_BOXES_ALL];
    // The child position (0-3) that the Hilbert traversal visits first, and
    // the sibling visited after a box (TRN_NO_BOX after the last one).
    uint8_t hilbertFirst[TRN_BOXES];
    uint32_t hilbertNext[TRN_BOXES_ALL];

    // Triangles: (apex, first end, second end) as vertex numbers.
    uint32_t triVertex[TRN_TRIANGLES][3];
    // The triangle sharing the hypotenuse (in the adjacent chunk's numbering
    // when the hypotenuse lies on the border).
    uint32_t triBase[TRN_TRIANGLES];
    uint8_t triBorder[TRN_TRIANGLES];
    uint8_t triOrient[TRN_TRIANGLES];
    uint32_t triSquareSize[TRN_TRIANGLES];
    TrnPoint triSquareOrigin[TRN_TRIANGLES];
    // The two triangles that tile each box.
    uint32_t boxPair[TRN_BOXES][2];

    // The vertex order and its inverse (entry row x 33 + column).
    TrnPoint vertexPos[TRN_VERTICES];
    uint32_t vertexGrid[TRN_VERTICES];
};

// The tables; valid after TerrainTablesBuild.
extern const TerrainTables& g_trnTables;

// Builds the triangle tables (with the vertex order), then the box tables,
// then the Hilbert tables. Idempotent.
void TerrainTablesBuild();

// Orientation codes: direction from the apex to the first end; to the
// second end. 0-3 have the legs along the axes, 4-7 the hypotenuse.
constexpr int TRN_ORIENT_DIRS[8][2][2] = {
    {{1, 0}, {0, 1}},   {{-1, 0}, {0, -1}}, {{0, -1}, {1, 0}},  {{0, 1}, {-1, 0}},
    {{-1, 1}, {-1, -1}}, {{-1, -1}, {1, -1}}, {{1, -1}, {1, 1}}, {{1, 1}, {-1, 1}},
};
