// A chain of numbered page states that a multi-page screen walks with its
// Back and Next buttons. States are 0 .. count - 1 and mean whatever the
// owning screen says; each state has one `next` and one `prev` link (-1: no
// link). Misuse (an invalid state, a link to itself, following a missing
// link) is a fatal assertion: the callers are screens, not servers.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

class UiInterfaceState {
public:
    static constexpr uint32_t NONE = 0xffffffffu;

    // count states, none current, every link -1.
    explicit UiInterfaceState(uint32_t count);

    uint32_t GetState() const { return m_state; }
    uint32_t GetCount() const { return m_links.Count(); }
    bool ValidateState(uint32_t state) const { return state < m_links.Count(); }

    // The links of the current state (-1: none).
    uint32_t GetNext() const;
    uint32_t GetPrev() const;
    // The links of any state.
    uint32_t GetNextOf(uint32_t state) const;
    uint32_t GetPrevOf(uint32_t state) const;

    // Makes newState current without touching any link.
    void SetState(uint32_t newState);
    // Links (toState -1: none); a state never links to itself.
    void SetNext(uint32_t toState);
    void SetNextOf(uint32_t fromState, uint32_t toState);
    void SetPrevOf(uint32_t fromState, uint32_t toState);

    // Follows the current state's next link, which then links back here.
    uint32_t GoNext();
    // Follows the current state's prev link; no link changes.
    uint32_t GoBack();
    // Puts newState in the current state's place: the state before the
    // current one now leads to newState. False when newState is current.
    bool ReplaceState(uint32_t newState);

private:
    struct Link {
        uint32_t next;
        uint32_t prev;
    };
    uint32_t m_state = NONE;
    TArray<Link> m_links;
};
