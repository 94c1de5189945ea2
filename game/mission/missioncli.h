// The mission client: what the game server says about the current instance
// (map, district, the player's id and rights, the account's chapter masks,
// configuration values, features, the clock, progress bars, the observe
// list, tournaments, scores and team parties), the mission protocol's 15
// client and 68 server messages, and the queries every other game module and
// window asks. The state lives in property-context slot PROP_SLOT_MISSION:
// game thread only. Server values that break a rule of the protocol drop
// their message with one log line; a caller's broken precondition is fatal.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/text/text.h"

enum : uint32_t {
    MISSION_CLI_ID_BYTES = 16,
    MISSION_CLI_CHARACTER_NAME_CHARS = 20,
    MISSION_CLI_TRANSFER_TEXT_CHARS = 64,
    MISSION_CLI_NO_MAP = 877,      // the size of the mission table: no map
    MISSION_CLI_NO_REGION = 18,    // no district entered
    MISSION_CLI_GAME_TYPES = 17,   // no game type
    MISSION_CLI_CONFIG_NAME_CHARS = 128,
    MISSION_CLI_PROGRESS_BARS = 32,
    MISSION_CLI_TEXT_NONE = 100298,  // the empty text id
};

// Kinds of MissionCliGetMap.
enum : uint32_t {
    MISSION_CLI_MAP_OUTPOST = 0,
    MISSION_CLI_MAP_GAME = 1,
    MISSION_CLI_MAP_NONE = 2,
};

// ---------------------------------------------------------------------------
// Instance state.

uint32_t MissionCliGetMap();
// The current map (MISSION_CLI_NO_MAP before the first instance); the last
// map entered as a player (observing leaves it); the district number (-1
// none) and region (18 none).
uint32_t MissionCliGetMapId();
uint32_t MissionCliGetPlayedMapId();
int32_t MissionCliGetDistrictNumber();
uint32_t MissionCliGetDistrictRegion();
// Text ids of a region's long and short name (100298 for unknown codes).
uint32_t MissionCliGetDistrictRegionText(uint32_t code);
uint32_t MissionCliGetDistrictRegionShortText(uint32_t code);
uint32_t MissionCliGetPlayerId();
bool MissionCliIsObserver();
bool MissionCliIsGameMaster();
bool MissionCliIsDeveloper();
// The game connection of this character is up.
bool MissionCliIsConnected();
bool MissionCliIsPvpMap();
// A game connect or a transfer is under way.
bool MissionCliIsTransferPending();
// Words of the current map's mission row (0 without a map): flags, type,
// district map; whether the map is restricted; whether the map rule set is
// in force (type 4, the international territory, or a game map with flag
// bit 18 or type 6).
uint32_t MissionCliGetMapFlags();
uint32_t MissionCliGetMapType();
uint32_t MissionCliGetDistrictMapId();
bool MissionCliIsRestrictedMap();
// The chat's character rule on the current map: 0 when the map restricts
// typed chat to the characters of the territory (a restricted map), else 1.
uint32_t MissionCliCharsetRule();
bool MissionCliIsMapRuleSet();
// The world (index into the world table) the current map lies in: field 1
// of its mission row; 0 without a map.
uint32_t MissionCliGetWorldIndex();
// The account territory is 5 or 6.
bool MissionCliUseAltContent();
// The game type of a flag and a map type (MISSION_CLI_GAME_TYPES when the
// pair has no row); of a map (below MISSION_CLI_NO_MAP) and a flag.
uint32_t MissionGetGameType(uint32_t flag, uint32_t mapType);
uint32_t MissionCliGetGameType(uint32_t mapId, uint32_t flag);

// The chapter masks (bit 1 << chapter, bit 0 when any): computed from the
// account's access and feature masks while stale, else the server's.
uint32_t MissionCliGetPvmChapterMask();
uint32_t MissionCliGetOwnedChapterMask();
uint32_t MissionCliGetPvpChapterMask();
void MissionCliResetChapterMasks();

// The value message 388 stored under name, else defaultValue.
uint32_t MissionCliConfigGet(const char* name, uint32_t defaultValue);
// The server's current FILETIME (local time plus the server's offset).
uint64_t MissionCliGetServerTime();
uint32_t MissionCliGetInstanceValue();

// The character's 16-byte id and name (cut to 19 characters) and the
// transfer text (cut to 63); null names are stored empty. The addresses
// stay valid while the context lives.
const uint8_t* MissionCliGetCharacterGuid();
void MissionCliSetCharacterGuid(const uint8_t guid[MISSION_CLI_ID_BYTES]);
const wchar_t* MissionCliGetCharacterName();
void MissionCliSetCharacterName(const wchar_t* name);
const wchar_t* MissionCliGetTransferText();
void MissionCliSetTransferText(const wchar_t* text);

// The game connection closed: the instance state goes back to none (the
// played map, chapter masks, character id, configuration values survive).
void MissionCliResetInstance();

// Languages (0 to 10; others ignored): sent while connected (146, 147).
void MissionCliSetTextLanguage(uint32_t language);
void MissionCliSetAudioLanguage(uint32_t language);
// Tells the server the languages (143) or that it is ready (135) once
// connection flags 6 and 7 are both set.
void MissionCliLanguageStep();

// ---------------------------------------------------------------------------
// Client messages (on the game connection; dropped with a log line without
// one).

void MissionCliSendManifestDone();                                      // 134
void MissionCliSendReady();                                             // 135
void MissionCliSendAck136();                                            // 136
void MissionCliSendCharCreateName(const wchar_t* name, const uint8_t block[8]);  // 137
void MissionCliSendMapMissing();                                        // 138
void MissionCliSendFeatureRequest(uint32_t group, uint32_t id);         // 139
void MissionCliSendObserveListRequest();                                // 141
void MissionCliSendGuid();                                              // 142
void MissionCliSendLanguages(uint32_t text, uint32_t audio);            // 143
// count <= MISSION_MASK_BYTES (112).
void MissionCliSendMissionMask(uint32_t count, const uint8_t* mask);    // 144
void MissionCliSendMissionRequest(uint32_t mission);                    // 145
void MissionCliSendTextLanguage(uint32_t language);                     // 146
void MissionCliSendAudioLanguage(uint32_t language);                    // 147
void MissionCliSendTournamentWatch(uint32_t id, uint32_t round, uint32_t flag);  // 148
// Asks for the oldest queued mission's content (145), or with an empty queue
// tells the server which missions are current (144); loads the mission
// state store first when needed.
void MissionCliContinueMissionFetch();
constexpr uint32_t MISSION_MASK_BYTES = 112;

// ---------------------------------------------------------------------------
// Features, clock, progress bars, observe list.

struct MissionFeatDetail {
    uint32_t group;
    uint32_t value;
    uint32_t featureId;
    uint32_t index;
    uint32_t word;              // the message's unsigned 32-bit
    const wchar_t* caption;
    uint32_t subTextCount;      // 0..8
    const wchar_t* subTexts[8]; // the rest null
};
// The detail at index of the feature (group, id), or null.
const MissionFeatDetail* MissionCliFeatGet(uint32_t group, uint32_t id, uint32_t index);
// Posts 0x10000084 when the feature was shown less than 60 s ago, else
// asks the server (139).
void MissionCliFeatRequest(uint32_t group, uint32_t id);

// 0 without a clock; else 1 and the remaining time (0 when passed) or, with
// no limit, the elapsed time.
int MissionCliClockGet(uint32_t* outMs);

struct MissionProgress {
    uint32_t id;
    const wchar_t* caption1;  // null when none
    const wchar_t* caption2;
    int32_t value;
    float rate;               // fill per second
    float fill;               // 0..1
    uint32_t colorA;
    uint32_t colorB;
};
// 1 and the bar; 0 and zeros for an unknown id.
int MissionCliProgressGet(uint32_t id, MissionProgress* out);
// Every live bar fills by seconds x rate, within 0..1.
void MissionCliProgressTick(float seconds);

struct MissionObserveTeam {
    uint32_t words[10];  // the team's bytes and values, in the order kept
    const wchar_t* name;
};
struct MissionObserveEntry {
    uint32_t gameKey;
    uint32_t fields[7];  // game key, two 16-bit, three 8-bit, the team count
    MissionObserveTeam teams[2];
    std::vector<wchar_t> names;  // the team names, each terminated
};
uint32_t MissionCliObserveCount();
const MissionObserveEntry* MissionCliObserveGetAt(uint32_t index);
const MissionObserveEntry* MissionCliObserveFind(uint32_t gameKey);
// Sends 140 for a listed game; a game no longer listed sends nothing and
// logs a line (the list may have changed under the window).
void MissionCliObserve(uint32_t gameKey);
// At most one request (141) per 15 s; a request within that posts
// 0x1000010D with the current list.
void MissionCliRequestObserveList();

// ---------------------------------------------------------------------------
// Tournaments. Records are positional: words in the order below.

// Words of a tournament record: f1, f2, f3, f4, f6, f7, f8, f9, f10, f11
// (parameter 1), f12 (schedule kind), f13 (parameter 2), f14-f18, f19, f21,
// f20, f22, f23 (state) of messages 368 and 371.
enum : uint32_t {
    MISSION_TOURN_ID = 0,
    MISSION_TOURN_KIND = 1,
    MISSION_TOURN_NAME = 2,
    MISSION_TOURN_DELAY = 6,
    MISSION_TOURN_PARAM1 = 9,
    MISSION_TOURN_SCHEDULE = 10,
    MISSION_TOURN_PARAM2 = 11,
    MISSION_TOURN_STATE = 21,
    MISSION_TOURN_WORDS = 22,
};
struct MissionTourn {
    uint32_t words[MISSION_TOURN_WORDS];
    int64_t startSecond;  // arrival second minus f5
};
// Words of a match record: field 1, field 4 (-1 at 0xFFFF or more), fields
// 5-8, 10, 9, 11-14, 16, 15, 17-19, the ordinal in the round (1, 2, ...),
// field 20 of message 375.
constexpr uint32_t MISSION_MATCH_WORDS = 19;
struct MissionMatch {
    uint32_t words[MISSION_MATCH_WORDS];
    wchar_t name[32];  // field 2, cut to 31 characters
    wchar_t tag[5];    // field 3, cut to 4
};
const MissionTourn* MissionCliTournGet(uint32_t id);
// The next record of the displayed table after *cursor (start at 0), or null.
const MissionTourn* MissionCliTournNext(uint32_t* cursor);
uint32_t MissionCliTournCount();
// The type of the tournament's first entry, 0 when none.
uint32_t MissionCliTournGetType(uint32_t id);
const MissionMatch* MissionCliTournGetMatch(uint32_t id, uint32_t round, uint32_t index);
uint32_t MissionCliTournGetMatchCount(uint32_t id, uint32_t round);
// Asks for a round's matches (148); within 2 s of the last request sends
// nothing and returns the milliseconds since, else 0.
uint32_t MissionCliTournWatchRound(uint32_t id, uint32_t round);
// Recomputes the notice of the nearest tournament the player is entered in.
void MissionCliTournUpdate();

// ---------------------------------------------------------------------------
// Scores and team parties. The team-party queries assert a game map.

uint32_t MissionCliScoreGetTime(uint32_t id);
uint32_t MissionCliTeamPartyGetCount();
// The party id of the (skip + 1)-th party with that team token, or 0.
uint32_t MissionCliTeamGet(uint32_t teamToken, uint32_t skip);
bool MissionCliTeamTokenExists(uint32_t teamToken);
// True when the current map is a game map and a team party carries the
// token.
bool MissionCliValidateTeam(uint32_t teamToken);
void MissionCliTeamPartyListTokens(std::vector<uint32_t>* out);
// A scratch coded string (text module rules).
const CodedString* MissionCliTeamPartyGetName(uint32_t partyId);
uint32_t MissionCliTeamPartyGetTeam(uint32_t partyId);
uint32_t MissionCliTeamPartyGetInfoA(uint32_t partyId);
uint32_t MissionCliTeamPartyGetInfoB(uint32_t partyId);
// Seven words (five bytes, a 16-bit and a byte of message 429), or null.
const uint32_t* MissionCliTeamPartyGetCape(uint32_t partyId);
uint32_t MissionCliTeamPartyGetColor(uint32_t partyId);

// ---------------------------------------------------------------------------
// UI messages the mission client broadcasts.
enum : uint32_t {
    MISSION_MSG_CHAPTERS = 0x10000006,       // none
    MISSION_MSG_NOTICE = 0x10000029,         // MissionNotice
    MISSION_MSG_FEATURE = 0x10000084,        // {group, feature id}
    MISSION_MSG_RIGHTS = 0x1000008A,         // none
    MISSION_MSG_CLOCK_REMOVED = 0x10000091,  // none
    MISSION_MSG_CLOCK = 0x10000092,          // MissionClockMsg
    MISSION_MSG_CREATION_READY = 0x10000093, // none
    MISSION_MSG_391 = 0x10000094,            // Mission391Msg
    MISSION_MSG_394 = 0x10000095,            // {value}
    MISSION_MSG_MAP_LOAD = 0x10000096,       // MissionMapLoad
    MISSION_MSG_CREDITS_SHOW = 0x10000097,   // {chapter}: the rolling credits (395)
    MISSION_MSG_403 = 0x10000098,            // {0, value == 2}
    MISSION_MSG_432 = 0x10000099,            // {three values}
    MISSION_MSG_TEXT = 0x100000A0,           // {coded text}
    MISSION_MSG_411 = 0x100000A8,            // {text}
    MISSION_MSG_BAR_ADDED = 0x100000AC,      // {bar id}
    MISSION_MSG_BAR_REMOVED = 0x100000AD,    // {bar id}
    MISSION_MSG_BAR_CHANGED = 0x100000AE,    // {bar id}
    MISSION_MSG_SCORE = 0x100000AF,          // MissionScoreMsg
    MISSION_MSG_SCORE_REMOVED = 0x100000B0,  // {score id}
    MISSION_MSG_DISTRICT = 0x100000C3,       // the district number as the payload word
    MISSION_MSG_OBSERVE_LIST = 0x1000010D,   // none
    MISSION_MSG_GAME_LEFT = 0x1000010E,      // const uint32_t* result
    MISSION_MSG_LOADING = 0x1000010F,        // const uint32_t[3] {a, b, c}
    MISSION_MSG_CONNECT_ERROR = 0x10000110,  // MissionConnectError
    MISSION_MSG_TOURN_ENTRIES = 0x10000114,  // none
    MISSION_MSG_TOURN_NOTICE = 0x1000013B,   // MissionTournNotice
    MISSION_MSG_TOURN_TABLE = 0x1000015B,    // none
    MISSION_MSG_TOURN_ROUND = 0x1000015C,    // {tournament id, round}
};

struct MissionNotice {
    const wchar_t* text;   // coded
    const wchar_t* text2;  // null when none
    uint32_t zero;
    float duration;        // -1.0
    uint32_t color;
};
struct MissionClockMsg {
    uint32_t flag0;
    uint32_t flag1;
    const wchar_t* caption;
};
struct Mission391Msg {
    uint32_t block[4];
    const wchar_t* text;
    uint32_t value;
    uint32_t byteCount;
    const uint8_t* bytes;
};
struct MissionScoreMsg {
    uint32_t id;
    const uintptr_t* record;  // eight words: flags, total, text 1, word, text 2, word, byte, byte
};
struct MissionTournNotice {
    const wchar_t* text;  // coded; null in the all-zero notice
    uint32_t kind;
    uint32_t tournamentId;
    uint32_t remainingSeconds;
};

// ---------------------------------------------------------------------------
// Transfers between instances, the game connect and the reconnect record
// (missiontransfer.cpp).

// Registers and unregisters the handler of the network client's replies
// (event 35); the end also runs the module shutdown while connected and
// deletes the reconnect record.
void MissionCliStartGame();
void MissionCliEndGame();
// The enter-game transaction is done with.
void MissionCliReleaseEnterGame();

// Transfer requests to the auth connection (each stored for
// MissionCliRetryTransfer): the default transfer (flag 0 or 1), a transfer
// by a 16-byte key, and a transfer to a map (game type below 17; district -3
// keeps the current one).
void MissionCliTransferDefault(uint32_t flag);
void MissionCliTransferByKey(uint32_t gameType, const uint32_t key[4]);
void MissionCliRedirectMission(uint32_t gameType, uint32_t map, int32_t district, uint32_t value,
                               int32_t trailing);
void MissionCliRetryTransfer();
// Cancels the game connect under way and takes the game connection down;
// cancels the transfer and the connect under way (the connection stays).
void MissionCliCancelGameConnect();
void MissionCliCancelTransfers();
// Connects to a game server (the six-word server record as the auth server
// gave it); notify goes to the loading screen's message.
void MissionCliGameConnect(uint32_t value, uint32_t map, uint32_t mapFlag, const uint32_t server[6],
                           uint32_t word, uint32_t secondWord, uint32_t notify);
// The six-word server record of the last game connect (zeros before one).
void MissionCliGetConnectRecord(uint32_t out[6]);
// The game server's address: the server record of the last game connect
// (an address record); false while none is known (its first byte 0).
struct ExeAddress;
bool MissionCliGetServerAddress(ExeAddress* out);

// The reconnect record (archive file 11, at most ten minutes old, this
// build's): the six-word server record of a valid one, else six zero
// words; whether a valid one names the character id; its deletion;
// re-entering its instance (false without a valid record).
void MissionCliGetReconnectServerRecord(uint32_t out[6]);
bool MissionCliIsReconnectFor(const uint8_t id[MISSION_CLI_ID_BYTES]);
void MissionCliDeleteReconnectRecord();
bool MissionCliReconnect();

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
    uint32_t* result;  // out: set non-zero when the map's files are present
};

struct MissionConnectError {
    uint32_t code;
    uint8_t address[24];  // the server's ExeAddress
    uint32_t extra;
};
static_assert(sizeof(MissionConnectError) == 32, "a connection error is 32 bytes");
