// The account-create frame and its start page.
#include "game/ui/account/actcreate.h"

#include <cstring>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actdlglogin.h"
#include "game/ui/account/actpageback.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uierror.h"
#include "game/ui/uigame.h"
#include "game/ui/uiinterfacestate.h"
#include "game/ui/uiroot.h"

namespace {

constexpr uint32_t ACT_CREATE_STYLES_ADDED = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t ACT_CREATE_TEXT_CREATED = 298;
constexpr uint32_t ACT_CREATE_ERROR_KIND = 13;
constexpr uint32_t ACT_CREATE_CODE_OK = 0;
constexpr uint32_t ACT_CREATE_CODE_CANCELLED = 1;
constexpr uint32_t ACT_CREATE_TRANSACTION_TYPE = 0;
constexpr uint32_t ACT_CREATE_URL_ACCOUNT_CREATE = 26;
constexpr float ACT_CREATE_FADE_SECONDS = 0.25f;
constexpr uint32_t ACT_CREATE_TEXT_STYLE = 8;

// Each page is one bit at the position of its state: the start page is 1 << 0 = 1, the e-mail page
// 1 << 1 = 2, and both together 3. ActCreateShowPage tests a row's pages against 1 << state.
constexpr uint32_t ACT_CREATE_ON_START = 1u << CREATE_STATE_START;
constexpr uint32_t ACT_CREATE_ON_EMAIL = 1u << CREATE_STATE_EMAIL;
constexpr uint32_t ACT_CREATE_ON_EVERY = ACT_CREATE_ON_START | ACT_CREATE_ON_EMAIL;

// The children, in code order: where they are shown and how they are made.
struct ActCreateChildRow {
    uint32_t code;
    const wchar_t* name;
    // Also decides which text call ActCreateSetText uses for the child.
    FrameProc proc;
    uint32_t styles;
    uint32_t textId;  // buttons and the title bar; 0: none
    int32_t layer;
    // The child is given the focus when its page is shown, unless it has it already.
    bool takesFocus;
    // The child is enabled only while the current state has a next state, so it follows the page
    // chain.
    bool needsNext;
    bool panel;  // the UI art panel painter is pushed
    uint32_t pages;
};
// One row drives the making, showing, enabling and focus of a child. The wait, error and info
// dialogs have no row, so ActCreateEnableAll leaves them usable while it disables the rest.
const ActCreateChildRow ACT_CREATE_CHILDREN[] = {
    {ACT_CREATE_CHILD_BOTTOM_BAR, L"BottomBar", ActBottomBarProc, 0, 0, -1, false, false, false, ACT_CREATE_ON_EVERY},
    {ACT_CREATE_CHILD_EMAIL, L"Email", ActCrEmailProc, 0, 0, 0, true, false, true, ACT_CREATE_ON_EMAIL},
    {ACT_CREATE_CHILD_BTN_CANCEL, L"BtnCancel", UiCtlBtnProc, 0x22000, 24, 1, false, false, false,
     ACT_CREATE_ON_START},
    {ACT_CREATE_CHILD_BTN_CREATE, L"BtnCreate", UiCtlBtnProc, 0x24000, 447, 1, false, true, false,
     ACT_CREATE_ON_EMAIL},
    {ACT_CREATE_CHILD_LOGIN, L"Login", ActCreateStartProc, 0, 0, 0, false, false, true, ACT_CREATE_ON_START},
    {ACT_CREATE_CHILD_BTN_NEXT, L"BtnNext", UiCtlBtnProc, 0x24000, 28, 1, false, true, false, ACT_CREATE_ON_START},
    {ACT_CREATE_CHILD_BTN_PREV, L"BtnPrev", UiCtlBtnProc, 0x22000, 27, 1, false, false, false, ACT_CREATE_ON_EMAIL},
    {ACT_CREATE_CHILD_TOP_BAR_TEXT, L"TopBarText", UiCtlTipTextProc, 0x24000, 348, 1, false, false, false,
     ACT_CREATE_ON_EVERY},
};

// The pages' titles.
constexpr uint32_t ACT_CREATE_TITLES[CREATE_STATE_SUBMIT] = {78, 76};

const ActCreateOps ACT_CREATE_REAL_OPS = {GcApiCreateAccount, GcApiCancelTransaction, GcApiLogout};
// The table that the frame's logout, create and cancel calls go through. It is shared by all
// frames of this kind and is never null, because ActCreateSetOps puts the real table back for a
// null argument.
const ActCreateOps* s_actCreateOps = &ACT_CREATE_REAL_OPS;

// The state of one frame, made on FRAME_MSG_CREATE and freed on FRAME_MSG_DESTROY. The pointer to
// it is kept in the frame's parameter slot.
struct ActCreateInstance {
    UiInterfaceState state{CREATE_STATES};
    // True from ActCreateSubmit until the result arrives. It blocks a second submit and marks
    // which results are expected.
    bool requestOut = false;
    // Set once by ActCreateLeave and not cleared again.
    bool leaving = false;
};

// Gives null when the slot is missing or empty, as it is before the create message has stored the
// instance and after the destroy message has cleared it. Callers must check for that.
ActCreateInstance* ActCreateOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<ActCreateInstance*>(*hdr->param) : nullptr;
}

void ActCreateSetText(uint32_t child, const ActCreateChildRow& row, uint32_t textId) {
    if (row.proc == UiCtlBtnProc)
        CtlBtnSetCodedText(child, TextEncodeId(textId));
    else
        CtlTextSetCodedText(child, TextEncodeId(textId));
}

uint32_t ActCreateMakeChild(uint32_t frame, const ActCreateChildRow& row) {
    const uint32_t child = FrameCreate(frame, row.styles, row.code, row.proc, nullptr, row.name);
    FrameSetLayer(child, row.layer);
    if (row.panel)
        FrameSubclass(child, UiPanelProc, 0);
    if (row.textId)
        ActCreateSetText(child, row, row.textId);
    return child;
}

bool ActCreateHasNext(const ActCreateInstance& p) {
    return p.state.GetNext() != UiInterfaceState::NONE;
}

// Brings the children in line with the current state. It can be run again on the same page, which
// is how a new next link or a change of language takes effect: existing children are reused, and
// missing ones are made the first time their page is shown.
void ActCreateShowPage(uint32_t frame, ActCreateInstance& p) {
    const uint32_t state = p.state.GetState();
    // CREATE_STATE_SUBMIT is a valid state of the chain but not a page. ACT_CREATE_TITLES has two
    // entries, so state 2 would read past its end below.
    ASSERT_TEXT(p.state.ValidateState(state) && state < CREATE_STATE_SUBMIT, "m_state.ValidateState(state)");
    const bool hasNext = ActCreateHasNext(p);
    for (const ActCreateChildRow& row : ACT_CREATE_CHILDREN) {
        uint32_t child = FrameGetChild(frame, row.code);
        // Children of the other page are hidden, not destroyed, so the typed entries are still
        // there when the player goes back and forward.
        if (!(row.pages & (1u << state))) {
            if (child)
                FrameShow(child, 0);
            continue;
        }
        if (!child)
            child = ActCreateMakeChild(frame, row);
        FrameShow(child, 1);
        // On the start page before the option is chosen there is no next state, so BtnNext comes
        // up disabled. The requestOut test keeps BtnCreate disabled when the page is shown again
        // during a request.
        if (row.needsNext)
            FrameEnable(child, hasNext && !p.requestOut ? 1 : 0);
    }
    // The row gave the title bar text 348 when it was made. The page's own title replaces it here:
    // 78 on the start page, 76 on the e-mail page.
    if (const uint32_t title = FrameGetChild(frame, ACT_CREATE_CHILD_TOP_BAR_TEXT))
        CtlTextSetCodedText(title, TextEncodeId(ACT_CREATE_TITLES[state]));
    FrameApplyForm(frame, L"ActCreate-Base");
    // The focus once the form has placed the page: a frame with no place
    // cannot take it.
    for (const ActCreateChildRow& row : ACT_CREATE_CHILDREN) {
        // The child is looked up again by code, since the ids found in the first loop are not
        // kept.
        const uint32_t child = FrameGetChild(frame, row.code);
        if (row.takesFocus && (row.pages & (1u << state)) && child && !FrameHasFocus(child))
            FrameSetFocus(child);
    }
}

// Walks the rows and touches the children that exist, hidden ones included. Enabling still leaves
// BtnNext and BtnCreate disabled when there is no next state. requestOut is not consulted, so pass
// true only once the request is over.
void ActCreateEnableAll(uint32_t frame, const ActCreateInstance& p, bool enable) {
    const bool hasNext = ActCreateHasNext(p);
    for (const ActCreateChildRow& row : ACT_CREATE_CHILDREN) {
        if (const uint32_t child = FrameGetChild(frame, row.code))
            FrameEnable(child, enable && (!row.needsNext || hasNext) ? 1 : 0);
    }
}

void ActCreateDestroyChild(uint32_t frame, uint32_t code) {
    if (const uint32_t child = FrameGetChild(frame, code))
        FrameDestroy(child);
}

void ActCreateLeave(uint32_t frame, ActCreateInstance& p) {
    // The frame stays alive while it fades, so a second press in that time would otherwise notify
    // the parent and log out twice.
    if (p.leaving)
        return;
    p.leaving = true;
    FrameFadeOpacity(frame, 1.0f, 0.0f, ACT_CREATE_FADE_SECONDS, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
    FrameNotifyParent(frame, ACT_CREATE_NOTIFY_LEFT, nullptr, nullptr);
    s_actCreateOps->logout();
}

// Takes the e-mail page's entries and sends the request. The caller has already checked that the
// state links to CREATE_STATE_SUBMIT, which stands for all four rules holding.
void ActCreateSubmit(uint32_t frame, ActCreateInstance& p) {
    if (p.requestOut)
        return;
    const uint32_t email = FrameGetChild(frame, ACT_CREATE_CHILD_EMAIL);
    if (!email)
        return;
    // Disabling comes before the wait dialog is made, and the dialog has no row in the table, so
    // its cancel button keeps working.
    ActCreateEnableAll(frame, p, false);
    ActCreateDestroyChild(frame, ACT_CREATE_CHILD_NET_WAIT);
    FrameCreate(frame, 0, ACT_CREATE_CHILD_NET_WAIT, DlgNetCancelProc, nullptr, nullptr);
    // Set before the request is made: a result that comes back from inside createAccount would
    // otherwise be ignored by ActCreateOnResult, and the wait dialog would stay up over disabled
    // controls.
    p.requestOut = true;
    LoginData data;
    // The page is asked to fill a zeroed record, so fields it leaves alone go out as empty strings
    // and not as stack contents.
    memset(&data, 0, sizeof(data));
    FrameSendMessage(email, ACT_CR_EMAIL_MSG_GET_DATA, nullptr, &data);
    // Accounts are made on the account web site; the request answers at
    // once when the protocol cannot carry it.
    UiOpenUrl(ACT_CREATE_URL_ACCOUNT_CREATE);
    // The record lives on this function's stack and is wiped right after the call, so
    // createAccount must have taken what it needs by the time it returns.
    s_actCreateOps->createAccount(data.account, data.password, LOGIN_PASSWORD_CHARS);
    // The record is about to go out of scope, so a compiler may drop plain writes to it. Writing
    // through a volatile pointer keeps them.
    volatile wchar_t* wipe = data.password;
    for (uint32_t i = 0; i < LOGIN_PASSWORD_CHARS; ++i)
        wipe[i] = 0;
}

// Ends the request and picks one of three ways on: code 0 shows the notice, code 1 gives the page
// back, and any other value shows the error dialog.
void ActCreateOnResult(uint32_t frame, ActCreateInstance& p, const FrameMsgEventMessage& message) {
    if (!p.requestOut) {
        LogMsgA(LOG_DIAGNOSTIC, "ActCreate: an account-create result with no request out; ignored");
        return;
    }
    p.requestOut = false;
    ActCreateDestroyChild(frame, ACT_CREATE_CHILD_NET_WAIT);
    // Starts as 0xFFFFFFFF, which is neither OK nor cancelled. A record of two bytes is shorter
    // than the four needed, so the code keeps this value and the result takes the failure path.
    uint32_t code = (uint32_t)-1;
    if (message.data && message.bytes >= sizeof(code))
        memcpy(&code, message.data, sizeof(code));
    else
        LogMsgA(LOG_DIAGNOSTIC, "ActCreate: an account-create result of %u bytes; read as a failure",
                message.bytes);
    // The controls stay disabled behind the notice. Closing it leaves the frame, so there is
    // nothing to enable again.
    if (code == ACT_CREATE_CODE_OK) {
        ActCreateDestroyChild(frame, ACT_CREATE_CHILD_INFO);
        UiErrorCreateDialog(frame, ACT_CREATE_CHILD_INFO, TextEncodeId(ACT_CREATE_TEXT_CREATED), true, false);
        return;
    }
    if (code == ACT_CREATE_CODE_CANCELLED) {
        ActCreateEnableAll(frame, p, true);
        return;
    }
    LogMsgA(LOG_DIAGNOSTIC, "ActCreate: the account was not created: %u", code);
    ActCreateDestroyChild(frame, ACT_CREATE_CHILD_ERROR);
    // The dialog gets the record as it came, even a short one. With no data, or zero bytes, it
    // gets the four bytes of the code instead, so it is never handed an empty record.
    const uint32_t bytes = message.data ? message.bytes : 0;
    UiErrorCreateFromRecord(frame, ACT_CREATE_CHILD_ERROR, ACT_CREATE_ERROR_KIND, bytes ? message.data : &code,
                            bytes ? bytes : (uint32_t)sizeof(code));
}

// Returns true when the notification was handled. On false ActCreateProc passes it on to
// FrameDefProc.
bool ActCreateOnNotify(uint32_t frame, ActCreateInstance& p, const FrameMsgNotify& notify) {
    const uint32_t kind = notify.notifyId;
    switch (notify.childCode) {
    case ACT_CREATE_CHILD_LOGIN:
        if (kind != ACT_CREATE_START_NOTIFY_CHOSEN || (uintptr_t)notify.param != 1)
            return false;
        // Only the link changes here; the state is still the start page. Showing the page again
        // enables BtnNext, and the player moves on by pressing it.
        p.state.SetNext(CREATE_STATE_EMAIL);
        ActCreateShowPage(frame, p);
        return true;
    case ACT_CREATE_CHILD_BTN_NEXT:
        // The link is checked again and not just the button's enabled state, because GoNext needs
        // a next state to go to.
        if (kind != CTL_BTN_NOTIFY_CLICKED || !ActCreateHasNext(p))
            return false;
        p.state.GoNext();
        ActCreateShowPage(frame, p);
        return true;
    case ACT_CREATE_CHILD_EMAIL:
        if (kind == ACT_CR_EMAIL_NOTIFY_VALID || kind == ACT_CR_EMAIL_NOTIFY_INVALID) {
            // A report that comes while another page is current is swallowed. Otherwise it would
            // replace the start page's link to the e-mail page.
            if (p.state.GetState() != CREATE_STATE_EMAIL)
                return true;
            // Four rules holding links the page to CREATE_STATE_SUBMIT, anything less removes the
            // link. Only BtnCreate depends on it here, so the button is updated alone and the form
            // is not applied at every key press.
            p.state.SetNext(kind == ACT_CR_EMAIL_NOTIFY_VALID ? CREATE_STATE_SUBMIT : UiInterfaceState::NONE);
            if (const uint32_t create = FrameGetChild(frame, ACT_CREATE_CHILD_BTN_CREATE))
                FrameEnable(create, ActCreateHasNext(p) && !p.requestOut ? 1 : 0);
            return true;
        }
        return false;
    case ACT_CREATE_CHILD_BTN_CREATE:
        if (kind != CTL_BTN_NOTIFY_CLICKED)
            return false;
        if (ActCreateHasNext(p))
            ActCreateSubmit(frame, p);
        return true;
    case ACT_CREATE_CHILD_BTN_PREV:
        if (kind != CTL_BTN_NOTIFY_CLICKED || p.state.GetPrev() == UiInterfaceState::NONE)
            return false;
        p.state.GoBack();
        ActCreateShowPage(frame, p);
        return true;
    case ACT_CREATE_CHILD_BTN_CANCEL:
        if (kind != CTL_BTN_NOTIFY_CLICKED)
            return false;
        ActCreateLeave(frame, p);
        return true;
    case ACT_CREATE_CHILD_NET_WAIT:
        if (kind != DLG_NET_CANCEL_NOTIFY_CANCEL)
            return false;
        // This only asks for the cancel. The wait dialog and requestOut stay as they are until a
        // result arrives, normally code 1, and ActCreateOnResult then clears both.
        s_actCreateOps->cancelTransaction(ACT_CREATE_TRANSACTION_TYPE);
        return true;
    case ACT_CREATE_CHILD_ERROR:
        if (kind != UI_ERROR_NOTIFY_OK)
            return false;
        // The dialog is destroyed by the id in the notification. The controls were left disabled
        // since the submit, and the kept entries can now be corrected and sent again.
        FrameDestroy(notify.frameId);
        ActCreateEnableAll(frame, p, true);
        return true;
    case ACT_CREATE_CHILD_INFO:
        if (kind != UI_ERROR_NOTIFY_OK)
            return false;
        FrameDestroy(notify.frameId);
        ActCreateLeave(frame, p);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// The start page.

constexpr uint32_t ACT_CREATE_START_TEXT_HEADER = 160;
constexpr uint32_t ACT_CREATE_START_TEXT_CREATE = 162;
constexpr uint32_t ACT_CREATE_START_STYLES_OPTION = 0x40000;
constexpr uint32_t ACT_CREATE_BANNER_FILE = 192400;
constexpr FrameDims ACT_CREATE_BANNER_DIMS = {512, 64};
constexpr uint32_t ACT_CREATE_BANNER_OP = 7;
constexpr uint32_t ACT_CREATE_BANNER_STAGE_FLAGS = 26;
constexpr uint32_t ACT_CREATE_BANNER_LAYER = 0;

// The banner: the whole 512 x 64 picture over the frame.
int ActCreateBannerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The measure message is answered in full here, while painting goes on to FrameDefProc after
    // the art is added.
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        auto* measure = static_cast<FrameMsgMeasure*>(param);
        *measure->size = FrameSize{(float)ACT_CREATE_BANNER_DIMS.width, (float)ACT_CREATE_BANNER_DIMS.height};
        return 1;
    }
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        wchar_t path[3];
        // Art is added only when the paint asks for layer 0, which is bit 1 << 0 = 1 of the mask,
        // and when the file id gives a path. Otherwise the banner adds nothing.
        if ((paint->layers & (1u << ACT_CREATE_BANNER_LAYER)) && FileIdToPath(ACT_CREATE_BANNER_FILE, path)) {
            const float w = (float)ACT_CREATE_BANNER_DIMS.width, h = (float)ACT_CREATE_BANNER_DIMS.height;
            FrameAddArt(hdr->frameId, {0, 0, paint->clientWidth, paint->clientHeight}, path, ACT_CREATE_BANNER_DIMS,
                        {0, 0}, {w, h}, ACT_CREATE_BANNER_OP, ACT_CREATE_BANNER_STAGE_FLAGS, ACT_CREATE_BANNER_LAYER,
                        nullptr);
        }
    }
    return FrameDefProc(hdr, param, out);
}

// The highlight border lets the mouse through.
int ActCreateNoHitProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_HIT_TEST_FRAME || hdr->msgId == FRAME_MSG_HIT_TEST_CLIENT)
        return 0;
    return FrameDefProc(hdr, param, out);
}

// Builds the start page's four children and applies the form last, when all of them exist to be
// placed.
void ActCreateStartCreate(uint32_t page) {
    const uint32_t header = FrameCreate(page, 0, ACT_CREATE_START_CHILD_HEADER, UiCtlTextProc, nullptr, L"Header");
    CtlTextSetCodedText(header, TextEncodeId(ACT_CREATE_START_TEXT_HEADER));
    FrameSetTextStyle(header, ACT_CREATE_TEXT_STYLE);
    const uint32_t create = FrameCreate(page, ACT_CREATE_START_STYLES_OPTION, ACT_CREATE_START_CHILD_BTN_CREATE,
                                        UiCtlBtnProc, nullptr, L"BtnCreate");
    CtlBtnSetCodedText(create, TextEncodeId(ACT_CREATE_START_TEXT_CREATE));
    const uint32_t border =
        FrameCreate(page, 0, ACT_CREATE_START_CHILD_BORDER, UiCtlHighlightProc, nullptr, L"BorderCreate");
    FrameSubclass(border, ActCreateNoHitProc, 0);
    FrameSetLayer(border, -1);
    const uint32_t banner =
        FrameCreate(page, 0, ACT_CREATE_START_CHILD_BANNER, ActCreateBannerProc, nullptr, L"ImgBanner");
    FrameSetLayer(banner, 1);
    FrameApplyForm(page, L"ActCreate-CreateLogin");
}

}  // namespace

int ActCreateStartProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        ActCreateStartCreate(hdr->frameId);
        return 1;
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.childCode == ACT_CREATE_START_CHILD_BTN_CREATE && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // The press is passed up as a notification of the page itself. ActCreateOnNotify
            // accepts it only with the value 1, so the two places must change together.
            FrameNotifyParent(hdr->frameId, ACT_CREATE_START_NOTIFY_CHOSEN, (void*)(uintptr_t)1, nullptr);
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Handles the frame's messages. Create, and notifications that were handled, end here with 1;
// everything else also reaches FrameDefProc, the destroy message included.
int ActCreateProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t frame = hdr->frameId;
    ActCreateInstance* p = ActCreateOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->styles |= ACT_CREATE_STYLES_ADDED;
        break;
    case FRAME_MSG_CREATE: {
        // The memory comes from MEM_ALLOC with the object constructed in place, so the destroy
        // branch must call the destructor and MemFree itself; delete would not match.
        p = new (MEM_ALLOC(sizeof(ActCreateInstance), 0)) ActCreateInstance{};
        *hdr->param = p;
        // The state must be set before ActCreateShowPage, which asserts a valid state and uses it
        // to pick the rows.
        p->state.SetState(CREATE_STATE_START);
        // The create result and the change of language arrive as broadcasts, and the frame
        // registers for both here.
        FrameRegisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
        FrameRegisterBroadcast(frame, FRAME_MSG_LANGUAGE);
        ActCreateShowPage(frame, *p);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        if (p) {
            p->~ActCreateInstance();
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_LANGUAGE:
        if (p)
            ActCreateShowPage(frame, *p);
        break;
    case FRAME_MSG_EVENT_MESSAGE: {
        const auto& message = *static_cast<const FrameMsgEventMessage*>(param);
        // The event broadcast carries results of other kinds too, so the code is checked before
        // the data is read as a create result.
        if (p && message.code == GC_RESULT_CREATE_ACCOUNT)
            ActCreateOnResult(frame, *p, message);
        break;
    }
    case FRAME_MSG_NOTIFY:
        if (p && ActCreateOnNotify(frame, *p, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

void ActCreateSetOps(const ActCreateOps* ops) {
    // Only the pointer is kept, so the table passed in must outlive its use.
    s_actCreateOps = ops ? ops : &ACT_CREATE_REAL_OPS;
}
