// The vendor window: one tab page per service the NPC offers, the page
// table, the bag preferences and the results every page follows.
#include "base/rtl/log.h"
#include "engine/controls/ctlpage.h"
#include "game/agentview/av.h"
#include "game/char/charplayer.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/game/vendor/vnguild.h"
#include "game/ui/uierror.h"

namespace {

// Turns vendor offers into windows with one tab per offer. GmViewOpenVendor finds or creates the
// window by its child code and sends it the offer; VendorProc passes that to AddPage, which picks
// the page's proc and tab text from a table indexed by service kind. Going the other way, a page's
// close request travels through the page control to OnNotify, which destroys the window. Pages tie
// server results to their own requests through IVnPageRegisterResults and IVnPageResult.
struct VendorTab {
    FrameProc proc;
    uint32_t text;
};

// One row per service kind; kind 7 has no page. The pages that are not
// built yet show their tab with an Exit button.
const VendorTab s_vendorTabs[] = {
    {VnAcctNameSetProc, 58765},  // 0 account name
    {VnBuyProc, 964},            // 1 buy
    {VnCollectProc, 968},        // 2 collect
    {VnCraftProc, 972},          // 3 craft
    {VnCustomizeProc, 977},      // 4 customize
    {VnGuildAddServiceProc, 980},  // 5 guild service
    {VnGuildAdjustFactionProc, 1008},  // 6 faction adjustment
    {nullptr, 100298},           // 7 none
    {VnGuildRegisterProc, 1023},  // 8 guild registration
    {VnGuildTabardProc, 1036},   // 9 guild cape
    {VnLearnSkillProc, 1038},    // 10 learn skill
    {VnSellProc, 1045},          // 11 sell
    {VnPageStandInProc, 1049},   // 12 trader buy
    {VnPageStandInProc, 1056},   // 13 trader sell
    {VnUnlockHeroPageProc, 36206},  // 14 hero unlock
    {VnUnlockItemPageProc, 1071},  // 15 item unlock
    {VnUnlockSkillPageProc, 1077},  // 16 skill unlock
};
// The lookups check a service only against VENDOR_SERVICES, so the table must have exactly that
// many rows. Row order is not checked here: the index is the service kind.
static_assert(sizeof(s_vendorTabs) / sizeof(s_vendorTabs[0]) == VENDOR_SERVICES);

constexpr uint32_t VENDOR_PAGE_STYLES = 0x2280;
constexpr uint32_t VENDOR_TEXT_NO_NAME = 3;
// The rows of the floating-window table that hold the vendor windows.
constexpr uint32_t VENDOR_DIALOG_ROW = (uint32_t)VENDOR_WINDOW_CODE - GM_VIEW_CHILD_FIRST_DIALOG;
// VendorCreateWindow adds the base back to the row, so the window's child code equals
// VENDOR_WINDOW_CODE_NPC again and FrameGetChild can find it.
constexpr uint32_t VENDOR_DIALOG_ROW_NPC = (uint32_t)VENDOR_WINDOW_CODE_NPC - GM_VIEW_CHILD_FIRST_DIALOG;
// Class flag of the dialog frame that the big layout sets.
constexpr uint32_t VENDOR_DIALOG_FLAG_BIG = 0x4;

// Set by fresh offers alone, and kept after the window closes; 0 until the first one.
uint32_t s_vendorNpc;

class VendorWindow : public UiCtlInstance {
public:
    // Also the code of the next tab. Ignored offers don't raise it, so the codes run without gaps
    // from 0 to pageCount - 1, which the refresh loop in OnNotify relies on.
    uint32_t pageCount = 0;

    void OnCreate(void* data) override {
        (void)data;
        // Made together with the window, because AddPage looks this child up and adds every tab to
        // it.
        FrameCreate(frameId, VENDOR_PAGE_STYLES, VENDOR_CHILD_PAGES, UiCtlPageProc, nullptr, nullptr);
    }
    void OnNotify(void* data) override;
    void AddPage(const VendorTabDesc* offer);
};

void VendorWindow::AddPage(const VendorTabDesc* offer) {
    ASSERT_TEXT(offer, "tabDesc");
    const FrameProc proc = VendorGetPageProc(offer->kind);
    // Covers both kind 7, whose row has no proc, and kinds beyond the table.
    if (!proc) {
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: service %u has no page; offer ignored", offer->kind);
        return;
    }
    const uint32_t pages = FrameGetChild(frameId, VENDOR_CHILD_PAGES);
    // The page receives the offer's own pointer as its creation parameter, not a copy made here.
    CtlPageAddPage(pages, const_cast<CodedString*>(TextEncodeId(VendorGetTabText(offer->kind))), 0,
                   (int32_t)pageCount, proc, const_cast<VendorTabDesc*>(offer));
    ++pageCount;
    FrameInvalidateLayout(frameId);
}

void VendorWindow::OnNotify(void* data) {
    // Children going with the frame still tell of it (a list giving up its
    // selection): nothing is left to update.
    if (FrameIsDestroying(frameId))
        return;
    const auto* notify = static_cast<const FrameMsgNotify*>(data);
    // Lower ids are dropped before the assertion, so only extended notifications have to come from
    // the page control.
    if (notify->notifyId < FRAME_NOTIFY_EX)
        return;
    ASSERT_TEXT(notify->childCode == VENDOR_CHILD_PAGES, "msg.controlId == CTL_PAGE");
    if (notify->notifyId == CTL_PAGE_NOTIFY_SELECTED) {
        const uint32_t pages = notify->frameId;
        // Every page is refreshed, not just the selected one; codes without a frame are skipped.
        for (uint32_t code = 0; code < pageCount; ++code) {
            if (const uint32_t page = CtlPageGetPageFrame(pages, (int32_t)code))
                FrameSendMessage(page, VENDOR_MSG_REFRESH, nullptr, nullptr);
        }
    } else if (notify->notifyId == CTL_PAGE_NOTIFY_PAGE) {
        // A page's notification arrives wrapped: the outer id says that some page spoke, the inner
        // one what it said.
        const auto* page = static_cast<const CtlPageNotify*>(notify->param);
        if (page && page->notifyId == VENDOR_NOTIFY_CLOSE)
            FrameDestroy(frameId);
    }
}

// Opens a vendor window of a floating-window row under the game view.
uint32_t VendorCreateWindow(uint32_t gmViewFrameId, uint32_t row) {
    const GmFloatingDialog* dialog = GmViewGetDialog(row);
    const uint32_t code = GM_VIEW_CHILD_FIRST_DIALOG + row;
    const uint32_t window = FrameCreate(gmViewFrameId, dialog->styles, code, VendorProc, nullptr, dialog->name);
    if (GmViewGetHideByte(code))
        FrameShow(window, 0);
    // The dialog class has to be on the frame before GmViewOpenVendor sets that class's flags for
    // the big layout.
    FrameSubclass(window, UiCtlDlgProc, dialog->dialogFlags);
    FrameApplyForm(gmViewFrameId, L"GmView-Dialog");
    return window;
}

void VendorSetTitle(uint32_t window, uint32_t agent) {
    // The agent is validated before its name is asked for; an invalid agent, a missing name and an
    // empty name all end in the same fallback title.
    const CodedString* name = agent && AvValidate(agent) ? CharCliAgentGetName(agent) : nullptr;
    FrameSetTitle(window, name && *name ? name : TextEncodeId(VENDOR_TEXT_NO_NAME));
}

void VendorSendOffer(uint32_t window, const VendorTabDesc* offer) {
    FrameSendMessage(window, VENDOR_MSG_ADD_PAGE, const_cast<VendorTabDesc*>(offer), nullptr);
}

}  // namespace

int VendorProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case VENDOR_MSG_ADD_PAGE:
        static_cast<VendorWindow*>(UiCtlInstanceFromMsg(hdr))->AddPage(static_cast<const VendorTabDesc*>(param));
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        // The window takes the size its page control measures for the space available. Without
        // that child the message goes on to the normal handling.
        if (const uint32_t pages = FrameGetChild(hdr->frameId, VENDOR_CHILD_PAGES)) {
            *measure->size = FrameMeasure(pages, {measure->availWidth, measure->availHeight});
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<VendorWindow>(hdr, param, out);
}

FrameProc VendorGetPageProc(uint32_t service) {
    // The kind is unsigned, so this one comparison bounds the index. Callers take null as "ignore
    // this offer".
    return service < VENDOR_SERVICES ? s_vendorTabs[service].proc : nullptr;
}

uint32_t VendorGetTabText(uint32_t service) {
    return service < VENDOR_SERVICES ? s_vendorTabs[service].text : 100298;
}

uint32_t VendorGetBagPrefFlag(uint32_t bagSlot) {
    static const uint32_t flags[] = {61, 62, 63, 64, 79};
    // Slot 4 maps to 79, not 65, so the flag can't be computed from the slot. Slots from 5 up
    // return PREF_FLAGS, which is no bag's flag.
    return bagSlot < sizeof(flags) / sizeof(flags[0]) ? flags[bagSlot] : (uint32_t)PREF_FLAGS;
}

uint32_t VendorGetNpc() {
    return s_vendorNpc;
}

void GmViewOpenVendor(uint32_t gmViewFrameId, const VendorTabDesc* offer) {
    if (!offer)
        return;
    const bool faction = offer->kind == CHAR_TRANSACTION_GUILD_ADJUST_FACTION;
    const uint32_t code = faction ? VENDOR_WINDOW_CODE_NPC : VENDOR_WINDOW_CODE;
    // A fresh offer begins another NPC's conversation even when its own
    // service has no page: the last NPC's windows go.
    if (offer->fresh == 1) {
        // The old window goes before the lookups below, so a fresh offer starts with a new window
        // and a page count of 0. Later offers that are not fresh add their tabs to it.
        if (const uint32_t window = FrameGetChild(gmViewFrameId, code))
            FrameDestroy(window);
        s_vendorNpc = offer->agent;
        GmViewCloseNpcDialogs(gmViewFrameId);
    }
    if (!VendorGetPageProc(offer->kind)) {
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: offer of service %u (agent %u) has no page; ignored", offer->kind,
                offer->agent);
        return;
    }
    if (faction) {
        // The faction is a server value: an offer of neither faction opens
        // nothing.
        if (offer->word[0] >= VN_FACTIONS) {
            LogMsgA(LOG_DIAGNOSTIC, "Vendor: faction offer of faction %u (agent %u) ignored", (unsigned)offer->word[0],
                    offer->agent);
            return;
        }
        uint32_t window = FrameGetChild(gmViewFrameId, VENDOR_WINDOW_CODE_NPC);
        if (!window)
            window = VendorCreateWindow(gmViewFrameId, VENDOR_DIALOG_ROW_NPC);
        VendorSetTitle(window, offer->agent);
        VendorSendOffer(window, offer);
        return;
    }
    const bool big = offer->kind == CHAR_TRANSACTION_GUILD_REGISTER || offer->kind == CHAR_TRANSACTION_GUILD_TABARD;
    uint32_t window = FrameGetChild(gmViewFrameId, VENDOR_WINDOW_CODE);
    // User data 1 marks the big layout. A big window takes any offer as it is, a normal one any
    // offer that needs no big layout. Only a normal window given a guild registration or cape
    // offer falls through to be enlarged, and it is never shrunk again.
    if (window && (FrameGetUserData(window) || !big)) {
        VendorSendOffer(window, offer);
        return;
    }
    const bool fresh = !window;
    if (fresh)
        window = VendorCreateWindow(gmViewFrameId, VENDOR_DIALOG_ROW);
    FrameSetUserData(window, big ? 1 : 0);
    if (big) {
        FrameApplyForm(gmViewFrameId, L"GmView-Vendor-Big");
        FrameSetClassFlags(window, UiCtlDlgProc, VENDOR_DIALOG_FLAG_BIG, 0);
    } else {
        FrameApplyForm(gmViewFrameId, L"GmView-Vendor");
        // The stored window position is applied in the normal layout only.
        GmViewLoadWindowPref(window, false, false, VENDOR_WINDOW_POSITION_PREF);
    }
    // An enlarged window keeps the title it got when it was created.
    if (fresh)
        VendorSetTitle(window, offer->agent);
    VendorSendOffer(window, offer);
}

// ---------------------------------------------------------------------------
// Results.

void IVnPageRegisterResults(uint32_t pageFrameId) {
    // A page needs both broadcasts: the notice carries a failure, the close counts as success in
    // IVnPageResult.
    FrameRegisterBroadcast(pageFrameId, CHAR_MSG_DIALOG_NOTICE);
    FrameRegisterBroadcast(pageFrameId, CHAR_MSG_DIALOG_CLOSE);
}

bool IVnPageResult(uint32_t pageFrameId, uint32_t service, uint32_t* flags, uint32_t msgId, const void* record,
                   uint32_t errorCode, uint32_t successSound) {
    const auto* words = static_cast<const uint32_t*>(record);
    // A broadcast can reach pages that asked for nothing, so a result counts only if its first
    // word names this service and the page has a request outstanding. Clearing the flag afterwards
    // lets one request take one result; a repeat returns false.
    if (!words || words[0] != service || !(*flags & VN_PAGE_FLAG_ISSUED))
        return false;
    *flags &= ~VN_PAGE_FLAG_ISSUED;
    if (msgId == CHAR_MSG_DIALOG_NOTICE) {
        // An earlier error dialog under the same code is removed first, so repeated failures show
        // one dialog.
        if (const uint32_t old = FrameGetChild(pageFrameId, errorCode))
            FrameDestroy(old);
        UiErrorCreateDialog(pageFrameId, errorCode, TextEncodeId(VnTransactionErrorText(service, words[1])), false,
                            false);
    } else {
        IVnPlaySound(successSound);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Stand-in pages of the services whose pages come later.

int VnPageStandInProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The creation parameter points to the offer pointer, not to the offer, hence the extra
        // dereference.
        const auto* offer = param ? *static_cast<const VendorTabDesc* const*>(param) : nullptr;
        LogMsgA(LOG_VERBOSE, "Stand-in: vendor page of service %u", offer ? offer->kind : 0u);
        FrameCreate(hdr->frameId, 0x20000, 0, UiCtlBtnProc, const_cast<CodedString*>(TextEncodeId(967)),
                    L"BtnExit");
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Child 0 is the Exit button created above. Its notification is passed up as a close
        // request, which ends in the vendor window destroying itself.
        if (notify->childCode == 0 && notify->notifyId == FRAME_NOTIFY_EX) {
            FrameNotifyParent(hdr->frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
