// The item client's context in property slot PROP_SLOT_ITEM: creation (with
// the item agent definition), the reset, the destroyer, the UI messages and
// the item agents.
#include <new>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "game/agentview/av.h"
#include "game/item/itemcli_int.h"

using namespace ItemClient;

namespace {

// Keeps the item client's context in property slot PROP_SLOT_ITEM and frees what the context owns,
// either when the slot is destroyed or at a reset that leaves the context itself standing. When
// the engine creates an item agent, AgentFactory makes a record for it, and AgentNotify later
// links or unlinks the item through the item id in that record. UI messages go through
// IItemCliPost, which hands them to a test hook if one is installed and to the frame broadcast
// otherwise.
const ItemCliTestHooks* s_hooks;

const int s_createSlot = PropSetCreateProc(PROP_SLOT_ITEM, ItemCliContextCreate);
const int s_destroySlot = PropSetDestroyProc(PROP_SLOT_ITEM, ItemCliContextDestroy);

void AgentNotify(const AgentNotification* notification) {
    ItemAgent* record = static_cast<ItemAgent*>(notification->targetObject);
    if (!record)
        return;
    switch (notification->code) {
    case NOTIFY_CREATE: {
        // The item may be unknown here. The view is created all the same, and only the link and
        // the assignee need the item.
        CItem* item = ItemCliItemFind(record->itemId);
        if (item)
            item->m_agentId = record->agentId;
        AvItemViewCreate(record->agentId, record->itemId);
        if (item && item->IsAssigned())
            AvItemViewSetAssignee(record->agentId, ItemCliItemGetAssignee(record->itemId));
        break;
    }
    case NOTIFY_DESTROY: {
        CItem* item = ItemCliItemFind(record->itemId);
        // The link is cleared only while it still names this agent. If item 5 has moved on from
        // agent 8 to agent 9, destroying agent 8 leaves the 9 in place.
        if (item && item->m_agentId == record->agentId)
            item->m_agentId = 0;
        AvItemViewRelease(record->agentId);
        // The record leaves the set before it is deleted, because the context's destructor deletes
        // whatever is still listed.
        IItemCliGetContext()->itemAgents.erase(record);
        delete record;
        break;
    }
    default:
        break;
    }
}

// An item agent's creation value is its item id; item agents carry no
// server data.
void AgentFactory(uint32_t agent, uint32_t userValue, uint32_t serverData, AgentNotifyFunc* func,
                  void** object, float*, uint32_t*) {
    if (serverData)
        LogMsgA(LOG_WARNING, "Item agent %u: server data %u ignored", agent, serverData);
    ItemAgent* record = new ItemAgent{agent, userValue};
    IItemCliGetContext()->itemAgents.insert(record);
    *func = AgentNotify;
    *object = record;
}

void FreeItem(CItem* item) {
    delete item;
}

}  // namespace

ItemCliContext::~ItemCliContext() {
    IItemCliTimersReset(this);
    IItemCliMarketClear(this, false);
    for (ItemAgent* record : itemAgents)
        delete record;
    for (auto& entry : inventoryTable)
        delete entry.second;
    for (CItem* item : itemArray)
        FreeItem(item);
    for (CBag* bag : bagArray)
        delete bag;
    INameBuilderFree(nameBuilder);
}

ItemCliContext* IItemCliGetContext() {
    (void)s_createSlot;
    (void)s_destroySlot;
    ItemCliContext* context = static_cast<ItemCliContext*>(PropGet(PROP_SLOT_ITEM));
    ASSERT(context);
    return context;
}

void* ItemCliContextCreate() {
    ItemCliContext* context = new ItemCliContext;
    AgentRegisterDef(ITEM_AGENT_DEF, AgentFactory);
    return context;
}

void ItemCliContextDestroy(void* state) {
    ItemCliContext* context = static_cast<ItemCliContext*>(state);
    // Cancels a scheduled FileTableComplete while the context still exists, since that call
    // fetches the context when it runs.
    IItemCliFileTableReset(context);
    delete context;
}

void ItemCliReset() {
    ItemCliContext* context = IItemCliGetContext();
    IItemCliTimersReset(context);
    IItemCliMarketClear(context, true);
    for (auto& entry : context->inventoryTable)
        delete entry.second;
    context->inventoryTable.clear();
    // This pointer is borrowed from the table, so it must not outlive the deleted inventories.
    context->playerInventory = nullptr;
    for (CItem*& item : context->itemArray) {
        FreeItem(item);
        item = nullptr;
    }
    context->itemArray.clear();
    context->books.clear();
    IItemCliFileTableReset(context);
    for (CBag*& bag : context->bagArray) {
        delete bag;
        bag = nullptr;
    }
    context->bagArray.clear();
    context->bagFree.clear();
}

void ItemCliSetTestHooks(const ItemCliTestHooks* hooks) {
    s_hooks = hooks;
}

// A single word travels in the pointer argument itself, so {5} arrives as the pointer value 5,
// while {5, 2} arrives as the address of a zero-filled record that starts 5, 2. An empty list
// sends null. The record takes eight words at most, whereas a test hook gets the whole list.
void IItemCliPost(uint32_t code, std::initializer_list<uint32_t> words) {
    if (s_hooks && s_hooks->broadcast) {
        s_hooks->broadcast(code, words.begin(), (uint32_t)words.size());
        return;
    }
    if (words.size() == 1) {
        FrameBroadcastMessage(code, reinterpret_cast<void*>((uintptr_t)*words.begin()), nullptr);
        return;
    }
    // The record is valid only during the call.
    uint32_t record[8] = {};
    uint32_t n = 0;
    for (uint32_t word : words) {
        if (n < 8)
            record[n++] = word;
    }
    FrameBroadcastMessage(code, words.size() ? record : nullptr, nullptr);
}
