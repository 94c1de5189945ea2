// The mission client before it exists: no one is a game master, the
// languages and the chapter masks' reset are only logged ("Stand-in: ..."),
// and no reconnect record is stored.
#include "base/rtl/log.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionstandin.h"

namespace {

uint32_t s_pvmChapterMask = 1;
uint32_t s_pvpChapterMask = 1;

}  // namespace

void MissionStandInSetChapterMasks(uint32_t pvm, uint32_t pvp) {
    s_pvmChapterMask = pvm;
    s_pvpChapterMask = pvp;
}

bool MissionCliIsGameMaster() {
    return false;
}

void MissionCliSetTextLanguage(uint32_t language) {
    LogMsgA(LOG_VERBOSE, "Stand-in: MissionCliSetTextLanguage(%u)", language);
}

void MissionCliSetAudioLanguage(uint32_t language) {
    LogMsgA(LOG_VERBOSE, "Stand-in: MissionCliSetAudioLanguage(%u)", language);
}

// Every map is of game type 0 until the mission tables come.
uint32_t MissionCliGetGameType(uint32_t, uint32_t) {
    return 0;
}

// No server configuration yet: every value is its default.
uint32_t MissionCliConfigGet(const wchar_t*, uint32_t defaultValue) {
    return defaultValue;
}

bool MissionCliUseAltContent() {
    return false;
}

// No reconnect record is stored until the mission client comes.
void MissionCliGetReconnectAddress(void* out) {
    uint8_t* bytes = (uint8_t*)out;
    for (unsigned i = 0; i < 24; ++i)
        bytes[i] = 0;
}

// No district has been entered before the mission client exists.
uint32_t MissionCliGetDistrictRegion() {
    return 18;
}

void MissionCliReleaseEnterGame() {
    LogMsgA(LOG_VERBOSE, "Stand-in: MissionCliReleaseEnterGame()");
}

void MissionCliResetChapterMasks() {
    LogMsgA(LOG_VERBOSE, "Stand-in: MissionCliResetChapterMasks()");
}

uint32_t MissionCliGetPvmChapterMask() {
    return s_pvmChapterMask;
}

uint32_t MissionCliGetPvpChapterMask() {
    return s_pvpChapterMask;
}
