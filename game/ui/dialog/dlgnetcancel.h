// The network wait: a dialog shown while the client waits for a server,
// with a cancel button.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Notifications to the parent: the player cancelled; the dialog goes.
enum : uint32_t {
    DLG_NET_CANCEL_NOTIFY_CANCEL = 7,
};

int DlgNetCancelProc(const FrameMsgHdr* hdr, void* param, void* out);
