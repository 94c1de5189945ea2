// The page-state chain of multi-page screens.
#include "game/ui/uiinterfacestate.h"

#include "base/os/oserr.h"

UiInterfaceState::UiInterfaceState(uint32_t count) : m_links(count) {
    // m_state stays NONE, which ValidateState rejects, so SetState has to come before any call
    // that works on the current state.
    for (unsigned i = 0; i < count; ++i)
        m_links[i] = {NONE, NONE};
}

uint32_t UiInterfaceState::GetNext() const {
    return GetNextOf(m_state);
}

uint32_t UiInterfaceState::GetPrev() const {
    return GetPrevOf(m_state);
}

uint32_t UiInterfaceState::GetNextOf(uint32_t state) const {
    // The local's name appears in the assertion text, and the test expects
    // "ValidateState(fromState)".
    const uint32_t fromState = state;
    ASSERT(ValidateState(fromState));
    return m_links[fromState].next;
}

uint32_t UiInterfaceState::GetPrevOf(uint32_t state) const {
    const uint32_t fromState = state;
    ASSERT(ValidateState(fromState));
    return m_links[fromState].prev;
}

void UiInterfaceState::SetState(uint32_t newState) {
    ASSERT(ValidateState(newState));
    m_state = newState;
}

void UiInterfaceState::SetNext(uint32_t toState) {
    SetNextOf(m_state, toState);
}

void UiInterfaceState::SetNextOf(uint32_t fromState, uint32_t toState) {
    ASSERT(ValidateState(fromState));
    ASSERT(toState == NONE || ValidateState(toState));
    ASSERT(fromState != toState);
    m_links[fromState].next = toState;
}

void UiInterfaceState::SetPrevOf(uint32_t fromState, uint32_t toState) {
    ASSERT(ValidateState(fromState));
    ASSERT(toState == NONE || ValidateState(toState));
    ASSERT(fromState != toState);
    m_links[fromState].prev = toState;
}

uint32_t UiInterfaceState::GoNext() {
    ASSERT(ValidateState(m_state));
    const uint32_t next = m_links[m_state].next;
    // NONE is no valid index, so a missing link stops here before anything is changed.
    ASSERT(ValidateState(next));
    // The back link is written on entry, not by SetNext: a page reachable from two others goes
    // back to the one it was last entered from.
    SetPrevOf(next, m_state);
    m_state = next;
    return next;
}

uint32_t UiInterfaceState::GoBack() {
    ASSERT(ValidateState(m_state));
    const uint32_t prev = m_links[m_state].prev;
    ASSERT(ValidateState(prev));
    m_state = prev;
    return prev;
}

bool UiInterfaceState::ReplaceState(uint32_t newState) {
    ASSERT(ValidateState(newState));
    if (newState == m_state)
        return false;
    ASSERT(ValidateState(m_state));
    // With 0 before 1, replacing 1 by 4 gives 0 -> 4 and 4 back to 0, while 1 keeps its own links.
    // newState must not be that previous state: SetNextOf would assert on a link to itself.
    const uint32_t prev = m_links[m_state].prev;
    if (ValidateState(prev))
        SetNextOf(prev, newState);
    // The new state's prev: the state before, or none.
    SetPrevOf(newState, ValidateState(prev) ? prev : NONE);
    m_state = newState;
    return true;
}
