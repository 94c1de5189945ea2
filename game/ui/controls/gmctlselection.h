// The selection highlight: a mouse-transparent frame that list rows put
// behind their content; it draws the hover and selection border around its
// own rectangle. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED = 70,  // param: non-zero on, zero off
    GM_CTL_SELECTION_MSG_SET_SELECTED = 71,     // param: non-zero on, zero off
};

int GmCtlSelectionProc(const FrameMsgHdr* hdr, void* param, void* out);
