// The agents before the simulation exists: there are none to clear (the call
// is logged, "Stand-in: ..."), and the tracker only keeps the connection it is
// given, which is all the game connection relies on.
#include "base/rtl/log.h"
#include "engine/agent/agent.h"

namespace {

void* s_trackerSink;

}  // namespace

void AgentClear(uint32_t advance) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AgentClear(%u)", advance);
}

void AgentSetTrackerSink(void* connection) {
    s_trackerSink = connection;
}

void* AgentGetTrackerSink() {
    return s_trackerSink;
}

void AgentSetWorldRect(const float rect[4]) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AgentSetWorldRect(%.0f, %.0f, %.0f, %.0f)", rect[0], rect[1],
            rect[2], rect[3]);
}
