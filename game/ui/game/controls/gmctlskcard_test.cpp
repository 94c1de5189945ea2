// The skill card on the frame system with the graphics fake and the
// recording fake of the game: its statistics per skill row, its tag and
// forms, the texts an attribute record refreshes, and the drag of its
// skill, run through the mouse routing. Texts are read back word by word
// (codedread).
#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/frame/frame_int.h"
#include "game/char/charattrib.h"
#include "game/const/constskill.h"
#include "game/ui/game/controls/gmctlskcard.h"
#include "game/ui/game/controls/gmctlskstat.h"
#include "game/ui/game/gmskbar.h"
#include "game/ui/game/skill.h"
#include "testsupport/codedread.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/vh_test.h"

namespace {

using vhtest::CodedRead;
using vhtest::FakeSkillWorld;

// The agent the fake world treats as the controlled character; CARD_T_ME + 1 serves as a stranger.
constexpr uint32_t CARD_T_ME = 20;

// Finds the first row that fits, so the tests depend on properties of a skill and not on fixed
// ids. A result of 0 means none fits, which the callers assert against. The plain function pointer
// takes only lambdas without captures.
uint32_t CardTFind(bool (*wanted)(const SkillData&)) {
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        if (wanted(*ConstSkillGet(skill)))
            return skill;
    }
    return 0;
}

// The same condition under which the card makes its recharge statistic; the two must stay in step.
bool CardTRecharges(const SkillData& s) {
    return s.recharge != 0 && s.recharge != static_cast<uint32_t>(INT32_MAX);
}

// True when none of the three reasons for child 4 holds: upkeep, sacrifice, or an extra cost with
// its flag.
bool CardTNoFourthStat(const SkillData& s) {
    return s.value3Base != 0x20000 && !s.healthSacrifice && !(s.extraCost && (s.flags & SKILLFLAG_EXTRA_COST));
}

// What the card's parent heard and answers: notifications 6 and 7 in
// order, the answer to 7 and the drag size it gives.
std::vector<uint32_t> s_cardNotifies;
// Written to the out value of the drag notification; 0 refuses the drag.
uint32_t s_cardAllow = 1;

// Records the notifications from FRAME_NOTIFY_EX upwards and drops the lower ones. The size
// request is recorded but its out value is left alone, so the card's default of 56 x 56 stands.
int CardTParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId >= FRAME_NOTIFY_EX)
            s_cardNotifies.push_back(notify->notifyId);
        if (notify->notifyId == GM_CTL_SKILL_CARD_NOTIFY_DRAG)
            *static_cast<uint32_t*>(notify->out) = s_cardAllow;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// A drop target recording every skill drag it is asked about.
std::vector<MouseOpDragSkill> s_cardDrops;

// Answers 1 to queries and drops alike, so that the drag system goes on to send the drop. The
// record is copied, because the pointer belongs to the message.
int CardTTargetProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_DRAG_QUERY || hdr->msgId == FRAME_MSG_DROP) {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        if (hdr->msgId == FRAME_MSG_DROP && drag->dragType == MOUSE_OP_DRAG_SKILL)
            s_cardDrops.push_back(*static_cast<const MouseOpDragSkill*>(drag->data));
        if (drag->result)
            *drag->result = 1;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class GmCtlSkCardTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // The fake world and the three statics outlive a test, so each test starts by resetting
        // them.
        vhtest::FakeSkillWorldReset();
        FakeSkillWorld().controlled = CARD_T_ME;
        s_cardNotifies.clear();
        s_cardDrops.clear();
        s_cardAllow = 1;
        m_holder = Make(parent, 0, 30, CardTParentProc);
        FrameSetRect(m_holder, {0, 0}, {1024, 1024});
        FrameSetMouseFlags(m_holder, 0, 0xFF);
    }
    void TearDown() override {
        // A test that fails midway can leave a drag running; it is ended while its frames still
        // exist.
        FrameDragCancel();
        vhtest::FakeSkillWorldReset();
        CtlTest::TearDown();
    }
    // The agent goes in before the skill, so the texts built for the skill already use the agent's
    // rank. Agent 0 equals the new card's own value and changes nothing.
    uint32_t Card(uint32_t skill, uint32_t agent = 0) {
        const uint32_t card = Make(m_holder, 0, 4, GmCtlSkCardProc);
        FrameSetRect(card, {100, 100}, {300, 200});
        FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t{agent}), nullptr);
        FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t{skill}), nullptr);
        Paint();
        return card;
    }
    // Returns the codes of the statistics present in ascending order, so front() is the lowest
    // code and back() the highest.
    static std::vector<uint32_t> StatTypes(uint32_t card) {
        std::vector<uint32_t> codes;
        for (uint32_t code = GM_CTL_SKILL_CARD_CHILD_COST; code <= GM_CTL_SKILL_CARD_CHILD_UPKEEP; ++code) {
            if (FrameGetChild(card, code))
                codes.push_back(code);
        }
        return codes;
    }
    static std::wstring Description(uint32_t card) {
        TArray<wchar_t> coded;
        // The text is held by the view's page, not by the view itself, so the page is fetched
        // first.
        CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_DESCRIPTION)), &coded);
        return coded.Count() ? CodedRead(coded.Ptr()) : L"";
    }
    static std::wstring Text(uint32_t card, uint32_t code) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(card, code), &coded);
        return coded.Count() ? CodedRead(coded.Ptr()) : L"";
    }
    // Tries the ids 1 to 4095 and returns the first drag frame, or 0 when there is none among
    // them.
    static uint32_t DragFrame() {
        for (uint32_t id = 1; id < 4096; ++id) {
            if (const Frame* frame = IFrameFind(id); frame && IFrameIsDragFrame(frame))
                return id;
        }
        return 0;
    }
    // Placed at 600, 600, clear of the card, which ends at 400, 300, so a release over it cannot
    // land on the card.
    uint32_t Target() {
        const uint32_t target = Make(parent, 0, 31, CardTTargetProc);
        FrameSetRect(target, {600, 600}, {100, 100});
        FrameSetMouseFlags(target, FRAME_MOUSE_DROP | FRAME_MOUSE_HOVER, 0);
        Paint();
        return target;
    }

    // A press on the card itself (its children cover it until a form
    // places them).
    static void PressOn(uint32_t card, uint32_t button = 0) {
        // The held buttons are a mask with one bit per button: button 0 gives 1, button 1 gives 2,
        // button 2 gives 4.
        FrameMsgMouse mouse = {button, 0, 10, 10, 1, 1u << button, 0};
        // Sent straight to the card's frame, so no hit test can pick a child instead.
        IFrameSend(FrameFromId(card), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }

    uint32_t m_holder = 0;
};

// Which statistics a row gives: an energy cost and a recharge without an
// activation make children 1 and 3 only; a recharge of 0x7FFFFFFF none.
TEST_F(GmCtlSkCardTest, TheStatisticsFollowTheRow) {
    // The row must lack an activation and all reasons for a fourth statistic, so that exactly
    // children 1 and 3 remain.
    const uint32_t plain = CardTFind([](const SkillData& s) {
        return *ConstSkillGetEnergy(s.energyIndex) != 0 && s.activation == 0 && CardTRecharges(s) &&
               CardTNoFourthStat(s);
    });
    // The activation is asked for as well, so that the missing recharge is not confused with a
    // card that made no statistics at all.
    const uint32_t never = CardTFind([](const SkillData& s) {
        return s.recharge == static_cast<uint32_t>(INT32_MAX) && s.activation != 0;
    });
    const uint32_t upkeep = CardTFind([](const SkillData& s) { return s.value3Base == 0x20000 && s.adrenaline; });
    ASSERT_TRUE(plain && never && upkeep);
    const uint32_t card = Card(plain);
    EXPECT_EQ((std::vector<uint32_t>{1, 3}), StatTypes(card));
    EXPECT_EQ(L"#" + std::to_wstring(ConstSkillGet(plain)->nameText), Text(card, GM_CTL_SKILL_CARD_CHILD_NAME));

    // The same card is used on purpose: child 3 of the previous skill must be gone, not merely
    // left uncreated.
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t{never}), nullptr);
    const std::vector<uint32_t> neverStats = StatTypes(card);
    EXPECT_EQ(std::find(neverStats.begin(), neverStats.end(), 3u), neverStats.end());
    EXPECT_NE(std::find(neverStats.begin(), neverStats.end(), 2u), neverStats.end());

    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t{upkeep}), nullptr);
    const std::vector<uint32_t> upkeepStats = StatTypes(card);
    ASSERT_FALSE(upkeepStats.empty());
    EXPECT_EQ(upkeepStats.back(), 4u);
    EXPECT_EQ(upkeepStats.front(), 1u);
    // Adrenaline is shown in units of 25, rounded up: 100 gives 124 / 25 = 4, and 101 gives 125 /
    // 25 = 5.
    EXPECT_EQ(L"#4(1:" + std::to_wstring((ConstSkillGet(upkeep)->adrenaline + 24) / 25) + L")",
              CodedRead(GmCtlSkStatValueText(upkeep, GM_CTL_SKILL_STAT_ADRENALINE)));

    // No skill: nothing but the empty texts.
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, nullptr, nullptr);
    EXPECT_TRUE(StatTypes(card).empty());
    // Text 1 is the placeholder, which the reader prints as #1.
    EXPECT_EQ(L"#1", Text(card, GM_CTL_SKILL_CARD_CHILD_NAME));
    EXPECT_EQ(L"#1", Description(card));
}

// Flags 6 show tag 903 (bit 1 wins) under the Tag form; flags 4 show 904;
// none hides the tag under the NoTag form.
TEST_F(GmCtlSkCardTest, TheTagAndItsForm) {
    // The two forms differ in the description's place: 170 high without the tag, 140 with it. The
    // measured height therefore tells which form was applied.
    const FrameFormControl noTag[] = {{GM_CTL_SKILL_CARD_CHILD_DESCRIPTION, 0, 30, 300, 170, 0, 0, 0}};
    const FrameFormControl withTag[] = {{GM_CTL_SKILL_CARD_CHILD_DESCRIPTION, 0, 60, 300, 140, 0, 0, 0}};
    const uint32_t skill = CardTFind(CardTRecharges);
    ASSERT_TRUE(skill);
    const uint32_t card = Card(skill);
    FrameRegisterForm(card, GM_CTL_SKILL_CARD_FORM_NO_TAG, {300, 200}, 1, noTag);
    FrameRegisterForm(card, GM_CTL_SKILL_CARD_FORM_TAG, {300, 200}, 1, withTag);
    const uint32_t tag = FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_TAG);
    const auto descriptionHeight = [&] {
        Paint();
        FrameSize size;
        FrameGetPlacement(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_DESCRIPTION), nullptr, &size, nullptr,
                          nullptr);
        return size.height;
    };
    // The cases run on one card, each starting from the flags of the one before. From 6 to 4 tag A
    // gives way to B, 1 sets only the desaturation and hides the tag, and 2 brings it back.
    const struct {
        uint32_t flags;
        bool shown;
        std::wstring text;
        float height;
    } cases[] = {{6, true, L"#903", 140}, {4, true, L"#904", 140}, {1, false, L"", 170}, {2, true, L"#903", 140}};
    for (const auto& c : cases) {
        FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_FLAGS, reinterpret_cast<void*>(uintptr_t{c.flags}), nullptr);
        EXPECT_EQ(c.shown, FrameIsShown(tag)) << c.flags;
        // Hiding the tag does not clear its text, so the text is compared only while the tag
        // shows.
        if (c.shown) {
            EXPECT_EQ(c.text, Text(card, GM_CTL_SKILL_CARD_CHILD_TAG)) << c.flags;
        }
        EXPECT_FLOAT_EQ(c.height, descriptionHeight()) << c.flags;
    }
}

// A press of button 0 asks the parent (7), then its size (6), then drags
// the skill with {skill, agent, 8}; a drop ends the drag and its frame.
TEST_F(GmCtlSkCardTest, AButtonZeroPressDragsTheSkill) {
    const uint32_t skill = CardTFind(CardTRecharges);
    ASSERT_TRUE(skill);
    const uint32_t card = Card(skill, CARD_T_ME);
    const uint32_t target = Target();
    MoveTo(Centre(card));
    PressOn(card);
    // The order matters: permission is asked first, and the size only once it is given.
    EXPECT_EQ((std::vector<uint32_t>{GM_CTL_SKILL_CARD_NOTIFY_DRAG, GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE}),
              s_cardNotifies);
    const uint32_t dragFrame = DragFrame();
    ASSERT_TRUE(dragFrame);
    Paint();
    FrameSize size;
    FrameGetPlacement(dragFrame, nullptr, &size, nullptr, nullptr);
    // The parent did not touch the size, so this is the card's default.
    EXPECT_FLOAT_EQ(56, size.width);
    EXPECT_FLOAT_EQ(56, size.height);
    // The move carries the held button, which keeps the drag alive on its way to the target; the
    // release then drops it.
    MoveTo(Centre(target), 1);
    Release(Centre(target));
    ASSERT_EQ(1u, s_cardDrops.size());
    EXPECT_EQ(skill, s_cardDrops[0].skillId);
    EXPECT_EQ(CARD_T_ME, s_cardDrops[0].agentId);
    // The value that stands for outside the skill bar, in place of a slot.
    EXPECT_EQ(8u, s_cardDrops[0].hotKeyIndex);
    EXPECT_EQ(0u, DragFrame()) << "the end of the drag closes its frame";
}

// Another button, an empty card and a parent's 0 start nothing.
TEST_F(GmCtlSkCardTest, NoDragWithoutButtonZeroASkillAndTheParentsYes) {
    const uint32_t skill = CardTFind(CardTRecharges);
    ASSERT_TRUE(skill);
    const uint32_t card = Card(skill, CARD_T_ME);
    for (uint32_t button : {1u, 2u})
        PressOn(card, button);
    // The card turns away other buttons before it asks the parent, so not even a notification is
    // heard.
    EXPECT_TRUE(s_cardNotifies.empty());
    EXPECT_EQ(0u, DragFrame());

    s_cardAllow = 0;
    PressOn(card);
    // After a refusal the size is not asked for.
    EXPECT_EQ((std::vector<uint32_t>{GM_CTL_SKILL_CARD_NOTIFY_DRAG}), s_cardNotifies);
    EXPECT_EQ(0u, DragFrame());

    s_cardAllow = 1;
    // Cleared of the refusal just recorded, or the empty card would seem to have asked.
    s_cardNotifies.clear();
    const uint32_t empty = Card(0);
    FrameSetRect(empty, {500, 100}, {100, 100});
    Paint();
    PressOn(empty);
    EXPECT_TRUE(s_cardNotifies.empty());
    EXPECT_EQ(0u, DragFrame());
}

// The description follows the agent's rank: an attribute record of the
// skill's attribute refreshes it, one of another attribute or another
// agent does not.
TEST_F(GmCtlSkCardTest, OnlyTheSkillsAttributeOfTheAgentRefreshesTheTexts) {
    // Each condition serves a later step: no title, so the rank comes from an attribute; values
    // that change with the rank, so ranks 5 and 9 read differently; a separate concise text, so
    // the preference makes a visible change.
    const uint32_t skill = CardTFind([](const SkillData& s) {
        return s.title == CONST_TITLES && s.attribute != CHAR_ATTRIBS && s.value1Base != s.value1Max &&
               s.conciseText != s.descText;
    });
    ASSERT_TRUE(skill);
    const uint32_t attribute = ConstSkillGet(skill)->attribute;
    FakeSkillWorld().attributes[{CARD_T_ME, attribute}] = 5;
    const uint32_t card = Card(skill, CARD_T_ME);
    const std::wstring atFive = CodedRead(GmSkillGetDescriptionAtRank(skill, 5));
    EXPECT_EQ(atFive, Description(card));

    // The fake's rank changes without a broadcast. If the card still shows rank 5 after an
    // unrelated record, it did not refresh; a wrong refresh would show rank 9.
    FakeSkillWorld().attributes[{CARD_T_ME, attribute}] = 9;
    // Any attribute other than the skill's will do: 1 when the skill uses 0, otherwise 0.
    AttribRecord other = {attribute == 0 ? 1u : 0u, 3, 3, 0, 0};
    CharAttribRecordMsg unrelated = {CARD_T_ME, &other};
    FrameBroadcastMessage(CHAR_MSG_ATTRIB_RECORD, &unrelated, nullptr);
    EXPECT_EQ(atFive, Description(card)) << "another attribute";
    AttribRecord record = {attribute, 9, 9, 0, 0};
    // The right attribute but agent 21, so only the agent check can reject it.
    CharAttribRecordMsg stranger = {CARD_T_ME + 1, &record};
    FrameBroadcastMessage(CHAR_MSG_ATTRIB_RECORD, &stranger, nullptr);
    EXPECT_EQ(atFive, Description(card)) << "another agent";
    CharAttribRecordMsg change = {CARD_T_ME, &record};
    FrameBroadcastMessage(CHAR_MSG_ATTRIB_RECORD, &change, nullptr);
    EXPECT_EQ(CodedRead(GmSkillGetDescriptionAtRank(skill, 9)), Description(card));

    // The concise preference (50) is read again on its change, not on
    // another preference's.
    FakeSkillWorld().prefFlags[GM_SKILL_PREF_FLAG_CONCISE] = 1;
    const std::wstring full = Description(card);
    // The fake's concise flag is already on at this point, so a refresh caused by preference 51
    // would change the text and be noticed.
    uint32_t other51[2] = {51, 1};
    FrameBroadcastMessage(0x1000013F, other51, nullptr);
    EXPECT_EQ(full, Description(card));
    uint32_t concise[2] = {GM_SKILL_PREF_FLAG_CONCISE, 1};
    FrameBroadcastMessage(0x1000013F, concise, nullptr);
    EXPECT_EQ(CodedRead(GmSkillGetDescriptionAtRank(skill, 9)), Description(card));
    EXPECT_NE(full, Description(card));

    // Without an agent: the whole range of ranks.
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_AGENT, nullptr, nullptr);
    // A null parameter is agent 0, which switches the description from one rank to the range.
    EXPECT_EQ(CodedRead(GmSkillGetDescriptionRange(skill)), Description(card));
}

}  // namespace
