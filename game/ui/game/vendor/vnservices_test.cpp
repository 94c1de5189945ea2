// The collector, skill trainer, customize and guild service pages in the
// vendor window on the real item, character and mission clients: what they
// list, when their buttons work, the messages they send (read word by word
// from the recording connection) and how they follow the results.
#include <algorithm>

#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frame_int.h"
#include "game/char/charscore.h"
#include "game/char/charskill.h"
#include "game/comm/comm.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/item/itemcli_int.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/uierror.h"
#include "game/ui/uitip.h"
#include "game/ui/game/vendor/vendor_test.h"
#include "testsupport/codedread.h"

namespace {

using namespace vendortest;
using vhtest::CodedRead;

// The words of message 75: the given items, their 8-bit quantities, the
// received items.
constexpr uint32_t M75_GIVE_COUNT = 3;
// The positions count the 32-bit words of a recorded message. Word 0 is the message number, word 1
// the transaction and word 2 the gold.
constexpr uint32_t M75_GIVE_ITEMS = 4;
constexpr uint32_t M75_GIVE_QUANTITIES = 21;
constexpr uint32_t M75_RECV_COUNT = 26;
constexpr uint32_t M75_RECV_ITEMS = 27;
// Message 72: the same without quantities.
constexpr uint32_t M72_GIVE_COUNT = 3;
// The given items start at the same word as in message 75, but the received ones come earlier.
constexpr uint32_t M72_GIVE_ITEMS = 4;
constexpr uint32_t M72_RECV_COUNT = 21;

// Four quantities share a word, the lowest byte first. Index 5 is in the second word, shifted
// right by 8 bits.
uint32_t SvByte(const std::vector<uint32_t>& m, uint32_t firstWord, uint32_t index) {
    return (m[firstWord + index / 4] >> (8 * (index % 4))) & 0xFF;
}

// Turns a coded text into a string that two texts can be compared by. A null text gives a marker,
// so it differs from an empty one.
std::wstring SvCoded(const CodedString* text) {
    return text ? CodedRead(text) : L"<none>";
}

// A control without a text gives an empty string, because the pointer of an empty array is not
// read.
std::wstring SvTextOf(uint32_t frame) {
    TArray<wchar_t> coded;
    CtlTextGetCodedText(frame, &coded);
    return coded.Count() ? CodedRead(coded.Ptr()) : L"";
}

// The same for multi-line text controls, which have their own getter.
std::wstring SvMlTextOf(uint32_t frame) {
    TArray<wchar_t> coded;
    CtlTextMlGetCodedText(frame, &coded);
    return coded.Count() ? CodedRead(coded.Ptr()) : L"";
}

std::wstring SvErrorText(uint32_t box) {
    // The message sits several levels down: the box holds the dialog, the dialog a view, and the
    // page of that view is the text control.
    const uint32_t view = FrameGetChild(FrameGetChild(box, UI_ERROR_CHILD_DIALOG), DLG_MSG_CHILD_VIEW);
    return SvMlTextOf(CtlViewGetPage(view));
}

// Has the frame's tip shown, reads its text and takes it away again. The two markers keep a frame
// without a tip apart from a tip without a text.
std::wstring SvTipText(uint32_t frame) {
    if (!FrameHasTip(frame))
        return L"<no tip>";
    IFrameTipFollow(FrameFromId(frame));
    // The tooltip is a child of the root frame, not of the frame it belongs to.
    const uint32_t tip = FrameGetChild(0, FRAME_CODE_TOOLTIP);
    TArray<wchar_t> coded;
    if (tip)
        CtlTextMlGetCodedText(FrameGetChild(tip, UI_TIP_CHILD_TEXT), &coded);
    // Stops following before the return, so the tip does not stay up for the next check.
    IFrameTipFollow(nullptr);
    return coded.Count() ? CodedRead(coded.Ptr()) : L"<empty tip>";
}

class VnServicesTest : public VendorTest {
protected:
    void TearDown() override {
        // The owned skills, the map and the row hook are set outside the window, so they are
        // undone one by one or the next test would start with them.
        for (uint32_t skill : m_ownedSkills)
            CharCliSkillOnSkillRemove(skill);
        IMissionCliGetContext()->mapId = MISSION_CLI_NO_MAP;
        VnSetSkillRowHook(nullptr);
        VendorTest::TearDown();
    }
    // An item with its definition (the detail's value); flag 0x40 makes it
    // a loot definition.
    static void Defined(uint32_t itemId, uint32_t def, uint32_t quantity, uint32_t flags = 0) {
        bool existed = false;
        // The basic record comes first and the detail is added to it. These checks end the helper,
        // not the test that called it.
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, 1000 + itemId, 1, 0, 0, 0, 0, flags, 5, &existed));
        ASSERT_TRUE(ItemCliItemSetDetail(itemId, def, quantity, L"\x1100", 0, nullptr));
    }
    // Opens the vendor window for the offer and returns the service's page in it, or 0 when no
    // window came up, which is why the tests check the page first.
    uint32_t Open(const Offer& offer) {
        GmViewOpenVendor(m_view, offer.Get());
        const uint32_t window = FrameGetChild(m_view, VENDOR_WINDOW_CODE);
        return window ? CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0) : 0;
    }
    static void Layout(uint32_t page, float width, float height) {
        // The layout pass runs at once, so positions read after this call belong to the new size.
        FrameSetRect(page, {0, 0}, {width, height});
        FrameLayoutPass();
    }
    struct Box {
        float x, y, width, height;
    };
    static Box Rect(uint32_t frame) {
        // The frame keeps its corners; the tests compare positions and sizes, so the corners are
        // turned into a width and a height.
        const FrameRect r = FrameFromId(frame)->geometry.frameRect;
        return {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    }
    // The skill enters the skill inventory; the character client's post
    // (recorded by the agent simulation) reaches the frames.
    void Own(uint32_t skill) {
        CharCliSkillOnSkillAdd(skill, 1);
        // Remembered so that TearDown can take the skill away again.
        m_ownedSkills.push_back(skill);
        const uint32_t words[3] = {skill, 0, 0xFFFFFFFF};
        // The broadcast is sent by hand after the skill is in the inventory, so a page that reacts
        // finds it already owned.
        FrameBroadcastMessage(CHAR_MSG_SKILL_COPY_ADDED, const_cast<uint32_t*>(words), nullptr);
    }
    static void Stat(uint32_t stat, uint32_t value) {
        // Sets both slots of the stat and tells no one. A test with an open page sends
        // CHAR_MSG_STAT itself.
        ICharCliGetContext()->stat[stat][0] = ICharCliGetContext()->stat[stat][1] = value;
    }

    std::vector<uint32_t> m_ownedSkills;
};

// ---------------------------------------------------------------------------
// Collector.

constexpr uint32_t CT_TROPHY = 500;
// The definition is what a carried item must share with the trophy. The trophy's own quantity is
// the number the collector asks for.
constexpr uint32_t CT_DEF = 77;
constexpr uint32_t CT_REWARD = 900;
constexpr uint32_t CT_REWARD_2 = 901;

class VnCollectTest : public VnServicesTest {
protected:
    // The rewards must exist before the window opens because the list shows them. Word 3 of the
    // record is the collector's text and word 4 the trophy, with 0 for none.
    uint32_t OpenCollector(uint32_t trophy, const CodedString* text = nullptr) {
        Item(CT_REWARD, 1, 10);
        Item(CT_REWARD_2, 1, 10);
        Offer offer(CHAR_TRANSACTION_COLLECT, VT_NPC, 1, 1.0f, {CT_REWARD, CT_REWARD_2});
        offer.record.word[3] = reinterpret_cast<uintptr_t>(text);
        offer.record.word[4] = trophy;
        return Open(offer);
    }
    static uint32_t Button(uint32_t page) { return FrameGetChild(page, VN_COLLECT_CHILD_COLLECT); }
    static void Pick(uint32_t page, uint32_t reward) {
        // The list identifies its rows by the reward's item id.
        CtlFrameListSelectItem(FrameGetChild(page, VN_COLLECT_CHILD_LIST), reward);
    }
    // A function of its own, so that the test can run all of it under one assertion catcher.
    void LayoutCases();
};

TEST_F(VnCollectTest, SmallestStacksFirstTheLastOnePartly) {
    // The trophy is a pattern: it is defined but not placed in a bag, so it is not itself given
    // away.
    Defined(CT_TROPHY, CT_DEF, 5);
    Defined(40, CT_DEF, 3);
    Defined(10, CT_DEF, 1);
    Defined(20, CT_DEF, 4);
    Defined(30, CT_DEF + 1, 9);  // another kind
    // The stacks are placed out of order of size, so the order in the message must come from
    // sorting and not from the bags.
    Place(40, 0, 0);
    Place(10, 1, 0);
    Place(20, 0, 1);
    Place(30, 0, 2);
    const uint32_t page = OpenCollector(CT_TROPHY);
    ASSERT_TRUE(page);
    ASSERT_TRUE(FrameHasClass(page, VnCollectProc));
    // Eight of the five needed are carried, so there is no shortfall to show.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, VN_COLLECT_CHILD_MISSING)));
    EXPECT_EQ(SvTextOf(FrameGetChild(page, VN_COLLECT_CHILD_COUNT)), SvCoded(TextEncode(4, {{TEXT_PARAM_NUM1, 5u}})));
    // The first reward is chosen as the list opens.
    EXPECT_EQ(Query(FrameGetChild(page, VN_COLLECT_CHILD_DETAIL), VN_ITEM_MSG_GET_ITEM), CT_REWARD);
    // Picks the second reward so that the message must follow the selection rather than the row
    // chosen at the start.
    Pick(page, CT_REWARD_2);
    ASSERT_TRUE(FrameIsEnabled(Button(page)));
    Click(Button(page));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint32_t>& m = sent[0];
    ASSERT_EQ(m.size(), 48u);
    // Message 75 is the form with quantities, needed because the last stack is split.
    EXPECT_EQ(m[0], 75u);
    EXPECT_EQ(m[1], CHAR_TRANSACTION_COLLECT);
    EXPECT_EQ(m[2], 0u);
    ASSERT_EQ(m[M75_GIVE_COUNT], 3u);
    // Sorted by size the stacks hold 1, 3 and 4, which are the items 10, 40 and 20. Item 30 has
    // another definition and stays out.
    EXPECT_EQ((std::vector<uint32_t>{m[M75_GIVE_ITEMS], m[M75_GIVE_ITEMS + 1], m[M75_GIVE_ITEMS + 2]}),
              (std::vector<uint32_t>{10, 40, 20}));
    // Five are needed: 1 from the first, 3 from the second, and the last 1 from the stack of four.
    EXPECT_EQ((std::vector<uint32_t>{SvByte(m, M75_GIVE_QUANTITIES, 0), SvByte(m, M75_GIVE_QUANTITIES, 1),
                                     SvByte(m, M75_GIVE_QUANTITIES, 2)}),
              (std::vector<uint32_t>{1, 3, 1}));
    EXPECT_EQ(m[M75_RECV_COUNT], 1u);
    EXPECT_EQ(m[M75_RECV_ITEMS], CT_REWARD_2);
    // One request out: the button waits for the result.
    EXPECT_FALSE(FrameIsEnabled(Button(page)));
    // A second click while the request is out sends nothing.
    Click(Button(page));
    EXPECT_TRUE(Sent().empty());
    // A notice reports failure: the error box appears and the button comes back, so the same trade
    // can be tried again.
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_COLLECT, 0);
    ASSERT_TRUE(FrameGetChild(page, VN_COLLECT_CHILD_ERROR));
    EXPECT_TRUE(FrameIsEnabled(Button(page)));
    Click(Button(page));
    EXPECT_EQ(Sent().size(), 1u);
    // A close reports success, and the craft sound is played for it alone: the earlier failure
    // left no sound in the list.
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_COLLECT);
    EXPECT_EQ(s_sounds, std::vector<uint32_t>{VN_SOUND_CRAFT});
}

TEST_F(VnCollectTest, ShortfallShownUntilOneMoreArrives) {
    // Five are asked for while 3 + 1 are carried, so the page opens one short.
    Defined(CT_TROPHY, CT_DEF, 5);
    Defined(40, CT_DEF, 3);
    Defined(10, CT_DEF, 1);
    Place(40, 0, 0);
    Place(10, 0, 1);
    const uint32_t page = OpenCollector(CT_TROPHY);
    ASSERT_TRUE(page);
    const uint32_t missing = FrameGetChild(page, VN_COLLECT_CHILD_MISSING);
    ASSERT_TRUE(FrameIsShown(missing));
    const CodedString* trophyName = ItemCliGetName(CT_TROPHY, 0, 1);
    // The line names the number still missing, 1, not the number needed.
    EXPECT_EQ(SvTextOf(missing),
              SvCoded(TextEncode(969, {{TEXT_PARAM_NUM1, 1u}, {TEXT_PARAM_CODED1, trophyName}})));
    Pick(page, CT_REWARD);
    EXPECT_FALSE(FrameIsEnabled(Button(page)));
    // A trophy of another kind changes nothing.
    Defined(11, CT_DEF + 1, 1);
    // The new item lands in a bag but has definition 78, so the count stays at four.
    Place(11, 1, 0);
    EXPECT_FALSE(FrameIsEnabled(Button(page)));
    // One more of the kind in a carried bag.
    Defined(12, CT_DEF, 1);
    Place(12, 1, 1);
    // The page follows the inventory by itself; the reward picked earlier is still chosen, so the
    // button works at once.
    EXPECT_TRUE(FrameIsEnabled(Button(page)));
    EXPECT_FALSE(FrameIsShown(missing));
    // It leaves again: short by one.
    ASSERT_TRUE(ItemCliInventoryUnplaceItem(VT_AGENT, 12));
    EXPECT_FALSE(FrameIsEnabled(Button(page)));
    EXPECT_TRUE(FrameIsShown(missing));
    // A stack grows.
    ASSERT_TRUE(ItemCliItemSetDetail(40, CT_DEF, 4, L"\x1100", 0, nullptr));
    ASSERT_TRUE(ItemCliItemChanged(40));
    EXPECT_TRUE(FrameIsEnabled(Button(page)));
}

TEST_F(VnCollectTest, WithoutTrophyTheRewardIsFree) {
    Defined(40, CT_DEF, 3);
    Place(40, 0, 0);
    const uint32_t page = OpenCollector(0);
    ASSERT_TRUE(page);
    // Without a trophy these children are not created at all, rather than hidden.
    EXPECT_FALSE(FrameGetChild(page, VN_COLLECT_CHILD_COUNT));
    EXPECT_FALSE(FrameGetChild(page, VN_COLLECT_CHILD_MISSING));
    EXPECT_FALSE(FrameGetChild(page, VN_COLLECT_CHILD_IMAGE));
    // The first reward is chosen as the list opens: free at once.
    ASSERT_TRUE(FrameIsEnabled(Button(page)));
    Click(Button(page));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint32_t>& m = sent[0];
    ASSERT_EQ(m.size(), 38u);
    // Nothing is split, so the form without quantities goes out, with no items to give. The
    // carried item 40 stays where it is.
    EXPECT_EQ(m[0], 72u);
    EXPECT_EQ(m[M72_GIVE_COUNT], 0u);
    EXPECT_EQ(m[M72_RECV_COUNT], 1u);
    EXPECT_EQ(m[M72_RECV_COUNT + 1], CT_REWARD);
}

TEST_F(VnCollectTest, LootDefinitionsMatchByLootDefinition) {
    // The trophy's flag 0x40 asks for the loot definition: items of the
    // same number as an item definition do not match.
    Defined(CT_TROPHY, CT_DEF, 2, 0x40);
    Defined(40, CT_DEF, 5);        // item definition 77
    Defined(41, CT_DEF, 1, 0x40);  // loot definition 77
    Place(40, 0, 0);
    Place(41, 0, 1);
    uint32_t page = OpenCollector(CT_TROPHY);
    ASSERT_TRUE(page);
    // Item 40 alone would cover the two needed if it counted. The shortfall shows that only item
    // 41 does.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, VN_COLLECT_CHILD_MISSING))) << "one of two";
    Defined(42, CT_DEF, 1, 0x40);
    Place(42, 0, 2);
    Pick(page, CT_REWARD);
    ASSERT_TRUE(FrameIsEnabled(Button(page)));
    Click(Button(page));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // Both stacks are given whole, 1 + 1 for the 2 needed, so message 72 is enough and no
    // quantities travel.
    EXPECT_EQ(sent[0][0], 72u) << "whole stacks";
    EXPECT_EQ((std::vector<uint32_t>{sent[0][M72_GIVE_ITEMS], sent[0][M72_GIVE_ITEMS + 1]}),
              (std::vector<uint32_t>{41, 42}));
}

TEST_F(VnCollectTest, TrophiesWithoutTheirDefinitionMatchNothing) {
    // A server's trophy that lacks the definition its flag asks for, or an
    // unknown one: nothing matches, nothing asserts.
    Defined(40, CT_DEF, 5);
    Place(40, 0, 0);
    bool existed = false;
    // The trophy gets its basic record only and no detail, so it has no definition to match by.
    // The second case, 777, is an item that was never made.
    ASSERT_TRUE(ItemCliItemSetBasic(CT_TROPHY, 1500, 1, 0, 0, 0, 0, 0, 5, &existed));  // no detail
    for (uint32_t trophy : {CT_TROPHY, 777u}) {
        SCOPED_TRACE(trophy);
        // Catches an assertion of the page code and turns it into an ordinary test failure that
        // names the expression.
        const auto failure = vhtest::CatchAssertion([&] {
            const uint32_t page = OpenCollector(trophy);
            ASSERT_TRUE(page);
            Pick(page, CT_REWARD);
            EXPECT_FALSE(FrameIsEnabled(Button(page)));
            // Clicking the disabled button must not send anything either.
            Click(Button(page));
        });
        EXPECT_FALSE(failure) << failure->expression;
        EXPECT_TRUE(Sent().empty());
    }
}

TEST_F(VnCollectTest, MoreStacksThanATransactionCarriesAreRefused) {
    Defined(CT_TROPHY, CT_DEF, 20);
    // Twenty stacks of one fill bags 0 and 1 with eight items each and put four into bag 2.
    for (uint32_t i = 0; i < 20; ++i) {
        Defined(600 + i, CT_DEF, 1);
        Place(600 + i, i / 8, i % 8);
    }
    const uint32_t page = OpenCollector(CT_TROPHY);
    ASSERT_TRUE(page);
    Pick(page, CT_REWARD);
    // The button looks at the number carried, which is enough. The number of stacks is checked on
    // the click, where the trade is refused.
    ASSERT_TRUE(FrameIsEnabled(Button(page)));
    Click(Button(page));
    EXPECT_TRUE(Sent().empty());
    const uint32_t box = FrameGetChild(page, VN_COLLECT_CHILD_ERROR);
    ASSERT_TRUE(box);
    // The refusal comes from the page itself, so the box shows text 976 without a result from
    // outside.
    EXPECT_EQ(SvErrorText(box), SvCoded(TextEncodeId(976)));
    // Nothing is out: the button stays usable.
    EXPECT_TRUE(FrameIsEnabled(Button(page)));
}

TEST_F(VnCollectTest, ASmallPageHidesTheDetailRowRatherThanSqueezingTheList) {
    Defined(CT_TROPHY, CT_DEF, 5);
    // The checks run inside the catcher, so an assertion of the layout code is reported with its
    // place.
    const auto failure = vhtest::CatchAssertion([&] { LayoutCases(); });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
}

void VnCollectTest::LayoutCases() {
    // The page on its own under the root, laid out by the frame system.
    Item(CT_REWARD, 1, 10);
    const uint32_t rewards[] = {CT_REWARD};
    // The words stand in the record's order, so the trophy is word 4. The offer and the reward
    // array are locals that must live as long as the page, which is destroyed at the end of this
    // function.
    const CharMsgDialog offer = {CHAR_TRANSACTION_COLLECT, VT_NPC, 0, 1,
                                 {0, 1, reinterpret_cast<uintptr_t>(rewards), 0, CT_TROPHY, 0}};
    const uint32_t page = FrameCreate(m_root, 0, 50, VnCollectProc, const_cast<CharMsgDialog*>(&offer), nullptr);
    ASSERT_TRUE(page);
    const uint32_t detail = FrameGetChild(page, VN_COLLECT_CHILD_DETAIL);
    const uint32_t list = FrameGetChild(page, VN_COLLECT_CHILD_LIST);
    const uint32_t missing = FrameGetChild(page, VN_COLLECT_CHILD_MISSING);
    const uint32_t exit = FrameGetChild(page, VN_COLLECT_CHILD_EXIT);
    // The trophies were defined but none placed, so the shortfall line is there in every case
    // below.
    ASSERT_TRUE(FrameIsShown(missing)) << "five short";
    // The heights go down past the point, between 300 and 260, at which the detail row no longer
    // fits.
    const struct {
        float height;
        bool detail;
    } cases[] = {{600, true}, {400, true}, {300, true}, {260, false}, {200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        Layout(page, 400, c.height);
        // Read anew for each height, after the layout pass.
        const Box rl = Rect(list), rm = Rect(missing), re = Rect(exit);
        // The shortfall line sits right above the buttons, the list ends
        // above the detail row or the shortfall line.
        EXPECT_FLOAT_EQ(rm.y + rm.height, re.y);
        EXPECT_FLOAT_EQ(re.width, 100.0f);
        EXPECT_EQ(FrameIsShown(detail), c.detail);
        if (FrameIsShown(detail)) {
            const Box rd = Rect(detail);
            EXPECT_FLOAT_EQ(rd.height, 104.0f);
            EXPECT_FLOAT_EQ(rl.y + rl.height, rd.y);
            EXPECT_FLOAT_EQ(rd.y + rd.height, rm.y);
            // The detail row may stay only while the list keeps its minimum height.
            EXPECT_GE(rl.height, VN_COLLECT_LIST_MIN_HEIGHT);
        } else {
            EXPECT_FLOAT_EQ(rl.y + rl.height, rm.y);
            // Counter-check: the list with the row's 104 taken off would fall below the minimum,
            // so hiding the row was necessary.
            EXPECT_LT(rl.height - 104.0f, VN_COLLECT_LIST_MIN_HEIGHT) << "the detail row would have fitted";
        }
    }
    FrameDestroy(page);
}

// ---------------------------------------------------------------------------
// Skill trainer.

struct SkillPicks {
    // The ids are searched for in the skill table instead of being written down. 0 means that none
    // was found, and the tests check for it first.
    uint32_t plain = 0, plain2 = 0;  // no PvP form, not repeatable
    uint32_t repeatable = 0;         // rule flag 0x10
};

// A skill and its PvP form as the trainer's rule rows: two plain skills of
// the table, the first naming the second as its counterpart, the second
// (flag 0x400000) naming the first.
SkillData s_pvpRows[2];

// Stands in for the skill table while the hook is set. Cleared rows have id 0 and are passed over,
// so other skills come from the real table.
const SkillData* PvpRow(uint32_t skill) {
    for (const SkillData& row : s_pvpRows) {
        if (row.skillId && row.skillId == skill)
            return &row;
    }
    return ConstSkillGet(skill);
}

SkillPicks FindSkills() {
    SkillPicks p;
    for (uint32_t s = 4; s < CONST_SKILLS; ++s) {
        const SkillData* row = ConstSkillGet(s);
        if (!row->nameText)
            continue;
        // A counterpart id beyond the table means that the skill has no PvP form.
        const bool hasForm = row->altSkill < CONST_SKILLS;
        // A plain skill has no counterpart, cannot be bought repeatedly and is not itself a PvP
        // form. The first two found are kept.
        if (!hasForm && !(row->flags & (SKILLFLAG_REPEATABLE | SKILLFLAG_ALT_SKILL))) {
            if (!p.plain)
                p.plain = s;
            else if (!p.plain2)
                p.plain2 = s;
        }
        if (!p.repeatable && (row->flags & SKILLFLAG_REPEATABLE) && !hasForm)
            p.repeatable = s;
    }
    return p;
}

// Takes the first map of type 4 or with flag 0x40000. MISSIONS, one past the last map, means that
// there is none.
uint32_t FindPvpMap() {
    for (uint32_t m = 0; m < MISSIONS; ++m) {
        const MissionClientData* row = ConstMissionGet(m);
        if (row->type == 4 || (row->flags & 0x40000))
            return m;
    }
    return MISSIONS;
}

class VnLearnTest : public VnServicesTest {
protected:
    void SetUp() override {
        VnServicesTest::SetUp();
        // Looked up once the base fixture is set up, so each test starts with its skills at hand.
        m_skills = FindSkills();
    }
    uint32_t OpenTrainer(const std::vector<uint32_t>& pairs) {
        // The offer record points into this vector, so the pairs are kept in the fixture and stay
        // valid while the page is open.
        m_pairs = pairs;
        Offer offer(CHAR_TRANSACTION_LEARN_SKILL, VT_NPC, 1);
        // The list is flat, two numbers per skill, and the record wants the number of pairs.
        offer.record.word[0] = m_pairs.size() / 2;
        offer.record.word[1] = reinterpret_cast<uintptr_t>(m_pairs.data());
        return Open(offer);
    }
    static uint32_t List(uint32_t page) { return FrameGetChild(page, VN_LEARN_CHILD_LIST); }
    static uint32_t Accept(uint32_t page) { return FrameGetChild(page, VN_LEARN_CHILD_ACCEPT); }
    // Here 75 is a message to the skill list, not the transaction message of the same number. The
    // tests read 1 as listed and 0 as not listed.
    static uint32_t Copies(uint32_t page, uint32_t skill) { return Query(List(page), 75, skill); }
    // Selects the skill and reads the selection back from the list. The flags of that entry tell
    // how the page marked it.
    static SkillListEntry Select(uint32_t page, uint32_t skill) {
        FrameSendMessage(List(page), GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, reinterpret_cast<void*>((uintptr_t)skill),
                         nullptr);
        SkillListEntry entry = {};
        FrameSendMessage(List(page), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }
    SkillPicks m_skills;
    std::vector<uint32_t> m_pairs;
};

TEST_F(VnLearnTest, PriceByTheSkillsBought) {
    const struct {
        uint32_t bought, price;
    } cases[] = {{0, 50}, {5, 100}, {6, 125}, {19, 900}, {20, 1000}, {21, 1000}, {400, 1000}};
    for (const auto& c : cases)
        EXPECT_EQ(VnSkillPrice(c.bought), c.price) << c.bought;
}

TEST_F(VnLearnTest, AcceptNeedsASelectionGoldAndAFreePoint) {
    ASSERT_TRUE(m_skills.plain && m_skills.plain2);
    // The number bought is stat 14 minus stat 13: 30 - 25 = 5, which costs 100. Stat 13 alone is
    // the number of free points.
    Stat(14, 30);
    Stat(13, 25);  // five bought: 100 gold
    Gold(100);
    // Owned before the page opens, so the mark must come from building the list and not from a
    // broadcast.
    Own(m_skills.plain2);
    const uint32_t page = OpenTrainer({m_skills.plain, 1, m_skills.plain2, 0});
    ASSERT_TRUE(page);
    ASSERT_TRUE(FrameHasClass(page, VnLearnSkillProc));
    EXPECT_EQ(Copies(page, m_skills.plain), 1u);
    // The second number of the pair, 1 for this skill, shows up as the offer flag of its entry.
    EXPECT_EQ(Select(page, m_skills.plain).flags, VN_LEARN_ENTRY_OFFER_FLAG);
    EXPECT_TRUE(FrameIsEnabled(Accept(page)));
    // The cost line: 100 gold and one point.
    TextWordArray line;
    // The expected line is built with the page's own helper, so the check is about the numbers and
    // the text around them.
    VnCostTextAppend(&line, 100, 1, true);
    EXPECT_EQ(SvMlTextOf(FrameGetChild(page, VN_LEARN_CHILD_COST)),
              SvCoded(TextEncode(1047, {{TEXT_PARAM_CODED1, line.Ptr()}})));
    // An owned skill cannot be bought.
    EXPECT_EQ(Select(page, m_skills.plain2).flags, VN_LEARN_ENTRY_OWNED);
    // Gold and points would suffice for this skill; being owned is what blocks it.
    EXPECT_FALSE(FrameIsEnabled(Accept(page)));
    // The gold checks below need a skill that can be bought, so the selection goes back.
    Select(page, m_skills.plain);
    // One gold short; then no free point whatever the gold.
    Gold(99);
    EXPECT_FALSE(FrameIsEnabled(Accept(page)));
    Gold(100000);
    EXPECT_TRUE(FrameIsEnabled(Accept(page)));
    // No point is free now, and no amount of gold makes up for that.
    Stat(13, 0);
    // The broadcast carries the stat's index. Without it the page would keep the answer it worked
    // out for the old points.
    FrameBroadcastMessage(CHAR_MSG_STAT, reinterpret_cast<void*>(uintptr_t{13}), nullptr);
    EXPECT_FALSE(FrameIsEnabled(Accept(page)));
    // 21 bought: 1000 gold.
    Stat(14, 22);
    Stat(13, 1);
    Gold(999);
    FrameBroadcastMessage(CHAR_MSG_STAT, reinterpret_cast<void*>(uintptr_t{13}), nullptr);
    EXPECT_FALSE(FrameIsEnabled(Accept(page)));
    Gold(1000);
    EXPECT_TRUE(FrameIsEnabled(Accept(page)));
}

TEST_F(VnLearnTest, BuyingWaitsForTheSkillToArrive) {
    ASSERT_TRUE(m_skills.plain && m_skills.repeatable);
    Stat(14, 10);
    Stat(13, 10);
    Gold(1000);
    Own(m_skills.repeatable);
    // The last two pairs name ids past the skill table, CONST_SKILLS being the first of them.
    const uint32_t page = OpenTrainer({m_skills.plain, 0, m_skills.repeatable, 0, CONST_SKILLS, 0, 0xFFFFFFFF, 1});
    ASSERT_TRUE(page);
    // Ids beyond the table are left out (nothing asserts); a repeatable
    // skill is never marked owned.
    EXPECT_EQ(Select(page, m_skills.repeatable).flags, 0u);
    Select(page, m_skills.plain);
    Click(Accept(page));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 57u);
    // The skill id travels with a tag bit pattern added by or, so the expected word holds both.
    EXPECT_EQ(sent[0][1], m_skills.plain | VN_LEARN_SKILL_TAG);
    EXPECT_FALSE(FrameIsEnabled(Accept(page)));
    Click(Accept(page));
    // The first request is still waiting for its skill, so a second click sends nothing.
    EXPECT_TRUE(Sent().empty());
    // Skill 3 changes no entry; another skill leaves the purchase out.
    const uint32_t words3[3] = {3, 0, 0xFFFFFFFF};
    // A skill that is not the one bought must not end the wait or play the sound.
    FrameBroadcastMessage(CHAR_MSG_SKILL_COPY_ADDED, const_cast<uint32_t*>(words3), nullptr);
    EXPECT_FALSE(FrameIsEnabled(Accept(page)));
    EXPECT_TRUE(s_sounds.empty());
    // The skill arrives: owned, the sound, the button free again (for
    // another skill).
    Own(m_skills.plain);
    EXPECT_EQ(s_sounds, std::vector<uint32_t>{VN_SOUND_BUY});
    EXPECT_EQ(Copies(page, m_skills.plain), 1u);
    EXPECT_EQ(Select(page, m_skills.plain).flags, VN_LEARN_ENTRY_OWNED);
    // The wait is over, but the selected skill is now owned, which keeps the button off for
    // another reason.
    EXPECT_FALSE(FrameIsEnabled(Accept(page)));
}

TEST_F(VnLearnTest, FailuresShowTheErrorBoxAlways) {
    ASSERT_TRUE(m_skills.plain);
    Stat(14, 10);
    Stat(13, 10);
    Gold(1000);
    const uint32_t page = OpenTrainer({m_skills.plain, 0});
    ASSERT_TRUE(page);
    // Nothing out: the box still shows.
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_LEARN_SKILL, 0);
    const uint32_t first = FrameGetChild(page, VN_LEARN_CHILD_ERROR);
    ASSERT_TRUE(first);
    Select(page, m_skills.plain);
    Click(Accept(page));
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_FALSE(FrameIsEnabled(Accept(page)));
    // Another service's failure changes nothing.
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_BUY, 0);
    EXPECT_FALSE(FrameIsEnabled(Accept(page)));
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_LEARN_SKILL, 0);
    // The failure ends the wait, so the same skill can be tried again.
    EXPECT_TRUE(FrameIsEnabled(Accept(page)));
    // Fetched again rather than reusing the first id, because the box may have been replaced.
    const uint32_t second = FrameGetChild(page, VN_LEARN_CHILD_ERROR);
    ASSERT_TRUE(second);
    EXPECT_EQ(SvErrorText(second), SvCoded(TextEncodeId(VnTransactionErrorText(CHAR_TRANSACTION_LEARN_SKILL, 0))));
}

TEST_F(VnLearnTest, PvpMapsShowAndSellThePvpForm) {
    ASSERT_TRUE(m_skills.plain && m_skills.plain2);
    const uint32_t base = m_skills.plain, pvpForm = m_skills.plain2;
    // Two plain skills are copied and changed to name each other, the second with the flag of a
    // PvP form. The real table stays untouched.
    s_pvpRows[0] = *ConstSkillGet(base);
    s_pvpRows[0].altSkill = pvpForm;
    s_pvpRows[1] = *ConstSkillGet(pvpForm);
    s_pvpRows[1].altSkill = base;
    s_pvpRows[1].flags |= SKILLFLAG_ALT_SKILL;
    // The hook must be in place before the page opens, since the list is built from the rows.
    VnSetSkillRowHook(PvpRow);
    const uint32_t map = FindPvpMap();
    ASSERT_LT(map, MISSIONS);
    // Setting the map is what turns the trainer to PvP forms; the offer itself names the base
    // skill.
    IMissionCliGetContext()->mapId = map;
    ASSERT_TRUE(VnLearnIsPvp());
    // The two functions are inverse on a PvP map: one leads from the base to the shown form, the
    // other back.
    EXPECT_EQ(VnLearnShownSkill(base, true), pvpForm);
    EXPECT_EQ(VnLearnShownSkill(base, false), base);
    EXPECT_EQ(VnLearnBaseSkill(pvpForm), base);
    Stat(14, 10);
    Stat(13, 10);
    Gold(1000);
    const uint32_t page = OpenTrainer({base, 0});
    ASSERT_TRUE(page);
    // The PvP form takes the place of the base skill in the list instead of joining it.
    EXPECT_EQ(Copies(page, base), 0u);
    EXPECT_EQ(Copies(page, pvpForm), 1u);
    Select(page, pvpForm);
    Click(Accept(page));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The list shows the PvP form, but the request names the base skill.
    EXPECT_EQ(sent[0][1], base | VN_LEARN_SKILL_TAG);
    // The base skill arrives: the PvP entry is owned and the purchase done.
    Own(base);
    EXPECT_EQ(Select(page, pvpForm).flags, VN_LEARN_ENTRY_OWNED);
    EXPECT_EQ(s_sounds, std::vector<uint32_t>{VN_SOUND_BUY});
    // Off the PvP map the skill is itself.
    IMissionCliGetContext()->mapId = MISSION_CLI_NO_MAP;
    EXPECT_FALSE(VnLearnIsPvp());
    // The rows are static, so they are cleared here. TearDown takes the hook away.
    s_pvpRows[0] = s_pvpRows[1] = SkillData{};
}

TEST_F(VnLearnTest, AProfessionChangeOfTheControlledCharacterClosesTheWindow) {
    ASSERT_TRUE(m_skills.plain);
    const uint32_t page = OpenTrainer({m_skills.plain, 0});
    ASSERT_TRUE(page);
    // The first word is the agent. A change of another agent's profession must leave the window
    // open.
    const uint32_t other[3] = {VT_AGENT + 1, 1, 2};
    FrameBroadcastMessage(CHAR_MSG_PROFESSION, const_cast<uint32_t*>(other), nullptr);
    EXPECT_TRUE(FrameGetChild(m_view, VENDOR_WINDOW_CODE));
    const uint32_t mine[3] = {VT_AGENT, 1, 2};
    FrameBroadcastMessage(CHAR_MSG_PROFESSION, const_cast<uint32_t*>(mine), nullptr);
    const uint32_t window = FrameGetChild(m_view, VENDOR_WINDOW_CODE);
    // The window may be gone already or still be marked for destruction; both count as closed.
    EXPECT_TRUE(!window || FrameIsDestroying(window));
}

// ---------------------------------------------------------------------------
// Customize.

constexpr uint32_t CU_PLAIN = 700;     // customizable, one, no info text
// Each of these items fails or passes for one reason: the missing kind flag, a quantity of two, or
// a text already set.
constexpr uint32_t CU_OTHER = 701;     // not of a customizable kind
constexpr uint32_t CU_STACK = 702;     // customizable kind, two
constexpr uint32_t CU_DONE = 703;      // customizable kind, with an info text
constexpr uint32_t CU_PLAIN_2 = 704;

class VnCustomizeTest : public VnServicesTest {
protected:
    void Items() {
        Item(CU_PLAIN, 1, 10, VN_ITEM_FLAG_CUSTOMIZABLE);
        Item(CU_OTHER, 1, 10);
        Item(CU_STACK, 1, 10, VN_ITEM_FLAG_CUSTOMIZABLE, 2);
        Item(CU_DONE, 1, 10, VN_ITEM_FLAG_CUSTOMIZABLE);
        Item(CU_PLAIN_2, 1, 10, VN_ITEM_FLAG_CUSTOMIZABLE);
        // Written straight into the item: a text here is what marks an item as customized already.
        ItemCliItemFind(CU_DONE)->m_infoText = L"Gift";
        uint32_t slot = 0;
        for (uint32_t item : {CU_PLAIN, CU_OTHER, CU_STACK, CU_DONE, CU_PLAIN_2})
            Place(item, 0, slot++);
    }
    uint32_t OpenCustomizer(uint32_t fee) {
        Offer offer(CHAR_TRANSACTION_CUSTOMIZE, VT_NPC, 1);
        // The fee is the record's value, apart from its words.
        offer.record.value = fee;
        return Open(offer);
    }
    static uint32_t Inventory(uint32_t page) { return FrameGetChild(page, VN_CUSTOMIZE_CHILD_INVENTORY); }
    static uint32_t Button(uint32_t page) { return FrameGetChild(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE); }
    // Asks the inventory for the row frame of an item, so the tests can look at the row's
    // children.
    static uint32_t Row(uint32_t page, uint32_t item) { return Query(Inventory(page), VN_INVENTORY_MSG_GET_ROW, item); }
    static bool Shown(uint32_t page, uint32_t item) {
        return Query(Inventory(page), VN_INVENTORY_MSG_IS_SHOWN, item) != 0;
    }
    static void Choose(uint32_t page, const uint32_t* item) {
        // Speaks for the inventory as if the user had selected a row. The selection is passed as a
        // pointer to the item id, with null for nothing selected.
        FrameNotifyParent(Inventory(page), VN_INVENTORY_NOTIFY_SELECTED, const_cast<uint32_t*>(item), nullptr);
    }
};

TEST_F(VnCustomizeTest, FilterHidesOtherKindsAndStacksAndKeepsCustomizedItems) {
    Items();
    // The two questions differ: CU_OTHER is hidden although it could be customized, and CU_DONE is
    // shown although it cannot be.
    const struct {
        uint32_t item;
        int hidden;
        bool canCustomize;
    } cases[] = {{CU_PLAIN, 0, true}, {CU_OTHER, 1, true}, {CU_STACK, 1, false}, {CU_DONE, 0, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(VnCustomizeFilter(c.item, 0), c.hidden) << c.item;
        EXPECT_EQ(ItemCliCanCustomize(c.item), c.canCustomize) << c.item;
    }
    // An unknown id is hidden rather than asserting, and cannot be customized either.
    EXPECT_EQ(VnCustomizeFilter(99999, 0), 1) << "an unknown item";
    EXPECT_FALSE(ItemCliCanCustomize(99999));

    // Twice the fee, so in the checks below the gold is not what disables the button.
    Gold(1000);
    const uint32_t page = OpenCustomizer(500);
    ASSERT_TRUE(page);
    ASSERT_TRUE(FrameHasClass(page, VnCustomizeProc));
    EXPECT_TRUE(Shown(page, CU_PLAIN));
    EXPECT_FALSE(Shown(page, CU_OTHER));
    EXPECT_FALSE(Shown(page, CU_STACK));
    ASSERT_TRUE(Shown(page, CU_DONE));
    // The customized row: greyed and labelled 979; the plain one not.
    const uint32_t done = Row(page, CU_DONE);
    // The label exists in the plain row as well, where it is hidden.
    const uint32_t label = FrameGetChild(done, VN_CUSTOMIZE_ROW_CUSTOMIZED);
    ASSERT_TRUE(label);
    EXPECT_TRUE(FrameIsShown(label));
    EXPECT_EQ(SvTextOf(label), SvCoded(TextEncodeId(979)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Row(page, CU_PLAIN), VN_CUSTOMIZE_ROW_CUSTOMIZED)));
    // Chosen, it cannot be customized.
    Choose(page, &CU_DONE);
    // The item is listed and the fee is there; the text it carries is what stops it.
    EXPECT_FALSE(FrameIsEnabled(Button(page)));
    Choose(page, &CU_PLAIN);
    EXPECT_TRUE(FrameIsEnabled(Button(page)));
    // Nothing chosen: the detail goes, the button too.
    Choose(page, nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, VN_CUSTOMIZE_CHILD_DETAIL)));
    EXPECT_FALSE(FrameIsEnabled(Button(page)));
}

TEST_F(VnCustomizeTest, TheFeeMustBeCarried) {
    Items();
    // One gold short of the fee, so the button must depend on the gold and not on the item.
    Gold(499);
    const uint32_t page = OpenCustomizer(500);
    ASSERT_TRUE(page);
    Choose(page, &CU_PLAIN);
    const uint32_t detail = FrameGetChild(page, VN_CUSTOMIZE_CHILD_DETAIL);
    EXPECT_TRUE(FrameIsShown(detail));
    EXPECT_EQ(Query(detail, VN_ITEM_MSG_GET_ITEM), CU_PLAIN);
    EXPECT_FALSE(FrameIsEnabled(Button(page)));
    Gold(500);
    // Exactly the fee is enough, and the button follows the gold in both directions without a new
    // selection.
    EXPECT_TRUE(FrameIsEnabled(Button(page)));
    Gold(499);
    EXPECT_FALSE(FrameIsEnabled(Button(page)));
}

TEST_F(VnCustomizeTest, CustomizingSendsTheFeeAndTheItem) {
    Items();
    Gold(1000);
    const uint32_t page = OpenCustomizer(500);
    ASSERT_TRUE(page);
    // Selecting CU_PLAIN first is what makes the double click below count.
    Choose(page, &CU_PLAIN);
    // A double click on another item does nothing; on the chosen one it
    // customizes.
    FrameNotifyParent(Inventory(page), VN_INVENTORY_NOTIFY_ACTIVATE, reinterpret_cast<void*>(uintptr_t{CU_PLAIN_2}),
                      nullptr);
    // This notification passes the item id itself, unlike the selection, which passes a pointer to
    // it.
    EXPECT_TRUE(Sent().empty());
    FrameNotifyParent(Inventory(page), VN_INVENTORY_NOTIFY_ACTIVATE, reinterpret_cast<void*>(uintptr_t{CU_PLAIN}),
                      nullptr);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint32_t>& m = sent[0];
    ASSERT_EQ(m.size(), 38u);
    // One whole item is given, so the form without quantities is used, and nothing is received in
    // return.
    EXPECT_EQ(m[0], 72u);
    EXPECT_EQ(m[1], CHAR_TRANSACTION_CUSTOMIZE);
    // Word 2 carries the fee of 500 from the offer.
    EXPECT_EQ(m[2], 500u);
    EXPECT_EQ(m[M72_GIVE_COUNT], 1u);
    EXPECT_EQ(m[M72_GIVE_ITEMS], CU_PLAIN);
    EXPECT_EQ(m[M72_RECV_COUNT], 0u);
    EXPECT_FALSE(FrameIsEnabled(Button(page)));
    // A failure: the box, and the button back for the item it still fits.
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_CUSTOMIZE, 0);
    EXPECT_TRUE(FrameGetChild(page, VN_CUSTOMIZE_CHILD_ERROR));
    // The item has no text yet and 1000 gold covers the fee, so the button returns with the
    // selection kept.
    EXPECT_TRUE(FrameIsEnabled(Button(page)));
    Click(Button(page));
    EXPECT_EQ(Sent().size(), 1u);
    // Success: the item now carries its text; it cannot be customized again.
    ItemCliItemFind(CU_PLAIN)->m_infoText = L"Mine";
    ASSERT_TRUE(ItemCliItemChanged(CU_PLAIN));
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_CUSTOMIZE);
    EXPECT_EQ(s_sounds, std::vector<uint32_t>{VN_SOUND_CUSTOMIZE});
    // The request is closed, yet the button stays off because the chosen item now carries a text.
    EXPECT_FALSE(FrameIsEnabled(Button(page)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Row(page, CU_PLAIN), VN_CUSTOMIZE_ROW_CUSTOMIZED)));
}

// ---------------------------------------------------------------------------
// Guild services.

std::vector<std::pair<uint32_t, std::wstring>> s_chat;

// Keeps the channel and the readable text of each chat line. Other messages go to the default
// handler.
int RecordChatProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == COMM_MSG_LINE && param) {
        const auto* line = static_cast<const CommChatLine*>(param);
        s_chat.emplace_back(line->channel, SvCoded(line->text));
        return 0;
    }
    return FrameDefProc(hdr, param, out);
}

class VnGuildServiceTest : public VnServicesTest {
protected:
    void SetUp() override {
        VnServicesTest::SetUp();
        // The list is static and would still hold the lines of the test before.
        s_chat.clear();
        // A hidden frame under the root that exists to receive the chat broadcast.
        m_chat = FrameCreate(m_root, FRAME_STYLE_HIDDEN, 41, RecordChatProc, nullptr, nullptr);
        FrameRegisterBroadcast(m_chat, COMM_MSG_LINE);
    }
    void TearDown() override {
        if (m_chat)
            FrameDestroy(m_chat);
        VnServicesTest::TearDown();
    }
    // Both numbers are bit masks in which bit n stands for service n: 0x6 offers services 1 and 2.
    uint32_t OpenGuild(uint32_t offered, uint32_t owned) {
        Offer offer(CHAR_TRANSACTION_GUILD_ADD_SERVICE, VT_NPC, 1);
        offer.record.word[0] = offered;
        offer.record.word[1] = owned;
        return Open(offer);
    }
    // The list is a view, and its rows belong to the page inside it, so row lookups go through
    // that page.
    static uint32_t ListPage(uint32_t page) { return CtlViewGetPage(FrameGetChild(page, VN_GUILD_SERVICE_CHILD_LIST)); }
    static uint32_t Buy(uint32_t page) { return FrameGetChild(page, VN_GUILD_SERVICE_CHILD_BUY); }
    static uint32_t Row(uint32_t page, uint32_t service) { return CtlFrameListGetItemFrameId(ListPage(page), service); }
    static void Pick(uint32_t page, uint32_t service) {
        CtlFrameListSelectItem(FrameGetChild(page, VN_GUILD_SERVICE_CHILD_LIST), service);
    }
    static bool OwnedShown(uint32_t row) { return FrameIsShown(FrameGetChild(row, VN_GUILD_ROW_OWNED)); }
    static std::wstring Name(uint32_t service) {
        return SvCoded(TextEncodeId(VnGuildServiceName(service)));
    }
    uint32_t m_chat = 0;
};

TEST_F(VnGuildServiceTest, ServiceTable) {
    // Services 12 to 14 break the pattern of the icons: 13, 11 and 12. Service 0 and those from 15
    // on have no name of their own and no icon, though 0 still has a cost.
    const struct {
        uint32_t service, name, description, icon, cost;
    } cases[] = {
        {1, 986, 987, 0, 10000},   {2, 988, 989, 1, 100000},  {6, 996, 997, 5, 25000},
        {11, 1006, 1007, 10, 10000}, {12, 79112, 79113, 13, 10000}, {13, 79114, 79115, 11, 10000},
        {14, 79116, 79117, 12, 10000}, {0, 100298, 0, VN_GUILD_SERVICE_ICON_NONE, 1000},
        {15, 100298, 0, VN_GUILD_SERVICE_ICON_NONE, 0}, {31, 100298, 0, VN_GUILD_SERVICE_ICON_NONE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        EXPECT_EQ(VnGuildServiceName(c.service), c.name);
        EXPECT_EQ(VnGuildServiceDescription(c.service), c.description);
        EXPECT_EQ(VnGuildServiceIcon(c.service), c.icon);
        EXPECT_EQ(VnGuildServiceCost(c.service), c.cost);
    }
}

TEST_F(VnGuildServiceTest, OfferedServicesInOrderWithTheOwnedOnesMarked) {
    Gold(100000);
    // Bits outside 1-14 are ignored.
    const uint32_t page = OpenGuild(0x6 | 0x1 | 0x8000 | 0x80000000u, 0x4);
    ASSERT_TRUE(page);
    ASSERT_TRUE(FrameHasClass(page, VnGuildAddServiceProc));
    TArray<uint32_t> rows;
    // The items come back in display order, so the two codes below check the order as well.
    CtlFrameListGetItems(ListPage(page), &rows, true);
    ASSERT_EQ(rows.Count(), 2u);
    EXPECT_EQ(FrameGetCode(rows[0]), 1u);
    EXPECT_EQ(FrameGetCode(rows[1]), 2u);
    EXPECT_FALSE(OwnedShown(Row(page, 1)));
    // Cost and owned mark take turns in a row: one is shown and the other hidden.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Row(page, 1), VN_GUILD_ROW_COST)));
    EXPECT_TRUE(OwnedShown(Row(page, 2)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Row(page, 2), VN_GUILD_ROW_COST)));
    EXPECT_EQ(SvTextOf(FrameGetChild(Row(page, 2), VN_GUILD_ROW_OWNED)), SvCoded(TextEncodeId(981)));
    // The first service is chosen as the list opens.
    EXPECT_TRUE(FrameIsEnabled(Buy(page)));
    Pick(page, 2);
    // Service 2 costs exactly the gold carried, so being owned is what disables the button.
    EXPECT_FALSE(FrameIsEnabled(Buy(page)));
    // The tip gives the reason and names the service, text 988 for service 2.
    EXPECT_EQ(SvTipText(Buy(page)), SvCoded(TextEncode(984, {{TEXT_PARAM_CODED1, TextEncodeId(988)}})));
    const uint32_t detail = FrameGetChild(page, VN_GUILD_SERVICE_CHILD_DETAIL);
    // The name control in the detail carries the service number as user data, which shows that the
    // detail followed the selection.
    EXPECT_EQ(FrameGetUserData(FrameGetChild(detail, VN_GUILD_ROW_NAME)), 2u);
    EXPECT_TRUE(OwnedShown(detail));
    Pick(page, 1);
    EXPECT_TRUE(FrameIsEnabled(Buy(page)));
    // A button that works has no tip, so the old reason must be removed along with the new
    // selection.
    EXPECT_EQ(SvTipText(Buy(page)), L"<no tip>");
    EXPECT_FALSE(OwnedShown(detail));
}

TEST_F(VnGuildServiceTest, TooLittleGoldNamesWhatIsMissing) {
    Gold(9000);
    const uint32_t page = OpenGuild(0x2, 0);
    ASSERT_TRUE(page);
    Pick(page, 1);
    EXPECT_FALSE(FrameIsEnabled(Buy(page)));
    // The tip names the difference, 10000 - 9000 = 1000, and not the price.
    const std::wstring expected =
        SvCoded(TextEncode(983, {{TEXT_PARAM_CODED1, TextEncodeId(986)}, {TEXT_PARAM_CODED1 + 1,
                                                                        ItemCliFormatGold(1000, true)}}));
    EXPECT_EQ(SvTipText(Buy(page)), expected);
    Gold(10000);
    EXPECT_TRUE(FrameIsEnabled(Buy(page)));
}

TEST_F(VnGuildServiceTest, IconsOfTheLaterServices) {
    // The bits 12, 13 and 14 of 0x7000.
    const uint32_t page = OpenGuild(0x7000, 0);
    ASSERT_TRUE(page);
    const uint32_t icons[] = {13, 11, 12};
    for (uint32_t service = 12; service <= 14; ++service) {
        const uint32_t icon = FrameGetChild(Row(page, service), VN_GUILD_ROW_ICON);
        EXPECT_TRUE(FrameIsShown(icon)) << service;
        // The services start at 12 and the array at 0, hence the subtraction.
        EXPECT_EQ(CtlImageListGetIndex(icon), icons[service - 12]) << service;
    }
}

TEST_F(VnGuildServiceTest, APurchaseGoesOutOnceAndItsSuccessMarksTheRow) {
    // Exactly the price of service 2, so the first purchase can be made.
    Gold(100000);
    const uint32_t page = OpenGuild(0x6, 0);
    ASSERT_TRUE(page);
    Pick(page, 2);
    Click(Buy(page));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 50u);
    EXPECT_EQ(sent[0][1], 2u);
    // 100000 is 0x186A0, so the byte compared is 0xA0. The higher bytes of the word are masked
    // out.
    EXPECT_EQ(sent[0][2] & 0xFF, 100000u & 0xFF) << "only the low byte of the cost travels";
    EXPECT_FALSE(FrameIsEnabled(Buy(page)));
    // The purchase is out and the button off, so a second click must not buy the service twice.
    Click(Buy(page));
    EXPECT_TRUE(Sent().empty());
    // Another service's success changes nothing.
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_BUY);
    EXPECT_TRUE(s_chat.empty());
    // The selection moves on before the success arrives.
    Pick(page, 1);
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_GUILD_ADD_SERVICE);
    ASSERT_EQ(s_chat.size(), 1u);
    EXPECT_EQ(s_chat[0].first, VN_GUILD_SERVICE_CHAT_CHANNEL);
    // The line names service 2, the one bought, though service 1 is selected.
    EXPECT_EQ(s_chat[0].second, SvCoded(TextEncode(1834, {{TEXT_PARAM_CODED1, TextEncodeId(988)}})));
    EXPECT_TRUE(OwnedShown(Row(page, 2)));
    EXPECT_TRUE(FrameIsEnabled(Buy(page))) << "service 1 can be bought";
    Pick(page, 2);
    // The row was marked by the success itself, so service 2 now counts as owned without a new
    // offer.
    EXPECT_FALSE(FrameIsEnabled(Buy(page)));
    // A late result with nothing out is ignored.
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_GUILD_ADD_SERVICE);
    // The count stays at one: the first success already cleared the purchase.
    EXPECT_EQ(s_chat.size(), 1u);
    // A failure clears the purchase and shows the box.
    Pick(page, 1);
    Click(Buy(page));
    EXPECT_EQ(Sent().size(), 1u);
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_GUILD_ADD_SERVICE, 0);
    EXPECT_TRUE(FrameGetChild(page, VN_GUILD_SERVICE_CHILD_ERROR));
    // After the failure service 1 is still selected, not owned and affordable, so it can be tried
    // again.
    EXPECT_TRUE(FrameIsEnabled(Buy(page)));
    EXPECT_FALSE(OwnedShown(Row(page, 1)));
}

}  // namespace
