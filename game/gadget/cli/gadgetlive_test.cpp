// The character, account, item and gadget clients together on a real game
// connection against the test server (tools/peers/gcpeer.py, scripts 45 to
// 49 of tools/peers/charscripts.py). CTest's game_gadget_cli_live runs it
// through tools/peers/withpeers.py, which passes the server's port as
// VH_PEER_GC.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "game/account/accountcli.h"
#include "game/account/accountcli_int.h"
#include "game/char/charagent.h"
#include "game/char/charattrib.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charcmd.h"
#include "game/char/charhero.h"
#include "game/char/charmsg_int.h"
#include "game/char/charplayer.h"
#include "game/char/charscore.h"
#include "game/char/charskill.h"
#include "game/char/charsrv.h"
#include "game/const/constchar.h"
#include "game/const/constskill.h"
#include "game/gadget/cli/gadgetcli.h"
#include "game/item/itemcli.h"
#include "game/item/itemcli_int.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli_int.h"
#include "testsupport/missionseam.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "net/msg/msgchannel.h"
#include "testsupport/charagentsim.h"
#include "testsupport/fakemsgconn.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

constexpr uint32_t SCRIPT_HOSTILE = 45;
constexpr uint32_t END_ID = 0xFFFF;
constexpr uint32_t HOSTILE_MESSAGES = 80;
// Above the bytes in use at the end of the first round: the peak of any
// round, and what stays after the clients reset. The tables that grow to an
// id a server message names stop at their ceilings: the character client's
// agent tables at 0xFFFF agents, the gadget table at GADGET_ID_MAX + 1 rows
// (1.5 MB), which goes with the reset of the map leave as the character
// client's state does (the client resets both together). Over 1000 rounds the
// largest peak was 4.3 MB and the largest growth 0.7 MB.
constexpr size_t HOSTILE_PEAK_CAP = 8u << 20;
constexpr size_t HOSTILE_GROWTH_CAP = 2u << 20;

class SessionLiveTest : public gctest::GameLiveTest {
protected:
    static void TearDownTestSuite() {
        // Removes protocol 0 with every row; the clients' rows come back.
        GcGameUnregister();
        ICharMsgRegister();
        IAccountRegister();
        IItemMsgRegister();
        unsigned count = 0;
        const MsgRecvRow* rows = GadgetCliGetRecvRows(&count);
        MsgChannelRegister(0, nullptr, nullptr, 0, rows, count);
    }
    const char* CtestName() const override { return "game_gadget_cli_live"; }
    // The client loads the preferences before it connects; the character
    // client's preference messages write into them.
    // (The local file is not read: no archive here.)
    void SetUpClient() override {
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
        PrefLoad();
    }
    void TearDownClient() override {
        IPrefReset();
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
    }
};

// Hostile server messages of every row the four clients register on
// protocol 0: no crash, no assertion, memory under a fixed cap; each round
// ends with the resets the mission client makes when it leaves a map.
// VH_SESSION_HOSTILE_ROUNDS and VH_SESSION_HOSTILE_SEED set the rounds and
// the first seed (tools/peers/charhostile.sh runs the character rows alone
// for longer).
TEST_F(SessionLiveTest, HostileMessagesOfTheFourClients) {
    // Seeds 1-12, then seeds of longer runs that once ended the client: a
    // map sound with no map loaded (373, 855, 7035; 3275, 3832 and 5103
    // crashed the test program with it).
    const std::vector<unsigned> seeds = gctest::HostileSeeds(
        "VH_SESSION_HOSTILE_ROUNDS", "VH_SESSION_HOSTILE_SEED",
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 373, 855, 3275, 3832, 5103, 7035});
    const unsigned rounds = (unsigned)seeds.size();
    const unsigned first = seeds.empty() ? 0 : seeds[0];
    size_t settled = 0;
    size_t largestPeak = 0;
    size_t largestGrowth = 0;
    unsigned ended = 0;
    for (unsigned seed : seeds) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        gctest::PostedList().clear();
        {
            vhtest::LogCapture log;
            bool answered = false;
            bool closed = false;
            bool gone = false;
            // An assertion of the clients names its check here.
            const auto failure = vhtest::CatchAssertion([&] {
                Play(SCRIPT_HOSTILE, seed, HOSTILE_MESSAGES, false);
                answered = WaitFor([&] { return Answered(END_ID); });
                closed = Find(GC_CODE_GAME_CLOSED) != nullptr;
                if (!closed)
                    GcSrvDisconnectAll();
                gone = WaitFor([] { return GcSrvGetLinkCount() == 0; });
                CharCliContextReset();
                GadgetCliReset();
                ItemCliReset();
                AccountCliReset();
            });
            ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":"
                                  << failure->line;
            ASSERT_TRUE(answered);
            ASSERT_TRUE(gone);
            EXPECT_EQ(GcGameGetConnection(), nullptr);
            if (closed) {
                // Ended by the message layer, with its line.
                ++ended;
                EXPECT_EQ(log.Count(LOG_WARNING, L"MsgConn: protocol 0, message "), 1u);
            }
        }
        const size_t inUse = MemGetBytesInUse();
        const size_t peak = MemTakePeakBytesInUse();
        if (seed == first) {
            settled = inUse;
            continue;
        }
        largestPeak = std::max(largestPeak, peak - std::min(peak, settled));
        largestGrowth = std::max(largestGrowth, inUse - std::min(inUse, settled));
        ASSERT_LE(peak, settled + HOSTILE_PEAK_CAP) << "peak bytes in use above the cap";
        ASSERT_LE(inUse, settled + HOSTILE_GROWTH_CAP) << "bytes in use grew since the first round";
    }
    std::printf("%u rounds: largest peak %zu bytes, largest growth %zu bytes above the first "
                "round's end\n", rounds, largestPeak, largestGrowth);
    // Most rounds hold a damaged message that ends the connection.
    EXPECT_GT(ended, 0u);
}

// ---------------------------------------------------------------------------
// A whole session against the test server (script 46): the server enters the
// map, the player acts, the server checks each command it receives and
// confirms the raise; then it drops the connection and the clients reset as
// the mission client does when it leaves the map.

constexpr uint32_t SCRIPT_SESSION = 46;
constexpr uint32_t MAP_ID = 0x4D4150;
constexpr uint32_t DONE_ID = 0x444F4E45;
// As tools/peers/charscripts.py names them.
constexpr uint32_t PLAYER = 3, AGENT = 10, MONSTER_AGENT = 11, HERO = 5, HERO_AGENT = 12;
constexpr uint32_t ITEM = 7, BAG = 10, QUEST = 7, GADGET = 4, TEAM = 2;
constexpr uint32_t POINTS_AVAIL = 30;

struct GadgetPost {
    uint32_t code;
    std::vector<uint32_t> words;
};
std::vector<GadgetPost> s_gadgetPosts;

void RecordGadgetPost(uint32_t code, const void* payload) {
    GadgetPost post{code, {}};
    if (code == 0x100000a2) {
        // {0, value, text}
        uint32_t words[2];
        memcpy(words, payload, sizeof(words));
        post.words.assign(words, words + 2);
    }
    s_gadgetPosts.push_back(post);
}

// A skill of every chapter that the player can use without stopping first
// (type 3 keeps the current action), so that the use is the one message sent.
uint32_t UsableSkill() {
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        const SkillData* data = ConstSkillGet(skill);
        if (data->type == 3 && data->chapter == 0)
            return skill;
    }
    return 0;
}

// An attribute of profession 1 (the player's primary one).
uint32_t PrimaryAttribute() {
    uint32_t cursor = 0;
    return ConstAttribFindByProfession(1, &cursor);
}

// The codes of the character client's broadcasts, in order.
std::vector<uint32_t> Codes(const std::vector<vhtest::CharAgentSimFake::Broadcast>& posts) {
    std::vector<uint32_t> codes;
    for (const auto& post : posts)
        codes.push_back(post.msgId);
    return codes;
}

// Whether wanted appear in codes in this order (others between them).
bool InOrder(const std::vector<uint32_t>& codes, const std::vector<uint32_t>& wanted) {
    size_t k = 0;
    for (uint32_t code : codes)
        if (k < wanted.size() && code == wanted[k])
            ++k;
    return k == wanted.size();
}

TEST_F(SessionLiveTest, AWholeSessionAgainstTheGameServer) {
    const uint32_t skill = UsableSkill();
    const uint32_t attrib = PrimaryAttribute();
    ASSERT_NE(skill, 0u);
    ASSERT_LT(attrib, (uint32_t)CHAR_ATTRIBS);

    vhtest::CharAgentSimFake sim;
    MissionSeamReset();
    MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
    MissionSeamApply();
    IMissionCliGetContext()->playerId = PLAYER;
    s_gadgetPosts.clear();
    static GadgetCliHooks gadgetHooks = {};
    gadgetHooks.broadcast = RecordGadgetPost;
    GadgetCliSetHooks(&gadgetHooks);

    // The map entry.
    Play(SCRIPT_SESSION, skill, attrib);
    ASSERT_TRUE(WaitFor([&] { return Answered(MAP_ID); }));
    ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);

    // The agents appear as the agent simulation creates them: the player's
    // agent of the server's team (the player flags make it the controlled
    // one) and the monster of class 1 that the skill is used on.
    sim.agents[AGENT].teamToken = TEAM;
    sim.agents[AGENT].point = vhtest::Point(10, 10);
    sim.agents[MONSTER_AGENT].teamToken = 9;
    CharCliChar* player = new CharCliChar(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
    player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_CREATE, AGENT, 0});
    CharCliChar* monster = new CharCliChar(MONSTER_AGENT, CHAR_CLASS_MONSTER_BASE + 1);
    monster->OnNotify(CharCliCharNotify{CHAR_NOTIFY_CREATE, MONSTER_AGENT, 0});
    player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_PLAYER_FLAGS, AGENT, 1});
    ASSERT_EQ(CharCliAgentGetControlled(), AGENT);

    // What the entry left in the clients.
    CharCliContext* context = ICharCliGetContext();
    ASSERT_NE(context->acctNameData, nullptr);
    EXPECT_STREQ(context->acctNameData->name.Get(), L"Kestrel");
    EXPECT_STREQ(CharCliPlayerGetName(PLAYER), L"Aldric Vane");
    EXPECT_EQ(CharCliPlayerGetAgentId(PLAYER), AGENT);
    EXPECT_GE(context->monsters.Count(), 2u);
    uint32_t slotSkill = 0, slotCopy = 0;
    CharCliSkillGetSlot(AGENT, 0, &slotSkill, &slotCopy);
    EXPECT_EQ(slotSkill, skill);
    EXPECT_EQ(CharAttribGetPointsAvail(AGENT), (int32_t)POINTS_AVAIL);
    uint32_t cursor = 0;
    const HeroData* hero = HeroDataEnum(&cursor);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->hero, HERO);
    ASSERT_NE(HeroAgentFind(HERO_AGENT), nullptr);
    cursor = 0;
    EXPECT_EQ(CharCliQuestEnum(&cursor), (int)QUEST);
    const ItemClient::CItem* item = ItemCliItemFind(ITEM);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->m_bagParent, nullptr);
    EXPECT_EQ(item->m_bagParent->m_bagId, BAG);
    EXPECT_EQ(item->m_slot, 0u);
    ASSERT_GT(GadgetCliGetRowCount(), GADGET);
    ASSERT_NE(GadgetCliGetRow(GADGET)->name, nullptr);
    EXPECT_STREQ(GadgetCliGetRow(GADGET)->name, L"Lever");

    // The player acts; the server checks each command as it comes.
    sim.pathAnswers.push_back({{vhtest::Point(100, 200)}, 1});
    CharCliPlayerUseSkill(AGENT, 0, MONSTER_AGENT, 0);
    CharCliWalkToPoint(100, 200);
    CharCliWalkStop();
    EXPECT_TRUE(ItemCliMoveItem(ITEM, 0, 2));
    CharAttribRaise(AGENT, attrib);
    EXPECT_EQ(CharAttribGet(AGENT, attrib)->baseValue, 1);  // predicted at once
    ASSERT_TRUE(WaitFor([&] { return Answered(DONE_ID); }));
    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers())
        if (a.a != MAP_ID && a.a != DONE_ID)
            checked.push_back({a.a, a.text});
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {68, "OK"}, {60, "OK"}, {69, "OK"}, {112, "OK"}, {13, "OK"}};
    EXPECT_EQ(checked, expected);

    // The server's confirmation of the raise: its rank and points stand.
    const AttribRecord* record = CharAttribGet(AGENT, attrib);
    EXPECT_EQ(record->baseValue, 1);
    EXPECT_EQ(CharAttribGetPointsAvail(AGENT), (int32_t)POINTS_AVAIL - 1);
    EXPECT_EQ(CharAttribGetState(AGENT)->pending.Count(), 0u);

    // The UI trace: each change announced, in the order the server made it.
    const std::vector<uint32_t> codes = Codes(sim.broadcasts);
    EXPECT_TRUE(InOrder(codes, {CHAR_MSG_ACCT_NAME_DATA, CHAR_MSG_QUEST, CHAR_MSG_CONTROLLED_PLAYER}))
        << testing::PrintToString(codes);
    const auto quest = sim.Of(CHAR_MSG_QUEST);
    ASSERT_EQ(quest.size(), 1u);
    ASSERT_FALSE(quest[0].words.empty());
    EXPECT_EQ(quest[0].words[0], QUEST);
    // The raise: predicted, then taken back by the acknowledgement with the
    // server's points standing.
    const auto points = sim.Of(CHAR_MSG_ATTRIB_POINTS_AVAIL);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.back().words, (std::vector<uint32_t>{AGENT, POINTS_AVAIL - 1}));
    ASSERT_EQ(s_gadgetPosts.size(), 1u);
    EXPECT_EQ(s_gadgetPosts[0].code, 0x100000a2u);
    EXPECT_EQ(s_gadgetPosts[0].words, (std::vector<uint32_t>{0, 9}));

    // The server drops the connection; the clients reset as the mission
    // client does when it leaves the map.
    ASSERT_TRUE(WaitFor([&] { return Find(GC_CODE_GAME_CLOSED) != nullptr; }));
    ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    EXPECT_EQ(GcGameGetConnection(), nullptr);
    CharCliContextReset();
    GadgetCliReset();
    ItemCliReset();
    AccountCliReset();
    EXPECT_EQ(CharCliAgentGetControlled(), 0u);
    const wchar_t* name = CharCliPlayerGetName(PLAYER);
    EXPECT_TRUE(!name || !*name) << "the player of the old map";
    EXPECT_EQ(ItemCliItemFind(ITEM), nullptr);
    EXPECT_EQ(GadgetCliGetRowCount(), 0u);
    EXPECT_EQ(CharAttribGetState(AGENT), nullptr);
    CharCliSkillGetSlot(AGENT, 0, &slotSkill, &slotCopy);
    EXPECT_EQ(slotSkill, 0u) << "the skill bar of the old map's agent";
    EXPECT_EQ(ProfessionGetPrimary(AGENT), 11u) << "the professions of the old map's agent";

    // A command after the drop sends nothing and changes nothing.
    static const CharMsgTestHooks recording = {vhtest::RecordingMsgConn::Connection,
                                               vhtest::RecordingMsgConn::SendData};
    CharMsgSetTestHooks(&recording);
    vhtest::RecordingMsgConn::Clear();
    const auto failure = vhtest::CatchAssertion([&] {
        CharCliPlayerUseSkill(AGENT, 0, MONSTER_AGENT, 0);
        CharCliWalkToPoint(100, 200);
        CharCliWalkStop();
        CharAttribRaise(AGENT, attrib);
    });
    CharMsgSetTestHooks(nullptr);
    ASSERT_FALSE(failure) << failure->expression;
    EXPECT_TRUE(vhtest::RecordingMsgConn::Blocks().empty());

    // The agents go with the map.
    monster->OnNotify(CharCliCharNotify{CHAR_NOTIFY_DESTROY, MONSTER_AGENT, 0});
    player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_DESTROY, AGENT, 0});
    GadgetCliSetHooks(nullptr);
    MissionSeamReset();
}

}  // namespace
