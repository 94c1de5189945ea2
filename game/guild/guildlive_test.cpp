// The guild protocol on a real game connection against the test server
// (tools/peers/gcpeer.py with its own copy of the protocol,
// tools/peers/guildproto.py): a session from connect to an answered request
// (script 13) and hostile server messages (script 14). CTest's
// game_guild_live runs these cases through tools/peers/withpeers.py, which
// passes the server's port as VH_PEER_GC.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"

namespace {

// Plays two test server scripts over a live connection and checks what the guild client makes of
// them. RecordUi stands in for the UI and keeps the posted messages in s_ui, while the base
// fixture supplies Play, WaitFor, Find and Answered. The session case reads the state through the
// public queries, accepts an invitation and compares the server's decoded text. The hostile case
// checks table limits after each seeded round.
std::vector<gctest::Posted>& s_posted = gctest::PostedList();

constexpr uint32_t SCRIPT_GUILD_SESSION = 13;
constexpr uint32_t SCRIPT_GUILD_HOSTILE = 14;
constexpr uint32_t END_ID = 0xFFFF;

// The guild client's UI messages: code and the first payload words.
struct Ui {
    uint32_t code;
    std::vector<uint32_t> words;
};
std::vector<Ui> s_ui;

// The payload may be an array on the poster's stack, as in PostResult, so the needed words are
// copied during the call. Codes without a branch are recorded without touching param, which is
// null for GUILD_MSG_CONNECTED.
void RecordUi(uint32_t code, void* param) {
    Ui ui{code, {}};
    if (code == GUILD_MSG_RESULT) {
        const uint32_t* w = static_cast<const uint32_t*>(param);
        ui.words = {w[0], w[1]};
    } else if (code == GUILD_MSG_INVITE_ADDED) {
        ui.words = {static_cast<const GuildInvite*>(param)->id};
    }
    s_ui.push_back(ui);
}

class GuildLiveTest : public gctest::GameLiveTest {
protected:
    static void TearDownTestSuite() {
        // The static initialiser in guildmsg.cpp runs once per process, so the guild tables are
        // registered again by hand after GcGameUnregister.
        GcGameUnregister();
        IGuildRegister();
    }

    const char* CtestName() const override { return "game_guild_live"; }
    void SetUpClient() override {
        s_ui.clear();
        GuildCliServices services = {};
        services.broadcast = RecordUi;
        services.openAuthConnection = [] {};
        services.characterName = [] { return L"Egil"; };
        GuildCliSetTestHooks(&services);
        GuildCliClear();
        // GuildCliClear runs with RecordUi already installed, so whatever it posts is dropped
        // here.
        s_ui.clear();
    }
    void TearDownClient() override {
        GuildCliSetTestHooks(nullptr);
    }
};

TEST_F(GuildLiveTest, SessionFromConnectToAnsweredRequest) {
    Play(SCRIPT_GUILD_SESSION, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Answered(END_ID); }));
    ASSERT_FALSE(Find(GC_CODE_GAME_CLOSED));
    EXPECT_TRUE(GuildCliIsConnected());
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 12u);
    EXPECT_STREQ(GuildCliGetName(0), L"Session");
    EXPECT_STREQ(GuildCliGetTag(0), L"SESS");
    EXPECT_STREQ(GuildCliGetPlayerName(), L"Egil");
    EXPECT_EQ(GuildCliGetPlayerRank(), 5);
    EXPECT_STREQ(GuildCliGetMotd(), L"Welcome");
    EXPECT_EQ(GuildCliGetMemberCount(), 20u);
    const GuildMember* m = GuildCliFindMember(L"M6");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->displayName, L"Display");
    EXPECT_STREQ(m->note, L"Officer");
    EXPECT_EQ(m->status, 2u);
    EXPECT_EQ(m->statusValue, 60u);
    EXPECT_EQ(m->rank, 3u);
    EXPECT_EQ(GuildCliGetRankCount(3), 4u);
    EXPECT_EQ(GuildCliGetInviteCount(0), 1u);
    uint32_t invite = 0;
    // The last added invitation wins; 0 remains as the sign that none arrived.
    for (const Ui& ui : s_ui)
        if (ui.code == GUILD_MSG_INVITE_ADDED)
            invite = ui.words[0];
    ASSERT_NE(invite, 0u);

    // The invitation accepted: the server decodes the request and answers it.
    GuildCliRequest180(41, invite);
    ASSERT_TRUE(WaitFor([&] { return Answered(180); }));
    std::string decoded;
    for (const auto& a : Answers())
        if (a.a == 180)
            decoded = a.text;
    // The request was given just the local id; SendInvite took the 16 GUID bytes and the kind 0
    // from the stored invitation.
    EXPECT_EQ(decoded, "180 41 909192939495969798999a9b9c9d9e9f 0");
    // A closed connection ends the wait as well, so the checks below then report the missing
    // result.
    ASSERT_TRUE(WaitFor([&] {
        for (const Ui& ui : s_ui)
            if (ui.code == GUILD_MSG_RESULT)
                return true;
        return Find(GC_CODE_GAME_CLOSED) != nullptr;
    }));
    EXPECT_EQ(s_ui.back().code, GUILD_MSG_RESULT);
    EXPECT_EQ(s_ui.back().words, (std::vector<uint32_t>{41, 0}));
    // A request refused by rank is not sent.
    IGuildCliGetContext()->playerRank = 3;
    GuildCliRequest182(42, L"Bo");
    EXPECT_EQ(s_ui.back().words, (std::vector<uint32_t>{42, GUILD_RESULT_RANK}));
}

TEST_F(GuildLiveTest, HostileServerMessages) {
    const char* roundsText = std::getenv("VH_GUILD_HOSTILE_ROUNDS");
    // Text that is not a number gives 0 from strtoul, and then no round runs.
    const uint32_t rounds = roundsText ? (uint32_t)std::strtoul(roundsText, nullptr, 10) : 8;
    const auto within = [] {
        const GuildCliContext* ctx = IGuildCliGetContext();
        // guilds is addressed by index, so the highest index needs one slot more than its value.
        return ctx->guilds.size() <= GUILD_INDEX_MAX + 1 &&
               ctx->locations.records.size() <= GUILD_LOCATIONS_MAX &&
               ctx->members.Count() <= GUILD_MEMBERS_MAX &&
               ctx->invites.Count() <= GUILD_INVITES_MAX &&
               ctx->history.size() <= GUILD_HISTORY_MAX &&
               ctx->alliances.size() <= GUILD_ALLIANCE_MAX;
    };
    for (uint32_t seed = 1; seed <= rounds; ++seed) {
        s_posted.clear();
        Play(SCRIPT_GUILD_HOSTILE, seed, 400, false);
        ASSERT_TRUE(WaitFor([&] { return Answered(END_ID); })) << seed;
        EXPECT_TRUE(within()) << seed;
        // The server's messages may already have closed the connection. Either way the link count
        // must reach 0 before the next seed is played.
        if (!Find(GC_CODE_GAME_CLOSED))
            GcSrvDisconnectAll();
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    }
}

}  // namespace
