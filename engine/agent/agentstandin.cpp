// Stand-in of the agent tracker until the agent simulation exists: it keeps
// the connection it is given, which is all the game connection relies on.
#include "engine/agent/agent.h"

namespace {

void* s_trackerSink;

}  // namespace

void AgentSetTrackerSink(void* connection) {
    s_trackerSink = connection;
}

void* AgentGetTrackerSink() {
    return s_trackerSink;
}
