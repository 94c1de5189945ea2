// The guild client's context: creation and clears, the guild records, the
// alliance, the location list and the guild queries.
#include <algorithm>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/hash.h"
#include "base/rtl/hooktable.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/guild/guildcli_int.h"

namespace {

// Keeps the client's table of guilds, the player's own guild, its alliance and the location list
// in one context object, which the property slot creates and destroys. Guild records are owned by
// a table indexed by guild number, and a second lookup by GUID points into it. The storing
// functions update this state and then broadcast a message, while the queries read it without
// changing it. Index 0 stands for the player's own guild in most queries. A record has to be
// stored before its guild is made the own guild, because that step reads from the record.
const int s_createSlot = PropSetCreateProc(PROP_SLOT_GUILD, GuildCliContextCreate);
const int s_destroySlot = PropSetDestroyProc(PROP_SLOT_GUILD, GuildCliContextDestroy);

GuildCliServices s_services;
bool s_servicesSet = false;

const wchar_t EMPTY[1] = {0};

}  // namespace

// ---------------------------------------------------------------------------
// Services and helpers.

const GuildCliServices& IGuildCliServices() {
    // The defaults are copied on first use, unless GuildCliSetTestHooks has already filled the
    // table.
    if (!s_servicesSet) {
        s_services = *IGuildCliDefaultServices();
        s_servicesSet = true;
    }
    return s_services;
}

// Starts again from the defaults on each call, so hooks from an earlier call don't linger. Passing
// null just restores the defaults.
void GuildCliSetTestHooks(const GuildCliServices* hooks) {
    s_services = *IGuildCliDefaultServices();
    s_servicesSet = true;
    if (!hooks)
        return;
    HookTableOverlay(&s_services, *hooks);
}

size_t GuildGuidHash::operator()(const GuildGuidKey& guid) const {
    return HashBytes(HASH_BYTES_START, guid.bytes, GUILD_GUID_BYTES);
}

GuildGuidKey IGuildGuidKey(const uint8_t guid[GUILD_GUID_BYTES]) {
    GuildGuidKey key;
    memcpy(key.bytes, guid, GUILD_GUID_BYTES);
    return key;
}

size_t GuildNameHash::operator()(std::wstring_view name) const {
    return HashBytes(HASH_BYTES_START, name.data(), (uint32_t)(name.size() * sizeof(wchar_t)));
}

// Logs the broken rule and returns 1, the same value the storing functions return on success, so a
// dropped message and a stored one look alike to the caller.
int IGuildDrop(uint32_t id, const char* rule) {
    LogMsgA(LOG_WARNING, "Guild protocol: message %u dropped: %s", id, rule);
    return 1;
}

void IGuildPost(uint32_t msgId, void* param) {
    IGuildCliServices().broadcast(msgId, param);
}

// Copies up to a terminator, fromChars characters or toChars - 1 characters, whichever comes
// first, then zeroes the rest. The source needs no terminator within fromChars, and a null source
// gives an empty string. With toChars 6 and "abc", slots 0 to 2 get the text and 3 to 5 become
// zero.
void IGuildCopyText(wchar_t* to, size_t toChars, const wchar_t* from, size_t fromChars) {
    size_t i = 0;
    for (; from && i < fromChars && from[i] && i + 1 < toChars; ++i)
        to[i] = from[i];
    for (; i < toChars; ++i)
        to[i] = 0;
}

// Replaces characters with codes 1 to 9 by U+FFFD after the copy. The loop stops at the terminator
// IGuildCopyText writes, so toChars must be at least 1.
void IGuildCopyName(wchar_t* to, size_t toChars, const wchar_t* from, size_t fromChars) {
    IGuildCopyText(to, toChars, from, fromChars);
    for (; *to; ++to)
        if (*to < 10)
            *to = 0xFFFD;
}

// ---------------------------------------------------------------------------
// The context.

void* GuildCliContextCreate() {
    return new GuildCliContext;
}

void GuildCliContextDestroy(void* context) {
    // The cast back to the real type is needed for the destructor to run and release the records
    // and alliance entries.
    delete static_cast<GuildCliContext*>(context);
}

GuildCliContext* IGuildCliGetContext() {
    (void)s_createSlot;
    (void)s_destroySlot;
    GuildCliContext* context = static_cast<GuildCliContext*>(PropGet(PROP_SLOT_GUILD));
    ASSERT(context);
    return context;
}

// Resolves 0 to the own guild's index. An index past the table or an empty slot gives null, which
// the queries turn into their own default values.
GuildClient::Guild* IGuildFind(uint32_t guild) {
    GuildCliContext* ctx = IGuildCliGetContext();
    if (!guild)
        guild = ctx->ownGuildIndex;
    return guild < ctx->guilds.size() ? ctx->guilds[guild].get() : nullptr;
}

namespace {

GuildCliContext* Ctx() {
    return IGuildCliGetContext();
}

// The two containers have to be emptied together, since the GUID lookup holds bare pointers to
// records that the table owns.
void EmptyGuilds(GuildCliContext* ctx) {
    ctx->guildByGuid.clear();
    ctx->guilds.clear();
}

void RemoveAllListed(GuildCliContext* ctx) {
    ctx->alliances.clear();
    IGuildPost(GUILD_MSG_ALLIANCE_CLEARED, nullptr);
}

// Drops everything tied to membership but leaves the guild records in place. The own entry is
// released before the cleared message goes out, so it is already gone when listeners are told.
void ClearOwn(GuildCliContext* ctx) {
    memset(ctx->ownGuildGuid, 0, sizeof(ctx->ownGuildGuid));
    ctx->ownGuildIndex = 0;
    ctx->guildHallMap = GUILD_NO_HALL;
    ctx->motd[0] = 0;
    ctx->motdAuthor[0] = 0;
    ctx->playerRank = 0;
    ctx->ownAlliance.reset();
    RemoveAllListed(ctx);
    IGuildClearHistory(ctx);
    IGuildClearMembers(ctx);
}

// Searches the alliance list first and the own entry second. *listed receives the list position,
// or SIZE_MAX when the match is the own entry or there is none, so callers can tell which kind
// they got.
GuildAllianceEntry* FindEntryByGuid(GuildCliContext* ctx, const uint8_t guid[GUILD_GUID_BYTES],
                                    size_t* listed) {
    for (size_t i = 0; i < ctx->alliances.size(); ++i) {
        if (!memcmp(ctx->alliances[i]->guid, guid, GUILD_GUID_BYTES)) {
            *listed = i;
            return ctx->alliances[i].get();
        }
    }
    *listed = SIZE_MAX;
    if (ctx->ownAlliance && !memcmp(ctx->ownAlliance->guid, guid, GUILD_GUID_BYTES))
        return ctx->ownAlliance.get();
    return nullptr;
}

const GuildAllianceEntry* FindEntryByGuild(GuildCliContext* ctx, uint32_t guild) {
    if (!guild)
        guild = ctx->ownGuildIndex;
    // With no own guild, 0 stays 0 and must not be searched for: GuildCliReset sets the index of
    // kept entries to 0, and they would match.
    if (!guild)
        return nullptr;
    for (const auto& entry : ctx->alliances)
        if (entry->guild == guild)
            return entry.get();
    if (ctx->ownAlliance && ctx->ownAlliance->guild == guild)
        return ctx->ownAlliance.get();
    return nullptr;
}

void RemoveListed(GuildCliContext* ctx, size_t at) {
    // Rank and index are copied out first because the erase destroys the entry.
    const uint32_t rank = ctx->alliances[at]->rank;
    uint32_t index = ctx->alliances[at]->guild;
    ctx->alliances.erase(ctx->alliances.begin() + (ptrdiff_t)at);
    IGuildPost(GUILD_MSG_ALLIANCE_REMOVED, &index);
    // IGuildAddAlliance announces the own entry as removed when a leader joins the list, so losing
    // that leader announces it as added again.
    if (rank == GUILD_RANK_ALLIANCE_LEADER && ctx->ownAlliance)
        IGuildPost(GUILD_MSG_ALLIANCE_ADDED, ctx->ownAlliance.get());
}

}  // namespace

void IGuildAddAlliance(uint32_t guild, const uint8_t guid[GUILD_GUID_BYTES], uint32_t rank,
                       uint32_t value) {
    GuildCliContext* ctx = Ctx();
    size_t listed;
    // Adding a listed guild again replaces its entry. Removing the old one before the size check
    // lets an update succeed even when the list is full. A match on the own entry alone has
    // SIZE_MAX and removes nothing.
    if (FindEntryByGuid(ctx, guid, &listed) && listed != SIZE_MAX)
        RemoveListed(ctx, listed);
    if (ctx->alliances.size() >= GUILD_ALLIANCE_MAX) {
        IGuildDrop(277, "alliance list full");
        return;
    }
    auto entry = std::make_unique<GuildAllianceEntry>();
    entry->guild = guild;
    entry->value = value;
    entry->rank = rank;
    memcpy(entry->guid, guid, GUILD_GUID_BYTES);
    GuildAllianceEntry* e = entry.get();
    // The leader goes to the front and others to the back, so a list A, B becomes C, A, B when
    // leader C arrives. GuildCliGetAllianceLeader and GuildCliGetFaction look only at position 0
    // for the leading guild.
    if (rank == GUILD_RANK_ALLIANCE_LEADER) {
        if (ctx->ownAlliance) {
            uint32_t own = ctx->ownAlliance->guild;
            IGuildPost(GUILD_MSG_ALLIANCE_REMOVED, &own);
        }
        ctx->alliances.insert(ctx->alliances.begin(), std::move(entry));
    } else {
        ctx->alliances.push_back(std::move(entry));
    }
    IGuildPost(GUILD_MSG_ALLIANCE_ADDED, e);
}

void IGuildRemoveAlliance(const uint8_t guid[GUILD_GUID_BYTES]) {
    GuildCliContext* ctx = Ctx();
    // Several records can share a GUID, so the flag is cleared on each of them, even when no
    // alliance entry is found below.
    auto range = ctx->guildByGuid.equal_range(IGuildGuidKey(guid));
    for (auto it = range.first; it != range.second; ++it)
        it->second->flags &= ~GUILD_FLAG_ALLIED;
    size_t listed;
    GuildAllianceEntry* entry = FindEntryByGuid(ctx, guid, &listed);
    if (!entry)
        return;
    // Removing the own guild ends the whole alliance: the list is emptied and the own entry is
    // announced as standing alone. The own entry itself is kept.
    if (entry == ctx->ownAlliance.get()) {
        RemoveAllListed(ctx);
        IGuildPost(GUILD_MSG_ALLIANCE_ADDED, entry);
        return;
    }
    RemoveListed(ctx, listed);
}

// Besides the index, GUID and rank, this builds the own alliance entry, which stands in as leader
// while the list holds none. The message points at the name and tag inside the stored record,
// while the cape is copied into it.
void IGuildSetOwn(uint32_t guild, const uint8_t guid[GUILD_GUID_BYTES], uint32_t rank) {
    GuildCliContext* ctx = Ctx();
    GuildClient::Guild* record = guild < ctx->guilds.size() ? ctx->guilds[guild].get() : nullptr;
    ctx->ownGuildIndex = guild;
    memcpy(ctx->ownGuildGuid, guid, GUILD_GUID_BYTES);
    ctx->playerRank = (int32_t)rank;
    IGuildDropInvites(ctx, 2, false);
    IGuildCopyText(ctx->playerName, GUILD_MEMBER_NAME_CHARS, IGuildCliServices().characterName(),
                   GUILD_MEMBER_NAME_CHARS);
    auto own = std::make_unique<GuildAllianceEntry>();
    own->guild = guild;
    own->value = 0;
    own->rank = GUILD_RANK_ALLIANCE_LEADER;
    memcpy(own->guid, record->guid, GUILD_GUID_BYTES);
    ctx->ownAlliance = std::move(own);
    GuildOwnSetMsg msg = {record->name, record->tag, {}};
    memcpy(msg.cape, record->cape, sizeof(msg.cape));
    IGuildPost(GUILD_MSG_OWN_SET, &msg);
}

// A full leave also resets the update mark and the invites. Otherwise those stay and the character
// name is fetched again.
void IGuildLeaveOwn(bool full) {
    GuildCliContext* ctx = Ctx();
    ClearOwn(ctx);
    if (full) {
        ctx->updateMark = 0;
        IGuildClearInvites(ctx);
    } else {
        IGuildCopyText(ctx->playerName, GUILD_MEMBER_NAME_CHARS,
                       IGuildCliServices().characterName(), GUILD_MEMBER_NAME_CHARS);
    }
    IGuildPost(GUILD_MSG_OWN_LEFT, nullptr);
}

// A cape outside the composite's ranges is none (all zero).
void IGuildCheckCape(uint32_t id, uint32_t cape[GUILD_CAPE_WORDS]) {
    const uint32_t pattern = cape[3], emblem = cape[5], style = cape[6];
    // Style counts from 1 up to and including its limit, while pattern and emblem count from 0 and
    // stay below theirs.
    if (style >= 1 && style <= GUILD_CAPE_STYLES && pattern < GUILD_CAPE_PATTERNS &&
        emblem < GUILD_CAPE_EMBLEMS)
        return;
    // Style 0 means no cape, so it is zeroed without a warning.
    if (style)
        LogMsgA(LOG_WARNING, "Guild protocol: message %u: cape out of range (style %u, pattern "
                "%u, emblem %u); none kept", id, style, pattern, emblem);
    memset(cape, 0, GUILD_CAPE_WORDS * sizeof(uint32_t));
}

// Stores a full or short record in its slot and keeps the GUID lookup and the alliance entries in
// step with it. A short record carries no values A, B or D, so those survive from an earlier
// record of the same guild.
int IGuildStoreRecord(uint32_t id, const GuildRecordFields& f, bool full) {
    GuildCliContext* ctx = Ctx();
    if (f.index > GUILD_INDEX_MAX)
        return IGuildDrop(id, "guild index below 65536");
    // Grows in steps of 64 slots: index 70 gives (70 / 64 + 1) * 64 = 128. Records are allocated
    // separately, so pointers to them survive the resize.
    if (ctx->guilds.size() <= f.index)
        ctx->guilds.resize((f.index / 64 + 1) * 64);
    std::unique_ptr<GuildClient::Guild>& slot = ctx->guilds[f.index];
    if (!slot) {
        slot = std::make_unique<GuildClient::Guild>();
        memset(slot.get(), 0, sizeof(GuildClient::Guild));
        slot->index = f.index;
    } else {
        // The old lookup entry must go before the GUID is overwritten, as it is filed under the
        // old one. Comparing pointers picks this record's entry among others with the same GUID.
        auto range = ctx->guildByGuid.equal_range(IGuildGuidKey(slot->guid));
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == slot.get()) {
                ctx->guildByGuid.erase(it);
                break;
            }
        }
        // A different GUID means another guild has taken over the index, so values the short
        // record doesn't carry must not be inherited from the previous one.
        if (!full && memcmp(slot->guid, f.guid, GUILD_GUID_BYTES)) {
            slot->flags = 0;
            slot->valueA = 0;
            slot->valueB = 0;
            slot->valueD = GUILD_VALUE_D_NONE;
        }
    }
    GuildClient::Guild* g = slot.get();
    memcpy(g->guid, f.guid, GUILD_GUID_BYTES);
    g->level = f.level;
    IGuildCopyName(g->name, GUILD_NAME_CHARS, f.name, GUILD_NAME_CHARS);
    IGuildCopyName(g->tag, GUILD_TAG_CHARS, f.tag, 6);
    memcpy(g->cape, f.cape, sizeof(g->cape));
    IGuildCheckCape(id, g->cape);
    g->faction = f.faction;
    g->factionPoints = f.points;
    if (full) {
        g->valueD = f.valueD;
        g->valueC = f.valueC;
        g->valueB = f.valueB;
        g->valueA = f.valueA;
        // This assignment drops the earlier flags; the flag byte and the alliance check below add
        // back those that still apply.
        g->flags = GUILD_FLAG_FULL;
    } else {
        g->valueC = 0;
    }
    if (f.flagByte & 1)
        g->flags |= GUILD_FLAG_4;
    if (f.flagByte & 2)
        g->flags |= GUILD_FLAG_8;
    ctx->guildByGuid.emplace(IGuildGuidKey(g->guid), g);
    if (g->flags & GUILD_FLAG_8)
        ctx->flaggedGuild = f.index;
    size_t listed;
    // Alliance entries are tied to records by GUID. This gives an entry its current index,
    // including one that GuildCliReset had set to 0.
    if (GuildAllianceEntry* entry = FindEntryByGuid(ctx, g->guid, &listed)) {
        entry->guild = f.index;
        g->flags |= GUILD_FLAG_ALLIED;
    }
    uint32_t index = f.index;
    IGuildPost(full ? GUILD_MSG_FULL_RECORD : GUILD_MSG_SHORT_RECORD, &index);
    return 1;
}

// Location list (281, 282).
int IGuildAddLocation(const GuildLocation& record) {
    GuildLocationList& list = Ctx()->locations;
    // The first record after a completed list starts a new one. This happens before the checks, so
    // even a record that is then dropped discards the old list.
    if (list.complete) {
        list.records.clear();
        list.kindCount[0] = list.kindCount[1] = 0;
        list.complete = false;
    }
    // The kind indexes a two-element count array, so larger values must be refused before the
    // increment.
    if (record.kind > 1)
        return IGuildDrop(281, "kind 0 or 1");
    if (list.records.size() >= GUILD_LOCATIONS_MAX)
        return IGuildDrop(281, "location list full");
    list.records.push_back(record);
    IGuildCheckCape(281, list.records.back().cape);
    ++list.kindCount[record.kind];
    return 1;
}

void IGuildCompleteLocations(uint32_t value32, uint32_t value) {
    GuildLocationList& list = Ctx()->locations;
    list.value32 = value32;
    list.value = value;
    // Sorting by key is what allows the binary search in GuildCliGetLocationOwner. Being stable,
    // it keeps records with equal keys in arrival order.
    std::stable_sort(list.records.begin(), list.records.end(),
                     [](const GuildLocation& a, const GuildLocation& b) { return a.key < b.key; });
    list.complete = true;
    IGuildPost(GUILD_MSG_LOCATIONS, nullptr);
}

// ---------------------------------------------------------------------------
// Queries.

uint32_t GuildCliGetPlayerGuildId() {
    return Ctx()->ownGuildIndex;
}

const uint8_t* GuildCliGetPlayerGuild() {
    return Ctx()->ownGuildGuid;
}

const GuildClient::Guild* GuildCliFindGuildByGuid(const uint8_t guid[GUILD_GUID_BYTES]) {
    GuildCliContext* ctx = Ctx();
    auto it = ctx->guildByGuid.find(IGuildGuidKey(guid));
    return it == ctx->guildByGuid.end() ? nullptr : it->second;
}

// Start with *cursor at 0 and call until the result is 0. Empty slots are skipped, and slot 0 is
// not visited because 0 marks the end. The cursor is then left at the table size, so a further
// call returns 0 again.
uint32_t GuildCliEnum(uint32_t* cursor) {
    GuildCliContext* ctx = IGuildCliGetContext();
    for (uint32_t index = *cursor + 1; index < ctx->guilds.size(); ++index) {
        if (ctx->guilds[index]) {
            *cursor = index;
            return index;
        }
    }
    *cursor = uint32_t(ctx->guilds.size());
    return 0;
}

const wchar_t* GuildCliGetName(uint32_t guild) {
    const GuildClient::Guild* g = IGuildFind(guild);
    return g ? g->name : nullptr;
}

const wchar_t* GuildCliGetTag(uint32_t guild) {
    const GuildClient::Guild* g = IGuildFind(guild);
    return g ? g->tag : nullptr;
}

uint32_t GuildCliGetLevel(uint32_t guild) {
    const GuildClient::Guild* g = IGuildFind(guild);
    return g ? g->level : 0;
}

// Null if the guild is unknown or its level is below GUILD_LEVEL_CAPE, even when its record holds
// a cape.
const uint32_t* GuildCliGetCape(uint32_t guild) {
    const GuildClient::Guild* g = IGuildFind(guild);
    return g && g->level >= GUILD_LEVEL_CAPE ? g->cape : nullptr;
}

void GuildCliGetGuildFaction(uint32_t guild, uint32_t* faction, uint32_t* points) {
    const GuildClient::Guild* g = IGuildFind(guild);
    *faction = g ? g->faction : GUILD_FACTION_NONE;
    *points = g ? g->factionPoints : 0;
}

uint32_t GuildCliGetValueA(uint32_t guild) {
    const GuildClient::Guild* g = IGuildFind(guild);
    return g ? g->valueA : 0;
}

uint32_t GuildCliGetValueB(uint32_t guild) {
    const GuildClient::Guild* g = IGuildFind(guild);
    return g ? g->valueB : 0;
}

uint32_t GuildCliGetValueC(uint32_t guild) {
    const GuildClient::Guild* g = IGuildFind(guild);
    return g ? g->valueC : 0;
}

uint32_t GuildCliGetValueD(uint32_t guild) {
    const GuildClient::Guild* g = IGuildFind(guild);
    return g ? g->valueD : GUILD_VALUE_D_NONE;
}

bool GuildCliIsAllied(uint32_t guild) {
    const GuildClient::Guild* g = IGuildFind(guild);
    return g && (g->flags & GUILD_FLAG_ALLIED);
}

bool GuildCliHasFlag4(uint32_t guild) {
    const GuildClient::Guild* g = IGuildFind(guild);
    return g && (g->flags & GUILD_FLAG_4);
}

uint32_t GuildCliGetFlaggedGuild() {
    return Ctx()->flaggedGuild;
}

uint32_t GuildCliGetGuildHall() {
    return GuildCliGetLevel(0) >= GUILD_LEVEL_HALL ? Ctx()->guildHallMap : GUILD_NO_HALL;
}

bool GuildCliIsConnected() {
    return Ctx()->connected != 0;
}

const wchar_t* GuildCliGetPlayerName() {
    GuildCliContext* ctx = Ctx();
    return ctx->playerName[0] ? ctx->playerName : nullptr;
}

// Reports the faction of the first listed guild and the summed points of listed guilds that share
// it. With no list, the own entry's guild alone is used.
void GuildCliGetFaction(uint32_t* faction, uint32_t* points) {
    GuildCliContext* ctx = Ctx();
    *faction = GUILD_FACTION_NONE;
    *points = 0;
    if (ctx->alliances.empty()) {
        // An entry index of 0 would make the lookup fall back to the own guild. UINT32_MAX lies
        // beyond the table, so the result is no faction and 0 points.
        if (ctx->ownAlliance)
            GuildCliGetGuildFaction(ctx->ownAlliance->guild ? ctx->ownAlliance->guild : UINT32_MAX,
                                    faction, points);
        return;
    }
    const GuildClient::Guild* first =
        ctx->alliances[0]->guild ? IGuildFind(ctx->alliances[0]->guild) : nullptr;
    if (!first)
        return;
    *faction = first->faction;
    for (const auto& entry : ctx->alliances) {
        // Entries of rank 0 or 1 add nothing. With ranks 3, 2 and 1, one shared faction and points
        // 100, 50 and 20, the total is 150.
        if (entry->rank <= 1)
            continue;
        const GuildClient::Guild* g = entry->guild ? IGuildFind(entry->guild) : nullptr;
        if (g && g->faction == first->faction)
            *points += g->factionPoints;
    }
}

uint32_t GuildCliGetAllianceLeader() {
    GuildCliContext* ctx = Ctx();
    if (!ctx->alliances.empty() && ctx->alliances[0]->rank == GUILD_RANK_ALLIANCE_LEADER)
        return ctx->alliances[0]->guild;
    return ctx->ownAlliance ? ctx->ownAlliance->guild : 0;
}

bool GuildCliIsAllianceLeader() {
    GuildCliContext* ctx = Ctx();
    // The index test matters because GuildCliGetAllianceLeader returns 0 when there is no
    // alliance, which would equal an own index of 0.
    return ctx->ownGuildIndex && ctx->playerRank == 5 &&
           GuildCliGetAllianceLeader() == ctx->ownGuildIndex;
}

uint32_t GuildCliGetAllianceRank(uint32_t guild) {
    const GuildAllianceEntry* entry = FindEntryByGuild(Ctx(), guild);
    return entry ? entry->rank : 0;
}

const uint8_t* GuildCliGetAllianceGuid(uint32_t guild) {
    const GuildAllianceEntry* entry = FindEntryByGuild(Ctx(), guild);
    return entry ? entry->guid : nullptr;
}

// Pass null to start, then the previous entry; null marks the end. The own entry is returned only
// when the list is empty. The previous entry is found by address, so changing the list during a
// walk can end it early.
const GuildAllianceEntry* GuildCliNextAllianceEntry(const GuildAllianceEntry* entry) {
    GuildCliContext* ctx = Ctx();
    if (!entry)
        return ctx->alliances.empty() ? ctx->ownAlliance.get() : ctx->alliances[0].get();
    for (size_t i = 0; i + 1 < ctx->alliances.size(); ++i)
        if (ctx->alliances[i].get() == entry)
            return ctx->alliances[i + 1].get();
    return nullptr;
}

const GuildLocation* GuildCliGetLocationOwner(uint32_t mapId) {
    const std::vector<GuildLocation>& records = Ctx()->locations.records;
    // Finds the first record whose key is not below mapId, so the equality test is still needed.
    // With keys 10, 10, 30, asking for 10 gives the one that arrived first, and 20 stops at 30 and
    // gives null.
    auto it = std::lower_bound(records.begin(), records.end(), mapId,
                               [](const GuildLocation& r, uint32_t key) { return r.key < key; });
    return it != records.end() && it->key == mapId ? &*it : nullptr;
}

uint32_t GuildCliGetLocationValue() {
    return Ctx()->locations.value;
}

uint32_t GuildCliGetFactionBalance() {
    return Ctx()->locations.value32;
}

// ---------------------------------------------------------------------------
// Clears.

void GuildCliClearOwnGuild() {
    GuildCliContext* ctx = Ctx();
    ctx->ownGuildIndex = 0;
    ctx->playerRank = 0;
}

void GuildCliReset() {
    GuildCliContext* ctx = Ctx();
    ctx->ownGuildIndex = 0;
    ctx->playerRank = 0;
    // Indexes into the table lose their meaning once it is emptied, but the entries keep their
    // GUIDs, so IGuildStoreRecord can link them again as records arrive.
    if (ctx->ownAlliance)
        ctx->ownAlliance->guild = 0;
    for (auto& entry : ctx->alliances)
        entry->guild = 0;
    EmptyGuilds(ctx);
}

// Clears far more than GuildCliReset: also the name, connection state, alliance, invites and
// pending member update. The location list is not touched here. The final message goes out once
// all of this is done.
void GuildCliClear() {
    GuildCliContext* ctx = Ctx();
    ctx->playerName[0] = 0;
    ctx->connected = 0;
    ctx->updateMark = 0;
    ClearOwn(ctx);
    EmptyGuilds(ctx);
    ctx->flaggedGuild = 0;
    IGuildClearInvites(ctx);
    ctx->memberUpdate.reset();
    IGuildPost(GUILD_MSG_OWN_LEFT, nullptr);
}

const wchar_t* IGuildEmpty() {
    return EMPTY;
}
