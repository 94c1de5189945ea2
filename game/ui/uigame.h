// The game's top frame: the one child of the root frame that owns the
// login, character and game screens.
#pragma once

#include "engine/frame/frame.h"

int UiGameProc(const FrameMsgHdr* hdr, void* param, void* out);
