// The skill tool tip before the game view's tips exist: an empty frame.
#include "game/ui/game/gmtip.h"

int GmTipSkillProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}
