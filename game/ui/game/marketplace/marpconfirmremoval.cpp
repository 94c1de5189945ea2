/*
 * Shows one sentence about an item with a confirm and a cancel button, and reports the outcome to
 * the parent frame. MarpConfirmRemovalProc receives the frame messages: a button click becomes a
 * notification followed by the dialog's destruction, the dialog's own messages go to MarpHandle,
 * and the rest run through UiCtlInstanceRun into the overrides of MarpConfirmRemoval. Handler and
 * overrides share that one object per dialog. The target item id is fixed at creation and goes
 * with each notification, while the agent id and the slot must be stored before they can be read.
 */
#include "game/ui/game/marketplace/marpconfirmremoval.h"

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"

namespace {

constexpr uint32_t MARP_STYLES_DIALOG = 0x30;
constexpr uint32_t MARP_STYLES_CONFIRM = 0x24300;
constexpr uint32_t MARP_STYLES_CANCEL = 0x22300;
constexpr uint32_t MARP_STYLES_TEXT = 0x300;
constexpr uint32_t MARP_TEXT_CONFIRM = 32;
constexpr uint32_t MARP_TEXT_CANCEL = 24;
constexpr uint32_t MARP_NAME_FLAGS = 0xF7;
constexpr uint32_t MARP_BUTTON_CLASS_FLAG = 2;
constexpr uint32_t MARP_DIALOG_CLASS_FLAGS = 1;

class MarpConfirmRemoval : public UiCtlInstance {
public:
    uint32_t targetItemId = 0;
    uint32_t secondItemId = 0;
    // Starts one past the last valid reason, so an object that has not been through OnCreate does
    // not pass for reason 0.
    uint32_t removalReason = MARKETPLACE_CONFIRM_REMOVAL_REASONS;
    // Null means never stored, which the get messages assert on; a stored id of 0 therefore stays
    // distinct from no id.
    uint32_t* contextAgentId = nullptr;        // made on first store
    uint32_t* contextInventorySlot = nullptr;  // two words, made on first store

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void* data) override {
        // The data points at the create pointer, not at the struct itself, hence the extra
        // dereference. Null data becomes a null create, which the first assert reports.
        const auto* create = data ? *static_cast<const MarpConfirmRemovalCreate* const*>(data) : nullptr;
        ASSERT_TEXT(create, "msg.createParam");
        ASSERT_TEXT(create->targetItemId, "m_targetItemId");
        ASSERT_TEXT(create->removalReason < MARKETPLACE_CONFIRM_REMOVAL_REASONS,
                    "m_removalReason < MARKETPLACE_CONFIRM_REMOVAL_REASONS");
        // Copied because the create struct may be a local of the opening code, as only the values
        // are needed later.
        targetItemId = create->targetItemId;
        secondItemId = create->secondItemId;
        removalReason = create->removalReason;

        const uint32_t confirm = FrameCreate(frameId, MARP_STYLES_CONFIRM, MARP_CONFIRM_REMOVAL_CHILD_CONFIRM,
                                             UiCtlBtnProc, const_cast<CodedString*>(TextEncodeId(MARP_TEXT_CONFIRM)),
                                             L"BtnConfirm");
        const uint32_t cancel = FrameCreate(frameId, MARP_STYLES_CANCEL, MARP_CONFIRM_REMOVAL_CHILD_CANCEL,
                                            UiCtlBtnProc, const_cast<CodedString*>(TextEncodeId(MARP_TEXT_CANCEL)),
                                            L"BtnCancel");
        FrameSetClassFlags(confirm, UiCtlBtnProc, MARP_BUTTON_CLASS_FLAG, 0);
        FrameSetClassFlags(cancel, UiCtlBtnProc, MARP_BUTTON_CLASS_FLAG, 0);
        // Created without text; the sentence is set at the end, once the item's name is known.
        const uint32_t text =
            FrameCreate(frameId, MARP_STYLES_TEXT, MARP_CONFIRM_REMOVAL_CHILD_TEXT, CtlTextMlProc, nullptr, L"TxtReason");

        // The name of the item shown: the second item when one was given.
        const wchar_t* name = nullptr;
        const wchar_t* description = nullptr;
        ItemCliGetNameEx(secondItemId ? secondItemId : targetItemId, MARP_NAME_FLAGS, 0, 0, &name, &description);
        TextWordArray sentence;
        // A name left null becomes an empty string. Reason 3 with target 40 and second item 41,
        // for example, encodes text 78776 with the name of item 41.
        TextBufferEncode(&sentence, MarpConfirmRemovalText(removalReason), {{TEXT_PARAM_CODED1, name ? name : L""}});
        CtlTextMlSetCodedText(text, sentence.Ptr());
    }
    void OnDestroy() override {
        // Either block can be missing, since each is allocated only when its own set message
        // arrives.
        if (contextAgentId)
            MemFree(contextAgentId);
        if (contextInventorySlot)
            MemFree(contextInventorySlot);
        contextAgentId = contextInventorySlot = nullptr;
    }
    // A close request tells the opening window it was cancelled and leaves
    // the dialog to it.
    void OnQueryClose(void* out) override {
        if (out)
            *static_cast<int*>(out) = 1;
        FrameNotifyParent(frameId, MARP_CONFIRM_REMOVAL_NOTIFY_CANCELLED, reinterpret_cast<void*>((uintptr_t)targetItemId),
                          nullptr);
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        const uint32_t confirm = Child(MARP_CONFIRM_REMOVAL_CHILD_CONFIRM);
        const uint32_t cancel = Child(MARP_CONFIRM_REMOVAL_CHILD_CANCEL);
        const FrameSize cancelSize = FrameMeasure(cancel, {msg.clientWidth, 0});
        const FrameSize confirmSize = FrameMeasure(confirm, {msg.clientWidth, 0});
        // The buttons are packed from the right edge: with a client width of 400 and buttons 80
        // wide, cancel starts at 320 and confirm at 240.
        FrameSetRect(cancel, {msg.clientWidth - cancelSize.width, 0}, cancelSize);
        FrameSetRect(confirm, {msg.clientWidth - cancelSize.width - confirmSize.width, 0}, confirmSize);
        const float buttons = cancelSize.height > confirmSize.height ? cancelSize.height : confirmSize.height;
        // The sentence starts past the taller button plus a gap of one text height. Buttons 20
        // high and a text height of 12 give 32, which leaves 168 of a client height of 200; a
        // client too low for that gives the sentence height 0, not a negative one.
        const float below = buttons + FrameGetTextHeight(frameId);
        const float height = msg.clientHeight > below ? msg.clientHeight - below : 0;
        FrameSetRect(Child(MARP_CONFIRM_REMOVAL_CHILD_TEXT), {0, below}, {msg.clientWidth, height});
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        const FrameSize cancel = FrameMeasure(Child(MARP_CONFIRM_REMOVAL_CHILD_CANCEL), {msg.availWidth, 0});
        const FrameSize confirm = FrameMeasure(Child(MARP_CONFIRM_REMOVAL_CHILD_CONFIRM), {msg.availWidth, 0});
        // The sentence is measured at the width of both buttons together, so two buttons of 80 let
        // it wrap at 160 however much width is available.
        const FrameSize text = FrameMeasure(Child(MARP_CONFIRM_REMOVAL_CHILD_TEXT), {cancel.width + confirm.width, 0});
        const float buttons = cancel.height > confirm.height ? cancel.height : confirm.height;
        msg.size->width = text.width;
        // The same stack as in OnLayout: sentence, gap, taller button. Change both together, or
        // the measured height no longer fits the layout.
        msg.size->height = text.height + FrameGetTextHeight(frameId) + buttons;
    }
};

// Answers the dialog's own messages; false for the others.
bool MarpHandle(MarpConfirmRemoval* dialog, uint32_t msgId, void* param, void* out) {
    switch (msgId) {
    case MARP_CONFIRM_REMOVAL_MSG_GET_ITEM:
        ASSERT_TEXT(out, "itemId");
        *static_cast<uint32_t*>(out) = dialog->targetItemId;
        return true;
    case MARP_CONFIRM_REMOVAL_MSG_GET_AGENT:
        ASSERT_TEXT(out, "agentId");
        ASSERT_TEXT(dialog->contextAgentId, "m_contextAgentId");
        *static_cast<uint32_t*>(out) = *dialog->contextAgentId;
        return true;
    case MARP_CONFIRM_REMOVAL_MSG_GET_SLOT:
        ASSERT_TEXT(out, "inventorySlot");
        ASSERT_TEXT(dialog->contextInventorySlot, "m_contextInventorySlot");
        // The caller's buffer must hold two words; only its being non-null is checked.
        static_cast<uint32_t*>(out)[0] = dialog->contextInventorySlot[0];
        static_cast<uint32_t*>(out)[1] = dialog->contextInventorySlot[1];
        return true;
    case MARP_CONFIRM_REMOVAL_MSG_SET_AGENT:
        // Only the first store allocates; later ones overwrite the same block, which OnDestroy
        // frees.
        if (!dialog->contextAgentId)
            dialog->contextAgentId = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t), MEM_FLAG_ZERO));
        *dialog->contextAgentId = (uint32_t)(uintptr_t)param;
        return true;
    case MARP_CONFIRM_REMOVAL_MSG_SET_SLOT: {
        ASSERT_TEXT(param, "inventorySlot");
        if (!dialog->contextInventorySlot)
            dialog->contextInventorySlot = static_cast<uint32_t*>(MEM_ALLOC(2 * sizeof(uint32_t), MEM_FLAG_ZERO));
        const auto* slot = static_cast<const uint32_t*>(param);
        dialog->contextInventorySlot[0] = slot[0];
        dialog->contextInventorySlot[1] = slot[1];
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

uint32_t MarpConfirmRemovalText(uint32_t reason) {
    // Indexed by reason, so the order is part of the meaning: 0 gives 78775, 2 gives 79421.
    // Raising the number of reasons without adding an entry here would leave text id 0 for the new
    // one.
    static const uint32_t texts[MARKETPLACE_CONFIRM_REMOVAL_REASONS] = {78775, 78779, 79421, 78776, 78777,
                                                                          78778, 78779, 78779, 78779, 78779};
    return reason < MARKETPLACE_CONFIRM_REMOVAL_REASONS ? texts[reason] : 100298;
}

int MarpConfirmRemovalProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        // The style bits are added to those already there before the default procedure sees them.
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->styles |= MARP_STYLES_DIALOG;
        return FrameDefProc(hdr, param, out);
    }
    case FRAME_MSG_CREATE: {
        const int result = UiCtlInstanceRun<MarpConfirmRemoval>(hdr, param, out);
        // The dialog class goes on after the instance has handled the create message.
        FrameSubclass(hdr->frameId, UiCtlDlgProc, MARP_DIALOG_CLASS_FLAGS);
        return result;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Without an instance there is no target to report. The last test relies on confirm and
        // cancel being child codes 0 and 1, which keeps out the text child, 2. Whatever fails here
        // goes on to the instance below.
        if (!hdr->param || !*hdr->param || notify->notifyId != CTL_BTN_NOTIFY_CLICKED ||
            notify->childCode > MARP_CONFIRM_REMOVAL_CHILD_CANCEL)
            break;
        const auto* dialog = static_cast<MarpConfirmRemoval*>(UiCtlInstanceFromMsg(hdr));
        const uint32_t answer = notify->childCode == MARP_CONFIRM_REMOVAL_CHILD_CONFIRM
                                    ? MARP_CONFIRM_REMOVAL_NOTIFY_CONFIRMED
                                    : MARP_CONFIRM_REMOVAL_NOTIFY_CANCELLED;
        // The parent may destroy the dialog while it handles the notification. The id is therefore
        // kept in a local, the object is not touched afterwards, and the frame is destroyed only
        // if it still exists.
        const uint32_t frameId = hdr->frameId;
        FrameNotifyParent(frameId, answer, reinterpret_cast<void*>((uintptr_t)dialog->targetItemId), nullptr);
        if (FrameIsValid(frameId))
            FrameDestroy(frameId);
        return 1;
    }
    default:
        // MarpHandle dereferences the object, so it is asked only when there is one; its false
        // sends the message on to the instance.
        if (hdr->param && *hdr->param &&
            MarpHandle(static_cast<MarpConfirmRemoval*>(UiCtlInstanceFromMsg(hdr)), hdr->msgId, param, out))
            return 1;
        break;
    }
    return UiCtlInstanceRun<MarpConfirmRemoval>(hdr, param, out);
}
