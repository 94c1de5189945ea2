// The agents' services that the client shell and the network client use.
#pragma once

#include <cstdint>

// Removes all agents of both worlds (advance: also the predicted world's
// pending steps).
void AgentClear(uint32_t advance);

// The game connection the agent tracker sends its movement reports on, or
// null when there is none. The connection is opaque here (the engine never
// sees the network layer). Game thread.
void AgentSetTrackerSink(void* connection);

// The connection last given to AgentSetTrackerSink.
void* AgentGetTrackerSink();

// The world rectangle {x0, y0, x1, y1} (grown by 1024 on every side for the
// agents' cell maps).
void AgentSetWorldRect(const float rect[4]);
