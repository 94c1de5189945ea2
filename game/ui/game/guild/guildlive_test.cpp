// The guild window's transactions and rules on a real game connection
// against the test server (tools/peers/gcpeer.py's guild link, scripts 13
// and 14): each request reaches the server with its transaction id as the
// cookie and the server's result completes it; hostile server messages
// never reach an assertion of the window's rules. CTest's
// game_ui_game_guild_live runs it through tools/peers/withpeers.py.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcli_int.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"

namespace {

// Plays scripted sessions of the guild test server against the client and checks the guild
// window's transactions and rules over that connection. The fixture installs recording hooks, and
// GuildLiveBroadcast turns the server's results into completed transactions and notes the ids of
// arriving invitations. The tests wait on conditions, first for the script's end mark and then for
// what the server saw or answered. One test walks a table of transaction types, the other repeats
// a hostile script with a new seed per round. The recordings are globals, emptied before a test's
// client is set up.
constexpr uint32_t GUILD_LIVE_SCRIPT_SESSION = 13;
constexpr uint32_t GUILD_LIVE_SCRIPT_HOSTILE = 14;
constexpr uint32_t GUILD_LIVE_END_ID = 0xFFFF;

// Kept outside the fixture because the hooks that fill them capture nothing and so cannot reach a
// test object.
std::vector<uint32_t> s_guildLiveInvites;
std::vector<std::wstring> s_guildLiveChat;
std::vector<std::wstring> s_guildLiveErrors;

void GuildLiveBroadcast(uint32_t code, void* param) {
    if (code == GUILD_MSG_RESULT) {
        // The result's parameter is two words, the transaction's cookie and the result code, in
        // the order GuildTransactionComplete takes them.
        const uint32_t* w = static_cast<const uint32_t*>(param);
        GuildTransactionComplete(w[0], w[1]);
    } else if (code == GUILD_MSG_INVITE_ADDED) {
        // The id is enough: it is what the indexed operand of an accept or decline needs.
        s_guildLiveInvites.push_back(static_cast<const GuildInvite*>(param)->id);
    }
}

// Filled by position, so the order must follow GuildUiHooks. The texts are copied into strings and
// can be compared after the hook has returned.
const GuildUiHooks s_guildLiveUiHooks = {
    [](uint32_t, const CodedString* text) { s_guildLiveChat.push_back(text); },
    [](uint32_t, const CodedString* text) { s_guildLiveErrors.push_back(text); },
    [](uint32_t) {},
    [](uint32_t, void*) {},
};

class GuildWndLiveTest : public gctest::GameLiveTest {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        IGuildRegister();
    }
    const char* CtestName() const override { return "game_ui_game_guild_live"; }
    void SetUpClient() override {
        s_guildLiveInvites.clear();
        s_guildLiveChat.clear();
        s_guildLiveErrors.clear();
        // A mission context that already sits in the slot is used again, so just the first test to
        // get here creates one.
        if (!PropGet(PROP_SLOT_MISSION))
            PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
        GuildCliServices services = {};
        services.broadcast = GuildLiveBroadcast;
        services.openAuthConnection = [] {};
        services.characterName = [] { return L"Egil"; };
        GuildCliSetTestHooks(&services);
        GuildUiSetTestHooks(&s_guildLiveUiHooks);
        GuildCliClear();
        GuildTransactionMgrCreate(1);
    }
    void TearDownClient() override {
        // The manager goes first, while the hooks it was created under are still installed.
        GuildTransactionMgrDestroy();
        GuildUiSetTestHooks(nullptr);
        GuildCliSetTestHooks(nullptr);
    }
    // The server's decoded request that carries this cookie.
    bool ServerSaw(uint32_t message, uint32_t cookie) {
        // The text has to equal the prefix or go on with a space. Otherwise cookie 1 would be
        // found in "177 12".
        const std::string prefix = std::to_string(message) + " " + std::to_string(cookie);
        for (const Answer& a : Answers()) {
            if (a.a == message && (a.text == prefix || a.text.rfind(prefix + " ", 0) == 0))
                return true;
        }
        return false;
    }
};

TEST_F(GuildWndLiveTest, EveryTypeReachesTheServerWithItsCookieAndCompletes) {
    Play(GUILD_LIVE_SCRIPT_SESSION, 0, 0);
    // The script's own messages have to be through first: the rank and the invitation id used
    // below come from them.
    ASSERT_TRUE(WaitFor([&] { return Answered(GUILD_LIVE_END_ID); }));
    ASSERT_FALSE(Find(GC_CODE_GAME_CLOSED));
    ASSERT_EQ(GuildCliGetPlayerRank(), 5);
    ASSERT_FALSE(s_guildLiveInvites.empty());
    const uint32_t invite = s_guildLiveInvites[0];
    const GuildTransactionOperand named = {L"M6", 0};
    const GuildTransactionOperand indexed = {nullptr, invite};
    // Several types share a message number, such as 4 and 5 with 180 or 17 and 18 with 189, so the
    // success text is what tells them apart.
    const struct {
        uint32_t type;
        const GuildTransactionOperand* operand;
        uint32_t message;
        uint32_t successText;
    } rows[] = {
        {1, &named, 177, 1836},   {2, &named, 178, 1837},    {4, &indexed, 180, 1846},
        {5, &indexed, 180, 1845}, {6, &named, 179, 27935},   {7, &indexed, 181, 27932},
        {8, &indexed, 181, 27933}, {9, &named, 179, 1840},   {10, &named, 179, 1841},
        {11, &named, 182, 1847},  {12, &indexed, 183, 1848}, {13, &named, 184, 1849},
        {16, &named, 187, 1851},  {17, &named, 189, 27938},  {18, &named, 189, 27939},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        // Emptied per row, so the size check below counts the lines of this transaction alone.
        s_guildLiveChat.clear();
        const uint32_t id = GuildTransactionStart(row.type, row.operand, L"Nordwind");
        ASSERT_NE(id, 0u);
        // A closed connection ends the wait early; the assertion after it then reports the missing
        // request without sitting out the time limit.
        ASSERT_TRUE(WaitFor([&] { return ServerSaw(row.message, id) || Find(GC_CODE_GAME_CLOSED); }));
        ASSERT_TRUE(ServerSaw(row.message, id));
        ASSERT_TRUE(WaitFor([&] { return !GuildTransactionIsPending(id) || Find(GC_CODE_GAME_CLOSED); }));
        ASSERT_EQ(s_guildLiveChat.size(), 1u);
        EXPECT_EQ(s_guildLiveChat[0], std::wstring(TextEncode(row.successText, {{TEXT_PARAM_STR1, L"Nordwind"}})));
    }
    // Leaving (185) carries the id as its value; the server answers it with
    // nothing, so it stays pending until the window goes.
    const uint32_t leave = GuildTransactionStart(GUILD_TRANSACTION_LEAVE, nullptr, L"Session");
    ASSERT_TRUE(WaitFor([&] { return ServerSaw(185, leave) || Find(GC_CODE_GAME_CLOSED); }));
    EXPECT_TRUE(ServerSaw(185, leave));
    EXPECT_TRUE(GuildTransactionIsPending(leave));
    EXPECT_TRUE(s_guildLiveErrors.empty());
}

// Hostile server messages (faction values past 3, ranks past 5, invitation
// kinds past 2, results for cookies never given): the window's rules read
// whatever the guild client kept, and a result that matches nothing is
// ignored.
TEST_F(GuildWndLiveTest, HostileServerMessagesNeverReachAnAssertion) {
    const char* roundsText = std::getenv("VH_GUILD_HOSTILE_ROUNDS");
    // Eight rounds unless the variable says otherwise. Text that is not a number reads as 0, and
    // then no round runs.
    const uint32_t rounds = roundsText ? (uint32_t)std::strtoul(roundsText, nullptr, 10) : 8;
    for (uint32_t seed = 1; seed <= rounds; ++seed) {
        SCOPED_TRACE(seed);
        // Each round starts with an empty list, so an end mark from the round before is not taken
        // for this one's.
        gctest::PostedList().clear();
        Play(GUILD_LIVE_SCRIPT_HOSTILE, seed, 400, false);
        ASSERT_TRUE(WaitFor([&] { return Answered(GUILD_LIVE_END_ID); }));
        const std::wstring status = GuildStatusLineEncode();
        EXPECT_FALSE(status.empty());
        // The results are not compared; what counts is that the calls get through whatever values
        // the server left behind.
        GuildTravelButtonShown(GuildCliGetLevel(0));
        GuildTravelButtonText();
        for (uint32_t kind = 0; kind < 3; ++kind) {
            const GuildInvitationButtons b = GuildInvitationButtonsGet(kind, true, 0, 0);
            // With a selected row, nothing pending and no accept under way, being shown is the one
            // condition left for being enabled.
            EXPECT_TRUE(b.acceptEnabled == b.acceptShown);
        }
        uint32_t cursor = 0;
        while (const GuildInvite* invite = GuildCliNextInvite(&cursor)) {
            EXPECT_LT(invite->kind, 3u);
            // Passing the arrival time as the present leaves just the server's minutes in the sum,
            // which can be any 32-bit value.
            EXPECT_FALSE(std::wstring(GuildInviteTimeLeftText(*invite, invite->arrivalMs)).empty());
        }
        // This test starts no transaction, so the id matches nothing. The empty error list at the
        // end shows that the result was ignored.
        GuildTransactionComplete(0x7FFF0000 + seed, 25);
        // The link is closed here unless that has already happened, and the next round waits until
        // no link is left.
        if (!Find(GC_CODE_GAME_CLOSED))
            GcSrvDisconnectAll();
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    }
    EXPECT_TRUE(s_guildLiveErrors.empty());
}

}  // namespace
