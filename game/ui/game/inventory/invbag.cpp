// The bag view: the item slots of one bag of the player's inventory as a
// grid, and what the player's gestures on them ask of the item client and
// the game view: moves, book pages, equipping, using and tool drags.
#include <algorithm>
#include <new>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/gr.h"
#include "engine/gr/grtexmod.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/pref/prapi.h"
#include "game/trade/tradecli.h"
#include "game/ui/game/inventory/inv.h"
#include "game/ui/game/inventory/inv_int.h"

namespace {

constexpr uint32_t INV_BAG_COLUMNS = 5;
constexpr float INV_BAG_CELL_WIDTH = 39.0f;
constexpr float INV_BAG_CELL_HEIGHT = 48.0f;
// The pitch is the cell size plus a gap of 2: 39 + 2 across and 48 + 2 down. A changed cell size
// needs the pitch changed with it.
constexpr float INV_BAG_PITCH_X = 41.0f;
constexpr float INV_BAG_PITCH_Y = 50.0f;
constexpr float INV_BAG_LEFT = 4.0f;
// InvBagMeasureGrid adds the whole margin to the size, and InvBagLayout leaves half of it above
// the first row.
constexpr float INV_BAG_MARGIN = 6.0f;
constexpr uint32_t INV_BAG_SLOT_FLAGS = 0xA05;
constexpr uint32_t INV_BAG_ANY_SLOT = 255;
constexpr uint32_t INV_BAG_ITEM_FLAG_USABLE = 0x1000000;
constexpr uint32_t INV_BAG_NAME_FLAGS = 2;
constexpr uint32_t INV_BAG_PREF_FLAG_REPAINT = 88;
constexpr uint32_t INV_BAG_BACKGROUND_LAYER = 5;
// The bit of the background layer in the paint mask, 1 << 5 = 0x20, so it has to change together
// with the layer number.
constexpr uint32_t INV_BAG_BACKGROUND_LAYER_FLAG = 0x20;
constexpr uint32_t INV_BAG_TYPE_COMPONENT = 8;
constexpr uint32_t INV_BAG_TYPE_DYE = 10;
constexpr uint32_t INV_BAG_TYPE_TOOL_21 = 21;
constexpr uint32_t INV_BAG_TYPE_KIT = 29;
constexpr uint32_t INV_BAG_TOOL_IDENTIFY = 1;
constexpr uint32_t INV_BAG_TOOL_USE = 7;

// State of one bag view, allocated in FRAME_MSG_CREATE and freed in FRAME_MSG_DESTROY. It caches
// what the item client reports; gestures send requests and leave the cache alone, and the item
// broadcasts bring it up to date.
struct InvBagView {
    uint32_t bagSlot;
    uint32_t frameId;
    // Item id for each slot index, 0 for an empty slot. Entry i belongs to the child frame with
    // code i + INV_BAG_CHILD_FIRST_SLOT, and the size of the vector is the slot count used for
    // layout and measuring.
    std::vector<uint32_t> m_slotItem;
};

// hdr->param points at the frame's own storage word, which holds the view. It is null before
// creation and again after destruction, so callers check the result where that can happen.
InvBagView* InvBagOf(const FrameMsgHdr* hdr) {
    return static_cast<InvBagView*>(*hdr->param);
}

uint32_t InvBagSlotFrame(const InvBagView* view, uint32_t index) {
    return FrameGetChild(view->frameId, index + INV_BAG_CHILD_FIRST_SLOT);
}

// Replaces the whole cache but touches no frames. Callers refresh or rebuild the slots afterwards.
void InvBagReadItems(InvBagView* view) {
    // The clamp bounds the buffer whatever capacity is reported, and the same number is passed on
    // as the limit for the enumeration.
    const uint32_t capacity = std::min(ItemCliGetBagCapacity(view->bagSlot), ITEM_BAG_CAPACITY_MAX);
    view->m_slotItem.assign(capacity, 0);
    const uint32_t written = ItemCliBagEnumItems(view->bagSlot, capacity, view->m_slotItem.data());
    // Cuts the cache to the number of entries actually written, so the slot count follows the
    // enumeration and not the capacity.
    view->m_slotItem.resize(written);
}

// Pushes one cached entry to its slot frame: first the item, then the flags. A missing frame is
// skipped.
void InvBagRefreshSlot(const InvBagView* view, uint32_t index) {
    const uint32_t slot = InvBagSlotFrame(view, index);
    if (!slot)
        return;
    // The index is not checked here; the callers keep it below m_slotItem.size().
    const uint32_t itemId = view->m_slotItem[index];
    FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM, reinterpret_cast<void*>((uintptr_t)itemId), nullptr);
    uint32_t flags = INV_BAG_SLOT_FLAGS;
    // The flags are built afresh on each refresh, so a slot loses the equip set mark once its item
    // has left. The id is validated before the equip set mask is asked for.
    if (itemId && ItemCliValidate(itemId) && ItemCliGetEquipSetMask(itemId))
        flags |= INV_SLOT_FLAG_EQUIP_SET;
    FrameSendMessage(slot, INV_SLOT_MSG_SET_FLAGS, reinterpret_cast<void*>((uintptr_t)flags), nullptr);
}

// Needs a filled cache and no earlier slot children, since it creates one child per entry under
// fixed codes.
void InvBagBuildSlots(InvBagView* view) {
    for (uint32_t i = 0; i < (uint32_t)view->m_slotItem.size(); ++i) {
        FrameCreate(view->frameId, 0, i + INV_BAG_CHILD_FIRST_SLOT, InvSlotProc, nullptr, nullptr);
        // The refresh finds the slot by its child code, so it has to come after the creation.
        InvBagRefreshSlot(view, i);
    }
}

// Marks the slots whose items are already in the player's trade offer when the view opens; the
// trade broadcasts only report later changes. It switches highlights on and never off, and needs
// the slot frames to exist.
void InvBagHighlightTrade(const InvBagView* view) {
    uint32_t gold = 0, count = 0;
    const TradeItem* entries = nullptr;
    TradeCliGetOwnOffer(&gold, &count, &entries);
    for (uint32_t e = 0; entries && e < count; ++e) {
        for (uint32_t i = 0; i < (uint32_t)view->m_slotItem.size(); ++i) {
            // Empty slots hold 0 and are skipped, so they cannot match an entry whose item id is
            // 0.
            if (view->m_slotItem[i] && view->m_slotItem[i] == entries[e].itemId)
                FrameSendMessage(InvBagSlotFrame(view, i), INV_SLOT_MSG_SET_HIGHLIGHT, reinterpret_cast<void*>(1),
                                 nullptr);
        }
    }
}

// Leaves the title as it is unless the bag slot is a basic one and its bag item is known in
// detail, because the name is taken from that item. Runs at creation and again on a key remap.
void InvBagSetTitle(const InvBagView* view) {
    if (!ItemCliIsBagIndexBasic(view->bagSlot))
        return;
    const uint32_t bagItem = ItemCliGetBagItemId(view->bagSlot);
    if (bagItem && ItemCliIsDetailed(bagItem))
        FrameSetTitle(view->frameId, ItemCliGetName(bagItem, INV_BAG_NAME_FLAGS, 0));
}

// A move into this bag at a slot index (255: any).
void InvBagMoveHere(const InvBagView* view, const InvSlotMove& move, uint32_t slotIndex) {
    if (!move.itemId || !ItemCliValidate(move.itemId)) {
        LogMsgA(LOG_DIAGNOSTIC, "Bag view: item %u is no longer known; nothing moved", move.itemId);
        return;
    }
    // A split is passed on only for a stack of at least two: quantity 3 with the split key gives
    // 1, quantity 1 gives 0.
    const uint32_t split = move.split && ItemCliGetQuantity(move.itemId) >= 2 ? 1 : 0;
    uint32_t record[4] = {move.itemId, view->bagSlot, slotIndex, split};
    // The record is item, target bag slot, slot index, split. This is only a request; the slots
    // change when the item client reports the item removed and placed.
    FrameBroadcastMessage(UI_MSG_INV_MOVE_ITEM, record, nullptr);
}

// A tool drag from the item's slot with an overlay made from an art file.
void InvBagToolDrag(uint32_t slotFrame, uint32_t kind, HGrTexture overlay) {
    InvSlotToolDrag drag = {kind, overlay};
    FrameSendMessage(slotFrame, INV_SLOT_MSG_TOOL_DRAG, &drag, nullptr);
    // This function takes over the overlay handle and closes it after the send, so the caller must
    // not use it again. Salvage drags pass nullptr, so a null overlay is normal.
    HandleCloseSafe(overlay);
}

HGrTexture InvBagOverlay(uint32_t fileId) {
    wchar_t path[3];
    // Gives null when the file id yields no path, and the callers then drag without an overlay.
    return FileIdToPath(fileId, path) ? GrTextureCreateFromFile(path, 0) : nullptr;
}

HGrTexture InvBagDyeOverlay(uint32_t itemId) {
    HGrTexture texture = InvBagOverlay(INV_ART_TOOL_B);
    const ItemData* data = ItemCliGetData(itemId);
    // An identity colour keeps the plain art, and without a texture there is nothing to tint. The
    // item has to be known already, since its data is read without a null check; InvBagUseItem
    // asserts that.
    if (!texture || ConstItemColorIsIdentity(data->dyeWord, data->flags))
        return texture;
    ColorShift shift = {};
    ConstItemColorUnpack(data->dyeWord, data->flags, data->material, &shift);
    InvAdjustColor(texture, shift);
    return texture;
}

void InvBagEquip(uint32_t itemId) {
    uint32_t agent = CharCliAgentGetControlled();
    // The controlled character is the default. The address of agent goes out as the answer slot,
    // so a listener such as the equipment panel can replace it, and without an answer the default
    // stands.
    FrameBroadcastMessage(UI_MSG_INV_SELECTED_AGENT, nullptr, &agent);
    if (!agent) {
        LogMsgA(LOG_DIAGNOSTIC, "Bag view: no agent to equip item %u on", itemId);
        return;
    }
    uint32_t record[2] = {itemId, agent};
    FrameBroadcastMessage(UI_MSG_ITEM_EQUIP_REQUEST, record, nullptr);
}

// Chooses one action in a fixed order: use, equip on an agent, then equip as a bag. An item that
// is both usable and equippable is used.
void InvBagDoubleClick(const InvBagView* view, uint32_t index) {
    ASSERT_TEXT(index < view->m_slotItem.size(), "slot < m_slotItem.Count()");
    const uint32_t itemId = view->m_slotItem[index];
    if (!InvItemReady(itemId))
        return;
    const ItemData* data = ItemCliGetData(itemId);
    if (data->flags & INV_BAG_ITEM_FLAG_USABLE)
        InvBagUseItem(view->frameId, itemId);
    else if (ItemCliCanEquip(itemId))
        InvBagEquip(itemId);
    else if (data->type == ITEM_TYPE_BAG)
        ItemCliEquipBagItem(itemId, (uint32_t)ITEM_BAG_SLOT_ANY);
}

void InvBagNotify(InvBagView* view, const FrameMsgNotify& notify) {
    // Tested before the subtraction below, which would wrap to a huge index for a child code under
    // the first slot.
    if (notify.childCode < INV_BAG_CHILD_FIRST_SLOT || FrameIsDestroying(view->frameId))
        return;
    const uint32_t index = notify.childCode - INV_BAG_CHILD_FIRST_SLOT;
    switch (notify.notifyId) {
    case INV_SLOT_NOTIFY_BOOK_PAGE: {
        const auto* page = static_cast<const uint32_t*>(notify.param);
        // The two words are the item id and the page index. Both are checked before anything is
        // sent, since the page must lie below ITEM_BOOK_PAGES.
        if (!page || !ItemCliValidate(page[0]) || page[1] >= ITEM_BOOK_PAGES) {
            LogMsgA(LOG_DIAGNOSTIC, "Bag view: book page drop of an unknown item or page; ignored");
            return;
        }
        ItemCliSendItemPage(page[0], page[1], (int32_t)view->bagSlot, index);
        return;
    }
    case INV_SLOT_NOTIFY_DOUBLE_CLICK:
        InvBagDoubleClick(view, index);
        return;
    case INV_SLOT_NOTIFY_MOVE:
        InvBagMoveHere(view, *static_cast<const InvSlotMove*>(notify.param), index);
        return;
    case INV_SLOT_NOTIFY_DRAG_END:
        // Passed up unchanged in meaning, so the owner of the view learns of the end of a drag
        // without watching the slots.
        FrameNotifyParent(view->frameId, INV_BAG_NOTIFY_DRAG_END, nullptr, nullptr);
        return;
    default:
        return;
    }
}

// Sums the capacities of all lower bag slots. With 20 and 12 slots in bag slots 0 and 1, bag slot
// 2 gets 32, and bag slot 0 gets 0.
uint32_t InvBagSlotsBefore(uint32_t bagSlot) {
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < bagSlot; ++slot)
        count += ItemCliGetBagCapacity(slot);
    return count;
}

// Layout and measuring both take their grid from here, so for the same width they agree on columns
// and offset.
InvBagGrid InvBagGridOf(const InvBagView* view, uint32_t styles, float width) {
    const bool aggregate = (styles & INV_BAG_STYLE_AGGREGATE) != 0;
    return InvBagMeasureGrid((uint32_t)view->m_slotItem.size(), width, (styles & INV_BAG_STYLE_FIT_WIDTH) != 0,
                             aggregate, aggregate ? InvBagSlotsBefore(view->bagSlot) : 0);
}

// Places the slots with y growing upwards, so the first row has the largest y. The cells are
// counted from grid.offset, which leaves the columns already filled by earlier bags free.
void InvBagLayout(const InvBagView* view, uint32_t styles, const FrameMsgLayout& layout) {
    const InvBagGrid grid = InvBagGridOf(view, styles, layout.clientWidth);
    const bool aggregate = (styles & INV_BAG_STYLE_AGGREGATE) != 0;
    const float top = layout.clientHeight - (aggregate ? 0.0f : INV_BAG_MARGIN / 2);
    for (uint32_t i = 0; i < (uint32_t)view->m_slotItem.size(); ++i) {
        // With offset 2 and five columns, slots 0 to 2 take columns 2 to 4 of row 0, and slot 3
        // becomes cell 5, the start of row 1.
        const uint32_t cell = i + grid.offset;
        const uint32_t column = cell % grid.columns;
        const uint32_t row = cell / grid.columns;
        // Aggregate mode: the first partial row lies in the row band of the
        // bag above, so the rows below it move up by one band.
        const float band = grid.offset && aggregate ? (float)row - 1.0f : (float)row;
        const float x = INV_BAG_LEFT + (float)column * INV_BAG_PITCH_X;
        // For 12 separate slots in a height of 156, top is 153: row 0 gets y = 153 - 50 + 2 = 105
        // and ends at 153, and row 2 gets y = 5. For band -1 the result is top + 2, just above
        // this view's own area.
        const float y = top - (band + 1) * INV_BAG_PITCH_Y + (INV_BAG_PITCH_Y - INV_BAG_CELL_HEIGHT);
        if (const uint32_t slot = InvBagSlotFrame(view, i))
            FrameSetRect(slot, {x, y}, {INV_BAG_CELL_WIDTH, INV_BAG_CELL_HEIGHT});
    }
}

// The order matters: the slots are built from the fresh cache, and the old children go first
// because the new ones take the same codes. The parent hears of it last, when the new size can be
// measured.
void InvBagRebuild(InvBagView* view) {
    InvBagReadItems(view);
    FrameDestroyChildren(view->frameId);
    InvBagBuildSlots(view);
    FrameInvalidateSize(view->frameId);
    FrameNotifyParent(view->frameId, INV_BAG_NOTIFY_RESIZED, nullptr, nullptr);
}

// For records that start with inventory id and bag slot. A null record belongs to nobody.
bool InvBagIsOwn(const InvBagView* view, const uint32_t* words) {
    return words && words[0] == ItemCliGetPlayerInventoryId() && words[1] == view->bagSlot;
}

// Both messages carry inventory, item, bag slot and slot index. One cache entry and its slot are
// updated, without reading the bag again.
void InvBagPlaced(InvBagView* view, const uint32_t* words, bool placed) {
    if (!InvBagIsOwn(view, words + 1) && !(words && words[0] == ItemCliGetPlayerInventoryId() && words[2] == view->bagSlot))
        return;
    const uint32_t index = words[3];
    // The index comes from the record, so it is checked against the cache before the write. In a
    // bag of 12 slots index 11 is accepted, while 12 is logged and dropped.
    if (index >= view->m_slotItem.size()) {
        LogMsgA(LOG_WARNING, "Bag view: item %u at slot %u past the %u slots of bag slot %u; ignored", words[1],
                index, (uint32_t)view->m_slotItem.size(), view->bagSlot);
        return;
    }
    view->m_slotItem[index] = placed ? words[1] : 0;
    InvBagRefreshSlot(view, index);
}

// Returns 1 for a message the view knows, even if it concerns another bag, and 0 for the rest.
// InvBagProc skips the default handling on 1.
int InvBagBroadcast(InvBagView* view, uint32_t msgId, void* param) {
    const auto* words = static_cast<const uint32_t*>(param);
    // Some messages pass a pointer to words and others put the value into the pointer itself, so
    // param is prepared in both forms and each case uses the one that fits.
    const uintptr_t value = reinterpret_cast<uintptr_t>(param);
    switch (msgId) {
    case ITEM_UI_BAG_COMPACTED:
        if (InvBagIsOwn(view, words)) {
            // Compacting rearranges items among the same slots, so the frames stay and only their
            // contents are refreshed.
            InvBagReadItems(view);
            for (uint32_t i = 0; i < (uint32_t)view->m_slotItem.size(); ++i)
                InvBagRefreshSlot(view, i);
        }
        return 1;
    // The view closes when either of the swapped bag slots is its own. Destroying the frame leads
    // to the view being freed, so nothing here touches it after the call.
    case ITEM_UI_BAGS_SWAPPED:
        if (words && words[0] == ItemCliGetPlayerInventoryId() &&
            (words[1] == view->bagSlot || words[2] == view->bagSlot))
            FrameDestroy(view->frameId);
        return 1;
    case ITEM_UI_BAG_REMOVED:
        if (InvBagIsOwn(view, words))
            FrameDestroy(view->frameId);
        return 1;
    case ITEM_UI_BAG_RESIZED:
        if (InvBagIsOwn(view, words))
            InvBagRebuild(view);
        return 1;
    case ITEM_UI_ITEM_PLACED:
        InvBagPlaced(view, words, true);
        return 1;
    case ITEM_UI_ITEM_REMOVED:
        InvBagPlaced(view, words, false);
        return 1;
    case ITEM_UI_ITEM_CHANGED: {
        // Here param is the item id itself and must not be read as a pointer.
        const uint32_t itemId = (uint32_t)value;
        if (!itemId)
            return 1;
        // The old contents are kept to find the slot the item left. If item 7 moved from slot 2 to
        // slot 5, slot 2 matches through before and slot 5 through the new cache, and both are
        // refreshed.
        const std::vector<uint32_t> before = view->m_slotItem;
        InvBagReadItems(view);
        for (uint32_t i = 0; i < (uint32_t)view->m_slotItem.size(); ++i) {
            if (view->m_slotItem[i] == itemId || (i < before.size() && before[i] == itemId))
                InvBagRefreshSlot(view, i);
        }
        return 1;
    }
    case TRADE_MSG_ITEM_ADDED:
    case TRADE_MSG_ITEM_REMOVED: {
        const uint32_t itemId = words ? words[0] : 0;
        // A missing record gives item id 0, which ends the loop at once and keeps empty slots from
        // matching.
        for (uint32_t i = 0; itemId && i < (uint32_t)view->m_slotItem.size(); ++i) {
            if (view->m_slotItem[i] == itemId)
                FrameSendMessage(InvBagSlotFrame(view, i), INV_SLOT_MSG_SET_HIGHLIGHT,
                                 reinterpret_cast<void*>((uintptr_t)(msgId == TRADE_MSG_ITEM_ADDED ? 1 : 0)), nullptr);
        }
        return 1;
    }
    case PREF_MSG_FLAG: {
        const auto* change = static_cast<const PrefMsgChange*>(param);
        if (change && change->pref == INV_BAG_PREF_FLAG_REPAINT) {
            // The items are unchanged, so the existing slot frames are just invalidated and
            // nothing is read again.
            for (uint32_t i = 0; i < (uint32_t)view->m_slotItem.size(); ++i) {
                if (const uint32_t slot = InvBagSlotFrame(view, i))
                    FrameInvalidate(slot);
            }
        }
        return 1;
    }
    default:
        return 0;
    }
}

}  // namespace

// Pure arithmetic on its arguments. The width matters only with fitWidth, and slotsBefore only in
// aggregate mode.
InvBagGrid InvBagMeasureGrid(uint32_t slotCount, float width, bool fitWidth, bool aggregate, uint32_t slotsBefore) {
    InvBagGrid grid = {};
    grid.columns = INV_BAG_COLUMNS;
    if (fitWidth)
        grid.columns = std::max(INV_BAG_COLUMNS, (uint32_t)(width / INV_BAG_PITCH_X));
    // The column after the last slot of the earlier bags: 12 slots before, in five columns, give
    // offset 2.
    grid.offset = aggregate ? slotsBefore % grid.columns : 0;
    // Slots that fit into the row begun by the earlier bag are not counted in this view's height.
    // With offset 2 that is 3 slots, so 12 slots leave 9, which need 2 rows and a height of 100.
    const uint32_t firstRow = grid.offset ? grid.columns - grid.offset : 0;
    const uint32_t rest = slotCount > firstRow ? slotCount - firstRow : 0;
    const uint32_t rows = (rest + grid.columns - 1) / grid.columns;
    grid.width = (float)grid.columns * INV_BAG_PITCH_X + INV_BAG_MARGIN;
    grid.height = (float)rows * INV_BAG_PITCH_Y + (aggregate ? 0.0f : INV_BAG_MARGIN);
    // A bag that fits entirely into the row begun above it has no rows of its own, for example 3
    // slots at offset 2. It still gets a height of 1 instead of 0.
    if (!rows)
        grid.height = 1;
    return grid;
}

// Works from a frame id alone: the bag slot comes from the frame's user data, and the contents
// come from the item client, not from the view's cache. Depending on the item it starts a drag
// from its slot or sends a message at once.
void InvBagUseItem(uint32_t bagFrame, uint32_t itemId) {
    ASSERT_TEXT(ItemCliValidate(itemId), "ItemCliValidate(item)");
    // The slot of the item: searched from the end.
    uint32_t slotFrame = 0;
    std::vector<uint32_t> items(ITEM_BAG_CAPACITY_MAX, 0);
    const uint32_t bagSlot = FrameGetUserData(bagFrame);
    const uint32_t count = ItemCliBagEnumItems(bagSlot, ITEM_BAG_CAPACITY_MAX, items.data());
    // The test reads i before lowering it, so the loop runs from count - 1 down to 0 and is
    // skipped for an empty bag. If an id appeared twice, the higher slot would win.
    for (uint32_t i = count; i-- > 0;) {
        if (items[i] == itemId) {
            slotFrame = FrameGetChild(bagFrame, i + INV_BAG_CHILD_FIRST_SLOT);
            break;
        }
    }
    // The item is not in this bag or its slot has no frame, so there is nothing to start a drag
    // from.
    if (!slotFrame)
        return;
    const ItemData* data = ItemCliGetData(itemId);
    switch (data->type) {
    case INV_BAG_TYPE_COMPONENT:
        InvBagToolDrag(slotFrame, INV_DRAG_UPGRADE, InvBagOverlay(INV_ART_TOOL_A));
        break;
    // These types need no target, so the message goes out at once and no drag starts.
    case 9:
    case 31:
    case 33:
    case 34:
    case ITEM_TYPE_BOOK:
        ItemCliSendItem124(itemId);
        break;
    case INV_BAG_TYPE_DYE:
        InvBagToolDrag(slotFrame, INV_DRAG_DYE, InvBagDyeOverlay(itemId));
        InvPlaySound(INV_SOUND_DYE_DRAG);
        break;
    case INV_BAG_TYPE_TOOL_21:
        InvBagToolDrag(slotFrame, INV_DRAG_TYPE_21, InvBagOverlay(INV_ART_TOOL_B));
        break;
    case INV_BAG_TYPE_KIT: {
        const uint32_t tool = ItemCliGetToolKind(itemId);
        // A kit whose tool kind the server left out does nothing.
        if (tool >= ITEM_TOOLS) {
            LogMsgA(LOG_WARNING, "Bag view: kit %u has no tool kind; nothing done", itemId);
            return;
        }
        switch (tool) {
        case INV_BAG_TOOL_IDENTIFY:
            InvBagToolDrag(slotFrame, INV_DRAG_KIT, InvBagOverlay(INV_ART_TOOL_C));
            break;
        case 2:
        case 3:
        case 6:
            InvBagToolDrag(slotFrame, INV_DRAG_SALVAGE, nullptr);
            break;
        case INV_BAG_TOOL_USE:
            // Returns instead of breaking, which skips the kit sound after the switch; that sound
            // belongs to the kits that start a drag.
            ItemCliSendItem124(itemId);
            return;
        default:
            InvBagToolDrag(slotFrame, INV_DRAG_KIT, InvBagOverlay(INV_ART_TOOL_A));
            break;
        }
        InvPlaySound(INV_SOUND_KIT);
        break;
    }
    default:
        break;
    }
}

// Creation and destruction come first, because they make and remove the view that the second
// switch relies on. What is left unhandled goes to FrameDefProc.
int InvBagProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        // The view is its own class: the frame's owner gives it a look.
        *static_cast<FrameMsgClassInfo*>(param)->baseCreateParam = nullptr;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        // The creation parameter is the bag slot number itself, stored in the pointer value, so
        // bag slot 0 arrives as a null pointer.
        const uint32_t bagSlot = (uint32_t)reinterpret_cast<uintptr_t>(*static_cast<void**>(param));
        ASSERT_TEXT(bagSlot < ITEM_BAG_SLOTS, "bagSlot < ITEM_BAG_SLOTS");
        // Built with placement new in MEM_ALLOC memory, so it has to be taken down by an explicit
        // destructor call and MemFree, not by delete.
        auto* view = new (MEM_ALLOC(sizeof(InvBagView), 0)) InvBagView{};
        view->bagSlot = bagSlot;
        view->frameId = hdr->frameId;
        *hdr->param = view;
        // InvBagUseItem reads the bag slot back from here, as it is given a frame and no view.
        FrameSetUserData(hdr->frameId, bagSlot);
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        InvBagReadItems(view);
        InvBagBuildSlots(view);
        InvBagSetTitle(view);
        // This list has to match the cases in InvBagBroadcast, apart from the key remap, which
        // this procedure handles itself. A new case there also needs its message registered here.
        for (uint32_t msg : {(uint32_t)FRAME_MSG_KEY_REMAP, (uint32_t)ITEM_UI_BAG_COMPACTED,
                             (uint32_t)ITEM_UI_BAGS_SWAPPED, (uint32_t)ITEM_UI_BAG_REMOVED,
                             (uint32_t)ITEM_UI_BAG_RESIZED, (uint32_t)ITEM_UI_ITEM_PLACED,
                             (uint32_t)ITEM_UI_ITEM_REMOVED, (uint32_t)ITEM_UI_ITEM_CHANGED,
                             (uint32_t)TRADE_MSG_ITEM_ADDED, (uint32_t)TRADE_MSG_ITEM_REMOVED, (uint32_t)PREF_MSG_FLAG})
            FrameRegisterBroadcast(hdr->frameId, msg);
        // Runs after the slots are built, since it sends the highlight to their frames.
        InvBagHighlightTrade(view);
        return FrameDefProc(hdr, param, out);
    }
    case FRAME_MSG_DESTROY: {
        InvBagView* view = InvBagOf(hdr);
        if (view) {
            view->~InvBagView();
            MemFree(view);
            *hdr->param = nullptr;
        }
        return FrameDefProc(hdr, param, out);
    }
    default:
        break;
    }
    InvBagView* view = hdr->param ? InvBagOf(hdr) : nullptr;
    // Before creation and after destruction there is no view, and such messages get the default
    // handling.
    if (!view)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case INV_BAG_MSG_MOVE_HERE:
        ASSERT_TEXT(param, "param");
        InvBagMoveHere(view, *static_cast<const InvSlotMove*>(param), INV_BAG_ANY_SLOT);
        return 1;
    case FRAME_MSG_KEY_REMAP:
        InvBagSetTitle(view);
        break;
    case FRAME_MSG_NOTIFY:
        InvBagNotify(view, *static_cast<const FrameMsgNotify*>(param));
        break;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        wchar_t path[3];
        // In aggregate mode the bags form one grid, so the single view leaves out its own
        // background.
        if ((paint->layers & INV_BAG_BACKGROUND_LAYER_FLAG) && !(hdr->styles & INV_BAG_STYLE_AGGREGATE) &&
            FileIdToPath(INV_ART_BAG_BACKGROUND, path))
            FrameAddArtNineSliceThirds(hdr->frameId, paint->clientRect, path, FrameDims{32, 32}, 7, 0,
                                       INV_BAG_BACKGROUND_LAYER, nullptr);
        break;
    }
    case FRAME_MSG_LAYOUT:
        InvBagLayout(view, hdr->styles, *static_cast<const FrameMsgLayout*>(param));
        break;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        const InvBagGrid grid = InvBagGridOf(view, hdr->styles, measure->availWidth);
        *measure->size = {grid.width, grid.height};
        return 1;
    }
    default:
        // Ids above this bound are offered to InvBagBroadcast. One that it handles ends here, and
        // an unknown one falls through to the default.
        if (hdr->msgId > 0x10000000 && InvBagBroadcast(view, hdr->msgId, param))
            return 0;
        break;
    }
    return FrameDefProc(hdr, param, out);
}
