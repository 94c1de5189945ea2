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

// Start and stop every agent-view module (around a map).
void AvStartViews();
void AvStopViews();
// Whether an agent has a valid view.
bool AvValidate(uint32_t agentId);
// The agent's primary and secondary profession.
void AvGetCharValues(uint32_t agentId, uint32_t* primary, uint32_t* secondary);

// The views of item agents. Each call but Create does nothing when the agent
// has no item view.
void AvItemViewCreate(uint32_t agentId, uint32_t itemId);  // replaces an older view
void AvItemViewRefresh(uint32_t agentId);
void AvItemViewRelease(uint32_t agentId);
void AvItemViewSetAssignee(uint32_t agentId, uint32_t assignee);  // 0: none
void AvItemViewSetValue(uint32_t agentId, uint32_t value);
