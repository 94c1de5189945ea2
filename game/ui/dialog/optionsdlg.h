// The options window that the root frame opens and closes.
#pragma once

#include "engine/frame/frame.h"

// Frame styles the options window reads.
enum : uint32_t {
    OPTIONS_DLG_STYLE_OUTSIDE_GAME = 0x1000,  // opened outside the game
    OPTIONS_DLG_STYLE_LAYOUT = 0x2000,        // opened on the interface layout page
};

// The options window "Options": the player's settings on tabbed pages.
int OptionsDlgProc(const FrameMsgHdr* hdr, void* param, void* out);
