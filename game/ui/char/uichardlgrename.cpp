// The rename dialogs: the forced rename of a character that must get a new
// name before it may be played, and the paid rename that spends one of the
// account's bought renames after the player typed the old name again and
// confirmed. Both send their request through the game-connection client
// and wait under a network wait dialog; the reply's names are the server's
// and are checked, never trusted: a reply for other names is shown as a
// failed rename. Names never reach a log line.
#include <cstring>
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllayout.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/char/uichardlg.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uierror.h"
#include "game/ui/uinamecreator.h"
#include "net/gamelib/gmname.h"

namespace {

// Runs two rename dialogs on one instance type and one message procedure, with a paid flag
// choosing the controls, the extra checks and the request. Changes in the controls lead to one
// readiness test that drives the Rename button, and a click on it repeats the test. Sending stores
// the new name, disables the frame, opens the wait dialog and listens for game events; the reply
// undoes this and is matched against the stored names. Success notifies the parent and destroys
// the frame, while a refusal or a cancelled request leaves the dialog open for another try.
constexpr uint32_t UI_CHAR_DLG_RENAME_TEXT_CANCEL = 444;
constexpr uint32_t UI_CHAR_DLG_RENAME_TEXT_RENAME = 445;
constexpr uint32_t UI_CHAR_DLG_RENAME_TEXT_PROMPT = 446;
constexpr uint32_t UI_CHAR_DLG_PAID_TEXT_INFO = 87530;
constexpr uint32_t UI_CHAR_DLG_PAID_TEXT_OLD_LABEL = 87531;
constexpr uint32_t UI_CHAR_DLG_PAID_TEXT_EDIT_LABEL = 87532;
constexpr uint32_t UI_CHAR_DLG_PAID_TEXT_NONE_LEFT = 87733;
constexpr uint32_t UI_CHAR_DLG_PAID_TEXT_LEFT = 87734;
constexpr uint32_t UI_CHAR_DLG_PAID_TEXT_TYPED_WRONG = 87735;
constexpr uint32_t UI_CHAR_DLG_PAID_TEXT_TYPED_RIGHT = 87736;
constexpr uint32_t UI_CHAR_DLG_PAID_TEXT_CONFIRM = 87755;
constexpr uint32_t UI_CHAR_DLG_PAID_TEXT_CONFIRM_YES = 25;
constexpr uint32_t UI_CHAR_DLG_PAID_TEXT_CONFIRM_NO = 26;
constexpr uint32_t UI_CHAR_DLG_RENAME_STYLES_BUTTON = 0x222000;
// The confirmation: two buttons, the confirming one last (notification 11).
constexpr uint32_t UI_CHAR_DLG_PAID_STYLES_CONFIRM = DLG_MSG_STYLE_BTN_B | DLG_MSG_STYLE_BTN_D;
// The game-connection client's transaction kind of both renames (cancel).
constexpr uint32_t UI_CHAR_DLG_RENAME_TRANSACTION = 19;
// The marks' art: the name rules' 32 x 32 pictures.
constexpr uint32_t UI_CHAR_DLG_PAID_ART = 157942;

// Shared by the paid dialogs: loaded when their class is registered and closed when it is
// unregistered. It stays null if the art's path cannot be found, and the marks then change only
// their text.
HFrameImageList s_uiCharDlgPaidImageList;

// The reply record of both renames (events 37 and 203).
struct UiCharDlgRenameReply {
    // The received bytes are copied straight over this struct, so field order and sizes must stay
    // those of the record: result at offset 0, the new name at 4, the old name at 44.
    int32_t result;
    wchar_t newName[UI_CHAR_DLG_NAME_CHARS];
    wchar_t oldName[UI_CHAR_DLG_NAME_CHARS];
};
// 4 + 20 * 2 + 20 * 2 = 84, which holds only where wchar_t is two bytes, as on Windows.
static_assert(sizeof(UiCharDlgRenameReply) == 84, "result and two names of 20 characters");

// One per dialog, owned by the frame through its parameter slot from the create to the destroy
// message.
struct UiCharDlgRenameInstance {
    Ui::CLayout layout;
    bool paid;
    // Follows the frame's own enabled state, read at creation and updated by the enable message;
    // while it is false Rename cannot become ready.
    bool enabled;
    bool typedSeen;  // the paid rename's edit box changed once
    wchar_t oldName[UI_CHAR_DLG_NAME_CHARS];
    wchar_t newName[UI_CHAR_DLG_NAME_CHARS];  // of the request under way
};

uint32_t UiCharDlgRenameChild(uint32_t frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

// The two dialogs give their name creator different child codes, so callers that serve both must
// look it up here.
uint32_t UiCharDlgRenameNameCreator(const UiCharDlgRenameInstance* p, uint32_t frame) {
    return UiCharDlgRenameChild(frame, p->paid ? UI_CHAR_DLG_PAID_CHILD_NAME : UI_CHAR_DLG_RENAME_CHILD_NAME);
}

// The name creator's name (at most 20 characters); false while it is not a
// valid name.
bool UiCharDlgRenameReadName(const UiCharDlgRenameInstance* p, uint32_t frame,
                             wchar_t name[UI_CHAR_DLG_NAME_CHARS]) {
    // Leaves an empty string for the caller when there is no name creator to ask.
    name[0] = 0;
    const uint32_t creator = UiCharDlgRenameNameCreator(p, frame);
    if (!creator)
        return false;
    uint32_t valid = 0;
    FrameSendMessage(creator, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
    // The buffer size travels as the value of the pointer parameter, and the name comes back
    // through the output pointer. The name is fetched even when it is not valid, so callers must
    // go by the return value and not by the text.
    FrameSendMessage(creator, UI_NAME_CREATOR_MSG_GET_NAME, (void*)(uintptr_t)UI_CHAR_DLG_NAME_CHARS, name);
    // Ends the string inside the buffer whatever the creator wrote, since callers pass it to
    // wcscmp and StrCopy.
    name[UI_CHAR_DLG_NAME_CHARS - 1] = 0;
    return valid != 0;
}

// The paid rename's edit box, normalised, is the old name.
bool UiCharDlgPaidTypedMatches(const UiCharDlgRenameInstance* p, uint32_t frame) {
    const uint32_t edit = UiCharDlgRenameChild(frame, UI_CHAR_DLG_PAID_CHILD_EDIT);
    if (!edit)
        return false;
    // One place longer than oldName, so an entry still 20 characters long after normalising
    // differs from the stored name instead of being cut down to a match.
    wchar_t typed[UI_CHAR_DLG_NAME_CHARS + 1] = {};
    CtlEditGetText(edit, typed, UI_CHAR_DLG_NAME_CHARS + 1);
    GmNameNormalize(typed);
    return wcscmp(typed, p->oldName) == 0;
}

// Sets a picture and its label independently, since either child may not exist yet while the
// dialog is being built. A given text wins and textId is then ignored; with a null text the label
// shows textId.
void UiCharDlgPaidSetMark(uint32_t frame, uint32_t imageCode, uint32_t textCode, bool holds, uint32_t textId,
                          const CodedString* text) {
    const uint32_t image = UiCharDlgRenameChild(frame, imageCode);
    if (image && s_uiCharDlgPaidImageList)
        CtlImageListSetImage(image, s_uiCharDlgPaidImageList,
                             holds ? UI_CHAR_DLG_PICTURE_HOLDS : UI_CHAR_DLG_PICTURE_FAILS);
    if (const uint32_t label = UiCharDlgRenameChild(frame, textCode))
        CtlTextSetCodedText(label, text ? text : TextEncodeId(textId));
}

// Whether Rename may be pressed: the dialog is enabled and the name creator
// holds a valid name that is not the old one; for the paid rename also the
// old name typed again and a rename left. Sets the paid rename's marks.
bool UiCharDlgRenameReady(UiCharDlgRenameInstance* p, uint32_t frame) {
    wchar_t name[UI_CHAR_DLG_NAME_CHARS];
    // The order of the tests matters: name is uninitialised until UiCharDlgRenameReadName fills
    // it, so the comparison must stay behind that call.
    bool ready = p->enabled && UiCharDlgRenameReadName(p, frame, name) && wcscmp(name, p->oldName) != 0;
    // Runs even when ready is already false, because the marks must show the state of the old name
    // and the count regardless of the new name.
    if (p->paid) {
        const bool typed = UiCharDlgPaidTypedMatches(p, frame);
        // Until the player has touched the edit box, the mark keeps the text set at creation
        // instead of reporting a wrong name.
        if (p->typedSeen)
            UiCharDlgPaidSetMark(frame, UI_CHAR_DLG_PAID_CHILD_TYPED_IMAGE, UI_CHAR_DLG_PAID_CHILD_TYPED_TEXT, typed,
                                 typed ? UI_CHAR_DLG_PAID_TEXT_TYPED_RIGHT : UI_CHAR_DLG_PAID_TEXT_TYPED_WRONG,
                                 nullptr);
        const uint32_t left = UiCharDlgRenamesLeft();
        // With 3 bought and 1 used, left is 2: the mark holds and the text carries the number 2.
        // With none left the mark fails and the other text is shown.
        UiCharDlgPaidSetMark(frame, UI_CHAR_DLG_PAID_CHILD_LEFT_IMAGE, UI_CHAR_DLG_PAID_CHILD_LEFT_TEXT, left != 0, 0,
                             TextEncode(left ? UI_CHAR_DLG_PAID_TEXT_LEFT : UI_CHAR_DLG_PAID_TEXT_NONE_LEFT,
                                        {{TEXT_PARAM_NUM1, left}}));
        ready = ready && typed && left != 0;
    }
    return ready;
}

// The buttons after every change: Cancel follows the dialog, Rename its
// readiness.
void UiCharDlgRenameUpdate(UiCharDlgRenameInstance* p, uint32_t frame) {
    const uint32_t cancel = UiCharDlgRenameChild(frame, UI_CHAR_DLG_RENAME_CHILD_CANCEL);
    const uint32_t rename = UiCharDlgRenameChild(frame, UI_CHAR_DLG_RENAME_CHILD_RENAME);
    // Evaluated even if the Rename button does not exist yet, since the call also refreshes the
    // paid dialog's marks.
    const bool ready = UiCharDlgRenameReady(p, frame);
    // The name creator reports while the dialog is still being made.
    if (cancel)
        FrameEnable(cancel, p->enabled);
    if (rename)
        FrameEnable(rename, ready);
}

// Sends the request for the name creator's name and waits.
void UiCharDlgRenameSend(UiCharDlgRenameInstance* p, uint32_t frame) {
    // Reads the name again because callers pass none on; a name that has become invalid or equals
    // the old one ends the call before anything is changed.
    wchar_t name[UI_CHAR_DLG_NAME_CHARS];
    if (!UiCharDlgRenameReadName(p, frame, name) || wcscmp(name, p->oldName) == 0)
        return;
    // Must be stored before the request goes out: the reply is accepted only if it carries this
    // name.
    StrCopy(p->newName, name, UI_CHAR_DLG_NAME_CHARS);
    FrameEnable(frame, 0);
    // The child code is reused for each request, so a wait dialog left under it is removed first.
    if (const uint32_t old = UiCharDlgRenameChild(frame, UI_CHAR_DLG_RENAME_CHILD_NET_WAIT))
        FrameDestroy(old);
    FrameCreate(frame, 0, UI_CHAR_DLG_RENAME_CHILD_NET_WAIT, DlgNetCancelProc, nullptr, nullptr);
    // Listening starts before the request is made, so that an answer cannot arrive unheard.
    // UiCharDlgRenameOnReply ends it again.
    FrameRegisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
    if (p->paid)
        GcApiPaidRenameCharacter(p->oldName, p->newName);
    else
        GcApiRenameCharacter(p->oldName, p->newName);
}

// Replaces an error dialog still open under the same code. With a record the message is built from
// its contents and the event code; a null record gives the general unknown-error text.
void UiCharDlgRenameShowError(uint32_t frame, uint32_t kind, const void* record, uint32_t bytes) {
    if (const uint32_t old = UiCharDlgRenameChild(frame, UI_CHAR_DLG_RENAME_CHILD_ERROR))
        FrameDestroy(old);
    if (record)
        UiErrorCreateFromRecord(frame, UI_CHAR_DLG_RENAME_CHILD_ERROR, kind, record, bytes);
    else
        UiErrorCreateDialog(frame, UI_CHAR_DLG_RENAME_CHILD_ERROR, TextEncodeId(UI_ERROR_TEXT_UNKNOWN), false, false);
}

void UiCharDlgRenameOnReply(UiCharDlgRenameInstance* p, uint32_t frame, const FrameMsgEventMessage& message) {
    // The waiting state is undone before the reply is looked at, so each outcome below, including
    // a rejected record, starts from an enabled dialog with no wait dialog.
    if (const uint32_t wait = UiCharDlgRenameChild(frame, UI_CHAR_DLG_RENAME_CHILD_NET_WAIT))
        FrameDestroy(wait);
    FrameUnregisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
    UiCharDlgRenameReply reply = {};
    // Copies at most 84 bytes. A shorter record leaves the rest of reply zero, and bytes beyond
    // the struct are ignored.
    const uint32_t bytes = message.bytes < sizeof reply ? message.bytes : (uint32_t)sizeof reply;
    if (message.data)
        memcpy(&reply, message.data, bytes);
    // The names come from the network and may lack a terminator; ending them here keeps the
    // comparisons and the error display inside the arrays.
    reply.newName[UI_CHAR_DLG_NAME_CHARS - 1] = 0;
    reply.oldName[UI_CHAR_DLG_NAME_CHARS - 1] = 0;
    FrameEnable(frame, 1);
    // The server's record names the character it renamed: a short record or
    // other names are no answer to this request.
    const bool ours = message.bytes >= sizeof reply && wcscmp(reply.oldName, p->oldName) == 0 &&
                      wcscmp(reply.newName, p->newName) == 0;
    // The size test is needed as well as the names: a record of 44 bytes holds a result and a new
    // name but no old name. It also stops a short, zero-filled record from passing as result 0,
    // which means success.
    if (!ours) {
        // Below 4 bytes no complete result was received, so -1 is logged in place of the
        // zero-filled field.
        LogMsgA(LOG_WARNING, "Rename reply %u (%u bytes, result %d) is not for this dialog's names; shown as failed",
                message.code, message.bytes, message.bytes >= 4 ? reply.result : -1);
        UiCharDlgRenameShowError(frame, message.code, nullptr, 0);
        return;
    }
    if (reply.result == 0) {
        // Counted before the parent is told, so a parent that asks for the renames left during the
        // notification does not get the earlier count.
        if (p->paid)
            GcApiIncrementRenamesUsed();
        // The names are copied to the stack because the parent may destroy this frame, and the
        // instance with it, while handling the notification. After the call p must not be used,
        // and the frame is destroyed only if it still exists.
        UiCharDlgRenamed renamed = {};
        StrCopy(renamed.oldName, p->oldName, UI_CHAR_DLG_NAME_CHARS);
        StrCopy(renamed.newName, p->newName, UI_CHAR_DLG_NAME_CHARS);
        FrameNotifyParent(frame, UI_CHAR_DLG_NOTIFY_DONE, &renamed, nullptr);
        if (FrameIsValid(frame))
            FrameDestroy(frame);
        return;
    }
    // The player ended the request, so no error is shown and the dialog stays open. A cancelled
    // reply reaches this test only if it carried both names.
    if (reply.result == (int32_t)GC_ERROR_CANCELLED)
        return;
    LogMsgA(LOG_DIAGNOSTIC, "Rename %u refused: %d", message.code, reply.result);
    // Passes the local copy with its ended names and fixed size, not the raw message, whose length
    // may differ.
    UiCharDlgRenameShowError(frame, message.code, &reply, sizeof reply);
}

uint32_t UiCharDlgRenameText(uint32_t frame, uint32_t code, const CodedString* text, const wchar_t* name) {
    const uint32_t label = FrameCreate(frame, 0, code, UiCtlTextProc, nullptr, name);
    CtlTextSetCodedText(label, text);
    return label;
}

uint32_t UiCharDlgRenameButton(uint32_t frame, uint32_t code, uint32_t textId, const wchar_t* name) {
    const uint32_t button = FrameCreate(frame, UI_CHAR_DLG_RENAME_STYLES_BUTTON, code, UiCtlBtnProc, nullptr, name);
    CtlBtnSetCodedText(button, TextEncodeId(textId));
    return button;
}

void UiCharDlgRenameCreate(const FrameMsgHdr* hdr, const void* createParam, bool paid) {
    ASSERT_TEXT(createParam, "msg.createParam");
    const uint32_t frame = hdr->frameId;
    // The slot is filled before any child is created, because the name creator can report during
    // its own creation and the notify case ignores messages while the slot is empty.
    auto* p = new (MEM_ALLOC(sizeof(UiCharDlgRenameInstance), 0)) UiCharDlgRenameInstance{};
    *hdr->param = p;
    p->paid = paid;
    // Takes the state at creation; later changes arrive through the enable message.
    p->enabled = FrameIsEnabled(frame);
    // The field has 20 places including the terminator, so the dialog works with at most 19
    // characters of the name.
    StrCopy(p->oldName, static_cast<const wchar_t*>(createParam), UI_CHAR_DLG_NAME_CHARS);
    p->layout.SetFrame(frame);
    Ui::CLayout& l = p->layout;
    l.BeginColumn(Ui::CLayout::H_FILL, Ui::CLayout::V_FILL, false);
    // Assigned in both branches: the name creator in the forced rename, the old-name edit box in
    // the paid one.
    uint32_t focus;
    if (!paid) {
        UiCharDlgRenameText(frame, UI_CHAR_DLG_RENAME_CHILD_TEXT,
                            TextEncode(UI_CHAR_DLG_RENAME_TEXT_PROMPT, {{TEXT_PARAM_STR1, p->oldName}}), L"TxtPrompt");
        focus = FrameCreate(frame, 0, UI_CHAR_DLG_RENAME_CHILD_NAME, UiNameCreatorProc,
                            (void*)(uintptr_t)UI_NAME_CREATOR_CHARACTER, L"NameCreator");
        for (uint32_t code : {UI_CHAR_DLG_RENAME_CHILD_TEXT, UI_CHAR_DLG_RENAME_CHILD_NAME})
            l.AddFrame(code, Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
    } else {
        const uint32_t left = UiCharDlgRenamesLeft();
        const uint32_t info = FrameCreate(frame, 0, UI_CHAR_DLG_PAID_CHILD_INFO, CtlTextMlProc, nullptr, L"TxtInfo");
        CtlTextMlSetCodedText(info, TextEncode(UI_CHAR_DLG_PAID_TEXT_INFO,
                                               {{TEXT_PARAM_STR1, p->oldName}, {TEXT_PARAM_NUM1, left}}));
        UiCharDlgRenameText(frame, UI_CHAR_DLG_PAID_CHILD_OLD_LABEL, TextEncodeId(UI_CHAR_DLG_PAID_TEXT_OLD_LABEL),
                            L"TxtOldName");
        focus = FrameCreate(frame, 0, UI_CHAR_DLG_PAID_CHILD_EDIT, UiCtlEditProc, nullptr, L"EditOldName");
        CtlEditSetMaxChars(focus, UI_CHAR_DLG_NAME_CHARS);
        UiCharDlgRenameText(frame, UI_CHAR_DLG_PAID_CHILD_EDIT_LABEL, TextEncodeId(UI_CHAR_DLG_PAID_TEXT_EDIT_LABEL),
                            L"TxtNewName");
        FrameCreate(frame, 0, UI_CHAR_DLG_PAID_CHILD_NAME, UiNameCreatorProc,
                    (void*)(uintptr_t)UI_NAME_CREATOR_CHARACTER, L"NameCreator");
        FrameCreate(frame, 0, UI_CHAR_DLG_PAID_CHILD_LEFT_IMAGE, CtlImageListProc, nullptr, L"ImgLeft");
        // This text only fills the label until the update at the end of creation, which always
        // sets the count's mark.
        UiCharDlgRenameText(frame, UI_CHAR_DLG_PAID_CHILD_LEFT_TEXT, TextEncodeId(UI_CHAR_DLG_PAID_TEXT_NONE_LEFT),
                            L"TxtLeft");
        FrameCreate(frame, 0, UI_CHAR_DLG_PAID_CHILD_TYPED_IMAGE, CtlImageListProc, nullptr, L"ImgTyped");
        UiCharDlgRenameText(frame, UI_CHAR_DLG_PAID_CHILD_TYPED_TEXT, TextEncodeId(UI_CHAR_DLG_PAID_TEXT_EDIT_LABEL),
                            L"TxtTyped");
        // Gives the mark its starting look: the failing picture beside a neutral label. The update
        // at the end leaves it alone because typedSeen is still false.
        UiCharDlgPaidSetMark(frame, UI_CHAR_DLG_PAID_CHILD_TYPED_IMAGE, UI_CHAR_DLG_PAID_CHILD_TYPED_TEXT, false,
                             UI_CHAR_DLG_PAID_TEXT_EDIT_LABEL, nullptr);
        for (uint32_t code : {UI_CHAR_DLG_PAID_CHILD_INFO, UI_CHAR_DLG_PAID_CHILD_OLD_LABEL,
                              UI_CHAR_DLG_PAID_CHILD_EDIT, UI_CHAR_DLG_PAID_CHILD_EDIT_LABEL,
                              UI_CHAR_DLG_PAID_CHILD_NAME})
            l.AddFrame(code, Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
        // Row 0 pairs the picture and text for the renames left, row 1 those for the typed old
        // name.
        for (uint32_t row = 0; row < 2; ++row) {
            l.BeginRow(Ui::CLayout::H_LEFT, Ui::CLayout::V_TOP, true);
            l.AddFrame(row ? UI_CHAR_DLG_PAID_CHILD_TYPED_IMAGE : UI_CHAR_DLG_PAID_CHILD_LEFT_IMAGE,
                       Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true);
            l.AddFrame(row ? UI_CHAR_DLG_PAID_CHILD_TYPED_TEXT : UI_CHAR_DLG_PAID_CHILD_LEFT_TEXT,
                       Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true);
            l.End();
        }
    }
    // Cancel is created before Rename but added to the layout after it; the row follows the order
    // of the AddFrame calls, not of creation.
    UiCharDlgRenameButton(frame, UI_CHAR_DLG_RENAME_CHILD_CANCEL, UI_CHAR_DLG_RENAME_TEXT_CANCEL, L"BtnCancel");
    const uint32_t rename =
        UiCharDlgRenameButton(frame, UI_CHAR_DLG_RENAME_CHILD_RENAME, UI_CHAR_DLG_RENAME_TEXT_RENAME, L"BtnRename");
    FrameEnable(rename, 0);
    l.BeginRow(Ui::CLayout::H_CENTER, Ui::CLayout::V_BOTTOM, true);
    l.AddFrame(UI_CHAR_DLG_RENAME_CHILD_RENAME, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true);
    l.AddFrame(UI_CHAR_DLG_RENAME_CHILD_CANCEL, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true);
    l.End();
    l.End();
    // Comes after all children exist, so this pass reaches the controls that earlier reports from
    // the name creator had to skip.
    UiCharDlgRenameUpdate(p, frame);
    FrameSetFocus(focus);
}

// Returns true when the notification was consumed. Clicks, typing, the wait dialog, the error
// dialog and the confirmation all come through here, told apart by child code first and
// notification second.
bool UiCharDlgRenameOnNotify(UiCharDlgRenameInstance* p, uint32_t frame, const FrameMsgNotify& notify) {
    const uint32_t kind = notify.notifyId;
    switch (notify.childCode) {
    case UI_CHAR_DLG_RENAME_CHILD_CANCEL:
        if (kind != CTL_BTN_NOTIFY_CLICKED)
            return false;
        FrameNotifyParent(frame, UI_CHAR_DLG_NOTIFY_CANCEL, nullptr, nullptr);
        // The parent may already have destroyed the frame while handling the notification, so it
        // is checked before being destroyed here.
        if (FrameIsValid(frame))
            FrameDestroy(frame);
        return true;
    case UI_CHAR_DLG_RENAME_CHILD_RENAME:
        if (kind != CTL_BTN_NOTIFY_CLICKED)
            return false;
        // A click reaches a disabled button only through a script: weigh again.
        if (!UiCharDlgRenameReady(p, frame))
            return true;
        // The forced rename sends at once. The paid one only opens a confirmation here, and its
        // answer comes back later as a notification from the confirm child.
        if (!p->paid) {
            UiCharDlgRenameSend(p, frame);
        } else {
            // Repeated clicks must not stack confirmations under one child code, so an older one
            // is removed first.
            if (const uint32_t old = UiCharDlgRenameChild(frame, UI_CHAR_DLG_PAID_CHILD_CONFIRM))
                FrameDestroy(old);
            const uint32_t confirm = FrameCreate(frame, UI_CHAR_DLG_PAID_STYLES_CONFIRM, UI_CHAR_DLG_PAID_CHILD_CONFIRM,
                                                 UiCtlDlgMsgProc,
                                                 const_cast<CodedString*>(TextEncodeId(UI_CHAR_DLG_PAID_TEXT_CONFIRM)),
                                                 nullptr);
            FrameSendMessage(confirm, DLG_MSG_SET_BTN_6_TEXT,
                             const_cast<CodedString*>(TextEncodeId(UI_CHAR_DLG_PAID_TEXT_CONFIRM_YES)), nullptr);
            FrameSendMessage(confirm, DLG_MSG_SET_BTN_4_TEXT,
                             const_cast<CodedString*>(TextEncodeId(UI_CHAR_DLG_PAID_TEXT_CONFIRM_NO)), nullptr);
        }
        return true;
    case UI_CHAR_DLG_RENAME_CHILD_NET_WAIT:
        if (kind != DLG_NET_CANCEL_NOTIFY_CANCEL)
            return false;
        // The request ends with result 1, which keeps the dialog.
        GcApiCancelTransaction(UI_CHAR_DLG_RENAME_TRANSACTION);
        return true;
    case UI_CHAR_DLG_RENAME_CHILD_ERROR:
        if (kind != UI_ERROR_NOTIFY_OK && kind != UI_ERROR_NOTIFY_CANCEL)
            return false;
        FrameDestroy(notify.frameId);
        // Weighs the buttons again once the error is gone, so they fit the current name and, in
        // the paid dialog, the current count.
        UiCharDlgRenameUpdate(p, frame);
        return true;
    case UI_CHAR_DLG_PAID_CHILD_CONFIRM:
        if (!p->paid)
            return false;
        // Readiness is tested once more because the name, the typed text or the count may have
        // changed while the confirmation was open. Any other notification from it is consumed
        // without sending.
        if (kind == DLG_MSG_NOTIFY_BTN_6 && UiCharDlgRenameReady(p, frame))
            UiCharDlgRenameSend(p, frame);
        return true;
    default:
        break;
    }
    // The name creator (6) and the paid rename's edit box change the buttons.
    const uint32_t creatorCode = p->paid ? UI_CHAR_DLG_PAID_CHILD_NAME : UI_CHAR_DLG_RENAME_CHILD_NAME;
    // The creator's code depends on the paid flag and so cannot be a case label; that is why these
    // checks follow the switch.
    if (notify.childCode == creatorCode && kind == FRAME_NOTIFY_EX) {
        UiCharDlgRenameUpdate(p, frame);
        return true;
    }
    if (p->paid && notify.childCode == UI_CHAR_DLG_PAID_CHILD_EDIT && kind == CTL_EDIT_NOTIFY_CHANGED) {
        p->typedSeen = true;
        UiCharDlgRenameUpdate(p, frame);
        return true;
    }
    return false;
}

// Serves both window procedures. Class messages concern the frame class and not one dialog, so
// their cases use only the paid flag and never p.
int UiCharDlgRenameCommonProc(const FrameMsgHdr* hdr, void* param, void* out, bool paid) {
    auto* p = hdr->param ? static_cast<UiCharDlgRenameInstance*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = UiCtlDlgProc;
        *static_cast<FrameMsgClassInfo*>(param)->baseCreateParam = nullptr;
        break;
    case FRAME_MSG_CLASS_REGISTER:
        if (paid) {
            // The list is loaded once per registration; a second load without an unregister
            // between would lose the first handle.
            ASSERT_TEXT(!s_uiCharDlgPaidImageList, "!sm_imageList");
            wchar_t path[3];
            if (FileIdToPath(UI_CHAR_DLG_PAID_ART, path))
                s_uiCharDlgPaidImageList = FrameImageListLoad(0, 7, 26, FrameDims{32, 32}, FrameDims{64, 64}, path, 4);
        }
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        if (paid && s_uiCharDlgPaidImageList) {
            HandleClose(s_uiCharDlgPaidImageList);
            // Cleared so that a later registration passes the assertion and loads the art again.
            s_uiCharDlgPaidImageList = nullptr;
        }
        break;
    case FRAME_MSG_CREATE:
        // The parameter points to the create parameter, hence the extra dereference; if it is
        // null, the assertion in UiCharDlgRenameCreate reports it.
        UiCharDlgRenameCreate(hdr, param ? *static_cast<void* const*>(param) : nullptr, paid);
        return 1;
    case FRAME_MSG_DESTROY:
        if (p) {
            p->~UiCharDlgRenameInstance();
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_ENABLE:
        if (p) {
            // The message carries its flag as the pointer itself: non-null means enabled. It is
            // stored before the update because the buttons are derived from it.
            p->enabled = param != nullptr;
            if (const uint32_t creator = UiCharDlgRenameNameCreator(p, hdr->frameId))
                FrameEnable(creator, p->enabled);
            UiCharDlgRenameUpdate(p, hdr->frameId);
        }
        break;
    case FRAME_MSG_NOTIFY:
        if (p && UiCharDlgRenameOnNotify(p, hdr->frameId, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    case FRAME_MSG_EVENT_MESSAGE: {
        const auto& message = *static_cast<const FrameMsgEventMessage*>(param);
        const uint32_t code = paid ? GC_RESULT_PAID_RENAME : GC_RESULT_RENAME;
        // Events are broadcast, so messages for other transactions arrive as well; each dialog
        // answers only the result code of its own kind of rename.
        if (p && message.code == code)
            UiCharDlgRenameOnReply(p, hdr->frameId, message);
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

}  // namespace

// Both counts are unsigned, so they are compared before subtracting: 3 bought and 1 used give 2,
// while 1 bought and 2 used give 0 instead of wrapping to a huge number.
uint32_t UiCharDlgRenamesLeft() {
    const uint32_t bought = GcApiGetProductValue(UI_CHAR_DLG_PRODUCT_RENAMES);
    const uint32_t used = GcApiGetRenamesUsed();
    return bought > used ? bought - used : 0;
}

// The two public procedures differ only in the flag they pass, so a frame's kind is fixed by the
// procedure it was created with.
int UiCharDlgRenameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCharDlgRenameCommonProc(hdr, param, out, false);
}

int UiCharDlgPaidRenameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCharDlgRenameCommonProc(hdr, param, out, true);
}
