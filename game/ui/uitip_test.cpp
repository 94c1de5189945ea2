#include "game/ui/uitip.h"

#include "game/ui/controls/uictl_test.h"

namespace {

constexpr uint32_t MSG_WATCHED = 0x10000500;
constexpr uint32_t MSG_OTHER = 0x10000501;

int s_texts;
int s_contents;

// Content that counts its texts and rebuilds on the watched broadcast when
// its payload says so.
class CountingContent : public UiTipContent {
public:
    CountingContent() { ++s_contents; }
    ~CountingContent() override { --s_contents; }
    const CodedString* GetText() override {
        ++s_texts;
        m_text = ctltest::Coded(L"Text " + std::to_wstring(s_texts));
        return m_text.c_str();
    }
    bool OnMessage(const FrameMsgHdr* hdr, void* param, void*) override {
        return hdr->msgId == MSG_WATCHED && param && *static_cast<const int*>(param);
    }
    void GetBroadcasts(TArray<uint32_t>* codes) override {
        codes->Add(MSG_WATCHED);
        codes->Add(MSG_OTHER);
    }

private:
    std::wstring m_text;
};

UiTipContent* MakeCounting(const UiTipFactoryParam*) {
    return new CountingContent();
}

class UiTipTest : public uictltest::UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        s_texts = 0;
        s_contents = 0;
    }
    std::wstring ShownText(uint32_t tip) {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(tip, UI_TIP_CHILD_TEXT), &coded);
        return coded.Count() ? vhtest::FakeTextLiteral(coded.Ptr()) : L"";
    }
};

TEST_F(UiTipTest, WidthLimits) {
    EXPECT_EQ(UiTipWidthLimit(0x1000), 200);
    EXPECT_EQ(UiTipWidthLimit(0x3000), 200);
    EXPECT_EQ(UiTipWidthLimit(0x2000), 600);
    EXPECT_EQ(UiTipWidthLimit(0), 400);
}

// A text tip over the tooltip frame: its markup text child, measured within
// the limit of its styles.
TEST_F(UiTipTest, TextTipMeasuresWithinItsLimit) {
    const std::wstring text = ctltest::Coded(std::wstring(200, L'w') + L" end");
    const struct {
        uint32_t styles;
        float limit;
    } cases[] = {{0x1000, 200}, {0x3000, 200}, {0x2000, 600}, {0, 400}};
    for (const auto& c : cases) {
        const uint32_t tip = Make(parent, c.styles, 1, UiTipProc, text.c_str());
        EXPECT_TRUE(FrameHasClass(tip, UiCtlTipProc));
        const uint32_t child = FrameGetChild(tip, UI_TIP_CHILD_TEXT);
        ASSERT_TRUE(child);
        EXPECT_TRUE(FrameHasClass(child, CtlTextMlProc));
        vhtest::FakeTextTick();
        FrameSize size = {};
        FrameMsgMeasure measure = {1000, 1000, &size};
        IFrameSend(FrameFromId(tip), FRAME_MSG_MEASURE, &measure, nullptr);
        EXPECT_GT(size.width, 0) << c.styles;
        EXPECT_LE(size.width, c.limit) << c.styles;
        // A narrower space than the limit narrows the text too.
        FrameMsgMeasure narrow = {100, 1000, &size};
        IFrameSend(FrameFromId(tip), FRAME_MSG_MEASURE, &narrow, nullptr);
        EXPECT_LE(size.width, 100) << c.styles;
        FrameDestroy(tip);
    }
}

// A factory tip rebuilds its text when the content answers true for a
// registered broadcast, and not otherwise; the content goes with the tip.
TEST_F(UiTipTest, FactoryTipFollowsItsBroadcasts) {
    const UiTipFactoryParam record = {MakeCounting};
    const uint32_t tip = Make(parent, 0, 1, UiTipFactoryProc, &record);
    EXPECT_EQ(s_contents, 1);
    EXPECT_EQ(s_texts, 1);
    EXPECT_EQ(ShownText(tip), L"Text 1");
    int no = 0;
    int yes = 1;
    FrameBroadcastMessage(MSG_WATCHED, &no, nullptr);
    FrameBroadcastMessage(MSG_OTHER, &yes, nullptr);
    EXPECT_EQ(s_texts, 1);
    EXPECT_EQ(ShownText(tip), L"Text 1");
    FrameBroadcastMessage(MSG_WATCHED, &yes, nullptr);
    EXPECT_EQ(s_texts, 2);
    EXPECT_EQ(ShownText(tip), L"Text 2");
    FrameDestroy(tip);
    EXPECT_EQ(s_contents, 0);
}

// Checked before anything is made: the procedures are called as the frame
// system calls a class's create.
TEST_F(UiTipTest, MissingCreateParameterIsFatal) {
    void* slot = nullptr;
    const FrameMsgHdr hdr = {0, FRAME_MSG_CREATE, &slot, 0, 0, 0};
    void* createWord = nullptr;
    EXPECT_ASSERTS(UiTipProc(&hdr, &createWord, nullptr), "msg.createParam");
    EXPECT_ASSERTS(UiTipFactoryProc(&hdr, &createWord, nullptr), "msg.createParam");
    const UiTipFactoryParam noFactory = {nullptr};
    createWord = const_cast<UiTipFactoryParam*>(&noFactory);
    EXPECT_ASSERTS(UiTipFactoryProc(&hdr, &createWord, nullptr), "createParam.factory");
    EXPECT_EQ(slot, nullptr);
}

}  // namespace
