#include "game/ui/account/actdlgconciseskilltextoffer.h"

#include <string>

#include "engine/controls/ctl.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/skill.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

class ActConciseOfferTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        const auto failure = vhtest::CatchAssertion(
            [&] { m_dialog = FrameCreate(m_root, 0, 91, ActDlgConciseSkillTextOfferProc, nullptr, nullptr); });
        ASSERT_FALSE(failure) << failure->expression;
        ASSERT_TRUE(m_dialog);
    }
    std::wstring Coded(uint32_t code) {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(m_dialog, code), &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    uint32_t m_dialog = 0;
};

// The dialog: its class styles, the game dialog procedure on top, the two
// buttons and the example skill's name with each form of its description.
TEST_F(ActConciseOfferTest, ShowsTheExampleInBothForms) {
    EXPECT_EQ(FrameTestStyles(m_dialog, 0x30), 0x30u);
    EXPECT_TRUE(FrameHasClass(m_dialog, UiCtlDlgProc));
    for (uint32_t code : {ACT_CONCISE_CHILD_USE, ACT_CONCISE_CHILD_KEEP})
        EXPECT_EQ(FrameTestStyles(FrameGetChild(m_dialog, code), 0xFFFFFF), 0x20300u) << code;
    const SkillData* skill = ConstSkillGet(345);
    ASSERT_TRUE(skill);
    // Each form is the skill helpers' whole description over ranks 0 to 12.
    const struct {
        uint32_t code, text, concise;
    } examples[] = {
        {ACT_CONCISE_CHILD_CONCISE, 81868, 1},
        {ACT_CONCISE_CHILD_FULL, 81869, 0},
    };
    for (const auto& e : examples) {
        const std::wstring description = GmSkillGetDescription(345, 0, 12, e.concise);
        const std::wstring want = TextEncode(
            e.text, {{TEXT_PARAM_CODED1, TextEncodeId(skill->nameText)}, {TEXT_PARAM_CODED1 + 1, description.c_str()}});
        EXPECT_EQ(Coded(e.code), want) << e.code;
    }
    EXPECT_NE(Coded(ACT_CONCISE_CHILD_CONCISE), Coded(ACT_CONCISE_CHILD_FULL));
    EXPECT_EQ(Coded(ACT_CONCISE_CHILD_QUESTION), std::wstring(TextEncodeId(81867)));
}

// Measured at least 400 wide (the texts here are short) and as high as
// its five parts and six text heights.
TEST_F(ActConciseOfferTest, MeasuresAtLeast400Wide) {
    FrameSize size = {};
    FrameMsgMeasure measure = {2000, 2000, &size};
    IFrameSend(FrameFromId(m_dialog), FRAME_MSG_MEASURE, &measure, nullptr);
    EXPECT_GE(size.width, 400.0f);
    const float f = FrameGetTextHeight(m_dialog);
    ASSERT_GT(f, 0.0f);
    float parts = 0;
    for (uint32_t code : {ACT_CONCISE_CHILD_USE, ACT_CONCISE_CHILD_KEEP})
        parts += FrameMeasure(FrameGetChild(m_dialog, code), FrameSize{1.0e6f, 1.0e6f}).height;
    for (uint32_t code : {ACT_CONCISE_CHILD_QUESTION, ACT_CONCISE_CHILD_FULL, ACT_CONCISE_CHILD_CONCISE})
        parts += FrameMeasure(FrameGetChild(m_dialog, code), FrameSize{size.width, 1.0e6f}).height;
    ASSERT_GT(parts, 0.0f);
    EXPECT_FLOAT_EQ(size.height, parts + 6 * f);
}

}  // namespace
