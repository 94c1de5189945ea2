// The character client stand-in's script for tests.
#pragma once

#include <cstdint>

struct CharStandInState {
    uint32_t level = 0;
    uint32_t campaign = 0;
};
CharStandInState* CharStandInGet();
