// The game view's key actions: the registration of the key-binding actions
// (and of the raw developer keys for game masters) on GmView, and what a key
// down and up of each does. The handlers run inside GmView's key messages.
// Game thread only.
#pragma once

#include <cstdint>

// Modifier mask (EVENT_MOD_ bits) of the developer keys: Ctrl and Shift.
constexpr uint32_t GM_VIEW_DEV_MODIFIERS = 6;

// Registers the actions with flags 4: a player's (not an observer's), then
// everybody's, the developer keys for a game master and free fly's keys
// while camera mode 2 is on. GmView calls it at creation and again when the
// player's rights change (the old registrations dropped first).
void GmViewRegisterKeys(uint32_t frameId);
// Raw keys 65, 68, 69, 70, 75, 76, 79, 80, 82, 83, 84, 86, 90, 33..42, 26
// and 27 with flags 41 (fatal unless a game master).
void GmViewRegisterDeveloperKeys(uint32_t frameId);
// A key down (frame message 30) and up (32): true when taken.
bool GmViewOnKeyAction(uint32_t frameId, uint32_t key, uint32_t modifiers);
void GmViewOnKeyUp(uint32_t frameId, uint32_t key);
// A developer key (fatal unless a game master): true when taken, which
// needs exactly the modifiers GM_VIEW_DEV_MODIFIERS.
bool GmViewOnDeveloperKey(uint32_t frameId, uint32_t key, uint32_t modifiers);
// The hero command keys 214..217, 219, 258..261 and 175 (fatal for others).
void GmViewCommandHero(uint32_t frameId, uint32_t key);
// Hero commander slot hero (0..6) uses skill slot (0..7) on the target.
void GmViewUseHeroSkill(uint32_t hero, uint32_t slot);
// Targets the own party's member at position slot; steps the party target.
void GmViewTargetPartySlot(uint32_t slot);
void GmViewCyclePartyTarget(bool forward);

// The developer key's post-processing presets: the next of 1..8, after the
// eighth a fade out to none (-1).
void GmViewStepPostPreset();
int32_t GmViewGetPostPreset();
// Logs the prop under the cursor.
void GmViewPickProp();
// The party window (child 89): a player's toggles outside outposts (in an
// outpost an open one is only brought forward); an observer's follows its
// hide byte and flag preference 36.
void GmViewShowPartyWindow(uint32_t frameId, bool open);
void GmViewTogglePartyWindow(uint32_t frameId);
