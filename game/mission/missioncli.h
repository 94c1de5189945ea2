// The mission client's calls that the UI makes.
#pragma once

#include <cstdint>

// Whether the player is a game master.
bool MissionCliIsGameMaster();
// The languages the server is told (language 0 to 10), stored until connected.
void MissionCliSetTextLanguage(uint32_t language);
void MissionCliSetAudioLanguage(uint32_t language);
// The game type of a map (group: for a party).
uint32_t MissionCliGetGameType(uint32_t mapId, uint32_t group);
// A configuration value the server sent, or defaultValue.
uint32_t MissionCliConfigGet(const wchar_t* name, uint32_t defaultValue);
// Whether the alternative content is in use.
bool MissionCliUseAltContent();
// The server address of the stored reconnect record into out (24 bytes):
// zeros when there is no valid record.
void MissionCliGetReconnectAddress(void* out);
// The current district's region or language code: below 18, and 18 before
// the first district was entered.
uint32_t MissionCliGetDistrictRegion();
// The text id of a region's or language's long name (0: none known).
uint32_t MissionCliGetDistrictRegionText(uint32_t code);
// The enter-game transaction is done with.
void MissionCliReleaseEnterGame();
// The account's chapter masks are stale (asked again when next needed).
void MissionCliResetChapterMasks();
// The chapter bit masks that the account may play in PvE and in PvP.
uint32_t MissionCliGetPvmChapterMask();
uint32_t MissionCliGetPvpChapterMask();

// ---------------------------------------------------------------------------
// The game frame's calls: the session, travel and the reconnect record.

// Starts and stops the mission client's event handling.
void MissionCliStart();
void MissionCliStop();

enum : uint32_t {
    MISSION_CLI_ID_BYTES = 16,
    MISSION_CLI_CHARACTER_NAME_CHARS = 20,
    MISSION_CLI_ACCOUNT_NAME_CHARS = 64,
    MISSION_CLI_NO_MAP = 877,  // the size of the mission table: no map
};

// The current character's 16-byte id and name (cut to 19 characters); the
// account name (cut to 63 characters). Null names are stored empty.
void MissionCliGetCharacterId(uint8_t out[MISSION_CLI_ID_BYTES]);
void MissionCliSetCharacterId(const uint8_t id[MISSION_CLI_ID_BYTES]);
const wchar_t* MissionCliGetCharacterName();
void MissionCliSetCharacterName(const wchar_t* name);
const wchar_t* MissionCliGetAccountName();
void MissionCliSetAccountName(const wchar_t* name);

// Whether the game connection is live; whether the player only observes;
// whether PvP rules are in force; whether a connect or redirect is pending.
bool MissionCliIsConnected();
bool MissionCliIsObserver();
bool MissionCliIsPvpMap();
bool MissionCliIsBusy();

// Kinds of MissionCliGetMap.
enum : uint32_t {
    MISSION_CLI_MAP_OUTPOST = 0,
    MISSION_CLI_MAP_GAME = 1,
    MISSION_CLI_MAP_NONE = 2,
};
uint32_t MissionCliGetMap();
// The current map (MISSION_CLI_NO_MAP when none); the last map entered as a
// player; the current map's mission-table type.
uint32_t MissionCliGetMapId();
uint32_t MissionCliGetPlayedMapId();
uint32_t MissionCliGetMapType();
// The current district's territory (0 to 6, -2 the shared region) and number.
int32_t MissionCliGetDistrictTerritory();
uint32_t MissionCliGetDistrictNumber();

// Travel on the game connection: messages 174 {id, flag}, 175 {map,
// territory, district, language as one byte, flag} and 176 {flag}.
void MissionCliSendTravelById(const uint8_t id[MISSION_CLI_ID_BYTES], uint32_t flag);
void MissionCliSendTravelToMap(uint32_t map, int32_t territory, uint32_t district, int32_t language,
                               uint32_t flag);
void MissionCliSendTravelReturn(uint32_t flag);

// Redirects through the auth server (game type below 17): to a map, or to
// an instance by id; the request is stored for MissionCliRetryRedirect.
void MissionCliRedirect(uint32_t gameType, uint32_t map, int32_t territory, uint32_t district,
                        int32_t language);
void MissionCliRedirectById(uint32_t gameType, const uint8_t id[MISSION_CLI_ID_BYTES]);
// Requests the character-creation instance (PvP: for a PvP character).
void MissionCliRequestCreation(uint32_t pvp);
void MissionCliRetryRedirect();
// Cancels the pending redirect and creation requests.
void MissionCliCancelPending();

// The reconnect record: whether a valid one names the character id; its
// deletion; re-entering its instance (false without a valid record).
bool MissionCliHasReconnectRecord(const uint8_t id[MISSION_CLI_ID_BYTES]);
void MissionCliDeleteReconnectRecord();
bool MissionCliReconnect();

// UI messages the mission client broadcasts.
enum : uint32_t {
    MISSION_MSG_CREATION_READY = 0x10000093,  // none
    MISSION_MSG_MAP_LOAD = 0x10000096,        // MissionMapLoad
    MISSION_MSG_GAME_LEFT = 0x1000010E,       // const uint32_t* result
    MISSION_MSG_LOADING = 0x1000010F,         // const uint32_t[3] {a, b, c}
    MISSION_MSG_CONNECT_ERROR = 0x10000110,   // MissionConnectError
};

// Connect flags of a map load.
enum : uint32_t {
    MISSION_CONNECT_DISMISS_BY_MESSAGE = 0x1,  // the loading screen waits for 0x10000075
};

struct MissionMapLoad {
    const wchar_t* fileName;
    uint32_t missionId;
    uint32_t mapFlag;
    float spawnX, spawnY;
    float rotation;
    uint32_t connectFlags;
    void* outMap;  // out: the map's handle (null when it failed)
};

struct MissionConnectError {
    uint32_t code;
    uint8_t address[24];  // the server's ExeAddress
    uint32_t extra;
};
static_assert(sizeof(MissionConnectError) == 32, "a connection error is 32 bytes");
