// Event timers: one-shot calls on the context's own clock. Because the clock
// is the context's event time, a timer fires in the same update of a replay
// as in the recorded run.
#include "base/os/oserr.h"
#include "base/rtl/prop.h"
#include "engine/event/event_int.h"

namespace {

EventContext* EvtTimerCurrentContext() {
    EventContext* context = (EventContext*)PropGet(PROP_SLOT_EVENT);
    ASSERT(context);
    return context;
}

}  // namespace

void IEventTimersInit(EventTimerQueue* timers) {
    timers->SetLinkOffset(PRIORITY_LINK_OFFSET(EventTimerNode, due));
}

void EventSetTimer(float seconds, EventHandler handler, uint32_t param) {
    EventContext* context = EvtTimerCurrentContext();
    ASSERT(handler);
    EventTimerNode* node = new EventTimerNode;
    node->handler = handler;
    node->param = param;
    node->start = context->eventTime;
    node->due.SetTime(context->eventTime + (uint32_t)(int32_t)(seconds * 1000.0f));
    context->timers.Insert(node);
}

void EventKillTimer(EventHandler handler, uint32_t param) {
    EventContext* context = EvtTimerCurrentContext();
    EventTimerQueue& timers = context->timers;
    for (unsigned i = 0; i < timers.Count(); ++i) {
        EventTimerNode* node = timers[i];
        if (node->handler == handler && node->param == param) {
            timers.Remove(node);
            delete node;
            return;
        }
    }
}

void IEventRunTimers(EventTimerQueue* timers, uint32_t now) {
    // Timers that a handler sets with a due time not after now run in the
    // same loop.
    while (EventTimerNode* node = timers->Top()) {
        if ((int32_t)(node->due.GetTime() - now) > 0)
            break;
        timers->Remove(node);
        const EventTimerPayload payload = {node->param, (float)(now - node->start) / 1000.0f};
        const EventHandler handler = node->handler;
        delete node;
        ASSERT(handler);
        const EventHdr hdr = {0, EVENT_TIMER, sizeof(payload), nullptr, nullptr};
        handler(&hdr, &payload);
    }
}

bool IEventGetEarliestTimer(EventTimerQueue* timers, uint32_t* due) {
    EventTimerNode* node = timers->Top();
    if (!node)
        return false;
    *due = node->due.GetTime();
    return true;
}

void IEventFreeTimers(EventTimerQueue* timers) {
    while (EventTimerNode* node = timers->Top()) {
        timers->Remove(node);
        delete node;
    }
}
