// The compound control in which the player types a new name (a character,
// a guild or a guild tag) and sees, while typing, which rules of the chosen
// name mode it meets: a mode list where the account's territory offers
// several modes, the edit box with the broken characters marked, a status
// line, a mode hint and one pass-or-fail row per rule. Game thread only.
//
// Create parameter: the creator type as a value (UI_NAME_CREATOR_*). The
// control notifies its parent with 6 whenever the name or the mode changes.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    UI_NAME_CREATOR_CHARACTER = 0,
    UI_NAME_CREATOR_GUILD = 1,
    UI_NAME_CREATOR_TAG = 2,
    NAME_CREATOR_TYPES = 3,
};

enum : uint32_t {
    UI_NAME_CREATOR_CHILD_MODES = 0,
    UI_NAME_CREATOR_CHILD_EDIT = 1,
    UI_NAME_CREATOR_CHILD_HINT = 2,
    UI_NAME_CREATOR_CHILD_LABEL = 3,
    UI_NAME_CREATOR_CHILD_STATUS = 4,
    UI_NAME_CREATOR_CHILD_RULES = 5,         // + rule check
    CHILD_RULES_CHECK_TERM = 11,
};

// Messages: 70 {count as a value, out buffer}: the name; 71 (out uint32_t):
// its length; 72 (out uint32_t): whether it is valid.
enum : uint32_t {
    UI_NAME_CREATOR_MSG_GET_NAME = 70,
    UI_NAME_CREATOR_MSG_GET_LENGTH = 71,
    UI_NAME_CREATOR_MSG_IS_VALID = 72,
};

int UiNameCreatorProc(const FrameMsgHdr* hdr, void* param, void* out);
// One rule row: create parameter {rule check, creator type}; 70 the name
// mode (value), 71 passed (value).
struct UiNameRuleCreate {
    uint32_t rulesCheck;
    uint32_t creatorType;
};
int UiNameRuleProc(const FrameMsgHdr* hdr, void* param, void* out);
