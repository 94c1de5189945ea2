// The reconnect offer's countdown.
#include "game/ui/uireconnect.h"

#include <cmath>
#include <cwchar>

namespace {

int32_t WholeSeconds(float seconds) {
    return (int32_t)std::floor(seconds);
}

}  // namespace

void UiReconnectCountdownStart(UiReconnectCountdown* countdown) {
    countdown->seconds = UI_RECONNECT_COUNTDOWN_START;
    countdown->changed = false;
}

UiReconnectTickResult UiReconnectCountdownTick(UiReconnectCountdown* countdown, float elapsed) {
    if (!(elapsed > 0.0f) || !std::isfinite(elapsed))
        elapsed = 0.0f;
    int32_t before = WholeSeconds(countdown->seconds);
    countdown->seconds += elapsed;
    int32_t after = WholeSeconds(countdown->seconds);
    countdown->changed = after != before;
    if (after >= 0)
        return UI_RECONNECT_TICK_ENABLE;
    return countdown->changed ? UI_RECONNECT_TICK_TEXT : UI_RECONNECT_TICK_WAIT;
}

const CodedString* UiReconnectCountdownText(const UiReconnectCountdown& countdown) {
    int32_t whole = WholeSeconds(countdown.seconds);
    int32_t left = whole < 0 ? -whole : whole;
    wchar_t minutes[16];
    wchar_t seconds[16];
    swprintf(minutes, 16, L"%02i", (int)(left / 60));
    swprintf(seconds, 16, L"%02i", (int)(left % 60));
    return TextEncode(UI_RECONNECT_TEXT_TIMER, {{TEXT_PARAM_STR1, minutes}, {TEXT_PARAM_STR1 + 1, seconds}});
}
