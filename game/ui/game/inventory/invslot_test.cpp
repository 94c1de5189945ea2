// The item slot on the real item client, dragged through the frame
// system's mouse routing: the drop state it answers for every drag kind,
// click against drag, the locked slot, what a drop turns into, the drag
// taken away with its item and the hover timer.
#include "game/ui/game/inventory/inv_test.h"

#include "testsupport/archivefixture.h"

namespace {

::testing::Environment* const s_invArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_inventory_archive"));

using invtest::InvTest;
using vhtest::RecordingMsgConn;
using invtest::ToolWord;
using invtest::UpgradeWord;
using invtest::Words;

// A drag source of any kind: a press starts a drag of its user word with
// the kind below; the source hears the drop state of the target under the
// cursor.
uint32_t s_invTDragKind = 0;
uint32_t s_invTDropState = 99;

int InvTDragSourceProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, FRAME_MOUSE_LEFT, 0);
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const uint32_t item = FrameGetUserData(hdr->frameId);
        FrameDragBegin(hdr->frameId, 0, 0, s_invTDragKind, &item, sizeof(item));
        return 1;
    }
    case FRAME_MSG_DRAG_MOVE:
        s_invTDropState = static_cast<const FrameMsgDrag*>(param)->dropResult;
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

// Items of the table (ids 1..).
enum : uint32_t {
    T_SWORD = 1,        // type 5: equipment slot 0, in bag slot 0
    T_PLAIN = 2,        // type 11: no equip slot, in bag slot 0
    T_WORN = 3,         // type 0: worn in equipment slot 2
    T_LOOSE_BAG = 4,    // an empty bag item lying in bag slot 0
    T_UPGRADE = 5,      // a component of kind 2 (flag 0x10000)
    T_UPGRADE_C = 6,    // a component of kind 2 (flag 0x4000000)
    T_BASE = 7,         // type 2, in bag slot 1
    T_BASE_OPEN = 8,    // type 2 with flag 0x8000000
    T_DYE = 9,          // type 10
    T_HERO_ITEM = 10,   // worn by the hero
    T_KIT = 11,         // type 29, tool kind 1
    T_SALVAGE = 12,     // type 29, tool kind 2
    T_EXPERT = 13,      // tool kind 3
    T_PERFECT = 14,     // tool kind 6
    T_FORMULA = 15,     // type 0 with a formula
    T_PARTS = 16,       // type 0 without formula, flag 0x10000
    T_FORMULA_PARTS = 17,  // type 0 with a formula and flag 0x10000
    T_PVP = 18,         // flag 0x10000000
    T_KIT_ITEM = 19,    // type 29 (no salvage target)
    T_KEEP = 20,        // flag 0x800000 | 0x10000, no formula
    T_BARE = 21,        // type 0, no formula, no salvage flags
    T_BOOK_PAGE = 22,
    T_UPGRADE_B = 23,   // a component of kind 2 (flag 0x100000)
};

class InvSlotTest : public InvTest {
protected:
    void SetUp() override {
        InvTest::SetUp();
        if (HasFatalFailure())
            return;
        s_invTDragKind = 0;
        s_invTDropState = 99;
        const auto failure = vhtest::CatchAssertion([] { Items(); });
        ASSERT_FALSE(failure) << failure->expression;
        RecordingMsgConn::Clear();
    }
    static void Items() {
        Item(T_SWORD, 5);
        Item(T_PLAIN, 11, 0, 5);
        Item(T_WORN, 0);
        Item(T_LOOSE_BAG, ITEM_TYPE_BAG);
        Item(T_UPGRADE, 8, 0x10000, 1, {UpgradeWord(2)});
        Item(T_UPGRADE_C, 8, 0x4000000, 1, {UpgradeWord(2)});
        Item(T_UPGRADE_B, 8, 0x100000, 1, {UpgradeWord(2)});
        Item(T_BASE, 2);
        Item(T_BASE_OPEN, 2, 0x8000000);
        Item(T_DYE, 10);
        Item(T_HERO_ITEM, 0);
        Item(T_KIT, 29, 0, 1, {ToolWord(1)});
        Item(T_SALVAGE, 29, 0, 1, {ToolWord(2)});
        Item(T_EXPERT, 29, 0, 1, {ToolWord(3)});
        Item(T_PERFECT, 29, 0, 1, {ToolWord(6)});
        Item(T_FORMULA, 0, 0, 1, {}, 7);
        Item(T_PARTS, 0, 0x10000);
        Item(T_FORMULA_PARTS, 0, 0x10000, 1, {}, 7);
        Item(T_PVP, 0, 0x10000000, 1, {}, 7);
        Item(T_KIT_ITEM, 29, 0, 1, {ToolWord(2)}, 7);
        Item(T_KEEP, 0, 0x810000);
        Item(T_BARE, 0);
        uint32_t slot = 0;
        for (uint32_t item : {T_SWORD, T_PLAIN, T_LOOSE_BAG, T_UPGRADE, T_UPGRADE_C, T_UPGRADE_B, T_DYE, T_KIT, T_SALVAGE,
                              T_EXPERT, T_PERFECT, T_FORMULA, T_PARTS, T_FORMULA_PARTS, T_PVP, T_KIT_ITEM, T_KEEP,
                              T_BARE})
            Place(item, 0, slot++);
        Place(T_BASE, 1, 0);
        Place(T_BASE_OPEN, 1, 1);
        Equip(T_WORN, 2);
        Equip(T_HERO_ITEM, 2, invtest::IT_HERO);
    }

    // The drop state a slot answers to a drag of kind with the item.
    uint32_t StateOver(uint32_t slot, uint32_t kind, uint32_t item) {
        const uint32_t source = FrameCreate(m_parent, 0, 90, InvTDragSourceProc, nullptr, nullptr);
        FrameSetRect(source, {600, 600}, {40, 40});
        FrameSetUserData(source, item);
        Paint();
        s_invTDragKind = kind;
        s_invTDropState = 99;
        Press(Centre(source));
        MoveTo(Centre(slot), 1);
        const uint32_t state = s_invTDropState;
        FrameDragCancel();
        Release(Centre(slot));
        FrameDestroy(source);
        return state;
    }
};

TEST_F(InvSlotTest, TheDropStateOfEveryKindOverEverySlot) {
    constexpr uint32_t BAG_FLAGS = 0xA05;   // a bag view's slot
    constexpr uint32_t BAR_FLAGS = 7;       // a bag bar slot
    const uint32_t bag0 = invtest::IT_BAG_ITEM;
    const uint32_t pack = invtest::IT_BAG_ITEM + 4;
    const uint32_t fullBag = invtest::IT_BAG_ITEM + 1;  // bag slot 1 holds the bases
    const struct {
        const char* name;
        uint32_t slotItem, flags, equipMask, kind, dragged, state;
    } cases[] = {
        {"page over an empty slot", 0, BAG_FLAGS, 0, 1, T_BOOK_PAGE, 3},
        {"page over an item", T_PLAIN, BAG_FLAGS, 0, 1, T_BOOK_PAGE, 0},
        {"weapon over its equip slot", 0, 0, 0x1, 5, T_SWORD, 6},
        {"weapon over another equip slot", 0, 0, 0x4, 5, T_SWORD, 0},
        {"weapon over a locked equip slot", 0, INV_SLOT_FLAG_LOCKED, 0x1, 5, T_SWORD, 0},
        {"item over an empty bag slot", 0, BAG_FLAGS, 0, 5, T_PLAIN, 3},
        {"item over itself", T_PLAIN, BAG_FLAGS, 0, 5, T_PLAIN, 0},
        {"worn item over an occupied bag slot", T_PLAIN, BAG_FLAGS, 0, 5, T_WORN, 0},
        {"worn item over an empty bag slot", 0, BAG_FLAGS, 0, 5, T_WORN, 3},
        {"item over a bar slot's bag", bag0, BAR_FLAGS, 0, 5, T_PLAIN, 3},
        {"item over the equipment pack", pack, BAR_FLAGS, 0, 5, T_PLAIN, 0},
        {"weapon over the equipment pack", pack, BAR_FLAGS, 0, 5, T_SWORD, 3},
        {"item over a placed bag that takes nothing", bag0, 0, 0, 5, T_PLAIN, 8},
        {"bag over its own bar slot", bag0, BAR_FLAGS, 0, 6, bag0, 8},
        {"loose empty bag over a bar slot", bag0, BAR_FLAGS, 0, 6, T_LOOSE_BAG, 3},
        {"full bag over a bag slot", 0, BAG_FLAGS, 0, 6, fullBag, 0},
        {"full bag over a bar slot", bag0, BAR_FLAGS, 0, 6, fullBag, 3},
        {"empty bag over a bag slot", 0, BAG_FLAGS, 0, 6, T_LOOSE_BAG, 3},
        {"bag over the equipment pack", pack, BAR_FLAGS, 0, 6, T_LOOSE_BAG, 0},
        {"component over its base", T_BASE, BAG_FLAGS, 0, 11, T_UPGRADE, 2},
        {"kind-C component over a closed base", T_BASE, BAG_FLAGS, 0, 11, T_UPGRADE_C, 0},
        {"kind-C component over an open base", T_BASE_OPEN, BAG_FLAGS, 0, 11, T_UPGRADE_C, 2},
        {"component over an empty slot", 0, BAG_FLAGS, 0, 11, T_UPGRADE, 0},
        {"component over a placed bag", bag0, BAR_FLAGS, 0, 11, T_UPGRADE, 8},
        {"dye over an own item", T_PLAIN, BAG_FLAGS, 0, 12, T_DYE, 7},
        {"dye over a dye", T_DYE, BAG_FLAGS, 0, 12, T_DYE, 0},
        {"dye over the hero's item", T_HERO_ITEM, 0, 0x4, 12, T_DYE, 0},
        {"kit over an item", T_PLAIN, BAG_FLAGS, 0, 13, T_KIT, 13},
        {"kit over an empty slot", 0, BAG_FLAGS, 0, 13, T_KIT, 0},
        {"kit over itself", T_KIT, BAG_FLAGS, 0, 13, T_KIT, 0},
        {"salvage: materials of a formula", T_FORMULA, BAG_FLAGS, 0, 14, T_SALVAGE, 12},
        {"salvage: parts of a formula item", T_FORMULA_PARTS, BAG_FLAGS, 0, 14, T_SALVAGE, 11},
        {"salvage: parts without formula", T_PARTS, BAG_FLAGS, 0, 14, T_SALVAGE, 11},
        {"salvage: nothing to take", T_BARE, BAG_FLAGS, 0, 14, T_SALVAGE, 0},
        {"salvage: kept item", T_KEEP, BAG_FLAGS, 0, 14, T_SALVAGE, 0},
        {"salvage: a PvP item", T_PVP, BAG_FLAGS, 0, 14, T_SALVAGE, 0},
        {"salvage: a kit", T_KIT_ITEM, BAG_FLAGS, 0, 14, T_SALVAGE, 0},
        {"salvage: a component", T_UPGRADE, BAG_FLAGS, 0, 14, T_SALVAGE, 0},
        {"salvage: a placed bag", bag0, BAR_FLAGS, 0, 14, T_SALVAGE, 8},
        {"expert kit: materials always", T_FORMULA_PARTS, BAG_FLAGS, 0, 14, T_EXPERT, 12},
        {"expert kit over parts", T_PARTS, BAG_FLAGS, 0, 14, T_EXPERT, 12},
        {"perfect kit: no materials", T_FORMULA, BAG_FLAGS, 0, 14, T_PERFECT, 0},
        {"perfect kit over parts", T_FORMULA_PARTS, BAG_FLAGS, 0, 14, T_PERFECT, 11},
        {"kind 15 takes nothing", T_PLAIN, BAG_FLAGS, 0, 15, T_SWORD, 0},
    };
    for (const auto& c : cases) {
        const uint32_t slot = Slot(50, {100, 100}, c.slotItem, c.flags, c.equipMask);
        Paint();
        uint32_t state = 99;
        const auto failure = vhtest::CatchAssertion([&] { state = StateOver(slot, c.kind, c.dragged); });
        EXPECT_FALSE(failure) << c.name << ": " << failure->expression;
        EXPECT_EQ(state, c.state) << c.name;
        FrameDestroy(slot);
    }
    EXPECT_EQ(Sent(), Words{});
}

TEST_F(InvSlotTest, AShortMoveIsAClickAndALockedSlotNeverDrags) {
    const uint32_t slot = Slot(50, {100, 100}, T_PLAIN, 0xA05);
    const uint32_t locked = Slot(51, {200, 100}, T_WORN, INV_SLOT_FLAG_LOCKED);
    Paint();
    const FramePoint at = Centre(slot);
    // Squared distance 8: still a click.
    Press(at);
    MoveTo({at.x + 2, at.y + 2}, 1);
    Release({at.x + 2, at.y + 2});
    EXPECT_EQ(Notes(), std::vector<std::string>{"50:7"});
    // Squared distance 9: a drag, which ends at the release.
    Press(at);
    MoveTo({at.x + 3, at.y}, 1);
    Release({at.x + 3, at.y});
    EXPECT_EQ(Notes(), std::vector<std::string>{"50:12"});
    // The locked slot shows its item but a long move starts no drag: the
    // release over it is a click.
    const FramePoint lockedAt = Centre(locked);
    Press(lockedAt);
    MoveTo({lockedAt.x + 10, lockedAt.y}, 1);
    Release({lockedAt.x + 10, lockedAt.y});
    EXPECT_EQ(Notes(), std::vector<std::string>{"51:7"});
}

TEST_F(InvSlotTest, DropsBecomeMovesEquipsAndRequests) {
    const uint32_t from = Slot(50, {100, 100}, T_PLAIN, 0xA05);
    const uint32_t single = Slot(51, {150, 100}, T_SWORD, 0xA05);
    const uint32_t empty = Slot(52, {200, 100}, 0, 0xA05);
    const uint32_t hand = Slot(53, {250, 100}, 0, 0, 0x1);
    Paint();
    // A stack of 5 with the split modifier, then without.
    Drag(Centre(from), Centre(empty), EVENT_MOD_SHIFT);
    Drag(Centre(from), Centre(empty));
    // A single item never splits.
    Drag(Centre(single), Centre(empty), EVENT_MOD_SHIFT);
    // The sword into the hand slot: an equip.
    Drag(Centre(single), Centre(hand));
    // The target hears the drop before the source hears the end.
    EXPECT_EQ(Notes(), (std::vector<std::string>{"52:10:2:1", "50:12", "52:10:2:0", "50:12", "52:10:1:1", "51:12",
                                                 "53:11:1", "51:12"}));
    EXPECT_EQ(Sent(), Words{});
}

TEST_F(InvSlotTest, ToolDropsSendTheItemClientsRequests) {
    const uint32_t base = Slot(50, {100, 100}, T_BASE, 0xA05);
    const uint32_t plain = Slot(51, {150, 100}, T_PLAIN, 0xA05);
    const uint32_t worn = Slot(52, {200, 100}, T_WORN, 0, 0x4);
    const uint32_t formula = Slot(53, {250, 100}, T_FORMULA, 0xA05);
    const uint32_t tool = Slot(54, {300, 100}, 0, 0xA05);
    const uint32_t open = Slot(55, {350, 100}, T_BASE_OPEN, 0xA05);
    Paint();
    const struct {
        const char* name;
        uint32_t tool, kind, target;
        Words heard, sent;
        std::vector<uint32_t> sounds;
    } cases[] = {
        {"upgrade", T_UPGRADE, 11, base, {{UI_MSG_ITEM_APPLY_UPGRADE, 0, 0, T_BASE, T_UPGRADE}}, {},
         {InvSlotUpgradeSound(2, 0x10000)}},
        {"kind-B upgrade", T_UPGRADE_B, 11, base, {{UI_MSG_ITEM_APPLY_UPGRADE, 0, 1, T_BASE, T_UPGRADE_B}}, {},
         {InvSlotUpgradeSound(2, 0x100000)}},
        {"kind-C upgrade", T_UPGRADE_C, 11, open, {{UI_MSG_ITEM_APPLY_UPGRADE, 0, 2, T_BASE_OPEN, T_UPGRADE_C}}, {},
         {InvSlotUpgradeSound(2, 0x4000000)}},
        {"kind-C upgrade on a closed base", T_UPGRADE_C, 11, base, {}, {}, {}},
        {"dye on an item without equip slot", T_DYE, 12, plain, {}, {{104, T_PLAIN, 1, T_DYE, 0, 0, 0}}, {INV_SOUND_DYE}},
        {"dye on a worn item", T_DYE, 12, worn, {{UI_MSG_ITEM_DYE_REQUEST, T_DYE, T_WORN}}, {}, {}},
        {"kit", T_KIT, 13, plain, {}, {{106, T_KIT, T_PLAIN}}, {INV_SOUND_USE_ON}},
        // Message 117 names the inventory of the target, then the kit.
        {"salvage", T_SALVAGE, 14, formula, {{UI_MSG_SALVAGE_TARGET, T_FORMULA, T_SALVAGE}},
         {{117, invtest::IT_AGENT, T_SALVAGE, T_FORMULA}}, {INV_SOUND_SALVAGE}},
    };
    for (const auto& c : cases) {
        invtest::s_invSounds.clear();
        FrameSendMessage(tool, INV_SLOT_MSG_SET_ITEM, reinterpret_cast<void*>((uintptr_t)c.tool), nullptr);
        InvSlotToolDrag drag = {c.kind, nullptr};
        FrameSendMessage(tool, INV_SLOT_MSG_TOOL_DRAG, &drag, nullptr);
        // A tool drag drops on the next press.
        MoveTo(Centre(c.target));
        Mouse(EVENT_MOUSE_DOWN, 0, Centre(c.target), 1);
        Release(Centre(c.target));
        EXPECT_EQ(Heard(), c.heard) << c.name;
        EXPECT_EQ(Sent(), c.sent) << c.name;
        EXPECT_EQ(invtest::s_invSounds, c.sounds) << c.name;
        FrameSendMessage(tool, INV_SLOT_MSG_SET_ITEM, nullptr, nullptr);
    }
}

TEST_F(InvSlotTest, TheItemTakenAwayEndsItsDrag) {
    const uint32_t from = Slot(50, {100, 100}, T_PLAIN, 0xA05);
    const uint32_t to = Slot(51, {200, 100}, 0, 0xA05);
    Paint();
    Press(Centre(from));
    MoveTo({Centre(from).x + 5, Centre(from).y}, 1);
    MoveTo(Centre(to), 1);
    // The server takes the item away: the drag ends at once.
    ASSERT_TRUE(ItemCliInventoryRemoveItem(invtest::IT_AGENT, T_PLAIN));
    EXPECT_EQ(Notes(), std::vector<std::string>{"50:12"});
    Release(Centre(to));
    EXPECT_EQ(Notes(), std::vector<std::string>{});
    // An item id of another slot changes nothing.
    const uint32_t other[4] = {invtest::IT_AGENT, T_SWORD, 0, 0};
    FrameBroadcastMessage(ITEM_UI_ITEM_REMOVED, const_cast<uint32_t*>(other), nullptr);
    EXPECT_EQ(Notes(), std::vector<std::string>{});
}

TEST_F(InvSlotTest, ADragRestingHalfASecondTellsTheOwner) {
    const uint32_t from = Slot(50, {100, 100}, T_PLAIN, 0xA05);
    const uint32_t bar = Slot(51, {200, 100}, invtest::IT_BAG_ITEM, 7);
    const uint32_t pack = Slot(52, {300, 100}, invtest::IT_BAG_ITEM + 4, 7);
    Paint();
    Press(Centre(from));
    MoveTo({Centre(from).x + 5, Centre(from).y}, 1);
    MoveTo(Centre(bar), 1);
    IFrameRunTimers(0.4f);
    EXPECT_EQ(Notes(), std::vector<std::string>{});
    IFrameRunTimers(0.2f);
    EXPECT_EQ(Notes(), std::vector<std::string>{"51:9:" + std::to_string(invtest::IT_BAG_ITEM)});
    // Leaving stops the timer; the pack does not open for an item it refuses.
    MoveTo(Centre(pack), 1);
    IFrameRunTimers(1.0f);
    EXPECT_EQ(Notes(), std::vector<std::string>{});
    FrameDragCancel();
    Release(Centre(pack));
    Notes();
}

}  // namespace
