// The game UI before it exists: it shows nothing, and since there is nothing
// to play, starting it posts the quit event, so that a run ends by itself
// once the start-up is done. The calls are logged ("Stand-in: ..."), but for
// the frame-rate cap, which is set every tick.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "game/ui/uiapi.h"

uint32_t UiInitialize(LogQueue* logQueue, const MainCliStartInfo* startInfo) {
    ASSERT(startInfo);
    LogMsgA(LOG_VERBOSE, "Stand-in: UiInitialize(%s)", logQueue ? "log" : "no log");
    EventQuit();
    return 1;
}

void UiCreateRoot() {
    LogMsgA(LOG_VERBOSE, "Stand-in: UiCreateRoot()");
}

void UiShutdown() {
    LogMsgA(LOG_VERBOSE, "Stand-in: UiShutdown()");
}

