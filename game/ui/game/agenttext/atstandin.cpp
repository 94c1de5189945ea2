// The kinds of agent text still to come (floating texts, numbers and model
// texts, party labels): their shared resources are made and released with
// the module, logged ("Stand-in: ...") until those kinds exist.
#include "base/rtl/log.h"
#include "game/ui/game/agenttext/at_int.h"

void AtFloatListInit() {
    LogMsgA(LOG_VERBOSE, "Stand-in: AtFloatListInit()");
}

void AtFloatResourcesInit() {
    LogMsgA(LOG_VERBOSE, "Stand-in: AtFloatResourcesInit()");
}

void AtFloatResourcesShutdown() {
    LogMsgA(LOG_VERBOSE, "Stand-in: AtFloatResourcesShutdown()");
}

void AtPartyIconsInit() {
    LogMsgA(LOG_VERBOSE, "Stand-in: AtPartyIconsInit()");
}

void AtPartyIconsShutdown() {
    LogMsgA(LOG_VERBOSE, "Stand-in: AtPartyIconsShutdown()");
}
