// Item timers on a manual synchronous clock, item assignments and the market
// lists.
#include <string>
#include <vector>

#include "base/rtl/time.h"
#include "engine/agent/agent_int.h"
#include "game/item/itemtest.h"

using namespace ItemClient;
using itemtest::ItemTest;

namespace {

// Records its events and cancels as "E key value" / "C key value".
std::vector<std::string> s_timerLog;

// Unlike the assignment timer it does not destroy itself after an event, so each test ends it with
// IItemTimerDestroy.
class RecordingTimer : public CItemTimer {
public:
    // These timers are not entered in the context's table, so the shared key 0 cannot clash.
    RecordingTimer() : CItemTimer(0) {}
    void OnEvent(uint32_t key, uint32_t value) override {
        s_timerLog.push_back("E " + std::to_string(key) + " " + std::to_string(value));
    }
    void OnCancel(uint32_t key, uint32_t value) override {
        s_timerLog.push_back("C " + std::to_string(key) + " " + std::to_string(value));
    }
};

class ItemTimerTest : public ItemTest {
protected:
    void SetUp() override {
        // The base comes first: it makes the property context with the fresh item client.
        ItemTest::SetUp();
        s_timerLog.clear();
        TimeSetReal(TimeSecondsToFileTime(800000000), 0);
        // A fixed start makes due times predictable: a delay of 100 is due at 50100.
        Queue().SetTime(50000);
    }
    static AgentTimerQueue& Queue() {
        // The queue of the synchronous world, where AgentTimerSet puts the item timers; moving its
        // clock is what makes them fire.
        return IAgentGetContext()->world[AGENT_WORLD_SYNC].timerQueue;
    }
    static void Advance(uint32_t ms) { Queue().Advance(ms); }
    // A detailed item with a world agent.
    static void MakeDetailed(uint32_t itemId, uint32_t agentId) {
        MakeItem(itemId);
        ASSERT_TRUE(ItemCliItemSetDetail(itemId, 0, 1, L"x", 0, nullptr));
        // Pass 0 for an item without an agent; the assignment code then makes no view call.
        ItemCliItemFind(itemId)->m_agentId = agentId;
    }
    // The item must exist, as the result of the lookup is not checked.
    static bool Assigned(uint32_t itemId) { return ItemCliItemFind(itemId)->IsAssigned(); }
};

TEST_F(ItemTimerTest, ZeroSecondAssignmentEndsAtOnceAndLeavesTheItemUnassigned) {
    MakeDetailed(7, 5);
    // Drops the view calls recorded during the set-up, so that the comparison below sees the
    // assignment's alone.
    AvStandInResetItemViews();
    ASSERT_TRUE(ItemCliItemAssign(7, 3, 0));
    EXPECT_FALSE(Assigned(7));
    // The event ran inside the assign call and destroyed the timer, so neither the table nor the
    // queue holds it, without any step of the clock.
    EXPECT_TRUE(Context()->timers.empty());
    EXPECT_EQ(Queue().Count(), 0u);
    EXPECT_EQ(AvStandInItemViewCalls(), (std::vector<std::string>{"Assignee 5 0"}));
    // A later assignment still works.
    ASSERT_TRUE(ItemCliItemAssign(7, 4, 10));
    // The delay of 10 has not passed, as the clock was not moved.
    EXPECT_EQ(ItemCliItemGetAssignee(7), 4u);
}

TEST_F(ItemTimerTest, AssignmentEndsWhenItsTimeComes) {
    MakeDetailed(7, 5);
    ASSERT_TRUE(ItemCliItemAssign(7, 0x1234, 1000));
    EXPECT_TRUE(Assigned(7));
    EXPECT_EQ(ItemCliItemGetAssignee(7), 0x1234u);
    // One millisecond short of the due time 51000, the assignment must still hold.
    Advance(999);
    EXPECT_TRUE(Assigned(7));
    // Cleared here so that the call expected below can come only from the timer's end.
    AvStandInResetItemViews();
    Advance(1);
    EXPECT_FALSE(Assigned(7));
    EXPECT_TRUE(Context()->timers.empty());
    EXPECT_EQ(Queue().Count(), 0u);
    EXPECT_EQ(AvStandInItemViewCalls(), (std::vector<std::string>{"Assignee 5 0"}));
}

TEST_F(ItemTimerTest, SecondAssignmentRestartsWithTheNewAssigneeAndDelay) {
    MakeDetailed(7, 0);
    ASSERT_TRUE(ItemCliItemAssign(7, 3, 1000));
    // The clock stands at 50500: the first assignment would end at 51000, the second ends at
    // 52500.
    Advance(500);
    ASSERT_TRUE(ItemCliItemAssign(7, 4, 2000));
    EXPECT_EQ(ItemCliItemGetAssignee(7), 4u);
    // The first timer was destroyed with its entry, so one timer remains and not two.
    EXPECT_EQ(Context()->timers.size(), 1u);
    // Reaches 52499, one short of the second end.
    Advance(1999);  // past the first assignment's end
    EXPECT_TRUE(Assigned(7));
    Advance(1);
    EXPECT_FALSE(Assigned(7));
}

TEST_F(ItemTimerTest, AnItemsEndTakesItsAssignmentTimer) {
    MakeDetailed(7, 0);
    MakeDetailed(8, 0);
    ASSERT_TRUE(ItemCliItemAssign(7, 3, 1000));
    ASSERT_TRUE(ItemCliItemAssign(8, 3, 1000));
    // No unassign call is made here; the item's end must free the timer itself.
    ASSERT_TRUE(ItemCliItemDestroy(7));
    // A basic-data refresh ends the assignment too.
    bool existed = false;
    // Item 8 exists already, so this call refreshes it.
    ASSERT_TRUE(ItemCliItemSetBasic(8, 1008, 0, 0, 0, 0, 0, 0, 0, &existed));
    EXPECT_FALSE(Assigned(8));
    EXPECT_TRUE(Context()->timers.empty());
    EXPECT_EQ(Queue().Count(), 0u);
    // Runs past both due times: a timer left in the queue would fire on an item that is gone or
    // unassigned.
    Advance(5000);
    // A reset with a running assignment frees its timer.
    MakeDetailed(9, 0);
    ASSERT_TRUE(ItemCliItemAssign(9, 3, 1000));
    ItemCliReset();
    EXPECT_EQ(Queue().Count(), 0u);
    // As above, a timer that outlived the reset would fire here.
    Advance(5000);
}

TEST_F(ItemTimerTest, AssignmentOfAnItemWithoutDetailIsRefused) {
    MakeItem(7);
    EXPECT_FALSE(ItemCliItemAssign(7, 3, 1000));
    // Item 99 was never made, which covers the refusal of an unknown item beside that of one
    // without detail.
    EXPECT_FALSE(ItemCliItemAssign(99, 3, 1000));
    EXPECT_FALSE(Assigned(7));
    // The refusal comes before the table is touched, so not even an empty entry is left.
    EXPECT_TRUE(Context()->timers.empty());
}

TEST_F(ItemTimerTest, EventsDueTogetherFireInReverseOrderOfInsertion) {
    RecordingTimer* timer = new RecordingTimer;
    IItemTimerAddEvent(timer, 1, 100, 10);
    IItemTimerAddEvent(timer, 2, 100, 20);
    IItemTimerAddEvent(timer, 3, 50, 30);
    // The list now holds the keys 3, 2, 1, 4: event 2 went in front of event 1, which has the same
    // due time.
    IItemTimerAddEvent(timer, 4, 200, 40);
    // Lands exactly on the tie's due time; a single step must deliver event 3 and both events due
    // at 100.
    Advance(100);
    EXPECT_EQ(s_timerLog, (std::vector<std::string>{"E 3 30", "E 2 20", "E 1 10"}));
    Advance(100);
    EXPECT_EQ(s_timerLog.back(), "E 4 40");
    // Rearm took the timer out of the queue when the last event was popped; the object itself
    // lives on until destroyed.
    EXPECT_FALSE(timer->IsLinked());
    IItemTimerDestroy(timer);
}

TEST_F(ItemTimerTest, ZeroDelayRunsTheEventAtOnce) {
    RecordingTimer* timer = new RecordingTimer;
    IItemTimerAddEvent(timer, 5, 0, 6);
    EXPECT_EQ(s_timerLog, (std::vector<std::string>{"E 5 6"}));
    // The event was never inserted, so the timer was not armed.
    EXPECT_FALSE(timer->IsLinked());
    IItemTimerDestroy(timer);
}

TEST_F(ItemTimerTest, RemovingTheFirstEventRearmsForTheNext) {
    RecordingTimer* timer = new RecordingTimer;
    IItemTimerAddEvent(timer, 1, 100, 10);
    IItemTimerAddEvent(timer, 2, 300, 20);
    IItemTimerRemoveEvent(timer, 9);  // no such key
    EXPECT_TRUE(s_timerLog.empty());
    IItemTimerRemoveEvent(timer, 1);
    // Removal reports a cancel with the event's own value, not an event.
    EXPECT_EQ(s_timerLog, (std::vector<std::string>{"C 1 10"}));
    // The clock has not moved since the events were added, so 300 from now is event 2's due time,
    // 50300.
    EXPECT_EQ(timer->GetTargetMs(), Queue().GetTime() + 300);
    Advance(299);
    // Still just the cancel: nothing fired at 100, the time of the removed event.
    EXPECT_EQ(s_timerLog.size(), 1u);
    Advance(1);
    EXPECT_EQ(s_timerLog.back(), "E 2 20");
    IItemTimerDestroy(timer);
}

TEST_F(ItemTimerTest, DestroyingATimerCancelsEveryEventFirstToLast) {
    RecordingTimer* timer = new RecordingTimer;
    IItemTimerAddEvent(timer, 1, 300, 10);
    IItemTimerAddEvent(timer, 2, 100, 20);
    IItemTimerAddEvent(timer, 3, 200, 30);
    IItemTimerDestroy(timer);
    // First to last means by due time (100, 200, 300), not by the order of the calls above.
    EXPECT_EQ(s_timerLog, (std::vector<std::string>{"C 2 20", "C 3 30", "C 1 10"}));
    EXPECT_EQ(Queue().Count(), 0u);
    Advance(1000);
    // The count stays at the three cancels, so no cancelled event fires later.
    EXPECT_EQ(s_timerLog.size(), 3u);
}

// ---------------------------------------------------------------------------
// Market lists.

std::vector<uint32_t> ListItems(uint32_t index) {
    uint32_t count = 0;
    uint32_t value = 0;
    // For a missing list the pointer is null and count is 0, so the loop below does not run.
    const MarketEntry* entries = ItemCliMarketGetList(index, &count, &value);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < count; ++i)
        ids.push_back(entries[i].itemId);
    return ids;
}

TEST_F(ItemTimerTest, MarketListTakesThePendingEntries) {
    ItemCliMarketAddEntry(7, 1, 2, 0);
    ItemCliMarketAddEntry(8, 3, 4, 10);
    ItemCliMarketSetList(2, 55);
    // RecordUi writes the code's low 12 bits in hex, then the words; here the one word is the
    // list's index.
    EXPECT_EQ(TakeUi(), (std::vector<std::string>{"0f3 2"}));
    EXPECT_EQ(ItemCliMarketPendingCount(), 0u);
    uint32_t count = 0;
    uint32_t value = 0;
    const MarketEntry* entries = ItemCliMarketGetList(2, &count, &value);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(value, 55u);
    EXPECT_EQ(entries[1].first, 3u);
    EXPECT_EQ(entries[1].second, 4u);
    // Ages 0 and 10 become stamps 10 seconds apart, the older entry having the smaller one.
    EXPECT_EQ(entries[0].stamp - entries[1].stamp, 10u);
    // Without pending entries the list is emptied.
    ItemCliMarketSetList(2, 0);
    EXPECT_TRUE(ListItems(2).empty());
    // Indexes above 5 are ignored.
    ItemCliMarketAddEntry(7, 1, 2, 0);
    TakeUi();
    ItemCliMarketSetList(6, 1);
    ItemCliMarketSetList(0xFF, 1);
    EXPECT_TRUE(TakeUi().empty());
    // The refused indexes left the entry waiting and posted nothing.
    EXPECT_EQ(ItemCliMarketPendingCount(), 1u);
}

TEST_F(ItemTimerTest, RemovingAnItemMovesTheLastEntryIntoItsPlace) {
    for (uint32_t id : {10u, 11u, 12u, 13u})
        ItemCliMarketAddEntry(id, 0, 0, 0);
    ItemCliMarketSetList(0, 0);
    for (uint32_t id : {11u, 20u})
        ItemCliMarketAddEntry(id, 0, 0, 0);
    ItemCliMarketSetList(3, 0);
    TakeUi();
    ItemCliMarketRemoveItem(11);
    // The last entry, 13, took the place of 11.
    EXPECT_EQ(ListItems(0), (std::vector<uint32_t>{10, 13, 12}));
    EXPECT_EQ(ListItems(3), (std::vector<uint32_t>{20}));
    // One message for each list that held the item, in index order.
    EXPECT_EQ(TakeUi(), (std::vector<std::string>{"0f3 0", "0f3 3"}));
    ItemCliMarketRemoveItem(99);
    EXPECT_TRUE(TakeUi().empty());
    ItemCliMarketClear();
    // Lists never set stay silent; the two that exist are announced, even though one now holds a
    // single entry.
    EXPECT_EQ(TakeUi(), (std::vector<std::string>{"0f3 0", "0f3 3"}));
    EXPECT_TRUE(ListItems(0).empty());
}

TEST_F(ItemTimerTest, PendingEntriesStopAtTheirCeiling) {
    // The ten calls beyond the ceiling are dropped, and the entries already waiting stay.
    for (uint32_t i = 0; i < ITEM_MARKET_PENDING_MAX + 10; ++i)
        ItemCliMarketAddEntry(i, 0, 0, 0);
    EXPECT_EQ(ItemCliMarketPendingCount(), ITEM_MARKET_PENDING_MAX);
}

}  // namespace
