// The character statistic control: one of the player character's
// statistics as a labelled number with an explaining tool tip, kept current
// on the statistic broadcast. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/ui/uitip.h"

enum : uint32_t {
    GM_CHAR_STAT_CHILD_STAT = 0,  // the toolkit's stat line (UiCtlStatProc)
};

// Create parameter: const uint32_t*, the statistic (below CHAR_STATS).
// Statistics 9 and 13 have their own label and tip; any other shows text 3
// and logs once at creation.
int GmCharStatProc(const FrameMsgHdr* hdr, void* param, void* out);

// The create record of the statistic's factory tip (UiTipFactoryProc).
struct GmCharStatTipParam {
    UiTipFactoryParam header;
    uint32_t stat;
};
UiTipContent* GmCharStatTipFactory(const UiTipFactoryParam* record);
