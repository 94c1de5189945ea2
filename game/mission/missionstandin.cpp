// The mission client before it exists: no one is a game master, the
// languages and the chapter masks' reset are only logged ("Stand-in: ..."),
// and no reconnect record is stored. The session is what tests script
// (missionstandin.h): no game connection, no map; travel, redirects and the
// reconnect are recorded and logged, nothing is sent.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionstandin.h"

namespace {

MissionStandInState s_state;
std::vector<std::string> s_calls;
uint8_t s_lastId[MISSION_CLI_ID_BYTES];
uint8_t s_characterId[MISSION_CLI_ID_BYTES];
wchar_t s_characterName[MISSION_CLI_CHARACTER_NAME_CHARS];
wchar_t s_accountName[MISSION_CLI_ACCOUNT_NAME_CHARS];

void Record(const char* format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_calls.push_back(line);
    LogMsgA(LOG_VERBOSE, "Stand-in: MissionCli %s", line);
}

void CopyName(wchar_t* to, const wchar_t* from, size_t chars) {
    size_t i = 0;
    for (; from && from[i] && i + 1 < chars; ++i)
        to[i] = from[i];
    to[i] = 0;
}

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

// Until the mission tables come a map's game type is 0, and 1 for a group.
uint32_t MissionCliGetGameType(uint32_t, uint32_t group) {
    return group ? 1 : 0;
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

// No district has been entered before the mission client exists (unless a
// test says otherwise).
uint32_t MissionCliGetDistrictRegion() {
    return s_state.districtRegion;
}

// The names come with the mission tables.
uint32_t MissionCliGetDistrictRegionText(uint32_t) {
    return 0;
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

MissionStandInState* MissionStandInGet() {
    return &s_state;
}

void MissionStandInReset() {
    s_state = MissionStandInState();
    s_calls.clear();
    memset(s_lastId, 0, sizeof(s_lastId));
    memset(s_characterId, 0, sizeof(s_characterId));
    s_characterName[0] = 0;
    s_accountName[0] = 0;
}

const char* MissionStandInCall(uint32_t index) {
    return index < s_calls.size() ? s_calls[index].c_str() : "";
}

uint32_t MissionStandInCallCount() {
    return static_cast<uint32_t>(s_calls.size());
}

const uint8_t* MissionStandInLastId() {
    return s_lastId;
}

void MissionCliStart() {
    LogMsgA(LOG_VERBOSE, "Stand-in: MissionCliStart()");
}

void MissionCliStop() {
    LogMsgA(LOG_VERBOSE, "Stand-in: MissionCliStop()");
}

void MissionCliGetCharacterId(uint8_t out[MISSION_CLI_ID_BYTES]) {
    memcpy(out, s_characterId, MISSION_CLI_ID_BYTES);
}

void MissionCliSetCharacterId(const uint8_t id[MISSION_CLI_ID_BYTES]) {
    memcpy(s_characterId, id, MISSION_CLI_ID_BYTES);
}

const wchar_t* MissionCliGetCharacterName() {
    return s_characterName;
}

void MissionCliSetCharacterName(const wchar_t* name) {
    CopyName(s_characterName, name, MISSION_CLI_CHARACTER_NAME_CHARS);
}

const wchar_t* MissionCliGetAccountName() {
    return s_accountName;
}

void MissionCliSetAccountName(const wchar_t* name) {
    CopyName(s_accountName, name, MISSION_CLI_ACCOUNT_NAME_CHARS);
}

bool MissionCliIsConnected() {
    return s_state.connected;
}

bool MissionCliIsObserver() {
    return s_state.observer;
}

bool MissionCliIsPvpMap() {
    return s_state.pvpMap;
}

bool MissionCliIsBusy() {
    return s_state.busy;
}

uint32_t MissionCliGetMap() {
    return s_state.map;
}

uint32_t MissionCliGetMapId() {
    return s_state.mapId;
}

uint32_t MissionCliGetPlayedMapId() {
    return s_state.playedMapId;
}

uint32_t MissionCliGetMapType() {
    return s_state.mapType;
}

int32_t MissionCliGetDistrictTerritory() {
    return s_state.districtTerritory;
}

uint32_t MissionCliGetDistrictNumber() {
    return s_state.districtNumber;
}

void MissionCliSendTravelById(const uint8_t id[MISSION_CLI_ID_BYTES], uint32_t flag) {
    memcpy(s_lastId, id, MISSION_CLI_ID_BYTES);
    Record("174 %u", flag);
}

void MissionCliSendTravelToMap(uint32_t map, int32_t territory, uint32_t district, int32_t language,
                               uint32_t flag) {
    Record("175 %u %d %u %d %u", map, territory, district, language, flag);
}

void MissionCliSendTravelReturn(uint32_t flag) {
    Record("176 %u", flag);
}

void MissionCliRedirect(uint32_t gameType, uint32_t map, int32_t territory, uint32_t district,
                        int32_t language) {
    Record("redirect %u %u %d %u %d", gameType, map, territory, district, language);
}

void MissionCliRedirectById(uint32_t gameType, const uint8_t id[MISSION_CLI_ID_BYTES]) {
    memcpy(s_lastId, id, MISSION_CLI_ID_BYTES);
    Record("redirect-id %u", gameType);
}

void MissionCliRequestCreation(uint32_t pvp) {
    Record("create %u", pvp);
}

void MissionCliRetryRedirect() {
    Record("retry");
}

void MissionCliCancelPending() {
    Record("cancel");
}

bool MissionCliHasReconnectRecord(const uint8_t id[MISSION_CLI_ID_BYTES]) {
    return s_state.reconnectRecord && !memcmp(id, s_state.reconnectId, MISSION_CLI_ID_BYTES);
}

void MissionCliDeleteReconnectRecord() {
    s_state.reconnectRecord = false;
    Record("delete");
}

bool MissionCliReconnect() {
    Record("reconnect");
    return s_state.reconnectRecord && s_state.reconnectSucceeds;
}
