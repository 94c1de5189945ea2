// The item helpers on the real character and item clients, their sends
// recorded: which request a drop turns into, what stays unsent, and the
// caller faults that are fatal.
#include <cstring>
#include <string>
#include <vector>

#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charhero.h"
#include "game/char/charmsg_int.h"
#include "game/char/charrecv.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/game/gmitemhelpers.h"
#include "game/ui/game/gmitemhelpers_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/fakemsgconn.h"

namespace {

using vhtest::RecordingMsgConn;
using GmItemHelpersSent = std::vector<std::vector<uint32_t>>;

constexpr uint32_t GM_ITEM_T_PLAYER = 3;
// Agent and inventory share one number here and for the hero below, so an expected word of 20 or
// 40 can stand for either.
constexpr uint32_t GM_ITEM_T_AGENT = 20;  // the controlled character and its inventory
constexpr uint32_t GM_ITEM_T_HERO = 40;   // a hero's agent and inventory
// Neither the controlled character nor a hero, for the paths where the lookup of an agent fails.
constexpr uint32_t GM_ITEM_T_STRANGER = 41;
// The player's bags: slot 0 (id 100, 4 slots), slot 1 (id 101, bag item 60,
// holding item 51), slot 2 (id 102, bag item 61, empty); equipment (103);
// the hero's equipment (104).
constexpr uint32_t GM_ITEM_T_STACK = 50;       // 10 of them in bag slot 0, slot 0
constexpr uint32_t GM_ITEM_T_IN_BAG = 51;      // in bag slot 1
constexpr uint32_t GM_ITEM_T_FULL_BAG = 60;
constexpr uint32_t GM_ITEM_T_EMPTY_BAG = 61;
constexpr uint32_t GM_ITEM_T_WORN = 52;        // the character's equip slot 2, 1 of them
constexpr uint32_t GM_ITEM_T_HERO_WORN = 53;   // the hero's equip slot 3
constexpr uint32_t GM_ITEM_T_LOOSE_BAG = 54;   // a bag lying in bag slot 0, slot 1
constexpr uint32_t GM_ITEM_T_ARROWS = 55;      // 3 arrows worn in equip slot 1

// At file level because the hook is a plain function pointer and its lambda cannot capture the
// fixture.
std::vector<uint32_t> s_gmItemSounds;

const GmItemTestHooks GM_ITEM_T_HOOKS = {[](uint32_t fileId) { s_gmItemSounds.push_back(fileId); }};

// Builds one small inventory world on the real clients for each test. Their message hooks lead to
// RecordingMsgConn, so a test calls a helper and then compares the words from Sent() and the
// sounds in s_gmItemSounds.
class GmItemHelpersTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A fatal failure in the base SetUp leaves just that function, so without this check the
        // building would go on over a frame system that did not start.
        if (HasFatalFailure())
            return;
        // Static, so the tables stay valid after SetUp returns; TearDown sets the hooks back to
        // null.
        static const ItemMsgTestHooks itemHooks = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
        static const CharMsgTestHooks charHooks = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
        ItemMsgSetTestHooks(&itemHooks);
        CharMsgSetTestHooks(&charHooks);
        GmItemSetTestHooks(&GM_ITEM_T_HOOKS);
        s_gmItemSounds.clear();
        RecordingMsgConn::Clear();
        // Build can stop in two ways: a client's own fatal assertion, which is caught here, or a
        // failed test check, which the framework records itself.
        const auto failure = vhtest::CatchAssertion([] { Build(); });
        ASSERT_FALSE(failure) << failure->expression;
        // Drops whatever the building sent, so that the first Sent() of a test holds that test's
        // requests alone.
        RecordingMsgConn::Clear();
    }
    void TearDown() override {
        ItemCliReset();
        ItemMsgSetTestHooks(nullptr);
        CharMsgSetTestHooks(nullptr);
        GmItemSetTestHooks(nullptr);
        RecordingMsgConn::Clear();
        UiRootFrameTest::TearDown();
    }

    // An item is made in two steps, and the quantity comes with the second one. That is why the
    // shrinking stack further down calls ItemCliItemSetDetail again with a smaller number.
    static void Item(uint32_t itemId, uint32_t type, uint32_t quantity) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, 1000 + itemId, type, 0, 0, 0, 0, 0, 0, &existed));
        ASSERT_TRUE(ItemCliItemSetDetail(itemId, 0, quantity, L"\x1100", 0, nullptr));
    }
    // Creates the bag and then hangs it into the inventory by its id, so the inventory has to
    // exist first. A bagItemId of 0 marks a bag that is no item itself, such as bag 100 or the
    // equipment.
    static void Bag(uint32_t kind, uint32_t bagSlot, uint32_t bagId, uint32_t capacity, uint32_t bagItemId,
                    uint32_t inventoryId) {
        ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), kind, bagSlot, bagId, capacity, bagItemId));
        ASSERT_TRUE(ItemCliInventoryAddBag(inventoryId, bagId));
    }

    // The order matters: the character and the hero, then their inventories, the items, the bags,
    // and last the placements, which name all of the earlier ones by id.
    static void Build() {
        // The controlled character, as the server names it.
        IMissionCliGetContext()->playerId = GM_ITEM_T_PLAYER;
        // The table is grown until it has a record at the player's id. The agent id written there,
        // together with playerId in the context, makes agent 20 the controlled one.
        CharPlayer* record =
            CharTableGrowTo(&ICharCliGetContext()->players, GM_ITEM_T_PLAYER, CHAR_PLAYER_ID_MAX);
        ASSERT_TRUE(record);
        record->agentId = GM_ITEM_T_AGENT;
        ICharCliGetContext()->playerId = GM_ITEM_T_PLAYER;
        CharRecvHeroData hero = {};
        hero.hero = 5;
        hero.level = 20;
        HeroDataAdd(hero);
        // Agent and inventory are both given as 40, which is what lets the helpers map the hero in
        // both directions.
        HeroActivate(5, GM_ITEM_T_HERO, GM_ITEM_T_HERO, 1);
        ASSERT_TRUE(HeroAgentFind(GM_ITEM_T_HERO));

        ASSERT_TRUE(ItemCliInventoryCreate(GM_ITEM_T_AGENT, false));
        ASSERT_TRUE(ItemCliInventoryCreate(GM_ITEM_T_HERO, true));
        Item(GM_ITEM_T_STACK, 0, 10);
        Item(GM_ITEM_T_IN_BAG, 0, 1);
        Item(GM_ITEM_T_FULL_BAG, ITEM_TYPE_BAG, 1);
        Item(GM_ITEM_T_EMPTY_BAG, ITEM_TYPE_BAG, 1);
        Item(GM_ITEM_T_WORN, 5, 1);
        Item(GM_ITEM_T_HERO_WORN, 5, 1);
        Item(GM_ITEM_T_LOOSE_BAG, ITEM_TYPE_BAG, 1);
        Item(GM_ITEM_T_ARROWS, 2, 3);
        Bag(ITEM_BAG_KIND_BASIC, 0, 100, 4, 0, GM_ITEM_T_AGENT);
        Bag(ITEM_BAG_KIND_BASIC, 1, 101, 3, GM_ITEM_T_FULL_BAG, GM_ITEM_T_AGENT);
        Bag(ITEM_BAG_KIND_BASIC, 2, 102, 2, GM_ITEM_T_EMPTY_BAG, GM_ITEM_T_AGENT);
        // Equipment sits at bag slot ITEM_BAG_SLOTS, one past the last ordinary bag slot. A drop
        // target must be below that value, so GmItemMove cannot aim at equipment.
        Bag(ITEM_BAG_KIND_EQUIP, ITEM_BAG_SLOTS, 103, ITEM_EQUIP_SLOTS, 0, GM_ITEM_T_AGENT);
        Bag(ITEM_BAG_KIND_EQUIP, ITEM_BAG_SLOTS, 104, ITEM_EQUIP_SLOTS, 0, GM_ITEM_T_HERO);
        // The last two arguments are the bag's id and the slot in it, counted from 0. Moves name
        // their target by bag slot instead, so bag slot 0 in a call turns into id 100 in the
        // request.
        ASSERT_TRUE(ItemCliInventoryPlaceItem(GM_ITEM_T_AGENT, GM_ITEM_T_STACK, 100, 0));
        ASSERT_TRUE(ItemCliInventoryPlaceItem(GM_ITEM_T_AGENT, GM_ITEM_T_LOOSE_BAG, 100, 1));
        ASSERT_TRUE(ItemCliInventoryPlaceItem(GM_ITEM_T_AGENT, GM_ITEM_T_IN_BAG, 101, 0));
        ASSERT_TRUE(ItemCliInventoryPlaceItem(GM_ITEM_T_AGENT, GM_ITEM_T_WORN, 103, 2));
        ASSERT_TRUE(ItemCliInventoryPlaceItem(GM_ITEM_T_AGENT, GM_ITEM_T_ARROWS, 103, 1));
        ASSERT_TRUE(ItemCliInventoryPlaceItem(GM_ITEM_T_HERO, GM_ITEM_T_HERO_WORN, 104, 3));
    }

    // The words of every block sent since the last call.
    static GmItemHelpersSent Sent() { return RecordingMsgConn::TakeWords(); }
};

// An id that belongs to neither the character nor a hero is an ordinary answer of 0, while asking
// with 0 is a caller's fault and fatal.
TEST_F(GmItemHelpersTest, InventoriesAndAgentsNameEachOther) {
    EXPECT_EQ(GmItemGetInventoryAgent(GM_ITEM_T_AGENT), GM_ITEM_T_AGENT);
    EXPECT_EQ(GmItemGetInventoryAgent(GM_ITEM_T_HERO), GM_ITEM_T_HERO);
    EXPECT_EQ(GmItemGetInventoryAgent(77), 0u);
    EXPECT_EQ(GmItemGetAgentInventory(GM_ITEM_T_AGENT), GM_ITEM_T_AGENT);
    EXPECT_EQ(GmItemGetAgentInventory(GM_ITEM_T_HERO), GM_ITEM_T_HERO);
    EXPECT_EQ(GmItemGetAgentInventory(GM_ITEM_T_STRANGER), 0u);
    EXPECT_ASSERTS(GmItemGetInventoryAgent(0), "inventoryId");
    EXPECT_ASSERTS(GmItemGetAgentInventory(0), "agentId");
}

// The low two bits (0x003) are weapons and the next seven (0x1FC) armour. 0x105 has bit 0 as well
// as bits 2 and 8, so it counts as both; an empty mask counts as neither.
TEST_F(GmItemHelpersTest, EquipMasksTellWeaponsFromArmour) {
    const struct {
        uint32_t mask;
        bool armor, weapon;
    } cases[] = {
        {0x000, false, false}, {0x001, false, true}, {0x002, false, true}, {0x003, false, true},
        {0x004, true, false},  {0x100, true, false}, {0x1FC, true, false}, {0x105, true, true},
        {0x1FF, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GmItemEquipMaskHasArmor(c.mask), c.armor) << std::hex << c.mask;
        EXPECT_EQ(GmItemEquipMaskHasWeapon(c.mask), c.weapon) << std::hex << c.mask;
    }
    // 0x200 is the first bit above the nine known ones. 0x401 also carries the valid bit 0, which
    // shows that a single stray bit is enough to fail.
    EXPECT_ASSERTS(GmItemEquipMaskHasArmor(0x200), "equipMask == (equipMask & EQUIP_MASK_ALL)");
    EXPECT_ASSERTS(GmItemEquipMaskHasWeapon(0x401), "equipMask == (equipMask & EQUIP_MASK_ALL)");
}

// Several cases move the same stack, and a move merely sends a request. After the first case asks
// for slot 3 the client still has the stack in slot 0, so the later move to slot 0 counts as its
// own place and sends nothing.
TEST_F(GmItemHelpersTest, MovesBecomeTheItemClientsRequests) {
    const struct {
        const char* name;
        uint32_t item, quantity;
        int32_t bagSlot;
        uint32_t slot;
        // The expected words, request number first. 112 carries item, bag id and slot; 115 has the
        // quantity after the item; 77 starts with the equip slot, and 78 puts the hero's agent
        // before it. The bag request 123 counts its last word from 1: bag slot 3 holds no bag, so
        // slot 0 there gives 0 and 1, and slot 2 of bag 100 gives 100 and 3. An empty list means
        // that nothing may be sent.
        GmItemHelpersSent sent;
    } cases[] = {
        {"whole stack", GM_ITEM_T_STACK, 10, 0, 3, {{112, GM_ITEM_T_STACK, 100, 3}}},
        {"part of a stack", GM_ITEM_T_STACK, 4, 2, 1, {{115, GM_ITEM_T_STACK, 4, 102, 1}}},
        {"more than the stack", GM_ITEM_T_STACK, 11, 2, 1, {}},
        {"onto its own place", GM_ITEM_T_STACK, 10, 0, 0, {}},
        {"an empty bag between bag slots", GM_ITEM_T_EMPTY_BAG, 1, 3, 0, {{123, GM_ITEM_T_EMPTY_BAG, 0, 1}}},
        {"an empty bag onto a bag slot", GM_ITEM_T_EMPTY_BAG, 1, 0, 2, {{123, GM_ITEM_T_EMPTY_BAG, 100, 3}}},
        {"a bag that holds items", GM_ITEM_T_FULL_BAG, 1, 3, 0, {}},
        {"a bag among the items", GM_ITEM_T_LOOSE_BAG, 1, 2, 0, {{112, GM_ITEM_T_LOOSE_BAG, 102, 0}}},
        {"a worn item", GM_ITEM_T_WORN, 1, 0, 2, {{77, 2, 100, 2}}},
        {"a hero's worn item", GM_ITEM_T_HERO_WORN, 1, 2, 1, {{78, GM_ITEM_T_HERO, 3, 102, 1}}},
    };
    for (const auto& c : cases) {
        // Sounds have to be cleared by hand for each case, whereas Sent() takes the recorded words
        // away as it returns them.
        s_gmItemSounds.clear();
        const auto failure = vhtest::CatchAssertion([&] { GmItemMove(c.item, c.quantity, c.bagSlot, c.slot); });
        EXPECT_FALSE(failure) << c.name << ": " << failure->expression;
        EXPECT_EQ(Sent(), c.sent) << c.name;
        // Taking a worn item off is the one kind of move that sounds, so the request number
        // decides what to expect: 77 or 78 gives one unequip sound, any other request or none
        // gives silence.
        const bool unequips = !c.sent.empty() && (c.sent[0][0] == 77 || c.sent[0][0] == 78);
        EXPECT_EQ(s_gmItemSounds, unequips ? std::vector<uint32_t>{GM_ITEM_SOUND_UNEQUIP} : std::vector<uint32_t>{})
            << c.name;
    }
}

TEST_F(GmItemHelpersTest, EquipAndUnequipNameTheAgent) {
    GmItemEquip(GM_ITEM_T_STACK, GM_ITEM_T_AGENT);
    GmItemEquip(GM_ITEM_T_STACK, GM_ITEM_T_HERO);
    // The controlled character is implied in 46, while 47 names the hero's agent before the item.
    EXPECT_EQ(Sent(), (GmItemHelpersSent{{46, GM_ITEM_T_STACK}, {47, GM_ITEM_T_HERO, GM_ITEM_T_STACK}}));
    EXPECT_EQ(s_gmItemSounds, (std::vector<uint32_t>{GM_ITEM_SOUND_EQUIP, GM_ITEM_SOUND_EQUIP}));
    s_gmItemSounds.clear();
    // Bag slot 1 is sent as bag id 101. The controlled character's request 77 leaves the agent
    // out, and the hero's 78 puts it first.
    GmItemUnequip(GM_ITEM_T_AGENT, 2, 1, 2);
    GmItemUnequip(GM_ITEM_T_HERO, 3, 0, 0);
    // Bag slot -1: any bag, bag id 0; an empty bag slot also gives 0.
    GmItemUnequip(GM_ITEM_T_AGENT, 4, -1, 0);
    // The slot is passed on even when any bag will do: 7 arrives as 7 beside bag id 0.
    GmItemUnequip(GM_ITEM_T_HERO, 5, -1, 7);
    GmItemUnequip(GM_ITEM_T_AGENT, 6, 9, 0);
    EXPECT_EQ(Sent(), (GmItemHelpersSent{{77, 2, 101, 2},
                                         {78, GM_ITEM_T_HERO, 3, 100, 0},
                                         {77, 4, 0, 0},
                                         {78, GM_ITEM_T_HERO, 5, 0, 7},
                                         {77, 6, 0, 0}}));
    // One sound for each of the five calls, whether or not a bag was named.
    EXPECT_EQ(s_gmItemSounds, std::vector<uint32_t>(5, GM_ITEM_SOUND_UNEQUIP));
}

// Bag slot -1 is fatal for a move, which needs a real target, but allowed for an unequip, where it
// means any bag. The first refused values there are therefore -2 and ITEM_BAG_SLOTS.
TEST_F(GmItemHelpersTest, TheCallersFaultsAreFatal) {
    const struct {
        const char* expression;
        // Plain function pointers, so the calls can sit in the table; the lambdas use constants
        // and capture nothing.
        void (*call)();
    } cases[] = {
        {"sourceItemId", [] { GmItemMove(0, 1, 0, 0); }},
        {"quantity", [] { GmItemMove(GM_ITEM_T_STACK, 0, 0, 0); }},
        {"targetBag < ITEM_BAG_SLOTS", [] { GmItemMove(GM_ITEM_T_STACK, 1, (int32_t)ITEM_BAG_SLOTS, 0); }},
        {"targetBag < ITEM_BAG_SLOTS", [] { GmItemMove(GM_ITEM_T_STACK, 1, -1, 0); }},
        {"sourceItemId", [] { GmItemEquip(0, GM_ITEM_T_AGENT); }},
        {"targetAgentId", [] { GmItemEquip(GM_ITEM_T_STACK, 0); }},
        {"controlled || CharCliHeroFind(targetAgentId)", [] { GmItemEquip(GM_ITEM_T_STACK, GM_ITEM_T_STRANGER); }},
        {"sourceAgentId", [] { GmItemUnequip(0, 1, 0, 0); }},
        {"controlled || CharCliHeroFind(sourceAgentId)", [] { GmItemUnequip(GM_ITEM_T_STRANGER, 1, 0, 0); }},
        {"equipSlot < ITEM_EQUIP_SLOTS", [] { GmItemUnequip(GM_ITEM_T_AGENT, ITEM_EQUIP_SLOTS, 0, 0); }},
        {"targetBag >= -1 && targetBag < ITEM_BAG_SLOTS", [] { GmItemUnequip(GM_ITEM_T_AGENT, 1, -2, 0); }},
        {"targetBag >= -1 && targetBag < ITEM_BAG_SLOTS",
         [] { GmItemUnequip(GM_ITEM_T_AGENT, 1, (int32_t)ITEM_BAG_SLOTS, 0); }},
    };
    for (const auto& c : cases) {
        s_gmItemSounds.clear();
        EXPECT_ASSERTS(c.call(), c.expression);
        // The check has to come before any effect: a refused call leaves neither a request nor a
        // sound behind.
        EXPECT_TRUE(Sent().empty()) << c.expression;
        EXPECT_TRUE(s_gmItemSounds.empty()) << c.expression;
    }
}

// What the server changed between a drag and its drop sends nothing and is
// logged: the item gone, an equipped stack no longer whole, a hero no
// longer commanded.
TEST_F(GmItemHelpersTest, AnItemTheServerChangedBeforeTheDropSendsNothing) {
    // The cases run in one world and their changes add up. Each one therefore drops a different
    // item, and the hero is dismissed last.
    const struct {
        const char* name;
        void (*change)();
        // What the drag picked up, which may no longer hold at the drop: 3 arrows were taken and 2
        // are left.
        uint32_t item, quantity;
        const wchar_t* line;
    } cases[] = {
        {"removed", [] { ASSERT_TRUE(ItemCliItemDestroy(GM_ITEM_T_STACK)); },
         GM_ITEM_T_STACK, 10, L"Item move: item 50 is no longer known"},
        {"taken out of the inventory", [] { ASSERT_TRUE(ItemCliInventoryRemoveItem(GM_ITEM_T_AGENT, GM_ITEM_T_IN_BAG)); },
         GM_ITEM_T_IN_BAG, 1, L"Item move: item 51 lies in no inventory now"},
        {"worn stack shrank", [] { ASSERT_TRUE(ItemCliItemSetDetail(GM_ITEM_T_ARROWS, 0, 2, L"\x1100", 0, nullptr)); },
         GM_ITEM_T_ARROWS, 3, L"Item move: 3 of equipped item 55, which holds 2 now"},
        {"hero dismissed", [] { HeroDeactivate(GM_ITEM_T_HERO); }, GM_ITEM_T_HERO_WORN, 1,
         L"Item move: equipped item 53 (inventory 40) has no commanded owner"},
    };
    for (const auto& c : cases) {
        c.change();
        // Cleared after the change and before the drop, so that what is counted below comes from
        // GmItemMove.
        RecordingMsgConn::Clear();
        s_gmItemSounds.clear();
        // Starts after the change as well, so a line logged by the change itself is not counted.
        vhtest::LogCapture log;
        const auto failure = vhtest::CatchAssertion([&] { GmItemMove(c.item, c.quantity, 0, 3); });
        EXPECT_FALSE(failure) << c.name << ": " << failure->expression;
        EXPECT_TRUE(Sent().empty()) << c.name;
        EXPECT_TRUE(s_gmItemSounds.empty()) << c.name;
        // Exactly one line: a drop that does nothing still has to leave a trace, and not a
        // repeated one.
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, c.line), 1u) << c.name;
    }
}

}  // namespace
