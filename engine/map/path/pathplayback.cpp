// Whether a recorded event log replays now: the path queries keep their
// messages out of a replay (pathroute.h). The native build, which has no
// event system, answers with tools/sanitize/pathplaybackhost.cpp.
#include "engine/event/event.h"
#include "engine/map/path/pathroute.h"

bool IPathIsPlayback() {
    return EventIsPlayback();
}
