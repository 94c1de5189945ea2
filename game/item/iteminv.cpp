// Inventories: the bags an agent carries, the placement of items in them,
// gold, the player's equip sets, the shown state of the weapon slots and the
// equipment spec; and the inventory queries.
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/item/itemcli_int.h"

using namespace ItemClient;

namespace {

// Applies inventory operations to bags, items and equip sets and tells the UI about each step. The
// public operations look up ids, refuse a value that breaks a rule before they change anything,
// and then work through shared helpers. Place and IItemCliUnplace are the pair that keeps a bag's
// slots and count in step with the item's own parent, slot and flag. Both also refresh the other
// weapon slot and the active equip set when equipment slots 0 or 1 change. The queries at the end
// only read this state, mostly for the player's inventory, and answer 0 or a limit value when
// there is nothing to report.
constexpr uint32_t NO_ITEM = 0;

uint32_t IdOf(const CItem* item) {
    return item ? item->m_itemId : NO_ITEM;
}

// Logs a server value that breaks a rule of an operation; returns false.
bool Refuse(const char* operation, uint32_t inventoryId, const char* rule) {
    LogMsgA(LOG_WARNING, "%s: inventory %u: %s; dropped", operation, inventoryId, rule);
    return false;
}

// Slots 0 and 1 are hidden while the inventory has a held item, and slot 1 is also hidden by a
// two-handed item in slot 0. With a two-handed item in slot 0, another in slot 1 and nothing held,
// slot 0 is shown and slot 1 is not. Other slots are shown whenever their item is in an inventory.
bool Shown(const CInventory* inventory, const CItem* item, uint32_t slot) {
    if (!item || !item->IsInInventory())
        return false;
    if (slot == 0)
        return !inventory->m_itemHeld;
    if (slot == 1) {
        // Read from the bag as it stands now, so callers must update the bag before they ask.
        const CItem* first = inventory->m_bagEquip ? inventory->m_bagEquip->GetItem(0) : nullptr;
        return !inventory->m_itemHeld && !(first && (first->m_data.flags & ITEM_FLAG_TWO_HANDED));
    }
    return true;
}

CItem* EquipItem(const CInventory* inventory, uint32_t slot) {
    return inventory->m_bagEquip ? inventory->m_bagEquip->GetItem(slot) : nullptr;
}

// Posts the current shown state again after something it depends on has changed. An empty slot
// posts nothing, except that slot 0 may still have a held item to announce.
void RefreshWeaponSlot(CInventory* inventory, uint32_t slot) {
    if (CItem* item = EquipItem(inventory, slot)) {
        IItemCliPost(ITEM_UI_EQUIP_SHOWN,
                     {inventory->m_id, item->m_itemId, slot, Shown(inventory, item, slot) ? 1u : 0u});
    }
    // A held item of type ITEM_TYPE_HELD appears in slot 0. Its message comes after the one that
    // hides the equipped item, so the last word on the slot is the held item.
    const CItem* held = inventory->m_itemHeld;
    if (slot == 0 && held && held->m_data.type == ITEM_TYPE_HELD)
        IItemCliPost(ITEM_UI_EQUIP_SHOWN, {inventory->m_id, held->m_itemId, 0, 1});
}

// Stores a pair of items in one set and adjusts the bit for that set in each changed item's mask.
// For set 2 the bit is 1 << 2 = 4, so an old item with mask 6 goes to 2 and stays in set 1. Null
// empties a position. The closing ITEM_UI_SET_CHANGED is posted even if neither position changed.
void SetEquipSet(CInventory* inventory, uint32_t set, CItem* first, CItem* second) {
    ASSERT_TEXT(set < ITEM_PLAYER_EQUIP_SETS, "set < ITEM_PLAYER_EQUIP_SETS");
    CItem* wanted[2] = {first, second};
    for (uint32_t position = 0; position < 2; ++position) {
        CItem* old = inventory->m_equipSet[set][position];
        CItem* now = wanted[position];
        if (old == now)
            continue;
        if (old) {
            old->m_equipSetMask &= (uint8_t)~(1u << set);
            IItemCliPost(ITEM_UI_SET_MASK, {inventory->m_id, old->m_itemId, old->m_equipSetMask});
        }
        if (now) {
            now->m_equipSetMask |= (uint8_t)(1u << set);
            IItemCliPost(ITEM_UI_SET_MASK, {inventory->m_id, now->m_itemId, now->m_equipSetMask});
        }
        inventory->m_equipSet[set][position] = now;
    }
    IItemCliPost(ITEM_UI_SET_CHANGED, {inventory->m_id, set});
}

// The active set takes the items of equipment slots 0 and 1.
void ActiveSetFollows(CInventory* inventory) {
    // Foreign inventories keep no equip sets, and each caller of SetEquipSet makes this test
    // first.
    if (inventory->m_foreign)
        return;
    SetEquipSet(inventory, inventory->m_equipSetActive, EquipItem(inventory, 0),
                EquipItem(inventory, 1));
}

// Expects a slot within the bag's capacity and an item already taken out of its former place, as
// neither is tested here. The bag and item are fully updated before the first message, because
// Shown reads both.
void Place(CInventory* inventory, CItem* item, CBag* bag, uint32_t slot) {
    bag->m_items[slot] = item;
    ++bag->m_itemCount;
    item->m_flagsInternal |= ITEM_FLAG_INTERNAL_INVENTORY;
    item->m_bagParent = bag;
    item->m_slot = (uint8_t)slot;
    if (bag->m_kind == ITEM_BAG_KIND_EQUIP) {
        IItemCliPost(ITEM_UI_EQUIP_SHOWN,
                     {inventory->m_id, item->m_itemId, slot, Shown(inventory, item, slot) ? 1u : 0u});
        // Each weapon slot can change how the other is shown, for example when a two-handed item
        // enters slot 0. 1 - slot names the other one: 1 for slot 0, and 0 for slot 1.
        if (slot <= 1) {
            RefreshWeaponSlot(inventory, 1 - slot);
            ActiveSetFollows(inventory);
        }
    } else {
        IItemCliPost(ITEM_UI_ITEM_PLACED, {inventory->m_id, item->m_itemId, bag->m_bagSlot, slot});
    }
}

// Whether an item may go into a bag's slot (free, or holding the item).
bool CheckTarget(const char* operation, uint32_t inventoryId, const CItem* item, const CBag* bag,
                 uint32_t slot) {
    if (slot >= bag->Capacity())
        return Refuse(operation, inventoryId, "slot beyond the bag");
    // The item's own slot passes, so moving an item to where it already is succeeds.
    if (bag->m_items[slot] && bag->m_items[slot] != item)
        return Refuse(operation, inventoryId, "slot taken");
    return true;
}

// The announcements and bookkeeping of a bag leaving its inventory: its
// items lose their place (and leave the equip sets), the inventory's slot is
// cleared.
void RemoveBag(CInventory* inventory, CBag* bag) {
    // The items and their slots are noted before the bag is emptied, since the set bookkeeping and
    // the removal messages below still need them.
    std::vector<std::pair<CItem*, uint32_t>> items;
    for (uint32_t slot = 0; slot < bag->Capacity(); ++slot) {
        if (CItem* item = bag->m_items[slot])
            items.push_back({item, slot});
    }
    IItemCliBagEmpty(bag);
    for (auto& [item, slot] : items) {
        (void)slot;
        if (item->m_equipSetMask)
            IItemCliTakeOutOfSets(inventory, item);
    }
    if (bag->m_kind == ITEM_BAG_KIND_EQUIP) {
        inventory->m_bagEquip = nullptr;
    } else {
        // The index is in range because both callers have checked that this very bag sits in that
        // slot of the inventory.
        inventory->m_bag[bag->m_bagSlot] = nullptr;
        if (bag->m_kind == ITEM_BAG_KIND_STORAGE && inventory->m_storageBagCount)
            --inventory->m_storageBagCount;
    }
    bag->m_inventory = nullptr;
    // Only basic bags are announced. Their items are reported gone first and the bag last, the
    // reverse of AnnounceBagAdded.
    if (bag->m_kind == ITEM_BAG_KIND_BASIC) {
        for (auto& [item, slot] : items)
            IItemCliPost(ITEM_UI_ITEM_REMOVED, {inventory->m_id, item->m_itemId, bag->m_bagSlot, slot});
        IItemCliPost(ITEM_UI_BAG_REMOVED, {inventory->m_id, bag->m_bagSlot});
    }
}

void AnnounceBagAdded(CInventory* inventory, CBag* bag) {
    if (bag->m_kind != ITEM_BAG_KIND_BASIC)
        return;
    // The bag is announced before its items, so each placement message refers to a bag already
    // reported.
    IItemCliPost(ITEM_UI_BAG_ADDED, {inventory->m_id, bag->m_bagSlot, IdOf(bag->m_bagItem)});
    for (uint32_t slot = 0; slot < bag->Capacity(); ++slot) {
        if (CItem* item = bag->m_items[slot])
            IItemCliPost(ITEM_UI_ITEM_PLACED, {inventory->m_id, item->m_itemId, bag->m_bagSlot, slot});
    }
}

CInventory* Player() {
    return IItemCliGetContext()->playerInventory;
}

// Folds three cases into null: no player inventory, a slot out of range and a slot without a bag.
// The bag queries below then need a single test.
CBag* PlayerBag(uint32_t bagSlot) {
    CInventory* inventory = Player();
    return inventory && bagSlot < ITEM_BAG_SLOTS ? inventory->m_bag[bagSlot] : nullptr;
}

}  // namespace

CInventory* IItemCliInventoryFind(uint32_t inventoryId) {
    ItemCliContext* context = IItemCliGetContext();
    auto it = context->inventoryTable.find(inventoryId);
    return it == context->inventoryTable.end() ? nullptr : it->second;
}

// Works only for items whose type belongs to equipment slot 0 or 1, which are the two positions of
// a set. An item for slot 1 with mask 5 is taken out of sets 0 and 2, and the first item of each
// of those sets stays.
void IItemCliTakeOutOfSets(CInventory* inventory, CItem* item) {
    if (inventory->m_foreign)
        return;
    const uint32_t equipSlot = ItemTypeGetEquipSlot(item->m_data.type);
    if (equipSlot > 1)
        return;
    ASSERT_TEXT(!(item->m_equipSetMask & ~ITEM_EQUIP_SET_MASK), "!(setMask & ~ITEM_EQUIP_SET_MASK)");
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        // SetEquipSet clears bits of this mask during the loop, but only the bit of the set being
        // handled, so the bits still to be tested remain valid.
        if (!(item->m_equipSetMask & (1u << set)))
            continue;
        if (equipSlot == 1)
            SetEquipSet(inventory, set, inventory->m_equipSet[set][0], nullptr);
        else
            SetEquipSet(inventory, set, nullptr, inventory->m_equipSet[set][1]);
    }
}

// The item must have a parent bag, which callers check. Only the active set follows a change in
// the weapon slots. Membership in other sets is kept, and callers that want it gone use
// IItemCliTakeOutOfSets as well.
void IItemCliUnplace(CInventory* inventory, CItem* item) {
    CBag* bag = item->m_bagParent;
    // Bag and slot are saved first because the item's own copies are cleared below, while the
    // messages still need them.
    const uint32_t slot = item->m_slot;
    bag->m_items[slot] = nullptr;
    --bag->m_itemCount;
    item->m_flagsInternal &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    item->m_bagParent = nullptr;
    item->m_slot = 0;
    if (bag->m_kind == ITEM_BAG_KIND_EQUIP) {
        IItemCliPost(ITEM_UI_EQUIP_REMOVED, {inventory->m_id, item->m_itemId, slot});
        if (slot <= 1)
            RefreshWeaponSlot(inventory, 1 - slot);
    }
    IItemCliPost(ITEM_UI_ITEM_REMOVED, {inventory->m_id, item->m_itemId, bag->m_bagSlot, slot});
    // Runs after the slot has been emptied, so the active set reads null for it and drops the
    // item.
    if (bag->m_kind == ITEM_BAG_KIND_EQUIP && slot <= 1)
        ActiveSetFollows(inventory);
}

bool ItemCliInventoryCreate(uint32_t inventoryId, bool foreign) {
    ItemCliContext* context = IItemCliGetContext();
    // Storing over an existing entry would lose the only owning pointer to the earlier inventory.
    if (context->inventoryTable.count(inventoryId))
        return Refuse("ItemCliInventoryCreate", inventoryId, "inventory exists");
    CInventory* inventory = new CInventory;
    inventory->m_id = inventoryId;
    inventory->m_foreign = foreign ? 1 : 0;
    context->inventoryTable[inventoryId] = inventory;
    // The most recent inventory that is not foreign counts as the player's. An earlier one stays
    // in the table and can still be reached by id.
    if (!foreign)
        context->playerInventory = inventory;
    return true;
}

bool ItemCliInventoryDestroy(uint32_t inventoryId) {
    ItemCliContext* context = IItemCliGetContext();
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    if (!inventory)
        return Refuse("ItemCliInventoryDestroy", inventoryId, "unknown inventory");
    // The player pointer is only borrowed, so it is dropped before the inventory is deleted.
    // Player() would otherwise return a freed record.
    if (context->playerInventory == inventory)
        context->playerInventory = nullptr;
    for (CBag* bag : inventory->m_bag) {
        if (bag)
            ItemCliBagFree(bag);
    }
    // The equipment bag and bags removed or never given a slot stay in the
    // bag table; none of them may keep items or point at the freed record.
    for (CBag* bag : context->bagArray) {
        if (bag && bag->m_inventory == inventory) {
            IItemCliBagEmpty(bag);
            bag->m_inventory = nullptr;
        }
    }
    context->inventoryTable.erase(inventoryId);
    delete inventory;
    return true;
}

bool ItemCliInventoryAddBag(uint32_t inventoryId, uint32_t bagId) {
    static const char* const op = "ItemCliInventoryAddBag";
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    CBag* bag = ItemCliBagFind(bagId);
    if (!inventory || !bag)
        return Refuse(op, inventoryId, inventory ? "unknown bag" : "unknown inventory");
    // A bag belongs to one inventory at a time. It has to be removed from the old one before it
    // can join another.
    if (bag->m_inventory)
        return Refuse(op, inventoryId, "bag already in an inventory");
    // The equipment bag has a pointer of its own and takes up none of the numbered bag slots.
    if (bag->m_kind == ITEM_BAG_KIND_EQUIP) {
        if (inventory->m_bagEquip)
            return Refuse(op, inventoryId, "second equipment bag");
        inventory->m_bagEquip = bag;
    } else if (bag->m_bagSlot < ITEM_BAG_SLOTS) {
        if (inventory->m_bag[bag->m_bagSlot])
            return Refuse(op, inventoryId, "bag slot taken");
        inventory->m_bag[bag->m_bagSlot] = bag;
        if (bag->m_kind == ITEM_BAG_KIND_STORAGE)
            ++inventory->m_storageBagCount;
    } else {
        // A bag with no slot is not taken into the slots; it still belongs
        // to the inventory.
    }
    // The bag may have been filled before it joined, so the items already in it get their place
    // and inventory flag now.
    for (uint32_t slot = 0; slot < bag->Capacity(); ++slot) {
        if (CItem* item = bag->m_items[slot]) {
            item->m_flagsInternal |= ITEM_FLAG_INTERNAL_INVENTORY;
            item->m_bagParent = bag;
            item->m_slot = (uint8_t)slot;
        }
    }
    bag->m_inventory = inventory;
    // Announced last, when the bag and its items already carry their new links.
    AnnounceBagAdded(inventory, bag);
    return true;
}

// Unlike ItemCliInventoryAddBag, which uses the slot stored in the bag, this takes the slot from
// the caller and writes it into the bag. It also links the item that represents the bag. An
// equipment bag is refused, as it has no numbered slot.
bool ItemCliInventoryAddBagAtSlot(uint32_t inventoryId, uint32_t bagId, uint32_t bagSlot) {
    static const char* const op = "ItemCliInventoryAddBagAtSlot";
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    CBag* bag = ItemCliBagFind(bagId);
    if (!inventory || !bag)
        return Refuse(op, inventoryId, inventory ? "unknown bag" : "unknown inventory");
    if (bagSlot >= ITEM_BAG_SLOTS)
        return Refuse(op, inventoryId, "bag slot out of range");
    if (inventory->m_bag[bagSlot])
        return Refuse(op, inventoryId, "bag slot taken");
    if (bag->m_inventory || bag->m_kind == ITEM_BAG_KIND_EQUIP)
        return Refuse(op, inventoryId, "bag already in an inventory or the equipment bag");
    CItem* bagItem = bag->m_bagItem;
    // An item serving as a bag cannot lie in a bag at the same time, so it must be unplaced before
    // its bag is added.
    if (bagItem && bagItem->m_bagParent)
        return Refuse(op, inventoryId, "bag item still in a bag");
    if (bagItem) {
        bagItem->m_flagsInternal |= ITEM_FLAG_INTERNAL_INVENTORY;
        // This link lets ItemCliGetOwnerInventoryId find the inventory of an item that has no
        // parent bag because it is itself the bag.
        bagItem->m_ownBag = bag;
        bagItem->m_bagParent = nullptr;
    }
    bag->m_inventory = inventory;
    bag->m_bagSlot = bagSlot;
    inventory->m_bag[bagSlot] = bag;
    if (bag->m_kind == ITEM_BAG_KIND_STORAGE)
        ++inventory->m_storageBagCount;
    AnnounceBagAdded(inventory, bag);
    return true;
}

bool ItemCliInventoryRemoveBag(uint32_t inventoryId, uint32_t bagId) {
    static const char* const op = "ItemCliInventoryRemoveBag";
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    CBag* bag = ItemCliBagFind(bagId);
    if (!inventory || !bag)
        return Refuse(op, inventoryId, inventory ? "unknown bag" : "unknown inventory");
    // The equipment bag is compared with its own pointer, other bags with their slot. The range
    // test comes first because a bag without a slot would index past the array.
    if (bag->m_kind == ITEM_BAG_KIND_EQUIP ? inventory->m_bagEquip != bag
        : bag->m_bagSlot >= ITEM_BAG_SLOTS || inventory->m_bag[bag->m_bagSlot] != bag)
        return Refuse(op, inventoryId, "bag not in the inventory");
    RemoveBag(inventory, bag);
    return true;
}

bool ItemCliInventoryRemoveBasicBag(uint32_t inventoryId, uint32_t bagId) {
    static const char* const op = "ItemCliInventoryRemoveBasicBag";
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    CBag* bag = ItemCliBagFind(bagId);
    if (!inventory || !bag)
        return Refuse(op, inventoryId, inventory ? "unknown bag" : "unknown inventory");
    // The comparison with the last basic slot also keeps the index inside the array. Storage bags
    // in higher slots are refused here and leave through ItemCliInventoryRemoveBag.
    if (bag->m_bagSlot > ITEM_BAG_SLOT_BASIC_LAST || inventory->m_bag[bag->m_bagSlot] != bag)
        return Refuse(op, inventoryId, "bag not in a basic slot of the inventory");
    RemoveBag(inventory, bag);
    return true;
}

bool ItemCliInventoryPlaceItem(uint32_t inventoryId, uint32_t itemId, uint32_t bagId,
                               uint32_t slot) {
    static const char* const op = "ItemCliInventoryPlaceItem";
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    CItem* item = ItemCliItemFind(itemId);
    CBag* bag = ItemCliBagFind(bagId);
    if (!inventory || !item || !bag)
        return Refuse(op, inventoryId, !inventory ? "unknown inventory" : !item ? "unknown item" : "unknown bag");
    // An item that already has a place goes through ItemCliInventoryMoveItem, which vacates the
    // old slot first. Placing it here would leave it listed in two bags.
    if (item->m_bagParent)
        return Refuse(op, inventoryId, "item already in a bag");
    if (!CheckTarget(op, inventoryId, item, bag, slot))
        return false;
    Place(inventory, item, bag, slot);
    return true;
}

bool ItemCliInventoryUnplaceItem(uint32_t inventoryId, uint32_t itemId) {
    static const char* const op = "ItemCliInventoryUnplaceItem";
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    CItem* item = ItemCliItemFind(itemId);
    if (!inventory || !item)
        return Refuse(op, inventoryId, inventory ? "unknown item" : "unknown inventory");
    // Both directions of the link are tested: the item must name a bag, and that bag must hold the
    // item in the named slot. Without this, IItemCliUnplace could clear a slot that holds
    // something else.
    if (!item->m_bagParent || item->m_bagParent->GetItem(item->m_slot) != item)
        return Refuse(op, inventoryId, "item in no bag");
    // Equip sets other than the active one keep the item, in contrast to
    // ItemCliInventoryRemoveItem.
    IItemCliUnplace(inventory, item);
    return true;
}

bool ItemCliInventoryMoveItem(uint32_t inventoryId, uint32_t itemId, uint32_t bagId,
                              uint32_t slot) {
    static const char* const op = "ItemCliInventoryMoveItem";
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    CItem* item = ItemCliItemFind(itemId);
    CBag* bag = ItemCliBagFind(bagId);
    if (!inventory || !item || !bag)
        return Refuse(op, inventoryId, !inventory ? "unknown inventory" : !item ? "unknown item" : "unknown bag");
    // Checked before the item leaves its old slot, so a refused move changes nothing.
    if (!CheckTarget(op, inventoryId, item, bag, slot))
        return false;
    // An item without a bag is simply placed, so a move also works for an item that was unplaced
    // before.
    if (item->m_bagParent)
        IItemCliUnplace(inventory, item);
    Place(inventory, item, bag, slot);
    // Items in storage belong to no equip set. In a basic bag the item keeps its sets, apart from
    // the active one if it has just left a weapon slot.
    if (bag->m_kind == ITEM_BAG_KIND_STORAGE && item->m_equipSetMask)
        IItemCliTakeOutOfSets(inventory, item);
    return true;
}

bool ItemCliInventoryRemoveItem(uint32_t inventoryId, uint32_t itemId) {
    static const char* const op = "ItemCliInventoryRemoveItem";
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    CItem* item = ItemCliItemFind(itemId);
    if (!inventory || !item)
        return Refuse(op, inventoryId, inventory ? "unknown item" : "unknown inventory");
    if (!item->m_bagParent || item->m_bagParent->GetItem(item->m_slot) != item)
        return Refuse(op, inventoryId, "item in no bag");
    IItemCliUnplace(inventory, item);
    // Unplacing can only have changed the active set, so the mask still names the other sets that
    // hold the item. These are cleared here.
    if (item->m_equipSetMask)
        IItemCliTakeOutOfSets(inventory, item);
    return true;
}

bool ItemCliInventorySwapItems(uint32_t inventoryId, uint32_t itemId1, uint32_t itemId2) {
    static const char* const op = "ItemCliInventorySwapItems";
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    CItem* item1 = ItemCliItemFind(itemId1);
    CItem* item2 = ItemCliItemFind(itemId2);
    if (!inventory || !item1 || !item2)
        return Refuse(op, inventoryId, inventory ? "unknown item" : "unknown inventory");
    // Swapping an item with itself has to be refused: after the first unplacing it has no parent
    // bag, and the second would go through null.
    if (item1 == item2 || !item1->IsInInventory() || !item2->IsInInventory() ||
        !item1->m_bagParent || !item2->m_bagParent)
        return Refuse(op, inventoryId, "items not both in bags");
    // Both places are saved up front because IItemCliUnplace clears the parent and slot of each
    // item.
    CBag* bag1 = item1->m_bagParent;
    CBag* bag2 = item2->m_bagParent;
    const uint32_t slot1 = item1->m_slot;
    const uint32_t slot2 = item2->m_slot;
    // The tests are crossed: item1 is going to bag2, so the kind of bag2 decides whether item1
    // must leave its equip sets, and likewise for item2 and bag1.
    if (bag2->m_kind == ITEM_BAG_KIND_STORAGE && item1->m_equipSetMask)
        IItemCliTakeOutOfSets(inventory, item1);
    if (bag1->m_kind == ITEM_BAG_KIND_STORAGE && item2->m_equipSetMask)
        IItemCliTakeOutOfSets(inventory, item2);
    // Both slots are vacated before either is filled, since Place overwrites whatever the slot
    // holds. If item1 comes from equipment slot 0, the active set first loses item1 and then takes
    // item2 when that is placed. The same order serves two items of one bag.
    IItemCliUnplace(inventory, item1);
    IItemCliUnplace(inventory, item2);
    Place(inventory, item1, bag2, slot2);
    Place(inventory, item2, bag1, slot1);
    return true;
}

bool ItemCliInventorySwapBasicBags(uint32_t inventoryId, uint32_t slot1, uint32_t slot2) {
    static const char* const op = "ItemCliInventorySwapBasicBags";
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    if (!inventory)
        return Refuse(op, inventoryId, "unknown inventory");
    if (slot1 > ITEM_BAG_SLOT_BASIC_LAST || slot2 > ITEM_BAG_SLOT_BASIC_LAST)
        return Refuse(op, inventoryId, "slot out of the basic slots");
    // Only the first slot must hold a bag. With a bag in slot 0 and none in slot 1, swapping 0 and
    // 1 moves the bag to slot 1 and leaves slot 0 empty.
    if (!inventory->m_bag[slot1])
        return Refuse(op, inventoryId, "first slot holds no bag");
    CBag* bag1 = inventory->m_bag[slot1];
    CBag* bag2 = inventory->m_bag[slot2];
    inventory->m_bag[slot1] = bag2;
    inventory->m_bag[slot2] = bag1;
    // Each bag also stores its slot number, which messages and later removals rely on, so it
    // changes together with the array.
    bag1->m_bagSlot = slot2;
    if (bag2)
        bag2->m_bagSlot = slot1;
    IItemCliPost(ITEM_UI_BAGS_SWAPPED, {inventoryId, slot1, slot2});
    return true;
}

bool ItemCliBagCompactIn(uint32_t inventoryId, uint32_t bagId) {
    static const char* const op = "ItemCliBagCompactIn";
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    CBag* bag = ItemCliBagFind(bagId);
    if (!inventory || !bag)
        return Refuse(op, inventoryId, inventory ? "unknown bag" : "unknown inventory");
    // Items keep their order and close up towards slot 0. With empty, A, empty, B, item A goes
    // from 1 to 0 and B from 3 to 1. The target never passes the slot being read, so no unread
    // item is overwritten.
    uint32_t to = 0;
    for (uint32_t from = 0; from < bag->Capacity(); ++from) {
        CItem* item = bag->m_items[from];
        if (!item)
            continue;
        // The old slot is cleared before the new one is written. When both are the same slot, the
        // reverse order would erase the item.
        bag->m_items[from] = nullptr;
        bag->m_items[to] = item;
        item->m_slot = (uint8_t)to;
        ++to;
    }
    if (bag->m_kind == ITEM_BAG_KIND_BASIC)
        IItemCliPost(ITEM_UI_BAG_COMPACTED, {inventoryId, bag->m_bagSlot});
    return true;
}

bool ItemCliBagResizeIn(uint32_t inventoryId, uint32_t bagId, uint32_t capacity) {
    static const char* const op = "ItemCliBagResizeIn";
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    CBag* bag = ItemCliBagFind(bagId);
    if (!inventory || !bag)
        return Refuse(op, inventoryId, inventory ? "unknown bag" : "unknown inventory");
    if (capacity > ITEM_BAG_CAPACITY_MAX)
        return Refuse(op, inventoryId, "capacity above the ceiling");
    // The items of cut slots leave the bag (and only the bag).
    for (uint32_t slot = capacity; slot < bag->Capacity(); ++slot) {
        // Cutting a bag from 8 to 5 slots visits slots 5 to 7. When the bag grows, the loop does
        // not run at all.
        CItem* item = bag->m_items[slot];
        if (!item)
            continue;
        // Only an item that names this bag as its parent loses its placement, but the bag's count
        // drops for each occupied slot that is cut.
        if (item->m_bagParent == bag) {
            item->m_flagsInternal &= ~ITEM_FLAG_INTERNAL_INVENTORY;
            item->m_bagParent = nullptr;
            item->m_slot = 0;
        }
        --bag->m_itemCount;
    }
    // Added slots start out as null, which marks them free.
    bag->m_items.resize(capacity, nullptr);
    IItemCliPost(ITEM_UI_BAG_RESIZED, {inventoryId, bag->m_bagSlot, capacity});
    return true;
}

bool ItemCliInventoryAddGold(uint32_t inventoryId, int32_t delta) {
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    if (!inventory)
        return Refuse("ItemCliInventoryAddGold", inventoryId, "unknown inventory");
    // The sum is modulo 2^32, which makes a negative delta a subtraction: -30 becomes 4294967266,
    // and adding that to 100 gives 70. The message carries the new balance, not the change.
    inventory->m_gold += (uint32_t)delta;
    IItemCliPost(ITEM_UI_GOLD, {inventoryId, inventory->m_gold});
    return true;
}

bool ItemCliInventoryAddGoldStorage(uint32_t inventoryId, int32_t delta) {
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    if (!inventory)
        return Refuse("ItemCliInventoryAddGoldStorage", inventoryId, "unknown inventory");
    // Works like ItemCliInventoryAddGold, on a balance of its own.
    inventory->m_goldStorage += (uint32_t)delta;
    IItemCliPost(ITEM_UI_GOLD_STORAGE, {inventoryId, inventory->m_goldStorage});
    return true;
}

bool ItemCliInventorySetHeld(uint32_t inventoryId, uint32_t itemId) {
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    if (!inventory)
        return Refuse("ItemCliInventorySetHeld", inventoryId, "unknown inventory");
    CItem* item = nullptr;
    // Item id 0 means that nothing is held and skips the lookup. An unknown id is refused and
    // leaves the held item as it was.
    if (itemId && !(item = ItemCliItemFind(itemId)))
        return Refuse("ItemCliInventorySetHeld", inventoryId, "unknown item");
    inventory->m_itemHeld = item;
    // A held item hides both weapon slots, so both need a refresh when it is set or cleared. The
    // refresh of slot 0 also announces the held item itself if its type calls for that.
    RefreshWeaponSlot(inventory, 0);
    RefreshWeaponSlot(inventory, 1);
    return true;
}

bool ItemCliInventorySetActiveSet(uint32_t inventoryId, uint32_t set) {
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    if (!inventory)
        return Refuse("ItemCliInventorySetActiveSet", inventoryId, "unknown inventory");
    if (set >= ITEM_PLAYER_EQUIP_SETS)
        return Refuse("ItemCliInventorySetActiveSet", inventoryId, "set out of range");
    // A foreign inventory has no sets, and choosing the active set again changes nothing. Both
    // count as success and post no message.
    if (inventory->m_foreign || inventory->m_equipSetActive == set)
        return true;
    // Only the index changes, and no item moves. From here on, changes in equipment slots 0 and 1
    // are copied into the newly chosen set.
    inventory->m_equipSetActive = set;
    IItemCliPost(ITEM_UI_SET_ACTIVE, {inventoryId, set});
    return true;
}

bool ItemCliInventorySetEquipSet(uint32_t inventoryId, uint32_t set, uint32_t firstItemId,
                                 uint32_t secondItemId) {
    static const char* const op = "ItemCliInventorySetEquipSet";
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    if (!inventory)
        return Refuse(op, inventoryId, "unknown inventory");
    if (set >= ITEM_PLAYER_EQUIP_SETS)
        return Refuse(op, inventoryId, "set out of range");
    CItem* first = firstItemId ? ItemCliItemFind(firstItemId) : nullptr;
    CItem* second = secondItemId ? ItemCliItemFind(secondItemId) : nullptr;
    // An id of 0 empties its position, while an id that finds no item refuses the whole call, so a
    // set is never half updated.
    if ((firstItemId && !first) || (secondItemId && !second))
        return Refuse(op, inventoryId, "unknown item");
    // The arguments are checked even for a foreign inventory, although nothing is then stored.
    if (inventory->m_foreign)
        return true;
    SetEquipSet(inventory, set, first, second);
    return true;
}

// ---------------------------------------------------------------------------
// Equipment spec.

bool ItemCliRequestEquipSpec(uint32_t inventoryId) {
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    if (!inventory)
        return Refuse("ItemCliRequestEquipSpec", inventoryId, "unknown inventory");
    // The existence of the record marks the spec as requested, and ItemCliSetEquipSpec ignores
    // data without it. A repeated request keeps the record, so a spec already received stays
    // readable.
    if (!inventory->m_equipSpec)
        inventory->m_equipSpec.reset(new EquipSpec{});
    return true;
}

bool ItemCliSetEquipSpec(uint32_t inventoryId, uint32_t count, const ItemEquipSpecEntry* entries) {
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    // An unrequested spec is dropped without a log line.
    if (!inventory || !inventory->m_equipSpec)
        return false;
    if (count > ITEM_EQUIP_SPEC_ENTRIES)
        return Refuse("ItemCliSetEquipSpec", inventoryId, "more than 7 entries");
    // The whole record is cleared before it is filled, because ItemCliGetEquipSpec copies the full
    // array. With 2 entries, those after the second read as zero rather than as leftovers of an
    // earlier spec.
    EquipSpec* spec = inventory->m_equipSpec.get();
    *spec = EquipSpec{};
    spec->count = count;
    for (uint32_t i = 0; i < count; ++i)
        spec->entries[i] = entries[i];
    spec->valid = 1;
    return true;
}

// The caller's array must have room for ITEM_EQUIP_SPEC_ENTRIES entries whatever the count, as the
// full length is written on success and zeroed on failure.
bool ItemCliGetEquipSpec(uint32_t inventoryId, uint32_t* count,
                         ItemEquipSpecEntry entries[ITEM_EQUIP_SPEC_ENTRIES]) {
    const CInventory* inventory = IItemCliInventoryFind(inventoryId);
    if (!inventory || !inventory->m_equipSpec || !inventory->m_equipSpec->valid) {
        *count = 0;
        std::memset(entries, 0, sizeof(ItemEquipSpecEntry) * ITEM_EQUIP_SPEC_ENTRIES);
        return false;
    }
    *count = inventory->m_equipSpec->count;
    std::memcpy(entries, inventory->m_equipSpec->entries,
                sizeof(ItemEquipSpecEntry) * ITEM_EQUIP_SPEC_ENTRIES);
    return true;
}

bool ItemCliHasEquipSpec(uint32_t inventoryId) {
    const CInventory* inventory = IItemCliInventoryFind(inventoryId);
    // A spec that was requested but has not been filled yet counts as none.
    return inventory && inventory->m_equipSpec && inventory->m_equipSpec->valid;
}

// ---------------------------------------------------------------------------
// Queries.

uint32_t ItemCliGetPlayerInventoryId() {
    const CInventory* inventory = Player();
    return inventory ? inventory->m_id : 0;
}

// Tells a missing inventory apart from a real zero, which the gold and count queries below cannot
// do.
bool ItemCliHasPlayerInventory() {
    return Player() != nullptr;
}

uint32_t ItemCliGetGold() {
    return Player() ? Player()->m_gold : 0;
}

uint32_t ItemCliGetGoldStorage() {
    return Player() ? Player()->m_goldStorage : 0;
}

uint32_t ItemCliGetStorageBagCount() {
    return Player() ? Player()->m_storageBagCount : 0;
}

uint32_t ItemCliGetActiveEquipSet() {
    return Player() ? Player()->m_equipSetActive : 0;
}

uint32_t ItemCliGetBagId(uint32_t bagSlot) {
    const CBag* bag = PlayerBag(bagSlot);
    return bag ? bag->m_bagId : 0;
}

uint32_t ItemCliGetBagItemId(uint32_t bagSlot) {
    const CBag* bag = PlayerBag(bagSlot);
    return bag ? IdOf(bag->m_bagItem) : 0;
}

uint32_t ItemCliGetBagItemCount(uint32_t bagSlot) {
    const CBag* bag = PlayerBag(bagSlot);
    return bag ? bag->m_itemCount : 0;
}

uint32_t ItemCliGetBagCapacity(uint32_t bagSlot) {
    const CBag* bag = PlayerBag(bagSlot);
    return bag ? bag->Capacity() : 0;
}

// Writes one entry per slot, with 0 for an empty one, so the position in the output is the slot
// number. Slots holding 7, nothing and 9 give 7, 0, 9 and a result of 3. The result counts slots
// written, not items.
uint32_t ItemCliBagEnumItems(uint32_t bagSlot, uint32_t max, uint32_t* itemIds) {
    const CBag* bag = PlayerBag(bagSlot);
    uint32_t n = 0;
    for (uint32_t slot = 0; bag && slot < bag->Capacity() && n < max; ++slot)
        itemIds[n++] = IdOf(bag->m_items[slot]);
    return n;
}

bool ItemCliIsBagIndexBasic(uint32_t bagSlot) {
    return bagSlot <= ITEM_BAG_SLOT_BASIC_LAST;
}

uint32_t ItemCliGetBagSlot(uint32_t itemId) {
    const CItem* item = ItemCliItemFind(itemId);
    // ITEM_BAG_SLOTS, one past the last slot, stands for an item in no bag, because 0 is a real
    // slot.
    return item && item->m_bagParent ? item->m_bagParent->m_bagSlot : ITEM_BAG_SLOTS;
}

uint32_t ItemCliGetEquippedSlot(uint32_t itemId) {
    const CItem* item = ItemCliItemFind(itemId);
    // Being in a bag is not enough, as the slot number means an equipment slot only in the
    // equipment bag. ITEM_EQUIP_SLOTS is the answer for anything else.
    if (!item || !item->m_bagParent || item->m_bagParent->m_kind != ITEM_BAG_KIND_EQUIP)
        return ITEM_EQUIP_SLOTS;
    return item->m_slot;
}

uint32_t ItemCliGetOwnerInventoryId(uint32_t itemId) {
    const CItem* item = ItemCliItemFind(itemId);
    if (!item)
        return 0;
    // An item that serves as a bag has no parent, so its owner is found through the bag it
    // represents.
    const CBag* bag = item->m_bagParent ? item->m_bagParent : item->m_ownBag;
    return bag && bag->m_inventory ? bag->m_inventory->m_id : 0;
}

uint32_t ItemCliEquipGetItem(uint32_t inventoryId, uint32_t equipSlot, bool* shown) {
    *shown = false;
    const CInventory* inventory = IItemCliInventoryFind(inventoryId);
    if (!inventory || equipSlot >= ITEM_EQUIP_SLOTS)
        return 0;
    const CItem* item = EquipItem(inventory, equipSlot);
    *shown = Shown(inventory, item, equipSlot);
    return IdOf(item);
}

bool ItemCliGetEquipSetItems(uint32_t set, uint32_t* first, uint32_t* second) {
    *first = *second = 0;
    const CInventory* inventory = Player();
    if (!inventory || set >= ITEM_PLAYER_EQUIP_SETS)
        return false;
    // The first item decides what is reported for the second: if it is two-handed, the second id
    // is given as 0 even when the set stores an item there.
    const CItem* one = inventory->m_equipSet[set][0];
    const CItem* two = inventory->m_equipSet[set][1];
    *first = IdOf(one);
    *second = one && (one->m_data.flags & ITEM_FLAG_TWO_HANDED) ? 0 : IdOf(two);
    return true;
}

uint32_t ItemCliInventoryGetItems(uint32_t inventoryId, uint32_t max, uint32_t* itemIds) {
    const CInventory* inventory = IItemCliInventoryFind(inventoryId);
    uint32_t n = 0;
    if (!inventory)
        return 0;
    // Room for the basic slots, 0 to ITEM_BAG_SLOT_BASIC_LAST, plus the equipment bag, which is
    // listed last. Other numbered slots are left out.
    const CBag* bags[ITEM_BAG_SLOT_BASIC_LAST + 2];
    for (uint32_t i = 0; i <= ITEM_BAG_SLOT_BASIC_LAST; ++i)
        bags[i] = inventory->m_bag[i];
    bags[ITEM_BAG_SLOT_BASIC_LAST + 1] = inventory->m_bagEquip;
    for (const CBag* bag : bags) {
        for (uint32_t slot = 0; bag && slot < bag->Capacity(); ++slot) {
            // Tested before each write, so a max of 0 writes nothing. Empty slots are skipped,
            // unlike in ItemCliBagEnumItems.
            if (n == max)
                return n;
            if (bag->m_items[slot])
                itemIds[n++] = bag->m_items[slot]->m_itemId;
        }
    }
    return n;
}

// Steps through the matching items of the player's basic bags: pass 0 to start, then the last
// result to go on. If items 4, 6 and 9 lie in that order and 4 and 9 have the value, the calls
// return 4, then 9, then 0.
uint32_t ItemCliFindItemByValue(uint32_t value, uint32_t prevItemId) {
    const CInventory* inventory = Player();
    if (!inventory)
        return 0;
    const CItem* prev = prevItemId ? ItemCliItemFind(prevItemId) : nullptr;
    // The search can only resume from an item that is still in one of the player's bags. Otherwise
    // it ends with 0 instead of starting over.
    if (prevItemId && (!prev || !prev->m_bagParent || prev->m_bagParent->m_inventory != inventory))
        return 0;
    bool past = prev == nullptr;
    for (const CBag* bag : inventory->m_bag) {
        if (!bag || bag->m_kind != ITEM_BAG_KIND_BASIC)
            continue;
        for (const CItem* item : bag->m_items) {
            if (!item)
                continue;
            // Everything up to and including the previous item is passed over. If that item now
            // lies outside the basic bags, it is never met and the result is 0.
            if (!past) {
                past = item == prev;
                continue;
            }
            if (item->m_value == value)
                return item->m_itemId;
        }
    }
    return 0;
}
