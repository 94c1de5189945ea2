// The skill-list context against the test server over the real game
// connection (tools/peers/gcpeer.py script 67, tools/peers/sklistscripts.py,
// on the character and party protocols' own rows): the server raises and
// lowers an attribute of the controlled character and of a hero and adds
// heroes to the own party step by step; the test forwards the clients' UI
// messages to the context as the game view does. CTest's
// game_ui_game_sklistcontext_live runs it through tools/peers/withpeers.py,
// which passes the server's port as VH_PEER_GC.
#include <cstring>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/frame/frame_int.h"
#include "game/char/charattrib.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charhero.h"
#include "game/char/charmsg_int.h"
#include "game/const/constchar.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/param/param.h"
#include "game/party/partycli.h"
#include "game/party/partycli_int.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/ui/game/controls/gmctlsklistcontext.h"
#include "testsupport/charagentsim.h"
#include "testsupport/missionseam.h"
#include "testsupport/vh_test.h"

bool operator==(const SkillListGroupExpandedMsg& a, const SkillListGroupExpandedMsg& b) {
    return a.agent == b.agent && a.prefType == b.prefType && a.sortMethod == b.sortMethod &&
           a.groupKey == b.groupKey && a.expanded == b.expanded;
}

namespace {

constexpr uint32_t SCRIPT_SKILL_LIST = 67;
constexpr uint32_t STEP_ID = 0xFFFE;
constexpr uint32_t LAST_PART = 0x80000000;
// As tools/peers/sklistscripts.py names them.
constexpr uint32_t SLL_PLAYER = 3, SLL_AGENT = 10, SLL_HERO = 5, SLL_HERO_AGENT = 12;

std::vector<SkillListGroupExpandedMsg> s_sllHeard;
uint32_t s_sllHeroAdds;

int SllListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == UI_MSG_SKILL_LIST_GROUP_EXPANDED)
        s_sllHeard.push_back(*static_cast<const SkillListGroupExpandedMsg*>(param));
    return FrameDefProc(hdr, param, out);
}

// The party client's UI messages: its hero announcements go to the context
// as the game view passes them.
void SllPartyBroadcast(uint32_t msgId, void* param) {
    if (msgId == PARTY_MSG_HERO_ADD) {
        ++s_sllHeroAdds;
        SkillListContextOnAgentRecord(param);
    }
}

// An attribute of profession 1 (the player's primary one).
uint32_t SllAttribute() {
    uint32_t cursor = 0;
    return ConstAttribFindByProfession(1, &cursor);
}

class SkillListContextLiveTest : public gctest::GameLiveTest {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        ICharMsgRegister();
        IPartyRegister();
    }
    const char* CtestName() const override { return "game_ui_game_sklistcontext_live"; }
    void SetUpClient() override {
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
        PrefLoad();
        static PartyCliServices services;
        services = *IPartyCliDefaultServices();
        services.broadcast = SllPartyBroadcast;
        PartyCliSetTestHooks(&services);
        PartyCliContextDestroy(PropGet(PROP_SLOT_PARTY));
        PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
        MissionSeamReset();
        MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
        MissionSeamApply();
        IMissionCliGetContext()->playerId = SLL_PLAYER;
        IFrameResetScreen(1024, 768);
        m_root = IFrameCreateRoot();
        const uint32_t listener = FrameCreate(0, 0, 0, SllListenerProc, nullptr, nullptr);
        FrameRegisterBroadcast(listener, UI_MSG_SKILL_LIST_GROUP_EXPANDED);
        SkillListContextReset();
        s_sllHeard.clear();
        s_sllHeroAdds = 0;
    }
    void TearDownClient() override {
        SkillListContextReset();
        IFrameDestroy(m_root);
        IFrameRunTimers(0);
        IFrameRecycleIds();
        IFrameResetIds();
        CharCliContextReset();
        MissionSeamReset();
        PartyCliSetTestHooks(nullptr);
        IPrefReset();
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
    }

    bool StepDone(uint32_t k) {
        for (const Answer& a : Answers())
            if (a.a == STEP_ID && a.b == (k | LAST_PART))
                return true;
        return Find(GC_CODE_GAME_CLOSED) != nullptr;
    }
    // Asks the server for step k, waits for its end and passes the
    // character client's attribute messages of the step on as the game
    // view does; returns what the context broadcast.
    std::vector<SkillListGroupExpandedMsg> Step(uint32_t k) {
        s_sllHeard.clear();
        if (k)
            PartyCliRequest173(k);
        EXPECT_TRUE(WaitFor([&] { return StepDone(k); })) << k;
        EXPECT_FALSE(Find(GC_CODE_GAME_CLOSED)) << k;
        for (; m_forwarded < m_sim.broadcasts.size(); ++m_forwarded) {
            const vhtest::CharAgentSimFake::Broadcast& post = m_sim.broadcasts[m_forwarded];
            if (post.msgId == CHAR_MSG_ATTRIB_RECORD && post.words.size() * 4 == sizeof(CharAttribRecordMsg)) {
                CharAttribRecordMsg msg;
                memcpy(&msg, post.words.data(), sizeof(msg));
                SkillListContextOnAttribute(msg.agent, msg.record->attrib);
            } else if (post.msgId == CHAR_MSG_ATTRIB_HIDDEN && post.words.size() >= 2) {
                SkillListContextOnAttribute(post.words[0], post.words[1]);
            }
        }
        std::vector<SkillListGroupExpandedMsg> heard = std::move(s_sllHeard);
        s_sllHeard.clear();
        return heard;
    }

    vhtest::CharAgentSimFake m_sim;
    size_t m_forwarded = 0;
    Frame* m_root = nullptr;
};

TEST_F(SkillListContextLiveTest, RanksOfThePlayerAndAHeroMoveTheDeckBuildersGroups) {
    const uint32_t attrib = SllAttribute();
    ASSERT_LT(attrib, (uint32_t)CHAR_ATTRIBS);
    Play(SCRIPT_SKILL_LIST, attrib, 0);
    using Heard = std::vector<SkillListGroupExpandedMsg>;
    EXPECT_EQ(Heard{}, Step(0)) << "rank 0 everywhere";
    ASSERT_EQ(SLL_AGENT, CharCliAgentGetControlled());
    const HeroAgent* hero = CharCliHeroFind(SLL_HERO_AGENT);
    ASSERT_NE(nullptr, hero);
    EXPECT_EQ(SLL_HERO, hero->hero);
    const auto open = [&](uint32_t agent) {
        return SkillListContextGetExpanded(agent, GM_CTL_SKILL_LIST_PREF_TYPE_DECK, SKILL_LIST_SORT_ATTRIBUTE, attrib);
    };
    EXPECT_EQ(0u, open(SLL_AGENT));

    EXPECT_EQ((Heard{{SLL_AGENT, 1, 0, attrib, 1}}), Step(1));
    EXPECT_EQ(1u, open(SLL_AGENT));
    EXPECT_EQ(0u, open(SLL_HERO_AGENT));
    EXPECT_EQ((Heard{{SLL_HERO_AGENT, 1, 0, attrib, 1}}), Step(2));
    EXPECT_EQ(1u, open(SLL_HERO_AGENT));
    EXPECT_EQ((Heard{{SLL_AGENT, 1, 0, attrib, 0}}), Step(3));
    EXPECT_EQ(0u, open(SLL_AGENT));
    EXPECT_EQ((Heard{{SLL_HERO_AGENT, 1, 0, attrib, 0}}), Step(4));
    EXPECT_EQ(0u, open(SLL_HERO_AGENT));
    EXPECT_EQ((Heard{{SLL_HERO_AGENT, 1, 0, attrib, 1}}), Step(5));

    // A new map forgets the states; the party's announcement of the hero
    // opens its ranked group again, one it does not know and another
    // player's hero change nothing.
    SkillListContextReset();
    EXPECT_EQ(0u, open(SLL_HERO_AGENT));
    EXPECT_EQ((Heard{{SLL_HERO_AGENT, 1, 0, attrib, 1}}), Step(6));
    EXPECT_EQ(3u, s_sllHeroAdds);
    EXPECT_EQ(1u, open(SLL_HERO_AGENT));
}

}  // namespace
