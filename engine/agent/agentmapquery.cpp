// The map's path queries as the agents ask them: through the table the
// client shell sets (the map facade's), or the neutral answers of a world
// without path maps.
#include <cmath>

#include "engine/agent/agent_int.h"
#include "engine/agent/agentmap.h"

namespace {

// Passes the agents' path questions to the map through one table shared by the whole program.
// AgentSetMapQueries replaces the table, and each query function tests its own slot before calling
// it, so a partly filled table works. Obstacle times and path distances are also checked or capped
// here, so callers get usable numbers whatever the provider returns.
AgentMapQueries s_queries;

float StraightDistance(const AgentPoint& a, const AgentPoint& b) {
    const float dx = b.position.x - a.position.x;
    const float dy = b.position.y - a.position.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void AgentSetMapQueries(const AgentMapQueries* queries) {
    s_queries = queries ? *queries : AgentMapQueries{};
}

float IAgentQueryObstacle(const AgentPoint& start, MathVec2 velocity, float radius,
                          const MathRect& bounds, MathVec2* center, float* obstacleRadius) {
    if (!s_queries.queryObstacle) {
        *center = MathVec2{HUGE_VALF, HUGE_VALF};
        *obstacleRadius = 0.0f;
        return HUGE_VALF;
    }
    const float seconds = s_queries.queryObstacle(start, velocity, radius, bounds, center, obstacleRadius);
    // The obstacles come from map data: an answer that is no time counts as
    // no obstacle.
    if (!(seconds >= 0.0f)) {
        *center = MathVec2{HUGE_VALF, HUGE_VALF};
        *obstacleRadius = 0.0f;
        // The negated comparison sends NaN here as well as negative times.
        return HUGE_VALF;
    }
    return seconds;
}

bool IAgentIsPointOnPath(const AgentPoint& point) {
    return s_queries.isPointOnPath && s_queries.isPointOnPath(point);
}

unsigned IAgentWalkDir(const AgentPoint& start, MathVec2 direction, AgentPoint* points,
                       unsigned maxPoints) {
    return s_queries.walkDir ? s_queries.walkDir(start, direction, points, maxPoints) : 0;
}

unsigned IAgentFindPathTo(const AgentPoint& start, const AgentPoint& goal, float radius,
                          AgentPoint* points, unsigned maxPoints) {
    return s_queries.findPathTo ? s_queries.findPathTo(start, goal, radius, points, maxPoints) : 0;
}

float IAgentPathDistance(const AgentPoint& from, const AgentPoint& to, float limit, bool straight) {
    const float beyond = limit + 1.0f;
    const float dx = to.position.x - from.position.x;
    const float dy = to.position.y - from.position.y;
    const float distanceSq = dx * dx + dy * dy;
    float distance;
    // Points of one plane at most one unit apart are measured directly, without a path search.
    if (straight || (from.plane == to.plane && distanceSq <= 1.0f)) {
        distance = StraightDistance(from, to);
    } else if (!(std::sqrt(distanceSq) <= limit)) {
        // No route is shorter than the straight line, so the search is spared: with limit 100,
        // points 150 apart give 101.
        return beyond;
    } else if (s_queries.findPath) {
        distance = s_queries.findPath(from, to, limit, false);
    } else {
        distance = from.plane == to.plane ? StraightDistance(from, to) : HUGE_VALF;
    }
    // Infinity and NaN fail the comparison and become limit + 1; a distance of 100.5 under limit
    // 100 is returned as it is.
    return distance < beyond ? distance : beyond;
}
