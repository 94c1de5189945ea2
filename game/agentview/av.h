// The agent views' switches that the UI uses.
#pragma once

#include <cstdint>

// The hide-all counter of the agent views and their overlays.
void AvPushHidden();
void AvPopHidden();
// Shadow preference index (0: the agents' shadows) set to quality.
void AvSetShadowPref(uint32_t index, uint32_t quality);
// The agents' shadow quality (shadow preference 0).
uint32_t AvGetShadowPref();
