// Slider: an integer picked in an inclusive range by dragging a thumb along
// a track, by holding the mouse on the track (the value steps toward the
// pointer) or with the arrow keys. On a vertical slider the value grows
// upward (frame y). Base CtlDefProc. Create parameter: a CtlSliderRange, or
// null for 0..0.
//
// The value is kept as a fraction of the range; the integer value is
// min + round(fraction x (max - min)). A range of one value (max = min)
// keeps that value, takes no steps and measures 0 long.
#pragma once

#include <cstdint>

#include "engine/controls/ctl.h"

enum : uint32_t {
    CTL_SLIDER_STYLE_VERTICAL = 0x2000,  // else horizontal
};

struct CtlSliderRange {
    int32_t min, max;  // inclusive
};

// Out record of CTL_SLIDER_MSG_METRICS.
struct CtlSliderMetrics {
    float trackThickness;  // 4
    float thumbHeight;     // 16
    float thumbWidth;      // 8
};

// Part kinds the slider asks its own frame to draw (FrameAddLayerRect).
enum : uint32_t {
    CTL_SLIDER_PART_TRACK = 1,  // layer 4
    CTL_SLIDER_PART_THUMB = 2,  // layer 5; moved by its transform as the value changes
};

enum : uint32_t {
    CTL_SLIDER_MSG_SET_RANGE = 70,  // param: const CtlSliderRange*
    CTL_SLIDER_MSG_SET_VALUE = 71,  // param: the int32_t value, within the range; no notification
    CTL_SLIDER_MSG_GET_VALUE = 72,  // out: int32_t
    CTL_SLIDER_MSG_METRICS = 73,    // out: CtlSliderMetrics; answered by skins
};

enum : uint32_t {
    CTL_SLIDER_NOTIFY_PRESSED = FRAME_NOTIFY_EX,       // the left button went down on the slider
    CTL_SLIDER_NOTIFY_CHANGED = FRAME_NOTIFY_EX + 1,   // param: the new int32_t value (a user action)
    CTL_SLIDER_NOTIFY_RELEASED = FRAME_NOTIFY_EX + 2,  // param: the final int32_t value
};

int CtlSliderProc(const FrameMsgHdr* hdr, void* param, void* out);
