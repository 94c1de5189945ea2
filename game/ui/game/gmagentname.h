// The profession and level line of an agent's name label, also used by the
// party search windows.
#pragma once

#include <cstdint>

#include "engine/text/text.h"

constexpr int32_t GM_AGENT_NO_LEVEL = -1;

// With a secondary profession (non-zero): text 826 {primary abbreviation,
// secondary abbreviation[, level]}; else with a primary one: text 825
// {abbreviation[, level]}; with neither: text 705 {level}, or text 1 without
// a level (GM_AGENT_NO_LEVEL). A profession that is not known (from the
// server) counts as none and is logged.
const CodedString* GmAgentFormatProfessions(uint32_t primary, uint32_t secondary, int32_t level);

// The profession line of an agent: its professions as the character
// client holds them and, with withLevel, its level when known (stand-in in
// gmagentprofstandin.cpp until the HUD's name label lands).
const CodedString* GmAgentGetProfessionText(uint32_t agentId, bool withLevel);
