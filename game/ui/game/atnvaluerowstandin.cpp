// The tournament panel's value row until the tournament window comes; apart
// from the preference table, which builds without the frame system.
#include "game/ui/game/atn.h"

int AccountValueRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}
