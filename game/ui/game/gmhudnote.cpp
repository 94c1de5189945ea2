// The HUD notes' arrival sounds (gmhudnote.h).
#include "game/ui/game/gmhudnote.h"

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "game/ui/uiapi.h"

namespace {

// Null outside tests, and a hooks struct without a playSound also falls through to the real sound.
const GmHudNoteTestHooks* s_gmHudNoteHooks;

}  // namespace

void GmHudNotePlaySound(uint32_t fileId) {
    if (s_gmHudNoteHooks && s_gmHudNoteHooks->playSound) {
        s_gmHudNoteHooks->playSound(fileId);
        return;
    }
    wchar_t path[3];
    if (!FileIdToPath(fileId, path)) {
        LogMsgA(LOG_WARNING, "HUD note: sound file %u has no archive path", fileId);
        return;
    }
    UiPlaySound(path, false);
}

void GmHudNoteSetTestHooks(const GmHudNoteTestHooks* hooks) {
    // Keeps the pointer, not a copy, so the struct must stay alive until null is set.
    s_gmHudNoteHooks = hooks;
}
