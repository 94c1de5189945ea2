// The markup text control: links as text buttons and images as image
// controls among its children, their notifications, hidden links, input
// mode, decoding, measuring and the messages it leaves alone.
#include "engine/controls/ctl_test.h"
#include "engine/controls/ctltextml.h"
#include "testsupport/logcapture.h"

using namespace ctltest;

namespace {

// Runs markup text controls under a parent that records their notifications, then checks their
// children, painted strings, measured sizes and reports. The parent's procedure writes into
// process-wide lists and can replace a decoded text, so the fixture empties that state before
// building the parent for each test. A test creates a control from coded text, lets layout make
// and place the children, and then sends input or messages. Painting is checked from the calls the
// fake graphics layer recorded, which is why tests reset that record and invalidate frames before
// painting again.
struct CtltextmlHeard {
    uint32_t notifyId;
    uintptr_t param;
};
std::vector<CtltextmlHeard> s_ctltextmlNotes;
// Notification 6's list, copied.
std::vector<std::pair<uint32_t, std::wstring>> s_anchors;
// Notification 8: the text the parent puts in place of the decoded one
// (once), or none.
std::wstring s_edit;

// Handles only notifications numbered from FRAME_NOTIFY_EX up and hands everything else to the
// default procedure. The parameter is kept as a bare integer: for a link click it is the link's
// value, while for a pointer the tests look only at how many notes arrived. The link list is
// copied during the call, so later checks do not depend on how long the sender keeps it.
int MarkupParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId != FRAME_MSG_NOTIFY)
        return FrameDefProc(hdr, param, out);
    const auto* notify = static_cast<const FrameMsgNotify*>(param);
    if (notify->notifyId < FRAME_NOTIFY_EX)
        return FrameDefProc(hdr, param, out);
    s_ctltextmlNotes.push_back({notify->notifyId, reinterpret_cast<uintptr_t>(notify->param)});
    if (notify->notifyId == CTLTEXTML_NOTIFY_ANCHORS) {
        const auto* list = static_cast<const CtlTextMlAnchorList*>(notify->param);
        s_anchors.clear();
        for (uint32_t i = 0; i < list->count; ++i)
            s_anchors.push_back({list->anchors[i].anchorValue, list->anchors[i].text.Ptr()});
    } else if (notify->notifyId == CTLTEXTML_NOTIFY_EDIT_INPUT && !s_edit.empty()) {
        auto* text = static_cast<TArray<wchar_t>*>(notify->out);
        *text = TArray<wchar_t>(s_edit.c_str(), (unsigned)s_edit.size() + 1);
        // Emptying the edit makes it work once: a later edit notification leaves the decoded text
        // as it came.
        s_edit.clear();
    }
    return 1;
}

class CtlTextMlCtl : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_ctltextmlNotes.clear();
        s_anchors.clear();
        s_edit.clear();
        // The base fixture has to be set up first, as it supplies the parent frame. The owner's
        // rectangle starts at the origin, so a control placed at x 50 has its left edge at 50 in
        // the frame rectangles the tests read.
        owner = Make(parent, 0, 9, MarkupParentProc);
        FrameSetRect(owner, {0, 0}, {1024, 1024});
    }
    // Takes plain markup and encodes it before creating the control. Characters are 8 wide in
    // these tests, so the default width of 100 holds 12 of them (96) and not a thirteenth (104).
    // The control comes back laid out and painted, with its first notifications already recorded.
    uint32_t MakeMarkup(uint32_t styles, const std::wstring& text, float width = 100) {
        const std::wstring coded = Coded(text);
        const uint32_t id = Make(owner, styles, 3, CtlTextMlProc, coded.c_str());
        FrameSetRect(id, {50, 500}, {width, 200});
        Settle();
        return id;
    }
    // Lays out twice: the first pass makes the children, the second places them.
    void Settle() {
        FrameLayoutPass();
        FrameLayoutPass();
        IFrameContentUpdate(0);
    }
    // Walks the sibling chain until it returns 0 and keeps the frames with the given code. The
    // order is that of the chain, which the link test relies on to tell the first line's button
    // from the second's.
    static std::vector<uint32_t> Children(uint32_t id, uint32_t code) {
        std::vector<uint32_t> children;
        for (uint32_t c = FrameGetRelative(id, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(id, FRAME_REL_NEXT_CHILD, c)) {
            if (FrameGetCode(c) == code)
                children.push_back(c);
        }
        return children;
    }
    // Keeps the order of arrival and any repeats, so comparing with a list such as {5} checks both
    // the value and that it came exactly once.
    static std::vector<uintptr_t> Notes(uint32_t notifyId) {
        std::vector<uintptr_t> params;
        for (const CtltextmlHeard& h : s_ctltextmlNotes) {
            if (h.notifyId == notifyId)
                params.push_back(h.param);
        }
        return params;
    }
    static std::wstring Shown(uint32_t id) {
        TArray<wchar_t> text;
        CtlTextMlGetInputText(id, &text);
        return text.Ptr();
    }
    // Sends the measure message straight to the frame, so the result depends on the space given
    // here. The size starts at -1 by -1, so a control that never writes its answer cannot pass for
    // one that measures 0.
    static FrameSize Measured(uint32_t id, FrameSize avail) {
        FrameSize size = {-1, -1};
        FrameMsgMeasure measure = {avail.width, avail.height, &size};
        IFrameSend(FrameFromId(id), FRAME_MSG_MEASURE, &measure, nullptr);
        return size;
    }
    uint32_t owner = 0;
};

TEST_F(CtlTextMlCtl, ALinkOverTwoLinesIsTwoButtonsOfOneValue) {
    // 12 characters a line: "aaaa " leaves room for "bbbbbb" on the first.
    const uint32_t ml = MakeMarkup(0, L"aaaa <a=5 text=wiki>bbbbbb cccccc</a> dd");
    const std::vector<uint32_t> buttons = Children(ml, CTLTEXTML_CHILD_ANCHOR);
    ASSERT_EQ(buttons.size(), 2u);
    wchar_t text[64];
    CtlTextBtnGetText(buttons[0], text, 64);
    EXPECT_EQ(std::wstring(text), L"bbbbbb");
    CtlTextBtnGetText(buttons[1], text, 64);
    EXPECT_EQ(std::wstring(text), L"cccccc");
    // The second button starts the second line, below the first.
    const FrameRect first = FrameFromId(buttons[0])->geometry.frameRect;
    const FrameRect second = FrameFromId(buttons[1])->geometry.frameRect;
    // Subtracting the control's left edge, 50, leaves the offset in the line: the five characters
    // of "aaaa " take 5 * 8 = 40. The button that starts the second line is at 0.
    EXPECT_EQ(first.x0 - 50, 40.0f);
    EXPECT_EQ(second.x0 - 50, 0.0f);
    // Y grows upwards, so a lower line has the smaller top edge.
    EXPECT_LT(second.y1, first.y1);

    // Message 71: both texts; 72: the link's text parameter.
    CtlTextMlGetAnchorShownText(ml, 5, text, 64);
    // The space at which the line wrapped belongs to neither button, so the joined text has none.
    // A value that no link carries, such as 6 below, gives an empty string.
    EXPECT_EQ(std::wstring(text), L"bbbbbbcccccc");
    CtlTextMlGetAnchorShownText(ml, 6, text, 64);
    EXPECT_EQ(std::wstring(text), L"");
    // The capacity counts the terminating 0: with 8, seven of the twelve characters are copied.
    CtlTextMlGetAnchorShownText(ml, 5, text, 8);
    EXPECT_EQ(std::wstring(text), L"bbbbbbc");
    CtlTextMlGetAnchorText(ml, 5, text, 64);
    EXPECT_EQ(std::wstring(text), L"wiki");

    // A click on either reports the link's value.
    for (const uint32_t button : buttons) {
        s_ctltextmlNotes.clear();
        Click(Centre(button));
        EXPECT_EQ(Notes(CTLTEXTML_NOTIFY_ANCHOR_CLICKED), (std::vector<uintptr_t>{5})) << button;
    }
    // The text outside the link is painted by the control itself, the
    // link's by its buttons alone.
    vhtest::FakeGrReset();
    FrameInvalidate(ml);
    for (const uint32_t button : buttons)
        FrameInvalidate(button);
    IFrameContentUpdate(0);
    std::vector<std::string> drawn = TextsDrawn();
    // Sorting makes the check independent of the order in which the control and its buttons paint.
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<std::string>{" dd", "aaaa ", "bbbbbb", "cccccc"}));
}

TEST_F(CtlTextMlCtl, AnImageInALinkTakesTheMouseAndOneOutsideDoesNot) {
    const std::wstring coded = Coded(L"<a=4><img=0 size=(16,16)></a><img=1 size=(16,16) halign=right>");
    // Created without text, because the images have to be handed over together with the text that
    // refers to them by index.
    const uint32_t ml = Make(owner, 0, 3, CtlTextMlProc);
    FrameSetRect(ml, {50, 500}, {100, 200});
    const wchar_t* files[] = {L"Art\\Linked.tga", L"Art\\Plain.tga"};
    vhtest::FakeGrReset();
    CtlTextMlSetCodedTextImages(ml, coded.c_str(), 2, files);
    EXPECT_EQ(CallsStarting("GrTextureCreateFromFile").size(), 2u);
    EXPECT_EQ(CallsStarting("GrMaterialCreate(1, op 7 stage 0x19a, 992, 0)").size(), 2u);
    Settle();
    const std::vector<uint32_t> linked = Children(ml, CTLTEXTML_CHILD_ANCHOR_IMAGE);
    const std::vector<uint32_t> plain = Children(ml, CTLTEXTML_CHILD_IMAGE);
    ASSERT_EQ(linked.size(), 1u);
    ASSERT_EQ(plain.size(), 1u);
    const FrameRect r = FrameFromId(linked[0])->geometry.frameRect;
    EXPECT_EQ(r.x1 - r.x0, 16.0f);
    EXPECT_EQ(r.y1 - r.y0, 16.0f);

    Press(Centre(linked[0]));
    Release(Centre(linked[0]));
    EXPECT_EQ(Notes(CTLTEXTML_NOTIFY_ANCHOR_CLICKED), (std::vector<uintptr_t>{4}));
    s_ctltextmlNotes.clear();
    Press(Centre(plain[0]));
    Release(Centre(plain[0]));
    EXPECT_TRUE(Notes(CTLTEXTML_NOTIFY_ANCHOR_CLICKED).empty());
    // The pointer over the plain image rests on the control beneath it.
    MoveTo(Centre(plain[0]));
    // The focus goes to the control itself, not to the image child, whereas the image inside the
    // link takes it below.
    EXPECT_EQ(FrameGetMouseFocus(), ml);
    MoveTo(Centre(linked[0]));
    EXPECT_EQ(FrameGetMouseFocus(), linked[0]);
    EXPECT_ASSERTS(CtlTextMlSetCodedTextImages(ml, coded.c_str(), 2, nullptr),
                   "!(msg.imageCount && !msg.imageFilenames)");
}

TEST_F(CtlTextMlCtl, HiddenLinksAreListedToTheParent) {
    const uint32_t ml =
        MakeMarkup(CTLTEXTML_STYLE_HIDE_ANCHORS, L"x <a=1>one</a> y <a=2 text=t>two two</a> z", 400);
    // The list carries the text shown between the tags, not the "text=" parameter: the second link
    // gives "two two" and not "t".
    EXPECT_EQ(s_anchors, (std::vector<std::pair<uint32_t, std::wstring>>{{1, L"one"}, {2, L"two two"}}));
    EXPECT_EQ(Notes(CTLTEXTML_NOTIFY_TEXT_DECODED), (std::vector<uintptr_t>{0}));
    EXPECT_EQ(Notes(CTLTEXTML_NOTIFY_ANCHORS).size(), 1u);
    EXPECT_TRUE(Children(ml, CTLTEXTML_CHILD_ANCHOR).empty());
    vhtest::FakeGrReset();
    FrameInvalidate(ml);
    IFrameContentUpdate(0);
    EXPECT_EQ(TextsDrawn(), (std::vector<std::string>{"x ", " y ", " z"}));
    // Measured without them: 7 characters.
    EXPECT_EQ(Measured(ml, {400, 0}).width, 7 * 8.0f);

    // Shown, the same text makes buttons and no list.
    s_ctltextmlNotes.clear();
    const uint32_t shown = MakeMarkup(0, L"x <a=1>one</a> y <a=2>two</a> z", 400);
    EXPECT_EQ(Children(shown, CTLTEXTML_CHILD_ANCHOR).size(), 2u);
    EXPECT_TRUE(Notes(CTLTEXTML_NOTIFY_ANCHORS).empty());
}

TEST_F(CtlTextMlCtl, InputModeLetsTheParentEditAndClearInputShowsTheTextAgain) {
    const uint32_t ml = Make(owner, 0, 3, CtlTextMlProc);
    FrameSetRect(ml, {50, 500}, {300, 200});
    // Input mode has to be on before the text is set, or the decoded text would not be offered to
    // the parent for editing.
    CtlTextMlSetInputMode(ml, reinterpret_cast<void*>(uintptr_t{1}));
    s_edit = L"edited <b>text";
    CtlTextMlSetCodedText(ml, Coded(L"original").c_str());
    // The edit is stored as markup with its tag intact. It is parsed only when typeset, so
    // painting below gives "edited " and "text" as two snippets.
    EXPECT_EQ(Shown(ml), L"edited <b>text");
    EXPECT_EQ(Notes(CTLTEXTML_NOTIFY_EDIT_INPUT).size(), 1u);
    Settle();
    vhtest::FakeGrReset();
    FrameInvalidate(ml);
    IFrameContentUpdate(0);
    EXPECT_EQ(TextsDrawn(), (std::vector<std::string>{"edited ", "text"}));
    // The coded text is kept apart from the edit.
    TArray<wchar_t> coded;
    CtlTextMlGetCodedText(ml, &coded);
    EXPECT_EQ(std::wstring(coded.Ptr(), coded.Count() - 1), Coded(L"original"));
    CtlTextMlClearInput(ml);
    // Clearing decodes the coded text again and asks the parent a second time. The edit has been
    // used up by then, so the original stays.
    EXPECT_EQ(Shown(ml), L"original");
    EXPECT_EQ(Notes(CTLTEXTML_NOTIFY_EDIT_INPUT).size(), 2u);
    EXPECT_EQ(Notes(CTLTEXTML_NOTIFY_TEXT_DECODED), (std::vector<uintptr_t>{0, 0}));

    // Out of input mode message 70 does nothing.
    const uint32_t plain = MakeMarkup(0, L"fixed");
    s_ctltextmlNotes.clear();
    CtlTextMlClearInput(plain);
    EXPECT_TRUE(s_ctltextmlNotes.empty());
    EXPECT_EQ(Shown(plain), L"fixed");
}

TEST_F(CtlTextMlCtl, LowMessagesAndMessage81DoNothing) {
    const uint32_t ml = MakeMarkup(0, L"text <a=1>link</a>");
    FrameLayoutPass();
    s_ctltextmlNotes.clear();
    // Messages below 8 reach the class as they are: no answer, no base.
    FrameProc base = nullptr;
    uint32_t styles = 0, baseFlags = 0;
    void* baseCreate = nullptr;
    FrameMsgClassInfo info = {owner, &styles, nullptr, &base, &baseFlags, &baseCreate};
    void* slot = nullptr;
    // The procedure is called directly, with valid places to write to, so a class that did answer
    // would be caught by a changed base or slot.
    for (uint32_t msg = 1; msg < 8; ++msg) {
        FrameMsgHdr hdr = {ml, msg, &slot, 0, 0, 0};
        EXPECT_EQ(CtlTextMlProc(&hdr, msg == FRAME_MSG_CLASS_INFO ? &info : nullptr, nullptr), 0) << msg;
    }
    EXPECT_EQ(base, nullptr);
    EXPECT_EQ(slot, nullptr);
    const uint32_t before = FrameFromId(ml)->state;
    EXPECT_EQ(FrameSendMessage(ml, 81, reinterpret_cast<void*>(uintptr_t{1}), nullptr), 0);
    EXPECT_EQ(FrameFromId(ml)->state, before);
    EXPECT_EQ(Children(ml, CTLTEXTML_CHILD_ANCHOR).size(), 1u);
    EXPECT_TRUE(s_ctltextmlNotes.empty());
    EXPECT_EQ(Shown(ml), L"text <a=1>link</a>");
}

// A language message without its record asks again with tag 0, as the
// static text does.
TEST_F(CtlTextMlCtl, ALanguageChangeDecodesAgainWithItsFlagAsTag) {
    FrameMsgLanguage language = {3, 1};
    const struct {
        FrameMsgLanguage* param;
        uintptr_t tag;
    } cases[] = {{&language, 1}, {nullptr, 0}};
    for (const auto& c : cases) {
        const uint32_t ml = MakeMarkup(0, L"Hello");
        s_ctltextmlNotes.clear();
        // From here decoding finishes only at the tick. Between the broadcast and the tick the
        // control therefore shows nothing and measures 0 wide.
        vhtest::FakeTextReset(1);
        IFrameBroadcast(FRAME_MSG_LANGUAGE, c.param, nullptr);
        EXPECT_EQ(Shown(ml), L"") << c.tag;
        EXPECT_EQ(Measured(ml, {0, 0}).width, 0.0f) << c.tag;
        vhtest::FakeTextTick();
        EXPECT_EQ(Shown(ml), L"Hello") << c.tag;
        EXPECT_EQ(Notes(CTLTEXTML_NOTIFY_TEXT_DECODED), (std::vector<uintptr_t>{c.tag}));
        // Without this the next round's broadcast would reach the old control too, and its
        // notification would spoil the one-entry comparison.
        FrameDestroy(ml);
    }
}

TEST_F(CtlTextMlCtl, ColoursAndEffectsReachTheTextAndTheLinks) {
    const uint32_t ml = MakeMarkup(0, L"t<a=1>l</a>", 300);
    const uint32_t text = 0xff112233, anchor = 0xff445566, hover = 0xff778899;
    CtlTextMlSetTextColor(ml, &text);
    CtlMsgSend75(ml, &anchor);
    CtlTextMlSetSecondaryColor(ml, &hover);
    // The control's own flags (0x40) and the link's (0x80) differ, so a mix-up between the two
    // would show in the recorded calls.
    CtlTextMlSetFlags(ml, 0x40);
    FrameSendMessage(ml, CTLTEXTML_MSG_SET_ANCHOR_PARAM, reinterpret_cast<void*>(uintptr_t{0x80}), nullptr);
    vhtest::FakeGrReset();
    Settle();
    const std::vector<uint32_t> buttons = Children(ml, CTLTEXTML_CHILD_ANCHOR);
    ASSERT_EQ(buttons.size(), 1u);
    uint32_t got = 0;
    FrameSendMessage(buttons[0], CTL_TEXTBTN_MSG_GET_COLOR, &got, nullptr);
    EXPECT_EQ(got, anchor);
    FrameSendMessage(buttons[0], CTL_TEXTBTN_MSG_GET_HOVER_COLOR, &got, nullptr);
    EXPECT_EQ(got, hover);
    const std::vector<std::string> calls = CallsStarting("GrFontBuildModel");
    // "t" by the control in the text colour with soft shadow, "l" by the
    // button in the link colour with its effect flags.
    ASSERT_FALSE(calls.empty());
    bool textSeen = false, buttonSeen = false;
    for (const std::string& call : calls) {
        // Text, colour and flags must match within one call, so the right colour on the wrong
        // string does not count. The results add up over the calls because their number and order
        // are not fixed.
        textSeen = textSeen || (call.find("\"t\"") != std::string::npos &&
                                call.find("0xff112233, 0x40)") != std::string::npos);
        buttonSeen = buttonSeen || (call.find("\"l\"") != std::string::npos &&
                                    call.find("0xff445566, 0x80)") != std::string::npos);
    }
    EXPECT_TRUE(textSeen);
    EXPECT_TRUE(buttonSeen);
}

// A font value outside the text styles' signed range is the control's own
// font: the text layout is never handed a negative style.
TEST_F(CtlTextMlCtl, AFontValueOutOfRangeIsTheOwnFont) {
    // Read as signed 32-bit numbers the two values are -2147483648 and -2, neither of them the -1
    // that stands for the control's own font. Both characters must still be drawn, and they
    // measure 2 * 8 = 16.
    const uint32_t ml = MakeMarkup(0, L"<font=0x80000000>x<font=4294967294>y", 300);
    vhtest::FakeGrReset();
    FrameInvalidate(ml);
    IFrameContentUpdate(0);
    EXPECT_EQ(TextsDrawn(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(Measured(ml, {300, 0}).width, 16.0f);
}

TEST_F(CtlTextMlCtl, MeasuringAndMisuse) {
    const uint32_t empty = Make(owner, 0, 4, CtlTextMlProc);
    EXPECT_EQ(Measured(empty, {100, 100}).width, 0.0f);
    EXPECT_EQ(Measured(empty, {100, 100}).height, 0.0f);
    // A break moves down by the line height (wrapped lines by the line
    // height and 2); no limit on the height.
    const uint32_t ml = MakeMarkup(0, L"abc<br>defgh");
    FrameSize size = Measured(ml, {100, 0});
    // The widest line is "defgh", 5 * 8 = 40, and two lines of 16 make the height of 32.
    EXPECT_EQ(size.width, 40.0f);
    EXPECT_EQ(size.height, 32.0f);
    const uint32_t wrapped = MakeMarkup(0, L"abc defgh");
    // A width of 48 holds six characters, so the nine of "abc defgh" wrap at the space. The height
    // is 16 + 16 + 2 = 34.
    size = Measured(wrapped, {48, 0});
    EXPECT_EQ(size.width, 40.0f);
    EXPECT_EQ(size.height, 34.0f);
    EXPECT_ASSERTS(CtlTextMlSetCodedText(ml, nullptr), "codedText");
    EXPECT_ASSERTS(CtlTextMlGetCodedText(ml, nullptr), "codedText");
    EXPECT_ASSERTS(CtlTextMlGetInputText(ml, nullptr), "decodedText");
}

}  // namespace
