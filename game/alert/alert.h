// The native alert window: a message or a question shown in a small native
// window when the game's own dialogs cannot be used (before the game UI
// exists, or after the graphics device failed).
//
// Both calls run a modal message loop on the calling thread (the game
// thread) until the window is answered or closed, so they block the game
// loop. Texts are in the system's ANSI code page, as the embedded texts are.
#pragma once

#include <cstdint>

class AlertWindow;

// Shows text (word wrapped) above a link to the address of urlId (none for
// URL_ID_NONE) and an "OK" button, titled with the product name; returns
// when "OK" or the close box closes it.
void AlertShow(const char* text, uint32_t urlId);
// The same window with the question below the link and "Yes" (the default)
// and "No": true only when "Yes" closed it; "No" and the close box give
// false.
bool AlertAsk(const char* text, const char* question, uint32_t urlId);
// The message window of AlertShow for a request the player may turn down
// only by closing it: true when "OK" closed it, false for the close box.
// With the show hook set, the hook answers and the result is true.
bool AlertConfirm(const char* text, uint32_t urlId);

// Test seam. show and ask answer in place of the window (no window ever
// waits in a test). Without them the real window opens: opened, when set,
// is called with it once it is shown, before the loop runs, so that a test
// can post or feed its input; mainWindow, when set, answers in place of
// the graphics device which window the link minimises (null: no device).
// A null table restores the defaults.
struct AlertTestHooks {
    void (*show)(const char* text, uint32_t urlId);
    bool (*ask)(const char* text, const char* question, uint32_t urlId);
    void (*opened)(AlertWindow* window);
    void* (*mainWindow)();
};
void AlertSetTestHooks(const AlertTestHooks* hooks);
