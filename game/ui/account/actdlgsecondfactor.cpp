// The second-factor dialog: the login client asked for an extra code; the
// player types it, keeps or clears the check box, and both go to the login
// client.
#include <cstring>
#include <new>

#include "base/os/osalloc.h"
#include "base/services/url.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllayout.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actdlg.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/uiroot.h"

namespace {

// Runs the dialog that collects an extra login code: creation builds the children and their
// layout, and a click on OK passes the typed code and the check state to GcApiLoginSecondaryAuth.
// That click does not close anything; the dialog stays up until a GC_RESULT_LOGIN event message
// arrives and then asks the parent to close it. Cancel asks the parent at once with the same
// notification, so the parent cannot tell the two endings apart by it. The layout lives in an
// instance kept in the frame's param slot from create to destroy.
constexpr uint32_t KIND_APP = 4;
constexpr uint32_t TEXT_PROMPT_APP = 99707;
constexpr uint32_t TEXT_PROMPT_OTHER = 88922;
constexpr uint32_t TEXT_SITE = 100278;
constexpr uint32_t TEXT_CODE = 100276;
constexpr uint32_t ACT_DLG_SECOND_FACTOR_TEXT_REMEMBER = 100277;
constexpr uint32_t ACT_DLG_SECOND_FACTOR_TEXT_OK = 173;
constexpr uint32_t ACT_DLG_SECOND_FACTOR_TEXT_CANCEL = 24;
constexpr uint32_t ACT_DLG_SECOND_FACTOR_STYLES_EDIT = 0xC00100;
constexpr uint32_t STYLES_CHECK = 0x8000;
constexpr uint32_t STYLES_OK = 0x24100;
constexpr uint32_t ACT_DLG_SECOND_FACTOR_STYLES_CANCEL = 0x22100;
// The edit's limit is CODE_CHARS + 1 = 9 and the buffer that receives its text has 16 elements, so
// nine characters and a terminator fit. A longer code needs both checked.
constexpr uint32_t CODE_CHARS = 8;
constexpr uint32_t CODE_BUFFER_CHARS = 16;
constexpr uint32_t URL_ID_ACCOUNT_SITE = 10;
constexpr uint32_t URL_CHARS = 256;
// A click in the site text counts only when its anchor parameter equals this number, so the link
// inside that text has to carry 1.
constexpr uint32_t SITE_LINK = 1;
constexpr float DIALOG_WIDTH = 400.0f;
constexpr float DIALOG_HEIGHT = 200.0f;

struct ActDlgSecondFactorInstance {
    Ui::CLayout layout;
};

uint32_t ActDlgSecondFactorChild(uint32_t frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

uint32_t ActDlgSecondFactorMakeMarkup(uint32_t frame, uint32_t code, const CodedString* text) {
    const uint32_t child = FrameCreate(frame, 0, code, CtlTextMlProc, nullptr, nullptr);
    CtlTextMlSetCodedText(child, text);
    return child;
}

uint32_t ActDlgSecondFactorMakeButton(uint32_t frame, uint32_t code, uint32_t styles, uint32_t textId) {
    const uint32_t button = FrameCreate(frame, styles, code, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(button, TextEncodeId(textId));
    return button;
}

void ActDlgSecondFactorCreate(const FrameMsgHdr* hdr, uint32_t kind) {
    const uint32_t frame = hdr->frameId;
    auto* p = new (MEM_ALLOC(sizeof(ActDlgSecondFactorInstance), 0)) ActDlgSecondFactorInstance{};
    *hdr->param = p;
    p->layout.SetFrame(frame);
    // The login result comes as a broadcast, so without this registration the dialog would stay
    // open after OK. The handler of that result unregisters it.
    FrameRegisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
    ActDlgSecondFactorMakeMarkup(frame, ACT_DLG_SECOND_FACTOR_CHILD_PROMPT,
               TextEncodeId(kind == KIND_APP ? TEXT_PROMPT_APP : TEXT_PROMPT_OTHER));
    wchar_t site[URL_CHARS];
    UrlGet(URL_ID_ACCOUNT_SITE, URL_CHARS, site);
    ActDlgSecondFactorMakeMarkup(frame, ACT_DLG_SECOND_FACTOR_CHILD_SITE, TextEncode(TEXT_SITE, {{TEXT_PARAM_STR1, site}}));
    const uint32_t label = FrameCreate(frame, 0, ACT_DLG_SECOND_FACTOR_CHILD_LABEL, UiCtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(label, TextEncodeId(TEXT_CODE));
    const uint32_t edit = FrameCreate(frame, ACT_DLG_SECOND_FACTOR_STYLES_EDIT, ACT_DLG_SECOND_FACTOR_CHILD_CODE, UiCtlEditProc, nullptr,
                                      nullptr);
    CtlEditSetMaxChars(edit, CODE_CHARS + 1);
    const uint32_t check = ActDlgSecondFactorMakeButton(frame, ACT_DLG_SECOND_FACTOR_CHILD_REMEMBER, STYLES_CHECK, ACT_DLG_SECOND_FACTOR_TEXT_REMEMBER);
    // The box starts checked: a player who leaves it alone sends 1 with the code.
    FrameSendMessage(check, CTL_BTN_MSG_SET_CHECKED, reinterpret_cast<void*>((uintptr_t)1), nullptr);
    ActDlgSecondFactorMakeButton(frame, ACT_DLG_SECOND_FACTOR_CHILD_OK, STYLES_OK, ACT_DLG_SECOND_FACTOR_TEXT_OK);
    ActDlgSecondFactorMakeButton(frame, ACT_DLG_SECOND_FACTOR_CHILD_CANCEL, ACT_DLG_SECOND_FACTOR_STYLES_CANCEL, ACT_DLG_SECOND_FACTOR_TEXT_CANCEL);
    Ui::CLayout& l = p->layout;
    // The layout names the children by their codes, not by their frame ids. The first End below
    // closes the button row, the second closes this column.
    l.BeginColumn(Ui::CLayout::H_FILL, Ui::CLayout::V_FILL, false);
    l.AddFrame(ACT_DLG_SECOND_FACTOR_CHILD_PROMPT, Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
    l.AddFrame(ACT_DLG_SECOND_FACTOR_CHILD_LABEL, Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
    l.AddFrame(ACT_DLG_SECOND_FACTOR_CHILD_CODE, Ui::CLayout::H_CENTER, Ui::CLayout::V_TOP, true)
        ->SetDims({100.0f, 0.0f}, Ui::CLayout::DIMS_FIXED);
    l.AddFrame(ACT_DLG_SECOND_FACTOR_CHILD_REMEMBER, Ui::CLayout::H_CENTER, Ui::CLayout::V_TOP, true);
    l.AddFrame(ACT_DLG_SECOND_FACTOR_CHILD_SITE, Ui::CLayout::H_FILL, Ui::CLayout::V_BOTTOM, true);
    l.BeginRow(Ui::CLayout::H_CENTER, Ui::CLayout::V_BOTTOM, true);
    l.AddFrame(ACT_DLG_SECOND_FACTOR_CHILD_OK, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true)
        ->SetDims({100.0f, 0.0f}, Ui::CLayout::DIMS_FIXED);
    l.AddFrame(ACT_DLG_SECOND_FACTOR_CHILD_CANCEL, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true)
        ->SetDims({100.0f, 0.0f}, Ui::CLayout::DIMS_FIXED);
    l.End();
    l.End();
    FrameSetFocus(edit);
}

// Returns true only for a click it handled; the dialog procedure then returns 1 and skips the base
// procedure.
bool ActDlgSecondFactorOnNotify(uint32_t frame, const FrameMsgNotify& notify) {
    switch (notify.childCode) {
    case ACT_DLG_SECOND_FACTOR_CHILD_OK:
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // Disabling the button keeps a second click from sending the code again while the
            // login is pending. It is not enabled again here, since the next login result ends the
            // dialog.
            FrameEnable(notify.frameId, 0);
            wchar_t code[CODE_BUFFER_CHARS];
            CtlEditGetText(ActDlgSecondFactorChild(frame, ACT_DLG_SECOND_FACTOR_CHILD_CODE), code, CODE_BUFFER_CHARS);
            // Starts at 0 so that the box counts as cleared if the message writes nothing; a
            // nonzero answer is passed on as 1.
            uint32_t checked = 0;
            FrameSendMessage(ActDlgSecondFactorChild(frame, ACT_DLG_SECOND_FACTOR_CHILD_REMEMBER), CTL_BTN_MSG_GET_CHECKED, nullptr,
                             &checked);
            GcApiLoginSecondaryAuth(code, checked ? 1u : 0u);
            return true;
        }
        return false;
    case ACT_DLG_SECOND_FACTOR_CHILD_CANCEL:
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameEnable(notify.frameId, 0);
            FrameNotifyParent(frame, ACT_DLG_SECOND_FACTOR_NOTIFY_CLOSE, nullptr, nullptr);
            return true;
        }
        return false;
    case ACT_DLG_SECOND_FACTOR_CHILD_SITE:
        if (notify.notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICKED && (uintptr_t)notify.param == SITE_LINK) {
            UiOpenUrl(URL_ID_ACCOUNT_SITE);
            return true;
        }
        return false;
    default:
        return false;
    }
}

}  // namespace

int ActDlgSecondFactorProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    auto* p = hdr->param ? static_cast<ActDlgSecondFactorInstance*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefDlgProc;
        break;
    case FRAME_MSG_CREATE:
        // The create parameter points to a slot that holds the kind itself as a pointer-sized
        // integer, not the address of a kind. A null parameter gives kind 0 and so
        // TEXT_PROMPT_OTHER.
        ActDlgSecondFactorCreate(hdr, (uint32_t)(uintptr_t)(param ? *static_cast<void* const*>(param) : nullptr));
        return 1;
    case FRAME_MSG_DESTROY:
        if (p) {
            // The instance was built with placement new in MEM_ALLOC memory, so it needs an
            // explicit destructor call before MemFree. The cleared slot makes p null for a later
            // message, which the layout case checks.
            p->~ActDlgSecondFactorInstance();
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY:
        if (ActDlgSecondFactorOnNotify(id, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    case FRAME_MSG_EVENT_MESSAGE:
        // A login result ends the step; the login dialog shows the result.
        if (static_cast<const FrameMsgEventMessage*>(param)->code == GC_RESULT_LOGIN) {
            // Unregistering first limits the dialog to one close notification from here, even if
            // another login result is broadcast before the parent destroys it.
            FrameUnregisterBroadcast(id, FRAME_MSG_EVENT_MESSAGE);
            FrameNotifyParent(id, ACT_DLG_SECOND_FACTOR_NOTIFY_CLOSE, nullptr, nullptr);
        }
        break;
    case FRAME_MSG_MEASURE: {
        // The base procedure measures first and its size is then overwritten, so the dialog asks
        // for 400 by 200 whatever the base worked out; only the base's return value is kept.
        const int result = FrameDefProc(hdr, param, out);
        *static_cast<const FrameMsgMeasure*>(param)->size = {DIALOG_WIDTH, DIALOG_HEIGHT};
        return result;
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
