// The e-mail change dialog: a new account name (an e-mail address) twice
// and the password; the auth server makes the change.
#include <cstring>
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllayout.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actdlg.h"
#include "game/ui/account/actfrlogin.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uierror.h"
#include "net/gamelib/gmname.h"

namespace {

// Runs the dialog that changes the account's e-mail address. The submit button opens once the
// three boxes hold text; submitting checks the addresses locally, disables the dialog, puts up a
// wait box and sends the request. The answer comes back as a broadcast event, for which the dialog
// is registered only from the request until that answer. Success is passed to the parent, a
// cancelled request reopens the dialog, and other codes open an error box whose buttons either
// submit again or return to editing.
constexpr uint32_t ACT_CTL_CHANGE_EMAIL_TEXT_TITLE = 310;
constexpr uint32_t TEXT_EMAIL1 = 312;
constexpr uint32_t TEXT_EMAIL2 = 313;
constexpr uint32_t ACT_CTL_CHANGE_EMAIL_TEXT_PASSWORD = 172;
constexpr uint32_t TEXT_SUBMIT = 33;
constexpr uint32_t ACT_CTL_CHANGE_EMAIL_TEXT_CANCEL = 24;
constexpr uint32_t TEXT_BAD_ADDRESS = 1276;
constexpr uint32_t TEXT_SAME_ADDRESS = 317;
constexpr uint32_t TEXT_ENTRIES_DIFFER = 316;
constexpr uint32_t STYLES_TITLE = 0x40000;
constexpr uint32_t STYLES_SUBMIT = 0x224002;
constexpr uint32_t ACT_CTL_CHANGE_EMAIL_STYLES_CANCEL = 0x222000;
constexpr uint32_t COLOR_LABEL = 0xFFFFEAB8;
// Buffer size with the terminator, used for the typed names, the current name and the limit of
// both address boxes.
constexpr uint32_t NAME_CHARS = 64;
constexpr uint32_t PASSWORD_CHARS = 101;
constexpr uint32_t TRANSACTION_CHANGE = 2;
constexpr uint32_t ERROR_KIND_CHANGE = 16;
// The one non-zero result that reopens the dialog without an error box.
constexpr uint32_t ACT_CTL_CHANGE_EMAIL_CODE_CANCELLED = 1;

// Lives from the create message to the destroy message. The layout is filled once on creation and
// applied again on each layout message.
struct ActCtlChangeEmailInstance {
    Ui::CLayout layout;
};

uint32_t ActCtlChangeEmailChild(uint32_t frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

void ActCtlChangeEmailWipe(wchar_t* text, size_t chars) {
    volatile wchar_t* p = text;
    for (size_t i = 0; i < chars; ++i)
        p[i] = 0;
}

// Tests only that there is text; whether the addresses are valid and equal is left to the submit.
// A missing box counts as empty, so the button stays off.
void UpdateSubmit(uint32_t frame) {
    bool ready = true;
    for (uint32_t code : {ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL1, ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL2,
                          ACT_CTL_CHANGE_EMAIL_CHILD_PASSWORD}) {
        const uint32_t edit = ActCtlChangeEmailChild(frame, code);
        ready = ready && edit && CtlEditGetTextLength(edit) > 0;
    }
    FrameEnable(ActCtlChangeEmailChild(frame, ACT_CTL_CHANGE_EMAIL_CHILD_SUBMIT), ready ? 1 : 0);
}

void ShowError(uint32_t frame, const CodedString* text) {
    // Error boxes share one child code, so the old one has to go before a new one takes that code.
    if (const uint32_t old = ActCtlChangeEmailChild(frame, ACT_CTL_CHANGE_EMAIL_CHILD_ERROR))
        FrameDestroy(old);
    UiErrorCreateDialog(frame, ACT_CTL_CHANGE_EMAIL_CHILD_ERROR, text, false, false);
}

// Checks in order that the new address is valid, that it differs from the current name and that
// both entries match. The first failure shows its error and returns with nothing sent and the
// dialog's enabled state untouched. It is also the retry path of the error box, so it reads the
// boxes anew each time.
void ActCtlChangeEmailSubmit(uint32_t frame) {
    wchar_t name[NAME_CHARS];
    CtlEditGetText(ActCtlChangeEmailChild(frame, ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL1), name, NAME_CHARS);
    wchar_t checked[NAME_CHARS];
    if (GmEmailValidate(checked, name, NAME_CHARS, 0) != GM_RESULT_OK) {
        ShowError(frame, TextEncode(TEXT_BAD_ADDRESS, {{TEXT_PARAM_STR1, name}}));
        return;
    }
    wchar_t current[NAME_CHARS];
    GcApiGetAccountName(current, NAME_CHARS);
    // An exact comparison: an address that differs from the current one only in letter case passes
    // as new.
    if (wcscmp(name, current) == 0) {
        ShowError(frame, TextEncodeId(TEXT_SAME_ADDRESS));
        return;
    }
    wchar_t again[NAME_CHARS];
    CtlEditGetText(ActCtlChangeEmailChild(frame, ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL2), again, NAME_CHARS);
    if (wcscmp(name, again) != 0) {
        ShowError(frame, TextEncodeId(TEXT_ENTRIES_DIFFER));
        return;
    }
    // Read only after the address checks, so their early returns leave no password in this frame's
    // stack.
    wchar_t password[PASSWORD_CHARS];
    CtlEditGetText(ActCtlChangeEmailChild(frame, ACT_CTL_CHANGE_EMAIL_CHILD_PASSWORD), password, PASSWORD_CHARS);
    // Keeps the player from editing or submitting again while the request runs. The dialog is
    // enabled again by a cancelled result or by the OK of the error box.
    FrameEnable(frame, 0);
    if (const uint32_t old = ActCtlChangeEmailChild(frame, ACT_CTL_CHANGE_EMAIL_CHILD_NET_WAIT))
        FrameDestroy(old);
    FrameCreate(frame, 0, ACT_CTL_CHANGE_EMAIL_CHILD_NET_WAIT, DlgNetCancelProc, nullptr, nullptr);
    // Registered before the request goes out, so an answer that arrives at once is still heard.
    // ActCtlChangeEmailOnResult takes the registration back.
    FrameRegisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
    GcApiChangeEmail(name, password);
    ActCtlChangeEmailWipe(password, PASSWORD_CHARS);
}

// Ends the wait that ActCtlChangeEmailSubmit began: the wait box and the broadcast registration go
// first, whatever the result, so that a retry can set up both again.
void ActCtlChangeEmailOnResult(uint32_t frame, const FrameMsgEventMessage& message) {
    if (const uint32_t wait = ActCtlChangeEmailChild(frame, ACT_CTL_CHANGE_EMAIL_CHILD_NET_WAIT))
        FrameDestroy(wait);
    FrameUnregisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
    ActFrLoginEmailChange change = {};
    // Copies no more than the record holds. A shorter message leaves the remaining fields zero,
    // and extra bytes of a longer one are ignored.
    if (message.data)
        memcpy(&change, message.data, message.bytes < sizeof(change) ? message.bytes : sizeof(change));
    // Zero means success, and the record starts as zeros. A message under four bytes carries no
    // full code, so it is turned into 0xFFFFFFFF and takes the failure path.
    if (message.bytes < sizeof(uint32_t))
        change.code = (uint32_t)-1;
    // The names come from message bytes that may lack a terminator; index 63 is taken as the last
    // slot of each.
    change.oldName[63] = 0;
    change.newName[63] = 0;
    if (change.code == 0) {
        // The record is a local of this call, so its address is good only until the notice
        // returns. The dialog stays disabled after a success.
        FrameNotifyParent(frame, ACT_CTL_CHANGE_EMAIL_NOTIFY_CHANGED, &change, nullptr);
        return;
    }
    if (change.code == ACT_CTL_CHANGE_EMAIL_CODE_CANCELLED) {
        FrameEnable(frame, 1);
        return;
    }
    LogMsgA(LOG_DIAGNOSTIC, "E-mail change failed: %u", change.code);
    if (const uint32_t old = ActCtlChangeEmailChild(frame, ACT_CTL_CHANGE_EMAIL_CHILD_ERROR))
        FrameDestroy(old);
    // The size passed is that of the bytes received, capped at the record's own size. The dialog
    // stays disabled behind the error box until one of its buttons is handled.
    UiErrorCreateFromRecord(frame, ACT_CTL_CHANGE_EMAIL_CHILD_ERROR, ERROR_KIND_CHANGE, &change,
                            message.bytes < sizeof(change) ? message.bytes : (uint32_t)sizeof(change));
}

uint32_t MakeLabel(uint32_t frame, uint32_t code, uint32_t textId, const wchar_t* name) {
    const uint32_t text = FrameCreate(frame, 0, code, UiCtlTextProc, nullptr, name);
    CtlTextSetCodedText(text, TextEncodeId(textId));
    const GrColor color = {COLOR_LABEL};
    FrameSendMessage(text, CTLTEXT_MSG_SET_COLOR, const_cast<GrColor*>(&color), nullptr);
    return text;
}

uint32_t MakeEdit(uint32_t frame, uint32_t code, uint32_t styles, uint32_t chars, const wchar_t* name) {
    const uint32_t edit = FrameCreate(frame, styles, code, UiCtlEditProc, nullptr, name);
    CtlEditSetMaxChars(edit, chars);
    return edit;
}

void ActCtlChangeEmailCreate(const FrameMsgHdr* hdr) {
    const uint32_t frame = hdr->frameId;
    auto* p = new (MEM_ALLOC(sizeof(ActCtlChangeEmailInstance), 0)) ActCtlChangeEmailInstance{};
    *hdr->param = p;
    // The layout is bound to the frame before any child code is added to it.
    p->layout.SetFrame(frame);
    wchar_t current[NAME_CHARS];
    GcApiGetAccountName(current, NAME_CHARS);
    current[NAME_CHARS - 1] = 0;
    const uint32_t title = FrameCreate(frame, STYLES_TITLE, ACT_CTL_CHANGE_EMAIL_CHILD_TITLE, UiCtlTextProc,
                                       nullptr, L"TxtTitle");
    CtlTextSetCodedText(title, TextEncode(ACT_CTL_CHANGE_EMAIL_TEXT_TITLE, {{TEXT_PARAM_STR1, current}}));
    MakeLabel(frame, ACT_CTL_CHANGE_EMAIL_CHILD_TXT_EMAIL1, TEXT_EMAIL1, L"TxtEmail1");
    MakeEdit(frame, ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL1, 0, NAME_CHARS, L"EditEmail1");
    MakeLabel(frame, ACT_CTL_CHANGE_EMAIL_CHILD_TXT_EMAIL2, TEXT_EMAIL2, L"TxtEmail2");
    MakeEdit(frame, ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL2, 0, NAME_CHARS, L"EditEmail2");
    MakeLabel(frame, ACT_CTL_CHANGE_EMAIL_CHILD_TXT_PASSWORD, ACT_CTL_CHANGE_EMAIL_TEXT_PASSWORD, L"TxtPass");
    MakeEdit(frame, ACT_CTL_CHANGE_EMAIL_CHILD_PASSWORD, CTL_EDIT_STYLE_PASSWORD, PASSWORD_CHARS, L"EditPass");
    const uint32_t submit =
        FrameCreate(frame, STYLES_SUBMIT, ACT_CTL_CHANGE_EMAIL_CHILD_SUBMIT, UiCtlBtnProc, nullptr, L"BtnSubmit");
    CtlBtnSetCodedText(submit, TextEncodeId(TEXT_SUBMIT));
    // The boxes start empty, so the button starts off; UpdateSubmit turns it on after an edit
    // change.
    FrameEnable(submit, 0);
    const uint32_t cancel =
        FrameCreate(frame, ACT_CTL_CHANGE_EMAIL_STYLES_CANCEL, ACT_CTL_CHANGE_EMAIL_CHILD_CANCEL, UiCtlBtnProc, nullptr, L"BtnCancel");
    CtlBtnSetCodedText(cancel, TextEncodeId(ACT_CTL_CHANGE_EMAIL_TEXT_CANCEL));
    Ui::CLayout& l = p->layout;
    // The column holds the title, labels and boxes, and at its bottom a row with the two buttons.
    // The first End closes that row and the second the column, so the calls have to stay in pairs.
    l.BeginColumn(Ui::CLayout::H_FILL, Ui::CLayout::V_FILL, false);
    for (uint32_t code : {ACT_CTL_CHANGE_EMAIL_CHILD_TITLE, ACT_CTL_CHANGE_EMAIL_CHILD_TXT_EMAIL1,
                          ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL1, ACT_CTL_CHANGE_EMAIL_CHILD_TXT_EMAIL2,
                          ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL2, ACT_CTL_CHANGE_EMAIL_CHILD_TXT_PASSWORD,
                          ACT_CTL_CHANGE_EMAIL_CHILD_PASSWORD})
        l.AddFrame(code, Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
    l.BeginRow(Ui::CLayout::H_CENTER, Ui::CLayout::V_BOTTOM, true);
    l.AddFrame(ACT_CTL_CHANGE_EMAIL_CHILD_SUBMIT, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true);
    l.AddFrame(ACT_CTL_CHANGE_EMAIL_CHILD_CANCEL, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true);
    l.End();
    l.End();
    FrameApplyForm(frame, L"ActCtlChangeEmail");
}

// Sorts notices by child first and by kind second. False means the notice was not used, and the
// caller passes it on to the default procedure.
bool ActCtlChangeEmailOnNotify(uint32_t frame, const FrameMsgNotify& notify) {
    const uint32_t kind = notify.notifyId;
    switch (notify.childCode) {
    case ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL1:
    case ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL2:
    case ACT_CTL_CHANGE_EMAIL_CHILD_PASSWORD:
        if (kind == CTL_EDIT_NOTIFY_CHANGED) {
            UpdateSubmit(frame);
            return true;
        }
        return false;
    case ACT_CTL_CHANGE_EMAIL_CHILD_SUBMIT:
        if (kind == CTL_BTN_NOTIFY_CLICKED) {
            ActCtlChangeEmailSubmit(frame);
            return true;
        }
        return false;
    case ACT_CTL_CHANGE_EMAIL_CHILD_CANCEL:
        if (kind == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotifyParent(frame, ACT_CTL_CHANGE_EMAIL_NOTIFY_CANCEL, nullptr, nullptr);
            return true;
        }
        return false;
    case ACT_CTL_CHANGE_EMAIL_CHILD_NET_WAIT:
        if (kind == DLG_NET_CANCEL_NOTIFY_CANCEL) {
            // The wait box is disabled so the cancel cannot be pressed twice, but it stays up: the
            // dialog reopens only when the result message reaches ActCtlChangeEmailOnResult.
            FrameEnable(notify.frameId, 0);
            GcApiCancelTransaction(TRANSACTION_CHANGE);
            return true;
        }
        return false;
    case ACT_CTL_CHANGE_EMAIL_CHILD_ERROR:
        // This button submits again with the boxes as they stand. The error box is removed first,
        // and the dialog is not enabled in between.
        if (kind == UI_ERROR_NOTIFY_CANCEL) {
            FrameDestroy(notify.frameId);
            ActCtlChangeEmailSubmit(frame);
            return true;
        }
        // Returns to editing: the password is emptied while both addresses are kept. The dialog is
        // enabled before the focus is set, and UpdateSubmit turns the button off because one box
        // is now empty.
        if (kind == UI_ERROR_NOTIFY_OK) {
            const uint32_t password = ActCtlChangeEmailChild(frame, ACT_CTL_CHANGE_EMAIL_CHILD_PASSWORD);
            CtlEditSetText(password, L"");
            FrameDestroy(notify.frameId);
            FrameEnable(frame, 1);
            UpdateSubmit(frame);
            FrameSetFocus(password);
            return true;
        }
        return false;
    default:
        return false;
    }
}

}  // namespace

int ActCtlChangeEmailProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    // Null before creation and after destruction, so the cases that use the instance test it
    // first.
    auto* p = hdr->param ? static_cast<ActCtlChangeEmailInstance*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefDlgProc;
        break;
    case FRAME_MSG_CREATE:
        ActCtlChangeEmailCreate(hdr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (p) {
            p->~ActCtlChangeEmailInstance();
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY:
        if (ActCtlChangeEmailOnNotify(id, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    case FRAME_MSG_EVENT_MESSAGE: {
        const auto& message = *static_cast<const FrameMsgEventMessage*>(param);
        // The broadcast carries other events too; only the result of this request is taken, and
        // the message still goes on to the default procedure.
        if (message.code == GC_RESULT_CHANGE_EMAIL)
            ActCtlChangeEmailOnResult(id, message);
        break;
    }
    case FRAME_MSG_LAYOUT:
        // Messages that arrive while there is no instance are left to the default handling alone.
        if (p)
            p->layout.ApplyToClient(*static_cast<const FrameMsgLayout*>(param));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
