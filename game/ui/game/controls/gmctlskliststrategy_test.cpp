// The skill list's grouping strategies over the generated skill table:
// every sort method's group key, sort code and group name for a spread of
// about thirty skills, the corners of each method, and the type key of
// method 6 against tools/refs/gen_sklist_typekey.py.
#include <cmath>
#include <string>
#include <vector>

#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/skill.h"
#include "testsupport/codedread.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/vh_test.h"

namespace {

using vhtest::CodedRead;

// Declared ahead of the include below because the vector table there is built from it. The first
// five fields follow the argument order of SkillListTypeKey, and key is the expected answer.
struct SkillListTypeKeyCase {
    uint32_t type, profession, combo, flags, weaponCompat, key;
};
#include "game/ui/game/controls/gmctlsklist_typekey_vectors.inc"

// Any nonzero id would do, since the tests pass 0 to mean that there is no agent.
constexpr uint32_t SLS_AGENT = 30;

// About thirty skills spread over the table.
std::vector<uint32_t> SlsSkills() {
    std::vector<uint32_t> skills;
    // Starts at 1 to leave out skill 0. The step is an integer division, so the table needs at
    // least 31 rows or the step becomes 0 and the loop never advances. A table of 3100 rows would
    // step by 100 and visit 1, 101 and so on up to 3001. Rows without a name are dropped, so the
    // result can be shorter than the number of ids visited.
    for (uint32_t skill = 1; skill < CONST_SKILLS; skill += CONST_SKILLS / 31)
        if (ConstSkillGet(skill)->nameText)
            skills.push_back(skill);
    return skills;
}

// Returns the lowest named skill that satisfies the predicate, or 0 when there is none, so callers
// check for nonzero before using the id. The parameter is a plain function pointer, so a lambda
// passed here can't capture anything.
uint32_t SlsFind(bool (*wanted)(const SkillData&)) {
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill)
        if (ConstSkillGet(skill)->nameText && wanted(*ConstSkillGet(skill)))
            return skill;
    return 0;
}

struct SlsGroup {
    uint32_t key, code;
    std::wstring name;
};

SlsGroup SlsGroupOf(uint32_t method, uint32_t skill, uint32_t agent = 0) {
    // The outs start at all ones so that a key or code the strategy fails to write shows up as a
    // mismatch instead of passing as 0.
    SlsGroup group = {~0u, ~0u, L""};
    const CodedString* name = nullptr;
    SkillListGetGroupingStrategy(method)(skill, agent, &group.key, &group.code, &name);
    group.name = name ? CodedRead(name) : L"<none>";
    // Each out alone gives the same.
    uint32_t key = ~0u;
    // Null code and name outs must be accepted, and leaving them out must not change the key.
    SkillListGetGroupingStrategy(method)(skill, agent, &key, nullptr, nullptr);
    EXPECT_EQ(group.key, key) << method << " " << skill;
    return group;
}

// The form in which CodedRead prints a text id without arguments. With arguments it adds them in
// brackets, as in #892(1:0) for a number or #57821(10:[#5]) for a nested text.
std::wstring SlsId(uint32_t id) {
    return L"#" + std::to_wstring(id);
}

class SkillListStrategyTest : public testing::Test {
protected:
    void SetUp() override {
        // The fake world is shared state, so it is reset before the professions are set and again
        // in TearDown, which keeps this agent out of other tests.
        vhtest::FakeSkillWorldReset();
        vhtest::FakeSkillWorld().charProfessions[SLS_AGENT] = {3, 5};
    }
    void TearDown() override { vhtest::FakeSkillWorldReset(); }
};

// Every method over the spread: the key, sort code and name the method's
// rule gives from the row.
TEST_F(SkillListStrategyTest, EveryMethodOverASpreadOfSkills) {
    const std::vector<uint32_t> skills = SlsSkills();
    // Guards the loop below against passing on an almost empty list if many of the sampled rows
    // have no name.
    ASSERT_GE(skills.size(), 28u);
    for (uint32_t skill : skills) {
        SCOPED_TRACE(skill);
        const SkillData& row = *ConstSkillGet(skill);
        // 0: attribute, title or neither.
        const SlsGroup byAttribute = SlsGroupOf(0, skill);
        // The order of the branches is the rule: a valid attribute wins over a title. Titles are
        // keyed from 52 upward, so title 3 gives 55, and 51 stays free for skills with neither.
        // The sort codes 0, 1 and 2 keep the three kinds apart.
        if (row.attribute < CHAR_ATTRIBS) {
            EXPECT_EQ(row.attribute, byAttribute.key);
            EXPECT_EQ(0u, byAttribute.code);
            EXPECT_EQ(CodedRead(GmSkillGetAttributeText(skill)), byAttribute.name);
        } else if (row.title < CONST_TITLES) {
            EXPECT_EQ(52u + row.title, byAttribute.key);
            EXPECT_EQ(1u, byAttribute.code);
            EXPECT_EQ(SlsId(ConstTitleGet(row.title)->nameText), byAttribute.name);
        } else {
            EXPECT_EQ(51u, byAttribute.key);
            EXPECT_EQ(2u, byAttribute.code);
            EXPECT_EQ(L"#886", byAttribute.name);
        }
        // 1: chapter.
        const SlsGroup byChapter = SlsGroupOf(1, skill);
        EXPECT_EQ(row.chapter, byChapter.key);
        EXPECT_EQ(row.chapter, byChapter.code);
        EXPECT_EQ(row.chapter ? SlsId(ConstChapterGetShortName(row.chapter)) : L"#888", byChapter.name);
        // 2: cost.
        const SlsGroup byCost = SlsGroupOf(2, skill);
        const uint32_t energy = (uint32_t)*ConstSkillGetEnergy(row.energyIndex);
        // Adrenaline is counted in strikes of 25 points, rounded up: 75 gives 99 / 25 = 3, and 80
        // gives 104 / 25 = 4.
        const uint32_t strikes = (row.adrenaline + 24) / 25;
        // Energy wins when a row has both costs. The high part separates the kinds and the low
        // part orders within one: no cost is 0, 4 strikes are 0x10004 and 10 energy is 0x2000A, so
        // they sort in that order.
        const uint32_t costKey = energy ? 0x20000 + energy : row.adrenaline ? 0x10000 + strikes : 0;
        EXPECT_EQ(costKey, byCost.key);
        EXPECT_EQ(costKey, byCost.code);
        EXPECT_EQ(energy ? L"#58916(1:" + std::to_wstring(energy) + L")"
                         : row.adrenaline ? L"#58915(1:" + std::to_wstring(strikes) + L")" : L"#892(1:0)",
                  byCost.name);
        // 3: elite.
        const SlsGroup byElite = SlsGroupOf(3, skill);
        // Inverted on purpose of the sort: elite skills get key 0 and come before the others with
        // key 1.
        const uint32_t elite = (row.flags & SKILLFLAG_ELITE) ? 0 : 1;
        EXPECT_EQ(elite, byElite.key);
        EXPECT_EQ(elite ? L"#59870" : L"#59869", byElite.name);
        // 5: recharge.
        const SlsGroup byRecharge = SlsGroupOf(5, skill);
        EXPECT_EQ(row.recharge, byRecharge.key);
        EXPECT_EQ(row.recharge, byRecharge.code);
        // 6: type, sort code 0, the type's name.
        const SlsGroup byType = SlsGroupOf(6, skill);
        // Both sides rest on SkillListTypeKey, so this only proves that the strategy passes the
        // row's fields in the right order. The key values themselves are checked against the
        // vectors in KnownAnswersFromTheReference.
        EXPECT_EQ(SkillListTypeKey(row.type, row.profession, row.combo, row.flags, row.weaponCompat), byType.key);
        EXPECT_EQ(0u, byType.code);
        EXPECT_EQ(CodedRead(GmSkillGetTypeName(skill)), byType.name);
        // 7: activation in milliseconds.
        const SlsGroup byActivation = SlsGroupOf(7, skill);
        // An activation of 0.75 seconds gives key 750. The product is rounded, not truncated, so a
        // float slightly below a whole number doesn't lose a millisecond.
        EXPECT_EQ((uint32_t)std::lround(row.activation * 1000.0f), byActivation.key);
        EXPECT_EQ(row.activation > 0
                      ? L"#58921(10:[" + CodedRead(GmSkillFormatQuarters(row.activation)) + L"])"
                      : L"#58920",
                  byActivation.name);
    }
}

// Method 2's three kinds of group and method 5's three names.
TEST_F(SkillListStrategyTest, CostAndRechargeCorners) {
    // The row holds an index into the energy costs, not the cost, so it has to be looked up before
    // it is compared with 0.
    const uint32_t none = SlsFind([](const SkillData& s) { return !*ConstSkillGetEnergy(s.energyIndex) && !s.adrenaline; });
    const uint32_t adrenaline = SlsFind([](const SkillData& s) { return s.adrenaline != 0; });
    const uint32_t never = SlsFind([](const SkillData& s) { return s.recharge == static_cast<uint32_t>(INT32_MAX); });
    const uint32_t instant = SlsFind([](const SkillData& s) { return s.recharge == 0; });
    // The instant skill is left out of this check because its case below is optional, while the
    // other kinds must exist in the table.
    ASSERT_TRUE(none && adrenaline && never);
    EXPECT_EQ(0u, SlsGroupOf(2, none).key);
    EXPECT_EQ(L"#892(1:0)", SlsGroupOf(2, none).name);
    const uint32_t strikes = (ConstSkillGet(adrenaline)->adrenaline + 24) / 25;
    // Holds only while the first adrenaline skill in the table costs no energy, because energy
    // would take the key over.
    EXPECT_EQ(0x10000u + strikes, SlsGroupOf(2, adrenaline).key);
    EXPECT_EQ(L"#58918(1:0)", SlsGroupOf(5, never).name);
    EXPECT_EQ(0x7FFFFFFFu, SlsGroupOf(5, never).key);
    if (instant) {
        EXPECT_EQ(L"#58917(1:0)", SlsGroupOf(5, instant).name);
    }
    const uint32_t timed = SlsFind([](const SkillData& s) { return s.recharge != 0 && s.recharge != 0x7FFFFFFFu; });
    ASSERT_TRUE(timed);
    EXPECT_EQ(L"#58919(1:" + std::to_wstring(ConstSkillGet(timed)->recharge) + L")", SlsGroupOf(5, timed).name);
}

// Method 4: without an agent every profession is its own group of sort
// code 4 named after it; with one, common 0, primary 1, secondary 2, other 3.
TEST_F(SkillListStrategyTest, ProfessionsWithAndWithoutAnAgent) {
    // The agent has professions 3 and 5, so 3 and 5 hit the primary and secondary cases, 0 the
    // common one, and 7 stands for a profession the agent lacks.
    const struct {
        uint32_t profession, code;
        uint32_t text;
    } cases[] = {{0, 0, 57818}, {3, 1, 57820}, {5, 2, 57822}, {7, 3, 57819}};
    for (const auto& c : cases) {
        const uint32_t profession = c.profession;
        uint32_t skill = 0;
        // Written out instead of using SlsFind because the predicate depends on the profession of
        // the current case.
        for (uint32_t s = 1; s < CONST_SKILLS && !skill; ++s)
            if (ConstSkillGet(s)->nameText && ConstSkillGet(s)->profession == profession)
                skill = s;
        ASSERT_TRUE(skill) << profession;
        const SlsGroup mine = SlsGroupOf(4, skill, SLS_AGENT);
        EXPECT_EQ(profession, mine.key);
        EXPECT_EQ(c.code, mine.code) << profession;
        EXPECT_EQ(SlsId(c.text), mine.name) << profession;
        // The key is the profession with or without an agent; only the sort code and the name
        // change.
        const SlsGroup none = SlsGroupOf(4, skill, 0);
        EXPECT_EQ(profession, none.key);
        EXPECT_EQ(4u, none.code);
        EXPECT_EQ(L"#57821(10:[" + SlsId(ConstCharGetProfessionName(profession)) + L"])", none.name);
    }
}

TEST(SkillListTypeKeyTest, KnownAnswersFromTheReference) {
    // On a mismatch the inputs are printed to identify the vector, with flags and weaponCompat in
    // hexadecimal.
    for (const SkillListTypeKeyCase& c : SKILL_LIST_TYPE_KEY_CASES)
        EXPECT_EQ(c.key, SkillListTypeKey(c.type, c.profession, c.combo, c.flags, c.weaponCompat))
            << c.type << " " << c.profession << " " << c.combo << " " << std::hex << c.flags << " " << c.weaponCompat;
}

TEST(SkillListStrategyContractTest, AnUnknownMethodIsFatal) {
    // The tests above use methods 0 to 7, so 8 is the first number past them.
    EXPECT_ASSERTS(SkillListGetGroupingStrategy(8), "groupingStrategy");
}

}  // namespace
