// The item slot: one cell of an inventory window that shows an item (or an
// empty place), starts item and tool drags, answers drags over it with a
// drop state and turns a drop into a notification to its owner or into the
// item client's request.
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/gr.h"
#include "game/char/charcli.h"
#include "game/composite/composite.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/gmitemhelpers.h"
#include "game/ui/game/inventory/inv.h"
#include "game/ui/game/inventory/inv_int.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiicon.h"

namespace {

// Bits of mouseState. A tool drag sets only the second, since it starts from a message and not
// from a press.
constexpr uint32_t INV_SLOT_PRESSED = 0x1;
constexpr uint32_t INV_SLOT_DRAGGING = 0x2;
// A press must travel this far (squared) before it drags.
constexpr float INV_SLOT_DRAG_DISTANCE_SQ = 9.0f;
// How long a drag must stay over the slot before the owner gets INV_SLOT_NOTIFY_HOVER.
constexpr float INV_SLOT_HOVER_SECONDS = 0.5f;
constexpr uint32_t INV_SLOT_TIMER_HOVER = 0;
constexpr uint32_t INV_SLOT_BACKGROUND_CELLS = 20;
constexpr uint32_t INV_SLOT_APPEARANCE_ALT = 6;
constexpr int32_t INV_SLOT_CURSOR_HOTSPOT[2] = {7, 14};
constexpr int32_t INV_SLOT_DRAG_HOTSPOT[2] = {0, 0};
constexpr uint32_t INV_SLOT_SPLIT_MODIFIER = 0x4;
constexpr uint32_t INV_SLOT_BACKGROUND_LAYER = 0;
// The drag picture: the item image without a background.
constexpr uint32_t INV_SLOT_DRAG_IMAGE_FLAGS = 42;
constexpr float INV_SLOT_DRAG_WIDTH = 39.0f;
constexpr float INV_SLOT_DRAG_HEIGHT = 48.0f;

// Item flags and types the drag rules read.
constexpr uint32_t INV_ITEM_FLAG_UPGRADE_A = 0x10000;
constexpr uint32_t INV_ITEM_FLAG_UPGRADE_B = 0x100000;
constexpr uint32_t INV_ITEM_FLAG_UPGRADE_C = 0x4000000;
constexpr uint32_t INV_ITEM_FLAG_UPGRADE_ANY = 0x8000000;
constexpr uint32_t INV_ITEM_FLAG_PVP = 0x10000000;
constexpr uint32_t INV_ITEM_FLAG_NO_MATERIALS = 0x1100;
constexpr uint32_t INV_ITEM_FLAG_SALVAGE_KEEP = 0x800000;
// The union of INV_ITEM_FLAG_UPGRADE_A, B and C: 0x10000 + 0x100000 + 0x4000000. It is tested for
// any of the three bits.
constexpr uint32_t INV_ITEM_FLAG_SALVAGE_PARTS = 0x4110000;
constexpr uint32_t INV_ITEM_FLAG_SALVAGE_PART_ALT = 0x420000;
constexpr uint32_t INV_TOOL_SALVAGE_EXPERT = 3;
constexpr uint32_t INV_TOOL_SALVAGE_PERFECT = 6;

// One per frame, zeroed on creation apart from background and frameId. The owner sets the item,
// the flags and the masks by message; the slot itself keeps the mouse, hover and drag state.
struct InvSlot {
    uint32_t background;
    FramePoint press;
    // A handle the slot owns: duplicated when a tool drag begins, closed when the drag ends or the
    // slot is destroyed. Null at other times and during item drags.
    HGrTexture m_dragOverlayTexture;
    uint32_t equipMask;
    uint32_t frameId;
    uint32_t itemId;
    // Set by the owner, except for INV_SLOT_FLAG_DRAGGING, which the slot adds and removes itself
    // and keeps when the owner sends new flags.
    uint32_t flags;
    uint32_t mouseState;
    // 1 while the last drag query over the slot gave a state other than 0.
    uint32_t hoverDrop;
    uint32_t highlight;
    // The dragged item that the last query matched to a move, else 0. The hover timer reads it,
    // since a timer message does not bring the drag's data.
    uint32_t candidate;
};

HFrameImageList s_invSlotBackgrounds;
// Counts the existing slots, which share one image list: the first loads it and the last closes
// it.
uint32_t s_invSlotLive;

InvSlot* InvSlotOf(const FrameMsgHdr* hdr) {
    return static_cast<InvSlot*>(*hdr->param);
}

void InvSlotAcquireBackgrounds() {
    // The count rises even if loading fails, so that it stays in step with
    // InvSlotReleaseBackgrounds.
    if (s_invSlotLive++)
        return;
    CompositeSummary summary = {};
    // Without a summary the look is 0 and the usual art is used. The choice holds for as long as
    // any slot exists, because later slots do not load again.
    const uint32_t look = CompositeGetSummary(nullptr, &summary) ? summary.appearance : 0;
    const bool alt = look && CharCliAppearanceGetSlot(INV_SLOT_APPEARANCE_ALT, look) != 0;
    wchar_t path[3];
    // If there is no path the list stays null, and InvSlotPaint then draws no background.
    if (FileIdToPath(alt ? INV_ART_SLOT_BACKGROUNDS_ALT : INV_ART_SLOT_BACKGROUNDS, path))
        s_invSlotBackgrounds = FrameImageListLoad(2, 7, 0, FrameDims{52, 64}, FrameDims{512, 256}, path,
                                                  INV_SLOT_BACKGROUND_CELLS);
}

void InvSlotReleaseBackgrounds() {
    // The decrement stands first so that it happens for each destroyed slot, whether or not a list
    // was loaded.
    if (--s_invSlotLive || !s_invSlotBackgrounds)
        return;
    HandleClose(s_invSlotBackgrounds);
    s_invSlotBackgrounds = nullptr;
}

void InvSlotCursorArt(uint32_t frameId, uint32_t fileId, const int32_t hotspot[2]) {
    wchar_t path[3];
    if (FileIdToPath(fileId, path))
        FrameSetCursorArtFile(frameId, path, hotspot);
}

void InvSlotCursorRefused(uint32_t frameId) {
    wchar_t path[3];
    if (FileIdToPath(INV_ART_CURSOR_REFUSED, path))
        FrameSetCursorFile(frameId, path);
}

// The cursor at rest: the slot cursor over an item, the default otherwise.
void InvSlotRestCursor(const InvSlot* slot) {
    if (slot->itemId)
        InvSlotCursorArt(slot->frameId, INV_ART_SLOT_CURSOR, INV_SLOT_CURSOR_HOTSPOT);
    else
        FrameClearCursor(slot->frameId);
}

// The image control's display flags from the slot flags.
void InvSlotUpdateVisual(InvSlot* slot, uint32_t flags, bool force) {
    // The display also depends on hoverDrop, highlight, background and itemId. Callers that
    // changed one of these pass force, since a comparison of the flags alone would miss it.
    if (flags == slot->flags && !force)
        return;
    slot->flags = flags;
    uint32_t display = 0;
    if (flags & INV_SLOT_FLAG_IMAGE_20)
        display |= GM_CTL_ITEM_FLAG_STACK_COUNT;
    if (flags & INV_SLOT_FLAG_EQUIP_SET)
        display |= GM_CTL_ITEM_FLAG_MARK_A;
    if (flags & INV_SLOT_FLAG_IMAGE_80)
        display |= GM_CTL_ITEM_FLAG_MARK_B;
    if (slot->hoverDrop || (flags & INV_SLOT_FLAG_IMAGE_800))
        display |= GM_CTL_ITEM_FLAG_FRAME_ALT;
    if ((flags & INV_SLOT_FLAG_DRAGGING) || slot->highlight)
        display |= GM_CTL_ITEM_FLAG_BACKGROUND_ALT;
    if (flags & INV_SLOT_FLAG_WEAPON)
        display |= GM_CTL_ITEM_FLAG_TIP_ABOVE;
    // The alternative background excludes these cases. Otherwise hidden equipment comes first,
    // then the two bag backgrounds, then an empty slot. In the last two the control leaves its own
    // background out, because InvSlotPaint draws one.
    if (!(display & GM_CTL_ITEM_FLAG_BACKGROUND_ALT)) {
        if (flags & INV_SLOT_FLAG_HIDDEN_EQUIP)
            display |= GM_CTL_ITEM_FLAG_BARE | GM_CTL_ITEM_FLAG_HIGHLIGHT;
        else if (slot->background == INV_SLOT_BACKGROUND_OPEN_BAG || slot->background == INV_SLOT_BACKGROUND_OCCUPIED)
            display |= GM_CTL_ITEM_FLAG_NO_BACKGROUND | GM_CTL_ITEM_FLAG_BARE;
        else if (!slot->itemId && slot->background != INV_SLOT_BACKGROUND_NONE)
            display |= GM_CTL_ITEM_FLAG_NO_BACKGROUND;
    }
    FrameSendMessage(slot->frameId, GM_CTL_ITEM_MSG_SET_FLAGS, reinterpret_cast<void*>((uintptr_t)display), nullptr);
    FrameInvalidate(slot->frameId);
}

void InvSlotSetHover(InvSlot* slot, bool hover) {
    // Drag queries may repeat, so the display is rebuilt only when the state really changes.
    if ((slot->hoverDrop != 0) == hover)
        return;
    slot->hoverDrop = hover ? 1 : 0;
    InvSlotUpdateVisual(slot, slot->flags, true);
}

// Where the slot's bag item keeps its bag: its bag slot, or 21.
uint32_t InvSlotPlacedBag(const InvSlot* slot) {
    if (!slot->itemId || !ItemCliValidate(slot->itemId))
        return ITEM_BAG_SLOTS;
    const ItemData* data = ItemCliGetData(slot->itemId);
    if (!data || data->type != ITEM_TYPE_BAG)
        return ITEM_BAG_SLOTS;
    uint32_t bagSlot = ITEM_BAG_SLOTS;
    // Only the bag slot matters here, not the number of items held; it stays ITEM_BAG_SLOTS if the
    // bag is not in a slot.
    InvItemBagHeld(slot->itemId, &bagSlot);
    return bagSlot;
}

// One common bit of the two masks is enough: 0x6 against 0x4 fits. A slot that was never given a
// mask has 0 and takes no equipment.
bool InvSlotCanEquipHere(const InvSlot* slot, uint32_t itemId) {
    return InvItemReady(itemId) && !(slot->flags & INV_SLOT_FLAG_LOCKED) && ItemCliCanEquip(itemId) &&
           (ItemCliGetEquipMask(itemId) & slot->equipMask) != 0;
}

// The equipment pack takes only what can be equipped.
bool InvSlotPackRefuses(uint32_t placedBag, uint32_t itemId) {
    // An item of 0 or without details counts as refused, because its equip data cannot be read.
    return placedBag == ITEM_BAG_SLOT_BASIC_LAST && !(InvItemReady(itemId) && ItemCliCanEquip(itemId));
}

// The salvage rule of a kit over the slot's item: 0, or state 11 or 12.
uint32_t InvSlotSalvageState(uint32_t target, uint32_t kit) {
    // Both ids must be known and detailed: the data is used without a null check, and
    // InvSlotDragOverState calls this only for such a pair.
    const ItemData* data = ItemCliGetData(target);
    const uint32_t flags = data->flags;
    // Items of these types are not salvaged, whatever their flags or formula.
    switch (data->type) {
    case 29:
    case 9:
    case 31:
    case 18:
    case ITEM_TYPE_BAG:
        return 0;
    default:
        break;
    }
    if ((flags & INV_ITEM_FLAG_PVP) || ItemCliGetUpgradeKind(target) != ITEM_UPGRADE_KIND_NONE)
        return 0;
    const uint32_t tool = ItemCliGetToolKind(kit);
    // The same conditions under which the salvage window offers materials: a formula, a kit that
    // is not of kind 6, and neither of the two excluding bits.
    const bool materials = ItemCliGetFormula(target) != ITEM_FORMULA_NONE && tool != INV_TOOL_SALVAGE_PERFECT &&
                           !(flags & INV_ITEM_FLAG_NO_MATERIALS);
    // With this flag the parts do not count: the item can be salvaged only for materials.
    if ((flags & INV_ITEM_FLAG_SALVAGE_KEEP) && !materials)
        return 0;
    // Neither parts nor materials could come out, so the kit is refused.
    if (!(flags & INV_ITEM_FLAG_SALVAGE_PARTS) && !materials)
        return 0;
    // A kit of kind 3 gets the materials state even if the item has parts.
    if (tool == INV_TOOL_SALVAGE_EXPERT)
        return INV_DROP_SALVAGE_MATERIALS;
    // The component state applies as soon as a part flag is set or materials are out of the
    // question. A target with a formula and flag 0x10000 gives the component state for kind 2;
    // without any part flag it gives the materials state.
    if (!materials || (flags & INV_ITEM_FLAG_SALVAGE_PARTS) || (flags & INV_ITEM_FLAG_SALVAGE_PART_ALT))
        return INV_DROP_SALVAGE_COMPONENT;
    return INV_DROP_SALVAGE_MATERIALS;
}

// Works out what a drop here would mean, without changing anything but candidate. InvSlotProc
// passes the result back to the frame code and lights the slot for any state but 0.
uint32_t InvSlotDragOverState(InvSlot* slot, uint32_t kind, const void* data) {
    // Cleared first, so that the hover timer never sees an item from an earlier query.
    slot->candidate = 0;
    const uint32_t placedBag = InvSlotPlacedBag(slot);
    // The fallback for item drags that the slot's bag cannot take itself: the slot still reacts,
    // so the hover notification can follow, but InvSlotDrop does nothing with this state.
    const uint32_t placed = placedBag < ITEM_BAG_SLOTS ? (uint32_t)INV_DROP_PLACED_BAG : 0u;
    // Decided before data is looked at, because only an empty place matters here and not what the
    // page's data holds.
    if (kind == INV_DRAG_BOOK_PAGE)
        return slot->itemId ? 0u : (uint32_t) INV_DROP_MOVE;
    if (!data)
        return 0;
    const uint32_t dragged = *static_cast<const uint32_t*>(data);
    const uint32_t own = slot->itemId;
    // Both items known and detailed, and different.
    const bool pair = own && dragged && own != dragged && InvItemReady(own) && InvItemReady(dragged);
    uint32_t state = 0;
    switch (kind) {
    case INV_DRAG_ITEM:
        state = placed;
        // Equipping goes before moving, and InvSlotDrop tests in the same order, so the state
        // shown matches the action taken.
        if (InvSlotCanEquipHere(slot, dragged)) {
            // A move needs a known item other than the slot's own. With INV_SLOT_FLAG_NO_EQUIPPED,
            // an item that is being worn is refused by an occupied slot but may still go to an
            // empty one. ITEM_EQUIP_SLOTS stands for not worn.
            state = INV_DROP_EQUIP;
        } else if ((slot->flags & INV_SLOT_FLAG_ACCEPT_ITEM) && dragged != own && ItemCliValidate(dragged) &&
                   !(own && (slot->flags & INV_SLOT_FLAG_NO_EQUIPPED) &&
                     ItemCliGetEquippedSlot(dragged) != ITEM_EQUIP_SLOTS)) {
            state = INV_DROP_MOVE;
            slot->candidate = dragged;
            // The refusal also overrides the placed bag state. candidate stays set, so the hover
            // timer comes to the same refusal.
            if (InvSlotPackRefuses(placedBag, dragged))
                state = 0;
        }
        break;
    case INV_DRAG_BAG: {
        state = placed;
        if (dragged == own || !ItemCliValidate(dragged))
            break;
        uint32_t draggedBagSlot = ITEM_BAG_SLOTS;
        // One item inside is enough to make the bag full in this sense; the owner allows empty and
        // filled bags by separate flags.
        const bool full = InvItemBagHeld(dragged, &draggedBagSlot) != 0;
        if (((slot->flags & INV_SLOT_FLAG_ACCEPT_EMPTY_BAG) && !full) ||
            ((slot->flags & INV_SLOT_FLAG_ACCEPT_FULL_BAG) && full)) {
            state = INV_DROP_MOVE;
            slot->candidate = dragged;
            if (InvSlotPackRefuses(placedBag, dragged))
                state = 0;
        }
        break;
    }
    case INV_DRAG_UPGRADE:
        state = placed;
        // A component with INV_ITEM_FLAG_UPGRADE_C needs a target that carries
        // INV_ITEM_FLAG_UPGRADE_ANY as well. pair comes first because it ensures that both data
        // pointers can be read.
        if (pair && ItemCliCanUpgrade(own, dragged) &&
            (!(ItemCliGetData(dragged)->flags & INV_ITEM_FLAG_UPGRADE_C) ||
             (ItemCliGetData(own)->flags & INV_ITEM_FLAG_UPGRADE_ANY)))
            state = INV_DROP_UPGRADE;
        break;
    case INV_DRAG_DYE:
        state = placed;
        // Only the slot's item is asked about here; the dye itself is checked when it is dropped.
        if (GmItemCanDye(own))
            state = INV_DROP_DYE;
        break;
    case INV_DRAG_KIT:
        state = placed;
        if (pair)
            state = INV_DROP_USE_KIT;
        break;
    case INV_DRAG_SALVAGE:
        state = placed;
        if (pair) {
            // A salvage state of 0 does not replace the placed bag state, so a kit held over a bag
            // can still trigger the hover.
            if (const uint32_t salvage = InvSlotSalvageState(own, dragged))
                state = salvage;
        }
        break;
    default:
        break;
    }
    return state;
}

// Plays the sound and broadcasts the wish; the request itself is not sent from here. The component
// must be known, since its flags are read at once.
void InvSlotApplyUpgrade(uint32_t target, uint32_t component) {
    const uint32_t flags = ItemCliGetData(component)->flags;
    InvPlaySound(InvSlotUpgradeSound(ItemCliGetUpgradeKind(component), flags));
    // The first matching flag decides, in the order A, B, C: a component with both A and B gets 0.
    // Without any of them the kind is 3.
    uint32_t kind = 3;
    if (flags & INV_ITEM_FLAG_UPGRADE_A)
        kind = 0;
    else if (flags & INV_ITEM_FLAG_UPGRADE_B)
        kind = 1;
    else if (flags & INV_ITEM_FLAG_UPGRADE_C)
        kind = 2;
    uint32_t record[4] = {0, kind, target, component};
    FrameBroadcastMessage(UI_MSG_ITEM_APPLY_UPGRADE, record, nullptr);
}

void InvSlotDrop(InvSlot* slot, const FrameMsgDrag& drag) {
    // The state is the one the drag query left in result. A placed bag answer serves the hover
    // only, so nothing is dropped.
    const uint32_t state = drag.result ? *drag.result : 0;
    if (state == INV_DROP_PLACED_BAG || !drag.data)
        return;
    const uint32_t dragged = *static_cast<const uint32_t*>(drag.data);
    const uint32_t own = slot->itemId;
    // The second word tells the owner that the split modifier was held; the slot does not split
    // anything itself.
    InvSlotMove move = {dragged, (drag.modifiers & INV_SLOT_SPLIT_MODIFIER) ? 1u : 0u};
    // Checked again at the drop, because either item may have gone since the last query. Unlike
    // there, the details are not required.
    const bool pair = own && dragged && own != dragged && ItemCliValidate(own) && ItemCliValidate(dragged);
    switch (drag.dragType) {
    case INV_DRAG_BOOK_PAGE:
        FrameNotifyParent(slot->frameId, INV_SLOT_NOTIFY_BOOK_PAGE, const_cast<void*>(drag.data), nullptr);
        break;
    case INV_DRAG_ITEM:
        // For equipment the item id itself travels in the pointer, for a move the address of the
        // record; the owner must read the two differently.
        if (InvSlotCanEquipHere(slot, dragged))
            FrameNotifyParent(slot->frameId, INV_SLOT_NOTIFY_EQUIP, reinterpret_cast<void*>((uintptr_t)dragged),
                              nullptr);
        else if (slot->flags & INV_SLOT_FLAG_ACCEPT_ITEM)
            FrameNotifyParent(slot->frameId, INV_SLOT_NOTIFY_MOVE, &move, nullptr);
        break;
    case INV_DRAG_BAG:
        FrameNotifyParent(slot->frameId, INV_SLOT_NOTIFY_MOVE, &move, nullptr);
        break;
    case INV_DRAG_UPGRADE:
        if (pair)
            InvSlotApplyUpgrade(own, dragged);
        break;
    case INV_DRAG_DYE:
        if (pair) {
            // An item whose type has no equip slot is dyed at once with this single dye. For all
            // others the pair goes out as a broadcast, dye first.
            if (ItemCliTypeGetEquipSlot(ItemCliGetData(own)->type) == ITEM_EQUIP_SLOTS) {
                ItemCliDyeItem(own, 1, &dragged);
                InvPlaySound(INV_SOUND_DYE);
            } else {
                uint32_t record[2] = {dragged, own};
                FrameBroadcastMessage(UI_MSG_ITEM_DYE_REQUEST, record, nullptr);
            }
        }
        break;
    case INV_DRAG_KIT:
        if (pair) {
            ItemCliSendItemOnItem(dragged, own);
            InvPlaySound(INV_SOUND_USE_ON);
        }
        break;
    case INV_DRAG_SALVAGE:
        if (pair) {
            // Target first, then kit, the reverse of the request below. It goes out before the
            // request, so the pair is known by the time an answer arrives.
            uint32_t record[2] = {own, dragged};
            FrameBroadcastMessage(UI_MSG_SALVAGE_TARGET, record, nullptr);
            // Message 117 names the inventory of the target first, then the
            // kit and the target.
            ItemCliTransferItem(ItemCliGetOwnerInventoryId(own), dragged, own);
            InvPlaySound(INV_SOUND_SALVAGE);
        }
        break;
    default:
        break;
    }
}

// Runs in the slot where the drag started, not in the one under the pointer: dropResult is what
// the target answered, and the cursor set here belongs to the source.
void InvSlotFeedback(InvSlot* slot, const FrameMsgDrag& drag) {
    const uint32_t state = drag.dropResult;
    switch (drag.dragType) {
    case INV_DRAG_ITEM:
    case INV_DRAG_BAG:
        if (state) {
            InvSlotCursorArt(slot->frameId, INV_ART_CURSOR_DROP, INV_SLOT_DRAG_HOTSPOT);
        } else {
            InvSlotCursorArt(slot->frameId, INV_ART_CURSOR_NO_DROP, INV_SLOT_DRAG_HOTSPOT);
            InvSlotCursorRefused(slot->frameId);
        }
        break;
    case INV_DRAG_UPGRADE:
    case INV_DRAG_DYE:
    case INV_DRAG_KIT:
    case INV_DRAG_TYPE_21:
        InvSlotCursorArt(slot->frameId, INV_ART_CURSOR_TOOL, INV_SLOT_DRAG_HOTSPOT);
        // The overlay was duplicated in InvSlotToolDragBegin; a tool without one shows the plain
        // tool cursor.
        if (slot->m_dragOverlayTexture)
            FrameSetCursorTexture(slot->frameId, slot->m_dragOverlayTexture);
        if (!state)
            InvSlotCursorRefused(slot->frameId);
        break;
    case INV_DRAG_SALVAGE:
        // The second cursor is kept for the component state. All other states share the first,
        // which is marked as refused unless a placed bag or materials were the answer.
        if (state == INV_DROP_SALVAGE_COMPONENT) {
            InvSlotCursorArt(slot->frameId, INV_ART_CURSOR_SALVAGE_2, INV_SLOT_DRAG_HOTSPOT);
        } else {
            InvSlotCursorArt(slot->frameId, INV_ART_CURSOR_SALVAGE_1, INV_SLOT_DRAG_HOTSPOT);
            if (state != INV_DROP_PLACED_BAG && state != INV_DROP_SALVAGE_MATERIALS)
                InvSlotCursorRefused(slot->frameId);
        }
        break;
    default:
        // Only the slot starts drags from the slot.
        ASSERT_TEXT(false, "No valid case for switch variable 'msg.code'");
        break;
    }
}

// The drag is over (ended or taken away): the slot is at rest again.
void InvSlotEndDrag(InvSlot* slot) {
    // Clears the press as well, so that further movement with the button held does not start
    // another drag.
    slot->mouseState = 0;
    InvSlotUpdateVisual(slot, slot->flags & ~INV_SLOT_FLAG_DRAGGING, true);
    HandleCloseSafe(slot->m_dragOverlayTexture);
    // InvSlotToolDragBegin asserts that this is null before it stores the next overlay.
    slot->m_dragOverlayTexture = nullptr;
    FrameDestroyDragFrame();
    InvSlotRestCursor(slot);
}

void InvSlotBeginDrag(InvSlot* slot) {
    const ItemData* data = ItemCliGetData(slot->itemId);
    // The slot stays pressed but not dragging, so a release over it still counts as a click.
    if (!data) {
        LogMsgA(LOG_DIAGNOSTIC, "Item slot: item %u is no longer known; no drag", slot->itemId);
        return;
    }
    GmCtlItemImageCreateParam picture = {INV_SLOT_DRAG_IMAGE_FLAGS, 0, slot->itemId, GM_CTL_ITEM_TYPE_ITEM};
    // Half of 39 by 48 as the hotspot: the picture hangs centred on the pointer.
    FrameCreateDragFrame(0, GmCtlItemImageProc, &picture, FrameSize{INV_SLOT_DRAG_WIDTH, INV_SLOT_DRAG_HEIGHT},
                         FramePoint{INV_SLOT_DRAG_WIDTH / 2, INV_SLOT_DRAG_HEIGHT / 2});
    slot->mouseState |= INV_SLOT_DRAGGING;
    // The new bit makes the flags differ, so no force is needed. The slot has its dragged look
    // before the drag starts.
    InvSlotUpdateVisual(slot, slot->flags | INV_SLOT_FLAG_DRAGGING, false);
    const uint32_t itemId = slot->itemId;
    // The payload is the item id, read back as the first word of data by the slot under the
    // pointer. Bags travel as a kind of their own, since empty and filled ones follow different
    // rules.
    FrameDragBegin(slot->frameId, 0, 0, data->type == ITEM_TYPE_BAG ? INV_DRAG_BAG : INV_DRAG_ITEM, &itemId,
                   sizeof(itemId));
}

void InvSlotToolDragBegin(InvSlot* slot, const InvSlotToolDrag& drag) {
    // An overlay still held here would be overwritten and its handle lost.
    ASSERT_TEXT(!slot->m_dragOverlayTexture, "!m_dragOverlayTexture");
    // The slot takes its own handle, so the sender may close the one in the message.
    if (drag.overlay)
        slot->m_dragOverlayTexture = HandleDuplicate(drag.overlay);
    slot->mouseState |= INV_SLOT_DRAGGING;
    InvSlotUpdateVisual(slot, slot->flags | INV_SLOT_FLAG_DRAGGING, false);
    // The tool is the item in this slot, and the kind given by the sender decides which rules the
    // target applies.
    const uint32_t itemId = slot->itemId;
    FrameDragBegin(slot->frameId, 0, 1, drag.kind, &itemId, sizeof(itemId));
}

FramePoint InvSlotOwnerPoint(const InvSlot* slot, const FrameMsgMouse& mouse) {
    const uint32_t owner = FrameGetParent(slot->frameId);
    // The owner gets click positions in its own coordinates, not relative to the slot.
    return FrameMapPoint(slot->frameId, FramePoint{mouse.x, mouse.y}, owner);
}

void InvSlotMouseDown(InvSlot* slot, const FrameMsgMouse& mouse) {
    // Returns without setting the pressed bit, so the second press of a double click leads neither
    // to a drag nor to another click. An empty slot ignores it.
    if (mouse.doubleClick) {
        if (slot->itemId) {
            FramePoint at = InvSlotOwnerPoint(slot, mouse);
            FrameNotifyParent(slot->frameId, INV_SLOT_NOTIFY_DOUBLE_CLICK, &at, nullptr);
        }
        return;
    }
    slot->press = {mouse.x, mouse.y};
    slot->mouseState |= INV_SLOT_PRESSED;
}

void InvSlotMouseMove(InvSlot* slot, const FrameMsgMouse& mouse) {
    if (!(slot->mouseState & INV_SLOT_PRESSED) || (slot->mouseState & INV_SLOT_DRAGGING))
        return;
    const float dx = mouse.x - slot->press.x;
    const float dy = mouse.y - slot->press.y;
    // Compared as squares, which saves the root: a movement of 2 by 2 gives 8 and is still a
    // click, 3 by 0 gives 9 and drags.
    if (dx * dx + dy * dy < INV_SLOT_DRAG_DISTANCE_SQ)
        return;
    // An empty or locked slot stays pressed without dragging, so releasing the button over it
    // still reports a click.
    if (slot->itemId && !(slot->flags & INV_SLOT_FLAG_LOCKED))
        InvSlotBeginDrag(slot);
}

void InvSlotMouseUp(InvSlot* slot, const FrameMsgMouse& mouse) {
    // Must be worked out before the next line clears both bits.
    const bool click = (slot->mouseState & INV_SLOT_PRESSED) && !(slot->mouseState & INV_SLOT_DRAGGING);
    slot->mouseState &= ~(INV_SLOT_PRESSED | INV_SLOT_DRAGGING);
    if (click && mouse.over) {
        FramePoint at = InvSlotOwnerPoint(slot, mouse);
        FrameNotifyParent(slot->frameId, INV_SLOT_NOTIFY_CLICK, &at, nullptr);
    }
}

void InvSlotSetItem(InvSlot* slot, uint32_t itemId) {
    if (itemId == slot->itemId)
        return;
    slot->itemId = itemId;
    GmCtlItemImageItem record = {0, itemId, GM_CTL_ITEM_TYPE_ITEM};
    FrameSendMessage(slot->frameId, GM_CTL_ITEM_MSG_SET_ITEM, &record, nullptr);
    // The highlight was meant for the former item and does not pass to the new one.
    slot->highlight = 0;
    // Forced because the flags are the same while the display depends on whether there is an item.
    InvSlotUpdateVisual(slot, slot->flags, true);
    InvSlotRestCursor(slot);
}

void InvSlotPaint(const InvSlot* slot, const FrameMsgPaint& paint) {
    if (!(paint.layers & (1u << INV_SLOT_BACKGROUND_LAYER)) || !s_invSlotBackgrounds)
        return;
    // In these states the image control has another background or none, and the slot's own would
    // show as well.
    if ((slot->flags & (INV_SLOT_FLAG_DRAGGING | INV_SLOT_FLAG_HIDDEN_EQUIP)) || slot->highlight ||
        slot->background == INV_SLOT_BACKGROUND_NONE)
        return;
    // An item normally covers the slot, so an occupied slot draws only the two bag backgrounds.
    if (slot->itemId && slot->background != INV_SLOT_BACKGROUND_OPEN_BAG &&
        slot->background != INV_SLOT_BACKGROUND_OCCUPIED)
        return;
    FrameAddImage(slot->frameId, paint.clientRect, s_invSlotBackgrounds, slot->background, INV_SLOT_BACKGROUND_LAYER,
                  nullptr);
}

// A broadcast {inventory, item, bag slot, slot}: the item went away.
void InvSlotItemRemoved(InvSlot* slot, const uint32_t* words) {
    // Only the slot whose own item is being dragged reacts; the others leave the drag alone.
    if (!words || !slot->itemId || words[1] != slot->itemId || !(slot->flags & INV_SLOT_FLAG_DRAGGING))
        return;
    // The slot is put to rest first, then the drag itself is cancelled. Otherwise the drag would
    // go on with the id of an item that is gone.
    InvSlotEndDrag(slot);
    FrameDragCancel();
}

}  // namespace

// The test order matters: 0 is ruled out first, then unknown ids, and only then are the details
// asked for. Callers use it before reading names, masks or kinds.
bool InvItemReady(uint32_t itemId) {
    return itemId && ItemCliValidate(itemId) && ItemCliIsDetailed(itemId);
}

// Returns how many places of the bag are taken. bagSlot is written in every case, so callers can
// read it after a result of 0.
uint32_t InvItemBagHeld(uint32_t bagItemId, uint32_t* bagSlot) {
    *bagSlot = ITEM_BAG_SLOTS;
    if (!bagItemId || !ItemCliValidate(bagItemId))
        return 0;
    ItemClient::CItem* const* items = nullptr;
    uint32_t capacity = 0;
    ItemCliGetItemBag(bagItemId, bagSlot, &items, &capacity);
    uint32_t held = 0;
    // A bag without a place array leaves items null and counts as empty.
    for (uint32_t i = 0; items && i < capacity; ++i)
        held += items[i] ? 1 : 0;
    return held;
}

uint32_t InvSlotUpgradeSound(uint32_t upgradeKind, uint32_t flags) {
    // Three kind groups with a variant by the component's kind flag, and one
    // sound for every other kind: ten in all.
    uint32_t group;
    switch (upgradeKind) {
    case 2:
        group = 0;
        break;
    case 5:
        group = 1;
        break;
    case 15:
        group = 2;
        break;
    default:
        return INV_SOUND_UPGRADE_FIRST + 9;
    }
    const uint32_t variant = (flags & INV_ITEM_FLAG_UPGRADE_A) ? 0 : (flags & INV_ITEM_FLAG_UPGRADE_B) ? 1 : 2;
    // Groups of three: kind 5 with flag B gives 1 * 3 + 1 = 4. The highest is 2 * 3 + 2 = 8, which
    // leaves 9 for all the other kinds.
    return INV_SOUND_UPGRADE_FIRST + group * 3 + variant;
}

int InvSlotProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    // Makes the item image control the base of this class. That is why the slot sends the
    // control's messages to its own frame: they are not handled below and go on through
    // FrameDefProc.
    case FRAME_MSG_CLASS_INFO: {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = GmCtlItemImageProc;
        *info->baseCreateParam = nullptr;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        auto* slot = new (MEM_ALLOC(sizeof(InvSlot), 0)) InvSlot{};
        // Set explicitly, because the zeroed structure would otherwise name background 0.
        slot->background = INV_SLOT_BACKGROUND_NONE;
        slot->frameId = hdr->frameId;
        *hdr->param = slot;
        InvSlotAcquireBackgrounds();
        FrameSetMouseFlags(hdr->frameId, FRAME_MOUSE_DROP, 0);
        // Needed for InvSlotItemRemoved: a drag has to end when its item disappears.
        FrameRegisterBroadcast(hdr->frameId, ITEM_UI_ITEM_REMOVED);
        FrameRegisterBroadcast(hdr->frameId, UI_MSG_ITEM_ICON_CHANGED);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        InvSlot* slot = InvSlotOf(hdr);
        if (slot) {
            // The slot may be destroyed in the middle of a tool drag, while it still holds the
            // overlay.
            HandleCloseSafe(slot->m_dragOverlayTexture);
            MemFree(slot);
            *hdr->param = nullptr;
            // Only for a slot that was really created, so that each acquire is matched by one
            // release.
            InvSlotReleaseBackgrounds();
        }
        return FrameDefProc(hdr, param, out);
    }
    default:
        break;
    }
    InvSlot* slot = hdr->param ? InvSlotOf(hdr) : nullptr;
    if (!slot)
        return FrameDefProc(hdr, param, out);
    const uintptr_t value = reinterpret_cast<uintptr_t>(param);
    switch (hdr->msgId) {
    case INV_SLOT_MSG_TOOL_DRAG:
        ASSERT_TEXT(param, "param");
        InvSlotToolDragBegin(slot, *static_cast<const InvSlotToolDrag*>(param));
        return 1;
    case INV_SLOT_MSG_SET_BACKGROUND:
        ASSERT_TEXT(s_invSlotBackgrounds || !s_invSlotLive, "s_backgroundImageList");
        slot->background = (uint32_t)value;
        InvSlotUpdateVisual(slot, slot->flags, true);
        return 1;
    case INV_SLOT_MSG_SET_EQUIP_MASK:
        slot->equipMask = (uint32_t)value;
        return 1;
    case INV_SLOT_MSG_SET_FLAGS:
        // The owner's flags replace the old ones, but a running drag keeps its bit; without it
        // InvSlotItemRemoved would no longer recognise the drag.
        InvSlotUpdateVisual(slot, (uint32_t)value | (slot->flags & INV_SLOT_FLAG_DRAGGING), true);
        return 1;
    case INV_SLOT_MSG_SET_KEY:
        FrameSendMessage(hdr->frameId, GM_CTL_ITEM_MSG_SET_KEY, param, nullptr);
        FrameInvalidate(hdr->frameId);
        return 1;
    case INV_SLOT_MSG_SET_ITEM:
        InvSlotSetItem(slot, (uint32_t)value);
        return 1;
    case INV_SLOT_MSG_SET_HIGHLIGHT:
        if ((slot->highlight != 0) != (value != 0)) {
            slot->highlight = value ? 1 : 0;
            InvSlotUpdateVisual(slot, slot->flags, true);
        }
        return 1;
    case ITEM_UI_ITEM_REMOVED:
        InvSlotItemRemoved(slot, static_cast<const uint32_t*>(param));
        return 0;
    case UI_MSG_ITEM_ICON_CHANGED:
        // The broadcast names the item in the pointer itself. An empty slot must not match an id
        // of 0.
        if ((uint32_t)value == slot->itemId && slot->itemId)
            FrameInvalidate(hdr->frameId);
        return 0;
    case FRAME_MSG_PAINT:
        // Goes on to FrameDefProc afterwards, so the item image control still paints.
        InvSlotPaint(slot, *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        if (mouse->button == 0)
            InvSlotMouseDown(slot, *mouse);
        break;
    }
    case FRAME_MSG_MOUSE_MOVE:
        InvSlotMouseMove(slot, *static_cast<const FrameMsgMouse*>(param));
        break;
    case FRAME_MSG_MOUSE_UP: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        if (mouse->button == 0)
            InvSlotMouseUp(slot, *mouse);
        break;
    }
    case FRAME_MSG_DRAG_QUERY: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        const uint32_t state = InvSlotDragOverState(slot, drag->dragType, drag->data);
        if (drag->result)
            *drag->result = state;
        // Any state but 0 lights the slot, the placed bag state included.
        InvSlotSetHover(slot, state != 0);
        return 1;
    }
    case FRAME_MSG_DROP:
        InvSlotDrop(slot, *static_cast<const FrameMsgDrag*>(param));
        // After the drop the slot must not stay lit.
        InvSlotSetHover(slot, false);
        return 1;
    case FRAME_MSG_DRAG_TARGET:
        if (value) {
            // The timer runs from the moment a drag enters the slot; leaving stops it and takes
            // the highlight back.
            FrameSetTimer(hdr->frameId, INV_SLOT_TIMER_HOVER, INV_SLOT_HOVER_SECONDS);
        } else {
            FrameKillTimer(hdr->frameId, INV_SLOT_TIMER_HOVER);
            InvSlotSetHover(slot, false);
        }
        return 1;
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer*>(param)->code == INV_SLOT_TIMER_HOVER) {
            // Over a bag in the equipment pack's slot the owner hears of the hover only if the
            // candidate can be equipped. A candidate of 0, as with tool drags, counts as refused.
            if (InvSlotPackRefuses(InvSlotPlacedBag(slot), slot->candidate))
                return 1;
            FrameNotifyParent(hdr->frameId, INV_SLOT_NOTIFY_HOVER, reinterpret_cast<void*>((uintptr_t)slot->itemId),
                              nullptr);
            return 1;
        }
        break;
    case FRAME_MSG_DRAG_MOVE:
        InvSlotFeedback(slot, *static_cast<const FrameMsgDrag*>(param));
        return 1;
    case FRAME_MSG_DRAG_END:
        // The slot is at rest before the owner hears of it, so the owner may change it in its
        // answer.
        InvSlotEndDrag(slot);
        FrameNotifyParent(hdr->frameId, INV_SLOT_NOTIFY_DRAG_END, nullptr, nullptr);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
