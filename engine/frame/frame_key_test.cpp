// Keyboard routing: scripted key, character and input-method events against
// traces of the frame messages they turn into.
#include <cstring>

#include "engine/frame/frame_test.h"

using namespace frametest;
using FramekeyTrace = std::vector<std::string>;

namespace {

// The key messages a frame got, as "<frame>:<msg>[:<key>[:<repeat>:<mods>]]".
FramekeyTrace s_keys;
// Optional actions by message id, run by KeyProc after it records a message. They let a test call
// back into the focus code from inside a handler.
std::map<uint32_t, std::function<void(uint32_t frameId, uint32_t msgId)>> s_onKey;

// Records the keyboard messages as text and returns 1 for them, while other messages go to
// FrameDefProc unrecorded. Field order in the text is what the expected traces rely on.
int KeyProc(const FrameMsgHdr* hdr, void* param, void* out) {
    std::string line = std::to_string(hdr->frameId) + ":" + std::to_string(hdr->msgId);
    switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN:
    case FRAME_MSG_KEY_UP:
    case FRAME_MSG_CHAR: {
        const auto* key = static_cast<const FrameMsgKey*>(param);
        line += ":" + std::to_string(key->key) + ":" + std::to_string(key->repeat) + ":" +
                std::to_string(key->modifiers);
        break;
    }
    case FRAME_MSG_FOCUS:
        line += ":" + std::to_string((uintptr_t)param);
        break;
    case FRAME_MSG_IME_CANDIDATE_CHANGE:
    case FRAME_MSG_IME_CANDIDATE_OPEN: {
        const auto* msg = static_cast<const FrameMsgImeCandidate*>(param);
        // The strings pointer is read as narrow text ending in a zero byte, which is how the test
        // lays out its payload.
        line += ":" + std::to_string(msg->head[7]) + ":" + static_cast<const char*>(msg->strings);
        break;
    }
    case FRAME_MSG_IME_STATE: {
        const auto* msg = static_cast<const FrameMsgImeState*>(param);
        line += ":" + std::to_string(msg->status) + ":" + std::to_string(msg->language);
        break;
    }
    case FRAME_MSG_IME_READING: {
        const auto* msg = static_cast<const FrameMsgImeReading*>(param);
        line += ":" + std::to_string(msg->head[1]) + ":" + static_cast<const char*>(msg->chars);
        break;
    }
    case FRAME_MSG_IME_SELECTION: {
        const auto* msg = static_cast<const FrameMsgImeSelection*>(param);
        line += ":" + std::to_string(msg->caret) + ":" + std::to_string(msg->selectionStart) + ":" +
                std::to_string(msg->selectionEnd);
        break;
    }
    case FRAME_MSG_IME_COMPOSITION: {
        const auto* msg = static_cast<const FrameMsgImeComposition*>(param);
        line += ":" + std::to_string(msg->head[0]) + ":" + std::to_string(msg->length) + ":";
        // Each character is narrowed to one byte, so the composition text in these tests must stay
        // ASCII.
        for (uint32_t i = 0; i < msg->length; ++i)
            line += (char)msg->text[i];
        line += msg->attributes ? ":" + std::to_string(msg->attributes[0]) : std::string(":none");
        break;
    }
    case FRAME_MSG_IME_CANDIDATE_CLOSE:
    case FRAME_MSG_IME_READING_CLOSE:
    case FRAME_MSG_KEY_REMAP:
        break;
    default:
        return FrameDefProc(hdr, param, out);
    }
    // Recorded before the action runs, so messages caused by the action come later in the trace,
    // in the order they were sent.
    s_keys.push_back(line);
    auto action = s_onKey.find(hdr->msgId);
    if (action != s_onKey.end())
        action->second(hdr->frameId, hdr->msgId);
    return 1;
}

// Feeds events straight into IFrameKeyOnEvent and compares the recorded lines. Creating frames and
// setting the focus may also record lines, so tests either clear s_keys after their set-up or
// include those lines in what they expect.
class FrameKey : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_keys.clear();
        s_onKey.clear();
    }
    void TearDown() override {
        // Actions can capture a test's local variables by reference. They are dropped before the
        // base teardown, whose messages could otherwise run them after those locals are gone.
        s_onKey.clear();
        FrameTest::TearDown();
    }

    uint32_t Make(uint32_t parent = 0, uint32_t styles = 0) {
        return FrameCreate(parent, styles, 0, KeyProc, nullptr, nullptr);
    }

    void Post(uint32_t id, const void* data, uint32_t bytes) {
        // The size passed here is what KeyPayload and Words assert on, so it must match the
        // payload.
        EventHdr hdr = {0, id, bytes, &consumed, nullptr};
        IFrameKeyOnEvent(&hdr, data);
    }
    void Key(uint32_t id, uint32_t code, uint32_t repeat = 0, uint32_t modifiers = 0) {
        const EventKey evt = {code, repeat, modifiers};
        Post(id, &evt, sizeof(evt));
    }
    void Down(uint32_t code, uint32_t modifiers = 0) { Key(EVENT_KEY_DOWN, code, 0, modifiers); }
    void Up(uint32_t code, uint32_t modifiers = 0) { Key(EVENT_KEY_UP, code, 0, modifiers); }
    void Char(uint32_t code, uint32_t repeat = 0) { Key(EVENT_CHAR, code, repeat, 0); }

    FramekeyTrace TakeKeys() {
        FramekeyTrace keys = std::move(s_keys);
        // A moved-from vector has no guaranteed content, so it is cleared explicitly before the
        // next part of a test.
        s_keys.clear();
        return keys;
    }
    // Builds an expected line in KeyProc's format. Messages without fields leave rest empty and
    // get no trailing colon.
    static std::string Line(uint32_t frameId, uint32_t msgId, const std::string& rest = "") {
        return std::to_string(frameId) + ":" + std::to_string(msgId) + (rest.empty() ? "" : ":" + rest);
    }
};

constexpr uint32_t KEY_A = 65;
// Lies in the range 32 to 43 that gets the function-key rule.
constexpr uint32_t KEY_F5 = 36;
constexpr uint32_t KEY_ESC = 9;
constexpr uint32_t ACTION = 200;  // an action code above the keyboard's

// Who gets a key down: the focus frame "edit" (when focused), registrations
// of frames "low" and "high" (high drawn above low, in a higher layer) and a
// remap entry.
TEST_F(FrameKey, KeyDownPrecedence) {
    struct Reg {
        int frame;  // 0 edit, 1 low, 2 high
        uint32_t key;
        uint32_t flags;
    };
    // One press and release, with the set-up it needs. Precedence is checked by who receives the
    // pair and which code they are told.
    struct Case {
        const char* name;
        bool focus;
        std::vector<Reg> regs;
        uint32_t remapTo;  // entry of KEY_A; 0: identity
        uint32_t key;
        uint32_t modifiers;
        int receiver;  // -1: nobody
        // The code expected in the messages: the remapped one when a registration of the action
        // wins, the pressed one otherwise. Not used when nobody receives the key.
        uint32_t routed;
    };
    // Each row isolates one rule of Beats or of the modifier match. The exact-match row presses A
    // with ctrl against flags 0: the required modifiers are 0, the event has ctrl, and nobody gets
    // the key. The last row puts the key's own registration on the higher frame, so the remapped
    // one fails on depth.
    const Case cases[] = {
        {"focus beats a plain registration", true, {{1, KEY_A, 0}}, 0, KEY_A, 0, 0, KEY_A},
        {"priority beats the focus", true, {{1, KEY_A, FRAME_KEY_PRIORITY}}, 0, KEY_A, 0, 1, KEY_A},
        {"function key registration beats the focus", true, {{1, KEY_F5, 0}}, 0, KEY_F5, 0, 1, KEY_F5},
        {"no focus: the registration", false, {{1, KEY_A, 0}}, 0, KEY_A, 0, 1, KEY_A},
        {"modifiers must match exactly", false, {{1, KEY_A, 0}}, 0, KEY_A, EVENT_MOD_CTRL, -1, 0},
        {"ctrl registration with ctrl", false, {{1, KEY_A, 0}, {2, KEY_A, FRAME_KEY_CTRL}}, 0, KEY_A,
         EVENT_MOD_CTRL, 2, KEY_A},
        {"ctrl registration without ctrl", false, {{1, KEY_A, FRAME_KEY_CTRL}}, 0, KEY_A, 0, -1, 0},
        {"the ctrl key itself needs ctrl", false, {{1, 1, 0}}, 0, 1, EVENT_MOD_CTRL, 1, 1},
        {"drawn on top wins", false, {{1, KEY_A, 0}, {2, KEY_A, 0}}, 0, KEY_A, 0, 2, KEY_A},
        {"drawn on top wins whatever the order", false, {{2, KEY_A, 0}, {1, KEY_A, 0}}, 0, KEY_A, 0, 2, KEY_A},
        {"any-modifiers loses to a plain one", false, {{1, KEY_A, 0}, {2, KEY_A, FRAME_KEY_ANY_MODS}}, 0,
         KEY_A, 0, 1, KEY_A},
        {"any-modifiers takes other modifiers", false, {{1, KEY_A, 0}, {2, KEY_A, FRAME_KEY_ANY_MODS}}, 0,
         KEY_A, EVENT_MOD_SHIFT | EVENT_MOD_ALT, 2, KEY_A},
        {"priority beats any-modifiers and depth", false,
         {{2, KEY_A, 0}, {1, KEY_A, FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODS}}, 0, KEY_A, 0, 1, KEY_A},
        {"a hidden registration is skipped", false, {{1, KEY_A, 0}, {2, KEY_A, 0}}, 0, KEY_A, 0, 1, KEY_A},
        {"remap to an action without focus", false, {{1, ACTION, 0}}, ACTION, KEY_A, 0, 1, ACTION},
        {"remap loses to the focus", true, {{1, ACTION, 0}}, ACTION, KEY_A, 0, 0, KEY_A},
        {"remap with priority beats the focus", true, {{1, ACTION, FRAME_KEY_PRIORITY}}, ACTION, KEY_A, 0, 1,
         ACTION},
        {"a key's own registration beats its remap on depth", false, {{2, KEY_A, 0}, {1, ACTION, 0}}, ACTION,
         KEY_A, 0, 2, KEY_A},
    };
    // Frames are made anew for each row and destroyed at its end, so no registration or focus
    // carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t frames[3] = {Make(), Make(), Make()};
        FrameSetLayer(frames[2], 1);  // siblings of one layer share their draw order
        // The row's name switches this on, so renaming the hidden row would change what it tests.
        if (std::strstr(c.name, "hidden"))
            IFrameSetState(FrameFromId(frames[2]), FRAME_STATE_HIDDEN, 0, 0);
        if (c.focus)
            FrameSetFocus(frames[0]);
        // Registered in row order, which lets the two depth rows show that the order of
        // registration does not decide.
        for (const Reg& reg : c.regs)
            FrameRegisterKey(frames[reg.frame], reg.key, reg.flags);
        if (c.remapTo) {
            uint32_t table[FRAME_KEY_REMAP_COUNT];
            // Starts from the current table and changes one entry, so all other keys still map to
            // themselves.
            FrameGetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
            table[KEY_A] = c.remapTo;
            FrameSetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
        }
        // Drops the focus line from the set-up, leaving the press and release alone in the trace.
        s_keys.clear();
        Down(c.key, c.modifiers);
        Up(c.key, c.modifiers);
        const std::string mods = std::to_string(c.modifiers);
        FramekeyTrace expected;
        if (c.receiver >= 0) {
            const std::string rest = std::to_string(c.routed) + ":0:" + mods;
            // Both messages carry the same routed code, because the key up takes it from the
            // stored press.
            expected = {Line(frames[c.receiver], FRAME_MSG_KEY_DOWN, rest),
                        Line(frames[c.receiver], FRAME_MSG_KEY_UP, rest)};
        }
        EXPECT_EQ(TakeKeys(), expected);
        for (uint32_t frame : frames)
            FrameDestroy(frame);
        // Puts the remap table back to the identity and frees the key records, which destroying
        // the frames does not do.
        IFrameKeyReset();
    }
}

// A repeat goes through the precedence rules again, then needs either the focus or the repeat flag
// on the winner.
TEST_F(FrameKey, RepeatsGoToTheFocusOrToRepeatRegistrations) {
    const uint32_t edit = Make(), hot = Make(), hotRepeat = Make();
    FrameSetFocus(edit);
    FrameRegisterKey(hot, KEY_F5, 0);
    // Key 37 is a function key as well, so this registration beats the focus without priority, and
    // just the repeat flag sets it apart from the one above.
    FrameRegisterKey(hotRepeat, 37, FRAME_KEY_REPEAT);
    s_keys.clear();
    Down(KEY_A);
    // A nonzero repeat value skips the key-down record, and reaches the frame unchanged as 16384.
    Key(EVENT_KEY_DOWN, KEY_A, 0x4000);
    Down(KEY_A);  // a second press of a key still down is not routed
    Down(KEY_F5);
    // Dropped: the winner is still the hot key, which lacks the repeat flag, and the focus frame
    // is not tried in its place.
    Key(EVENT_KEY_DOWN, KEY_F5, 0x4000);
    Down(37);
    Key(EVENT_KEY_DOWN, 37, 0x4000);
    // The numbers are raw message ids: 30 is the key down, and 32 below is the key up. The ignored
    // second press of A and the F5 repeat leave no line.
    EXPECT_EQ(TakeKeys(), (FramekeyTrace{Line(edit, 30, "65:0:0"), Line(edit, 30, "65:16384:0"), Line(hot, 30, "36:0:0"),
                                 Line(hotRepeat, 30, "37:0:0"), Line(hotRepeat, 30, "37:16384:0")}));
    Up(KEY_A);
    Up(KEY_F5);
    Up(37);
    // The first release freed the record, so this one finds nothing to answer.
    Up(37);  // released without a recorded press
    EXPECT_EQ(TakeKeys(), (FramekeyTrace{Line(edit, 32, "65:0:0"), Line(hot, 32, "36:0:0"), Line(hotRepeat, 32, "37:0:0")}));
}

// The release goes to the frame that got the press, though another frame has the focus by then.
TEST_F(FrameKey, KeyUpFollowsTheKeyDownAfterTheFocusMoved) {
    const uint32_t first = Make(), second = Make();
    FrameSetFocus(first);
    Down(KEY_A);
    FrameSetFocus(second);
    Char('a');  // the new focus holds no key down
    // Shift is held at the release but not at the press. The key up shows 4, so modifiers come
    // from the event while the key comes from the stored press.
    Up(KEY_A, EVENT_MOD_SHIFT);
    // Id 31 is the focus message, with 1 for gained and 0 for lost. The old frame hears of its
    // loss before the new one hears of its gain.
    EXPECT_EQ(TakeKeys(), (FramekeyTrace{Line(first, 31, "1"), Line(first, 30, "65:0:0"), Line(first, 31, "0"),
                                 Line(second, 31, "1"), Line(first, 32, "65:0:4")}));
    EXPECT_EQ(FrameGetFocus(), second);
    EXPECT_TRUE(FrameHasFocus(second));
    EXPECT_FALSE(FrameHasFocus(first));
}

TEST_F(FrameKey, CharactersGoToAHookOrToTheFocusHoldingAKey) {
    const uint32_t edit = Make(), hot = Make();
    FrameSetFocus(edit);
    // Priority is needed here, since key 66 is no function key and a plain registration would lose
    // to the focus.
    FrameRegisterKey(hot, 66, FRAME_KEY_PRIORITY);
    s_keys.clear();
    Char('x');  // no key down: dropped
    Down(KEY_A);
    Char('a');
    Up(KEY_A);
    Down(66);  // routed to the hot key: its character does not reach the focus
    // The press of 66 is stored with the hot frame, so the focus frame holds no key and the
    // character is dropped.
    Char('b');
    Up(66);
    EXPECT_EQ(TakeKeys(), (FramekeyTrace{Line(edit, 30, "65:0:0"), Line(edit, 3, "97:0:0"), Line(edit, 32, "65:0:0"),
                                 Line(hot, 30, "66:0:0"), Line(hot, 32, "66:0:0")}));

    const uint32_t hook = Make(), repeatHook = Make();
    FrameSetLayer(repeatHook, 1);
    FrameRegisterKeyHook(hook, 0);
    // Hooks see characters but not key downs, so this press still goes to the focus frame and
    // stays held for the rest of the trace.
    Down(KEY_A);
    Char('a');
    Char('a', 0x4000);  // the hook lacks the repeat flag: dropped, not passed on
    FrameRegisterKeyHook(repeatHook, FRAME_KEY_REPEAT);  // drawn above the first hook
    Char('c', 0x4000);
    // The replacement lacks the repeat flag but still wins on depth, so the next repeat is
    // dropped, and the lower hook does not get it either.
    FrameRegisterKeyHook(repeatHook, 0);  // replaces its hook
    Char('d', 0x4000);
    FrameUnregisterKeyHook(repeatHook);
    FrameUnregisterKeyHook(hook);
    // With both hooks gone, characters reach the focus again, because the A pressed earlier is
    // still held there.
    Char('e');
    Up(KEY_A);
    EXPECT_EQ(TakeKeys(), (FramekeyTrace{Line(edit, 30, "65:0:0"), Line(hook, 3, "97:0:0"), Line(repeatHook, 3, "99:16384:0"),
                                 Line(edit, 3, "101:0:0"), Line(edit, 32, "65:0:0")}));
}

TEST_F(FrameKey, ModalFramesHoldTheKeyboard) {
    const uint32_t edit = Make(), hot = Make();
    FrameSetFocus(edit);
    FrameRegisterKey(hot, KEY_F5, 0);
    s_keys.clear();
    // Creating the frame saves edit as the focus to restore and clears it, which gives the single
    // focus-lost line.
    const uint32_t modal = Make(0, FRAME_STYLE_DIM_SCREEN);
    const uint32_t inside = Make(modal);
    EXPECT_EQ(TakeKeys(), FramekeyTrace{Line(edit, 31, "0")});
    EXPECT_EQ(FrameGetFocus(), 0u);
    // Nobody gets this press: hot is visible and enabled but lies outside the modal frame, and
    // there is no focus.
    Down(KEY_F5);
    Up(KEY_F5);
    // Inside the modal frame's tree, so this registration wins although hot is registered for the
    // same key.
    FrameRegisterKey(inside, KEY_F5, 0);
    Down(KEY_F5);
    Up(KEY_F5);
    EXPECT_EQ(TakeKeys(), (FramekeyTrace{Line(inside, 30, "36:0:0"), Line(inside, 32, "36:0:0")}));
    // A second modal frame opened and closed inside the first.
    FrameSetFocus(inside);
    const uint32_t nested = Make(0, FRAME_STYLE_DIM_SCREEN);
    Down(KEY_F5);  // the first modal frame's children no longer take keys
    Up(KEY_F5);
    // The focus returns to inside, saved when nested opened. The gain, loss and second gain below
    // come from setting it, opening nested and closing it.
    FrameDestroy(nested);
    EXPECT_EQ(TakeKeys(), (FramekeyTrace{Line(inside, 31, "1"), Line(inside, 31, "0"), Line(inside, 31, "1")}));
    FrameDestroy(modal);  // its child goes first: its classes hear nothing of the release
    EXPECT_EQ(TakeKeys(), (FramekeyTrace{Line(edit, 31, "1")}));
    EXPECT_EQ(FrameGetFocus(), edit);
    // The saved focus died meanwhile: nobody gets it back.
    const uint32_t modal2 = Make(0, FRAME_STYLE_DIM_SCREEN);
    // Releasing edit nulls its entry in the saved focus list, so closing modal2 leaves no focus.
    FrameDestroy(edit);
    FrameDestroy(modal2);
    EXPECT_EQ(FrameGetFocus(), 0u);
}

// Covers the results of setting the focus, its loss on hiding, a handler that redirects it, and
// the release of held keys when a frame is destroyed or disabled.
TEST_F(FrameKey, FocusFollowsVisibilityAndLife) {
    const uint32_t a = Make(), b = Make();
    EXPECT_EQ(FrameSetFocus(a), 1);
    EXPECT_EQ(FrameSetFocus(a), 0);
    IFrameSetState(FrameFromId(b), FRAME_STATE_HIDDEN, 0, 0);
    EXPECT_EQ(FrameSetFocus(b), 0);  // not visible
    EXPECT_EQ(FrameGetFocus(), a);
    // Hiding the focus frame clears the focus at once. Showing it again does not bring it back, so
    // the test sets it anew below.
    IFrameSetState(FrameFromId(a), FRAME_STATE_HIDDEN, 0, 0);
    EXPECT_EQ(FrameGetFocus(), 0u);
    IFrameSetState(FrameFromId(a), 0, FRAME_STATE_HIDDEN, 0);
    IFrameSetState(FrameFromId(b), 0, FRAME_STATE_HIDDEN, 0);
    FrameSetFocus(a);
    // A focus message that moves the focus elsewhere wins.
    s_onKey[FRAME_MSG_FOCUS] = [&](uint32_t frameId, uint32_t) {
        // Acts when frame a loses the focus. The focus is already empty at that moment, so the
        // condition also tells a loss from a gain, when it would be a.
        if (frameId == a && !FrameGetFocus())
            FrameSetFocus(b);
    };
    const uint32_t c = Make();
    // While a is told of its loss it hands the focus to b. The outer call then finds a focus set,
    // gives up on c and returns 0.
    EXPECT_EQ(FrameSetFocus(c), 0);
    EXPECT_EQ(FrameGetFocus(), b);
    s_onKey.clear();
    s_keys.clear();
    // Destroying the focus frame with a key down: it loses the focus and its
    // key comes up; the real key up later reaches nobody.
    Down(KEY_A);
    FrameDestroy(b);
    Up(KEY_A);
    EXPECT_EQ(TakeKeys(), (FramekeyTrace{Line(b, 30, "65:0:0")}));  // classes are gone before the release
    EXPECT_EQ(FrameGetFocus(), 0u);
    // Disabling a frame releases its keys at once.
    FrameSetFocus(a);
    // The press carries ctrl (2), but the key up caused by disabling shows 0: ReleaseKeysDown
    // sends no modifiers.
    Down(KEY_A, EVENT_MOD_CTRL);
    IFrameSetState(FrameFromId(a), FRAME_STATE_DISABLED, 0, 0);
    // Finds a record whose node is already gone. It sends nothing but removes the record, so the
    // next press is really routed, and is refused because the frame is disabled.
    Up(KEY_A);
    Down(KEY_A);  // a disabled focus frame takes no keys
    Up(KEY_A);
    EXPECT_EQ(TakeKeys(), (FramekeyTrace{Line(a, 31, "1"), Line(a, 30, "65:0:2"), Line(a, 32, "65:0:0")}));
}

// The payloads are laid out word by word as OnIme reads them, with text placed directly behind the
// header words.
TEST_F(FrameKey, InputMethodEventsReachTheFocus) {
    const uint32_t edit = Make();
    // Eight header words plus one word that holds "abc" and its zero byte. Header word 7, the
    // value 4, is the one the trace shows.
    uint32_t candidate[8 + 1] = {0, 0, 0, 0, 0, 0, 0, 4};
    std::memcpy(&candidate[8], "abc", 4);
    // Word 1 is nonzero, so this counts as an open reading. The all-zero payload further down has
    // 0 there and is reported as a close.
    uint32_t reading[4 + 1] = {0, 2, 0, 3};
    std::memcpy(&reading[4], "xy", 3);
    const uint32_t selection[3] = {5, 2, 7};
    const uint32_t state[3] = {0, 1, 0x804};
    // The text starts at byte 36. Header word 5 announces attributes and word 6 gives 4 bytes of
    // text, so two characters are read and the attributes are found at byte 40.
    struct {
        uint32_t head[9];
        wchar_t text[2];
        uint8_t attrs[2];
    } composition = {{11, 0, 0, 0, 0, 1, 4, 0, 6}, {L'h', L'i'}, {3, 1}};
    const uint32_t readingClosed[4] = {0, 0, 0, 0};
    const EventKey imeChar = {0x4E2D, 0, 0};
    // Without a focus frame they are dropped (only the language is kept).
    Post(EVENT_IME_CANDIDATE_OPEN, candidate, sizeof(candidate));
    Post(EVENT_IME_STATE, state, sizeof(state));
    EXPECT_EQ(TakeKeys(), FramekeyTrace{});
    // The language is kept even though the event had no receiver.
    EXPECT_EQ(IFrameKeyGetImeLanguage(), 0x804u);
    FrameSetFocus(edit);
    s_keys.clear();
    Post(EVENT_IME_CANDIDATE_OPEN, candidate, sizeof(candidate));
    Post(EVENT_IME_CANDIDATE, candidate, sizeof(candidate));
    Post(EVENT_IME_CANDIDATE_CLOSE, nullptr, 0);
    Post(EVENT_IME_CHAR, &imeChar, sizeof(imeChar));
    Post(EVENT_IME_STATE, state, sizeof(state));
    Post(EVENT_IME_READING, reading, sizeof(reading));
    Post(EVENT_IME_READING, readingClosed, sizeof(readingClosed));
    Post(EVENT_IME_READING_CLOSE, nullptr, 0);
    Post(EVENT_IME_SELECTION, selection, sizeof(selection));
    Post(EVENT_IME_COMPOSITION, &composition, sizeof(composition));
    // The attribute bytes are still in the payload, but with word 5 at 0 the message carries no
    // attribute pointer, and the trace ends in "none".
    composition.head[5] = 0;
    Post(EVENT_IME_COMPOSITION, &composition, sizeof(composition));
    // Decimal forms of the inputs: 0x4E2D is 20013 and 0x804 is 2052. Id 26 appears twice, once
    // for the empty reading and once for the explicit close.
    EXPECT_EQ(TakeKeys(), (FramekeyTrace{Line(edit, 24, "4:abc"), Line(edit, 22, "4:abc"), Line(edit, 23),
                                 Line(edit, 3, "20013:0:0"), Line(edit, 25, "1:2052"), Line(edit, 27, "2:xy"),
                                 Line(edit, 26), Line(edit, 26), Line(edit, 28, "5:2:7"),
                                 Line(edit, 29, "11:2:hi:3"), Line(edit, 29, "11:2:hi:none")}));
}

TEST_F(FrameKey, RegistrationsAndTheRemapTable) {
    const uint32_t a = Make();
    FrameRegisterKey(a, KEY_A, 0);
    FrameRegisterKey(a, KEY_A, 0);  // the same again adds nothing
    // Differs in flags from the first, so both registrations stand side by side and each answers
    // its own modifiers.
    FrameRegisterKey(a, KEY_A, FRAME_KEY_CTRL);
    Down(KEY_A, EVENT_MOD_CTRL);
    Up(KEY_A);
    // FrameUnregisterKey strips the internal flag from the node but not from the argument, so the
    // comparison fails and the next ctrl press still arrives.
    FrameUnregisterKey(a, KEY_A, FRAME_KEY_CTRL | FRAME_KEY_REGISTERED);  // matches nothing
    Down(KEY_A, EVENT_MOD_CTRL);
    Up(KEY_A);
    FrameUnregisterKey(a, KEY_A, FRAME_KEY_CTRL);
    // The ctrl registration is gone and the plain one does not accept ctrl, so this press leaves
    // no line. The plain press after it does.
    Down(KEY_A, EVENT_MOD_CTRL);
    Up(KEY_A);
    Down(KEY_A);
    Up(KEY_A);
    EXPECT_EQ(TakeKeys(), (FramekeyTrace{Line(a, 30, "65:0:2"), Line(a, 32, "65:0:0"), Line(a, 30, "65:0:2"),
                                 Line(a, 32, "65:0:0"), Line(a, 30, "65:0:0"), Line(a, 32, "65:0:0")}));
    // Any-modifiers replaces the frame's others and blocks later ones.
    FrameRegisterKey(a, KEY_A, FRAME_KEY_ANY_MODS);
    // Adds nothing, because the registration for any modifiers already covers it. Once that one is
    // removed, no registration of A is left, and the shift press below reaches nobody.
    FrameRegisterKey(a, KEY_A, FRAME_KEY_SHIFT);
    FrameUnregisterKey(a, KEY_A, FRAME_KEY_ANY_MODS);
    Down(KEY_A, EVENT_MOD_SHIFT);
    Down(KEY_A);
    EXPECT_EQ(TakeKeys(), FramekeyTrace{});
    Up(KEY_A);
    FrameRegisterKey(a, KEY_A, 0);
    FrameRegisterKeyHook(a, 0);
    // Takes the hook with it, so the character below is dropped too, as there is no focus to
    // receive it.
    FrameUnregisterAllKeys(a);
    Down(KEY_A);
    Up(KEY_A);
    Char('a');
    EXPECT_EQ(TakeKeys(), FramekeyTrace{});

    // The remap table: set, read back, enumerate; the broadcast on a change.
    FrameRegisterBroadcast(a, FRAME_MSG_KEY_REMAP);
    uint32_t table[FRAME_KEY_REMAP_COUNT];
    FrameGetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
    for (uint32_t k = 0; k < FRAME_KEY_REMAP_COUNT; ++k)
        EXPECT_EQ(table[k], k);
    // Two keys share one action here, so the enumeration has to resume after the first match to
    // find the second.
    table[10] = ACTION;
    table[70] = ACTION;
    FrameSetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
    EXPECT_EQ(TakeKeys(), FramekeyTrace{Line(a, FRAME_MSG_KEY_REMAP)});
    uint32_t index = 0, osKey = 0;
    std::vector<uint32_t> found;
    while (FrameEnumRemappedKeys(ACTION, &index, &osKey))
        found.push_back(osKey);
    EXPECT_EQ(found, (std::vector<uint32_t>{10, 70}));
    // One entry too few here and one too many below: the count must equal the table size exactly.
    EXPECT_ASSERTS(FrameSetKeyRemapTable(116, table), "count == arrsize(s_remapTable)");
    EXPECT_ASSERTS(FrameGetKeyRemapTable(118, table), "count == arrsize(s_remapTable)");
    EXPECT_ASSERTS(FrameEnumRemappedKeys(ACTION, nullptr, &osKey), "enumIndex");
    EXPECT_ASSERTS(FrameRegisterKey(0, KEY_A, 0), "frameId");
}

// Escape goes to the frames as any key while no drag or ephemeral frame runs.
TEST_F(FrameKey, EscapeWithoutDragOrEphemeralIsAKey) {
    const uint32_t edit = Make();
    FrameSetFocus(edit);
    s_keys.clear();
    // Frames see Escape because IFrameMouseOnEscape does not consume it here. It is then routed to
    // the focus by the ordinary rules.
    Down(KEY_ESC);
    Up(KEY_ESC);
    EXPECT_EQ(TakeKeys(), (FramekeyTrace{Line(edit, 30, "9:0:0"), Line(edit, 32, "9:0:0")}));
}

}  // namespace
