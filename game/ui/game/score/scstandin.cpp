// Stand-ins: the pulsing quest-marker effect until the compass's effect
// comes (it keeps the size it was made with and draws nothing), and the
// game view's summary broadcast until the view takes it over.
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

uint32_t ScoreSummaryOnBroadcast(uint32_t viewFrameId, const void* record) {
    if (const uint32_t summary = FrameGetChild(viewFrameId, SCORE_SUMMARY_CHILD)) {
        FrameSendMessage(summary, SCORE_MSG_UPDATE, const_cast<void*>(record), nullptr);
        return summary;
    }
    const uint32_t summary =
        FrameCreate(viewFrameId, 0x100, SCORE_SUMMARY_CHILD, ScoreSummaryProc, const_cast<void*>(record), nullptr);
    FrameSetLayer(summary, 3);
    return summary;
}
