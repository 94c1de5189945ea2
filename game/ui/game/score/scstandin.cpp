// Stand-in: the game view's summary broadcast until the view takes it over.
#include "game/ui/game/score/score.h"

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
