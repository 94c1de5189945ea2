// The hint frame: a framed note pushed on a frame (FrameSubclass) with the
// class flags below; no base of its own. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    UI_CTL_HINT_CLOSABLE = 0x1,  // a close button at the top right
    UI_CTL_HINT_WARNING = 0x2,   // the warning look; wins over 0x4
    UI_CTL_HINT_SECOND = 0x4,    // the second look
};

int UiCtlHintProc(const FrameMsgHdr* hdr, void* param, void* out);
