// The agent-view stand-in's script for tests.
#pragma once

#include <cstdint>

// The one agent with a valid view (0: none) and its two professions.
void AvStandInSetAgent(uint32_t agentId, uint32_t primary, uint32_t secondary);
