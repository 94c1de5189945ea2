// The player inventory panel and its bag selector on the real item client:
// which rows it lists, where the selection goes when rows come, go and are
// hidden, and which preferences the bag buttons write.
#include "game/ui/game/vendor/vendor_test.h"

namespace {

using namespace vendortest;

::testing::Environment* const s_vendorArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_vendor_archive"));

// What the page heard from the panel: "added 701", "selected 701",
// "selected none", "activated 701".
std::vector<std::string> s_heard;

int VnTestPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->childCode == 3 && notify->notifyId >= FRAME_NOTIFY_EX) {
            const auto value = (uint32_t)(uintptr_t)notify->param;
            switch (notify->notifyId) {
            case VN_INVENTORY_NOTIFY_ADDED:
                s_heard.push_back("added " + std::to_string(value));
                break;
            case VN_INVENTORY_NOTIFY_SELECTED:
                s_heard.push_back(notify->param
                                      ? "selected " + std::to_string(*static_cast<const uint32_t*>(notify->param))
                                      : std::string("selected none"));
                break;
            case VN_INVENTORY_NOTIFY_ACTIVATE:
                s_heard.push_back("activated " + std::to_string(value));
                break;
            default:
                break;
            }
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

// Hides item 799 (the filter's user data) and every item of value 13.
int VnTestFilter(uint32_t itemId, uint32_t userData) {
    const ItemData* data = ItemCliGetData(itemId);
    return itemId == userData || (data && data->value == 13);
}

class VnInventoryTest : public VendorTest {
protected:
    uint32_t Open(uint32_t selectStyles = VN_BAGSELECT_STYLE_EQUIPMENT, VnInventoryFilter filter = nullptr) {
        s_heard.clear();
        m_page = FrameCreate(m_view, 0, 1, VnTestPageProc, nullptr, nullptr);
        const VnPlayerInventoryCreate create = {selectStyles, filter, 799, VnItemProc};
        m_panel = FrameCreate(m_page, 0, 3, VnPlayerInventoryProc, const_cast<VnPlayerInventoryCreate*>(&create),
                              nullptr);
        return m_panel;
    }
    uint32_t Button(uint32_t bag) const {
        return FrameGetChild(FrameGetChild(m_panel, VN_INVENTORY_CHILD_BAGS), bag);
    }
    uint32_t Row(uint32_t bag, uint32_t item) const {
        const uint32_t list = CtlViewGetPage(FrameGetChild(m_panel, VN_INVENTORY_CHILD_LIST));
        const uint32_t section = bag == ITEM_BAG_SLOTS ? 0 : bag + 1;
        return FrameGetChild(FrameGetChild(list, VN_INVENTORY_SUBLIST_EQUIPMENT + section), item);
    }
    std::wstring HeaderOf(uint32_t bag) const {
        const uint32_t list = CtlViewGetPage(FrameGetChild(m_panel, VN_INVENTORY_CHILD_LIST));
        const uint32_t section = bag == ITEM_BAG_SLOTS ? 0 : bag + 1;
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(list, VN_INVENTORY_HEADER_EQUIPMENT + section), &coded);
        return coded.Count() ? coded.Ptr() : L"";
    }
    std::vector<std::string> Heard() {
        std::vector<std::string> heard = std::move(s_heard);
        s_heard.clear();
        return heard;
    }
    uint32_t m_page = 0;
    uint32_t m_panel = 0;
};

TEST_F(VnInventoryTest, ListsEquipmentAndBagsButNoHeldItems) {
    Item(701, 0, 10);
    Item(702, 5, 10);
    Item(703, ITEM_TYPE_HELD, 10);
    Place(701, 2, 0);
    Place(702, ITEM_BAG_SLOTS, 3);
    Place(703, 2, 1);
    Open();
    EXPECT_TRUE(Row(ITEM_BAG_SLOTS, 702));
    EXPECT_TRUE(Row(2, 701));
    EXPECT_FALSE(Row(2, 703));
    EXPECT_EQ(Query(m_panel, VN_INVENTORY_MSG_GET_ROW, 701), Row(2, 701));
    EXPECT_EQ(Query(m_panel, VN_INVENTORY_MSG_IS_SHOWN, 701), 1u);
    // Equipped items are not found by bag.
    EXPECT_EQ(Query(m_panel, VN_INVENTORY_MSG_GET_ROW, 702), 0u);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"selected 702", "added 702", "added 701"}));

    // Items that come later: a held item adds nothing and says nothing.
    Item(704, ITEM_TYPE_HELD, 10);
    Item(705, 0, 10);
    Place(704, 3, 0);
    Place(705, 3, 1);
    EXPECT_FALSE(Row(3, 704));
    EXPECT_TRUE(Row(3, 705));
    EXPECT_EQ(Heard(), std::vector<std::string>{"added 705"});
    // Other inventories' records are not the panel's.
    ASSERT_TRUE(ItemCliInventoryCreate(41, true));
    const uint32_t foreign[4] = {41, 705, 3, 0};
    FrameBroadcastMessage(ITEM_UI_ITEM_REMOVED, const_cast<uint32_t*>(foreign), nullptr);
    EXPECT_TRUE(Row(3, 705));
}

TEST_F(VnInventoryTest, RemovingTheSelectedRowMovesTheSelection) {
    for (uint32_t item : {711u, 712u, 713u, 714u})
        Item(item, 0, 10);
    Place(711, 0, 0);
    Place(712, 0, 1);
    Place(713, 0, 2);
    Place(714, 2, 0);
    Open();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"selected 711", "added 711", "added 712", "added 713", "added 714"}));
    FrameNotifyParent(Row(0, 712), VN_ITEM_NOTIFY_CLICK, nullptr, nullptr);
    EXPECT_EQ(Heard(), std::vector<std::string>{"selected 712"});
    // The next shown row after it, then the next section's, then the nearest
    // before it, then none.
    const struct {
        uint32_t item;
        std::vector<std::string> heard;
    } removals[] = {
        {712, {"selected 713"}},
        {713, {"selected 714"}},
        {714, {"selected 711"}},
        {711, {"selected none"}},
    };
    for (const auto& r : removals) {
        ASSERT_TRUE(ItemCliInventoryUnplaceItem(VT_AGENT, r.item));
        EXPECT_EQ(Heard(), r.heard) << r.item;
        EXPECT_FALSE(Row(r.item == 714 ? 2 : 0, r.item));
    }
    // A double click on a row asks the page to act on it.
    Item(715, 0, 10);
    Place(715, 1, 0);
    FrameNotifyParent(Row(1, 715), VN_ITEM_NOTIFY_DOUBLE_CLICK, nullptr, nullptr);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"selected 715", "added 715", "activated 715"}));
}

TEST_F(VnInventoryTest, HiddenSectionsHoldNoSelection) {
    for (uint32_t bag = 0; bag < 5; ++bag)
        PrefSetFlag(VendorGetBagPrefFlag(bag), 0);
    Item(721, 0, 10);
    Item(722, 5, 10);
    Place(721, 1, 0);
    Place(722, ITEM_BAG_SLOTS, 1);
    Open(0);
    Item(723, 0, 10);
    Place(723, 1, 1);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"added 722", "added 721", "added 723"}));
    EXPECT_FALSE(FrameIsShown(Row(1, 721)) && FrameIsVisible(Row(1, 721)));

    // Checking bag 1 shows its section, selects its first row and keeps
    // the choice in preference 62.
    Click(Button(1));
    EXPECT_EQ(PrefGetFlag(62), 1u);
    EXPECT_EQ(Heard(), std::vector<std::string>{"selected 721"});
    // Hiding the selected section hands the selection on; with no other
    // section shown it goes.
    Click(Button(1));
    EXPECT_EQ(PrefGetFlag(62), 0u);
    EXPECT_EQ(Heard(), std::vector<std::string>{"selected none"});
    // The equipment's button writes no preference.
    uint32_t before[5];
    for (uint32_t bag = 0; bag < 5; ++bag)
        before[bag] = PrefGetFlag(VendorGetBagPrefFlag(bag));
    Click(Button(ITEM_BAG_SLOTS));
    EXPECT_EQ(Heard(), std::vector<std::string>{"selected 722"});
    Click(Button(ITEM_BAG_SLOTS));
    EXPECT_EQ(Heard(), std::vector<std::string>{"selected none"});
    for (uint32_t bag = 0; bag < 5; ++bag)
        EXPECT_EQ(PrefGetFlag(VendorGetBagPrefFlag(bag)), before[bag]) << bag;
    // Bag 3 unchecked writes preference 64 = 0.
    Click(Button(3));
    EXPECT_EQ(PrefGetFlag(64), 1u);
    Click(Button(3));
    EXPECT_EQ(PrefGetFlag(64), 0u);
}

TEST_F(VnInventoryTest, FilteredRowsHideAndHeadersSayEmpty) {
    Item(731, 0, 13);  // filtered by value
    Item(799, 0, 10);  // filtered by the user data
    Item(732, 0, 10);
    Place(731, 0, 0);
    Place(799, 4, 0);
    Place(732, 2, 0);
    Open(VN_BAGSELECT_STYLE_EQUIPMENT, VnTestFilter);
    EXPECT_FALSE(FrameIsShown(Row(0, 731)));
    EXPECT_FALSE(FrameIsShown(Row(4, 799)));
    EXPECT_TRUE(FrameIsShown(Row(2, 732)));
    EXPECT_EQ(Query(m_panel, VN_INVENTORY_MSG_IS_SHOWN, 731), 0u);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"added 731", "selected 732", "added 732", "added 799"}));
    const CodedString* bag0 = ItemCliGetName(VT_BAG_ITEM, 2, 0);
    EXPECT_EQ(HeaderOf(0), std::wstring(TextEncode(1041, {{TEXT_PARAM_CODED1, bag0}})));
    const CodedString* bag2 = ItemCliGetName(VT_BAG_ITEM + 2, 2, 0);
    EXPECT_EQ(HeaderOf(2), std::wstring(bag2));
    const CodedString* equipment = TextEncodeId(1042);
    EXPECT_EQ(HeaderOf(ITEM_BAG_SLOTS), std::wstring(TextEncode(1041, {{TEXT_PARAM_CODED1, equipment}})));

    // A changed item is filtered again.
    bool existed = false;
    ASSERT_TRUE(ItemCliItemSetBasic(731, 1731, 0, 0, 0, 0, 0, 0, 10, &existed));
    ASSERT_TRUE(ItemCliItemChanged(731));
    EXPECT_TRUE(FrameIsShown(Row(0, 731)));
    EXPECT_EQ(HeaderOf(0), std::wstring(ItemCliGetName(VT_BAG_ITEM, 2, 0)));
}

TEST_F(VnInventoryTest, BagsComeAndGo) {
    Item(741, 0, 10);
    Place(741, 4, 0);
    Open(0);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"selected 741", "added 741"}));
    // The bag leaves its slot: its button is disabled and its section hidden.
    ASSERT_TRUE(ItemCliInventoryRemoveBasicBag(VT_AGENT, VT_BAG_ID + 4));
    EXPECT_FALSE(FrameIsEnabled(Button(4)));
    EXPECT_EQ(Query(FrameGetChild(m_panel, VN_INVENTORY_CHILD_BAGS), VN_BAGSELECT_MSG_IS_SELECTED, 4), 0u);
    EXPECT_EQ(PrefGetFlag(79), 1u) << "a bag leaving writes no preference";
    const std::vector<std::string> heard = Heard();
    EXPECT_TRUE(!heard.empty() && heard.front() == "selected none");
}

}  // namespace
