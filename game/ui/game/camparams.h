// The state that every camera controller steers: current and wanted yaw,
// pitch, distance and height of the eye around a look-at point, their limits,
// the auto-pitch curve, behaviour flags, idle timers and the smoothers of the
// eye, the reverse eye and the look-at point. Main thread only.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"

// Behaviour flags of CamParams::flags.
enum : uint32_t {
    CAM_FLAG_FREE_LOOK = 1u << 0,
    CAM_FLAG_INVERT_Y = 1u << 1,
    CAM_FLAG_NO_SIGHT = 1u << 2,
    CAM_FLAG_GROUND_100 = 1u << 3,
    CAM_FLAG_NO_TERRAIN = 1u << 4,
    CAM_FLAG_PERSIST = 1u << 5,
};

// A point that moves toward its goal; an infinite component: not placed yet.
struct CamSmoothPoint {
    MathVec3 current, goal;
};
struct CamSmoothValue {
    float current, goal;
};

struct CamParams {
    uint32_t pitchMode;  // 0: the pitch goal follows the distance goal; 1: manual
    float curvePitchFar, curvePitchNear, curveFar, curveNear;
    float yaw, pitch, distance, height;  // height: added to the target's z (negative is up)
    uint32_t flags;
    float persistYaw, persistPitch, persistDistance;
    float rate;
    float sinceWalk, sinceRotate, sinceClick, sinceAction, sinceReset, sinceZoom;
    float yawGoal, pitchGoal, distanceGoal, distanceMax, distanceMin, heightGoal;
    CamSmoothPoint eye, reverseEye, lookAt;
    CamSmoothValue fov;
};

// The world as the camera sees it; the defaults ask the current map. A test
// puts its own in place with CamSetWorld (nullptr restores the map).
struct CamWorld {
    // The ground height at (x, y).
    float (*altitude)(float x, float y);
    // True when a sight solid lies between from and to; *fraction along it.
    bool (*sight)(const MathVec3& from, const MathVec3& to, float* fraction);
    // The eye raised out of the terrain (radius 50 around it).
    MathVec3 (*liftEye)(const MathVec3& eye);
    // The terrain's samples along the line from start to end, in order from
    // start, into *samples (count written, at most capacity); null: none.
    uint32_t (*terrainLine)(const MathVec3& start, const MathVec3& end, MathVec3* samples, uint32_t capacity);
};
void CamSetWorld(const CamWorld* world);

// Every field at its starting value, then CamParamsReset.
void CamParamsInit(CamParams* params, float defaultFov);
// Clears free look, forgets yaw and the placed points, rate 6, field of view
// back to the default; the other fields keep their values.
void CamParamsReset(CamParams* params, float defaultFov);

// The auto-pitch curve: the pitch for a distance.
float CamPitchForDistance(const CamParams& params, float distance);

// angle brought into [-pi, pi].
float CamWrapAngle(float angle);
// from + (to - from) x clamp(rate dt, 0, 1); the angle form turns the shorter way.
float CamLerp(float from, float to, float rate, float dt);
float CamLerpAngle(float from, float to, float rate, float dt);

void CamRotateYaw(CamParams* params, float delta, bool immediate);
void CamRotatePitch(CamParams* params, float delta, bool immediate);
void CamZoom(CamParams* params, float delta, bool immediate);
void CamYawFromDirection(CamParams* params, const MathVec2& dir);
void CamUnwrapYaw(CamParams* params);

// Mouse drag (flags bit 2 rotates, bit 1 zooms) and wheel clicks.
void CamOnMouse(CamParams* params, uint32_t flags, float dx, float dy, float sensitivity);
void CamOnWheel(CamParams* params, float clicks);

// Moves the point toward goal; snap: a goal 500 or more from the last one is
// taken at once. maxSpeed in units per second (infinite: no limit).
void CamSmoothPointUpdate(CamSmoothPoint* point, const MathVec3& goal, float dt, float maxSpeed, float rate,
                          bool snap);
// As CamSmoothPointUpdate (snapping at 500), but the point moves about centre
// in radius, yaw and elevation (the yaw the shorter way).
void CamSmoothOrbitUpdate(CamSmoothPoint* point, float dt, const MathVec3& goal, const MathVec3& centre);
void CamSmoothValueUpdate(CamSmoothValue* value, float dt, float goal);

// The sphere (centre, radius) swept along the unit vector dir for at most
// maxDistance against the triangle a, b, c: true with *distance at the first
// contact. A sphere that starts closer than its radius to the triangle's
// plane, or that does not move toward it, is no hit.
bool CamSphereSweepTriangle(const MathVec3& centre, float radius, const MathVec3& dir, float maxDistance,
                            const MathVec3& a, const MathVec3& b, const MathVec3& c, float* distance);

// The least slope (h / r, negative is up) at or below s such that the line
// from T to an eye at distance d passes above the terrain samples, which run
// outward from T; each sample is raised by a clearance that grows from 0 at T
// to 40 at distance d.
float CamTerrainSlope(const MathVec3* samples, uint32_t count, float s, float d, const MathVec3& lookAt);
// The pitch along dir that keeps the eye above the terrain behind it: pitch
// itself when dir is zero, the terrain rule is off, or nothing is in the way.
float CamTerrainPitch(const CamParams& params, const MathVec2& dir, float pitch, float d, const MathVec3& lookAt);

// A terrain height grid for CamLiftEye: vertex (i, j) stands at
// (x0 + 96 i, y1 - 96 j) (rows counted from y1 downward) with height
// height(context, i, j), for i < vertexCountX, j < vertexCountY.
struct CamHeightGrid {
    float x0, y0, x1, y1;  // the map rectangle
    uint32_t vertexCountX, vertexCountY;
    float (*height)(const void* context, uint32_t i, uint32_t j);
    const void* context;
};
// The eye raised until a sphere of the radius around it clears the terrain
// (each cell two triangles); an eye on or outside the map's border, or with
// no cell around it, is returned unchanged.
MathVec3 CamLiftEye(const MathVec3& eye, float radius, const CamHeightGrid& grid);

// One frame: goals to current values, the eye placed around target + height
// and kept out of the ground and the sight solids, the result smoothed.
void CamParamsUpdate(CamParams* params, float dt, float rate, const MathVec3& target, const MathVec2& dir,
                     float fov);
