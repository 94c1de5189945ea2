// The upkeep information tip over the recording fake of the game: the
// skill's name, the agent's name or text 704, the fixed line, a column.
#include <string>

#include "engine/controls/ctl_test.h"
#include "engine/frame/frame_int.h"
#include "game/const/constskill.h"
#include "game/ui/game/gmupkeepinfo.h"
#include "testsupport/codedread.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/vh_test.h"

namespace {

using vhtest::FakeSkillWorld;

// The fake world is shared between tests, so it is reset on both sides of each one: after the base
// is set up and before it is torn down.
class GmUpkeepInfoTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        vhtest::FakeSkillWorldReset();
    }
    void TearDown() override {
        vhtest::FakeSkillWorldReset();
        CtlTest::TearDown();
    }
    // Reads a line back in the readable form the expectations use, such as #704 for a text id; a
    // line without coded text gives an empty string.
    static std::wstring Text(uint32_t tip, uint32_t code) {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(tip, code), &coded);
        return coded.Count() ? vhtest::CodedRead(coded.Ptr()) : L"";
    }
};

TEST_F(GmUpkeepInfoTest, TheAgentIsNamedOnlyThroughItsCharacterView) {
    // Takes the first skill from id 1 up that has a name text, so the test depends on no
    // particular skill.
    uint32_t skill = 1;
    while (!ConstSkillGet(skill)->nameText)
        ++skill;
    const std::wstring named = ctltest::Coded(L"Ogden");
    FakeSkillWorld().agentNames[30] = named;
    FakeSkillWorld().agentNames[31] = named;
    // Agent 31 is valid and named but has no character view, so it must show #704 just like agent
    // 0 and the unknown agent 32.
    FakeSkillWorld().charViews = {30};
    FakeSkillWorld().valid = {30, 31};
    const struct {
        uint32_t agent;
        std::wstring name;
    } cases[] = {{30, vhtest::CodedRead(named.c_str())}, {31, L"#704"}, {0, L"#704"}, {32, L"#704"}};
    // Each tip gets its own child code under the shared parent, 5 to 8.
    uint32_t code = 5;
    for (const auto& c : cases) {
        const GmUpkeepInfoCreate record = {7, skill, c.agent};
        const uint32_t tip = Make(parent, 0, code++, GmUpkeepInfoProc, &record);
        EXPECT_EQ(Text(tip, GM_UPKEEP_INFO_CHILD_SKILL), L"#" + std::to_wstring(ConstSkillGet(skill)->nameText));
        EXPECT_EQ(Text(tip, GM_UPKEEP_INFO_CHILD_AGENT), c.name) << c.agent;
        EXPECT_EQ(Text(tip, GM_UPKEEP_INFO_CHILD_LINE), L"#1114");
        EXPECT_TRUE(FrameTestStyles(tip, 0x20)) << "the class sets style 0x20";
    }
}

}  // namespace
