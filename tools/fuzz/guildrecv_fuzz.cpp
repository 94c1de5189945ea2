// The guild protocol's server messages and the friend list's auth events
// over hostile bytes: the message layer decodes the guild messages with the
// guild rows' descriptions and the guild client's handlers run with the
// services of the native build; the friend list's event handler takes
// records of any code and length. Nothing may read or write out of bounds or
// assert; what the messages make the client keep stays under its ceilings.
//
// Input: a mode byte. Even: a 16-bit row selector (below 0xFF00: the row at
// selector % 31 of the guild rows, in id order; else its low byte plus 200
// as the id, which may have no row), then the bytes that follow the id on
// the wire; they may run on into further messages. Odd: friend event
// records, each a 16-bit code, a 16-bit length and that many bytes.
#include <cstring>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "game/friend/friendcli_int.h"
#include "game/guild/guildcli_int.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

constexpr uint32_t GAME_PROTOCOL = 0;
constexpr uint16_t RAW_ID = 0xFF00;

int OnCallback(void*, uint32_t) {
    return 1;
}

const uint8_t s_private[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

struct Setup {
    Setup() {
        rows = IGuildGetRecvRows(&count);
        unsigned bytes = 0;
        params = MsgGetKeyParams(&bytes);
        FriendListStart();
    }
    const MsgRecvRow* rows;
    unsigned count = 0;
    const void* params;
};

bool WithinCeilings(const GuildCliContext* ctx) {
    return ctx->guilds.size() <= GUILD_INDEX_MAX + 1 &&
           ctx->locations.records.size() <= GUILD_LOCATIONS_MAX &&
           ctx->members.Count() <= GUILD_MEMBERS_MAX &&
           ctx->invites.Count() <= GUILD_INVITES_MAX &&
           ctx->history.size() <= GUILD_HISTORY_MAX &&
           ctx->alliances.size() <= GUILD_ALLIANCE_MAX;
}

void Guild(CFuzzInput& in, const Setup& setup) {
    const uint16_t selector = in.U16();
    const uint16_t id = selector < RAW_ID ? (uint16_t)setup.rows[selector % setup.count].cmds[0]
                                          : (uint16_t)(200 + (selector & 0xFF));
    const std::vector<uint8_t> fields = in.Rest();
    std::vector<uint8_t> stream = {(uint8_t)id, (uint8_t)(id >> 8)};
    stream.insert(stream.end(), fields.begin(), fields.end());

    GuildCliContextDestroy(PropGet(PROP_SLOT_GUILD));
    PropSet(PROP_SLOT_GUILD, GuildCliContextCreate());

    MsgConn* mc = MsgConnCreate(nullptr, GAME_PROTOCOL, OnCallback, MSG_KEY_PARAMS_BYTES,
                                setup.params, sizeof(s_private), s_private);
    FUZZ_CHECK(mc);
    uint8_t reply[22] = {1, 22};
    FUZZ_CHECK(MsgConnReceive(mc, reply, sizeof(reply), nullptr) == 1);
    MsgCipher server;
    IMsgCipherInit(&server, 20, IMsgConnGetAgreed(mc));
    IMsgCipherProcess(&server, (unsigned)stream.size(), stream.data(), stream.data());
    const int result = MsgConnReceive(mc, stream.data(), (unsigned)stream.size(), nullptr);
    FUZZ_CHECK(result == 0 || result == 1);
    MsgConnDestroy(mc, 0, 0);
    // The queries stay safe after whatever came.
    uint32_t faction, points;
    GuildCliGetFaction(&faction, &points);
    for (const GuildAllianceEntry* e = GuildCliNextAllianceEntry(nullptr); e;
         e = GuildCliNextAllianceEntry(e))
        GuildCliGetAllianceRank(e->guild);
    uint32_t cursor = 0;
    while (GuildCliNextMember(&cursor)) {
    }
    GuildCliGetGuildHall();
    GuildCliGetMotdAuthor();
    FUZZ_CHECK(GuildCliGetUpperRankCount() <= GuildCliGetMemberCount());
    FUZZ_CHECK(WithinCeilings(IGuildCliGetContext()));
}

void Friend(CFuzzInput& in) {
    FriendListClear();
    while (in.Left() >= 4) {
        const uint16_t code = in.U16();
        const uint16_t bytes = in.U16();
        const std::vector<uint8_t> payload = in.Take(bytes);
        std::vector<uint8_t> event(sizeof(EventMessageHead) + payload.size());
        const EventMessageHead head = {code, 0, bytes};  // may claim more than came
        memcpy(event.data(), &head, sizeof(head));
        if (!payload.empty())
            memcpy(event.data() + sizeof(head), payload.data(), payload.size());
        uint32_t consumed = 0;
        EventHdr hdr = {0, EVENT_MESSAGE, (uint32_t)event.size(), &consumed, nullptr};
        IFriendListEventProc(&hdr, event.data());
    }
    uint32_t count = 0, cursor = 0;
    while (const FriendRecord* r = FriendNext(&cursor)) {
        FUZZ_CHECK(FriendFindByName(r->friendName) != nullptr);
        FUZZ_CHECK(r->category < FRIEND_CATEGORIES);
        FUZZ_CHECK(r->status <= FRIEND_STATUS_NONE);
        ++count;
    }
    uint32_t counted = 0;
    for (uint32_t c = 0; c < FRIEND_CATEGORIES; ++c)
        counted += FriendGetCategoryCount(c);
    FUZZ_CHECK(count == counted && count <= FRIEND_LIST_MAX);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    CFuzzInput in(data, size);
    if (in.Byte() & 1)
        Friend(in);
    else
        Guild(in, setup);
    return 0;
}
