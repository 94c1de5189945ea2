// The skill tooltip on the frame system with the graphics fake and the
// recording fake of the game: its children, the hint line, what refreshes
// it and its measure. Texts are read back word by word (codedread).
#include <functional>
#include <string>

#include "engine/controls/ctl_test.h"
#include "engine/frame/frame_int.h"
#include "game/char/charattrib.h"
#include "game/const/const.h"
#include "game/const/constskill.h"
#include "game/pref/prapi.h"
#include "game/ui/game/controls/gmctlskstat.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/skill.h"
#include "testsupport/codedread.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/vh_test.h"

namespace {

using vhtest::CodedRead;
using vhtest::FakeSkillWorld;

// The tests create tips through one helper, read the children's texts back as words and compare
// them with what the skill helpers return directly. Skills are picked from the constant data by
// their properties, so no test rests on a fixed id. The fake world is shared state: it is reset
// and given one controlled agent and one hero before each test, and reset again afterwards.
constexpr uint32_t TIP_T_ME = 20;
constexpr uint32_t TIP_T_HERO = 40;

// Returns the lowest matching id. The search starts at 1, which leaves 0 free to mean that nothing
// matched; the tests assert on that before they use the result.
uint32_t TipTFind(const std::function<bool(const SkillData&)>& wanted) {
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        if (wanted(*ConstSkillGet(skill)))
            return skill;
    }
    return 0;
}

// The negation of GmTipSkillHasStat over all seven stats. The two must change together, or a skill
// picked here as bare would show icons.
bool TipTHasNoStats(const SkillData& s) {
    return !s.adrenaline && !*ConstSkillGetEnergy(s.energyIndex) && !s.healthSacrifice && s.activation == 0 &&
           (s.recharge == 0 || s.recharge == static_cast<uint32_t>(INT32_MAX)) && s.value3Base != 0x20000 &&
           !(s.extraCost && (s.flags & SKILLFLAG_EXTRA_COST));
}

class GmTipSkillTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        vhtest::FakeSkillWorldReset();
        FakeSkillWorld().controlled = TIP_T_ME;
        FakeSkillWorld().heroes = {TIP_T_HERO};
    }
    void TearDown() override {
        vhtest::FakeSkillWorldReset();
        CtlTest::TearDown();
    }
    // The code names the child under the shared parent, so tests that keep several tips open give
    // each its own; 9 serves the first or only one.
    uint32_t Tip(const TipSkillMsgCreate& record, uint32_t code = 9) {
        return Make(parent, 0, code, GmTipSkillProc, &record);
    }
    static std::wstring Text(uint32_t tip, uint32_t code) {
        const uint32_t child = FrameGetChild(tip, code);
        // A missing child reads differently from a child with empty text, so a comparison can tell
        // the two apart.
        if (!child)
            return L"<none>";
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(child, &coded);
        return coded.Count() ? CodedRead(coded.Ptr()) : L"";
    }
    // Lists the codes in ascending order, which is not the order in which the icons are laid out.
    static std::vector<uint32_t> StatChildren(uint32_t tip) {
        std::vector<uint32_t> codes;
        for (uint32_t code = 0; code < GM_CTL_SKILL_STAT_TYPES; ++code) {
            if (FrameGetChild(tip, code))
                codes.push_back(code);
        }
        return codes;
    }
};

TEST_F(GmTipSkillTest, NoCostsAndNoTimesShowOnlyNameAndDescription) {
    const uint32_t bare = TipTFind(TipTHasNoStats);
    // Energy, activation and recharge must all be present, with a recharge that is not INT32_MAX,
    // because that value gets no icon.
    const uint32_t costly = TipTFind([](const SkillData& s) {
        return *ConstSkillGetEnergy(s.energyIndex) != 0 && s.activation != 0 && s.recharge != 0 &&
               s.recharge != static_cast<uint32_t>(INT32_MAX);
    });
    ASSERT_TRUE(bare && costly);
    // The record's values are skill, flags, power type, agent and rank. Here the rank is a fixed
    // 4, so agent 0 plays no part.
    const uint32_t tip = Tip({bare, 0, GM_TIP_SKILL_POWER_RANK, 0, 4});
    EXPECT_TRUE(StatChildren(tip).empty());
    EXPECT_EQ(Text(tip, GM_TIP_SKILL_CHILD_NAME), L"#" + std::to_wstring(ConstSkillGet(bare)->nameText));
    EXPECT_EQ(Text(tip, GM_TIP_SKILL_CHILD_DESCRIPTION), CodedRead(GmSkillGetDescriptionAtRank(bare, 4)));

    const uint32_t full = Tip({costly, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0}, 10);
    const std::vector<uint32_t> stats = StatChildren(full);
    // Checks only that these three are among the icons, since the skill found may carry further
    // stats.
    for (uint32_t stat : {GM_CTL_SKILL_STAT_ENERGY, GM_CTL_SKILL_STAT_ACTIVATION, GM_CTL_SKILL_STAT_RECHARGE})
        EXPECT_NE(std::find(stats.begin(), stats.end(), stat), stats.end()) << stat;
    EXPECT_EQ(Text(full, GM_TIP_SKILL_CHILD_DESCRIPTION), CodedRead(GmSkillGetDescriptionRange(costly)));
}

TEST_F(GmTipSkillTest, TheHintNamesTheKeyBoundToTheSuppressAction) {
    const uint32_t skill = TipTFind(TipTHasNoStats);
    ASSERT_TRUE(skill);
    const std::wstring description = CodedRead(GmSkillGetDescriptionAtRank(skill, 2));
    // Unbound: the action's own name.
    const uint32_t unbound = Tip({skill, FLAG_SHOW_ENABLE_AI_HINT, GM_TIP_SKILL_POWER_RANK, TIP_T_HERO, 2}, 1);
    // In the words read back, #7 is the line break and #56680 the hint, with the key's text in the
    // brackets.
    EXPECT_EQ(Text(unbound, GM_TIP_SKILL_CHILD_DESCRIPTION),
              description + L" + #7 + #56680(10:[" + CodedRead(ConstKeyGetKeyText(GM_SKILL_KEY_ACTION_SUPPRESS)) + L"])");
    // Key 40 bound to it.
    uint32_t table[FRAME_KEY_REMAP_COUNT];
    // The whole table is read first, so that writing it back changes entry 40 and leaves the other
    // bindings as they were.
    FrameGetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
    table[40] = GM_SKILL_KEY_ACTION_SUPPRESS;
    FrameSetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
    const std::wstring key = CodedRead(ConstKeyGetKeyText(40));
    const uint32_t enable = Tip({skill, FLAG_SHOW_ENABLE_AI_HINT, GM_TIP_SKILL_POWER_RANK, TIP_T_HERO, 2}, 2);
    EXPECT_EQ(Text(enable, GM_TIP_SKILL_CHILD_DESCRIPTION), description + L" + #7 + #56680(10:[" + key + L"])");
    // Same skill, rank and key as the tip before; only the flag differs, so only the hint's text
    // id changes, from 56680 to 54515.
    const uint32_t hint = Tip({skill, GM_TIP_SKILL_FLAG_SHOW_HINT, GM_TIP_SKILL_POWER_RANK, TIP_T_HERO, 2}, 3);
    EXPECT_EQ(Text(hint, GM_TIP_SKILL_CHILD_DESCRIPTION), description + L" + #7 + #54515(10:[" + key + L"])");

}

TEST_F(GmTipSkillTest, AnAttributeChangeRefreshesOnlyTheAgentsRank) {
    // The skill's first value must differ between its base and its maximum, and its concise text
    // from its full one. Otherwise the checks for an unchanged text below could pass even after an
    // unwanted refresh.
    const uint32_t skill = TipTFind([](const SkillData& s) {
        return s.title == CONST_TITLES && s.attribute != CHAR_ATTRIBS && s.value1Base != s.value1Max &&
               s.conciseText != s.descText;
    });
    ASSERT_TRUE(skill);
    const uint32_t attribute = ConstSkillGet(skill)->attribute;
    FakeSkillWorld().attributes[{TIP_T_ME, attribute}] = 5;
    // One tip follows the agent, whose attribute is 5, and the other is fixed at rank 5, so both
    // start with the same text.
    const uint32_t own = Tip({skill, 0, GM_TIP_SKILL_POWER_AGENT, TIP_T_ME, 0}, 1);
    const uint32_t fixed = Tip({skill, 0, GM_TIP_SKILL_POWER_RANK, TIP_T_ME, 5}, 2);
    const std::wstring atFive = CodedRead(GmSkillGetDescriptionAtRank(skill, 5));
    EXPECT_EQ(Text(own, GM_TIP_SKILL_CHILD_DESCRIPTION), atFive);
    EXPECT_EQ(Text(fixed, GM_TIP_SKILL_CHILD_DESCRIPTION), atFive);

    // The concise preference changes unannounced; only a refresh shows it.
    FakeSkillWorld().prefFlags[GM_SKILL_PREF_FLAG_CONCISE] = 1;
    // The rank moves to 9 before any broadcast, so a tip that refreshed on an unrelated message
    // would no longer show the text for 5.
    FakeSkillWorld().attributes[{TIP_T_ME, attribute}] = 9;
    // Picks an attribute sure to differ from the skill's: 1 when that is 0, otherwise 0.
    AttribRecord other = {attribute == 0 ? 1u : 0u, 3, 3, 0, 0};
    CharAttribRecordMsg unrelated = {TIP_T_ME, &other};
    FrameBroadcastMessage(CHAR_MSG_ATTRIB_RECORD, &unrelated, nullptr);
    EXPECT_EQ(Text(own, GM_TIP_SKILL_CHILD_DESCRIPTION), atFive) << "another attribute";
    AttribRecord record = {attribute, 9, 9, 0, 0};
    CharAttribRecordMsg strangers = {TIP_T_HERO, &record};
    FrameBroadcastMessage(CHAR_MSG_ATTRIB_RECORD, &strangers, nullptr);
    EXPECT_EQ(Text(own, GM_TIP_SKILL_CHILD_DESCRIPTION), atFive) << "another agent";
    CharAttribRecordMsg change = {TIP_T_ME, &record};
    // Agent and attribute both match now, so the first tip shows rank 9. The fixed tip never
    // registered for this message and keeps its text.
    FrameBroadcastMessage(CHAR_MSG_ATTRIB_RECORD, &change, nullptr);
    EXPECT_EQ(Text(own, GM_TIP_SKILL_CHILD_DESCRIPTION), CodedRead(GmSkillGetDescriptionAtRank(skill, 9)));
    EXPECT_EQ(Text(fixed, GM_TIP_SKILL_CHILD_DESCRIPTION), atFive) << "power type 2 keeps its text";

    // The concise preference's own broadcast refreshes every tooltip.
    PrefMsgChange flag = {GM_SKILL_PREF_FLAG_CONCISE, 1};
    FrameBroadcastMessage(PREF_MSG_FLAG, &flag, nullptr);
    EXPECT_EQ(Text(fixed, GM_TIP_SKILL_CHILD_DESCRIPTION), CodedRead(GmSkillGetDescriptionAtRank(skill, 5)));
    // The rank is still 5, so the difference can only come from the concise wording.
    EXPECT_NE(Text(fixed, GM_TIP_SKILL_CHILD_DESCRIPTION), atFive);
}

TEST_F(GmTipSkillTest, AShortNameWithALongDescriptionIsAtLeast200Wide) {
    const uint32_t skill = TipTFind(TipTHasNoStats);
    ASSERT_TRUE(skill);
    const uint32_t tip = Tip({skill, 0, GM_TIP_SKILL_POWER_RANK, 0, 1});
    // Both texts are replaced after the build, so the sizes no longer depend on the skill's own
    // texts.
    CtlTextMlSetCodedText(FrameGetChild(tip, GM_TIP_SKILL_CHILD_NAME), ctltest::Coded(L"Hex").c_str());
    std::wstring text;
    for (int i = 0; i < 40; ++i)
        text += L"word ";
    CtlTextMlSetCodedText(FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESCRIPTION), ctltest::Coded(text).c_str());
    Paint();
    const FrameSize name = FrameMeasure(FrameGetChild(tip, GM_TIP_SKILL_CHILD_NAME), {1e6f, 1e6f});
    ASSERT_GT(name.width, 0.0f);
    // With no icons the head is the name plus 2, so a name below 100 keeps it under 200 and the
    // minimum width applies.
    ASSERT_LT(name.width, 100.0f);
    // The tooltip's own answer (the frame adds the tooltip frame's insets).
    FrameSize size = {};
    FrameMsgMeasure measure = {1e6f, 1e6f, &size};
    IFrameSend(FrameFromId(tip), FRAME_MSG_MEASURE, &measure, nullptr);
    EXPECT_GE(size.width, 200.0f - 1e-3f);
    const FrameSize wrapped = FrameMeasure(FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESCRIPTION), {200.0f, 1e6f});
    // Without icons the head is as high as the name; 5 is the gap above the description.
    EXPECT_FLOAT_EQ(size.height, name.height + 5 + wrapped.height);
    EXPECT_GT(wrapped.height, name.height) << "the description wraps at 200";
}

}  // namespace
