// The slot-dialog book in the reader: its grid of slots three to a row,
// pages dragged out of it by a scripted mouse, page items dropped on it,
// and its own close closing the reader.
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctllist.h"
#include "game/ui/game/book/book_test.h"

namespace {

using namespace booktest;

::testing::Environment* const s_bookSlotArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_book_slot_archive"));

// Book 4 (slot dialog, 7 pages) with pages 1 to 3; page 1 may be taken
// out, page 2 not; the item carrying page 4 (definition 40131) is held.
constexpr uint32_t BS_BOOK = 95;
constexpr uint32_t BS_PAGE4_ITEM = 96;

std::vector<BookPageDrag> s_bookSlotDrops;

// A drop target that takes page drags.
int BookSlotTestTargetProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_DRAG_QUERY || hdr->msgId == FRAME_MSG_DROP) {
        const auto& drag = *static_cast<const FrameMsgDrag*>(param);
        if (drag.result)
            *drag.result = drag.dragType == BOOK_DRAG_PAGE ? 1 : 0;
        if (hdr->msgId == FRAME_MSG_DROP && drag.dragType == BOOK_DRAG_PAGE && drag.data)
            s_bookSlotDrops.push_back(*static_cast<const BookPageDrag*>(drag.data));
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class BookSlotTest : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        if (HasFatalFailure())
            return;
        s_bookSlotDrops.clear();
        Item(BS_BOOK, ITEM_TYPE_BOOK, 0, BookCode(4, 0x7));
        Item(BS_PAGE4_ITEM, 0, 40131);
        Place(BS_BOOK, BT_BAG_1, 2);
        Place(BS_PAGE4_ITEM, BT_BAG_1, 3);
        Open(BS_BOOK);
        ASSERT_NE(Reader(), 0u);
        FrameSetRect(Reader(), {100, 100}, {256, 256});
        Paint();
    }
    uint32_t List() const { return FrameGetChild(FrameGetChild(BookFrame(), 1), 0); }
    uint32_t Slot(uint32_t page) const { return CtlFrameListGetItemFrameId(List(), page); }
    static FramePoint At(uint32_t frameId) {
        FramePoint pos = {};
        FrameSize size = {};
        FrameGetPlacement(frameId, &pos, &size, nullptr, nullptr);
        return pos;
    }
    void DragSlot(uint32_t page, uint32_t target) {
        const uint32_t slot = Slot(page);
        Press(slot, {20, 20});
        Drag(slot, {21, 21});  // less than 3 pixels: no drag yet
        Drag(slot, {26, 20});
        Mouse(EVENT_MOUSE_MOVE, BUTTONS, target, {10, 10}, 1);
        Release(target, {10, 10});
    }
};

TEST_F(BookSlotTest, SevenPagesMakeRowsOfThreeThreeAndOne) {
    const FrameSize grid = FrameMeasure(FrameGetChild(BookFrame(), 1), {500, 500});
    EXPECT_EQ(grid.width, 192);
    EXPECT_EQ(grid.height, 192);
    FramePoint listPos = {};
    FrameSize listSize = {};
    FrameGetPlacement(List(), &listPos, &listSize, nullptr, nullptr);
    const float top = listSize.height;
    const struct {
        uint32_t page;
        float x, y;
    } cases[] = {{1, 0, top - 64}, {2, 64, top - 64}, {3, 128, top - 64}, {4, 0, top - 128},
                 {6, 128, top - 128}, {7, 0, top - 192}};
    for (const auto& c : cases) {
        ASSERT_NE(Slot(c.page), 0u) << c.page;
        EXPECT_EQ(At(Slot(c.page)).x, c.x) << c.page;
        EXPECT_EQ(At(Slot(c.page)).y, c.y) << c.page;
    }
    EXPECT_EQ(Slot(8), 0u);
    // Missing pages' pictures are greyed at half opacity.
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(Slot(1), 3)), 1.0f);
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(Slot(4), 3)), 0.5f);
    EXPECT_TRUE(FrameHasClass(BookFrame(), UiCtlDlgProc));
}

TEST_F(BookSlotTest, OnlyPresentRemovablePagesAreDraggedOut) {
    const uint32_t target = FrameCreate(m_view, 0, 30, BookSlotTestTargetProc, nullptr, nullptr);
    FrameSetRect(target, {600, 100}, {100, 100});
    FrameSetMouseFlags(target, FRAME_MOUSE_DROP, 0);
    Paint();
    // Page 2 may not be taken out; page 5 is missing.
    DragSlot(2, target);
    DragSlot(5, target);
    EXPECT_TRUE(s_bookSlotDrops.empty());
    // Page 1: {book, page - 1}.
    DragSlot(1, target);
    ASSERT_EQ(s_bookSlotDrops.size(), 1u);
    EXPECT_EQ(s_bookSlotDrops[0].bookItem, BS_BOOK);
    EXPECT_EQ(s_bookSlotDrops[0].page, 0u);
}

TEST_F(BookSlotTest, ADroppedPageItemIsInsertedOthersRefused) {
    const struct {
        uint32_t item;
        uint32_t answer;
        bool sends;
    } cases[] = {
        {BS_PAGE4_ITEM, BOOK_SLOT_DROP_ACCEPTED, true},  // carries the missing page 4
        {BT_PAGE_ITEM, 0, false},                         // a page of another book
        {BT_PLAIN, 0, false},
    };
    Sent();
    for (const auto& c : cases) {
        uint32_t result = 7;
        const uint32_t data[1] = {c.item};
        FrameMsgDrag drag = {10, 10, BOOK_DRAG_ITEM, data, 0, &result, 0, 0};
        IFrameSend(FrameFromId(BookFrame()), FRAME_MSG_DRAG_QUERY, &drag, nullptr);
        EXPECT_EQ(result, c.answer) << c.item;
        IFrameSend(FrameFromId(BookFrame()), FRAME_MSG_DROP, &drag, nullptr);
        const auto sent = Sent();
        if (c.sends)
            EXPECT_EQ(sent, (std::vector<std::vector<uint32_t>>{{100, BS_PAGE4_ITEM, BS_BOOK, 3}})) << c.item;
        else
            EXPECT_TRUE(sent.empty()) << c.item;
    }
    // A page drag is no item.
    uint32_t result = 7;
    const BookPageDrag page = {BS_BOOK, 0};
    FrameMsgDrag drag = {10, 10, BOOK_DRAG_PAGE, &page, 0, &result, 0, 0};
    IFrameSend(FrameFromId(BookFrame()), FRAME_MSG_DRAG_QUERY, &drag, nullptr);
    EXPECT_EQ(result, 0u);
}

TEST_F(BookSlotTest, TheDialogsOwnCloseClosesTheReader) {
    FrameClose(BookFrame());
    EXPECT_EQ(Reader(), 0u);
}

}  // namespace
