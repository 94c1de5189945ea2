// Guild client tests: the guild records, the alliance, locations and the
// own guild; members, invitations, the message of the day and the requests;
// server values that break a rule, fed through a real connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcli_int.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

#ifdef VH_GUILD_PEER_WORDS
#include "guildproto_words.inc"
#endif

namespace {

// Plays the server for the guild client: packed messages are enciphered and received through a
// real connection, and the results are checked in the UI messages, the sent requests and the
// queries. The service hooks write to file-level vectors, which SetUp empties before it makes a
// new guild context and connection. Feed then pushes one Wire message through the fixture's
// cipher, and tests read the vectors or the context directly. SetUp must finish the key exchange
// before the first Feed, because the cipher is set up from the agreed value. A few tests skip the
// wire, calling a store function or setting the rank in the context.
struct Posted {
    uint32_t code;
    // Payload words copied at the time of the post, so a test can compare them after the record or
    // message struct behind param is gone.
    std::vector<uint32_t> words;
    const void* param;  // only for payloads that outlive the post (records)
    // Name and tag for GUILD_MSG_OWN_SET, text and author for GUILD_MSG_MOTD; empty for the other
    // codes.
    std::wstring text[2];
};

std::vector<Posted> s_posted;
std::vector<std::vector<uint32_t>> s_sent;
std::vector<std::string> s_calls;
uint32_t s_nowMs = 1000;

// Stands in for the UI broadcast. The switch picks how to read param from the message code, since
// a void pointer carries no type. A code that is not listed keeps just its number and the raw
// pointer, so a test that needs its payload must know the record still lives or add a case here.
void Broadcast(uint32_t code, void* param) {
    Posted p{code, {}, param, {}};
    switch (code) {
    case GUILD_MSG_ALLIANCE_REMOVED: case GUILD_MSG_RANK: case GUILD_MSG_FULL_RECORD:
    case GUILD_MSG_SHORT_RECORD: case GUILD_MSG_VALUE_C: case GUILD_MSG_INVITE_REMOVED:
    case GUILD_MSG_MEMBER_REMOVED: case GUILD_MSG_HALL: case GUILD_MSG_VALUE_A:
    case GUILD_MSG_VALUE_B:
        p.words = {*static_cast<const uint32_t*>(param)};
        break;
    case GUILD_MSG_FACTION: case GUILD_MSG_LEVEL: case GUILD_MSG_RESULT: {
        const uint32_t* w = static_cast<const uint32_t*>(param);
        // Two-word payloads arrive as consecutive words, so index 0 is the faction, guild index or
        // cookie and index 1 the points, level or result code.
        p.words = {w[0], w[1]};
        break;
    }
    case GUILD_MSG_ALLIANCE_ADDED:
        // The entry's guild is read now, because a later message can remove the entry and free it.
        p.words = {static_cast<const GuildAllianceEntry*>(param)->guild};
        break;
    case GUILD_MSG_MEMBER_ADDED:
        p.words = {static_cast<const GuildMember*>(param)->id};
        break;
    case GUILD_MSG_MOTD: {
        const GuildMotdMsg* m = static_cast<const GuildMotdMsg*>(param);
        p.text[0] = m->motd;
        p.text[1] = m->author;
        // The strings and the cape were copied out above or below; the message struct need not
        // outlive the post, so its address is dropped.
        p.param = nullptr;
        break;
    }
    case GUILD_MSG_OWN_SET: {
        const GuildOwnSetMsg* m = static_cast<const GuildOwnSetMsg*>(param);
        p.text[0] = m->name;
        p.text[1] = m->tag;
        p.words.assign(m->cape, m->cape + GUILD_CAPE_WORDS);
        p.param = nullptr;
        break;
    }
    default:
        break;
    }
    // Reached for listed and unlisted codes alike, so the vector holds the exact order of posts,
    // which many tests compare as a whole.
    s_posted.push_back(p);
}

// Fills the five slots in the order GuildCliServices declares them. GuildCliSetTestHooks replaces
// just the non-null slots, so a slot left null here would keep reaching the real module.
const GuildCliServices s_hooks = {
    [](unsigned bytes, const void* data) {
        // A sent message is unpacked, so it can be kept as 32-bit words: word 0 is the message id,
        // word 1 the cookie or, for 185 and 186, the value.
        std::vector<uint32_t> words(bytes / 4);
        memcpy(words.data(), data, words.size() * 4);
        s_sent.push_back(words);
    },
    [] { s_calls.push_back("open auth"); },
    [] { return L"Egil"; },
    [] { return s_nowMs; },
    Broadcast,
};

// Builds the packed form of a server message: a 16-bit id, then the fields low byte first in their
// wire widths. Each method returns the object itself so that calls chain; a chain on a temporary
// must be used or copied before the full expression ends.
class Wire {
public:
    explicit Wire(uint16_t id) { U16(id); }
    Wire& U8(uint32_t v) {
        // The cast keeps the low 8 bits, and the wider writers depend on that: U16(0x1234) passes
        // 0x1234 and then 0x12, giving the bytes 34 12.
        m_bytes.push_back((uint8_t)v);
        return *this;
    }
    Wire& U16(uint32_t v) {
        U8(v);
        return U8(v >> 8);
    }
    Wire& U32(uint32_t v) {
        U16(v);
        return U16(v >> 16);
    }
    Wire& Text(const std::wstring& text) {
        // A text is a 16-bit character count and then two bytes for each character, without a
        // terminator. "TAG" becomes 03 00 54 00 41 00 47 00, and an empty text is just 00 00.
        U16((uint32_t)text.size());
        for (wchar_t c : text)
            U16(c);
        return *this;
    }
    // Sixteen consecutive byte values starting at first, so one number names a GUID in a test.
    // GuidOf must build the same bytes, or lookups by GUID would miss the record that was fed.
    Wire& Guid(uint8_t first) {
        for (unsigned k = 0; k < 16; ++k)
            U8(first + k);
        return *this;
    }
    // A cape: five bytes, a 16-bit emblem, a style byte.
    Wire& Cape(uint32_t pattern, uint32_t emblem, uint32_t style) {
        // The fixed bytes 1, 2, 3 and 4 differ so that a field read from the wrong place shows.
        // Cape(2, 50, 3) must come back as the seven words 1, 2, 3, 2, 4, 50, 3: pattern at index
        // 3, emblem at 5, style at 6.
        return U8(1).U8(2).U8(3).U8(pattern).U8(4).U16(emblem).U8(style);
    }
    const std::vector<uint8_t>& Get() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

int OnCallback(void*, uint32_t) {
    return 1;
}

const uint8_t s_private[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

std::vector<uint8_t> GuidOf(uint8_t first) {
    std::vector<uint8_t> guid(16);
    for (unsigned k = 0; k < 16; ++k)
        guid[k] = (uint8_t)(first + k);
    return guid;
}

class GuildCliTest : public testing::Test {
protected:
    void SetUp() override {
        s_posted.clear();
        s_sent.clear();
        s_calls.clear();
        s_nowMs = 1000;
        // The hooks go in before the context is made, so that guild client calls from here on land
        // in the vectors.
        GuildCliSetTestHooks(&s_hooks);
        // The context of the previous test is still in the slot, since TearDown leaves it there.
        // It is replaced so that no guild, member or freed id carries over.
        GuildCliContextDestroy(PropGet(PROP_SLOT_GUILD));
        PropSet(PROP_SLOT_GUILD, GuildCliContextCreate());
        unsigned count;
        IGuildGetRecvRows(&count);  // the rows are registered
        unsigned bytes = 0;
        m_mc = MsgConnCreate(nullptr, 0, OnCallback, MSG_KEY_PARAMS_BYTES, MsgGetKeyParams(&bytes),
                             sizeof(s_private), s_private);
        ASSERT_TRUE(m_mc);
        // The server's side of the key exchange: two leading bytes, the second equal to the
        // array's length of 22, and 20 bytes after them. The connection must accept it before the
        // agreed value is read below.
        uint8_t reply[22] = {1, 22};
        ASSERT_EQ(MsgConnReceive(m_mc, reply, sizeof(reply), nullptr), 1);
        // Gives the test the server's cipher, started from the same agreed value as the
        // connection, so that bytes enciphered in Feed can be read by the client.
        IMsgCipherInit(&m_server, 20, IMsgConnGetAgreed(m_mc));
    }
    void TearDown() override {
        // The pointer can be null here, because GoogleTest runs TearDown even when an ASSERT in
        // SetUp has failed. One test also calls TearDown and SetUp by hand, so the pointer is
        // cleared after the destroy.
        if (m_mc)
            MsgConnDestroy(m_mc, 0, 0);
        m_mc = nullptr;
        GuildCliSetTestHooks(nullptr);
    }
    // Enciphers a copy in place, leaving the Wire as it was, and hands it to the connection. True
    // means the message was received and handled, not that the guild client accepted it: a message
    // dropped for breaking a rule also counts as handled, so tests of drops look at the log and
    // the state.
    bool Feed(const Wire& wire) {
        std::vector<uint8_t> bytes = wire.Get();
        IMsgCipherProcess(&m_server, (unsigned)bytes.size(), bytes.data(), bytes.data());
        return MsgConnReceive(m_mc, bytes.data(), (unsigned)bytes.size(), nullptr) == 1;
    }
    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> codes;
        for (const Posted& p : s_posted)
            codes.push_back(p.code);
        return codes;
    }
    // A short guild record (287).
    bool Short(uint32_t index, uint8_t guid, uint32_t level, const std::wstring& tag = L"TAG",
               uint32_t flags = 0, uint32_t style = 3) {
        // Each record gets the name "Guild N", faction 1 and 100 + index points, so guild 3 has
        // 103. The distinct points let the alliance test tell which guilds were added up.
        return Feed(Wire(287).U16(index).Guid(guid).Text(L"Guild " + std::to_wstring(index))
                        .Text(tag).U8(level).Cape(2, 50, style).U8(1).U32(100 + index).U8(flags));
    }
    // A full guild record (288).
    bool Full(uint32_t index, uint8_t guid, uint32_t level, uint32_t valueD = 2) {
        // After the cape come faction 1, 200 points, then valueC 11, valueB 12 and valueA 13.
        // These three run from C to A on the wire, and their different numbers would expose a
        // swap.
        return Feed(Wire(288).U16(index).Guid(guid).Text(L"Full").Text(L"FU").U8(level)
                        .U8(valueD).Cape(2, 50, 3).U8(1).U32(200).U32(11).U32(12).U32(13).U8(0));
    }
    bool Member(const std::wstring& name, uint32_t rank, const std::wstring& display = L"") {
        // An empty display text is the default, which makes the client show the name instead. A
        // rank of GUILD_RANKS or more gets the whole message dropped, while this function still
        // returns true.
        return Feed(Wire(294).Text(name).Text(display).Text(L"second").Text(L"note").U32(1)
                        .U32(2).U32(3).U32(4).U8(rank));
    }
    GuildCliContext* Ctx() { return IGuildCliGetContext(); }

    MsgConn* m_mc = nullptr;
    MsgCipher m_server;
};

// ---------------------------------------------------------------------------
// Rows.

struct PeerRow {
    uint32_t id;
    unsigned count;
    // Room for the longest row; count tells how many words are used, and the rest are zero. A row
    // with more than 40 words does not compile.
    uint32_t words[40];
};

#ifdef VH_GUILD_PEER_WORDS
const PeerRow s_peerClient[] = {GUILD_PEER_CLIENT_ROWS};
const PeerRow s_peerServer[] = {GUILD_PEER_SERVER_ROWS};
#endif

// Compares the client's row tables with the words made for the test server, row by row in table
// order. Both tables must therefore list the messages in the same sequence; the peer id serves
// just to name a failing row.
TEST(GuildRowsTest, EveryRowsWordsAreTheServersReading) {
#ifndef VH_GUILD_PEER_WORDS
    GTEST_SKIP() << "needs Python for the test server's words";
#else
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendRow* send = IGuildGetSendRows(&sendCount);
    const MsgRecvRow* recv = IGuildGetRecvRows(&recvCount);
    // ASSERT, not EXPECT: the loops below index the peer tables with the client's counts, so
    // unequal sizes must stop the test first.
    ASSERT_EQ(sendCount, sizeof(s_peerClient) / sizeof(s_peerClient[0]));
    ASSERT_EQ(recvCount, sizeof(s_peerServer) / sizeof(s_peerServer[0]));
    for (unsigned k = 0; k < sendCount; ++k) {
        const PeerRow& peer = s_peerClient[k];
        EXPECT_EQ(std::vector<uint32_t>(send[k].cmds, send[k].cmds + send[k].count),
                  std::vector<uint32_t>(peer.words, peer.words + peer.count))
            << peer.id;
    }
    for (unsigned k = 0; k < recvCount; ++k) {
        const PeerRow& peer = s_peerServer[k];
        EXPECT_EQ(std::vector<uint32_t>(recv[k].cmds, recv[k].cmds + recv[k].count),
                  std::vector<uint32_t>(peer.words, peer.words + peer.count))
            << peer.id;
    }
#endif
}

// ---------------------------------------------------------------------------
// Guild records.

TEST_F(GuildCliTest, CapeIsReportedFromLevelTwentyAndHallFromForty) {
    // Level 19 is one below GUILD_LEVEL_CAPE. The cape is stored all the same and withheld when it
    // is queried, so message 293 raising the level to 20 makes it appear without a new record.
    ASSERT_TRUE(Short(5, 0x10, 19));
    EXPECT_EQ(Ctx()->guilds[5]->cape[6], 3u);  // stored
    EXPECT_EQ(GuildCliGetCape(5), nullptr);
    ASSERT_TRUE(Feed(Wire(293).U16(5).U8(20)));
    ASSERT_NE(GuildCliGetCape(5), nullptr);
    EXPECT_EQ(GuildCliGetCape(5)[5], 50u);
    EXPECT_EQ(s_posted.back().code, GUILD_MSG_LEVEL);
    EXPECT_EQ(s_posted.back().words, (std::vector<uint32_t>{5, 20}));

    // The hall query looks at the own guild's level, so guild 5 has to become the own guild before
    // the map id means anything.
    ASSERT_TRUE(Feed(Wire(279).U16(5).Guid(0x10).U8(5)));
    ASSERT_TRUE(Feed(Wire(301).U16(123)));
    // The hall's map id is stored and posted at level 20 already; just the query holds it back,
    // until level 40 makes it answer 123.
    EXPECT_EQ(s_posted.back().code, GUILD_MSG_HALL);
    EXPECT_EQ(GuildCliGetGuildHall(), GUILD_NO_HALL);  // level 20
    ASSERT_TRUE(Feed(Wire(293).U16(5).U8(39)));
    EXPECT_EQ(GuildCliGetGuildHall(), GUILD_NO_HALL);
    ASSERT_TRUE(Feed(Wire(293).U16(5).U8(40)));
    EXPECT_EQ(GuildCliGetGuildHall(), 123u);
    // Index 0 stands for the own guild, so this reads the level of guild 5.
    EXPECT_EQ(GuildCliGetLevel(0), 40u);
}

TEST_F(GuildCliTest, ShortRecordOverAnotherGuidClearsTheFullRecordsValues) {
    struct Case {
        uint8_t guid;
        uint32_t flags, valueA, valueB, valueD;
    };
    const Case cases[] = {
        {0x20, GUILD_FLAG_FULL, 13, 12, 2},  // same GUID: they survive
        {0x30, 0, 0, 0, GUILD_VALUE_D_NONE},  // another: cleared, valueD 7
    };
    for (const Case& c : cases) {
        // A new fixture for each case: the second one must start from the full record alone, not
        // from what the first case left at index 9.
        TearDown();
        SetUp();
        ASSERT_TRUE(Full(9, 0x20, 25));
        EXPECT_EQ(GuildCliGetValueC(9), 11u);
        // Overwrites index 9 with a short record. With GUID 0x20 the values 13, 12 and 2 and the
        // full flag stay; with GUID 0x30 the index now belongs to another guild, so they fall back
        // to 0, 0 and 7 and the flag goes.
        ASSERT_TRUE(Short(9, c.guid, 26));
        const GuildClient::Guild* g = IGuildFind(9);
        EXPECT_EQ(g->flags, c.flags) << (int)c.guid;
        EXPECT_EQ(GuildCliGetValueA(9), c.valueA);
        EXPECT_EQ(GuildCliGetValueB(9), c.valueB);
        EXPECT_EQ(GuildCliGetValueD(9), c.valueD);
        EXPECT_EQ(GuildCliGetValueC(9), 0u);  // 287 sets 0
        EXPECT_EQ(GuildCliGetLevel(9), 26u);
        // The record is found by its new GUID only.
        EXPECT_EQ(GuildCliFindGuildByGuid(GuidOf(c.guid).data()), g);
        // The old GUID must stop finding the record. In the same-GUID case the old and new GUID
        // are equal, so the check would contradict the one above.
        if (c.guid != 0x20) {
            EXPECT_EQ(GuildCliFindGuildByGuid(GuidOf(0x20).data()), nullptr);
        }
        EXPECT_EQ(s_posted.back().code, GUILD_MSG_SHORT_RECORD);
    }
}

TEST_F(GuildCliTest, TagsNamesFlagsAndTheFlaggedGuild) {
    ASSERT_TRUE(Short(3, 0x40, 1, L"ABCDE", 3));
    // Five characters arrive, but the tag field counts its terminator, so four remain.
    EXPECT_STREQ(GuildCliGetTag(3), L"ABCD");
    EXPECT_STREQ(GuildCliGetName(3), L"Guild 3");
    // The wire byte 3 lacks bit 0x4, yet the flag is set: the record's flags are translated from
    // the byte, not copied from it.
    EXPECT_TRUE(GuildCliHasFlag4(3));
    EXPECT_EQ(GuildCliGetFlaggedGuild(), 3u);
    ASSERT_TRUE(Short(4, 0x50, 1, L"AB", 0));
    EXPECT_FALSE(GuildCliHasFlag4(4));
    // A record of another guild with flag byte 0 does not take the flagged guild away from guild
    // 3.
    EXPECT_EQ(GuildCliGetFlaggedGuild(), 3u);
    // A name with a format word is shown as a literal.
    ASSERT_TRUE(Feed(Wire(287).U16(6).Guid(1).Text(std::wstring(L"a\x02" L"b")).Text(L"T").U8(1)
                         .Cape(0, 0, 0).U8(0).U32(0).U8(0)));
    // The control character 0x02 is replaced by U+FFFD, one for one, so the length stays 3. The
    // literals are split because b is a hexadecimal digit and would otherwise be read as part of
    // the escape.
    EXPECT_STREQ(GuildCliGetName(6), L"a\xFFFD" L"b");
    // Queries of an index without record.
    EXPECT_EQ(GuildCliGetName(77), nullptr);
    EXPECT_EQ(GuildCliGetValueD(77), GUILD_VALUE_D_NONE);
    // The start values differ from the expected 4 and 0, so the checks prove that both outputs are
    // written even without a record.
    uint32_t faction = 0, points = 1;
    GuildCliGetGuildFaction(77, &faction, &points);
    EXPECT_EQ(faction, GUILD_FACTION_NONE);
    EXPECT_EQ(points, 0u);
}

TEST_F(GuildCliTest, CapesOutsideTheCompositesRangesAreNone) {
    struct Case {
        uint32_t pattern, emblem, style;
        bool kept;
    };
    const Case cases[] = {
        {8, 173, 1, true}, {0, 0, 13, true}, {9, 0, 1, false}, {0, 174, 1, false},
        {0, 0, 14, false}, {0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Level 30 is above the cape level, so a query always returns a pointer and the ranges
        // alone decide its contents. The cases sit on both sides of each limit: pattern 8 and 9,
        // emblem 173 and 174, style 0, 1, 13 and 14.
        ASSERT_TRUE(Feed(Wire(287).U16(2).Guid(1).Text(L"G").Text(L"T").U8(30)
                             .Cape(c.pattern, c.emblem, c.style).U8(0).U32(0).U8(0)));
        const uint32_t* cape = GuildCliGetCape(2);
        ASSERT_NE(cape, nullptr);
        if (c.kept) {
            EXPECT_EQ((std::vector<uint32_t>(cape, cape + 7)),
                      (std::vector<uint32_t>{1, 2, 3, c.pattern, 4, c.emblem, c.style}));
        } else {
            // One value out of range empties the whole cape, the valid bytes 1, 2 and 3 included.
            EXPECT_EQ((std::vector<uint32_t>(cape, cape + 7)), std::vector<uint32_t>(7, 0))
                << c.pattern << " " << c.emblem << " " << c.style;
        }
    }
}

TEST_F(GuildCliTest, GuildIndexAboveTheCeilingAllocatesNothing) {
    vhtest::LogCapture log;
    // The record is stored by a direct call, since the 16-bit index on the wire cannot carry
    // 0x10000 or more.
    GuildRecordFields f = {};
    const uint8_t guid[16] = {1};
    f.guid = guid;
    f.name = L"x";
    f.tag = L"x";
    for (uint32_t index : {0xFFFFFFFFu, 0x10000u}) {
        f.index = index;
        EXPECT_EQ(IGuildStoreRecord(287, f, false), 1);
        // An empty table shows that the index is checked before the table grows; otherwise
        // 0xFFFFFFFF would ask for a huge allocation.
        EXPECT_TRUE(Ctx()->guilds.empty());
    }
    EXPECT_EQ(log.Count(LOG_WARNING, L"Guild protocol: message 287 dropped"), 2u);
    EXPECT_TRUE(s_posted.empty());
    f.index = 0xFFFF;
    IGuildStoreRecord(287, f, false);
    // Index 0xFFFF needs 0x10000 slots. That is already a multiple of 64, so rounding up adds
    // none.
    EXPECT_EQ(Ctx()->guilds.size(), 0x10000u);  // growth 64
    EXPECT_EQ(GuildCliGetLevel(0xFFFF), 0u);
    // Level 0 would also be the answer for a missing record, so the non-null name is what proves
    // that this one was stored.
    EXPECT_NE(GuildCliGetName(0xFFFF), nullptr);
}

TEST_F(GuildCliTest, MessagesNamingAGuildWithoutRecordAreDropped) {
    const Wire wires[] = {
        Wire(279).U16(8).Guid(1).U8(5), Wire(285).U16(8).U32(1), Wire(289).U16(8).U8(1).U32(2),
        Wire(292).U16(8).U32(1), Wire(293).U16(8).U8(30), Wire(303).U16(8).U32(1),
    };
    // Guild 7 makes the table exist. It grows in steps of 64, so index 8 lies inside it on an
    // empty slot, and the handlers must test the slot as well as the size.
    ASSERT_TRUE(Short(7, 1, 10));
    s_posted.clear();
    for (const Wire& wire : wires) {
        // A capture for each message, so that the count of 1 holds for every one and two lines
        // from one message cannot hide a silent drop.
        vhtest::LogCapture log;
        ASSERT_TRUE(Feed(wire));
        EXPECT_EQ(log.Count(LOG_WARNING, L"Guild protocol: message "), 1u);
    }
    EXPECT_TRUE(s_posted.empty());
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 0u);
    // 277 only logs.
    vhtest::LogCapture log;
    ASSERT_TRUE(Feed(Wire(277).U16(8).Guid(1).U8(2).U32(0)));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Guild: 8 Rank: 2"), 1u);
    EXPECT_EQ(GuildCliNextAllianceEntry(nullptr), nullptr);
}

TEST_F(GuildCliTest, OwnGuildValuesPostOnlyForTheOwnGuild) {
    ASSERT_TRUE(Short(1, 0x10, 30));
    ASSERT_TRUE(Short(2, 0x20, 30));
    ASSERT_TRUE(Feed(Wire(279).U16(1).Guid(0x10).U8(4)));
    EXPECT_EQ(s_posted.back().code, GUILD_MSG_OWN_SET);
    EXPECT_EQ(s_posted.back().text[0], L"Guild 1");
    EXPECT_EQ(s_posted.back().text[1], L"TAG");
    EXPECT_EQ(s_posted.back().words, (std::vector<uint32_t>{1, 2, 3, 2, 4, 50, 3}));
    EXPECT_STREQ(GuildCliGetPlayerName(), L"Egil");
    EXPECT_EQ(GuildCliGetPlayerRank(), 4);
    // With no alliance entry listed, the own guild counts as its own leader.
    EXPECT_EQ(GuildCliGetAllianceLeader(), 1u);
    s_posted.clear();
    // Both guilds get the same four messages. The eight messages give four posts, all for guild 1,
    // while guild 2's values are still stored, as its valueB of 33 shows.
    for (uint32_t guild : {1u, 2u}) {
        ASSERT_TRUE(Feed(Wire(285).U16(guild).U32(31)));
        ASSERT_TRUE(Feed(Wire(292).U16(guild).U32(32)));
        ASSERT_TRUE(Feed(Wire(303).U16(guild).U32(33)));
        ASSERT_TRUE(Feed(Wire(289).U16(guild).U8(2).U32(34)));
    }
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{GUILD_MSG_VALUE_C, GUILD_MSG_VALUE_A,
                                              GUILD_MSG_VALUE_B, GUILD_MSG_FACTION}));
    EXPECT_EQ(GuildCliGetValueB(2), 33u);
    uint32_t faction, points;
    GuildCliGetFaction(&faction, &points);  // no listed entry: the own guild's
    EXPECT_EQ(faction, 2u);
    EXPECT_EQ(points, 34u);
}

// ---------------------------------------------------------------------------
// Alliance.

TEST_F(GuildCliTest, RankThreeAllianceEntryGoesFirstAndLeads) {
    // Guilds 1 to 4 get 101 to 104 points and the GUIDs 0x10 to 0x40.
    for (uint32_t g = 1; g <= 4; ++g)
        ASSERT_TRUE(Short(g, (uint8_t)(g * 0x10), 30));
    ASSERT_TRUE(Feed(Wire(279).U16(1).Guid(0x10).U8(5)));
    EXPECT_TRUE(GuildCliIsAllianceLeader());
    ASSERT_TRUE(Feed(Wire(277).U16(2).Guid(0x20).U8(3).U32(0)));
    EXPECT_EQ(GuildCliGetAllianceLeader(), 2u);
    ASSERT_TRUE(Feed(Wire(277).U16(4).Guid(0x40).U8(2).U32(0)));
    s_posted.clear();
    // A second rank-3 entry goes to the front without replacing the first, so guild 3 now leads
    // and the order is 3, 2, 4.
    ASSERT_TRUE(Feed(Wire(277).U16(3).Guid(0x30).U8(3).U32(0)));
    EXPECT_EQ(GuildCliGetAllianceLeader(), 3u);
    EXPECT_FALSE(GuildCliIsAllianceLeader());
    EXPECT_TRUE(GuildCliIsAllied(3));
    EXPECT_EQ(GuildCliGetAllianceRank(3), 3u);
    const GuildAllianceEntry* e = GuildCliNextAllianceEntry(nullptr);
    std::vector<uint32_t> order;
    for (; e; e = GuildCliNextAllianceEntry(e))
        order.push_back(e->guild);
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 2, 4}));
    ASSERT_EQ(s_posted.size(), 2u);
    EXPECT_EQ(s_posted[0].code, GUILD_MSG_ALLIANCE_REMOVED);
    EXPECT_EQ(s_posted[0].words, std::vector<uint32_t>{1});  // the own entry's guild
    EXPECT_EQ(s_posted[1].code, GUILD_MSG_ALLIANCE_ADDED);
    EXPECT_EQ(s_posted[1].words, std::vector<uint32_t>{3});
    // Faction: the leader's; points of the entries above rank 1 of that faction.
    uint32_t faction, points;
    GuildCliGetFaction(&faction, &points);
    EXPECT_EQ(faction, 1u);
    // The sum is 309. The own guild's 101 points are not in it, since it is not among the listed
    // entries.
    EXPECT_EQ(points, 103u + 102u + 104u);

    // 278 of a rank-3 entry: removed, the own entry announced.
    s_posted.clear();
    ASSERT_TRUE(Feed(Wire(278).Guid(0x30)));
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{GUILD_MSG_ALLIANCE_REMOVED, GUILD_MSG_ALLIANCE_ADDED}));
    EXPECT_FALSE(GuildCliIsAllied(3));
    // 278 of the own guild: every listed entry goes.
    s_posted.clear();
    // Guilds 2 and 4 are still listed here. They go with a single cleared message, not one removal
    // each, and the own entry is then announced again.
    ASSERT_TRUE(Feed(Wire(278).Guid(0x10)));
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{GUILD_MSG_ALLIANCE_CLEARED, GUILD_MSG_ALLIANCE_ADDED}));
    // With the list empty, the walk yields the own guild's entry; with no own guild either, it
    // yields null, as the test of missing records shows.
    EXPECT_EQ(GuildCliNextAllianceEntry(nullptr)->guild, 1u);
}

// ---------------------------------------------------------------------------
// Locations.

TEST_F(GuildCliTest, LocationListSortsOnCompletionAndRestartsAfterIt) {
    // The auto return type drops the reference that the chain yields, so the Wire is returned as a
    // copy. Returning the reference would leave it pointing at a destroyed temporary.
    auto location = [](uint32_t key, uint32_t kind) {
        return Wire(281).U16(key).U8(1).U8(kind).U32(5).Text(L"Owner").Text(L"OWNER").Cape(1, 1, 1);
    };
    for (uint32_t key : {30u, 10u, 20u})
        ASSERT_TRUE(Feed(location(key, key == 10 ? 1 : 0)));
    // The kind indexes kindCount, which has two elements, so a record of kind 2 has to be refused
    // before it is counted.
    ASSERT_TRUE(Feed(location(40, 2)));  // neither kind: dropped
    ASSERT_TRUE(Feed(Wire(282).U32(9).U8(6)));
    EXPECT_EQ(s_posted.back().code, GUILD_MSG_LOCATIONS);
    EXPECT_EQ(GuildCliGetLocationValue(), 6u);
    EXPECT_EQ(GuildCliGetFactionBalance(), 9u);
    ASSERT_NE(GuildCliGetLocationOwner(20), nullptr);
    EXPECT_STREQ(GuildCliGetLocationOwner(20)->tag, L"OWNE");
    EXPECT_EQ(Ctx()->locations.kindCount[0], 2u);
    EXPECT_EQ(Ctx()->locations.kindCount[1], 1u);
    EXPECT_EQ(GuildCliGetLocationOwner(40), nullptr);
    // The list was complete, so this record begins a new one: the three old records are gone and
    // key 50 stands alone.
    ASSERT_TRUE(Feed(location(50, 0)));
    EXPECT_EQ(Ctx()->locations.records.size(), 1u);
    EXPECT_EQ(GuildCliGetLocationOwner(30), nullptr);
    // The query returns a pointer into the vector itself, so callers must not keep it while
    // further location messages arrive.
    EXPECT_EQ(GuildCliGetLocationOwner(50), &Ctx()->locations.records[0]);
}

// ---------------------------------------------------------------------------
// Connection, leaving and the clears.

TEST_F(GuildCliTest, ConnectLeaveAndClear) {
    ASSERT_TRUE(Feed(Wire(283)));
    ASSERT_TRUE(Feed(Wire(283)));
    // Two connect messages open the auth connection once.
    EXPECT_EQ(s_calls, std::vector<std::string>{"open auth"});
    EXPECT_TRUE(GuildCliIsConnected());
    ASSERT_TRUE(Short(1, 0x10, 45));
    ASSERT_TRUE(Feed(Wire(279).U16(1).Guid(0x10).U8(5)));
    ASSERT_TRUE(Feed(Wire(301).U16(100)));
    ASSERT_TRUE(Member(L"Ann", 5));
    ASSERT_TRUE(Feed(Wire(302).Text(L"Hello").Text(L"Ann")));
    ASSERT_TRUE(Feed(Wire(290).Guid(0x70).Text(L"Other").Text(L"OT").Text(L"Bo").U32(1).U32(2).U8(1)));
    ASSERT_TRUE(Feed(Wire(306).U32(9)));
    s_posted.clear();
    ASSERT_TRUE(Feed(Wire(280)));
    // The member that was present leaves without a removal message of its own; the UI has to drop
    // its roster on GUILD_MSG_OWN_LEFT.
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{GUILD_MSG_ALLIANCE_CLEARED, GUILD_MSG_OWN_LEFT}));
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 0u);
    EXPECT_EQ(Ctx()->guildHallMap, GUILD_NO_HALL);
    EXPECT_EQ(GuildCliGetMemberCount(), 0u);
    EXPECT_STREQ(GuildCliGetMotd(), L"");
    EXPECT_EQ(GuildCliGetInviteCount(1), 1u);  // invitations stay
    EXPECT_EQ(GuildCliGetUpdateMark(), 9u);
    EXPECT_NE(IGuildFind(1), nullptr);
    // 304 goes further than 280: it also empties the invitations and sets the update mark back to
    // 0.
    ASSERT_TRUE(Feed(Wire(304)));
    EXPECT_EQ(GuildCliGetInviteCount(1), 0u);
    EXPECT_EQ(GuildCliGetUpdateMark(), 0u);

    // The instance change keeps the connection and posts nothing.
    ASSERT_TRUE(Feed(Wire(279).U16(1).Guid(0x10).U8(5)));
    s_posted.clear();
    GuildCliReset();
    EXPECT_TRUE(s_posted.empty());
    EXPECT_EQ(IGuildFind(1), nullptr);
    EXPECT_EQ(GuildCliGetAllianceLeader(), 0u);
    EXPECT_TRUE(GuildCliIsConnected());
    // The login's clear: everything, one 0x100000CA.
    ASSERT_TRUE(Feed(Wire(296).Text(L"x")));
    GuildCliClear();
    const std::vector<uint32_t> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), GUILD_MSG_OWN_LEFT), 1);
    EXPECT_EQ(s_posted.back().code, GUILD_MSG_OWN_LEFT);
    EXPECT_FALSE(GuildCliIsConnected());
    // After the clear the name query gives null, not an empty string, so callers must test the
    // pointer.
    EXPECT_EQ(GuildCliGetPlayerName(), nullptr);
    EXPECT_EQ(GuildCliGetGuildHall(), GUILD_NO_HALL);
    EXPECT_EQ(Ctx()->memberUpdate, nullptr);
}

// ---------------------------------------------------------------------------
// Members.

TEST_F(GuildCliTest, MemberOfAPresentNameIsReplacedReusingTheFreedId) {
    ASSERT_TRUE(Member(L"Ann", 1, L"Annie"));
    ASSERT_TRUE(Member(L"Bo", 3));
    EXPECT_STREQ(GuildCliGetMember(2)->displayName, L"Bo");  // the name when none is given
    ASSERT_TRUE(Member(L"Cy", 4));
    ASSERT_TRUE(Feed(Wire(295).Text(L"Cy")));  // id 3 freed
    s_posted.clear();
    // Replacing a member frees the old id before taking a new one. The free ids are 3 and then 1,
    // and the last one freed is taken first, so Ann gets 1 again and the next new member gets 3.
    ASSERT_TRUE(Member(L"Ann", 5));
    ASSERT_EQ(s_posted.size(), 2u);
    EXPECT_EQ(s_posted[0].code, GUILD_MSG_MEMBER_REMOVED);
    EXPECT_EQ(s_posted[0].words, std::vector<uint32_t>{1});
    EXPECT_EQ(s_posted[1].code, GUILD_MSG_MEMBER_ADDED);
    EXPECT_EQ(s_posted[1].words, std::vector<uint32_t>{1});  // the most recently freed
    ASSERT_TRUE(Member(L"Dan", 0));
    EXPECT_EQ(GuildCliFindMember(L"Dan")->id, 3u);
    EXPECT_EQ(GuildCliGetMemberCount(), 3u);
    // Counts ranks 3 and above: Ann with 5 and Bo with 3, but not Dan with 0.
    EXPECT_EQ(GuildCliGetUpperRankCount(), 2u);
    EXPECT_EQ(GuildCliGetRankCount(1), 0u);
    uint32_t cursor = 0;
    std::vector<std::wstring> names;
    while (const GuildMember* m = GuildCliNextMember(&cursor))
        names.push_back(m->name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Ann", L"Bo", L"Dan"}));
}

TEST_F(GuildCliTest, PiecewiseUpdateWaitsForAKnownName) {
    ASSERT_TRUE(Member(L"Ann", 1));
    s_nowMs = 5000;
    ASSERT_TRUE(Feed(Wire(296).Text(L"New")));
    // No member has this name, so the update stays pending and the parts that follow are added to
    // the same one.
    ASSERT_TRUE(Feed(Wire(297).Text(L"Nobody")));
    ASSERT_NE(Ctx()->memberUpdate, nullptr);
    ASSERT_TRUE(Feed(Wire(299).U32(7).U32(8)));
    ASSERT_TRUE(Feed(Wire(298).U32(0).Text(L"Note")));
    ASSERT_TRUE(Feed(Wire(300).U8(4)));
    s_posted.clear();
    ASSERT_TRUE(Feed(Wire(297).Text(L"Ann")));
    ASSERT_EQ(Codes(), std::vector<uint32_t>{GUILD_MSG_MEMBER_UPDATED});
    const GuildMember* m = GuildCliFindMember(L"Ann");
    EXPECT_STREQ(m->displayName, L"New");
    EXPECT_STREQ(m->note, L"Note");
    EXPECT_EQ(m->status, 7u);
    EXPECT_EQ(m->statusValue, 8u);
    // The time comes from the client's clock, set to 5000 above, and not from the message.
    EXPECT_EQ(m->statusTime, 5000u);
    EXPECT_EQ(m->rank, 4u);
    // The member moves from the count of rank 1 to that of rank 4; the two must change together or
    // the rank totals drift.
    EXPECT_EQ(GuildCliGetRankCount(1), 0u);
    EXPECT_EQ(GuildCliGetRankCount(4), 1u);
    EXPECT_EQ(Ctx()->memberUpdate, nullptr);
}

TEST_F(GuildCliTest, MemberMessagesBreakingARuleAreDropped) {
    ASSERT_TRUE(Member(L"Ann", 1));
    struct Case {
        Wire wire;
        const wchar_t* line;
    };
    const Case cases[] = {
        {Wire(297).Text(L"Ann"), L"Guild protocol: message 297 dropped: no member update"},
        {Wire(300).U8(6), L"Guild protocol: message 300 dropped: rank < GUILD_RANKS"},
        {Wire(294).Text(L"Bo").Text(L"").Text(L"").Text(L"").U32(0).U32(0).U32(0).U32(0).U8(6),
         L"Guild protocol: message 294 dropped: rank < GUILD_RANKS"},
        {Wire(290).Guid(1).Text(L"G").Text(L"T").Text(L"I").U32(0).U32(0).U8(3),
         L"Guild protocol: message 290 dropped: invitation kind"},
    };
    s_posted.clear();
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        ASSERT_TRUE(Feed(c.wire));
        // Narrows the first 40 characters for the failure text, so a line added to the table must
        // have at least that many.
        EXPECT_EQ(log.Count(LOG_WARNING, c.line), 1u) << std::string(c.line, c.line + 40);
    }
    EXPECT_TRUE(s_posted.empty());
    EXPECT_EQ(GuildCliGetMemberCount(), 1u);
    EXPECT_EQ(GuildCliFindMember(L"Ann")->rank, 1u);
    // The refused rank of message 300 must not leave a pending update behind.
    EXPECT_EQ(Ctx()->memberUpdate, nullptr);
}

// ---------------------------------------------------------------------------
// Invitations, history, message of the day, update mark.

TEST_F(GuildCliTest, InvitationsByKind) {
    ASSERT_TRUE(Short(1, 0x10, 30));
    ASSERT_TRUE(Short(2, 0x20, 30));
    // The ids follow the order of arrival: 1 and 2 are of kind 0, 3 is of kind 1 and 4 of kind 2.
    // The GUID starts at 0x60 + kind, so the two of kind 0 share theirs.
    for (uint32_t kind : {0u, 0u, 1u, 2u})
        ASSERT_TRUE(Feed(Wire(290).Guid((uint8_t)(0x60 + kind)).Text(L"G").Text(L"TAGXY")
                             .Text(L"Inviter").U32(1).U32(2).U8(kind)));
    EXPECT_STREQ(GuildCliGetInvite(1)->tag, L"TAGX");
    EXPECT_EQ(GuildCliGetInvite(1)->arrivalMs, 1000u);
    EXPECT_EQ(GuildCliGetInviteCount(0), 2u);
    // 291 removes the one of that GUID and kind.
    s_posted.clear();
    ASSERT_TRUE(Feed(Wire(291).Guid(0x61).U8(0)));  // GUID of kind 1, kind 0: none
    ASSERT_TRUE(Feed(Wire(291).Guid(0x61).U8(1)));
    EXPECT_EQ(s_posted.back().words, std::vector<uint32_t>{3});
    EXPECT_EQ(GuildCliGetInvite(3), nullptr);
    // A rank-2 alliance entry drops kind 0 with messages.
    s_posted.clear();
    ASSERT_TRUE(Feed(Wire(277).U16(2).Guid(0x20).U8(2).U32(0)));
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{GUILD_MSG_INVITE_REMOVED, GUILD_MSG_INVITE_REMOVED,
                                              GUILD_MSG_ALLIANCE_ADDED}));
    EXPECT_EQ(GuildCliGetInviteCount(0), 0u);
    // The own guild set drops kind 2 without.
    s_posted.clear();
    ASSERT_TRUE(Feed(Wire(279).U16(1).Guid(0x10).U8(5)));
    EXPECT_EQ(Codes(), std::vector<uint32_t>{GUILD_MSG_OWN_SET});
    EXPECT_EQ(GuildCliGetInviteCount(2), 0u);
    uint32_t cursor = 0;
    EXPECT_EQ(GuildCliNextInvite(&cursor), nullptr);
    // Ids: most recently freed first.
    ASSERT_TRUE(Feed(Wire(290).Guid(1).Text(L"G").Text(L"T").Text(L"I").U32(0).U32(0).U8(1)));
    EXPECT_EQ(s_posted.back().code, GUILD_MSG_INVITE_ADDED);
    // The invitation is still held by the context, so its pointer can be read after the post. Id 4
    // was freed last, by the silent drop of kind 2, and is reused first.
    EXPECT_EQ(static_cast<const GuildInvite*>(s_posted.back().param)->id, 4u);
}

TEST_F(GuildCliTest, HistoryMotdAndUpdateMark) {
    ASSERT_TRUE(Feed(Wire(286).U32(5).Text(L"first")));
    ASSERT_TRUE(Feed(Wire(286).U32(6).Text(L"second")));
    // Positions count from 0 in order of arrival, so the second entry is at 1 and position 2 is
    // past the end.
    EXPECT_STREQ(GuildCliGetEvent(1)->text, L"second");
    EXPECT_EQ(GuildCliGetEvent(1)->position, 1u);
    EXPECT_EQ(GuildCliGetEvent(2), nullptr);

    ASSERT_TRUE(Feed(Wire(302).Text(L"").Text(L"Ann")));
    // While the message text is empty, the author query gives an empty string, although the author
    // is stored.
    EXPECT_STREQ(GuildCliGetMotdAuthor(), L"");
    EXPECT_STREQ(Ctx()->motdAuthor, L"Ann");
    ASSERT_TRUE(Feed(Wire(302).Text(L"Meet at %str1%").Text(L"Ann")));
    EXPECT_STREQ(GuildCliGetMotdAuthor(), L"Ann");
    EXPECT_EQ(s_posted.back().code, GUILD_MSG_MOTD);
    EXPECT_EQ(s_posted.back().text[0], L"Meet at %str1%");
    EXPECT_EQ(s_posted.back().text[1], L"Ann");
    // Not valid as literal text: not shown, the earlier one stays.
    s_posted.clear();
    vhtest::LogCapture log;
    // Unlike a guild name, where such a character is replaced, a message of the day containing one
    // is dropped whole.
    ASSERT_TRUE(Feed(Wire(302).Text(std::wstring(L"x\x01y")).Text(L"Bo")));
    EXPECT_TRUE(s_posted.empty());
    EXPECT_EQ(log.Count(LOG_WARNING, L"Guild protocol: message 302 dropped"), 1u);
    EXPECT_STREQ(GuildCliGetMotd(), L"Meet at %str1%");

    struct Step {
        uint32_t value, mark;
    };
    // The mark keeps the highest value seen, so 4 after 10 changes nothing and 12 raises it. A
    // value of 0 resets it, after which 3 counts again.
    for (const Step& s : {Step{10, 10}, Step{4, 10}, Step{12, 12}, Step{0, 0}, Step{3, 3}}) {
        ASSERT_TRUE(Feed(Wire(306).U32(s.value)));
        EXPECT_EQ(GuildCliGetUpdateMark(), s.mark) << s.value;
    }
}

// ---------------------------------------------------------------------------
// Requests.

TEST_F(GuildCliTest, RequestsAreGatedByRank) {
    struct Case {
        int32_t rank;
        void (*request)();
        uint32_t sentId;  // 0: refused with code 25
    };
    // Mostly pairs at the limit: 177, 178 and 183 need rank 5, while 182 and 188 need 4. For 179
    // the kind matters too: at rank 4, kind 0 is refused and kind 1 is sent. 185 goes out even at
    // rank 0.
    const Case cases[] = {
        {5, [] { GuildCliRequest178(77, L"Bo"); }, 178},
        {4, [] { GuildCliRequest178(77, L"Bo"); }, 0},
        {4, [] { GuildCliRequest177(77, L"Bo"); }, 0},
        {5, [] { GuildCliRequest177(77, L"Bo"); }, 177},
        {3, [] { GuildCliRequest182(77, L"Bo"); }, 0},
        {4, [] { GuildCliRequest182(77, L"Bo"); }, 182},
        {4, [] { GuildCliRequest179(77, L"Bo", 0); }, 0},
        {4, [] { GuildCliRequest179(77, L"Bo", 1); }, 179},
        {4, [] { GuildCliRequest183(77, 3); }, 0},
        {5, [] { GuildCliRequest183(77, 3); }, 183},
        {3, [] { GuildCliRequest184(77, L"Bo"); }, 0},
        {3, [] { GuildCliRequest187(77, L"Bo"); }, 0},
        {3, [] { GuildCliSetMotd(77, L"Hi"); }, 0},
        {4, [] { GuildCliSetMotd(77, L"Hi"); }, 188},
        {3, [] { GuildCliRequest189(77, L"Bo", 2); }, 0},
        {0, [] { GuildCliRequest185(77); }, 185},
    };
    for (const Case& c : cases) {
        s_sent.clear();
        s_posted.clear();
        // Sets the rank directly, so no own guild is needed for these checks.
        Ctx()->playerRank = c.rank;
        c.request();
        if (c.sentId) {
            ASSERT_EQ(s_sent.size(), 1u) << c.sentId;
            EXPECT_EQ(s_sent[0][0], c.sentId);
            // For 185 the 77 is the value, not a cookie, but it sits in the same word, so one
            // check serves every row.
            EXPECT_EQ(s_sent[0][1], 77u);
            EXPECT_TRUE(s_posted.empty());
        } else {
            EXPECT_TRUE(s_sent.empty()) << c.rank;
            ASSERT_EQ(s_posted.size(), 1u);
            EXPECT_EQ(s_posted[0].code, GUILD_MSG_RESULT);
            EXPECT_EQ(s_posted[0].words, (std::vector<uint32_t>{77, GUILD_RESULT_RANK}));
        }
    }
}

TEST_F(GuildCliTest, RequestLayoutsAndInvitationRequests) {
    Ctx()->playerRank = 5;
    GuildCliRequest178(9, L"Bo");
    ASSERT_EQ(s_sent.size(), 1u);
    ASSERT_EQ(s_sent[0].size(), 2u + 10u);  // id, cookie, 20 characters
    // Two 16-bit characters share a word, the first in the low half: 0x42 and 0x6F give
    // 0x006F0042.
    EXPECT_EQ(s_sent[0][2], (uint32_t)'B' | (uint32_t)'o' << 16);
    s_sent.clear();
    GuildCliRequest180(9, 1);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(s_posted.back().words, (std::vector<uint32_t>{9, GUILD_RESULT_NO_INVITE}));
    ASSERT_TRUE(Feed(Wire(290).Guid(0x60).Text(L"G").Text(L"T").Text(L"I").U32(0).U32(0).U8(2)));
    // Answering an invitation does not depend on rank: at rank 0 the request is still sent.
    Ctx()->playerRank = 0;
    GuildCliRequest181(9, 1);
    ASSERT_EQ(s_sent.size(), 1u);
    // Id, cookie, four words of GUID and the kind, seven in all. The server is told the GUID and
    // kind, not the client's own invitation id.
    EXPECT_EQ(s_sent[0].size(), 2u + 4u + 1u);
    EXPECT_EQ(s_sent[0][0], 181u);
    EXPECT_EQ(s_sent[0][2], 0x63626160u);
    EXPECT_EQ(s_sent[0][6], 2u);
    // 186 only when another guild leads the alliance.
    s_sent.clear();
    GuildCliRequest186(3);
    EXPECT_TRUE(s_sent.empty());
    ASSERT_TRUE(Short(1, 0x10, 30));
    ASSERT_TRUE(Short(2, 0x20, 30));
    ASSERT_TRUE(Feed(Wire(279).U16(1).Guid(0x10).U8(5)));
    // The own guild now leads its alliance of one, so 186 is still held back without any refusal;
    // guild 2 joining with rank 3 is what lets it out.
    GuildCliRequest186(3);
    EXPECT_TRUE(s_sent.empty());
    ASSERT_TRUE(Feed(Wire(277).U16(2).Guid(0x20).U8(3).U32(0)));
    GuildCliRequest186(3);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0], (std::vector<uint32_t>{186, 3}));
    // 305 is the server's answer.
    s_posted.clear();
    ASSERT_TRUE(Feed(Wire(305).U32(9).U8(4)));
    EXPECT_EQ(s_posted.back().words, (std::vector<uint32_t>{9, 4}));
}

// ---------------------------------------------------------------------------
// A session as the server plays it, through one connection.

TEST_F(GuildCliTest, SessionFromConnectToAnsweredRequest) {
    ASSERT_TRUE(Feed(Wire(283)));
    ASSERT_TRUE(Full(12, 0x30, 45));
    ASSERT_TRUE(Feed(Wire(279).U16(12).Guid(0x30).U8(5)));
    ASSERT_TRUE(Feed(Wire(302).Text(L"Welcome").Text(L"M0")));
    for (uint32_t n = 0; n < 20; ++n)
        ASSERT_TRUE(Member(L"M" + std::to_wstring(n), n % GUILD_RANKS));
    EXPECT_EQ(GuildCliGetMemberCount(), 20u);
    // The 20 members get ranks n % 6, so ranks 0 and 1 have four members and the others three;
    // ranks 3, 4 and 5 add up to 9.
    EXPECT_EQ(GuildCliGetUpperRankCount(), 3u + 3u + 3u);
    // Piecewise: every part, then the name.
    s_posted.clear();
    ASSERT_TRUE(Feed(Wire(296).Text(L"Display")));
    ASSERT_TRUE(Feed(Wire(298).U32(0).Text(L"Officer")));
    ASSERT_TRUE(Feed(Wire(299).U32(2).U32(60)));
    ASSERT_TRUE(Feed(Wire(300).U8(3)));
    EXPECT_TRUE(s_posted.empty());
    // M6 joined with 6 % 6 = rank 0. Applying the update takes rank 0 from 4 members to 3 and rank
    // 3 from 3 to 4.
    ASSERT_TRUE(Feed(Wire(297).Text(L"M6")));
    EXPECT_EQ(Codes(), std::vector<uint32_t>{GUILD_MSG_MEMBER_UPDATED});
    const GuildMember* m = GuildCliFindMember(L"M6");
    EXPECT_STREQ(m->displayName, L"Display");
    EXPECT_EQ(m->rank, 3u);
    EXPECT_EQ(GuildCliGetRankCount(0), 3u);
    EXPECT_EQ(GuildCliGetRankCount(3), 4u);
    // An invitation, accepted; the server answers the request.
    ASSERT_TRUE(Feed(Wire(290).Guid(0x90).Text(L"Allies").Text(L"AL").Text(L"Boss").U32(1)
                         .U32(2).U8(0)));
    // The id is copied out now, because message 291 below frees the invitation that param points
    // to.
    const uint32_t invite = static_cast<const GuildInvite*>(s_posted.back().param)->id;
    GuildCliRequest180(41, invite);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0].size(), 7u);
    EXPECT_EQ(s_sent[0][0], 180u);
    EXPECT_EQ(s_sent[0][1], 41u);
    ASSERT_TRUE(Feed(Wire(291).Guid(0x90).U8(0)));
    EXPECT_EQ(GuildCliGetInvite(invite), nullptr);
    ASSERT_TRUE(Feed(Wire(305).U32(41).U8(0)));
    EXPECT_EQ(s_posted.back().code, GUILD_MSG_RESULT);
    EXPECT_EQ(s_posted.back().words, (std::vector<uint32_t>{41, 0}));
    EXPECT_STREQ(GuildCliGetMotdAuthor(), L"M0");
    EXPECT_EQ(GuildCliGetValueD(12), 2u);
}

}  // namespace
