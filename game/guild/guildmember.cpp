// The own guild's members with their per-rank counts and piecewise updates,
// the invitations, the history, the message of the day and the guild
// requests.
#include <cstring>

#include "base/rtl/log.h"
#include "game/guild/guildcli_int.h"

namespace {

// Applies the member, invitation, history and message-of-the-day messages that IGuildDispatch
// passes on, answers queries about them and packs the client's guild requests. The state is in the
// one GuildCliContext: members and invitations live in id tables with rankCount, inviteCount and
// memberByName beside them, so a table and its counters must change together. Member updates
// arrive in pieces that wait in memberUpdate until message 297 names the member. Requests that
// need a rank or an invitation check it locally before a Packer builds the message for IGuildSend.
GuildCliContext* GuildMemberCtx() {
    return IGuildCliGetContext();
}

std::wstring_view NameKey(const wchar_t* name, size_t chars) {
    size_t n = 0;
    while (n < chars && name[n])
        ++n;
    return std::wstring_view(name, n);
}

// Tells the UI the outcome of a request, with the cookie first so that it can be matched to the
// request. The payload is on the stack, so a receiver has to copy what it keeps.
void PostResult(uint32_t cookie, uint32_t code) {
    uint32_t payload[2] = {cookie, code};
    IGuildPost(GUILD_MSG_RESULT, payload);
}

// ---------------------------------------------------------------------------
// Members.

void RemoveMember(GuildCliContext* ctx, GuildMember* member) {
    // The id is copied because it is posted after Free has given up the record. Name and rank are
    // read from the record too, so index and counter have to be updated before Free.
    uint32_t id = member->id;
    ctx->memberByName.erase(NameKey(member->name, GUILD_MEMBER_NAME_CHARS));
    --ctx->rankCount[member->rank];
    ctx->members.Free(id);
    IGuildPost(GUILD_MSG_MEMBER_REMOVED, &id);
}

GuildMember* FindMember(GuildCliContext* ctx, const wchar_t* name) {
    auto it = ctx->memberByName.find(NameKey(name, GUILD_MEMBER_NAME_CHARS));
    return it == ctx->memberByName.end() ? nullptr : it->second;
}

// Adds a member or replaces one of the same name, which the UI sees as a removal followed by an
// addition. ctx->members takes ownership of the record; memberByName holds a plain pointer to it.
int OnMemberAdd(GuildCliContext* ctx, CGuildReader& in) {
    const wchar_t* name = in.Text(20);
    const wchar_t* display = in.Text(20);
    const wchar_t* second = in.Text(20);
    const wchar_t* note = in.Text(64);
    in.Word();
    const uint32_t status = in.Word();
    const uint32_t value = in.Word();
    const uint32_t statusValue = in.Word();
    const uint32_t rank = in.Word();
    // rank indexes rankCount below and again in RemoveMember, so a bad one is refused before the
    // roster changes.
    if (rank >= GUILD_RANKS)
        return IGuildDrop(294, "rank < GUILD_RANKS");
    auto member = std::make_unique<GuildMember>();
    IGuildCopyName(member->name, GUILD_MEMBER_NAME_CHARS, name, 20);
    if (!member->name[0])
        return IGuildDrop(294, "empty member name");
    // The old entry goes before the count is checked, so a repeated name still fits into a full
    // roster.
    if (GuildMember* old = FindMember(ctx, member->name))
        RemoveMember(ctx, old);
    if (ctx->members.Count() >= GUILD_MEMBERS_MAX)
        return IGuildDrop(294, "roster full");
    IGuildCopyName(member->displayName, GUILD_MEMBER_NAME_CHARS, display[0] ? display : name, 20);
    IGuildCopyName(member->secondName, GUILD_MEMBER_NAME_CHARS, second, 20);
    IGuildCopyName(member->note, GUILD_NOTE_CHARS, note, 64);
    member->status = status;
    member->memberValue = value;
    member->statusValue = statusValue;
    member->rank = rank;
    member->statusTime = IGuildCliServices().nowMs();
    // Taken before the move, which leaves member empty.
    GuildMember* m = member.get();
    m->id = ctx->members.Take(std::move(member));
    ctx->memberByName.emplace(NameKey(m->name, GUILD_MEMBER_NAME_CHARS), m);
    ++ctx->rankCount[rank];
    IGuildPost(GUILD_MSG_MEMBER_ADDED, m);
    return 1;
}

// Messages 296, 298, 299 and 300 fill this one pending record in any order and mark their part in
// flags with 1, 2, 4 and 8.
GuildMemberUpdate* Update(GuildCliContext* ctx) {
    if (!ctx->memberUpdate)
        ctx->memberUpdate = std::make_unique<GuildMemberUpdate>();
    return ctx->memberUpdate.get();
}

// Applies the collected pieces to the named member and leaves unmarked fields alone. Flags 2 and
// 8, for example, give 10: note and rank change, display name and status stay.
int OnMemberUpdate(GuildCliContext* ctx, CGuildReader& in) {
    GuildMember* member = FindMember(ctx, in.Text(20));
    if (!member)
        return 1;
    if (!ctx->memberUpdate)
        return IGuildDrop(297, "no member update collected");
    const GuildMemberUpdate u = *ctx->memberUpdate;
    ctx->memberUpdate.reset();
    // Keeps the status time and value from before the update, so it has to be filled before the
    // fields change.
    GuildMemberUpdatedMsg msg = {member, member->statusTime, member->statusValue};
    if (u.flags & 1)
        memcpy(member->displayName, u.displayName, sizeof(member->displayName));
    if (u.flags & 2)
        memcpy(member->note, u.note, sizeof(member->note));
    if (u.flags & 4) {
        member->status = u.status;
        member->statusValue = u.statusValue;
        member->statusTime = IGuildCliServices().nowMs();
    }
    // The member moves between counters: from rank 2 to 3, rankCount[2] loses one and rankCount[3]
    // gains one.
    if (u.flags & 8) {
        --ctx->rankCount[member->rank];
        member->rank = u.rank;
        ++ctx->rankCount[member->rank];
    }
    IGuildPost(GUILD_MSG_MEMBER_UPDATED, &msg);
    return 1;
}

// ---------------------------------------------------------------------------
// Invitations.

void RemoveInvite(GuildCliContext* ctx, GuildInvite* invite, bool post) {
    uint32_t id = invite->id;
    --ctx->inviteCount[invite->kind];
    ctx->invites.Free(id);
    if (post)
        IGuildPost(GUILD_MSG_INVITE_REMOVED, &id);
}

// Stores an invitation under a local id. The UI passes that id back for requests 180 and 181,
// while GUID and kind are what goes to the server.
int OnInviteAdd(GuildCliContext* ctx, CGuildReader& in) {
    auto invite = std::make_unique<GuildInvite>();
    memset(invite.get(), 0, sizeof(GuildInvite));
    memcpy(invite->guid, in.Block(GUILD_GUID_BYTES), GUILD_GUID_BYTES);
    IGuildCopyName(invite->guildName, GUILD_NAME_CHARS, in.Text(32), 32);
    IGuildCopyName(invite->tag, GUILD_TAG_CHARS, in.Text(6), 6);
    IGuildCopyName(invite->inviter, GUILD_NAME_CHARS, in.Text(20), 20);
    invite->valueA = in.Word();
    invite->valueB = in.Word();
    invite->kind = in.Word();
    // kind indexes inviteCount, so it is checked before the record enters the table.
    if (invite->kind >= GUILD_INVITE_KINDS)
        return IGuildDrop(290, "invitation kind 0, 1 or 2");
    if (ctx->invites.Count() >= GUILD_INVITES_MAX)
        return IGuildDrop(290, "invitation table full");
    invite->arrivalMs = IGuildCliServices().nowMs();
    GuildInvite* i = invite.get();
    i->id = ctx->invites.Take(std::move(invite));
    ++ctx->inviteCount[i->kind];
    IGuildPost(GUILD_MSG_INVITE_ADDED, i);
    return 1;
}

int OnInviteRemove(GuildCliContext* ctx, CGuildReader& in) {
    const uint8_t* guid = in.Block(GUILD_GUID_BYTES);
    const uint32_t kind = in.Word();
    // GUID and kind together identify an invitation. The loop ends at the first match, and a
    // message without a match changes nothing.
    for (auto& slot : ctx->invites.slots) {
        if (slot && slot->kind == kind && !memcmp(slot->guid, guid, GUILD_GUID_BYTES)) {
            RemoveInvite(ctx, slot.get(), true);
            return 1;
        }
    }
    return 1;
}

// The literal text of the message of the day: text 532 carries author and
// message as literal parameters, which hold no character below the first
// string character.
bool IsLiteral(const wchar_t* text) {
    // An empty text passes. Character 9 is refused, 10 is accepted.
    for (; *text; ++text)
        if (*text < 10)
            return false;
    return true;
}

// Works on local copies, so a refused text leaves the previous message in place. An empty message
// skips the check and clears the stored one.
int OnMotd(GuildCliContext* ctx, CGuildReader& in) {
    wchar_t motd[GUILD_MOTD_CHARS];
    wchar_t author[GUILD_MEMBER_NAME_CHARS];
    IGuildCopyText(motd, GUILD_MOTD_CHARS, in.Text(256), 256);
    IGuildCopyText(author, GUILD_MEMBER_NAME_CHARS, in.Text(20), 20);
    if (motd[0] && (!IsLiteral(motd) || !IsLiteral(author)))
        return IGuildDrop(302, "message of the day not valid as literal text");
    memcpy(ctx->motd, motd, sizeof(motd));
    memcpy(ctx->motdAuthor, author, sizeof(author));
    // GuildCliGetMotdAuthor looks at ctx->motd, so the new text must be stored first; for an empty
    // message it gives IGuildEmpty() instead of the author.
    GuildMotdMsg msg = {ctx->motd, GuildCliGetMotdAuthor()};
    IGuildPost(GUILD_MSG_MOTD, &msg);
    return 1;
}

// ---------------------------------------------------------------------------
// Requests.

class Packer {
public:
    // A message starts with its id. The calls that follow have to match the field order of the
    // message's s_send row.
    explicit Packer(uint32_t id) { Word(id); }
    // A number takes four bytes here, even where the row says U8 or U16, as for the kind of
    // request 179.
    Packer& Word(uint32_t value) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        memcpy(m_bytes.data() + at, &value, 4);
        return *this;
    }
    // Writes a fixed field of 16-bit units, whatever the text's length. resize fills it with zeros
    // and the loop stops one unit early, so a terminator remains: 20 chars give 40 bytes and at
    // most 19 characters. A null text gives an empty field.
    Packer& Text(const wchar_t* text, unsigned chars) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 2 * chars);
        for (unsigned i = 0; text && text[i] && i + 1 < chars; ++i) {
            const uint16_t c = (uint16_t)text[i];
            memcpy(m_bytes.data() + at + 2 * i, &c, 2);
        }
        return *this;
    }
    Packer& Block(const uint8_t* block, unsigned bytes) {
        m_bytes.insert(m_bytes.end(), block, block + bytes);
        return *this;
    }
    void Send() { IGuildSend((unsigned)m_bytes.size(), m_bytes.data()); }

private:
    std::vector<uint8_t> m_bytes;
};

// Posts the refusal itself, so a caller that gets false simply stops.
bool RankAtLeast(uint32_t cookie, int32_t needed) {
    if (GuildMemberCtx()->playerRank >= needed)
        return true;
    PostResult(cookie, GUILD_RESULT_RANK);
    return false;
}

void SendName(uint32_t id, uint32_t cookie, const wchar_t* name, int32_t needed) {
    if (RankAtLeast(cookie, needed))
        Packer(id).Word(cookie).Text(name, 20).Send();
}

// Translates the local id into the GUID and kind for the server. Sending does not take the
// invitation out of the table.
void SendInvite(uint32_t id, uint32_t cookie, uint32_t inviteId) {
    const GuildInvite* invite = GuildMemberCtx()->invites.Get(inviteId);
    if (!invite) {
        PostResult(cookie, GUILD_RESULT_NO_INVITE);
        return;
    }
    Packer(id).Word(cookie).Block(invite->guid, GUILD_GUID_BYTES).Word(invite->kind).Send();
}

}  // namespace

// ---------------------------------------------------------------------------
// Clears.

void IGuildClearMembers(GuildCliContext* ctx) {
    // Table, name index and counters are emptied together, since a name left behind would point to
    // a released member.
    ctx->members.Clear();
    ctx->memberByName.clear();
    memset(ctx->rankCount, 0, sizeof(ctx->rankCount));
}

void IGuildClearInvites(GuildCliContext* ctx) {
    ctx->invites.Clear();
    memset(ctx->inviteCount, 0, sizeof(ctx->inviteCount));
}

void IGuildClearHistory(GuildCliContext* ctx) {
    ctx->history.clear();
}

// Removes the invitations of one kind. The loop runs over slots while RemoveInvite frees entries,
// so it depends on Free leaving the vector's size alone. kind is not checked and has to be below
// GUILD_INVITE_KINDS.
void IGuildDropInvites(GuildCliContext* ctx, uint32_t kind, bool post) {
    for (auto& slot : ctx->invites.slots)
        if (slot && slot->kind == kind)
            RemoveInvite(ctx, slot.get(), post);
    if (!post)
        ctx->inviteCount[kind] = 0;
}

int IGuildOnMember(uint32_t id, const void* message) {
    CGuildReader in(message);
    GuildCliContext* ctx = GuildMemberCtx();
    switch (id) {
    case 286: {
        if (ctx->history.size() >= GUILD_HISTORY_MAX)
            return IGuildDrop(id, "history full");
        auto event = std::make_unique<GuildEvent>();
        memset(event.get(), 0, sizeof(GuildEvent));
        event->value = in.Word();
        IGuildCopyName(event->text, 64, in.Text(64), 64);
        // The position is the index the event is about to get, which GuildCliGetEvent later takes.
        event->position = (uint32_t)ctx->history.size();
        GuildEvent* e = event.get();
        ctx->history.push_back(std::move(event));
        IGuildPost(GUILD_MSG_HISTORY, e);
        return 1;
    }
    case 290:
        return OnInviteAdd(ctx, in);
    case 291:
        return OnInviteRemove(ctx, in);
    case 294:
        return OnMemberAdd(ctx, in);
    case 295: {
        if (GuildMember* member = FindMember(ctx, in.Text(20)))
            RemoveMember(ctx, member);
        return 1;
    }
    case 296: {
        GuildMemberUpdate* u = Update(ctx);
        IGuildCopyName(u->displayName, GUILD_MEMBER_NAME_CHARS, in.Text(20), 20);
        u->flags |= 1;
        return 1;
    }
    case 297:
        return OnMemberUpdate(ctx, in);
    case 298: {
        in.Word();
        GuildMemberUpdate* u = Update(ctx);
        IGuildCopyName(u->note, GUILD_NOTE_CHARS, in.Text(64), 64);
        u->flags |= 2;
        return 1;
    }
    case 299: {
        GuildMemberUpdate* u = Update(ctx);
        u->status = in.Word();
        u->statusValue = in.Word();
        u->flags |= 4;
        return 1;
    }
    case 300: {
        const uint32_t rank = in.Word();
        // Checked here because OnMemberUpdate later uses the rank as an index without a check.
        if (rank >= GUILD_RANKS)
            return IGuildDrop(id, "rank < GUILD_RANKS");
        GuildMemberUpdate* u = Update(ctx);
        u->rank = rank;
        u->flags |= 8;
        return 1;
    }
    case 302:
        return OnMotd(ctx, in);
    case 305: {
        // Read in its own statement, because C++ does not fix the order in which two reads in one
        // argument list would run.
        const uint32_t cookie = in.Word();
        PostResult(cookie, in.Word());
        return 1;
    }
    case 306: {
        const uint32_t value = in.Word();
        // Zero resets the mark, and other values can only raise it: at 50, a 30 leaves 50 and a 70
        // gives 70.
        ctx->updateMark = value == 0 ? 0 : (value > ctx->updateMark ? value : ctx->updateMark);
        return 1;
    }
    default:
        return IGuildDrop(id, "not a guild message");
    }
}

// ---------------------------------------------------------------------------
// Queries.

int32_t GuildCliGetPlayerRank() {
    return GuildMemberCtx()->playerRank;
}

uint32_t GuildCliGetUpperRankCount() {
    const GuildCliContext* ctx = GuildMemberCtx();
    return ctx->rankCount[3] + ctx->rankCount[4] + ctx->rankCount[5];
}

uint32_t GuildCliGetMemberCount() {
    return GuildMemberCtx()->members.Count();
}

uint32_t GuildCliGetRankCount(uint32_t rank) {
    return rank < GUILD_RANKS ? GuildMemberCtx()->rankCount[rank] : 0;
}

const GuildMember* GuildCliGetMember(uint32_t memberId) {
    return GuildMemberCtx()->members.Get(memberId);
}

const GuildMember* GuildCliFindMember(const wchar_t* name) {
    return name ? FindMember(GuildMemberCtx(), name) : nullptr;
}

// Walks the roster by id. A caller starts with 0, so id 1 is looked at first, and empty slots are
// passed over. With ids 1 and 3 in use and four slots, the calls return those two and then null
// with the cursor at 4.
const GuildMember* GuildCliNextMember(uint32_t* cursor) {
    const GuildIdTable<GuildMember>& table = GuildMemberCtx()->members;
    for (uint32_t id = *cursor + 1; id < table.slots.size(); ++id) {
        if (table.slots[id]) {
            *cursor = id;
            return table.slots[id].get();
        }
    }
    *cursor = (uint32_t)table.slots.size();
    return nullptr;
}

const GuildInvite* GuildCliGetInvite(uint32_t inviteId) {
    return GuildMemberCtx()->invites.Get(inviteId);
}

const uint8_t* GuildCliGetInviteGuid(uint32_t inviteId) {
    const GuildInvite* invite = GuildMemberCtx()->invites.Get(inviteId);
    return invite ? invite->guid : nullptr;
}

// Uses the cursor as GuildCliNextMember does: start at 0 and stop at null.
const GuildInvite* GuildCliNextInvite(uint32_t* cursor) {
    const GuildIdTable<GuildInvite>& table = GuildMemberCtx()->invites;
    for (uint32_t id = *cursor + 1; id < table.slots.size(); ++id) {
        if (table.slots[id]) {
            *cursor = id;
            return table.slots[id].get();
        }
    }
    *cursor = (uint32_t)table.slots.size();
    return nullptr;
}

uint32_t GuildCliGetInviteCount(uint32_t kind) {
    return kind < GUILD_INVITE_KINDS ? GuildMemberCtx()->inviteCount[kind] : 0;
}

const GuildEvent* GuildCliGetEvent(uint32_t position) {
    const GuildCliContext* ctx = GuildMemberCtx();
    return position < ctx->history.size() ? ctx->history[position].get() : nullptr;
}

const wchar_t* GuildCliGetMotd() {
    return GuildMemberCtx()->motd;
}

const wchar_t* GuildCliGetMotdAuthor() {
    const GuildCliContext* ctx = GuildMemberCtx();
    return ctx->motd[0] ? ctx->motdAuthor : IGuildEmpty();
}

uint32_t GuildCliGetUpdateMark() {
    return GuildMemberCtx()->updateMark;
}

// ---------------------------------------------------------------------------
// Requests.

void GuildCliRequest177(uint32_t cookie, const wchar_t* name) {
    SendName(177, cookie, name, 5);
}

void GuildCliRequest178(uint32_t cookie, const wchar_t* name) {
    // Exactly 5 is required here, whereas RankAtLeast would also let a higher value pass.
    if (GuildMemberCtx()->playerRank != 5) {
        PostResult(cookie, GUILD_RESULT_RANK);
        return;
    }
    Packer(178).Word(cookie).Text(name, 20).Send();
}

void GuildCliRequest179(uint32_t cookie, const wchar_t* name, uint32_t kind) {
    if (RankAtLeast(cookie, kind == 0 ? 5 : 4))
        Packer(179).Word(cookie).Text(name, 32).Word(kind).Send();
}

void GuildCliRequest180(uint32_t cookie, uint32_t inviteId) {
    SendInvite(180, cookie, inviteId);
}

void GuildCliRequest181(uint32_t cookie, uint32_t inviteId) {
    SendInvite(181, cookie, inviteId);
}

void GuildCliRequest182(uint32_t cookie, const wchar_t* name) {
    SendName(182, cookie, name, 4);
}

void GuildCliRequest183(uint32_t cookie, uint32_t value) {
    // The field is described as U16, so the upper bits are cut: 70000 is sent as 4464.
    if (RankAtLeast(cookie, 5))
        Packer(183).Word(cookie).Word(value & 0xFFFF).Send();
}

void GuildCliRequest184(uint32_t cookie, const wchar_t* name) {
    SendName(184, cookie, name, 4);
}

void GuildCliRequest185(uint32_t value) {
    Packer(185).Word(value).Send();
}

void GuildCliRequest186(uint32_t value) {
    // Sent only while the own guild is not the alliance leader; otherwise the call ends without a
    // result message.
    if (GuildCliGetAllianceLeader() != GuildMemberCtx()->ownGuildIndex)
        Packer(186).Word(value).Send();
}

void GuildCliRequest187(uint32_t cookie, const wchar_t* name) {
    SendName(187, cookie, name, 4);
}

// The stored message does not change here but when the server sends 302. Up to 255 characters of
// the text are sent.
void GuildCliSetMotd(uint32_t cookie, const wchar_t* text) {
    if (RankAtLeast(cookie, 4))
        Packer(188).Word(cookie).Text(text, 256).Send();
}

void GuildCliRequest189(uint32_t cookie, const wchar_t* name, uint32_t kind) {
    if (RankAtLeast(cookie, 4))
        Packer(189).Word(cookie).Text(name, 32).Word(kind).Send();
}
