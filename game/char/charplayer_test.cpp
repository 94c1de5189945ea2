// Characters, players and names, driven through the client's receive rows.
#include <string>

#include "game/agentview/av.h"
#include "testsupport/avfakeenv.h"
#include "game/char/charagent.h"
#include "game/char/charcli.h"
#include "game/char/charcli_test.h"
#include "game/char/charplayer.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli_int.h"
#include "game/party/partycli_int.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;

// The own party 1 of the given players, built by the party protocol's
// messages (unpacked: every field one word).
void CharplayerBuildOwnParty(std::initializer_list<uint32_t> players) {
    const auto feed = [](std::vector<uint32_t> words) { IPartyDispatch(words.data(), nullptr); };
    feed({465, 1});
    for (uint32_t player : players)
        feed({458, 1, player, 0});
    feed({466, 1});
    feed({433, 1, 0});
}

// A text field of `room` 16-bit units as message words.
std::vector<uint32_t> CharplayerText(const wchar_t* text, unsigned room) {
    std::vector<uint16_t> units(room);
    for (unsigned k = 0; text[k] && k + 1 < room; ++k)
        units[k] = (uint16_t)text[k];
    std::vector<uint32_t> words(room / 2);
    memcpy(words.data(), units.data(), words.size() * 4);
    return words;
}

std::vector<uint32_t> Message(std::vector<uint32_t> head, const std::vector<uint32_t>& text,
                              const std::vector<uint32_t>& tail = {}) {
    head.insert(head.end(), text.begin(), text.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Appearance whose profession slot holds 10.
constexpr uint32_t APPEARANCE = 0x40A00001;
constexpr uint32_t CHARPLAYER_TEAM = 0x1234;

class CharPlayerTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        AvInit();
        AvCharRecordCalls(true);
        Context()->playerTeamToken = CHARPLAYER_TEAM;
    }
    void TearDown() override {
        AvCharRecordCalls(false);
        AvShutdown();
        CharCliTest::TearDown();
    }
    vhtest::AvFakeEnv m_avEnv;

    // Message 88: player, agent, appearance, secondary profession, flags.
    static void AddPlayer(uint32_t player, uint32_t agent, const wchar_t* name,
                          uint32_t flags = 0, uint32_t secondary = 2) {
        Dispatch(Message({88, player, agent, APPEARANCE, secondary, flags, 99}, CharplayerText(name, 32)));
    }
    // Message 85: a monster class with its look word and flags.
    static void AddMonster(uint32_t index, uint32_t look, uint32_t flags, const wchar_t* name) {
        Dispatch(Message({85, index, 0, 0, look, 0, flags, 1, 20}, CharplayerText(name, 8)));
    }
    // A character object for an agent the simulation knows, on a team.
    CharCliChar* Create(uint32_t agent, uint32_t classId, uint32_t team = CHARPLAYER_TEAM) {
        m_sim.agents[agent].teamToken = team;
        CharCliChar* object = new CharCliChar(agent, classId);
        object->OnNotify(CharCliCharNotify{CHAR_NOTIFY_CREATE, agent, 0});
        return object;
    }
    static std::wstring DisplayName(const wchar_t* name) {
        return TextEncode(CHAR_PLAYER_NAME_TEXT, {{TEXT_PARAM_STR1, name}});
    }
};

TEST_F(CharPlayerTest, TheControlledAgentNeedsTheMissionClientsPlayerId) {
    AddPlayer(3, 44, L"Ann");
    const unsigned players = Context()->players.Count();
    // Before the player id is known nothing is asked of the table.
    EXPECT_EQ(0u, CharCliAgentGetControlled());
    EXPECT_EQ(players, Context()->players.Count());
    IMissionCliGetContext()->playerId = 3;
    EXPECT_EQ(44u, CharCliAgentGetControlled());
    // A player beyond the table grows it, with a record of no agent.
    IMissionCliGetContext()->playerId = 40;
    EXPECT_EQ(0u, CharCliAgentGetControlled());
    EXPECT_EQ(41u, Context()->players.Count());
    // Above the ceiling nothing grows.
    IMissionCliGetContext()->playerId = CHAR_PLAYER_ID_MAX + 1;
    EXPECT_EQ(0u, CharCliAgentGetControlled());
    EXPECT_EQ(41u, Context()->players.Count());
}

TEST_F(CharPlayerTest, PlayerMessagesFillTheRecords) {
    AddPlayer(3, 44, L"Ann", 0x800, 7);
    const CharPlayer& ann = Context()->players[3];
    EXPECT_EQ(44u, ann.agentId);
    EXPECT_EQ(APPEARANCE, ann.info.word[3]);
    EXPECT_EQ(0x808u, ann.info.word[4]);
    EXPECT_EQ(10u, ann.info.word[5]);
    EXPECT_EQ(7u, ann.info.word[6]);
    EXPECT_STREQ(L"Ann", CharCliPlayerGetCharName(3));
    EXPECT_EQ(DisplayName(L"Ann"), CharCliPlayerGetName(3));
    // The agent view hears both professions.
    EXPECT_EQ(AvCharRecordedCalls(), std::vector<std::string>{"AvCharSetProfessions 44 10 7"});
    EXPECT_EQ(3u, CharCliPlayerFindByName(L"Ann"));
    EXPECT_EQ(0u, CharCliPlayerFindByName(L"ann"));
    EXPECT_EQ(0u, CharCliPlayerFindByName(nullptr));
    // A PvP character only once the player id is its own.
    EXPECT_FALSE(CharCliIsPvpCharacter());
    Context()->playerId = 3;
    EXPECT_TRUE(CharCliIsPvpCharacter());

    // 87 names a player without an agent; the own name overrides.
    Dispatch(Message({87, 5}, CharplayerText(L"Bo", 32)));
    EXPECT_EQ(0u, Context()->players[5].agentId);
    EXPECT_EQ(DisplayName(L"Bo"), CharCliPlayerGetName(5));
    // A name carrying the coded strings' control words (1 to 9) shows them
    // as U+FFFD in the display name.
    Dispatch(Message({87, 6}, CharplayerText(L"B\x01o\x09", 32)));
    EXPECT_EQ(DisplayName(L"B\xFFFDo\xFFFD"), CharCliPlayerGetName(6));
    Dispatch(Message({174}, CharplayerText(L"Me", 32)));
    EXPECT_STREQ(L"Me", CharCliPlayerGetName(3));
    EXPECT_EQ(nullptr, CharCliPlayerGetName(200));

    // 243 stores the value and tells the windows.
    Dispatch({243, 5, 77});
    EXPECT_EQ(77u, CharCliPlayerGetValue(5));
    EXPECT_EQ(m_sim.Of(CHAR_MSG_PLAYER_VALUE), (std::vector<Broadcast>{{CHAR_MSG_PLAYER_VALUE, {5, 77}, 0}}));
}

// The own character's level is its agent's level value (agent value kinds
// 36 and 37), its campaign its race (appearance slot 4, chapter - 1) plus
// one; both 0 while unknown.
TEST_F(CharPlayerTest, TheOwnLevelAndCampaignComeFromTheOwnPlayer) {
    struct Case {
        uint32_t race;
        uint32_t campaign;
    };
    const Case cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "race " << c.race);
        CharCliContextReset();
        EXPECT_EQ(0u, CharCliGetLevel());
        EXPECT_EQ(0u, CharCliGetCampaign());
        const uint32_t appearance = (APPEARANCE & 0x3FFFFFFF) | c.race << 30;
        Dispatch(Message({88, 3, 44, appearance, 2, 0, 99}, CharplayerText(L"Ann", 32)));
        AddPlayer(4, 45, L"Bo");
        // Not yet the own player.
        EXPECT_EQ(0u, CharCliGetCampaign());
        Context()->playerId = 3;
        EXPECT_EQ(c.campaign, CharCliGetCampaign());
        // No level value yet; another agent's is not the own one.
        EXPECT_EQ(0u, CharCliGetLevel());
        Dispatch({158, 37, 45, 9});
        EXPECT_EQ(0u, CharCliGetLevel());
        Dispatch({158, 37, 44, 17});
        EXPECT_EQ(17u, CharCliGetLevel());
        Dispatch({159, 36, 44, 0, 18});
        EXPECT_EQ(18u, CharCliGetLevel());
        // A player record that only has a name (message 87) says no race.
        Dispatch(Message({87, 5}, CharplayerText(L"Cy", 32)));
        Context()->playerId = 5;
        EXPECT_EQ(0u, CharCliGetCampaign());
        EXPECT_EQ(0u, CharCliGetLevel());
    }
    // Leaving the game server forgets both.
    Context()->playerId = 3;
    EXPECT_EQ(18u, CharCliGetLevel());
    CharCliContextReset();
    EXPECT_EQ(0u, CharCliGetLevel());
    EXPECT_EQ(0u, CharCliGetCampaign());
}

TEST_F(CharPlayerTest, RemovingAPlayerTakesItsAgentOutFirstAndKeepsTheNames) {
    AddPlayer(3, 44, L"Ann");
    Dispatch({169, 44, 9, CHAR_CLASS_PLAYER_BASE + 3});
    Dispatch({169, 45, 9, CHAR_CLASS_MONSTER_BASE + 1});
    Dispatch({112, 44});
    Dispatch({153, 44, 0x01000005});
    ASSERT_TRUE(CharCliAgentIsDisplayed(44));
    AvCharRecordCalls(true);
    m_sim.broadcasts.clear();

    Dispatch({89, 3});
    EXPECT_FALSE(CharCliAgentIsDisplayed(44));
    EXPECT_TRUE(CharCliAgentIsDisplayed(45));
    uint32_t cursor = 0;
    EXPECT_EQ(0u, CharCliHenchmanEnum(&cursor));
    EXPECT_EQ(AvCharRecordedCalls(), std::vector<std::string>{"AvCharResetStored 44"});
    EXPECT_EQ(m_sim.broadcasts,
              (std::vector<Broadcast>{{CHAR_MSG_HENCHMAN_REMOVED, {44}, 0}}));
    EXPECT_EQ(0u, Context()->agentExtras[44].infoOverride);
    const CharPlayer& ann = Context()->players[3];
    EXPECT_EQ(0u, ann.agentId);
    for (uint32_t word : ann.info.word)
        EXPECT_EQ(0u, word);
    EXPECT_STREQ(L"Ann", ann.charName.Get());
    EXPECT_EQ(DisplayName(L"Ann"), ann.displayName.Get());
}

TEST_F(CharPlayerTest, NameOverridesAndOverrideClasses) {
    AddMonster(2, 0x222, 0, L"Wolf");
    AddMonster(4, 0x444, 0, L"Bear");
    Context()->monsters[2].info.word[7] = 0x2007;
    Context()->monsters[4].info.word[7] = 0x4007;
    Create(30, CHAR_CLASS_MONSTER_BASE + 2);
    EXPECT_STREQ(L"Wolf", CharCliAgentGetName(30));
    EXPECT_EQ(0x222u, CharCliAgentGetLook(30));
    EXPECT_EQ(0x2007u, CharCliAgentGetKindValue(30));

    // The override class gives the look and kind, not the name.
    AvCharRecordCalls(true);
    Dispatch({173, 30, 4});
    EXPECT_EQ(0x444u, CharCliAgentGetLook(30));
    EXPECT_EQ(0x4007u, CharCliAgentGetKindValue(30));
    EXPECT_STREQ(L"Wolf", CharCliAgentGetName(30));
    Dispatch({173, 30, 0});
    EXPECT_EQ(0x222u, CharCliAgentGetLook(30));
    EXPECT_EQ(AvCharRecordedCalls(),
              (std::vector<std::string>{"AvCharTransform 30 0x20000004", "AvCharUntransform 30"}));
    // The extra record's look wins while its top byte is set.
    Dispatch({153, 30, 0x00FFFFFF});
    EXPECT_EQ(0x222u, CharCliAgentGetLook(30));
    Dispatch({153, 30, 0x01000009});
    EXPECT_EQ(0x01000009u, CharCliAgentGetLook(30));

    // A name override, even an empty one, replaces the name; a displayed
    // agent's windows hear of a change only.
    Dispatch(Message({154, 30}, CharplayerText(L"Rex", 32)));
    EXPECT_STREQ(L"Rex", CharCliAgentGetName(30));
    Dispatch(Message({154, 30}, CharplayerText(L"", 32)));
    EXPECT_STREQ(L"", CharCliAgentGetName(30));
    EXPECT_TRUE(m_sim.Of(CHAR_MSG_AGENT_NAME).empty());
    Dispatch({169, 30, 9, CHAR_CLASS_MONSTER_BASE + 2});
    Dispatch(Message({154, 30}, CharplayerText(L"Fang", 32)));
    Dispatch(Message({154, 30}, CharplayerText(L"Fang", 32)));
    EXPECT_EQ(1u, m_sim.Of(CHAR_MSG_AGENT_NAME).size());

    // Agents the agent system does not know are named by text 3.
    EXPECT_EQ(std::wstring(TextEncodeId(3)), CharCliAgentGetName(31));

    // The controlled agent answers with the own name once it is set.
    AddPlayer(3, 44, L"Ann");
    Create(44, CHAR_CLASS_PLAYER_BASE + 3);
    EXPECT_EQ(DisplayName(L"Ann"), CharCliAgentGetName(44));
    Dispatch(Message({174}, CharplayerText(L"Me", 32)));
    EXPECT_EQ(DisplayName(L"Ann"), CharCliAgentGetName(44));
    IMissionCliGetContext()->playerId = 3;
    EXPECT_STREQ(L"Me", CharCliAgentGetName(44));
}

TEST_F(CharPlayerTest, RelationTable) {
    struct Case {
        uint32_t token;
        bool isPlayer;
        uint32_t flags;
        uint32_t relation;
    };
    const Case cases[] = {
        {CHARPLAYER_TEAM, true, 0, 1},          {CHARPLAYER_TEAM, false, 0x10, 1},     {CHARPLAYER_TEAM, false, 0x20, 1},
        {CHARPLAYER_TEAM, false, 0x210, 1},     {CHARPLAYER_TEAM, false, 0x200, 6},    {CHARPLAYER_TEAM, false, 0x300, 6},
        {CHARPLAYER_TEAM, false, 0x100, 5},     {CHARPLAYER_TEAM, false, 0, 4},        {CHARPLAYER_TEAM, false, 0x4000, 4},
        {0x616E696D, false, 0, 2},   {0x616E696D, true, 0x30, 2}, {0x6E6F6E63, false, 0, 6},
        {0x6E6F6E6E, true, 0, 6},    {0x6E6F6E6E, false, 0x100, 6}, {0x7777, false, 0x30, 3},
        {0, true, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.token << " " << c.isPlayer << " "
                                        << c.flags);
        EXPECT_EQ(c.relation, ICharRelationOf(c.token, CHARPLAYER_TEAM, c.isPlayer, c.flags));
    }
    // Through the agents: a player of another team, a monster of the
    // neutral teams, an allied monster with flag 0x100.
    AddPlayer(3, 40, L"Ann");
    AddMonster(1, 0, 0x100, L"Guard");
    Create(40, CHAR_CLASS_PLAYER_BASE + 3, 0x999);
    Create(41, CHAR_CLASS_MONSTER_BASE + 1, 0x6E6F6E63);
    Create(42, CHAR_CLASS_MONSTER_BASE + 1, 0x616E696D);
    Create(43, CHAR_CLASS_MONSTER_BASE + 1, CHARPLAYER_TEAM);
    EXPECT_EQ(3u, CharCliAgentGetRelation(40));
    EXPECT_EQ(6u, CharCliAgentGetRelation(41));
    EXPECT_EQ(2u, CharCliAgentGetRelation(42));
    EXPECT_EQ(5u, CharCliAgentGetRelation(43));
    EXPECT_FALSE(CharCliRelationIsFriendly(3));
    for (uint32_t relation : {1u, 2u, 4u, 5u, 6u})
        EXPECT_TRUE(CharCliRelationIsFriendly(relation));
}

TEST_F(CharPlayerTest, ServerValuesThatBreakARuleAreDroppedWithALogLine) {
    struct Case {
        const char* name;
        std::vector<uint32_t> message;
        const wchar_t* log;
    };
    const uint32_t BAD = 0xF0000001;
    const Case cases[] = {
        {"87", Message({87, BAD}, CharplayerText(L"X", 32)), L"Message 87 dropped: player id 0xf0000001"},
        {"88", Message({88, BAD, 5, APPEARANCE, 2, 0, 0}, CharplayerText(L"X", 32)),
         L"Message 88 dropped: player id 0xf0000001"},
        {"89", {89, BAD}, L"Message 89 dropped: player id 0xf0000001"},
        {"175", {175, BAD, 3}, L"Player link value dropped"},
        {"176", {176, BAD, 3}, L"Player link dropped"},
        {"243", {243, BAD, 3}, L"Message 243 dropped: player id 0xf0000001"},
        {"88 above the ceiling", Message({88, CHAR_PLAYER_ID_MAX + 1, 5, 0, 0, 0, 0}, CharplayerText(L"X", 32)),
         L"Message 88 dropped: player 16384 is out of range"},
        {"85 above the ceiling", Message({85, CHAR_MONSTER_ID_MAX + 1, 0, 0, 0, 0, 0, 0, 0}, CharplayerText(L"X", 8)),
         L"Message 85 dropped: monster 65536 is out of range"},
        {"49 before 48", Message({49}, CharplayerText(L"X", 32)), L"Message 49 dropped: no account name record"},
        {"50 before 48", {50, 1, 2, 3, 4, 5, 6}, L"Message 50 dropped: no account name record"},
        {"173 for no character", {173, 99, 4}, L"Message 173 dropped: agent 99 is no character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::LogCapture log;
        Dispatch(c.message);
        EXPECT_EQ(1u, log.Count(2, c.log));
    }
    EXPECT_EQ(0u, Context()->players.Count());
    EXPECT_EQ(0u, Context()->monsters.Count());
    EXPECT_EQ(nullptr, CharCliGetAccountName());
    EXPECT_TRUE(AvCharRecordedCalls().empty());
    EXPECT_TRUE(m_sim.broadcasts.empty());
}

TEST_F(CharPlayerTest, AccountNameRecord) {
    Dispatch(Message({48}, CharplayerText(L"acct", 32), {1, 2, 3, 4, 5, 6}));
    const CharAcctNameData* record = CharCliGetAccountName();
    ASSERT_NE(nullptr, record);
    EXPECT_STREQ(L"acct", record->name.Get());
    EXPECT_EQ(6u, record->value[5]);
    Dispatch(Message({49}, CharplayerText(L"other", 32)));
    EXPECT_STREQ(L"other", record->name.Get());
    Dispatch({50, 9, 8, 7, 6, 5, 4});
    EXPECT_EQ(9u, record->value[0]);
    // A second 48 replaces the record, with a log line.
    vhtest::LogCapture log;
    Dispatch(Message({48}, CharplayerText(L"again", 32), {0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(1u, log.Count(2, L"Message 48: the account name record is replaced"));
    EXPECT_STREQ(L"again", CharCliGetAccountName()->name.Get());
    EXPECT_EQ(1u, CharCliGetAccountName()->value[5]);
    const uint32_t codes[] = {CHAR_MSG_ACCT_NAME_DATA, CHAR_MSG_ACCT_NAME, CHAR_MSG_ACCT_VALUES,
                              CHAR_MSG_ACCT_NAME_DATA};
    ASSERT_EQ(4u, m_sim.broadcasts.size());
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_EQ(codes[k], m_sim.broadcasts[k].msgId);
    // The reset forgets it.
    CharCliContextReset();
    EXPECT_EQ(nullptr, CharCliGetAccountName());
}

TEST_F(CharPlayerTest, PartyValuesAndHenchmen) {
    // 52 calls a target for a player of the own party; one outside it
    // changes nothing.
    CharplayerBuildOwnParty({7});
    Dispatch({52, 7, 123});
    Dispatch({52, 8, 456});
    ASSERT_EQ(1u, PartyCliGetPlayerCount(0));
    EXPECT_EQ(123u, PartyCliGetPlayer(0, 0)->calledTarget);
    EXPECT_EQ(7u, PartyCliGetCaller(0)->playerId);
    EXPECT_FALSE(PartyCliFindPlayer(0, 8));
    Dispatch({112, 9});
    Dispatch({112, 5});
    Dispatch({112, 9});
    uint32_t cursor = 0;
    EXPECT_EQ(5u, CharCliHenchmanEnum(&cursor));
    EXPECT_EQ(9u, CharCliHenchmanEnum(&cursor));
    EXPECT_EQ(0u, CharCliHenchmanEnum(&cursor));
    Dispatch({111, 1});
    EXPECT_EQ(1u, CharCliGetPartyFormationFlag());
    Dispatch({241, 0xABCD});
    EXPECT_EQ(0xABCDu, Context()->playerTeamToken);
}

// On a game map an agent shown with a team key becomes a minion of each
// party of that team (the mission client's list), and leaves them when it
// goes; elsewhere the parties hear nothing.
TEST_F(CharPlayerTest, TeamAgentsAreMinionsOfTheTeamsParties) {
    MissionCliContext* mission = IMissionCliGetContext();
    for (uint32_t party : {5u, 6u}) {
        auto team = std::make_unique<MissionTeamParty>();
        team->teamToken = 9;
        team->partyId = party;
        mission->teamPartyOrder.push_back(team.get());
        mission->teamParties[party] = std::move(team);
    }
    Dispatch({169, 44, 9, CHAR_CLASS_MONSTER_BASE + 1});
    Dispatch({169, 45, 8, CHAR_CLASS_MONSTER_BASE + 1});
    for (uint32_t party : {5u, 6u}) {
        ASSERT_EQ(1u, PartyCliGetMinionCount(party)) << party;
        EXPECT_EQ(44u, *PartyCliGetMinion(party, 0)) << party;
        EXPECT_NE(nullptr, PartyCliGetMemberByAgent(party, 44)) << party;
    }
    CharCliOnAgentRemove(44);
    EXPECT_EQ(0u, PartyCliGetMinionCount(5));
    EXPECT_EQ(0u, PartyCliGetMinionCount(6));

    MissionSeamGet()->map = MISSION_CLI_MAP_OUTPOST;
    MissionSeamApply();
    Dispatch({169, 46, 9, CHAR_CLASS_MONSTER_BASE + 1});
    EXPECT_EQ(0u, PartyCliGetMinionCount(5));
    mission->teamPartyOrder.clear();
    mission->teamParties.clear();
}

TEST_F(CharPlayerTest, MonsterValuesSkipTheMaskedEntries) {
    AddMonster(2, 0, 0, L"Wolf");
    Dispatch({86, 2, 4, 10, 11, 12, 13});
    CharCliChar* wolf = Create(30, CHAR_CLASS_MONSTER_BASE + 2);
    wolf->m_valueMask = 0x5;
    std::vector<uint32_t> seen;
    uint32_t cursor = 0;
    uint32_t value;
    while (CharCliAgentEnumValues(30, &cursor, &value))
        seen.push_back(value);
    EXPECT_EQ(seen, (std::vector<uint32_t>{11, 13}));
    // A new class message empties the list.
    AddMonster(2, 0, 0, L"Wolf");
    cursor = 0;
    EXPECT_FALSE(CharCliAgentEnumValues(30, &cursor, &value));
}

// The look of a player agent for the dolls: its appearance word, and the
// five visible pieces (equipment slots 4, 2, 6, 3, 5) as the equipment
// messages left them: composite id and dye material of a composite item,
// and its colour word.
TEST_F(CharPlayerTest, AppearanceAndVisiblePiecesOfAPlayerAgent) {
    AddPlayer(3, 44, L"Ann");
    AddMonster(1, 0x1000, 0, L"Imp");
    Create(44, CHAR_CLASS_PLAYER_BASE + 3);
    Create(45, CHAR_CLASS_MONSTER_BASE + 1);
    bool existed = false;
    // Item 60: a composite look (file word 0x10123) of material 5 and dye
    // word 0xE038; item 61 has no composite look; item 62 no composite id.
    ASSERT_TRUE(ItemCliItemSetBasic(60, 0x10123, 11, 5, 0xE038, 0, 0, ITEM_FLAG_COMPOSITE, 0, &existed));
    ASSERT_TRUE(ItemCliItemSetBasic(61, 0x456, 11, 5, 0xE038, 0, 0, 0, 0, &existed));
    ASSERT_TRUE(ItemCliItemSetBasic(62, 0x10000, 11, 5, 0xE038, 0, 0, ITEM_FLAG_COMPOSITE, 0, &existed));
    Dispatch({109, 44, 0, 0, 61, 0, 60, 0, 62, 0, 0});
    Dispatch({109, 45, 0, 0, 0, 0, 60, 0, 0, 0, 0});
    EXPECT_EQ(CharCliAgentGetAppearance(44), APPEARANCE);
    EXPECT_EQ(CharCliAgentGetAppearance(45), 0u);  // a monster
    EXPECT_EQ(CharCliAgentGetAppearance(46), 0u);  // no character
    const struct {
        uint32_t agent, piece, item, color;
    } cases[] = {
        {44, 0, 0x50123, 0xE038},  // slot 4: item 60
        {44, 1, 0, 0},             // slot 2: item 61 has no composite look
        {44, 2, 0, 0},             // slot 6: item 62 has composite id 0
        {44, 3, 0, 0},             // slot 3: empty
        {44, 4, 0, 0},
        {45, 0, 0, 0},             // a monster shows no pieces
        {46, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharCliAgentGetEquipItem(c.agent, c.piece), c.item) << c.agent << " " << c.piece;
        EXPECT_EQ(CharCliAgentGetEquipColor(c.agent, c.piece), c.color) << c.agent << " " << c.piece;
    }
    EXPECT_ASSERTS(CharCliAgentGetEquipItem(44, 5), "slot < 5");
    ItemCliReset();
}

}  // namespace
