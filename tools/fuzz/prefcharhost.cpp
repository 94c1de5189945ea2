// The character client as the preference records' target sees it: there is
// no controlled character, so the character record is never sent.
#include "game/char/charcli.h"

void CharCliSendPrefData(uint32_t, const void*) {}

// No screen either: the game view's stand-in, which the preference map
// links, measures nothing.
#include "engine/frame/frame.h"

FrameSize FrameGetScreenSize() {
    return FrameSize{};
}
