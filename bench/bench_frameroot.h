// The end of a benchmark that made its own frame root: the root and its
// frames go, and the frame system's ids and keys start afresh for the next
// benchmark.
#pragma once

#include "base/rtl/prop.h"
#include "engine/event/event_int.h"
#include "engine/frame/frame_int.h"

inline void BenchFrameRootDestroy(Frame* root) {
    IFrameDestroy(root);
    IFrameRecycleIds();
    IFrameResetIds();
    IFrameKeyReset();
}

// A context of the benchmark's own, made current, with its clock started:
// the clients and the clock the frames ask live in it.
inline PropContext* BenchInteractiveContext() {
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    auto* events = static_cast<EventContext*>(PropGet(PROP_SLOT_EVENT));
    events->property = context;
    const EventClockSet clock = {0x01DA0B2C3D4E5F60ull, 0, 0};
    EventDispatch(events, EVENT_CLOCK_SET, sizeof(clock), &clock, false, true);
    return context;
}
