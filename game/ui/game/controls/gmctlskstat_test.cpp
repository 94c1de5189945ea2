// The skill statistic on the frame system with the graphics fake: its
// value texts per type, its tool tip, its layout and its measure. Texts are
// read back word by word (codedread).
#include <algorithm>
#include <string>

#include "engine/controls/ctl_test.h"
#include "engine/frame/frame_int.h"
#include "game/const/constskill.h"
#include "game/ui/game/controls/gmctlskstat.h"
#include "game/ui/game/skill.h"
#include "game/ui/uitip.h"
#include "testsupport/codedread.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/vh_test.h"

namespace {

using vhtest::CodedRead;

uint32_t SkStatTFind(bool (*wanted)(const SkillData&)) {
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        if (wanted(*ConstSkillGet(skill)))
            return skill;
    }
    return 0;
}

class GmCtlSkStatTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        vhtest::FakeSkillWorldReset();
    }
    void TearDown() override {
        vhtest::FakeSkillWorldReset();
        CtlTest::TearDown();
    }
    uint32_t Stat(uint32_t skill, uint32_t type, uint32_t code = 1) {
        const GmCtlSkStatCreate create = {skill, type};
        return Make(parent, 0, code, GmCtlSkStatProc, &create);
    }
    static std::wstring Value(uint32_t stat) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_VALUE), &coded);
        return coded.Count() ? CodedRead(coded.Ptr()) : L"";
    }
    static std::wstring TipText(uint32_t stat) {
        IFrameTipFollow(FrameFromId(stat));
        const uint32_t tip = FrameGetChild(0, FRAME_CODE_TOOLTIP);
        TArray<wchar_t> coded;
        if (tip)
            CtlTextMlGetCodedText(FrameGetChild(tip, UI_TIP_CHILD_TEXT), &coded);
        IFrameTipFollow(nullptr);
        return coded.Count() ? CodedRead(coded.Ptr()) : L"<no tip>";
    }
};

// Every type's value text from a row, with the adrenaline in strikes
// rounded up (30 is 2) and the icon each type shows.
TEST_F(GmCtlSkStatTest, ValueTextsAndIconsPerType) {
    const uint32_t skill = SkStatTFind([](const SkillData& s) { return s.activation != 0; });
    ASSERT_TRUE(skill);
    SkillData row = *ConstSkillGet(skill);
    row.adrenaline = 30;
    row.healthSacrifice = 17;
    row.recharge = 20;
    row.extraCost = 10;
    const std::wstring energy = std::to_wstring(*ConstSkillGetEnergy(row.energyIndex));
    const struct {
        uint32_t type;
        std::wstring text;
        uint32_t icon;
        uint32_t label;
    } cases[] = {
        {0, L"#3", 8, 3},
        {1, L"#4(1:2)", 4, 905},
        {2, L"#858(10:[#4(1:5)])", 5, 906},
        {3, L"#4(1:" + energy + L")", 1, 907},
        {4, L"#858(10:[#4(1:17)])", 7, 73188},
        {5, CodedRead(GmSkillFormatQuarters(GmSkillGetActivation(skill))), 2, 910},
        {6, L"#4(1:20)", 3, 908},
        {7, L"#5(1:1)", 0, 909},
        {8, L"#3", 6, 3},
        {9, L"#4(1:10)", 10, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, CodedRead(GmCtlSkStatValueTextOfRow(row, skill, c.type))) << c.type;
        EXPECT_EQ(c.icon, GmCtlSkStatIcon(c.type)) << c.type;
        EXPECT_EQ(c.label, GmCtlSkStatLabel(c.type)) << c.type;
    }
    for (uint32_t adrenaline : {25u, 26u, 50u, 51u, 250u}) {
        row.adrenaline = (uint16_t)adrenaline;
        EXPECT_EQ(L"#4(1:" + std::to_wstring((adrenaline + 24) / 25) + L")",
                  CodedRead(GmCtlSkStatValueTextOfRow(row, skill, GM_CTL_SKILL_STAT_ADRENALINE)));
    }
}

// A statistic's frame shows its value and icon, and its tip the type's
// label around the same value text.
TEST_F(GmCtlSkStatTest, TheFrameAndItsTipShowTheSameValue) {
    const uint32_t skill = SkStatTFind([](const SkillData& s) {
        return s.adrenaline != 0 && s.recharge != 0 && s.recharge != static_cast<uint32_t>(INT32_MAX);
    });
    ASSERT_TRUE(skill);
    const SkillData& row = *ConstSkillGet(skill);
    const struct {
        uint32_t type;
        std::wstring value;
    } cases[] = {
        {GM_CTL_SKILL_STAT_ADRENALINE, L"#4(1:" + std::to_wstring((row.adrenaline + 24) / 25) + L")"},
        {GM_CTL_SKILL_STAT_RECHARGE, L"#4(1:" + std::to_wstring(row.recharge) + L")"},
        {GM_CTL_SKILL_STAT_UNKNOWN, L"#3"},
        {GM_CTL_SKILL_STAT_UNKNOWN_2, L"#3"},
    };
    uint32_t code = 1;
    for (const auto& c : cases) {
        const uint32_t stat = Stat(skill, c.type, code++);
        EXPECT_EQ(c.value, Value(stat)) << c.type;
        EXPECT_EQ(GmCtlSkStatIcon(c.type), CtlImageListGetIndex(FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_ICON)));
        EXPECT_EQ(L"#" + std::to_wstring(GmCtlSkStatLabel(c.type)) + L"(10:[" + c.value + L"])", TipText(stat))
            << c.type;
    }
    EXPECT_NE(nullptr, IGmCtlSkStatIcons());
}

// The measure adds the widths (no gap) and takes the larger height; the
// layout puts the icon at the right edge and the value to its left.
TEST_F(GmCtlSkStatTest, MeasureAndLayout) {
    const uint32_t skill = SkStatTFind([](const SkillData& s) { return s.recharge != 0; });
    ASSERT_TRUE(skill);
    const uint32_t stat = Stat(skill, GM_CTL_SKILL_STAT_RECHARGE);
    const uint32_t icon = FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_ICON);
    const uint32_t value = FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_VALUE);
    // The fake decode gives text ids nothing: a literal stands in for the value.
    CtlTextSetText(value, L"12");
    const FrameSize iconSize = FrameMeasure(icon, {0, 0});
    const FrameSize valueSize = FrameMeasure(value, {0, 0});
    ASSERT_GT(valueSize.width, 0.0f);
    const FrameSize whole = FrameMeasure(stat, {0, 0});
    EXPECT_FLOAT_EQ(iconSize.width + valueSize.width, whole.width);
    EXPECT_FLOAT_EQ(std::max(iconSize.height, valueSize.height), whole.height);

    FrameSetRect(stat, {100, 100}, {whole.width + 10, 30});
    Paint();
    FramePoint iconPos, valuePos;
    FrameSize iconPlaced, valuePlaced;
    FrameGetPlacement(icon, &iconPos, &iconPlaced, nullptr, nullptr);
    FrameGetPlacement(value, &valuePos, &valuePlaced, nullptr, nullptr);
    EXPECT_FLOAT_EQ(whole.width + 10, iconPos.x + iconPlaced.width);
    EXPECT_FLOAT_EQ(iconPos.x, valuePos.x + valuePlaced.width);
}

}  // namespace
