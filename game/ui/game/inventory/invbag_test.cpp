// The bag view on the real item client: using items by double click, the
// agent an equip goes to, the grid and its aggregate rows, repaint against
// rebuild, the dye cursor's colour and server values that name no slot.
#include "game/pref/prapi.h"
#include "game/ui/game/inventory/inv_test.h"

namespace {

using invtest::InvTest;
using invtest::IT_USABLE;
using invtest::ToolWord;
using invtest::Words;
using vhtest::RecordingMsgConn;

// A drop target that records the kind of every drag over it.
std::vector<uint32_t> s_invBagTKinds;
// Accepts drops and records the kind from each drag query, so a test can tell which drag is under
// way without dropping anything.
int InvBagTTargetProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, FRAME_MOUSE_DROP, 0);
        return 0;
    case FRAME_MSG_DRAG_QUERY:
        s_invBagTKinds.push_back(static_cast<const FrameMsgDrag*>(param)->dragType);
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

// Fixture that opens bag views and turns a double click into the kind of drag it started.
class InvBagTest : public InvTest {
protected:
    void SetUp() override {
        InvTest::SetUp();
        // The list is global and outlives a single test, so it is emptied before each one.
        s_invBagTKinds.clear();
    }
    // The child code is 40 plus the bag slot, which is how the owner's notes identify the view
    // later on. The frame takes the size it measures for itself, and the paint comes before any
    // mouse input.
    uint32_t View(uint32_t bagSlot, uint32_t styles = 0, FramePoint at = {20, 300}) {
        const uint32_t view = FrameCreate(m_parent, styles, 40 + bagSlot, InvBagProc,
                                          reinterpret_cast<void*>((uintptr_t)bagSlot), nullptr);
        const FrameSize size = FrameMeasure(view, {0, 0});
        FrameSetRect(view, at, size);
        Paint();
        return view;
    }
    static uint32_t SlotOf(uint32_t view, uint32_t index) { return FrameGetChild(view, index + INV_BAG_CHILD_FIRST_SLOT); }
    // The kind of the drag that a double click on the slot starts (0: none).
    uint32_t DragOfDoubleClick(uint32_t slot, uint32_t target) {
        s_invBagTKinds.clear();
        DoubleClick(Centre(slot));
        MoveTo(Centre(target));
        // Takes the last query, and 0 if the target was never asked because no drag was running.
        const uint32_t kind = s_invBagTKinds.empty() ? 0 : s_invBagTKinds.back();
        // Ends the drag, so that it cannot carry over into the next double click.
        FrameDragCancel();
        return kind;
    }
};

// Runs one table through the whole path from double click to InvBagUseItem and checks the drag
// kind, the messages sent and the sounds together. A branch that does too much fails just like one
// that does too little.
TEST_F(InvBagTest, UsingAnItemGoesByItsTypeAndToolKind) {
    const struct {
        const char* name;
        uint32_t type;
        std::vector<uint32_t> code;
        uint32_t dragKind;
        Words sent;
        std::vector<uint32_t> sounds;
    } cases[] = {
        {"component", 8, {}, INV_DRAG_UPGRADE, {}, {}},
        {"usable type 9", 9, {}, 0, {{124, 1}}, {}},
        {"book", 43, {}, 0, {{124, 1}}, {}},
        {"dye", 10, {}, INV_DRAG_DYE, {}, {INV_SOUND_DYE_DRAG}},
        {"type 21", 21, {}, INV_DRAG_TYPE_21, {}, {}},
        {"identification kit", 29, {ToolWord(1)}, INV_DRAG_KIT, {}, {INV_SOUND_KIT}},
        {"salvage kit", 29, {ToolWord(2)}, INV_DRAG_SALVAGE, {}, {INV_SOUND_KIT}},
        {"expert salvage kit", 29, {ToolWord(3)}, INV_DRAG_SALVAGE, {}, {INV_SOUND_KIT}},
        {"perfect salvage kit", 29, {ToolWord(6)}, INV_DRAG_SALVAGE, {}, {INV_SOUND_KIT}},
        {"kit used at once", 29, {ToolWord(7)}, 0, {{124, 1}}, {}},
        {"other kit", 29, {ToolWord(4)}, INV_DRAG_KIT, {}, {INV_SOUND_KIT}},
        // A kit without tool kind from the server does nothing.
        {"kit without tool kind", 29, {}, 0, {}, {}},
        {"other type", 11, {}, 0, {}, {}},
    };
    const uint32_t target = FrameCreate(m_parent, 0, 60, InvBagTTargetProc, nullptr, nullptr);
    // Lies well to the right of the view, which starts at x = 20 and is 211 wide, so only the move
    // made by DragOfDoubleClick reaches it.
    FrameSetRect(target, {700, 100}, {50, 50});
    for (const auto& c : cases) {
        // IT_USABLE sends the double click to InvBagUseItem; without it the item would be tried
        // for equipping instead. The item id is 1 in each case, so the item is destroyed at the
        // end of the loop body.
        Item(1, c.type, IT_USABLE, 1, c.code);
        Place(1, 0, 0);
        const uint32_t view = View(0);
        // Cleared after the item and the view are set up, so that what is recorded comes from the
        // double click.
        invtest::s_invSounds.clear();
        RecordingMsgConn::Clear();
        // Starts at a value other than 0, so an assertion before the assignment cannot pass for a
        // case that expects no drag.
        uint32_t kind = 99;
        const auto failure = vhtest::CatchAssertion([&] { kind = DragOfDoubleClick(SlotOf(view, 0), target); });
        EXPECT_FALSE(failure) << c.name << ": " << failure->expression;
        EXPECT_EQ(kind, c.dragKind) << c.name;
        EXPECT_EQ(Sent(), c.sent) << c.name;
        EXPECT_EQ(invtest::s_invSounds, c.sounds) << c.name;
        FrameDestroy(view);
        ASSERT_TRUE(ItemCliItemDestroy(1));
    }
}

// Follows InvBagDoubleClick through its two equip branches. Neither item has IT_USABLE, so neither
// is caught by the use branch.
TEST_F(InvBagTest, ADoubleClickEquipsOnTheAgentThePanelShows) {
    Item(1, 5);
    Item(2, ITEM_TYPE_BAG);
    Place(1, 0, 0);
    Place(2, 0, 1);
    const uint32_t view = View(0);
    // No panel: the controlled character.
    const auto first = vhtest::CatchAssertion([&] { DoubleClick(Centre(SlotOf(view, 0))); });
    ASSERT_FALSE(first) << first->expression << " " << first->path << ":" << first->line;
    // With no panel to answer the broadcast, the agent stays the controlled one.
    EXPECT_EQ(Heard(), (Words{{UI_MSG_ITEM_EQUIP_REQUEST, 1, invtest::IT_AGENT}}));
    // The panel shows the hero: the hero.
    uint32_t panel = 0;
    const auto failure = vhtest::CatchAssertion([&] { panel = FrameCreate(m_parent, 0, 61, InvEquipmentProc, nullptr, nullptr); });
    ASSERT_FALSE(failure) << failure->expression << " " << failure->path << ":" << failure->line;
    // From here on the panel answers the question in InvBagEquip with the hero, and the same
    // double click names another agent.
    FrameSendMessage(panel, INV_EQUIP_MSG_SET_AGENT, reinterpret_cast<void*>((uintptr_t)invtest::IT_HERO), nullptr);
    DoubleClick(Centre(SlotOf(view, 0)));
    EXPECT_EQ(Heard(), (Words{{UI_MSG_ITEM_EQUIP_REQUEST, 1, invtest::IT_HERO}}));
    // A bag item goes into the first free bag slot.
    DoubleClick(Centre(SlotOf(view, 1)));
    EXPECT_EQ(Sent(), (Words{{105, 2, 0}}));
    // Equipping a bag goes to the item client directly and broadcasts no equip request.
    EXPECT_EQ(Heard(), Words{});
}

TEST_F(InvBagTest, DropsInTheBagAreMoveRequests) {
    // Quantities 1 and 3 lie on either side of the limit of two for splitting.
    Item(1, 11, 0, 1);
    Item(2, 11, 0, 3);
    Place(1, 0, 0);
    Place(2, 0, 1);
    const uint32_t view = View(0);
    // The split key splits only a stack of two or more.
    Drag(Centre(SlotOf(view, 0)), Centre(SlotOf(view, 4)), EVENT_MOD_SHIFT);
    Drag(Centre(SlotOf(view, 1)), Centre(SlotOf(view, 5)), EVENT_MOD_SHIFT);
    // Item 2 can be dragged from slot 1 again, because the earlier drop was only a request and
    // moved nothing.
    Drag(Centre(SlotOf(view, 1)), Centre(SlotOf(view, 6)));
    EXPECT_EQ(Heard(), (Words{{UI_MSG_INV_MOVE_ITEM, 1, 0, 4, 0},
                              {UI_MSG_INV_MOVE_ITEM, 2, 0, 5, 1},
                              {UI_MSG_INV_MOVE_ITEM, 2, 0, 6, 0}}));
    // Program message 70: into the bag at any slot.
    InvSlotMove move = {2, 1};
    FrameSendMessage(view, INV_BAG_MSG_MOVE_HERE, &move, nullptr);
    // 255 stands for any slot, and the split is kept because the stack holds 3.
    EXPECT_EQ(Heard(), (Words{{UI_MSG_INV_MOVE_ITEM, 2, 0, 255, 1}}));
    // The view broadcasts its requests and sends nothing to the server itself.
    EXPECT_EQ(Sent(), Words{});
}

TEST_F(InvBagTest, TheGridAndItsAggregateRows) {
    // Worked example: 12 slots in a width of 400 get 400 / 41 = 9 columns, so the width is 9 * 41
    // + 6 = 375, and two rows give 2 * 50 + 6 = 106. The aggregate cases leave out the 6 in the
    // height.
    const struct {
        uint32_t slots;
        float width;
        bool fit, aggregate;
        uint32_t before;
        uint32_t columns, offset;
        float w, h;
    } cases[] = {
        {12, 0, false, false, 0, 5, 0, 211, 156},
        {20, 0, false, false, 0, 5, 0, 211, 206},
        {12, 0, false, true, 20, 5, 0, 211, 150},
        {12, 0, false, true, 12, 5, 2, 211, 100},
        {3, 0, false, true, 12, 5, 2, 211, 1},
        {12, 400, true, false, 0, 9, 0, 375, 106},
        {12, 100, true, false, 0, 5, 0, 211, 156},
    };
    for (const auto& c : cases) {
        const InvBagGrid grid = InvBagMeasureGrid(c.slots, c.width, c.fit, c.aggregate, c.before);
        EXPECT_EQ(grid.columns, c.columns) << c.slots << " after " << c.before;
        EXPECT_EQ(grid.offset, c.offset) << c.slots << " after " << c.before;
        EXPECT_FLOAT_EQ(grid.width, c.w) << c.slots << " after " << c.before;
        EXPECT_FLOAT_EQ(grid.height, c.h) << c.slots << " after " << c.before;
    }
    // In the window: the 12-slot bag measures three rows; in aggregate mode
    // bag slot 1 (after 20 slots) starts at column 0, bag slot 2 (after 32)
    // at column 2.
    Bag(2, 12);
    // The view is measured with no width on offer, which is enough because the style does not ask
    // to fit the width: 3 * 50 + 6.
    EXPECT_EQ(FrameMeasure(View(1), {0, 0}).height, 156.0f);
    FramePoint first = {};
    FrameGetPlacement(SlotOf(View(1, INV_BAG_STYLE_AGGREGATE, {300, 300}), 0), &first, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(first.x, 4.0f);
    FrameGetPlacement(SlotOf(View(2, INV_BAG_STYLE_AGGREGATE, {600, 300}), 0), &first, nullptr, nullptr, nullptr);
    // 32 % 5 = 2, so the first slot stands two pitches in, at 4 + 82 = 86.
    EXPECT_FLOAT_EQ(first.x, 4.0f + 2 * 41.0f);
}

TEST_F(InvBagTest, Preference88RepaintsAndAResizeRebuilds) {
    Item(1, 11);
    Place(1, 1, 3);
    const uint32_t view = View(1);
    const uint32_t slot = SlotOf(view, 3);
    // The slot starts with nothing to repaint, so the change seen below comes from the preference.
    EXPECT_EQ(FrameFromId(slot)->content.invalidLayers, 0);
    // Flips the flag from whatever it was, so that the value really changes.
    PrefSetFlag(88, PrefGetFlag(88) ? 0 : 1);
    // The same frame id shows that the slots were kept and merely invalidated, not built again.
    EXPECT_EQ(SlotOf(view, 3), slot);
    EXPECT_NE(FrameFromId(slot)->content.invalidLayers, 0);
    EXPECT_EQ(Notes(), std::vector<std::string>{});
    // The server resizes the bag: new slots, and the owner hears of it.
    ASSERT_TRUE(ItemCliBagResizeIn(invtest::IT_AGENT, invtest::IT_BAG_ID + 1, 15));
    // 41 is the view's child code, 40 + bag slot 1. One note is expected, since a rebuild tells
    // the parent once.
    EXPECT_EQ(Notes(), std::vector<std::string>{"41:7"});
    EXPECT_TRUE(SlotOf(view, 14));
    // Fifteen slots have the indices 0 to 14, so 15 is the first without a frame.
    EXPECT_FALSE(SlotOf(view, 15));
    // The old slot was destroyed with the other children, or is at least marked for it.
    EXPECT_FALSE(FrameIsValid(slot) && !FrameIsDestroying(slot));
}

// Two dyes that differ in the dye word, 3 and 0, show both ways through InvBagDyeOverlay: the
// tinted overlay and the plain one.
TEST_F(InvBagTest, ADyeCursorTakesTheDyesColour) {
    constexpr uint32_t DYE_COLORS = 0x20000000;
    const uint32_t target = FrameCreate(m_parent, 0, 60, InvBagTTargetProc, nullptr, nullptr);
    FrameSetRect(target, {700, 100}, {50, 50});
    Item(1, 10, IT_USABLE | DYE_COLORS, 1, {}, 0, 3);
    Item(2, 10, IT_USABLE | DYE_COLORS, 1, {}, 0, 0);
    Place(1, 0, 0);
    Place(2, 0, 1);
    const uint32_t view = View(0);
    EXPECT_EQ(DragOfDoubleClick(SlotOf(view, 0), target), (uint32_t)INV_DRAG_DYE);
    ColorShift expected = {};
    // The expected shift is computed with the same function as in the view, so the test checks
    // that the dye's own values reach it and not the colour formula.
    ConstItemColorUnpack(3, DYE_COLORS, 0, &expected);
    // Exactly one overlay was tinted by the one drag.
    ASSERT_EQ(invtest::s_invAdjusted.size(), 1u);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(invtest::s_invAdjusted[0].c[i], expected.c[i]) << i;
    // The identity colour keeps the plain art.
    invtest::s_invAdjusted.clear();
    EXPECT_EQ(DragOfDoubleClick(SlotOf(view, 1), target), (uint32_t)INV_DRAG_DYE);
    EXPECT_TRUE(invtest::s_invAdjusted.empty());
}

// Bag slot 1 has 12 slots, so the valid indices are 0 to 11. The records are broadcast by hand,
// and item 1 is never placed on the item client, so the view has just the record to go by.
TEST_F(InvBagTest, ServerValuesPastTheBagAreIgnored) {
    Item(1, 11);
    const uint32_t view = View(1);
    // Inventory, item, bag slot and slot index; all of them fit the view except index 12, the
    // first one past the end.
    const uint32_t placed[4] = {invtest::IT_AGENT, 1, 1, 12};
    const auto failure = vhtest::CatchAssertion([&] {
        FrameBroadcastMessage(ITEM_UI_ITEM_PLACED, const_cast<uint32_t*>(placed), nullptr);
        FrameBroadcastMessage(ITEM_UI_ITEM_REMOVED, const_cast<uint32_t*>(placed), nullptr);
    });
    EXPECT_FALSE(failure) << failure->expression;
    // The slot count is unchanged, so neither record made the view grow or rebuild.
    EXPECT_TRUE(SlotOf(view, 11));
    EXPECT_FALSE(SlotOf(view, 12));
    // Within the bag the slot shows the item.
    const uint32_t inside[4] = {invtest::IT_AGENT, 1, 1, 11};
    FrameBroadcastMessage(ITEM_UI_ITEM_PLACED, const_cast<uint32_t*>(inside), nullptr);
    uint32_t shown = 0;
    FrameSendMessage(SlotOf(view, 11), 70, nullptr, &shown);
    EXPECT_EQ(shown, 1u);
}

}  // namespace
