// The skill list's option menus on the frame system with the graphics
// fake: the button's option and tip per mode and state, the drop-down's
// options in their order, what a change of mode empties, the notification
// of a choice, and the art cells of the icon button's parts.
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlhideui.h"
#include "game/ui/game/controls/gmctlsklistmenu.h"
#include "game/ui/uitip.h"
#include "testsupport/codedread.h"
#include "testsupport/vh_test.h"

namespace {

using vhtest::CodedRead;

// What the menu told its parent: {notification, value}.
std::vector<std::pair<uint32_t, uint32_t>> s_menuHeard;

// Stands in for the menu's owner. It answers every notification, but records only ids from
// FRAME_NOTIFY_EX up, which keeps the frame system's own notifications out of the expected lists.
int MenuTParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId >= FRAME_NOTIFY_EX)
            s_menuHeard.push_back({notify->notifyId, (uint32_t)reinterpret_cast<uintptr_t>(notify->param)});
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// Builds a holder frame with one menu in it for each test, and offers helpers that drive the
// drop-down by sending the notifications its button and items would send.
class GmCtlSkListMenuTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // The record is global to the file, so without this a test would still see the choices of
        // the one before it.
        s_menuHeard.clear();
        // The holder sits directly above the menu because the menu notifies its parent, and it is
        // the holder's procedure that listens.
        m_holder = Make(parent, 0, 30, MenuTParentProc);
        m_menu = Make(m_holder, 0, 1, GmCtlSkListMenuProc);
        FrameSetRect(m_menu, {10, 10}, {23, 23});
        Paint();
    }
    uint32_t Drop() const { return FrameGetChild(m_menu, GM_CTL_SKILL_LIST_MENU_CHILD_DROP); }
    uint32_t Button() const { return FrameGetChild(Drop(), UI_CTL_DROP_MENU_CHILD_BUTTON); }
    // Zero while the drop-down is closed, so the tests also use it to ask whether it is open.
    uint32_t List() const { return FrameGetChild(Drop(), UI_CTL_DROP_MENU_CHILD_LIST); }
    SkillListMenuState State() const {
        SkillListMenuState state = {};
        FrameSendMessage(m_menu, GM_CTL_SKILL_LIST_MENU_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    void Send(uint32_t msg, uint32_t value) {
        FrameSendMessage(m_menu, msg, reinterpret_cast<void*>(uintptr_t{value}), nullptr);
    }
    // The button tells the drop menu it was pressed (after the update that
    // lets a closed menu open again).
    void Open() {
        IFrameSend(FrameFromId(Drop()), FRAME_MSG_UPDATE, nullptr, nullptr);
        FrameNotifyParent(Button(), FRAME_NOTIFY_EX + 1, nullptr, nullptr);
        Paint();
    }
    // The values of the drop-down's items, in order.
    std::vector<uint32_t> Items() const {
        std::vector<uint32_t> values;
        if (!List())
            return values;
        TArray<uint32_t> items;
        CtlFrameListGetItems(List(), &items, true);
        for (unsigned i = 0; i < items.Count(); ++i)
            values.push_back(FrameGetUserData(items[i]));
        return values;
    }
    // Acts as a click by letting the matching item notify its parent. A value that is not listed
    // marks the test as failed but does not stop it.
    void Choose(uint32_t value) {
        TArray<uint32_t> items;
        CtlFrameListGetItems(List(), &items, true);
        for (unsigned i = 0; i < items.Count(); ++i) {
            if (FrameGetUserData(items[i]) == value) {
                FrameNotifyParent(items[i], FRAME_NOTIFY_EX, nullptr, nullptr);
                return;
            }
        }
        ADD_FAILURE() << "no item " << value;
    }
    // Lets the tooltip follow the button, copies its coded text, and only then releases it, since
    // the text is read from the tooltip's own child frame. The tests compare the result in the
    // form "#id".
    std::wstring Tip() const {
        IFrameTipFollow(FrameFromId(Button()));
        const uint32_t tip = FrameGetChild(0, FRAME_CODE_TOOLTIP);
        TArray<wchar_t> coded;
        if (tip)
            CtlTextMlGetCodedText(FrameGetChild(tip, UI_TIP_CHILD_TEXT), &coded);
        IFrameTipFollow(nullptr);
        return coded.Count() ? CodedRead(coded.Ptr()) : L"<no tip>";
    }

    uint32_t m_holder = 0;
    uint32_t m_menu = 0;
};

TEST_F(GmCtlSkListMenuTest, BeforeAnyModeNoIconNoTextAndAnEmptyDropDown) {
    const SkillListMenuState state = State();
    EXPECT_EQ(0u, state.mode);
    EXPECT_EQ(17u, state.entryData.icon);
    EXPECT_EQ(L"#100298", Tip());
    Open();
    // Checked first, because a drop-down that never opened would also give no items and let the
    // next line pass.
    ASSERT_TRUE(List());
    EXPECT_TRUE(Items().empty());
    // The button paints without an icon.
    FrameInvalidate(Button());
    Paint();
}

// Each mode's options in drop-down order; a change of mode empties the
// drop-down, and it fills from the new mode when it next opens.
TEST_F(GmCtlSkListMenuTest, ModesListTheirOptionsInOrder) {
    // Value 6 is the third sort row, so icon 10 and tip 57826 are expected; matching by position
    // instead of by value would give icon 11.
    Send(GM_CTL_SKILL_LIST_MENU_MSG_SET_SORT, 6);
    EXPECT_EQ(3u, State().mode);
    EXPECT_EQ(10u, State().entryData.icon);
    EXPECT_EQ(L"#57826", Tip());
    Open();
    EXPECT_EQ((std::vector<uint32_t>{0, 4, 6, 2, 7, 5, 3, 1}), Items());

    Send(GM_CTL_SKILL_LIST_MENU_MSG_SET_VIEW, 1);
    EXPECT_EQ(0u, List()) << "a change of mode empties the drop-down";
    EXPECT_EQ(13u, State().entryData.icon);
    Open();
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 0}), Items());

    // The same mode again keeps the open drop-down.
    Send(GM_CTL_SKILL_LIST_MENU_MSG_SET_VIEW, 2);
    // Only the mode is compared before closing, so a new value within the view mode leaves the
    // list and its items in place while the icon moves from 13 to 14.
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 0}), Items());
    EXPECT_EQ(14u, State().entryData.icon);

    // The flag is sent as 5 to show that any nonzero value selects the row of value 1, and the
    // deck row shows that its message ends on value 0, icon 16.
    const struct {
        uint32_t msg, value;
        std::vector<uint32_t> order;
        SkillListMenuEntryData entry;
    } cases[] = {
        {GM_CTL_SKILL_LIST_MENU_MSG_SET_RARITY, 1, {2, 1, 0}, {1, 57740, 57741}},
        {GM_CTL_SKILL_LIST_MENU_MSG_SET_FLAG, 5, {0, 1}, {3, 57747, 57748}},
        {GM_CTL_SKILL_LIST_MENU_MSG_SET_FLAG, 0, {0, 1}, {4, 57749, 57750}},
        {GM_CTL_SKILL_LIST_MENU_MSG_SET_DECK, 0, {1, 0}, {16, 89072, 89073}},
        {GM_CTL_SKILL_LIST_MENU_MSG_SET_SORT, 3, {0, 4, 6, 2, 7, 5, 3, 1}, {2, 59867, 59868}},
    };
    for (const auto& c : cases) {
        Send(c.msg, c.value);
        // The two flag rows follow each other without a change of mode, so the second finds the
        // list still open; closing it makes Open() fill it again.
        if (List())
            FrameSendMessage(Drop(), UI_CTL_DROP_MENU_MSG_CLOSE, nullptr, nullptr);
        Open();
        EXPECT_EQ(c.order, Items()) << c.msg;
        const SkillListMenuState state = State();
        EXPECT_EQ(c.entry.icon, state.entryData.icon) << c.msg;
        EXPECT_EQ(c.entry.name, state.entryData.name) << c.msg;
        EXPECT_EQ(c.entry.tip, state.entryData.tip) << c.msg;
    }
}

// A choice notifies the parent with the mode's notification, also for the
// option already current.
TEST_F(GmCtlSkListMenuTest, ChoosingNotifiesEvenTheCurrentOption) {
    // Makes value 2 current before it is chosen, so the expected {8, 2} can only come from a menu
    // that also reports a choice that changes nothing.
    Send(GM_CTL_SKILL_LIST_MENU_MSG_SET_SORT, 2);
    Open();
    Choose(2);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{8, 2}}), s_menuHeard);
    Open();
    Choose(5);
    EXPECT_EQ(9u, State().entryData.icon);
    EXPECT_EQ(L"#57824", Tip());
    // A deck choice is expected as {9, 1}, under the view's notification id, while the rarity
    // choice after it comes as {6, 2}.
    Send(GM_CTL_SKILL_LIST_MENU_MSG_SET_DECK, 0);
    Open();
    Choose(1);
    Send(GM_CTL_SKILL_LIST_MENU_MSG_SET_RARITY, 0);
    Open();
    Choose(2);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{8, 2}, {8, 5}, {9, 1}, {6, 2}}), s_menuHeard);
}

// A disabled menu: tip 58762 for rarity and flag, 3 for the others; the
// disabled cells of icons 0-4.
TEST_F(GmCtlSkListMenuTest, ADisabledMenuShowsItsDisabledTipAndCell) {
    Send(GM_CTL_SKILL_LIST_MENU_MSG_SET_RARITY, 2);
    // Disables the menu frame, not the drop menu; the check after it proves that the menu passes
    // the state on.
    FrameEnable(m_menu, 0);
    EXPECT_FALSE(FrameIsEnabled(Drop()));
    EXPECT_EQ(L"#58762", Tip());
    SkillListMenuCell cell = {};
    ASSERT_TRUE(SkillListMenuIconCell(UI_CTL_STATE_PART_MARK, State().entryData.icon, false, &cell));
    EXPECT_EQ(1u, cell.list);
    // Rarity 2 has icon 2, and the icons 0 to 2 share disabled cell 11.
    EXPECT_EQ(11u, cell.cell);
    FrameInvalidate(Button());
    Paint();
    // The mode changes while the menu is disabled, so the tip has to move from the rarity text
    // 58762 to 3, and enabling it must bring back the tip of sort method 0.
    Send(GM_CTL_SKILL_LIST_MENU_MSG_SET_SORT, 0);
    EXPECT_EQ(L"#3", Tip());
    FrameEnable(m_menu, 1);
    EXPECT_EQ(L"#57811", Tip());
}

TEST_F(GmCtlSkListMenuTest, TheIconButtonsParts) {
    // Covers the bases with and without the enabled state, marks on and off, both shared disabled
    // cells, icon 5 keeping cell 18 when disabled, and the two ways to draw nothing: icon 17 and
    // an unknown part.
    const struct {
        uint32_t part, icon;
        bool enabled;
        bool drawn;
        SkillListMenuCell cell;
    } cases[] = {
        {UI_CTL_STATE_PART_BASE_ON, 5, true, true, {0, 2}},   {UI_CTL_STATE_PART_BASE, 5, true, true, {0, 1}},
        {UI_CTL_STATE_PART_BASE, 5, false, true, {0, 0}},     {UI_CTL_STATE_PART_BASE_ON, 5, false, true, {0, 0}},
        {UI_CTL_STATE_PART_HIGHLIGHT, 5, true, true, {2, 0}}, {UI_CTL_STATE_PART_MARK, 0, true, true, {1, 16}},
        {UI_CTL_STATE_PART_MARK_ON, 0, true, true, {1, 17}},  {UI_CTL_STATE_PART_MARK, 16, true, true, {1, 32}},
        {UI_CTL_STATE_PART_MARK_ON, 14, true, true, {1, 1}},  {UI_CTL_STATE_PART_MARK, 2, false, true, {1, 11}},
        {UI_CTL_STATE_PART_MARK_ON, 3, false, true, {1, 6}},  {UI_CTL_STATE_PART_MARK, 4, false, true, {1, 6}},
        {UI_CTL_STATE_PART_MARK, 5, false, true, {1, 18}},    {UI_CTL_STATE_PART_MARK, 17, true, false, {}},
        {6, 5, true, false, {}},
    };
    for (const auto& c : cases) {
        // Filled with a cell that no case expects, so a call that returns true without writing the
        // cell is noticed.
        SkillListMenuCell cell = {99, 99};
        EXPECT_EQ(c.drawn, SkillListMenuIconCell(c.part, c.icon, c.enabled, &cell)) << c.part << " " << c.icon;
        if (c.drawn) {
            EXPECT_EQ(c.cell.list, cell.list) << c.part << " " << c.icon;
            EXPECT_EQ(c.cell.cell, cell.cell) << c.part << " " << c.icon;
        }
    }
    SkillListMenuCell cell;
    // 18 is the first index that asserts, as 17 means no icon. The values after it are each the
    // first one past their mode's range, and the deck reports with the view's text.
    EXPECT_ASSERTS(SkillListMenuIconCell(UI_CTL_STATE_PART_MARK, 18, true, &cell),
                   "No valid case for switch variable 'skillMenuIconIndex'");
    EXPECT_ASSERTS(SkillListMenuGetEntry(GM_CTL_SKILL_LIST_MENU_MODE_SORT, 8),
                   "No valid case for switch variable 'sortMethod'");
    EXPECT_ASSERTS(SkillListMenuGetEntry(GM_CTL_SKILL_LIST_MENU_MODE_DECK, 2),
                   "No valid case for switch variable 'viewMode'");
    EXPECT_ASSERTS(SkillListMenuGetEntry(GM_CTL_SKILL_LIST_MENU_MODE_RARITY, 3),
                   "No valid case for switch variable 'rarityFilter'");
}

// The menu has no size of its own: it passes the question to the drop menu, and the 23 matches
// what the icon button reports.
TEST_F(GmCtlSkListMenuTest, TheButtonMeasuresTwentyThree) {
    const FrameSize size = FrameMeasure(m_menu, {100, 100});
    EXPECT_FLOAT_EQ(23, size.width);
    EXPECT_FLOAT_EQ(23, size.height);
}

}  // namespace
