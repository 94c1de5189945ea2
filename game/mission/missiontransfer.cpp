// Transfers between instances: the three kinds of transfer request and their
// retry, the game connect with its deferred second connect, the replies the
// network client posts (codes 29 to 31), the error redirect (400), the
// connect message (420), the map-load notice (404, 419), the module shutdown
// of a closed game connection, and the reconnect record's writing (397 and
// every 60 seconds while the map is entered).
#include "game/mission/missiontransfer.h"

#include <cstring>

#include "base/os/exesocket.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "game/mission/missionmanifest.h"
#include "game/mission/missionstate.h"

namespace {

// Holds the active service table. The flag below says whether it has been filled, either by the
// first TransferServices call or by MissionSetTransferServices.
MissionTransferServices s_missionTransferServices;
bool s_missionTransferServicesSet;
// Static storage starts with every slot null, so each caller here tests a slot before calling it.
MissionModuleHooks s_hooks;

// Copies the defaults in on first use only, so a table set earlier survives. The returned
// reference points at the static table, so a later MissionSetTransferServices shows through it.
const MissionTransferServices& TransferServices() {
    if (!s_missionTransferServicesSet) {
        s_missionTransferServices = *IMissionDefaultTransferServices();
        s_missionTransferServicesSet = true;
    }
    return s_missionTransferServices;
}

constexpr int32_t DISTRICT_KEEP = -3;
constexpr float PI = 3.1415927f;

// The range test has to come before ConstMissionGet. An id outside the table counts as not
// flagged.
bool IsFlaggedMapType(uint32_t map) {
    if (map >= MISSIONS)
        return false;
    const uint32_t type = ConstMissionGet(map)->type;
    return type == 2 || type == 14 || type == 18;
}

uint32_t GuildMark() {
    return s_hooks.guildGetUpdateMark ? s_hooks.guildGetUpdateMark() : 0;
}

// Raises MISSION_CONN_TRANSFER before sending, so that MissionCliCancelTransfers can see a request
// in flight. OnTransferReply lowers it again. The request must already be stored in the context if
// a retry is to find it.
void Issue(const MissionTransferRequest& r) {
    MissionCliContext* ctx = IMissionCliGetContext();
    const MissionTransferServices& s = TransferServices();
    ctx->connFlags |= MISSION_CONN_TRANSFER;
    switch (r.kind) {
    case MISSION_TRANSFER_DEFAULT:
        s.requestTransferDefault();
        break;
    case MISSION_TRANSFER_BY_KEY:
        s.requestTransfer((int32_t)r.gameType, 0, 0, DISTRICT_KEEP, ctx->characterName, ctx->guid,
                          r.key, 0xFFFFFFFF);
        break;
    case MISSION_TRANSFER_MISSION: {
        const uint8_t zero[MISSION_CLI_ID_BYTES] = {};
        s.requestTransfer((int32_t)r.gameType, r.map, r.value, r.district, ctx->characterName,
                          ctx->guid, zero, (uint32_t)r.trailing);
        break;
    }
    default:
        break;
    }
}

// Saves the current ctx->connect, so it reflects the latest MissionCliGameConnect. The last
// argument is true when the PVP flag is clear.
void WriteRecord() {
    MissionCliContext* ctx = IMissionCliGetContext();
    MissionReconnectWrite(ctx->connect, ctx->guid, !(ctx->connFlags & MISSION_CONN_PVP));
}

void PostConnectError(uint32_t result, const uint32_t* server, uint32_t extra) {
    MissionConnectError error;
    error.code = result;
    memcpy(error.address, server, sizeof(error.address));
    error.extra = extra;
    IMissionPost(MISSION_MSG_CONNECT_ERROR, &error);
}

// The index counts 32-bit words, and memcpy avoids any alignment demand on data. There is no
// bounds check: IMissionOnPostedEvent passes a 24-word buffer, so 23 is the highest valid index.
uint32_t Word(const uint8_t* data, uint32_t index) {
    uint32_t value;
    memcpy(&value, data + 4 * index, sizeof(value));
    return value;
}

// Lowers the transfer flags whatever the outcome, then acts on word 3: 0 goes on to the game
// connect, 1 ends quietly, 20 may try again, and the rest is posted as a connect error.
void OnTransferReply(const uint8_t* p) {
    MissionCliContext* ctx = IMissionCliGetContext();
    ctx->connFlags &= ~(MISSION_CONN_CANCEL_TRANSFER | MISSION_CONN_TRANSFER);
    const uint32_t result = Word(p, 3);
    uint32_t server[6];
    // The server record is words 17 to 22. Word 23, passed on below, is the last one the buffer
    // holds.
    memcpy(server, p + 4 * 17, sizeof(server));
    if (result == 0) {
        const uint32_t map = Word(p, 5);
        // The stored request's flag travels on as secondWord. Only MissionCliTransferDefault sets
        // it; the other request kinds leave it cleared.
        MissionCliGameConnect(Word(p, 4), map, IsFlaggedMapType(map) ? 1 : 0, server, Word(p, 23),
                              ctx->request.flag, 1);
        return;
    }
    if (result == 1)
        return;
    // Result 20 asks for another try: once, to game type 1.
    if (result == 20 && (ctx->request.kind == MISSION_TRANSFER_BY_KEY || ctx->request.map)) {
        // This stores a MISSION_TRANSFER_MISSION request with map 0. A second result 20 then fails
        // both halves of the test above and is posted as an error, which ends the loop.
        MissionCliRedirectMission(1, 0, DISTRICT_KEEP, 0, -1);
        return;
    }
    PostConnectError(result, server, Word(p, 6));
}

void OnConnectReply(const uint8_t* p) {
    MissionCliContext* ctx = IMissionCliGetContext();
    ctx->connFlags &= ~(MISSION_CONN_CANCEL_CONNECT | MISSION_CONN_CONNECTING);
    const uint32_t result = Word(p, 3);
    if (result == 0) {
        if (ctx->playerFlags & PLAYER_FLAG_CONNECTED) {
            // A second connect without a close in between: the reply is
            // dropped, the connection and its modules stay as they are.
            IMissionDrop(MISSION_EVENT_CONNECT, "no successful connect reply while connected");
            return;
        }
        // Set before the hooks run. From here on, OnClosed and MissionCliEndGame know that the
        // modules need a shutdown.
        ctx->playerFlags |= PLAYER_FLAG_CONNECTED;
        if (s_hooks.accountConnect)
            s_hooks.accountConnect();
        if (s_hooks.guildClearOwnGuild)
            s_hooks.guildClearOwnGuild();
        MissionCliBuildSkillFileSet();
    }
    // Posted for success too, with code 0, so receivers must look at the code. The server record
    // sits at words 6 to 11 in this reply, not at 17 as in the transfer reply.
    PostConnectError(result, reinterpret_cast<const uint32_t*>(p + 4 * 6), 0);
    if (ctx->connFlags & MISSION_CONN_DEFERRED) {
        // Cleared before the connect so that the stored record is used once. It runs whether the
        // first connect succeeded or failed, and the language step then waits for the second
        // reply.
        ctx->connFlags &= ~MISSION_CONN_DEFERRED;
        // A copy, because MissionCliGameConnect posts a message before it reads the server words,
        // and a new message 420 may refill ctx->deferred.
        const MissionConnectRecord d = ctx->deferred;
        MissionCliGameConnect(d.value, d.map, d.mapFlag, d.server, d.word, d.secondWord, 1);
        return;
    }
    ctx->connFlags |= MISSION_CONN_LANG_A;
    MissionCliLanguageStep();
}

void OnClosed(const uint8_t* p) {
    MissionCliContext* ctx = IMissionCliGetContext();
    ctx->connFlags |= MISSION_CONN_LANG_A;
    uint32_t reason = Word(p, 3);
    // The record survives only if the reason is 7 and message 397 had started the timer. This test
    // must stay ahead of the block that clears MISSION_CONN_RECORD_TIMER.
    if (reason == MISSION_CLOSE_KEEP_RECORD && (ctx->connFlags & MISSION_CONN_RECORD_TIMER))
        WriteRecord();
    else
        MissionReconnectDelete();
    if (ctx->connFlags & MISSION_CONN_RECORD_TIMER) {
        // With the flag down, even a tick that still arrives neither writes the record nor arms
        // the timer again.
        ctx->connFlags &= ~MISSION_CONN_RECORD_TIMER;
        TransferServices().killTimer(IMissionOnRecordTimer, 0);
    }
    IMissionPost(MISSION_MSG_GAME_LEFT, &reason);
    if (ctx->playerFlags & PLAYER_FLAG_CONNECTED) {
        IMissionModuleShutdown();
        // The context is fetched again because the shutdown resets the instance state.
        // MissionCliEndGame does the same.
        ctx = IMissionCliGetContext();
        ctx->playerFlags &= ~PLAYER_FLAG_CONNECTED;
    }
}

// Messages 404 and 419 after the clock: the notice asks the UI to load the
// map; without an answer the map's files are broken and go.
void MapLoadNotice(uint32_t id, CMissionReader& in) {
    MissionCliContext* ctx = IMissionCliGetContext();
    const MissionTransferServices& s = TransferServices();
    // The reader hands out words in sequence, so every field has to be read in this order,
    // including the unused one.
    const uint32_t fileId = in.Word();
    float x, y;
    const uint32_t xBits = in.Word();
    const uint32_t yBits = in.Word();
    memcpy(&x, &xBits, sizeof(x));
    memcpy(&y, &yBits, sizeof(y));
    in.Word();  // the unsigned 16-bit
    const uint32_t angle = in.Word() & 0xFF;
    const uint32_t value = in.Word() & 0xFF;
    wchar_t path[3] = {};
    const bool hasPath = fileId && s.fileIdToPath(fileId, path);
    uint32_t result = 0;
    MissionMapLoad load = {};
    // The path lives on this stack frame, so receivers may use it only during the post. It is null
    // when the file id is 0 or has no path.
    load.fileName = hasPath ? path : nullptr;
    load.missionId = ctx->mapId;
    load.mapFlag = ctx->map;
    load.spawnX = x;
    load.spawnY = y;
    // Maps the byte onto a full turn in radians: 0 gives 0, 51 gives 102 * PI / 255 = 0.4 * PI,
    // and 255 gives 2 * PI.
    load.rotation = (float)(angle * 2) * PI / 255.0f;
    load.connectFlags = value;
    // The receiver answers through this pointer while the post runs, since result is tested
    // directly afterwards. Leaving it at 0 means the map was not loaded.
    load.result = &result;
    IMissionPost(MISSION_MSG_MAP_LOAD, &load);
    if (!result) {
        uint32_t lowest = 0, highest = 0;
        if (fileId && s.getIdRange(fileId, &lowest, &highest)) {
            // A bound of 0 stands for no file and is skipped.
            if (lowest)
                s.deleteFile(lowest);
            if (highest)
                s.deleteFile(highest);
        }
        // Sent even when nothing could be deleted, for instance with file id 0.
        MissionCliSendMapMissing();
        return;
    }
    // Only 404 is answered with the id; 419 ends here without a reply.
    if (id == 404)
        MissionCliSendGuid();
}

}  // namespace

// Starts from the defaults on each call, so replacements from an earlier call do not linger.
void MissionSetTransferServices(const MissionTransferServices* services) {
    const MissionTransferServices* d = IMissionDefaultTransferServices();
    s_missionTransferServices = *d;
    s_missionTransferServicesSet = true;
    if (!services)
        return;
// Copies a slot only when it is given. A slot added to the struct needs its own line below, or a
// replacement for it is silently ignored.
#define VH_TAKE(slot)            \
    if (services->slot)          \
        s_missionTransferServices.slot = services->slot;
    VH_TAKE(requestTransfer)
    VH_TAKE(requestTransferDefault)
    VH_TAKE(connectGameServer)
    VH_TAKE(setDistrictRegion)
    VH_TAKE(cancelTransaction)
    VH_TAKE(gameDisconnect)
    VH_TAKE(mapIsCreated)
    VH_TAKE(setMapId)
    VH_TAKE(setTimer)
    VH_TAKE(killTimer)
    VH_TAKE(fileIdToPath)
    VH_TAKE(getIdRange)
    VH_TAKE(deleteFile)
    VH_TAKE(registerHandler)
    VH_TAKE(unregisterHandler)
#undef VH_TAKE
}

// The hooks are copied, so the caller's struct need not outlive the call. Null clears every slot.
void MissionCliSetModuleHooks(const MissionModuleHooks* hooks) {
    s_hooks = hooks ? *hooks : MissionModuleHooks{};
}

// ---------------------------------------------------------------------------
// Requests.

void MissionCliStartGame() {
    // MissionCliEndGame must unregister this same function.
    TransferServices().registerHandler(IMissionOnPostedEvent);
}

void MissionCliEndGame() {
    // Unregistered first, so a posted close or connect reply is no longer delivered here once the
    // modules are being shut down.
    TransferServices().unregisterHandler(IMissionOnPostedEvent);
    MissionCliContext* ctx = IMissionCliGetContext();
    if (ctx->playerFlags & PLAYER_FLAG_CONNECTED) {
        IMissionModuleShutdown();
        IMissionCliGetContext()->playerFlags &= ~PLAYER_FLAG_CONNECTED;
    }
    MissionReconnectDelete();
}

void MissionCliReleaseEnterGame() {
    LogMsgA(LOG_VERBOSE, "Stand-in: MissionCliReleaseEnterGame()");
}

bool MissionCliGetServerAddress(ExeAddress* out) {
    // The server record of the connect is the game server's address record.
    static_assert(sizeof(ExeAddress) == sizeof(MissionConnectRecord::server), "a 24-byte record");
    const uint32_t* server = IMissionCliGetContext()->connect.server;
    // A zero low byte in the first word means there is no address yet; out is then left untouched.
    if (!(server[0] & 0xFF))
        return false;
    memcpy(out, server, sizeof(ExeAddress));
    return true;
}

void MissionCliTransferDefault(uint32_t flag) {
    MissionCliContext* ctx = IMissionCliGetContext();
    // The request is rebuilt whole so that no old map or key remains. OnTransferReply reads its
    // kind, map and flag later.
    ctx->request = MissionTransferRequest{};
    ctx->request.kind = MISSION_TRANSFER_DEFAULT;
    ctx->request.flag = flag ? 1 : 0;
    Issue(ctx->request);
}

// Reads four words from key. No map is set, so result 20 qualifies for another try through the
// kind alone.
void MissionCliTransferByKey(uint32_t gameType, const uint32_t key[4]) {
    MissionCliContext* ctx = IMissionCliGetContext();
    ctx->request = MissionTransferRequest{};
    ctx->request.kind = MISSION_TRANSFER_BY_KEY;
    ctx->request.gameType = gameType;
    ctx->request.district = DISTRICT_KEEP;
    ctx->request.trailing = -1;
    memcpy(ctx->request.key, key, sizeof(ctx->request.key));
    Issue(ctx->request);
}

void MissionCliRedirectMission(uint32_t gameType, uint32_t map, int32_t district, uint32_t value,
                               int32_t trailing) {
    // Only the low five bits are checked, while the value is stored whole: 0x25 counts as 5 and
    // passes, 0x31 counts as 17 and is logged.
    if ((gameType & 0x1F) > 16) {
        LogMsgA(LOG_DIAGNOSTIC, "RedirectMission: %d %08x", (int)map, gameType);
        ASSERT_TEXT((gameType & 0x1F) < MISSION_CLI_GAME_TYPES, "gameType < GAME_TYPES");
    }
    MissionCliContext* ctx = IMissionCliGetContext();
    ctx->request = MissionTransferRequest{};
    ctx->request.kind = MISSION_TRANSFER_MISSION;
    ctx->request.gameType = gameType;
    ctx->request.map = map;
    ctx->request.district = district;
    ctx->request.value = value;
    ctx->request.trailing = trailing;
    Issue(ctx->request);
}

// Repeats the last stored request, which after a result 20 is the redirect and not the original. A
// kind outside 1 to 3 sends nothing and leaves the transfer flag alone.
void MissionCliRetryTransfer() {
    const MissionTransferRequest request = IMissionCliGetContext()->request;
    if (request.kind >= MISSION_TRANSFER_DEFAULT && request.kind <= MISSION_TRANSFER_MISSION)
        Issue(request);
}

// The cancel flag keeps the same transaction from being cancelled twice until its reply clears
// both flags. The disconnect is issued regardless.
void MissionCliCancelGameConnect() {
    MissionCliContext* ctx = IMissionCliGetContext();
    const MissionTransferServices& s = TransferServices();
    if ((ctx->connFlags & MISSION_CONN_CONNECTING) && !(ctx->connFlags & MISSION_CONN_CANCEL_CONNECT)) {
        ctx->connFlags |= MISSION_CONN_CANCEL_CONNECT;
        s.cancelTransaction(MISSION_KIND_CONNECT);
    }
    s.gameDisconnect();
}

// Cancels a pending transfer and a pending connect independently, each at most once, and leaves an
// established game connection alone.
void MissionCliCancelTransfers() {
    MissionCliContext* ctx = IMissionCliGetContext();
    const MissionTransferServices& s = TransferServices();
    if ((ctx->connFlags & MISSION_CONN_TRANSFER) && !(ctx->connFlags & MISSION_CONN_CANCEL_TRANSFER)) {
        ctx->connFlags |= MISSION_CONN_CANCEL_TRANSFER;
        s.cancelTransaction(MISSION_KIND_TRANSFER);
    }
    if ((ctx->connFlags & MISSION_CONN_CONNECTING) && !(ctx->connFlags & MISSION_CONN_CANCEL_CONNECT)) {
        ctx->connFlags |= MISSION_CONN_CANCEL_CONNECT;
        s.cancelTransaction(MISSION_KIND_CONNECT);
    }
}

// Common end of every connect: announces the loading, stores the record for WriteRecord and
// MissionCliGetServerAddress, then connects. The server argument must not point into ctx->connect,
// because memcpy forbids overlap.
void MissionCliGameConnect(uint32_t value, uint32_t map, uint32_t mapFlag, const uint32_t server[6],
                           uint32_t word, uint32_t secondWord, uint32_t notify) {
    MissionCliContext* ctx = IMissionCliGetContext();
    const MissionTransferServices& s = TransferServices();
    // Compared with the current instance, so it must be worked out before the new map id is set.
    // It takes a created map, an equal id, an outpost now and mapFlag 1.
    const uint32_t sameMap =
        s.mapIsCreated() && map == ctx->mapId && ctx->map == MISSION_CLI_MAP_OUTPOST && mapFlag == 1;
    uint32_t loading[3] = {map, sameMap ? 1u : 0u, notify};
    IMissionPost(MISSION_MSG_LOADING, loading);
    ctx->connFlags |= MISSION_CONN_CONNECTING;
    MissionConnectRecord& r = ctx->connect;
    r.value = value;
    r.map = map;
    r.mapFlag = mapFlag;
    memcpy(r.server, server, sizeof(r.server));
    r.word = word;
    // Read afresh for each connect, so a mark stored in a deferred or reconnect record is not
    // reused.
    r.guildMark = GuildMark();
    r.secondWord = secondWord;
    ctx->hasConnect = true;
    s.setMapId(map);
    s.connectGameServer(value, map, r.server, word, r.guildMark, secondWord);
}

void MissionCliGetConnectRecord(uint32_t out[6]) {
    memcpy(out, IMissionCliGetContext()->connect.server, 6 * sizeof(uint32_t));
}

bool MissionCliReconnect() {
    MissionConnectRecord record;
    uint8_t id[MISSION_CLI_ID_BYTES];
    if (!MissionReconnectRead(&record, id))
        return false;
    // Comes before the connect, because MissionCliGameConnect asks the guild hook for its mark.
    if (s_hooks.guildClear)
        s_hooks.guildClear();
    // The final 0 is the notify word of the loading message; the other connects here pass 1.
    MissionCliGameConnect(record.value, record.map, record.mapFlag, record.server, record.word,
                          record.secondWord, 0);
    return true;
}

void MissionCliDeleteReconnectRecord() {
    MissionReconnectDelete();
}

// ---------------------------------------------------------------------------
// Events, messages and the shutdown.

void IMissionModuleShutdown() {
    MissionCliManifestReset();
    MissionCliResetInstance();
    void (*const resets[])() = {s_hooks.accountReset, s_hooks.cinematicReset, s_hooks.commReset,
                                s_hooks.partyReset,   s_hooks.charReset,      s_hooks.itemReset,
                                s_hooks.guildReset,   s_hooks.tradeReset};
    for (void (*reset)() : resets)
        if (reset)
            reset();
}

void IMissionOnPostedEvent(const EventHdr* hdr, const void* data) {
    // The size is checked first because the head is copied whole from data.
    if (!data || hdr->bytes < sizeof(EventMessageHead))
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    EventMessageHead head;
    memcpy(&head, p, sizeof(head));
    if (head.tag != 0)
        return;
    // Words beyond what arrived read as zero.
    uint8_t words[4 * 24] = {};
    // Caps the copy at 96 bytes. A 16-byte message fills words 0 to 3 and leaves the server words
    // zero, so the handlers can index up to 23 without checking the length.
    memcpy(words, p, hdr->bytes < sizeof(words) ? hdr->bytes : sizeof(words));
    switch (head.code) {
    case MISSION_EVENT_TRANSFER:
        OnTransferReply(words);
        break;
    case MISSION_EVENT_CONNECT:
        OnConnectReply(words);
        break;
    case MISSION_EVENT_CLOSED:
        OnClosed(words);
        break;
    default:
        break;
    }
}

// The timer fires once per setting, so each tick writes the record and arms the next. A cleared
// flag breaks the chain.
void IMissionOnRecordTimer(const EventHdr*, const void*) {
    MissionCliContext* ctx = IMissionCliGetContext();
    if (!(ctx->connFlags & MISSION_CONN_RECORD_TIMER))
        return;
    WriteRecord();
    TransferServices().setTimer(MISSION_RECORD_REWRITE_SECONDS, IMissionOnRecordTimer, 0);
}

int IMissionOnTransferMessage(uint32_t id, const void* message) {
    MissionCliContext* ctx = IMissionCliGetContext();
    const MissionTransferServices& s = TransferServices();
    CMissionReader in(message);
    switch (id) {
    case 397:
        ctx->connFlags |= MISSION_CONN_RECORD_TIMER;
        WriteRecord();
        // Removes a timer left by an earlier 397 before setting one, so that two do not run side
        // by side.
        s.killTimer(IMissionOnRecordTimer, 0);
        s.setTimer(MISSION_RECORD_REWRITE_SECONDS, IMissionOnRecordTimer, 0);
        return 1;
    case 400: {
        const uint32_t map = in.Word() & 0xFFFF;
        if (map >= MISSIONS)
            return IMissionDrop(400, "map id below MISSIONS");
        const uint32_t flag = IsFlaggedMapType(map) ? 1 : 0;
        const uint32_t gameType = MissionGetGameType(flag, ConstMissionGet(map)->type);
        // This value means no game type matched, so the message is dropped before a redirect is
        // stored.
        if (gameType == MISSION_CLI_GAME_TYPES) {
            LogMsgA(LOG_DIAGNOSTIC, "OnErrorRedirect: ms%u mp%u", map, flag);
            return IMissionDrop(400, "gameType != GAME_TYPES");
        }
        MissionCliRedirectMission(gameType, map, DISTRICT_KEEP, 0, -1);
        return 1;
    }
    case 404:
        // The clock offset is taken; the fields come again from the start.
        MapLoadNotice(404, in);
        return 1;
    case 419:
        for (int k = 0; k < 6; ++k)
            in.Word();  // the instance identity, taken already
        MapLoadNotice(419, in);
        return 1;
    case 420: {
        uint32_t server[6];
        memcpy(server, in.Block(sizeof(server)), sizeof(server));
        const uint32_t value = in.Word();
        // The byte is sign-extended: 0xFD becomes -3, equals DISTRICT_KEEP, and leaves the region
        // unchanged.
        const int32_t region = (int8_t)(in.Word() & 0xFF);
        const uint32_t map = in.Word() & 0xFFFF;
        const uint32_t mapFlag = in.Word() & 0xFF;
        const uint32_t word = in.Word();
        if (region != DISTRICT_KEEP)
            s.setDistrictRegion(region);
        if (!(ctx->connFlags & MISSION_CONN_CONNECTING)) {
            MissionCliGameConnect(value, map, mapFlag, server, word, 0, 1);
            return 1;
        }
        // A connect is still pending, so the new one waits here for OnConnectReply. There is one
        // slot: a further 420 overwrites it and the latest wins.
        MissionConnectRecord& d = ctx->deferred;
        d.value = value;
        d.map = map;
        d.mapFlag = mapFlag;
        memcpy(d.server, server, sizeof(d.server));
        d.word = word;
        d.guildMark = GuildMark();
        d.secondWord = 0;
        ctx->connFlags |= MISSION_CONN_DEFERRED;
        return 1;
    }
    default:
        return 1;
    }
}
