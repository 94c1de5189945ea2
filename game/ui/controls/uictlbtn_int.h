// Internal to the buttons: their state rules as functions.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The face art of a button with a box (CTL_BTN_STYLE_NO_BOX); down is
// checked or pushed.
uint32_t IUiCtlBtnFaceArt(uint32_t classFlags, bool defaultButton, bool enabled, bool down);
// The check-box image: 0-3 enabled (checked 2, pushed +1); disabled 4
// checked, 5 unchecked.
uint32_t IUiCtlBtnCheckImage(bool enabled, bool checked, bool pushed);
// Insets of a button with a box; down sinks the text by one unit.
FrameInsets IUiCtlBtnInsets(uint32_t classFlags, bool down);
// The expand button's image: 0 plain, 1 hovered, 2 checked, 3 both.
uint32_t IUiCtlBtnExpandImage(bool hovered, bool checked);
