/*
 * Runs the dialog that asks how many of a stack to split off. Creation builds the child controls
 * and ties a GmItemSplitData to the frame; typing, the spinner and the Max button then change its
 * quantity, and OK hands item and quantity to the parent before the dialog closes. Item broadcasts
 * keep the upper limit in step with the real stack and close the dialog when the item leaves. The
 * quantity stays between 0 and that limit, and 0, an empty or zero entry, disables OK.
 */
#include "game/ui/game/gmitemsplit.h"

#include <cerrno>
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/gmitemsplit_int.h"

namespace {

constexpr uint32_t GM_ITEM_SPLIT_CLASS_FLAGS = 0x30;
constexpr uint32_t GM_ITEM_SPLIT_STYLES_EDIT = 0x800000;
constexpr uint32_t GM_ITEM_SPLIT_EDIT_CHARS = 7 + 1;
constexpr uint32_t GM_ITEM_SPLIT_STYLES_SPINNER = CTL_SCROLL_STYLE_ARROWS_ONLY;
constexpr uint32_t GM_ITEM_SPLIT_STYLES_OK = 0x224000;
constexpr uint32_t GM_ITEM_SPLIT_STYLES_MAX = 0x220000;
constexpr uint32_t GM_ITEM_SPLIT_STYLES_CANCEL = 0x222000;
constexpr uint32_t GM_ITEM_SPLIT_TEXT_MAX = 962;
constexpr uint32_t GM_ITEM_SPLIT_TEXT_CANCEL = 24;
// The spinner is vertical: its top arrow (a line back) counts up.
constexpr uint32_t GM_ITEM_SPLIT_SPIN_UP = CTL_SCROLL_NOTIFY_LINE_DEC;
constexpr uint32_t GM_ITEM_SPLIT_SPIN_DOWN = CTL_SCROLL_NOTIFY_LINE_INC;

// One per dialog, held in the frame's parameter slot from the create message to the destroy
// message, which frees it.
struct GmItemSplitData {
    uint32_t itemId;
    uint32_t quantity;
    // Signed and 64 bits wide so that -1 differs from any 32-bit count.
    int64_t maxCount;  // the item's quantity; -1 before the first update
    // Stored and given back on request; the dialog itself does not act on it.
    GmItemSplitTarget target;
    bool writing;      // the dialog's own writes into the edit are no typing
};

uint32_t GmItemSplitChild(uint32_t frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

// The way by which the dialog itself changes the number: the stored value, the edit's text and the
// OK button move together. A quantity of 0 is shown as an empty edit.
void GmItemSplitSetQuantity(GmItemSplitData* data, uint32_t frame, uint32_t q) {
    data->quantity = q;
    wchar_t text[16] = {};
    if (q)
        swprintf(text, 16, L"%d", (int)q);
    // Setting the text can bring back a change notification while the call runs. Without the flag
    // GmItemSplitOnNotify would take it for typing and parse the dialog's own text again.
    data->writing = true;
    CtlEditSetText(GmItemSplitChild(frame, GM_ITEM_SPLIT_CHILD_EDIT), text);
    data->writing = false;
    FrameEnable(GmItemSplitChild(frame, GM_ITEM_SPLIT_CHILD_OK), q != 0);
}

// Rereads the stack's size, on creation and again whenever the item changes. An unknown item
// leaves the last maximum as it was.
void GmItemSplitUpdateMaximum(GmItemSplitData* data, uint32_t frame) {
    if (!ItemCliValidate(data->itemId))
        return;
    const uint32_t count = ItemCliGetQuantity(data->itemId);
    // Changes that leave the count alone stop here; the starting -1 equals no count, so the first
    // call gets through and labels the Max button.
    if ((int64_t)count == data->maxCount)
        return;
    data->maxCount = count;
    CtlBtnSetCodedText(GmItemSplitChild(frame, GM_ITEM_SPLIT_CHILD_MAX),
                       TextEncode(GM_ITEM_SPLIT_TEXT_MAX, {{TEXT_PARAM_NUM1, count}}));
    // A smaller stack pulls the choice down with it: with 7 chosen and 4 left, the choice becomes
    // 4. A growing stack leaves the choice alone.
    if (data->quantity > count)
        GmItemSplitSetQuantity(data, frame, count);
}

// Takes over what the user typed, or puts the last good quantity back. 0 is accepted, so that the
// edit can be emptied before a new number is typed.
void GmItemSplitTyped(GmItemSplitData* data, uint32_t frame) {
    const uint32_t edit = GmItemSplitChild(frame, GM_ITEM_SPLIT_CHILD_EDIT);
    const uint32_t length = CtlEditGetTextLength(edit);
    wchar_t* text = static_cast<wchar_t*>(MEM_ALLOC((length + 1) * sizeof(wchar_t), 0));
    CtlEditGetText(edit, text, length + 1);
    text[length] = 0;
    uint32_t value = 0;
    const bool fits = GmItemSplitParseQuantity(text, &value);
    MemFree(text);
    // With a maximum of 10 and a quantity of 4, typing 45 restores 4.
    if (!fits || (int64_t)value > data->maxCount) {
        GmItemSplitSetQuantity(data, frame, data->quantity);
        return;
    }
    // The text stays as typed, since rewriting it would disturb a half-finished entry: "0x" reads
    // as 0 and disables OK until a digit follows.
    data->quantity = value;
    FrameEnable(GmItemSplitChild(frame, GM_ITEM_SPLIT_CHILD_OK), data->quantity != 0);
}

void GmItemSplitCreate(const FrameMsgHdr* hdr, const GmItemSplitParam* param) {
    ASSERT_TEXT(param, "msg.createParam");
    ASSERT_TEXT(param->itemId, "param->itemId");
    const uint32_t frame = hdr->frameId;
    // The data is in the frame's slot before any child exists, so a message a child causes finds
    // it.
    auto* data = new (MEM_ALLOC(sizeof(GmItemSplitData), 0)) GmItemSplitData{};
    *hdr->param = data;
    data->itemId = param->itemId;
    data->quantity = 1;
    // Forces the update below to store the count and write the Max button's text.
    data->maxCount = -1;
    // One past the last bag slot, meaning no target until the opener sets one.
    data->target = GmItemSplitTarget{(int32_t)ITEM_BAG_SLOTS, 0};
    const uint32_t prompt = FrameCreate(frame, 0, GM_ITEM_SPLIT_CHILD_PROMPT, UiCtlTextProc, nullptr, L"TxtPrompt");
    if (param->prompt)
        CtlTextSetCodedText(prompt, param->prompt);
    const uint32_t edit =
        FrameCreate(frame, GM_ITEM_SPLIT_STYLES_EDIT, GM_ITEM_SPLIT_CHILD_EDIT, UiCtlEditProc, nullptr, L"EditValue");
    CtlEditSetMaxChars(edit, GM_ITEM_SPLIT_EDIT_CHARS);
    const uint32_t spinner = FrameCreate(frame, GM_ITEM_SPLIT_STYLES_SPINNER, GM_ITEM_SPLIT_CHILD_SPINNER,
                                         UiCtlScrollProc, nullptr, L"Spinner");
    // The position in this range is not read; the arrows' notifications do the counting.
    const CtlScrollRange range = {0, 1};
    FrameSendMessage(spinner, CTL_SCROLL_MSG_SET_RANGE, const_cast<CtlScrollRange*>(&range), nullptr);
    const uint32_t ok =
        FrameCreate(frame, GM_ITEM_SPLIT_STYLES_OK, GM_ITEM_SPLIT_CHILD_OK, UiCtlBtnProc, nullptr, L"BtnOk");
    if (param->okText)
        CtlBtnSetCodedText(ok, param->okText);
    FrameCreate(frame, GM_ITEM_SPLIT_STYLES_MAX, GM_ITEM_SPLIT_CHILD_MAX, UiCtlBtnProc, nullptr, L"BtnMax");
    const uint32_t cancel = FrameCreate(frame, GM_ITEM_SPLIT_STYLES_CANCEL, GM_ITEM_SPLIT_CHILD_CANCEL,
                                        UiCtlBtnProc, nullptr, L"BtnCancel");
    CtlBtnSetCodedText(cancel, TextEncodeId(GM_ITEM_SPLIT_TEXT_CANCEL));
    FrameApplyForm(frame, L"GmItemSplit");
    // Without these two registrations the dialog would not learn that its stack shrank or went
    // away.
    FrameRegisterBroadcast(frame, ITEM_UI_ITEM_CHANGED);
    FrameRegisterBroadcast(frame, ITEM_UI_ITEM_REMOVED);
    GmItemSplitUpdateMaximum(data, frame);
    // The stack must hold at least two. An unknown item fails here too, because its maximum is
    // still -1.
    ASSERT_TEXT(data->maxCount > 1, "(*data)->maxCount > 1");
    GmItemSplitSetQuantity(data, frame, 1);
    FrameSetFocus(edit);
}

void GmItemSplitClose(uint32_t frame) {
    // The parent may already have destroyed the dialog while handling the answer, hence the check.
    if (FrameIsValid(frame))
        FrameDestroy(frame);
}

// True means handled. False lets GmItemSplitProc pass the notification on to FrameDefProc.
bool GmItemSplitOnNotify(GmItemSplitData* data, uint32_t frame, const FrameMsgNotify& notify) {
    switch (notify.childCode) {
    case GM_ITEM_SPLIT_CHILD_EDIT:
        if (notify.notifyId != CTL_EDIT_NOTIFY_CHANGED)
            return false;
        if (!data->writing)
            GmItemSplitTyped(data, frame);
        return true;
    case GM_ITEM_SPLIT_CHILD_SPINNER: {
        if (notify.notifyId != GM_ITEM_SPLIT_SPIN_UP && notify.notifyId != GM_ITEM_SPLIT_SPIN_DOWN)
            return false;
        // Computed in 64 bits so that a step down from 0 gives -1 and is refused instead of
        // wrapping round. From an empty edit the up arrow gives 1.
        const int64_t q = (int64_t)data->quantity + (notify.notifyId == GM_ITEM_SPLIT_SPIN_UP ? 1 : -1);
        if (q >= 1 && q <= data->maxCount)
            GmItemSplitSetQuantity(data, frame, (uint32_t)q);
        return true;
    }
    case GM_ITEM_SPLIT_CHILD_OK: {
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return false;
        // A click reaches a disabled button only through a script.
        if (!data->quantity)
            return true;
        GmItemSplitResult result = {data->itemId, data->quantity};
        // The result lives on this stack frame, so the parent has to use or copy it during the
        // call. It is sent before the close because the close can free data.
        FrameNotifyParent(frame, GM_ITEM_SPLIT_NOTIFY_OK, &result, nullptr);
        GmItemSplitClose(frame);
        return true;
    }
    case GM_ITEM_SPLIT_CHILD_MAX:
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return false;
        GmItemSplitSetQuantity(data, frame, (uint32_t)data->maxCount);
        // Focus returns to the edit, so the number can be changed by typing at once.
        FrameSetFocus(GmItemSplitChild(frame, GM_ITEM_SPLIT_CHILD_EDIT));
        return true;
    case GM_ITEM_SPLIT_CHILD_CANCEL:
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return false;
        GmItemSplitClose(frame);
        return true;
    default:
        return false;
    }
}

}  // namespace

// Examples: "12a" gives 12, "012" gives 10, "0x1F" gives 31. "-1" wraps to the largest 64-bit
// value and is refused. On false the quantity is 0.
bool GmItemSplitParseQuantity(const wchar_t* text, uint32_t* quantity) {
    *quantity = 0;
    wchar_t* end = nullptr;
    // wcstoull does not clear errno on success, so an old ERANGE would otherwise look like a new
    // one. ERANGE covers numbers past 64 bits, the comparison those between 32 and 64.
    errno = 0;
    const unsigned long long value = wcstoull(text, &end, 0);
    if (errno == ERANGE || value > 0xFFFFFFFFull)
        return false;
    *quantity = (uint32_t)value;
    return true;
}

int GmItemSplitProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Null before the create message and after the destroy message, which is why the cases below
    // test it.
    auto* data = hdr->param ? static_cast<GmItemSplitData*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = CtlDefDlgProc;
        *info->baseFlags |= GM_ITEM_SPLIT_CLASS_FLAGS;
        *info->baseCreateParam = nullptr;
        break;
    }
    case FRAME_MSG_CREATE:
        // The message's param points to the creator's pointer, not to the structure itself.
        GmItemSplitCreate(hdr, param ? *static_cast<const GmItemSplitParam* const*>(param) : nullptr);
        break;
    case FRAME_MSG_DESTROY:
        if (data) {
            // Built by placement new in MEM_ALLOC memory, so destructor and MemFree are called
            // separately.
            data->~GmItemSplitData();
            MemFree(data);
            *hdr->param = nullptr;
        }
        break;
    case GM_ITEM_SPLIT_MSG_GET_TARGET: {
        auto* inventorySlot = static_cast<GmItemSplitTarget*>(out);
        ASSERT_TEXT(inventorySlot, "inventorySlot");
        // Without data the caller's target keeps its old contents, though the message still counts
        // as handled.
        if (data)
            *inventorySlot = data->target;
        return 1;
    }
    case GM_ITEM_SPLIT_MSG_SET_TARGET:
        if (data && param)
            data->target = *static_cast<const GmItemSplitTarget*>(param);
        return 1;
    case ITEM_UI_ITEM_CHANGED:
        // This broadcast carries the item id in the pointer value itself, so param must not be
        // dereferenced here, unlike in the removal below.
        if (data && (uint32_t)(uintptr_t)param == data->itemId)
            GmItemSplitUpdateMaximum(data, hdr->frameId);
        return 1;
    case ITEM_UI_ITEM_REMOVED: {
        // {inventory, item, bag slot, slot}
        const auto* words = static_cast<const uint32_t*>(param);
        if (data && words && words[1] == data->itemId)
            GmItemSplitClose(hdr->frameId);
        return 1;
    }
    case FRAME_MSG_NOTIFY:
        if (data && GmItemSplitOnNotify(data, hdr->frameId, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
