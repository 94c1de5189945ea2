// The guild client: what the game server tells the client about guilds (a
// table of guild records by guild index, findable by GUID), the player's own
// guild and rank, the own guild's alliance, the map locations that carry a
// guild's name, and the guild hall; the own guild's members, invitations,
// history and message of the day, and the guild requests. A guild argument
// is a guild index; 0 means the own guild. Game thread only.
#pragma once

#include <cstdint>

enum : uint32_t {
    GUILD_GUID_BYTES = 16,
    GUILD_NAME_CHARS = 32,
    GUILD_TAG_CHARS = 5,  // terminator included: tags of 4 characters
    GUILD_MEMBER_NAME_CHARS = 20,
    GUILD_NOTE_CHARS = 64,
    GUILD_MOTD_CHARS = 256,
    GUILD_RANKS = 6,
    GUILD_INVITE_KINDS = 3,
    GUILD_LEVEL_CAPE = 20,   // the cape is reported from this level
    GUILD_LEVEL_HALL = 40,   // the guild hall is reported from this level
    GUILD_NO_HALL = 877,     // MISSIONS: no map
    GUILD_FACTION_NONE = 4,
    GUILD_VALUE_D_NONE = 7,
    GUILD_RANK_ALLIANCE_LEADER = 3,
    GUILD_RESULT_RANK = 25,       // a request refused: rank too low
    GUILD_RESULT_NO_INVITE = 17,  // a request refused: no such invitation
    GUILD_CAPE_WORDS = 7,
};

// Flags of a guild record.
enum : uint32_t {
    GUILD_FLAG_ALLIED = 0x1,
    GUILD_FLAG_FULL = 0x2,
    GUILD_FLAG_4 = 0x4,
    GUILD_FLAG_8 = 0x8,
};

// UI messages (payloads in order).
enum : uint32_t {
    GUILD_MSG_ALLIANCE_ADDED = 0x100000C6,    // {const GuildAllianceEntry*}
    GUILD_MSG_ALLIANCE_REMOVED = 0x100000C7,  // {uint32_t guild index}
    GUILD_MSG_ALLIANCE_CLEARED = 0x100000C8,  // none
    GUILD_MSG_OWN_SET = 0x100000C9,           // GuildOwnSetMsg
    GUILD_MSG_OWN_LEFT = 0x100000CA,          // none
    GUILD_MSG_LOCATIONS = 0x100000CB,         // none
    GUILD_MSG_CONNECTED = 0x100000CC,         // none
    GUILD_MSG_RANK = 0x100000CD,              // {uint32_t rank}
    GUILD_MSG_FULL_RECORD = 0x100000CE,       // {uint32_t guild index}
    GUILD_MSG_SHORT_RECORD = 0x100000CF,      // {uint32_t guild index}
    GUILD_MSG_VALUE_C = 0x100000D0,           // {uint32_t value}
    GUILD_MSG_HISTORY = 0x100000D1,           // {const GuildEvent*}
    GUILD_MSG_FACTION = 0x100000D2,           // {uint32_t faction, uint32_t points}
    GUILD_MSG_INVITE_ADDED = 0x100000D3,      // {const GuildInvite*}
    GUILD_MSG_INVITE_REMOVED = 0x100000D4,    // {uint32_t invitation id}
    GUILD_MSG_LEVEL = 0x100000D5,             // {uint32_t guild index, uint32_t level}
    GUILD_MSG_MEMBER_ADDED = 0x100000D6,      // {const GuildMember*}
    GUILD_MSG_MEMBER_REMOVED = 0x100000D7,    // {uint32_t member id}
    GUILD_MSG_MEMBER_UPDATED = 0x100000D8,    // GuildMemberUpdatedMsg
    GUILD_MSG_HALL = 0x100000D9,              // {uint32_t map id}
    GUILD_MSG_MOTD = 0x100000DA,              // GuildMotdMsg
    GUILD_MSG_VALUE_A = 0x100000DB,           // {uint32_t value}
    GUILD_MSG_VALUE_B = 0x100000DC,           // {uint32_t value}
    GUILD_MSG_RESULT = 0x100000DD,            // {uint32_t cookie, uint32_t code}
    GUILD_MSG_307 = 0x100000DE,               // none
};

namespace GuildClient {
struct Guild {
    uint8_t guid[GUILD_GUID_BYTES];
    uint32_t index;
    uint32_t valueA;
    uint32_t level;
    wchar_t name[GUILD_NAME_CHARS];
    uint32_t valueB;
    uint32_t faction;
    uint32_t factionPoints;
    uint32_t valueC;
    wchar_t tag[GUILD_TAG_CHARS];
    uint32_t flags;
    uint32_t cape[GUILD_CAPE_WORDS];
    uint32_t valueD;
};
}  // namespace GuildClient

struct GuildAllianceEntry {
    uint32_t guild;
    uint32_t value;
    uint32_t rank;
    uint8_t guid[GUILD_GUID_BYTES];
};

struct GuildLocation {
    uint32_t value;  // byte b of message 281
    uint32_t kind;   // 0 or 1
    uint32_t value32;
    wchar_t name[GUILD_NAME_CHARS];
    wchar_t tag[6];
    uint32_t cape[GUILD_CAPE_WORDS];
    uint32_t key;  // map id
};

struct GuildEvent {
    uint32_t value;
    wchar_t text[64];
    uint32_t position;
};

struct GuildInvite {
    wchar_t guildName[GUILD_NAME_CHARS];
    wchar_t tag[GUILD_TAG_CHARS];
    wchar_t inviter[GUILD_NAME_CHARS];
    uint32_t valueB;
    uint32_t arrivalMs;
    uint32_t valueA;
    uint32_t id;
    uint32_t kind;
    uint8_t guid[GUILD_GUID_BYTES];
};

class GuildMember {
public:
    virtual ~GuildMember() = default;
    wchar_t name[GUILD_MEMBER_NAME_CHARS] = {};
    wchar_t displayName[GUILD_MEMBER_NAME_CHARS] = {};
    wchar_t secondName[GUILD_MEMBER_NAME_CHARS] = {};
    wchar_t note[GUILD_NOTE_CHARS] = {};
    uint32_t status = 0;
    uint32_t statusTime = 0;
    uint32_t memberValue = 0;
    uint32_t rank = 0;
    uint32_t statusValue = 0;
    uint32_t id = 0;
};

struct GuildOwnSetMsg {
    const wchar_t* name;
    const wchar_t* tag;
    uint32_t cape[GUILD_CAPE_WORDS];
};

struct GuildMemberUpdatedMsg {
    const GuildMember* member;
    uint32_t statusTimeBefore;
    uint32_t statusValueBefore;
};

struct GuildMotdMsg {
    const wchar_t* motd;
    const wchar_t* author;
};

// Guild queries.
uint32_t GuildCliGetPlayerGuildId();
const uint8_t* GuildCliGetPlayerGuild();
const GuildClient::Guild* GuildCliFindGuildByGuid(const uint8_t guid[GUILD_GUID_BYTES]);
const wchar_t* GuildCliGetName(uint32_t guild);
// The guild records the client knows: the next guild index after *cursor
// (start at 0) that has a record; 0 at the end.
uint32_t GuildCliEnum(uint32_t* cursor);
const wchar_t* GuildCliGetTag(uint32_t guild);
uint32_t GuildCliGetLevel(uint32_t guild);
// Null unless the guild's level is GUILD_LEVEL_CAPE or more.
const uint32_t* GuildCliGetCape(uint32_t guild);
void GuildCliGetGuildFaction(uint32_t guild, uint32_t* faction, uint32_t* points);
uint32_t GuildCliGetValueA(uint32_t guild);
uint32_t GuildCliGetValueB(uint32_t guild);
uint32_t GuildCliGetValueC(uint32_t guild);
uint32_t GuildCliGetValueD(uint32_t guild);
bool GuildCliIsAllied(uint32_t guild);
bool GuildCliHasFlag4(uint32_t guild);
uint32_t GuildCliGetFlaggedGuild();
// The guild hall's map id while the own guild's level is 40 or more, else
// GUILD_NO_HALL.
uint32_t GuildCliGetGuildHall();
bool GuildCliIsConnected();
const wchar_t* GuildCliGetPlayerName();
void GuildCliGetFaction(uint32_t* faction, uint32_t* points);
uint32_t GuildCliGetAllianceLeader();
bool GuildCliIsAllianceLeader();
uint32_t GuildCliGetAllianceRank(uint32_t guild);
const uint8_t* GuildCliGetAllianceGuid(uint32_t guild);
const GuildAllianceEntry* GuildCliNextAllianceEntry(const GuildAllianceEntry* entry);
const GuildLocation* GuildCliGetLocationOwner(uint32_t mapId);
uint32_t GuildCliGetLocationValue();
// The faction balance of the last complete location list (message 282's
// word): the world map compares it with a contested location's threshold.
uint32_t GuildCliGetFactionBalance();

// Own guild to none, rank 0 (no UI message).
void GuildCliClearOwnGuild();
// The instance change: own guild and rank 0, alliance entries' guild indexes
// 0, the guild table emptied; no UI message.
void GuildCliReset();
// Everything cleared (a new login); posts GUILD_MSG_OWN_LEFT.
void GuildCliClear();

// Members, invitations, history, message of the day.
int32_t GuildCliGetPlayerRank();
uint32_t GuildCliGetUpperRankCount();
uint32_t GuildCliGetMemberCount();
uint32_t GuildCliGetRankCount(uint32_t rank);
const GuildMember* GuildCliGetMember(uint32_t memberId);
const GuildMember* GuildCliFindMember(const wchar_t* name);
// Next member after *cursor (start with 0) in id order, null at the end.
const GuildMember* GuildCliNextMember(uint32_t* cursor);
const GuildInvite* GuildCliGetInvite(uint32_t inviteId);
const uint8_t* GuildCliGetInviteGuid(uint32_t inviteId);
const GuildInvite* GuildCliNextInvite(uint32_t* cursor);
uint32_t GuildCliGetInviteCount(uint32_t kind);
const GuildEvent* GuildCliGetEvent(uint32_t position);
const wchar_t* GuildCliGetMotd();
const wchar_t* GuildCliGetMotdAuthor();
uint32_t GuildCliGetUpdateMark();

// Requests: each checks the player's rank first; a refusal posts
// GUILD_MSG_RESULT {cookie, GUILD_RESULT_RANK or GUILD_RESULT_NO_INVITE}.
void GuildCliRequest177(uint32_t cookie, const wchar_t* name);
void GuildCliRequest178(uint32_t cookie, const wchar_t* name);
void GuildCliRequest179(uint32_t cookie, const wchar_t* name, uint32_t kind);
void GuildCliRequest180(uint32_t cookie, uint32_t inviteId);
void GuildCliRequest181(uint32_t cookie, uint32_t inviteId);
void GuildCliRequest182(uint32_t cookie, const wchar_t* name);
void GuildCliRequest183(uint32_t cookie, uint32_t value);
void GuildCliRequest184(uint32_t cookie, const wchar_t* name);
void GuildCliRequest185(uint32_t value);
void GuildCliRequest186(uint32_t value);
void GuildCliRequest187(uint32_t cookie, const wchar_t* name);
void GuildCliSetMotd(uint32_t cookie, const wchar_t* text);
void GuildCliRequest189(uint32_t cookie, const wchar_t* name, uint32_t kind);
