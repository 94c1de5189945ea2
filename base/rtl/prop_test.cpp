/*
 * Tests how property contexts are created, looked up and destroyed, and what the process-exit step
 * does. The fixture registers a creator and a destroyer in a low and a high slot; they append to
 * one event list, and the high slot's procedures look up the low slot, so the recorded text shows
 * both the order of calls and which context was current. The procedure tables and the default
 * context are shared by the whole process, so tests that change them put them back.
 */
#include "base/rtl/prop.h"

#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/prop_int.h"
#include "testsupport/vh_test.h"

namespace {

// Slots no module of the program uses; the tests register their own
// procedures there and take them away again.
constexpr int LOW_SLOT = 4;
constexpr int HIGH_SLOT = 20;

// Records, in order, what the test procedures saw.
std::vector<std::string> g_events;

void* CreateLow() {
    g_events.push_back("create low");
    return MEM_ALLOC(4, MEM_FLAG_ZERO);
}

// Reads the lower slot of the context being created, which already exists.
void* CreateHigh() {
    // PropGet reads the current context, so this finds the low slot only if PropContextCreate made
    // the new context current and had already stored the low creator's result.
    g_events.push_back(PropGet(LOW_SLOT) ? "create high after low" : "create high without low");
    return MEM_ALLOC(4, MEM_FLAG_ZERO);
}

void DestroyLow(void* state) {
    g_events.push_back("destroy low");
    MemFree(state);
}

// Reads the lower slot, which must still be there.
void DestroyHigh(void* state) {
    g_events.push_back(PropGet(LOW_SLOT) ? "destroy high before low" : "destroy high after low");
    MemFree(state);
}

class PropTest : public testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        // Registering this late works because the tables are read anew at each PropContextCreate
        // and PropContextDestroy.
        PropSetCreateProc(LOW_SLOT, CreateLow);
        PropSetDestroyProc(LOW_SLOT, DestroyLow);
        PropSetCreateProc(HIGH_SLOT, CreateHigh);
        PropSetDestroyProc(HIGH_SLOT, DestroyHigh);
    }

    void TearDown() override {
        PropSetCreateProc(LOW_SLOT, nullptr);
        PropSetDestroyProc(LOW_SLOT, nullptr);
        PropSetCreateProc(HIGH_SLOT, nullptr);
        PropSetDestroyProc(HIGH_SLOT, nullptr);
        // A test that stopped early may have left its context current; the next test would then
        // start in it, and the exit step would assert.
        PropContextSet(nullptr);
    }
};

TEST_F(PropTest, CreatorsRunInSlotOrderWithTheNewContextCurrent) {
    // This context's slots are all null, so a creator run with it current would record "create
    // high without low" below.
    PropContext* outer = PropContextCreate(PROP_CREATE_NO_CREATORS);
    PropContextSet(outer);

    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    EXPECT_EQ(g_events, (std::vector<std::string>{"create low", "create high after low"}));
    EXPECT_NE(context->slots[LOW_SLOT], nullptr);
    EXPECT_NE(context->slots[HIGH_SLOT], nullptr);
    EXPECT_EQ(context->notInteractive, 0u);
    // The caller's context is current again, and untouched.
    EXPECT_EQ(PropContextGet(), outer);
    EXPECT_EQ(outer->slots[LOW_SLOT], nullptr);

    g_events.clear();
    PropContextDestroy(context);
    EXPECT_EQ(g_events, (std::vector<std::string>{"destroy high before low", "destroy low"}));
    EXPECT_EQ(PropContextGet(), outer);

    PropContextSet(nullptr);
    PropContextDestroy(outer);
}

TEST_F(PropTest, ModuleSlotsAreFilledByTheirCreators) {
    PropContext* context = PropContextCreate(0);
    EXPECT_NE(context->slots[PROP_SLOT_RANDOM], nullptr);
    EXPECT_NE(context->slots[PROP_SLOT_TIME], nullptr);
    // A new context has its own random state, not the default context's.
    EXPECT_NE(context->slots[PROP_SLOT_RANDOM], IPropDefaultContext()->slots[PROP_SLOT_RANDOM]);
    // These slot numbers have no module name and no test procedure, so they keep the null of the
    // zero-filled allocation.
    for (int free : {5, 7, 13, 18, 21, 23})
        EXPECT_EQ(context->slots[free], nullptr) << "slot " << free;
    PropContextDestroy(context);
}

TEST_F(PropTest, NoCreatorsLeavesEverySlotEmptyAndDestroysNothing) {
    PropContext* context = PropContextCreate(PROP_CREATE_NO_CREATORS);
    for (int i = 0; i < PROP_NUM_SLOTS; ++i)
        EXPECT_EQ(context->slots[i], nullptr) << "slot " << i;
    EXPECT_EQ(context->notInteractive, 1u);
    PropContextDestroy(context);
    EXPECT_TRUE(g_events.empty());
}

TEST_F(PropTest, DestroyersSkipEmptySlots) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    void* low = PropGet(LOW_SLOT);
    // The slot is cleared before its state is freed; otherwise DestroyLow would be handed the
    // freed pointer later.
    PropSet(LOW_SLOT, nullptr);
    MemFree(low);
    PropContextSet(nullptr);

    g_events.clear();
    PropContextDestroy(context);
    // The text says "after low" only because the low slot reads null; DestroyLow itself never ran,
    // or it would have left an event.
    EXPECT_EQ(g_events, (std::vector<std::string>{"destroy high after low"}));
}

TEST_F(PropTest, GetAndSetUseTheCurrentContextElseTheDefault) {
    int a = 0;
    int b = 0;
    PropContext* context = PropContextCreate(PROP_CREATE_NO_CREATORS);

    ASSERT_EQ(PropContextGet(), nullptr);
    EXPECT_TRUE(PropIsDefault());
    EXPECT_TRUE(PropIsInteractive());  // the default context is interactive
    PropSet(LOW_SLOT, &a);
    EXPECT_EQ(PropGet(LOW_SLOT), &a);
    EXPECT_EQ(IPropDefaultContext()->slots[LOW_SLOT], &a);

    PropContextSet(context);
    EXPECT_FALSE(PropIsDefault());
    EXPECT_FALSE(PropIsInteractive());
    EXPECT_EQ(PropGet(LOW_SLOT), nullptr);
    PropSet(LOW_SLOT, &b);
    EXPECT_EQ(context->slots[LOW_SLOT], &b);
    EXPECT_EQ(IPropDefaultContext()->slots[LOW_SLOT], &a);

    PropContextSet(nullptr);
    IPropDefaultContext()->slots[LOW_SLOT] = nullptr;
    // Both slots hold addresses of locals. DestroyLow is still registered and would pass &b to
    // MemFree if this slot were not cleared.
    context->slots[LOW_SLOT] = nullptr;
    PropContextDestroy(context);
}

TEST_F(PropTest, AThreadWithContextsForbiddenReadsNullAndCannotWrite) {
    int a = 0;
    PropContextSet(PROP_CONTEXT_FORBIDDEN);
    // The forbidden marker is tested before the fallback, so the default context's random state is
    // not returned here.
    EXPECT_EQ(PropGet(PROP_SLOT_RANDOM), nullptr);
    EXPECT_ASSERTS(PropSet(LOW_SLOT, &a), "");
    EXPECT_EQ(IPropDefaultContext()->slots[LOW_SLOT], nullptr);
    PropContextSet(nullptr);
}

TEST_F(PropTest, DestroyingTheCurrentContextLeavesNoneCurrent) {
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    // The caller's context is normally made current again afterwards; here that would leave a
    // pointer to freed memory, so none is set.
    PropContextDestroy(context);
    EXPECT_EQ(PropContextGet(), nullptr);
    EXPECT_TRUE(PropIsDefault());
}

TEST_F(PropTest, TheDefaultContextCannotBeDestroyed) {
    PropContext* defaultContext = IPropDefaultContext();
    void* random = defaultContext->slots[PROP_SLOT_RANDOM];
    EXPECT_ASSERTS(PropContextDestroy(defaultContext), "context != GetContextSafe()");
    // Nothing of it was destroyed.
    EXPECT_EQ(defaultContext->slots[PROP_SLOT_RANDOM], random);
    EXPECT_TRUE(g_events.empty());
}

TEST_F(PropTest, RegistrationReturnsTheIndex) {
    EXPECT_EQ(PropSetCreateProc(LOW_SLOT, CreateLow), LOW_SLOT);
    EXPECT_EQ(PropSetDestroyProc(HIGH_SLOT, DestroyHigh), HIGH_SLOT);
}

// The exit step runs the default context's destroyers once and clears them.
TEST_F(PropTest, ExitCleanupDestroysTheDefaultContextsSlotsOnce) {
    // The exit step clears the destroyers it runs, the modules' own included, so the whole table
    // is saved for later tests and the real exit.
    PropDestroyProc saved[PROP_NUM_SLOTS];
    for (int i = 0; i < PROP_NUM_SLOTS; ++i)
        saved[i] = IPropGetDestroyProc(i);
    PropContext* defaultContext = IPropDefaultContext();
    void* savedSlots[PROP_NUM_SLOTS];
    for (int i = 0; i < PROP_NUM_SLOTS; ++i)
        savedSlots[i] = defaultContext->slots[i];

    // No context is current, so both values go to the default one. The low slot is filled first
    // because CreateHigh looks it up.
    PropSet(LOW_SLOT, CreateLow());
    PropSet(HIGH_SLOT, CreateHigh());
    g_events.clear();

    // Not while another context is current on the exiting thread.
    PropContext* context = PropContextCreate(PROP_CREATE_NO_CREATORS);
    PropContextSet(context);
    EXPECT_ASSERTS(IPropExitCleanup(), "context == &s_defaultContext");
    EXPECT_TRUE(g_events.empty());
    PropContextSet(nullptr);

    // This clears table entries but not slots, so the two test slots now point at freed memory.
    // The second run below skips them because their destroyers are gone, and the loop at the end
    // restores the saved slot values.
    IPropExitCleanup();
    EXPECT_EQ(g_events, (std::vector<std::string>{"destroy high before low", "destroy low"}));
    EXPECT_EQ(IPropGetDestroyProc(LOW_SLOT), nullptr);
    EXPECT_EQ(IPropGetDestroyProc(HIGH_SLOT), nullptr);
    // The random state of the default context is static: its destroyer ran
    // and left it alone.
    EXPECT_EQ(IPropGetDestroyProc(PROP_SLOT_RANDOM), nullptr);
    EXPECT_EQ(defaultContext->slots[PROP_SLOT_RANDOM], savedSlots[PROP_SLOT_RANDOM]);
    // A second run has no destroyer left to call.
    g_events.clear();
    IPropExitCleanup();
    EXPECT_TRUE(g_events.empty());

    for (int i = 0; i < PROP_NUM_SLOTS; ++i) {
        defaultContext->slots[i] = savedSlots[i];
        PropSetDestroyProc(i, saved[i]);
    }
    // Destroyed with the table restored, yet no destroyer runs, since its slots were never filled.
    PropContextDestroy(context);
}

}  // namespace
