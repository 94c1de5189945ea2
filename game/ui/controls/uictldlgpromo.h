// The product promotion panel of the character selection screen: a picture,
// a title, a line of text and a purchase button advertising one account
// product the player does not own yet, chosen from the account data received
// at login. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Children.
enum : uint32_t {
    UI_CTL_PROMO_CHILD_BUTTON = 0,
    UI_CTL_PROMO_CHILD_TITLE = 1,
    UI_CTL_PROMO_CHILD_TEXT = 2,
};

// Messages: FRAME_MSG_EX (70) sets the panel style word (value; -1 draws
// nothing) and the texts for it. The panel notifies its parent with 6 when
// it is clicked or its button is.
int UiCtlPromoProc(const FrameMsgHdr* hdr, void* param, void* out);
