// A test seam over the mission client's instance state and what it sends,
// the item client's instance flag until the item client comes, and the game
// server's address for the loading screen.
#include "game/mission/missionstandin.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"

namespace {

// Lets tests dictate what the mission client believes about its instance and read back what it
// sends. A test edits the state from MissionStandInGet, and nothing changes in the client until
// MissionStandInApply copies it into the context. MissionStandInRecordSends installs hooks that
// turn each outgoing message into a line of text, read by index afterwards. MissionStandInReset
// clears the state, the lines and the hooks. The game server's address is held separately and
// survives that reset.
MissionStandInState s_missionStandInState;
std::vector<std::string> s_sent;

// A non-null handle made from the address of the list. The recording functions ignore it, and it
// must not reach code that uses it as a real connection.
MsgConn* RecordingConnection() {
    return reinterpret_cast<MsgConn*>(&s_sent);
}

// The first four bytes are the id, so a block needs at least that many. On a little-endian machine
// 92 00 00 00 03 00 00 00 is recorded as "146 3", and 92 00 00 00 0a ff, which is not whole words,
// as "146 0aff".
void RecordData(MsgConn*, unsigned bytes, const void* data) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t id;
    memcpy(&id, p, sizeof(id));
    std::string line = std::to_string(id);
    char part[16];
    if (bytes % 4 == 0) {
        for (unsigned k = 4; k < bytes; k += 4) {
            uint32_t word;
            // Copied bytewise because the block need not be aligned for 32-bit reads.
            memcpy(&word, p + k, sizeof(word));
            snprintf(part, sizeof(part), " %u", word);
            line += part;
        }
    } else {
        line += " ";
        for (unsigned k = 4; k < bytes; ++k) {
            snprintf(part, sizeof(part), "%02x", p[k]);
            line += part;
        }
    }
    s_sent.push_back(line);
}

// The count includes the id in the first word, so a count of 1 records the id alone.
void RecordWords(MsgConn*, const uintptr_t* msg, unsigned count) {
    std::string line = std::to_string(msg[0]);
    for (unsigned k = 1; k < count; ++k)
        line += " " + std::to_string(msg[k]);
    s_sent.push_back(line);
}

}  // namespace

MissionStandInState* MissionStandInGet() {
    return &s_missionStandInState;
}

void MissionStandInReset() {
    s_missionStandInState = MissionStandInState();
    s_sent.clear();
    // Removes the recording hooks even when there is no context yet, so it must come before the
    // early return.
    MissionCliSetTestHooks(nullptr);
    // Before a test's property context exists there is no state to reset.
    if (!PropGet(PROP_SLOT_MISSION))
        return;
    MissionCliResetInstance();
    MissionCliContext* ctx = IMissionCliGetContext();
    // Set after the instance reset, so these fields hold none whatever that reset leaves in them.
    ctx->playedMapId = MISSION_CLI_NO_MAP;
    ctx->playedMap = MISSION_CLI_MAP_NONE;
    memset(ctx->guid, 0, sizeof(ctx->guid));
    ctx->transferText[0] = 0;
    MissionCliResetChapterMasks();
}

void MissionStandInApply() {
    MissionCliContext* ctx = IMissionCliGetContext();
    // Each group of flags is cleared first and then set from the state, so a false value really
    // switches a flag off and the other bits of the word are kept.
    ctx->playerFlags = (ctx->playerFlags & ~(PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER)) |
                       (s_missionStandInState.connected ? PLAYER_FLAG_CONNECTED : 0) |
                       (s_missionStandInState.observer ? PLAYER_FLAG_OBSERVER : 0);
    ctx->connFlags = (ctx->connFlags & ~(MISSION_CONN_PVP | MISSION_CONN_TRANSFER)) |
                     (s_missionStandInState.pvpMap ? MISSION_CONN_PVP : 0) |
                     (s_missionStandInState.busy ? MISSION_CONN_TRANSFER : 0);
    ctx->map = s_missionStandInState.map;
    ctx->mapId = s_missionStandInState.mapId;
    ctx->playedMapId = s_missionStandInState.playedMapId;
    ctx->districtRegion = s_missionStandInState.districtRegion;
    ctx->districtNumber = s_missionStandInState.districtNumber;
}

void MissionStandInSetChapterMasks(uint32_t pvm, uint32_t pvp) {
    MissionCliContext* ctx = IMissionCliGetContext();
    ctx->chapterOwned = pvm;
    ctx->chapterPvp = pvp;
    ctx->chapterExtra = 0;
    ctx->chapterExtra2 = 0;
}

bool MissionStandInChapterMasksStale() {
    // All bits set marks masks that have not been set since the reset. Setting an owned mask of
    // 0xFFFFFFFF would therefore also read as stale.
    return IMissionCliGetContext()->chapterOwned == 0xFFFFFFFF;
}

void MissionStandInRecordSends() {
    // Only the connection and the two send slots are filled. Lines recorded earlier stay in the
    // list, so indexes go on from there unless a reset came first.
    MissionCliServices hooks = {};
    hooks.getConnection = RecordingConnection;
    hooks.sendData = RecordData;
    hooks.sendWords = RecordWords;
    MissionCliSetTestHooks(&hooks);
}

const char* MissionStandInSent(uint32_t index) {
    // An index past the end gives an empty string, not null. The pointer is good only until the
    // next recorded message or reset, as both can move or free the text.
    return index < s_sent.size() ? s_sent[index].c_str() : "";
}

uint32_t MissionStandInSentCount() {
    return static_cast<uint32_t>(s_sent.size());
}

void ItemCliSetInstanceFlag(uint32_t value) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ItemCliSetInstanceFlag(%u)", value);
}

void MissionCliReleaseEnterGame() {
    LogMsgA(LOG_VERBOSE, "Stand-in: MissionCliReleaseEnterGame()");
}

void MissionStandInTransferMessage(uint32_t id, const void*) {
    LogMsgA(LOG_VERBOSE, "Stand-in: MissionCli message %u", id);
}

// ---------------------------------------------------------------------------
// The game server's address for the loading screen: none until a test (or,
// later, the connection code) sets one.

namespace {
bool s_gameServerKnown;
ExeAddress s_gameServer;
}  // namespace

bool MissionCliGetGameServerAddress(ExeAddress* out) {
    // The output is left untouched when no address is known, so callers must check the result.
    if (!s_gameServerKnown)
        return false;
    *out = s_gameServer;
    return true;
}

void MissionStandInSetGameServerAddress(const ExeAddress* address) {
    // Null only clears the flag. The old address stays in memory but is no longer reported.
    s_gameServerKnown = address != nullptr;
    if (address)
        s_gameServer = *address;
}

// ---------------------------------------------------------------------------
// Team tokens until the mission client's team checks come.

bool MissionCliValidateTeam(uint32_t teamToken) {
    return MissionCliGetMap() == MISSION_CLI_MAP_GAME && MissionCliTeamTokenExists(teamToken);
}
