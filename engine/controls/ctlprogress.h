// Progress bar: a current value out of a maximum shown as a filled part of
// the bar's rectangle (horizontal, or vertical when the bar is higher than
// wide, filling from the bottom up), with an optional caption: a coded
// text, or an automatic percentage or current-of-maximum text. It can run
// by itself toward its maximum or zero at a set speed on the tick
// broadcast. Transparent to the mouse. Base CtlDefProc; no create parameter.
#pragma once

#include <cstdint>

#include "engine/controls/ctl.h"

enum : uint32_t {
    CTL_PROGRESS_STYLE_PERCENT = 0x2000,   // caption "<current x 100 / maximum>%"
    CTL_PROGRESS_STYLE_FRACTION = 0x4000,  // caption "<current> / <maximum>"; the percentage wins
    CTL_PROGRESS_AUTO_TEXT_STYLE_MASK = 0x6000,
};

// Parts of CTL_PROGRESS_MSG_REDRAW's mask.
enum : uint32_t {
    CTL_PROGRESS_PART_FILL = 0x3,     // bit 0 or 1: the fill (layer 4)
    CTL_PROGRESS_PART_CAPTION = 0x4,  // the caption (layer 6)
};

// The part kind of the fill that the bar asks its own frame to draw.
enum : uint32_t {
    CTL_PROGRESS_PART_KIND_FILL = 1,
};

// Parameter of CTL_PROGRESS_MSG_DRAW: what a skin needs to draw the bar.
struct CtlProgressDrawRecord {
    FrameMsgPaint paint;
    const wchar_t* text;  // the display text, or null when it is empty
    uint32_t current;
    uint32_t maximum;
};

enum : uint32_t {
    CTL_PROGRESS_MSG_GET_CURRENT = 70,  // out: uint32_t
    CTL_PROGRESS_MSG_GET_MAX = 71,      // out: uint32_t
    CTL_PROGRESS_MSG_SET_CURRENT = 72,  // param: the uint32_t value
    CTL_PROGRESS_MSG_SET_SPEED = 73,    // param: const float* increments per second; 0 stops, negative runs to 0
    CTL_PROGRESS_MSG_SET_MAX = 74,      // param: the uint32_t value
    CTL_PROGRESS_MSG_SET_PERCENT = 75,  // param: the uint32_t percentage of the maximum
    CTL_PROGRESS_MSG_SET_CAPTION = 76,  // param: coded text or null; not with an automatic text style
    CTL_PROGRESS_MSG_DRAW_TEXT = 77,    // param: FrameTextRecord; answered by FrameAddTextParams
    CTL_PROGRESS_MSG_DRAW = 78,         // param: const CtlProgressDrawRecord*; answered by the default drawing
    CTL_PROGRESS_MSG_REDRAW = 79,       // param: the part mask as a value
};

enum : uint32_t {
    CTL_PROGRESS_NOTIFY_DONE = FRAME_NOTIFY_EX,  // a running bar reached 0 or its maximum and stopped
};

int CtlProgressProc(const FrameMsgHdr* hdr, void* param, void* out);
uint32_t CtlProgressGetMax(uint32_t frameId);
void CtlProgressSetSpeed(uint32_t frameId, float incrementsPerSecond);

// Skins draw a vertical bar's fill as a horizontal one and turn it upright:
// IsVertical: the rectangle is higher than wide; ToHorizontal: a vertical
// {x0, y0, x1, y1} becomes {y0, -x1, y1, -x0}; RotateModels: each model is
// turned back by a quarter turn so that what was built in the horizontal
// rectangle stands in the vertical one.
bool CtlProgressRectIsVertical(const FrameRect& rect);
void CtlProgressRectToHorizontal(FrameRect* rect);
void CtlProgressRotateModels(uint32_t count, const HGrModel* models);
