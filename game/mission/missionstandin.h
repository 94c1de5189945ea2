// The mission client stand-in's script for tests.
#pragma once

#include <cstdint>

// The chapter masks that the stand-in reports (both 1 at start: the first
// chapter in PvE and PvP).
void MissionStandInSetChapterMasks(uint32_t pvm, uint32_t pvp);
