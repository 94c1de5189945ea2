// The player trade window.
#include "game/ui/game/gmtrade.h"

#include <algorithm>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charplayer.h"
#include "game/comm/comm.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlweblink.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/gmtrade_int.h"
#include "game/ui/game/gmtradecart.h"
#include "game/ui/uiapi.h"

namespace {

// Runs one player trade from invitation to result in a single window, with DlgTradeProc passing
// messages to a DlgTrade instance. User input arrives through OnNotify and turns into requests to
// the trade client, which Start issues one at a time. The answers come back as broadcasts through
// OnTrade, and Finish applies them to the trade state, works the revoke queue and restores the
// controls. The state, the outstanding request, the queue and the partner flags together decide
// what is enabled and visible. Requests, offer lookups and sounds go through a replaceable service
// table, so tests can stand in for the trade client.
constexpr uint32_t TRADE_CLASS_FLAGS = 0x30;

// Partner flags.
constexpr uint32_t PARTNER_WITHDREW = 0x1;  // took back an offer that had been shown
constexpr uint32_t PARTNER_SHOWN = 0x2;     // the partner's offer is complete and shown

// Texts.
constexpr uint32_t TEXT_NONE = 100298;
constexpr uint32_t TEXT_SUBMIT = 1107;
constexpr uint32_t TEXT_MODIFY = 1102;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_ACCEPT = 35;
constexpr uint32_t TEXT_PARTNER_OFFER = 1104;
constexpr uint32_t TEXT_STATUS = 73528;
constexpr uint32_t TEXT_STATUS_WITHDREW = 1105;
constexpr uint32_t TEXT_WARN_MODIFIED = 40466;
constexpr uint32_t TEXT_PLAYER_OFFER = 1106;
constexpr uint32_t TEXT_PROMPT = 1108;
constexpr uint32_t TEXT_DECLINE = 19;
constexpr uint32_t TEXT_VIEW = 1109;
constexpr uint32_t TEXT_CONFIRM_INFO = 1110;
constexpr uint32_t TEXT_CONFIRM_FLAGGED = 77619;
constexpr uint32_t TEXT_CONFIRM_END = 77620;
constexpr uint32_t TEXT_JOIN = 2;
constexpr uint32_t TEXT_LIST_SEPARATOR = 9;
constexpr uint32_t TEXT_OK = 25;
constexpr uint32_t TEXT_NO = 26;

constexpr uint32_t ITEM_FLAG_CONFIRM = 0x40000000;  // accepting it is asked first
constexpr uint32_t ITEM_FLAG_COUNTED = 0x80000;     // named with its quantity in the chat lines
constexpr uint32_t NAME_COUNTED = 1027;
constexpr uint32_t NAME_PLAIN = 1;

constexpr uint32_t WARN_COLOR = 0xFFFC423B;
constexpr int32_t WARN_FONT = 8;
constexpr int32_t WARN_LAYER = 1;
constexpr uint32_t CONFIRM_STYLES = 0x254000;
// Initial capacity reserved for the revoke queue. It is not a limit, because the vector still
// grows past it.
constexpr uint32_t REVOKE_GROWTH = 64;

constexpr float BUTTON_WIDTH = 100.0f;
// Each cart slot counts 52 units here, so the cart rows and the minimum window width follow
// TRADE_CART_SLOTS.
constexpr float CART_WIDTH = TRADE_CART_SLOTS * 52.0f;
constexpr float CART_HEIGHT = 64.0f;
constexpr float LABEL_MIN_HEIGHT = 14.0f;

// The window's own queries (for its tests).
enum : uint32_t {
    TRADE_MSG_GET_STATE = 90,        // out: uint32_t
    TRADE_MSG_GET_TRANSACTION = 91,  // out: uint32_t
    TRADE_MSG_GET_QUEUE = 92,        // out: std::vector<uint32_t>
};

// ---------------------------------------------------------------------------
// Services.

void PlaySoundFile(uint32_t fileId) {
    wchar_t path[3];
    if (FileIdToPath(fileId, path))
        UiPlaySound(path, false);
}

// Filled by position, so the entries must stay in the field order of GmTradeServices.
// GmTradeSetTestHooks copies this table back whenever the hooks are reset.
const GmTradeServices s_realServices = {
    TradeCliCancel,       TradeCliAccept,          TradeCliOfferItem,      TradeCliCancelAccept,
    TradeCliRemoveItem,   TradeCliChangeOffer,     TradeCliSubmitOffer,    TradeCliGetOwnOffer,
    TradeCliGetPartnerOffer, TradeCliSetPartnerName, PlaySoundFile,
};
GmTradeServices s_services = s_realServices;

// The dialog reaches the trade client and the sound through this table rather than directly. A
// direct call added to DlgTrade would bypass the test hooks.
const GmTradeServices& Svc() {
    return s_services;
}

// Turns a missing name into an empty string, so the text parameters built from it receive a real
// pointer.
const wchar_t* PartnerName(uint32_t partner) {
    const wchar_t* name = CharCliPlayerGetName(partner);
    return name ? name : L"";
}

// Whether an item's names may be asked (the item client asserts its detail).
bool Nameable(uint32_t itemId) {
    return itemId && ItemCliValidate(itemId) && ItemCliIsDetailed(itemId);
}

void LogUnknown(uint32_t itemId, const char* what) {
    LogMsgA(LOG_DIAGNOSTIC, "Trade: item %u is not known in detail; %s", itemId, what);
}

// State of one trade window. m_tradeState says how far the own side has come, m_tradeTransaction
// which request awaits its answer, and m_revokeQueue what still has to leave the own offer. In the
// usual course the state goes from NONE (prompt) to OFFER (composing), OFFERED, ACCEPTED and
// COMPLETING. A successful change or unaccept leads back to OFFER, and CANCELLED is reached when a
// cancel request succeeds.
class DlgTrade : public UiCtlInstance {
public:
    // PARTNER_WITHDREW is not cleared once set, while PARTNER_SHOWN comes and goes. A first offer
    // gives 0x2, taking it back gives 0x1, and offering again gives 0x3, the one combination that
    // shows the warning about a modified offer.
    uint32_t partnerFlags = 0;
    // Last number received with TRADE_MSG_COUNT. It feeds the status text and is separate from the
    // item count that getPartnerOffer returns.
    uint32_t partnerCount = 0;
    uint32_t partnerId = 0;
    // Item ids to take out of the own offer, served from the front. An entry of 0 stands for
    // lowered gold: it forces a submitted offer to be taken back but needs no remove request of
    // its own.
    std::vector<uint32_t> m_revokeQueue;
    uint32_t m_tradeState = TRADE_STATE_NONE;
    // The single outstanding request, or TRADE_TRANSACTION_NONE. Start sets it and Finish clears
    // it; nothing else writes it.
    uint32_t m_tradeTransaction = TRADE_TRANSACTION_NONE;
    uint32_t pendingAdd = 0;  // the item of the awaited add request

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    // The create data points to a pointer to the GmTradeParam. With requestFlag set, just the
    // prompt and its two buttons are made and the state stays NONE until OpenView; otherwise the
    // full view is built at once.
    void OnCreate(void* data) override {
        const auto* const* create = static_cast<const GmTradeParam* const*>(data);
        ASSERT_TEXT(create && *create, "msg.createParam");
        const GmTradeParam& param = **create;
        partnerId = param.partnerId;
        m_revokeQueue.reserve(REVOKE_GROWTH);
        FrameSetTitle(frameId, TextEncode(GM_TRADE_TEXT_TITLE, {{TEXT_PARAM_STR1, PartnerName(partnerId)}}));
        // Registered before the prompt and view paths split, so partner events that arrive while
        // the prompt is up are still recorded in partnerFlags and partnerCount. BuildView then
        // shows them.
        for (uint32_t msg : {TRADE_MSG_CLOSED_BY_RESULT, TRADE_MSG_PARTNER_GOLD, TRADE_MSG_ENDED,
                             TRADE_MSG_PARTNER_SUBMITTED, TRADE_MSG_PARTNER_CHANGED, TRADE_MSG_BUSY, TRADE_MSG_COUNT,
                             TRADE_MSG_REFUSED, TRADE_MSG_DONE})
            FrameRegisterBroadcast(frameId, msg);
        if (param.requestFlag) {
            const uint32_t prompt = FrameCreate(frameId, 0, GM_TRADE_CHILD_TXT_PROMPT, UiCtlTextProc, nullptr,
                                                L"TxtPrompt");
            CtlTextSetCodedText(prompt, TextEncode(TEXT_PROMPT, {{TEXT_PARAM_STR1, PartnerName(partnerId)}}));
            MakeButton(GM_TRADE_CHILD_BTN_DECLINE, L"BtnDecline", TEXT_DECLINE);
            MakeButton(GM_TRADE_CHILD_BTN_VIEW, L"BtnView", TEXT_VIEW);
            return;
        }
        StorePartnerName();
        BuildView();
    }

    void StorePartnerName() {
        const wchar_t* chatName = CharCliPlayerGetChatName(partnerId);
        if (!chatName)
            LogMsgA(LOG_DIAGNOSTIC, "Trade: player %u has no chat name", partnerId);
        Svc().setPartnerName(chatName);
    }

    uint32_t MakeButton(uint32_t code, const wchar_t* name, uint32_t text) {
        const uint32_t button = FrameCreate(frameId, 0, code, UiCtlBtnProc, nullptr, name);
        CtlBtnSetCodedText(button, TextEncodeId(text));
        return button;
    }

    // Creates the controls of the full view and enters TRADE_STATE_OFFER. Both OnCreate and
    // OpenView come through here, and the partner may already have offered by then, so it ends by
    // bringing the partner's side up to date instead of assuming an empty offer.
    void BuildView() {
        // Set before the controls are filled, because RefreshPartner returns without doing
        // anything while the state is NONE.
        m_tradeState = TRADE_STATE_OFFER;
        MakeButton(GM_TRADE_CHILD_BTN_MODIFY, L"BtnModify", TEXT_SUBMIT);
        MakeButton(GM_TRADE_CHILD_BTN_CANCEL, L"BtnCancel", TEXT_CANCEL);
        MakeButton(GM_TRADE_CHILD_BTN_ACCEPT, L"BtnAccept", TEXT_ACCEPT);
        const uint32_t partnerOffer =
            FrameCreate(frameId, 0, GM_TRADE_CHILD_TXT_PARTNER_OFFER, UiCtlTextProc, nullptr, L"TxtPartnerOffer");
        CtlTextSetCodedText(partnerOffer,
                            TextEncode(TEXT_PARTNER_OFFER, {{TEXT_PARAM_STR1, PartnerName(partnerId)}}));
        FrameCreate(frameId, 0, GM_TRADE_CHILD_TXT_PARTNER_STATUS, UiCtlTipTextProc, nullptr,
                    L"TxtPartnerModifying");
        const uint32_t warn =
            FrameCreate(frameId, 0, GM_TRADE_CHILD_TXT_WARN_MODIFIED, UiCtlTextShyProc, nullptr, L"TxtWarnModified");
        CtlTextSetCodedText(warn, TextEncodeId(TEXT_WARN_MODIFIED));
        const uint32_t warnColor = WARN_COLOR;
        CtlTextSetColor(warn, &warnColor);
        FrameSetTextStyle(warn, WARN_FONT);
        FrameSetLayer(warn, WARN_LAYER);
        const uint32_t playerOffer =
            FrameCreate(frameId, 0, GM_TRADE_CHILD_TXT_PLAYER_OFFER, UiCtlTextProc, nullptr, L"TxtPlayerOffer");
        CtlTextSetCodedText(playerOffer, TextEncodeId(TEXT_PLAYER_OFFER));
        const uint32_t partnerCart = FrameCreate(frameId, GM_TRADE_CART_STYLE_READ_ONLY, GM_TRADE_CHILD_CART_PARTNER,
                                                 GmTradeCartProc, nullptr, L"CartPartner");
        // The warning text is told which frame to watch by id, so the partner's cart has to be
        // created before this message is sent.
        FrameSendMessage(warn, UI_CTL_TEXTSHY_MSG_SET_WATCHED, reinterpret_cast<void*>((uintptr_t)partnerCart),
                         nullptr);
        FrameCreate(frameId, 0, GM_TRADE_CHILD_CART_PLAYER, GmTradeCartProc, nullptr, L"CartPlayer");
        FrameCreate(frameId, GM_GOLD_STYLE_SINGLE | GM_GOLD_STYLE_NO_DRAG, GM_TRADE_CHILD_GOLD_PARTNER, GmGoldProc,
                    nullptr, L"GoldPartner");
        FrameCreate(frameId, GM_GOLD_EDIT_STYLE_CARRIED, GM_TRADE_CHILD_GOLD_PLAYER, GmGoldEditProc, nullptr,
                    L"GoldEditPlayer");
        ApplyAcceptRule();
        RefreshPartner();
        if (!(partnerFlags & PARTNER_SHOWN))
            WriteStatus();
    }

    // Replaces the prompt with the trade view. The state check makes a second call harmless, since
    // BuildView leaves NONE and the controls would otherwise be created twice.
    void OpenView() {
        if (m_tradeState != TRADE_STATE_NONE)
            return;
        // The prompt's controls go first so that they do not remain under the new view. The parent
        // is told last, once the view is complete.
        for (uint32_t code : {GM_TRADE_CHILD_TXT_PROMPT, GM_TRADE_CHILD_BTN_DECLINE, GM_TRADE_CHILD_BTN_VIEW})
            if (const uint32_t child = Child(code))
                FrameDestroy(child);
        BuildView();
        StorePartnerName();
        FrameNotifyParent(frameId, GM_TRADE_NOTIFY_VIEWED, nullptr, nullptr);
    }

    // True when no request is running and none is waiting to be made. Both parts matter: between
    // two steps of the queue the transaction is briefly NONE although more work follows.
    bool Idle() const { return m_tradeTransaction == TRADE_TRANSACTION_NONE && m_revokeQueue.empty(); }

    // "BtnAccept" is enabled in TRADE_STATE_OFFERED while the partner's offer
    // is shown, and never while a request or a revoke is outstanding.
    void ApplyAcceptRule() {
        const bool enable = m_tradeState == TRADE_STATE_OFFERED && (partnerFlags & PARTNER_SHOWN) && Idle();
        FrameEnable(Child(GM_TRADE_CHILD_BTN_ACCEPT), enable ? 1 : 0);
    }

    // Writes the line that takes the place of the partner's offer while none is shown. The wording
    // depends on whether an earlier offer was taken back.
    void WriteStatus() {
        const uint32_t text = (partnerFlags & PARTNER_WITHDREW) ? TEXT_STATUS_WITHDREW : TEXT_STATUS;
        CtlTextSetCodedText(Child(GM_TRADE_CHILD_TXT_PARTNER_STATUS),
                            TextEncode(text, {{TEXT_PARAM_STR1, PartnerName(partnerId)},
                                              {TEXT_PARAM_NUM1, partnerCount}}));
    }

    // Redraws the partner's side from the trade client's current offer. The status line and the
    // offer controls exclude each other: OnLayout gives the status and the partner's cart the same
    // rectangle, so showing both would make them overlap.
    void RefreshPartner() {
        if (m_tradeState == TRADE_STATE_NONE)
            return;
        const bool shown = (partnerFlags & PARTNER_SHOWN) != 0;
        FrameShow(Child(GM_TRADE_CHILD_TXT_PARTNER_STATUS), shown ? 0 : 1);
        FrameShow(Child(GM_TRADE_CHILD_TXT_PARTNER_OFFER), shown ? 1 : 0);
        FrameShow(Child(GM_TRADE_CHILD_GOLD_PARTNER), shown ? 1 : 0);
        FrameShow(Child(GM_TRADE_CHILD_CART_PARTNER), shown ? 1 : 0);
        FrameShow(Child(GM_TRADE_CHILD_TXT_WARN_MODIFIED), shown && (partnerFlags & PARTNER_WITHDREW) ? 1 : 0);
        uint32_t gold = 0, count = 0;
        const TradeItem* items = nullptr;
        Svc().getPartnerOffer(&gold, &count, &items);
        FrameSendMessage(Child(GM_TRADE_CHILD_GOLD_PARTNER), GM_GOLD_MSG_SET_AMOUNT,
                         reinterpret_cast<void*>((uintptr_t)gold), nullptr);
        const uint32_t cart = Child(GM_TRADE_CHILD_CART_PARTNER);
        // The cart is emptied before it is refilled, because the items are added one by one and a
        // second refresh would otherwise append to the earlier list.
        FrameSendMessage(cart, GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
        // A count without a list must not reach the loop below, which reads items[i]. The cart
        // stays cleared in that case.
        if (count && !items) {
            LogMsgA(LOG_WARNING, "Trade: the partner's offer counts %u items but lists none; none shown", count);
            return;
        }
        // An unknown item is logged but still added, so the cart shows as many entries as the
        // partner offered.
        for (uint32_t i = 0; i < count; ++i) {
            if (!ItemCliValidate(items[i].itemId))
                LogMsgA(LOG_DIAGNOSTIC, "Trade: the partner's item %u is not known; shown as an empty slot",
                        items[i].itemId);
            GmTradeCartItem entry = {items[i].itemId, items[i].quantity};
            FrameSendMessage(cart, GM_TRADE_CART_MSG_ADD, &entry, nullptr);
        }
    }

    // Labels the button that Modify serves: submit while composing, modify once the offer is out
    // or accepted, and TEXT_NONE in the other states, where Modify does nothing.
    void SetModifyText() {
        uint32_t text = TEXT_NONE;
        if (m_tradeState == TRADE_STATE_OFFER)
            text = TEXT_SUBMIT;
        else if (m_tradeState == TRADE_STATE_OFFERED || m_tradeState == TRADE_STATE_ACCEPTED)
            text = TEXT_MODIFY;
        CtlBtnSetCodedText(Child(GM_TRADE_CHILD_BTN_MODIFY), TextEncodeId(text));
    }

    // Starts one request; a call the trade client refuses (the connection or
    // the trade is gone, or the two sides drifted apart) finishes it as
    // failed at once.
    void Start(uint32_t transaction, bool (*call)(const GmTradeServices&, uint32_t, uint32_t), uint32_t a = 0,
               uint32_t b = 0) {
        // Callers must check for a running request first. The answers DONE and REFUSED do not say
        // which request they belong to, so two at once could not be told apart.
        ASSERT_TEXT(m_tradeTransaction == TRADE_TRANSACTION_NONE, "m_tradeTransaction == TRADE_TRANSACT_NONE");
        // Recorded before the call is made, because Finish reads it to know what ended, and a
        // refusal runs Finish from within this method.
        m_tradeTransaction = transaction;
        // In the NONE state the view's controls do not exist yet, so the prompt's two buttons are
        // locked instead. Finish makes the same distinction when it unlocks.
        if (m_tradeState == TRADE_STATE_NONE) {
            FrameEnable(Child(GM_TRADE_CHILD_BTN_VIEW), 0);
            FrameEnable(Child(GM_TRADE_CHILD_BTN_DECLINE), 0);
        } else {
            FrameSendMessage(Child(GM_TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_SET_READ_ONLY,
                             reinterpret_cast<void*>(1), nullptr);
            for (uint32_t code : {GM_TRADE_CHILD_GOLD_PLAYER, GM_TRADE_CHILD_BTN_ACCEPT, GM_TRADE_CHILD_BTN_CANCEL,
                                  GM_TRADE_CHILD_BTN_MODIFY})
                FrameEnable(Child(code), 0);
        }
        if (call(Svc(), a, b))
            return;
        LogMsgA(LOG_WARNING, "Trade: the trade client refused request %u; it ends as failed", transaction);
        // Both requests exist to make a queued removal possible, and a failure leaves the state
        // that led to them unchanged. With the queue kept, Finish would call WorkQueue, which
        // would start the same request, be refused again and recurse without end. A refused remove
        // request needs no such care, since Finish drops its entry.
        const bool queueWork = transaction == TRADE_TRANSACTION_CHANGE_OFFER ||
                               transaction == TRADE_TRANSACTION_CANCEL_ACCEPT;
        if (queueWork && !m_revokeQueue.empty()) {
            // Working on the queue would ask the same again.
            LogMsgA(LOG_WARNING, "Trade: %u entries to take out of the offer dropped", (uint32_t)m_revokeQueue.size());
            m_revokeQueue.clear();
        }
        Finish(false);
    }

    void StartCancel() {
        Start(TRADE_TRANSACTION_CANCEL, [](const GmTradeServices& s, uint32_t, uint32_t) { return s.cancel(); });
    }
    void StartAccept() {
        Start(TRADE_TRANSACTION_ACCEPT, [](const GmTradeServices& s, uint32_t, uint32_t) { return s.accept(); });
    }
    // Takes a submitted offer back so that it can be edited. Success returns the state to OFFER.
    void StartModify() {
        Start(TRADE_TRANSACTION_CHANGE_OFFER,
              [](const GmTradeServices& s, uint32_t, uint32_t) { return s.changeOffer(); });
    }
    // Withdraws the own acceptance. Success leads straight to OFFER, not to OFFERED, so no
    // separate change request follows.
    void StartUnaccept() {
        Start(TRADE_TRANSACTION_CANCEL_ACCEPT,
              [](const GmTradeServices& s, uint32_t, uint32_t) { return s.cancelAccept(); });
    }

    // Applies the result of the outstanding request, continues with the queue and unlocks the
    // controls when nothing is left to do. An answer that arrives with no request outstanding is
    // ignored. On failure the state stays as it was, so the controls come back as they were before
    // the request.
    void Finish(bool succeeded) {
        if (m_tradeTransaction == TRADE_TRANSACTION_NONE)
            return;
        // Kept because a successful cancel overwrites the state, and End needs to know whether the
        // view was open or just the prompt.
        const uint32_t before = m_tradeState;
        switch (m_tradeTransaction) {
        case TRADE_TRANSACTION_CANCEL:
            if (succeeded)
                m_tradeState = TRADE_STATE_CANCELLED;
            break;
        case TRADE_TRANSACTION_ACCEPT:
            if (succeeded)
                m_tradeState = TRADE_STATE_ACCEPTED;
            break;
        case TRADE_TRANSACTION_OFFER_ITEM:
            // A refused add leaves by its own id: the cart may have changed
            // meanwhile, so its last slot need not hold it.
            FrameSendMessage(Child(GM_TRADE_CHILD_CART_PLAYER),
                             succeeded ? GM_TRADE_CART_MSG_CONFIRM : GM_TRADE_CART_MSG_UNDO_ADD,
                             succeeded ? nullptr : reinterpret_cast<void*>((uintptr_t)pendingAdd), nullptr);
            pendingAdd = 0;
            break;
        case TRADE_TRANSACTION_REMOVE_ITEM:
            // The entry stays at the front while its request runs, and later removals are appended
            // behind it, so the front is the one being answered. It is erased on failure too,
            // which keeps a refused item from being requested again and again.
            ASSERT_TEXT(!m_revokeQueue.empty(), "m_revokeQueue.Count()");
            m_revokeQueue.erase(m_revokeQueue.begin());
            break;
        case TRADE_TRANSACTION_SUBMIT_OFFER:
            if (succeeded)
                m_tradeState = TRADE_STATE_OFFERED;
            break;
        case TRADE_TRANSACTION_CANCEL_ACCEPT:
        case TRADE_TRANSACTION_CHANGE_OFFER:
            if (succeeded)
                m_tradeState = TRADE_STATE_OFFER;
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'm_tradeTransaction'");
            break;
        }
        // Cleared before WorkQueue runs, which returns at once while a request is set, and before
        // Start, which asserts that none is.
        m_tradeTransaction = TRADE_TRANSACTION_NONE;
        // End destroys the window, so this path must return without touching the controls or the
        // queue.
        if (m_tradeState == TRADE_STATE_CANCELLED) {
            End(before != TRADE_STATE_NONE, GM_TRADE_TEXT_ABORTED, GM_TRADE_SOUND_ABORTED);
            return;
        }
        WorkQueue();
        // WorkQueue may have started the next request. The controls then stay locked as Start left
        // them, and the Finish of that request gets here again.
        if (!Idle())
            return;
        if (m_tradeState == TRADE_STATE_NONE) {
            FrameEnable(Child(GM_TRADE_CHILD_BTN_VIEW), 1);
            FrameEnable(Child(GM_TRADE_CHILD_BTN_DECLINE), 1);
            return;
        }
        // The own cart and gold can be edited while the offer is being composed. Once it is
        // submitted they stay locked, and cancel and modify are the ways on.
        const bool composing = m_tradeState == TRADE_STATE_OFFER;
        FrameSendMessage(Child(GM_TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_SET_READ_ONLY,
                         reinterpret_cast<void*>((uintptr_t)(composing ? 0 : 1)), nullptr);
        FrameEnable(Child(GM_TRADE_CHILD_GOLD_PLAYER), composing ? 1 : 0);
        FrameEnable(Child(GM_TRADE_CHILD_BTN_CANCEL), 1);
        FrameEnable(Child(GM_TRADE_CHILD_BTN_MODIFY), 1);
        SetModifyText();
        ApplyAcceptRule();
    }

    // Takes the next entry out of the own offer: a submitted offer is first
    // taken back (an accepted one first unaccepted), each step after the
    // previous result.
    void WorkQueue() {
        // Called after each finished request and after each new entry, so it has to be harmless
        // when there is nothing to do or when a request is still running.
        if (m_revokeQueue.empty() || m_tradeTransaction != TRADE_TRANSACTION_NONE)
            return;
        switch (m_tradeState) {
        // Example: item 5 is removed while the state is OFFERED, so the queue is [5]. changeOffer
        // is requested, its success sets OFFER, and Finish calls this again, which now requests
        // removeItem(5). That result erases the entry, the queue is empty and Finish unlocks the
        // controls.
        case TRADE_STATE_OFFER:
            // A lowered gold needs no request before the offer goes out again.
            while (!m_revokeQueue.empty() && !m_revokeQueue.front())
                m_revokeQueue.erase(m_revokeQueue.begin());
            if (!m_revokeQueue.empty())
                Start(TRADE_TRANSACTION_REMOVE_ITEM,
                      [](const GmTradeServices& s, uint32_t item, uint32_t) { return s.removeItem(item); },
                      m_revokeQueue.front());
            break;
        case TRADE_STATE_OFFERED:
            StartModify();
            break;
        case TRADE_STATE_ACCEPTED:
            StartUnaccept();
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'm_tradeState'");
            break;
        }
    }

    // The trade ended: the local line, the parent told when the view was
    // open, the window gone, the sound.
    void End(bool viewed, uint32_t text, uint32_t sound) {
        if (viewed) {
            Svc().setPartnerName(nullptr);
            FrameNotifyParent(frameId, GM_TRADE_NOTIFY_ENDED, nullptr, nullptr);
        }
        if (text)
            CommCliShowMessage(GM_TRADE_CHAT_CHANNEL, TextEncodeId(text));
        const GmTradeServices& services = Svc();
        // Nothing after this line may read a member of the window. The service table is global and
        // the sound id is a parameter, so both outlast the frame.
        FrameDestroy(frameId);
        services.playSound(sound);
    }

    // Writes what was received and what was given into the chat, then ends the window without the
    // aborted line. The offers are read before End, and a side that gave nothing gets no line
    // because GmTradeFormatOffer returns null for it.
    void Completed() {
        const wchar_t* name = PartnerName(partnerId);
        uint32_t gold = 0, count = 0;
        const TradeItem* items = nullptr;
        Svc().getPartnerOffer(&gold, &count, &items);
        // The list lives in a buffer that GmTradeFormatOffer reuses, so this message has to be
        // sent before the own offer is formatted below.
        if (const wchar_t* list = GmTradeFormatOffer(gold, count, items))
            CommCliShowMessage(GM_TRADE_CHAT_CHANNEL,
                               TextEncode(GM_TRADE_TEXT_RECEIVED, {{TEXT_PARAM_STR1, name}, {11u, list}}));
        Svc().getOwnOffer(&gold, &count, &items);
        if (const wchar_t* list = GmTradeFormatOffer(gold, count, items))
            CommCliShowMessage(GM_TRADE_CHAT_CHANNEL,
                               TextEncode(GM_TRADE_TEXT_GIVEN, {{TEXT_PARAM_STR1, name}, {11u, list}}));
        End(true, 0, GM_TRADE_SOUND_DONE);
    }

    // Accepts at once unless the partner's offer holds items that call for a question first; then
    // a confirmation box is opened and its OK button, handled in OnNotify, sends the request.
    void Accept() {
        if (m_tradeTransaction != TRADE_TRANSACTION_NONE)
            return;
        uint32_t gold = 0, count = 0;
        const TradeItem* items = nullptr;
        Svc().getPartnerOffer(&gold, &count, &items);
        // Each item lands in one list at most, and the confirm flag wins over the info text. With
        // a plain item, one with info text and one flagged, the box names the second under
        // TEXT_CONFIRM_INFO and the third under TEXT_CONFIRM_FLAGGED, and the first is not
        // mentioned.
        TextWordArray flagged, info;
        for (uint32_t i = 0; items && i < count; ++i) {
            const uint32_t itemId = items[i].itemId;
            if (!Nameable(itemId)) {
                LogUnknown(itemId, "not listed in the confirmation");
                continue;
            }
            const bool isFlagged = (ItemCliGetData(itemId)->flags & ITEM_FLAG_CONFIRM) != 0;
            if (!isFlagged && !ItemCliHasInfoText(itemId))
                continue;
            TextWordArray& list = isFlagged ? flagged : info;
            if (list.Count())
                TextBufferAppendId(&list, TEXT_JOIN);
            TextBufferAppendCoded(&list, ItemCliGetName(itemId, NAME_PLAIN, items[i].quantity));
        }
        if (!flagged.Count() && !info.Count()) {
            StartAccept();
            return;
        }
        TextWordArray text;
        if (info.Count()) {
            TextBufferAppend(&text, TEXT_CONFIRM_INFO, {{TEXT_PARAM_CODED1, info.Ptr()}});
            TextBufferAppendId(&text, TEXT_JOIN);
            TextBufferAppendId(&text, TEXT_JOIN);
        }
        if (flagged.Count()) {
            TextBufferAppend(&text, TEXT_CONFIRM_FLAGGED, {{TEXT_PARAM_CODED1, flagged.Ptr()}});
            TextBufferAppendId(&text, TEXT_JOIN);
            TextBufferAppendId(&text, TEXT_JOIN);
        }
        TextBufferAppendId(&text, TEXT_CONFIRM_END);
        // Opening the box starts no request, so the accept button can be clicked again while it is
        // open. The old box is replaced, which keeps its child code unique and its text current.
        if (const uint32_t old = Child(GM_TRADE_CHILD_CONFIRM))
            FrameDestroy(old);
        const uint32_t box = FrameCreate(frameId, CONFIRM_STYLES, GM_TRADE_CHILD_CONFIRM, UiCtlDlgMsgProc,
                                         const_cast<wchar_t*>(text.Ptr()), nullptr);
        FrameSubclass(box, UiCtlDlgProc, 0);
        // Button 6 carries the OK text, and its notification is the one OnNotify acts on for this
        // box. Changing the button here means changing that case as well.
        FrameSendMessage(box, DLG_MSG_SET_BTN_6_TEXT, const_cast<CodedString*>(TextEncodeId(TEXT_OK)), nullptr);
        FrameSendMessage(box, DLG_MSG_SET_BTN_4_TEXT, const_cast<CodedString*>(TextEncodeId(TEXT_NO)), nullptr);
    }

    // One button with three meanings, chosen by the state: submit the offer, take it back, or
    // withdraw the acceptance.
    void Modify() {
        if (m_tradeTransaction != TRADE_TRANSACTION_NONE)
            return;
        switch (m_tradeState) {
        case TRADE_STATE_OFFER: {
            // Gold is read from the edit control at the moment of submitting. Items, by contrast,
            // were already sent one by one by OwnCartAdded.
            uint32_t gold = 0;
            FrameSendMessage(Child(GM_TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &gold);
            Start(TRADE_TRANSACTION_SUBMIT_OFFER,
                  [](const GmTradeServices& s, uint32_t g, uint32_t) { return s.submitOffer(g); }, gold);
            break;
        }
        case TRADE_STATE_OFFERED:
            StartModify();
            break;
        case TRADE_STATE_ACCEPTED:
            StartUnaccept();
            break;
        default:
            // The button has no text and nothing to do in the other states.
            break;
        }
    }

    // The cart already shows the item when this is called, so the method either requests it or
    // undoes it. An item added while another request runs is taken out again, since adds are not
    // queued.
    void OwnCartAdded(const GmTradeCartItem& item) {
        const uint32_t cart = Child(GM_TRADE_CHILD_CART_PLAYER);
        if (m_tradeTransaction != TRADE_TRANSACTION_NONE) {
            FrameSendMessage(cart, GM_TRADE_CART_MSG_UNDO_ADD, reinterpret_cast<void*>((uintptr_t)item.itemId),
                             nullptr);
            return;
        }
        // Remembered so that Finish can name the item if the add is refused. It must be set before
        // Start, which can finish the request as failed before it returns.
        pendingAdd = item.itemId;
        Start(TRADE_TRANSACTION_OFFER_ITEM,
              [](const GmTradeServices& s, uint32_t id, uint32_t q) { return s.offerItem(id, q); }, item.itemId,
              item.quantity);
    }

    // Unlike adds, removals are queued. One made during another request waits there until Finish
    // calls WorkQueue. Once the trade is completing, the offer is no longer changed.
    void OwnCartRemoved(const GmTradeCartItem& item) {
        if (m_tradeState == TRADE_STATE_COMPLETING)
            return;
        m_revokeQueue.push_back(item.itemId);
        WorkQueue();
    }

    // Takes a submitted offer back when the gold in the edit control drops below what was offered.
    // While composing nothing is needed, because Modify reads the value on submit, and a non-empty
    // queue already brings the offer back.
    void GoldChanged(uint32_t value) {
        if (m_tradeState == TRADE_STATE_OFFER || m_tradeState == TRADE_STATE_COMPLETING || !m_revokeQueue.empty())
            return;
        uint32_t gold = 0, count = 0;
        const TradeItem* items = nullptr;
        Svc().getOwnOffer(&gold, &count, &items);
        if (value >= gold)
            return;
        // Example: 100 gold was offered and the control now reports 80. The queue becomes [0], an
        // offered state requests changeOffer, and on success WorkQueue discards the 0 and the
        // offer is open for editing again. A report of 100 or more changes nothing.
        m_revokeQueue.push_back(0);
        WorkQueue();
        if (Idle())
            ApplyAcceptRule();
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        switch (notify.childCode) {
        case GM_TRADE_CHILD_BTN_MODIFY:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                Modify();
            break;
        case GM_TRADE_CHILD_BTN_CANCEL:
        case GM_TRADE_CHILD_BTN_DECLINE:
            // Cancel and decline go through the normal close, so they share OnQueryClose with
            // other ways of closing the window and the server hears of each.
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameClose(frameId);
            break;
        case GM_TRADE_CHILD_BTN_ACCEPT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                Accept();
            break;
        case GM_TRADE_CHILD_BTN_VIEW:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                OpenView();
            break;
        case GM_TRADE_CHILD_CART_PLAYER:
            if (!notify.param)
                break;
            if (notify.notifyId == GM_TRADE_CART_NOTIFY_ADDED)
                OwnCartAdded(*static_cast<const GmTradeCartItem*>(notify.param));
            else if (notify.notifyId == GM_TRADE_CART_NOTIFY_REMOVED)
                OwnCartRemoved(*static_cast<const GmTradeCartItem*>(notify.param));
            break;
        case GM_TRADE_CHILD_GOLD_PLAYER:
            // The value itself is packed into the pointer-sized parameter; it is not an address
            // and must not be dereferenced.
            if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_VALUE)
                GoldChanged((uint32_t)reinterpret_cast<uintptr_t>(notify.param));
            break;
        case GM_TRADE_CHILD_CONFIRM:
            // The box can outlive the moment it was opened, so a request may be running by now.
            // Without this test Start would hit its assertion.
            if (notify.notifyId == DLG_MSG_NOTIFY_BTN_6 && m_tradeTransaction == TRADE_TRANSACTION_NONE)
                StartAccept();
            break;
        default:
            break;
        }
    }

    void OnQueryClose(void* out) override {
        // The trade is cancelled through the server first; its result closes
        // the window.
        if (out)
            *static_cast<int*>(out) = 1;
        // A close during another request is not remembered: nothing is cancelled and the user has
        // to close again after the answer. If the cancel itself is refused, Finish leaves the
        // state alone and unlocks the controls.
        if (m_tradeTransaction == TRADE_TRANSACTION_NONE && m_tradeState != TRADE_STATE_CANCELLED)
            StartCancel();
    }

    // Broadcasts of the trade client; false when the window is gone.
    void OnTrade(uint32_t msgId, const void* param) {
        // DlgTradeProc returns right after this call, which matters because the first and third
        // cases destroy the window through End. Partner events in the NONE state are stored
        // without touching controls that do not exist yet.
        switch (msgId) {
        case TRADE_MSG_CLOSED_BY_RESULT:
            End(m_tradeState != TRADE_STATE_NONE, GM_TRADE_TEXT_ABORTED, GM_TRADE_SOUND_ABORTED);
            return;
        case TRADE_MSG_PARTNER_GOLD:
            // This event marks the partner's offer as complete, not just its gold: it reveals the
            // whole offer and makes accepting possible.
            partnerFlags |= PARTNER_SHOWN;
            if (m_tradeState != TRADE_STATE_NONE) {
                ApplyAcceptRule();
                RefreshPartner();
            }
            return;
        case TRADE_MSG_ENDED:
            Completed();
            return;
        case TRADE_MSG_PARTNER_SUBMITTED:
            CommCliShowMessage(GM_TRADE_CHAT_CHANNEL,
                               TextEncode(GM_TRADE_TEXT_PARTNER_EVENT, {{TEXT_PARAM_STR1, PartnerName(partnerId)}}));
            return;
        case TRADE_MSG_PARTNER_CHANGED:
            // An acceptance applied to the offer that was just taken back, so an accepted state
            // falls back to OFFERED and the accept button waits for the next offer. The modify
            // button keeps its label, which is the same in both states.
            partnerFlags = (partnerFlags & ~PARTNER_SHOWN) | PARTNER_WITHDREW;
            if (m_tradeState != TRADE_STATE_NONE) {
                if (m_tradeState == TRADE_STATE_ACCEPTED)
                    m_tradeState = TRADE_STATE_OFFERED;
                RefreshPartner();
                WriteStatus();
                ApplyAcceptRule();
            }
            return;
        case TRADE_MSG_BUSY:
            // From here on the own cart and gold no longer feed the offer: OwnCartRemoved and
            // GoldChanged both return in this state, and the accept rule fails because the state
            // is not OFFERED.
            m_tradeState = TRADE_STATE_COMPLETING;
            FrameSendMessage(Child(GM_TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_SET_LOCKED,
                             reinterpret_cast<void*>(1), nullptr);
            FrameSendMessage(Child(GM_TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_FOLLOW, nullptr, nullptr);
            ApplyAcceptRule();
            return;
        case TRADE_MSG_COUNT: {
            uint32_t count = 0;
            if (param)
                count = *static_cast<const uint32_t*>(param);
            partnerCount = count;
            // The count appears in the status line alone, which is hidden while the offer is
            // shown. The number is stored regardless, and a later WriteStatus picks it up.
            if (!(partnerFlags & PARTNER_SHOWN) && m_tradeState != TRADE_STATE_NONE)
                WriteStatus();
            return;
        }
        case TRADE_MSG_REFUSED:
            Finish(false);
            return;
        case TRADE_MSG_DONE:
            Finish(true);
            return;
        default:
            return;
        }
    }

    // Layout: the prompt's text over its two buttons; the view from the top
    // down as its rows.
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        const float h = FrameGetTextHeight(frameId);
        const float g = h / 2.0f;
        const float w = layout.clientWidth;
        // Heights are measured from the bottom edge, so top starts high and each row subtracts
        // from it, while the buttons sit at y = g. Row heights and gaps must match OnMeasure, or
        // the last cart and the buttons collide.
        float top = layout.clientHeight - g;
        if (m_tradeState == TRADE_STATE_NONE) {
            const FrameSize text = FrameMeasure(Child(GM_TRADE_CHILD_TXT_PROMPT), FrameSize{w - 2 * g, 0.0f});
            Place(GM_TRADE_CHILD_TXT_PROMPT, g, top - text.height, w - g, top);
            const float bh = ButtonHeight(GM_TRADE_CHILD_BTN_VIEW);
            Place(GM_TRADE_CHILD_BTN_DECLINE, g, g, g + BUTTON_WIDTH, g + bh);
            Place(GM_TRADE_CHILD_BTN_VIEW, 2 * g + BUTTON_WIDTH, g, 2 * g + 2 * BUTTON_WIDTH, g + bh);
            return;
        }
        const FrameSize gold = FrameMeasure(Child(GM_TRADE_CHILD_GOLD_PARTNER), FrameSize{0.0f, 0.0f});
        const float row1 = std::max(LABEL_MIN_HEIGHT, std::max(h, gold.height));
        // The gold control takes its measured width at the right edge and the label gets what is
        // left of the row.
        Place(GM_TRADE_CHILD_TXT_PARTNER_OFFER, g, top - row1, w - g - gold.width, top);
        Place(GM_TRADE_CHILD_GOLD_PARTNER, w - g - gold.width, top - row1, w - g, top);
        top -= row1 + g;
        Place(GM_TRADE_CHILD_TXT_PARTNER_STATUS, g, top - CART_HEIGHT, g + CART_WIDTH, top);
        Place(GM_TRADE_CHILD_CART_PARTNER, g, top - CART_HEIGHT, g + CART_WIDTH, top);
        top -= CART_HEIGHT + g;
        Place(GM_TRADE_CHILD_TXT_WARN_MODIFIED, g, top - h, w - g, top);
        top -= h + g;
        const FrameSize edit = FrameMeasure(Child(GM_TRADE_CHILD_GOLD_PLAYER), FrameSize{0.0f, 0.0f});
        const float row2 = std::max(LABEL_MIN_HEIGHT, std::max(h, edit.height));
        Place(GM_TRADE_CHILD_TXT_PLAYER_OFFER, g, top - row2, w - g - edit.width, top);
        Place(GM_TRADE_CHILD_GOLD_PLAYER, w - g - edit.width, top - row2, w - g, top);
        top -= row2 + g;
        Place(GM_TRADE_CHILD_CART_PLAYER, g, top - CART_HEIGHT, g + CART_WIDTH, top);
        const float bh = ButtonHeight(GM_TRADE_CHILD_BTN_MODIFY);
        Place(GM_TRADE_CHILD_BTN_MODIFY, g, g, g + BUTTON_WIDTH, g + bh);
        Place(GM_TRADE_CHILD_BTN_CANCEL, 2 * g + BUTTON_WIDTH, g, 2 * g + 2 * BUTTON_WIDTH, g + bh);
        Place(GM_TRADE_CHILD_BTN_ACCEPT, w - g - BUTTON_WIDTH, g, w - g, g + bh);
    }

    // Example with a text height of 16, so g is 8, with gold controls no taller than the text and
    // buttons 24 high: 8+16+8+64+8+16+8+16+8+64+8+24+8 gives a height of 256.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        const float h = FrameGetTextHeight(frameId);
        const float g = h / 2.0f;
        // The window is wide enough for the cart or for three buttons with two gaps, whichever is
        // larger, plus a margin on both sides. With g = 8 the buttons need 3 * 100 + 16 = 316, so
        // the width is at least 332.
        const float width = std::max(CART_WIDTH, 3 * BUTTON_WIDTH + 2 * g) + 2 * g;
        if (m_tradeState == TRADE_STATE_NONE) {
            const FrameSize text = FrameMeasure(Child(GM_TRADE_CHILD_TXT_PROMPT), FrameSize{width - 2 * g, 0.0f});
            *measure->size = FrameSize{width, g + text.height + g + ButtonHeight(GM_TRADE_CHILD_BTN_VIEW) + g};
            return;
        }
        const FrameSize gold = FrameMeasure(Child(GM_TRADE_CHILD_GOLD_PARTNER), FrameSize{0.0f, 0.0f});
        const FrameSize edit = FrameMeasure(Child(GM_TRADE_CHILD_GOLD_PLAYER), FrameSize{0.0f, 0.0f});
        const float row1 = std::max(LABEL_MIN_HEIGHT, std::max(h, gold.height));
        const float row2 = std::max(LABEL_MIN_HEIGHT, std::max(h, edit.height));
        const float height = g + row1 + g + CART_HEIGHT + g + h + g + row2 + g + CART_HEIGHT + g +
                             ButtonHeight(GM_TRADE_CHILD_BTN_MODIFY) + g;
        *measure->size = FrameSize{width, height};
    }

    // A button is at least one and a half text lines high, for example 24 for a text height of 16,
    // even if it measures smaller.
    float ButtonHeight(uint32_t code) const {
        const FrameSize size = FrameMeasure(Child(code), FrameSize{BUTTON_WIDTH, 0.0f});
        return std::max(size.height, FrameGetTextHeight(frameId) * 1.5f);
    }

    // Takes two corners and passes on origin and size. A negative extent, as in a window narrower
    // than its contents, becomes 0, and a child that does not exist is skipped.
    void Place(uint32_t code, float x0, float y0, float x1, float y1) {
        if (const uint32_t child = Child(code))
            FrameSetRect(child, FramePoint{x0, y0}, FrameSize{std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)});
    }
};

// Null while the frame holds no instance yet. The instance messages are then passed on instead of
// being handled here.
DlgTrade* TradeOf(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<DlgTrade*>(UiCtlInstanceFromMsg(hdr)) : nullptr;
}

}  // namespace

// Null restores the real services. Otherwise the given slots replace the real ones and empty slots
// keep the real function, so a test sets just what it wants to observe.
void GmTradeSetTestHooks(const GmTradeServices* hooks) {
    // Starts from the real table each time, so hooks from an earlier call do not linger in slots
    // that the new set leaves empty.
    s_services = s_realServices;
    if (!hooks)
        return;
    const GmTradeServices& h = *hooks;
#define GM_TRADE_HOOK(slot) \
    if (h.slot)             \
        s_services.slot = h.slot;
    GM_TRADE_HOOK(cancel)
    GM_TRADE_HOOK(accept)
    GM_TRADE_HOOK(offerItem)
    GM_TRADE_HOOK(cancelAccept)
    GM_TRADE_HOOK(removeItem)
    GM_TRADE_HOOK(changeOffer)
    GM_TRADE_HOOK(submitOffer)
    GM_TRADE_HOOK(getOwnOffer)
    GM_TRADE_HOOK(getPartnerOffer)
    GM_TRADE_HOOK(setPartnerName)
    GM_TRADE_HOOK(playSound)
#undef GM_TRADE_HOOK
}

// Returns the live table, not a copy, so hooks set later are visible through a reference obtained
// earlier.
const GmTradeServices& IGmTradeServices() {
    return s_services;
}

uint32_t GmTradeGetState(uint32_t dialog) {
    // The preset is the answer when the message goes unanswered, so a dialog without an instance
    // reads as cancelled.
    uint32_t state = TRADE_STATE_CANCELLED;
    FrameSendMessage(dialog, TRADE_MSG_GET_STATE, nullptr, &state);
    return state;
}

uint32_t GmTradeGetTransaction(uint32_t dialog) {
    uint32_t transaction = TRADE_TRANSACTION_NONE;
    FrameSendMessage(dialog, TRADE_MSG_GET_TRANSACTION, nullptr, &transaction);
    return transaction;
}

// The handler assigns its queue to this vector, so the caller gets a snapshot that later removals
// do not change.
std::vector<uint32_t> GmTradeGetRevokeQueue(uint32_t dialog) {
    std::vector<uint32_t> queue;
    FrameSendMessage(dialog, TRADE_MSG_GET_QUEUE, nullptr, &queue);
    return queue;
}

// Builds the list of items and gold for a chat line, or returns null when nothing can be named.
// The result points into a static buffer, so it is valid until the next call and must be used or
// copied before then.
const wchar_t* GmTradeFormatOffer(uint32_t gold, uint32_t count, const TradeItem* items) {
    static TextWordArray s_list;
    s_list.SetCount(0, 0);
    // Set once something has been written, so a separator goes in front of each later entry. With
    // items A, an unknown one and B plus some gold, the text is A, separator, B, separator, gold,
    // with no gap for the skipped item.
    bool any = false;
    for (uint32_t i = 0; items && i < count; ++i) {
        const uint32_t itemId = items[i].itemId;
        if (!Nameable(itemId)) {
            LogUnknown(itemId, "left out of the chat line");
            continue;
        }
        // Items with the counted flag are named with their quantity; the others get the plain name
        // and a quantity of 1, whatever amount was traded.
        const bool counted = (ItemCliGetData(itemId)->flags & ITEM_FLAG_COUNTED) != 0;
        const wchar_t* name =
            ItemCliGetName(itemId, counted ? NAME_COUNTED : NAME_PLAIN, counted ? items[i].quantity : 1);
        if (!name || !*name)
            continue;
        if (any)
            TextBufferAppendId(&s_list, TEXT_LIST_SEPARATOR);
        TextBufferAppendCoded(&s_list, name);
        any = true;
    }
    if (gold) {
        if (any)
            TextBufferAppendId(&s_list, TEXT_LIST_SEPARATOR);
        TextBufferAppendCoded(&s_list, ItemCliFormatGold(gold, false));
        any = true;
    }
    if (!any)
        return nullptr;
    return s_list.Ptr();
}

// Messages are handled in three layers: class info and activation need no instance, queries and
// trade broadcasts need one, and whatever is left goes to UiCtlInstanceRun.
int DlgTradeProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = CtlDefDlgProc;
        *info->baseFlags |= TRADE_CLASS_FLAGS;
        *info->baseCreateParam = nullptr;
        break;
    }
    case FRAME_MSG_ACTIVATE:
        return 1;
    default:
        break;
    }
    DlgTrade* trade = TradeOf(hdr);
    if (trade) {
        switch (hdr->msgId) {
        case GM_TRADE_MSG_PRESS_VIEW:
            // Does what a click on the view button would do, so it respects the same lock: while
            // Start has the button disabled, the message is consumed without effect.
            if (trade->m_tradeState == TRADE_STATE_NONE && FrameIsEnabled(trade->Child(GM_TRADE_CHILD_BTN_VIEW)))
                trade->OpenView();
            return 1;
        case GM_TRADE_MSG_IS_VIEWED:
            if (out)
                *static_cast<uint32_t*>(out) = trade->m_tradeState != TRADE_STATE_NONE ? 1 : 0;
            return 1;
        case GM_TRADE_MSG_GET_PARTNER:
            if (out)
                *static_cast<uint32_t*>(out) = trade->partnerId;
            return 1;
        case TRADE_MSG_GET_STATE:
            if (out)
                *static_cast<uint32_t*>(out) = trade->m_tradeState;
            return 1;
        case TRADE_MSG_GET_TRANSACTION:
            if (out)
                *static_cast<uint32_t*>(out) = trade->m_tradeTransaction;
            return 1;
        case TRADE_MSG_GET_QUEUE:
            if (out)
                *static_cast<std::vector<uint32_t>*>(out) = trade->m_revokeQueue;
            return 1;
        case TRADE_MSG_CLOSED_BY_RESULT:
        case TRADE_MSG_PARTNER_GOLD:
        case TRADE_MSG_ENDED:
        case TRADE_MSG_PARTNER_SUBMITTED:
        case TRADE_MSG_PARTNER_CHANGED:
        case TRADE_MSG_BUSY:
        case TRADE_MSG_COUNT:
        case TRADE_MSG_REFUSED:
        case TRADE_MSG_DONE:
            trade->OnTrade(hdr->msgId, param);
            return 1;
        default:
            break;
        }
    }
    // Creation, layout, notifications and closing reach DlgTrade's overrides this way, as does
    // class info after it was filled in above.
    return UiCtlInstanceRun<DlgTrade>(hdr, param, out);
}
