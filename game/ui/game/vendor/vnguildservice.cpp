// The guild service page: the services an NPC sells to the player's guild,
// each with its icon, name and cost, the ones the guild owns marked; one
// purchase at a time through character message 50.
#include <algorithm>
#include <cwchar>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/char/charcmd.h"
#include "game/char/charmsg.h"
#include "game/char/charsrv.h"
#include "game/comm/comm.h"
#include "game/const/constdeck.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/gmctlselection.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/uierror.h"
#include "game/ui/uitip.h"

namespace {

// Builds the page as a list of service rows with a larger detail row below it, both run by the
// same row procedure and told apart by a style bit. The offer brings two bit masks, the services
// for sale and those already owned. Selecting a row refreshes the button and the detail. Buy
// records the pending service before it sends the request, and Result clears it again, either
// marking the service as owned or showing an error. Rows share one icon image list, which lives as
// long as at least one row does.
static_assert(VN_GUILD_SERVICE_NONE == GUILD_SERVICES);

// Holds two text ids and a cell of the shared icon image list for one service.
struct VnGuildServiceRow {
    uint32_t name;
    uint32_t description;
    uint32_t icon;
};
// Services 1 to 14 (index service - 1).
const VnGuildServiceRow s_vnGuildServices[] = {
    {986, 987, 0},       {988, 989, 1},       {990, 991, 2},   {992, 993, 3},   {994, 995, 4},
    {996, 997, 5},       {998, 999, 6},       {1000, 1001, 7}, {1002, 1003, 8}, {1004, 1005, 9},
    {1006, 1007, 10},    {79112, 79113, 13},  {79114, 79115, 11}, {79116, 79117, 12},
};
// Ties the table's length to the enum, because lookups use service - 1 without a further check of
// the table. The icon cell has to be read from the row: service 11 has cell 10, but service 12 has
// cell 13, and 13 and 14 have cells 11 and 12.
static_assert(sizeof(s_vnGuildServices) / sizeof(s_vnGuildServices[0]) == GUILD_SERVICES - 1);

constexpr uint32_t VN_GUILD_TEXT_NONE = 100298;
constexpr uint32_t VN_GUILD_TEXT_HELP = 985;
constexpr uint32_t VN_GUILD_TEXT_BUY = 982;
constexpr uint32_t VN_GUILD_TEXT_OWNED = 981;
constexpr uint32_t VN_GUILD_TEXT_NO_GOLD = 983;
constexpr uint32_t VN_GUILD_TEXT_HAS_IT = 984;
constexpr uint32_t VN_GUILD_TEXT_BOUGHT = 1834;
constexpr uint32_t VN_GUILD_ICONS = 14;
constexpr uint32_t VN_GUILD_COLOUR_PLAIN = 0xFFF0F0F0;
constexpr uint32_t VN_GUILD_COLOUR_SELECTED = 0xFFFFEAB8;
// Tells the detail row from a list row. The page creates the detail with 0x1100, which contains
// this bit, while list items are added without it.
constexpr uint32_t VN_GUILD_ROW_STYLE_DETAIL = 0x1000;
constexpr uint32_t VN_GUILD_TIP_STYLE = 0x1000;

// Sizes of the rows and the page.
constexpr float VN_GUILD_DETAIL_HEIGHT = 150.0f;
constexpr float VN_GUILD_ROW_MIN_HEIGHT = 24.0f;
constexpr float VN_GUILD_ROW_INSET = 2.0f;
// Width kept at the right edge for the cost and the owned label, which take the same place.
constexpr float VN_GUILD_COST_WIDTH = 110.0f;
constexpr float VN_GUILD_ICON_DETAIL = 64.0f;
constexpr float VN_GUILD_NAME_HEIGHT = 24.0f;
constexpr float VN_GUILD_HELP_GAP = 16.0f;
constexpr float VN_GUILD_BUTTON_WIDTH = 120.0f;

// Shared by all rows, with s_iconFrames counting the live ones. The first row created loads the
// list and the last one destroyed closes it.
HFrameImageList s_iconImageList;
uint32_t s_iconFrames;

// Service 0 is not a service, and GUILD_SERVICES itself is the value that stands for none.
bool VnGuildServiceValid(uint32_t service) {
    return service >= 1 && service < GUILD_SERVICES;
}

// Bit n stands for service n, so service 1 is 0x2 and service 14 is 0x4000. An invalid service
// gives 0, which matches no mask and also keeps the shift in range.
uint32_t VnGuildBit(uint32_t service) {
    return VnGuildServiceValid(service) ? 1u << service : 0u;
}

// The number itself is carried in the pointer parameter, so the receiver must cast it back and
// never follow it.
void VnGuildSend(uint32_t frameId, uint32_t msgId, uint32_t value) {
    FrameSendMessage(frameId, msgId, reinterpret_cast<void*>((uintptr_t)value), nullptr);
}

// Shows either the owned label or the cost, never both, since they share one rectangle. The
// label's visibility doubles as the stored state, so a call that changes nothing returns early.
void VnGuildRowSetOwned(uint32_t row, bool owned) {
    const uint32_t label = FrameGetChild(row, VN_GUILD_ROW_OWNED);
    if (FrameIsShown(label) == owned)
        return;
    FrameShow(label, owned);
    FrameShow(FrameGetChild(row, VN_GUILD_ROW_COST), !owned);
    FrameInvalidateLayout(row);
}

// Fills the row for a service and remembers it in the user data of the name frame, so setting the
// same service again does no work. Owned state is separate and has to be set by its own call.
void VnGuildRowSetService(uint32_t row, uint32_t service) {
    const uint32_t name = FrameGetChild(row, VN_GUILD_ROW_NAME);
    if (FrameGetUserData(name) == service)
        return;
    FrameSetUserData(name, service);
    const uint32_t icon = FrameGetChild(row, VN_GUILD_ROW_ICON);
    const uint32_t cell = VnGuildServiceIcon(service);
    FrameShow(icon, cell != VN_GUILD_SERVICE_ICON_NONE);
    // Without a loaded image list the row still works and only lacks its picture.
    if (cell != VN_GUILD_SERVICE_ICON_NONE && s_iconImageList)
        CtlImageListSetImage(icon, s_iconImageList, cell);
    CtlTextSetCodedText(name, TextEncodeId(VnGuildServiceName(service)));
    VnGuildSend(FrameGetChild(row, VN_GUILD_ROW_COST), GM_GOLD_MSG_SET_AMOUNT, VnGuildServiceCost(service));
    // Only a detail row has this child. The text belongs to the page inside the view, not to the
    // view frame, and a service without a description clears what the previous one left.
    if (const uint32_t desc = FrameGetChild(row, VN_GUILD_ROW_DESC)) {
        const uint32_t text = VnGuildServiceDescription(service);
        CtlTextSetCodedText(CtlViewGetPage(desc), text ? TextEncodeId(text) : L"");
    }
}

// Creates the children in the state the setters expect, then fills them if a create record was
// given.
void VnGuildRowCreate(const FrameMsgHdr* hdr, const VnGuildServiceRowCreate* create) {
    const uint32_t id = hdr->frameId;
    const bool detail = (hdr->styles & VN_GUILD_ROW_STYLE_DETAIL) != 0;
    // The count rises even when the path lookup or the load gives nothing, so later rows do not
    // try again until all rows are gone and the count is back at 0.
    if (!s_iconFrames++) {
        ASSERT_TEXT(!s_iconImageList, "!s_iconImageList");
        wchar_t path[3];
        if (FileIdToPath(VN_GUILD_SERVICE_ICON_ART, path))
            s_iconImageList = FrameImageListLoad(17, 7, 18, FrameDims{64, 64}, FrameDims{256, 256}, path,
                                                 VN_GUILD_ICONS);
    }
    FrameCreate(id, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_HIDDEN, VN_GUILD_ROW_ICON, CtlImageListProc, nullptr,
                nullptr);
    const uint32_t name =
        FrameCreate(id, 0x20000 | FRAME_STYLE_PARENT_LAYOUT, VN_GUILD_ROW_NAME, CtlTextProc, nullptr, nullptr);
    // Marks the row as showing nothing yet. VnGuildRowSetService compares against this value, so
    // the first real service is always applied.
    FrameSetUserData(name, VN_GUILD_SERVICE_NONE);
    CtlMsgSend75(name, reinterpret_cast<void*>(uintptr_t{64}));
    const uint32_t colour = VN_GUILD_COLOUR_PLAIN;
    CtlTextSetColor(name, &colour);
    if (detail)
        FrameSetTextStyle(name, 7);
    // Starts hidden while the cost starts visible, which is the "not owned" state that
    // VnGuildRowSetOwned relies on for its early return.
    const uint32_t owned = FrameCreate(id, 0xA0100 | FRAME_STYLE_HIDDEN, VN_GUILD_ROW_OWNED, CtlTextProc,
                                       const_cast<CodedString*>(TextEncodeId(VN_GUILD_TEXT_OWNED)), nullptr);
    FrameSetTextStyle(owned, 4);
    const uint32_t gold = FrameCreate(id, 0x20100, VN_GUILD_ROW_COST, GmGoldProc, nullptr, nullptr);
    FrameSetMouseFlags(gold, 0, ~0u);
    // The detail row gets a description and no selection frame, a list row the reverse. Code that
    // uses either child looks it up first and skips it when it is absent.
    if (detail) {
        const CtlViewFrameDesc page = {0, CtlTextProc, nullptr};
        FrameCreate(id, 0x20000 | FRAME_STYLE_PARENT_LAYOUT, VN_GUILD_ROW_DESC, UiCtlViewProc,
                    const_cast<CtlViewFrameDesc*>(&page), nullptr);
    } else {
        const uint32_t selection = FrameCreate(id, FRAME_STYLE_PARENT_LAYOUT, VN_GUILD_ROW_SELECTION,
                                               GmCtlSelectionProc, nullptr, nullptr);
        FrameSetLayer(selection, -1);
    }
    // The page's detail row is created without a record and stays unfilled until RefreshDetail
    // finds a selected service.
    if (create) {
        VnGuildRowSetService(id, create->service);
        VnGuildRowSetOwned(id, create->owned != 0);
    }
}

// Puts the icon on the left, the cost on the right and the name between them. A list row of 400 by
// 52 has an inner height of 48: the icon is 48 square, the name starts at 52 and is 238 wide, and
// the cost starts at 290. In a detail row of 400 by 150 the icon is 64 square and the description
// fills 332 by 126 below the name.
void VnGuildRowLayout(uint32_t id, const FrameMsgLayout* layout) {
    const bool detail = FrameTestStyles(id, VN_GUILD_ROW_STYLE_DETAIL) != 0;
    const float width = layout->clientWidth;
    const float height = layout->clientHeight;
    const float top = detail ? 0 : VN_GUILD_ROW_INSET;
    const float inner = height > 2 * top ? height - 2 * top : 0;
    const float side = detail ? std::min(VN_GUILD_ICON_DETAIL, height) : inner;
    FrameSetRect(FrameGetChild(id, VN_GUILD_ROW_ICON), {0, top}, {side, side});
    const float left = side + 4;
    // In a row of 110 or less the cost takes the full width and the name shrinks to zero instead
    // of getting a negative size.
    const float costLeft = width > VN_GUILD_COST_WIDTH ? width - VN_GUILD_COST_WIDTH : 0;
    const float lineHeight = detail ? VN_GUILD_NAME_HEIGHT : inner;
    FrameSetRect(FrameGetChild(id, VN_GUILD_ROW_NAME), {left, top},
                 {costLeft > left ? costLeft - left : 0, lineHeight});
    // Both get the same rectangle whichever is visible, so a switch between them needs no other
    // geometry.
    for (uint32_t code : {(uint32_t)VN_GUILD_ROW_COST, (uint32_t)VN_GUILD_ROW_OWNED})
        FrameSetRect(FrameGetChild(id, code), {costLeft, top}, {width - costLeft, lineHeight});
    if (const uint32_t desc = FrameGetChild(id, VN_GUILD_ROW_DESC))
        FrameSetRect(desc, {left, top + lineHeight},
                     {width > left ? width - left : 0, height > top + lineHeight ? height - top - lineHeight : 0});
    if (const uint32_t selection = FrameGetChild(id, VN_GUILD_ROW_SELECTION))
        FrameSetRect(selection, {0, 0}, {width, height});
}

}  // namespace

// An invalid service still yields a text id, so callers can encode the result without a check. The
// description and the icon instead return a value that callers must test.
uint32_t VnGuildServiceName(uint32_t service) {
    return VnGuildServiceValid(service) ? s_vnGuildServices[service - 1].name : VN_GUILD_TEXT_NONE;
}

uint32_t VnGuildServiceDescription(uint32_t service) {
    return VnGuildServiceValid(service) ? s_vnGuildServices[service - 1].description : 0;
}

uint32_t VnGuildServiceIcon(uint32_t service) {
    return VnGuildServiceValid(service) ? s_vnGuildServices[service - 1].icon : VN_GUILD_SERVICE_ICON_NONE;
}

// Ids from GUILD_SERVICES up, including the value for none, are not looked up and cost 0.
uint32_t VnGuildServiceCost(uint32_t service) {
    uint32_t cost = 0;
    if (service < GUILD_SERVICES)
        ConstGuildGetServiceCost(service, &cost, nullptr);
    return cost;
}

// Runs both kinds of row. Messages the row answers itself return 1; the rest, creation, layout and
// hover among them, go on to the default procedure.
int VnGuildServiceRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The parameter points to the create pointer, not to the record, and may be null.
        VnGuildRowCreate(hdr, param ? *static_cast<const VnGuildServiceRowCreate* const*>(param) : nullptr);
        break;
    case FRAME_MSG_DESTROY:
        // Closes the image list with the last row and clears the handle, so the next row created
        // finds a null handle and loads it afresh.
        if (s_iconFrames && !--s_iconFrames && s_iconImageList) {
            HandleClose(s_iconImageList);
            s_iconImageList = nullptr;
        }
        break;
    case FRAME_MSG_LAYOUT:
        VnGuildRowLayout(id, static_cast<const FrameMsgLayout*>(param));
        break;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        float height = VN_GUILD_DETAIL_HEIGHT;
        // A detail row has a fixed height, while a list row leaves room for two name heights. A
        // name 20 high gives 40 + 4 = 44, and one 10 high falls back to the minimum, 24 + 4 = 28.
        if (!FrameTestStyles(id, VN_GUILD_ROW_STYLE_DETAIL)) {
            const FrameSize name =
                FrameMeasure(FrameGetChild(id, VN_GUILD_ROW_NAME), {measure->availWidth, VN_GUILD_DETAIL_HEIGHT});
            height = std::max(2 * name.height, VN_GUILD_ROW_MIN_HEIGHT) + 2 * VN_GUILD_ROW_INSET;
        }
        *measure->size = {measure->availWidth, height};
        return 1;
    }
    case VN_GUILD_ROW_MSG_DESELECT:
    case VN_GUILD_ROW_MSG_SELECT: {
        const bool selected = hdr->msgId == VN_GUILD_ROW_MSG_SELECT;
        if (const uint32_t selection = FrameGetChild(id, VN_GUILD_ROW_SELECTION))
            VnGuildSend(selection, GM_CTL_SELECTION_MSG_SET_SELECTED, selected ? 1 : 0);
        const uint32_t colour = selected ? VN_GUILD_COLOUR_SELECTED : VN_GUILD_COLOUR_PLAIN;
        CtlTextSetColor(FrameGetChild(id, VN_GUILD_ROW_NAME), &colour);
        return 1;
    }
    case VN_GUILD_ROW_MSG_SET_OWNED:
        // The parameter is the flag itself: null means not owned and any other value owned.
        VnGuildRowSetOwned(id, param != nullptr);
        return 1;
    case VN_GUILD_ROW_MSG_SET_SERVICE:
        VnGuildRowSetService(id, (uint32_t)(uintptr_t)param);
        return 1;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        // The row only reports the click to its parent and does not select itself. Other buttons,
        // and presses without the over flag, get the default handling.
        if (mouse->button == 0 && mouse->over) {
            FrameNotifyParent(id, mouse->doubleClick ? VN_ITEM_NOTIFY_DOUBLE_CLICK : VN_ITEM_NOTIFY_CLICK, nullptr,
                              nullptr);
            return 1;
        }
        break;
    }
    // The hover parameter is passed on unchanged to the selection frame, and the message still
    // reaches the default procedure afterwards.
    case FRAME_MSG_MOUSE_HOVER:
        if (const uint32_t selection = FrameGetChild(id, VN_GUILD_ROW_SELECTION))
            FrameSendMessage(selection, GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, param, nullptr);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// The page.

namespace {

// Keeps only the owned mask and the pending service. The selection is not stored but read from the
// list whenever it is needed, so it cannot get out of step with what the list shows.
class VnGuildServicePage : public UiCtlInstance {
public:
    // One bit per service, laid out as in VnGuildBit. It comes from the offer and grows when a
    // purchase succeeds.
    uint32_t owned = 0;
    // Service of the request that is out, or none. While it is set the button stays disabled and
    // Buy sends nothing.
    uint32_t pending = VN_GUILD_SERVICE_NONE;  // m_pendingService

    void OnCreate(void* data) override;
    void OnNotify(void* data) override;
    void OnLayout(void* data) override;
    uint32_t List() const { return FrameGetChild(frameId, VN_GUILD_SERVICE_CHILD_LIST); }
    // The item code of a list row is its service id, so the code needs no translation. No
    // selection and a code outside the valid range both count as none.
    uint32_t Selection() const {
        uint32_t code = 0;
        if (!CtlFrameListGetSelection(CtlViewGetPage(List()), &code) || !VnGuildServiceValid(code))
            return VN_GUILD_SERVICE_NONE;
        return code;
    }
    bool Owns(uint32_t service) const { return (owned & VnGuildBit(service)) != 0; }
    void RefreshButton() const;
    // With nothing selected the detail keeps what it showed before instead of going blank.
    void RefreshDetail() const {
        const uint32_t service = Selection();
        if (service == VN_GUILD_SERVICE_NONE)
            return;
        const uint32_t detail = FrameGetChild(frameId, VN_GUILD_SERVICE_CHILD_DETAIL);
        VnGuildSend(detail, VN_GUILD_ROW_MSG_SET_SERVICE, service);
        VnGuildSend(detail, VN_GUILD_ROW_MSG_SET_OWNED, Owns(service) ? 1 : 0);
    }
    void Buy();
    void Result(uint32_t msgId, const uint32_t* words);
};

// Reads the offer, creates the children and fills the list. The refreshes come last because they
// look up the list, the button and the detail by child code.
void VnGuildServicePage::OnCreate(void* data) {
    const auto* offer = data ? *static_cast<const VendorTabDesc* const*>(data) : nullptr;
    ASSERT_TEXT(offer, "createParam");
    ASSERT_TEXT(offer->kind == CHAR_TRANSACTION_GUILD_ADD_SERVICE,
                "service.service == CHAR_TRANSACTION_GUILD_ADD_SERVICE");
    const uint32_t offered = (uint32_t)offer->word[0];
    owned = (uint32_t)offer->word[1];
    FrameCreate(frameId, FRAME_STYLE_PARENT_LAYOUT, VN_GUILD_SERVICE_CHILD_HELP, CtlTextProc,
                const_cast<CodedString*>(TextEncodeId(VN_GUILD_TEXT_HELP)), nullptr);
    const uint32_t buy = FrameCreate(frameId, 0x20100, VN_GUILD_SERVICE_CHILD_BUY, UiCtlBtnProc,
                                     const_cast<CodedString*>(TextEncodeId(VN_GUILD_TEXT_BUY)), nullptr);
    FrameSetTipPlacement(buy, 8, 1, {0, 0});
    FrameCreate(frameId, 0x20100, VN_GUILD_SERVICE_CHILD_EXIT, UiCtlBtnProc,
                const_cast<CodedString*>(TextEncodeId(967)), nullptr);
    const CtlViewFrameDesc page = {0x18000, CtlFrameListSelectProc, nullptr};
    const uint32_t list = FrameCreate(frameId, 0x20000 | FRAME_STYLE_PARENT_LAYOUT, VN_GUILD_SERVICE_CHILD_LIST,
                                      UiCtlViewProc, const_cast<CtlViewFrameDesc*>(&page), nullptr);
    FrameSubclass(list, UiCtlHighlightProc, 0);
    FrameCreate(frameId, 0x1100, VN_GUILD_SERVICE_CHILD_DETAIL, VnGuildServiceRowProc, nullptr, nullptr);
    // With GUILD_SERVICES at 15 the valid mask is 0x8000 - 2 = 0x7FFE, bits 1 to 14. Other bits
    // are only logged, as the loop below never tests them.
    if (offered & ~((1u << GUILD_SERVICES) - 2))
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: guild services outside 1-14 offered (mask 0x%08X); ignored", offered);
    for (uint32_t service = 1; service < GUILD_SERVICES; ++service) {
        if (!(offered & VnGuildBit(service)))
            continue;
        // The record lives for one pass of the loop. The row reads its values while it is created
        // and keeps no pointer to it.
        const VnGuildServiceRowCreate create = {service, Owns(service) ? 1u : 0u};
        CtlFrameListAddItem(CtlViewGetPage(list), 0, service, VnGuildServiceRowProc,
                            const_cast<VnGuildServiceRowCreate*>(&create));
    }
    RefreshButton();
    RefreshDetail();
    IVnPageRegisterResults(frameId);
    // Gold can change while the page is open, which may make the selected service affordable or
    // not, so the button has to be judged again.
    FrameRegisterBroadcast(frameId, ITEM_UI_GOLD);
}

// Decides the button and its tip together. A pending request or no selection disables it without a
// tip, an owned service disables it with a tip saying so, and a shortage names the missing sum:
// 300 gold against a cost of 500 reports 200.
void VnGuildServicePage::RefreshButton() const {
    const uint32_t service = Selection();
    bool enabled = false;
    TextWordArray tip;
    if (pending == VN_GUILD_SERVICE_NONE && service != VN_GUILD_SERVICE_NONE) {
        TextWordArray name;
        TextBufferEncodeId(&name, VnGuildServiceName(service));
        if (Owns(service)) {
            TextBufferEncode(&tip, VN_GUILD_TEXT_HAS_IT, {{TEXT_PARAM_CODED1, name.Ptr()}});
        } else {
            const uint32_t gold = ItemCliGetGold();
            const uint32_t cost = VnGuildServiceCost(service);
            // The subtraction in the other branch is unsigned and is only reached when gold is
            // below cost, so it cannot wrap.
            if (gold >= cost) {
                enabled = true;
            } else {
                const CodedString* missing = ItemCliFormatGold(cost - gold, true);
                TextBufferEncode(&tip, VN_GUILD_TEXT_NO_GOLD,
                                 {{TEXT_PARAM_CODED1, name.Ptr()}, {TEXT_PARAM_CODED1 + 1, missing}});
            }
        }
    }
    const uint32_t buy = FrameGetChild(frameId, VN_GUILD_SERVICE_CHILD_BUY);
    FrameEnable(buy, enabled);
    // The size is in bytes and includes the terminating zero, so a text of 5 two-byte characters
    // is passed as 12 bytes. An empty tip removes the one left from an earlier selection.
    if (tip.Count() && *tip.Ptr())
        FrameSetTip(buy, VN_GUILD_TIP_STYLE, UiTipProc, tip.Ptr(),
                    (uint32_t)((std::wcslen(tip.Ptr()) + 1) * sizeof(wchar_t)));
    else
        FrameClearTip(buy);
}

// Repeats the button's conditions at the moment of sending, since gold, selection or ownership
// decide whether the request makes sense.
void VnGuildServicePage::Buy() {
    const uint32_t service = Selection();
    // The button is enabled only for a selected service the guild lacks and
    // the player can pay, while nothing is out.
    if (pending != VN_GUILD_SERVICE_NONE || service == VN_GUILD_SERVICE_NONE || Owns(service) ||
        ItemCliGetGold() < VnGuildServiceCost(service)) {
        LogMsgA(LOG_VERBOSE, "Vendor: guild service %u cannot be bought now; nothing sent", service);
        return;
    }
    // Set before the request goes out, so the page is already locked whenever the answer arrives.
    pending = service;
    RefreshButton();
    CharCliVendorRequestItems(service, VnGuildServiceCost(service), 0, nullptr);
}

// Handles the answer to a purchase. Messages without data, for another kind of transaction, or
// arriving while nothing is pending are ignored, because these results are not addressed to this
// page alone.
void VnGuildServicePage::Result(uint32_t msgId, const uint32_t* words) {
    if (!words || words[0] != CHAR_TRANSACTION_GUILD_ADD_SERVICE || pending == VN_GUILD_SERVICE_NONE)
        return;
    // Copied because the answer does not name the service, and pending is cleared before the
    // function ends.
    const uint32_t service = pending;
    if (msgId == CHAR_MSG_DIALOG_CLOSE) {
        // The row is found by service id, not through the selection, which may have moved while
        // the request was out.
        if (const uint32_t row = CtlFrameListGetItemFrameId(CtlViewGetPage(List()), service))
            VnGuildSend(row, VN_GUILD_ROW_MSG_SET_OWNED, 1);
        TextWordArray name, line;
        TextBufferEncodeId(&name, VnGuildServiceName(service));
        TextBufferEncode(&line, VN_GUILD_TEXT_BOUGHT, {{TEXT_PARAM_CODED1, name.Ptr()}});
        CommCliShowMessage(VN_GUILD_SERVICE_CHAT_CHANNEL, line.Ptr());
        // Has to come before both refreshes, which ask Owns: otherwise the detail would still show
        // the cost and the button would be enabled again.
        owned |= VnGuildBit(service);
        if (Selection() == service)
            RefreshDetail();
        pending = VN_GUILD_SERVICE_NONE;
        RefreshButton();
        return;
    }
    // A refusal leaves the owned mask alone and only releases the lock, so the same service can be
    // tried again.
    pending = VN_GUILD_SERVICE_NONE;
    RefreshButton();
    // The new dialog uses the same child code, so an earlier one that is still open is removed
    // first.
    if (const uint32_t old = FrameGetChild(frameId, VN_GUILD_SERVICE_CHILD_ERROR))
        FrameDestroy(old);
    UiErrorCreateDialog(frameId, VN_GUILD_SERVICE_CHILD_ERROR,
                        TextEncodeId(VnTransactionErrorText(CHAR_TRANSACTION_GUILD_ADD_SERVICE, words[1])), false,
                        false);
}

// Turns child notifications into actions. Those that arrive while the page is being destroyed are
// dropped, as the children the handlers look up may be gone.
void VnGuildServicePage::OnNotify(void* data) {
    if (FrameIsDestroying(frameId))
        return;
    const auto* notify = static_cast<const FrameMsgNotify*>(data);
    switch (notify->childCode) {
    case VN_GUILD_SERVICE_CHILD_BUY:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Buy();
        break;
    case VN_GUILD_SERVICE_CHILD_EXIT:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
        break;
    case VN_GUILD_SERVICE_CHILD_LIST:
        if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* item = static_cast<const CtlFrameListNotify*>(notify->param);
            // A double click on a row is sent on as a click on the buy button, so both ways of
            // buying end in Buy.
            if (item && item->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
                FrameSendMessage(FrameGetChild(frameId, VN_GUILD_SERVICE_CHILD_BUY), CTL_BTN_MSG_CLICK, nullptr,
                                 nullptr);
        } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            RefreshButton();
            RefreshDetail();
        } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            // The detail needs no refresh here, because RefreshDetail does nothing without a
            // selection.
            RefreshButton();
        }
        break;
    default:
        break;
    }
}

// Stacks help, list, detail and buttons from top to bottom, with the list taking what is left. At
// height 600 with help 40 and buttons 30 high, top is 56, bottom 570 and room 514. The detail of
// 150 fits into half of that, so it sits at 420 and the list gets 364.
void VnGuildServicePage::OnLayout(void* data) {
    const auto* layout = static_cast<const FrameMsgLayout*>(data);
    const float width = layout->clientWidth;
    const float height = layout->clientHeight;
    const uint32_t help = FrameGetChild(frameId, VN_GUILD_SERVICE_CHILD_HELP);
    const float helpHeight = FrameMeasure(help, {width, height}).height;
    FrameSetRect(help, {0, 0}, {width, helpHeight});
    const float top = helpHeight + VN_GUILD_HELP_GAP;
    const uint32_t buy = FrameGetChild(frameId, VN_GUILD_SERVICE_CHILD_BUY);
    const uint32_t exit = FrameGetChild(frameId, VN_GUILD_SERVICE_CHILD_EXIT);
    const float buttonHeight = FrameMeasure(buy, {VN_GUILD_BUTTON_WIDTH, height}).height;
    float bottom = height > buttonHeight ? height - buttonHeight : 0;
    FrameSetRect(exit, {0, bottom}, {VN_GUILD_BUTTON_WIDTH, buttonHeight});
    FrameSetRect(buy, {width - VN_GUILD_BUTTON_WIDTH, bottom}, {VN_GUILD_BUTTON_WIDTH, buttonHeight});
    const uint32_t detail = FrameGetChild(frameId, VN_GUILD_SERVICE_CHILD_DETAIL);
    const float room = bottom > top ? bottom - top : 0;
    const float detailHeight = FrameMeasure(detail, {width, room}).height;
    // The list has priority: a detail that would need more than half the room is hidden. With 280
    // of room the half is 140, less than 150, so the list keeps all 280.
    const bool showDetail = detailHeight <= room / 2;
    FrameShow(detail, showDetail);
    if (showDetail) {
        bottom -= detailHeight;
        FrameSetRect(detail, {0, bottom}, {width, detailHeight});
    }
    FrameSetRect(List(), {0, top}, {width, bottom > top ? bottom - top : 0});
}

}  // namespace

// Takes the results and the gold change before the shared instance handling, which gets everything
// else, including creation, layout and notifications.
int VnGuildAddServiceProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CHAR_MSG_DIALOG_NOTICE:
    case CHAR_MSG_DIALOG_CLOSE:
        static_cast<VnGuildServicePage*>(UiCtlInstanceFromMsg(hdr))
            ->Result(hdr->msgId, static_cast<const uint32_t*>(param));
        return 0;
    case ITEM_UI_GOLD:
        static_cast<VnGuildServicePage*>(UiCtlInstanceFromMsg(hdr))->RefreshButton();
        return 0;
    case VENDOR_MSG_REFRESH:
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<VnGuildServicePage>(hdr, param, out);
}
