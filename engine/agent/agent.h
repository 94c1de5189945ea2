// The agents' services that the client shell uses.
#pragma once

#include <cstdint>

// Removes all agents of both worlds (advance: also the predicted world's
// pending steps).
void AgentClear(uint32_t advance);
