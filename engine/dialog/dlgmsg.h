// The engine's modal message dialog: a popup that dims the screen, with a
// coded text in a scrolling view, up to four buttons, an optional check box
// and an optional icon from a shared image list, built from its styles. A
// button click notifies the parent and closes the dialog (unless it stays
// open); the game derives its own dialog class from DlgMsgProc and sets the
// texts. Game thread only.
#pragma once

#include <cstdint>

#include "engine/event/event.h"
#include "engine/frame/frame.h"

// Styles (the frame's styles word; the bits below 0x800 are the frame
// system's).
enum : uint32_t {
    DLG_MSG_STYLE_BTN_A = 0x1000,
    DLG_MSG_STYLE_BTN_CHECK = 0x2000,  // a check box (child code 3)
    DLG_MSG_STYLE_BTN_B = 0x4000,
    DLG_MSG_STYLE_BTN_C = 0x8000,
    DLG_MSG_STYLE_BTN_D = 0x10000,
    DLG_MSG_STYLE_ICON_2 = 0x20000,  // icon: image 2 of the image list (wins over image 0)
    DLG_MSG_STYLE_ICON_1 = 0x40000,
    DLG_MSG_STYLE_ICON_0 = 0x80000,
    DLG_MSG_STYLE_STAY_OPEN = 0x100000,  // a button click does not close the dialog
    DLG_MSG_STYLE_WIDE = 0x400000,       // 560 units wide instead of 360
};

// Child codes.
enum : uint32_t {
    DLG_MSG_CHILD_ICON = 0,
    DLG_MSG_CHILD_VIEW = 1,
    DLG_MSG_CHILD_BTN_2 = 2,
    DLG_MSG_CHILD_CHECK = 3,
    DLG_MSG_CHILD_BTN_4 = 4,
    DLG_MSG_CHILD_BTN_5 = 5,
    DLG_MSG_CHILD_BTN_6 = 6,
};

// Messages to the dialog (FrameSendMessage).
enum : uint32_t {
    // Asked by the dialog itself once created; out: DlgMsgProcs, zeroed. A
    // derived class names the subclasses of its buttons and view.
    DLG_MSG_GET_PROCS = 70,
    DLG_MSG_IS_CHECKED = 71,        // out: int
    DLG_MSG_SET_TEXT = 72,          // param: coded text of the view
    DLG_MSG_SET_BTN_2_TEXT = 73,    // param: coded text
    DLG_MSG_SET_CHECKED = 74,       // param: 0 or 1
    DLG_MSG_SET_CHECK_TEXT = 75,    // param: coded text
    DLG_MSG_SET_BTN_4_TEXT = 76,
    DLG_MSG_SET_BTN_5_TEXT = 77,
    DLG_MSG_SET_BTN_6_TEXT = 78,
    DLG_MSG_SET_IMAGE = 79,         // param: CtlImageRecord for the icon
};

// Notifications to the parent.
enum : uint32_t {
    DLG_MSG_NOTIFY_LINK = FRAME_NOTIFY_EX,       // param: the view's
    DLG_MSG_NOTIFY_BTN_2 = FRAME_NOTIFY_EX + 1,
    DLG_MSG_NOTIFY_CHECK = FRAME_NOTIFY_EX + 2,  // param: 1 checked, 0 unchecked
    DLG_MSG_NOTIFY_BTN_4 = FRAME_NOTIFY_EX + 3,
    DLG_MSG_NOTIFY_BTN_5 = FRAME_NOTIFY_EX + 4,
    DLG_MSG_NOTIFY_BTN_6 = FRAME_NOTIFY_EX + 5,
};

// Out record of DLG_MSG_GET_PROCS.
struct DlgMsgProcs {
    FrameProc buttonProc;  // stacked on every button and the check box
    FrameProc viewProc;    // stacked on the view
};

// The frame procedure; the create parameter is the coded text to show, or null.
int DlgMsgProc(const FrameMsgHdr* hdr, void* param, void* out);

// The image list of the icons of every message dialog made afterwards ("imageList"):
// a duplicate of the handle is kept and released at the quit event (or at
// the next call).
void DlgMsgSetImageList(HFrameImageList imageList);

// The seams to the event system; a null table (or slot) restores the real calls.
struct DlgMsgTestHooks {
    void (*registerHandler)(uint32_t id, EventHandler handler, int32_t priority);
    void (*unregisterHandler)(uint32_t id, EventHandler handler);
};
void DlgMsgSetTestHooks(const DlgMsgTestHooks* hooks);
