// The item client: every item, bag and inventory that the game server has
// announced, the player's equip sets and gold, the item file table and the
// book pages. Its state lives in property-context slot PROP_SLOT_ITEM; every
// operation works on the calling thread's context. Game thread only.
//
// The item protocol's handlers call the changing operations with the values
// of server messages. Those values are checked here: an unknown item, bag or
// inventory, an id above its ceiling, a slot that is taken or out of range
// and the like drop the call with a log line (the operation returns false)
// and change nothing. Pointers to item and bag records that an operation
// takes are the caller's: passing a freed one is the caller's fault.
#pragma once

#include <cstdint>
#include <string>

namespace ItemClient {
struct MarketEntry;
class CItem;
class CBag;
class CInventory;
}  // namespace ItemClient

// The item data that other modules read (ItemCliGetData).
struct ItemData {
    uint32_t fileId;   // archive file of the model, image or composite
    uint8_t type;      // 0 .. ITEM_TYPES - 1
    uint8_t material;  // material on which the dye colours are mixed
    uint16_t dyeWord;  // dye colours or a packed colour shift
    uint32_t value;    // gold value of one unit
    uint32_t flags;    // item flags (ITEM_FLAG_*)
};

constexpr uint32_t ITEM_TYPES = 46;
constexpr uint32_t ITEM_TYPE_BAG = 3;
constexpr uint32_t ITEM_TYPE_HELD = 6;  // a held item shown in the hands
constexpr uint32_t ITEM_TYPE_COMPONENT = 8;
constexpr uint32_t ITEM_TYPE_BOOK = 43;

// Item flags the client interprets itself.
enum : uint32_t {
    ITEM_FLAG_COMPOSITE = 0x4,          // the look is a composite (file id non-zero)
    ITEM_FLAG_TWO_HANDED = 0x200000,    // in equipment slot 0 it hides slot 1
};

// Bits of an item's client-side flags.
enum : uint32_t {
    ITEM_FLAG_INTERNAL_ASSIGNED = 0x1,
    ITEM_FLAG_INTERNAL_DETAIL = 0x2,
    ITEM_FLAG_INTERNAL_INVENTORY = 0x4,
};

// Code words: modifier id in bits 20-29, a 10-bit value in bits 8-17, an
// 8-bit value in bits 0-7 (bits 0-17 together an 18-bit value).
constexpr uint32_t ITEM_CODE_TERMINATOR = 0xC0000000;
constexpr uint32_t ITEM_CODE_MAX = 64;  // words a detail message carries at most

constexpr uint32_t ITEM_FORMULA_NONE = 1498;  // ITEM_FORMULAS
constexpr uint32_t ITEM_PROFESSION_NONE = 11;

// Modifier ids with a fixed role in the item client.
enum : uint32_t {
    ITEM_MOD_COMPONENT_COUNT = 590,  // 18-bit; default 14
    ITEM_MOD_ELEMENT = 592,          // 10-bit; default 41 (ITEM_ELEMENTS)
    ITEM_MOD_BOOK = 647,             // 18-bit; default 33 (ITEM_BOOKS)
    ITEM_MOD_BOOK_PAGES = 648,       // 18-bit; default 0
};

constexpr uint32_t ITEM_BAG_SLOTS = 21;  // also the bag slot of none
constexpr uint32_t ITEM_BAG_SLOT_BASIC_FIRST = 0;
constexpr uint32_t ITEM_BAG_SLOT_BASIC_LAST = 4;
constexpr uint32_t ITEM_EQUIP_SLOTS = 9;  // also the equipment slot of none
constexpr uint32_t ITEM_PLAYER_EQUIP_SETS = 4;
constexpr uint32_t ITEM_EQUIP_SET_MASK = 0xF;
constexpr uint32_t ITEM_EQUIP_SPEC_ENTRIES = 7;

// Bag kinds (7 while a new bag is not initialised).
enum : uint32_t {
    ITEM_BAG_KIND_BASIC = 1,
    ITEM_BAG_KIND_EQUIP = 2,
    ITEM_BAG_KIND_STORAGE = 4,
    ITEM_BAG_KIND_LAST = 5,
    ITEM_BAG_KIND_UNSET = 7,
};

// Ceilings of the tables indexed by a number from a server message: an id
// above its ceiling is refused with a log line and allocates nothing.
constexpr uint32_t ITEM_ID_MAX = 0xFFFFF;
constexpr uint32_t ITEM_BAG_CAPACITY_MAX = 256;  // slots are 8-bit
constexpr uint32_t ITEM_BOOK_INDEX_MAX = 0xFF;
constexpr uint32_t ITEM_BOOK_PAGE_MAX = 0xFF;
constexpr uint32_t ITEM_BOOK_TEXT_CHARS = 8;
// Market lists (indices 0..5) and the entries waiting for a list: entries
// beyond the ceiling are dropped with a log line.
constexpr uint32_t ITEM_MARKET_LISTS = 6;
constexpr uint32_t ITEM_MARKET_PENDING_MAX = 4096;
// The longest assignment (ms); longer ones are cut to it.
constexpr uint32_t ITEM_ASSIGN_MS_MAX = 0x3FFFFF;  // a page text keeps at most this many

// UI messages of the item client (FrameBroadcastMessage). Single-word
// payloads travel as the parameter itself, longer ones as a pointer to their
// 32-bit words.
enum : uint32_t {
    ITEM_UI_BAG_ADDED = 0x100000E1,       // inventory, bag slot, bag item id or 0
    ITEM_UI_BAG_COMPACTED = 0x100000E2,   // inventory, bag slot
    ITEM_UI_BAGS_SWAPPED = 0x100000E3,    // inventory, slot 1, slot 2
    ITEM_UI_BAG_REMOVED = 0x100000E4,     // inventory, bag slot
    ITEM_UI_BAG_RESIZED = 0x100000E5,     // inventory, bag slot, capacity
    ITEM_UI_SET_ACTIVE = 0x100000E7,      // inventory, set
    ITEM_UI_SET_CHANGED = 0x100000E9,     // inventory, set
    ITEM_UI_GOLD = 0x100000EA,            // inventory, new total
    ITEM_UI_GOLD_STORAGE = 0x100000EB,    // inventory, new total
    ITEM_UI_ITEM_PLACED = 0x100000EC,     // inventory, item, bag slot, slot
    ITEM_UI_EQUIP_SHOWN = 0x100000ED,     // inventory, item, equipment slot, shown
    ITEM_UI_SET_MASK = 0x100000EE,        // inventory, item, equip-set mask
    ITEM_UI_ITEM_REMOVED = 0x100000EF,    // inventory, item, bag slot, slot
    ITEM_UI_EQUIP_REMOVED = 0x100000F0,   // inventory, item, equipment slot
    ITEM_UI_MARKET_LIST = 0x100000F3,     // list index
    ITEM_UI_ITEM_CHANGED = 0x10000104,    // item id
    ITEM_UI_FILES_PRESENT = 0x10000105,   // item id
};

// ---------------------------------------------------------------------------
// Context (slot PROP_SLOT_ITEM, made by the slot's creator).

// Frees every inventory, bag, item, file definition and book page and
// cancels a scheduled completion call. The mission client calls it when the
// client leaves a game map.
void ItemCliReset();

// ---------------------------------------------------------------------------
// Items and bags.

// Creates or refreshes an item's basic data. fileWord is the file id with
// bit 31 asking for the file to be registered; formulaPlusOne 0 means no
// formula. A known item keeps its place in a bag and forgets its detail.
// Returns false (nothing changed) for file id 0 or an id above ITEM_ID_MAX;
// *existed says whether the item was known before.
bool ItemCliItemSetBasic(uint32_t itemId, uint32_t fileWord, uint32_t type, uint32_t material,
                         uint32_t dyeWord, uint32_t formulaPlusOne, uint32_t formulaExtra,
                         uint32_t flags, uint32_t value, bool* existed);
// Sets the detail of a known item: value, quantity, base name, the code
// words (at most ITEM_CODE_MAX, not ending in the terminator), then the
// built names. False for an unknown item or a bad code list.
bool ItemCliItemSetDetail(uint32_t itemId, uint32_t value, uint32_t quantity,
                          const wchar_t* baseName, uint32_t codeCount, const uint32_t* code);
// Removes an item: takes it out of its bag, the equip sets and an
// inventory's held item first. False for an unknown item.
bool ItemCliItemDestroy(uint32_t itemId);
// Tells the agent view, the windows (ITEM_UI_ITEM_CHANGED) and the composite
// layer that the item changed. False for an unknown item.
bool ItemCliItemChanged(uint32_t itemId);
// Stores the gold price the server attached; rebuilds the names when the
// detail is known.
bool ItemCliItemSetPrice(uint32_t itemId, uint32_t price);

// The record of a known item id, or null (any id).
ItemClient::CItem* ItemCliItemFind(uint32_t itemId);
// The item's data, or null for an unknown item.
const ItemData* ItemCliGetData(uint32_t itemId);
// The 10-bit (GetModifier) or 18-bit (GetModifierValue) value of the first
// code word whose modifier id matches, else def (also for an item without
// detail).
uint32_t ItemCliItemGetModifier(const ItemClient::CItem* item, uint32_t modifierId, uint32_t def);
uint32_t ItemCliItemGetModifierValue(const ItemClient::CItem* item, uint32_t modifierId,
                                     uint32_t def);

// A new bag record (kind ITEM_BAG_KIND_UNSET, no slots) in the bag table,
// reusing the most recently freed index.
ItemClient::CBag* ItemCliBagCreate();
// Initialises a new bag: kind 1..5, bag slot (ITEM_BAG_SLOTS: none), the
// server's bag id, capacity (<= ITEM_BAG_CAPACITY_MAX) empty slots and the
// bag's own item (0: none; else a known item, which becomes in use as this
// bag). False, leaving the bag as it was, for a bad kind, capacity or item.
bool ItemCliBagInit(ItemClient::CBag* bag, uint32_t kind, uint32_t bagSlot, uint32_t bagId,
                    uint32_t capacity, uint32_t bagItemId);
// Frees a bag: its items leave it, its inventory forgets it, its own item is
// no longer in use as a bag.
void ItemCliBagFree(ItemClient::CBag* bag);
// The bag with a server bag id, or null.
ItemClient::CBag* ItemCliBagFind(uint32_t bagId);

// ---------------------------------------------------------------------------
// Assignments and market lists.

// Marks a detailed item as assigned to assignee for ms milliseconds of the
// synchronous agent clock (0: the assignment ends at once); a running
// assignment ends first. False (nothing changed) for an unknown item or one
// without detail.
bool ItemCliItemAssign(uint32_t itemId, uint32_t assignee, uint32_t ms);
// Ends an item's assignment (its timer goes, its agent view learns assignee
// 0). False for an unknown item.
bool ItemCliItemUnassign(uint32_t itemId);
// The assignee of an assigned item, else 0.
uint32_t ItemCliItemGetAssignee(uint32_t itemId);
// Appends an entry {item, first, second, now - age seconds} to the pending
// entries.
void ItemCliMarketAddEntry(uint32_t itemId, uint32_t first, uint32_t second, uint32_t ageSeconds);
// Fills list index (< ITEM_MARKET_LISTS; others ignored) with the pending
// entries and value.
void ItemCliMarketSetList(uint32_t index, uint32_t value);
// Removes the first entry of the item from each list (the last entry takes
// its place).
void ItemCliMarketRemoveItem(uint32_t itemId);
// Frees every list and the pending entries.
void ItemCliMarketClear();
// A list's entries (null when the list does not exist) and value.
const ItemClient::MarketEntry* ItemCliMarketGetList(uint32_t index, uint32_t* count,
                                                    uint32_t* value);
uint32_t ItemCliMarketPendingCount();

// ---------------------------------------------------------------------------
// Inventories (ids are agent ids). Each changing operation returns false,
// with a log line, when a server value breaks its rule.

bool ItemCliInventoryCreate(uint32_t inventoryId, bool foreign);
bool ItemCliInventoryDestroy(uint32_t inventoryId);
bool ItemCliInventoryAddBag(uint32_t inventoryId, uint32_t bagId);
bool ItemCliInventoryAddBagAtSlot(uint32_t inventoryId, uint32_t bagId, uint32_t bagSlot);
bool ItemCliInventoryRemoveBag(uint32_t inventoryId, uint32_t bagId);
bool ItemCliInventoryRemoveBasicBag(uint32_t inventoryId, uint32_t bagId);
bool ItemCliInventoryPlaceItem(uint32_t inventoryId, uint32_t itemId, uint32_t bagId,
                               uint32_t slot);
bool ItemCliInventoryUnplaceItem(uint32_t inventoryId, uint32_t itemId);
bool ItemCliInventoryMoveItem(uint32_t inventoryId, uint32_t itemId, uint32_t bagId,
                              uint32_t slot);
bool ItemCliInventoryRemoveItem(uint32_t inventoryId, uint32_t itemId);
bool ItemCliInventorySwapItems(uint32_t inventoryId, uint32_t itemId1, uint32_t itemId2);
bool ItemCliInventorySwapBasicBags(uint32_t inventoryId, uint32_t slot1, uint32_t slot2);
bool ItemCliBagCompactIn(uint32_t inventoryId, uint32_t bagId);
bool ItemCliBagResizeIn(uint32_t inventoryId, uint32_t bagId, uint32_t capacity);
// Gold deltas are signed 32-bit additions (receipt adds, spending subtracts).
bool ItemCliInventoryAddGold(uint32_t inventoryId, int32_t delta);
bool ItemCliInventoryAddGoldStorage(uint32_t inventoryId, int32_t delta);
// The item held in the hands (0: none).
bool ItemCliInventorySetHeld(uint32_t inventoryId, uint32_t itemId);
// Equip sets of the player's inventory; a foreign inventory accepts and
// ignores them.
bool ItemCliInventorySetActiveSet(uint32_t inventoryId, uint32_t set);
bool ItemCliInventorySetEquipSet(uint32_t inventoryId, uint32_t set, uint32_t firstItemId,
                                 uint32_t secondItemId);

// One entry of an equipment spec.
struct ItemEquipSpecEntry {
    uint32_t equipSlot;
    uint32_t pvpItem;
    uint32_t unlockCount;  // 0..3
    uint32_t unlocks[3];
    uint32_t last;
};
// Makes the inventory's (zero-filled) equipment spec record, before the
// item protocol asks the server for it. False for an unknown inventory.
bool ItemCliRequestEquipSpec(uint32_t inventoryId);
// The server's answer: at most ITEM_EQUIP_SPEC_ENTRIES entries. Ignored
// (false) when the inventory or its spec record is absent.
bool ItemCliSetEquipSpec(uint32_t inventoryId, uint32_t count, const ItemEquipSpecEntry* entries);
// Copies count and entries and returns true when the server's answer has
// arrived; else zero-fills and returns false.
bool ItemCliGetEquipSpec(uint32_t inventoryId, uint32_t* count,
                         ItemEquipSpecEntry entries[ITEM_EQUIP_SPEC_ENTRIES]);
bool ItemCliHasEquipSpec(uint32_t inventoryId);

// Queries of the player's inventory (0 or none when there is none).
uint32_t ItemCliGetPlayerInventoryId();
bool ItemCliHasPlayerInventory();
uint32_t ItemCliGetGold();
uint32_t ItemCliGetGoldStorage();
uint32_t ItemCliGetStorageBagCount();
uint32_t ItemCliGetActiveEquipSet();
// A bag slot of the player's inventory: bag id (0 when empty or out of
// range), bag item id, occupied slots, capacity.
uint32_t ItemCliGetBagId(uint32_t bagSlot);
uint32_t ItemCliGetBagItemId(uint32_t bagSlot);
uint32_t ItemCliGetBagItemCount(uint32_t bagSlot);
uint32_t ItemCliGetBagCapacity(uint32_t bagSlot);
// The item ids of the bag's slots in order (empty slots 0), at most max;
// returns the number written.
uint32_t ItemCliBagEnumItems(uint32_t bagSlot, uint32_t max, uint32_t* itemIds);
bool ItemCliIsBagIndexBasic(uint32_t bagSlot);

// Queries of an item (any id): its holder bag's bag slot (ITEM_BAG_SLOTS
// when none); its equipment slot (ITEM_EQUIP_SLOTS when not equipped); the
// inventory of its holder bag or of its own bag (0 when none).
uint32_t ItemCliGetBagSlot(uint32_t itemId);
uint32_t ItemCliGetEquippedSlot(uint32_t itemId);
uint32_t ItemCliGetOwnerInventoryId(uint32_t itemId);
// The item id in an equipment slot of an inventory (0 when none) and whether
// it is shown.
uint32_t ItemCliEquipGetItem(uint32_t inventoryId, uint32_t equipSlot, bool* shown);
// The two items of an equip set of the player's inventory; the second is 0
// when the first is two-handed.
bool ItemCliGetEquipSetItems(uint32_t set, uint32_t* first, uint32_t* second);
// The items of the carried bags (slots 0..4) then of the equipment bag, in
// slot order, at most max; returns the number written.
uint32_t ItemCliInventoryGetItems(uint32_t inventoryId, uint32_t max, uint32_t* itemIds);
// The first item after prevItemId (0: from the start) in the player's
// kind-1 bags whose value equals value; 0 when none.
uint32_t ItemCliFindItemByValue(uint32_t value, uint32_t prevItemId);

// ---------------------------------------------------------------------------
// The item file table and book pages.

// Registers archive files an item needs; new ones are asked of the content
// download and, with notification on, the item is announced
// (ITEM_UI_FILES_PRESENT) when the download's queue is done.
void ItemCliFileTableRegister(uint32_t itemId, uint32_t count, const uint32_t* fileIds);
// Asks for the archive files of a composite's manifest.
void ItemCliFileTableRequestComposite(uint32_t fileId);
void ItemCliEnableFileNotify();
// Stores a page of a book (index <= ITEM_BOOK_INDEX_MAX, page <=
// ITEM_BOOK_PAGE_MAX); false, allocating nothing, above them.
bool ItemCliSetBookPage(uint32_t bookIndex, uint32_t page, const wchar_t* const texts[4]);
// Copies out pointers to the page's four texts (valid until the page
// changes or the client resets); false with four nulls when absent.
bool ItemCliGetBookPage(uint32_t bookIndex, uint32_t page, const wchar_t* texts[4]);
bool ItemCliGetItemBookPage(uint32_t itemId, uint32_t page, const wchar_t* texts[4]);

// ---------------------------------------------------------------------------
// The item type table.

uint32_t ItemTypeGetEquipSlot(uint32_t type);  // ITEM_EQUIP_SLOTS for none
uint32_t ItemTypeGetEquipMask(uint32_t type);  // 1 << slot, 0 for none
uint32_t ItemTypeGetNameText(uint32_t type);   // 100298 for none
uint32_t ItemTypeGetFitBits(uint32_t type);    // bits of the upgrade-fit rule; 0 for none

// ---------------------------------------------------------------------------
// Item names and gold amounts (coded text).

// Name flags of the name builder and the text queries.
enum : uint32_t {
    ITEM_NAME_COLORED = 0x1,      // lines and name wrapped in their colour texts
    ITEM_NAME_FOR_COUNT = 0x2,    // the name for the quantity rather than for one
    ITEM_NAME_INFO_TEXT = 0x4,    // the info text follows the description
    ITEM_NAME_PRICE = 0x8,        // the price line when there is a price
    ITEM_NAME_NOTE_77462 = 0x10,  // the note of item flag 0x40000000
    ITEM_NAME_TYPE_LINES = 0x20,
    ITEM_NAME_TYPE_NOTES = 0x40,
    ITEM_NAME_VALUE = 0x80,
    ITEM_NAME_NO_PARTS = 0x100,   // name-part words are not read
    ITEM_NAME_ALT_COND = 0x200,
    ITEM_NAME_PLURAL = 0x400,     // always the form for a count
};

// Composes an item's texts from its base name (a coded string), quantity,
// type, scaling value (0: none), name flags, item flags, unit value, price
// and code words (codeCount words; a terminator word ends them early). The
// outputs (each may be null) receive coded strings: the name for the
// quantity, the name for one and the description. Returns the description
// (the name for one when it is empty), valid until the next build. Code words are
// the server's: values outside their tables are skipped with one log line; a
// null, empty or invalid base name is named by text 0 with a log line.
const wchar_t* ItemNameBuild(const wchar_t* baseName, uint32_t quantity, uint32_t type,
                             uint32_t scaling, uint32_t nameFlags, uint32_t itemFlags,
                             uint32_t unitValue, uint32_t price, uint32_t codeCount,
                             const uint32_t* code, std::wstring* name, std::wstring* nameSingle,
                             std::wstring* description);
// A gold amount as a coded scratch string: thousands and the rest (text
// 2500 in the long form, 2501 in the short), thousands alone (2499) or the
// rest alone (2498).
const wchar_t* ItemNameFormatGold(uint32_t amount, bool longFlag);

// ---------------------------------------------------------------------------
// Queries of the windows. Each asserts a known item ("ptr"); those marked D
// also its detail. Coded results are scratch strings (TextReleaseBuffers).

constexpr uint32_t ITEM_PVP_ITEM_NONE = 0;

bool ItemCliValidate(uint32_t itemId);
// Whether the item is known and its detail (base name, quantity, code words)
// has arrived, so that the queries marked D may be asked. The server sends
// an item's basic data first; a new basic message drops the detail again.
bool ItemCliIsDetailed(uint32_t itemId);
uint32_t ItemCliGetQuantity(uint32_t itemId);
uint32_t ItemCliGetFormula(uint32_t itemId);       // ITEM_FORMULA_NONE for none
uint32_t ItemCliGetFormulaExtra(uint32_t itemId);  // 0 without a formula
uint32_t ItemCliGetProfession(uint32_t itemId);    // D; ITEM_PROFESSION_NONE for none
uint32_t ItemCliGetEquipSetMask(uint32_t itemId);
uint32_t ItemCliGetSlot(uint32_t itemId);
bool ItemCliIsInInventory(uint32_t itemId);
bool ItemCliHasInfoText(uint32_t itemId);          // D
bool ItemCliIsPlain(uint32_t itemId);
bool ItemCliCanEquip(uint32_t itemId);             // D
uint32_t ItemCliGetEquipMask(uint32_t itemId);     // D
uint32_t ItemCliTypeGetEquipSlot(uint32_t type);
// The unit value when detailed and item flag 0x40 is clear (GetValue) or set
// (GetValueAlt), else 0 and false; an unknown id is no fault here.
bool ItemCliGetValue(uint32_t itemId, uint32_t* value);
bool ItemCliGetValueAlt(uint32_t itemId, uint32_t* value);
// The definition an item belongs to: its item definition (the detailed
// value while item flag 0x40 is clear) or its loot definition (the value
// while it is set). False with 0 when the item has no definition of that
// kind; an unknown id is no fault here.
bool ItemCliGetItemDef(uint32_t itemId, uint32_t* def);
bool ItemCliGetLootDef(uint32_t itemId, uint32_t* def);
// Whether a customizer may change the item (ItemCliIsPlain: at most one,
// no info text, flag 0x80 clear); false for an unknown id.
bool ItemCliCanCustomize(uint32_t itemId);
// For an item of type 3 in use as a bag: its bag slot, slots and capacity;
// else bag slot ITEM_BAG_SLOTS, null and 0.
void ItemCliGetItemBag(uint32_t itemId, uint32_t* bagSlot, ItemClient::CItem* const** items,
                       uint32_t* capacity);

// Code-word reads (all D).
uint32_t ItemCliGetDamageType(uint32_t itemId);
uint32_t ItemCliGetComponents(uint32_t itemId, uint32_t* out);
uint32_t ItemCliGetElement(uint32_t itemId);
uint32_t ItemCliGetModifier598(uint32_t itemId);
// The upgrade kind of a component (modifier 603; 46 for an item that is no
// component) and the tool kind of a kit (modifier 606; ITEM_TOOLS when it is
// no tool).
constexpr uint32_t ITEM_UPGRADE_KIND_NONE = 46;
constexpr uint32_t ITEM_TOOLS = 10;
uint32_t ItemCliGetUpgradeKind(uint32_t itemId);
// The reward points an unlock of a component costs: the value the server
// gave a component it offers for unlocking; 0 for an unlocked component
// (the server's unlocked version carries none) and for any other item.
uint32_t ItemCliGetUnlockCost(uint32_t itemId);
uint32_t ItemCliGetToolKind(uint32_t itemId);
uint32_t ItemCliGetModifier614(uint32_t itemId);
uint32_t ItemCliGetBookIndex(uint32_t itemId);
uint32_t ItemCliGetBookPageMask(uint32_t itemId);
uint32_t ItemCliGetPvpItemIndex(uint32_t itemId);

// Texts.
const wchar_t* ItemCliGetName(uint32_t itemId, uint32_t nameFlags, uint32_t count);
void ItemCliGetNameEx(uint32_t itemId, uint32_t nameFlags, uint32_t count, uint32_t scaling,
                      const wchar_t** name, const wchar_t** description);
void ItemCliGetNameShort(uint32_t itemId, uint32_t nameFlags, uint32_t count,
                         const wchar_t** name, const wchar_t** description);
const wchar_t* ItemCliGetDescription(uint32_t itemId, uint32_t nameFlags, uint32_t scaling);
uint32_t ItemCliGetElementName(uint32_t element);  // text id
const wchar_t* ItemCliFormatGold(uint32_t amount, bool longFlag);
// PvP items (index < ITEM_PVP_ITEM_COUNT) and unlocks (< ITEM_PVP_UNLOCK_COUNT):
// table indexes of the caller, asserted.
void ItemCliGetPvpItemName(uint32_t pvpItemIndex, uint32_t nameFlags, const wchar_t** name,
                           const wchar_t** description);
void ItemCliGetPvpUnlockName(uint32_t unlockIndex, uint32_t nameFlags, uint32_t codeCount,
                             const uint32_t* code, const wchar_t** name,
                             const wchar_t** description);
bool ItemCliGetPvpItemAttribute(uint32_t pvpItemIndex, uint32_t* attribute, uint32_t* rank);

// Whether a component item (type 8) fits a base item; both detailed.
bool ItemCliCanUpgrade(uint32_t baseItemId, uint32_t componentItemId);
