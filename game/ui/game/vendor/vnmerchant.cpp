// The merchant's pages: buying the goods the merchant offers (VnBuyProc)
// and selling the player's own items (VnSellProc), each with a detail row
// that shows the chosen item, its quantity and its price.
#include <cstring>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/dialog/dlgmsg.h"
#include "game/char/charcmd.h"
#include "game/char/charmsg.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/vendor/vendor_int.h"

namespace {

constexpr uint32_t VN_MERCHANT_TEXT_EXIT = 967;
constexpr uint32_t VN_MERCHANT_TEXT_GOLD = 1043;
constexpr uint32_t VN_MERCHANT_TEXT_QUANTITY = 1044;
constexpr uint32_t VN_MERCHANT_TEXT_CONFIRM = 36303;
constexpr uint32_t VN_MERCHANT_GOLD_COLOUR = 0xFFFFEAB8;
// The most of a stack a request names apart from the whole stack (a byte).
constexpr uint32_t VN_SELL_PART_MAX = 255;
// Data flags of items the player is asked about before selling.
constexpr uint32_t VN_SELL_ASK_FLAGS = 0x10 | 0x20000;

const CodedString* VnMerchantText(uint32_t textId) {
    return TextEncodeId(textId);
}

uint32_t VnMerchantCreateText(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId, const wchar_t* name) {
    return FrameCreate(parent, styles, code, CtlTextProc, const_cast<CodedString*>(VnMerchantText(textId)), name);
}

uint32_t VnMerchantCreateButton(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId,
                                const wchar_t* name) {
    return FrameCreate(parent, styles, code, UiCtlBtnProc, const_cast<CodedString*>(VnMerchantText(textId)), name);
}

// The answer starts at 0, so a control that writes nothing reads as 0. Buy and Sell both refuse a
// quantity of 0.
uint32_t VnMerchantQuery(uint32_t frameId, uint32_t msgId) {
    uint32_t value = 0;
    FrameSendMessage(frameId, msgId, nullptr, &value);
    return value;
}

// The number travels in the pointer parameter itself, so the receiver must not dereference it.
void VnMerchantSend(uint32_t frameId, uint32_t msgId, uint32_t value) {
    FrameSendMessage(frameId, msgId, reinterpret_cast<void*>((uintptr_t)value), nullptr);
}

// Without a price the gold display is hidden and the amount is not used. A row that has no gold
// child is left as it is.
void VnMerchantSetGold(uint32_t row, bool priced, uint32_t amount) {
    const uint32_t gold = FrameGetChild(row, VN_ITEM_CHILD_GOLD);
    if (!gold)
        return;
    FrameShow(gold, priced);
    if (priced)
        VnMerchantSend(gold, GM_GOLD_MSG_SET_AMOUNT, amount);
}

// ---------------------------------------------------------------------------
// Buy rows.

class VnBuyItemInfo : public VnItemInfo {
public:
    // Lets PriceUpdate stay silent while the answer is unchanged. Only the detail row uses it.
    uint32_t affordable = 0;  // last value told to the page

    bool OwnsForm() const override { return true; }

    void OnCreateChildren() override {
        FrameCreate(frameId, 0x20000, VN_ITEM_CHILD_GOLD, GmGoldProc, nullptr, L"Gold");
        // Only the detail lets the player choose a quantity. The control starts hidden, and
        // QuantityLimit shows it once more than one can be bought.
        if (IsDetail())
            FrameCreate(frameId, FRAME_STYLE_HIDDEN, VN_BUY_ROW_QUANTITY, VnQuantityProc, nullptr, L"QuantityEdit");
        // Every row registers, but OnMessage acts on the gold only in a detail row that has an
        // item.
        FrameRegisterBroadcast(frameId, ITEM_UI_GOLD);
    }
    void UpdateText(bool full) override {
        VnItemInfo::UpdateText(full);
        // A list row shows the price of one. For the detail, QuantityLimit first sets the
        // control's maximum and then gives the quantity to price.
        const uint32_t quantity = IsDetail() ? QuantityLimit(full) : 1;
        PriceUpdate(full, quantity);
    }
    bool OnMessage(const FrameMsgHdr* hdr, void* param, void* out, int* result) override;

    // Asks the page by passing the address of a local, which VnBuyPage::OnNotify fills in. The
    // detail's question arrives directly, a list row's through the list's item notification. If
    // nobody answers, the factor stays 1.
    float Factor() const {
        float factor = 1.0f;
        FrameNotifyParent(frameId, VN_ITEM_NOTIFY_FACTOR, &factor, nullptr);
        return factor;
    }
    // The unit price; false when the item cannot be traded.
    bool UnitPrice(uint32_t* unit) const {
        *unit = 0;
        // Must come before ItemCliGetData, whose result is dereferenced below. The unit price is
        // already 0 by then, so a caller that ignores the result multiplies by 0.
        if (!IVnItemIsKnown(itemId))
            return false;
        const float factor = Factor();
        if (!VnBuyUnitPrice(ItemCliGetData(itemId)->value, factor, unit)) {
            LogMsgA(LOG_DIAGNOSTIC, "Vendor: item %u (value %u, factor %g) has no price and is not sold", itemId,
                    ItemCliGetData(itemId)->value, (double)factor);
            return false;
        }
        return true;
    }
    // Brings the quantity control into line with the player's gold and returns the quantity to
    // price: 0 for an item without a price, 1 for a row without the control or on a full update,
    // otherwise what the control holds.
    uint32_t QuantityLimit(bool full) const {
        const uint32_t control = FrameGetChild(frameId, VN_BUY_ROW_QUANTITY);
        uint32_t unit = 0;
        if (!UnitPrice(&unit)) {
            if (control)
                FrameShow(control, 0);
            return 0;
        }
        const bool stackable = (ItemCliGetData(itemId)->flags & VN_ITEM_FLAG_STACKABLE) != 0;
        // The limit follows from the gold, the unit price and whether the item stacks. It must be
        // worked out again whenever the gold changes, which the ITEM_UI_GOLD case does.
        const uint32_t limit = VnBuyQuantityLimit(ItemCliGetGold(), unit, stackable);
        if (!control)
            return 1;
        VnMerchantSend(control, VN_QUANTITY_MSG_SET_MAXIMUM, limit);
        // With a limit of 1 or 0 there is nothing to choose, so the control is hidden. It still
        // exists and still answers for its value.
        FrameShow(control, limit > 1);
        // A full update starts again from 1, so a quantity chosen earlier does not carry over. A
        // partial one keeps the player's choice.
        if (full) {
            VnMerchantSend(control, VN_QUANTITY_MSG_SET_VALUE, 1);
            return 1;
        }
        return VnMerchantQuery(control, VN_QUANTITY_MSG_GET_VALUE);
    }
    // Shows the price for a quantity and, in the detail, tells the page whether the player can pay
    // it. The page's Buy button depends on that report.
    void PriceUpdate(bool full, uint32_t quantity) {
        uint32_t unit = 0;
        const bool priced = UnitPrice(&unit);
        // Multiplied in 64 bits for the comparison with the gold. For example, 250 at 20,000,000
        // is 5,000,000,000, more than 32 bits hold, and a wrapped total could look affordable.
        const uint64_t total = (uint64_t)quantity * unit;
        if (IsDetail()) {
            // Having exactly the price is enough. At 150 each, 3 cost 450: 450 gold gives 1, 449
            // gives 0. A quantity of 0 never counts as affordable.
            const uint32_t canPay = priced && itemId && quantity && ItemCliGetGold() >= total ? 1u : 0u;
            // A full update reports even an unchanged answer, because the page sets its own copy
            // to 0 when the list loses its selection and would otherwise not hear again.
            if (full || canPay != affordable) {
                affordable = canPay;
                FrameNotifyParent(frameId, VN_ITEM_NOTIFY_AFFORDABLE, reinterpret_cast<void*>((uintptr_t)canPay),
                                  nullptr);
            }
        }
        VnMerchantSetGold(frameId, priced, (uint32_t)total);
    }
};

// Returns true for what is settled here and false for what is left to others. The gold broadcast
// is acted on and still returns false.
bool VnBuyItemInfo::OnMessage(const FrameMsgHdr* hdr, void* param, void* out, int* result) {
    switch (hdr->msgId) {
    case VN_ITEM_MSG_GET_QUANTITY: {
        ASSERT_TEXT(itemId, "m_itemId");
        ASSERT_TEXT(out, "quantity");
        // The value comes from the control even when it is hidden, as for an item that can only be
        // bought singly.
        const uint32_t control = FrameGetChild(frameId, VN_BUY_ROW_QUANTITY);
        ASSERT_TEXT(control, "quantFrame");
        *static_cast<uint32_t*>(out) = VnMerchantQuery(control, VN_QUANTITY_MSG_GET_VALUE);
        *result = 1;
        return true;
    }
    case ITEM_UI_GOLD:
        // New gold can change both the limit and whether the total can be paid. Passing false
        // keeps the quantity the player has chosen.
        if (IsDetail() && itemId)
            PriceUpdate(false, QuantityLimit(false));
        return false;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->childCode == VN_BUY_ROW_QUANTITY && notify->notifyId == VN_QUANTITY_NOTIFY_VALUE) {
            // The new quantity comes with the notification, so the control is not asked again.
            PriceUpdate(false, (uint32_t)(uintptr_t)notify->param);
            *result = 1;
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Sell rows.

class VnSellItemInfo : public VnItemInfo {
public:
    bool OwnsForm() const override { return true; }
    void OnCreateChildren() override {
        FrameCreate(frameId, 0, VN_ITEM_CHILD_GOLD, GmGoldProc, nullptr, L"Gold");
        // The detail gets a control to choose how many to sell. An inventory row only gets a text
        // with the size of the stack.
        if (IsDetail()) {
            FrameCreate(frameId, 0, VN_SELL_ROW_QUANTITY, VnQuantityProc, nullptr, L"QuantityEdit");
        } else {
            const uint32_t text =
                FrameCreate(frameId, 0x20000, VN_SELL_ROW_QUANTITY_TEXT, CtlTextProc, nullptr, L"TxtQuantity");
            CtlMsgSend75(text, reinterpret_cast<void*>((uintptr_t)16));
        }
    }
    void UpdateText(bool full) override;
    bool OnMessage(const FrameMsgHdr* hdr, void* param, void* out, int* result) override;
    // A total over 32 bits hides the gold instead of showing a cut-off number: 250 at 20,000,000
    // each would show nothing. Sell refuses the same totals. For an unknown item the unit price
    // stays 0 and the item's data is not read.
    void ShowPrice(uint32_t quantity) {
        uint32_t unit = 0;
        const bool priced = IVnItemIsKnown(itemId) && VnSellUnitPrice(ItemCliGetData(itemId)->value, &unit);
        const uint64_t total = (uint64_t)quantity * unit;
        VnMerchantSetGold(frameId, priced && total <= 0xFFFFFFFFu, (uint32_t)total);
    }
};

void VnSellItemInfo::UpdateText(bool full) {
    VnItemInfo::UpdateText(full);
    // An unknown item counts as a stack of 0, which hides both the control and the text.
    const uint32_t q = IVnItemIsKnown(itemId) ? ItemCliGetQuantity(itemId) : 0;
    uint32_t quantity = q;
    if (IsDetail()) {
        if (const uint32_t control = FrameGetChild(frameId, VN_SELL_ROW_QUANTITY)) {
            // The maximum is set before the value, so that a larger stack than the last one can
            // take its full quantity.
            VnMerchantSend(control, VN_QUANTITY_MSG_SET_MAXIMUM, q);
            // Selling starts from the whole stack, where buying starts from 1. A partial update
            // leaves the chosen part alone.
            if (full)
                VnMerchantSend(control, VN_QUANTITY_MSG_SET_VALUE, q);
            // Read back from the control, so the price follows the value it really holds after the
            // new maximum.
            quantity = VnMerchantQuery(control, VN_QUANTITY_MSG_GET_VALUE);
            FrameShow(control, q > 1);
        }
    } else if (const uint32_t text = FrameGetChild(frameId, VN_SELL_ROW_QUANTITY_TEXT)) {
        // The count is shown only for real stacks. A single item has its text hidden and not
        // rewritten.
        FrameShow(text, q > 1);
        if (q > 1)
            CtlTextSetCodedText(text, TextEncode(VN_MERCHANT_TEXT_QUANTITY, {{TEXT_PARAM_NUM1, q}}));
    }
    ShowPrice(quantity);
}

// Answers the page's question for the quantity and prices again while the player changes it. Other
// messages return false.
bool VnSellItemInfo::OnMessage(const FrameMsgHdr* hdr, void* param, void* out, int* result) {
    if (hdr->msgId == VN_ITEM_MSG_GET_QUANTITY) {
        ASSERT_TEXT(out, "quantity");
        const uint32_t control = FrameGetChild(frameId, VN_SELL_ROW_QUANTITY);
        ASSERT_TEXT(control, "quantFrame");
        *static_cast<uint32_t*>(out) = VnMerchantQuery(control, VN_QUANTITY_MSG_GET_VALUE);
        *result = 1;
        return true;
    }
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->childCode == VN_SELL_ROW_QUANTITY && notify->notifyId == VN_QUANTITY_NOTIFY_VALUE) {
            ShowPrice((uint32_t)(uintptr_t)notify->param);
            *result = 1;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// The buy page.

class VnBuyPage : public UiCtlInstance {
public:
    // VN_PAGE_FLAG_ISSUED is the lock against a second request. Buy sets it, and VnMerchantPageRun
    // hands the field's address to IVnPageResult when a result arrives.
    uint32_t flags = 0;
    // Rows ask for it through VN_ITEM_NOTIFY_FACTOR, so the prices shown and the price Buy sends
    // come from the same number.
    float factor = 1.0f;
    uint32_t affordable = 0;  // the detail's last answer

    void OnCreate(void* data) override;
    void OnNotify(void* data) override;
    void Buy();
    // Call this after each change to affordable or flags; nothing else sets the button.
    void RefreshButton() const {
        FrameEnable(FrameGetChild(frameId, VN_BUY_CHILD_BUY), affordable && !(flags & VN_PAGE_FLAG_ISSUED));
    }
};

// The offer holds the price factor in word[0], the number of items in word[1] and the address of
// their ids in word[2].
void VnBuyPage::OnCreate(void* data) {
    const auto* offer = data ? *static_cast<const VendorTabDesc* const*>(data) : nullptr;
    ASSERT_TEXT(offer, "createParam");
    ASSERT_TEXT(offer->kind == CHAR_TRANSACTION_BUY, "service.service == CHAR_TRANSACTION_BUY");
    const uint32_t factorBits = (uint32_t)offer->word[0];
    // The word holds the bits of a float, so they are copied and not converted: 0x3F800000 becomes
    // 1.0, where a cast would give 1065353216. This must come before any row is added, since rows
    // ask for the factor to price themselves.
    std::memcpy(&factor, &factorBits, sizeof(factor));
    IVnPageRegisterResults(frameId);

    VnMerchantCreateText(frameId, 0x40000, VN_BUY_CHILD_HELP, 965, L"TxtHelp");
    FrameCreate(frameId, 0xC000, VN_BUY_CHILD_GOLD, GmGoldProc, nullptr, L"GoldInv");
    const uint32_t goldText = VnMerchantCreateText(frameId, 0x28000, VN_BUY_CHILD_GOLD_TEXT, VN_MERCHANT_TEXT_GOLD,
                                                   L"TxtGold");
    CtlTextSetColor(goldText, &VN_MERCHANT_GOLD_COLOUR);
    const CtlViewFrameDesc page = {0x18000, CtlFrameListSelectProc, nullptr};
    const uint32_t list =
        FrameCreate(frameId, 0x20000, VN_BUY_CHILD_LIST, UiCtlViewProc, const_cast<CtlViewFrameDesc*>(&page),
                    L"ListItems");
    FrameSubclass(list, UiCtlHighlightProc, 0);
    // The detail runs the same procedure as the list rows; the detail style is what sets it apart.
    // It stays hidden until something is selected.
    FrameCreate(frameId, (uint32_t)VN_ITEM_STYLE_DETAIL | FRAME_STYLE_HIDDEN, VN_BUY_CHILD_DETAIL, VnBuyItemProc, nullptr,
                L"Detail");
    VnMerchantCreateButton(frameId, 0x20002, VN_BUY_CHILD_BUY, 964, L"BtnBuy");
    VnMerchantCreateButton(frameId, 0x20000, VN_BUY_CHILD_EXIT, VN_MERCHANT_TEXT_EXIT, L"BtnExit");

    const uint32_t count = (uint32_t)offer->word[1];
    const auto* items = reinterpret_cast<const uint32_t*>(offer->word[2]);
    // A count without a list is logged, and the page opens with no goods.
    if (count && !items) {
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: buy offer of %u items without a list", count);
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t item = items[i];
            // The item id doubles as the row's code in the list, so an id can appear only once. An
            // offer of 41, 0, 41, 57 gives rows for 41 and 57.
            if (!item || CtlFrameListGetItemFrameId(list, item)) {
                LogMsgA(LOG_DIAGNOSTIC, "Vendor: offered item %u (entry %u) left out: %s", item, i,
                        item ? "offered twice" : "no item");
                continue;
            }
            // The row is handed the address of a loop local, which is gone after this pass. The
            // row has to take the id during the call.
            CtlFrameListAddItem(list, 0, item, VnBuyItemProc, const_cast<uint32_t*>(&item));
        }
    }
    FrameApplyForm(frameId, L"VnBuy");
}

// Sends one request for the item and quantity in the detail. The price is worked out again from
// the item's data and the factor, not read from what the row shows.
void VnBuyPage::Buy() {
    if (flags & VN_PAGE_FLAG_ISSUED) {
        LogMsgA(LOG_VERBOSE, "Vendor: buy while a request is out; nothing sent");
        return;
    }
    const uint32_t detail = FrameGetChild(frameId, VN_BUY_CHILD_DETAIL);
    const uint32_t item = VnMerchantQuery(detail, VN_ITEM_MSG_GET_ITEM);
    // The button is on only after the detail reported a payable item, so a missing one is an error
    // in the page's own state.
    ASSERT_TEXT(item, "itemId");
    const uint32_t quantity = VnMerchantQuery(detail, VN_ITEM_MSG_GET_QUANTITY);
    uint32_t unit = 0;
    // The item may have become unknown since it was selected, so it is tested before its data is
    // read.
    if (!IVnItemIsKnown(item) || !VnBuyUnitPrice(ItemCliGetData(item)->value, factor, &unit) || !quantity) {
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: item %u cannot be bought; nothing sent", item);
        return;
    }
    const uint32_t gold = unit * quantity;
    // The gold is on the giving side, and the one item with its quantity on the receiving side.
    // VnSellPage::Sell fills the same call the other way round.
    CharCliSendTransaction(CHAR_TRANSACTION_BUY, gold, 0, nullptr, nullptr, 0, 1, &item, &quantity);
    // Set before RefreshButton, which reads it to turn the button off until the result is in.
    flags |= VN_PAGE_FLAG_ISSUED;
    RefreshButton();
}

void VnBuyPage::OnNotify(void* data) {
    // Children going with the frame still tell of it (a list giving up its
    // selection): nothing is left to update.
    if (FrameIsDestroying(frameId))
        return;
    const auto* notify = static_cast<const FrameMsgNotify*>(data);
    switch (notify->childCode) {
    case VN_BUY_CHILD_BUY:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Buy();
        break;
    case VN_BUY_CHILD_EXIT:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
        break;
    case VN_BUY_CHILD_LIST: {
        const uint32_t detail = FrameGetChild(frameId, VN_BUY_CHILD_DETAIL);
        if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // What a row sends reaches the page wrapped by the list: the inner record holds the
            // row's own notification and parameter.
            const auto* item = static_cast<const CtlFrameListNotify*>(notify->param);
            // A double click presses the Buy button, so it reaches Buy by the same notification as
            // a click on the button.
            if (item->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
                FrameSendMessage(FrameGetChild(frameId, VN_BUY_CHILD_BUY), CTL_BTN_MSG_CLICK, nullptr, nullptr);
            else if (item->notifyId == VN_ITEM_NOTIFY_FACTOR && item->param)
                *static_cast<float*>(item->param) = factor;
        } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            // The page's answer is cleared along with the detail. Otherwise the button could stay
            // on with no item behind it.
            FrameSendMessage(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
            FrameShow(detail, 0);
            affordable = 0;
            RefreshButton();
        } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // The parameter is the row's code, which is the item id. If the list has no such row,
            // the detail stays as it was.
            const uint32_t code = (uint32_t)(uintptr_t)notify->param;
            const uint32_t row = CtlFrameListGetItemFrameId(notify->frameId, code);
            if (!row)
                break;
            const uint32_t item = VnMerchantQuery(row, VN_ITEM_MSG_GET_INFO);
            // The button is not set here. That waits for the detail to work out its price and
            // report through VN_ITEM_NOTIFY_AFFORDABLE.
            FrameSendMessage(detail, VN_ITEM_MSG_SET_ITEM, const_cast<uint32_t*>(&item), nullptr);
            FrameShow(detail, 1);
        }
        break;
    }
    case VN_BUY_CHILD_DETAIL:
        if (notify->notifyId == VN_ITEM_NOTIFY_AFFORDABLE) {
            affordable = (uint32_t)(uintptr_t)notify->param;
            RefreshButton();
        } else if (notify->notifyId == VN_ITEM_NOTIFY_FACTOR && notify->param) {
            *static_cast<float*>(notify->param) = factor;
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The sell page.

class VnSellPage : public UiCtlInstance {
public:
    uint32_t flags = 0;
    // The item id last chosen in the inventory, 0 for none. Sell reads it when the request is
    // made.
    uint32_t selected = 0;

    void OnCreate(void* data) override;
    void OnNotify(void* data) override;
    void SellOrAsk();
    void Sell();
    // An item whose unit price comes out as 0 cannot be sold from here, even though
    // VnSellUnitPrice accepted it.
    void RefreshButton() const {
        uint32_t unit = 0;
        const bool priced = selected && IVnItemIsKnown(selected) &&
                            VnSellUnitPrice(ItemCliGetData(selected)->value, &unit) && unit;
        FrameEnable(FrameGetChild(frameId, VN_SELL_CHILD_SELL), priced && !(flags & VN_PAGE_FLAG_ISSUED));
    }
};

// Only the offer's kind is looked at, since the goods come from the player's inventory. Its rows
// and the detail both run VnSellItemProc and so price items alike.
void VnSellPage::OnCreate(void* data) {
    const auto* offer = data ? *static_cast<const VendorTabDesc* const*>(data) : nullptr;
    ASSERT_TEXT(offer, "createParam");
    ASSERT_TEXT(offer->kind == CHAR_TRANSACTION_SELL, "service.service == CHAR_TRANSACTION_SELL");
    IVnPageRegisterResults(frameId);
    VnMerchantCreateText(frameId, 0x40000, VN_SELL_CHILD_HELP, 1046, L"TxtHelp");
    FrameCreate(frameId, (uint32_t)VN_ITEM_STYLE_DETAIL | FRAME_STYLE_HIDDEN, VN_SELL_CHILD_DETAIL, VnSellItemProc, nullptr,
                L"ItemDetail");
    VnMerchantCreateButton(frameId, 0x20002, VN_SELL_CHILD_SELL, 1045, L"BtnSell");
    VnMerchantCreateButton(frameId, 0x20000, VN_SELL_CHILD_EXIT, VN_MERCHANT_TEXT_EXIT, L"BtnExit");
    // A local passed by address, valid only while the inventory frame is being created.
    const VnPlayerInventoryCreate inventory = {0, nullptr, 0, VnSellItemProc};
    FrameCreate(frameId, 0, VN_SELL_CHILD_INVENTORY, VnPlayerInventoryProc,
                const_cast<VnPlayerInventoryCreate*>(&inventory), L"PlayerInventory");
    FrameApplyForm(frameId, L"VnSell");
}

// Sells an ordinary item at once and puts a question first for the rest. With a question, nothing
// is sent until OnNotify hears the answer.
void VnSellPage::SellOrAsk() {
    ASSERT_TEXT(selected, "m_selectedItemId");
    if (flags & VN_PAGE_FLAG_ISSUED) {
        LogMsgA(LOG_VERBOSE, "Vendor: sell while a request is out; nothing sent");
        return;
    }
    // Must precede the tests below, which read the item's data.
    if (!IVnItemIsKnown(selected)) {
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: item %u cannot be sold; nothing sent", selected);
        return;
    }
    // One reason is enough to ask: the item has info text, is equipped, belongs to an equipment
    // set, or carries either of the two data flags.
    const bool ask = ItemCliHasInfoText(selected) || ItemCliGetEquippedSlot(selected) < ITEM_EQUIP_SLOTS ||
                     ItemCliGetEquipSetMask(selected) || (ItemCliGetData(selected)->flags & VN_SELL_ASK_FLAGS);
    if (!ask) {
        Sell();
        return;
    }
    // A question still open is replaced, so there is at most one box under this child code.
    if (const uint32_t old = FrameGetChild(frameId, VN_SELL_CHILD_CONFIRM))
        FrameDestroy(old);
    const CodedString* name = ItemCliGetName(selected, 255, ItemCliGetQuantity(selected));
    // Without a usable name the same text is shown with nothing filled in.
    const CodedString* text =
        name && *name ? TextEncode(VN_MERCHANT_TEXT_CONFIRM, {{TEXT_PARAM_CODED1, name}})
                      : TextEncodeId(VN_MERCHANT_TEXT_CONFIRM);
    // The call does not wait for an answer. It comes back later as a notification from this child
    // code, and only button 6 leads to Sell.
    const uint32_t box = FrameCreate(frameId, 0x254000, VN_SELL_CHILD_CONFIRM, UiCtlDlgMsgProc,
                                     const_cast<CodedString*>(text), nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    FrameSendMessage(box, DLG_MSG_SET_BTN_6_TEXT, const_cast<CodedString*>(TextEncodeId(25)), nullptr);
    FrameSendMessage(box, DLG_MSG_SET_BTN_4_TEXT, const_cast<CodedString*>(TextEncodeId(26)), nullptr);
}

// Reached directly or from the question box. Time may have passed since SellOrAsk made its tests,
// so the lock, the item and its price are tested again.
void VnSellPage::Sell() {
    if (flags & VN_PAGE_FLAG_ISSUED)
        return;
    uint32_t unit = 0;
    if (!selected || !IVnItemIsKnown(selected) || !VnSellUnitPrice(ItemCliGetData(selected)->value, &unit)) {
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: item %u cannot be sold; nothing sent", selected);
        return;
    }
    // Read at the moment of selling, so the quantity is the one the detail holds now, not the one
    // it held when the question was asked.
    const uint32_t quantity =
        VnMerchantQuery(FrameGetChild(frameId, VN_SELL_CHILD_DETAIL), VN_ITEM_MSG_GET_QUANTITY);
    const uint64_t gold = (uint64_t)unit * quantity;
    // A part of a stack travels as one byte, and the gold as 32 bits: what
    // would not fit is not sent rather than sent wrong.
    const bool whole = quantity == ItemCliGetQuantity(selected);
    // From a stack of 300, selling all 300 passes because it is the whole stack, and 255 passes as
    // a part, but 256 is refused.
    if (!quantity || gold > 0xFFFFFFFFu || (!whole && quantity > VN_SELL_PART_MAX)) {
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: selling %u of item %u (unit price %u) does not fit the request; nothing sent",
                quantity, selected, unit);
        return;
    }
    const uint32_t item = selected;
    // The item and quantity are on the giving side and the gold on the receiving side, the reverse
    // of VnBuyPage::Buy.
    CharCliSendTransaction(CHAR_TRANSACTION_SELL, 0, 1, &item, &quantity, (uint32_t)gold, 0, nullptr, nullptr);
    flags |= VN_PAGE_FLAG_ISSUED;
    RefreshButton();
}

void VnSellPage::OnNotify(void* data) {
    // Children going with the frame still tell of it (a list giving up its
    // selection): nothing is left to update.
    if (FrameIsDestroying(frameId))
        return;
    const auto* notify = static_cast<const FrameMsgNotify*>(data);
    const uint32_t detail = FrameGetChild(frameId, VN_SELL_CHILD_DETAIL);
    switch (notify->childCode) {
    case VN_SELL_CHILD_EXIT:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
        break;
    case VN_SELL_CHILD_SELL:
        // A click without a selection is dropped here, since SellOrAsk asserts that there is one.
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED && selected)
            SellOrAsk();
        break;
    case VN_SELL_CHILD_INVENTORY:
        if (notify->notifyId == VN_INVENTORY_NOTIFY_SELECTED) {
            // An open question names the item selected before. If it stayed, a yes would sell the
            // new selection, because Sell reads the selected field.
            if (const uint32_t box = FrameGetChild(frameId, VN_SELL_CHILD_CONFIRM))
                FrameDestroy(box);
            const auto* item = static_cast<const uint32_t*>(notify->param);
            // A null pointer and an id of 0 both mean that the selection is gone.
            if (item && *item) {
                selected = *item;
                FrameSendMessage(detail, VN_ITEM_MSG_SET_ITEM, const_cast<uint32_t*>(item), nullptr);
                FrameShow(detail, 1);
            } else {
                FrameSendMessage(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
                selected = 0;
                FrameShow(detail, 0);
            }
            // Runs after selected is updated on either path, since the button is judged by it.
            RefreshButton();
        } else if (notify->notifyId == VN_INVENTORY_NOTIFY_ACTIVATE) {
            // Activating counts only for the item already selected. It presses the Sell button, so
            // the question box is not bypassed.
            if (selected && (uint32_t)(uintptr_t)notify->param == selected)
                FrameSendMessage(FrameGetChild(frameId, VN_SELL_CHILD_SELL), CTL_BTN_MSG_CLICK, nullptr, nullptr);
        }
        break;
    case VN_SELL_CHILD_CONFIRM:
        // Any other answer sends nothing and leaves the selection as it is.
        if (notify->notifyId == DLG_MSG_NOTIFY_BTN_6)
            Sell();
        break;
    default:
        break;
    }
}

// Shared by both pages. T must have a flags field and a RefreshButton method. Results are handled
// here, ahead of the page object, and the button is refreshed only when IVnPageResult returns
// true.
template <typename T>
int VnMerchantPageRun(const FrameMsgHdr* hdr, void* param, void* out, uint32_t service, uint32_t errorCode,
                      uint32_t sound) {
    if (hdr->msgId == CHAR_MSG_DIALOG_NOTICE || hdr->msgId == CHAR_MSG_DIALOG_CLOSE) {
        T* page = static_cast<T*>(UiCtlInstanceFromMsg(hdr));
        if (IVnPageResult(hdr->frameId, service, &page->flags, hdr->msgId, param, errorCode, sound))
            page->RefreshButton();
        return 0;
    }
    // Answered with 1 and without touching the page.
    if (hdr->msgId == VENDOR_MSG_REFRESH)
        return 1;
    return UiCtlInstanceRun<T>(hdr, param, out);
}

}  // namespace

// The two names are the forms for a list row and for the detail, so one procedure serves both
// layouts.
int VnBuyItemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return VnItemRun<VnBuyItemInfo>(hdr, param, out, L"VnBuy-Item", L"VnBuy-Item-Detail");
}

int VnSellItemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return VnItemRun<VnSellItemInfo>(hdr, param, out, L"VnSell-Item", L"VnSell-Item-Detail");
}

// The two pages differ here only in the transaction kind, the child code for the error and the
// sound.
int VnBuyProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return VnMerchantPageRun<VnBuyPage>(hdr, param, out, CHAR_TRANSACTION_BUY, VN_BUY_CHILD_ERROR, VN_SOUND_BUY);
}

int VnSellProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return VnMerchantPageRun<VnSellPage>(hdr, param, out, CHAR_TRANSACTION_SELL, VN_SELL_CHILD_ERROR, VN_SOUND_SELL);
}
