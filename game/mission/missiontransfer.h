// Transfers between instances and the game connect: what the mission client
// asks of the auth connection, the game connection and the other game
// modules, and the seams the tests replace. The calls themselves are in
// missioncli.h.
#pragma once

#include <cstdint>

#include "engine/event/event.h"

// The auth and game connections, the map and the clocks the transfers use.
// The product binds the network client (missiontransferio.cpp); tests
// replace slots (null keeps the default; null restores every default).
struct MissionTransferServices {
    // GcApiChangeTerritory: game type, map, value, district (-3 keeps the
    // current one), character name, character id, 16-byte key, trailing.
    void (*requestTransfer)(int32_t gameType, uint32_t map, uint32_t value, int32_t district,
                            const wchar_t* name, const uint8_t* id, const uint8_t* key,
                            uint32_t trailing);
    void (*requestTransferDefault)();  // GcApiReturnToTerritory
    // GcApiPlay: value, map, the six-word server record, word, guild word,
    // second word.
    void (*connectGameServer)(uint32_t value, uint32_t map, const uint32_t server[6],
                              uint32_t word, uint32_t guildWord, uint32_t secondWord);
    void (*setDistrictRegion)(int32_t region);  // GcApiSetTerritoryValue (-3 ignored)
    void (*cancelTransaction)(uint32_t kind);   // GcApiCancelTransaction
    void (*gameDisconnect)();                   // GcGameDisconnect
    bool (*mapIsCreated)();
    void (*setMapId)(uint32_t map);             // EventContextSetMapId
    // The one-shot timer of the reconnect record's rewrite and its removal.
    void (*setTimer)(float seconds, EventHandler handler, uint32_t param);
    void (*killTimer)(EventHandler handler, uint32_t param);
    // The archive path of a file id (false when it has none).
    bool (*fileIdToPath)(uint32_t fileId, wchar_t out[3]);
    // The default archive's id range of a file, and a file's deletion.
    bool (*getIdRange)(uint32_t fileId, uint32_t* lowest, uint32_t* highest);
    void (*deleteFile)(uint32_t fileId);
    // The posted-event handler's registration (EventRegisterHandler and
    // EventUnregisterHandler for event 35).
    void (*registerHandler)(EventHandler handler);
    void (*unregisterHandler)(EventHandler handler);
};
const MissionTransferServices* IMissionDefaultTransferServices();
void MissionSetTransferServices(const MissionTransferServices* services);

// What the game modules above the mission client give it: the guild
// client's calls of a connect and the resets of the module shutdown. Set by
// the program (game/main); null slots are skipped.
struct MissionModuleHooks {
    void (*guildClear)();
    uint32_t (*guildGetUpdateMark)();
    void (*guildClearOwnGuild)();
    void (*accountConnect)();
    // The module shutdown after the manifests and the instance state, in
    // this order.
    void (*accountReset)();
    void (*cinematicReset)();
    void (*commReset)();
    void (*partyReset)();
    void (*charReset)();
    void (*itemReset)();
    void (*guildReset)();
    void (*tradeReset)();
};
void MissionCliSetModuleHooks(const MissionModuleHooks* hooks);

// Connection flags of the transfers (with MISSION_CONN_* of missioncli_int.h).
enum : uint32_t {
    MISSION_CONN_CANCEL_CONNECT = 0x2,
    MISSION_CONN_CANCEL_TRANSFER = 0x4,
    MISSION_CONN_RECORD_TIMER = 0x8,
    MISSION_CONN_DEFERRED = 0x10,
};
// Transaction kinds of the transfer and the game connect.
enum : uint32_t {
    MISSION_KIND_TRANSFER = 15,
    MISSION_KIND_CONNECT = 16,
};
// Kinds of the stored transfer request.
enum : uint32_t {
    MISSION_TRANSFER_DEFAULT = 1,
    MISSION_TRANSFER_BY_KEY = 2,
    MISSION_TRANSFER_MISSION = 3,
};
// Posted-event codes the transfers handle (event 35, tag 0).
enum : uint32_t {
    MISSION_EVENT_TRANSFER = 29,
    MISSION_EVENT_CONNECT = 30,
    MISSION_EVENT_CLOSED = 31,
};
// The close reason that keeps the reconnect record.
constexpr uint32_t MISSION_CLOSE_KEEP_RECORD = 7;
// The reconnect record's rewrite period.
constexpr float MISSION_RECORD_REWRITE_SECONDS = 60.0f;

// The handler of event 35 MissionCliStartGame registers.
void IMissionOnPostedEvent(const EventHdr* hdr, const void* data);
// The reconnect record's rewrite timer.
void IMissionOnRecordTimer(const EventHdr* hdr, const void* data);
// Messages 397, 400, 404, 419 and 420 (unpacked); 1 (the connection stays).
int IMissionOnTransferMessage(uint32_t id, const void* message);
// The module shutdown of a closed game connection.
void IMissionModuleShutdown();
