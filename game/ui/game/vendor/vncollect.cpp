// The collector page: the collector's text, the trophy with the number it
// asks for and the number still missing, and the rewards; collecting hands
// over the player's smallest trophy stacks first. The page counts the
// matching trophies itself and follows the carried bags.
#include <algorithm>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/char/charcmd.h"
#include "game/char/charmsg.h"
#include "game/char/charsrv.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/uierror.h"
#include "game/ui/uiicon.h"

namespace {

// Offers rewards for a trophy or for nothing, and sends the exchange as one collect transaction.
// VnCollectProc takes server results and item broadcasts itself and leaves other messages to the
// page instance. OnCreate reads the offer, builds the child frames and fills a sorted list of
// matching stacks; ItemEvent then keeps that list current and Refresh turns it into the shortfall
// line and the "enough" flag. The chosen reward lives in the detail frame, where RefreshButton and
// Collect read it back. One request may be out at a time: Collect marks it and the result handler
// clears the mark.
constexpr uint32_t VN_COLLECT_TEXT_COUNT = 4;
constexpr uint32_t VN_COLLECT_TEXT_MISSING = 969;
constexpr uint32_t VN_COLLECT_TEXT_COLLECT = 970;
constexpr uint32_t VN_COLLECT_TEXT_FREE = 971;
constexpr uint32_t VN_COLLECT_TEXT_TOO_MANY = 976;
constexpr uint32_t VN_COLLECT_TEXT_NO_NAME = 100298;
// The most inventory items the first count looks at.
constexpr uint32_t VN_COLLECT_SCAN_MAX = 54;
constexpr uint32_t VN_ITEM_FLAG_LOOT_DEF = 0x40;

// ENOUGH is worked out again by each Refresh(). ISSUED lasts from the send in Collect() until
// VnCollectProc accepts a result. LOOT_DEF is settled once in OnCreate and decides which
// definition is compared from then on.
enum : uint32_t {
    VN_COLLECT_FLAG_ENOUGH = 0x1,
    VN_COLLECT_FLAG_ISSUED = 0x2,
    VN_COLLECT_FLAG_LOOT_DEF = 0x4,
};

// Layout sizes.
constexpr float VN_COLLECT_COUNT_HEIGHT = 48.0f;
constexpr float VN_COLLECT_IMAGE_WIDTH = 39.0f;
constexpr float VN_COLLECT_IMAGE_HEIGHT = 48.0f;
constexpr float VN_COLLECT_GAP = 4.0f;
constexpr float VN_COLLECT_BUTTON_WIDTH = 100.0f;
constexpr float VN_COLLECT_DETAIL_HEIGHT = 104.0f;

// The answer starts at 0, so a frame that writes nothing back reads as "no item" to the callers.
uint32_t VnCollectQuery(uint32_t frameId, uint32_t msgId) {
    uint32_t value = 0;
    FrameSendMessage(frameId, msgId, nullptr, &value);
    return value;
}

class VnCollectPage : public UiCtlInstance {
public:
    uint32_t flags = 0;
    // The trophy item's own stack quantity. It stays 0 on a free offer and for a trophy the client
    // does not know; Refresh() tells these two apart.
    uint32_t countNeeded = 0;
    uint32_t trophyDef = 0;
    uint32_t trophyItem = 0;
    bool trophyUsable = false;     // the trophy has the definition its flag asks for
    // Find() searches this by halves, so the order must hold: OnCreate sorts it, and ItemEvent
    // inserts at the place Find() gives and deletes without disturbing the rest.
    TArray<uint32_t> matching;     // item ids, ascending

    void OnCreate(void* data) override;
    void OnNotify(void* data) override;
    void OnLayout(void* data) override;

    // The definition of an item by the trophy's kind; false when it has none.
    bool Definition(uint32_t itemId, uint32_t* def) const {
        // An item whose details are not there yet has no definition to compare, so it counts as no
        // match.
        if (!ItemCliIsDetailed(itemId))
            return false;
        // Trophy and candidates go through the same choice, so a loot definition is never compared
        // with an item definition. The flag must therefore be set before the first call.
        return (flags & VN_COLLECT_FLAG_LOOT_DEF) ? ItemCliGetLootDef(itemId, def) : ItemCliGetItemDef(itemId, def);
    }
    bool Matches(uint32_t itemId) const {
        uint32_t def = 0;
        // The trophyUsable test comes first because trophyDef is meaningless without it.
        return trophyUsable && Definition(itemId, &def) && def == trophyDef;
    }
    // The index of an item in the array, or its sorted place when absent.
    uint32_t Find(uint32_t itemId, bool* found) const {
        const uint32_t* begin = matching.Ptr();
        const uint32_t* end = begin + matching.Count();
        // With ids 10, 20 and 30, looking for 20 gives index 1 and found; looking for 25 gives
        // index 2 and not found, which is where 25 would be inserted.
        const uint32_t* at = std::lower_bound(begin, end, itemId);
        *found = at != end && *at == itemId;
        return (uint32_t)(at - begin);
    }
    void Refresh();
    void RefreshButton() const {
        const uint32_t detail = FrameGetChild(frameId, VN_COLLECT_CHILD_DETAIL);
        // Needs a reward in the detail frame, enough trophies and no request out. Call this after
        // a change to any of the three, since nothing here watches them.
        const bool enable = VnCollectQuery(detail, VN_ITEM_MSG_GET_ITEM) && (flags & VN_COLLECT_FLAG_ENOUGH) &&
                            !(flags & VN_COLLECT_FLAG_ISSUED);
        FrameEnable(FrameGetChild(frameId, VN_COLLECT_CHILD_COLLECT), enable);
    }
    void ShowError(uint32_t text) const {
        // The box has a fixed child code, so an earlier one is removed before the new one takes
        // its place.
        if (const uint32_t old = FrameGetChild(frameId, VN_COLLECT_CHILD_ERROR))
            FrameDestroy(old);
        UiErrorCreateDialog(frameId, VN_COLLECT_CHILD_ERROR, TextEncodeId(text), false, false);
    }
    void Collect();
    void ItemEvent(uint32_t msgId, const void* param);
};

void VnCollectPage::OnCreate(void* data) {
    // The create parameter points to a pointer to the offer. Of its words, 1 is the number of
    // rewards, 2 the array of their ids, 3 the coded text and 4 the trophy item, where 0 means the
    // rewards are free.
    const auto* offer = data ? *static_cast<const VendorTabDesc* const*>(data) : nullptr;
    ASSERT_TEXT(offer, "createParam");
    ASSERT_TEXT(offer->kind == CHAR_TRANSACTION_COLLECT, "collect.service == CHAR_TRANSACTION_COLLECT");
    trophyItem = (uint32_t)offer->word[4];
    if (trophyItem) {
        if (IVnItemIsKnown(trophyItem)) {
            // The trophy item doubles as the price: a trophy with a quantity of 5 asks for five.
            // This is read before the count text below is encoded from it.
            countNeeded = ItemCliGetQuantity(trophyItem);
            const ItemData* trophyData = ItemCliGetData(trophyItem);
            // The trophy's own data says which definition identifies it; the flag has to be in
            // place before Definition() is called for the trophy.
            if (trophyData->flags & VN_ITEM_FLAG_LOOT_DEF)
                flags |= VN_COLLECT_FLAG_LOOT_DEF;
            trophyUsable = Definition(trophyItem, &trophyDef);
        }
        if (!trophyUsable)
            LogMsgA(LOG_DIAGNOSTIC, "Vendor: trophy %u lacks its %s; nothing matches it", trophyItem,
                    (flags & VN_COLLECT_FLAG_LOOT_DEF) ? "trophyHasLootDef" : "trophyHasItemDef");
        // An unknown trophy still gets an image frame, but with item 0. The image, count and
        // shortfall frames exist just for offers with a trophy, which is why the layout code
        // checks for them.
        GmCtlItemImageCreateParam image = {GM_CTL_ITEM_FLAG_BARE, 0, IVnItemIsKnown(trophyItem) ? trophyItem : 0,
                                           GM_CTL_ITEM_TYPE_ITEM};
        FrameCreate(frameId, FRAME_STYLE_PARENT_LAYOUT, VN_COLLECT_CHILD_IMAGE, GmCtlItemImageProc, &image, nullptr);
        const uint32_t count = FrameCreate(
            frameId, 0x28100, VN_COLLECT_CHILD_COUNT, CtlTextProc,
            const_cast<CodedString*>(TextEncode(VN_COLLECT_TEXT_COUNT, {{TEXT_PARAM_NUM1, countNeeded}})), nullptr);
        FrameSetTextStyle(count, 9);
        // Created hidden and without text; Refresh() fills and shows it when trophies are missing.
        const uint32_t missing = FrameCreate(frameId, 0x18100 | FRAME_STYLE_HIDDEN, VN_COLLECT_CHILD_MISSING,
                                             CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(missing, 2);
    }
    const auto* text = reinterpret_cast<const CodedString*>(offer->word[3]);
    // Created even when there is no usable text, because OnLayout measures and places this frame
    // without checking for it.
    const uint32_t ml = FrameCreate(frameId, FRAME_STYLE_PARENT_LAYOUT, VN_COLLECT_CHILD_TEXT, CtlTextMlProc, nullptr,
                                    nullptr);
    if (text && *text && TextValidateCoded(text))
        CtlTextMlSetCodedText(ml, text);
    FrameCreate(frameId, 0x20100, VN_COLLECT_CHILD_COLLECT, UiCtlBtnProc,
                const_cast<CodedString*>(TextEncodeId(trophyItem ? VN_COLLECT_TEXT_COLLECT : VN_COLLECT_TEXT_FREE)),
                nullptr);
    FrameCreate(frameId, 0x20100, VN_COLLECT_CHILD_EXIT, UiCtlBtnProc, const_cast<CodedString*>(TextEncodeId(967)),
                nullptr);
    FrameCreate(frameId, 0x3100, VN_COLLECT_CHILD_DETAIL, VnItemProc, nullptr, nullptr);
    const CtlViewFrameDesc page = {0x18100, CtlFrameListSelectProc, nullptr};
    const uint32_t list = FrameCreate(frameId, 0x20100, VN_COLLECT_CHILD_LIST, UiCtlViewProc,
                                      const_cast<CtlViewFrameDesc*>(&page), nullptr);
    FrameSubclass(list, UiCtlHighlightProc, 0);
    const uint32_t rewards = (uint32_t)offer->word[1];
    const auto* items = reinterpret_cast<const uint32_t*>(offer->word[2]);
    // A row's code is its item id, so an id can appear once. Rewards 7, 0, 7, 9 give rows 7 and 9;
    // the zero and the second 7 are logged and left out. A null array gives an empty list.
    for (uint32_t i = 0; items && i < rewards; ++i) {
        const uint32_t item = items[i];
        if (!item || CtlFrameListGetItemFrameId(list, item)) {
            LogMsgA(LOG_DIAGNOSTIC, "Vendor: reward %u (entry %u) left out", item, i);
            continue;
        }
        CtlFrameListAddItem(list, VN_ITEM_STYLE_APPLY_FORM, item, VnItemProc, const_cast<uint32_t*>(&item));
    }
    // The player's matching trophies, counted once; then followed.
    if (trophyItem && trophyUsable) {
        uint32_t ids[VN_COLLECT_SCAN_MAX];
        const uint32_t n = ItemCliInventoryGetItems(ItemCliGetPlayerInventoryId(), VN_COLLECT_SCAN_MAX, ids);
        for (uint32_t i = 0; i < n; ++i) {
            if (Matches(ids[i]))
                matching.Add(ids[i]);
        }
        // Find() uses a binary search, so the ids must be in order before the first item event
        // arrives.
        std::sort(matching.Ptr(), matching.Ptr() + matching.Count());
    }
    // Comes after the frames and the first count: it sets the flag from the matching stacks, then
    // looks up the shortfall, detail and collect frames.
    Refresh();
    IVnPageRegisterResults(frameId);
    // A free offer has no stacks to follow, so it does not listen for item changes.
    if (trophyItem) {
        for (uint32_t code : {(uint32_t)ITEM_UI_ITEM_PLACED, (uint32_t)ITEM_UI_ITEM_REMOVED,
                              (uint32_t)ITEM_UI_ITEM_CHANGED, UI_MSG_ITEM_ICON_CHANGED})
            FrameRegisterBroadcast(frameId, code);
    }
}

// Subtracts stack after stack from the number asked for. With 10 needed and stacks of 4 and 7, 10
// falls to 6, then to 0. A free offer starts at 0 and is at once "enough"; an unknown trophy also
// starts at 0, so it is raised to 1 below to keep the button disabled.
void VnCollectPage::Refresh() {
    uint32_t remaining = countNeeded;
    for (uint32_t i = 0; i < matching.Count() && remaining; ++i) {
        const uint32_t quantity = IVnItemIsKnown(matching[i]) ? ItemCliGetQuantity(matching[i]) : 0;
        // Capped at what is still missing, as the unsigned difference would otherwise wrap to a
        // huge shortfall.
        remaining -= std::min(quantity, remaining);
    }
    // A trophy that matches nothing is never held.
    if (trophyItem && !trophyUsable && !remaining)
        remaining = 1;
    if (remaining)
        flags &= ~VN_COLLECT_FLAG_ENOUGH;
    else
        flags |= VN_COLLECT_FLAG_ENOUGH;
    if (const uint32_t missing = FrameGetChild(frameId, VN_COLLECT_CHILD_MISSING)) {
        if (remaining) {
            // An unknown trophy or an empty name falls back to a general text, so the line never
            // carries a blank name.
            const CodedString* name = IVnItemIsKnown(trophyItem) ? ItemCliGetName(trophyItem, 0, 1) : nullptr;
            if (!name || !*name)
                name = TextEncodeId(VN_COLLECT_TEXT_NO_NAME);
            TextWordArray buffer;
            TextBufferEncode(&buffer, VN_COLLECT_TEXT_MISSING,
                             {{TEXT_PARAM_NUM1, remaining}, {TEXT_PARAM_CODED1, name}});
            CtlTextSetCodedText(missing, buffer.Ptr());
        }
        // OnLayout gives this line room just while it is shown, so a change of visibility needs a
        // new layout; a changed number alone does not ask for one.
        if (FrameIsShown(missing) != (remaining != 0)) {
            FrameShow(missing, remaining != 0);
            FrameInvalidateLayout(frameId);
        }
    }
    RefreshButton();
}

// The parameter's form depends on the message: for icon and item changes it is the item id itself,
// for placed and removed items it points to words holding the inventory id, the item id and the
// bag index.
void VnCollectPage::ItemEvent(uint32_t msgId, const void* param) {
    if (msgId == UI_MSG_ITEM_ICON_CHANGED) {
        if ((uint32_t)(uintptr_t)param == trophyItem)
            FrameInvalidate(FrameGetChild(frameId, VN_COLLECT_CHILD_IMAGE));
        return;
    }
    bool found = false;
    if (msgId == ITEM_UI_ITEM_CHANGED) {
        const uint32_t item = (uint32_t)(uintptr_t)param;
        Find(item, &found);
        // A listed stack may have a new quantity, so the whole sum is taken again.
        if (found && Matches(item))
            Refresh();
        return;
    }
    const auto* words = static_cast<const uint32_t*>(param);
    // Other inventories and bags that are not basic ones do not count towards the trophies.
    if (!words || words[0] != ItemCliGetPlayerInventoryId() || !ItemCliIsBagIndexBasic(words[2]))
        return;
    const uint32_t item = words[1];
    const uint32_t at = Find(item, &found);
    if (msgId == ITEM_UI_ITEM_PLACED) {
        // An item already listed has been counted, and adding it again would count its quantity
        // twice.
        if (found || !Matches(item))
            return;
        matching.Insert(at, item);
        // The stack is listed in any case, because Collect() picks from the list, but one more
        // stack cannot undo "enough", so the sum is left alone then.
        if (!(flags & VN_COLLECT_FLAG_ENOUGH))
            Refresh();
    } else if (found) {
        // A removed item may be forgotten already: it goes by its id.
        matching.DeleteOrdered(at);
        Refresh();
    }
}

// Builds the whole hand-over before sending, so that each way out before the send leaves the
// page's state as it was.
void VnCollectPage::Collect() {
    // The button is disabled while a request is out; this check holds even if a click still gets
    // through.
    if (flags & VN_COLLECT_FLAG_ISSUED) {
        LogMsgA(LOG_VERBOSE, "Vendor: collect while a request is out; nothing sent");
        return;
    }
    const uint32_t reward = VnCollectQuery(FrameGetChild(frameId, VN_COLLECT_CHILD_DETAIL), VN_ITEM_MSG_GET_ITEM);
    ASSERT_TEXT(reward, "recvItem");
    uint32_t give[CHAR_MAX_TRANSACT_ITEM_COUNT];
    uint32_t quantities[CHAR_MAX_TRANSACT_ITEM_COUNT];
    uint32_t count = 0;
    if (trophyItem) {
        // The button is enabled only with enough stacks; a count the stacks
        // cannot meet sends nothing.
        if (!trophyUsable || !matching.Count()) {
            LogMsgA(LOG_DIAGNOSTIC, "Vendor: no trophy stacks to hand over; nothing sent");
            return;
        }
        struct Stack {
            uint32_t item, quantity;
        };
        TArray<Stack> stacks;
        for (uint32_t i = 0; i < matching.Count(); ++i)
            stacks.Add({matching[i], IVnItemIsKnown(matching[i]) ? ItemCliGetQuantity(matching[i]) : 0});
        // Smallest first uses up small stacks, and the stable sort keeps equal ones in id order.
        // With 5 needed and stacks of 3, 1 and 3, the order is 1, 3, 3 and the amounts given are
        // 1, 3 and 1, the last stack being split.
        std::stable_sort(stacks.Ptr(), stacks.Ptr() + stacks.Count(),
                         [](const Stack& a, const Stack& b) { return a.quantity < b.quantity; });
        uint32_t remaining = countNeeded;
        for (uint32_t i = 0; i < stacks.Count() && remaining; ++i) {
            const uint32_t take = std::min(stacks[i].quantity, remaining);
            // An empty or unknown stack would use up one of the limited places without lowering
            // the need.
            if (!take)
                continue;
            // Tested when a further stack is needed, so a hand-over that fills the limit exactly
            // still goes through.
            if (count == CHAR_MAX_TRANSACT_ITEM_COUNT) {
                // More stacks than a transaction carries: nothing goes.
                ShowError(VN_COLLECT_TEXT_TOO_MANY);
                return;
            }
            give[count] = stacks[i].item;
            quantities[count] = take;
            ++count;
            remaining -= take;
        }
        if (remaining) {
            LogMsgA(LOG_DIAGNOSTIC, "Vendor: %u trophies short; nothing sent", remaining);
            return;
        }
    }
    // A free offer passes null instead of the two arrays, which were never filled. One reward is
    // asked for each time.
    CharCliSendTransaction(CHAR_TRANSACTION_COLLECT, 0, count, count ? give : nullptr, count ? quantities : nullptr,
                           0, 1, &reward, nullptr);
    // Blocks further sends until VnCollectProc gets the result; the button is refreshed afterwards
    // so that it sees the flag.
    flags |= VN_COLLECT_FLAG_ISSUED;
    RefreshButton();
}

void VnCollectPage::OnNotify(void* data) {
    // The cases below reach for sibling frames and the parent, so notices that arrive during
    // destruction are dropped.
    if (FrameIsDestroying(frameId))
        return;
    const auto* notify = static_cast<const FrameMsgNotify*>(data);
    switch (notify->childCode) {
    case VN_COLLECT_CHILD_COLLECT:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Collect();
        break;
    case VN_COLLECT_CHILD_EXIT:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
        break;
    case VN_COLLECT_CHILD_LIST: {
        const uint32_t detail = FrameGetChild(frameId, VN_COLLECT_CHILD_DETAIL);
        if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* item = static_cast<const CtlFrameListNotify*>(notify->param);
            // A double click on a reward is passed to the collect button as a click, not straight
            // to Collect(), which asserts that a reward is chosen.
            if (item && item->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
                FrameSendMessage(FrameGetChild(frameId, VN_COLLECT_CHILD_COLLECT), CTL_BTN_MSG_CLICK, nullptr,
                                 nullptr);
        } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            // The detail frame is emptied before the button is refreshed, because the button's
            // state is read from it.
            FrameSendMessage(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
            RefreshButton();
        } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // The notice carries the row's code, which is the item id. If no such row exists, the
            // detail keeps what it had.
            const uint32_t row = CtlFrameListGetItemFrameId(notify->frameId, (uint32_t)(uintptr_t)notify->param);
            if (!row)
                break;
            const uint32_t item = VnCollectQuery(row, VN_ITEM_MSG_GET_INFO);
            FrameSendMessage(detail, VN_ITEM_MSG_SET_ITEM, const_cast<uint32_t*>(&item), nullptr);
            RefreshButton();
        }
        break;
    }
    default:
        break;
    }
}

// Works inwards from both ends: band grows down from the top, bottom moves up from the lower edge,
// and the list gets what lies between. In a 300 by 400 page with a 60 wide count text, the image
// starts at 64 and the text at 107 with a width of 193.
void VnCollectPage::OnLayout(void* data) {
    const auto* layout = static_cast<const FrameMsgLayout*>(data);
    const float width = layout->clientWidth;
    const float height = layout->clientHeight;
    // Top band: count text and trophy image at the left, the collector's
    // text to their right.
    float left = 0;
    float band = 0;
    const uint32_t count = FrameGetChild(frameId, VN_COLLECT_CHILD_COUNT);
    const uint32_t image = FrameGetChild(frameId, VN_COLLECT_CHILD_IMAGE);
    if (count) {
        const FrameSize size = FrameMeasure(count, {width, VN_COLLECT_COUNT_HEIGHT});
        FrameSetRect(count, {0, 0}, {size.width, VN_COLLECT_COUNT_HEIGHT});
        left = size.width + VN_COLLECT_GAP;
        band = VN_COLLECT_COUNT_HEIGHT;
    }
    if (image) {
        FrameSetRect(image, {left, 0}, {VN_COLLECT_IMAGE_WIDTH, VN_COLLECT_IMAGE_HEIGHT});
        left += VN_COLLECT_IMAGE_WIDTH + VN_COLLECT_GAP;
        band = std::max(band, VN_COLLECT_IMAGE_HEIGHT);
    }
    const uint32_t text = FrameGetChild(frameId, VN_COLLECT_CHILD_TEXT);
    // Stops at 0 when the count and image already fill a narrow page.
    const float textWidth = width > left ? width - left : 0;
    const FrameSize textSize = FrameMeasure(text, {textWidth, height});
    FrameSetRect(text, {left, 0}, {textWidth, textSize.height});
    band = std::max(band, textSize.height);
    // Bottom band: exit at the left, collect at the right; the shortfall
    // line above them when shown.
    const uint32_t exit = FrameGetChild(frameId, VN_COLLECT_CHILD_EXIT);
    const uint32_t collect = FrameGetChild(frameId, VN_COLLECT_CHILD_COLLECT);
    const float buttonHeight = FrameMeasure(collect, {VN_COLLECT_BUTTON_WIDTH, height}).height;
    // With height 400, buttons 24 high and a shortfall line of 16, bottom goes to 376 and then
    // 360.
    float bottom = height - buttonHeight;
    FrameSetRect(exit, {0, bottom}, {VN_COLLECT_BUTTON_WIDTH, buttonHeight});
    FrameSetRect(collect, {width - VN_COLLECT_BUTTON_WIDTH, bottom}, {VN_COLLECT_BUTTON_WIDTH, buttonHeight});
    const uint32_t missing = FrameGetChild(frameId, VN_COLLECT_CHILD_MISSING);
    if (missing && FrameIsShown(missing)) {
        const float lineHeight = FrameMeasure(missing, {width, height}).height;
        bottom -= lineHeight;
        FrameSetRect(missing, {0, bottom}, {width, lineHeight});
    }
    // The detail row above the bottom band, unless the list would keep
    // less than its least height.
    const uint32_t detail = FrameGetChild(frameId, VN_COLLECT_CHILD_DETAIL);
    // With bottom at 360 and band at 48, the list would keep 208 beside the detail; the detail is
    // shown if that reaches the minimum. It is hidden rather than destroyed otherwise, since the
    // chosen reward is read back from it.
    const bool roomForDetail = bottom - band - VN_COLLECT_DETAIL_HEIGHT >= VN_COLLECT_LIST_MIN_HEIGHT;
    FrameShow(detail, roomForDetail);
    if (roomForDetail) {
        bottom -= VN_COLLECT_DETAIL_HEIGHT;
        FrameSetRect(detail, {0, bottom}, {width, VN_COLLECT_DETAIL_HEIGHT});
    }
    // The height is held at 0 when the two bands meet or overlap.
    FrameSetRect(FrameGetChild(frameId, VN_COLLECT_CHILD_LIST), {0, band},
                 {width, bottom > band ? bottom - band : 0});
}

}  // namespace

int VnCollectProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CHAR_MSG_DIALOG_NOTICE:
    case CHAR_MSG_DIALOG_CLOSE: {
        auto* page = static_cast<VnCollectPage*>(UiCtlInstanceFromMsg(hdr));
        // The shared result handler works with the vendor pages' own flag, so the state is
        // translated into a local value. The page goes by the return value and does not read that
        // local back.
        uint32_t issued = (page->flags & VN_COLLECT_FLAG_ISSUED) ? (uint32_t)VN_PAGE_FLAG_ISSUED : 0u;
        if (IVnPageResult(hdr->frameId, CHAR_TRANSACTION_COLLECT, &issued, hdr->msgId, param, VN_COLLECT_CHILD_ERROR,
                          VN_SOUND_CRAFT)) {
            // Cleared before the refresh, so the button can be enabled again if a reward is chosen
            // and enough trophies remain.
            page->flags &= ~VN_COLLECT_FLAG_ISSUED;
            page->RefreshButton();
        }
        return 0;
    }
    case ITEM_UI_ITEM_PLACED:
    case ITEM_UI_ITEM_REMOVED:
    case ITEM_UI_ITEM_CHANGED:
    case UI_MSG_ITEM_ICON_CHANGED:
        static_cast<VnCollectPage*>(UiCtlInstanceFromMsg(hdr))->ItemEvent(hdr->msgId, param);
        return 0;
    // Answered with 1 and no work here; the count and the button follow item events, selection and
    // results instead.
    case VENDOR_MSG_REFRESH:
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<VnCollectPage>(hdr, param, out);
}
