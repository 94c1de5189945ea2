// The transfers' services in the product: the network client's transfer,
// connect and cancel calls, the map, the event timers and the archive.
#include "base/rtl/file.h"
#include "engine/event/event.h"
#include "engine/map/map.h"
#include "game/mission/missiontransfer.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcgamecmd.h"

#include <cstring>

namespace {

void RequestTransfer(int32_t gameType, uint32_t map, uint32_t value, int32_t district,
                     const wchar_t* name, const uint8_t* id, const uint8_t* key, uint32_t trailing) {
    GcApiChangeTerritory(gameType, map, value, district, name, id, key, trailing);
}

void ConnectGameServer(uint32_t value, uint32_t map, const uint32_t server[6], uint32_t word,
                       uint32_t guildWord, uint32_t secondWord) {
    // The six words are copied into a real ExeAddress instead of casting the pointer, so the call
    // gets a properly typed object. The size check stops the build if the two layouts ever differ
    // in length, since the copy would then read past the record or leave part of the address
    // unset.
    ExeAddress address;
    static_assert(sizeof(address) == 6 * sizeof(uint32_t), "the server record is an address");
    memcpy(&address, server, sizeof(address));
    GcApiPlay(value, map, &address, word, guildWord, secondWord);
}

bool GetIdRange(uint32_t fileId, uint32_t* lowest, uint32_t* highest) {
    // Without a default archive the outputs stay unwritten, so callers must test the result before
    // using either id.
    if (!ArchiveHasDefault())
        return false;
    return ArchiveGetIdRange(nullptr, fileId, lowest, highest);
}

void DeleteFile(uint32_t fileId) {
    // The order matters: the archive is asked about the file only once a default one exists. A
    // missing file makes this a no-op.
    if (ArchiveHasDefault() && ArchiveFileExists(nullptr, fileId, 0))
        ArchiveDeleteFile(nullptr, fileId);
}

void RegisterHandler(EventHandler handler) {
    EventRegisterHandler(EVENT_MESSAGE, handler, 0);
}

void UnregisterHandler(EventHandler handler) {
    EventUnregisterHandler(EVENT_MESSAGE, handler);
}

// Filled by position, so the order must match the struct's fields. Slots of the same signature,
// such as the last two, could be swapped without a compile error.
const MissionTransferServices s_missionTransferIoDefault = {
    RequestTransfer,
    GcApiReturnToTerritory,
    ConnectGameServer,
    GcApiSetTerritoryValue,
    GcApiCancelTransaction,
    GcGameDisconnect,
    MapIsCreated,
    EventContextSetMapId,
    EventSetTimer,
    EventKillTimer,
    FileIdToPath,
    GetIdRange,
    DeleteFile,
    RegisterHandler,
    UnregisterHandler,
};

}  // namespace

const MissionTransferServices* IMissionDefaultTransferServices() {
    return &s_missionTransferIoDefault;
}
