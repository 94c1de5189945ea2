// The creation pages before they exist: one empty frame per page that
// records the page messages it hears (charcreate_int.h). Its creation is
// logged ("Stand-in: ...").
#include <vector>

#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/ui/game/charcreate/charcreate_int.h"

namespace {

std::vector<CharCreatePageHeard> s_heard;
// Set anew by each page's creation, so it is the context of the page created last, or null if that
// one had none.
CharCreateContext* s_context;

const uint32_t PAGE_MESSAGES[] = {
    CHAR_CREATE_MSG_APPEARANCE, CHAR_CREATE_MSG_SEX,  CHAR_CREATE_MSG_CHAPTER,    CHAR_CREATE_MSG_CAN_CREATE,
    CHAR_CREATE_MSG_SLOT,       CHAR_CREATE_MSG_FLAGS, CHAR_CREATE_MSG_PROFESSION, CHAR_CREATE_MSG_STATE,
};

}  // namespace

uint32_t CharCreateStandInHeardCount() {
    return (uint32_t)s_heard.size();
}

// The pointer leads into the vector: the next recorded message or a clear may invalidate it, so
// read it before sending more. An index past the end gives null.
const CharCreatePageHeard* CharCreateStandInHeard(uint32_t index) {
    return index < s_heard.size() ? &s_heard[index] : nullptr;
}

void CharCreateStandInClearHeard() {
    s_heard.clear();
}

CharCreateContext* CharCreateStandInContext() {
    return s_context;
}

int CharCreatePageStandInProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uint32_t code = FrameGetCode(hdr->frameId);
        s_context = param ? *static_cast<CharCreateContext* const*>(param) : nullptr;
        LogMsgA(LOG_VERBOSE, "Stand-in: creation page %u", code);
        for (uint32_t msg : PAGE_MESSAGES)
            FrameRegisterBroadcast(hdr->frameId, msg);
        return 1;
    }
    default:
        break;
    }
    // Recording goes by this id range, not by PAGE_MESSAGES, so a new message needs an entry there
    // and an id within the range.
    if (hdr->msgId >= CHAR_CREATE_MSG_APPEARANCE && hdr->msgId <= CHAR_CREATE_MSG_STATE) {
        uint32_t word = 0;
        // Only for these three messages is the param read, as a pointer to a 32-bit word; the
        // others are recorded with 0.
        if (param && (hdr->msgId == CHAR_CREATE_MSG_APPEARANCE || hdr->msgId == CHAR_CREATE_MSG_CHAPTER ||
                      hdr->msgId == CHAR_CREATE_MSG_SLOT))
            word = *static_cast<const uint32_t*>(param);
        s_heard.push_back({FrameGetCode(hdr->frameId), hdr->msgId, word});
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}
