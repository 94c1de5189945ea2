// The colour pick control: a grid of colour swatches (item dye colours or
// guild colours) of which the player picks one.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct GmCtlColorPickCreateParam {
    const uint32_t* colors;    // count packed colours
    uint32_t guildColors;      // non-zero: guild colours, else item dye colours
    uint32_t firstSwatchMark;  // non-zero: swatch 0 shows only its frame
    uint32_t count;
    uint32_t rows;
    int32_t selected;          // -1: none
};

// Message 72's record: new colours (the same count) and the selection.
struct GmCtlColorPickColors {
    const uint32_t* colors;
    int32_t selected;
};

enum : uint32_t {
    GM_CTL_COLOR_MSG_GET_SELECTED = 70,  // out: int32_t
    GM_CTL_COLOR_MSG_SELECT = 71,        // param: index as a value; clicks that swatch
    GM_CTL_COLOR_MSG_SET_COLORS = 72,    // param: const GmCtlColorPickColors*
};

// Notification to the parent: FRAME_NOTIFY_EX with the swatch index as param.
constexpr uint32_t GM_CTL_COLOR_NOTIFY_PICKED = FRAME_NOTIFY_EX;

int GmCtlColorPickProc(const FrameMsgHdr* hdr, void* param, void* out);
