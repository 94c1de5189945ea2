// The skill stat control until it comes: an empty frame of a fixed size
// (stand-in, logged "Stand-in: ...").
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/ui/game/controls/gmctlskstat.h"

namespace {

// Stands in for the skill statistic with a frame that reports a fixed 35 x 20 size and logs the
// skill and type it was asked for. It defines the same GmCtlSkStatProc as the full control, so a
// program can link only one of the two.
constexpr float GM_CTL_SKILL_STAT_STANDIN_WIDTH = 35.0f;
constexpr float GM_CTL_SKILL_STAT_STANDIN_HEIGHT = 20.0f;

}  // namespace

int GmCtlSkStatProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const auto* record = static_cast<const GmCtlSkStatCreate*>(param ? *static_cast<void**>(param) : nullptr);
        ASSERT_TEXT(record, "msg.createParam");
        ASSERT_TEXT(record->statType < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
        LogMsgA(LOG_VERBOSE, "Stand-in: GmCtlSkStatProc(skill %u, stat %u)", record->skillId, record->statType);
    } else if (hdr->msgId == FRAME_MSG_MEASURE) {
        // Answered here without the default procedure, whereas creation is checked, logged and
        // then passed on to it.
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure->size)
            *measure->size = {GM_CTL_SKILL_STAT_STANDIN_WIDTH, GM_CTL_SKILL_STAT_STANDIN_HEIGHT};
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}
