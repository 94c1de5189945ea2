// The account name page: the account takes the name of one of its
// characters. The page lists the characters' names (the auth server's
// summaries and the playing character), marks the current account name,
// asks for the chosen name to be typed again and sends it as character
// message 76.
#include <cwchar>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "game/char/charcmd.h"
#include "game/char/charmsg.h"
#include "game/char/charplayer.h"
#include "game/char/charsrv.h"
#include "game/comm/comm.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/gmctlselection.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/uierror.h"

namespace {

// The confirm and done texts are encoded with a name as TEXT_PARAM_STR1; the other ids are encoded
// without parameters.
constexpr uint32_t VN_NAME_TEXT_HELP = 58767;
constexpr uint32_t VN_NAME_TEXT_CHOOSE = 58766;
constexpr uint32_t VN_NAME_TEXT_EXIT = 967;
constexpr uint32_t VN_NAME_TEXT_CURRENT = 63278;
constexpr uint32_t VN_NAME_TEXT_CONFIRM = 58768;
constexpr uint32_t VN_NAME_TEXT_CANCEL = 24;
constexpr uint32_t VN_NAME_TEXT_DONE = 58769;
constexpr uint32_t VN_NAME_FONT = 64;
constexpr uint32_t VN_NAME_CHAT_CHANNEL = 10;
// Colours are ARGB: 0xFFFFEAB8 is opaque with red 255, green 234 and blue 184.
constexpr uint32_t VN_NAME_COLOUR_PLAIN = 0xFFF0F0F0;
constexpr uint32_t VN_NAME_COLOUR_SELECTED = 0xFFFFEAB8;
constexpr float VN_NAME_BOX_WIDTH = 300.0f;
constexpr float VN_NAME_ROW_HEIGHT = 32.0f;

// Bits of VnAcctNamePage::flags. Confirmed clears the first before it sets the second, so a choice
// moves from confirming to issued, and either bit keeps the Choose button disabled.
enum : uint32_t {
    VN_NAME_FLAG_CONFIRMING = 0x1,  // the confirmation box is open
    VN_NAME_FLAG_ISSUED = 0x2,      // the choice was sent
};

// Child codes count from 0 twice because the row and the box are different parents; a code has to
// be unique only among the children of one frame.
enum : uint32_t {
    VN_NAME_ROW_CHILD_SELECTION = 0,
    VN_NAME_ROW_CHILD_NAME = 1,
    VN_NAME_ROW_CHILD_CURRENT = 2,
    VN_NAME_BOX_CHILD_TEXT = 0,
    VN_NAME_BOX_CHILD_EDIT = 1,
    VN_NAME_BOX_CHILD_CHOOSE = 2,
    VN_NAME_BOX_CHILD_CANCEL = 3,
};

// Names are compared and copied as at most VN_ACCT_NAME_CHARS characters.
void VnNameCopy(wchar_t* dest, const wchar_t* source) {
    // The destination needs room for VN_ACCT_NAME_CHARS + 1 characters, as the terminator is
    // written after the last copied one. A longer source is cut, and a null source gives an empty
    // name.
    size_t n = 0;
    for (; source && n < VN_ACCT_NAME_CHARS && source[n]; ++n)
        dest[n] = source[n];
    dest[n] = 0;
}

// Null counts as an empty name, so null and an empty string are equal. The comparison is
// case-sensitive and ignores whatever follows the first VN_ACCT_NAME_CHARS characters, which
// matches the cut made by VnNameCopy.
bool VnNameEqual(const wchar_t* a, const wchar_t* b) {
    return std::wcsncmp(a ? a : L"", b ? b : L"", VN_ACCT_NAME_CHARS) == 0;
}

void VnNameSetColour(uint32_t text, uint32_t argb) {
    const GrColor colour = {argb};
    CtlTextSetColor(text, &colour);
}

// ---------------------------------------------------------------------------
// A row: the name, the selection behind it and the current marker.

class VnAcctNameRow : public UiCtlInstance {
public:
    // The row's own copy, which answers VN_ACCT_NAME_ROW_MSG_GET_NAME; the page's sorting and
    // selection both read names through that message.
    wchar_t name[VN_ACCT_NAME_CHARS + 1] = {};

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void* data) override {
        // The message data points to the create parameter, which is itself a pointer, hence the
        // double indirection. The name is copied because the page passes a record that lives for
        // one pass of its loop.
        const auto* create = data ? *static_cast<const VnAcctNameRowCreate* const*>(data) : nullptr;
        ASSERT_TEXT(create, "msg.createParam");
        VnNameCopy(name, create->name);
        const uint32_t text = FrameCreate(frameId, 0x20300, VN_NAME_ROW_CHILD_NAME, CtlTextProc, nullptr, L"TxtName");
        CtlTextSetText(text, name);
        CtlMsgSend75(text, reinterpret_cast<void*>((uintptr_t)VN_NAME_FONT));
        VnNameSetColour(text, VN_NAME_COLOUR_PLAIN);
        const uint32_t selection =
            FrameCreate(frameId, 0, VN_NAME_ROW_CHILD_SELECTION, GmCtlSelectionProc, nullptr, L"Selection");
        // The selection covers the same area as the name and is created after it, so the lower
        // layer is what keeps it behind the text.
        FrameSetLayer(selection, -1);
        // The marker child exists only on the current account name's row; OnLayout takes its
        // absence to mean that the name starts at the left margin.
        if (create->isCurrent) {
            const uint32_t marker = FrameCreate(frameId, 0x20300, VN_NAME_ROW_CHILD_CURRENT, CtlTextProc,
                                                const_cast<CodedString*>(TextEncodeId(VN_NAME_TEXT_CURRENT)),
                                                L"TxtCurrent");
            CtlMsgSend75(marker, reinterpret_cast<void*>((uintptr_t)VN_NAME_FONT));
            FrameSetTextStyle(marker, 2);
        }
    }
    void OnMouseDown(void* data) override {
        const auto& mouse = *static_cast<const FrameMsgMouse*>(data);
        // The row does not select itself, it only reports the mouse to its parent. The page reacts
        // to the double click, which arrives there wrapped in a list notification.
        FrameNotifyParent(frameId, mouse.doubleClick ? VN_ACCT_NAME_ROW_NOTIFY_ACTIVATE : VN_ACCT_NAME_ROW_NOTIFY_CLICK,
                          nullptr, nullptr);
    }
    void OnMouseHover(void* data) override {
        FrameSendMessage(Child(VN_NAME_ROW_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, data, nullptr);
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        // Each subtraction is clamped at 0 so that a tiny row gives no negative sizes. With a
        // height of 32 the selection is 28 high at offset 2, and the texts are 24 high at offset
        // 4.
        const float inner = msg.clientHeight > 4 ? msg.clientHeight - 4 : 0;
        FrameSetRect(Child(VN_NAME_ROW_CHILD_SELECTION), {0, 2}, {msg.clientWidth, inner});
        const float height = inner > 4 ? inner - 4 : 0;
        float left = 4;
        const float right = msg.clientWidth > 4 ? msg.clientWidth - 4 : 0;
        // The marker pushes the name to the right. In a row 200 wide, right is 196; a marker 10
        // wide moves left from 4 to 16, which leaves 180 for the name.
        if (const uint32_t marker = Child(VN_NAME_ROW_CHILD_CURRENT)) {
            const FrameSize size = FrameMeasure(marker, {right - left, height});
            FrameSetRect(marker, {left, 4}, {size.width, height});
            left += size.width + 2;
        }
        FrameSetRect(Child(VN_NAME_ROW_CHILD_NAME), {left, 4}, {right > left ? right - left : 0, height});
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        msg.size->width = msg.availWidth;
        msg.size->height = VN_NAME_ROW_HEIGHT;
    }
};

// Handles the row's own messages ahead of the instance dispatch. Select and deselect change the
// name's colour and the selection frame, then still go on to UiCtlInstanceRun; the name request is
// answered here and ends with 1.
int VnAcctNameRowRun(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case VN_ACCT_NAME_ROW_MSG_DESELECT:
    case VN_ACCT_NAME_ROW_MSG_SELECT: {
        const bool selected = hdr->msgId == VN_ACCT_NAME_ROW_MSG_SELECT;
        VnNameSetColour(FrameGetChild(hdr->frameId, VN_NAME_ROW_CHILD_NAME),
                        selected ? VN_NAME_COLOUR_SELECTED : VN_NAME_COLOUR_PLAIN);
        FrameSendMessage(FrameGetChild(hdr->frameId, VN_NAME_ROW_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_SELECTED,
                         reinterpret_cast<void*>((uintptr_t)selected), nullptr);
        break;
    }
    case VN_ACCT_NAME_ROW_MSG_GET_NAME: {
        ASSERT_TEXT(out, "name");
        // The caller's buffer must hold VN_ACCT_NAME_CHARS + 1 characters, since no size travels
        // with the message.
        VnNameCopy(static_cast<wchar_t*>(out), static_cast<VnAcctNameRow*>(UiCtlInstanceFromMsg(hdr))->name);
        return 1;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<VnAcctNameRow>(hdr, param, out);
}

// ---------------------------------------------------------------------------
// The confirmation box: the name typed again.

class VnAcctNameConfirm : public UiCtlInstance {
public:
    // The name to be typed again, copied at creation because OpenConfirmation passes a local
    // buffer.
    wchar_t name[VN_ACCT_NAME_CHARS + 1] = {};

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void* data) override {
        const auto* chosen = data ? *static_cast<const wchar_t* const*>(data) : nullptr;
        ASSERT_TEXT(chosen, "msg.createParam");
        VnNameCopy(name, chosen);
        TextWordArray text;
        TextBufferEncode(&text, VN_NAME_TEXT_CONFIRM, {{TEXT_PARAM_STR1, name}});
        FrameCreate(frameId, 0x300, VN_NAME_BOX_CHILD_TEXT, CtlTextMlProc, const_cast<CodedString*>(text.Ptr()),
                    L"TxtConfirm");
        const uint32_t edit = FrameCreate(frameId, 0x92E300, VN_NAME_BOX_CHILD_EDIT, UiCtlEditProc, nullptr, L"EdtName");
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, reinterpret_cast<void*>((uintptr_t)VN_ACCT_NAME_CHARS + 1),
                         nullptr);
        const uint32_t choose = FrameCreate(frameId, 0x24300, VN_NAME_BOX_CHILD_CHOOSE, UiCtlBtnProc,
                                            const_cast<CodedString*>(TextEncodeId(VN_NAME_TEXT_CHOOSE)), L"BtnChoose");
        // The edit field starts empty and the chosen name is not empty, so the button stays
        // disabled until a change notification finds a match.
        FrameEnable(choose, 0);
        FrameCreate(frameId, 0x22300, VN_NAME_BOX_CHILD_CANCEL, UiCtlBtnProc,
                    const_cast<CodedString*>(TextEncodeId(VN_NAME_TEXT_CANCEL)), L"BtnCancel");
        FrameSetFocus(edit);
    }
    // Called by the procedure, never through Dispatch: the page destroys
    // the box when it hears its answer.
    void HandleNotify(const FrameMsgNotify* notify) {
        // Nothing may touch the box's members after FrameNotifyParent: both answers make the page
        // call CloseConfirmation, which destroys this frame.
        switch (notify->childCode) {
        case VN_NAME_BOX_CHILD_EDIT:
            if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                // Every change compares the whole text again, so the button is also disabled when
                // a matching name is edited further. For "Ann", typing "An" or "ann" leaves it
                // disabled.
                wchar_t typed[VN_ACCT_NAME_CHARS + 1] = {};
                CtlEditGetText(Child(VN_NAME_BOX_CHILD_EDIT), typed, VN_ACCT_NAME_CHARS + 1);
                FrameEnable(Child(VN_NAME_BOX_CHILD_CHOOSE), VnNameEqual(typed, name));
            }
            break;
        case VN_NAME_BOX_CHILD_CHOOSE:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotifyParent(frameId, VN_ACCT_NAME_BOX_NOTIFY_CHOOSE, nullptr, nullptr);
            break;
        case VN_NAME_BOX_CHILD_CANCEL:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotifyParent(frameId, VN_ACCT_NAME_BOX_NOTIFY_CANCEL, nullptr, nullptr);
            break;
        default:
            break;
        }
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        const float line = FrameGetTextHeight(frameId);
        // Placement runs from clientHeight down to 0. With a line of 12, a text of 40 and an edit
        // field of 20 in a box 108 high, the text starts at 68 and the edit field at 36, while the
        // buttons sit at 0.
        float top = msg.clientHeight;
        const uint32_t text = Child(VN_NAME_BOX_CHILD_TEXT);
        const FrameSize textSize = FrameMeasure(text, {msg.clientWidth, 0});
        FrameSetRect(text, {0, top - textSize.height}, {msg.clientWidth, textSize.height});
        top -= textSize.height + line;
        const uint32_t edit = Child(VN_NAME_BOX_CHILD_EDIT);
        const FrameSize editSize = FrameMeasure(edit, {msg.clientWidth, 0});
        FrameSetRect(edit, {0, top - editSize.height}, {msg.clientWidth, editSize.height});
        const uint32_t cancel = Child(VN_NAME_BOX_CHILD_CANCEL);
        const uint32_t choose = Child(VN_NAME_BOX_CHILD_CHOOSE);
        const FrameSize cancelSize = FrameMeasure(cancel, {msg.clientWidth, 0});
        const FrameSize chooseSize = FrameMeasure(choose, {msg.clientWidth, 0});
        // The buttons are aligned to the right with Cancel outermost. At a width of 300, with
        // Cancel 80 and Choose 100 wide, Cancel starts at 220 and Choose at 120.
        FrameSetRect(cancel, {msg.clientWidth - cancelSize.width, 0}, cancelSize);
        FrameSetRect(choose, {msg.clientWidth - cancelSize.width - chooseSize.width, 0}, chooseSize);
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        const float line = FrameGetTextHeight(frameId);
        const FrameSize text = FrameMeasure(Child(VN_NAME_BOX_CHILD_TEXT), {VN_NAME_BOX_WIDTH, 0});
        const FrameSize edit = FrameMeasure(Child(VN_NAME_BOX_CHILD_EDIT), {VN_NAME_BOX_WIDTH, 0});
        const FrameSize choose = FrameMeasure(Child(VN_NAME_BOX_CHILD_CHOOSE), {VN_NAME_BOX_WIDTH, 0});
        const FrameSize cancel = FrameMeasure(Child(VN_NAME_BOX_CHILD_CANCEL), {VN_NAME_BOX_WIDTH, 0});
        msg.size->width = VN_NAME_BOX_WIDTH;
        // Must agree with the stacking in OnLayout: text, a line, edit field, a line and the
        // taller button. For heights 40, 20 and 24 with a line of 12 that is 108.
        msg.size->height = text.height + line + edit.height + line +
                           (choose.height > cancel.height ? choose.height : cancel.height);
    }
};

// ---------------------------------------------------------------------------
// The page.

class VnAcctNamePage : public UiCtlInstance {
public:
    // VN_NAME_FLAG_* bits; code that changes them calls RefreshButton afterwards so that the
    // Choose button follows.
    uint32_t flags = 0;
    // The name sent with the request. It is kept until the answer arrives because the success line
    // in the chat quotes it, and a failure empties it.
    wchar_t chosen[VN_ACCT_NAME_CHARS + 1] = {};

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void* data) override;
    void OnNotify(void* data) override;
    void OnLayout(void* data) override;

    // The selected row's name; false when nothing is selected.
    bool SelectedName(wchar_t* name) const {
        // On false the buffer is left as it was, so callers pass one that is already zeroed. A
        // selected code without a row frame also counts as no selection.
        uint32_t code = 0;
        const uint32_t list = Child(VN_ACCT_NAME_CHILD_LIST);
        if (!CtlFrameListGetSelection(list, &code))
            return false;
        const uint32_t row = CtlFrameListGetItemFrameId(list, code);
        if (!row)
            return false;
        FrameSendMessage(row, VN_ACCT_NAME_ROW_MSG_GET_NAME, nullptr, name);
        return true;
    }
    // Enables Choose only when no confirmation is open, no request is waiting, a row is selected
    // and its name differs from the account name. If the account has no name yet, any selected
    // name will do.
    void RefreshButton() const {
        bool enable = false;
        if (!(flags & (VN_NAME_FLAG_CONFIRMING | VN_NAME_FLAG_ISSUED))) {
            wchar_t name[VN_ACCT_NAME_CHARS + 1] = {};
            const wchar_t* current = CharCliGetAccountNameText();
            enable = SelectedName(name) && (!current || !*current || !VnNameEqual(name, current));
        }
        FrameEnable(Child(VN_ACCT_NAME_CHILD_CHOOSE), enable);
    }
    void OpenConfirmation() {
        // Needs a selected row and no open confirmation. RefreshButton enables the button under
        // just these conditions, which is why the flag must be kept up to date.
        ASSERT_TEXT(!(flags & VN_NAME_FLAG_CONFIRMING), "!(m_flags & FLAG_TRANSACTION_CONFIRMING)");
        wchar_t name[VN_ACCT_NAME_CHARS + 1] = {};
        ASSERT_TEXT(SelectedName(name), "selected");
        flags |= VN_NAME_FLAG_CONFIRMING;
        FrameCreate(frameId, 0x30, VN_ACCT_NAME_CHILD_CONFIRM, VnAcctNameConfirmProc, name, L"Confirm");
        // Runs after the flag is set, so it disables Choose while the box is open.
        RefreshButton();
    }
    void CloseConfirmation() {
        // Does nothing to the frame if the box does not exist, and clears the flag either way. The
        // button is left to the caller, because Confirmed has a further flag to set before it is
        // refreshed.
        if (const uint32_t box = Child(VN_ACCT_NAME_CHILD_CONFIRM))
            FrameDestroy(box);
        flags &= ~VN_NAME_FLAG_CONFIRMING;
    }
    void Confirmed() {
        // Comes first so that the confirming flag is gone on every way out, including the one
        // without a selection, where RefreshButton could otherwise not enable the button again.
        CloseConfirmation();
        ASSERT_TEXT(!(flags & VN_NAME_FLAG_ISSUED), "!(m_flags & FLAG_TRANSACTION_ISSUED)");
        wchar_t name[VN_ACCT_NAME_CHARS + 1] = {};
        if (!SelectedName(name)) {
            LogMsgA(LOG_DIAGNOSTIC, "Vendor: account name confirmed without a selection; nothing sent");
            RefreshButton();
            return;
        }
        VnNameCopy(chosen, name);
        // Set before the request goes out, because Result ignores answers while this flag is
        // clear.
        flags |= VN_NAME_FLAG_ISSUED;
        RefreshButton();
        CharCliVendorRequestText(CHAR_TRANSACTION_ACCT_NAME_SET, chosen);
    }
    void Result(uint32_t msgId, const uint32_t* record) {
        // The messages are broadcasts, so answers for other services arrive here as well. Only one
        // whose first word is this service, and only while a request is waiting, is taken.
        if (!record || record[0] != CHAR_TRANSACTION_ACCT_NAME_SET || !(flags & VN_NAME_FLAG_ISSUED))
            return;
        // Cleared before RefreshButton below, so that after a failure the player can choose again.
        flags &= ~VN_NAME_FLAG_ISSUED;
        // A notice means failure and carries the error in the second word: the page stays open and
        // shows it. The other registered message, CHAR_MSG_DIALOG_CLOSE, means success and falls
        // through to the chat line and the close.
        if (msgId == CHAR_MSG_DIALOG_NOTICE) {
            chosen[0] = 0;
            RefreshButton();
            // The error dialog has a fixed child code, so one left from an earlier failure is
            // removed before the next takes its place.
            if (const uint32_t old = Child(VN_ACCT_NAME_CHILD_ERROR))
                FrameDestroy(old);
            UiErrorCreateDialog(frameId, VN_ACCT_NAME_CHILD_ERROR,
                                TextEncodeId(VnTransactionErrorText(CHAR_TRANSACTION_ACCT_NAME_SET, record[1])), false,
                                false);
            return;
        }
        TextWordArray line;
        TextBufferEncode(&line, VN_NAME_TEXT_DONE, {{TEXT_PARAM_STR1, chosen}});
        CommCliShowMessage(VN_NAME_CHAT_CHANNEL, line.Ptr());
        // Stays the last step, as the parent is asked to close and the page may not outlast the
        // call.
        FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
    }
};

void VnAcctNamePage::OnCreate(void* data) {
    (void)data;
    FrameCreate(frameId, 0x100, VN_ACCT_NAME_CHILD_HELP, CtlTextProc,
                const_cast<CodedString*>(TextEncodeId(VN_NAME_TEXT_HELP)), L"TxtHelp");
    FrameCreate(frameId, 0x20100, VN_ACCT_NAME_CHILD_CHOOSE, UiCtlBtnProc,
                const_cast<CodedString*>(TextEncodeId(VN_NAME_TEXT_CHOOSE)), L"BtnChoose");
    FrameCreate(frameId, 0x20100, VN_ACCT_NAME_CHILD_EXIT, UiCtlBtnProc,
                const_cast<CodedString*>(TextEncodeId(VN_NAME_TEXT_EXIT)), L"BtnExit");
    const CtlViewFrameDesc page = {0x18000, CtlFrameListSelectProc, nullptr};
    const uint32_t list = FrameCreate(frameId, 0x20000, VN_ACCT_NAME_CHILD_LIST, UiCtlViewProc,
                                      const_cast<CtlViewFrameDesc*>(&page), L"ListNames");
    FrameSubclass(list, UiCtlHighlightProc, 0);

    // Rows stay in name order (wide-string comparison).
    CtlFrameListSetSortFunc(list, [](uint32_t a, uint32_t b) {
        // Returns 1 when a belongs after b and otherwise 0, also for equal names: "Bob" against
        // "Ann" gives 1, "Ann" against "Bob" gives 0.
        wchar_t nameA[VN_ACCT_NAME_CHARS + 1] = {};
        wchar_t nameB[VN_ACCT_NAME_CHARS + 1] = {};
        FrameSendMessage(a, VN_ACCT_NAME_ROW_MSG_GET_NAME, nullptr, nameA);
        FrameSendMessage(b, VN_ACCT_NAME_ROW_MSG_GET_NAME, nullptr, nameB);
        return std::wcscmp(nameA, nameB) > 0 ? 1 : 0;
    });
    VnAcctNameList names;
    VnAcctNameCollect(&names);
    for (const VnAcctNameEntry& entry : names.entries) {
        // This record and the entry it points to need to last only until the row has been created,
        // since the row copies the name. The entry's code becomes the item code that selection
        // reports.
        const VnAcctNameRowCreate create = {entry.isCurrent, entry.name};
        CtlFrameListAddItem(list, 0, entry.code, VnAcctNameRowProc, const_cast<VnAcctNameRowCreate*>(&create));
    }
    CtlFrameListSort(list);
    uint32_t first = 0;
    uint32_t firstCode = 0;
    // Looked up after the sort, so the first name in order is preselected and not the first one
    // collected. An empty list selects nothing.
    CtlFrameListFindItem(list, CTL_FRAMELIST_REL_FIRST, 0, &first, &firstCode);
    if (first)
        CtlFrameListSelectItem(list, firstCode);
    // Sets the button's first state explicitly, which also covers an empty list, where no
    // selection takes place.
    RefreshButton();
    // Without these registrations the answer to the request would not reach VnAcctNameSetProc and
    // the page would stay in the issued state.
    FrameRegisterBroadcast(frameId, CHAR_MSG_DIALOG_NOTICE);
    FrameRegisterBroadcast(frameId, CHAR_MSG_DIALOG_CLOSE);
}

void VnAcctNamePage::OnNotify(void* data) {
    // Children can still report while the page is being torn down, and the handlers below look up
    // and change other children.
    if (FrameIsDestroying(frameId))
        return;
    const auto* notify = static_cast<const FrameMsgNotify*>(data);
    switch (notify->childCode) {
    case VN_ACCT_NAME_CHILD_LIST:
        if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // The list wraps a row's notification in its own record, so the row's code is read
            // from the inner notifyId.
            const auto* item = static_cast<const CtlFrameListNotify*>(notify->param);
            // A double click is passed on as a click of the Choose button, so both ways lead to
            // OpenConfirmation through the same case below.
            if (item && item->notifyId == VN_ACCT_NAME_ROW_NOTIFY_ACTIVATE)
                FrameSendMessage(Child(VN_ACCT_NAME_CHILD_CHOOSE), CTL_BTN_MSG_CLICK, nullptr, nullptr);
        } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED ||
                   notify->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            RefreshButton();
        }
        break;
    case VN_ACCT_NAME_CHILD_EXIT:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
        break;
    case VN_ACCT_NAME_CHILD_CHOOSE:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            OpenConfirmation();
        break;
    case VN_ACCT_NAME_CHILD_CONFIRM:
        if (notify->notifyId == VN_ACCT_NAME_BOX_NOTIFY_CHOOSE) {
            Confirmed();
        } else if (notify->notifyId == VN_ACCT_NAME_BOX_NOTIFY_CANCEL) {
            // CloseConfirmation must run first; RefreshButton would still see the confirming flag
            // otherwise.
            CloseConfirmation();
            RefreshButton();
        }
        break;
    default:
        break;
    }
}

void VnAcctNamePage::OnLayout(void* data) {
    const auto& msg = *static_cast<const FrameMsgLayout*>(data);
    const float width = msg.clientWidth;
    // Help, buttons and list are stacked from clientHeight downwards. At a height of 400, a help
    // text of 40, a line of 12 and buttons of 24 put the help at 360 and the buttons at 324, and
    // the list gets the 324 below them.
    float top = msg.clientHeight;
    const uint32_t help = Child(VN_ACCT_NAME_CHILD_HELP);
    const FrameSize helpSize = FrameMeasure(help, {width, 0});
    FrameSetRect(help, {0, top - helpSize.height}, {width, helpSize.height});
    top -= helpSize.height + FrameGetTextHeight(frameId);
    const uint32_t choose = Child(VN_ACCT_NAME_CHILD_CHOOSE);
    const uint32_t exit = Child(VN_ACCT_NAME_CHILD_EXIT);
    const FrameSize chooseSize = FrameMeasure(choose, {width, 0});
    const FrameSize exitSize = FrameMeasure(exit, {width, 0});
    const float row = chooseSize.height > exitSize.height ? chooseSize.height : exitSize.height;
    FrameSetRect(choose, {0, top - row}, {chooseSize.width, row});
    FrameSetRect(exit, {chooseSize.width, top - row}, {exitSize.width, row});
    top -= row;
    FrameSetRect(Child(VN_ACCT_NAME_CHILD_LIST), {0, 0}, {width, top > 0 ? top : 0});
    // The box exists only during a confirmation and is centred over the page: 300 by 108 in 500 by
    // 400 lands at 100, 146.
    if (const uint32_t box = Child(VN_ACCT_NAME_CHILD_CONFIRM)) {
        const FrameSize size = FrameMeasure(box, {width, msg.clientHeight});
        FrameSetRect(box, {(width - size.width) / 2, (msg.clientHeight - size.height) / 2}, size);
    }
}

}  // namespace

// Fills the list with the characters' names in summary order and adds the playing character if no
// summary has its name. Earlier entries are dropped. Without an account name no entry is marked as
// current.
void VnAcctNameCollect(VnAcctNameList* list) {
    list->entries.clear();
    const wchar_t* account = CharCliGetAccountNameText();
    const bool hasAccount = account && *account;
    wchar_t own[VN_ACCT_NAME_CHARS + 1] = {};
    const wchar_t* charName = CharCliPlayerGetCharName(MissionCliGetPlayerId());
    if (!charName) {
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: the playing character has no name; only the account's characters listed");
    } else {
        // The stored character name goes through ChatExtractName first, and the plain result is
        // what gets compared with the summaries. If there is no name, own stays empty and the
        // check at the end adds nothing.
        ChatExtractName(own, charName, VN_ACCT_NAME_CHARS + 1);
    }
    bool ownListed = false;
    uint32_t index = 0;
    GcCharSummary summary = {};
    for (; GcApiGetCharacterByIndex(index, &summary); ++index) {
        // Skipped summaries still use up their index, so codes can have gaps but stay unique.
        if (summary.deletion)
            continue;
        VnAcctNameEntry entry = {};
        entry.code = index;
        // The auth server's name: at most its 20 characters, terminated here.
        size_t n = 0;
        // The array bound is tested before the character is read, because a name that fills the
        // array has no terminator of its own.
        for (; n < sizeof(summary.name) / sizeof(summary.name[0]) && n < VN_ACCT_NAME_CHARS && summary.name[n]; ++n)
            entry.name[n] = summary.name[n];
        entry.name[n] = 0;
        if (!entry.name[0]) {
            LogMsgA(LOG_DIAGNOSTIC, "Vendor: character summary %u has no name; left out", index);
            continue;
        }
        entry.isCurrent = hasAccount && VnNameEqual(account, entry.name);
        // Once true it stays true. An empty own cannot match here, as entries without a name were
        // left out above.
        ownListed = ownListed || VnNameEqual(own, entry.name);
        list->entries.push_back(entry);
    }
    if (!ownListed && own[0]) {
        VnAcctNameEntry entry = {};
        // The loop stopped at the first index without a summary, so that index is free as a code.
        // With summaries 0 to 2 of which 1 is skipped, the codes are 0 and 2, and the playing
        // character gets 3.
        entry.code = index;
        VnNameCopy(entry.name, own);
        entry.isCurrent = hasAccount && VnNameEqual(account, entry.name);
        list->entries.push_back(entry);
    }
}

int VnAcctNameRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return VnAcctNameRowRun(hdr, param, out);
}

// Wraps the box's dispatch for three messages: class info names the dialog base procedure,
// creation adds the dialog subclass, and notifications go directly to HandleNotify.
int VnAcctNameConfirmProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INFO) {
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefDlgProc;
        return FrameDefProc(hdr, param, out);
    }
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const int result = UiCtlInstanceRun<VnAcctNameConfirm>(hdr, param, out);
        // The subclass is added after the instance has run its OnCreate, and the creation result
        // is kept and returned unchanged.
        FrameSubclass(hdr->frameId, UiCtlDlgProc, 0);
        return result;
    }
    // Notifications are taken only once the frame has an instance; earlier ones go to the ordinary
    // dispatch. After HandleNotify the instance may be gone, so a constant is returned and nothing
    // is read from it.
    if (hdr->msgId == FRAME_MSG_NOTIFY && hdr->param && *hdr->param) {
        static_cast<VnAcctNameConfirm*>(UiCtlInstanceFromMsg(hdr))->HandleNotify(static_cast<const FrameMsgNotify*>(param));
        return 1;
    }
    return UiCtlInstanceRun<VnAcctNameConfirm>(hdr, param, out);
}

// The page's procedure. The two answers go straight to Result and are not dispatched further,
// since a success asks the parent to close the page.
int VnAcctNameSetProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CHAR_MSG_DIALOG_NOTICE:
    case CHAR_MSG_DIALOG_CLOSE:
        static_cast<VnAcctNamePage*>(UiCtlInstanceFromMsg(hdr))->Result(hdr->msgId,
                                                                          static_cast<const uint32_t*>(param));
        return 0;
    // Reported as handled without rebuilding anything: the names are collected once, in OnCreate.
    case VENDOR_MSG_REFRESH:
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<VnAcctNamePage>(hdr, param, out);
}
