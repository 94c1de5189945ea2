// Commands of the controlled character: what each checks and which message
// it sends (on the recording connection), with the agent simulation's record
// of stops and moves.
#include <cmath>
#include <functional>
#include <string>

#include "game/char/charagent.h"
#include "game/char/charcli.h"
#include "game/char/charcli_test.h"
#include "game/char/charcmd.h"
#include "game/char/charplayer.h"
#include "game/char/charscore.h"
#include "game/char/charskill.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/party/partycli_int.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;
using vhtest::Point;

// The own party 1 of the given players, built by the party protocol's
// messages (unpacked: every field one word).
void BuildOwnParty(std::initializer_list<uint32_t> players) {
    const auto feed = [](std::vector<uint32_t> words) { IPartyDispatch(words.data(), nullptr); };
    feed({465, 1});
    for (uint32_t player : players)
        feed({458, 1, player, 0});
    feed({466, 1});
    feed({433, 1, 0});
}

constexpr uint32_t CHARCMD_AGENT = 7;
constexpr uint32_t CHARCMD_PLAYER = 3;
constexpr uint32_t CHARCMD_TEAM = 5;
constexpr uint32_t SEALED_DECK_MAP = 796;

// Skills of the table by what using them does.
struct Skills {
    uint32_t attack = 0;      // type 14: message 37
    uint32_t stops = 0;       // stops the character first
    uint32_t keepType = 0;    // type 3: keeps the action
    uint32_t keepFlag = 0;    // flag 0x800000 keeps the action
    uint32_t noUse = 0;       // type 0 or 17: never sent
    uint32_t chapter2 = 0;    // of chapter 2, stops
};

bool KeepsAction(uint32_t type) {
    return type == 3 || type == 15 || type == 16 || type == 20;
}

Skills FindSkills() {
    Skills s;
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        const SkillData* d = ConstSkillGet(skill);
        const bool flag = (d->flags & SKILLFLAG_KEEP_ACTION) != 0;
        const bool never = d->type == 0 || d->type == 17;
        if (never) {
            if (!s.noUse)
                s.noUse = skill;
            continue;
        }
        if (d->chapter == 2 && !flag && !KeepsAction(d->type) && d->type != 14 && !s.chapter2)
            s.chapter2 = skill;
        if (d->chapter != 0)
            continue;
        if (d->type == 14 && !flag && !s.attack)
            s.attack = skill;
        else if (d->type == 3 && !flag && !s.keepType)
            s.keepType = skill;
        else if (flag && !KeepsAction(d->type) && d->type != 14 && !s.keepFlag)
            s.keepFlag = skill;
        else if (!flag && !KeepsAction(d->type) && d->type != 14 && !s.stops)
            s.stops = skill;
    }
    return s;
}

// What had happened when each block went out: the broadcasts and the
// simulation's calls recorded by then.
struct SendMoment {
    uint32_t id;
    size_t broadcasts;
    size_t calls;
};
std::vector<SendMoment> s_moments;

void SendAndNote(MsgConn* mc, unsigned bytes, const void* data) {
    uint32_t id;
    memcpy(&id, data, 4);
    const vhtest::CharAgentSimFake* sim = vhtest::CharAgentSimFake::Current();
    s_moments.push_back({id, sim->broadcasts.size(), sim->calls.size()});
    RecordingMsgConn::SendData(mc, bytes, data);
}

class CharCmdTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        static const CharMsgTestHooks hooks = {RecordingMsgConn::Connection, SendAndNote};
        CharMsgSetTestHooks(&hooks);
        s_moments.clear();
        Context()->playerId = CHARCMD_PLAYER;
        Context()->playerTeamToken = CHARCMD_TEAM;
        m_sim.agents[CHARCMD_AGENT].teamToken = CHARCMD_TEAM;
        m_sim.agents[CHARCMD_AGENT].point = Point(10, 10);
        m_player = Create(CHARCMD_AGENT, CHAR_CLASS_PLAYER_BASE + CHARCMD_PLAYER);
        ASSERT_EQ(m_player, Context()->playerControlledChar);
        SetControlledPlayer(CHARCMD_PLAYER, CHARCMD_AGENT);
        MissionSeamSetChapterMasks(0x3E, 0x3E);
        Sent();
        m_sim.calls.clear();
        m_sim.broadcasts.clear();
    }
    void TearDown() override {
        ItemCliReset();
        CharCliTest::TearDown();
    }

    CharCliChar* Create(uint32_t agent, uint32_t classId, uint32_t team = CHARCMD_TEAM) {
        m_sim.agents[agent].teamToken = team;
        CharCliChar* object = new CharCliChar(agent, classId);
        object->OnNotify(CharCliCharNotify{CHAR_NOTIFY_CREATE, agent, 0});
        return object;
    }
    static void SetMap(uint32_t map, uint32_t mapId = 100) {
        MissionSeamGet()->map = map;
        MissionSeamGet()->mapId = mapId;
        MissionSeamApply();
    }
    // Puts skill in hot key 0 of the controlled agent's bar.
    static void Bar(uint32_t skill) {
        std::vector<uint32_t> message = {217, CHARCMD_AGENT, 1, skill, 0, 0, 0, 0, 0, 0, 0,
                                         1,   0,     0, 0, 0, 0, 0, 0, 0, 1};
        Dispatch(message);
    }
    static std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const std::vector<uint32_t>& block : Sent())
            ids.push_back(block[0]);
        return ids;
    }
    bool Stopped() const {
        for (const std::string& call : m_sim.calls)
            if (call == "tracker-reset 7")
                return true;
        return false;
    }

    const Skills m_skills = FindSkills();
    CharCliChar* m_player = nullptr;
};

TEST_F(CharCmdTest, UsingASkillChecksMapLifeSlotAndChapter) {
    ASSERT_NE(0u, m_skills.stops);
    ASSERT_NE(0u, m_skills.chapter2);
    Bar(m_skills.stops);

    // An outpost, a dead character or an empty slot send nothing.
    SetMap(MISSION_CLI_MAP_OUTPOST);
    CharCliPlayerUseSkill(CHARCMD_AGENT, 0, 9, 0);
    SetMap(MISSION_CLI_MAP_GAME);
    m_player->m_serverFlags = CHAR_STATUS_DEAD;
    CharCliPlayerUseSkill(CHARCMD_AGENT, 0, 9, 0);
    m_player->m_serverFlags = 0;
    CharCliPlayerUseSkill(CHARCMD_AGENT, 1, 9, 0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(Stopped());
    EXPECT_FALSE(CharCliSkillIsPending(CHARCMD_AGENT, 0));

    // A chapter outside the mask: refused on ordinary maps, sent on the
    // sealed-deck maps; the PvP mask for a PvP character.
    Bar(m_skills.chapter2);
    MissionSeamSetChapterMasks(0x38, 0x04);
    CharCliPlayerUseSkill(CHARCMD_AGENT, 0, 9, 0);
    EXPECT_TRUE(Sent().empty());
    Context()->players[CHARCMD_PLAYER].info.word[4] = 0x800;
    CharCliPlayerUseSkill(CHARCMD_AGENT, 0, 9, 0);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{68});
    Context()->players[CHARCMD_PLAYER].info.word[4] = 0;
    SetMap(MISSION_CLI_MAP_GAME, SEALED_DECK_MAP);
    Dispatch({225, CHARCMD_AGENT, m_skills.chapter2, 0});
    CharCliPlayerUseSkill(CHARCMD_AGENT, 0, 9, 0);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{68});

    // A skill that is never used.
    if (m_skills.noUse) {
        Bar(m_skills.noUse);
        CharCliPlayerUseSkill(CHARCMD_AGENT, 0, 9, 0);
        EXPECT_TRUE(Sent().empty());
    }
}

TEST_F(CharCmdTest, SkillMessagesStopsAndPendingUses) {
    SetMap(MISSION_CLI_MAP_GAME);
    struct Case {
        const char* name;
        uint32_t skill;
        uint32_t message;
        bool stops;
    };
    const Case cases[] = {
        {"attack", m_skills.attack, 37, true},
        {"plain", m_skills.stops, 68, true},
        {"type 3 keeps the action", m_skills.keepType, 68, false},
        {"flag 0x800000 keeps the action", m_skills.keepFlag, 68, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(0u, c.skill);
        Bar(c.skill);
        m_sim.calls.clear();
        m_sim.broadcasts.clear();
        s_moments.clear();
        CharCliPlayerUseSkill(CHARCMD_AGENT, 0, 9, 1);
        const std::vector<std::vector<uint32_t>> sent = Sent();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ((std::vector<uint32_t>{c.message, c.skill, 0, 9, 1}),
                  std::vector<uint32_t>(sent[0].begin(), sent[0].begin() + 5));
        EXPECT_EQ(c.stops, Stopped());
        // The pending use and any stop came before the message.
        ASSERT_EQ(1u, s_moments.size());
        EXPECT_EQ(m_sim.broadcasts.size(), s_moments[0].broadcasts);
        EXPECT_EQ(m_sim.calls.size(), s_moments[0].calls);
        const std::vector<Broadcast> pending = m_sim.Of(CHAR_MSG_SKILL_PENDING);
        ASSERT_EQ(1u, pending.size());
        EXPECT_EQ((std::vector<uint32_t>{CHARCMD_AGENT, c.skill, 0, 1}), pending[0].words);
        Dispatch({225, CHARCMD_AGENT, c.skill, 0});
    }
}

TEST_F(CharCmdTest, MoveKindTable) {
    struct Case {
        float forward;
        float side;
        uint32_t kind;
    };
    const Case cases[] = {
        {1, -1, 2}, {1, 0, 1},  {1, 1, 3},  {-1, -1, 5}, {-1, 0, 4},
        {-1, 1, 6}, {0, -1, 7}, {0, 0, 1},  {0, 1, 8},   {0.5f, -0.25f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.forward << " " << c.side);
        EXPECT_EQ(c.kind, CharCliWalkMoveKind(c.forward, c.side));
    }
}

TEST_F(CharCmdTest, WalkingByDirection) {
    // Both signs 0 walk as plain forward; the message carries the scaled
    // direction and the kind.
    m_sim.walkAnswers.push_back({{Point(20, 10)}, 1});
    CharCliWalkDirection(1, 0, 2.0f, 0, 0, true);
    const std::vector<std::vector<uint32_t>> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<uint32_t>{59, Bits(10), Bits(10), 0, Bits(2), Bits(0), 1}), sent[0]);
    EXPECT_FALSE(Stopped());
    // Without the send flag nothing goes out.
    m_sim.walkAnswers.push_back({{Point(20, 10)}, 1});
    CharCliWalkDirection(1, 0, 2.0f, 1, 1, false);
    EXPECT_TRUE(Sent().empty());
    // A refused move stops; off walkable ground every agent resyncs.
    m_sim.calls.clear();
    m_sim.walkable = false;
    CharCliWalkDirection(1, 0, 2.0f, 1, 0, true);
    EXPECT_TRUE(Stopped());
    EXPECT_EQ("resync", m_sim.calls.back());
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{59});
    // A dead character does not walk.
    m_player->m_serverFlags = CHAR_STATUS_DEAD;
    CharCliWalkDirection(1, 0, 2.0f, 1, 0, true);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CharCmdTest, WalkingToAPointStaysInsideTheMap) {
    struct Case {
        float x, y;
        bool sent;
    };
    const Case cases[] = {
        {2048, 0, false}, {0, 2048, false}, {-2048, 0, true}, {0, -2048, true},
        {2047.9f, 2047.9f, true}, {-2048.5f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        CharCliWalkToPoint(c.x, c.y);
        const std::vector<std::vector<uint32_t>> sent = Sent();
        if (c.sent) {
            ASSERT_EQ(1u, sent.size());
            EXPECT_EQ((std::vector<uint32_t>{60, Bits(c.x), Bits(c.y), 0}), sent[0]);
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
}

TEST_F(CharCmdTest, StoppingSendsOnlyAfterAMoveOfOneUnit) {
    // The first stop after creation always goes out.
    CharCliWalkStop();
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{69, Bits(10), Bits(10), 0}}), Sent());
    m_sim.calls.clear();
    m_sim.agents[CHARCMD_AGENT].point = Point(10.99f, 10.99f);
    CharCliWalkStop();
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(m_sim.calls.empty());
    m_sim.agents[CHARCMD_AGENT].point = Point(11.0f, 10.0f);
    CharCliWalkStop();
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{69, Bits(11), Bits(10), 0}}), Sent());
    EXPECT_EQ(m_sim.calls, std::vector<std::string>{"stop 7"});
    // Another plane counts as a move.
    m_sim.agents[CHARCMD_AGENT].point = Point(11.0f, 10.0f, 1);
    CharCliWalkStop();
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{69});
}

TEST_F(CharCmdTest, TransactionsSendQuantitiesOnlyWhenOneDiffers) {
    for (uint32_t item : {50u, 51u}) {
        bool existed;
        ASSERT_TRUE(ItemCliItemSetBasic(item, 1000 + item, 0, 0, 0, 0, 0, 0, 0, &existed));
    }
    ASSERT_TRUE(ItemCliItemSetDetail(50, 0, 3, L"\x1100", 0, nullptr));
    ASSERT_TRUE(ItemCliItemSetDetail(51, 0, 5, L"\x1100", 0, nullptr));
    const uint32_t items[2] = {50, 51};
    const uint32_t match[2] = {3, 5};
    const uint32_t differ[2] = {3, 4};
    CharCliSendTransaction(CHAR_TRANSACTION_SELL, 0, 2, items, match, 100, 0, nullptr, nullptr);
    CharCliSendTransaction(CHAR_TRANSACTION_SELL, 0, 2, items, nullptr, 100, 0, nullptr, nullptr);
    CharCliSendTransaction(CHAR_TRANSACTION_SELL, 0, 2, items, differ, 100, 0, nullptr, nullptr);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{72, 72, 75}));
    m_player->m_serverFlags = CHAR_STATUS_DEAD;
    CharCliSendTransaction(CHAR_TRANSACTION_SELL, 0, 2, items, match, 100, 0, nullptr, nullptr);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CharCmdTest, TargetTable) {
    // The scripted agents: 20 a living ally player in the party, 21 a dead
    // ally player in the party, 22 a dead ally player outside it, 23 a
    // living foe monster, 24 a dead ally monster with flags 0x8 (and 25 the
    // same with status bit 0x4), 26 a living ally monster with flags 0x4300,
    // 27 a dead pet of the controlled agent, 28 a dead pet of another.
    Dispatch({85, 1, 0, 0, 0, 0, 0x8, 0, 0, 0});
    Dispatch({85, 2, 0, 0, 0, 0, 0x4300, 0, 0, 0});
    Dispatch({85, 3, 0, 0, 0, 0, 0, 0, 0, 0});
    Create(20, CHAR_CLASS_PLAYER_BASE + 10);
    Create(21, CHAR_CLASS_PLAYER_BASE + 11)->m_serverFlags = CHAR_STATUS_DEAD;
    Create(22, CHAR_CLASS_PLAYER_BASE + 12)->m_serverFlags = CHAR_STATUS_DEAD;
    Create(23, CHAR_CLASS_MONSTER_BASE + 3, 0x999);
    Create(24, CHAR_CLASS_MONSTER_BASE + 1)->m_serverFlags = CHAR_STATUS_DEAD;
    Create(25, CHAR_CLASS_MONSTER_BASE + 1)->m_serverFlags = CHAR_STATUS_DEAD | 0x4;
    Create(26, CHAR_CLASS_MONSTER_BASE + 2);
    Create(27, CHAR_CLASS_MONSTER_BASE + 3)->m_serverFlags = CHAR_STATUS_DEAD;
    Create(28, CHAR_CLASS_MONSTER_BASE + 3)->m_serverFlags = CHAR_STATUS_DEAD;
    BuildOwnParty({10, 11});
    PetAdd(27, CHARCMD_AGENT, L"Rex", 0, 0, 0);
    PetAdd(28, 99, L"Max", 0, 0, 0);

    const uint32_t agents[] = {CHARCMD_AGENT, 20, 21, 22, 23, 24, 25, 26, 27, 28};
    // One row per type, one column per agent above ('1' valid).
    const char* const table[20] = {
        /* 0 */ "1000000000",
        /* 1 */ "1100100100",
        /* 2 */ "0100100100",
        /* 3 */ "1100000100",
        /* 4 */ "0100000100",
        /* 5 */ "0000100000",
        /* 6 */ "0010000000",
        /* 7 */ "0000000010",
        /* 8 */ "0000000000",
        /* 9 */ "0000000100",
        /* 10 */ "0000000000",
        /* 11 */ "0000010000",
        /* 12 */ "1100000000",
        /* 13 */ "0100000000",
        /* 14 */ "0000000100",
        /* 15 */ "0011011011",
        /* 16 */ "0000100000",
        /* 17 */ nullptr,
        /* 18 */ "0000000100",
        /* 19 */ "0000000100",
    };
    for (uint32_t type = 0; type < 20; ++type) {
        if (!table[type])
            continue;
        std::string got;
        for (uint32_t agent : agents)
            got += CharCliSkillTargetIsValid(type, agent) ? '1' : '0';
        EXPECT_EQ(table[type], got) << "type " << type;
    }
    // Agents the agent system does not know are never valid.
    EXPECT_FALSE(CharCliSkillTargetIsValid(1, 99));
    EXPECT_ASSERTS(CharCliSkillTargetIsValid(17, 20), "No valid case for switch variable 'targetType'");
    EXPECT_ASSERTS(CharCliSkillTargetIsValid(20, 20), "No valid case for switch variable 'targetType'");
}

TEST_F(CharCmdTest, HeroCommandsNeedAnOutpost) {
    SetMap(MISSION_CLI_MAP_GAME);
    EXPECT_EQ(MISSION_CLI_MAP_GAME, CharCliHeroAdd(5));
    EXPECT_EQ(MISSION_CLI_MAP_GAME, CharCliHeroKick(38));
    SetMap(MISSION_CLI_MAP_NONE);
    EXPECT_EQ(MISSION_CLI_MAP_NONE, CharCliHeroAdd(5));
    EXPECT_TRUE(Sent().empty());
    SetMap(MISSION_CLI_MAP_OUTPOST);
    EXPECT_EQ(0u, CharCliHeroAdd(5));
    EXPECT_EQ(0u, CharCliHeroKick(38));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{28, 5}, {29, 38}}), Sent());
    EXPECT_ASSERTS(CharCliHeroAdd(38), "hero < HEROES");
    EXPECT_ASSERTS(CharCliHeroKick(0), "hero != HERO_UNUSED");
    // The mercenary roster: 29 in an outpost only, then 84.
    CharCliMercenaryClear(30);
    SetMap(MISSION_CLI_MAP_GAME);
    CharCliMercenarySet(30, 2);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{29, 30}, {84, 30, 0}, {84, 30, 3}}), Sent());
}

TEST_F(CharCmdTest, PreconditionsOfTheOtherCommands) {
    struct Case {
        const char* name;
        std::function<void()> command;
        uint32_t message;
        bool whenDead;     // sent while the character is dead
        bool whenAbsent;   // sent without a controlled character
    };
    const uint32_t design[CHAR_MSG_TABARD_VALUES] = {};
    const uint8_t prefs[4] = {1, 2, 3, 4};
    const Case cases[] = {
        {"prefs", [&] { CharCliSendPrefData(4, prefs); }, 67, true, false},
        {"effect value", [] { CharCliEffectValueNotice(1); }, 39, true, false},
        {"world action 0", [] { CharCliWorldAction0(9, 1); }, 36, true, false},
        {"game view command", [] { CharCliGameViewCommand(); }, 38, false, false},
        {"world action 1", [] { CharCliWorldAction1(9); }, 49, false, false},
        {"vendor pair", [&] { CharCliVendorRequestPair(1, design); }, 54, false, false},
        {"npc reply", [] { CharCliNpcDialogReply(2); }, 81, false, false},
        {"map point", [] { CharCliSendMapPoint(1, 2, 0); }, 70, false, false},
        {"item use", [] { CharCliItemUse(3); }, 46, true, true},
        {"selection", [] { CharCliSendSelection(1, 2); }, 191, true, true},
        {"flag all", [] { CharCliCommandFlagAll(1, 2, 0); }, 25, true, true},
    };
    SetMap(MISSION_CLI_MAP_GAME);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_player->m_serverFlags = 0;
        c.command();
        EXPECT_EQ(SentIds(), std::vector<uint32_t>{c.message});
        m_player->m_serverFlags = CHAR_STATUS_DEAD;
        c.command();
        EXPECT_EQ(SentIds(), c.whenDead ? std::vector<uint32_t>{c.message} : std::vector<uint32_t>{});
    }
    // Without the controlled character.
    m_player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_DESTROY, CHARCMD_AGENT, 0});
    m_player = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.command();
        EXPECT_EQ(SentIds(),
                  c.whenAbsent ? std::vector<uint32_t>{c.message} : std::vector<uint32_t>{});
    }
    // Game-map commands in an outpost.
    SetMap(MISSION_CLI_MAP_OUTPOST);
    CharCliCommandFlagAll(1, 2, 0);
    CharCliSendGameValue(1, 2);
    EXPECT_EQ(MISSION_CLI_MAP_OUTPOST, CharCliSendGameValueOn(1));
    EXPECT_TRUE(Sent().empty());
}

// Making a quest of the log active: 18 with flag 1 only when the quest has
// no marker point; a quest the log does not hold sends nothing.
TEST_F(CharCmdTest, QuestSetActiveSendsTheMarkerFlag) {
    Dispatch({72, 7, Bits(1.5f), Bits(-2.0f), 3, 200, 9, 0, 0, 0, 0});
    Dispatch({79, 8, 0, 0, 0, 0, 0});
    Sent();
    CharCliQuestSetActive(7);
    CharCliQuestSetActive(8);
    CharCliQuestSetActive(9);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{18, 7, 0}, {18, 8, 1}}));
    EXPECT_EQ(Context()->activeQuest, 8u);
}

}  // namespace
