// The skill unlock page with the real skill list, the real character client
// (messages recorded) and the account's prepaid unlocks faked at the
// account-feature seam: the profession buttons and their requests, the
// unlock lists with the linked-skill normalisation, the cost of a choice
// and the unlock with its answers.
#include <algorithm>
#include <map>

#include "engine/frame/frame_int.h"
#include "game/account/accountcli.h"
#include "game/const/constskill.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/vendor/vendor_test.h"
#include "game/ui/uiaccountfeaturehelpers.h"
#include "game/ui/uiaccountfeaturehelpers_int.h"
#include "game/ui/uierror.h"

namespace {

using namespace vendortest;

// Unused units per account feature; unlock types 3 and 4 are features 2 and 3.
std::map<uint32_t, uint32_t> s_vnsFeatures;
// The lambda captures nothing and reads the map when it is called, so a test can change a count
// after the page is open. A feature missing from the map counts as 0 units, and the lookup adds no
// entry.
const UiAccountFeatureTestHooks VNS_FEATURE_HOOKS = {[](uint32_t feature) {
    const auto found = s_vnsFeatures.find(feature);
    return found == s_vnsFeatures.end() ? 0u : found->second;
}};

// Skills of the table with the properties a case needs (0: none found).
struct VnsSkills {
    uint32_t plain = 0;     // no flag 0x4, no linked skill
    uint32_t costly = 0;    // flag 0x4, no linked skill
    uint32_t linked = 0;    // names a linked skill, without SKILLFLAG_ALT_SKILL
    uint32_t altForm = 0;   // names a linked skill, with SKILLFLAG_ALT_SKILL
};
// One pass over the table keeps the first id that fits each kind. The scan starts at 1 because 0
// is the mark for "none found".
VnsSkills VnsFindSkills() {
    VnsSkills found;
    for (uint32_t id = 1; id < CONST_SKILLS; ++id) {
        const SkillData* row = ConstSkillGet(id);
        if (!row)
            continue;
        // A link counts only when it is an id inside the table, so an altSkill of CONST_SKILLS or
        // more means no linked skill.
        const bool hasLink = row->altSkill < CONST_SKILLS;
        if (!hasLink && !(row->flags & 0x4) && !found.plain)
            found.plain = id;
        if (!hasLink && (row->flags & 0x4) && !found.costly)
            found.costly = id;
        if (hasLink && !(row->flags & SKILLFLAG_ALT_SKILL) && !found.linked)
            found.linked = id;
        if (hasLink && (row->flags & SKILLFLAG_ALT_SKILL) && !found.altForm)
            found.altForm = id;
    }
    return found;
}

// Fixture for an open unlock page. Open() must run before the helpers that look up children, since
// m_page is 0 until then. The prepaid counts sit in a map outside the fixture that outlives each
// test, so SetUp clears it, zeroes the points and picks the sample skills.
class VnUnlockSkillTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        // A fatal assertion in the base set-up leaves only that function, so without this check
        // the code below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        s_vnsFeatures.clear();
        UiAccountFeatureSetTestHooks(&VNS_FEATURE_HOOKS);
        Points(0);
        m_skills = VnsFindSkills();
        // Only these two kinds are required of the table. The linked kinds may stay 0, and the
        // tests that use them check for that first.
        ASSERT_TRUE(m_skills.plain && m_skills.costly) << "the skill table has plain and flag-0x4 skills";
    }
    void TearDown() override {
        UiAccountFeatureSetTestHooks(nullptr);
        VendorTest::TearDown();
    }
    // Both entries of stat 11 are written before the broadcast, so a listener that rereads the
    // stat on the message sees the new amount. The message carries the stat's index, 11, in the
    // pointer itself.
    static void Points(uint32_t points) {
        ICharCliGetContext()->stat[11][0] = ICharCliGetContext()->stat[11][1] = points;
        FrameBroadcastMessage(0x10000066, reinterpret_cast<void*>(uintptr_t{11}), nullptr);
    }
    uint32_t Open() {
        const Offer offer(CHAR_TRANSACTION_UNLOCK_SKILL, VT_NPC, 1);
        m_page = FrameCreate(m_view, 0, 1, VnUnlockSkillPageProc, const_cast<VendorTabDesc*>(offer.Get()), nullptr);
        FrameSetRect(m_page, {0, 0}, {640, 700});
        // The layout pass lets a test read rectangles and visibility as soon as Open returns.
        FrameLayoutPass();
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    uint32_t List() const { return Child(VN_UNLOCK_SKILL_CHILD_LIST); }
    // The record holds only counts and pointers into the two vectors. They are parameters by
    // value, so they outlive the broadcast that reads them. An empty vector gives a count of 0.
    static void Lists(std::vector<uint32_t> unlocked, std::vector<uint32_t> unlockable, uint32_t service = 16) {
        const CharMsgTwoLists record = {service, (uint32_t)unlocked.size(), unlocked.data(),
                                        (uint32_t)unlockable.size(), unlockable.data()};
        FrameBroadcastMessage(CHAR_MSG_LIST_BOTH, const_cast<CharMsgTwoLists*>(&record), nullptr);
    }
    uint32_t Copies(uint32_t skill) const { return Query(List(), GM_CTL_SKILL_LIST_MSG_COPY_COUNT, skill); }
    SkillListEntry Selection() const {
        SkillListEntry entry = {};
        FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }
    void Select(uint32_t skill) const {
        FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, reinterpret_cast<void*>((uintptr_t)skill), nullptr);
    }
    bool UnlockEnabled() const { return FrameIsEnabled(Child(VN_UNLOCK_SKILL_CHILD_UNLOCK)); }
    bool CostShown() const { return FrameIsShown(Child(VN_UNLOCK_SKILL_CHILD_COST)); }
    // This asks the cost control and not the button, so a test can tell "cannot pay" from a button
    // disabled for another reason.
    uint32_t CanPay() const { return Query(Child(VN_UNLOCK_SKILL_CHILD_COST), VN_REWARD_POINTS_MSG_CAN_PAY); }
    // The tagged selections (message 57) sent since the last call.
    static std::vector<uint32_t> Selections() {
        // A recorded message that is not a pair starting with 57 fails the test here, so reading
        // the selections also checks that nothing else was sent.
        std::vector<uint32_t> values;
        for (const auto& m : Sent()) {
            EXPECT_EQ(m.size(), 2u);
            EXPECT_EQ(m[0], 57u);
            if (m.size() == 2)
                values.push_back(m[1]);
        }
        return values;
    }

    VnsSkills m_skills;
    uint32_t m_page = 0;
};

TEST(VendorTexts, SkillUnlockRequests) {
    EXPECT_EQ(VnUnlockSkillListRequest(3), 0x10030000u);
    // Only the low byte of the profession is kept: 0x1FF becomes 0xFF, and (0xFF | 0x1000) << 16
    // gives 0x10FF0000.
    EXPECT_EQ(VnUnlockSkillListRequest(0x1FF), 0x10FF0000u);
    EXPECT_EQ(VnUnlockSkillRequest(0x1234), 0x10001234u);
    // Only the low 16 bits of the skill id are kept: 0xABCDE becomes 0xBCDE under the 0x10000000
    // bit.
    EXPECT_EQ(VnUnlockSkillRequest(0xABCDE), 0x1000BCDEu);
}

// The order is read from where the buttons stand on screen, not from their child codes. Pairs sort
// by x0 first, so the values come out from left to right.
TEST_F(VnUnlockSkillTest, ProfessionButtonsRunOneToEightTenNineAndAskForTheirLists) {
    Open();
    std::vector<std::pair<float, uint32_t>> placed;
    for (uint32_t i = 0; i < VN_UNLOCK_SKILL_BUTTONS; ++i) {
        const uint32_t button = Child(VN_UNLOCK_SKILL_CHILD_FIRST_BUTTON + i);
        placed.push_back({FrameFromId(button)->geometry.frameRect.x0, Query(button, VN_FILTER_MSG_GET_VALUE)});
    }
    std::sort(placed.begin(), placed.end());
    for (size_t i = 1; i < placed.size(); ++i)
        EXPECT_LT(placed[i - 1].first, placed[i].first) << "the buttons stand side by side";
    std::vector<uint32_t> order;
    for (const auto& p : placed)
        order.push_back(p.second);
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 10, 9}));
    EXPECT_TRUE(Selections().empty()) << "the page asks for nothing on creation";

    const uint32_t ranger = Child(VN_UNLOCK_SKILL_CHILD_FIRST_BUTTON + 1);  // profession 2
    Click(ranger);
    // For profession 2 this is 0x1002 << 16, or 0x10020000.
    EXPECT_EQ(Selections(), (std::vector<uint32_t>{((2u & 0xFF) | 0x1000) << 16}));
    EXPECT_EQ(Query(ranger, CTL_BTN_MSG_GET_CHECKED), 1u);
    Click(ranger);
    EXPECT_TRUE(Selections().empty()) << "the checked button sends nothing";
    Click(Child(VN_UNLOCK_SKILL_CHILD_FIRST_BUTTON + 9));  // profession 9
    EXPECT_EQ(Selections(), (std::vector<uint32_t>{0x10090000u}));
}

TEST_F(VnUnlockSkillTest, ListsMarkUnlockedSkillsAndSkipUnknownIds) {
    Open();
    // Each list pairs a table skill with an id to be skipped; CONST_SKILLS is the first id past
    // the table. The good entry must still arrive exactly once.
    Lists({m_skills.plain, CONST_SKILLS}, {m_skills.costly, 0xFFFF});
    EXPECT_EQ(Copies(m_skills.plain), 1u);
    EXPECT_EQ(Copies(m_skills.costly), 1u);
    Select(m_skills.plain);
    // The entry's flags tell which list it came from: 5 for the unlocked one, 0 for the unlockable
    // one.
    EXPECT_EQ(Selection().flags, 5u);
    Select(m_skills.costly);
    EXPECT_EQ(Selection().flags, 0u);
    // Another service's lists are not the page's.
    Lists({}, {m_skills.plain}, 15);
    // A page that accepted these lists would have dropped this skill, as the next step shows with
    // its own service.
    EXPECT_EQ(Copies(m_skills.costly), 1u);
    // A new list replaces the old.
    Lists({}, {m_skills.plain});
    EXPECT_EQ(Copies(m_skills.costly), 0u);
    EXPECT_EQ(Copies(m_skills.plain), 1u);
}

// The two kinds of linked skill are swapped at different points. Without SKILLFLAG_ALT_SKILL the
// id is replaced when it is listed; with the flag it is listed as it stands and replaced only when
// the unlock is sent.
TEST_F(VnUnlockSkillTest, LinkedSkillsAreShownAndSentAsTheirLinkedForm) {
    if (!m_skills.linked && !m_skills.altForm)
        GTEST_SKIP() << "the skill table names no linked skill";
    Open();
    // 5000 points cover either price, 1000 or 3000, so the button does not depend on which kind of
    // skill the table supplied.
    Points(5000);
    if (m_skills.linked) {
        const uint32_t shown = ConstSkillGet(m_skills.linked)->altSkill;
        EXPECT_EQ(VnUnlockSkillShownId(m_skills.linked), shown);
        Lists({}, {m_skills.linked});
        EXPECT_EQ(Copies(m_skills.linked), 0u);
        EXPECT_EQ(Copies(shown), 1u);
    }
    if (m_skills.altForm) {
        const uint32_t sent = ConstSkillGet(m_skills.altForm)->altSkill;
        EXPECT_EQ(VnUnlockSkillShownId(m_skills.altForm), m_skills.altForm);
        EXPECT_EQ(VnUnlockSkillSendId(m_skills.altForm), sent);
        Lists({}, {m_skills.altForm});
        Select(m_skills.altForm);
        ASSERT_TRUE(UnlockEnabled());
        Click(Child(VN_UNLOCK_SKILL_CHILD_UNLOCK));
        EXPECT_EQ(Selections(), (std::vector<uint32_t>{(sent & 0xFFFF) | 0x10000000}));
    }
    EXPECT_EQ(VnUnlockSkillSendId(m_skills.plain), m_skills.plain);
    // An id past the table has no row to look up and comes back unchanged.
    EXPECT_EQ(VnUnlockSkillShownId(CONST_SKILLS), CONST_SKILLS);
}

TEST_F(VnUnlockSkillTest, CostFollowsTheSkillFlagAndThePrepaidUnlocks) {
    Open();
    Lists({m_skills.plain}, {m_skills.costly});
    // Nothing is selected yet, so there is no cost to show.
    EXPECT_FALSE(CostShown());
    // The flag-0x4 skill costs 3000 and is paid by unlock type 4 (feature 3).
    Select(m_skills.costly);
    EXPECT_TRUE(CostShown());
    EXPECT_EQ(CanPay(), 0u);
    EXPECT_FALSE(UnlockEnabled());
    Points(2999);
    EXPECT_EQ(CanPay(), 0u);
    Points(3000);
    EXPECT_EQ(CanPay(), 1u);
    EXPECT_TRUE(UnlockEnabled()) << "the points' change updates the button";
    Points(0);
    EXPECT_FALSE(UnlockEnabled());
    // No message follows the change, yet the next query sees it: the prepaid count is read when
    // the control is asked.
    s_vnsFeatures[3] = 1;
    EXPECT_EQ(CanPay(), 1u);
    s_vnsFeatures[3] = 0;
    s_vnsFeatures[2] = 1;  // type 3: only for the other skills
    EXPECT_EQ(CanPay(), 0u);
    // An unlocked skill shows no cost and cannot be unlocked.
    Points(5000);
    // With 5000 points in hand, the disabled button can only come from the skill being unlocked
    // already.
    Select(m_skills.plain);
    EXPECT_FALSE(CostShown());
    EXPECT_FALSE(UnlockEnabled());
    // A plain skill costs 1000 and is paid by unlock type 3.
    Lists({}, {m_skills.plain});
    Points(0);
    Select(m_skills.plain);
    EXPECT_TRUE(CostShown());
    // The points are 0 here, but feature 2 still holds the unit set above, and that alone pays for
    // the plain skill.
    EXPECT_EQ(CanPay(), 1u);
    s_vnsFeatures[2] = 0;
    EXPECT_EQ(CanPay(), 0u);
    Points(999);
    EXPECT_EQ(CanPay(), 0u);
    Points(1000);
    EXPECT_EQ(CanPay(), 1u);
}

TEST_F(VnUnlockSkillTest, OneUnlockAtATimeAndItsAnswers) {
    Open();
    Points(5000);
    Lists({}, {m_skills.plain, m_skills.costly});
    Select(m_skills.plain);
    const uint32_t unlock = Child(VN_UNLOCK_SKILL_CHILD_UNLOCK);
    Click(unlock);
    EXPECT_EQ(Selections(), (std::vector<uint32_t>{(m_skills.plain & 0xFFFF) | 0x10000000}));
    EXPECT_FALSE(UnlockEnabled());
    // The flag-0x4 skill stays selected from here on, so the second click below sends this one and
    // not the plain skill.
    Select(m_skills.costly);
    EXPECT_FALSE(UnlockEnabled()) << "a second unlock waits for the first answer";
    // Other services' answers are not this page's.
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_UNLOCK_ITEM);
    EXPECT_FALSE(UnlockEnabled());
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_UNLOCK_SKILL, 10);
    EXPECT_TRUE(FrameGetChild(m_page, VN_UNLOCK_SKILL_CHILD_ERROR));
    // The refusal ends the wait, and 5000 points still cover the selected skill's 3000, so the
    // button comes back. No sound is played for it.
    EXPECT_TRUE(UnlockEnabled());
    EXPECT_TRUE(s_sounds.empty());
    Click(unlock);
    EXPECT_EQ(Selections().size(), 1u);
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_UNLOCK_SKILL);
    EXPECT_EQ(s_sounds, (std::vector<uint32_t>{144759}));
    // An answer without an unlock out changes nothing.
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_UNLOCK_SKILL);
    EXPECT_EQ(s_sounds.size(), 1u);

    // The account client's post re-adds the skill as unlocked: no cost.
    const AccountIdPairMsg unlocked = {m_skills.costly, 0};
    FrameBroadcastMessage(VN_UI_SKILL_UNLOCKED, const_cast<AccountIdPairMsg*>(&unlocked), nullptr);
    // The count stays at 1: the unlocked entry takes the place of the unlockable one and does not
    // join it.
    EXPECT_EQ(Copies(m_skills.costly), 1u);
    Select(m_skills.costly);
    EXPECT_EQ(Selection().flags, 5u);
    EXPECT_FALSE(CostShown());
    EXPECT_FALSE(UnlockEnabled());
    // A skill the list does not hold is not added.
    const AccountIdPairMsg other = {m_skills.linked ? m_skills.linked : CONST_SKILLS - 1, 0};
    // The count is compared with its earlier value and not with 0, which also holds if the
    // fallback id happens to be one of the listed skills.
    const uint32_t before = Copies(other.id);
    FrameBroadcastMessage(VN_UI_SKILL_UNLOCKED, const_cast<AccountIdPairMsg*>(&other), nullptr);
    EXPECT_EQ(Copies(other.id), before);
}

TEST_F(VnUnlockSkillTest, SummaryGivesWayToTheList) {
    Open();
    // With prepaid unlocks the summary shows while the list keeps 250.
    s_vnsFeatures[2] = 2;
    // Changing the map sends nothing by itself; this broadcast and the layout pass after it come
    // before the summary is checked.
    FrameBroadcastMessage(0x10000001, nullptr, nullptr);
    FrameLayoutPass();
    EXPECT_TRUE(FrameIsShown(Child(VN_UNLOCK_SKILL_CHILD_SUMMARY)));
    // Only the height shrinks, from 700 to 330, so the summary is hidden for lack of room while
    // the prepaid units remain.
    FrameSetRect(m_page, {0, 0}, {640, 330});
    FrameLayoutPass();
    EXPECT_FALSE(FrameIsShown(Child(VN_UNLOCK_SKILL_CHILD_SUMMARY)));
    const FrameRect list = FrameFromId(List())->geometry.frameRect;
    const FrameRect cost = FrameFromId(Child(VN_UNLOCK_SKILL_CHILD_COST))->geometry.frameRect;
    // Y grows upwards in frame rectangles, so the higher control has the larger y0.
    EXPECT_GE(list.y0, cost.y0) << "the list sits above the cost";
}

}  // namespace
