// Stand-in of the map facade's path query until the path maps exist: there
// is no path map, so no point lies on one (agents then keep the last on-path
// point they were created with). Alone in its file, so that a test program's
// fake takes its place at link time.
#include "engine/agent/agentmap.h"

bool MapIsPointOnPath(const AgentPoint& point) {
    (void)point;
    return false;
}
