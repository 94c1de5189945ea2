// The event dispatcher: one handler list per event id, ordered by priority
// (higher first, equal priorities in registration order). A dispatch walks
// its list behind a marker node, so that handlers may register and
// unregister handlers, themselves included, while it runs.
#include "base/os/oserr.h"
#include "base/rtl/prop.h"
#include "engine/event/event_int.h"

namespace {

enum : uint32_t {
    NODE_HANDLER = 0,
    NODE_MARKER = 1,
};

EventContext* CurrentContext() {
    EventContext* context = (EventContext*)PropGet(PROP_SLOT_EVENT);
    ASSERT(context);
    return context;
}

void CheckRegistration(uint32_t id, EventHandler handler) {
    ASSERT(id < EVENTS);
    ASSERT(id != EVENT_TIMER);
    ASSERT(handler);
}

}  // namespace

void EventRegisterHandler(uint32_t id, EventHandler handler, int32_t priority) {
    EventContext* context = CurrentContext();
    CheckRegistration(id, handler);
    EventHandlerList& list = context->handlers[id];
    EventHandlerNode* node = new EventHandlerNode;
    node->kind = NODE_HANDLER;
    node->proc = handler;
    node->priority = priority;
    EventHandlerNode* before = list.Head();
    while (before && (before->kind != NODE_HANDLER || before->priority >= priority))
        before = list.Next(before);
    list.Link(node, LIST_LINK_BEFORE, before);
}

void EventUnregisterHandler(uint32_t id, EventHandler handler) {
    EventContext* context = CurrentContext();
    CheckRegistration(id, handler);
    EventHandlerList& list = context->handlers[id];
    for (EventHandlerNode* node = list.Head(); node; node = list.Next(node)) {
        if (node->kind == NODE_HANDLER && node->proc == handler) {
            list.Unlink(node);
            delete node;
            return;
        }
    }
}

void IEventDispatchHandlers(EventHandlerList* lists, uint32_t flags, uint32_t id, uint32_t bytes,
                            const void* data, uint32_t* result) {
    ASSERT_TEXT(id < EVENTS, "id < arrsize(m_handler)");
    uint32_t consumed = 0;
    const EventHdr hdr = {flags, id, bytes, &consumed, result};
    EventHandlerList& list = lists[id];

    // The marker sits behind the handler being called; its link leaves the
    // list when it goes out of scope, also when a handler throws.
    EventHandlerNode marker;
    marker.kind = NODE_MARKER;
    marker.proc = nullptr;
    marker.priority = 0;
    list.Link(&marker, LIST_LINK_AFTER, nullptr);
    while (EventHandlerNode* node = list.Next(&marker)) {
        list.Link(&marker, LIST_LINK_AFTER, node);
        // Another dispatch of this id, further up the call stack, goes on
        // from its own marker.
        if (node->kind == NODE_MARKER)
            break;
        node->proc(&hdr, data);
        if (consumed)
            break;
    }
    list.Unlink(&marker);
}

void IEventDestroyHandlers(EventHandlerList* lists) {
    for (uint32_t id = 0; id < EVENTS; ++id) {
        while (EventHandlerNode* node = lists[id].Head()) {
            lists[id].Unlink(node);
            if (node->kind == NODE_HANDLER)
                delete node;
        }
    }
}
