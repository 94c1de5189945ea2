// The path queries' replay check in the native build, which has no event
// system and so never replays (engine/map/path/pathplayback.cpp).
#include "engine/map/path/pathroute.h"

bool IPathIsPlayback() {
    return false;
}
