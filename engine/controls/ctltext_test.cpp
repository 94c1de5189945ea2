// The static text control: coded and plain text, decoding and language
// changes, colours, the model variant and measuring.
#include "engine/controls/ctl_test.h"

using namespace ctltest;

namespace {

class CtlText : public CtlTest {
protected:
    uint32_t MakeText(uint32_t styles, const std::wstring* coded = nullptr) {
        const uint32_t id = Make(parent, styles, 5, CtlTextProc, coded ? coded->c_str() : nullptr);
        FrameSetRect(id, {10, 10}, {300, 40});
        return id;
    }
    static std::wstring Shown(uint32_t id) {
        TArray<wchar_t> text;
        CtlTextGetText(id, &text);
        return text.Ptr();
    }
    static FrameSize Measured(uint32_t id, FrameSize avail) {
        FrameSize size = {-1, -1};
        FrameMsgMeasure measure = {avail.width, avail.height, &size};
        IFrameSend(FrameFromId(id), FRAME_MSG_MEASURE, &measure, nullptr);
        return size;
    }
};

TEST_F(CtlText, CodedTextSetTwiceShowsOnlyTheLatest) {
    vhtest::FakeTextReset(2);
    const std::wstring first = Coded(L"First"), second = Coded(L"Second");
    const uint32_t text = MakeText(0, &first);
    CtlTextSetCodedText(text, second.c_str());
    EXPECT_EQ(Shown(text), L"");
    EXPECT_EQ(Measured(text, {0, 0}).width, 0.0f);
    vhtest::FakeTextTick();
    vhtest::FakeTextTick();
    EXPECT_EQ(Shown(text), L"Second");
    EXPECT_EQ(s_heard, (std::vector<std::string>{"5:6"}));
    Paint();
    EXPECT_EQ(TextsDrawn(), (std::vector<std::string>{"Second"}));
    // The coded text is what was set last.
    TArray<wchar_t> coded;
    CtlTextGetCodedText(text, &coded);
    EXPECT_EQ(std::wstring(coded.Ptr()), second);
}

TEST_F(CtlText, ALanguageChangeDecodesCodedTextAgain) {
    const std::wstring coded = Coded(L"Hello");
    const uint32_t codedText = MakeText(0, &coded);
    const uint32_t plain = Make(parent, 0, 6, CtlTextProc);
    CtlTextSetText(plain, L"Plain");
    EXPECT_EQ(s_heard, (std::vector<std::string>{"5:6"}));
    s_heard.clear();
    vhtest::FakeTextReset(1);
    FrameMsgLanguage language = {3, 1};
    IFrameBroadcast(FRAME_MSG_LANGUAGE, &language, nullptr);
    // Until the new text arrives the coded one shows nothing; the plain one
    // is untouched and asks for nothing.
    EXPECT_EQ(Shown(codedText), L"");
    EXPECT_EQ(Shown(plain), L"Plain");
    EXPECT_EQ(vhtest::FakeTextPending(), 1u);
    vhtest::FakeTextTick();
    EXPECT_EQ(Shown(codedText), L"Hello");
    EXPECT_EQ(s_heard, (std::vector<std::string>{"5:6"}));
    TArray<wchar_t> stored;
    CtlTextGetCodedText(plain, &stored);
    EXPECT_EQ(std::wstring(stored.Ptr()), L"");
}

TEST_F(CtlText, APlainTextWinsOverADecodeStillUnderWay) {
    vhtest::FakeTextReset(1);
    const std::wstring coded = Coded(L"Late");
    const uint32_t text = MakeText(0, &coded);
    CtlTextSetText(text, L"Now");
    vhtest::FakeTextTick();
    EXPECT_EQ(Shown(text), L"Now");
    EXPECT_TRUE(s_heard.empty());
}

TEST_F(CtlText, ColoursEffectsAndTheModelVariant) {
    const uint32_t text = MakeText(0);
    CtlTextSetText(text, L"Abc");
    Paint();
    // Colour 0 (alpha 0) is the text style's colour.
    EXPECT_EQ(CallsStarting("GrFontBuildModel").size(), 1u);
    EXPECT_NE(CallsStarting("GrFontBuildModel")[0].find("0xff102030"), std::string::npos);
    for (const uint32_t argb : {0x00ff0000u, 0xff00ff00u}) {
        vhtest::FakeGrReset();
        const GrColor color = {argb};
        CtlTextSetColor(text, &color);
        Paint();
        ASSERT_EQ(CallsStarting("GrFontBuildModel").size(), 1u) << argb;
        const std::string expected = argb >> 24 ? "0xff00ff00" : "0xff102030";
        EXPECT_NE(CallsStarting("GrFontBuildModel")[0].find(expected), std::string::npos) << argb;
    }
    GrColor color = {};
    FrameSendMessage(text, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color.argb, 0xff00ff00u);
    EXPECT_ASSERTS(FrameSendMessage(text, CTLTEXT_MSG_GET_COLOR, nullptr, nullptr), "color");

    // The model colour belongs to the model variant alone.
    EXPECT_ASSERTS(FrameSendMessage(text, CTLTEXT_MSG_SET_MODEL_COLOR, &color, nullptr),
                   "FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL)");
    const uint32_t model = Make(parent, CTLTEXT_STYLE_MODEL, 7, CtlTextProc);
    FrameSetRect(model, {10, 100}, {300, 40});
    CtlTextSetText(model, L"Lit");
    vhtest::FakeGrReset();
    Paint();
    ASSERT_EQ(CallsStarting("GrFontBuildModel").size(), 1u);
    EXPECT_EQ(CallsStarting("GrModelSetColor").size(), 1u);
    EXPECT_NE(CallsStarting("GrModelSetColor")[0].find("0xffffffff"), std::string::npos);
    // Recoloured without a new layout; the same colour again changes nothing.
    vhtest::FakeGrReset();
    const GrColor red = {0xffff0000};
    FrameSendMessage(model, CTLTEXT_MSG_SET_MODEL_COLOR, const_cast<GrColor*>(&red), nullptr);
    FrameSendMessage(model, CTLTEXT_MSG_SET_MODEL_COLOR, const_cast<GrColor*>(&red), nullptr);
    Paint();
    EXPECT_TRUE(CallsStarting("GrFontBuildModel").empty());
    ASSERT_EQ(CallsStarting("GrModelSetColor").size(), 1u);
    EXPECT_NE(CallsStarting("GrModelSetColor")[0].find("0xffff0000"), std::string::npos);
}

TEST_F(CtlText, Measuring) {
    // Empty: nothing, or one line with the single-line style.
    EXPECT_EQ(Measured(MakeText(0), {0, 0}).height, 0.0f);
    const uint32_t line = MakeText(CTLTEXT_STYLE_SINGLE_LINE);
    EXPECT_EQ(Measured(line, {0, 0}).width, 0.0f);
    EXPECT_EQ(Measured(line, {0, 0}).height, 16.0f);
    // Text: 8 units a character, wrapped in the width it is given unless it
    // is one line.
    const uint32_t wrapped = MakeText(0);
    CtlTextSetText(wrapped, L"aaaa bbbb");
    CtlTextSetText(line, L"aaaa bbbb");
    EXPECT_EQ(Measured(wrapped, {0, 0}).width, 72.0f);
    EXPECT_EQ(Measured(wrapped, {40, 0}).width, 32.0f);
    EXPECT_EQ(Measured(wrapped, {40, 0}).height,
              FrameMeasureText(parent, L"aaaa bbbb", -1, {0, 0, 40, 1e6f}, 0, FRAME_TEXT_STYLE_DEFAULT, nullptr).height);
    EXPECT_GT(Measured(wrapped, {40, 0}).height, 16.0f);
    EXPECT_EQ(Measured(line, {40, 0}).height, 16.0f);
}

// The alignment styles become the layout flags of the drawn text: the line
// of "x" (8 wide) in a 300-wide frame starts 292 further right when right
// aligned, 146 when centred.
TEST_F(CtlText, AlignmentStyles) {
    auto startX = [this](uint32_t styles) {
        const uint32_t text = MakeText(styles);
        CtlTextSetText(text, L"x");
        vhtest::FakeGrReset();
        Paint();
        const std::vector<std::string> calls = CallsStarting("GrFontBuildModel");
        FrameDestroy(text);
        if (calls.size() != 1)
            return -1.0f;
        // GrFontBuildModel(font, "text", height, x, y, ...
        const std::string& call = calls[0];
        size_t at = call.find('"', call.find('"') + 1);
        at = call.find(", ", at + 1);            // after the text
        at = call.find(", ", at + 2);            // after the height
        return std::stof(call.substr(at + 2));
    };
    const float left = startX(0);
    EXPECT_EQ(startX(CTLTEXT_STYLE_RIGHT) - left, 292.0f);
    EXPECT_EQ(startX(CTLTEXT_STYLE_CENTER) - left, 146.0f);
}

}  // namespace
