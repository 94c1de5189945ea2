// The composite characters before they exist: nothing to load. Every call is
// logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/composite/composite.h"

void CompositeLoadData() {
    LogMsgA(LOG_VERBOSE, "Stand-in: CompositeLoadData()");
}

void CompositeShutdown() {
    LogMsgA(LOG_VERBOSE, "Stand-in: CompositeShutdown()");
}
