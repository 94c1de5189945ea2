// An entry of a skill list group: one copy of a skill as a large or small
// skill image, or as a row with its name and statistics; it carries the
// skill tooltip, shows itself selected and starts the drag of its skill
// when the list's owner allows it. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Create parameter: a pointer to a SkillListEntry (gmctlsklist.h).
int GmCtlSkListEntryProc(const FrameMsgHdr* hdr, void* param, void* out);

enum : uint32_t {
    GM_CTL_SKILL_LIST_ENTRY_MSG_UNSELECT = 70,
    GM_CTL_SKILL_LIST_ENTRY_MSG_SELECT = 71,
    GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME = 72,   // out: TArray<wchar_t> (the decoded name)
    GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY = 73,  // out: SkillListEntry
    GM_CTL_SKILL_LIST_ENTRY_MSG_SET_AGENT = 74,  // param: agent as a value
    GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW = 75,   // param: view mode 0..2 as a value
};

// Notifications to the parent (the group's entry list).
enum : uint32_t {
    GM_CTL_SKILL_LIST_ENTRY_NOTIFY_PRESSED = 7,
    GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_SIZE = 8,  // out: FrameSize, 56 x 56 unless changed
    GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG = 9,       // out: uint32_t, non-zero allows the drag
    GM_CTL_SKILL_LIST_ENTRY_NOTIFY_NAMED = 10,     // the name was decoded
};

// Children by view: the selection highlight and the name, status label and
// statistics of the row view, the skill image of every view.
enum : uint32_t {
    GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION = 0,
    GM_CTL_SKILL_LIST_ENTRY_CHILD_IMAGE = 1,
    GM_CTL_SKILL_LIST_ENTRY_CHILD_COST = 2,
    GM_CTL_SKILL_LIST_ENTRY_CHILD_ACTIVATION = 3,
    GM_CTL_SKILL_LIST_ENTRY_CHILD_RECHARGE = 4,
    GM_CTL_SKILL_LIST_ENTRY_CHILD_UPKEEP = 5,
    GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME = 6,
    GM_CTL_SKILL_LIST_ENTRY_CHILD_STATUS = 7,
};

// The sizes an entry asks for: a large icon, a small icon, a row's height.
constexpr float GM_CTL_SKILL_LIST_ENTRY_LARGE = 84.0f;
constexpr float GM_CTL_SKILL_LIST_ENTRY_SMALL = 44.0f;
constexpr float GM_CTL_SKILL_LIST_ENTRY_ROW_HEIGHT = 26.0f;
