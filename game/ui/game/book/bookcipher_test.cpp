// The scroll book's cipher contents page in a page holder, under a parent
// that answers which item is selected: its entries, instructions, note and
// page slot by selection, and the slot's item drag by a scripted mouse.
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/ui/game/book/book_test.h"

namespace {

using namespace booktest;

::testing::Environment* const s_bookCipherArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_book_cipher_archive"));

// The item that carries page 4 of book 12 (definition 40387).
constexpr uint32_t BC_PAGE4_ITEM = 97;
constexpr uint32_t BC_PICTURE_BASE = 340000 + 12 * 32;

int32_t s_bookCipherSelected;
uint32_t s_bookCipherDraggedAway;
std::vector<uint32_t> s_bookCipherDrops;

// Stands for the scroll book: answers the selection, counts the slot's
// drags that were taken.
int BookCipherTestParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId == BOOK_CIPHER_NOTIFY_SELECTED && notify->out)
            *static_cast<int32_t*>(notify->out) = s_bookCipherSelected;
        if (notify->notifyId == BOOK_CIPHER_NOTIFY_DRAGGED_AWAY)
            ++s_bookCipherDraggedAway;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// A drop target that takes item drags.
int BookCipherTestTargetProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_DRAG_QUERY || hdr->msgId == FRAME_MSG_DROP) {
        const auto& drag = *static_cast<const FrameMsgDrag*>(param);
        if (drag.result)
            *drag.result = drag.dragType == BOOK_DRAG_ITEM ? 1 : 0;
        if (hdr->msgId == FRAME_MSG_DROP && drag.dragType == BOOK_DRAG_ITEM && drag.data)
            s_bookCipherDrops.push_back(*static_cast<const uint32_t*>(drag.data));
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class BookCipherTest : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        if (HasFatalFailure())
            return;
        s_bookCipherSelected = -1;
        s_bookCipherDraggedAway = 0;
        s_bookCipherDrops.clear();
        Item(BC_PAGE4_ITEM, 0, 40387);
        Place(BC_PAGE4_ITEM, BT_BAG_1, 4);
        const wchar_t* texts[4] = {L"\x1101", nullptr, nullptr, L"\x1109"};
        ASSERT_TRUE(ItemCliSetBookPage(12, 3, texts));
        Open(BT_BOOK_SCROLL);  // book 12: 9 pages, page 1 present
        m_parent = FrameCreate(m_view, 0, 33, BookCipherTestParentProc, nullptr, nullptr);
        FrameSetRect(m_parent, {300, 100}, {256, 450});
        m_holder = FrameCreate(m_parent, 0, 2, BookPageHolderProc, nullptr, nullptr);
        FrameSetRect(m_holder, {0, 0}, {256, 450});
        BookHolderContent content = {0, BookCipherPageProc, nullptr};
        FrameSendMessage(m_holder, BOOK_HOLDER_MSG_SET_CONTENT, &content, nullptr);
    }
    void Fill(uint32_t first, uint32_t last) {
        BookTocRange range = {first, last, 1};
        FrameSendMessage(m_holder, BOOK_PAGE_MSG_SET, &range, nullptr);
        Paint();
    }
    uint32_t Page() const { return FrameGetChild(m_holder, 0); }
    uint32_t Slot() const { return FrameGetChild(Page(), 2); }
    std::vector<uint32_t> Entries() const {
        const uint32_t list = CtlViewGetPage(FrameGetChild(Page(), 3));
        std::vector<uint32_t> pages;
        for (uint32_t page = 0; page < 12; ++page) {
            if (CtlFrameListGetItemFrameId(list, page))
                pages.push_back(page);
        }
        return pages;
    }
    static std::wstring MlText(uint32_t frameId) {
        TArray<wchar_t> text;
        CtlTextMlGetCodedText(frameId, &text);
        return text.Count() ? text.Ptr() : L"";
    }
    uint32_t SlotPicture() const { return FrameGetUserData(FrameGetChild(Slot(), 0)); }

    uint32_t m_parent = 0, m_holder = 0;
};

TEST_F(BookCipherTest, NothingSelectedShowsTheInstructionsAndTheRangesFirstPageGreyed) {
    Fill(2, 9);
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(MlText(FrameGetChild(Page(), 0)), std::wstring(TextEncodeId(72194)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Page(), 5)));
    EXPECT_EQ(SlotPicture(), BC_PICTURE_BASE + 1);
    EXPECT_EQ(FrameGetOpacity(Slot()), 0.5f);
    // Page 1 is present: not greyed.
    Fill(1, 9);
    EXPECT_EQ(SlotPicture(), BC_PICTURE_BASE + 0);
    EXPECT_EQ(FrameGetOpacity(Slot()), 1.0f);
    // A range the page makes itself must not be empty.
    BookTocRange empty = {3, 3, 1};
    EXPECT_ASSERTS(FrameSendMessage(m_holder, BOOK_PAGE_MSG_SET, &empty, nullptr),
                   "tocDef.pageRange.min < tocDef.pageRange.max");
}

TEST_F(BookCipherTest, TheSelectedItemsPagesAndCipherText) {
    // An item that carries no page of the range: no entries, the first page.
    s_bookCipherSelected = (int32_t)BT_PLAIN;
    Fill(2, 9);
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(SlotPicture(), BC_PICTURE_BASE + 1);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Page(), 5)));
    // The page item of page 4: its entry, its picture, its cipher text.
    s_bookCipherSelected = (int32_t)BC_PAGE4_ITEM;
    Fill(1, 9);
    EXPECT_EQ(Entries(), std::vector<uint32_t>{4});
    EXPECT_EQ(SlotPicture(), BC_PICTURE_BASE + 3);
    EXPECT_EQ(FrameGetOpacity(Slot()), 1.0f);
    EXPECT_EQ(MlText(FrameGetChild(Page(), 0)), L"\x1109");
    // Selection 0: every page of the range.
    s_bookCipherSelected = 0;
    Fill(1, 9);
    EXPECT_EQ(Entries(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(BookCipherTest, TheSlotDragsTheSelectedItemOnlyAfterAMoveOfThreePixels) {
    const uint32_t target = FrameCreate(m_view, 0, 34, BookCipherTestTargetProc, nullptr, nullptr);
    FrameSetRect(target, {700, 100}, {100, 100});
    FrameSetMouseFlags(target, FRAME_MOUSE_DROP, 0);
    Fill(1, 9);
    const auto dragFromSlot = [&](float move) {
        Press(Slot(), {30, 30});
        Drag(Slot(), {30 + move, 30});
        Mouse(EVENT_MOUSE_MOVE, BUTTONS, target, {10, 10}, 1);
        Release(target, {10, 10});
    };
    // Nothing selected: no drag.
    dragFromSlot(10);
    EXPECT_TRUE(s_bookCipherDrops.empty());
    s_bookCipherSelected = (int32_t)BC_PAGE4_ITEM;
    Fill(1, 9);
    // Less than 3 pixels, released there: no drag.
    Press(Slot(), {30, 30});
    Drag(Slot(), {32, 30});
    Release(Slot(), {32, 30});
    EXPECT_TRUE(s_bookCipherDrops.empty());
    EXPECT_EQ(s_bookCipherDraggedAway, 0u);
    dragFromSlot(4);
    EXPECT_EQ(s_bookCipherDrops, std::vector<uint32_t>{BC_PAGE4_ITEM});
    EXPECT_EQ(s_bookCipherDraggedAway, 1u);
}

}  // namespace
