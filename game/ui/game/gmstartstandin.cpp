// The start menu until it comes: every item is available.
#include "base/rtl/log.h"
#include "game/ui/game/gmstart.h"

bool GmStartMenuIsAvailable(uint32_t item) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmStartMenuIsAvailable(%u)", item);
    return true;
}
