// The crafter page's material cache: per element, the carried total and the
// player's stacks in ascending order of quantity (equal quantities in the
// order they came), kept in one node array whose freed nodes are reused so
// that node indices stay stable while the page lives.
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/item/itemcli.h"
#include "game/ui/game/vendor/vendor_int.h"

namespace {

// Holds a sorted linked list of material stacks and a running total for each element.
// VnElementCacheCreate fills one shared table from the player's inventory; add, update and remove
// calls then adjust it item by item, and VnElementCacheNext walks a list by cursor. Links are node
// indices, not pointers, so they survive growth of the node array. Quantities are copies taken
// when a node is linked, so a changed stack shows its old amount until its update call. Except for
// the exists and destroy calls, the public functions need the table to be created first.
constexpr uint32_t VN_ELEMENT_CACHE_FILL_MAX = 54;
constexpr uint32_t VN_ELEMENT_CACHE_NODE_CHUNK = 21;
constexpr uint32_t VN_ELEMENT_CACHE_FREE_CHUNK = 64;
constexpr uint32_t VN_ELEMENT_CACHE_RESERVE = 18;

struct VnElementNode {
    uint32_t itemId;
    uint32_t quantity;
    uint32_t next;  // 0 ends the list
};

// The total equals the sum of the quantities stored in the list's nodes; insert and unlink each
// change both together.
struct VnElementEntry {
    uint32_t total;
    uint32_t first;  // 0: no stacks
};

struct VnElementTable {
    VnElementEntry m_elementCache[VN_ELEMENTS];
    std::vector<VnElementNode> nodes;  // node 0 is the sentinel
    // Indices that are in no list; the one freed last is taken first.
    std::vector<uint32_t> freeNodes;
};

VnElementTable* s_elementTable;

VnElementTable* VnElementTableGet() {
    ASSERT_TEXT(s_elementTable, "s_elementTable");
    return s_elementTable;
}

// The reference holds only until the node array grows, so take a new node before asking for
// references.
VnElementNode& VnElementNodeAt(VnElementTable* table, uint32_t index) {
    ASSERT_TEXT(index < table->nodes.size(), "index < m_count");
    return table->nodes[index];
}

VnElementEntry& VnElementEntryAt(VnElementTable* table, uint32_t element) {
    ASSERT_TEXT(element < VN_ELEMENTS, "element < arrsize(m_elementCache)");
    return table->m_elementCache[element];
}

// Materials with a detail: a server may name an item the client lacks, or
// one without an element row.
bool VnElementMaterial(uint32_t itemId, uint32_t* element) {
    const ItemData* data = itemId ? ItemCliGetData(itemId) : nullptr;
    // The null test must come before the type is read.
    if (!data || data->type != VN_ITEM_TYPE_MATERIAL || !IVnItemIsKnown(itemId))
        return false;
    *element = ItemCliGetElement(itemId);
    // The element becomes an array index, so one out of range must stop here. It has already been
    // written to the caller's variable, which means nothing when the result is false.
    if (*element >= VN_ELEMENTS) {
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: material %u names element %u (of %u); not counted", itemId, *element,
                (unsigned)VN_ELEMENTS);
        return false;
    }
    return true;
}

// The node returned is in no list yet and may still need its fields set; VnElementInsert does
// both.
uint32_t VnElementTakeNode(VnElementTable* table) {
    if (!table->freeNodes.empty()) {
        const uint32_t index = table->freeNodes.back();
        table->freeNodes.pop_back();
        return index;
    }
    if (table->nodes.size() == table->nodes.capacity())
        table->nodes.reserve(table->nodes.size() + VN_ELEMENT_CACHE_NODE_CHUNK);
    table->nodes.push_back({0, 0, 0});
    return (uint32_t)table->nodes.size() - 1;
}

// The node must not be in a list when it arrives, or the links would form a loop.
void VnElementInsert(VnElementTable* table, uint32_t index, uint32_t itemId, uint32_t element) {
    const uint32_t quantity = ItemCliGetQuantity(itemId);
    VnElementEntry& entry = VnElementEntryAt(table, element);
    uint32_t previous = 0;
    // Passing equal quantities puts the new stack behind them: a 5 inserted into 2, 5, 9 stops
    // with previous at the old 5 and gives 2, 5, 5, 9.
    for (uint32_t at = entry.first; at && VnElementNodeAt(table, at).quantity <= quantity;
         at = VnElementNodeAt(table, at).next)
        previous = at;
    VnElementNode& node = VnElementNodeAt(table, index);
    node.itemId = itemId;
    node.quantity = quantity;
    if (previous) {
        node.next = VnElementNodeAt(table, previous).next;
        VnElementNodeAt(table, previous).next = index;
    } else {
        node.next = entry.first;
        entry.first = index;
    }
    entry.total += quantity;
}

// The item's node and its predecessor (0 when first); false when absent.
bool VnElementFind(VnElementTable* table, uint32_t element, uint32_t itemId, uint32_t* index, uint32_t* previous) {
    *previous = 0;
    // On a miss the index is left untouched and previous names the last node, so callers must test
    // the result first.
    for (uint32_t at = VnElementEntryAt(table, element).first; at; at = VnElementNodeAt(table, at).next) {
        if (VnElementNodeAt(table, at).itemId == itemId) {
            *index = at;
            return true;
        }
        *previous = at;
    }
    return false;
}

// Takes the pair VnElementFind returned; the list must not change between the two calls.
void VnElementUnlink(VnElementTable* table, uint32_t element, uint32_t previous, uint32_t index) {
    VnElementEntry& entry = VnElementEntryAt(table, element);
    VnElementNode& node = VnElementNodeAt(table, index);
    if (previous)
        VnElementNodeAt(table, previous).next = node.next;
    else
        entry.first = node.next;
    node.next = 0;
    // Subtracts the stored quantity, not the item client's current one. A stack cached at 2 that
    // is now 9 takes a total of 12 to 10 here, and the insert brings it to 19.
    entry.total -= node.quantity;
}

}  // namespace

void VnElementCacheCreate() {
    ASSERT_TEXT(!s_elementTable, "!s_elementTable");
    // The parentheses zero the entries, so each list starts empty with a total of 0.
    s_elementTable = new VnElementTable();
    VnElementTable* table = s_elementTable;
    table->nodes.reserve(1 + VN_ELEMENT_CACHE_RESERVE);
    table->freeNodes.reserve(VN_ELEMENT_CACHE_FREE_CHUNK);
    // Fills index 0, which frees the value 0 to mean no node in links, entries and cursors.
    table->nodes.push_back({0, 0, 0});
    const uint32_t inventory = ItemCliGetPlayerInventoryId();
    // Without an inventory the table still exists, empty, and items can be added later.
    if (!inventory)
        return;
    uint32_t items[VN_ELEMENT_CACHE_FILL_MAX];
    const uint32_t count = ItemCliInventoryGetItems(inventory, VN_ELEMENT_CACHE_FILL_MAX, items);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t element = 0;
        if (VnElementMaterial(items[i], &element))
            VnElementInsert(table, VnElementTakeNode(table), items[i], element);
    }
}

// Deleting null does nothing, so this may be called without a table; clearing the pointer lets a
// new one be created.
void VnElementCacheDestroy() {
    delete s_elementTable;
    s_elementTable = nullptr;
}

bool VnElementCacheExists() {
    return s_elementTable != nullptr;
}

uint32_t VnElementCacheGetTotal(uint32_t element) {
    return VnElementEntryAt(VnElementTableGet(), element).total;
}

// Start with a cursor of 0 and call until 0 comes back. With nodes 2, 1, 3 in a list, the cursor
// goes 0, 1, 3, -1, and a further call returns 0. The cursor is the next node's index, so the list
// must not change during a walk.
uint32_t VnElementCacheNext(uint32_t element, int32_t* cursor) {
    VnElementTable* table = VnElementTableGet();
    ASSERT_TEXT(cursor, "cursor");
    const uint32_t first = VnElementEntryAt(table, element).first;
    if (*cursor < 0 || (*cursor == 0 && !first)) {
        *cursor = -1;
        return 0;
    }
    const uint32_t index = *cursor == 0 ? first : (uint32_t)*cursor;
    const VnElementNode& node = VnElementNodeAt(table, index);
    *cursor = node.next ? (int32_t)node.next : -1;
    return node.itemId;
}

// Does not look for an existing node: adding a listed item again would count it twice.
uint32_t VnElementCacheAddItem(uint32_t itemId) {
    VnElementTable* table = VnElementTableGet();
    uint32_t element = 0;
    if (!VnElementMaterial(itemId, &element))
        return 0;
    VnElementInsert(table, VnElementTakeNode(table), itemId, element);
    return 1;
}

uint32_t VnElementCacheUpdateItem(uint32_t itemId) {
    VnElementTable* table = VnElementTableGet();
    uint32_t element = 0;
    if (!VnElementMaterial(itemId, &element) || !ItemCliIsInInventory(itemId))
        return 0;
    uint32_t index = 0, previous = 0;
    // A stack that was never added is not added here.
    if (!VnElementFind(table, element, itemId, &index, &previous))
        return 0;
    // Relinking an unchanged stack would move it behind others of the same quantity.
    if (VnElementNodeAt(table, index).quantity == ItemCliGetQuantity(itemId))
        return 0;
    // The same node is linked again, so the item keeps its node index.
    VnElementUnlink(table, element, previous, index);
    VnElementInsert(table, index, itemId, element);
    return 1;
}

uint32_t VnElementCacheRemoveItem(uint32_t itemId) {
    VnElementTable* table = VnElementTableGet();
    uint32_t element = 0;
    uint32_t index = 0, previous = 0;
    if (VnElementMaterial(itemId, &element)) {
        if (!VnElementFind(table, element, itemId, &index, &previous))
            return 0;
    } else {
        // An item the item client already forgot may still hold a node: its
        // element is no longer known, so every list is searched.
        if (!itemId || ItemCliGetData(itemId))
            return 0;
        // Breaking out leaves element, index and previous describing the node found, ready for the
        // unlink below.
        for (element = 0; element < VN_ELEMENTS; ++element) {
            if (VnElementFind(table, element, itemId, &index, &previous))
                break;
        }
        if (element == VN_ELEMENTS)
            return 0;
    }
    VnElementUnlink(table, element, previous, index);
    // Must follow the unlink, which still reads the node's link and quantity.
    VnElementNodeAt(table, index) = {0, 0, 0};
    if (table->freeNodes.size() == table->freeNodes.capacity())
        table->freeNodes.reserve(table->freeNodes.size() + VN_ELEMENT_CACHE_FREE_CHUNK);
    table->freeNodes.push_back(index);
    return 1;
}

// Searches by item id alone, without asking the item client; 0 means the item has no node.
uint32_t IVnElementCacheNodeOf(uint32_t itemId) {
    VnElementTable* table = VnElementTableGet();
    for (uint32_t element = 0; element < VN_ELEMENTS; ++element) {
        uint32_t index = 0, previous = 0;
        if (VnElementFind(table, element, itemId, &index, &previous))
            return index;
    }
    return 0;
}
