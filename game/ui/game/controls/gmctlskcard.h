// The skill card: one skill in full beside a skill list or in the skill
// placing dialog: its image, name, description at the watched character's
// rank, up to four statistics and an optional tag line. The player can drag
// the skill out of it (drag type 8, as from outside the skill bar). Game
// thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    GM_CTL_SKILL_CARD_MSG_SET_AGENT = 70,  // param: the agent id as a value (0: none)
    GM_CTL_SKILL_CARD_MSG_SET_FLAGS = 71,  // param: GM_CTL_SKILL_CARD_FLAG_* as a value
    GM_CTL_SKILL_CARD_MSG_SET_SKILL = 72,  // param: the skill id as a value (0: none)
};

enum : uint32_t {
    GM_CTL_SKILL_CARD_FLAG_DESATURATED = 0x1,
    GM_CTL_SKILL_CARD_FLAG_TAG_A = 0x2,  // tag text 903 (wins over B)
    GM_CTL_SKILL_CARD_FLAG_TAG_B = 0x4,  // tag text 904
};

enum : uint32_t {
    GM_CTL_SKILL_CARD_CHILD_IMAGE = 0,
    GM_CTL_SKILL_CARD_CHILD_COST = 1,        // energy or adrenaline
    GM_CTL_SKILL_CARD_CHILD_ACTIVATION = 2,
    GM_CTL_SKILL_CARD_CHILD_RECHARGE = 3,
    GM_CTL_SKILL_CARD_CHILD_UPKEEP = 4,      // upkeep, health sacrifice or the extra cost
    GM_CTL_SKILL_CARD_CHILD_DESCRIPTION = 5,
    GM_CTL_SKILL_CARD_CHILD_TAG = 6,
    GM_CTL_SKILL_CARD_CHILD_NAME = 7,
};

// Notifications to the parent: a drag may start (out: a uint32_t, non-zero
// allows it), and its size (out: a FrameSize, 56 x 56 unless changed).
enum : uint32_t {
    GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE = FRAME_NOTIFY_EX,
    GM_CTL_SKILL_CARD_NOTIFY_DRAG = FRAME_NOTIFY_EX + 1,
};

constexpr uint32_t GM_CTL_SKILL_CARD_TEXT_TAG_A = 903;
constexpr uint32_t GM_CTL_SKILL_CARD_TEXT_TAG_B = 904;
constexpr uint32_t GM_CTL_SKILL_CARD_TEXT_NONE = 1;
// The layout forms, while the tag is hidden and while it shows.
constexpr const wchar_t* GM_CTL_SKILL_CARD_FORM_NO_TAG = L"GmCtlSkList-Description-NoTag";
constexpr const wchar_t* GM_CTL_SKILL_CARD_FORM_TAG = L"GmCtlSkList-Description-Tag";

int GmCtlSkCardProc(const FrameMsgHdr* hdr, void* param, void* out);
