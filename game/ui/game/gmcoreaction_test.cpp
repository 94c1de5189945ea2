#include "game/ui/game/gmcoreaction.h"

#include <map>
#include <string>
#include <vector>

#include "game/ui/game/gmcoreaction_int.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/gmview_int.h"
#include "testsupport/vh_test.h"

namespace {

// A recording world of agents: each with a view type, a kind, flags and a
// player; the requests made, in order.
struct CoreTestAgent {
    uint32_t type = 219;
    uint32_t kind = 0;
    uint32_t flags = 0;
    uint32_t player = 0;
    uint32_t classFlags = 0;
};
struct CoreTestState {
    std::map<uint32_t, CoreTestAgent> agents;
    uint32_t controlled = 1;
    bool observer = false;
    uint32_t mapKind = 1;
    uint32_t missionFlags = 0, missionType = 0;
    uint32_t ownPlayer = 50;
    uint32_t autoTarget = 0;
    bool canAttack = true;
    bool callHeld = false;
    bool hintHidden = false;
    std::vector<uint32_t> partyPlayers, partyAgents;
    std::vector<std::string> calls;
};
CoreTestState s_core;

void CoreTestNote(const std::string& what, uint32_t a, uint32_t b = 0xFFFFFFFFu) {
    s_core.calls.push_back(what + " " + std::to_string(a) + (b == 0xFFFFFFFFu ? "" : " " + std::to_string(b)));
}

const CoreTestAgent* CoreTestFind(uint32_t agent) {
    const auto it = s_core.agents.find(agent);
    return it == s_core.agents.end() ? nullptr : &it->second;
}

bool CoreTestContains(const std::vector<uint32_t>& list, uint32_t value) {
    for (uint32_t v : list)
        if (v == value)
            return true;
    return false;
}

const GmCoreWorld s_coreTestWorld = {
    [](uint32_t agent) { return CoreTestFind(agent) != nullptr; },
    [](uint32_t agent) { return CoreTestFind(agent) ? CoreTestFind(agent)->type : 0u; },
    [](uint32_t agent) { return CoreTestFind(agent) ? CoreTestFind(agent)->kind : 0u; },
    [](uint32_t agent) { return CoreTestFind(agent) ? CoreTestFind(agent)->flags : 0u; },
    [](uint32_t agent) { return CoreTestFind(agent) ? CoreTestFind(agent)->player : 0u; },
    [](uint32_t agent, MathVec2* position, uint32_t* plane) {
        *position = {(float)agent * 10.0f, 5.0f};
        *plane = 2;
    },
    []() { return s_core.autoTarget; },
    [](uint32_t agent) { CoreTestNote("select", agent); },
    []() { return s_core.observer; },
    []() { return s_core.mapKind; },
    [](uint32_t* flags, uint32_t* type) {
        *flags = s_core.missionFlags;
        *type = s_core.missionType;
    },
    []() { return s_core.ownPlayer; },
    []() { return s_core.controlled; },
    [](uint32_t agent) { return CoreTestFind(agent) ? CoreTestFind(agent)->classFlags : 0u; },
    []() { return s_core.canAttack; },
    [](uint32_t player) { return CoreTestContains(s_core.partyPlayers, player); },
    [](uint32_t agent) { return CoreTestContains(s_core.partyAgents, agent); },
    []() { return s_core.callHeld; },
    []() { return s_core.hintHidden; },
    [](uint32_t msg, const uint32_t* words, uint32_t count) {
        std::string line = "broadcast " + std::to_string(msg);
        for (uint32_t i = 0; i < count; ++i)
            line += " " + std::to_string(words[i]);
        s_core.calls.push_back(line);
    },
    []() { s_core.calls.push_back("noteClick"); },
    [](float x, float y, uint32_t plane) {
        s_core.calls.push_back("walkTo " + std::to_string((int)x) + "," + std::to_string((int)y) + " " +
                               std::to_string(plane));
    },
    [](uint32_t agent, uint32_t called) { CoreTestNote("36", agent, called); },
    [](uint32_t agent) { CoreTestNote("49", agent); },
    [](uint32_t agent, uint32_t called) { CoreTestNote("55", agent, called); },
    [](uint32_t agent, uint32_t called) { CoreTestNote("61", agent, called); },
    [](uint32_t agent, uint32_t called) { CoreTestNote("79", agent, called); },
    [](uint32_t kind, uint32_t agent) { CoreTestNote("33", kind, agent); },
    [](uint32_t player) { CoreTestNote("66", player); },
    [](uint32_t agent) { CoreTestNote("64", agent); },
};

using CoreCalls = std::vector<std::string>;

// The controlled character is agent 1 (alive); the others are added per case.
class GmCoreActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_core = CoreTestState{};
        s_core.agents[1] = CoreTestAgent{219, 3, 0, 50, 0};
        GmCoreSetTestHooks(&s_coreTestWorld);
        GmViewModifyFlags(0, 0xFFFFFFFFu);
        GmViewSetAttackClicks(0.0f);
    }
    void TearDown() override {
        GmCoreSetTestHooks(nullptr);
        GmViewModifyFlags(0, 0xFFFFFFFFu);
        GmViewSetAttackClicks(0.0f);
    }
    CoreCalls Select(uint32_t agent, bool forceMove, uint32_t flags) {
        s_core.calls.clear();
        const auto failure = vhtest::CatchAssertion([&] { GmViewSelect(agent, forceMove, flags); });
        if (failure)
            ADD_FAILURE() << failure->expression;
        return s_core.calls;
    }
};

constexpr uint32_t SINGLE = GM_SELECT_DUE_TO_CLICK;
constexpr uint32_t DOUBLE = GM_SELECT_DUE_TO_CLICK | GM_SELECT_DBL_CLICK;

// The default action and the offered actions of every kind of agent, in one
// table: view type, kind, dead, weapon, map kind, class flag, player.
TEST_F(GmCoreActionTest, DefaultActionsAndActionMasks) {
    struct Case {
        const char* what;
        CoreTestAgent agent;
        bool canAttack;
        uint32_t mapKind;
        uint32_t action, mask;
    };
    const Case cases[] = {
        {"gadget", {512, 0, 0, 0, 0}, true, 1, GM_WORLD_USE_GADGET, 0x22},
        {"item", {1024, 0, 0, 0, 0}, true, 1, GM_WORLD_PICK_UP, 0x0A},
        {"other view", {7, 0, 0, 0, 0}, true, 1, GM_WORLD_NONE, 0x02},
        {"dead foe", {219, 2, 0x10, 0, 0}, true, 1, GM_WORLD_MOVE_TO, 0x02},
        {"foe", {219, 2, 0, 0, 0}, true, 1, GM_WORLD_ATTACK, 0x03},
        {"foe of kind 3", {219, 3, 0, 0, 0}, true, 1, GM_WORLD_ATTACK, 0x03},
        {"foe, no weapon", {219, 2, 0, 0, 0}, false, 1, GM_WORLD_MOVE_TO, 0x02},
        {"kind 6", {219, 6, 0, 0, 0}, true, 1, GM_WORLD_TALK, 0x06},
        {"kind 1, outpost, flag 4", {219, 1, 0, 0, 4}, true, 0, GM_WORLD_TALK, 0x06},
        {"kind 4, outpost, flag 4", {219, 4, 0, 0, 4}, true, 0, GM_WORLD_TALK, 0x06},
        {"kind 5, outpost, no flag", {219, 5, 0, 0, 0}, true, 0, GM_WORLD_MOVE_TO, 0x02},
        {"kind 1, game map, flag 4", {219, 1, 0, 0, 4}, true, 1, GM_WORLD_MOVE_TO, 0x02},
        {"no kind", {219, 0, 0, 0, 0}, true, 1, GM_WORLD_NONE, 0x02},
        {"player of kind 1", {219, 1, 0, 77, 0}, true, 1, GM_WORLD_MOVE_TO, 0x12},
        {"player of kind 3", {219, 3, 0, 77, 0}, true, 1, GM_WORLD_ATTACK, 0x03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_core.agents[9] = c.agent;
        s_core.canAttack = c.canAttack;
        s_core.mapKind = c.mapKind;
        EXPECT_EQ(GmCoreDefaultAction(9), c.action);
        EXPECT_EQ(GmCoreActionMask(9), c.mask);
    }
    EXPECT_ASSERTS(GmCoreDefaultAction(404), "AvValidate(targetAgentId)");
}

// The list shows the default first, then 0, 3, 5, 1, 2, 4 as offered, and
// always the call last; nothing for an observer, only the call for the
// controlled character itself or while it is dead.
TEST_F(GmCoreActionTest, TheActionListStartsWithTheDefault) {
    uint32_t actions[GM_CORE_ACTIONS];
    s_core.agents[9] = CoreTestAgent{219, 6, 0, 77, 0};  // talks, moves, trades
    ASSERT_EQ(GmCoreBuildActions(9, actions), 4u);
    EXPECT_EQ(std::vector<uint32_t>(actions, actions + 4), (std::vector<uint32_t>{26, 25, 28, 3}));
    s_core.agents[9] = CoreTestAgent{1024, 0, 0, 0, 0};
    ASSERT_EQ(GmCoreBuildActions(9, actions), 3u);
    EXPECT_EQ(std::vector<uint32_t>(actions, actions + 3), (std::vector<uint32_t>{27, 25, 3}));
    EXPECT_EQ(GmCoreBuildActions(1, actions), 1u);
    s_core.agents[1].flags = 0x10;
    EXPECT_EQ(GmCoreBuildActions(9, actions), 1u);
    s_core.observer = true;
    EXPECT_EQ(GmCoreBuildActions(9, actions), 0u);
    EXPECT_ASSERTS(GmCoreBuildActions(9, nullptr), "actionsList");
}

// A single click on a character of kind 1 selects it and sends nothing; a
// double click talks to it in an outpost with class flag 4, else moves to it.
TEST_F(GmCoreActionTest, ASingleClickOnAKindOneCharacterOnlySelects) {
    s_core.agents[9] = CoreTestAgent{219, 1, 0, 0, 4};
    s_core.mapKind = 0;
    EXPECT_TRUE(Select(9, false, SINGLE).empty());
    EXPECT_EQ(Select(9, false, DOUBLE), (CoreCalls{"noteClick", "55 9 0"}));
    s_core.mapKind = 1;
    EXPECT_EQ(Select(9, false, DOUBLE), (CoreCalls{"noteClick", "49 9"}));
    // A single click on a kind 6 character acts.
    s_core.agents[9].kind = 6;
    EXPECT_EQ(Select(9, false, SINGLE), (CoreCalls{"noteClick", "55 9 0"}));
    // With "a single click only selects" (view bit 0x80) it does not.
    GmViewModifyFlags(GM_VIEW_FLAG_CLICK_SELECTS, 0);
    EXPECT_TRUE(Select(9, false, SINGLE).empty());
}

// Key 204 (move to the target) turns attack, talk, pick up and gadget use
// into move to: a character's 49, any other agent's point walked to.
TEST_F(GmCoreActionTest, ForcedMovesReplaceEveryOtherAction) {
    struct Case {
        CoreTestAgent agent;
        CoreCalls plain, forced;
    };
    const Case cases[] = {
        {{219, 2, 0, 0, 0}, {"36 9 0"}, {"49 9"}},
        {{219, 6, 0, 0, 0}, {"55 9 0"}, {"49 9"}},
        {{1024, 0, 0, 0, 0}, {"61 9 0"}, {"walkTo 90,5 2"}},
        {{512, 0, 0, 0, 0}, {"79 9 0"}, {"walkTo 90,5 2"}},
        {{219, 2, 0x10, 0, 0}, {"walkTo 90,5 2"}, {"walkTo 90,5 2"}},
    };
    for (const Case& c : cases) {
        s_core.agents[9] = c.agent;
        EXPECT_EQ(Select(9, false, 0), c.plain);
        EXPECT_EQ(Select(9, true, 0), c.forced);
    }
    // An attack outside game maps sends nothing; attacking the automatic
    // target makes it the manual selection.
    s_core.agents[9] = CoreTestAgent{219, 2, 0, 0, 0};
    s_core.autoTarget = 9;
    EXPECT_EQ(Select(9, false, 0), (CoreCalls{"36 9 0", "select 9"}));
    s_core.mapKind = 0;
    EXPECT_TRUE(Select(9, false, 0).empty());
}

// Five attack clicks on a map of mission type 7 or 11 (without mission flag
// 0x40000) show the attack hint once and count again from 0.
TEST_F(GmCoreActionTest, FiveAttackClicksShowTheHintOnce) {
    // Kind 3: a single click attacks it (kind 2 it would only select).
    s_core.agents[9] = CoreTestAgent{219, 3, 0, 0, 0};
    const std::string hint = "broadcast " + std::to_string(0x100000DF) + " 268435456 2243 0 15000 18";
    struct Case {
        uint32_t type, flags;
        bool hidden;
        uint32_t hints;
    };
    const Case cases[] = {{7, 0, false, 2}, {11, 0, false, 2}, {11, 0x40000, false, 0}, {3, 0, false, 0},
                          {7, 0, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " flags " << c.flags << " hidden " << c.hidden);
        s_core.missionType = c.type;
        s_core.missionFlags = c.flags;
        s_core.hintHidden = c.hidden;
        GmViewSetAttackClicks(0.0f);
        uint32_t hints = 0;
        std::vector<uint32_t> at;
        for (uint32_t click = 1; click <= 10; ++click) {
            for (const std::string& call : Select(9, false, SINGLE)) {
                if (call == hint) {
                    ++hints;
                    at.push_back(click);
                }
            }
        }
        EXPECT_EQ(hints, c.hints);
        if (c.hints) {
            EXPECT_EQ(at, (std::vector<uint32_t>{5, 10}));
        }
    }
    // The counter's decay (the view's tick takes a second's worth off per
    // second) keeps slow clicks from adding up.
    s_core.missionType = 7;
    GmViewSetAttackClicks(3.5f);
    EXPECT_EQ(Select(9, false, SINGLE).size(), 2u);  // 4.5: no hint yet
    EXPECT_FLOAT_EQ(GmViewGetAttackClicks(), 4.5f);
}

// Without an action, a key or double click with the call modifier calls
// the agent: agent action 0 for a dead character, 10 otherwise; a single
// click never does, nor an observer anything at all.
TEST_F(GmCoreActionTest, ACallWithoutAnActionSendsTheAgentAction) {
    s_core.agents[9] = CoreTestAgent{7, 0, 0, 0, 0};
    EXPECT_TRUE(Select(9, false, 0).empty());
    s_core.callHeld = true;
    EXPECT_EQ(Select(9, false, 0), (CoreCalls{"33 10 9"}));
    EXPECT_EQ(Select(9, false, DOUBLE), (CoreCalls{"33 10 9"}));
    EXPECT_TRUE(Select(9, false, SINGLE).empty());
    // The controlled character itself gets no action, and a dead one's call
    // is 0.
    s_core.agents[1].flags = 0x10;
    EXPECT_EQ(Select(1, false, 0), (CoreCalls{"33 0 1"}));
    // Actions held (key 208) leave only the call.
    s_core.agents[1].flags = 0;
    s_core.agents[9] = CoreTestAgent{219, 6, 0, 0, 0};
    GmViewModifyFlags(GM_VIEW_FLAG_ACTIONS_HELD, 0);
    EXPECT_EQ(Select(9, false, 0), (CoreCalls{"33 10 9"}));
    GmViewModifyFlags(0, GM_VIEW_FLAG_ACTIONS_HELD);
    // A called talk.
    EXPECT_EQ(Select(9, false, DOUBLE), (CoreCalls{"noteClick", "55 9 1"}));
    // An observer never acts, nor is an invalid agent acted on.
    s_core.observer = true;
    EXPECT_TRUE(Select(9, false, 0).empty());
    s_core.observer = false;
    EXPECT_TRUE(Select(404, false, 0).empty());
    EXPECT_ASSERTS(GmViewSelect(9, false, GM_SELECT_NO_INTERACT),
                   "!(selectFlags & UiMsgGameSelect::FLAG_NO_INTERACT)");
    EXPECT_ASSERTS(GmViewSelect(9, false, GM_SELECT_DBL_CLICK),
                   "!( (selectFlags & UiMsgGameSelect::FLAG_DBL_CLICK) && !(selectFlags & "
                   "UiMsgGameSelect::FLAG_DUE_TO_CLICK) )");
}

// Running list entries: the call and the world actions (called with the
// modifier), trade as its broadcast; a move to with the call also calls.
TEST_F(GmCoreActionTest, RunningCoreActions) {
    s_core.agents[9] = CoreTestAgent{219, 1, 0, 77, 0};
    s_core.calls.clear();
    GmCoreRunAction(9, GM_CORE_ACTION_CALL);
    GmCoreRunAction(9, 28);
    s_core.callHeld = true;
    GmCoreRunAction(9, 25);
    EXPECT_EQ(s_core.calls, (CoreCalls{"33 10 9", "broadcast " + std::to_string(0x100001A0) + " 9", "49 9", "33 3 9"}));
    EXPECT_ASSERTS(GmCoreRunAction(9, 31), "action < CORE_ACTIONS");
    EXPECT_ASSERTS(GmCoreRunAction(9, 5), "");
    EXPECT_ASSERTS(GmCoreWorldAction(6, 9, false), "action < WORLD_ACTIONS");
}

// Focus requests: the own player, or while dead a party member's; an
// observer may focus anybody.
TEST_F(GmCoreActionTest, FocusFollowsTheOwnPlayerAndTheDeadCharactersParty) {
    s_core.agents[9] = CoreTestAgent{219, 1, 0, 77, 0};
    s_core.agents[10] = CoreTestAgent{219, 1, 0, 0, 0};  // a hero
    s_core.partyPlayers = {77};
    s_core.partyAgents = {10};
    struct Case {
        uint32_t agent, player;
        bool dead, observer;
        CoreCalls calls;
    };
    const Case cases[] = {
        {1, 50, false, false, {"select 1", "66 50"}},
        {9, 77, false, false, {"select 9"}},
        {9, 77, true, false, {"select 9", "66 77"}},
        {10, 0, true, false, {"select 10", "64 10"}},
        {10, 0, false, false, {"select 10"}},
        {9, 77, false, true, {"select 9", "66 77"}},
    };
    for (const Case& c : cases) {
        s_core.agents[1].flags = c.dead ? 0x10 : 0;
        s_core.observer = c.observer;
        s_core.calls.clear();
        GmViewSelectPlayer(c.agent, c.player);
        EXPECT_EQ(s_core.calls, c.calls) << c.agent << " " << c.dead << " " << c.observer;
    }
}

}  // namespace
