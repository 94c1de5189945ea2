// The bag bar of the Inventory window: the five carried bag slots, each an
// item slot showing the bag item, and what a drop on one of them asks:
// swap bags, move a bag item into a bag, place or unequip into a bag, or a
// move request to the game view.
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/ui/game/gmitemhelpers.h"
#include "game/ui/game/inventory/inv.h"
#include "game/ui/game/inventory/inv_int.h"

namespace {

// Bar index to bag slot (the same identity maps back).
const uint32_t s_bagMap[INV_BAR_SLOTS] = {0, 1, 2, 3, 4};
const uint32_t s_invBarBackgrounds[INV_BAR_SLOTS] = {10, 12, 11, 11, 12};
// The first five names go to the slots by index. The sixth, at index INV_BAR_SLOTS, goes to the
// trash child, so the array has one entry more than the bar has slots.
const wchar_t* const s_invBarNames[INV_BAR_SLOTS + 1] = {L"Slot1", L"Slot2", L"Slot3", L"Slot4", L"Slot5", L"Trash"};
constexpr uint32_t INV_BAR_SLOT_FLAGS = 7;
// Passed as the position when a drop names only a bag, since a bar slot says nothing about where
// inside it the item should go.
constexpr uint32_t INV_BAR_ANY_SLOT = 255;
constexpr uint32_t INV_BAR_KEY_REMAP_COUNT = 117;

// State of one bar frame, allocated on FRAME_MSG_CREATE and freed on FRAME_MSG_DESTROY. bagItem
// caches the item id shown in each slot, 0 for an empty one. InvBagsDrop reads this cache to
// choose between requests, so InvBagsEvent must keep it in step with the inventory.
struct InvBags {
    uint32_t bagItem[INV_BAR_SLOTS];
    uint32_t frameId;
};

InvBags* InvBagsOf(const FrameMsgHdr* hdr) {
    return static_cast<InvBags*>(*hdr->param);
}

// Pushes the cached item id and the fixed flags to one slot frame. The id travels in the pointer
// value itself, so an empty slot sends null. It must follow each change of bagItem, because this
// message is how the slot frame learns of it.
void InvBagsShowSlot(const InvBags* bar, uint32_t index) {
    const uint32_t slot = FrameGetChild(bar->frameId, index);
    if (!slot)
        return;
    FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM, reinterpret_cast<void*>((uintptr_t)bar->bagItem[index]), nullptr);
    FrameSendMessage(slot, INV_SLOT_MSG_SET_FLAGS, reinterpret_cast<void*>((uintptr_t)INV_BAR_SLOT_FLAGS), nullptr);
}

// The table is indexed by key and holds actions, so the key of a slot is the index whose entry
// equals INV_KEY_ACTION_BAG_FIRST + i. Without a match the slot is sent 0.
void InvBagsShowKeys(const InvBags* bar) {
    uint32_t table[INV_BAR_KEY_REMAP_COUNT] = {};
    FrameGetKeyRemapTable(INV_BAR_KEY_REMAP_COUNT, table);
    for (uint32_t i = 0; i < INV_BAR_SLOTS; ++i) {
        uint32_t key = 0;
        // The first four slots take four consecutive actions from INV_KEY_ACTION_BAG_FIRST; the
        // last one is not looked up and is sent key 0.
        if (i < INV_BAR_SLOTS - 1) {
            for (uint32_t k = 0; k < INV_BAR_KEY_REMAP_COUNT; ++k) {
                // The search goes on after a match, so when two keys carry the same action the
                // higher index wins.
                if (table[k] == INV_KEY_ACTION_BAG_FIRST + i)
                    key = k;
            }
        }
        if (const uint32_t slot = FrameGetChild(bar->frameId, i))
            FrameSendMessage(slot, INV_SLOT_MSG_SET_KEY, reinterpret_cast<void*>((uintptr_t)key), nullptr);
    }
}

// Sends a background to every slot instead of remembering which bag was open before, so the slot
// that was open falls back to its own background. An openBag found nowhere in s_bagMap leaves no
// slot marked.
void InvBagsSetOpen(const InvBags* bar, uint32_t openBag) {
    for (uint32_t i = 0; i < INV_BAR_SLOTS; ++i) {
        const uint32_t background = s_bagMap[i] == openBag ? INV_SLOT_BACKGROUND_OPEN_BAG : s_invBarBackgrounds[i];
        if (const uint32_t slot = FrameGetChild(bar->frameId, i))
            FrameSendMessage(slot, INV_SLOT_MSG_SET_BACKGROUND, reinterpret_cast<void*>((uintptr_t)background),
                             nullptr);
    }
}

// A drop {item, split} on bar slot index.
void InvBagsDrop(const InvBags* bar, uint32_t index, const InvSlotMove& move) {
    ASSERT_TEXT(index < INV_BAR_SLOTS, "bagIndex < arrsize(s_bagMap)");
    const uint32_t itemId = move.itemId;
    const ItemData* data = itemId ? ItemCliGetData(itemId) : nullptr;
    // Id 0 and an id without item data both end here, since the type read below needs data to be
    // non-null.
    if (!data) {
        LogMsgA(LOG_DIAGNOSTIC, "Bag bar: item %u is no longer known; nothing done", itemId);
        return;
    }
    const bool barEmpty = bar->bagItem[index] == 0;
    if (data->type == ITEM_TYPE_BAG) {
        // Starts out of range so that the test below treats the item as lying outside the bag
        // slots unless InvItemBagHeld fills in a real slot.
        uint32_t bagSlot = ITEM_BAG_SLOTS;
        const uint32_t held = InvItemBagHeld(itemId, &bagSlot);
        if (bagSlot < ITEM_BAG_SLOTS) {
            // A bag with items in it, or one dropped on an empty slot, changes its bag slot; an
            // empty bag dropped on an occupied slot goes into the bag there. The bag of slot 1
            // dropped on index 2 sends (1, 2) if it holds 3 items, but asks to move into bag 2 if
            // it holds none and bagItem[2] is set.
            if (held || barEmpty)
                ItemCliSendBagSlotValue((int32_t)bagSlot, (int32_t)s_bagMap[index]);
            else
                ItemCliMoveBagItem(itemId, s_bagMap[index], INV_BAR_ANY_SLOT);
            return;
        }
        // A bag item outside the bag slots holds no bag, so nothing: the
        // server said otherwise.
        if (held) {
            LogMsgA(LOG_WARNING, "Bag bar: bag item %u outside the bag slots holds %u items; dropped", itemId, held);
            return;
        }
        // A loose bag fills an empty bar slot. On an occupied one it falls through to the
        // broadcast at the end and is placed like an ordinary item.
        if (barEmpty) {
            ItemCliEquipBagItem(itemId, s_bagMap[index]);
            return;
        }
    } else {
        const uint32_t equipSlot = ItemCliGetEquippedSlot(itemId);
        // An equip slot below ITEM_EQUIP_SLOTS means the item is worn. Unequipping needs the
        // agent, reached through the inventory that owns the item; if either lookup gives 0 the
        // drop ends here.
        if (equipSlot < ITEM_EQUIP_SLOTS) {
            const uint32_t inventory = ItemCliGetOwnerInventoryId(itemId);
            const uint32_t agent = inventory ? GmItemGetInventoryAgent(inventory) : 0;
            if (!agent) {
                LogMsgA(LOG_DIAGNOSTIC, "Bag bar: equipped item %u belongs to no agent of the player", itemId);
                return;
            }
            GmItemUnequip(agent, equipSlot, (int32_t)s_bagMap[index], INV_BAR_ANY_SLOT);
            return;
        }
    }
    // A split needs a stack of at least two; with a single item the request becomes a whole move.
    const uint32_t split = move.split && ItemCliGetQuantity(itemId) >= 2 ? 1 : 0;
    // The words are item, target bag, position and split flag. InvElementMoveHere broadcasts the
    // same message with the same order, so the two must change together.
    uint32_t record[4] = {itemId, s_bagMap[index], INV_BAR_ANY_SLOT, split};
    FrameBroadcastMessage(UI_MSG_INV_MOVE_ITEM, record, nullptr);
}

void InvBagsNotify(const InvBags* bar, const FrameMsgNotify& notify) {
    // Codes from INV_BAR_SLOTS up are no bag slots and must be dropped before s_bagMap is indexed.
    if (FrameIsDestroying(bar->frameId) || notify.childCode >= INV_BAR_SLOTS)
        return;
    const uint32_t index = notify.childCode;
    void* bagSlot = reinterpret_cast<void*>((uintptr_t)s_bagMap[index]);
    switch (notify.notifyId) {
    case INV_SLOT_NOTIFY_CLICK:
        FrameNotifyParent(bar->frameId, INV_BAGS_NOTIFY_CLICK, bagSlot, nullptr);
        break;
    case INV_SLOT_NOTIFY_HOVER:
        FrameNotifyParent(bar->frameId, INV_BAGS_NOTIFY_HOVER, bagSlot, nullptr);
        break;
    case INV_SLOT_NOTIFY_MOVE:
        InvBagsDrop(bar, index, *static_cast<const InvSlotMove*>(notify.param));
        break;
    default:
        // A book page dropped on a bar slot does nothing.
        break;
    }
}

// Applies inventory broadcasts to the cache. words[0] is the inventory id, and events of other
// inventories are dropped. Added and removed events carry the slot in words[1], an added one also
// the item id in words[2]; a swap carries its two slots there.
void InvBagsEvent(InvBags* bar, uint32_t msgId, const uint32_t* words) {
    if (!words || words[0] != ItemCliGetPlayerInventoryId())
        return;
    switch (msgId) {
    case ITEM_UI_BAG_ADDED:
    case ITEM_UI_BAG_REMOVED:
        // The slot is used directly as a bar index, which works because s_bagMap is an identity
        // map. Slots past the bar are ignored.
        if (words[1] < INV_BAR_SLOTS) {
            bar->bagItem[words[1]] = msgId == ITEM_UI_BAG_ADDED ? words[2] : 0;
            InvBagsShowSlot(bar, words[1]);
        }
        break;
    case ITEM_UI_BAGS_SWAPPED:
        if (words[1] < INV_BAR_SLOTS && words[2] < INV_BAR_SLOTS) {
            const uint32_t first = bar->bagItem[words[1]];
            bar->bagItem[words[1]] = bar->bagItem[words[2]];
            bar->bagItem[words[2]] = first;
            InvBagsShowSlot(bar, words[1]);
            InvBagsShowSlot(bar, words[2]);
        }
        break;
    default:
        break;
    }
}

}  // namespace

int InvBagsProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        auto* bar = new (MEM_ALLOC(sizeof(InvBags), 0)) InvBags{};
        bar->frameId = hdr->frameId;
        *hdr->param = bar;
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        for (uint32_t i = 0; i < INV_BAR_SLOTS; ++i)
            FrameCreate(hdr->frameId, 0, i, InvSlotProc, nullptr, s_invBarNames[i]);
        FrameCreate(hdr->frameId, 0, INV_BAR_CHILD_TRASH, InvTrashProc, nullptr, s_invBarNames[INV_BAR_SLOTS]);
        FrameApplyForm(hdr->frameId, L"Inventory-Bags");
        // The children must exist by now: InvBagsShowSlot looks them up by index and quietly does
        // nothing when one is missing.
        for (uint32_t i = 0; i < INV_BAR_SLOTS; ++i) {
            bar->bagItem[i] = ItemCliGetBagItemId(s_bagMap[i]);
            InvBagsShowSlot(bar, i);
            FrameSendMessage(FrameGetChild(hdr->frameId, i), INV_SLOT_MSG_SET_BACKGROUND,
                             reinterpret_cast<void*>((uintptr_t)s_invBarBackgrounds[i]), nullptr);
        }
        InvBagsShowKeys(bar);
        // Registered last, once the cache and the slots have their first contents.
        for (uint32_t msg : {(uint32_t)ITEM_UI_BAG_ADDED, (uint32_t)ITEM_UI_BAGS_SWAPPED, (uint32_t)ITEM_UI_BAG_REMOVED,
                             (uint32_t)FRAME_MSG_KEY_REMAP})
            FrameRegisterBroadcast(hdr->frameId, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        // InvBags holds plain integers, so freeing it needs no destructor call. Clearing the
        // pointer sends later messages down the path without state.
        if (InvBags* bar = InvBagsOf(hdr)) {
            MemFree(bar);
            *hdr->param = nullptr;
        }
        return 0;
    default:
        break;
    }
    InvBags* bar = hdr->param ? InvBagsOf(hdr) : nullptr;
    if (!bar)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case INV_BAGS_MSG_SET_OPEN:
        InvBagsSetOpen(bar, (uint32_t)reinterpret_cast<uintptr_t>(param));
        return 1;
    case ITEM_UI_BAG_ADDED:
    case ITEM_UI_BAGS_SWAPPED:
    case ITEM_UI_BAG_REMOVED:
        InvBagsEvent(bar, hdr->msgId, static_cast<const uint32_t*>(param));
        return 0;
    // Breaks rather than returns, so the default handler sees the remap too.
    case FRAME_MSG_KEY_REMAP:
        InvBagsShowKeys(bar);
        break;
    case FRAME_MSG_NOTIFY:
        InvBagsNotify(bar, *static_cast<const FrameMsgNotify*>(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
