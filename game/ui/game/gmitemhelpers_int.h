// The item helpers' test seam.
#pragma once

#include <cstdint>

struct GmItemTestHooks {
    // Plays a UI sound by its archive file id (null: UiPlaySound of the
    // file's path).
    void (*playSound)(uint32_t fileId);
};
// Null restores the real calls.
void GmItemSetTestHooks(const GmItemTestHooks* hooks);

// The archive file ids of the equip and unequip sounds.
constexpr uint32_t GM_ITEM_SOUND_EQUIP = 91608;
constexpr uint32_t GM_ITEM_SOUND_UNEQUIP = 91625;
