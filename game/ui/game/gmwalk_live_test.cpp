// The walking controller and the world actions on a real game connection
// against the test server (tools/peers/gcpeer.py, script 104 of
// tools/peers/charscripts.py), which decodes each request it gets. CTest's
// game_ui_game_walk_live runs it through tools/peers/withpeers.py, which
// passes the server's port as VH_PEER_GC.
#include <string>
#include <vector>

#include "base/rtl/time.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charcmd.h"
#include "game/char/charenv.h"
#include "game/char/charmsg_int.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/game/gmcoreaction.h"
#include "game/ui/game/gmcoreaction_int.h"
#include "game/ui/game/gmwalk.h"
#include "game/ui/game/gmwalk_int.h"
#include "testsupport/charagentsim.h"
#include "testsupport/missionseam.h"
#include "testsupport/vh_test.h"

namespace {

constexpr uint32_t GM_WALK_LIVE_SCRIPT = 104;
constexpr uint32_t GM_WALK_LIVE_MAP = 0x57414C4B;
constexpr uint32_t GM_WALK_LIVE_RIGHTS = 0x52494748;
// As tools/peers/charscripts.py names them; agent 20 is the foe attacked.
constexpr uint32_t GM_WALK_LIVE_PLAYER = 3, GM_WALK_LIVE_AGENT = 10, GM_WALK_LIVE_FOE = 20;
constexpr uint32_t GM_WALK_LIVE_TEAM = 2;

vhtest::CharAgentSimFake* s_gmWalkLiveSim;

// The controller's world: the real character client and the simulated
// agent; a camera looking along +x and the ground 500 ahead.
const GmWalkWorld s_gmWalkLiveWorld = {
    CharCliAgentGetControlled,
    [](uint32_t agent) { return agent == GM_WALK_LIVE_AGENT; },
    [](uint32_t agent, MathVec2* position, uint32_t* plane) {
        const AgentPoint point = s_gmWalkLiveSim->agents[agent].point;
        *position = point.position;
        *plane = point.plane;
    },
    []() {
        float direction[2];
        CharCliGetDirection(direction);
        return MathVec2{direction[0], direction[1]};
    },
    [](uint32_t agent) {
        const MathVec2 v = s_gmWalkLiveSim->agents[agent].velocity;
        return v.x == 0.0f && v.y == 0.0f;
    },
    []() { return MathVec2{1.0f, 0.0f}; },
    [](uint32_t, bool) {},
    [](uint32_t) { return false; },
    []() { return false; },
    []() {},
    [](float, float, MathVec3* hit, uint32_t* plane) {
        *hit = {500.0f, 0.0f, 0.0f};
        *plane = 0;
        return true;
    },
    [](const MathVec3&, uint32_t) {},
    [](uint32_t) { return false; },
    [](uint32_t, MathVec3*, uint32_t*) { return false; },
    CharCliWalkDirection,
    [](float x, float y, uint32_t) { CharCliWalkToPoint(x, y); },
    CharCliSetWalkDirection,
    CharCliRotate,
    CharCliWalkStop,
    CharCliSendMapPoint,
};

class GmWalkLiveTest : public gctest::GameLiveTest {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        ICharMsgRegister();
    }
    const char* CtestName() const override { return "game_ui_game_walk_live"; }
    void TearDownClient() override {
        GmWalkReset();
        GmWalkSetTestHooks(nullptr);
        GmCoreSetTestHooks(nullptr);
        CharCliContextReset();
    }
};

TEST_F(GmWalkLiveTest, KeysAndAClickWalkTurnAndAttack) {
    vhtest::CharAgentSimFake sim;
    s_gmWalkLiveSim = &sim;
    MissionSeamReset();
    MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
    MissionSeamApply();
    IMissionCliGetContext()->playerId = GM_WALK_LIVE_PLAYER;

    Play(GM_WALK_LIVE_SCRIPT, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Answered(GM_WALK_LIVE_MAP); }));
    ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
    ASSERT_TRUE(MissionCliIsGameMaster());
    // The player's agent appears as the agent simulation creates it, of the
    // server's team: the player flags make it the controlled character.
    sim.agents[GM_WALK_LIVE_AGENT].teamToken = GM_WALK_LIVE_TEAM;
    sim.agents[GM_WALK_LIVE_AGENT].point = vhtest::Point(0, 0);
    CharCliChar* player = new CharCliChar(GM_WALK_LIVE_AGENT, CHAR_CLASS_PLAYER_BASE + GM_WALK_LIVE_PLAYER);
    player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_CREATE, GM_WALK_LIVE_AGENT, 0});
    player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_PLAYER_FLAGS, GM_WALK_LIVE_AGENT, 1});
    ASSERT_EQ(CharCliAgentGetControlled(), GM_WALK_LIVE_AGENT);

    // The world action's view of the foe: a character of kind 3.
    GmCoreWorld core = *IGmCoreWorld();
    core.valid = [](uint32_t agent) { return agent == GM_WALK_LIVE_FOE || agent == GM_WALK_LIVE_AGENT; };
    core.viewType = [](uint32_t) -> uint32_t { return 219; };
    core.charKind = [](uint32_t) -> uint32_t { return 3; };
    core.charFlags = [](uint32_t) -> uint32_t { return 0; };
    core.playerOf = [](uint32_t) -> uint32_t { return 0; };
    core.canAttack = []() { return true; };
    core.autoTarget = []() -> uint32_t { return 0; };
    core.missionRow = [](uint32_t* flags, uint32_t* type) { *flags = *type = 0; };
    core.callKeyHeld = []() { return false; };
    GmCoreSetTestHooks(&core);
    GmWalkSetTestHooks(&s_gmWalkLiveWorld);
    GmWalkReset();
    GmWalkSetPlayer(GM_WALK_LIVE_PLAYER);

    const auto failure = vhtest::CatchAssertion([&] {
        // Forward: a direction request along the camera; released after the
        // agent walked 100 units: the stop reports where it stands.
        GmWalkKeyDown(GM_WALK_KEY_FORWARD);
        GmWalkUpdate(0.02f);
        sim.agents[GM_WALK_LIVE_AGENT].point.position = {100.0f, 0.0f};
        GmWalkKeyUp(GM_WALK_KEY_FORWARD);
        GmWalkUpdate(0.02f);
        // Turning in place: the rotation request.
        GmWalkKeyDown(GM_WALK_KEY_TURN_A);
        GmWalkUpdate(0.02f);
        GmWalkKeyUp(GM_WALK_KEY_TURN_A);
        // A click on the foe attacks it.
        GmViewSelect(GM_WALK_LIVE_FOE, false, GM_SELECT_DUE_TO_CLICK);
    });
    ASSERT_FALSE(failure) << failure->expression;

    ASSERT_TRUE(WaitFor([&] { return Answered(GM_WALK_LIVE_RIGHTS); }));

    EXPECT_FALSE(MissionCliIsGameMaster());

    std::vector<std::string> decoded;
    for (const Answer& a : Answers())
        if (a.a != GM_WALK_LIVE_MAP && a.a != GM_WALK_LIVE_RIGHTS)
            decoded.push_back(a.text);
    // In order: the direction request from (0, 0) to 768 ahead along the
    // camera (move kind 1, forward), the stop where the agent stands, the
    // turn in place at full rate (towards +infinity, factor 1.0 as float
    // bits) and the attack on the foe, not called.
    EXPECT_EQ(decoded, (std::vector<std::string>{"59 (0,0) 0 (768,0) 1", "69 (100,0) 0",
                                                 "62 2139095040 1065353216", "36 20 0"}));
    MissionSeamReset();
    s_gmWalkLiveSim = nullptr;
}

}  // namespace
