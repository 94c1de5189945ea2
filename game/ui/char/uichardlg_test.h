// Shared by the tests of the character dialogs: a host frame that records
// what the dialogs tell it, and typing into and clicking their controls as
// the controls themselves report it.
#pragma once

#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "game/ui/char/uichardlg.h"
#include "game/ui/uinamecreator.h"

namespace {

// The host's child code of a delete dialog (its payload is the name); any
// other child is a rename dialog (its payload the old and new names).
constexpr uint32_t UI_CHAR_DLG_TEST_DELETE_CODE = 1;
constexpr uint32_t UI_CHAR_DLG_TEST_RENAME_CODE = 2;

struct UiCharDlgTestNotice {
    uint32_t notifyId;
    std::wstring first, second;  // the name, or the old and new names
};
std::vector<UiCharDlgTestNotice> s_uiCharDlgTestNotices;

inline int UiCharDlgTestHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.notifyId == UI_CHAR_DLG_NOTIFY_DONE && notify.childCode == UI_CHAR_DLG_TEST_DELETE_CODE) {
            s_uiCharDlgTestNotices.push_back({notify.notifyId, static_cast<const wchar_t*>(notify.param), L""});
            return 1;
        }
        if (notify.notifyId == UI_CHAR_DLG_NOTIFY_DONE) {
            const auto* renamed = static_cast<const UiCharDlgRenamed*>(notify.param);
            s_uiCharDlgTestNotices.push_back({notify.notifyId, renamed->oldName, renamed->newName});
            return 1;
        }
        if (notify.notifyId == UI_CHAR_DLG_NOTIFY_CANCEL) {
            s_uiCharDlgTestNotices.push_back({notify.notifyId, L"", L""});
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

inline void UiCharDlgTestType(uint32_t edit, const wchar_t* text) {
    CtlEditSetText(edit, text);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
}

// Types into a name creator's edit box; the creator checks the name and
// tells the dialog.
inline void UiCharDlgTestTypeName(uint32_t creator, const wchar_t* text) {
    UiCharDlgTestType(FrameGetChild(creator, UI_NAME_CREATOR_CHILD_EDIT), text);
}

inline void UiCharDlgTestClick(uint32_t button) {
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
}

inline std::wstring UiCharDlgTestText(uint32_t frame) {
    TArray<wchar_t> text;
    CtlTextGetCodedText(frame, &text);
    return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
}

}  // namespace
