// What the agents ask of the map facade.
//
// MapIsPointOnPath is called directly: until the facade has path maps
// engine/agent links a stand-in of it (agentmapstandin.cpp), and the agent
// tests link a fake. The other path queries (obstacles, walks, routes and
// path lengths) are the facade's, which lives above the agents' library: the
// client shell hands them over with AgentSetMapQueries once a map exists.
// Until then (and in programs without a map) the agents meet no obstacle,
// find no way point and measure the straight distance on one plane.
#pragma once

#include "engine/agent/agent.h"

// Whether the point lies on a path map (its plane's). Game thread.
bool MapIsPointOnPath(const AgentPoint& point);

struct AgentMapQueries {
    // Seconds until a circle of `radius` moving from `start` at `velocity`
    // (units per second) touches an obstacle inside `bounds` (world units),
    // +infinity when none, never negative; the obstacle's centre and radius
    // go to *center and *obstacleRadius.
    float (*queryObstacle)(const AgentPoint& start, MathVec2 velocity, float radius,
                           const MathRect& bounds, MathVec2* center, float* obstacleRadius);
    // The way points of a straight walk from start along direction, at most
    // maxPoints of them; returns how many (maxPoints + 1 when there were
    // more).
    unsigned (*walkDir)(const AgentPoint& start, MathVec2 direction, AgentPoint* points,
                        unsigned maxPoints);
    // The way points of a route from start to goal within radius of start;
    // 0 when there is none.
    unsigned (*findPathTo)(const AgentPoint& start, const AgentPoint& goal, float radius,
                           AgentPoint* points, unsigned maxPoints);
    // The walking distance between two points (+infinity when none).
    float (*findPath)(const AgentPoint& from, const AgentPoint& to);
};

// Sets the map queries of every context of the program (copied; null: the
// neutral answers above). A null slot answers neutrally too. Game thread,
// while no agent moves.
void AgentSetMapQueries(const AgentMapQueries* queries);
