// The frame system's view of time: the smoothed step of each tick (with its
// carry), the recycling of parked ids, and the start of each update.
#include "base/os/oserr.h"
#include "engine/event/event.h"
#include "engine/frame/frame_int.h"

namespace {

constexpr float SMOOTHED_START = 0.03f;

float s_elapsed;                    // the last tick's raw seconds
float s_step;                       // the last tick's smoothed seconds
float s_smoothed = SMOOTHED_START;
float s_carry;                      // what the steps still owe the real time

}  // namespace

void IFrameResetTime() {
    s_elapsed = 0;
    s_step = 0;
    s_smoothed = SMOOTHED_START;
    s_carry = 0;
}

float IFrameGetStep() {
    return s_step;
}

float IFrameGetElapsed() {
    return s_elapsed;
}

void IFrameOnElapsed(const EventHdr* hdr, const void* data) {
    ASSERT_TEXT(hdr->bytes == sizeof(uint32_t), "hdr.bytes == sizeof(*data)");
    const uint32_t ms = *static_cast<const uint32_t*>(data);
    s_elapsed = (float)ms / 1000.0f;
    if (!ms) {
        // Two events in the same millisecond: no step at all, and the
        // smoothing and its carry are left as they were.
        s_step = 0;
    } else if (s_elapsed < 0.25f) {
        s_smoothed = (float)(s_smoothed + (s_elapsed - s_smoothed) * 0.125f);
        s_step = (float)(s_smoothed + s_carry * 0.125f);
        s_carry = s_carry + s_elapsed - s_step;
    } else {
        s_step = (float)(s_elapsed + s_carry);
        s_carry = 0;
    }
    if (s_step > 0) {
        IFrameRecycleIds();
        FrameMsgTick tick = {s_step, s_elapsed};
        IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
}

void IFrameOnUpdate(const EventHdr* hdr, const void*) {
    if (s_step <= 0)
        return;
    ASSERT_TEXT(hdr->result, "param");
    FrameMsgUpdate update = {s_step, s_elapsed, hdr->result};
    IFrameBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    IFrameRunTimers(s_elapsed);
    const float render = s_step >= 1.0f ? 1.0f : s_step;
    FrameLayoutPass();
    GrDeviceValidate(nullptr);
    float renderSeconds = render;
    IFrameBroadcast(FRAME_MSG_PRE_RENDER, &renderSeconds, nullptr);
    IFrameContentUpdate(render);
    IFrameRenderDraw(render);
    IFrameBroadcast(FRAME_MSG_POST_RENDER, nullptr, nullptr);
    GrDeviceEndFrame(nullptr);
}
