// The native alert window: a message or a question shown before (or
// without) the game's own dialogs.
#pragma once

#include <cstdint>

// Styles of AlertShow.
enum : uint32_t {
    ALERT_STYLE_ERROR = 0,
    ALERT_STYLE_DRIVER_ERROR = 6,
};

// Buttons of AlertAsk and the choices it answers.
enum : uint32_t {
    ALERT_BUTTONS_YES_NO = 4,
    ALERT_CHOICE_YES = 6,
    ALERT_CHOICE_NO = 7,
};

// Shows text (UTF-8) and waits until the player closes it.
void AlertShow(const char* text, uint32_t style);
// Asks text under title (UTF-8) with the buttons; the player's choice.
uint32_t AlertAsk(const char* text, const char* title, uint32_t buttons);

// Test seam: a test answers the questions (no window ever waits in a test).
struct AlertTestHooks {
    void (*show)(const char* text, uint32_t style);
    uint32_t (*ask)(const char* text, const char* title, uint32_t buttons);
};
// Null restores the defaults.
void AlertSetTestHooks(const AlertTestHooks* hooks);
