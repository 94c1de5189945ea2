// The bridge to the path library loaded at run time (PathEngine.dll from the
// program's folder only, pathlib.h). A map that carries a path mesh answers
// altitude, walk and route queries through it when the library is there;
// without the library the bridge holds no mesh and the map answers from its
// own path maps. Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/map/path/pathapi.h"

struct PathEngineBridge;

// Loads the library (an empty bridge without it).
PathEngineBridge* PathEngineCreate();
// A bridge with the chunk's mesh: null when the library refuses the mesh;
// 0 bytes, or no library, give a bridge without a mesh.
PathEngineBridge* PathEngineLoad(unsigned bytes, const void* data);
void PathEngineDestroy(PathEngineBridge* object);

// Whether the map asks the library (a mesh is held).
bool PathEngineHasMesh(const PathEngineBridge* object);
// The mesh's altitude at (x, y) (z downward); false and 0 off the mesh.
bool PathEngineQueryAltitude(PathEngineBridge* object, float x, float y, float* altitude);
// A route from start to goal without the start (smooth: the library's
// smoothed path); at most maxPoints written as (x, y, plane 0).
void PathEngineQueryRoute(PathEngineBridge* object, const PathPoint& start, const PathPoint& goal, bool smooth,
                          uint32_t maxPoints, uint32_t* count, PathPoint* points);
// A walk from start along direction (its length the distance): at a wall
// singleStep stops, else the walk slides along it once.
void PathEngineWalkDir(PathEngineBridge* object, const PathPoint& start, float dx, float dy, bool singleStep,
                       uint32_t maxPoints, uint32_t* count, PathPoint* points);

// The library's file name in the program's folder; tests point it at a
// missing file to see the map without it. Null restores "PathEngine.dll".
void PathEngineSetLibraryName(const wchar_t* fileName);
