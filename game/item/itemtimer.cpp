// Item timers on the synchronous agent clock, item assignments and the
// market lists.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "game/agentview/av.h"
#include "game/item/itemcli_int.h"

using namespace ItemClient;

namespace {

// Wrap-safe: a is not later than b.
bool NotLater(uint32_t a, uint32_t b) {
    // The unsigned difference is read as signed, so the order survives the clock's wrap: a =
    // 0xFFFFFFF0 and b = 0x10 give -32, not later. This holds while the two times lie less than
    // 2^31 ms apart.
    return (int32_t)(a - b) <= 0;
}

// Arms the timer for its first event, or takes it out of its queue when the
// list is empty.
void Rearm(CItemTimer* timer) {
    // The list is kept sorted by due time, so its front is the next event to fire.
    if (!timer->m_list.empty()) {
        AgentTimerSet(timer, timer->m_list.front().due);
        return;
    }
    // A timer that is in no queue has nothing to be taken out of.
    if (AgentTimerQueue* queue = timer->GetQueue())
        AgentTimerQueueRemove(queue, timer->GetHeapPosition());
}

// The timer of an item's assignment: its event ends the assignment.
class CAssignTimer : public CItemTimer {
public:
    using CItemTimer::CItemTimer;
    void OnEvent(uint32_t key, uint32_t value) override;
};

void CAssignTimer::OnEvent(uint32_t key, uint32_t) {
    // m_key is the item id the timer was made with; the item is looked up anew rather than held by
    // pointer.
    CItem* item = ItemCliItemFind(m_key);
    if (item && item->IsAssigned()) {
        // An agent id of 0 means there is no view to tell.
        if (item->m_agentId)
            AvItemViewSetAssignee(item->m_agentId, 0);
        item->m_flagsInternal &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
    } else {
        // The item's end would have taken the timer with it.
        LogMsgA(LOG_WARNING, "Item %u: assignment timer without an assigned item", m_key);
    }
    // The event was popped by TimerEvent or, with a delay of 0, never inserted, so normally
    // nothing with this key is left to cancel.
    IItemTimerRemoveEvent(this, key);
    // Deletes this object and, through the destructor, its table entry; no member may be used
    // after it.
    IItemTimerDestroy(this);
}

}  // namespace

CItemTimer::~CItemTimer() {
    // The destructor cancels nothing itself. IItemTimerDestroy empties the list first, so timers
    // end through it and not by a plain delete.
    ASSERT_TEXT(m_list.empty(), "!m_list.Head()");
    if (m_inTable) {
        ItemCliContext* context = IItemCliGetContext();
        auto it = context->timers.find(m_key);
        // The entry goes only when it points to this timer, so another timer stored under the same
        // key keeps its place.
        if (it != context->timers.end() && it->second == this)
            context->timers.erase(it);
    }
}

// Takes one event per call; events due at the same time each need a call of their own, which Rearm
// asks for.
void CItemTimer::TimerEvent() {
    ASSERT_TEXT(!m_list.empty(), "node");
    // A copy, because pop_front destroys the node.
    const ItemTimerEvent event = m_list.front();
    m_list.pop_front();
    // Must come before OnEvent: the handler may delete the timer, and events it adds need a list
    // and a queue that already agree.
    Rearm(this);
    // May destroy the timer.
    OnEvent(event.key, event.value);
}

// Inserts the event in due order. With a delay of 0 the handler runs inside this call, so the
// timer may be gone when it returns.
void IItemTimerAddEvent(CItemTimer* timer, uint32_t key, uint32_t delayMs, uint32_t value) {
    if (!delayMs) {
        timer->OnEvent(key, value);
        return;
    }
    // The sum may wrap past zero; NotLater still orders it correctly.
    const uint32_t due = AgentGetSyncTime() + delayMs;
    auto it = timer->m_list.begin();
    // Stops at the first event due at the same time or later, so a tie goes in front of the older
    // event: dues 50, 100, 200 and a new 100 give 50, new 100, old 100, 200.
    while (it != timer->m_list.end() && !NotLater(due, it->due))
        ++it;
    const bool first = it == timer->m_list.begin();
    timer->m_list.insert(it, ItemTimerEvent{due, key, value});
    // Behind another event the timer is already armed for an earlier or equal time.
    if (first)
        AgentTimerSet(timer, due);
}

// Cancels the first event with the key and leaves later ones with the same key; an unknown key
// changes nothing.
void IItemTimerRemoveEvent(CItemTimer* timer, uint32_t key) {
    for (auto it = timer->m_list.begin(); it != timer->m_list.end(); ++it) {
        if (it->key != key)
            continue;
        const ItemTimerEvent event = *it;
        const bool first = it == timer->m_list.begin();
        timer->m_list.erase(it);
        if (first)
            Rearm(timer);
        // Called last, when list and queue agree again. The erase has ended the iterator, so the
        // loop must not go on.
        timer->OnCancel(event.key, event.value);
        return;
    }
}

void IItemTimerDestroy(CItemTimer* timer) {
    // Each event leaves the list before its OnCancel, and the list is read afresh each round, so
    // an event added by OnCancel is cancelled too.
    while (!timer->m_list.empty()) {
        const ItemTimerEvent event = timer->m_list.front();
        timer->m_list.pop_front();
        timer->OnCancel(event.key, event.value);
    }
    delete timer;
}

void IItemCliTimersReset(ItemCliContext* context) {
    // Called while the context may be leaving its slot: the timers are
    // unlinked here rather than by their destructors.
    std::vector<CItemTimer*> timers;
    for (auto& entry : context->timers) {
        // With the mark cleared the destructor does not look into the current context, which may
        // be another one or none.
        entry.second->m_inTable = false;
        timers.push_back(entry.second);
    }
    // Emptied before the first timer is destroyed, so no cancel handler can find a dying timer
    // through the table.
    context->timers.clear();
    for (CItemTimer* timer : timers)
        IItemTimerDestroy(timer);
}

// ---------------------------------------------------------------------------
// Assignments.

bool ItemCliItemAssign(uint32_t itemId, uint32_t assignee, uint32_t ms) {
    CItem* item = ItemCliItemFind(itemId);
    if (!item || !item->IsDetailHigh()) {
        LogMsgA(LOG_WARNING, "Item %u: assignment of an item %s; dropped", itemId,
                item ? "without detail" : "that is unknown");
        return false;
    }
    // Ends the running assignment and frees its timer, so the old due time cannot end the new
    // assignment.
    if (item->IsAssigned())
        ItemCliItemUnassign(itemId);
    item->m_flagsInternal |= ITEM_FLAG_INTERNAL_ASSIGNED;
    ItemCliContext* context = IItemCliGetContext();
    // Creates a null entry when the item has no timer, which is also the case after the unassign
    // above.
    CItemTimer*& slot = context->timers[itemId];
    if (!slot) {
        slot = new CAssignTimer(itemId);
        // Makes the destructor erase the table entry.
        slot->m_inTable = true;
    }
    // The assignee keeps its low 16 bits: 0x12345 is stored as 0x2345.
    CItemTimer* timer = slot;
    // A delay of 0 ends the assignment inside the call and frees the timer:
    // the assignee is stored first and the timer is not touched afterwards.
    timer->m_assignee = assignee & 0xFFFF;
    IItemTimerAddEvent(timer, 0, ms, 0);
    return true;
}

// Returns false for an unknown item; an item without an assignment already is in the wanted state
// and gives true.
bool ItemCliItemUnassign(uint32_t itemId) {
    CItem* item = ItemCliItemFind(itemId);
    if (!item) {
        LogMsgA(LOG_WARNING, "Item %u: end of the assignment of an unknown item; dropped", itemId);
        return false;
    }
    if (!item->IsAssigned())
        return true;
    ItemCliContext* context = IItemCliGetContext();
    auto it = context->timers.find(itemId);
    // The timer's destructor erases the entry, so the iterator is dead after this call.
    if (it != context->timers.end())
        IItemTimerDestroy(it->second);
    if (item->m_agentId)
        AvItemViewSetAssignee(item->m_agentId, 0);
    item->m_flagsInternal &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
    return true;
}

// Returns 0 for an unknown or unassigned item as well, so a stored assignee of 0 cannot be told
// from none.
uint32_t ItemCliItemGetAssignee(uint32_t itemId) {
    const CItem* item = ItemCliItemFind(itemId);
    if (!item || !item->IsAssigned())
        return 0;
    ItemCliContext* context = IItemCliGetContext();
    auto it = context->timers.find(itemId);
    return it != context->timers.end() ? it->second->m_assignee : 0;
}

// ---------------------------------------------------------------------------
// Market lists.

void ItemCliMarketAddEntry(uint32_t itemId, uint32_t first, uint32_t second, uint32_t ageSeconds) {
    ItemCliContext* context = IItemCliGetContext();
    if (context->marketPending.size() >= ITEM_MARKET_PENDING_MAX) {
        LogMsgA(LOG_WARNING, "Item market: %u entries wait for a list; entry of item %u dropped",
                ITEM_MARKET_PENDING_MAX, itemId);
        return;
    }
    // Grows the room in steps of 16 entries instead of leaving the growth to the vector.
    if (context->marketPending.size() == context->marketPending.capacity())
        context->marketPending.reserve(context->marketPending.size() + 16);
    // Stores the time the entry began rather than its age: at second 1000 an age of 10 gives the
    // stamp 990.
    const uint32_t now = (uint32_t)TimeGetSeconds();
    context->marketPending.push_back(MarketEntry{itemId, first, second, now - ageSeconds});
}

void ItemCliMarketSetList(uint32_t index, uint32_t value) {
    // Returns before the pending entries are touched; they wait for the next valid index.
    if (index >= ITEM_MARKET_LISTS)
        return;
    ItemCliContext* context = IItemCliGetContext();
    std::unique_ptr<MarketList>& list = context->marketLists[index];
    if (!list)
        list = std::make_unique<MarketList>();
    list->entries.clear();
    list->value = 0;
    if (!context->marketPending.empty()) {
        // The swap hands the list's old buffer to marketPending, which is why that is shrunk
        // afterwards.
        list->entries.swap(context->marketPending);
        context->marketPending.clear();
        context->marketPending.shrink_to_fit();
    }
    list->value = value;
    // Posted last, so a receiver that reads the list finds entries and value complete. An emptied
    // list is announced too.
    IItemCliPost(ITEM_UI_MARKET_LIST, {index});
}

void ItemCliMarketRemoveItem(uint32_t itemId) {
    ItemCliContext* context = IItemCliGetContext();
    for (uint32_t index = 0; index < ITEM_MARKET_LISTS; ++index) {
        MarketList* list = context->marketLists[index].get();
        if (!list)
            continue;
        std::vector<MarketEntry>& entries = list->entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].itemId != itemId)
                continue;
            // Fills the gap with the last entry instead of shifting, so order is not kept:
            // removing 11 from 10, 11, 12, 13 leaves 10, 13, 12.
            entries[i] = entries.back();
            entries.pop_back();
            IItemCliPost(ITEM_UI_MARKET_LIST, {index});
            // At most one entry goes per list, with one message for each list changed; pending
            // entries are not searched.
            break;
        }
    }
}

// Frees the lists and the pending entries; a message goes out just for lists that existed, and
// none when announce is false.
void IItemCliMarketClear(ItemCliContext* context, bool announce) {
    for (uint32_t index = 0; index < ITEM_MARKET_LISTS; ++index) {
        if (!context->marketLists[index])
            continue;
        context->marketLists[index].reset();
        if (announce)
            IItemCliPost(ITEM_UI_MARKET_LIST, {index});
    }
    context->marketPending.clear();
    context->marketPending.shrink_to_fit();
}

void ItemCliMarketClear() {
    IItemCliMarketClear(IItemCliGetContext(), true);
}

// The pointer leads into the list's own storage and ends with the next change to that list. Use
// count, not the pointer, to tell whether there are entries.
const MarketEntry* ItemCliMarketGetList(uint32_t index, uint32_t* count, uint32_t* value) {
    *count = 0;
    *value = 0;
    if (index >= ITEM_MARKET_LISTS)
        return nullptr;
    const MarketList* list = IItemCliGetContext()->marketLists[index].get();
    if (!list)
        return nullptr;
    *count = (uint32_t)list->entries.size();
    *value = list->value;
    return list->entries.data();
}

uint32_t ItemCliMarketPendingCount() {
    return (uint32_t)IItemCliGetContext()->marketPending.size();
}
