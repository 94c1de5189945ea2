// Internal to the skins: their state rules as functions and the messages
// of the game's own.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    // To a bullet: param the value as a value; 0 selects image 1, else 0.
    UI_CTL_BULLET_MSG_SET_VALUE = 74,
};

// The scroll bar's arrow image for part 1 (increase) or 2 (decrease).
uint32_t IUiCtlScrollArrowImage(uint32_t part, uint32_t pressedElement);
uint32_t IUiCtlDropListArt(bool open, bool enabled);
// The edit box's background art.
uint32_t IUiCtlEditArt(bool focused, bool readOnly);
// The IME indicator's image, or -1 for none: nothing without the focus or
// for languages 0 and 5; image 0 for mode 0, the language for modes up to
// 0xffff, and (mode >> 16) + 4 (CHT) or + 15 (CHS) above. Other languages
// with a mode of 0x10000 or more have no indicator image.
int32_t IUiCtlImeIndicatorImage(bool focused, uint32_t language, uint32_t mode);
// The selectable text's procedure (the IME rows reuse it).
int ISelectableProc(const FrameMsgHdr* hdr, void* param, void* out);
