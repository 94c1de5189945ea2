// The agent tests' fixture: a property context of their own with a world of
// 20000 units square around the origin, definition kind 1 registered with a
// factory whose notification function records every notification, and the
// map facade's path queries answered by a fake.
#pragma once

#include <functional>
#include <vector>

#include "base/os/osclock.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent_int.h"
#include "testsupport/vh_test.h"

namespace agenttest {

// What the fake's on-path query answers (true at start of each test).
extern bool g_pointOnPath;

// The fake path map the agents' map queries answer from (reset for each
// test): round obstacles, routes that are straight lines (or none), walks
// that find no way point unless told to, and the lengths of straight lines
// on one plane.
struct FakeObstacle {
    MathVec2 center;
    float radius;
};
struct FakePathMap {
    std::vector<FakeObstacle> obstacles;
    bool routes = true;          // MapFindPathTo finds the straight route
    uint32_t walkPlane = 0;      // non-zero: every walk passes a way point on it
    unsigned obstacleQueries = 0;
    unsigned pathQueries = 0;    // MapFindPath calls that reached the map
    std::vector<float> pathLimits;  // the limit of each of them
    unsigned straightQueries = 0;   // those of them with straight set
};
extern FakePathMap g_pathMap;
// Sets the fake map's queries as the agents' (the fixture does).
void InstallFakePathMap();
// Every notification delivered, in order.
extern std::vector<AgentNotification> g_delivered;
// Runs on every delivered notification, after it is recorded.
extern std::function<void(const AgentNotification&)> g_onNotify;

void Factory(uint32_t agent, uint32_t userValue, uint32_t serverData, AgentNotifyFunc* func,
             void** object, float visibilityRadius[3], uint32_t visibilityDefMask[3]);

class AgentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Standing creation values for an agent at (x, y) of kind 1: maximum
    // speed 200, move speed 1, facing (1, 0) with mode 1, radius 10.
    static AgentCreateParams Params(uint32_t agent, float x, float y);
    // Creates both copies, delivers the created notification and forgets it;
    // returns the predicted copy.
    Agent* CreatePair(const AgentCreateParams& params);
    // Sets both world clocks.
    void SetClocks(uint32_t time);
    AgentTimerQueue& Queue(uint32_t world) { return m_agents->world[world].timerQueue; }
    Agent* Find(uint32_t world, uint32_t agent) { return IAgentFind(m_agents, world, agent); }
    // The codes delivered so far.
    static std::vector<uint32_t> Codes();

    PropContext* m_outer = nullptr;
    PropContext* m_context = nullptr;
    AgentContext* m_agents = nullptr;
};

}  // namespace agenttest
