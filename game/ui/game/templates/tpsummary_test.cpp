// The summary of a build and the template tip on the UI root: stored
// templates from real files, the title rules, the skill display rule of the
// map, the attribute lines, the equipment columns, codes of the independent
// encoder (tools/refs/templatecode.py) and records out of range.
#include <algorithm>

#include "game/const/constchar.h"
#include "game/const/constdeck.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/ui/game/templates/templates_test.h"

namespace {

// One sample for the two included tables: a code and the record it stands for, kept as raw words.
// The tests copy words straight over a skill or equipment record, so the array must be at least as
// long as the larger of the two, and a change in either record's layout changes what the words
// mean. In the forged table kind 0 is a skill record; in the encoded table kind is compared with
// the decoder's own result.
struct TemplateVector {
    uint32_t kind;
    uint32_t words[50];
    const char* code;
};

#include "accounttemplate_vectors.inc"
#include "templates_forged.inc"

using templatestest::s_spiedItems;
using templatestest::s_spiedSkills;
using vhtest::FakeTemplatesWorld;

// Keys into the fake world's agents. The two differ in that the first is the controlled character
// and the second is marked as a hero.
constexpr uint32_t TP_S_ME = 20;
constexpr uint32_t TP_S_HERO = 40;

// Each test builds its own summary frame and drives it only by messages, then reads the text,
// visibility and placement of its children. The fake world set up here gives both agents primary
// profession 1, which is also what TpSSkills writes, so a build has a matching primary unless a
// test changes it.
class TemplatesSummaryTest : public templatestest::TemplatesFrameTest {
protected:
    void SetUp() override {
        TemplatesFrameTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this check the
        // setup would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        auto& w = FakeTemplatesWorld();
        w.controlled = TP_S_ME;
        w.agents[TP_S_ME].primary = 1;
        w.agents[TP_S_HERO].primary = 1;
        w.agents[TP_S_HERO].hero = true;
    }
    static AccountTemplateDataSkill SkillRecord(const uint32_t* words) {
        AccountTemplateDataSkill data;
        // Copying the bytes gives a properly typed and aligned record; casting the word pointer
        // would break the aliasing rules. It reads sizeof(data) bytes whatever the words hold, so
        // no value is checked here, which the forged records depend on.
        memcpy(&data, words, sizeof(data));
        return data;
    }
    static AccountTemplateDataEquip EquipRecord(const uint32_t* words) {
        AccountTemplateDataEquip data;
        memcpy(&data, words, sizeof(data));
        return data;
    }
    static std::string CodeOf(const AccountTemplateDataSkill& data) {
        std::wstring code;
        AccountTemplateEncodeSkill(data, &code);
        // Narrows one character at a time, which keeps the text only while the code is plain
        // ASCII.
        return std::string(code.begin(), code.end());
    }
    static void Send(uint32_t frame, uint32_t msg, const void* param) {
        // The message call takes a mutable pointer, so const is cast away. A receiver must treat
        // the parameter as read only, since callers pass const records and string literals.
        FrameSendMessage(frame, msg, const_cast<void*>(param), nullptr);
    }
    // For messages whose parameter is the number itself, carried in the pointer's bits. Sending a
    // record through this, or an id through Send, would make the receiver misread it.
    static void SendValue(uint32_t frame, uint32_t msg, uint32_t value) {
        FrameSendMessage(frame, msg, (void*)(uintptr_t)value, nullptr);
    }
    // A summary shows its build as a skill body or an equipment body; neither one present means
    // that nothing is drawn.
    static bool HasBody(uint32_t summary) {
        return Child(summary, TEMPLATES_SUMMARY_CHILD_SKILLS) || Child(summary, TEMPLATES_SUMMARY_CHILD_EQUIP);
    }
};

// The n-th skill (from 0) that a warrior (profession 1) may carry, as the
// code decoder asks.
uint32_t TpSUsable(uint32_t n) {
    // Starts at 1 because 0 marks an empty slot.
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        const SkillData* row = ConstSkillGet(skill);
        // The countdown comes last so that it runs only for skills that pass the other tests. With
        // n = 1 the first match sees 1 and lowers it to 0, and the second match sees 0 and is
        // returned.
        if (row->useClass == 1 && (row->profession == 0 || row->profession == 1) && !n--)
            return skill;
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with 0, an
    // empty slot.
    ADD_FAILURE() << "too few skills";
    return 0;
}

// Builds a record for primary profession 1 with the skills in slot order and all else zero: no
// secondary and no attributes. {17, 0, 411} leaves slot 1 empty, and an empty list gives a build
// without skills. The length is not checked, so a list must fit the record's skill array.
AccountTemplateDataSkill TpSSkills(std::initializer_list<uint32_t> skills) {
    AccountTemplateDataSkill data = {};
    data.profPrimary = 1;
    uint32_t slot = 0;
    for (uint32_t skill : skills)
        data.skill[slot++] = skill;
    return data;
}

TEST_F(TemplatesSummaryTest, AStoredTemplateThatCannotBeReadShowsItsNameAndWhy) {
    WriteTemplate(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Gone", CodeOf(TpSSkills({TpSUsable(0)})));
    WriteTemplate(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Garbled", "!!");
    WriteTemplate(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Fine", CodeOf(TpSSkills({TpSUsable(0)})));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    const uint32_t gone = FindTemplate(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Gone");
    const uint32_t garbled = FindTemplate(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Garbled");
    const uint32_t fine = FindTemplate(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Fine");
    ASSERT_TRUE(gone && garbled && fine);
    // The file goes only after the load and the lookup, so the store still has an id for it while
    // its contents can no longer be read.
    RemoveTemplateFile(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Gone");

    const uint32_t summary = MakeSummary(0);
    struct Case {
        uint32_t id;
        const wchar_t* name;
        uint32_t error;  // 0: none
    };
    // One summary takes all four in turn. Going from Fine to Gone must remove the body, going from
    // Gone to Garbled must replace one error text by the other, and the second Fine must clear the
    // error and bring a body back.
    for (const Case& c : {Case{fine, L"Fine", 0}, Case{gone, L"Gone", 47351}, Case{garbled, L"Garbled", 47349},
                          Case{fine, L"Fine", 0}}) {
        SendValue(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, c.id);
        EXPECT_EQ(CodedOf(Child(summary, TEMPLATES_SUMMARY_CHILD_TITLE), false),
                  Read(TextEncode(8, {{TEXT_PARAM_STR1, c.name}})))
            << c.id;
        const uint32_t error = Child(summary, TEMPLATES_SUMMARY_CHILD_ERROR);
        if (c.error) {
            ASSERT_TRUE(error) << c.id;
            EXPECT_EQ(CodedOf(error, true), Read(TextEncodeId(c.error)));
            EXPECT_FALSE(HasBody(summary));
        } else {
            EXPECT_FALSE(error);
            EXPECT_TRUE(Child(summary, TEMPLATES_SUMMARY_CHILD_SKILLS));
        }
    }
    // The store forgets the shown template: the body goes.
    AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // No message is sent to the summary here, so it has to notice the unloading by itself.
    EXPECT_FALSE(HasBody(summary));
    FrameDestroy(summary);
}

// Three sources compete for the title line: the coded title wins over the literal name, and the
// name wins over the name of the stored template. Each source is set while a stronger one hides
// it, then the stronger ones are taken away one by one.
TEST_F(TemplatesSummaryTest, ACodedTitleStaysOverNameAndTemplate) {
    WriteTemplate(ACCOUNT_TEMPLATE_TYPE_SKILL, L"One", CodeOf(TpSSkills({TpSUsable(0)})));
    WriteTemplate(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Two", CodeOf(TpSSkills({TpSUsable(1)})));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    const uint32_t summary = MakeSummary(0);
    const std::wstring title = TextEncodeId(50526);
    Send(summary, TEMPLATES_SUMMARY_MSG_SET_TITLE, title.c_str());
    const uint32_t titleLine = Child(summary, TEMPLATES_SUMMARY_CHILD_TITLE);
    EXPECT_EQ(CodedOf(titleLine, false), Read(title.c_str()));
    SendValue(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, FindTemplate(ACCOUNT_TEMPLATE_TYPE_SKILL, L"One"));
    EXPECT_EQ(CodedOf(Child(summary, TEMPLATES_SUMMARY_CHILD_TITLE), false), Read(title.c_str()));
    // The name is stored but stays hidden behind the coded title; it must survive the change of
    // template on the next line to show up later.
    Send(summary, TEMPLATES_SUMMARY_MSG_SET_NAME, L"Literal");
    SendValue(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, FindTemplate(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Two"));
    EXPECT_EQ(CodedOf(Child(summary, TEMPLATES_SUMMARY_CHILD_TITLE), false), Read(title.c_str()));
    // Without the coded title the name shows; without the name, the
    // template's.
    Send(summary, TEMPLATES_SUMMARY_MSG_SET_TITLE, nullptr);
    // The name was set before template Two, so this also shows that a new template does not clear
    // it.
    EXPECT_EQ(CodedOf(Child(summary, TEMPLATES_SUMMARY_CHILD_TITLE), false),
              Read(TextEncode(8, {{TEXT_PARAM_STR1, L"Literal"}})));
    Send(summary, TEMPLATES_SUMMARY_MSG_SET_NAME, L"");
    // Setting an agent must not disturb the choice of title: the last template set is Two, and its
    // name is what remains.
    SendValue(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, TP_S_ME);
    EXPECT_EQ(CodedOf(Child(summary, TEMPLATES_SUMMARY_CHILD_TITLE), false),
              Read(TextEncode(8, {{TEXT_PARAM_STR1, L"Two"}})));
    FrameDestroy(summary);
}

TEST_F(TemplatesSummaryTest, StoredSkillsAreDrawnInTheFormOfTheMap) {
    // The map id comes from a helper, and 0 means that it found none; the sealed rows below would
    // then test nothing.
    const uint32_t sealed = templatestest::TpTSealedDeckMap();
    ASSERT_NE(sealed, 0u);
    struct Case {
        const char* what;
        uint32_t flags, type, map;
        uint32_t shown;
    };
    // Skill 411 turns into 3068 only when both conditions hold: the map is a sealed deck, and PvP
    // rules apply through flag 0x40000 or map type 4. The rows with only one of the two keep 411.
    const Case cases[] = {
        {"an ordinary map", 0, 0, 1, 411},
        {"PvP rules, not sealed", 0x40000, 0, 1, 411},
        {"a sealed deck with flag 0x40000", 0x40000, 0, sealed, 3068},
        {"a sealed deck of type 4", 0, 4, sealed, 3068},
        {"a sealed deck without PvP rules", 0, 0, sealed, 411},
    };
    for (const Case& c : cases) {
        auto& w = FakeTemplatesWorld();
        // The world is set before the summary is made, so that both its creation and the later
        // records see this map.
        w.mapFlags = c.flags;
        w.mapType = c.type;
        w.mapId = c.map;
        const uint32_t summary = MakeSummary(0);
        // A record without skills is sent first only to make the body and its images exist. The
        // spy has to be attached to them before the real record arrives, or it would miss what
        // they are told.
        const AccountTemplateDataSkill first = TpSSkills({});
        Send(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, &first);
        const uint32_t body = Child(summary, TEMPLATES_SUMMARY_CHILD_SKILLS);
        ASSERT_TRUE(body);
        SpyOnImages(body, true);
        const AccountTemplateDataSkill data = TpSSkills({17, 0, 411});
        Send(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, &data);
        // Child n of the body is the image of slot n. Skill 17 is expected unchanged on every map,
        // so only the skill in slot 2 tells the rows apart.
        EXPECT_EQ(s_spiedSkills[Child(body, 0)], 17u) << c.what;
        EXPECT_EQ(s_spiedSkills[Child(body, 1)], 0u) << c.what;
        EXPECT_EQ(s_spiedSkills[Child(body, 2)], c.shown) << c.what;
        // A skill shown gets its tip; an empty slot none.
        EXPECT_TRUE(FrameHasTip(Child(body, 2))) << c.what;
        EXPECT_FALSE(FrameHasTip(Child(body, 1))) << c.what;
        FrameDestroy(summary);
    }
}

TEST_F(TemplatesSummaryTest, AttributeLinesListTheLowestRankFirst) {
    AccountTemplateDataSkill data = TpSSkills({});
    data.attribCount = 4;
    const uint32_t ids[4] = {17, 18, 19, 20};
    // 17 and 19 share rank 5 on purpose: an unstable sort could swap them, and the expected order
    // would show it.
    const uint32_t ranks[4] = {5, 12, 5, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        data.attrib[i] = ids[i];
        data.attribValue[i] = ranks[i];
    }
    const uint32_t summary = MakeSummary(0);
    Send(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, &data);
    const uint32_t body = Child(summary, TEMPLATES_SUMMARY_CHILD_SKILLS);
    const uint32_t lines = Child(body, TEMPLATES_SKILLS_CHILD_ATTRIBS);
    ASSERT_TRUE(lines);
    EXPECT_TRUE(FrameIsShown(lines));
    const std::wstring read = CodedOf(lines, true);
    // Highest first with equal ranks in their order (18, 17, 19, 20), then
    // written from the last: 20, 19, 17, 18.
    std::vector<size_t> at;
    for (uint32_t attrib : {20u, 19u, 17u, 18u}) {
        // Collects where each name starts in the text; the names stand in the expected order
        // exactly when these positions rise.
        at.push_back(read.find(Read(TextEncodeId(ConstAttribGetNameText(attrib)))));
        // A missing name must stop the test here: npos is the largest size_t, so if the last name
        // were missing the positions would still look sorted.
        ASSERT_NE(at.back(), std::wstring::npos) << attrib << " in " << std::string(read.begin(), read.end());
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << std::string(read.begin(), read.end());
    EXPECT_NE(read.find(Read(TextEncodeId(9))), std::wstring::npos);

    // No entries: the lines are hidden.
    data.attribCount = 0;
    Send(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, &data);
    EXPECT_FALSE(FrameIsShown(Child(body, TEMPLATES_SKILLS_CHILD_ATTRIBS)));
    FrameDestroy(summary);
}

TEST_F(TemplatesSummaryTest, EquipmentColumnsStand2925ApartAndMeasure36Each) {
    // PvP items for everyone (profession 0): no profession line.
    std::vector<uint32_t> common;
    // Takes the first three PvP items whose profession is 0, looking at indices 1 to 339. An item
    // bound to a profession would bring up the profession line and spoil the height measured
    // below.
    for (uint32_t i = 1; i < 340 && common.size() < 3; ++i) {
        if (ConstItemPvpGetItem(i)->profession == 0)
            common.push_back(i);
    }
    ASSERT_EQ(common.size(), 3u);
    AccountTemplateDataEquip data = {};
    data.itemCount = 4;
    // The values are slot, PvP item, number of upgrades, the upgrades and colour. This item has
    // two upgrades, 5 and 6; the third entry lies past the count and must be ignored.
    data.item[0] = {2, common[0], 2, {5, 6, 0}, 3};
    data.item[1] = {7, common[1], 0, {0, 0, 0}, 0};  // slot 7: not drawn
    data.item[2] = {3, 0, 1, {8, 0, 0}, 0};          // no PvP item: not drawn
    data.item[3] = {4, common[2], 0, {0, 0, 0}, 2};
    const uint32_t summary = MakeSummary(0);
    const AccountTemplateDataEquip empty = {};
    // The empty record creates the body, so that the spy is in place before the images get their
    // items.
    Send(summary, TEMPLATES_SUMMARY_MSG_SET_EQUIP, &empty);
    const uint32_t body = Child(summary, TEMPLATES_SUMMARY_CHILD_EQUIP);
    ASSERT_TRUE(body);
    SpyOnImages(body, false);
    Send(summary, TEMPLATES_SUMMARY_MSG_SET_EQUIP, &data);
    // Placements are read below, and they are only settled once a layout pass has run.
    FrameLayoutPass();

    EXPECT_FALSE(FrameIsShown(Child(body, TEMPLATES_EQUIP_CHILD_PROFESSION)));
    const FrameSize measured = FrameMeasure(body, {400.0f, 0.0f});
    // Two of the four items are drawn, and each counts 36 in the measure: 2 * 36 = 72. The columns
    // themselves stand closer together, as checked below.
    EXPECT_FLOAT_EQ(measured.width, 72.0f);
    // Three rows of 36, one for the item and two for the upgrades of the first item, plus 2: 110
    // in all.
    EXPECT_FLOAT_EQ(measured.height, 3 * 36.0f + 2.0f);

    const uint32_t first = Child(body, TEMPLATES_EQUIP_CHILD_ITEM + 0);
    // Children are numbered by the item's place in the record, not by column, so the fourth item
    // is ITEM + 3 even though it is the second one drawn.
    const uint32_t fourth = Child(body, TEMPLATES_EQUIP_CHILD_ITEM + 3);
    EXPECT_TRUE(FrameIsShown(first));
    EXPECT_FALSE(FrameIsShown(Child(body, TEMPLATES_EQUIP_CHILD_ITEM + 1)));
    EXPECT_FALSE(FrameIsShown(Child(body, TEMPLATES_EQUIP_CHILD_ITEM + 2)));
    // The third item has an upgrade of its own, which must be hidden together with it.
    EXPECT_FALSE(FrameIsShown(Child(body, TEMPLATES_EQUIP_CHILD_UPGRADE + 2)));
    EXPECT_TRUE(FrameIsShown(fourth));
    const FrameRect a = Placement(first), d = Placement(fourth);
    // One step and not three: hidden items take up no column.
    EXPECT_FLOAT_EQ(d.x0 - a.x0, 29.25f);
    EXPECT_FLOAT_EQ(a.x1 - a.x0, 29.25f);
    EXPECT_FLOAT_EQ(a.y1 - a.y0, 36.0f);
    // Both items share a top edge. y grows upwards here, so y1 is the top, and something below an
    // item has its y1 at that item's y0.
    EXPECT_FLOAT_EQ(a.y1, d.y1);
    // The upgrades hang below their item.
    const FrameRect up0 = Placement(Child(body, TEMPLATES_EQUIP_CHILD_UPGRADE + 0));
    // Upgrade k of item i is child UPGRADE + k * STEP + i, so this is the second upgrade of the
    // first item.
    const FrameRect up1 = Placement(Child(body, TEMPLATES_EQUIP_CHILD_UPGRADE + TEMPLATES_EQUIP_UPGRADE_STEP + 0));
    EXPECT_FLOAT_EQ(up0.y1, a.y0);
    EXPECT_FLOAT_EQ(up1.y1, up0.y0);
    EXPECT_FLOAT_EQ(up0.x0, a.x0);
    EXPECT_FALSE(FrameIsShown(Child(body, TEMPLATES_EQUIP_CHILD_UPGRADE + 2 * TEMPLATES_EQUIP_UPGRADE_STEP + 0)));
    // What the images were told: {colour, PvP item, 1} and {0, unlock, 2}.
    EXPECT_EQ(s_spiedItems[first].aux, 3u);
    EXPECT_EQ(s_spiedItems[first].itemId, common[0]);
    EXPECT_EQ(s_spiedItems[first].type, 1u);
    EXPECT_EQ(s_spiedItems[Child(body, TEMPLATES_EQUIP_CHILD_UPGRADE + TEMPLATES_EQUIP_UPGRADE_STEP)].itemId, 6u);
    EXPECT_EQ(s_spiedItems[Child(body, TEMPLATES_EQUIP_CHILD_UPGRADE + TEMPLATES_EQUIP_UPGRADE_STEP)].type, 2u);
    EXPECT_EQ(s_spiedItems[fourth].aux, 2u);

    // Measured in a tip, the summary is at least 400 wide for equipment.
    const uint32_t tip = MakeSummary(TEMPLATES_SUMMARY_STYLE_TIP);
    Send(tip, TEMPLATES_SUMMARY_MSG_SET_EQUIP, &data);
    // The two columns alone would measure 72, so the 400 comes from the minimum and not from the
    // contents or from the 900 on offer.
    EXPECT_FLOAT_EQ(FrameMeasure(tip, {900.0f, 0.0f}).width, 400.0f);
    FrameDestroy(tip);
    FrameDestroy(summary);
}

TEST_F(TemplatesSummaryTest, TheProfessionLineWarnsOfWhatDoesNotFit) {
    auto& w = FakeTemplatesWorld();
    // unlocked holds one bit for each profession, bit 7 for profession 7; zero means that none is
    // unlocked.
    w.agents[TP_S_ME].unlocked = 0;  // profession 7 locked
    AccountTemplateDataSkill data = TpSSkills({});
    data.profSecondary = 7;
    data.attribCount = 1;
    data.attrib[0] = 29;  // owned by 7
    data.attribValue[0] = 3;
    const uint32_t summary = MakeSummary(0);
    Send(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, &data);
    const uint32_t body = Child(summary, TEMPLATES_SUMMARY_CHILD_SKILLS);
    const uint32_t line = Child(body, TEMPLATES_SKILLS_CHILD_PROFESSION);
    const std::wstring primary = Read(TextEncodeId(ConstCharGetProfessionName(1)));
    const std::wstring secondary = Read(TextEncodeId(ConstCharGetProfessionName(7)));
    // Without a target nothing is warned of.
    EXPECT_EQ(CodedOf(line, true), Read(TextEncode(767, {{TEXT_PARAM_CODED1, TextEncodeId(ConstCharGetProfessionName(1))},
                                                         {TEXT_PARAM_CODED1 + 1,
                                                          TextEncodeId(ConstCharGetProfessionName(7))}})));
    // The controlled character has not unlocked 7: the secondary is warned.
    SendValue(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, TP_S_ME);
    std::wstring read = CodedOf(line, true);
    // The two comparisons work as a pair. If the warning were missing, find would give npos and
    // this one would still pass, but the next would fail.
    EXPECT_LT(read.find(primary), read.find(L"<c=@Warning>")) << std::string(read.begin(), read.end());
    EXPECT_LT(read.find(L"<c=@Warning>"), read.find(secondary));
    // It unlocks 7 and the character client says so.
    w.agents[TP_S_ME].unlocked = 1u << 7;
    uint32_t words[2] = {TP_S_ME, 1u << 7};
    FrameBroadcastMessage(TEMPLATES_UI_PROFESSION, words, nullptr);
    read = CodedOf(line, true);
    EXPECT_EQ(read.find(L"<c=@Warning>"), std::wstring::npos) << std::string(read.begin(), read.end());
    // Another primary: the primary is warned.
    w.agents[TP_S_ME].primary = 2;
    FrameBroadcastMessage(TEMPLATES_UI_PROFESSION, words, nullptr);
    read = CodedOf(line, true);
    EXPECT_LT(read.find(L"<c=@Warning>"), read.find(primary));
    // No primary profession at all: text 3.
    const AccountTemplateDataSkill none = {};
    // The agent is still set, so a build without a primary shows text 3 even with a target to
    // compare against.
    Send(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, &none);
    EXPECT_EQ(CodedOf(line, true), Read(TextEncodeId(3)));
    FrameDestroy(summary);
}

TEST_F(TemplatesSummaryTest, CodesOfTheIndependentEncoderShowAsItsRecordSays) {
    const uint32_t summary = MakeSummary(0);
    SendValue(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, TP_S_HERO);
    unsigned skills = 0, equips = 0;
    for (const TemplateVector& v : ENCODED) {
        const std::wstring code(v.code, v.code + strlen(v.code));
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
        const uint32_t kind = AccountCliTemplateDecode(code.c_str(), &skill, &equip);
        // Stops on a mismatch, since the kind decides which of the two records the decoder filled
        // and which branch may read it.
        ASSERT_EQ(kind, v.kind) << v.code;
        if (kind == ACCOUNT_TEMPLATE_DECODE_SKILL) {
            // The decoder drops skills players cannot use, as the record
            // of the store does.
            AccountTemplateDataSkill expected = SkillRecord(v.words);
            // The range check comes first so that ConstSkillGet is not asked for an id outside the
            // table.
            for (uint32_t& s : expected.skill)
                s = s < CONST_SKILLS && ConstSkillGet(s)->useClass == 1 ? s : 0;
            // Compares every byte, so entries past the attribute count must match as well. The
            // record is not initialised before the call, so the decoder has to write all of it.
            EXPECT_EQ(0, memcmp(&skill, &expected, sizeof(skill))) << v.code;
            EXPECT_TRUE(TemplatesSkillIsValid(skill)) << v.code;
            Send(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, &skill);
            ASSERT_TRUE(Child(summary, TEMPLATES_SUMMARY_CHILD_SKILLS)) << v.code;
            ++skills;
        } else {
            EXPECT_EQ(0, memcmp(&equip, v.words, sizeof(equip))) << v.code;
            EXPECT_TRUE(TemplatesEquipIsValid(equip)) << v.code;
            Send(summary, TEMPLATES_SUMMARY_MSG_SET_EQUIP, &equip);
            const uint32_t body = Child(summary, TEMPLATES_SUMMARY_CHILD_EQUIP);
            ASSERT_TRUE(body) << v.code;
            for (uint32_t k = 0; k < equip.itemCount; ++k) {
                // The same rule as in the column test: an item is drawn only with a PvP item set
                // and a slot from 0 to 6.
                const bool drawn = equip.item[k].pvpItem && equip.item[k].slot < 7;
                EXPECT_EQ(FrameIsShown(Child(body, TEMPLATES_EQUIP_CHILD_ITEM + k)), drawn) << v.code << " " << k;
            }
            ++equips;
        }
        EXPECT_FALSE(Child(summary, TEMPLATES_SUMMARY_CHILD_ERROR)) << v.code;
    }
    // Guards against a table that is empty or holds almost only one kind, with which the loop
    // would pass and prove little.
    EXPECT_GT(skills, 100u);
    EXPECT_GT(equips, 100u);
    FrameDestroy(summary);
}

TEST_F(TemplatesSummaryTest, ForgedCodesDoNotDecodeAndForgedRecordsAreNeverDrawn) {
    const uint32_t summary = MakeSummary(0);
    SendValue(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, TP_S_ME);
    for (const TemplateVector& v : FORGED) {
        const std::wstring code(v.code, v.code + strlen(v.code));
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
        EXPECT_EQ(AccountCliTemplateDecode(code.c_str(), &skill, &equip), (uint32_t)ACCOUNT_TEMPLATE_DECODE_INVALID)
            << v.code;
        uint32_t error = 3;
        EXPECT_FALSE(v.kind == 0 ? AccountCliTemplateDecodeSkillText(code.c_str(), &skill, &error)
                                 : AccountCliTemplateDecodeEquipText(code.c_str(), &equip, &error))
            << v.code;
        // The record itself, as a file edited by hand might give it, past
        // the decoder: the summary says it does not decode and draws
        // nothing; the rules refuse it without a flag.
        uint32_t flags = 0xDEAD;
        bool valid;
        if (v.kind == 0) {
            skill = SkillRecord(v.words);
            valid = TemplatesSkillIsValid(skill);
            // Fails only if the rules accept an invalid record. A valid one may still be refused
            // for other reasons, so nothing is asked of it here.
            EXPECT_FALSE(TemplatesSkillsCanApply(TP_S_ME, skill, &flags) && !valid) << v.code;
            Send(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, &skill);
        } else {
            equip = EquipRecord(v.words);
            valid = TemplatesEquipIsValid(equip);
            EXPECT_FALSE(TemplatesEquipmentCanApply(TP_S_HERO, equip, &flags, nullptr)) << v.code;
            Send(summary, TEMPLATES_SUMMARY_MSG_SET_EQUIP, &equip);
        }
        // Only the twelve attribute entries, which the record can hold and
        // the code cannot carry, stand.
        EXPECT_EQ(valid, v.kind == 0 && v.words[2] == 12) << v.code;
        if (!valid) {
            EXPECT_EQ(flags, 0u) << v.code;
            // The summary is shared by the whole loop, so a body left from a record that did stand
            // must also be gone by now.
            EXPECT_FALSE(HasBody(summary)) << v.code;
            const uint32_t error = Child(summary, TEMPLATES_SUMMARY_CHILD_ERROR);
            ASSERT_TRUE(error) << v.code;
            EXPECT_EQ(CodedOf(error, true), Read(TextEncodeId(47349))) << v.code;
        }
    }
    FrameDestroy(summary);
}

TEST_F(TemplatesSummaryTest, TheCodeButtonOpensTheCodeWindowWithTheShownBuild) {
    WriteTemplate(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Mine", CodeOf(TpSSkills({TpSUsable(0), TpSUsable(1)})));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    const uint32_t summary = MakeSummary(TEMPLATES_SUMMARY_STYLE_CODE_BUTTON);
    // The style alone does not bring the button; there must be a build to give a code for.
    EXPECT_FALSE(Child(summary, TEMPLATES_SUMMARY_CHILD_CODE_BUTTON));
    SendValue(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, FindTemplate(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Mine"));
    const uint32_t button = Child(summary, TEMPLATES_SUMMARY_CHILD_CODE_BUTTON);
    ASSERT_TRUE(button);

    struct Heard {
        // Starts at 99 because 0 is the expected answer for both, so a handler that did not fill
        // them would be noticed.
        uint32_t agent = 99, type = 99;
        std::wstring code, name;
        int count = 0;
    };
    // Static because the frame procedure below is a lambda without captures and can reach only
    // static data. It is reset on the next line, since it would otherwise keep its count when the
    // test runs again in the same process.
    static Heard s_heard;
    s_heard = Heard();
    const uint32_t listener = FrameCreate(m_root, 0, 901,
                                          [](const FrameMsgHdr* hdr, void* param, void* out) {
                                              if (hdr->msgId == TEMPLATES_UI_OPEN_CODE) {
                                                  const auto* open = static_cast<const TemplatesOpenCode*>(param);
                                                  s_heard.agent = open->agent;
                                                  s_heard.type = open->type;
                                                  // The strings are copied during the message, so the
                                                  // checks afterwards do not depend on how long the
                                                  // sender keeps its own.
                                                  s_heard.code = *open->code;
                                                  s_heard.name = open->name;
                                                  ++s_heard.count;
                                                  return 1;
                                              }
                                              return FrameDefProc(hdr, param, out);
                                          },
                                          nullptr, nullptr);
    // The listener must register for this message before the click, or the broadcast would not
    // reach it.
    FrameRegisterBroadcast(listener, TEMPLATES_UI_OPEN_CODE);
    FrameSendMessage(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_EQ(s_heard.count, 1);
    // No agent was given to this summary, so the message carries 0.
    EXPECT_EQ(s_heard.agent, 0u);
    EXPECT_EQ(s_heard.type, 0u);
    EXPECT_EQ(std::string(s_heard.code.begin(), s_heard.code.end()),
              CodeOf(TpSSkills({TpSUsable(0), TpSUsable(1)})));

    // A build read from an agent may hold more than a code can carry: twelve
    // attribute entries, or a rank above 12. The button then sends nothing.
    AccountTemplateDataSkill big = TpSSkills({TpSUsable(0)});
    big.attribCount = 12;
    for (uint32_t i = 0; i < 12; ++i) {
        big.attrib[i] = 17;
        big.attribValue[i] = 1;
    }
    AccountTemplateDataSkill high = TpSSkills({TpSUsable(0)});
    high.attribCount = 1;
    high.attrib[0] = 17;
    high.attribValue[0] = 13;
    for (const AccountTemplateDataSkill& record : {big, high}) {
        Send(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, &record);
        // Two things are checked: the click raises no assertion, although the record cannot be
        // encoded, and the count stays at 1 from the first click, so no second message went out.
        const auto failure = vhtest::CatchAssertion(
            [&] { FrameSendMessage(Child(summary, TEMPLATES_SUMMARY_CHILD_CODE_BUTTON), CTL_BTN_MSG_CLICK, nullptr, nullptr); });
        EXPECT_FALSE(failure) << failure->expression;
        EXPECT_EQ(s_heard.count, 1);
    }

    // The body goes: so does the button.
    SendValue(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, FindTemplate(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Mine"));
    SendValue(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, 0);
    EXPECT_FALSE(Child(summary, TEMPLATES_SUMMARY_CHILD_CODE_BUTTON));
    FrameDestroy(listener);
    FrameDestroy(summary);
}

TEST_F(TemplatesSummaryTest, TheTipHoldsTheSummaryOfTheTemplate) {
    WriteTemplate(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Tipped",
                  CodeOf(TpSSkills({TpSUsable(0), TpSUsable(1), TpSUsable(2)})));
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // Template id and agent, handed to the tip as its creation parameter; the tip makes the
    // summary from them without further messages.
    const TemplatesTipCreate create = {FindTemplate(ACCOUNT_TEMPLATE_TYPE_SKILL, L"Tipped"), TP_S_HERO};
    const uint32_t tip = FrameCreate(m_root, 0, 902, TemplatesTipProc, const_cast<TemplatesTipCreate*>(&create),
                                     nullptr);
    const uint32_t summary = Child(tip, TEMPLATES_TIP_CHILD_SUMMARY);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(FrameTestStyles(summary, TEMPLATES_SUMMARY_STYLE_TIP));
    const uint32_t body = Child(summary, TEMPLATES_SUMMARY_CHILD_SKILLS);
    ASSERT_TRUE(body);
    // In a tip the images have no tips of their own, and the measured width
    // is eight cells of 32.
    EXPECT_FALSE(FrameHasTip(Child(body, 0)));
    // 8 * 32 = 256. The minimum of 400 for equipment in a tip does not apply to a skill build.
    EXPECT_FLOAT_EQ(FrameMeasure(summary, {900.0f, 0.0f}).width, 256.0f);
    // The tip is the summary inside the tip skin's insets.
    const FrameInsets insets = FrameGetInsets(tip);
    // The insets are read from the frame rather than written as numbers, so the check holds for
    // whatever borders the skin has.
    EXPECT_FLOAT_EQ(FrameMeasure(tip, {900.0f, 0.0f}).width, 256.0f + insets.left + insets.right);
    FrameDestroy(tip);
}

}  // namespace
