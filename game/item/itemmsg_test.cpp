// The item protocol against the test server's reading of it
// (tools/peers/itemproto.py): the rows' words, the client messages' layouts
// as the senders fill them, the server messages decoded by the message layer
// and handled, and hostile server messages.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/agent/agent_int.h"
#include "game/item/itemmsg.h"
#include "game/item/itemtest.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "testsupport/logcapture.h"

#ifdef VH_ITEM_PEER_CASES
#include "itemproto_cases.inc"
#endif

using namespace ItemClient;
using itemtest::ItemTest;

namespace {

constexpr uint32_t GAME_PROTOCOL = 0;
// The player's inventory id. It comes back as the first word after the message number in the
// expected UI lines that report an inventory change, such as "0ea 50 600".
constexpr uint32_t PLAYER = 50;

// One message row as the server's side describes it. words is compared with the registered cmds
// array in full, so its first word is the message id as well.
struct PeerRow {
    uint32_t id;
    unsigned count;
    std::vector<uint32_t> words;
};
// The struct a sender should hand to the connection. bytes is its exact size; layout and mask run
// in parallel and need at least that many entries, and a byte whose mask is zero is not compared.
struct SendCase {
    const char* name;
    uint32_t id;
    unsigned bytes;
    std::vector<uint8_t> layout;
    std::vector<uint8_t> mask;
};
// One plain server message: wire starts with the message id in two bytes, low byte first, followed
// by the fields. ServerFeed enciphers a copy, so the table can be used again by later rounds.
struct RecvCase {
    const char* name;
    uint32_t id;
    unsigned bytes;
    std::vector<uint8_t> wire;
};

#ifdef VH_ITEM_PEER_CASES
// These tables come from itemproto_cases.inc and exist only when VH_ITEM_PEER_CASES is defined;
// the tests that need them skip themselves otherwise. The names in the last two tables must match
// entries in SendCalls and RecvExpects.
const PeerRow s_peerClient[] = {ITEM_PEER_CLIENT_ROWS};
const PeerRow s_peerServer[] = {ITEM_PEER_SERVER_ROWS};
const SendCase s_sendCases[] = {ITEM_PEER_SEND_CASES};
const RecvCase s_recvCases[] = {ITEM_PEER_RECV_CASES};
#endif

// What the senders handed to the connection.
std::vector<std::vector<uint8_t>> s_sent;
// Only its address is used, as a non-null MsgConn pointer for the senders. CaptureSend ignores the
// connection it is given, so no real one is needed behind it.
int s_connection;

MsgConn* FakeConnection() {
    return reinterpret_cast<MsgConn*>(&s_connection);
}
MsgConn* NoConnection() {
    return nullptr;
}
// Copies the bytes, so the record stays valid after the sender's own buffer is gone. One entry in
// s_sent is one message, which lets the tests count sends as well as compare them.
void CaptureSend(MsgConn*, unsigned bytes, const void* data) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    s_sent.emplace_back(p, p + bytes);
}

int OnCallback(void*, uint32_t) {
    return 1;
}
const uint8_t s_private[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// A game connection that has agreed its key with the test's server half:
// Feed enciphers server bytes and hands them to the message layer.
class ServerFeed {
public:
    // The order matters: the connection is created with its private value, then receives the
    // server's reply, and only then is there an agreed key from which the test can set up its own
    // cipher. Any failure leaves m_ok false, to be read through Ok.
    ServerFeed() {
        unsigned bytes = 0;
        const void* params = MsgGetKeyParams(&bytes);
        m_mc = MsgConnCreate(nullptr, GAME_PROTOCOL, OnCallback, MSG_KEY_PARAMS_BYTES, params,
                             sizeof(s_private), s_private);
        uint8_t reply[22] = {1, 22};
        // The null check comes first, so a failed creation never reaches MsgConnReceive. A result
        // of 1 is taken as acceptance of the reply.
        m_ok = m_mc && MsgConnReceive(m_mc, reply, sizeof(reply), nullptr) == 1;
        if (m_ok)
            IMsgCipherInit(&m_cipher, 20, IMsgConnGetAgreed(m_mc));
    }
    // The connection may be null here when creation failed in the constructor.
    ~ServerFeed() {
        if (m_mc)
            MsgConnDestroy(m_mc, 0, 0);
    }
    // The object owns its connection, so a copy would destroy the same one twice; a copied cipher
    // state would also fall out of step with the connection.
    ServerFeed(const ServerFeed&) = delete;
    ServerFeed& operator=(const ServerFeed&) = delete;
    // Must be true before Feed is called, since Feed uses the connection and the cipher without
    // checking either.
    bool Ok() const { return m_ok; }
    // Takes the bytes by value because they are enciphered in place. The cipher state lives as
    // long as the object, so successive calls continue one stream and must reach the connection in
    // the order they were enciphered. The result is that of MsgConnReceive: 1 when the message
    // went through, 0 when the connection has ended.
    int Feed(std::vector<uint8_t> bytes) {
        IMsgCipherProcess(&m_cipher, (unsigned)bytes.size(), bytes.data(), bytes.data());
        return MsgConnReceive(m_mc, bytes.data(), (unsigned)bytes.size(), nullptr);
    }

private:
    MsgConn* m_mc = nullptr;
    MsgCipher m_cipher = {};
    bool m_ok = false;
};

// The fixture puts the capture hooks in place of the real connection for sending, while ServerFeed
// drives receiving through a real one. Tests call MakeWorld themselves, because some of them need
// the state before or after a reset.
class ItemMsgTest : public ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        s_sent.clear();
        // Static, so the pointer handed over stays valid until TearDown takes the hooks off.
        static const ItemMsgTestHooks hooks = {FakeConnection, CaptureSend};
        ItemMsgSetTestHooks(&hooks);
        // Real time and the sync world's timer queue both start from fixed values, so deadlines
        // worked out by the handlers are the same in each run.
        TimeSetReal(TimeSecondsToFileTime(800000000), 0);
        IAgentGetContext()->world[AGENT_WORLD_SYNC].timerQueue.SetTime(1000);
    }
    // Undoes SetUp in reverse: the hooks go before the base fixture, so nothing that runs later
    // sends into s_sent.
    void TearDown() override {
        ItemMsgSetTestHooks(nullptr);
        ItemTest::TearDown();
    }

    // Gives an item its detail with the quantity that the move rules check. A failed ASSERT_TRUE
    // in a helper leaves only the helper; the calling test goes on with the failure recorded.
    static void Detail(uint32_t itemId, uint32_t quantity) {
        ASSERT_TRUE(ItemCliItemSetDetail(itemId, 0, quantity, L"name", 0, nullptr));
    }

    // The player's inventory 50: basic bags 10 (slot 0, 2 slots, item 7 in
    // slot 0) and 11 (slot 1, 1 slot, the bag item 9, item 13 in slot 0),
    // the equipment bag 20, bag 16 of kind 3 in slot 6; items 8 (loose) and
    // 12 (a bag item not in use); 500 gold, 100 in storage.
    static void MakeWorld() {
        // The steps follow the references between objects: the inventory and items first, then the
        // bags (bag 11 names item 9), then the bags joined to the inventory, and last the items
        // placed in the joined bags.
        ASSERT_TRUE(ItemCliInventoryCreate(PLAYER, false));
        MakeItem(7);
        // Five is the limit the quantity tests lean on: move_quantity sends all 5, and
        // SendsThatTheRulesStop asks for 6 and is refused.
        Detail(7, 5);
        MakeItem(8);
        Detail(8, 1);
        MakeItem(9, ITEM_TYPE_BAG);
        MakeItem(12, ITEM_TYPE_BAG);
        MakeItem(13);
        Detail(13, 1);
        // Two slots with only slot 0 filled leave exactly one free basic slot in the world. Moves
        // of item 8 go to it, and placing item 8 there makes every basic bag full, as the single
        // slot of bag 11 holds item 13.
        MakeBag(ITEM_BAG_KIND_BASIC, 0, 10, 2);
        MakeBag(ITEM_BAG_KIND_BASIC, 1, 11, 1, 9);
        MakeBag(ITEM_BAG_KIND_EQUIP, ITEM_BAG_SLOTS, 20, ITEM_EQUIP_SLOTS);
        // Slot 6 is ITEM_BAG_SLOT_AUXILIARY, which the auxiliary case sends. Slots 2 to 5 stay
        // without a bag for the refusal tests and for the messages that add bags.
        MakeBag(3, 6, 16, 4);
        for (uint32_t bag : {10u, 11u, 20u, 16u})
            ASSERT_TRUE(ItemCliInventoryAddBag(PLAYER, bag));
        ASSERT_TRUE(ItemCliInventoryPlaceItem(PLAYER, 7, 10, 0));
        ASSERT_TRUE(ItemCliInventoryPlaceItem(PLAYER, 13, 11, 0));
        // The expected UI values follow from these balances: 600 after the gold case and 470 after
        // gold_spend, with storage going from 100 to 140 or 70.
        ASSERT_TRUE(ItemCliInventoryAddGold(PLAYER, 500));
        ASSERT_TRUE(ItemCliInventoryAddGoldStorage(PLAYER, 100));
        // Drops anything sent while the world was built, so a test can count its own messages from
        // zero.
        s_sent.clear();
    }

    static void Advance(uint32_t ms) {
        IAgentGetContext()->world[AGENT_WORLD_SYNC].timerQueue.Advance(ms);
    }
};

// ---------------------------------------------------------------------------
// Rows.

#ifdef VH_ITEM_PEER_CASES
void ExpectRows(const MsgSendRow* rows, unsigned count, const PeerRow* peer, unsigned peerCount,
                bool send) {
    // Equal counts, a peer match for each registered row and every peer row seen together prove
    // that the two tables pair off one to one, whatever their order. A duplicate id among the
    // registered rows would leave some peer row unseen and fail at the end.
    ASSERT_EQ(count, peerCount);
    std::vector<bool> seen(peerCount, false);
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t id = rows[i].cmds[0];
        const PeerRow* match = nullptr;
        for (unsigned k = 0; k < peerCount; ++k) {
            if (peer[k].id == id) {
                match = &peer[k];
                seen[k] = true;
            }
        }
        // Fatal, because the comparison below reads through match.
        ASSERT_TRUE(match) << (send ? "client" : "server") << " message " << id;
        // Comparing whole vectors checks the number of words as well as their values, so a row
        // with a missing trailing field fails too.
        EXPECT_EQ(std::vector<uint32_t>(rows[i].cmds, rows[i].cmds + rows[i].count),
                  match->words)
            << "message " << id;
    }
    for (unsigned k = 0; k < peerCount; ++k)
        EXPECT_TRUE(seen[k]) << "message " << peer[k].id;
}
#endif

// Checks the client rows, then the server rows, then that the channel really uses those rows and
// not merely equal ones.
TEST_F(ItemMsgTest, RowsMatchTheServersReading) {
#ifdef VH_ITEM_PEER_CASES
    unsigned sendCount = 0;
    const MsgSendRow* send = IItemMsgGetSendRows(&sendCount);
    ExpectRows(send, sendCount, s_peerClient, sizeof(s_peerClient) / sizeof(s_peerClient[0]),
               true);
    unsigned recvCount = 0;
    const MsgRecvRow* recv = IItemMsgGetRecvRows(&recvCount);
    // Receive rows are reshaped as send rows so that ExpectRows serves both directions. Only the
    // pointer and count are taken over; the word arrays stay those of the registered rows.
    std::vector<MsgSendRow> recvAsSend;
    for (unsigned i = 0; i < recvCount; ++i)
        recvAsSend.push_back({recv[i].cmds, recv[i].count});
    ExpectRows(recvAsSend.data(), recvCount, s_peerServer,
               sizeof(s_peerServer) / sizeof(s_peerServer[0]), false);
    // The rows are the channel's.
    unsigned largest = 0;
    // Each acquire needs the release at the end of the block.
    CMsgChannel* channel = MsgChannelAcquire(GAME_PROTOCOL, nullptr, &largest);
    ASSERT_TRUE(channel);
    // Compares pointers, so the channel must hold this very array. The index follows from rows in
    // id order: 308 to 350 are 43 ids, less the gap at 329, which puts message 351 at index 42.
    EXPECT_EQ(MsgChannelGetRecvMsg(channel, 351)->cmds, recv[42].cmds);
    EXPECT_EQ(MsgChannelGetSendMsg(channel, 132)->cmds, send[32].cmds);
    // 329 is the one id between 308 and 364 without a message. Looking it up must give null, not a
    // neighbouring row.
    EXPECT_FALSE(MsgChannelGetRecvMsg(channel, 329));
    MsgChannelRelease(channel);
#else
    GTEST_SKIP() << "needs Python for the server's reading";
#endif
}

// ---------------------------------------------------------------------------
// Client messages.

const std::map<std::string, std::function<void()>>& SendCalls() {
    // Static arrays can be used in the lambdas without a capture. The three dyes are items that
    // MakeWorld creates, and their number is below ITEM_DYE_MIX_MAX.
    static const uint32_t dyes[] = {8, 9, 13};
    static const uint32_t unlocks[] = {1, 200, 389};
    // Maps a case name to a call whose arguments are the values in that case's layout. The calls
    // run only when invoked and rely on the ids and free slots of MakeWorld. The move entries also
    // expect true, so they fail in a world where the move is refused.
    static const std::map<std::string, std::function<void()>> calls = {
        {"request", [] { ItemCliSendItemRequest(7); }},
        {"to_item", [] { ItemCliSendItemToItem(7, 8, 3); }},
        {"page", [] { ItemCliSendItemPage(7, 4, 0, 1); }},
        {"page_none", [] { ItemCliSendItemPage(7, 17, ITEM_BAG_SLOT_ANY, 255); }},
        {"destroy", [] { ItemCliDestroyItem(7); }},
        {"dye", [] { ItemCliDyeItem(7, 3, dyes); }},
        {"equip_bag", [] { ItemCliEquipBagItem(12, 2); }},
        {"on_item", [] { ItemCliSendItemOnItem(7, 8); }},
        {"value", [] { ItemCliSendItemValue(7, 0x12345678); }},
        {"action", [] { ItemCliSendItemAction(8); }},
        {"move", [] { EXPECT_TRUE(ItemCliMoveItem(8, 0, 1)); }},
        {"move_any", [] { EXPECT_TRUE(ItemCliMoveItem(8, ITEM_BAG_SLOT_ANY, 1)); }},
        {"auxiliary", [] { ItemCliSendAuxiliaryBag(6); }},
        {"bag_slot_value", [] { ItemCliSendBagSlotValue(1, 9); }},
        {"move_quantity", [] { EXPECT_TRUE(ItemCliMoveItemQuantity(7, 5, 1, 0)); }},
        {"transfer", [] { ItemCliTransferItem(PLAYER, 7, 8); }},
        {"signal118", [] { ItemCliSendSignal118(); }},
        {"signal119", [] { ItemCliSendSignal119(); }},
        {"signal120", [] { ItemCliSendSignal120(); }},
        {"byte121", [] { ItemCliSendByte121(200); }},
        {"pair", [] { ItemCliSendValuePair(1, 0xFFFFFFFF); }},
        {"upgrade", [] { ItemCliSendUpgrade(2, 8); }},
        {"inventory_item", [] { ItemCliSendInventoryItem(PLAYER, 8); }},
        {"signal127", [] { ItemCliSendSignal127(); }},
        {"signal128", [] { ItemCliSendSignal128(); }},
        {"move_bag", [] { ItemCliMoveBagItem(9, 1, 1); }},
        {"item124", [] { ItemCliSendItem124(8); }},
        {"color", [] { ItemCliSendEquipColor(8, 13); }},
        {"spec_request", [] { ItemCliSendEquipSpecRequest(PLAYER); }},
        {"pvp_create", [] { ItemCliPvpItemCreate(PLAYER, 339, 3, unlocks, 1, 9, 2); }},
    };
    return calls;
}

// Each peer case runs its sender in a fresh world and compares the captured struct with the
// server's reading of it. The id list at the end catches a sender for which the peer has no case.
TEST_F(ItemMsgTest, EverySendingOperationFillsTheLayoutTheServerReads) {
#ifdef VH_ITEM_PEER_CASES
    std::vector<uint32_t> ids;
    for (const SendCase& c : s_sendCases) {
        SCOPED_TRACE(c.name);
        // Senders can leave state behind (the spec request makes a record in the inventory), so
        // each case starts from an empty client. MakeWorld also empties s_sent.
        ItemCliReset();
        MakeWorld();
        // SendCalls returns the same static map at each call, which is what makes comparing this
        // iterator with a later end() valid.
        auto it = SendCalls().find(c.name);
        ASSERT_NE(it, SendCalls().end());
        it->second();
        // Fatal, since s_sent[0] is read next. A sender that refused its arguments shows up here
        // as 0 messages, one that sent twice as 2.
        ASSERT_EQ(s_sent.size(), 1u);
        const std::vector<uint8_t>& sent = s_sent[0];
        ASSERT_EQ(sent.size(), c.bytes);
        for (unsigned i = 0; i < c.bytes; ++i) {
            // Bytes outside the mask may hold anything, so they are left out of the comparison.
            if (c.mask[i]) {
                EXPECT_EQ(sent[i], c.layout[i]) << "byte " << i;
            }
        }
        ids.push_back(c.id);
    }
    // Every row with a sending operation has a case.
    for (uint32_t id : {99u, 100u, 101u, 103u, 104u, 105u, 106u, 107u, 110u, 112u, 113u, 114u,
                        115u, 117u, 118u, 119u, 120u, 121u, 122u, 123u, 124u, 125u, 126u, 127u,
                        128u, 130u, 131u, 132u})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << "message " << id;
#else
    GTEST_SKIP() << "needs Python for the server's reading";
#endif
}

// Each call breaks one rule of its sender while its other arguments suit the world. The senders
// that return nothing are judged only by s_sent staying empty.
TEST_F(ItemMsgTest, SendsThatTheRulesStop) {
    MakeWorld();
    // To the slot where the item lies.
    EXPECT_FALSE(ItemCliMoveItem(7, 0, 0));
    EXPECT_FALSE(ItemCliMoveItemQuantity(7, 1, 0, 0));
    // More than the item's quantity.
    EXPECT_FALSE(ItemCliMoveItemQuantity(7, 6, 1, 0));
    // A bag slot without a bag.
    EXPECT_FALSE(ItemCliMoveItem(8, 3, 0));
    // Bag slots 4, 5 and 2 hold no bag in this world. ItemCliSendBagSlotValue also refuses bag
    // slot -1, although the moves accept it as ITEM_BAG_SLOT_ANY, and refuses a negative value.
    ItemCliSendItemPage(7, 1, 4, 0);
    ItemCliSendAuxiliaryBag(5);
    ItemCliSendBagSlotValue(-1, 0);
    ItemCliSendBagSlotValue(1, -1);
    ItemCliSendBagSlotValue(2, 0);
    EXPECT_TRUE(s_sent.empty());
    // Bag slot -1 while every basic bag is full.
    ASSERT_TRUE(ItemCliInventoryPlaceItem(PLAYER, 8, 10, 1));
    // Bag 10 now holds items 7 and 8 in its two slots and bag 11 holds item 13 in its only one, so
    // the search for a free slot finds nothing. Equipment bag 20 and bag 16 do not count, though
    // they have empty slots.
    EXPECT_FALSE(ItemCliMoveItem(8, ITEM_BAG_SLOT_ANY, 0));
    EXPECT_FALSE(ItemCliMoveItemQuantity(8, 1, ITEM_BAG_SLOT_ANY, 0));
    EXPECT_TRUE(s_sent.empty());
    // Without a game connection: a log line, nothing sent.
    static const ItemMsgTestHooks none = {NoConnection, CaptureSend};
    // CaptureSend stays in place, so a message sent despite the missing connection would still
    // show in s_sent.
    ItemMsgSetTestHooks(&none);
    vhtest::LogCapture log;
    ItemCliSendItemRequest(7);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Item protocol: message 99 dropped: no game connection"),
              1u);
}

// A move whose item id outlived a reset of the item client (a window row
// clicked after the client left the map, a server message queued before
// it) sends nothing, logs a line and returns false: the id is not the
// caller's fault.
TEST_F(ItemMsgTest, MovesNamingItemsGoneAfterAResetSendNothing) {
    MakeWorld();
    // The ids were valid a moment ago and now name nothing, which is the state a stale window row
    // acts on.
    ItemCliReset();
    vhtest::LogCapture log;
    EXPECT_FALSE(ItemCliMoveItem(7, 0, 1));
    EXPECT_FALSE(ItemCliMoveItem(8, ITEM_BAG_SLOT_ANY, 0));
    EXPECT_FALSE(ItemCliMoveItemQuantity(7, 1, 1, 0));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Item protocol: message 112 not sent: unknown item 7"), 1u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Item protocol: message 112 not sent: unknown item 8"), 1u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Item protocol: message 115 not sent: unknown item 7"), 1u);
    // The item known again before the player's inventory is.
    MakeItem(7);
    Detail(7, 5);
    // The item is looked up before the inventory: with both gone, the lines above name the unknown
    // item, and only now that item 7 exists does the missing inventory become the reason.
    EXPECT_FALSE(ItemCliMoveItem(7, 0, 1));
    EXPECT_FALSE(ItemCliMoveItemQuantity(7, 1, 0, 1));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Item protocol: message 112 not sent: no player inventory for item 7"), 1u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Item protocol: message 115 not sent: no player inventory for item 7"), 1u);
    EXPECT_TRUE(s_sent.empty());
    // With the world back the same moves are sent.
    MakeWorld();
    EXPECT_TRUE(ItemCliMoveItem(7, 0, 1));
    EXPECT_TRUE(ItemCliMoveItemQuantity(7, 1, 1, 0));
    // Exactly the two moves, because MakeWorld emptied s_sent on its way out.
    EXPECT_EQ(s_sent.size(), 2u);
}

// Every other sender that names an item or an inventory: with the ids of a
// window that outlived the reset, nothing is sent, nothing asserts, and one
// line names the message.
TEST_F(ItemMsgTest, SendersNamingItemsGoneAfterAResetSendNothing) {
    // These senders carry no item or inventory id, so a reset gives them nothing to refuse. The
    // colour call names an equipment slot and not an item.
    const std::set<std::string> withoutIds = {"signal118", "signal119", "signal120", "byte121",
                                              "pair",      "signal127", "signal128", "color"};
    // Left out because the test above covers the moves and because their entries in SendCalls
    // expect true, which must not happen after a reset.
    const std::set<std::string> moves = {"move", "move_any", "move_quantity"};
    unsigned checked = 0;
    for (const auto& sender : SendCalls()) {
        const std::string& name = sender.first;
        const std::function<void()>& call = sender.second;
        if (withoutIds.count(name) || moves.count(name))
            continue;
        SCOPED_TRACE(name);
        // The world is built and then reset for each sender, so each id was once known and no
        // sender profits from what an earlier one left.
        MakeWorld();
        ItemCliReset();
        s_sent.clear();
        vhtest::LogCapture log;
        // A caught assertion comes back as a value, so the failure can be reported under the
        // sender's name with its expression and place.
        const auto failure = vhtest::CatchAssertion([&] { call(); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":"
                              << failure->line;
        EXPECT_TRUE(s_sent.empty());
        // The bag slot value names a bag slot, which is quietly empty.
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Item protocol: message "),
                  name == "bag_slot_value" ? 0u : 1u);
        ++checked;
    }
    // SendCalls has 30 entries, less 8 without ids and 3 moves. The fixed number catches a
    // misspelt name in either set, and has to be raised when a sender with an id is added.
    EXPECT_EQ(checked, 19u);
}

// ---------------------------------------------------------------------------
// Server messages.

std::vector<std::string> Ui(std::initializer_list<const char*> lines) {
    // Each line is one posted UI message as TakeUi writes it: the last three hex digits of the
    // message id, then its words in decimal. "0f7 7" is ITEM_UI_DESTROYED (0x100000F7) for item 7.
    return std::vector<std::string>(lines.begin(), lines.end());
}

// What one server message must do, found by the case's name. A null prepare or check is skipped,
// but an empty ui list is still a claim: the message must post no UI message at all.
struct RecvExpect {
    const char* name;
    std::function<void()> prepare;     // after the world, before the message
    std::vector<std::string> ui;       // the UI messages the message posts
    std::function<void()> check;       // the state afterwards
};

// An unknown item counts as not assigned, so a false result alone does not show that the item
// still exists.
bool Assigned(uint32_t itemId) {
    const CItem* item = ItemCliItemFind(itemId);
    return item && item->IsAssigned();
}

const std::vector<RecvExpect>& RecvExpects() {
    static const std::vector<RecvExpect> table = {
        {"assign", nullptr, {}, [] {
             EXPECT_TRUE(Assigned(7));
             EXPECT_EQ(ItemCliItemGetAssignee(7), 0x1234u);
             // The assignment lasts 2500 ms. It must hold after 2499 and end with the next one,
             // which pins the deadline to the millisecond. The NaN and negative durations in the
             // next cases leave the item unassigned.
             IAgentGetContext()->world[AGENT_WORLD_SYNC].timerQueue.Advance(2499);
             EXPECT_TRUE(Assigned(7));
             IAgentGetContext()->world[AGENT_WORLD_SYNC].timerQueue.Advance(1);
             EXPECT_FALSE(Assigned(7));
         }},
        {"assign_nan", nullptr, {}, [] { EXPECT_FALSE(Assigned(7)); }},
        {"assign_negative", nullptr, {}, [] { EXPECT_FALSE(Assigned(7)); }},
        {"assign_long", nullptr, {}, [] {
             EXPECT_TRUE(Assigned(7));
             const CItemTimer* timer = IItemCliGetContext()->timers.at(7);
             // An overlong duration is cut to ITEM_ASSIGN_MS_MAX. The clock has not moved since
             // the message arrived, so the deadline is exactly the current sync time plus that
             // limit.
             EXPECT_EQ(timer->GetTargetMs(), AgentGetSyncTime() + ITEM_ASSIGN_MS_MAX);
         }},
        {"value309", nullptr, Ui({"0f1 3735928559"}), nullptr},
        {"value310", nullptr, Ui({"0f2 1 2"}), nullptr},
        {"book_page", nullptr, {}, [] {
             // The page has four texts, and an empty one keeps its place: texts[1] is an empty
             // string and the later ones do not move up.
             const wchar_t* texts[4];
             ASSERT_TRUE(ItemCliGetBookPage(5, 2, texts));
             EXPECT_STREQ(texts[0], L"abc");
             EXPECT_STREQ(texts[1], L"");
             EXPECT_STREQ(texts[2], L"defghij");
             EXPECT_STREQ(texts[3], L"x");
         }},
        {"quantity", nullptr, Ui({"104 7"}), [] {
             const CItem* item = ItemCliItemFind(7);
             EXPECT_EQ(item->m_quantity, 3u);
         }},
        {"info_text", nullptr, Ui({"104 7"}),
         [] { EXPECT_EQ(ItemCliItemFind(7)->m_infoText, L"info"); }},
        {"file", nullptr, {},
         [] { EXPECT_TRUE(IItemCliGetContext()->fileTable.defs.count(4321)); }},
        {"kind3", nullptr, Ui({"0e8 0 77"}), nullptr},
        {"kind2", nullptr, {}, nullptr},
        {"ignored316", nullptr, {}, nullptr},
        {"place", nullptr, Ui({"0ec 50 8 0 1"}), [] { EXPECT_EQ(ItemCliGetBagSlot(8), 0u); }},
        {"bag_new", nullptr, Ui({"0e1 50 2 12"}), [] {
             // The link must exist in both directions: bag slot 2 leads to bag 30, and bag item 12
             // points at the same bag.
             EXPECT_EQ(ItemCliGetBagId(2), 30u);
             EXPECT_EQ(ItemCliGetBagCapacity(2), 3u);
             EXPECT_EQ(ItemCliItemFind(12)->GetBag(), ItemCliBagFind(30));
         }},
        {"gold", nullptr, Ui({"0ea 50 600"}), nullptr},
        {"gold_storage", nullptr, Ui({"0eb 50 140"}), nullptr},
        {"inventory_gone", nullptr, {}, [] { EXPECT_FALSE(ItemCliHasPlayerInventory()); }},
        {"compact", nullptr, Ui({"0e2 50 0"}), nullptr},
        {"inventory_new", nullptr, {}, [] { EXPECT_TRUE(IItemCliInventoryFind(60)); }},
        {"inventory_destroy", nullptr, {}, [] { EXPECT_FALSE(IItemCliInventoryFind(PLAYER)); }},
        {"bag_at_slot", nullptr, Ui({"0e1 50 3 12"}), [] {
             EXPECT_EQ(ItemCliGetBagId(3), 31u);
             EXPECT_EQ(ItemCliGetBagItemId(3), 12u);
         }},
        {"set_items", nullptr, Ui({"0ee 50 8 2", "0e9 50 1"}), nullptr},
        {"set_active", nullptr, Ui({"0e7 50 2"}), nullptr},
        {"resize", nullptr, Ui({"0e5 50 0 4"}), nullptr},
        {"move", nullptr, Ui({"0ef 50 7 0 0", "0ec 50 7 0 1"}), nullptr},
        {"swap_bags", nullptr, Ui({"0e3 50 0 2"}), [] { EXPECT_EQ(ItemCliGetBagId(2), 10u); }},
        {"swap_bags_same", nullptr, {}, nullptr},
        {"remove", nullptr, Ui({"0ef 50 7 0 0"}), nullptr},
        {"remove_absent", nullptr, {}, nullptr},
        {"bag_remove", nullptr, Ui({"0ef 50 13 1 0", "0e4 50 1"}),
         [] { EXPECT_FALSE(ItemCliItemFind(9)->GetBag()); }},
        {"gold_spend", nullptr, Ui({"0ea 50 470"}), nullptr},
        {"gold_storage_spend", nullptr, Ui({"0eb 50 70"}), nullptr},
        {"held", nullptr, {}, [] {
             EXPECT_EQ(IItemCliInventoryFind(PLAYER)->m_itemHeld, ItemCliItemFind(8));
         }},
        {"swap_items", nullptr, Ui({"0ef 50 7 0 0", "0ef 50 13 1 0", "0ec 50 7 1 0",
                                    "0ec 50 13 0 0"}),
         nullptr},
        {"bag_to_slot", nullptr, Ui({"0ef 50 13 1 0", "0e4 50 1", "0ec 50 9 0 1"}), nullptr},
        {"value339", nullptr, Ui({"101 9 8 7"}), nullptr},
        {"price", nullptr, Ui({"104 7"}), [] { EXPECT_EQ(ItemCliItemFind(7)->m_price, 250u); }},
        {"price_none", [] { ItemCliItemSetPrice(7, 9); }, Ui({"104 7"}),
         [] { EXPECT_EQ(ItemCliItemFind(7)->m_price, 0u); }},
        {"market_entry", nullptr, {}, [] { EXPECT_EQ(ItemCliMarketPendingCount(), 1u); }},
        {"market_list", nullptr, Ui({"0f3 4"}), nullptr},
        {"market_list_out", nullptr, {}, nullptr},
        {"assign_end",
         [] {
             CItem* item = ItemCliItemFind(7);
             // The agent id is what the expected view calls name ("Assignee 5 0", "Value 5 6").
             // The flag below is set by hand so that the check can see the message clear it.
             item->m_agentId = 5;
             item->m_data.flags |= 0x2000;
             ASSERT_TRUE(ItemCliItemAssign(7, 3, 1000));
             AvStandInResetItemViews();
         },
         {},
         [] {
             EXPECT_FALSE(Assigned(7));
             EXPECT_EQ(ItemCliItemFind(7)->m_data.flags & 0x2000, 0u);
             // No timer may remain, or it would run out later for an assignment that has already
             // ended.
             EXPECT_TRUE(IItemCliGetContext()->timers.empty());
             EXPECT_EQ(AvStandInItemViewCalls(),
                       (std::vector<std::string>{"Assignee 5 0", "Value 5 6"}));
         }},
        {"profession", nullptr, {}, [] { EXPECT_EQ(ItemCliItemFind(7)->m_profession, 4u); }},
        {"value346", nullptr, Ui({"0f5 5"}), nullptr},
        {"value346_differ", nullptr, {}, nullptr},
        {"destroy_same", nullptr, Ui({"0f9 7"}), [] { EXPECT_TRUE(ItemCliItemFind(7)); }},
        {"destroy", [] { ASSERT_TRUE(ItemCliInventorySetHeld(PLAYER, 7)); },
         Ui({"0ef 50 7 0 0", "0f7 7", "0f6 3"}), [] {
             // Destroying an item has to clear every reference to it. The preparation makes item 7
             // the held one, so besides the lookup the check covers the held pointer, the bag slot
             // and the bag's item count. The UI hears of the removal from the bag before the
             // destruction.
             EXPECT_FALSE(ItemCliItemFind(7));
             EXPECT_FALSE(IItemCliInventoryFind(PLAYER)->m_itemHeld);
             EXPECT_FALSE(ItemCliBagFind(10)->GetItem(0));
             EXPECT_EQ(ItemCliBagFind(10)->m_itemCount, 0u);
         }},
        {"destroy_none", nullptr, {}, nullptr},
        {"spec", [] { ASSERT_TRUE(ItemCliRequestEquipSpec(PLAYER)); }, Ui({"0f8 50"}), [] {
             // A spec is taken in only for an inventory with a record, which the preparation makes
             // by requesting it. In spec_absent nothing was requested and no UI message is posted.
             uint32_t count = 0;
             ItemEquipSpecEntry entries[ITEM_EQUIP_SPEC_ENTRIES];
             ASSERT_TRUE(ItemCliGetEquipSpec(PLAYER, &count, entries));
             ASSERT_EQ(count, 1u);
             EXPECT_EQ(entries[0].pvpItem, 339u);
             EXPECT_EQ(entries[0].unlocks[1], 6u);
             EXPECT_EQ(entries[0].last, 9u);
         }},
        {"spec_absent", nullptr, {}, nullptr},
        {"basic_in_bag", nullptr, Ui({"104 7"}), [] {
             // Basic data for a known item changes it in place: it keeps its bag and slot, takes
             // the new value and loses the detail that MakeWorld gave it. The replace cases below
             // take the item out of its bag instead.
             const CItem* item = ItemCliItemFind(7);
             EXPECT_EQ(item->m_bagParent, ItemCliBagFind(10));
             EXPECT_EQ(ItemCliBagFind(10)->GetItem(0), item);
             EXPECT_EQ(item->m_data.value, 40u);
             EXPECT_FALSE(item->IsDetailHigh());
         }},
        {"basic_new", nullptr, {}, [] { EXPECT_EQ(ItemCliItemFind(40)->m_data.value, 41u); }},
        {"replace_in_bag",
         [] {
             // Puts item 7 into a market list, so that replacing it touches the list as well. What
             // the preparation posts is discarded before the message is fed, so the expected "0f3
             // 1" comes from the replacement itself.
             ItemCliMarketAddEntry(7, 0, 0, 0);
             ItemCliMarketSetList(1, 0);
         },
         Ui({"0f3 1", "0ef 50 7 0 0"}), [] {
             const CItem* item = ItemCliItemFind(7);
             ASSERT_TRUE(item);
             EXPECT_EQ(item->m_data.value, 42u);
             // The replaced item keeps id 7 but is in no bag. The slot and the count of bag 10 are
             // checked too, since a stale pointer there would outlive the old item.
             EXPECT_FALSE(item->m_bagParent);
             EXPECT_FALSE(ItemCliBagFind(10)->GetItem(0));
             EXPECT_EQ(ItemCliBagFind(10)->m_itemCount, 0u);
         }},
        {"detail", nullptr, {}, [] {
             const CItem* item = ItemCliItemFind(8);
             EXPECT_TRUE(item->IsDetailHigh());
             EXPECT_EQ(item->m_quantity, 4u);
             EXPECT_EQ(item->m_value, 11u);
             EXPECT_EQ(item->m_baseName, L"Sword");
             // The stored code ends with ITEM_CODE_TERMINATOR, so a code of one word takes two
             // entries.
             EXPECT_EQ(item->m_code, (std::vector<uint32_t>{0x24E00101, ITEM_CODE_TERMINATOR}));
         }},
        {"basic_detail", nullptr, {}, [] {
             const CItem* item = ItemCliItemFind(41);
             // MakeWorld has no item 41, so this message must create it; the check is fatal
             // because the pointer is read next.
             ASSERT_TRUE(item);
             EXPECT_TRUE(item->IsDetailHigh());
             EXPECT_EQ(item->m_baseName, L"Shield");
             EXPECT_EQ(item->m_quantity, 2u);
         }},
        {"replace_detail", nullptr, Ui({"0ef 50 7 0 0"}), [] {
             const CItem* item = ItemCliItemFind(7);
             ASSERT_TRUE(item);
             EXPECT_EQ(item->m_baseName, L"Axe");
             EXPECT_FALSE(ItemCliBagFind(10)->GetItem(0));
         }},
        {"value354", nullptr, Ui({"0fb 1 2 3 4 0"}), nullptr},
        {"signal355", nullptr, Ui({"0fc"}), nullptr},
        {"signal356", nullptr, Ui({"0fd"}), nullptr},
        {"signal357", nullptr, Ui({"0fe"}), nullptr},
        {"value358", nullptr, Ui({"0ff 200"}), nullptr},
        {"forward", nullptr, {}, [] {
             // This message goes to the agent's item view and not to the UI, hence the empty ui
             // list.
             EXPECT_EQ(AvStandInItemViewCalls(), (std::vector<std::string>{"Forward 33 6"}));
         }},
        {"value360", nullptr, Ui({"107 1 4294967295"}), nullptr},
        {"value361", nullptr, Ui({"106 7 8 9 10 11"}), nullptr},
        {"signal362", nullptr, Ui({"108"}), nullptr},
        {"signal363", nullptr, Ui({"109"}), nullptr},
        {"value364", nullptr, Ui({"10a 1"}), nullptr},
    };
    return table;
}

// Feeds each peer case through a real connection, so deciphering, decoding and handling are tested
// together, and then compares the UI messages and state with RecvExpects.
TEST_F(ItemMsgTest, EveryServerMessageHasItsEffect) {
#ifdef VH_ITEM_PEER_CASES
    std::vector<uint32_t> ids;
    for (const RecvCase& c : s_recvCases) {
        SCOPED_TRACE(c.name);
        const RecvExpect* expect = nullptr;
        for (const RecvExpect& e : RecvExpects()) {
            if (c.name == std::string(e.name))
                expect = &e;
        }
        // A peer case without an entry in RecvExpects fails here and is not passed over in
        // silence.
        ASSERT_TRUE(expect) << "no expectation";
        ItemCliReset();
        MakeWorld();
        if (expect->prepare)
            expect->prepare();
        // Building the world and preparing the case post UI messages and view calls of their own.
        // Both records are emptied last, so what is found afterwards came from the server message.
        TakeUi();
        AvStandInResetItemViews();
        {
            // Each case gets its own connection and cipher, so a message that fails cannot upset
            // the stream for the next case.
            ServerFeed feed;
            ASSERT_TRUE(feed.Ok());
            vhtest::LogCapture log;
            EXPECT_EQ(feed.Feed(c.wire), 1);
            // A result of 1 could still hide a complaint, so the message layer must also have
            // logged no warning.
            EXPECT_EQ(log.Count(LOG_WARNING, L"MsgConn:"), 0u);
        }
        EXPECT_EQ(TakeUi(), expect->ui);
        if (expect->check)
            expect->check();
        ids.push_back(c.id);
    }
    // Several cases may share an id, so the ids are checked as a set: each of the 56 messages from
    // 308 to 364, without 329, needs at least one case.
    for (uint32_t id = 308; id <= 364; ++id) {
        if (id != 329) {
            EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << "message " << id;
        }
    }
#else
    GTEST_SKIP() << "needs Python for the server's reading";
#endif
}

// ---------------------------------------------------------------------------
// Hostile server messages: the cases' messages mutated, truncated, grown,
// with other ids, with unknown items, bags and inventories and item id
// 0x7FFFFFFF. Nothing asserts; what a broken stream ends, the message layer
// ends with its line; the peak bytes in use stay under a fixed cap.

// The item table is indexed by item id (ids up to ITEM_ID_MAX are valid),
// so its pointer array may grow to that bound once; beyond it, a fixed cap.
constexpr size_t HOSTILE_PEAK_CAP = (ITEM_ID_MAX + 1) * sizeof(void*) + (256 << 10);
// At most 400 times 12, or 4800 messages. A round stops early once its connection ends, so the
// world is rebuilt often enough for later mutations to reach the handlers.
constexpr unsigned HOSTILE_ROUNDS = 400;
constexpr unsigned HOSTILE_MESSAGES = 12;

// Returns a changed copy of a valid message. The input needs at least its two id bytes. Draws 5
// and 6 of the seven fall to the default, so about two messages in seven stay intact and put real
// state in place for the broken ones.
std::vector<uint8_t> Hostile(std::mt19937& rng, const std::vector<uint8_t>& valid) {
    std::vector<uint8_t> m = valid;
    // Gives a number from 0 to n - 1, and 0 for n = 0, where the remainder would be undefined.
    auto pick = [&](unsigned n) { return n ? (unsigned)(rng() % n) : 0u; };
    switch (pick(7)) {
    case 0:  // flipped bytes
        // One to four changes, none in the two id bytes, so the handler stays the same. The XOR
        // value is 1 to 255 and never 0, so each step really alters its byte.
        for (unsigned k = 0, n = 1 + pick(4); k < n && m.size() > 2; ++k)
            m[2 + pick((unsigned)m.size() - 2)] ^= (uint8_t)(1 + pick(255));
        break;
    case 1:  // truncated
        // The new size runs from 2 to the full size, so the id always survives: a message of 10
        // bytes ends up with 2 to 10.
        m.resize(2 + pick((unsigned)m.size() - 1));
        break;
    case 2:  // grown with junk
        for (unsigned k = 0, n = 1 + pick(64); k < n; ++k)
            m.push_back((uint8_t)rng());
        break;
    case 3: {  // another item row's id on these fields
        // Covers 308 to 364 including the gap at 329, so an id without a row is tried too. The id
        // is written low byte first: 364 (0x16C) becomes 6C 01.
        const uint16_t id = (uint16_t)(308 + pick(57));
        m[0] = (uint8_t)id;
        m[1] = (uint8_t)(id >> 8);
        break;
    }
    case 4:  // an id word of 0x7FFFFFFF, 0 or an unknown id at a field
        // Six bytes are the id and one whole word. The offset runs from 2 to size - 4, at any
        // alignment, so the word may hit one field or straddle two: with 10 bytes it starts at 2
        // to 6.
        if (m.size() >= 6) {
            static const uint32_t values[] = {0x7FFFFFFF, 0, 0xFFFF, 4000, 61, 0xFFFFFFFF};
            const uint32_t v = values[pick(6)];
            const unsigned at = 2 + pick((unsigned)m.size() - 5);
            std::memcpy(&m[at], &v, m.size() - at >= 4 ? 4 : m.size() - at);
        }
        break;
    default:  // valid
        break;
    }
    return m;
}

TEST_F(ItemMsgTest, HostileServerMessages) {
#ifdef VH_ITEM_PEER_CASES
    // A fixed seed and plain remainders make the sequence repeatable. A round depends on all the
    // draws before it, so a failing one is reached by running from the start, not alone.
    std::mt19937 rng(20261215);
    const unsigned caseCount = sizeof(s_recvCases) / sizeof(s_recvCases[0]);
    size_t settled = 0;
    unsigned ended = 0;
    for (unsigned round = 0; round < HOSTILE_ROUNDS; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ItemCliReset();
        MakeWorld();
        {
            // The connection is destroyed at the end of this block, before the bytes in use are
            // read, so it does not count towards the settled figure.
            ServerFeed feed;
            ASSERT_TRUE(feed.Ok());
            vhtest::LogCapture log;
            int result = 1;
            // A result of 0 means the connection has ended, so nothing more is fed to it.
            for (unsigned k = 0; k < HOSTILE_MESSAGES && result; ++k)
                result = feed.Feed(Hostile(rng, s_recvCases[rng() % caseCount].wire));
            // An ended connection must have said why, once: no line would hide the cause, and a
            // second would mean it went on working after the end.
            if (!result) {
                ++ended;
                EXPECT_EQ(log.Count(LOG_WARNING, L"MsgConn: protocol 0, message "), 1u);
            }
            // Moves the clock by 4194304 ms, about 70 minutes, so timers that mutated messages
            // started can run out on whatever state those messages left.
            Advance(0x400000);
        }
        // The queries stay safe after whatever came.
        uint32_t ids[64];
        // The results do not matter. The calls walk the bags and items, where a stale pointer or a
        // wrong count would show; 64 is the size of the output array.
        ItemCliInventoryGetItems(PLAYER, 64, ids);
        ItemCliFindItemByValue(0, 0);
        const size_t inUse = MemGetBytesInUse();
        const size_t peak = MemTakePeakBytesInUse();
        // The first round only sets the baseline, which then includes what the program allocates
        // once and keeps.
        if (round == 0) {
            settled = inUse;
            continue;
        }
        // The baseline is not raised after round 0, so memory lost a little in each round adds up
        // against the same cap and fails in the end, as a single oversized allocation does at
        // once.
        ASSERT_LE(peak, settled + HOSTILE_PEAK_CAP) << "peak bytes in use above the first round's end";
    }
    // At least one connection must have ended, or the check of its log line never ran and the
    // mutations were too mild to prove anything.
    EXPECT_GT(ended, 0u);
#else
    GTEST_SKIP() << "needs Python for the server's reading";
#endif
}

}  // namespace
