// Stand-in: the pulsing quest-marker effect until the compass's effect
// comes. It keeps the size it was made with and draws nothing.
#include "game/ui/game/score/score.h"

int CompassQuestEffectProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->param && hdr->msgId == FRAME_MSG_CREATE) {
        const auto* created = param ? *static_cast<const float* const*>(param) : nullptr;
        const float size = created ? *created : 0;
        *hdr->param = reinterpret_cast<void*>(static_cast<uintptr_t>(size));
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
    }
    return FrameDefProc(hdr, param, out);
}
