// The placement handle: a transparent pop-up laid over another window of
// the interface (a sibling of the handle, named by its child code) that
// moves and resizes it with the mouse or the arrow keys and stores the
// result in the window's placement preference. The stat line: a name and a
// value side by side. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Create parameter of UiCtlPlaceProc.
struct UiCtlPlaceCreate {
    uint32_t targetCode;  // the target is the child with this code of the handle's parent
    uint32_t pref;        // the window preference (PREF_WINDOW_...)
};

// UI broadcasts the handles listen to.
enum : uint32_t {
    UI_MSG_PLACE_DESTROY = 0x10000174,  // none: every handle goes
    UI_MSG_PLACE_SHOW = 0x10000175,     // const uint32_t show
};

// Zones of the handle's hit test: 4-11 the grips, 12 the body.
enum : uint32_t {
    UI_CTL_PLACE_GRIP_SIZE = 8,
    UI_CTL_PLACE_ZONE_BODY = 12,
};

int UiCtlPlaceProc(const FrameMsgHdr* hdr, void* param, void* out);

// The 8 x 8 grip of zone 4..11 around rect (zone 12: rect itself).
FrameRect UiCtlPlaceGripRect(uint32_t zone, const FrameRect& rect);

// The stat line. Messages: 70 the name (coded text), 71 the value (coded
// text), 72 the value as a number (the number itself as the parameter,
// 32-bit signed): text 4 with it, text 5 with its absolute value when it is
// negative.
int UiCtlStatProc(const FrameMsgHdr* hdr, void* param, void* out);
int UiCtlStatValueProc(const FrameMsgHdr* hdr, void* param, void* out);
enum : uint32_t {
    UI_CTL_STAT_MSG_NAME = 70,
    UI_CTL_STAT_MSG_VALUE = 71,
    UI_CTL_STAT_MSG_NUMBER = 72,
    UI_CTL_STAT_CHILD_NAME = 0,
    UI_CTL_STAT_CHILD_VALUE = 1,
    UI_CTL_STAT_TEXT_POSITIVE = 4,
    UI_CTL_STAT_TEXT_NEGATIVE = 5,
};

// Small skins. The title strip: a band over the top of an inventory panel
// with the frame's title on it. The "+" button (16 wider than the toolkit's
// button). The key text: a text in text style 3.
int UiCtlTitleStripProc(const FrameMsgHdr* hdr, void* param, void* out);
int UiCtlPlusBtnProc(const FrameMsgHdr* hdr, void* param, void* out);
int UiCtlKeyTextProc(const FrameMsgHdr* hdr, void* param, void* out);
