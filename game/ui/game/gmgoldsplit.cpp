/*
 * Runs a dialog in which the player picks an amount of gold and confirms it. The dialog keeps no
 * amount of its own: an embedded gold edit holds it and reports changes, which switch OK on or off
 * and refresh the caption of the Max button. GmGoldSplitProc sets up the dialog class and hands
 * notifies straight to HandleNotify, while other messages run through UiCtlInstanceRun. OK passes
 * the amount to the parent and closes the dialog; Cancel closes it without sending an amount.
 */
#include "game/ui/game/gmgoldsplit.h"

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmgold.h"

namespace {

constexpr uint32_t GM_GOLD_SPLIT_CLASS_FLAGS = 0x30;
constexpr uint32_t GM_GOLD_SPLIT_STYLES_MAX = 0x20000;
constexpr uint32_t GM_GOLD_SPLIT_STYLES_OK = 0x24000;
constexpr uint32_t GM_GOLD_SPLIT_STYLES_CANCEL = 0x22000;
constexpr uint32_t GM_GOLD_SPLIT_TEXT_MAX = 963;
constexpr uint32_t GM_GOLD_SPLIT_TEXT_CANCEL = 24;

class GmGoldSplit : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    // Used by OnCreate for the first caption and by HandleNotify whenever the edit reports a new
    // maximum, so the button names the amount it would fill in.
    void SetMaxCaption(uint32_t maximum) {
        CtlBtnSetCodedText(Child(GM_GOLD_SPLIT_CHILD_MAX),
                           TextEncode(GM_GOLD_SPLIT_TEXT_MAX, {{TEXT_PARAM_STR1, ItemCliFormatGold(maximum, false)}}));
    }

    void Close() {
        if (FrameIsValid(frameId))
            FrameDestroy(frameId);
    }

    void OnCreate(void* data) override {
        // data points to the place that holds the create parameter, not to the parameter itself,
        // hence the extra dereference. A GmGoldSplitParam is required; its prompt and okText may
        // be null.
        const auto* param = data ? *static_cast<const GmGoldSplitParam* const*>(data) : nullptr;
        ASSERT_TEXT(param, "msg.createParam");
        const uint32_t prompt =
            FrameCreate(frameId, 0, GM_GOLD_SPLIT_CHILD_PROMPT, UiCtlTextProc, nullptr, L"TxtPrompt");
        if (param->prompt)
            CtlTextSetCodedText(prompt, param->prompt);
        // The buttons come before the edit: it reports its first maximum
        // while it is made.
        FrameCreate(frameId, GM_GOLD_SPLIT_STYLES_MAX, GM_GOLD_SPLIT_CHILD_MAX, UiCtlBtnProc, nullptr, L"BtnMax");
        const uint32_t ok =
            FrameCreate(frameId, GM_GOLD_SPLIT_STYLES_OK, GM_GOLD_SPLIT_CHILD_OK, UiCtlBtnProc, nullptr, L"BtnOk");
        if (param->okText)
            CtlBtnSetCodedText(ok, param->okText);
        // The edit starts at 0 and reports only changes, so nothing else would disable OK for the
        // first, empty amount.
        FrameEnable(ok, 0);
        const uint32_t cancel = FrameCreate(frameId, GM_GOLD_SPLIT_STYLES_CANCEL, GM_GOLD_SPLIT_CHILD_CANCEL,
                                            UiCtlBtnProc, nullptr, L"BtnCancel");
        CtlBtnSetCodedText(cancel, TextEncodeId(GM_GOLD_SPLIT_TEXT_CANCEL));
        // DEPOSIT wins if both styles are set; with neither, the carried gold is the limit.
        const uint32_t editStyles = FrameTestStyles(frameId, GM_GOLD_SPLIT_STYLE_DEPOSIT)    ? GM_GOLD_EDIT_STYLE_DEPOSIT
                                    : FrameTestStyles(frameId, GM_GOLD_SPLIT_STYLE_WITHDRAW) ? GM_GOLD_EDIT_STYLE_WITHDRAW
                                                                                            : GM_GOLD_EDIT_STYLE_CARRIED;
        const uint32_t edit =
            FrameCreate(frameId, editStyles, GM_GOLD_SPLIT_CHILD_EDIT, GmGoldEditProc, nullptr, L"GoldEdit");
        // The amount the player may move changes while the dialog is open.
        FrameSendMessage(edit, GM_GOLD_EDIT_MSG_FOLLOW, (void*)(uintptr_t)1, nullptr);
        // Asked for explicitly because the edit's maximum starts at 0: if the player's limit is 0
        // too, nothing changes, no MAXIMUM notify comes and the button would have no caption.
        uint32_t maximum = 0;
        FrameSendMessage(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM, nullptr, &maximum);
        SetMaxCaption(maximum);
        FrameApplyForm(frameId, L"GmGoldSplit");
        FrameSetFocus(edit);
    }

    // Called by the procedure, never through Dispatch: OK and Cancel
    // destroy the dialog, and this object with it.
    void HandleNotify(const FrameMsgNotify& notify) {
        // Can be 0, as notifies may arrive before the edit exists; Max and OK check it before they
        // use it.
        const uint32_t edit = Child(GM_GOLD_SPLIT_CHILD_EDIT);
        switch (notify.childCode) {
        case GM_GOLD_SPLIT_CHILD_EDIT:
            // The amount travels as the pointer itself, so 0 arrives as null: 1500 enables OK, and
            // going back to 0 disables it.
            if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_VALUE)
                FrameEnable(Child(GM_GOLD_SPLIT_CHILD_OK), notify.param != nullptr);
            else if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_MAXIMUM && Child(GM_GOLD_SPLIT_CHILD_MAX))
                SetMaxCaption((uint32_t)(uintptr_t)notify.param);
            else if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_BELOW_MIN)
                Close();
            break;
        case GM_GOLD_SPLIT_CHILD_MAX:
            if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED || !edit)
                break;
            // The edit knows its own limit, so no amount is sent along.
            FrameSendMessage(edit, GM_GOLD_EDIT_MSG_SET_TO_MAXIMUM, nullptr, nullptr);
            FrameEnable(Child(GM_GOLD_SPLIT_CHILD_OK), 1);
            break;
        case GM_GOLD_SPLIT_CHILD_OK: {
            if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED || !edit)
                break;
            uint32_t value = 0;
            // The amount is read and passed on before Close, since the edit is destroyed together
            // with the dialog.
            FrameSendMessage(edit, GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &value);
            FrameNotifyParent(frameId, GM_GOLD_SPLIT_NOTIFY_OK, (void*)(uintptr_t)value, nullptr);
            Close();
            break;
        }
        case GM_GOLD_SPLIT_CHILD_CANCEL:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                Close();
            break;
        default:
            break;
        }
    }
};

}  // namespace

int GmGoldSplitProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Class setup needs no dialog object, so it is answered before the instance is looked up. The
    // flags are added to those already set, not put in their place.
    if (hdr->msgId == FRAME_MSG_CLASS_INFO) {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = CtlDefDlgProc;
        *info->baseFlags |= GM_GOLD_SPLIT_CLASS_FLAGS;
        *info->baseCreateParam = nullptr;
        return FrameDefProc(hdr, param, out);
    }
    // Without an instance in the header, the notify goes on to UiCtlInstanceRun. After
    // HandleNotify the object may be gone, so the result is a constant and nothing of the dialog
    // is touched.
    if (hdr->msgId == FRAME_MSG_NOTIFY && hdr->param && *hdr->param) {
        static_cast<GmGoldSplit*>(UiCtlInstanceFromMsg(hdr))->HandleNotify(*static_cast<const FrameMsgNotify*>(param));
        return 1;
    }
    return UiCtlInstanceRun<GmGoldSplit>(hdr, param, out);
}
