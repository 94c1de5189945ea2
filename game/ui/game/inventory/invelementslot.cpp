// An element cell of the material page: the stored material of one element
// with its count and the element's picture, bright while an item of that
// element is dragged over the page, plain while the cell holds something
// and dim while it is empty. Its item drags out like a slot's.
#include <algorithm>
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/gr/gr.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/img/imgblt.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/inventory/inv.h"
#include "game/ui/game/inventory/inv_int.h"

namespace {

constexpr uint32_t INV_ELEMENT_TEXT_COUNT = 4;
constexpr uint32_t INV_ELEMENT_COUNT_STYLES = 0x28000;
constexpr uint32_t INV_ELEMENT_COLOR_BRIGHT = 0xFFFFFFFF;
constexpr uint32_t INV_ELEMENT_COLOR_PLAIN = 0xFFFFEAB8;
constexpr uint32_t INV_ELEMENT_COLOR_DIM = 0xFFA0A0A0;
constexpr uint32_t INV_ELEMENT_IMAGE_LAYER = 8;
constexpr uint32_t INV_ELEMENT_ART_CELL = 16;
constexpr uint32_t INV_ELEMENT_ART_COLUMNS = 8;
constexpr uint32_t INV_ELEMENT_ART_FLAGS = 48;
// Added only for art whose pixels InvAdjustColor is going to change; the plain look loads its art
// without it.
constexpr uint32_t INV_ELEMENT_ART_MODIFIABLE = 0x40;
constexpr uint32_t INV_ELEMENT_PRESSED = 0x1;
constexpr uint32_t INV_ELEMENT_DRAGGING = 0x4;
constexpr uint32_t INV_ELEMENT_DISPLAY_DRAGGING = 0x1000;
// Compared with the squared distance, which saves a square root. A move of (3, 0) gives 9 and
// starts the drag, while (2, 2) gives 8 and does not.
constexpr float INV_ELEMENT_DRAG_DISTANCE_SQ = 9.0f;
// In a cell 60 wide and 16 high the picture covers x from 44 to 60, and the count ends at 60 - 23
// = 37, clear of it.
constexpr float INV_ELEMENT_COUNT_RIGHT = 23.0f;
constexpr float INV_ELEMENT_COUNT_Y = -3.0f;
constexpr int32_t INV_ELEMENT_CURSOR_HOTSPOT[2] = {7, 14};
constexpr int32_t INV_ELEMENT_DRAG_HOTSPOT[2] = {0, 0};
constexpr uint32_t INV_ELEMENT_DRAG_IMAGE_FLAGS = 42;
constexpr float INV_ELEMENT_DRAG_WIDTH = 39.0f;
constexpr float INV_ELEMENT_DRAG_HEIGHT = 48.0f;
constexpr uint32_t INV_ELEMENT_TIP_NAME_FLAGS = 255;

// The brightened, plain and dimmed pictures (colour adjustments of the two
// element arts: brightness, contrast, hue, saturation, value).
struct InvElementLook {
    // When false, the shift is not applied at all, so the values in the plain row have no effect.
    bool adjust;
    ColorShift shift;
};
// The rows must stay in the order of INV_ELEMENT_LOOK_BRIGHT, INV_ELEMENT_LOOK_PLAIN and
// INV_ELEMENT_LOOK_DIM, because the lists are built row by row and InvElementPaint picks one by
// state.look. Bright raises the value to 1.25; dim cuts saturation to 0.3 and value to 0.8.
constexpr InvElementLook s_invElementLooks[INV_ELEMENT_IMAGE_LISTS] = {
    {true, {{0, 1, 0, 1, 1.25f}}},
    {false, {{0, 1, 0, 1, 1}}},
    {true, {{0, 1, 0, 0.3f, 0.8f}}},
};

// Shared by the cells of this file. s_invElementCells counts the live ones and decides when the
// lists are built and freed.
HFrameImageList s_invElementLists[INV_ELEMENT_IMAGE_LISTS];
uint32_t s_invElementCells;

// State of one cell. press is where the button went down and is the origin for the drag distance;
// mouseState holds the pressed and dragging bits; itemId is 0 for an empty cell. The quantity is
// not stored but asked for whenever the look is worked out.
struct InvElementSlot {
    FramePoint press;
    uint32_t mouseState;
    uint32_t frameId;
    uint32_t element;
    uint32_t itemId;
    uint32_t displayFlags;
    uint32_t highlight;
};

InvElementSlot* InvElementSlotOf(const FrameMsgHdr* hdr) {
    return static_cast<InvElementSlot*>(*hdr->param);
}

// Returns null when the id gives no path. InvElementAcquireLists tests each texture before use, so
// missing art leaves out its part of the picture and the list is still made.
HGrTexture InvElementArt(uint32_t fileId, bool modifiable) {
    wchar_t path[3];
    if (!FileIdToPath(fileId, path))
        return nullptr;
    return GrTextureCreateFromFile(path, INV_ELEMENT_ART_FLAGS | (modifiable ? INV_ELEMENT_ART_MODIFIABLE : 0));
}

// The three lists, cut cell by cell from the element art with the overlay
// art blended over it, are made by the first cell and freed with the last.
void InvElementAcquireLists() {
    // Counts the call first and builds only when the count was 0, so each call needs exactly one
    // InvElementReleaseLists to match.
    if (s_invElementCells++)
        return;
    for (uint32_t list = 0; list < INV_ELEMENT_IMAGE_LISTS; ++list) {
        const InvElementLook& look = s_invElementLooks[list];
        HGrTexture art[2] = {InvElementArt(INV_ART_ELEMENTS, look.adjust),
                             InvElementArt(INV_ART_ELEMENTS_OVERLAY, look.adjust)};
        // The colours are changed on the loaded art before any cell is copied, so the lists hold
        // finished pictures and painting needs no tinting.
        for (HGrTexture texture : art) {
            if (texture && look.adjust)
                InvAdjustColor(texture, look.shift);
        }
        HFrameImageList images = FrameImageListCreate(0, 7, 18, FrameDims{INV_ELEMENT_ART_CELL, INV_ELEMENT_ART_CELL});
        for (uint32_t i = 0; i < INV_ELEMENT_IMAGE_CELLS; ++i) {
            // InvElementPaint picks a picture by element number, so the cells have to be allocated
            // in the order of i for the two numbers to agree.
            const uint32_t cell = FrameImageListAlloc(images);
            // Corner of picture i on art with 8 columns of 16 by 16: i = 10 is column 2, row 1, so
            // {32, 16}.
            const int32_t at[2] = {(int32_t)((i % INV_ELEMENT_ART_COLUMNS) * INV_ELEMENT_ART_CELL),
                                   (int32_t)((i / INV_ELEMENT_ART_COLUMNS) * INV_ELEMENT_ART_CELL)};
            if (art[0])
                FrameImageListBltCell(images, cell, art[0], at, 0, 0);
            // The overlay goes second and blended; copied in the other order, the unblended
            // element art would cover it.
            if (art[1])
                FrameImageListBltCell(images, cell, art[1], at, 0, GR_BLT_BLEND);
        }
        for (HGrTexture texture : art)
            HandleCloseSafe(texture);
        s_invElementLists[list] = images;
    }
}

void InvElementReleaseLists() {
    // A count of 0 is left alone, as decrementing it would wrap the unsigned counter. With two
    // cells the first release leaves 1 and returns, and the second reaches 0 and frees the lists.
    if (!s_invElementCells || --s_invElementCells)
        return;
    for (HFrameImageList& list : s_invElementLists) {
        HandleCloseSafe(list);
        // Cleared so that the null test in InvElementPaint holds until a new first cell builds the
        // lists again.
        list = nullptr;
    }
}

// An id that fails validation counts as 0, so the cell looks empty even while itemId is still set.
uint32_t InvElementQuantity(const InvElementSlot* cell) {
    return cell->itemId && ItemCliValidate(cell->itemId) ? ItemCliGetQuantity(cell->itemId) : 0;
}

// The highlight is tested before the quantity, so an empty cell turns bright too while its element
// is dragged. Painting and INV_ELEMENT_SLOT_MSG_GET_STATE both use this result and therefore
// agree.
InvElementSlotState InvElementStateOf(const InvElementSlot* cell) {
    const uint32_t quantity = InvElementQuantity(cell);
    if (cell->highlight)
        return {cell->element, cell->itemId, quantity, INV_ELEMENT_LOOK_BRIGHT, INV_ELEMENT_COLOR_BRIGHT};
    if (quantity)
        return {cell->element, cell->itemId, quantity, INV_ELEMENT_LOOK_PLAIN, INV_ELEMENT_COLOR_PLAIN};
    return {cell->element, cell->itemId, quantity, INV_ELEMENT_LOOK_DIM, INV_ELEMENT_COLOR_DIM};
}

void InvElementCursorArt(uint32_t frameId, uint32_t fileId, const int32_t hotspot[2]) {
    wchar_t path[3];
    if (FileIdToPath(fileId, path))
        FrameSetCursorArtFile(frameId, path, hotspot);
}

// Sets the cursor for a cell that is not being dragged from. It is needed after a drag as well,
// because InvElementFeedback replaces the cursor while the drag runs.
void InvElementRestCursor(const InvElementSlot* cell) {
    if (cell->itemId)
        InvElementCursorArt(cell->frameId, INV_ART_SLOT_CURSOR, INV_ELEMENT_CURSOR_HOTSPOT);
    else
        FrameClearCursor(cell->frameId);
}

// The tip is chosen by itemId at the time of the call, so each change of itemId needs another one.
// An empty cell describes its element instead of an item.
void InvElementSetTip(const InvElementSlot* cell) {
    if (cell->itemId) {
        const GmTipItemParams tip = {cell->itemId, INV_ELEMENT_TIP_NAME_FLAGS};
        FrameSetTip(cell->frameId, 0, GmTipItemProc, &tip, sizeof(tip));
    } else {
        const uint32_t element = cell->element;
        FrameSetTip(cell->frameId, 0, GmTipElementProc, &element, sizeof(element));
    }
    FrameSetTipPlacement(cell->frameId, FRAME_TIP_TOP | FRAME_TIP_RIGHT, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, {0, 0});
}

void InvElementPaint(const InvElementSlot* cell, const FrameMsgPaint& paint) {
    const InvElementSlotState state = InvElementStateOf(cell);
    // The count is set before the layer test, so its text and colour are brought up to date even
    // when the picture's layer is not being painted.
    if (const uint32_t count = FrameGetChild(cell->frameId, INV_ELEMENT_SLOT_CHILD_COUNT)) {
        CtlTextSetCodedText(count, TextEncode(INV_ELEMENT_TEXT_COUNT, {{TEXT_PARAM_NUM1, state.quantity}}));
        CtlTextSetColor(count, &state.color);
    }
    // The element is tested against the number of pictures in a list because it is used as the
    // index into that list below.
    if (!(paint.layers & (1u << INV_ELEMENT_IMAGE_LAYER)) || cell->element >= INV_ELEMENT_IMAGE_CELLS)
        return;
    HFrameImageList list = s_invElementLists[state.look];
    if (!list)
        return;
    const FrameRect& r = paint.clientRect;
    // The picture is a square as high as the cell, set against the right edge: a client rect 60
    // wide and 16 high gives x from 44 to 60.
    const float side = r.y1 - r.y0;
    FrameAddImage(cell->frameId, {r.x1 - side, r.y0, r.x1, r.y1}, list, cell->element, INV_ELEMENT_IMAGE_LAYER,
                  nullptr);
}

// Starts a drag of the stored item. The dragging bit is set only once the item data is found; from
// then on it keeps further mouse moves from starting a second drag and tells FRAME_MSG_DESTROY to
// remove the drag frame.
void InvElementBeginDrag(InvElementSlot* cell) {
    const ItemData* data = ItemCliGetData(cell->itemId);
    if (!data) {
        LogMsgA(LOG_DIAGNOSTIC, "Material page: item %u is no longer known; no drag", cell->itemId);
        return;
    }
    GmCtlItemImageCreateParam picture = {INV_ELEMENT_DRAG_IMAGE_FLAGS, 0, cell->itemId, GM_CTL_ITEM_TYPE_ITEM};
    FrameCreateDragFrame(0, GmCtlItemImageProc, &picture, FrameSize{INV_ELEMENT_DRAG_WIDTH, INV_ELEMENT_DRAG_HEIGHT},
                         FramePoint{INV_ELEMENT_DRAG_WIDTH / 2, INV_ELEMENT_DRAG_HEIGHT / 2});
    cell->mouseState |= INV_ELEMENT_DRAGGING;
    cell->displayFlags |= INV_ELEMENT_DISPLAY_DRAGGING;
    const uint32_t itemId = cell->itemId;
    // The payload is the bare item id, which InvElementBagProc reads back through drag->data on a
    // query or a drop.
    FrameDragBegin(cell->frameId, 0, 0, data->type == ITEM_TYPE_BAG ? INV_DRAG_BAG : INV_DRAG_ITEM, &itemId,
                   sizeof(itemId));
    FrameInvalidate(cell->frameId);
}

// Shows through the cursor whether the place under the drag takes the item: a nonzero dropResult
// gives the drop cursor, zero the refusing one.
void InvElementFeedback(InvElementSlot* cell, const FrameMsgDrag& drag) {
    if (drag.dragType != INV_DRAG_ITEM && drag.dragType != INV_DRAG_BAG) {
        // Only the cell starts drags from the cell.
        ASSERT_TEXT(false, "No valid case for switch variable 'msg.code'");
        return;
    }
    if (drag.dropResult) {
        InvElementCursorArt(cell->frameId, INV_ART_CURSOR_DROP, INV_ELEMENT_DRAG_HOTSPOT);
        return;
    }
    InvElementCursorArt(cell->frameId, INV_ART_CURSOR_NO_DROP, INV_ELEMENT_DRAG_HOTSPOT);
    wchar_t path[3];
    if (FileIdToPath(INV_ART_CURSOR_REFUSED, path))
        FrameSetCursorFile(cell->frameId, path);
}

void InvElementMouse(InvElementSlot* cell, uint32_t msgId, const FrameMsgMouse& mouse) {
    switch (msgId) {
    case FRAME_MSG_MOUSE_DOWN:
        // The press of a double click does not set the pressed bit, so its release reports no
        // second click.
        if (mouse.button != 0 || mouse.doubleClick)
            return;
        cell->press = {mouse.x, mouse.y};
        cell->mouseState |= INV_ELEMENT_PRESSED;
        return;
    case FRAME_MSG_MOUSE_MOVE: {
        if (!(cell->mouseState & INV_ELEMENT_PRESSED) || (cell->mouseState & INV_ELEMENT_DRAGGING))
            return;
        const float dx = mouse.x - cell->press.x, dy = mouse.y - cell->press.y;
        // An empty cell has nothing to drag, so its press stays a click however far the mouse
        // moves, provided it is released over the cell.
        if (dx * dx + dy * dy >= INV_ELEMENT_DRAG_DISTANCE_SQ && cell->itemId)
            InvElementBeginDrag(cell);
        return;
    }
    case FRAME_MSG_MOUSE_UP: {
        if (mouse.button != 0)
            return;
        // Has to be worked out before the next line clears the pressed bit. A press that became a
        // drag is no click.
        const bool click = (cell->mouseState & INV_ELEMENT_PRESSED) && !(cell->mouseState & INV_ELEMENT_DRAGGING);
        cell->mouseState &= ~INV_ELEMENT_PRESSED;
        if (click && mouse.over) {
            // The point is mapped into the parent's coordinates because the parent is the one that
            // receives it.
            FramePoint at = FrameMapPoint(cell->frameId, {mouse.x, mouse.y}, FrameGetParent(cell->frameId));
            FrameNotifyParent(cell->frameId, INV_ELEMENT_SLOT_NOTIFY_CLICK, &at, nullptr);
        }
        return;
    }
    default:
        return;
    }
}

}  // namespace

int InvElementSlotProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        const uint32_t element = (uint32_t)reinterpret_cast<uintptr_t>(*static_cast<void**>(param));
        ASSERT_TEXT(element < ITEM_ELEMENTS, "element < ITEM_ELEMENTS");
        auto* cell = new (MEM_ALLOC(sizeof(InvElementSlot), 0)) InvElementSlot{};
        cell->frameId = hdr->frameId;
        cell->element = element;
        *hdr->param = cell;
        // Done once for each cell that gets its state, and matched by the release in
        // FRAME_MSG_DESTROY.
        InvElementAcquireLists();
        FrameCreate(hdr->frameId, INV_ELEMENT_COUNT_STYLES, INV_ELEMENT_SLOT_CHILD_COUNT, UiCtlTextProc, nullptr,
                    nullptr);
        FrameSetMouseFlags(hdr->frameId, 0x11, 0);
        FrameRegisterBroadcast(hdr->frameId, ITEM_UI_ITEM_CHANGED);
        // itemId is still 0 here, so the first tip is the one for the element, until the page
        // sends an item.
        InvElementSetTip(cell);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (InvElementSlot* cell = InvElementSlotOf(hdr)) {
            // A cell can be destroyed in the middle of its own drag, and then the drag frame has
            // to be removed here as well.
            if (cell->mouseState & INV_ELEMENT_DRAGGING)
                FrameDestroyDragFrame();
            MemFree(cell);
            *hdr->param = nullptr;
            InvElementReleaseLists();
        }
        return 0;
    default:
        break;
    }
    InvElementSlot* cell = hdr->param ? InvElementSlotOf(hdr) : nullptr;
    if (!cell)
        return FrameDefProc(hdr, param, out);
    const uintptr_t value = reinterpret_cast<uintptr_t>(param);
    switch (hdr->msgId) {
    case INV_ELEMENT_SLOT_MSG_HIGHLIGHT:
        cell->highlight = value ? 1 : 0;
        FrameInvalidate(hdr->frameId);
        return 1;
    case INV_ELEMENT_SLOT_MSG_SET_ITEM:
        // Stored first, because both the tip and the cursor below are chosen by itemId.
        cell->itemId = (uint32_t)value;
        InvElementSetTip(cell);
        InvElementRestCursor(cell);
        FrameInvalidate(hdr->frameId);
        return 1;
    case INV_ELEMENT_SLOT_MSG_GET_STATE:
        if (out)
            *static_cast<InvElementSlotState*>(out) = InvElementStateOf(cell);
        return 1;
    case ITEM_UI_ITEM_CHANGED:
        // A repaint is enough, since painting asks for the quantity again. The first test keeps an
        // empty cell from matching an id of 0.
        if (cell->itemId && (uint32_t)value == cell->itemId)
            FrameInvalidate(hdr->frameId);
        return 0;
    case FRAME_MSG_PAINT:
        InvElementPaint(cell, *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_UP:
        InvElementMouse(cell, hdr->msgId, *static_cast<const FrameMsgMouse*>(param));
        break;
    case FRAME_MSG_DRAG_MOVE:
        InvElementFeedback(cell, *static_cast<const FrameMsgDrag*>(param));
        return 1;
    case FRAME_MSG_DRAG_END:
        // The pressed bit goes together with the dragging bit; if it stayed set, the next mouse
        // move far enough from press would start another drag.
        cell->mouseState &= ~(INV_ELEMENT_DRAGGING | INV_ELEMENT_PRESSED);
        cell->displayFlags &= ~INV_ELEMENT_DISPLAY_DRAGGING;
        FrameDestroyDragFrame();
        InvElementRestCursor(cell);
        FrameInvalidate(hdr->frameId);
        // Sent last, when the cell is already back in its resting state.
        FrameNotifyParent(hdr->frameId, INV_ELEMENT_SLOT_NOTIFY_DRAG_END, nullptr, nullptr);
        return 1;
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        if (const uint32_t count = FrameGetChild(hdr->frameId, INV_ELEMENT_SLOT_CHILD_COUNT))
            FrameSetRect(count, {0, INV_ELEMENT_COUNT_Y},
                         {std::max(0.0f, layout->clientWidth - INV_ELEMENT_COUNT_RIGHT), layout->clientHeight});
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
