// The roster's, alliance page's and message of the day's rules over what the
// test server (tools/peers/gcpeer.py, scripts 77 and 87 of guildscripts.py)
// sends on a real game connection: the member menus and row order of its
// roster, a confirmed member action and an alliance action reaching the
// server with their cookies, the message of the day going out as message
// 188, and hostile ranks, alliance states and a full message of the day
// that never reach an assertion.
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcli_int.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"

namespace {

constexpr uint32_t GUILD_PAGES_SCRIPT_ROSTER = 77;
constexpr uint32_t GUILD_PAGES_SCRIPT_HOSTILE = 87;
constexpr uint32_t GUILD_PAGES_END_ID = 0xFFFF;

void GuildPagesLiveBroadcast(uint32_t code, void* param) {
    if (code == GUILD_MSG_RESULT) {
        const uint32_t* w = static_cast<const uint32_t*>(param);
        GuildTransactionComplete(w[0], w[1]);
    }
}

const GuildUiHooks s_guildPagesLiveUi = {
    [](uint32_t, const CodedString*) {},
    [](uint32_t, const CodedString*) {},
    [](uint32_t) {},
    [](uint32_t, void*) {},
};

class GuildPagesLiveTest : public gctest::GameLiveTest {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        IGuildRegister();
    }
    const char* CtestName() const override { return "game_ui_game_guild_live"; }
    void SetUpClient() override {
        if (!PropGet(PROP_SLOT_MISSION))
            PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
        GuildCliServices services = {};
        services.broadcast = GuildPagesLiveBroadcast;
        services.openAuthConnection = [] {};
        services.characterName = [] { return L"Egil"; };
        GuildCliSetTestHooks(&services);
        GuildUiSetTestHooks(&s_guildPagesLiveUi);
        GuildCliClear();
        GuildTransactionMgrCreate(1);
    }
    void TearDownClient() override {
        GuildTransactionMgrDestroy();
        GuildUiSetTestHooks(nullptr);
        GuildCliSetTestHooks(nullptr);
    }
    // The server's decoded request that carries this cookie.
    bool ServerSaw(uint32_t message, uint32_t cookie, std::string* text = nullptr) {
        const std::string prefix = std::to_string(message) + " " + std::to_string(cookie);
        for (const Answer& a : Answers()) {
            if (a.a == message && (a.text == prefix || a.text.rfind(prefix + " ", 0) == 0)) {
                if (text)
                    *text = a.text;
                return true;
            }
        }
        return false;
    }
    static std::vector<uint32_t> Actions(const GuildMember& member) {
        const GuildMenu menu = GuildMemberMenuBuild(member);
        std::vector<uint32_t> actions;
        for (uint32_t k = 0; k < menu.count; ++k)
            actions.push_back(menu.entries[k].action);
        return actions;
    }
};

TEST_F(GuildPagesLiveTest, RosterMenusOrderAndActionsAgainstTheServer) {
    Play(GUILD_PAGES_SCRIPT_ROSTER, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Answered(GUILD_PAGES_END_ID); }));
    ASSERT_FALSE(Find(GC_CODE_GAME_CLOSED));
    ASSERT_EQ(GuildCliGetPlayerRank(), 5);
    ASSERT_EQ(GuildCliGetMemberCount(), 8u);
    const GuildMember* sigrun = GuildCliFindMember(L"Sigrun");
    const GuildMember* halvard = GuildCliFindMember(L"Halvard");
    const GuildMember* bo = GuildCliFindMember(L"Bo");
    const GuildMember* cara = GuildCliFindMember(L"Cara");
    const GuildMember* dag = GuildCliFindMember(L"Dag");
    const GuildMember* gast = GuildCliFindMember(L"Gast");
    const GuildMember* self = GuildCliFindMember(L"Egil");
    ASSERT_TRUE(sigrun && halvard && bo && cara && dag && gast && self);
    // The record's fields as the roster reads them.
    EXPECT_EQ(std::wstring(GuildMemberShownName(*bo)), L"Bo the Bold");
    EXPECT_EQ(std::wstring(GuildMemberInviter(*bo)), L"Sigrun");
    EXPECT_EQ(GuildMemberDate(*bo), 0x2A0400u);
    EXPECT_EQ(GuildMemberLastSeenMinutes(*bo), 180u);
    EXPECT_EQ(GuildMemberOnlineState(*sigrun), 2u);
    // Menus: a leader at an online officer, at an offline one, at a guest,
    // at the own row while the guild leads an alliance with another guild.
    EXPECT_EQ(Actions(*sigrun), (std::vector<uint32_t>{19, 13, 2, 1}));
    EXPECT_EQ(Actions(*halvard), (std::vector<uint32_t>{13, 2, 1}));
    EXPECT_EQ(Actions(*gast), (std::vector<uint32_t>{19, 18}));
    const GuildMenu own = GuildMemberMenuBuild(*self);
    ASSERT_EQ(own.count, 1u);
    EXPECT_EQ(own.entries[0].text, 1852u);
    EXPECT_FALSE(own.entries[0].enabled);
    // Order: online first by name, then seen 59 minutes, 3 hours, 5 hours.
    const uint32_t now = IGuildCliServices().nowMs();
    EXPECT_TRUE(GuildMemberIsAfter(*halvard, *dag, now));
    EXPECT_TRUE(GuildMemberIsAfter(*bo, *halvard, now));
    EXPECT_TRUE(GuildMemberIsAfter(*cara, *bo, now));
    // A confirmed kick reaches the server with its cookie and the name.
    const uint32_t kick = GuildMemberStartAction(GUILD_TRANSACTION_KICK, *bo);
    ASSERT_NE(kick, 0u);
    std::string text;
    ASSERT_TRUE(WaitFor([&] { return ServerSaw(184, kick, &text) || Find(GC_CODE_GAME_CLOSED); }));
    EXPECT_EQ(text, "184 " + std::to_string(kick) + " \"Bo\"");
    ASSERT_TRUE(WaitFor([&] { return !GuildTransactionIsPending(kick) || Find(GC_CODE_GAME_CLOSED); }));
    // The alliance page: the leader removes the member guild (183 with its
    // index) and the buttons wait for the result.
    EXPECT_TRUE(GuildCliIsAllianceLeader());
    EXPECT_EQ(GuildCliGetAllianceRank(13), (uint32_t)GUILD_ALLIANCE_MEMBER);
    GuildAllianceButtons buttons = GuildAllianceButtonsGet(GuildAllianceViewGet(13, 0, false, true));
    EXPECT_TRUE(buttons.enabled[GUILD_ALLIANCE_BTN_REMOVE]);
    EXPECT_FALSE(buttons.enabled[GUILD_ALLIANCE_BTN_TRAVEL]);  // level 30
    const uint32_t remove = GuildAllianceStartAction(GUILD_TRANSACTION_ALLIANCE_REMOVE, 13);
    ASSERT_NE(remove, 0u);
    buttons = GuildAllianceButtonsGet(GuildAllianceViewGet(13, remove, false, true));
    for (uint32_t code = GUILD_ALLIANCE_BTN_REMOVE; code < GUILD_ALLIANCE_BTN_END; ++code)
        EXPECT_FALSE(buttons.enabled[code]) << code;
    ASSERT_TRUE(WaitFor([&] { return ServerSaw(183, remove, &text) || Find(GC_CODE_GAME_CLOSED); }));
    EXPECT_EQ(text, "183 " + std::to_string(remove) + " 13");
    ASSERT_TRUE(WaitFor([&] { return !GuildTransactionIsPending(remove) || Find(GC_CODE_GAME_CLOSED); }));
    // The message of the day and the history as they came.
    EXPECT_EQ(std::wstring(GuildCliGetMotd()), L"Meet at the hall");
    EXPECT_EQ(std::wstring(GuildCliGetMotdAuthor()), L"Sigrun");
    ASSERT_NE(GuildCliGetEvent(2), nullptr);
    EXPECT_EQ(std::wstring(GuildCliGetEvent(2)->text), L"Allied with Eichenhain");
    EXPECT_EQ(GuildCliGetInviteCount(GUILD_INVITE_ALLIANCE), 1u);
    // A submitted message goes out as message 188 with id 0.
    GuildCliSetMotd(0, L"Raid tonight");
    ASSERT_TRUE(WaitFor([&] { return ServerSaw(188, 0, &text) || Find(GC_CODE_GAME_CLOSED); }));
    EXPECT_EQ(text, "188 0 \"Raid tonight\"");
}

TEST_F(GuildPagesLiveTest, HostileRanksStatesAndAFullMessageOfTheDay) {
    Play(GUILD_PAGES_SCRIPT_HOSTILE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Answered(GUILD_PAGES_END_ID); }));
    ASSERT_FALSE(Find(GC_CODE_GAME_CLOSED));
    // Rank 9 was refused by the guild client; the odd online state is kept
    // and shows no text.
    EXPECT_EQ(GuildCliFindMember(L"Nine"), nullptr);
    const GuildMember* seven = GuildCliFindMember(L"Seven");
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(GuildMemberOnlineText(GuildMemberOnlineState(*seven)), 100298u);
    uint32_t colour = 0;
    GuildMemberStateText(GuildMemberShownGet(*seven, 0), &colour);
    Actions(*seven);
    // Alliance states 5 and 0 are not listed on the page.
    for (const GuildAllianceEntry* entry = GuildCliNextAllianceEntry(nullptr); entry;
         entry = GuildCliNextAllianceEntry(entry)) {
        const GuildAllianceButtons b = GuildAllianceButtonsGet(GuildAllianceViewGet(entry->guild, 0, true, true));
        EXPECT_FALSE(b.shown[GUILD_ALLIANCE_BTN_CANCEL] && entry->rank != GUILD_ALLIANCE_INVITED);
        GuildAllianceCategoryTitle(entry->rank, 2);
    }
    // The message of the day filled its field: it is kept within it.
    EXPECT_EQ(wcsnlen(GuildCliGetMotd(), GUILD_MOTD_CHARS), (size_t)GUILD_MOTD_CHARS - 1);
    EXPECT_EQ(std::wstring(GuildCliGetMotd()), std::wstring(GUILD_MOTD_CHARS - 1, L'm'));
    EXPECT_EQ(std::wstring(GuildCliGetMotdAuthor()), std::wstring(GUILD_MEMBER_NAME_CHARS - 1, L'a'));
    EXPECT_FALSE(std::wstring(GuildMotdAuthorLine(GuildCliGetMotdAuthor())).empty());
    // A message that fills the box goes out in its 256-character field: the
    // server decodes it (its text is cut for the answer).
    const std::wstring full(GUILD_MOTD_CHARS, L'z');
    GuildCliSetMotd(0, full.c_str());
    std::string text;
    ASSERT_TRUE(WaitFor([&] { return ServerSaw(188, 0, &text) || Find(GC_CODE_GAME_CLOSED); }));
    EXPECT_EQ(text.substr(0, 7 + 200), "188 0 \"" + std::string(200, 'z'));
    EXPECT_FALSE(Find(GC_CODE_GAME_CLOSED));
}

}  // namespace
