// The skill list: the control every window listing skills embeds. This
// header holds what its parts share: the entry an owner adds, the sort
// methods and view modes, and the grouping strategies that sort a skill
// into its group under each sort method. Game thread only.
#pragma once

#include <cstdint>

#include "engine/text/text.h"

// The unit an owner adds and the list hands back.
struct SkillListEntry {
    uint32_t skillId;  // a skill row, never 0
    uint32_t flags;    // SKILL_LIST_ENTRY_FLAG_*
};

enum : uint32_t {
    SKILL_LIST_ENTRY_FLAG_DESATURATED = 0x1,
    SKILL_LIST_ENTRY_FLAG_TAG_A = 0x2,  // status text 903 in row view (with bit 0)
    SKILL_LIST_ENTRY_FLAG_TAG_B = 0x4,  // status text 904
};

// Sort methods (value preference 17) and view modes (value preference 18).
enum : uint32_t {
    SKILL_LIST_SORT_BY_ATTRIBUTE = 0,
    SKILL_LIST_SORT_BY_CHAPTER = 1,
    SKILL_LIST_SORT_BY_COST = 2,
    SKILL_LIST_SORT_BY_ELITE = 3,
    SKILL_LIST_SORT_BY_PROFESSION = 4,
    SKILL_LIST_SORT_BY_RECHARGE = 5,
    SKILL_LIST_SORT_BY_TYPE = 6,
    SKILL_LIST_SORT_BY_ACTIVATION = 7,
    SKILL_LIST_VIEW_LARGE_ICONS = 0,
    SKILL_LIST_VIEW_SMALL_ICONS = 1,
    SKILL_LIST_VIEW_ROWS = 2,
    SKILL_LIST_VIEW_MODES = 3,
};

// Group keys of sort method 0 beyond the attributes 0..50.
enum : uint32_t {
    SKILL_LIST_GROUP_KEY_NEITHER = 51,      // neither attribute nor title
    SKILL_LIST_GROUP_KEY_TITLE_FIRST = 52,  // 52 + title
    SKILL_LIST_COST_KEY_ADRENALINE = 0x10000,
    SKILL_LIST_COST_KEY_ENERGY = 0x20000,
    CHAPTER_GROUPING_CHAPTER_TERM = 6,
};

// A grouping strategy: the group of a skill for the list's agent (0: none).
// Each out may be null.
using SkillListGroupingStrategy = void (*)(uint32_t skillId, uint32_t agent, uint32_t* groupKey,
                                           uint32_t* sortCode, const CodedString** groupName);
void SkillListGroupByAttribute(uint32_t skillId, uint32_t agent, uint32_t* groupKey, uint32_t* sortCode,
                               const CodedString** groupName);
void SkillListGroupByChapter(uint32_t skillId, uint32_t agent, uint32_t* groupKey, uint32_t* sortCode,
                             const CodedString** groupName);
void SkillListGroupByCost(uint32_t skillId, uint32_t agent, uint32_t* groupKey, uint32_t* sortCode,
                          const CodedString** groupName);
void SkillListGroupByElite(uint32_t skillId, uint32_t agent, uint32_t* groupKey, uint32_t* sortCode,
                           const CodedString** groupName);
void SkillListGroupByProfession(uint32_t skillId, uint32_t agent, uint32_t* groupKey, uint32_t* sortCode,
                                const CodedString** groupName);
void SkillListGroupByRecharge(uint32_t skillId, uint32_t agent, uint32_t* groupKey, uint32_t* sortCode,
                              const CodedString** groupName);
void SkillListGroupByType(uint32_t skillId, uint32_t agent, uint32_t* groupKey, uint32_t* sortCode,
                          const CodedString** groupName);
void SkillListGroupByActivation(uint32_t skillId, uint32_t agent, uint32_t* groupKey, uint32_t* sortCode,
                                const CodedString** groupName);
// The strategy of a sort method (fatal for any other value).
SkillListGroupingStrategy SkillListGetGroupingStrategy(uint32_t sortMethod);

// The type key of sort method 6 from a row's type, profession, combo state,
// flags and weapon compatibility: ((high * 4096 + detail) * 256 + type) *
// 256 + low, 32-bit.
uint32_t SkillListTypeKey(uint32_t type, uint32_t profession, uint32_t combo, uint32_t flags,
                          uint32_t weaponCompat);
