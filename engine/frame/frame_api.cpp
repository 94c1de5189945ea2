// The small state and identity operations of the frame API: shown and
// enabled state, styles, the user word and the state flags the API sets
// directly. Every other API function lives with the module whose behaviour
// it runs.
#include "base/os/oserr.h"
#include "engine/frame/frame_int.h"

namespace {

// Toggles the state bit when the frame's own state differs from `on` (bit
// clear means on) and sends msgId with the new state; the current state
// (1 on, 0 off) when nothing changes.
int SetOwnState(uint32_t frameId, uint32_t bit, uint32_t msgId, int on) {
    ASSERT_TEXT(frameId, "frameId");
    Frame* frame = FrameFromId(frameId);
    const bool isOn = !(frame->state & bit);
    if (isOn == (on != 0))
        return isOn ? 1 : 0;
    IFrameSetState(frame, 0, 0, bit);
    return IFrameSend(frame, msgId, reinterpret_cast<void*>(static_cast<uintptr_t>(on != 0)), nullptr);
}

Frame* Required(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    return FrameFromId(frameId);
}

}  // namespace

int FrameShow(uint32_t frameId, int show) {
    return SetOwnState(frameId, FRAME_STATE_HIDDEN, FRAME_MSG_SHOW, show);
}

int FrameEnable(uint32_t frameId, int enable) {
    return SetOwnState(frameId, FRAME_STATE_DISABLED, FRAME_MSG_ENABLE, enable);
}

bool FrameIsShown(uint32_t frameId) {
    return !(Required(frameId)->state & FRAME_STATE_HIDDEN);
}

bool FrameIsEnabled(uint32_t frameId) {
    return !(Required(frameId)->state & FRAME_STATE_DISABLED);
}

uint32_t FrameIsMouseOver(uint32_t frameId) {
    return Required(frameId)->state & FRAME_STATE_HOVER;
}

uint32_t FrameTestStyles(uint32_t frameId, uint32_t mask) {
    return Required(frameId)->styles & mask;
}

uint32_t FrameGetUserData(uint32_t frameId) {
    return Required(frameId)->userData;
}

void FrameSetUserData(uint32_t frameId, uint32_t userData) {
    Required(frameId)->userData = userData;
}

void FrameSetHideWithUi(uint32_t frameId, int flag) {
    Frame* frame = Required(frameId);
    const uint32_t old = frame->state;
    if (flag)
        IFrameSetState(frame, FRAME_STATE_HIDE_WITH_UI, 0, 0);
    else
        IFrameSetState(frame, 0, FRAME_STATE_HIDE_WITH_UI, 0);
    // Whether the frame is drawn while the UI is hidden changed.
    if (old != frame->state)
        IFrameRenderInvalidateDrawList();
}

void FrameEnableRenderMessage(uint32_t frameId, int enable) {
    Frame* frame = Required(frameId);
    if (enable)
        IFrameSetState(frame, 0, FRAME_STATE_NO_RENDER_MSG, 0);
    else
        IFrameSetState(frame, FRAME_STATE_NO_RENDER_MSG, 0, 0);
}
