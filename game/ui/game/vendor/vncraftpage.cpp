// The crafter page: the items a crafter makes, each with its price, the
// materials it takes (coloured by what the player holds) and, on the detail
// row, the quantity and the skill points; crafting hands over the smallest
// material stacks first.
#include <cstring>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/char/charcmd.h"
#include "game/char/charmsg.h"
#include "game/char/charsrv.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/uierror.h"
#include "game/ui/uitip.h"

namespace {

// The rows read this stat for the player's points, and they compare it with the id carried by
// VN_CRAFT_UI_STAT, so changes to other stats cost no recomputing.
constexpr uint32_t VN_CRAFT_PAGE_POINT_STAT = 13;
constexpr uint32_t VN_CRAFT_UI_STAT = 0x10000066;
constexpr uint32_t VN_CRAFT_TEXT_TOO_MANY = 976;
constexpr uint32_t VN_CRAFT_TEXT_COUNT = 4;
constexpr uint32_t VN_CRAFT_COLOUR_PLAIN = 0xFFFFEAB8;
constexpr uint32_t VN_CRAFT_COLOUR_WARN = 0xFFFC423B;
constexpr uint32_t VN_CRAFT_ELEMENT_ART = 143027;
constexpr uint32_t VN_CRAFT_FORMULA_SHOWN = 4;

// The pages that hold the material cache (one cache for all of them).
uint32_t s_vnCraftPages;
// One image list shared by all element displays. The first frame created loads it and the last one
// destroyed closes it; it stays null if the art file has no path.
HFrameImageList s_vnCraftElementImages;
uint32_t s_vnCraftElementFrames;

// Packs the number itself into the message's pointer parameter. The receiver must cast it back and
// never dereference it.
void VnCraftSend(uint32_t frameId, uint32_t msgId, uint32_t value) {
    FrameSendMessage(frameId, msgId, reinterpret_cast<void*>((uintptr_t)value), nullptr);
}

// The answer starts at 0, so a frame that writes nothing reads as 0. Callers such as Limit and
// Craft treat a quantity of 0 as no usable answer.
uint32_t VnCraftQuery(uint32_t frameId, uint32_t msgId) {
    uint32_t value = 0;
    FrameSendMessage(frameId, msgId, nullptr, &value);
    return value;
}

// A "need (name)" tip: 973, or 974 with what is missing.
const CodedString* VnCraftTip(TextWordArray* buffer, uint32_t need, uint32_t have, const CodedString* name) {
    // The count and name are encoded first, and that text then becomes a parameter of the outer
    // one. With need 50 and have 20, text 2506 gets 50 and text 974 gets the missing 30; with have
    // 50 or more, text 973 is used and the subtraction, which would wrap, is not reached.
    TextWordArray base;
    TextBufferEncode(&base, 2506, {{TEXT_PARAM_NUM1, need}, {TEXT_PARAM_CODED1, name}});
    if (have < need)
        return TextBufferEncode(buffer, 974, {{TEXT_PARAM_CODED1, base.Ptr()}, {TEXT_PARAM_NUM1, need - have}});
    return TextBufferEncode(buffer, 973, {{TEXT_PARAM_CODED1, base.Ptr()}});
}

// The tip travels as a block of bytes, so its size must count the terminator: a string of 5 units
// is passed as 6 * sizeof(wchar_t). The tip must not be null, because its length is taken here.
void VnCraftSetTip(uint32_t frameId, const CodedString* tip) {
    FrameSetTip(frameId, VN_CRAFT_TIP_STYLE, UiTipProc, tip, (uint32_t)((std::wcslen(tip) + 1) * sizeof(wchar_t)));
}

}  // namespace

// ---------------------------------------------------------------------------
// One material: its element's image, the count it needs and its tip.

int VnCraftElementProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // Counts every element frame, even when loading fails, so that the decrement in
        // FRAME_MSG_DESTROY stays balanced.
        if (!s_vnCraftElementFrames++) {
            wchar_t path[3];
            if (FileIdToPath(VN_CRAFT_ELEMENT_ART, path))
                s_vnCraftElementImages =
                    FrameImageListLoad(19, 1, 0, FrameDims{16, 16}, FrameDims{128, 128}, path, VN_ELEMENTS);
        }
        // The count text exists only with this style. Layout and VN_CRAFT_MSG_SET look the child
        // up and skip it when it is absent, so they need no style test of their own.
        if (hdr->styles & VN_CRAFT_ELEMENT_STYLE_COUNT)
            FrameCreate(id, 0x20300, VN_CRAFT_ELEMENT_CHILD_COUNT, CtlTextProc, nullptr, nullptr);
        FrameCreate(id, 0, VN_CRAFT_ELEMENT_CHILD_IMAGE, CtlImageListProc, nullptr, nullptr);
        if (hdr->styles & VN_CRAFT_ELEMENT_STYLE_TIP) {
            FrameSetMouseFlags(id, 16, 0);
            FrameSetTipPlacement(id, 10, 3, {0, 0});
        }
        break;
    }
    case FRAME_MSG_LAYOUT: {
        // The image at the left, as tall as the frame (16 at most); the
        // count after it.
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        // For a client area 60 wide and 20 high, side is 16, the image sits 2 down, and the count
        // starts at x 18 with a width of 42. A frame narrower than side + 2 gives the count a
        // width of 0 rather than a negative one.
        const float side = layout->clientHeight < 16.0f ? layout->clientHeight : 16.0f;
        if (const uint32_t image = FrameGetChild(id, VN_CRAFT_ELEMENT_CHILD_IMAGE))
            FrameSetRect(image, {0, (layout->clientHeight - side) / 2}, {side, side});
        if (const uint32_t count = FrameGetChild(id, VN_CRAFT_ELEMENT_CHILD_COUNT))
            FrameSetRect(count, {side + 2, 0}, {layout->clientWidth > side + 2 ? layout->clientWidth - side - 2 : 0,
                                                layout->clientHeight});
        break;
    }
    case FRAME_MSG_DESTROY:
        // Only the last frame to go closes the list. Clearing the handle lets a later first frame
        // load it again and keeps VN_CRAFT_MSG_SET from using a closed one.
        if (s_vnCraftElementFrames && !--s_vnCraftElementFrames && s_vnCraftElementImages) {
            HandleClose(s_vnCraftElementImages);
            s_vnCraftElementImages = nullptr;
        }
        break;
    case VN_CRAFT_MSG_SET: {
        const auto* set = static_cast<const VnCraftElementSet*>(param);
        ASSERT_TEXT(set, "param");
        const uint32_t image = FrameGetChild(id, VN_CRAFT_ELEMENT_CHILD_IMAGE);
        // An element without a picture maps to VN_CRAFT_ELEMENT_IMAGE_NONE. Its image is hidden,
        // which also removes the picture left by the material shown before.
        const uint32_t cell = VnCraftElementImage(set->element);
        FrameShow(image, cell != VN_CRAFT_ELEMENT_IMAGE_NONE);
        if (cell != VN_CRAFT_ELEMENT_IMAGE_NONE && s_vnCraftElementImages)
            CtlImageListSetImage(image, s_vnCraftElementImages, cell);
        if (const uint32_t count = FrameGetChild(id, VN_CRAFT_ELEMENT_CHILD_COUNT)) {
            CtlTextSetCodedText(count, TextEncode(VN_CRAFT_TEXT_COUNT, {{TEXT_PARAM_NUM1, set->need}}));
            // Holding exactly the needed count is enough: 50 of 50 stays plain, 49 of 50 gets the
            // warning colour. VnCraftTip draws the line at the same place, so colour and tip
            // agree.
            const GrColor colour = {set->have >= set->need ? VN_CRAFT_COLOUR_PLAIN : VN_CRAFT_COLOUR_WARN};
            CtlTextSetColor(count, &colour);
        }
        // The name lookup is made only for ids below VN_ELEMENTS; for others the tip is left as it
        // was.
        if ((hdr->styles & VN_CRAFT_ELEMENT_STYLE_TIP) && set->element < VN_ELEMENTS) {
            TextWordArray name, tip;
            TextBufferEncodeId(&name, ItemCliGetElementName(set->element));
            VnCraftSetTip(id, VnCraftTip(&tip, set->need, set->have, name.Ptr()));
        }
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// A formula's materials: four element displays.

int VnCraftFormulaProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // Only the two element styles are handed down from the formula's own styles. The parent
        // thus decides once whether all its materials show a count and a tip.
        const uint32_t styles = 0x301 | (hdr->styles & (VN_CRAFT_ELEMENT_STYLE_COUNT | VN_CRAFT_ELEMENT_STYLE_TIP));
        // The child code is the material's index, which layout and VN_CRAFT_MSG_SET rely on to
        // find the slot.
        for (uint32_t code = 0; code < VN_CRAFT_FORMULA_SHOWN; ++code)
            FrameCreate(id, styles, code, VnCraftElementProc, nullptr, nullptr);
        break;
    }
    case FRAME_MSG_LAYOUT: {
        // The four materials side by side.
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        // A width of 200 gives four slots of 50, with slot 2 at x 100. Hidden slots keep their
        // place, so the materials do not shift when a formula has fewer than four.
        const float width = layout->clientWidth / (float)VN_CRAFT_FORMULA_SHOWN;
        for (uint32_t i = 0; i < VN_CRAFT_FORMULA_SHOWN; ++i) {
            if (const uint32_t element = FrameGetChild(id, i))
                FrameSetRect(element, {width * (float)i, 0}, {width, layout->clientHeight});
        }
        break;
    }
    case VN_CRAFT_MSG_SET: {
        const auto* set = static_cast<const VnCraftFormulaSet*>(param);
        ASSERT_TEXT(set && set->row, "param");
        for (uint32_t i = 0; i < VN_CRAFT_FORMULA_SHOWN; ++i) {
            const uint32_t element = FrameGetChild(id, i);
            // Slots past the formula's materials are hidden, since they may still show an earlier
            // formula: with 2 materials, slots 2 and 3 disappear. A formula with more than four
            // shows its first four.
            if (i >= set->row->materialCount) {
                FrameShow(element, 0);
                continue;
            }
            const ItemFormulaMaterial& material = set->row->materials[i];
            // A material count of 5 with scale 10 and quantity 3 needs 150. The product is formed
            // in 64 bits and capped at 0xFFFFFFFF below, so a need just past 32 bits shows as huge
            // instead of wrapping to a small number that looks affordable.
            const uint64_t need = (uint64_t)material.count * set->scale * set->quantity;
            VnCraftElementSet record = {material.material, need > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)need,
                                        VnElementCacheGetTotal(material.material)};
            FrameSendMessage(element, VN_CRAFT_MSG_SET, &record, nullptr);
            FrameShow(element, 1);
        }
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// The skill points a craft costs.

int VnCraftSkillPointProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameCreate(id, 0x300, VN_CRAFT_POINTS_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
        break;
    case VN_CRAFT_MSG_SET: {
        const uint32_t points = (uint32_t)(uintptr_t)param;
        // The stat is read afresh on every set, so a changed point total only shows once the row
        // sends the cost again. Limit does that when VN_CRAFT_UI_STAT names this stat.
        const uint32_t have = CharCliGetStat(VN_CRAFT_PAGE_POINT_STAT);
        const uint32_t text = FrameGetChild(id, VN_CRAFT_POINTS_CHILD_TEXT);
        CtlTextMlSetCodedText(text, TextEncode(VN_CRAFT_TEXT_COUNT, {{TEXT_PARAM_NUM1, points}}));
        const uint32_t colour = points > have ? 0xFFFF0000u : 0xFFFFFFFFu;
        CtlTextMlSetTextColor(text, &colour);
        TextWordArray name, tip;
        TextBufferEncodeId(&name, 69952);
        VnCraftSetTip(id, VnCraftTip(&tip, points, have, name.Ptr()));
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// The rows.

namespace {

// Serves both the list rows and the detail row. UpdateText, broadcasts and the page's element
// messages lead to Limit, which works out how many can be made, redraws through Show and reports
// to the page when this is the detail.
class VnCraftItemInfo : public VnItemInfo {
public:
    uint32_t craftable = 0;  // last value told

    bool OwnsForm() const override { return true; }
    void OnCreateChildren() override {
        FrameCreate(frameId, 0x20300, VN_CRAFT_ROW_GOLD, GmGoldProc, nullptr, L"Gold");
        FrameCreate(frameId, 0x3300, VN_CRAFT_ROW_FORMULA, VnCraftFormulaProc, nullptr, L"Formula");
        FrameCreate(frameId, 0x301, VN_CRAFT_ROW_POINTS, VnCraftSkillPointProc, nullptr, L"SkillPoint");
        // Only the detail has a quantity control. Limit looks the child up and keeps quantity 1
        // when it is missing, so a list row shows the cost of a single craft.
        if (IsDetail())
            FrameCreate(frameId, 0x301, VN_CRAFT_ROW_QUANTITY, VnQuantityProc, nullptr, L"QuantityEdit");
        // Both broadcasts come back through OnMessage, which filters them before recomputing.
        FrameRegisterBroadcast(frameId, ITEM_UI_GOLD);
        FrameRegisterBroadcast(frameId, VN_CRAFT_UI_STAT);
    }
    void UpdateText(bool full) override {
        VnItemInfo::UpdateText(full);
        Limit(full);
    }
    bool OnMessage(const FrameMsgHdr* hdr, void* param, void* out, int* result) override;

    // The displays for a quantity.
    void Show(const ItemFormulaData* row, uint32_t scale, uint32_t quantity) {
        VnCraftSend(FrameGetChild(frameId, VN_CRAFT_ROW_GOLD), GM_GOLD_MSG_SET_AMOUNT, quantity * row->value1);
        const uint32_t points = FrameGetChild(frameId, VN_CRAFT_ROW_POINTS);
        // A formula that costs no points hides the display altogether instead of showing 0.
        FrameShow(points, row->value2 != 0);
        if (row->value2)
            VnCraftSend(points, VN_CRAFT_MSG_SET, quantity * row->value2);
        // The formula display reads what the player holds from the element cache itself, so only
        // the formula, its scale and the quantity are passed. The record lives just for this call.
        VnCraftFormulaSet set = {row, scale, quantity};
        FrameSendMessage(FrameGetChild(frameId, VN_CRAFT_ROW_FORMULA), VN_CRAFT_MSG_SET, &set, nullptr);
    }
    // Recomputes the row from the current holdings. With full set it also puts the quantity back
    // to 1 and reports even an unchanged result; without it the player's chosen quantity is kept
    // and only a change is reported.
    void Limit(bool full) {
        if (!itemId)
            return;
        const ItemFormulaData* row = nullptr;
        uint32_t scale = 0;
        const bool usable = IVnCraftFormula(itemId, &row, &scale);
        // An item without a usable formula gets the limit 0 and so counts as not craftable.
        const uint32_t max = usable ? VnCraftLimit(itemId) : 0;
        uint32_t quantity = 1;
        if (const uint32_t control = FrameGetChild(frameId, VN_CRAFT_ROW_QUANTITY)) {
            // The control's maximum is at least 1 even when nothing can be made, so the cost of
            // one craft can still be shown. The control itself is visible only from a limit of 2
            // up, where there is something to choose.
            VnCraftSend(control, VN_QUANTITY_MSG_SET_MAXIMUM, max ? max : 1);
            FrameShow(control, max > 1);
            if (full)
                VnCraftSend(control, VN_QUANTITY_MSG_SET_VALUE, 1);
            // Read back only after the new maximum and the reset have been sent, so the displays
            // follow what the control really holds.
            quantity = VnCraftQuery(control, VN_QUANTITY_MSG_GET_VALUE);
            if (!quantity)
                quantity = 1;
        }
        // Without a formula, row is still null and Show would dereference it.
        if (usable)
            Show(row, scale, quantity);
        const uint32_t can = max != 0 ? 1u : 0u;
        // The early return spares list rows a redraw on every inventory change. It must not apply
        // to a full update: the page zeroes its own copy when the selection is dropped, so a value
        // equal to the row's last one can still be news to the page.
        if (!full && can == craftable)
            return;
        craftable = can;
        if (const uint32_t image = FrameGetChild(frameId, VN_ITEM_CHILD_IMAGE))
            FrameInvalidate(image);
        if (IsDetail())
            FrameNotifyParent(frameId, VN_ITEM_NOTIFY_AFFORDABLE, reinterpret_cast<void*>((uintptr_t)can), nullptr);
    }
};

// Returning true ends the handling with the value in result; returning false lets the message go
// on, which the broadcasts here use after reacting to them.
bool VnCraftItemInfo::OnMessage(const FrameMsgHdr* hdr, void* param, void* out, int* result) {
    switch (hdr->msgId) {
    case VN_ITEM_MSG_GET_QUANTITY: {
        ASSERT_TEXT(itemId, "m_itemId");
        ASSERT_TEXT(out, "quantity");
        // This query is meant for the detail row only, as list rows have no quantity control and
        // would trip the assertion below.
        const uint32_t control = FrameGetChild(frameId, VN_CRAFT_ROW_QUANTITY);
        ASSERT_TEXT(control, "quantityFrame");
        *static_cast<uint32_t*>(out) = VnCraftQuery(control, VN_QUANTITY_MSG_GET_VALUE);
        *result = 1;
        return true;
    }
    case VN_CRAFT_ROW_MSG_ELEMENT: {
        const uint32_t element = (uint32_t)(uintptr_t)param;
        const ItemFormulaData* row = nullptr;
        uint32_t scale = 0;
        if (itemId && IVnCraftFormula(itemId, &row, &scale)) {
            // VN_ELEMENTS stands for any element, so the search is skipped and the row recomputes.
            // Otherwise the row recomputes only if one of its materials matches.
            bool uses = element == VN_ELEMENTS;
            for (uint32_t i = 0; i < row->materialCount && !uses; ++i)
                uses = row->materials[i].material == element;
            if (uses)
                Limit(false);
        }
        *result = 1;
        return true;
    }
    case VN_CRAFT_UI_STAT:
        if ((uint32_t)(uintptr_t)param == VN_CRAFT_PAGE_POINT_STAT)
            Limit(false);
        return false;
    case ITEM_UI_GOLD:
        // Gold changes recompute only the detail; the list rows let them pass.
        if (IsDetail())
            Limit(false);
        return false;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        const ItemFormulaData* row = nullptr;
        uint32_t scale = 0;
        // A new quantity changes the costs but not the limit, so Show is enough. Going through
        // Limit would send the maximum back to the control that is just reporting.
        if (notify->childCode == VN_CRAFT_ROW_QUANTITY && notify->notifyId == VN_QUANTITY_NOTIFY_VALUE && itemId &&
            IVnCraftFormula(itemId, &row, &scale)) {
            Show(row, scale, (uint32_t)(uintptr_t)notify->param);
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
// The page.

class VnCraftPage : public UiCtlInstance {
public:
    // Holds VN_PAGE_FLAG_ISSUED from the moment Craft sends a request. VnCraftProc hands its
    // address to IVnPageResult when a dialog message arrives.
    uint32_t flags = 0;
    // The detail row's last report, zeroed when the selection is dropped. RefreshButton has to
    // follow each change of this or of flags.
    uint32_t craftable = 0;

    void OnCreate(void* data) override;
    // Gives back this page's share of the material cache; the last page destroys it. The test for
    // zero keeps the unsigned count from wrapping.
    void OnDestroy() override {
        if (s_vnCraftPages && !--s_vnCraftPages)
            VnElementCacheDestroy();
    }
    void OnNotify(void* data) override;
    void Craft();
    void RefreshButton() const {
        FrameEnable(FrameGetChild(frameId, VN_CRAFT_CHILD_CRAFT), craftable && !(flags & VN_PAGE_FLAG_ISSUED));
    }
    // The cache changed for an element: every row that uses it recomputes.
    void ElementChanged(uint32_t element) const {
        // The detail is a child of the page and not an item of the list, so it has to be told
        // separately.
        VnCraftSend(FrameGetChild(frameId, VN_CRAFT_CHILD_DETAIL), VN_CRAFT_ROW_MSG_ELEMENT, element);
        TArray<uint32_t> rows;
        CtlFrameListGetItems(CtlViewGetPage(FrameGetChild(frameId, VN_CRAFT_CHILD_LIST)), &rows, true);
        for (uint32_t i = 0; i < rows.Count(); ++i)
            VnCraftSend(rows[i], VN_CRAFT_ROW_MSG_ELEMENT, element);
    }
    void ItemEvent(uint32_t msgId, const void* param) const;
};

void VnCraftPage::OnCreate(void* data) {
    // The create parameter is a pointer to the descriptor's pointer, hence the extra step of
    // indirection.
    const auto* offer = data ? *static_cast<const VendorTabDesc* const*>(data) : nullptr;
    ASSERT_TEXT(offer, "createParam");
    ASSERT_TEXT(offer->kind == CHAR_TRANSACTION_CRAFT, "craft.service == CHAR_TRANSACTION_CRAFT");
    // The cache must exist before the rows are created, because their formula displays read the
    // player's totals from it.
    if (!s_vnCraftPages++)
        VnElementCacheCreate();
    IVnPageRegisterResults(frameId);
    for (uint32_t code : {ITEM_UI_ITEM_PLACED, ITEM_UI_ITEM_REMOVED, ITEM_UI_ITEM_CHANGED})
        FrameRegisterBroadcast(frameId, code);
    FrameCreate(frameId, 0x40000, VN_CRAFT_CHILD_HELP, CtlTextProc, const_cast<CodedString*>(TextEncodeId(975)),
                L"TxtHelp");
    FrameCreate(frameId, 0xC000, VN_CRAFT_CHILD_GOLD, GmGoldProc, nullptr, L"GoldInv");
    const uint32_t goldText = FrameCreate(frameId, 0x10000, VN_CRAFT_CHILD_GOLD_TEXT, CtlTextProc,
                                          const_cast<CodedString*>(TextEncodeId(1043)), L"TxtGold");
    const uint32_t colour = VN_CRAFT_COLOUR_PLAIN;
    CtlTextSetColor(goldText, &colour);
    const CtlViewFrameDesc page = {0x18000, CtlFrameListSelectProc, nullptr};
    const uint32_t list = FrameCreate(frameId, 0x20000, VN_CRAFT_CHILD_LIST, UiCtlViewProc,
                                      const_cast<CtlViewFrameDesc*>(&page), L"ListItems");
    FrameSubclass(list, UiCtlHighlightProc, 0);
    FrameCreate(frameId, (uint32_t)VN_ITEM_STYLE_DETAIL | FRAME_STYLE_HIDDEN, VN_CRAFT_CHILD_DETAIL, VnCraftItemProc,
                nullptr, L"Detail");
    FrameCreate(frameId, 0x20002, VN_CRAFT_CHILD_CRAFT, UiCtlBtnProc, const_cast<CodedString*>(TextEncodeId(972)),
                L"BtnCraft");
    FrameCreate(frameId, 0x20000, VN_CRAFT_CHILD_EXIT, UiCtlBtnProc, const_cast<CodedString*>(TextEncodeId(967)),
                L"BtnExit");
    // For this kind of offer, word[1] is the number of items and word[2] the address of an array
    // of item ids.
    const uint32_t count = (uint32_t)offer->word[1];
    const auto* items = reinterpret_cast<const uint32_t*>(offer->word[2]);
    for (uint32_t i = 0; items && i < count; ++i) {
        const uint32_t item = items[i];
        // The item id doubles as the list key, so it must be nonzero and unique. The ids 7, 0, 7,
        // 9 give rows for 7 and 9, and the other two entries are logged.
        if (!item || CtlFrameListGetItemFrameId(list, item)) {
            LogMsgA(LOG_DIAGNOSTIC, "Vendor: crafted item %u (entry %u) left out", item, i);
            continue;
        }
        CtlFrameListAddItem(list, 0, item, VnCraftItemProc, const_cast<uint32_t*>(&item));
    }
    FrameApplyForm(frameId, L"VnCraft");
}

// Brings the material cache up to date first and tells the rows afterwards, since they recompute
// from the cache. ITEM_UI_ITEM_CHANGED carries the item id in the pointer itself; the other two
// carry an array with inventory id, item id and bag index.
void VnCraftPage::ItemEvent(uint32_t msgId, const void* param) const {
    uint32_t item = 0;
    uint32_t changed = 0;
    if (msgId == ITEM_UI_ITEM_CHANGED) {
        item = (uint32_t)(uintptr_t)param;
        changed = VnElementCacheUpdateItem(item);
    } else {
        const auto* words = static_cast<const uint32_t*>(param);
        // Only the player's own inventory and the bags accepted by ItemCliIsBagIndexBasic count as
        // material for crafting.
        if (!words || words[0] != ItemCliGetPlayerInventoryId() || !ItemCliIsBagIndexBasic(words[2]))
            return;
        item = words[1];
        changed = msgId == ITEM_UI_ITEM_PLACED ? VnElementCacheAddItem(item) : VnElementCacheRemoveItem(item);
    }
    // Most useful for items that are no material: the cache reports no change and no row has to
    // recompute.
    if (!changed)
        return;
    // A removed item the client forgot has no element any more: all.
    const uint32_t element = ItemCliGetData(item) && IVnItemIsKnown(item) ? ItemCliGetElement(item) : VN_ELEMENTS;
    ElementChanged(element < VN_ELEMENTS ? element : VN_ELEMENTS);
}

// Takes the item and quantity from the detail, collects the stacks to hand over and sends the
// request. Every early return comes before the flag is set, so the button stays usable after a
// refusal.
void VnCraftPage::Craft() {
    if (flags & VN_PAGE_FLAG_ISSUED) {
        LogMsgA(LOG_VERBOSE, "Vendor: craft while a request is out; nothing sent");
        return;
    }
    const uint32_t detail = FrameGetChild(frameId, VN_CRAFT_CHILD_DETAIL);
    const uint32_t item = VnCraftQuery(detail, VN_ITEM_MSG_GET_ITEM);
    ASSERT_TEXT(item, "itemId");
    const uint32_t quantity = VnCraftQuery(detail, VN_ITEM_MSG_GET_QUANTITY);
    const ItemFormulaData* row = nullptr;
    uint32_t scale = 0;
    // Quantity and formula are checked again here, because the holdings behind the button's state
    // can have moved on. row is valid only after IVnCraftFormula succeeds.
    if (!quantity || !IVnCraftFormula(item, &row, &scale)) {
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: item %u cannot be crafted; nothing sent", item);
        return;
    }
    uint32_t give[CHAR_MAX_TRANSACT_ITEM_COUNT];
    const uint32_t count = VnCraftGiveList(item, quantity, give, CHAR_MAX_TRANSACT_ITEM_COUNT);
    // A count above the capacity means the materials are spread over more stacks than one
    // transaction can carry. The array must not be sent then, and the player gets the text
    // instead.
    if (count > CHAR_MAX_TRANSACT_ITEM_COUNT) {
        // The dialog always uses the same child code, so an earlier one is removed before its
        // successor is created.
        if (const uint32_t old = FrameGetChild(frameId, VN_CRAFT_CHILD_ERROR))
            FrameDestroy(old);
        UiErrorCreateDialog(frameId, VN_CRAFT_CHILD_ERROR, TextEncodeId(VN_CRAFT_TEXT_TOO_MANY), false, false);
        return;
    }
    // Multiplied in 64 bits because the transaction takes a 32-bit amount: 50000 crafts at 100000
    // each come to 5000000000, which does not fit, and nothing is sent.
    const uint64_t gold = (uint64_t)quantity * row->value1;
    if (gold > 0xFFFFFFFFu)
        return;
    CharCliSendTransaction(CHAR_TRANSACTION_CRAFT, (uint32_t)gold, count, give, nullptr, 0, 1, &item, &quantity);
    // Blocks a second request until the result is in. RefreshButton must come after it to grey the
    // button.
    flags |= VN_PAGE_FLAG_ISSUED;
    RefreshButton();
}

void VnCraftPage::OnNotify(void* data) {
    // Children can still notify while the page is being torn down, when its other children may
    // already be gone.
    if (FrameIsDestroying(frameId))
        return;
    const auto* notify = static_cast<const FrameMsgNotify*>(data);
    switch (notify->childCode) {
    case VN_CRAFT_CHILD_CRAFT:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Craft();
        break;
    case VN_CRAFT_CHILD_EXIT:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
        break;
    case VN_CRAFT_CHILD_LIST: {
        const uint32_t detail = FrameGetChild(frameId, VN_CRAFT_CHILD_DETAIL);
        if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* item = static_cast<const CtlFrameListNotify*>(notify->param);
            // A double click is passed on as a click on the button, so it reaches Craft by the
            // same path as the button does.
            if (item && item->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
                FrameSendMessage(FrameGetChild(frameId, VN_CRAFT_CHILD_CRAFT), CTL_BTN_MSG_CLICK, nullptr, nullptr);
        } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            // The page's copy is zeroed after the detail has forgotten its item, so nothing
            // reported on the way can leave the button enabled without a selection.
            FrameSendMessage(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
            FrameShow(detail, 0);
            craftable = 0;
            RefreshButton();
        } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // The notification names the list key. It is turned into the row's frame, which is
            // then asked for the item to show in the detail; a row that is already gone is
            // ignored.
            const uint32_t row = CtlFrameListGetItemFrameId(notify->frameId, (uint32_t)(uintptr_t)notify->param);
            if (!row)
                break;
            const uint32_t item = VnCraftQuery(row, VN_ITEM_MSG_GET_INFO);
            FrameSendMessage(detail, VN_ITEM_MSG_SET_ITEM, const_cast<uint32_t*>(&item), nullptr);
            FrameShow(detail, 1);
        }
        break;
    }
    case VN_CRAFT_CHILD_DETAIL:
        if (notify->notifyId == VN_ITEM_NOTIFY_AFFORDABLE) {
            craftable = (uint32_t)(uintptr_t)notify->param;
            RefreshButton();
        }
        break;
    default:
        break;
    }
}

}  // namespace

// The list and the detail share this procedure; the detail is created with VN_ITEM_STYLE_DETAIL.
int VnCraftItemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return VnItemRun<VnCraftItemInfo>(hdr, param, out, L"VnCraft-Item", L"VnCraft-Item-Detail");
}

// Server results and inventory broadcasts are handled here with the page instance; everything else
// goes to the shared instance code, which leads to OnCreate, OnNotify and OnDestroy.
int VnCraftProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CHAR_MSG_DIALOG_NOTICE:
    case CHAR_MSG_DIALOG_CLOSE: {
        auto* page = static_cast<VnCraftPage*>(UiCtlInstanceFromMsg(hdr));
        if (IVnPageResult(hdr->frameId, CHAR_TRANSACTION_CRAFT, &page->flags, hdr->msgId, param, VN_CRAFT_CHILD_ERROR,
                          VN_SOUND_CRAFT))
            page->RefreshButton();
        return 0;
    }
    case ITEM_UI_ITEM_PLACED:
    case ITEM_UI_ITEM_REMOVED:
    case ITEM_UI_ITEM_CHANGED:
        static_cast<VnCraftPage*>(UiCtlInstanceFromMsg(hdr))->ItemEvent(hdr->msgId, param);
        return 0;
    // Answers the refresh with 1 and rebuilds nothing; the rows keep themselves current through
    // the broadcasts.
    case VENDOR_MSG_REFRESH:
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<VnCraftPage>(hdr, param, out);
}
