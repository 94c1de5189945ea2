// The game view's window table until the game view comes: the fixed tables
// of the player and of the observer.
#include "base/os/oserr.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/gmhud.h"

namespace {

// Parallel arrays: index i describes one window in all three. Index 10 is code 85 with pref 15 and
// flag 1, so an insertion or removal must be made at the same index in each.
const uint32_t PLAYER_CODES[] = {11, 12, 13, 14, 15, 76, 77, 75, 79, 84, 85, 92, 93,
                                 94, 95, 96, 101, 102, 103, 104, 110, 108, 109, 111, 112, 113};
const uint32_t PLAYER_PREFS[] = {3, 4, 7, 8, 6, 10, 11, 12, 29, 14, 15, 0, 1,
                                 2, 13, 17, 20, 21, 23, 24, 26, 28, 30, 31, 33, 34};
const uint32_t PLAYER_FLAGS[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
// A code in both tables has a pref of its own in each: code 12 has pref 4 for the player and 5
// here.
const uint32_t OBSERVER_CODES[] = {12, 14, 85, 86, 88, 102, 104, 110, 111};
const uint32_t OBSERVER_PREFS[] = {5, 9, 16, 18, 19, 22, 25, 27, 32};
const uint32_t OBSERVER_FLAGS[] = {0, 0, 0, 0, 0, 0, 0, 1, 0};
// The count handed out is taken from the codes alone, so equal lengths keep readers inside the
// other two arrays.
static_assert(sizeof(PLAYER_CODES) == sizeof(PLAYER_PREFS) && sizeof(PLAYER_CODES) == sizeof(PLAYER_FLAGS));
static_assert(sizeof(OBSERVER_CODES) == sizeof(OBSERVER_PREFS) &&
              sizeof(OBSERVER_CODES) == sizeof(OBSERVER_FLAGS));

}  // namespace

void GmViewGetHudTable(uint32_t frameId, GmHudTable* out) {
    ASSERT_TEXT(out, "create");
    out->frameId = frameId;
    out->firstHandleCode = 135;
    if (MissionCliIsObserver()) {
        out->count = sizeof(OBSERVER_CODES) / sizeof(OBSERVER_CODES[0]);
        // Points at constant static arrays, which the caller must not free.
        out->codes = OBSERVER_CODES;
        out->flags = OBSERVER_FLAGS;
        out->prefs = OBSERVER_PREFS;
    } else {
        out->count = sizeof(PLAYER_CODES) / sizeof(PLAYER_CODES[0]);
        out->codes = PLAYER_CODES;
        out->flags = PLAYER_FLAGS;
        out->prefs = PLAYER_PREFS;
    }
}
