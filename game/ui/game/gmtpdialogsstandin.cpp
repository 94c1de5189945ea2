// Stand-in of the game view's template dialogs (gmtpdialogs.h): opens,
// closes and answers for them as the game view will.
#include "game/ui/game/gmtpdialogs.h"

#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templatesworld.h"

namespace {

// A host frame registers for the template UI codes and turns them into opening, closing or looking
// up one of its child dialogs. An open request is checked first, then the skill or equipment
// variant is chosen by template type, and the child is created from that dialog's table row. The
// host keeps no state of its own: a dialog counts as open when the child at 64 plus its number
// exists. A handled code returns 1 even when the request is refused.
struct GmTpDialogRow {
    FrameProc proc;
    const wchar_t* name;
    uint32_t dialogFlags;
    uint32_t title;
};
constexpr uint32_t GM_TP_DIALOG_STYLES = 0x20;
// By dialog (TEMPLATES_DIALOG_*): the rows of the game view's floating
// windows.
const GmTpDialogRow s_gmTpDialogs[GM_INT_TEMPLATES_DIALOGS] = {
    {TempltCodeProc, L"TempltCodeEquip", 0x41, 50525}, {TempltCodeProc, L"TempltCodeSkill", 0x41, 50526},
    {TempltLoadProc, L"TempltLoadEquip", 0x59, 50525}, {TempltLoadProc, L"TempltLoadSkill", 0x59, 50526},
    {TempltManageProc, L"TempltManage", 0x59, 54203},  {TempltSaveProc, L"TempltSaveEquip", 0x59, 50530},
    {TempltSaveProc, L"TempltSaveSkill", 0x59, 50531},
};
// The map kind of a game map (not an outpost).
constexpr uint32_t GM_TP_MAP_KIND_GAME = 1;

// Anything but the skill type counts as equipment, so callers turn away types out of range first.
uint32_t GmTpDialogOf(uint32_t type, uint32_t skillDialog, uint32_t equipDialog) {
    return type == ACCOUNT_TEMPLATE_TYPE_SKILL ? skillDialog : equipDialog;
}

// Opens a dialog with the record as its create parameter; an open one stays
// (reopen: it is made anew).
void GmTpOpen(uint32_t host, uint32_t dialog, void* record, bool reopen) {
    // Dialog 4, for example, becomes child 68. The number also indexes the table, so it must be
    // below GM_INT_TEMPLATES_DIALOGS.
    const uint32_t code = GM_TP_DIALOGS_FIRST_CHILD + dialog;
    if (const uint32_t open = FrameGetChild(host, code)) {
        if (!reopen) {
            // The dialog already open keeps the record it was created with; the new one is not
            // passed on.
            FrameActivate(open);
            return;
        }
        // The old child goes first because the new one takes the same code.
        FrameDestroy(open);
    }
    const GmTpDialogRow& row = s_gmTpDialogs[dialog];
    const uint32_t window = FrameCreate(host, GM_TP_DIALOG_STYLES, code, row.proc, record, row.name);
    FrameSubclass(window, UiCtlDlgProc, row.dialogFlags);
    FrameSetTitle(window, TextEncodeId(row.title));
}

}  // namespace

int GmTemplatesDialogsProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t host = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // Registers every code from the first to the last, which relies on their values being
        // consecutive.
        for (uint32_t code = TEMPLATES_UI_CLOSE; code <= TEMPLATES_UI_OPEN_CODE; ++code)
            FrameRegisterBroadcast(host, code);
        break;
    case TEMPLATES_UI_CLOSE: {
        // The dialog's number is the pointer value itself; one out of range is ignored.
        const uint32_t dialog = (uint32_t)(uintptr_t)param;
        if (dialog < GM_INT_TEMPLATES_DIALOGS) {
            if (const uint32_t window = FrameGetChild(host, GM_TP_DIALOGS_FIRST_CHILD + dialog))
                FrameDestroy(window);
        }
        return 1;
    }
    case TEMPLATES_UI_IS_SHOWN: {
        const uint32_t dialog = (uint32_t)(uintptr_t)param;
        // Only a 1 is ever written, so the asker must start its result at 0 to recognise a closed
        // dialog.
        if (out && dialog < GM_INT_TEMPLATES_DIALOGS && FrameGetChild(host, GM_TP_DIALOGS_FIRST_CHILD + dialog))
            *static_cast<uint32_t*>(out) = 1;
        return 1;
    }
    case TEMPLATES_UI_OPEN_LOAD: {
        const auto* open = static_cast<const TemplatesOpenLoad*>(param);
        if (!open || open->type >= ACCOUNT_TEMPLATE_TYPES)
            return 1;
        // Only loading is refused on a game map; the manage, save and code dialogs still open
        // there.
        if (ITemplatesWorld()->mapKind() == GM_TP_MAP_KIND_GAME) {
            LogMsgA(LOG_VERBOSE, "Templates: no load window on a game map");
            return 1;
        }
        GmTpOpen(host, GmTpDialogOf(open->type, TEMPLATES_DIALOG_LOAD_SKILL, TEMPLATES_DIALOG_LOAD_EQUIP), param,
                 false);
        return 1;
    }
    case TEMPLATES_UI_OPEN_MANAGE:
        if (param)
            GmTpOpen(host, TEMPLATES_DIALOG_MANAGE, param, false);
        return 1;
    case TEMPLATES_UI_OPEN_SAVE: {
        const auto* open = static_cast<const TemplatesOpenSave*>(param);
        // Saving needs a source: either an agent or ready template data.
        if (!open || open->type >= ACCOUNT_TEMPLATE_TYPES || (!open->agent && !open->data))
            return 1;
        GmTpOpen(host, GmTpDialogOf(open->type, TEMPLATES_DIALOG_SAVE_SKILL, TEMPLATES_DIALOG_SAVE_EQUIP), param,
                 false);
        return 1;
    }
    case TEMPLATES_UI_OPEN_CODE: {
        const auto* open = static_cast<const TemplatesOpenCode*>(param);
        if (!open || open->type >= ACCOUNT_TEMPLATE_TYPES)
            return 1;
        // Made anew each time, so the window is always created with the latest record.
        GmTpOpen(host, GmTpDialogOf(open->type, TEMPLATES_DIALOG_CODE_SKILL, TEMPLATES_DIALOG_CODE_EQUIP), param,
                 true);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
