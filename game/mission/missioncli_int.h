// The mission client's state (MissionCliContext in property-context slot
// PROP_SLOT_MISSION) and the services it calls outside itself. Only the
// mission client's own files, its tests, fuzz target and benchmark include
// this header.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/mission/missioncli.h"
#include "game/mission/missionstate.h"
#include "net/msg/msgchannel.h"

struct MsgConn;

// What the mission client asks of other modules: the game connection and
// its sending, the account session, preferences, languages, the map, the
// agent simulation, the agent view, the item and party clients and the UI's
// broadcast. The product binds the real modules (missionservices.cpp); tests
// and the native build replace slots with MissionCliSetTestHooks.
struct MissionCliServices {
    MsgConn* (*getConnection)();
    void (*sendData)(MsgConn* mc, unsigned bytes, const void* data);   // MsgConnSendData
    void (*sendWords)(MsgConn* mc, const uintptr_t* msg, unsigned count);  // MsgConnSend
    uint64_t (*getAccessMask)(int effective);
    uint64_t (*getFeatureMask)(int effective);
    uint32_t (*getTerritory)();
    uint32_t (*getAccountTerritory)();
    void (*getGuid)(uint8_t out[16]);
    void (*setInstanceValues)(uint32_t a, uint32_t b);
    uint32_t (*prefGetValue)(uint32_t pref);
    bool (*langIsText)(uint32_t language);
    bool (*langIsAudio)(uint32_t language);
    bool (*mapIsPathConsistent)();  // false: the path data differs from the server's
    void (*agentDisableSyncWarning)();
    void (*mapFadeEnvironment)(uint32_t environment, uint32_t tag, float seconds);
    void (*mapSetEnvironmentOverride)(uint32_t mode);
    void (*mapClearEnvironmentOverride)();
    void (*avMusicSetArea)(uint32_t area);
    void (*itemSetInstanceFlag)(uint32_t value);
    uint32_t (*partyGetPlayerPartyId)();
    bool (*partyIsEntering)();
    bool (*partyIsEntryBlocked)();
    bool (*partyCanFormParty)();
    // Messages of transfers, manifests and the mission state store, whose
    // handling lives with the transfer code (id and the unpacked message).
    void (*transferMessage)(uint32_t id, const void* message);
    void (*broadcast)(uint32_t msgId, void* param);
    // The clocks: game milliseconds (TimeGetCurrentMs) and seconds since the
    // epoch (TimeGetSeconds).
    uint32_t (*nowMs)();
    int64_t (*nowSeconds)();
};
// The product's services (null slots of the hooks fall back to these).
const MissionCliServices* IMissionCliDefaultServices();
// Replaces the non-null slots of hooks; null restores every default.
void MissionCliSetTestHooks(const MissionCliServices* hooks);
const MissionCliServices& IMissionCliServices();

// Connection flags (the transfer code owns the others).
constexpr uint32_t MISSION_CONN_PVP = 0x1;
constexpr uint32_t MISSION_CONN_CONNECTING = 0x20;
constexpr uint32_t MISSION_CONN_LANG_A = 0x40;
constexpr uint32_t MISSION_CONN_LANG_B = 0x80;
constexpr uint32_t MISSION_CONN_TRANSFER = 0x200;
// playerFlags.
constexpr uint32_t PLAYER_FLAG_RIGHT_A = 0x1;
constexpr uint32_t PLAYER_FLAG_CONNECTED = 0x2;
constexpr uint32_t PLAYER_FLAG_DEVELOPER = 0x4;
constexpr uint32_t PLAYER_FLAG_GAME_MASTER = 0x8;
constexpr uint32_t PLAYER_FLAG_OBSERVER = 0x10;
constexpr uint32_t TEAM_PARTY_FLAG_ACCOUNT = 1;
constexpr uint32_t TEAM_PARTY_FLAG_GUILD = 2;
constexpr uint32_t TEAM_PARTY_FLAG_CAPE = 4;

// The text that shows a server's plain text as it came: "%str1%".
constexpr uint32_t MISSION_TEXT_LITERAL = 8;

// Limits of what the server can make the client hold.
constexpr uint32_t MISSION_TEXT_ACCUMULATOR_CHARS = 4096;  // message 430's text accumulator
constexpr uint32_t MISSION_TOURN_MAX = 256;                // tournaments in one table
constexpr uint32_t MISSION_TOURN_ROUND_MAX = 255;          // round ids of a tournament
constexpr uint32_t MISSION_TOURN_ENTRY_MAX = 256;          // tournament entries
constexpr uint32_t MISSION_MATCH_QUEUE_MAX = 1024;         // queued match records
constexpr uint32_t MISSION_MATCHES_PER_ROUND_MAX = 1024;   // match records in one round
constexpr uint32_t MISSION_TEAM_PARTY_ID_MAX = 0x3FF;      // party ids of team parties
constexpr uint32_t MISSION_FEATURE_MAX = 256;              // feature entries
constexpr uint32_t MISSION_FEATURE_INDEX_MAX = 63;         // detail indexes of a feature
constexpr uint32_t MISSION_OBSERVE_MAX = 1024;             // observable games (table and received)
constexpr uint32_t MISSION_CONFIG_MAX = 1024;              // names in each configuration table

struct MissionClock {
    uint32_t total = 0;   // 0: no limit
    uint32_t start = 0;   // start ms while running, else the frozen elapsed ms
    uint32_t flags = 0;   // bit 0, bit 1 from the server; bit 2 running
    std::wstring caption;
};

struct MissionFeature {
    uint32_t group = 0;
    uint32_t featureId = 0;
    std::vector<std::unique_ptr<MissionFeatDetail>> details;  // by index, null gaps
    std::vector<std::vector<wchar_t>> buffers;               // owned texts of the details
    bool shown = false;
    uint32_t shownMs = 0;
};

struct MissionBar {
    int32_t value = 0;
    uint32_t colorA = 0, colorB = 0;
    std::wstring caption1, caption2;  // empty: none
    bool hasCaption1 = false, hasCaption2 = false;
    uint32_t id = 0;
    float rate = 0;
    float fill = 0;
};

struct MissionRound {
    uint32_t stampMs = 0;
    uint32_t value = 0;
    std::vector<std::unique_ptr<MissionMatch>> matches;
};
struct MissionTournRecord {
    MissionTourn record;
    std::map<uint32_t, MissionRound> rounds;
};
using MissionTournTable = std::map<uint32_t, std::unique_ptr<MissionTournRecord>>;
struct MissionTournEntry {
    uint32_t key;
    uint32_t type;
    uint32_t value;
    wchar_t name[32];
};

struct MissionScore {
    uint32_t flags = 0;
    uint32_t total = 0;
    std::wstring text1;
    uint32_t word1 = 0;
    std::wstring text2;
    uint32_t word2 = 0;
    uint32_t byte1 = 0, byte2 = 0;
    uint32_t timer = 0;
};

struct MissionAccountInfo {
    uint32_t infoA, infoB;
    wchar_t name[20];
};
struct MissionGuildInfo {
    uint32_t infoA, infoB;
    uint32_t cape[7];
    wchar_t name[32];
    wchar_t tag[5];
};
struct MissionTeamParty {
    uint32_t teamToken = 0;
    uint32_t partyId = 0;
    uint32_t flags = 0;
    uint32_t team = 0;
    uint32_t color = 0;
    wchar_t name[20] = {};
    std::unique_ptr<MissionAccountInfo> account;
    std::unique_ptr<MissionGuildInfo> guild;
};

// The manifest under download and the manifest data being received.
struct MissionDownload {
    std::vector<uint8_t> phaseData[2];   // phase 0 composite ids, phase 1 file ids
    uint32_t phase = 2;                  // MANIFEST_PHASE_NONE
    uint32_t type = 4;                   // MANIFEST_TYPES: none
    uint32_t map = MISSION_CLI_NO_MAP;
    uint32_t value = 0;
    std::vector<uint32_t> skillFileSet;     // sorted
    std::vector<uint32_t> foundSkillFiles;  // of the game-map manifest under download
};

// The transfer request MissionCliRetryTransfer repeats.
struct MissionTransferRequest {
    uint32_t kind = 0;  // MISSION_TRANSFER_*: 0 none
    uint32_t gameType = 0;
    uint32_t map = 0;
    uint8_t key[MISSION_CLI_ID_BYTES] = {};
    int32_t district = -3;
    uint32_t value = 0;
    int32_t trailing = -1;
    uint32_t flag = 0;
};

struct MissionCliContext {
    // Tournaments.
    MissionTournTable tournTables[2];
    MissionTournTable* tournDisplayed = &tournTables[0];
    MissionTournTable* tournFilling = &tournTables[0];
    uint32_t tournNoticeFlags = 0;  // bit 1: a notice is shown
    std::vector<MissionTournEntry> tournEntries;
    std::vector<std::unique_ptr<MissionMatch>> matchQueue;
    // Chapter masks: extra-PvE, second extra, owned, PvP; -1 stale.
    uint32_t chapterExtra = 0xFFFFFFFF;
    uint32_t chapterExtra2 = 0xFFFFFFFF;
    uint32_t chapterOwned = 0xFFFFFFFF;
    uint32_t chapterPvp = 0xFFFFFFFF;
    uint8_t guid[MISSION_CLI_ID_BYTES] = {};
    wchar_t characterName[MISSION_CLI_CHARACTER_NAME_CHARS] = {};
    std::unique_ptr<MissionClock> clock;
    std::unordered_map<std::string, uint32_t> configNumbers;
    std::unordered_map<std::string, uint32_t> configValues;
    std::unordered_map<std::string, std::wstring> configTexts;
    uint32_t instanceInfo = 0;
    std::map<uint32_t, std::unique_ptr<MissionFeature>> features;  // (group << 16) | id
    uint32_t connFlags = 0;
    int32_t districtNumber = -1;
    uint32_t districtRegion = MISSION_CLI_NO_REGION;
    uint32_t mapId = MISSION_CLI_NO_MAP;
    uint32_t playedMapId = MISSION_CLI_NO_MAP;
    uint32_t map = MISSION_CLI_MAP_NONE;
    uint32_t playedMap = MISSION_CLI_MAP_NONE;
    std::vector<std::unique_ptr<MissionObserveEntry>> observeTable;  // arrival order
    std::unordered_map<uint32_t, MissionObserveEntry*> observeByKey;
    std::vector<std::unique_ptr<MissionObserveEntry>> observeReceived;
    uint32_t lastObserveRequestMs = 0;
    std::vector<wchar_t> textAccumulator;
    uint32_t playerFlags = 0;
    uint32_t playerId = 0;
    uint32_t missionValues[MISSION_CLI_NO_MAP] = {};
    std::unique_ptr<MissionBar> bars[MISSION_CLI_PROGRESS_BARS];
    std::vector<uint32_t> liveBars;  // ids in creation order
    std::map<uint32_t, MissionScore> scores;
    int64_t serverClockOffset = 0;
    uint32_t instanceValue = 0;
    // Team parties: by party id and in insertion order.
    std::map<uint32_t, std::unique_ptr<MissionTeamParty>> teamParties;
    std::vector<MissionTeamParty*> teamPartyOrder;
    wchar_t transferText[MISSION_CLI_TRANSFER_TEXT_CHARS] = {};
    // The mission state store (loaded on first use) and the missions whose
    // content is to be fetched, oldest first.
    MissionStore store = {};
    std::deque<uint32_t> fetchQueue;
    uint8_t fetchQueued[MISSION_STORE_MASK_BYTES] = {};  // bit per mission in fetchQueue
    MissionDownload download;
    // Transfers: the last request, the last game connect and the deferred one.
    MissionTransferRequest request;
    MissionConnectRecord connect = {};
    MissionConnectRecord deferred = {};
    bool hasConnect = false;
};

// The calling thread's context (fatal when the slot is empty).
MissionCliContext* IMissionCliGetContext();
void* MissionCliContextCreate();
void MissionCliContextDestroy(void* context);

// Drops a server message that breaks a rule: one log line naming the
// message id and the rule. Returns 1 (the connection stays up).
int IMissionDrop(uint32_t id, const char* rule);
// Broadcasts through the services.
void IMissionPost(uint32_t msgId, void* param);
// The clocks of the services.
uint32_t IMissionNowMs();
int64_t IMissionNowSeconds();
// Copies at most chars - 1 characters of from (null: empty) to to.
void IMissionCopyText(wchar_t* to, const wchar_t* from, size_t chars);
// The same for a server's name that may become a literal parameter of a
// coded text: code units 1 to 9 (the coded strings' control words, which the
// text encoder refuses) become U+FFFD.
void IMissionCopyName(wchar_t* to, const wchar_t* from, size_t chars);

// The mission protocol's rows (as registered on protocol 0).
const MsgSendRow* IMissionGetSendRows(unsigned* count);
const MsgRecvRow* IMissionGetRecvRows(unsigned* count);
void IMissionRegister();
// Sends one unpacked message (word 0 the id).
void IMissionSendBlock(unsigned bytes, const void* block);

// Sub-module handlers (unpacked messages, after the message layer's checks).
void IMissionClearInstanceTables(MissionCliContext* ctx);
// The manifest data of both phases and the download's map, type and value
// go (the instance reset; the download itself is cancelled by
// MissionCliManifestReset).
void IMissionManifestForget(MissionDownload* download);
// The item client's instance flag (message 426): logged until the item
// client keeps it.
void ItemCliSetInstanceFlag(uint32_t value);
int IMissionOnFeature401(const void* message);
int IMissionOnFeature402(const void* message);
int IMissionOnClock(uint32_t id, const void* message);
int IMissionOnConfig(uint32_t id, const void* message);
int IMissionOnProgress(uint32_t id, const void* message);
int IMissionOnObserve(uint32_t id, const void* message);
int IMissionOnTourn(uint32_t id, const void* message);
int IMissionOnScore(uint32_t id, const void* message);
int IMissionOnTeam(uint32_t id, const void* message);
void IMissionTeamNotice(uint32_t event, uint32_t teamToken);
// Message 414's pairs of mission and version (missions below MISSIONS).
void IMissionOnVersions(MissionCliContext* ctx, uint32_t count, const uint32_t (*pairs)[2]);


// Reads an unpacked message field by field.
class CMissionReader {
public:
    explicit CMissionReader(const void* message)
        : m_at(static_cast<const uint8_t*>(message) + sizeof(uint32_t)) {}
    uint32_t Word() {
        uint32_t value;
        memcpy(&value, m_at, sizeof(value));
        m_at += sizeof(value);
        return value;
    }
    const wchar_t* Text(unsigned chars) {
        const wchar_t* const text = reinterpret_cast<const wchar_t*>(m_at);
        m_at += chars * sizeof(wchar_t);
        return text;
    }
    const uint8_t* Block(unsigned bytes) {
        const uint8_t* const block = m_at;
        m_at += bytes;
        return block;
    }

private:
    const uint8_t* m_at;
};
