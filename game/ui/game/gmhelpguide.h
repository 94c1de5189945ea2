// The help guide: a floating dialog of links to help pages about what the
// player is doing (quests, guilds, recent missions and skills, the own
// professions and skills, fixed topics) with a search line; and the
// recent missions and skills it lists, which live with the game-UI context.
// Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    HELP_GUIDE_RECENT_MISSIONS_MAX = 5,
    HELP_GUIDE_RECENT_SKILLS_MAX = 18,
    // Broadcast when the recent missions or skills changed (no parameter).
    HELP_GUIDE_MSG_MISSIONS_CHANGED = 0x10000194,
    HELP_GUIDE_MSG_SKILLS_CHANGED = 0x10000195,
    // Where a mission was met.
    HELP_GUIDE_MAP_OUTPOST = 0,
    HELP_GUIDE_MAP_EXPLORABLE = 1,
};

struct HelpGuideRecentMission {
    uint32_t missionId;
    uint32_t missionMap;  // HELP_GUIDE_MAP_
};

// With the game-UI context: the recent lists exist from create to destroy
// (a second create, or a reset or add without one, is fatal).
void HelpGuideContextCreate();
void HelpGuideContextDestroy();
void HelpGuideContextReset();
bool HelpGuideContextExists();

// A mission met in a map: it goes to the head of the recent missions (the
// list keeps the last 5). A mission id past the mission table, or a map
// kind other than 0 or 1, is dropped with a log line (the root passes map
// ids, of which some lie past the table).
void HelpGuideAddRecentMission(uint32_t missionId, uint32_t missionMap);
// A skill met lately (skill monitors, damage monitor): to the head of the
// recent skills (the last 18 kept). Skill 0 and ids past the skill table
// are dropped, the latter with a log line.
void HelpGuideAddRecentSkill(uint32_t skillId);

// The recent lists, most recent first.
uint32_t HelpGuideRecentMissionCount();
HelpGuideRecentMission HelpGuideRecentMissionGet(uint32_t index);
uint32_t HelpGuideRecentSkillCount();
uint32_t HelpGuideRecentSkillGet(uint32_t index);
