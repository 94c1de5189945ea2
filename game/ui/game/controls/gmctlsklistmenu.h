// The skill list's option menus: a 23 x 23 icon button showing the current
// option of its mode (sort method, view mode, sealed deck; rarity filter and
// a two-state flag are answered too) that opens a drop-down list of the
// mode's options and tells its parent the one chosen. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    GM_CTL_SKILL_LIST_MENU_MODE_NONE = 0,
    GM_CTL_SKILL_LIST_MENU_MODE_RARITY = 1,
    GM_CTL_SKILL_LIST_MENU_MODE_FLAG = 2,
    GM_CTL_SKILL_LIST_MENU_MODE_SORT = 3,
    GM_CTL_SKILL_LIST_MENU_MODE_VIEW = 4,
    GM_CTL_SKILL_LIST_MENU_MODE_DECK = 5,
};

// Messages: each sets its mode (a change of mode empties the drop-down) and
// makes the value's option current.
enum : uint32_t {
    GM_CTL_SKILL_LIST_MENU_MSG_SET_RARITY = 70,  // param: rarity filter 0..2 as a value
    GM_CTL_SKILL_LIST_MENU_MSG_SET_FLAG = 71,    // param: the flag as a value
    GM_CTL_SKILL_LIST_MENU_MSG_SET_SORT = 72,    // param: sort method 0..7 as a value
    GM_CTL_SKILL_LIST_MENU_MSG_SET_VIEW = 73,    // param: view mode 0..2 as a value
    GM_CTL_SKILL_LIST_MENU_MSG_SET_DECK = 74,    // no param: the option of value 0
    GM_CTL_SKILL_LIST_MENU_MSG_GET_STATE = 75,   // out: SkillListMenuState
};

// Notifications to the parent, param: the chosen value.
enum : uint32_t {
    GM_CTL_SKILL_LIST_MENU_NOTIFY_RARITY = 6,
    GM_CTL_SKILL_LIST_MENU_NOTIFY_FLAG = 7,
    GM_CTL_SKILL_LIST_MENU_NOTIFY_SORT = 8,
    GM_CTL_SKILL_LIST_MENU_NOTIFY_VIEW = 9,  // also the sealed deck's
};

enum : uint32_t {
    GM_CTL_SKILL_LIST_MENU_CHILD_DROP = 0,
    GM_CTL_SKILL_LIST_MENU_NO_ICON = 17,  // the icon index before any mode
    GM_CTL_SKILL_LIST_MENU_TEXT_NONE = 100298,
    GM_CTL_SKILL_LIST_MENU_TEXT_DISABLED = 58762,  // a disabled rarity or flag menu
    GM_CTL_SKILL_LIST_MENU_TEXT_UNAVAILABLE = 3,   // a disabled menu of the other modes
};

// The current option: its icon index (0..16, 17 none), name and tip text ids.
struct SkillListMenuEntryData {
    uint32_t icon;
    uint32_t name;
    uint32_t tip;
};

int GmCtlSkListMenuProc(const FrameMsgHdr* hdr, void* param, void* out);
// The button and every item of the drop-down: a state control whose parts
// are the menus' art (the mark's value is the icon index).
int GmCtlSkListMenuIconProc(const FrameMsgHdr* hdr, void* param, void* out);

// The option of a value in a mode (fatal for a value outside the mode).
SkillListMenuEntryData SkillListMenuGetEntry(uint32_t mode, uint32_t value);
// Out record of GM_CTL_SKILL_LIST_MENU_MSG_GET_STATE.
struct SkillListMenuState {
    uint32_t mode;
    SkillListMenuEntryData entryData;
};

// The art drawn for a part of the icon button: which list (0 backgrounds,
// 1 icons, 2 highlight) and cell; false when the part draws nothing.
struct SkillListMenuCell {
    uint32_t list;
    uint32_t cell;
};
bool SkillListMenuIconCell(uint32_t part, uint32_t iconIndex, bool enabled, SkillListMenuCell* cell);
