// The selection against the recording fake: the change message's words, the
// marks and the server's target pair, the automatic target's searches
// (scores against tools/refs/gen_avseq_reference.py), hiding, views coming back,
// stale agents from windows and the ring art.
#include <cmath>
#include <limits>

#include "game/agentview/avint.h"
#include "game/agentview/avselect.h"
#include "game/agentview/avseq_reference.h"
#include "game/agentview/avtestview.h"

namespace {

using avref::AV_FACING_CASES;
using avref::AvFacingCase;
using avtest::AvFixture;
using avtest::TestView;
using Words = std::vector<uint32_t>;

// The searches read the player point and the view direction, so a test that searches calls
// LookAlongX first and then adds agents with Hostile.
class AvSelectTest : public AvFixture {
protected:
    // Query bits that only the facing search, or only the nearest search,
    // asks for.
    static constexpr uint32_t FACING_ONLY = 0x8, NEAREST_ONLY = 0x80;
    // If a changed mask made the bits overlap, an agent meant for one search would be found by
    // both; the build stops instead.
    static_assert((FACING_ONLY & AV_SELECT_FACING_KIND) && !(FACING_ONLY & AV_SELECT_NEAREST_KIND));
    static_assert((NEAREST_ONLY & AV_SELECT_NEAREST_KIND) && !(NEAREST_ONLY & AV_SELECT_FACING_KIND));

    // A view at (x, y) that the searches of mask `accepts` find.
    TestView* Hostile(uint32_t agent, float x, float y, uint32_t accepts = FACING_ONLY) {
        TestView* view = Add(agent, x, y, AV_TYPE_CHAR);
        // The searches read this field, so it is set directly, at the same height as the player.
        view->m_position = {x, y, 0};
        view->accepts = accepts;
        return view;
    }
    // The player at the origin looking along +x.
    void LookAlongX() {
        const MathVec3 origin = {0, 0, 0};
        AvManagerSetPlayerPoint(&origin);
        // The eye lies behind and the target ahead along x, with equal y, so the flat direction is
        // +x whatever the heights.
        const MathVec3 eye = {-100, 0, -50}, target = {0, 0, 0};
        AvSetViewRay(&eye, &target);
    }
    Words LastTargetWords() const {
        // From the newest backwards, as other messages may follow the one wanted. Without a match
        // the empty list fails the comparison in the test.
        for (auto it = fake.broadcasts.rbegin(); it != fake.broadcasts.rend(); ++it)
            if (it->msgId == AV_MSG_TARGET_CHANGED)
                return it->words;
        return {};
    }
    size_t TargetMessages() const {
        size_t n = 0;
        for (const auto& b : fake.broadcasts)
            n += b.msgId == AV_MSG_TARGET_CHANGED;
        return n;
    }
};

TEST_F(AvSelectTest, TheChangeMessageWords) {
    // Both views must exist before the steps, because AvSelectSet asserts on ids without one.
    Add(5, 0, 0);
    Add(6, 0, 0);
    struct Step {
        const char* what;
        uint32_t manual, autoTarget;
        Words words;
    };
    // The steps build on each other, since the changed words compare with the row before. In the
    // second row the shown target stays 5, so its word is 0 while the automatic one reports a
    // change.
    const Step steps[] = {
        {"select", 5, 0, {5, 1, 0, 0, 5, 1}},
        {"an automatic target behind the manual one", 5, 6, {5, 0, 6, 1, 5, 0}},
        {"clearing the manual target shows the automatic one", 0, 6, {6, 1, 6, 0, 0, 1}},
        {"an automatic change", 0, 5, {5, 1, 5, 1, 0, 0}},
        {"both go", 0, 0, {0, 1, 0, 1, 0, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        AvSelectSet(s.manual, s.autoTarget);
        EXPECT_EQ(LastTargetWords(), s.words);
        EXPECT_EQ(AvGetTarget(), s.manual ? s.manual : s.autoTarget);
        EXPECT_EQ(AvGetAutoTarget(), s.autoTarget);
        EXPECT_EQ(AvGetSelectedAgent(), s.manual);
    }
}

TEST_F(AvSelectTest, SelectingTheCurrentTargetPostsNothing) {
    Add(5, 0, 0);
    AvSetSelectedAgent(5);
    // The first selection has posted its own messages; they are dropped so that the counts below
    // belong to the repeated one.
    fake.Clear();
    fake.broadcasts.clear();
    fake.selections.clear();
    AvSetSelectedAgent(5);
    EXPECT_EQ(TargetMessages(), 0u);
    EXPECT_TRUE(fake.selections.empty());
}

TEST_F(AvSelectTest, MarksAndTheServersPairFollowTheTargets) {
    TestView* a = Add(5, 0, 0);
    TestView* b = Add(6, 0, 0);
    const auto marks = [&](const TestView* v) {
        // Packed into one number: 1 for selected, 2 for targeted, 3 would be both.
        return ((v->m_flags & AV_FLAG_SELECTED) ? 1 : 0) | ((v->m_flags & AV_FLAG_TARGETED) ? 2 : 0);
    };
    struct Step {
        const char* what;
        uint32_t manual, autoTarget;
        int marksA, marksB;
        std::vector<std::pair<uint32_t, uint32_t>> sent;
    };
    // The order of the rows matters. In the fifth the manual target changes from 0 to 6, but 6 was
    // already shown and has no separate mark, so the server is sent nothing.
    const Step steps[] = {
        {"automatic target alone: the target mark, no automatic mark", 0, 6, 0, 1, {{6, 0}}},
        {"a manual target: the automatic one keeps a mark of its own", 5, 6, 1, 2, {{5, 6}}},
        {"the same pair again: nothing", 5, 6, 1, 2, {}},
        {"the manual one goes: the mark moves back", 0, 6, 0, 1, {{6, 0}}},
        {"the manual target is the automatic one", 6, 6, 0, 1, {}},
        {"all gone", 0, 0, 0, 0, {{0, 0}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        fake.selections.clear();
        AvSelectSet(s.manual, s.autoTarget);
        EXPECT_EQ(marks(a), s.marksA);
        EXPECT_EQ(marks(b), s.marksB);
        EXPECT_EQ(fake.selections, s.sent);
    }
}

TEST_F(AvSelectTest, FacingScoresMatchTheReference) {
    for (const AvFacingCase& c : AV_FACING_CASES) {
        const float score = AvSelectFacingScore({(float)c.ax, (float)c.ay}, {(float)c.ox, (float)c.oy}, {c.fx, c.fy});
        // The client's square root is a table approximation (under 0.4 %),
        // which the cube of the facing term can make five times larger.
        EXPECT_NEAR(score, c.score, 0.02f) << c.ax << "," << c.ay << " from " << c.ox << "," << c.oy;
        // The reference's zeros have to be met exactly: beyond the reach the function returns 0,
        // and off the axis beyond 168 units the near and facing terms are both 0.
        if (c.score == 0) {
            EXPECT_EQ(score, 0.0f) << "nothing beyond the reach or off axis beyond 168 units";
        }
    }
}

TEST_F(AvSelectTest, FacingRulesOfThumb) {
    const MathVec2 o = {0, 0}, fwd = {1, 0};
    EXPECT_GT(AvSelectFacingScore({300, 30}, o, fwd), AvSelectFacingScore({30, 300}, o, fwd))
        << "at the same distance, nearer the camera axis scores higher";
    // 61 degrees off the axis scores by nearness alone.
    const float c61 = std::cos(61 * 3.14159265f / 180), s61 = std::sin(61 * 3.14159265f / 180);
    // The cosine of 61 degrees is about 0.485, under the limit of 0.5, so no facing part is left.
    // At 170 units the near term is 0 too; at 100 units it is 68 / 168, about 0.4.
    EXPECT_EQ(AvSelectFacingScore({170 * c61, 170 * s61}, o, fwd), 0.0f);
    EXPECT_GT(AvSelectFacingScore({100 * c61, 100 * s61}, o, fwd), 0.0f);
    // The squares stand on either side of the limit of 1562500: 1565001 for 1251 units and 1560001
    // for 1249.
    EXPECT_EQ(AvSelectFacingScore({1251, 0}, o, fwd), 0.0f);
    EXPECT_GT(AvSelectFacingScore({1249, 0}, o, fwd), 0.0f);
}

TEST_F(AvSelectTest, TheReachOfTheSearches) {
    LookAlongX();
    struct Case {
        const char* what;
        bool facing;
        float distance;
        uint32_t chosen;
    };
    // For the nearest search the limit is 40000: 199 units give 39601 and 201 units give 40401.
    const Case cases[] = {
        {"facing, inside", true, 1249, 9},
        {"facing, 1251 units", true, 1251, 0},
        {"nearest, 199 units", false, 199, 9},
        {"nearest, 201 units", false, 201, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestView* v = Hostile(9, c.distance, 0, c.facing ? FACING_ONLY : NEAREST_ONLY);
        EXPECT_EQ(c.facing ? AvSelectFacingSearch() : AvSelectNearestSearch(), c.chosen);
        // The same id is used in the next case, and a view left behind could be found by its
        // search.
        AvManagerDestroyView(v);
    }
}

TEST_F(AvSelectTest, StickinessKeepsTheTargetAgainstARivalUpToTenPercentBetter) {
    LookAlongX();
    const MathVec2 o = {0, 0}, fwd = {1, 0};
    // About 0.79, so ratios up to roughly 1.26 can be reached before the top score of 1.
    const float base = AvSelectFacingScore({600, 0}, o, fwd);
    // The rival's distance for a score ratio, found by bisection.
    const auto distanceFor = [&](float ratio) {
        // Works because the score straight ahead falls with distance: a middle point that scores
        // too high moves the near end out, otherwise the far end moves in.
        float lo = 1, hi = 600;
        for (int i = 0; i < 60; ++i) {
            const float mid = (lo + hi) / 2;
            (AvSelectFacingScore({mid, 0}, o, fwd) > base * ratio ? lo : hi) = mid;
        }
        return lo;
    };
    struct Case {
        float ratio;
        bool kept;
    };
    // The scores step with the table square root: the ratios stay clear of
    // the bias of 1.1 on either side.
    for (const Case& c : {Case{1.03f, true}, Case{1.06f, true}, Case{1.15f, false}, Case{1.2f, false}}) {
        SCOPED_TRACE(c.ratio);
        TestView* current = Hostile(3, 600, 0);
        TestView* rival = Hostile(4, distanceFor(c.ratio), 0);
        // Checks the bisection itself, so that a wrong distance is not taken for a fault of the
        // stickiness.
        ASSERT_NEAR(AvSelectFacingScore({rival->m_position.x, 0}, o, fwd) / base, c.ratio, 0.02f);
        // AvSelectSet leaves the timer alone; only AvSelectUpdateAuto starts it. The test
        // therefore sets it by hand on the next line.
        AvSelectSet(0, 3);
        AvSelectSetStickiness(0.2f);
        EXPECT_EQ(AvSelectFacingSearch(), c.kept ? 3u : 4u)
            << AvSelectFacingScore({rival->m_position.x, 0}, o, fwd) / base;
        // With the timer at 0 the bias is 1 and the plain scores decide.
        AvSelectSetStickiness(0);
        EXPECT_EQ(AvSelectFacingSearch(), 4u) << "without stickiness the better one wins";
        // The target is cleared before the views go, so the next ratio starts without one.
        AvSelectSet(0, 0);
        AvManagerDestroyView(current);
        AvManagerDestroyView(rival);
    }
}

TEST_F(AvSelectTest, TheModesChooseAtOnceAndTheUpdateEverySecondFrame) {
    LookAlongX();
    Hostile(3, 500, 0);
    AvSetAutoTargetFocus(1);
    EXPECT_EQ(AvGetAutoTarget(), 3u) << "turning a mode on recomputes at once";
    EXPECT_FLOAT_EQ(AvSelectGetStickiness(), 0.2f);
    // At 100 units it scores about 0.93 against 0.8 for the agent at 500. After 0.05 seconds the
    // bias is 1.075, which lifts the current target only to about 0.86, so the new one wins.
    Hostile(4, 100, 0);
    AvSelectUpdate(0.05f);  // the first call recomputes
    EXPECT_EQ(AvGetAutoTarget(), 4u);
    EXPECT_FLOAT_EQ(AvSelectGetStickiness(), 0.2f);
    // The second update does not search, so the timer drops from 0.2 to 0.15 and is not renewed.
    AvSelectUpdate(0.05f);
    EXPECT_NEAR(AvSelectGetStickiness(), 0.15f, 1e-6f) << "decays without a recomputation";
    // The nearest mode is still off, so no search runs and the automatic target becomes 0.
    AvSetAutoTargetFocus(0);
    EXPECT_EQ(AvGetAutoTarget(), 0u);
    // The facing mode is off and the agent is 150 units away, inside the nearest reach of 200.
    Hostile(5, 150, 0, NEAREST_ONLY);
    AvSetAutoTargetNearest(1);
    EXPECT_EQ(AvGetAutoTarget(), 5u);
}

TEST_F(AvSelectTest, AgentsAtPositionsThatAreNotNumbersAreNeverBest) {
    LookAlongX();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Both bad positions fail the reach test of the score and give 0, which cannot win against the
    // starting best of 0.
    Hostile(3, 100, 0)->m_position = {nan, 0, 0};
    Hostile(4, 100, 0)->m_position = {inf, -inf, 0};
    EXPECT_EQ(AvSelectFacingSearch(), 0u);
    // Added after the bad ones, to show that they leave nothing behind that blocks a proper agent.
    Hostile(5, 300, 0);
    EXPECT_EQ(AvSelectFacingSearch(), 5u);
}

// A manual selection that went away comes back on a game map only, and not
// for a character whose class says so: after hiding and showing the views,
// and when the character's view is made again.
TEST_F(AvSelectTest, ASelectionComesBackOnAGameMap) {
    struct Case {
        const char* what;
        uint32_t mapKind;
        uint32_t classFlags;
        uint32_t selectedAfter;
    };
    // The class flag is set for agent 5 only, so in the third case the selection stays away while
    // the highlight of agent 6 still returns.
    const Case cases[] = {{"game map", 1, 0, 5}, {"outpost", 0, 0, 0}, {"class flag 0x10000", 1, 0x10000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.mapKind = c.mapKind;
        fake.classFlags[5] = c.classFlags;
        // The map kind is read by AvMapInit and then kept, so the views have to be started again
        // after the fake's kind changes.
        AvShutdown();
        AvInit();
        fake.agents[5].point = {{0, 0}, 0, 0};
        AvCreateCharView(5, 1);
        Add(6, 0, 0);
        AvSetSelectedAgent(5);
        AvSetHoverAgent(6);
        // Hiding saves and clears the selection and the highlight; showing restores them from the
        // saved pair.
        AvPushHidden();
        EXPECT_EQ(AvGetSelectedAgent(), 0u);
        EXPECT_EQ(AvGetHoverAgent(), 0u);
        AvPopHidden();
        EXPECT_EQ(AvGetSelectedAgent(), c.selectedAfter) << "shown again";
        EXPECT_EQ(AvGetHoverAgent(), c.mapKind ? 6u : 0u);

        // The second way back: the destroyed view leaves a remembered id, which the creation of a
        // new view for the same agent picks up.
        AvSetSelectedAgent(5);
        AvDestroyCharView(5);
        EXPECT_EQ(AvGetSelectedAgent(), 0u);
        AvCreateCharView(5, 1);
        EXPECT_EQ(AvGetSelectedAgent(), c.selectedAfter) << "its view made again";
    }
}

TEST_F(AvSelectTest, AStaleAgentFromAWindowSelectsNobody) {
    Add(5, 0, 0);
    AvSetSelectedAgent(5);
    AvSetHoverAgent(5);
    // Agent 5 is still selected and has its view, yet the unknown id clears the selection and does
    // not leave it on 5.
    AvSetSelectedAgent(77);  // removed by the server meanwhile
    AvSetHoverAgent(77);
    EXPECT_EQ(AvGetSelectedAgent(), 0u);
    EXPECT_EQ(AvGetHoverAgent(), 0u);
    // The inner functions assert on the same id that the calls above tolerate.
    EXPECT_ASSERTS(AvSelectSet(77, 0), "!(manualAgentId && !ManagerFindAgent(manualAgentId))");
    EXPECT_ASSERTS(AvSelectSetHighlight(77), "!(agentId && !ManagerFindAgent(agentId))");
}

TEST_F(AvSelectTest, ClearingTheCycleKeepsTheAutomaticTarget) {
    Add(5, 0, 0);
    Add(6, 0, 0);
    AvSelectSet(5, 6);
    AvSetHoverAgent(5);
    // The highlight is on 5 as well, so this one call has to clear both, and must pass over
    // automatic target 6.
    AvClearTargetCycle();
    EXPECT_EQ(AvGetSelectedAgent(), 0u);
    EXPECT_EQ(AvGetHoverAgent(), 0u);
    EXPECT_EQ(AvGetAutoTarget(), 6u);
}

TEST_F(AvSelectTest, RingArt) {
    AvShutdown();
    // Cleared between shutdown and start, so that the closing of the old textures is not among the
    // calls compared below.
    fake.Clear();
    AvInit();
    // The fixture's start loaded t1 and t2, closed again by the shutdown.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"TextureLoad t3 9089 32", "TextureLoad t4 9091 32"}));
    struct Case {
        uint32_t art;
        std::vector<std::string> calls;
    };
    // The plain ring texture is t3 and the dashed one t4, as loaded above. The overlay numbers run
    // on from o1 to o3, so the cases depend on their order.
    const Case cases[] = {
        {0, {"OverlayCreate o1 12 1 t4 18", "OverlayParam o1 0 6 0.785398"}},
        {1,
         {"OverlayCreate o2 12 2 t3 t3 6 6", "OverlayParam o2 0 3 0.25", "OverlayParam o2 0 5 0.333333",
          "OverlayParam o2 1 3 0.25", "OverlayParam o2 1 5 0.333333", "OverlayParam o2 1 4 1.5"}},
        {2, {"OverlayCreate o3 12 1 t3 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.art);
        fake.Clear();
        AvSelectCreateRing(12, c.art);
        EXPECT_EQ(fake.calls, c.calls);
    }
    // Three is the first value outside the art kinds.
    EXPECT_ASSERTS(AvSelectCreateRing(12, 3), "art < SELECT_ART");
    fake.Clear();
    AvShutdown();
    // Each start loads two textures and the shutdown must close both, so a count other than 0
    // means a lost or doubly closed handle.
    EXPECT_EQ(fake.texturesOpen, 0);
    AvInit();
}

}  // namespace
