// The skill list: the control every window listing skills embeds. This
// header holds what its parts share: the entry an owner adds, the sort
// methods and view modes, and the grouping strategies that sort a skill
// into its group under each sort method. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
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

// ---------------------------------------------------------------------------
// The list control: skills sorted into collapsible groups by the sort
// method, in one of the three views, with the sort and view menus (and the
// sealed-deck menu on a sealed-deck map), the skill card of the selected
// skill, a line of description and dragging. The owner adds and removes
// the entries; sort method and view mode follow the shared preferences 17
// and 18, so that every open list follows one change. Created with no
// create parameter; style 0x1000 shows no selection and no card.

int GmCtlSkListProc(const FrameMsgHdr* hdr, void* param, void* out);

enum : uint32_t {
    GM_CTL_SKILL_LIST_MSG_CLEAR = 70,
    GM_CTL_SKILL_LIST_MSG_ADD = 71,             // param: const SkillListEntry*
    GM_CTL_SKILL_LIST_MSG_REMOVE = 72,          // param: skill id as a value (one copy)
    GM_CTL_SKILL_LIST_MSG_IS_EMPTY = 73,        // out: uint32_t
    GM_CTL_SKILL_LIST_MSG_GET_SELECTION = 74,   // out: SkillListEntry (zeros: none)
    GM_CTL_SKILL_LIST_MSG_COPY_COUNT = 75,      // param: skill id as a value; out: uint32_t
    GM_CTL_SKILL_LIST_MSG_SELECT_SKILL = 76,    // param: skill id as a value
    GM_CTL_SKILL_LIST_MSG_SET_AGENT = 77,       // param: agent as a value
    GM_CTL_SKILL_LIST_MSG_SET_FLAGS = 78,       // param: GM_CTL_SKILL_LIST_FLAG_* as a value
    GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE = 79,   // param: 0..4 (5: none) as a value
    GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION = 80, // param: coded text
};

// Which preference changes rebuild the list (message 78).
enum : uint32_t {
    GM_CTL_SKILL_LIST_FLAG_ATTRIBUTE_PREF = 0x1,  // flag preference 53
    GM_CTL_SKILL_LIST_FLAG_RARITY_PREF = 0x2,     // the rarity filter
};

// Notifications to the owner.
enum : uint32_t {
    GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE = 6,  // out: FrameSize, 56 x 56 unless changed
    GM_CTL_SKILL_LIST_NOTIFY_DRAG = 7,       // out: uint32_t, non-zero allows the drag
    GM_CTL_SKILL_LIST_NOTIFY_SELECTION = 8,  // param: const SkillListEntry* (zeros: cleared)
};

enum : uint32_t {
    GM_CTL_SKILL_LIST_CHILD_GROUPS = 0,  // a scroll view over the frame list of groups
    GM_CTL_SKILL_LIST_CHILD_DECK_MENU = 1,
    GM_CTL_SKILL_LIST_CHILD_SORT_MENU = 2,
    GM_CTL_SKILL_LIST_CHILD_VIEW_MENU = 3,
    GM_CTL_SKILL_LIST_CHILD_CARD = 4,
    GM_CTL_SKILL_LIST_CHILD_DESCRIPTION = 5,
};

enum : uint32_t {
    GM_CTL_SKILL_LIST_STYLE_NO_SELECTION = 0x1000,
    GM_CTL_SKILL_LIST_PREF_FLAG_ATTRIBUTES = 53,  // rebuild on attribute changes
    GM_CTL_SKILL_LIST_PREF_FLAG_SEALED_FIRST = 73,  // 73..77 the sealed-deck options
    GM_CTL_SKILL_LIST_PREF_VALUE_SEALED_SEED = 34,
    GM_CTL_SKILL_LIST_PREF_VALUE_SEALED_COUNT = 35,
};

// Broadcast when the player picks a sealed-deck option: the seed, the count,
// the five option flags and the chosen value.
constexpr uint32_t UI_MSG_SEALED_DECK_SETTINGS = 0x1000018F;
struct SkillListSealedDeckSettings {
    uint32_t seed;
    uint32_t count;
    uint32_t options[5];
    uint32_t chosen;
};
static_assert(sizeof(SkillListSealedDeckSettings) == 32);

// Sizes of the layout: the card's height, the space above it, the least
// height the groups keep beside it, the scroll step.
constexpr float GM_CTL_SKILL_LIST_CARD_HEIGHT = 145.0f;
constexpr float GM_CTL_SKILL_LIST_CARD_GAP = 3.0f;
constexpr float GM_CTL_SKILL_LIST_CARD_MIN_ROOM = 60.0f;

// What the list asks of the game: the shared preferences and the
// remembered open states of its groups. The program's binding is
// gmctlsklistworld.cpp (game_ui_game_sklist_world: the preference store and
// the skill-list context); a test program may answer it itself
// (testsupport's fakesklistworld).
struct SkillListWorld {
    uint32_t (*prefFlag)(uint32_t pref);                   // PrefGetFlag
    uint32_t (*prefValue)(uint32_t pref);                  // PrefGetValue
    void (*prefSetValue)(uint32_t pref, uint32_t value);   // PrefSetValue: stores and broadcasts
    uint32_t (*groupExpanded)(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey);
    void (*toggleExpanded)(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey);
};
const SkillListWorld* ISkillListWorld();

// The frame list of the groups (the page of child 0).
uint32_t GmCtlSkListGetGroupList(uint32_t listFrameId);
// Frame-list sort functions: groups by sort code then decoded name,
// entries by decoded name.
int SkillListCompareGroups(uint32_t itemA, uint32_t itemB);
int SkillListCompareEntries(uint32_t itemA, uint32_t itemB);
