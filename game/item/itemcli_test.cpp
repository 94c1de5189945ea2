// Items and bags: basic data and detail, code words, the bag table, the item
// agents, and the server values that are refused.
#include <functional>

#include "base/rtl/log.h"
#include "engine/agent/agent_int.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "game/item/itemtest.h"
#include "testsupport/logcapture.h"

using namespace ItemClient;
using itemtest::ItemTest;

namespace {

// Packs one code word: the modifier id from bit 20 up, the value in the low 18 bits, bits 18 and
// 19 clear. Nothing is masked, so a value of 18 bits or fewer must be passed or it runs into the
// id. Word(592, 7 << 8) gives 0x25000700.
uint32_t Word(uint32_t modifierId, uint32_t value18) {
    return (modifierId << 20) | value18;
}

class ItemCliTest : public ItemTest {};

// A basic message for a known item keeps its place in a bag, forgets the
// detail and the code words and announces the change; a new item is not
// announced.
TEST_F(ItemCliTest, BasicOfAKnownItemKeepsItsPlaceAndForgetsItsDetail) {
    ASSERT_TRUE(ItemCliInventoryCreate(7, false));
    // The bag takes slot 0, id 100 and 10 places. It has to exist before the inventory can take
    // it, and the inventory must hold it before the item can be placed in it.
    MakeBag(ITEM_BAG_KIND_BASIC, 0, 100, 10);
    ASSERT_TRUE(ItemCliInventoryAddBag(7, 100));
    bool existed = true;
    ASSERT_TRUE(ItemCliItemSetBasic(5, 2000, 2, 3, 0xE038, 0, 0, 0, 50, &existed));
    EXPECT_FALSE(existed);
    // ItemCliItemGetModifier reads the part of the value above its low 8 bits, so this word would
    // read as 7. Getting the default 41 further down therefore proves that the word is gone.
    const uint32_t code[] = {Word(592, 7 << 8)};
    ASSERT_TRUE(ItemCliItemSetDetail(5, 77, 3, L"Axe", 1, code));
    ASSERT_TRUE(ItemCliItemSetPrice(5, 40));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 5, 100, 4));
    // Drops the messages of the setup, so that the next TakeUi sees only what the second basic
    // message announces.
    TakeUi();

    ASSERT_TRUE(ItemCliItemSetBasic(5, 2001, 2, 3, 0xE038, 0, 0, 0, 51, &existed));
    EXPECT_TRUE(existed);
    const CItem* item = ItemCliItemFind(5);
    EXPECT_EQ(ItemCliGetBagSlot(5), 0u);
    EXPECT_EQ(item->m_slot, 4u);
    EXPECT_TRUE(item->IsInInventory());
    EXPECT_FALSE(item->IsDetailHigh());
    EXPECT_TRUE(item->m_code.empty());
    EXPECT_TRUE(item->m_baseName.empty());
    EXPECT_TRUE(item->m_name.empty());
    // The price came by its own call, not with the detail, so it outlives the second basic
    // message, while the quantity falls from 3 back to 1.
    EXPECT_EQ(item->m_price, 40u);
    EXPECT_EQ(item->m_quantity, 1u);
    EXPECT_EQ(ItemCliItemGetModifier(item, 592, 41), 41u);
    EXPECT_EQ(ItemCliGetData(5)->fileId, 2001u);
    EXPECT_EQ(ItemCliGetData(5)->value, 51u);
    // A message reads as its code followed by its payload words, here the item id 5. Exactly one
    // is expected.
    EXPECT_EQ(TakeUi(), (std::vector<std::string>{"104 5"}));

    ASSERT_TRUE(ItemCliItemSetBasic(6, 2002, 2, 0, 0, 0, 0, 0, 0, &existed));
    EXPECT_FALSE(existed);
    EXPECT_TRUE(TakeUi().empty());
}

TEST_F(ItemCliTest, DetailStoresCodeWordsAndNames) {
    MakeItem(9);
    // The last word is one above the terminator and must be accepted as ordinary code: only a list
    // that ends in the terminator itself is refused. The client appends its own terminator, so
    // three words are stored as four.
    const uint32_t code[] = {Word(590, 3), Word(592, (12 << 8) | 5), ITEM_CODE_TERMINATOR + 1};
    const wchar_t* sword = L"\x1100";  // text 0x1000
    ASSERT_TRUE(ItemCliItemSetDetail(9, 123, 20, sword, 3, code));
    const CItem* item = ItemCliItemFind(9);
    EXPECT_TRUE(item->IsDetailHigh());
    EXPECT_EQ(item->m_code.size(), 4u);
    EXPECT_EQ(item->m_code.back(), ITEM_CODE_TERMINATOR);
    EXPECT_EQ(item->m_value, 123u);
    EXPECT_EQ(item->m_quantity, 20u);
    // Names in the name colour; the name for 20 is text 2357 {1: 20, 10: base}.
    const wchar_t* forCount = TextEncode(2357, {{TEXT_PARAM_NUM1, 20u}, {10u, sword}});
    // The name is encoded in two layers: text 2357 joins the quantity and the base name, and text
    // 2365 wraps that result. The single name skips the inner layer and wraps the base name
    // directly.
    EXPECT_EQ(item->m_name, std::wstring(TextEncode(2365, {{10u, forCount}})));
    EXPECT_EQ(item->m_nameSingle, std::wstring(TextEncode(2365, {{10u, sword}})));
    // Comes after the last use of forCount, which points at encoded text. The expectations above
    // compare std::wstring copies.
    TextReleaseBuffers();
    EXPECT_EQ(ItemCliItemGetModifierValue(item, 590, 14), 3u);
    // The two getters read the same word differently. The stored value is (12 << 8) | 5 = 3077:
    // this one drops the low 8 bits and gives 12, the other returns all of 3077.
    EXPECT_EQ(ItemCliItemGetModifier(item, 592, 41), 12u);
    EXPECT_EQ(ItemCliItemGetModifierValue(item, 592, 41), (12u << 8) | 5);
}

// An item whose code has no word of a modifier gives the caller's default.
TEST_F(ItemCliTest, MissingModifiersGiveTheCallersDefaults) {
    MakeItem(3);
    const uint32_t code[] = {Word(600, 1), Word(603, 2)};
    ASSERT_TRUE(ItemCliItemSetDetail(3, 0, 1, L"x", 2, code));
    const CItem* item = ItemCliItemFind(3);
    // Each default is a different number that no word of the item holds, so a result equal to it
    // can only be the caller's own value handed back.
    struct Case {
        uint32_t modifier;
        bool value18;
        uint32_t def;
    } cases[] = {{ITEM_MOD_COMPONENT_COUNT, true, 14}, {ITEM_MOD_ELEMENT, false, 41},
                 {ITEM_MOD_BOOK, true, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modifier);
        const uint32_t got = c.value18 ? ItemCliItemGetModifierValue(item, c.modifier, c.def)
                                       : ItemCliItemGetModifier(item, c.modifier, c.def);
        EXPECT_EQ(got, c.def);
    }
    // The counterpart of the loop: a modifier that is present wins over the default 46, even
    // though it is not the first word of the code.
    EXPECT_EQ(ItemCliItemGetModifierValue(item, 603, 46), 2u);
}

TEST_F(ItemCliTest, FormulaFieldZeroMeansNoFormula) {
    bool existed;
    // The formula field is sent one higher than the formula it means, which leaves 0 free for
    // none: 6 is stored as 5.
    ASSERT_TRUE(ItemCliItemSetBasic(4, 1, 0, 0, 0, 6, 9, 0, 0, &existed));
    EXPECT_EQ(ItemCliItemFind(4)->m_formula, 5u);
    EXPECT_EQ(ItemCliItemFind(4)->m_formulaExtra, 9u);
    // With the field at 0 the extra value is ignored: 9 is sent again but 0 is stored, and the
    // formula 5 of the earlier message is replaced by 1498.
    ASSERT_TRUE(ItemCliItemSetBasic(4, 1, 0, 0, 0, 0, 9, 0, 0, &existed));
    EXPECT_EQ(ItemCliItemFind(4)->m_formula, 1498u);
    EXPECT_EQ(ItemCliItemFind(4)->m_formulaExtra, 0u);
    EXPECT_EQ(ItemCliItemFind(4)->m_profession, 11u);
}

TEST_F(ItemCliTest, BagIndicesAreReusedLastFreedFirst) {
    CBag* bags[3];
    for (CBag*& bag : bags)
        bag = ItemCliBagCreate();
    // Finds a bag's index by its pointer. A bag that is not in the table gives the table's size,
    // which is one past the last valid index.
    auto indexOf = [](const CBag* bag) {
        const auto& table = Context()->bagArray;
        return (size_t)(std::find(table.begin(), table.end(), bag) - table.begin());
    };
    ASSERT_EQ(indexOf(bags[2]), 2u);
    EXPECT_EQ(bags[0]->m_kind, ITEM_BAG_KIND_UNSET);
    // Freeing 0 and then 2 leaves the free list as {0, 2}. Indices are taken from its end, so the
    // next bags get 2 and 0, and once the list is empty the table grows to index 3.
    ItemCliBagFree(bags[0]);
    ItemCliBagFree(bags[2]);
    EXPECT_EQ(indexOf(ItemCliBagCreate()), 2u);
    EXPECT_EQ(indexOf(ItemCliBagCreate()), 0u);
    EXPECT_EQ(indexOf(ItemCliBagCreate()), 3u);
}

TEST_F(ItemCliTest, BagInitAndFind) {
    // The item must be known first, because a bag that names an unknown item is refused.
    // Afterwards the bag and the item point at each other.
    MakeItem(8, ITEM_TYPE_BAG);
    CBag* bag = MakeBag(ITEM_BAG_KIND_BASIC, 2, 300, 12, 8);
    EXPECT_EQ(ItemCliBagFind(300), bag);
    EXPECT_EQ(ItemCliBagFind(301), nullptr);
    EXPECT_EQ(bag->Capacity(), 12u);
    EXPECT_EQ(bag->m_bagItem, ItemCliItemFind(8));
    EXPECT_EQ(ItemCliItemFind(8)->GetBag(), bag);
}

// Server values that break a rule are dropped with a log line and change
// nothing.
TEST_F(ItemCliTest, ServerValuesThatBreakARuleAreDropped) {
    // Item 1 is the only item, so the table indexed by item id has size 2 (ids 0 and 1). Each case
    // below must leave it at that size.
    MakeItem(1);
    CBag* bag = ItemCliBagCreate();
    // Refused because the client adds the terminator itself.
    const uint32_t endsInTerminator[] = {Word(1, 1), ITEM_CODE_TERMINATOR};
    std::vector<uint32_t> tooMany(ITEM_CODE_MAX + 1, Word(1, 1));
    bool existed;
    // The lambdas capture the locals by reference and run only inside the loop, while those locals
    // are alive. In the first case the id 0x80000000 counts as 0: the top bit is not part of the
    // file id.
    struct Case {
        const char* what;
        std::function<bool()> call;
    } cases[] = {
        {"file id 0", [&] { return ItemCliItemSetBasic(2, 0x80000000, 0, 0, 0, 0, 0, 0, 0, &existed); }},
        {"id above the ceiling",
         [&] { return ItemCliItemSetBasic(ITEM_ID_MAX + 1, 5, 0, 0, 0, 0, 0, 0, 0, &existed); }},
        {"id 0xFFFFFFFF", [&] { return ItemCliItemSetBasic(0xFFFFFFFF, 5, 0, 0, 0, 0, 0, 0, 0, &existed); }},
        {"type 46", [&] { return ItemCliItemSetBasic(2, 5, 46, 0, 0, 0, 0, 0, 0, &existed); }},
        {"detail of an unknown item", [&] { return ItemCliItemSetDetail(2, 0, 1, L"", 0, nullptr); }},
        {"code ends in the terminator",
         [&] { return ItemCliItemSetDetail(1, 0, 1, L"", 2, endsInTerminator); }},
        {"65 code words",
         [&] { return ItemCliItemSetDetail(1, 0, 1, L"", (uint32_t)tooMany.size(), tooMany.data()); }},
        {"destroy of an unknown item", [&] { return ItemCliItemDestroy(2); }},
        {"price of an unknown item", [&] { return ItemCliItemSetPrice(2, 1); }},
        {"bag kind 0", [&] { return ItemCliBagInit(bag, 0, 0, 1, 1, 0); }},
        {"bag kind 6", [&] { return ItemCliBagInit(bag, 6, 0, 1, 1, 0); }},
        {"bag capacity 257", [&] { return ItemCliBagInit(bag, 1, 0, 1, 257, 0); }},
        {"unknown bag item", [&] { return ItemCliBagInit(bag, 1, 0, 1, 1, 99); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the line count starts at zero and belongs to that call
        // alone.
        vhtest::LogCapture log;
        EXPECT_FALSE(c.call());
        const auto lines = log.Lines();
        // An ASSERT, because the next check reads lines[0] and needs it to exist.
        ASSERT_EQ(lines.size(), 1u);
        // A drop is a diagnostic line (severity 2), not a warning.
        EXPECT_EQ(lines[0].first, LOG_DIAGNOSTIC);
        // An id that is too large must be refused before the table grows to hold it. With
        // 0xFFFFFFFF a late check would show here as a huge table.
        EXPECT_EQ(Context()->itemArray.size(), 2u);
        EXPECT_EQ(ItemCliItemFind(2), nullptr);
        EXPECT_FALSE(ItemCliItemFind(1)->IsDetailHigh());
        EXPECT_EQ(bag->m_kind, ITEM_BAG_KIND_UNSET);
    }
    EXPECT_TRUE(TakeUi().empty());
}

TEST_F(ItemCliTest, ItemTypeTable) {
    struct Case {
        // The mask is 1 << slot, so slot 7 gives 0x80. Slot 9 stands for no equipment slot and has
        // mask 0. Types 46 and 255 lie past the last type, 45, and get the same answers as type 3
        // instead of reading beyond the table.
        uint32_t type, slot, mask, text;
    } cases[] = {{0, 2, 4, 37284}, {1, 0, 1, 100298}, {3, 9, 0, 100298}, {12, 1, 2, 37294},
                 {44, 7, 0x80, 89031}, {45, 8, 0x100, 89032}, {46, 9, 0, 100298},
                 {255, 9, 0, 100298}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ItemTypeGetEquipSlot(c.type), c.slot);
        EXPECT_EQ(ItemTypeGetEquipMask(c.type), c.mask);
        EXPECT_EQ(ItemTypeGetNameText(c.type), c.text);
    }
}

// Item agents: the item learns its agent, the agent view makes and drops the
// view, and a change refreshes it.
TEST_F(ItemCliTest, ItemAgentsFollowTheirAgents) {
    MakeItem(12);
    AgentClassFactoryFunc factory = IAgentGetContext()->def[ITEM_AGENT_DEF].classFactoryFunc;
    ASSERT_NE(factory, nullptr);
    AgentNotifyFunc notify = nullptr;
    void* object = nullptr;
    float radius[3] = {};
    uint32_t mask[3] = {};
    // Called as the agent simulation would, with agent id 40 and item id 12. It hands back the
    // notify function and the record that must accompany each later notification.
    factory(40, 12, 0, &notify, &object, radius, mask);
    ASSERT_NE(notify, nullptr);
    AgentNotification create = {NOTIFY_CREATE, 40, ITEM_AGENT_DEF, object, 0, 0, nullptr, 0};
    notify(&create);
    EXPECT_EQ(ItemCliItemFind(12)->m_agentId, 40u);
    // The refresh reaches the view through the item's m_agentId, so it has to come between the
    // create and the destroy notification.
    ASSERT_TRUE(ItemCliItemChanged(12));
    AgentNotification destroy = {NOTIFY_DESTROY, 40, ITEM_AGENT_DEF, object, 0, 0, nullptr, 0};
    notify(&destroy);
    EXPECT_EQ(ItemCliItemFind(12)->m_agentId, 0u);
    EXPECT_EQ(AvStandInItemViewCalls(),
              (std::vector<std::string>{"Create 40 12", "Refresh 40", "Release 40"}));
}

// An item agent that the agents never destroyed is freed with the context
// (the agent simulation frees its own records without notifications).
TEST_F(ItemCliTest, ItemAgentsLeftAtTheEndGoWithTheContext) {
    MakeItem(12);
    AgentClassFactoryFunc factory = IAgentGetContext()->def[ITEM_AGENT_DEF].classFactoryFunc;
    ASSERT_NE(factory, nullptr);
    AgentNotifyFunc notify = nullptr;
    void* object = nullptr;
    float radius[3] = {};
    uint32_t mask[3] = {};
    // The factory alone registers the record, before any create notification. No destroy
    // notification follows, so the record is still in itemAgents when the test ends.
    factory(41, 12, 0, &notify, &object, radius, mask);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Context()->itemAgents.size(), 1u);
}

// Without the test hook the UI messages go to the frames registered for
// them: a one-word payload as the parameter itself, longer ones as a
// pointer to their words.
std::vector<std::vector<uint32_t>> s_received;

// Copies the payload while the call runs, so the test does not depend on how long the sender's
// words live. Handled messages still go on to FrameDefProc.
int ListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == ITEM_UI_ITEM_CHANGED)
        s_received.push_back({hdr->msgId, (uint32_t)(uintptr_t)param});
    if (hdr->msgId == ITEM_UI_GOLD) {
        const uint32_t* words = static_cast<const uint32_t*>(param);
        s_received.push_back({hdr->msgId, words[0], words[1]});
    }
    return FrameDefProc(hdr, param, out);
}

TEST_F(ItemCliTest, UiMessagesReachTheFramesThatListen) {
    // Removes the broadcast hook. With it in place the messages would go to the hook instead of
    // the frames.
    ItemCliSetTestHooks(nullptr);
    s_received.clear();
    Frame* root = IFrameCreateRoot();
    const uint32_t listener = FrameCreate(0, 0, 1, ListenerProc, nullptr, nullptr);
    FrameRegisterBroadcast(listener, ITEM_UI_ITEM_CHANGED);
    FrameRegisterBroadcast(listener, ITEM_UI_GOLD);
    // Making a new item announces nothing, so the one change message heard comes from
    // ItemCliItemChanged.
    MakeItem(5);
    ASSERT_TRUE(ItemCliItemChanged(5));
    ASSERT_TRUE(ItemCliInventoryCreate(7, false));
    ASSERT_TRUE(ItemCliInventoryAddGold(7, 250));
    // The frames go before the comparison, which is possible because s_received holds copies and
    // needs no live frame.
    IFrameDestroy(root);
    IFrameRunTimers(0);
    IFrameRecycleIds();
    IFrameResetIds();
    EXPECT_EQ(s_received, (std::vector<std::vector<uint32_t>>{{ITEM_UI_ITEM_CHANGED, 5},
                                                             {ITEM_UI_GOLD, 7, 250}}));
}

TEST_F(ItemCliTest, ResetForgetsEverything) {
    ASSERT_TRUE(ItemCliInventoryCreate(7, false));
    MakeItem(5);
    MakeBag(ITEM_BAG_KIND_BASIC, 0, 100, 4);
    ASSERT_TRUE(ItemCliInventoryAddBag(7, 100));
    // Links the item, the bag and the inventory to one another, so the reset has to take apart
    // records that still refer to each other.
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 5, 100, 0));
    const wchar_t* texts[4] = {L"a", L"b", L"c", L"d"};
    ASSERT_TRUE(ItemCliSetBookPage(1, 1, texts));
    ItemCliReset();
    EXPECT_EQ(ItemCliItemFind(5), nullptr);
    EXPECT_EQ(ItemCliBagFind(100), nullptr);
    EXPECT_FALSE(ItemCliHasPlayerInventory());
    EXPECT_FALSE(ItemCliGetBookPage(1, 1, texts));
    EXPECT_EQ(ItemCliBagCreate(), Context()->bagArray[0]);
}

}  // namespace
