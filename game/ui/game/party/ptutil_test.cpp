// The party windows' helpers: hero id packing and its refusals, the map
// questions over every row of the rule tables, the party-search type order,
// party sizes and names, and whom the player may invite.
#include "game/const/constmission.h"
#include "game/ui/game/party/pt_test.h"
#include "testsupport/archivefixture.h"
#include "testsupport/logcapture.h"

namespace {

using pttest::Msg;

::testing::Environment* const s_ptUtilArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_ptparty_archive"));

class PtUtilTest : public pttest::PartyUiTest {};

TEST(PtUtilPack, PacksAndUnpacksBothHalves) {
    EXPECT_EQ(PtPackHeroId(0x1234, 0x42), 0x12340042u);
    uint32_t player = 0, agent = 0;
    PtUnpackHeroId(0x12340042, &player, &agent);
    EXPECT_EQ(player, 0x1234u);
    EXPECT_EQ(agent, 0x42u);
    PtUnpackHeroId(PtPackHeroId(0xFFFE, 0xFFFE), &player, &agent);
    EXPECT_EQ(player, 0xFFFEu);
    EXPECT_EQ(agent, 0xFFFEu);
}

// A half of 0xFFFF or more: the direct caller's contract is asserted; a
// server value goes through the refusing form, which logs and packs
// nothing.
TEST(PtUtilPack, RefusesAHalfOf0xFFFF) {
    const struct {
        uint32_t player, agent;
        const char* assertion;
    } cases[] = {
        {0xFFFF, 1, "playerId < 0xFFFF"},
        {0x10000, 1, "playerId < 0xFFFF"},
        {1, 0xFFFF, "heroAgentId < 0xFFFF"},
        {1, 0xFFFFFFFF, "heroAgentId < 0xFFFF"},
    };
    for (const auto& c : cases) {
        const auto failure = vhtest::CatchAssertion([&] { PtPackHeroId(c.player, c.agent); });
        ASSERT_TRUE(failure) << c.player << " " << c.agent;
        EXPECT_EQ(failure->expression, std::string(c.assertion));
        vhtest::LogCapture log;
        uint32_t packed = 7;
        EXPECT_FALSE(PtTryPackHeroId(c.player, c.agent, &packed, "message 0x1000011C"));
        EXPECT_EQ(packed, 7u);
        EXPECT_EQ(log.Count(LOG_WARNING, L"Party: message 0x1000011C: hero"), 1u);
    }
    uint32_t packed = 0;
    EXPECT_TRUE(PtTryPackHeroId(0xFFFE, 3, &packed, "test"));
    EXPECT_EQ(packed, 0xFFFE0003u);
}

TEST(PtUtilSearch, TypeOrderIndexAndText) {
    std::vector<uint32_t> order;
    for (uint32_t k = 0; PtSearchTypeOrder(k) != PT_SEARCH_TYPE_END; ++k)
        order.push_back(PtSearchTypeOrder(k));
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 0, 4, 3}));
    EXPECT_EQ(PtSearchTypeOrder(5), 5u);
    EXPECT_EQ(PtSearchTypeOrder(1000), 5u);
    for (uint32_t k = 0; k < order.size(); ++k)
        EXPECT_EQ(PtSearchTypeIndex(order[k]), (int32_t)k);
    EXPECT_EQ(PtSearchTypeIndex(5), -1);
    const uint32_t texts[] = {57782, 57784, 57785, 57786, 57833};
    for (uint32_t type = 0; type < 5; ++type)
        EXPECT_EQ(PtSearchTypeText(type), texts[type]);
    EXPECT_EQ(PtSearchTypeText(5), 100298u);
    EXPECT_EQ(PtSearchTypeText(0xFFFFFFFF), 100298u);
}

TEST(PtUtilMessages, TheEightPartyMessages) {
    uint32_t count = 0;
    for (uint32_t code = 0x10000100; code < 0x10000140; ++code)
        count += PtIsPartyMessage(code) ? 1 : 0;
    EXPECT_EQ(count, 8u);
    for (uint32_t code : {0x10000119u, 0x1000011Au, 0x1000011Bu, 0x1000011Cu, 0x1000011Du, 0x10000121u, 0x10000126u,
                          0x10000130u})
        EXPECT_TRUE(PtIsPartyMessage(code)) << std::hex << code;
    EXPECT_FALSE(PtIsPartyMessage(0x1000011E));
}

// Every map of the rule tables: the formation map type follows the type set
// and flag 0x1000000; types 2, 3, 10, 13 and 14 never count; the formation
// map follows flag 0x80000; a challenge outpost is type 4 or 15 in an
// outpost only.
TEST_F(PtUtilTest, MapQuestionsOverEveryMapRow) {
    uint32_t formation = 0, never = 0;
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const MissionClientData* row = ConstMissionGet(map);
        if (!row)
            continue;
        MissionSeamGet()->mapId = map;
        MissionSeamGet()->map = 0;
        MissionSeamApply();
        const uint32_t type = row->type;
        const bool typeOk = type == 0 || type == 1 || (type >= 4 && type <= 9) || type == 11 || type == 12 ||
                            type == 15;
        EXPECT_EQ(PtIsPartyFormationMapType(), typeOk && !(row->flags & 0x1000000)) << map;
        if (type == 2 || type == 3 || type == 10 || type == 13 || type == 14) {
            EXPECT_FALSE(PtIsPartyFormationMapType()) << map;
            ++never;
        }
        formation += PtIsPartyFormationMapType() ? 1 : 0;
        EXPECT_EQ(PtIsFormationMap(), !(row->flags & 0x80000)) << map;
        EXPECT_EQ(PtIsChallengeOutpost(), type == 4 || type == 15) << map;
        MissionSeamGet()->map = 1;
        MissionSeamApply();
        EXPECT_FALSE(PtIsChallengeOutpost()) << map;
        EXPECT_EQ(PtGetMaxPartySize(), row->party[1]) << map;
    }
    EXPECT_GT(formation, 0u);
    EXPECT_GT(never, 0u);
}

// 3 players, 2 heroes, 1 henchman and an extra count of 1 (message 473).
TEST_F(PtUtilTest, PartySizes) {
    OwnParty({pttest::PLAYER, 11, 12}, {{pttest::PLAYER, 50}, {11, 51}}, {60});
    Msg(473).W(pttest::OWN_PARTY).W(1).Feed();
    EXPECT_EQ(PtGetPartySize(0), 7u);
    EXPECT_EQ(PtGetPartySizeNoHenchmen(0), 6u);
    // Parties the client does not hold count as empty.
    EXPECT_EQ(PtGetPartySize(999), 0u);
}

// The leader is the first player; a party without players has the empty
// name rather than a fault.
TEST_F(PtUtilTest, LeaderName) {
    Party(20, {});
    EXPECT_STREQ(PtGetLeaderName(20), L"");
    EXPECT_STREQ(PtGetLeaderName(999), L"");
    Party(21, {pttest::PLAYER});
    EXPECT_STREQ(PtGetLeaderName(21), CharCliPlayerGetName(pttest::PLAYER) ? CharCliPlayerGetName(pttest::PLAYER) : L"");
}

// Whom the player may invite: players neither in the own party nor in a
// party the own party invited; invitable non-player characters that are no
// henchman yet.
TEST_F(PtUtilTest, CanInviteAgent) {
    OwnParty({pttest::PLAYER, 11}, {}, {60});
    Party(30, {12});
    Invited(30);
    AvStandInSetCharLink(1011, 11);
    AvStandInSetCharLink(1012, 12);
    AvStandInSetCharLink(1013, 13);
    AvStandInSetInvitableNpc(60, true);
    AvStandInSetInvitableNpc(61, true);
    const struct {
        uint32_t agent;
        bool can;
        uint32_t link;
    } cases[] = {
        {1011, false, 11},  // a member of the own party
        {1012, false, 12},  // in a party the own party invited
        {1013, true, 13},   // another player
        {60, false, 0},     // a henchman of the own party
        {61, true, 0},      // an invitable non-player character
        {62, false, 0},     // any other agent
    };
    for (const auto& c : cases) {
        uint32_t link = 77;
        EXPECT_EQ(PtCanInviteAgent(c.agent, &link), c.can) << c.agent;
        EXPECT_EQ(link, c.link) << c.agent;
        EXPECT_EQ(PtCanInviteAgent(c.agent), c.can) << c.agent;
    }
    // Withdrawn, the player may be invited again.
    Msg(453).W(30).Feed();
    EXPECT_TRUE(PtCanInviteAgent(1012));
}

}  // namespace
