// The root frame's rules, apart from the frames they act on.
#pragma once

#include <cstdint>

// The play-time notice, tested every 5 minutes: the text id to show now, or
// 0 when the last notice (or the play start) is less than 60 minutes ago.
// 31477 once more than 120 minutes passed since the play start, else 31476.
uint32_t IUiRootPlayTimeNotice(int32_t playStart, int32_t lastNotice, int32_t now);

// The caption buttons show in full-screen mode 0 or in a borderless window.
bool IUiRootCaptionButtonsShown(uint32_t mode, uint32_t borderless);

// Whether the player is asked before the address opens: wiki addresses
// ("wiki.") by their own warning flag, others by the generic one.
bool IUiRootUrlNeedsQuestion(const char* url, bool warnWiki, bool warnGeneric);

// Test seam: the clock of the notices and the browser.
struct UiRootTestHooks {
    int32_t (*getMinutes)();            // TimeGetMinutes
    bool (*openUrl)(const char* url);   // UrlOpenA
};
void UiRootSetTestHooks(const UiRootTestHooks* hooks);
