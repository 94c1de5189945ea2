// The reconnect offer's countdown: after a lost connection the accept
// button stays disabled for three seconds, with the time left shown as
// "mm:ss" (text 1130 {7: minutes, 8: seconds}).
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/text/text.h"

// Text ids of the offer.
enum : uint32_t {
    UI_RECONNECT_TEXT_ACCEPT = 25,
    UI_RECONNECT_TEXT_DECLINE = 26,
    UI_RECONNECT_TEXT_TIMER = 1130,
};

// Seconds; negative while counting towards 0.
constexpr float UI_RECONNECT_COUNTDOWN_START = -3.0f;

struct UiReconnectCountdown {
    float seconds;
    bool changed;  // the whole second changed in the last tick
};

// What a tick asks of the dialog.
enum UiReconnectTickResult : uint32_t {
    UI_RECONNECT_TICK_WAIT = 0,       // nothing to show
    UI_RECONNECT_TICK_TEXT = 1,       // replace the timer's text
    UI_RECONNECT_TICK_ENABLE = 2,     // remove the timer, enable accepting, stop ticking
};

void UiReconnectCountdownStart(UiReconnectCountdown* countdown);
// Adds elapsed seconds (a negative or non-finite step counts as 0).
UiReconnectTickResult UiReconnectCountdownTick(UiReconnectCountdown* countdown, float elapsed);
// The timer's text for the countdown's whole seconds left.
const CodedString* UiReconnectCountdownText(const UiReconnectCountdown& countdown);

// ---------------------------------------------------------------------------
// The offer's dialog "DlgReconnect": a message, the message boxes' icon
// "ImgIcon" (cell 1 of the three 64 x 64 images of archive file 144535,
// loaded once for every dialog of the class), an accept button "BtnYes" and
// a decline button "BtnNo"; with the countdown the accept button stays
// disabled under the timer "TxtTimer" until the countdown ends. The dialog
// only reports the choice to its parent.

// Child codes.
enum : uint32_t {
    UI_RECONNECT_CHILD_ICON = 0,
    UI_RECONNECT_CHILD_MESSAGE = 1,
    UI_RECONNECT_CHILD_TIMER = 2,
    UI_RECONNECT_CHILD_YES = 3,
    UI_RECONNECT_CHILD_NO = 4,
};

// Notifications to the parent.
enum : uint32_t {
    UI_RECONNECT_NOTIFY_ACCEPT = 6,
    UI_RECONNECT_NOTIFY_DECLINE = 7,
};

// The create parameter (must not be null: assertion "msg.createParam").
struct UiReconnectCreate {
    uint32_t countdown;  // non-zero: the accept button waits for the countdown
    const CodedString* message;
};

int UiReconnectProc(const FrameMsgHdr* hdr, void* param, void* out);
