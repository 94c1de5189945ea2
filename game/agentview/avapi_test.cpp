// The agent view's facade against the recording fake: the order of the
// per-frame steps, of the start and the end, views coming and going, and
// the lookups.
#include <cstring>

#include "base/rtl/log.h"
#include "game/agentview/avtestview.h"
#include "testsupport/logcapture.h"

namespace {

using avtest::AV_TEST_KIND;
using avtest::AvFixture;
using avtest::TestView;
using Steps = std::vector<std::string>;

// Has no members of its own; the fake, Add and the teardown come from AvFixture, so each test
// starts from whatever state the fixture sets up and not from what an earlier test left behind.
class AvApiTest : public AvFixture {};

TEST_F(AvApiTest, AZeroFrameChangesNothing) {
    TestView* view = Add(5, 100, 0);
    fake.agents[5].point.position = {150, 0};
    // Recording starts after Add, and fake.Clear follows, so nothing the setup did can show up in
    // the two empty lists expected below.
    AvStandInRecordSteps(true);
    fake.Clear();
    AvUpdate(0);
    EXPECT_TRUE(AvStandInSteps().empty());
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(view->m_position.x, 100.0f);
}

TEST_F(AvApiTest, AFrameRunsItsStepsInOrder) {
    TestView* view = Add(5, 100, 0);
    fake.agents[5].point.position = {150, 0};
    AvStandInRecordSteps(true);
    // 0.0166 seconds are 16.6 milliseconds. The agents must be given 17, so a conversion that cuts
    // the fraction off would pass 16 and fail the count below.
    AvUpdate(0.0166f);
    // The whole list is compared, so an extra, missing or swapped step fails. Agents have to move
    // before the views read their positions, which the position check at the end confirms.
    EXPECT_EQ(AvStandInSteps(), (Steps{"AgentUpdate", "AvCharUpdatePending", "CharDataUpdateAll",
                                       "AvShadowUpdate"}));
    EXPECT_EQ(fake.Count("AgentUpdate 17"), 1u) << "milliseconds rounded";
    EXPECT_EQ(view->m_position.x, 150.0f) << "the manager's step updated the view";
}

TEST_F(AvApiTest, CollectingModelsBracketsTheViewsOwn) {
    const HGrModel g1 = fake.NewGrModel(), g2 = fake.NewGrModel();
    // The character view is added second on purpose: g2 in front of g1 in the result then shows
    // that the order follows the kind of view and not the order of adding or the agent id.
    Add(5, 100, 0)->models = {g1};
    Add(6, 100, 0, AV_TYPE_CHAR)->models = {g2};
    TArray<HGrModel> list;
    // Two entries are already in the list, so the call must append: first becomes 2, the index of
    // the first new model, and count covers the two new ones and not all four. The starting value
    // 99 reveals an output that was never written.
    list.Add(nullptr);
    list.Add(nullptr);
    AvStandInRecordSteps(true);
    uint32_t first = 99, count = 99;
    AvCollectModels(0.016f, &list, &first, &count);
    EXPECT_EQ(AvStandInSteps(), (Steps{"CompositeFlushCache", "AvShadowAssign", "AvFootprintCollect", "AvGhostCollect",
                                       "AvCharAdvanceMarker", "AvProjCollect",
                                       "AvStreakCollect"}));
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(list[2], g2) << "character views first";
    EXPECT_EQ(list[3], g1);
}

TEST_F(AvApiTest, StartAndEndRunTheModulesInOrder) {
    Add(5, 0, 0);
    AvStandInRecordSteps(true);
    AvShutdown();
    EXPECT_EQ(AvStandInSteps(),
              (Steps{"AgentClear", "AvGhostShutdown", "AvStreakShutdown", "AvProjShutdown",
                     "AvItemViewShutdown", "AvCharShutdown",
                     "AvCharAnimShutdown", "AvGadgetShutdown", "AvShadowShutdown", "AvFootprintShutdown"}));
    // Switched on again so that the steps of the start are listed by themselves; the list expected
    // next holds none of the steps of the end.
    AvStandInRecordSteps(true);
    AvInit();
    EXPECT_EQ(AvStandInSteps(),
              (Steps{"AvFootprintInit", "AvShadowInit", "AvCharInit"}));
}

TEST_F(AvApiTest, AfterTheEndNoAgentHasAView) {
    Add(5, 0, 0);
    AvCreateCharView(6, 0x30000001);
    AvSetPlayerAgent(6);
    AvShutdown();
    const int32_t screen[2] = {0, 0};
    // Agent 5 had a test view and agent 6 a character view, so both ways of making one are
    // covered. Character kind 7 is the answer for an agent without a character view.
    for (uint32_t agent : {5u, 6u}) {
        SCOPED_TRACE(agent);
        EXPECT_FALSE(AvValidate(agent));
        EXPECT_EQ(AvGetType(agent), 0u);
        EXPECT_FALSE(AvQuery(agent, AV_TEST_KIND));
        EXPECT_EQ(AvGetCharKind(agent), 7u);
        EXPECT_EQ(AvManagerFindView(agent), nullptr);
    }
    EXPECT_EQ(AvGetPlayerAgent(), 0u);
    EXPECT_EQ(AvPick(AV_TEST_KIND, screen), 0u);
    EXPECT_EQ(AvTargetNext(AV_TEST_KIND), 0u);
    TArray<uint32_t> agents;
    AvCollectAgents(AV_TEST_KIND, &agents);
    EXPECT_EQ(agents.Count(), 0u);
    AvInit();  // for the fixture's end
}

TEST_F(AvApiTest, ViewsOfEachKind) {
    fake.agents[5].allegiance = 2;
    AvCreateCharView(5, 0x30000001);
    AvCreateGadgetView(6, 40);
    AvCreateItemView(7, 12);
    struct Case {
        uint32_t agent, type, kind;
    };
    // The character reports kind 2, the allegiance given to its agent above. The gadget and the
    // item answer 7, just like agent 8, which has no view at all; type 0 is what tells that case
    // apart.
    for (const Case& c : {Case{5, 219, 2}, Case{6, 512, 7}, Case{7, 1024, 7}, Case{8, 0, 7}}) {
        SCOPED_TRACE(c.agent);
        EXPECT_EQ(AvGetType(c.agent), c.type);
        EXPECT_EQ(AvGetCharKind(c.agent), c.kind);
    }
    // The view of agent 6 still exists at this point, so the failing check shows that AvValidate
    // asks for the agent too and not just for a view.
    fake.agents[6].valid = false;
    EXPECT_TRUE(AvValidate(5));
    EXPECT_FALSE(AvValidate(6)) << "the agent is gone";
    AvDestroyGadgetView(6);
    AvDestroyItemView(7);
    EXPECT_EQ(AvGetType(6) + AvGetType(7), 0u);
    // Destroying a gadget view twice asserts, while AvDestroyCharView accepts an agent without a
    // view, as the next test shows.
    EXPECT_ASSERTS(AvDestroyGadgetView(6), "ptr");
    MathVec3 p;
    EXPECT_ASSERTS(AvGetPosition(&p, 6), "ptr");
    EXPECT_ASSERTS(AvGetHeight(6), "ptr");
}

TEST_F(AvApiTest, CharacterViewsAreAnnounced) {
    fake.Clear();
    AvCreateCharViewEx(5, 0x30000001, 77);
    ASSERT_EQ(fake.broadcasts.size(), 1u);
    EXPECT_EQ(fake.broadcasts[0].msgId, 0x10000007u);
    EXPECT_EQ(fake.broadcasts[0].value, 5u);
    // The three rounds are an agent with a view, the same agent once its view is gone, and an
    // agent that never had one. Each must announce the removal exactly once.
    for (uint32_t agent : {5u, 5u, 9u}) {
        fake.Clear();
        AvDestroyCharView(agent);
        ASSERT_EQ(fake.broadcasts.size(), 1u) << agent;
        EXPECT_EQ(fake.broadcasts[0].msgId, 0x10000008u) << "also without a view";
        EXPECT_EQ(fake.broadcasts[0].value, agent);
    }
    // A gadget is not a character view: it stays.
    AvCreateGadgetView(6, 40);
    AvDestroyCharView(6);
    EXPECT_EQ(AvGetType(6), 512u);
}

TEST_F(AvApiTest, ViewsFromTheServerReplaceOlderOnes) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*create)(uint32_t agent);
        const wchar_t* log;
        uint32_t type;
    };
    const Case cases[] = {
        {"an item over a character", [](uint32_t a) { AvCreateItemView(a, 3); },
         L"Agentview type 219 replaced by item", 1024},
        {"a gadget over a character", [](uint32_t a) { AvCreateGadgetView(a, 3); },
         L"Agentview type 219 replaced by gadget", 512},
        {"a character over a character", [](uint32_t a) { AvCreateCharView(a, 0x30000001); },
         L"Agentview type 219 replaced by character", 219},
    };
    uint32_t agent = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case takes a new agent, 11, 12 and 13, so no view of an earlier case is left to be
        // replaced instead.
        AvCreateCharView(++agent, 0x30000001);
        // Hover is set before the capture and fake.Clear, so whatever it announces is dropped and
        // the first broadcast left comes from the replacement itself.
        AvViewSetHover(AvManagerFindView(agent), true);
        vhtest::LogCapture capture;
        fake.Clear();
        c.create(agent);
        EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, c.log), 1u);
        EXPECT_EQ(AvGetType(agent), c.type);
        ASSERT_FALSE(fake.broadcasts.empty());
        EXPECT_EQ(fake.broadcasts[0].msgId, AV_MSG_PLATE_GONE) << "the old view's own removal";
    }
}

TEST_F(AvApiTest, AgentIdsBeyondTheTableAllocateNothing) {
    fake.Clear();
    // The id is far past the table. A count still at 0 shows that the table was not grown to reach
    // it.
    AvCreateCharView(0x7FFFFFFF, 0x30000001);
    AvCreateItemView(0x7FFFFFFF, 3);
    AvCreateGadgetView(0x7FFFFFFF, 3);
    EXPECT_EQ(AvManagerGetCount(), 0u);
    EXPECT_EQ(AvGetType(0x7FFFFFFF), 0u);
    EXPECT_TRUE(fake.broadcasts.empty()) << "no view, no announcement";
}

TEST_F(AvApiTest, ThePlayersAgentAndMarker) {
    Add(5, 10, 20, AV_TYPE_CHAR);
    fake.ownPlayer = 5;
    fake.Clear();
    AvSetPlayerAgent(5);
    EXPECT_EQ(AvGetPlayerAgent(), 5u);
    EXPECT_FALSE(AvIsObserving());
    ASSERT_EQ(fake.broadcasts.size(), 1u);
    EXPECT_EQ(fake.broadcasts[0].msgId, 0x10000022u);
    EXPECT_EQ(fake.broadcasts[0].value, 5u);

    // A marker from the server that the character client does not know:
    // logged, the player's point unchanged.
    const MathVec3 point = {1, 2, 3};
    AvManagerSetPlayerPoint(&point);
    fake.Clear();
    {
        vhtest::LogCapture capture;
        AvSetPlayerMarker(44);
        EXPECT_EQ(capture.Count(LOG_WARNING, L"Agentview player marker 44 unknown"), 1u);
    }
    EXPECT_TRUE(fake.broadcasts.empty());
    EXPECT_EQ(AvGetPlayerMarker(), 0u);
    EXPECT_EQ(AvGetPlayerAgent(), 5u);
    EXPECT_EQ(AvManagerGetPlayerPoint()->x, 1.0f);

    // The marker has height 0 and the fake's altitude is 30; the z of 30 expected below proves
    // that the height is looked up and not taken from the marker.
    fake.markers[4] = {100, 200, 0};
    fake.altitude = 30;
    AvSetPlayerMarker(4);
    EXPECT_EQ(AvGetPlayerMarker(), 4u);
    EXPECT_EQ(AvGetPlayerAgent(), 0u);
    EXPECT_TRUE(AvIsObserving());
    EXPECT_EQ(AvManagerGetPlayerPoint()->y, 200.0f);
    EXPECT_EQ(AvManagerGetPlayerPoint()->z, 30.0f);
    ASSERT_EQ(fake.broadcasts.size(), 1u);
    const auto& b = fake.broadcasts[0];
    EXPECT_EQ(b.msgId, 0x1000006Fu);
    ASSERT_EQ(b.words.size(), 5u);
    float x;
    // The payload carries the float's bits in a 32-bit word, so they are copied back; converting
    // the word as a number would not give 100.
    memcpy(&x, &b.words[1], 4);
    EXPECT_EQ(b.words[0], 4u);
    EXPECT_EQ(x, 100.0f);
}

TEST_F(AvApiTest, QueriesOfAView) {
    fake.altitude = 11;
    fake.agents[5].direction = {0, 1};
    TestView* view = Add(5, 10, 20);
    AvViewSetModel(view, fake.NewModel());
    MathVec3 p;
    AvGetPosition(&p, 5);
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(p.z, 10.0f);
    EXPECT_EQ(AvGetHeight(5), 100.0f);
    float dir[2];
    AvGetDirection(dir, 5);
    EXPECT_EQ(dir[1], 1.0f);
    EXPECT_TRUE(AvQuery(5, AV_TEST_KIND));
    EXPECT_FALSE(AvQuery(5, 0x20000));
    AvSetFade(5, 40);
    EXPECT_EQ(view->m_fadeLimit, 40u);

    // The height must not count: over x and y alone the length is 5, which gives 3/5 = 0.6 and 4/5
    // = 0.8. With z included it would be 13, and x would come out near 0.23.
    const MathVec3 eye = {0, 0, 0}, target = {3, 4, 12};
    AvSetViewRay(&eye, &target);
    EXPECT_NEAR(AvGetViewDir2d()[0], 0.6f, 0.01f);
    EXPECT_NEAR(AvGetViewDir2d()[1], 0.8f, 0.01f);
    // Measured from the eye at the origin: 30 and 40 give 50.
    const MathVec3 far = {30, 40, 0};
    EXPECT_NEAR(AvGetViewDistance(&far), 50.0f, 0.5f);

    AvSetShadowPref(0, 3);
    EXPECT_EQ(AvGetShadowPref(0), 3u);
    EXPECT_ASSERTS(AvGetShadowPref(1), "No valid case for switch variable 'pref'");
    EXPECT_ASSERTS(AvSetShadowPref(2, 0), "No valid case for switch variable 'pref'");

    vhtest::LogCapture capture;
    AvLogSave();
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"AgentView log saved to disk"), 1u);
}

}  // namespace
