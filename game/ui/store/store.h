// The in-game store: the Game frame's child 4 over the pre-game scene.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Notification to the parent: the store closed.
enum : uint32_t { STORE_NOTIFY_CLOSED = 6 };

// The store frame. Create parameter: a StoreCreateParam (storemsg.h).
int StoreProc(const FrameMsgHdr* hdr, void* param, void* out);
