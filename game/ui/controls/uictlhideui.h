// The hide-UI check button (hides the interface and the cursor ten seconds
// after the last input while checked, for clean screenshots), the small
// square toggle control drawn through part kinds, and the container that
// shows itself at 70 % opacity and fades to full while the mouse is over it.
// Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The hide-UI button: at most one lives (a second replaces the first).
// Control message 71 (the value as the parameter): non-zero checks, zero
// unchecks.
int UiCtlHideUiProc(const FrameMsgHdr* hdr, void* param, void* out);

constexpr uint32_t UI_CTL_HIDEUI_TEXT = 50513;
constexpr uint32_t UI_CTL_HIDEUI_COUNTDOWN_TEXT = 1130;  // %str1% minutes, %str2% seconds
constexpr float UI_CTL_HIDEUI_COUNTDOWN = 10.0f;

// The toggle control. Create parameter: the address of a uint32_t value (or
// null). Styles: UI_CTL_STATE_STYLE_NO_MOUSE makes it transparent to the
// mouse and drops its base part. Control messages (the value as the parameter):
// 70 highlight, 71 value, 72 toggled. Notifications: 7 toggled on, 6 off.
int UiCtlStateProc(const FrameMsgHdr* hdr, void* param, void* out);
constexpr uint32_t UI_CTL_STATE_STYLE_NO_MOUSE = 0x1000;
constexpr float UI_CTL_STATE_SIDE = 24;
enum : uint32_t {
    UI_CTL_STATE_MSG_HIGHLIGHT = 70,
    UI_CTL_STATE_MSG_VALUE = 71,
    UI_CTL_STATE_MSG_TOGGLED = 72,
};
// Part kinds the control asks the procedure below it to draw (message 1,
// FrameAddLayerRect): 1 toggled base, 2 base, 4 toggled mark, 5 mark (with
// the value), 3 highlight.
enum : uint32_t {
    UI_CTL_STATE_PART_BASE_ON = 1,
    UI_CTL_STATE_PART_BASE = 2,
    UI_CTL_STATE_PART_HIGHLIGHT = 3,
    UI_CTL_STATE_PART_MARK_ON = 4,
    UI_CTL_STATE_PART_MARK = 5,
};

// The hover-fade container.
int UiCtlHoverFadeProc(const FrameMsgHdr* hdr, void* param, void* out);

// Test hooks: the live hide-UI button (0: none), its countdown (seconds,
// from -10 up to 0) and the whole seconds its label shows (0: no countdown).
uint32_t IUiCtlHideUiFrame();
float IUiCtlHideUiCountdown();
int32_t IUiCtlHideUiShownSeconds();
