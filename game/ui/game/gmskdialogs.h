// The three small floating dialogs through which the player gains skills:
// the skill capture dialog (gmskcapture: after a boss falls, choose one of
// the skills it offers), the skill place dialog (gmskplace: put a skill just
// gained on a bar slot, or leave it for later) and the skill tome dialog
// (gmsktome: learn one skill of a profession from a tome). Each sends one
// request when the player confirms. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Create records (the create parameter points at one; the arrays stay the
// caller's until the create message returns).
struct SkillCaptureCreate {
    uint32_t bossCount;
    const uint32_t* bosses;  // agent ids
    uint32_t skillCount;
    const uint32_t* skills;  // skill ids offered
};
struct SkillPlaceCreate {
    uint32_t skillId;  // the skill gained
    uint32_t value;    // carried
    uint32_t owned;    // 0 while the player does not own the skill yet
};
struct SkillTomeCreate {
    uint32_t tomeItemId;
    uint32_t profession;  // below CHAR_PROFESSIONS
    uint32_t elite;       // non-zero: the tome teaches elite skills
};

// Children of the capture dialog.
enum : uint32_t {
    SKILL_CAPTURE_CHILD_CAPTURE = 0,
    SKILL_CAPTURE_CHILD_CANCEL = 1,
    SKILL_CAPTURE_CHILD_BOSSES = 2,
    SKILL_CAPTURE_CHILD_LIST = 3,
    SKILL_CAPTURE_CHILD_PROMPT = 4,
    SKILL_CAPTURE_CHILD_STATUS = 5,
};
// Texts of the capture dialog's status line.
enum : uint32_t {
    SKILL_CAPTURE_TEXT_CHOOSE = 865,
    SKILL_CAPTURE_TEXT_ALL_OWNED = 866,
    SKILL_CAPTURE_TEXT_NONE = 867,
    SKILL_CAPTURE_TEXT_CHAPTER_MISSING = 71304,
};

// Children of the place dialog: the named ones the form places, the hidden
// image of the gained skill and the icons of the eight bar slots.
enum : uint32_t {
    SKILL_PLACE_CHILD_TITLE = 0,
    SKILL_PLACE_CHILD_LEARNED = 1,
    SKILL_PLACE_CHILD_INFO = 2,
    SKILL_PLACE_CHILD_NO_ROOM = 3,
    SKILL_PLACE_CHILD_LATER = 4,
    SKILL_PLACE_CHILD_EQUIP = 5,
    SKILL_PLACE_CHILD_CANCEL = 6,
    SKILL_PLACE_CHILD_BORDER = 7,
    SKILL_PLACE_CHILD_GAINED = 8,
    SKILL_PLACE_CHILD_SLOT_FIRST = 9,
    SKILL_PLACE_SLOTS = 8,
};
// The icon notification that chooses a slot.
constexpr uint32_t SKILL_PLACE_NOTIFY_CHOSEN = 5;

// Children of the tome dialog.
enum : uint32_t {
    SKILL_TOME_CHILD_LEARN = 0,
    SKILL_TOME_CHILD_CANCEL = 1,
    SKILL_TOME_CHILD_LIST = 2,
    SKILL_TOME_CHILD_TEXT = 3,
};

// The UI messages the dialogs follow beyond the character client's skill
// messages: the capture offer is over, the professions of an agent
// changed ({agent, primary, secondary}), and an item left the inventory.
enum : uint32_t {
    SKILL_DIALOG_UI_CAPTURE_OVER = 0x10000053,
    SKILL_DIALOG_UI_PROFESSIONS = 0x1000004E,
    SKILL_DIALOG_UI_HERO_SKILL_ADDED = 0x100000C1,
    SKILL_DIALOG_UI_HERO_SKILLS = 0x100000C2,
    SKILL_DIALOG_UI_ITEM_REMOVED = 0x100000EF,
};

int DlgSkillCaptureProc(const FrameMsgHdr* hdr, void* param, void* out);
int DlgSkillPlaceProc(const FrameMsgHdr* hdr, void* param, void* out);
int SkillPlaceIconProc(const FrameMsgHdr* hdr, void* param, void* out);
int SkillTomeProc(const FrameMsgHdr* hdr, void* param, void* out);
