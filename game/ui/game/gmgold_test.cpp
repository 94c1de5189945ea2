// The gold display and the gold edit on the root frame, the player's gold
// changed through the item client as the server changes it.
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/gmgold_test.h"

namespace {

// Checks the limits of moving gold at both caps, then drives the gold edit and the gold display
// with messages as a parent window would. The frame tests create a control with some styles,
// change the player's gold or send a message, and compare the control's values, texts and colours
// and the notices its parent received. TakeNotices returns the notices so far and empties the
// list, so a bare call drops those of the setup before the step under test. Most tests walk a
// table of cases, and in the typing test each row starts from the value the row before it left.
constexpr uint32_t GM_GOLD_T_CODE = 7;

using GmGoldNotices = std::vector<GmGoldTestNotice>;

// The notice the parent should get from an edit: its child code, the notification and the value,
// with an empty record.
GmGoldTestNotice GmGoldEditNotice(uint32_t notifyId, uintptr_t value) {
    return {GM_GOLD_T_CODE, notifyId, value, {}};
}

// Takes the two limits as plain functions of two amounts, without frames or the item client.
TEST(GmGoldLimitTest, DepositAndWithdrawStopAtTheCaps) {
    // Rows at a cap show the room deciding: 100000 carried with 999999 stored may deposit 1, and
    // 99999 carried with 50 stored may withdraw 1. Rows above a cap, such as 1000001 stored, must
    // give 0 and not a wrapped difference.
    const struct {
        uint32_t carried, storage, deposit, withdraw;
    } cases[] = {
        {0, 0, 0, 0},
        {5000, 0, 5000, 0},
        {0, 5000, 0, 5000},
        {100000, 0, 100000, 0},
        {100000, 999999, 1, 0},
        {100000, 1000000, 0, 0},
        {5000, 1000001, 0, 95000},
        {99999, 50, 99999, 1},
        {99000, 2000, 99000, 1000},
        {100001, 7000, 100001, 0},
        {40000, 995000, 5000, 60000},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0},
        {0xFFFFFFFFu, 0, 1000000, 0},
        {0, 0xFFFFFFFFu, 0, 100000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GmGoldGetDepositLimit(c.carried, c.storage), c.deposit) << c.carried << " / " << c.storage;
        EXPECT_EQ(GmGoldGetWithdrawLimit(c.carried, c.storage), c.withdraw) << c.carried << " / " << c.storage;
    }
}

// Talks to an edit only through its messages and child fields. Its edits all use the code
// GM_GOLD_T_CODE, which GmGoldEditNotice expects in the notices.
class GmGoldEditTest : public GmGoldFrameTest {
protected:
    uint32_t CreateEdit(uint32_t styles) { return Create(GmGoldEditProc, styles, GM_GOLD_T_CODE); }
    static uint32_t Get(uint32_t edit, uint32_t msg) {
        // A start value no case expects, so a message that leaves the output unwritten fails the
        // comparison instead of passing as 0.
        uint32_t value = 0xDEADBEEF;
        FrameSendMessage(edit, msg, nullptr, &value);
        return value;
    }
    static void Send(uint32_t edit, uint32_t msg, uint32_t value) {
        FrameSendMessage(edit, msg, (void*)(uintptr_t)value, nullptr);
    }
    // Joins the two fields as platinum, bar, gold: 2000 reads "2|0", and an emptied gold field
    // leaves nothing after the bar.
    static std::wstring Shown(uint32_t edit) {
        return EditText(FrameGetChild(edit, GM_GOLD_EDIT_CHILD_EDIT_PLAT)) + L"|" +
               EditText(FrameGetChild(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD));
    }
};

// Goes through the life of an automatic maximum: taken once on creation, followed while asked, and
// kept when following ends.
TEST_F(GmGoldEditTest, TheAutomaticMaximumFollowsTheGoldOnlyWhileAsked) {
    SetGold(5000, 0);
    const uint32_t edit = CreateEdit(GM_GOLD_EDIT_STYLE_DEPOSIT);
    ASSERT_TRUE(edit);
    // The storage is empty, so the carried 5000 is the limit, and the edit has it without being
    // told to follow.
    EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM), 5000u);
    EXPECT_EQ(TakeNotices(), (GmGoldNotices{GmGoldEditNotice(GM_GOLD_EDIT_NOTIFY_MAXIMUM, 5000)}));
    // Puts the value at the maximum, so that a falling maximum has to pull it down.
    Send(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 5000);
    TakeNotices();
    // Not following yet: the storage filling up changes nothing.
    SetGold(5000, 998000);
    EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM), 5000u);
    EXPECT_TRUE(TakeNotices().empty());

    // Following starts with a fresh reading, without waiting for the next gold change: 998000
    // stored leaves room for 2000, less than the 5000 carried.
    Send(edit, GM_GOLD_EDIT_MSG_FOLLOW, 1);
    EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM), 2000u);
    EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 2000u);
    EXPECT_EQ(Shown(edit), L"2|0");
    // The order counts: the parent hears of the lowered value before the new maximum.
    EXPECT_EQ(TakeNotices(), (GmGoldNotices{GmGoldEditNotice(GM_GOLD_EDIT_NOTIFY_VALUE, 2000),
                                            GmGoldEditNotice(GM_GOLD_EDIT_NOTIFY_MAXIMUM, 2000)}));
    // A full storage leaves nothing to deposit: no warning without a minimum.
    SetGold(5000, 1000000);
    EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 0u);
    EXPECT_EQ(TakeNotices(), (GmGoldNotices{GmGoldEditNotice(GM_GOLD_EDIT_NOTIFY_VALUE, 0),
                                            GmGoldEditNotice(GM_GOLD_EDIT_NOTIFY_MAXIMUM, 0)}));
    // An unchanged maximum says nothing.
    SetGold(4000, 1000000);
    // 4000 carried is less than before, but the full storage still makes the limit 0.
    EXPECT_TRUE(TakeNotices().empty());
    // With a minimum above the new maximum the parent hears of it.
    SetGold(4000, 999000);
    // The storage now has room for 1000, so a minimum of 500 fits under the maximum and lifts the
    // value from 0 to 500.
    Send(edit, GM_GOLD_EDIT_MSG_SET_MINIMUM, 500);
    EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 500u);
    TakeNotices();
    // Room for only 100 is left, which puts the maximum below the minimum of 500.
    SetGold(4000, 999900);
    // The value keeps to the minimum.
    EXPECT_EQ(TakeNotices(), (GmGoldNotices{GmGoldEditNotice(GM_GOLD_EDIT_NOTIFY_MAXIMUM, 100),
                                            GmGoldEditNotice(GM_GOLD_EDIT_NOTIFY_BELOW_MIN, 0)}));
    EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 500u);
    Send(edit, GM_GOLD_EDIT_MSG_FOLLOW, 0);
    SetGold(4000, 0);
    // The last maximum stays at 100, though the emptied storage would now allow all 4000.
    EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM), 100u);
    EXPECT_TRUE(TakeNotices().empty());
}

// Reads the maximum right after creation for each source, then checks that an edit following the
// carried gold ignores the storage.
TEST_F(GmGoldEditTest, EachStyleHasItsMaximum) {
    // Deposit with 990000 stored has room for 10000, and withdraw with 99500 carried has room for
    // 500. Without a style the maximum is 0 however much gold there is.
    const struct {
        uint32_t style, carried, storage, maximum;
    } cases[] = {
        {GM_GOLD_EDIT_STYLE_DEPOSIT, 70000, 990000, 10000},
        {GM_GOLD_EDIT_STYLE_DEPOSIT, 70000, 1000000, 0},
        {GM_GOLD_EDIT_STYLE_WITHDRAW, 99500, 3000, 500},
        {GM_GOLD_EDIT_STYLE_WITHDRAW, 100000, 3000, 0},
        {GM_GOLD_EDIT_STYLE_WITHDRAW, 1000, 3000, 3000},
        {GM_GOLD_EDIT_STYLE_CARRIED, 1234, 99999, 1234},
        {0, 1234, 99999, 0},
    };
    for (const auto& c : cases) {
        SetGold(c.carried, c.storage);
        // The maximum is read on creation, so each row needs an edit made after its gold is set.
        // It is destroyed again because the next one takes the same code.
        const uint32_t edit = CreateEdit(c.style);
        ASSERT_TRUE(edit);
        EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM), c.maximum) << std::hex << c.style;
        FrameDestroy(edit);
    }
    // The carried-gold edit follows only the carried gold.
    SetGold(300, 300);
    const uint32_t edit = CreateEdit(GM_GOLD_EDIT_STYLE_CARRIED);
    Send(edit, GM_GOLD_EDIT_MSG_FOLLOW, 1);
    TakeNotices();
    // Only the storage changes here, so the maximum stays 300 and the parent hears nothing.
    SetGold(300, 900);
    EXPECT_TRUE(TakeNotices().empty());
    SetGold(800, 900);
    EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM), 800u);
}

// Types into one field at a time and checks the value that both fields make together, what they
// show afterwards, and whether the parent was told.
TEST_F(GmGoldEditTest, TypingCarriesAndRefusesWhatIsOutOfRange) {
    const uint32_t edit = CreateEdit(0);
    ASSERT_TRUE(edit);
    // An edit without a style starts with a maximum of 0, so the range has to be opened before a
    // value can be set.
    Send(edit, GM_GOLD_EDIT_MSG_SET_MAXIMUM, 1000000);
    Send(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 2000);
    EXPECT_EQ(Shown(edit), L"2|0");
    TakeNotices();
    const uint32_t gold = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD);
    const uint32_t plat = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_EDIT_PLAT);
    // The rows depend on their order. From 2000, typing 1500 as gold gives 2 * 1000 + 1500 = 3500,
    // shown as 3|500; typing 12 as platinum then keeps the 500 and gives 12500. At 12007, typing
    // 1000 as platinum would make 1000007, over the maximum, so value and fields go back to 12|7.
    const struct {
        const char* name;
        uint32_t minimum;
        bool platField;
        const wchar_t* typed;
        uint32_t value;
        const wchar_t* shown;
    } cases[] = {
        {"more than 999 gold carries", 0, false, L"1500", 3500, L"3|500"},
        {"platinum keeps the gold", 0, true, L"12", 12500, L"12|500"},
        {"gold within the platinum", 0, false, L"7", 12007, L"12|7"},
        {"above the maximum", 0, true, L"1000", 12007, L"12|7"},
        {"far above the maximum", 0, true, L"99999999999999", 12007, L"12|7"},
        {"empty gold is 0", 0, false, L"", 12000, L"12|"},
        {"below the minimum", 5000, true, L"4", 12000, L"12|0"},
        {"at the minimum", 5000, true, L"5", 5000, L"5|0"},
        {"at the maximum", 0, true, L"1000", 1000000, L"1000|0"},
    };
    // The value set above; from here on it follows the rows, to tell a change from a refusal.
    uint32_t previous = 2000;
    for (const auto& c : cases) {
        // Each minimum lies at or below the value at that point, so setting it does not move the
        // value, and the row tests the typing alone.
        Send(edit, GM_GOLD_EDIT_MSG_SET_MINIMUM, c.minimum);
        TakeNotices();
        Type(c.platField ? plat : gold, c.typed);
        EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE), c.value) << c.name;
        EXPECT_EQ(Shown(edit), c.shown) << c.name;
        // Refused typing must stay silent, and accepted typing must be reported exactly once.
        const GmGoldNotices expected =
            c.value == previous ? GmGoldNotices{} : GmGoldNotices{GmGoldEditNotice(GM_GOLD_EDIT_NOTIFY_VALUE, c.value)};
        EXPECT_EQ(TakeNotices(), expected) << c.name;
        previous = c.value;
    }
}

// Sends the spinners' notifications directly, one step per row, from a known value and range.
TEST_F(GmGoldEditTest, SpinnersStepWithinTheRange) {
    const uint32_t edit = CreateEdit(0);
    ASSERT_TRUE(edit);
    const uint32_t spinGold = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_SPIN_GOLD);
    const uint32_t spinPlat = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_SPIN_PLAT);
    // Up is the scroll control's decrement and down its increment, the reverse of what happens to
    // the value.
    const uint32_t up = CTL_SCROLL_NOTIFY_LINE_DEC;
    const uint32_t down = CTL_SCROLL_NOTIFY_LINE_INC;
    // A platinum step is 1000 and a gold step is 1. Down from 800 would pass 0, so nothing
    // happens, while 1500 down with a minimum of 1000 lands on 1000. Up from 4294967000 would wrap
    // to 704 in 32 bits and has to give the maximum instead.
    const struct {
        const char* name;
        uint32_t minimum, maximum, value, spinner, notifyId, result;
    } cases[] = {
        {"platinum down from 800 does nothing", 0, 5000, 800, spinPlat, down, 800},
        {"platinum down from 1800", 0, 5000, 1800, spinPlat, down, 800},
        {"platinum up", 0, 5000, 1800, spinPlat, up, 2800},
        {"platinum up clamps to the maximum", 0, 5000, 4500, spinPlat, up, 5000},
        {"platinum down clamps to the minimum", 1000, 5000, 1500, spinPlat, down, 1000},
        {"platinum up past 32 bits gives the maximum", 0, 0xFFFFFFFFu, 4294967000u, spinPlat, up, 0xFFFFFFFFu},
        {"gold up", 0, 5000, 10, spinGold, up, 11},
        {"gold down", 0, 5000, 10, spinGold, down, 9},
        {"gold down from 0 does nothing", 0, 5000, 0, spinGold, down, 0},
        {"gold up at the maximum stays", 0, 5000, 5000, spinGold, up, 5000},
        {"gold up past 32 bits", 0, 0xFFFFFFFFu, 0xFFFFFFFFu, spinGold, up, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        // The minimum is lowered first, so the new maximum cannot fall below a minimum left by the
        // row before.
        Send(edit, GM_GOLD_EDIT_MSG_SET_MINIMUM, 0);
        Send(edit, GM_GOLD_EDIT_MSG_SET_MAXIMUM, c.maximum);
        Send(edit, GM_GOLD_EDIT_MSG_SET_MINIMUM, c.minimum);
        Send(edit, GM_GOLD_EDIT_MSG_SET_VALUE, c.value);
        // Makes sure the row starts where it says, as the edit would clamp a value outside the
        // range.
        ASSERT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE), c.value) << c.name;
        TakeNotices();
        Notify(c.spinner, c.notifyId);
        EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE), c.result) << c.name;
        // A step that leaves the value where it was must not notify the parent.
        const GmGoldNotices expected = c.result == c.value
                                           ? GmGoldNotices{}
                                           : GmGoldNotices{GmGoldEditNotice(GM_GOLD_EDIT_NOTIFY_VALUE, c.result)};
        EXPECT_EQ(TakeNotices(), expected) << c.name;
        // The platinum field holds five characters.
        const std::wstring shown =
            std::to_wstring(c.result / 1000).substr(0, 5) + L"|" + std::to_wstring(c.result % 1000);
        // The largest value, 4294967295, therefore shows 42949|295, although the edit still
        // returns it whole.
        EXPECT_EQ(Shown(edit), shown) << c.name;
    }
}

// Sets values from outside rather than by typing. Here a value beyond the range is moved to the
// nearest limit, not refused.
TEST_F(GmGoldEditTest, ValueMessagesClampToTheLimits) {
    const uint32_t edit = CreateEdit(0);
    ASSERT_TRUE(edit);
    Send(edit, GM_GOLD_EDIT_MSG_SET_MAXIMUM, 9000);
    Send(edit, GM_GOLD_EDIT_MSG_SET_MINIMUM, 200);
    // Raising the minimum pulls the value up from 0 at once.
    EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 200u);
    Send(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 10000);
    EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 9000u);
    Send(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 3);
    EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 200u);
    Send(edit, GM_GOLD_EDIT_MSG_SET_TO_MAXIMUM, 0);
    EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 9000u);
    // A maximum below the minimum: the value stays at the minimum.
    TakeNotices();
    // When the limits cross, the minimum wins: the value drops from 9000 to 200, not to 100.
    Send(edit, GM_GOLD_EDIT_MSG_SET_MAXIMUM, 100);
    EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 200u);
    EXPECT_EQ(TakeNotices(), (GmGoldNotices{GmGoldEditNotice(GM_GOLD_EDIT_NOTIFY_VALUE, 200),
                                            GmGoldEditNotice(GM_GOLD_EDIT_NOTIFY_MAXIMUM, 100),
                                            GmGoldEditNotice(GM_GOLD_EDIT_NOTIFY_BELOW_MIN, 0)}));
    // Going to the maximum of 100 is held by the minimum as well.
    Send(edit, GM_GOLD_EDIT_MSG_SET_TO_MAXIMUM, 0);
    EXPECT_EQ(Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 200u);
}

// Covers the ways a field loses the keyboard focus without another field taking it.
TEST_F(GmGoldEditTest, EnterAndEscapeAndDisablingDropTheFocus) {
    const uint32_t edit = CreateEdit(0);
    ASSERT_TRUE(edit);
    const uint32_t gold = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD);
    const uint32_t plat = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_EDIT_PLAT);
    for (uint32_t notifyId : {(uint32_t)CTL_EDIT_NOTIFY_ENTER, (uint32_t)CTL_EDIT_NOTIFY_ESCAPE}) {
        // Set anew in each round, since the notification before it took the focus away.
        FrameSetFocus(gold);
        ASSERT_TRUE(FrameHasFocus(gold));
        Notify(gold, notifyId);
        EXPECT_FALSE(FrameHasFocus(gold)) << notifyId;
    }
    FrameSetFocus(plat);
    // Enabling an edit that is enabled already must leave the focus alone; only the disabling
    // below takes it from the child field.
    FrameEnable(edit, 1);
    EXPECT_TRUE(FrameHasFocus(plat));
    FrameEnable(edit, 0);
    EXPECT_FALSE(FrameHasFocus(plat));
}

// Reads a display's children by their codes. Texts are compared in coded form, built as the
// display builds them, so no translated wording matters.
class GmGoldDisplayTest : public GmGoldFrameTest {
protected:
    static std::wstring Number(uint32_t n) { return Coded(TextEncode(4, {{TEXT_PARAM_NUM1, n}})); }
    // A child that was never made counts as not shown, which covers the label of a display without
    // the single style.
    static bool Shows(uint32_t display, uint32_t code) {
        const uint32_t child = FrameGetChild(display, code);
        return child && FrameIsVisible(child);
    }
    static uint32_t Colour(uint32_t display, uint32_t code) {
        // Starts as 0, which is neither of the display's two colours, so a missing answer cannot
        // pass.
        GrColor colour = {0};
        FrameSendMessage(FrameGetChild(display, code), CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
        return colour.argb;
    }
};

// Sets fixed amounts around the border of 1000 and at the top of the 32-bit range.
TEST_F(GmGoldDisplayTest, AmountsSplitIntoPlatinumAndGold) {
    // 1234567 splits into 1234 and 567, and 4294967295 into 4294967 and 295. At 999 the platinum
    // part appears, as 0, only with the style that always shows it.
    const struct {
        const char* name;
        uint32_t style, amount;
        bool plat;
        uint32_t platNumber, goldNumber;
    } cases[] = {
        {"999 is gold only", 0, 999, false, 0, 999},
        {"1000 is one platinum", 0, 1000, true, 1, 0},
        {"1,234,567", 0, 1234567, true, 1234, 567},
        {"platinum always shown", GM_GOLD_STYLE_ALWAYS_PLAT, 999, true, 0, 999},
        {"one number", GM_GOLD_STYLE_SINGLE, 1234567, false, 0, 1234567},
        {"the largest amount", 0, 0xFFFFFFFFu, true, 4294967, 295},
    };
    for (const auto& c : cases) {
        const uint32_t display = Create(GmGoldProc, c.style | GM_GOLD_STYLE_NO_DRAG, 8);
        ASSERT_TRUE(display);
        FrameSendMessage(display, GM_GOLD_MSG_SET_AMOUNT, (void*)(uintptr_t)c.amount, nullptr);
        EXPECT_EQ(Shows(display, GM_GOLD_CHILD_PLAT_TEXT), c.plat) << c.name;
        EXPECT_EQ(Shows(display, GM_GOLD_CHILD_PLAT_ICON), c.plat) << c.name;
        EXPECT_TRUE(Shows(display, GM_GOLD_CHILD_GOLD_TEXT)) << c.name;
        EXPECT_TRUE(Shows(display, GM_GOLD_CHILD_GOLD_ICON)) << c.name;
        // The platinum number is compared only where a player would see it.
        if (c.plat) {
            EXPECT_EQ(CodedText(FrameGetChild(display, GM_GOLD_CHILD_PLAT_TEXT)), Number(c.platNumber)) << c.name;
        }
        EXPECT_EQ(CodedText(FrameGetChild(display, GM_GOLD_CHILD_GOLD_TEXT)), Number(c.goldNumber)) << c.name;
        const bool single = (c.style & GM_GOLD_STYLE_SINGLE) != 0;
        EXPECT_EQ(Shows(display, GM_GOLD_CHILD_LABEL), single) << c.name;
        if (single) {
            EXPECT_EQ(CodedText(FrameGetChild(display, GM_GOLD_CHILD_LABEL)), Coded(TextEncodeId(31685)));
        }
        FrameDestroy(display);
    }
}

// Three displays live side by side under their own codes, so one change of gold shows which of
// them react.
TEST_F(GmGoldDisplayTest, FollowsTheCarriedOrTheStorageGold) {
    SetGold(2500, 700000);
    const uint32_t carried = Create(GmGoldProc, GM_GOLD_STYLE_CARRIED, 8);
    const uint32_t storage = Create(GmGoldProc, GM_GOLD_STYLE_STORAGE, 9);
    const uint32_t fixed = Create(GmGoldProc, 0, 10);
    ASSERT_TRUE(carried && storage && fixed);
    // Sent before the gold changes, so the 42 at the end shows that a display with no source keeps
    // its amount.
    FrameSendMessage(fixed, GM_GOLD_MSG_SET_AMOUNT, (void*)(uintptr_t)42, nullptr);
    EXPECT_EQ(CodedText(FrameGetChild(carried, GM_GOLD_CHILD_GOLD_TEXT)), Number(500));
    EXPECT_EQ(CodedText(FrameGetChild(storage, GM_GOLD_CHILD_PLAT_TEXT)), Number(700));
    // The carried gold falls from 2500 to 999, which has to hide the platinum part that was
    // visible before.
    SetGold(999, 12345);
    EXPECT_FALSE(Shows(carried, GM_GOLD_CHILD_PLAT_TEXT));
    EXPECT_EQ(CodedText(FrameGetChild(carried, GM_GOLD_CHILD_GOLD_TEXT)), Number(999));
    EXPECT_EQ(CodedText(FrameGetChild(storage, GM_GOLD_CHILD_PLAT_TEXT)), Number(12));
    EXPECT_EQ(CodedText(FrameGetChild(storage, GM_GOLD_CHILD_GOLD_TEXT)), Number(345));
    EXPECT_EQ(CodedText(FrameGetChild(fixed, GM_GOLD_CHILD_GOLD_TEXT)), Number(42));
}

// Each amount is set once, and after that only the player's gold changes, so the colours have to
// follow through the broadcasts alone.
TEST_F(GmGoldDisplayTest, WarnsWhenTheAmountIsMoreThanThePlayerHas) {
    SetGold(1000, 300);
    // The single style gives this display a label, whose colour is checked along with the number.
    const uint32_t carried = Create(GmGoldProc, GM_GOLD_STYLE_AFFORD | GM_GOLD_STYLE_SINGLE, 8);
    const uint32_t account = Create(GmGoldProc, GM_GOLD_STYLE_AFFORD_ACCOUNT, 9);
    const uint32_t plain = Create(GmGoldProc, 0, 10);
    ASSERT_TRUE(carried && account && plain);
    for (uint32_t display : {carried, account, plain})
        FrameSendMessage(display, GM_GOLD_MSG_SET_AMOUNT, (void*)(uintptr_t)1200, nullptr);
    // Against the amount of 1200, 1000 + 300 is enough for the account display but not for the
    // carried one. 1199 + 0 warns in both, and 1199 + 1 clears the account display.
    const struct {
        uint32_t carried, storage;
        uint32_t carriedColour, accountColour;
    } cases[] = {
        {1000, 300, GM_GOLD_COLOR_WARN, GM_GOLD_COLOR_TEXT},
        {1200, 0, GM_GOLD_COLOR_TEXT, GM_GOLD_COLOR_TEXT},
        {1199, 0, GM_GOLD_COLOR_WARN, GM_GOLD_COLOR_WARN},
        {1199, 1, GM_GOLD_COLOR_WARN, GM_GOLD_COLOR_TEXT},
        {900, 299, GM_GOLD_COLOR_WARN, GM_GOLD_COLOR_WARN},
        {5000, 0, GM_GOLD_COLOR_TEXT, GM_GOLD_COLOR_TEXT},
    };
    for (const auto& c : cases) {
        SetGold(c.carried, c.storage);
        for (uint32_t code : {GM_GOLD_CHILD_GOLD_TEXT, GM_GOLD_CHILD_LABEL})
            EXPECT_EQ(Colour(carried, code), c.carriedColour) << c.carried << " " << code;
        for (uint32_t code : {GM_GOLD_CHILD_GOLD_TEXT, GM_GOLD_CHILD_PLAT_TEXT})
            EXPECT_EQ(Colour(account, code), c.accountColour) << c.carried << "+" << c.storage;
        // A display without an affordability style stays plain even when the player has less than
        // 1200.
        EXPECT_EQ(Colour(plain, GM_GOLD_CHILD_GOLD_TEXT), GM_GOLD_COLOR_TEXT);
    }
}

// Presses both coins of each display and tells from the parent's notices whether a drag began and
// of which type.
TEST_F(GmGoldDisplayTest, CoinsDragOnlyGoldThereIs) {
    s_gmGoldRecordWords = 3;  // x, y, drag type
    // A drag needs a source, gold in that source, and no style against it. With both sources set,
    // the carried gold decides the type.
    const struct {
        const char* name;
        uint32_t style, carried, storage;
        uint32_t dragType;  // 0: no drag
    } cases[] = {
        {"carried gold", GM_GOLD_STYLE_CARRIED, 50, 0, GM_GOLD_DRAG_CARRIED},
        {"no carried gold", GM_GOLD_STYLE_CARRIED, 0, 50, 0},
        {"storage gold", GM_GOLD_STYLE_STORAGE, 0, 50, GM_GOLD_DRAG_STORAGE},
        {"no storage gold", GM_GOLD_STYLE_STORAGE, 50, 0, 0},
        {"not draggable", GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_NO_DRAG, 50, 50, 0},
        {"a plain amount", 0, 50, 50, 0},
        {"both followed: carried", GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_STORAGE, 50, 50, GM_GOLD_DRAG_CARRIED},
    };
    for (const auto& c : cases) {
        SetGold(c.carried, c.storage);
        const uint32_t display = Create(GmGoldProc, c.style, 8);
        ASSERT_TRUE(display);
        // At these amounts the platinum coin is hidden, but the message goes to its frame
        // directly, so it is tested too.
        for (uint32_t code : {GM_GOLD_CHILD_GOLD_ICON, GM_GOLD_CHILD_PLAT_ICON}) {
            TakeNotices();
            const uint32_t coin = FrameGetChild(display, code);
            FrameMsgMouse press = {0, 0, 5, 6, 1, 1, 0};
            // Catches a failed assertion inside the frame code, so it is reported with the name of
            // its case.
            const auto failure = vhtest::CatchAssertion([&] {
                IFrameSend(FrameFromId(coin), FRAME_MSG_MOUSE_DOWN, &press, nullptr);
                // Ends the drag at once, which makes the coin report its end through the display.
                // Where no drag began, nothing may reach the parent.
                FrameDragCancel();
            });
            ASSERT_FALSE(failure) << c.name << ": " << failure->expression << " " << failure->path << ":" << failure->line;
            const GmGoldNotices notices = TakeNotices();
            if (!c.dragType) {
                EXPECT_TRUE(notices.empty()) << c.name;
                continue;
            }
            // Exactly one notice per drag: the picture's own notifications use the same code and
            // must not add a second.
            ASSERT_EQ(notices.size(), 1u) << c.name << " " << ::testing::PrintToString(notices);
            EXPECT_EQ(notices[0].notifyId, GM_GOLD_NOTIFY_DRAG_END) << c.name;
            EXPECT_EQ(notices[0].record[2], c.dragType) << c.name;
        }
        FrameDestroy(display);
    }
}

}  // namespace
