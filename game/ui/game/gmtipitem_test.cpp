// The item tool tips over the toolkit's tool tip frame with a scripted name
// builder: their texts, the stack line, the width cap, item changes and the
// owner's level.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctl_test.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/gmtipitem_int.h"

// The text encoder (the tips and the toolkit call it): a coded literal that
// names the id and its parameters, "#1060(str, 2, 100)".
const CodedString* TextEncodeId(uint32_t textId) {
    // Strings in a map stay where they are when others are added, so a returned pointer remains
    // good for the whole run, and a repeated id gets the same one.
    static std::map<uint32_t, std::wstring> s_encoded;
    std::wstring& coded = s_encoded[textId];
    if (coded.empty())
        coded = ctltest::Coded(L"#" + std::to_wstring(textId));
    return coded.c_str();
}

// Writes the id and parameters out as readable text, so a test can compare the whole line at once
// and see which text was chosen and with which numbers.
const CodedString* TextEncode(uint32_t textId, TextParams params) {
    static std::vector<std::wstring> s_made;
    std::wstring literal = L"#" + std::to_wstring(textId) + L"(";
    bool first = true;
    for (const TextParam& p : params) {
        literal += first ? L"" : L", ";
        first = false;
        // A parameter with a text pointer is written as that text, any other as its number.
        std::wstring text = p.text ? std::wstring(p.text) : std::to_wstring(p.value);
        // Coded parameters arrive already wrapped by ctltest::Coded. Dropping two characters in
        // front and one behind leaves the bare literal: the 10 characters of a wrapped "plain 5"
        // become the 7 of "plain 5", written as "coded:plain 5". The prefix shows that the tip
        // passed the name as coded and not as a plain string.
        if (p.kind >= TEXT_PARAM_CODED1 && p.kind <= TEXT_PARAM_CODED3)
            text = L"coded:" + (text.size() > 3 ? text.substr(2, text.size() - 3) : text);
        literal += text;
    }
    s_made.push_back(ctltest::Coded(literal + L")"));
    return s_made.back().c_str();
}

namespace {

// The script for the fake world: tests fill in names, descriptions, quantities and levels, and
// asked records the itemTexts calls with their arguments. Look-ups use operator[], so an item
// nobody scripted has empty texts and zeros.
struct FakeTipWorld {
    std::map<uint32_t, std::wstring> names, descriptions;
    std::map<uint32_t, uint32_t> quantity, ownerLevel;
    std::vector<std::string> asked;  // "item 5 flags 255 count 0 level 0"
};
FakeTipWorld s_tips;

const wchar_t* FakeTipCoded(const std::wstring& literal) {
    static std::vector<std::wstring> s_coded;
    // An empty literal is returned truly empty and not as a wrapped empty string, because the tip
    // tests the first character to decide whether a description is missing.
    s_coded.push_back(literal.empty() ? L"" : ctltest::Coded(literal));
    return s_coded.back().c_str();
}

// The entries are matched to the GmTipItemWorld members by position, so they must follow its
// order. Just the first one writes to asked; the PvP and unlock entries make their texts from the
// index, which shows which function the tip called.
const GmTipItemWorld FAKE_TIP_WORLD = {
    [](uint32_t itemId, uint32_t flags, uint32_t count, uint32_t level, const wchar_t** name,
       const wchar_t** description) {
        s_tips.asked.push_back("item " + std::to_string(itemId) + " flags " + std::to_string(flags) + " count " +
                               std::to_string(count) + " level " + std::to_string(level));
        *name = FakeTipCoded(s_tips.names[itemId]);
        *description = FakeTipCoded(s_tips.descriptions[itemId]);
    },
    [](uint32_t index, uint32_t, const wchar_t** name, const wchar_t** description) {
        *name = FakeTipCoded(L"pvp " + std::to_wstring(index));
        *description = FakeTipCoded(L"pvp text");
    },
    [](uint32_t index, uint32_t, const wchar_t** name, const wchar_t** description) {
        *name = FakeTipCoded(L"unlock " + std::to_wstring(index));
        *description = FakeTipCoded(L"unlock text");
    },
    [](uint32_t itemId, uint32_t) { return FakeTipCoded(L"plain " + std::to_wstring(itemId)); },
    [](uint32_t itemId) { return s_tips.quantity[itemId]; },
    [](uint32_t itemId) { return s_tips.ownerLevel[itemId]; },
};

}  // namespace

// Defined outside the unnamed namespace because the tip code links to it by name.
const GmTipItemWorld* IGmTipItemWorld() {
    return &FAKE_TIP_WORLD;
}

namespace {

// Creates real tip frames through the control test base and reads the texts back from their
// children, so the procs are tested through frame messages and not by direct calls to their
// helpers.
class ItemTipTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        // The script is global and would otherwise carry changed names and logged calls from one
        // test into the next. Item 5 is the common example and has both texts.
        s_tips = FakeTipWorld();
        s_tips.names[5] = L"Iron Sword";
        s_tips.descriptions[5] = L"Sharp.";
        CtlTest::SetUp();
        FrameDefineTextStyle(7, 0, 0, {0xffc0c0c0}, nullptr);  // the names' style
    }
    template <typename R>
    uint32_t Tip(FrameProc proc, const R& record, uint32_t styles = 0) {
        // Passing the address of a caller's local is enough, since the create handler copies the
        // fields it needs.
        return Make(parent, styles, 9, proc, &record);
    }
    static std::wstring Text(uint32_t tip, uint32_t code) {
        const uint32_t child = FrameGetChild(tip, code);
        if (!child)
            return L"<none>";
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(child, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : L"";
    }
    static std::wstring C(const std::wstring& literal) { return ctltest::Coded(literal); }
};

// Runs the kinds that show one name and one description. Records have two or three numbers
// depending on the proc, hence the vector; the case with item 6 expects text #1 in place of the
// missing description.
TEST_F(ItemTipTest, TextsOfEveryKind) {
    s_tips.names[6] = L"Scroll";  // no description
    const struct {
        const char* name;
        FrameProc proc;
        std::vector<uint32_t> record;
        std::wstring title, body;
        std::string asked;
    } cases[] = {
        {"item", GmTipItemProc, {5, 255}, C(L"Iron Sword"), C(L"Sharp."), "item 5 flags 255 count 0 level 0"},
        {"empty description", GmTipItemProc, {6, 3}, C(L"Scroll"), C(L"#1"), "item 6 flags 3 count 0 level 0"},
        {"count", GmTipItemCountProc, {5, 12, 255}, C(L"Iron Sword"), C(L"Sharp."),
         "item 5 flags 255 count 12 level 0"},
        {"pvp item", GmTipPvpItemProc, {7, 255}, C(L"pvp 7"), C(L"pvp text"), ""},
        {"unlock", GmTipPvpUnlockProc, {8, 255}, C(L"unlock 8"), C(L"unlock text"), ""},
    };
    for (const auto& c : cases) {
        s_tips.asked.clear();
        const uint32_t tip = Make(parent, 0, 9, c.proc, c.record.data());
        EXPECT_EQ(Text(tip, GM_TIP_ITEM_CHILD_NAME), c.title) << c.name;
        EXPECT_EQ(Text(tip, GM_TIP_ITEM_CHILD_DESCRIPTION), c.body) << c.name;
        EXPECT_EQ(FrameGetTextStyle(FrameGetChild(tip, GM_TIP_ITEM_CHILD_NAME)), 7) << c.name;
        // The whole log is compared, so this also proves that creation asks the name builder
        // exactly once, or not at all for PvP items and unlocks.
        EXPECT_EQ(s_tips.asked, c.asked.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.asked})
            << c.name;
        FrameDestroy(tip);
    }
}

// Covers both sides of the limit: 99 of 100 is still a part stack, 100 of 100 is one whole stack,
// and 250 of 100 counts 2 and drops the remaining 50. A quantity of 0 takes the part-stack line
// too.
TEST_F(ItemTipTest, StackLineCountsWholeStacks) {
    const struct {
        uint32_t quantity, stack;
        std::wstring line;
    } cases[] = {
        {250, 100, C(L"#1060(coded:plain 5, 2, 100)")},
        {50, 100, C(L"#1061(coded:plain 5, 100)")},
        {100, 100, C(L"#1060(coded:plain 5, 1, 100)")},
        {99, 100, C(L"#1061(coded:plain 5, 100)")},
        {0, 250, C(L"#1061(coded:plain 5, 250)")},
    };
    for (const auto& c : cases) {
        // Set before the tip is made, because the stack line is worked out during creation.
        s_tips.quantity[5] = c.quantity;
        const GmTipItemStackParams record = {5, c.stack, 255};
        const uint32_t tip = Tip(GmTipItemStackProc, record);
        EXPECT_EQ(Text(tip, GM_TIP_ITEM_CHILD_STACK), c.line) << c.quantity << "/" << c.stack;
        EXPECT_EQ(Text(tip, GM_TIP_ITEM_CHILD_NAME), C(L"Iron Sword"));
        FrameDestroy(tip);
    }
}

TEST_F(ItemTipTest, OfferedWidthIsCappedAt400) {
    std::wstring longName;
    // Forty words of five characters make 200 characters, meant to be too long for one line of
    // 400.
    for (int i = 0; i < 40; ++i)
        longName += L"word ";
    s_tips.names[5] = longName;
    const GmTipItemParams record = {5, 255};
    const uint32_t tip = Tip(GmTipItemProc, record);
    const uint32_t name = FrameGetChild(tip, GM_TIP_ITEM_CHILD_NAME);
    const FrameSize in400 = FrameMeasure(name, {400, 2000});
    const FrameSize in600 = FrameMeasure(name, {600, 2000});
    // Without this check the test could pass for a name that fits into 400 anyway and so never
    // reaches the cap.
    ASSERT_GT(in600.width, in400.width) << "the name is wider than 400 when it may be";
    // The tool tip frame adds its border around what the tip measures.
    const FrameInsets border = FrameGetInsets(tip);
    const float borderWidth = border.left + border.right, borderHeight = border.top + border.bottom;
    // The border is added to the offer, so the tip's own content is offered 600 and has to reduce
    // it to 400 itself.
    const FrameSize size = FrameMeasure(tip, {600 + borderWidth, 2000});
    EXPECT_LE(size.width - borderWidth, 400);
    EXPECT_FLOAT_EQ(size.width - borderWidth, in400.width);
    const FrameSize body = FrameMeasure(FrameGetChild(tip, GM_TIP_ITEM_CHILD_DESCRIPTION), {400, 2000});
    // The 5 is the gap between name and description, which is present because this name has a
    // height.
    EXPECT_FLOAT_EQ(size.height - borderHeight, in400.height + 5 + body.height);
    // A narrower offer is kept.
    EXPECT_LE(FrameMeasure(tip, {200 + borderWidth, 2000}).width - borderWidth, 200);
}

// Both tips carry the number 5, once as an item id and once as a PvP index, so a tip that followed
// item changes by number alone would be noticed.
TEST_F(ItemTipTest, ItemChangesRebuildOnlyTheirOwnTips) {
    const GmTipItemParams record = {5, 255};
    const uint32_t item = Tip(GmTipItemProc, record);
    const GmTipItemParams pvpRecord = {5, 255};
    const uint32_t pvp = Tip(GmTipPvpItemProc, pvpRecord);
    s_tips.names[5] = L"Iron Sword +1";
    // The name is already changed at this point, so a tip that wrongly rebuilt for item 6 would
    // show the new one. The id travels as the pointer value.
    IFrameBroadcast(ITEM_UI_ITEM_CHANGED, reinterpret_cast<void*>(6), nullptr);
    EXPECT_EQ(Text(item, GM_TIP_ITEM_CHILD_NAME), C(L"Iron Sword")) << "another item changed";
    IFrameBroadcast(ITEM_UI_ITEM_CHANGED, reinterpret_cast<void*>(5), nullptr);
    EXPECT_EQ(Text(item, GM_TIP_ITEM_CHILD_NAME), C(L"Iron Sword +1"));
    EXPECT_EQ(Text(pvp, GM_TIP_ITEM_CHILD_NAME), C(L"pvp 5")) << "PvP tips do not follow item changes";
}

TEST_F(ItemTipTest, PairShowsBothItemsAndFollowsEither) {
    s_tips.names[8] = L"Shield";
    s_tips.descriptions[8] = L"Round.";
    // The ids come first, upper item before lower, and the one set of name flags serves both.
    const GmTipItemPairParams record = {5, 8, 255};
    const uint32_t tip = Tip(GmTipItemPairProc, record);
    EXPECT_EQ(Text(tip, GM_TIP_ITEM_CHILD_NAME), C(L"Iron Sword"));
    EXPECT_EQ(Text(tip, GM_TIP_ITEM_CHILD_DESCRIPTION), C(L"Sharp."));
    EXPECT_EQ(Text(tip, GM_TIP_ITEM_CHILD_SECOND_NAME), C(L"Shield"));
    EXPECT_EQ(Text(tip, GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION), C(L"Round."));
    // Height: the first pair, half a text line, the second pair.
    const FrameInsets border = FrameGetInsets(tip);
    const FrameSize size = FrameMeasure(tip, {400 + border.left + border.right, 2000});
    // Children are measured at 400, the width the tip gives them after taking off the border, so
    // that their line breaks agree with the expected sum.
    auto h = [&](uint32_t code) { return FrameMeasure(FrameGetChild(tip, code), {400, 2000}).height; };
    const float expected = h(GM_TIP_ITEM_CHILD_NAME) + 5 + h(GM_TIP_ITEM_CHILD_DESCRIPTION) +
                           FrameGetTextHeight(tip) / 2 + h(GM_TIP_ITEM_CHILD_SECOND_NAME) + 5 +
                           h(GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION);
    EXPECT_FLOAT_EQ(size.height - border.top - border.bottom, expected);
    s_tips.names[8] = L"Tower Shield";
    // Item 8 is the tip's second id, so this fails if the handler compares the main id alone.
    IFrameBroadcast(ITEM_UI_ITEM_CHANGED, reinterpret_cast<void*>(8), nullptr);
    EXPECT_EQ(Text(tip, GM_TIP_ITEM_CHILD_SECOND_NAME), C(L"Tower Shield")) << "the second item changed";
}

TEST_F(ItemTipTest, OwnerLevelWithStyle0x1000) {
    // The level is scripted for both runs; the 0 expected in the first therefore shows that the
    // style bit, not a missing level, decides whether the owner is asked.
    s_tips.ownerLevel[5] = 17;
    const GmTipItemParams record = {5, 255};
    for (uint32_t styles : {0u, GM_TIP_STYLE_OWNER_LEVEL}) {
        s_tips.asked.clear();
        const uint32_t tip = Tip(GmTipItemProc, record, styles);
        EXPECT_EQ(s_tips.asked, (std::vector<std::string>{styles ? "item 5 flags 255 count 0 level 17"
                                                                  : "item 5 flags 255 count 0 level 0"}));
        FrameDestroy(tip);
    }
}

}  // namespace
