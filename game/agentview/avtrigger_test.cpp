// The trigger clock: order of firing, triggers made and destroyed while one
// fires, triggers into views, and the record pools.
#include <algorithm>
#include <string>
#include <vector>

#include "game/agentview/avghost.h"
#include "game/agentview/avint.h"
#include "game/agentview/avtestview.h"

namespace {

using avtest::AvFixture;
using avtest::TestView;
using IAgentView::CTrigger;

// What the callbacks saw, in firing order: the value pointer as a number and
// the clock.
struct Fired {
    uintptr_t value;
    double clock;
};
std::vector<Fired> s_fired;

void RecordFired(CTrigger* trigger) {
    // The flag is set before the handler is entered, so it already shows here.
    EXPECT_TRUE(trigger->m_fired);
    s_fired.push_back({(uintptr_t)trigger->m_value, AvTriggerGetClock()});
}

// Turns a small number into a value pointer that is compared but never dereferenced, so each
// trigger can be told apart.
void* Tag(uintptr_t n) {
    return (void*)n;
}

class AvTriggerTest : public AvFixture {
protected:
    void SetUp() override {
        AvFixture::SetUp();
        // The list is global and would otherwise carry entries over from the previous test.
        s_fired.clear();
    }
    std::vector<uintptr_t> FiredValues() const {
        std::vector<uintptr_t> out;
        for (const Fired& f : s_fired)
            out.push_back(f.value);
        return out;
    }
};

class ViewWithTriggers : public TestView {
public:
    using TestView::TestView;
    // Copies the type instead of keeping the pointer, because the trigger is freed as soon as this
    // returns.
    void OnTrigger(CTrigger* trigger) override { types.push_back(trigger->GetType()); }
    std::vector<uint32_t> types;
};

TEST_F(AvTriggerTest, TriggersFireInTimeOrderWhenDue) {
    // Unsorted on purpose, with 0.1 twice. By 0.55 the delays 0.1, 0.1, 0.2, 0.3 and 0.5 are due,
    // which makes five; 0.6, 0.7 and 0.9 wait for the last update.
    const float delays[] = {0.5f, 0.1f, 0.9f, 0.3f, 0.1f, 0.7f, 0.2f, 0.6f};
    for (uintptr_t i = 0; i < 8; ++i)
        AvTriggerCreateCallback(1, delays[i], Tag(i), nullptr, RecordFired);
    AvTriggerUpdate(0.05f);
    EXPECT_TRUE(s_fired.empty()) << "none due yet";
    AvTriggerUpdate(0.5f);
    ASSERT_EQ(s_fired.size(), 5u) << "every trigger due by 0.55 fires in the same update";
    // Equal neighbours are allowed, since the order of the two triggers at 0.1 is left open.
    for (size_t i = 1; i < s_fired.size(); ++i)
        EXPECT_LE(delays[s_fired[i - 1].value], delays[s_fired[i].value]) << i;
    AvTriggerUpdate(1.0f);
    EXPECT_EQ(s_fired.size(), 8u);
    EXPECT_EQ(AvTriggerCount(), 0u);
}

TEST_F(AvTriggerTest, TwoDueInOneFrameBothFire) {
    AvTriggerCreateCallback(1, 0.010f, Tag(1), nullptr, RecordFired);
    AvTriggerCreateCallback(1, 0.012f, Tag(2), nullptr, RecordFired);
    // One step passes both 0.010 and 0.012, so an update that fired a single trigger per frame
    // would fail here.
    AvTriggerUpdate(0.016f);
    EXPECT_EQ(FiredValues(), (std::vector<uintptr_t>{1, 2}));
}

// A callback that makes two more: one due now (delay 0, so at the clock) and
// one a second later.
void MakeMore(CTrigger*) {
    s_fired.push_back({100, AvTriggerGetClock()});
    AvTriggerCreateCallback(1, 0, Tag(101), nullptr, RecordFired);
    AvTriggerCreateCallback(1, 1, Tag(102), nullptr, RecordFired);
}

TEST_F(AvTriggerTest, ATriggerMadeWhileFiringAndDueFiresInTheSameUpdate) {
    AvTriggerCreateCallback(1, 0.01f, nullptr, nullptr, MakeMore);
    AvTriggerUpdate(0.02f);
    EXPECT_EQ(FiredValues(), (std::vector<uintptr_t>{100, 101}));
    // Trigger 102 was made at clock 0.02 with a delay of 1, so it is due at 1.02. This step
    // reaches only 0.52; the next one reaches 1.12 and fires it.
    AvTriggerUpdate(0.5f);
    EXPECT_EQ(s_fired.size(), 2u);
    AvTriggerUpdate(0.6f);
    EXPECT_EQ(FiredValues(), (std::vector<uintptr_t>{100, 101, 102}));
}

// Addresses kept for the test to compare after the update; the first record is freed by then and
// must not be read.
CTrigger* s_selfDestroyed;
CTrigger* s_madeAfter;

void DestroySelf(CTrigger* trigger) {
    s_selfDestroyed = trigger;
    AvTriggerDestroy(trigger);
    // Still ours: a record freed here would be the one handed out next.
    EXPECT_EQ(trigger->m_value, Tag(7));
    s_madeAfter = AvTriggerCreateCallback(1, 5, nullptr, nullptr, RecordFired);
}

TEST_F(AvTriggerTest, DestroyingTheFiringTriggerLeavesItToTheUpdate) {
    AvTriggerCreateCallback(1, 0, Tag(7), nullptr, DestroySelf);
    AvTriggerUpdate(0.01f);
    ASSERT_NE(s_selfDestroyed, nullptr);
    EXPECT_NE(s_madeAfter, s_selfDestroyed) << "the firing record was not freed while it fired";
    // The one left is the trigger made inside the handler, due five seconds later.
    EXPECT_EQ(AvTriggerCount(), 1u);
}

TEST_F(AvTriggerTest, ADestroyedTriggerNeverFiresAndItsOwnerListLosesIt) {
    IAgentView::TriggerList owned;
    CTrigger* a = AvTriggerCreateCallback(1, 0.1f, Tag(1), nullptr, RecordFired);
    CTrigger* b = AvTriggerCreateCallback(1, 0.1f, Tag(2), nullptr, RecordFired);
    owned.Link(a, LIST_LINK_BEFORE, nullptr);
    owned.Link(b, LIST_LINK_BEFORE, nullptr);
    // Destroying takes the trigger out of the owner's list as well as the queue, so b moves up to
    // the head.
    AvTriggerDestroy(a);
    EXPECT_EQ(owned.Head(), b);
    AvTriggerUpdate(1);
    EXPECT_EQ(FiredValues(), (std::vector<uintptr_t>{2}));
    EXPECT_EQ(owned.Head(), nullptr) << "a fired trigger leaves its owner's list";
}

TEST_F(AvTriggerTest, FiringNowRunsAndFreesAtOnce) {
    // Due only at 10 while the clock stands at 0, so nothing but the direct call can fire it.
    CTrigger* t = AvTriggerCreateCallback(1, 10, Tag(3), nullptr, RecordFired);
    AvTriggerFire(t);
    EXPECT_EQ(FiredValues(), (std::vector<uintptr_t>{3}));
    EXPECT_EQ(AvTriggerCount(), 0u);
}

TEST_F(AvTriggerTest, AnAgentTriggerGoesToItsViewAndWithoutOneToNobody) {
    fake.agents[4].point = {{0, 0}, 0, 0};
    auto* view = new ViewWithTriggers(4);
    ASSERT_EQ(AvManagerAddView(view), view);
    AvTriggerCreate(21, 0.1f, nullptr, nullptr, 4);
    // Agent 5 was never given a view, so this trigger comes due with nobody to receive it.
    AvTriggerCreate(22, 0.1f, nullptr, nullptr, 5);  // no view
    AvTriggerUpdate(0.2f);
    EXPECT_EQ(view->types, (std::vector<uint32_t>{21}));
    EXPECT_EQ(AvTriggerCount(), 0u) << "the one without a view is gone too";
}

TEST_F(AvTriggerTest, ActionsStillAttachedAreUnlinkedWhenTheTriggerGoes) {
    IAgentView::ActionChar* action = AvActionAlloc();
    CTrigger* t = AvTriggerCreateCallback(1, 0, nullptr, nullptr, RecordFired);
    t->m_actions.Link(action, LIST_LINK_BEFORE, nullptr);
    AvTriggerUpdate(0.01f);
    EXPECT_FALSE(action->m_link.IsLinked());
    // Freeing the trigger only detached the action, so the test still owns it and gives it back
    // here.
    AvActionFree(action);
}

TEST_F(AvTriggerTest, ShutdownEmptiesTheQueueAndThePools) {
    for (int i = 0; i < 3; ++i) {
        AvTriggerCreateCallback(1, 1, nullptr, nullptr, RecordFired);
        // The returned records are deliberately not kept: the shutdown has to reclaim them without
        // separate frees.
        AvActionAlloc();
        AvEffectAlloc();
    }
    EXPECT_EQ(AvActionsInUse(), 3u);
    AvShutdown();
    EXPECT_EQ(AvTriggerCount(), 0u);
    EXPECT_EQ(AvActionsInUse(), 0u);
    EXPECT_EQ(AvEffectsInUse(), 0u);
    EXPECT_TRUE(s_fired.empty()) << "shutdown fires nothing";
    // Started again because the fixture's TearDown shuts the views down once more.
    AvInit();
    EXPECT_EQ(AvTriggerGetClock(), 0.0);
}

}  // namespace
