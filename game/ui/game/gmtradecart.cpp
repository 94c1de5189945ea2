// The trade cart and its slots.
#include "game/ui/game/gmtradecart.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/gmitemsplit.h"
#include "game/ui/uiicon.h"

namespace {

constexpr uint32_t CART_FLAG_PLAYER_ADDED = 0x1;  // the player's add awaits its result
constexpr uint32_t CART_FLAG_LOCKED = 0x2;        // nothing can leave the cart
constexpr uint32_t CART_CHILD_SPLIT = 2;
constexpr uint32_t CART_TEXT_SPLIT_OK = 1097;
constexpr uint32_t CART_TEXT_SPLIT_PROMPT = 1098;
constexpr uint32_t CART_TEXT_START = 1;
constexpr uint32_t CART_TEXT_SEPARATOR = 8;
constexpr uint32_t CART_TEXT_ONE = 75295;
constexpr uint32_t CART_NAME_FLAGS = 255;
constexpr uint32_t CART_SUMMARY_LAYER = 21;

// What the slots ask of the cart (their grandparent).
enum : uint32_t {
    CART_MSG_IS_READ_ONLY = 90,  // out: uint32_t
    CART_MSG_MAY_TAKE = 91,      // param: item id; out: uint32_t, 1 when not in the cart yet
    CART_MSG_SLOT_GOT = 92,      // param: const uint32_t[2] {slot index, item id or 0}
    CART_MSG_GET_STATE = 93,     // out: CartState
};

// A copy of what a cart holds, filled by CART_MSG_GET_STATE. Readers outside the cart work on this
// copy and never hold a pointer into the cart's own memory.
struct CartState {
    bool readOnly;
    uint32_t count;
    GmTradeCartItem items[TRADE_CART_SLOTS];
};

// Slot look and drag.
constexpr float SLOT_WIDTH = 52.0f;
constexpr float SLOT_HEIGHT = 64.0f;
constexpr float SLOT_DRAG_WIDTH = 39.0f;
constexpr float SLOT_DRAG_HEIGHT = 48.0f;
// Squared distance in both axes together, so no square root is needed: a move of (2, 2) gives 8
// and is still a click, a move of (3, 0) gives 9 and starts a drag.
constexpr float SLOT_DRAG_DISTANCE_SQ = 9.0f;
// Differs from the two types a slot accepts (5 and 6), so an item dragged out of a cart slot
// cannot be dropped on a cart slot.
constexpr uint32_t SLOT_DRAG_TYPE = 7;
constexpr uint32_t SLOT_DROP_ELSEWHERE = 5;
constexpr uint32_t SLOT_DROP_ACCEPT = 3;
constexpr uint32_t SLOT_DRAG_ITEM = 5;
constexpr uint32_t SLOT_DRAG_BAG = 6;
constexpr uint32_t SLOT_ITEM_FLAG_NO_TRADE = 0x100;
constexpr uint32_t SLOT_VEIL_COLOR = 0x80FFFFFF;
constexpr uint32_t SLOT_VEIL_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t SLOT_VEIL_TEXTURE_FLAGS = 0x12;
constexpr uint32_t SLOT_VEIL_LAYER = 8;
constexpr uint32_t SLOT_CURSOR_ACCEPT = 8957;
constexpr uint32_t SLOT_CURSOR_REFUSE_ART = 89820;
constexpr uint32_t SLOT_CURSOR_REFUSE = 9075;
constexpr int32_t SLOT_CURSOR_HOTSPOT[2] = {7, 14};

constexpr uint32_t SLOT_ARMED = 0x1;
constexpr uint32_t SLOT_DRAGGING = 0x2;

// State of one cart frame, the player's or the partner's. The entries are packed: items[0] to
// items[count - 1] are in use, the rest are {0, 0}, and count never passes capacity. Slots change
// nothing themselves. They send CART_MSG_SLOT_GOT, the cart changes its list in Add or TakeOut,
// pushes the result back into the slot frames with ShowSlot and then tells its parent, which talks
// to the trade client.
struct GmTradeCart {
    uint32_t flags;
    uint32_t capacity;
    uint32_t frameId;
    bool readOnly;
    uint32_t count;
    GmTradeCartItem items[TRADE_CART_SLOTS];
    // Fixed at creation, while readOnly is switched as the trade goes on. ItemChanged needs this
    // one, because the player's cart can be read-only at the moment an item vanishes.
    bool own;  // made writable: the player's own cart
};

// State of one slot frame. It holds no item id: the item shown belongs to the item image base
// class and is asked for with SlotItem. The index is the slot's fixed position, and items move
// past it when an earlier one leaves.
struct GmTradeCartSlot {
    uint32_t frameId;
    uint32_t index;
    FramePoint press;
    uint32_t state;      // SLOT_ARMED, SLOT_DRAGGING
    bool highlight;      // something droppable is over the slot
    bool draggingLook;
};

// The class check keeps this private message number from reaching a frame of another class. For 0
// or a foreign frame the result stays zeroed: no items, not read-only.
CartState StateOf(uint32_t cart) {
    CartState state = {};
    if (cart && FrameHasClass(cart, GmTradeCartProc))
        FrameSendMessage(cart, CART_MSG_GET_STATE, nullptr, &state);
    return state;
}

// The slots are items of the list frame, not direct children of the cart, hence the two steps.
// Callers must be ready for 0.
uint32_t SlotFrame(const GmTradeCart* cart, uint32_t index) {
    return CtlFrameListGetItemFrameId(FrameGetChild(cart->frameId, GM_TRADE_CART_CHILD_SLOTS), index);
}

// Shows the cart's entry of slot index in its frame.
void ShowSlot(const GmTradeCart* cart, uint32_t index) {
    const uint32_t frame = SlotFrame(cart, index);
    if (!frame)
        return;
    // An index at or past count gives the empty entry. TakeOut relies on this to blank the slot
    // that its shift has freed.
    const GmTradeCartItem entry = index < cart->count ? cart->items[index] : GmTradeCartItem{0, 0};
    // An offered item the item client knows nothing of shows as an empty slot.
    const uint32_t shown = entry.itemId && ItemCliValidate(entry.itemId) ? entry.itemId : 0;
    GmCtlItemImageItem record = {0, shown, GM_CTL_ITEM_TYPE_ITEM};
    FrameSendMessage(frame, GM_CTL_ITEM_MSG_SET_ITEM, &record, nullptr);
    FrameSendMessage(frame, GM_CTL_ITEM_MSG_SET_STACK_COUNT,
                     reinterpret_cast<void*>((uintptr_t)(shown ? entry.quantity : 0)), nullptr);
    FrameInvalidate(frame);
}

// Builds the list of names from scratch after every add and removal. Entries that are unknown,
// have no details yet or have an empty name are skipped.
void RebuildSummary(const GmTradeCart* cart) {
    TextWordArray text;
    TextBufferEncodeId(&text, CART_TEXT_START);
    bool first = true;
    for (uint32_t i = 0; i < cart->count; ++i) {
        const GmTradeCartItem& entry = cart->items[i];
        if (!ItemCliValidate(entry.itemId) || !ItemCliIsDetailed(entry.itemId))
            continue;
        const wchar_t* name = nullptr;
        const wchar_t* description = nullptr;
        ItemCliGetNameEx(entry.itemId, CART_NAME_FLAGS, entry.quantity, 0, &name, &description);
        if (!name || !*name)
            continue;
        // The separator goes in only once the next name is known to exist, so a skipped entry
        // leaves no double or trailing separator: A, an unknown item and B give "A. B".
        if (!first)
            TextBufferAppend(&text, CART_TEXT_SEPARATOR, {{TEXT_PARAM_STR1, L". "}});
        first = false;
        if (entry.quantity == 1)
            TextBufferAppend(&text, CART_TEXT_ONE, {{TEXT_PARAM_CODED1, name}});
        else
            TextBufferAppendCoded(&text, name);
    }
    CtlTextMlSetCodedText(FrameGetChild(cart->frameId, GM_TRADE_CART_CHILD_SUMMARY), text.Ptr());
}

// The veil of a read-only cart is decided while a slot paints, so a change of readOnly shows only
// after the slots are invalidated.
void RepaintSlots(const GmTradeCart* cart) {
    for (uint32_t i = 0; i < TRADE_CART_SLOTS; ++i)
        if (const uint32_t frame = SlotFrame(cart, i))
            FrameInvalidate(frame);
}

void OpenSplit(GmTradeCart* cart, uint32_t itemId) {
    // One split dialog at a time: dropping a second stack replaces the question about the first,
    // which is then not added.
    if (const uint32_t old = FrameGetChild(cart->frameId, CART_CHILD_SPLIT))
        FrameDestroy(old);
    static GmItemSplitParam split;
    // Static, so the record outlives this call. The item is not in the cart yet: the answer
    // arrives as GM_ITEM_SPLIT_NOTIFY_OK and goes through Add again, which repeats the read-only
    // and capacity checks.
    split = GmItemSplitParam{itemId, TextEncodeId(CART_TEXT_SPLIT_OK), TextEncodeId(CART_TEXT_SPLIT_PROMPT)};
    const uint32_t dialog = FrameCreate(cart->frameId, 0, CART_CHILD_SPLIT, GmItemSplitProc, &split, L"ItemSplit");
    if (dialog)
        FrameSubclass(dialog, UiCtlDlgProc, 0);
}

// Adds an item: quantity 0 is a drop, which asks how many of a stack.
void Add(GmTradeCart* cart, uint32_t itemId, uint32_t quantity, bool player) {
    // Only the player's adds are held back. The window fills the partner's cart, which is
    // read-only, through GM_TRADE_CART_MSG_ADD with player false.
    if (player && cart->readOnly) {
        // The cart became read-only while the split dialog was open.
        LogMsgA(LOG_VERBOSE, "Trade cart: item %u not added: the cart is read-only", itemId);
        return;
    }
    // A full cart ignores the item without a word. The slot has already answered the drop as
    // accepted by then, since CART_MSG_MAY_TAKE looks only for duplicates.
    if (cart->count >= cart->capacity)
        return;
    if (!quantity) {
        if (!ItemCliValidate(itemId)) {
            LogMsgA(LOG_DIAGNOSTIC, "Trade cart: item %u is not known; not added", itemId);
            return;
        }
        // A stack of 5 opens the split dialog and ends here, while a single item goes straight in.
        // A reported quantity of 0 is stored as 1, because no entry may have quantity 0 (TakeOut
        // asserts it).
        const uint32_t own = ItemCliGetQuantity(itemId);
        if (own > 1) {
            OpenSplit(cart, itemId);
            return;
        }
        quantity = own ? own : 1;
    }
    // The item goes behind the last entry, whichever slot it was dropped on, which keeps the list
    // packed.
    cart->items[cart->count] = GmTradeCartItem{itemId, quantity};
    ++cart->count;
    ShowSlot(cart, cart->count - 1);
    if (player) {
        cart->flags |= CART_FLAG_PLAYER_ADDED;
        GmTradeCartItem added = {itemId, quantity};
        // Sent only after the entry is stored and shown: the parent may have the add refused at
        // once and send GM_TRADE_CART_MSG_UNDO_ADD from inside this call, which must find the
        // item. The summary is built afterwards from whatever is left.
        FrameNotifyParent(cart->frameId, GM_TRADE_CART_NOTIFY_ADDED, &added, nullptr);
    }
    RebuildSummary(cart);
}

// Takes the item at index out; the following items move down one slot.
void TakeOut(GmTradeCart* cart, uint32_t index, bool notify) {
    // The single place where the lock is enforced. Callers get no answer, so one that loops until
    // the cart is empty has to test the lock itself.
    if ((cart->flags & CART_FLAG_LOCKED) || index >= cart->count)
        return;
    // Copied before the shift overwrites it, as the parent is told the id and quantity at the end.
    const GmTradeCartItem gone = cart->items[index];
    // With items 11 to 17 and index 2, items 14 to 17 move to places 2 to 5, count drops to 6 and
    // place 6 is cleared.
    for (uint32_t i = index; i + 1 < cart->count; ++i) {
        cart->items[i] = cart->items[i + 1];
        ASSERT_TEXT(cart->items[i].quantity, "stackCount");
    }
    --cart->count;
    cart->items[cart->count] = GmTradeCartItem{0, 0};
    // The bound includes count, which is already lowered, so the freed last slot is redrawn as
    // empty too.
    for (uint32_t i = index; i <= cart->count; ++i)
        ShowSlot(cart, i);
    RebuildSummary(cart);
    // The notice comes last, when list, slots and summary agree again, because the parent can
    // query or change the cart from its handler.
    if (notify) {
        GmTradeCartItem record = gone;
        FrameNotifyParent(cart->frameId, GM_TRADE_CART_NOTIFY_REMOVED, &record, nullptr);
    }
}

// Gives the first match or -1. Drops are tested for duplicates beforehand, but
// GM_TRADE_CART_MSG_ADD is not.
int32_t IndexOf(const GmTradeCart* cart, uint32_t itemId) {
    for (uint32_t i = 0; i < cart->count; ++i)
        if (cart->items[i].itemId == itemId)
            return (int32_t)i;
    return -1;
}

void Create(const FrameMsgHdr* hdr) {
    // The braces zero every field. FRAME_MSG_DESTROY frees the block with MemFree and runs no
    // destructor, so the struct must not gain members that need one.
    auto* cart = new (MEM_ALLOC(sizeof(GmTradeCart), 0)) GmTradeCart{};
    *hdr->param = cart;
    cart->frameId = hdr->frameId;
    cart->capacity = TRADE_CART_SLOTS;
    cart->readOnly = FrameTestStyles(hdr->frameId, GM_TRADE_CART_STYLE_READ_ONLY);
    cart->own = !cart->readOnly;
    const uint32_t summary =
        FrameCreate(hdr->frameId, 0, GM_TRADE_CART_CHILD_SUMMARY, CtlTextMlProc, nullptr, L"Summary");
    FrameSetLayer(summary, CART_SUMMARY_LAYER);
    FrameShow(summary, 0);
    const uint32_t list =
        FrameCreate(hdr->frameId, 0, GM_TRADE_CART_CHILD_SLOTS, CtlFrameListProc, nullptr, L"Slots");
    // The unary plus turns the lambda into a plain function pointer that fits the message
    // parameter, so it cannot capture anything. Slots stand side by side: slot 2 starts at x = 2 *
    // 52 = 104.
    FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_LAYOUT,
                     reinterpret_cast<void*>(+[](uint32_t, TArray<uint32_t>* items, const FrameMsgLayout*) {
                         for (uint32_t i = 0; i < items->Count(); ++i)
                             FrameSetRect((*items)[i], FramePoint{i * SLOT_WIDTH, 0.0f},
                                          FrameSize{SLOT_WIDTH, SLOT_HEIGHT});
                     }),
                     nullptr);
    FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_MEASURE,
                     reinterpret_cast<void*>(+[](uint32_t, TArray<uint32_t>*, const FrameMsgMeasure* msg) {
                         *msg->size = FrameSize{TRADE_CART_SLOTS * SLOT_WIDTH, SLOT_HEIGHT};
                     }),
                     nullptr);
    for (uint32_t i = 0; i < TRADE_CART_SLOTS; ++i) {
        // The slot copies the number while it is being created, so the address of a loop local is
        // enough.
        uint32_t index = i;
        CtlFrameListAddItem(list, 0, i, GmTradeCartSlotProc, &index);
    }
    FrameRegisterBroadcast(hdr->frameId, ITEM_UI_ITEM_CHANGED);
    FrameRegisterBroadcast(hdr->frameId, UI_MSG_ITEM_ICON_CHANGED);
    FrameRegisterBroadcast(hdr->frameId, ITEM_UI_ITEM_REMOVED);
}

// The item of a broadcast changed: repaint its slot, or take it out when
// the item client no longer knows it. (The item client's status bit 4 marks
// an item of the own inventory, which every own offered item is: it cannot
// mean that the item left.)
void ItemChanged(GmTradeCart* cart, uint32_t itemId) {
    // Id 0 marks an empty entry and must not be searched for.
    const int32_t index = itemId ? IndexOf(cart, itemId) : -1;
    if (index < 0)
        return;
    // The test is own, not readOnly: an item that vanishes after the offer was submitted must
    // still leave the player's cart and be reported. In the partner's cart an unknown item keeps
    // its entry and shows as an empty slot.
    if (!ItemCliValidate(itemId) && cart->own)
        TakeOut(cart, (uint32_t)index, true);
    else
        ShowSlot(cart, (uint32_t)index);
}

// The slot row sits on the bottom edge: a client height of 100 puts it at y = 36. The summary gets
// the full width but no height.
void Layout(const GmTradeCart* cart, const FrameMsgLayout& layout) {
    const float slotsHeight = SLOT_HEIGHT;
    FrameSetRect(FrameGetChild(cart->frameId, GM_TRADE_CART_CHILD_SLOTS),
                 FramePoint{0.0f, layout.clientHeight - slotsHeight},
                 FrameSize{TRADE_CART_SLOTS * SLOT_WIDTH, slotsHeight});
    FrameSetRect(FrameGetChild(cart->frameId, GM_TRADE_CART_CHILD_SUMMARY), FramePoint{0.0f, 0.0f},
                 FrameSize{layout.clientWidth, 0.0f});
}

// ---------------------------------------------------------------------------
// Slots.

GmTradeCartSlot* SlotOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<GmTradeCartSlot*>(*hdr->param) : nullptr;
}

uint32_t SlotCart(uint32_t slot) {
    return FrameGetParent(FrameGetParent(slot));
}

// The answer starts at 0, so a slot without a cart counts as writable but may take nothing. Use it
// only for messages that write a single uint32_t: CART_MSG_GET_STATE would write far past it.
uint32_t AskCart(uint32_t slot, uint32_t msgId, void* param) {
    uint32_t answer = 0;
    const uint32_t cart = SlotCart(slot);
    if (cart)
        FrameSendMessage(cart, msgId, param, &answer);
    return answer;
}

bool SlotReadOnly(uint32_t slot) {
    return AskCart(slot, CART_MSG_IS_READ_ONLY, nullptr) != 0;
}

uint32_t SlotItem(uint32_t slot) {
    uint32_t itemId = 0;
    FrameSendMessage(slot, GM_CTL_ITEM_MSG_GET_ITEM, nullptr, &itemId);
    return itemId;
}

// One message serves both directions: an item id asks the cart to add that item, 0 asks it to take
// out the entry at this slot's index. The cart may redraw this very slot before the call returns.
void SlotReport(const GmTradeCartSlot* slot, uint32_t itemId) {
    uint32_t record[2] = {slot->index, itemId};
    AskCart(slot->frameId, CART_MSG_SLOT_GOT, record);
}

void SlotUpdateLook(const GmTradeCartSlot* slot) {
    // The flags are rebuilt whole from both booleans each time, so highlight and dragging look can
    // change in any order without leaving an old bit behind.
    uint32_t flags = GM_CTL_ITEM_FLAG_STACK_COUNT;
    if (slot->highlight)
        flags |= GM_CTL_ITEM_FLAG_FRAME_ALT;
    if (slot->draggingLook)
        flags |= GM_CTL_ITEM_FLAG_BACKGROUND_ALT;
    FrameSendMessage(slot->frameId, GM_CTL_ITEM_MSG_SET_FLAGS, reinterpret_cast<void*>((uintptr_t)flags), nullptr);
    FrameInvalidate(slot->frameId);
}

// Decides both the query during a drag and the drop itself. The drop has to ask again, because the
// cart may have become read-only or received the item in between.
bool SlotDropAcceptable(const GmTradeCartSlot* slot, const FrameMsgDrag& drag) {
    if ((drag.dragType != SLOT_DRAG_ITEM && drag.dragType != SLOT_DRAG_BAG) || !drag.data)
        return false;
    if (SlotReadOnly(slot->frameId))
        return false;
    uint32_t itemId = *static_cast<const uint32_t*>(drag.data);
    // Only a known item in one of the basic bags passes, which keeps out the partner's items: the
    // item client knows them, but they are in no carried bag.
    if (!itemId || !ItemCliValidate(itemId) || !ItemCliIsBagIndexBasic(ItemCliGetBagSlot(itemId)))
        return false;
    const ItemData* data = ItemCliGetData(itemId);
    if (!data || (data->flags & SLOT_ITEM_FLAG_NO_TRADE))
        return false;
    if (drag.dragType == SLOT_DRAG_BAG) {
        // Preset to a value outside the valid range, so a dragged bag is refused only when the
        // call below reports a real bag slot for it.
        uint32_t bagSlot = ITEM_BAG_SLOTS;
        ItemClient::CItem* const* items = nullptr;
        uint32_t capacity = 0;
        ItemCliGetItemBag(itemId, &bagSlot, &items, &capacity);
        if (bagSlot < ITEM_BAG_SLOTS)
            return false;
    }
    return AskCart(slot->frameId, CART_MSG_MAY_TAKE, reinterpret_cast<void*>((uintptr_t)itemId)) != 0;
}

void SlotFeedback(uint32_t frame, bool accepted) {
    wchar_t path[3];
    if (accepted) {
        if (FileIdToPath(SLOT_CURSOR_ACCEPT, path))
            FrameSetCursorFile(frame, path);
        return;
    }
    wchar_t art[3];
    if (FileIdToPath(SLOT_CURSOR_REFUSE_ART, art))
        FrameSetCursorArtFile(frame, art, SLOT_CURSOR_HOTSPOT);
    if (FileIdToPath(SLOT_CURSOR_REFUSE, path))
        FrameSetCursorFile(frame, path);
}

void SlotBeginDrag(GmTradeCartSlot* slot, uint32_t itemId) {
    GmCtlItemImageCreateParam picture = {GM_CTL_ITEM_FLAG_STACK_COUNT, 0, itemId, GM_CTL_ITEM_TYPE_ITEM};
    // The offset is half the picture's size, 19.5 by 24, which centres it on the pointer. If no
    // picture can be made the drag still starts, just without one.
    const uint32_t drag =
        FrameCreateDragFrame(0, GmCtlItemImageProc, &picture, FrameSize{SLOT_DRAG_WIDTH, SLOT_DRAG_HEIGHT},
                             FramePoint{SLOT_DRAG_WIDTH / 2, SLOT_DRAG_HEIGHT / 2});
    if (drag) {
        uint32_t quantity = 0;
        FrameSendMessage(slot->frameId, GM_CTL_ITEM_MSG_GET_STACK_COUNT, nullptr, &quantity);
        FrameSendMessage(drag, GM_CTL_ITEM_MSG_SET_STACK_COUNT, reinterpret_cast<void*>((uintptr_t)quantity),
                         nullptr);
    }
    // Set before the drag begins, so that further mouse moves do not start a second one.
    slot->state |= SLOT_DRAGGING;
    slot->draggingLook = true;
    SlotUpdateLook(slot);
    FrameDragBegin(slot->frameId, 0, 0, SLOT_DRAG_TYPE, &itemId, sizeof(itemId));
}

void SlotPaint(const GmTradeCartSlot* slot, const FrameMsgPaint& paint) {
    // Painting happens layer by layer, and the veil belongs to the pass with bit 8 (0x100) alone.
    // Read-only is asked on each paint rather than stored in the slot.
    if (!(paint.layers & (1u << SLOT_VEIL_LAYER)) || !SlotReadOnly(slot->frameId))
        return;
    const GrColor veil = {SLOT_VEIL_COLOR};
    HGrMaterial material = GrBuildMaterialColor(&veil, SLOT_VEIL_MATERIAL_FLAGS, SLOT_VEIL_TEXTURE_FLAGS);
    if (!material)
        return;
    FrameAddMaterial(slot->frameId, paint.clientRect, material, {1, 1}, {0, 0}, SLOT_VEIL_LAYER, nullptr);
    // A new material is built on every such paint, so its handle must be closed here or handles
    // would pile up.
    HandleClose(material);
}

}  // namespace

uint32_t GmTradeCartGetCount(uint32_t cart) {
    return StateOf(cart).count;
}

GmTradeCartItem GmTradeCartGetSlot(uint32_t cart, uint32_t index) {
    const CartState state = StateOf(cart);
    // An index past the last item gives {0, 0} rather than failing.
    return index < state.count ? state.items[index] : GmTradeCartItem{0, 0};
}

bool GmTradeCartIsReadOnly(uint32_t cart) {
    return StateOf(cart).readOnly;
}

int GmTradeCartProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Creation and destruction are handled first, because the cart's state does not exist before
    // the one and is gone after the other. All later cases can rely on a non-null cart.
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        ASSERT_TEXT(hdr->param && !*hdr->param, "!*hdr.param");
        Create(hdr);
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param) {
            MemFree(*hdr->param);
            *hdr->param = nullptr;
        }
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    GmTradeCart* cart = hdr->param ? static_cast<GmTradeCart*>(*hdr->param) : nullptr;
    if (!cart)
        return FrameDefProc(hdr, param, out);
    // Several messages carry a number in the pointer itself (an item id or a switch), others a
    // real pointer. Each case must use the form its message has.
    const uintptr_t value = reinterpret_cast<uintptr_t>(param);
    switch (hdr->msgId) {
    case GM_TRADE_CART_MSG_ADD: {
        const auto* item = static_cast<const GmTradeCartItem*>(param);
        if (item && item->itemId)
            Add(cart, item->itemId, item->quantity, false);
        return 1;
    }
    case GM_TRADE_CART_MSG_CONFIRM:
        if (cart->count)
            cart->flags &= ~CART_FLAG_PLAYER_ADDED;
        return 1;
    case GM_TRADE_CART_MSG_CLEAR:
        // Works from the back, so nothing has to shift, and the parent hears of each item. The
        // lock is tested here as well because TakeOut would do nothing on a locked cart and the
        // loop would never end.
        while (cart->count && !(cart->flags & CART_FLAG_LOCKED))
            TakeOut(cart, cart->count - 1, true);
        return 1;
    case GM_TRADE_CART_MSG_UNDO_ADD: {
        // Naming the item matters when the cart changed while the add was pending: with 11, 12, 13
        // in the cart, undoing 12 leaves 11, 13, whereas taking the last would remove 13. Without
        // an id the last entry goes. The parent asked for this, so it gets no removal notice.
        const int32_t index = value ? IndexOf(cart, (uint32_t)value) : (int32_t)cart->count - 1;
        if (index >= 0)
            TakeOut(cart, (uint32_t)index, false);
        cart->flags &= ~CART_FLAG_PLAYER_ADDED;
        return 1;
    }
    case GM_TRADE_CART_MSG_SET_READ_ONLY:
        // Stops the player's own adds and removals only. Messages from the window and items that
        // vanish still change the cart; for those there is the lock.
        cart->readOnly = value != 0;
        RepaintSlots(cart);
        return 1;
    case GM_TRADE_CART_MSG_SET_LOCKED:
        if (value)
            cart->flags |= CART_FLAG_LOCKED;
        else
            cart->flags &= ~CART_FLAG_LOCKED;
        return 1;
    case CART_MSG_GET_STATE:
        if (out) {
            auto* state = static_cast<CartState*>(out);
            state->readOnly = cart->readOnly;
            state->count = cart->count;
            for (uint32_t i = 0; i < TRADE_CART_SLOTS; ++i)
                state->items[i] = cart->items[i];
        }
        return 1;
    case CART_MSG_IS_READ_ONLY:
        if (out)
            *static_cast<uint32_t*>(out) = cart->readOnly ? 1 : 0;
        return 1;
    case CART_MSG_MAY_TAKE:
        if (out)
            *static_cast<uint32_t*>(out) = IndexOf(cart, (uint32_t)value) < 0 ? 1 : 0;
        return 1;
    case CART_MSG_SLOT_GOT: {
        const auto* record = static_cast<const uint32_t*>(param);
        if (!record)
            return 1;
        // Quantity 0 makes Add look up the stack size and ask if needed. Add does its own
        // read-only check, whereas TakeOut has none, so the removal is checked here.
        if (record[1])
            Add(cart, record[1], 0, true);
        else if (!cart->readOnly)
            TakeOut(cart, record[0], true);
        return 1;
    }
    case ITEM_UI_ITEM_CHANGED:
    case UI_MSG_ITEM_ICON_CHANGED:
        ItemChanged(cart, (uint32_t)value);
        return 0;
    case ITEM_UI_ITEM_REMOVED: {
        // {inventory, item, bag slot, slot}
        const auto* words = static_cast<const uint32_t*>(param);
        // Read-only is deliberately not tested: an item that left the inventory while the offer is
        // out must leave the cart too, and the notice lets the parent take the offer back. Only a
        // locked cart keeps it.
        const int32_t index = words && words[1] ? IndexOf(cart, words[1]) : -1;
        if (index >= 0)
            TakeOut(cart, (uint32_t)index, true);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->childCode == CART_CHILD_SPLIT && notify->notifyId == GM_ITEM_SPLIT_NOTIFY_OK && notify->param) {
            const auto* result = static_cast<const GmItemSplitResult*>(notify->param);
            // An answer of 0 adds nothing. Passing it on would make Add open the split dialog
            // again.
            if (result->quantity)
                Add(cart, result->itemId, result->quantity, true);
            return 1;
        }
        break;
    }
    case FRAME_MSG_LAYOUT:
        Layout(cart, *static_cast<const FrameMsgLayout*>(param));
        break;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = FrameSize{TRADE_CART_SLOTS * SLOT_WIDTH, SLOT_HEIGHT};
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int GmTradeCartSlotProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    // Asked before the slot has any state. Naming the item image as base class gives the slot its
    // picture, item id and stack count, which the GM_CTL_ITEM messages here rely on.
    case FRAME_MSG_CLASS_INFO: {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = GmCtlItemImageProc;
        *info->baseCreateParam = nullptr;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        auto* slot = new (MEM_ALLOC(sizeof(GmTradeCartSlot), 0)) GmTradeCartSlot{};
        slot->frameId = hdr->frameId;
        // The parameter points to the creation pointer, which in turn points to the index, so it
        // takes two steps to read. Without either one the slot gets index 0.
        const auto* index = param ? *static_cast<const uint32_t* const*>(param) : nullptr;
        slot->index = index ? *index : 0;
        *hdr->param = slot;
        FrameSetMouseFlags(hdr->frameId, FRAME_MOUSE_DROP, 0);
        SlotUpdateLook(slot);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (GmTradeCartSlot* slot = SlotOf(hdr)) {
            MemFree(slot);
            *hdr->param = nullptr;
        }
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    GmTradeCartSlot* slot = SlotOf(hdr);
    if (!slot)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        SlotPaint(slot, *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        if (mouse->button != 0 || SlotReadOnly(slot->frameId))
            break;
        // A double click takes the item out at once and does not arm the slot. A single press only
        // remembers where it happened, and MOUSE_MOVE decides whether it becomes a drag.
        if (mouse->doubleClick) {
            if (SlotItem(slot->frameId))
                SlotReport(slot, 0);
        } else {
            slot->state |= SLOT_ARMED;
            slot->press = FramePoint{mouse->x, mouse->y};
        }
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        if (!(slot->state & SLOT_ARMED) || (slot->state & SLOT_DRAGGING))
            break;
        const uint32_t itemId = SlotItem(slot->frameId);
        const float dx = mouse->x - slot->press.x;
        const float dy = mouse->y - slot->press.y;
        // An empty slot never starts a drag, however far the mouse moves.
        if (itemId && dx * dx + dy * dy >= SLOT_DRAG_DISTANCE_SQ)
            SlotBeginDrag(slot, itemId);
        break;
    }
    case FRAME_MSG_MOUSE_UP:
        slot->state &= ~(SLOT_ARMED | SLOT_DRAGGING);
        break;
    case FRAME_MSG_DRAG_END: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        FrameDestroyDragFrame();
        FrameClearCursor(slot->frameId);
        // The slot's look is put back before the report, because the report can make the cart
        // redraw this slot with the next item.
        slot->state &= ~SLOT_DRAGGING;
        slot->draggingLook = false;
        SlotUpdateLook(slot);
        // Only this result takes the item out. Any other end of the drag leaves the cart as it
        // was.
        if (drag && drag->dropResult == SLOT_DROP_ELSEWHERE)
            SlotReport(slot, 0);
        return 1;
    }
    case FRAME_MSG_DRAG_MOVE: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        SlotFeedback(slot->frameId, drag && drag->dropResult != 0);
        return 1;
    }
    case FRAME_MSG_DRAG_QUERY: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        // A refusal leaves the result untouched instead of writing 0, so the value the sender put
        // there stands.
        if (drag->result && SlotDropAcceptable(slot, *drag))
            *drag->result = SLOT_DROP_ACCEPT;
        return 1;
    }
    case FRAME_MSG_DROP: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        if (SlotDropAcceptable(slot, *drag)) {
            const uint32_t dropped = *static_cast<const uint32_t*>(drag->data);
            if (dropped != SlotItem(slot->frameId))
                SlotReport(slot, dropped);
        }
        // Cleared after a refused drop as well, or the slot would stay highlighted.
        slot->highlight = false;
        SlotUpdateLook(slot);
        return 1;
    }
    case FRAME_MSG_DRAG_TARGET: {
        // A read-only slot never lights up. Comparing with the old value avoids a redraw when
        // nothing changed.
        const bool over = reinterpret_cast<uintptr_t>(param) != 0 && !SlotReadOnly(slot->frameId);
        if (slot->highlight != over) {
            slot->highlight = over;
            SlotUpdateLook(slot);
        }
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
