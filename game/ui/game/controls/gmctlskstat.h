// The skill statistic: one figure of a skill (a cost, the activation, the
// recharge and the like) as its number beside a small icon, explained by a
// tool tip that names the figure. Skill cards, the row view of skill lists
// and the skill tooltip place several side by side. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/text/text.h"

// The statistic types; the create record names one.
enum : uint32_t {
    GM_CTL_SKILL_STAT_UNKNOWN = 0,
    GM_CTL_SKILL_STAT_ADRENALINE = 1,
    GM_CTL_SKILL_STAT_FIXED_SACRIFICE = 2,
    GM_CTL_SKILL_STAT_ENERGY = 3,
    GM_CTL_SKILL_STAT_SACRIFICE = 4,
    GM_CTL_SKILL_STAT_ACTIVATION = 5,
    GM_CTL_SKILL_STAT_RECHARGE = 6,
    GM_CTL_SKILL_STAT_UPKEEP = 7,
    GM_CTL_SKILL_STAT_UNKNOWN_2 = 8,
    GM_CTL_SKILL_STAT_EXTRA_COST = 9,
    GM_CTL_SKILL_STAT_TYPES = 10,
};

// Create parameter (required).
struct GmCtlSkStatCreate {
    uint32_t skillId;
    uint32_t statType;  // below GM_CTL_SKILL_STAT_TYPES
};

enum : uint32_t {
    GM_CTL_SKILL_STAT_CHILD_ICON = 0,
    GM_CTL_SKILL_STAT_CHILD_VALUE = 1,
    GM_CTL_SKILL_STAT_ICON_FILE = 9131,  // 11 icons of 16 x 16 on a 128 x 32 sheet
    GM_CTL_SKILL_STAT_ICONS = 11,
};

int GmCtlSkStatProc(const FrameMsgHdr* hdr, void* param, void* out);

// The type's icon (a cell of the icon sheet) and the text id of its tool
// tip's label.
uint32_t GmCtlSkStatIcon(uint32_t statType);
uint32_t GmCtlSkStatLabel(uint32_t statType);
// The figure as the statistic shows it (a scratch coded string), from the
// skill's row, or from the row given (the activation always comes from the
// skill's own).
struct SkillData;
const CodedString* GmCtlSkStatValueText(uint32_t skillId, uint32_t statType);
const CodedString* GmCtlSkStatValueTextOfRow(const SkillData& row, uint32_t skillId, uint32_t statType);
// The sheet of icons while a statistic has been made (tests).
HFrameImageList IGmCtlSkStatIcons();
