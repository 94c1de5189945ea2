// The groups of the quest list: which group a row belongs to, how groups and
// rows sort, and the program-wide table of group open states, which keeps a
// group collapsed by the player collapsed in every later quest list.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// The identification of one row of the quest log.
enum : uint32_t {
    QUEST_TYPE_CHALLENGE = 0,  // a quest of the character's quest list
    QUEST_TYPE_MISSION = 1,    // the current mission's objectives
    QUEST_TYPE_NONE = 2,       // nothing
};
struct QuestTag {
    uint32_t questType;
    uint32_t challengeCode;  // the quest id for QUEST_TYPE_CHALLENGE, else (uint32_t)-1
};
inline bool operator==(const QuestTag& a, const QuestTag& b) {
    return a.questType == b.questType && a.challengeCode == b.challengeCode;
}
inline bool operator!=(const QuestTag& a, const QuestTag& b) {
    return !(a == b);
}

// Quest flags as the quest log reads them.
enum : uint32_t {
    QUEST_FLAG_DESC_FILLED = 0x1,
    QUEST_FLAG_MARKER = 0x2,
    QUEST_FLAG_GUIDE = 0x4,
    QUEST_FLAG_NO_ABANDON = 0x8,
    QUEST_FLAG_LOCAL = 0x10,
    QUEST_FLAG_GROUP_FIXED = 0x20,
    QUEST_FLAG_GROUP_ALT = 0x40,
};

// Group codes and sort codes.
enum : uint32_t {
    QUEST_GROUP_CODE_MAP = 0,
    QUEST_GROUP_CODE_FIXED = 1,
    QUEST_SORT_MAP = 0,
    QUEST_SORT_FIXED = 1,
    QUEST_SORT_ALT = 2,
    QUEST_SORT_CATEGORY = 3,
};

// Text ids of the group names.
enum : uint32_t {
    QUEST_TEXT_GROUP_MAP = 1123,
    QUEST_TEXT_GROUP_FIXED = 1124,
    QUEST_TEXT_GROUP_CATEGORY = 1125,
    QUEST_TEXT_GROUP_ALT = 71288,
    QUEST_TEXT_NONE = 100298,
};

// What the group of a row is made from: the mission row, or a quest's flags
// and coded category text (from the server: an empty or broken one names the
// group with the empty text), and the current map's name text id.
struct QuestGroupSource {
    bool missionRow;
    uint32_t flags;
    const wchar_t* category;  // coded; may be null
    uint32_t mapNameText;     // QUEST_TEXT_NONE while there is no map
};
struct QuestGroupDesc {
    uint32_t groupCode;
    uint32_t sortCode;
    TArray<wchar_t> name;  // coded, terminated
};
void QuestGroupDescribe(const QuestGroupSource& source, QuestGroupDesc* out);

// The code of a row inside its group: 0 for the mission row, the quest id +
// 0x80000000 for a quest.
uint32_t QuestEntryGroupGetItemCode(const QuestTag& tag);

// The coded name of a row: text 1122 for the mission row; a quest's name
// (the empty text when the server left it empty or broken), wrapped in text
// 1121 while the quest has a marker.
enum : uint32_t {
    QUEST_TEXT_ENTRY_MARKER = 1121,
    QUEST_TEXT_ENTRY_MISSION = 1122,
};
void QuestEntryCodedName(const QuestTag& tag, const wchar_t* questName, uint32_t questFlags, TArray<wchar_t>* name);

// Sort order: true when the first belongs after the second.
bool QuestGroupIsAfter(uint32_t sortCodeA, const wchar_t* nameA, uint32_t sortCodeB, const wchar_t* nameB);
bool QuestEntryIsAfter(bool guideA, const wchar_t* nameA, bool guideB, const wchar_t* nameB);

// The open state of the group with this coded name: the kept one, or 1 for a
// name never seen (which is then kept, up to QUEST_GROUP_STATES_MAX names).
constexpr unsigned QUEST_GROUP_STATES_MAX = 1024;
uint32_t QuestGroupStateGetOpen(const wchar_t* codedName);
void QuestGroupStateSetOpen(const wchar_t* codedName, uint32_t isOpen);
// Tests: forget every kept state.
void QuestGroupStateResetForTest();
unsigned QuestGroupStateCountForTest();
