// The material page of the storage window: the material bag (bag slot 5)
// as one cell per element, where an item's slot index is its element. A
// dragged item of an element lights that element's cell; dropped, it is
// asked to move into the cell of its element.
#include <algorithm>
#include <new>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/ui/game/inventory/inv.h"
#include "game/ui/game/inventory/inv_int.h"

namespace {

// Bit of an element row's value1 that keeps the element off the page.
constexpr uint32_t INV_ELEMENT_FLAG_NO_CELL = 0x2;
constexpr uint32_t INV_ELEMENT_COLUMNS = 3;
// Cells of 60 by 16 on a pitch of 70 by 20 leave gaps of 10 and 4. The page width follows from the
// columns as 4 + 2 * 70 + 60 + 4 = 208, so a change to any of these needs a new INV_ELEMENT_WIDTH.
constexpr float INV_ELEMENT_CELL_W = 60.0f;
constexpr float INV_ELEMENT_CELL_H = 16.0f;
constexpr float INV_ELEMENT_LEFT = 4.0f;
constexpr float INV_ELEMENT_PITCH_X = 70.0f;
constexpr float INV_ELEMENT_PITCH_Y = 20.0f;
constexpr float INV_ELEMENT_WIDTH = 208.0f;
constexpr float INV_ELEMENT_BOTTOM = 4.0f;
constexpr uint32_t INV_ELEMENT_BACKGROUND_LAYER = 5;
// Has to equal 1 << INV_ELEMENT_BACKGROUND_LAYER, here 1 << 5 = 0x20, because painting tests this
// bit and then draws on that layer.
constexpr uint32_t INV_ELEMENT_BACKGROUND_LAYER_FLAG = 0x20;
constexpr uint32_t INV_ELEMENT_SPLIT_MODIFIER = 0x4;

// State of one page. m_slotItem is indexed by slot, which here is the element, and holds 0 where
// nothing is stored. cellCount is the number of cell frames created and decides the measured
// height.
struct InvElementBag {
    uint32_t frameId;
    uint32_t bagSlot;
    std::vector<uint32_t> m_slotItem;
    uint32_t cellCount;
    uint32_t highlighted;  // ITEM_ELEMENTS: none
};

InvElementBag* InvElementBagOf(const FrameMsgHdr* hdr) {
    return static_cast<InvElementBag*>(*hdr->param);
}

// Child codes are position + 1, which keeps code 0 out of use for cells. The result is 0 for an
// element without a cell, and callers take that as nothing to do.
uint32_t InvElementCellFrame(const InvElementBag* bag, uint32_t element) {
    const uint32_t position = InvElementCellOf(element);
    return position < ITEM_ELEMENTS ? FrameGetChild(bag->frameId, position + 1) : 0;
}

// Rereads the whole bag. The list is first sized to the capacity, capped at ITEM_BAG_CAPACITY_MAX,
// to give the enumeration a buffer, and then cut to the count it returns. An index must therefore
// be tested against size() and not against the capacity.
void InvElementReadBag(InvElementBag* bag) {
    const uint32_t capacity = std::min(ItemCliGetBagCapacity(bag->bagSlot), ITEM_BAG_CAPACITY_MAX);
    bag->m_slotItem.assign(capacity, 0);
    bag->m_slotItem.resize(ItemCliBagEnumItems(bag->bagSlot, capacity, bag->m_slotItem.data()));
}

void InvElementSendItem(const InvElementBag* bag, uint32_t element) {
    const uint32_t cell = InvElementCellFrame(bag, element);
    if (!cell)
        return;
    // An element past the end of the list reads as empty, so its cell is sent 0.
    const uint32_t itemId = element < bag->m_slotItem.size() ? bag->m_slotItem[element] : 0;
    FrameSendMessage(cell, INV_ELEMENT_SLOT_MSG_SET_ITEM, reinterpret_cast<void*>((uintptr_t)itemId), nullptr);
}

void InvElementSendAll(const InvElementBag* bag) {
    for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e)
        InvElementSendItem(bag, e);
}

// Moves the light from the old cell to the new one, with ITEM_ELEMENTS standing for no cell on
// either side. The early return keeps repeated drag queries over the page from sending messages
// and repainting each time.
void InvElementHighlight(InvElementBag* bag, uint32_t element) {
    if (element == bag->highlighted)
        return;
    if (const uint32_t old = bag->highlighted < ITEM_ELEMENTS ? InvElementCellFrame(bag, bag->highlighted) : 0)
        FrameSendMessage(old, INV_ELEMENT_SLOT_MSG_HIGHLIGHT, reinterpret_cast<void*>(0), nullptr);
    bag->highlighted = element;
    if (const uint32_t cell = element < ITEM_ELEMENTS ? InvElementCellFrame(bag, element) : 0)
        FrameSendMessage(cell, INV_ELEMENT_SLOT_MSG_HIGHLIGHT, reinterpret_cast<void*>(1), nullptr);
    FrameInvalidate(bag->frameId);
}

// The element of a dragged item when this page has its cell, else
// ITEM_ELEMENTS.
uint32_t InvElementOfItem(const InvElementBag* bag, uint32_t itemId) {
    // An item that is not ready counts as having no cell, and its element is not asked for.
    if (!InvItemReady(itemId))
        return ITEM_ELEMENTS;
    const uint32_t element = ItemCliGetElement(itemId);
    return element < ITEM_ELEMENTS && InvElementCellFrame(bag, element) ? element : ITEM_ELEMENTS;
}

// Serves both a drop on the page and INV_ELEMENT_MSG_MOVE_HERE. It only sends a request and leaves
// m_slotItem alone; the cells change when the item broadcasts come in.
void InvElementMoveHere(InvElementBag* bag, const InvSlotMove& move) {
    const uint32_t element = InvElementOfItem(bag, move.itemId);
    if (element >= ITEM_ELEMENTS)
        return;
    InvElementHighlight(bag, ITEM_ELEMENTS);
    const uint32_t split = move.split && ItemCliGetQuantity(move.itemId) >= 2 ? 1 : 0;
    // The element doubles as the target position. Item 900 of element 4, dropped without a split
    // on the page of bag slot 5, gives {900, 5, 4, 0}.
    uint32_t record[4] = {move.itemId, bag->bagSlot, element, split};
    FrameBroadcastMessage(UI_MSG_INV_MOVE_ITEM, record, nullptr);
}

// The bag is read first and the items are sent after the cells are made, because
// InvElementSendItem needs both the list and the cell frames.
void InvElementCreate(InvElementBag* bag) {
    InvElementReadBag(bag);
    for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e) {
        const uint32_t position = InvElementCellOf(e);
        if (position >= ITEM_ELEMENTS)
            continue;
        if (FrameGetChild(bag->frameId, position + 1)) {
            LogMsgA(LOG_WARNING, "Material page: element %u shares cell %u; not shown", e, position);
            continue;
        }
        FrameCreate(bag->frameId, 0, position + 1, InvElementSlotProc, reinterpret_cast<void*>((uintptr_t)e), nullptr);
        ++bag->cellCount;
    }
    InvElementSendAll(bag);
    FrameSetMouseFlags(bag->frameId, FRAME_MOUSE_DROP, 0);
    for (uint32_t msg : {(uint32_t)ITEM_UI_BAG_COMPACTED, (uint32_t)ITEM_UI_ITEM_PLACED, (uint32_t)ITEM_UI_ITEM_REMOVED,
                         (uint32_t)ITEM_UI_ITEM_CHANGED})
        FrameRegisterBroadcast(bag->frameId, msg);
}

// The words are inventory id, item id, bag slot and slot index. Events of other inventories or
// bags are dropped first, so the warning below concerns this bag alone.
void InvElementPlaced(InvElementBag* bag, const uint32_t* words, bool placed) {
    if (!words || words[0] != ItemCliGetPlayerInventoryId() || words[2] != bag->bagSlot)
        return;
    const uint32_t index = words[3];
    if (index >= bag->m_slotItem.size()) {
        LogMsgA(LOG_WARNING, "Material page: item %u at slot %u past the %u slots; ignored", words[1], index,
                (uint32_t)bag->m_slotItem.size());
        return;
    }
    bag->m_slotItem[index] = placed ? words[1] : 0;
    InvElementSendItem(bag, index);
}

// Returns 1 for the item messages the page knows, even when they concern another bag, and 0 for
// the rest, which InvElementBagProc then passes to the default handler.
int InvElementBroadcast(InvElementBag* bag, uint32_t msgId, void* param) {
    const auto* words = static_cast<const uint32_t*>(param);
    switch (msgId) {
    case ITEM_UI_BAG_COMPACTED:
        // Only the inventory and the bag are taken from this message, not the slots touched, so
        // the whole list is read again and every cell is sent its item.
        if (words && words[0] == ItemCliGetPlayerInventoryId() && words[1] == bag->bagSlot) {
            InvElementReadBag(bag);
            InvElementSendAll(bag);
        }
        return 1;
    case ITEM_UI_ITEM_PLACED:
        InvElementPlaced(bag, words, true);
        return 1;
    case ITEM_UI_ITEM_REMOVED:
        InvElementPlaced(bag, words, false);
        return 1;
    case ITEM_UI_ITEM_CHANGED: {
        // Here param is the item id itself and not an address, so words must not be read in this
        // case.
        const uint32_t itemId = (uint32_t)reinterpret_cast<uintptr_t>(param);
        if (!itemId)
            return 1;
        // The old list is kept so that the cell the item left is refreshed as well as the one it
        // is in now. If item 7 was at index 2 and is now at 5, cells 2 and 5 are sent. The loop
        // runs to the longer list because the reread may change the size.
        const std::vector<uint32_t> before = bag->m_slotItem;
        InvElementReadBag(bag);
        for (uint32_t e = 0; e < (uint32_t)std::max(before.size(), bag->m_slotItem.size()); ++e) {
            if ((e < before.size() && before[e] == itemId) ||
                (e < bag->m_slotItem.size() && bag->m_slotItem[e] == itemId))
                InvElementSendItem(bag, e);
        }
        return 1;
    }
    default:
        return 0;
    }
}

void InvElementLayout(const InvElementBag* bag, float height) {
    for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e) {
        const uint32_t cell = InvElementCellFrame(bag, e);
        if (!cell)
            continue;
        const uint32_t position = InvElementCellOf(e);
        // Position 4 at a height of 84 is column 1, row 1, so x = 4 + 70 = 74 and y = 84 - 2 * 20
        // = 44. Rows are counted from the height down, so a later row has a smaller y.
        const float x = INV_ELEMENT_LEFT + (float)(position % INV_ELEMENT_COLUMNS) * INV_ELEMENT_PITCH_X;
        const float y = height - (float)(position / INV_ELEMENT_COLUMNS + 1) * INV_ELEMENT_PITCH_Y;
        FrameSetRect(cell, {x, y}, {INV_ELEMENT_CELL_W, INV_ELEMENT_CELL_H});
    }
}

}  // namespace

// Gives the position of an element's cell on the page, or ITEM_ELEMENTS when it has none. An
// element out of range, the no-cell flag and a value2 past the range all lead to that one result,
// so callers need a single test.
uint32_t InvElementCellOf(uint32_t element) {
    if (element >= ITEM_ELEMENTS)
        return ITEM_ELEMENTS;
    const ItemElementData* row = ConstItemGetElement(element);
    if (row->value1 & INV_ELEMENT_FLAG_NO_CELL)
        return ITEM_ELEMENTS;
    return std::min(row->value2, ITEM_ELEMENTS);
}

int InvElementBagProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        // The create parameter points at a pointer-sized value that is the bag slot itself, not an
        // address.
        const uint32_t bagSlot = (uint32_t)reinterpret_cast<uintptr_t>(*static_cast<void**>(param));
        ASSERT_TEXT(bagSlot < ITEM_BAG_SLOTS, "bagSlot < ITEM_BAG_SLOTS");
        auto* bag = new (MEM_ALLOC(sizeof(InvElementBag), 0)) InvElementBag{};
        bag->frameId = hdr->frameId;
        bag->bagSlot = bagSlot;
        // The zeroed state would claim that element 0 is lit, and InvElementHighlight would then
        // skip the first request to light it.
        bag->highlighted = ITEM_ELEMENTS;
        *hdr->param = bag;
        InvElementCreate(bag);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (InvElementBag* bag = InvElementBagOf(hdr)) {
            // The state was built by placement new and owns a vector, so its destructor has to run
            // before MemFree or the vector's storage would leak.
            bag->~InvElementBag();
            MemFree(bag);
            *hdr->param = nullptr;
        }
        return 0;
    default:
        break;
    }
    InvElementBag* bag = hdr->param ? InvElementBagOf(hdr) : nullptr;
    if (!bag)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case INV_ELEMENT_MSG_MOVE_HERE:
        if (param)
            InvElementMoveHere(bag, *static_cast<const InvSlotMove*>(param));
        return 1;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        wchar_t path[3];
        if ((paint->layers & INV_ELEMENT_BACKGROUND_LAYER_FLAG) && FileIdToPath(INV_ART_BAG_BACKGROUND, path))
            FrameAddArtNineSliceThirds(hdr->frameId, paint->clientRect, path, FrameDims{32, 32}, 7, 0,
                                       INV_ELEMENT_BACKGROUND_LAYER, nullptr);
        break;
    }
    case FRAME_MSG_DRAG_QUERY: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        // Starts as no cell, so a drag of another type or without data turns off a lit cell and
        // reports 0. The query thus both answers whether the drop is taken and moves the light.
        uint32_t element = ITEM_ELEMENTS;
        if (drag->dragType == INV_DRAG_ITEM && drag->data)
            element = InvElementOfItem(bag, *static_cast<const uint32_t*>(drag->data));
        InvElementHighlight(bag, element);
        if (drag->result)
            *drag->result = element < ITEM_ELEMENTS ? (uint32_t)INV_DROP_MOVE : 0u;
        return 1;
    }
    case FRAME_MSG_DRAG_TARGET:
        if (!param)
            InvElementHighlight(bag, ITEM_ELEMENTS);
        return 1;
    case FRAME_MSG_DROP: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        if (drag->dragType == INV_DRAG_ITEM && drag->data) {
            const InvSlotMove move = {*static_cast<const uint32_t*>(drag->data),
                                      (drag->modifiers & INV_ELEMENT_SPLIT_MODIFIER) ? 1u : 0u};
            InvElementMoveHere(bag, move);
        }
        // InvElementMoveHere returns early for an item without a cell here, so the light is turned
        // off again; if it is already off, this does nothing.
        InvElementHighlight(bag, ITEM_ELEMENTS);
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId == INV_ELEMENT_SLOT_NOTIFY_DRAG_END && !FrameIsDestroying(hdr->frameId))
            FrameNotifyParent(hdr->frameId, INV_ELEMENT_NOTIFY_DRAG_END, nullptr, nullptr);
        return 1;
    }
    case FRAME_MSG_LAYOUT:
        InvElementLayout(bag, static_cast<const FrameMsgLayout*>(param)->clientHeight);
        break;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        // Rounds up to whole rows: 10 cells give (10 + 2) / 3 = 4 rows and a height of 4 * 20 + 4
        // = 84.
        const uint32_t rows = (bag->cellCount + INV_ELEMENT_COLUMNS - 1) / INV_ELEMENT_COLUMNS;
        *measure->size = {INV_ELEMENT_WIDTH, (float)rows * INV_ELEMENT_PITCH_Y + INV_ELEMENT_BOTTOM};
        return 1;
    }
    default:
        // A broadcast the page knows ends here with 0; other messages go on to FrameDefProc.
        if (hdr->msgId > 0x10000000 && InvElementBroadcast(bag, hdr->msgId, param))
            return 0;
        break;
    }
    return FrameDefProc(hdr, param, out);
}
