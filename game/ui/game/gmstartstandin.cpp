// The start menu until it comes: every item is available, and an item's
// shortcut is the key of the floating dialog it opens.
#include "base/rtl/log.h"
#include "game/ui/game/gmstart.h"
#include "game/ui/game/gmview.h"

bool GmStartMenuIsAvailable(uint32_t item) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmStartMenuIsAvailable(%u)", item);
    return true;
}

bool GmStartMenuEnumKeyItems(uint32_t key, uint32_t* cursor, uint32_t* item) {
    while (*cursor < GM_DIALOGS) {
        const GmFloatingDialog* dialog = GmViewGetDialog((*cursor)++);
        if (dialog->key == key && dialog->startMenuItem < GM_DIALOG_NO_START_MENU) {
            *item = dialog->startMenuItem;
            return true;
        }
    }
    return false;
}
