// The account windows' dialogs that the shell opens.
#pragma once

#include "engine/frame/frame.h"

// Notifications of the re-authentication dialog to its parent.
enum : uint32_t {
    ACT_DLG_AUTH_NOTIFY_DONE = 6,
    ACT_DLG_AUTH_NOTIFY_CANCELLED = 7,
};

// The re-authentication dialog: asks the player for the account's password
// again; it notifies its parent 6 or 7.
int ActDlgAuthProc(const FrameMsgHdr* hdr, void* param, void* out);
