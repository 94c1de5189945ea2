// The credits: the names of the people who made a chapter, in categories,
// rolling across the game view once or in a dialog with a chapter choice.
// Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    CREDITS_STYLE_DIALOG = 0x1000,  // the dialog form; without it the rolling form
    CREDITS_MSG_SHOW = 70,          // param: the chapter as a value
    CREDITS_CHILD_LIST = 0,         // rolling: the frame list; dialog: the view over it
    CREDITS_CHILD_CHAPTERS = 1,     // dialog: the chapter drop list
};

int CreditsProc(const FrameMsgHdr* hdr, void* param, void* out);
// A category: create parameter the credits row (const CreditData*).
int CreditsCategoryProc(const FrameMsgHdr* hdr, void* param, void* out);

// Children of a category: title, section, heading lines from code 2, names
// from CREDITS_CATEGORY_NAMES.
enum : uint32_t {
    CREDITS_CATEGORY_TITLE = 0,
    CREDITS_CATEGORY_SECTION = 1,
    CREDITS_CATEGORY_HEADING = 2,
    CREDITS_CATEGORY_HEADING_END = 0x1000002,
    CREDITS_CATEGORY_NAMES = 0x1000003,
    CREDITS_CATEGORY_NAMES_END = 0x11000003,
};
// The speed of the rolling credits, units a second.
constexpr float CREDITS_ROLL_SPEED = 16;
