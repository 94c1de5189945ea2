// The base agent view against the recording fake: following its agent,
// turning, the ground cache, the distance fade, the rings and the name-plate
// messages.
#include <cstring>

#include "game/agentview/avtestview.h"

namespace {

using avtest::AvFixture;
using avtest::TestView;

// Drives base views through their setters and updates, then checks the state left in the view and
// the calls or broadcasts that the fake environment recorded. A test puts an agent's point,
// velocity or direction into the fake, builds a view over it, steps it and compares. Setup makes
// calls of its own, so the recording is usually cleared just before the step that is measured. The
// case tables give each case a fresh agent id, so no view state carries over from one case to the
// next.
class AvViewTest : public AvFixture {};

// A view whose ring styles tell the two rings apart.
class RingView : public TestView {
public:
    explicit RingView(uint32_t agent) : TestView(agent) {}
    void GetRingStyle(bool selected, uint32_t* color, uint32_t* art) override {
        *color = selected ? 0xFF00FF00 : 0x6000FF00;
        *art = selected ? 1 : 3;
    }
};

TEST_F(AvViewTest, FollowsItsAgentAndQueriesTheGroundOnlyWhenItMust) {
    struct Case {
        const char* name;
        uint32_t plane;
        bool moves;
        bool groundFails;
        size_t queries, places;  // per frame, after the first
    };
    // The last two rows differ only in whether the ground query succeeds, and that turns 0 queries
    // a frame into 1: a miss must not be cached as if it were a height.
    const Case cases[] = {
        {"standing still on plane 0", 0, false, false, 0, 0},
        {"walking on plane 0", 0, true, false, 1, 1},
        {"standing on plane 2: placed, the ground cached", 2, false, false, 0, 1},
        {"standing on plane 2 without ground: asked again", 2, false, true, 1, 1},
    };
    uint32_t agent = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++agent;
        fake.agents[agent].point = {{100, 200}, c.plane, 0};
        fake.altitudeFails = c.groundFails;
        auto* view = new TestView(agent);
        AvManagerAddView(view);
        AvViewSetModel(view, fake.NewModel());
        // This first update takes the initial ground query and placement. Without it they would
        // land in frame 0 of the loop and break the cases that expect 0.
        AvManagerUpdate(0.016f);
        for (int frame = 0; frame < 3; ++frame) {
            if (c.moves) {
                // The point has to change on each frame: a view whose agent's point stays put
                // counts as standing, whatever velocity the agent reports.
                fake.agents[agent].point.position.x += 5;
                fake.agents[agent].velocity = {300, 0};
            }
            fake.Clear();
            view->Update(0.016f);
            EXPECT_EQ(fake.Count("MapQueryAltitude"), c.queries) << "frame " << frame;
            EXPECT_EQ(fake.Count("ModelSetPosition"), c.places) << "frame " << frame;
        }
        EXPECT_EQ(view->m_position.x, fake.agents[agent].point.position.x);
        AvManagerDestroyView(view);
    }
}

TEST_F(AvViewTest, WalkingTakesTheGroundAndAveragesTheVelocity) {
    fake.altitude = 50;
    TestView* view = Add(5, 0, 0);
    fake.agents[5].point.position = {10, 0};
    fake.agents[5].velocity = {100, 40};
    view->Update(0.1f);
    // The up vector is (0, 0, -1), so a smaller z is higher: ground at 50 puts the view at 50 - 1
    // = 49.
    EXPECT_EQ(view->m_position.z, 49.0f) << "one unit above the ground";
    // The result is the mean of the old velocity, still 0, and the agent's (100, 40), which gives
    // (50, 20).
    EXPECT_EQ(view->m_velocity.x, 50.0f);
    EXPECT_EQ(view->m_velocity.y, 20.0f);
    view->Update(0.1f);  // standing: velocity 0
    // The fake still reports (100, 40), but the point has not changed since the last update. The
    // velocity drops straight to 0; averaging would have left 75 or 25.
    EXPECT_EQ(view->m_velocity.x, 0.0f);
}

TEST_F(AvViewTest, TurnsTowardItsAgentsDirection) {
    struct Case {
        const char* name;
        float target;  // radians
        float dt;
        float facing;  // after one update
        uint32_t flag;
    };
    const float pi = 3.14159265f;
    // The speed is the remaining angle times 6.3662 per second, but at least 5 rad/s. A turn of
    // pi/2 runs at 10 rad/s and covers 0.16 in 0.016 s; 3.0 runs at 19.1 and covers about 0.306;
    // 0.5 would run at 3.18, is raised to 5 and covers 0.08. With dt 1.0 that floor would step 5
    // rad, so the step is cut to the 0.5 that remains.
    const Case cases[] = {
        {"a quarter turn left: 10 rad/s", pi / 2, 0.016f, 0.16f, AV_FLAG_TURN_UP},
        {"a quarter turn right", -pi / 2, 0.016f, -0.16f, AV_FLAG_TURN_DOWN},
        {"half a degree snaps", 0.5f * pi / 180, 0.016f, 0.5f * pi / 180, AV_FLAG_TURN_UP},
        {"a small turn runs at least 5 rad/s", 0.5f, 0.016f, 0.08f, AV_FLAG_TURN_UP},
        {"never past the target", 0.5f, 1.0f, 0.5f, AV_FLAG_TURN_UP},
        {"a wide turn runs faster: 19.1 rad/s", 3.0f, 0.016f, 3.0f * 6.3661976f * 0.016f, AV_FLAG_TURN_UP},
    };
    uint32_t agent = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestView* view = Add(++agent, 0, 0);
        fake.agents[agent].direction = {std::cos(c.target), std::sin(c.target)};
        view->Update(c.dt);
        EXPECT_NEAR(view->m_facing, c.facing, 1e-5f);
        EXPECT_EQ(view->m_flags & (AV_FLAG_TURN_UP | AV_FLAG_TURN_DOWN), c.flag);
        // The direction must match the facing reached so far, not the target: after one update a
        // quarter turn has only come 0.16 rad.
        EXPECT_NEAR(view->m_direction.x, std::cos(view->m_facing), 1e-5f);
        EXPECT_NEAR(view->m_direction.y, std::sin(view->m_facing), 1e-5f);
    }
    // An agent without a direction counts as facing +x; reaching it clears
    // the turning flags.
    TestView* view = Add(40, 0, 0);
    fake.agents[40].direction = {0, 0};
    // Set by hand so that the last check proves a clear. A flag that was never set would pass it
    // too.
    view->m_flags |= AV_FLAG_TURN_UP;
    view->Update(0.016f);
    EXPECT_EQ(view->m_facing, 0.0f);
    EXPECT_EQ(view->m_flags & (AV_FLAG_TURN_UP | AV_FLAG_TURN_DOWN), 0u);
}

TEST_F(AvViewTest, FadesWithTheDistanceToTheEye) {
    struct Case {
        const char* name;
        float distance;
        uint8_t limit;
        bool cinematic, scripted;
        uint8_t fade;
    };
    // At 4875 units half the fade is gone: 127.5 rounds to 128, and 255 - 128 leaves 127. The
    // limit scales this result instead of capping it, so a limit of 100 gives 50, where a cap
    // would have given 100.
    const Case cases[] = {
        {"near: the limit", 100, 255, false, false, 255},
        {"4875: 255 - round(127.5)", 4875, 255, false, false, 127},
        {"4875 with limit 100", 4875, 100, false, false, 50},
        {"5000: the last step", 5000, 255, false, false, 0},
        {"5001: gone", 5001, 255, false, false, 0},
        {"cinematic draws a limit of 100 at 255", 100, 100, true, false, 255},
        {"cinematic keeps a scripted fade", 100, 100, true, true, 100},
        {"a limit of 100 outside cinematics", 100, 100, false, false, 100},
    };
    fake.altitude = 1;  // the views stand at z 0
    const MathVec3 eye = {0, 0, 0}, target = {1, 0, 0};
    AvSetViewRay(&eye, &target);
    uint32_t agent = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the eye at the origin and the view at y 0 and z 0, its x is exactly the distance
        // under test.
        TestView* view = Add(++agent, c.distance, 0);
        AvViewSetModel(view, fake.NewModel());
        AvViewSetFadeLimit(view, c.limit);
        AvViewSetScripted(view, c.scripted);
        if (c.cinematic)
            AvManagerSetMode(AV_MODE_CINEMATIC);
        // Cleared after the limit and the mode are set, so that only a ModelSetFade made by
        // AvViewUpdateFade is counted.
        fake.Clear();
        AvViewUpdateFade(view);
        // The mode belongs to the manager, not to the view. Left on, it would draw the next case's
        // limit of 100 at 255.
        AvManagerClearMode(AV_MODE_CINEMATIC);
        EXPECT_EQ(view->m_fade, c.fade);
        // A view starts with a fade of 255, so a result of 255 is no change and must not reach the
        // model.
        EXPECT_EQ(fake.Count("ModelSetFade"), c.fade == 255 ? 0u : 1u) << "applied only when it changes";
    }
}

TEST_F(AvViewTest, AViewFadedOutCannotBePicked) {
    fake.altitude = 1;
    const MathVec3 eye = {0, 0, -50}, target = {1, 0, -50};
    AvSetViewRay(&eye, &target);
    // The ray runs along +x at z -50. The view stands at z 0 and is 100 high towards negative z,
    // so the ray meets the side of its cylinder at half height.
    const MathVec3 origin = {0, 0, -50}, down = {1, 0, 0};
    for (float distance : {4900.0f, 5001.0f}) {
        SCOPED_TRACE(distance);
        TestView* view = Add(distance > 5000 ? 61 : 60, distance, 0);
        AvViewSetModel(view, fake.NewModel());
        AvViewUpdateFade(view);
        // The starting range lies beyond both views, so the miss at 5001 comes from the fade and
        // not from the range.
        float hit = 10000;
        EXPECT_EQ(view->RayTest(origin, down, &hit), distance < 5000);
        if (distance < 5000) {
            // The model's radius is 30, so a view at 4900 is hit at 4870.
            EXPECT_NEAR(hit, distance - 30, 0.01f) << "the cylinder's near side";
        }
    }
}

TEST_F(AvViewTest, HoverAndSelectionRings) {
    fake.agents[70].point = {{10, 20}, 0, 0};
    auto* view = new RingView(70);
    AvManagerAddView(view);
    AvViewSetModel(view, fake.NewModel());
    fake.Clear();

    AvViewSetSelected(view, true);
    // The whole list is compared, so the order counts as well as the calls: the ring is created
    // with radius 30 and art 1, placed, colored, and only then is the plate announced.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"RingCreate r1 30 1", "RingPlace r1 10 20 0",
                                                    "RingColor r1 0xFF00FF00", "Broadcast 0x10000019"}))
        << "the ring, then the plate of the selection";
    fake.Clear();
    AvViewSetHover(view, true);
    EXPECT_EQ(fake.Count("ModelAddEffect m1 5"), 1u);
    // Selection outranks hover for the ring, so hovering a selected view only adds the effect to
    // its model.
    EXPECT_EQ(fake.Count("Ring"), 0u) << "the selection ring stays";
    fake.Clear();
    AvViewSetHover(view, false);
    EXPECT_EQ(fake.Count("ModelRemoveEffect m1 5"), 1u);
    EXPECT_EQ(fake.Count("Ring"), 0u);
    EXPECT_EQ(fake.ringsOpen, 1);

    // Unselected while hovered: the hover ring comes back.
    AvViewSetHover(view, true);
    fake.Clear();
    AvViewSetSelected(view, false);
    // The ring is closed and a new one made with the hover art, not recolored. The list holds no
    // Broadcast, because hover already decided the plate's style before the selection ended.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"RingClose r1", "RingCreate r2 30 3", "RingPlace r2 10 20 0",
                                                    "RingColor r2 0x6000FF00"}))
        << "still hovered: the plate keeps its style and stays";
    // The ring follows the view.
    fake.agents[70].point.position = {15, 20};
    fake.Clear();
    view->Update(0.016f);
    EXPECT_EQ(fake.Count("RingPlace r2 15 20 0"), 1u);
    AvManagerDestroyView(view);
    EXPECT_EQ(fake.ringsOpen, 0) << "destroying the view closes its ring";

    // The player's own agent is not highlighted; hidden views make no ring.
    auto* player = new RingView(71);
    AvManagerAddView(player);
    AvViewSetModel(player, fake.NewModel());
    AvSetPlayerAgent(71);
    // Hiding serves the ring check, and being the player's agent serves the effect check. The hide
    // is counted, so it needs the matching pop at the end.
    AvPushHidden();
    fake.Clear();
    AvViewSetHover(player, true);
    EXPECT_EQ(fake.Count("ModelAddEffect"), 0u);
    EXPECT_EQ(fake.Count("RingCreate"), 0u);
    AvPopHidden();
}

AvPlateMsg PlateOf(const vhtest::AvFakeEnv::Broadcast& b) {
    AvPlateMsg msg{};
    EXPECT_EQ(b.words.size() * 4, sizeof(msg));
    // A failed EXPECT does not stop the function, so the smaller size keeps the copy inside both
    // buffers; what is not filled stays zero.
    memcpy(&msg, b.words.data(), std::min(sizeof(msg), b.words.size() * 4));
    return msg;
}

TEST_F(AvViewTest, NamePlateMessages) {
    struct Case {
        const char* name;
        uint32_t before;  // the flags before the change
        uint32_t bits;
        bool on;
        bool noText;
        uint32_t msgId;  // 0: none
        int32_t style;
        uint32_t forced, color, hovered;
        bool extra;
    };
    const uint32_t nearPlate = AV_FLAG_NEAR_PLAYER | AV_FLAG_NEAR_PLATE;
    // The style is -4 for hovered, -5 for selected and -6 for a plate shown by a mask. Both masks
    // share -6 and differ in the forced value, 7 against 1, and in the color. Selecting a near
    // plate therefore moves it from -6 to -5 and brings back forced 1 and the ordinary color,
    // which makes a changed message and not a second shown one.
    const Case cases[] = {
        {"hovered: shown, with the second record", 0, AV_FLAG_HOVERED, true, false, AV_MSG_PLATE_SHOWN, -4, 1,
         0xFF00FF00, 0x100, true},
        {"near the player with mask 2: a near plate", AV_FLAG_NEAR_PLATE, AV_FLAG_NEAR_PLAYER, true, false,
         AV_MSG_PLATE_SHOWN, -6, 7, 0xFF808080, 0, false},
        {"a near plate that gets selected changes", nearPlate, AV_FLAG_SELECTED, true, false,
         AV_MSG_PLATE_CHANGED, -5, 1, 0xFF00FF00, 0, false},
        {"mask 1 shows it", 0, AV_FLAG_PLATE, true, false, AV_MSG_PLATE_SHOWN, -6, 1, 0xFF00FF00, 0, false},
        {"the near-player plate suppressed", AV_FLAG_NEAR_PLATE | AV_FLAG_NO_NEAR_PLATE, AV_FLAG_NEAR_PLAYER,
         true, false, 0, 0, 0, 0, 0, false},
        {"hover ends", AV_FLAG_HOVERED, AV_FLAG_HOVERED, false, false, AV_MSG_PLATE_GONE, 0, 0, 0, 0, false},
        {"hidden", AV_FLAG_HOVERED, AV_FLAG_HIDDEN, true, false, AV_MSG_PLATE_GONE, 0, 0, 0, 0, false},
        {"a hover that stays in style changes nothing", AV_FLAG_HOVERED, AV_FLAG_TARGETED, true, false, 0, 0, 0,
         0, 0, false},
        {"no plate text: nothing", 0, AV_FLAG_HOVERED, true, true, 0, 0, 0, 0, 0, false},
    };
    uint32_t agent = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestView* view = Add(++agent, 0, 0);
        if (c.noText)
            view->plate.text = nullptr;
        // Written directly, so this sends no message. AvViewSetFlag below then makes the only
        // change that can cause one.
        view->m_flags = c.before;
        fake.Clear();
        AvViewSetFlag(view, c.bits, c.on);
        if (!c.msgId) {
            EXPECT_TRUE(fake.broadcasts.empty());
        } else {
            // ASSERT and not EXPECT, because the next line reads element 0.
            ASSERT_EQ(fake.broadcasts.size(), 1u);
            const auto& b = fake.broadcasts[0];
            EXPECT_EQ(b.msgId, c.msgId);
            if (c.msgId == AV_MSG_PLATE_GONE) {
                // A plate that goes away is announced with the agent id alone, so there is no
                // AvPlateMsg to unpack.
                EXPECT_EQ(b.value, agent);
            } else {
                const AvPlateMsg msg = PlateOf(b);
                EXPECT_EQ(msg.agentId, agent);
                EXPECT_EQ(msg.forced, c.forced);
                EXPECT_EQ(msg.forcedAgain, c.forced);
                EXPECT_EQ(msg.text, view->plate.text);
                EXPECT_EQ(msg.style, c.style);
                EXPECT_EQ(msg.color, c.color);
                EXPECT_EQ(msg.word, 9u);
                EXPECT_EQ(msg.hovered, c.hovered);
                EXPECT_EQ(msg.extraText, c.extra ? view->extra.text : nullptr);
                // Without hover both words must be 0 and the text null, so a receiver never sees
                // data from a record that was not asked for.
                EXPECT_EQ(msg.extra[0], c.extra ? 12u : 0u);
                EXPECT_EQ(msg.extra[1], c.extra ? 14u : 0u);
                EXPECT_EQ(view->extraAsked, c.extra) << "the second record only while hovered";
            }
        }
        AvManagerDestroyView(view);
    }
}

TEST_F(AvViewTest, AShownPlateGoesWithItsView) {
    TestView* view = Add(90, 0, 0);
    AvViewSetHover(view, true);
    // Drops the message that showed the plate, so the single broadcast left comes from destroying
    // the view.
    fake.Clear();
    AvManagerDestroyView(view);
    ASSERT_EQ(fake.broadcasts.size(), 1u);
    EXPECT_EQ(fake.broadcasts[0].msgId, AV_MSG_PLATE_GONE);
    EXPECT_EQ(fake.broadcasts[0].value, 90u);
}

TEST_F(AvViewTest, NearPlayerFlagFollowsTheReferencePoint) {
    TestView* view = Add(95, 1000, 0);
    // Coming near the player shows a plate only with this bit, so the broadcast at the end depends
    // on it.
    view->m_flags |= AV_FLAG_NEAR_PLATE;
    const MathVec3 far = {3000, 0, 0}, near = {0, 0, 0};
    AvManagerSetPlayerPoint(&far);
    // The flag is worked out again in the update, against the 1500 unit limit: 3000 - 1000 = 2000
    // is outside, 1000 - 0 = 1000 is inside.
    view->Update(0.016f);
    EXPECT_FALSE(view->m_flags & AV_FLAG_NEAR_PLAYER) << "2000 units";
    fake.Clear();
    AvManagerSetPlayerPoint(&near);
    view->Update(0.016f);
    EXPECT_TRUE(view->m_flags & AV_FLAG_NEAR_PLAYER) << "1000 units";
    ASSERT_EQ(fake.broadcasts.size(), 1u);
    EXPECT_EQ(fake.broadcasts[0].msgId, AV_MSG_PLATE_SHOWN);
}

TEST_F(AvViewTest, ModelSizesScaleAndMisuseAsserts) {
    TestView* view = Add(96, 0, 0);
    AvViewSetModel(view, fake.NewModel());
    EXPECT_EQ(view->Radius(), 30.0f);
    EXPECT_EQ(view->Height(), 100.0f);
    AvViewSetScale(view, 2.0f, true);
    EXPECT_EQ(view->Radius(), 60.0f);
    EXPECT_EQ(fake.Count("ModelSetScale m1 2"), 1u);
    // The scale applies to the model's own height of 100, not to the 200 left by the call before,
    // so going back to 1 restores 100.
    AvViewSetScale(view, 0.0f, false);  // 0 counts as 1
    EXPECT_EQ(view->Height(), 100.0f);
    AvViewReleaseModel(view);
    EXPECT_EQ(view->m_model, nullptr);
    // The first release already set m_model to null, and releasing without a model is a caller's
    // error.
    EXPECT_ASSERTS(AvViewReleaseModel(view), "m_model");
    EXPECT_ASSERTS(AvViewShowText(view, 1, nullptr, nullptr, 0, 0), "text");
    // The released model is closed at the next update.
    fake.Clear();
    AvManagerUpdate(0.016f);
    EXPECT_EQ(fake.Count("ModelClose m1"), 1u);
}

}  // namespace
