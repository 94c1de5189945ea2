// The hide-UI button, the toggle state control and the hover-fade container.
#include "game/ui/controls/uictlhideui.h"

#include <cmath>
#include <cstdio>

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/event/event.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"

namespace {

// --- Hide-UI button ------------------------------------------------------------

constexpr uint32_t TIMER_COUNTDOWN_DELAY = 1;
// Added to the ten-second countdown, this gives about eleven seconds without input before the
// interface disappears.
constexpr float COUNTDOWN_DELAY_SECONDS = 1.0f;
constexpr uint32_t HIDEUI_MSG_VALUE = 71;

// One object per button, allocated on create and deleted on destroy. The frame's parameter slot
// and s_instance both point to it, and the two must be cleared together.
struct HideUi {
    uint32_t frameId;
    float countdown;  // counts up from -10 towards 0
    // True exactly while the frame is registered for tick broadcasts, so the two must change
    // together.
    bool counting;
    // Ensures that each hide is matched by a single show. Repeated calls would otherwise shift the
    // show counts and leave the interface or cursor in the wrong state.
    uint32_t uiShown;  // 1 while the interface is shown
    int32_t shownSeconds;
};

// The input handler is a plain function without an instance argument, so it finds the button
// through this pointer.
HideUi* s_instance;

// The label follows counting and shownSeconds, so both must be set before the call. While
// counting, 10 seconds give "00" and "10", and 75 would give "01" and "15"; otherwise the plain
// label returns.
void SetText(const HideUi& self) {
    if (!self.counting) {
        CtlBtnSetCodedText(self.frameId, TextEncodeId(UI_CTL_HIDEUI_TEXT));
        return;
    }
    const int32_t whole = self.shownSeconds;
    wchar_t minutes[16];
    wchar_t seconds[16];
    std::swprintf(minutes, 16, L"%02i", whole / 60);
    std::swprintf(seconds, 16, L"%02i", whole % 60);
    const CodedString* text = TextAppend(TextEncode(UI_CTL_HIDEUI_TEXT, {}), UI_CTL_HIDEUI_COUNTDOWN_TEXT,
                                         {{TEXT_PARAM_STR1, minutes}, {TEXT_PARAM_STR1 + 1, seconds}});
    CtlBtnSetCodedText(self.frameId, text);
}

// May be called with no countdown running, as the tick registration is removed only if it was
// made. countdown keeps its last value here; OnTimer resets it for the next run.
void StopCountdown(HideUi& self) {
    if (self.counting)
        FrameUnregisterBroadcast(self.frameId, FRAME_MSG_TICK);
    self.counting = false;
    self.shownSeconds = 0;
    SetText(self);
}

void ShowUi(HideUi& self) {
    if (self.uiShown)
        return;
    self.uiShown = 1;
    FrameShowUi(true);
    FrameShowCursor(1);
}

// The wait before the countdown starts again from its beginning.
void RestartDelay(const HideUi& self) {
    FrameKillTimer(self.frameId, TIMER_COUNTDOWN_DELAY);
    FrameSetTimer(self.frameId, TIMER_COUNTDOWN_DELAY, COUNTDOWN_DELAY_SECONDS);
}

// Any listed input abandons the countdown, brings back a hidden interface and begins the
// one-second wait afresh. Steady input at shorter intervals therefore keeps the countdown from
// ever starting.
void OnInput(const EventHdr*, const void*) {
    if (!s_instance)
        return;
    HideUi& self = *s_instance;
    StopCountdown(self);
    ShowUi(self);
    RestartDelay(self);
}

const uint32_t INPUT_EVENTS[] = {EVENT_MOUSE_MOVE, EVENT_MOUSE_DOWN, EVENT_KEY_DOWN};

// Can run twice for one change, since both the button's notification and message 71 lead here.
// Removing each handler before adding it keeps a single registration per event.
void Check(HideUi& self) {
    for (uint32_t id : INPUT_EVENTS) {
        EventUnregisterHandler(id, OnInput);
        EventRegisterHandler(id, OnInput, 1);
    }
    RestartDelay(self);
}

// Undoes everything Check and the countdown may have started, in whatever phase they are.
// Destruction relies on it too, so it has to work when nothing is active.
void Uncheck(HideUi& self) {
    FrameKillTimer(self.frameId, TIMER_COUNTDOWN_DELAY);
    StopCountdown(self);
    for (uint32_t id : INPUT_EVENTS)
        EventUnregisterHandler(id, OnInput);
    ShowUi(self);
}

bool IsChecked(uint32_t frameId) {
    uint32_t checked = 0;
    FrameSendMessage(frameId, CTL_BTN_MSG_GET_CHECKED, nullptr, &checked);
    return checked != 0;
}

void OnTimer(HideUi& self, const FrameMsgTimer& timer) {
    ASSERT_TEXT(timer.code == TIMER_COUNTDOWN_DELAY, "msg.code == TIMER_COUNTDOWN_DELAY");
    // Killing the timer makes it one-shot: a single expiry starts a single countdown.
    FrameKillTimer(self.frameId, TIMER_COUNTDOWN_DELAY);
    // The button is asked for its current state, so an expiry that arrives after unchecking starts
    // nothing.
    if (!IsChecked(self.frameId))
        return;
    self.countdown = -UI_CTL_HIDEUI_COUNTDOWN;
    self.counting = true;
    self.shownSeconds = (int32_t)UI_CTL_HIDEUI_COUNTDOWN;
    SetText(self);
    FrameRegisterBroadcast(self.frameId, FRAME_MSG_TICK);
}

// Time runs upwards from -10 and the label shows the negated floor, which is the remaining time
// rounded up. Going from -9.05 to -8.95 moves the floor from -10 to -9, so the label changes to 9.
// At -0.05 it still shows 1, and reaching 0 hides the interface.
void OnTick(HideUi& self, const FrameMsgTick& tick) {
    if (!self.counting)
        return;
    const int32_t before = (int32_t)std::floor(self.countdown);
    self.countdown += tick.elapsed;
    const int32_t whole = (int32_t)std::floor(self.countdown);
    if (whole >= 0) {
        StopCountdown(self);
        if (self.uiShown) {
            self.uiShown = 0;
            FrameShowUi(false);
            FrameShowCursor(0);
        }
        return;
    }
    // The label is encoded and set only when the whole second changes, not on every tick.
    if (whole != before) {
        self.shownSeconds = -whole;
        SetText(self);
    }
}

// Gives null before creation has stored the object and after destruction has cleared it, so
// callers must check.
HideUi* HideUiOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<HideUi*>(*hdr->param) : nullptr;
}

// --- State control -----------------------------------------------------------------

enum : uint32_t {
    STATE_HIGHLIGHTED = 0x1,
    STATE_TOGGLED = 0x2,
};

// Changes to the state, value or hover flag request a repaint, and setting what is already set
// does not. The drawing itself is delegated by part kind, so the look can change without touching
// this class.
class StateControl : public UiCtlInstance {
public:
    uint32_t state = 0;
    uint32_t value = 0;
    bool hovered = false;

    void OnCreate(void* data) override {
        if (FrameTestStyles(frameId, UI_CTL_STATE_STYLE_NO_MOUSE))
            FrameSetMouseFlags(frameId, 0, 0xffffffffu);
        // Either the data or the pointer inside it may be null, which gives value 0. The number is
        // copied, so the caller's variable need not outlive creation.
        void* create = data ? *static_cast<void**>(data) : nullptr;
        value = create ? *static_cast<const uint32_t*>(create) : 0;
    }
    void OnPaint(void* data) override {
        const auto& paint = *static_cast<const FrameMsgPaint*>(data);
        const bool toggled = state & STATE_TOGGLED;
        if ((paint.layers & 0x1) && !FrameTestStyles(frameId, UI_CTL_STATE_STYLE_NO_MOUSE))
            FrameAddLayerRect(frameId, toggled ? UI_CTL_STATE_PART_BASE_ON : UI_CTL_STATE_PART_BASE, 0,
                              paint.clientRect, 0, nullptr);
        if (paint.layers & 0x2)
            FrameAddLayerRect(frameId, toggled ? UI_CTL_STATE_PART_MARK_ON : UI_CTL_STATE_PART_MARK, value,
                              paint.clientRect, 1, nullptr);
        // A toggled control shows no highlight, even when hovered or highlighted by message; the
        // bits are kept and show again once it is toggled off.
        if ((paint.layers & 0x4) && !toggled && ((state & STATE_HIGHLIGHTED) || hovered))
            FrameAddLayerRect(frameId, UI_CTL_STATE_PART_HIGHLIGHT, 0, paint.clientRect, 2, nullptr);
    }
    void OnMouseDown(void* data) override {
        const auto& mouse = *static_cast<const FrameMsgMouse*>(data);
        if (mouse.button != 0)
            return;
        // The bit flips before the parent is told, so a parent that reacts at once meets the new
        // state.
        state ^= STATE_TOGGLED;
        FrameInvalidate(frameId);
        FrameNotifyParent(frameId, (state & STATE_TOGGLED) ? 7 : 6, nullptr, nullptr);
    }
    void OnMouseHover(void* data) override {
        // The hover state arrives as the value itself.
        const bool now = reinterpret_cast<uintptr_t>(data) != 0;
        if (now != hovered) {
            hovered = now;
            FrameInvalidate(frameId);
        }
    }
    void OnMeasure(void* data) override {
        const auto& measure = *static_cast<const FrameMsgMeasure*>(data);
        float side = measure.availWidth < measure.availHeight ? measure.availWidth : measure.availHeight;
        // The smaller available side is used, capped at 24: 20 by 30 gives 20, 40 by 30 gives 24.
        // A zero or negative side also falls back to 24.
        if (side > UI_CTL_STATE_SIDE || side <= 0)
            side = UI_CTL_STATE_SIDE;
        *measure.size = {side, side};
    }
    // Used by the control messages. Unlike a mouse press, it does not notify the parent.
    void SetBit(uint32_t bit, bool on) {
        const uint32_t next = on ? (state | bit) : (state & ~bit);
        if (next != state) {
            state = next;
            FrameInvalidate(frameId);
        }
    }
};

}  // namespace

int UiCtlHideUiProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    // Builds on the ordinary button and adds the check style to the bits already present.
    case FRAME_MSG_CLASS_INFO: {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = UiCtlBtnProc;
        *info->styles |= CTL_BTN_STYLE_CHECK;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The old button must go before s_instance is replaced: its destroy case asserts that
        // s_instance is still its own object and then clears it.
        if (s_instance) {
            const uint32_t old = s_instance->frameId;
            FrameDestroy(old);
        }
        auto* self = new HideUi{hdr->frameId, -UI_CTL_HIDEUI_COUNTDOWN, false, 1, 0};
        *hdr->param = self;
        s_instance = self;
        // The object is stored before the base creation runs, so messages sent during it can find
        // the object. The label waits until the base button exists.
        const int result = FrameDefProc(hdr, param, out);
        SetText(*self);
        return result;
    }
    case FRAME_MSG_DESTROY: {
        HideUi* self = HideUiOf(hdr);
        if (self) {
            ASSERT_TEXT(s_instance == self, "s_instance == this");
            // Without this, destroying the button while the interface is hidden would leave it and
            // the cursor hidden, with the input handlers still registered.
            Uncheck(*self);
            s_instance = nullptr;
            delete self;
            *hdr->param = nullptr;
        }
        break;
    }
    case FRAME_MSG_NOTIFY_SELF: {
        HideUi* self = HideUiOf(hdr);
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Only the button's own notifications count; those of other frames are passed on.
        if (self && notify->frameId == hdr->frameId) {
            if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED)
                Check(*self);
            else if (notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                Uncheck(*self);
        }
        break;
    }
    case FRAME_MSG_TIMER:
        if (HideUi* self = HideUiOf(hdr))
            OnTimer(*self, *static_cast<const FrameMsgTimer*>(param));
        return 1;
    case FRAME_MSG_TICK:
        if (HideUi* self = HideUiOf(hdr))
            OnTick(*self, *static_cast<const FrameMsgTick*>(param));
        break;
    case HIDEUI_MSG_VALUE: {
        // The base button handles the value first, so that its checked state is settled before the
        // timer logic follows it.
        const int result = FrameDefProc(hdr, param, out);
        HideUi* self = HideUiOf(hdr);
        // The value comes as the parameter itself.
        if (self) {
            if (reinterpret_cast<uintptr_t>(param) != 0)
                Check(*self);
            else
                Uncheck(*self);
        }
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlStateProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId >= UI_CTL_STATE_MSG_HIGHLIGHT && hdr->msgId <= UI_CTL_STATE_MSG_TOGGLED) {
        // Needs a created control, as the instance is used without a null check.
        auto* self = static_cast<StateControl*>(UiCtlInstanceFromMsg(hdr));
        const uint32_t value = (uint32_t)reinterpret_cast<uintptr_t>(param);
        if (hdr->msgId == UI_CTL_STATE_MSG_HIGHLIGHT) {
            self->SetBit(STATE_HIGHLIGHTED, value != 0);
        } else if (hdr->msgId == UI_CTL_STATE_MSG_TOGGLED) {
            self->SetBit(STATE_TOGGLED, value != 0);
        } else if (self->value != value) {
            self->value = value;
            FrameInvalidate(hdr->frameId);
        }
        return 1;
    }
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        // The control's own square, not the base's answer.
        UiCtlInstanceRun<StateControl>(hdr, param, out);
        return 1;
    }
    return UiCtlInstanceRun<StateControl>(hdr, param, out);
}

int UiCtlHoverFadeProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetOpacity(hdr->frameId, 0.7f);
        // Focus changes concern whichever frame the mouse enters or leaves, often a child, so the
        // container listens to the broadcast.
        FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_MOUSE_FOCUS);
        break;
    case FRAME_MSG_MOUSE_FOCUS: {
        const auto& focus = *static_cast<const FrameMsgMouseFocus*>(param);
        const bool inside = focus.newFrameId && FrameContains(hdr->frameId, focus.newFrameId);
        // The frame the mouse left may have been destroyed meanwhile, so its id is validated
        // before the containment test.
        const bool wasInside = focus.oldFrameId && FrameIsValid(focus.oldFrameId) &&
                               FrameContains(hdr->frameId, focus.oldFrameId);
        // Only crossing the container's border starts a fade. Moving between two frames inside it
        // leaves both flags true and the opacity alone.
        if (inside && !wasInside)
            FrameFadeOpacity(hdr->frameId, 0.7f, 1.0f, 0.2f, 0);
        else if (!inside && wasInside)
            FrameFadeOpacity(hdr->frameId, 1.0f, 0.7f, 0.2f, 0);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

uint32_t IUiCtlHideUiFrame() {
    return s_instance ? s_instance->frameId : 0;
}

float IUiCtlHideUiCountdown() {
    // The result 0 stands both for no button and for a value of exactly zero; IUiCtlHideUiFrame
    // tells them apart.
    return s_instance ? s_instance->countdown : 0;
}

int32_t IUiCtlHideUiShownSeconds() {
    return s_instance ? s_instance->shownSeconds : 0;
}
