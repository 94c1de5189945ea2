/*
 * Feeds hand-made OS records to the translator and compares the events that come out. The
 * fixture's Translate turns a batch into events on a private queue, reads them back as copies and
 * passes each to EventTrackState, so on return the translation state and the dispatched state
 * agree. State carries over from one Translate call to the next within a test, which makes the
 * order of calls part of each case. Tests of cursor capture and of dispatch order add a context,
 * because they work on its main queue.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/osalloc.h"
#include "engine/event/event_test.h"

namespace {

using evtest::BareContext;
using evtest::EventTest;
using evtest::FakeInput;

// Owns a copy of the payload, because the reader's memory goes back to the queue on detach. The
// accessors do not check the id or the size: the caller picks the one that fits the event.
struct Posted {
    uint32_t id;
    std::vector<uint8_t> payload;
    EventKey Key() const {
        EventKey key;
        std::memcpy(&key, payload.data(), sizeof(key));
        return key;
    }
    EventMouse Mouse() const {
        EventMouse mouse;
        std::memcpy(&mouse, payload.data(), sizeof(mouse));
        return mouse;
    }
    uint32_t Word() const {
        uint32_t word;
        std::memcpy(&word, payload.data(), sizeof(word));
        return word;
    }
};

class OsInputTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        EventQueueInit(&m_queue, true);
    }
    void TearDown() override {
        EventQueueDestroy(&m_queue);
        EventTest::TearDown();
    }
    // Translates the records and returns what they posted.
    std::vector<Posted> Translate(std::vector<OsMsg> msgs) {
        // The whole batch is translated before any event is tracked, so records of one batch never
        // see each other in the dispatched state.
        for (OsMsg& msg : msgs)
            EventTranslateOsInput(&msg, &m_queue);
        std::vector<Posted> posted;
        EventQueueReader reader;
        EventQueueReaderAttach(&reader, &m_queue);
        uint32_t id, bytes;
        bool source;
        while (const void* data = EventQueueReaderNext(&reader, &id, &bytes, &source)) {
            const uint8_t* p = (const uint8_t*)data;
            posted.push_back({id, std::vector<uint8_t>(p, p + bytes)});
            // Takes the place of the dispatcher, so that the key and button queries answer for
            // this batch afterwards.
            EventTrackState(id, data);
        }
        EventQueueReaderDetach(&reader);
        return posted;
    }
    // The arguments are in a different order from the fields of OsMsg: value comes before x and y,
    // and flag last.
    static OsMsg Msg(uint32_t kind, uint32_t value = 0, int32_t x = 0, int32_t y = 0,
                     uint32_t flag = 0) {
        return OsMsg{kind, x, y, value, flag, nullptr};
    }
    EventQueue m_queue;
};

TEST_F(OsInputTest, PrintScreenUpBringsItsOwnDown) {
    // No down is on record, so KeyUp makes one first and then goes on to the release.
    const std::vector<Posted> posted = Translate({Msg(OSMSG_KEY_UP, OS_KEY_PRINT_SCREEN)});
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].id, (uint32_t)EVENT_KEY_DOWN);
    EXPECT_EQ(posted[0].Key().code, (uint32_t)OS_KEY_PRINT_SCREEN);
    EXPECT_EQ(posted[1].id, (uint32_t)EVENT_KEY_UP);
    EXPECT_EQ(posted[1].Key().code, (uint32_t)OS_KEY_PRINT_SCREEN);
    // Any other key up without its down is dropped.
    EXPECT_TRUE(Translate({Msg(OSMSG_KEY_UP, OS_KEY_A)}).empty());
}

TEST_F(OsInputTest, ModifiersFollowTheKeysAndDeactivationReleasesEverything) {
    const std::vector<Posted> downs =
        Translate({Msg(OSMSG_KEY_DOWN, OS_KEY_SHIFT), Msg(OSMSG_KEY_DOWN, OS_KEY_A + 22, 0, 0, 0x4000),
                   Msg(OSMSG_CHAR, 'W')});
    ASSERT_EQ(downs.size(), 3u);
    // The modifier bit is set before the event is posted, so Shift's own down carries it.
    EXPECT_EQ(downs[0].Key().modifiers, (uint32_t)EVENT_MOD_SHIFT);
    EXPECT_EQ(downs[1].Key().repeat, 0x4000u);
    EXPECT_EQ(downs[2].id, (uint32_t)EVENT_CHAR);
    EXPECT_EQ(downs[2].Key().modifiers, (uint32_t)EVENT_MOD_SHIFT);
    EXPECT_TRUE(EventIsKeyDown(OS_KEY_A + 22));

    // Both keys are still held here, and no key up record is given: the ups come from
    // ReleaseAllKeys.
    const std::vector<Posted> ups = Translate({Msg(OSMSG_ACTIVATE, 0)});
    ASSERT_EQ(ups.size(), 2u);
    // Ups follow key code order, not the order of pressing; Shift has the lower code.
    EXPECT_EQ(ups[0].Key().code, (uint32_t)OS_KEY_SHIFT);
    EXPECT_EQ(ups[1].Key().code, 87u);
    EXPECT_EQ(ups[0].Key().modifiers, 0u);
    EXPECT_EQ(ups[1].Key().modifiers, 0u);
    EXPECT_FALSE(EventIsKeyDown(87));
    // The release has already cleared the key's bit, so the system's own late up finds nothing to
    // end.
    EXPECT_TRUE(Translate({Msg(OSMSG_KEY_UP, 87)}).empty());
}

TEST_F(OsInputTest, MousePositionsAreFractionsFromTheBottomLeft) {
    // Has to come first: with a size of zero each position would be (0, 0), equal to the initial
    // one, and the moves would post nothing.
    Translate({Msg(OSMSG_SIZE, 0, 800, 600)});
    struct Case {
        int32_t x, y;
        float fx, fy;
    };
    // The bottom row gives 1 - 600/600 = 0 and row 299 gives 1 - 300/600 = 0.5. The top row stays
    // one pixel short of 1, as the last column does: 799/800.
    const Case cases[] = {
        {0, 0, 0.0f, 1.0f - 1.0f / 600.0f},
        {400, 599, 0.5f, 0.0f},
        {799, 299, 799.0f / 800.0f, 0.5f},
    };
    for (const Case& c : cases) {
        // Each case must differ from the position before it, or the move is dropped. The first
        // shares x = 0 with the initial state and passes on its y.
        const std::vector<Posted> posted = Translate({Msg(OSMSG_MOUSE_MOVE, 0, c.x, c.y)});
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].id, (uint32_t)EVENT_MOUSE_MOVE);
        EXPECT_FLOAT_EQ(posted[0].Mouse().x, c.fx);
        EXPECT_FLOAT_EQ(posted[0].Mouse().y, c.fy);
        EXPECT_EQ(posted[0].Mouse().button, (uint32_t)BUTTONS);
    }
    // A move to the pixel of the last event posts nothing.
    EXPECT_TRUE(Translate({Msg(OSMSG_MOUSE_MOVE, 0, 799, 299)}).empty());
    EXPECT_EQ(EventGetDisplaySize().height, 600u);
}

TEST_F(OsInputTest, MouseLookCaptureAndRelease) {
    // EventCaptureCursor posts to the context's main queue, not to m_queue, and asserts that there
    // is a context.
    BareContext context;
    Translate({Msg(OSMSG_SIZE, 0, 800, 600), Msg(OSMSG_MOUSE_DOWN, OS_BUTTON_RIGHT, 100, 100),
               Msg(OSMSG_MOUSE_DOWN, OS_BUTTON_LEFT, 100, 100)});
    // Needs both states: the tracked downs satisfy the assertion, and the translation state shows
    // the button still held.
    ASSERT_EQ(EventCaptureCursor(OS_BUTTON_RIGHT), 1);
    ASSERT_EQ(EventCaptureCursor(OS_BUTTON_LEFT), 1);
    // Each request locks, also when the cursor is captured already.
    EXPECT_EQ(FakeInput::locks, 2);
    {
        EventQueueReader reader;
        EventQueueReaderAttach(&reader, &context->mainQueue);
        uint32_t id, bytes;
        bool source;
        const void* data = EventQueueReaderNext(&reader, &id, &bytes, &source);
        ASSERT_TRUE(data);
        EXPECT_EQ(id, (uint32_t)EVENT_CAPTURE);
        EXPECT_EQ(*(const uint32_t*)data, 0u);
        EventQueueReaderDetach(&reader);
    }
    // Releasing one of two capture buttons keeps the capture.
    std::vector<Posted> posted =
        Translate({Msg(OSMSG_MOUSE_UP, OS_BUTTON_LEFT, 5, 5), Msg(OSMSG_MOUSE_MOVE, 0, 80, -60)});
    // The left button's release event and its up, then the move, which is relative because the
    // right button still captures.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].id, (uint32_t)EVENT_CAPTURE);
    EXPECT_EQ(posted[0].Word(), 1u);
    EXPECT_EQ(posted[1].id, (uint32_t)EVENT_MOUSE_UP);
    EXPECT_EQ(posted[2].id, (uint32_t)EVENT_MOUSE_RELATIVE);
    // 80/800 for x, and 60/600 for y after the sign change.
    EXPECT_FLOAT_EQ(posted[2].Mouse().x, 0.1f);
    EXPECT_FLOAT_EQ(posted[2].Mouse().y, 0.1f);
    EXPECT_EQ(FakeInput::unlocks, 0);

    // A click while captured reports x = +infinity.
    posted = Translate({Msg(OSMSG_MOUSE_DOWN, OS_BUTTON_LEFT, 5, 5)});
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(std::isinf(posted[0].Mouse().x));
    // Takes the last bit from the capture mask, which leads to the single unlock checked below.
    posted = Translate({Msg(OSMSG_MOUSE_UP, OS_BUTTON_RIGHT, 5, 5)});
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].id, (uint32_t)EVENT_CAPTURE);
    EXPECT_EQ(posted[1].id, (uint32_t)EVENT_MOUSE_UP);
    EXPECT_EQ(FakeInput::unlocks, 1);
    // Captured no longer: moves are absolute again.
    posted = Translate({Msg(OSMSG_MOUSE_MOVE, 0, 10, 10)});
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, (uint32_t)EVENT_MOUSE_MOVE);
}

TEST_F(OsInputTest, LostCaptureReleasesEveryHeldButton) {
    Translate({Msg(OSMSG_SIZE, 0, 800, 600), Msg(OSMSG_MOUSE_DOWN, OS_BUTTON_LEFT, 1, 1),
               Msg(OSMSG_MOUSE_DOWN, OS_BUTTON_RIGHT, 1, 1)});
    const std::vector<Posted> posted = Translate({Msg(OSMSG_CAPTURE_LOST)});
    // No capture was requested, so there is no release event, only the two ups.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].Mouse().button, 0u);
    EXPECT_EQ(posted[1].Mouse().button, 2u);
    EXPECT_EQ(posted[1].Mouse().buttonState, 0u);
    EXPECT_FALSE(EventIsButtonDown(OS_BUTTON_RIGHT));
    // Nothing is held: a capture request fails the dispatched-state check.
    BareContext context;
    // The ups have been tracked, so the assertion fires before the button itself is looked at.
    EXPECT_ASSERTS(EventCaptureCursor(OS_BUTTON_LEFT), "s_asyncState.buttonState");
}

TEST_F(OsInputTest, InputMethodBlocksBecomeHeadAndTrailingBytes) {
    // A candidate block of 32 bytes whose eighth word names 6 bytes of strings.
    uint8_t* block = (uint8_t*)MEM_ALLOC(64, MEM_FLAG_ZERO);
    const uint32_t stringBytes = 6;
    // Offset 28 is word 7, where PostImeBlock looks for the count.
    std::memcpy(block + 28, &stringBytes, 4);
    std::memcpy(block + 32, u"ab\0", 6);
    // Translated directly, since Translate works on its own copy of the record and the cleared
    // pointer could not be seen here.
    OsMsg msg = {OSMSG_IME_CANDIDATE_OPEN, 0, 0, 0, 0, block};
    EventTranslateOsInput(&msg, &m_queue);  // frees the block
    EXPECT_EQ(msg.payload, nullptr);
    // A composition: eight words, the sum of text and run bytes, the bytes.
    uint8_t* composition = (uint8_t*)MEM_ALLOC(32 + 16, MEM_FLAG_ZERO);
    const uint32_t sizes[2] = {4, 12};
    // Words 6 and 7, the two sizes that PostComposition adds up: 4 + 12 = 16.
    std::memcpy(composition + 24, sizes, 8);
    msg = {OSMSG_IME_COMPOSITION, 0, 0, 0, 0, composition};
    EventTranslateOsInput(&msg, &m_queue);
    // Adds no record; it just collects what the two direct calls posted.
    const std::vector<Posted> posted = Translate({});
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].id, (uint32_t)EVENT_IME_CANDIDATE_OPEN);
    EXPECT_EQ(posted[0].payload.size(), 38u);
    EXPECT_EQ(posted[1].id, (uint32_t)EVENT_IME_COMPOSITION);
    EXPECT_EQ(posted[1].payload.size(), 36u + 16u);
    uint32_t n;
    // Offset 32 is the ninth word, which the block itself does not have.
    std::memcpy(&n, posted[1].payload.data() + 32, 4);
    EXPECT_EQ(n, 16u);
}

TEST_F(OsInputTest, QueriesCheckTheirRange) {
    EXPECT_ASSERTS(EventIsKeyDown(KEYS), "key < KEYS");
    EXPECT_ASSERTS(EventIsButtonDown(BUTTONS), "button < BUTTONS");
    EXPECT_ASSERTS(EventIsKeyToggled(200), "key < KEYS");
}

// Key state answers from the dispatched events: a key is down while its own
// key down is handled, and a key still queued is up.
bool s_downWhileHandled;
bool s_laterKeyDown;
// Acts on the first key only, so the second key's dispatch cannot overwrite the two results.
void CheckKeyState(const EventHdr*, const void* data) {
    if (((const EventKey*)data)->code == OS_KEY_A) {
        s_downWhileHandled = EventIsKeyDown(OS_KEY_A);
        s_laterKeyDown = EventIsKeyDown(OS_KEY_A + 1);
    }
}

TEST_F(EventTest, KeyStateFollowsDispatchOrder) {
    BareContext context;
    EventRegisterHandler(EVENT_KEY_DOWN, CheckKeyState, 0);
    OsMsg a = {OSMSG_KEY_DOWN, 0, 0, OS_KEY_A, 0, nullptr};
    OsMsg b = {OSMSG_KEY_DOWN, 0, 0, OS_KEY_A + 1, 0, nullptr};
    EventTranslateOsInput(&a, &context->mainQueue);
    EventTranslateOsInput(&b, &context->mainQueue);
    EXPECT_FALSE(EventIsKeyDown(OS_KEY_A));  // translated, not dispatched
    // Tracks and handles one event at a time: the first key is set before its handler runs, while
    // the second is still waiting.
    EventContextDrainQueue(context.Get(), false);
    EXPECT_TRUE(s_downWhileHandled);
    EXPECT_FALSE(s_laterKeyDown);
    EXPECT_TRUE(EventIsKeyDown(OS_KEY_A + 1));
}

}  // namespace
