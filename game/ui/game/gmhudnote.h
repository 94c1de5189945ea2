// What the HUD's short-lived notes share (the NPC dialogue balloons, the
// hints and the blurb): the UI sound they play on arrival, through a seam
// that tests replace. Game thread only.
#pragma once

#include <cstdint>

// Plays the UI sound of an archive file id (UiPlaySound of its path); a
// file id without a path is logged and plays nothing.
void GmHudNotePlaySound(uint32_t fileId);

// Tests: every sound goes to playSound instead (null restores the product's).
struct GmHudNoteTestHooks {
    void (*playSound)(uint32_t fileId);
};
void GmHudNoteSetTestHooks(const GmHudNoteTestHooks* hooks);
