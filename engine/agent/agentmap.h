// What the agents ask of the map facade. The facade (engine/map) answers
// these once it has path maps; until then engine/agent links a stand-in
// (agentmapstandin.cpp), and the agent tests link a fake.
#pragma once

#include "engine/agent/agent.h"

// Whether the point lies on a path map (its plane's). Game thread.
bool MapIsPointOnPath(const AgentPoint& point);
