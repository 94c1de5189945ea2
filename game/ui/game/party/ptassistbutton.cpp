// The assist button: the icon beside a player row while that player has
// called a target. Its state word says whether the call is the party's
// newest (active) and on which side of the row it sits; while active it
// carries the key bound to the assist action.
#include <cwchar>

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "game/const/const.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/party_int.h"

namespace {

// Independent bits of PtAssist::state; both set (3) is an active call on the right side.
enum : uint32_t {
    PT_ASSIST_ACTIVE = 1u << 0,
    PT_ASSIST_RIGHT = 1u << 1,
};
constexpr uint32_t PT_ASSIST_CELLS = 4;
constexpr uint32_t PT_TEXT_EMPTY = 1;
constexpr float PT_ASSIST_BLINK_SECONDS = 0.5f;
constexpr float PT_ASSIST_HOVER_GROWTH = 0.1f;
constexpr uint32_t PT_ASSIST_KEY_TEXT_ALIGN = FRAME_TEXT_CENTRE | FRAME_TEXT_VCENTRE;
constexpr uint32_t PT_ASSIST_KEY_TEXT_COLOR = 0xFFFFFFFF;

// Shared by the buttons of the class, from its registration to its unregistration.
HFrameImageList s_iconImageList;

struct PtAssist : UiCtlInstance {
    // Starts inactive and on the left. Changes go through SetBit, which keeps the picture in step.
    uint32_t state = 0;

    // The text is set whether or not the call is active; CTL_BTN_MSG_DRAW_TEXT decides whether it
    // is drawn.
    void SetKeyText() { CtlBtnSetCodedText(frameId, PtAssistKeyText()); }
    // Sets or clears one bit and redraws if that changed the word, so repeating a state costs
    // nothing. Setting PT_ASSIST_RIGHT on state 1 gives 3.
    void SetBit(uint32_t bit, bool on) {
        const uint32_t next = on ? state | bit : state & ~bit;
        if (next == state)
            return;
        state = next;
        FrameInvalidate(frameId);
    }
    void OnCreate(void*) override {
        // The message takes a pointer to the period, so the constant is copied into a local that
        // has an address.
        const float period = PT_ASSIST_BLINK_SECONDS;
        FrameSendMessage(frameId, CTL_BTN_MSG_SET_BLINK, const_cast<float*>(&period), nullptr);
        SetKeyText();
        FrameRegisterBroadcast(frameId, FRAME_MSG_KEY_REMAP);
    }
    void OnKeyRemap() override { SetKeyText(); }
    // `data` is the hover flag itself, not a pointer to one. The redraw is needed on entering and
    // on leaving, since the icon is drawn larger while hovered.
    void OnMouseHover(void* data) override {
        if ((uintptr_t)data)
            FrameActivate(frameId);
        FrameInvalidate(frameId);
    }
};

}  // namespace

// Asks for one key, so with several bound to the action the first one enumerated is shown. No key,
// or a key without text, gives the coded text PT_TEXT_EMPTY.
const CodedString* PtAssistKeyText() {
    uint32_t index = 0;
    uint32_t key = 0;
    const wchar_t* text = FrameEnumRemappedKeys(PT_ASSIST_KEY_ACTION, &index, &key) ? ConstKeyGetKeyText(key) : nullptr;
    return text && *text ? text : TextEncodeId(PT_TEXT_EMPTY);
}

// Inactive left is 0, inactive right 1, active left 2 and active right 3, matching the four cells
// of the sheet.
uint32_t PtAssistCell(bool active, bool right) {
    return 2 * (active ? 1u : 0u) + (right ? 1u : 0u);
}

// Grows by a tenth of the size on each side, so the icon is a fifth larger around the same centre:
// {0, 0, 32, 16} becomes {-3.2, -1.6, 35.2, 17.6}.
FrameRect PtAssistIconRect(const FrameRect& rect, bool hovered) {
    if (!hovered)
        return rect;
    const float dx = (rect.x1 - rect.x0) * PT_ASSIST_HOVER_GROWTH;
    const float dy = (rect.y1 - rect.y0) * PT_ASSIST_HOVER_GROWTH;
    return {rect.x0 - dx, rect.y0 - dy, rect.x1 + dx, rect.y1 + dy};
}

// The text box is at most 20 units wide, so longer key names are left out: "F1" is drawn, "F12" is
// not.
bool PtAssistDrawsKeyText(bool active, uint32_t chars) {
    return active && chars >= 1 && chars <= 2;
}

// Boxes in the frame's own coordinates, at the right or left end of the 32 x 16 icon. They don't
// grow with the icon on hover.
FrameRect PtAssistKeyTextBox(bool right) {
    return right ? FrameRect{12, 0, 32, 13} : FrameRect{0, 0, 18, 13};
}

// Answers drawing, measuring and the PT_ASSIST messages here; what is left goes to
// UiCtlInstanceRun, which works with the PtAssist instance.
int PtAssistButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        IPtSetBase(param, CtlBtnProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        IPtImageListMake(&s_iconImageList, "!s_iconImageList", {32, 16}, {64, 32}, PT_ART_ASSIST_ICONS,
                         PT_ASSIST_CELLS);
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_CLASS_UNREGISTER:
        IPtImageListRelease(&s_iconImageList, "s_iconImageList");
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_LAYER_RECT: {
        const auto& record = *static_cast<const FrameMsgLayerRect*>(param);
        if (record.layer != CTL_PART_BACKGROUND)
            break;
        // An inverted rect would give a negative growth in PtAssistIconRect.
        ASSERT_TEXT(record.rect.x0 <= record.rect.x1 && record.rect.y0 <= record.rect.y1, "MathRectIsValid(rect)");
        const uint32_t state = static_cast<PtAssist*>(UiCtlInstanceFromMsg(hdr))->state;
        IUiCtlAddImage(id, PtAssistIconRect(record.rect, FrameIsMouseOver(id) != 0), s_iconImageList,
                       PtAssistCell(state & PT_ASSIST_ACTIVE, state & PT_ASSIST_RIGHT), record.flags,
                       record.outModel);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure && measure->size)
            *measure->size = PT_ASSIST_SIZE;
        return 1;
    }
    case CTL_BTN_MSG_DRAW_TEXT: {
        const auto& record = *static_cast<const FrameTextRecord*>(param);
        const uint32_t state = static_cast<PtAssist*>(UiCtlInstanceFromMsg(hdr))->state;
        // A negative count means the text is zero-terminated and has to be measured.
        const uint32_t chars = record.count >= 0 ? (uint32_t)record.count : (uint32_t)wcslen(record.text);
        if (PtAssistDrawsKeyText(state & PT_ASSIST_ACTIVE, chars))
            FrameAddText(id, record.text, record.count, PtAssistKeyTextBox(state & PT_ASSIST_RIGHT),
                         PT_ASSIST_KEY_TEXT_ALIGN, FRAME_TEXT_STYLE_DEFAULT, 2, {PT_ASSIST_KEY_TEXT_COLOR}, nullptr,
                         nullptr, CTL_LAYER_TEXT);
        // Answered even when no text was drawn, so that the base button doesn't draw it instead.
        return 1;
    }
    case PT_ASSIST_MSG_GET_RIGHT:
        ASSERT_TEXT(param, "isRight");
        *static_cast<uint32_t*>(param) = (static_cast<PtAssist*>(UiCtlInstanceFromMsg(hdr))->state & PT_ASSIST_RIGHT) ? 1 : 0;
        return 1;
    case PT_ASSIST_MSG_SET_RIGHT:
    case PT_ASSIST_MSG_SET_ACTIVE:
        // One branch serves both messages. The param is the flag itself: any non-null value sets
        // the bit, null clears it.
        static_cast<PtAssist*>(UiCtlInstanceFromMsg(hdr))
            ->SetBit(hdr->msgId == PT_ASSIST_MSG_SET_RIGHT ? PT_ASSIST_RIGHT : PT_ASSIST_ACTIVE, param != nullptr);
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<PtAssist>(hdr, param, out);
}
