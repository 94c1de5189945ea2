// The upgrade window: the confirmation of applying an upgrade component to
// an item, with the resulting item's picture, name and description. Apply
// accepts the server's offer; every other way the window goes cancels it,
// once.
#include <algorithm>
#include <new>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/pref/prapi.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/inventory/inv.h"
#include "game/ui/game/inventory/inv_int.h"

namespace {

constexpr uint32_t INV_UPGRADE_TEXT_PROMPT = 52391;
constexpr uint32_t INV_UPGRADE_TEXT_CANCEL = 24;
constexpr uint32_t INV_UPGRADE_TEXT_APPLY = 39909;
constexpr uint32_t INV_UPGRADE_TEXT_NONE = 100298;
constexpr uint32_t INV_UPGRADE_TEXT_STYLES = 0x300;
constexpr uint32_t INV_UPGRADE_BUTTON_STYLES = 0x20300;
constexpr uint32_t INV_UPGRADE_NAME_STYLE = 7;
constexpr uint32_t INV_UPGRADE_NAME_FLAGS = 65;
constexpr uint32_t INV_UPGRADE_COMPONENT_FLAGS = 1;
constexpr uint32_t INV_UPGRADE_DESC_FLAGS = 69;
// The vertical unit of the window; the margin is half of it, so 20 gives gaps of 10 between the
// parts and along the edges.
constexpr float INV_UPGRADE_LINE = 20.0f;
constexpr float INV_UPGRADE_MARGIN = INV_UPGRADE_LINE / 2;
constexpr float INV_UPGRADE_IMAGE_W = 52.0f;
constexpr float INV_UPGRADE_IMAGE_H = 64.0f;
constexpr float INV_UPGRADE_BUTTON_W = 100.0f;
constexpr float INV_UPGRADE_BUTTON_H = 24.0f;
constexpr float INV_UPGRADE_WIDTH = 320.0f;

// The state behind one upgrade window. It is allocated on the create message, kept in the frame's
// param slot and freed on the destroy message; the handlers between those two reach it through
// InvUpgradeOf.
struct InvUpgrade {
    uint32_t frameId;
    // A copy, so the caller's offer is not read again once the create message has been handled.
    InvUpgradeOffer offer;
    bool answered;  // the accept or the cancel went out
};

// Gives null before the create message has stored the state and again after destroy has cleared
// it, so callers test the result.
InvUpgrade* InvUpgradeOf(const FrameMsgHdr* hdr) {
    return static_cast<InvUpgrade*>(*hdr->param);
}

// An item's name for a text, or nothing for an item the client does not
// (yet) know.
const wchar_t* InvUpgradeCoded(const wchar_t* coded) {
    return coded && *coded ? coded : TextEncodeId(INV_UPGRADE_TEXT_NONE);
}

const wchar_t* InvUpgradeName(uint32_t itemId, uint32_t flags) {
    return InvUpgradeCoded(InvItemReady(itemId) ? ItemCliGetName(itemId, flags, 0) : nullptr);
}

// Creates the text child under the given child code, which is how InvUpgradeLayout finds it again,
// and returns its frame id for further styling.
uint32_t InvUpgradeText(uint32_t parent, uint32_t code, const wchar_t* coded) {
    const uint32_t text = FrameCreate(parent, INV_UPGRADE_TEXT_STYLES, code, UiCtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(text, coded);
    return text;
}

// Builds the children from the stored offer and gives them no positions; those come from
// InvUpgradeLayout, which looks each child up by its code.
void InvUpgradeCreate(InvUpgrade* window) {
    const uint32_t id = window->frameId;
    const InvUpgradeOffer& offer = window->offer;
    if (!InvItemReady(offer.target) || !InvItemReady(offer.component) || !InvItemReady(offer.preview))
        LogMsgA(LOG_DIAGNOSTIC, "Upgrade: offer names items not known yet (%u, %u, %u)", offer.target,
                offer.component, offer.preview);
    // The prompt nests two coded names: the component fills the first parameter and the target
    // item the second. Swapping them would reverse the meaning of the sentence.
    InvUpgradeText(id, INV_UPGRADE_CHILD_PROMPT,
                   TextEncode(INV_UPGRADE_TEXT_PROMPT,
                              {{TEXT_PARAM_CODED1, InvUpgradeName(offer.component, INV_UPGRADE_COMPONENT_FLAGS)},
                               {TEXT_PARAM_CODED1 + 1, InvUpgradeName(offer.target, INV_UPGRADE_NAME_FLAGS)}}));
    GmCtlItemImageCreateParam image = {0, 0, offer.preview, GM_CTL_ITEM_TYPE_ITEM};
    FrameCreate(id, 0, INV_UPGRADE_CHILD_IMAGE, GmCtlItemImageProc, &image, nullptr);
    // The name and description belong to the preview, the item as it would be after the upgrade,
    // not to the target named in the prompt.
    const uint32_t name = InvUpgradeText(id, INV_UPGRADE_CHILD_NAME, InvUpgradeName(offer.preview, INV_UPGRADE_NAME_FLAGS));
    FrameSetTextStyle(name, INV_UPGRADE_NAME_STYLE);
    InvUpgradeText(id, INV_UPGRADE_CHILD_DESC,
                   InvUpgradeCoded(InvItemReady(offer.preview)
                                       ? ItemCliGetDescription(offer.preview, INV_UPGRADE_DESC_FLAGS, 0)
                                       : nullptr));
    const uint32_t cancel =
        FrameCreate(id, INV_UPGRADE_BUTTON_STYLES, INV_UPGRADE_CHILD_CANCEL, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(cancel, TextEncodeId(INV_UPGRADE_TEXT_CANCEL));
    const uint32_t apply =
        FrameCreate(id, INV_UPGRADE_BUTTON_STYLES, INV_UPGRADE_CHILD_APPLY, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(apply, TextEncodeId(INV_UPGRADE_TEXT_APPLY));
}

// Sends the cancel unless an answer has already gone out. Both the close query and the destroy
// message call this, so one window can pass here twice; the flag, set before sending, lets only
// the first call through.
void InvUpgradeCancel(InvUpgrade* window) {
    if (window->answered)
        return;
    window->answered = true;
    ItemCliSendSignal127();
}

// The column: the prompt at the top, the preview's image with its name
// over its description, and the buttons at the bottom right.
FrameSize InvUpgradeLayout(const InvUpgrade* window, float width, float height, bool place) {
    const uint32_t id = window->frameId;
    const float inner = width - 2 * INV_UPGRADE_MARGIN;
    const uint32_t prompt = FrameGetChild(id, INV_UPGRADE_CHILD_PROMPT);
    const float promptH = prompt ? FrameMeasure(prompt, {inner, 0}).height : 0;
    // The text column is what the image and one margin leave over: at width 320, inner is 300 and
    // textW is 300 - 52 - 10 = 238.
    const float textW = inner - INV_UPGRADE_IMAGE_W - INV_UPGRADE_MARGIN;
    const uint32_t name = FrameGetChild(id, INV_UPGRADE_CHILD_NAME);
    const uint32_t desc = FrameGetChild(id, INV_UPGRADE_CHILD_DESC);
    const float nameH = name ? FrameMeasure(name, {textW, 0}).height : 0;
    const float descH = desc ? FrameMeasure(desc, {textW, 0}).height : 0;
    // The image and the text stand side by side, so the taller one sets the row. A name of 20 and
    // a description of 30 make 50, and the image's 64 wins.
    const float middle = std::max(INV_UPGRADE_IMAGE_H, nameH + descH);
    // The four margins lie above the prompt, below it, above the buttons and below them. With a
    // prompt of 20 and a middle of 64 the total is 40 + 20 + 64 + 24 = 148.
    const float total = INV_UPGRADE_MARGIN * 4 + promptH + middle + INV_UPGRADE_BUTTON_H;
    if (place) {
        // Traced with a height of 148 and a prompt of 20: top starts at 138, the prompt sits at
        // 118, and top drops to 108. The image then spans 44 to 108, one margin above the buttons,
        // which span 10 to 34.
        float top = height - INV_UPGRADE_MARGIN;
        if (prompt)
            FrameSetRect(prompt, {INV_UPGRADE_MARGIN, top - promptH}, {inner, promptH});
        top -= promptH + INV_UPGRADE_MARGIN;
        // Left margin, image and one more margin: 20 + 52 = 72. With textW 238 the text ends at
        // 310, a margin short of the 320 edge.
        const float textX = INV_UPGRADE_MARGIN * 2 + INV_UPGRADE_IMAGE_W;
        if (const uint32_t image = FrameGetChild(id, INV_UPGRADE_CHILD_IMAGE))
            FrameSetRect(image, {INV_UPGRADE_MARGIN, top - INV_UPGRADE_IMAGE_H}, {INV_UPGRADE_IMAGE_W, INV_UPGRADE_IMAGE_H});
        if (name)
            FrameSetRect(name, {textX, top - nameH}, {textW, nameH});
        if (desc)
            FrameSetRect(desc, {textX, top - nameH - descH}, {textW, descH});
        // The buttons are placed from the right edge: at width 320 Cancel starts at 210 and Apply
        // at 100, with one margin between them.
        const float cancelX = width - INV_UPGRADE_MARGIN - INV_UPGRADE_BUTTON_W;
        if (const uint32_t cancel = FrameGetChild(id, INV_UPGRADE_CHILD_CANCEL))
            FrameSetRect(cancel, {cancelX, INV_UPGRADE_MARGIN}, {INV_UPGRADE_BUTTON_W, INV_UPGRADE_BUTTON_H});
        if (const uint32_t apply = FrameGetChild(id, INV_UPGRADE_CHILD_APPLY))
            FrameSetRect(apply, {cancelX - INV_UPGRADE_MARGIN - INV_UPGRADE_BUTTON_W, INV_UPGRADE_MARGIN},
                         {INV_UPGRADE_BUTTON_W, INV_UPGRADE_BUTTON_H});
    }
    return {width, total};
}

}  // namespace

int InvUpgradeProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The slot must still be empty, since a second create would overwrite the pointer and lose
        // the first state.
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        // The param of the create message points to the creation pointer rather than to the offer
        // itself, hence the extra dereference.
        const auto* offer = static_cast<const InvUpgradeOffer*>(*static_cast<void**>(param));
        ASSERT_TEXT(offer, "createParam");
        auto* window = new (MEM_ALLOC(sizeof(InvUpgrade), 0)) InvUpgrade{hdr->frameId, *offer, false};
        *hdr->param = window;
        InvUpgradeCreate(window);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        // The state is missing if the create message never stored it; then there is no offer to
        // answer and nothing to free.
        if (InvUpgrade* window = InvUpgradeOf(hdr)) {
            // However the window goes, the offer gets an answer.
            InvUpgradeCancel(window);
            MemFree(window);
            *hdr->param = nullptr;
        }
        return 0;
    default:
        break;
    }
    // Messages can arrive while no state is attached; those go to the default handling, so the
    // cases below may use the window without testing it.
    InvUpgrade* window = hdr->param ? InvUpgradeOf(hdr) : nullptr;
    if (!window)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_CLOSE:
        // The cancel goes out here, and the message then goes on to the default handling. The
        // destroy that may follow finds the offer answered and sends nothing more.
        InvUpgradeCancel(window);
        break;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Clicks that arrive while the frame is being destroyed are swallowed, so they neither
        // answer the offer nor start a second close.
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED || FrameIsDestroying(hdr->frameId))
            return 1;
        if (notify->childCode == INV_UPGRADE_CHILD_CANCEL) {
            // No cancel is sent at this point. It goes out through the close query or, at the
            // latest, through the destroy message.
            FrameClose(hdr->frameId);
        } else if (notify->childCode == INV_UPGRADE_CHILD_APPLY && !window->answered) {
            // Must be set before FrameDestroy: the destroy handler calls InvUpgradeCancel, which
            // would otherwise send a cancel right after the accept. It also makes a second click
            // on Apply do nothing.
            window->answered = true;
            ItemCliSendSignal128();
            FrameDestroy(hdr->frameId);
        }
        return 1;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        InvUpgradeLayout(window, layout->clientWidth, layout->clientHeight, true);
        break;
    }
    case FRAME_MSG_MEASURE: {
        // The width is fixed at 320 whatever room is offered; only the height follows from the
        // texts. The 0 passed as height is not read, as nothing is placed.
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = InvUpgradeLayout(window, INV_UPGRADE_WIDTH, 0, false);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// The auxiliary bag window: the items waiting in bag slot 6, which the player
// drags into the bags or takes all at once; it closes when the last one has
// left.

namespace {

constexpr uint32_t INV_AUX_TEXT_ACCEPT_ALL = 803;
constexpr uint32_t INV_AUX_BUTTON_STYLES = 0x20000;
constexpr uint32_t INV_AUX_SLOT_FLAGS = 0x800;
constexpr uint32_t INV_AUX_COLUMNS = 4;
constexpr float INV_AUX_CELL_W = 39.0f;
constexpr float INV_AUX_CELL_H = 48.0f;
constexpr float INV_AUX_PITCH_X = 41.0f;
constexpr float INV_AUX_PITCH_Y = 50.0f;

// The state of one auxiliary bag window. The slot list is filled once at creation and entries are
// only zeroed afterwards, so an index keeps its child frame and its place in the grid.
struct InvAuxiliary {
    // How many items are still to leave the bag. It comes from the bag's own item count, not from
    // the length of the slot list, and the window is destroyed when it drops to 0.
    uint32_t remaining;
    uint32_t frameId;
    // Item id by slot index; 0 marks a slot whose item has left. Slot i is the child with code i +
    // INV_AUX_CHILD_FIRST_SLOT.
    std::vector<uint32_t> m_slotItem;
};

InvAuxiliary* InvAuxiliaryOf(const FrameMsgHdr* hdr) {
    return static_cast<InvAuxiliary*>(*hdr->param);
}

// Passes the stored item id on to the slot's frame. An entry of 0 is sent in the same way, which
// is how InvAuxiliaryRemoved empties a slot. The id and the flags travel as plain numbers in the
// pointer argument.
void InvAuxiliaryShowSlot(const InvAuxiliary* window, uint32_t index) {
    ASSERT_TEXT(index < window->m_slotItem.size(), "index < m_slotItem.Count()");
    const uint32_t slot = FrameGetChild(window->frameId, index + INV_AUX_CHILD_FIRST_SLOT);
    if (!slot)
        return;
    FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM, reinterpret_cast<void*>((uintptr_t)window->m_slotItem[index]), nullptr);
    FrameSendMessage(slot, INV_SLOT_MSG_SET_FLAGS, reinterpret_cast<void*>((uintptr_t)INV_AUX_SLOT_FLAGS), nullptr);
}

void InvAuxiliaryCreate(InvAuxiliary* window) {
    const uint32_t id = window->frameId;
    const uint32_t capacity = std::min(ItemCliGetBagCapacity(ITEM_BAG_SLOT_AUXILIARY), ITEM_BAG_CAPACITY_MAX);
    // The vector first serves as a buffer of full capacity for the enumeration and is then cut to
    // the number returned: with a capacity of 20 and 5 items, 20 zeros become 5 ids and 5 slots
    // are created.
    window->m_slotItem.assign(capacity, 0);
    window->m_slotItem.resize(ItemCliBagEnumItems(ITEM_BAG_SLOT_AUXILIARY, capacity, window->m_slotItem.data()));
    window->remaining = ItemCliGetBagItemCount(ITEM_BAG_SLOT_AUXILIARY);
    for (uint32_t i = 0; i < (uint32_t)window->m_slotItem.size(); ++i) {
        FrameCreate(id, 0, i + INV_AUX_CHILD_FIRST_SLOT, InvSlotProc, nullptr, nullptr);
        InvAuxiliaryShowSlot(window, i);
    }
    const uint32_t accept =
        FrameCreate(id, INV_AUX_BUTTON_STYLES, INV_AUX_CHILD_ACCEPT_ALL, UiCtlBtnProc, nullptr, L"AcceptAll");
    CtlBtnSetCodedText(accept, TextEncodeId(INV_AUX_TEXT_ACCEPT_ALL));
    FrameApplyForm(id, L"Inventory-Aux");
    FrameRegisterBroadcast(id, ITEM_UI_ITEM_REMOVED);
}

// An item left a bag: only an item of this window, in the player's own
// auxiliary bag, counts towards closing it.
void InvAuxiliaryRemoved(InvAuxiliary* window, const uint32_t* words) {
    // The words are the inventory id, the item id and the bag slot. An item id of 0 has to be
    // refused, because it would match the entries already emptied and count as another item gone.
    if (!words || words[0] != ItemCliGetPlayerInventoryId() || words[2] != ITEM_BAG_SLOT_AUXILIARY || !words[1])
        return;
    bool matched = false;
    // The search runs on after a match, so a repeated id is cleared wherever it stands, yet the
    // count below still drops by only one per message.
    for (uint32_t i = 0; i < (uint32_t)window->m_slotItem.size(); ++i) {
        if (window->m_slotItem[i] != words[1])
            continue;
        window->m_slotItem[i] = 0;
        InvAuxiliaryShowSlot(window, i);
        matched = true;
    }
    // The test for zero also keeps the unsigned count from wrapping round on the decrement.
    if (!matched || !window->remaining)
        return;
    // The destroy handler frees the window's state, so nothing may use the window after this call;
    // the caller returns at once.
    if (--window->remaining == 0)
        FrameDestroy(window->frameId);
}

}  // namespace

int InvAuxiliaryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        auto* window = new (MEM_ALLOC(sizeof(InvAuxiliary), 0)) InvAuxiliary{};
        window->frameId = hdr->frameId;
        *hdr->param = window;
        InvAuxiliaryCreate(window);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (InvAuxiliary* window = InvAuxiliaryOf(hdr)) {
            // The object was built with placement new in allocated memory, so its destructor has
            // to be called by hand. Without it the vector's own storage would leak.
            window->~InvAuxiliary();
            MemFree(window);
            *hdr->param = nullptr;
        }
        return 0;
    default:
        break;
    }
    InvAuxiliary* window = hdr->param ? InvAuxiliaryOf(hdr) : nullptr;
    if (!window)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case ITEM_UI_ITEM_REMOVED:
        InvAuxiliaryRemoved(window, static_cast<const uint32_t*>(param));
        return 0;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // The click only sends the request. The slots empty and the window closes as the removal
        // messages come in, and with nothing remaining no request is sent.
        if (notify->childCode == INV_AUX_CHILD_ACCEPT_ALL && notify->notifyId == CTL_BTN_NOTIFY_CLICKED &&
            window->remaining)
            ItemCliSendAuxiliaryBag(ITEM_BAG_SLOT_AUXILIARY);
        return 1;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        for (uint32_t i = 0; i < (uint32_t)window->m_slotItem.size(); ++i) {
            // Slots run left to right, four to a row, with the first row at the top. At a client
            // height of 200, slot 5 is in column 1 of row 1: x is 41 and y is 200 - 50 - 48 = 102.
            const float x = (float)(i % INV_AUX_COLUMNS) * INV_AUX_PITCH_X;
            const float y = layout->clientHeight - (float)(i / INV_AUX_COLUMNS) * INV_AUX_PITCH_Y - INV_AUX_CELL_H;
            if (const uint32_t slot = FrameGetChild(hdr->frameId, i + INV_AUX_CHILD_FIRST_SLOT))
                FrameSetRect(slot, {x, y}, {INV_AUX_CELL_W, INV_AUX_CELL_H});
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// The all-bags window: the bags of bag slots 0 to 3 in one list of bag views,
// apart or, in the compact setting (flag preference 87), as one continuous
// grid.

namespace {

constexpr uint32_t INV_AGG_BAGS = 4;
constexpr uint32_t INV_AGG_PREF_FLAG_COMPACT = 87;
constexpr uint32_t INV_AGG_STYLES_COMPACT = 0x7000;
constexpr uint32_t INV_AGG_STYLES_APART = 0x2000;
constexpr float INV_AGG_GAP = 4.0f;
constexpr float INV_AGG_FITS_IN_ROW = 1.0001f;
constexpr FrameDims INV_AGG_MIN_SIZE = {240, 200};
constexpr FrameDims INV_AGG_MAX_SIZE = {665, 765};

// Read from the preference at each use rather than stored, so layout, measuring and refilling
// follow the current setting.
bool InvAggCompact() {
    return PrefGetFlag(INV_AGG_PREF_FLAG_COMPACT) != 0;
}

// The layout callback of the list: stacks the bags from the top edge down at full client width.
// With a client height of 300 and bags of 100 and 50, they sit at 200 and 146 when apart, and at
// 200 and 150 when compact.
void InvAggLayout(uint32_t list, TArray<uint32_t>* items, const FrameMsgLayout* msg) {
    (void)list;
    const bool compact = InvAggCompact();
    float top = msg->clientHeight;
    for (unsigned i = 0; i < items->Count(); ++i) {
        const float height = FrameMeasure((*items)[i], {msg->clientWidth, 0}).height;
        FrameSetRect((*items)[i], {0, top - height}, {msg->clientWidth, height});
        // A bag that fits in the row of the bag above takes no room.
        top -= compact && height <= INV_AGG_FITS_IN_ROW ? 0.0f : height;
        if (!compact)
            top -= INV_AGG_GAP;
    }
}

// The measuring callback of the list: adds up the heights and takes the widest bag. Apart, bags of
// 100 and 50 give 104 + 54 - 4 = 154.
void InvAggMeasure(uint32_t list, TArray<uint32_t>* items, const FrameMsgMeasure* msg) {
    (void)list;
    const bool compact = InvAggCompact();
    float height = 0;
    float width = 0;
    for (unsigned i = 0; i < items->Count(); ++i) {
        const FrameSize size = FrameMeasure((*items)[i], {msg->availWidth, 0});
        height += size.height + (compact ? 0.0f : INV_AGG_GAP);
        width = std::max(width, size.width);
    }
    // Each bag added a gap, so the one after the last bag is taken off again. An empty list would
    // come to -4 and is held at 0.
    if (!compact)
        height = std::max(0.0f, height - INV_AGG_GAP);
    *msg->size = {width, height};
}

// Rebuilds the whole list instead of patching it. Bag added, swapped, removed or resized and a
// changed compact setting all end here, since the styles are given to the views when they are
// added.
void InvAggRefill(uint32_t window) {
    const uint32_t list = FrameGetChild(window, 0);
    if (!list)
        return;
    FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
    const uint32_t styles = InvAggCompact() ? INV_AGG_STYLES_COMPACT : INV_AGG_STYLES_APART;
    for (uint32_t bag = 0; bag < INV_AGG_BAGS; ++bag) {
        // Bag slots without a bag are skipped. The bag's number serves both as the item's code in
        // the list and as the creation parameter of its view.
        if (ItemCliGetBagId(bag))
            CtlFrameListAddItem(list, styles, bag, InvBagProc, reinterpret_cast<void*>((uintptr_t)bag));
    }
    FrameInvalidateLayout(window);
}

}  // namespace

int InvAggregateProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        FrameSetMouseFlags(hdr->frameId, FRAME_MOUSE_DROP, 0);
        // The list has child code 0, the code by which the refill, layout and measure steps look
        // it up. This window keeps no state of its own; the list holds the bag views.
        const uint32_t list = FrameCreate(hdr->frameId, 0, 0, CtlFrameListProc, nullptr, nullptr);
        // Both callbacks are installed before the first refill, so the list has them by the time
        // it receives bags.
        FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_LAYOUT, reinterpret_cast<void*>(&InvAggLayout), nullptr);
        FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_MEASURE, reinterpret_cast<void*>(&InvAggMeasure), nullptr);
        FrameSetMinSize(hdr->frameId, &INV_AGG_MIN_SIZE);
        FrameSetMaxSize(hdr->frameId, &INV_AGG_MAX_SIZE);
        for (uint32_t msg : {(uint32_t)ITEM_UI_BAG_ADDED, (uint32_t)ITEM_UI_BAGS_SWAPPED, (uint32_t)ITEM_UI_BAG_REMOVED,
                             (uint32_t)PREF_MSG_FLAG})
            FrameRegisterBroadcast(hdr->frameId, msg);
        InvAggRefill(hdr->frameId);
        return 0;
    }
    case ITEM_UI_BAG_ADDED:
    case ITEM_UI_BAGS_SWAPPED:
    case ITEM_UI_BAG_REMOVED:
        InvAggRefill(hdr->frameId);
        return 0;
    case PREF_MSG_FLAG: {
        const auto* change = static_cast<const PrefMsgChange*>(param);
        // The message reports flag preferences in general, so changes to other flags are ignored
        // and do not cause a rebuild.
        if (change && change->pref == INV_AGG_PREF_FLAG_COMPACT)
            InvAggRefill(hdr->frameId);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // The list wraps a bag view's notification in its own, so the inner one is read only after
        // the outer id and the pointer have been checked. Nothing is refilled while the frame is
        // being destroyed.
        if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && notify->param && !FrameIsDestroying(hdr->frameId) &&
            static_cast<const CtlFrameListNotify*>(notify->param)->notifyId == INV_BAG_NOTIFY_RESIZED)
            InvAggRefill(hdr->frameId);
        return 1;
    }
    case FRAME_MSG_LAYOUT:
        if (const uint32_t list = FrameGetChild(hdr->frameId, 0)) {
            const auto* layout = static_cast<const FrameMsgLayout*>(param);
            FrameSetRect(list, {0, 0}, {layout->clientWidth, layout->clientHeight});
        }
        break;
    case FRAME_MSG_MEASURE:
        // The window takes the size the list reports, which comes from InvAggMeasure; without a
        // list the default handling answers instead.
        if (const uint32_t list = FrameGetChild(hdr->frameId, 0)) {
            const auto* measure = static_cast<const FrameMsgMeasure*>(param);
            *measure->size = FrameMeasure(list, {measure->availWidth, measure->availHeight});
            return 1;
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
