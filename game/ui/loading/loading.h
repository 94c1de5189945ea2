// The loading screen: the Game frame's child 0 while a map loads.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Message: dismiss the screen (the map is ready).
enum : uint32_t { LOADING_MSG_DISMISS = 70 };

// Create parameter: the {a, b, c} of the mission client's loading message.
int LoadingScreenProc(const FrameMsgHdr* hdr, void* param, void* out);
