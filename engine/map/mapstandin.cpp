// The shared record of the component stand-ins (mapstandin.h).
#include "engine/map/mapstandin.h"

#include <cstdarg>
#include <cstdio>

#include "engine/map/mapchunk.h"

namespace {

std::vector<std::string> s_calls;
MapStandInObserver s_observer;

}  // namespace

void MapStandInRecord(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_calls.push_back(line);
    if (s_observer)
        s_observer(s_calls.back());
}

bool MapStandInRecordsValid(unsigned bytes, const void* data) {
    if (!data || !bytes)
        return true;
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    while (cursor < end) {
        if (!MapChunkSkip(MAP_STAGE_BLOAT, &cursor, end))
            return false;
    }
    return true;
}

const std::vector<std::string>& MapStandInCalls() {
    return s_calls;
}

void MapStandInReset() {
    s_calls.clear();
}

void MapStandInSetObserver(MapStandInObserver observer) {
    s_observer = observer;
}
