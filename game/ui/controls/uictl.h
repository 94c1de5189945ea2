// The game UI toolkit's dialog frame.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The standard game dialog procedure pushed on dialog frames (title bar,
// close button).
int UiCtlDlgProc(const FrameMsgHdr* hdr, void* param, void* out);
