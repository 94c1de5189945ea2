// The in-game store: the Game frame's child 4 over the pre-game scene.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Notification to the parent: the store closed.
enum : uint32_t { STORE_NOTIFY_CLOSED = 6 };

// Create parameter: the {a, b, c} of the pre-game scene's request.
int StoreProc(const FrameMsgHdr* hdr, void* param, void* out);
