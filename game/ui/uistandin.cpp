// The root frame before it exists: there is nothing to play yet, so
// creating it posts the quit event, and a run ends by itself once the
// start-up is done. The call is logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "game/ui/uiapi.h"

void UiCreateRoot() {
    LogMsgA(LOG_VERBOSE, "Stand-in: UiCreateRoot()");
    EventQuit();
}
