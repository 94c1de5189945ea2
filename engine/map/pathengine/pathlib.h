// The calls between the map and the path library loaded at run time
// (PathEngine.dll, built from dll/). Every object the library hands out
// starts with a pointer to its operation table; an operation is called
// through its slot with the object as first argument. Both sides are built
// by the same compiler, with the default calling convention.
#pragma once

#include <cstdint>

// A point on the mesh: its cell is -1 off the mesh.
struct PathLibPosition {
    int32_t x, y, cell;
};
static_assert(sizeof(PathLibPosition) == 12, "12-byte positions");

struct PathLibObject {
    void* const* ops;
};

// The map's error handler: slot 0 gets the error's kind and text.
enum : unsigned { PATHLIB_HANDLER_ERROR = 0, PATHLIB_HANDLER_OPS = 1 };
using PathLibErrorOp = int32_t (*)(PathLibObject* handler, const wchar_t* kind, const wchar_t* text,
                                   const void* attributes);

// Export ordinal 1: takes the handler, returns the root.
using PathLibEntry = PathLibObject* (*)(PathLibObject* handler);

// The root.
enum : unsigned { PATHLIB_ROOT_SHAPE = 8, PATHLIB_ROOT_LOAD = 9, PATHLIB_ROOT_RELEASE = 18, PATHLIB_ROOT_OPS = 19 };
// A convex agent shape of count (x, y) pairs.
using PathLibShapeOp = PathLibObject* (*)(PathLibObject* root, int32_t count, const int32_t* coords);
// A mesh from format ("tok"), its bytes, options (null); null when refused.
using PathLibLoadOp = PathLibObject* (*)(PathLibObject* root, const char* format, const char* data, uint32_t bytes,
                                         const void* options);
// Releases every mesh the root made.
using PathLibReleaseOp = void (*)(PathLibObject* root);

// A mesh.
enum : unsigned {
    PATHLIB_MESH_POSITION = 18,
    PATHLIB_MESH_HEIGHT = 30,
    PATHLIB_MESH_COLLISION = 44,
    PATHLIB_MESH_PATHFIND = 45,
    PATHLIB_MESH_FIRST_COLLISION = 63,
    PATHLIB_MESH_SHORTEST_PATH = 66,
    PATHLIB_MESH_SMOOTH_PATH = 70,
    PATHLIB_MESH_OPS = 71
};
// The position of (x, y) within range (cell -1 when off the mesh).
using PathLibPositionOp = void (*)(PathLibObject* mesh, PathLibPosition* out, int32_t x, int32_t y, int32_t range);
// Height of a position on the mesh, upward positive.
using PathLibHeightOp = float (*)(PathLibObject* mesh, const PathLibPosition* position);
// Prepares the mesh for a shape (collision, then path finding).
using PathLibPrepareOp = void (*)(PathLibObject* mesh, PathLibObject* shape, const void* options);
// The first mesh edge that the line from position to (x, y) meets, or null
// (then *cell gets the cell of (x, y)).
using PathLibFirstCollisionOp = PathLibObject* (*)(PathLibObject* mesh, PathLibObject* shape, const void* context,
                                                   const PathLibPosition* from, int32_t x, int32_t y, int32_t* cell);
// The shortest path between two positions, or null.
using PathLibShortestPathOp = PathLibObject* (*)(PathLibObject* mesh, PathLibObject* shape, const void* context,
                                                 const PathLibPosition* start, const PathLibPosition* goal);
// A smoothed copy of a path, or null.
using PathLibSmoothPathOp = PathLibObject* (*)(PathLibObject* mesh, PathLibObject* shape, PathLibObject* path,
                                               int32_t a, int32_t b, int32_t c, int32_t steps, float d, float e);

// A path: deleted through slot 0 (argument 1), its count and positions; the
// start is not among them.
enum : unsigned { PATHLIB_PATH_DELETE = 0, PATHLIB_PATH_COUNT = 2, PATHLIB_PATH_POSITIONS = 5, PATHLIB_PATH_OPS = 6 };
using PathLibDeleteOp = void (*)(PathLibObject* object, int32_t flags);
using PathLibCountOp = uint32_t (*)(PathLibObject* path);
using PathLibPositionsOp = const PathLibPosition* (*)(PathLibObject* path);

// An edge: deleted through slot 0 (argument 1), its two ends (x0, y0, x1, y1).
enum : unsigned { PATHLIB_EDGE_DELETE = 0, PATHLIB_EDGE_ENDS = 2, PATHLIB_EDGE_OPS = 3 };
using PathLibEndsOp = void (*)(PathLibObject* edge, int32_t ends[4]);

template <typename Op>
Op PathLibOp(PathLibObject* object, unsigned slot) {
    return reinterpret_cast<Op>(object->ops[slot]);
}
