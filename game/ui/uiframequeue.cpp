// The placement container and the frame queue.
#include "game/ui/uiframequeue.h"

#include "base/os/oserr.h"
#include "base/rtl/array.h"

namespace {

// One row for each queue frame, added on create and removed on destroy. The complement reverses
// the sort: priority 0 gives key 0xffffffff and priority 3 gives 0xfffffffc, so the priority 3
// queue stands first in s_queues.
struct QueueRow {
    uint32_t frameId;
    uint32_t key;  // ~priority: ascending keys put the highest priority first
};

TArray<QueueRow> s_queues;
// The one entry that holds the turn across all queues, 0 for none. An entry hidden by
// UI_QUEUE_NOTIFY_HIDE still holds it, so waiting entries stay hidden until that entry is dequeued
// or destroyed.
uint32_t s_activeFrame;
uint32_t s_sequence;

uint32_t ChildCodeParam(const void* param) {
    ASSERT_TEXT(param, "childCode");
    return *static_cast<const uint32_t*>(param);
}

// --- Placement container ----------------------------------------------------

uint32_t StoredAnchor(const FrameMsgHdr* hdr) {
    // The slot holds the flags themselves, cast to a pointer, not the address of anything. A frame
    // without a slot reads as 0, which centres its items on both axes.
    return hdr->param ? (uint32_t)(uintptr_t)*hdr->param : 0;
}

void UiFrameQueueLayout(const FrameMsgHdr* hdr, const FrameMsgLayout& layout) {
    const uint32_t anchor = StoredAnchor(hdr);
    const float w = layout.clientWidth;
    const float h = layout.clientHeight;
    for (uint32_t child = FrameGetRelative(hdr->frameId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(hdr->frameId, FRAME_REL_NEXT_CHILD, child)) {
        const FrameSize size = FrameMeasure(child, {w, h});
        // Centred unless a flag picks an edge, with y growing upwards. In a 100 x 100 container a
        // 40 x 20 item lands at (30, 40) when centred and at (60, 80) when anchored right and top.
        // If both flags of an axis were set, left and bottom would win.
        float x = w / 2 - size.width / 2;
        if (anchor & UI_ANCHOR_LEFT)
            x = 0;
        else if (anchor & UI_ANCHOR_RIGHT)
            x = w - size.width;
        float y = h / 2 - size.height / 2;
        if (anchor & UI_ANCHOR_BOTTOM)
            y = 0;
        else if (anchor & UI_ANCHOR_TOP)
            y = h - size.height;
        FrameSetRect(child, {x, y}, size);
    }
}

uint32_t CreateItem(uint32_t frameId, const UiPlacementItemCreate& create) {
    return FrameCreate(frameId, create.styles | FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
                       create.childCode, create.frameProc, create.createParam, nullptr);
}

// --- Frame queue ----------------------------------------------------------------

bool IsQueued(uint32_t entry) {
    // The entry's user word is either its sequence number or UI_QUEUE_NOT_QUEUED. A word of 0 is a
    // valid number, reached when the counter wraps, so it counts as queued.
    return FrameGetUserData(entry) != UI_QUEUE_NOT_QUEUED;
}

void BroadcastShown(uint32_t shown) {
    FrameBroadcastMessage(UI_MSG_QUEUE_ENTRY_SHOWN, &shown, nullptr);
}

void Activate(uint32_t entry) {
    // Set before the entry is shown or told, so an entry that asks UI_QUEUE_NOTIFY_IS_ACTIVE while
    // it handles the activation message already gets 1.
    s_activeFrame = entry;
    FrameShow(entry, 1);
    FrameSendMessage(entry, UI_QUEUE_ENTRY_MSG_ACTIVATED, nullptr, nullptr);
    BroadcastShown(1);
    const uint32_t queue = FrameGetParent(entry);
    FrameInvalidateSize(queue);
    FrameInvalidateLayout(queue);
}

// The oldest queued entry of one queue (the first queued child in child order).
uint32_t FirstQueued(uint32_t queue) {
    for (uint32_t child = FrameGetRelative(queue, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(queue, FRAME_REL_NEXT_CHILD, child)) {
        // Child order stands for age here because AddEntry and the requeue notification both move
        // an entry to the end as they number it. A child being destroyed may still carry a number,
        // so it is passed over.
        if (IsQueued(child) && !FrameIsDestroying(child))
            return child;
    }
    return 0;
}

void ActivateNext() {
    uint32_t candidate = 0;
    uint32_t candidateSequence = 0;
    for (unsigned i = 0; i < s_queues.Count(); ++i) {
        // Rows are sorted by key, so once a candidate is known the search ends at the first change
        // of key. With priorities 3, 0, 0 an entry in the first queue wins at once; if that queue
        // is empty, the oldest entries of both priority 0 queues are compared by sequence number.
        if (candidate && i > 0 && s_queues[i].key != s_queues[i - 1].key)
            break;
        const uint32_t entry = FirstQueued(s_queues[i].frameId);
        if (!entry)
            continue;
        const uint32_t sequence = FrameGetUserData(entry);
        if (!candidate || sequence < candidateSequence) {
            candidate = entry;
            candidateSequence = sequence;
        }
    }
    if (candidate)
        Activate(candidate);
}

void Dequeue(uint32_t entry, bool hide) {
    // The word is cleared first so that ActivateNext, further down, cannot pick this same entry
    // again. Only the loss of the active entry brings up another one; dequeuing a waiting entry
    // leaves the turn where it is.
    FrameSetUserData(entry, UI_QUEUE_NOT_QUEUED);
    FrameSetChildOrder(entry, FRAME_ORDER_BEFORE, 0);
    if (hide) {
        FrameShow(entry, 0);
        BroadcastShown(0);
    }
    if (entry == s_activeFrame) {
        s_activeFrame = 0;
        ActivateNext();
    }
}

uint32_t NextSequence() {
    // 0xffffffff is skipped because as a user word it means not queued: after 0xfffffffe comes 0.
    // The number is raised before it is returned, so the first entry after a reset to 0 gets 1.
    s_sequence = s_sequence == 0xfffffffeu ? 0 : s_sequence + 1;
    return s_sequence;
}

uint32_t AddEntry(uint32_t queue, const UiPlacementItemCreate& create) {
    const uint32_t entry = CreateItem(queue, create);
    FrameShow(entry, 0);
    // The entry's own create handler has already run and may have opted out through the user word.
    // Such an entry is returned hidden and unnumbered, and nobody is told about it.
    if (FrameGetUserData(entry) != UI_QUEUE_NOT_QUEUED) {
        FrameSetUserData(entry, NextSequence());
        FrameSetChildOrder(entry, FRAME_ORDER_BEFORE, 0);
        if (s_activeFrame) {
            // The active entry may belong to another queue, which has no interest in this one, so
            // the message is sent only when both share a parent. The new entry waits even if its
            // queue has the higher priority.
            if (FrameGetParent(s_activeFrame) == queue)
                FrameSendMessage(s_activeFrame, UI_QUEUE_ENTRY_MSG_ADDED, nullptr, nullptr);
        } else {
            Activate(entry);
        }
    }
    return entry;
}

void CloseEntry(uint32_t queue, uint32_t childCode) {
    const uint32_t entry = FrameGetChild(queue, childCode);
    if (!entry)
        return;
    // A shown entry is asked and then dequeued, and it stays alive as a hidden or kept child. A
    // hidden one is destroyed outright, and its destroy notification does the dequeuing in Notify.
    // An entry shown but already dequeued is left alone.
    if (FrameIsShown(entry)) {
        if (!IsQueued(entry))
            return;
        // Preset to 1 so that an entry which ignores the message is hidden; it has to write 0 to
        // stay on screen.
        uint32_t close = 1;
        FrameSendMessage(entry, UI_QUEUE_ENTRY_MSG_CLOSING, nullptr, &close);
        Dequeue(entry, close != 0);
    } else {
        FrameDestroy(entry);
    }
}

bool LaterSiblingQueued(uint32_t entry) {
    const uint32_t queue = FrameGetParent(entry);
    for (uint32_t sibling = FrameGetRelative(queue, FRAME_REL_NEXT_CHILD, entry); sibling;
         sibling = FrameGetRelative(queue, FRAME_REL_NEXT_CHILD, sibling)) {
        if (IsQueued(sibling))
            return true;
    }
    return false;
}

bool HasOtherChild(uint32_t queue, uint32_t entry) {
    for (uint32_t child = FrameGetRelative(queue, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(queue, FRAME_REL_NEXT_CHILD, child)) {
        // Entries that opted out of the queue count too, so a self-destroying queue lives on while
        // such a child remains.
        if (child != entry && !FrameIsDestroying(child))
            return true;
    }
    return false;
}

void Notify(const FrameMsgHdr* hdr, const FrameMsgNotify& notify) {
    const uint32_t entry = notify.frameId;
    switch (notify.notifyId) {
    case FRAME_NOTIFY_DESTROYING:
        // The test on s_activeFrame covers an active entry whose user word was changed by someone
        // else; without it the turn would stay with a dead frame and no other entry would come up.
        if (IsQueued(entry) || entry == s_activeFrame)
            Dequeue(entry, true);
        else
            BroadcastShown(0);
        // The dying entry can still be among the children at this point, which is why
        // HasOtherChild is told to leave it out. A queue already being destroyed is not destroyed
        // a second time.
        if ((hdr->styles & UI_QUEUE_STYLE_SELF_DESTROY) && !FrameIsDestroying(hdr->frameId) &&
            !HasOtherChild(hdr->frameId, entry))
            FrameDestroy(hdr->frameId);
        break;
    case UI_QUEUE_NOTIFY_DEQUEUE_HIDE:
        Dequeue(entry, true);
        break;
    case UI_QUEUE_NOTIFY_DEQUEUE_KEEP:
        Dequeue(entry, false);
        break;
    case UI_QUEUE_NOTIFY_HIDE:
        FrameShow(entry, 0);
        BroadcastShown(0);
        break;
    case UI_QUEUE_NOTIFY_REQUEUE:
        // An entry that still waits or holds the turn keeps its number and its place; requeuing it
        // would send it behind younger entries.
        if (entry == s_activeFrame || IsQueued(entry))
            break;
        FrameSetUserData(entry, NextSequence());
        FrameSetChildOrder(entry, FRAME_ORDER_BEFORE, 0);
        // The requeued entry has no special claim: with the turn free, ActivateNext chooses among
        // all queues and may pick an older or higher-priority entry.
        if (!s_activeFrame)
            ActivateNext();
        break;
    case UI_QUEUE_NOTIFY_IS_ACTIVE:
        ASSERT_TEXT(notify.out, "isActive");
        *static_cast<uint32_t*>(notify.out) = entry == s_activeFrame ? 1 : 0;
        break;
    case UI_QUEUE_NOTIFY_SIBLING_QUEUED:
        ASSERT_TEXT(notify.out, "isSiblingEnqueued");
        *static_cast<uint32_t*>(notify.out) = LaterSiblingQueued(entry) ? 1 : 0;
        break;
    default:
        break;
    }
}

void InsertQueue(uint32_t frameId, uint32_t priority) {
    const uint32_t key = ~priority;
    unsigned at = 0;
    // Stops at the first row whose key is not smaller, so a new queue goes in front of others with
    // the same priority. That order has no effect on which entry shows, as ActivateNext compares
    // sequence numbers within a priority.
    while (at < s_queues.Count() && s_queues[at].key < key)
        ++at;
    s_queues.Insert(at, {frameId, key});
}

void RemoveQueue(uint32_t frameId) {
    unsigned at = 0;
    while (at < s_queues.Count() && s_queues[at].frameId != frameId)
        ++at;
    ASSERT_TEXT(at < s_queues.Count(), "ptr != term");
    // The rows must stay sorted by key, since InsertQueue and ActivateNext both stop early on that
    // order.
    s_queues.DeleteOrdered(at);
}

}  // namespace

int UiPlacementContainerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, 0, 0xffffffffu);
        break;
    case FRAME_MSG_PLACED: {
        const auto& placed = *static_cast<const FrameMsgPlaced*>(param);
        const uint32_t anchor = UiChooseAnchor({placed.x, placed.y}, {placed.width, placed.height},
                                               {placed.parentWidth, placed.parentHeight}, false);
        // Placement messages that leave the anchor as it was cost nothing; only a change stores
        // the new flags and asks for another layout, which then reads them back through
        // StoredAnchor.
        if (anchor != StoredAnchor(hdr)) {
            *hdr->param = (void*)(uintptr_t)anchor;
            FrameInvalidateLayout(hdr->frameId);
        }
        break;
    }
    case FRAME_MSG_LAYOUT:
        UiFrameQueueLayout(hdr, *static_cast<const FrameMsgLayout*>(param));
        break;
    case FRAME_MSG_MEASURE: {
        const auto& measure = *static_cast<const FrameMsgMeasure*>(param);
        *measure.size = {measure.availWidth, measure.availHeight};
        return 1;
    }
    case UI_PLACEMENT_MSG_CREATE_ITEM: {
        ASSERT_TEXT(param, "param");
        const uint32_t item = CreateItem(hdr->frameId, *static_cast<const UiPlacementItemCreate*>(param));
        if (out)
            *static_cast<uint32_t*>(out) = item;
        return (int)item;
    }
    case UI_PLACEMENT_MSG_DESTROY_ITEM: {
        const uint32_t itemFrame = FrameGetChild(hdr->frameId, ChildCodeParam(param));
        ASSERT_TEXT(itemFrame, "itemFrame");
        FrameDestroy(itemFrame);
        return 1;
    }
    case UI_PLACEMENT_MSG_GET_ITEM: {
        ASSERT_TEXT(out, "itemFrame");
        *static_cast<uint32_t*>(out) = FrameGetChild(hdr->frameId, ChildCodeParam(param));
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiFrameQueueProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = UiPlacementContainerProc;
        return 0;
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(param && *static_cast<void**>(param), "msg.createParam");
        const uint32_t priority = *static_cast<const uint32_t*>(*static_cast<void**>(param));
        // Checked before this queue's own row is inserted, so it holds just for the first queue
        // made while none exists. No entry of a listed queue can then be holding an old number.
        if (!s_queues.Count())
            s_sequence = 0;
        InsertQueue(hdr->frameId, priority);
        FrameSetMouseFlags(hdr->frameId, 0, 0xffffffffu);
        break;
    }
    case FRAME_MSG_DESTROY:
        RemoveQueue(hdr->frameId);
        break;
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        // The range test relies on the queue notifications having consecutive values, 6 to 11.
        // Other notifications go on to the base procedure.
        if (notify.notifyId == FRAME_NOTIFY_DESTROYING ||
            (notify.notifyId >= UI_QUEUE_NOTIFY_DEQUEUE_HIDE && notify.notifyId <= UI_QUEUE_NOTIFY_SIBLING_QUEUED)) {
            Notify(hdr, notify);
            return 1;
        }
        break;
    }
    case UI_QUEUE_MSG_CLEAR:
        FrameDestroyChildren(hdr->frameId);
        return 1;
    case UI_QUEUE_MSG_CLOSE_ENTRY:
        CloseEntry(hdr->frameId, ChildCodeParam(param));
        return 1;
    case UI_QUEUE_MSG_ADD_ENTRY: {
        ASSERT_TEXT(param, "param");
        const uint32_t entry = AddEntry(hdr->frameId, *static_cast<const UiPlacementItemCreate*>(param));
        if (out)
            *static_cast<uint32_t*>(out) = entry;
        return (int)entry;
    }
    case UI_QUEUE_MSG_GET_ENTRY:
        ASSERT_TEXT(out, "childFrame");
        *static_cast<uint32_t*>(out) = FrameGetChild(hdr->frameId, ChildCodeParam(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

uint32_t UiPlacementContainerCreateItem(uint32_t containerFrameId, uint32_t styles, uint32_t childCode,
                                        FrameProc frameProc, void* createParam) {
    UiPlacementItemCreate create = {styles, childCode, frameProc, createParam};
    uint32_t item = 0;
    FrameSendMessage(containerFrameId, UI_PLACEMENT_MSG_CREATE_ITEM, &create, &item);
    return item;
}

uint32_t UiPlacementContainerGetItem(uint32_t containerFrameId, uint32_t childCode) {
    uint32_t item = 0;
    FrameSendMessage(containerFrameId, UI_PLACEMENT_MSG_GET_ITEM, &childCode, &item);
    return item;
}

uint32_t IUiFrameQueueActive() {
    return s_activeFrame;
}

uint32_t IUiFrameQueueSequence() {
    return s_sequence;
}

void IUiFrameQueueSetSequence(uint32_t sequence) {
    s_sequence = sequence;
}

uint32_t IUiFrameQueueCount() {
    return s_queues.Count();
}

// Call it with no queue frame alive: RemoveQueue asserts that a queue being destroyed still has
// its row.
void IUiFrameQueueReset() {
    s_queues.Truncate(0);
    s_activeFrame = 0;
    s_sequence = 0;
}
