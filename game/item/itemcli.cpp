// Items and bags: the item table indexed by item id, the bag table, the
// basic data and detail of items, their code words, and the detaching of
// items and bags before their records are freed.
#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/composite/composite.h"
#include "game/const/constitem.h"
#include "game/item/itemcli_int.h"

using namespace ItemClient;

namespace {

// Keeps the context's item table, where the item id is the index, and its bag table, where freed
// indexes are reused. A basic message creates or resets a record, and a later detail message adds
// code words and names, from which modifiers and book files are read. Items and bags point at each
// other, so every teardown path clears both directions before a record is deleted. Server values
// are checked before the first write, so a refused call leaves the records as they were.
constexpr uint32_t FILE_WORD_REGISTER = 0x80000000;
constexpr uint32_t MODIFIER_SHIFT = 20;
constexpr uint32_t MODIFIER_MASK = 0x3FF;

// The first modifier word with this id, or null.
const uint32_t* FindModifier(const CItem* item, uint32_t modifierId) {
    // The terminator has modifier id 0 once shifted and masked, so without the range test a search
    // for id 0 would match it. Example: 0x28700005 gives id 0x287 = 647, ITEM_MOD_BOOK.
    for (const uint32_t& word : item->m_code) {
        if (word < ITEM_CODE_TERMINATOR && ((word >> MODIFIER_SHIFT) & MODIFIER_MASK) == modifierId)
            return &word;
    }
    return nullptr;
}

// Clears the stored texts and words only. The detail flag is the caller's to drop, as
// ItemCliItemSetBasic does with its mask.
void ForgetDetail(CItem* item) {
    item->m_code.clear();
    item->m_infoText.clear();
    item->m_description.clear();
    item->m_baseName.clear();
    item->m_name.clear();
    item->m_nameSingle.clear();
}

void BuildNames(CItem* item) { IItemCliBuildNames(item); }

}  // namespace

CItem* ItemCliItemFind(uint32_t itemId) {
    ItemCliContext* context = IItemCliGetContext();
    // The bounds test makes any id acceptable, and ids in a gap of the table yield null just like
    // ids past its end.
    return itemId < context->itemArray.size() ? context->itemArray[itemId] : nullptr;
}

const ItemData* ItemCliGetData(uint32_t itemId) {
    const CItem* item = ItemCliItemFind(itemId);
    return item ? &item->m_data : nullptr;
}

bool ItemCliItemSetBasic(uint32_t itemId, uint32_t fileWord, uint32_t type, uint32_t material,
                         uint32_t dyeWord, uint32_t formulaPlusOne, uint32_t formulaExtra,
                         uint32_t flags, uint32_t value, bool* existed) {
    *existed = false;
    // Bit 31 is removed before the zero test, so 0x80000000 counts as file id 0 and is refused,
    // while 0x80001234 means file 0x1234 with registration.
    const uint32_t fileId = fileWord & ~FILE_WORD_REGISTER;
    if (!fileId) {
        LogMsgA(LOG_DIAGNOSTIC, "Item %u: FileId=0, type=%u; dropped", itemId, type);
        return false;
    }
    // The id becomes a table index below, so this ceiling also limits how far one message can grow
    // the table: 0x100000 entries.
    if (itemId > ITEM_ID_MAX) {
        LogMsgA(LOG_DIAGNOSTIC, "Item %u: id above the ceiling %u; dropped", itemId, ITEM_ID_MAX);
        return false;
    }
    if (type >= ITEM_TYPES) {
        LogMsgA(LOG_DIAGNOSTIC, "Item %u: type %u is not an item type; dropped", itemId, type);
        return false;
    }
    ItemCliContext* context = IItemCliGetContext();
    CItem* item = ItemCliItemFind(itemId);
    if (item) {
        *existed = true;
        // Must come before the mask below, which drops the assigned bit along with the detail bit.
        if (item->IsAssigned())
            ItemCliItemUnassign(itemId);
        // Only the inventory bit survives. The item stays in its bag, but counts as undetailed
        // until the next detail message.
        item->m_flagsInternal &= ITEM_FLAG_INTERNAL_INVENTORY;
        ForgetDetail(item);
    } else {
        // Growth fills the gap with nulls: id 9 in a table of 4 resizes it to 10 and leaves 4 to 8
        // unknown.
        if (itemId >= context->itemArray.size())
            context->itemArray.resize(itemId + 1, nullptr);
        item = new CItem;
        item->m_itemId = itemId;
        context->itemArray[itemId] = item;
    }
    item->m_data.type = (uint8_t)type;
    item->m_data.material = (uint8_t)material;
    item->m_data.dyeWord = (uint16_t)dyeWord;
    item->m_data.value = value;
    item->m_data.fileId = fileId;
    item->m_data.flags = flags;
    item->m_quantity = 1;
    item->m_formula = ITEM_FORMULA_NONE;
    item->m_formulaExtra = 0;
    item->m_profession = ITEM_PROFESSION_NONE;
    // The formula arrives shifted by one so that 0 can mean none: 1 selects formula 0, and 0 keeps
    // ITEM_FORMULA_NONE.
    if (formulaPlusOne) {
        item->m_formula = (uint16_t)(formulaPlusOne - 1);
        item->m_formulaExtra = (uint8_t)formulaExtra;
    }
    // A known item in a bag skips this, since the bag's slot still points at it and its placement
    // fields must go on matching.
    if (!item->IsInInventory()) {
        item->m_bagParent = nullptr;
        item->m_slot = 0;
        item->m_equipSetMask = 0;
    }
    // A composite's file id is not registered here as a plain file, even when bit 31 asks for it.
    if ((fileWord & FILE_WORD_REGISTER) && !(flags & ITEM_FLAG_COMPOSITE))
        ItemCliFileTableRegister(itemId, 1, &fileId);
    // Announced last, so that listeners see the finished record. For a new item nothing is posted
    // here, and the caller can tell the cases apart by *existed.
    if (*existed)
        ItemCliItemChanged(itemId);
    return true;
}

bool ItemCliItemSetDetail(uint32_t itemId, uint32_t value, uint32_t quantity,
                          const wchar_t* baseName, uint32_t codeCount, const uint32_t* code) {
    CItem* item = ItemCliItemFind(itemId);
    if (!item) {
        LogMsgA(LOG_DIAGNOSTIC, "Item %u: detail for an unknown item; dropped", itemId);
        return false;
    }
    if (codeCount > ITEM_CODE_MAX) {
        LogMsgA(LOG_DIAGNOSTIC, "Item %u: %u code words, more than %u; dropped", itemId, codeCount,
                ITEM_CODE_MAX);
        return false;
    }
    // The terminator is appended below, so a list that brings its own would end in two. The count
    // is tested first because an empty list has no last word to read.
    if (codeCount && code[codeCount - 1] == ITEM_CODE_TERMINATOR) {
        LogMsgA(LOG_DIAGNOSTIC, "Item %u: code list already ends in the terminator; dropped",
                itemId);
        return false;
    }
    // This value is kept apart from m_data.value, which the basic message sets.
    item->m_value = value;
    item->m_quantity = (uint16_t)quantity;
    item->m_code.assign(code, code + codeCount);
    item->m_code.push_back(ITEM_CODE_TERMINATOR);
    item->m_baseName = baseName ? baseName : L"";
    // The names are built from the record, so quantity, code words and base name have to be stored
    // first.
    BuildNames(item);
    item->m_flagsInternal |= ITEM_FLAG_INTERNAL_DETAIL;
    // Needs the new m_code, because the book number is read from a code word.
    if (item->m_data.type == ITEM_TYPE_BOOK)
        IItemCliRegisterBookFiles(item);
    return true;
}

void IItemCliRegisterBookFiles(CItem* item) {
    // ITEM_BOOKS, one past the last valid book, doubles as the default, so an item without the
    // modifier returns quietly. Only larger numbers are logged, and neither case reaches the table
    // lookup.
    const uint32_t book = ItemCliItemGetModifierValue(item, ITEM_MOD_BOOK, ITEM_BOOKS);
    if (book == ITEM_BOOKS)
        return;
    if (book > ITEM_BOOKS) {
        LogMsgA(LOG_WARNING, "Item %u: book %u is not in the book table", item->m_itemId, book);
        return;
    }
    const ItemBookData* row = ConstItemGetBook(book);
    std::vector<uint32_t> files;
    // Pages with file id 0 have no file to ask for and are skipped. The book's own file, if it has
    // one, goes last.
    for (const ItemBookPage* page = row->pagesBegin; page != row->pagesEnd; ++page) {
        if (page->fileId)
            files.push_back(page->fileId);
    }
    if (row->fileId)
        files.push_back(row->fileId);
    if (!files.empty())
        ItemCliFileTableRegister(item->m_itemId, (uint32_t)files.size(), files.data());
}

bool ItemCliItemDestroy(uint32_t itemId) {
    ItemCliContext* context = IItemCliGetContext();
    CItem* item = ItemCliItemFind(itemId);
    if (!item) {
        LogMsgA(LOG_DIAGNOSTIC, "Item %u: destroy of an unknown item; dropped", itemId);
        return false;
    }
    // The steps up to the detach run while the table still holds the item, because unassigning
    // finds its record by id.
    if (item->IsAssigned())
        ItemCliItemUnassign(itemId);
    ItemCliMarketRemoveItem(itemId);
    IItemCliItemDetach(context, item);
    ASSERT_TEXT(context->itemArray[itemId] == item, "m_itemArray[itemId] == item");
    context->itemArray[itemId] = nullptr;
    delete item;
    return true;
}

bool ItemCliItemChanged(uint32_t itemId) {
    const CItem* item = ItemCliItemFind(itemId);
    if (!item)
        return false;
    // Agent id 0 means there is no agent view to refresh; the windows and the composite layer are
    // told regardless.
    if (item->m_agentId)
        AvItemViewRefresh(item->m_agentId);
    IItemCliPost(ITEM_UI_ITEM_CHANGED, {itemId});
    CompositeRefreshItem(itemId);
    return true;
}

bool ItemCliItemSetPrice(uint32_t itemId, uint32_t price) {
    CItem* item = ItemCliItemFind(itemId);
    if (!item) {
        LogMsgA(LOG_DIAGNOSTIC, "Item %u: price for an unknown item; dropped", itemId);
        return false;
    }
    // The price is stored even when the names cannot be rebuilt yet; the build in
    // ItemCliItemSetDetail then comes after it.
    item->m_price = price;
    if (item->IsDetailHigh())
        BuildNames(item);
    return true;
}

uint32_t ItemCliItemGetModifier(const CItem* item, uint32_t modifierId, uint32_t def) {
    const uint32_t* word = FindModifier(item, modifierId);
    // Reads bits 8 to 17: 0x25000307 gives 3 here, while ItemCliItemGetModifierValue returns all
    // 18 low bits, 0x307 = 775.
    return word ? (*word >> 8) & 0x3FF : def;
}

uint32_t ItemCliItemGetModifierValue(const CItem* item, uint32_t modifierId, uint32_t def) {
    const uint32_t* word = FindModifier(item, modifierId);
    return word ? *word & 0x3FFFF : def;
}

// ---------------------------------------------------------------------------
// Bags.

CBag* ItemCliBagCreate() {
    ItemCliContext* context = IItemCliGetContext();
    uint32_t index;
    // Taking a freed index before growing keeps the table from getting longer with each create and
    // free, and other bags keep their indexes.
    if (!context->bagFree.empty()) {
        index = context->bagFree.back();
        context->bagFree.pop_back();
    } else {
        index = (uint32_t)context->bagArray.size();
        context->bagArray.push_back(nullptr);
    }
    CBag* bag = new CBag;
    context->bagArray[index] = bag;
    return bag;
}

bool ItemCliBagInit(CBag* bag, uint32_t kind, uint32_t bagSlot, uint32_t bagId,
                    uint32_t capacity, uint32_t bagItemId) {
    if (kind < ITEM_BAG_KIND_BASIC || kind > ITEM_BAG_KIND_LAST) {
        LogMsgA(LOG_DIAGNOSTIC, "Bag %u: kind %u is not a bag kind; dropped", bagId, kind);
        return false;
    }
    if (capacity > ITEM_BAG_CAPACITY_MAX) {
        LogMsgA(LOG_DIAGNOSTIC, "Bag %u: capacity %u above %u; dropped", bagId, capacity,
                ITEM_BAG_CAPACITY_MAX);
        return false;
    }
    // The bag item is looked up before anything changes, so an unknown id leaves the bag and its
    // contents alone.
    CItem* bagItem = nullptr;
    if (bagItemId) {
        bagItem = ItemCliItemFind(bagItemId);
        if (!bagItem) {
            LogMsgA(LOG_DIAGNOSTIC, "Bag %u: unknown bag item %u; dropped", bagId, bagItemId);
            return false;
        }
    }
    // Items still in the bag must be released before the slot array is replaced, or they would
    // keep a parent and slot that no longer hold them.
    IItemCliBagEmpty(bag);
    // The old bag item may since have become another bag's own item. Its link is cleared only
    // while it still names this bag.
    if (bag->m_bagItem && bag->m_bagItem->m_ownBag == bag)
        bag->m_bagItem->m_ownBag = nullptr;
    bag->m_kind = kind;
    bag->m_bagSlot = bagSlot;
    bag->m_bagId = bagId;
    bag->m_bagItem = bagItem;
    bag->m_itemCount = 0;
    bag->m_items.assign(capacity, nullptr);
    if (bagItem)
        bagItem->m_ownBag = bag;
    return true;
}

void IItemCliBagEmpty(CBag* bag) {
    // Iterates by reference so that the slot itself can be nulled. The number of slots, and so the
    // capacity, stays the same.
    for (CItem*& item : bag->m_items) {
        if (!item)
            continue;
        // An item whose parent is another bag keeps its placement; only this bag's slot lets go of
        // it.
        if (item->m_bagParent == bag) {
            item->m_flagsInternal &= ~ITEM_FLAG_INTERNAL_INVENTORY;
            item->m_bagParent = nullptr;
            item->m_slot = 0;
        }
        item = nullptr;
    }
    bag->m_itemCount = 0;
}

void ItemCliBagFree(CBag* bag) {
    ItemCliContext* context = IItemCliGetContext();
    auto it = std::find(context->bagArray.begin(), context->bagArray.end(), bag);
    ASSERT_TEXT(it != context->bagArray.end(), "slot != m_bagArray.Count()");
    IItemCliBagEmpty(bag);
    if (CInventory* inventory = bag->m_inventory) {
        if (inventory->m_bagEquip == bag)
            inventory->m_bagEquip = nullptr;
        // Runs through all slots without stopping at the first match, so no slot can keep a
        // pointer to the freed bag. The zero test keeps the storage count from wrapping.
        for (CBag*& slot : inventory->m_bag) {
            if (slot != bag)
                continue;
            slot = nullptr;
            if (bag->m_kind == ITEM_BAG_KIND_STORAGE && inventory->m_storageBagCount)
                --inventory->m_storageBagCount;
        }
    }
    if (bag->m_bagItem && bag->m_bagItem->m_ownBag == bag)
        bag->m_bagItem->m_ownBag = nullptr;
    *it = nullptr;
    // The index is recorded only after its slot is null, ready for ItemCliBagCreate to hand out
    // again.
    context->bagFree.push_back((uint32_t)(it - context->bagArray.begin()));
    delete bag;
}

CBag* ItemCliBagFind(uint32_t bagId) {
    // Freed bags leave null slots in the table, hence the null test. If two bags share an id, the
    // one with the lower index is returned.
    for (CBag* bag : IItemCliGetContext()->bagArray) {
        if (bag && bag->m_bagId == bagId)
            return bag;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Before an item's record is freed, nothing may point at it.

void IItemCliItemDetach(ItemCliContext* context, CItem* item) {
    // Read up front, because the steps below clear m_bagParent and the equip sets still need the
    // owner afterwards.
    CInventory* owner = item->m_bagParent ? item->m_bagParent->m_inventory : nullptr;
    if (CBag* bag = item->m_bagParent) {
        if (owner && bag->GetItem(item->m_slot) == item) {
            IItemCliUnplace(owner, item);
        } else {
            // Reached when the bag has no inventory or its slot does not hold this item. The count
            // drops only if the slot really held it, so another item there is left untouched.
            if (bag->GetItem(item->m_slot) == item) {
                bag->m_items[item->m_slot] = nullptr;
                --bag->m_itemCount;
            }
            item->m_bagParent = nullptr;
            item->m_slot = 0;
            item->m_flagsInternal &= ~ITEM_FLAG_INTERNAL_INVENTORY;
        }
    }
    if (owner && item->m_equipSetMask)
        IItemCliTakeOutOfSets(owner, item);
    // Sweeps every inventory, not just the owner's, since an equip set or a held item may refer to
    // an item that lies in no bag.
    for (auto& entry : context->inventoryTable) {
        CInventory* inventory = entry.second;
        for (auto& set : inventory->m_equipSet) {
            for (CItem*& position : set) {
                if (position == item)
                    position = nullptr;
            }
        }
        if (inventory->m_itemHeld == item)
            ItemCliInventorySetHeld(inventory->m_id, 0);
    }
    // If the item served as a bag, that bag lives on without a bag item. Its pointer is cleared
    // only if it still names this item.
    if (item->m_ownBag) {
        if (item->m_ownBag->m_bagItem == item)
            item->m_ownBag->m_bagItem = nullptr;
        item->m_ownBag = nullptr;
    }
}
