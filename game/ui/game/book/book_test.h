// Shared by the book reader's frame tests: the root frame on a recording
// device with the real item client, the player's inventory with book items
// and page items in two bags, the item messages on the recording
// connection, a stand-in of the game view, and the reader's sounds and
// managed art recorded.
#pragma once

#include <string>
#include <vector>

#include "engine/event/event.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/fakemsgconn.h"

namespace booktest {

using vhtest::RecordingMsgConn;

constexpr uint32_t BT_INVENTORY = 20;
constexpr uint32_t BT_BAG_0 = 100;  // bag slot 0, 8 slots
constexpr uint32_t BT_BAG_1 = 101;  // bag slot 1, 8 slots
// Book items: book 0 (flipping, 4 pages), book 20 (flipping, 6 pages, its
// page 5 carried by no item), book 12 (scroll), book 2 (slot dialog), book 1
// (letter).
constexpr uint32_t BT_BOOK = 70;
constexpr uint32_t BT_BOOK_OTHER = 71;
constexpr uint32_t BT_BOOK_SCROLL = 72;
constexpr uint32_t BT_BOOK_SLOT = 73;
constexpr uint32_t BT_BOOK_LETTER = 74;
constexpr uint32_t BT_PLAIN = 75;
// A page item of book 0's page 2 (item definition 40001), and an item
// whose definition is the one of pages no item carries.
constexpr uint32_t BT_PAGE_ITEM = 80;
constexpr uint32_t BT_NO_PAGE_ITEM = 81;
constexpr uint32_t BT_PAGE_DEF_BOOK0_PAGE2 = 40001;

inline std::vector<uint32_t> s_sounds;
inline std::vector<std::pair<uint32_t, uint32_t>> s_charSounds;
inline uint32_t s_nowMs;
struct ArtDrawn {
    uint32_t frameId;
    FrameRect rect;
    uint32_t art;
    bool mirrored;
    uint32_t layer;
};
inline std::vector<ArtDrawn> s_artDrawn;
inline std::vector<UiCtlArtCall> s_ctlArt;
inline std::vector<std::pair<uint32_t, uint32_t>> s_pictures;

inline const BookTestHooks BT_HOOKS = {
    [](uint32_t fileId) { s_sounds.push_back(fileId); },
    [](uint32_t fileId, uint32_t flags) { s_charSounds.emplace_back(fileId, flags); },
    [] { return s_nowMs; },
    [](uint32_t frameId, const FrameRect& rect, uint32_t art, bool mirrored, uint32_t layer) {
        s_artDrawn.push_back({frameId, rect, art, mirrored, layer});
    },
    [](uint32_t fileId, uint32_t flags) { s_pictures.emplace_back(fileId, flags); },
};
inline const UiCtlTestHooks BT_CTL_HOOKS = {[](const UiCtlArtCall& call) { s_ctlArt.push_back(call); }};

// Code words of a book item: modifier 647 the book, 648 the page mask.
inline std::vector<uint32_t> BookCode(uint32_t book, uint32_t pageMask) {
    return {(ITEM_MOD_BOOK << 20) | book, (ITEM_MOD_BOOK_PAGES << 20) | (pageMask & 0x3FFFF)};
}

class BookTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        static const ItemMsgTestHooks itemHooks = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
        ItemMsgSetTestHooks(&itemHooks);
        BookSetTestHooks(&BT_HOOKS);
        UiCtlSetTestHooks(&BT_CTL_HOOKS);
        s_sounds.clear();
        s_charSounds.clear();
        s_artDrawn.clear();
        s_ctlArt.clear();
        s_pictures.clear();
        s_nowMs = 1000;
        const auto failure = vhtest::CatchAssertion([] { Build(); });
        ASSERT_FALSE(failure) << failure->expression;
        RecordingMsgConn::Clear();
        m_view = FrameCreate(0, 0, 40, FrameDefProc, nullptr, L"GmViewStandIn");
        FrameSetRect(m_view, {0, 0}, FrameGetScreenSize());
    }
    void TearDown() override {
        if (m_view)
            FrameDestroy(m_view);
        ItemCliReset();
        ItemMsgSetTestHooks(nullptr);
        BookSetTestHooks(nullptr);
        UiCtlSetTestHooks(nullptr);
        RecordingMsgConn::Clear();
        UiRootFrameTest::TearDown();
    }

    static void Item(uint32_t itemId, uint32_t type, uint32_t value, const std::vector<uint32_t>& code = {}) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, 1000 + itemId, type, 0, 0, 0, 0, 0, 0, &existed));
        ASSERT_TRUE(ItemCliItemSetDetail(itemId, value, 1, L"\x1100", (uint32_t)code.size(), code.data()));
    }
    static void Place(uint32_t itemId, uint32_t bagId, uint32_t slot) {
        ASSERT_TRUE(ItemCliInventoryPlaceItem(BT_INVENTORY, itemId, bagId, slot));
    }
    static void Build() {
        ASSERT_TRUE(ItemCliInventoryCreate(BT_INVENTORY, false));
        for (uint32_t bag = 0; bag < 2; ++bag) {
            ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC, bag, BT_BAG_0 + bag, 8, 0));
            ASSERT_TRUE(ItemCliInventoryAddBag(BT_INVENTORY, BT_BAG_0 + bag));
        }
        Item(BT_BOOK, ITEM_TYPE_BOOK, 0, BookCode(0, 0x5));  // pages 1 and 3 present
        Item(BT_BOOK_OTHER, ITEM_TYPE_BOOK, 0, BookCode(20, 0x3F));
        Item(BT_BOOK_SCROLL, ITEM_TYPE_BOOK, 0, BookCode(12, 0x1));
        Item(BT_BOOK_SLOT, ITEM_TYPE_BOOK, 0, BookCode(2, 0x7));
        Item(BT_BOOK_LETTER, ITEM_TYPE_BOOK, 0, BookCode(1, 0x1));
        Item(BT_PLAIN, 0, 0);
        Item(BT_PAGE_ITEM, 0, BT_PAGE_DEF_BOOK0_PAGE2);
        Item(BT_NO_PAGE_ITEM, 0, BOOK_PAGE_ITEM_DEF_NONE);
        uint32_t slot = 0;
        for (uint32_t item : {BT_BOOK, BT_BOOK_OTHER, BT_BOOK_SCROLL, BT_BOOK_SLOT, BT_BOOK_LETTER, BT_PLAIN})
            Place(item, BT_BAG_0, slot++);
        Place(BT_PAGE_ITEM, BT_BAG_1, 0);
        Place(BT_NO_PAGE_ITEM, BT_BAG_1, 1);
    }

    // The game view's opening of a book, as on the item client's
    // ITEM_UI_BOOK_OPEN.
    uint32_t Open(uint32_t itemId, uint32_t soundFile = 0) {
        const uint32_t words[2] = {itemId, soundFile};
        return BookOpenInGameView(m_view, words);
    }
    uint32_t Reader() const { return FrameGetChild(m_view, BOOK_READER_CHILD_CODE); }
    uint32_t BookFrame() const { return Reader() ? FrameGetChild(Reader(), BOOK_CHILD_FRAME) : 0; }
    BookTurner& Turner() const { return *BookFlipGetTurner(BookFrame()); }
    uint32_t Sheet(uint32_t i) const { return FrameGetChild(BookFrame(), BOOK_FLIP_CHILD_SHEET_0 + i); }
    // The sheet that shows a page (0 when none).
    uint32_t SheetShowing(int32_t page) const {
        for (uint32_t i = 0; i < 2; ++i) {
            if (Turner().sheet[i].page == page)
                return Sheet(i);
        }
        return 0;
    }

    static void Broadcast(uint32_t code, std::vector<uint32_t> words) {
        FrameBroadcastMessage(code, words.data(), nullptr);
    }
    static void BroadcastValue(uint32_t code, uint32_t value) {
        FrameBroadcastMessage(code, reinterpret_cast<void*>((uintptr_t)value), nullptr);
    }
    static void Tick(float seconds) {
        FrameMsgTick tick = {seconds, seconds};
        IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    // Lays out and paints every pending frame.
    static void Paint() {
        FrameLayoutPass();
        IFrameContentUpdate(0);
    }
    static std::vector<std::vector<uint32_t>> Sent() { return RecordingMsgConn::TakeWords(); }

    // A mouse event through the frame system's routing at a point of a
    // frame's client area.
    void Mouse(uint32_t eventId, uint32_t button, uint32_t frameId, FramePoint at, uint32_t held) {
        const FramePoint screen = FrameMapPoint(frameId, at, 0);
        const FrameSize size = FrameGetScreenSize();
        const EventMouse mouse = {button, 0, screen.x / size.width, screen.y / size.height, held, 0};
        uint32_t consumed = 0;
        EventHdr hdr = {0, eventId, sizeof(mouse), &consumed, nullptr};
        IFrameMouseOnEvent(&hdr, &mouse);
    }
    void Press(uint32_t frameId, FramePoint at) {
        Mouse(EVENT_MOUSE_MOVE, BUTTONS, frameId, at, 0);
        Mouse(EVENT_MOUSE_DOWN, 0, frameId, at, 1);
    }
    void Drag(uint32_t frameId, FramePoint at) { Mouse(EVENT_MOUSE_MOVE, BUTTONS, frameId, at, 1); }
    void Release(uint32_t frameId, FramePoint at) { Mouse(EVENT_MOUSE_UP, 0, frameId, at, 0); }

    uint32_t m_view = 0;  // stands for the game view
};

}  // namespace booktest
