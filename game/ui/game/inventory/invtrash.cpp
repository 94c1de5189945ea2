// The trash of the bag bar: an item or an empty bag dropped on it is
// destroyed once the player confirms.
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/inventory/inv.h"
#include "game/ui/game/inventory/inv_int.h"

namespace {

// Turns a drop on the trash frame into a question and the answer into a destroy call.
// InvTrashDragState decides what a drag query reports, InvTrashAsk builds the dialog as child 0,
// and InvTrashProc reacts when that child notifies it. The item id travels in the dialog's user
// data, so the trash frame holds no state of its own between the drop and the answer.
constexpr uint32_t INV_TRASH_CHILD_DIALOG = 0;
constexpr uint32_t INV_TRASH_DIALOG_STYLES = 0x289010;
constexpr uint32_t INV_TRASH_TEXT_QUESTION = 793;
constexpr uint32_t INV_TRASH_TEXT_YES = 23;
constexpr uint32_t INV_TRASH_TEXT_NO = 24;
constexpr uint32_t INV_TRASH_NAME_FLAGS = 255;

uint32_t InvTrashDragState(const FrameMsgDrag& drag) {
    if (!drag.data)
        return 0;
    const uint32_t itemId = *static_cast<const uint32_t*>(drag.data);
    if (drag.dragType == INV_DRAG_ITEM)
        return INV_DROP_TRASH;
    if (drag.dragType != INV_DRAG_BAG)
        return 0;
    // Starts outside the range of bag slots, so that a bagSlot left unwritten is not mistaken for
    // slot 0, which is refused below even when the bag holds nothing.
    uint32_t bagSlot = ITEM_BAG_SLOTS;
    if (InvItemBagHeld(itemId, &bagSlot) || bagSlot == 0)
        return 0;
    return INV_DROP_TRASH;
}

void InvTrashAsk(uint32_t trash, uint32_t itemId) {
    // The question names the item, so an item that is not ready ends here with a log line and no
    // dialog.
    if (!InvItemReady(itemId)) {
        LogMsgA(LOG_DIAGNOSTIC, "Trash: item %u is no longer known; nothing asked", itemId);
        return;
    }
    // A second drop replaces the open question. This frees child code 0 and leaves one dialog,
    // which carries the latest item's id.
    if (const uint32_t old = FrameGetChild(trash, INV_TRASH_CHILD_DIALOG))
        FrameDestroy(old);
    const CodedString* text = TextEncode(
        INV_TRASH_TEXT_QUESTION, {{TEXT_PARAM_CODED1, ItemCliGetName(itemId, INV_TRASH_NAME_FLAGS, 0)}});
    const uint32_t dialog = FrameCreate(trash, INV_TRASH_DIALOG_STYLES, INV_TRASH_CHILD_DIALOG, UiCtlDlgMsgProc,
                                        const_cast<CodedString*>(text), nullptr);
    // Button 5 is the yes and button 2 the no. InvTrashProc acts on button 5 alone, so swapping
    // the texts would swap their meaning.
    FrameSendMessage(dialog, DLG_MSG_SET_BTN_5_TEXT, const_cast<CodedString*>(TextEncodeId(INV_TRASH_TEXT_YES)),
                     nullptr);
    FrameSendMessage(dialog, DLG_MSG_SET_BTN_2_TEXT, const_cast<CodedString*>(TextEncodeId(INV_TRASH_TEXT_NO)),
                     nullptr);
    // Read back in the notify case, where 0 counts as no item.
    FrameSetUserData(dialog, itemId);
}

}  // namespace

int InvTrashProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, FRAME_MOUSE_DROP, 0);
        return 0;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        wchar_t path[3];
        if ((paint->layers & 1) && FileIdToPath(INV_ART_TRASH, path))
            FrameAddArt(hdr->frameId, paint->clientRect, path, FrameDims{32, 32}, FramePoint{0, 0},
                        FramePoint{32, 32}, 7, 0, 0, nullptr);
        break;
    }
    case FRAME_MSG_DRAG_QUERY: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        // The asker may pass no result pointer; the query still counts as handled.
        if (drag->result)
            *drag->result = InvTrashDragState(*drag);
        return 1;
    }
    case FRAME_MSG_DROP: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        if ((drag->dragType == INV_DRAG_ITEM || drag->dragType == INV_DRAG_BAG) && drag->data)
            InvTrashAsk(hdr->frameId, *static_cast<const uint32_t*>(drag->data));
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->childCode == INV_TRASH_CHILD_DIALOG && notify->notifyId == DLG_MSG_NOTIFY_BTN_5) {
            const uint32_t dialog = FrameGetChild(hdr->frameId, INV_TRASH_CHILD_DIALOG);
            // Both a missing dialog and a user data of 0 end without a destroy call.
            if (const uint32_t itemId = dialog ? FrameGetUserData(dialog) : 0)
                ItemCliDestroyItem(itemId);
        }
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
