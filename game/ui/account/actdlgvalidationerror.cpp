// The e-mail validation dialog: the account's address was rejected or mail
// to it came back. The player changes the address, has the validation mail
// sent again, goes on or cancels.
#include <cstring>
#include <new>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllayout.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actdlg.h"
#include "game/ui/account/actdlglogin.h"
#include "game/ui/account/actfrlogin.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uierror.h"

namespace {

// Shows the account name with three link texts and a Cancel button. The change, continue and
// cancel clicks become notifications for the parent, while the resend click is handled here:
// Resend disables the dialog, puts up a wait child and sends the request, and
// ActDlgValidationErrorOnResult takes the answer from a broadcast. That answer ends in a sent
// notification, in an enabled dialog, or in an error child whose own notification either repeats
// the request or gives the dialog back.
constexpr uint32_t ACT_DLG_VALIDATION_ERROR_TEXT_ACCOUNT = 334;
// Entry i is the text of child ACT_DLG_VALIDATION_CHILD_CHANGE + i, so the order here has to
// follow the child codes.
constexpr uint32_t TEXT_LINKS[3] = {335, 336, 337};
constexpr uint32_t ACT_DLG_VALIDATION_ERROR_TEXT_CANCEL = 24;
constexpr uint32_t STYLES_ACCOUNT = 0x20300;
constexpr uint32_t STYLES_LINK = 0x300;
constexpr uint32_t STYLES_CANCEL = 0x222300;
constexpr uint32_t COLOR_TEXT = 0xFFF0F0F0;
constexpr uint32_t COLOR_ANCHOR = 0xFFFFEAB8;
constexpr uint32_t COLOR_ANCHOR_HOVER = 0xFFFFF5DF;
constexpr uint32_t TRANSACTION_VALIDATION = 4;
constexpr uint32_t ERROR_KIND_VALIDATION = 17;
constexpr uint32_t ACT_DLG_VALIDATION_ERROR_CODE_CANCELLED = 1;
constexpr size_t ACCOUNT_OFFSET = 4;  // the account name's byte in the login reply
constexpr size_t ACCOUNT_CHARS = 64;

struct ActDlgValidationErrorInstance {
    Ui::CLayout layout;
};

uint32_t ActDlgValidationErrorChild(uint32_t frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

// Starts a request, both from the link and as a retry from the error child. An earlier wait child
// is destroyed first so that its code names one child, and the broadcast is registered before the
// request so that the result cannot arrive unheard.
void Resend(uint32_t frame) {
    FrameEnable(frame, 0);
    if (const uint32_t old = ActDlgValidationErrorChild(frame, ACT_DLG_VALIDATION_CHILD_NET_WAIT))
        FrameDestroy(old);
    FrameCreate(frame, 0, ACT_DLG_VALIDATION_CHILD_NET_WAIT, DlgNetCancelProc, nullptr, nullptr);
    FrameRegisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
    GcApiRequestValidation();
}

void ActDlgValidationErrorOnResult(uint32_t frame, const FrameMsgEventMessage& message) {
    FrameUnregisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
    if (const uint32_t wait = ActDlgValidationErrorChild(frame, ACT_DLG_VALIDATION_CHILD_NET_WAIT))
        FrameDestroy(wait);
    // The code is the first four bytes of the message, copied with memcpy so that the data needs
    // no alignment. A message without data or with fewer bytes leaves 0 and takes the sent path.
    uint32_t code = 0;
    if (message.data && message.bytes >= sizeof(code))
        memcpy(&code, message.data, sizeof(code));
    if (code == 0) {
        FrameNotifyParent(frame, ACT_DLG_VALIDATION_NOTIFY_SENT, nullptr, nullptr);
        return;
    }
    // A cancelled request is not shown as an error: the dialog is just enabled again for another
    // choice.
    if (code == ACT_DLG_VALIDATION_ERROR_CODE_CANCELLED) {
        FrameEnable(frame, 1);
        return;
    }
    // The dialog stays disabled while the error child is up; the child's notification then decides
    // between a retry and enabling it.
    LogMsgA(LOG_DIAGNOSTIC, "Validation mail request failed: %u", code);
    if (const uint32_t old = ActDlgValidationErrorChild(frame, ACT_DLG_VALIDATION_CHILD_ERROR))
        FrameDestroy(old);
    UiErrorCreateFromRecord(frame, ACT_DLG_VALIDATION_CHILD_ERROR, ERROR_KIND_VALIDATION, message.data,
                            message.data ? message.bytes : 0);
}

void ActDlgValidationErrorCreate(const FrameMsgHdr* hdr, const ActDlgLoginSuccess* success) {
    const uint32_t frame = hdr->frameId;
    // The caller has to pass login data with a reply and a status of rejected or returned; the
    // reply is read below without a further check.
    ASSERT_TEXT(success && success->reply, "param");
    ASSERT_TEXT(success->emailStatus == NET_MAIL_VALIDATION_REJECTED ||
                    success->emailStatus == NET_MAIL_VALIDATION_RETURNED,
                "status == NET_MAIL_VALIDATION_REJECTED || status == NET_MAIL_VALIDATION_RETURNED");
    auto* p = new (MEM_ALLOC(sizeof(ActDlgValidationErrorInstance), 0)) ActDlgValidationErrorInstance{};
    *hdr->param = p;
    p->layout.SetFrame(frame);
    wchar_t account[ACCOUNT_CHARS];
    // Copies all 64 characters whatever the name's length, so the reply must reach that far: with
    // two-byte characters, bytes 4 to 131. The terminator set afterwards covers a name that fills
    // the field, at the cost of its last character.
    memcpy(account, static_cast<const uint8_t*>(success->reply) + ACCOUNT_OFFSET, sizeof(account));
    account[ACCOUNT_CHARS - 1] = 0;
    const uint32_t name = FrameCreate(frame, STYLES_ACCOUNT, ACT_DLG_VALIDATION_CHILD_ACCOUNT, UiCtlTextProc,
                                      nullptr, nullptr);
    CtlTextSetCodedText(name, TextEncode(ACT_DLG_VALIDATION_ERROR_TEXT_ACCOUNT, {{TEXT_PARAM_STR1, account}}));
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t link =
            FrameCreate(frame, STYLES_LINK, ACT_DLG_VALIDATION_CHILD_CHANGE + i, CtlTextMlProc, nullptr, nullptr);
        FrameSendMessage(link, CTLTEXTML_MSG_SET_TEXT_COLOR, const_cast<uint32_t*>(&COLOR_TEXT), nullptr);
        FrameSendMessage(link, CTLTEXTML_MSG_SET_ANCHOR_COLOR, const_cast<uint32_t*>(&COLOR_ANCHOR), nullptr);
        FrameSendMessage(link, CTLTEXTML_MSG_SET_ANCHOR_HOVER_COLOR, const_cast<uint32_t*>(&COLOR_ANCHOR_HOVER),
                         nullptr);
        CtlTextMlSetCodedText(link, TextEncodeId(TEXT_LINKS[i]));
    }
    const uint32_t cancel =
        FrameCreate(frame, STYLES_CANCEL, ACT_DLG_VALIDATION_CHILD_CANCEL, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(cancel, TextEncodeId(ACT_DLG_VALIDATION_ERROR_TEXT_CANCEL));
    Ui::CLayout& l = p->layout;
    l.BeginColumn(Ui::CLayout::H_FILL, Ui::CLayout::V_FILL, false);
    // The codes from ACCOUNT to CONTINUE are stacked in numeric order, so renumbering them changes
    // the order on screen, and a new code inside the range joins the column.
    for (uint32_t code = ACT_DLG_VALIDATION_CHILD_ACCOUNT; code <= ACT_DLG_VALIDATION_CHILD_CONTINUE; ++code)
        l.AddFrame(code, Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
    l.AddFrame(ACT_DLG_VALIDATION_CHILD_CANCEL, Ui::CLayout::H_CENTER, Ui::CLayout::V_BOTTOM, true);
    l.End();
}

bool ActDlgValidationErrorOnNotify(uint32_t frame, const FrameMsgNotify& notify) {
    const uint32_t kind = notify.notifyId;
    switch (notify.childCode) {
    case ACT_DLG_VALIDATION_CHILD_CHANGE:
        // The link of the text (the text only reports its links' clicks).
        if (kind == CTLTEXTML_NOTIFY_ANCHOR_CLICKED) {
            FrameNotifyParent(frame, ACT_DLG_VALIDATION_NOTIFY_CHANGE, nullptr, nullptr);
            return true;
        }
        return false;
    case ACT_DLG_VALIDATION_CHILD_RESEND:
        if (kind == CTLTEXTML_NOTIFY_ANCHOR_CLICKED) {
            Resend(frame);
            return true;
        }
        return false;
    case ACT_DLG_VALIDATION_CHILD_CONTINUE:
        if (kind == CTLTEXTML_NOTIFY_ANCHOR_CLICKED) {
            FrameNotifyParent(frame, ACT_DLG_VALIDATION_NOTIFY_CONTINUE, nullptr, nullptr);
            return true;
        }
        return false;
    case ACT_DLG_VALIDATION_CHILD_CANCEL:
        if (kind == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotifyParent(frame, ACT_DLG_VALIDATION_NOTIFY_CANCEL, nullptr, nullptr);
            return true;
        }
        return false;
    // CANCEL from the error child sends the request again, and OK returns to the dialog. The child
    // is destroyed first in both cases.
    case ACT_DLG_VALIDATION_CHILD_ERROR:
        if (kind == UI_ERROR_NOTIFY_CANCEL) {
            FrameDestroy(notify.frameId);
            Resend(frame);
            return true;
        }
        if (kind == UI_ERROR_NOTIFY_OK) {
            FrameDestroy(notify.frameId);
            FrameEnable(frame, 1);
            return true;
        }
        return false;
    case ACT_DLG_VALIDATION_CHILD_NET_WAIT:
        if (kind == DLG_NET_CANCEL_NOTIFY_CANCEL) {
            // Only the wait child is disabled here, against a second cancel. It stays up and the
            // broadcast stays registered until a result arrives and ActDlgValidationErrorOnResult
            // ends both; a code of 1 then enables the dialog.
            FrameEnable(notify.frameId, 0);
            GcApiCancelTransaction(TRANSACTION_VALIDATION);
            return true;
        }
        return false;
    default:
        return false;
    }
}

}  // namespace

int ActDlgValidationErrorProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    auto* p = hdr->param ? static_cast<ActDlgValidationErrorInstance*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefDlgProc;
        break;
    case FRAME_MSG_CREATE:
        // The parameter points to a slot that holds the pointer to the login data. A null
        // parameter is passed on as null and meets the assertion in the create function.
        ActDlgValidationErrorCreate(hdr, param ? *static_cast<const ActDlgLoginSuccess* const*>(param) : nullptr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (p) {
            // Undoes the placement new of the create function: destructor, MemFree, then an empty
            // slot, so that a later layout message finds p null.
            p->~ActDlgValidationErrorInstance();
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY:
        if (ActDlgValidationErrorOnNotify(id, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    case FRAME_MSG_EVENT_MESSAGE: {
        const auto& message = *static_cast<const FrameMsgEventMessage*>(param);
        // Results of other requests can reach this case too and must not end the wait for the mail
        // request.
        if (message.code == GC_RESULT_VALIDATION)
            ActDlgValidationErrorOnResult(id, message);
        break;
    }
    case FRAME_MSG_LAYOUT:
        if (p)
            p->layout.ApplyToClient(*static_cast<const FrameMsgLayout*>(param));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
