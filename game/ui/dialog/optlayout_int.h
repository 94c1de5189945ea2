// The interface layout page's internals shared with its tests.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    UI_OPT_LAYOUT_CHILD_RESET = 0,
    UI_OPT_LAYOUT_CHILD_UNDO = 1,
    UI_OPT_LAYOUT_CHILD_HEADER = 4,
    UI_OPT_LAYOUT_CHILD_LIST = 5,  // scroll view over the window list
};

// The window list: a check box per window that may be hidden, child code =
// its window preference. Create parameter: the game view's GmHudTable.
int UiOptLayoutListProc(const FrameMsgHdr* hdr, void* param, void* out);
