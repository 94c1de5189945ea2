// The UI context: what the UI keeps about the player's session between
// UiInitialize and UiShutdown (exactly one exists then). Game thread only.
#pragma once

#include <cstdint>

struct UiContext {
    uint32_t accountKey[4];      // the account the session belongs to
    int32_t playStartMinutes;    // TimeGetMinutes when the session (or account) began
    int32_t lastNoticeMinutes;   // when the last play-time notice was shown
};

// Creates the context ("!s_context") with its district counts; both
// times start now.
void UiContextCreate();
// Destroys it ("s_context").
void UiContextDestroy();
// The context ("s_context").
UiContext* UiContextGet();
// Another account than the stored one: the per-account state of the UI and
// the game view starts over, the key is stored and both times restart.
// Nothing for the same account.
void UiContextSetAccount(const uint32_t key[4]);
