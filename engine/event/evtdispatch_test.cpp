/*
 * Sends events through the dispatcher to handlers that append letters to one shared string, so
 * that the order of calls can be compared as text. The fixture builds a new context for each test,
 * and its Dispatch helper empties the string, sends one event and returns what was recorded. Some
 * handlers also consume the event, unregister themselves or dispatch again, which exercises the
 * walk while its list or state changes.
 */
#include <optional>
#include <string>
#include <vector>

#include "engine/event/event_test.h"

namespace {

using evtest::BareContext;
using evtest::EventTest;

std::string s_calls;
bool s_consumeInB = false;

void A(const EventHdr*, const void*) { s_calls += 'a'; }
void B(const EventHdr* hdr, const void*) {
    s_calls += 'b';
    if (s_consumeInB)
        *hdr->consumed = 1;
}
void C(const EventHdr*, const void*) { s_calls += 'c'; }
// The dispatcher moves its marker behind this node before the call and does not read the node
// afterwards, so deleting it here leaves the walk intact.
void SelfRemoving(const EventHdr* hdr, const void*) {
    s_calls += 's';
    EventUnregisterHandler(hdr->id, SelfRemoving);
}
void Reentrant(const EventHdr* hdr, const void* data) {
    s_calls += 'r';
    // The length limit ends the recursion: after "ar" the size is 2 and a nested dispatch starts,
    // after "arar" it is 4 and none does. The fixture's Dispatch would clear the string and defeat
    // this.
    if (s_calls.size() < 4)
        IEventDispatchHandlers(EventContextGet()->handlers, 0, hdr->id, hdr->bytes, data, nullptr);
}

class DispatchTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        s_calls.clear();
        s_consumeInB = false;
        m_context.emplace();
    }
    void TearDown() override {
        m_context.reset();
        EventTest::TearDown();
    }
    std::string Dispatch(uint32_t id) {
        s_calls.clear();
        const uint32_t payload = 0;
        EventDispatch(m_context->Get(), id, 4, &payload, false, true);
        return s_calls;
    }
    // Optional, so that its lifetime lies inside the base fixture's SetUp and TearDown.
    std::optional<BareContext> m_context;
};

TEST_F(DispatchTest, HigherPrioritiesFirstEqualOnesInRegistrationOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<EventHandler, int32_t>> registrations;
        const char* calls;
    };
    // In the first case B (1) goes before A (0), then C (0) passes both and lands last, giving
    // "bac".
    const Case cases[] = {
        {"0, 1, 0", {{A, 0}, {B, 1}, {C, 0}}, "bac"},
        {"negative last", {{A, -5}, {B, 0}, {C, 7}}, "cba"},
        {"all equal", {{C, 2}, {A, 2}, {B, 2}}, "cab"},
        {"same handler twice", {{A, 0}, {A, 0}, {B, 0}}, "aab"},
    };
    for (const Case& c : cases) {
        for (const auto& [handler, priority] : c.registrations)
            EventRegisterHandler(EVENT_SIZE, handler, priority);
        EXPECT_EQ(Dispatch(EVENT_SIZE), c.calls) << c.name;
        // One call removes one node, so a handler registered twice must be unregistered twice. A
        // leftover would show up in the empty dispatch below.
        for (const auto& registration : c.registrations)
            EventUnregisterHandler(EVENT_SIZE, registration.first);
        EXPECT_EQ(Dispatch(EVENT_SIZE), "") << c.name;
    }
}

TEST_F(DispatchTest, TheFirstConsumingHandlerStopsTheEvent) {
    // The network protocol's priority-1 handler of event 35 keeps the
    // priority-0 handlers from seeing the message.
    s_consumeInB = true;
    EventRegisterHandler(EVENT_MESSAGE, A, 0);
    EventRegisterHandler(EVENT_MESSAGE, B, 1);
    EventRegisterHandler(EVENT_MESSAGE, C, 2);
    EXPECT_EQ(Dispatch(EVENT_MESSAGE), "cb");
}

TEST_F(DispatchTest, HandlersMayUnregisterThemselvesWhileTheEventRuns) {
    EventRegisterHandler(EVENT_CHAR, A, 0);
    EventRegisterHandler(EVENT_CHAR, SelfRemoving, 0);
    EventRegisterHandler(EVENT_CHAR, C, 0);
    EXPECT_EQ(Dispatch(EVENT_CHAR), "asc");
    EXPECT_EQ(Dispatch(EVENT_CHAR), "ac");
}

TEST_F(DispatchTest, ADispatchFromInsideAHandlerStopsAtTheRunningOne) {
    EventRegisterHandler(EVENT_CHAR, A, 1);
    EventRegisterHandler(EVENT_CHAR, Reentrant, 0);
    EventRegisterHandler(EVENT_CHAR, C, 0);
    // The inner dispatch reaches the handlers up to the running one (a, r)
    // and stops at the outer dispatch's marker; the outer one then goes on
    // to c.
    EXPECT_EQ(Dispatch(EVENT_CHAR), "ararc");
}

TEST_F(DispatchTest, RegistrationMisuseIsFatal) {
    EXPECT_ASSERTS(EventRegisterHandler(EVENT_TIMER, A, 0), "id != EVENT_TIMER");
    EXPECT_ASSERTS(EventRegisterHandler(EVENT_WAKE, A, 0), "id < EVENTS");
    EXPECT_ASSERTS(EventRegisterHandler(EVENT_CHAR, nullptr, 0), "handler");
    EventUnregisterHandler(EVENT_CHAR, A);  // never registered: nothing happens
    // The context is checked before the arguments, so even a valid registration stops there.
    PropContextSet(nullptr);
    EXPECT_ASSERTS(EventRegisterHandler(EVENT_CHAR, A, 0), "context");
    PropContextSet(m_context->Get()->property);
}

TEST_F(DispatchTest, HeaderCarriesFlagsAndTheUpdateResult) {
    // Static, so that the lambda needs no captures and converts to a plain handler. The header is
    // the dispatcher's local: the copy's consumed pointer must not be followed after the dispatch.
    static EventHdr seen;
    static uint32_t* result;
    auto record = [](const EventHdr* hdr, const void*) {
        seen = *hdr;
        result = hdr->result;
        // Null for the EVENT_ACTIVATE dispatch below, which uses the same handler.
        if (hdr->result) {
            hdr->result[0] = 11;
            hdr->result[1] = 22;
        }
    };
    EventRegisterHandler(EVENT_UPDATE, record, 0);
    EventRegisterHandler(EVENT_ACTIVATE, record, 0);
    const uint32_t elapsed = 0;
    EventDispatch(m_context->Get(), EVENT_UPDATE, 4, &elapsed, true, false);
    EXPECT_EQ(seen.flags, (uint32_t)EVENT_HDR_FLAG_REPLAYED);
    EXPECT_EQ(result, m_context->Get()->updateResult);
    EXPECT_EQ(m_context->Get()->updateResult[1], 22u);
    EventDispatch(m_context->Get(), EVENT_ACTIVATE, 4, &elapsed, false, true);
    EXPECT_EQ(seen.flags, (uint32_t)EVENT_HDR_FLAG_SOURCE);
    EXPECT_EQ(seen.result, nullptr);
}

}  // namespace
