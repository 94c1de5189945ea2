// The quantity control of the merchant's detail rows: a numeric edit box
// with up and down arrows, kept between a step and a maximum.
#include <cwchar>

#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/vendor/vendor.h"

namespace {

// The edit box takes ten digits (the terminator counted apart).
constexpr uint32_t VN_QUANTITY_EDIT_CHARS = 11;
// A text id: OnCreate encodes it and hands it to the label child as its creation data.
constexpr uint32_t VN_QUANTITY_TEXT_LABEL = 1044;

// The number lives in value, and the edit box is a view of it. The arrows and the set messages go
// through Store, which rewrites the box, while typing changes value directly and leaves the box
// alone until the focus goes.
class VnQuantity : public UiCtlInstance {
public:
    uint32_t step = 1;
    uint32_t maximum = 1;
    uint32_t value = 1;

    void OnCreate(void* data) override;
    void OnNotify(void* data) override;

    uint32_t Edit() const { return FrameGetChild(frameId, VN_QUANTITY_CHILD_EDIT); }
    void WriteText() const;
    // Stores a clamped value; notifies the parent when asked and it changed.
    void Store(uint32_t clamped, bool notify);
};

void VnQuantity::WriteText() const {
    wchar_t text[16];
    // swprintf takes the buffer size in characters, not bytes. The largest value, 4294967295,
    // needs ten digits and a terminator, so 16 is enough.
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%u", value);
    if (const uint32_t edit = Edit())
        CtlEditSetText(edit, text);
}

void VnQuantity::Store(uint32_t clamped, bool notify) {
    // An unchanged value ends here, so neither the box is rewritten nor the parent told.
    if (clamped == value)
        return;
    // The value is set before the parent is notified, so a parent that asks for it from inside the
    // notification reads the new number.
    value = clamped;
    WriteText();
    if (notify)
        FrameNotifyParent(frameId, VN_QUANTITY_NOTIFY_VALUE, reinterpret_cast<void*>((uintptr_t)value), nullptr);
}

void VnQuantity::OnCreate(void* data) {
    // The creation data points to a pointer to the record, hence the double dereference. Without
    // data, step, maximum and value keep their defaults of 1.
    const auto* record = data ? *static_cast<const VnQuantityCreate* const*>(data) : nullptr;
    const uint32_t edit = FrameCreate(frameId, 0x800000, VN_QUANTITY_CHILD_EDIT, UiCtlEditProc, nullptr, L"Edit");
    CtlEditSetMaxChars(edit, VN_QUANTITY_EDIT_CHARS);
    const uint32_t spinner =
        FrameCreate(frameId, 0x8000, VN_QUANTITY_CHILD_SPINNER, UiCtlScrollProc, nullptr, L"Spinner");
    const CtlScrollRange range = {0, 1};
    FrameSendMessage(spinner, CTL_SCROLL_MSG_SET_RANGE, const_cast<CtlScrollRange*>(&range), nullptr);
    FrameCreate(frameId, 0x28000, VN_QUANTITY_CHILD_LABEL, CtlTextProc,
                const_cast<CodedString*>(TextEncodeId(VN_QUANTITY_TEXT_LABEL)), L"TxtLabel");
    if (record) {
        // Step and maximum are taken over first because the clamp of the initial value needs both.
        step = record->step;
        maximum = record->maximum;
        value = VnQuantityClamp(record->initial, step, maximum);
    }
    // The box is written directly here: Store would return early for a value that equals the
    // default of 1 and leave the box empty.
    WriteText();
    FrameApplyForm(frameId, L"VnQuantity");
}

void VnQuantity::OnNotify(void* data) {
    const auto* notify = static_cast<const FrameMsgNotify*>(data);
    if (notify->childCode == VN_QUANTITY_CHILD_SPINNER) {
        // The names run against the effect: a line increment lowers the number and a decrement
        // raises it. With step 5 and value 3, 3 - 5 would wrap around, so 5 goes into the clamp.
        if (notify->notifyId == CTL_SCROLL_NOTIFY_LINE_INC) {
            // Down: below zero it is the step before the clamp.
            const uint32_t lowered = value >= step ? value - step : step;
            Store(VnQuantityClamp(lowered, step, maximum), true);
        } else if (notify->notifyId == CTL_SCROLL_NOTIFY_LINE_DEC) {
            // Up: past the 32-bit range it is the maximum before the clamp.
            const uint32_t raised = value > 0xFFFFFFFFu - step ? maximum : value + step;
            // With step 10 and value 4294967290 the sum would wrap to 4. The test value >
            // 4294967285 catches this and takes the maximum.
            Store(VnQuantityClamp(raised, step, maximum), true);
        }
        return;
    }
    if (notify->childCode != VN_QUANTITY_CHILD_EDIT)
        return;
    switch (notify->notifyId) {
    case CTL_EDIT_NOTIFY_CHANGED: {
        wchar_t text[VN_QUANTITY_EDIT_CHARS + 1];
        CtlEditGetText(notify->frameId, text, VN_QUANTITY_EDIT_CHARS + 1);
        // The typed text stays as it is; only a changed value is told.
        const uint32_t clamped = VnQuantityClamp(VnQuantityParse(text), step, maximum);
        // Store is not used here because it would rewrite the box under the user's cursor.
        if (clamped != value) {
            value = clamped;
            FrameNotifyParent(frameId, VN_QUANTITY_NOTIFY_VALUE, reinterpret_cast<void*>((uintptr_t)value), nullptr);
        }
        break;
    }
    // Now the typed text is replaced by the stored value, so a number outside the range or a stray
    // entry no longer stands in the box.
    case CTL_EDIT_NOTIFY_FOCUS_LOST:
        WriteText();
        break;
    // These three keys act alike: they give up the focus if it lies within this control. Escape
    // restores no earlier value, since the typed one was already stored on each change.
    case CTL_EDIT_NOTIFY_ENTER:
    case CTL_EDIT_NOTIFY_ESCAPE:
    case CTL_EDIT_NOTIFY_TAB:
        if (FrameContains(frameId, FrameGetFocus()))
            FrameSetFocus(0);
        break;
    default:
        break;
    }
}

}  // namespace

int VnQuantityProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Ids in this range without a case below fall through to the common handler at the end.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId <= VN_QUANTITY_MSG_SET_VALUE) {
        auto* q = static_cast<VnQuantity*>(UiCtlInstanceFromMsg(hdr));
        const uint32_t value = (uint32_t)(uintptr_t)param;
        switch (hdr->msgId) {
        case VN_QUANTITY_MSG_GET_VALUE:
            ASSERT_TEXT(out, "out");
            *static_cast<uint32_t*>(out) = q->value;
            return 1;
        // The step alone is stored. The value is not clamped to it until the next maximum, value,
        // arrow or text change.
        case VN_QUANTITY_MSG_SET_STEP:
            q->step = value;
            return 1;
        case VN_QUANTITY_MSG_SET_MAXIMUM:
            q->maximum = value;
            // The set messages pass false, so the sender is not notified of a change it made
            // itself.
            q->Store(VnQuantityClamp(q->value, q->step, q->maximum), false);
            return 1;
        case VN_QUANTITY_MSG_SET_VALUE:
            q->Store(VnQuantityClamp(value, q->step, q->maximum), false);
            return 1;
        default:
            break;
        }
    }
    return UiCtlInstanceRun<VnQuantity>(hdr, param, out);
}
