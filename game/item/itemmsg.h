// The item protocol: the item client's 34 client messages (ids 99 to 133)
// and 56 server messages (ids 308 to 364) on the game connection (protocol
// 0). The sending operations take the windows' arguments and assert their
// preconditions (known items and inventories, counts within their fields);
// with no game connection a message is dropped with a log line. The two
// moves (112, 115) are the exception: their item id may outlive a reset of
// the item client, so an unknown item or a missing player inventory sends
// nothing, logs a line and returns false. The handlers take the server's
// values: a message that names an unknown item, bag or inventory, or breaks
// a rule, is dropped with a log line. Game thread only.
#pragma once

#include <cstdint>

#include "game/const/constitem.h"

struct MsgConn;
struct MsgRecvRow;
struct MsgSendRow;

constexpr uint32_t ITEM_DYE_MIX_MAX = 4;
constexpr uint32_t ITEM_UPGRADE_SLOTS = 3;
constexpr uint32_t ITEM_UPGRADE_SLOTS_MAX = 4;
constexpr uint32_t ITEM_BOOK_PAGES = 18;
constexpr uint32_t ITEM_BAG_SLOT_AUXILIARY = 6;
constexpr int32_t ITEM_BAG_SLOT_ANY = -1;

// UI messages that relay server values.
enum : uint32_t {
    ITEM_UI_VALUE_315 = 0x100000E8,   // 0, value
    ITEM_UI_BOOK_END = 0x100000F1,    // sound file id (0: none): the server ends a reading
    ITEM_UI_BOOK_OPEN = 0x100000F2,   // book item, sound file id: the server opens a book
    ITEM_UI_VALUE_346 = 0x100000F5,   // value
    ITEM_UI_VALUE_348 = 0x100000F6,   // value
    ITEM_UI_DESTROYED = 0x100000F7,   // item id
    ITEM_UI_EQUIP_SPEC = 0x100000F8,  // inventory id
    ITEM_UI_VALUE_348_SAME = 0x100000F9,
    ITEM_UI_VALUE_354 = 0x100000FB,   // five words
    ITEM_UI_SIGNAL_355 = 0x100000FC,
    ITEM_UI_SIGNAL_356 = 0x100000FD,
    ITEM_UI_SIGNAL_357 = 0x100000FE,
    ITEM_UI_VALUE_358 = 0x100000FF,
    ITEM_UI_VALUE_339 = 0x10000101,   // three words
    ITEM_UI_VALUE_361 = 0x10000106,   // five words
    ITEM_UI_VALUE_360 = 0x10000107,   // first, second
    ITEM_UI_SIGNAL_362 = 0x10000108,
    ITEM_UI_SIGNAL_363 = 0x10000109,
    ITEM_UI_VALUE_364 = 0x1000010A,
};

// Senders (message id in the comment).
void ItemCliSendItemRequest(uint32_t itemId);                                          // 99
void ItemCliSendItemToItem(uint32_t sourceItemId, uint32_t targetItemId, uint32_t value);  // 100
void ItemCliSendItemPage(uint32_t itemId, uint32_t page, int32_t bagSlot, uint32_t value);  // 101
void ItemCliDestroyItem(uint32_t itemId);                                              // 103
void ItemCliDyeItem(uint32_t targetItemId, uint32_t count, const uint32_t* dyeItemIds);  // 104
void ItemCliEquipBagItem(uint32_t itemId, uint32_t bagSlot);                          // 105
void ItemCliSendItemOnItem(uint32_t sourceItemId, uint32_t targetItemId);              // 106
void ItemCliSendItemValue(uint32_t itemId, uint32_t value);                           // 107
// Spends a skill tome on one of its skills (107 {tome, skill}); an unknown
// tome is refused with a log line, as every item request is.
void ItemCliUseSkillTome(uint32_t tomeItemId, uint32_t skill);                       // 107
void ItemCliSendItemAction(uint32_t itemId);                                           // 110
bool ItemCliMoveItem(uint32_t itemId, int32_t bagSlot, uint32_t slot);                 // 112
void ItemCliSendAuxiliaryBag(uint32_t bagSlot);                                        // 113
void ItemCliSendBagSlotValue(int32_t bagSlot, int32_t value);                          // 114
bool ItemCliMoveItemQuantity(uint32_t itemId, uint32_t quantity, int32_t bagSlot,
                             uint32_t slot);                                           // 115
void ItemCliTransferItem(uint32_t inventoryId, uint32_t sourceItemId,
                         uint32_t targetItemId);                                       // 117
void ItemCliSendSignal118();
void ItemCliSendSignal119();
void ItemCliSendSignal120();
void ItemCliSendByte121(uint32_t value);
void ItemCliSendValuePair(uint32_t first, uint32_t second);                            // 122
void ItemCliMoveBagItem(uint32_t itemId, uint32_t bagSlot, uint32_t slot);             // 123
void ItemCliSendItem124(uint32_t itemId);
void ItemCliSendUpgrade(uint32_t value, uint32_t upgradeItemId);                       // 125
void ItemCliSendInventoryItem(uint32_t inventoryId, uint32_t itemId);                  // 126
void ItemCliSendSignal127();
void ItemCliSendSignal128();
void ItemCliSendEquipColor(uint32_t equipSlot, uint32_t color);                        // 130
// Makes the inventory's spec record (ItemCliRequestEquipSpec of the
// inventories) and asks the server for it.
void ItemCliSendEquipSpecRequest(uint32_t inventoryId);                                // 131
void ItemCliPvpItemCreate(uint32_t inventoryId, uint32_t pvpItemIndex, uint32_t unlockCount,
                          const uint32_t* unlockIds, uint32_t option, uint32_t equipSlot,
                          uint32_t mode);                                              // 132

// Seams for the tests (null members: the real calls).
struct ItemMsgTestHooks {
    MsgConn* (*getConnection)();
    void (*sendData)(MsgConn* mc, unsigned bytes, const void* data);
};
void ItemMsgSetTestHooks(const ItemMsgTestHooks* hooks);

// The rows as registered (a static initializer registers them once; tests
// that removed the channel register them again).
const MsgSendRow* IItemMsgGetSendRows(unsigned* count);
const MsgRecvRow* IItemMsgGetRecvRows(unsigned* count);
void IItemMsgRegister();
