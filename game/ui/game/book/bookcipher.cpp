// The cipher contents page of the scroll book: for the page item the
// player dropped on the scroll it lists the pages that item can fill, shows
// the page's cipher text, and a page slot with the item's picture from
// which the item is dragged again. With nothing selected it shows the
// instructions and the range's first page, greyed while missing.
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"
#include "game/ui/game/controls/gmctlitemimage.h"

namespace {

// The codes by which the page finds its children through Child and recognises the sender in
// OnNotify.
enum : uint32_t {
    BOOK_CIPHER_CHILD_TEXT = 0,
    BOOK_CIPHER_CHILD_BOX = 1,
    BOOK_CIPHER_CHILD_SLOT = 2,
    BOOK_CIPHER_CHILD_LIST = 3,
    BOOK_CIPHER_CHILD_HEADING = 4,
    BOOK_CIPHER_CHILD_NOTE = 5,
};

constexpr uint32_t BOOK_CIPHER_TEXT_INSTRUCTIONS = 72194;
constexpr uint32_t BOOK_CIPHER_TEXT_NOTE = 77603;
constexpr uint32_t BOOK_CIPHER_CHILD_STYLES = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t BOOK_CIPHER_BOX_STYLES = 0x1100;
constexpr uint32_t BOOK_CIPHER_VIEW_STYLES = 0x20100;
constexpr float BOOK_CIPHER_BOTTOM = 32;
constexpr float BOOK_CIPHER_LEFT = 20;
constexpr float BOOK_CIPHER_RIGHT = 10;
constexpr uint32_t BOOK_CIPHER_PLACE_TOP_ROW = 304;
constexpr uint32_t BOOK_CIPHER_PLACE_CENTRE_ROW = 274;
constexpr uint32_t BOOK_CIPHER_PLACE_NOTE = 276;
constexpr uint32_t BOOK_CIPHER_PLACE_REST = 48;
// The slot: its picture 52 x 64 in the middle, the drag of its item.
constexpr FrameSize BOOK_PAGE_SLOT_SIZE = {64, 64};
// Three quarters of the 52 by 64 picture. The hotspot below is half of this size, 19.5 by 24, so
// the pointer holds the picture by its centre.
constexpr FrameSize BOOK_PAGE_SLOT_DRAG_SIZE = {39, 48};
constexpr FramePoint BOOK_PAGE_SLOT_DRAG_HOTSPOT = {19.5f, 24};
constexpr uint32_t BOOK_PAGE_SLOT_DRAG_FLAGS = 10;
// A squared distance: the pointer must move 3 units from where it was pressed.
constexpr float BOOK_PAGE_SLOT_DRAG_START = 9;
constexpr float BOOK_PAGE_SLOT_DIM = 0.5f;
constexpr uint32_t BOOK_PAGE_SLOT_PRIMARY = 0;
constexpr uint32_t BOOK_PAGE_SLOT_PLACE_PICTURE = 2;

// Whether one of the player's items with the definition is the item.
bool BookCipherCarries(uint32_t itemDef, int32_t item) {
    if (itemDef == BOOK_PAGE_ITEM_DEF_NONE || item <= 0)
        return false;
    for (uint32_t held = ItemCliFindItemByValue(itemDef, 0); held; held = ItemCliFindItemByValue(itemDef, held)) {
        if (held == (uint32_t)item)
            return true;
    }
    return false;
}

// Asks the parent with a notification whose out value starts at 0.
int32_t BookCipherAsk(uint32_t frameId, uint32_t notifyId) {
    int32_t answer = 0;
    FrameNotifyParent(frameId, notifyId, nullptr, &answer);
    return answer;
}

// The page keeps only its side. The selected item belongs to its parent and is asked for whenever
// it is needed, so there is no copy here that could go stale.
class BookCipherPage : public UiCtlInstance {
public:
    uint32_t side = BOOK_SIDE_NONE;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void OnCreate(void*) override {
        const uint32_t text = FrameCreate(frameId, 0, BOOK_CIPHER_CHILD_TEXT, BookBodyMlProc, nullptr, nullptr);
        CtlTextMlSetCodedText(text, TextEncodeId(BOOK_CIPHER_TEXT_INSTRUCTIONS));
        FrameCreate(frameId, BOOK_CIPHER_BOX_STYLES, BOOK_CIPHER_CHILD_BOX, UiCtlBoxProc, nullptr, nullptr);
        FrameCreate(frameId, BOOK_CIPHER_CHILD_STYLES, BOOK_CIPHER_CHILD_SLOT, BookPageSlotProc, nullptr, nullptr);
        const uint32_t view =
            FrameCreate(frameId, BOOK_CIPHER_VIEW_STYLES, BOOK_CIPHER_CHILD_LIST, BookViewProc, nullptr, nullptr);
        CtlViewCreatePage(view, 0, CtlFrameListProc, nullptr);
        // The view and the list page inside it are separate frames, so the mouse flags are cleared
        // on both.
        FrameSetMouseFlags(view, 0, 0xFFFFFFFFu);
        FrameSetMouseFlags(CtlViewGetPage(view), 0, 0xFFFFFFFFu);
        const uint32_t heading =
            FrameCreate(frameId, BOOK_CIPHER_CHILD_STYLES, BOOK_CIPHER_CHILD_HEADING, BookHeadingProc, nullptr, nullptr);
        CtlTextSetCodedText(heading, TextEncodeId(BOOK_TEXT_CONTENTS));
        const uint32_t note =
            FrameCreate(frameId, BOOK_CIPHER_CHILD_STYLES, BOOK_CIPHER_CHILD_NOTE, BookBodyMlProc, nullptr, nullptr);
        CtlTextMlSetCodedText(note, TextEncodeId(BOOK_CIPHER_TEXT_NOTE));
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
    }
    void OnPaint(void* data) override {
        const auto* paint = static_cast<const FrameMsgPaint*>(data);
        // Layer 1 only. Scroll books are left out because the corner art is not loaded for their
        // kind and drawing it would assert.
        if ((paint->layers & 2) && side == BOOK_SIDE_FORWARD && BookContextGet()->bookDef.bookType != BOOK_KIND_SCROLL)
            BookArtAddCorner(frameId, false, paint->frameRect);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        // The slot's questions are passed up: its ask becomes a question to this page's parent,
        // and the answer is written back through notify.out. A finished drop is reported as the
        // item dragged away. Slot notifications end here, and the rest are offered as entry
        // notifications of the list.
        if (notify.childCode == BOOK_CIPHER_CHILD_SLOT) {
            if (notify.notifyId == BOOK_PAGE_SLOT_NOTIFY_ASK && notify.out)
                *static_cast<int32_t*>(notify.out) = BookCipherAsk(frameId, BOOK_CIPHER_NOTIFY_SELECTED);
            else if (notify.notifyId == BOOK_PAGE_SLOT_NOTIFY_DROPPED)
                FrameNotifyParent(frameId, BOOK_CIPHER_NOTIFY_DRAGGED_AWAY, nullptr, nullptr);
            return;
        }
        BookForwardEntryNotify(frameId, notify, BOOK_CIPHER_CHILD_LIST);
    }
    // The margins rectangle is the space still free, passed through each step in turn, so the
    // order of these calls is the order on the page. The gaps are half a text line.
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        const float h = FrameGetTextHeight(frameId) / 2;
        BookPlace(Child(BOOK_CIPHER_CHILD_HEADING), BOOK_CIPHER_PLACE_TOP_ROW, &margins);
        BookPlace(Child(BOOK_CIPHER_CHILD_BOX), BOOK_CIPHER_PLACE_TOP_ROW, &margins);
        FrameMarginsAdvance(h, FRAME_MARGINS_TOP, &margins);
        BookPlace(Child(BOOK_CIPHER_CHILD_SLOT), BOOK_CIPHER_PLACE_CENTRE_ROW, &margins);
        FrameMarginsAdvance(h, FRAME_MARGINS_TOP, &margins);
        FrameMarginsAdvance(BOOK_CIPHER_BOTTOM, FRAME_MARGINS_BOTTOM, &margins);
        FrameMarginsAdvance(BOOK_CIPHER_LEFT, FRAME_MARGINS_LEFT, &margins);
        FrameMarginsAdvance(BOOK_CIPHER_RIGHT, FRAME_MARGINS_RIGHT, &margins);
        BookPlace(Child(BOOK_CIPHER_CHILD_TEXT), BOOK_CIPHER_PLACE_TOP_ROW, &margins);
        FrameMarginsAdvance(h, FRAME_MARGINS_TOP, &margins);
        // A hidden note takes neither its row nor its gap, so the list moves up.
        if (FrameIsShown(Child(BOOK_CIPHER_CHILD_NOTE))) {
            BookPlace(Child(BOOK_CIPHER_CHILD_NOTE), BOOK_CIPHER_PLACE_NOTE, &margins);
            FrameMarginsAdvance(h, FRAME_MARGINS_TOP, &margins);
        }
        // Placed last because it takes whatever room is left.
        BookPlace(Child(BOOK_CIPHER_CHILD_LIST), BOOK_CIPHER_PLACE_REST, &margins);
    }
    void Fill(const BookTocRange& range);
};

// Rebuilds the page for one range and the current selection: it fills the list, then picks the
// slot's page, the text, the paper and the heading. It must run again when the selection changes,
// since nothing here watches for that.
void BookCipherPage::Fill(const BookTocRange& range) {
    side = range.side;
    const uint32_t list = CtlViewGetPage(Child(BOOK_CIPHER_CHILD_LIST));
    FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
    const int32_t selected = BookCipherAsk(frameId, BOOK_CIPHER_NOTIFY_SELECTED);
    ASSERT_TEXT(range.first < range.term, "tocDef.pageRange.min < tocDef.pageRange.max");
    const uint32_t pageCount = BookContextGet()->bookDef.pageCount;
    // Both ends are cut to the book's page count so that the loop stays within existing pages. A
    // range from 4 to 9 in a book of 8 pages visits 4 to 7.
    const uint32_t first = range.first < pageCount ? range.first : pageCount;
    const uint32_t end = range.term + 1 < pageCount ? range.term + 1 : pageCount;
    // Ends up as the last page listed, or stays the first of the range when none was. The slot and
    // the cipher text use this page.
    uint32_t shown = first;
    for (uint32_t page = first; page < end; ++page) {
        BookPageInfo info;
        BookGetPageInfo(page, &info);
        // With 0 each page of the range is listed. With an item only pages whose definition the
        // item has are listed. With -1 no page passes, so the list stays empty.
        if (selected != 0 && !(info.pageDef && BookCipherCarries(info.pageDef->id, selected)))
            continue;
        // The page number is the entry's code, so an entry that already exists for the page is
        // reused and not added twice.
        uint32_t entry = CtlFrameListGetItemFrameId(list, page);
        if (!entry)
            entry = CtlFrameListAddItem(list, 0, page, BookTocEntryProc, nullptr);
        FrameSendMessage(entry, BOOK_TOC_ENTRY_MSG_SET, reinterpret_cast<void*>((uintptr_t)page), nullptr);
        shown = page;
    }
    // Page 0 is never sent to the slot, nor is a page past the end. The slot asserts that the page
    // it gets has an item definition with a picture.
    if (shown > 0 && shown < pageCount)
        FrameSendMessage(Child(BOOK_CIPHER_CHILD_SLOT), BOOK_PAGE_SLOT_MSG_SET, reinterpret_cast<void*>((uintptr_t)shown),
                         nullptr);
    const uint32_t text = Child(BOOK_CIPHER_CHILD_TEXT);
    // Nothing selected: the instructions stand in for the cipher text and the note is hidden.
    // Otherwise the text is that of the page in the slot, falling back to the instructions when it
    // has none.
    if (selected == -1) {
        CtlTextMlSetCodedText(text, TextEncodeId(BOOK_CIPHER_TEXT_INSTRUCTIONS));
        FrameShow(Child(BOOK_CIPHER_CHILD_NOTE), 0);
    } else {
        BookPageInfo info;
        BookGetPageInfo(shown, &info);
        CtlTextMlSetCodedText(text, info.cipherText ? info.cipherText : TextEncodeId(BOOK_CIPHER_TEXT_INSTRUCTIONS));
        FrameShow(Child(BOOK_CIPHER_CHILD_NOTE), 1);
    }
    // Sent to this page's own frame; side 0 takes the left paper and any other side the right.
    FrameSendMessage(frameId, BOOK_PAPER_MSG_MODE,
                     reinterpret_cast<void*>((uintptr_t)(side ? BOOK_PAPER_RIGHT : BOOK_PAPER_LEFT)), nullptr);
    if (const wchar_t* title = BookGetTitle())
        CtlTextSetCodedText(Child(BOOK_CIPHER_CHILD_HEADING), title);
    // Needed because the note may have been shown or hidden above, which moves the list.
    FrameInvalidateLayout(frameId);
}

// Turns a press and a short move into an item drag. The slot does not know the selected item and
// asks its parent, both when pressed and when the drag starts.
class BookPageSlot : public UiCtlInstance {
public:
    float downX = 0, downY = 0;
    uint32_t pressed = 0;
    // A member rather than a local, so the address given to FrameDragBegin outlives the mouse
    // handler.
    uint32_t dragItem = 0;

    uint32_t Picture() const { return FrameGetChild(frameId, 0); }
    void OnCreate(void*) override {
        const uint32_t picture =
            FrameCreate(frameId, BOOK_CIPHER_CHILD_STYLES, 0, BookItemImageProc, nullptr, nullptr);
        FrameSetMouseFlags(picture, 0, 0xFFFFFFFFu);
    }
    void OnPaint(void* data) override {
        const auto* paint = static_cast<const FrameMsgPaint*>(data);
        // Books of other kinds do not load the slot frame, and drawing it unasked would assert, so
        // they show the picture alone.
        if ((paint->layers & 1) && BookArtHas(BOOK_ART_SLOT_FRAME))
            BookArtAddMaterial(frameId, paint->clientRect, BOOK_ART_SLOT_FRAME, false, 0);
    }
    void OnMouseDown(void* data) override {
        const auto* mouse = static_cast<const FrameMsgMouse*>(data);
        // A press counts only with the primary button and something selected; the greyed picture
        // of a missing page cannot be dragged.
        if (mouse->button != BOOK_PAGE_SLOT_PRIMARY || BookCipherAsk(frameId, BOOK_PAGE_SLOT_NOTIFY_ASK) == -1)
            return;
        downX = mouse->x;
        downY = mouse->y;
        pressed = 1;
    }
    void OnMouseMove(void* data) override {
        const auto* mouse = static_cast<const FrameMsgMouse*>(data);
        if (!pressed)
            return;
        const float dx = mouse->x - downX, dy = mouse->y - downY;
        // Compares squares to avoid a root: a move of (2, 2) gives 8 and waits, (3, 0) gives 9 and
        // starts the drag.
        if (dx * dx + dy * dy < BOOK_PAGE_SLOT_DRAG_START)
            return;
        // Cleared before anything else so that one press starts at most one drag, even when the
        // check below refuses it.
        pressed = 0;
        // Asked again because the selection may have changed since the press. Here 0 is refused as
        // well, as a drag needs a real item id.
        const int32_t item = BookCipherAsk(frameId, BOOK_PAGE_SLOT_NOTIFY_ASK);
        if (item == -1 || item == 0)
            return;
        dragItem = (uint32_t)item;
        GmCtlItemImageCreateParam image = {BOOK_PAGE_SLOT_DRAG_FLAGS, 0, dragItem, 0};
        FrameCreateDragFrame(0, GmCtlItemImageProc, &image, BOOK_PAGE_SLOT_DRAG_SIZE, BOOK_PAGE_SLOT_DRAG_HOTSPOT);
        // An item drag carries the item id as its first word, as the bag and
        // equipment windows read it.
        FrameDragBegin(frameId, BOOK_PAGE_SLOT_PRIMARY, 0, BOOK_DRAG_ITEM, &dragItem, sizeof(dragItem));
    }
    void OnMouseUp(void* data) override {
        // A release before the threshold disarms the press, so later moves start nothing.
        if (static_cast<const FrameMsgMouse*>(data)->button == BOOK_PAGE_SLOT_PRIMARY)
            pressed = 0;
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        BookPlace(Picture(), BOOK_PAGE_SLOT_PLACE_PICTURE, &margins, 9, 52, 64);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = BOOK_PAGE_SLOT_SIZE;
    }
    // The page must have an item definition with a picture file. Dimming needs both a missing page
    // and no selection: once an item is selected, its picture is shown in full even if the page is
    // still missing.
    void Fill(uint32_t page) {
        BookPageInfo info;
        BookGetPageInfo(page, &info);
        ASSERT_TEXT(info.pageDef && info.pageDef->fileId, "itemPageDef.fileId");
        const int32_t selected = BookCipherAsk(frameId, BOOK_PAGE_SLOT_NOTIFY_ASK);
        const bool dim = !info.present && selected == -1;
        // The first field is 0 for a picture with the composite flag and 1 for a plain one.
        BookItemImage image = {(info.pageDef->value & BOOK_PAGE_FLAG_COMPOSITE) ? 0u : 1u, info.pageDef->fileId, 0,
                               dim ? 1u : 0u};
        FrameSendMessage(Picture(), BOOK_ITEM_IMAGE_MSG_SET, &image, nullptr);
        // Set on each fill, so a slot that was dimmed before returns to full opacity.
        FrameSetOpacity(frameId, dim ? BOOK_PAGE_SLOT_DIM : 1.0f);
    }
};

}  // namespace

int BookCipherPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return BookRangePageRun<BookCipherPage>(hdr, param, out);
}

int BookPageSlotProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case BOOK_PAGE_SLOT_MSG_SET:
        // The page number travels in the param pointer itself.
        static_cast<BookPageSlot*>(UiCtlInstanceFromMsg(hdr))->Fill((uint32_t)(uintptr_t)param);
        return 1;
    case FRAME_MSG_DRAG_END: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        // Only a drop that some target accepted is reported, and BookCipherPage passes it on as
        // the item dragged away. After a refused or cancelled drag the selection stays as it was.
        if (drag && drag->dropResult)
            FrameNotifyParent(hdr->frameId, BOOK_PAGE_SLOT_NOTIFY_DROPPED, nullptr, nullptr);
        // Matches FrameCreateDragFrame in OnMouseMove and runs for each outcome, so the picture
        // does not stay at the pointer after a failed drop.
        FrameDestroyDragFrame();
        return 1;
    }
    default:
        return UiCtlInstanceRun<BookPageSlot>(hdr, param, out);
    }
}
