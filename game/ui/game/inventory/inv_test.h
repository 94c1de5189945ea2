// Shared by the inventory windows' tests: the root frame with the real item
// and character clients, the item and character messages on the recording
// connection, the player's bags and a hero, the UI messages the windows
// broadcast, and the mouse moved through the frame system's routing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frame_int.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charhero.h"
#include "game/char/charmsg_int.h"
#include "game/char/charrecv.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/inventory/inv.h"
#include "game/ui/game/inventory/inv_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/fakemsgconn.h"

namespace invtest {

using vhtest::RecordingMsgConn;
using Words = std::vector<std::vector<uint32_t>>;

constexpr uint32_t IT_PLAYER = 3;
constexpr uint32_t IT_AGENT = 20;  // the controlled character and its inventory
constexpr uint32_t IT_HERO = 40;   // a hero's agent and inventory
// The player's bags: bag slot b has bag id 100 + b and bag item 60 + b;
// slot 0 holds 20 slots, slot 1 12, slot 4 (the equipment pack) 4; slots 2
// and 3 are empty. The equipment is bag 110, the hero's 111.
constexpr uint32_t IT_BAG_ID = 100;
constexpr uint32_t IT_BAG_ITEM = 60;
constexpr uint32_t IT_EQUIP_BAG = 110;
constexpr uint32_t IT_HERO_EQUIP_BAG = 111;

// Item flags and modifier words the rules read.
constexpr uint32_t IT_USABLE = 0x1000000;
// The tool kind sits from bit 8 up and the low byte stays 0, so ToolWord(1) is 0x25E00100. A kind
// over 0xFFF would run into the 606 above bit 20.
inline uint32_t ToolWord(uint32_t tool) { return (606u << 20) | (tool << 8); }
// Same layout as ToolWord with 603 at the top: UpgradeWord(2) is 0x25B00200.
inline uint32_t UpgradeWord(uint32_t kind) { return (603u << 20) | (kind << 8); }

// The UI messages of the inventory, as heard: {message, words...}.
inline Words s_invHeard;
// The recorders are inline variables, so every source file of the test program that includes this
// header shares them. SetUp has to empty them, or a test would see what the one before it
// recorded.
inline std::vector<uint32_t> s_invSounds;
inline std::vector<ColorShift> s_invAdjusted;
// Holds the last agent sent to a doll, 0 until the first one arrives.
inline uint32_t s_invDollAgent;
// The entries are matched by position. The lambdas capture nothing, so they can record only into
// the variables above.
inline const InvTestHooks IT_HOOKS = {
    [](uint32_t fileId) { s_invSounds.push_back(fileId); },
    [](HGrTexture, const ColorShift& shift) { s_invAdjusted.push_back(shift); },
    // The doll records the agent it is given.
    [](const FrameMsgHdr* hdr, void* param, void* out) -> int {
        // The message is noted on the way and still goes to FrameDefProc, as do all others.
        if (hdr->msgId == GM_AGENT_DOLL_MSG_AGENT)
            s_invDollAgent = (uint32_t)reinterpret_cast<uintptr_t>(param);
        return FrameDefProc(hdr, param, out);
    },
};

// Copies the payload's words when the message arrives, so the record doesn't depend on the
// sender's memory afterwards. A further message needs both a case here, with its number of words,
// and a registration in InvTest::SetUp.
inline int InvListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const auto* words = static_cast<const uint32_t*>(param);
    switch (hdr->msgId) {
    case UI_MSG_INV_MOVE_ITEM:
    case UI_MSG_ITEM_APPLY_UPGRADE:
        s_invHeard.push_back({hdr->msgId, words[0], words[1], words[2], words[3]});
        return 1;
    case UI_MSG_ITEM_EQUIP_REQUEST:
    case UI_MSG_ITEM_DYE_REQUEST:
    case UI_MSG_SALVAGE_TARGET:
        s_invHeard.push_back({hdr->msgId, words[0], words[1]});
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

// "<child code>:<notification>" heard by a test parent.
inline std::vector<std::string> s_invNotes;
// Turns a child's notification into text that a test can compare. A hover with value 58 from child
// 3 reads "3:<hover id>:58"; a move of item 58 without a split reads "3:<move id>:58:0".
inline int InvNoteParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Ids below FRAME_NOTIFY_EX keep their default handling and leave no note.
        if (notify->notifyId < FRAME_NOTIFY_EX)
            return FrameDefProc(hdr, param, out);
        std::string note = std::to_string(notify->childCode) + ":" + std::to_string(notify->notifyId);
        const uintptr_t value = reinterpret_cast<uintptr_t>(notify->param);
        // A move without a record falls through to the plain form, since the item and the split
        // flag are read through the pointer.
        if (notify->notifyId == INV_SLOT_NOTIFY_MOVE && notify->param) {
            const auto* move = static_cast<const InvSlotMove*>(notify->param);
            note += ":" + std::to_string(move->itemId) + ":" + std::to_string(move->split);
        } else if (notify->notifyId == INV_SLOT_NOTIFY_EQUIP || notify->notifyId == INV_SLOT_NOTIFY_HOVER) {
            note += ":" + std::to_string(value);
        }
        s_invNotes.push_back(note);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// The mouse through the frame system's routing, in frame units of the
// screen.
class InvMouse {
public:
    // Scales the point to a fraction of the screen, which is what the event carries: x 400 on a
    // screen 1600 wide becomes 0.25. The handler is called directly, so its effects are there when
    // this returns. `held` tells the buttons down after the event, 1 for the left one.
    void Mouse(uint32_t id, uint32_t button, FramePoint at, uint32_t held, uint32_t flag = 0, uint32_t modifiers = 0) {
        const FrameSize screen = FrameGetScreenSize();
        const EventMouse mouse = {button, flag, at.x / screen.width, at.y / screen.height, held, modifiers};
        uint32_t consumed = 0;
        EventHdr hdr = {0, id, sizeof(mouse), &consumed, nullptr};
        IFrameMouseOnEvent(&hdr, &mouse);
    }
    // A move belongs to no button, so it passes BUTTONS where presses and releases pass 0.
    void MoveTo(FramePoint at, uint32_t held = 0, uint32_t modifiers = 0) {
        Mouse(EVENT_MOUSE_MOVE, BUTTONS, at, held, 0, modifiers);
    }
    // Moves there first, so the routing already has the pointer over the frame when the button
    // goes down.
    void Press(FramePoint at, uint32_t modifiers = 0) {
        MoveTo(at, 0, modifiers);
        Mouse(EVENT_MOUSE_DOWN, 0, at, 1, 0, modifiers);
    }
    void Release(FramePoint at, uint32_t modifiers = 0) { Mouse(EVENT_MOUSE_UP, 0, at, 0, 0, modifiers); }
    // A full click, then a second press with the flag argument at 1, which marks it as the double
    // click. The final release leaves no button held for the next step.
    void DoubleClick(FramePoint at) {
        Press(at);
        Release(at);
        Mouse(EVENT_MOUSE_DOWN, 0, at, 1, 1);
        Release(at);
    }
    // A drag of the left button from one point to another, through the
    // routing (the move crosses the drag distance on the way).
    void Drag(FramePoint from, FramePoint to, uint32_t modifiers = 0) {
        // From (100, 50) the first move goes to (105, 50) with the button held, which starts the
        // drag at its source; the second carries it to the target. The modifiers go with every
        // step, so a handler sees them at the start and at the drop alike.
        Press(from, modifiers);
        MoveTo({from.x + 5, from.y}, 1, modifiers);
        MoveTo(to, 1, modifiers);
        Release(to, modifiers);
    }
    // Works from the frame's placement at the time of the call, so lay out first and ask again
    // after a frame has moved. A slot of 39 x 48 gives the local point (19.5, 24), which is then
    // mapped out of the frame.
    static FramePoint Centre(uint32_t frameId) {
        FrameSize size = {};
        FrameGetPlacement(frameId, nullptr, &size, nullptr, nullptr);
        return FrameMapPoint(frameId, {size.width / 2, size.height / 2}, 0);
    }

};

class InvTest : public UiRootFrameTest, public InvMouse {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A fatal failure in the base SetUp leaves just that function, so it has to be looked for
        // here before the frames are used.
        if (HasFatalFailure())
            return;
        // The hook tables are handed over by address and stay in use after SetUp returns, hence
        // static.
        static const ItemMsgTestHooks itemHooks = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
        static const CharMsgTestHooks charHooks = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
        ItemMsgSetTestHooks(&itemHooks);
        CharMsgSetTestHooks(&charHooks);
        InvSetTestHooks(&IT_HOOKS);
        s_invHeard.clear();
        s_invSounds.clear();
        s_invAdjusted.clear();
        s_invNotes.clear();
        // A failed assertion in Build comes back as a value, so SetUp can report its expression
        // and stop before any window is made.
        const auto failure = vhtest::CatchAssertion([] { Build(); });
        ASSERT_FALSE(failure) << failure->expression;
        // Clears what Build may have sent, so that a test's first Sent() starts empty.
        RecordingMsgConn::Clear();
        m_listener = FrameCreate(m_root, 0, 70, InvListenerProc, nullptr, nullptr);
        FrameSetMouseFlags(m_listener, 0, 0xFFFFFFFFu);
        // This list has to match the cases of InvListenerProc.
        for (uint32_t msg : {(uint32_t)UI_MSG_INV_MOVE_ITEM, (uint32_t)UI_MSG_ITEM_APPLY_UPGRADE,
                             (uint32_t)UI_MSG_ITEM_EQUIP_REQUEST, (uint32_t)UI_MSG_ITEM_DYE_REQUEST,
                             (uint32_t)UI_MSG_SALVAGE_TARGET})
            FrameRegisterBroadcast(m_listener, msg);
        m_parent = FrameCreate(0, 0, 71, InvNoteParentProc, nullptr, nullptr);
        FrameSetMouseFlags(m_parent, 0, 0xFFFFFFFFu);
        const FrameSize screen = FrameGetScreenSize();
        // The parent starts at (0, 0) and covers the screen, so a place given to Slot is also a
        // screen position for the mouse.
        FrameSetRect(m_parent, {0, 0}, screen);
    }
    // The drag is cancelled while the frames still exist; the base class takes them down last.
    void TearDown() override {
        FrameDragCancel();
        ItemCliReset();
        ItemMsgSetTestHooks(nullptr);
        CharMsgSetTestHooks(nullptr);
        InvSetTestHooks(nullptr);
        RecordingMsgConn::Clear();
        UiRootFrameTest::TearDown();
    }

    // Creates the item in two steps, basic data first and then the detail with quantity and
    // modifier words. The second argument follows from the id, 1060 for item 60. A failed ASSERT
    // returns from this helper alone, and the caller carries on.
    static void Item(uint32_t itemId, uint32_t type, uint32_t flags = 0, uint32_t quantity = 1,
                     std::vector<uint32_t> code = {}, uint32_t formulaPlusOne = 0, uint32_t dyeWord = 0) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, 1000 + itemId, type, 0, dyeWord, formulaPlusOne, 0, flags, 0,
                                        &existed));
        ASSERT_TRUE(ItemCliItemSetDetail(itemId, 0, quantity, L"\x1100", (uint32_t)code.size(), code.data()));
    }
    // The inventory must exist already. The bag's own item is made first, then the bag that refers
    // to it, and last the bag is added by its id: bag slot 1 gives item 61 and bag 101.
    static void Bag(uint32_t bagSlot, uint32_t capacity, uint32_t inventory = IT_AGENT) {
        Item(IT_BAG_ITEM + bagSlot, ITEM_TYPE_BAG);
        ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC,
                                   bagSlot, IT_BAG_ID + bagSlot, capacity, IT_BAG_ITEM + bagSlot));
        ASSERT_TRUE(ItemCliInventoryAddBag(inventory, IT_BAG_ID + bagSlot));
    }
    // Works on the controlled character's inventory alone. Place(7, 1, 3) puts item 7 into slot 3
    // of bag 101.
    static void Place(uint32_t itemId, uint32_t bagSlot, uint32_t slot) {
        ASSERT_TRUE(ItemCliInventoryPlaceItem(IT_AGENT, itemId, IT_BAG_ID + bagSlot, slot));
    }
    // An inventory other than IT_AGENT gets the hero's equipment bag, so IT_HERO is the one other
    // value that fits.
    static void Equip(uint32_t itemId, uint32_t equipSlot, uint32_t inventory = IT_AGENT) {
        ASSERT_TRUE(ItemCliInventoryPlaceItem(inventory, itemId,
                                              inventory == IT_AGENT ? IT_EQUIP_BAG : IT_HERO_EQUIP_BAG, equipSlot));
    }

    // Builds the data from the bottom up: the player's record with its agent, the hero, the two
    // inventories, then the bags that are added to them. The player id is set in both the mission
    // and the character context.
    static void Build() {
        IMissionCliGetContext()->playerId = IT_PLAYER;
        CharPlayer* record = CharTableGrowTo(&ICharCliGetContext()->players, IT_PLAYER, CHAR_PLAYER_ID_MAX);
        ASSERT_TRUE(record);
        record->agentId = IT_AGENT;
        ICharCliGetContext()->playerId = IT_PLAYER;
        CharRecvHeroData hero = {};
        hero.hero = 5;
        hero.level = 20;
        HeroDataAdd(hero);
        HeroActivate(5, IT_HERO, IT_HERO, 1);
        ASSERT_TRUE(ItemCliInventoryCreate(IT_AGENT, false));
        ASSERT_TRUE(ItemCliInventoryCreate(IT_HERO, true));
        Bag(0, 20);
        Bag(1, 12);
        Bag(4, 4);
        // Equipment bags pass 0 where Bag passes a bag item. Both use the position ITEM_BAG_SLOTS,
        // which doesn't clash because they belong to different inventories.
        ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_EQUIP, ITEM_BAG_SLOTS, IT_EQUIP_BAG,
                                   ITEM_EQUIP_SLOTS, 0));
        ASSERT_TRUE(ItemCliInventoryAddBag(IT_AGENT, IT_EQUIP_BAG));
        ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_EQUIP, ITEM_BAG_SLOTS, IT_HERO_EQUIP_BAG,
                                   ITEM_EQUIP_SLOTS, 0));
        ASSERT_TRUE(ItemCliInventoryAddBag(IT_HERO, IT_HERO_EQUIP_BAG));
    }

    // The words of every message sent since the last call.
    static Words Sent() { return RecordingMsgConn::TakeWords(); }
    // Hands over the record and empties it, so a second call in a row returns nothing.
    static Words Heard() {
        Words heard = s_invHeard;
        s_invHeard.clear();
        return heard;
    }
    static std::vector<std::string> Notes() {
        std::vector<std::string> notes = s_invNotes;
        s_invNotes.clear();
        return notes;
    }

    // Lays out and paints every pending frame.
    static void Paint() {
        // Layout goes first, so that the painting works with the final places.
        FrameLayoutPass();
        IFrameContentUpdate(0);
    }

    // A bare slot under the test parent at a place, with its settings.
    uint32_t Slot(uint32_t code, FramePoint at, uint32_t itemId, uint32_t flags, uint32_t equipMask = 0) {
        // The item is set last, when the slot already has its equip mask and flags.
        const uint32_t slot = FrameCreate(m_parent, 0, code, InvSlotProc, nullptr, nullptr);
        FrameSetRect(slot, at, {39, 48});
        FrameSendMessage(slot, INV_SLOT_MSG_SET_EQUIP_MASK, reinterpret_cast<void*>((uintptr_t)equipMask), nullptr);
        FrameSendMessage(slot, INV_SLOT_MSG_SET_FLAGS, reinterpret_cast<void*>((uintptr_t)flags), nullptr);
        FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM, reinterpret_cast<void*>((uintptr_t)itemId), nullptr);
        return slot;
    }

    uint32_t m_listener = 0;
    uint32_t m_parent = 0;
};

}  // namespace invtest
