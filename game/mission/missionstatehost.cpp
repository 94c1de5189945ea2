// The mission client's files where there is no archive (the native
// sanitizer build): nothing is stored; the clocks are the host's.
#include "base/rtl/time.h"
#include "game/mission/missionstate.h"

namespace {

bool NoRead(uint32_t, std::vector<uint8_t>* out) {
    out->clear();
    return false;
}
bool NoWrite(uint32_t, const void*, uint32_t) {
    return false;
}
void NoRemove(uint32_t) {}
uint64_t FileTimeNow() {
    return TimeSecondsToFileTime(TimeGetSeconds());
}
uint32_t NoBuild() {
    return 0;
}

const MissionFileIo s_default = {NoRead, NoWrite, NoRemove, FileTimeNow, TimeGetMinutes, NoBuild};

}  // namespace

const MissionFileIo* IMissionDefaultFileIo() {
    return &s_default;
}
