// Internal to the dialog and tooltip frames: their rules as functions.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The dialog flags of a class flags word (0x8 and 0x10 imply 0x40).
uint32_t IUiCtlDlgFlags(uint32_t classFlags);
// The art of the body under the title bar.
uint32_t IUiCtlDlgBodyArt(uint32_t flags, uint32_t background);
// Where the close button's top-right corner sits from the frame's.
FramePoint IUiCtlDlgCloseOffset(uint32_t flags);
// The close button's image (dialog and tooltip frames) from the nonclient
// click and track elements.
uint32_t IUiCtlCloseImage(uint32_t clickElement, uint32_t trackElement);
// "title  [hotkey]" (or the title alone), cut to 64 characters.
void IUiCtlDlgTitleText(const wchar_t* title, const wchar_t* hotkey, wchar_t out[65]);
FrameInsets IUiCtlDlgInsets(uint32_t flags);
// The hit-test result of a point of the frame (w x h); result when no zone.
int IUiCtlDlgHitTest(uint32_t flags, float x, float y, float w, float h, int result);
// The tooltip frame's close zone: 2 in the square 4 in from the top right.
int IUiCtlTipHitTest(bool closable, float x, float y, float w, float h, int result);
// The tooltip frame's art: 284000 with a background colour, else 143005.
uint32_t IUiCtlTipArt(uint32_t background);
