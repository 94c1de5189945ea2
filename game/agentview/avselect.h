// The selection of the agent views: the manually selected agent, the
// automatic target (by facing or by nearness), the highlighted agent, their
// marks on the views, the target pair told to the game server, the UI
// message of every change and the ring overlays; and the current map's kind
// and mission row. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"
#include "engine/map/mapoverlay.h"

// The UI message of a target change: six words (target, changed, automatic
// target, changed, manual target, changed).
constexpr uint32_t AV_MSG_TARGET_CHANGED = 0x10000020;
// The collect masks of the automatic target's searches.
constexpr uint32_t AV_SELECT_FACING_KIND = 0x1F808;
constexpr uint32_t AV_SELECT_NEAREST_KIND = 0x301FE80;
// The ring art kinds: dashed, double, plain.
constexpr uint32_t SELECT_ART = 3;

void AvSelectUpdateAuto();
// The single place where the two targets change.
void AvSelectSet(uint32_t manualAgentId, uint32_t autoAgentId);
void AvSelectSetHighlight(uint32_t agentId);
// The automatic target's stickiness (seconds).
float AvSelectGetStickiness();
void AvSelectSetStickiness(float seconds);
// The facing search alone (0 when nothing scores), and one agent's score
// from the origin along the forward direction (unit length).
uint32_t AvSelectFacingSearch();
float AvSelectFacingScore(const MathVec2& agent, const MathVec2& origin, const MathVec2& forward);
// The nearest search alone.
uint32_t AvSelectNearestSearch();

// The current map: its kind (0 outpost, 1 game map, 2 none) and its mission
// row's flags and type (0 without a row).
uint32_t AvMapGetKind();
uint32_t AvMapGetMissionFlags();
uint32_t AvMapGetMissionType();
