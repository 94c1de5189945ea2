// The agent simulation's entry points that the network client calls.
#pragma once

// The game connection the agent tracker sends its movement reports on, or
// null when there is none. The connection is opaque here (the engine never
// sees the network layer). Game thread.
void AgentSetTrackerSink(void* connection);

// The connection last given to AgentSetTrackerSink.
void* AgentGetTrackerSink();
