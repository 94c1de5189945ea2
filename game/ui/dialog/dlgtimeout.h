// The count-down box: a message box whose text is followed by the seconds
// left. The creator starts it with a frame timer on the box whose code is
// the number of seconds and whose delay is 0; at zero the box notifies its
// parent as if its button 4 had been clicked and closes.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Create parameter: the message as a coded text (copied).
int DlgTimeoutProc(const FrameMsgHdr* hdr, void* param, void* out);
