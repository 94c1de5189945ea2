/*
 * Drives a real GmCamObject through its public calls, with scripted function tables standing for
 * the game, and checks the goals and limits its controllers leave in CamParams. The state behind
 * the tables sits in the global s_ctl, because the table entries are captureless lambdas and can
 * reach nothing else. A typical case resets the camera, picks agent 7, runs some frames to settle,
 * switches a mode or sends input, and runs further frames before comparing. The fixture must
 * install both tables before the first frame.
 */
#include "game/ui/game/camctl.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

// One followed agent (7) on flat ground, scripted preferences and a scripted
// cinematic; it records the character's turns and the mode changes.
struct CamCtlFake {
    MathVec3 position{1000, 1000, 0};
    MathVec2 direction{0, 1};
    MathVec2 facing{0, 1};
    bool keepView = false;
    uint32_t cineFlags = 0;
    float cineFov = 1.0f;
    std::vector<std::string> calls;
    // Lets the scripted setMode reach the camera under test, so a controller that asks for a mode
    // change during Update really switches its own camera. Null means that the request is just
    // recorded.
    GmCamObject* cam = nullptr;
};
CamCtlFake s_ctl;

// Ground at zero, nothing blocking sight and no lifting of the eye, so the eye depends on the
// parameters alone. The null terrain line makes CamTerrainPitch return its pitch unchanged.
const CamWorld kCamCtlFlat = {
    [](float, float) { return 0.0f; },
    [](const MathVec3&, const MathVec3&, float*) { return false; },
    [](const MathVec3& eye) { return eye; },
    nullptr,
};

const CamCtlWorld kCamCtlFakeWorld = {
    [](uint32_t agent) { return agent == 7; },
    [](uint32_t) { return s_ctl.position; },
    [](uint32_t) { return s_ctl.direction; },
    [](uint32_t) { return 100.0f; },
    [](uint32_t) { return 0u; },
    []() { return s_ctl.facing; },
    [](const MathVec2& dir) {
        s_ctl.facing = dir;
        s_ctl.calls.push_back("turn");
    },
    []() { return false; },
    []() { return s_ctl.keepView; },
    [](float, MathVec3* eye, MathVec3* lookAt, float* fov) {
        *eye = {0, -300, -200};
        *lookAt = {0, 0, -50};
        *fov = s_ctl.cineFov;
        return s_ctl.cineFlags;
    },
    [](uint32_t mode, bool on) {
        s_ctl.calls.push_back("mode " + std::to_string(mode) + (on ? " on" : " off"));
        if (s_ctl.cam)
            s_ctl.cam->SetMode(mode, on);
    },
    []() { return 75 * 3.14159265f / 180; },
    []() { return 1.0f; },
    [](uint32_t marker, MathVec2* pos) {
        if (marker != 31)
            return false;
        *pos = {2000, 3000};
        return true;
    },
    [](float, float) { return -40.0f; },
};

// Controllers come from the real CamMakeController, so the cases run the same construction path as
// SetAgent, SetMode and SetMarker do elsewhere.
const GmCamHost kCamCtlHost = {
    [](uint32_t agent) { return agent == 7; },
    []() { return 7u; },
    [](uint32_t, uint8_t) {},
    [](bool) {},
    []() { return 1u; },
    []() { return 0.5f; },
    [](CamParams* params, GmCamKind kind, uint32_t agent, uint32_t marker, uint32_t face) {
        return CamMakeController(params, kind, agent, marker, face);
    },
};

class CamCtlTest : public testing::Test {
protected:
    void SetUp() override {
        s_ctl = {};
        // Must follow the clearing of s_ctl above, which would otherwise wipe the pointer and
        // leave setMode without a camera to switch.
        s_ctl.cam = &m_cam;
        CamSetWorld(&kCamCtlFlat);
        CamCtlSetWorld(&kCamCtlFakeWorld);
        CamCloseUpClear();
    }
    // The camera is reset while the flat world is still installed; the null then brings the
    // map-backed table back. The close-up latch outlives the fixture, so it is cleared for
    // whichever test runs next.
    void TearDown() override {
        m_cam.Reset();
        s_ctl.cam = nullptr;
        CamSetWorld(nullptr);
        CamCloseUpClear();
    }
    void Frames(int count, float dt = 0.05f) {
        for (int i = 0; i < count; ++i)
            m_cam.Update(dt, &m_eye, &m_lookAt, &m_fov);
    }

    GmCamObject m_cam{&kCamCtlHost};
    MathVec3 m_eye{}, m_lookAt{};
    float m_fov = 0;
};

// Two clicks outward must leave the latch set and a third must release it, so the two rows sit on
// either side of that threshold.
TEST_F(CamCtlTest, CloseUpLatch) {
    const struct {
        int outward;
        bool released;
    } cases[] = {{2, false}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outward);
        CamCloseUpClear();
        m_cam.Reset();
        m_cam.Params().persistDistance = 400;
        m_cam.SetAgent(7);
        Frames(2);
        // At 93.75 a click this takes 400 to 118.75, still above the minimum of 25, so the latch
        // must stay open.
        m_cam.Wheel(3);
        EXPECT_FALSE(CamCloseUpLatched());
        m_cam.Wheel(10);  // fully in
        EXPECT_TRUE(CamCloseUpLatched());
        Frames(40);
        EXPECT_GE(m_cam.Params().distance, 1.0f);
        // The distance approaches its goal by a fraction each frame and may never land on it
        // exactly, hence the small margin above 2.
        EXPECT_LE(m_cam.Params().distance, 2.001f);
        for (int i = 0; i < c.outward; ++i)
            m_cam.Wheel(-1);
        EXPECT_LE(m_cam.Params().distanceGoal, 2.0f);  // counted, not zoomed
        Frames(1, 0.01f);
        EXPECT_EQ(CamCloseUpLatched(), !c.released);
        if (c.released) {
            EXPECT_EQ(m_cam.Params().distanceMin, 25.0f);
            EXPECT_NEAR(m_cam.Params().distanceGoal, 2 + 93.75f, 1e-3f);  // one more click outward
        } else {
            EXPECT_LE(m_cam.Params().distanceGoal, 2.0f);
        }
    }
}

// With the preference on, the yaw goal stays at pi/2, the old +y heading; with it off, the goal
// swings to 0, the agent's new +x heading.
TEST_F(CamCtlTest, DriveFollowKeepsOrTurnsBehind) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        m_cam.Reset();
        s_ctl.keepView = keep;
        s_ctl.direction = {0, 1};
        m_cam.SetAgent(7);
        Frames(30);  // settle behind the agent, looking along +y
        // Thirty frames of 0.05 s add just 1.5 s to the idle timers, so both are set to 10 s by
        // hand; the view then counts neither as freshly rotated nor as freshly reset.
        m_cam.Params().sinceRotate = m_cam.Params().sinceReset = 10;
        m_cam.SetMode(GMCAM_MODE_DRIVE, true);
        s_ctl.direction = {1, 0};  // the agent turns to +x
        Frames(5);
        if (keep)
            EXPECT_NEAR(m_cam.Params().yawGoal, std::atan2(1.0f, 0.0f), 1e-3f);
        else
            EXPECT_NEAR(m_cam.Params().yawGoal, 0.0f, 1e-3f);
        m_cam.SetMode(GMCAM_MODE_DRIVE, false);
    }
}

// In pitch mode 0 the pitch follows the distance curve, and user input must bring mode 1 back. The
// mouse call carries no movement, for which CamOnMouse changes nothing, so it is the controller
// that has to react to the event itself.
TEST_F(CamCtlTest, DeathOrbitStopsOnInput) {
    for (int input = 0; input < 2; ++input) {
        SCOPED_TRACE(input ? "wheel" : "mouse");
        m_cam.Reset();
        m_cam.SetAgent(7);
        Frames(5);
        m_cam.SetMode(GMCAM_MODE_DEATH, true);
        EXPECT_EQ(m_cam.Params().pitchMode, 0u);
        const float before = m_cam.Params().yawGoal;
        Frames(10);
        EXPECT_NE(m_cam.Params().yawGoal, before);  // orbiting
        if (input)
            m_cam.Wheel(1);
        else
            m_cam.Mouse(4, 0, 0);
        EXPECT_EQ(m_cam.Params().pitchMode, 1u);
        const float stopped = m_cam.Params().yawGoal;
        Frames(10);
        EXPECT_EQ(m_cam.Params().yawGoal, stopped);
        m_cam.SetMode(GMCAM_MODE_DEATH, false);
    }
}

// Ten frames of 0.1 s make one second, in which an undisturbed walk draws the goal in by 5, from
// 400 to 395. An infinite sinceZoom stands for a user who has never zoomed; any finite value, even
// 500 s, stops the drift.
TEST_F(CamCtlTest, WalkingCamerasDriftIn) {
    const struct {
        GmCamMode mode;
        float sinceAction, sinceClick, sinceZoom;
        bool drifts;
    } cases[] = {
        {GMCAM_MODE_KEY_WALK, 100, 100, std::numeric_limits<float>::infinity(), true},
        {GMCAM_MODE_MOUSE_WALK, 100, 100, std::numeric_limits<float>::infinity(), true},
        {GMCAM_MODE_KEY_WALK, 30, 100, std::numeric_limits<float>::infinity(), false},   // a recent action
        {GMCAM_MODE_MOUSE_WALK, 100, 10, std::numeric_limits<float>::infinity(), false}, // a recent click
        {GMCAM_MODE_KEY_WALK, 100, 100, 500, false},       // the user zoomed once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.sinceAction << " " << c.sinceClick);
        m_cam.Reset();
        m_cam.Params().persistDistance = 400;
        m_cam.SetAgent(7);
        m_cam.SetMode(c.mode, true);
        CamParams& p = m_cam.Params();
        p.sinceAction = c.sinceAction;
        p.sinceClick = c.sinceClick;
        p.sinceZoom = c.sinceZoom;
        Frames(10, 0.1f);
        EXPECT_NEAR(p.distanceGoal, c.drifts ? 395.0f : 400.0f, 1e-3f);
        m_cam.SetMode(c.mode, false);
    }
}

// Between 2 s and 7 s the weight is (since - 2) / 5, so 4.5 s gives 0.5 and 6.9 s gives 0.98.
TEST(CamOverview, TurnWeightAfterTheUsersRotation) {
    const struct {
        float since, weight;
    } cases[] = {{0, 0}, {2, 0}, {4.5f, 0.5f}, {6.9f, 0.98f}, {7, 1}, {100, 1}};
    for (const auto& c : cases)
        EXPECT_NEAR(CamOverviewTurnWeight(c.since), c.weight, 1e-5f) << c.since;
}

TEST_F(CamCtlTest, CinematicEndsOnItsFlag) {
    m_cam.SetAgent(7);
    m_cam.SetMode(GMCAM_MODE_CINEMATIC, true);
    ASSERT_EQ(m_cam.Kind(), GMCAM_KIND_CINEMATIC);
    Frames(1);
    // The smooth bit is clear, so the scripted camera arrives within a single frame and exact
    // comparison holds.
    EXPECT_EQ(m_eye.y, -300.0f);
    EXPECT_EQ(m_lookAt.z, -50.0f);
    EXPECT_EQ(m_fov, 1.0f);
    // The reverse eye mirrors the eye through the look-at point: 2 * 0 - (-300) = 300.
    EXPECT_EQ(m_cam.Params().reverseEye.current.y, 300.0f);
    // The script went away (a dropped connection): the cinematic reports its
    // end and repeats its last camera; the view leaves cinematic mode.
    s_ctl.calls.clear();
    s_ctl.cineFlags = 1;
    Frames(1);
    EXPECT_FALSE(m_cam.GetMode(GMCAM_MODE_CINEMATIC));
    EXPECT_EQ(m_cam.Kind(), GMCAM_KIND_FOLLOW);
    // Exactly one request is expected; a second entry would mean that the ended cinematic had been
    // left running or had reported twice.
    EXPECT_EQ(s_ctl.calls, (std::vector<std::string>{"mode 0 off"}));
    Frames(3);  // the follow camera goes on
    EXPECT_NE(m_cam.Controller(), nullptr);
    // No field of view at all: no assertion, the view leaves cinematic mode.
    s_ctl.cineFlags = 0;
    s_ctl.cineFov = 0;
    m_cam.SetMode(GMCAM_MODE_CINEMATIC, true);
    Frames(1);
    EXPECT_FALSE(m_cam.GetMode(GMCAM_MODE_CINEMATIC));
}

TEST_F(CamCtlTest, ObserverFollowsAMarkerOrKeepsTheView) {
    m_cam.SetMode(GMCAM_MODE_OBSERVER, true);
    m_cam.SetMarker(31);
    ASSERT_NE(m_cam.Controller(), nullptr);
    Frames(60, 0.1f);
    EXPECT_NEAR(m_lookAt.x, 2000.0f, 1.0f);
    EXPECT_NEAR(m_lookAt.y, 3000.0f, 1.0f);
    EXPECT_TRUE(m_cam.Params().flags & CAM_FLAG_NO_SIGHT);
    // A marker without a record (the server's word): logged, the view stays.
    const MathVec3 before = m_lookAt;
    // The scripted markerGet knows marker 31 alone and returns false here, yet a controller must
    // still exist and hold the last look-at point.
    m_cam.SetMarker(32);
    ASSERT_NE(m_cam.Controller(), nullptr);
    Frames(20, 0.1f);
    EXPECT_NEAR(m_lookAt.x, before.x, 1.0f);
    EXPECT_NEAR(m_lookAt.y, before.y, 1.0f);
    // Leaving the observer view restores the limits and flags.
    m_cam.SetMode(GMCAM_MODE_OBSERVER, false);
    EXPECT_FALSE(m_cam.Params().flags & CAM_FLAG_NO_SIGHT);
    // 900 is the limit CamParamsInit sets, so the observer's own limit must not leak into the next
    // view.
    EXPECT_EQ(m_cam.Params().distanceMax, 900.0f);
}

}  // namespace
