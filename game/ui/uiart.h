// Art that several screens share: the selection border and the banner strip.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Adds the selection border around rect (grown by 2 units on every side)
// to a layer of the frame: art 122683 when selected and highlighted, 122681
// when selected, 122679 when highlighted. Nothing, and 0, when neither is
// set; else 1, with *outModel (when given) a reference the caller closes.
int UiArtAddSelectionFrame(uint32_t frameId, const FrameRect& rect, uint32_t layer, bool selected,
                           bool highlighted, HGrModel* outModel);
// Adds the banner strip over {0, 0, width, 64} to a layer of the frame.
void UiArtAddBanner(uint32_t frameId, float width, uint32_t layer);
