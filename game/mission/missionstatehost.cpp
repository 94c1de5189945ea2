// The mission client's files where there is no archive (the native
// sanitizer build): nothing is stored; the clocks are the host's.
#include "base/rtl/time.h"
#include "game/mission/missionmanifest.h"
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

const MissionFileIo s_missionStateHostDefault = {NoRead, NoWrite, NoRemove, FileTimeNow, TimeGetMinutes, NoBuild};

}  // namespace

const MissionFileIo* IMissionDefaultFileIo() {
    return &s_missionStateHostDefault;
}

namespace {

int32_t NoRequest(uint32_t, const uint32_t*, uint32_t) {
    return 0;
}
// No download runs here: a completion runs at once.
uint32_t RunNow(uint32_t (*fn)(), bool) {
    return fn();
}
void NoCancel(uint32_t (*)()) {}
void NoCancelAll() {}
bool NotLoading() {
    return false;
}
uint32_t NoFiles(uint32_t, const uint32_t*, uint32_t*, uint32_t) {
    return 0;
}
uint32_t NoAllFiles(uint32_t*, uint32_t) {
    return 0;
}

const MissionManifestServices s_manifest = {NoRequest, RunNow, NoCancel, NoCancelAll, NotLoading, NoFiles, NoAllFiles};

}  // namespace

const MissionManifestServices* IMissionDefaultManifestServices() {
    return &s_manifest;
}
