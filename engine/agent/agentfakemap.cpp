// The agent tests' fixture and their fake of the map facade's path query.
#include "engine/agent/agentmap.h"
#include "engine/agent/agenttest.h"

namespace agenttest {

bool g_pointOnPath = true;
std::vector<AgentNotification> g_delivered;
std::function<void(const AgentNotification&)> g_onNotify;

namespace {

int s_object;

void Notify(const AgentNotification* notification) {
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

void AgentTest::SetUp() {
    g_pointOnPath = true;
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
    PropContextSet(m_outer);
    PropContextDestroy(m_context);
}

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

bool MapIsPointOnPath(const AgentPoint& point) {
    (void)point;
    return agenttest::g_pointOnPath;
}
