// A group of a skill list: a collapsible header over the entries of its
// skills, laid out as a grid of cells in the icon views. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

// The grid of the icon views, given to the group's entry list as its layout
// and measure: cells of the first entry's measured size, as many columns as
// fit the width (at least one), the grid centred, filled row by row from
// the top left.
void SkillListGroupGridLayout(uint32_t frameId, TArray<uint32_t>* items, const FrameMsgLayout* msg);
void SkillListGroupGridMeasure(uint32_t frameId, TArray<uint32_t>* items, const FrameMsgMeasure* msg);

// ---------------------------------------------------------------------------
// The group: a collapsible header with the group's name and entry count
// (only when the name is not empty) over a sorted single-selection list of
// entries, one per copy of a skill. It passes selection and drag questions
// up to the skill list (the parent of its frame list).

// Create parameter (a pointer to it).
struct SkillListGroupCreate {
    uint32_t sortCode;
    const CodedString* name;  // coded; null for none
    CtlFrameListSortFunc compare;
};

int GmCtlSkListGroupProc(const FrameMsgHdr* hdr, void* param, void* out);

enum : uint32_t {
    GM_CTL_SKILL_LIST_GROUP_MSG_UNSELECT = 70,
    GM_CTL_SKILL_LIST_GROUP_MSG_SELECT = 71,
    GM_CTL_SKILL_LIST_GROUP_MSG_ADD = 72,            // param: const SkillListEntry*
    GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE = 73,         // param: skill id as a value (its last copy)
    GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY = 74,       // out: uint32_t
    GM_CTL_SKILL_LIST_GROUP_MSG_GET_NAME = 75,       // out: TArray<wchar_t>, the header's decoded text
    GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION = 76,  // out: SkillListEntry (zeros: none)
    GM_CTL_SKILL_LIST_GROUP_MSG_COPY_COUNT = 77,     // param: skill id as a value; out: uint32_t
    GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES = 78,    // param: TArray<SkillListEntry>*, appended to
    GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE = 79,  // out: uint32_t
    GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_SKILL = 80,   // param: skill id as a value (its first copy)
    GM_CTL_SKILL_LIST_GROUP_MSG_SET_AGENT = 81,      // param: agent as a value
    GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW = 82,       // param: view mode as a value
    GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED = 83,   // param: 0 or 1 as a value
};

// Notifications to the parent (the skill list's group list).
enum : uint32_t {
    GM_CTL_SKILL_LIST_GROUP_NOTIFY_PRESSED = 7,     // an entry was selected: select the group
    GM_CTL_SKILL_LIST_GROUP_NOTIFY_CLEARED = 8,     // the entry selection was cleared
    GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE = 9,   // an entry's drag size question (its param, out)
    GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG = 10,       // an entry's drag permission question (its param, out)
    GM_CTL_SKILL_LIST_GROUP_NOTIFY_TOGGLE = 11,     // the header was clicked; param: its new state
    GM_CTL_SKILL_LIST_GROUP_NOTIFY_NAMED = 12,      // the header text was decoded: re-sort the group
    GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTED = 13,   // param: const SkillListEntry*
};

enum : uint32_t {
    GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER = 0,
    GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES = 1,
};

// The header's text: the group name and its entry count.
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_TEXT_HEADER = 59833;
constexpr float GM_CTL_SKILL_LIST_GROUP_INDENT = 10.0f;
