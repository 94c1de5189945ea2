// A test seam over the mission client's instance state and what it sends.
#include "testsupport/missionseam.h"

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

// Tests edit this through MissionSeamGet, and MissionSeamApply copies it into the client's
// context; until then the client does not see the change.
MissionSeamState s_missionSeamState;
std::vector<std::string> s_sent;

// The address of s_sent serves as a non-null handle. Both recorders ignore the connection passed
// to them and append to s_sent directly.
MsgConn* RecordingConnection() {
    return reinterpret_cast<MsgConn*>(&s_sent);
}

// The first four bytes are the id, so a block must hold at least four. Eight bytes holding the
// words 146 and 3 give "146 3"; seven bytes with id 146 and then 01 02 ff give "146 0102ff".
void RecordData(MsgConn*, unsigned bytes, const void* data) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t id;
    memcpy(&id, p, sizeof(id));
    std::string line = std::to_string(id);
    char part[16];
    if (bytes % 4 == 0) {
        for (unsigned k = 4; k < bytes; k += 4) {
            uint32_t word;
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

// Here count is in elements and includes the id in msg[0], so {146, 3} with a count of 2 gives
// "146 3", the same text RecordData makes.
void RecordWords(MsgConn*, const uintptr_t* msg, unsigned count) {
    std::string line = std::to_string(msg[0]);
    for (unsigned k = 1; k < count; ++k)
        line += " " + std::to_string(msg[k]);
    s_sent.push_back(line);
}

}  // namespace

MissionSeamState* MissionSeamGet() {
    return &s_missionSeamState;
}

void MissionSeamReset() {
    s_missionSeamState = MissionSeamState();
    s_sent.clear();
    // Taken out ahead of the early return, so a recorder is detached even when there is no
    // property context.
    MissionCliSetTestHooks(nullptr);
    // Before a test's property context exists there is no state to reset.
    if (!PropGet(PROP_SLOT_MISSION))
        return;
    MissionCliResetInstance();
    MissionCliContext* ctx = IMissionCliGetContext();
    ctx->playedMapId = MISSION_CLI_NO_MAP;
    ctx->playedMap = MISSION_CLI_MAP_NONE;
    memset(ctx->guid, 0, sizeof(ctx->guid));
    ctx->transferText[0] = 0;
    MissionCliResetChapterMasks();
}

void MissionSeamApply() {
    MissionCliContext* ctx = IMissionCliGetContext();
    // Both bits are cleared before they are set again, so a false in the state switches a flag off
    // while the other bits keep their values.
    ctx->playerFlags = (ctx->playerFlags & ~(PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER)) |
                       (s_missionSeamState.connected ? PLAYER_FLAG_CONNECTED : 0) |
                       (s_missionSeamState.observer ? PLAYER_FLAG_OBSERVER : 0);
    ctx->connFlags = (ctx->connFlags & ~(MISSION_CONN_PVP | MISSION_CONN_TRANSFER)) |
                     (s_missionSeamState.pvpMap ? MISSION_CONN_PVP : 0) |
                     (s_missionSeamState.busy ? MISSION_CONN_TRANSFER : 0);
    ctx->map = s_missionSeamState.map;
    ctx->mapId = s_missionSeamState.mapId;
    ctx->playedMapId = s_missionSeamState.playedMapId;
    ctx->districtRegion = s_missionSeamState.districtRegion;
    ctx->districtNumber = s_missionSeamState.districtNumber;
}

void MissionSeamSetChapterMasks(uint32_t pvm, uint32_t pvp) {
    MissionCliContext* ctx = IMissionCliGetContext();
    ctx->chapterOwned = pvm;
    ctx->chapterPvp = pvp;
    ctx->chapterExtra = 0;
    ctx->chapterExtra2 = 0;
}

// All ones in the owned mask counts as stale, so a test that sets pvm to 0xFFFFFFFF sees true here
// as well.
bool MissionSeamChapterMasksStale() {
    return IMissionCliGetContext()->chapterOwned == 0xFFFFFFFF;
}

void MissionSeamRecordSends() {
    MissionCliServices hooks = {};
    hooks.getConnection = RecordingConnection;
    hooks.sendData = RecordData;
    hooks.sendWords = RecordWords;
    MissionCliSetTestHooks(&hooks);
}

// The pointer leads into s_sent, so a later recorded send or a reset can invalidate it. An index
// past the end gives an empty string.
const char* MissionSeamSent(uint32_t index) {
    return index < s_sent.size() ? s_sent[index].c_str() : "";
}

uint32_t MissionSeamSentCount() {
    return static_cast<uint32_t>(s_sent.size());
}
