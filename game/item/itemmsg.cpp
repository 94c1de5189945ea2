// The item protocol: its message descriptions and their registration, the
// sending operations and the handlers of the server's item messages.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/item/itemcli_int.h"
#include "game/item/itemmsg.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"

using namespace ItemClient;

namespace {

constexpr uint32_t GAME_PROTOCOL = 0;

// Field codes for the message layer. In the integer codes the bits from 8 up are the width in
// bytes (0x204 >> 8 is 2), in the text codes the number of characters (0x2017 >> 8 is 32). The
// width does not change the unpacked form: SendWords writes and CReader::Word reads a full 32-bit
// word for a U8 or U16 field too.
constexpr uint32_t U8 = 0x104;
constexpr uint32_t U16 = 0x204;
constexpr uint32_t U32 = 0x404;
constexpr uint32_t VAR_BLOCK = 0x6;
constexpr uint32_t TEXT8 = 0x817;
constexpr uint32_t TEXT32 = 0x2017;
constexpr uint32_t TEXT64 = 0x4017;
// In the descriptors below a COUNT code is followed by VAR_BLOCK: the count takes one word and the
// elements follow in room of a fixed size. That is why PostFive reads three words after the count,
// whatever the count is, and ItemCliDyeItem sends its whole array.
constexpr uint32_t COUNT3X4 = 0x32B;
constexpr uint32_t COUNT4X2 = 0x41B;
constexpr uint32_t COUNT4X4 = 0x42B;
constexpr uint32_t ARRAY6 = 0x60C;
constexpr uint32_t ARRAY7 = 0x70C;
constexpr uint32_t ARRAY64 = 0x400C;

// ---------------------------------------------------------------------------
// Client messages, in registration order.

constexpr uint32_t s_send99[] = {99, U32};
// A descriptor starts with the message id, followed by the fields in the order the sender passes
// them. ItemCliSendItemToItem must therefore build {100, source, target, value}, with the value
// cut to 8 bits to suit the U8.
constexpr uint32_t s_send100[] = {100, U32, U32, U8};
constexpr uint32_t s_send101[] = {101, U32, U8, U16, U8};
constexpr uint32_t s_send102[] = {102, U16};
constexpr uint32_t s_send103[] = {103, U32};
constexpr uint32_t s_send104[] = {104, U32, COUNT4X4, VAR_BLOCK};
constexpr uint32_t s_send105[] = {105, U32, U8};
constexpr uint32_t s_send106[] = {106, U32, U32};
constexpr uint32_t s_send107[] = {107, U32, U32};
constexpr uint32_t s_send108[] = {108, U32, U32};
constexpr uint32_t s_send109[] = {109, U32, U32};
constexpr uint32_t s_send110[] = {110, U32};
constexpr uint32_t s_send111[] = {111, U8, ARRAY6, U8, U32};
constexpr uint32_t s_send112[] = {112, U32, U16, U8};
constexpr uint32_t s_send113[] = {113, U16};
constexpr uint32_t s_send114[] = {114, U8, U8};
constexpr uint32_t s_send115[] = {115, U32, U32, U16, U8};
constexpr uint32_t s_send117[] = {117, U16, U32, U32};
constexpr uint32_t s_send118[] = {118};
constexpr uint32_t s_send119[] = {119};
constexpr uint32_t s_send120[] = {120};
constexpr uint32_t s_send121[] = {121, U8};
constexpr uint32_t s_send122[] = {122, U32, U32};
constexpr uint32_t s_send125[] = {125, U8, U32};
constexpr uint32_t s_send126[] = {126, U16, U32};
constexpr uint32_t s_send127[] = {127};
constexpr uint32_t s_send128[] = {128};
constexpr uint32_t s_send129[] = {129, U8};
constexpr uint32_t s_send123[] = {123, U32, U16, U8};
constexpr uint32_t s_send124[] = {124, U32};
constexpr uint32_t s_send130[] = {130, U8, U8};
constexpr uint32_t s_send131[] = {131, U16};
constexpr uint32_t s_send132[] = {132, U16, U16, COUNT4X2, VAR_BLOCK, U8, U8, U8};
constexpr uint32_t s_send133[] = {133, U8, U8, U8};

// The length is taken with sizeof, so desc must be the array itself and not a pointer. It counts
// the id as well: s_send100 gives 4, the id and three fields.
#define ROW(desc) {desc, sizeof(desc) / sizeof(desc[0])}
const MsgSendRow s_sendRows[] = {
    ROW(s_send99),  ROW(s_send100), ROW(s_send101), ROW(s_send102), ROW(s_send103),
    ROW(s_send104), ROW(s_send105), ROW(s_send106), ROW(s_send107), ROW(s_send108),
    ROW(s_send109), ROW(s_send110), ROW(s_send111), ROW(s_send112), ROW(s_send113),
    ROW(s_send114), ROW(s_send115), ROW(s_send117), ROW(s_send118), ROW(s_send119),
    ROW(s_send120), ROW(s_send121), ROW(s_send122), ROW(s_send125), ROW(s_send126),
    ROW(s_send127), ROW(s_send128), ROW(s_send129), ROW(s_send123), ROW(s_send124),
    ROW(s_send130), ROW(s_send131), ROW(s_send132), ROW(s_send133),
};
// This count is what IItemMsgRegister hands to the message layer. A row added to or taken from the
// table must change it too, or the assertion below stops the build.
constexpr unsigned SEND_ROWS = 34;
static_assert(sizeof(s_sendRows) / sizeof(s_sendRows[0]) == SEND_ROWS, "34 client messages");

// ---------------------------------------------------------------------------
// Server messages, in registration order.

#define BASIC_FIELDS U32, U32, U8, U8, U16, U16, U8, U32, U32

// The field order here is a contract with the handler, which reads the same fields one after
// another with no names or types to check against. A field changed here needs the same change in
// Handle or its On function.
constexpr uint32_t s_recv308[] = {308, U32, U16, U32};
constexpr uint32_t s_recv309[] = {309, U32};
constexpr uint32_t s_recv310[] = {310, U32, U32};
constexpr uint32_t s_recv311[] = {311, U32, U8, TEXT8, TEXT8, TEXT8, TEXT8};
constexpr uint32_t s_recv312[] = {312, U32, U32};
constexpr uint32_t s_recv313[] = {313, U32, TEXT32};
constexpr uint32_t s_recv314[] = {314, U32, U32};
constexpr uint32_t s_recv315[] = {315, U8, U32};
constexpr uint32_t s_recv316[] = {316, U32, U16, U8};
constexpr uint32_t s_recv317[] = {317, U16, U32, U16, U8};
constexpr uint32_t s_recv318[] = {318, U16, U8, U8, U16, U8, U32};
constexpr uint32_t s_recv319[] = {319, U16, U32};
constexpr uint32_t s_recv320[] = {320, U16, U32};
constexpr uint32_t s_recv321[] = {321, U16};
constexpr uint32_t s_recv322[] = {322, U16, U16};
constexpr uint32_t s_recv323[] = {323, U16, U8};
constexpr uint32_t s_recv324[] = {324, U16};
constexpr uint32_t s_recv325[] = {325, U16, U8, U16, U8, U32};
constexpr uint32_t s_recv326[] = {326, U16, U8, U32, U32};
constexpr uint32_t s_recv327[] = {327, U16, U8};
constexpr uint32_t s_recv328[] = {328, U16, U16, U8};
constexpr uint32_t s_recv330[] = {330, U16, U32, U16, U8};
constexpr uint32_t s_recv331[] = {331, U16, U8, U8};
constexpr uint32_t s_recv332[] = {332, U16, U32};
constexpr uint32_t s_recv333[] = {333, U16, U16};
constexpr uint32_t s_recv334[] = {334, U16, U32};
constexpr uint32_t s_recv335[] = {335, U16, U32};
constexpr uint32_t s_recv336[] = {336, U16, U32};
constexpr uint32_t s_recv337[] = {337, U16, U32, U32};
constexpr uint32_t s_recv338[] = {338, U16, U32, U16, U8};
constexpr uint32_t s_recv339[] = {339, U32, U8, U8};
constexpr uint32_t s_recv340[] = {340, U32, U32};
constexpr uint32_t s_recv341[] = {341, U32};
constexpr uint32_t s_recv342[] = {342, U32, U32, U32, U32};
constexpr uint32_t s_recv343[] = {343, U8, U8};
constexpr uint32_t s_recv344[] = {344, U32, U16};
constexpr uint32_t s_recv345[] = {345, U32, U8};
constexpr uint32_t s_recv346[] = {346, U32, U32};
constexpr uint32_t s_recv348[] = {348, U32, U32};
// ARRAY7 gives one count word. The seven fields after it form one entry, which On347 reads
// repeatedly: slot, item, unlock count, and then four U16 fields that are taken by the unlocks and
// the last value.
constexpr uint32_t s_recv347[] = {347, U16, ARRAY7, U8, U16, U8, U16, U16, U16, U16};
constexpr uint32_t s_recv349[] = {349, BASIC_FIELDS};
constexpr uint32_t s_recv350[] = {350, BASIC_FIELDS};
constexpr uint32_t s_recv351[] = {351, U32, U32, U32, TEXT64, ARRAY64, U32};
constexpr uint32_t s_recv352[] = {352, BASIC_FIELDS, U32, U32, TEXT64, ARRAY64, U32};
constexpr uint32_t s_recv353[] = {353, BASIC_FIELDS, U32, U32, TEXT64, ARRAY64, U32};
constexpr uint32_t s_recv354[] = {354, U16, U32, COUNT3X4, VAR_BLOCK};
constexpr uint32_t s_recv355[] = {355};
constexpr uint32_t s_recv356[] = {356};
constexpr uint32_t s_recv357[] = {357};
constexpr uint32_t s_recv358[] = {358, U8};
constexpr uint32_t s_recv359[] = {359, U16, U16};
constexpr uint32_t s_recv360[] = {360, U8, U32};
constexpr uint32_t s_recv361[] = {361, U16, U32, COUNT3X4, VAR_BLOCK};
constexpr uint32_t s_recv362[] = {362};
constexpr uint32_t s_recv363[] = {363};
constexpr uint32_t s_recv364[] = {364, U8};
#undef BASIC_FIELDS

// Declared ahead because the receive table stores its address, while the body needs Handle and
// CReader, which come later.
int Dispatch(const void* message, void* param);

// The receive rows share one callback, so a row does not tell Dispatch which message arrived; the
// id has to be read from the message itself.
#define RECV(desc) {desc, sizeof(desc) / sizeof(desc[0]), Dispatch}
const MsgRecvRow s_recvRows[] = {
    RECV(s_recv308), RECV(s_recv309), RECV(s_recv310), RECV(s_recv311), RECV(s_recv312),
    RECV(s_recv313), RECV(s_recv314), RECV(s_recv315), RECV(s_recv316), RECV(s_recv317),
    RECV(s_recv318), RECV(s_recv319), RECV(s_recv320), RECV(s_recv321), RECV(s_recv322),
    RECV(s_recv323), RECV(s_recv324), RECV(s_recv325), RECV(s_recv326), RECV(s_recv327),
    RECV(s_recv328), RECV(s_recv330), RECV(s_recv331), RECV(s_recv332), RECV(s_recv333),
    RECV(s_recv334), RECV(s_recv335), RECV(s_recv336), RECV(s_recv337), RECV(s_recv338),
    RECV(s_recv339), RECV(s_recv340), RECV(s_recv341), RECV(s_recv342), RECV(s_recv343),
    RECV(s_recv344), RECV(s_recv345), RECV(s_recv346), RECV(s_recv348), RECV(s_recv347),
    RECV(s_recv349), RECV(s_recv350), RECV(s_recv351), RECV(s_recv352), RECV(s_recv353),
    RECV(s_recv354), RECV(s_recv355), RECV(s_recv356), RECV(s_recv357), RECV(s_recv358),
    RECV(s_recv359), RECV(s_recv360), RECV(s_recv361), RECV(s_recv362), RECV(s_recv363),
    RECV(s_recv364),
};
#undef RECV
#undef ROW
constexpr unsigned RECV_ROWS = 56;
static_assert(sizeof(s_recvRows) / sizeof(s_recvRows[0]) == RECV_ROWS, "56 server messages");

// The initializer registers both tables during static initialization; the comma operator only
// supplies a value to store. The tables hold nothing but constants and addresses, so they are
// ready by then.
const int s_registered = (IItemMsgRegister(), 1);

// ---------------------------------------------------------------------------
// Sending.

MsgConn* DefaultConnection() {
    return GcGameGetConnection();
}
// Both pointers stay non-null, because ItemMsgSetTestHooks puts the default in place of a null
// one. SendBlock relies on that and calls them unchecked.
ItemMsgTestHooks s_itemMsgHooks = {DefaultConnection, MsgConnSendData};

// The single exit for outgoing messages. The block must begin with the message id, since the log
// line for a dropped message takes the id from its first four bytes.
void SendBlock(unsigned bytes, const void* block) {
    (void)s_registered;
    MsgConn* mc = s_itemMsgHooks.getConnection();
    // Without a connection the message is lost, not queued, and the caller is not told:
    // ItemCliMoveItem still returns true in that case.
    if (!mc) {
        uint32_t id;
        // Copied bytewise because a block may be a plain byte array, as in ItemCliPvpItemCreate,
        // which need not be aligned for a 32-bit read.
        memcpy(&id, block, sizeof(id));
        LogMsgA(LOG_DIAGNOSTIC, "Item protocol: message %u dropped: no game connection", id);
        return;
    }
    s_itemMsgHooks.sendData(mc, bytes, block);
}

// Packs the values as consecutive 32-bit words, so {99, itemId} goes out as 8 bytes. The values
// are not narrowed here; a sender with a U8 or U16 field must mask or check its value first.
void SendWords(std::initializer_list<uint32_t> words) {
    uint32_t block[16];
    // Must hold before the copy below, which has no bound of its own. The longest list passed in
    // this file has five words.
    ASSERT(words.size() <= 16);
    unsigned n = 0;
    for (uint32_t w : words)
        block[n++] = w;
    SendBlock(n * sizeof(uint32_t), block);
}

// The item ids and inventory ids that the senders take come from window rows,
// which may keep them past ItemCliReset (the client left the map) or past the
// server's removal: a message that names an item or inventory the client
// does not hold is a log line and is not sent.
CItem* ItemSendFindItem(uint32_t message, uint32_t itemId) {
    CItem* item = ItemCliItemFind(itemId);
    if (!item)
        LogMsgA(LOG_DIAGNOSTIC, "Item protocol: message %u not sent: unknown item %u", message,
                itemId);
    return item;
}

// Stops at the first unknown item, so a refused message gives one log line even when several of
// its items are gone.
bool ItemSendKnowsItems(uint32_t message, std::initializer_list<uint32_t> itemIds) {
    for (uint32_t itemId : itemIds) {
        if (!ItemSendFindItem(message, itemId))
            return false;
    }
    return true;
}

bool ItemSendKnowsInventory(uint32_t message, uint32_t inventoryId) {
    if (IItemCliInventoryFind(inventoryId))
        return true;
    LogMsgA(LOG_DIAGNOSTIC, "Item protocol: message %u not sent: unknown inventory %u", message,
            inventoryId);
    return false;
}

// Returns the context's own inventory, not a copy. Null means the reason has been logged already,
// so callers just return.
CInventory* ItemSendPlayerInventory(uint32_t message) {
    CInventory* inventory = IItemCliGetContext()->playerInventory;
    if (!inventory)
        LogMsgA(LOG_DIAGNOSTIC, "Item protocol: message %u not sent: no player inventory",
                message);
    return inventory;
}

// The bag in a bag slot of the player's inventory, or null.
CBag* ItemMsgPlayerBag(CInventory* inventory, uint32_t bagSlot) {
    // Null stands for both a slot number out of range and a slot with no bag in it; callers treat
    // the two alike. The inventory itself must not be null.
    return bagSlot < ITEM_BAG_SLOTS ? inventory->m_bag[bagSlot] : nullptr;
}

// The bag of a move: bag slot -1 picks the first basic bag with a free slot.
CBag* MoveTarget(CInventory* inventory, int32_t bagSlot) {
    // Tested before the general check for negative values, which would otherwise reject it. Slots
    // are tried in ascending order and a bag counts as full when its item count reaches its
    // capacity: with capacity 4, a bag of 3 items is chosen and a bag of 4 is passed over. Only
    // the bag is chosen here; the slot inside it stays the one the caller gave.
    if (bagSlot == ITEM_BAG_SLOT_ANY) {
        for (uint32_t s = ITEM_BAG_SLOT_BASIC_FIRST; s <= ITEM_BAG_SLOT_BASIC_LAST; ++s) {
            CBag* bag = inventory->m_bag[s];
            if (bag && bag->m_itemCount < bag->Capacity())
                return bag;
        }
        return nullptr;
    }
    if (bagSlot < 0)
        return nullptr;
    return ItemMsgPlayerBag(inventory, (uint32_t)bagSlot);
}

// The item and the target bag of a move (message 112 or 115), or null when
// nothing is to be sent. The item id of a move may come from a window row or
// a server message that outlived ItemCliReset (the client left the map):
// an unknown item or a missing player inventory is a log line, not a fault.
CBag* MoveItemTarget(uint32_t message, uint32_t itemId, int32_t bagSlot, const CItem** item) {
    *item = ItemCliItemFind(itemId);
    // The item is written to the caller's pointer before the inventory is checked, so it may be
    // set even when null is returned. Callers must look at the returned bag first and use the item
    // only when there is one.
    CInventory* inventory = IItemCliGetContext()->playerInventory;
    if (!*item || !inventory) {
        LogMsgA(LOG_DIAGNOSTIC, "Item protocol: message %u not sent: %s %u", message,
                *item ? "no player inventory for item" : "unknown item", itemId);
        return nullptr;
    }
    // A null from here, for an empty bag slot or no basic bag with room, is not logged, unlike the
    // two cases above.
    return MoveTarget(inventory, bagSlot);
}

// ---------------------------------------------------------------------------
// Receiving.

class CReader {
public:
    // A cursor over the unpacked fields of one message, starting 4 bytes in, just past the id. It
    // knows neither the length nor the types of what it reads, so the calls must follow the
    // message's descriptor field by field.
    explicit CReader(const void* message)
        : m_at(static_cast<const uint8_t*>(message) + sizeof(uint32_t)) {}
    uint32_t Word() {
        uint32_t value;
        // The copy avoids a cast to uint32_t*, which would demand alignment. Narrow fields advance
        // the cursor by 4 bytes as well.
        memcpy(&value, m_at, sizeof(value));
        m_at += sizeof(value);
        return value;
    }
    // A text slot of chars characters (terminated by the message layer).
    const wchar_t* Text(unsigned chars) {
        // The pointer leads into the message and nothing is copied, so the text has to be used or
        // copied before the handler returns. The cursor moves over the whole slot, however short
        // the text is: 8 characters take 8 * sizeof(wchar_t) bytes.
        const wchar_t* text = reinterpret_cast<const wchar_t*>(m_at);
        m_at += chars * sizeof(wchar_t);
        return text;
    }
    void Skip(unsigned bytes) { m_at += bytes; }

private:
    const uint8_t* m_at;
};

// Logs a received message that is not carried out. The result is false in every case, so that a
// function with a bool result can log and fail in one statement, as ApplyBasic does.
bool Drop(uint32_t id, const char* what, uint32_t value) {
    LogMsgA(LOG_WARNING, "Item protocol: message %u: %s %u; dropped", id, what, value);
    return false;
}

// The receiving counterpart of ItemSendFindItem: a miss is logged as a warning here and as a
// diagnostic line there.
CItem* FindItem(uint32_t id, uint32_t itemId) {
    CItem* item = ItemCliItemFind(itemId);
    if (!item)
        Drop(id, "unknown item", itemId);
    return item;
}

// The fields shared by messages 349, 350, 352 and 353, kept in message order. Once they are read,
// the cursor stands on the detail fields of 352 and 353, so ApplyDetail can go on with the same
// reader.
struct Basic {
    uint32_t itemId, fileWord, type, material, dyeWord, formulaPlusOne, formulaExtra, flags, value;
};
// One statement per field, because each Word call moves the cursor. As arguments of a single
// function call the reads would have no fixed order and the fields could be swapped.
Basic ReadBasic(CReader& in) {
    Basic b;
    b.itemId = in.Word();
    b.fileWord = in.Word();
    b.type = in.Word();
    b.material = in.Word();
    b.dyeWord = in.Word();
    b.formulaPlusOne = in.Word();
    b.formulaExtra = in.Word();
    b.flags = in.Word();
    b.value = in.Word();
    return b;
}

// With replace set (350 and 353) an item that exists is destroyed first and its new record starts
// out in no bag. The destroy comes before the new data is checked, so the old record is not kept
// if that data is then refused.
bool ApplyBasic(const Basic& b, bool replace, uint32_t id) {
    if (replace && ItemCliItemFind(b.itemId)) {
        // The record goes with everything that refers to it (its bag slot,
        // the equip sets, held items, the market lists).
        ItemCliItemDestroy(b.itemId);
    }
    bool existed = false;
    if (!ItemCliItemSetBasic(b.itemId, b.fileWord, b.type, b.material, b.dyeWord,
                             b.formulaPlusOne, b.formulaExtra, b.flags, b.value, &existed))
        return Drop(id, "basic data refused for item", b.itemId);
    return true;
}

// Reads from the field after the item id, which the caller has consumed: Handle itself for 351,
// ReadBasic for 352 and 353. After an accepted basic part the lookup is expected to succeed; for
// 351 it is the real test.
void ApplyDetail(uint32_t id, CReader& in, uint32_t itemId) {
    const uint32_t value = in.Word();
    const uint32_t quantity = in.Word();
    const wchar_t* name = in.Text(64);
    const uint32_t count = in.Word();
    uint32_t code[ITEM_CODE_MAX];
    // Bounded by the array as well as by the count, since the count comes from the message. With a
    // count of 3 only code[0] to code[2] are filled and the rest stay unset.
    for (uint32_t i = 0; i < count && i < ITEM_CODE_MAX; ++i)
        code[i] = in.Word();
    if (!ItemCliItemFind(itemId)) {
        Drop(id, "detail for unknown item", itemId);
        return;
    }
    ItemCliItemSetDetail(itemId, value, quantity, name, count, code);
}

// Messages 354 and 361: two values and at most three.
void PostFive(uint32_t code, CReader& in) {
    const uint32_t first = in.Word();
    const uint32_t second = in.Word();
    const uint32_t count = in.Word();
    uint32_t values[3] = {};
    // The three words are read whether or not they count, but only the first count of them are
    // kept. A count of 1 with the words 7, 8, 9 posts 7, 0, 0, so leftovers in unused places do
    // not reach the listeners.
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t word = in.Word();
        if (i < count)
            values[i] = word;
    }
    IItemCliPost(code, {first, second, values[0], values[1], values[2]});
}

// The server's slot number is used only for kinds without a fixed place. An equipment bag gets
// ITEM_BAG_SLOTS, one past the last valid index and so no bag slot at all; kind 3 goes to slot 6
// and the last kind to slot 5.
uint32_t BagSlotOfKind(uint32_t kind, uint32_t serverSlot) {
    switch (kind) {
    case ITEM_BAG_KIND_EQUIP:
        return ITEM_BAG_SLOTS;
    case 3:
        return 6;
    case ITEM_BAG_KIND_LAST:
        return 5;
    default:
        return serverSlot;
    }
}

// A new bag in the table; the bag with the same id goes first. Null (and
// nothing left behind) when the values break a rule.
CBag* MakeBag(uint32_t id, uint32_t kind, uint32_t bagSlot, uint32_t bagId, uint32_t capacity,
              uint32_t bagItemId) {
    // Freeing the old bag detaches its items and its slot in the inventory, and it leaves CBag
    // pointers to it dangling. Callers therefore finish their checks, and their use of such
    // pointers, before they call this.
    if (CBag* old = ItemCliBagFind(bagId))
        ItemCliBagFree(old);
    CBag* bag = ItemCliBagCreate();
    if (!ItemCliBagInit(bag, kind, bagSlot, bagId, capacity, bagItemId)) {
        ItemCliBagFree(bag);
        Drop(id, "bag refused", bagId);
        return nullptr;
    }
    return bag;
}

// The third field holds the bits of a float number of seconds, which is turned into whole
// milliseconds: 1.5 becomes 1500 if that is below the maximum.
void On308(CReader& in) {
    const uint32_t itemId = in.Word();
    const uint32_t assignee = in.Word();
    const uint32_t bits = in.Word();
    float seconds;
    memcpy(&seconds, &bits, sizeof(seconds));
    // NaN needs its own test, because it compares false with everything and would pass the check
    // for negative values.
    if (std::isnan(seconds) || seconds < 0) {
        Drop(308, "assignment time not a positive number, item", itemId);
        return;
    }
    const double ms = (double)seconds * 1000.0;
    uint32_t rounded = ITEM_ASSIGN_MS_MAX;
    // The limit is applied before the cast, since converting a double that does not fit into
    // uint32_t is undefined. Infinity fails this comparison too and ends at the maximum. In the
    // default rounding mode nearbyint takes halves to the even number: 0.0625 s is 62.5 ms and
    // gives 62.
    if (ms < (double)ITEM_ASSIGN_MS_MAX)
        rounded = (uint32_t)std::nearbyint(ms);
    else
        LogMsgA(LOG_WARNING, "Item protocol: message 308: assignment of item %u cut to %u ms",
                itemId, ITEM_ASSIGN_MS_MAX);
    ItemCliItemAssign(itemId, assignee, rounded);
}

void On312(CReader& in) {
    const uint32_t itemId = in.Word();
    const uint32_t quantity = in.Word();
    CItem* item = FindItem(312, itemId);
    if (!item)
        return;
    // Only an item that has its detail can take a quantity alone; for another item the message is
    // dropped and the item stays as it was.
    if (!item->IsDetailHigh()) {
        Drop(312, "quantity for an item without detail", itemId);
        return;
    }
    item->m_quantity = (uint16_t)quantity;
    // Rebuilding the names for the new quantity may write the single name as well, so it is saved
    // and put back. It has to be a copy, as a reference would follow the rebuild. The change is
    // announced last, when quantity and names agree again.
    const std::wstring single = item->m_nameSingle;
    IItemCliBuildNames(item);
    item->m_nameSingle = single;
    ItemCliItemChanged(itemId);
}

void On318(CReader& in) {
    const uint32_t inventoryId = in.Word();
    const uint32_t kind = in.Word();
    const uint32_t bagSlot = in.Word();
    const uint32_t bagId = in.Word();
    const uint32_t capacity = in.Word();
    const uint32_t bagItemId = in.Word();
    // Checked before MakeBag, which would free a bag with the same id even if the new one then had
    // nowhere to go.
    if (!IItemCliInventoryFind(inventoryId)) {
        Drop(318, "unknown inventory", inventoryId);
        return;
    }
    // The bag item is optional here: if the client does not know it, the bag is made with item 0
    // instead of being refused. On325, in contrast, drops the message.
    CItem* bagItem = ItemCliItemFind(bagItemId);
    CBag* bag = MakeBag(318, kind, BagSlotOfKind(kind, bagSlot), bagId, capacity,
                        bagItem ? bagItemId : 0);
    if (!bag)
        return;
    if (bagItem)
        bagItem->m_flagsInternal |= ITEM_FLAG_INTERNAL_INVENTORY;
    // A bag that the inventory does not accept is freed at once, so it does not remain in the
    // table without an owner.
    if (!ItemCliInventoryAddBag(inventoryId, bagId))
        ItemCliBagFree(bag);
}

// Turns an item the client holds into a bag in a given slot. The inventory, the item and the slot
// are checked before anything is changed, so a dropped message leaves the item where it was.
void On325(CReader& in) {
    const uint32_t inventoryId = in.Word();
    const uint32_t bagSlot = in.Word();
    const uint32_t bagId = in.Word();
    const uint32_t capacity = in.Word();
    const uint32_t bagItemId = in.Word();
    CInventory* inventory = IItemCliInventoryFind(inventoryId);
    if (!inventory) {
        Drop(325, "unknown inventory", inventoryId);
        return;
    }
    CItem* item = FindItem(325, bagItemId);
    if (!item)
        return;
    // The range test stands first because it guards the array access after it.
    if (bagSlot >= ITEM_BAG_SLOTS || inventory->m_bag[bagSlot]) {
        Drop(325, "bag slot out of range or taken", bagSlot);
        return;
    }
    // The item may still lie in a bag and must leave it before it becomes a bag itself. The
    // owner's id is taken from that bag, not from the message, because the item may lie in another
    // inventory. A bag without an inventory has no owner to go through, so the item is detached
    // directly.
    if (CBag* parent = item->m_bagParent) {
        if (parent->m_inventory)
            ItemCliInventoryUnplaceItem(parent->m_inventory->m_id, bagItemId);
        else
            IItemCliItemDetach(IItemCliGetContext(), item);
    }
    CBag* bag = MakeBag(325, ITEM_BAG_KIND_BASIC, bagSlot, bagId, capacity, bagItemId);
    if (bag && !ItemCliInventoryAddBagAtSlot(inventoryId, bagId, bagSlot))
        ItemCliBagFree(bag);
}

// The reverse of On325: the bag leaves its slot and its item goes into a slot of another bag.
void On338(CReader& in) {
    const uint32_t inventoryId = in.Word();
    const uint32_t itemId = in.Word();
    const uint32_t bagId = in.Word();
    const uint32_t slot = in.Word();
    CItem* item = FindItem(338, itemId);
    if (!item)
        return;
    if (!item->m_ownBag) {
        Drop(338, "item is no bag", itemId);
        return;
    }
    // The removal comes first and the item is placed only if it succeeded; otherwise the item
    // would lie in a bag while its own bag was still in use.
    if (ItemCliInventoryRemoveBasicBag(inventoryId, item->m_ownBag->m_bagId))
        ItemCliInventoryPlaceItem(inventoryId, itemId, bagId, slot);
}

void On347(CReader& in) {
    const uint32_t inventoryId = in.Word();
    const uint32_t count = in.Word();
    ItemEquipSpecEntry entries[ITEM_EQUIP_SPEC_ENTRIES] = {};
    // Entries beyond the count stay zero, and a count above the array size does not write past its
    // end.
    for (uint32_t i = 0; i < count && i < ITEM_EQUIP_SPEC_ENTRIES; ++i) {
        ItemEquipSpecEntry& e = entries[i];
        e.equipSlot = in.Word();
        e.pvpItem = in.Word();
        e.unlockCount = in.Word();
        for (uint32_t& unlock : e.unlocks)
            unlock = in.Word();
        e.last = in.Word();
        // One bad entry drops the whole message. Nothing has been applied by then, because the
        // entries reach ItemCliSetEquipSpec only after the loop.
        if (e.unlockCount > ITEM_UPGRADE_SLOTS) {
            Drop(347, "unlock count", e.unlockCount);
            return;
        }
    }
    if (ItemCliSetEquipSpec(inventoryId, count, entries))
        IItemCliPost(ITEM_UI_EQUIP_SPEC, {inventoryId});
}

void On348(CReader& in) {
    const uint32_t first = in.Word();
    const uint32_t second = in.Word();
    // Two equal ids are a case of their own and destroy nothing: 5, 5 posts only the SAME event
    // for 5. With 5, 9 item 9 is destroyed and announced before 5 is posted, with 0, 9 only the
    // destroy is done, and 0, 0 does nothing.
    if (first && first == second) {
        IItemCliPost(ITEM_UI_VALUE_348_SAME, {first});
        return;
    }
    if (second) {
        // The destroy takes the item out of its bag, the sets and the lists.
        if (ItemCliItemDestroy(second))
            IItemCliPost(ITEM_UI_DESTROYED, {second});
    }
    if (first)
        IItemCliPost(ITEM_UI_VALUE_348, {first});
}

// Carries out one message, with the cursor just past the id. Where a call needs several fields,
// the earlier ones are first read into locals and only one read remains among the arguments,
// because the order in which arguments are evaluated is not fixed. The result is 1 in every case,
// also for a dropped or unknown message.
int Handle(uint32_t id, CReader& in) {
    switch (id) {
    case 308:
        On308(in);
        break;
    case 309:
        IItemCliPost(ITEM_UI_BOOK_END, {in.Word()});
        break;
    case 310: {
        const uint32_t first = in.Word();
        IItemCliPost(ITEM_UI_BOOK_OPEN, {first, in.Word()});
        break;
    }
    case 311: {
        const uint32_t book = in.Word();
        const uint32_t page = in.Word();
        // These pointers lead into the message and hold only for the duration of the call below.
        const wchar_t* texts[4];
        for (const wchar_t*& text : texts)
            text = in.Text(8);
        ItemCliSetBookPage(book, page, texts);
        break;
    }
    case 312:
        On312(in);
        break;
    case 313: {
        const uint32_t itemId = in.Word();
        const wchar_t* text = in.Text(32);
        if (CItem* item = FindItem(id, itemId)) {
            item->m_infoText = text;
            ItemCliItemChanged(itemId);
        }
        break;
    }
    case 314: {
        const uint32_t itemId = in.Word();
        const uint32_t fileId = in.Word();
        // The file id is passed by address because the table takes an array; here it has one
        // element. For an unknown item nothing is registered.
        if (FindItem(id, itemId))
            ItemCliFileTableRegister(itemId, 1, &fileId);
        break;
    }
    case 315: {
        const uint32_t kind = in.Word();
        const uint32_t value = in.Word();
        // Only kind 3 is announced, with 0 as the first value. Other kinds are accepted without
        // effect or log line.
        if (kind == 3)
            IItemCliPost(ITEM_UI_VALUE_315, {0, value});
        break;
    }
    case 316:
        // Accepted without effect. Without this case the message would fall to the default and log
        // a warning each time it arrives.
        break;
    case 317: {
        const uint32_t inventoryId = in.Word();
        const uint32_t itemId = in.Word();
        const uint32_t bagId = in.Word();
        const uint32_t slot = in.Word();
        if (ItemCliInventoryPlaceItem(inventoryId, itemId, bagId, slot)) {
            // The lookup is not checked: it relies on a successful placement meaning that the item
            // exists. Files are requested only for composite items that really found a place.
            const CItem* item = ItemCliItemFind(itemId);
            if (item->m_data.flags & ITEM_FLAG_COMPOSITE)
                ItemCliFileTableRequestComposite(item->m_data.fileId);
        }
        break;
    }
    case 318:
        On318(in);
        break;
    case 319:
    case 320:
    case 334:
    case 335: {
        // 319 and 320 add, 334 and 335 subtract. For 334 with amount 5, 0u - 5 is 4294967291,
        // which as a signed value is -5.
        const uint32_t inventoryId = in.Word();
        const uint32_t amount = in.Word();
        // Gold counts wrap as unsigned values; a loss is the amount's two's
        // complement (negating it as a signed value overflows at 2^31).
        const int32_t delta = (int32_t)((id == 319 || id == 320) ? amount : 0u - amount);
        if (id == 319 || id == 334)
            ItemCliInventoryAddGold(inventoryId, delta);
        else
            ItemCliInventoryAddGoldStorage(inventoryId, delta);
        break;
    }
    case 321:
    case 324:
        ItemCliInventoryDestroy(in.Word());
        break;
    case 322: {
        const uint32_t inventoryId = in.Word();
        ItemCliBagCompactIn(inventoryId, in.Word());
        break;
    }
    case 323: {
        const uint32_t inventoryId = in.Word();
        ItemCliInventoryCreate(inventoryId, in.Word() != 0);
        break;
    }
    case 325:
        On325(in);
        break;
    case 326: {
        const uint32_t inventoryId = in.Word();
        const uint32_t set = in.Word();
        const uint32_t first = in.Word();
        ItemCliInventorySetEquipSet(inventoryId, set, first, in.Word());
        break;
    }
    case 327: {
        const uint32_t inventoryId = in.Word();
        ItemCliInventorySetActiveSet(inventoryId, in.Word());
        break;
    }
    case 328: {
        const uint32_t inventoryId = in.Word();
        const uint32_t bagId = in.Word();
        ItemCliBagResizeIn(inventoryId, bagId, in.Word());
        break;
    }
    case 330: {
        const uint32_t inventoryId = in.Word();
        const uint32_t itemId = in.Word();
        const uint32_t bagId = in.Word();
        ItemCliInventoryMoveItem(inventoryId, itemId, bagId, in.Word());
        break;
    }
    case 331: {
        const uint32_t inventoryId = in.Word();
        const uint32_t slot1 = in.Word();
        const uint32_t slot2 = in.Word();
        // Equal slots are skipped, since such a swap would change nothing.
        if (slot1 != slot2)
            ItemCliInventorySwapBasicBags(inventoryId, slot1, slot2);
        break;
    }
    case 332: {
        const uint32_t inventoryId = in.Word();
        const uint32_t itemId = in.Word();
        // An item that is gone already is passed over here without a log line, unlike in the cases
        // that use FindItem.
        if (ItemCliItemFind(itemId))
            ItemCliInventoryRemoveItem(inventoryId, itemId);
        break;
    }
    case 333: {
        const uint32_t inventoryId = in.Word();
        const uint32_t bagId = in.Word();
        // The bag is looked up before the removal and used after it, which works because removing
        // a bag from an inventory leaves it in the table. The link between bag and bag item is
        // then cut on both sides. The item's side is cleared only if it still names this bag, so a
        // link to another bag is kept.
        CBag* bag = ItemCliBagFind(bagId);
        if (ItemCliInventoryRemoveBag(inventoryId, bagId) && bag && bag->m_bagItem) {
            if (bag->m_bagItem->m_ownBag == bag)
                bag->m_bagItem->m_ownBag = nullptr;
            bag->m_bagItem = nullptr;
        }
        break;
    }
    case 336: {
        const uint32_t inventoryId = in.Word();
        ItemCliInventorySetHeld(inventoryId, in.Word());
        break;
    }
    case 337: {
        const uint32_t inventoryId = in.Word();
        const uint32_t item1 = in.Word();
        ItemCliInventorySwapItems(inventoryId, item1, in.Word());
        break;
    }
    case 338:
        On338(in);
        break;
    case 339: {
        const uint32_t first = in.Word();
        const uint32_t second = in.Word();
        IItemCliPost(ITEM_UI_VALUE_339, {first, second, in.Word()});
        break;
    }
    case 340: {
        const uint32_t itemId = in.Word();
        if (ItemCliItemSetPrice(itemId, in.Word()))
            ItemCliItemChanged(itemId);
        break;
    }
    case 341: {
        // Price 0 takes the price away; 340 sets one. In both cases the change is announced only
        // if the price could be set.
        const uint32_t itemId = in.Word();
        if (ItemCliItemSetPrice(itemId, 0))
            ItemCliItemChanged(itemId);
        break;
    }
    case 342: {
        const uint32_t itemId = in.Word();
        const uint32_t first = in.Word();
        const uint32_t second = in.Word();
        ItemCliMarketAddEntry(itemId, first, second, in.Word());
        break;
    }
    case 343: {
        const uint32_t index = in.Word();
        ItemCliMarketSetList(index, in.Word());
        break;
    }
    case 344: {
        const uint32_t itemId = in.Word();
        const uint32_t value = in.Word();
        if (CItem* item = FindItem(id, itemId)) {
            ItemCliItemUnassign(itemId);
            // Clears one bit and keeps the others: 0x2001 becomes 0x0001. The value is passed on
            // only when the item has an agent, that is, a nonzero agent id.
            item->m_data.flags &= ~0x2000u;
            if (item->m_agentId)
                AvItemViewSetValue(item->m_agentId, value);
        }
        break;
    }
    case 345: {
        const uint32_t itemId = in.Word();
        const uint32_t profession = in.Word();
        if (CItem* item = FindItem(id, itemId))
            item->m_profession = (uint8_t)profession;
        break;
    }
    case 346: {
        const uint32_t first = in.Word();
        const uint32_t second = in.Word();
        // Only two equal nonzero ids are announced; 5, 6 or 0, 0 has no effect.
        if (first && first == second)
            IItemCliPost(ITEM_UI_VALUE_346, {first});
        break;
    }
    case 347:
        On347(in);
        break;
    case 348:
        On348(in);
        break;
    case 349:
    case 350: {
        const Basic b = ReadBasic(in);
        // The second argument is true for 350 alone, which replaces an existing item where 349
        // leaves the record in place for the new data.
        ApplyBasic(b, id == 350, id);
        break;
    }
    case 351: {
        const uint32_t itemId = in.Word();
        ApplyDetail(id, in, itemId);
        break;
    }
    case 352:
    case 353: {
        const Basic b = ReadBasic(in);
        // Detail is applied only to accepted basic data. Otherwise the remaining fields stay
        // unread, which does no harm because the next message gets a reader of its own.
        if (ApplyBasic(b, id == 353, id))
            ApplyDetail(id, in, b.itemId);
        break;
    }
    case 354:
        PostFive(ITEM_UI_VALUE_354, in);
        break;
    case 355:
        IItemCliPost(ITEM_UI_SIGNAL_355, {});
        break;
    case 356:
        IItemCliPost(ITEM_UI_SIGNAL_356, {});
        break;
    case 357:
        IItemCliPost(ITEM_UI_SIGNAL_357, {});
        break;
    case 358:
        IItemCliPost(ITEM_UI_VALUE_358, {in.Word()});
        break;
    case 359: {
        // The first field is the second argument of the call, so it has to be read into a local
        // beforehand.
        const uint32_t value = in.Word();
        AvAgentForwardValue(in.Word(), value);
        break;
    }
    case 360: {
        const uint32_t first = in.Word();
        IItemCliPost(ITEM_UI_VALUE_360, {first, in.Word()});
        break;
    }
    case 361:
        PostFive(ITEM_UI_VALUE_361, in);
        break;
    case 362:
        IItemCliPost(ITEM_UI_SIGNAL_362, {});
        break;
    case 363:
        IItemCliPost(ITEM_UI_SIGNAL_363, {});
        break;
    case 364:
        IItemCliPost(ITEM_UI_VALUE_364, {in.Word()});
        break;
    default:
        // The 56 rows of s_recvRows each have a case above, so this is reached when a row is added
        // without one.
        LogMsgA(LOG_WARNING, "Item protocol: message %u has no handler", id);
        break;
    }
    return 1;
}

// The callback in the receive rows. It reads the id from the start of the message and makes a
// fresh reader for it, so no state passes from one message to the next.
int Dispatch(const void* message, void*) {
    uint32_t id;
    memcpy(&id, message, sizeof(id));
    CReader in(message);
    return Handle(id, in);
}

}  // namespace

void IItemMsgRegister() {
    // The message layer gets pointers to both tables, which live as long as the program.
    // s_registered calls this during static initialization.
    MsgChannelRegister(GAME_PROTOCOL, nullptr, s_sendRows, SEND_ROWS, s_recvRows, RECV_ROWS);
}

// The returned table is static and must not be freed; count must not be null.
const MsgSendRow* IItemMsgGetSendRows(unsigned* count) {
    (void)s_registered;
    *count = SEND_ROWS;
    return s_sendRows;
}

const MsgRecvRow* IItemMsgGetRecvRows(unsigned* count) {
    (void)s_registered;
    *count = RECV_ROWS;
    return s_recvRows;
}

// The pointers are copied, so the caller's struct need not outlive the call. A null member falls
// back on its own: a struct with only sendData set still uses the game's connection. Passing null
// restores both defaults.
void ItemMsgSetTestHooks(const ItemMsgTestHooks* hooks) {
    s_itemMsgHooks.getConnection = hooks && hooks->getConnection ? hooks->getConnection : DefaultConnection;
    s_itemMsgHooks.sendData = hooks && hooks->sendData ? hooks->sendData : MsgConnSendData;
}

// ---------------------------------------------------------------------------
// The sending operations.

void ItemCliSendItemRequest(uint32_t itemId) {
    if (!ItemSendKnowsItems(99, {itemId}))
        return;
    SendWords({99, itemId});
}

void ItemCliSendItemToItem(uint32_t sourceItemId, uint32_t targetItemId, uint32_t value) {
    if (!ItemSendKnowsItems(100, {sourceItemId, targetItemId}))
        return;
    // The mask matches the U8 field of message 100: 0x1FF goes out as 0xFF.
    SendWords({100, sourceItemId, targetItemId, value & 0xFF});
}

void ItemCliSendItemPage(uint32_t itemId, uint32_t page, int32_t bagSlot, uint32_t value) {
    ASSERT_TEXT(page < ITEM_BOOK_PAGES, "page < ITEM_BOOK_PAGES");
    if (!ItemSendKnowsItems(101, {itemId}))
        return;
    CInventory* inventory = ItemSendPlayerInventory(101);
    if (!inventory)
        return;
    uint32_t bagId = 0;
    // Two slot values stand for no particular bag and go out as bag id 0: ITEM_BAG_SLOT_ANY and
    // ITEM_BAG_SLOTS. Other values must name a slot that holds a bag, or nothing is sent.
    if (bagSlot != ITEM_BAG_SLOT_ANY && bagSlot != (int32_t)ITEM_BAG_SLOTS) {
        CBag* bag = bagSlot >= 0 ? ItemMsgPlayerBag(inventory, (uint32_t)bagSlot) : nullptr;
        if (!bag)
            return;
        bagId = bag->m_bagId;
    }
    SendWords({101, itemId, page, bagId, value & 0xFF});
}

void ItemCliDestroyItem(uint32_t itemId) {
    if (!ItemSendKnowsItems(103, {itemId}))
        return;
    // This only asks the server. The local record is not touched here; it goes when a received
    // message destroys it, as in On348.
    SendWords({103, itemId});
}

void ItemCliDyeItem(uint32_t targetItemId, uint32_t count, const uint32_t* dyeItemIds) {
    ASSERT_TEXT(count >= 1 && count <= ITEM_DYE_MIX_MAX, "count <= ITEM_DYE_MIX_MAX");
    if (!ItemSendKnowsItems(104, {targetItemId}))
        return;
    // The elements not listed are zero and the block is sent at full size, so two dyes give 104,
    // the target, 2, both ids and zeros for the rest. The count assertion above keeps the writes
    // inside the block.
    uint32_t block[3 + ITEM_DYE_MIX_MAX] = {104, targetItemId, count};
    for (uint32_t i = 0; i < count; ++i) {
        // The dyes are checked one at a time while the block is filled, and the send comes after
        // the loop, so one unknown dye stops the whole message.
        if (!ItemSendKnowsItems(104, {dyeItemIds[i]}))
            return;
        block[3 + i] = dyeItemIds[i];
    }
    SendBlock(sizeof(block), block);
}

void ItemCliEquipBagItem(uint32_t itemId, uint32_t bagSlot) {
    const CItem* item = ItemSendFindItem(105, itemId);
    if (!item)
        return;
    ASSERT_TEXT(item->m_data.type == ITEM_TYPE_BAG, "item->m_data.type == ITEM_TYPE_BAG");
    // The item must not have a bag yet. ItemCliMoveBagItem requires the opposite, so the two calls
    // apply to different states of a bag item.
    ASSERT_TEXT(!item->GetBag(), "!item->GetBag()");
    // The slot goes out one higher: slot 0 as 1, while 0xFFFFFFFF wraps to 0.
    SendWords({105, itemId, (bagSlot + 1) & 0xFF});
}

void ItemCliSendItemOnItem(uint32_t sourceItemId, uint32_t targetItemId) {
    if (!ItemSendKnowsItems(106, {sourceItemId, targetItemId}))
        return;
    SendWords({106, sourceItemId, targetItemId});
}

void ItemCliSendItemValue(uint32_t itemId, uint32_t value) {
    if (!ItemSendKnowsItems(107, {itemId}))
        return;
    SendWords({107, itemId, value});
}

void ItemCliUseSkillTome(uint32_t tomeItemId, uint32_t skill) {
    // Uses message 107 with the skill as its value, and so inherits the check that the item is
    // known.
    ItemCliSendItemValue(tomeItemId, skill);
}

void ItemCliSendItemAction(uint32_t itemId) {
    if (!ItemSendKnowsItems(110, {itemId}))
        return;
    SendWords({110, itemId});
}

// Returns true once the request has been passed on, not when the item has moved. The local records
// do not change here; a move takes effect when the server's message arrives, such as 330.
bool ItemCliMoveItem(uint32_t itemId, int32_t bagSlot, uint32_t slot) {
    const CItem* item = nullptr;
    CBag* bag = MoveItemTarget(112, itemId, bagSlot, &item);
    if (!bag)
        return false;
    // Compared with the bag that was found, not with the slot number given, so it also catches a
    // move to any bag that ends at the item's present place.
    if (item->m_bagParent == bag && item->m_slot == slot)
        return false;
    SendWords({112, itemId, bag->m_bagId, slot & 0xFF});
    return true;
}

void ItemCliSendAuxiliaryBag(uint32_t bagSlot) {
    if (bagSlot != ITEM_BAG_SLOT_AUXILIARY)
        return;
    // Message 113 names the bag by its id, so the slot must be resolved to a bag first; without
    // one nothing is sent.
    CInventory* inventory = ItemSendPlayerInventory(113);
    CBag* bag = inventory ? ItemMsgPlayerBag(inventory, bagSlot) : nullptr;
    if (!bag)
        return;
    SendWords({113, bag->m_bagId});
}

void ItemCliSendBagSlotValue(int32_t bagSlot, int32_t value) {
    if (bagSlot < 0 || value < 0)
        return;
    // Reads the context directly, so a missing inventory gives no log line here. The bag is needed
    // only as proof that the slot is in use: the message carries the slot number, not the bag id.
    CInventory* inventory = IItemCliGetContext()->playerInventory;
    if (!inventory || !ItemMsgPlayerBag(inventory, (uint32_t)bagSlot))
        return;
    SendWords({114, (uint32_t)bagSlot & 0xFF, (uint32_t)value & 0xFF});
}

bool ItemCliMoveItemQuantity(uint32_t itemId, uint32_t quantity, int32_t bagSlot, uint32_t slot) {
    const CItem* item = nullptr;
    CBag* bag = MoveItemTarget(115, itemId, bagSlot, &item);
    if (!bag)
        return false;
    if (item->m_bagParent == bag && item->m_slot == slot)
        return false;
    // Moving the whole stack is allowed: of 10 items, 10 may be asked for and 11 is refused.
    if (quantity > item->m_quantity)
        return false;
    SendWords({115, itemId, quantity, bag->m_bagId, slot & 0xFF});
    return true;
}

void ItemCliTransferItem(uint32_t inventoryId, uint32_t sourceItemId, uint32_t targetItemId) {
    ASSERT(inventoryId && sourceItemId && targetItemId);
    // The inventory is checked first and a failure ends the test, so at most one reason is logged.
    // The lookup uses the full id, while the message below carries its low 16 bits for the U16
    // field.
    if (!ItemSendKnowsInventory(117, inventoryId) ||
        !ItemSendKnowsItems(117, {sourceItemId, targetItemId}))
        return;
    SendWords({117, inventoryId & 0xFFFF, sourceItemId, targetItemId});
}

void ItemCliSendSignal118() {
    // The message is the id alone, 4 bytes with no fields.
    SendWords({118});
}

void ItemCliSendSignal119() {
    SendWords({119});
}

void ItemCliSendSignal120() {
    SendWords({120});
}

void ItemCliSendByte121(uint32_t value) {
    SendWords({121, value & 0xFF});
}

void ItemCliSendValuePair(uint32_t first, uint32_t second) {
    // The two values are sent as given, with no lookup in the item or inventory tables.
    SendWords({122, first, second});
}

void ItemCliMoveBagItem(uint32_t itemId, uint32_t bagSlot, uint32_t slot) {
    const CItem* item = ItemSendFindItem(123, itemId);
    if (!item)
        return;
    ASSERT_TEXT(item->m_data.type == ITEM_TYPE_BAG, "item->m_data.type == ITEM_TYPE_BAG");
    ASSERT_TEXT(item->GetBag(), "item->GetBag()");
    CInventory* inventory = ItemSendPlayerInventory(123);
    if (!inventory)
        return;
    CBag* bag = ItemMsgPlayerBag(inventory, bagSlot);
    // An empty or invalid bag slot does not stop this message but goes out as bag id 0. The slot
    // is sent one higher, as in ItemCliEquipBagItem: 0 becomes 1 and 0xFFFFFFFF becomes 0.
    SendWords({123, itemId, bag ? bag->m_bagId : 0, (slot + 1) & 0xFF});
}

void ItemCliSendItem124(uint32_t itemId) {
    ASSERT(itemId);
    if (!ItemSendKnowsItems(124, {itemId}))
        return;
    SendWords({124, itemId});
}

void ItemCliSendUpgrade(uint32_t value, uint32_t upgradeItemId) {
    ASSERT(upgradeItemId);
    if (!ItemSendKnowsItems(125, {upgradeItemId}))
        return;
    // The value stands before the item here, following the descriptor of 125 (U8, then U32).
    SendWords({125, value & 0xFF, upgradeItemId});
}

void ItemCliSendInventoryItem(uint32_t inventoryId, uint32_t itemId) {
    ASSERT(inventoryId && itemId);
    if (!ItemSendKnowsInventory(126, inventoryId) || !ItemSendKnowsItems(126, {itemId}))
        return;
    SendWords({126, inventoryId & 0xFFFF, itemId});
}

void ItemCliSendSignal127() {
    SendWords({127});
}

void ItemCliSendSignal128() {
    SendWords({128});
}

void ItemCliSendEquipColor(uint32_t equipSlot, uint32_t color) {
    ASSERT_TEXT(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    ASSERT_TEXT(color < ITEM_COLORS, "color < ITEM_COLORS");
    // No masks are applied; the two assertions keep the values in range for the U8 fields.
    SendWords({130, equipSlot, color});
}

void ItemCliSendEquipSpecRequest(uint32_t inventoryId) {
    if (!ItemSendKnowsInventory(131, inventoryId))
        return;
    // Done before the send, so the local request has been made by the time On347 takes in an
    // equipment list for this inventory.
    ItemCliRequestEquipSpec(inventoryId);
    SendWords({131, inventoryId & 0xFFFF});
}

void ItemCliPvpItemCreate(uint32_t inventoryId, uint32_t pvpItemIndex, uint32_t unlockCount,
                          const uint32_t* unlockIds, uint32_t option, uint32_t equipSlot,
                          uint32_t mode) {
    ASSERT_TEXT(unlockCount <= ITEM_UPGRADE_SLOTS, "unlockCount <= ITEM_UPGRADE_SLOTS");
    ASSERT_TEXT(pvpItemIndex < ITEM_PVP_ITEM_COUNT, "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
    // One past the last slot is allowed here, unlike in ItemCliSendEquipColor.
    ASSERT_TEXT(equipSlot <= ITEM_EQUIP_SLOTS, "equipSlot <= ITEM_EQUIP_SLOTS");
    if (!ItemSendKnowsInventory(132, inventoryId))
        return;
    // Four words, the unlock ids' room of 16-bit elements, three words.
    uint8_t block[4 * 4 + ITEM_UPGRADE_SLOTS_MAX * 2 + 3 * 4] = {};
    const uint32_t head[4] = {132, inventoryId & 0xFFFF, pvpItemIndex, unlockCount};
    memcpy(block, head, sizeof(head));
    for (uint32_t i = 0; i < unlockCount; ++i) {
        // The id is checked at full width before the cast below, which would otherwise hide a
        // value above 65535.
        ASSERT_TEXT(unlockIds[i] < ITEM_PVP_UNLOCK_COUNT, "unlockId < ITEM_PVP_UNLOCK_COUNT");
        const uint16_t unlock = (uint16_t)unlockIds[i];
        // The unlock ids are packed in 2 bytes each, unlike the other fields: the first lies at
        // byte 16, the second at byte 18. Unused places keep the zero of the initializer.
        memcpy(block + sizeof(head) + 2 * i, &unlock, sizeof(unlock));
    }
    const uint32_t tail[3] = {option & 0xFF, equipSlot, mode & 0xFF};
    // The last three words start after the full room for unlock ids, not after the last id used,
    // so their place does not depend on unlockCount.
    memcpy(block + sizeof(head) + ITEM_UPGRADE_SLOTS_MAX * 2, tail, sizeof(tail));
    SendBlock(sizeof(block), block);
}
