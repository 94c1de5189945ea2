// The shared record of the component stand-ins (mapstandin.h).
#include "engine/map/mapstandin.h"

#include <cstdarg>
#include <cstdio>

#include "engine/map/mapchunk.h"

namespace {

// Filters trace lines through two independent switches: a recording flag that keeps lines in
// s_calls, and an observer that gets each line at once. MapStandInReset must come before the calls
// whose lines are to be read back. The state is shared and unlocked.
std::vector<std::string> s_calls;
MapStandInObserver s_observer;
// Off in the product: nothing is kept until a test or benchmark starts a record.
bool s_standInRecording = false;

}  // namespace

void MapStandInRecord(const char* format, ...) {
    if (!s_standInRecording && !s_observer)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    // Cuts longer text to 255 characters plus the terminator, so the record and the observer get
    // the same shortened line.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (s_standInRecording)
        s_calls.push_back(line);
    if (s_observer)
        s_observer(line);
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

std::vector<std::string> MapStandInCallsOf(const char* prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : s_calls) {
        // Searching backwards from position 0 can match only at the start, so the rest of the line
        // is not scanned.
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

void MapStandInReset() {
    s_calls.clear();
    s_standInRecording = true;
}

void MapStandInStop() {
    s_calls.clear();
    s_calls.shrink_to_fit();
    s_standInRecording = false;
}

void MapStandInSetObserver(MapStandInObserver observer) {
    s_observer = observer;
}
