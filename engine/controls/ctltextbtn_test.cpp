// The text button: clicks by mouse, keys and message, hover colours, its
// text (coded, decoded again on a language change, or plain) and measuring.
#include "engine/controls/ctl_test.h"

using namespace ctltest;

namespace {

// What the parent heard: notification, param and out words.
struct Heard {
    // Both words are kept as plain integers, since the button packs small values such as the
    // double-click flag into pointer arguments.
    uint32_t notifyId;
    uintptr_t param;
    uintptr_t out;
    bool operator==(const Heard& o) const {
        return notifyId == o.notifyId && param == o.param && out == o.out;
    }
};
std::vector<Heard> s_ctltextbtnNotes;

int NoteParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Identifiers below FRAME_NOTIFY_EX are left to FrameDefProc, so the tests compare only
        // the control's own notifications.
        if (notify->notifyId >= FRAME_NOTIFY_EX) {
            s_ctltextbtnNotes.push_back({notify->notifyId, reinterpret_cast<uintptr_t>(notify->param),
                               reinterpret_cast<uintptr_t>(notify->out)});
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

// Gives one entry per click in the order heard, each being the double-click word that
// CtlTextBtnClick puts into the out argument. Other notifications, such as hover, are skipped, so
// mouse moves do not disturb the counts.
std::vector<uint32_t> Clicks() {
    std::vector<uint32_t> clicks;
    for (const Heard& h : s_ctltextbtnNotes) {
        if (h.notifyId == CTL_TEXTBTN_NOTIFY_CLICKED)
            clicks.push_back((uint32_t)h.out);
    }
    return clicks;
}

class CtlTextBtn : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // The list is global and outlives each test, so it has to be emptied here or one test
        // would see the notes of the one before.
        s_ctltextbtnNotes.clear();
        notes = Make(parent, 0, 9, NoteParentProc);
        FrameSetRect(notes, {0, 0}, {1024, 1024});
    }
    // The button covers 100 to 180 across and 100 to 120 down, so points such as {500, 500} lie
    // well outside. A null text leaves it with no text at all, which is not the same as an empty
    // plain text.
    uint32_t MakeButton(uint32_t styles, const wchar_t* text = L"Link") {
        const uint32_t id = Make(notes, styles, 1, CtlTextBtnProc);
        FrameSetRect(id, {100, 100}, {80, 20});
        if (text)
            CtlTextBtnSetText(id, text, 100);
        FrameLayoutPass();
        return id;
    }
    void DoubleClick(FramePoint at) {
        Click(at);
        // The second press is built by hand so that it can carry the double-click mark. Event
        // positions are fractions of the 1024 unit screen: the button's centre at x 140 becomes
        // about 0.137.
        const EventMouse down = {0, 1, at.x / 1024, at.y / 1024, 1, 0};
        EventHdr hdr = {0, EVENT_MOUSE_DOWN, sizeof(down), &consumed, nullptr};
        IFrameMouseOnEvent(&hdr, &down);
        Release(at);
    }
    static FrameSize Measured(uint32_t id) {
        // Starting at -1 shows whether the control wrote a size, because a button without text
        // must report exactly 0 by 0. The available sizes of 0 take the unbounded path in the
        // measure case.
        FrameSize size = {-1, -1};
        FrameMsgMeasure measure = {0, 0, &size};
        IFrameSend(FrameFromId(id), FRAME_MSG_MEASURE, &measure, nullptr);
        return size;
    }
    static std::wstring Text(uint32_t id) {
        wchar_t buffer[64];
        CtlTextBtnGetText(id, buffer, 64);
        return buffer;
    }
    uint32_t notes = 0;
};

TEST_F(CtlTextBtn, PressInsideReleaseOutsideIsNoClick) {
    const uint32_t button = MakeButton(0);
    Press(Centre(button));
    // The press armed the button, but the mouse is not over it at the release, so the flag is
    // cleared and no click is sent.
    Release({500, 500});
    EXPECT_TRUE(Clicks().empty());
    // Back inside while held: the release clicks.
    Press(Centre(button));
    // The 1 marks the left button as held during the move. Leaving clears the pressed flag and
    // returning sets it again, so the release finds it set.
    MoveTo({500, 500}, 1);
    MoveTo(Centre(button), 1);
    Release(Centre(button));
    EXPECT_EQ(Clicks(), (std::vector<uint32_t>{0}));
}

TEST_F(CtlTextBtn, ClickOnPressReportsTheDoubleClickFlag) {
    const uint32_t button = MakeButton(CTL_TEXTBTN_STYLE_CLICK_ON_PRESS);
    DoubleClick(Centre(button));
    // Each press clicks and passes on its own flag, 0 and then 1; the two releases add nothing.
    EXPECT_EQ(Clicks(), (std::vector<uint32_t>{0, 1}));
    // Without the style the release clicks, with no flag.
    s_ctltextbtnNotes.clear();
    const uint32_t plain = MakeButton(0);
    DoubleClick(Centre(plain));
    EXPECT_EQ(Clicks(), (std::vector<uint32_t>{0, 0}));
}

TEST_F(CtlTextBtn, MessageClickWhilePressedSendsNothing) {
    const uint32_t button = MakeButton(0);
    Press(Centre(button));
    // The markup control's helper is used on a text button here; its message arrives as
    // CTL_TEXTBTN_MSG_CLICK, which is dropped while the mouse holds the button down.
    CtlTextMlClearInput(button);  // message 70
    EXPECT_TRUE(Clicks().empty());
    Release(Centre(button));
    EXPECT_EQ(Clicks().size(), 1u);
    // With the button released the same message does click, which raises the count from 1 to 2.
    CtlTextMlClearInput(button);
    EXPECT_EQ(Clicks().size(), 2u);
}

TEST_F(CtlTextBtn, EnterSpaceAndNumpadEnterClick) {
    for (const uint32_t styles : {0u, (uint32_t)CTL_TEXTBTN_STYLE_CLICK_ON_PRESS}) {
        const uint32_t button = MakeButton(styles);
        FrameSetFocus(button);
        for (const uint32_t key : {(uint32_t)CTL_KEY_ENTER, (uint32_t)CTL_KEY_SPACE, (uint32_t)CTL_KEY_NUMPAD_ENTER}) {
            s_ctltextbtnNotes.clear();
            KeyEvent(EVENT_KEY_DOWN, key, 0);
            // With click on press the key down already clicks. Otherwise nothing is heard until
            // the key up, and in both styles the total after the release is one.
            EXPECT_EQ(Clicks().size(), styles ? 1u : 0u) << key;
            KeyEvent(EVENT_KEY_UP, key, 0);
            EXPECT_EQ(Clicks().size(), 1u) << key;
        }
        s_ctltextbtnNotes.clear();
        // Any other key goes on to FrameDefProc and must not click.
        Key(CTL_KEY_A);
        EXPECT_TRUE(Clicks().empty());
        FrameDestroy(button);
    }
}

TEST_F(CtlTextBtn, HoverColoursAndNotification) {
    const uint32_t button = MakeButton(0);
    // Paints once and names the colour found in the single text call. A count other than one is
    // returned as text, so a change that forgot to ask for a repaint shows up as "calls: 0" in the
    // failure.
    const auto drawnColour = [this]() -> std::string {
        vhtest::FakeGrReset();
        Paint();
        const std::vector<std::string> calls = CallsStarting("GrFontBuildModel");
        if (calls.size() != 1)
            return "calls: " + std::to_string(calls.size());
        return calls[0].find("0xff78d2ff") != std::string::npos   ? "hover"
               : calls[0].find("0xff64beeb") != std::string::npos ? "normal"
                                                                   : calls[0];
    };
    EXPECT_EQ(drawnColour(), "normal");
    MoveTo(Centre(button));
    // The hover word is 1 on entering and 0 on leaving, and the button passes it to the parent
    // unchanged.
    EXPECT_EQ(s_ctltextbtnNotes, (std::vector<Heard>{{CTL_TEXTBTN_NOTIFY_HOVER, 1, 0}}));
    EXPECT_EQ(drawnColour(), "hover");
    MoveTo({600, 600});
    EXPECT_EQ(s_ctltextbtnNotes, (std::vector<Heard>{{CTL_TEXTBTN_NOTIFY_HOVER, 1, 0}, {CTL_TEXTBTN_NOTIFY_HOVER, 0, 0}}));
    EXPECT_EQ(drawnColour(), "normal");
    // New colours; the getters read them back.
    const uint32_t red = 0xffff0000, blue = 0xff0000ff;
    FrameSendMessage(button, CTL_TEXTBTN_MSG_SET_COLOR, const_cast<uint32_t*>(&red), nullptr);
    FrameSendMessage(button, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, const_cast<uint32_t*>(&blue), nullptr);
    uint32_t got = 0;
    FrameSendMessage(button, CTL_TEXTBTN_MSG_GET_COLOR, &got, nullptr);
    EXPECT_EQ(got, red);
    FrameSendMessage(button, CTL_TEXTBTN_MSG_GET_HOVER_COLOR, &got, nullptr);
    EXPECT_EQ(got, blue);
    // The mouse is away from the button by now, so the new normal colour is drawn and not the new
    // hover colour.
    EXPECT_NE(drawnColour().find("0xffff0000"), std::string::npos);
    // The effect flags (underline at first) go to the text's render flags.
    FrameInvalidate(button);
    vhtest::FakeGrReset();
    Paint();
    ASSERT_EQ(CallsStarting("GrFontBuildModel").size(), 1u);
    // 0x100 is the instance's starting value of 256. Matching the comma and the bracket as well
    // keeps the digits from being found inside another argument.
    EXPECT_NE(CallsStarting("GrFontBuildModel")[0].find(", 0x100) "), std::string::npos);
    CtlTextBtnSetTextParam(button, 0x80);
    vhtest::FakeGrReset();
    Paint();
    ASSERT_EQ(CallsStarting("GrFontBuildModel").size(), 1u);
    EXPECT_NE(CallsStarting("GrFontBuildModel")[0].find(", 0x80) "), std::string::npos);
}

TEST_F(CtlTextBtn, NoTextMeasuresNothingAndDrawsNothing) {
    const uint32_t button = MakeButton(0, nullptr);
    const FrameSize size = Measured(button);
    EXPECT_EQ(size.width, 0.0f);
    EXPECT_EQ(size.height, 0.0f);
    vhtest::FakeGrReset();
    Paint();
    EXPECT_TRUE(TextsDrawn().empty());
    // The 9 proves that the control writes the length itself, even when there is no text.
    uint32_t length = 9;
    FrameSendMessage(button, CTL_TEXTBTN_MSG_GET_TEXT_LENGTH, nullptr, &length);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(Text(button), L"");
    // With text: 8 units a character, one line of 16.
    CtlTextBtnSetText(button, L"abcdefgh", 3);
    EXPECT_EQ(Text(button), L"abc");
    // The limit of 3 cuts the eight letters to "abc", and 3 times 8 gives 24.
    EXPECT_EQ(Measured(button).width, 24.0f);
    EXPECT_EQ(Measured(button).height, 16.0f);
    EXPECT_ASSERTS(FrameSendMessage(button, CTL_TEXTBTN_MSG_GET_TEXT_LENGTH, nullptr, nullptr), "textLen");
    EXPECT_ASSERTS(CtlTextBtnSetText(button, nullptr, 3), "text");
    EXPECT_ASSERTS(CtlTextBtnSetCodedText(button, nullptr), "codedText");
}

TEST_F(CtlTextBtn, CodedTextIsDecodedAndDecodedAgainOnALanguageChange) {
    vhtest::FakeTextReset(1);
    const std::wstring coded = Coded(L"Wiki");
    const uint32_t button = Make(notes, 0, 1, CtlTextBtnProc, coded.c_str());
    // The decode has been asked for but not answered, so the getter must give an empty string and
    // never the coded text.
    EXPECT_EQ(Text(button), L"");
    vhtest::FakeTextTick();
    EXPECT_EQ(Text(button), L"Wiki");
    EXPECT_EQ(s_ctltextbtnNotes, (std::vector<Heard>{{CTL_TEXTBTN_NOTIFY_TEXT_DECODED, 0, 0}}));
    uint32_t length = 0;
    FrameSendMessage(button, CTL_TEXTBTN_MSG_GET_TEXT_LENGTH, nullptr, &length);
    EXPECT_EQ(length, 4u);

    FrameMsgLanguage language = {2, 0};
    IFrameBroadcast(FRAME_MSG_LANGUAGE, &language, nullptr);
    // The broadcast cuts off the old decoded text at once, so the button is blank until the next
    // tick answers.
    EXPECT_EQ(Text(button), L"");
    vhtest::FakeTextTick();
    EXPECT_EQ(Text(button), L"Wiki");
    // Plain text is never decoded, and a decode under way for the coded text
    // before it shows nothing.
    CtlTextBtnSetCodedText(button, Coded(L"Late").c_str());
    // The request for "Late" is still open when the plain text arrives. Its answer comes with the
    // tick and is dropped because the instance is marked plain.
    CtlTextBtnSetText(button, L"Now", 10);
    vhtest::FakeTextTick();
    EXPECT_EQ(Text(button), L"Now");
    IFrameBroadcast(FRAME_MSG_LANGUAGE, &language, nullptr);
    // The language change must not even start a request for a plain text.
    EXPECT_EQ(vhtest::FakeTextPending(), 0u);
    EXPECT_EQ(Text(button), L"Now");
}

TEST_F(CtlTextBtn, TheTintStyleKeepsAndTintsItsModels) {
    const uint32_t button = MakeButton(CTL_TEXTBTN_STYLE_TINT);
    vhtest::FakeGrReset();
    Paint();
    ASSERT_EQ(CallsStarting("GrFontBuildModel").size(), 1u);
    ASSERT_EQ(CallsStarting("GrModelSetColor").size(), 1u);
    // White is the tint an instance starts with, and it is applied by the paint itself before any
    // tint message.
    EXPECT_NE(CallsStarting("GrModelSetColor")[0].find("0xffffffff"), std::string::npos);
    vhtest::FakeGrReset();
    const uint32_t tint = 0x80ff8000;
    FrameSendMessage(button, CTL_TEXTBTN_MSG_SET_TINT, const_cast<uint32_t*>(&tint), nullptr);
    ASSERT_EQ(CallsStarting("GrModelSetColor").size(), 1u);
    EXPECT_NE(CallsStarting("GrModelSetColor")[0].find("0x80ff8000"), std::string::npos);
    // No new text call shows that the kept model was recoloured and the text was not built again.
    EXPECT_TRUE(CallsStarting("GrFontBuildModel").empty());
}

}  // namespace
