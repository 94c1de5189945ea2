// The item client's state: ItemCliContext and its records, held in
// property-context slot PROP_SLOT_ITEM. Only the item client's own files
// (and their tests) include this header.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/agent/agent.h"
#include "game/item/itemcli.h"

namespace ItemClient {

class NameBuilder;

class CItem {
public:
    bool IsAssigned() const { return m_flagsInternal & ITEM_FLAG_INTERNAL_ASSIGNED; }
    bool IsDetailHigh() const { return m_flagsInternal & ITEM_FLAG_INTERNAL_DETAIL; }
    bool IsInInventory() const { return m_flagsInternal & ITEM_FLAG_INTERNAL_INVENTORY; }
    CBag* GetBag() const { return m_ownBag; }

    uint32_t m_itemId = 0;
    uint32_t m_agentId = 0;         // world agent that shows the item; 0 when none
    CBag* m_ownBag = nullptr;       // the bag this item is, when in use as one
    CBag* m_bagParent = nullptr;    // the bag that holds the item
    std::vector<uint32_t> m_code;   // code words ending in ITEM_CODE_TERMINATOR; empty before the detail
    std::wstring m_infoText;
    ItemData m_data = {};
    uint32_t m_value = 0;           // the detail's value (the book pages' key)
    std::wstring m_description;
    std::wstring m_baseName;        // as the server sent it
    std::wstring m_name;            // for the item's quantity
    std::wstring m_nameSingle;      // for a quantity of 1
    uint32_t m_flagsInternal = 0;   // ITEM_FLAG_INTERNAL_*
    uint32_t m_price = 0;           // gold price the server attached; 0 when none
    uint16_t m_formula = ITEM_FORMULA_NONE;
    uint8_t m_formulaExtra = 0;
    uint16_t m_quantity = 1;
    uint8_t m_equipSetMask = 0;     // bits of the player's equip sets that use the item
    uint8_t m_profession = ITEM_PROFESSION_NONE;
    uint8_t m_slot = 0;             // slot inside m_bagParent
};

class CBag {
public:
    CItem* GetItem(uint32_t slot) const { return slot < m_items.size() ? m_items[slot] : nullptr; }
    uint32_t Capacity() const { return (uint32_t)m_items.size(); }

    uint32_t m_kind = ITEM_BAG_KIND_UNSET;
    uint32_t m_bagSlot = 0;         // slot in the inventory; ITEM_BAG_SLOTS = none
    uint32_t m_bagId = 0;           // the server's bag id
    CItem* m_bagItem = nullptr;     // the item that is this bag, or null
    uint32_t m_itemCount = 0;       // occupied slots
    CInventory* m_inventory = nullptr;
    std::vector<CItem*> m_items;    // the slots; null = empty
};

struct EquipSpec {
    uint32_t count;
    ItemEquipSpecEntry entries[ITEM_EQUIP_SPEC_ENTRIES];
    uint32_t valid;  // 1 once the server's answer arrived
};

class CInventory {
public:
    uint32_t m_id = 0;
    CBag* m_bag[ITEM_BAG_SLOTS] = {};
    CBag* m_bagEquip = nullptr;
    CItem* m_itemHeld = nullptr;
    uint32_t m_storageBagCount = 0;
    CItem* m_equipSet[ITEM_PLAYER_EQUIP_SETS][2] = {};  // items for equipment slots 0 and 1
    uint32_t m_equipSetActive = 0;
    std::unique_ptr<EquipSpec> m_equipSpec;
    uint32_t m_foreign = 0;
    uint32_t m_gold = 0;
    uint32_t m_goldStorage = 0;
};

// The item file table: one definition per archive file id that an item asked
// for, the items waiting for their files to be announced.
struct FileTable {
    std::unordered_map<uint32_t, uint32_t> defs;  // file id -> state (0 requested, 1 present)
    std::vector<uint32_t> scratch;                // file ids of a composite manifest
    std::vector<uint32_t> pending;                // item ids to announce
    bool scheduled = false;                       // the completion call is queued
    bool notify = false;                          // notification switched on
};

// A book page: four texts of at most ITEM_BOOK_TEXT_CHARS characters.
struct BookPage {
    bool present = false;  // the page message arrived
    std::wstring texts[4];
};

// A timed event of an item timer: due time (ms of the synchronous agent
// clock), key and value.
struct ItemTimerEvent {
    uint32_t due;
    uint32_t key;
    uint32_t value;
};

// A timer on the agent simulation's synchronous clock that runs a list of
// events ordered by due time. OnEvent runs for each event that falls due and
// may destroy the timer; OnCancel runs for each event removed before it fell
// due. A timer in the context's table (InTable) leaves it when destroyed.
class CItemTimer : public AgentTimer {
public:
    explicit CItemTimer(uint32_t key) : m_key(key) {}
    ~CItemTimer() override;

    void TimerEvent() override;
    virtual void OnEvent(uint32_t key, uint32_t value) = 0;
    virtual void OnCancel(uint32_t key, uint32_t value) {
        (void)key;
        (void)value;
    }

    uint32_t m_key;                 // the item id for assignment timers
    std::list<ItemTimerEvent> m_list;   // ordered by due time
    bool m_inTable = false;         // linked in ItemCliContext::timers under m_key
    uint32_t m_assignee = 0;        // the assignment's 16-bit assignee
};

// A market entry: item id, two values and the time stamp (seconds).
struct MarketEntry {
    uint32_t itemId;
    uint32_t first;
    uint32_t second;
    uint32_t stamp;
};
struct MarketList {
    std::vector<MarketEntry> entries;
    uint32_t value = 0;
};

// The record of an item agent: {agent id, item id}.
struct ItemAgent {
    uint32_t agentId;
    uint32_t itemId;
};

}  // namespace ItemClient

struct ItemCliContext {
    ItemCliContext() = default;
    ItemCliContext(const ItemCliContext&) = delete;
    ItemCliContext& operator=(const ItemCliContext&) = delete;
    ~ItemCliContext();

    std::vector<ItemClient::CBag*> bagArray;  // by bag index; null = free
    std::vector<uint32_t> bagFree;            // free bag indices, last freed last
    std::vector<std::vector<ItemClient::BookPage>> books;  // by book index
    ItemClient::FileTable fileTable;
    std::vector<ItemClient::CItem*> itemArray;  // by item id; null = none
    std::unordered_map<uint32_t, ItemClient::CInventory*> inventoryTable;
    ItemClient::CInventory* playerInventory = nullptr;
    // The records of item agents; those the agents never destroyed are
    // freed with the context.
    std::unordered_set<ItemClient::ItemAgent*> itemAgents;
    // The assignment timers by item id.
    std::unordered_map<uint32_t, ItemClient::CItemTimer*> timers;
    // The market entries the server sent since the last list, and the lists.
    std::vector<ItemClient::MarketEntry> marketPending;
    std::unique_ptr<ItemClient::MarketList> marketLists[ITEM_MARKET_LISTS];
    // The name builder, made by the first item name.
    ItemClient::NameBuilder* nameBuilder = nullptr;
};

// The calling thread's context (fatal when the slot is empty).
ItemCliContext* IItemCliGetContext();
void* ItemCliContextCreate();
void ItemCliContextDestroy(void* context);

// The seams a test swaps (ItemCliSetTestHooks); a null table or slot
// restores the real call.
struct ItemCliTestHooks {
    // Every UI message the item client broadcasts, with its payload words
    // (FrameBroadcastMessage).
    void (*broadcast)(uint32_t code, const uint32_t* words, uint32_t count);
};
void ItemCliSetTestHooks(const ItemCliTestHooks* hooks);

// Broadcasts a UI message with its payload words.
void IItemCliPost(uint32_t code, std::initializer_list<uint32_t> words);

// The item agent definition's kind.
constexpr uint32_t ITEM_AGENT_DEF = 4;

// Building blocks shared by the item client's files.
ItemClient::CInventory* IItemCliInventoryFind(uint32_t inventoryId);
// Detaches an item from every record that refers to it (its bag, the equip
// sets, held items, its own bag) before it is freed.
void IItemCliItemDetach(ItemCliContext* context, ItemClient::CItem* item);
// Empties a bag: its items lose their place; nothing is announced.
void IItemCliBagEmpty(ItemClient::CBag* bag);
// Takes an item out of the equip sets of the inventory (announcing it).
void IItemCliTakeOutOfSets(ItemClient::CInventory* inventory, ItemClient::CItem* item);
// Unplaces an item from its bag with the announcements of the inventory.
void IItemCliUnplace(ItemClient::CInventory* inventory, ItemClient::CItem* item);
// The file table's and book table's parts of a reset and of the destroyer.
void IItemCliFileTableReset(ItemCliContext* context);
// Registers the files of a detailed book item.
void IItemCliRegisterBookFiles(ItemClient::CItem* item);

// Item timers (the timer's own operations; see CItemTimer).
// Adds an event due after delayMs (0: OnEvent runs at once, and the timer may
// be gone when this returns). The caller must not touch the timer after it.
void IItemTimerAddEvent(ItemClient::CItemTimer* timer, uint32_t key, uint32_t delayMs,
                        uint32_t value);
// Removes the first event with the key (OnCancel); nothing when none has it.
void IItemTimerRemoveEvent(ItemClient::CItemTimer* timer, uint32_t key);
// Cancels every event, first to last, then frees the timer.
void IItemTimerDestroy(ItemClient::CItemTimer* timer);
// The timers', assignments' and market lists' parts of a reset and of the
// destroyer.
void IItemCliTimersReset(ItemCliContext* context);
void IItemCliMarketClear(ItemCliContext* context, bool announce);

// Builds and caches an item's names and description (ItemNameBuild with
// the item's data, scaling value 0 and name flags 255).
void IItemCliBuildNames(ItemClient::CItem* item);

namespace ItemClient {
class NameBuilder;
NameBuilder* INameBuilderCreate();
void INameBuilderFree(NameBuilder* builder);
}  // namespace ItemClient
