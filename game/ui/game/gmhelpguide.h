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

// ---------------------------------------------------------------------------
// The dialog.

enum : uint32_t {
    HELP_GUIDE_CHILD_SEARCH_BUTTON = 0,
    HELP_GUIDE_CHILD_SEARCH_LINE = 1,
    HELP_GUIDE_CHILD_BOX = 2,
    HELP_GUIDE_CHILD_VIEW = 3,
    HELP_GUIDE_PAGE_CHILD_TOPICS = 0,  // the list of the fixed topics' group
    HELP_GUIDE_PAGE_CHILD_GROUPS = 1,  // the list of the other groups
    HELP_GUIDE_PAGE_CHILD_HEADING_TOPICS = 2,
    HELP_GUIDE_PAGE_CHILD_HEADING_GROUPS = 3,
    HELP_GUIDE_GROUP_CHILD_HEADER = 0,
    HELP_GUIDE_GROUP_CHILD_ENTRIES = 1,
    // Group message: out uint32_t 1 when the group has an available page.
    HELP_GUIDE_GROUP_MSG_HAS_PAGES = 70,
    // Group style: a collapsible header.
    HELP_GUIDE_GROUP_STYLE_HEADER = 0x1000,
    // The help site's search for an empty search line.
    HELP_GUIDE_URL_SEARCH_EMPTY = 20,
};

// Group types.
enum : uint32_t {
    HELP_GUIDE_GROUP_QUESTS = 0,
    HELP_GUIDE_GROUP_GUILDS = 1,
    HELP_GUIDE_GROUP_RECENT_MISSIONS = 2,
    HELP_GUIDE_GROUP_RECENT_SKILLS = 3,
    HELP_GUIDE_GROUP_CHARACTER = 4,
    HELP_GUIDE_GROUP_TOPICS = 5,
    HELP_GUIDE_ENTRY_GROUP_TYPES = 6,
};

// At most this many recent skills are listed.
constexpr uint32_t HELP_GUIDE_RECENT_SKILLS_LISTED = 10;

// The floating dialog "HelpGuide"; no create parameter.
int HelpGuideProc(const FrameMsgHdr* hdr, void* param, void* out);
// Its page inside the scroll view.
int HelpGuidePageProc(const FrameMsgHdr* hdr, void* param, void* out);
// A group of links; create parameter: const uint32_t* group type.
int HelpGuideGroupProc(const FrameMsgHdr* hdr, void* param, void* out);

// The type text of a mission entry: by the mission table's map type and
// where the mission was met; 3 (with a log line) for the pairs that have
// none.
uint32_t HelpGuideMissionTypeText(uint32_t mapType, uint32_t missionMap);
// Whether the open state of a group type (kept while the group class lives).
bool HelpGuideGroupTypeIsOpen(uint32_t groupType);
