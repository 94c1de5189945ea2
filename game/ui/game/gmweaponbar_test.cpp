// The weapon bar on the root frame with the real character and item
// clients, their sends recorded: the grid, which set a click, a cycle or a
// dropped weapon switches to, the one switch that may wait for the server,
// the highlight that follows the answers, and the hot-key glyphs.
#include <vector>

#include "game/char/charagent.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charmsg_int.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/game/gmweaponbar.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/fakemsgconn.h"

namespace {

using vhtest::RecordingMsgConn;
using WeaponBarTSent = std::vector<std::vector<uint32_t>>;

constexpr uint32_t WEAPON_BAR_T_PLAYER = 3;
// The record of player 3, the inventory, the controlled character and the second word of the
// expected equip asks must all name this agent. If one differed, the bar would find no sets, or
// the asks would not compare equal.
constexpr uint32_t WEAPON_BAR_T_AGENT = 20;
constexpr uint32_t WEAPON_BAR_T_SWORD = 50;   // set 0
constexpr uint32_t WEAPON_BAR_T_SHIELD = 51;  // set 0's off-hand
constexpr uint32_t WEAPON_BAR_T_BOW = 52;     // set 2
constexpr uint32_t WEAPON_BAR_T_AXE = 53;     // lying in no set
constexpr uint32_t WEAPON_BAR_T_HELM = 54;    // armour: no weapon slot
constexpr uint32_t WEAPON_BAR_T_BUNDLE = 55;
constexpr uint32_t WEAPON_BAR_T_TYPE_WEAPON = 2;   // equipment slot 0
constexpr uint32_t WEAPON_BAR_T_TYPE_OFFHAND = 12;  // equipment slot 1
constexpr uint32_t WEAPON_BAR_T_TYPE_ARMOUR = 4;
constexpr uint32_t WEAPON_BAR_T_TYPE_BUNDLE = 6;
// The first word of a recorded send. A set change is expected as {48, set} and a bundle drop as
// {44} alone, so the tests compare whole messages and not just their number.
constexpr uint32_t WEAPON_BAR_T_MSG_SET = 48;
constexpr uint32_t WEAPON_BAR_T_MSG_BUNDLE_DROP = 44;

// The equip asks the bar broadcast, {item, agent}.
std::vector<std::vector<uint32_t>> s_weaponBarTEquips;

// Stands in for the receiver of the equip broadcast. It copies the two words out of param, because
// the tests compare them after the broadcast has returned, and passes every other message to the
// default procedure.
int WeaponBarTListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == WEAPON_BAR_UI_EQUIP_ITEM) {
        const auto* words = static_cast<const uint32_t*>(param);
        s_weaponBarTEquips.push_back({words[0], words[1]});
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// Runs the bar against the real item and character clients, with only the connection and the send
// function replaced. A test drives the bar by messages, reads what would have gone to the server
// with Sent(), and plays the server's answer with Confirm() or Refuse().
class WeaponBarTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before its root frame is used.
        if (HasFatalFailure())
            return;
        // Static, because the setters get the addresses of these tables and the sends of the test
        // come after SetUp has returned.
        static const ItemMsgTestHooks itemHooks = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
        static const CharMsgTestHooks charHooks = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
        ItemMsgSetTestHooks(&itemHooks);
        CharMsgSetTestHooks(&charHooks);
        s_weaponBarTEquips.clear();
        const auto failure = vhtest::CatchAssertion([] { Build(); });
        ASSERT_FALSE(failure) << failure->expression;
        // The listener must be registered before a test drops a weapon, since the equip ask is a
        // broadcast and leaves no trace in the recorded sends.
        const uint32_t listener = FrameCreate(m_root, 0, 40, WeaponBarTListenerProc, nullptr, nullptr);
        FrameRegisterBroadcast(listener, WEAPON_BAR_UI_EQUIP_ITEM);
        // Comes after Build, so that a test's first Sent() holds only what the bar itself caused.
        RecordingMsgConn::Clear();
    }
    void TearDown() override {
        // The context's reset frees the character object with the rest.
        ICharCliGetContext()->playerControlledChar = nullptr;
        m_character = nullptr;
        CharCliContextReset();
        IMissionCliGetContext()->playerId = 0;
        ItemCliReset();
        // The hooks come off after both clients are reset, so anything a reset might send would
        // still reach the recorder, and the Clear below drops it before the next test.
        ItemMsgSetTestHooks(nullptr);
        CharMsgSetTestHooks(nullptr);
        RecordingMsgConn::Clear();
        UiRootFrameTest::TearDown();
    }

    // Makes an item known to the item client. The type is what matters to the bar, as it decides
    // whether a slot takes the item; the second number only has to differ per item, such as 1050
    // for item 50.
    static void Item(uint32_t itemId, uint32_t type) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, 1000 + itemId, type, 0, 0, 0, 0, 0, 0, &existed));
        ASSERT_TRUE(ItemCliItemSetDetail(itemId, 0, 1, L"\x1100", 0, nullptr));
    }

    // The controlled character with sets 0 (sword and shield) and 2 (bow)
    // shown, set 0 active.
    static void Build() {
        // The mission client and the character client each keep their own player id, and both are
        // set to 3. The record at that index then leads to agent 20, whose inventory holds the
        // sets.
        IMissionCliGetContext()->playerId = WEAPON_BAR_T_PLAYER;
        CharPlayer* record =
            CharTableGrowTo(&ICharCliGetContext()->players, WEAPON_BAR_T_PLAYER, CHAR_PLAYER_ID_MAX);
        ASSERT_TRUE(record);
        record->agentId = WEAPON_BAR_T_AGENT;
        ICharCliGetContext()->playerId = WEAPON_BAR_T_PLAYER;
        // The order counts: first the inventory, then the items, then the sets that refer to them,
        // and last the active set.
        ASSERT_TRUE(ItemCliInventoryCreate(WEAPON_BAR_T_AGENT, false));
        Item(WEAPON_BAR_T_SWORD, WEAPON_BAR_T_TYPE_WEAPON);
        Item(WEAPON_BAR_T_SHIELD, WEAPON_BAR_T_TYPE_OFFHAND);
        Item(WEAPON_BAR_T_BOW, WEAPON_BAR_T_TYPE_WEAPON);
        Item(WEAPON_BAR_T_AXE, WEAPON_BAR_T_TYPE_WEAPON);
        Item(WEAPON_BAR_T_HELM, WEAPON_BAR_T_TYPE_ARMOUR);
        Item(WEAPON_BAR_T_BUNDLE, WEAPON_BAR_T_TYPE_BUNDLE);
        ASSERT_TRUE(ItemCliInventorySetEquipSet(WEAPON_BAR_T_AGENT, 0, WEAPON_BAR_T_SWORD, WEAPON_BAR_T_SHIELD));
        ASSERT_TRUE(ItemCliInventorySetEquipSet(WEAPON_BAR_T_AGENT, 2, WEAPON_BAR_T_BOW, 0));
        ASSERT_TRUE(ItemCliInventorySetActiveSet(WEAPON_BAR_T_AGENT, 0));
        // Hidden sets lie between and after the shown ones (0 and 2 on, 1 and 3 off), so a cycle
        // in either direction has to skip one.
        PrefSetFlag(WEAPON_BAR_PREF_FLAG_FIRST_SET + 0, 1);
        PrefSetFlag(WEAPON_BAR_PREF_FLAG_FIRST_SET + 1, 0);
        PrefSetFlag(WEAPON_BAR_PREF_FLAG_FIRST_SET + 2, 1);
        PrefSetFlag(WEAPON_BAR_PREF_FLAG_FIRST_SET + 3, 0);
    }

    uint32_t Bar(FrameSize size = {200, 200}) {
        const uint32_t bar = FrameCreate(m_root, 0, 113, WeaponBarProc, nullptr, L"WeaponBar");
        FrameSetRect(bar, {10, 10}, size);
        // Slots get their rectangles from the layout pass, so it has to run before a test reads a
        // placement.
        FrameLayoutPass();
        return bar;
    }
    // Gives 0 for a hidden set, since such a set has no child frame. Set 2, for example, is looked
    // up as 0x10000002.
    static uint32_t Slot(uint32_t bar, uint32_t set) { return FrameGetChild(bar, WEAPON_BAR_CHILD_SLOT_FIRST + set); }
    // The highlight is read from the layer of the slot's frame, which is 1 for the lit slot. The
    // slot must exist, as its frame is dereferenced.
    static bool Lit(uint32_t slot) { return FrameFromId(slot)->relation.layer == 1; }
    // Takes the recorded messages away as it returns them, so each call shows only what was sent
    // since the one before.
    static WeaponBarTSent Sent() { return RecordingMsgConn::TakeWords(); }
    // Changes the active set in the item client itself. The bar hears of it through that client's
    // own notice, which also ends the wait for the server.
    static void Confirm(uint32_t set) { ASSERT_TRUE(ItemCliInventorySetActiveSet(WEAPON_BAR_T_AGENT, set)); }
    static void Refuse() {
        uint32_t words[2] = {0, 0};
        FrameBroadcastMessage(WEAPON_BAR_UI_SET_REFUSED, words, nullptr);
    }
    static uint32_t Drop(uint32_t slot, uint32_t item) {
        // The slot writes its answer through the pointer in the drag. Starting from 0 means that a
        // drop the slot ignores reads as not taken.
        uint32_t result = 0;
        const FrameMsgDrag drag = {5, 5, WEAPON_BAR_DRAG_ITEM, &item, 0, &result, 0, 0};
        IFrameSend(FrameFromId(slot), FRAME_MSG_DROP, const_cast<FrameMsgDrag*>(&drag), nullptr);
        return result;
    }
    static uint32_t DragOver(uint32_t slot, uint32_t item) {
        // Starts at 99, a value no test expects, so a 0 proves that the slot wrote a refusal and
        // did not just leave the answer alone.
        uint32_t result = 99;
        const FrameMsgDrag drag = {5, 5, WEAPON_BAR_DRAG_ITEM, &item, 0, &result, 0, 0};
        IFrameSend(FrameFromId(slot), FRAME_MSG_DRAG_QUERY, const_cast<FrameMsgDrag*>(&drag), nullptr);
        return result;
    }
    // Whether the slot's hit test takes a point at (fx, fy) of its size.
    static int Hits(uint32_t slot, float fx, float fy) {
        // Starts as a hit, so a miss must be written by the slot. The size of 52 travels with the
        // message and need not match the laid-out slot: fx 0.1 is 5.2, short of an inactive slot's
        // edge at 6.5.
        int result = 1;
        FrameMsgHitTest test = {52 * fx, 52 * fy, 52, 52, &result};
        IFrameSend(FrameFromId(slot), FRAME_MSG_HIT_TEST_CLIENT, &test, nullptr);
        return result;
    }
    // Creates the controlled character on first use and hands it to the client context, which owns
    // it from then on. The carry state and equipment slot 0 are set together; item 0 clears both.
    void Carry(uint32_t item) {
        if (!m_character) {
            m_character = new CharCliChar(WEAPON_BAR_T_AGENT, CHAR_CLASS_PLAYER_BASE + WEAPON_BAR_T_PLAYER);
            ICharCliGetContext()->playerControlledChar = m_character;
        }
        m_character->m_carryState = item ? CHAR_CARRY_BUNDLE : 0;
        m_character->m_equip[0] = item;
    }

    CharCliChar* m_character = nullptr;
};

TEST_F(WeaponBarTest, GridByTheBarsShape) {
    const struct {
        const char* name;
        float width, height;
        uint32_t columns, rows;
        float size;
    } cases[] = {
        {"square: 2 x 2 / 4 matches the aspect 1", 100, 100, 2, 2, 100 / 1.75f},
        {"four times as wide as high", 400, 100, 4, 1, 100},
        {"four times as high as wide", 100, 400, 1, 4, 100},
        {"no height", 100, 0, 4, 1, 0},
        {"wide but short of 4:1 picks 4 columns", 300, 100, 4, 1, 300 / 3.25f},
        {"a little wider than square stays 2 x 2", 120, 100, 2, 2, 100 / 1.75f},
    };
    for (const auto& c : cases) {
        const WeaponBarGrid grid = WeaponBarComputeGrid(c.width, c.height);
        EXPECT_EQ(grid.columns, c.columns) << c.name;
        EXPECT_EQ(grid.rows, c.rows) << c.name;
        EXPECT_FLOAT_EQ(grid.size, c.size) << c.name;
    }
}

TEST_F(WeaponBarTest, SlotsOverlapByAQuarterWithSetZeroAtTheTopLeft) {
    // Set before the bar is created, so that all four sets have slots and the 2 x 2 grid is full.
    PrefSetFlag(WEAPON_BAR_PREF_FLAG_FIRST_SET + 1, 1);
    PrefSetFlag(WEAPON_BAR_PREF_FLAG_FIRST_SET + 3, 1);
    const uint32_t bar = Bar({175, 175});
    const float s = 100;
    // Neighbours are 75 apart, three quarters of a slot of 100, so two of them span 175. Positions
    // count upwards from the bottom: sets 0 and 1 are in the row at y 75, sets 2 and 3 below it at
    // 0.
    const FramePoint expected[] = {{0, 75}, {75, 75}, {0, 0}, {75, 0}};
    for (uint32_t set = 0; set < 4; ++set) {
        FramePoint pos = {-1, -1};
        FrameSize size = {0, 0};
        FrameGetPlacement(Slot(bar, set), &pos, &size, nullptr, nullptr);
        EXPECT_FLOAT_EQ(pos.x, expected[set].x) << set;
        EXPECT_FLOAT_EQ(pos.y, expected[set].y) << set;
        EXPECT_FLOAT_EQ(size.width, s) << set;
    }
    FrameSize measured = FrameMeasure(bar, {175, 175});
    EXPECT_FLOAT_EQ(measured.width, 175);
    EXPECT_FLOAT_EQ(measured.height, 175);
}

TEST_F(WeaponBarTest, OnlyShownSetsHaveSlotsAndThePreferencesFollow) {
    const uint32_t bar = Bar();
    EXPECT_TRUE(Slot(bar, 0));
    EXPECT_FALSE(Slot(bar, 1));
    EXPECT_TRUE(Slot(bar, 2));
    EXPECT_FALSE(Slot(bar, 3));
    // The bar already exists here, and the slots are checked with no layout pass or tick between,
    // so a preference change must add or remove its slot at once.
    PrefSetFlag(WEAPON_BAR_PREF_FLAG_FIRST_SET + 1, 1);
    PrefSetFlag(WEAPON_BAR_PREF_FLAG_FIRST_SET + 2, 0);
    EXPECT_TRUE(Slot(bar, 1));
    EXPECT_FALSE(Slot(bar, 2));
    // A hidden set is never switched to.
    FrameSendMessage(bar, WEAPON_BAR_MSG_SWITCH, reinterpret_cast<void*>(uintptr_t{3}), nullptr);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(WeaponBarTest, CyclingSkipsHiddenSetsBothWays) {
    const uint32_t bar = Bar();
    const struct {
        uintptr_t forward;
        uint32_t from, to;
    } steps[] = {{1, 0, 2}, {1, 2, 0}, {0, 0, 2}, {0, 2, 0}};
    for (const auto& step : steps) {
        FrameSendMessage(bar, WEAPON_BAR_MSG_CYCLE, reinterpret_cast<void*>(step.forward), nullptr);
        EXPECT_EQ(Sent(), (WeaponBarTSent{{WEAPON_BAR_T_MSG_SET, step.to}})) << step.from << " -> " << step.to;
        // Without this answer the switch would still be waiting, and the next step of the loop
        // would send nothing.
        Confirm(step.to);
        EXPECT_TRUE(Lit(Slot(bar, step.to)));
        EXPECT_FALSE(Lit(Slot(bar, step.from)));
    }
}

TEST_F(WeaponBarTest, OneSwitchWaitsAtATime) {
    const uint32_t bar = Bar();
    FrameSendMessage(bar, WEAPON_BAR_MSG_SWITCH, reinterpret_cast<void*>(uintptr_t{2}), nullptr);
    // Highlighted at once, before the server answers.
    EXPECT_TRUE(Lit(Slot(bar, 2)));
    EXPECT_FALSE(Lit(Slot(bar, 0)));
    // Both requests arrive while set 2 is waiting and are dropped, not queued: after the answer
    // below, only the newly asked switch goes out.
    FrameSendMessage(bar, WEAPON_BAR_MSG_SWITCH, reinterpret_cast<void*>(uintptr_t{0}), nullptr);
    FrameSendMessage(bar, WEAPON_BAR_MSG_CYCLE, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    EXPECT_EQ(Sent(), (WeaponBarTSent{{WEAPON_BAR_T_MSG_SET, 2}}));
    Confirm(2);
    FrameSendMessage(bar, WEAPON_BAR_MSG_SWITCH, reinterpret_cast<void*>(uintptr_t{0}), nullptr);
    EXPECT_EQ(Sent(), (WeaponBarTSent{{WEAPON_BAR_T_MSG_SET, 0}}));
}

TEST_F(WeaponBarTest, ARefusedChangeLightsTheCurrentSetAgain) {
    const uint32_t bar = Bar();
    FrameSendMessage(bar, WEAPON_BAR_MSG_SWITCH, reinterpret_cast<void*>(uintptr_t{2}), nullptr);
    EXPECT_TRUE(Lit(Slot(bar, 2)));
    Refuse();
    // The inventory never left set 0, as no Confirm came, so the bar can take the set to light
    // again from there.
    EXPECT_TRUE(Lit(Slot(bar, 0)));
    EXPECT_FALSE(Lit(Slot(bar, 2)));
    // Nothing waits any more: the next switch goes out.
    Sent();
    FrameSendMessage(bar, WEAPON_BAR_MSG_SWITCH, reinterpret_cast<void*>(uintptr_t{2}), nullptr);
    EXPECT_EQ(Sent(), (WeaponBarTSent{{WEAPON_BAR_T_MSG_SET, 2}}));
}

TEST_F(WeaponBarTest, TheActiveSetDropsACarriedBundleAndSendsNoChange) {
    const uint32_t bar = Bar();
    FrameSendMessage(bar, WEAPON_BAR_MSG_SWITCH, reinterpret_cast<void*>(uintptr_t{0}), nullptr);
    // Set 0 is active already and nothing is carried, so there is nothing to send. The same
    // request sends a drop once a bundle is in hand.
    EXPECT_TRUE(Sent().empty());
    Carry(WEAPON_BAR_T_BUNDLE);
    FrameSendMessage(bar, WEAPON_BAR_MSG_SWITCH, reinterpret_cast<void*>(uintptr_t{0}), nullptr);
    EXPECT_EQ(Sent(), (WeaponBarTSent{{WEAPON_BAR_T_MSG_BUNDLE_DROP}}));
    // A click on the active slot does the same.
    FrameMsgMouse mouse = {0, 0, 26, 26, 1, 1, 0};
    IFrameSend(FrameFromId(Slot(bar, 0)), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    EXPECT_EQ(Sent(), (WeaponBarTSent{{WEAPON_BAR_T_MSG_BUNDLE_DROP}}));
}

TEST_F(WeaponBarTest, AWeaponDroppedOnAnInactiveSetSwitchesAndEquipsAtOnce) {
    const uint32_t bar = Bar();
    // The query accepts both equipment slots 0 and 1, the axe's and the shield's. It only answers:
    // the drop below still finds no switch waiting.
    EXPECT_EQ(DragOver(Slot(bar, 2), WEAPON_BAR_T_AXE), uint32_t(WEAPON_BAR_DROP_EQUIP));
    EXPECT_EQ(DragOver(Slot(bar, 2), WEAPON_BAR_T_SHIELD), uint32_t(WEAPON_BAR_DROP_EQUIP));
    EXPECT_EQ(DragOver(Slot(bar, 2), WEAPON_BAR_T_HELM), 0u);
    EXPECT_EQ(DragOver(Slot(bar, 2), 999), 0u);  // an item the client does not know

    EXPECT_EQ(Drop(Slot(bar, 2), WEAPON_BAR_T_AXE), uint32_t(WEAPON_BAR_DROP_EQUIP));
    EXPECT_EQ(Sent(), (WeaponBarTSent{{WEAPON_BAR_T_MSG_SET, 2}}));
    // The equip ask goes out although set 2 is not confirmed yet; it does not wait for the
    // server's answer to the switch.
    EXPECT_EQ(s_weaponBarTEquips, (std::vector<std::vector<uint32_t>>{{WEAPON_BAR_T_AXE, WEAPON_BAR_T_AGENT}}));
    // While that switch waits, a drop on another inactive slot does nothing.
    s_weaponBarTEquips.clear();
    // Shows a third set, so that there is an inactive slot other than the one being switched to.
    PrefSetFlag(WEAPON_BAR_PREF_FLAG_FIRST_SET + 1, 1);
    EXPECT_EQ(Drop(Slot(bar, 1), WEAPON_BAR_T_AXE), 0u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(s_weaponBarTEquips.empty());
    // Armour never starts a switch.
    Confirm(2);
    EXPECT_EQ(Drop(Slot(bar, 1), WEAPON_BAR_T_HELM), 0u);
    EXPECT_TRUE(Sent().empty());
    // On the active slot the weapon is only equipped.
    EXPECT_EQ(Drop(Slot(bar, 2), WEAPON_BAR_T_AXE), uint32_t(WEAPON_BAR_DROP_EQUIP));
    EXPECT_TRUE(Sent().empty());
    // The list was cleared before the two refused drops, so the single entry belongs to this last
    // one.
    EXPECT_EQ(s_weaponBarTEquips.size(), 1u);
}

TEST_F(WeaponBarTest, TheSlotGrowsTowardsActiveAndHitsWithinItsDrawnSquare) {
    const uint32_t bar = Bar();
    const uint32_t slot = Slot(bar, 2);
    // Inactive: drawn at 0.75 of its size, so its outer eighth is no hit.
    EXPECT_EQ(Hits(slot, 0.1f, 0.1f), 0);
    EXPECT_EQ(Hits(slot, 0.5f, 0.5f), 1);
    FrameSendMessage(bar, WEAPON_BAR_MSG_SWITCH, reinterpret_cast<void*>(uintptr_t{2}), nullptr);
    // v moves 2 per second: 0.1 s takes it to 0.95, 0.2 s to 1.0.
    FrameMsgTick tick = {0.1f, 0.1f};
    // The tick is sent straight to the slot, so the growth depends only on the time given here. At
    // 0.95 the free edge is (1 - 0.95) / 2 = 0.025, between the two points tested next.
    IFrameSend(FrameFromId(slot), FRAME_MSG_TICK, &tick, nullptr);
    EXPECT_EQ(Hits(slot, 0.02f, 0.5f), 0);  // its edge at 0.025
    EXPECT_EQ(Hits(slot, 0.03f, 0.5f), 1);
    // Another 0.2 would make 1.15, but the growth stops at 1.0. The square then fills the slot and
    // even a point near the corner hits.
    IFrameSend(FrameFromId(slot), FRAME_MSG_TICK, &tick, nullptr);
    EXPECT_EQ(Hits(slot, 0.01f, 0.01f), 1);
}

// The cases sit at the ends of each run of keys: 32 to 43 give cells 10 to 21, while 49 to 57 and
// 96 to 104 both give 0 to 8, with 48 and 95 sharing cell 9. Keys just outside, such as 31, 44 and
// 105, get cell 24, the same as 117 for no key.
TEST_F(WeaponBarTest, HotKeyGlyphs) {
    const struct {
        uint32_t key, glyph;
    } cases[] = {{32, 10}, {43, 21}, {48, 9}, {95, 9}, {49, 0}, {57, 8},
                 {96, 0},  {104, 8}, {44, 24}, {117, 24}, {31, 24}, {105, 24}};
    for (const auto& c : cases)
        EXPECT_EQ(WeaponBarKeyGlyph(c.key), c.glyph) << c.key;
}

}  // namespace
