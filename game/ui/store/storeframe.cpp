// The store frame: the page states and their children, the store cart, the
// requests to the auth server and their replies, the error and wait
// dialogs, and the background's theme. The pages themselves stand in until
// they come (storestandin.cpp).
#include <cstring>
#include <string>

#include "base/os/oserr.h"
#include "base/os/osalloc.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "engine/sound/snd.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/store/store.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storechildren.h"
#include "game/ui/store/storefile.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storetheme.h"
#include "game/ui/uierror.h"
#include "net/services/qloencrypt.h"
#include "game/ui/uiinterfacestate.h"
#include "game/ui/uilanguage.h"
#include "game/ui/uiroot.h"

namespace {

constexpr uint32_t STORE_ERROR_KIND_OPEN = 55;
constexpr uint32_t STORE_ERROR_KIND_DATA = 56;
constexpr uint32_t STORE_ERROR_KIND_PURCHASE = 59;
constexpr uint32_t STORE_SOUND_KEY_CLOSED = 0xF1145736;
constexpr uint32_t STORE_TEXT_LEAVE_QUESTION = 38537;
constexpr uint32_t STORE_TEXT_WAIT = 41250;
constexpr uint32_t STORE_TEXT_CHECKOUT_MESSAGE = 41252;
constexpr uint32_t STORE_ERROR_KIND_PHONE = 190;
// The phone page's notify carries just a pointer, so this fixed size is what OnNotify reports as
// the length of the record behind it. A null pointer is reported with 0 bytes instead.
constexpr uint32_t STORE_PHONE_REPLY_BYTES = 92;

// The initialisers are positional, so they must follow the member order of StoreFrameTestHooks,
// and IStoreFrameQuietHooks must follow the same order. The null entry is pageProc; with it null,
// ApplyState takes each page's procedure from IStorePageProc.
const StoreFrameTestHooks s_storeFrameRealHooks = {
    GcApiStoreRequest,   GcApiStoreGetCatalogue,      GcApiStoreRequestAck, SndSetParamPair, GcApiStoreSendTexts,
    nullptr,             GcApiStoreSetAccountDetails, GcApiStorePurchaseByCard,
};
// Requests, sound parameters and page procedures are reached through this pointer, which lets a
// test swap them as a set. It is shared by all store frames and is read at each call, so a swap
// takes effect at once.
const StoreFrameTestHooks* s_storeFrameHooks = &s_storeFrameRealHooks;

// The page codes the store frame handles.
const uint32_t s_storeFrameCodes[] = {
    STORE_MSG_CART_ADDED,   STORE_MSG_GET_CART,     STORE_MSG_PRODUCT_SELECTED, STORE_MSG_PAY_BY_PHONE,
    STORE_MSG_PURCHASE_WAIT, STORE_MSG_CART_REMOVED, STORE_MSG_CART_COUNT,       STORE_MSG_SHOW_CATEGORY,
    STORE_MSG_SHOW_PROMO,
};

constexpr uint32_t STORE_TEXT_LANGUAGE_REFUSED = 40930;

// The background: its five models, the camera that looks at them, and the
// material of the quad over the category and checkout-side pages.
const uint32_t s_storeBackgroundModelFiles[STORE_BACKGROUND_MODELS] = {193159, 193156, 296983, 272066, 200569};
constexpr uint32_t STORE_BACKGROUND_MODEL_FLAGS = 130;
constexpr float STORE_BACKGROUND_FOV = 1.3089970f;  // 75 degrees
constexpr float STORE_BACKGROUND_FAR = 1000.0f;
constexpr uint32_t STORE_QUAD_TEXTURE_FLAGS = 48;
constexpr uint32_t STORE_QUAD_TEXTURE_OP = 7;
constexpr uint32_t STORE_QUAD_LAYER_FLAGS = 402;
constexpr uint32_t STORE_QUAD_MATERIAL_FLAGS = 0x3E0;

// A text of a record filled by a page ends inside its array.
template <size_t N>
const wchar_t* StoreFrameText(wchar_t (&text)[N]) {
    // The last element is overwritten whether or not the text already ended earlier. An array of 5
    // holding "ABCDE" with no terminator reads as "ABCD" afterwards, while a shorter text is
    // unchanged.
    text[N - 1] = 0;
    return text;
}

bool StoreFrameIsInside(uint32_t frame, uint32_t ancestor) {
    // The walk starts at the frame itself, so a frame counts as inside itself. A frame of 0, as
    // when nothing has the focus, skips the loop and gives false.
    for (; frame; frame = FrameGetParent(frame))
        if (frame == ancestor)
            return true;
    return false;
}

// A state machine over the store pages. m_state holds the current page, the way back and the
// permitted next page, and ApplyState turns that into created, faded, focused and enabled
// children. Input arrives as child notifies (OnNotify), page codes (OnPageCode) and server replies
// (OnEventMessage); each changes m_state or m_cart and then calls ApplyState or UpdateCheckout.
// Code that changes m_state directly must call ApplyState itself, or the children keep showing the
// old page.
class StoreFrame final : public UiCtlInstance {
public:
    // One state more than the pages: STORE_NEXT_READY is a next link the
    // chain must accept, though no transition ever moves to it.
    StoreFrame() : m_state(STORE_STATE_COUNT + 1) {}

    void OnCreate(void* data) override;
    void OnDestroy() override;
    void OnTick(void* data) override;
    void OnEventMessage(void* data) override;
    void OnNotify(void* data) override;
    void OnLanguage(void*) override { StoreCartRemapVariants(&m_cart); }
    void OnPreRender(void*) override;
    void OnPaint(void* data) override;
    void OnRenderCacheDraw(void* data) override;

    int OnPageCode(uint32_t msgId, void* param, void* out);
    void Close();

private:
    void ApplyState();
    void SetTheme();
    void ReplaceState(uint32_t state);
    void SetNext(uint32_t next);
    void ClearNext();
    void GoBack();
    void UpdateCheckout();
    void RequestOpen();
    void ErrorDialog(uint32_t child, uint32_t kind, const void* record, uint32_t bytes);
    void DestroyChild(uint32_t code);
    void SetNextApplyWhenChanged(uint32_t next);
    void CardCheckoutRoad();
    void PayByPhoneRoad();
    void Leave();
    void WaitText(uint32_t code, uint32_t styles);
    void SubmitLogin();
    void SubmitCreate();
    void SubmitCheckout();
    void CheckLanguage();
    void CheckoutMessage();
    void CartRectForCategoryPage(float out[4]);

    void CloseQuad();
    void MakeQuad(const FrameMsgPaint& paint);
    void DrawQuad(const FrameRect& viewport);

    // Owned handles. An entry stays null when its path or model could not be made, so drawing and
    // OnDestroy both test for null.
    HModel m_models[STORE_BACKGROUND_MODELS] = {};
    StoreCart m_cart;
    StoreBackground m_background;
    HGrModel m_quad = nullptr;
    // Kept after OnCreate because a retry from the account error dialog sends the open request
    // again through RequestOpen.
    uint32_t m_openValue = 0;
    // The product last reported by STORE_MSG_PRODUCT_SELECTED. It is used for choosing the theme
    // together with the current state.
    uint32_t m_selected = STORE_NO_PRODUCT;
    // How far the account is known. SubmitLogin and SubmitCreate set 1 while their reply is
    // pending; store data arriving in mode 1 raises it to 2, after which both payment roads skip
    // the login pages. Each reply that is not ignored also overwrites it with the mode from its
    // plan.
    uint32_t m_accountMode = 0;
    // Whether the link page last reported its login fields as complete. It is remembered so that
    // returning to the existing-account choice can restore the next link without asking the page
    // again.
    uint32_t m_loginComplete = 0;
    // Which payment road the player took before being sent to log in. The store data reply reads
    // it to choose between the phone and the checkout page.
    uint32_t m_payByPhone = 0;
    // A one-time request to show the promo page, cleared once the first usable store data has
    // honoured it.
    uint32_t m_openOnPromo = 0;
    UiInterfaceState m_state;
    // The record a submission has its page fill, wiped right after the
    // request took it: it holds passwords and card data.
    union {
        // The three records share the same memory, so just one submission may be using it at a
        // time. Each submit clears its own record before asking the page to fill it, which keeps
        // fields the page leaves untouched at zero.
        StoreLoginRecord login;
        StoreAccountRecord account;
        StoreCheckoutRecord checkout;
    } m_records = {};
};

void StoreFrame::OnCreate(void* data) {
    // data: the address of the create parameter.
    const void* given = data ? *static_cast<void* const*>(data) : nullptr;
    // Both levels may be null: no data, or data pointing at a null parameter. Either way the
    // defaults of StoreCreateParam apply.
    const StoreCreateParam param = given ? *static_cast<const StoreCreateParam*>(given) : StoreCreateParam{};
    m_openValue = param.openValue;
    m_openOnPromo = param.openOnPromo;
    StoreCartSetPromoFlags(&m_cart, param.cartValue);
    StoreBackgroundInit(&m_background);
    for (uint32_t m = 0; m < STORE_BACKGROUND_MODELS; ++m) {
        wchar_t path[3];
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        if (FileIdToPath(s_storeBackgroundModelFiles[m], path))
            m_models[m] = ModelCreate(path, origin, STORE_BACKGROUND_MODEL_FLAGS, nullptr);
    }
    // SetState alone builds no pages, so at first the frame shows no page, just the wait dialog
    // from RequestOpen. The state still matters: if the open request fails, the account error
    // dialog's retry sees STORE_STATE_LINK and repeats the open request.
    m_state.SetState(STORE_STATE_LINK);
    // The registrations come before RequestOpen so that the frame is already listening for event
    // messages when the server's reply arrives.
    for (uint32_t code : s_storeFrameCodes)
        FrameRegisterBroadcast(frameId, code);
    FrameRegisterBroadcast(frameId, FRAME_MSG_EVENT_MESSAGE);
    FrameRegisterBroadcast(frameId, FRAME_MSG_TICK);
    FrameRegisterBroadcast(frameId, FRAME_MSG_LANGUAGE);
    FrameRegisterBroadcast(frameId, UI_MSG_ENTER_GAME_DONE);
    FrameRegisterBroadcast(frameId, FRAME_MSG_PRE_RENDER);
    RequestOpen();
    CheckLanguage();
}

// A store shown in a language the current state does not allow falls back
// to the default language for as long as it is open.
void StoreFrame::CheckLanguage() {
    const uint32_t language = UiGetLanguage(LANGUAGE_USE_TEXT);
    uint32_t reason = 0;
    if (UiIsLanguageAllowed(language, LANGUAGE_USE_TEXT, &reason))
        return;
    UiLanguageShowDefault();
    // The fallback to the default language happens for every refusal, but the dialog naming the
    // region is kept for this one reason. Other refusals switch silently.
    if (reason != UI_LANGUAGE_REFUSED_STATE)
        return;
    const std::wstring region = TextEncodeId(MissionCliGetDistrictRegionText(language));
    UiErrorCreateDialog(0, 0, TextEncode(STORE_TEXT_LANGUAGE_REFUSED, {{TEXT_PARAM_CODED1, region.c_str()}}), false,
                        false);
}

void StoreFrame::OnDestroy() {
    // Counterpart of UiLanguageShowDefault in CheckLanguage. It runs on every close, including
    // when the language was never changed.
    UiLanguageApplyPending();
    CloseQuad();
    for (HModel& model : m_models) {
        if (model)
            HandleClose(model);
        model = nullptr;
    }
    StoreFileReleaseAll();
    s_storeFrameHooks->requestAck();
    // Parameter 4 is the one SetTheme writes for a theme with a sound key. Setting the closed key
    // here keeps the last page's theme key from remaining in force after the store is gone.
    s_storeFrameHooks->setParamPair(4, (int32_t)STORE_SOUND_KEY_CLOSED);
}

void StoreFrame::OnTick(void* data) {
    if (data)
        StoreBackgroundStep(&m_background, static_cast<const FrameMsgTick*>(data)->step);
}

// Does nothing when the child is absent, so callers can use it without checking. It is also called
// before a dialog is created under a code, so that a retry does not leave two children with the
// same code.
void StoreFrame::DestroyChild(uint32_t code) {
    if (const uint32_t child = FrameGetChild(frameId, code))
        FrameDestroy(child);
}

// Used for the first opening and for a retry. The wait dialog is replaced, not stacked, and its
// cancel notify closes the store; a data or error reply takes it down.
void StoreFrame::RequestOpen() {
    DestroyChild(STORE_CHILD_NET_WAIT);
    FrameCreate(frameId, 0, STORE_CHILD_NET_WAIT, DlgNetCancelProc, nullptr, nullptr);
    s_storeFrameHooks->storeRequest(m_openValue);
}

// Leaves the whole store frame disabled behind the dialog. It is enabled again by an OK branch in
// OnNotify or by a later successful reply, so a new error child needs its own branch there or the
// store stays locked.
void StoreFrame::ErrorDialog(uint32_t child, uint32_t kind, const void* record, uint32_t bytes) {
    FrameEnable(frameId, 0);
    UiErrorCreateFromRecord(frameId, child, kind, record, bytes);
}

void StoreFrame::SetTheme() {
    const StoreTheme theme = StoreThemeChoose(m_state.GetState(), m_selected);
    StoreBackgroundSetTheme(&m_background, theme);
    // A theme without a sound key leaves the parameter as it was, so the previous theme's key
    // carries on.
    if (theme.soundKey)
        s_storeFrameHooks->setParamPair(4, (int32_t)theme.soundKey);
}

// Brings the children in line with the current state and next link. A page that is not shown is
// faded and disabled but not destroyed, so what was entered there survives going back and forth,
// and SubmitCreate can still read the earlier page. A shown page is created the first time it is
// needed.
void StoreFrame::ApplyState() {
    const uint32_t state = m_state.GetState();
    // m_state accepts one number beyond the pages, for STORE_NEXT_READY, so validity alone is not
    // enough. The second test keeps that number from being treated as a page.
    ASSERT_TEXT(m_state.ValidateState(state) && state < STORE_STATE_COUNT, "m_state.ValidateState(state)");
    SetTheme();
    const uint32_t next = m_state.GetNext();
    for (uint32_t code = 0; code < STORE_CHILD_COUNT; ++code) {
        const StoreChildPlan plan = StoreChildPlanFor(state, next, code);
        uint32_t child = FrameGetChild(frameId, code);
        if (!plan.shown) {
            if (child) {
                FrameFadeOpacity(child, 1.0f, 0.0f, STORE_PAGE_FADE_SECONDS, 0);
                FrameEnable(child, 0);
            }
            continue;
        }
        if (child) {
            FrameFadeOpacity(child, 0.0f, 1.0f, STORE_PAGE_FADE_SECONDS, 0);
        } else {
            // The child code doubles as the index into s_storeChildren, so the table's rows must
            // stay in code order.
            const StoreChildRow& row = s_storeChildren[code];
            const FrameProc proc =
                s_storeFrameHooks->pageProc ? s_storeFrameHooks->pageProc(code) : IStorePageProc(code);
            child = FrameCreate(frameId, 0, code, proc, nullptr, row.name);
            FrameSetLayer(child, row.layer);
            FrameFadeOpacity(child, 0.0f, 1.0f, STORE_PAGE_FADE_SECONDS, 4);
            if (row.pageFrame)
                FrameSubclass(child, StorePageFrameProc, 0);
        }
        // The focus is moved only when it lies outside the page. ApplyState also runs when just
        // the next link changes, for example when a form becomes complete while the player is
        // typing, and moving the focus then would pull it out of the field in use.
        if (plan.focus && !StoreFrameIsInside(FrameGetFocus(), child))
            FrameSetFocus(child);
        FrameEnable(child, plan.enabled ? 1 : 0);
    }
    // Sent after the loop, when the pages this state shows are sure to exist and can receive it.
    if (StoreStateShowsAccount(state))
        FrameBroadcastMessage(STORE_MSG_ACCOUNT_SHOWN, nullptr, nullptr);
    // The base form goes first and the state's own form is laid over it, so the order decides
    // which placement wins. A state without a form keeps the base layout.
    FrameApplyForm(frameId, STORE_FORM_BASE);
    if (const wchar_t* form = StoreStateForm(state))
        FrameApplyForm(frameId, form);
    // The background quad depends on the state and is rebuilt in OnPaint, so the repaint is what
    // makes it follow a page change.
    FrameInvalidate(frameId);
}

// The children are touched only when m_state reports that the replacement took place. A caller
// that needs a rebuild regardless must call ApplyState itself.
void StoreFrame::ReplaceState(uint32_t state) {
    if (m_state.ReplaceState(state))
        ApplyState();
}

// Pages may report the same completeness repeatedly. The early return keeps an unchanged next link
// from restarting the fades and layout in ApplyState.
void StoreFrame::SetNext(uint32_t next) {
    if (m_state.GetNext() == next)
        return;
    m_state.SetNext(next);
    ApplyState();
}

void StoreFrame::ClearNext() {
    if (m_state.GetNext() == UiInterfaceState::NONE)
        return;
    m_state.SetNext(UiInterfaceState::NONE);
    ApplyState();
}

// On a category page the checkout button depends on the cart, so it is worked out again after
// arriving there. UpdateCheckout can itself call GoBack, which makes the two mutually recursive;
// each round has moved one state back.
void StoreFrame::GoBack() {
    m_state.GoBack();
    ApplyState();
    const uint32_t state = m_state.GetState();
    if (state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST)
        UpdateCheckout();
}

// Brings the page, next link and navigation bar into agreement with the cart. StoreCheckoutPlanFor
// makes the decision without side effects and the steps below carry it out, so call this after any
// change to the cart, the account mode or the category shown.
void StoreFrame::UpdateCheckout() {
    // An empty cart and a cart holding a line of count 0 are separate inputs to the plan. Counts
    // of 2, 0, 1 give zero = true; no lines at all give zero = false and the empty flag true.
    bool zero = false;
    for (const StoreCartEntry* e = StoreCartBegin(&m_cart); e != StoreCartEnd(&m_cart); ++e)
        zero |= e->count == 0;
    const StoreCheckoutPlan plan =
        StoreCheckoutPlanFor(m_state.GetState(), m_cart.entries.Count() == 0, zero, m_accountMode);
    if (plan.goBack)
        GoBack();
    if (plan.refreshCheckout)
        FrameSendMessage(FrameGetChild(frameId, STORE_CHILD_CHECKOUT), STORE_PAGE_MSG_REFRESH, nullptr, nullptr);
    if (plan.clearNext)
        ClearNext();
    // A negative value means the bar keeps what it has; 0 or more is sent on as the message
    // parameter.
    if (plan.navBarCheckout >= 0) {
        if (const uint32_t bar = FrameGetChild(frameId, STORE_CHILD_NAV_BAR))
            FrameSendMessage(bar, STORE_PAGE_MSG_CHECKOUT_ALLOWED, (void*)(uintptr_t)plan.navBarCheckout, nullptr);
    }
    // The link page may not have been created yet, so the flag is cleared in any case and the null
    // message to the page is sent only if it exists.
    if (plan.resetLogin) {
        m_loginComplete = 0;
        if (const uint32_t link = FrameGetChild(frameId, STORE_CHILD_LINK_EXISTING))
            FrameSendMessage(link, STORE_PAGE_MSG_TAKE, nullptr, nullptr);
    }
    if (plan.setNext != STORE_NO_NEXT)
        SetNext(plan.setNext);
}

void StoreFrame::OnEventMessage(void* data) {
    const FrameMsgEventMessage& message = *static_cast<const FrameMsgEventMessage*>(data);
    const StoreReplyPlan plan = StoreReplyPlanFor(message.code, message.data, message.bytes, m_accountMode);
    // Leaves before m_accountMode is assigned, so event messages that do not concern the store
    // cannot disturb the account mode.
    if (plan.action == STORE_REPLY_IGNORE)
        return;
    // A reply the store cannot use is shown as a lost connection.
    const uint32_t lost[9] = {GC_ERROR_LOST};
    // A reply needs at least its first 32-bit word to be readable as a result. With 3 bytes, or no
    // data, the dialog is given the 36-byte lost record instead, whose first word is GC_ERROR_LOST
    // and whose other eight are 0.
    const bool whole = message.data && message.bytes >= sizeof(uint32_t);
    const void* record = whole ? message.data : lost;
    const uint32_t bytes = whole ? message.bytes : (uint32_t)sizeof(lost);
    m_accountMode = plan.accountMode;
    switch (plan.action) {
    case STORE_REPLY_GET_DATA:
    case STORE_REPLY_GET_DATA_UNLINKED:
        // The same reply can follow the opening request or a login or account submission, so both
        // wait boxes are removed; the absent one is skipped.
        DestroyChild(STORE_CHILD_NET_WAIT);
        DestroyChild(STORE_CHILD_ACCOUNT_WAIT);
        s_storeFrameHooks->getCatalogue(plan.action == STORE_REPLY_GET_DATA ? 0 : 1);
        break;
    case STORE_REPLY_ERROR_OPEN:
    case STORE_REPLY_ERROR_ACCOUNT:
        DestroyChild(STORE_CHILD_NET_WAIT);
        DestroyChild(STORE_CHILD_ACCOUNT_WAIT);
        ErrorDialog(plan.action == STORE_REPLY_ERROR_OPEN ? STORE_CHILD_ERROR_OPEN : STORE_CHILD_ERROR_ACCOUNT,
                    STORE_ERROR_KIND_OPEN, record, bytes);
        break;
    case STORE_REPLY_ERROR_DATA: {
        // An error reply whose first word is 0 names no error. It is shown as a lost connection
        // too: 8 bytes starting with 0 end up as the 36-byte lost record.
        const uint32_t result = whole ? *static_cast<const uint32_t*>(message.data) : 0;
        ErrorDialog(STORE_CHILD_ERROR_DATA, STORE_ERROR_KIND_DATA, result ? record : lost,
                    result ? bytes : (uint32_t)sizeof(lost));
        break;
    }
    case STORE_REPLY_STORE_DATA: {
        // A scratch copy that is freed as soon as the cart has been updated, so
        // StoreCartApplyStoreData must not leave pointers into it behind.
        auto* msg = static_cast<StoreDataMsg*>(MEM_ALLOC(sizeof(StoreDataMsg), 0));
        StoreDataRead(message.data, message.bytes, msg);
        StoreCartApplyStoreData(&m_cart, msg);
        MemFree(msg);
        // Mode 1 means this data follows a login or a new account on the way to payment, so the
        // player goes straight on to the chosen payment page. Its way back is set to the start
        // page, so that going back does not lead through the login pages again.
        if (m_accountMode == 1) {
            const uint32_t target = m_payByPhone ? STORE_STATE_PHONE : STORE_STATE_CHECKOUT;
            ReplaceState(target);
            m_state.SetPrevOf(target, STORE_STATE_START_PAGE);
            m_accountMode = 2;
        } else {
            ReplaceState(STORE_STATE_START_PAGE);
        }
        // The broadcast comes back to this frame through StoreProc and OnPageCode, which switches
        // to the promo page. Clearing the flag keeps store data that arrives later, after a login
        // for instance, from pulling the player off the payment page.
        if (m_openOnPromo) {
            FrameBroadcastMessage(STORE_MSG_SHOW_PROMO, nullptr, nullptr);
            m_openOnPromo = 0;
        }
        FrameEnable(frameId, 1);
        UpdateCheckout();
        break;
    }
    case STORE_REPLY_ERROR_PURCHASE: {
        DestroyChild(STORE_CHILD_PURCHASE_WAIT);
        const uint32_t result = whole ? *static_cast<const uint32_t*>(message.data) : 0;
        ErrorDialog(STORE_CHILD_ERROR_PURCHASE, STORE_ERROR_KIND_PURCHASE, result ? record : lost,
                    result ? bytes : (uint32_t)sizeof(lost));
        FrameBroadcastMessage(STORE_MSG_PURCHASE_DONE, (void*)0, nullptr);
        break;
    }
    case STORE_REPLY_PURCHASED: {
        DestroyChild(STORE_CHILD_PURCHASE_WAIT);
        StorePurchaseMsg msg;
        StorePurchaseRead(message.data, message.bytes, &msg);
        // The state is replaced before the message is sent because ApplyState creates the confirm
        // page on first use; sent earlier, there might be no page to receive it. The page gets the
        // address of a local message, so it must copy what it keeps before returning.
        ReplaceState(STORE_STATE_CONFIRM);
        SetNext(STORE_NEXT_READY);
        FrameSendMessage(FrameGetChild(frameId, STORE_CHILD_CONFIRM), STORE_PAGE_MSG_TAKE, &msg, nullptr);
        StoreCartNotePurchase(&m_cart, &msg);
        MissionCliResetChapterMasks();
        FrameEnable(frameId, 1);
        FrameBroadcastMessage(STORE_MSG_PURCHASE_DONE, (void*)1, nullptr);
        break;
    }
    case STORE_REPLY_IGNORE:
        break;
    }
}

// Each child reports under its own code, and the meaning of a notify id depends on that code: 6 is
// a click for the buttons but a change of completeness for the forms. Form notifies are also
// checked against the current state, so that a page no longer shown cannot change the next link.
void StoreFrame::OnNotify(void* data) {
    const FrameMsgNotify& n = *static_cast<const FrameMsgNotify*>(data);
    const uint32_t state = m_state.GetState();
    switch (n.childCode) {
    case STORE_CHILD_BTN_CANCEL:
    case STORE_CHILD_BTN_PREV:
        if (n.notifyId == 6)
            GoBack();
        break;
    case STORE_CHILD_BTN_NEXT:
        // STORE_NEXT_READY marks a finished form but is no page, so the comparison stops GoNext
        // from moving there. Finished forms are sent on by the login, account and checkout buttons
        // further down.
        if (n.notifyId == 6 && m_state.GetNext() < STORE_STATE_COUNT) {
            m_state.GoNext();
            ApplyState();
        }
        break;
    case STORE_CHILD_BTN_SHOP_PREV:
        if (n.notifyId == 6)
            ReplaceState(STORE_STATE_START_PAGE);
        break;
    case STORE_CHILD_CHECKOUT:
    case STORE_CHILD_CREATE_LOGIN:
        if (n.notifyId == 7 && n.childCode == STORE_CHILD_CHECKOUT && state == STORE_STATE_CHECKOUT) {
            CheckoutMessage();
            break;
        }
        // One branch serves two pages, so the expected state is picked from the child code: the
        // checkout page counts only in STORE_STATE_CHECKOUT, the create-login page only in
        // STORE_STATE_CREATE_LOGIN.
        if (n.notifyId == 6 && state == (n.childCode == STORE_CHILD_CHECKOUT ? STORE_STATE_CHECKOUT
                                                                             : STORE_STATE_CREATE_LOGIN)) {
            if (n.param)
                SetNext(STORE_NEXT_READY);
            else
                ClearNext();
        }
        break;
    case STORE_CHILD_CREATE_NEW:
        // Unlike the other forms, a complete one here links to a real page, so the ordinary next
        // button carries the player to the second half of the account form.
        if (n.notifyId == 6 && state == STORE_STATE_CREATE_NEW) {
            if (n.param)
                SetNext(STORE_STATE_CREATE_LOGIN);
            else
                ClearNext();
        }
        break;
    case STORE_CHILD_CONFIRM:
        if (n.notifyId == 6) {
            Close();
        } else if (n.notifyId == 7) {
            // Starts over after a purchase. ClearNext returns early when there is no next link, so
            // the explicit ApplyState is what guarantees that the start page appears.
            StoreCartEmpty(&m_cart);
            m_state.SetState(STORE_STATE_START_PAGE);
            ClearNext();
            ApplyState();
            FrameSendMessage(FrameGetChild(frameId, STORE_CHILD_STORE), STORE_PAGE_MSG_TAKE, nullptr, nullptr);
        }
        break;
    case STORE_CHILD_LINK_EXISTING:
        // Notify 7 switches between a new account (null parameter) and an existing one; notify 6
        // reports whether the login is complete. After 6 with 1, switching to new and back with 7
        // finds m_loginComplete still 1 and restores STORE_NEXT_READY.
        if (n.notifyId == 7 && !n.param) {
            ReplaceState(STORE_STATE_LINK);
            SetNext(STORE_STATE_CREATE_NEW);
        } else if (n.notifyId == 6 || n.notifyId == 7) {
            if (n.notifyId == 6)
                m_loginComplete = (uint32_t)(uintptr_t)n.param;
            ReplaceState(STORE_STATE_LINK_LOGIN);
            if (m_loginComplete)
                SetNext(STORE_NEXT_READY);
            else
                ClearNext();
        }
        break;
    case STORE_CHILD_PHONE_PAYMENT:
        // The page is left first and the result dialog then created over the page returned to. The
        // frame is not disabled here, unlike in ErrorDialog.
        if (n.notifyId == 6) {
            GoBack();
            UiErrorCreateFromRecord(frameId, STORE_CHILD_ERROR_PHONE, STORE_ERROR_KIND_PHONE, n.param,
                                    n.param ? STORE_PHONE_REPLY_BYTES : 0);
        }
        break;
    case STORE_CHILD_STORE:
        if (n.notifyId == 6 && n.out)
            CartRectForCategoryPage(static_cast<float*>(n.out));
        break;
    case STORE_CHILD_LOGIN_NEXT:
        if (n.notifyId == 6)
            SubmitLogin();
        break;
    case STORE_CHILD_NEW_NEXT:
        if (n.notifyId == 6)
            SubmitCreate();
        break;
    case STORE_CHILD_CHECKOUT_NEXT:
        if (n.notifyId == 6)
            SubmitCheckout();
        break;
    case STORE_CHILD_NAV_BAR:
        if (n.notifyId == 70)
            CardCheckoutRoad();
        else if (n.notifyId == 71)
            Leave();
        break;
    case STORE_CHILD_LEAVE_QUESTION:
        // Does not close the store itself. The cart is emptied and the bar told; if the bar then
        // reports 71 again, Leave finds no entries and closes without asking.
        if (n.notifyId == 11) {
            StoreCartEmpty(&m_cart);
            FrameSendMessage(FrameGetChild(frameId, STORE_CHILD_NAV_BAR), STORE_PAGE_MSG_LEAVE_CONFIRMED, nullptr,
                             nullptr);
        }
        break;
    case STORE_CHILD_CHECKOUT_MESSAGE:
        if (n.notifyId == 10)
            Close();
        break;
    case STORE_CHILD_LOGO:
    case STORE_CHILD_PROMO:
        if (n.notifyId != 6)
            break;
        // From the promo page this is a way back; from a category page it leads to the start page.
        // In the other states the click is ignored, so it cannot break off a checkout or login.
        if (state == STORE_STATE_PROMO)
            GoBack();
        else if (state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST)
            ReplaceState(STORE_STATE_START_PAGE);
        break;
    case STORE_CHILD_NET_WAIT:
        if (n.notifyId == DLG_NET_CANCEL_NOTIFY_CANCEL)
            Close();
        break;
    case STORE_CHILD_ERROR_ACCOUNT:
        // What the dialog does depends on the page behind it. OK closes the store in the link and
        // login states but merely unlocks the frame elsewhere, so an account form can be
        // corrected. A retry repeats the request that belongs to the state, and the submit methods
        // read the pages afresh because their record was wiped.
        if (n.notifyId == UI_ERROR_NOTIFY_OK) {
            if (state == STORE_STATE_LINK || state == STORE_STATE_LINK_LOGIN)
                Close();
            else
                FrameEnable(frameId, 1);
        } else if (n.notifyId == 7 && state == STORE_STATE_LINK) {
            RequestOpen();
        } else if (n.notifyId == 7 && state == STORE_STATE_LINK_LOGIN) {
            SubmitLogin();
        } else if (n.notifyId == 7 && state == STORE_STATE_CREATE_LOGIN) {
            SubmitCreate();
        }
        break;
    case STORE_CHILD_ERROR_DATA:
        if (n.notifyId == UI_ERROR_NOTIFY_OK)
            Close();
        else if (n.notifyId == 7)
            s_storeFrameHooks->getCatalogue(m_accountMode == 2 ? 0 : 1);
        break;
    case STORE_CHILD_ERROR_PURCHASE:
        if (n.notifyId == UI_ERROR_NOTIFY_OK)
            FrameEnable(frameId, 1);
        else if (n.notifyId == 7)
            SubmitCheckout();
        break;
    case STORE_CHILD_ERROR_OPEN:
        if (n.notifyId == UI_ERROR_NOTIFY_OK)
            FrameEnable(frameId, 1);
        break;
    default:
        break;
    }
}

void StoreFrame::SetNextApplyWhenChanged(uint32_t next) {
    if (m_state.GetNext() != next) {
        m_state.SetNext(next);
        ApplyState();
    }
}

// The card payment road from the navigation bar. The target is set as the next link and then
// entered with GoNext, so the page being left stays in the chain for the back button.
void StoreFrame::CardCheckoutRoad() {
    m_payByPhone = 0;
    if (m_accountMode == 2) {
        SetNextApplyWhenChanged(STORE_STATE_CHECKOUT);
        m_state.GoNext();
        ApplyState();
        // Sent after ApplyState, which creates the checkout page if this is the first visit.
        FrameSendMessage(FrameGetChild(frameId, STORE_CHILD_CHECKOUT), STORE_PAGE_MSG_REFRESH, nullptr, nullptr);
        return;
    }
    m_loginComplete = 0;
    SetNextApplyWhenChanged(STORE_STATE_LINK);
    m_state.GoNext();
    ApplyState();
}

// The phone payment road, parallel to CardCheckoutRoad. Without a linked account it leads to the
// link page first, and m_payByPhone brings the player to the phone page once store data arrives.
void StoreFrame::PayByPhoneRoad() {
    m_payByPhone = 1;
    uint32_t target = STORE_STATE_PHONE;
    if (m_accountMode != 2) {
        m_loginComplete = 0;
        if (const uint32_t link = FrameGetChild(frameId, STORE_CHILD_LINK_EXISTING))
            FrameSendMessage(link, STORE_PAGE_MSG_TAKE, nullptr, nullptr);
        target = STORE_STATE_LINK;
    }
    SetNextApplyWhenChanged(target);
    m_state.GoNext();
    ApplyState();
}

void StoreFrame::Leave() {
    if (!m_cart.entries.Count()) {
        Close();
        return;
    }
    // The answer comes back to OnNotify under this child code. Notify 11 is the one acted on; any
    // other leaves the cart and the page as they are.
    DestroyChild(STORE_CHILD_LEAVE_QUESTION);
    const uint32_t question = FrameCreate(frameId, 0x254030, STORE_CHILD_LEAVE_QUESTION, UiCtlDlgMsgProc,
                                          const_cast<CodedString*>(TextEncodeId(STORE_TEXT_LEAVE_QUESTION)), nullptr);
    FrameSubclass(question, UiCtlDlgProc, 0);
    FrameSendMessage(question, DLG_MSG_SET_BTN_6_TEXT, const_cast<CodedString*>(TextEncodeId(25)), nullptr);
    FrameSendMessage(question, DLG_MSG_SET_BTN_4_TEXT, const_cast<CodedString*>(TextEncodeId(26)), nullptr);
}

// The child code decides when the box goes away: the account wait is removed by the data and
// account replies, the purchase wait by the purchase replies. A box under any other code would
// need its own removal in OnEventMessage.
void StoreFrame::WaitText(uint32_t code, uint32_t styles) {
    DestroyChild(code);
    const uint32_t text = FrameCreate(frameId, styles, code, CtlTextProc,
                                      const_cast<CodedString*>(TextEncodeId(STORE_TEXT_WAIT)), nullptr);
    FrameSubclass(text, UiCtlDlgProc, 0);
}

// Fetches the login from the link page at the moment of sending, through the message's out
// pointer. The frame is disabled first, and a reply or its error dialog has to enable it again.
void StoreFrame::SubmitLogin() {
    FrameEnable(frameId, 0);
    StoreLoginRecord& record = m_records.login;
    memset(&record, 0, sizeof(record));
    FrameSendMessage(FrameGetChild(frameId, STORE_CHILD_LINK_EXISTING), STORE_PAGE_MSG_REFRESH, nullptr, &record);
    // Both texts are cut at their last element, since the page may have filled the arrays
    // completely.
    record.name[STORE_LOGIN_NAME_CHARS - 1] = 0;
    record.password[STORE_LOGIN_PASSWORD_CHARS - 1] = 0;
    WaitText(STORE_CHILD_ACCOUNT_WAIT, 0x30);
    s_storeFrameHooks->sendTexts(record.name, record.password);
    // The password leaves no copy behind.
    QloWipe(&record, sizeof(record));
    m_accountMode = 1;
}

// Two pages fill one record in turn, so it is cleared once before both messages and not in
// between. Both pages exist by now, because ApplyState keeps pages it has hidden.
void StoreFrame::SubmitCreate() {
    FrameEnable(frameId, 0);
    StoreAccountRecord& record = m_records.account;
    memset(&record, 0, sizeof(record));
    FrameSendMessage(FrameGetChild(frameId, STORE_CHILD_CREATE_NEW), STORE_PAGE_MSG_TAKE, nullptr, &record);
    FrameSendMessage(FrameGetChild(frameId, STORE_CHILD_CREATE_LOGIN), STORE_PAGE_MSG_TAKE, nullptr, &record);
    WaitText(STORE_CHILD_ACCOUNT_WAIT, 0x8030);
    const uint32_t values[5] = {record.birthYear, record.birthMonth, record.birthDay, record.choice,
                                record.checkBox};
    // The request identifies the texts by position alone, so the order must not change. The
    // pointers lead into the record that is wiped right after the call, so the hook has to take
    // what it needs before it returns.
    const wchar_t* const texts[16] = {
        StoreFrameText(record.accountName), StoreFrameText(record.password),   StoreFrameText(record.further1),
        StoreFrameText(record.further2),    StoreFrameText(record.firstName),  StoreFrameText(record.secondName),
        StoreFrameText(record.street),      StoreFrameText(record.street2),    StoreFrameText(record.city),
        StoreFrameText(record.stateCode),   StoreFrameText(record.region),     StoreFrameText(record.countryCode),
        StoreFrameText(record.otherCountry), StoreFrameText(record.postalCode), StoreFrameText(record.phone),
        StoreFrameText(record.email),
    };
    s_storeFrameHooks->setAccountDetails(values, texts);
    // The password and the personal data leave no copy behind.
    QloWipe(&record, sizeof(record));
    m_accountMode = 1;
}

void StoreFrame::SubmitCheckout() {
    FrameEnable(frameId, 0);
    StoreCheckoutRecord* record = &m_records.checkout;
    memset(record, 0, sizeof(*record));
    FrameSendMessage(FrameGetChild(frameId, STORE_CHILD_CHECKOUT), STORE_PAGE_MSG_TAKE, nullptr, record);
    // The count comes from the page and tells the request how many elements of productIds and
    // counts to read. Capping it keeps that read inside the arrays; lines beyond the cap are left
    // out of the purchase and noted in the log.
    if (record->lineCount > STORE_CHECKOUT_LINES) {
        LogMsgA(LOG_WARNING, "Store checkout: %u cart lines cut to %u", record->lineCount, STORE_CHECKOUT_LINES);
        record->lineCount = STORE_CHECKOUT_LINES;
    }
    WaitText(STORE_CHILD_PURCHASE_WAIT, 0x30);
    const uint32_t values[5] = {0, record->cardType, record->issueNumber, record->startMonth, record->startYear};
    const wchar_t* const texts[GC_CARD_TEXTS] = {
        StoreFrameText(record->cardHolder), StoreFrameText(record->street),       StoreFrameText(record->city),
        StoreFrameText(record->stateCode),  StoreFrameText(record->countryCode),  StoreFrameText(record->cardNumber),
        StoreFrameText(record->postalCode), StoreFrameText(record->expiry),       StoreFrameText(record->region),
        StoreFrameText(record->otherCountry), StoreFrameText(record->extra1),     StoreFrameText(record->extra2),
        StoreFrameText(record->extra3),     StoreFrameText(record->securityCode),
    };
    // As with the account details, the texts point into the record wiped below, so they must be
    // consumed during this call.
    s_storeFrameHooks->purchaseByCard(record->lineCount, record->productIds, record->counts, values, texts);
    // The card data leave no copy behind.
    QloWipe(record, sizeof(*record));
}

void StoreFrame::CheckoutMessage() {
    // The page is faded from view without a change of state, and the dialog takes its place. Its
    // notify 10 closes the store.
    FrameFadeOpacity(FrameGetChild(frameId, STORE_CHILD_CHECKOUT), 1.0f, 0.0f, STORE_PAGE_FADE_SECONDS, 0);
    DestroyChild(STORE_CHILD_CHECKOUT_MESSAGE);
    const uint32_t dialog =
        FrameCreate(frameId, 0x88030, STORE_CHILD_CHECKOUT_MESSAGE, UiCtlDlgMsgProc,
                    const_cast<CodedString*>(TextEncodeId(STORE_TEXT_CHECKOUT_MESSAGE)), nullptr);
    FrameSubclass(dialog, UiCtlDlgProc, 0);
    FrameSendMessage(dialog, DLG_MSG_SET_BTN_5_TEXT, const_cast<CodedString*>(TextEncodeId(23)), nullptr);
}

// The cart panel's cart rectangle in the category page's coordinates.
void StoreFrame::CartRectForCategoryPage(float out[4]) {
    const uint32_t bar = FrameGetChild(frameId, STORE_CHILD_NAV_BAR);
    const uint32_t page = FrameGetChild(frameId, STORE_CHILD_STORE);
    // Stays all zero if there is no navigation bar to fill it, so the caller still receives
    // defined values.
    float rect[4] = {};
    if (bar)
        FrameSendMessage(bar, STORE_PAGE_MSG_REFRESH, nullptr, rect);
    // Only the top left corner is mapped and the size is carried over unchanged. A rectangle of
    // 10, 20, 110, 70 whose corner maps to 200, 30 comes out as 200, 30, 300, 80. If either child
    // is missing the corner stays unmapped.
    const FramePoint corner = bar && page ? FrameMapPoint(bar, {rect[0], rect[1]}, page) : FramePoint{rect[0], rect[1]};
    out[0] = corner.x;
    out[1] = corner.y;
    out[2] = corner.x + (rect[2] - rect[0]);
    out[3] = corner.y + (rect[3] - rect[1]);
}

void StoreFrame::OnPreRender(void*) {
    const uint32_t state = m_state.GetState();
    // Asks for the files of the categories that the current page can show: its own on a category
    // page, both on the start page. The state's distance from STORE_STATE_STORE_START is the
    // category index, the same arithmetic OnPageCode uses in the other direction.
    if (state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST) {
        StoreFileRequestCategory(ConstStoreGetCategory(state - STORE_STATE_STORE_START));
    } else if (state == STORE_STATE_START_PAGE) {
        StoreFileRequestCategory(ConstStoreGetCategory(0));
        StoreFileRequestCategory(ConstStoreGetCategory(1));
    }
}

// Clearing the handle after closing it makes a second call harmless and tells OnRenderCacheDraw
// that there is no quad.
void StoreFrame::CloseQuad() {
    if (m_quad)
        HandleClose(m_quad);
    m_quad = nullptr;
}

// The background quad, rebuilt with the frame's layers.
void StoreFrame::OnPaint(void* data) {
    const auto& paint = *static_cast<const FrameMsgPaint*>(data);
    // The quad belongs to layer bit 0, so a repaint of other layers keeps the existing one.
    if (!(paint.layers & 1))
        return;
    // The old quad goes before the new one is tried. MakeQuad may return without making any, for a
    // state that has none or after a failure, and the previous page's quad must not remain then.
    CloseQuad();
    MakeQuad(paint);
}

void StoreFrame::MakeQuad(const FrameMsgPaint& paint) {
    StoreQuadVertex vertices[STORE_QUAD_VERTICES];
    uint16_t indices[STORE_QUAD_INDICES];
    if (!StoreBackgroundQuad(m_state.GetState(), paint.frameRect.y0, paint.frameRect.y1, vertices, indices))
        return;
    wchar_t path[3];
    if (!FileIdToPath(STORE_QUAD_TEXTURE_FILE, path))
        return;
    HGrTexture texture = GrTextureCreateFromFile(path, STORE_QUAD_TEXTURE_FLAGS);
    if (!texture)
        return;
    const uint32_t op = STORE_QUAD_TEXTURE_OP;
    const uint32_t layerFlags = STORE_QUAD_LAYER_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr,
                                            STORE_QUAD_MATERIAL_FLAGS, 0);
    // The texture handle is released before the material is checked, so both outcomes give it up
    // exactly once. The material keeps the texture in use by itself, as the model does below with
    // the geoset and the material.
    HandleClose(texture);
    if (!material)
        return;
    HGrGeoset geoset = GrGeosetCreate(STORE_QUAD_VERTICES, GR_VERTEX_XYZ_UV, vertices, STORE_QUAD_INDICES, indices, 0);
    if (geoset) {
        m_quad = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        if (m_quad) {
            GrTransformSetIdentity(GR_TRANSFORM_MODEL);
            GrModelSetTransform(m_quad, 0);
        }
        HandleClose(geoset);
    }
    HandleClose(material);
}

// The background: the clear colour, the five models at their opacities, and
// the quad over the viewport.
void StoreFrame::OnRenderCacheDraw(void* data) {
    const auto& render = *static_cast<const FrameMsgRender*>(data);
    // Both matrices are saved here and popped in reverse order at the end, so an early return
    // between the two would leave the stacks unbalanced.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    FrameSetProjection(frameId, STORE_BACKGROUND_FOV, STORE_BACKGROUND_FAR, 0);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    // The camera sits 60 units along negative x and looks at the origin. The up vector is negative
    // z, so smaller z values appear higher on the screen.
    const MathVec3 eye{-60.0f, 0.0f, 0.0f}, target{0.0f, 0.0f, 0.0f}, up{0.0f, 0.0f, -1.0f};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    const float viewport[4] = {render.viewport.x0, render.viewport.y0, render.viewport.x1, render.viewport.y1};
    GrDeviceSetViewport(nullptr, viewport);
    const GrColor clear = {StoreBackgroundClearColour(&m_background)};
    GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
    for (uint32_t m = 0; m < STORE_BACKGROUND_MODELS; ++m) {
        if (!m_models[m])
            continue;
        TArray<HGrModel> list;
        ModelDraw(m_models[m], render.seconds, &list, 0);
        // A model may contribute nothing to draw, and list[0] must not be touched when the list is
        // empty.
        if (!list.Count())
            continue;
        // One opacity per background model, as advanced by StoreBackgroundStep on each tick. It is
        // written to every part of the model just before drawing, which is how the themes fade
        // into each other.
        const uint32_t byte = StoreBackgroundOpacityByte(m_background.opacity[m].value);
        for (uint32_t i = 0; i < list.Count(); ++i)
            GrModelSetSubmodelFlagByte(list[i], byte);
        GrModelsAttachView(list.Count(), &list[0]);
        GrDeviceDrawModels(nullptr, list.Count(), &list[0], 0);
        GrDeviceEndSubFrame(nullptr);
    }
    // Drawn last so that it lies over the models.
    if (m_quad)
        DrawQuad(render.viewport);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

void StoreFrame::DrawQuad(const FrameRect& viewport) {
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    // The projection is built around the viewport's centre and then shifted back. A viewport of 0,
    // 0, 800, 600 has its centre at 400, 300, giving a rectangle from -400, -300 to 400, 300; the
    // shift of -400, -300 below then moves a vertex at 400, 300 to the middle.
    const float cx = (viewport.x0 + viewport.x1) * 0.5f, cy = (viewport.y0 + viewport.y1) * 0.5f;
    const GrRect rect = {viewport.x0 - cx, viewport.y0 - cy, viewport.x1 - cx, viewport.y1 - cy};
    // An empty viewport would give a projection without width or height, so drawing is skipped,
    // but the two pops below still run.
    if (rect.x1 > rect.x0 && rect.y1 > rect.y0) {
        GrTransformSetProjection(GR_TRANSFORM_PROJECTION, &rect, 1.0f);
        MathVec3 centre;
        GrTransformUnprojectPoint(&centre, 0.0f, 0.0f, false);
        // The scale is applied only for a depth inside this open range, which keeps a zero,
        // negative or very large result from spoiling the projection.
        if (centre.z > 0.0f && centre.z < 10000.0f)
            GrTransformScaleUniform(GR_TRANSFORM_PROJECTION, centre.z);
        const MathVec3 shift{-cx, -cy, 0.0f}, forward{0.0f, 0.0f, 1.0f};
        GrTransformTranslate(GR_TRANSFORM_PROJECTION, &shift);
        GrTransformTranslate(GR_TRANSFORM_VIEW, &forward);
        GrModelAttachView(m_quad);
        GrDeviceDrawModels(nullptr, 1, &m_quad, 0);
        GrDeviceEndSubFrame(nullptr);
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Returns 1 for a code that was handled, even if it changed nothing, and 0 for an unknown one,
// which StoreProc then passes to FrameDefProc.
int StoreFrame::OnPageCode(uint32_t msgId, void* param, void* out) {
    switch (msgId) {
    case STORE_MSG_CART_ADDED:
    case STORE_MSG_CART_REMOVED:
    case STORE_MSG_CART_COUNT:
        UpdateCheckout();
        return 1;
    case STORE_MSG_GET_CART:
        // Hands out the address of the live cart, not a copy. The frame keeps ownership, so the
        // pointer is good only while the frame exists, and whoever changes the cart must send one
        // of the cart codes above to have the checkout updated.
        if (out)
            *static_cast<StoreCart**>(out) = &m_cart;
        return 1;
    case STORE_MSG_PRODUCT_SELECTED:
        m_selected = (uint32_t)(uintptr_t)param;
        SetTheme();
        return 1;
    case STORE_MSG_SHOW_CATEGORY: {
        const uint32_t category = (uint32_t)(uintptr_t)param;
        // The value is unsigned, so this one test rejects a negative number as well: -1 arrives as
        // a huge value. Without it the sum below could name a state that is no category page.
        if (category > 1)
            return 1;
        // Steps off the promo page first so that the replacement acts on the page beneath it. No
        // ApplyState is needed in between, since ReplaceState applies the final state.
        if (m_state.GetState() == STORE_STATE_PROMO)
            m_state.GoBack();
        ReplaceState(STORE_STATE_STORE_START + category);
        UpdateCheckout();
        FrameBroadcastMessage(STORE_MSG_CATEGORY_SHOWN, (void*)(uintptr_t)category, nullptr);
        return 1;
    }
    case STORE_MSG_PAY_BY_PHONE:
        PayByPhoneRoad();
        return 1;
    case STORE_MSG_PURCHASE_WAIT:
        // The same lock and wait box as in SubmitCheckout, for a purchase a page has started
        // itself. The purchase replies undo both.
        FrameEnable(frameId, 0);
        WaitText(STORE_CHILD_PURCHASE_WAIT, 0x30);
        return 1;
    case STORE_MSG_SHOW_PROMO:
        // The promo page can be opened from anywhere, so its way back is set explicitly; GoBack
        // then leads to the start page whatever was shown before.
        m_state.SetState(STORE_STATE_PROMO);
        m_state.SetPrevOf(STORE_STATE_PROMO, STORE_STATE_START_PAGE);
        ApplyState();
        return 1;
    default:
        return 0;
    }
}

// Locks the frame, starts the fade and tells the parent. The cleanup itself is in OnDestroy, so
// nothing here releases handles or acknowledges the request.
void StoreFrame::Close() {
    FrameEnable(frameId, 0);
    FrameFadeOpacity(frameId, 1.0f, 0.0f, STORE_PAGE_FADE_SECONDS, 1);
    FrameNotifyParent(frameId, STORE_NOTIFY_CLOSED, nullptr, nullptr);
}

StoreFrame* StoreFrameOf(const FrameMsgHdr* hdr) {
    return StoreInstanceOf<StoreFrame>(hdr);
}

}  // namespace

// Builds hooks that swallow every request and sound change, so the frame can run without a server.
// Replies then have to be fed in as event messages. A null pageProc still yields the real pages.
StoreFrameTestHooks IStoreFrameQuietHooks(FrameProc (*pageProc)(uint32_t code)) {
    return {
        [](uint32_t) {},
        [](uint32_t) {},
        []() {},
        [](int32_t, int32_t) {},
        [](const wchar_t*, const wchar_t*) {},
        pageProc,
        [](const uint32_t*, const wchar_t* const*) {},
        [](uint32_t, const uint32_t*, const uint32_t*, const uint32_t*, const wchar_t* const*) {},
    };
}

// The pointer is stored, not the table, so the hooks must outlive every frame that uses them.
// Passing null brings back the real ones.
void IStoreFrameSetTestHooks(const StoreFrameTestHooks* hooks) {
    s_storeFrameHooks = hooks ? hooks : &s_storeFrameRealHooks;
}

int StoreProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Codes in this inclusive range are page codes and go to OnPageCode. One it does not handle,
    // or one arriving without an instance, ends in FrameDefProc and does not reach the control
    // dispatch below.
    if (hdr->msgId >= 0x20000000 && hdr->msgId <= 0x20000010) {
        if (StoreFrame* frame = StoreFrameOf(hdr))
            if (frame->OnPageCode(hdr->msgId, param, out))
                return 1;
        return FrameDefProc(hdr, param, out);
    }
    // Entering a game closes the store. The message counts as handled even when there is no
    // instance yet or any more.
    if (hdr->msgId == UI_MSG_ENTER_GAME_DONE) {
        if (StoreFrame* frame = StoreFrameOf(hdr))
            frame->Close();
        return 1;
    }
    return UiCtlInstanceRun<StoreFrame>(hdr, param, out);
}
