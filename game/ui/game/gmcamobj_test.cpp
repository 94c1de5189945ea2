/*
 * Tests the camera object through a fake host and fake controllers that write each request as a
 * string into one shared log. A test acts on m_cam, then compares the log taken since the last
 * look with the calls it expects, such as "make 3 0 0 0" for a free fly controller without agent,
 * marker or face agent. The fake controller copies the view points held in s_game into the
 * parameters, so a test places the camera by setting those before Update.
 */
#include "game/ui/game/gmcamobj.h"

#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

// Records what the camera asks of the game and of its controllers.
struct GmCamFakeGame {
    std::vector<std::string> calls;
    uint32_t mapId = 1;
    uint32_t player = 7;
    // Agents outside this list, such as 50, fail the host's agentValid.
    std::vector<uint32_t> validAgents{7, 8, 9};
    bool updateResult = true;
    // The default points are 100 apart, beyond the fade range, so by default an Update adds no
    // fade calls to the log.
    MathVec3 eye{0, 0, -100}, lookAt{100, 0, -100};
};
// GmCamHost holds plain function pointers, so the lambdas below capture nothing and reach their
// state through this global.
GmCamFakeGame s_game;

class GmCamFakeController : public CamController {
public:
    explicit GmCamFakeController(GmCamKind kind) : m_kind(kind) {}
    // The points are written even when the result is false, so a failed update can be seen to
    // leave the outputs alone.
    bool Update(CamParams* params, float, uint32_t) override {
        params->eye.current = s_game.eye;
        // Mirrored in x, so the sign of eye.x tells which eye was used.
        params->reverseEye.current = {-s_game.eye.x, s_game.eye.y, s_game.eye.z};
        params->lookAt.current = s_game.lookAt;
        return s_game.updateResult;
    }
    void OnMouse(CamParams*, uint32_t flags, float dx, float dy) override {
        s_game.calls.push_back("mouse " + std::to_string(flags) + " " + std::to_string((int)dx) + " " +
                               std::to_string((int)dy));
    }
    void OnWheel(CamParams*, float clicks) override { s_game.calls.push_back("wheel " + std::to_string((int)clicks)); }
    void OnEffectAdded(uint32_t skill) override { s_game.calls.push_back("added " + std::to_string(skill)); }
    void OnEffectRemoved(uint32_t skill) override { s_game.calls.push_back("removed " + std::to_string(skill)); }
    void Detach(CamParams*) override { s_game.calls.push_back("detach " + std::to_string(m_kind)); }

private:
    GmCamKind m_kind;
};

// The entries are matched by position, so they must keep the member order of GmCamHost.
const GmCamHost kGmCamFakeHost = {
    [](uint32_t agent) {
        for (uint32_t valid : s_game.validAgents)
            if (valid == agent)
                return true;
        return false;
    },
    []() { return s_game.player; },
    [](uint32_t agent, uint8_t alpha) {
        s_game.calls.push_back("fade " + std::to_string(agent) + " " + std::to_string(alpha));
    },
    [](bool hidden) { s_game.calls.push_back(std::string("hidden ") + (hidden ? "1" : "0")); },
    []() { return s_game.mapId; },
    []() { return 0.75f; },
    [](CamParams*, GmCamKind kind, uint32_t agent, uint32_t marker, uint32_t face) -> std::unique_ptr<CamController> {
        s_game.calls.push_back("make " + std::to_string(kind) + " " + std::to_string(agent) + " " +
                               std::to_string(marker) + " " + std::to_string(face));
        return std::make_unique<GmCamFakeController>(kind);
    },
};

class GmCamObjectTest : public testing::Test {
protected:
    // m_cam is made before this runs and calls nothing in the host; clearing here also drops the
    // detach that the previous test's camera logged when destroyed.
    void SetUp() override { s_game = {}; }
    // Empties the log as it returns it, so each comparison sees only the calls since the last one.
    std::vector<std::string> Take() {
        std::vector<std::string> calls;
        calls.swap(s_game.calls);
        return calls;
    }
    GmCamObject m_cam{&kGmCamFakeHost};
};

using Calls = std::vector<std::string>;

// The rows with two flags put the losing one first, so the expected kind belongs to the second.
TEST(GmCamKinds, ModeFlagsChooseTheKind) {
    const struct {
        std::vector<GmCamMode> on;
        GmCamKind kind;
    } cases[] = {
        {{}, GMCAM_KIND_FOLLOW},
        {{GMCAM_MODE_CINEMATIC}, GMCAM_KIND_CINEMATIC},
        {{GMCAM_MODE_DEATH}, GMCAM_KIND_DEATH_ORBIT},
        {{GMCAM_MODE_FREE_FLY}, GMCAM_KIND_FREE_FLY},
        {{GMCAM_MODE_DRIVE}, GMCAM_KIND_DRIVE_FOLLOW},
        {{GMCAM_MODE_KEY_WALK}, GMCAM_KIND_KEY_WALK_FOLLOW},
        {{GMCAM_MODE_MOUSE_LOOK}, GMCAM_KIND_FOLLOW},
        {{GMCAM_MODE_MOUSE_WALK}, GMCAM_KIND_MOUSE_WALK_FOLLOW},
        {{GMCAM_MODE_OBSERVER}, GMCAM_KIND_OBSERVER},
        {{GMCAM_MODE_OVERVIEW}, GMCAM_KIND_OVERVIEW},
        {{GMCAM_MODE_OUTPOST}, GMCAM_KIND_FOLLOW},
        {{GMCAM_MODE_DUEL}, GMCAM_KIND_DUEL},
        // Precedence.
        {{GMCAM_MODE_CINEMATIC, GMCAM_MODE_FREE_FLY}, GMCAM_KIND_FREE_FLY},
        {{GMCAM_MODE_OBSERVER, GMCAM_MODE_OVERVIEW}, GMCAM_KIND_OVERVIEW},
        {{GMCAM_MODE_CINEMATIC, GMCAM_MODE_OBSERVER}, GMCAM_KIND_OBSERVER},
        {{GMCAM_MODE_DEATH, GMCAM_MODE_CINEMATIC}, GMCAM_KIND_CINEMATIC},
        {{GMCAM_MODE_DUEL, GMCAM_MODE_DEATH}, GMCAM_KIND_DEATH_ORBIT},
        {{GMCAM_MODE_MOUSE_WALK, GMCAM_MODE_DUEL}, GMCAM_KIND_DUEL},
        {{GMCAM_MODE_DRIVE, GMCAM_MODE_MOUSE_WALK}, GMCAM_KIND_MOUSE_WALK_FOLLOW},
        {{GMCAM_MODE_KEY_WALK, GMCAM_MODE_DRIVE}, GMCAM_KIND_DRIVE_FOLLOW},
    };
    for (const auto& c : cases) {
        uint8_t modes[GMCAM_MODES] = {};
        for (GmCamMode m : c.on)
            modes[m] = 1;
        EXPECT_EQ(GmCamKindForModes(modes), c.kind) << "first flag " << (c.on.empty() ? -1 : (int)c.on[0]);
    }
}

TEST_F(GmCamObjectTest, FreeFlyOverCinematicAndBack) {
    m_cam.SetAgent(7);
    m_cam.SetMode(GMCAM_MODE_CINEMATIC, true);
    EXPECT_EQ(m_cam.Kind(), GMCAM_KIND_CINEMATIC);
    Take();
    m_cam.SetMode(GMCAM_MODE_FREE_FLY, true);
    EXPECT_EQ(m_cam.Kind(), GMCAM_KIND_FREE_FLY);
    // Free fly is made without ids although agent 7 is still followed; the agent comes back with
    // the cinematic below.
    EXPECT_EQ(Take(), (Calls{"detach 1", "make 3 0 0 0"}));
    m_cam.SetMode(GMCAM_MODE_FREE_FLY, false);
    EXPECT_EQ(m_cam.Kind(), GMCAM_KIND_CINEMATIC);
    EXPECT_EQ(Take(), (Calls{"detach 3", "make 1 7 0 0"}));
    // The same kind again: nothing rebuilt.
    m_cam.SetMode(GMCAM_MODE_MOUSE_LOOK, true);
    EXPECT_EQ(Take(), Calls{});
    EXPECT_TRUE(m_cam.GetMode(GMCAM_MODE_MOUSE_LOOK));
    // 11 is GMCAM_MODES itself, the first index out of range.
    EXPECT_ASSERTS(m_cam.SetMode(11, true), "mode < arrsize(s_mode)");
}

TEST_F(GmCamObjectTest, Rebuilds) {
    // Observer kinds without an agent or marker stay without a controller.
    m_cam.SetMode(GMCAM_MODE_OBSERVER, true);
    EXPECT_EQ(m_cam.Controller(), nullptr);
    m_cam.SetMarker(12);
    EXPECT_EQ(Take(), (Calls{"make 7 0 12 0"}));
    // An agent without a view gets the plain follow camera.
    m_cam.SetMode(GMCAM_MODE_OBSERVER, false);
    // Drops the detach of the observer controller and the follow controller made with no agent.
    Take();
    m_cam.SetAgent(50);
    EXPECT_EQ(Take(), (Calls{"detach 0", "make 0 50 0 0"}));
    // Follow kinds replay the effects.
    m_cam.AddEffect(100, 3401, 1);
    Take();
    m_cam.SetAgent(7);
    EXPECT_EQ(Take(), (Calls{"detach 0", "make 0 7 0 0", "added 3401"}));
    // Forgetting another agent changes nothing; the followed one rebuilds.
    m_cam.ForgetAgent(8);
    EXPECT_EQ(Take(), Calls{});
    m_cam.ForgetAgent(7);
    EXPECT_EQ(m_cam.Agent(), 0u);
    // No "added 3401" follows: without an agent Rebuild returns before the replay, though the
    // effect is still in the table.
    EXPECT_EQ(Take(), (Calls{"detach 0", "make 0 0 0 0"}));
}

TEST_F(GmCamObjectTest, FaceAgentToggles) {
    m_cam.SetAgent(7);
    Take();
    m_cam.SetFaceAgent(0);  // none set: nothing
    EXPECT_EQ(Take(), Calls{});
    m_cam.SetFaceAgent(7);  // the followed agent: nothing while none set
    EXPECT_EQ(Take(), Calls{});
    m_cam.SetFaceAgent(9);
    EXPECT_EQ(m_cam.FaceAgent(), 9u);
    EXPECT_EQ(Take(), (Calls{"detach 0", "make 0 7 0 9"}));
    m_cam.SetFaceAgent(9);  // the same again turns it off
    EXPECT_EQ(m_cam.FaceAgent(), 0u);
    EXPECT_EQ(Take(), (Calls{"detach 0", "make 0 7 0 0"}));
    m_cam.SetFaceAgent(9);
    m_cam.SetFaceAgent(0);  // 0 with one set clears it
    EXPECT_EQ(m_cam.FaceAgent(), 0u);
}

TEST_F(GmCamObjectTest, Effects) {
    m_cam.SetAgent(7);
    Take();
    // An unknown effect: no controller call, skill taken as 3433.
    m_cam.RemoveEffect(555);
    EXPECT_EQ(Take(), Calls{});
    m_cam.AddEffect(1, 2504, 0);
    m_cam.RemoveEffect(1);
    EXPECT_EQ(Take(), (Calls{"added 2504", "removed 2504"}));

    // A duel skill on a duel map turns the duel mode on and off.
    s_game.mapId = 687;
    m_cam.AddEffect(2, 2310, 0);
    EXPECT_TRUE(m_cam.GetMode(GMCAM_MODE_DUEL));
    EXPECT_EQ(m_cam.Kind(), GMCAM_KIND_DUEL);
    m_cam.RemoveEffect(2);
    EXPECT_FALSE(m_cam.GetMode(GMCAM_MODE_DUEL));
    // The rows stand on the edges of the ranges: 2327 and 2328, 2408, 2409 and 2410, and the maps
    // 685 and 689 just outside.
    const struct {
        uint32_t map, skill;
        bool duel;
    } duel[] = {{686, 2327, true}, {688, 2401, true}, {686, 2408, true}, {686, 2410, true},
                {686, 2409, false}, {686, 2328, false}, {685, 2310, false}, {689, 2310, false}};
    for (const auto& c : duel)
        EXPECT_EQ(GmCamIsDuelSkill(c.map, c.skill), c.duel) << c.map << " " << c.skill;
}

TEST_F(GmCamObjectTest, OwnCharacterFade) {
    m_cam.SetAgent(7);
    // The rows run in order on one camera, so each one starts from the fade the last one left. 60
    // units give 5 / 10 * 255 = 127.5, rounded to 128; at 65 the agent is let go and set back to
    // 255.
    const struct {
        float distance;
        Calls calls;
    } cases[] = {
        {60, {"fade 7 128", "hidden 0"}},
        {55, {"fade 7 0", "hidden 1"}},
        {50, {}},  // unchanged
        {65, {"fade 7 255", "hidden 0"}},
        {100, {}},
    };
    MathVec3 eye, lookAt;
    float fov;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        Take();
        s_game.eye = {0, 0, -100};
        s_game.lookAt = {c.distance, 0, -100};
        m_cam.Update(0.01f, &eye, &lookAt, &fov);
        EXPECT_EQ(Take(), c.calls);
    }
    // The no-fade skill keeps the character as it is.
    m_cam.AddEffect(3, GMCAM_SKILL_NO_FADE, 0);
    Take();
    // Without the effect, 55 units would log "fade 7 0" and "hidden 1".
    s_game.lookAt = {55, 0, -100};
    m_cam.Update(0.01f, &eye, &lookAt, &fov);
    EXPECT_EQ(Take(), Calls{});
}

TEST_F(GmCamObjectTest, ViewOutput) {
    m_cam.SetAgent(7);
    MathVec3 eye, lookAt;
    float fov;
    m_cam.Update(0.01f, &eye, &lookAt, &fov);
    EXPECT_EQ(eye.x, 0.0f);
    EXPECT_EQ(lookAt.x, 100.0f);
    EXPECT_NEAR(fov, 75 * 3.14159265f / 180, 1e-5f);
    // Reverse view.
    m_cam.SetReverse(true);
    // GetView reads the parameters left by the last Update, so the reverse view shows without
    // another one.
    m_cam.GetView(&eye, &lookAt, &fov);
    EXPECT_EQ(eye.x, -0.0f);
    s_game.eye = {-50, 0, -100};
    m_cam.Update(0.01f, &eye, &lookAt, &fov);
    EXPECT_EQ(eye.x, 50.0f);
    // A vertical view repeats the previous points.
    s_game.eye = {-100, 0, -500};
    // The reverse view is still on, so the eye used is at x 100, right over the look-at; the pair
    // from the Update before comes back.
    m_cam.Update(0.01f, &eye, &lookAt, &fov);
    EXPECT_EQ(eye.x, 50.0f);
    EXPECT_EQ(eye.z, -100.0f);
    EXPECT_EQ(lookAt.x, 100.0f);
    // A failed update leaves the outputs alone.
    s_game.updateResult = false;
    s_game.eye = {-10, 0, -100};
    // Values that no update here produces, so an overwritten eye would show.
    MathVec3 kept{1, 2, 3};
    m_cam.Update(0.01f, &kept, &lookAt, &fov);
    EXPECT_EQ(kept.x, 1.0f);
    // Free fly refuses the reverse view.
    m_cam.SetReverse(false);
    m_cam.SetMode(GMCAM_MODE_FREE_FLY, true);
    m_cam.SetReverse(true);
    s_game.updateResult = true;
    s_game.eye = {-10, 0, -100};
    m_cam.Update(0.01f, &eye, &lookAt, &fov);
    // The refused reverse leaves the normal eye; the mirrored one would be at 10.
    EXPECT_EQ(eye.x, -10.0f);
}

TEST_F(GmCamObjectTest, InputReachesTheController) {
    m_cam.SetAgent(7);
    Take();
    m_cam.Params().sinceRotate = 5;
    m_cam.Mouse(4, 3, 2);
    m_cam.Params().flags |= CAM_FLAG_INVERT_Y;
    m_cam.Mouse(4, 3, 2);
    m_cam.Wheel(-1);
    EXPECT_EQ(m_cam.Params().sinceRotate, 0.0f);
    m_cam.SetRotateSpeed(0.5f, 0.25f);  // inverted too
    MathVec3 eye, lookAt;
    float fov;
    // The held speed gives 0.5 * 0.01 * 1600 = 8 and -0.25 * 0.01 * 1600 = -4, sent with flags 4.
    m_cam.Update(0.01f, &eye, &lookAt, &fov);
    const Calls calls = Take();
    // Must stop the test here: taking four entries of a shorter log would run past its end.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ((Calls{calls.begin(), calls.begin() + 4}),
              (Calls{"mouse 4 3 2", "mouse 4 3 -2", "wheel -1", "mouse 4 8 -4"}));
    m_cam.SetMouseSensitivity(0);
    EXPECT_EQ(m_cam.Sensitivity(), 0.001f);
}

TEST(GmCamHelpers, DefaultViewAndBlend) {
    MathVec3 eye, lookAt;
    // With yaw 0 the eye lies behind along x only, so y stays 200; the look-at z is -30 - 80 =
    // -110.
    GmCamGetDefaultView(100, 200, -30, 0, &eye, &lookAt);
    EXPECT_EQ(lookAt.z, -110.0f);
    EXPECT_NEAR(eye.x, 100 - 400 * std::cos(0.224f), 1e-3f);
    EXPECT_NEAR(eye.y, 200.0f, 1e-3f);
    EXPECT_NEAR(eye.z, -110 - 400 * std::sin(0.224f), 1e-3f);
    // The blend runs from p1 to p2, so the next set of offsets goes on
    // where this one ends; halfway it weighs 1/8, 21/32... (w = 11/64).
    const MathVec3 p0{0, 0, 0}, p1{2, 0, 0}, p2{4, 4, 0};
    const MathVec3 start = Vec3SplineBlend(0, p0, p1, p2), end = Vec3SplineBlend(1, p0, p1, p2);
    EXPECT_TRUE(start.x == 2 && start.y == 0);
    EXPECT_TRUE(end.x == 4 && end.y == 4);
    const MathVec3 half = Vec3SplineBlend(0.5f, p0, p1, p2);
    const float w = 0.75f * 0.25f - 0.25f * 0.125f;
    // w is 0.15625, so x is 4 * 0.40625 + 2 * 0.6875 = 3; p0 at the origin adds nothing.
    EXPECT_NEAR(half.x, 4 * (w + 0.25f) + 2 * (1 - 2 * w), 1e-5f);
    EXPECT_NEAR(half.y, 4 * (w + 0.25f), 1e-5f);
}

}  // namespace
