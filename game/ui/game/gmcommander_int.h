// The commanders' shared helpers, for their own files and tests.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/ui/game/gmagentname.h"
#include "game/ui/game/gmcommander.h"

uint32_t IGmCommanderTarget();
FrameProc IGmCommanderDollProc();
uint32_t IGmCommanderBundle(uint32_t agent);
bool IGmCommanderCharacterKind(uint32_t agent, uint32_t* kind);
// A valid agent with a character view of kind 2 or 3.
bool IGmCommanderIsTargetable(uint32_t agent);
// GM_AGENT_NO_LEVEL without a character view.
int32_t IGmCommanderLevel(uint32_t agent);
// A list of 32 x 32 cells; null (logged) when the art is missing.
HFrameImageList IGmCommanderLoadImages(uint32_t fileId, FrameDims art, uint32_t count);
void IGmCommanderFreeImages(HFrameImageList* list);
// Image `image` of the list 32 x 32 in the middle of the client, the
// highlight over it while the mouse rests on the frame.
void IGmCommanderPaintButton(uint32_t frameId, const FrameMsgPaint& paint, HFrameImageList list, uint32_t image,
                             HFrameImageList highlight);
