// The game view's item helpers that other windows use.
#pragma once

#include <cstdint>

// The inventory of an agent (not 0): the player's own for the controlled
// character, else the agent's (a hero's); 0 when it has none.
uint32_t GmItemGetAgentInventory(uint32_t agentId);
