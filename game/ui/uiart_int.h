// The selection border's choice, apart from the frame it is added to.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The archive file of the border and the rectangle it covers (*grown);
// 0 when neither selected nor highlighted.
uint32_t IUiArtSelectionFrame(const FrameRect& rect, bool selected, bool highlighted,
                              FrameRect* grown);

// The image of the image button for its state: 2 disabled, 1 hovered,
// checked or pushed, else 0.
uint32_t IUiArtImageButtonImage(bool enabled, bool hovered, bool checked, bool pushed);

// The corner icon's square for a client area of that size.
FrameRect IUiArtCornerIconRect(float clientWidth, float clientHeight);
