/*
 * Runs the name creator as a real child frame and compares what it shows with the name library's
 * own answers. The fixture picks a territory by how many name modes it offers, builds the control,
 * and drives it as a player would: text or a list selection is set on a child, then that child
 * notifies the creator with 6. The expectations come from the mode's rule flags and from the
 * validator rather than from fixed lists, so they follow the library's tables. Two plain tests pin
 * the flag-to-row and text tables without a frame.
 */
#include "game/ui/uinamecreator.h"

#include <string>
#include <vector>

#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/uinamecreator_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "net/gamelib/gmname.h"

namespace {

// A territory whose name modes number one, or more than one.
uint32_t TerritoryWithModes(bool several, uint32_t creatorType) {
    for (uint32_t t = 0; t < 7; ++t) {
        unsigned count = 0;
        if (creatorType == UI_NAME_CREATOR_TAG)
            GmTagGetModes(t, &count);
        else
            GmNameGetModes(t, &count);
        // Comparing the two truths serves both requests: a count of 3 gives true and matches
        // several, a count of 1 gives false and matches the single-mode request. The first
        // territory that fits wins.
        if ((count > 1) == several)
            return t;
    }
    // The added failure does not stop the test, so territory 0 is returned to give the caller a
    // usable value.
    ADD_FAILURE() << "no territory with " << (several ? "several modes" : "one mode");
    return 0;
}

class UiNameCreatorTest : public UiRootFrameTest {
protected:
    // The creator goes before the base class tears down the frames it hangs under. The territory
    // is process-wide state, so it returns to 0 for the next test.
    void TearDown() override {
        if (m_creator)
            FrameDestroy(m_creator);
        IGcApiSetAccountTerritory(0);
        UiRootFrameTest::TearDown();
    }
    // The territory is set before the frame exists, because the control picks its modes from it.
    // An ASSERT in this helper leaves only the helper; the test body goes on.
    void Create(uint32_t creatorType, uint32_t territory) {
        IGcApiSetAccountTerritory(territory);
        const auto failure = vhtest::CatchAssertion([&] {
            m_creator = FrameCreate(m_root, 0, 85, UiNameCreatorProc, reinterpret_cast<void*>((uintptr_t)creatorType),
                                    nullptr);
        });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_creator, code); }
    // Sets the text and then raises notification 6 from the edit box itself, the way the creator
    // learns of a change. An assertion raised on the way is caught and reported with its place.
    void Type(const wchar_t* text) {
        const auto failure = vhtest::CatchAssertion([&] {
            CtlEditSetText(Child(UI_NAME_CREATOR_CHILD_EDIT), text);
            FrameNotifyParent(Child(UI_NAME_CREATOR_CHILD_EDIT), 6, nullptr, nullptr);
        });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    // The index is a position in the mode list, not a mode id; tests look the id up as
    // modes[index].
    void SelectMode(uint32_t index) {
        CtlDropListSetSelection(Child(UI_NAME_CREATOR_CHILD_MODES), index);
        FrameNotifyParent(Child(UI_NAME_CREATOR_CHILD_MODES), 6, nullptr, nullptr);
    }
    // The shown rule rows' checks in child order.
    std::vector<uint32_t> ShownRules() const {
        // Walks the siblings instead of asking for codes 5 to 10 in turn, so the result also shows
        // the order in which the rows stand. Code 10, for example, is reported as check 5.
        std::vector<uint32_t> checks;
        for (uint32_t child = FrameGetRelative(m_creator, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_creator, FRAME_REL_NEXT_CHILD, child)) {
            const uint32_t code = FrameGetCode(child);
            if (code >= UI_NAME_CREATOR_CHILD_RULES && code < CHILD_RULES_CHECK_TERM && FrameIsVisible(child))
                checks.push_back(code - UI_NAME_CREATOR_CHILD_RULES);
        }
        return checks;
    }
    uint32_t IsValid() const {
        // Starts at 99, so a message that nobody answers cannot pass for either 0 or 1.
        uint32_t valid = 99;
        FrameSendMessage(m_creator, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
        return valid;
    }
    static std::vector<uint32_t> ExpectedRules(uint32_t flags) {
        uint32_t checks[RULE_CHECKS];
        const uint32_t count = IUiNameCreatorRuleChecks(flags, checks);
        return std::vector<uint32_t>(checks, checks + count);
    }
    uint32_t m_creator = 0;
};

TEST(UiNameCreatorRulesTest, FlagsSelectChecksInTheTableOrder) {
    struct Case {
        uint32_t flags;
        std::vector<uint32_t> checks;
    };
    // 0x73 against 0x33 shows that bit 0x40 adds check 5, which stands before check 2. Bits 0x10
    // and 0x20 lead to the same check 2, and 0x73, which has both, still lists it once.
    const Case cases[] = {
        {0x73, {0, 1, 5, 2}}, {0x33, {0, 1, 2}}, {0x10, {2}}, {0x20, {2}}, {0x7f, {0, 1, 3, 4, 5, 2}},
        {0x0c, {3, 4}},
    };
    for (const Case& c : cases) {
        uint32_t checks[RULE_CHECKS];
        const uint32_t count = IUiNameCreatorRuleChecks(c.flags, checks);
        EXPECT_EQ(std::vector<uint32_t>(checks, checks + count), c.checks) << std::hex << c.flags;
    }
    uint32_t checks[RULE_CHECKS];
    // 0x81 carries bit 0x80, which no row takes, so the leftover must raise the assertion.
    EXPECT_ASSERTS(IUiNameCreatorRuleChecks(0x81, checks), "consumedNameRuleFlags");
}

TEST(UiNameCreatorRulesTest, RuleTexts) {
    struct Case {
        uint32_t check, type, mode, text;
    };
    // Columns are check, creator type, mode and text id. Check 2 in mode 4 shows that the type
    // matters: 1201 for type 0, 1203 for type 2.
    const Case cases[] = {
        {0, 0, 2, 1179}, {1, 0, 0, 1181}, {2, 0, 0, 1193}, {2, 0, 3, 1199}, {2, 0, 4, 1201}, {2, 2, 4, 1203},
        {3, 0, 0, 18430}, {3, 0, 1, 1185}, {3, 0, 2, 1191}, {3, 0, 4, 1189}, {4, 1, 2, 1191}, {5, 0, 1, 1205},
        {0, 0, 5, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IUiNameCreatorRuleText(c.check, c.type, c.mode), c.text) << c.check << " " << c.type << " " << c.mode;
}

TEST_F(UiNameCreatorTest, SingleModeShowsNeitherLabelNorList) {
    Create(UI_NAME_CREATOR_CHARACTER, TerritoryWithModes(false, UI_NAME_CREATOR_CHARACTER));
    EXPECT_FALSE(FrameIsVisible(Child(UI_NAME_CREATOR_CHILD_MODES)));
    EXPECT_FALSE(FrameIsVisible(Child(UI_NAME_CREATOR_CHILD_LABEL)));
    FrameDestroy(m_creator);
    Create(UI_NAME_CREATOR_CHARACTER, TerritoryWithModes(true, UI_NAME_CREATOR_CHARACTER));
    EXPECT_TRUE(FrameIsVisible(Child(UI_NAME_CREATOR_CHILD_MODES)));
    EXPECT_TRUE(FrameIsVisible(Child(UI_NAME_CREATOR_CHILD_LABEL)));
}

// The real checker decides; each row follows its flag bits.
// The enabled state comes as a value with the message; the creator passes
// it on to its edit box and rows.
TEST_F(UiNameCreatorTest, DisablingTheCreatorDisablesItsChildren) {
    Create(UI_NAME_CREATOR_CHARACTER, TerritoryWithModes(true, UI_NAME_CREATOR_CHARACTER));
    // Off, on and off again, so both directions are tried from a state that was really reached.
    for (int enable : {0, 1, 0}) {
        const auto failure = vhtest::CatchAssertion([&] { FrameEnable(m_creator, enable); });
        ASSERT_FALSE(failure) << failure->expression;
        for (uint32_t code : {(uint32_t)UI_NAME_CREATOR_CHILD_MODES, (uint32_t)UI_NAME_CREATOR_CHILD_EDIT})
            EXPECT_EQ(FrameIsEnabled(Child(code)), enable != 0) << code;
    }
}

TEST_F(UiNameCreatorTest, RowsFollowTheChecker) {
    const uint32_t territory = TerritoryWithModes(false, UI_NAME_CREATOR_CHARACTER);
    Create(UI_NAME_CREATOR_CHARACTER, territory);
    unsigned count = 0;
    const uint32_t mode = GmNameGetModes(territory, &count)[0];
    EXPECT_EQ(ShownRules(), ExpectedRules(GmNameGetRules(mode)));
    const wchar_t* names[] = {L"", L"Ab", L"Some Name", L"Name4 Digit", L"A Very Long Name Indeed Longer"};
    for (const wchar_t* name : names) {
        Type(name);
        wchar_t out[NAME_EDIT_CHARS + 1];
        uint32_t failed = 0;
        unsigned vacant = 0;
        // The validator writes the name to out with '#' at broken characters and sets a bit in
        // failed for each broken rule; both are the reference for the control.
        GmNameValidate(out, name, NAME_EDIT_CHARS + 1, mode, &failed, &vacant);
        for (uint32_t check : ShownRules()) {
            uint32_t text = 0, cell = 0;
            IUiNameRuleGetShown(Child(UI_NAME_CREATOR_CHILD_RULES + check), &text, &cell);
            const bool passed = !(failed & IUiNameCreatorCheckFlags(check));
            const uint32_t id = IUiNameCreatorRuleText(check, UI_NAME_CREATOR_CHARACTER, mode);
            // A passed row shows the id after the failing one. Check 0 in mode 2, for example,
            // goes from 1179 to 1180.
            EXPECT_EQ(text, passed ? id + 1 : id) << check;
            EXPECT_EQ(cell, passed ? 1u : 3u) << check;
        }
        EXPECT_EQ(IsValid(), failed == 0 ? 1u : 0u);
        // The marks follow the checker's '#'.
        uint32_t markCount = 0;
        const uint32_t* marks = IUiNameCreatorLastMarks(m_creator, &markCount);
        ASSERT_EQ(markCount, (uint32_t)wcslen(name));
        const size_t outLength = wcslen(out);
        // Characters past the end of the validator's output count as broken too, hence the length
        // test before out is read.
        for (uint32_t i = 0; i < markCount; ++i)
            EXPECT_EQ(marks[i], (i >= outLength || out[i] == L'#') ? 1u : 0u) << i;
    }
}

TEST_F(UiNameCreatorTest, SwitchingModesHidesAndAppendsRows) {
    const uint32_t territory = TerritoryWithModes(true, UI_NAME_CREATOR_CHARACTER);
    Create(UI_NAME_CREATOR_CHARACTER, territory);
    unsigned count = 0;
    const unsigned* modes = GmNameGetModes(territory, &count);
    for (unsigned i = 0; i < count; ++i) {
        SelectMode(i);
        EXPECT_EQ(ShownRules(), ExpectedRules(GmNameGetRules(modes[i]))) << modes[i];
    }
    // Back to the first mode after the others, so rows that later modes added must be hidden and
    // the order must still hold.
    SelectMode(0);
    EXPECT_EQ(ShownRules(), ExpectedRules(GmNameGetRules(modes[0])));
}

TEST_F(UiNameCreatorTest, TheTagNeverShowsTheHint) {
    for (uint32_t territory = 0; territory < 7; ++territory) {
        Create(UI_NAME_CREATOR_TAG, territory);
        unsigned count = 0;
        GmTagGetModes(territory, &count);
        for (unsigned i = 0; i < count; ++i) {
            SelectMode(i);
            EXPECT_FALSE(FrameIsVisible(Child(UI_NAME_CREATOR_CHILD_HINT))) << territory << " " << i;
            // A tag has the same rules in every territory and mode: 0x73, shown as checks 0, 1, 5,
            // 2.
            EXPECT_EQ(ShownRules(), ExpectedRules(0x73));
        }
        FrameDestroy(m_creator);
        // Cleared because the frame is already gone; TearDown would otherwise destroy it a second
        // time.
        m_creator = 0;
    }
}

// Character names: mode 0 hides the hint, the other modes show it.
TEST_F(UiNameCreatorTest, NamesShowTheHintOutsideModeZero) {
    const uint32_t territory = TerritoryWithModes(true, UI_NAME_CREATOR_CHARACTER);
    Create(UI_NAME_CREATOR_CHARACTER, territory);
    unsigned count = 0;
    const unsigned* modes = GmNameGetModes(territory, &count);
    for (unsigned i = 0; i < count; ++i) {
        SelectMode(i);
        EXPECT_EQ(FrameIsVisible(Child(UI_NAME_CREATOR_CHILD_HINT)), modes[i] != 0) << modes[i];
    }
}

}  // namespace
