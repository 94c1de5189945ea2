// The card selection: a game control that shows a few choices as 3-D cards
// standing on a curved track. Cards fade in one after another, grow when
// hovered or selected, carry a picture and a text, scroll sideways when
// there are more cards than fit, and are picked with the mouse or the
// arrow keys. The control draws itself with its own camera inside its
// frame rectangle.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"

// The create parameter (copied).
struct UiCardSelectParams {
    float cardWidth;
    float cardHeight;
    float trackNearZ;     // z0
    float trackFarZ;      // z1
    float textScale;      // s
    uint32_t visibleCards;  // n, at least 3
};

// Control messages (FrameSendMessage).
enum : uint32_t {
    UI_CARDSELECT_MSG_ADD = 70,          // const UiCardSelectAdd*
    UI_CARDSELECT_MSG_CLEAR = 71,        // none
    UI_CARDSELECT_MSG_DISABLE = 72,      // const uint32_t* index
    UI_CARDSELECT_MSG_ENABLE = 73,       // const uint32_t* index
    UI_CARDSELECT_MSG_GET_SELECTED = 74, // out: uint32_t*, -1 none
    UI_CARDSELECT_MSG_IS_ON_TRACK = 75,  // param: const uint32_t* index; out: uint32_t* 1 or 0
    UI_CARDSELECT_MSG_RESTART_FADE = 76, // none
    UI_CARDSELECT_MSG_SET_SELECTED = 77, // const uint32_t* index
    UI_CARDSELECT_MSG_SET_MATERIAL = 78, // const UiCardSelectSetMaterial*
    UI_CARDSELECT_MSG_SET_TEXT = 79,     // const UiCardSelectSetText*
};

struct UiCardSelectAdd {
    uint32_t enabled;
    HGrMaterial material;  // the card face's material (the control keeps a reference)
    float left, top, right, bottom;  // texture coordinates of the face
};

struct UiCardSelectSetMaterial {
    uint32_t index;
    HGrMaterial material;
};

struct UiCardSelectSetText {
    uint32_t index;
    uint32_t flags;  // bit 0: the text runs vertically
    uint32_t unused;
    const CodedString* text;
};

// Notifications to the parent (FRAME_MSG_NOTIFY).
enum : uint32_t {
    UI_CARDSELECT_NOTIFY_HOVER = 6,     // const UiCardSelectNotify* {hovered, index}
    UI_CARDSELECT_NOTIFY_CHOSEN = 7,    // const UiCardSelectNotify* {double click, index}
    UI_CARDSELECT_NOTIFY_DISABLED = 8,  // const uint32_t* index
};

struct UiCardSelectNotify {
    uint32_t value;  // hovered, or double click
    uint32_t index;
};

int UiCardSelectProc(const FrameMsgHdr* hdr, void* param, void* out);
