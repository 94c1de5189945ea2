// The item unlock page with the real item and character clients (messages
// recorded) and the account's prepaid unlocks faked at the account-feature
// seam: the type buttons' requests, the grouping of an unlock list, the
// cost of a choice by the item type it upgrades, one unlock at a time, a
// replaced component keeping its place, and the layout of a short page.
#include <map>

#include "game/agentview/avchar.h"
#include "game/item/itemcli_int.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/game/vendor/vendor_test.h"
#include "game/ui/uiaccountfeaturehelpers.h"
#include "game/ui/uiaccountfeaturehelpers_int.h"

namespace {

using namespace vendortest;

// Prepaid unlocks by feature id, shared by the tests and read live by the hook below. A change
// takes effect at the page's next query, but nothing tells the page about it, so the tests call
// Points afterwards to broadcast.
std::map<uint32_t, uint32_t> s_vniFeatures;
// The lookup uses find, so asking for a feature that no test has set yields 0 and adds no entry.
const UiAccountFeatureTestHooks VNI_FEATURE_HOOKS = {[](uint32_t feature) {
    const auto found = s_vniFeatures.find(feature);
    return found == s_vniFeatures.end() ? 0u : found->second;
}};

enum : uint32_t {
    VNI_OWN = 201,        // target type 0, profession 1, cost 500
    VNI_FOREIGN = 202,    // target type 0, profession 3, cost 500
    VNI_OTHER_TYPE = 203, // target type 27, cost 700
    VNI_UNLISTED = 204,   // target type 7: no unlock kind
    VNI_NOT_COMPONENT = 205,
    VNI_COMMON = 206,     // target type 0, no profession, cost 500
    VNI_UNLOCKED = 207,   // target type 0, profession 1, cost 0
    VNI_OWN_DONE = 208,   // the unlocked version of VNI_OWN
};

// Fixture that drives the page from outside. Components go into the item client before a page
// opens, List plays the server's answer, and the accessors read the result back from the page's
// child frames. Group codes are professions, with 0 also taking other item types.
class VnUnlockItemTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the setup would go on with a half-built world.
        if (HasFatalFailure())
            return;
        s_vniFeatures.clear();
        UiAccountFeatureSetTestHooks(&VNI_FEATURE_HOOKS);
        Points(0);
        Component(VNI_OWN, 0, 1, 500);
        Component(VNI_FOREIGN, 0, 3, 500);
        Component(VNI_OTHER_TYPE, 27, 1, 700);
        Component(VNI_UNLISTED, 7, 1, 900);
        // Target type 0 and profession 1 match VNI_OWN. Just the item type differs, so a rejection
        // can come from nothing else.
        Component(VNI_NOT_COMPONENT, 0, 1, 500, 0);
        Component(VNI_COMMON, 0, ITEM_PROFESSION_NONE, 500);
        Component(VNI_UNLOCKED, 0, 1, 0);
        Component(VNI_OWN_DONE, 0, 1, 0);
    }
    // The hook pointer is global and would outlive this test, so it is taken out before the base
    // tears the world down.
    void TearDown() override {
        UiAccountFeatureSetTestHooks(nullptr);
        VendorTest::TearDown();
    }
    static void Component(uint32_t itemId, uint32_t target, uint32_t profession, uint32_t cost,
                          uint32_t type = ITEM_TYPE_COMPONENT) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, 1000 + itemId, type, 0, 0, 0, 0, 0, cost, &existed));
        // The target type sits above the low 8 bits of the modifier code: type 27 gives 0x25B00000
        // | 0x1B00 = 0x25B01B00.
        const uint32_t code[] = {(603u << 20) | (target << 8)};
        ASSERT_TRUE(ItemCliItemSetDetail(itemId, cost, 1, TextEncodeId(30000 + itemId), 1, code));
        // Neither setter above takes a profession, so it is written straight into the record,
        // which has to exist by then.
        ItemCliItemFind(itemId)->m_profession = (uint8_t)profession;
    }
    // Sets both words of stat 11, then broadcasts the change with the stat number packed into the
    // pointer parameter. Points(0) therefore also serves to make the page read the prepaid unlocks
    // again.
    static void Points(uint32_t points) {
        ICharCliGetContext()->stat[11][0] = ICharCliGetContext()->stat[11][1] = points;
        FrameBroadcastMessage(0x10000066, reinterpret_cast<void*>(uintptr_t{11}), nullptr);
    }
    uint32_t Open(float height = 700) {
        const Offer offer(CHAR_TRANSACTION_UNLOCK_ITEM, VT_NPC, 1);
        m_page = FrameCreate(m_view, 0, 1, VnUnlockItemPageProc, const_cast<VendorTabDesc*>(offer.Get()), nullptr);
        FrameSetRect(m_page, {0, 0}, {640, height});
        FrameLayoutPass();
        return m_page;
    }
    // The record points into the local vector, so it is valid during the broadcast alone. The
    // default service 15 is the one the page accepts.
    static void List(std::vector<uint32_t> items, uint32_t service = 15) {
        const CharMsgList record = {service, (uint32_t)items.size(), items.data()};
        FrameBroadcastMessage(CHAR_MSG_LIST0, const_cast<CharMsgList*>(&record), nullptr);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    uint32_t Group(uint32_t code) const { return CtlFrameListGetItemFrameId(Child(VN_UNLOCK_ITEM_CHILD_LIST), code); }
    // In a group, child 0 is the header and child 1 the list of rows. A group without a header
    // still has its rows at 1.
    uint32_t Rows(uint32_t group) const { return FrameGetChild(Group(group), 1); }
    // Row frames carry the item id as their code, so the result can be compared with item ids,
    // order included.
    std::vector<uint32_t> Items(uint32_t group) const {
        TArray<uint32_t> rows;
        CtlFrameListGetItems(Rows(group), &rows, true);
        std::vector<uint32_t> items;
        for (uint32_t i = 0; i < rows.Count(); ++i)
            items.push_back(FrameGetCode(rows[i]));
        return items;
    }
    void Select(uint32_t group, uint32_t item) const { CtlFrameListSelectItem(Rows(group), item); }
    bool UnlockEnabled() const { return FrameIsEnabled(Child(VN_UNLOCK_ITEM_CHILD_UNLOCK)); }
    bool CostShown() const { return FrameIsShown(Child(VN_UNLOCK_ITEM_CHILD_COST)); }
    uint32_t Detail() const { return Query(Child(VN_UNLOCK_ITEM_CHILD_DETAIL), VN_ITEM_MSG_GET_ITEM); }
    // Finds a button by the item type it holds, not by its position. The result is 0 when no
    // button has that type.
    uint32_t Button(uint32_t type) const {
        for (uint32_t i = 0; i < VN_UNLOCK_ITEM_BUTTONS; ++i) {
            const uint32_t b = Child(VN_UNLOCK_ITEM_CHILD_FIRST_BUTTON + i);
            if (Query(b, VN_FILTER_MSG_GET_VALUE) == type)
                return b;
        }
        return 0;
    }

    uint32_t m_page = 0;
};

TEST(VendorTexts, ItemUnlockRequestsAndKinds) {
    EXPECT_EQ(VnUnlockItemListRequest(27), 0x0F00001Bu);
    // The request keeps the low 24 bits and puts 0x0F on top, so the 0xAB here is dropped.
    EXPECT_EQ(VnUnlockItemListRequest(0xAB123456), 0x0F123456u);
}

TEST_F(VnUnlockItemTest, TypeButtonsAskForTheirListOnlyWhenNewlyChecked) {
    Open();
    EXPECT_TRUE(Sent().empty()) << "nothing asked on creation";
    const uint32_t first = Button(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(Query(first, CTL_BTN_MSG_GET_CHECKED), 1u);
    Click(first);
    EXPECT_TRUE(Sent().empty()) << "the checked button sends nothing";
    Click(Button(27));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The second word is 0x0F00001B, the value the request test above expects for type 27.
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{57, (27u & 0xFFFFFF) | 0x0F000000}));
    EXPECT_EQ(Query(first, CTL_BTN_MSG_GET_CHECKED), 0u);
}

TEST_F(VnUnlockItemTest, ListIsGroupedByProfessionAndOtherTypesGoToAGroupWithoutHeader) {
    Open();
    // The last two kinds of reject are mixed in: an item that is not a component and an id without
    // an item. Neither may show up in the groups checked below.
    List({VNI_OTHER_TYPE, VNI_OWN, VNI_NOT_COMPONENT, VNI_FOREIGN, VNI_UNLISTED, 0xFFFFF});
    // Group 0 began with a component of another item type: no header.
    ASSERT_TRUE(Group(0));
    EXPECT_FALSE(FrameGetChild(Group(0), 0));
    EXPECT_EQ(Items(0), (std::vector<uint32_t>{VNI_OTHER_TYPE, VNI_UNLISTED}));
    EXPECT_EQ(Items(1), (std::vector<uint32_t>{VNI_OWN}));
    EXPECT_EQ(Items(3), (std::vector<uint32_t>{VNI_FOREIGN}));
    // A list of another service is not the page's.
    List({VNI_COMMON}, 16);
    // Had the page taken the foreign list, it would have replaced the rows and group 3 would be
    // gone.
    EXPECT_TRUE(Group(3));
}

TEST_F(VnUnlockItemTest, ForeignProfessionStartsCollapsedAndOpens) {
    // The test needs a player whose own profession is not 3, as that group would not count as
    // foreign otherwise.
    ASSERT_NE(CharDataGetProfession(VT_AGENT, 0), 3u);
    Open();
    List({VNI_FOREIGN, VNI_COMMON});
    const uint32_t header = FrameGetChild(Group(3), 0);
    ASSERT_TRUE(header);
    EXPECT_EQ(Query(header, UI_CTL_GROUP_HEADER_MSG_IS_OPEN), 0u);
    EXPECT_FALSE(FrameIsShown(Rows(3)));
    EXPECT_EQ(Query(FrameGetChild(Group(0), 0), UI_CTL_GROUP_HEADER_MSG_IS_OPEN), 1u) << "profession 0 starts open";
    // The header tells its group it was opened.
    FrameNotifyParent(header, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    EXPECT_TRUE(FrameIsShown(Rows(3)));
    // Exactly the cost of VNI_FOREIGN, so an item of a foreign profession can be unlocked at the
    // limit.
    Points(500);
    Select(3, VNI_FOREIGN);
    EXPECT_EQ(Detail(), (uint32_t)VNI_FOREIGN);
    EXPECT_TRUE(UnlockEnabled());
}

TEST_F(VnUnlockItemTest, CostByTargetTypeAndUnlockedComponentsCostNothing) {
    Open();
    List({VNI_OWN, VNI_UNLOCKED, VNI_OTHER_TYPE, VNI_UNLISTED});
    Select(1, VNI_UNLOCKED);
    EXPECT_EQ(Detail(), (uint32_t)VNI_UNLOCKED);
    EXPECT_FALSE(CostShown());
    EXPECT_FALSE(UnlockEnabled());
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Child(VN_UNLOCK_ITEM_CHILD_DETAIL), VN_UNLOCK_ITEM_ROW_CHILD_TAG)));
    // Target type 0: kind 0, paid by unlock type 0 (feature 5) or points.
    Select(1, VNI_OWN);
    EXPECT_TRUE(CostShown());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Child(VN_UNLOCK_ITEM_CHILD_DETAIL), VN_UNLOCK_ITEM_ROW_CHILD_TAG)));
    EXPECT_FALSE(UnlockEnabled());
    s_vniFeatures[5] = 1;
    // The points stay 0, so the prepaid unlock alone enables the button. The call is here for its
    // broadcast.
    Points(0);
    EXPECT_TRUE(UnlockEnabled());
    s_vniFeatures[5] = 0;
    // One point below the cost of 500, with the prepaid unlock gone again.
    Points(499);
    EXPECT_FALSE(UnlockEnabled());
    Points(500);
    EXPECT_TRUE(UnlockEnabled());
    // Another listed type: kind 1, paid by unlock type 2 (feature 4).
    Points(0);
    Select(0, VNI_OTHER_TYPE);
    EXPECT_FALSE(UnlockEnabled());
    // Feature 5 is back at 0, so the button can be enabled by feature 4 alone.
    s_vniFeatures[4] = 1;
    Points(0);
    EXPECT_TRUE(UnlockEnabled());
    EXPECT_EQ(VnUnlockItemKind(VNI_OTHER_TYPE), (uint32_t)VN_UNLOCK_KIND_ITEM_OTHER);
    EXPECT_EQ(VnUnlockItemKind(VNI_OWN), (uint32_t)VN_UNLOCK_KIND_ITEM_TYPE_0);
    // An unlisted target type: kind 4, no cost shown, never unlockable.
    Points(100000);
    Select(0, VNI_UNLISTED);
    EXPECT_EQ(VnUnlockItemKind(VNI_UNLISTED), (uint32_t)VN_UNLOCK_KIND_NONE);
    EXPECT_FALSE(CostShown());
    EXPECT_FALSE(UnlockEnabled());
    EXPECT_EQ(VnUnlockItemKind(VNI_NOT_COMPONENT), (uint32_t)VN_UNLOCK_KIND_NONE);
}

TEST_F(VnUnlockItemTest, OneUnlockAtATimeAndAReplacementKeepsItsPlace) {
    Open();
    // Enough for any item in the list, so a disabled button means a pending unlock or an unlocked
    // component.
    Points(5000);
    List({VNI_UNLOCKED, VNI_OWN, VNI_COMMON});
    ASSERT_EQ(Items(1), (std::vector<uint32_t>{VNI_UNLOCKED, VNI_OWN}));
    Select(1, VNI_OWN);
    Click(Child(VN_UNLOCK_ITEM_CHILD_UNLOCK));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0][0] == 72u || sent[0][0] == 75u);
    EXPECT_EQ(sent[0][1], (uint32_t)CHAR_TRANSACTION_UNLOCK_ITEM);
    EXPECT_FALSE(UnlockEnabled());
    Select(0, VNI_COMMON);
    EXPECT_FALSE(UnlockEnabled()) << "a second unlock waits for the first answer";
    // Selects the component that is about to be replaced, so the selection's move to the new id
    // can be checked.
    Select(1, VNI_OWN);
    // The answer to another service must neither play the sound nor count as this page's result.
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_UNLOCK_SKILL);
    EXPECT_TRUE(s_sounds.empty());
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_UNLOCK_ITEM);
    EXPECT_EQ(s_sounds, (std::vector<uint32_t>{144759}));

    // The server replaces the component by its unlocked version.
    const uint32_t replaced[3] = {CHAR_TRANSACTION_UNLOCK_ITEM, VNI_OWN, VNI_OWN_DONE};
    FrameBroadcastMessage(CHAR_MSG_DIALOG_COST, const_cast<uint32_t*>(replaced), nullptr);
    EXPECT_EQ(Items(1), (std::vector<uint32_t>{VNI_UNLOCKED, VNI_OWN_DONE}));
    uint32_t selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(Rows(1), &selected));
    EXPECT_EQ(selected, (uint32_t)VNI_OWN_DONE);
    EXPECT_EQ(Detail(), (uint32_t)VNI_OWN_DONE);
    EXPECT_FALSE(CostShown());
    EXPECT_FALSE(UnlockEnabled());

    // A failure shows the error box and frees the button.
    Select(0, VNI_COMMON);
    Click(Child(VN_UNLOCK_ITEM_CHILD_UNLOCK));
    // Counts one message although an unlock was sent earlier, because Sent was read after that
    // one. It also shows that the first answer freed the page.
    EXPECT_EQ(Sent().size(), 1u);
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_UNLOCK_ITEM, 10);
    EXPECT_TRUE(Child(VN_UNLOCK_ITEM_CHILD_ERROR));
    EXPECT_TRUE(UnlockEnabled());
    // A replacement without a new item removes the row.
    const uint32_t removed[3] = {CHAR_TRANSACTION_UNLOCK_ITEM, VNI_UNLOCKED, 0};
    FrameBroadcastMessage(CHAR_MSG_DIALOG_COST, const_cast<uint32_t*>(removed), nullptr);
    EXPECT_EQ(Items(1), (std::vector<uint32_t>{VNI_OWN_DONE}));
}

TEST_F(VnUnlockItemTest, ShortPageHidesTheSummaryFirstThenTheDetail) {
    s_vniFeatures[5] = 3;
    Open(700);
    List({VNI_OWN});
    Select(1, VNI_OWN);
    FrameLayoutPass();
    const uint32_t summary = Child(VN_UNLOCK_ITEM_CHILD_SUMMARY);
    const uint32_t detail = Child(VN_UNLOCK_ITEM_CHILD_DETAIL);
    const uint32_t list = Child(VN_UNLOCK_ITEM_CHILD_LIST);
    EXPECT_TRUE(FrameIsShown(summary));
    EXPECT_TRUE(FrameIsShown(detail));
    // Shrink the page until the summary goes; the detail goes only later.
    bool summaryGone = false, detailGone = false;
    // Goes down in steps of 5 and stops when the detail is hidden. The summary is checked first in
    // each step, so both may go in the same one.
    for (float height = 700; height > 100 && !detailGone; height -= 5) {
        FrameSetRect(m_page, {0, 0}, {640, height});
        FrameLayoutPass();
        if (!FrameIsShown(summary))
            summaryGone = true;
        if (!FrameIsShown(detail)) {
            detailGone = true;
            EXPECT_TRUE(summaryGone) << "the detail went before the summary at " << height;
        }
        EXPECT_TRUE(FrameIsShown(list));
    }
    // Without these two checks the loop would also pass if nothing was ever hidden.
    EXPECT_TRUE(summaryGone);
    EXPECT_TRUE(detailGone);
}

}  // namespace
