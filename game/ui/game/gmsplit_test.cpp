// The item and gold split dialogs on the root frame, subclassed as their
// openers do, with the real item client: what typing, the spinner and the
// buttons choose, what the opener is told, and how the dialogs follow the
// stack and the gold.
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/gmgold_test.h"
#include "game/ui/game/gmgoldsplit.h"
#include "game/ui/game/gmitemsplit.h"
#include "game/ui/game/gmitemsplit_int.h"

namespace {

// Works the item split and gold split dialogs through the notifications their child controls would
// send, then reads back the text shown, the OK button's state and the notices the opener gets. The
// fixtures build the stack or the gold in the real item client first, and later changes there must
// reach a dialog that is already open. Notices pile up until TakeNotices hands them over, so a
// test calls it once to drop old ones before the click it is about. The recorded button captions
// are shared by both fixtures and are cleared before use.
constexpr uint32_t GM_SPLIT_T_CODE = 9;
constexpr uint32_t GM_SPLIT_T_ITEM = 70;
constexpr uint32_t GM_SPLIT_T_BAG = 100;

// The coded texts a button was given, newest last.
std::vector<std::wstring> s_gmSplitCaptions;

int GmSplitTestCaptionProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The null check comes first because a std::wstring cannot be built from a null pointer. The
    // message still goes on to FrameDefProc, so recording does not swallow it.
    if (hdr->msgId == CTL_BTN_MSG_SET_CODED_TEXT && param)
        s_gmSplitCaptions.push_back(static_cast<const wchar_t*>(param));
    return FrameDefProc(hdr, param, out);
}

// Each test starts with item 70 as a stack of 20, placed in bag 100 of the inventory. The dialog
// takes its maximum from that stack.
class GmItemSplitTest : public GmGoldFrameTest {
protected:
    void SetUp() override {
        GmGoldFrameTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be looked up here before going on.
        if (HasFatalFailure())
            return;
        s_gmSplitCaptions.clear();
        // An item notice carries a record of two words, the item and the quantity; Answer refuses
        // a record of another size.
        s_gmGoldRecordWords = 2;
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(GM_SPLIT_T_ITEM, 1000 + GM_SPLIT_T_ITEM, 0, 0, 0, 0, 0, 0, 0, &existed));
        SetStack(20);
        // The bag has to exist and belong to the inventory before the item can be placed in it.
        ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC, 0, GM_SPLIT_T_BAG, 4, 0));
        ASSERT_TRUE(ItemCliInventoryAddBag(GM_GOLD_T_INVENTORY, GM_SPLIT_T_BAG));
        ASSERT_TRUE(ItemCliInventoryPlaceItem(GM_GOLD_T_INVENTORY, GM_SPLIT_T_ITEM, GM_SPLIT_T_BAG, 2));
    }

    // The server's new stack size, told to the windows.
    static void SetStack(uint32_t quantity) {
        // A failing ASSERT_TRUE leaves SetStack but not the test that called it.
        ASSERT_TRUE(ItemCliItemSetDetail(GM_SPLIT_T_ITEM, 0, quantity, L"\x1100", 0, nullptr));
        ASSERT_TRUE(ItemCliItemChanged(GM_SPLIT_T_ITEM));
    }

    uint32_t Open() {
        // Static, so the opening parameters outlive this call for as long as the dialog may refer
        // to them.
        static const GmItemSplitParam param = {GM_SPLIT_T_ITEM, L"\x108\x107OK\x1", L"\x108\x107How many?\x1"};
        const uint32_t dialog = Create(GmItemSplitProc, 0, GM_SPLIT_T_CODE, const_cast<GmItemSplitParam*>(&param));
        if (dialog) {
            FrameSubclass(dialog, UiCtlDlgProc, 0);
            // The recorder is attached after creation, so the caption the Max button gets while
            // the dialog is being built is not in the list. Counts of captions therefore start at
            // 0.
            FrameSubclass(Child(dialog, GM_ITEM_SPLIT_CHILD_MAX), GmSplitTestCaptionProc, 0);
        }
        return dialog;
    }
    static uint32_t Child(uint32_t dialog, uint32_t code) { return FrameGetChild(dialog, code); }
    static std::wstring Typed(uint32_t dialog) { return EditText(Child(dialog, GM_ITEM_SPLIT_CHILD_EDIT)); }
    static bool OkEnabled(uint32_t dialog) { return FrameIsEnabled(Child(dialog, GM_ITEM_SPLIT_CHILD_OK)); }
    // Sends the parent what a pressed button would report, without any mouse input.
    static void Click(uint32_t button) { FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr); }
    // The quantity as OK reports it (the dialog closes).
    uint32_t Answer(uint32_t dialog) {
        // Drops the notices from opening and typing, so that exactly one is expected after the
        // click.
        TakeNotices();
        Click(Child(dialog, GM_ITEM_SPLIT_CHILD_OK));
        const auto notices = TakeNotices();
        EXPECT_FALSE(FrameIsValid(dialog));
        // Returning here keeps the reads below within the record. The 0 also differs from every
        // quantity the tests expect, so the caller's check fails as well.
        if (notices.size() != 1 || notices[0].record.size() != 2) {
            ADD_FAILURE() << "no answer";
            return 0;
        }
        EXPECT_EQ(notices[0].notifyId, GM_ITEM_SPLIT_NOTIFY_OK);
        EXPECT_EQ(notices[0].record[0], GM_SPLIT_T_ITEM);
        return notices[0].record[1];
    }
};

TEST_F(GmItemSplitTest, OpensAtOneWithTheStackAsMaximum) {
    const uint32_t dialog = Open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Typed(dialog), L"1");
    EXPECT_TRUE(OkEnabled(dialog));
    EXPECT_TRUE(FrameHasFocus(Child(dialog, GM_ITEM_SPLIT_CHILD_EDIT)));
    // Max puts the whole stack in the box, and OK then reports 20 rather than the 1 it opened
    // with.
    Click(Child(dialog, GM_ITEM_SPLIT_CHILD_MAX));
    EXPECT_EQ(Typed(dialog), L"20");
    EXPECT_EQ(Answer(dialog), 20u);
}

TEST_F(GmItemSplitTest, TypedNumbersTakeBasePrefixesAndStayWithinTheStack) {
    const uint32_t dialog = Open();
    ASSERT_TRUE(dialog);
    const uint32_t edit = Child(dialog, GM_ITEM_SPLIT_CHILD_EDIT);
    const struct {
        const wchar_t* typed;
        uint32_t quantity;
        const wchar_t* shown;
        bool ok;
    } cases[] = {
        // The box takes digits only: "0x10" arrives as "010", octal.
        {L"0x10", 8, L"010", true},
        {L"010", 8, L"010", true},
        {L"21", 8, L"8", true},         // above the stack: the previous number comes back
        {L"20", 20, L"20", true},
        {L"025", 20, L"20", true},
        {L"", 0, L"", false},
        {L"3", 3, L"3", true},
        {L"0", 0, L"0", false},
        {L"4294967297", 0, L"", false},  // past 32 bits
        {L"7", 7, L"7", true},
    };
    // One dialog serves all rows, so their order matters: a refused number falls back on the row
    // before. "21" returns to 8, and "025" is octal for 21, above the stack of 20, so 20 stays.
    // "4294967297" empties the box instead of wrapping round to 1.
    for (const auto& c : cases) {
        Type(edit, c.typed);
        EXPECT_EQ(Typed(dialog), c.shown) << std::string(c.typed, c.typed + wcslen(c.typed));
        EXPECT_EQ(OkEnabled(dialog), c.ok) << std::string(c.typed, c.typed + wcslen(c.typed));
    }
    EXPECT_EQ(Answer(dialog), 7u);
}

TEST(GmItemSplitParseTest, QuantitiesReadWithBasePrefixes) {
    // Reading stops at the first character that is no digit of the base: "09" is octal and stops
    // at the 9, giving 0, while "12abc" gives 12. 4294967295 is the largest number that fits; one
    // more is refused with a quantity of 0.
    const struct {
        const wchar_t* text;
        bool fits;
        uint32_t quantity;
    } cases[] = {
        {L"0x10", true, 16}, {L"0X1f", true, 31},  {L"010", true, 8},     {L"10", true, 10},
        {L"", true, 0},      {L"0", true, 0},      {L"09", true, 0},      {L"12abc", true, 12},
        {L"4294967295", true, 0xFFFFFFFFu},        {L"4294967296", false, 0},
        {L"0x100000000", false, 0},                {L"99999999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        // 77 is no row's result, so a parser that left the quantity unwritten, even for a number
        // that does not fit, would be noticed.
        uint32_t quantity = 77;
        EXPECT_EQ(GmItemSplitParseQuantity(c.text, &quantity), c.fits) << std::string(c.text, c.text + wcslen(c.text));
        EXPECT_EQ(quantity, c.quantity) << std::string(c.text, c.text + wcslen(c.text));
    }
}

TEST_F(GmItemSplitTest, TheSpinnerStaysBetweenOneAndTheStack) {
    // A stack of 3 puts the upper end two steps from the opening quantity of 1.
    SetStack(3);
    const uint32_t dialog = Open();
    ASSERT_TRUE(dialog);
    const uint32_t spinner = Child(dialog, GM_ITEM_SPLIT_CHILD_SPINNER);
    // As on a scroll bar, up is the decrement of the position, yet here it raises the quantity.
    const uint32_t up = CTL_SCROLL_NOTIFY_LINE_DEC;
    const uint32_t down = CTL_SCROLL_NOTIFY_LINE_INC;
    const struct {
        uint32_t notifyId;
        const wchar_t* shown;
    } steps[] = {{down, L"1"}, {up, L"2"}, {up, L"3"}, {up, L"3"}, {down, L"2"}};
    // The shown number runs 1, 2, 3, 3, 2. The last step down proves that the second press at the
    // top was not counted in secret: from a hidden 4 it would show 3.
    for (const auto& s : steps) {
        FrameNotifyParent(spinner, s.notifyId, nullptr, nullptr);
        EXPECT_EQ(Typed(dialog), s.shown);
    }
    EXPECT_EQ(Answer(dialog), 2u);
}

TEST_F(GmItemSplitTest, FollowsTheStackUntilItGoesAway) {
    const uint32_t dialog = Open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(s_gmSplitCaptions.size(), 0u) << "set before the subclass";
    Type(Child(dialog, GM_ITEM_SPLIT_CHILD_EDIT), L"16");
    // The typed 16 no longer fits a stack of 12, so the choice drops to 12 and the Max button gets
    // a new caption naming 12.
    SetStack(12);
    EXPECT_EQ(Typed(dialog), L"12");
    ASSERT_EQ(s_gmSplitCaptions.size(), 1u);
    EXPECT_EQ(s_gmSplitCaptions.back(), std::wstring(TextEncode(962, {{TEXT_PARAM_NUM1, 12}})));
    // A stack that grows keeps the choice; the same size changes nothing.
    SetStack(30);
    // The second 30 brings no caption: the list holds one for 12 and one for 30.
    SetStack(30);
    EXPECT_EQ(Typed(dialog), L"12");
    EXPECT_EQ(s_gmSplitCaptions.size(), 2u);
    // Other items are not the dialog's.
    bool existed = false;
    // Item 71 is made, changed and destroyed to show that the dialog compares item ids before it
    // reacts.
    ASSERT_TRUE(ItemCliItemSetBasic(71, 1071, 0, 0, 0, 0, 0, 0, 0, &existed));
    ASSERT_TRUE(ItemCliItemChanged(71));
    ASSERT_TRUE(ItemCliItemDestroy(71));
    EXPECT_TRUE(FrameIsValid(dialog));
    TakeNotices();
    // Losing the item closes the dialog without a notice, so the opener is not told of a choice.
    ASSERT_TRUE(ItemCliItemDestroy(GM_SPLIT_T_ITEM));
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(GmItemSplitTest, CancelClosesWithoutAnAnswerAndTheTargetIsKept) {
    const uint32_t dialog = Open();
    ASSERT_TRUE(dialog);
    // The dialog merely keeps the target for its opener; setting it and asking for it must give
    // the same pair back.
    const GmItemSplitTarget target = {3, 5};
    FrameSendMessage(dialog, GM_ITEM_SPLIT_MSG_SET_TARGET, const_cast<GmItemSplitTarget*>(&target), nullptr);
    GmItemSplitTarget got = {};
    FrameSendMessage(dialog, GM_ITEM_SPLIT_MSG_GET_TARGET, nullptr, &got);
    EXPECT_EQ(got.bagSlot, 3);
    EXPECT_EQ(got.slot, 5u);
    // Asking for the target needs somewhere to write it, so a null output asserts.
    EXPECT_ASSERTS(FrameSendMessage(dialog, GM_ITEM_SPLIT_MSG_GET_TARGET, nullptr, nullptr), "inventorySlot");
    TakeNotices();
    Click(Child(dialog, GM_ITEM_SPLIT_CHILD_CANCEL));
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(TakeNotices().empty());
}

// Checked before anything is made: the procedure is called as the frame
// system calls a class's create.
TEST_F(GmItemSplitTest, TheOpenerMustNameAnItem) {
    const GmItemSplitParam noItem = {0, L"", L""};
    // A null parameter and one with item 0 are refused by separate assertions, listed in the same
    // order below.
    const GmItemSplitParam* params[] = {nullptr, &noItem};
    const char* expressions[] = {"msg.createParam", "param->itemId"};
    for (int i = 0; i < 2; ++i) {
        // The procedure would keep its own data through this slot, so a slot that is still null
        // shows that the assertion came before anything was stored.
        void* slot = nullptr;
        const FrameMsgHdr hdr = {0, FRAME_MSG_CREATE, &slot, 0, 0, 0};
        // A create message's param points at the word holding the creation parameter, hence the
        // address of this variable and not the parameter itself.
        const void* createWord = params[i];
        EXPECT_ASSERTS(GmItemSplitProc(&hdr, &createWord, nullptr), expressions[i]);
        EXPECT_FALSE(slot);
    }
}

// Needs no item, as the dialog works from the player's gold. Amount and maximum are asked of the
// gold edit inside the dialog, not read from its text.
class GmGoldSplitTest : public GmGoldFrameTest {
protected:
    uint32_t Open(uint32_t styles) {
        static const GmGoldSplitParam param = {L"\x108\x107How much?\x1", L"\x108\x107OK\x1"};
        const uint32_t dialog =
            Create(GmGoldSplitProc, styles, GM_SPLIT_T_CODE, const_cast<GmGoldSplitParam*>(&param));
        if (dialog)
            FrameSubclass(dialog, UiCtlDlgProc, 0);
        return dialog;
    }
    static uint32_t Child(uint32_t dialog, uint32_t code) { return FrameGetChild(dialog, code); }
    static uint32_t Value(uint32_t dialog) {
        // Starts at 0, so a message nobody answers reads as no gold.
        uint32_t value = 0;
        FrameSendMessage(Child(dialog, GM_GOLD_SPLIT_CHILD_EDIT), GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
    static uint32_t Maximum(uint32_t dialog) {
        uint32_t value = 0;
        FrameSendMessage(Child(dialog, GM_GOLD_SPLIT_CHILD_EDIT), GM_GOLD_EDIT_MSG_GET_MAXIMUM, nullptr, &value);
        return value;
    }
    static bool OkEnabled(uint32_t dialog) { return FrameIsEnabled(Child(dialog, GM_GOLD_SPLIT_CHILD_OK)); }
    static void Click(uint32_t button) { FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr); }
};

TEST_F(GmGoldSplitTest, TheStylePicksTheEditsMaximum) {
    // 99000 is carried and 995000 stored. A deposit is held to the room left in storage, 1000000 -
    // 995000 = 5000, and a withdrawal to the room left on the character, 100000 - 99000 = 1000.
    // Without either style the carried 99000 is the maximum.
    SetGold(99000, 995000);
    const struct {
        uint32_t style, editStyle, maximum;
    } cases[] = {
        {GM_GOLD_SPLIT_STYLE_DEPOSIT, GM_GOLD_EDIT_STYLE_DEPOSIT, 5000},
        {GM_GOLD_SPLIT_STYLE_WITHDRAW, GM_GOLD_EDIT_STYLE_WITHDRAW, 1000},
        {0, GM_GOLD_EDIT_STYLE_CARRIED, 99000},
        {0x8000, GM_GOLD_EDIT_STYLE_CARRIED, 99000},
    };
    for (const auto& c : cases) {
        const uint32_t dialog = Open(c.style);
        ASSERT_TRUE(dialog);
        const uint32_t edit = Child(dialog, GM_GOLD_SPLIT_CHILD_EDIT);
        // The mask 0x7000 leaves the edit's other style bits out of the comparison.
        EXPECT_EQ(FrameTestStyles(edit, 0x7000), c.editStyle) << std::hex << c.style;
        EXPECT_EQ(Maximum(dialog), c.maximum) << std::hex << c.style;
        EXPECT_FALSE(OkEnabled(dialog));
        // The focus may rest on the edit itself or on either of its two boxes.
        EXPECT_TRUE(FrameHasFocus(Child(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD)) ||
                    FrameHasFocus(Child(edit, GM_GOLD_EDIT_CHILD_EDIT_PLAT)) || FrameHasFocus(edit));
        // Closes the dialog before the next round opens one under the same child code. The notices
        // of all four rounds are checked once, after the loop.
        Click(Child(dialog, GM_GOLD_SPLIT_CHILD_CANCEL));
        EXPECT_FALSE(FrameIsValid(dialog));
    }
    EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(GmGoldSplitTest, OkAnswersTheTypedAmount) {
    SetGold(7500, 0);
    const uint32_t dialog = Open(0);
    ASSERT_TRUE(dialog);
    const uint32_t edit = Child(dialog, GM_GOLD_SPLIT_CHILD_EDIT);
    Type(Child(edit, GM_GOLD_EDIT_CHILD_EDIT_PLAT), L"2");
    EXPECT_TRUE(OkEnabled(dialog));
    // An amount of 0 disables OK again, so the button follows the sum and not whether something
    // was typed.
    Type(Child(edit, GM_GOLD_EDIT_CHILD_EDIT_PLAT), L"0");
    EXPECT_FALSE(OkEnabled(dialog));
    // The gold box takes 1250 whole while the other box stands at 0, and the notice reports the
    // same 1250.
    Type(Child(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD), L"1250");
    EXPECT_TRUE(OkEnabled(dialog));
    TakeNotices();
    Click(Child(dialog, GM_GOLD_SPLIT_CHILD_OK));
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(TakeNotices(), (std::vector<GmGoldTestNotice>{{GM_SPLIT_T_CODE, GM_GOLD_SPLIT_NOTIFY_OK, 1250, {}}}));
}

TEST_F(GmGoldSplitTest, MaxFillsInTheGoldThePlayerMayMove) {
    // The character has room for 97000 more, so the stored 40000 is what limits the withdrawal.
    SetGold(3000, 40000);
    const uint32_t dialog = Open(GM_GOLD_SPLIT_STYLE_WITHDRAW);
    ASSERT_TRUE(dialog);
    FrameSubclass(Child(dialog, GM_GOLD_SPLIT_CHILD_MAX), GmSplitTestCaptionProc, 0);
    // The list outlives a test and this fixture's setup does not clear it, so captions from
    // earlier tests have to go here.
    s_gmSplitCaptions.clear();
    Click(Child(dialog, GM_GOLD_SPLIT_CHILD_MAX));
    EXPECT_EQ(Value(dialog), 40000u);
    EXPECT_TRUE(OkEnabled(dialog));
    // The gold the player may move follows the server while the dialog is
    // open; the caption names it.
    SetGold(70000, 40000);
    EXPECT_EQ(Value(dialog), 30000u);
    ASSERT_FALSE(s_gmSplitCaptions.empty());
    EXPECT_EQ(s_gmSplitCaptions.back(),
              std::wstring(TextEncode(963, {{TEXT_PARAM_STR1, ItemCliFormatGold(30000, false)}})));
    TakeNotices();
    Click(Child(dialog, GM_GOLD_SPLIT_CHILD_OK));
    EXPECT_EQ(TakeNotices(), (std::vector<GmGoldTestNotice>{{GM_SPLIT_T_CODE, GM_GOLD_SPLIT_NOTIFY_OK, 30000, {}}}));
}

TEST_F(GmGoldSplitTest, AMaximumBelowTheMinimumClosesIt) {
    SetGold(5000, 0);
    const uint32_t dialog = Open(GM_GOLD_SPLIT_STYLE_DEPOSIT);
    ASSERT_TRUE(dialog);
    // The minimum travels as a value in the pointer argument, not as an address.
    FrameSendMessage(Child(dialog, GM_GOLD_SPLIT_CHILD_EDIT), GM_GOLD_EDIT_MSG_SET_MINIMUM, (void*)(uintptr_t)1000,
                     nullptr);
    // With nothing stored, the deposit maximum is the carried gold. At 1000 it equals the minimum,
    // which still leaves one valid amount; at 999 none is left and the dialog closes without a
    // notice.
    SetGold(1000, 0);
    EXPECT_TRUE(FrameIsValid(dialog)) << "the maximum reaches the minimum";
    SetGold(999, 0);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(TakeNotices().empty());
}

}  // namespace
