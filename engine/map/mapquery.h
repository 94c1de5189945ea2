// The map facade's queries with work of their own: altitude over the
// terrain and walkable props, walking distance, walks and routes over the
// path maps, the surface under a point, line of sight with the terrain added
// on request, prop path maps opened and blocked, and the walkable-tile debug
// display, and picks of props and terrain along a segment. Each needs a
// current map (MapGetData); game thread only.
//
// A point's plane comes from server data: a plane that is not one of the
// map's path maps is answered as the ground (logged once).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/agent/agent.h"
#include "engine/gr/gr.h"

// Reference z of the sound layer's altitude queries (a disc of radius 1).
// Altitude of (x, y) on plane over the terrain (the disc of radius
// referenceZ) and, on a prop's path map, the prop's surface when it is
// higher; out-of-map points are logged and clamped one unit inside. normal
// (or null) gets the terrain's normal, (0, 0, -1) on a prop. False when
// nothing was found (altitude 0 without terrain).
bool MapQueryAltitude(float x, float y, uint32_t plane, float referenceZ, float* altitude, MathVec3* normal);
// MapQueryAltitude's altitude (0 when nothing was found).
float MapGetAltitude(float x, float y, uint32_t plane, float referenceZ);
// The terrain's altitude alone; no answer is fatal ("found").
float MapQueryGroundAltitude(float x, float y, float referenceZ);

// The walking distance between two points, never above limit + 1: the
// straight distance when straight is set or both lie within 1 unit on one
// plane, else the length of the route (limit + 1 without one). The same in
// either order.
float MapFindPath(const AgentPoint& from, const AgentPoint& to, float limit, bool straight);
// A walk along direction for its length (+0.5): mode 1 stops at the first
// wall, mode 0 slides along walls.
unsigned MapWalkDir(const AgentPoint& start, MathVec2 direction, uint32_t mode, AgentPoint* points,
                    unsigned maxPoints);

// Whether the point lies on its path map unmoved and inside no obstacle
// circle (false without a map or path maps, or on a plane that is none of
// them).
bool MapIsPointOnPath(const AgentPoint& point);
// The fraction of the move (seconds, for a velocity in units per second) at
// which a circle of radius moving from start first touches an obstacle
// circle of the path data inside bounds (world units): 0 when it overlaps
// one already, +infinity when it meets none or there is no map (*center
// then (+inf, +inf), *obstacleRadius 0). The obstacle's centre and radius go to *center and
// *obstacleRadius.
float MapQueryObstacle(const AgentPoint& start, MathVec2 move, float radius, const MathRect& bounds,
                       MathVec2* center, float* obstacleRadius);
// Whether the loaded map's path data holds no path maps (true without a map).
bool MapHasNoPathMaps();
// False when the loaded map's path data, rebuilt at load, differs from the
// checksum its chunk stored (true without a map or path data).
bool MapIsPathConsistent();

// The first hit of props and terrain along the unit direction from start
// within MAP_SEGMENT_REACH units: the props' collision layers (of the props
// drawn in the latest main pass), then the terrain nearer still. *point
// gets the hit and *plane the path map of the prop's layer (0 the ground,
// or a prop layer without a path map). No hit: false, (0, 0, 0) and 0.
constexpr float MAP_SEGMENT_REACH = 25000.0f;
bool MapIntersectSegment(const MathVec3& start, const MathVec3& direction, MathVec3* point, uint32_t* plane);
// The prop whose drawn models the ray from start along the unit direction
// meets first within *distance (tested only where it crosses the prop's
// bounding cylinder): true with *distance shortened to the hit and *index
// the prop; else false, *index 0.
bool MapPickProp(const MathVec3& start, const MathVec3& direction, float* distance, uint32_t* index);

// The footstep surface code under a point: on a prop's path map the prop
// model's flags (0x100: 28, 0x10: 40, 0x80: 12, else 0); on the ground the
// terrain's surface bits (0x3C) at its vertex, 4 when they are 0, 0 off the
// terrain.
uint32_t MapGetSurfaceType(const AgentPoint& point);
// (0, 0, -1) on a prop's path map, else the terrain's normal averaged over
// the disc of radius referenceZ there.
void MapGetSurfaceNormal(const AgentPoint& point, float referenceZ, MathVec3* normal);

// The world size of a map element: 0 a terrain chunk, 1 a terrain cell;
// another element is fatal ("element < MAP_ELEMENTS") and gives (0, 0).
constexpr uint32_t MAP_ELEMENTS = 2;
void MapGetElementSize(MathVec2* size, uint32_t element);

// Line of sight between two points: true when a solid (selected by the
// mask bits 0x4 and 0x8 of flags) or, with SIGHT_QUERY_TERRAIN (0x10), the
// terrain blocks it; *fraction gets the fraction of the nearest block.
// Equal points: false, *fraction untouched.
bool MapQuerySight(const float from[3], const float to[3], uint32_t flags, float* fraction, float radius);
// The state of the sight placement of a switchable prop (sight.h); nothing
// without a current map (these two come from server messages).
void MapSetSightState(int32_t id, int32_t value);
// Opens (clears the blocked flag of) or blocks the path map of a prop's
// layer; nothing when the map, the prop or its path map is missing.
void MapSetPathMapFlag(uint32_t propId, uint32_t layer, bool open);

// Shows the walkable tiles of the ground path map on the terrain, or hides
// them when shown.
void MapToggleWalkableDebug();
// The debug texture's texels (RGB 5-6-5, width x height, powers of two not
// below the tile counts) over the tile map (1: no walkable trapezoid):
// red 15 per uncovered tile when the sizes match, else the area-weighted
// share of the up to four tiles under each texel.
void MapWalkableTexels(const uint8_t* tiles, uint32_t columns, uint32_t rows, uint32_t width, uint32_t height,
                       uint16_t* texels);
