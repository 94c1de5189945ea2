// The edit box: filters, the length limit, keys, the clipboard (the real one
// of the system), password masking, the hint, focus, horizontal scrolling
// and the input method's messages, with typing scripted through the key
// routing of the frame system.
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "base/os/osclipboard.h"
#include "base/rtl/prop.h"
#include "engine/controls/ctl_test.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/event/event_int.h"

using namespace ctltest;

namespace {

// A skin above the edit box: records the part kinds asked for and the
// rectangles of the drawn text, and passes everything on.
std::vector<uint32_t> s_ctleditParts;
// These lists grow across paints until a test clears them, so back() is the newest entry and a
// check on a single paint has to clear the list first.
std::vector<FrameRect> s_textRects;
std::vector<FrameRect> s_selectionRects;
std::vector<std::wstring> s_drawnTexts;
std::vector<FrameRect> s_caretRects;

// Sits above the box's own procedure through FrameSubclass. It notes what the box asks to have
// drawn and then hands the message to FrameDefProc, so the drawing still takes place and the box
// behaves as it would without the recorder.
int CtleditRecordingSkinProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_LAYER_RECT) {
        const auto* record = static_cast<const FrameMsgLayerRect*>(param);
        s_ctleditParts.push_back(record->layer);
        if (record->layer == CTL_EDIT_PART_SELECTION)
            s_selectionRects.push_back(record->rect);
        if (record->layer == CTL_EDIT_PART_CARET)
            s_caretRects.push_back(record->rect);
    }
    if (hdr->msgId == CTL_EDIT_MSG_DRAW_TEXT) {
        const auto* record = static_cast<const FrameTextRecord*>(param);
        s_textRects.push_back(record->rect);
        // A negative count marks a text that ends at its 0; otherwise exactly count characters are
        // taken, since the text need not end there.
        s_drawnTexts.push_back(record->count < 0 ? std::wstring(record->text)
                                                 : std::wstring(record->text, (size_t)record->count));
    }
    return FrameDefProc(hdr, param, out);
}

// Reads the system's real clipboard, so a test that checks a copy first puts a known text there or
// relies on the copy replacing what was there.
std::wstring ClipboardText() {
    TArray<wchar_t> text;
    return OsClipboardGetText(256, &text);
}

// The fixture gives a test a box under the recording skin, a property context of its own with an
// event context in it, and helpers that feed characters and input method records into the frame
// system's key routing. Boxes take this input through the focus, so a test focuses the box before
// it types.
class CtlEdit : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_ctleditParts.clear();
        s_textRects.clear();
        s_selectionRects.clear();
        s_drawnTexts.clear();
        // The password mark lives in the thread's event context.
        m_prop = PropContextCreate(0);
        // The new context must be the current one before PropGet and PropSet run, because both
        // work on the thread's current context.
        PropContextSet(m_prop);
        // An event context that is already in the slot is used as it is; m_event stays null then,
        // and TearDown leaves that context alone.
        if (!PropGet(PROP_SLOT_EVENT)) {
            m_event = new EventContext;
            PropSet(PROP_SLOT_EVENT, m_event);
        }
    }
    void TearDown() override {
        // The slot is emptied before the delete so that it does not keep a pointer to freed
        // memory. The property context stays current through the base TearDown and is taken off
        // the thread before it is destroyed.
        if (m_event) {
            PropSet(PROP_SLOT_EVENT, nullptr);
            delete m_event;
        }
        CtlTest::TearDown();
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
    }

    bool PasswordMarked() const {
        // Dereferences the slot without a check; SetUp guarantees that an event context is there.
        return static_cast<EventContext*>(PropGet(PROP_SLOT_EVENT))->passwordInput;
    }

    // Returns the box already painted once, so the rectangle set here has taken effect and the
    // first recorded calls lie behind it. Tests that look at one paint clear the lists afterwards.
    uint32_t MakeEdit(uint32_t styles, float width = 200, float height = 30) {
        const uint32_t id = Make(parent, styles, 0, CtlEditProc);
        FrameSubclass(id, CtleditRecordingSkinProc, 0);
        FrameSetRect(id, {10, 10}, {width, height});
        Paint();
        return id;
    }
    static std::wstring Text(uint32_t id) {
        // Room for 511 characters and the 0; the longest text the tests set has 100.
        wchar_t buffer[512];
        CtlEditGetText(id, buffer, 512);
        return buffer;
    }
    // Hands the character straight to the frame system's key handler, bypassing the window. The
    // first word of the key record carries the character.
    void Char(wchar_t c) {
        const EventKey key = {(uint32_t)c, 0, 0};
        EventHdr hdr = {0, EVENT_CHAR, sizeof(key), &consumed, nullptr};
        IFrameKeyOnEvent(&hdr, &key);
    }
    // Characters typed while a key is held, as the routing wants it.
    void Type(const std::wstring& text) {
        for (wchar_t c : text) {
            // The held key is the same letter key for all characters, without modifiers: the text
            // comes from the character event alone, and the key events merely frame it.
            KeyEvent(EVENT_KEY_DOWN, CTL_KEY_A + 25, 0);
            Char(c);
            KeyEvent(EVENT_KEY_UP, CTL_KEY_A + 25, 0);
        }
    }
    // The window commands recorded since the last FakeGrReset, in call order. Tests reset right
    // before the step they check so that commands of earlier steps don't mix in.
    std::vector<std::string> WindowCommands() {
        return CallsStarting("GrDeviceWindowCommand(");
    }
    // Builds the line the recording holds for a command: Command(5) gives
    // "GrDeviceWindowCommand(null, 5, 0, 0)". The numbers are the CTL_EDIT_IME_CMD values of
    // ctledit_int.h.
    static std::string Command(uint32_t command, uint32_t arg = 0) {
        return "GrDeviceWindowCommand(null, " + std::to_string(command) + ", " + std::to_string(arg) + ", 0)";
    }
    // Measures with bounds far larger than the text so that nothing wraps or is cut. Tests
    // multiply this width by a character count, which holds as long as the characters used are as
    // wide as an x.
    float CharWidth(uint32_t id) {
        return FrameMeasureText(id, L"x", 1, {0, 0, 1e6f, 1e6f}, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT,
                                nullptr)
            .width;
    }
    void PostIme(uint32_t id, const void* data, uint32_t bytes) {
        EventHdr hdr = {0, id, bytes, &consumed, nullptr};
        IFrameKeyOnEvent(&hdr, data);
    }
    // The language is the third word of the record; the tests send it after the focus and before
    // the first composition.
    void ImeState(uint32_t language) {
        const uint32_t state[3] = {0, 0x19, language};
        PostIme(EVENT_IME_STATE, state, sizeof(state));
    }
    // A composition event as the IME layer builds it: the head, the text
    // with its 0 and the attribute runs.
    void Composition(const std::wstring& text, uint32_t start, uint32_t end, uint32_t caret,
                     std::vector<ImeAttrRun> runs, uint32_t composing = 1) {
        // Both sizes are in bytes: two per character with the 0 counted, and 12 per run. For "ni"
        // with one run textBytes is 3 * 2 = 6 and runBytes is 12.
        ImeCompositionInfo info = {start, end, caret, composing, 0, (uint32_t)runs.size(),
                                   (uint32_t)(text.size() + 1) * 2, (uint32_t)runs.size() * 12};
        // The layout is 32 bytes of head, a 4-byte total, the text and then the runs. For "ni"
        // with one run that makes 36 + 6 + 12 = 54 bytes, with the total 18 at offset 32 and the
        // run at offset 42. The run may lie unaligned, which is why the parts are copied bytewise.
        std::vector<uint8_t> block(36 + info.textBytes + info.runBytes);
        std::memcpy(block.data(), &info, 32);
        const uint32_t total = info.textBytes + info.runBytes;
        std::memcpy(block.data() + 32, &total, 4);
        std::memcpy(block.data() + 36, text.c_str(), info.textBytes);
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!runs.empty())
            std::memcpy(block.data() + 36 + info.textBytes, runs.data(), info.runBytes);
        PostIme(EVENT_IME_COMPOSITION, block.data(), (uint32_t)block.size());
    }

    PropContext* m_prop = nullptr;
    // Set only when SetUp made the event context, and owned by the fixture then.
    EventContext* m_event = nullptr;
};

// One row: the box starts with a text, a selection between cursor and term (equal means just a
// caret), and gets a single typed character.
struct FilterCase {
    const char* name;
    uint32_t styles;
    uint32_t maxChars;  // 0: the default
    const wchar_t* before;
    uint32_t cursor, term;
    wchar_t typed;
    const wchar_t* after;      // as read back
    // Matches the text as read back: a trailing space dropped on reading is not counted either, so
    // "ab" with a space typed after it reports 2.
    uint32_t lengthAfter;      // as message 72 reports
};

TEST_F(CtlEdit, TypedCharactersPassTheFilterOfTheStyles) {
    const uint32_t words = CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA;
    // The maximum counts the closing 0, so 5 holds four characters: a fifth is refused at the end
    // of "abcd", while cursor 4 with term 3 selects the d and the e takes its place. The case
    // rules apply to the whole text after the insertion: x put before "ab cd" reads "Xab Cd".
    const FilterCase cases[] = {
        {"leading space refused", words, 0, L"", 0, 0, L' ', L"", 0},
        {"second space refused", words, 0, L"ab ", 3, 3, L' ', L"ab", 2},
        {"space before a space refused", words, 0, L"ab cd", 2, 2, L' ', L"ab cd", 5},
        {"one trailing space dropped on read", words, 0, L"ab", 2, 2, L' ', L"ab", 2},
        {"a digit in a letters box", words, 0, L"ab", 2, 2, L'1', L"ab", 2},
        {"capital moves to the new first letter", CTL_EDIT_STYLE_CAPITALIZE, 0, L"ab cd", 0, 0, L'x', L"Xab Cd", 6},
        {"capitalised second word", CTL_EDIT_STYLE_CAPITALIZE, 0, L"Ab ", 3, 3, L'C', L"Ab C", 4},
        {"lower case", CTL_EDIT_STYLE_LOWERCASE, 0, L"a", 1, 1, L'Q', L"aq", 2},
        {"upper case", CTL_EDIT_STYLE_UPPERCASE, 0, L"A", 1, 1, L'q', L"AQ", 2},
        {"maximum 5 holds four", 0, 5, L"abcd", 4, 4, L'e', L"abcd", 4},
        {"typing over a selection at the maximum", 0, 5, L"abcd", 4, 3, L'e', L"abce", 4},
        {"digits only", CTL_EDIT_STYLE_NUMERIC, 0, L"12", 2, 2, L'a', L"12", 2},
        {"a digit", CTL_EDIT_STYLE_NUMERIC, 0, L"12", 1, 1, L'3', L"132", 3},
        {"no whitespace", CTL_EDIT_STYLE_NO_WHITESPACE, 0, L"a", 1, 1, L' ', L"a", 1},
        {"control characters become spaces", 0, 0, L"a", 1, 1, L'\t', L"a ", 2},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t edit = MakeEdit(c.styles);
        // Set before the text, so the starting text is already held to the row's maximum.
        if (c.maxChars)
            CtlEditSetMaxChars(edit, c.maxChars);
        CtlEditSetText(edit, c.before);
        FrameSetFocus(edit);
        // Must follow FrameSetFocus, because gaining the focus selects the whole text and would
        // overwrite the row's selection.
        CtlEditSetSelection(edit, c.cursor, c.term);
        s_heard.clear();
        Type(std::wstring(1, c.typed));
        EXPECT_EQ(Text(edit), c.after);
        EXPECT_EQ(CtlEditGetTextLength(edit), c.lengthAfter);
        FrameDestroy(edit);
    }
}

TEST_F(CtlEdit, ALowerMaximumCutsTheTextAndClampsTheCaretSilently) {
    const uint32_t edit = MakeEdit(0);
    CtlEditSetText(edit, L"abcdef");
    FrameSetFocus(edit);
    CtlEditSetSelection(edit, 6, 6);
    s_heard.clear();
    // A maximum of 4 leaves three characters and the 0: "abcdef" becomes "abc" and the caret goes
    // from 6 to 3.
    CtlEditSetMaxChars(edit, 4);
    EXPECT_EQ(Text(edit), L"abc");
    EXPECT_TRUE(s_heard.empty());
    // Raised again so that the x has room. Where it lands shows the clamped caret, and the single
    // notification belongs to the typing alone.
    CtlEditSetMaxChars(edit, 10);
    Type(L"x");  // the caret was clamped to the new end
    EXPECT_EQ(Text(edit), L"abcx");
    EXPECT_EQ(s_heard, (std::vector<std::string>{"0:6"}));
}

TEST_F(CtlEdit, APasswordIsShownMaskedAndNeverCopied) {
    const uint32_t edit = MakeEdit(CTL_EDIT_STYLE_PASSWORD);
    vhtest::FakeGrReset();
    FrameSetFocus(edit);
    // Focused: the recording masks what is typed and the input method is off.
    EXPECT_TRUE(PasswordMarked());
    // Command 0 turns the input method off, so a password cannot be composed through it.
    EXPECT_EQ(WindowCommands(), (std::vector<std::string>{Command(0)}));
    Type(L"abc");
    vhtest::FakeGrReset();
    Paint();
    EXPECT_EQ(TextsDrawn(), (std::vector<std::string>{"***"}));
    // A known text goes in first: if Ctrl+C or Ctrl+X copied the password, the clipboard would no
    // longer read "kept".
    OsClipboardSetText(L"kept");
    Key(CTL_KEY_A, CTL_MOD_CTRL);
    Key(CTL_KEY_A + 2, CTL_MOD_CTRL);   // C
    EXPECT_EQ(ClipboardText(), L"kept");
    s_heard.clear();
    Key(CTL_KEY_A + 23, CTL_MOD_CTRL);  // X
    EXPECT_EQ(ClipboardText(), L"kept");
    // Cut does nothing at all here: the text stays although it was selected, and the parent hears
    // no change.
    EXPECT_EQ(Text(edit), L"abc");
    EXPECT_TRUE(s_heard.empty());
    // Focus lost: the recording is plain again.
    FrameSetFocus(0);
    EXPECT_FALSE(PasswordMarked());
    // Destroyed while focused: the mark goes with the box.
    FrameSetFocus(edit);
    EXPECT_TRUE(PasswordMarked());
    // Destroying the focused box has to clear the mark as well; otherwise the recording would go
    // on masking input after the box is gone.
    FrameDestroy(edit);
    EXPECT_FALSE(PasswordMarked());
}

TEST_F(CtlEdit, APasteTakesWhatTheFreeRoomHoldsFiltered) {
    const uint32_t edit = MakeEdit(CTL_EDIT_STYLE_NUMERIC);
    CtlEditSetMaxChars(edit, 6);  // "12" and its 0 leave room for 3
    CtlEditSetText(edit, L"12");
    FrameSetFocus(edit);
    CtlEditSetSelection(edit, 2, 2);
    // The room is applied before the filter: three free characters take "3a4", the filter drops
    // the a, and "34" is added. Filtering first would have let "345" in.
    OsClipboardSetText(L"3a45678");
    s_heard.clear();
    Key(CTL_KEY_A + 21, CTL_MOD_CTRL);  // V
    EXPECT_EQ(Text(edit), L"1234");
    EXPECT_EQ(s_heard, (std::vector<std::string>{"0:6"}));
    // No paste with the style.
    const uint32_t noPaste = MakeEdit(CTL_EDIT_STYLE_NO_PASTE);
    FrameSetFocus(noPaste);
    // The clipboard still holds the earlier text, so a paste that got through would show up in the
    // box.
    Key(CTL_KEY_A + 21, CTL_MOD_CTRL);
    EXPECT_EQ(Text(noPaste), L"");
}

TEST_F(CtlEdit, KeysEditAndNotify) {
    const uint32_t edit = MakeEdit(0);
    CtlEditSetText(edit, L"ab cd");
    FrameSetFocus(edit);
    // Collapses the selection that the focus made; with the whole text selected the Backspace
    // below would delete it all.
    CtlEditSetSelection(edit, 0, 0);
    s_heard.clear();
    Key(CTL_KEY_BACKSPACE);  // nothing before the caret, still a change
    EXPECT_EQ(Text(edit), L"ab cd");
    Key(CTL_KEY_DELETE);
    EXPECT_EQ(Text(edit), L"b cd");
    // From the start of "b cd" the caret jumps over the space to 2, and Shift+End then selects 2
    // to 4, the "cd" that is copied.
    Key(CTL_KEY_RIGHT, CTL_MOD_CTRL);  // to the next word
    Key(CTL_KEY_END, CTL_MOD_SHIFT);
    Key(CTL_KEY_A + 2, CTL_MOD_CTRL);
    EXPECT_EQ(ClipboardText(), L"cd");
    Key(CTL_KEY_ENTER);
    Key(CTL_KEY_ESCAPE);
    // Two changes (the Backspace without effect counts as one), then Enter as 9 and Escape as 10.
    // Moving, selecting and copying notify nothing.
    EXPECT_EQ(s_heard, (std::vector<std::string>{"0:6", "0:6", "0:9", "0:10"}));
}

TEST_F(CtlEdit, AnEmptyFocusedBoxShowsItsHintSelected) {
    const uint32_t edit = MakeEdit(0);
    const std::wstring hint = Coded(L"Name");
    CtlEditSetHint(edit, hint.c_str());
    vhtest::FakeTextTick();
    FrameSetFocus(edit);
    s_ctleditParts.clear();
    vhtest::FakeGrReset();
    Paint();
    EXPECT_EQ(TextsDrawn(), (std::vector<std::string>{"Name"}));
    // The hint counts as selected although the box's own text is empty, and the copy below takes
    // the decoded hint for the same reason.
    EXPECT_NE(std::find(s_ctleditParts.begin(), s_ctleditParts.end(), CTL_EDIT_PART_SELECTION), s_ctleditParts.end());
    OsClipboardSetText(L"other");
    Key(CTL_KEY_A + 2, CTL_MOD_CTRL);
    EXPECT_EQ(ClipboardText(), L"Name");
    // Typed text replaces the hint.
    Type(L"x");
    vhtest::FakeGrReset();
    Paint();
    EXPECT_EQ(TextsDrawn(), (std::vector<std::string>{"x"}));
}

TEST_F(CtlEdit, FocusSelectsAllUnlessKeptAndLosingItCollapses) {
    const uint32_t edit = MakeEdit(0);
    CtlEditSetText(edit, L"hello");
    FrameSetFocus(edit);
    Key(CTL_KEY_A + 2, CTL_MOD_CTRL);
    EXPECT_EQ(ClipboardText(), L"hello");
    FrameSetFocus(0);
    s_ctleditParts.clear();
    Paint();
    EXPECT_EQ(std::find(s_ctleditParts.begin(), s_ctleditParts.end(), CTL_EDIT_PART_SELECTION), s_ctleditParts.end());
    // Gaining the focus is 7 and losing it 8. The list covers the test from its start, so it also
    // shows that setting the text by message and copying send nothing.
    EXPECT_EQ(s_heard, (std::vector<std::string>{"0:7", "0:8"}));

    const uint32_t kept = MakeEdit(CTL_EDIT_STYLE_KEEP_SELECTION);
    CtlEditSetText(kept, L"hello");
    // Caret at 3 and the other end at 1: the selected characters are those at 1 and 2, "el". The
    // order of the two ends does not matter for the copy.
    CtlEditSetSelection(kept, 3, 1);
    FrameSetFocus(kept);
    Key(CTL_KEY_A + 2, CTL_MOD_CTRL);
    EXPECT_EQ(ClipboardText(), L"el");
    FrameSetFocus(0);
    s_ctleditParts.clear();
    Paint();
    EXPECT_NE(std::find(s_ctleditParts.begin(), s_ctleditParts.end(), CTL_EDIT_PART_SELECTION), s_ctleditParts.end());
}

TEST_F(CtlEdit, AWideTextScrollsInStepsOfEightyAndEndsAtTheRightEdge) {
    const uint32_t edit = MakeEdit(0, 208);  // 200 wide inside the insets
    const float w = CharWidth(edit);
    // The width divides below, so a zero must stop the test here.
    ASSERT_GT(w, 0.0f);
    const std::wstring text(100, L'x');
    const float textWidth = 100 * w;
    CtlEditSetText(edit, text.c_str());
    FrameSetFocus(edit);
    Key(CTL_KEY_END);
    s_textRects.clear();
    Paint();
    ASSERT_FALSE(s_textRects.empty());
    // The text is drawn shifted left by what does not fit. With characters 8 wide it would be 800
    // wide and start at 200 - 800 = -600.
    EXPECT_FLOAT_EQ(s_textRects.back().x0, 200 - textWidth);  // no space after the end
    Key(CTL_KEY_HOME);
    Paint();
    EXPECT_FLOAT_EQ(s_textRects.back().x0, 0);
    // One character past the right edge scrolls by one step of 80.
    const uint32_t fitting = (uint32_t)(200 / w);
    // The loop runs fitting + 1 times. With characters 8 wide 25 fit, and the 26th press puts the
    // caret at 208, past the right edge at 200, which moves the text by one step of
    // CTL_EDIT_SCROLL_STEP.
    for (uint32_t i = 0; i <= fitting; ++i)
        Key(CTL_KEY_RIGHT);
    Paint();
    EXPECT_FLOAT_EQ(s_textRects.back().x0, -80);
    Key(CTL_KEY_HOME);
    Paint();
    EXPECT_FLOAT_EQ(s_textRects.back().x0, 0);
}

TEST_F(CtlEdit, TheInputMethodComposesAndEndsWithTheFocus) {
    const uint32_t edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
    vhtest::FakeGrReset();
    FrameSetFocus(edit);
    EXPECT_EQ(WindowCommands(), (std::vector<std::string>{Command(1)}));
    ImeState(IME_LANG_CHS);
    s_heard.clear();
    // The composed text goes into the box at once, and the change is notified while the
    // composition is still running.
    Composition(L"ni", 0, 2, 2, {{0, 2, IME_ATTR_INPUT}});
    EXPECT_EQ(Text(edit), L"ni");
    EXPECT_EQ(s_heard, (std::vector<std::string>{"0:6"}));
    s_ctleditParts.clear();
    Paint();
    // The clause and the indicator are asked for.
    EXPECT_NE(std::find(s_ctleditParts.begin(), s_ctleditParts.end(), (uint32_t)CTL_EDIT_PART_CLAUSE_FIRST + (uint32_t)IME_ATTR_INPUT), s_ctleditParts.end());
    EXPECT_NE(std::find(s_ctleditParts.begin(), s_ctleditParts.end(), CTL_EDIT_PART_IME_INDICATOR), s_ctleditParts.end());
    // A typed character completes the composition first.
    vhtest::FakeGrReset();
    Type(L"a");
    EXPECT_EQ(WindowCommands(), (std::vector<std::string>{Command(6)}));
    Composition(L"nia", 0, 3, 3, {{0, 3, IME_ATTR_INPUT}});
    // The candidate list opens as a child.
    uint32_t candidates[8 + 4] = {0, 2, 1, 0xFFFFFFFF, 0, 2, 2, 8};
    // The strings start after the eight words of the head: "a" and "b", each with its 0, make four
    // two-byte characters or 8 bytes. The rest of the array stays zero.
    std::memcpy(&candidates[8], L"a\0b\0", 8);
    PostIme(EVENT_IME_CANDIDATE_OPEN, candidates, sizeof(candidates));
    EXPECT_NE(FrameGetChild(edit, CTL_EDIT_CHILD_IME_CANDIDATES), 0u);
    // Losing the focus cancels the composition, closes the list and turns
    // the input method off.
    vhtest::FakeGrReset();
    s_heard.clear();
    FrameSetFocus(0);
    // The order counts: the composition is cancelled and the candidate list closed while the input
    // method is still on, and it is turned off last.
    EXPECT_EQ(WindowCommands(), (std::vector<std::string>{Command(5), Command(2), Command(0)}));
    EXPECT_EQ(FrameGetChild(edit, CTL_EDIT_CHILD_IME_CANDIDATES), 0u);
    // Cancelling changes the text, so the change is heard before the loss of the focus.
    EXPECT_EQ(s_heard, (std::vector<std::string>{"0:6", "0:8"}));
}

// A composition may pass the maximum by its composed range while it runs.
// Whatever comes next (a paste, a typed character, the maximum or the text
// set by message, the focus lost, the completed composition) the box asserts
// nothing and ends within its maximum.
TEST_F(CtlEdit, AnInputMethodCompositionAboveTheMaximumEndsWithinIt) {
    // One way out of an overlong composition, run on a fresh box that is passed to act by its id.
    struct Road {
        const char* name;
        std::function<void(uint32_t edit)> act;
        size_t longest;  // characters the maximum allows afterwards
    };
    const Road roads[] = {
        {"paste", [this](uint32_t) { Key(CTL_KEY_A + 21, CTL_MOD_CTRL); }, 4},
        {"typed", [this](uint32_t) { Type(L"q"); }, 4},
        {"cut", [this](uint32_t) { Key(CTL_KEY_A + 23, CTL_MOD_CTRL); }, 4},
        {"backspace", [this](uint32_t) { Key(CTL_KEY_BACKSPACE); }, 4},
        {"maximum", [](uint32_t edit) { CtlEditSetMaxChars(edit, 6); }, 5},
        {"set text", [](uint32_t edit) { CtlEditSetText(edit, L"abcdefgh"); }, 4},
        {"focus lost", [](uint32_t) { FrameSetFocus(0); }, 4},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const uint32_t edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
        CtlEditSetMaxChars(edit, 5);  // four characters
        CtlEditSetText(edit, L"abcd");
        FrameSetFocus(edit);
        ImeState(IME_LANG_CHS);
        // Four characters fill the maximum of 5, and X and Y at 4 to 6 are the composed range that
        // may exceed it. The box now holds six characters and has no room left.
        Composition(L"abcdXY", 4, 6, 6, {{4, 6, IME_ATTR_INPUT}});
        EXPECT_EQ(Text(edit), L"abcdXY");  // the composed range may pass it
        OsClipboardSetText(L"zz");
        road.act(edit);
        // The input method's completing record, as it comes after command 6.
        if (FrameHasFocus(edit))
            Composition(L"abcdXY", 6, 6, 6, {}, 0);
        // An upper bound rather than an exact text, because the roads leave different texts
        // behind. The road that raises the maximum to 6 may keep five characters, the others four.
        EXPECT_LE(Text(edit).size(), road.longest);
        // The box still takes input within its maximum.
        FrameSetFocus(edit);
        // Undoes the road that raised the maximum, so that all roads end with the same check: "ab"
        // leaves room for two characters, and of "cdef" just c and d get in.
        CtlEditSetMaxChars(edit, 5);
        CtlEditSetText(edit, L"ab");
        Type(L"cdef");
        EXPECT_EQ(Text(edit), L"abcd");
        FrameDestroy(edit);
    }
}

// ---------------------------------------------------------------- multi-line

class CtlEditMultiLine : public CtlEdit {
protected:
    // A box showing `lines` lines of text at most, its scroll bar shown.
    uint32_t MakeBox(float lines) {
        // A text frame made just to measure the height of a line, and destroyed before the box is
        // made.
        const uint32_t probe = Make(parent, 0, 9, CtlTextProc);
        m_lineHeight = FrameGetTextHeight(probe);
        FrameDestroy(probe);
        // The 8 added to the height and the 8 in the width of 208 are the insets around the text.
        // A fractional count such as 3.5 leaves a partly covered line at the bottom.
        const uint32_t edit = MakeEdit(CTL_EDIT_STYLE_MULTILINE, 208, lines * m_lineHeight + 8);
        m_charWidth = CharWidth(edit);
        return edit;
    }
    // Where the caret is drawn: {line from the top, column}.
    std::pair<int, int> CaretAt(uint32_t edit) {
        // Without the invalidation a box that has not changed might not draw, and the cleared list
        // would stay empty. An empty list after the paint means no caret is shown and gives {-1,
        // -1}.
        FrameInvalidate(edit);
        s_caretRects.clear();
        Paint();
        if (s_caretRects.empty())
            return {-1, -1};
        const FrameRect r = s_caretRects.back();
        const float height = FrameFromId(edit)->geometry.clientRect.y1 - FrameFromId(edit)->geometry.clientRect.y0;
        return {(int)std::lround((height - r.y1) / m_lineHeight), (int)std::lround((r.x0 + 1) / m_charWidth)};
    }
    // Where the caret is: a character typed and taken back.
    uint32_t Caret(uint32_t edit) {
        // Needs the focus, a collapsed selection and a text without '#'. A selection would be
        // replaced by the typed character and not come back with the Backspace.
        Type(L"#");
        const std::wstring text = Text(edit);
        Key(CTL_KEY_BACKSPACE);
        Paint();
        return (uint32_t)text.find(L'#');
    }
    void Press(uint32_t edit, uint32_t key, uint32_t modifiers = 0) {
        // The paint after the key is part of the step: the multi-line box recomputes its caret,
        // previous and next lines in the paint, and the next key works from them.
        Key(key, modifiers);
        Paint();
        (void)edit;
    }
    std::wstring Drawn(uint32_t edit) {
        FrameInvalidate(edit);
        s_drawnTexts.clear();
        Paint();
        return s_drawnTexts.empty() ? L"" : s_drawnTexts.back();
    }
    void Wheel(uint32_t edit, int32_t delta) {
        // The delta travels as an unsigned word. In these tests -120 moves the view one line
        // towards the end of the text and 120 one line back.
        FrameMsgMouse mouse = {(uint32_t)delta, 0, 10, 10, 1, 0, 0};
        IFrameSend(FrameFromId(edit), FRAME_MSG_MOUSE_WHEEL, &mouse, nullptr);
    }
    static uint32_t Bar(uint32_t edit) { return FrameGetChild(edit, CTL_EDIT_CHILD_SCROLLBAR); }
    static uint32_t PageSize(uint32_t edit) {
        uint32_t size = 0;
        FrameSendMessage(Bar(edit), CTL_SCROLL_MSG_GET_PAGE_SIZE, nullptr, &size);
        return size;
    }
    static CtlScrollRange Range(uint32_t edit) {
        CtlScrollRange range = {};
        CtlScrollGetRange(&range, Bar(edit));
        return range;
    }
    // Numbered lines from first up to but not including term, with breaks only between them:
    // Lines(0, 3) is "L0", "L1" and "L2" on three lines.
    static std::wstring Lines(uint32_t first, uint32_t term) {
        std::wstring text;
        for (uint32_t i = first; i < term; ++i) {
            if (i > first)
                text += L'\n';
            text += L"L" + std::to_wstring(i);
        }
        return text;
    }
    float m_lineHeight = 0, m_charWidth = 0;
};

TEST_F(CtlEditMultiLine, AFittingTextShowsEveryLineAndTheBarCountsThem) {
    const uint32_t edit = MakeBox(6);
    CtlEditSetText(edit, Lines(0, 4).c_str());
    EXPECT_EQ(Drawn(edit), Lines(0, 4));
    // The page is the four lines there are, not the six the box could hold, and the range runs
    // over the line numbers 0 to 3.
    EXPECT_EQ(PageSize(edit), 4u);
    EXPECT_EQ(Range(edit).min, 0);
    EXPECT_EQ(Range(edit).max, 3);
}

TEST_F(CtlEditMultiLine, TheThumbAtTheEndShowsTheLastLineAtTheBottom) {
    const uint32_t edit = MakeBox(3.5f);
    CtlEditSetText(edit, Lines(0, 10).c_str());
    Paint();
    EXPECT_EQ(PageSize(edit), 1u);
    const CtlScrollRange range = Range(edit);
    ASSERT_GT(range.max, 0);
    // Stands in for the user dragging the thumb: the bar tells its parent the new position, with
    // the number itself carried in the pointer.
    FrameNotifyParent(Bar(edit), CTL_SCROLL_NOTIFY_POSITION, reinterpret_cast<void*>((intptr_t)range.max), nullptr);
    const std::wstring shown = Drawn(edit);
    // The position is the number of the first line shown, so the greatest position must be the one
    // from which the text just reaches its last line. Were it 7, the box would draw L7, L8 and L9.
    EXPECT_EQ(shown, Lines((uint32_t)range.max, 10));
    // The last line's bottom lies inside the box.
    int32_t pos = -1;
    FrameSendMessage(Bar(edit), CTL_SCROLL_MSG_GET_POS, nullptr, &pos);
    // The bar must still stand at the end after the paint; pos starts at -1 so that an unanswered
    // message fails the check.
    EXPECT_EQ(pos, range.max);
}

TEST_F(CtlEditMultiLine, UpAndDownKeepTheDesiredColumn) {
    const uint32_t edit = MakeBox(6);
    // The three lines start at the indices 0, 7 and 10, counting each break as one character;
    // column 3 of the last line is therefore index 13.
    CtlEditSetText(edit, L"abcdef\nxy\nabcdef");
    FrameSetFocus(edit);
    CtlEditSetSelection(edit, 0, 0);
    Paint();
    for (int i = 0; i < 3; ++i)
        Press(edit, CTL_KEY_RIGHT);
    using At = std::pair<int, int>;
    EXPECT_EQ(CaretAt(edit), At(0, 3));
    Press(edit, CTL_KEY_UP);  // the first line: the caret stays at the column
    EXPECT_EQ(CaretAt(edit), At(0, 3));
    Press(edit, CTL_KEY_DOWN);  // the short line: its end
    EXPECT_EQ(CaretAt(edit), At(1, 2));
    Press(edit, CTL_KEY_DOWN);  // the long line again: the old column, not the short line's end
    EXPECT_EQ(CaretAt(edit), At(2, 3));
    Press(edit, CTL_KEY_DOWN);  // the last line: stays at the column
    EXPECT_EQ(CaretAt(edit), At(2, 3));
    EXPECT_EQ(Caret(edit), 13u);
    // Home and End set the desired x to the line start and the area width.
    Press(edit, CTL_KEY_HOME);
    Press(edit, CTL_KEY_UP);
    EXPECT_EQ(CaretAt(edit), At(1, 0));
    Press(edit, CTL_KEY_END);
    Press(edit, CTL_KEY_UP);
    EXPECT_EQ(CaretAt(edit), At(0, 6));
}

TEST_F(CtlEditMultiLine, TheWheelScrollsALineAndSetTextStartsAtTheTop) {
    const uint32_t edit = MakeBox(3.5f);
    CtlEditSetText(edit, Lines(0, 10).c_str());
    FrameSetFocus(edit);
    CtlEditSetSelection(edit, 0, 0);
    Paint();
    // The drawn text begins with the first visible line, so its first two characters name the line
    // at the top.
    EXPECT_EQ(Drawn(edit).substr(0, 2), L"L0");
    Wheel(edit, -120);
    EXPECT_EQ(Drawn(edit).substr(0, 2), L"L1");
    Wheel(edit, -120);
    EXPECT_EQ(Drawn(edit).substr(0, 2), L"L2");
    Wheel(edit, 120);
    EXPECT_EQ(Drawn(edit).substr(0, 2), L"L1");
    // The wheel moves the view alone; the caret stays where the selection put it.
    EXPECT_EQ(Caret(edit), 0u);
    // Scrolls away from the top again, so that the new text has a scrolled view to reset.
    Wheel(edit, -120);
    Paint();
    CtlEditSetText(edit, Lines(0, 10).c_str());
    EXPECT_EQ(Drawn(edit).substr(0, 2), L"L0");
    EXPECT_EQ(Caret(edit), 0u);
}

// ---------------------------------------------------------------- auto-completion

class CtlEditAutoComplete : public CtlEdit {
protected:
    uint32_t MakeAuto(uint32_t styles) {
        // These boxes run the auto-completing procedure and carry no recording skin, so the tests
        // look at the text, the clipboard and the list instead of the drawn parts.
        const uint32_t id = Make(parent, styles, 0, CtlEditAutoCompleteProc);
        FrameSetRect(id, {10, 500}, {200, 30});
        const wchar_t* names[] = {L"Anna", L"anders", L"Bob"};
        CtlEditSetCandidates(id, names, 3);
        Paint();
        return id;
    }
    // 0 while the drop-down is closed, which the tests use to tell whether it is open.
    static uint32_t DropDown(uint32_t edit) { return FrameGetChild(edit, CTL_EDIT_AUTOCOMPLETE_CHILD_LIST); }
    static std::vector<std::wstring> Shown(uint32_t edit) {
        std::vector<std::wstring> texts;
        if (!DropDown(edit))
            return texts;
        TArray<uint32_t> items;
        // The items belong to the list inside the view, so the view's page is asked for them. The
        // texts come back in the order the list returns its items.
        CtlFrameListGetItems(CtlViewGetPage(DropDown(edit)), &items, false);
        for (unsigned i = 0; i < items.Count(); ++i) {
            TArray<wchar_t> text;
            CtlTextSelectableGetText(items[i], &text);
            texts.push_back(text.Ptr());
        }
        return texts;
    }
    // Reads the selection by copying it with Ctrl+C, so the box must have the focus and the
    // clipboard's content is lost.
    std::wstring Selected() {
        OsClipboardSetText(L"");
        Key(CTL_KEY_A + 2, CTL_MOD_CTRL);
        return ClipboardText();
    }
};

TEST_F(CtlEditAutoComplete, TypingShowsTheMatchesAndCompletesWithTheFirst) {
    const uint32_t edit = MakeAuto(0);
    FrameSetFocus(edit);
    EXPECT_EQ(DropDown(edit), 0u);
    s_heard.clear();
    Type(L"a");
    Paint();
    std::vector<std::wstring> shown = Shown(edit);
    ASSERT_EQ(shown.size(), 2u);
    // Compared as a set because the order of the matches is not fixed here; what follows uses
    // whichever came first.
    EXPECT_EQ(std::set<std::wstring>(shown.begin(), shown.end()), (std::set<std::wstring>{L"Anna", L"anders"}));
    const std::wstring first = shown[0];
    EXPECT_EQ(Text(edit), first);
    // The part after the typed character is selected, so typing on replaces it. If "Anna" came
    // first, the box reads "Anna" with "nna" selected, and the typed a has taken the candidate's
    // capital.
    EXPECT_EQ(Selected(), first.substr(1));
    EXPECT_EQ(s_heard, (std::vector<std::string>{"0:6"}));  // the parent hears the change
    // n replaces the completion: both still match and it completes again.
    Type(L"n");
    Paint();
    EXPECT_EQ(Shown(edit), shown);
    EXPECT_EQ(Text(edit), first);
    EXPECT_EQ(Selected(), first.substr(2));
    // Backspace takes the completion away and completes nothing.
    Key(CTL_KEY_BACKSPACE);
    Paint();
    // Two characters remain, in the case of the completed candidate: "An" after "Anna", not what
    // the keys gave.
    EXPECT_EQ(Text(edit), first.substr(0, 2));
    uint32_t code = 0;
    EXPECT_FALSE(CtlFrameListGetSelection(DropDown(edit), &code));
    // Losing the focus closes the drop-down.
    FrameSetFocus(0);
    EXPECT_EQ(DropDown(edit), 0u);
}

TEST_F(CtlEditAutoComplete, ANewSetKeepsItemsStillPresent) {
    const uint32_t edit = MakeAuto(0);
    FrameSetFocus(edit);
    Type(L"a");
    Paint();
    const uint32_t list = DropDown(edit);
    // Items are found by their index in the set: Anna 0, anders 1, Bob 2.
    const uint32_t anna = CtlFrameListGetItemFrameId(list, 0);
    ASSERT_NE(anna, 0u);
    const wchar_t* names[] = {L"anna", L"Carl"};  // the same name in another case
    CtlEditSetCandidates(edit, names, 2);
    // The same frame id proves that the item was kept and not made again; names are compared
    // without regard to case. Freed indices are not reused, so Carl gets 3 although the new set
    // has two names.
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 0), anna);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 1), 0u);  // anders went
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 2), 0u);  // Bob went
    EXPECT_NE(CtlFrameListGetItemFrameId(list, 3), 0u);  // Carl came with the next index
}

TEST_F(CtlEditAutoComplete, DownPastTheLastMatchRestoresWhatWasTyped) {
    const uint32_t edit = MakeAuto(0);
    FrameSetFocus(edit);
    Type(L"a");
    Paint();
    const std::vector<std::wstring> shown = Shown(edit);
    ASSERT_EQ(shown.size(), 2u);
    Key(CTL_KEY_DOWN);
    // The completion after typing does not count as a choice in the list: the first Down selects
    // the first match, not the second.
    EXPECT_EQ(Text(edit), shown[0]);
    Key(CTL_KEY_DOWN);
    EXPECT_EQ(Text(edit), shown[1]);
    Key(CTL_KEY_DOWN);
    // The typed text is a stop of its own between the last match and the first, so the list has no
    // selection while the box shows it.
    EXPECT_EQ(Text(edit), L"a");
    uint32_t code = 0;
    EXPECT_FALSE(CtlFrameListGetSelection(DropDown(edit), &code));
    Key(CTL_KEY_UP);  // nothing selected: the last match
    EXPECT_EQ(Text(edit), shown[1]);
}

TEST_F(CtlEditAutoComplete, WithTheFocusStyleAnEmptyBoxShowsAll) {
    const uint32_t edit = MakeAuto(CTL_EDIT_STYLE_AUTOCOMPLETE_ON_FOCUS);
    FrameSetFocus(edit);
    Paint();
    EXPECT_EQ(Shown(edit).size(), 3u);
    // The drop-down sits under the box.
    const FrameRect box = FrameFromId(edit)->geometry.frameRect;
    const FrameRect list = FrameFromId(DropDown(edit))->geometry.frameRect;
    // y grows upwards, so a list under the box has its top edge y1 at or below the box's bottom
    // edge y0; half a unit allows for rounding.
    EXPECT_LE(list.y1, box.y0 + 0.5f);
}

}  // namespace
