// The template rules over the recording fake of the game (testsupport's
// faketemplatesworld) and the generated rule tables: reading a build, the
// can-apply flags, applying, the validation of records from outside and the
// texts read back word by word (testsupport's codedread).
#include <string>
#include <vector>

#include "game/const/constchar.h"
#include "game/const/constdeck.h"
#include "game/const/constitem.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templates_test.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/codedread.h"
#include "testsupport/faketemplatesworld.h"
#include "testsupport/vh_test.h"

namespace {

::testing::Environment* const s_templatesRulesArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_templates_archive"));

using vhtest::CodedRead;
using vhtest::FakeTemplatesCall;
using vhtest::FakeTemplatesWorld;

constexpr uint32_t TP_T_ME = 20;    // the controlled character
constexpr uint32_t TP_T_HERO = 40;  // a hero
// The inventory ids differ from the agent ids, so a recorded "Create" call that starts with 5 or 6
// shows that the rules went from the agent to its inventory and did not pass the agent on.
constexpr uint32_t TP_T_INV_ME = 5;
constexpr uint32_t TP_T_INV_HERO = 6;

// Professions and what they own in the generated tables: 1 owns attributes
// 17-21, 7 (chapter 2) owns 29-31 and 35.
constexpr uint32_t TP_T_PRIMARY = 1;
constexpr uint32_t TP_T_SECONDARY = 7;

// Puts two agents into the recording fake before each test: the controlled character with primary
// 1 and secondary 7, and a hero with primary 2. Tests change the fake through FakeTemplatesWorld()
// and read back what the rules sent from its calls list.
class TemplatesRulesTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // asked for here before the fake is filled.
        if (HasFatalFailure())
            return;
        vhtest::FakeTemplatesWorldReset();
        auto& w = FakeTemplatesWorld();
        w.controlled = TP_T_ME;
        auto& me = w.agents[TP_T_ME];
        me.primary = TP_T_PRIMARY;
        me.secondary = TP_T_SECONDARY;
        // One bit per profession number: professions 1 and 7 give 0x02 | 0x80 = 0x82.
        me.unlocked = (1u << TP_T_PRIMARY) | (1u << TP_T_SECONDARY);
        me.inventory = TP_T_INV_ME;
        me.name = TextEncodeId(5000);
        auto& hero = w.agents[TP_T_HERO];
        hero.primary = 2;
        hero.hero = true;
        hero.inventory = TP_T_INV_HERO;
        hero.name = TextEncodeId(5001);
    }
    void TearDown() override {
        // The fake outlives the fixture object, so it is emptied here too and no agents, items or
        // recorded calls reach the next test.
        vhtest::FakeTemplatesWorldReset();
        UiRootFrameTest::TearDown();
    }

    // Primary 1, secondary 7 used by attribute 29.
    static AccountTemplateDataSkill SkillBuild() {
        AccountTemplateDataSkill data = {};
        data.profPrimary = TP_T_PRIMARY;
        data.profSecondary = TP_T_SECONDARY;
        // Attribute 17 belongs to the primary and 29 to the secondary. Lowering attribCount to 1
        // is therefore enough to make the secondary unused, although profSecondary still says 7.
        data.attribCount = 2;
        data.attrib[0] = 17;
        data.attribValue[0] = 10;
        data.attrib[1] = 29;
        data.attribValue[1] = 8;
        return data;
    }
    // Builds one piece with upgradeCount taken from the list. The copy has no bound of its own, so
    // callers pass at most three upgrades, the most the validation accepts.
    static AccountTemplateItem Item(uint32_t slot, uint32_t pvpItem, std::vector<uint32_t> upgrades = {},
                                    uint32_t color = 0) {
        AccountTemplateItem item = {};
        item.slot = slot;
        item.pvpItem = pvpItem;
        item.upgradeCount = (uint32_t)upgrades.size();
        for (size_t i = 0; i < upgrades.size(); ++i)
            item.upgrade[i] = upgrades[i];
        item.color = color;
        return item;
    }
    // Pieces keep the order of the list, which the expected calls rely on. At most seven may be
    // passed, since a count of 8 is already an invalid record.
    static AccountTemplateDataEquip EquipBuild(std::vector<AccountTemplateItem> items) {
        AccountTemplateDataEquip data = {};
        data.itemCount = (uint32_t)items.size();
        for (size_t i = 0; i < items.size(); ++i)
            data.item[i] = items[i];
        return data;
    }
    // The first PvP item (from 1) and unlock whose profession is p.
    static uint32_t PvpItemOf(uint32_t p) {
        // The search skips index 0 because a piece with pvpItem 0 names no PvP item, so it could
        // not stand for a profession.
        for (uint32_t i = 1; i < ITEM_PVP_ITEM_COUNT; ++i) {
            if (ConstItemPvpGetItem(i)->profession == p)
                return i;
        }
        // ADD_FAILURE marks the test as failed but does not leave the function, so a value still
        // has to be returned.
        ADD_FAILURE() << "no PvP item of profession " << p;
        return 0;
    }
    static uint32_t PvpUnlockOf(uint32_t p) {
        // Unlocks are searched from 0, unlike the items, so 0 can be a real result here; a failed
        // search shows only in the reported failure.
        for (uint32_t i = 0; i < ITEM_PVP_UNLOCK_COUNT; ++i) {
            if (ConstItemPvpGetUnlock(i)->profession == p)
                return i;
        }
        ADD_FAILURE() << "no PvP unlock of profession " << p;
        return 0;
    }
    // Expected names go through the same reader as the texts under test, so the words are compared
    // and not the coded pointers.
    static std::wstring Id(uint32_t textId) { return CodedRead(TextEncodeId(textId)); }
};

// ---------------------------------------------------------------------------
// Reading a build.

TEST_F(TemplatesRulesTest, ReadingKeepsTwelveRankedAttributesStoresTheOrdinaryFormsAndDropsAnUnusedSecondary) {
    auto& me = FakeTemplatesWorld().agents[TP_T_ME];
    // Fourteen attributes in the client's order, two of them unranked: the
    // first twelve ranked ones are kept in that order.
    me.attribs = {{20, 3}, {17, 0}, {18, 12}, {19, 1}, {21, 2}, {0, 4},  {1, 5}, {2, 6},
                  {3, 7},  {4, 0},  {5, 8},   {6, 9},  {7, 10}, {8, 11}, {9, 1}};
    // Skill 3068 is stored as 411; a row that is the other form of a skill
    // (flag 0x400000 with a counterpart) is stored as its counterpart.
    uint32_t flagged = 0;
    // Zero means "not found yet" and ends the loop at the first hit, which is why the search
    // starts at skill 1.
    for (uint32_t s = 1; s < CONST_SKILLS && !flagged; ++s) {
        const SkillData* row = ConstSkillGet(s);
        // The flag alone is not enough: the counterpart must also be an index inside the table, or
        // there is nothing to store in its place.
        if ((row->flags & SKILLFLAG_ALT_SKILL) && row->altSkill < CONST_SKILLS)
            flagged = s;
    }
    ASSERT_NE(flagged, 0u);
    // Places 0, 3 and 7 are filled and the others stay empty, so the checks below also show that
    // skills keep their place on the bar and gaps are not closed up.
    me.bar[0] = 3068;
    me.bar[3] = flagged;
    me.bar[7] = 17;
    // Left uninitialised on purpose of the check: every value compared below has to be written by
    // the read itself.
    AccountTemplateDataSkill data;
    TemplatesSkillsReadFromAgent(TP_T_ME, &data);
    EXPECT_EQ(data.profPrimary, TP_T_PRIMARY);
    // None of the entries belongs to profession 7 and no skill of the bar
    // does either: the secondary goes.
    EXPECT_EQ(data.profSecondary, 0u);
    // Thirteen entries have a rank, so attribute 9 is the one that no longer fits, while 17 and 4
    // drop out for their rank of 0. Attribute 0 is a real attribute and must not be taken for an
    // empty entry.
    ASSERT_EQ(data.attribCount, 12u);
    const uint32_t ids[12] = {20, 18, 19, 21, 0, 1, 2, 3, 5, 6, 7, 8};
    const uint32_t ranks[12] = {3, 12, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11};
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(data.attrib[i], ids[i]) << i;
        EXPECT_EQ(data.attribValue[i], ranks[i]) << i;
    }
    EXPECT_EQ(data.skill[0], 411u);
    EXPECT_EQ(data.skill[3], ConstSkillGet(flagged)->altSkill);
    EXPECT_EQ(data.skill[7], 17u);
    EXPECT_EQ(data.skill[1], 0u);
}

TEST_F(TemplatesRulesTest, ReadingKeepsAUsedSecondaryAndGivesNoneForUnknownProfessions) {
    auto& me = FakeTemplatesWorld().agents[TP_T_ME];
    // Attribute 29 belongs to profession 7, so this single ranked entry keeps the secondary even
    // with no skill of that profession on the bar.
    me.attribs = {{29, 4}};
    AccountTemplateDataSkill data;
    TemplatesSkillsReadFromAgent(TP_T_ME, &data);
    EXPECT_EQ(data.profSecondary, TP_T_SECONDARY);
    EXPECT_EQ(data.attribCount, 1u);

    // An agent the character client knows nothing of: no professions, no
    // attributes, an empty bar.
    TemplatesSkillsReadFromAgent(99, &data);
    const AccountTemplateDataSkill empty = {};
    // The record still held the first agent's build, so comparing all its bytes also shows that a
    // read clears old attributes and professions, including entries beyond the count.
    EXPECT_EQ(0, memcmp(&data, &empty, sizeof(data)));
}

TEST_F(TemplatesRulesTest, AnEquipmentSpecLosesSlotsSevenAndEight) {
    // The two dropped slots lie between kept ones, so the result must close up: the pieces of
    // slots 2, 0 and 4 move to indices 0, 1 and 2 in their given order.
    const AccountTemplateItem spec[5] = {Item(2, 10), Item(7, 11), Item(0, 12, {3}), Item(8, 13), Item(4, 14)};
    AccountTemplateDataEquip data;
    TemplatesEquipmentFromSpec(5, spec, &data);
    ASSERT_EQ(data.itemCount, 3u);
    EXPECT_EQ(data.item[0].pvpItem, 10u);
    EXPECT_EQ(data.item[1].pvpItem, 12u);
    EXPECT_EQ(data.item[1].upgrade[0], 3u);
    EXPECT_EQ(data.item[2].pvpItem, 14u);
    // The entry after the last kept piece must be zero, although the record was not initialised
    // before the call.
    EXPECT_EQ(data.item[3].pvpItem, 0u);
}

// ---------------------------------------------------------------------------
// Can-apply.

TEST_F(TemplatesRulesTest, SkillCanApplyFlags) {
    // Flags add up: 0x01 observing or a map kind other than 0, 0x02 secondary locked, 0x04 and
    // 0x08 its chapter closed for PvE and PvP, 0x10 another primary. Chapter flags appear only
    // when the mask of the character's own kind is closed; then each closed mask adds its flag.
    // With pvmMask 0x4 and pvpMask 0x1, an ordinary character gets 0 and a PvP character 0x08.
    // Observing ends the checks at once, so that row reports 0x01 alone despite its other faults.
    struct Case {
        const char* what;
        uint32_t agent;
        bool observer;
        uint32_t mapKind;
        uint32_t primary;  // the agent's
        bool pvpCharacter;
        uint32_t pvmMask, pvpMask;  // chapter 2 is bit 0x4
        uint32_t unlocked;
        bool usesSecondary;
        uint32_t flags;
    };
    const uint32_t all = (1u << TP_T_PRIMARY) | (1u << TP_T_SECONDARY);
    const Case cases[] = {
        {"applies", TP_T_ME, false, 0, 1, false, 0x4, 0x4, all, true, 0},
        {"observing", TP_T_ME, true, 1, 2, false, 0, 0, 0, true, 0x01},
        {"outside an outpost", TP_T_ME, false, 1, 1, false, 0x4, 0x4, all, true, 0x01},
        {"no map", TP_T_ME, false, 2, 1, false, 0x4, 0x4, all, true, 0x01},
        {"another primary", TP_T_ME, false, 0, 3, false, 0x4, 0x4, all, true, 0x10},
        {"PvE closed", TP_T_ME, false, 0, 1, false, 0x1, 0x4, all, true, 0x04},
        {"both closed", TP_T_ME, false, 0, 1, false, 0x1, 0x1, all, true, 0x0C},
        {"PvP closed, not a PvP character", TP_T_ME, false, 0, 1, false, 0x4, 0x1, all, true, 0},
        {"PvP closed on a PvP character", TP_T_ME, false, 0, 1, true, 0x4, 0x1, all, true, 0x08},
        {"PvE closed on a PvP character", TP_T_ME, false, 0, 1, true, 0x1, 0x4, all, true, 0},
        {"both closed on a PvP character", TP_T_ME, false, 0, 1, true, 0x1, 0x1, all, true, 0x0C},
        {"secondary locked", TP_T_ME, false, 0, 1, false, 0x4, 0x4, 1u << TP_T_PRIMARY, true, 0x02},
        {"secondary unused", TP_T_ME, false, 0, 1, false, 0x1, 0x1, 0, false, 0},
        {"a hero is not asked of chapters or unlocks", TP_T_HERO, false, 0, 1, false, 0x1, 0x1, 0, true, 0},
        {"everything", TP_T_ME, false, 1, 4, false, 0x1, 0x1, 0, true, 0x1F},
    };
    // The cases share one fake world, so each sets every value its flags depend on; a new column
    // must be assigned here too, or it would carry over from the row before.
    for (const Case& c : cases) {
        auto& w = FakeTemplatesWorld();
        w.observer = c.observer;
        w.mapKind = c.mapKind;
        w.pvpCharacter = c.pvpCharacter;
        w.pvmMask = c.pvmMask;
        w.pvpMask = c.pvpMask;
        // This also overwrites the hero's primary of 2 with the row's 1, so that the hero matches
        // the build and its row can end with no flag.
        w.agents[c.agent].primary = c.primary;
        w.agents[c.agent].unlocked = c.unlocked;
        AccountTemplateDataSkill data = SkillBuild();
        if (!c.usesSecondary)
            data.attribCount = 1;
        // The odd start value proves that flags are written in every case, also when the result is
        // 0.
        uint32_t flags = 0xDEAD;
        EXPECT_EQ(TemplatesSkillsCanApply(c.agent, data, &flags), c.flags == 0) << c.what;
        EXPECT_EQ(flags, c.flags) << c.what;
        // The flags pointer may be null, and the answer must not depend on it.
        EXPECT_EQ(TemplatesSkillsCanApply(c.agent, data, nullptr), c.flags == 0) << c.what;
    }
}

TEST_F(TemplatesRulesTest, EquipmentCanApplyFlagsAndProfession) {
    // Own means profession 2, the hero's primary. The professions 3 and 4 are foreign to it and
    // differ from each other, so the reported profession tells which piece was read.
    const uint32_t ownItem = PvpItemOf(2);
    const uint32_t otherItem = PvpItemOf(3);
    const uint32_t otherUnlock = PvpUnlockOf(4);
    const uint32_t ownUnlock = PvpUnlockOf(2);
    struct Case {
        const char* what;
        uint32_t agent;
        bool observer;
        uint32_t mapKind;
        bool pvpCharacter;
        AccountTemplateDataEquip data;
        // Kept apart from flags because a refusal can come without one: the controlled character
        // that is no PvP character gets false with flags 0.
        bool ok;
        uint32_t flags;
        // The profession read from the pieces, or 11 when none gave one, as for weapons, an empty
        // build or observing. In "upgrades last first" the upgrade of profession 4 is looked at
        // first and sets 0x10, then the one of profession 2 is read, so 2 is reported next to the
        // mismatch.
        uint32_t profession;
    };
    const Case cases[] = {
        {"the hero's own armour", TP_T_HERO, false, 0, false, EquipBuild({Item(3, ownItem)}), true, 0, 2},
        {"another profession's armour", TP_T_HERO, false, 0, false, EquipBuild({Item(3, otherItem)}), false,
         0x10, 3},
        {"weapons never mismatch", TP_T_HERO, false, 0, false,
         EquipBuild({Item(0, otherItem), Item(1, otherItem)}), true, 0, 11},
        {"upgrades last first", TP_T_HERO, false, 0, false, EquipBuild({Item(5, 0, {ownUnlock, otherUnlock})}),
         false, 0x10, 2},
        {"no pieces", TP_T_HERO, false, 0, false, EquipBuild({}), true, 0, 11},
        {"observing", TP_T_HERO, true, 0, false, EquipBuild({Item(3, otherItem)}), false, 0x01, 11},
        {"on a game map", TP_T_HERO, false, 1, false, EquipBuild({Item(3, ownItem)}), false, 0x01, 2},
        {"the controlled non-PvP character", TP_T_ME, false, 0, false, EquipBuild({Item(3, otherItem)}), false,
         0, 11},
        {"the controlled PvP character", TP_T_ME, false, 0, true, EquipBuild({Item(3, PvpItemOf(1))}), true, 0,
         1},
    };
    // The agents are not changed by these cases: they keep the primaries from SetUp, 1 for the
    // controlled character and 2 for the hero.
    for (const Case& c : cases) {
        auto& w = FakeTemplatesWorld();
        w.observer = c.observer;
        w.mapKind = c.mapKind;
        w.pvpCharacter = c.pvpCharacter;
        uint32_t flags = 0xDEAD, profession = 0xDEAD;
        EXPECT_EQ(TemplatesEquipmentCanApply(c.agent, c.data, &flags, &profession), c.ok) << c.what;
        EXPECT_EQ(flags, c.flags) << c.what;
        EXPECT_EQ(profession, c.profession) << c.what;
        EXPECT_EQ(TemplatesEquipmentCanApply(c.agent, c.data, nullptr, nullptr), c.ok) << c.what;
        // The controlled non-PvP character gets no words either.
        if (c.ok || c.flags == 0) {
            EXPECT_EQ(TemplatesGetCanApplyErrorText(c.agent, c.flags, c.profession, 0), nullptr) << c.what;
        }
    }
}

TEST_F(TemplatesRulesTest, PiecesOfNoProfessionNeverMismatch) {
    // The tables give a piece for everyone profession 0.
    const AccountTemplateDataEquip data = EquipBuild({Item(3, PvpItemOf(0)), Item(4, 0, {PvpUnlockOf(0)})});
    uint32_t flags = 0xDEAD, profession = 0xDEAD;
    EXPECT_TRUE(TemplatesEquipmentCanApply(TP_T_HERO, data, &flags, &profession));
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(profession, 11u);
}

// ---------------------------------------------------------------------------
// Records from outside.

TEST_F(TemplatesRulesTest, RecordsOutOfRangeDoNotDecodeAndNeverReachATable) {
    // Each forge spoils one field of a build that is otherwise valid, so a refusal can have no
    // other cause.
    struct SkillCase {
        const char* what;
        void (*forge)(AccountTemplateDataSkill*);
    };
    // Most values are the first one past their range, such as CONST_SKILLS for a skill or 13 for a
    // count of at most 12, so a bound that is off by one shows up.
    const SkillCase skills[] = {
        {"skill 3433", [](AccountTemplateDataSkill* d) { d->skill[5] = CONST_SKILLS; }},
        {"skill 0xFFFFFFFF", [](AccountTemplateDataSkill* d) { d->skill[0] = 0xFFFFFFFF; }},
        {"attribute 51", [](AccountTemplateDataSkill* d) { d->attrib[1] = CHAR_ATTRIBS; }},
        {"13 attributes", [](AccountTemplateDataSkill* d) { d->attribCount = 13; }},
        {"primary 11", [](AccountTemplateDataSkill* d) { d->profPrimary = 11; }},
        {"secondary 11", [](AccountTemplateDataSkill* d) { d->profSecondary = 11; }},
    };
    AccountTemplateDataSkill good = SkillBuild();
    EXPECT_TRUE(TemplatesSkillIsValid(good));
    // Twelve is the largest count accepted. The entries between stay zero, so the record names
    // attribute 0 several times, and such repeats are no reason to refuse it.
    good.attribCount = 12;  // an attribute entry beyond the count is not looked at
    good.attrib[11] = 5;
    EXPECT_TRUE(TemplatesSkillIsValid(good));
    for (const SkillCase& c : skills) {
        AccountTemplateDataSkill data = SkillBuild();
        c.forge(&data);
        EXPECT_FALSE(TemplatesSkillIsValid(data)) << c.what;
        uint32_t flags = 0xDEAD;
        EXPECT_FALSE(TemplatesSkillsCanApply(TP_T_ME, data, &flags)) << c.what;
        // A malformed record is refused with flags 0, not with a reason, so callers must go by the
        // return value and not by the flags.
        EXPECT_EQ(flags, 0u) << c.what;
        // Applying has to validate by itself, without a can-apply call before it. The call list is
        // not cleared between cases: it must stay empty throughout.
        TemplatesSkillsApply(TP_T_ME, data);
        EXPECT_TRUE(FakeTemplatesWorld().calls.empty()) << c.what;
    }

    struct EquipCase {
        const char* what;
        void (*forge)(AccountTemplateDataEquip*);
    };
    const EquipCase equips[] = {
        {"8 items", [](AccountTemplateDataEquip* d) { d->itemCount = 8; }},
        {"slot 9", [](AccountTemplateDataEquip* d) { d->item[0].slot = 9; }},
        {"slot 31", [](AccountTemplateDataEquip* d) { d->item[0].slot = 31; }},
        {"PvP item 340", [](AccountTemplateDataEquip* d) { d->item[1].pvpItem = ITEM_PVP_ITEM_COUNT; }},
        {"4 upgrades", [](AccountTemplateDataEquip* d) { d->item[1].upgradeCount = 4; }},
        {"upgrade 390", [](AccountTemplateDataEquip* d) { d->item[1].upgrade[0] = ITEM_PVP_UNLOCK_COUNT; }},
    };
    // A fresh build per case keeps one forged field from reaching the next. The second piece has
    // one counted upgrade, so forging upgrade[0] hits an entry the validation looks at.
    const auto build = [] { return EquipBuild({Item(3, 1), Item(4, 0, {1})}); };
    EXPECT_TRUE(TemplatesEquipIsValid(build()));
    for (const EquipCase& c : equips) {
        AccountTemplateDataEquip data = build();
        c.forge(&data);
        EXPECT_FALSE(TemplatesEquipIsValid(data)) << c.what;
        uint32_t flags = 0xDEAD, profession = 0;
        // Profession starts at 0 here, so the 11 expected below must have been written by the
        // refusal.
        EXPECT_FALSE(TemplatesEquipmentCanApply(TP_T_HERO, data, &flags, &profession)) << c.what;
        EXPECT_EQ(flags, 0u) << c.what;
        EXPECT_EQ(profession, 11u) << c.what;
        TemplatesEquipmentApply(TP_T_HERO, data);
        EXPECT_TRUE(FakeTemplatesWorld().calls.empty()) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Applying.

TEST_F(TemplatesRulesTest, ApplyingSkillsSetsTheSecondaryOnlyWhenUsed) {
    AccountTemplateDataSkill data = SkillBuild();
    data.skill[2] = 17;
    TemplatesSkillsApply(TP_T_ME, data);
    // Comparing the whole list fixes the order as well: secondary, attributes, skills. Attributes
    // are recorded as agent, count and then pairs of id and value; skills as agent and all eight
    // places, empty ones as 0.
    const std::vector<FakeTemplatesCall> expected = {
        {"Secondary", {TP_T_ME, TP_T_SECONDARY}},
        {"Attributes", {TP_T_ME, 2, 17, 10, 29, 8}},
        {"Skills", {TP_T_ME, 0, 0, 17, 0, 0, 0, 0, 0}},
    };
    EXPECT_EQ(FakeTemplatesWorld().calls, expected);

    FakeTemplatesWorld().calls.clear();
    // Attribute 29 is still in the record but now lies beyond the count, so it must neither be
    // sent nor count as a use of profession 7.
    data.attribCount = 1;
    TemplatesSkillsApply(TP_T_ME, data);
    const std::vector<FakeTemplatesCall> without = {
        {"Attributes", {TP_T_ME, 1, 17, 10}},
        {"Skills", {TP_T_ME, 0, 0, 17, 0, 0, 0, 0, 0}},
    };
    EXPECT_EQ(FakeTemplatesWorld().calls, without);

    // Another primary profession: nothing goes out.
    FakeTemplatesWorld().calls.clear();
    // The hero's primary is 2 and the build's is 1; a mismatch stops the whole build, not just the
    // attributes.
    TemplatesSkillsApply(TP_T_HERO, data);
    EXPECT_TRUE(FakeTemplatesWorld().calls.empty());
}

TEST_F(TemplatesRulesTest, ApplyingEquipmentCreatesOnlyOverEmptySlotsAndPvpItems) {
    auto& w = FakeTemplatesWorld();
    // An item is given as flags and PvP index. The bit 0x10000000 is what tells the PvP item 71
    // from the ordinary item 70.
    w.items[70] = {0, 0};                  // an ordinary item
    w.items[71] = {0x10000000, 33};        // a PvP item of index 33
    w.equipped[{TP_T_INV_ME, 2}] = 70;
    w.equipped[{TP_T_INV_ME, 3}] = 71;
    // The hero wears the same item 71 in slot 3, so the two expected lists differ there only by
    // the rule for heroes.
    w.equipped[{TP_T_INV_HERO, 3}] = 71;
    const AccountTemplateDataEquip data =
        EquipBuild({Item(2, 5, {1, 2}, 4), Item(3, 0, {7}, 3), Item(4, 6, {}, 0), Item(5, 0, {8}, 2)});

    TemplatesEquipmentApply(TP_T_ME, data);
    // The values are inventory, PvP index, upgrade count, three upgrades, colour, slot and a last
    // 255. Slot 3's piece {index 0, upgrade 7, colour 3} thus becomes 33, 1, 7, 0, 0, 3, 3, where
    // 33 comes from the equipped item 71.
    const std::vector<FakeTemplatesCall> mine = {
        // Slot 2 holds an ordinary item: left alone. Slot 3 keeps the
        // equipped PvP item's index; slot 5 is empty with index 0: nothing.
        {"Create", {TP_T_INV_ME, 33, 1, 7, 0, 0, 3, 3, 255}},
        {"Create", {TP_T_INV_ME, 6, 0, 0, 0, 0, 0, 4, 255}},
    };
    EXPECT_EQ(w.calls, mine);

    w.calls.clear();
    TemplatesEquipmentApply(TP_T_HERO, data);
    const std::vector<FakeTemplatesCall> hero = {
        // A hero takes every slot, index 0 included, and never the
        // equipped item's index.
        {"Create", {TP_T_INV_HERO, 5, 2, 1, 2, 0, 4, 2, 255}},
        {"Create", {TP_T_INV_HERO, 0, 1, 7, 0, 0, 3, 3, 255}},
        {"Create", {TP_T_INV_HERO, 6, 0, 0, 0, 0, 0, 4, 255}},
        {"Create", {TP_T_INV_HERO, 0, 1, 8, 0, 0, 2, 5, 255}},
    };
    EXPECT_EQ(w.calls, hero);

    // An ordinary item in every slot: nothing is created.
    w.calls.clear();
    // This also replaces the PvP item in the hero's slot 3. Slots 0 to 8 are the whole valid
    // range, so no piece of the build can find an empty one.
    for (uint32_t slot = 0; slot < 9; ++slot)
        w.equipped[{TP_T_INV_HERO, slot}] = 70;
    TemplatesEquipmentApply(TP_T_HERO, data);
    EXPECT_TRUE(w.calls.empty());
}

// ---------------------------------------------------------------------------
// Texts.

TEST_F(TemplatesRulesTest, ErrorTextsCarryTheirParameters) {
    const std::wstring secondary = Id(ConstCharGetProfessionName(TP_T_SECONDARY));
    const std::wstring chapter = Id(ConstChapterGetName(ConstCharGetProfessionChapter(TP_T_SECONDARY)));
    // The error text may be null, which must not reach the reader; "none" makes it a value that
    // can be compared.
    const auto read = [](const CodedString* text) { return text ? CodedRead(text) : std::wstring(L"none"); };
    // The mismatch outranks all other flags. Its text takes the build's profession 3 as passed in,
    // then the agent's own primary 1, then the agent's name.
    EXPECT_EQ(read(TemplatesGetCanApplyErrorText(TP_T_ME, 0x10 | 0x0E, 3, TP_T_SECONDARY)),
              CodedRead(TextEncode(47356, {{TEXT_PARAM_CODED1, TextEncodeId(ConstCharGetProfessionName(3))},
                                           {TEXT_PARAM_CODED1 + 1, TextEncodeId(ConstCharGetProfessionName(1))},
                                           {TEXT_PARAM_CODED3, TextEncodeId(5000)}})));
    // The three chapter texts take the same parameters, the secondary's name and its chapter's
    // name, and differ only in their id.
    const auto chapterText = [&](uint32_t id) {
        return CodedRead(TextEncode(
            id, {{TEXT_PARAM_CODED1, TextEncodeId(ConstCharGetProfessionName(TP_T_SECONDARY))},
                 {TEXT_PARAM_CODED1 + 1, TextEncodeId(ConstChapterGetName(ConstCharGetProfessionChapter(7)))}}));
    };
    // Both chapter flags together have a text of their own, 47353, and the locked secondary in
    // 0x02 is not mentioned beside it.
    EXPECT_EQ(read(TemplatesGetCanApplyErrorText(TP_T_ME, 0x0C | 0x02, 1, TP_T_SECONDARY)), chapterText(47353));
    EXPECT_EQ(read(TemplatesGetCanApplyErrorText(TP_T_ME, 0x04, 1, TP_T_SECONDARY)), chapterText(47354));
    EXPECT_EQ(read(TemplatesGetCanApplyErrorText(TP_T_ME, 0x08 | 0x01, 1, TP_T_SECONDARY)), chapterText(47355));
    // The locked secondary gets its words only when no chapter flag is set, and its text names the
    // profession without a chapter.
    EXPECT_EQ(read(TemplatesGetCanApplyErrorText(TP_T_ME, 0x02, 1, TP_T_SECONDARY)),
              CodedRead(TextEncode(47352, {{TEXT_PARAM_CODED1,
                                            TextEncodeId(ConstCharGetProfessionName(TP_T_SECONDARY))}})));
    // No words: no flag, 0x01 alone, a hero's chapter flags, no secondary.
    EXPECT_EQ(read(TemplatesGetCanApplyErrorText(TP_T_ME, 0, 1, TP_T_SECONDARY)), L"none");
    EXPECT_EQ(read(TemplatesGetCanApplyErrorText(TP_T_ME, 0x01, 1, TP_T_SECONDARY)), L"none");
    EXPECT_EQ(read(TemplatesGetCanApplyErrorText(TP_T_HERO, 0x0E, 1, TP_T_SECONDARY)), L"none");
    EXPECT_EQ(read(TemplatesGetCanApplyErrorText(TP_T_ME, 0x0E, 1, 0)), L"none");
    // The hero's mismatch names the hero.
    EXPECT_NE(read(TemplatesGetCanApplyErrorText(TP_T_HERO, 0x10, 1, 0)).find(Id(5001)), std::wstring::npos);
    // Were the two names the same, the comparisons above could not tell swapped parameters apart.
    EXPECT_NE(secondary, chapter);

    EXPECT_EQ(CodedRead(TemplatesGetTypeText(0, 0)), Id(54246));
    EXPECT_EQ(CodedRead(TemplatesGetTypeText(0, 1)), Id(54245));
    // The positions must rise: opening tag, the given text, closing tag, so the text lies inside
    // the warning markup.
    const std::wstring warned = CodedRead(TemplatesWarningText(TextEncodeId(777)));
    EXPECT_NE(warned.find(L"<c=@Warning>"), std::wstring::npos) << warned;
    EXPECT_LT(warned.find(L"<c=@Warning>"), warned.find(Id(777))) << warned;
    EXPECT_LT(warned.find(Id(777)), warned.find(L"</c>")) << warned;
}

// ---------------------------------------------------------------------------
// Counterparts on the map.

TEST_F(TemplatesRulesTest, StoredSkillsShowTheirPvpFormsOnlyWhereTheMapSaysSo) {
    const uint32_t sealed = templatestest::TpTSealedDeckMap();
    // The helper gives 0 when there is no such map; without this check the sealed cases would run
    // on map 0.
    ASSERT_NE(sealed, 0u);
    struct Case {
        const char* what;
        uint32_t flags, type, map;
        uint32_t shown411;
    };
    // Skill 411 needs two things to show as 3068: a sealed deck map, and PvP rules by flag 0x40000
    // or type 4. CONST_MISSIONS is one past the last map, so it must count as not sealed and not
    // be looked up.
    const Case cases[] = {
        {"ordinary map", 0, 0, 1, 411},
        {"flag 0x40000, not sealed", 0x40000, 0, 1, 411},
        {"type 4, not sealed", 0, 4, 1, 411},
        {"sealed deck without PvP rules", 0, 0, sealed, 411},
        {"sealed deck with flag 0x40000", 0x40000, 0, sealed, 3068},
        {"sealed deck of type 4", 0, 4, sealed, 3068},
        {"no map", 0x40000, 4, CONST_MISSIONS, 411},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TemplatesSkillToShownOn(411, c.flags, c.type, c.map), c.shown411) << c.what;
        // Skill 17 has no other form to show, and CONST_SKILLS lies outside the table; both must
        // come back unchanged on every map.
        EXPECT_EQ(TemplatesSkillToShownOn(17, c.flags, c.type, c.map), 17u) << c.what;
        EXPECT_EQ(TemplatesSkillToShownOn(CONST_SKILLS, c.flags, c.type, c.map), CONST_SKILLS) << c.what;
    }
    // A stored skill whose PvP version is a flagged row naming it: that
    // version where PvP rules apply, the stored one elsewhere. The tables
    // have no ordinary row naming its counterpart; the flagged rows name
    // theirs. A skill named by two flagged rows stays as stored.
    uint32_t pvp = 0, stored = 0;
    // Counts how many flagged rows name each skill. The count has to be complete before the next
    // loop, since only then is it known whether a counterpart is named once.
    std::vector<uint32_t> namedBy(CONST_SKILLS, 0);
    for (uint32_t s = 1; s < CONST_SKILLS; ++s) {
        const SkillData* row = ConstSkillGet(s);
        if ((row->flags & SKILLFLAG_ALT_SKILL) && row->altSkill < CONST_SKILLS)
            ++namedBy[row->altSkill];
    }
    // CONST_SKILLS means that no skill named by several rows was found; the checks on it are then
    // skipped.
    uint32_t shared = CONST_SKILLS;
    for (uint32_t s = 1; s < CONST_SKILLS; ++s) {
        const SkillData* row = ConstSkillGet(s);
        // Rows whose counterpart is itself flagged are passed over, so the stored skill picked
        // below is an ordinary one.
        if (!(row->flags & SKILLFLAG_ALT_SKILL) || row->altSkill >= CONST_SKILLS ||
            (ConstSkillGet(row->altSkill)->flags & SKILLFLAG_ALT_SKILL))
            continue;
        // Takes the first flagged row that is alone in naming its counterpart, the case where the
        // way back from stored to PvP form is unambiguous.
        if (namedBy[row->altSkill] == 1 && !pvp) {
            pvp = s;
            stored = row->altSkill;
        } else if (namedBy[row->altSkill] > 1) {
            shared = row->altSkill;
        }
    }
    ASSERT_NE(pvp, 0u);
    // The pair must work both ways: storing the PvP version gives the skill from which the cases
    // below get that version back.
    EXPECT_EQ(TemplatesSkillToStored(pvp), stored);
    for (const Case& c : cases) {
        // Unlike 411, these skills need no sealed deck. With flag 0x40000 on map 1, 411 stays 411
        // while the stored skill shows as its PvP version, and even the "no map" row does so.
        const bool pvpRules = (c.flags & 0x40000) || c.type == 4;
        EXPECT_EQ(TemplatesSkillToShownOn(stored, c.flags, c.type, c.map), pvpRules ? pvp : stored) << c.what;
        // A PvP version itself is drawn as it is.
        EXPECT_EQ(TemplatesSkillToShownOn(pvp, c.flags, c.type, c.map), pvp) << c.what;
        if (shared < CONST_SKILLS) {
            EXPECT_EQ(TemplatesSkillToShownOn(shared, c.flags, c.type, c.map), shared) << c.what;
        }
    }

    // The current map through the world.
    FakeTemplatesWorld().mapFlags = 0x40000;
    FakeTemplatesWorld().mapId = sealed;
    EXPECT_EQ(TemplatesSkillToShown(411), 3068u);
    // Only the flag changes while the map stays sealed, so the skill falling back to 411 shows
    // that the world is asked anew on each call.
    FakeTemplatesWorld().mapFlags = 0;
    EXPECT_EQ(TemplatesSkillToShown(411), 411u);
}

}  // namespace
