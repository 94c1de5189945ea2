// The transfers' services where the platform's modules are absent (the
// native sanitizer build and its fuzz targets): no auth or game connection,
// no map, timers or archive; requests and connects go nowhere. Tests and
// fuzz targets replace slots with MissionSetTransferServices.
#include "game/mission/missiontransfer.h"

namespace {

void NoTransfer(int32_t, uint32_t, uint32_t, int32_t, const wchar_t*, const uint8_t*, const uint8_t*,
                uint32_t) {}
void MissionTransferHostNothing() {}
void NoConnect(uint32_t, uint32_t, const uint32_t*, uint32_t, uint32_t, uint32_t) {}
void NoRegion(int32_t) {}
void NoKind(uint32_t) {}
bool NoMap() {
    return false;
}
void NoMapId(uint32_t) {}
void NoTimer(float, EventHandler, uint32_t) {}
void NoKill(EventHandler, uint32_t) {}
bool NoPath(uint32_t, wchar_t*) {
    return false;
}
bool NoRange(uint32_t, uint32_t*, uint32_t*) {
    return false;
}
void NoDelete(uint32_t) {}
void NoHandler(EventHandler) {}

const MissionTransferServices s_missionTransferHostDefault = {
    NoTransfer, MissionTransferHostNothing, NoConnect, NoRegion, NoKind,  MissionTransferHostNothing,   NoMap,     NoMapId,
    NoTimer,    NoKill,  NoPath,    NoRange,  NoDelete, NoHandler, NoHandler,
};

}  // namespace

const MissionTransferServices* IMissionDefaultTransferServices() {
    return &s_missionTransferHostDefault;
}
