// The guild client's state (GuildCliContext in property-context slot
// PROP_SLOT_GUILD) and the services it calls outside itself. Only the guild
// client's own files, its tests, fuzz target and benchmark include this
// header.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/guild/guildcli.h"
#include "net/msg/msgchannel.h"

// What the guild client asks of other modules: sending on the game
// connection, the auth connection, the character's name, the clock and the
// UI's broadcast. The product binds the real modules (guildservices.cpp);
// tests replace slots with GuildCliSetTestHooks.
struct GuildCliServices {
    void (*sendData)(unsigned bytes, const void* data);  // MsgConnSendData on the game connection
    void (*openAuthConnection)();
    const wchar_t* (*characterName)();
    uint32_t (*nowMs)();
    void (*broadcast)(uint32_t msgId, void* param);
};
const GuildCliServices* IGuildCliDefaultServices();
// Replaces the non-null slots of hooks; null restores every default.
void GuildCliSetTestHooks(const GuildCliServices* hooks);
const GuildCliServices& IGuildCliServices();

// Limits of what the server can make the client hold.
constexpr uint32_t GUILD_INDEX_MAX = 0xFFFF;      // guild indexes are 16-bit fields
constexpr uint32_t GUILD_LOCATIONS_MAX = 4096;    // records of one location list
constexpr uint32_t GUILD_MEMBERS_MAX = 4096;      // members of the roster
constexpr uint32_t GUILD_INVITES_MAX = 1024;      // invitations
constexpr uint32_t GUILD_HISTORY_MAX = 4096;      // history entries
constexpr uint32_t GUILD_ALLIANCE_MAX = 256;      // listed alliance entries
// Cape ranges of the composite: style 1..13, pattern below 9, emblem below 174.
constexpr uint32_t GUILD_CAPE_STYLES = 13;
constexpr uint32_t GUILD_CAPE_PATTERNS = 9;
constexpr uint32_t GUILD_CAPE_EMBLEMS = 174;

// GUID keys, hashed with the mixing of HashKey32 over their 16 bytes.
struct GuildGuidKey {
    uint8_t bytes[GUILD_GUID_BYTES];
    bool operator==(const GuildGuidKey& other) const {
        return !memcmp(bytes, other.bytes, GUILD_GUID_BYTES);
    }
};
struct GuildGuidHash {
    size_t operator()(const GuildGuidKey& guid) const;
};
GuildGuidKey IGuildGuidKey(const uint8_t guid[GUILD_GUID_BYTES]);
// Member names: views of the member's own name field.
struct GuildNameHash {
    size_t operator()(std::wstring_view name) const;
};

struct GuildLocationList {
    std::vector<GuildLocation> records;
    uint32_t kindCount[2] = {};
    uint32_t value32 = 0;
    uint32_t value = 0;
    bool complete = false;
};

struct GuildMemberUpdate {
    uint32_t flags = 0;
    wchar_t displayName[GUILD_MEMBER_NAME_CHARS] = {};
    wchar_t note[GUILD_NOTE_CHARS] = {};
    uint32_t status = 0;
    uint32_t statusValue = 0;
    uint32_t rank = 0;
};

// Ids from 1 (slot 0 empty), freed ids reused most recent first.
template <class T>
struct GuildIdTable {
    std::vector<std::unique_ptr<T>> slots = std::vector<std::unique_ptr<T>>(1);
    std::vector<uint32_t> freeIds;

    uint32_t Count() const { return (uint32_t)(slots.size() - 1 - freeIds.size()); }
    T* Get(uint32_t id) const { return id < slots.size() ? slots[id].get() : nullptr; }
    uint32_t Take(std::unique_ptr<T> item) {
        uint32_t id;
        if (!freeIds.empty()) {
            id = freeIds.back();
            freeIds.pop_back();
        } else {
            id = (uint32_t)slots.size();
            slots.emplace_back();
        }
        slots[id] = std::move(item);
        return id;
    }
    void Free(uint32_t id) {
        slots[id].reset();
        freeIds.push_back(id);
    }
    void Clear() {
        slots.clear();
        slots.resize(1);
        freeIds.clear();
    }
};

struct GuildCliContext {
    std::unique_ptr<GuildAllianceEntry> ownAlliance;
    std::vector<std::unique_ptr<GuildAllianceEntry>> alliances;  // rank-3 entry first
    wchar_t playerName[GUILD_MEMBER_NAME_CHARS] = {};
    uint32_t connected = 0;
    uint32_t ownGuildIndex = 0;
    uint8_t ownGuildGuid[GUILD_GUID_BYTES] = {};
    uint32_t guildHallMap = 0;
    wchar_t motd[GUILD_MOTD_CHARS] = {};
    wchar_t motdAuthor[GUILD_MEMBER_NAME_CHARS] = {};
    int32_t playerRank = 0;
    uint32_t updateMark = 0;
    GuildLocationList locations;
    std::vector<std::unique_ptr<GuildEvent>> history;
    // The guild set.
    uint32_t flaggedGuild = 0;
    std::vector<std::unique_ptr<GuildClient::Guild>> guilds;  // by guild index
    std::unordered_multimap<GuildGuidKey, GuildClient::Guild*, GuildGuidHash> guildByGuid;
    // Invitations.
    GuildIdTable<GuildInvite> invites;
    uint32_t inviteCount[GUILD_INVITE_KINDS] = {};
    // Members.
    GuildIdTable<GuildMember> members;
    uint32_t rankCount[GUILD_RANKS] = {};
    std::unordered_map<std::wstring_view, GuildMember*, GuildNameHash> memberByName;
    std::unique_ptr<GuildMemberUpdate> memberUpdate;
};

void* GuildCliContextCreate();
void GuildCliContextDestroy(void* context);
GuildCliContext* IGuildCliGetContext();

// Drops a server message that breaks a rule: one log line naming the
// message and the rule; returns 1 (handled).
int IGuildDrop(uint32_t id, const char* rule);
void IGuildPost(uint32_t msgId, void* param);
// Copies a text field of chars characters (terminated within them).
void IGuildCopyText(wchar_t* to, size_t toChars, const wchar_t* from, size_t fromChars);
// The same, with characters below the first string character replaced: a
// name or note from the server shown as a literal.
void IGuildCopyName(wchar_t* to, size_t toChars, const wchar_t* from, size_t fromChars);
GuildClient::Guild* IGuildFind(uint32_t guild);

// The protocol's rows, their registration on the game protocol (done at
// start-up) and their handler.
void IGuildRegister();
const MsgSendRow* IGuildGetSendRows(unsigned* count);
const MsgRecvRow* IGuildGetRecvRows(unsigned* count);
int IGuildDispatch(const void* message, void* param);
// Handlers of the members, invitations, history and message of the day.
int IGuildOnMember(uint32_t id, const void* message);
// Emptying parts (the clears).
void IGuildClearMembers(GuildCliContext* ctx);
void IGuildClearInvites(GuildCliContext* ctx);
void IGuildClearHistory(GuildCliContext* ctx);
// Drops every invitation of kind, with UI messages or without.
void IGuildDropInvites(GuildCliContext* ctx, uint32_t kind, bool post);

// The guild half's operations on the context (guildcontext.cpp).
void IGuildAddAlliance(uint32_t guild, const uint8_t guid[GUILD_GUID_BYTES], uint32_t rank,
                       uint32_t value);
void IGuildRemoveAlliance(const uint8_t guid[GUILD_GUID_BYTES]);
// The own guild set (279): the record must exist.
void IGuildSetOwn(uint32_t guild, const uint8_t guid[GUILD_GUID_BYTES], uint32_t rank);
// The own guild left (280), or everything of the guild emptied (304: full).
void IGuildLeaveOwn(bool full);
void IGuildCheckCape(uint32_t id, uint32_t cape[GUILD_CAPE_WORDS]);
struct GuildRecordFields {
    uint32_t index;
    const uint8_t* guid;
    const wchar_t* name;
    const wchar_t* tag;
    uint32_t level;
    uint32_t valueD;
    uint32_t cape[GUILD_CAPE_WORDS];
    uint32_t faction;
    uint32_t points;
    uint32_t valueC;
    uint32_t valueB;
    uint32_t valueA;
    uint32_t flagByte;
};
int IGuildStoreRecord(uint32_t id, const GuildRecordFields& fields, bool full);
int IGuildAddLocation(const GuildLocation& record);
void IGuildCompleteLocations(uint32_t value32, uint32_t value);
const wchar_t* IGuildEmpty();
// Sends an unpacked client message on the game connection.
void IGuildSend(unsigned bytes, const void* message);

// Reads an unpacked message field by field.
class CGuildReader {
public:
    explicit CGuildReader(const void* message)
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
