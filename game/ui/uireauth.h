// The panel that stands in for content which needs a fresh sign-in (the
// friends list): a line of text and a button that opens the root UI's
// re-authentication dialog as the panel's child 2. The button stays
// disabled while the dialog is open; the dialog's notification 6 (signed in)
// enables it again. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    UI_REAUTH_CHILD_BUTTON = 0,
    UI_REAUTH_CHILD_TEXT = 1,
    UI_REAUTH_CHILD_DIALOG = 2,
};

int UiReauthProc(const FrameMsgHdr* hdr, void* param, void* out);
