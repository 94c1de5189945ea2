// The skill-list context over the character client's own tables (the
// controlled character, heroes and attribute records made through its
// receive rows) with its broadcasts caught by a frame, as a skill list
// hears them.
#include <vector>

#include "engine/frame/frame_int.h"
#include "game/char/charattrib.h"
#include "game/char/charcli.h"
#include "game/char/charcli_test.h"
#include "game/char/charhero.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/game/controls/gmctlsklistcontext.h"
#include "game/ui/game/gmcontext.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

// Broadcasts compare word by word (found by argument lookup).
bool operator==(const SkillListGroupExpandedMsg& a, const SkillListGroupExpandedMsg& b) {
    return a.agent == b.agent && a.prefType == b.prefType && a.sortMethod == b.sortMethod &&
           a.groupKey == b.groupKey && a.expanded == b.expanded;
}

namespace {

using namespace chartest;

constexpr uint32_t SLC_PLAYER = 3;
constexpr uint32_t SLC_ME = 20;
constexpr uint32_t SLC_HERO = 40;
// Differs from the agent id on purpose of the index: user 6 comes from this hero id plus 1, not
// from agent 40.
constexpr uint32_t SLC_HERO_ID = 5;
constexpr uint32_t SLC_MONSTER = 77;
constexpr uint32_t SLC_ATTRIB = 7;
constexpr uint32_t SLC_DECK = GM_CTL_SKILL_LIST_PREF_TYPE_DECK;

std::vector<SkillListGroupExpandedMsg> s_slcHeard;

// The message is copied out of the broadcast, because the sender's copy does not outlast it. Every
// message still goes on to the default procedure.
int SlcListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == UI_MSG_SKILL_LIST_GROUP_EXPANDED)
        s_slcHeard.push_back(*static_cast<const SkillListGroupExpandedMsg*>(param));
    return FrameDefProc(hdr, param, out);
}

class SkillListContextTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        IFrameResetScreen(1024, 768);
        m_root = IFrameCreateRoot();
        const uint32_t listener = FrameCreate(0, 0, 0, SlcListenerProc, nullptr, nullptr);
        FrameRegisterBroadcast(listener, UI_MSG_SKILL_LIST_GROUP_EXPANDED);
        // The context is one static instance shared by all tests in the process, so states of an
        // earlier test have to go before this one starts.
        SkillListContextReset();
        s_slcHeard.clear();
        SetControlledPlayer(SLC_PLAYER, SLC_ME);
        MakeAttributes(SLC_ME);
    }
    void TearDown() override {
        // The instance outlives the fixture, so its nodes and bits are emptied here as well.
        SkillListContextReset();
        IFrameDestroy(m_root);
        IFrameRunTimers(0);
        IFrameRecycleIds();
        IFrameResetIds();
        CharCliTest::TearDown();
    }
    // An agent with professions 1 and 2 and an attribute state.
    static void MakeAttributes(uint32_t agent) {
        Dispatch({182, agent, 1, 2, 0});
        Dispatch({55, agent, 100, 300});
    }
    // Hero SLC_HERO_ID in the pool and active as SLC_HERO.
    static void MakeHero() {
        Dispatch({114, SLC_HERO_ID, 20, 1, 2, 10, 11, 12, 0});
        Dispatch({113, SLC_HERO_ID, SLC_HERO, 400, 1});
        // On failure this leaves only the helper, and the calling test carries on without the
        // hero's attributes.
        ASSERT_NE(nullptr, CharCliHeroFind(SLC_HERO));
        MakeAttributes(SLC_HERO);
    }
    // The server sets a rank and the game view passes the record on.
    static void SetRank(uint32_t agent, uint32_t attrib, uint32_t rank) {
        // The order matters: the context reads the rank from the character client, so the record
        // must be there before the context is told. The dispatch alone does not reach the context.
        Dispatch({59, agent, attrib, rank, rank});
        SkillListContextOnAttribute(agent, attrib);
    }
    static std::vector<SkillListGroupExpandedMsg> Heard() {
        std::vector<SkillListGroupExpandedMsg> heard = std::move(s_slcHeard);
        // A moved-from vector has no specified content, so it is cleared explicitly. Each call
        // thus returns only what was broadcast since the previous one.
        s_slcHeard.clear();
        return heard;
    }

    Frame* m_root = nullptr;
};

TEST_F(SkillListContextTest, UsersAreTheControlledCharacterAndItsHeroes) {
    MakeHero();
    EXPECT_EQ(0u, SkillListContextUserIndex(SLC_ME));
    // Hero 5 gives user 6.
    EXPECT_EQ(SLC_HERO_ID + 1, SkillListContextUserIndex(SLC_HERO));
    EXPECT_EQ(SkillListContext::SKILL_LIST_USERS, SkillListContextUserIndex(SLC_MONSTER));
    EXPECT_EQ(SkillListContext::SKILL_LIST_USERS, SkillListContextUserIndex(0));
}

// Pref type 5 and agent 0 stand open whatever is asked, and leave no node.
TEST_F(SkillListContextTest, NoPrefTypeOrNoAgentIsAlwaysOpen) {
    // The keys lie on both sides of the limit: 50 is the last attribute key and 51 the first that
    // is none.
    for (uint32_t key : {0u, SLC_ATTRIB, 50u, 51u, 900u}) {
        for (uint32_t sort = 0; sort < SKILL_LIST_SORT_METHODS; ++sort) {
            EXPECT_EQ(1u, SkillListContextGetExpanded(SLC_ME, GM_CTL_SKILL_LIST_PREF_TYPE_NONE, sort, key));
            // Agent 0 has no user index, so this passes only because the answer comes before the
            // user lookup.
            EXPECT_EQ(1u, SkillListContextGetExpanded(0, SLC_DECK, sort, key));
        }
    }
    // Gives the controlled character a real node, to show that pref type 5 does not pick up the
    // state of the deck builder's group.
    SetRank(SLC_ME, SLC_ATTRIB, 3);
    EXPECT_EQ(1u, SkillListContextGetExpanded(SLC_ME, GM_CTL_SKILL_LIST_PREF_TYPE_NONE, 0, SLC_ATTRIB));
    Heard();
    // The one node comes from SetRank; the 80 reads above added none.
    EXPECT_EQ(1u, ISkillListContextNodeCount(0)) << "only the deck builder's attribute group";
}

// Only the deck builder sorted by attribute closes attribute groups by default.
TEST_F(SkillListContextTest, DefaultsCloseOnlyTheDeckBuildersAttributeGroups) {
    // Each open case departs from the closed ones in one respect: key 51 is past the attributes,
    // sort 1 is not by attribute, and pref types 0, 2 and 4 are not the deck builder.
    const struct {
        uint32_t prefType, sort, key, expanded;
    } cases[] = {
        {SLC_DECK, 0, 0, 0}, {SLC_DECK, 0, 50, 0}, {SLC_DECK, 0, 51, 1}, {SLC_DECK, 1, 5, 1},
        {0, 0, 5, 1},        {2, 0, 5, 1},         {4, 0, 50, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expanded, SkillListContextGetExpanded(SLC_ME, c.prefType, c.sort, c.key))
            << c.prefType << " " << c.sort << " " << c.key;
    // The answers were computed as defaults, without leaving nodes or broadcasts behind.
    EXPECT_EQ(0u, ISkillListContextNodeCount(0));
    EXPECT_TRUE(Heard().empty());
}

TEST_F(SkillListContextTest, ARankOpensTheAttributeGroupAndRankZeroClosesIt) {
    // Bit 7 goes on and the wanted state 1 differs from the default 0, so a node is made and one
    // broadcast sent.
    SetRank(SLC_ME, SLC_ATTRIB, 2);
    EXPECT_EQ(1u, SkillListContextGetExpanded(SLC_ME, SLC_DECK, 0, SLC_ATTRIB));
    EXPECT_EQ((std::vector<SkillListGroupExpandedMsg>{{SLC_ME, 1, 0, SLC_ATTRIB, 1}}), Heard());
    // Another non-zero rank changes nothing.
    SetRank(SLC_ME, SLC_ATTRIB, 5);
    EXPECT_TRUE(Heard().empty());
    // The bit goes off and the existing node changes from 1 to 0, which is announced once. The
    // node stays.
    SetRank(SLC_ME, SLC_ATTRIB, 0);
    EXPECT_EQ(0u, SkillListContextGetExpanded(SLC_ME, SLC_DECK, 0, SLC_ATTRIB));
    EXPECT_EQ((std::vector<SkillListGroupExpandedMsg>{{SLC_ME, 1, 0, SLC_ATTRIB, 0}}), Heard());
    // Other lists and sorts never followed.
    EXPECT_EQ(1u, SkillListContextGetExpanded(SLC_ME, 0, 0, SLC_ATTRIB));
}

// Walks the two pieces of state apart: the toggle changes only the node, the rank only the bit
// and, when the bit changes, the node.
TEST_F(SkillListContextTest, TheNextZeroOrNonZeroChangeOverridesAHandToggle) {
    SetRank(SLC_ME, SLC_ATTRIB, 2);
    Heard();
    // The node goes from 1 to 0 while the bit stays set for rank 2.
    SkillListContextToggleExpanded(SLC_ME, SLC_DECK, 0, SLC_ATTRIB);
    EXPECT_EQ(0u, SkillListContextGetExpanded(SLC_ME, SLC_DECK, 0, SLC_ATTRIB));
    EXPECT_EQ((std::vector<SkillListGroupExpandedMsg>{{SLC_ME, 1, 0, SLC_ATTRIB, 0}}), Heard());
    // Lowered to 0: already closed by hand, nothing to say.
    SetRank(SLC_ME, SLC_ATTRIB, 0);
    EXPECT_TRUE(Heard().empty());
    // Opened by hand at rank 0, then raised: stays open (no change, no word);
    // lowered again: closed over the hand's choice.
    SkillListContextToggleExpanded(SLC_ME, SLC_DECK, 0, SLC_ATTRIB);
    Heard();
    // The bit goes on, but the node is already 1 from the toggle, so there is nothing to
    // broadcast.
    SetRank(SLC_ME, SLC_ATTRIB, 1);
    EXPECT_TRUE(Heard().empty());
    // Closes the group while the rank is 1, so the bit is set and the node is 0 for the next step.
    SkillListContextToggleExpanded(SLC_ME, SLC_DECK, 0, SLC_ATTRIB);
    Heard();
    SetRank(SLC_ME, SLC_ATTRIB, 4);
    EXPECT_TRUE(Heard().empty()) << "the bit did not change";
    // The bit goes off with the node already at 0, so this step is silent. Rank 3 then turns the
    // bit on and opens the group, which is why the two calls yield one message.
    SetRank(SLC_ME, SLC_ATTRIB, 0);
    SetRank(SLC_ME, SLC_ATTRIB, 3);
    EXPECT_EQ(1u, SkillListContextGetExpanded(SLC_ME, SLC_DECK, 0, SLC_ATTRIB));
    EXPECT_EQ((std::vector<SkillListGroupExpandedMsg>{{SLC_ME, 1, 0, SLC_ATTRIB, 1}}), Heard());
}

TEST_F(SkillListContextTest, TogglingTwiceReturnsToTheDefaultAndKeepsTheNode) {
    // The first group is closed by default; the other two are open, the last because sort 7 is not
    // by attribute although key 2 is an attribute key.
    const struct {
        uint32_t prefType, sort, key;
    } cases[] = {{SLC_DECK, 0, SLC_ATTRIB}, {0, 3, 1234}, {SLC_DECK, 7, 2}};
    uint32_t nodes = 0;
    for (const auto& c : cases) {
        const uint32_t before = SkillListContextGetExpanded(SLC_ME, c.prefType, c.sort, c.key);
        SkillListContextToggleExpanded(SLC_ME, c.prefType, c.sort, c.key);
        SkillListContextToggleExpanded(SLC_ME, c.prefType, c.sort, c.key);
        EXPECT_EQ(before, SkillListContextGetExpanded(SLC_ME, c.prefType, c.sort, c.key));
        // The first toggle sends the opposite of the starting state and the second the starting
        // state: 1 then 0 for the closed group, 0 then 1 for the open ones.
        EXPECT_EQ((std::vector<SkillListGroupExpandedMsg>{{SLC_ME, c.prefType, c.sort, c.key, 1 - before},
                                                          {SLC_ME, c.prefType, c.sort, c.key, before}}),
                  Heard());
        // Each case has a new key and its node survives the return to the default, so the count
        // grows by one per case.
        EXPECT_EQ(++nodes, ISkillListContextNodeCount(0));
    }
}

TEST_F(SkillListContextTest, HeroesKeepTheirOwnStates) {
    MakeHero();
    SetRank(SLC_HERO, SLC_ATTRIB, 6);
    // The message carries the agent, 40, while the state is stored under user 6.
    EXPECT_EQ((std::vector<SkillListGroupExpandedMsg>{{SLC_HERO, 1, 0, SLC_ATTRIB, 1}}), Heard());
    EXPECT_EQ(1u, SkillListContextGetExpanded(SLC_HERO, SLC_DECK, 0, SLC_ATTRIB));
    EXPECT_EQ(0u, SkillListContextGetExpanded(SLC_ME, SLC_DECK, 0, SLC_ATTRIB));
    EXPECT_EQ(1u, ISkillListContextNodeCount(SLC_HERO_ID + 1));
    // Asking for the controlled character's group above left no node for user 0.
    EXPECT_EQ(0u, ISkillListContextNodeCount(0));
}

TEST_F(SkillListContextTest, StrangersAndUnknownHeroesChangeNothing) {
    MakeAttributes(SLC_MONSTER);
    // The stranger does have a rank in the character client, so it is the missing user index that
    // keeps the context silent.
    Dispatch({59, SLC_MONSTER, SLC_ATTRIB, 4, 4});
    SkillListContextOnAttribute(SLC_MONSTER, SLC_ATTRIB);
    EXPECT_TRUE(Heard().empty());
    // The party announces a hero of the own player before the character
    // client knows it: ignored, no assertion.
    PartyHero early = {SLC_HERO, SLC_PLAYER, 1, 0, 0, 0};
    // Laid out like the payload the context reads: a party word, then a pointer to a record that
    // begins with agent and owner.
    struct {
        uint32_t party;
        const void* record;
    } announce = {0, &early};
    // The owner matches, so the call gets past the player check and stops at the missing user
    // index, before the refresh that would be fatal.
    SkillListContextOnAgentRecord(&announce);
    EXPECT_TRUE(Heard().empty());
    for (uint32_t user = 0; user < SkillListContext::SKILL_LIST_USERS; ++user)
        EXPECT_EQ(0u, ISkillListContextNodeCount(user)) << user;
}

TEST_F(SkillListContextTest, AHeroOfTheOwnPlayerAnnouncedByThePartyIsRefreshed) {
    MakeHero();
    // Dispatched without telling the context, so both bits are still off and only the refresh can
    // find these ranks.
    Dispatch({59, SLC_HERO, SLC_ATTRIB, 2, 2});
    Dispatch({59, SLC_HERO, 3, 1, 1});
    PartyHero hero = {SLC_HERO, SLC_PLAYER + 1, 1, 0, 0, 0};
    struct {
        uint32_t party;
        const void* record;
    } announce = {0, &hero};
    // The owner is player 4 here and the own player is 3, so the call ends before the hero is
    // looked up.
    SkillListContextOnAgentRecord(&announce);
    EXPECT_TRUE(Heard().empty()) << "another player's hero";
    hero.ownerPlayerId = SLC_PLAYER;
    // The same hero with the right owner is refreshed. The loop runs downwards, so attribute 7 is
    // heard before attribute 3.
    SkillListContextOnAgentRecord(&announce);
    // Attributes 50 down to 0.
    EXPECT_EQ((std::vector<SkillListGroupExpandedMsg>{{SLC_HERO, 1, 0, SLC_ATTRIB, 1}, {SLC_HERO, 1, 0, 3, 1}}),
              Heard());
}

TEST_F(SkillListContextTest, AfterAResetARefreshOpensTheRankedGroupsAgain) {
    MakeHero();
    SetRank(SLC_ME, SLC_ATTRIB, 2);
    SetRank(SLC_HERO, 3, 1);
    // This group is open by default, so one toggle closes it and leaves a state that no rank can
    // bring back after the reset.
    SkillListContextToggleExpanded(SLC_ME, 0, 2, 99);
    Heard();
    GmContextCreate();
    // Only the context forgets; the character client keeps its ranks, which is what the later
    // refresh reads.
    GmContextReset();
    GmContextDestroy();
    // The default again, although the rank is still 2, since nothing has been refreshed yet.
    EXPECT_EQ(0u, SkillListContextGetExpanded(SLC_ME, SLC_DECK, 0, SLC_ATTRIB));
    EXPECT_EQ(1u, SkillListContextGetExpanded(SLC_ME, 0, 2, 99));
    EXPECT_EQ(0u, ISkillListContextNodeCount(0));
    EXPECT_TRUE(Heard().empty());
    // The controlled character is refreshed first and the heroes after it, which fixes the order
    // of the two messages. Group 99 is not mentioned because it has no rank to follow.
    SkillListContextRefreshAll();
    EXPECT_EQ((std::vector<SkillListGroupExpandedMsg>{{SLC_ME, 1, 0, SLC_ATTRIB, 1}, {SLC_HERO, 1, 0, 3, 1}}),
              Heard());
    EXPECT_EQ(1u, SkillListContextGetExpanded(SLC_HERO, SLC_DECK, 0, 3));
}

TEST_F(SkillListContextTest, BrokenContractsAreFatal) {
    // The stranger's index is 39, which the user check refuses before the keys are looked at.
    EXPECT_ASSERTS(SkillListContextGetExpanded(SLC_MONSTER, SLC_DECK, 0, 1),
                 "skillListUser < SkillListContext::SKILL_LIST_USERS");
    // The agent is a valid user here, so the key check is reached and pref type 6 fails it.
    EXPECT_ASSERTS(SkillListContextToggleExpanded(SLC_ME, 6, 0, 1), "m_prefType < GM_CTL_SKILL_LIST_PREF_TYPES");
    // Pref type 0 passes the first check, so the sort method, one past the last valid 7, is what
    // fails.
    EXPECT_ASSERTS(SkillListContextGetExpanded(SLC_ME, 0, 8, 1), "m_sortMethod < SKILL_LIST_SORT_METHODS");
    // RefreshAgent checks the index itself instead of using the shared lookup, hence the different
    // text.
    EXPECT_ASSERTS(SkillListContextRefreshAgent(SLC_MONSTER), "SkillListContext::SKILL_LIST_USERS != skillListUser");
}

}  // namespace
