// The account dialogs that the Game frame opens.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Notifications to the parent.
enum : uint32_t {
    ACT_DLG_ACCOUNT_NOTIFY_CLOSED = 6,
    ACT_DLG_ACCOUNT_NOTIFY_WEB_PAGE = 7,  // the account dialog's link to the account page
};

// Account creation (the Game frame's child 1; create parameter as the
// pre-game scene passed it on) and the account dialog (child 2).
int ActDlgAccountCreateProc(const FrameMsgHdr* hdr, void* param, void* out);
int ActDlgAccountEditProc(const FrameMsgHdr* hdr, void* param, void* out);
// The offer of the concise skill texts (child 7).
int ActDlgConciseSkillTextOfferProc(const FrameMsgHdr* hdr, void* param, void* out);
