// The party windows' helpers: questions about the current map and the party
// client's data, party names and sizes, hero id packing and the order of
// the party-search types.
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/party_int.h"

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictl_int.h"
#include "game/party/partycli.h"

namespace {

// Answers small questions for the party windows from the mission, party and character clients, and
// holds no state of its own. The constant tables tie related functions together: one fixes the
// order of the search types, another the set of party messages that is both registered and
// recognised. The IPt helpers at the end wrap image lists and frame margins, so that placing and
// measuring treat absent or hidden children alike.
constexpr uint32_t PT_MAP_FLAG_NO_FORMATION = 0x80000;
constexpr uint32_t PT_MAP_FLAG_NO_FORMATION_TYPE = 0x1000000;
constexpr uint32_t PT_FORMATION_MAP_TYPES = 0x9BF3;  // 0, 1, 4-9, 11, 12, 15
constexpr uint32_t PT_MAP_TYPE_CHALLENGE = 4;
constexpr uint32_t PT_MAP_TYPE_CHALLENGE_B = 15;
constexpr uint32_t PT_TERRITORY_2 = 2;
constexpr uint32_t PT_TEXT_TEAM_NUMBER = 2655;

// Indexed by position and holding types, whereas s_ptSearchText is indexed by type. Position 2
// gives type 0, whose text is 57782.
constexpr uint32_t s_ptSearchOrder[] = {1, 2, 0, 4, 3};
constexpr uint32_t s_ptSearchText[] = {57782, 57784, 57785, 57786, 57833};
static_assert(sizeof(s_ptSearchOrder) == sizeof(s_ptSearchText));

constexpr uint32_t s_ptPartyMessages[] = {
    PARTY_MSG_HENCHMAN_ADD, PARTY_MSG_HENCHMAN_REMOVE, PARTY_MSG_HENCHMEN_CLEAR, PARTY_MSG_HERO_ADD,
    PARTY_MSG_HERO_REMOVE,  PARTY_MSG_PLAYER_ADD,      PARTY_MSG_PLAYER_REMOVE,  PARTY_MSG_VALUE,
};
static_assert(sizeof(s_ptPartyMessages) / sizeof(s_ptPartyMessages[0]) == 8);

}  // namespace

bool PtIsFormationMap() {
    return !(MissionCliGetMapFlags() & PT_MAP_FLAG_NO_FORMATION);
}

bool PtIsPartyFormationMapType() {
    const uint32_t type = MissionCliGetMapType();
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined. Type
    // 4 gives 0x10, which is in the mask; type 10 gives 0x400, which is not.
    return type < 32 && (PT_FORMATION_MAP_TYPES & (1u << type)) &&
           !(MissionCliGetMapFlags() & PT_MAP_FLAG_NO_FORMATION_TYPE);
}

bool PtIsChallengeOutpost() {
    const uint32_t type = MissionCliGetMapType();
    return (type == PT_MAP_TYPE_CHALLENGE || type == PT_MAP_TYPE_CHALLENGE_B) && MissionCliGetMap() == 0;
}

bool PtIsTerritory2() {
    return GcApiGetTerritory() == PT_TERRITORY_2;
}

// A nonzero link means a player, who must be neither in the own party nor in the request list.
// Other agents must be invitable and not yet henchmen of the party. playerLink, when given, is
// written in both cases and receives 0 for a non-player.
bool PtCanInviteAgent(uint32_t agentId, uint32_t* playerLink) {
    const uint32_t player = AvGetCharLink(agentId);
    if (playerLink)
        *playerLink = player;
    if (player)
        return !PartyCliFindPlayer(PT_OWN_PARTY, player) && !PartyCliIsInRequestList(player);
    return AvIsInvitableNpc(agentId) && !PartyCliFindHenchman(PT_OWN_PARTY, agentId);
}

// Without a team number, or with an empty name, the name comes back as it is, which can be null.
const CodedString* PtGetTeamPartyName(uint32_t partyId) {
    const CodedString* name = MissionCliTeamPartyGetName(partyId);
    const uint32_t number = MissionCliTeamPartyGetTeam(partyId);
    if (!number || !name || !*name)
        return name;
    return TextEncode(PT_TEXT_TEAM_NUMBER, {{TEXT_PARAM_NUM1, number}, {TEXT_PARAM_CODED1, name}});
}

// The player at index 0 counts as the leader. A missing leader or name gives an empty string, so
// callers need no null check.
const wchar_t* PtGetLeaderName(uint32_t partyId) {
    const PartyPlayer* leader = PartyCliGetPlayer(partyId, 0);
    if (!leader)
        return L"";
    const wchar_t* name = CharCliPlayerGetName(leader->playerId);
    return name ? name : L"";
}

uint32_t PtGetPartySizeNoHenchmen(uint32_t partyId) {
    return PartyCliGetPlayerCount(partyId) + PartyCliGetHeroCount(partyId) + PartyCliGetPartyValue(partyId);
}

uint32_t PtGetPartySize(uint32_t partyId) {
    // With 2 players, 3 heroes, a party value of 1 and 2 henchmen, the size is 6 without henchmen
    // and 8 here.
    return PtGetPartySizeNoHenchmen(partyId) + PartyCliGetHenchmanCount(partyId);
}

// Returns 0 when the map id is out of range or has no row, so 0 means that no limit is known.
uint32_t PtGetMaxPartySize() {
    const uint32_t map = MissionCliGetMapId();
    if (map >= MISSIONS)
        return 0;
    const MissionClientData* row = ConstMissionGet(map);
    return row ? row->party[1] : 0;
}

uint32_t PtSearchTypeOrder(uint32_t position) {
    return position < sizeof(s_ptSearchOrder) / sizeof(s_ptSearchOrder[0]) ? s_ptSearchOrder[position]
                                                                          : PT_SEARCH_TYPE_END;
}

// The inverse of PtSearchTypeOrder, whose end value stops the loop: type 0 gives 2, type 4 gives
// 3, and an unknown type gives -1.
int32_t PtSearchTypeIndex(uint32_t type) {
    for (uint32_t k = 0; PtSearchTypeOrder(k) != PT_SEARCH_TYPE_END; ++k)
        if (PtSearchTypeOrder(k) == type)
            return (int32_t)k;
    return -1;
}

uint32_t PtSearchTypeText(uint32_t type) {
    return type < sizeof(s_ptSearchText) / sizeof(s_ptSearchText[0]) ? s_ptSearchText[type] : PT_NO_TEXT;
}

bool PtIsPartyMessage(uint32_t msgId) {
    for (uint32_t code : s_ptPartyMessages)
        if (code == msgId)
            return true;
    return false;
}

// Walks the table that PtIsPartyMessage searches, so a message added there is both received and
// recognised.
void PtRegisterPartyMessages(uint32_t frameId) {
    for (uint32_t code : s_ptPartyMessages)
        FrameRegisterBroadcast(frameId, code);
}

// The player takes the high 16 bits and the hero's agent the low 16: player 3 with agent 50 gives
// 0x00030032. A larger agent id would spill into the player's half, hence the asserts.
uint32_t PtPackHeroId(uint32_t playerId, uint32_t heroAgentId) {
    ASSERT_TEXT(playerId < PT_HERO_HALF_LIMIT, "playerId < 0xFFFF");
    ASSERT_TEXT(heroAgentId < PT_HERO_HALF_LIMIT, "heroAgentId < 0xFFFF");
    return playerId << 16 | heroAgentId;
}

// Checks the limits before packing, so an id that is too large is logged instead of failing the
// asserts. *packed is left untouched when the result is false.
bool PtTryPackHeroId(uint32_t playerId, uint32_t heroAgentId, uint32_t* packed, const char* what) {
    if (playerId >= PT_HERO_HALF_LIMIT || heroAgentId >= PT_HERO_HALF_LIMIT) {
        LogMsgA(LOG_WARNING, "Party: %s: hero %u of player %u cannot be named (a half reaches 0xFFFF); skipped",
                what, heroAgentId, playerId);
        return false;
    }
    *packed = PtPackHeroId(playerId, heroAgentId);
    return true;
}

void PtUnpackHeroId(uint32_t packed, uint32_t* playerId, uint32_t* heroAgentId) {
    if (playerId)
        *playerId = packed >> 16;
    if (heroAgentId)
        *heroAgentId = packed & 0xFFFF;
}

// ---------------------------------------------------------------------------
// What the party windows' files share.

void IPtImageListMake(HFrameImageList* list, const char* what, FrameDims cell, FrameDims sheet, uint32_t art,
                      uint32_t cells) {
    // The handle must be empty, since loading over a live list would lose the only reference held
    // here.
    ASSERT_TEXT(!*list, what);
    *list = IUiCtlImageListLoad(2, UI_CTL_ART_OP, UI_CTL_ART_STAGE, cell, sheet, art, cells);
}

void IPtImageListRelease(HFrameImageList* list, const char* what) {
    ASSERT_TEXT(*list, what);
    IUiCtlImageListRelease(list);
}

void IPtSetBase(void* classInfo, FrameProc base) {
    *static_cast<const FrameMsgClassInfo*>(classInfo)->baseProc = base;
}

namespace {

// Takes the place of an available size of zero or less, which counts as no limit.
constexpr float PT_UNBOUNDED = 100000.0f;
constexpr uint32_t PT_MOUSE_FLAGS = 0x11;

// A width of zero or less leaves the mask at 0 along with the rest of the parameters.
FrameMarginsParams IPtParams(float width) {
    FrameMarginsParams params = {};
    if (width > 0) {
        params.inputMask = 0x1;
        params.width = width;
    }
    return params;
}

}  // namespace

// An absent or hidden child returns before margins is touched, so it takes no room from the
// children placed after it.
void IPtPlace(uint32_t child, uint32_t flags, FrameRect* margins, float width) {
    if (!child || !FrameIsShown(child))
        return;
    FrameMarginsParams params = IPtParams(width);
    FrameMarginsPlace(child, flags, margins, &params);
}

void IPtMeasure(uint32_t child, uint32_t flags, FrameRect* margins, FrameSize* occupied, float width) {
    if (!child || !FrameIsShown(child))
        return;
    FrameMarginsParams params = IPtParams(width);
    FrameMarginsMeasure(child, flags, margins, occupied, &params);
}

// An available size of 200 by 0 gives the margins {0, 0, 200, 100000}.
FrameRect IPtMeasureMargins(const FrameMsgMeasure& measure) {
    return {0, 0, measure.availWidth > 0 ? measure.availWidth : PT_UNBOUNDED,
            measure.availHeight > 0 ? measure.availHeight : PT_UNBOUNDED};
}

// The two calls do not mirror each other: enabling passes PT_MOUSE_FLAGS, while disabling passes a
// full mask that covers more than those bits.
void IPtEnableMouse(uint32_t frameId, bool enabled) {
    if (!frameId)
        return;
    if (enabled)
        FrameSetMouseFlags(frameId, PT_MOUSE_FLAGS, 0);
    else
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
}
