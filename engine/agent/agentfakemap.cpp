// The agent tests' fixture and their fake of the map facade's path queries.
#include <cmath>

#include "engine/agent/agentmap.h"
#include "engine/agent/agenttest.h"

namespace agenttest {

// Gives the agent tests a world they control: the query functions answer from g_pathMap and
// g_pointOnPath, and some of them count what they were asked. SetUp resets these globals, installs
// the query table and makes a fresh context whose agent definition uses Factory, which hands out
// Notify as the handler. Notify records a notification in g_delivered and then runs the test's
// hook. A test adjusts the globals after SetUp, drives the agents and reads the record; TearDown
// withdraws the table before the context is destroyed.
bool g_pointOnPath = true;
FakePathMap g_pathMap;
std::vector<AgentNotification> g_delivered;
std::function<void(const AgentNotification&)> g_onNotify;

namespace {

int s_object;

// Seconds until a circle moving from start touches one of the obstacles
// inside bounds (0 when it touches one already).
float QueryObstacle(const AgentPoint& start, MathVec2 velocity, float radius,
                    const MathRect& bounds, MathVec2* center, float* obstacleRadius) {
    ++g_pathMap.obstacleQueries;
    // Infinity stands for no hit; center and obstacleRadius start at their matching values and
    // change only together with best.
    float best = HUGE_VALF;
    *center = MathVec2{HUGE_VALF, HUGE_VALF};
    *obstacleRadius = 0.0f;
    for (const FakeObstacle& o : g_pathMap.obstacles) {
        if (o.center.x + o.radius < bounds.x0 || o.center.x - o.radius > bounds.x1 ||
            o.center.y + o.radius < bounds.y0 || o.center.y - o.radius > bounds.y1)
            continue;
        const double dx = (double)o.center.x - start.position.x;
        const double dy = (double)o.center.y - start.position.y;
        const double reach = (double)o.radius + radius;
        const double d2 = dx * dx + dy * dy;
        // A sweep: an obstacle the circle moves away from (or along) does
        // not stop it, even while they overlap.
        const double a = (double)velocity.x * velocity.x + (double)velocity.y * velocity.y;
        const double b = dx * velocity.x + dy * velocity.y;
        // A standing circle has a = 0, which would also be the divisor below.
        if (a == 0.0 || b <= 0.0)
            continue;
        double t = 0.0;
        if (d2 > reach * reach) {
            // |D - v t| = reach: v.v t^2 - 2 D.v t + (D.D - reach^2) = 0.
            const double disc = b * b - a * (d2 - reach * reach);
            // No real root: the circle passes the obstacle at more than reach.
            if (disc < 0.0)
                continue;
            // The smaller root is the first contact. From (0, 0) at (100, 0) with both radii 10
            // and the obstacle at (50, 0): b = 5000, disc = 4000000, so t = (5000 - 2000) / 10000
            // = 0.3.
            t = (b - std::sqrt(disc)) / a;
        }
        if ((float)t < best) {
            best = (float)t;
            *center = o.center;
            *obstacleRadius = o.radius;
        }
    }
    return best;
}

// Gives at most one way point, half of direction's length from start; a walkPlane of 0 means there
// is no walk.
unsigned WalkDir(const AgentPoint& start, MathVec2 direction, AgentPoint* points,
                 unsigned maxPoints) {
    if (!g_pathMap.walkPlane || !maxPoints)
        return 0;
    points[0] = AgentPoint{{start.position.x + direction.x * 0.5f,
                            start.position.y + direction.y * 0.5f},
                           g_pathMap.walkPlane, 0};
    return 1;
}

unsigned FindPathTo(const AgentPoint& start, const AgentPoint& goal, float radius,
                    AgentPoint* points, unsigned maxPoints) {
    (void)start;
    (void)radius;
    if (!g_pathMap.routes || !maxPoints)
        return 0;
    points[0] = goal;
    return 1;
}

bool IsPointOnPath(const AgentPoint& point) {
    (void)point;
    return g_pointOnPath;
}

// Counts the query and records the limit before answering, so that a query without a route shows
// up too. The limit is not applied here; IAgentPathDistance caps the answer.
float FindPath(const AgentPoint& from, const AgentPoint& to, float limit, bool straight) {
    ++g_pathMap.pathQueries;
    g_pathMap.pathLimits.push_back(limit);
    if (straight)
        ++g_pathMap.straightQueries;
    if (from.plane != to.plane)
        return HUGE_VALF;
    const float dx = to.position.x - from.position.x;
    const float dy = to.position.y - from.position.y;
    return std::sqrt(dx * dx + dy * dy);
}

void Notify(const AgentNotification* notification) {
    // Recorded before the hook runs, so that the hook finds the notification already in
    // g_delivered.
    g_delivered.push_back(*notification);
    if (g_onNotify)
        g_onNotify(*notification);
}

}  // namespace

void Factory(uint32_t agent, uint32_t userValue, uint32_t serverData, AgentNotifyFunc* func,
             void** object, float visibilityRadius[3], uint32_t visibilityDefMask[3]) {
    (void)agent;
    (void)userValue;
    (void)serverData;
    (void)visibilityRadius;
    (void)visibilityDefMask;
    *func = Notify;
    *object = &s_object;
}

void InstallFakePathMap() {
    // The entries are matched by position and must keep the field order of AgentMapQueries.
    static const AgentMapQueries s_queries = {QueryObstacle, IsPointOnPath, WalkDir, FindPathTo,
                                              FindPath};
    AgentSetMapQueries(&s_queries);
}

void AgentTest::SetUp() {
    g_pointOnPath = true;
    g_pathMap = FakePathMap{};
    InstallFakePathMap();
    g_delivered.clear();
    g_onNotify = nullptr;
    m_outer = PropContextGet();
    m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(m_context);
    m_agents = IAgentGetContext();
    const float rect[4] = {-10000.0f, -10000.0f, 10000.0f, 10000.0f};
    IAgentSetWorldDims(m_agents, rect);
    AgentRegisterDef(1, Factory);
}

void AgentTest::TearDown() {
    g_onNotify = nullptr;
    AgentSetMapQueries(nullptr);
    // The outer context is current again before the test's own is destroyed.
    PropContextSet(m_outer);
    PropContextDestroy(m_context);
}

// Describes an agent standing on plane 0; a test that sets timeStopMovement must also supply
// velocity and valid segment and target points.
AgentCreateParams AgentTest::Params(uint32_t agent, float x, float y) {
    AgentCreateParams params{};
    params.agent = agent;
    params.agentDef = 1;
    params.point = AgentPoint{{x, y}, 0, 0};
    params.facing = MathVec2{1.0f, 0.0f};
    params.facingMode = 1;
    params.maxSpeed = 200.0f;
    params.moveSpeed = 1.0f;
    params.boundingRadius = 10.0f;
    params.teamRadius = 5.0f;
    params.targetPoint = AgentInvalidPoint();
    params.segmentPoint = AgentInvalidPoint();
    return params;
}

// Creates both copies of the agent, delivers what that posted and empties the record, so that a
// test sees only what follows. Returns the predicted copy.
Agent* AgentTest::CreatePair(const AgentCreateParams& params) {
    IAgentCreate(m_agents, AGENT_WORLD_SYNC, params);
    Agent* agent = IAgentCreate(m_agents, AGENT_WORLD_ASYNC, params);
    IAgentNotifyDeliver(m_agents);
    g_delivered.clear();
    return agent;
}

void AgentTest::SetClocks(uint32_t time) {
    Queue(AGENT_WORLD_SYNC).SetTime(time);
    Queue(AGENT_WORLD_ASYNC).SetTime(time);
}

std::vector<uint32_t> AgentTest::Codes() {
    std::vector<uint32_t> codes;
    for (const AgentNotification& n : g_delivered)
        codes.push_back(n.code);
    return codes;
}

}  // namespace agenttest
