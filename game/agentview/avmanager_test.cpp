// The agent view manager against the recording fake and the real
// partition: the table, hiding, culling and drawing, picking, tab targeting
// and the name-plate masks.
#include "game/agentview/avtestview.h"

namespace {

using avtest::AV_TEST_KIND;
using avtest::AvFixture;
using avtest::TestView;

// Exercises the view manager partly through its own functions and partly through the Av calls over
// it, checking views, ids, flags and the calls the fake recorded. Two helpers add what the queries
// depend on: a player view that accepts no kind, so it gives position and facing but is never an
// answer itself, and a view with a model, which gives picking a cylinder to hit. Picking tests run
// a collection before the pick. Tests that walk a list of cases restart the module with AvShutdown
// and AvInit, so that counters, views and targets do not carry over.
class AvManagerTest : public AvFixture {
protected:
    // A player view at the origin facing +x that no query accepts.
    TestView* AddPlayer(uint32_t agent = 1) {
        TestView* player = Add(agent, 0, 0, AV_TYPE_CHAR);
        player->accepts = 0;
        AvSetPlayerAgent(agent);
        return player;
    }
    TestView* AddWithModel(uint32_t agent, float x, float y) {
        TestView* view = Add(agent, x, y);
        AvViewSetModel(view, fake.NewModel());
        return view;
    }
};

// The count follows the highest occupied id, not the number of views: ids 3, 7 and 9 give 9 + 1 =
// 10.
TEST_F(AvManagerTest, TheTableShrinksPastTrailingEmptyEntries) {
    TestView* a = Add(3, 0, 0);
    TestView* b = Add(7, 0, 0);
    TestView* c = Add(9, 0, 0);
    EXPECT_EQ(AvManagerGetCount(), 10u);
    AvManagerDestroyView(b);
    EXPECT_EQ(AvManagerGetCount(), 10u) << "a hole in the middle stays";
    // Removing the last entry drops the run of empty slots below it too: 9, 8, 7, 6, 5 and 4 go,
    // and the shrinking stops at the view at 3.
    AvManagerDestroyView(c);
    EXPECT_EQ(AvManagerGetCount(), 4u) << "past 9, 8 and the empty 7";
    // 7 and 9 once had views and 100 never did; all three now lie past the end of the table and
    // must still be answered with null.
    for (uint32_t id : {7u, 9u, 100u})
        EXPECT_EQ(AvManagerFindView(id), nullptr) << id;
    EXPECT_EQ(AvManagerFindView(3), a);
    AvManagerDestroyView(a);
    EXPECT_EQ(AvManagerGetCount(), 0u);
}

TEST_F(AvManagerTest, AgentIdsFromMessagesBeyondTheCeilingAllocateNothing) {
    for (uint32_t id : {0x10000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        // The manager destroys a view it refuses, so the test keeps no pointer to it and must not
        // delete it.
        EXPECT_EQ(AvManagerAddView(new TestView(id)), nullptr);
        // Still 0: the id is checked before the table grows, so 0xFFFFFFFF from a message costs no
        // memory.
        EXPECT_EQ(AvManagerGetCount(), 0u);
        EXPECT_EQ(AvManagerFindView(id), nullptr);
    }
    EXPECT_NE(AvManagerAddView(new TestView(0xFFFF)), nullptr) << "the ceiling itself";
    EXPECT_EQ(AvManagerGetCount(), 0x10000u);
}

// The counter goes below zero instead of stopping there. A pop without a push leaves -1, so one
// push only returns it to 0 (shown) and a second brings it to 1 (hidden).
TEST_F(AvManagerTest, TheHideAllCounter) {
    struct Case {
        const char* name;
        const char* steps;  // '+' push, '-' pop
        bool shown;
    };
    const Case cases[] = {
        {"one push", "+", false},
        {"two pushes, one pop", "++-", false},
        {"two pushes, two pops", "++--", true},
        {"a pop without a push, then one push", "-+", true},
        {"a pop without a push, then two pushes", "-++", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases end with the counter off zero, so each starts from a fresh module.
        AvShutdown();
        AvInit();
        TestView* view = Add(5, 0, 0);
        for (const char* s = c.steps; *s; ++s)
            *s == '+' ? AvPushHidden() : AvPopHidden();
        EXPECT_EQ(AvManagerIsShown(), c.shown);
        EXPECT_EQ((view->m_flags & AV_FLAG_HIDDEN) == 0, c.shown);
        // A view registered while the others are hidden has to take on the hidden flag at once, or
        // it would stand alone on an empty map.
        TestView* late = Add(6, 0, 0);
        EXPECT_EQ((late->m_flags & AV_FLAG_HIDDEN) == 0, c.shown) << "a view made meanwhile";
    }
    // The selection is stored when hiding starts and restored when it ends.
    AvShutdown();
    AvInit();
    Add(7, 0, 0);
    AvSetSelectedAgent(7);
    AvPushHidden();
    EXPECT_EQ(AvGetSelectedAgent(), 0u);
    // A nested push and pop moves the counter 1, 2, 1. Only the step back to 0 may bring the
    // selection back.
    AvPushHidden();
    AvPopHidden();
    EXPECT_EQ(AvGetSelectedAgent(), 0u) << "still hidden";
    AvPopHidden();
    EXPECT_EQ(AvGetSelectedAgent(), 7u);
}

// The character view is collected first although its id 3 comes after 2 in the table. Its
// transforms are pushed before it draws and popped after it, and its model alone is attached to
// the view.
TEST_F(AvManagerTest, CharacterViewsDrawInsideTheirOwnTransformsAndTakeTheCamera) {
    TestView* other = Add(2, 100, 0);
    TestView* character = Add(3, 200, 0, AV_TYPE_CHAR);
    const HGrModel g1 = fake.NewGrModel(), g2 = fake.NewGrModel();
    character->models = {g1};
    other->models = {g2};
    TArray<HGrModel> list;
    // The collection appends, so this entry stays at index 0 and the models land at 1 and 2.
    list.Add(nullptr);  // an entry of the caller's
    fake.Clear();
    EXPECT_EQ(AvManagerCollectModels(0.016f, &list), 2u);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"GrTransformPush 1", "GrTransformPush 0",
                                                    "GrDeviceSetRenderTarget null", "GrTransformPop 1 1",
                                                    "GrTransformPop 0 1", "GrModelsAttachView g1"}));
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list[1], g1);
    EXPECT_EQ(list[2], g2);
    // The first index counts within the frame's own list, not the caller's: the character's model
    // is 0 there but 1 in the list passed in.
    EXPECT_EQ(character->m_modelFirst, 0u);
    EXPECT_EQ(other->m_modelFirst, 1u);
    EXPECT_EQ(other->m_modelCount, 1u);
    EXPECT_EQ(fake.grRefs[g1], 2) << "the frame list's and the caller's";
    // The next collection lets the frame's references go; culled views draw
    // nothing.
    fake.allVisible = false;
    // A separate list, so that the references held by the first one stay countable: g1 falls from
    // 2 to 1 when the frame's list drops its own.
    TArray<HGrModel> next;
    EXPECT_EQ(AvManagerCollectModels(0.016f, &next), 0u);
    EXPECT_TRUE(character->lastCulled);
    EXPECT_EQ(fake.grRefs[g1], 1) << "only the first caller's";
    EXPECT_FALSE(other->m_flags & AV_FLAG_DRAWN);
    // Hidden views draw nothing either.
    fake.allVisible = true;
    AvPushHidden();
    TArray<HGrModel> hidden;
    EXPECT_EQ(AvManagerCollectModels(0.016f, &hidden), 0u);
    EXPECT_TRUE(other->lastCulled);
    AvPopHidden();
    EXPECT_EQ(AvManagerCollectModels(0.016f, &hidden), 2u);
}

// The cylinders reach 30 units from their centre along this ray, so an agent at 700 is hit at 670:
// behind terrain at 300, in front of terrain at 750. An agent at 400 is hit at 370, under the
// minimum of 500 that holds without a player. A player at 1000 moves the minimum up, to somewhere
// between the ignored 850 and the accepted 950.
TEST_F(AvManagerTest, PickingAlongTheRay) {
    struct Case {
        const char* name;
        float terrainHit;  // none when negative
        float playerAt;    // no player view when 0
        float agentAt;
        uint32_t expected;
    };
    const Case cases[] = {
        {"an agent in the open", -1, 0, 700, 20},
        {"behind a terrain hit at 300", 300, 0, 700, 0},
        {"in front of a terrain hit at 750", 750, 0, 700, 20},
        {"nearer than 500 without a player", -1, 0, 400, 0},
        {"with the player at 1000, a hit at 850 is ignored", -1, 1000, 880, 0},
        {"with the player at 1000, a hit at 950 counts", -1, 1000, 980, 20},
    };
    fake.altitude = 1;  // every view stands at z 0
    fake.rayNear = {0, 0, -50};
    // The far point is only one unit from the near one, yet hits at 670 and more count: the two
    // points give the direction of the ray, not its end.
    fake.rayFar = {1, 0, -50};
    const int32_t screen[2] = {400, 300};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AvShutdown();
        AvInit();
        fake.terrainHit = c.terrainHit;
        if (c.playerAt) {
            TestView* player = AddWithModel(1, c.playerAt, 0);
            // The player stands on the ray as well; accepting no kind keeps it from being picked
            // while its distance still sets the minimum.
            player->accepts = 0;
            AvSetPlayerAgent(1);
        }
        AddWithModel(20, c.agentAt, 0);
        Collect();
        EXPECT_EQ(AvPick(AV_TEST_KIND, screen), c.expected);
    }
}

// The lowest score wins, and each hit scores its distance plus 200 for priority 1: 670 + 200 = 870
// loses to 770, while 670 alone beats it.
TEST_F(AvManagerTest, PickingScoresPriorityAndFallsBackToTheDrawnModels) {
    fake.altitude = 1;
    fake.rayNear = {0, 0, -50};
    fake.rayFar = {1, 0, -50};
    const int32_t screen[2] = {0, 0};
    // The farther view hits first (table order) at 770; the nearer one's
    // hit at 670 scores 870 with priority 1 and loses, 670 without.
    AddWithModel(2, 800, 0);
    TestView* nearer = AddWithModel(3, 700, 0);
    nearer->priority = 1;
    Collect();
    EXPECT_EQ(AvPick(AV_TEST_KIND, screen), 2u);
    // No new collection is needed: the priority is read at the pick.
    nearer->priority = 0;
    EXPECT_EQ(AvPick(AV_TEST_KIND, screen), 3u);
    EXPECT_EQ(AvPick(0x20000, screen), 0u) << "a kind nobody accepts";

    // Off the ray's cylinder line, the drawn models decide.
    AvShutdown();
    AvInit();
    // Standing 200 units beside the ray and without a cylinder, this view can be found only
    // through the model it drew.
    TestView* modelOnly = Add(4, 600, 200);  // no model: no cylinder
    const HGrModel g = fake.NewGrModel();
    modelOnly->models = {g};
    fake.modelHits[g] = 600;
    Collect();
    EXPECT_EQ(AvPick(AV_TEST_KIND, screen), 4u);
    fake.modelHits[g] = 15;
    EXPECT_EQ(AvPick(AV_TEST_KIND, screen), 0u) << "a model hit within 20 units does not count";
}

// A vertical ray has no horizontal direction, so its x and y part has length zero and cannot be
// normalised. The cylinder has to be tested along its axis instead.
TEST_F(AvManagerTest, AStraightDownPickRayDoesNotAssert) {
    fake.altitude = 1;
    fake.rayNear = {400, 0, -1000};
    fake.rayFar = {400, 0, 1000};
    const int32_t screen[2] = {0, 0};
    // 10 units beside the ray, well inside the radius of 30. The second view, 300 units away, is
    // never hit.
    TestView* under = AddWithModel(20, 400, 10);
    AddWithModel(21, 700, 0);
    Collect();
    EXPECT_EQ(AvPick(AV_TEST_KIND, screen), 20u);
    EXPECT_TRUE(under->m_flags & AV_FLAG_UNDER_CURSOR) << "the cursor test passed along the axis";
    // Beside the cylinder: nothing.
    fake.rayNear = {460, 0, -1000};
    fake.rayFar = {460, 0, 1000};
    EXPECT_EQ(AvPick(AV_TEST_KIND, screen), 0u);
    EXPECT_FALSE(under->m_flags & AV_FLAG_UNDER_CURSOR);
}

// The score is the distance plus a penalty for the bearing, 0 straight ahead and 10 straight
// behind, plus 750 for priority 1; the lowest wins. 84 behind scores 94 and beats 95 ahead.
// Priority 1 at 100 scores 850, which loses to 800 but beats 860.
TEST_F(AvManagerTest, TabTargetingScores) {
    struct Spot {
        uint32_t agent;
        float x, y;
        uint32_t priority;
    };
    struct Case {
        const char* name;
        std::vector<Spot> spots;
        uint32_t nearest;
    };
    const Case cases[] = {
        {"95 ahead beats 90 behind (score 100)", {{10, -90, 0, 0}, {11, 95, 0, 0}}, 11},
        {"91 behind scores 101: 95 ahead still wins", {{10, -91, 0, 0}, {11, 95, 0, 0}}, 11},
        {"84 behind (score 94) beats 95 ahead", {{10, -84, 0, 0}, {11, 95, 0, 0}}, 10},
        {"priority 1 loses to priority 0 when under 750 nearer", {{10, 100, 0, 1}, {11, 800, 0, 0}}, 11},
        {"priority 1 wins when more than 750 nearer", {{10, 100, 0, 1}, {11, 860, 0, 0}}, 10},
        {"beyond 4500 nobody scores", {{10, 4600, 0, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AvShutdown();
        AvInit();
        AddPlayer();
        for (const Spot& s : c.spots)
            Add(s.agent, s.x, s.y)->priority = s.priority;
        // A null answer is turned into 0, which the last case expects because 4600 lies beyond the
        // reach of 4500.
        const CAvView* found = AvManagerTargetNearest(AV_TEST_KIND);
        EXPECT_EQ(found ? found->m_agentId : 0u, c.nearest);
    }
}

// Scores are measured from the player's position and facing, so there is nothing to score from. An
// agent id that has no view counts the same as no player at all.
TEST_F(AvManagerTest, WithoutAPlayerViewTabTargetingFindsNothing) {
    Add(10, 100, 0);
    EXPECT_EQ(AvTargetNearest(AV_TEST_KIND), 0u);
    EXPECT_EQ(AvTargetNext(AV_TEST_KIND), 0u);
    EXPECT_EQ(AvTargetPrevious(AV_TEST_KIND), 0u);
    AvSetPlayerAgent(99);  // an agent without a view
    EXPECT_EQ(AvTargetNext(AV_TEST_KIND), 0u);
}

// All stand straight ahead, so the scores are the distances: 11 at 100, 12 at 200, 10 at 300. Next
// climbs and wraps to the lowest; previous starts at the highest and descends.
TEST_F(AvManagerTest, TabTargetingCyclesInRisingScoreAndWraps) {
    AddPlayer();
    Add(10, 300, 0);
    Add(11, 100, 0);
    Add(12, 200, 0);
    Add(13, 6000, 0);  // out of reach
    std::vector<uint32_t> next, previous;
    for (int i = 0; i < 7; ++i)
        next.push_back(AvTargetNext(AV_TEST_KIND));
    EXPECT_EQ(next, (std::vector<uint32_t>{11, 12, 10, 11, 12, 10, 11}));
    // Without this the first step back would start from 11, the last target of the loop above,
    // instead of from the top.
    AvManagerTargetClear();
    for (int i = 0; i < 4; ++i)
        previous.push_back(AvTargetPrevious(AV_TEST_KIND));
    EXPECT_EQ(previous, (std::vector<uint32_t>{10, 12, 11, 10}));

    // Destroying the current target moves the cycle on.
    AvManagerTargetClear();
    AvTargetNext(AV_TEST_KIND);               // 11
    AvTargetNext(AV_TEST_KIND);               // 12
    AvTargetNext(AV_TEST_KIND);               // 10
    AvTargetPrevious(AV_TEST_KIND);           // 12
    // 12 is the current target here, so its removal must leave no pointer to the destroyed view in
    // the cycle.
    AvManagerDestroyView(AvManagerFindView(12));
    EXPECT_EQ(AvTargetNext(AV_TEST_KIND), 11u) << "after 10 the cycle wraps";

    // A new kind starts a new cycle.
    EXPECT_EQ(AvTargetNext(0x20000), 0u);
}

// Both views score 105, so only the way ties are broken decides. After a clear, next and previous
// both begin with 11: on a tie the two directions are not mirror images.
TEST_F(AvManagerTest, EqualScoresGoByTableOrder) {
    AddPlayer();
    Add(10, 0, 100);   // left of the facing: 100 + 5
    Add(11, 0, -100);  // right: the same score
    EXPECT_EQ(AvTargetNearest(AV_TEST_KIND), 10u) << "the nearest: the first in table order";
    AvManagerTargetClear();
    EXPECT_EQ(AvTargetNext(AV_TEST_KIND), 11u) << "the cycle: the last in table order";
    EXPECT_EQ(AvTargetNext(AV_TEST_KIND), 10u);
    AvManagerTargetClear();
    EXPECT_EQ(AvTargetPrevious(AV_TEST_KIND), 11u);
}

// Ordering goes by screen position, not by distance. With equal x the screen order follows y: 10
// at -200, 11 at 100, 12 at 300, and the centre lies between 10 and 11.
TEST_F(AvManagerTest, SideTargetingFollowsTheScreen) {
    AddPlayer();
    // The fake's camera looks along +x: screen x grows with y.
    Add(10, 1000, -200);
    Add(11, 1000, 100);
    Add(12, 1000, 300);
    EXPECT_EQ(AvTargetNextRight(AV_TEST_KIND), 11u) << "from the centre, the nearest on the right";
    EXPECT_EQ(AvTargetNextRight(AV_TEST_KIND), 12u);
    EXPECT_EQ(AvTargetNextRight(AV_TEST_KIND), 10u) << "wraps to the far left";
    EXPECT_EQ(AvTargetNextLeft(AV_TEST_KIND), 12u) << "nothing left of 10: wraps to the far right";
    EXPECT_EQ(AvTargetNextLeft(AV_TEST_KIND), 11u);
}

TEST_F(AvManagerTest, NamePlateMasksAndRectangles) {
    TestView* a = Add(2, 100, 100);
    TestView* b = Add(3, 8000, 8000);
    // b accepts a different kind from a, so each mask can mark one of them without touching the
    // other.
    b->accepts = 0x40000;
    EXPECT_EQ(AvManagerSetPlateMask(AV_TEST_KIND), 4u);
    EXPECT_TRUE(a->m_flags & AV_FLAG_PLATE);
    EXPECT_FALSE(b->m_flags & AV_FLAG_PLATE);
    EXPECT_EQ(AvManagerSetPlateMask(AV_TEST_KIND), 0u) << "unchanged";
    AvManagerSetNearPlateMask(0x40000);
    EXPECT_TRUE(b->m_flags & AV_FLAG_NEAR_PLATE);
    TestView* c = Add(4, 120, 120);
    EXPECT_TRUE(c->m_flags & AV_FLAG_PLATE) << "a new view is tested against the masks";
    // An empty mask matches no view, so the plates already shown are taken away.
    AvManagerSetPlateMask(0);
    EXPECT_FALSE(a->m_flags & AV_FLAG_PLATE);

    TArray<uint32_t> agents;
    // a at (100, 100) and c at (120, 120) are inside; b at 8000 fails both the rectangle and the
    // kind.
    const MathRect rect = {0, 0, 500, 500};
    AvCollectAgentsInRect(&rect, AV_TEST_KIND, &agents);
    EXPECT_EQ(std::vector<uint32_t>(agents.Ptr(), agents.Ptr() + agents.Count()), (std::vector<uint32_t>{2, 4}));
    // Emptied first, so that the 3 counted next come from the second query alone.
    agents.Truncate(0);
    AvCollectAgents(AV_TEST_KIND | 0x40000, &agents);
    EXPECT_EQ(agents.Count(), 3u);
}

TEST_F(AvManagerTest, TheAlertCountAndReusableAgents) {
    AvManagerAlertAdd();
    EXPECT_TRUE(AvManagerIsAlert());
    AvManagerAlertRelease();
    EXPECT_FALSE(AvManagerIsAlert());
    // A release without a matching add asserts instead of letting the count pass below zero.
    EXPECT_ASSERTS(AvManagerAlertRelease(), "s_refCountAlert");

    const uint32_t words[5] = {1, 2, 3, 4, 5};
    AvManagerReusableAdd(7, 1, 2, words, words, words);
    const uint32_t vec3[3] = {0, 0, 0};
    // Both values are exact in binary, so the position can be compared for equality after the
    // round trip.
    const float position[2] = {12.5f, -3};
    AvManagerReusableUpdate(7, vec3, position);
    float found[2] = {0, 0};
    ASSERT_TRUE(AvManagerReusableFind(7, found));
    EXPECT_EQ(found[1], -3.0f);
    AvManagerReusableUpdate(8, vec3, position);  // unknown: logged
    AvManagerReusableRemove(7);
    EXPECT_FALSE(AvManagerReusableFind(7, found));
    // A second removal of the same agent is tolerated, as is the update of unknown agent 8 above.
    AvManagerReusableRemove(7);  // again: logged
}

}  // namespace
