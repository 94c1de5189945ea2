// The customize page: the player picks one of the items a customizer works
// on from the inventory panel, sees it with the fee and confirms. Items that
// carry an info text are customized already: they stay listed, greyed and
// labelled, and cannot be chosen again.
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "game/char/charcmd.h"
#include "game/char/charmsg.h"
#include "game/char/charsrv.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/vendor/vendor_int.h"

namespace {

constexpr uint32_t VN_CUSTOMIZE_TEXT_HELP = 978;
constexpr uint32_t VN_CUSTOMIZE_TEXT_BUTTON = 977;
constexpr uint32_t VN_CUSTOMIZE_TEXT_CUSTOMIZED = 979;
constexpr uint32_t VN_CUSTOMIZE_COLOUR_CUSTOMIZED = 0xFFA0A0A0;
constexpr uint32_t VN_CUSTOMIZE_COLOUR_PLAIN = 0xFFF0F0F0;

// The details are tested first, so an item whose details the client does not have yet counts as
// not customized.
bool VnCustomizeIsCustomized(uint32_t itemId) {
    return ItemCliIsDetailed(itemId) && ItemCliHasInfoText(itemId);
}

// Used for the rows in the inventory panel and for the detail. Item, fee and gold changes all end
// in UpdateAffordable, and only the detail passes the outcome on to the page.
class VnCustomizeItemInfo : public VnItemInfo {
public:
    uint32_t affordable = 0;
    // Stays 0 until VN_CUSTOMIZE_ROW_MSG_SET_FEE arrives; until then any amount of gold is enough.
    uint32_t fee = 0;

    bool OwnsForm() const override { return true; }
    void OnCreateChildren() override {
        // The detail shows the fee, while a list row has a hidden label for items that are
        // customized already. Later code finds out which one it has by looking up the child.
        if (IsDetail()) {
            FrameCreate(frameId, 0x20000, VN_CUSTOMIZE_ROW_GOLD, GmGoldProc, nullptr, L"Gold");
        } else {
            const uint32_t label = FrameCreate(frameId, 0x28000 | FRAME_STYLE_HIDDEN, VN_CUSTOMIZE_ROW_CUSTOMIZED,
                                               CtlTextProc, nullptr, L"TxtCustomized");
            FrameSetTextStyle(label, 2);
        }
        FrameRegisterBroadcast(frameId, ITEM_UI_GOLD);
    }
    void UpdateText(bool full) override {
        VnItemInfo::UpdateText(full);
        const bool customized = itemId && IVnItemIsKnown(itemId) && VnCustomizeIsCustomized(itemId);
        if (const uint32_t name = FrameGetChild(frameId, VN_ITEM_CHILD_NAME)) {
            // The colour is set in both cases, because the same row can be updated from a
            // customized item to a plain one and would otherwise stay grey.
            const uint32_t colour = customized ? VN_CUSTOMIZE_COLOUR_CUSTOMIZED : VN_CUSTOMIZE_COLOUR_PLAIN;
            CtlTextMlSetTextColor(name, &colour);
        }
        if (const uint32_t label = FrameGetChild(frameId, VN_CUSTOMIZE_ROW_CUSTOMIZED)) {
            if (customized)
                CtlTextSetCodedText(label, TextEncodeId(VN_CUSTOMIZE_TEXT_CUSTOMIZED));
            FrameShow(label, customized);
        }
        // Comes after the base update, so the verdict is based on the item now shown.
        UpdateAffordable();
    }
    // The item must be set, known and customizable, and the gold must cover the fee. With a fee of
    // 1000, 999 gold gives 0 and 1000 gives 1.
    void UpdateAffordable() {
        const uint32_t now =
            itemId && IVnItemIsKnown(itemId) && ItemCliGetGold() >= fee && ItemCliCanCustomize(itemId) ? 1u : 0u;
        // Only a change is reported, so the page has to remember the last report. It does so in
        // its own affordable field.
        if (now == affordable)
            return;
        affordable = now;
        if (IsDetail())
            FrameNotifyParent(frameId, VN_ITEM_NOTIFY_AFFORDABLE, reinterpret_cast<void*>((uintptr_t)now), nullptr);
    }
    bool OnMessage(const FrameMsgHdr* hdr, void* param, void* out, int* result) override {
        (void)out;
        switch (hdr->msgId) {
        // The fee goes to the gold display, if this row has one, and is then weighed against the
        // player's gold at once.
        case VN_CUSTOMIZE_ROW_MSG_SET_FEE:
            fee = (uint32_t)(uintptr_t)param;
            if (const uint32_t gold = FrameGetChild(frameId, VN_CUSTOMIZE_ROW_GOLD))
                FrameSendMessage(gold, GM_GOLD_MSG_SET_AMOUNT, param, nullptr);
            UpdateAffordable();
            *result = 1;
            return true;
        case VN_ITEM_MSG_FORGET:
            // The base forgets the item; the row can no longer be afforded.
            itemId = 0;
            UpdateAffordable();
            *result = 1;
            return true;
        // Returns false after reacting, so the gold broadcast is not swallowed here.
        case ITEM_UI_GOLD:
            UpdateAffordable();
            return false;
        default:
            return false;
        }
    }
};

// Joins the inventory panel, the detail and the button. The panel's selection fills the detail,
// the detail reports whether the item can be paid for, and the button depends on both and on no
// request being out.
class VnCustomizePage : public UiCtlInstance {
public:
    uint32_t fee = 0;
    // VN_PAGE_FLAG_ISSUED is set by Customize, and the field is handed to IVnPageResult when a
    // dialog message comes in.
    uint32_t flags = 0;
    uint32_t selectedItem = 0;  // m_selectedItemId
    uint32_t affordable = 0;    // the detail's last report (it reports every change)

    void OnCreate(void* data) override;
    void OnNotify(void* data) override;
    // Has to be called after any change to selectedItem, affordable or flags, as the button does
    // not watch them itself.
    void RefreshButton() const {
        FrameEnable(FrameGetChild(frameId, VN_CUSTOMIZE_CHILD_CUSTOMIZE),
                    selectedItem && affordable && !(flags & VN_PAGE_FLAG_ISSUED));
    }
    void Customize();
};

void VnCustomizePage::OnCreate(void* data) {
    const auto* offer = data ? *static_cast<const VendorTabDesc* const*>(data) : nullptr;
    ASSERT_TEXT(offer, "createParam");
    ASSERT_TEXT(offer->kind == CHAR_TRANSACTION_CUSTOMIZE, "customize.service == CHAR_TRANSACTION_CUSTOMIZE");
    fee = offer->value;
    IVnPageRegisterResults(frameId);
    FrameCreate(frameId, 0x40000, VN_CUSTOMIZE_CHILD_HELP, CtlTextProc,
                const_cast<CodedString*>(TextEncodeId(VN_CUSTOMIZE_TEXT_HELP)), L"TxtHelp");
    FrameCreate(frameId, (uint32_t)VN_ITEM_STYLE_DETAIL | FRAME_STYLE_HIDDEN, VN_CUSTOMIZE_CHILD_DETAIL,
                VnCustomizeItemProc, nullptr, L"ItemDetail");
    FrameCreate(frameId, 0x20002, VN_CUSTOMIZE_CHILD_CUSTOMIZE, UiCtlBtnProc,
                const_cast<CodedString*>(TextEncodeId(VN_CUSTOMIZE_TEXT_BUTTON)), L"BtnCustomize");
    FrameCreate(frameId, 0x20000, VN_CUSTOMIZE_CHILD_EXIT, UiCtlBtnProc, const_cast<CodedString*>(TextEncodeId(967)),
                L"BtnExit");
    // The panel gets VnCustomizeFilter to choose the items and VnCustomizeItemProc to draw them,
    // so its rows look like the detail's but without the fee.
    const VnPlayerInventoryCreate inventory = {VN_BAGSELECT_STYLE_EQUIPMENT, VnCustomizeFilter, 0,
                                               VnCustomizeItemProc};
    FrameCreate(frameId, 0, VN_CUSTOMIZE_CHILD_INVENTORY, VnPlayerInventoryProc,
                const_cast<VnPlayerInventoryCreate*>(&inventory), L"PlayerInventory");
    FrameApplyForm(frameId, L"VnCustomize");
}

void VnCustomizePage::Customize() {
    if (flags & VN_PAGE_FLAG_ISSUED) {
        LogMsgA(LOG_VERBOSE, "Vendor: customize while a request is out; nothing sent");
        return;
    }
    // Callers must have a selection; OnNotify tests for one before it calls.
    ASSERT_TEXT(selectedItem, "m_selectedItemId");
    const uint32_t item = selectedItem;
    // Pays the fee and hands over one item, with nothing listed in return.
    CharCliSendTransaction(CHAR_TRANSACTION_CUSTOMIZE, fee, 1, &item, nullptr, 0, 0, nullptr, nullptr);
    // Set right after sending, so a second click cannot issue another request before the result
    // arrives.
    flags |= VN_PAGE_FLAG_ISSUED;
    RefreshButton();
}

void VnCustomizePage::OnNotify(void* data) {
    if (FrameIsDestroying(frameId))
        return;
    const auto* notify = static_cast<const FrameMsgNotify*>(data);
    const uint32_t detail = FrameGetChild(frameId, VN_CUSTOMIZE_CHILD_DETAIL);
    switch (notify->childCode) {
    case VN_CUSTOMIZE_CHILD_EXIT:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
        break;
    case VN_CUSTOMIZE_CHILD_CUSTOMIZE:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED && selectedItem)
            Customize();
        break;
    case VN_CUSTOMIZE_CHILD_DETAIL:
        if (notify->notifyId == VN_ITEM_NOTIFY_AFFORDABLE) {
            affordable = (uint32_t)(uintptr_t)notify->param;
            RefreshButton();
        }
        break;
    case VN_CUSTOMIZE_CHILD_INVENTORY:
        if (notify->notifyId == VN_INVENTORY_NOTIFY_SELECTED) {
            const auto* item = static_cast<const uint32_t*>(notify->param);
            if (item && *item) {
                // The item is stored before the detail is told, since the detail can report back
                // from within these messages and RefreshButton needs the new selection.
                selectedItem = *item;
                FrameSendMessage(detail, VN_ITEM_MSG_SET_ITEM, const_cast<uint32_t*>(item), nullptr);
                // Sent after the item so that the detail judges again with both in place. On the
                // first selection its fee is still 0, and the item alone would seem affordable to
                // a player without gold.
                FrameSendMessage(detail, VN_CUSTOMIZE_ROW_MSG_SET_FEE, reinterpret_cast<void*>((uintptr_t)fee),
                                 nullptr);
                FrameShow(detail, 1);
            } else {
                // Forgetting the item makes the detail report 0 if it had reported 1, which keeps
                // the page's affordable in step for the next selection.
                FrameSendMessage(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
                selectedItem = 0;
                FrameShow(detail, 0);
            }
            RefreshButton();
        } else if (notify->notifyId == VN_INVENTORY_NOTIFY_ACTIVATE) {
            // Only activating the item that is already selected counts, so the request cannot go
            // out for a different item than the one in the detail. It goes through the button,
            // like a normal click.
            if (selectedItem && (uint32_t)(uintptr_t)notify->param == selectedItem)
                FrameSendMessage(FrameGetChild(frameId, VN_CUSTOMIZE_CHILD_CUSTOMIZE), CTL_BTN_MSG_CLICK, nullptr,
                                 nullptr);
        }
        break;
    default:
        break;
    }
}

}  // namespace

// Returns 0 to list an item and 1 to leave it out. Items the client has no data for, or without
// VN_ITEM_FLAG_CUSTOMIZABLE, are left out.
int VnCustomizeFilter(uint32_t itemId, uint32_t userData) {
    (void)userData;
    const ItemData* data = ItemCliGetData(itemId);
    if (!data || !(data->flags & VN_ITEM_FLAG_CUSTOMIZABLE))
        return 1;
    // Must come before the last test: a customized item is kept in the list whatever
    // ItemCliCanCustomize says about it.
    if (VnCustomizeIsCustomized(itemId))
        return 0;
    return ItemCliCanCustomize(itemId) ? 0 : 1;
}

int VnCustomizeItemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return VnItemRun<VnCustomizeItemInfo>(hdr, param, out, L"VnCustomize-Item", L"VnCustomize-Item-Detail");
}

// Result messages need the page's flags and are handled here; the rest goes to the shared instance
// code.
int VnCustomizeProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CHAR_MSG_DIALOG_NOTICE:
    case CHAR_MSG_DIALOG_CLOSE: {
        auto* page = static_cast<VnCustomizePage*>(UiCtlInstanceFromMsg(hdr));
        // The button follows the detail's last report again: a customized
        // item reports that it can no longer be afforded.
        if (IVnPageResult(hdr->frameId, CHAR_TRANSACTION_CUSTOMIZE, &page->flags, hdr->msgId, param,
                          VN_CUSTOMIZE_CHILD_ERROR, VN_SOUND_CUSTOMIZE))
            page->RefreshButton();
        return 0;
    }
    // Answered with 1 without rebuilding the page.
    case VENDOR_MSG_REFRESH:
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<VnCustomizePage>(hdr, param, out);
}
