// The guild protocol: the 13 client and 31 server message descriptions of
// the game protocol, their registration and the handlers of the guild
// messages (members, invitations, history and the message of the day go to
// guildmember.cpp).
#include <cstring>

#include "base/rtl/log.h"
#include "game/guild/guildcli_int.h"

namespace {

// Describes the guild messages to the message channel and applies the server's messages to the
// guild client's state. A static initialiser registers both row tables at program start, with
// IGuildDispatch as the handler of every server row. The dispatcher masks the id, reads the fields
// in the order of the row, changes the shared context and posts a UI message where one is due; ids
// without a case of their own go on to IGuildOnMember. In the other direction, Packer in
// guildmember.cpp hands finished requests to IGuildSend, which passes them to the sendData
// service.
constexpr uint32_t GAME_PROTOCOL = 0;

// Field words of the protocol's notation.
constexpr uint32_t U8 = 0x104;
// The upper part holds the size and the low byte the kind of field, so 0x204 is a number of two
// bytes.
constexpr uint32_t U16 = 0x204;
constexpr uint32_t U32 = 0x404;

constexpr uint32_t Block(uint32_t bytes) {
    return 0x05 + bytes * 256;
}
// The size of a text counts characters: Text(20) is 0x1417, and Packer fills such a field with 40
// bytes.
constexpr uint32_t Text(uint32_t chars) {
    return 0x17 + chars * 256;
}

// Seven fields that ReadCape consumes in one go, so their number has to agree with
// GUILD_CAPE_WORDS.
#define CAPE U8, U8, U8, U8, U8, U16, U8

// Client messages.
constexpr uint32_t s_send177[] = {177, U32, Text(20)};
constexpr uint32_t s_send178[] = {178, U32, Text(20)};
constexpr uint32_t s_send179[] = {179, U32, Text(32), U8};
constexpr uint32_t s_send180[] = {180, U32, Block(16), U8};
constexpr uint32_t s_send181[] = {181, U32, Block(16), U8};
constexpr uint32_t s_send182[] = {182, U32, Text(20)};
constexpr uint32_t s_send183[] = {183, U32, U16};
constexpr uint32_t s_send184[] = {184, U32, Text(20)};
constexpr uint32_t s_send185[] = {185, U32};
constexpr uint32_t s_send186[] = {186, U32};
constexpr uint32_t s_send187[] = {187, U32, Text(20)};
constexpr uint32_t s_send188[] = {188, U32, Text(256)};
constexpr uint32_t s_send189[] = {189, U32, Text(32), U8};

// The length includes the leading id, so s_send177 counts 3 words.
#define ROW(desc) {desc, sizeof(desc) / sizeof(desc[0])}
const MsgSendRow s_sendRows[] = {
    ROW(s_send177), ROW(s_send178), ROW(s_send179), ROW(s_send180), ROW(s_send181),
    ROW(s_send182), ROW(s_send183), ROW(s_send184), ROW(s_send185), ROW(s_send186),
    ROW(s_send187), ROW(s_send188), ROW(s_send189),
};
constexpr unsigned SEND_ROWS = 13;
// The count is written by hand, and a row added to the table without raising it stops the build
// here.
static_assert(sizeof(s_sendRows) / sizeof(s_sendRows[0]) == SEND_ROWS, "13 client messages");

// Server messages.
constexpr uint32_t s_recv277[] = {277, U16, Block(16), U8, U32};
constexpr uint32_t s_recv278[] = {278, Block(16)};
constexpr uint32_t s_recv279[] = {279, U16, Block(16), U8};
constexpr uint32_t s_recv280[] = {280};
constexpr uint32_t s_recv281[] = {281, U16, U8, U8, U32, Text(32), Text(6), CAPE};
constexpr uint32_t s_recv282[] = {282, U32, U8};
constexpr uint32_t s_recv283[] = {283};
constexpr uint32_t s_recv284[] = {284, U8};
constexpr uint32_t s_recv285[] = {285, U16, U32};
constexpr uint32_t s_recv286[] = {286, U32, Text(64)};
constexpr uint32_t s_recv287[] = {287, U16, Block(16), Text(32), Text(6), U8, CAPE, U8, U32, U8};
// Differs from 287 by a U8 behind the level and three U32 behind the points, the parts OnRecord
// reads when full is set.
constexpr uint32_t s_recv288[] = {288, U16, Block(16), Text(32), Text(6), U8, U8, CAPE, U8, U32,
                                  U32, U32, U32, U8};
constexpr uint32_t s_recv289[] = {289, U16, U8, U32};
constexpr uint32_t s_recv290[] = {290, Block(16), Text(32), Text(6), Text(20), U32, U32, U8};
constexpr uint32_t s_recv291[] = {291, Block(16), U8};
constexpr uint32_t s_recv292[] = {292, U16, U32};
constexpr uint32_t s_recv293[] = {293, U16, U8};
constexpr uint32_t s_recv294[] = {294, Text(20), Text(20), Text(20), Text(64), U32, U32, U32, U32,
                                  U8};
constexpr uint32_t s_recv295[] = {295, Text(20)};
constexpr uint32_t s_recv296[] = {296, Text(20)};
constexpr uint32_t s_recv297[] = {297, Text(20)};
constexpr uint32_t s_recv298[] = {298, U32, Text(64)};
constexpr uint32_t s_recv299[] = {299, U32, U32};
constexpr uint32_t s_recv300[] = {300, U8};
constexpr uint32_t s_recv301[] = {301, U16};
constexpr uint32_t s_recv302[] = {302, Text(256), Text(20)};
constexpr uint32_t s_recv303[] = {303, U16, U32};
constexpr uint32_t s_recv304[] = {304};
constexpr uint32_t s_recv305[] = {305, U32, U8};
constexpr uint32_t s_recv306[] = {306, U32};
constexpr uint32_t s_recv307[] = {307};

#define RECV(desc) {desc, sizeof(desc) / sizeof(desc[0]), IGuildDispatch}
const MsgRecvRow s_recvRows[] = {
    RECV(s_recv277), RECV(s_recv278), RECV(s_recv279), RECV(s_recv280), RECV(s_recv281),
    RECV(s_recv282), RECV(s_recv283), RECV(s_recv284), RECV(s_recv285), RECV(s_recv286),
    RECV(s_recv287), RECV(s_recv288), RECV(s_recv289), RECV(s_recv290), RECV(s_recv291),
    RECV(s_recv292), RECV(s_recv293), RECV(s_recv294), RECV(s_recv295), RECV(s_recv296),
    RECV(s_recv297), RECV(s_recv298), RECV(s_recv299), RECV(s_recv300), RECV(s_recv301),
    RECV(s_recv302), RECV(s_recv303), RECV(s_recv304), RECV(s_recv305), RECV(s_recv306),
    RECV(s_recv307),
};
#undef RECV
#undef ROW
constexpr unsigned RECV_ROWS = 31;
static_assert(sizeof(s_recvRows) / sizeof(s_recvRows[0]) == RECV_ROWS, "31 server messages");

// Exists for its initialiser, which registers the tables. They are constant data, so they are
// already filled when it runs.
const int s_registered = (IGuildRegister(), 1);

void ReadCape(CGuildReader& in, uint32_t cape[GUILD_CAPE_WORDS]) {
    for (unsigned i = 0; i < GUILD_CAPE_WORDS; ++i)
        cape[i] = in.Word();
}

// The record of a guild index that the server named, or null after the
// drop's log line.
GuildClient::Guild* Record(uint32_t id, uint32_t index) {
    GuildCliContext* ctx = IGuildCliGetContext();
    // Covers an index beyond the vector as well as an empty slot in it. Callers have to stop on
    // null.
    GuildClient::Guild* g = index < ctx->guilds.size() ? ctx->guilds[index].get() : nullptr;
    if (!g)
        IGuildDrop(id, "guild index without record");
    return g;
}

bool IsOwn(uint32_t index) {
    return index == IGuildCliGetContext()->ownGuildIndex;
}

// Reads 287 and the longer 288 with one sequence, so the order of the reads is bound to both rows.
// Fields that 287 lacks stay zero from the initialiser, and full is passed on so that
// IGuildStoreRecord can tell the two apart.
int OnRecord(uint32_t id, CGuildReader& in) {
    const bool full = id == 288;
    GuildRecordFields f = {};
    f.index = in.Word();
    f.guid = in.Block(GUILD_GUID_BYTES);
    f.name = in.Text(32);
    f.tag = in.Text(6);
    f.level = in.Word();
    if (full)
        f.valueD = in.Word();
    ReadCape(in, f.cape);
    f.faction = in.Word();
    f.points = in.Word();
    if (full) {
        f.valueC = in.Word();
        f.valueB = in.Word();
        f.valueA = in.Word();
    }
    f.flagByte = in.Word();
    return IGuildStoreRecord(id, f, full);
}

}  // namespace

void IGuildRegister() {
    MsgChannelRegister(GAME_PROTOCOL, nullptr, s_sendRows, SEND_ROWS, s_recvRows, RECV_ROWS);
}

const MsgSendRow* IGuildGetSendRows(unsigned* count) {
    (void)s_registered;
    *count = SEND_ROWS;
    return s_sendRows;
}

const MsgRecvRow* IGuildGetRecvRows(unsigned* count) {
    (void)s_registered;
    *count = RECV_ROWS;
    return s_recvRows;
}

void IGuildSend(unsigned bytes, const void* message) {
    IGuildCliServices().sendData(bytes, message);
}

// Returns 1 for a message dealt with here, including one that Record dropped for its guild index.
// The results of the record, location and member functions are passed through.
int IGuildDispatch(const void* message, void*) {
    uint32_t id;
    // memcpy reads the id without assuming that message is aligned.
    memcpy(&id, message, sizeof(id));
    // Keeps the low 15 bits, so 0x8120 and 0x0120 both give 288.
    id &= 0x7FFF;
    CGuildReader in(message);
    GuildCliContext* ctx = IGuildCliGetContext();
    switch (id) {
    case 277: {
        const uint32_t index = in.Word();
        const uint8_t* guid = in.Block(GUILD_GUID_BYTES);
        const uint32_t rank = in.Word();
        const uint32_t value = in.Word();
        // Looked up directly rather than through Record: an unknown guild is logged here with its
        // rank and is not reported as a drop.
        GuildClient::Guild* g = index < ctx->guilds.size() ? ctx->guilds[index].get() : nullptr;
        if (!g) {
            LogMsgA(LOG_DIAGNOSTIC, "Guild: %d Rank: %d", (int)index, (int)rank);
            return 1;
        }
        // Rank 2 clears the pending invitations of kind 0, with a removal message for each.
        if (rank == 2)
            IGuildDropInvites(ctx, 0, true);
        IGuildAddAlliance(index, guid, rank, value);
        g->flags |= GUILD_FLAG_ALLIED;
        return 1;
    }
    case 278:
        IGuildRemoveAlliance(in.Block(GUILD_GUID_BYTES));
        return 1;
    case 279: {
        const uint32_t index = in.Word();
        const uint8_t* guid = in.Block(GUILD_GUID_BYTES);
        const uint32_t rank = in.Word();
        // The own guild may only be set to an index that has a record.
        if (!Record(id, index))
            return 1;
        IGuildSetOwn(index, guid, rank);
        return 1;
    }
    case 280:
        IGuildLeaveOwn(false);
        return 1;
    case 281: {
        GuildLocation r = {};
        r.key = in.Word();
        r.value = in.Word();
        r.kind = in.Word();
        r.value32 = in.Word();
        IGuildCopyName(r.name, GUILD_NAME_CHARS, in.Text(32), 32);
        IGuildCopyName(r.tag, GUILD_TAG_CHARS, in.Text(6), 6);
        ReadCape(in, r.cape);
        return IGuildAddLocation(r);
    }
    case 282: {
        // Read before the call's own in.Word(), which returns the field after it.
        const uint32_t value32 = in.Word();
        IGuildCompleteLocations(value32, in.Word());
        return 1;
    }
    case 283:
        // A repeated 283 posts GUILD_MSG_CONNECTED again but does not call openAuthConnection
        // while connected is set.
        if (!ctx->connected)
            IGuildCliServices().openAuthConnection();
        ctx->connected = 1;
        IGuildPost(GUILD_MSG_CONNECTED, nullptr);
        return 1;
    case 284: {
        const uint32_t rank = in.Word();
        ctx->playerRank = (int32_t)rank;
        uint32_t payload = rank;
        IGuildPost(GUILD_MSG_RANK, &payload);
        return 1;
    }
    // The three messages share a layout and differ in the field they set. The value is stored for
    // whichever guild is named, but the UI hears of it just for the own guild.
    case 285: case 292: case 303: {
        const uint32_t index = in.Word();
        uint32_t value = in.Word();
        GuildClient::Guild* g = Record(id, index);
        if (!g)
            return 1;
        uint32_t msg;
        if (id == 285) {
            g->valueC = value;
            msg = GUILD_MSG_VALUE_C;
        } else if (id == 292) {
            g->valueA = value;
            msg = GUILD_MSG_VALUE_A;
        } else {
            g->valueB = value;
            msg = GUILD_MSG_VALUE_B;
        }
        if (IsOwn(index))
            IGuildPost(msg, &value);
        return 1;
    }
    case 287: case 288:
        return OnRecord(id, in);
    case 289: {
        const uint32_t index = in.Word();
        const uint32_t faction = in.Word();
        const uint32_t points = in.Word();
        GuildClient::Guild* g = Record(id, index);
        if (!g)
            return 1;
        g->faction = faction;
        g->factionPoints = points;
        if (IsOwn(index)) {
            uint32_t payload[2] = {faction, points};
            IGuildPost(GUILD_MSG_FACTION, payload);
        }
        return 1;
    }
    case 293: {
        const uint32_t index = in.Word();
        const uint32_t level = in.Word();
        GuildClient::Guild* g = Record(id, index);
        if (!g)
            return 1;
        g->level = level;
        // Unlike the values above, a level change is posted for whichever guild it names, so the
        // payload carries the index.
        uint32_t payload[2] = {index, level};
        IGuildPost(GUILD_MSG_LEVEL, payload);
        return 1;
    }
    case 301: {
        uint32_t map = in.Word();
        ctx->guildHallMap = map;
        IGuildPost(GUILD_MSG_HALL, &map);
        return 1;
    }
    case 304:
        // Shares IGuildLeaveOwn with 280; the argument is what separates the two.
        IGuildLeaveOwn(true);
        return 1;
    case 307:
        IGuildPost(GUILD_MSG_307, nullptr);
        return 1;
    default:
        // The member code builds its own reader, so it gets the whole message rather than in.
        return IGuildOnMember(id, message);
    }
}
