// The selection border's choice, apart from the frame it is added to.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The archive file of the border and the rectangle it covers (*grown);
// 0 when neither selected nor highlighted.
uint32_t IUiArtSelectionFrame(const FrameRect& rect, bool selected, bool highlighted,
                              FrameRect* grown);
