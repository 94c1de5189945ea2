// The HUD's agent status bar until it lands (stand-in, logged "Stand-in:
// ..."): a frame that keeps what it is told and reports a press to its
// parent; it draws nothing.
#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "game/ui/game/gm.h"

namespace {

constexpr FrameSize GM_AGENT_STATUS_STANDIN_SIZE = {160, 16};
// Private to this file: GmAgentStatusStandInGet uses it to reach the state held in the frame's
// slot.
constexpr uint32_t GM_AGENT_STATUS_STANDIN_MSG_GET = FRAME_MSG_EX + 60;  // param: GmAgentStatusStandInState*

// The state hangs in the frame's slot. The result is null when there is no slot or no state in it,
// and callers must check for that.
GmAgentStatusStandInState* GmAgentStatusStandInOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<GmAgentStatusStandInState*>(*hdr->param) : nullptr;
}

}  // namespace

// The state block lives from the create message to the destroy message; in between, the three
// setters write it and the get message copies it out.
int GmAgentStatusProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        if (hdr->param) {
            auto* state = static_cast<GmAgentStatusStandInState*>(MEM_ALLOC(sizeof(GmAgentStatusStandInState), 0));
            *state = {0, 1, 0};
            *hdr->param = state;
        }
        break;
    case FRAME_MSG_DESTROY:
        if (GmAgentStatusStandInState* state = GmAgentStatusStandInOf(hdr)) {
            // The slot is cleared after the free so that a later message finds null and not a
            // dangling pointer.
            MemFree(state);
            *hdr->param = nullptr;
        }
        break;
    case GM_AGENT_STATUS_MSG_PRESENT:
    case GM_AGENT_STATUS_MSG_SET_ID:
    case GM_AGENT_STATUS_MSG_SELECTED:
        if (GmAgentStatusStandInState* state = GmAgentStatusStandInOf(hdr)) {
            // The value travels in the pointer itself, so a null param stores 0.
            const uint32_t value = (uint32_t)(uintptr_t)param;
            if (hdr->msgId == GM_AGENT_STATUS_MSG_PRESENT)
                state->present = value;
            else if (hdr->msgId == GM_AGENT_STATUS_MSG_SET_ID)
                state->id = value;
            else
                state->selected = value;
            LogMsgA(LOG_VERBOSE, "Stand-in: GmAgentStatusProc message %u {%u}", hdr->msgId, value);
        }
        return 1;
    case GM_AGENT_STATUS_STANDIN_MSG_GET:
        // Returns 1 only when a copy was made, which is how the getter tells success from a frame
        // without state. The destination must not be null.
        if (const GmAgentStatusStandInState* state = GmAgentStatusStandInOf(hdr)) {
            *static_cast<GmAgentStatusStandInState*>(param) = *state;
            return 1;
        }
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        // Presses of other buttons are consumed too, but the parent is not told of them.
        if (mouse && mouse->button == 0)
            FrameNotifyParent(hdr->frameId, GM_AGENT_STATUS_NOTIFY_CLICK, (void*)(uintptr_t)1, nullptr);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure && measure->size)
            *measure->size = GM_AGENT_STATUS_STANDIN_SIZE;
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// The class check comes before the send because the message number is private to this class and
// could mean something else to another. On false the caller's state is left untouched.
bool GmAgentStatusStandInGet(uint32_t frameId, GmAgentStatusStandInState* state) {
    if (!frameId || !FrameIsValid(frameId) || !FrameHasClass(frameId, GmAgentStatusProc))
        return false;
    return FrameSendMessage(frameId, GM_AGENT_STATUS_STANDIN_MSG_GET, state, nullptr) != 0;
}
