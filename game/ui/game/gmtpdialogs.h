// The game view's template dialogs until the game view hosts them itself: a
// frame that answers the template UI codes (0x100001B4-0x100001B9) and opens
// the seven dialogs as its children 64-70, each on the game dialog frame
// with its floating row's name, flags and title. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

constexpr uint32_t GM_TP_DIALOGS_FIRST_CHILD = 64;

// Stand-in; no create parameter. One lives under the game view at a time.
int GmTemplatesDialogsProc(const FrameMsgHdr* hdr, void* param, void* out);
