// The scroll book in the reader: the cipher page while no page is present,
// page items dropped on it, the roll-up and reopen around an insertion and
// a removal, and the selection cleared when its item leaves.
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/ui/game/book/book_test.h"

namespace {

using namespace booktest;

::testing::Environment* const s_bookScrollArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_book_scroll_archive"));

// Book 12 (scroll, 9 pages): the items carrying its pages 4 (definition
// 40387) and 1 (40384).
constexpr uint32_t SC_PAGE4_ITEM = 98;
constexpr uint32_t SC_PAGE1_ITEM = 99;

class BookScrollTest : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        if (HasFatalFailure())
            return;
        Item(SC_PAGE4_ITEM, 0, 40387);
        Item(SC_PAGE1_ITEM, 0, 40384);
        Place(SC_PAGE4_ITEM, BT_BAG_1, 4);
        Place(SC_PAGE1_ITEM, BT_BAG_1, 5);
    }
    void OpenWithPages(uint32_t mask) {
        SetPages(mask);
        Open(BT_BOOK_SCROLL);
        ASSERT_NE(BookFrame(), 0u);
        FrameSetRect(Reader(), {10, 10}, {512, 490});
        Paint();
        FrameSendMessage(BookFrame(), BOOK_SCROLL_MSG_GET_STATE, nullptr, &m_state);
        ASSERT_NE(m_state, nullptr);
    }
    static void SetPages(uint32_t mask) {
        const std::vector<uint32_t> code = BookCode(12, mask);
        ASSERT_TRUE(ItemCliItemSetDetail(BT_BOOK_SCROLL, 0, 1, L"\x1100", 2, code.data()));
    }
    void DataChange(uint32_t mask) {
        SetPages(mask);
        BroadcastValue(ITEM_UI_ITEM_CHANGED, BT_BOOK_SCROLL);
    }
    void Settle() {
        for (int i = 0; i < 600; ++i)
            Tick(1.0f / 60);
    }
    bool ShowsCipher() const { return FrameIsShown(FrameGetChild(BookFrame(), 2)); }
    bool ShowsPage() const { return FrameIsShown(FrameGetChild(BookFrame(), 3)); }
    uint32_t Cipher() const { return FrameGetChild(FrameGetChild(BookFrame(), 2), 0); }
    uint32_t Answer(uint32_t msgId, uint32_t item) {
        uint32_t result = 7;
        const uint32_t data[1] = {item};
        FrameMsgDrag drag = {10, 10, BOOK_DRAG_ITEM, data, 0, &result, 0, 0};
        IFrameSend(FrameFromId(BookFrame()), msgId, &drag, nullptr);
        return result;
    }

    BookScrollState* m_state = nullptr;
};

TEST_F(BookScrollTest, WithoutPagesTheCipherPageTakesDroppedPageItems) {
    OpenWithPages(0);
    EXPECT_TRUE(ShowsCipher());
    EXPECT_FALSE(ShowsPage());
    EXPECT_EQ(m_state->page, 0u);
    // An item that carries no page of this book is refused and selects
    // nothing; the page item of a missing page is taken and selected.
    EXPECT_EQ(Answer(FRAME_MSG_DRAG_QUERY, BT_PAGE_ITEM), 0u);
    Answer(FRAME_MSG_DROP, BT_PAGE_ITEM);
    EXPECT_EQ(m_state->selected, -1);
    EXPECT_EQ(Answer(FRAME_MSG_DRAG_QUERY, SC_PAGE4_ITEM), (uint32_t)BOOK_SLOT_DROP_ACCEPTED);
    Answer(FRAME_MSG_DROP, SC_PAGE4_ITEM);
    EXPECT_EQ(m_state->selected, (int32_t)SC_PAGE4_ITEM);
    // The cipher page lists the selected item's page.
    const uint32_t list = CtlViewGetPage(FrameGetChild(Cipher(), 3));
    EXPECT_NE(CtlFrameListGetItemFrameId(list, 4), 0u);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 1), 0u);
    // Removing the selected item from the inventory clears the selection.
    ASSERT_TRUE(ItemCliInventoryRemoveItem(BT_INVENTORY, SC_PAGE4_ITEM));
    Broadcast(ITEM_UI_ITEM_REMOVED, {BT_INVENTORY, SC_PAGE4_ITEM, 1, 4});
    EXPECT_EQ(m_state->selected, -1);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 4), 0u);
}

TEST_F(BookScrollTest, AfterAnInsertionItStaysRolledUpUntilThePageIsPresent) {
    OpenWithPages(0);
    Answer(FRAME_MSG_DROP, SC_PAGE4_ITEM);
    Sent();
    // The entry's icon inserts page 4: the scroll rolls up.
    const uint32_t list = CtlViewGetPage(FrameGetChild(Cipher(), 3));
    const uint32_t icon = FrameGetChild(CtlFrameListGetItemFrameId(list, 4), 0);
    FrameSendMessage(icon, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{100, SC_PAGE4_ITEM, BT_BOOK_SCROLL, 3}}));
    EXPECT_EQ(m_state->open, 0u);
    EXPECT_EQ(m_state->page, 4u);
    Settle();
    EXPECT_EQ(m_state->open, 0u);
    EXPECT_LT(m_state->value, 0.1f);
    // The server marks the page present: it unrolls on it.
    DataChange(0x8);
    Settle();
    EXPECT_EQ(m_state->open, 1u);
    EXPECT_GT(m_state->value, 0.9f);
    EXPECT_TRUE(ShowsPage());
    EXPECT_FALSE(ShowsCipher());
    EXPECT_EQ(m_state->page, 4u);
}

TEST_F(BookScrollTest, AfterARemovalItUnrollsOnTheHighestPageLeft) {
    OpenWithPages(0x9);  // pages 1 and 4
    EXPECT_EQ(m_state->page, 4u);
    EXPECT_TRUE(ShowsPage());
    Sent();
    const uint32_t view = FrameGetChild(FrameGetChild(BookFrame(), 3), 0);
    FrameSendMessage(FrameGetChild(view, 0), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{101, BT_BOOK_SCROLL, 3, 0, 0xFF}}));
    EXPECT_EQ(m_state->open, 0u);
    EXPECT_EQ(m_state->page, 0u);
    Settle();
    EXPECT_EQ(m_state->open, 0u);
    // The server takes page 4 out; page 1 stays: the scroll unrolls on it.
    DataChange(0x1);
    Settle();
    EXPECT_EQ(m_state->open, 1u);
    EXPECT_EQ(m_state->page, 1u);
    EXPECT_TRUE(ShowsPage());
}

}  // namespace
