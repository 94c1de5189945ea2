// The skill helpers over the recording fake of the game (testsupport's
// fakeskillworld) and the generated skill, mission and sealed-deck tables:
// the target a slot's skill goes to, where a skill may be used, ranks, and
// the texts read back word by word (testsupport's codedread).
#include <cstdio>
#include <functional>
#include <string>

#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_test.h"
#include "engine/text/text_int.h"
#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/ui/game/skill.h"
#include "testsupport/codedread.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

// The skill windows encode with the real text module (their texts are read
// back word by word) and their text controls decode through the decoding
// fake (vh_faketext): the text module's decoded-string cache, which only the
// real decoder fills, is left out.
void ITextInitCache(TextContext*) {}
void ITextDestroyCache(TextContext*) {}

namespace {

using vhtest::CodedRead;
using vhtest::FakeSkillCall;
using vhtest::FakeSkillWorld;

// The agent ids are arbitrary but must differ from each other and from 0. 0 stands for no agent or
// no target in the calls below, and the fake's recorded calls tell agents apart by number alone.
constexpr uint32_t SK_T_ME = 20;        // the controlled character
constexpr uint32_t SK_T_FOE = 30;       // a selected agent
constexpr uint32_t SK_T_AUTO = 31;      // the automatic target
constexpr uint32_t SK_T_HERO = 40;
// A key number, used as an index into the key remap table, so it has to stay below
// FRAME_KEY_REMAP_COUNT.
constexpr uint32_t SK_T_MODIFIER_KEY = 60;

// Walks the generated table from skill 1 and returns the first match, or 0 when no skill fits.
// Skill 0 is never tried, so 0 is free to mean "not found", and callers assert the result before
// using it as an index. Searching by property keeps the tests from depending on fixed skill ids.
uint32_t SkTFind(const std::function<bool(const SkillData&)>& wanted) {
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        if (wanted(*ConstSkillGet(skill)))
            return skill;
    }
    return 0;
}

// Turns coded text into a readable form for comparison. "#4(1:22)" is text 4 with number argument
// 1 set to 22, "7:'...'" is a literal string argument, "10:[...]" is an argument that is coded
// text itself, and " + " joins pieces placed one after another. The result is a string of its own,
// so it outlives the buffer that was read.
std::wstring SkTRead(const wchar_t* coded) {
    return CodedRead(coded);
}

// The reading of a text that takes no arguments: 948 gives "#948".
std::wstring SkTId(uint32_t textId) {
    return L"#" + std::to_wstring(textId);
}

// Fixture that starts each test from the same small world: one controlled character, a foe, an
// automatic target and a hero, all with a view. Tests change the fake's fields directly and then
// call the helper.
class GmSkillHelpersTest : public frametest::FrameTest {
protected:
    // The base fixture comes first, since the key remap calls below belong to the frame system it
    // sets up. The fake is reset before it is filled, otherwise the reset would wipe these values.
    void SetUp() override {
        FrameTest::SetUp();
        vhtest::FakeSkillWorldReset();
        FakeSkillWorld().controlled = SK_T_ME;
        FakeSkillWorld().valid = {SK_T_ME, SK_T_FOE, SK_T_AUTO, SK_T_HERO};
        FakeSkillWorld().heroes = {SK_T_HERO};
        // Key SK_T_MODIFIER_KEY acts as the modifier action.
        uint32_t table[FRAME_KEY_REMAP_COUNT];
        // The whole table is read, one entry changed and the whole table written back, so the
        // other keys keep their mapping.
        FrameGetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
        table[SK_T_MODIFIER_KEY] = GM_SKILL_KEY_ACTION_MODIFIER;
        FrameSetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
    }
    // Undone in the reverse order of SetUp: the fake's state goes first, then the frame system.
    void TearDown() override {
        vhtest::FakeSkillWorldReset();
        FrameTest::TearDown();
    }
    // Puts a skill in one hotkey slot of an agent. The fake keys slots by agent and slot number,
    // so filling slot 2 leaves slot 3 empty.
    static void Slot(uint32_t agent, uint32_t slot, uint32_t skill) {
        FakeSkillWorld().slots[{agent, slot}].skill = skill;
        FakeSkillWorld().slots[{agent, slot}].copy = 0;
    }
};

// No slot is filled here, so slot 3 holds no skill. The helper has to return 0 and must not reach
// the game's UseSkill call at all.
TEST_F(GmSkillHelpersTest, AnEmptySlotSendsNothing) {
    EXPECT_EQ(GmSkillUseHotkey(SK_T_ME, 3), 0u);
    EXPECT_TRUE(vhtest::FakeSkillWorldTakeCalls().empty());
}

// Covers the order of choice for a skill with a non-zero target rule: the selection, then the
// user, then the automatic target. A candidate must be accepted by the rule. If all three fail,
// the refused selection is still sent, so the game gets a request rather than silence.
TEST_F(GmSkillHelpersTest, TheRulePicksTheSelectionTheUserOrTheAutomaticTarget) {
    const uint32_t skill = SkTFind([](const SkillData& s) { return s.targetRule != 0; });
    ASSERT_TRUE(skill);
    const uint32_t rule = ConstSkillGet(skill)->targetRule;
    // The recorded UseSkill arguments are agent, slot, target and modifier. In the third row 30
    // and 20 are refused and 31 is accepted, so 31 is sent as target and then made the selection.
    // In the fourth row 31 has no view, so the target falls back to 30 and the selection stays as
    // it was.
    const struct {
        const char* name;
        uint32_t selected, automatic;
        std::set<uint32_t> accepted, withView;
        std::vector<FakeSkillCall> calls;
    } cases[] = {
        {"the selection", SK_T_FOE, SK_T_AUTO, {SK_T_FOE, SK_T_ME, SK_T_AUTO}, {SK_T_ME, SK_T_FOE, SK_T_AUTO},
         {{"UseSkill", {SK_T_ME, 2, SK_T_FOE, 0}}}},
        {"refused selection, the user", SK_T_FOE, SK_T_AUTO, {SK_T_ME, SK_T_AUTO}, {SK_T_ME, SK_T_FOE, SK_T_AUTO},
         {{"UseSkill", {SK_T_ME, 2, SK_T_ME, 0}}}},
        {"both refused, the automatic target becomes the selection", SK_T_FOE, SK_T_AUTO, {SK_T_AUTO},
         {SK_T_ME, SK_T_FOE, SK_T_AUTO},
         {{"UseSkill", {SK_T_ME, 2, SK_T_AUTO, 0}}, {"SetSelectedAgent", {SK_T_AUTO}}}},
        {"an automatic target without a view", SK_T_FOE, SK_T_AUTO, {SK_T_AUTO}, {SK_T_ME, SK_T_FOE},
         {{"UseSkill", {SK_T_ME, 2, SK_T_FOE, 0}}}},
        {"all refused: the refused selection", SK_T_FOE, SK_T_AUTO, {}, {SK_T_ME, SK_T_FOE, SK_T_AUTO},
         {{"UseSkill", {SK_T_ME, 2, SK_T_FOE, 0}}}},
        {"a selection without a view is dropped", SK_T_FOE, 0, {SK_T_FOE}, {SK_T_ME},
         {{"UseSkill", {SK_T_ME, 2, 0, 0}}}},
        {"nothing selected", 0, 0, {}, {SK_T_ME}, {{"UseSkill", {SK_T_ME, 2, 0, 0}}}},
    };
    for (const auto& c : cases) {
        Slot(SK_T_ME, 2, skill);
        FakeSkillWorld().selected = c.selected;
        FakeSkillWorld().autoTarget = c.automatic;
        // Replaces the set from SetUp: only the agents listed in the row have a view.
        FakeSkillWorld().valid = c.withView;
        // Acceptance is keyed by rule and agent and would otherwise pile up over the rows: agent
        // 30, accepted in the first row, would still be accepted in the second and hide the
        // fallback to the user.
        FakeSkillWorld().accepted.clear();
        for (uint32_t agent : c.accepted)
            FakeSkillWorld().accepted.insert({rule, agent});
        // An arbitrary non-zero result, which shows that the helper hands back what the game's
        // call returned.
        FakeSkillWorld().useResult = 7;
        EXPECT_EQ(GmSkillUseHotkey(SK_T_ME, 2), 7u) << c.name;
        // Taking the calls must also empty the record, since each row is compared with its own
        // calls only. The comparison covers order too: UseSkill comes before SetSelectedAgent.
        EXPECT_EQ(vhtest::FakeSkillWorldTakeCalls(), c.calls) << c.name;
    }
}

// With target rule 0 the target stays 0 even though an agent is selected and marked as accepted.
// The last UseSkill argument is 1 only while a key mapped to the modifier action is down and the
// player is not an observer.
TEST_F(GmSkillHelpersTest, TargetRuleZeroSendsNoTargetAndTheModifierFollowsTheKey) {
    const uint32_t skill = SkTFind([](const SkillData& s) { return s.targetRule == 0 && s.type != 0; });
    ASSERT_TRUE(skill);
    Slot(SK_T_ME, 0, skill);
    FakeSkillWorld().selected = SK_T_FOE;
    // Acceptance for rule 0 is granted on purpose, so a target of 0 can only come from the rule
    // itself and not from a refusal.
    FakeSkillWorld().accepted = {{0, SK_T_FOE}};
    const struct {
        bool keyDown, observer;
        uint32_t modifier;
    } cases[] = {{false, false, 0}, {true, false, 1}, {true, true, 0}};
    for (const auto& c : cases) {
        FakeSkillWorld().keysDown.clear();
        if (c.keyDown)
            FakeSkillWorld().keysDown.insert(SK_T_MODIFIER_KEY);
        FakeSkillWorld().observer = c.observer;
        GmSkillUseHotkey(SK_T_ME, 0);
        const std::vector<FakeSkillCall> want = {{"UseSkill", {SK_T_ME, 0, 0, c.modifier}}};
        EXPECT_EQ(vhtest::FakeSkillWorldTakeCalls(), want) << c.keyDown << c.observer;
    }
}

// Each call breaks one precondition: a missing agent, a slot past the last one (8 is the first
// index out of range), an agent other than the controlled one, and a skill or agent id of 0. The
// expected strings are the asserted expressions, so rewording an assertion in the helpers breaks
// this test.
TEST_F(GmSkillHelpersTest, WrongCallersAreFatal) {
    EXPECT_ASSERTS(GmSkillUseHotkey(0, 1), "agentId");
    EXPECT_ASSERTS(GmSkillUseHotkey(SK_T_ME, 8), "hotkeyIndex < CHAR_SKILL_HOTKEYS");
    EXPECT_ASSERTS(GmSkillUseHotkey(SK_T_FOE, 1), "CharCliAgentGetControlled() == agentId");
    EXPECT_ASSERTS(GmSkillGetAgentRank(0, SK_T_ME), "skillId");
    EXPECT_ASSERTS(GmSkillGetAgentRank(1, 0), "agentId");
}

// A skill takes its rank from a title track if it has a title, otherwise from its attribute,
// otherwise it has rank 0. CONST_TITLES and CHAR_ATTRIBS, one past the last valid index, mark "no
// title" and "no attribute".
TEST_F(GmSkillHelpersTest, RanksFromAttributesAndTitles) {
    const uint32_t attributeSkill = SkTFind([](const SkillData& s) { return s.title == CONST_TITLES && s.attribute != CHAR_ATTRIBS; });
    const uint32_t plainSkill = SkTFind([](const SkillData& s) { return s.title == CONST_TITLES && s.attribute == CHAR_ATTRIBS; });
    const uint32_t titleSkill = SkTFind([](const SkillData& s) { return s.title != CONST_TITLES; });
    ASSERT_TRUE(attributeSkill && plainSkill && titleSkill);
    const uint32_t attribute = ConstSkillGet(attributeSkill)->attribute;
    const uint32_t title = ConstSkillGet(titleSkill)->title;
    FakeSkillWorld().attributes[{SK_T_ME, attribute}] = 9;
    // The rank is unsigned, so a level of -2 passed through unchanged would turn into a huge rank.
    FakeSkillWorld().attributes[{SK_T_HERO, attribute}] = -2;
    EXPECT_EQ(GmSkillGetAgentRank(attributeSkill, SK_T_ME), 9u);
    EXPECT_EQ(GmSkillGetAgentRank(attributeSkill, SK_T_HERO), 0u) << "a negative level counts as 0";
    EXPECT_EQ(GmSkillGetAgentRank(plainSkill, SK_T_ME), 0u);

    // Title ranks grow with the points and reach the cap of 15 at half the track's maximum. With a
    // maximum of 1000, 500 points give 15, 1000 points still give 15, and 250 points give 7.5, cut
    // to 7.
    const struct {
        const char* name;
        bool held;
        uint32_t maxPoints, trackFlags, points;
        uint32_t rank;
    } cases[] = {
        {"half the maximum", true, 1000, 0, 500, 15},
        {"the maximum", true, 1000, 0, 1000, 15},
        {"a quarter", true, 1000, 0, 250, 7},
        {"nothing yet", true, 1000, 0, 0, 0},
        {"a maximum of 0", true, 0, 0, 400, 0},
        {"a track counted in tenths", true, 1000, 1, 500, 0},
        {"a title not held", false, 1000, 0, 500, 0},
    };
    for (const auto& c : cases) {
        FakeSkillWorld().titles.clear();
        if (c.held)
            FakeSkillWorld().titles[title] = {4, c.maxPoints};
        // 4 is the track number that the title entry above refers to. The track is filled even
        // when the title is not held, so the 0 in that row comes from the missing title and not
        // from missing points.
        FakeSkillWorld().tracks[4] = {c.trackFlags, c.points};
        // 99 is no possible rank, so a call that leaves without assigning shows up in the
        // comparison.
        uint32_t rank = 99;
        // An assertion raised inside the helper is caught and reported under the row's name. This
        // matters most for the row with a maximum of 0, which must give rank 0 without failing.
        const auto failure = vhtest::CatchAssertion([&] { rank = GmSkillGetAgentRank(titleSkill, SK_T_ME); });
        EXPECT_FALSE(failure) << c.name;
        EXPECT_EQ(rank, c.rank) << c.name;
        EXPECT_EQ(GmSkillGetAgentRank(titleSkill, SK_T_HERO), 0u) << "a hero's title rank: " << c.name;
    }
    // Title ranks are known for the controlled character, and a hero reads as 0, but any other
    // agent such as the foe is a caller's mistake.
    EXPECT_ASSERTS(GmSkillGetAgentRank(titleSkill, SK_T_FOE), "CharCliAgentGetControlled() == agentId");
}

// A value runs in a straight line from base at rank 0 to max at rank 15. For 10 to 25 at rank 12
// that is 10 + 15 * 12 / 15 = 22. Equal base and max give a bare number without colour, even over
// a range of ranks. Equal ranks give one coloured number, and different ranks give text 859 with
// both ends. The last row starts at -20, which is shown as 0.
TEST_F(GmSkillHelpersTest, ParametersAreColouredOnlyWhenTheyVary) {
    const std::wstring open = L"#8(7:'<c=#8fff8f>')";
    const std::wstring close = L"#8(7:'</c>')";
    const struct {
        int32_t base, max;
        uint32_t low, high;
        std::wstring text;
    } cases[] = {
        {10, 10, 0, 12, L"#4(1:10)"},
        {10, 25, 12, 12, open + L" + #4(1:22) + " + close},
        {10, 25, 0, 12, open + L" + #859(1:10, 2:22) + " + close},
        {10, 25, 0, 0, open + L" + #4(1:10) + " + close},
        {-20, 10, 0, 15, open + L" + #859(1:0, 2:10) + " + close},
    };
    for (const auto& c : cases) {
        TextWordArray buffer;
        GmSkillAppendParamText(&buffer, c.base, c.max, c.low, c.high);
        EXPECT_EQ(SkTRead(buffer.Ptr()), c.text) << c.base << " " << c.max << " " << c.low << ".." << c.high;
    }
}

// Text 876 joins type, body and source as arguments 10, 11 and 12. A skill whose type has no text
// uses 877 instead, where the body moves to 10 and the source to 11. The source is text 878 around
// an attribute's name, or 97702 around a title's name.
TEST_F(GmSkillHelpersTest, DescriptionsJoinTypeBodyAndSource) {
    // A type without a text (17) and an attribute; a title skill.
    const uint32_t untyped = SkTFind([](const SkillData& s) {
        return s.type == 17 && s.title == CONST_TITLES && s.attribute != CHAR_ATTRIBS;
    });
    const uint32_t titled = SkTFind([](const SkillData& s) {
        return s.type == 22 && s.title != CONST_TITLES && (s.title == 40 || s.profession == 2 || s.profession == 8);
    });
    ASSERT_TRUE(untyped && titled);
    const SkillData& u = *ConstSkillGet(untyped);
    // Builds the expected parameter with the helper that the test above checks on its own, so a
    // failure here points at how the parts are joined.
    auto param = [](int32_t base, int32_t max, uint32_t low, uint32_t high) {
        TextWordArray buffer;
        GmSkillAppendParamText(&buffer, base, max, low, high);
        return SkTRead(buffer.Ptr());
    };
    const std::wstring body = L"#" + std::to_wstring(u.conciseText) + L"(10:[" + param(u.value1Base, u.value1Max, 0, 12) +
                              L"], 11:[" + param(u.value2Base, u.value2Max, 0, 12) + L"], 12:[" +
                              param(u.value3Base, u.value3Max, 0, 12) + L"])";
    const std::wstring source = L"#878(10:[" + SkTId(ConstAttribGetNameText(u.attribute)) + L"])";
    EXPECT_EQ(SkTRead(GmSkillGetDescription(untyped, 0, 12, 1)), L"#877(10:[" + body + L"], 11:[" + source + L"])");
    // The range variant has no concise argument and follows the preference. With the flag set it
    // must give the same text as the explicit call above, which also shows that an attribute
    // skill's range is 0 to 12.
    FakeSkillWorld().prefFlags[GM_SKILL_PREF_FLAG_CONCISE] = 1;
    EXPECT_EQ(SkTRead(GmSkillGetDescriptionRange(untyped)), L"#877(10:[" + body + L"], 11:[" + source + L"])");

    {
        const SkillData& t = *ConstSkillGet(titled);
        const std::wstring read = SkTRead(GmSkillGetDescriptionRange(titled));
        const uint32_t elite = (t.flags & SKILLFLAG_ELITE) ? 1 : 0;
        // Title 40 is looked at before the profession, and the elite text directly follows the
        // plain one: an elite skill of profession 2 without title 40 gets 932 + 1 = 933.
        const uint32_t type = (t.title == 40 ? 73526 : t.profession == 2 ? 932 : 934) + elite;
        // rfind with start position 0 can only match at the very beginning, so this is a prefix
        // test.
        EXPECT_EQ(read.rfind(L"#876(10:[#" + std::to_wstring(type) + L"], 11:[#" + std::to_wstring(t.conciseText), 0), 0u)
            << std::string(read.begin(), read.end());
        const std::wstring titleSource =
            L", 12:[#97702(10:[" + SkTId(ConstTitleGet(t.title)->nameText) + L"])])";
        // Compares the tail alone, which leaves the parameters in the middle to the next check.
        EXPECT_EQ(read.substr(read.size() - titleSource.size()), titleSource);
        // Argument 2 of the range text is its upper end, so the value at rank 15 must appear
        // there, not the one at rank 12 that attribute skills use.
        EXPECT_NE(read.find(L"2:" + std::to_wstring(ConstSkillScaleValue(15, t.value1Base, t.value1Max))), std::wstring::npos)
            << "a title skill's range ends at rank 15";
    }
}

// Checks which text names a skill's type. The touch variant appears only when the concise
// preference is on and the plain name is not asked for, so the same skill reads 948, then 64891,
// then 948 again.
TEST_F(GmSkillHelpersTest, TypeTextsFollowTheTablesAndTheConcisePreference) {
    const uint32_t touch = SkTFind([](const SkillData& s) {
        return s.type == 4 && (s.flags & SKILLFLAG_TOUCH) && !(s.flags & (SKILLFLAG_HALF_RANGE | SKILLFLAG_ELITE));
    });
    ASSERT_TRUE(touch);
    EXPECT_EQ(GmSkillGetTypeText(touch, false), 948u) << "full descriptions drop the touch variant";
    FakeSkillWorld().prefFlags[GM_SKILL_PREF_FLAG_CONCISE] = 1;
    EXPECT_EQ(GmSkillGetTypeText(touch, false), 64891u);
    EXPECT_EQ(GmSkillGetTypeText(touch, true), 948u) << "the plain name has no variant";
    EXPECT_EQ(SkTRead(GmSkillGetTypeName(touch)), L"#948");

    // The expected text belongs to the exact combination of type and flags. A flag the type has no
    // entry for is not ignored: type 1 gives 34036 without flags, but the unknown text 3 as soon
    // as the elite flag is added.
    const struct {
        uint32_t type, flags, text;
    } types[] = {
        {1, 0, 34036},
        {3, SKILLFLAG_ELITE, 957},
        {5, SKILLFLAG_HALF_RANGE | SKILLFLAG_ELITE, 71976},
        {6, 0x800000, 92313},
        {6, 0x800000 | SKILLFLAG_ELITE, 92312},
        {7, SKILLFLAG_TOUCH | SKILLFLAG_ELITE, 64884},
        {10, SKILLFLAG_HALF_RANGE, 71979},
        {26, SKILLFLAG_ELITE, 39729},
        {29, 0, 51773},
        // Gaps in the rule table: a variant the type does not take.
        {1, SKILLFLAG_ELITE, 3},
        {3, SKILLFLAG_TOUCH, 3},
        {4, SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE, 3},
        {31, 0, 3},
    };
    for (const auto& t : types)
        EXPECT_EQ(GmSkillTypeGetText(t.type, t.flags, 1), t.text) << t.type << " " << std::hex << t.flags;
    // Attack skills are looked up by weapon flags, combo state and variant flags together. Weapon
    // flags 185 give 919 with combo state 0 and with 2, while flag 16 has no text for combo state
    // 1 and flag 4 none even without a combo.
    const struct {
        uint32_t weaponCompat, combo, flags, text;
    } attacks[] = {
        {1, 0, SKILLFLAG_ELITE, 914},   {2, 0, SKILLFLAG_HALF_RANGE, 64883}, {2, 0, SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE, 71973},
        {64, 0, SKILLFLAG_TOUCH, 71975}, {185, 0, 0, 919},                    {255, 0, SKILLFLAG_ELITE, 912},
        {8, 1, 0, 927},                 {8, 3, SKILLFLAG_ELITE, 926},         {185, 2, 0, 919},
        {4, 0, 0, 3},                   {16, 1, 0, 3},                        {16, 0, SKILLFLAG_TOUCH, 3},
    };
    for (const auto& a : attacks) {
        EXPECT_EQ(GmSkillAttackGetTypeText(a.weaponCompat, a.combo, a.flags, 1), a.text)
            << a.weaponCompat << " " << a.combo << " " << std::hex << a.flags;
    }
}

// A failed lookup returns text 3 and logs one diagnostic that names what was missing. The last
// argument of both lookups, 77 here, only serves to identify the skill in that message. Weapon
// flags are printed as four hex digits, so 16 reads 0x0010.
TEST_F(GmSkillHelpersTest, TableGapsAreLoggedAndShowTheUnknownText) {
    // The capture has to exist before the lookups, since the messages are counted from it
    // afterwards.
    vhtest::LogCapture capture;
    EXPECT_EQ(GmSkillTypeGetText(31, 0, 77), 3u);
    EXPECT_EQ(GmSkillAttackGetTypeText(4, 0, 0, 77), 3u);
    EXPECT_EQ(GmSkillAttackGetTypeText(16, 2, 0, 77), 3u);
    EXPECT_EQ(GmSkillTypeGetText(13, SKILLFLAG_ELITE, 77), 3u);
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"There is no string to describe skill 77's type."), 1u);
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC,
                            L"There is no string to describe an attack skill with attackCompat flags of 0x0004. (skill 77)"),
              1u);
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"There is no string to describe an attack skill that provides combo state 2 "
                                            L"and has attackCompat flags of 0x0010. (skill 77)"),
              1u);
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"There is no string to describe skill 77's type with SKILLFLAG_ELITE."), 1u);
}

// Values are shown in quarters, and a remainder is not rounded to the nearest one: 0.1 is 0.4 of a
// quarter and still reads as a quarter. 3.9 is 15.6 quarters, which becomes 16 and so a plain 4
// with no fraction sign. A whole part of 0 is text 1 instead of a number, and a negative value is
// fatal.
TEST_F(GmSkillHelpersTest, QuartersReadAsAWholeNumberAndAFractionSign) {
    const struct {
        float value;
        std::wstring text;
    } cases[] = {
        {0.0f, L"#1"},
        {1.0f, L"#4(1:1)"},
        {0.1f, L"#1 + #8(7:'\u00BC')"},
        {2.5f, L"#4(1:2) + #8(7:'\u00BD')"},
        {0.75f, L"#1 + #8(7:'\u00BE')"},
        {3.9f, L"#4(1:4)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkTRead(GmSkillFormatQuarters(c.value)), c.text) << c.value;
    EXPECT_ASSERTS(GmSkillFormatQuarters(-0.5f), "value >= 0");
}

// Checks the three things that decide whether a skill may be used: the map's refusal of limited
// skills, the chapters owned, and the maps that are exempt from the chapter check.
TEST_F(GmSkillHelpersTest, WhereASkillMayBeUsed) {
    // CONST_MISSIONS means "none found yet" and also ends the loop once a map is stored. Maps 721
    // to 725 are skipped because they follow a rule of their own, tested by number below.
    uint32_t refusingMap = CONST_MISSIONS;
    for (uint32_t map = 0; map < CONST_MISSIONS && refusingMap == CONST_MISSIONS; ++map) {
        if ((ConstMissionGet(map)->flags & MISSION_FLAG_REFUSE_LIMITED) && !(map >= 721 && map <= 725))
            refusingMap = map;
    }
    // A map with no special treatment, so that the rows using it depend on the skill and the masks
    // alone. The map numbers and the type left out here would bring in other rules.
    uint32_t plainMap = CONST_MISSIONS;
    for (uint32_t map = 1; map < CONST_MISSIONS && plainMap == CONST_MISSIONS; ++map) {
        const MissionClientData* row = ConstMissionGet(map);
        if (!(row->flags & MISSION_FLAG_REFUSE_LIMITED) && row->type != 1 && !(map >= 721 && map <= 725) &&
            !(map == 796 || (map >= 823 && map <= 836)))
            plainMap = map;
    }
    ASSERT_LT(refusingMap, CONST_MISSIONS);
    ASSERT_LT(plainMap, CONST_MISSIONS);
    // Chapter 0 keeps ownership out of the limited rows: this skill is usable on the plain map
    // with both masks at 0, so a refusal must come from the map.
    const uint32_t limited = SkTFind([](const SkillData& s) {
        return (s.flags & SKILLFLAG_LIMITED) && !(s.flags & SKILLFLAG_ELITE) && s.chapter == 0;
    });
    const uint32_t chapter2 = SkTFind([](const SkillData& s) {
        return s.chapter == 2 && !(s.flags & (SKILLFLAG_LIMITED | SKILLFLAG_RESTRICTED | SKILLFLAG_ELITE));
    });
    ASSERT_TRUE(limited && chapter2);
    // Bit n of a mask stands for chapter n, so chapter 2 needs 1 << 2 = 0x4; the mask 0x2 covers
    // chapter 1 only. The rows with 0x4 in just one mask prove which one is read: the PvM mask
    // normally, the PvP mask on a PvP map. On maps 721 and 725 the skill is usable with both masks
    // empty. Skill 0, an empty choice, is usable even on the refusing map.
    const struct {
        const char* name;
        uint32_t skill, map;
        uint32_t pvmMask, pvpMask;
        bool pvpMap;
        bool usable;
    } cases[] = {
        {"skill 0", 0, refusingMap, 0, 0, false, true},
        {"flag 0x80000 on a map with flag 0x40000", limited, refusingMap, 0, 0, false, false},
        {"flag 0x80000 elsewhere", limited, plainMap, 0, 0, false, true},
        {"a chapter not owned", chapter2, plainMap, 0x2, 0x4, false, false},
        {"a chapter owned", chapter2, plainMap, 0x4, 0, false, true},
        {"a PvP map takes the PvP mask", chapter2, plainMap, 0x4, 0, true, false},
        {"a limited map, 721", chapter2, 721, 0, 0, false, true},
        {"a limited map, 725", chapter2, 725, 0, 0, false, true},
    };
    for (const auto& c : cases) {
        FakeSkillWorld().mapId = c.map;
        FakeSkillWorld().pvmMask = c.pvmMask;
        FakeSkillWorld().pvpMask = c.pvpMask;
        FakeSkillWorld().pvpMap = c.pvpMap;
        EXPECT_EQ(GmSkillIsUsableHere(c.skill), c.usable) << c.name;
    }
}

// A skill without an attribute gets text 1 as its attribute text, so callers still receive coded
// text they can join to other pieces.
TEST_F(GmSkillHelpersTest, AttributeNameAndActivation) {
    const uint32_t attributeSkill = SkTFind([](const SkillData& s) { return s.attribute != CHAR_ATTRIBS; });
    const uint32_t plainSkill = SkTFind([](const SkillData& s) { return s.attribute == CHAR_ATTRIBS; });
    ASSERT_TRUE(attributeSkill && plainSkill);
    EXPECT_EQ(SkTRead(GmSkillGetAttributeText(attributeSkill)),
              SkTId(ConstAttribGetNameText(ConstSkillGet(attributeSkill)->attribute)));
    EXPECT_EQ(SkTRead(GmSkillGetAttributeText(plainSkill)), L"#1");
    EXPECT_EQ(GmSkillGetActivation(attributeSkill), ConstSkillGet(attributeSkill)->activation);
}

// Every generated skill's description at ranks 0, 12 and 0..12, concise
// and full: well-formed coded text in the description frame. The words go
// to a file that tools/checks/check_skill_texts.py decodes over the realm's
// string files.
TEST_F(GmSkillHelpersTest, EveryGeneratedSkillsDescriptionIsWellFormed) {
    FakeSkillWorld().prefFlags[GM_SKILL_PREF_FLAG_CONCISE] = 1;
#ifdef VH_SKILL_TEXT_DUMP
    FILE* dump = fopen(VH_SKILL_TEXT_DUMP, "w");
    ASSERT_TRUE(dump);
#endif
    // Pairs of lowest and highest rank: two single ranks, which give one number per varying
    // parameter, and one range, which gives both ends.
    const uint32_t ranks[3][2] = {{0, 0}, {12, 12}, {0, 12}};
    uint32_t written = 0;
    vhtest::LogCapture quiet;
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        for (uint32_t concise = 0; concise < 2; ++concise) {
            for (const auto& r : ranks) {
                const wchar_t* coded = GmSkillGetDescription(skill, r[0], r[1], concise);
                const std::wstring read = SkTRead(coded);
                ASSERT_EQ(read.find(L"<bad"), std::wstring::npos) << skill;
                ASSERT_TRUE(read.rfind(L"#876(", 0) == 0 || read.rfind(L"#877(", 0) == 0) << skill;
#ifdef VH_SKILL_TEXT_DUMP
                // One line per description: skill, concise, low rank and high rank, a colon, then
                // the coded words in hex up to the terminating 0. The checking script reads this
                // layout, so the two must change together.
                fprintf(dump, "%u %u %u %u:", skill, concise, r[0], r[1]);
                // The cast to 16 bits prints each coded word the same way whether wchar_t has 16
                // or 32 bits, signed or not.
                for (const wchar_t* w = coded; *w; ++w)
                    fprintf(dump, " %x", static_cast<unsigned>(static_cast<uint16_t>(*w)));
                fprintf(dump, "\n");
#endif
                ++written;
            }
        }
        // Releases the text buffers once per skill so they don't build up over the sweep. It must
        // come after the inner loops, because the coded pointer is still read there for the check
        // and the dump.
        TextReleaseBuffers();
    }
#ifdef VH_SKILL_TEXT_DUMP
    fclose(dump);
#endif
    // Two concise settings times three rank pairs make 6 descriptions per skill, and skill 0 is
    // left out. The count guards against a loop that silently covers less than the table.
    EXPECT_EQ(written, (CONST_SKILLS - 1) * 6);
}

}  // namespace
