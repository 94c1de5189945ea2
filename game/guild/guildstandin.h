// The guild client stand-in's script for tests.
#pragma once

#include <cstdint>

struct GuildStandInState {
    uint8_t id[16] = {};
    uint32_t level = 0;
    uint32_t ownIndex = 0;
    bool hallLocked = false;
    uint32_t resets = 0;  // GuildCliReset calls
};
GuildStandInState* GuildStandInGet();
void GuildStandInReset();
