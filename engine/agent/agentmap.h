// What the agents ask of the map facade.
//
// The path queries (obstacles, the on-path test, walks, routes and path
// lengths) are the facade's, which lives above the agents' library: the
// client shell hands them over with AgentSetMapQueries once a map exists.
// Until then (and in programs without a map) the agents meet no obstacle,
// find no point on a path map, find no way point and measure the straight
// distance on one plane.
#pragma once

#include "engine/agent/agent.h"

struct AgentMapQueries {
    // Seconds until a circle of `radius` moving from `start` at `velocity`
    // (units per second) touches an obstacle inside `bounds` (world units),
    // +infinity when none, never negative; the obstacle's centre and radius
    // go to *center and *obstacleRadius.
    float (*queryObstacle)(const AgentPoint& start, MathVec2 velocity, float radius,
                           const MathRect& bounds, MathVec2* center, float* obstacleRadius);
    // Whether the point lies on a path map (its plane's).
    bool (*isPointOnPath)(const AgentPoint& point);
    // The way points of a straight walk from start along direction, at most
    // maxPoints of them; returns how many (maxPoints + 1 when there were
    // more).
    unsigned (*walkDir)(const AgentPoint& start, MathVec2 direction, AgentPoint* points,
                        unsigned maxPoints);
    // The way points of a route from start to goal within radius of start;
    // 0 when there is none.
    unsigned (*findPathTo)(const AgentPoint& start, const AgentPoint& goal, float radius,
                           AgentPoint* points, unsigned maxPoints);
    // The walking distance between two points, at most limit + 1 (also when
    // there is no route within the limit); the straight distance when
    // straight is set.
    float (*findPath)(const AgentPoint& from, const AgentPoint& to, float limit, bool straight);
};

// Sets the map queries of every context of the program (copied; null: the
// neutral answers above). A null slot answers neutrally too. Game thread,
// while no agent moves.
void AgentSetMapQueries(const AgentMapQueries* queries);
