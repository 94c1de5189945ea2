// The delete confirmation: the player types the character's name (in any
// case and spacing that normalises to it) before Delete can be pressed.
// The typed text stays in the edit box and never reaches a log line.
#include <cstring>
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllayout.h"
#include "engine/text/text.h"
#include "game/ui/char/uichardlg.h"
#include "game/ui/controls/uictl.h"
#include "net/gamelib/gmname.h"

namespace {

// Asks for a character's name to be typed and tells the parent frame whether deletion was
// confirmed or cancelled. Creation copies the name into an instance held in the frame's parameter
// slot and builds the controls. A change in the edit box then switches the Delete button on or off
// by comparing the typed text with the copy, and an accepted click on either button notifies the
// parent and destroys the frame. Nothing is deleted here: the parent acts on the notification. The
// copy has to last through that notification, so it is freed only by the destroy message.
constexpr uint32_t UI_CHAR_DLG_DELETE_TEXT_PROMPT = 469;
constexpr uint32_t UI_CHAR_DLG_DELETE_TEXT_DELETE = 448;
constexpr uint32_t UI_CHAR_DLG_DELETE_TEXT_CANCEL = 24;
constexpr uint32_t UI_CHAR_DLG_DELETE_STYLES_BUTTON = 0x222000;

// Built with placement new in the create message and torn down by hand in the destroy message, so
// a member that needs cleanup needs it added there too.
struct UiCharDlgDeleteInstance {
    Ui::CLayout layout;
    wchar_t* name;  // the character's, a copy of the create parameter
};

// The edit box's text, normalised, is the character's name.
bool UiCharDlgDeleteTypedMatches(uint32_t frame, const UiCharDlgDeleteInstance* p) {
    // Zero-filled, with one place more than the limit set on the edit box, so 20 typed characters
    // still leave room for the terminator.
    wchar_t typed[UI_CHAR_DLG_NAME_CHARS + 1] = {};
    CtlEditGetText(FrameGetChild(frame, UI_CHAR_DLG_DELETE_CHILD_EDIT), typed, UI_CHAR_DLG_NAME_CHARS + 1);
    GmNameNormalize(typed);
    // Only the typed side is normalised and the comparison is exact, so the name given at creation
    // must already be in the normalised form or no input can match it.
    const bool matches = wcscmp(typed, p->name) == 0;
    // The typed name is the player's; nothing of it is kept.
    volatile wchar_t* wipe = typed;
    // The writes go through a volatile pointer because the array is not read again, and a compiler
    // could otherwise drop them. The result is computed before this loop for the same reason the
    // loop exists: afterwards the text is gone.
    for (size_t i = 0; i < sizeof typed / sizeof typed[0]; ++i)
        wipe[i] = 0;
    return matches;
}

void UiCharDlgDeleteCreate(const FrameMsgHdr* hdr, const void* createParam) {
    ASSERT_TEXT(createParam, "msg.createParam");
    const uint32_t frame = hdr->frameId;
    const wchar_t* name = static_cast<const wchar_t*>(createParam);
    auto* p = new (MEM_ALLOC(sizeof(UiCharDlgDeleteInstance), 0)) UiCharDlgDeleteInstance{};
    *hdr->param = p;
    // The count includes the terminator: a name of 5 characters gives 6, which sizes both the
    // allocation and the copy.
    const size_t chars = StrLen(name) + 1;
    p->name = static_cast<wchar_t*>(MEM_ALLOC(chars * sizeof(wchar_t), 0));
    StrCopy(p->name, name, (unsigned)chars);
    p->layout.SetFrame(frame);

    const uint32_t text =
        FrameCreate(frame, 0, UI_CHAR_DLG_DELETE_CHILD_TEXT, UiCtlTextProc, nullptr, L"TxtPrompt");
    CtlTextSetCodedText(text, TextEncode(UI_CHAR_DLG_DELETE_TEXT_PROMPT, {{TEXT_PARAM_STR1, p->name}}));
    const uint32_t edit = FrameCreate(frame, 0, UI_CHAR_DLG_DELETE_CHILD_EDIT, UiCtlEditProc, nullptr, L"EditName");
    CtlEditSetMaxChars(edit, UI_CHAR_DLG_NAME_CHARS);
    const uint32_t confirm = FrameCreate(frame, UI_CHAR_DLG_DELETE_STYLES_BUTTON, UI_CHAR_DLG_DELETE_CHILD_DELETE,
                                         UiCtlBtnProc, nullptr, L"BtnDelete");
    CtlBtnSetCodedText(confirm, TextEncodeId(UI_CHAR_DLG_DELETE_TEXT_DELETE));
    // Delete starts disabled; only a change notification from the edit box can enable it.
    FrameEnable(confirm, 0);
    const uint32_t cancel = FrameCreate(frame, UI_CHAR_DLG_DELETE_STYLES_BUTTON, UI_CHAR_DLG_DELETE_CHILD_CANCEL,
                                        UiCtlBtnProc, nullptr, L"BtnCancel");
    CtlBtnSetCodedText(cancel, TextEncodeId(UI_CHAR_DLG_DELETE_TEXT_CANCEL));

    Ui::CLayout& l = p->layout;
    l.BeginColumn(Ui::CLayout::H_FILL, Ui::CLayout::V_FILL, false);
    l.AddFrame(UI_CHAR_DLG_DELETE_CHILD_TEXT, Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
    l.AddFrame(UI_CHAR_DLG_DELETE_CHILD_EDIT, Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
    // The row is nested in the column, so the two End calls below close the row first and then the
    // column.
    l.BeginRow(Ui::CLayout::H_CENTER, Ui::CLayout::V_BOTTOM, true);
    l.AddFrame(UI_CHAR_DLG_DELETE_CHILD_DELETE, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true);
    l.AddFrame(UI_CHAR_DLG_DELETE_CHILD_CANCEL, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true);
    l.End();
    l.End();
    FrameSetFocus(edit);
}

// Returns true when the notification was consumed; false lets the window procedure pass it on to
// the default handling.
bool UiCharDlgDeleteOnNotify(uint32_t frame, UiCharDlgDeleteInstance* p, const FrameMsgNotify& notify) {
    switch (notify.childCode) {
    case UI_CHAR_DLG_DELETE_CHILD_EDIT:
        if (notify.notifyId != CTL_EDIT_NOTIFY_CHANGED)
            return false;
        FrameEnable(FrameGetChild(frame, UI_CHAR_DLG_DELETE_CHILD_DELETE), UiCharDlgDeleteTypedMatches(frame, p));
        return true;
    case UI_CHAR_DLG_DELETE_CHILD_DELETE:
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return false;
        // A click reaches a disabled button only through a script: check again.
        if (!UiCharDlgDeleteTypedMatches(frame, p))
            return true;
        // The parent must be told before the frame is destroyed, because destruction frees the
        // name passed here. A parent that needs the name later has to copy it during the call.
        FrameNotifyParent(frame, UI_CHAR_DLG_NOTIFY_DONE, p->name, nullptr);
        FrameDestroy(frame);
        return true;
    case UI_CHAR_DLG_DELETE_CHILD_CANCEL:
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return false;
        FrameNotifyParent(frame, UI_CHAR_DLG_NOTIFY_CANCEL, nullptr, nullptr);
        FrameDestroy(frame);
        return true;
    default:
        return false;
    }
}

}  // namespace

int UiCharDlgDeleteProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The slot is empty until the create message fills it and is cleared again on destroy, so the
    // cases below test p before using it.
    auto* p = hdr->param ? static_cast<UiCharDlgDeleteInstance*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = UiCtlDlgProc;
        *static_cast<FrameMsgClassInfo*>(param)->baseCreateParam = nullptr;
        break;
    case FRAME_MSG_CREATE:
        UiCharDlgDeleteCreate(hdr, param ? *static_cast<void* const*>(param) : nullptr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (p) {
            // The name goes first, while the instance that points to it still exists. The explicit
            // destructor call matches the placement new and lets the layout clean up before the
            // memory is released.
            MemFree(p->name);
            p->~UiCharDlgDeleteInstance();
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY:
        if (p && UiCharDlgDeleteOnNotify(hdr->frameId, p, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    case FRAME_MSG_LAYOUT:
        if (p)
            p->layout.ApplyToClient(*static_cast<const FrameMsgLayout*>(param));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
