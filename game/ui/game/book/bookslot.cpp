// The slot-dialog book (kind 2): a game dialog holding a grid of page slots,
// three to a row. Each slot shows its page's picture, greyed while the page
// is missing; a present page that may be taken out is dragged out of the
// book (drag type 1), and a page item dropped on the dialog is inserted.
#include <cmath>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"

namespace {

// Frame messages drive a three-level tree: the dialog's procedure turns open, change and refresh
// messages into Refresh, which asks the grid to fill itself, and the grid recreates its slots and
// sends each one its page number. The slots copy only that number and read page state from the
// shared book context whenever they need it, so nothing is filled until the open message has
// arrived. Dragging out starts in a slot, which tracks the press itself. Dropping in, like
// closing, ends at the dialog, which changes nothing in the book and only notifies its parent.
enum : uint32_t {
    BOOK_SLOT_DLG_CHILD_BACKGROUND = 0,
    BOOK_SLOT_DLG_CHILD_GRID = 1,
    // Child codes are looked up under one parent, so 0 can stand for a different child in the
    // dialog, the grid and the slot.
    BOOK_SLOT_GRID_CHILD_LIST = 0,
    BOOK_SLOT_CHILD_BACKGROUND = 0,
    BOOK_SLOT_CHILD_PICTURE = 3,
};

constexpr uint32_t BOOK_SLOT_STYLES = 0x300;
constexpr uint32_t BOOK_SLOT_DLG_FLAGS = UI_CTL_DLG_CLOSABLE | UI_CTL_DLG_TITLE_BAR;
constexpr uint32_t BOOK_SLOT_DLG_ART = 332773;
constexpr uint32_t BOOK_SLOT_ART = 332775;
constexpr uint32_t BOOK_SLOT_TEXTURE_FLAGS = 48;
constexpr uint32_t BOOK_SLOT_TEXTURE_OP = 7;
constexpr uint32_t BOOK_SLOT_LAYER_FLAGS = 18;
constexpr uint32_t BOOK_SLOT_MATERIAL_FLAGS = 992;
constexpr FrameSize BOOK_SLOT_DLG_SIZE = {256, 256};
constexpr FrameSize BOOK_SLOT_SIZE = {64, 64};
// Half of BOOK_SLOT_SIZE in both directions, which keeps the dragged picture centred on the
// pointer; change the two together.
constexpr FramePoint BOOK_SLOT_DRAG_HOTSPOT = {32, 32};
constexpr uint32_t BOOK_SLOTS_PER_ROW = 3;
constexpr float BOOK_SLOT_DRAG_START = 9;  // squared distance of 3 pixels
constexpr float BOOK_SLOT_MISSING_OPACITY = 0.5f;
constexpr uint32_t BOOK_SLOT_PRIMARY_BUTTON = 0;
constexpr uint32_t BOOK_SLOT_PLACE_FILL = 96;
constexpr uint32_t BOOK_SLOT_PLACE_CENTRE = 2;

// A texture file as a one-layer material (null when it cannot be named).
HGrMaterial BookSlotMaterial(uint32_t fileId) {
    wchar_t path[3];
    if (!FileIdToPath(fileId, path))
        return nullptr;
    HGrTexture texture = GrTextureCreateFromFile(path, BOOK_SLOT_TEXTURE_FLAGS);
    if (!texture)
        return nullptr;
    const uint32_t op = BOOK_SLOT_TEXTURE_OP, layerFlags = BOOK_SLOT_LAYER_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, BOOK_SLOT_MATERIAL_FLAGS, 0);
    // The texture handle is needed only to build the material. The material goes to the caller,
    // who has to close it, as BookSlotSetBackground does.
    HandleClose(texture);
    return material;
}

// Sends the image control a record that lives only for this call, then closes its own material
// handle. When the material could not be made, the message still goes out with a null material and
// there is nothing to close.
void BookSlotSetBackground(uint32_t image, uint32_t fileId, FramePoint scale, FrameSize size) {
    const CtlImageRecord record = {BookSlotMaterial(fileId), scale, {0, 0}, size};
    FrameSendMessage(image, CTL_IMG_MSG_SET_IMAGE, const_cast<CtlImageRecord*>(&record), nullptr);
    if (record.material)
        HandleClose(record.material);
}

// Page 0 is the contents page and gets no slot, so a book with a pageCount of 7 has 6 slots, for
// pages 1 to 6. The zero test keeps the unsigned subtraction from wrapping to a huge count.
uint32_t BookSlotCount() {
    const uint32_t pageCount = BookContextGet()->bookDef.pageCount;
    return pageCount ? pageCount - 1 : 0;
}

// The slot picture's image of a page.
BookItemImage BookSlotImage(const BookPageInfo& info) {
    // A page without a definition gives file id 0 and a first field of 0, the same first field as
    // a composite page. The last field is 1 for a missing page.
    const ItemBookPage* def = info.pageDef;
    return {def && !(def->value & BOOK_PAGE_FLAG_COMPOSITE) ? 1u : 0u, def ? def->fileId : 0, 0,
            info.present ? 0u : 1u};
}

// Every cell takes the measured size of the first item, hence the early return on an empty list.
// Rows start at the top of the client height and y falls by one cell per row: with 64 by 64 cells
// and a height of 128, item 0 lands at (0, 64), item 2 at (128, 64) and item 3 at (0, 0).
void BookSlotGridLayout(uint32_t, TArray<uint32_t>* items, const FrameMsgLayout* msg) {
    if (!items->Count())
        return;
    const FrameSize size = FrameMeasure((*items)[0], {msg->clientWidth, msg->clientHeight});
    float x = 0, y = msg->clientHeight;
    const uint32_t count = BookSlotCount();
    for (uint32_t n = 0; n < count && n < items->Count(); ++n) {
        if (n % BOOK_SLOTS_PER_ROW == 0) {
            x = 0;
            y -= size.height;
        }
        FrameSetRect((*items)[n], {x, y}, size);
        x += size.width;
    }
}

// The width is three cells even when the last row, or the only one, is partly filled. An empty
// list has no item to measure, so the fixed slot size stands in.
void BookSlotGridMeasure(uint32_t, TArray<uint32_t>* items, const FrameMsgMeasure* msg) {
    if (!msg->size)
        return;
    const FrameSize size =
        items->Count() ? FrameMeasure((*items)[0], {msg->availWidth, msg->availHeight}) : BOOK_SLOT_SIZE;
    // Rounds up to whole rows: 6 slots give (6 + 2) / 3 = 2 rows, 7 slots give 9 / 3 = 3, and no
    // slots give 0.
    const uint32_t rows = (BookSlotCount() + BOOK_SLOTS_PER_ROW - 1) / BOOK_SLOTS_PER_ROW;
    *msg->size = {BOOK_SLOTS_PER_ROW * size.width, rows * size.height};
}

class BookSlotDlg : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void OnCreate(void*) override {
        BookArtLoad(BOOK_KIND_SLOT_DIALOG);
        const uint32_t background =
            FrameCreate(frameId, BOOK_SLOT_STYLES, BOOK_SLOT_DLG_CHILD_BACKGROUND, CtlImgProc, nullptr, nullptr);
        BookSlotSetBackground(background, BOOK_SLOT_DLG_ART, {1, 0.5f}, {256, 512});
        // The grid starts without slots; Refresh fills it once the dialog gets its open message.
        FrameCreate(frameId, BOOK_SLOT_STYLES, BOOK_SLOT_DLG_CHILD_GRID, BookSlotGridProc, nullptr, nullptr);
        FrameSubclass(frameId, UiCtlDlgProc, BOOK_SLOT_DLG_FLAGS);
        FrameSetMouseFlags(frameId, FRAME_MOUSE_DROP, 0);
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        BookPlace(Child(BOOK_SLOT_DLG_CHILD_BACKGROUND), BOOK_SLOT_PLACE_FILL, &margins);
        // BookPlace takes the margins through a non-const pointer, so they are set afresh to the
        // whole client area before the next child is placed.
        margins = {0, 0, layout.clientWidth, layout.clientHeight};
        BookPlace(Child(BOOK_SLOT_DLG_CHILD_GRID), BOOK_SLOT_PLACE_CENTRE, &margins);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = BOOK_SLOT_DLG_SIZE;
    }
    // Rebuilds all slots instead of updating the changed ones, so it serves opening and later page
    // changes alike.
    void Refresh() {
        const uint32_t grid = Child(BOOK_SLOT_DLG_CHILD_GRID);
        FrameEnable(grid, 1);
        FrameSendMessage(grid, BOOK_SLOT_MSG_FILL, nullptr, nullptr);
    }
};

// The answer to a drag of an item over the dialog: 3 for an item that
// carries a missing page of the book, else 0.
uint32_t BookSlotDropAnswer(const FrameMsgDrag& drag, int32_t* page) {
    *page = -1;
    // For another drag type or a drag without data the page stays -1, which callers can read as no
    // page.
    if (drag.dragType != BOOK_DRAG_ITEM || !drag.data)
        return 0;
    *page = BookGetItemPage(*static_cast<const uint32_t*>(drag.data));
    // Page 0, the contents page, cannot be inserted, and valid pages end at pageCount - 1. On this
    // refusal the page keeps the value that was looked up, so a caller that uses it must test the
    // range itself.
    if (*page <= 0 || (uint32_t)*page >= BookContextGet()->bookDef.pageCount)
        return 0;
    BookPageInfo info;
    BookGetPageInfo((uint32_t)*page, &info);
    return info.present ? 0u : (uint32_t)BOOK_SLOT_DROP_ACCEPTED;
}

class BookSlotGrid : public UiCtlInstance {
public:
    uint32_t List() const { return FrameGetChild(frameId, BOOK_SLOT_GRID_CHILD_LIST); }
    void OnCreate(void*) override {
        const uint32_t list =
            FrameCreate(frameId, BOOK_SLOT_STYLES, BOOK_SLOT_GRID_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
        // The list calls these two functions to arrange and size its items. Both take the slot
        // count from the book context and the cell size from the first item, so they have to stay
        // in step.
        FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_LAYOUT, reinterpret_cast<void*>(BookSlotGridLayout), nullptr);
        FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_MEASURE, reinterpret_cast<void*>(BookSlotGridMeasure), nullptr);
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameSetRect(List(), {0, 0}, {layout.clientWidth, layout.clientHeight});
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = FrameMeasure(List(), {measure->availWidth, measure->availHeight});
    }
    void Fill() {
        const uint32_t list = List();
        FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        const uint32_t count = BookSlotCount();
        // The page number doubles as the item's id in the list. Items are added in page order, so
        // the layout function's index n holds page n + 1.
        for (uint32_t page = 1; page <= count; ++page) {
            const uint32_t slot = CtlFrameListAddItem(list, BOOK_SLOT_STYLES, page, BookSlotProc, nullptr);
            FrameSendMessage(slot, BOOK_SLOT_MSG_FILL, reinterpret_cast<void*>((uintptr_t)page), nullptr);
        }
        // The number of rows may have changed with the book, so the grid has to be measured and
        // laid out again.
        FrameInvalidateLayout(frameId);
    }
};

class BookSlot : public UiCtlInstance {
public:
    // The press position in the slot's coordinates, meaningful only while pressed is not 0.
    float downX = 0, downY = 0;
    uint32_t pressed = 0;
    // Stays -1 until Fill sets it; Removable rejects any value below 1, so an unfilled slot cannot
    // start a drag.
    int32_t page = -1;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void OnCreate(void*) override {
        const uint32_t background =
            FrameCreate(frameId, BOOK_SLOT_STYLES, BOOK_SLOT_CHILD_BACKGROUND, CtlImgProc, nullptr, nullptr);
        BookSlotSetBackground(background, BOOK_SLOT_ART, {1, 1}, BOOK_SLOT_SIZE);
        FrameSetLayer(background, 0);
        const uint32_t picture =
            FrameCreate(frameId, BOOK_SLOT_STYLES, BOOK_SLOT_CHILD_PICTURE, BookItemImageProc, nullptr, nullptr);
        FrameSetLayer(picture, 1);
        // The children give up all mouse flags so that presses and moves go to the slot, whose
        // handlers track the drag.
        for (uint32_t child : {background, picture})
            FrameSetMouseFlags(child, 0, 0xFFFFFFFFu);
    }
    // Also hands back the page's info, but leaves it untouched when the slot has no valid page, so
    // callers may read it only after a true result.
    bool Removable(BookPageInfo* info) const {
        if (page <= 0)
            return false;
        BookGetPageInfo((uint32_t)page, info);
        return info->present && info->pageDef && (info->pageDef->value & BOOK_PAGE_FLAG_REMOVABLE);
    }
    void OnMouseDown(void* data) override {
        const auto* mouse = static_cast<const FrameMsgMouse*>(data);
        BookPageInfo info;
        if (mouse->button != BOOK_SLOT_PRIMARY_BUTTON || !Removable(&info))
            return;
        downX = mouse->x;
        downY = mouse->y;
        pressed = 1;
    }
    void OnMouseMove(void* data) override {
        const auto* mouse = static_cast<const FrameMsgMouse*>(data);
        BookPageInfo info;
        // The page is looked up again on each move of a held press, because it may have left the
        // book since the button went down.
        if (!pressed || !Removable(&info))
            return;
        const float dx = mouse->x - downX, dy = mouse->y - downY;
        // Compares squared distances and so needs no root: a move of (2, 2) gives 8 and is still a
        // click, while (3, 0) gives 9 and starts the drag.
        if (dx * dx + dy * dy < BOOK_SLOT_DRAG_START)
            return;
        // Cleared before the drag begins, so that later moves of the same press do not start a
        // second one.
        pressed = 0;
        const uint32_t dragFrame =
            FrameCreateDragFrame(0, BookItemImageProc, nullptr, BOOK_SLOT_SIZE, BOOK_SLOT_DRAG_HOTSPOT);
        BookItemImage image = BookSlotImage(info);
        // Without a drag frame only the picture under the pointer is lost; the drag itself still
        // begins.
        if (dragFrame)
            FrameSendMessage(dragFrame, BOOK_ITEM_IMAGE_MSG_SET, &image, nullptr);
        // The drag carries the page as an index from 0 that leaves out the contents page: the slot
        // of page 3 sends 2.
        const BookPageDrag drag = {BookContextGet()->itemId, (uint32_t)page - 1};
        FrameDragBegin(frameId, BOOK_SLOT_PRIMARY_BUTTON, 0, BOOK_DRAG_PAGE, &drag, sizeof(drag));
    }
    void OnMouseUp(void* data) override {
        if (static_cast<const FrameMsgMouse*>(data)->button == BOOK_SLOT_PRIMARY_BUTTON)
            pressed = 0;
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        BookPlace(Child(BOOK_SLOT_CHILD_BACKGROUND), BOOK_SLOT_PLACE_FILL, &margins);
        margins = {0, 0, layout.clientWidth, layout.clientHeight};
        if (FrameIsShown(Child(BOOK_SLOT_CHILD_PICTURE)))
            BookPlace(Child(BOOK_SLOT_CHILD_PICTURE), BOOK_SLOT_PLACE_CENTRE, &margins);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = BOOK_SLOT_SIZE;
    }
    void Fill(int32_t newPage) {
        page = newPage;
        BookPageInfo info;
        BookGetPageInfo((uint32_t)newPage, &info);
        const uint32_t picture = Child(BOOK_SLOT_CHILD_PICTURE);
        BookItemImage image = BookSlotImage(info);
        FrameSendMessage(picture, BOOK_ITEM_IMAGE_MSG_SET, &image, nullptr);
        // Half opacity comes on top of the missing mark that BookSlotImage has already put into
        // the image record.
        FrameSetOpacity(picture, info.present ? 1.0f : BOOK_SLOT_MISSING_OPACITY);
    }
};

}  // namespace

int BookSlotDlgProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->styles |= FRAME_STYLE_POPUP;
        return 0;
    case FRAME_MSG_QUERY_CLOSE:
        // The reader closes, the dialog with it.
        if (out)
            *static_cast<int*>(out) = 1;
        FrameNotifyParent(hdr->frameId, BOOK_NOTIFY_CLOSE, nullptr, nullptr);
        return 1;
    case FRAME_MSG_DRAG_QUERY: {
        const auto& drag = *static_cast<const FrameMsgDrag*>(param);
        int32_t page = -1;
        // A query only reports whether the item would be taken; the parent hears nothing until the
        // drop.
        if (drag.result)
            *drag.result = BookSlotDropAnswer(drag, &page);
        return 1;
    }
    case FRAME_MSG_DROP: {
        const auto& drag = *static_cast<const FrameMsgDrag*>(param);
        int32_t page = -1;
        const uint32_t answer = BookSlotDropAnswer(drag, &page);
        if (drag.result)
            *drag.result = answer;
        // A refused item can leave page at 0 or past the last page, so the range is tested here
        // before the number is passed on. It travels in the pointer argument itself, not as an
        // address.
        if (drag.dragType == BOOK_DRAG_ITEM && page > 0 && (uint32_t)page < BookContextGet()->bookDef.pageCount)
            FrameNotifyParent(hdr->frameId, BOOK_NOTIFY_INSERT_PAGE, reinterpret_cast<void*>((intptr_t)page),
                              nullptr);
        return 1;
    }
    case BOOK_FRAME_MSG_OPEN:
        // A null title leaves the dialog's present title in place, and the slots are filled either
        // way.
        if (const wchar_t* title = BookGetTitle())
            FrameSetTitle(hdr->frameId, title);
        static_cast<BookSlotDlg*>(UiCtlInstanceFromMsg(hdr))->Refresh();
        return 1;
    case BOOK_FRAME_MSG_PAGES_CHANGED:
    case BOOK_FRAME_MSG_REFRESH:
        static_cast<BookSlotDlg*>(UiCtlInstanceFromMsg(hdr))->Refresh();
        return 1;
    default:
        return UiCtlInstanceRun<BookSlotDlg>(hdr, param, out);
    }
}

int BookSlotGridProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == BOOK_SLOT_MSG_FILL) {
        static_cast<BookSlotGrid*>(UiCtlInstanceFromMsg(hdr))->Fill();
        return 1;
    }
    return UiCtlInstanceRun<BookSlotGrid>(hdr, param, out);
}

int BookSlotProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case BOOK_SLOT_MSG_FILL:
        // The parameter is the page number cast to a pointer by BookSlotGrid::Fill and must not be
        // dereferenced.
        static_cast<BookSlot*>(UiCtlInstanceFromMsg(hdr))->Fill((int32_t)(intptr_t)param);
        return 1;
    // Arrives at the slot because OnMouseMove named it as the drag's source; the drag frame
    // created there is destroyed here.
    case FRAME_MSG_DRAG_END:
        FrameDestroyDragFrame();
        return 1;
    default:
        return UiCtlInstanceRun<BookSlot>(hdr, param, out);
    }
}
