#include "game/ui/uiinterfacestate.h"

#include "testsupport/vh_test.h"

namespace {

constexpr uint32_t UIINTERFACESTATE_NONE = UiInterfaceState::NONE;

TEST(UiInterfaceStateTest, FreshChainHasNoLinks) {
    UiInterfaceState chain(4);
    EXPECT_EQ(chain.GetState(), UIINTERFACESTATE_NONE);
    for (uint32_t s = 0; s < 4; ++s) {
        chain.SetState(s);
        EXPECT_EQ(chain.GetNext(), UIINTERFACESTATE_NONE) << s;
        EXPECT_EQ(chain.GetPrev(), UIINTERFACESTATE_NONE) << s;
    }
}

TEST(UiInterfaceStateTest, NextThenBackKeepsTheForwardLink) {
    UiInterfaceState chain(4);
    chain.SetState(1);
    chain.SetNext(3);
    EXPECT_EQ(chain.GoNext(), 3u);
    EXPECT_EQ(chain.GetState(), 3u);
    EXPECT_EQ(chain.GetPrev(), 1u);
    EXPECT_EQ(chain.GoBack(), 1u);
    EXPECT_EQ(chain.GetNext(), 3u);
    // Forward again along the same chain.
    EXPECT_EQ(chain.GoNext(), 3u);
}

TEST(UiInterfaceStateTest, ReplaceState) {
    // The current state again: false, nothing changes.
    UiInterfaceState chain(5);
    chain.SetState(0);
    chain.SetNext(1);
    chain.GoNext();
    chain.SetNext(2);
    EXPECT_FALSE(chain.ReplaceState(1));
    EXPECT_EQ(chain.GetState(), 1u);
    EXPECT_EQ(chain.GetPrev(), 0u);
    EXPECT_EQ(chain.GetNext(), 2u);
    EXPECT_EQ(chain.GetNextOf(0), 1u);

    // With a prev: the state before leads to the new state, the replaced one
    // keeps its links, Back skips it.
    EXPECT_TRUE(chain.ReplaceState(4));
    EXPECT_EQ(chain.GetState(), 4u);
    EXPECT_EQ(chain.GetNextOf(0), 4u);
    EXPECT_EQ(chain.GetPrevOf(4), 0u);
    EXPECT_EQ(chain.GetPrevOf(1), 0u);
    EXPECT_EQ(chain.GetNextOf(1), 2u);
    EXPECT_EQ(chain.GoBack(), 0u);

    // Without a prev: nothing before is relinked, the new state has no prev.
    UiInterfaceState lone(4);
    lone.SetState(2);
    lone.SetNextOf(0, 2);
    lone.SetPrevOf(3, 1);
    EXPECT_TRUE(lone.ReplaceState(3));
    EXPECT_EQ(lone.GetState(), 3u);
    EXPECT_EQ(lone.GetPrev(), UIINTERFACESTATE_NONE);
    EXPECT_EQ(lone.GetNextOf(0), 2u);
    EXPECT_EQ(lone.GetNextOf(1), UIINTERFACESTATE_NONE);
}

TEST(UiInterfaceStateTest, InvalidStatesAreFatal) {
    UiInterfaceState chain(3);
    EXPECT_ASSERTS(chain.GetNext(), "ValidateState(fromState)");
    chain.SetState(1);
    EXPECT_ASSERTS(chain.SetNext(1), "fromState != toState");
    EXPECT_ASSERTS(chain.SetState(3), "ValidateState(newState)");
    EXPECT_ASSERTS(chain.SetNextOf(3, 0), "ValidateState(fromState)");
    EXPECT_ASSERTS(chain.SetPrevOf(0, 7), "toState == NONE || ValidateState(toState)");
    EXPECT_ASSERTS(chain.ReplaceState(9), "ValidateState(newState)");
    // Following a missing link.
    EXPECT_ASSERTS(chain.GoNext(), "ValidateState(next)");
    EXPECT_ASSERTS(chain.GoBack(), "ValidateState(prev)");
    EXPECT_EQ(chain.GetState(), 1u);
}

}  // namespace
