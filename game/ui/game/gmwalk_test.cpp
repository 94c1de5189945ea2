#include "game/ui/game/gmwalk.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/time.h"
#include "engine/event/event_test.h"
#include "game/ui/game/gmwalk_int.h"

namespace {

// A recording world: one controlled agent at a settable point, a facing
// that follows the controller's face requests (as the character client's
// predicted agent does), a camera looking along +x, and the requests made,
// each stamped with the context clock.
struct WalkRequest {
    uint32_t ms;
    std::string what;
};
struct WalkWorldState {
    MathVec2 position{0.0f, 0.0f};
    MathVec2 velocity{0.5f, 0.0f};  // units per millisecond, applied every frame
    MathVec2 facing{1.0f, 0.0f};
    MathVec2 view{1.0f, 0.0f};
    bool standing = true;
    bool freeLook = false;
    bool groundHit = true;
    MathVec3 ground{500.0f, 0.0f, 0.0f};
    bool camModes[11] = {};
    std::vector<uint32_t> held;  // actions held
    std::vector<WalkRequest> requests;
    uint32_t now = 0;
};
WalkWorldState s_ww;

std::string GmWalkFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string GmWalkFmt(const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    return line;
}

void GmWalkNote(const std::string& what) {
    s_ww.requests.push_back({s_ww.now, what});
}

const GmWalkWorld s_walkWorld = {
    []() -> uint32_t { return 7; },
    [](uint32_t agent) { return agent == 7; },
    [](uint32_t, MathVec2* position, uint32_t* plane) {
        *position = s_ww.position;
        *plane = 0;
    },
    []() { return s_ww.facing; },
    [](uint32_t) { return s_ww.standing; },
    []() { return s_ww.view; },
    [](uint32_t mode, bool on) {
        s_ww.camModes[mode] = on;
        GmWalkNote(GmWalkFmt("cam %u %d", mode, on ? 1 : 0));
    },
    [](uint32_t mode) { return s_ww.camModes[mode]; },
    []() { return s_ww.freeLook; },
    []() { GmWalkNote("noteWalk"); },
    [](float, float, MathVec3* hit, uint32_t* plane) {
        *hit = s_ww.ground;
        *plane = 0;
        return s_ww.groundHit;
    },
    [](const MathVec3& p, uint32_t) { GmWalkNote(GmWalkFmt("marker %.0f,%.0f", p.x, p.y)); },
    [](uint32_t action) {
        for (uint32_t held : s_ww.held)
            if (held == action)
                return true;
        return false;
    },
    [](uint32_t index, MathVec3* point, uint32_t* plane) {
        *point = {100.0f * (float)index, 0.0f, 0.0f};
        *plane = 0;
        return index < 3;
    },
    [](float x, float y, float distance, float forward, float strafe, bool send) {
        GmWalkNote(GmWalkFmt("dir %.3f,%.3f %.0f f%.0f s%.0f %s", x + 0.0f, y + 0.0f, distance, forward + 0.0f, strafe + 0.0f, send ? "send" : "local"));
    },
    [](float x, float y, uint32_t) { GmWalkNote(GmWalkFmt("to %.0f,%.0f", x, y)); },
    [](float x, float y) {
        s_ww.facing = {x, y};
        GmWalkNote(GmWalkFmt("face %.3f,%.3f", x + 0.0f, y + 0.0f));
    },
    [](float rate) { GmWalkNote(GmWalkFmt("rotate %.3f", rate)); },
    []() { GmWalkNote("stop"); },
    [](float x, float y, uint32_t) { GmWalkNote(GmWalkFmt("goto %.0f,%.0f", x, y)); },
};

class GmWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_ww = WalkWorldState{};
        m_context = std::make_unique<evtest::BareContext>();
        // The controller reads the context's simulated clock.
        TimeUseContextClock();
        m_context->SetClock(1000);
        s_ww.now = 1000;
        GmWalkSetTestHooks(&s_walkWorld);
        GmWalkReset();
        GmWalkSetPlayer(3);
        GmWalkSetDoubleTap(true);
    }
    void TearDown() override {
        GmWalkReset();
        GmWalkSetTestHooks(nullptr);
        TimeUseRealClock();
        m_context.reset();
    }
    // One frame of ms: the clock moves, the event timers run, then the step.
    void Frame(uint32_t ms) {
        EventDispatch(m_context->Get(), EVENT_ELAPSED, 4, &ms, false, true);
        EventDispatch(m_context->Get(), EVENT_UPDATE, 4, &ms, false, true);
        s_ww.now += ms;
        s_ww.position = Vec2Add(s_ww.position, Vec2Scale(s_ww.velocity, (float)ms));
        GmWalkUpdate((float)ms / 1000.0f);
    }
    void Frames(uint32_t count, uint32_t ms) {
        for (uint32_t i = 0; i < count; ++i)
            Frame(ms);
    }
    void Down(uint32_t key) { EXPECT_TRUE(GmWalkKeyDown(key)); }
    void Up(uint32_t key) { EXPECT_TRUE(GmWalkKeyUp(key)); }
    std::vector<std::string> Requests(const char* prefix = "") {
        std::vector<std::string> out;
        for (const WalkRequest& r : s_ww.requests)
            if (r.what.rfind(prefix, 0) == 0)
                out.push_back(r.what);
        return out;
    }
    std::vector<uint32_t> Times(const char* prefix) {
        std::vector<uint32_t> out;
        for (const WalkRequest& r : s_ww.requests)
            if (r.what.rfind(prefix, 0) == 0)
                out.push_back(r.ms);
        return out;
    }
    std::unique_ptr<evtest::BareContext> m_context;
};

using GmWalkStrings = std::vector<std::string>;

// Forward twice within the tap window starts auto-run, which keeps walking
// after the key is up; a second press after the window only walks while
// held. Backward twice turns the character about. Without double tap
// (preference 66 off) neither happens.
TEST_F(GmWalkTest, DoubleTapsStartAutoRunAndTurnAbout) {
    struct Case {
        bool doubleTap;
        uint32_t gapMs;
        bool autoRun;
    };
    const Case cases[] = {{true, 100, true}, {true, 260, false}, {false, 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "double tap " << c.doubleTap << ", gap " << c.gapMs);
        GmWalkReset();
        GmWalkSetPlayer(3);
        GmWalkSetDoubleTap(c.doubleTap);
        Down(GM_WALK_KEY_FORWARD);
        Up(GM_WALK_KEY_FORWARD);
        Frame(c.gapMs);
        Down(GM_WALK_KEY_FORWARD);
        Up(GM_WALK_KEY_FORWARD);
        s_ww.requests.clear();
        Frame(20);
        // Released: auto-run walks on, otherwise nothing moves.
        EXPECT_EQ(!Requests("dir").empty(), c.autoRun);
        Up(GM_WALK_KEY_FORWARD);
        Frames(5, 20);
        GmWalkFlush();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "backward, double tap " << c.doubleTap << ", gap " << c.gapMs);
        GmWalkReset();
        GmWalkSetPlayer(3);
        GmWalkSetDoubleTap(c.doubleTap);
        s_ww.facing = {1.0f, 0.0f};
        Down(GM_WALK_KEY_BACKWARD);
        Up(GM_WALK_KEY_BACKWARD);
        Frame(c.gapMs);
        s_ww.requests.clear();
        Down(GM_WALK_KEY_BACKWARD);
        Frame(20);
        // The about-face: a short step against the camera and the facing turned.
        const GmWalkStrings about = {"dir -1.000,0.000 2 f1 s0 send", "face -1.000,0.000"};
        const GmWalkStrings got = Requests("dir -1.000,0.000 2");
        EXPECT_EQ(!got.empty(), c.autoRun) << (got.empty() ? "" : got[0]);
        if (c.autoRun) {
            EXPECT_EQ(Requests("face"), GmWalkStrings{"face -1.000,0.000"});
            EXPECT_TRUE(s_ww.camModes[4]);  // the walk camera runs half a second after it
        }
        Up(GM_WALK_KEY_BACKWARD);
        Frames(30, 20);
        EXPECT_FALSE(s_ww.camModes[4]);
    }
}

// The tap timer's code indexes the key states.
TEST_F(GmWalkTest, ATapTimerCodeOutsideTheKeyStatesIsFatal) {
    EXPECT_ASSERTS(GmWalkTapTimer(7), "evt.code < KEYSTATES");
    GmWalkTapTimer(6);
}

// Holding the right button (button 2) makes the turn keys strafe; with the
// left button held after a world click as well, the character walks forward.
TEST_F(GmWalkTest, TheRightButtonMakesTurnKeysStrafeAndBothButtonsWalk) {
    GmWalkSetButtons(4, true);
    Down(GM_WALK_KEY_TURN_A);
    Frame(20);
    EXPECT_TRUE(Requests("rotate").empty());
    EXPECT_EQ(Requests("dir"), GmWalkStrings{"dir 0.000,1.000 768 f0 s-1 send"});
    Up(GM_WALK_KEY_TURN_A);
    GmWalkSetButtons(0, false);
    Frame(20);
    EXPECT_EQ(Requests("stop").size(), 1u);

    // Without the button the same key turns (in place, as the agent stands).
    s_ww.requests.clear();
    Down(GM_WALK_KEY_TURN_A);
    Frame(20);
    EXPECT_EQ(Requests("rotate"), GmWalkStrings{"rotate 1.000"});
    Up(GM_WALK_KEY_TURN_A);
    Frame(20);

    s_ww.requests.clear();
    s_ww.facing = {1.0f, 0.0f};
    GmWalkClickGround(300.0f, 200.0f);
    EXPECT_EQ(Requests(), (GmWalkStrings{"marker 500,0", "to 500,0"}));
    GmWalkSetButtons(5, true);
    Frame(20);
    EXPECT_EQ(Requests("dir"), GmWalkStrings{"dir 1.000,0.000 768 f1 s0 send"});
}

// Turning in place runs at the full 120 degrees a second at once; turning
// while walking starts at 42.5 % and steps up to full rate after a second.
TEST_F(GmWalkTest, TurnRateRampsOnlyWhileWalking) {
    Down(GM_WALK_KEY_TURN_A);
    Frame(100);
    EXPECT_EQ(Requests("rotate"), GmWalkStrings{"rotate 1.000"});
    // 0.1 s at 120 degrees a second: 12 degrees.
    EXPECT_NEAR(std::atan2(s_ww.facing.y, s_ww.facing.x), 12.0 * 3.14159265358979 / 180.0, 1e-4);
    Up(GM_WALK_KEY_TURN_A);
    Frame(20);

    s_ww.requests.clear();
    s_ww.standing = false;
    Down(GM_WALK_KEY_FORWARD);
    Down(GM_WALK_KEY_TURN_A);
    // Frames of an eighth of a second: the steps at 0.5, 0.75 and 1 s.
    const uint32_t start = s_ww.now + 125;
    Frames(10, 125);
    EXPECT_EQ(Requests("rotate"), (GmWalkStrings{"rotate 0.425", "rotate 0.565", "rotate 0.752", "rotate 1.000"}));
    EXPECT_EQ(Times("rotate"), (std::vector<uint32_t>{start, start + 500, start + 750, start + 1000}));
    // A walking agent turns only while walking: the key alone does nothing.
    Up(GM_WALK_KEY_FORWARD);
    s_ww.requests.clear();
    Frames(3, 20);
    EXPECT_TRUE(Requests("dir").empty());
}

// A straight run is re-sent only once the agent is within 256 units of the
// last target (768 ahead when sent); a direction that drifts from the last
// target is re-sent after 500 ms when it drifts more than 0.0003 (squared),
// after 250 ms when more than 0.268, and updates the agent locally every
// frame meanwhile.
TEST_F(GmWalkTest, KeyboardRequestsFollowTheRadiusAndTheDriftWindows) {
    s_ww.standing = false;
    s_ww.freeLook = true;  // the facing stays the character's own
    Down(GM_WALK_KEY_FORWARD);
    // Frames of 50 ms at 25 units each: the target 768 ahead comes within
    // 256 units after 21 frames.
    Frames(45, 50);
    EXPECT_EQ(Times("dir"), (std::vector<uint32_t>{1050, 2100, 3150}));
    EXPECT_EQ(Requests("dir").front(), "dir 1.000,0.000 768 f1 s0 send");

    auto sends = [&](const char* kind) {
        std::vector<uint32_t> out;
        for (const WalkRequest& r : s_ww.requests)
            if (r.what.rfind("dir", 0) == 0 && r.what.find(kind) != std::string::npos)
                out.push_back(r.ms);
        return out;
    };
    // A drift of 0.001: local updates until 500 ms passed since 3150.
    const float small = 2.0f * std::asin(0.0316228f / 2.0f);
    s_ww.facing = {std::cos(small), std::sin(small)};
    s_ww.requests.clear();
    Frames(9, 50);
    EXPECT_EQ(sends("local"), (std::vector<uint32_t>{3300, 3350, 3400, 3450, 3500, 3550, 3600}));
    EXPECT_EQ(sends("send"), (std::vector<uint32_t>{3650}));

    // A quarter turn: re-sent once 250 ms passed since 3650; then the agent
    // (still moving along x here) drifts from the new target by 25 units a
    // frame, which updates it locally again.
    s_ww.facing = {0.0f, 1.0f};
    s_ww.requests.clear();
    Frames(6, 50);
    EXPECT_EQ(sends("local"), (std::vector<uint32_t>{3750, 3800, 3850, 3950, 4000}));
    EXPECT_EQ(sends("send"), (std::vector<uint32_t>{3900}));
}

// Drive requests at most every 16 ms; a zero vector faces the camera, stops
// and leaves drive mode.
TEST_F(GmWalkTest, DriveRequestsAreSentAtMostEvery16Ms) {
    GmWalkSetDriveVector(0.0f, 1.0f);
    for (uint32_t ms : {5u, 5u, 5u, 5u, 10u, 20u})
        Frame(ms);
    EXPECT_EQ(Times("dir"), (std::vector<uint32_t>{1005, 1030, 1050}));
    // Straight ahead of the camera (+x).
    EXPECT_EQ(Requests("dir").front(), "dir 1.000,0.000 768 f1 s0 send");
    EXPECT_TRUE(s_ww.camModes[3]);
    s_ww.requests.clear();
    GmWalkSetDriveVector(0.0f, 0.0f);
    Frame(20);
    EXPECT_EQ(Requests(), (GmWalkStrings{"face 1.000,0.000", "cam 3 0", "stop"}));
}

// Mouse walking: the held left button re-sends towards the cursor every 750
// ms, every 100 ms once the mouse-walk camera runs; releasing the button
// ends the camera, faces the camera direction and stops.
TEST_F(GmWalkTest, MouseWalkingIsSentEvery750ThenEvery100Ms) {
    GmWalkClickGround(10.0f, 10.0f);
    GmWalkSetButtons(1, true);
    s_ww.requests.clear();
    Frames(100, 10);
    EXPECT_EQ(Times("dir"), (std::vector<uint32_t>{1750, 1850, 1950}));
    EXPECT_EQ(Times("cam 6 1"), (std::vector<uint32_t>{1750}));
    s_ww.requests.clear();
    GmWalkLeftUp();
    GmWalkSetButtons(0, false);
    EXPECT_EQ(Requests(), (GmWalkStrings{"cam 6 0", "face 1.000,0.000", "stop"}));
}

// A flush quiets the controller: the step sends nothing until fresh input.
TEST_F(GmWalkTest, AFlushSendsNothingUntilTheNextInput) {
    Down(GM_WALK_KEY_AUTO_RUN);
    Frame(20);
    EXPECT_FALSE(Requests("dir").empty());
    GmWalkFlush();
    s_ww.requests.clear();
    Frames(5, 20);
    EXPECT_TRUE(Requests("dir").empty());
    EXPECT_TRUE(Requests("stop").empty());
    Down(GM_WALK_KEY_FORWARD);
    Frame(20);
    EXPECT_FALSE(Requests("dir").empty());
}

// Key ups hand the state to a partner key still held.
TEST_F(GmWalkTest, AReleasedKeyHandsOverToItsHeldPartner) {
    s_ww.standing = false;
    Down(GM_WALK_KEY_FORWARD);
    Down(GM_WALK_KEY_BACKWARD);
    s_ww.held = {GM_WALK_KEY_FORWARD};
    Up(GM_WALK_KEY_BACKWARD);
    Frame(20);
    EXPECT_EQ(Requests("dir"), GmWalkStrings{"dir 1.000,0.000 768 f1 s0 send"});
    EXPECT_FALSE(GmWalkKeyDown(150));
    EXPECT_FALSE(GmWalkKeyUp(177));
}

// No player, or a player whose agent is not valid: nothing at all.
TEST_F(GmWalkTest, WithoutAPlayerNothingHappens) {
    GmWalkSetPlayer(0);
    Down(GM_WALK_KEY_FORWARD);
    GmWalkClickGround(1.0f, 2.0f);
    Frames(3, 20);
    EXPECT_TRUE(s_ww.requests.empty());
}

// The game masters' go-to-point requests.
TEST_F(GmWalkTest, TeleportsAskForTheCursorGroundAndStartPoints) {
    GmWalkTeleportToStart(2);
    GmWalkTeleportToStart(5);  // no such start point
    GmWalkCursorMoved(4.0f, 5.0f);
    GmWalkTeleportToCursor();
    EXPECT_EQ(Requests("goto"), (GmWalkStrings{"goto 200,0", "goto 500,0"}));
}

}  // namespace
